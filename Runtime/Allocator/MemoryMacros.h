#pragma once

// The engine's allocation entry points. Every allocation names a memory label and
// the free names the same label; the memory manager routes both to the label's
// allocator. Call sites pass an empty file name and their own line number.

#include <cstddef>
#include <new>
#include "Runtime/Misc/AllocatorLabels.h"

enum AllocateOptions
{
    kAllocateOptionNone = 0,
    kAllocReturnNullOnFailure = 1,
};

void* malloc_internal(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void* calloc_internal(size_t count, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void* realloc_internal(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line);
void free_alloc_internal(void* ptr, MemLabelId label);
void free_internal(void* ptr);

// Labelled placement forms used by ORLIM_NEW; the flag is ignored.
void* operator new(size_t size, MemLabelId label, bool flag, size_t alignment, const char* file, int line);
void* operator new[](size_t size, MemLabelId label, bool flag, size_t alignment, const char* file, int line);
void operator delete(void* p, MemLabelId label, bool flag, size_t alignment, const char* file, int line);
void operator delete[](void* p, MemLabelId label, bool flag, size_t alignment, const char* file, int line);

#define kDefaultMemoryAlignment 16

#define ORLIM_MALLOC(label, size) malloc_internal(size, kDefaultMemoryAlignment, label, kAllocateOptionNone, "", __LINE__)
#define ORLIM_MALLOC_ALIGNED(label, size, align) malloc_internal(size, align, label, kAllocateOptionNone, "", __LINE__)
#define ORLIM_MALLOC_NULL(label, size) malloc_internal(size, kDefaultMemoryAlignment, label, kAllocReturnNullOnFailure, "", __LINE__)
#define ORLIM_CALLOC(label, count, size) calloc_internal(count, size, kDefaultMemoryAlignment, label, kAllocateOptionNone, "", __LINE__)
#define ORLIM_REALLOC(label, ptr, size) realloc_internal(ptr, size, kDefaultMemoryAlignment, label, kAllocateOptionNone, "", __LINE__)
#define ORLIM_REALLOC_ALIGNED(label, ptr, size, align) realloc_internal(ptr, size, align, label, kAllocateOptionNone, "", __LINE__)
#define ORLIM_FREE(label, ptr) free_alloc_internal(ptr, label)

#define ORLIM_NEW(type, label) new (label, false, alignof(type) > 16 ? alignof(type) : 16, "", __LINE__) type
#define ORLIM_NEW_ALIGNED(type, label, align) new (label, false, align, "", __LINE__) type

template<class T>
inline void delete_internal(T* ptr, MemLabelId label)
{
    if (ptr == nullptr)
        return;
    ptr->~T();
    free_alloc_internal((void*)ptr, label);
}
#define ORLIM_DELETE(ptr, label) do { delete_internal(ptr, label); ptr = nullptr; } while (0)
