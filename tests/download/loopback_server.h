#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

} // namespace morvane::test
