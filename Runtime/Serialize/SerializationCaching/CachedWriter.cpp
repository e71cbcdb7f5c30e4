/*
 * Collects small writes in the sink's current block and hands the block back once the position
 * reaches its end. InitActiveWriter must run first, as it locks block 0 and sets the pointers that
 * the writes use; CompleteWriting comes last. Arrays meant for a resource image bypass the blocks.
 */
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include <algorithm>
#include "Runtime/Serialize/SerializationCaching/CacheWriterBase.h"

size_t CachedWriter::ActiveWriter::GetPosition() const
{
    return size_t(m_CachePosition - m_CacheStart) + size_t(m_Block) * m_CacheWriter->GetCacheSize();
}

void CachedWriter::InitActiveWriter(ActiveWriter& writer, CacheWriterBase& sink)
{
    writer.m_CacheWriter = &sink;
    writer.m_Block = 0;
    sink.LockCacheBlock(0, &writer.m_CacheStart, &writer.m_CacheEnd);
    writer.m_CachePosition = writer.m_CacheStart;
}

void CachedWriter::InitResourceImages(ResourceImageSink* const* sinks, int count)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = i < count ? sinks[i] : nullptr;
    m_ActiveResourceImage = nullptr;
}

// The request is cleared before the append, so it covers one array. Zero can also be a real
// offset: callers need HasActiveResourceImage to tell the cases apart.
uint32_t CachedWriter::WriteToActiveResourceImage(const void* data, size_t size)
{
    ResourceImageSink* image = m_ActiveResourceImage;
    m_ActiveResourceImage = nullptr;
    return image != nullptr ? image->Append(data, size) : 0;
}

void CachedWriter::WriteSlow(const void* data, size_t size)
{
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t cacheSize = m_ActiveWriter.m_CacheWriter->GetCacheSize();
    while (size != 0)
    {
        size_t piece = std::min(size, cacheSize);
        UpdateWriteCache(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedWriter::MoveToNextBlock()
{
    ActiveWriter& w = m_ActiveWriter;
    w.m_CacheWriter->UnlockCacheBlock(w.m_Block);
    ++w.m_Block;
    w.m_CacheWriter->LockCacheBlock(w.m_Block, &w.m_CacheStart, &w.m_CacheEnd);
    w.m_CachePosition = w.m_CacheStart;
}

void CachedWriter::UpdateWriteCache(const void* data, size_t size)
{
    ActiveWriter& w = m_ActiveWriter;
    size_t cacheSize = w.m_CacheWriter->GetCacheSize();
    if (size > cacheSize)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    size_t room = w.m_CachePosition < w.m_CacheEnd ? size_t(w.m_CacheEnd - w.m_CachePosition) : 0;
    size_t first = std::min(size, room);
    memcpy(w.m_CachePosition, in, first);

    // Computed before the block changes, since that replaces the pointers. With 256-byte blocks,
    // 10 bytes at 250 put 6 in this block, and target 260 puts the other 4 at the start of the
    // next. A write that just fills the block also moves on, which is why the inline Write takes
    // the fast path for smaller sizes alone.
    size_t target = GetPosition() + size;
    size_t block = target / cacheSize;
    if (int64_t(block) == w.m_Block)
    {
        w.m_CachePosition += size;
        return;
    }
    if (int64_t(block) == int64_t(w.m_Block) + 1)
    {
        MoveToNextBlock();
        w.m_CachePosition = w.m_CacheStart + target % cacheSize;
        memcpy(w.m_CacheStart, in + first, size - first);
    }
}

// Writes real zeros instead of moving the pointer, as a sink's block may hold uninitialized bytes.
// Offset 5 gets three of them and ends at 8.
void CachedWriter::Align4Write()
{
    static const uint8_t kZero = 0;
    ActiveWriter& w = m_ActiveWriter;
    while (size_t(w.m_CachePosition - w.m_CacheStart) % 4 != 0)
    {
        if (w.m_CachePosition < w.m_CacheEnd)
            *w.m_CachePosition++ = 0;
        else
            UpdateWriteCache(&kZero, 1);
    }
}

void CachedWriter::SetPosition(size_t position)
{
    ActiveWriter& w = m_ActiveWriter;
    size_t cacheSize = w.m_CacheWriter->GetCacheSize();
    size_t block = position / cacheSize;
    if (int64_t(block) == w.m_Block)
        w.m_CachePosition = w.m_CacheStart + position % cacheSize;
    else if (int64_t(block) == int64_t(w.m_Block) + 1)
    {
        MoveToNextBlock();
        w.m_CachePosition = w.m_CacheStart + position % cacheSize;
    }
}

void CachedWriter::CompleteWriting()
{
    ActiveWriter& w = m_ActiveWriter;
    // The size is the current position, not the furthest one reached, so moving back before this
    // call shortens the result.
    size_t size = GetPosition();
    w.m_CacheWriter->UnlockCacheBlock(w.m_Block);
    w.m_CacheWriter->CompleteWriting(size);
}
