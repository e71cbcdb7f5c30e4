/*
 * Carries a byte stream from one writer to one reader, through a ring shared by two threads, a
 * growing block on one thread, or a caller's read-only block. Each side keeps a private position
 * and limit; passing the limit leads to an overflow handler, which wraps, grows or waits. The
 * writer publishes its progress by submitting and the reader returns space by releasing, both as
 * position plus base, a running total modulo 2^32. Both sides must move the same sizes with the
 * same alignments in the same order, since nothing in the stream tells the reader where the writer
 * wrapped.
 */
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include <algorithm>

class ThreadedStreamBufferSemaphore
{
public:
    ThreadedStreamBufferSemaphore() { m_Semaphore.Create(); }
    ~ThreadedStreamBufferSemaphore() { m_Semaphore.Destroy(); }
    void Signal() { m_Semaphore.Signal(); }
    void WaitForSignal() { m_Semaphore.WaitForSignal(); }

private:
    PlatformSemaphore m_Semaphore;
};

// Claims a waiting flag. When both sides try at once only one succeeds, so each raised flag yields
// a single signal and the semaphore's count does not drift.
static bool ChangeFlagFromOneToZero(int32_t* flag)
{
    int32_t expected = 1;
    return __atomic_compare_exchange_n(flag, &expected, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

ThreadedStreamBuffer::ThreadedStreamBuffer()
{
    SetDefaults();
}

ThreadedStreamBuffer::ThreadedStreamBuffer(Mode mode, uint32_t size)
{
    // Needed before Create, whose call to Destroy reads m_Mode and m_Buffer.
    SetDefaults();
    Create(mode, size);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    Destroy();
}

void ThreadedStreamBuffer::SetDefaults()
{
    m_Mode = kModeReadOnly;
    m_Buffer = nullptr;
    m_BufferSize = 0;
    m_GrowStep = 8192;
    m_SpinCount = 10000;
    m_WriterSemaphore = nullptr;
    m_ReaderSemaphore = nullptr;
    m_WriterWaiting = 0;
    m_ReaderWaiting = 0;
    m_ReaderStallTime = 0.0;
    m_WriterStallTime = 0.0;
    m_ReleasedPosition.Reset();
    m_SubmittedPosition.Reset();
    m_Reader.Reset();
    m_Writer.Reset();
    m_Callbacks.reader = nullptr;
    m_Callbacks.writer = nullptr;
    m_Callbacks.readerData = nullptr;
    m_Callbacks.writerData = nullptr;
}

void ThreadedStreamBuffer::Create(Mode mode, uint32_t size)
{
    // This also resets the grow step, spin count, stall times and callbacks, so settings made
    // before Create are lost.
    Destroy();
    m_Mode = mode;
    m_BufferSize = size;
    if (size != 0)
        m_Buffer = (char*)ORLIM_MALLOC_ALIGNED(kMemUtility, size, 64);
    m_Writer.limit = size;
    if (mode == kModeThreaded)
    {
        m_WriterSemaphore = ORLIM_NEW(ThreadedStreamBufferSemaphore, kMemUtility)();
        m_ReaderSemaphore = ORLIM_NEW(ThreadedStreamBufferSemaphore, kMemUtility)();
    }
}

void ThreadedStreamBuffer::CreateReadOnly(const void* data, uint32_t size)
{
    Destroy();
    m_Mode = kModeReadOnly;
    // The block is borrowed, not copied: it must outlive its use here, and Destroy does not free
    // it.
    m_Buffer = (char*)const_cast<void*>(data);
    m_BufferSize = size;
    m_Reader.limit = size;
    m_SubmittedPosition.position = size;
}

// Keeps the block at the size it has grown to, so the next recording can reuse it.
void ThreadedStreamBuffer::ResetGrowable()
{
    m_ReleasedPosition.Reset();
    m_SubmittedPosition.Reset();
    m_Reader.Reset();
    m_Writer.Reset();
    m_Writer.limit = m_BufferSize;
}

void ThreadedStreamBuffer::Destroy()
{
    if (m_Buffer != nullptr && m_Mode != kModeReadOnly)
        ORLIM_FREE(kMemUtility, m_Buffer);
    if (m_Mode == kModeThreaded)
    {
        ORLIM_DELETE(m_WriterSemaphore, kMemUtility);
        ORLIM_DELETE(m_ReaderSemaphore, kMemUtility);
    }
    // Leaves no buffer and read-only mode, so a second Destroy frees nothing.
    SetDefaults();
}

uint32_t ThreadedStreamBuffer::GetCurrentSize() const
{
    // Bytes written so far for a growable buffer; the whole capacity in the other modes.
    return m_Mode == kModeGrowable ? m_Writer.position + m_Writer.base : m_BufferSize;
}

uint32_t ThreadedStreamBuffer::LoadShared(const SharedState& state) const
{
    return __atomic_load_n(&state.position, __ATOMIC_ACQUIRE);
}

void ThreadedStreamBuffer::StoreShared(SharedState& state, uint32_t value)
{
    __atomic_store_n(&state.position, value, __ATOMIC_RELEASE);
}

bool ThreadedStreamBuffer::HasDataToRead() const
{
    // The signed difference survives wraparound: submitted 0x10 against a reader at 0xFFFFFFF0
    // gives 32, so there is data. It holds while the two are less than 2^31 apart.
    return (int32_t)(LoadShared(m_SubmittedPosition) - m_Reader.position - m_Reader.base) > 0;
}

bool ThreadedStreamBuffer::HasUnreleasedData() const
{
    // Data already read but not yet released still counts here.
    return (int32_t)(LoadShared(m_SubmittedPosition) - LoadShared(m_ReleasedPosition)) > 0;
}

// Positions grow modulo 2^32: differences are taken as signed 32-bit values.
uint32_t ThreadedStreamBuffer::ComputeWriteLimit(uint32_t released) const
{
    // The writer may go up to one buffer length past the released position. With a size of 1024, a
    // base of 1024 and 700 released, the limit is 700: the bytes from there on still belong to the
    // reader's previous lap.
    return ClampToBufferSize((int64_t)(int32_t)(released - m_Writer.base) + m_BufferSize);
}

uint32_t ThreadedStreamBuffer::ComputeReadLimit(uint32_t submitted) const
{
    // With a base of 1024 and 1100 submitted, 76 bytes of this lap can be read.
    return ClampToBufferSize((int32_t)(submitted - m_Reader.base));
}

// Sleeps until signalled and returns the seconds spent. The callback runs on the stalled thread,
// with 1 before the wait and 0 after it.
double ThreadedStreamBuffer::BlockOn(ThreadedStreamBufferSemaphore* semaphore, StallCallback callback, void* userData)
{
    if (callback)
        callback(1, userData);
    double start = GetTimeSinceStartup();
    semaphore->WaitForSignal();
    double stalled = GetTimeSinceStartup() - start;
    if (callback)
        callback(0, userData);
    return (float)stalled;
}

void ThreadedStreamBuffer::HandleWriteOverflow(uint32_t& position, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        // Grows by at least the item's size, so one step is enough: at 8192 bytes, an item from
        // 8000 to 8300 adds max(8192, 300) and gives 16384. The block may move, so earlier
        // pointers into it must not be kept.
        m_BufferSize += std::max(m_GrowStep, end - position);
        m_Buffer = (char*)ORLIM_REALLOC_ALIGNED(kMemUtility, m_Buffer, m_BufferSize, 16);
        m_Writer.limit = m_BufferSize;
        return;
    }
    if (m_Mode != kModeThreaded)
        return;

    // Wrap: the bytes after the old position are skipped on both sides.
    if (end > m_BufferSize)
    {
        // With 1024 bytes, an item from 1000 to 1040 moves to 0 to 40, and the base rises by 1024
        // so that the running total never goes back.
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.base += m_BufferSize;
    }

    uint32_t released = LoadShared(m_ReleasedPosition);
    m_Writer.limit = ComputeWriteLimit(released);
    // Polls first, as a short wait costs less than a sleep. The item must fit in the buffer,
    // because the limit is clamped to its size.
    for (uint32_t spin = 0; end > m_Writer.limit && spin < m_SpinCount; ++spin)
    {
        AtomicRelax();
        released = LoadShared(m_ReleasedPosition);
        m_Writer.limit = ComputeWriteLimit(released);
    }
    while (end > m_Writer.limit)
    {
        // Raise the flag, then look again. With the fences here and in ReadReleaseData, either
        // this side sees the new position or the reader sees the flag, so no wake-up is lost. If
        // the reader claims the flag first, its signal ends the wait below; otherwise this side
        // signals itself and the wait returns at once.
        __atomic_fetch_add(&m_WriterWaiting, 1, __ATOMIC_SEQ_CST);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        // The reader released after we looked: do not block.
        if (LoadShared(m_ReleasedPosition) != released && ChangeFlagFromOneToZero(&m_WriterWaiting))
            m_WriterSemaphore->Signal();
        // Never block both sides at once.
        if (ChangeFlagFromOneToZero(&m_ReaderWaiting))
            m_ReaderSemaphore->Signal();
        {
            const StallCallback callback = __atomic_load_n(&m_Callbacks.writer, __ATOMIC_ACQUIRE);
            m_WriterStallTime += BlockOn(m_WriterSemaphore, callback, __atomic_load_n(&m_Callbacks.writerData, __ATOMIC_ACQUIRE));
        }
        released = LoadShared(m_ReleasedPosition);
        m_Writer.limit = ComputeWriteLimit(released);
    }
}

void ThreadedStreamBuffer::HandleReadOverflow(uint32_t& position, uint32_t& end)
{
    if (m_Mode != kModeThreaded)
    {
        // One thread only: nothing to wait for.
        m_Reader.limit = m_Mode == kModeGrowable ? m_Writer.position : ComputeReadLimit(LoadShared(m_SubmittedPosition));
        return;
    }

    // The same test as the writer's, so both sides skip the same tail bytes.
    if (end > m_BufferSize)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.base += m_BufferSize;
    }

    uint32_t submitted = LoadShared(m_SubmittedPosition);
    m_Reader.limit = ComputeReadLimit(submitted);
    for (uint32_t spin = 0; end > m_Reader.limit && spin < m_SpinCount; ++spin)
    {
        AtomicRelax();
        submitted = LoadShared(m_SubmittedPosition);
        m_Reader.limit = ComputeReadLimit(submitted);
    }
    // Everything before this item was read: hand it back before waiting, or a writer that
    // filled the ring with commands nobody releases waits for this reader forever.
    if (end > m_Reader.limit && LoadShared(m_ReleasedPosition) != m_Reader.position + m_Reader.base)
        ReadReleaseData();
    while (end > m_Reader.limit)
    {
        // The same handshake as in HandleWriteOverflow, with the roles exchanged.
        __atomic_fetch_add(&m_ReaderWaiting, 1, __ATOMIC_SEQ_CST);
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        if (LoadShared(m_SubmittedPosition) != submitted && ChangeFlagFromOneToZero(&m_ReaderWaiting))
            m_ReaderSemaphore->Signal();
        if (ChangeFlagFromOneToZero(&m_WriterWaiting))
            m_WriterSemaphore->Signal();
        {
            const StallCallback callback = __atomic_load_n(&m_Callbacks.reader, __ATOMIC_ACQUIRE);
            m_ReaderStallTime += BlockOn(m_ReaderSemaphore, callback, __atomic_load_n(&m_Callbacks.readerData, __ATOMIC_ACQUIRE));
        }
        submitted = LoadShared(m_SubmittedPosition);
        m_Reader.limit = ComputeReadLimit(submitted);
    }
}

