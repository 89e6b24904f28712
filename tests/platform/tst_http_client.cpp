/*
 * Runs HttpClient against servers on the loopback interface and checks what goes out on the wire,
 * what comes back and how each failure reads. A test that needs an answer starts a LoopbackServer
 * with a handler, sends requests with Get, Head or Transfer, and compares the results with what
 * the server recorded. Handlers that take a request and a response give well-formed answers; those
 * that take a socket descriptor write raw bytes, so they can stall, break off or send nonsense.
 * Get and Head raise Error, which errorOf turns into text to compare, while Transfer returns an
 * outcome and a message.
 */
#include "platform/error.h"
#include "platform/http_address.h"
#include "platform/http_client.h"
#include "platform/http_failure.h"
#include "tests/support/loopback_server.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <curl/curl.h>

using namespace morvane;
using morvane::test::LoopbackServer;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The message of the morvane::Error that `f` raises, or "<no error>".
template <typename F> QString errorOf(F &&f)
{
    // Only Error is caught. Another exception type passes through, so it cannot be mistaken for an
    // expected message or for success.
    try {
        f();
    } catch (const Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

void serve(const httplib::Request &, httplib::Response &res, int status, const std::string &body)
{
    // The body goes out with failing statuses too, which gives the tests an error page that must
    // not be taken for content.
    res.status = status;
    res.set_content(body, "text/plain");
}

// Get piece by piece: the pieces joined, and every length the head announced.
struct Pieces
{
    QByteArray body;
    // A list rather than a single number, so that a length announced twice would show as two
    // entries.
    QList<std::int64_t> lengths;
};
Pieces getInPieces(HttpClient &http, const QString &url)
{
    Pieces got;
    http.Get(
        url,
        [&got](const char *data, std::size_t size) {
            // The append copies the piece, so the result does not depend on the caller's buffer
            // once this sink has returned.
            got.body.append(data, qsizetype(size));
            return true;
        },
        [&got](std::int64_t length) { got.lengths.append(length); });
    return got;
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a `_data` partner once for
// each row that partner adds. The column names and types there must match the QFETCH lines, or the
// test stops at run time. Each test makes its own clients and servers, so cookies and recorded
// requests do not carry over from one test to the next.
class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void getReturnsBody();
    void everyRequestCarriesTheFixedSettings();
    void cookiesAreSentBackForTheRun();
    void failingStatus_data();
    void failingStatus();
    void redirectIsNotFollowed();
    void unsupportedAddress_data();
    void unsupportedAddress();
    void connectionRefused();
    void bodyCap();
    void blockingRequestsEndWithoutProgress_data();
    void blockingRequestsEndWithoutProgress();
    void transfersKeepTheirOwnLimit_data();
    void transfersKeepTheirOwnLimit();
    void failureTexts_data();
    void failureTexts();
    void failureTextsWithoutALoopbackCase_data();
    void failureTextsWithoutALoopbackCase();
    void proxyVariablesAreIgnored();
    void addressGoesOutAsWritten_data();
    void addressGoesOutAsWritten();
    void rangeNeedsAUsableValidator_data();
    void rangeNeedsAUsableValidator();
    void headIsReadBeforeTheBody_data();
    void headIsReadBeforeTheBody();
    void refusedHeadWritesNothing();
    void slowSinkGetsEveryByteInOrder();
};

void TestHttpClient::getReturnsBody()
{
    // The explicit length is needed because the text starts with a zero byte, which would
    // otherwise end it at once: 3 bytes, then 8 for " binary " with its blanks, then 1, makes 12.
    // The string is declared before the server because the handler refers to it.
    const std::string body("\x00\xB0\xA1 binary \xFF", 12);
    LoopbackServer server(
        [&](const httplib::Request &req, httplib::Response &res) { serve(req, res, 200, body); });
    HttpClient http;
    QCOMPARE(http.Get(server.url("/feed")), QByteArray::fromStdString(body));
    const Pieces pieces = getInPieces(http, server.url("/feed"));
    QCOMPARE(pieces.body, QByteArray::fromStdString(body));
    // The length is announced exactly once, and as the full 12 bytes, zero byte included.
    QCOMPARE(pieces.lengths, QList<std::int64_t>{12});
    http.Head(server.url("/file.mp3")); // succeeds without raising
    // One request for each of the three calls: neither way of getting a body asks the server
    // twice.
    QCOMPARE(server.requests().size(), size_t(3));
}

void TestHttpClient::everyRequestCarriesTheFixedSettings()
{
    LoopbackServer server(
        [](const httplib::Request &req, httplib::Response &res) { serve(req, res, 200, "ok"); });
    HttpClient http;
    http.Get(server.url("/rss.php?pgNo=1"));
    http.Head(server.url("/orlo.mp3"));
    http.Transfer(
        server.url("/orlo.mp3"), [](const char *, std::size_t) { return true; },
        [](std::uint64_t, std::uint64_t) { return true; });

    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(3));
    // In the order of the calls above; a Transfer goes out as a plain GET.
    const char *methods[] = {"GET", "HEAD", "GET"};
    for (size_t i = 0; i < seen.size(); ++i) {
        QCOMPARE(seen[i].method, std::string(methods[i]));
        QCOMPARE(seen[i].version, std::string("HTTP/1.0"));
        QCOMPARE(seen[i].header("Accept"), std::string("text/html, */*"));
        QCOMPARE(seen[i].header("User-Agent"),
                 std::string("Mozilla/3.0 (compatible; Indy Library)"));
        // Comparing the value alone would not show a second Accept line sent beside the right one.
        QCOMPARE(seen[i].headers.count("Accept"), size_t(1));
    }
    // The recorded path leaves out the query: the address asked for was /rss.php?pgNo=1.
    QCOMPARE(seen[0].path, std::string("/rss.php"));
}

void TestHttpClient::cookiesAreSentBackForTheRun()
{
    LoopbackServer server([](const httplib::Request &req, httplib::Response &res) {
        // Only this path sets the cookie, so the requests before and after it show when the client
        // starts to send it.
        if (req.path == "/login")
            res.set_header("Set-Cookie", "sid=abc123; Path=/");
        serve(req, res, 200, "ok");
    });
    HttpClient http;
    http.Get(server.url("/before"));
    http.Get(server.url("/login"));
    http.Head(server.url("/after.mp3"));
    http.Get(server.url("/feed"));

    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(4));
    QCOMPARE(seen[0].header("Cookie"), std::string());
    // The login request itself carries no cookie, since the cookie arrives only with its answer.
    // The HEAD and the GET after it both send it back.
    QCOMPARE(seen[1].header("Cookie"), std::string());
    QCOMPARE(seen[2].header("Cookie"), std::string("sid=abc123"));
    QCOMPARE(seen[3].header("Cookie"), std::string("sid=abc123"));

    // A client of its own starts with no cookies: they live in memory for one run only.
    server.clearRequests();
    HttpClient fresh;
    fresh.Get(server.url("/feed"));
    // The list was cleared above, so the first entry is the new client's request.
    QCOMPARE(server.requests().at(0).header("Cookie"), std::string());
}

