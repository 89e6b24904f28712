#include "platform/media/media_player.h"
#include "platform/media/mpv_player.h"
#include "player/position_store.h"
#include "player/sound_store.h"
#include "session/playback_session.h"
#include "session/sleep_timer.h"
#include "tests/support/long_medium.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace morvane;

namespace {

// A 180 s medium playing at 60 s with the volume at 80, its places and sound kept on disk.
struct Playing
{
    QTemporaryDir dir;
    MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
    test::ScriptedPrompts prompts;
    PositionStore positions{dir.path()};
    SoundStore sound{dir.path()};
    PlaybackSession session{player, prompts};
    SleepTimer timer{session};
    QString medium = test::LongMedium(dir.path());

    Playing(int at = 60'000)
    {
        session.setTicking(false);
        session.setOpenWaitMs(10);
        session.setPositionStore(&positions);
        session.setSoundStore(&sound);
        if (!session.open(medium, u"long"_qs))
            qFatal("cannot open the long medium");
        session.startPlaying();
        session.setVolume(80);
        session.seekTo(at);
    }
    bool playing() const { return session.mode() == MediaPlayer::Playing; }
};

} // namespace

class TestSleepTimer : public QObject
{
    Q_OBJECT
private slots:
    // The sound fades, playback pauses once, the place is kept, and the volume the listener
    // chose is back for the next play and was never saved faded.
    void fadesPausesAndKeepsThePlace()
    {
        Playing p;
        QTRY_VERIFY(p.playing() && p.session.positionMs() >= 60'000);
        QSignalSpy changed(&p.timer, &SleepTimer::changed);
        p.timer.setFadeMs(800);
        QVERIFY(p.timer.setDelayMs(1200));
        QVERIFY(p.timer.active());
        QTRY_VERIFY(p.player.volume() < 80 && p.player.volume() > 0);
        QVERIFY(p.playing());
        QTRY_COMPARE(p.session.mode(), int(MediaPlayer::Paused));
        QVERIFY(!p.timer.active());
        QCOMPARE(p.player.volume(), 80);
        QCOMPARE(p.session.volume(), 80);
        const int at = p.session.positionMs();
        QVERIFY(at > 60'000 && at < 63'000);
        const int kept = p.positions.position(p.medium).value_or(-1);
        QVERIFY2(std::abs(kept - at) < 300, qPrintable(u"%1 %2"_qs.arg(kept).arg(at)));

        // Once: played on, nothing pauses it again.
        p.session.playPause();
        QTRY_VERIFY(p.playing());
        QTest::qWait(1500);
        QVERIFY(p.playing());
        QCOMPARE(p.player.volume(), 80);
        QCOMPARE(changed.count(), 2); // set, run out
        QTRY_COMPARE(p.sound.load().volume, 80);
    }

    // Whatever ends the listening first cancels the timer, in the middle of the fade too, and
    // the volume comes back.
    void cancelledBy_data()
    {
        QTest::addColumn<int>("what");
        QTest::newRow("stop") << 0;
        QTest::newRow("another medium") << 1;
        QTest::newRow("the episode's end") << 2;
        QTest::newRow("off from the menu") << 3;
    }
    void cancelledBy()
    {
        QFETCH(int, what);
        const int at = what == 2 ? 178'000 : 60'000;
        Playing p(at);
        QTRY_VERIFY(p.playing() && p.session.positionMs() >= at);
        p.timer.setFadeMs(5000);
        QVERIFY(p.timer.setDelayMs(5200));
        QTRY_VERIFY(p.player.volume() < 80);
        switch (what) {
        case 0:
            p.session.stop();
            break;
        case 1:
            QVERIFY(p.session.open(test::Fixture("cbr_60s.mp3"), u"other"_qs));
            break;
        case 2:
            QTRY_COMPARE_WITH_TIMEOUT(p.session.mode(), int(MediaPlayer::Stopped), 8000);
            break;
        case 3:
            QVERIFY(p.timer.setMinutes(0));
            break;
        }
        QTRY_VERIFY(!p.timer.active());
        QCOMPARE(p.player.volume(), 80);
        if (what == 3) {
            // Played on, nothing paused later.
            QTest::qWait(500);
            QVERIFY(p.playing());
        }
    }

    // "이 방송 끝까지": the fade comes before the episode's own end, which then ends the timer.
    void untilTheEnd()
    {
        Playing p(176'500);
        QTRY_VERIFY(p.playing() && p.session.positionMs() >= 176'500);
        p.timer.setFadeMs(2000);
        QVERIFY(p.timer.setUntilEnd());
        QVERIFY(p.timer.untilEnd());
        QVERIFY(p.timer.remainingMs().value_or(0) > 2500);
        QTRY_VERIFY_WITH_TIMEOUT(p.player.volume() < 80, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!p.timer.active(), 8000);
        QCOMPARE(p.session.mode(), int(MediaPlayer::Stopped));
        QCOMPARE(p.player.volume(), 80);
    }

    // 1-600 minutes; 0 turns it off; nothing is set while nothing is open.
    void range()
    {
        {
            MpvMediaPlayer player{MpvMediaPlayer::Options{QStringLiteral("null")}};
            test::ScriptedPrompts prompts;
            PlaybackSession session{player, prompts};
            SleepTimer timer{session};
            QVERIFY(!timer.setMinutes(30));
            QVERIFY(!timer.setUntilEnd());
            QVERIFY(!timer.active());
        }
        Playing p;
        for (int wrong : {-1, 601, 100'000})
            QVERIFY(!p.timer.setMinutes(wrong));
        QVERIFY(!p.timer.active());
        QVERIFY(p.timer.setMinutes(600));
        QVERIFY(p.timer.setMinutes(90));
        QCOMPARE(p.timer.text(QTime(23, 0)), u"취침 00:30"_qs);
        QVERIFY(p.timer.setMinutes(0));
        QVERIFY(!p.timer.active());
        QCOMPARE(p.timer.text(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSleepTimer)
#include "tst_sleep_timer.moc"