void ThreadedStreamBuffer::WriteSubmitData()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // The release store makes the bytes written before it visible to a reader that loads this
    // position.
    StoreShared(m_SubmittedPosition, m_Writer.position + m_Writer.base);
    // Keeps the store ahead of the flag check: the other way round, a reader could miss the new
    // position and sleep while its flag was missed here.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    SendWriteSignal();
}

void ThreadedStreamBuffer::SendWriteSignal()
{
    // Only threaded mode has semaphores, so submitting in the other modes just stores the
    // position.
    if (m_ReaderSemaphore != nullptr && ChangeFlagFromOneToZero(&m_ReaderWaiting))
        m_ReaderSemaphore->Signal();
}

void ThreadedStreamBuffer::ReadReleaseData()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    // From here on the writer may overwrite everything before this position, so pointers into it
    // must no longer be used.
    StoreShared(m_ReleasedPosition, m_Reader.position + m_Reader.base);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    SendReadSignal();
}

void ThreadedStreamBuffer::SendReadSignal()
{
    if (m_WriterSemaphore != nullptr && ChangeFlagFromOneToZero(&m_WriterWaiting))
        m_WriterSemaphore->Signal();
}

static uint32_t StreamingSlotAlignment(uint32_t alignment)
{
    // At least 4, so that the marker word after a slot follows without padding.
    return alignment > 4 ? alignment : 4;
}

