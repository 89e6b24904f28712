#pragma once

#include <mpv/client.h>

namespace morvane {

// libmpv's entry points, loaded with dlopen at the first open: linking it at build time makes
// the dynamic loader pull in a few hundred libraries at every start, before the window shows.
struct MpvLibrary
{
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_ret) command_ret = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
};

// The loaded library, or nullptr with `error` set when it cannot be had. Loads once per run,
// and quiets the sound libraries it brings (their probing of absent devices is no error of ours).
const MpvLibrary *LoadMpvLibrary(const char **error);

} // namespace morvane
