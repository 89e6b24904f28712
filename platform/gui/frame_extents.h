#pragma once

#include <QMargins>

class QWidget;

namespace morvane {

// The window manager's frame around the top-level `window`, known before the window is mapped:
// on X11 it asks with _NET_REQUEST_FRAME_EXTENTS and waits at most `waitMs` for the answer in
// _NET_FRAME_EXTENTS. None without X11, without a window manager that offers it, or without an
// answer in time.
QMargins FrameExtents(QWidget *window, int waitMs = 500);

} // namespace morvane
