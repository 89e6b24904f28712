#pragma once

#include <QIcon>

namespace morvane {

// The player row's 16x16 pictures: 0 folder, 1 play triangle, 2 pause bars, 3 stop square.
// Any other index gives an empty icon.
QIcon ButtonImage(int index);

} // namespace morvane
