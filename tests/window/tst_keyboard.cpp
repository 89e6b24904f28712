/*
 * Tests how the main window is used without a mouse and what it tells assistive technology. Apart
 * from the help text's test, each test shows a window of its own through AppFixture, sends keys
 * with press, and reads the result from the focus widget, the recorded prompts, the playback mode
 * or the accessibility interface. Tests that need an open episode go through playFirstEpisode.
 * Without a selected episode the play, download and copy commands answer with a refusal naming the
 * command, which shows which handler a key reached.
 */
#include "tests/window/window_fixture.h"

#include "session/commands.h"

#include "player/player_control.h"
#include "player/seek_bar.h"
#include "session/playback_session.h"
#include "settings/options_dialog.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;
using morvane::test::press;

namespace {

// The phrase put in for %1 is what tells the refusals of play, download and copy apart.
const QString kNoSelection = u"RSS 정보가 분석되지 않았거나 %1 항목을 선택하지 않았습니다."_qs;

// Where QDesktopServices sends web addresses during the test.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name, so the string has to match the invokable method below.
    // Only the http scheme is redirected.
    UrlRecorder() { QDesktopServices::setUrlHandler(u"http"_qs, this, "open"); }
    // The registration is global to the process, so it has to be taken back before this object
    // goes away.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(u"http"_qs); }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

// Selects the first row and plays it with the shortcut. It waits for the start button as well as
// for the mode, since Tab and Space tests depend on the button being enabled.
void playFirstEpisode(TfrmMain &w)
{
    child<QComboBox>(w, "cmbList")->setCurrentIndex(0);
    press(w, Qt::Key_P, Qt::ControlModifier);
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QTRY_VERIFY(child<QWidget>(w, "sbtnStart")->isEnabled());
}

// Asks the accessibility interface instead of the widget's accessibleName property, so a name Qt
// derives from other text counts too. The widget must have an interface; the pointer is not
// checked.
QString accessibleName(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void tabVisitsEveryControlInReadingOrder();
    void focusIsVisible();
    void shortcutsRunTheButtonsHandlers_data();
    void shortcutsRunTheButtonsHandlers();
    void spaceAndEnterClickTheFocusedButton();
    void spacePausesUnlessTheListOrAButtonHasTheFocus();
    void seekBarKeysSeek();
    void controlsAreNamedForTheirPurpose();
    void linkOpensOnLeftClickOrEnter();
    void keyboardHelpListsEveryShortcut();
};

void TestKeyboard::tabVisitsEveryControlInReadingOrder()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    // As before: the list first.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "cmbList"));
    // Tab passes over disabled widgets, so something has to be playing for the start and stop
    // buttons to take their places in the order.
    playFirstEpisode(w);

