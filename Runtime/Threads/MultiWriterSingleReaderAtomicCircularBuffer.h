#pragma once

#include <atomic>
#include <cstdint>

// A ring of variable-size records: any number of writers reserve and publish
// records, one reader takes them in reservation order. A record is a 4-byte header
// holding the payload size, then the payload rounded up to 4 bytes; it may wrap
// around the end of the buffer.
class MultiWriterSingleReaderAtomicCircularBuffer
{
public:
    // The size must be a power of two.
    explicit MultiWriterSingleReaderAtomicCircularBuffer(int size);
    ~MultiWriterSingleReaderAtomicCircularBuffer();

    // The record's handle, with the payload size already written, or null when it does not fit.
    void* ReserveSpaceForData(uint32_t payloadSize);
    void CopyDataToBuffer(void* handle, const void* data, uint32_t offset, uint32_t length);
    // Copies (when there is data), then publishes the record once all records
    // reserved before it are published.
    void CopyDataAndMakeAvailableForRead(void* handle, const void* data, uint32_t offset, uint32_t length);

    uint32_t GetNextPayloadSize() const;
    // Copies the payload rounded up to 4 bytes and frees the record; false when none.
    bool ReadNextPayload(void* destination, uint32_t maxSize);

private:
    MultiWriterSingleReaderAtomicCircularBuffer(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;
    MultiWriterSingleReaderAtomicCircularBuffer& operator=(const MultiWriterSingleReaderAtomicCircularBuffer&) = delete;

    static uint32_t RecordSize(uint32_t payloadSize) { return 4 + ((payloadSize + 3) & ~3u); }
    void CopyIn(int offset, const void* data, uint32_t length);
    void CopyOut(int offset, void* destination, uint32_t length) const;

    char* m_BufferStart;
    char* m_BufferEnd;
    int m_Size;
    std::atomic<int> m_ReadOffset;
    std::atomic<int> m_CommittedOffset;
    std::atomic<int> m_ReservedOffset;
};
