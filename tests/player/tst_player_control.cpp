/*
 * Drives the player row through its widgets, its PlayerControl and its PlaybackSession while mpv
 * plays real fixtures, and checks what the row shows against what the player reports. A command
 * goes down from a click or a session call to the player; the answer comes back as a queued
 * notification, after which the buttons are updated. The position reaches the bar and the time
 * label when a test calls tick(). Tests therefore call settle() before they look at the buttons,
 * unless they mean to see the state before a notification is handled.
 */
#include "platform/media/mpv_player.h"
#include "player/button_images.h"
#include "player/play_time.h"
#include "player/player_control.h"
#include "player/seek_bar.h"
#include "player/sound_store.h"
#include "session/playback_session.h"
#include "tests/player/player_row.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/test_files.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>

using namespace morvane;
using morvane::test::Fixture;

namespace {

// The expected text must match character for character. Its own line break matters too:
// failedOpenAfterSuccess() counts lines from it.
const QString kPlayerError = u"MCI 초기화 에러\n사운드 카드를 점겅해 주세요"_qs;

struct Row : test::PlayerRow
{
    // The open sequence and the start, as PlayFile runs them.
    bool playFile(const QString &medium)
    {
        if (!session.open(medium, QString()))
            return false;
        session.startPlaying();
        return true;
    }
};

QImage picture(const QAbstractButton *button)
{
    // Icons are compared as rendered pixels, because QIcon has no equality operator. pixmap()
    // defaults to the normal mode, so a disabled button gives the same picture as an enabled one.
    return button->icon().pixmap(16, 16).toImage();
}

// The image numbers as these tests use them: 0 on the open button, 3 on the stop button, and on
// the start button 1 while not playing and 2 while playing.
bool shows(const QAbstractButton *button, int image)
{
    return picture(button) == ButtonImage(image).pixmap(16, 16).toImage();
}

// Lets queued notifications arrive.
void settle()
{
    // qWait() runs the event loop, which a plain sleep would not do, and queued notifications are
    // delivered there.
    QTest::qWait(60);
}

} // namespace

class TestPlayerControl : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<test::LoopbackServer> server;

