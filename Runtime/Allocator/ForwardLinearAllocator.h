#pragma once

// Memory handed out front to back from blocks under one label and freed all at
// once when the allocator goes: for the short-lived values of one operation.

#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

class ForwardLinearAllocator
{
public:
    ForwardLinearAllocator(size_t blockSize, MemLabelId label);
    ~ForwardLinearAllocator();

    // Stays valid until the allocator is destroyed.
    void* allocate(size_t size, size_t alignment);
    // Frees every block but the first and hands memory out from its start again: all
    // that was allocated is gone.
    void Rewind();

private:
    ForwardLinearAllocator(const ForwardLinearAllocator&) = delete;
    ForwardLinearAllocator& operator=(const ForwardLinearAllocator&) = delete;

    struct Block
    {
        char* memory;
        size_t position;
        size_t size;
    };

    void AddBlock(size_t size);

    dynamic_array<Block> m_Blocks;
    size_t m_BlockSize;
    MemLabelId m_Label;
};
