/*
 * Tests the drawing and input of the player's widgets without any player behind them. Button
 * pictures are rendered and examined pixel by pixel, and the bar is compared with a reference bar
 * of the same size. Mouse and key events are sent to a SeekBar and its signals are recorded by
 * spies. The accessible interface is queried as a screen reader would do it.
 */
#include "player/button_images.h"
#include "player/seek_bar.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace morvane;

class TestPlayerWidgets : public QObject
{
    Q_OBJECT
private slots:
    void buttonImagesAreDistinctTransparentPictures()
    {
        // Holds the pictures already seen, so each new one is compared with those before it.
        QList<QImage> images;
        for (int i = 0; i < 4; ++i) {
            const QIcon icon = ButtonImage(i);
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
            const QImage image = icon.pixmap(16, 16).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            QVERIFY(image.hasAlphaChannel());
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // background shows through
            int opaque = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            // At least 40 of the 256 pixels must be nearly solid, with an alpha above 200.
            QVERIFY2(opaque >= 40, qPrintable(QString::number(opaque))); // a figure, not a dot
            for (const QImage &other : images)
                QVERIFY(image != other);
            images << image;
        }
        // Valid numbers run from 0 to 3. Outside that range the result is a null icon.
        QVERIFY(ButtonImage(4).isNull());
        QVERIFY(ButtonImage(-1).isNull());
    }

    // Qt draws a range of 0..0 as a busy animation; here it means "nothing loaded".
    void emptyRangePaintsAnEmptyBar()
    {
        SeekBar bar;
        bar.resize(332, 23);
        bar.setRange(0, 0);
        SeekBar reference;
        reference.resize(332, 23);
        // A range of 0..1 at value 0 draws an empty bar without counting as busy, so it serves as
        // the expected picture.
        reference.setRange(0, 1);
        reference.setValue(0);
        const QImage empty = reference.grab().toImage();
        QCOMPARE(bar.grab().toImage(), empty);
        QTest::qWait(120); // a busy animation would have moved on
        QCOMPARE(bar.grab().toImage(), empty);

        bar.setRange(0, 100);
        bar.setValue(50);
        // Shows that the comparison can fail: a half-filled bar has to look different from the
        // empty one.
        QVERIFY(bar.grab().toImage() != empty);
        QVERIFY(!bar.isTextVisible());
    }

    void mouseSignals()
    {
        SeekBar bar;
        bar.resize(332, 23);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // Without tracking, Qt reports moves only while a button is held, and hovering would give
        // no signal.
        QVERIFY(bar.hasMouseTracking());
        QSignalSpy down(&bar, &SeekBar::mouseDown);
        QSignalSpy moved(&bar, &SeekBar::mouseMoved);
        QSignalSpy left(&bar, &SeekBar::mouseLeft);

        QTest::mouseMove(&bar, QPoint(100, 10));
        QTRY_VERIFY(!moved.isEmpty());
        QCOMPARE(moved.last().at(0).toInt(), 100);
        QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(331, 5));
        QCOMPARE(down.size(), 1);
        QCOMPARE(down.at(0).at(0).toInt(), 331);
        QCOMPARE(down.at(0).at(1).value<Qt::MouseButton>(), Qt::RightButton);

        // sendEvent delivers at once, so the signal can be counted on the next line without
        // waiting.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&bar, &leave);
        QCOMPARE(left.size(), 1);
    }

    // Screen readers get the position as the time text, never the milliseconds.
    void seekBarReadsAsTime()
    {
        SeekBar bar;
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&bar);
        QVERIFY(a);
        QCOMPARE(a->role(), QAccessible::Slider);
        QCOMPARE(a->text(QAccessible::Name), u"재생 위치"_qs);
        QCOMPARE(a->text(QAccessible::Value), u"00:00:00 / 00:00:00"_qs);
        bar.setRange(0, 3000000);
        bar.setValue(90000);
        // 90000 ms is 1 min 30 s and 3000000 ms is 50 min.
        QCOMPARE(a->text(QAccessible::Value), u"00:01:30 / 00:50:00"_qs);
        // A value interface would hand the raw milliseconds to the reader, so the bar must not
        // offer one.
        QVERIFY(!a->valueInterface());
        QAccessibleTextInterface *text = a->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), u"00:01:30 / 00:50:00"_qs);
        // The first time takes 8 characters and the separator 3, so the total begins at offset 11.
        // An end of -1 means up to the end of the text.
        QCOMPARE(text->text(11, -1), u"00:50:00"_qs);
        // A negative start is held at 0, so this returns the first two characters.
        QCOMPARE(text->text(-4, 2), u"00"_qs);
    }

    void keySignals()
    {
        SeekBar bar;
        QVERIFY(bar.focusPolicy() & Qt::TabFocus);
        QVERIFY(!(bar.focusPolicy() & Qt::ClickFocus)); // a click seeks, nothing more
        QSignalSpy step(&bar, &SeekBar::stepKey);
        QTest::keyClick(&bar, Qt::Key_Left);
        QTest::keyClick(&bar, Qt::Key_Right);
        QTest::keyClick(&bar, Qt::Key_Right, Qt::ControlModifier); // not ours
        QTest::keyClick(&bar, Qt::Key_Up);
        // Only the two plain arrow keys count, with -1 for left and 1 for right. Up, and Right
        // with Control, give no signal.
        QCOMPARE(step.size(), 2);
        QCOMPARE(step.at(0).at(0).toInt(), -1);
        QCOMPARE(step.at(1).at(0).toInt(), 1);
    }
};

QTEST_MAIN(TestPlayerWidgets)
#include "tst_player_widgets.moc"
