#pragma once

// The consumers of a web stream's data after its header: they decompress it when
// needed, read the directory at its start and write each listed file, one at a
// time in data order, into a folder of the memory file system.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"

class FileStream
{
public:
    enum Type { kCompressedMemory = 0, kCompressedDiskCache = 1, kUncompressedMemory = 2, kUncompressedDiskCache = 3 };

    struct Data
    {
        std::string name;
        std::string outputPath; // empty until the file is written whole
        uint32_t start;
        uint32_t end;
    };

    FileStream();
    virtual ~FileStream();
    virtual void Feed(const uint8_t* data, uint32_t length) = 0;
    virtual void Finish() = 0;
    virtual void Abort() = 0;
    virtual Type GetType() const = 0;
    virtual uint32_t GetTotalSize() const = 0;
    virtual uint32_t GetProcessedBytes() const = 0;
    virtual void AddFile(const std::string& name, uint32_t start, uint32_t end);

    bool ParseDirectoryHeaders(const uint8_t* data, uint32_t length);
    void BeginCrcCheck();
    void ContinueCrcCheck(const uint8_t* data, uint32_t count);
    bool FinishCrcCheck();
    bool CreateTempOutputDirectory(const std::string& base);

    // A copy: the decompression thread may still add output paths.
    std::vector<Data> GetEntries();
    const std::string& GetError() const { return m_Error; }
    const std::string& GetOutputFolder() const { return m_OutputFolder; }
    void SetExpectedCrc(uint32_t crc) { m_ExpectedCrc = crc; }

protected:
    // Writes the part of every file that falls into the chunk of stream data at
    // processed (the bytes before it); false on an error.
    bool ProcessFileData(uint64_t processed, const uint8_t* data, uint32_t count);
    virtual bool PrepareOutputFolder() = 0;
    virtual bool PrepareOutputFile(const std::string&, uint32_t) { return true; }
    void CloseOutput();
    // The disk-cache variants' steps: a temporary output folder with room in the
    // cache, and at the end the entry moved into its cache folder.
    bool PrepareDiskCacheFolder(const std::string& url, const Hash128& versionHash, uint32_t totalSize);
    bool MoveFilesToCachePath(const std::string& url, const Hash128& versionHash);

    std::vector<Data> m_Entries;
    Mutex m_EntriesMutex;
    std::string m_Error;
    uint32_t m_ExpectedCrc;
    uint32_t m_Crc;

    dynamic_array<uint8_t> m_DirectoryBytes;
    bool m_DirectoryParsed;
    bool m_DirectoryInvalid;
    std::string m_OutputFolder;
    FileAccessor m_OutputFile;
    std::string m_OpenName;
    FileAccessor m_LockFile;
    bool m_LockFileOpen;
    int m_BytesWritten;
    uint32_t m_TotalLimit;
};

class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;
    void Feed(const uint8_t* data, uint32_t length) override;
    void Finish() override;
    void Abort() override;
    uint32_t GetTotalSize() const override { return m_TotalSize; }
    uint32_t GetProcessedBytes() const override { return m_Processed; }

protected:
    bool Init(const uint8_t*& data, uint32_t& length);
    void Decompress(const uint8_t* data, uint32_t length);
    bool ProcessDecompressedData(uint32_t count);
    void ReleaseDecoder();

    void* m_Decoder; // the LZMA SDK's CLzmaDec
    bool m_DecoderReady;
    bool m_Aborted;
    uint32_t m_TotalSize;
    // Read by the main thread while the decompression thread advances it.
    std::atomic<uint32_t> m_Processed;
    dynamic_array<uint8_t> m_Output;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    Type GetType() const override { return kCompressedMemory; }

protected:
    bool PrepareOutputFolder() override;
};

class UncompressedFileStream : public FileStream
{
public:
    explicit UncompressedFileStream(uint32_t totalSize);
    void Feed(const uint8_t* data, uint32_t length) override;
    void Finish() override;
    void Abort() override { m_Aborted = true; }
    Type GetType() const override { return kUncompressedMemory; }
    uint32_t GetTotalSize() const override { return m_TotalSize; }
    uint32_t GetProcessedBytes() const override { return m_Processed; }

protected:
    bool PrepareOutputFolder() override;
    bool PrepareOutputFile(const std::string& path, uint32_t size) override;

    bool m_Aborted;
    uint32_t m_TotalSize;
    std::atomic<uint32_t> m_Processed;
};

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, const Hash128& versionHash) : m_URL(url), m_VersionHash(versionHash) {}
    Type GetType() const override { return kCompressedDiskCache; }
    void Finish() override;

protected:
    bool PrepareOutputFolder() override { return PrepareDiskCacheFolder(m_URL, m_VersionHash, m_TotalSize); }

    std::string m_URL;
    Hash128 m_VersionHash;
};

class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(uint32_t totalSize, const std::string& url, const Hash128& versionHash)
        : UncompressedFileStream(totalSize), m_URL(url), m_VersionHash(versionHash) {}
    Type GetType() const override { return kUncompressedDiskCache; }
    void Finish() override;

protected:
    bool PrepareOutputFolder() override { return PrepareDiskCacheFolder(m_URL, m_VersionHash, m_TotalSize); }
    bool PrepareOutputFile(const std::string&, uint32_t) override { return true; }

    std::string m_URL;
    Hash128 m_VersionHash;
};

// The LZMA decoder's allocator: one process-wide 8 MiB block serves the first
// request of exactly that size while it is free.
void* WebStreamLzmaAlloc(void*, size_t size);
void WebStreamLzmaFree(void*, void* address);
