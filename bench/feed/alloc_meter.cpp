#include "bench/feed/alloc_meter.h"

#include <cstddef>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) ||                         \
    __has_feature(thread_sanitizer)
#define MORVANE_NO_MALLOC_METER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MORVANE_NO_MALLOC_METER
#endif

namespace {

// The benchmark runs on one thread; plain counters keep the interposed calls cheap.
bool g_on = false;
std::ptrdiff_t g_current = 0;
std::ptrdiff_t g_peak = 0;

[[maybe_unused]] void grow(void *p)
{
    if (!g_on || !p)
        return;
    g_current += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
    if (g_current > g_peak)
        g_peak = g_current;
}

// A block that was there before the Scope opened lowers the count below its start; counting
// still gives the high-water mark of what the measured code added.
[[maybe_unused]] void shrink(void *p)
{
    if (g_on && p)
        g_current -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
}

} // namespace

#ifndef MORVANE_NO_MALLOC_METER
// glibc's own entry points: the wrappers below count what passes through and hand on.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);

void *malloc(std::size_t n)
{
    void *p = __libc_malloc(n);
    grow(p);
    return p;
}

void *calloc(std::size_t count, std::size_t n)
{
    void *p = __libc_calloc(count, n);
    grow(p);
    return p;
}

void *realloc(void *old, std::size_t n)
{
    const std::ptrdiff_t before =
        (g_on && old) ? static_cast<std::ptrdiff_t>(malloc_usable_size(old)) : 0;
    void *p = __libc_realloc(old, n);
    if (p || n == 0) {
        g_current -= before;
        grow(p);
    }
    return p;
}

void *memalign(std::size_t alignment, std::size_t n)
{
    void *p = __libc_memalign(alignment, n);
    grow(p);
    return p;
}

void *aligned_alloc(std::size_t alignment, std::size_t n)
{
    return memalign(alignment, n);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t n)
{
    void *p = memalign(alignment, n);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

void free(void *p)
{
    shrink(p);
    __libc_free(p);
}
}
#endif

namespace morvane::bench {

bool AllocMeter::available()
{
#ifdef MORVANE_NO_MALLOC_METER
    return false;
#else
    return true;
#endif
}

AllocMeter::Scope::Scope()
{
    g_current = 0;
    g_peak = 0;
    g_on = true;
}

AllocMeter::Scope::~Scope()
{
    g_on = false;
}

std::size_t AllocMeter::Scope::peak() const
{
    return static_cast<std::size_t>(g_peak);
}

} // namespace morvane::bench
