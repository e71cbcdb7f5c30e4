#pragma once

// The five allocation hooks through which every navigation structure takes and
// returns memory. The navigation manager installs the engine's hooks once, before
// any navigation object exists; without hooks every allocation fails.

#include <cstddef>

typedef void* (*dtAllocFunc)(int size);
typedef void (*dtFreeFunc)(void* ptr);
typedef void* (*dtReallocFunc)(void* ptr, int size);

// Null pointers reset the hooks.
void dtAllocSetCustom(dtAllocFunc allocFunc, dtFreeFunc freeFunc, dtAllocFunc allocTempFunc, dtFreeFunc freeTempFunc,
                      dtReallocFunc reallocFunc);

void* dtAlloc(int size);
void dtFree(void* ptr);
void* dtAllocTemp(int size);
void dtFreeTemp(void* ptr);
void* dtRealloc(void* ptr, int size);

// The engine's hooks: 16-byte aligned, lasting memory under the navigation label,
// scratch memory under the temporary label. Null when the memory is not there.
void* OrlimDetourAlloc(int size);
void OrlimDetourFree(void* ptr);
void* OrlimDetourAllocTemp(int size);
void OrlimDetourFreeTemp(void* ptr);
void* OrlimDetourRealloc(void* ptr, int size);
