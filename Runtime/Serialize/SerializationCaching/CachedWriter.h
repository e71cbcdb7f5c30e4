#pragma once

// Writes front to back into the blocks of a sink.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/SerializationCaching/ResourceImage.h"

class CacheWriterBase;

// Where a writer puts the arrays an object sends to a resource image: the
// reader's counterpart, for the tools that make files with images beside them.
class ResourceImageSink
{
public:
    virtual ~ResourceImageSink() = default;
    // Appends the bytes and gives the offset they start at.
    virtual uint32_t Append(const void* data, size_t size) = 0;
};

class CachedWriter
{
public:
    struct ActiveWriter
    {
        uint8_t* m_CachePosition = nullptr;
        uint8_t* m_CacheStart = nullptr;
        uint8_t* m_CacheEnd = nullptr;
        int32_t m_Block = -1;
        CacheWriterBase* m_CacheWriter = nullptr;

        size_t GetPosition() const;
    };

    void InitWrite(CacheWriterBase& sink) { InitActiveWriter(m_ActiveWriter, sink); }
    static void InitActiveWriter(ActiveWriter& writer, CacheWriterBase& sink);

    void Write(const void* data, size_t size)
    {
        ActiveWriter& w = m_ActiveWriter;
        if (w.m_CachePosition < w.m_CacheEnd && size < size_t(w.m_CacheEnd - w.m_CachePosition))
        {
            memcpy(w.m_CachePosition, data, size);
            w.m_CachePosition += size;
            return;
        }
        WriteSlow(data, size);
    }

    // The slow path of a write of at most one block; a larger one writes nothing.
    void UpdateWriteCache(const void* data, size_t size);
    void Align4Write();
    size_t GetPosition() const { return m_ActiveWriter.GetPosition(); }
    // Only the current and the next block are reachable; other positions leave
    // the writer where it is.
    void SetPosition(size_t position);
    // Releases the block and tells the sink how much was written.
    void CompleteWriting();
    CacheWriterBase* GetCacheWriter() const { return m_ActiveWriter.m_CacheWriter; }

    // Sinks by image mode; a writer without them writes every array inline.
    void InitResourceImages(ResourceImageSink* const* sinks, int count);
    // The next array goes to the image of this mode when the writer has one.
    void SetActiveResourceImage(int mode) { m_ActiveResourceImage = mode >= 0 && mode < kResourceImageCount ? m_ResourceImages[mode] : nullptr; }
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    bool HasActiveResourceImage() const { return m_ActiveResourceImage != nullptr; }
    // Hands the bytes to the active image, clears the request and gives their offset.
    uint32_t WriteToActiveResourceImage(const void* data, size_t size);

private:
    void WriteSlow(const void* data, size_t size);
    void MoveToNextBlock();

    ActiveWriter m_ActiveWriter;
    ResourceImageSink* m_ActiveResourceImage = nullptr;
    ResourceImageSink* m_ResourceImages[kResourceImageCount] = { nullptr, nullptr, nullptr };
};
