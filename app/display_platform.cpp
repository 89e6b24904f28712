/*
 * Reads the display variables, decides whether Qt should try X11 first, and if so extends the
 * argument list for it.
 */
#include "app/display_platform.h"

#include <cstring>
#include <vector>

namespace morvane {

DisplayEnvironment CurrentDisplayEnvironment()
{
    return {qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
            qgetenv("QT_QPA_PLATFORM")};
}

bool PreferXWayland(const DisplayEnvironment &environment, int argc, const char *const *argv)
{
    const bool wayland =
        environment.sessionType == "wayland" || !environment.waylandDisplay.isEmpty();
    // An empty variable counts the same as an unset one.
    if (!wayland || environment.display.isEmpty() || !environment.qpaPlatform.isEmpty())
        return false;
    // Qt's own reading: "-platform" or "--platform", its value in the next argument.
    for (int i = 1; i + 1 < argc; ++i) {
        // The loop stops before the last argument, where the option would have no value.
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    }
    return true;
}

char **WithDisplayPlatform(int &argc, char **argv)
{
    if (!PreferXWayland(CurrentDisplayEnvironment(), argc, argv))
        return argv;
    // Static, because the returned array points into these buffers.
    static char option[] = "-platform";
    static char platforms[] = "xcb;wayland";
    static std::vector<char *> arguments;
    arguments.assign(argv, argv + argc);
    arguments.push_back(option);
    arguments.push_back(platforms);
    arguments.push_back(nullptr);
    // The closing null isn't counted: argc 1 becomes 3, with four entries stored.
    argc += 2;
    return arguments.data();
}

} // namespace morvane
