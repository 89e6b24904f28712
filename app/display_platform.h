#pragma once

#include <QByteArray>

namespace morvane {

// What the start's environment says about the displays there are.
struct DisplayEnvironment
{
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray display;        // DISPLAY
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
};

DisplayEnvironment CurrentDisplayEnvironment();

// In a Wayland session that also has an X display (XWayland), Qt's X11 platform: there the
// window's place, its taskbar button and the tray work as on X11, which Wayland leaves to the
// compositor. Not when the user chose a platform (QT_QPA_PLATFORM, or -platform as Qt reads it).
bool PreferXWayland(const DisplayEnvironment &environment, int argc, const char *const *argv);

// The arguments for QApplication: `argv` itself, or a copy with "-platform xcb;wayland" appended
// when PreferXWayland says so (Wayland after X11: a stale DISPLAY still starts). Qt takes the
// option out again; the copy lives until the process ends, as Qt keeps the pointer.
char **WithDisplayPlatform(int &argc, char **argv);

} // namespace morvane
