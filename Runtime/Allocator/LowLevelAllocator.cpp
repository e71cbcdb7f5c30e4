#include "Runtime/Allocator/LowLevelAllocator.h"

#include <cstdlib>

void* LowLevelAllocator::Malloc(size_t size) { return malloc(size); }
void* LowLevelAllocator::Realloc(void* p, size_t size, size_t) { return realloc(p, size); }

void LowLevelAllocator::Free(void* p, size_t)
{
    if (p)
        free(p);
}
