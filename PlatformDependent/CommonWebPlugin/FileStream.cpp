/*
 * Turns the body of a web stream into files in memory or in the disk cache. Feed passes the bytes,
 * through the LZMA decoder or as they are, to ProcessFileData, which first gathers the directory
 * at their start, then prepares an output folder and writes each listed file as its range goes by.
 * Finish checks the CRC and closes the output, and the disk-cache variants also move the folder
 * into the cache there. A failure is kept as text in m_Error, and once it is set Feed and Finish
 * do nothing more.
 */
#include "PlatformDependent/CommonWebPlugin/FileStream.h"

#include <algorithm>
#include <cstring>
extern "C" {
#include <lzma/LzmaDec.h>
}
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

namespace
{
    // 256 KiB: the most a single ProcessFileData call gets from either kind of stream, and so the
    // step in which the processed count advances.
    const uint32_t kOutputBufferSize = 0x40000;
    // Five property bytes (one packed byte and a 32-bit dictionary size), then an 8-byte
    // uncompressed size: 13 bytes in all.
    const uint32_t kLzmaHeaderSize = LZMA_PROPS_SIZE + 8;
    const size_t kSharedLzmaBlockSize = 0x800000;
    // Twice the window of the strongest usual setting; the decoder's own floor.
    const uint32_t kMostLzmaDictionary = 1u << 27;
    const uint32_t kLeastLzmaDictionary = 1u << 12;
    const char kDirectoryError[] = "Invalid Orlim Web File (Can't read Directory).";

    // Guards both the pointer and the in-use flag, since several streams may set up or free their
    // decoders on different threads at once.
    Mutex s_SharedLzmaBlockMutex;
    void* s_SharedLzmaBlock = nullptr;
    bool s_SharedLzmaBlockInUse = false;

    // Runs at runtime cleanup. The block is otherwise kept between streams, because
    // WebStreamLzmaFree only marks it as free.
    void ReleaseSharedLzmaBlock(void*)
    {
        Mutex::AutoLock lock(s_SharedLzmaBlockMutex);
        if (s_SharedLzmaBlock != nullptr)
            ORLIM_FREE(kMemFile, s_SharedLzmaBlock);
        s_SharedLzmaBlock = nullptr;
        s_SharedLzmaBlockInUse = false;
    }

    RegisterRuntimeInitializeAndCleanup s_SharedLzmaBlockCallbacks(nullptr, ReleaseSharedLzmaBlock, 0);

    // The decoder must be freed through the same pair that allocated it: only WebStreamLzmaFree
    // can tell the shared block from an ordinary allocation.
    ISzAlloc s_LzmaAllocator = { WebStreamLzmaAlloc, WebStreamLzmaFree };

    // The directory's numbers are stored with the highest byte first, unlike those of the LZMA
    // header, which Init reads lowest byte first. The bytes 00 00 01 02 give 258.
    uint32_t ReadBigEndian(const uint8_t* at)
    {
        return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
    }

    // The folders a memory stream may write into.
    bool MakeFreshFolder(const std::string& path)
    {
        FileSystemEntry entry(path.c_str());
        if (entry.Exists())
            return false;
        // The result is judged by looking the folder up again, so a path that could not be created
        // counts as a failure here.
        GetFileSystem().CreatePath(path.c_str());
        return FileSystemEntry(path.c_str()).Exists();
    }
}

// Requests of another size, and a second 8 MiB request while the block is taken, fall through to
// an ordinary allocation. If the block itself cannot be allocated, the flag stays clear and a
// later request tries again.
void* WebStreamLzmaAlloc(void*, size_t size)
{
    if (size == kSharedLzmaBlockSize)
    {
        Mutex::AutoLock lock(s_SharedLzmaBlockMutex);
        if (!s_SharedLzmaBlockInUse)
        {
            if (s_SharedLzmaBlock == nullptr)
                s_SharedLzmaBlock = ORLIM_MALLOC_NULL(kMemFile, kSharedLzmaBlockSize);
            if (s_SharedLzmaBlock != nullptr)
            {
                s_SharedLzmaBlockInUse = true;
                return s_SharedLzmaBlock;
            }
        }
    }
    // Sizes come from the stream's properties: a request that cannot be met fails the decoder, not the player.
    return size != 0 ? ORLIM_MALLOC_NULL(kMemFile, size) : nullptr;
}

