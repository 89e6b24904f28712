#pragma once

#include <string>

namespace morvane {

// Below this many open files the toolkit cannot start: GLib aborts on its first wakeup pipe,
// with a message that names no cause the user can act on.
inline constexpr unsigned kFewestDescriptors = 32;

// What to tell the user when the process may open fewer files than that; empty when it may.
std::string DescriptorShortage();

} // namespace morvane
