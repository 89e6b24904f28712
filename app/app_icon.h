#pragma once

#include <QIcon>

namespace morvane {

// The program's own icon, drawn at the sizes the window manager and the tray ask for.
QIcon AppIcon();

} // namespace morvane
