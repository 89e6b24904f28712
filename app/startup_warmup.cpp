#include "app/startup_warmup.h"

#include "app/startup_marks.h"
#include "platform/text_codec.h"

#include <fontconfig/fontconfig.h>

namespace morvane {

StartupWarmUp::StartupWarmUp()
    : thread_([] {
          // The same default configuration Qt's font database asks for; fontconfig keeps it.
          FcInit();
          StartupMark("fontconfig_ready");
          PrepareCp949();
          StartupMark("cp949_ready");
      })
{
}

StartupWarmUp::~StartupWarmUp()
{
    thread_.join();
}

} // namespace morvane
