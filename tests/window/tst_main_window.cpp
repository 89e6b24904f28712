#include "tests/window/window_fixture.h"
#include "window/app_icon.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QToolButton>

using namespace morvane;
using morvane::test::AppFixture;
using morvane::test::child;
using morvane::test::ScriptedPrompts;

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void captionAndControls();
    void firstStartIsCentred();
    void firstStartWithoutFile();
    void placement_data();
    void placement();
    void closeConfirmation();
    void reloadRefillsWithNothingSelected();
    void emptyBodyShowsPreviousEpisodes();
    void failingFeedAtStart();
    void hidesOnMinimiseWithoutTaskbarButton();
    void neverHidesWithoutAWayBack_data();
    void neverHidesWithoutAWayBack();
    void failedSaveIsReported();
    void oversizedSettingsFileIsLeftAlone();
    void homepageLinkTakesThePalettesLinkColour();
};

void TestMainWindow::captionAndControls()
{
    AppFixture f;
    f.writeIni();
    TfrmMain &w = f.start();
    QCOMPARE(w.appTitle(), QStringLiteral("Morvane v2"));
    QVERIFY(
        w.appVersion().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))));
    QCOMPARE(w.windowTitle(), QStringLiteral("Morvane v2 - ver. ") + w.appVersion());
    // A box with no owner window (the questions, an error before the window shows) carries the
    // program's icon too, not the window manager's generic one.
    const QMessageBox ownerless(QMessageBox::Question, w.appTitle(), QString(), QMessageBox::Yes);
    QCOMPARE(ownerless.windowIcon().pixmap(32).toImage(), AppIcon().pixmap(32).toImage());
    // Drawn when the program was built: every size asked for, a blue badge on a clear ground.
    const QIcon icon = AppIcon();
    QCOMPARE(icon.availableSizes(),
             (QList<QSize>{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    for (const QSize &size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() * 15 / 100),
                 QColor(0x2b, 0x6c, 0xb0));
    }
    QCOMPARE(child<QAction>(w, "pmnuTitle")->text(), QStringLiteral("Morvane v2"));
    QCOMPARE(child<QAction>(w, "pmnuOptions")->text(), QStringLiteral("환경설정(&C)"));
    QCOMPARE(child<QAction>(w, "pmnuExit")->text(), QStringLiteral("종료(&X)"));
    QCOMPARE(child<QAction>(w, "pmnuDownloadFolder")->text(), QStringLiteral("다운로드 폴더 열기"));
    QCOMPARE(child<QAction>(w, "pmnuPlayLatest")->text(), QStringLiteral("최신 방송 듣기"));
    // The title, today's episode, the player's submenu, the options, the day dialog, the
    // downloaded episodes, the download folder, a separator, the sleep timer, the watch and the
    // automatic download, a separator, the exit.
    const QMenu *popTray = child<QMenu>(w, "popTray");
    QCOMPARE(popTray->actions().size(), 13);
    QCOMPARE(popTray->actions().at(1), child<QAction>(w, "pmnuPlayLatest"));
    QCOMPARE(popTray->actions().at(2), child<QMenu>(w, "popPlayback")->menuAction());
    QCOMPARE(popTray->actions().at(4), child<QAction>(w, "pmnuFindDay"));
    QCOMPARE(popTray->actions().at(5), child<QMenu>(w, "popDownloaded")->menuAction());
    QCOMPARE(popTray->actions().at(6), child<QAction>(w, "pmnuDownloadFolder"));
    QVERIFY(popTray->actions().at(7)->isSeparator());
    QCOMPARE(popTray->actions().at(8), child<QMenu>(w, "pmnuSleep")->menuAction());
    QCOMPARE(popTray->actions().at(10), child<QAction>(w, "pmnuAutoDownload"));
    QCOMPARE(popTray->actions().at(12), child<QAction>(w, "pmnuExit"));
    const QComboBox *list = child<QComboBox>(w, "cmbList");
    QCOMPARE(list->count(), int(DemoFeedServer::episodeDates().size()));
    QCOMPARE(list->itemText(0), QString::fromUtf8(w.episodes().front().title));
    QVERIFY(!child<QToolButton>(w, "sbtnStart")->isEnabled());
    QVERIFY(!child<QToolButton>(w, "sbtnStop")->isEnabled());
    QVERIFY(f.prompts.shown.empty());
    // Compact and fixed: about the size of the designed 456×75 client area.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY2(w.width() < 640 && w.height() < 140,
             qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
}

