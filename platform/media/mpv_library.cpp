#include "platform/media/mpv_library.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace morvane {

namespace {

struct Loaded
{
    MpvLibrary api;
    const char *error = nullptr;
    bool ok = false;
};

template <typename F> bool resolve(void *handle, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

// ALSA's own error handler prints every step of a failed device lookup on stderr, ten lines on
// a machine without a sound card, although mpv then goes on to the next output.
extern "C" void dropAlsaMessage(const char *, int, const char *, int, const char *, ...) {}
using AlsaErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);

void quietSoundLibraries(bool beforeLoad)
{
    if (beforeLoad) {
        // PipeWire reads its log level when mpv first starts it; a level the user set stands.
        if (!std::getenv("PIPEWIRE_DEBUG"))
            ::setenv("PIPEWIRE_DEBUG", "0", 0);
        return;
    }
    // libasound comes in with libmpv; only take it when it is already there.
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!alsa)
        return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&dropAlsaMessage);
    dlclose(alsa);
}

Loaded load()
{
    Loaded l;
    quietSoundLibraries(true);
    void *handle = nullptr;
    // The major version of the client API this program was built against.
    const char *names[] = {MPV_CLIENT_API_VERSION >> 16 >= 2 ? "libmpv.so.2" : "libmpv.so.1",
                           "libmpv.so"};
    for (const char *name : names)
        if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
            break;
    if (!handle) {
        l.error = dlerror();
        return l;
    }
    MpvLibrary &a = l.api;
    const bool all = resolve(handle, "mpv_create", a.create) &&
                     resolve(handle, "mpv_initialize", a.initialize) &&
                     resolve(handle, "mpv_set_option_string", a.set_option_string) &&
                     resolve(handle, "mpv_command", a.command) &&
                     resolve(handle, "mpv_command_ret", a.command_ret) &&
                     resolve(handle, "mpv_get_property", a.get_property) &&
                     resolve(handle, "mpv_set_property", a.set_property) &&
                     resolve(handle, "mpv_observe_property", a.observe_property) &&
                     resolve(handle, "mpv_wait_event", a.wait_event) &&
                     resolve(handle, "mpv_set_wakeup_callback", a.set_wakeup_callback) &&
                     resolve(handle, "mpv_terminate_destroy", a.terminate_destroy) &&
                     resolve(handle, "mpv_error_string", a.error_string) &&
                     resolve(handle, "mpv_free_node_contents", a.free_node_contents) &&
                     resolve(handle, "mpv_request_log_messages", a.request_log_messages);
    if (!all) {
        l.error = "libmpv lacks a function this program needs";
        return l;
    }
    quietSoundLibraries(false);
    // The library stays loaded for the rest of the run; mpv's threads may outlive a core.
    l.ok = true;
    return l;
}

} // namespace

const MpvLibrary *LoadMpvLibrary(const char **error)
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        if (error)
            *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

} // namespace morvane
