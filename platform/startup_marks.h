#pragma once

namespace morvane {

// Where the start-up time goes, for the start-up benchmark: with MORVANE_STARTUP_MARKS naming a
// file, each call appends "<step> <CLOCK_MONOTONIC nanoseconds>" (steps are single words) to it.
// Otherwise nothing happens. Any thread may call it.
void StartupMark(const char *step);

} // namespace morvane
