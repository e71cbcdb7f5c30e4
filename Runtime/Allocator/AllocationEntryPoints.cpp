// Definitions of the entry points that MemoryMacros.h declares, and of the global
// operator new and delete. They route to the manager and its bucket allocator, so
// they live above both: the declarations stay a leaf that the allocators may include.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
// A throwing operator new may not return null: the compiler drops the callers' null
// tests and every container would write through it. The report is out; end here.
[[noreturn]] void EndProcessOutOfMemory()
{
    // abort need not flush stdio buffers, so without this a report still sitting in one would be
    // lost.
    fflush(nullptr);
    abort();
}

// Wraps the results of the throwing forms of operator new. The nothrow forms below leave it out,
// because their callers are expected to test for null.
inline void* NeverNull(void* p)
{
    if (!p)
        EndProcessOutOfMemory();
    return p;
}
}

#if ORLIM_SYSTEM_ALLOCATOR

// Every block straight from the system heap, so that address and undefined-behaviour
// checkers see each allocation on its own.
namespace
{
// Turns any requested alignment into one posix_memalign accepts: a power of two, at least 16. Zero
// gives 16, 1 gives 16, and 24 gives (23 | 15) + 1 = 32.
size_t SystemAlignment(size_t align)
{
    align = align ? ((align - 1) | 15) + 1 : 16;
    // A multiple of 16 may still not be a power of two. 40 becomes 48 above; 48 has 58 leading
    // zero bits, so the shift is 64 - 58 = 6 and the result 64.
    if (align & (align - 1))
        align = size_t(1) << (64 - __builtin_clzll(align));
    return align;
}

void* SystemAllocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    align = SystemAlignment(align);
    void* p = nullptr;
    // A size of 0 asks for 1 byte, so that the caller still gets a block of its own. The error
    // comes back as the return value and p cannot be relied on then, hence the reset to null.
    if (posix_memalign(&p, align, size ? size : 1) != 0)
        p = nullptr;
    // The report carries the rounded alignment, not the one the caller passed.
    if (!p && !(options & kAllocReturnNullOnFailure))
        OutOfMemoryError(size, align, label, line, file);
    return p;
}

// Follows realloc's contract: a null ptr allocates, and on failure the old block is untouched and
// still belongs to the caller.
void* SystemReallocate(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (!ptr)
        return SystemAllocate(size, align, label, options, file, line);
    // Null here means the block was freed, not that memory ran out, so nothing is reported.
    if (size == 0)
    {
        free(ptr);
        return nullptr;
    }
    align = SystemAlignment(align);
    void* p;
    // realloc keeps only malloc's own alignment, so a stricter one needs a new aligned block and a
    // copy.
    if (align <= 16)
        p = realloc(ptr, size);
    else
    {
        // Asks for a quiet failure whatever the caller's options are, so that the check at the end
        // makes the one report.
        p = SystemAllocate(size, align, label, kAllocReturnNullOnFailure, file, line);
        if (p)
        {
            // The usable size can exceed what was first requested, and the new block may be
            // smaller than the old. Copying the lesser of the two keeps the read and the write
            // inside their blocks.
            size_t oldSize = malloc_usable_size(ptr);
            memcpy(p, ptr, oldSize < size ? oldSize : size);
            free(ptr);
        }
    }
    if (!p && !(options & kAllocReturnNullOnFailure))
        OutOfMemoryError(size, align, label, line, file);
    return p;
}
}

void* malloc_internal(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return SystemAllocate(size, alignment, label, options, file, line);
}

void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return SystemReallocate(ptr, size, alignment, label, options, file, line);
}

void free_alloc_internal(void* ptr, MemLabelId)
{
    // Memory from posix_memalign is released with plain free whatever its alignment, so the label
    // is not needed.
    free(ptr);
}

void free_internal(void* ptr)
{
    free(ptr);
}

#else