void TestHttpClient::failingStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("head");
    for (int status : {204, 206}) // 2xx other than 200 is success
        QTest::addRow("GET %d ok", status) << status << false;
    // The address check: a server that answers HEAD with no content still has the address.
    QTest::newRow("HEAD 204 ok") << 204 << true;
    // Redirects and 304 count as failures just as 4xx and 5xx do, for GET and HEAD alike.
    for (int status : {301, 304, 400, 404, 500, 503}) {
        QTest::addRow("GET %d", status) << status << false;
        QTest::addRow("HEAD %d", status) << status << true;
    }
}

void TestHttpClient::failingStatus()
{
    QFETCH(int, status);
    QFETCH(bool, head);
    LoopbackServer server([&](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, status, "<html>error page</html>");
    });
    HttpClient http;
    // Holds "<no error>" when the call succeeds, which the 2xx rows compare against below.
    const QString message = errorOf([&] {
        if (head)
            http.Head(server.url("/x"));
        else
            http.Get(server.url("/x"));
    });
    // Taken in pieces, an error page reaches nobody and fails the same way.
    Pieces pieces;
    if (!head)
        QCOMPARE(errorOf([&] { pieces = getInPieces(http, server.url("/x")); }), message);
    if (status >= 200 && status <= 299) {
        QCOMPARE(message, QStringLiteral("<no error>"));
        return;
    }
    // The wording is left open, but the message must name the status, such as 404.
    QVERIFY2(message.contains(QString::number(status)), qPrintable(message));
    QVERIFY(pieces.body.isEmpty() && pieces.lengths.isEmpty());
}

void TestHttpClient::redirectIsNotFollowed()
{
    LoopbackServer server([](const httplib::Request &req, httplib::Response &res) {
        if (req.path == "/moved") {
            res.set_redirect("/target", 302);
            return;
        }
        // Answers 200 for the target, so a client that followed the redirect would succeed and
        // errorOf would give "<no error>" instead of a text with 302.
        serve(req, res, 200, "target body");
    });
    HttpClient http;
    const QString get = errorOf([&] { http.Get(server.url("/moved")); });
    QVERIFY2(get.contains(u"302"), qPrintable(get));
    const QString head = errorOf([&] { http.Head(server.url("/moved")); });
    QVERIFY2(head.contains(u"302"), qPrintable(head));
    // A followed redirect would also leave a request for /target in the record.
    for (const auto &seen : server.requests())
        QCOMPARE(seen.path, std::string("/moved"));
}