void WebStreamLzmaFree(void*, void* address)
{
    if (address == nullptr)
        return;
    {
        // The address decides, not the size: an 8 MiB request made while the block was taken has
        // an address of its own and must really be freed.
        Mutex::AutoLock lock(s_SharedLzmaBlockMutex);
        if (address == s_SharedLzmaBlock)
        {
            s_SharedLzmaBlockInUse = false;
            return;
        }
    }
    ORLIM_FREE(kMemFile, address);
}

// ---------------------------------------------------------------------------
// FileStream

FileStream::FileStream()
    : m_ExpectedCrc(0), m_Crc(0), m_DirectoryBytes(kMemFile), m_DirectoryParsed(false), m_DirectoryInvalid(false)
    , m_LockFileOpen(false), m_BytesWritten(0), m_TotalLimit(0xFFFFFFFFu)
{
}

FileStream::~FileStream()
{
    // An empty folder name means that none was prepared, or that MoveFilesToCachePath has handed
    // the files to the cache. In both cases there is nothing here to delete.
    if (m_OutputFolder.empty())
        return;
    // The files have to be closed before they and their folder are deleted.
    CloseOutput();
    FileSystemEntry folder(m_OutputFolder.c_str());
    if (!folder.Exists())
        return;
    GetFileSystem().Delete(AppendPathName(m_OutputFolder, "__lock").c_str(), false);
    for (const Data& entry : m_Entries)
        if (!entry.outputPath.empty())
            GetFileSystem().Delete(entry.outputPath.c_str(), false);
    GetFileSystem().Delete(m_OutputFolder.c_str(), true);
}

// May be called repeatedly: a non-empty m_OpenName stands for an open output file and
// m_LockFileOpen for an open lock file, and both are reset here.
void FileStream::CloseOutput()
{
    if (!m_OpenName.empty())
        m_OutputFile.Close();
    m_OpenName.clear();
    if (m_LockFileOpen)
        m_LockFile.Close();
    m_LockFileOpen = false;
}

void FileStream::AddFile(const std::string& name, uint32_t start, uint32_t end)
{
    Mutex::AutoLock lock(m_EntriesMutex);
    m_Entries.push_back({ name, std::string(), start, end });
}

std::vector<FileStream::Data> FileStream::GetEntries()
{
    Mutex::AutoLock lock(m_EntriesMutex);
    return m_Entries;
}

// Parses from the start each time, so the list is cleared first and a retry with more bytes adds
// no entry twice. False has two meanings: with m_DirectoryInvalid set the directory can never
// become valid, without it the bytes may just not have all arrived.
bool FileStream::ParseDirectoryHeaders(const uint8_t* data, uint32_t length)
{
    {
        Mutex::AutoLock lock(m_EntriesMutex);
        m_Entries.clear();
    }
    if (length < 4)
    {
        m_Error = kDirectoryError;
        return false;
    }
    const uint32_t count = ReadBigEndian(data);
    // A record takes at least 9 bytes of the data it describes.
    if (uint64_t(count) * 9 > m_TotalLimit)
    {
        m_DirectoryInvalid = true;
        m_Error = kDirectoryError;
        return false;
    }
    const uint8_t* at = data + 4;
    const uint8_t* end = data + length;
    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const void* terminator = memchr(at, 0, size_t(end - at));
        // After the terminator both 32-bit numbers must be present too, or the reads below would
        // run past the data received so far.
        if (terminator == nullptr || end - (static_cast<const uint8_t*>(terminator) + 1) < 8)
        {
            m_Error = kDirectoryError;
            return false;
        }
        const std::string path(reinterpret_cast<const char*>(at), static_cast<const uint8_t*>(terminator) - at);
        at = static_cast<const uint8_t*>(terminator) + 1;
        const uint32_t offset = ReadBigEndian(at);
        const uint32_t size = ReadBigEndian(at + 4);
        at += 8;
        // Files are written one at a time in data order, inside the data.
        const uint64_t fileEnd = uint64_t(offset) + size;
        // Touching files are allowed: after one that covers 100 to 300, the next may start at 300
        // but not at 299.
        if (fileEnd > m_TotalLimit || offset < previousEnd)
        {
            m_DirectoryInvalid = true;
            m_Error = kDirectoryError;
            return false;
        }
        previousEnd = fileEnd;
        AddFile(FlattenRelativePathAndRemoveMountpoint(path, true), offset, uint32_t(fileEnd));
    }
    return true;
}