// Sends the size, then chunks that are each submitted at once, so data larger than the ring can
// pass through while the reader drains it. For 10 bytes in chunks of 8 with alignment 4, the slots
// are 8 and 4 bytes, the last with 2 zero bytes. chunkSize must not be 0, or remaining would never
// shrink.
void ThreadedStreamBuffer::WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    WriteValueType<uint32_t>(size);
    const char* source = (const char*)data;
    for (uint32_t remaining = size; remaining > 0;)
    {
        uint32_t chunk = std::min(chunkSize, remaining);
        uint32_t slot = AlignUp(chunk, StreamingSlotAlignment(alignment));
        char* destination = (char*)GetWriteDataPointer(slot, alignment);
        memcpy(destination, source, chunk);
        memset(destination + chunk, 0, slot - chunk);
        WriteValueType<uint32_t>(kStreamingMarker);
        WriteSubmitData();
        source += chunk;
        remaining -= chunk;
    }
    // With a size of 0 the loop does not run, and this alone publishes the size word.
    WriteSubmitData();
}

void ThreadedStreamBuffer::ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize)
{
    // Skips the stored size: the caller passes it, and it must match the writer's, as must
    // alignment and chunkSize.
    ReadValueType<uint32_t>();
    char* target = (char*)destination;
    for (uint32_t remaining = size; remaining > 0;)
    {
        uint32_t chunk = std::min(chunkSize, remaining);
        uint32_t slot = AlignUp(chunk, StreamingSlotAlignment(alignment));
        const void* source = GetReadDataPointer(slot, alignment);
        // A null destination discards the data but still consumes every slot, which keeps the
        // stream in step.
        if (target != nullptr)
        {
            memcpy(target, source, chunk);
            target += chunk;
        }
        ReadValueType<uint32_t>();
        ReadReleaseData();
        remaining -= chunk;
    }
}