void TestHttpClient::unsupportedAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << U("file:///etc/passwd");
    QTest::newRow("ftp") << U("ftp://127.0.0.1/orlo.mp3");
    QTest::newRow("gopher") << U("gopher://127.0.0.1/");
    // This row and the next name a host but no scheme: the client must refuse them rather than
    // assume http.
    QTest::newRow("scheme-relative") << U("//127.0.0.1/rss");
    QTest::newRow("no scheme") << U("127.0.0.1/rss");
    QTest::newRow("no host") << U("http:///rss");
    QTest::newRow("empty") << QString();
    QTest::newRow("words") << U("피드 주소");
}

void TestHttpClient::unsupportedAddress()
{
    QFETCH(QString, url);
    HttpClient http;
    const QString prefix = U("지원하지 않는 주소입니다");
    const QString get = errorOf([&] { http.Get(url); });
    // The message opens with the fixed text and closes with the address as it was given, so the
    // reader can see which one was refused.
    QVERIFY2(get.startsWith(prefix) && get.endsWith(url), qPrintable(get));
    QVERIFY(errorOf([&] { http.Head(url); }).startsWith(prefix));
    bool wrote = false;
    // Transfer reports the refusal in its result instead of raising. The sink's assignment is also
    // its return value, so even one call to it would leave a trace in `wrote`.
    const auto result = http.Transfer(
        url, [&](const char *, std::size_t) { return wrote = true; },
        [](std::uint64_t, std::uint64_t) { return true; });
    QCOMPARE(result.outcome, HttpClient::Outcome::Failed);
    QVERIFY(result.message.startsWith(prefix));
    QVERIFY(!wrote);
}

void TestHttpClient::connectionRefused()
{
    // The port is checked first, because with no usable port the request below would fail for
    // another reason.
    const int port = test::UnusedLoopbackPort();
    QVERIFY(port > 0);
    HttpClient http;
    const QString message =
        errorOf([&] { http.Get(QStringLiteral("http://127.0.0.1:%1/rss").arg(port)); });
    QVERIFY2(message != QStringLiteral("<no error>") && message.contains(QString::number(port)),
             qPrintable(message));
}

void TestHttpClient::bodyCap()
{
    // One byte over the tight cap of 999 and exactly at the other cap of 1000. It is declared
    // before the server because the handlers refer to it.
    const std::string body(1000, 'x');
    LoopbackServer server([&](const httplib::Request &req, httplib::Response &res) {
        if (req.path == "/chunked") {
            // Ten pieces of 200 bytes, 2000 in all, with no length announced. The cap can then
            // only be noticed by counting what arrives: the fifth piece brings the count to 1000,
            // past 999.
            res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink &sink) {
                for (int i = 0; i < 10; ++i)
                    sink.write(body.data(), 200);
                sink.done();
                return true;
            });
            return;
        }
        serve(req, res, req.path == "/missing" ? 404 : 200,
              req.path == "/small" ? body.substr(0, 999) : body);
    });

    HttpClient::Options exact;
    exact.maxBodyBytes = 1000;
    HttpClient atCap(exact);
    // The cap is inclusive: 1000 bytes under a cap of 1000 arrive whole.
    QCOMPARE(atCap.Get(server.url("/full")).size(), 1000);

    HttpClient::Options tight;
    tight.maxBodyBytes = 999;
    HttpClient http(tight);
    QCOMPARE(http.Get(server.url("/small")).size(), 999);
    const QString over = errorOf([&] { http.Get(server.url("/full")); });
    QCOMPARE(over, U("응답이 너무 큽니다 (최대 999바이트)."));
    // The message is the same whether the length was announced or the excess only showed on
    // arrival.
    QCOMPARE(errorOf([&] { http.Get(server.url("/chunked")); }), over);
    // Taken in pieces, the same cap: no more than it reaches the sink.
    QCOMPARE(getInPieces(atCap, server.url("/full")).body.size(), 1000);
    Pieces cut;
    QCOMPARE(errorOf([&] { cut = getInPieces(http, server.url("/full")); }), over);
    QCOMPARE(errorOf([&] { cut = getInPieces(http, server.url("/chunked")); }), over);
    QVERIFY(cut.body.size() <= 999);
    // A large error page is still reported as its status.
    QVERIFY(errorOf([&] { http.Get(server.url("/missing")); }).contains(u"404"));
    // The default cap is 32 MiB, which is 33,554,432 bytes.
    QCOMPARE(HttpClient().options().maxBodyBytes, std::int64_t(32) << 20);
}

