#pragma once

#include <thread>

namespace morvane {

// Set-ups that the first window and the first feed would otherwise wait for, run on a thread of
// their own from the start of main, beside Qt's own start and the feed's request: fontconfig
// reads its configuration and font cache (Qt asks while the first widgets are built), then the
// code page 949 table is built (the feed's decoding needs it once the answer is in). Destroying it
// waits for the thread.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread thread_;
};

} // namespace morvane
