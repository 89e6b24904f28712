#pragma once

#include <QtGlobal>

namespace morvane {

// While it lives, a fatal message from Qt (no display to connect to, no usable platform plugin)
// ends the program with a plain message and exit code 1 instead of Qt's abort.
class DisplayGuard
{
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard &) = delete;
    DisplayGuard &operator=(const DisplayGuard &) = delete;

private:
    QtMessageHandler previous_;
};

} // namespace morvane
