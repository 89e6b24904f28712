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

// The part of a title bar that the user can still take hold of to drag the window.
inline constexpr QSize kGrip(20, 8);

// Whether the title bar of a frame at `corner`, `width` wide and `titleHeight` high, shows a
// grip's worth of itself on one of the screens (less when the bar itself is smaller).
bool TitleBarReachable(QPoint corner, int width, int titleHeight, const QList<ScreenArea> &screens);

// Where a window frame stored at `corner` opens: there, while its title bar is reachable;
// otherwise on the screen nearest to that title bar, moved as little as it takes for the whole
// frame to fit that screen's available area (at its top left when it is larger). Any
// coordinates are taken, a settings file's included.
QPoint ReachableCorner(QPoint corner, QSize frame, int titleHeight,
                       const QList<ScreenArea> &screens);

} // namespace morvane
