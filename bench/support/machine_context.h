#pragma once

namespace morvane::bench {

// Adds what makes figures of different machines comparable to the benchmark's context (printed
// above the results): the cost of one minor page fault, measured here, and the load average.
// Call before benchmark::RunSpecifiedBenchmarks().
void AddMachineContext();

} // namespace morvane::bench
