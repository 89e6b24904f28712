/*
 * Starts playback from the main window, by the play button for a listed episode and by PlayFile
 * for a local file, and checks mode, captions, buttons, prompts and what the server was asked. An
 * episode's address is checked with a request of its own before the player opens it, so a bad
 * address is reported without disturbing what plays. Notifications from the player arrive later
 * through the event loop, which is why many states are awaited with QTRY macros. The last test
 * ends the program and starts it again on the same fixture to follow the stored position.
 */
#include "session/episode_session.h"
#include "tests/window/window_fixture.h"

#include "platform/text_codec.h"
#include "player/button_images.h"
#include "player/player_control.h"
#include "player/position_store.h"
#include "player/sound_store.h"
#include "session/playback_session.h"
#include "tests/support/long_medium.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;

namespace {

// The fixed beginning of the message for a failed address check; the address itself follows it
// directly.
const QString kHeadFailure =
    QStringLiteral("인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n");

// `urlFormat`, when given, is the address template in the settings file.
TfrmMain &startQuick(AppFixture &f, const QString &urlFormat = QString())
{
    f.writeIni({}, urlFormat);
    TfrmMain &w = f.start();
    // Can be set only after the start, since the playback object is reached through the window.
    w.playback().setOpenWaitMs(10);
    return w;
}

} // namespace

class TestPlaybackCommands : public QObject
{
    Q_OBJECT

private slots:
    void playWithoutSelection();
    void streamsTheSelectedEpisode();
    void streamsAnAddressWithABlank();
    void failedAddressCheckLeavesPlaybackAlone();
    void playFileNamesTheFile();
    void captionCutsAtTheSlashOnly_data();
    void captionCutsAtTheSlashOnly();
    void positionKeptOverTheProgramsEnd();
};

// Nothing is selected after the start, so the play button answers with one message and stops
// before any request for a medium goes out.
void TestPlaybackCommands::playWithoutSelection()
{
    AppFixture f;
    TfrmMain &w = startQuick(f);
    QTest::mouseClick(child<QToolButton>(w, "sbtnPlay"), Qt::LeftButton);
    QCOMPARE(f.prompts.texts(),
             QStringList(QStringLiteral(
                 "RSS 정보가 분석되지 않았거나 재생하고자 하는 항목을 선택하지 않았습니다.")));
    QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
    QCOMPARE(f.server.mp3RequestCount(), 0);
}

void TestPlaybackCommands::streamsTheSelectedEpisode()
{
    AppFixture f;
    TfrmMain &w = startQuick(f);
    const QString caption = w.windowTitle();
    QComboBox *list = child<QComboBox>(w, "cmbList");
    list->setCurrentIndex(2);
    QTest::mouseClick(child<QToolButton>(w, "sbtnPlay"), Qt::LeftButton);
    QVERIFY2(f.prompts.shown.empty(), qPrintable(f.prompts.texts().join(u'|')));
    QCOMPARE(f.server.lastRequest().method, QByteArray("GET")); // mpv streams it itself
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    // The notifications of the close and the open arrive after the medium plays.
    QTRY_VERIFY(child<QToolButton>(w, "sbtnStart")->isEnabled());
    QVERIFY(child<QToolButton>(w, "sbtnStop")->isEnabled());
    // The fixture's medium lasts three seconds, and its length is shown even though it is
    // streamed.
    QCOMPARE(child<QLabel>(w, "lblTimeFull")->text(), QStringLiteral("00:00:03"));
    // A streamed episode leaves the window caption alone and names itself only in the playback
    // title. PlayFile, tested further down, changes both.
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(w.playback().title(), list->itemText(2));
}

// "#M#" writes April as " 4": the player must get the address the check sent, encoded.
void TestPlaybackCommands::streamsAnAddressWithABlank()
{
    AppFixture f;
    TfrmMain &w = startQuick(f, f.server.baseUrl() +
                                    QStringLiteral("/ruveda/mp3/2fm/orlo_#Y4##M##D2#_down.mp3"));
    child<QComboBox>(w, "cmbList")->setCurrentIndex(0);
    // Makes sure that the address really holds a blank: year 2009 followed by " 4" for April.
    // Without it the test would prove nothing about encoding.
    QVERIFY(w.episodes()[0].mp3Url.contains("orlo_2009 4"));
    // Leaves just the requests caused by the click below to be counted.
    f.server.resetCounters();
    QTest::mouseClick(child<QToolButton>(w, "sbtnPlay"), Qt::LeftButton);
    QVERIFY2(f.prompts.shown.empty(), qPrintable(f.prompts.texts().join(u'|')));
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QCOMPARE(f.server.lastRequest().method, QByteArray("GET"));
    // A lower bound, because the player may fetch one medium in more than one request.
    QVERIFY(f.server.mp3RequestCount() >= 2); // the check, then the player
}

// A medium is playing when the second address turns out to be missing. The check must come before
// the old medium is closed, so the failure ends in a message and playback goes on.
void TestPlaybackCommands::failedAddressCheckLeavesPlaybackAlone()
{
    AppFixture f;
    TfrmMain &w = startQuick(f);
    QComboBox *list = child<QComboBox>(w, "cmbList");
    list->setCurrentIndex(0);
    QTest::mouseClick(child<QToolButton>(w, "sbtnPlay"), Qt::LeftButton);
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));

    // Episodes whose addresses lead nowhere: a template with another path in force, then a
    // reload.
    w.session().settings().urlFormat =
        f.server.baseUrl() + QStringLiteral("/missing/#Y4##M2##D2#.mp3");
    // Episode addresses are made from the template while the feed loads, so without this reload
    // the list would still lead to the working ones.
    w.ReloadRSS();
    list->setCurrentIndex(0);
    const QString address = QString::fromUtf8(w.episodes()[0].mp3Url);
    QTest::mouseClick(child<QToolButton>(w, "sbtnPlay"), Qt::LeftButton);
    const QStringList texts = f.prompts.texts();
    QCOMPARE(texts.size(), 1);
    // The message is pinned in its order: the fixed text, the address that was tried, two carriage
    // returns, then the details with the status code.
    QVERIFY2(texts[0].startsWith(kHeadFailure + address + QStringLiteral("\r\r")),
             qPrintable(texts[0]));
    QVERIFY2(texts[0].contains(QStringLiteral("404")), qPrintable(texts[0]));
    QCOMPARE(w.playback().mode(), int(MediaPlayer::Playing));
}

