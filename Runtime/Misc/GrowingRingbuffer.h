#pragma once

// A single-writer, single-reader byte queue over a linked list of blocks, with no
// lock. The writer adds a block when the current one is full, each as large as
// the total capacity so far (rounded down to a power of two); the reader frees
// each block once it has drained it and the writer has moved on.

#include <atomic>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/PlatformSemaphore.h"

class GrowingRingbuffer
{
public:
    struct Block
    {
        uint8_t* storage;
        bool ownsStorage;
        MemLabelId label;
        uint32_t size;
        // Free-running; positions are the counters masked by size - 1.
        std::atomic<uint32_t> read;
        std::atomic<uint32_t> write;
        std::atomic<Block*> next;
    };

    GrowingRingbuffer(MemLabelId label, uint32_t maxSize, uint32_t firstBlockSize);
    ~GrowingRingbuffer();

    // Writer side.
    bool Write(uint32_t value);
    // Reader side: false, changing nothing, when no value is there.
    bool Read(uint32_t& value);

    // Byte access. Writer: the contiguous room at the write position of the current
    // block, bounded by the maximum size; commit what was written there.
    uint8_t* WritePointer(uint32_t& room);
    void WriteCommit(uint32_t count);
    // Reader: the contiguous bytes at the read position; commit what was consumed.
    const uint8_t* ReadPointer(uint32_t& available);
    void ReadCommit(uint32_t count);
    uint32_t GetFreeSize() const { return m_MaxSize - GetUsedSize(); }

    uint32_t GetUsedSize() const { return m_UsedSize.load(std::memory_order_seq_cst); }
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_seq_cst); }
    int GetBlockCount() const;
    // Frees every block and starts over with one of the first size. Neither side may run.
    void Reset();

private:
    GrowingRingbuffer(const GrowingRingbuffer&) = delete;
    GrowingRingbuffer& operator=(const GrowingRingbuffer&) = delete;

    Block* AllocateBlock(uint32_t size);
    void FreeBlock(Block* block);
    void FreeAllBlocks();
    // Moves the reader to the next block once the writer has left this one and it is drained.
    bool AdvanceIfDrained();

    MemLabelId m_Label;
    uint32_t m_MaxSize;
    uint32_t m_FirstBlockSize;
    std::atomic<uint32_t> m_Capacity;
    std::atomic<uint32_t> m_UsedSize;
    Block* m_ReadBlock;
    Block* m_WriteBlock;
};

namespace RingbufferTemplates
{
    // Lets one side of a ring buffer sleep until the other side moved data or space.
    // A waiter announces itself, checks its condition again and only then sleeps, and
    // a notifier signals only an announced waiter, so no wake-up is lost and the
    // semaphore never counts up unread signals.
    class RNotificationSupport
    {
    public:
        RNotificationSupport() { m_Semaphore.Create(); }
        ~RNotificationSupport() { m_Semaphore.Destroy(); }

        // Waits until the condition holds or a notification came; true when it holds.
        template<class Condition> bool WaitUntil(Condition condition)
        {
            if (condition())
                return true;
            m_Waiting.store(true, std::memory_order_seq_cst);
            if (condition())
            {
                // A notifier that saw the flag leaves one stale signal: the next wait re-checks.
                m_Waiting.store(false, std::memory_order_seq_cst);
                return true;
            }
            m_Semaphore.WaitForSignal();
            return condition();
        }
        void Notify()
        {
            if (m_Waiting.exchange(false, std::memory_order_seq_cst))
                m_Semaphore.Signal();
        }

    private:
        RNotificationSupport(const RNotificationSupport&) = delete;
        RNotificationSupport& operator=(const RNotificationSupport&) = delete;
        std::atomic<bool> m_Waiting{false};
        PlatformSemaphore m_Semaphore;
    };

    inline bool WriteToRingBuffer(GrowingRingbuffer& buffer, uint32_t value) { return buffer.Write(value); }
    inline bool ReadFromRingBuffer(GrowingRingbuffer& buffer, uint32_t& value) { return buffer.Read(value); }
}
