#pragma once

#include <memory>

namespace morvane {

class MprisService;
class TfrmMain;

// The main window's player offered to the desktop's media keys and widgets. Without a session
// bus there is nothing to offer it on, and the program runs without.
class DesktopMedia
{
public:
    explicit DesktopMedia(TfrmMain &main);
    ~DesktopMedia();
    DesktopMedia(const DesktopMedia &) = delete;
    DesktopMedia &operator=(const DesktopMedia &) = delete;

    // Null without a session bus.
    MprisService *service() const { return service_.get(); }

private:
    class Controls;
    std::unique_ptr<Controls> controls_;
    std::unique_ptr<MprisService> service_;
};

} // namespace morvane