    // The list stands at both ends, so the thirteen entries take twelve Tabs and also show that
    // the order closes into a ring.
    QList<QWidget *> expected;
    for (const char *name :
         {"cmbList", "sbtnPlay", "sbtnDownload", "sbtnCopyURL", "sbtnOpen", "sbtnStart", "sbtnStop",
          "prgPlay", "lblHomepage", "sbtnOptions", "sbtnOrloHomepage", "sbtnReload", "cmbList"})
        expected << child<QWidget>(w, name);
    QList<QWidget *> visited = {QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        press(w, Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);
    // One step back from the list wraps round to the last control.
    press(w, Qt::Key_Backtab);
    QWidget *reload = child<QWidget>(w, "sbtnReload");
    QCOMPARE(QApplication::focusWidget(), reload);

    // A mouse click works as before and leaves the keyboard focus where it was.
    QTest::mouseClick(child<QWidget>(w, "sbtnCopyURL"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), reload);
    QTest::mouseClick(child<QWidget>(w, "prgPlay"), Qt::LeftButton, {}, QPoint(1, 5));
    QCOMPARE(QApplication::focusWidget(), reload);
}

void TestKeyboard::focusIsVisible()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    // Reached with Tab from the list: the play and open buttons, the bar, the link.
    const std::pair<const char *, int> targets[] = {
        {"sbtnPlay", 1}, {"sbtnOpen", 4}, {"prgPlay", 5}, {"lblHomepage", 6}};
    QWidget *list = child<QWidget>(w, "cmbList");
    // Nothing is open here, so Tab skips the start and stop buttons: play is 1 step from the list,
    // download 2, copy 3, open 4, and the bar comes at 5 instead of 7.
    for (const auto &[name, tabs] : targets) {
        QWidget *control = child<QWidget>(w, name);
        list->setFocus();
        // Drawn while the list has the focus, as the picture to compare the focused one with.
        const QImage before = control->grab().toImage();
        for (int i = 0; i < tabs; ++i)
            press(w, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY2(control->grab().toImage() != before, control->metaObject()->className());
        list->setFocus();
        // The old picture has to come back exactly, which ties the difference seen above to the
        // focus and not to some other change.
        QCOMPARE(control->grab().toImage(), before);
    }
}

// An empty message means that the key must cause no prompt; among these rows only the reload does
// so, and only it asks for the feed.
void TestKeyboard::shortcutsRunTheButtonsHandlers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("message"); // the refusal that names the command without a selection
    QTest::addColumn<int>("feedRequests");
    QTest::newRow("F5 reload") << int(Qt::Key_F5) << 0 << QString() << 1;
    QTest::newRow("Ctrl+P play") << int(Qt::Key_P) << int(Qt::ControlModifier)
                                 << kNoSelection.arg(u"재생하고자 하는"_qs) << 0;
    QTest::newRow("Enter on the list plays")
        << int(Qt::Key_Return) << 0 << kNoSelection.arg(u"재생하고자 하는"_qs) << 0;
    QTest::newRow("Ctrl+S download") << int(Qt::Key_S) << int(Qt::ControlModifier)
                                     << kNoSelection.arg(u"다운로드 하고자 하는"_qs) << 0;
    QTest::newRow("Ctrl+Shift+C copy")
        << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier)
        << kNoSelection.arg(u"복사하고자 하는"_qs) << 0;
}

void TestKeyboard::shortcutsRunTheButtonsHandlers()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, message);
    QFETCH(int, feedRequests);
    AppFixture f;
    TfrmMain &w = f.startShown();
    // The row for Enter counts on this: the key plays because the list has the focus.
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(w, "cmbList"));
    // Clears what the start of the window may have counted, so that only requests caused by the
    // key remain.
    f.server.resetCounters();
    press(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.prompts.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.server.feedRequestCount(), feedRequests);
    // The rows are compared without waiting, so the reload has to be complete when the key press
    // returns.
    if (feedRequests)
        QCOMPARE(child<QComboBox>(w, "cmbList")->count(),
                 int(DemoFeedServer::episodeDates().size()));
}

void TestKeyboard::spaceAndEnterClickTheFocusedButton()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    child<QWidget>(w, "sbtnCopyURL")->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    press(w, Qt::Key_Return);
    const QString refusal = kNoSelection.arg(u"복사하고자 하는"_qs);
    // Two equal refusals: Space and Return have each clicked the button exactly once.
    QCOMPARE(f.prompts.texts(), QStringList({refusal, refusal}));

    // Ctrl+, and Enter on the options button both open the dialog.
    int shown = 0;
    // Has to be called before each key that opens the dialog, because the key press returns only
    // when the dialog ends. The timer fires in the dialog's event loop, counts it if it is
    // visible, and rejects it so that the test can go on.
    const auto closeWhenShown = [&] {
        QTimer::singleShot(0, &w.optionsDialog(), [&] {
            shown += w.optionsDialog().isVisible() ? 1 : 0;
            w.optionsDialog().reject();
        });
    };
    closeWhenShown();
    press(w, Qt::Key_Comma, Qt::ControlModifier);
    QApplication::setActiveWindow(&w); // offscreen hands nothing back when the dialog ends
    child<QWidget>(w, "sbtnOptions")->setFocus(Qt::TabFocusReason);
    // The timer is a single shot, so the second opening needs one of its own.
    closeWhenShown();
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(shown, 2);
}

