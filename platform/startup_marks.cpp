/*
 * Appends a line per start-up step to a file named by the environment, opened at the first mark
 * and kept open; without one, a mark returns early.
 */
#include "platform/startup_marks.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace morvane {

namespace {

struct MarksFile
{
    std::mutex mutex;
    std::FILE *file = nullptr;

    MarksFile()
    {
        if (const char *path = std::getenv("MORVANE_STARTUP_MARKS"); path && *path)
            file = std::fopen(path, "ae");
    }
};

MarksFile &marks()
{
    static MarksFile m;
    return m;
}

} // namespace

void StartupMark(const char *step)
{
    MarksFile &m = marks();
    if (!m.file)
        return;
    // Taken before the lock, so waiting for another thread is not counted; lines may stand out of
    // time order.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::lock_guard lock(m.mutex);
    std::fprintf(m.file, "%s %lld\n", step,
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(m.file);
}

} // namespace morvane
