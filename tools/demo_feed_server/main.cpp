// Serves the demo feed and its MP3 files on 127.0.0.1 until SIGTERM, SIGINT or the end of stdin.
// Prints one line "PORT <n>" once it listens.
#include "platform/error.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int usage(const char *self, const char *complaint)
{
    if (complaint)
        std::fprintf(stderr, "%s: %s\n", self, complaint);
    std::fprintf(stderr, "usage: %s [--port N] [--mp3 PATH]\n", self);
    return complaint ? 2 : 0;
}

// Only a pipe, a socket or a terminal can tell us that our parent went away; /dev/null or a file
// would end the server at once.
bool stdinWatchable()
{
    struct stat st
    {
    };
    if (fstat(STDIN_FILENO, &st) != 0)
        return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(STDIN_FILENO);
}

} // namespace

int main(int argc, char *argv[])
{
    int port = 0;
    QString mp3;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return usage(argv[0], nullptr);
        if (i + 1 >= argc)
            return usage(argv[0], "missing value");
        if (std::strcmp(arg, "--port") == 0) {
            bool ok = false;
            port = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return usage(argv[0], "bad port");
        } else if (std::strcmp(arg, "--mp3") == 0) {
            mp3 = QString::fromLocal8Bit(argv[++i]);
        } else {
            return usage(argv[0], "unknown option");
        }
    }

    // Blocked before the server threads exist, so they inherit the mask and only signalfd sees
    // them.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int sfd = signalfd(-1, &mask, SFD_CLOEXEC);
    if (sfd < 0) {
        std::perror("signalfd");
        return 1;
    }

    try {
        morvane::DemoFeedServer server =
            mp3.isEmpty() ? morvane::DemoFeedServer() : morvane::DemoFeedServer(mp3);
        server.start(port);
        std::printf("PORT %d\n", server.port());
        std::fflush(stdout);

        const bool watchStdin = stdinWatchable();
        for (;;) {
            pollfd fds[2] = {{sfd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            const int n = poll(fds, watchStdin ? 2 : 1, -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || (fds[0].revents & POLLIN))
                break;
            if (watchStdin && fds[1].revents) {
                char buf[256];
                const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
                if (got <= 0 && !(got < 0 && errno == EINTR))
                    break;
            }
        }
        server.stop();
    } catch (const morvane::Error &e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
