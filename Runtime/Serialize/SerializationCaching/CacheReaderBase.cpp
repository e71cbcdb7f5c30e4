/*
 * Copies byte ranges out of a block-based reader, and reports corrupted files and readers without
 * direct memory access.
 */
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Utilities/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void LogCorruptedFile(const std::string& path, const char* reason)
{
    std::string message = "The file '" + path + "' is corrupted! Remove it and launch orlim again!\n[" + reason + "]";
    DebugStringToFile(message.c_str(), 0, LogSourceFile(__FILE__), __LINE__, kCachedReaderErrorMode);
}

// A range running past the end of the source is cut short, and the rest of buffer keeps its old
// contents. Comparing size with length - position avoids overflow in position + size.
void ReadFileCache(CacheReaderBase& cacher, void* buffer, size_t position, size_t size)
{
    size_t cacheSize = cacher.GetCacheSize();
    size_t length = cacher.GetFileLength();
    if (size == 0 || cacheSize == 0 || position >= length)
        return;
    // Only blocks that hold bytes of the source are visited, however large the
    // range asked for.
    size_t end = size > length - position ? length : position + size;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // With 256-byte blocks, position 250 and size 10 visit blocks 0 and 1, copying 6 bytes and
    // then 4.
    for (size_t block = position / cacheSize; block <= (end - 1) / cacheSize; ++block)
    {
        uint8_t* begin;
        uint8_t* blockEnd;
        cacher.LockCacheBlock(int(block), &begin, &blockEnd);
        size_t blockStart = block * cacheSize;
        size_t from = std::max(position, blockStart);
        // A locked block may end early; the from < to test then keeps the unsigned length from
        // wrapping.
        size_t to = std::min(end, blockStart + size_t(blockEnd - begin));
        if (from < to)
            memcpy(out + (from - position), begin + (from - blockStart), to - from);
        cacher.UnlockCacheBlock(int(block));
    }
}