void TestKeyboard::spacePausesUnlessTheListOrAButtonHasTheFocus()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    playFirstEpisode(w);

    // On the bar and on the link, Space is start/pause.
    QWidget *start = child<QWidget>(w, "sbtnStart");
    for (const char *name : {"prgPlay", "lblHomepage"}) {
        child<QWidget>(w, name)->setFocus(Qt::TabFocusReason);
        press(w, Qt::Key_Space);
        // Pausing has taken effect when the key press returns, so it is compared at once; resuming
        // is given time by the QTRY below.
        QCOMPARE(w.playback().mode(), int(MediaPlayer::Paused));
        // The name says what the next click will do, so it reads as play while paused and as pause
        // while playing.
        QCOMPARE(accessibleName(start), u"재생"_qs);
        press(w, Qt::Key_Space);
        QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
        QCOMPARE(accessibleName(start), u"일시정지"_qs);
    }

    // On a button, Space is that button's click: here the copy command, not a pause.
    child<QWidget>(w, "sbtnCopyURL")->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    // An episode is selected now, so the copy command gives its information message and not the
    // refusal of the other tests.
    QCOMPARE(f.prompts.shown.back().kind, u"information"_qs);
    QCOMPARE(w.playback().mode(), int(MediaPlayer::Playing));

    // On the list, Space opens it.
    QComboBox *list = child<QComboBox>(w, "cmbList");
    list->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    QTRY_VERIFY(list->view()->isVisible());
    list->hidePopup();
    QCOMPARE(w.playback().mode(), int(MediaPlayer::Playing));

    // Ctrl+. stops: back at 0, the play picture.
    press(w, Qt::Key_Period, Qt::ControlModifier);
    QCOMPARE(w.playback().mode(), int(MediaPlayer::Stopped));
    // Together with the mode this tells a stop from a pause, which would keep the position.
    QCOMPARE(w.playback().positionMs(), 0);
    QCOMPARE(accessibleName(start), u"재생"_qs);
}

void TestKeyboard::seekBarKeysSeek()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    QWidget *bar = child<QWidget>(w, "prgPlay");
    bar->setFocus(Qt::TabFocusReason);
    // Without an open file the key must neither change the mode nor raise a prompt.
    press(w, Qt::Key_Right); // nothing open: the guard
    QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
    QVERIFY(f.prompts.shown.empty());

    // The 3-second episode: Right stops just short of the end, Left goes back to 0 and plays from
    // there.
    playFirstEpisode(w);
    bar->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Right);
    // Allows 1 ms before the end: the jump to the right is held inside the file.
    QVERIFY(w.playback().positionMs() >= w.playback().lengthMs() - 1);
    press(w, Qt::Key_Left);
    // Below a second instead of exactly 0, because playing goes on from the start and the position
    // may have moved before it is read.
    QVERIFY2(w.playback().positionMs() < 1000,
             qPrintable(QString::number(w.playback().positionMs())));
    QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
    QVERIFY(f.prompts.shown.empty());
}

