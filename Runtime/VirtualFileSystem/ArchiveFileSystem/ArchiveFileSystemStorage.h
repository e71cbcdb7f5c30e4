#pragma once

// One opened archive: its header and tables, and the bytes of its uncompressed data
// stream. Stored blocks are read straight from the file; other blocks go through a
// cache of decompressed blocks that every thread reading the archive shares.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

class Decompressor;

class ArchiveFileSystemStorage
{
public:
    static const char* const kSignature;
    static const uint32_t kVersion = 5;
    enum { kDecompressorCount = 5 };
    enum { kNodeFolderFlag = 1, kBlockStreamFlag = 1, kBlockClosingFlag = 0x80000000u };

    struct Node
    {
        uint64_t m_Offset;
        uint64_t m_Size;
        uint32_t m_Flags;
        std::string m_Path;
    };

    struct StorageBlock
    {
        uint64_t m_Offset;
        uint32_t m_CompressionType;
        uint32_t m_Flags;
    };

    struct Header
    {
        Header();
        std::string m_Signature;
        uint32_t m_FormatVersion;
        std::string m_PlayerVersion;
        std::string m_EngineVersion;
        uint8_t m_OpaqueBytes[16];
        uint32_t m_OpaqueWord;
        uint32_t m_StoredDataSize;
        uint32_t m_HeaderSize;
        uint32_t m_DataOffset;
        uint32_t m_NodeCount;
        std::vector<Node> m_Nodes;
        uint32_t m_BlockCount;
        dynamic_array<uint64_t> m_BlockOffsets;
        std::vector<StorageBlock> m_StorageBlocks;
    };

    struct CachedBlock
    {
        uint32_t m_BlockIndex;
        uint32_t m_Start;
        dynamic_array<uint8_t> m_Data;
        std::atomic<int32_t> m_RefCount;
        std::atomic<int32_t> m_Locked;
        std::atomic<double> m_LastUsed; // readers of a shared chunk set it as they let go
        void* m_StreamState;
        uint32_t m_StreamType; // the type whose decompressor made m_StreamState
        dynamic_array<uint8_t> m_Input;
        uint32_t m_InputConsumed;
        uint32_t m_InputRead;
    };

    ArchiveFileSystemStorage();
    ~ArchiveFileSystemStorage();

    bool Initialize(const char* path);
    bool Initialize(const FileSystemEntry& entry);
    // 0 success; 1 a read or seek failed or came back short; -1 not an archive this
    // player reads, or tables that contradict themselves or the file.
    int ParseHeader();

    bool Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool ReadBlock(uint32_t blockIndex, uint32_t offsetInBlock, uint32_t size, void* destination);
    bool Enumerate(const char* prefix, FileEntryInfoList* list, uint32_t flags);
    const Node* FindNode(const char* path) const;
    bool ReadFromStorage(uint64_t offset, uint64_t size, void* destination);

    const Header& GetHeader() const { return m_Header; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // Stream offset where the data stream ends (0 without blocks).
    uint64_t GetStreamSize() const { return m_Header.m_BlockCount != 0 ? m_Header.m_BlockOffsets[m_Header.m_BlockCount] : 0; }

    // Block cache.
    Decompressor* GetDecompressor(uint32_t type);
    CachedBlock* AcquireCachedBlock(uint32_t blockIndex, uint32_t offsetInBlock);
    CachedBlock* AcquireAndPrefillUnusedBlock(uint32_t blockIndex);
    void ReleaseCachedBlock(CachedBlock* block);
    void ReinitCachedBlock(CachedBlock* block, uint32_t blockIndex);
    bool FillChunkCachedBlock(CachedBlock* block);
    bool FillStreamCachedBlock(CachedBlock* block);
    size_t GetCachedBlockCount();
    // For inspection; the cache owns the blocks.
    CachedBlock* GetCachedBlock(size_t index);

private:
    ArchiveFileSystemStorage(const ArchiveFileSystemStorage&) = delete;
    ArchiveFileSystemStorage& operator=(const ArchiveFileSystemStorage&) = delete;

    int ParseVersion5(uint64_t base, uint64_t fileSize);
    int ParseLegacy(uint64_t base, uint64_t levelTable, uint64_t fileSize);
    bool TablesAreConsistent(uint64_t fileSize) const;
    bool IsStreamBlock(uint32_t blockIndex) const { return (m_Header.m_StorageBlocks[blockIndex].m_Flags & kBlockStreamFlag) != 0; }
    uint64_t BlockLength(uint32_t blockIndex) const { return m_Header.m_BlockOffsets[blockIndex + 1] - m_Header.m_BlockOffsets[blockIndex]; }
    uint64_t StoredLength(uint32_t blockIndex) const { return m_Header.m_StorageBlocks[blockIndex + 1].m_Offset - m_Header.m_StorageBlocks[blockIndex].m_Offset; }
    bool ReadCachedBlock(uint32_t blockIndex, uint32_t offsetInBlock, uint32_t size, uint8_t* destination);
    void ReleaseCache();

    Header m_Header;
    FileAccessor m_File;
    Mutex m_FileMutex;
    std::string m_Name;

    dynamic_array<CachedBlock*> m_CachedBlocks;
    Mutex m_CacheMutex;
    Decompressor* m_Decompressors[kDecompressorCount];
};
