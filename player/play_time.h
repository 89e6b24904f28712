#pragma once

#include <QString>

namespace morvane {

// Milliseconds as "hh:mm:ss"; the hours take as many digits as they need.
QString FormatPlayTime(int ms);

// The time under the pointer at x over a bar `width` pixels wide, for a medium of `length` ms.
// x is held to the bar, so a drag past either edge gives 0 or the length.
int SeekTarget(int length, int x, int width);

} // namespace morvane
