#include "app/startup_feed.h"

#include "app/cpu_placement.h"
#include "app/episode_list.h"
#include "app/feed_message.h"
#include "app/startup_marks.h"
#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "settings/settings.h"
#include "settings/settings_location.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace morvane {

StartupFeed::StartupFeed(const SettingsLocation &where, HttpClient &http, Where work)
{
    Settings settings = DefaultSettings(where.defaultSavePath);
    LoadSettings(settings, where.iniPath, where.defaultSavePath);
    url_ = settings.rssUrl;
    urlFormat_ = settings.urlFormat;
    const bool helped = work == Where::HelperProcess && startHelper(http);
    const int uiCpu = CurrentCpu();
    try {
        worker_ = std::thread([this, &http, helped, uiCpu] {
            KeepOffCpu(uiCpu);
            produce(http, helped);
        });
    } catch (const std::system_error &) {
        produce(http, helped); // no thread to be had: done here, before Qt starts
    }
}

void StartupFeed::produce(HttpClient &http, bool helped)
{
    if (!helped || !receive(http))
        run(http);
    {
        const std::lock_guard lock(mutex_);
        ready_ = true;
    }
    readyChanged_.notify_all();
    if (helped) {
        // Reaped only after the result is out: its exit frees all it had, which the window need
        // not wait for.
        int status = 0;
        while (waitpid(helper_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

StartupFeed::~StartupFeed()
{
    if (worker_.joinable())
        worker_.join();
}

bool StartupFeed::startHelper(HttpClient &http)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // A long feed's message crosses in fewer turns of writer and reader (where the size is
    // refused, the default one does).
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    const pid_t parent = getpid();
    const int uiCpu = CurrentCpu();
    const pid_t pid = fork();
    if (pid == 0) {
        KeepOffCpu(uiCpu);
        ::close(fds[0]);
        // Ends with this program, even when it is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        runHelper(http, fds[1]);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return false;
    }
    helper_ = pid;
    pipe_ = fds[0];
    return true;
}

void StartupFeed::runHelper(HttpClient &http, int out)
{
    // A reader that is gone is a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    // Fresh memory is what a long feed costs most here; this process ends soon, so the memory
    // a step frees (the body, once decoded) stays in its heap for the next step to reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    FeedMessage message;
    bool hinted = false;
    try {
        StartupMark("feed_helper_started");
        QByteArray body = http.Get(url_); // loads libcurl on the way
        StartupMark("feed_received");
        // The texts of the records are the body's, decoded: at most half as long again.
        hinted = WriteFeedHint(out, static_cast<std::uint64_t>(body.size()) * 3 / 2 + 4096);
        if (!hinted)
            _exit(1);
        if (ParseFeed(std::move(body), urlFormat_, message.items)) {
            message.kind = FeedMessage::Kind::Parsed;
            message.titles = EpisodeTitles(message.items);
        }
        StartupMark("feed_parsed");
    } catch (const Error &e) {
        message.kind = FeedMessage::Kind::Failed;
        message.error = e.message();
    } catch (...) {
        _exit(1); // the program then does the work itself and meets what happened here
    }
    message.cookies = http.Cookies();
    const bool sent = (hinted || WriteFeedHint(out, 0)) && WriteFeedMessage(out, message);
    // Nothing of the program's state is this process's to clean up: no destructors, no exit
    // handlers.
    _exit(sent ? 0 : 1);
}

bool StartupFeed::receive(HttpClient &http)
{
    // The helper's request ends within its overall limit; a helper silent far beyond that is
    // stuck, and the work is done here instead.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(http.options().requestLimitSeconds + 30);
    FeedMessage message;
    const bool whole = ReadFeedMessage(pipe_, deadline, message);
    ::close(pipe_);
    pipe_ = -1;
    if (!whole) {
        kill(helper_, SIGKILL); // should it still live
        return false;
    }
    http.AddCookies(message.cookies);
    switch (message.kind) {
    case FeedMessage::Kind::Parsed:
        parsed_ = true;
        items_ = std::move(message.items);
        titles_ = std::move(message.titles);
        break;
    case FeedMessage::Kind::Empty:
        break;
    case FeedMessage::Kind::Failed:
        error_ = std::make_exception_ptr(Error(message.error));
        break;
    }
    StartupMark("feed_message_read");
    return true;
}

void StartupFeed::run(HttpClient &http)
{
    try {
        StartupMark("feed_worker_started");
        QByteArray body = http.Get(url_); // loads libcurl on the way
        StartupMark("feed_received");
        RSSItems items;
        parsed_ = ParseFeed(std::move(body), urlFormat_, items);
        if (parsed_) {
            titles_ = EpisodeTitles(items);
            items_ = std::move(items);
        }
        StartupMark("feed_parsed");
    } catch (...) {
        error_ = std::current_exception();
    }
}

bool StartupFeed::take(const QString &url, const QString &urlFormat, RSSItems &items,
                       QStringList &titles)
{
    if (taken_)
        return false;
    taken_ = true;
    StartupMark("feed_wanted");
    {
        std::unique_lock lock(mutex_);
        readyChanged_.wait(lock, [this] { return ready_; });
    }
    StartupMark("feed_taken");
    if (url != url_ || urlFormat != urlFormat_)
        return false;
    if (error_)
        std::rethrow_exception(error_);
    if (parsed_) {
        items = std::move(items_);
        titles = std::move(titles_);
    } else {
        titles = EpisodeTitles(items);
    }
    return true;
}

} // namespace morvane
