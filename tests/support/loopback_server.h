#pragma once

#include <httplib.h>

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The tests' HTTP server: cpp-httplib on 127.0.0.1, on a port the system picks. Three ways to
// answer:
// - routes: LoopbackServer(), routes added on `http`, then start();
// - one handler for every GET and HEAD: LoopbackServer(handler), listening at once; setHandler
//   replaces it (it also answers what a routed server's routes leave, 404 without one);
// - a script on each connection's raw socket, for answers no HTTP library would send (a head
//   that trickles, a reset): LoopbackServer(script), listening at once. The request head is
//   read first; scripts should watch `stopping`.
// Every request that reaches HTTP is remembered. Each connection carries one request, so no
// idle keep-alive connection holds a worker; stop() (also the destructor) releases `hold` and
// the scripts, then joins every thread, each bounded by httplib's 5 s socket time-outs.
class LoopbackServer
{
public:
    struct Seen
    {
        std::string method;
        std::string path;   // decoded
        std::string target; // as it came in the request line
        std::string version;
        httplib::Headers headers;
        std::string header(const char *name) const
        {
            const auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    using Script = std::function<void(int fd, const std::atomic<bool> &stopping)>;

    LoopbackServer() : LoopbackServer(std::make_unique<httplib::Server>()) {}
    explicit LoopbackServer(Handler handler) : LoopbackServer()
    {
        handler_ = std::move(handler);
        start();
    }
    explicit LoopbackServer(Script script)
        : LoopbackServer(std::make_unique<ScriptedServer>(std::move(script), stopping_))
    {
        scripted_ = true;
        start();
    }
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    httplib::Server &http;
    Gate hold; // for handlers that stall

    void start()
    {
        if (thread_.joinable())
            qFatal("the loopback server runs already");
        if (!scripted_)
            http.Get(".*", [this](const httplib::Request &req, httplib::Response &res) {
                Handler h;
                {
                    std::lock_guard lock(mutex_);
                    h = handler_;
                }
                if (h)
                    h(req, res);
                else
                    res.status = 404;
            });
        port_ = http.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            qFatal("the loopback server found no port");
        // The socket listens from here on; connections wait for the accept loop.
        thread_ = std::thread([this] {
            http.listen_after_bind();
            loopEnded_ = true;
        });
        // httplib's stop() does nothing to a loop that has not begun.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!http.is_running() && !loopEnded_ && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!http.is_running())
            qFatal("the loopback server did not start");
    }
    void stop()
    {
        stopping_ = true;
        hold.release();
        if (thread_.joinable()) {
            http.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    QString url(const char *path) const { return url(QString::fromUtf8(path)); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + path;
    }

    void setHandler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }
    std::vector<Seen> requests() const
    {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clearRequests()
    {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

    // The test fixtures at "/<name>", with ranges so that a player can seek in a stream, and at
    // "/chunked/<name>" without a length, as a live stream sends them. Before start().
    void serveFixtures()
    {
        http.set_mount_point("/", MORVANE_FIXTURES);
        http.Get(R"(/chunked/([a-z0-9_]+\.mp3))",
                 [](const httplib::Request &req, httplib::Response &res) {
                     QFile file(QStringLiteral(MORVANE_FIXTURES "/") +
                                QString::fromStdString(req.matches[1].str()));
                     if (!file.open(QIODevice::ReadOnly)) {
                         res.status = 404;
                         return;
                     }
                     const std::string body = file.readAll().toStdString();
                     res.set_chunked_content_provider(
                         "audio/mpeg", [body](size_t offset, httplib::DataSink &sink) {
                             const size_t n = std::min<size_t>(4096, body.size() - offset);
                             if (n == 0)
                                 sink.done();
                             else
                                 sink.write(body.data() + offset, n);
                             return true;
                         });
                 });
    }

    // For scripts: sends all of `bytes`; false once the peer is gone.
    static bool send(int fd, const std::string &bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // For scripts: the connection ends with a reset instead of an orderly close.
    static void reset(int fd)
    {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }

private:
    // httplib's accept loop and worker threads, with the script in place of its request
    // handling: process_and_close_socket is the per-connection hook its TLS server overrides.
    class ScriptedServer : public httplib::Server
    {
    public:
        ScriptedServer(Script script, const std::atomic<bool> &stopping)
            : script_(std::move(script)), stopping_(stopping)
        {
        }

    private:
        bool process_and_close_socket(int fd) override
        {
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos && !stopping_) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 5000) != 1)
                    break;
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            script_(fd, stopping_);
            ::close(fd);
            return true;
        }

        Script script_;
        const std::atomic<bool> &stopping_;
    };

    explicit LoopbackServer(std::unique_ptr<httplib::Server> server)
        : http(*server), server_(std::move(server))
    {
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        http.set_keep_alive_max_count(1);
        http.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard lock(mutex_);
            seen_.push_back(Seen{req.method, req.path, req.target, req.version, req.headers});
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }

    std::atomic<bool> stopping_{false};
    std::atomic<bool> loopEnded_{false};
    bool scripted_ = false;
    mutable std::mutex mutex_;
    Handler handler_;
    std::vector<Seen> seen_;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

// A loopback port with nobody listening: bound once to learn a free number, then released.
inline int UnusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
