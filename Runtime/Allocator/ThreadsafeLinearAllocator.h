#pragma once

#include <atomic>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

// Lock-free linear allocator over a set of fixed blocks, for memory handed between
// jobs: an allocation is an atomic add on the current block, and a block is reused
// as a whole once its last allocation is freed. What does not fit goes to the
// default allocator under the temporary overflow label.
class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    enum : uint32_t { kLiveTag = 0xCACEF00D, kFreedTag = 0xCDCDCDCD };

    ThreadsafeLinearAllocator(int blockSize, int maxBlocksCount, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) override;
    size_t GetPtrSize(const void* p) override { return size_t(HeaderOf(p)->size); }
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;

    int GetCurrentBlockIndex() const { return m_CurrentBlockIndex.load(); }
    int GetBlockCount() const { return m_NumBlocks.load(); }
    int GetOverflowCount() const { return m_OverflowCount.load(); }

private:
    struct Header
    {
        uint64_t size;
        uint32_t position; // offset from the raw start * 512, then 1 for overflow or 2 * block index
        uint32_t tag;
    };
    struct Block
    {
        char* ptr;
        std::atomic<int> usedSize;
        std::atomic<int> allocationCount;
    };

    static Header* HeaderOf(const void* p) { return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(Header)); }
    bool InBlocks(const void* p) const;
    bool SelectFreeBlock();
    void* Finish(char* raw, size_t size, size_t align, uint32_t marker);

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlockIndex;
    std::atomic<int> m_NumBlocks;
    std::atomic<int> m_OverflowCount;
    int m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
};
