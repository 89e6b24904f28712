#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace morvane::test {

// Holds a server handler still until the test lets it go, never longer than its limit.
class Gate
{
public:
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool wait(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// A deterministic body that a shifted or truncated copy cannot match.
inline QByteArray Pattern(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}

// cpp-httplib on 127.0.0.1 at a port picked at run time; stopped and joined on destruction.
class LoopbackServer
{
public:
    httplib::Server http;
    Gate hold; // for handlers that stall; released before the server stops

    LoopbackServer()
    {
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        http.set_keep_alive_max_count(1);
    }
    ~LoopbackServer() { stop(); }

    void start()
    {
        port_ = http.bind_to_any_port("127.0.0.1");
        // The socket listens from here on; connections wait for the accept loop.
        thread_ = std::thread([this] { http.listen_after_bind(); });
        // stop() only reaches a server whose loop has begun.
        for (int i = 0; i < 500 && !http.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void stop()
    {
        hold.release();
        if (thread_.joinable()) {
            http.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    int port_ = 0;
    std::thread thread_;
};

// A one-shot raw server for what cpp-httplib cannot do: it reads one request, sends `reply`
// and then resets the connection (SO_LINGER 0), as a crashed peer would.
class ResetServer
{
public:
    explicit ResetServer(QByteArray reply) : reply_(std::move(reply))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = 0;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at);
        ::listen(listener_, 1);
        socklen_t len = sizeof at;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &len);
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }
    ~ResetServer()
    {
        thread_.join();
        ::close(listener_);
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

private:
    void serveOne()
    {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return;
        const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            return;
        // Read up to the end of the request head, bounded in time.
        std::string head;
        char buf[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 5000) != 1)
                break;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        ::send(c, reply_.constData(), static_cast<std::size_t>(reply_.size()), MSG_NOSIGNAL);
        // Let the bytes go out before the reset discards anything still queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        linger l{1, 0};
        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(c);
    }

    QByteArray reply_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace morvane::test