// An expected CRC of 0 means that no check was asked for. The three CRC steps test for it alike.
void FileStream::BeginCrcCheck()
{
    if (m_ExpectedCrc != 0)
        m_Crc = CRCBegin();
}

// Fed with the bytes written to files, in data order. The directory and gaps between files are not
// part of the sum.
void FileStream::ContinueCrcCheck(const uint8_t* data, uint32_t count)
{
    if (m_ExpectedCrc != 0)
        m_Crc = CRCFeed(m_Crc, data, count);
}

bool FileStream::FinishCrcCheck()
{
    if (m_ExpectedCrc == 0)
        return true;
    const uint32_t calculated = CRCDone(m_Crc);
    if (calculated == m_ExpectedCrc)
        return true;
    m_Error = Format("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle", m_ExpectedCrc, calculated);
    return false;
}

// Prefers a folder named after the first entry if that name carries one of the known prefixes, and
// otherwise takes the first free number. A name already in use also falls through to the numbers,
// so two streams with the same content get separate folders.
bool FileStream::CreateTempOutputDirectory(const std::string& base)
{
    std::string first;
    {
        Mutex::AutoLock lock(m_EntriesMutex);
        if (!m_Entries.empty())
            first = GetLastPathNameComponent(m_Entries[0].name);
    }
    if (first.find("CAB-") != std::string::npos || first.find("BuildPlayer-") != std::string::npos || first.find("CustomAssetBundle-") != std::string::npos)
    {
        if (MakeFreshFolder(base + first))
        {
            m_OutputFolder = base + first;
            return true;
        }
    }
    for (int i = 1; i <= 9999; ++i)
    {
        const std::string candidate = AppendPathName(base, "OrlimWebStream-" + std::to_string(i));
        if (MakeFreshFolder(candidate))
        {
            m_OutputFolder = candidate;
            return true;
        }
    }
    m_Error = "Couldn't create cache directory!";
    return false;
}

