#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

void* LowLevelAllocator::Malloc(size_t size) { return MemoryManager::LowLevelAllocate(size); }
void* LowLevelAllocator::Realloc(void* p, size_t size, size_t oldSize) { return MemoryManager::LowLevelReallocate(p, size, oldSize); }
void LowLevelAllocator::Free(void* p, size_t size) { MemoryManager::LowLevelFree(p, size); }
