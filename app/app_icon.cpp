/*
 * Paints the program's icon with QPainter, one pixmap for each of six sizes, and collects them in
 * one QIcon. QPixmap needs the GUI application object, so AppIcon can only be called once that
 * exists.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace morvane {

namespace {

QPixmap draw(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are fractions of the side, so they scale together.
    const qreal s = size;
    // A round badge with a microphone head and two sound waves.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x6c, 0xb0));
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(s * 0.40, s * 0.22, s * 0.20, s * 0.36), s * 0.10, s * 0.10);
    // At 16 pixels the pen would be 0.96 wide; the floor keeps it at 1.
    QPen pen(Qt::white, qMax(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles are sixteenths of a degree.
    p.drawArc(QRectF(s * 0.30, s * 0.30, s * 0.40, s * 0.38), 200 * 16, 140 * 16);
    p.drawLine(QPointF(s * 0.5, s * 0.68), QPointF(s * 0.5, s * 0.80));
    p.drawArc(QRectF(s * 0.14, s * 0.20, s * 0.72, s * 0.60), 140 * 16, 80 * 16);
    p.drawArc(QRectF(s * 0.14, s * 0.20, s * 0.72, s * 0.60), -40 * 16, 80 * 16);
    return pm;
}

} // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(draw(size));
    return icon;
}

} // namespace morvane
