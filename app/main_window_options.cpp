#include "app/main_window.h"

namespace morvane {

// The options round trip is being written.
void TfrmMain::ShowOptions() {}
void TfrmMain::sbtnOptionsClick() {}
void TfrmMain::pmnuOptionsClick() {}

} // namespace morvane
