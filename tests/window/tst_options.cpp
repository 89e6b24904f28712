/*
 * Drives the options dialog through its own controls and checks what closing it does to the
 * settings in memory, the settings file, the feed requests and the tray icon. A test writes a
 * settings file, brings up the main window through AppFixture and hands runOptions a lambda that
 * edits and closes the dialog. The checks after it compare the window, the server's request count
 * and the recorded prompts with values taken beforehand. Saving happens both at OK and at the
 * program's end, so several tests look at the file or the prompts at both points.
 */
#include "tests/window/window_fixture.h"

#include "feed/title_date.h"
#include "platform/text_codec.h"
#include "settings/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;

namespace {

// Opens the options from the main window's button and runs `script` inside the modal showing.
// A script that leaves the dialog open (a failed check) is ended with Cancel so the test goes on.
// Returns whether the script ran at all.
bool runOptions(TfrmMain &w, const std::function<void(TfrmOptions &)> &script)
{
    bool ran = false;
    TfrmOptions &dialog = w.optionsDialog();
    // The timer has to be queued before the click. The click returns only once the modal showing
    // has ended, and the event loop of that showing is what fires the timer and so runs the
    // script.
    QTimer::singleShot(0, &dialog, [&] {
        ran = true;
        script(dialog);
        // A failing QVERIFY or QCOMPARE in a script returns from the lambda alone, not from the
        // test. The failure is recorded, but the dialog would stay open and the click below would
        // not come back.
        if (dialog.isVisible())
            dialog.reject();
    });
    child<QToolButton>(w, "sbtnOptions")->click();
    return ran;
}

// With no episodes listed this gives an empty string instead of calling front() on an empty list,
// so a comparison fails with a readable message rather than a crash.
QString firstAddress(const TfrmMain &w)
{
    return w.episodes().empty() ? QString() : FromAnsi(w.episodes().front().mp3Url);
}

// The first episode's address as `format` expands it.
QString addressWith(const QString &format)
{
    // Relies on the server's first date being that of the first listed episode. feedAndTemplate
    // checks this against the loaded list before it changes anything.
    const QDate d = DemoFeedServer::episodeDates().front();
    return FromAnsi(MakeMp3Url(format, d.year(), d.month(), d.day()));
}

// Compares field by field, so a field added to Settings goes unnoticed by these tests until it is
// added here as well.
bool sameSettings(const Settings &a, const Settings &b)
{
    return a.rssUrl == b.rssUrl && a.urlFormat == b.urlFormat && a.savePath == b.savePath &&
           a.saveLastPath == b.saveLastPath && a.playAfterDown == b.playAfterDown &&
           a.showTaskbar == b.showTaskbar && a.showTray == b.showTray &&
           a.saveLastPos == b.saveLastPos && a.lastTop == b.lastTop && a.lastLeft == b.lastLeft;
}

// The first mismatch returns from this helper only. The calling script carries on and still
// reaches its own button click, while the test is already marked as failed.
void checkFilledFrom(const TfrmOptions &d, const Settings &s)
{
    QCOMPARE(child<QLineEdit>(d, "ledtRSS")->text(), s.rssUrl);
    QCOMPARE(child<QLineEdit>(d, "ledtDownURLFmt")->text(), s.urlFormat);
    QCOMPARE(child<QLineEdit>(d, "ledtDownPath")->text(), s.savePath);
    QCOMPARE(child<QCheckBox>(d, "chkLastDownPath")->isChecked(), s.saveLastPath);
    QCOMPARE(child<QCheckBox>(d, "chkPlayAfterDown")->isChecked(), s.playAfterDown);
    QCOMPARE(child<QCheckBox>(d, "chkTaskBarIcon")->isChecked(), s.showTaskbar);
    QCOMPARE(child<QCheckBox>(d, "chkTrayIcon")->isChecked(), s.showTray);
    QCOMPARE(child<QCheckBox>(d, "chkSaveLastPosition")->isChecked(), s.saveLastPos);
}

// Every control away from what the settings hold.
void editEverything(TfrmOptions &d)
{
    // Appending to the present text makes the address differ whatever it was, whereas the two
    // edits below get fixed texts.
    child<QLineEdit>(d, "ledtRSS")
        ->setText(child<QLineEdit>(d, "ledtRSS")->text() + u"&edited=1"_qs);
    child<QLineEdit>(d, "ledtDownURLFmt")->setText(u"http://elsewhere.example/#D#.mp3"_qs);
    child<QLineEdit>(d, "ledtDownPath")->setText(u"/edited/폴더"_qs);
    for (QCheckBox *box :
         {child<QCheckBox>(d, "chkLastDownPath"), child<QCheckBox>(d, "chkPlayAfterDown"),
          child<QCheckBox>(d, "chkSaveLastPosition")})
        box->setChecked(!box->isChecked());
    // The icon pair to another pair the rule allows, never through both off.
    const bool taskbar = child<QCheckBox>(d, "chkTaskBarIcon")->isChecked();
    // Both states are read before either box is touched, because the branches below decide by the
    // original pair and not by the one being built.
    const bool tray = child<QCheckBox>(d, "chkTrayIcon")->isChecked();
    if (!taskbar)
        child<QCheckBox>(d, "chkTaskBarIcon")->setChecked(true);
    if (!tray)
        child<QCheckBox>(d, "chkTrayIcon")->setChecked(true);
    // Both boxes are on at this point, so one can go off without leaving the pair empty. Taskbar
    // on and tray off ends as off and on; both on ends as off and on; taskbar off and tray on ends
    // as on and off. Each result differs from its start.
    if (taskbar)
        child<QCheckBox>(d, "chkTaskBarIcon")->setChecked(false);
    else if (tray)
        child<QCheckBox>(d, "chkTrayIcon")->setChecked(false);
}

} // namespace