namespace {

// Answers at a pace, each bounded to a few seconds. "feed": 575,000 bytes in 50 pieces 60 ms
// apart; "head": one byte of a head that never ends every 100 ms; "fast head": 500 bytes of it
// every 100 ms; "body": a whole head, then one byte of the body every 100 ms; "silent": a whole
// head, then nothing.
void paced(const QString &pace, int fd, const std::atomic<bool> &stopping)
{
    using namespace std::chrono_literals;
    const std::string status = "HTTP/1.0 200 OK\r\n";
    if (pace == u"feed") {
        if (!LoopbackServer::send(fd, status + "Content-Length: 575000\r\n\r\n"))
            return;
        // 50 pieces of 11,500 bytes make the 575,000 announced. At 60 ms each they take at least 3
        // s, three times the limit of 1 s the tests set, though data keeps coming at well over 1
        // KB a second. The loops here check `stopping` each round so that a server being shut down
        // need not wait for them to finish.
        for (int i = 0; i < 50 && !stopping; ++i) {
            std::this_thread::sleep_for(60ms);
            if (!LoopbackServer::send(fd, std::string(11'500, 'x')))
                return;
        }
        return;
    }
    const bool head = pace == u"head" || pace == u"fast head";
    // "X-Slow: " has no line end, so whatever follows only lengthens that header value and the
    // head stays open. In the other case the head is complete but promises 1000 bytes, of which at
    // most 50 are sent.
    if (!LoopbackServer::send(fd, status + (head ? "X-Slow: " : "Content-Length: 1000\r\n\r\n")))
        return;
    // 500 bytes every 100 ms is about 5,000 a second, above the 1 KB that counts as slow. A limit
    // on speed alone would therefore let the endless head go on; a single byte each time, about 10
    // a second, falls under it.
    const std::string piece(pace == u"fast head" ? 500 : 1, 'a');
    for (int i = 0; i < 50 && !stopping; ++i) {
        // The silent pace still goes round the loop, which keeps the handler from returning for
        // about 5 s, so the client sees a stall rather than the end of the answer. A failed send
        // ends the loop early.
        if (pace != u"silent" && !LoopbackServer::send(fd, piece))
            return;
        std::this_thread::sleep_for(100ms);
    }
}

} // namespace

// The feed and the address check block the window: they end once the answer stops coming, not
// while it keeps coming, however long it takes.
void TestHttpClient::blockingRequestsEndWithoutProgress_data()
{
    QTest::addColumn<QString>("pace");
    QTest::addColumn<bool>("head");
    QTest::addColumn<QString>("text"); // how the message begins; empty: the whole body arrives
    // The 1 in both texts is the slowSeconds value the test sets. Each ends with an open
    // parenthesis, so the match also requires that something in parentheses follows.
    const QString noHead = U("서버가 1초 안에 응답 헤더를 다 보내지 않아 요청을 그만두었습니다. (");
    const QString slow =
        U("서버의 응답이 너무 느려 요청을 그만두었습니다: 1초 동안 1 KB도 받지 못했습니다. (");
    // The one row that must succeed: the transfer outlasts the limit but never stops making
    // progress.
    QTest::newRow("steady feed, longer than the limit") << U("feed") << false << QString();
    QTest::newRow("trickling head, GET") << U("head") << false << noHead;
    QTest::newRow("trickling head, HEAD") << U("head") << true << noHead;
    QTest::newRow("head coming fast, never ending") << U("fast head") << false << noHead;
    QTest::newRow("trickling body") << U("body") << false << slow;
    QTest::newRow("silent after the head") << U("silent") << false << slow;
}

void TestHttpClient::blockingRequestsEndWithoutProgress()
{
    QFETCH(QString, pace);
    QFETCH(bool, head);
    QFETCH(QString, text);
    LoopbackServer server(
        [&](int fd, const std::atomic<bool> &stopping) { paced(pace, fd, stopping); });
    HttpClient::Options o;
    // One second keeps the rows short while staying well under the 3 to 5 s for which the paced
    // answers last.
    o.slowSeconds = 1;
    HttpClient http(o);
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    const QString message = errorOf([&] {
        if (head)
            http.Head(server.url("/ep.mp3"));
        else
            body = http.Get(server.url("/rss"));
    });
    // Read once, before any check, so that the time compared is that of the request alone.
    const qint64 took = clock.elapsed();
    if (text.isEmpty()) {
        QCOMPARE(message, QStringLiteral("<no error>"));
        QCOMPARE(body.size(), 575'000);
        return;
    }
    QVERIFY2(message.startsWith(text), qPrintable(message));
    // The lower bound shows that the client did wait for its limit, with 100 ms of slack. The
    // upper one lies below the roughly 5 s the server keeps going, so it was the client that ended
    // the request.
    QVERIFY2(took >= 900 && took < 3000, qPrintable(QString::number(took)));
}

// A download keeps the window alive and can be cancelled: only a stall ends it.
void TestHttpClient::transfersKeepTheirOwnLimit_data()
{
    QTest::addColumn<QString>("pace");
    QTest::addColumn<long>("stallSeconds");
    // 30 s is far beyond the 2.5 s the test allows, so these two rows end only when the progress
    // callback cancels them. The last row's 1 s comes first and ends the transfer by itself.
    QTest::newRow("trickling head") << U("head") << 30L;
    QTest::newRow("trickling body") << U("body") << 30L;
    QTest::newRow("stalled") << U("silent") << 1L;
}

void TestHttpClient::transfersKeepTheirOwnLimit()
{
    QFETCH(QString, pace);
    QFETCH(long, stallSeconds);
    LoopbackServer server(
        [&](int fd, const std::atomic<bool> &stopping) { paced(pace, fd, stopping); });
    HttpClient::Options o;
    // The same short limit that ends Get and Head above. It is set here to show that Transfer does
    // not obey it, as only stallSeconds may end a stalled download.
    o.slowSeconds = 1;
    o.stallSeconds = stallSeconds;
    HttpClient http(o);
    QElapsedTimer clock;
    clock.start();
    // The progress callback returns false once 2.5 s have passed, which is how a caller cancels a
    // transfer.
    const HttpClient::TransferResult result = http.Transfer(
        server.url("/ep.mp3"), [](const char *, std::size_t) { return true; },
        [&](std::uint64_t, std::uint64_t) { return clock.elapsed() < 2500; });
    if (stallSeconds > 1) {
        QCOMPARE(result.outcome, HttpClient::Outcome::Aborted);
        // An earlier end would mean that slowSeconds had cut the download off.
        QVERIFY(clock.elapsed() >= 2500);
        return;
    }
    QCOMPARE(result.outcome, HttpClient::Outcome::Failed);
    QVERIFY2(result.message.startsWith(
                 U("서버의 응답이 너무 느립니다: 1초 동안 거의 아무것도 받지 못했습니다. (")),
             qPrintable(result.message));
    // Ending before 2.5 s shows that the stall limit stopped the transfer and not the callback.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

void TestHttpClient::failureTexts_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("text");      // how the message begins
    QTest::addColumn<bool>("withCurlText"); // curl's own text follows in parentheses
    const auto row = [](const char *name, const char *scenario, const char *text, bool curl) {
        QTest::newRow(name) << U(scenario) << U(text) << curl;
    };
    row("connection refused", "refused", "서버가 연결을 거부했습니다. (", true);
    row("connection reset", "reset", "서버가 연결을 끊었습니다. (", true);
    row("head not complete", "silent",
        "서버가 1초 안에 응답 헤더를 다 보내지 않아 요청을 그만두었습니다. (", true);
    row("closed without an answer", "closed", "서버가 아무 응답 없이 연결을 닫았습니다. (", true);
    row("closed halfway", "cut short", "서버가 연결을 닫아 끝까지 받지 못했습니다. (", true);
    row("anything else", "garbage", "HTTP 요청이 실패했습니다. (", true);
    // The two header rows end in a full stop instead of an open parenthesis, since their message
    // must not carry curl's text.
    row("one huge header line", "huge header", "서버가 보낸 응답 헤더가 너무 커서 받지 않았습니다.",
        false);
    row("too many header lines", "many headers",
        "서버가 보낸 응답 헤더가 너무 커서 받지 않았습니다.", false);
}

void TestHttpClient::failureTexts()
{
    QFETCH(QString, scenario);
    QFETCH(QString, text);
    QFETCH(bool, withCurlText);
    const std::string status = "HTTP/1.0 200 OK\r\n";
    // "closed" has no branch, so its handler returns without having sent anything. "refused" does
    // not reach this server at all.
    LoopbackServer server([&](int fd, const std::atomic<bool> &stopping) {
        if (scenario == u"reset") {
            LoopbackServer::send(fd, status + "Content-Length: 100\r\n\r\nabc");
            // A reset can discard bytes the other side has not read yet. The pause gives the
            // client time to take the head and the 3 of 100 bytes first.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            LoopbackServer::reset(fd);
        } else if (scenario == u"cut short") {
            // Only 3 of the 100 bytes announced are sent before the handler returns, so the answer
            // ends short of its length.
            LoopbackServer::send(fd, status + "Content-Length: 100\r\n\r\nabc");
        } else if (scenario == u"silent") {
            LoopbackServer::send(fd, status);
            // The status line is out but the blank line that ends a head never comes. Waiting up
            // to 300 times 10 ms, about 3 s, outlasts the client's limit of 1 s.
            for (int i = 0; i < 300 && !stopping; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (scenario == u"garbage") {
            LoopbackServer::send(fd, "garbage\r\n\r\n");
        } else if (scenario == u"huge header") {
            // A single header line with a value of 1,048,576 bytes.
            LoopbackServer::send(fd, status + "X-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n");
        } else if (scenario == u"many headers") {
            std::string head = status;
            // Each line is only about 110 bytes long, but together they come to some 443,000, so
            // here it is the total that is too large and not one line.
            for (int i = 0; i < 4000; ++i)
                head += "X-H" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
            LoopbackServer::send(fd, head + "\r\n");
        }
    });
    QString url = server.url("/rss");
    if (scenario == u"refused")
        url = QStringLiteral("http://127.0.0.1:%1/rss").arg(test::UnusedLoopbackPort());
    HttpClient::Options o;
    o.slowSeconds = 1;
    HttpClient http(o);
    const QString message = errorOf([&] { http.Get(url); });
    QVERIFY2(message.startsWith(text), qPrintable(message));
    // The expected texts of the curl rows already end with "(", so the message must be at least
    // two characters longer: one or more of curl's own and the closing parenthesis. The header
    // rows must fail this test.
    QCOMPARE(message.endsWith(u')') && message.size() > text.size() + 1, withCurlText);
    // None of these scenarios runs short of memory, so a message that says so would mislead the
    // user.
    QVERIFY2(!message.contains(U("Out of memory")), qPrintable(message));
}

// The cases loopback cannot show, from what curl reports for them.
void TestHttpClient::failureTextsWithoutALoopbackCase_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("text");
    QTest::newRow("host not found")
        << int(CURLE_COULDNT_RESOLVE_HOST) << false
        << U("서버를 찾을 수 없습니다. 주소와 인터넷 연결을 확인하십시오.");
    // curl uses this code for stalls as well as for failed connections. `connected` being false is
    // what marks this one as a connection that was never made.
    QTest::newRow("connect time-out")
        << int(CURLE_OPERATION_TIMEDOUT) << false
        << U("서버에 연결하지 못했습니다: 15초 동안 응답이 없습니다.");
    QTest::newRow("certificate refused")
        << int(CURLE_PEER_FAILED_VERIFICATION) << true
        << U("서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.");
}

void TestHttpClient::failureTextsWithoutALoopbackCase()
{
    QFETCH(int, code);
    QFETCH(bool, connected);
    QFETCH(QString, text);
    // Filled in by hand and given straight to the text function, so no request is made.
    HttpFailure f;
    f.code = code;
    f.detail = U("curl says so");
    f.connected = connected;
    // The three times differ, so a text that quoted the wrong one would show: the time-out row
    // expects 15 seconds, not 30 or 20.
    f.connectTimeoutSeconds = 15;
    f.stallSeconds = 30;
    f.slowSeconds = 20;
    f.slowBytes = 1024;
    QCOMPARE(HttpFailureText(f), text + U(" (curl says so)"));
}

void TestHttpClient::proxyVariablesAreIgnored()
{
    // Each server names itself in its body, so the answer tells which of the two was reached.
    LoopbackServer proxy([](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, 200, "from proxy");
    });
    LoopbackServer origin([](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, 200, "from origin");
    });
    const QByteArray proxyUrl = QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toUtf8();
    // curl takes proxies from the environment under names like these, in lower and upper case, so
    // all of them point to the proxy server.
    const char *names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                           "HTTPS_PROXY", "all_proxy",  "ALL_PROXY"};
    for (const char *name : names)
        qputenv(name, proxyUrl);
    const QByteArray noProxy = qgetenv("no_proxy");
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    // The guard also runs when a failed QCOMPARE returns early, so the proxy variables do not stay
    // set for the tests that follow.
    const auto restore = qScopeGuard([&] {
        for (const char *name : names)
            qunsetenv(name);
        qputenv("no_proxy", noProxy);
    });

    // Made after the variables are set, so the client would find them whether it looked when
    // created or at each request.
    HttpClient http;
    QCOMPARE(http.Get(origin.url("/rss")), QByteArray("from origin"));
    QCOMPARE(proxy.requests().size(), size_t(0));
}

// What goes on the wire for an address: escapes as written, everything else encoded. The player
// hands mpv the same function's result.
void TestHttpClient::addressGoesOutAsWritten_data()
{
    QTest::addColumn<QString>("address"); // path and query, as a template or a feed gives them
    QTest::addColumn<QByteArray>("wire");
    const auto row = [](const char *name, const char *address, const char *wire) {
        QTest::newRow(name) << U(address) << QByteArray(wire);
    };
    // %41 is a valid escape and stays, not decoded to A. "%zz" is not one, so its % becomes %25,
    // which gives "%25zz".
    row("lone % beside an escape", "/p?c=%41%zz", "/p?c=%41%25zz");
    row("escapes only", "/a%2fb/%7E?c=%41&d=%20", "/a%2fb/%7E?c=%41&d=%20");
    row("% at the end", "/p?y=100%", "/p?y=100%25");
    // An escape needs two hex digits. "%4/" and a final "%A" have only one, so the % itself is
    // encoded and the digit stays.
    row("% and one digit", "/%4/p%A", "/%254/p%25A");
    // An escape that stands for % is left alone; encoding it again would give "%2525zz", a
    // different address.
    row("escaped %", "/p?c=%25zz", "/p?c=%25zz");
    // Blanks become %20 and Hangul the escapes of its UTF-8 bytes, so 다 goes out as %EB%8B%A4.
    row("blanks and Hangul", "/mp3/orlo_2009 4 7_다둔로드.mp3",
        "/mp3/orlo_2009%204%207_%EB%8B%A4%EB%91%94%EB%A1%9C%EB%93%9C.mp3");
    row("Hangul beside a lone %", "/다 100%.mp3", "/%EB%8B%A4%20100%25.mp3");
    row("characters no address carries", "/a\"<>\\^`{|}", "/a%22%3C%3E%5C%5E%60%7B%7C%7D");
}

void TestHttpClient::addressGoesOutAsWritten()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, wire);
    LoopbackServer server(
        [](const httplib::Request &req, httplib::Response &res) { serve(req, res, 200, "ok"); });
    const QString url = server.url(address);
    const QByteArray origin = server.url("").toLatin1();
    // The function is checked directly here and the wire below, so the two cannot drift apart
    // unnoticed.
    QCOMPARE(EncodedHttpAddress(url), origin + wire);

