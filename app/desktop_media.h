#pragma once

#include <memory>

namespace morvane {

class EpisodeSession;
class MprisService;
class PlaybackSession;
class TfrmMain;

// The sessions offered to the desktop's media keys and widgets; the window only for its raise
// and its close question. Without a session bus there is nothing to offer them on, and the
// program runs without.
class DesktopMedia
{
public:
    DesktopMedia(EpisodeSession &episodes, PlaybackSession &playback, TfrmMain &main);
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
