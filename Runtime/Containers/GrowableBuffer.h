#pragma once

// A 64-byte aligned byte buffer that its owner writes into, advancing m_Size
// itself; it grows by at least the grow step so that a stream of small writes
// reallocates rarely.

#include <cstddef>
#include <cstdint>

class GrowableBuffer
{
public:
    enum { kAlignment = 64 };

    GrowableBuffer(size_t initialSize, size_t growStep);
    ~GrowableBuffer();

    // Called by the owner when requiredEnd exceeds the reserved size; keeps the contents.
    void EnlargeBuffer(size_t position, size_t requiredEnd);

    uint8_t* GetData() const { return m_Data; }
    size_t GetReservedSize() const { return m_ReservedSize; }
    size_t GetSize() const { return m_Size; }
    void SetSize(size_t size) { m_Size = size; }

private:
    GrowableBuffer(const GrowableBuffer&) = delete;
    GrowableBuffer& operator=(const GrowableBuffer&) = delete;

    uint8_t* m_Data;
    size_t m_ReservedSize;
    size_t m_Size;
    size_t m_GrowStep;
};