    HttpClient http;
    http.Get(url);
    http.Head(url);
    const auto result = http.Transfer(
        url, [](const char *, std::size_t) { return true; },
        [](std::uint64_t, std::uint64_t) { return true; });
    QCOMPARE(result.outcome, HttpClient::Outcome::Ok);
    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(3));
    // The target is compared rather than the path because it holds the query too, with its escapes
    // as they were sent.
    for (const auto &request : seen)
        QCOMPARE(QByteArray::fromStdString(request.target), wire);
}

void TestHttpClient::rangeNeedsAUsableValidator_data()
{
    QTest::addColumn<quint64>("from");
    QTest::addColumn<QByteArray>("validator");
    QTest::addColumn<bool>("asked");
    QTest::newRow("ETag") << quint64(100) << QByteArray("\"v1\"") << true;
    QTest::newRow("date") << quint64(7) << QByteArray("Tue, 22 Dec 2026 07:00:00 GMT") << true;
    // From 0 there is nothing to resume, so even a good validator leads to a plain request for the
    // whole file.
    QTest::newRow("from 0") << quint64(0) << QByteArray("\"v1\"") << false;
    QTest::newRow("no validator") << quint64(100) << QByteArray() << false;
    // Sent as it is, the line break would end the If-Range header and turn the rest into a header
    // of its own.
    QTest::newRow("line break") << quint64(100) << QByteArray("\"v1\"\r\nX-Extra: 1") << false;
    QTest::newRow("control byte") << quint64(100) << QByteArray("\"v\x01\"") << false;
}

