#pragma once

#include <QString>

namespace morvane {

// The keyboard commands, one per line, for the command line's help text.
QString KeyboardHelpText();

} // namespace morvane
