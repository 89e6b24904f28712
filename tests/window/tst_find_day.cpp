/*
 * Drives the dialog that finds an episode by its day, through the real main window and a local
 * HTTP server. The path is the same in nearly all tests: openOn writes an address template
 * pointing at a DayServer into the settings, starts the window, opens the dialog and picks a day.
 * The test then clicks a button of the dialog and compares its labels, the recorded prompts, the
 * playback state and the requests the server logged. DayServer comes before AppFixture in each
 * test, so it is destroyed after it and outlives the window using it.
 */
#include "tests/support/test_files.h"
#include "tests/window/window_fixture.h"

#include "download/download_window.h"
#include "feed/title_date.h"
#include "player/player_control.h"
#include "session/download_job.h"
#include "session/playback_session.h"
#include "settings/options_dialog.h"
#include "tests/support/loopback_server.h"
#include "window/find_day_dialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;
using morvane::test::LoopbackServer;

namespace {

const QString kHeadFailure =
    QStringLiteral("인터넷이 연결되지 않았거나 미디어 파일이 존재하지 않습니다.\n\n");
// A day the demo feed does not list; the server below has its file.
const QDate kUnlisted(2009, 6, 5);
// The server answers 404 for this day, which gives a failure while the connection itself works.
const QDate kMissing(2009, 6, 6);

// Episode files for some days only, under /day/YYYY-M-D.mp3 with or without zeros or blanks
// before the month and the day.
struct DayServer
{
    LoopbackServer server;
    QByteArray mp3 = test::contents(QStringLiteral(MORVANE_FIXTURES "/episode.mp3"));

    // The handler captures this, so the object has to stay at one address: the tests keep it as a
    // local and pass it by reference. The route is registered before start(), so the first request
    // already finds it.
    DayServer()
    {
        // httplib sends HEAD requests through Get handlers too, so this one route serves the
        // dialog's check as well as playing and downloading.
        server.http.Get(R"(/day/(\d{4})-( ?\d{1,2})-( ?\d{1,2})\.mp3)",
                        [this](const httplib::Request &req, httplib::Response &res) {
                            // std::stoi skips leading blanks, so "06", " 6" and "6" all give month
                            // 6 and the templates' different paddings reach the same day.
                            const QDate date(std::stoi(req.matches[1]), std::stoi(req.matches[2]),
                                             std::stoi(req.matches[3]));
                            // A path such as 2009-13-40 gives an invalid QDate, which equals
                            // neither day and so ends in the 404 as well.
                            if (date != kUnlisted && date != QDate(2009, 4, 21)) {
                                res.status = 404;
                                return;
                            }
                            res.set_content(mp3.constData(), static_cast<size_t>(mp3.size()),
                                            "audio/mpeg");
                        });
        server.start();
    }
    // Takes a template with its # marks, a finished file name, or "" for the bare /day/ address
    // that a test then completes itself.
    QString format(const char *name) const
    {
        return server.url(QStringLiteral("/day/")) + QString::fromUtf8(name);
    }
    // HEAD requests are left out, so an empty result means that no file was fetched, even if the
    // check has run.
    std::vector<std::string> getPaths() const
    {
        std::vector<std::string> gets;
        for (const LoopbackServer::Seen &seen : server.requests())
            if (seen.method == "GET")
                gets.push_back(seen.path);
        return gets;
    }
};

// Holds references and owns neither object, so it must not be used after the AppFixture it came
// from is gone.
struct Opened
{
    TfrmMain &main;
    FindDayDialog &dialog;
};

// The order matters: the template has to be in the settings before the window starts, and the day
// is picked after the dialog is shown, because each showing goes back to today. With the default
// format, June 5 of 2009 asks for 2009-06-05.mp3.
Opened openOn(AppFixture &f, DayServer &days, QDate day, const char *format = "#Y4#-#M2#-#D2#.mp3")
{
    f.writeIni({}, days.format(format));
    TfrmMain &w = f.start();
    w.playback().setOpenWaitMs(10);
    w.ShowFindDay();
    FindDayDialog &dialog = *child<FindDayDialog>(w, "frmFindDay");
    child<QCalendarWidget>(dialog, "calDay")->setSelectedDate(day);
    return {w, dialog};
}

} // namespace

