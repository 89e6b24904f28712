#include "tests/window/window_fixture.h"

#include "download/download_window.h"
#include "player/player_control.h"
#include "player/position_store.h"
#include "player/sound_store.h"
#include "session/auto_download.h"
#include "session/download_job.h"
#include "session/episode_session.h"
#include "session/playback_session.h"
#include "tests/support/long_medium.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTime>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;
using morvane::test::press;

namespace {

// The tray's "재생" submenu is one of the places the commands live.
TfrmMain &startShown(AppFixture &f)
{
    return f.startShown("[UI]\nShowTray=1\n");
}

// The 180 s medium, playing from `ms`.
void playLong(AppFixture &f, TfrmMain &w, int ms)
{
    w.PlayFile(test::LongMedium(f.dir.path()).toUtf8());
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    w.playback().seekTo(ms);
    QTRY_VERIFY(w.playback().positionMs() >= ms + 100);
}

bool near(int actual, int expected, int slack = 1500)
{
    return actual >= expected && actual < expected + slack;
}

QStringList names(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->menu() ? a->menu()->objectName() : a->objectName());
    return out;
}

} // namespace

class TestListeningCommands : public QObject
{
    Q_OBJECT

private slots:
    void keysWhereverTheFocusIs();
    void keysIgnoredWithNothingOpen();
    void menusHoldTheCommands();
    void resumeFromTheMark();
    void neighbouringEpisodes();
    void awayMenus();
};