namespace
{
// The full paths live apart, so that the common case below saves no registers and
// sets up no frame: it is a handful of loads and a tail call otherwise.
__attribute__((noinline)) void* AllocateFull(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

__attribute__((noinline)) void DeallocateFull(void* p, MemLabelId label)
{
    GetMemoryManager().Deallocate(p, label);
}

// Small blocks of the calling thread's bucket cache skip the manager's full path;
// everything else, and every miss, takes it.
inline void* AllocateFast(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    // The pointer is null while no manager is set up; such calls go on to GetMemoryManager in the
    // full path.
    MemoryManager* manager = g_MemoryManager;
    constexpr size_t kGranularity = MemoryManager::kBucketGranularity;
    // Size 0 wraps to the largest size_t in size - 1, fails the range test and takes the full
    // path. Sizes 1 to kGranularity map to bucket 0, and kGranularity + 1 to bucket 1. A null from
    // the cache is a miss, not a failure.
    if (__builtin_expect(manager != nullptr, 1) && size - 1 < kGranularity * MemoryManager::kBucketCount && alignment <= 16 && manager->IsBucketLabel(label))
        if (void* p = manager->GetBucketAllocatorForLabels()->TryAllocateFromThreadCacheAt((size - 1) / kGranularity))
            return p;
    return AllocateFull(size, alignment, label, options, file, line);
}

inline void DeallocateFast(void* p, MemLabelId label)
{
    MemoryManager* manager = g_MemoryManager;
    // A null p, a label without buckets, or a block the thread cache does not take falls through
    // to the manager. The test on p has to come before the cache call, which would otherwise
    // receive null.
    if (__builtin_expect(manager != nullptr, 1) && p && manager->IsBucketLabel(label) && manager->GetBucketAllocatorForLabels()->TryDeallocateToThreadCache(p))
        return;
    DeallocateFull(p, label);
}
}

void* malloc_internal(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return AllocateFast(size, alignment, label, options, file, line);
}

void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    // Resizing goes straight to the manager, with no attempt at the thread cache.
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void free_alloc_internal(void* ptr, MemLabelId label)
{
    DeallocateFast(ptr, label);
}

void free_internal(void* ptr)
{
    // Without a label there is nothing to pass to IsBucketLabel, so the manager has to work from
    // the pointer alone.
    GetMemoryManager().Deallocate(ptr);
}

// The global forms route the standard library's containers and strings under NewDelete.
void* operator new(size_t size)
{
    return NeverNull(AllocateFast(size ? size : 4, 16, kMemNewDelete, 0, "Overloaded New", 0));
}

void* operator new[](size_t size)
{
    return NeverNull(AllocateFast(size ? size : 4, 16, kMemNewDelete, 0, "Overloaded New[]", 0));
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Null goes back to the caller, so the result does not pass through NeverNull.
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, 0, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t align)
{
    // The language picks the align_val_t forms for types aligned beyond the default for new. The
    // fast path turns down anything above 16, so these call the manager directly.
    return NeverNull(GetMemoryManager().Allocate(size ? size : 4, size_t(align), kMemNewDelete, 0, "Overloaded New", 0));
}

void* operator new[](size_t size, std::align_val_t align)
{
    return NeverNull(GetMemoryManager().Allocate(size ? size : 4, size_t(align), kMemNewDelete, 0, "Overloaded New[]", 0));
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, size_t(align), kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, size_t(align), kMemNewDelete, 0, "Overloaded New[]", 0);
}

// The label has to match the one operator new used, since it decides the route taken.
void operator delete(void* p) noexcept { DeallocateFast(p, kMemNewDelete); }
void operator delete[](void* p) noexcept { DeallocateFast(p, kMemNewDelete); }
// The sized forms ignore the size the compiler passes.
void operator delete(void* p, size_t) noexcept { DeallocateFast(p, kMemNewDelete); }
void operator delete[](void* p, size_t) noexcept { DeallocateFast(p, kMemNewDelete); }
// The compiler calls the nothrow forms itself when a constructor throws after the matching nothrow
// new.
void operator delete(void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { GetMemoryManager().Deallocate(p, kMemNewDelete); }

#endif

void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    size_t total;
    // An unchecked product could wrap to a small number and yield a block far too short: with
    // 64-bit sizes, 2^62 elements of 8 bytes make 2^65, which wraps to 0.
    if (__builtin_mul_overflow(count, size, &total))
    {
        // The true total does not fit in size_t, so the largest value is reported in its place.
        if (!(options & kAllocReturnNullOnFailure))
            OutOfMemoryError(size_t(-1), alignment, label, line, file);
        return nullptr;
    }
    void* p = malloc_internal(total, alignment, label, options, file, line);
    // malloc_internal promises nothing about the contents, so the bytes are cleared here, and only
    // if there is a block.
    if (p)
        memset(p, 0, total);
    return p;
}

// Takes its block from whichever malloc_internal was compiled above. Options of 0 leave failure
// reporting on, and NeverNull ends the process if null still comes back.
void* operator new(size_t size, MemLabelId label, bool, size_t alignment, const char* file, int line)
{
    return NeverNull(malloc_internal(size, alignment, label, 0, file, line));
}

void* operator new[](size_t size, MemLabelId label, bool, size_t alignment, const char* file, int line)
{
    return NeverNull(malloc_internal(size, alignment, label, 0, file, line));
}

// Its parameters mirror the labelled new, which lets the compiler find it and free the block when
// a constructor throws. An ordinary delete expression does not come here.
void operator delete(void* p, MemLabelId label, bool, size_t, const char*, int)
{
    free_alloc_internal(p, label);
}

void operator delete[](void* p, MemLabelId label, bool, size_t, const char*, int)
{
    free_alloc_internal(p, label);
}
