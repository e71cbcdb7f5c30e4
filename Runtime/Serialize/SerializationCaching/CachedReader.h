#pragma once

// Walks one byte range of a block source. Reads inside the current block window
// are a plain copy; everything else checks the position against the range and
// the source, and a reader that has gone out of bounds reads zeros from then on.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"

class CacheReaderBase;

class CachedReader
{
public:
    CachedReader();

    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);
    void InitResourceImages(const ResourceImageGroup& group);

    void Read(void* buffer, size_t size)
    {
        if (size <= WindowRemaining())
        {
            CopyFromWindow(buffer, size);
            m_CachePosition += size;
            return;
        }
        ReadSlow(buffer, size);
    }

    // The slow path of a read of at most one block.
    void UpdateReadCache(void* buffer, size_t size);
    void Skip(size_t size);
    void SetPosition(size_t position);
    void Align4Read()
    {
        size_t offset = size_t(m_CachePosition - m_CacheStart);
        m_CachePosition = m_CacheStart + ((offset + 3) & ~size_t(3));
    }
    // Checks the position reached, releases the block and returns the position.
    size_t End();
    void OutOfBoundsError(size_t position, size_t size);
    // Refuses what the stored data claims, saying why; the read counts as failed
    // from here on and nothing more is reported.
    void RefuseStoredData(const char* reason);
    bool IsOutOfBounds() const { return m_OutOfBoundsRead; }
    // One past the last position of the range; what a stored count or length may claim.
    size_t GetMaximumPosition() const { return m_MaximumPosition; }
    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // Without a block (before InitRead, after End, or for a start no block can
    // hold) the position is the start of the range.
    size_t GetAbsolutePosition() const
    {
        if (m_Block < 0)
            return m_MinimumPosition;
        return size_t(m_CachePosition - m_CacheStart) + size_t(m_Block) * m_CacheSize;
    }
    size_t GetPosition() const { return GetAbsolutePosition(); }

    void SetActiveResourceImage(int mode) { m_ActiveResourceImage = m_ResourceImages[mode]; }
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    bool HasActiveResourceImage() const { return m_ActiveResourceImage != nullptr; }
    uint8_t* FetchResourceImageData(size_t offset, size_t size);
    void GetStreamingInfo(size_t offset, size_t size, StreamingInfo& info) const;

    void LockCacheBlockBounded();
    std::string GetSerializedFilePathName() const;
    static std::string GetNicePath(const CacheReaderBase& cacher);

private:
    // Bytes left in the window; none once the position has moved past it (as a
    // direct read leaves it).
    size_t WindowRemaining() const { return m_CachePosition <= m_CacheEnd ? size_t(m_CacheEnd - m_CachePosition) : 0; }
    void ReadSlow(void* buffer, size_t size);
    __attribute__((noinline, cold)) void ReportOutOfBounds(size_t position, size_t end, size_t length);
    // Fields of 4 to 16 bytes whose size is known only at run time are copied as two
    // overlapping words: a call into the library per field costs more than the copy.
    void CopyFromWindow(void* buffer, size_t size) const
    {
        uint8_t* to = static_cast<uint8_t*>(buffer);
        if (size - 4 <= 4)
        {
            uint32_t first, last;
            memcpy(&first, m_CachePosition, 4);
            memcpy(&last, m_CachePosition + size - 4, 4);
            memcpy(to, &first, 4);
            memcpy(to + size - 4, &last, 4);
        }
        else if (size - 8 <= 8)
        {
            uint64_t first, last;
            memcpy(&first, m_CachePosition, 8);
            memcpy(&last, m_CachePosition + size - 8, 8);
            memcpy(to, &first, 8);
            memcpy(to + size - 8, &last, 8);
        }
        else
            memcpy(to, m_CachePosition, size);
    }
    // Points at the position, locking its block when it lies in another one.
    void MoveTo(size_t position);
    void LockBlock(size_t block);

    uint8_t* m_CachePosition;
    uint8_t* m_CacheStart;
    uint8_t* m_CacheEnd;
    CacheReaderBase* m_Cacher;
    int32_t m_Block;
    size_t m_CacheSize;
    size_t m_MinimumPosition;
    size_t m_MaximumPosition;
    bool m_OutOfBoundsRead;
    ResourceImage* m_ActiveResourceImage;
    ResourceImage* m_ResourceImages[kResourceImageCount];
};
