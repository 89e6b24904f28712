#include "platform/free_memory.h"

#include <cstdlib> // defines __GLIBC__ where it applies
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morvane {

void ReturnFreedMemory()
{
#if defined(__GLIBC__)
    // Trims every arena, and releases whole free pages inside them too (MADV_DONTNEED).
    malloc_trim(0);
#endif
}

} // namespace morvane