void ThreadedStreamBuffer::WriteStreamingData(DataProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize)
{
    // Every slot has the full size, however little the producer writes, because the reader must
    // ask for it before it knows the count. A chunkSize of 1024 with alignment 16 gives 1028,
    // rounded up to 1040.
    uint32_t slot = AlignUp(chunkSize + 4, StreamingSlotAlignment(alignment));
    bool more;
    do
    {
        char* destination = (char*)GetWriteDataPointer(slot, alignment);
        uint32_t written = 0;
        more = producer(destination + 4, chunkSize, &written, userData);
        // The count goes in front of the data, but is known only once the producer has run.
        memcpy(destination, &written, 4);
        WriteValueType<uint32_t>(kStreamingMarker);
        // The flag is the slot's first byte.
        WriteValueType<uint32_t>(more ? 1u : 0u);
        WriteSubmitData();
    }
    while (more);
    WriteSubmitData();
}

uint32_t ThreadedStreamBuffer::ReadStreamingData(DataConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize)
{
    uint32_t slot = AlignUp(chunkSize + 4, StreamingSlotAlignment(alignment));
    uint32_t total = 0;
    bool more;
    do
    {
        const char* source = (const char*)GetReadDataPointer(slot, alignment);
        uint32_t size;
        memcpy(&size, source, 4);
        // The consumer gets a pointer into the buffer itself, valid only until the release below.
        consumer(source + 4, size, userData);
        total += size;
        ReadValueType<uint32_t>();
        more = *(const uint8_t*)GetReadDataPointer(4, 4) != 0;
        ReadReleaseData();
    }
    while (more);
    return total;
}
