#pragma once

// A standard-container allocator that routes to the memory manager under a fixed
// memory label, for the object model's own tables.

#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"

template<class T, MemLabelIdentifier kLabel>
class LabelledAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U> struct rebind { typedef LabelledAllocator<U, kLabel> other; };

    LabelledAllocator() {}
    template<class U> LabelledAllocator(const LabelledAllocator<U, kLabel>&) {}

    pointer allocate(size_type n)
    {
        const size_t alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
        return static_cast<pointer>(ORLIM_MALLOC_ALIGNED(MemLabelId(kLabel), n * sizeof(T), alignment));
    }
    void deallocate(pointer p, size_type) { ORLIM_FREE(MemLabelId(kLabel), p); }
    size_type max_size() const { return size_type(-1) / sizeof(T); }

    template<class U> bool operator==(const LabelledAllocator<U, kLabel>&) const { return true; }
    template<class U> bool operator!=(const LabelledAllocator<U, kLabel>&) const { return false; }
};
