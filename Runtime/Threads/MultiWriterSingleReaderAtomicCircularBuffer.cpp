/*
 * Passes variable-size records from many writer threads to one reader through a fixed ring. A
 * writer moves the reserved offset to claim a range, fills it through the returned handle, then
 * moves the committed offset past it. The reader copies records out up to the committed offset and
 * moves the read offset, which gives the space back. Going round the ring, the offsets keep the
 * order read, committed, reserved. Each reservation must be published, since later records wait
 * for it.
 */
#include "Runtime/Threads/MultiWriterSingleReaderAtomicCircularBuffer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ThreadHelper.h"
#include <cstring>

MultiWriterSingleReaderAtomicCircularBuffer::MultiWriterSingleReaderAtomicCircularBuffer(int size)
    : m_Size(size)
    , m_ReadOffset(0)
    , m_CommittedOffset(0)
    , m_ReservedOffset(0)
{
    m_BufferStart = (char*)ORLIM_MALLOC_ALIGNED(kMemThread, size, 16);
    m_BufferEnd = m_BufferStart + size;
}

MultiWriterSingleReaderAtomicCircularBuffer::~MultiWriterSingleReaderAtomicCircularBuffer()
{
    ORLIM_FREE(kMemThread, m_BufferStart);
}

void* MultiWriterSingleReaderAtomicCircularBuffer::ReserveSpaceForData(uint32_t payloadSize)
{
    const int record = (int)RecordSize(payloadSize);
    for (;;)
    {
        int reserved = m_ReservedOffset.load(std::memory_order_acquire);
        int read = m_ReadOffset.load(std::memory_order_acquire);
        if (read - reserved == 1 || (read == 0 && reserved == m_Size - 1))
            return nullptr;
        // The record must end before the read offset: ending on it would make a
        // full ring look empty.
        int end = reserved + record;
        // In a 64-byte ring with read at 16 and reserved at 56, a payload of 10 makes a 16-byte
        // record: end is 72, which wraps to 8 and fits. A payload of 18 makes 24 bytes: end wraps
        // to 16, the read offset, and is refused.
        if (reserved < read ? end >= read : (end >= m_Size && end - m_Size >= read))
            return nullptr;
        if (m_ReservedOffset.compare_exchange_weak(reserved, end & (m_Size - 1), std::memory_order_acq_rel))
        {
            // Offsets are multiples of 4, so the header never wraps.
            memcpy(m_BufferStart + reserved, &payloadSize, 4);
            return m_BufferStart + reserved;
        }
    }
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyIn(int offset, const void* data, uint32_t length)
{
    // The range may cross the end: 10 bytes at offset 60 of 64 go as 4 at the end and 6 at the
    // start.
    offset &= m_Size - 1;
    uint32_t first = (uint32_t)(m_Size - offset) < length ? (uint32_t)(m_Size - offset) : length;
    memcpy(m_BufferStart + offset, data, first);
    memcpy(m_BufferStart, (const char*)data + first, length - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyOut(int offset, void* destination, uint32_t length) const
{
    offset &= m_Size - 1;
    uint32_t first = (uint32_t)(m_Size - offset) < length ? (uint32_t)(m_Size - offset) : length;
    memcpy(destination, m_BufferStart + offset, first);
    memcpy((char*)destination + first, m_BufferStart, length - first);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyDataToBuffer(void* handle, const void* data, uint32_t offset, uint32_t length)
{
    CopyIn((int)((char*)handle - m_BufferStart) + 4 + (int)offset, data, length);
}

void MultiWriterSingleReaderAtomicCircularBuffer::CopyDataAndMakeAvailableForRead(void* handle, const void* data, uint32_t offset, uint32_t length)
{
    if (data != nullptr && length > 0)
        CopyDataToBuffer(handle, data, offset, length);

    int own = (int)((char*)handle - m_BufferStart);
    uint32_t payloadSize;
    memcpy(&payloadSize, handle, 4);
    int next = (own + (int)RecordSize(payloadSize)) & (m_Size - 1);
    // Records become readable in reservation order.
    for (;;)
    {
        // A failed exchange overwrites expected, so it is set again on every round.
        int expected = own;
        if (m_CommittedOffset.compare_exchange_weak(expected, next, std::memory_order_acq_rel))
            return;
        ThreadHelper::Sleep(0.000001);
    }
}

// 0 also stands for a record with an empty payload; ReadNextPayload's result tells the two apart.
uint32_t MultiWriterSingleReaderAtomicCircularBuffer::GetNextPayloadSize() const
{
    int read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommittedOffset.load(std::memory_order_acquire))
        return 0;
    uint32_t payloadSize;
    memcpy(&payloadSize, m_BufferStart + read, 4);
    return payloadSize;
}

bool MultiWriterSingleReaderAtomicCircularBuffer::ReadNextPayload(void* destination, uint32_t)
{
    int read = m_ReadOffset.load(std::memory_order_relaxed);
    if (read == m_CommittedOffset.load(std::memory_order_acquire))
        return false;
    uint32_t payloadSize;
    memcpy(&payloadSize, m_BufferStart + read, 4);
    uint32_t rounded = (payloadSize + 3) & ~3u;
    // The destination needs room for the rounded size: a payload of 5 writes 8 bytes.
    CopyOut(read + 4, destination, rounded);
    // Stored after the copy, since writers may overwrite the record as soon as they see the new
    // offset.
    m_ReadOffset.store((read + 4 + (int)rounded) & (m_Size - 1), std::memory_order_release);
    return true;
}