class TestFindDay : public QObject
{
    Q_OBJECT

private slots:
    // Ctrl+G, the list's context menu and the tray item after the options item open the same
    // dialog, on today, with no later day to choose.
    void reachedFromTheMainWindow()
    {
        AppFixture f;
        f.writeIni();
        TfrmMain &w = f.start();
        // Compared at the end, to show that opening the dialog in three ways leaves the main
        // window's size alone.
        const QSize size = w.size();
        w.show();
        // Qt delivers a shortcut only in the active window, so the key has to wait for the
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
        FindDayDialog &d = *child<FindDayDialog>(w, "frmFindDay");
        QVERIFY(d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("날짜로 찾기"));
        const QDate today = QDate::currentDate();
        QCOMPARE(d.day(), today);
        QCOMPARE(child<QCalendarWidget>(d, "calDay")->maximumDate(), today);
        // Tomorrow lies past the calendar's maximum date, so the selection must stay on today.
        child<QCalendarWidget>(d, "calDay")->setSelectedDate(today.addDays(1));
        QCOMPARE(d.day(), today);
        QCOMPARE(child<QLabel>(d, "lblTitle")->text(), DayTitle(today));
        QCOMPARE(DayTitle(QDate(2009, 4, 7)), QStringLiteral("(2009.04.07)"));
        // Leaves the dialog on another day before closing it; otherwise the later check that a new
        // showing starts on today would prove nothing.
        child<QCalendarWidget>(d, "calDay")->setSelectedDate(QDate(2009, 4, 7));
        d.close();

        const QComboBox *list = child<QComboBox>(w, "cmbList");
        // With this policy Qt builds the context menu from the widget's own actions, so triggering
        // the action stands for choosing the menu item and no menu has to be opened.
        QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(list->actions().size(), 1);
        QAction *listItem = list->actions()[0];
        QCOMPARE(listItem->text(), QStringLiteral("날짜로 찾기…"));
        listItem->trigger();
        QVERIFY(d.isVisible());
        QCOMPARE(d.day(), today); // a new showing starts on today again
        d.close();

        const QList<QAction *> tray = child<QMenu>(w, "popTray")->actions();
        QAction *trayItem = child<QAction>(w, "pmnuFindDay");
        QCOMPARE(tray.indexOf(trayItem), tray.indexOf(child<QAction>(w, "pmnuOptions")) + 1);
        trayItem->trigger();
        QVERIFY(d.isVisible());
        QCOMPARE(w.size(), size);
        QVERIFY(f.prompts.shown.empty());
    }

