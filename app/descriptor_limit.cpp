/*
 * Compares the process's soft open-file limit with the minimum and words the message.
 */
#include "app/descriptor_limit.h"

#include <sys/resource.h>

namespace morvane {

std::string DescriptorShortage()
{
    rlimit limit{};
    // A failed query counts as enough; 32 passes, 31 gives the message.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= kFewestDescriptors)
        return {};
    return "morvane: the process may open only " + std::to_string(limit.rlim_cur) +
           " files; it needs at least " + std::to_string(kFewestDescriptors) +
           " (raise the limit with ulimit -n).\n";
}

} // namespace morvane