void TestHttpClient::rangeNeedsAUsableValidator()
{
    QFETCH(quint64, from);
    QFETCH(QByteArray, validator);
    QFETCH(bool, asked);
    LoopbackServer server([](const httplib::Request &req, httplib::Response &res) {
        serve(req, res, 200, std::string(1000, 'x'));
    });
    HttpClient http;
    const auto result = http.Transfer(
        server.url("/ep.mp3"), [](const char *, std::size_t) { return true; },
        [](std::uint64_t, std::uint64_t) { return true; }, 20, {from, validator});
    // The server always answers 200 with the whole body, even when a range was asked for, and the
    // transfer still counts as successful.
    QCOMPARE(result.outcome, HttpClient::Outcome::Ok);
    const auto seen = server.requests();
    QCOMPARE(seen.size(), size_t(1));
    // The range is open-ended, such as "bytes=100-". Range and If-Range are sent together or not
    // at all.
    QCOMPARE(seen[0].header("Range"),
             asked ? "bytes=" + std::to_string(from) + "-" : std::string());
    QCOMPARE(seen[0].header("If-Range"), asked ? validator.toStdString() : std::string());
    QCOMPARE(seen[0].header("X-Extra"), std::string());
}

void TestHttpClient::headIsReadBeforeTheBody_data()
{
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("total");
    // Bytes 100 to 999 are 900 bytes, as many as the handler sends. In the rows below the header
    // cannot be used, and both numbers must then be -1 rather than only the faulty one.
    QTest::newRow("whole") << QByteArray("bytes 100-999/1000") << qint64(100) << qint64(1000);
    QTest::newRow("unsatisfied") << QByteArray("bytes */1000") << qint64(-1) << qint64(-1);
    QTest::newRow("unknown total") << QByteArray("bytes 100-999/*") << qint64(-1) << qint64(-1);
    QTest::newRow("backwards") << QByteArray("bytes 999-100/1000") << qint64(-1) << qint64(-1);
    // Positions count from 0, so the last byte of 1000 is number 999 and a range ending at 1000 is
    // one too far.
    QTest::newRow("past the total")
        << QByteArray("bytes 100-1000/1000") << qint64(-1) << qint64(-1);
    QTest::newRow("signed") << QByteArray("bytes -5-9/10") << qint64(-1) << qint64(-1);
    QTest::newRow("other unit") << QByteArray("items 1-2/3") << qint64(-1) << qint64(-1);
}

