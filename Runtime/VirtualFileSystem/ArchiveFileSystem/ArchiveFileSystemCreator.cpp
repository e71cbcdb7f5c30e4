/*
 * Builds an archive by gathering file bytes in m_Pending, compressing them into blocks and
 * appending these to a data area, while items and blocks are recorded in memory for the header.
 * Initialize comes first, then BeginBlock or BeginStreamBlock, then AppendFile, and Finalize last.
 * Two running totals tie it together: m_AppendedTotal counts bytes before compression and gives
 * item offsets, m_StoredTotal counts bytes written and gives block offsets. With the header last,
 * data goes straight to the target; otherwise it waits in a temporary file, because the size of
 * the tables is known only at the end.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemCreator.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CompressionFactory.h"
#include "Runtime/Utilities/Compressor.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

namespace
{
    const uint64_t kStreamPieceSize = 0x800000;
    const uint64_t kCopyPieceSize = 0x8000;
    // The offset takes 8 of these bytes, which leaves 13 for the signature with its terminating
    // zero. The layout depends on the signature keeping that length.
    const uint64_t kSignatureAndOffsetSize = 21;
    // Equals the bytes WriteHeader emits up to and including this field: 4 + 6 + 8 + 16 + 4 + 4 +
    // 4 = 46. Changing either version string changes the sum.
    const uint32_t kHeaderSize = 46;
    const int kCompressionLevel = 3;

    void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
    {
        // Most significant byte first: 0x01020304 is stored as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
    }

    void PutU64(std::vector<uint8_t>& bytes, uint64_t value)
    {
        PutU32(bytes, uint32_t(value >> 32));
        PutU32(bytes, uint32_t(value));
    }

    void PutString(std::vector<uint8_t>& bytes, const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }

    bool WriteAll(FileAccessor& file, uint64_t position, const void* data, uint64_t size)
    {
        uint64_t written = 0;
        // A write of no bytes succeeds without touching the file; a short write counts as failure.
        return size == 0 || (file.Write(position, size, data, &written) && written == size);
    }
}

ArchiveFileSystemCreator::ArchiveFileSystemCreator()
    : m_DataStart(0), m_StoredTotal(0), m_AppendedTotal(0), m_OpaqueWord(0), m_HeaderLast(false), m_StreamMode(false)
    , m_CompressionType(0), m_ChunkSize(0), m_StreamState(nullptr), m_Compressor(nullptr), m_Pending(kMemFile), m_Output(kMemFile)
    , m_CurrentBlock(), m_BlockOpen(false)
{
    memset(m_OpaqueBytes, 0, sizeof(m_OpaqueBytes));
}

ArchiveFileSystemCreator::~ArchiveFileSystemCreator()
{
    EndStreamState();
    ORLIM_DELETE(m_Compressor, kMemFile);
    m_File.Close();
}

void ArchiveFileSystemCreator::EndStreamState()
{
    // The stream has to be ended by the compressor that began it, so this runs before that
    // compressor is deleted or replaced.
    if (m_StreamState != nullptr && m_Compressor != nullptr)
        m_Compressor->EndStream(m_StreamState);
    m_StreamState = nullptr;
}

void ArchiveFileSystemCreator::ResetRun()
{
    EndStreamState();
    ORLIM_DELETE(m_Compressor, kMemFile);
    m_Items.clear();
    m_Blocks.clear();
    m_Pending.clear();
    m_Output.clear();
    m_CurrentBlock = StorageBlock();
    m_BlockOpen = false;
    m_StreamMode = false;
    m_CompressionType = 0;
    m_ChunkSize = 0;
    m_File.Close();
}

bool ArchiveFileSystemCreator::Initialize(const char* targetPath, bool headerLast)
{
    // One object may write several archives: nothing of an earlier run may leak into this one.
    ResetRun();
    m_TargetPath = targetPath;
    memset(m_OpaqueBytes, 0, sizeof(m_OpaqueBytes));
    m_OpaqueWord = 0;
    m_DataStart = 0;
    m_StoredTotal = 0;
    m_AppendedTotal = 0;
    m_HeaderLast = headerLast;
    // With the header first, only the data goes to the temporary file, from position 0, and
    // Finalize reads it back; hence the read and write permission. SetLength(0) drops whatever the
    // file held before.
    const std::string path = headerLast ? m_TargetPath : m_TargetPath + ".tmp";
    if (!m_File.Open(path.c_str(), kReadWritePermission, 0) || !m_File.Seek(0, kFileOriginBegin) || !m_File.SetLength(0))
        return false;
    return !headerLast || WriteSigAndHeaderOffset(m_File, 0);
}

bool ArchiveFileSystemCreator::UseCompressor(uint32_t compressionType)
{
    if (m_Compressor == nullptr || compressionType != m_CompressionType)
    {
        EndStreamState();
        ORLIM_DELETE(m_Compressor, kMemFile);
        m_Compressor = CreateCompressor(compressionType, kMemFile);
    }
    m_CompressionType = compressionType;
    // Type 0 may do without a compressor, and the data is then stored as it is. For other types a
    // missing compressor is an error.
    return m_Compressor != nullptr || compressionType == 0;
}

bool ArchiveFileSystemCreator::BeginBlock(uint32_t compressionType, uint64_t chunkSize)
{
    // A chunk limit of 0 would never fill.
    if (chunkSize == 0 || !StoreCurrentBlock(true))
        return false;
    // The previous block was stored above, while its compressor still existed. Only now may the
    // stream state and the compressor change, so one block never mixes two compression types.
    EndStreamState();
    if (!UseCompressor(compressionType))
        return false;
    m_StreamMode = false;
    m_ChunkSize = chunkSize;
    m_Pending.reserve(size_t(std::min<uint64_t>(chunkSize, kStreamPieceSize)));
    m_CurrentBlock = { m_AppendedTotal, m_StoredTotal, compressionType, 0 };
    m_BlockOpen = true;
    return true;
}

bool ArchiveFileSystemCreator::BeginStreamBlock(uint32_t compressionType)
{
    if (!StoreCurrentBlock(true))
        return false;
    EndStreamState();
    if (!UseCompressor(compressionType))
        return false;
    // A kept compressor may refuse to start another stream; it is replaced by a new one and tried
    // once more before giving up.
    if (m_Compressor != nullptr && !m_Compressor->BeginStream(&m_StreamState))
    {
        ORLIM_DELETE(m_Compressor, kMemFile);
        m_StreamState = nullptr;
        m_Compressor = CreateCompressor(compressionType, kMemFile);
        if (m_Compressor == nullptr || !m_Compressor->BeginStream(&m_StreamState))
            return false;
    }
    m_StreamMode = true;
    m_ChunkSize = 0;
    m_Pending.reserve(size_t(kStreamPieceSize));
    m_CurrentBlock = { m_AppendedTotal, m_StoredTotal, compressionType, ArchiveFileSystemStorage::kBlockStreamFlag };
    m_BlockOpen = true;
    return true;
}

bool ArchiveFileSystemCreator::AppendFile(const char* sourcePath, const char* archivePath)
{
    if (!m_BlockOpen || m_Items.count(archivePath) != 0)
        return false;
    // A source that was already added is not stored again: the new path gets the same offset and
    // size. Sources are compared by the text of their path.
    for (const auto& entry : m_Items)
        if (entry.second.m_OriginalPath == sourcePath)
        {
            ArchiveItem shared = entry.second;
            shared.m_Path = archivePath;
            m_Items[archivePath] = shared;
            return true;
        }

    ArchiveItem item = { m_AppendedTotal, 0, 0, archivePath, sourcePath };
    FileSystemEntry source(sourcePath);
    if (source.IsDir())
        item.m_Flags = ArchiveFileSystemStorage::kNodeFolderFlag;
    else
    {
        FileAccessor file;
        if (!file.Open(source, kReadPermission, 0))
            return false;
        item.m_Size = file.Size();
        const uint64_t limit = m_StreamMode ? kStreamPieceSize : m_ChunkSize;
        uint64_t left = item.m_Size;
        while (left > 0)
        {
            // Chunks ignore file borders. With a chunk size of 100, a file of 250 bytes stores two
            // chunks and leaves 50 bytes pending; a next file of 70 starts at offset 250, fills
            // that chunk with 50 bytes and leaves 20 pending.
            const uint64_t count = std::min<uint64_t>(left, limit - m_Pending.size());
            const size_t before = m_Pending.size();
            m_Pending.resize_uninitialized(before + size_t(count));
            uint64_t read = 0;
            if (!file.Read(count, m_Pending.data() + before, &read) || read != count)
            {
                m_Pending.resize_uninitialized(before);
                return false;
            }
            // Must be counted before the store below, which takes this total as the start of the
            // next block.
            m_AppendedTotal += count;
            left -= count;
            if (m_Pending.size() == limit && !(m_StreamMode ? StoreStream(false) : StoreChunk()))
                return false;
        }
    }
    m_Items[archivePath] = item;
    return true;
}

bool ArchiveFileSystemCreator::StoreCurrentBlock(bool final)
{
    if (!m_BlockOpen)
        return true;
    return m_StreamMode ? StoreStream(final) : StoreChunk();
}

bool ArchiveFileSystemCreator::WriteStored(const void* data, uint64_t size)
{
    // Positions are relative to the start of the data, so block offsets stay right when Finalize
    // copies the data behind a header.
    if (!WriteAll(m_File, m_DataStart + m_StoredTotal, data, size))
        return false;
    m_StoredTotal += size;
    return true;
}

bool ArchiveFileSystemCreator::StoreChunk()
{
    const uint32_t count = uint32_t(m_Pending.size());
    if (count == 0)
        return true;
    const void* data = m_Pending.data();
    uint32_t size = count;
    if (m_Compressor != nullptr)
    {
        m_Output.resize_uninitialized(count);
        // On entry this is the room in m_Output, on return the size produced. Offering no more
        // room than the input has is enough, since a larger result would be discarded anyway.
        uint32_t produced = count;
        // A block that does not shrink is stored as it is; the reader then reads it unchanged.
        if (m_Compressor->CompressMemory(m_Pending.data(), count, m_Output.data(), &produced, kCompressionLevel) && produced < count)
        {
            data = m_Output.data();
            size = produced;
        }
    }
    if (!WriteStored(data, size))
        return false;
    m_Pending.clear();
    // The entry was prepared with its start offsets before the data was written. Afterwards it is
    // moved on to the new totals for the next chunk, keeping its compression type and flags.
    m_Blocks.push_back(m_CurrentBlock);
    m_CurrentBlock.m_UncompressedOffset = m_AppendedTotal;
    m_CurrentBlock.m_Offset = m_StoredTotal;
    return true;
}

// Pieces pass through one continuing compression stream, so a block entry is added only on the
// final call, however many pieces went before.
bool ArchiveFileSystemCreator::StoreStream(bool final)
{
    if (!m_Pending.empty())
    {
        if (m_Compressor == nullptr)
        {
            if (!WriteStored(m_Pending.data(), m_Pending.size()))
                return false;
        }
        else
        {
            m_Output.resize_uninitialized(size_t(kStreamPieceSize));
            uint32_t consumed = 0;
            const uint32_t count = uint32_t(m_Pending.size());
            while (consumed < count)
            {
                // Both counts go in as limits and come back as amounts used: input as bytes
                // consumed, output as bytes produced. Leftover input is offered again in the next
                // round.
                uint32_t input = count - consumed;
                uint32_t output = uint32_t(kStreamPieceSize);
                if (!m_Compressor->CompressStream(m_StreamState, m_Pending.data() + consumed, &input, m_Output.data(), &output, false))
                    return false;
                if (!WriteStored(m_Output.data(), output))
                    return false;
                // Without progress on either side the loop would never end.
                if (input == 0 && output == 0)
                    return false;
                consumed += input;
            }
        }
        m_Pending.clear();
    }
    if (!final)
        return true;
    if (m_Compressor != nullptr)
    {
        m_Output.resize_uninitialized(size_t(kStreamPieceSize));
        // The compressor may still hold data after the last input, so it is drained until a call
        // produces nothing.
        for (;;)
        {
            uint32_t input = 0;
            uint32_t output = uint32_t(kStreamPieceSize);
            if (!m_Compressor->CompressStream(m_StreamState, nullptr, &input, m_Output.data(), &output, true))
                return false;
            if (output == 0)
                break;
            if (!WriteStored(m_Output.data(), output))
                return false;
        }
    }
    m_Blocks.push_back(m_CurrentBlock);
    m_CurrentBlock.m_UncompressedOffset = m_AppendedTotal;
    m_CurrentBlock.m_Offset = m_StoredTotal;
    return true;
}

bool ArchiveFileSystemCreator::WriteSigAndHeaderOffset(FileAccessor& file, uint64_t headerOffset)
{
    // 0 stands for a header directly behind the signature, at 21. In header-last mode this is a
    // provisional value that also sets where the data starts; Finalize overwrites it with the real
    // position.
    if (headerOffset == 0)
    {
        headerOffset = kSignatureAndOffsetSize;
        m_DataStart = kSignatureAndOffsetSize;
    }
    std::vector<uint8_t> bytes;
    PutString(bytes, ArchiveFileSystemStorage::kSignature);
    PutU64(bytes, headerOffset);
    return WriteAll(file, 0, bytes.data(), bytes.size());
}

bool ArchiveFileSystemCreator::WriteHeader(FileAccessor& file, uint64_t position, uint64_t* written)
{
    std::vector<uint8_t> bytes;
    PutU32(bytes, ArchiveFileSystemStorage::kVersion);
    PutString(bytes, "5.x.x");
    PutString(bytes, "5.1.1f1");
    bytes.insert(bytes.end(), m_OpaqueBytes, m_OpaqueBytes + sizeof(m_OpaqueBytes));
    PutU32(bytes, m_OpaqueWord);
    PutU32(bytes, uint32_t(m_StoredTotal));
    PutU32(bytes, kHeaderSize);
    const size_t dataOffsetAt = bytes.size();
    PutU32(bytes, 0);
    PutU32(bytes, uint32_t(m_Items.size()));
    // The map sorts by path, so the entries appear in that order and not in the order they were
    // appended.
    for (const auto& entry : m_Items)
    {
        const ArchiveItem& item = entry.second;
        PutU64(bytes, item.m_Offset);
        PutU64(bytes, item.m_Size);
        PutU32(bytes, item.m_Flags);
        PutString(bytes, item.m_Path);
    }
    // The count leaves out the closing entry, though the tables include it. 250 bytes in chunks of
    // 100 give entries at 0, 100, 200 and 250, so 3 is written, followed by four entries. An
    // archive without data has just the closing entry and gets 0 and no tables.
    const uint32_t blockCount = m_Blocks.size() < 2 ? 0 : uint32_t(m_Blocks.size() - 1);
    PutU32(bytes, blockCount);
    if (blockCount != 0)
    {
        // All uncompressed offsets come first as one run; the stored offsets, types and flags
        // follow in a second.
        for (const StorageBlock& block : m_Blocks)
            PutU64(bytes, block.m_UncompressedOffset);
        for (const StorageBlock& block : m_Blocks)
        {
            PutU64(bytes, block.m_Offset);
            PutU32(bytes, block.m_CompressionType);
            PutU32(bytes, block.m_Flags);
        }
    }
    // Header first: the copied data begins right after the tables.
    const uint64_t dataOffset = m_HeaderLast ? m_DataStart : kSignatureAndOffsetSize + bytes.size();
    // Fills in the placeholder, again high byte first, now that the length of the tables is known.
    for (int i = 0; i < 4; ++i)
        bytes[dataOffsetAt + size_t(i)] = uint8_t(dataOffset >> (24 - 8 * i));
    *written = bytes.size();
    return WriteAll(file, position, bytes.data(), bytes.size());
}

bool ArchiveFileSystemCreator::Finalize()
{
    if (!StoreCurrentBlock(true))
        return false;
    m_BlockOpen = false;
    // Entries hold no sizes, so a block's length is the distance to the next entry. This closing
    // entry carries both totals and so marks the end of the last block.
    m_Blocks.push_back({ m_AppendedTotal, m_StoredTotal, 0, ArchiveFileSystemStorage::kBlockClosingFlag });

    uint64_t headerSize = 0;
    if (m_HeaderLast)
    {
        const uint64_t headerAt = m_DataStart + m_StoredTotal;
        // The header goes behind the data first; only when that succeeded is the offset at the
        // front pointed to it.
        if (!WriteHeader(m_File, headerAt, &headerSize) || !WriteSigAndHeaderOffset(m_File, headerAt))
            return false;
        return m_File.Close();
    }

    FileAccessor target;
    if (!target.Open(m_TargetPath.c_str(), kWritePermission, 0) || !WriteSigAndHeaderOffset(target, 0))
        return false;
    if (!WriteHeader(target, kSignatureAndOffsetSize, &headerSize))
        return false;
    uint64_t at = kSignatureAndOffsetSize + headerSize;
    dynamic_array<uint8_t> piece(size_t(kCopyPieceSize), kMemTempAlloc);
    uint64_t from = 0;
    // Copies the data behind the header in small pieces until a read returns nothing, so memory
    // use does not grow with the archive.
    for (;;)
    {
        uint64_t read = 0;
        if (!m_File.Read(from, kCopyPieceSize, piece.data(), &read))
            return false;
        if (read == 0)
            break;
        if (!WriteAll(target, at, piece.data(), read))
            return false;
        from += read;
        at += read;
    }
    // The temporary file is closed before it is deleted.
    if (!m_File.Close())
        return false;
    GetFileSystem().Delete((m_TargetPath + ".tmp").c_str(), false);
    return target.Close();
}
