/*
 * Checks, row by row, where ReachableCorner puts a window whose stored corner may no longer be on
 * a screen. Each data row gives the screens, the frame size, the stored corner and the corner
 * expected back; the title bar height is the same for all. Rows with enough title bar in view
 * expect the stored corner unchanged, and the others expect one moved onto a screen, except when
 * there is no screen.
 */
#include "window/reachable_place.h"

#include <QTest>

#include <climits>

using morvane::ReachableCorner;
using morvane::ScreenArea;

Q_DECLARE_METATYPE(QList<ScreenArea>)

namespace {

// A 1280×1024 screen with a 24-pixel panel at the bottom, and a 1920×1080 one to its right.
const ScreenArea kFirst{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}};
// No panel here, so both rectangles match. This screen is 56 rows taller than the first, so points
// left of x 1280 with y from 1024 to 1079 lie on neither.
const ScreenArea kSecond{{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}};
const QSize kFrame(460, 105);
constexpr int kTitle = 24;

} // namespace

class TestReachablePlace : public QObject
{
    Q_OBJECT

private slots:
    void reachableCorner_data()
    {
        QTest::addColumn<QList<ScreenArea>>("screens");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<QPoint>("expected");
        const QList<ScreenArea> one{kFirst};
        const QList<ScreenArea> two{kFirst, kSecond};
        QTest::newRow("on a screen") << two << kFrame << QPoint(100, 200) << QPoint(100, 200);
        QTest::newRow("across two screens")
            << two << kFrame << QPoint(1000, 300) << QPoint(1000, 300);
        QTest::newRow("flush with the right edge")
            << one << kFrame << QPoint(1280 - 460, 200) << QPoint(1280 - 460, 200);
        QTest::newRow("partly off below, the title bar whole")
            << one << kFrame << QPoint(100, 950) << QPoint(100, 950);
        // A grip of the title bar, 20x8 pixels, is enough for the user to drag the window.
        QTest::newRow("20 pixels of the title bar on the right")
            << one << kFrame << QPoint(1260, 200) << QPoint(1260, 200);
        // 1280 - 1261 leaves 19 columns, one short of the grip, so x becomes 820 and the whole
        // frame fits; y stays.
        QTest::newRow("19 pixels: pulled back")
            << one << kFrame << QPoint(1261, 200) << QPoint(1280 - 460, 200);
        QTest::newRow("one row above the top")
            << one << kFrame << QPoint(200, -1) << QPoint(200, -1);
        QTest::newRow("8 rows below the top")
            << one << kFrame << QPoint(200, 8 - kTitle) << QPoint(200, 8 - kTitle);
        // At y -17 the 24-row title bar shows only rows 0 to 6.
        QTest::newRow("7 rows: pulled back")
            << one << kFrame << QPoint(200, 7 - kTitle) << QPoint(200, 0);
        // 1024 - 1016 = 8: the grip counts against the full screen, panel included, while a
        // pulled-back window ends above the panel at 1000.
        QTest::newRow("8 rows above the bottom")
            << one << kFrame << QPoint(100, 1016) << QPoint(100, 1016);
        QTest::newRow("below the first screen, on the second")
            << two << kFrame << QPoint(1200, 1040) << QPoint(1200, 1040);
        QTest::newRow("below the first screen, beside the second: above the panel")
            << two << kFrame << QPoint(100, 1060) << QPoint(100, 1000 - 105);
        QTest::newRow("on a screen that is gone")
            << one << kFrame << QPoint(2500, 200) << QPoint(1280 - 460, 200);
        QTest::newRow("off the bottom: above the panel")
            << one << kFrame << QPoint(100, 2000) << QPoint(100, 1000 - 105);
        QTest::newRow("far off to the top left")
            << two << kFrame << QPoint(-3000, -500) << QPoint(0, 0);
        QTest::newRow("beyond the second screen: onto it")
            << two << kFrame << QPoint(5000, 100) << QPoint(3200 - 460, 100);
        // Aligning right edges would give x = 400 - 460 = -60 and hide the left side, so the left
        // edge wins.
        QTest::newRow("larger than the screen: its top left")
            << QList<ScreenArea>{{{0, 0, 400, 300}, {0, 0, 400, 300}}} << kFrame << QPoint(500, 10)
            << QPoint(0, 10);
        // Adding the frame's width to INT_MAX would overflow an int.
        QTest::newRow("the integer's ends, from a settings file")
            << two << kFrame << QPoint(INT_MAX, INT_MIN) << QPoint(3200 - 460, 0);
        QTest::newRow("no screen at all")
            << QList<ScreenArea>{} << kFrame << QPoint(2500, 200) << QPoint(2500, 200);
    }
    void reachableCorner()
    {
        QFETCH(QList<ScreenArea>, screens);
        QFETCH(QSize, frame);
        QFETCH(QPoint, stored);
        QFETCH(QPoint, expected);
        QCOMPARE(ReachableCorner(stored, frame, kTitle, screens), expected);
    }
};

QTEST_APPLESS_MAIN(TestReachablePlace)
#include "tst_reachable_place.moc"
