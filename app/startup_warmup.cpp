#include "app/startup_warmup.h"

#include "app/cpu_placement.h"
#include "app/startup_marks.h"
#include "platform/text_codec.h"

#include <fontconfig/fontconfig.h>
#include <system_error>

namespace morvane {

StartupWarmUp::StartupWarmUp(bool cp949)
{
    try {
        const int uiCpu = CurrentCpu();
        thread_ = std::thread([cp949, uiCpu] {
            KeepOffCpu(uiCpu);
            // The same default configuration Qt's font database asks for; fontconfig keeps it.
            FcInit();
            StartupMark("fontconfig_ready");
            if (cp949) {
                PrepareCp949();
                StartupMark("cp949_ready");
            }
        });
    } catch (const std::system_error &) {
        // Without a thread both are done where they are first needed, only later.
    }
}

StartupWarmUp::~StartupWarmUp()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace morvane
