// Placeholder over the system heap until the memory manager lands.
#include "Runtime/Allocator/MemoryMacros.h"
#include <cstdlib>
#include <cstring>

void* malloc_internal(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    alignment = ((alignment - 1) | 15) + 1;
    size = (size + alignment - 1) / alignment * alignment;
    return aligned_alloc(alignment, size ? size : alignment);
}

void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    void* p = malloc_internal(count * size, alignment, label, options, file, line);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void* realloc_internal(void* ptr, size_t size, size_t, MemLabelId, int, const char*, int)
{
    return realloc(ptr, size);
}

void free_alloc_internal(void* ptr, MemLabelId) { free(ptr); }
void free_internal(void* ptr) { free(ptr); }

void* operator new(size_t size, MemLabelId label, bool, size_t alignment, const char* file, int line) { return malloc_internal(size, alignment, label, 0, file, line); }
void* operator new[](size_t size, MemLabelId label, bool, size_t alignment, const char* file, int line) { return malloc_internal(size, alignment, label, 0, file, line); }
void operator delete(void* p, MemLabelId label, bool, size_t, const char*, int) { free_alloc_internal(p, label); }
void operator delete[](void* p, MemLabelId label, bool, size_t, const char*, int) { free_alloc_internal(p, label); }
