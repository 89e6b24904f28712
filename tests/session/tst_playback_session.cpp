/*
 * Drives a playback session on top of a real mpv-backed player and checks what it reports through
 * signals, getters and scripted prompts. Each test builds its own session, opens a medium where it
 * needs one, and then either checks at once or waits in the event loop for the player to catch up.
 * The checks without a wait matter too: they require the session to report before the call
 * returns. The later tests add a position store on disk to see where a medium starts when it is
 * opened.
 */
#include "platform/media/media_player.h"
#include "platform/media/mpv_player.h"
#include "player/position_store.h"
#include "session/playback_session.h"
#include "tests/support/long_medium.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvane;

namespace {

// The session is built from the player and the prompts, so both are declared ahead of it: members
// are built in this order and destroyed in reverse.
struct Session
{
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    test::ScriptedPrompts prompts;
    PlaybackSession session{player, prompts};

    Session()
    {
        // With ticking off, a position report has to come from an explicit tick() call, which lets
        // a test expect an exact count.
        session.setTicking(false);
        session.setOpenWaitMs(10);
    }
};

} // namespace

// What plays, told through signals alone: no widget takes part.
class TestPlaybackSession : public QObject
{
    Q_OBJECT
private slots:
    // With no medium open, each command must do nothing: no signal, no prompt, and no change kept
    // back for the player.
    void commandsWaitForAMedium()
    {
        Session s;
        QSignalSpy states(&s.session, &PlaybackSession::stateChanged);
        QSignalSpy sound(&s.session, &PlaybackSession::soundChanged);
        QSignalSpy seeks(&s.session, &PlaybackSession::seeked);
        s.session.playPause();
        s.session.stop();
        s.session.seekTo(5000);
        s.session.skip(30'000);
        s.session.setSpeed(1.5);
        s.session.setVolume(10);
        s.session.toggleMute();
        s.session.resume();
        s.session.tick();
        QVERIFY(!s.session.loaded());
        // Counts cannot be negative, so a sum of 0 means that none of the three signals came.
        QCOMPARE(states.count() + sound.count() + seeks.count(), 0);
        QCOMPARE(s.player.speed(), 1.0);
        QVERIFY(s.prompts.shown.empty());
    }

    // Open, play, pause, seek, play to the end: every view hears each step.
    void signalsFollowThePlayer()
    {
        Session s;
        QSignalSpy media(&s.session, &PlaybackSession::mediumChanged);
        QSignalSpy titles(&s.session, &PlaybackSession::titleChanged);
        QSignalSpy states(&s.session, &PlaybackSession::stateChanged);
        QSignalSpy positions(&s.session, &PlaybackSession::positionChanged);
        QSignalSpy seeks(&s.session, &PlaybackSession::seeked);
        QSignalSpy ended(&s.session, &PlaybackSession::ended);
        const QString medium = test::Fixture("cbr_60s.mp3");

        QVERIFY(s.session.open(medium, u"(2009.04.07) 방송"_qs));
        // There is no wait before this check, so open() must emit before it returns. takeFirst()
        // also removes the record.
        QCOMPARE(media.takeFirst().at(0).toString(), medium);
        QCOMPARE(titles.takeFirst().at(0).toString(), u"(2009.04.07) 방송"_qs);
        // Compressed audio rarely measures to the millisecond: 59,801 to 60,199 passes.
        QVERIFY(std::abs(s.session.lengthMs() - 60'000) < 200);
        s.session.startPlaying();
        // The start may arrive later through the event loop. The isEmpty() test comes first
        // because last() must not be called on an empty list.
        QTRY_VERIFY(!states.isEmpty() && states.last().at(0).toInt() == MediaPlayer::Playing);

        s.session.playPause();
        QCOMPARE(states.last().at(0).toInt(), int(MediaPlayer::Paused));
        s.session.tick();
        // One tick gives one report, even while paused, and the time spent playing before it added
        // none.
        QCOMPARE(positions.count(), 1);

        // The medium is paused here and no play call follows, so the end can be reached only if
        // seeking also sets it playing again. About one second of the 60 is left.
        s.session.seekTo(59'000);
        QCOMPARE(seeks.takeFirst().at(0).toInt(), 59'000);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 8000);
        QCOMPARE(states.last().at(0).toInt(), int(MediaPlayer::Stopped));
        QVERIFY(s.prompts.shown.empty());
    }

    // A medium is opened first, so the failure has to clear an earlier address and title rather
    // than just leave a new session empty.
    void failedOpenLeavesNothingOpen()
    {
        Session s;
        QTemporaryDir dir;
        QVERIFY(s.session.open(test::Fixture("cbr_60s.mp3"), u"a"_qs));
        // Made after the first open, so its first record belongs to the failed one.
        QSignalSpy media(&s.session, &PlaybackSession::mediumChanged);
        QVERIFY(!s.session.open(dir.filePath(u"missing.mp3"_qs), u"b"_qs));
        QCOMPARE(media.takeFirst().at(0).toString(), QString());
        QVERIFY(!s.session.loaded());
        QCOMPARE(s.session.title(), QString());
        const QStringList texts = s.prompts.texts(u"message"_qs);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts[0].startsWith(u"MCI 초기화 에러\n사운드 카드를 점겅해 주세요\n\n"_qs) &&
                     texts[0].contains(u"missing.mp3"_qs),
                 qPrintable(texts[0]));
    }

    // A place is kept when another medium opens and offered again with the first one.
    void placeKeptAcrossOpens()
    {
        Session s;
        QTemporaryDir dir;
        PositionStore store(dir.path());
        s.session.setPositionStore(&store);
        const QString longMedium = test::LongMedium(dir.path());
        QVERIFY(s.session.open(longMedium, u"long"_qs));
        s.session.startPlaying();
        s.session.seekTo(90'000);
        // Waiting beyond 90,200 shows that the seek has landed and that playback runs on from
        // there.
        QTRY_VERIFY(s.session.positionMs() > 90'200);
        QVERIFY(s.session.open(test::Fixture("cbr_60s.mp3"), u"short"_qs));
        // Opening the short medium must have stored the long one's place. If none was stored,
        // value_or(0) gives a difference of 90,000 and the check fails.
        QVERIFY(std::abs(store.position(longMedium).value_or(0) - 90'000) < 2000);
        QVERIFY(!s.session.rememberedMark());
        QVERIFY(s.session.open(longMedium, u"long"_qs));
        QVERIFY(s.session.rememberedMark());
    }

    // The opening skipped: a medium with no kept place starts there, a kept place wins, and a
    // medium no longer than the skip starts at its beginning.
    void introSkipped_data()
    {
        QTest::addColumn<int>("skipMs");
        QTest::addColumn<int>("keptMs"); // -1: none
        QTest::addColumn<bool>("shortMedium");
        QTest::addColumn<int>("startsMs");
        QTest::newRow("no kept place") << 20'000 << -1 << false << 20'000;
        QTest::newRow("kept place wins") << 20'000 << 100'000 << false << 100'000;
        // A kept place of 10,000 does not count, so the skip decides and the start is 20,000.
        QTest::newRow("kept place too near the start") << 20'000 << 10'000 << false << 20'000;
        // The medium lasts about 60,000 and the skip is 90,000, so skipping would run past its
        // end.
        QTest::newRow("no longer than the skip") << 90'000 << -1 << true << 0;
        QTest::newRow("off") << 0 << -1 << false << 0;
    }
    void introSkipped()
    {
        QFETCH(int, skipMs);
        QFETCH(int, keptMs);
        QFETCH(bool, shortMedium);
        QFETCH(int, startsMs);
        Session s;
        QTemporaryDir dir;
        PositionStore store(dir.path());
        s.session.setPositionStore(&store);
        s.session.setIntroSkipMs(skipMs);
        const QString medium =
            shortMedium ? test::Fixture("cbr_60s.mp3") : test::LongMedium(dir.path());
        // The place must be in the store before open(); -1 leaves the store without one.
        if (keptMs >= 0)
            store.remember(medium, keptMs);
        QVERIFY(s.session.open(medium, u"m"_qs));
        s.session.startPlaying();
        QTRY_COMPARE(s.session.mode(), int(MediaPlayer::Playing));
        QTest::qWait(200);
        const int at = s.session.positionMs();
        // The window is open upwards for playing time but not downwards: for a start at 20,000,
        // 20,000 to 22,999 passes, while 0 or 10,000 fails.
        QVERIFY2(at >= startsMs && at < startsMs + 3000, qPrintable(QString::number(at)));
    }
};

QTEST_GUILESS_MAIN(TestPlaybackSession)
#include "tst_playback_session.moc"
