/*
 * Runs the demo feed server inside the test process and talks to it over real HTTP with the
 * program's own client and feed parser. Each test gets a freshly started server, changes its
 * answers through hooks where needed, and checks both what the client received and what the server
 * recorded. Failures show up as exceptions from the client, so several calls are checks in
 * themselves.
 */
#include "feed/feed_loader.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "platform/text_codec.h"
#include "tools/demo_feed_server/demo_feed_server.h"

#include <QFile>
#include <QTest>

using morvane::DemoFeedServer;

class TstDemoFeed : public QObject
{
    Q_OBJECT

private slots:
    // Qt calls this before each test function and each data row, so request counters start at zero
    // and no hook carries over.
    void init()
    {
        server = std::make_unique<DemoFeedServer>();
        server->start();
    }
    void cleanup() { server.reset(); }

    void feedParsesIntoEpisodesWhoseAddressesAnswer()
    {
        morvane::HttpClient http;
        const QByteArray body = http.Get(server->feedUrl());
        const QString text = morvane::DecodeCp949(body);
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
        QVERIFY(text.contains(u"오를로 라디오 (2009.04.21) 봄날의 노래"));
        // The literal is UTF-8 in this source, so its absence from the raw body shows that another
        // encoding was sent.
        QVERIFY(!body.contains(QByteArray("오를로"))); // really CP949, not UTF-8

        morvane::RSSItems items;
        QVERIFY(morvane::ParseFeed(body, server->urlFormat(), items));
        const auto dates = DemoFeedServer::episodeDates();
        // Compared before the loop, which indexes dates with the positions of items.
        QCOMPARE(items.size(), dates.size());
        QVERIFY(dates.size() >= 25);
        for (size_t i = 0; i < items.size(); ++i) {
            const auto &item = items[i];
            QCOMPARE(QDate(item.year, item.month, item.day), dates[i]);
            QCOMPARE(item.mp3Url, server->mp3Url(dates[i]).toUtf8());
            QVERIFY(item.description.contains(" & "));
            QVERIFY(!item.pubDate.isEmpty());
            QVERIFY(item.link.startsWith(server->baseUrl().toUtf8()));
            // No assertion is needed: Head throws on an answer such as 404, and the escaping
            // exception fails the test.
            http.Head(QString::fromUtf8(item.mp3Url));
        }
        // Newest first, one day apart.
        QCOMPARE(dates[1], dates[0].addDays(-1));

        QFile fixture(QStringLiteral(MORVANE_FIXTURES "/episode.mp3"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(http.Get(QString::fromUtf8(items.back().mp3Url)), fixture.readAll());
        // One HEAD for each item plus the GET above: 30 items would give 31.
        QCOMPARE(server->mp3RequestCount(), int(items.size()) + 1);
    }

    void unknownAddressesAre404_data()
    {
        QTest::addColumn<QString>("path");
        // The first two rows step just past either end of the feed's dates. The third has eight
        // digits that form no date (month 13, day 99), and the last has a good date but lacks the
        // 2fm folder.
        QTest::newRow("day after the newest") << u"/ruveda/mp3/2fm/orlo_20090422_down.mp3"_qs;
        QTest::newRow("day before the oldest") << u"/ruveda/mp3/2fm/orlo_20090322_down.mp3"_qs;
        QTest::newRow("no such date") << u"/ruveda/mp3/2fm/orlo_20091399_down.mp3"_qs;
        QTest::newRow("other path") << u"/ruveda/mp3/orlo_20090421_down.mp3"_qs;
    }
    void unknownAddressesAre404()
    {
        QFETCH(QString, path);
        morvane::HttpClient http;
        try {
            http.Head(server->baseUrl() + path);
            // Reached only if Head did not throw; an accepted address must not pass silently.
            QFAIL("HEAD succeeded");
        } catch (const morvane::Error &e) {
            QVERIFY2(e.message().contains(u"404"), qPrintable(e.message()));
        }
    }

    void hooksShapeTheFeedAnswer_data()
    {
        QTest::addColumn<int>("status");
        // Separates "answer with an empty body" from "leave the body alone", which an empty
        // QByteArray alone could not express.
        QTest::addColumn<bool>("override");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");
        QTest::newRow("own body") << 200 << true << QByteArray("<rss><channel/></rss>") << false;
        QTest::newRow("empty body") << 200 << true << QByteArray() << false;
        QTest::newRow("server error") << 500 << false << QByteArray() << true;
        QTest::newRow("not found") << 404 << false << QByteArray() << true;
        QTest::newRow("redirect") << 302 << false << QByteArray() << true;
    }
    void hooksShapeTheFeedAnswer()
    {
        QFETCH(int, status);
        QFETCH(bool, override);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);
        server->setFeedStatus(status);
        if (override)
            server->setFeedBody(body);
        morvane::HttpClient http;
        // Lets one function serve rows that must throw and rows that must not; the 302 row counts
        // as a failure.
        bool failed = false;
        QByteArray got;
        try {
            got = http.Get(server->feedUrl());
        } catch (const morvane::Error &e) {
            failed = true;
            QVERIFY2(e.message().contains(QString::number(status)), qPrintable(e.message()));
        }
        QCOMPARE(failed, fails);
        if (!fails)
            QCOMPARE(got, body);
        QCOMPARE(server->feedRequestCount(), 1); // a redirect is not followed

        // Back to normal: the generated feed again.
        server->setFeedStatus(200);
        // Status and body are separate hooks, so both have to be put back.
        server->resetFeedBody();
        QCOMPARE(http.Get(server->feedUrl()), server->defaultFeedBody());
        // The GET at the top and the one just made; failed answers are counted too.
        QCOMPARE(server->requestCount(), 2);
    }

    void recordsTheRequestAndSetsItsCookie()
    {
        server->setFeedCookie("sess=42");
        // One client makes both requests, since it has to remember the cookie from the first
        // answer and send it with the second.
        morvane::HttpClient http;
        http.Get(server->feedUrl());
        // The extra parameter makes the two requests distinguishable, proving that lastRequest
        // holds the later one, query included.
        http.Get(server->feedUrl() + u"&x=1");
        const auto last = server->lastRequest();
        QCOMPARE(last.method, QByteArray("GET"));
        QCOMPARE(last.path, QByteArray("/program/rss.php?pgNo=1&x=1"));
        QCOMPARE(last.version, QByteArray("HTTP/1.0"));
        QCOMPARE(last.cookie, QByteArray("sess=42"));
        QVERIFY(!last.userAgent.isEmpty());
    }

    void stopsAndRefusesASecondStart()
    {
        // Taken while the server runs, as it is requested again after the stop.
        const QString url = server->feedUrl();
        QVERIFY_THROWS_EXCEPTION(morvane::Error, server->start());
        server->stop();
        QVERIFY(!server->running());
        morvane::HttpClient http;
        QVERIFY_THROWS_EXCEPTION(morvane::Error, http.Get(url));
        server->stop(); // twice is harmless

        // A missing episode file is reported by the constructor already, before any start.
        QVERIFY_THROWS_EXCEPTION(morvane::Error, DemoFeedServer(u"/nonexistent/x.mp3"_qs));
    }

private:
    std::unique_ptr<DemoFeedServer> server;
};

QTEST_GUILESS_MAIN(TstDemoFeed)
#include "tst_demo_feed.moc"
