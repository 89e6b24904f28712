#pragma once

#include <thread>

namespace morvane {

// Fontconfig reads its configuration and font cache the first time anyone asks; Qt asks while the
// first widgets are built. Asking on a thread of its own from the start of main lets that run
// beside Qt's own start. Destroying it waits for the thread.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

private:
    std::thread thread_;
};

} // namespace morvane
