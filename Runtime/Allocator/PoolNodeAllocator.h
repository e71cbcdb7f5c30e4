#pragma once

// A standard-container allocator for node containers: single nodes come from a
// fixed-size MemoryPool, everything else (bucket arrays) from the memory manager
// under the pool's label. The pool has no lock, so the container must be used by
// one thread at a time, as its own guard already demands.

#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"

template<class T>
class PoolNodeAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U> struct rebind { typedef PoolNodeAllocator<U> other; };

    PoolNodeAllocator(MemoryPool& pool, MemLabelId label) : m_Pool(&pool), m_Label(label) {}
    template<class U> PoolNodeAllocator(const PoolNodeAllocator<U>& other) : m_Pool(other.m_Pool), m_Label(other.m_Label) {}

    pointer allocate(size_type n)
    {
        if (IsNode(n))
            return static_cast<pointer>(m_Pool->Allocate());
        const size_t alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
        return static_cast<pointer>(ORLIM_MALLOC_ALIGNED(m_Label, n * sizeof(T), alignment));
    }
    void deallocate(pointer p, size_type n)
    {
        if (IsNode(n))
            m_Pool->Deallocate(p);
        else
            ORLIM_FREE(m_Label, p);
    }
    size_type max_size() const { return size_type(-1) / sizeof(T); }

    template<class U> bool operator==(const PoolNodeAllocator<U>& other) const { return m_Pool == other.m_Pool; }
    template<class U> bool operator!=(const PoolNodeAllocator<U>& other) const { return m_Pool != other.m_Pool; }

    MemoryPool* m_Pool;
    MemLabelId m_Label;

private:
    // Bucket arrays are arrays of pointers; a node is one element larger than that.
    bool IsNode(size_type n) const
    {
        return n == 1 && sizeof(T) > sizeof(void*) && sizeof(T) <= size_t(m_Pool->GetBlockSize()) && alignof(T) <= 16;
    }
};
