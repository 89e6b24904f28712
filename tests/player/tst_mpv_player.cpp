/*
 * Exercises the mpv back end against fixture files: opening, playing, seeking, stopping, sound
 * settings, failures and what reaches stderr. A loopback server lives for the whole run, while
 * init() and cleanup() give each test and data row a player of its own. Tests choose a medium
 * through openMedium(), issue commands and then either read mode and position at once or let the
 * event loop run, since notifications arrive queued. NotifyWatch counts those notifications and
 * catches one that arrives during a command.
 */
#include "platform/error.h"
#include "platform/media/mpv_player.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_files.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>

using namespace morvane;
using morvane::test::Fixture;

namespace {

constexpr int kEpisodeMs = 3030; // episode.mp3 as mpv measures it

// Counts notifications and remembers whether one came while a command was still running.
struct NotifyWatch
{
    explicit NotifyWatch(MediaPlayer &player)
    {
        // Without a receiver object the lambda runs directly inside the emit, so inCommand still
        // tells whether the emitting code was called from within run(). A queued connection here
        // would hide an early notification.
        QObject::connect(&player, &MediaPlayer::notify, [this] {
            ++count;
            if (inCommand)
                fromInside = true;
        });
    }
    void run(const std::function<void()> &command)
    {
        inCommand = true;
        command();
        inCommand = false;
    }
    int count = 0;
    bool inCommand = false;
    bool fromInside = false;
};

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<MpvMediaPlayer> player;
    std::unique_ptr<test::LoopbackServer> server;

