#include "bench/support/machine_context.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace morvane::bench {

namespace {

// Microseconds per first write to a fresh anonymous page: the best of a few rounds over 32 MiB,
// so a busy moment of the machine does not pass for its cost.
double pageFaultMicroseconds()
{
    const long page = sysconf(_SC_PAGESIZE);
    constexpr std::size_t kBytes = 32u << 20;
    double best = -1;
    for (int round = 0; round < 5; ++round) {
        void *map =
            mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return -1;
        auto *bytes = static_cast<volatile char *>(map);
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < kBytes; at += std::size_t(page))
            bytes[at] = 1;
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count() /
            double(kBytes / std::size_t(page));
        munmap(map, kBytes);
        best = best < 0 ? us : std::min(best, us);
    }
    return best;
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

void AddMachineContext()
{
    char cost[32];
    std::snprintf(cost, sizeof cost, "%.2f", pageFaultMicroseconds());
    benchmark::AddCustomContext("page_fault_us", cost);
    benchmark::AddCustomContext("load_average", loadAverage());
}

} // namespace morvane::bench
