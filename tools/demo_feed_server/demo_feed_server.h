#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace morvane {

// A stand-in for the show's two hosts on 127.0.0.1: the RSS feed (code page 949) and the MP3
// files its titles lead to through the default address template. Serves on its own thread; the
// test hooks may be called from any thread.
class DemoFeedServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;    // with the query
        QByteArray version; // "HTTP/1.0", "HTTP/1.1"
        QByteArray userAgent;
        QByteArray accept;
        QByteArray cookie;
    };

    // Serves the test fixture episode.mp3 for every episode.
    DemoFeedServer();
    // Serves the file at `mp3Path` for every episode; raises morvane::Error when it cannot be read.
    explicit DemoFeedServer(const QString &mp3Path);
    ~DemoFeedServer();
    DemoFeedServer(const DemoFeedServer &) = delete;
    DemoFeedServer &operator=(const DemoFeedServer &) = delete;

    // Binds 127.0.0.1 on `port` (0: any free port) and starts serving. Raises morvane::Error
    // when the port cannot be bound or the server already runs.
    void start(int port = 0);
    // Stops serving and waits for the server thread; safe to call twice.
    void stop();
    bool running() const;

    int port() const;
    QString baseUrl() const;   // http://127.0.0.1:PORT
    QString feedUrl() const;   // .../program/rss.php?pgNo=1
    QString urlFormat() const; // .../ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3
    // Absolute address of the episode of `date` (which need not be one the feed lists).
    QString mp3Url(QDate date) const;

    // The episodes' dates in feed order: consecutive days going back from the newest.
    static std::vector<QDate> episodeDates();
    // The feed as served when no body is set, in code page 949.
    QByteArray defaultFeedBody() const;
    QByteArray mp3Body() const;

    // The feed answers this body instead of the generated one (an empty body included).
    void setFeedBody(const QByteArray &body);
    void resetFeedBody();
    // The feed answers this status: 200 by default; a 3xx status carries a Location that points
    // back at the feed.
    void setFeedStatus(int status);
    // Each answer to the feed sets this cookie ("name=value"); empty sets none.
    void setFeedCookie(const QByteArray &cookie);
    // The feed's answer waits this long before it is sent (0: none).
    void setFeedDelay(int milliseconds);
    // How the feed's body goes out: whole; in small pieces a moment apart, its length announced;
    // or in pieces without a length.
    enum class Framing { Whole, Pieces, PiecesWithoutLength };
    void setFeedFraming(Framing framing);

    int requestCount() const; // every request, any path
    int feedRequestCount() const;
    int mp3RequestCount() const; // GET and HEAD of episode addresses, found or not
    Request lastRequest() const;
    void resetCounters();

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace morvane
