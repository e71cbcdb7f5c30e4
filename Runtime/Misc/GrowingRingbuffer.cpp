/*
 * Passes bytes from one writer to one reader through a chain of ring blocks, without locks. The
 * writer works on the last block and links a new one after filling it; the reader works on the
 * first and frees it once it is drained and has a successor. The writer advances a block's write
 * counter and the reader its read counter, while used size and capacity are shared atomics. Data
 * goes through a pointer call followed by its commit, or as whole values through Write and Read.
 */
#include "Runtime/Misc/GrowingRingbuffer.h"

#include <algorithm>

namespace
{
    const uint32_t kValueSize = 4;

    uint32_t LargestPowerOfTwoNotAbove(uint32_t value)
    {
        uint32_t power = 1;
        // Comparing with half the value keeps power from overflowing. For 383 the half is 191, so
        // 128 still doubles and the result is 256.
        while (power <= value / 2)
            power *= 2;
        return power;
    }
}

GrowingRingbuffer::GrowingRingbuffer(MemLabelId label, uint32_t maxSize, uint32_t firstBlockSize)
    : m_Label(label)
    , m_MaxSize(maxSize)
    , m_FirstBlockSize(firstBlockSize)
    , m_Capacity(0)
    , m_UsedSize(0)
    , m_ReadBlock(nullptr)
    , m_WriteBlock(nullptr)
{
    Reset();
}

GrowingRingbuffer::~GrowingRingbuffer()
{
    FreeAllBlocks();
}

// The size must be a power of two, because positions are found by masking with size - 1.
GrowingRingbuffer::Block* GrowingRingbuffer::AllocateBlock(uint32_t size)
{
    Block* block = ORLIM_NEW(Block, m_Label)();
    block->storage = static_cast<uint8_t*>(ORLIM_MALLOC(m_Label, size));
    block->ownsStorage = true;
    block->label = m_Label;
    block->size = size;
    block->read.store(0);
    block->write.store(0);
    block->next.store(nullptr);
    return block;
}

void GrowingRingbuffer::FreeBlock(Block* block)
{
    if (block->ownsStorage)
        ORLIM_FREE(block->label, block->storage);
    ORLIM_DELETE(block, m_Label);
}

void GrowingRingbuffer::FreeAllBlocks()
{
    Block* block = m_ReadBlock;
    while (block != nullptr)
    {
        Block* next = block->next.load();
        FreeBlock(block);
        block = next;
    }
    m_ReadBlock = m_WriteBlock = nullptr;
    m_Capacity.store(0);
    m_UsedSize.store(0);
}

// Discards unread data. Blocks are freed without any handshake, so reader and writer must both be
// idle.
void GrowingRingbuffer::Reset()
{
    FreeAllBlocks();
    m_ReadBlock = m_WriteBlock = AllocateBlock(m_FirstBlockSize);
    m_Capacity.store(m_FirstBlockSize);
}

// Follows blocks that the reader may free, so call it on the reader's side or while the reader is
// idle.
int GrowingRingbuffer::GetBlockCount() const
{
    int count = 0;
    for (const Block* block = m_ReadBlock; block != nullptr; block = block->next.load())
        ++count;
    return count;
}

uint8_t* GrowingRingbuffer::WritePointer(uint32_t& room)
{
    Block& block = *m_WriteBlock;
    const uint32_t write = block.write.load(std::memory_order_relaxed);
    const uint32_t read = block.read.load(std::memory_order_acquire);
    // The counters run on and wrap as unsigned values; only the mask yields a position. With size
    // 64, write 70 and read 10, 60 bytes are in use and 4 are free at position 6.
    const uint32_t roomInBlock = block.size - (write - read);
    const uint32_t roomToEnd = block.size - (write & (block.size - 1));
    room = std::min(std::min(roomInBlock, roomToEnd), GetFreeSize());
    return block.storage + (write & (block.size - 1));
}

void GrowingRingbuffer::WriteCommit(uint32_t count)
{
    if (count == 0)
        return;
    // The count goes up before the reader can see the bytes, so it never drops below zero.
    Block& block = *m_WriteBlock;
    const uint32_t used = m_UsedSize.fetch_add(count, std::memory_order_seq_cst) + count;
    const uint32_t write = block.write.fetch_add(count, std::memory_order_seq_cst) + count;
    const bool blockFull = write - block.read.load(std::memory_order_acquire) == block.size;
    // A block that is not full is reused as a ring. At the maximum the writer also stays, and gets
    // room again as the reader advances.
    if (blockFull && used < m_MaxSize)
    {
        // Yields the smallest power of two not below the capacity: 64 gives 64, 128 gives 128, and
        // 192, left after a block was drained, gives 256.
        Block* grown = AllocateBlock(LargestPowerOfTwoNotAbove(2 * m_Capacity.load() - 1));
        // From this store on the reader may free the old block, so the writer must not touch it
        // again.
        block.next.store(grown, std::memory_order_release);
        m_WriteBlock = grown;
        m_Capacity.fetch_add(grown->size, std::memory_order_seq_cst);
    }
}

