#include "player/seek_bar.h"

#include <QMouseEvent>
#include <QStyleOptionProgressBar>
#include <QStylePainter>
#include <QtMath>

namespace morvane {

SeekBar::SeekBar(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    setMouseTracking(true);
}

void SeekBar::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    // An empty range means nothing is loaded, not "busy": draw an empty bar, not the animation.
    if (option.minimum == option.maximum) {
        option.minimum = 0;
        option.maximum = 1;
        option.progress = 0;
    }
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}

void SeekBar::mousePressEvent(QMouseEvent *event)
{
    emit mouseDown(qFloor(event->position().x()), event->button());
    event->accept();
}

void SeekBar::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(qFloor(event->position().x()));
    event->accept();
}

void SeekBar::leaveEvent(QEvent *event)
{
    emit mouseLeft();
    QProgressBar::leaveEvent(event);
}

} // namespace morvane
