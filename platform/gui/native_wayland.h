#pragma once

namespace morvane {

// Whether Qt runs on its wayland platform, as a client of the compositor itself rather than
// through XWayland. Such a client cannot place its top-level windows (the compositor does), has
// no say over their taskbar entries, and has no XEmbed tray to fall back on: its tray icon is a
// status notifier item (D-Bus) or nothing.
bool NativeWayland();

} // namespace morvane