void TestHttpClient::headIsReadBeforeTheBody()
{
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, total);
    LoopbackServer server([&](const httplib::Request &, httplib::Response &res) {
        res.status = 206;
        res.set_header("ETag", "\"abc\"");
        res.set_header("Last-Modified", "Mon, 21 Dec 2026 10:00:00 GMT");
        res.set_header("Content-Range", contentRange.toStdString());
        res.set_content(std::string(900, 'x'), "audio/mpeg");
    });
    HttpClient http;
    HttpClient::ResponseHead seen;
    std::size_t bytesBeforeHead = 0, bytes = 0;
    // Needed beside the byte count: bytesBeforeHead starts at 0 and would look right even if the
    // head callback were never called.
    bool headCalled = false;
    const auto result = http.Transfer(
        server.url("/ep.mp3"),
        [&](const char *, std::size_t n) {
            bytes += n;
            return true;
        },
        [](std::uint64_t, std::uint64_t) { return true; }, 20, {},
        [&](const HttpClient::ResponseHead &head) {
            // Keeps the number of body bytes the sink has had by now, which must still be 0.
            bytesBeforeHead = bytes;
            headCalled = true;
            seen = head;
            return true;
        });
    QCOMPARE(result.outcome, HttpClient::Outcome::Ok);
    QVERIFY(headCalled);
    QCOMPARE(bytesBeforeHead, std::size_t(0));
    QCOMPARE(bytes, std::size_t(900));
    QCOMPARE(seen.status, 206L);
    QCOMPARE(seen.contentLength, std::int64_t(900));
    QCOMPARE(seen.etag, QByteArray("\"abc\""));
    QCOMPARE(seen.lastModified, QByteArray("Mon, 21 Dec 2026 10:00:00 GMT"));
    // The cast matters on platforms where qint64 and std::int64_t are different types of the same
    // size, since QCOMPARE wants both sides alike.
    QCOMPARE(seen.rangeFirst, std::int64_t(first));
    QCOMPARE(seen.rangeTotal, std::int64_t(total));
    QCOMPARE(result.head.etag, seen.etag);
}

