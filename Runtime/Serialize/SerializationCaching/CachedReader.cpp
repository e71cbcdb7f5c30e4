/*
 * Turns small reads into pointer moves inside one locked block, and goes to the source when a read
 * or move leaves that block. InitRead sets the range and locks the first block, reads and moves
 * follow, and End releases the block. Later blocks are exchanged in MoveTo, which checks the
 * position first. The first failed check sets m_OutOfBoundsRead, which nothing here clears: from
 * then on MoveTo stays put and the slow reads give zeros.
 */
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include <algorithm>
#include <climits>
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include "Runtime/Utilities/LogAssert.h"

// The window of a reader that holds no block: empty, but a valid address.
static uint8_t s_NoBlock[1];

// Clamps at SIZE_MAX, as a wrapped sum would be a small end that passes the bounds checks.
static size_t SaturatingAdd(size_t a, size_t b)
{
    return b > SIZE_MAX - a ? SIZE_MAX : a + b;
}

CachedReader::CachedReader()
    : m_CachePosition(s_NoBlock)
    , m_CacheStart(s_NoBlock)
    , m_CacheEnd(s_NoBlock)
    , m_Cacher(nullptr)
    , m_Block(-1)
    , m_CacheSize(0)
    , m_MinimumPosition(0)
    , m_MaximumPosition(0)
    , m_OutOfBoundsRead(false)
    , m_ActiveResourceImage(nullptr)
    , m_ResourceImages{ nullptr, nullptr, nullptr }
{
}

// A block still held from an earlier range is not released here, so End must come before a second
// InitRead.
void CachedReader::InitRead(CacheReaderBase& cacher, size_t position, size_t size)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_MinimumPosition = position;
    m_MaximumPosition = SaturatingAdd(position, size);
    size_t block = position / m_CacheSize;
    if (block > size_t(INT32_MAX))
    {
        // No source is that long: the check below reports it.
        m_Block = -1;
        m_CachePosition = m_CacheStart = m_CacheEnd = s_NoBlock;
        OutOfBoundsError(position, 0);
        return;
    }
    m_Block = int32_t(block);
    LockCacheBlockBounded();
    m_CachePosition = m_CacheStart;
    // Checked before the offset is added, so a refused start leaves the pointer at the window's
    // start. With 256-byte blocks, position 600 gives block 2 and offset 88.
    OutOfBoundsError(position, 0);
    if (!m_OutOfBoundsRead)
        m_CachePosition = m_CacheStart + (position - block * m_CacheSize);
}

void CachedReader::InitResourceImages(const ResourceImageGroup& group)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = group.resourceImages[i];
}

void CachedReader::LockBlock(size_t block)
{
    m_Block = int32_t(block);
    m_Cacher->LockCacheBlock(m_Block, &m_CacheStart, &m_CacheEnd);
}

void CachedReader::LockCacheBlockBounded()
{
    LockBlock(size_t(m_Block));
    // With 256-byte blocks and a range ending at 300, block 1 keeps 44 bytes of its window, so the
    // inline Read sends a read past 300 to the checked path. A range that ends before the block
    // leaves the window empty.
    size_t blockStart = size_t(m_Block) * m_CacheSize;
    size_t windowEnd = blockStart + size_t(m_CacheEnd - m_CacheStart);
    if (windowEnd > m_MaximumPosition)
        m_CacheEnd = m_CacheStart + (m_MaximumPosition > blockStart ? m_MaximumPosition - blockStart : 0);
}

// Each failing test logs once; after the first error nothing more is reported.
void CachedReader::OutOfBoundsError(size_t position, size_t size)
{
    if (m_OutOfBoundsRead)
        return;
    // A size of zero tests the position alone, and a position equal to the end passes, so a reader
    // may stand just past the last byte.
    const size_t end = SaturatingAdd(position, size);
    const size_t length = m_Cacher != nullptr ? m_Cacher->GetFileLength() : 0;
    // Every object read passes here at its start and its end: the passing case is kept
    // apart from the report, so it needs no frame of its own.
    if (end <= length && end <= m_MaximumPosition && position >= m_MinimumPosition)
        return;
    ReportOutOfBounds(position, end, length);
}

void CachedReader::RefuseStoredData(const char* reason)
{
    if (m_OutOfBoundsRead)
        return;
    LogCorruptedFile(m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string(), reason);
    m_OutOfBoundsRead = true;
}

void CachedReader::ReportOutOfBounds(size_t position, size_t end, size_t length)
{
    const bool failures[] = { end > length, end > m_MaximumPosition, position < m_MinimumPosition };
    std::string path = m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
    for (bool failed : failures)
    {
        if (!failed)
            continue;
        LogCorruptedFile(path);
        m_OutOfBoundsRead = true;
    }
}

void CachedReader::MoveTo(size_t position)
{
    OutOfBoundsError(position, 0);
    if (m_OutOfBoundsRead)
        return;
    size_t block = position / m_CacheSize;
    if (block > size_t(INT32_MAX))
    {
        // A source this long has more blocks than a block number can name.
        LogCorruptedFile(m_Cacher->GetPathName());
        m_OutOfBoundsRead = true;
        return;
    }
    // Without a block m_Block is -1, which no block number equals, so one is locked and there is
    // none to release.
    if (int64_t(block) != m_Block)
    {
        if (m_Block >= 0)
            m_Cacher->UnlockCacheBlock(m_Block);
        LockBlock(block);
    }
    m_CachePosition = m_CacheStart + (position - block * m_CacheSize);
}