// Focus on the list, as after the start: the keys reach the player row's handlers.
void TestListeningCommands::keysWhereverTheFocusIs()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    playLong(f, w, 60'000);
    child<QComboBox>(w, "cmbList")->setFocus(Qt::OtherFocusReason);
    int before = w.playback().positionMs();
    press(w, Qt::Key_Right, Qt::ControlModifier);
    QVERIFY2(near(w.playback().positionMs(), before + 30'000),
             qPrintable(QString::number(w.playback().positionMs())));
    before = w.playback().positionMs();
    press(w, Qt::Key_Left, Qt::ControlModifier);
    QVERIFY2(near(w.playback().positionMs(), before - 10'000),
             qPrintable(QString::number(w.playback().positionMs())));
    QCOMPARE(child<QComboBox>(w, "cmbList")->currentIndex(), -1); // the list did not move

    // Left and Right on the focused bar still step by 10 s.
    child<QWidget>(w, "prgPlay")->setFocus(Qt::TabFocusReason);
    before = w.playback().positionMs();
    press(w, Qt::Key_Right);
    QVERIFY(near(w.playback().positionMs(), before + 10'000));

    press(w, Qt::Key_BracketRight);
    press(w, Qt::Key_BracketRight);
    QCOMPARE(w.playback().speed(), 1.5);
    QCOMPARE(child<QLabel>(w, "lblTimePlay")->toolTip(), u"1.5배속"_qs);
    const auto *tray = w.findChild<QSystemTrayIcon *>(u"TrayIcon"_qs);
    QVERIFY(tray);
    // The tray names what plays, where it stands and how fast.
    const QString tip = tray->toolTip();
    QVERIFY2(tip.startsWith(u"long.mp3\n"_qs) && tip.contains(u" / 00:03:00 (1.5배속)"_qs),
             qPrintable(tip));
    QVERIFY(!child<QLabel>(w, "lblTimePlay")->text().contains(u"배속"));
    press(w, Qt::Key_BracketLeft);
    QCOMPARE(w.playback().speed(), 1.25);
    press(w, Qt::Key_Backspace);
    QCOMPARE(w.playback().speed(), 1.0);
    QCOMPARE(child<QLabel>(w, "lblTimeFull")->toolTip(), QString());
    QVERIFY(!tray->toolTip().contains(u"배속"_qs));

    press(w, Qt::Key_Down, Qt::ControlModifier);
    press(w, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(w.playback().volume(), 90);
    press(w, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(w.playback().muted());
    press(w, Qt::Key_Up, Qt::ControlModifier); // a volume step also brings the sound back
    QVERIFY(!w.playback().muted());
    QCOMPARE(w.playback().volume(), 95);
    QVERIFY(f.prompts.shown.empty());

    // Kept in the state folder for the next start, not in the settings file.
    press(w, Qt::Key_BracketRight);
    f.finish();
    QCOMPARE(SoundStore(f.stateFolder()).load(), (SoundChoice{1.25, 95, false}));
    QVERIFY(!f.iniText().contains("1.25"));
    AppFixture again;
    QDir().rename(f.stateFolder(), again.stateFolder());
    TfrmMain &w2 = startShown(again);
    QCOMPARE(w2.playback().speed(), 1.25);
    QCOMPARE(w2.playback().volume(), 95);
}

void TestListeningCommands::keysIgnoredWithNothingOpen()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    for (auto [key, modifiers] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Right, Qt::ControlModifier},
             {Qt::Key_Left, Qt::ControlModifier},
             {Qt::Key_BracketRight, Qt::NoModifier},
             {Qt::Key_Up, Qt::ControlModifier},
             {Qt::Key_M, Qt::ControlModifier},
             {Qt::Key_R, Qt::ControlModifier}})
        press(w, key, modifiers);
    QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
    QCOMPARE(w.playback().speed(), 1.0);
    QCOMPARE(w.playback().volume(), 100);
    QVERIFY(!w.playback().muted());
    QVERIFY(f.prompts.shown.empty());
}

// The same menu in the tray, after the title and today's episode, and on the player row's right
// click with the mark's clearing, the downloaded episodes and the download folder.
void TestListeningCommands::menusHoldTheCommands()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    auto *menu = child<QMenu>(w, "popPlayback");
    const QList<QAction *> tray = child<QMenu>(w, "popTray")->actions();
    QCOMPARE(tray.indexOf(menu->menuAction()), tray.indexOf(child<QAction>(w, "pmnuTitle")) + 2);
    QCOMPARE(names(menu),
             (QStringList{u"pmnuPlayPause"_qs, u"pmnuStop"_qs, u"pmnuBack"_qs, u"pmnuForward"_qs,
                          u"pmnuSpeed"_qs, u"pmnuVolume"_qs, u"pmnuResume"_qs, QString(),
                          u"pmnuPrevious"_qs, u"pmnuNext"_qs}));
    QCOMPARE(child<QMenu>(w, "pmnuSpeed")->actions().size(), 6);

    // The row's menu: the same items, then the mark's clearing, the downloaded episodes and the
    // download folder, then what runs while the listener is away.
    auto *row = child<QMenu>(w, "popPlayerRow");
    QStringList rowNames = names(menu);
    rowNames << u"pmnuClearMark"_qs << QString() << u"popDownloaded"_qs << u"pmnuDownloadFolder"_qs
             << QString() << u"pmnuSleep"_qs << u"pmnuSkipIntro"_qs << u"pmnuWatch"_qs
             << u"pmnuAutoDownload"_qs;
    QCOMPARE(names(row), rowNames);
    for (const char *name : {"prgPlay", "lblTimePlay", "lblTimeFull", "sbtnStart", "sbtnStop"}) {
        QWidget *widget = child<QWidget>(w, name);
        emit widget->customContextMenuRequested(QPoint(2, 2));
        QTRY_VERIFY2(row->isVisible(), name);
        row->close();
        QTRY_VERIFY(!row->isVisible());
    }

    // Nothing open: shown, but nothing to choose.
    w.updatePlaybackMenu();
    QVERIFY(!child<QAction>(w, "pmnuForward")->isEnabled());
    QVERIFY(!child<QAction>(w, "pmnuResume")->isVisible());

    playLong(f, w, 60'000);
    w.updatePlaybackMenu();
    QVERIFY(child<QAction>(w, "pmnuForward")->isEnabled());
    QVERIFY(child<QAction>(w, "pmnuSpeed100")->isChecked());
    int before = w.playback().positionMs();
    child<QAction>(w, "pmnuForward")->trigger();
    QVERIFY(near(w.playback().positionMs(), before + 30'000));
    before = w.playback().positionMs();
    child<QAction>(w, "pmnuBack")->trigger();
    QVERIFY(near(w.playback().positionMs(), before - 10'000));
    child<QAction>(w, "pmnuSpeed175")->trigger();
    QCOMPARE(w.playback().speed(), 1.75);
    w.updatePlaybackMenu();
    QVERIFY(child<QAction>(w, "pmnuSpeed175")->isChecked());
    child<QAction>(w, "pmnuVolumeDown")->trigger();
    QCOMPARE(w.playback().volume(), 95);
    child<QAction>(w, "pmnuMute")->trigger();
    w.updatePlaybackMenu();
    QVERIFY(child<QAction>(w, "pmnuMute")->isChecked());
    child<QAction>(w, "pmnuPlayPause")->trigger();
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Paused));
    child<QAction>(w, "pmnuStop")->trigger();
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Stopped));
    QVERIFY(f.prompts.shown.empty());
}

// A mark at 40 s outlives Stop, a Play from 0 and a Stop at 3 s; the resume item, named with
// the mark's time, and Ctrl+R play from it.
void TestListeningCommands::resumeFromTheMark()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    playLong(f, w, 40'000);
    child<QAction>(w, "pmnuStop")->trigger();
    const QString medium = w.playback().medium();
    const int mark = PositionStore(f.stateFolder()).position(medium).value_or(-1);
    QVERIFY2(near(mark, 40'000), qPrintable(QString::number(mark)));
    QCOMPARE(w.playback().positionMs(), 0);

    w.playerControl().sbtnStartClick(); // Play after Stop: from the beginning
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QVERIFY(w.playback().positionMs() < 1000);
    QTRY_VERIFY_WITH_TIMEOUT(w.playback().positionMs() >= 3000, 8000);
    w.playerControl().sbtnStopClick();
    QCOMPARE(PositionStore(f.stateFolder()).position(medium), mark);

    w.updatePlaybackMenu();
    QAction *resume = child<QAction>(w, "pmnuResume");
    QVERIFY(resume->isVisible());
    QCOMPARE(resume->text(), u"이어 듣기 (00:00:%1)"_qs.arg(mark / 1000));
    resume->trigger();
    QVERIFY(near(w.playback().positionMs(), mark));
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));

    w.playback().seekTo(5000);
    QTRY_VERIFY(w.playback().positionMs() >= 5100);
    press(w, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(near(w.playback().positionMs(), mark));
    QVERIFY(f.prompts.shown.empty());
}

// Ctrl+Page Down goes down the list (older), Ctrl+Page Up back up, each as the play button.
void TestListeningCommands::neighbouringEpisodes()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    auto *list = child<QComboBox>(w, "cmbList");
    const auto playing = [&w](int index) {
        return w.playback().medium() ==
                   QString::fromUtf8(w.episodes()[std::size_t(index)].mp3Url) &&
               w.playback().mode() == MediaPlayer::Playing;
    };
    press(w, Qt::Key_PageDown, Qt::ControlModifier); // nothing open
    QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));

    list->setCurrentIndex(1);
    press(w, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(playing(1));
    QCOMPARE(w.session().openEpisodeIndex(), 1);
    press(w, Qt::Key_PageDown, Qt::ControlModifier);
    QTRY_VERIFY(playing(2));
    QCOMPARE(list->currentIndex(), 2);
    QCOMPARE(w.playback().title(), list->itemText(2));
    press(w, Qt::Key_PageUp, Qt::ControlModifier);
    QTRY_VERIFY(playing(1));
    child<QAction>(w, "pmnuPrevious")->trigger();
    QTRY_VERIFY(playing(0));
    QVERIFY(!w.session().hasPreviousEpisode());
    w.updatePlaybackMenu();
    QVERIFY(!child<QAction>(w, "pmnuPrevious")->isEnabled());
    QVERIFY(child<QAction>(w, "pmnuNext")->isEnabled());
    press(w, Qt::Key_PageUp, Qt::ControlModifier); // the top: nothing newer
    QTest::qWait(100);
    QVERIFY(playing(0));

    // At the bottom nothing is older; a file from disk is no listed episode at all.
    const int last = int(w.episodes().size()) - 1;
    list->setCurrentIndex(last);
    press(w, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY(playing(last));
    QVERIFY(!w.session().hasNextEpisode());
    QVERIFY(w.session().hasPreviousEpisode());
    w.PlayFile(QByteArray(MORVANE_FIXTURES) + "/episode.mp3");
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QCOMPARE(w.session().openEpisodeIndex(), std::nullopt);
    QVERIFY(!w.session().hasNextEpisode() && !w.session().hasPreviousEpisode());
    QVERIFY(f.prompts.shown.empty());
}

// The sleep timer from the menu shows in both tooltips and goes with "끄기"; the watch, the
// automatic download and the skip write their own keys at once, and only they.
void TestListeningCommands::awayMenus()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    w.updatePlaybackMenu();
    QVERIFY(!child<QAction>(w, "pmnuSleep30")->isEnabled()); // nothing open
    playLong(f, w, 60'000);
    w.updatePlaybackMenu();
    child<QAction>(w, "pmnuSleep30")->trigger();
    const QString at = QTime::currentTime().addSecs(30 * 60).toString(u"HH:mm");
    const auto *tray = w.findChild<QSystemTrayIcon *>(u"TrayIcon"_qs);
    QVERIFY2(tray->toolTip().endsWith(u"\n취침 "_qs + at), qPrintable(tray->toolTip()));
    QCOMPARE(child<QLabel>(w, "lblTimePlay")->toolTip(), u"취침 "_qs + at);
    w.updatePlaybackMenu();
    QVERIFY(child<QAction>(w, "pmnuSleep30")->isChecked());
    QVERIFY(!child<QAction>(w, "pmnuSleep15")->isChecked());
    QCOMPARE(child<QMenu>(w, "pmnuSleep")->title(), u"취침 예약 (취침 "_qs + at + u')');
    child<QAction>(w, "pmnuSleepOff")->trigger();
    QVERIFY(!tray->toolTip().contains(u"취침"_qs));
    QCOMPARE(child<QLabel>(w, "lblTimePlay")->toolTip(), QString());

    // "직접 입력…" asks for the minutes.
    f.prompts.numbers = {90};
    child<QAction>(w, "pmnuSleepCustom")->trigger();
    QVERIFY(tray->toolTip().endsWith(QTime::currentTime().addSecs(90 * 60).toString(u"HH:mm")));

    const QByteArray before = f.iniText();
    QVERIFY(!before.contains("[Listen]"));
    child<QAction>(w, "pmnuWatch60")->trigger();
    child<QAction>(w, "pmnuAutoDownload")->trigger();
    f.prompts.numbers = {45};
    child<QAction>(w, "pmnuSkipIntroCustom")->trigger();
    QCOMPARE(f.iniText(),
             before + "[Listen]\nWatchMinutes=60\nAutoDownload=1\nSkipIntroSeconds=45\n");
    QCOMPARE(w.playback().introSkipMs(), 45'000);
    w.updatePlaybackMenu();
    QVERIFY(child<QAction>(w, "pmnuWatch60")->isChecked());
    QVERIFY(child<QAction>(w, "pmnuAutoDownload")->isChecked());
    QCOMPARE(child<QMenu>(w, "pmnuSkipIntro")->title(), u"처음 45초 건너뛰기"_qs);
    QCOMPARE(f.prompts.texts(u"number"_qs).size(), 2);

    // The automatic download runs past the download window, which never shows or asks.
    QSignalSpy ended(&f.app->autoDownload(), &AutoDownload::ended);
    bool windowShown = false;
    QObject::connect(&f.app->download(), &DownloadJob::progress,
                     [&] { windowShown = windowShown || f.app->frmDownload().isVisible(); });
    const QString address = f.server.mp3Url(DemoFeedServer::episodeDates().front());
    QCOMPARE(f.app->autoDownload().fetch(address), AutoDownload::Start::Started);
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(ended.at(0).at(0).toBool());
    QVERIFY(QFile::exists(ended.at(0).at(1).toString()));
    QVERIFY(!windowShown);
    QTest::qWait(100);
    QVERIFY(!f.app->frmDownload().isVisible());
    QCOMPARE(f.prompts.texts().size(), 2); // no other box
}

QTEST_MAIN(TestListeningCommands)
#include "tst_listening_commands.moc"
