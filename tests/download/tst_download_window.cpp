/*
 * Checks the download window by itself, with no transfer running: its first state, how byte counts
 * become bar and label, what preparing a download resets, and how it closes and places itself.
 * Each test builds its own Fixture, so the window, its job and the prompts start fresh, and reads
 * the label and bar back by object name. A slot ending in _data fills the rows that the slot of
 * the same stem runs through.
 */
#include "download/download_window.h"
#include "platform/http_client.h"
#include "session/download_job.h"
#include "tests/support/named_child.h"
#include "tests/support/scripted_prompts.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using morvane::HttpClient;
using morvane::TfrmDownload;
using morvane::test::child;
using morvane::test::ScriptedPrompts;

class TestDownloadWindow : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        // Order matters: job is built from http and window from the others, so window comes last
        // and is destroyed first.
        QWidget mainWindow;
        HttpClient http;
        ScriptedPrompts prompts;
        morvane::DownloadJob job{http};
        TfrmDownload window{&mainWindow, job, prompts, [] { return false; },
                            [](const QByteArray &) {}};

        QLabel *label() const { return child<QLabel>(window, "lblDownload"); }
        QProgressBar *bar() const { return child<QProgressBar>(window, "prgDownload"); }
    };

private slots:
    void startsHiddenAsASmallToolWindow()
    {
        Fixture f;
        TfrmDownload &w = f.window;
        QVERIFY(!w.isVisible());
        QVERIFY(w.windowFlags().testFlag(Qt::Tool));
        QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Equal limits mean the user cannot resize it.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(w.width(), 260);
        QCOMPARE(w.windowTitle(), u"Download"_qs);
        QCOMPARE(f.label()->text(), u"Downloading..."_qs);
        QCOMPARE(f.bar()->minimum(), 0);
        QCOMPARE(f.bar()->maximum(), 100);
        QCOMPARE(f.bar()->value(), 0);
        QVERIFY(!f.bar()->isTextVisible());
        QVERIFY(!f.job.isRunning());
        QVERIFY(!f.job.isCanceled());
    }

    void updateProgress_data()
    {
        QTest::addColumn<quint64>("progress");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("label");
        // Takes the figures as ready text, so the expected label does not depend on number
        // formatting or locale.
        const auto label = [](const char *a, const char *b) -> QString {
            return u"Downloading... ( "_qs + QString::fromLatin1(a) + u'/' +
                   QString::fromLatin1(b) + u" MB )"_qs;
        };
        QTest::newRow("nothing yet")
            << quint64(0) << quint64(5'000'000) << 0 << label("0.000", "4.768");
        // In doubles 0.29 * 100 comes out just under 29, so cutting it to an int would show 28.
        QTest::newRow("29 of 100 is not 28")
            << quint64(29) << quint64(100) << 29 << label("0.000", "0.000");
        QTest::newRow("1 of 3") << quint64(1) << quint64(3) << 33 << label("0.000", "0.000");
        // The bar rounds down, 66.67 to 66, while the label rounds to nearest: the 777 bytes of
        // the next row are 0.00074 MB, shown as 0.001.
        QTest::newRow("2 of 3") << quint64(2) << quint64(3) << 66 << label("0.000", "0.000");
        QTest::newRow("equal") << quint64(777) << quint64(777) << 100 << label("0.001", "0.001");
        QTest::newRow("half a megabyte")
            << quint64(524'288) << quint64(1'048'576) << 50 << label("0.500", "1.000");
        QTest::newRow("15 of 30 MB")
            << quint64(15'728'640) << quint64(31'457'280) << 50 << label("15.000", "30.000");
        // Both counts exceed 32 bits. Cut to 32 bits they would still give 50 on the bar, but the
        // label would start at 672.372, so the label is what catches it.
        QTest::newRow("over 4 GiB") << quint64(5'000'000'000) << quint64(10'000'000'000) << 50
                                    << label("4768.372", "9536.743");
        // QProgressBar ignores a value above its maximum, so an unclamped 150 would leave the 7
        // that updateProgress() sets beforehand.
        QTest::newRow("past the total stands full")
            << quint64(150) << quint64(100) << 100 << label("0.000", "0.000");
    }
    void updateProgress()
    {
        QFETCH(quint64, progress);
        QFETCH(quint64, total);
        QFETCH(int, bar);
        QFETCH(QString, label);
        // A comma locale must not change the decimal point.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        Fixture f;
        f.bar()->setValue(7);
        f.window.UpdateProgress(progress, total);
        // Restored before the comparisons, since a failing QCOMPARE returns at once and would
        // leave the German locale to later tests.
        QLocale::setDefault(before);
        QCOMPARE(f.bar()->value(), bar);
        QCOMPARE(f.label()->text(), label);
    }

    void prepareResetsTheJob_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        // A prepared label ends in two spaces, unlike the text the window starts with.
        QTest::newRow("named") << u"/tmp/ep.mp3"_qs << u"Downloading...  "_qs
                               << u"Download ep.mp3"_qs;
        // This path has nothing after its last slash, so only the bar is reset.
        QTest::newRow("no name keeps label and caption")
            << u"/tmp/"_qs << u"old label"_qs << u"old caption"_qs;
    }
    void prepareResetsTheJob()
    {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        Fixture f;
        TfrmDownload &w = f.window;
        f.label()->setText(u"old label"_qs);
        w.setWindowTitle(u"old caption"_qs);
        f.bar()->setValue(42);
        w.PrepareDownload(u"http://127.0.0.1:9/a.mp3"_qs, name);
        QCOMPARE(f.bar()->value(), 0);
        QCOMPARE(f.label()->text(), label);
        QCOMPARE(w.windowTitle(), caption);
    }

    void closingIdleHidesWithoutAsking()
    {
        Fixture f;
        f.window.show();
        QVERIFY(f.window.isVisible());
        // close() returns true only if the window accepted the close event.
        QVERIFY(f.window.close());
        QVERIFY(!f.window.isVisible());
        QVERIFY(f.prompts.shown.empty());
        // Hidden, not destroyed: it can be shown again.
        f.window.show();
        QVERIFY(f.window.isVisible());
    }

    // Escape is the close box: idle it hides; busy it only asks
    // (TestStartDownload::closingBusyOnlyAsks).
    void escapeCloses()
    {
        Fixture f;
        f.window.show();
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QVERIFY(!f.window.isVisible());
        QVERIFY(f.prompts.shown.empty());
    }

    void showsCentredOverTheMainWindowWithTheBarBelow()
    {
        Fixture f;
        f.mainWindow.setGeometry(300, 200, 500, 120);
        f.mainWindow.show();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The bar spans the whole width at the bottom, under the label.
        QCOMPARE(f.bar()->geometry().width(), f.window.width());
        // QRect::bottom() is y + height - 1, hence the 1 for a bar that touches the lower edge.
        QCOMPARE(f.bar()->geometry().bottom(), f.window.height() - 1);
        QVERIFY(f.label()->geometry().bottom() < f.bar()->y());
        const QPoint mainCentre = f.mainWindow.frameGeometry().center();
        const QPoint ownCentre = f.window.frameGeometry().center();
        // The distance is |dx| + |dy|, so 2 allows one pixel each way, as halving odd sizes can
        // cost.
        QVERIFY2((mainCentre - ownCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                                .arg(ownCentre.x())
                                .arg(ownCentre.y())
                                .arg(mainCentre.x())
                                .arg(mainCentre.y())));
    }
};

QTEST_MAIN(TestDownloadWindow)
#include "tst_download_window.moc"
