#pragma once

#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace morvane::test {

// A loopback server that plays a script on the raw socket of each connection, for answers no
// HTTP server library would send: a head that trickles, a reset. Each connection's request head
// is read first; scripts should watch `stopping`, set when the server goes away.
class ScriptServer
{
public:
    using Script = std::function<void(int fd, const std::atomic<bool> &stopping)>;

    explicit ScriptServer(Script script) : script_(std::move(script))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at);
        ::listen(listener_, 4);
        socklen_t len = sizeof at;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &len);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptServer()
    {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    ScriptServer(const ScriptServer &) = delete;
    ScriptServer &operator=(const ScriptServer &) = delete;

    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromUtf8(path);
    }

    // Sends all of `bytes`; false once the peer is gone.
    static bool send(int fd, const std::string &bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Closes with a reset instead of an orderly end.
    static void reset(int fd)
    {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }

private:
    void serve()
    {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 5000) != 1)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            script_(c, stopping_);
            ::close(c);
        }
    }

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace morvane::test
