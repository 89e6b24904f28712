#pragma once

// The media back end this platform plays with.
#ifdef _WIN32
#include "platform/media/mci_player.h"
namespace morvane {
using DefaultMediaPlayer = MciMediaPlayer;
}
#else
#include "platform/media/mpv_player.h"
namespace morvane {
using DefaultMediaPlayer = MpvMediaPlayer;
}
#endif
