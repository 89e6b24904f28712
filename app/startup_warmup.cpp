#include "app/startup_warmup.h"

#include "platform/startup_marks.h"
#include "platform/text_codec.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>
#include <system_error>

namespace morvane {

StartupWarmUp::StartupWarmUp()
{
    try {
        thread_ = std::thread([this] {
            // The same default configuration Qt's font database asks for; fontconfig keeps it.
            FcInit();
            StartupMark("fontconfig_ready");
            PrepareCp949();
            StartupMark("cp949_ready");
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return next_ != Next::Wait; });
                if (next_ == Next::Stop)
                    return;
            }
            // Qt's for the whole program and safe from any thread. Fonts themselves are not
            // loaded here: they would be this thread's own, and the window's thread would wait for
            // them on the database's lock.
            QFontDatabase::families();
            StartupMark("fonts_ready");
        });
    } catch (const std::system_error &) {
        // Without a thread all of it is done where it is first needed, only later.
    }
}

StartupWarmUp::~StartupWarmUp()
{
    wait();
}

void StartupWarmUp::tell(Next next)
{
    {
        const std::lock_guard lock(mutex_);
        if (next_ == Next::Wait)
            next_ = next;
    }
    changed_.notify_all();
}

void StartupWarmUp::qtStarted()
{
    tell(Next::Fonts);
}

void StartupWarmUp::wait()
{
    tell(Next::Stop);
    if (thread_.joinable())
        thread_.join();
}

} // namespace morvane
