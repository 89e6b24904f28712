#include "platform/gui/native_wayland.h"

#include <QGuiApplication>

namespace morvane {

bool NativeWayland()
{
    // "wayland", "wayland-egl", "wayland-brcm", ...
    return QGuiApplication::platformName().startsWith(u"wayland");
}

} // namespace morvane
