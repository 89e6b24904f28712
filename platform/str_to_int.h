#pragma once

#include <QStringView>

namespace morvane {

// Whole-text integer conversion: leading spaces, one sign, then decimal digits or a hexadecimal
// number introduced by "$", "x", "X", "0x" or "0X", and nothing after. Anything else, an empty
// text or a value outside 32 bits gives `fallback`. Hexadecimal takes up to 32 bits as a bit
// pattern, so "$FFFFFFFF" is -1, as the settings files written elsewhere expect.
int StrToIntDef(QStringView text, int fallback);

} // namespace morvane
