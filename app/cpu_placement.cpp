/*
 * Changes which processors a thread may run on: fetches the kernel's affinity mask, flips one bit
 * and writes it back.
 */
#include "app/cpu_placement.h"

#include <sched.h>
#include <unistd.h>

namespace morvane {

int CurrentCpu()
{
    return sched_getcpu();
}

void KeepOffCpu(int cpu)
{
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return;
    cpu_set_t allowed;
    // With a single processor allowed, clearing it would leave an empty mask, which the kernel
    // refuses.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed) ||
        CPU_COUNT(&allowed) < 2)
        return;
    CPU_CLR(cpu, &allowed);
    sched_setaffinity(0, sizeof allowed, &allowed);
}

void AllowCpu(int tid, int cpu)
{
    if (tid <= 0 || cpu < 0 || cpu >= CPU_SETSIZE)
        return;
    cpu_set_t allowed;
    if (sched_getaffinity(tid, sizeof allowed, &allowed) != 0 || CPU_ISSET(cpu, &allowed))
        return;
    CPU_SET(cpu, &allowed);
    sched_setaffinity(tid, sizeof allowed, &allowed);
}

int CurrentThreadId()
{
    return static_cast<int>(gettid());
}

} // namespace morvane
