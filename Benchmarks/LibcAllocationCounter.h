#pragma once

// Every libc allocation of the process passes through here and is counted while
// g_Counting is set. One benchmark program includes it once, after the system headers
// that declare these functions; the sanitizers bring
// allocators of their own, and there the count stays 0.

#include <malloc.h>
#include <mm_malloc.h>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include "Runtime/Utilities/Sanitizers.h"

namespace
{
std::atomic<bool> g_Counting(false);
std::atomic<long> g_LibcAllocations(0);
inline void Count()
{
    if (g_Counting.load(std::memory_order_relaxed))
        g_LibcAllocations.fetch_add(1, std::memory_order_relaxed);
}
}

#if !defined(ORLIM_ADDRESS_SANITIZER) && !defined(ORLIM_THREAD_SANITIZER)
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size) { Count(); return __libc_malloc(size); }
void* calloc(size_t count, size_t size) { Count(); return __libc_calloc(count, size); }
void* realloc(void* pointer, size_t size) { Count(); return __libc_realloc(pointer, size); }
void* memalign(size_t alignment, size_t size) { Count(); return __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { Count(); return __libc_memalign(alignment, size); }
int posix_memalign(void** pointer, size_t alignment, size_t size)
{
    Count();
    *pointer = __libc_memalign(alignment, size);
    return *pointer != nullptr ? 0 : 12;
}
}
#endif
