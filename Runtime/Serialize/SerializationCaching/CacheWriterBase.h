#pragma once

// A sink of fixed-size blocks that a CachedWriter fills front to back.

#include <cstddef>
#include <cstdint>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}

    // The writer has finished; size is the number of bytes written in all.
    virtual void CompleteWriting(size_t size) = 0;
    // No sink of the player writes a file: the base does nothing and says so.
    virtual bool WriteHeaderAndCloseFile(void* header, size_t headerPosition, size_t headerSize);
    virtual void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual void* GetAddressOfMemory();
};
