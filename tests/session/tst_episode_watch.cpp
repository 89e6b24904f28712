#include "platform/http_client.h"
#include "platform/media/mpv_player.h"
#include "platform/text_codec.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/episode_watch.h"
#include "session/playback_session.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <thread>

using namespace morvane;
using namespace std::chrono_literals;

namespace {

const QString kFormat = u"http://127.0.0.1:9/orlo_#Y4##M2##D2#.mp3"_qs;

QString titleOf(QDate day)
{
    return u"Orlo (%1)"_qs.arg(day.toString(u"yyyy.MM.dd"));
}

// A feed of `count` days going back from `newest`, newest first.
std::string feedOf(QDate newest, int count)
{
    std::string body = "<?xml version=\"1.0\" encoding=\"euc-kr\"?><rss><channel><title>Orlo"
                       "</title>";
    body.reserve(std::size_t(count) * 60 + 64);
    for (int i = 0; i < count; ++i)
        body += "<item><title>" + titleOf(newest.addDays(-i)).toStdString() + "</title></item>";
    return body + "</channel></rss>";
}

const QDate kDay(2027, 1, 4);

// The watch on the session it reports to, over the real client and player; the feed comes from
// a loopback server whose answer each test sets. The request settings of a reload, with the
// slow rule shortened to a second so that a trickle ends quickly.
struct Fixture
{
    QTemporaryDir dir;
    std::mutex mutex;
    std::string body = feedOf(kDay.addDays(-1), 3);
    test::LoopbackServer server{[this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(mutex);
        res.set_content(body, "application/rss+xml");
    }};
    HttpClient http{HttpClient::Options{.slowSeconds = 1, .slowBytes = 1024}};
    test::ScriptedPrompts prompts;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    PlaybackSession playback{player, prompts};
    DownloadJob download{http};
    std::unique_ptr<EpisodeSession> session;
    std::unique_ptr<EpisodeWatch> watch;

    Fixture()
    {
        playback.setTicking(false);
        Settings settings = DefaultSettings(dir.path() + u'/');
        settings.rssUrl = server.url("/rss");
        settings.urlFormat = kFormat;
        session = std::make_unique<EpisodeSession>(EpisodeSession::Deps{
            .settings = settings,
            .iniPath = dir.filePath(u"morvane.ini"_qs),
            .defaultSavePath = dir.path() + u'/',
            .http = &http,
            .prompts = &prompts,
            .playback = &playback,
            .download = &download,
        });
        session->reload();
        watch = std::make_unique<EpisodeWatch>(*session, playback, http);
    }
    void serve(std::string feed)
    {
        std::lock_guard lock(mutex);
        body = std::move(feed);
    }
    QStringList titles() const
    {
        QStringList out;
        for (const RSSItem &item : session->episodes())
            out << FromAnsi(item.title);
        return out;
    }
};

// The longest the event loop went without handling a 10 ms timer while `until` was false: a
// window on this thread would have stood still that long.
qint64 longestStill(const std::function<bool()> &until, std::chrono::milliseconds limit)
{
    QElapsedTimer clock, sinceTick;
    clock.start();
    sinceTick.start();
    qint64 longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest = std::max(longest, sinceTick.restart()); });
    ticker.start(10);
    while (!until() && clock.elapsed() < limit.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return std::max(longest, sinceTick.elapsed());
}

} // namespace

class TestEpisodeWatch : public QObject
{
    Q_OBJECT
private slots:
    // A newest title not seen before is announced once with its address; the list takes the
    // fetched one while nothing is selected and nothing plays.
    void announcesANewEpisode()
    {
        Fixture f;
        QSignalSpy fresh(f.watch.get(), &EpisodeWatch::newEpisode);
        QSignalSpy checked(f.watch.get(), &EpisodeWatch::checked);
        QSignalSpy listed(f.session.get(), &EpisodeSession::episodesChanged);

        f.watch->checkNow(); // the same feed: nothing new
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(checked.takeFirst().at(0).toBool(), true);
        QCOMPARE(fresh.count(), 0);
        QCOMPARE(listed.count(), 0);

        f.serve(feedOf(kDay, 4));
        f.watch->checkNow();
        QTRY_COMPARE(fresh.count(), 1);
        QCOMPARE(fresh.at(0).at(0).toString(), titleOf(kDay));
        QCOMPARE(fresh.at(0).at(1).toString(), u"http://127.0.0.1:9/orlo_20270104.mp3"_qs);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(f.titles().size(), 4);
        QCOMPARE(f.titles().first(), titleOf(kDay));

        // Seen now, by the watch and the list alike.
        f.watch->checkNow();
        QTRY_COMPARE(checked.count(), 2);
        QCOMPARE(fresh.count(), 1);
        // A feed that dropped its newest brings no older episode forward as new.
        f.serve(feedOf(kDay.addDays(-1), 3));
        f.watch->checkNow();
        QTRY_COMPARE(checked.count(), 3);
        QCOMPARE(fresh.count(), 1);
        QVERIFY(f.prompts.shown.empty());
    }