void TestMainWindow::firstStartIsCentred()
{
    AppFixture f;
    // No position in the file (the feed address must be reachable: a failed feed keeps the
    // corner).
    f.writeIni();
    TfrmMain &w = f.start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Centred with the outer size, the frame included.
    const QSize outer = w.frameGeometry().size();
    QVERIFY(outer.width() > w.width());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.pos(),
             QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
}

void TestMainWindow::firstStartWithoutFile()
{
    AppFixture f;
    TfrmMain &w = f.startOffline();
    QCOMPARE(f.askedFeeds, QStringList{DefaultRssUrl()});
    QCOMPARE(f.prompts.texts(), QStringList{u"offline"_qs});
    QCOMPARE(w.pos(), QPoint(0, 0));
    QCOMPARE(w.settings().rssUrl, DefaultRssUrl());
    QCOMPARE(w.settings().savePath, f.dir.path() + QLatin1Char('/'));
}

void TestMainWindow::placement_data()
{
    QTest::addColumn<QByteArray>("ui");
    QTest::addColumn<QPoint>("expected");
    // Which coordinate instead lies flush with the screen's far edge, the whole frame on it.
    QTest::addColumn<Qt::Edges>("flush");
    // What the end stores: the place it opened at, or the stored one it was pulled back from.
    QTest::addColumn<QPoint>("saved");
    QTest::newRow("stored") << QByteArray("[UI]\nLastTop=50\nLastLeft=60\n") << QPoint(60, 50)
                            << Qt::Edges() << QPoint(60, 50);
    QTest::newRow("not saved: top-left")
        << QByteArray("[UI]\nSaveLastPos=0\nLastTop=50\nLastLeft=60\n") << QPoint(0, 0)
        << Qt::Edges() << QPoint(0, 0);
    // A grip of the title bar on the screen keeps the place as it is (above the screen's top
    // too, which the offscreen platform does not show: placement_test.sh).
    QTest::newRow("title bar partly off the right")
        << QByteArray("[UI]\nLastTop=100\nLastLeft=700\n") << QPoint(700, 100) << Qt::Edges()
        << QPoint(700, 100);
    QTest::newRow("partly off below, the title bar whole")
        << QByteArray("[UI]\nLastTop=790\nLastLeft=70\n") << QPoint(70, 790) << Qt::Edges()
        << QPoint(70, 790);
    QTest::newRow("off screen: onto it")
        << QByteArray("[UI]\nLastTop=-3000\nLastLeft=5000\n") << QPoint(0, 0)
        << Qt::Edges(Qt::RightEdge) << QPoint(5000, -3000);
    QTest::newRow("off the bottom")
        << QByteArray("[UI]\nLastTop=2000\nLastLeft=30\n") << QPoint(30, 0)
        << Qt::Edges(Qt::BottomEdge) << QPoint(30, 2000);
}

void TestMainWindow::placement()
{
    QFETCH(QByteArray, ui);
    QFETCH(QPoint, expected);
    QFETCH(Qt::Edges, flush);
    QFETCH(QPoint, saved);
    AppFixture f;
    f.writeIni(ui);
    TfrmMain &w = f.start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen.size(), QSize(800, 800)); // the offscreen platform's, which the rows assume
    const QSize outer = w.frameGeometry().size();
    if (flush & Qt::RightEdge)
        expected.setX(screen.right() + 1 - outer.width());
    if (flush & Qt::BottomEdge)
        expected.setY(screen.bottom() + 1 - outer.height());
    QCOMPARE(w.pos(), expected);
    f.finish();
    const QByteArray ini = f.iniText();
    QVERIFY2(ini.contains(QByteArray("LastLeft=" + QByteArray::number(saved.x()) + '\n')) &&
                 ini.contains(QByteArray("LastTop=" + QByteArray::number(saved.y()) + '\n')),
             ini.constData());
}