// The caption and the title take the file's name without its folder. A later file that fails to
// open changes neither the name in the caption nor adds more than one message.
void TestPlaybackCommands::playFileNamesTheFile()
{
    AppFixture f;
    TfrmMain &w = startQuick(f);
    const QByteArray path = QByteArray(MORVANE_FIXTURES) + "/episode.mp3";
    w.PlayFile(path);
    QVERIFY(f.prompts.shown.empty());
    QCOMPARE(w.windowTitle(), QStringLiteral("Morvane %1 - episode.mp3").arg(w.appVersion()));
    QCOMPARE(w.playback().title(), QStringLiteral("episode.mp3"));
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QCOMPARE(child<QLabel>(w, "lblTimeFull")->text(), QStringLiteral("00:00:03"));

    // A file that cannot be opened: the player's message, the caption kept.
    w.PlayFile(QByteArray(MORVANE_FIXTURES) + "/no-such-file.mp3");
    QCOMPARE(f.prompts.texts().size(), 1);
    const QString text = f.prompts.texts()[0];
    QVERIFY2(text.startsWith(QStringLiteral("MCI 초기화 에러\n사운드 카드를 점겅해 주세요\n\n")) &&
                 text.contains(QStringLiteral("no-such-file.mp3")),
             qPrintable(text));
    QCOMPARE(w.windowTitle(), QStringLiteral("Morvane %1 - episode.mp3").arg(w.appVersion()));
    // Although the caption stays, the earlier medium is closed by the failed opening, so both
    // buttons end up disabled. The first one is awaited because the notification arrives late.
    QTRY_VERIFY(!child<QToolButton>(w, "sbtnStart")->isEnabled());
    QVERIFY(!child<QToolButton>(w, "sbtnStop")->isEnabled());
}

// Each name holds a character that separates paths on other systems. A cut at the colon would turn
// "C:0421.mp3" into "0421.mp3".
void TestPlaybackCommands::captionCutsAtTheSlashOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("colon and blank") << u"orlo: 0421.mp3"_qs;
    QTest::newRow("backslash") << u"orlo\\0421.mp3"_qs;
    QTest::newRow("drive-like") << u"C:0421.mp3"_qs;
}

// On this platform ":" and "\" are letters of a file name, not delimiters.
void TestPlaybackCommands::captionCutsAtTheSlashOnly()
{
    QFETCH(QString, name);
    AppFixture f;
    TfrmMain &w = startQuick(f);
    const QString path = f.dir.filePath(name);
    // A real medium is copied under the odd name, since a file that failed to open would not set
    // the caption.
    QVERIFY(QFile::copy(QStringLiteral(MORVANE_FIXTURES "/episode.mp3"), path));
    w.PlayFile(ToAnsi(path));
    QVERIFY2(f.prompts.shown.empty(), qPrintable(f.prompts.texts().join(u'|')));
    QCOMPARE(w.windowTitle(), QStringLiteral("Morvane %1 - ").arg(w.appVersion()) + name);
    QCOMPARE(w.playback().title(), name);
}

// Ending the program while a medium plays keeps its position, in the state folder and not in
// the settings file; the next run's opening continues there. A sound choice made just before
// the end is kept too.
void TestPlaybackCommands::positionKeptOverTheProgramsEnd()
{
    AppFixture f;
    // The three-second fixture is too short for the seek to 50 seconds below.
    const QString medium = test::LongMedium(f.dir.path());
    TfrmMain &w = startQuick(f);
    w.PlayFile(medium.toUtf8());
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    w.playback().seekTo(50'000);
    // Waiting for 200 ms past the target shows that the medium runs on from there and that the
    // position is not merely the requested one.
    QTRY_VERIFY(w.playback().positionMs() >= 50'200);
    w.playback().setVolume(42); // still waiting to be written when the program ends
    f.finish();
    QCOMPARE(SoundStore(f.stateFolder()).load().volume, 42);
    // A missing entry becomes -1, which fails the range check below and is printed by it.
    const int kept = PositionStore(f.stateFolder()).position(medium).value_or(-1);
    QVERIFY2(kept >= 50'000 && kept < 52'000, qPrintable(QString::number(kept)));
    QVERIFY(!f.iniText().contains("long.mp3"));
    QVERIFY(!f.iniText().contains(QByteArray::number(kept)));

    // The same fixture keeps the state folder, so this second window finds what the first one
    // stored.
    TfrmMain &again = startQuick(f);
    again.PlayFile(medium.toUtf8());
    // Read directly after opening, with one second of tolerance: if 50,230 was kept, 49,230 to
    // 51,230 passes. A medium started from its beginning would be about 50,000 off.
    QVERIFY2(std::abs(again.playback().positionMs() - kept) <= 1000,
             qPrintable(QString::number(again.playback().positionMs())));
    QVERIFY(f.prompts.shown.empty());
}

QTEST_MAIN(TestPlaybackCommands)
#include "tst_playback_commands.moc"