    // A list left empty by a failed load takes the next good check, though nothing in it is
    // new: the listener is not told of what was seen before.
    void fillsAListThatFailed()
    {
        Fixture f;
        f.serve("not a feed");
        QVERIFY_THROWS_EXCEPTION(std::exception, f.session->reload());
        QVERIFY(!f.session->listed());
        QSignalSpy fresh(f.watch.get(), &EpisodeWatch::newEpisode);
        QSignalSpy checked(f.watch.get(), &EpisodeWatch::checked);
        f.serve(feedOf(kDay.addDays(-1), 3));
        f.watch->checkNow();
        QTRY_COMPARE(checked.count(), 1);
        QVERIFY(f.session->listed());
        QCOMPARE(f.titles().size(), 3);
        QCOMPARE(fresh.count(), 0);
    }

    // A selection (or what plays) keeps its list until the next reload; the news still comes.
    void selectionKeepsTheList()
    {
        Fixture f;
        f.session->select(1);
        const QStringList before = f.titles();
        QSignalSpy fresh(f.watch.get(), &EpisodeWatch::newEpisode);
        f.serve(feedOf(kDay, 4));
        f.watch->checkNow();
        QTRY_COMPARE(fresh.count(), 1);
        QCOMPARE(f.titles(), before);
        QCOMPARE(f.session->selectedIndex(), std::optional<int>(1));
    }

