#pragma once

#include <functional>

namespace morvane {

// Runs `job` on a thread of its own and keeps handling this thread's events until it has
// finished; returns its result. For blocking steps (a file's final flush) that must not freeze
// the window. `job` must not touch widgets or anything the event handlers change.
bool RunWhilePumping(const std::function<bool()> &job);

} // namespace morvane
