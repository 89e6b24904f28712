/*
 * Checks the text built for the tray icon's tooltip from title, position, length, speed and sleep
 * text, one table row per case.
 */
#include "session/tray_tooltip.h"

#include <QTest>

using namespace morvane;

class TestTrayToolTip : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("sleep");
        QTest::addColumn<QString>("tip");
        // A length of 0 means nothing is open, so the tip is empty despite the title and the
        // speed.
        QTest::newRow("nothing open")
            << u"(2027.01.04) 오를로"_qs << 0 << 0 << 1.5 << QString() << QString();
        // 90,000 ms is 1 min 30 s and 3,000,000 ms is 50 min. Normal speed is not mentioned.
        QTest::newRow("plays") << u"(2027.01.04) 오를로"_qs << 90'000 << 3'000'000 << 1.0
                               << QString() << u"(2027.01.04) 오를로\n00:01:30 / 00:50:00"_qs;
        QTest::newRow("faster, asleep soon")
            << u"(2027.01.04) 오를로"_qs << 90'000 << 3'000'000 << 1.25 << u"취침 23:30"_qs
            << u"(2027.01.04) 오를로\n00:01:30 / 00:50:00 (1.25배속)\n취침 23:30"_qs;
        // Without a title the times come first, with no empty line above them.
        QTest::newRow("no title") << QString() << 0 << 60'000 << 1.0 << QString()
                                  << u"00:00:00 / 00:01:00"_qs;
    }
    void text()
    {
        QFETCH(QString, title);
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(double, speed);
        QFETCH(QString, sleep);
        QFETCH(QString, tip);
        QCOMPARE(TrayToolTip({title, position, length, speed, sleep}), tip);
    }
};

QTEST_GUILESS_MAIN(TestTrayToolTip)
#include "tst_tray_tooltip.moc"