private slots:
    void initTestCase()
    {
        server = std::make_unique<test::LoopbackServer>();
        server->serveFixtures();
        server->start();
    }
    void cleanupTestCase() { server.reset(); }

    // mpv's own clock: at 1.5 the position gains 1.5 s a second, at 1.0 one second again; the
    // speed and the volume come back from the store in a new row (the next start).
    void speedChangesTheRate()
    {
        QTemporaryDir dir;
        SoundStore store(dir.path());
        // The gain over 1.5 s of real time, as a factor.
        const auto rate = [](Row &row) {
            // The back end takes a new speed, and reports its position, a moment later.
            QTest::qWait(300);
            QElapsedTimer clock;
            const int from = row.player.position();
            clock.start();
            QTest::qWait(1500);
            // Both differences are in milliseconds: a gain of 2250 over 1500 gives 1.5. Dividing
            // by the measured time rather than by 1500 keeps a late wake-up from distorting the
            // result.
            return double(row.player.position() - from) / double(clock.elapsed());
        };
        // Allows a tenth of the expected value either way: 1.35 to 1.65 for 1.5 and 0.9 to 1.1 for
        // 1.0, so the speeds under test cannot be mistaken for one another.
        const auto close = [](double actual, double expected) {
            return std::abs(actual - expected) <= expected * 0.1;
        };
        {
            Row row;
            row.session.setSoundStore(&store);
            QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
            QTRY_VERIFY(row.player.position() >= 300);
            row.session.setSpeed(1.4); // the nearest step
            QCOMPARE(row.session.speed(), 1.5);
            double r = rate(row);
            QVERIFY2(close(r, 1.5), qPrintable(QString::number(r)));
            row.session.setSpeed(1.0);
            r = rate(row);
            QVERIFY2(close(r, 1.0), qPrintable(QString::number(r)));
            // From 1.0 the first step reaches 0.75, which is the end of the scale; the second must
            // leave it there.
            row.session.stepSpeed(-1);
            row.session.stepSpeed(-1); // held at the slowest
            QCOMPARE(row.session.speed(), 0.75);
            row.session.setVolume(40);
            row.session.stepVolume(-1);
            QCOMPARE(row.player.volume(), 35);
            QCOMPARE(row.lblTimePlay->toolTip(), u"0.75배속"_qs);
        }
        // The first row is gone by now, so a change it still held back must have been written at
        // the latest when it was destroyed.
        QCOMPARE(store.load(), (SoundChoice{0.75, 35, false}));
        Row row;
        row.session.setSoundStore(&store);
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        QTRY_VERIFY(row.player.position() >= 300);
        const double r = rate(row);
        QVERIFY2(close(r, 0.75), qPrintable(QString::number(r)));
        QCOMPARE(row.player.volume(), 35);
        QVERIFY(row.prompts.shown.empty());
    }

    // A burst of changes writes nothing while it lasts and the newest once, within the second;
    // a change still waiting is written at the end.
    void soundSavedOnceAfterABurst()
    {
        QTemporaryDir dir;
        SoundStore store(dir.path());
        Row row;
        row.session.setSoundStore(&store);
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        // The loop itself never returns to the event loop, so a save that waits on a timer gets no
        // chance to run. It ends on 99, and the 37 set after it is the value that must be found on
        // disk.
        for (int i = 0; i < 500; ++i)
            row.session.setVolume(i % 100);
        row.session.setVolume(37);
        QVERIFY(!QFile::exists(store.filePath()));
        QTRY_COMPARE_WITH_TIMEOUT(store.load().volume, 37, 2000);
        QVERIFY(!row.session.soundSavePending());

        row.session.setSpeed(1.5);
        QVERIFY(row.session.soundSavePending());
        // Writes the waiting speed at once, with no event loop in between, so load() can be
        // checked right after.
        row.session.saveSound(); // what the program's end does
        QCOMPARE(store.load(), (SoundChoice{1.5, 37, false}));
        QVERIFY(row.prompts.shown.empty());
    }

    void setUpState()
    {
        Row row;
        QVERIFY(shows(row.sbtnOpen, 0));
        QVERIFY(shows(row.sbtnStart, 1));
        QVERIFY(shows(row.sbtnStop, 3));
        QVERIFY(!row.sbtnStart->isEnabled());
        QVERIFY(!row.sbtnStop->isEnabled());
        QCOMPARE(row.prgPlay->minimum(), 0);
        QCOMPARE(row.prgPlay->maximum(), 0);
        QCOMPARE(row.lblTimePlay->text(), u"00:00:00"_qs);
        QCOMPARE(row.lblTimeFull->text(), u"00:00:00"_qs);
        QCOMPARE(PlaybackSession::kTickMs, 1000);
        // Recorded before the row stopped the ticker, so it shows that the session starts ticking
        // by itself.
        QVERIFY(row.timerStarted);
    }

    // With nothing loaded, every bar and button handler leaves everything as it was.
    void guardWithNothingLoaded()
    {
        Row row;
        row.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        // A marker that is no valid time. Hover and leave change this label once a medium is open,
        // so its survival shows that they did nothing here.
        row.lblTimeFull->setText(u"held"_qs);
        QTest::mouseMove(row.prgPlay, QPoint(100, 10));
        QTest::mouseClick(row.prgPlay, Qt::LeftButton, {}, QPoint(100, 10));
        row.control.prgPlayMouseLeave();
        row.session.seekTo(1000);
        row.session.tick();
        row.control.sbtnStartClick();
        row.control.sbtnStopClick();
        settle();
        QCOMPARE(row.lblTimeFull->text(), u"held"_qs);
        QCOMPARE(row.lblTimePlay->text(), u"00:00:00"_qs);
        // -1 lies below the minimum of 0 and is the bar's value before any medium. A tick that
        // wrote position 0 would show here.
        QCOMPARE(row.prgPlay->value(), -1);
        QCOMPARE(row.player.mode(), int(MediaPlayer::NotReady));
        QVERIFY(row.prompts.shown.empty());
        QVERIFY(shows(row.sbtnStart, 1));
        QVERIFY(!row.sbtnStart->isEnabled());
    }

    void openAndPlay_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::newRow("downloaded file") << Fixture("episode.mp3");
        QTest::newRow("stream") << u"/episode.mp3"_qs;
    }
    // The notifications of the close and the open are handled only once the medium plays.
    void openAndPlay()
    {
        QFETCH(QString, medium);
        if (!QFile::exists(medium))
            medium = server->url(medium);
        Row row;
        QVERIFY(row.session.open(medium, QString()));
        QCOMPARE(row.prgPlay->maximum(), row.player.length());
        QVERIFY(row.player.length() > 2900);
        QCOMPARE(row.lblTimeFull->text(), u"00:00:03"_qs);
        row.session.startPlaying();
        QVERIFY(!row.sbtnStart->isEnabled()); // no notification handled yet
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        settle();
        QVERIFY(shows(row.sbtnStart, 2));
        QVERIFY(row.sbtnStart->isEnabled());
        QVERIFY(row.sbtnStop->isEnabled());
        QVERIFY(row.prompts.shown.empty());

        QTRY_VERIFY_WITH_TIMEOUT(row.player.position() >= 1000, 3000);
        row.session.tick();
        QVERIFY(row.prgPlay->value() >= 1000);
        // The label is checked against the bar's value and not against a new reading of the
        // position, which has moved on since the tick.
        QCOMPARE(row.lblTimePlay->text(), FormatPlayTime(row.prgPlay->value()));
    }

    // The wait before Play blocks: nothing else is handled meanwhile.
    void startWaitsWithoutHandlingEvents()
    {
        Row row;
        row.session.setOpenWaitMs(150);
        QVERIFY(row.session.open(Fixture("episode.mp3"), QString()));
        bool handled = false;
        // A zero timer fires as soon as the event loop runs. If startPlaying() spun the loop
        // during its wait, handled would be true by the time it returns.
        QTimer::singleShot(0, &row.window, [&] { handled = true; });
        QElapsedTimer clock;
        clock.start();
        row.session.startPlaying();
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(!handled);
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
    }

    void startAndStopButtons()
    {
        Row row;
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(row.player.position() >= 300, 3000);

        // The start button toggles between pause and resume. The picture changes with the click
        // itself, before a notification is handled, and the check after settle() shows that the
        // notification does not turn it back.
        QTest::mouseClick(row.sbtnStart, Qt::LeftButton);
        QCOMPARE(row.player.mode(), int(MediaPlayer::Paused));
        QVERIFY(shows(row.sbtnStart, 1));
        settle();
        QVERIFY(shows(row.sbtnStart, 1));
        QVERIFY(row.sbtnStop->isEnabled());
        const int held = row.player.position();
        QTest::qWait(200);
        QCOMPARE(row.player.position(), held);

        QTest::mouseClick(row.sbtnStart, Qt::LeftButton); // resumes where it stopped
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QVERIFY(shows(row.sbtnStart, 2));
        QVERIFY(qAbs(row.player.position() - held) < 150);
        settle();
        QVERIFY(shows(row.sbtnStart, 2));

        // The back end's own stop() keeps its position, so the 0 seen here comes from the button's
        // path, which also goes back to the start. Both buttons stay enabled, since the medium is
        // still open.
        QTest::mouseClick(row.sbtnStop, Qt::LeftButton);
        QCOMPARE(row.player.mode(), int(MediaPlayer::Stopped));
        QCOMPARE(row.player.position(), 0);
        QVERIFY(shows(row.sbtnStart, 1));
        settle();
        row.session.tick();
        QCOMPARE(row.prgPlay->value(), 0);
        QCOMPARE(row.lblTimePlay->text(), u"00:00:00"_qs);
        QVERIFY(row.sbtnStart->isEnabled());
        QVERIFY(row.sbtnStop->isEnabled());

        QTest::mouseClick(row.sbtnStop, Qt::LeftButton); // stopped: nothing changes
        settle();
        QCOMPARE(row.player.mode(), int(MediaPlayer::Stopped));
        QCOMPARE(row.player.position(), 0);
        QVERIFY(shows(row.sbtnStart, 1));
    }

    // What the notify handler shows for each mode the back end reaches, whatever was shown.
    void notifyTable_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("image");
        QTest::addColumn<bool>("enabled");
        // The columns after the step are the player's mode, the start button's image and whether
        // start and stop are enabled. With a medium open both buttons stay enabled in these modes;
        // the failed open is the one row that disables them.
        QTest::newRow("playing") << u"none"_qs << 2 << 2 << true;
        QTest::newRow("paused") << u"start"_qs << 5 << 1 << true;
        QTest::newRow("stopped") << u"stop"_qs << 1 << 1 << true;
        QTest::newRow("played to the end") << u"end"_qs << 1 << 1 << true;
        QTest::newRow("open failed") << u"fail"_qs << 0 << 1 << false;
    }
    void notifyTable()
    {
        QFETCH(QString, step);
        QFETCH(int, mode);
        QFETCH(int, image);
        QFETCH(bool, enabled);
        Row row;
        row.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        QVERIFY(row.playFile(Fixture("episode.mp3")));
        settle();
        if (step == u"start") {
            row.control.sbtnStartClick();
        } else if (step == u"stop") {
            row.control.sbtnStopClick();
        } else if (step == u"end") {
            // The last pixel: 3030 x 331 / 332 ms, a few ms before the end.
            QTest::mouseClick(row.prgPlay, Qt::LeftButton, {}, QPoint(331, 11));
            // Waits for the remaining few milliseconds to play out, so that the end is reached by
            // playing and not by a stop command.
            QTRY_COMPARE_WITH_TIMEOUT(row.player.mode(), int(MediaPlayer::Stopped), 2000);
        } else if (step == u"fail") {
            QVERIFY(!row.session.open(Fixture("missing.mp3"), QString()));
        }
        settle();
        QCOMPARE(row.player.mode(), mode);
        QVERIFY(shows(row.sbtnStart, image));
        QCOMPARE(row.sbtnStart->isEnabled(), enabled);
        QCOMPARE(row.sbtnStop->isEnabled(), enabled);

        // Puts the row in a state that does not fit the mode, with the wrong image and both flags
        // inverted, then calls showState() directly. It must set all three from the mode alone,
        // without relying on what was there.
        row.sbtnStart->setIcon(ButtonImage(3));
        row.sbtnStart->setEnabled(!enabled);
        row.sbtnStop->setEnabled(!enabled);
        row.control.showState(row.player.mode());
        QVERIFY(shows(row.sbtnStart, image));
        QCOMPARE(row.sbtnStart->isEnabled(), enabled);
        QCOMPARE(row.sbtnStop->isEnabled(), enabled);
    }

    void playedToTheEndThenStartPlaysFromZero()
    {
        Row row;
        QVERIFY(row.playFile(Fixture("episode.mp3")));
        settle();
        row.player.setPosition(row.player.length() - 300);
        QTRY_COMPARE_WITH_TIMEOUT(row.player.mode(), int(MediaPlayer::Stopped), 2000);
        settle();
        QVERIFY(shows(row.sbtnStart, 1));
        QVERIFY(row.sbtnStart->isEnabled());
        row.session.tick();
        QCOMPARE(row.prgPlay->value(), row.prgPlay->maximum());
        QCOMPARE(row.lblTimePlay->text(), u"00:00:03"_qs);

        row.control.sbtnStartClick();
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QTest::qWait(300);
        // A run from 0 is well below 1000 after 300 ms; a start from the old end would be near
        // 3030.
        QVERIFY2(row.player.position() < 1000, qPrintable(QString::number(row.player.position())));
    }

    void failedOpenAfterSuccess()
    {
        Row row;
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        row.session.setTitle(u"cbr_60s.mp3"_qs);
        QCOMPARE(row.session.medium(), Fixture("cbr_60s.mp3"));
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(row.player.position() >= 1000, 3000);
        row.session.tick();
        // Remembered so that, after the failed open, a tick and two bar handlers can be shown to
        // leave range, value and label as they were.
        const int maximum = row.prgPlay->maximum();
        const int value = row.prgPlay->value();
        const QString played = row.lblTimePlay->text();

        QVERIFY(!row.playFile(server->url(u"/missing.mp3"_qs)));
        // The fixed words, then the back end's reason with the address on a line below.
        QCOMPARE(row.prompts.texts().size(), 1);
        const QString text = row.prompts.texts()[0];
        QVERIFY2(text.startsWith(kPlayerError + u"\n\n"_qs), qPrintable(text));
        QVERIFY2(text.section(u'\n', 3).contains(server->url(u"/missing.mp3"_qs)),
                 qPrintable(text));
        settle();
        QVERIFY(!row.sbtnStart->isEnabled());
        QVERIFY(!row.sbtnStop->isEnabled());
        QVERIFY(shows(row.sbtnStart, 1));
        QCOMPARE(row.player.mode(), int(MediaPlayer::NotReady));
        // Medium and title from the first open must not survive, or the session would name
        // something that is no longer open.
        QCOMPARE(row.session.medium(), QString());
        QCOMPARE(row.session.title(), QString());

        // Nothing open: the bar keeps the old range and the handlers stay idle.
        row.session.tick();
        row.control.prgPlayMouseMove(10);
        row.control.prgPlayMouseDown(10, Qt::LeftButton);
        QCOMPARE(row.prgPlay->maximum(), maximum);
        QCOMPARE(row.prgPlay->value(), value);
        QCOMPARE(row.lblTimePlay->text(), played);
        QCOMPARE(row.lblTimeFull->text(), u"00:01:00"_qs);
        QCOMPARE(row.prompts.shown.size(), size_t(1));
    }

    // A stream of unknown length plays, but the bar and the buttons stay idle.
    void streamWithoutLength()
    {
        Row row;
        QVERIFY(row.playFile(server->url(u"/chunked/cbr_60s.mp3"_qs)));
        QCOMPARE(row.player.length(), 0);
        QCOMPARE(row.prgPlay->maximum(), 0);
        QCOMPARE(row.lblTimeFull->text(), u"00:00:00"_qs);
        settle();
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QTRY_VERIFY_WITH_TIMEOUT(row.player.position() >= 500, 3000);
        // On a medium of known length this click would pause. With length 0 it is ignored, so the
        // mode is still playing afterwards.
        row.control.sbtnStartClick();
        row.session.tick();
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QCOMPARE(row.lblTimePlay->text(), u"00:00:00"_qs);
    }

    void hoverShowsTheTimeUnderThePointer()
    {
        Row row;
        row.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        // Opened but never started: hovering needs a length, not a running player.
        QVERIFY(row.session.open(Fixture("cbr_60s.mp3"), QString()));
        const QString total = row.lblTimeFull->text();
        QCOMPARE(total, u"00:01:00"_qs);
        // The middle of the 332 pixel bar, so about 30000 of 60000 ms, and the label should show
        // half a minute instead of the total.
        QTest::mouseMove(row.prgPlay, QPoint(166, 10));
        QTRY_COMPARE(row.lblTimeFull->text(),
                     FormatPlayTime(SeekTarget(row.player.length(), 166, 332)));
        QVERIFY(row.lblTimeFull->text() != total);
        // A point of the window outside the bar, which makes the bar see the pointer leave and
        // puts the total back.
        QTest::mouseMove(&row.window, QPoint(5, 5));
        QTRY_COMPARE(row.lblTimeFull->text(), total);
    }

    // A press with any button seeks to the time under the pointer and plays from there;
    // the position the player then reports is within 100 ms of it on the CBR fixture.
    void clickSeeksAndPlays_data()
    {
        // For 60000 ms and 332 pixels the five targets are 0, 15000, 30000, 45000 and about 57831
        // ms.
        QTest::addColumn<int>("x");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("from");
        QTest::newRow("left edge while playing") << 0 << Qt::LeftButton << u"playing"_qs;
        QTest::newRow("right button while paused") << 83 << Qt::RightButton << u"paused"_qs;
        QTest::newRow("middle while stopped") << 166 << Qt::LeftButton << u"stopped"_qs;
        QTest::newRow("three quarters while playing") << 249 << Qt::MiddleButton << u"playing"_qs;
        QTest::newRow("near the end while paused") << 320 << Qt::LeftButton << u"paused"_qs;
    }
    void clickSeeksAndPlays()
    {
        QFETCH(int, x);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, from);
        Row row;
        row.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        row.player.setPosition(20000);
        QTest::qWait(100);
        if (from == u"paused")
            row.control.sbtnStartClick();
        else if (from == u"stopped")
            row.control.sbtnStopClick();
        settle();

        const int target = SeekTarget(row.player.length(), x, row.prgPlay->width());
        QSignalSpy seeked(&row.session, &PlaybackSession::seeked);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(row.prgPlay, button, {}, QPoint(x, 11));
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        QCOMPARE(seeked.size(), 1);
        QCOMPARE(seeked.at(0).at(0).toInt(), target);
        settle();
        QVERIFY(shows(row.sbtnStart, 2));
        // Playing on since the click, the player should be `elapsed` past the target.
        const int position = row.player.position();
        const int elapsed = int(clock.elapsed());
        // With a target of 30000 and 70 ms on the clock, a position of 30060 gives 30060 - 30000 -
        // 70 = -10. Negative means the player lags, positive that it is ahead.
        const int error = position - target - elapsed;
        qInfo("seek to %d ms: position %d ms after %d ms, error %+d ms", target, position, elapsed,
              error);
        QVERIFY2(qAbs(error) <= 100, qPrintable(QString::number(error)));
    }

    // Left/Right on the focused bar: the seek of a click, 10 s from where the player is.
    void stepKeysSeekTenSeconds_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("target");
        QTest::newRow("Right while paused at 20 s") << int(Qt::Key_Right) << u"paused"_qs << 30000;
        QTest::newRow("Left while paused at 20 s") << int(Qt::Key_Left) << u"paused"_qs << 10000;
        // Ten seconds back from 0 would be -10000; the target is held at 0, and playback starts
        // all the same.
        QTest::newRow("Left while stopped at 0") << int(Qt::Key_Left) << u"stopped"_qs << 0;
    }
    void stepKeysSeekTenSeconds()
    {
        QFETCH(int, key);
        QFETCH(QString, from);
        QFETCH(int, target);
        Row row;
        row.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row.window));
        QVERIFY(row.playFile(Fixture("cbr_60s.mp3")));
        row.player.setPosition(20000);
        QTest::qWait(100);
        if (from == u"paused")
            row.control.sbtnStartClick();
        else
            row.control.sbtnStopClick();
        settle();

        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(row.prgPlay, Qt::Key(key));
        QCOMPARE(row.player.mode(), int(MediaPlayer::Playing));
        settle();
        QVERIFY(shows(row.sbtnStart, 2));
        const int error = row.player.position() - target - int(clock.elapsed());
        QVERIFY2(qAbs(error) <= 100, qPrintable(QString::number(error)));
    }
};

// Builds a full QApplication, because the row is made of widgets.
QTEST_MAIN(TestPlayerControl)
#include "tst_player_control.moc"
