#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace morvane {

// Set-ups that the first window and the first feed would otherwise wait for, run on a thread of
// their own from the start of main, beside Qt's own start and the feed's request: fontconfig
// reads its configuration and font cache, then the code page 949 tables are made (the feed's
// decoding needs them once the answer is in). Once the application object is up, the thread goes
// on with what the first window's layout needs of Qt's fonts before the window can be shown: Qt's
// font database, which it keeps for the whole program. The window's own thread meanwhile builds
// its widgets.
class StartupWarmUp
{
public:
    StartupWarmUp();
    // Waits for the thread.
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    // The application object is up: the fonts' turn.
    void qtStarted();
    // Waits for the thread (leaving out the fonts if Qt never started); call it before the
    // application object goes.
    void wait();

private:
    enum class Next { Wait, Fonts, Stop };
    void tell(Next next);

    std::mutex mutex_;
    std::condition_variable changed_;
    Next next_ = Next::Wait;
    std::thread thread_;
};

} // namespace morvane