    // The address of the chosen day with the template in force, and the HEAD check's answer: a
    // server's status is not taken for a missing connection.
    void addressAndCheck_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("answer"); // how the text starts; %1: the day's title
        const QString there = u"%1 파일이 있습니다."_qs;
        QTest::newRow("zero-padded")
            << u"#Y4#-#M2#-#D2#.mp3"_qs << kUnlisted << u"2009-06-05.mp3"_qs << true << there;
        // Without the 2 the marks pad with a blank: June 5 becomes " 6" and " 5".
        QTest::newRow("blank-padded")
            << u"#Y4#-#M#-#D#.mp3"_qs << kUnlisted << u"2009- 6- 5.mp3"_qs << true << there;
        // Only the month gets a blank here: April becomes " 4", while 21 already fills both
        // places.
        QTest::newRow("two-digit, blank-padded") << u"#y4#-#m#-#d#.mp3"_qs << QDate(2009, 4, 21)
                                                 << u"2009- 4-21.mp3"_qs << true << there;
        QTest::newRow("missing day: the server's status line")
            << u"#Y4#-#M2#-#D2#.mp3"_qs << kMissing << u"2009-06-06.mp3"_qs << true
            << u"서버에 %1 파일이 없습니다.\nHTTP/1.1 404 Not Found"_qs;
        QTest::newRow("no server")
            << u"#Y4#-#M2#-#D2#.mp3"_qs << kUnlisted << u"2009-06-05.mp3"_qs << false
            << u"%1 파일이 없거나 인터넷이 연결되지 않았습니다.\n"_qs;
    }
    void addressAndCheck()
    {
        QFETCH(QString, format);
        QFETCH(QDate, day);
        QFETCH(QString, path);
        QFETCH(bool, serverUp);
        QFETCH(QString, answer);
        DayServer days;
        AppFixture f;
        auto [w, d] = openOn(f, days, day, format.toUtf8().constData());
        const QString address = days.format("") + path;
        QCOMPARE(d.address(), address);
        QCOMPARE(child<QLineEdit>(d, "ledtAddress")->text(), address);
        // Stopped only now, since the template needed the running server's address. The check then
        // meets a failed connection instead of a 404.
        if (!serverUp)
            days.server.stop();
        QTest::mouseClick(child<QPushButton>(d, "btnCheck"), Qt::LeftButton);
        const QString text = child<QLabel>(d, "lblCheck")->text();
        QVERIFY2(text.startsWith(answer.arg(DayTitle(day))), qPrintable(text));
        QVERIFY(f.prompts.shown.empty());
        QVERIFY(days.getPaths().empty()); // nothing opened
        QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
        child<QCalendarWidget>(d, "calDay")->setSelectedDate(day.addDays(-1));
        QVERIFY(child<QLabel>(d, "lblCheck")->text().isEmpty()); // the answer was for the other day
    }

    // The day is not in the feed, so there is no episode title to show and the day's own title
    // stands in for it. Only the first GET is compared, which leaves room for further requests by
    // the player.
    void playsADayTheFeedDoesNotList()
    {
        DayServer days;
        AppFixture f;
        auto [w, d] = openOn(f, days, kUnlisted);
        QTest::mouseClick(child<QPushButton>(d, "btnPlay"), Qt::LeftButton);
        QVERIFY2(f.prompts.shown.empty(), qPrintable(f.prompts.texts().join(u'|')));
        QTRY_COMPARE(w.playback().mode(), int(MediaPlayer::Playing));
        QVERIFY(!days.getPaths().empty());
        QCOMPARE(days.getPaths().front(), std::string("/day/2009-06-05.mp3"));
        QCOMPARE(w.playback().title(), u"(2009.06.05)"_qs);
    }

    void downloadsADayTheFeedDoesNotList()
    {
        DayServer days;
        AppFixture f;
        auto [w, d] = openOn(f, days, kUnlisted); // the file is not played at once by default
        const QString target = f.dir.filePath(u"day.mp3"_qs);
        // Both answers are queued before the click, because the click returns only after the
        // transfer has ended; the saved file is compared straight after it.
        f.prompts.fileNames.push_back(target);
        f.prompts.answers.push_back(test::ScriptedPrompts::Answer::No); // do not play it
        QTest::mouseClick(child<QPushButton>(d, "btnDownload"), Qt::LeftButton);
        QCOMPARE(f.prompts.lastOfferedName, u"2009-06-05.mp3"_qs);
        QCOMPARE(test::contents(target), days.mp3);
        QCOMPARE(f.app->download().url(), d.address());
        QCOMPARE(f.prompts.texts().size(), 1);
    }

    // A day without a file: the main window's HEAD message, no dialog, nothing played.
    void missingDay_data()
    {
        QTest::addColumn<bool>("download");
        QTest::newRow("play") << false;
        QTest::newRow("download") << true;
    }
    void missingDay()
    {
        QFETCH(bool, download);
        DayServer days;
        AppFixture f;
        auto [w, d] = openOn(f, days, kMissing);
        QTest::mouseClick(download ? child<QPushButton>(d, "btnDownload")
                                   : child<QPushButton>(d, "btnPlay"),
                          Qt::LeftButton);
        const QStringList texts = f.prompts.texts();
        QCOMPARE(texts.size(), 1);
        // The message carries the address and two carriage returns, then the server's answer, in
        // which the next check looks for 404.
        QVERIFY2(texts[0].startsWith(kHeadFailure + d.address() + u"\r\r"_qs),
                 qPrintable(texts[0]));
        QVERIFY(texts[0].contains(u"404"_qs));
        // An empty filter shows that no file dialog was opened, so a missing day is reported
        // before a file name is asked for.
        QVERIFY(f.prompts.lastFilter.isEmpty());
        QCOMPARE(w.playback().mode(), int(MediaPlayer::NotReady));
    }

    void downloadRefusedDuringATransfer()
    {
        DayServer days;
        AppFixture f;
        // The temporary Opened ends with this statement, but the reference copied from it refers
        // to the dialog itself and stays valid.
        FindDayDialog &d = openOn(f, days, kUnlisted).dialog;
        const TfrmDownload &download = f.app->frmDownload();
        f.prompts.fileNames.push_back(f.dir.filePath(u"day.mp3"_qs));
        f.prompts.answers.push_back(test::ScriptedPrompts::Answer::No); // do not play it
        // A zero timer runs at every pass of the event pump inside the transfer.
        QStringList refused;
        // Starts as true, so the last check fails if the timer never gets to its second click.
        bool dialogDuring = true;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, [&] {
            // Passes before the transfer has begun do nothing and leave the timer running.
            if (!download.job().isRunning())
                return;
            // Stopped before the second click, so that event handling inside that click cannot run
            // this function again.
            during.stop();
            // Forgets what the first click recorded, so that the prompts and the filter read below
            // belong to the second click alone.
            f.prompts.shown.clear();
            f.prompts.lastFilter.clear();
            QTest::mouseClick(child<QPushButton>(d, "btnDownload"), Qt::LeftButton);
            refused = f.prompts.texts();
            dialogDuring = !f.prompts.lastFilter.isEmpty();
        });
        during.start(0);
        QTest::mouseClick(child<QPushButton>(d, "btnDownload"), Qt::LeftButton);
        // The timer stops only while the job is running, so this proves that the second click fell
        // inside the transfer.
        QVERIFY(!during.isActive());
        QCOMPARE(refused, QStringList{u"다운로드가 진행중 입니다."_qs});
        QVERIFY(!dialogDuring);
    }

    void copiesTheAddress()
    {
        DayServer days;
        AppFixture f;
        auto [w, d] = openOn(f, days, kMissing); // copying checks nothing
        // A known text first, so the comparison below cannot pass on what the clipboard held
        // before.
        QGuiApplication::clipboard()->setText(u"before"_qs);
        QTest::mouseClick(child<QPushButton>(d, "btnCopy"), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), d.address());
        QCOMPARE(f.prompts.shown.size(), std::size_t(1));
        QCOMPARE(f.prompts.shown[0].kind, u"information"_qs);
        QCOMPARE(f.prompts.shown[0].text,
                 d.address() + u"\n\nMP3 다운로드 경로를 클립보드에 복사하였습니다."_qs);
        QCOMPARE(f.prompts.shown[0].caption, u"MP3 다운로드 경로"_qs);
    }

    // The template changed in the options while the dialog is open: the address shown (and the
    // check's answer, which was for the old one) follow at once, not only at the next command.
    void followsTheTemplateOfTheOptions_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("template changed") << u"#Y4##M2##D2#.mp3"_qs;
        // An empty format stands for pressing OK without an edit: the address and the check's
        // answer must then both survive.
        QTest::newRow("template kept") << QString();
    }
    void followsTheTemplateOfTheOptions()
    {
        QFETCH(QString, format);
        DayServer days;
        AppFixture f;
        // The lambda below uses the window, and before C++20 a lambda cannot capture a structured
        // binding, so the references are named one by one.
        const Opened opened = openOn(f, days, QDate(2009, 4, 21));
        TfrmMain &w = opened.main;
        FindDayDialog &d = opened.dialog;
        const QString before = child<QLineEdit>(d, "ledtAddress")->text();
        QTest::mouseClick(child<QPushButton>(d, "btnCheck"), Qt::LeftButton);
        const QString answer = child<QLabel>(d, "lblCheck")->text();
        QVERIFY(!answer.isEmpty());
        // Set up before the options button is clicked, because that click returns only when the
        // dialog closes; the timer fires in the dialog's own event loop, edits the template and
        // presses OK.
        QTimer::singleShot(0, &w.optionsDialog(), [&] {
            if (!format.isEmpty())
                child<QLineEdit>(w.optionsDialog(), "ledtDownURLFmt")
                    ->setText(days.format(format.toUtf8().constData()));
            child<QPushButton>(w.optionsDialog(), "btnOK")->click();
        });
        child<QToolButton>(w, "sbtnOptions")->click();
        QVERIFY(!w.optionsDialog().isVisible());
        if (format.isEmpty()) {
            QCOMPARE(child<QLineEdit>(d, "ledtAddress")->text(), before);
            QCOMPARE(child<QLabel>(d, "lblCheck")->text(), answer);
        } else {
            // The new template has no separators, so April 21 of 2009 becomes 20090421.mp3.
            QCOMPARE(child<QLineEdit>(d, "ledtAddress")->text(), days.format("20090421.mp3"));
            QVERIFY(child<QLabel>(d, "lblCheck")->text().isEmpty());
        }
    }
};

QTEST_MAIN(TestFindDay)
#include "tst_find_day.moc"
