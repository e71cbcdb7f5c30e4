#pragma once

// The allocator every Kinetra create and destroy function takes: blob readers pass
// a chained allocator owned by the asset, run-time code the heap allocator below.

#include <cstddef>
#include <new>
#include "Runtime/Misc/AllocatorLabels.h"

namespace kinetra
{
namespace memory
{
class Allocator
{
public:
    // Uninitialised memory, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Takes what Allocate returned; null is ignored.
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~Allocator() {}
};

// The heap implementation over the engine memory manager, under one label.
class KinetraAllocator : public Allocator
{
public:
    explicit KinetraAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

private:
    MemLabelId m_Label;
};

// count default-constructed T, or null for 0 or on failure.
template<class T>
T* ConstructArray(Allocator& allocator, size_t count, size_t alignment = alignof(T))
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(count * sizeof(T), alignment);
    if (memory == nullptr)
        return nullptr;
    T* elements = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

template<class T>
T* Construct(Allocator& allocator, size_t alignment = alignof(T))
{
    return ConstructArray<T>(allocator, 1, alignment);
}

// Kinetra records are plain data: releasing them needs no destructor call.
inline void Release(Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}
}
}
