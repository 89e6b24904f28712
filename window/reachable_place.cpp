#include "window/reachable_place.h"

#include <algorithm>
#include <cstdint>

namespace morvane {

namespace {

// Farther than any screen lies, and near enough to add a window's size without overflow.
constexpr int kFar = 1 << 24;

QPoint bounded(QPoint p)
{
    return QPoint(std::clamp(p.x(), -kFar, kFar), std::clamp(p.y(), -kFar, kFar));
}

QRect titleBar(QPoint corner, int width, int titleHeight)
{
    return QRect(bounded(corner),
                 QSize(std::clamp(width, 1, kFar), std::clamp(titleHeight, 1, kFar)));
}

// The squared distance from `p` to the nearest point of `r`; 0 inside it.
std::int64_t distance2(QPoint p, const QRect &r)
{
    const std::int64_t dx = std::max({r.left() - p.x(), 0, p.x() - r.right()});
    const std::int64_t dy = std::max({r.top() - p.y(), 0, p.y() - r.bottom()});
    return dx * dx + dy * dy;
}

// The start of a span `length` long, from `at`, moved as little as it takes to lie within
// [start, start + size); at `start` when it is longer.
int fit(int at, int length, int start, int size)
{
    return std::max(start, std::min(at, start + size - length));
}

} // namespace

bool TitleBarReachable(QPoint corner, int width, int titleHeight, const QList<ScreenArea> &screens)
{
    const QRect bar = titleBar(corner, width, titleHeight);
    const QSize grip = kGrip.boundedTo(bar.size());
    for (const ScreenArea &screen : screens) {
        const QRect shown = bar.intersected(screen.geometry);
        if (shown.width() >= grip.width() && shown.height() >= grip.height())
            return true;
    }
    return false;
}

QPoint ReachableCorner(QPoint corner, QSize frame, int titleHeight,
                       const QList<ScreenArea> &screens)
{
    if (screens.isEmpty() || TitleBarReachable(corner, frame.width(), titleHeight, screens))
        return corner;
    const QPoint centre = titleBar(corner, frame.width(), titleHeight).center();
    const ScreenArea &nearest =
        *std::min_element(screens.begin(), screens.end(), [&](const auto &a, const auto &b) {
            return distance2(centre, a.geometry) < distance2(centre, b.geometry);
        });
    const QRect area = nearest.available.isEmpty() ? nearest.geometry : nearest.available;
    const QPoint at = bounded(corner);
    return QPoint(fit(at.x(), frame.width(), area.x(), area.width()),
                  fit(at.y(), frame.height(), area.y(), area.height()));
}

} // namespace morvane
