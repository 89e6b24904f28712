#include "tests/window/window_fixture.h"

#include "window/keyboard_help.h"

#include "player/player_control.h"
#include "player/seek_bar.h"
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

namespace {

const QString kNoSelection = u"RSS 정보가 분석되지 않았거나 %1 항목을 선택하지 않았습니다."_qs;

// Where QDesktopServices sends web addresses during the test.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    UrlRecorder() { QDesktopServices::setUrlHandler(u"http"_qs, this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(u"http"_qs); }
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
    QList<QUrl> opened;
};

TfrmMain &startShown(AppFixture &f)
{
    f.writeIni();
    TfrmMain &w = f.start();
    w.player->setOpenWaitMs(10);
    w.show();
    QApplication::setActiveWindow(&w);
    if (!QTest::qWaitForWindowActive(&w))
        qFatal("the main window did not become active");
    return w;
}

// Keys go where a real key press goes: to the widget with the focus.
void press(TfrmMain &w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(target, key, modifiers);
}

void playFirstEpisode(TfrmMain &w)
{
    w.cmbList->setCurrentIndex(0);
    press(w, Qt::Key_P, Qt::ControlModifier);
    QTRY_COMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Playing));
    QTRY_VERIFY(w.sbtnStart->isEnabled());
}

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
    TfrmMain &w = startShown(f);
    QCOMPARE(QApplication::focusWidget(), w.cmbList); // as before: the list first
    playFirstEpisode(w);

    const QList<QWidget *> expected = {
        w.cmbList,          w.sbtnPlay,   w.sbtnDownload, w.sbtnCopyURL, w.sbtnOpen,
        w.sbtnStart,        w.sbtnStop,   w.prgPlay,      w.lblHomepage, w.sbtnOptions,
        w.sbtnOrloHomepage, w.sbtnReload, w.cmbList};
    QList<QWidget *> visited = {QApplication::focusWidget()};
    for (int i = 1; i < expected.size(); ++i) {
        press(w, Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);
    press(w, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.sbtnReload);

    // A mouse click works as before and leaves the keyboard focus where it was.
    QTest::mouseClick(w.sbtnCopyURL, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), w.sbtnReload);
    QTest::mouseClick(w.prgPlay, Qt::LeftButton, {}, QPoint(1, 5));
    QCOMPARE(QApplication::focusWidget(), w.sbtnReload);
}

void TestKeyboard::focusIsVisible()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    // Reached with Tab from the list: the play and open buttons, the bar, the link.
    const std::pair<QWidget *, int> targets[] = {
        {w.sbtnPlay, 1}, {w.sbtnOpen, 4}, {w.prgPlay, 5}, {w.lblHomepage, 6}};
    for (const auto &[control, tabs] : targets) {
        w.cmbList->setFocus();
        const QImage before = control->grab().toImage();
        for (int i = 0; i < tabs; ++i)
            press(w, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY2(control->grab().toImage() != before, control->metaObject()->className());
        w.cmbList->setFocus();
        QCOMPARE(control->grab().toImage(), before);
    }
}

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
    TfrmMain &w = startShown(f);
    QCOMPARE(QApplication::focusWidget(), w.cmbList);
    f.server.resetCounters();
    press(w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.prompts.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(f.server.feedRequestCount(), feedRequests);
    if (feedRequests)
        QCOMPARE(w.cmbList->count(), int(DemoFeedServer::episodeDates().size()));
}

void TestKeyboard::spaceAndEnterClickTheFocusedButton()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    w.sbtnCopyURL->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    press(w, Qt::Key_Return);
    const QString refusal = kNoSelection.arg(u"복사하고자 하는"_qs);
    QCOMPARE(f.prompts.texts(), QStringList({refusal, refusal}));

    // Ctrl+, and Enter on the options button both open the dialog.
    int shown = 0;
    const auto closeWhenShown = [&] {
        QTimer::singleShot(0, &w.optionsDialog(), [&] {
            shown += w.optionsDialog().isVisible() ? 1 : 0;
            w.optionsDialog().reject();
        });
    };
    closeWhenShown();
    press(w, Qt::Key_Comma, Qt::ControlModifier);
    QApplication::setActiveWindow(&w); // offscreen hands nothing back when the dialog ends
    w.sbtnOptions->setFocus(Qt::TabFocusReason);
    closeWhenShown();
    press(w, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(shown, 2);
}

void TestKeyboard::spacePausesUnlessTheListOrAButtonHasTheFocus()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    playFirstEpisode(w);

    // On the bar and on the link, Space is start/pause.
    for (QWidget *focus : std::initializer_list<QWidget *>{w.prgPlay, w.lblHomepage}) {
        focus->setFocus(Qt::TabFocusReason);
        press(w, Qt::Key_Space);
        QCOMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Paused));
        QCOMPARE(accessibleName(w.sbtnStart), u"재생"_qs);
        press(w, Qt::Key_Space);
        QTRY_COMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Playing));
        QCOMPARE(accessibleName(w.sbtnStart), u"일시정지"_qs);
    }

    // On a button, Space is that button's click: here the copy command, not a pause.
    w.sbtnCopyURL->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    QCOMPARE(f.prompts.shown.back().kind, u"information"_qs);
    QCOMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Playing));

    // On the list, Space opens it.
    w.cmbList->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Space);
    QTRY_VERIFY(w.cmbList->view()->isVisible());
    w.cmbList->hidePopup();
    QCOMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Playing));

    // Ctrl+. stops: back at 0, the play picture.
    press(w, Qt::Key_Period, Qt::ControlModifier);
    QCOMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Stopped));
    QCOMPARE(w.MediaPlayer.position(), 0);
    QCOMPARE(accessibleName(w.sbtnStart), u"재생"_qs);
}

