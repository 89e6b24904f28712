#pragma once

#include <thread>

namespace morvane {

// Set-ups that the first window and the first feed would otherwise wait for, run on a thread of
// their own from the start of main, beside Qt's own start and the feed's request: fontconfig
// reads its configuration and font cache (Qt asks while the first widgets are built), then, when
// `cp949` is set, the code page 949 table is built (the feed's decoding needs it once the answer
// is in, unless a helper process decodes the feed). Destroying it waits for the thread.
class StartupWarmUp
{
public:
    explicit StartupWarmUp(bool cp949);
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

private:
    std::thread thread_;
};

} // namespace morvane