void TestMainWindow::closeConfirmation()
{
    AppFixture f;
    f.writeIni("[UI]\nLastTop=40\nLastLeft=30\n");
    TfrmMain &w = f.start();
    int closed = 0;
    QObject::connect(&w, &TfrmMain::closed, [&] { ++closed; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    f.prompts.answers = {Prompts::Answer::No};
    QVERIFY(!w.close());
    QVERIFY(w.isVisible());
    QCOMPARE(closed, 0);
    // The tray's exit item asks the same question.
    f.prompts.answers = {Prompts::Answer::No};
    child<QAction>(w, "pmnuExit")->trigger();
    QVERIFY(w.isVisible());
    QCOMPARE(f.prompts.texts(QStringLiteral("confirm")),
             QStringList(2, QStringLiteral("프로그램을 종료 하시겠습니까?")));

    w.move(70, 80);
    f.prompts.answers = {Prompts::Answer::Yes};
    QVERIFY(w.close());
    QCOMPARE(closed, 1);
    const QPoint at = w.pos();
    f.finish();

    const QByteArray ini = f.iniText();
    for (const char *line : {"URL=", "Format=", "SavePath=", "SaveLastPath=1", "PlayAfterDown=0",
                             "ShowTaskbar=1", "ShowTray=0", "SaveLastPos=1"})
        QVERIFY2(ini.contains(line), line);
    QVERIFY(ini.contains(QByteArray("LastTop=" + QByteArray::number(at.y()) + '\n')));
    QVERIFY(ini.contains(QByteArray("LastLeft=" + QByteArray::number(at.x()) + '\n')));
    QVERIFY(ini.contains("[MP3]") && ini.contains("[UI]"));
}

void TestMainWindow::reloadRefillsWithNothingSelected()
{
    AppFixture f;
    f.writeIni();
    TfrmMain &w = f.start();
    QComboBox *list = child<QComboBox>(w, "cmbList");
    QCOMPARE(list->currentIndex(), -1);
    list->setCurrentIndex(3);
    const int before = f.server.feedRequestCount();
    QTest::mouseClick(child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(f.server.feedRequestCount(), before + 1);
    QCOMPARE(list->count(), int(DemoFeedServer::episodeDates().size()));
    QCOMPARE(list->currentIndex(), -1);
    QVERIFY(!w.selectedIndex());
}

void TestMainWindow::emptyBodyShowsPreviousEpisodes()
{
    AppFixture f;
    f.writeIni();
    TfrmMain &w = f.start();
    QComboBox *list = child<QComboBox>(w, "cmbList");
    const int count = list->count();
    list->setCurrentIndex(1);
    f.server.setFeedBody(QByteArray());
    QTest::mouseClick(child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(list->count(), count);
    QCOMPARE(list->currentIndex(), -1);
    QVERIFY(f.prompts.shown.empty());
}

void TestMainWindow::failingFeedAtStart()
{
    AppFixture f;
    f.writeIni("[UI]\nLastTop=40\nLastLeft=30\n");
    f.server.setFeedStatus(500);
    TfrmMain &w = f.start();
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
    QVERIFY2(f.prompts.shown[0].text.contains(QStringLiteral("500")),
             qPrintable(f.prompts.shown[0].text));
    const QComboBox *list = child<QComboBox>(w, "cmbList");
    QCOMPARE(list->count(), 0);
    // The window opens at the corner, but the stored place was not the user's choice of this
    // run: unless the window is moved, it goes back into the file unchanged.
    QCOMPARE(w.pos(), QPoint(0, 0));

    f.server.setFeedStatus(200);
    QTest::mouseClick(child<QToolButton>(w, "sbtnReload"), Qt::LeftButton);
    QCOMPARE(list->count(), int(DemoFeedServer::episodeDates().size()));
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    f.finish();
    QVERIFY(f.iniText().contains("LastTop=40\n"));
    QVERIFY(f.iniText().contains("LastLeft=30\n"));
}

void TestMainWindow::hidesOnMinimiseWithoutTaskbarButton()
{
    AppFixture f;
    f.writeIni("[UI]\nShowTaskbar=0\nShowTray=1\n");
    f.trayAvailable = [] { return true; };
    TfrmMain &w = f.start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showMinimized();
    QTRY_VERIFY(w.isHidden());
    child<QAction>(w, "pmnuTitle")->trigger();
    QVERIFY(w.isVisible());
    QVERIFY(!w.isMinimized());
    QVERIFY(f.prompts.shown.empty());
}

void TestMainWindow::neverHidesWithoutAWayBack_data()
{
    QTest::addColumn<QByteArray>("ui");
    QTest::addColumn<bool>("trayAvailable");
    QTest::newRow("both off") << QByteArray("[UI]\nShowTaskbar=0\nShowTray=0\n") << true;
    QTest::newRow("tray on, no tray on the desktop")
        << QByteArray("[UI]\nShowTaskbar=0\nShowTray=1\n") << false;
    QTest::newRow("taskbar button") << QByteArray("[UI]\nShowTaskbar=1\nShowTray=0\n") << true;
}

void TestMainWindow::neverHidesWithoutAWayBack()
{
    QFETCH(QByteArray, ui);
    QFETCH(bool, trayAvailable);
    AppFixture f;
    f.writeIni(ui);
    f.trayAvailable = [trayAvailable] { return trayAvailable; };
    TfrmMain &w = f.start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.showMinimized();
    QTest::qWait(50);
    QVERIFY(!w.isHidden());
}

void TestMainWindow::failedSaveIsReported()
{
    AppFixture f;
    f.writeIni();
    f.start();
    // The settings file's place is taken by a folder: no save can replace it, even as root.
    QFile::remove(f.iniPath());
    QVERIFY(QDir(f.dir.path()).mkpath(QStringLiteral("morvane.ini/keep")));
    f.finish(); // ends normally
    QCOMPARE(f.prompts.shown.size(), std::size_t(1));
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
    QVERIFY2(f.prompts.shown[0].text.contains(f.iniPath()), qPrintable(f.prompts.shown[0].text));
    QVERIFY(QFileInfo(f.iniPath()).isDir());
}

// A settings file of many megabytes is no settings file: start on the defaults, say so, keep it.
void TestMainWindow::oversizedSettingsFileIsLeftAlone()
{
    AppFixture f;
    f.writeIni("[UI]\nLastTop=40\nLastLeft=30\n" + QByteArray(5 << 20, '\n'));
    const QByteArray before = f.iniText();
    TfrmMain &w = f.startOffline();
    QCOMPARE(w.settings().rssUrl, morvane::DefaultRssUrl());
    QCOMPARE(w.settings().lastTop, -1);
    QVERIFY(!f.prompts.shown.empty());
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("error"));
    const QString notice = f.prompts.shown[0].text;
    QVERIFY2(notice.contains(f.iniPath()) && notice.contains(QStringLiteral("4 MiB")),
             qPrintable(notice));
    f.finish();
    QCOMPARE(f.iniText(), before);
}

// The link is drawn in the palette's link colour, also after the palette changes (a dark theme
// set while the program runs), never in a fixed blue.
void TestMainWindow::homepageLinkTakesThePalettesLinkColour()
{
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    AppFixture f;
    f.writeIni();
    TfrmMain &w = f.start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *link = child<QLabel>(w, "lblHomepage");
    // The underline is a solid line of the text's own colour, whatever the antialiasing.
    const auto pixelsOf = [link](const QColor &colour) {
        const QImage image = link->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() == colour.rgb();
        return n;
    };
    const QColor light = before.color(QPalette::Link);
    QVERIFY2(pixelsOf(light) >= link->width() / 4, qPrintable(light.name()));

    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    QApplication::setPalette(dark);
    // The application hands a new palette to its widgets from the event loop.
    QTRY_COMPARE(link->palette().color(QPalette::Window), dark.color(QPalette::Window));
    QCOMPARE(pixelsOf(light), 0);
    QCOMPARE(pixelsOf(QColor(Qt::blue)), 0);
    QVERIFY(pixelsOf(dark.color(QPalette::Link)) >= link->width() / 4);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