void TestKeyboard::seekBarKeysSeek()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    w.prgPlay->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Right); // nothing open: the guard
    QCOMPARE(w.MediaPlayer.mode(), int(MediaPlayer::NotReady));
    QVERIFY(f.prompts.shown.empty());

    // The 3-second episode: Right stops just short of the end, Left goes back to 0 and plays from
    // there.
    playFirstEpisode(w);
    w.prgPlay->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Right);
    QVERIFY(w.MediaPlayer.position() >= w.MediaPlayer.length() - 1);
    press(w, Qt::Key_Left);
    QVERIFY2(w.MediaPlayer.position() < 1000,
             qPrintable(QString::number(w.MediaPlayer.position())));
    QTRY_COMPARE(w.MediaPlayer.mode(), int(MediaPlayer::Playing));
    QVERIFY(f.prompts.shown.empty());
}

void TestKeyboard::controlsAreNamedForTheirPurpose()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    const struct
    {
        QWidget *widget;
        QAccessible::Role role;
        QString name;
    } expected[] = {
        {w.sbtnReload, QAccessible::Button, u"새로고침"_qs},
        {w.cmbList, QAccessible::ComboBox, u"방송 목록"_qs},
        {w.sbtnPlay, QAccessible::Button, u"재생"_qs},
        {w.sbtnOpen, QAccessible::Button, u"열기"_qs},
        {w.sbtnStart, QAccessible::Button, u"재생"_qs},
        {w.sbtnStop, QAccessible::Button, u"정지"_qs},
        {w.prgPlay, QAccessible::Slider, u"재생 위치"_qs},
        {w.lblTimePlay, QAccessible::StaticText, u"경과 시간 00:00:00"_qs},
        {w.lblTimeFull, QAccessible::StaticText, u"전체 시간 00:00:00"_qs},
        {w.lblHomepage, QAccessible::Link, u"http://apps.example"_qs},
        {w.sbtnOptions, QAccessible::Button, u"설정"_qs},
        {w.sbtnOrloHomepage, QAccessible::Button, u"Orlo"_qs},
    };
    for (const auto &e : expected) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(e.widget);
        QVERIFY(a);
        QCOMPARE(a->role(), e.role);
        QCOMPARE(a->text(QAccessible::Name), e.name);
        QVERIFY(e.widget->focusPolicy() & Qt::TabFocus || qobject_cast<QLabel *>(e.widget));
    }
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(w.prgPlay);
    QCOMPARE(bar->text(QAccessible::Value), u"00:00:00 / 00:00:00"_qs);

    playFirstEpisode(w);
    w.player->TimerTimer();
    QCOMPARE(accessibleName(w.sbtnStart), u"일시정지"_qs);
    QCOMPARE(accessibleName(w.lblTimeFull), u"전체 시간 00:00:03"_qs);
    QCOMPARE(bar->text(QAccessible::Value),
             w.lblTimePlay->text() + u" / "_qs + w.lblTimeFull->text());
}

void TestKeyboard::linkOpensOnLeftClickOrEnter()
{
    AppFixture f;
    TfrmMain &w = startShown(f);
    UrlRecorder urls;
    const QUrl page(
        u"http://apps.example/search/%EC%98%A4%EB%A5%BC%EB%A1%9C%20%EB%9D%BC%EB%94%94%EC%98%A4"_qs);
    QWidget *link = w.lblHomepage;
    const QPoint inside = link->rect().center();

    QTest::mouseClick(link, Qt::RightButton, {}, inside);
    QTest::mouseClick(link, Qt::MiddleButton, {}, inside);
    // Pressed on the label, released beside it: no click.
    QTest::mousePress(link, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(link->width() + 5, inside.y()));
    QCOMPARE(urls.opened, QList<QUrl>());

    QTest::mouseClick(link, Qt::LeftButton, {}, inside);
    QCOMPARE(urls.opened, QList<QUrl>{page});

    link->setFocus(Qt::TabFocusReason);
    press(w, Qt::Key_Return);
    QCOMPARE(urls.opened.size(), 2);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(link);
    QVERIFY(a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(urls.opened, QList<QUrl>({page, page, page}));
    QVERIFY(a->state().focusable && a->state().linked);
}

void TestKeyboard::keyboardHelpListsEveryShortcut()
{
    const QString help = KeyboardHelpText();
    for (const char *keys : {"F5", "Ctrl+P", "Ctrl+S", "Ctrl+Shift+C", "Space", "Ctrl+.", "Left",
                             "Right", "Ctrl+G", "Ctrl+,", "Esc"})
        QVERIFY2(help.contains(QLatin1String(keys)), keys);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