// Splits a read into the rest of the current block, whole blocks and a tail. With 256-byte blocks,
// 1000 bytes from 200 in a long enough source become 56 through the window, 768 direct and 176
// through the window again.
void CachedReader::ReadSlow(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = GetAbsolutePosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBoundsRead)
    {
        memset(buffer, 0, size);
        return;
    }

    if (position % m_CacheSize != 0)
    {
        size_t head = std::min(size, m_CacheSize - position % m_CacheSize);
        UpdateReadCache(out, head);
        out += head;
        size -= head;
        position += head;
    }

    // Whole blocks go straight to the destination.
    size_t end = std::min(position + size, m_Cacher->GetFileLength());
    size_t whole = end > position ? (end - position) / m_CacheSize * m_CacheSize : 0;
    if (whole != 0)
    {
        m_Cacher->DirectRead(out, position, whole);
        // The pointer now stands past the window of a block that is still locked, but the absolute
        // position computed from it is right. WindowRemaining gives zero there, so the next read
        // takes the slow path, where MoveTo locks the proper block.
        m_CachePosition += whole;
        out += whole;
        size -= whole;
    }

    while (size != 0)
    {
        size_t piece = std::min(size, m_CacheSize);
        UpdateReadCache(out, piece);
        out += piece;
        size -= piece;
    }
}

void CachedReader::UpdateReadCache(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = GetAbsolutePosition();
    OutOfBoundsError(position, size);
    if (m_OutOfBoundsRead)
    {
        memset(buffer, 0, size);
        return;
    }

    MoveTo(position);
    size_t remaining = WindowRemaining();
    size_t first = std::min(size, remaining);
    memcpy(out, m_CachePosition, first);
    if (first < remaining)
    {
        m_CachePosition += first;
        return;
    }

    // The read reaches the end of the window: move on, which locks the
    // following block, and take the rest of the bytes from there.
    size_t target = position + size;
    // Ten bytes from 250 with 256-byte blocks: 6 were copied above, target 260 locks block 1, and
    // bytes 256 to 259 go to out + 6. A read that ends exactly at the window's end also comes
    // here, with nothing left to copy.
    MoveTo(target);
    size_t needed = position + first;
    size_t windowStart = target - target % m_CacheSize;
    size_t windowEnd = windowStart + size_t(m_CacheEnd - m_CacheStart);
    size_t from = std::max(needed, windowStart);
    size_t to = std::min(target, windowEnd);
    // Bytes no window holds read as zeros, never as what the buffer had before.
    memset(out + first, 0, size - first);
    if (from < to && !m_OutOfBoundsRead)
        memcpy(out + (from - position), m_CacheStart + (from - windowStart), to - from);
}

// A skip up to the window's end moves the pointer without a check; a longer one is checked, and an
// overflowing size clamps instead of wrapping to an earlier position.
void CachedReader::Skip(size_t size)
{
    if (size <= WindowRemaining())
    {
        m_CachePosition += size;
        return;
    }
    MoveTo(SaturatingAdd(GetAbsolutePosition(), size));
}

void CachedReader::SetPosition(size_t position)
{
    MoveTo(position);
}

size_t CachedReader::End()
{
    // Taken while the block is held. Stored as the minimum below, it lets GetAbsolutePosition go
    // on giving the end position once m_Block is -1.
    size_t position = GetAbsolutePosition();
    OutOfBoundsError(position, 0);
    if (m_Block >= 0)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_MinimumPosition = position;
    return position;
}

uint8_t* CachedReader::FetchResourceImageData(size_t offset, size_t size)
{
    std::string path = m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
    if (m_ActiveResourceImage == nullptr || (m_ActiveResourceImage->GetData() == nullptr && size != 0))
    {
        ErrorString("Resource image for '" + path + "' couldn't be loaded!");
        return nullptr;
    }
    // An empty array needs no bytes: an offset up to the image's size is accepted, and an image
    // without data gives null with no message.
    if (size == 0 && offset <= m_ActiveResourceImage->GetSize())
        return m_ActiveResourceImage->GetData() != nullptr ? m_ActiveResourceImage->GetData() + offset : nullptr;
    uint8_t* data = m_ActiveResourceImage->Fetch(offset, size);
    if (data == nullptr)
        LogCorruptedFile(m_ActiveResourceImage->GetPath());
    return data;
}

void CachedReader::GetStreamingInfo(size_t offset, size_t size, StreamingInfo& info) const
{
    info.offset = offset;
    info.size = size;
    info.path = m_ActiveResourceImage != nullptr ? m_ActiveResourceImage->GetPath() : std::string();
}

std::string CachedReader::GetSerializedFilePathName() const
{
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
}

std::string CachedReader::GetNicePath(const CacheReaderBase& cacher)
{
    return cacher.GetPathName();
}
