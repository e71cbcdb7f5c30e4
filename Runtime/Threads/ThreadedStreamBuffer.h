#pragma once

// A byte stream between exactly one writer thread and one reader thread (threaded
// mode), over a caller's block (read-only mode), or written and later read by one
// thread in storage that grows (growable mode). The reader must read exactly the
// sizes and alignments that the writer wrote, in the same order: both sides then
// wrap at the same points. Every value occupies a multiple of 4 bytes.

#include <cstdint>
#include <cstring>

class ThreadedStreamBufferSemaphore;

class ThreadedStreamBuffer
{
public:
    enum Mode
    {
        kModeThreaded = 0,
        kModeReadOnly = 1,
        kModeGrowable = 2,
    };

    // Fills a chunk of at most `size` bytes, stores how much it wrote; false when done.
    typedef bool (*DataProducer)(void* buffer, uint32_t size, uint32_t* written, void* userData);
    typedef void (*DataConsumer)(const void* buffer, uint32_t size, void* userData);
    // Called with 1 before the thread blocks and with 0 after it woke up.
    typedef void (*StallCallback)(int stalled, void* userData);

    enum { kStreamingMarker = 1234 };

    ThreadedStreamBuffer();
    ThreadedStreamBuffer(Mode mode, uint32_t size);
    ~ThreadedStreamBuffer();

    void Create(Mode mode, uint32_t size);
    void CreateReadOnly(const void* data, uint32_t size);
    void ResetGrowable();
    void Destroy();

    char* GetBuffer() const { return m_Buffer; }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetCurrentSize() const;
    uint32_t GetMaxNonStreamSize() const { return m_BufferSize / 2; }
    uint32_t ClampToBufferSize(int64_t n) const { return n < 0 ? 0 : (n > (int64_t)m_BufferSize ? m_BufferSize : (uint32_t)n); }
    bool HasDataToRead() const;
    // Whether submitted data has not been released by the reader yet; safe on the writer's thread.
    bool HasUnreleasedData() const;

    void SetGrowStep(uint32_t step) { m_GrowStep = step; }
    void SetSpinCount(uint32_t count) { m_SpinCount = count; }
    // Either may be set while the other side runs, but only from none to one or from one to
    // none: the other side may pair an old callback with new data. The data is stored first,
    // so a callback set from none never sees older data. To clear, pass the same data: the
    // other side may still call the cleared callback (with 0) when it next wakes, so the data
    // must live until then.
    void SetReaderStallCallback(StallCallback callback, void* userData = nullptr)
    {
        __atomic_store_n(&m_Callbacks.readerData, userData, __ATOMIC_RELEASE);
        __atomic_store_n(&m_Callbacks.reader, callback, __ATOMIC_RELEASE);
    }
    void SetWriterStallCallback(StallCallback callback, void* userData = nullptr)
    {
        __atomic_store_n(&m_Callbacks.writerData, userData, __ATOMIC_RELEASE);
        __atomic_store_n(&m_Callbacks.writer, callback, __ATOMIC_RELEASE);
    }
    double GetReaderStallTime() const { return m_ReaderStallTime; }
    double GetWriterStallTime() const { return m_WriterStallTime; }
    void ResetReaderStallTime() { m_ReaderStallTime = 0.0; }
    void ResetWriterStallTime() { m_WriterStallTime = 0.0; }

    // Writer side. The threaded device writes a few values a draw on the main thread: the
    // fast path stays inline there whatever the compiler makes of a large caller.
    template<class T> [[gnu::always_inline]] void WriteValueType(const T& value)
    {
        memcpy(GetWriteDataPointer(sizeof(T), alignof(T)), &value, sizeof(T));
    }
    [[gnu::always_inline]] void* GetWriteDataPointer(uint32_t size, uint32_t alignment);
    void WriteSubmitData();
    void SendWriteSignal();
    void WriteStreamingData(const void* data, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    void WriteStreamingData(DataProducer producer, void* userData, uint32_t alignment, uint32_t chunkSize);
    void HandleWriteOverflow(uint32_t& position, uint32_t& end);

    // Reader side.
    template<class T> T ReadValueType()
    {
        T value;
        memcpy(&value, GetReadDataPointer(sizeof(T), alignof(T)), sizeof(T));
        return value;
    }
    const void* GetReadDataPointer(uint32_t size, uint32_t alignment);
    void ReadReleaseData();
    void SendReadSignal();
    void ReadStreamingData(void* destination, uint32_t size, uint32_t alignment, uint32_t chunkSize);
    uint32_t ReadStreamingData(DataConsumer consumer, void* userData, uint32_t alignment, uint32_t chunkSize);
    void HandleReadOverflow(uint32_t& position, uint32_t& end);

    struct alignas(64) SharedState
    {
        uint32_t position;
        void Reset() { position = 0; }
    };

    struct alignas(64) BufferState
    {
        uint32_t position;
        uint32_t limit;
        uint32_t base;
        void Reset() { position = 0; limit = 0; base = 0; }
    };

private:
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    static uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
    void SetDefaults();
    uint32_t LoadShared(const SharedState& state) const;
    void StoreShared(SharedState& state, uint32_t value);
    uint32_t ComputeWriteLimit(uint32_t released) const;
    uint32_t ComputeReadLimit(uint32_t submitted) const;
    double BlockOn(ThreadedStreamBufferSemaphore* semaphore, StallCallback callback, void* userData);

    Mode m_Mode;
    char* m_Buffer;
    uint32_t m_BufferSize;
    uint32_t m_GrowStep;
    uint32_t m_SpinCount;
    ThreadedStreamBufferSemaphore* m_WriterSemaphore;
    ThreadedStreamBufferSemaphore* m_ReaderSemaphore;
    int32_t m_WriterWaiting;
    int32_t m_ReaderWaiting;
    double m_ReaderStallTime;
    double m_WriterStallTime;

    // Each side writes only its own lines.
    SharedState m_ReleasedPosition;
    SharedState m_SubmittedPosition;
    BufferState m_Reader;
    BufferState m_Writer;
    struct alignas(64) Callbacks
    {
        StallCallback reader;
        StallCallback writer;
        void* readerData;
        void* writerData;
    } m_Callbacks;
};

inline void* ThreadedStreamBuffer::GetWriteDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t position = alignment > 4 ? AlignUp(m_Writer.position, alignment) : m_Writer.position;
    uint32_t end = position + AlignUp(size, 4);
    if (end > m_Writer.limit)
        HandleWriteOverflow(position, end);
    m_Writer.position = end;
    return m_Buffer + position;
}

inline const void* ThreadedStreamBuffer::GetReadDataPointer(uint32_t size, uint32_t alignment)
{
    uint32_t position = alignment > 4 ? AlignUp(m_Reader.position, alignment) : m_Reader.position;
    uint32_t end = position + AlignUp(size, 4);
    if (end > m_Reader.limit)
        HandleReadOverflow(position, end);
    m_Reader.position = end;
    return m_Buffer + position;
}
