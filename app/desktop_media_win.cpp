#include "app/desktop_media.h"

// Windows has no session bus: the media keys reach the window as key presses, and nothing is
// offered elsewhere.
namespace morvane {

class MprisService
{
};

class DesktopMedia::Controls
{
};

DesktopMedia::DesktopMedia(EpisodeSession &, PlaybackSession &, TfrmMain &) {}

DesktopMedia::~DesktopMedia() = default;

} // namespace morvane
