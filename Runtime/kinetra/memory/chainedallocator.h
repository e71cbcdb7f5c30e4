#pragma once

// The allocator an asset embeds to hold one position-independent blob: blocks
// chained from the first, bump-pointer placement, nothing freed singly. Readers
// reserve the stored size first so a whole blob usually lands in one block.

#include <cstddef>
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace memory
{
class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(size_t blockSize = 4096) : m_First(nullptr), m_Current(nullptr), m_Free(nullptr), m_BlockSize(blockSize) {}
    ~ChainedAllocator() { Reset(); }

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

    // A new block with room for size bytes; nothing for 0 or when memory cannot be had.
    void Reserve(size_t size);
    // Frees every block of the chain.
    void Reset();

    bool IsEmpty() const { return m_First == nullptr; }
    size_t GetBlockCount() const;
    // Bytes handed out so far, counting the abandoned rest of earlier blocks.
    size_t GetAllocatedSize() const;

private:
    struct Block
    {
        Block* next;
        char* start;
        size_t capacity;
    };

    Block* NewBlock(size_t capacity);
    void Append(Block* block);

    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    Block* m_First;
    Block* m_Current;
    char* m_Free;
    size_t m_BlockSize;
};
}
}
