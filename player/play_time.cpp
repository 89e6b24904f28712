#include "player/play_time.h"

#include <algorithm>
#include <cstdint>

namespace morvane {

QString FormatPlayTime(int ms)
{
    const int s = ms / 1000;
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, (s % 3600) % 60);
}

int SeekTarget(int length, int x, int width)
{
    if (width <= 0 || length <= 0)
        return 0;
    x = std::clamp(x, 0, width);
    // Two hours are 7,200,000 ms: times a pixel offset that passes 2^31.
    return static_cast<int>(static_cast<std::int64_t>(length) * x / width);
}

} // namespace morvane
