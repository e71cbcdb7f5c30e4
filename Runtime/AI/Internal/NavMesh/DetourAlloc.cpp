/*
 * Sends navigation memory requests through five replaceable function pointers and defines the
 * engine functions that can fill them. Until dtAllocSetCustom has run the pointers are null, so
 * allocations return null and frees do nothing. Lasting and temporary blocks carry different
 * labels, so a block has to go back through the free function of the pair it came from.
 */
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    dtAllocFunc s_AllocFunc = nullptr;
    dtFreeFunc s_FreeFunc = nullptr;
    dtAllocFunc s_AllocTempFunc = nullptr;
    dtFreeFunc s_FreeTempFunc = nullptr;
    dtReallocFunc s_ReallocFunc = nullptr;
}

void dtAllocSetCustom(dtAllocFunc allocFunc, dtFreeFunc freeFunc, dtAllocFunc allocTempFunc, dtFreeFunc freeTempFunc,
                      dtReallocFunc reallocFunc)
{
    s_AllocFunc = allocFunc;
    s_FreeFunc = freeFunc;
    s_AllocTempFunc = allocTempFunc;
    s_FreeTempFunc = freeTempFunc;
    s_ReallocFunc = reallocFunc;
}

void* dtAlloc(int size)
{
    // A negative size stops here, because the engine hook converts it to size_t, where -1 would
    // turn into an enormous request.
    return s_AllocFunc != nullptr && size >= 0 ? s_AllocFunc(size) : nullptr;
}

void dtFree(void* ptr)
{
    if (s_FreeFunc != nullptr)
        s_FreeFunc(ptr);
}

void* dtAllocTemp(int size)
{
    return s_AllocTempFunc != nullptr && size >= 0 ? s_AllocTempFunc(size) : nullptr;
}

void dtFreeTemp(void* ptr)
{
    if (s_FreeTempFunc != nullptr)
        s_FreeTempFunc(ptr);
}

void* dtRealloc(void* ptr, int size)
{
    // When the request is refused here, ptr is left alone and the caller still owns the old block.
    return s_ReallocFunc != nullptr && size >= 0 ? s_ReallocFunc(ptr, size) : nullptr;
}

void* OrlimDetourAlloc(int size)
{
    return malloc_internal(size_t(size), 16, kMemAI, kAllocReturnNullOnFailure, "", __LINE__);
}

void OrlimDetourFree(void* ptr)
{
    if (ptr != nullptr)
        free_alloc_internal(ptr, kMemAI);
}

void* OrlimDetourAllocTemp(int size)
{
    return malloc_internal(size_t(size), 16, kMemTempAlloc, kAllocReturnNullOnFailure, "", __LINE__);
}

void OrlimDetourFreeTemp(void* ptr)
{
    if (ptr != nullptr)
        free_alloc_internal(ptr, kMemTempAlloc);
}

void* OrlimDetourRealloc(void* ptr, int size)
{
    return realloc_internal(ptr, size_t(size), 16, kMemAI, kAllocReturnNullOnFailure, "", __LINE__);
}
