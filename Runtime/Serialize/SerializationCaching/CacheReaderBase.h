#pragma once

// A source of fixed-size blocks: block n covers bytes [n * cacheSize, (n + 1) * cacheSize)
// of a file or of memory. Blocks at or past the end of the source have an empty window.

#include <cstddef>
#include <cstdint>
#include <string>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}

    // Copies size bytes from position straight into buffer, bypassing the blocks.
    virtual void DirectRead(void* buffer, size_t position, size_t size) = 0;
    // Makes the block available; end is one past its last valid byte.
    virtual void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual void* GetAddressOfMemory();
};

// Copies [position, position + size) out of any block source. Bytes that no block
// window covers (past the end of the source) are left as they were in buffer.
void ReadFileCache(CacheReaderBase& cacher, void* buffer, size_t position, size_t size);

// The error mode of the cached reader's position checks.
enum { kCachedReaderErrorMode = 0x8011 };

// Logs the corrupted-file message for the source's path, with what gave it away.
void LogCorruptedFile(const std::string& path, const char* reason = "Position out of bounds!");
