#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

enum { kCacheBlockAlignment = 16 };

FileCacherRead::FileCacherRead(const std::string& path, size_t cacheBlockSize, size_t)
    : m_Path(PathToAbsolutePath(path.c_str()))
    , m_CacheSize(cacheBlockSize)
    , m_FileSize(size_t(FileSystemEntry(m_Path.c_str()).Size()))
{
    for (CacheBlock& cacheBlock : m_Blocks)
        cacheBlock.buffer = static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemFile, m_CacheSize, kCacheBlockAlignment));
}

FileCacherRead::~FileCacherRead()
{
    for (CacheBlock& cacheBlock : m_Blocks)
    {
        AsyncReadWaitDone(cacheBlock.command);
        ORLIM_FREE(kMemFile, cacheBlock.buffer);
    }
    AsyncReadForceCloseFile(m_Path);
}

bool FileCacherRead::Request(int block, CacheBlock& cacheBlock)
{
    size_t offset = size_t(block) * m_CacheSize;
    if (block < 0 || offset >= m_FileSize)
        return false;
    cacheBlock.block = block;
    cacheBlock.size = m_FileSize - offset < m_CacheSize ? m_FileSize - offset : m_CacheSize;
    cacheBlock.checked = false;
    AsyncReadCommand& command = cacheBlock.command;
    command.m_FileName = m_Path;
    command.m_Buffer = cacheBlock.buffer;
    command.m_Offset = offset;
    command.m_Size = cacheBlock.size;
    command.m_Operation = kReadFile;
    AsyncReadRequest(command);
    return true;
}

// A block that neither slot holds.
int FileCacherRead::RequestBlock(int block)
{
    int slot;
    if (!InProgress(1))
        slot = 1;
    else
    {
        if (InProgress(0))
            AsyncReadWaitDone(m_Blocks[0].command);
        slot = 0;
    }
    // The block a reader still holds is never overwritten.
    if (m_Blocks[slot].locked && !m_Blocks[1 - slot].locked)
    {
        slot = 1 - slot;
        AsyncReadWaitDone(m_Blocks[slot].command);
    }

    CacheBlock& chosen = m_Blocks[slot];
    if (!Request(block, chosen))
    {
        // Past the end of the file: nothing to read, and nothing of the block
        // the slot held before may show through.
        chosen.block = block;
        chosen.size = 0;
        chosen.checked = true;
    }
    return slot;
}

void FileCacherRead::ReportFailedRead(const AsyncReadCommand& command)
{
    ErrorString("Failed to read " + std::to_string(command.m_Size) + " bytes at position " + std::to_string(command.m_Offset) + " of '" + m_Path + "'");
}

// A failed read leaves zeros, not what the buffer held before. A checked block has no
// read in flight, so relocking it, as objects that share a block do over and over, waits for nothing.
void FileCacherRead::WaitForBlock(CacheBlock& cacheBlock)
{
    if (cacheBlock.checked)
        return;
    AsyncReadWaitDone(cacheBlock.command);
    cacheBlock.checked = true;
    if (cacheBlock.command.GetStatus() != AsyncReadCommand::kCompleted)
    {
        memset(cacheBlock.buffer, 0, cacheBlock.size);
        ReportFailedRead(cacheBlock.command);
    }
}

// The block in the slot, with the next one read ahead into the other slot when it is free.
inline void FileCacherRead::LockSlot(int slot, uint8_t** begin, uint8_t** end)
{
    CacheBlock& cacheBlock = m_Blocks[slot];
    CacheBlock& other = m_Blocks[1 - slot];
    if (!InProgress(1 - slot) && !other.locked && other.block != cacheBlock.block + 1)
        Request(cacheBlock.block + 1, other);
    WaitForBlock(cacheBlock);
    cacheBlock.locked = true;
    *begin = cacheBlock.buffer;
    *end = cacheBlock.buffer + cacheBlock.size;
}

void FileCacherRead::LockCacheBlock(int block, uint8_t** begin, uint8_t** end)
{
    // Objects read front to back lock the block they share over and over: it is mostly held,
    // and the slot known here keeps that path short.
    if (m_Blocks[0].block == block)
        LockSlot(0, begin, end);
    else if (m_Blocks[1].block == block)
        LockSlot(1, begin, end);
    else
        LockSlot(RequestBlock(block), begin, end);
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    for (CacheBlock& cacheBlock : m_Blocks)
    {
        if (cacheBlock.block == block)
        {
            cacheBlock.locked = false;
            return;
        }
    }
}

void FileCacherRead::DirectRead(void* buffer, size_t position, size_t size)
{
    if (position > m_FileSize || m_FileSize - position < size)
        DebugStringToFile("m_FileSize - position < size", 0, LogSourceFile(__FILE__), __LINE__, kCachedReaderErrorMode);
    m_DirectCommand.m_FileName = m_Path;
    m_DirectCommand.m_Buffer = buffer;
    m_DirectCommand.m_Offset = position;
    m_DirectCommand.m_Size = size;
    m_DirectCommand.m_Operation = kReadFile;
    AsyncReadRequest(m_DirectCommand);
    AsyncReadWaitDone(m_DirectCommand);
    if (m_DirectCommand.GetStatus() != AsyncReadCommand::kCompleted)
    {
        memset(buffer, 0, size);
        ReportFailedRead(m_DirectCommand);
    }
}
