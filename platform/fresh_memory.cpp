/*
 * Populates a buffer's whole pages through one madvise call whose result is ignored.
 */
#include "platform/fresh_memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace morvane {

void MakePagesReady(void *data, std::size_t bytes)
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // With 4096-byte pages, addresses 100 to 9000 give 4096 to 8192; partial pages at the ends
    // stay out.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
}

} // namespace morvane