    // Leaves the medium open but not playing. An Error thrown by open() passes straight to the
    // caller, which failedOpens() relies on.
    void openMedium(const QString &medium)
    {
        player->setFileName(medium);
        player->open();
    }

private slots:
    void initTestCase()
    {
        server = std::make_unique<test::LoopbackServer>();
        server->serveFixtures();
        // Holds the request for 2.5 s before answering 503, so stalledStreamTimesOut() has a
        // server that accepts the connection and then says nothing for a while.
        server->http.Get("/stall.mp3", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            res.status = 503;
        });
        server->start();
    }
    void init() { player = std::make_unique<MpvMediaPlayer>(MpvMediaPlayer::Options{u"null"_qs}); }
    void cleanup() { player.reset(); }
    void cleanupTestCase() { server.reset(); }

    // Without a medium the four commands throw, and neither they nor close() use up the armed
    // request: the count is still 0 after 50 ms of event loop, and the later open spends the
    // request and brings it to 1.
    void nothingOpen()
    {
        QCOMPARE(player->mode(), int(MediaPlayer::NotReady));
        QCOMPARE(player->length(), 0);
        QCOMPARE(player->position(), 0);
        NotifyWatch watch(*player);
        player->setNotify(true);
        player->close(); // does nothing, and leaves the request armed
        QVERIFY_THROWS_EXCEPTION(Error, player->play());
        QVERIFY_THROWS_EXCEPTION(Error, player->pause());
        QVERIFY_THROWS_EXCEPTION(Error, player->stop());
        QVERIFY_THROWS_EXCEPTION(Error, player->setPosition(100));
        QTest::qWait(50);
        QCOMPARE(watch.count, 0);
        openMedium(Fixture("episode.mp3"));
        QTRY_COMPARE(watch.count, 1);
    }

    // Kept before any medium is open, and never out of range (the MCI back end shares this).
    void soundSettingsStayInRange_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<double>("keptSpeed");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("keptVolume");
        QTest::newRow("within") << 1.5 << 1.5 << 40 << 40;
        QTest::newRow("below") << 0.1 << 0.25 << -5 << 0;
        QTest::newRow("above") << 9.0 << 4.0 << 250 << 100;
        // Neither of these two speeds is clamped to a limit. Both fall back to the normal 1.0, so
        // infinity does not become 4.0 as 9.0 does.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0 << 0 << 0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0 << 100 << 100;
    }
    // Reads the values back before and after the open, because opening a medium must not reset
    // what was chosen earlier. Finite values out of range move to the nearest limit.
    void soundSettingsStayInRange()
    {
        QFETCH(double, speed);
        QFETCH(double, keptSpeed);
        QFETCH(int, volume);
        QFETCH(int, keptVolume);
        player->setSpeed(speed);
        player->setVolume(volume);
        player->setMuted(true);
        QCOMPARE(player->speed(), keptSpeed);
        QCOMPARE(player->volume(), keptVolume);
        QVERIFY(player->muted());
        openMedium(Fixture("episode.mp3"));
        QCOMPARE(player->speed(), keptSpeed);
        QCOMPARE(player->volume(), keptVolume);
    }

    void openAndPlay_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::newRow("local file") << Fixture("episode.mp3");
        QTest::newRow("loopback stream") << u"/episode.mp3"_qs;
    }
    void openAndPlay()
    {
        QFETCH(QString, medium);
        // A local fixture and a server path may both begin with a slash. The one that does not
        // exist on disk is taken as a server path and turned into a URL.
        if (medium.startsWith(u'/') && !QFile::exists(medium))
            medium = server->url(medium);
        openMedium(medium);
        QVERIFY(qAbs(player->length() - kEpisodeMs) <= 20);
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));
        QCOMPARE(player->position(), 0);

        player->play();
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 400, 3000);
        QVERIFY(player->position() < player->length());
    }

    // The application object sets the user's locale at start; libmpv refuses every locale but
    // "C" and "C.UTF-8" for numbers, and the test environment's is the latter.
    void opensUnderADesktopLocale()
    {
        // Copied into a QByteArray because a later setlocale() call may overwrite the string
        // returned here, and the restore needs the old name.
        const QByteArray before = std::setlocale(LC_ALL, nullptr);
        // Restores on every way out, including the returns hidden in QSKIP, QFAIL and QVERIFY,
        // since the locale is process-wide and would leak into later tests.
        const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, before.constData()); });
        if (!std::setlocale(LC_ALL, "ko_KR.UTF-8") && !std::setlocale(LC_ALL, "C.utf8"))
            QSKIP("neither ko_KR.UTF-8 nor C.utf8 is installed");
        try {
            openMedium(Fixture("episode.mp3"));
        } catch (const Error &e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(qAbs(player->length() - kEpisodeMs) <= 20);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 400, 3000);
    }

    // pause() toggles: the first call holds the position, the second resumes from it. stop() keeps
    // the position too, and setPosition() may move it while stopped without starting playback.
    void pauseResumeAndStop()
    {
        openMedium(Fixture("cbr_60s.mp3"));
        QVERIFY(qAbs(player->length() - 60000) <= 100);
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 300, 3000);

        player->pause();
        QCOMPARE(player->mode(), int(MediaPlayer::Paused));
        QTest::qWait(50);
        const int held = player->position();
        QTest::qWait(300);
        QCOMPARE(player->position(), held);

        player->pause(); // resumes
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= held + 200, 3000);

        player->stop();
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));
        QTest::qWait(50);
        const int stopped = player->position();
        QVERIFY(stopped >= held + 200);
        QTest::qWait(300);
        QCOMPARE(player->position(), stopped); // the position stays
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));

        player->setPosition(0);
        QCOMPARE(player->position(), 0);
        QTest::qWait(200);
        QCOMPARE(player->position(), 0);
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));

        // A position set while stopped, close to the end, holds and plays on from there.
        const int nearEnd = player->length() - 1500;
        // With a length of about 60000 ms this is about 58500. After 400 ms of playing the
        // position must lie beyond 58700 and short of the end, which rules out both a restart from
        // 0 and a jump to the end.
        player->setPosition(nearEnd);
        QTest::qWait(300);
        QCOMPARE(player->position(), nearEnd);
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));
        player->play();
        QTest::qWait(400);
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
        QVERIFY2(player->position() > nearEnd + 200 && player->position() < player->length(),
                 qPrintable(QString::number(player->position())));
    }

    // Seeking in a stream goes through range requests to the server.
    void seekInStream()
    {
        openMedium(server->url(u"/cbr_60s.mp3"_qs));
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 200, 3000);
        player->setPosition(45000);
        QTest::qWait(1200); // past the time the target stands in for mpv's answer
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
        QVERIFY2(player->position() >= 45500 && player->position() < 47000,
                 qPrintable(QString::number(player->position())));
    }

    // A server that accepts and never answers: the open gives up after the network time-out.
    void stalledStreamTimesOut()
    {
        MpvMediaPlayer quick(MpvMediaPlayer::Options{u"null"_qs, 1});
        QElapsedTimer clock;
        clock.start();
        quick.setFileName(server->url(u"/stall.mp3"_qs));
        QVERIFY_THROWS_EXCEPTION(Error, quick.open());
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(quick.mode(), int(MediaPlayer::NotReady));
    }

    void playToTheEndThenFromTheStart()
    {
        openMedium(Fixture("episode.mp3"));
        NotifyWatch watch(*player);
        player->setPosition(player->length() - 400);
        player->play(); // reports its end without a request
        QTRY_COMPARE_WITH_TIMEOUT(watch.count, 1, 3000);
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));
        QCOMPARE(player->position(), player->length());
        QTest::qWait(200);
        QCOMPARE(player->position(), player->length());

        player->play();
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
        QTest::qWait(300);
        // This is some 300 ms into a run from 0. Had play() gone on from the old position, it
        // would stand at about 3030.
        QVERIFY2(player->position() < 1500, qPrintable(QString::number(player->position())));
        QCOMPARE(player->mode(), int(MediaPlayer::Playing));
    }

    // One notification per command that carried a request, plus one per Play when it ends;
    // all of them after the command has returned.
    void notificationsComeQueuedOncePerCommand()
    {
        NotifyWatch watch(*player);
        watch.run([&] {
            player->setNotify(true);
            openMedium(Fixture("cbr_60s.mp3"));
        });
        QCOMPARE(watch.count, 0);
        QTRY_COMPARE(watch.count, 1);

        watch.run([&] {
            player->setPosition(1000); // no request: no notification
            player->play();
            player->setNotify(true);
            player->pause(); // supersedes the Play, and reports itself
            player->setNotify(true);
            player->pause(); // resumes: reports itself; the new run reports later
            player->setNotify(true);
            player->stop(); // ends that run and reports itself
            player->stop(); // no request
        });
        // Still 1 from the open. Five more are queued: three from the requests on pause, resume
        // and stop, and two from the runs that ended, one cut short by the pause and one by the
        // stop, which makes 6 after the wait. The final stop() carries no request and finds no run
        // to end, so it adds nothing.
        QCOMPARE(watch.count, 1);
        QTest::qWait(100);
        QCOMPARE(watch.count, 6);

        watch.run([&] {
            player->setNotify(true);
            player->close();
        });
        QTRY_COMPARE(watch.count, 7);
        QTest::qWait(100);
        QCOMPARE(watch.count, 7);
        QVERIFY(!watch.fromInside);
    }

    // Rows for failedOpens(), which Qt Test finds by name although another test stands between.
    // The file address names an existing fixture, so what fails there is the form of the address
    // and not a missing file.
    void failedOpens_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::newRow("empty") << QString();
        QTest::newRow("file address") << u"file://"_qs + Fixture("episode.mp3");
        QTest::newRow("ftp") << u"ftp://127.0.0.1/episode.mp3"_qs;
        QTest::newRow("ytdl") << u"ytdl://example"_qs;
        QTest::newRow("libav device") << u"av://lavfi:sine"_qs;
        QTest::newRow("memory") << u"memory://abc"_qs;
        QTest::newRow("scheme without slashes") << u"edl:episode.mp3"_qs;
        QTest::newRow("http without host") << u"http:/episode.mp3"_qs;
        QTest::newRow("standard input") << u"-"_qs;
        QTest::newRow("option-like path") << u"--ao=pcm"_qs;
        QTest::newRow("missing file") << Fixture("missing.mp3");
        QTest::newRow("not audio")
            << QStringLiteral(MORVANE_FIXTURES "/../player/tst_mpv_player.cpp");
        QTest::newRow("not found on server") << u"/missing.mp3"_qs;
        QTest::newRow("nobody listening") << u"http://127.0.0.1:9/episode.mp3"_qs;
    }
    // Trying the outputs of a machine without a sound device prints nothing; mpv's own errors
    // still reach stderr.
    void onlyRealErrorsReachTheTerminal()
    {
        // The capture works on the file descriptor and not on a C or C++ stream, so text that
        // libraries write directly to descriptor 2 is caught too.
        QTemporaryFile capture;
        QVERIFY(capture.open());
        // Empties the buffer first, so text written earlier goes to the real stderr and not into
        // the capture.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(capture.handle(), STDERR_FILENO);
        {
            // The block ends the player's life before stderr is put back, so messages printed
            // while it shuts down are captured as well.
            MpvMediaPlayer probing(MpvMediaPlayer::Options{u"pulse,pipewire,alsa,null"_qs});
            probing.setFileName(Fixture("episode.mp3"));
            probing.open();
            probing.play();
            QTest::qWait(300);
            probing.setFileName(server->url(u"/missing.mp3"_qs));
            QVERIFY_THROWS_EXCEPTION(Error, probing.open());
            QTest::qWait(100);
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        // The duplicated descriptor shares its file offset with capture, so after the writes the
        // offset stands at the end and must go back to 0 before reading.
        capture.seek(0);
        const QString printed = QString::fromUtf8(capture.readAll());
        QVERIFY2(!printed.contains(u"ALSA lib"_qs) && !printed.contains(u"pw."_qs) &&
                     !printed.contains(u"ao/"_qs),
                 qPrintable(printed));
        QVERIFY2(printed.contains(u"morvane: mpv: "_qs) && printed.contains(u"/missing.mp3"_qs),
                 qPrintable(printed));
    }

    // A failed open, also after a good one, leaves nothing open and reports nothing.
    void failedOpens()
    {
        QFETCH(QString, medium);
        if (medium.startsWith(u'/'))
            medium = server->url(medium);
        openMedium(Fixture("episode.mp3"));
        player->play();
        NotifyWatch watch(*player);
        // Armed after the Play and left armed by the failed open. The good open at the end spends
        // it, which raises the count from 1 to 2.
        player->setNotify(true);
        QVERIFY_THROWS_EXCEPTION(Error, openMedium(medium));
        QCOMPARE(player->mode(), int(MediaPlayer::NotReady));
        QCOMPARE(player->length(), 0);
        QCOMPARE(player->position(), 0);
        QTest::qWait(100);
        QCOMPARE(watch.count, 1); // only the end of the Play it interrupted
        QCOMPARE(player->mode(), int(MediaPlayer::NotReady));

        openMedium(Fixture("episode.mp3")); // the player is still usable
        QCOMPARE(player->mode(), int(MediaPlayer::Stopped));
        QTRY_COMPARE(watch.count, 2); // the request the failed open did not use
    }
};

QTEST_GUILESS_MAIN(TestMpvPlayer)
#include "tst_mpv_player.moc"
