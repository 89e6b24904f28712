#pragma once

class QWidget;

namespace morvane {

// Shows or hides the window's taskbar button. On X11 this is the _NET_WM_STATE_SKIP_TASKBAR
// state: written into the property while the window is unmapped (Qt merges it into its own
// states when it maps the window) and asked of the window manager while mapped. Elsewhere it
// does nothing: there is no portable way to drop a top-level window's taskbar entry, and a
// Wayland client has none at all (the compositor and its shell list every toplevel).
void SetTaskbarButton(QWidget *window, bool show);

} // namespace morvane
