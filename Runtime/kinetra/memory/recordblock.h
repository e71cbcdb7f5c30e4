#pragma once

// A character's per-step record with all its parts in one block. Made one by one, the parts
// fall into the heap's size classes, dozens of blocks on pages far apart; in one block the step
// reads them from a few neighbouring pages. The record is built twice: into scratch memory to
// learn the block's size, then carved out of the block in the same order, so that the record
// opens the block and freeing it frees every part.

#include <cstddef>
#include <cstdint>
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

namespace kinetra
{
namespace memory
{
// Bump placement inside a span the caller owns; nothing is freed singly, and a request
// that does not fit gets null.
class SpanAllocator : public Allocator
{
public:
    SpanAllocator(void* start, size_t size) : m_Start(static_cast<char*>(start)), m_Used(0), m_Size(size) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        const size_t offset = AlignOffset(reinterpret_cast<uintptr_t>(m_Start) + m_Used, alignment) - reinterpret_cast<uintptr_t>(m_Start);
        if (m_Start == nullptr || offset > m_Size || size > m_Size - offset)
            return nullptr;
        m_Used = offset + size;
        return m_Start + offset;
    }
    void Deallocate(void*) override {}

    size_t GetUsedSize() const { return m_Used; }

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
};

// Hands out real scratch memory, freed all at once with this allocator, and counts what the
// same requests take placed one after the other from a start aligned to the widest of them.
class SizingAllocator : public Allocator
{
public:
    SizingAllocator() : m_Scratch(16384), m_Size(0), m_Alignment(1) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = m_Scratch.Allocate(size, alignment);
        if (pointer == nullptr)
            return nullptr;
        m_Size = size_t(SpanAllocator::AlignOffset(m_Size, alignment)) + size;
        m_Alignment = alignment > m_Alignment ? alignment : m_Alignment;
        return pointer;
    }
    void Deallocate(void*) override {}

    size_t GetSize() const { return m_Size; }
    size_t GetAlignment() const { return m_Alignment; }

private:
    ChainedAllocator m_Scratch;
    size_t m_Size;
    size_t m_Alignment;
};

// build(Allocator&) makes the record with its parts and returns it; it must make the record
// first and ask for the same sizes on both runs. Null when either run makes no record or the
// block cannot be had. The caller frees the record with allocator.Deallocate alone.
template<class T, class Build>
T* CreateInOneBlock(Allocator& allocator, Build build)
{
    size_t size = 0;
    size_t alignment = 1;
    {
        SizingAllocator sizing;
        if (build(static_cast<Allocator&>(sizing)) == nullptr)
            return nullptr;
        size = sizing.GetSize();
        alignment = sizing.GetAlignment();
    }
    void* block = allocator.Allocate(size, alignment);
    if (block == nullptr)
        return nullptr;
    SpanAllocator span(block, size);
    T* record = build(static_cast<Allocator&>(span));
    if (record != block)
    {
        allocator.Deallocate(block);
        return nullptr;
    }
    return record;
}
}
}
