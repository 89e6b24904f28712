/*
 * Runs a local HTTP server for as long as its object lives. The constructor sets up the routes,
 * binds the port and only then starts the listening thread; the destructor stops the server and
 * joins that thread.
 */
#pragma once

#include <httplib.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <string>
#include <thread>

namespace morvane::test {

// cpp-httplib on 127.0.0.1 at a port picked at run time, serving the MP3 fixtures (with range
// requests, so the player can seek in a stream). "/chunked/<name>" sends a fixture without a
// length, as a live stream would.
class MediaServer
{
public:
    MediaServer()
    {
        http.set_read_timeout(5, 0);
        http.set_write_timeout(5, 0);
        http.set_mount_point("/", MORVANE_FIXTURES);
        // The name may hold only lower-case letters, digits and underscores before .mp3, so a
        // fixture named otherwise is not found here.
        http.Get(R"(/chunked/([a-z0-9_]+\.mp3))",
                 [](const httplib::Request &req, httplib::Response &res) {
                     QFile file(QStringLiteral(MORVANE_FIXTURES "/") +
                                QString::fromStdString(req.matches[1].str()));
                     if (!file.open(QIODevice::ReadOnly)) {
                         res.status = 404;
                         return;
                     }
                     const std::string body = file.readAll().toStdString();
                     // The provider is called after this handler has returned, so it keeps its own
                     // copy of body.
                     res.set_chunked_content_provider(
                         "audio/mpeg", [body](size_t offset, httplib::DataSink &sink) {
                             // A body of 10000 bytes goes out as 4096, 4096 and 1808; the next
                             // call finds nothing left and ends the stream.
                             const size_t n = std::min<size_t>(4096, body.size() - offset);
                             if (n == 0)
                                 sink.done();
                             else
                                 sink.write(body.data() + offset, n);
                             return true;
                         });
                 });
        // Binding here, before the thread starts, means that url() has the port once the
        // constructor returns.
        port_ = http.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http.listen_after_bind(); });
        // Waits at most about a second for the server to run, so early requests find it listening.
        for (int i = 0; i < 500 && !http.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~MediaServer()
    {
        // The thread sits in the listen call until stop, so joining first would never return.
        http.stop();
        thread_.join();
    }
    MediaServer(const MediaServer &) = delete;
    MediaServer &operator=(const MediaServer &) = delete;

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    httplib::Server http;

private:
    int port_ = 0;
    std::thread thread_;
};

inline QString Fixture(const char *name)
{
    return QStringLiteral(MORVANE_FIXTURES "/") + QString::fromUtf8(name);
}

} // namespace morvane::test
