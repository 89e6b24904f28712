#pragma once

#include <cstddef>

namespace morvane::bench {

// Heap bytes allocated while a Scope is open, counted by a malloc interposed in this binary (Qt's
// buffers do not go through operator new). Outside a Scope nothing is counted, so the timed
// benchmarks pay only a branch. Without the interposer (sanitizer builds) available() is false.
struct AllocMeter
{
    static bool available();

    // Counts from zero while it lives; single-threaded use only.
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        std::size_t peak() const; // the most in use at once since the Scope opened
    };
};

} // namespace morvane::bench
