/*
 * Runs an HTTP server on the loopback address that answers with a generated RSS feed and one MP3
 * body shared by all listed dates. start() registers the handlers, binds the port, then hands the
 * accept loop to its own thread; stop() ends that loop and joins the thread. Handlers and the
 * public setters and getters meet in one State, whose mutex guards the port, the feed settings and
 * the counters. The feed handler copies its settings under the lock and builds the answer after
 * releasing it. The list of episode dates drives both the feed items and the check on MP3
 * addresses, so the two agree.
 */
#include "tools/demo_feed_server/demo_feed_server.h"

#include "platform/error.h"

#include <QFile>
#include <httplib.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace morvane {

namespace {

constexpr int kEpisodeCount = 30;
// With 30 consecutive days the list runs from 2009-04-21 back to 2009-03-23.
const QDate kNewest(2009, 4, 21);
constexpr const char *kFeedPath = "/program/rss.php";
// Month and day as "#M2#" and "#D2#" write them, or as "#M#" and "#D#" do (a blank before 1-9).
constexpr const char *kMp3Pattern = R"(/ruveda/mp3/2fm/orlo_(\d{4})([ \d]\d)([ \d]\d)_down\.mp3)";

// iconv rather than Qt: Qt's own codecs may lack CP949 on a build without ICU.
QByteArray EncodeCp949(const QByteArray &utf8)
{
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error(QStringLiteral("CP949 변환기를 열 수 없습니다"));
    // Ample for the result: CP949 needs at most two bytes per character and UTF-8 at least one, so
    // iconv cannot run out of room.
    QByteArray out(utf8.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char *to = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
    // Saved at once, because iconv_close may overwrite errno before the message is built.
    const int err = errno;
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw Error(QStringLiteral("CP949로 바꿀 수 없는 글자가 있습니다 (errno %1)").arg(err));
    // iconv lowers outLeft by what it wrote, so the difference is the length. One three-byte
    // Hangul syllable gets a 22-byte buffer, leaves 20 and is cut to 2.
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

// RFC 822 dates want English names whatever the locale.
QByteArray Rfc822(QDate date)
{
    static constexpr std::array<const char *, 7> days{"Mon", "Tue", "Wed", "Thu",
                                                      "Fri", "Sat", "Sun"};
    static constexpr std::array<const char *, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Needs a valid date: dayOfWeek() runs from 1 (Monday) to 7 and month() from 1, hence the
    // shifts. 2009-04-21 gives "Tue, 21 Apr 2009 07:00:00 +0900".
    return QByteArray(days[static_cast<size_t>(date.dayOfWeek() - 1)]) + ", " +
           QByteArray::number(date.day()).rightJustified(2, '0') + ' ' +
           months[static_cast<size_t>(date.month() - 1)] + ' ' + QByteArray::number(date.year()) +
           " 07:00:00 +0900";
}

QByteArray Compact(QDate date) // YYYYMMDD
{
    return date.toString(u"yyyyMMdd").toLatin1();
}

const std::array<const char *, 10> kSubtitles{
    "봄날의 노래",    "비 오는 아침",       "청취자 사연 특집", "오래된 LP 이야기",
    "주말 음악 여행", "새벽을 여는 목소리", "추억의 가요",      "바다가 보이는 창",
    "라이브 초대석",  "한 주를 돌아보며"};

// Assembles the document in UTF-8 and converts it once at the end. `base` goes in unescaped and
// without a trailing slash, since the paths appended to it start with one.
QByteArray BuildFeed(const QByteArray &base)
{
    QByteArray xml;
    xml += "<?xml version=\"1.0\" encoding=\"euc-kr\"?>\n"
           "<rss version=\"2.0\">\n"
           "<channel>\n"
           "<title>오를로 라디오</title>\n"
           "<link>" +
           base +
           "/radio/davida/orlo/</link>\n"
           "<description>매일 아침 찾아오는 오를로 라디오 다시 듣기</description>\n"
           "<language>ko</language>\n";
    int n = 0;
    for (const QDate date : DemoFeedServer::episodeDates()) {
        const QByteArray day = date.toString(u"yyyy.MM.dd").toLatin1();
        // The ten subtitles repeat, so item 12 (counted from 0) takes entry 2.
        xml += "<item>\n"
               "<title>오를로 라디오 (" +
               day + ") " + kSubtitles[static_cast<size_t>(n) % kSubtitles.size()] +
               "</title>\n"
               "<link>" +
               base + "/program/view.php?date=" + Compact(date) +
               "</link>\n"
               "<description>" +
               day +
               " 방송 &amp; 오늘의 선곡</description>\n"
               "<pubDate>" +
               Rfc822(date) +
               "</pubDate>\n"
               "</item>\n";
        ++n;
    }
    xml += "</channel>\n</rss>\n";
    return EncodeCp949(xml);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            QStringLiteral("MP3 파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString()));
    return file.readAll();
}

QByteArray Header(const httplib::Request &req, const char *name)
{
    return QByteArray::fromStdString(req.get_header_value(name));
}

} // namespace

struct DemoFeedServer::State
{
    // Filled by the constructor and not changed afterwards, so handlers read it without the lock.
    QByteArray mp3;
    // The server and thread handles lie outside the mutex; start(), stop() and running() touch
    // them unlocked, so those calls belong on one thread.
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Set by the server thread when its loop returns, so that start() does not wait forever on a
    // loop that ended early.
    std::atomic<bool> loopEnded{false};

    mutable std::mutex mutex; // guards everything below
    int port = 0;
    // No value means the generated feed; an empty array is a value and is served as an empty body.
    std::optional<QByteArray> feedBody;
    int feedStatus = 200;
    QByteArray feedCookie;
    int feedDelayMs = 0;
    Framing feedFraming = Framing::Whole;
    int requests = 0;
    int feedRequests = 0;
    int mp3Requests = 0;
    Request last;
};

DemoFeedServer::DemoFeedServer() : DemoFeedServer(QStringLiteral(MORVANE_DEMO_MP3)) {}

DemoFeedServer::DemoFeedServer(const QString &mp3Path) : d(std::make_unique<State>())
{
    d->mp3 = ReadFile(mp3Path);
}

DemoFeedServer::~DemoFeedServer()
{
    // The handlers hold `this` and use State, so the thread must be joined before State goes away.
    stop();
}

void DemoFeedServer::start(int port)
{
    if (d->server)
        throw Error(QStringLiteral("데모 서버가 이미 실행 중입니다"));
    // Stays local until the port is bound: a failed bind then leaves d->server null, and start()
    // can be tried again.
    auto server = std::make_unique<httplib::Server>();
    server->set_keep_alive_timeout(1); // so that stop() never waits long on an idle connection

    // Runs ahead of routing, so requests that match no route are counted too; Unhandled lets
    // routing go on.
    server->set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        std::lock_guard lock(d->mutex);
        ++d->requests;
        d->last = {QByteArray::fromStdString(req.method),
                   QByteArray::fromStdString(req.target),
                   QByteArray::fromStdString(req.version),
                   Header(req, "User-Agent"),
                   Header(req, "Accept"),
                   Header(req, "Cookie")};
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server->Get(kFeedPath, [this](const httplib::Request &, httplib::Response &res) {
        std::optional<QByteArray> body;
        int status = 200;
        QByteArray cookie;
        int delayMs = 0;
        Framing framing = Framing::Whole;
        {
            // The lock must end with this block: feedUrl() and defaultFeedBody() below reach
            // port(), which takes the same non-recursive mutex. It also keeps a delayed answer
            // from blocking the setters and other requests.
            std::lock_guard lock(d->mutex);
            ++d->feedRequests;
            body = d->feedBody;
            status = d->feedStatus;
            cookie = d->feedCookie;
            delayMs = d->feedDelayMs;
            framing = d->feedFraming;
        }
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (!cookie.isEmpty())
            res.set_header("Set-Cookie", cookie.toStdString());
        res.status = status;
        // The target is the feed itself, so a client that follows redirects keeps coming back
        // while the status stays 3xx.
        if (status >= 300 && status < 400)
            res.set_header("Location", feedUrl().toStdString());
        // Any status but 200 drops the body and framing settings; the delay and the cookie have
        // already been applied.
        if (status != 200) {
            res.set_content("demo feed failure\n", "text/plain");
            return;
        }
        const QByteArray out = body ? *body : defaultFeedBody();
        constexpr const char *kType = "application/rss+xml; charset=euc-kr";
        if (framing == Framing::Whole) {
            res.set_content(out.constData(), static_cast<size_t>(out.size()), kType);
            return;
        }
        // Odd-sized pieces, so that lines and characters fall across them.
        const auto piece = [out](size_t offset, httplib::DataSink &sink) {
            // A 2500-byte body goes out as 997, 997 and 506 bytes. The lambda holds its own `out`,
            // because httplib calls it after the handler has returned.
            const size_t n = std::min<size_t>(size_t(out.size()) - offset, 997);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return sink.write(out.constData() + offset, n);
        };
        if (framing == Framing::Pieces) {
            res.set_content_provider(size_t(out.size()), kType,
                                     [piece](size_t offset, size_t, httplib::DataSink &sink) {
                                         return piece(offset, sink);
                                     });
            return;
        }
        // Progress lives behind a shared pointer so that copies of the stored callback advance the
        // same count.
        auto sent = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(
            kType, [piece, sent, out](size_t, httplib::DataSink &sink) {
                // For 2500 bytes the count goes 997, 1994, 2500, and the fourth call ends the
                // stream. An empty body ends on the first call.
                if (*sent >= size_t(out.size())) {
                    sink.done();
                    return true;
                }
                const size_t before = *sent;
                *sent = std::min<size_t>(size_t(out.size()), before + 997);
                return piece(before, sink);
            });
    });

    server->Get(kMp3Pattern, [this](const httplib::Request &req, httplib::Response &res) {
        {
            std::lock_guard lock(d->mutex);
            ++d->mp3Requests;
        }
        // stoi skips a leading blank, so " 4" reads as 4. An impossible day such as 20090231 makes
        // an invalid QDate, which is not in the list and gets 404.
        const QDate date(std::stoi(req.matches[1]), std::stoi(req.matches[2]),
                         std::stoi(req.matches[3]));
        const auto dates = episodeDates();
        if (std::find(dates.begin(), dates.end(), date) == dates.end()) {
            res.status = 404;
            return;
        }
        // The body is shared read-only between requests; the provider only copies slices.
        const QByteArray mp3 = d->mp3;
        res.set_content_provider(static_cast<size_t>(mp3.size()), "audio/mpeg",
                                 [mp3](size_t offset, size_t length, httplib::DataSink &sink) {
                                     // httplib calls again with a higher offset until the length
                                     // is met: 150000 bytes take 65536, 65536 and 18928.
                                     const size_t chunk = std::min<size_t>(length, 64 * 1024);
                                     return sink.write(mp3.constData() + offset, chunk);
                                 });
    });

    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (!server->bind_to_port("127.0.0.1", port))
        bound = -1;
    if (bound <= 0)
        throw Error(QStringLiteral("127.0.0.1:%1에 연결을 열 수 없습니다").arg(port));
    {
        // Stored before the thread starts, since the handlers build their links from port().
        std::lock_guard lock(d->mutex);
        d->port = bound;
    }
    // The socket already listens, so requests made before the loop runs just wait in the queue.
    httplib::Server *raw = server.get();
    d->server = std::move(server);
    // An earlier run leaves this true, which would let the wait below finish before the new loop
    // is up.
    d->loopEnded = false;
    d->thread = std::thread([this, raw] {
        raw->listen_after_bind();
        d->loopEnded = true;
    });
    // httplib's stop() is a no-op until the loop has started, so a stop right after start would
    // leave the thread serving forever.
    while (!raw->is_running() && !d->loopEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void DemoFeedServer::stop()
{
    if (!d->server)
        return;
    // The order matters: stop() makes listen_after_bind() return, join() waits for that, and only
    // then may the server be freed, as the thread uses it through a raw pointer.
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

bool DemoFeedServer::running() const
{
    // Goes by the handle alone, so it stays true until stop() even if the loop has ended by
    // itself.
    return d->server != nullptr;
}

int DemoFeedServer::port() const
{
    std::lock_guard lock(d->mutex);
    // 0 before the first start(). stop() leaves the last port in place, so the addresses built
    // from it outlive the server.
    return d->port;
}

QString DemoFeedServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString DemoFeedServer::feedUrl() const
{
    return baseUrl() + QLatin1String(kFeedPath) + u"?pgNo=1";
}

QString DemoFeedServer::urlFormat() const
{
    return baseUrl() + u"/ruveda/mp3/2fm/orlo_#Y4##M2##D2#_down.mp3";
}

QString DemoFeedServer::mp3Url(QDate date) const
{
    return baseUrl() + u"/ruveda/mp3/2fm/orlo_" + QString::fromLatin1(Compact(date)) + u"_down.mp3";
}

std::vector<QDate> DemoFeedServer::episodeDates()
{
    std::vector<QDate> dates;
    dates.reserve(kEpisodeCount);
    for (int i = 0; i < kEpisodeCount; ++i)
        dates.push_back(kNewest.addDays(-i));
    return dates;
}

QByteArray DemoFeedServer::defaultFeedBody() const
{
    // Takes the mutex through port(), so it must not be called with the lock held.
    return BuildFeed(baseUrl().toLatin1());
}

QByteArray DemoFeedServer::mp3Body() const
{
    return d->mp3;
}

// Like the other feed setters, this acts on requests that have yet to copy their settings, and it
// lasts across stop() and start().
void DemoFeedServer::setFeedBody(const QByteArray &body)
{
    std::lock_guard lock(d->mutex);
    d->feedBody = body;
}

void DemoFeedServer::resetFeedBody()
{
    std::lock_guard lock(d->mutex);
    d->feedBody.reset();
}

void DemoFeedServer::setFeedStatus(int status)
{
    std::lock_guard lock(d->mutex);
    d->feedStatus = status;
}

void DemoFeedServer::setFeedCookie(const QByteArray &cookie)
{
    std::lock_guard lock(d->mutex);
    d->feedCookie = cookie;
}

void DemoFeedServer::setFeedDelay(int milliseconds)
{
    std::lock_guard lock(d->mutex);
    // The wait comes after counting, so feedRequestCount() rises before the delayed answer
    // arrives.
    d->feedDelayMs = milliseconds;
}

void DemoFeedServer::setFeedFraming(Framing framing)
{
    std::lock_guard lock(d->mutex);
    d->feedFraming = framing;
}

int DemoFeedServer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->requests;
}

int DemoFeedServer::feedRequestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->feedRequests;
}

int DemoFeedServer::mp3RequestCount() const
{
    std::lock_guard lock(d->mutex);
    return d->mp3Requests;
}

DemoFeedServer::Request DemoFeedServer::lastRequest() const
{
    std::lock_guard lock(d->mutex);
    return d->last;
}

// Best called with no request under way: the total and the per-route count are raised under
// separate locks, so a reset between them leaves, say, 0 requests but 1 feed request.
void DemoFeedServer::resetCounters()
{
    std::lock_guard lock(d->mutex);
    d->requests = d->feedRequests = d->mp3Requests = 0;
    d->last = {};
}

} // namespace morvane