void TestKeyboard::controlsAreNamedForTheirPurpose()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    // The state before anything is opened: the start button is named for playing and both times
    // are zero.
    const struct
    {
        const char *widget;
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {"sbtnReload", QAccessible::Button, u"새로고침"_qs},
        {"cmbList", QAccessible::ComboBox, u"방송 목록"_qs},
        {"sbtnPlay", QAccessible::Button, u"재생"_qs},
        {"sbtnOpen", QAccessible::Button, u"열기"_qs},
        {"sbtnStart", QAccessible::Button, u"재생"_qs},
        {"sbtnStop", QAccessible::Button, u"정지"_qs},
        {"prgPlay", QAccessible::Slider, u"재생 위치"_qs},
        {"lblTimePlay", QAccessible::StaticText, u"경과 시간 00:00:00"_qs},
        {"lblTimeFull", QAccessible::StaticText, u"전체 시간 00:00:00"_qs},
        {"lblHomepage", QAccessible::Link, u"http://apps.example"_qs},
        {"sbtnOptions", QAccessible::Button, u"설정"_qs},
        {"sbtnOrloHomepage", QAccessible::Button, u"Orlo"_qs},
    };
    for (const auto &e : expected) {
        QWidget *widget = child<QWidget>(w, e.widget);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(a);
        QCOMPARE(a->role(), e.role);
        QCOMPARE(a->text(QAccessible::Name), e.name);
        // Everything here must be reachable with Tab except labels, since the two time displays
        // only show text.
        QVERIFY(widget->focusPolicy() & Qt::TabFocus || qobject_cast<QLabel *>(widget));
    }
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(child<QWidget>(w, "prgPlay"));
    QCOMPARE(bar->text(QAccessible::Value), u"00:00:00 / 00:00:00"_qs);

    playFirstEpisode(w);
    // Called directly, so that the time labels and the bar are up to date without waiting for the
    // next regular update.
    w.playback().tick();
    const QLabel *played = child<QLabel>(w, "lblTimePlay");
    QLabel *full = child<QLabel>(w, "lblTimeFull");
    QCOMPARE(accessibleName(child<QWidget>(w, "sbtnStart")), u"일시정지"_qs);
    QCOMPARE(accessibleName(full), u"전체 시간 00:00:03"_qs);
    // Compared with the labels' own texts, as the elapsed time depends on how far playing has got;
    // only the full length, three seconds, is fixed.
    QCOMPARE(bar->text(QAccessible::Value), played->text() + u" / "_qs + full->text());
}

void TestKeyboard::linkOpensOnLeftClickOrEnter()
{
    AppFixture f;
    TfrmMain &w = f.startShown();
    // Has to exist before the first click, or the address would go to the system's browser.
    UrlRecorder urls;
    const QUrl page(
        u"http://apps.example/search/%EC%98%A4%EB%A5%BC%EB%A1%9C%20%EB%9D%BC%EB%94%94%EC%98%A4"_qs);
    QWidget *link = child<QWidget>(w, "lblHomepage");
    const QPoint inside = link->rect().center();

    QTest::mouseClick(link, Qt::RightButton, {}, inside);
    QTest::mouseClick(link, Qt::MiddleButton, {}, inside);
    // Pressed on the label, released beside it: no click.
    QTest::mousePress(link, Qt::LeftButton, {}, inside);
    // Five pixels past the right edge at the same height, so the release falls outside the label.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 5, inside.y()));
    QCOMPARE(urls.opened, QList<QUrl>());

    QTest::mouseClick(link, Qt::LeftButton, {}, inside);
    QCOMPARE(urls.opened, QList<QUrl>{page});

    link->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Return);
    QCOMPARE(urls.opened.size(), 2);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(link);
    QVERIFY(a->actionInterface());
    // This is the way a screen reader activates the link; it must open the same page as the click
    // and the Enter key, making three in all.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(urls.opened, QList<QUrl>({page, page, page}));
    QVERIFY(a->state().focusable && a->state().linked);
}

// The help text comes from a free function, so no window is needed. The list of keys is kept by
// hand: a new shortcut is covered only once its keys are added here.
void TestKeyboard::keyboardHelpListsEveryShortcut()
{
    const QString help = KeyboardHelpText();
    for (const char *keys :
         {"F5",         "Ctrl+P", "Ctrl+S",      "Ctrl+Shift+C", "Space",   "Ctrl+.",
          "Left",       "Right",  "Ctrl+G",      "Ctrl+,",       "Esc",     "Ctrl+Left",
          "Ctrl+Right", "]",      "[",           "Backspace",    "Ctrl+Up", "Ctrl+Down",
          "Ctrl+M",     "Ctrl+R", "Ctrl+PgDown", "Ctrl+PgUp"})
        QVERIFY2(help.contains(QLatin1String(keys)), keys);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
