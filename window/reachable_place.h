#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace morvane {

// One screen of the desktop, in Qt's scaled pixels.
struct ScreenArea
{
    QRect geometry;
    QRect available; // less the desktop's panels
};

// Whether the title bar of a frame at `corner`, `width` wide and `titleHeight` high, lies whole
// on the screens together (it may span two), so that the user can reach it to drag the window.
bool TitleBarOnScreens(QPoint corner, int width, int titleHeight, const QList<ScreenArea> &screens);

// Where a window frame stored at `corner` opens: there, while its title bar lies whole on the
// screens; otherwise on the screen nearest to that title bar, moved as little as it takes for
// the whole frame to fit that screen's available area (at its top left when it is larger).
// Any coordinates are taken, a settings file's included.
QPoint ReachableCorner(QPoint corner, QSize frame, int titleHeight,
                       const QList<ScreenArea> &screens);

} // namespace morvane