void TestHttpClient::refusedHeadWritesNothing()
{
    LoopbackServer server([](const httplib::Request &, httplib::Response &res) {
        res.set_header("ETag", "\"v2\"");
        res.set_content(std::string(300'000, 'x'), "audio/mpeg");
    });
    HttpClient http;
    std::size_t bytes = 0;
    const auto result = http.Transfer(
        server.url("/ep.mp3"),
        [&](const char *, std::size_t n) {
            bytes += n;
            return true;
        },
        [](std::uint64_t, std::uint64_t) { return true; }, 20, {},
        [](const HttpClient::ResponseHead &) { return false; });
    // Turning the head down has an outcome of its own, apart from Failed and from the Aborted that
    // a cancel gives.
    QCOMPARE(result.outcome, HttpClient::Outcome::Refused);
    QCOMPARE(bytes, std::size_t(0));
    // The refused head is still handed back in full, so the caller can see what the server
    // offered.
    QCOMPARE(result.head.status, 200L);
    QCOMPARE(result.head.etag, QByteArray("\"v2\""));
    QCOMPARE(result.head.contentLength, std::int64_t(300'000));
}

// A sink slower than the pump interval makes the transfer pause between pieces and hand the
// kept piece over again: nothing may be lost, doubled or reordered, and the caller is pumped
// in between.
void TestHttpClient::slowSinkGetsEveryByteInOrder()
{
    std::string body(3 << 20, '\0');
    // A fixed seed gives the same bytes on each run. Varied content matters: in a body of one
    // repeated byte, pieces that changed places would go unnoticed.
    std::uint32_t seed = 28;
    for (char &c : body) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        c = static_cast<char>(seed >> 24);
    }
    LoopbackServer server([&](const httplib::Request &, httplib::Response &res) {
        res.set_content(body, "audio/mpeg");
    });
    HttpClient http;
    std::string got;
    int pieces = 0, progressCalls = 0;
    const auto result = http.Transfer(
        server.url("/ep.mp3"),
        [&](const char *data, std::size_t n) {
            got.append(data, n);
            // Every fourth piece takes 3 ms, longer than the interval of 2 ms passed as the last
            // argument, which forces the pauses under test.
            if (++pieces % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            return true;
        },
        [&](std::uint64_t, std::uint64_t) {
            ++progressCalls;
            return true;
        },
        2);
    QCOMPARE(result.outcome, HttpClient::Outcome::Ok);
    QCOMPARE(got.size(), body.size());
    // The size is compared first, which tells lost or doubled bytes apart from wrong ones. QVERIFY
    // does not print its operands, so a mismatch does not fill the log with 3 MB of data.
    QVERIFY(got == body);
    // A quarter of the pieces are slow, and more than half as many progress calls as that must
    // come: for 200 pieces there are 50 slow ones, and at least 26 calls are needed.
    QVERIFY2(progressCalls > pieces / 8,
             qPrintable(
                 QStringLiteral("%1 progress calls for %2 pieces").arg(progressCalls).arg(pieces)));
}

// Creates an application object without a GUI, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
