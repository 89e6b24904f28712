#pragma once

namespace morvane {

// The processor the calling thread runs on now; -1 when the system does not say.
int CurrentCpu();

// Keeps the calling thread, and the threads and processes it starts from now on, off `cpu`
// when any other processor is allowed to it. A start-up helper started from the UI thread
// begins on the UI thread's processor, and until the scheduler moves it the UI thread waits its
// turn there; away from it from the first moment, the helper delays nothing.
void KeepOffCpu(int cpu);

// Lets thread `tid` (of this process or a child) back onto `cpu`, for when the thread that
// processor was kept for has nothing to do.
void AllowCpu(int tid, int cpu);

// The calling thread's id, as AllowCpu takes it.
int CurrentThreadId();

} // namespace morvane
