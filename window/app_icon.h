#pragma once

#include <QIcon>

namespace morvane {

// The program's own icon at the sizes the window manager and the tray ask for, drawn when the
// program was built.
QIcon AppIcon();

} // namespace morvane