// Every test slot builds its own AppFixture, so settings file, feed server and prompts start
// fresh. A slot with a partner ending in _data runs once for each row that the partner adds.
class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    // OK on untouched controls still applies the settings, which the tray icon coming back proves,
    // but it must not load the feed again or change a value.
    void okWithoutChange()
    {
        AppFixture f;
        // The tray icon has to be on in the settings, otherwise applying them would have nothing
        // visible to restore.
        f.writeIni("[UI]\nShowTray=1\n");
        TfrmMain &w = f.start();
        const Settings before = w.settings();
        const QString address = firstAddress(w);
        QSystemTrayIcon *tray = child<QSystemTrayIcon>(w, "TrayIcon");
        QVERIFY(tray->isVisible());
        // Out of step with the settings, so that applying them again shows.
        tray->hide();
        // Taken after the start, whose own feed load is thereby left out of the comparison.
        const int requests = f.server.feedRequestCount();

        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            QVERIFY(d.isModal());
            QCOMPARE(d.windowTitle(), u"Morvane v2 환경설정"_qs);
            checkFilledFrom(d, before);
            child<QPushButton>(d, "btnOK")->click();
        }));
        // The address in the edit equals the stored one, so OK sends no feed request.
        QCOMPARE(f.server.feedRequestCount(), requests);
        QVERIFY(sameSettings(w.settings(), before));
        QCOMPARE(firstAddress(w), address);
        QVERIFY(tray->isVisible());
        QVERIFY(f.prompts.shown.empty());

        // The caption is made from the application's name at every showing.
        QCoreApplication::setApplicationName(u"다른 제목"_qs);
        QVERIFY(runOptions(w, [](TfrmOptions &d) {
            QCOMPARE(d.windowTitle(), u"다른 제목 환경설정"_qs);
            child<QPushButton>(d, "btnCancel")->click();
        }));
    }

    // Changes each value except the feed address, which keeps a reload out of this test, and
    // follows the values into memory, onto the screen and into the file.
    void okStoresEveryValue()
    {
        AppFixture f;
        f.writeIni();
        TfrmMain &w = f.start();
        const QByteArray iniBefore = f.iniText();
        const QString folder = f.dir.filePath(u"내 MP3"_qs);
        // The answer for the folder prompt must be queued before the script runs, because
        // btnDownPath asks for it during the click.
        f.prompts.folders.push_back(folder);
        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            child<QLineEdit>(d, "ledtDownURLFmt")->setText(u"http://elsewhere.example/#D#.mp3"_qs);
            child<QPushButton>(d, "btnDownPath")->click();
            child<QCheckBox>(d, "chkLastDownPath")->setChecked(false);
            child<QCheckBox>(d, "chkPlayAfterDown")->setChecked(true);
            // The tray box goes on before the taskbar box goes off, so the pair is not both off
            // between the two steps.
            child<QCheckBox>(d, "chkTrayIcon")->setChecked(true);
            child<QCheckBox>(d, "chkTaskBarIcon")->setChecked(false);
            child<QCheckBox>(d, "chkSaveLastPosition")->setChecked(false);
            child<QPushButton>(d, "btnOK")->click();
        }));
        const Settings &s = w.settings();
        QCOMPARE(s.urlFormat, u"http://elsewhere.example/#D#.mp3"_qs);
        QCOMPARE(s.savePath, folder);
        QVERIFY(!s.saveLastPath);
        QVERIFY(s.playAfterDown);
        QVERIFY(!s.showTaskbar);
        QVERIFY(s.showTray);
        QVERIFY(!s.saveLastPos);
        // No window position is held here; -1 is also what lastTop has after a start that could
        // not read its file.
        QCOMPARE(s.lastTop, -1);
        // The icon shows right after OK, without a new start.
        QVERIFY(child<QSystemTrayIcon>(w, "TrayIcon")->isVisible());
        QVERIFY(f.prompts.shown.empty());

        // In the file while the program still runs (a crash loses nothing), and again at the end.
        const QByteArrayList lines = {"Format=http://elsewhere.example/#D#.mp3",
                                      "SavePath=" + folder.toUtf8(),
                                      "SaveLastPath=0",
                                      "PlayAfterDown=1",
                                      "ShowTaskbar=0",
                                      "ShowTray=1",
                                      "SaveLastPos=0"};
        // Collects the expected lines that the file lacks, so a failed comparison prints exactly
        // those. If only the tray value were wrong, the result would be "ShowTray=1". The added
        // line break pins the end of the value: "ShowTray=10" would not pass for "ShowTray=1".
        const auto missing = [&] {
            const QByteArray ini = f.iniText();
            QByteArrayList out;
            for (const QByteArray &line : lines)
                if (!ini.contains(QByteArray(line + '\n')))
                    out << line;
            return out.join(' ');
        };
        QCOMPARE(missing(), QByteArray());
        f.finish();
        QCOMPARE(missing(), QByteArray());
        QVERIFY(f.prompts.shown.empty());
    }

    // A file that cannot be written after OK gets the end's message, at OK already.
    void okReportsAFailedSave()
    {
        AppFixture f;
        f.writeIni();
        TfrmMain &w = f.start();
        // The file's place is taken by a folder: no save can replace it, even as root.
        QFile::remove(f.iniPath());
        // The inner folder makes the directory at the file's path non-empty, so it cannot simply
        // be removed as an empty one to make room for the file.
        QVERIFY(QDir(f.dir.path()).mkpath(u"morvane.ini/keep"_qs));
        QVERIFY(runOptions(w, [](TfrmOptions &d) {
            child<QCheckBox>(d, "chkPlayAfterDown")
                ->setChecked(!child<QCheckBox>(d, "chkPlayAfterDown")->isChecked());
            child<QPushButton>(d, "btnOK")->click();
        }));
        // One message after OK, and the end adds the second, so a failure at OK does not stop the
        // end from trying and reporting again.
        QCOMPARE(f.prompts.texts(u"error"_qs).size(), 1);
        f.finish();
        const QStringList errors = f.prompts.texts(u"error"_qs);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.front(), errors.back());
        QVERIFY2(errors.front().startsWith(u"설정 파일을 저장하지 못했습니다."_qs) &&
                     errors.front().contains(f.iniPath()),
                 qPrintable(errors.front()));
        // The folder is still there, so neither attempt cleared the path.
        QVERIFY(QFileInfo(f.iniPath()).isDir());
    }

    // A settings file that was there but could not be read at start is never written in that
    // run: not at OK, not at the end, also once it could be read again. OK still applies.
    void unreadFileIsNotWritten_data()
    {
        // The two kinds fail differently: one is an ordinary file of more than 5 MB, the other is
        // not a regular file at all. Opening a pipe for reading normally blocks until a writer
        // comes, so a load that simply opened it would hang the test.
        QTest::addColumn<QString>("kind");
        QTest::newRow("too large") << u"too large"_qs;
        QTest::newRow("pipe") << u"pipe"_qs;
    }
    void unreadFileIsNotWritten()
    {
        QFETCH(QString, kind);
        AppFixture f;
        if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(f.iniPath()).constData(), 0600), 0);
        else
            f.writeIni("[UI]\nLastTop=40\n" + QByteArray(5 << 20, '\n'));
        // The start's first step, without the feed: the defaults name no loopback address.
        TfrmMain &w = f.build();
        w.LoadSettings();
        const QStringList notices = f.prompts.texts(u"error"_qs);
        // The notice comes at loading, before any dialog is opened, and tells the user that this
        // run will not save.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(u"저장하지 않습니다"_qs) && notices[0].contains(f.iniPath()),
                 qPrintable(notices[0]));
        // LastTop=40 stands at the very top of the large file, so a load that kept the part it had
        // read would show 40 here instead of the default.
        QCOMPARE(w.settings().lastTop, -1);

        // Readable by now: what it holds was still never seen.
        QFile::remove(f.iniPath());
        f.writeIni("[UI]\nLastTop=40\n");
        // These bytes are the reference for the end of the test. LastTop=40 differs from the -1 in
        // memory, so a save would also change that line.
        const QByteArray before = f.iniText();
        const bool lastPath = w.settings().saveLastPath;
        QVERIFY(runOptions(w, [](TfrmOptions &d) {
            child<QCheckBox>(d, "chkLastDownPath")
                ->setChecked(!child<QCheckBox>(d, "chkLastDownPath")->isChecked());
            child<QPushButton>(d, "btnOK")->click();
        }));
        // The new value holds for the running program although it does not reach the file.
        QCOMPARE(w.settings().saveLastPath, !lastPath);
        f.finish();
        QCOMPARE(f.iniText(), before);
        // Just the notice from loading: neither OK nor the end reports the save that was left out.
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    }

    // The reload column is the expectation. It follows the address alone, never the template.
    void feedAndTemplate_data()
    {
        QTest::addColumn<QString>("rssCase"); // "same", "upper scheme", "extra query"
        QTest::addColumn<bool>("newTemplate");
        QTest::addColumn<bool>("reload");
        // Scheme letters do not matter to HTTP, so the server is still reached, but the address is
        // compared as text and the new spelling counts as a change.
        QTest::newRow("only the letter case of the address") << u"upper scheme"_qs << false << true;
        QTest::newRow("only the template") << u"same"_qs << true << false;
        QTest::newRow("address and template") << u"extra query"_qs << true << true;
    }
    // Shows the order of work at OK: the address is stored, a changed one is loaded, and the
    // template takes effect afterwards. The list therefore keeps its old addresses until the
    // following load.
    void feedAndTemplate()
    {
        QFETCH(QString, rssCase);
        QFETCH(bool, newTemplate);
        QFETCH(bool, reload);
        AppFixture f;
        f.writeIni();
        TfrmMain &w = f.start();
        const QString oldFormat = w.settings().urlFormat;
        const QString oldAddress = firstAddress(w);
        // Proves that addressWith agrees with the window's own expansion before the later checks
        // lean on it.
        QCOMPARE(oldAddress, addressWith(oldFormat));
        QString rss = w.settings().rssUrl;
        if (rssCase == u"upper scheme"_qs)
            rss.replace(0, 4, u"HTTP"_qs);
        else if (rssCase == u"extra query"_qs)
            rss += u"&page=2"_qs;
        // The "/other/" path makes the new addresses differ from the old ones for the same dates,
        // so the last check can tell which template was used.
        const QString format =
            newTemplate ? f.server.baseUrl() + u"/other/#Y4#-#M#-#D#.mp3"_qs : oldFormat;
        const int requests = f.server.feedRequestCount();

        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            child<QLineEdit>(d, "ledtRSS")->setText(rss);
            child<QLineEdit>(d, "ledtDownURLFmt")->setText(format);
            // Return in an edit has to act as OK. No button is pressed here, so the stored values
            // below depend on it.
            QTest::keyClick(child<QLineEdit>(d, "ledtRSS"), Qt::Key_Return);
        }));
        QCOMPARE(f.server.feedRequestCount(), requests + (reload ? 1 : 0));
        QCOMPARE(w.settings().rssUrl, rss);
        QCOMPARE(w.settings().urlFormat, format);
        // Whether reloaded or not, the listed addresses come from the old template.
        QCOMPARE(child<QComboBox>(w, "cmbList")->count(),
                 int(DemoFeedServer::episodeDates().size()));
        QCOMPARE(firstAddress(w), oldAddress);
        QVERIFY(f.prompts.shown.empty());

        // The next load takes the new one.
        QTest::mouseClick(child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
        // In the row without a new template both formats are equal and the address simply stays
        // the same.
        QCOMPARE(firstAddress(w), addressWith(format));
    }

    void nothingChangesWithoutOk_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("Cancel") << u"cancel"_qs;
        QTest::newRow("close box") << u"close"_qs;
        QTest::newRow("folder chosen, then Cancel") << u"folder"_qs;
    }
    // Each row leaves the dialog by another way than OK, after edits that would show in the
    // settings, the file, the request count or the tray icon if they were applied.
    void nothingChangesWithoutOk()
    {
        QFETCH(QString, ending);
        AppFixture f;
        f.writeIni("[UI]\nShowTray=1\n");
        TfrmMain &w = f.start();
        QSystemTrayIcon *tray = child<QSystemTrayIcon>(w, "TrayIcon");
        // Put out of step with ShowTray=1 on purpose: if leaving the dialog applied the settings,
        // the icon would come back.
        tray->hide();
        const Settings before = w.settings();
        const QByteArray iniBefore = f.iniText();
        const int requests = f.server.feedRequestCount();
        f.prompts.folders.push_back(f.dir.path());

        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            if (ending == u"folder"_qs) {
                child<QPushButton>(d, "btnDownPath")->click();
                // The chosen folder goes into the edit at once, but it is no more than an edited
                // text until OK.
                QCOMPARE(child<QLineEdit>(d, "ledtDownPath")->text(), f.dir.path());
            } else {
                editEverything(d);
            }
            if (ending == u"close"_qs)
                d.close();
            else
                child<QPushButton>(d, "btnCancel")->click();
        }));
        QVERIFY(sameSettings(w.settings(), before));
        QCOMPARE(f.iniText(), iniBefore);
        QCOMPARE(f.server.feedRequestCount(), requests);
        QVERIFY(!tray->isVisible()); // nothing applied
        QVERIFY(f.prompts.shown.empty());

        // The next showing fills every control from the settings again.
        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            // The controls were left with edited values, so this fails if a showing reuses what
            // the previous one left in them.
            checkFilledFrom(d, before);
            child<QPushButton>(d, "btnCancel")->click();
        }));
        QVERIFY(f.prompts.shown.empty());
    }

    // When the reload at OK fails, the work stops halfway: the address is kept and saved, and the
    // values that would be applied after the reload stay as they were.
    void failingReload()
    {
        AppFixture f;
        f.writeIni();
        TfrmMain &w = f.start();
        const Settings before = w.settings();
        // Set only after the start, so that the first load succeeds and the failure belongs to the
        // dialog's reload.
        f.server.setFeedStatus(500);
        const QString rss = before.rssUrl + u"&page=2"_qs;

        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            editEverything(d);
            // Replaces the address that editEverything typed, so that the exact new one can be
            // expected below.
            child<QLineEdit>(d, "ledtRSS")->setText(rss);
            child<QPushButton>(d, "btnOK")->click();
        }));
        QCOMPARE(f.prompts.texts(u"error"_qs).size(), 1);
        QVERIFY2(f.prompts.shown.front().text.contains(u"500"_qs),
                 qPrintable(f.prompts.shown.front().text));
        // Only the address took the new value; nothing after the reload ran.
        Settings expected = before;
        expected.rssUrl = rss;
        QVERIFY(sameSettings(w.settings(), expected));
        // findChild gives null when there is no such icon, and that is as good a result here as a
        // hidden one.
        const auto *tray = w.findChild<QSystemTrayIcon *>(u"TrayIcon"_qs);
        QVERIFY(!tray || !tray->isVisible());
        // The new address is in the file already, the values not applied are not.
        const QByteArray ini = f.iniText();
        QVERIFY2(ini.contains(QByteArray("URL=" + rss.toUtf8() + '\n')), ini.constData());
        // The template typed by editEverything is looked for by its beginning, so any form of it
        // in the file would be found.
        QVERIFY(!ini.contains("Format=http://elsewhere.example/"));

        // The dialog opens normally afterwards, with the new address.
        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            checkFilledFrom(d, expected);
            child<QPushButton>(d, "btnCancel")->click();
        }));
    }

    // Triggering the tray's options item while the dialog is open must neither close it nor fill
    // the controls again, which would lose what the user has typed.
    void trayItemWhileOpen()
    {
        AppFixture f;
        f.writeIni("[UI]\nShowTray=1\n");
        TfrmMain &w = f.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int shows = 0;
        QVERIFY(runOptions(w, [&](TfrmOptions &d) {
            ++shows;
            child<QLineEdit>(d, "ledtRSS")->setText(u"typed, not yet confirmed"_qs);
            child<QAction>(w, "pmnuOptions")->trigger();
            QVERIFY(d.isVisible());
            QCOMPARE(child<QLineEdit>(d, "ledtRSS")->text(), u"typed, not yet confirmed"_qs);
            child<QPushButton>(d, "btnCancel")->click();
        }));
        QCOMPARE(shows, 1);
        QVERIFY(f.prompts.shown.empty());

        // Closed again, the tray item shows it as the button does.
        bool ran = false;
        // runOptions always clicks the button, so its timer is repeated by hand for the tray item.
        // Here ran holds whether the dialog was visible, not merely that the timer fired.
        QTimer::singleShot(0, &w.optionsDialog(), [&] {
            ran = w.optionsDialog().isVisible();
            w.optionsDialog().reject();
        });
        child<QAction>(w, "pmnuOptions")->trigger();
        QVERIFY(ran);
    }

    // Texts longer than their edits open scrolled to their first character, not to the end.
    void editsShowTheirStart()
    {
        AppFixture f;
        const QString longPart = QString(120, u'x');
        f.writeIni("[MP3]\nSavePath=" + (u"/home/청취자/"_qs + longPart + u"/"_qs).toUtf8() + "\n",
                   u"http://podcast.example/"_qs + longPart + u"/#Y4##M2##D2#.mp3"_qs,
                   f.server.feedUrl() + u"&"_qs + longPart);
        TfrmMain &w = f.start();
        QVERIFY(runOptions(w, [](TfrmOptions &d) {
            for (QLineEdit *edit :
                 {child<QLineEdit>(d, "ledtRSS"), child<QLineEdit>(d, "ledtDownURLFmt"),
                  child<QLineEdit>(d, "ledtDownPath")}) {
                // The precondition of the test: a text that fits its edit would show its first
                // character whatever the cursor did.
                QVERIFY(edit->fontMetrics().horizontalAdvance(edit->text()) > edit->width());
                QCOMPARE(edit->cursorPosition(), 0);
                // The cursor, at the first character, sits at the edit's left edge.
                const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
                QVERIFY2(cursor.left() < 10, qPrintable(QString::number(cursor.left())));
            }
        }));
    }
};

// The class is declared in a source file, so the moc output has to be included after it; without
// that the link fails for want of its meta-object code.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
