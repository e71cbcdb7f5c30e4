#pragma once

// Writes an archive of the current format from files of the virtual file system:
// blocks are begun (chunks of a chosen size, or one stream), files appended under
// their paths inside the archive, and Finalize writes the signature, the header and
// the tables, before the data or after it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

class Compressor;

class ArchiveFileSystemCreator
{
public:
    struct ArchiveItem
    {
        uint64_t m_Offset;
        uint64_t m_Size;
        uint32_t m_Flags;
        std::string m_Path;
        std::string m_OriginalPath;
    };

    struct StorageBlock
    {
        uint64_t m_UncompressedOffset;
        uint64_t m_Offset;
        uint32_t m_CompressionType;
        uint32_t m_Flags;
    };

    ArchiveFileSystemCreator();
    ~ArchiveFileSystemCreator();

    // Starts a new archive; whatever an earlier run left is dropped.
    bool Initialize(const char* targetPath, bool headerLast);
    bool BeginBlock(uint32_t compressionType, uint64_t chunkSize);
    bool BeginStreamBlock(uint32_t compressionType);
    bool AppendFile(const char* sourcePath, const char* archivePath);
    bool StoreCurrentBlock(bool final);
    bool Finalize();

    const std::vector<StorageBlock>& GetBlocks() const { return m_Blocks; }

private:
    ArchiveFileSystemCreator(const ArchiveFileSystemCreator&) = delete;
    ArchiveFileSystemCreator& operator=(const ArchiveFileSystemCreator&) = delete;

    bool StoreChunk();
    bool StoreStream(bool final);
    bool WriteHeader(FileAccessor& file, uint64_t position, uint64_t* written);
    bool WriteSigAndHeaderOffset(FileAccessor& file, uint64_t headerOffset);
    bool WriteStored(const void* data, uint64_t size);
    bool UseCompressor(uint32_t compressionType);
    void EndStreamState();
    void ResetRun();

    std::string m_TargetPath;
    std::map<std::string, ArchiveItem> m_Items;
    std::vector<StorageBlock> m_Blocks;
    FileAccessor m_File;
    uint64_t m_DataStart;
    uint64_t m_StoredTotal;
    uint64_t m_AppendedTotal;
    uint8_t m_OpaqueBytes[16];
    uint32_t m_OpaqueWord;
    bool m_HeaderLast;
    bool m_StreamMode;
    uint32_t m_CompressionType;
    uint64_t m_ChunkSize;
    void* m_StreamState;
    Compressor* m_Compressor;
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_Output;
    StorageBlock m_CurrentBlock;
    bool m_BlockOpen;
};
