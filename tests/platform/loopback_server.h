/*
 * Runs an HTTP server inside the test process, on a thread of its own. For each request that
 * thread logs what arrived and copies the current handler under one mutex, then runs the copy with
 * the mutex free. The test thread reads the log and swaps the handler under the same mutex. The
 * constructor returns once the server is running, so its URLs work at once, and the destructor
 * stops the server and joins the thread.
 */
#pragma once

#include <httplib.h>

#include <QString>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvane::test {

// A real HTTP server on 127.0.0.1, on a port the system picks, that answers every GET (and so
// every HEAD) through one replaceable handler and remembers what each request carried.
class LoopbackServer
{
public:
    struct Seen
    {
        std::string method;
        std::string path; // decoded
        std::string version;
        httplib::Headers headers;
        std::string header(const char *name) const
        {
            // Header names compare without regard to case. A missing header and an empty one both
            // give an empty string.
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;

    explicit LoopbackServer(Handler handler = {}) : handler_(std::move(handler))
    {
        server_.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
            Handler h;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back(Seen{req.method, req.path, req.version, req.headers});
                // Copied so that it can run outside the lock: a slow handler then does not hold up
                // requests() or setHandler().
                h = handler_;
            }
            if (h)
                h(req, res);
            else
                res.status = 404;
        });
        // Bound before the thread starts, so port_ is settled before a second thread exists.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        server_.stop();
        thread_.join();
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    int port() const { return port_; }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromUtf8(path);
    }

    void setHandler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<Seen> requests() const
    {
        std::lock_guard lock(mutex_);
        // A copy, so the caller can walk it while the server thread goes on appending.
        return seen_;
    }
    void clearRequests()
    {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<Seen> seen_;
};

// A loopback port with nobody listening: bound once to learn a free number, then released.
inline int UnusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port field asks the system for a free port, which getsockname then reports. If
    // either call fails, the result stays -1.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace morvane::test