const uint8_t* GrowingRingbuffer::ReadPointer(uint32_t& available)
{
    Block* block = m_ReadBlock;
    uint32_t read = block->read.load(std::memory_order_relaxed);
    uint32_t write = block->write.load(std::memory_order_acquire);
    // Only bytes up to the block's end are offered: with size 64, read 60 and write 70 that is 4,
    // and the other 6 follow after a commit.
    available = std::min(block->size - (read & (block->size - 1)), write - read);
    if (available == 0 && AdvanceIfDrained())
    {
        block = m_ReadBlock;
        read = block->read.load(std::memory_order_relaxed);
        write = block->write.load(std::memory_order_acquire);
        available = std::min(block->size - (read & (block->size - 1)), write - read);
    }
    return block->storage + (read & (block->size - 1));
}

// May free the block just read, which invalidates the pointer from ReadPointer. A count above the
// reported amount would push the read counter past the write counter.
void GrowingRingbuffer::ReadCommit(uint32_t count)
{
    if (count == 0)
        return;
    m_ReadBlock->read.fetch_add(count, std::memory_order_seq_cst);
    m_UsedSize.fetch_sub(count, std::memory_order_seq_cst);
    AdvanceIfDrained();
}

bool GrowingRingbuffer::Write(uint32_t value)
{
    Block& block = *m_WriteBlock;
    const uint32_t write = block.write.load(std::memory_order_relaxed);
    const uint32_t read = block.read.load(std::memory_order_acquire);
    const uint32_t roomInBlock = block.size - (write - read);
    const uint32_t roomToEnd = block.size - (write & (block.size - 1));
    // Capped at the value size, so the minimum below equals it only when a whole value fits
    // everywhere. Otherwise Write fails with nothing changed.
    const uint32_t roomUnderMaximum = std::min(m_MaxSize - m_UsedSize.load(), kValueSize);
    if (std::min(std::min(roomInBlock, roomToEnd), roomUnderMaximum) != kValueSize)
        return false;

    *reinterpret_cast<uint32_t*>(block.storage + (write & (block.size - 1))) = value;
    block.write.fetch_add(kValueSize, std::memory_order_seq_cst);
    const uint32_t used = m_UsedSize.fetch_add(kValueSize, std::memory_order_seq_cst) + kValueSize;

    // With size 64, write 60 and read 0, this value fills the block; had the reader reached 4, the
    // writer would stay.
    const bool blockFull = (write + kValueSize) - block.read.load(std::memory_order_acquire) == block.size;
    if (blockFull && used != m_MaxSize)
    {
        Block* grown = AllocateBlock(LargestPowerOfTwoNotAbove(2 * m_Capacity.load() - 1));
        block.next.store(grown, std::memory_order_release);
        m_WriteBlock = grown;
        m_Capacity.fetch_add(grown->size, std::memory_order_seq_cst);
    }
    return true;
}

bool GrowingRingbuffer::Read(uint32_t& value)
{
    Block* block = m_ReadBlock;
    uint32_t read = block->read.load(std::memory_order_relaxed);
    uint32_t write = block->write.load(std::memory_order_acquire);
    uint32_t available = std::min(block->size - (read & (block->size - 1)), write - read);
    if (available < kValueSize)
    {
        // The writer may link the next block just after this block's last value was read.
        if (!AdvanceIfDrained())
            return false;
        block = m_ReadBlock;
        read = block->read.load(std::memory_order_relaxed);
        write = block->write.load(std::memory_order_acquire);
        available = std::min(block->size - (read & (block->size - 1)), write - read);
        if (available < kValueSize)
            return false;
    }

    value = *reinterpret_cast<const uint32_t*>(block->storage + (read & (block->size - 1)));
    block->read.fetch_add(kValueSize, std::memory_order_seq_cst);
    m_UsedSize.fetch_sub(kValueSize, std::memory_order_seq_cst);
    AdvanceIfDrained();
    return true;
}

bool GrowingRingbuffer::AdvanceIfDrained()
{
    // The writer links the next block only after its last write to this one.
    Block* next = m_ReadBlock->next.load(std::memory_order_acquire);
    // The link is loaded before the counters: once it is seen the write counter is final, so equal
    // counters mean that no unread value is freed with the block.
    if (next == nullptr || m_ReadBlock->read.load() != m_ReadBlock->write.load())
        return false;
    m_Capacity.fetch_sub(m_ReadBlock->size, std::memory_order_seq_cst);
    Block* drained = m_ReadBlock;
    m_ReadBlock = next;
    FreeBlock(drained);
    return true;
}
