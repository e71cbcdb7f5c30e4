#pragma once

// A character's per-step record with all its parts in one block. Made one by one, the parts
// fall into the heap's size classes, dozens of blocks on pages far apart; in one block the step
// reads them from a few neighbouring pages. The block's size is counted from the record's
// description first, part by part in the order the build asks for them; the record is then
// carved out of the block in that order, so that it opens the block and freeing it frees every part.

#include <cstddef>
#include <cstdint>
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace memory
{
// Bump placement inside a span the caller owns; nothing is freed singly, and a request
// that does not fit gets null.
class SpanAllocator : public Allocator
{
public:
    SpanAllocator(void* start, size_t size) : m_Start(static_cast<char*>(start)), m_Used(0), m_Size(size), m_Refused(false) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        const size_t offset = AlignOffset(reinterpret_cast<uintptr_t>(m_Start) + m_Used, alignment) - reinterpret_cast<uintptr_t>(m_Start);
        if (m_Start == nullptr || offset > m_Size || size > m_Size - offset)
        {
            m_Refused = true;
            return nullptr;
        }
        m_Used = offset + size;
        return m_Start + offset;
    }
    void Deallocate(void*) override {}

    size_t GetUsedSize() const { return m_Used; }
    bool HasRefused() const { return m_Refused; }

    static uintptr_t AlignOffset(uintptr_t value, size_t alignment)
    {
        if (alignment < 2)
            return value;
        return (value + alignment - 1) & ~uintptr_t(alignment - 1);
    }

private:
    char* m_Start;
    size_t m_Used;
    size_t m_Size;
    bool m_Refused;
};

// The bytes and widest alignment that a sequence of requests takes placed one after the other from
// a start aligned to the widest of them, as a SpanAllocator places them. Each Add* mirrors the
// allocator call of the same shape (Construct, ConstructArray, a block of its own size).
class RecordSize
{
public:
    RecordSize() : m_Size(0), m_Alignment(1) {}

    void Add(size_t size, size_t alignment)
    {
        m_Size = size_t(SpanAllocator::AlignOffset(m_Size, alignment)) + size;
        m_Alignment = alignment > m_Alignment ? alignment : m_Alignment;
    }
    // What ConstructArray<T> asks for: nothing for 0.
    template<class T>
    void AddArray(size_t count, size_t alignment = alignof(T))
    {
        if (count != 0)
            Add(count * sizeof(T), alignment);
    }
    template<class T>
    void AddRecord(size_t alignment = alignof(T))
    {
        AddArray<T>(1, alignment);
    }

    size_t GetSize() const { return m_Size; }
    size_t GetAlignment() const { return m_Alignment; }

private:
    size_t m_Size;
    size_t m_Alignment;
};

// build(Allocator&) makes the record with its parts and returns it; it must make the record
// first and ask for what size counted, in the same order. Null when the block cannot be had,
// the build makes no record or its parts do not fill the block exactly. The caller frees the
// record with allocator.Deallocate alone.
template<class T, class Build>
T* CreateInOneBlock(Allocator& allocator, const RecordSize& size, Build build)
{
    void* block = allocator.Allocate(size.GetSize(), size.GetAlignment());
    if (block == nullptr)
        return nullptr;
    SpanAllocator span(block, size.GetSize());
    T* record = build(static_cast<Allocator&>(span));
    // A count that differs from the build would leave parts missing or the block's end unused.
    const bool counted = !span.HasRefused() && span.GetUsedSize() == size.GetSize();
    AssertMsg(record == nullptr || counted, "A record's counted size differs from what its build placed");
    if (record != block || !counted)
    {
        allocator.Deallocate(block);
        return nullptr;
    }
    return record;
}
}
}
