#include "app/font_warmup.h"

#include "app/startup_marks.h"

#include <fontconfig/fontconfig.h>

namespace morvane {

FontConfigWarmUp::FontConfigWarmUp()
    : thread_([] {
          // The same default configuration Qt's font database asks for; fontconfig keeps it.
          FcInit();
          StartupMark("fontconfig_ready");
      })
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    thread_.join();
}

} // namespace morvane
