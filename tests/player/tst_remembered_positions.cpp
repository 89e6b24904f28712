#include "platform/media/mpv_player.h"
#include "player/player_control.h"
#include "player/position_store.h"
#include "player/seek_bar.h"
#include "session/playback_session.h"
#include "tests/player/player_row.h"
#include "tests/support/long_medium.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

using namespace morvane;

namespace {

// The player row, remembering into a temporary folder.
struct Row : test::PlayerRow
{
    explicit Row(PositionStore &store) { session.setPositionStore(&store); }

    // PlayFile's steps; the first position the player gives once it plays.
    int play(const QString &medium)
    {
        if (!session.open(medium, QString()))
            return -1;
        session.startPlaying();
        return player.position();
    }

    // Plays on from `ms` until the player is just past it (not still where it was before).
    bool reach(int ms)
    {
        session.seekTo(ms);
        return QTest::qWaitFor(
            [&] {
                const int at = player.position();
                return at >= ms + 200 && at < ms + 3000;
            },
            8000);
    }
};

bool near(int actual, int expected)
{
    // One second either way, both limits included: 40'700 is near 41'500, since they lie 800
    // apart.
    return std::abs(actual - expected) <= 1000;
}

} // namespace

class TestRememberedPositions : public QObject
{
    Q_OBJECT

    test::LoopbackServer server;
    // Kept as a member because the handler reads it at each request, after initTestCase has
    // returned and its temporary folder is gone.
    QByteArray longBytes;

private slots:
    void initTestCase()
    {
        // The long medium as a stream too, with ranges, so the player can seek in it.
        QTemporaryDir dir;
        longBytes = test::contents(test::LongMedium(dir.path()));
        server.http.Get("/long.mp3", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(longBytes.constData(), static_cast<size_t>(longBytes.size()),
                            "audio/mpeg");
        });
        server.start();
    }
    void cleanupTestCase() { server.stop(); }

    void stoppedThenOpenedAgain_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("file") << false;
        QTest::newRow("stream") << true;
    }
    void stoppedThenOpenedAgain()
    {
        QFETCH(bool, stream);
        QTemporaryDir dir;
        PositionStore store(dir.filePath(u"state"_qs));
        const QString medium = stream ? server.url(u"/long.mp3"_qs) : test::LongMedium(dir.path());
        Row row(store);
        QVERIFY(near(row.play(medium), 0));
        // The division drops the milliseconds, so any length from 180'000 to 180'999 passes.
        QCOMPARE(row.player.length() / 1000, 180);
        QVERIFY(row.reach(40'000));
        row.control.sbtnStopClick();
        // A missing entry becomes -1, which then fails the range check and shows up in its
        // message.
        const int stoppedAt = store.position(medium).value_or(-1);
        QVERIFY2(stoppedAt >= 40'000 && stoppedAt < 41'500, qPrintable(QString::number(stoppedAt)));
        QCOMPARE(row.player.position(), 0); // the stop itself is as it was

        const int first = row.play(medium);
        QVERIFY2(near(first, stoppedAt), qPrintable(QString::number(first)));
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QTest::qWait(400); // and it plays on from there
        QVERIFY2(near(row.player.position(), stoppedAt + 400),
                 qPrintable(QString::number(row.player.position())));
        QVERIFY(row.prompts.shown.empty());
    }

    // What leaving the medium keeps: the position, unless it lies within 30 s of an end; near
    // the start the older mark stays, near the end it goes.
    void leaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("expected"); // -1: forgotten, 0: where it was left
        QTest::newRow("switched away while playing") << u"switch"_qs << 50'000 << 0;
        QTest::newRow("switched away while paused") << u"pause, switch"_qs << 50'000 << 0;
        QTest::newRow("paused, then stopped") << u"pause, stop"_qs << 50'000 << 0;
        QTest::newRow("stopped near the start") << u"stop"_qs << 20'000 << 100'000;
        QTest::newRow("switched away near the start") << u"switch"_qs << 3'000 << 100'000;
        QTest::newRow("stopped near the end") << u"stop"_qs << 160'000 << -1;
    }
    void leaving()
    {
        QFETCH(QString, how);
        QFETCH(int, at);
        QFETCH(int, expected);
        QTemporaryDir dir;
        PositionStore store(dir.filePath(u"state"_qs));
        const QString medium = test::LongMedium(dir.path());
        store.remember(medium, 100'000); // an older stop, which this one replaces
        Row row(store);
        QVERIFY(near(row.play(medium), 100'000));
        QVERIFY(row.reach(at));
        if (how.startsWith(u"pause"))
            row.control.sbtnStartClick();
        if (how.endsWith(u"stop"))
            row.control.sbtnStopClick();
        else
            QVERIFY(row.play(QStringLiteral(MORVANE_FIXTURES "/episode.mp3")) >= 0);
        const int stored = store.position(medium).value_or(-1);
        if (expected == 0)
            QVERIFY2(stored >= at && stored < at + 1500, qPrintable(QString::number(stored)));
        else
            QCOMPARE(stored, expected);
        QVERIFY(near(row.play(medium), std::max(stored, 0)));
    }

    void playedToTheEnd()
    {
        QTemporaryDir dir;
        PositionStore store(dir.filePath(u"state"_qs));
        const QString medium = test::LongMedium(dir.path());
        store.remember(medium, 100'000);
        Row row(store);
        QVERIFY(near(row.play(medium), 100'000));
        row.session.seekTo(row.player.length() - 1500);
        QTRY_COMPARE_WITH_TIMEOUT(row.player.mode(), int(MediaPlayer::Stopped), 8000);
        QTRY_COMPARE(store.position(medium), std::nullopt); // at the end's notification
        QVERIFY(near(row.play(medium), 0));
    }

    // A damaged file: the medium opens at 0 without a word, and the next stop is kept.
    void damagedStateFile()
    {
        QTemporaryDir dir;
        PositionStore store(dir.filePath(u"state"_qs));
        const QString medium = test::LongMedium(dir.path());
        // The store makes its folder on the first save, so a file placed there beforehand needs
        // the folder made by hand.
        QVERIFY(QDir().mkpath(dir.filePath(u"state"_qs)));
        {
            QFile f(store.filePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The entry names this very medium but its brackets are never closed. Were the
            // fragment used all the same, play would begin at 50'000 and not near 0.
            f.write("{\"positions\":[{\"medium\":\"" + medium.toUtf8() + "\",\"ms\":50000");
        }
        Row row(store);
        QVERIFY(near(row.play(medium), 0));
        QVERIFY(row.reach(40'000));
        row.control.sbtnStopClick();
        // reach returns from 40'200 on and the stop follows shortly after, so 40'500 with its
        // tolerance accepts 39'500 to 41'500.
        QVERIFY(near(row.play(medium), 40'500));
        QVERIFY(row.prompts.shown.empty());
    }
};

QTEST_MAIN(TestRememberedPositions)
#include "tst_remembered_positions.moc"
