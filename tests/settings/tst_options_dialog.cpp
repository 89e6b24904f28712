/*
 * Drives a TfrmOptions from outside, finding its controls by object name and setting or clicking
 * them as a user would. Each test builds its own Fixture, so no box, edit or recorded prompt
 * carries over from one test or data row to the next. Values go in through fill() and come back
 * through store(), with sample() supplying two opposite sets of settings to compare. Message boxes
 * and the folder chooser go through ScriptedPrompts, which the tests load with answers beforehand
 * and read afterwards, so a silent path is proved by an empty record.
 */
#include "settings/options_dialog.h"
#include "settings/settings.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using morvane::Settings;
using morvane::TfrmOptions;
using morvane::test::child;
using morvane::test::ScriptedPrompts;

namespace {

// Compared whole with the recorded prompt in iconRule(), so changing the dialog's wording, even a
// blank, means changing it here too.
const QString kIconRule = u"아이콘 표시 설정은 적어도 둘 중 하나는 선택 되어야 합니다."_qs;

// Member order matters. The dialog takes the other two in its constructor, so they must exist
// first. Members are destroyed in reverse, so the dialog goes first and detaches itself from
// mainWindow; declared the other way round, mainWindow would try to delete a child that is not on
// the heap.
struct Fixture
{
    QWidget mainWindow;
    ScriptedPrompts prompts;
    TfrmOptions dialog{prompts, &mainWindow};

    // Takes a QString because the data rows carry names in that type. Without a template argument
    // it finds a control of whatever class. It ends the run on a missing name, since QVERIFY
    // returns void and cannot be used in a function that returns a pointer.
    template <typename T = QWidget> T *control(const QString &name)
    {
        T *w = dialog.findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
};

// The two variants differ in every text and in every flag, so a field that is not carried over
// shows up when one is copied onto the other. Only lastTop and lastLeft are the same in both.
Settings sample(bool flipped)
{
    Settings s;
    // The flipped address ends in a blank and the flipped folder below has Korean letters, so
    // trimming or a lossy conversion in fill() would fail the comparison.
    s.rssUrl = flipped ? u"http://127.0.0.1:1/Feed?x=1 "_qs : u"http://radio.example/rss"_qs;
    s.urlFormat = flipped ? QString() : u"http://podcast.example/#Y4##M2##D2#.mp3"_qs;
    s.savePath = flipped ? u"/없는/폴더"_qs : u"/home/user/"_qs;
    s.saveLastPath = !flipped;
    s.playAfterDown = flipped;
    s.showTaskbar = !flipped;
    s.showTray = flipped;
    s.saveLastPos = !flipped;
    s.lastTop = 11;
    s.lastLeft = 22;
    return s;
}

} // namespace

class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void startsHiddenAndEmpty()
    {
        Fixture f;
        QVERIFY(!f.dialog.isVisible());
        QCOMPARE(f.dialog.parentWidget(), &f.mainWindow);
        QCOMPARE(f.dialog.size(), QSize(421, 355));
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        QCOMPARE(f.dialog.minimumSize(), f.dialog.maximumSize());
        const Qt::WindowFlags flags = f.dialog.windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        for (const QLineEdit *e : f.dialog.findChildren<QLineEdit *>())
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        for (const QCheckBox *c : f.dialog.findChildren<QCheckBox *>())
            QVERIFY2(!c->isChecked(), qPrintable(c->objectName()));
        QVERIFY(child<QPushButton>(f.dialog, "btnOK")->isDefault());
        QVERIFY(f.prompts.shown.empty());
    }

