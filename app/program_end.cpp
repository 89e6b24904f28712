#include "app/program_end.h"

#include "window/main_window.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace morvane {

namespace {

// A signal handler may only write to a pipe; the event loop reads it.
int signalPipe[2] = {-1, -1};
constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void setEndSignals(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocking calls (the feed request, a message box) go on; the loop sees the byte later.
    action.sa_flags = SA_RESTART;
    for (const int s : kEndSignals)
        ::sigaction(s, &action, nullptr);
}

} // namespace

void ProgramEnd::watchEndRequests()
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ProgramEnd::signalArrived);
        setEndSignals(onEndSignal);
    }
}

void ProgramEnd::unwatchEndRequests()
{
    if (notifier_)
        setEndSignals(SIG_DFL);
}

void ProgramEnd::signalArrived()
{
    char bytes[16];
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    main_.EndQuietly();
}

} // namespace morvane