    // A feed turned hostile: the check fails silently, the good list stays, and the window's
    // thread never stands still while the check waits, however the answer comes.
    void hostileFeed_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::newRow("bad XML") << QByteArray("bad xml");
        QTest::newRow("empty body") << QByteArray("empty");
        QTest::newRow("status 404") << QByteArray("404");
        QTest::newRow("stalls after the head") << QByteArray("stall");
        QTest::newRow("trickles") << QByteArray("trickle");
    }
    void hostileFeed()
    {
        QFETCH(QByteArray, kind);
        Fixture f;
        const QStringList before = f.titles();
        test::LoopbackServer hostile([kind](int fd, const std::atomic<bool> &stopping) {
            const auto head = [fd](const std::string &length) {
                return test::LoopbackServer::send(
                    fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n" + length + "\r\n");
            };
            if (kind == "bad xml") {
                const std::string bad = "<rss><channel><item><title>Orlo (2027.01.04)</ti";
                head("Content-Length: " + std::to_string(bad.size()) + "\r\n");
                test::LoopbackServer::send(fd, bad);
            } else if (kind == "empty") {
                head("Content-Length: 0\r\n");
            } else if (kind == "404") {
                test::LoopbackServer::send(fd,
                                           "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            } else if (kind == "stall") {
                head("Content-Length: 100000\r\n");
                while (!stopping)
                    std::this_thread::sleep_for(20ms);
            } else { // 10 bytes every 100 ms: far below 1 KB a second
                head("");
                while (!stopping && test::LoopbackServer::send(fd, "<!-- .. -->"))
                    std::this_thread::sleep_for(100ms);
            }
        });
        f.session->settings().rssUrl = hostile.url("/rss");
        QSignalSpy fresh(f.watch.get(), &EpisodeWatch::newEpisode);
        QSignalSpy checked(f.watch.get(), &EpisodeWatch::checked);
        QSignalSpy listed(f.session.get(), &EpisodeSession::episodesChanged);
        f.watch->checkNow();
        const qint64 still = longestStill([&] { return !checked.isEmpty(); }, 15s);
        QCOMPARE(checked.count(), 1);
        QCOMPARE(checked.at(0).at(0).toBool(), false);
        QVERIFY2(still < 1000, qPrintable(QString::number(still)));
        QCOMPARE(fresh.count(), 0);
        QCOMPARE(listed.count(), 0);
        QCOMPARE(f.titles(), before);
        QVERIFY(f.prompts.shown.empty()); // never a box
    }

    // 100,000 items are parsed on the worker; the window's thread only takes the result.
    void hugeFeedOffTheWindow()
    {
        Fixture f;
        f.serve(feedOf(kDay, 100'000));
        QSignalSpy fresh(f.watch.get(), &EpisodeWatch::newEpisode);
        QSignalSpy checked(f.watch.get(), &EpisodeWatch::checked);
        f.watch->checkNow();
        const qint64 still = longestStill([&] { return !checked.isEmpty(); }, 60s);
        QCOMPARE(checked.count(), 1);
        QVERIFY2(still < 1000, qPrintable(QString::number(still)));
        QCOMPARE(fresh.count(), 1);
        QCOMPARE(f.session->episodes().size(), std::size_t(100'000));
    }

    // Never while a download runs: a check asked for meanwhile comes after it, and the feed is
    // not fetched before.
    void waitsForTheDownload()
    {
        Fixture f;
        QSignalSpy checked(f.watch.get(), &EpisodeWatch::checked);
        test::LoopbackServer files([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(2000, 'x'), "audio/mpeg");
        });
        f.server.clearRequests();
        std::size_t feedRequestsDuring = 99;
        QObject::connect(&f.download, &DownloadJob::started, [&] {
            f.watch->checkNow();
            QTest::qWait(300); // the transfer pumps events; a check would start now
            feedRequestsDuring = f.server.requests().size();
        });
        f.download.run(files.url("/a.mp3"), f.dir.filePath(u"a.mp3"_qs));
        QCOMPARE(feedRequestsDuring, std::size_t(0));
        QVERIFY(checked.isEmpty());
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(f.server.requests().size(), std::size_t(1));
    }

    // A check under way gives way to a download that starts and comes again once it has ended.
    void givesWayToADownload()
    {
        Fixture f;
        std::atomic<int> asked{0};
        test::LoopbackServer stalled([&asked](int, const std::atomic<bool> &stopping) {
            ++asked;
            while (!stopping)
                std::this_thread::sleep_for(20ms);
        });
        test::LoopbackServer files([](const httplib::Request &, httplib::Response &res) {
            res.set_content(std::string(2000, 'x'), "audio/mpeg");
        });
        f.session->settings().rssUrl = stalled.url("/rss");
        f.watch->checkNow();
        QTRY_COMPARE(asked.load(), 1);
        QCOMPARE(f.download.run(files.url("/a.mp3"), f.dir.filePath(u"a.mp3"_qs)),
                 DownloadJob::Outcome::Succeeded);
        QCOMPARE(asked.load(), 1); // not during it
        QTRY_COMPARE(asked.load(), 2);
    }

    // The program's end does not wait for a stalled feed: the worker stops within a moment.
    void endsWithoutWaiting()
    {
        Fixture f;
        std::atomic<bool> answered{false};
        test::LoopbackServer stalled([&answered](int, const std::atomic<bool> &stopping) {
            answered = true;
            while (!stopping)
                std::this_thread::sleep_for(20ms);
        });
        f.session->settings().rssUrl = stalled.url("/rss");
        f.watch->checkNow();
        QTRY_VERIFY(answered.load());
        QVERIFY(f.watch->checking());
        QElapsedTimer clock;
        clock.start();
        f.watch.reset();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    // The interval follows [Listen] WatchMinutes; 0 is no watch at all, not even a timer.
    void followsTheSetting()
    {
        Fixture f;
        QVERIFY(!f.watch->watching());
        ListenSettings listen;
        listen.watchMinutes = 30;
        f.session->setListenSettings(listen);
        QVERIFY(f.watch->watching());
        QCOMPARE(f.watch->intervalMs(), 30 * 60'000);
        listen.watchMinutes = 0;
        f.session->setListenSettings(listen);
        QVERIFY(!f.watch->watching());
    }
};

QTEST_GUILESS_MAIN(TestEpisodeWatch)
#include "tst_episode_watch.moc"
