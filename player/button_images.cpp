/*
 * Paints small button pictures from vector shapes at run time. ButtonImage picks a drawing
 * function by index and hands it a painter on a transparent square pixmap; the function sets its
 * own pen and brush in pixel coordinates.
 */
#include "player/button_images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace morvane {

namespace {

constexpr int kSize = 16;

void drawFolder(QPainter &p)
{
    // The back is drawn first so that the slanted flap covers its lower part. The flap keeps the
    // back's outline pen and changes only the brush.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.0, 3.5);
    back.lineTo(7.5, 5.0);
    back.lineTo(14.5, 5.0);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setPen(QPen(QColor(150, 110, 20), 1.0));
    p.setBrush(QColor(240, 200, 80));
    p.drawPath(back);
    QPainterPath flap;
    flap.moveTo(1.5, 13.5);
    flap.lineTo(3.5, 7.5);
    flap.lineTo(15.5, 7.5);
    flap.lineTo(14.5, 13.5);
    flap.closeSubpath();
    p.setBrush(QColor(252, 222, 120));
    p.drawPath(flap);
}

void drawPlay(QPainter &p)
{
    QPainterPath triangle;
    triangle.moveTo(4.0, 2.5);
    triangle.lineTo(13.5, 8.0);
    triangle.lineTo(4.0, 13.5);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(20, 90, 20), 1.0));
    p.setBrush(QColor(60, 170, 60));
    p.drawPath(triangle);
}

void drawPause(QPainter &p)
{
    p.setPen(QPen(QColor(20, 50, 110), 1.0));
    p.setBrush(QColor(60, 110, 200));
    // With edges on half pixels, a pen one pixel wide centred on 3.5 covers exactly 3 to 4, which
    // keeps the lines sharp under antialiasing.
    p.drawRect(QRectF(3.5, 2.5, 3.0, 11.0));
    p.drawRect(QRectF(9.5, 2.5, 3.0, 11.0));
}

void drawStop(QPainter &p)
{
    p.setPen(QPen(QColor(110, 20, 20), 1.0));
    p.setBrush(QColor(200, 60, 60));
    p.drawRect(QRectF(3.5, 3.5, 9.0, 9.0));
}

} // namespace

QIcon ButtonImage(int index)
{
    // With other values turned away here, the default branch below can only mean 3.
    if (index < 0 || index > 3)
        return QIcon();
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        drawFolder(p);
        break;
    case 1:
        drawPlay(p);
        break;
    case 2:
        drawPause(p);
        break;
    default:
        drawStop(p);
        break;
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace morvane