    // Qt Test runs controls() once for each row added here. A y of -1 marks a label that is placed
    // relative to its edit rather than at a fixed point. Its size is left as {}, an invalid QSize
    // of -1 by -1, so the minimum-size check holds for it whatever its width.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QSize>("size");
        // The control's object name doubles as the row's tag, so a failure report names the
        // control.
        const auto row = [](const char *name, const char *parent, const QString &caption, QPoint at,
                            QSize size) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << caption << at << size;
        };
        row("grbRSS", "", u"Orlo RSS 정보"_qs, {3, 1}, {415, 110});
        row("ledtRSSLabel", "grbRSS", u"Orlo RSS URL"_qs, {15, -1}, {});
        row("ledtRSS", "grbRSS", QString(), {15, 37}, {386, 21});
        row("ledtDownURLFmtLabel", "grbRSS", u"Download URL Format"_qs, {15, -1}, {});
        row("ledtDownURLFmt", "grbRSS", QString(), {15, 79}, {386, 21});
        row("GroupBox1", "", u"Orlo MP3"_qs, {3, 115}, {415, 117});
        row("ledtDownPathLabel", "GroupBox1", u"MP3 다운로드 경로"_qs, {15, -1}, {});
        row("ledtDownPath", "GroupBox1", QString(), {15, 39}, {356, 21});
        row("btnDownPath", "GroupBox1", u"..."_qs, {373, 39}, {28, 21});
        row("chkLastDownPath", "GroupBox1", u"마지막 저장 위치 기억"_qs, {15, 67}, {221, 17});
        row("chkPlayAfterDown", "GroupBox1", u"MP3 다운로드 후 바로 재생"_qs, {15, 90}, {221, 17});
        row("grbUI", "", u"사용자 인터페이스"_qs, {3, 238}, {415, 73});
        row("Label1", "grbUI", u"아이콘 표시"_qs, {15, 21}, {63, 13});
        row("chkTaskBarIcon", "grbUI", u"작업표시줄"_qs, {154, 20}, {97, 17});
        row("chkTrayIcon", "grbUI", u"트레이"_qs, {293, 20}, {97, 17});
        row("chkSaveLastPosition", "grbUI", u"프로그램 마지막 위치 저장"_qs, {15, 48}, {161, 17});
        row("btnOK", "", u"확    인"_qs, {263, 325}, {75, 25});
        row("btnCancel", "", u"취    소"_qs, {343, 325}, {75, 25});
    }
    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QPoint, at);
        QFETCH(QSize, size);
        Fixture f;
        f.dialog.show();
        QWidget *w = f.control(name);
        // An empty parent name stands for the dialog itself.
        QWidget *expectedParent = parent.isEmpty() ? &f.dialog : f.control(parent);
        QCOMPARE(w->parentWidget(), expectedParent);

        // Stays empty for line edits, which matches the QString() caption in their rows.
        QString text;
        if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        QCOMPARE(text, caption);

        if (at.y() < 0) {
            // An edit's label sits just above the edit, at its left edge.
            auto *label = qobject_cast<QLabel *>(w);
            QVERIFY(label && label->buddy());
            QCOMPARE(label->x(), label->buddy()->x());
            // QRect::bottom() is the last row inside the rectangle, hence the + 1; the 3 is the
            // gap. For ledtRSS at y 37 the label's bottom() must be 33, leaving rows 34 to 36
            // free.
            QCOMPARE(label->geometry().bottom() + 1 + 3, label->buddy()->y());
        } else {
            QCOMPARE(w->pos(), at);
        }

        // A caption that the desktop's font makes wider grows its control, within its group;
        // nothing is ever smaller than designed.
        QVERIFY2(w->width() >= size.width() && w->height() >= size.height(),
                 qPrintable(u"%1x%2"_qs.arg(w->width()).arg(w->height())));
        // geometry() is in the parent's coordinates, so it compares directly with the parent's own
        // rect().
        QVERIFY(expectedParent->rect().contains(w->geometry()));
        if (qobject_cast<QLabel *>(w) || qobject_cast<QCheckBox *>(w)) {
            QVERIFY2(w->sizeHint().width() <= w->width(),
                     qPrintable(u"needs %1, has %2"_qs.arg(w->sizeHint().width()).arg(w->width())));
        } else if (auto *b = qobject_cast<QPushButton *>(w)) {
            // Buttons are measured by their text plus 8 pixels in all for the edges, not by
            // sizeHint(). At a width of 28, btnDownPath has 20 pixels for its dots.
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width());
        }
    }

    // The captions keep their blanks on screen; a screen reader says the word.
    void buttonsReadWithoutTheBlanks()
    {
        Fixture f;
        QCOMPARE(child<QPushButton>(f.dialog, "btnOK")->text(), u"확    인"_qs);
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QPushButton>(f.dialog, "btnOK"))
                     ->text(QAccessible::Name),
                 u"확인"_qs);
        QCOMPARE(QAccessible::queryAccessibleInterface(child<QPushButton>(f.dialog, "btnCancel"))
                     ->text(QAccessible::Name),
                 u"취소"_qs);
    }

    // The font is set before the fixture exists, so the dialog is built with it. The inner block
    // destroys the dialog before the old font comes back.
    void captionsFitALargerFont()
    {
        const QFont before = QApplication::font();
        QFont large = before;
        large.setPointSize(12);
        QApplication::setFont(large);
        {
            Fixture f;
            QList<QWidget *> captioned;
            for (QLabel *l : f.dialog.findChildren<QLabel *>())
                captioned << l;
            for (QCheckBox *c : f.dialog.findChildren<QCheckBox *>())
                captioned << c;
            // Four labels and five check boxes. The count keeps the loop from passing on an empty
            // or shortened list; a new label or check box has to be added to it.
            QCOMPARE(captioned.size(), 9);
            for (const QWidget *w : captioned) {
                QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
                QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                         qPrintable(w->objectName()));
            }
            // These two boxes share a row, so growth could make them overlap. As designed, the
            // left one spans 154 to 250 and the right one starts at 293, which leaves 42 pixels to
            // grow.
            QVERIFY(child<QCheckBox>(f.dialog, "chkTaskBarIcon")->geometry().right() <
                    child<QCheckBox>(f.dialog, "chkTrayIcon")->x());
        }
        QApplication::setFont(before);
    }

    // The focus chain is a ring that also holds widgets Tab never stops at, so the walk starts at
    // ledtRSS, keeps only those with TabFocus and ends on coming round. The test is at the loop's
    // foot because start and end are the same widget.
    void tabOrder()
    {
        Fixture f;
        f.dialog.show();
        QStringList order;
        QWidget *w = child<QLineEdit>(f.dialog, "ledtRSS");
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != child<QLineEdit>(f.dialog, "ledtRSS"));
        // This is not the order on screen: the icon boxes and both buttons come before the
        // download group.
        const QStringList expected = {
            u"ledtRSS"_qs,     u"ledtDownURLFmt"_qs,      u"chkTaskBarIcon"_qs,
            u"chkTrayIcon"_qs, u"chkSaveLastPosition"_qs, u"btnOK"_qs,
            u"btnCancel"_qs,   u"ledtDownPath"_qs,        u"chkLastDownPath"_qs,
            u"btnDownPath"_qs, u"chkPlayAfterDown"_qs};
        QCOMPARE(order, expected);
    }

    void fillAndStore_data()
    {
        QTest::addColumn<bool>("flipped");
        QTest::addColumn<bool>("leftTaskbar");
        QTest::addColumn<bool>("leftTray");
        // What an earlier showing left in the icon boxes; passing through "both off" while
        // filling must not bring up the rule's message or alter a box.
        QTest::newRow("as left") << false << true << false;
        QTest::newRow("opposite of what was left") << true << true << false;
        QTest::newRow("both were on") << true << true << true;
    }
    void fillAndStore()
    {
        QFETCH(bool, flipped);
        QFETCH(bool, leftTaskbar);
        QFETCH(bool, leftTray);
        Fixture f;
        // Every row leaves the taskbar box on, so this preparation never reaches "both off" and
        // the prompt record is still empty when fill() runs.
        child<QCheckBox>(f.dialog, "chkTaskBarIcon")->setChecked(leftTaskbar);
        child<QCheckBox>(f.dialog, "chkTrayIcon")->setChecked(leftTray);
        const Settings in = sample(flipped);
        f.dialog.fill(in);

        QCOMPARE(child<QLineEdit>(f.dialog, "ledtRSS")->text(), in.rssUrl);
        QCOMPARE(child<QLineEdit>(f.dialog, "ledtDownURLFmt")->text(), in.urlFormat);
        QCOMPARE(child<QLineEdit>(f.dialog, "ledtDownPath")->text(), in.savePath);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkLastDownPath")->isChecked(), in.saveLastPath);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkPlayAfterDown")->isChecked(), in.playAfterDown);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkTaskBarIcon")->isChecked(), in.showTaskbar);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkTrayIcon")->isChecked(), in.showTray);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkSaveLastPosition")->isChecked(), in.saveLastPos);
        QVERIFY(f.prompts.shown.empty());

        // Everything but the feed address and the window position goes back.
        Settings out = sample(!flipped);
        const QString oldRss = out.rssUrl;
        f.dialog.store(out);
        QCOMPARE(out.rssUrl, oldRss);
        QCOMPARE(out.urlFormat, in.urlFormat);
        QCOMPARE(out.savePath, in.savePath);
        QCOMPARE(out.saveLastPath, in.saveLastPath);
        QCOMPARE(out.playAfterDown, in.playAfterDown);
        QCOMPARE(out.showTaskbar, in.showTaskbar);
        QCOMPARE(out.showTray, in.showTray);
        QCOMPARE(out.saveLastPos, in.saveLastPos);
        QCOMPARE(out.lastTop, 11);
        QCOMPARE(out.lastLeft, 22);
    }

    void fillWithBothIconsOff()
    {
        // A hand-edited file can hold both off; the dialog shows it as it is, silently.
        Fixture f;
        // One box is switched on first so that fill() really has to turn the last one off, the
        // very change that brings up the message when a user makes it.
        child<QCheckBox>(f.dialog, "chkTaskBarIcon")->setChecked(true);
        Settings s = sample(false);
        s.showTaskbar = false;
        s.showTray = false;
        f.dialog.fill(s);
        QVERIFY(!child<QCheckBox>(f.dialog, "chkTaskBarIcon")->isChecked());
        QVERIFY(!child<QCheckBox>(f.dialog, "chkTrayIcon")->isChecked());
        QVERIFY(f.prompts.shown.empty());
    }

    // The rule holds however a box changes: only the mouse and the space bar click, a screen
    // reader's Toggle action and code only toggle.
    void iconRule_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("taskbar");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("taskbarAfter");
        QTest::addColumn<bool>("trayAfter");
        // Four ways of changing a box times four situations gives sixteen rows.
        for (const char *how : {"mouse", "space", "Toggle action", "setChecked"}) {
            // Returns the row with its first column already filled; the caller streams the other
            // six in the order declared above.
            const auto row = [how](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", how, name) << QString::fromLatin1(how);
            };
            // A refused change ends where it began: the message appears and the box is on again,
            // with the other box untouched.
            row("the only taskbar box off")
                << true << false << u"chkTaskBarIcon"_qs << true << true << false;
            row("the only tray box off")
                << false << true << u"chkTrayIcon"_qs << true << false << true;
            row("one of two off") << true << true << u"chkTaskBarIcon"_qs << false << false << true;
            row("the other one on") << true << false << u"chkTrayIcon"_qs << false << true << true;
        }
    }
    void iconRule()
    {
        QFETCH(QString, how);
        QFETCH(bool, taskbar);
        QFETCH(bool, tray);
        QFETCH(QString, changed);
        QFETCH(bool, message);
        QFETCH(bool, taskbarAfter);
        QFETCH(bool, trayAfter);
        Fixture f;
        // Preparing the boxes must raise no message, or the count below would be off. For the row
        // with only the tray on, the taskbar box is already clear, so setChecked(false) changes
        // nothing and emits nothing.
        child<QCheckBox>(f.dialog, "chkTaskBarIcon")->setChecked(taskbar);
        child<QCheckBox>(f.dialog, "chkTrayIcon")->setChecked(tray);
        f.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
        auto *box = f.control<QCheckBox>(changed);
        if (how == u"mouse"_qs) {
            QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        } else if (how == u"space"_qs) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        } else if (how == u"Toggle action"_qs) {
            QAccessibleActionInterface *actions =
                QAccessible::queryAccessibleInterface(box)->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            actions->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            box->setChecked(!box->isChecked());
        }
        // Comparing the whole list also catches a second message, such as one raised by switching
        // the box back on.
        QCOMPARE(f.prompts.texts(), message ? QStringList{kIconRule} : QStringList());
        if (message)
            QCOMPARE(f.prompts.shown.front().kind, u"message"_qs);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkTaskBarIcon")->isChecked(), taskbarAfter);
        QCOMPARE(child<QCheckBox>(f.dialog, "chkTrayIcon")->isChecked(), trayAfter);
        // What a screen reader reads back is the box's real state.
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->state().checked,
                 box == child<QCheckBox>(f.dialog, "chkTaskBarIcon") ? taskbarAfter : trayAfter);
        QVERIFY(f.dialog.isVisible());
    }

    void folderChooser_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("edit");
        QTest::newRow("cancelled") << QString() << u"/old/곳/"_qs;
        QTest::newRow("chosen") << u"/srv/팟캐스트"_qs << u"/srv/팟캐스트"_qs;
    }
    void folderChooser()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, edit);
        Fixture f;
        Settings s = sample(false);
        s.savePath = u"/old/곳/"_qs;
        f.dialog.fill(s);
        // With no folder queued, the chooser counts as cancelled and the edit must keep its old
        // text.
        if (!chosen.isEmpty())
            f.prompts.folders.push_back(chosen);
        child<QPushButton>(f.dialog, "btnDownPath")->click();
        // Checked for the cancelled row too, which proves that the chooser was opened at all.
        QCOMPARE(f.prompts.lastFolderTitle, u"MP3를 저장할 폴더를 선택하세요."_qs);
        QCOMPARE(child<QLineEdit>(f.dialog, "ledtDownPath")->text(), edit);
        // Only the edit changes until the dialog ends with OK.
        QCOMPARE(s.savePath, u"/old/곳/"_qs);
    }

    void centredAtEveryShowing()
    {
        Fixture f;
        // Sum of the horizontal and vertical distance between the two centres. Up to 2 is accepted
        // because QRect::center() drops halves: edges 150 and 605 give 377, not 377.5.
        const auto offCentre = [&f] {
            return (f.dialog.geometry().center() - f.mainWindow.geometry().center())
                .manhattanLength();
        };
        f.mainWindow.setGeometry(150, 250, 456, 75);
        f.mainWindow.show();
        f.dialog.show();
        QVERIFY(offCentre() <= 2);
        f.dialog.move(5, 5); // the user drags it away
        f.dialog.hide();
        // The main window moves as well, by 150 across and 50 up, so a dialog that returned to its
        // first place would be 200 off and fail.
        f.mainWindow.move(300, 200);
        f.dialog.show();
        QVERIFY2(offCentre() <= 2, qPrintable(u"%1"_qs.arg(offCentre())));
    }

    void ending_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key"); // 0: the title bar's close box
        QTest::addColumn<int>("result");
        // Must equal the code ending() passes to done(), and differ from Accepted (1) and Rejected
        // (0).
        constexpr int stillOpen = 99;
        QTest::newRow("Escape in an edit") << u"ledtRSS"_qs << int(Qt::Key_Escape) << stillOpen;
        QTest::newRow("Escape on a box") << u"chkTrayIcon"_qs << int(Qt::Key_Escape) << stillOpen;
        QTest::newRow("Return in an edit")
            << u"ledtDownPath"_qs << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("Enter in an edit")
            << u"ledtRSS"_qs << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Return on a box")
            << u"chkSaveLastPosition"_qs << int(Qt::Key_Return) << int(QDialog::Accepted);
        // The focused button takes Return ahead of the default OK button.
        QTest::newRow("Return on the focused Cancel")
            << u"btnCancel"_qs << int(Qt::Key_Return) << int(QDialog::Rejected);
        QTest::newRow("close box") << u"ledtRSS"_qs << 0 << int(QDialog::Rejected);
    }
    void ending()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        Fixture f;
        f.mainWindow.setGeometry(150, 250, 456, 75);
        f.mainWindow.show();
        bool stayedOpen = false;
        // exec() blocks until the dialog ends, so the key press is queued beforehand and runs
        // inside its event loop. Capturing locals by reference works because exec() returns before
        // they go out of scope.
        QTimer::singleShot(0, &f.dialog, [&] {
            QWidget *w = f.control(focus);
            w->setFocus();
            if (key == 0)
                f.dialog.close();
            else
                QTest::keyClick(w, Qt::Key(key),
                                key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            stayedOpen = f.dialog.isVisible();
            // An ignored key leaves the dialog open, and exec() would then never return; this ends
            // it with a code of its own.
            if (stayedOpen)
                f.dialog.done(99);
        });
        QCOMPARE(f.dialog.exec(), result);
        QCOMPARE(stayedOpen, result == 99);
        QVERIFY(f.prompts.shown.empty());
        // Centred over the main window.
        QVERIFY(
            (f.dialog.geometry().center() - f.mainWindow.geometry().center()).manhattanLength() <=
            2);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestOptionsDialog)
#include "tst_options_dialog.moc"
