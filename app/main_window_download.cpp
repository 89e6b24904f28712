#include "app/main_window.h"

namespace morvane {

// The download and copy-address commands are being written.
void TfrmMain::sbtnDownloadClick() {}
void TfrmMain::sbtnCopyURLClick() {}

} // namespace morvane
