#pragma once

// The block source over a file: two block buffers filled by the asynchronous
// reader, the next block read ahead while the current one is in use.

#include "Runtime/File/AsyncReadCommand.h"
#include "Runtime/Serialize/SerializationCaching/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    // There are always two blocks; the count is accepted for callers that pass one.
    FileCacherRead(const std::string& path, size_t cacheBlockSize, size_t cacheBlockCount = 2);
    ~FileCacherRead() override;

    void DirectRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    size_t GetCacheSize() const override { return m_CacheSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

    enum { kCacheBlockCount = 2 };
    // The block a slot holds, -1 for none.
    int SlotBlock(int slot) const { return m_Blocks[slot].block; }
    bool SlotLocked(int slot) const { return m_Blocks[slot].locked; }

private:
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    struct CacheBlock
    {
        uint8_t* buffer = nullptr;
        int block = -1;
        bool locked = false;
        // Bytes asked for the block; a block past the end of the file holds none.
        size_t size = 0;
        bool checked = true;
        AsyncReadCommand command;
    };

    int RequestBlock(int block);
    bool Request(int block, CacheBlock& cacheBlock);
    bool InProgress(int slot) const { return m_Blocks[slot].command.GetStatus() == AsyncReadCommand::kInProgress; }
    void WaitForBlock(CacheBlock& cacheBlock);
    void LockSlot(int slot, uint8_t** begin, uint8_t** end);
    void ReportFailedRead(const AsyncReadCommand& command);

    std::string m_Path;
    size_t m_CacheSize;
    size_t m_FileSize;
    CacheBlock m_Blocks[kCacheBlockCount];
    AsyncReadCommand m_DirectCommand;
};
