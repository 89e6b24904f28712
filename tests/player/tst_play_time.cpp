/*
 * Checks two calculations of the player row by table: milliseconds to a time text, and a pixel on
 * the bar to a time in the medium. Each data function supplies the rows for the test it is named
 * after, which makes one call per row and compares exactly. The rows sit at the limits, where
 * rounding, overflow or a zero divisor would show.
 */
#include "player/play_time.h"

#include <QTest>

using namespace morvane;

class TestPlayTime : public QObject
{
    Q_OBJECT
private slots:
    void formatPlayTime_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << u"00:00:00"_qs;
        QTest::newRow("under a second") << 999 << u"00:00:00"_qs;
        QTest::newRow("a minute and a second") << 61000 << u"00:01:01"_qs;
        QTest::newRow("1:02:03") << 3723000 << u"01:02:03"_qs;
        // Part seconds are dropped: 3599999 ms is 3599 whole seconds, so the text does not yet
        // reach the hour.
        QTest::newRow("a millisecond short of an hour") << 3599999 << u"00:59:59"_qs;
        QTest::newRow("an hour") << 3600000 << u"01:00:00"_qs;
        // Hours have at least two digits, but they grow to three instead of wrapping.
        QTest::newRow("a hundred hours") << 360000000 << u"100:00:00"_qs;
        // 2147483 s is 596 h (2145600 s) plus 1883 s, which is 31 min 23 s.
        QTest::newRow("largest time") << 2147483647 << u"596:31:23"_qs;
    }
    void formatPlayTime()
    {
        QFETCH(int, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatPlayTime(ms), text);
    }

    void seekTarget_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("target");
        // 7,200,000 x 331 = 2,383,200,000 does not fit in 32 bits.
        QTest::newRow("two hours, last pixel") << 7200000 << 331 << 332 << 7178313;
        QTest::newRow("two hours, left edge") << 7200000 << 0 << 332 << 0;
        // 1000 x 2 / 3 is 666.67, and the fraction is cut off.
        QTest::newRow("truncated, not rounded") << 1000 << 2 << 3 << 666;
        QTest::newRow("largest length, right edge") << 2147483647 << 332 << 332 << 2147483647;
        // A pointer outside the bar is held to its edges, so -40 gives 0 and 500 on a bar of 332
        // gives the full length.
        QTest::newRow("dragged past the left edge") << 60000 << -40 << 332 << 0;
        QTest::newRow("dragged past the right edge") << 60000 << 500 << 332 << 60000;
        // A width of zero must give 0 and never reach the division.
        QTest::newRow("bar without width") << 60000 << 10 << 0 << 0;
    }
    void seekTarget()
    {
        QFETCH(int, length);
        QFETCH(int, x);
        QFETCH(int, width);
        QFETCH(int, target);
        QCOMPARE(SeekTarget(length, x, width), target);
    }
};

QTEST_GUILESS_MAIN(TestPlayTime)
#include "tst_play_time.moc"