// Must be called with consecutive chunks: processed is the position of data[0] in the stream,
// counted from the start of the directory, as are the entries' offsets.
bool FileStream::ProcessFileData(uint64_t processed, const uint8_t* data, uint32_t count)
{
    if (!m_DirectoryParsed)
    {
        // Only an error that this parse attempt added may be cleared below; an earlier one has to
        // survive.
        const bool hadError = !m_Error.empty();
        m_DirectoryBytes.insert(m_DirectoryBytes.end(), data, data + count);
        if (!ParseDirectoryHeaders(m_DirectoryBytes.data(), uint32_t(m_DirectoryBytes.size())))
        {
            // An incomplete directory only waits for more bytes.
            if (!hadError && !m_DirectoryInvalid)
                m_Error.clear();
            // Answering true for an incomplete directory lets the caller advance its processed
            // count, which keeps the positions of later chunks right.
            return m_DirectoryInvalid ? false : true;
        }
        m_DirectoryParsed = true;
        m_DirectoryBytes.clear();
        m_DirectoryBytes.shrink_to_fit();
        // Has to wait for the directory, since the folder may take its name from the first entry.
        if (!PrepareOutputFolder())
            return false;
        FileSystemEntry(m_OutputFolder.c_str()).SetFlags(3, 3);
        FileSystemEntry lock(AppendPathName(m_OutputFolder, "__lock").c_str());
        m_LockFileOpen = m_LockFile.Open(lock, kWritePermission, 0);
        lock.Lock(kFileLockExclusive, nullptr);
        // Started after the directory is complete and before the first file byte is written, so
        // every written byte is counted.
        BeginCrcCheck();
    }

    // Taken only after the parsing and folder steps, which lock the same mutex for themselves. It
    // is then held during the writes, so GetEntries waits until the chunk is done.
    Mutex::AutoLock lock(m_EntriesMutex);
    for (Data& entry : m_Entries)
    {
        // Passes over files already written whole and those the chunk does not reach. A file that
        // starts exactly at the chunk's end gets through and is opened with nothing written yet.
        if (!entry.outputPath.empty() || processed + count < entry.start || processed >= entry.end)
            continue;
        if (m_OpenName != entry.name)
        {
            // One output file is open at a time, and it stays open until its last byte, so a later
            // entry has to wait for a later chunk.
            if (!m_OpenName.empty())
                break;
            const std::string path = AppendPathName(m_OutputFolder, entry.name);
            CreateDirectoryRecursive(DeleteLastPathNameComponent(path));
            if (!PrepareOutputFile(path, entry.end - entry.start))
            {
                m_Error = "Couldn't create cache file in memory!";
                return false;
            }
            if (!m_OutputFile.Open(path.c_str(), kWritePermission, 0))
            {
                m_Error = "Couldn't open the cache file!";
                return false;
            }
            m_OpenName = entry.name;
        }
        const uint64_t size = entry.end - entry.start;
        // For a file at 100 to 300 and chunks of 200 bytes, the first chunk gives position 0,
        // chunkOffset 100 and writeCount 100. The second gives position 100, chunkOffset 0 and
        // writeCount 100, which reaches the size of 200 and completes the file.
        const uint64_t position = processed > entry.start ? processed - entry.start : 0;
        const uint64_t chunkOffset = entry.start > processed ? entry.start - processed : 0;
        const uint64_t writeCount = std::min<uint64_t>(size - position, count - chunkOffset);
        uint64_t written = 0;
        if (writeCount != 0 && (!m_OutputFile.Write(position, writeCount, data + chunkOffset, &written) || written != writeCount))
        {
            m_Error = "Couldn't write to the cache file!";
            return false;
        }
        m_BytesWritten += int(writeCount);
        ContinueCrcCheck(data + chunkOffset, uint32_t(writeCount));
        // The output path is set only after the file is closed, because a non-empty path tells
        // readers of the entries that the file is whole.
        if (position + writeCount == size)
        {
            m_OutputFile.Close();
            m_OpenName.clear();
            entry.outputPath = AppendPathName(m_OutputFolder, entry.name);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// CompressedFileStream

CompressedFileStream::CompressedFileStream()
    : m_Decoder(nullptr), m_DecoderReady(false), m_Aborted(false), m_TotalSize(0), m_Processed(0), m_Output(kMemFile)
{
}

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

// Works at any stage and more than once. LzmaDec_Free is called only for a decoder whose
// allocation succeeded, and the output buffer's memory is given back as well.
void CompressedFileStream::ReleaseDecoder()
{
    if (m_Decoder != nullptr)
    {
        CLzmaDec* decoder = static_cast<CLzmaDec*>(m_Decoder);
        if (m_DecoderReady)
            LzmaDec_Free(decoder, &s_LzmaAllocator);
        ORLIM_DELETE(decoder, kMemFile);
        m_Decoder = nullptr;
    }
    m_DecoderReady = false;
    m_Output.clear();
    m_Output.shrink_to_fit();
}

// Moves data and length past the header, so that the caller goes on with compressed bytes. The
// whole header must be in the first call, as no part of it is kept for the next.
bool CompressedFileStream::Init(const uint8_t*& data, uint32_t& length)
{
    if (length < kLzmaHeaderSize)
    {
        m_Error = Format("Invalid Orlim Web File (LZMA header to short, got %d, needed %d).", int(length), int(kLzmaHeaderSize));
        return false;
    }
    // The dictionary size is stored: a stream never looks back past what it produced, so
    // the window need not pass the declared total, and no stream needs more than the limit.
    const uint32_t declaredTotal = uint32_t(data[5]) | (uint32_t(data[6]) << 8) | (uint32_t(data[7]) << 16) | (uint32_t(data[8]) << 24);
    uint32_t dictionary = uint32_t(data[1]) | (uint32_t(data[2]) << 8) | (uint32_t(data[3]) << 16) | (uint32_t(data[4]) << 24);
    // With 64 MiB stored and a declared total of 1,000,000 bytes, the window becomes 1,000,000
    // bytes. A total of 100 bytes still leaves up to 4096.
    dictionary = std::min(dictionary, std::max(declaredTotal, kLeastLzmaDictionary));
    if (dictionary > kMostLzmaDictionary)
    {
        m_Error = Format("Invalid Orlim Web File (LZMA dictionary of %u bytes, more than %u).", dictionary, kMostLzmaDictionary);
        return false;
    }
    // The decoder takes its window size from these bytes, so the reduced dictionary is written
    // back, lowest byte first. The first byte is passed on unchanged.
    uint8_t props[LZMA_PROPS_SIZE] = { data[0], uint8_t(dictionary), uint8_t(dictionary >> 8), uint8_t(dictionary >> 16), uint8_t(dictionary >> 24) };
    CLzmaDec* decoder = ORLIM_NEW(CLzmaDec, kMemFile)();
    // Sets the decoder's pointers to null, which LzmaDec_Allocate relies on.
    LzmaDec_Construct(decoder);
    const SRes result = LzmaDec_Allocate(decoder, props, LZMA_PROPS_SIZE, &s_LzmaAllocator);
    if (result != SZ_OK)
    {
        ORLIM_DELETE(decoder, kMemFile);
        m_Error = Format("Invalid Orlim Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)", int(result), data[0], data[1], data[2], data[3], data[4]);
        return false;
    }
    LzmaDec_Init(decoder);
    m_Decoder = decoder;
    m_TotalSize = uint32_t(data[5]) | (uint32_t(data[6]) << 8) | (uint32_t(data[7]) << 16) | (uint32_t(data[8]) << 24);
    // From here on the directory is checked against the declared size instead of the full 32-bit
    // range.
    m_TotalLimit = m_TotalSize;
    m_Output.resize_uninitialized(kOutputBufferSize);
    m_DecoderReady = true;
    data += kLzmaHeaderSize;
    length -= kLzmaHeaderSize;
    return true;
}

// The abort test has to come first: Abort releases the decoder, and without the test the next call
// would take compressed bytes for a new header.
void CompressedFileStream::Feed(const uint8_t* data, uint32_t length)
{
    if (m_Aborted || !m_Error.empty())
        return;
    if (!m_DecoderReady && !Init(data, length))
        return;
    Decompress(data, length);
}

void CompressedFileStream::Decompress(const uint8_t* data, uint32_t length)
{
    CLzmaDec* decoder = static_cast<CLzmaDec*>(m_Decoder);
    for (;;)
    {
        SizeT room = kOutputBufferSize;
        ELzmaFinishMode finish = LZMA_FINISH_ANY;
        // Near the end only the missing bytes are asked for, and the decoder is told that the
        // stream ends there. A total of 600,000 is produced as 262,144, 262,144 and 75,712 bytes,
        // then a pass with no room ends the loop.
        if (uint64_t(m_Processed) + kOutputBufferSize > m_TotalSize)
        {
            room = m_TotalSize - m_Processed;
            finish = LZMA_FINISH_END;
        }
        SizeT consumed = length;
        ELzmaStatus status;
        if (LzmaDec_DecodeToBuf(decoder, m_Output.data(), &room, data, &consumed, finish, &status) != SZ_OK)
        {
            m_Error = "Invalid Orlim Web File (Decompression Failure).";
            return;
        }
        data += consumed;
        length -= uint32_t(consumed);
        // No output means that the input is used up or the total is reached. The decoder keeps its
        // state for the next Feed.
        if (room == 0)
            return;
        if (!ProcessDecompressedData(uint32_t(room)))
            return;
        // Advanced after the write, so a thread that reads the count never takes bytes for
        // finished that are not yet in their file.
        m_Processed += uint32_t(room);
    }
}

bool CompressedFileStream::ProcessDecompressedData(uint32_t count)
{
    count = std::min(count, m_TotalSize - m_Processed);
    return ProcessFileData(m_Processed, m_Output.data(), count);
}

void CompressedFileStream::Finish()
{
    if (m_Aborted || !m_Error.empty())
        return;
    if (!FinishCrcCheck())
        return;
    CloseOutput();
    ReleaseDecoder();
}

void CompressedFileStream::Abort()
{
    // Set as well as releasing the decoder, so that a later Feed or Finish returns at once.
    m_Aborted = true;
    ReleaseDecoder();
}

bool CompressedFileStreamMemory::PrepareOutputFolder()
{
    GetFileSystem().MountMemoryFileSystem();
    return CreateTempOutputDirectory(kMemoryFileSystemMountPoint);
}

// ---------------------------------------------------------------------------
// UncompressedFileStream

UncompressedFileStream::UncompressedFileStream(uint32_t totalSize)
    : m_Aborted(false), m_TotalSize(totalSize), m_Processed(0)
{
    m_TotalLimit = totalSize;
}

void UncompressedFileStream::Feed(const uint8_t* data, uint32_t length)
{
    if (m_Aborted || !m_Error.empty())
        return;
    // Passes while the count equals the total, so surplus bytes push the count above it, and the
    // web stream then reports a bad length.
    if (m_Processed > m_TotalSize)
    {
        printf_console("Processing more than expected, %d < %d\n", int(m_Processed), int(m_TotalSize));
        return;
    }
    while (length > 0)
    {
        const uint32_t piece = std::min(length, kOutputBufferSize);
        if (!ProcessFileData(m_Processed, data, piece))
            return;
        m_Processed += piece;
        data += piece;
        length -= piece;
    }
}

void UncompressedFileStream::Finish()
{
    if (m_Aborted || !m_Error.empty())
        return;
    if (FinishCrcCheck())
        CloseOutput();
}

bool UncompressedFileStream::PrepareOutputFolder()
{
    GetFileSystem().MountMemoryFileSystem();
    return CreateTempOutputDirectory(kMemoryFileSystemMountPoint);
}

// Memory files grow as they are written: a size the stream claims is not set aside first.
bool UncompressedFileStream::PrepareOutputFile(const std::string& path, uint32_t)
{
    // A file that already exists is accepted too, so a failed creation alone is no error.
    return FileSystemEntry(path.c_str()).CreateAsFile() || FileSystemEntry(path.c_str()).Exists();
}

// ---------------------------------------------------------------------------
// Disk-cache variants

bool FileStream::PrepareDiskCacheFolder(const std::string& url, const Hash128& versionHash, uint32_t totalSize)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string final = cache.GetEntryFolder(url, versionHash);
    if (final.empty())
    {
        m_Error = "Cannot find cache folder for " + url;
        return false;
    }
    if (IsDirectoryCreated(final.c_str()) && !DeleteFileOrDirectory(final.c_str()))
    {
        m_Error = "Couldn't remove existing cached file.";
        return false;
    }
    m_OutputFolder = CachingManager::GetTempFolder();
    // Space is freed only when the remaining room is too small: with a maximum of 100, 90 in use
    // and 20 needed, 10 is less than 20 and FreeSpace is asked for 20.
    if (cache.GetMaximumBytes() - cache.GetUsedBytes() < int64_t(totalSize) && !cache.FreeSpace(int64_t(totalSize)))
    {
        m_Error = "Not enough space in cache to write file.";
        return false;
    }
    if (m_OutputFolder.empty() || !CreateDirectoryRecursive(m_OutputFolder))
    {
        m_Error = "Couldn't create cache directory!";
        return false;
    }
    return true;
}

// Expects the CRC to have been checked already. The info file is written into the temporary folder
// first, so the cache folder gets files and description in a single move.
bool FileStream::MoveFilesToCachePath(const std::string& url, const Hash128& versionHash)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    cache.GetFolder(std::string(), true);
    const std::string final = cache.GetEntryFolder(url, versionHash);
    std::vector<std::string> names;
    for (const Data& entry : GetEntries())
        names.push_back(entry.name);
    const size_t infoBytes = CachingManager::WriteInfoFile(m_OutputFolder, names);
    if (infoBytes == 0)
    {
        m_Error = "Couldn't write cache header file.";
        return false;
    }
    m_BytesWritten += int(infoBytes);
    // The handles are closed and the lock file deleted before the move, so that neither goes along
    // into the cache.
    CloseOutput();
    GetFileSystem().Delete(AppendPathName(m_OutputFolder, "__lock").c_str(), false);
    if (final.empty() || !CachingManager::MoveTempFolder(m_OutputFolder, final))
    {
        m_Error = "Couldn't move cache data into place.";
        return false;
    }
    {
        // The files now live in the cache; nothing is left to delete at destruction.
        Mutex::AutoLock lock(m_EntriesMutex);
        for (Data& entry : m_Entries)
            entry.outputPath = AppendPathName(final, entry.name);
        m_OutputFolder.clear();
    }
    printf_console("%s cached to %s\n", url.c_str(), final.c_str());
    // The size reported to the cache covers the files' bytes and the info file.
    cache.AddToCache(final, m_BytesWritten);
    return true;
}

void CompressedFileStreamDiskCache::Finish()
{
    // The CRC is checked before anything is moved, so a mismatching download never reaches its
    // cache folder. The output is closed by the move itself.
    if (m_Aborted || !m_Error.empty() || !FinishCrcCheck())
        return;
    if (MoveFilesToCachePath(m_URL, m_VersionHash))
        ReleaseDecoder();
}

void UncompressedFileStreamDiskCache::Finish()
{
    if (m_Aborted || !m_Error.empty() || !FinishCrcCheck())
        return;
    MoveFilesToCachePath(m_URL, m_VersionHash);
}
