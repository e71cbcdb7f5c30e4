/*
 * Opens an archive, parses its tables and then serves byte ranges of the decompressed data stream.
 * Initialize opens the file and runs ParseHeader, which hands over to ParseVersion5 or
 * ParseLegacy; both fill the same tables, and TablesAreConsistent has to accept them before reads
 * rely on them. Read splits a range at block boundaries, and ReadBlock takes uncompressed blocks
 * from the file and sends the rest through the block cache. Cached blocks are guarded by
 * m_CacheMutex, a reference count and a lock flag; file access has its own mutex. The tables are
 * read without a lock, so parsing must end before readers start.
 */
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/CompressionFactory.h"
#include "Runtime/Utilities/Compressor.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"

const char* const ArchiveFileSystemStorage::kSignature = "OrlimArchive";

namespace
{
    // Marks a cached block that holds nothing. It cannot match a real block: indices stay below a
    // 32-bit count, so the highest possible one is 0xFFFFFFFE.
    const uint32_t kInvalidBlock = 0xFFFFFFFFu;
    // Serves twice in a stream block: as the size of the decoded window and as the size of each
    // piece of stored input.
    const uint32_t kStreamWindowSize = 0x10000;
    // Time since the last release before a cached block may be given to another storage block.
    const double kCachedBlockReuseDelay = 0.5;
    // Positions inside a cached block (m_Start, m_InputRead) are 32 bits wide, so a longer block
    // could not be addressed.
    const uint64_t kMaxBlockLength = 0xFFFFFFFFu;

    // Big-endian fields read one after another from an open file. Every read checks
    // against the file's size first, so counts are bounded by the bytes that are there.
    class HeaderReader
    {
    public:
        HeaderReader(FileAccessor& file, uint64_t fileSize) : m_File(file), m_Size(fileSize), m_Position(0) {}

        void SeekTo(uint64_t position) { m_Position = position; }
        uint64_t Position() const { return m_Position; }
        // SeekTo accepts any offset the file supplies, so the position may lie past the end; that
        // yields 0 here instead of a wrapped difference.
        uint64_t Remaining() const { return m_Position < m_Size ? m_Size - m_Position : 0; }

        bool Bytes(void* destination, uint64_t count)
        {
            // Comparing against what remains avoids the sum m_Position + count, which could wrap
            // for a huge count.
            if (count > Remaining())
                return false;
            uint64_t read = 0;
            if (!m_File.Read(m_Position, count, destination, &read) || read != count)
                return false;
            m_Position += count;
            return true;
        }

        bool U32(uint32_t& value)
        {
            uint8_t b[4];
            if (!Bytes(b, 4))
                return false;
            // The bytes 00 00 00 15 (hex) give 21.
            value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
            return true;
        }

        bool U64(uint64_t& value)
        {
            uint32_t high, low;
            if (!U32(high) || !U32(low))
                return false;
            value = (uint64_t(high) << 32) | low;
            return true;
        }

        // A string ends at its 0 byte; one that runs to the end of the file is a short read.
        bool String(std::string& text)
        {
            text.clear();
            char piece[128];
            for (;;)
            {
                // Reads ahead by up to 128 bytes, but the position later moves just past the
                // terminator, so the next field starts in the right place. For "OrlimWeb" it
                // advances by 9 however much was fetched.
                const uint64_t count = std::min<uint64_t>(sizeof(piece), Remaining());
                uint64_t read = 0;
                if (count == 0 || !m_File.Read(m_Position, count, piece, &read) || read == 0)
                    return false;
                const void* terminator = memchr(piece, 0, size_t(read));
                if (terminator != nullptr)
                {
                    const size_t length = static_cast<const char*>(terminator) - piece;
                    text.append(piece, length);
                    m_Position += length + 1;
                    return true;
                }
                text.append(piece, size_t(read));
                m_Position += read;
            }
        }

    private:
        FileAccessor& m_File;
        uint64_t m_Size;
        uint64_t m_Position;
    };
}

ArchiveFileSystemStorage::Header::Header()
    : m_FormatVersion(0), m_OpaqueWord(0), m_StoredDataSize(0), m_HeaderSize(0), m_DataOffset(0), m_NodeCount(0)
    , m_BlockCount(0), m_BlockOffsets(kMemFile)
{
    memset(m_OpaqueBytes, 0, sizeof(m_OpaqueBytes));
}

ArchiveFileSystemStorage::ArchiveFileSystemStorage()
    : m_CachedBlocks(kMemFile)
{
    // Null means not created yet; GetDecompressor fills an entry on its first use.
    for (Decompressor*& decompressor : m_Decompressors)
        decompressor = nullptr;
}

ArchiveFileSystemStorage::~ArchiveFileSystemStorage()
{
    ReleaseCache();
    m_File.Close();
}

bool ArchiveFileSystemStorage::Initialize(const char* path)
{
    return Initialize(FileSystemEntry(path));
}

bool ArchiveFileSystemStorage::Initialize(const FileSystemEntry& entry)
{
    if (!m_File.Open(entry, kReadPermission, 0))
        return false;
    // When parsing fails the file stays open until the destructor closes it, so ParseHeader can be
    // called again on the same object.
    return ParseHeader() == 0;
}

int ArchiveFileSystemStorage::ParseHeader()
{
    if (!m_File.Seek(0, kFileOriginBegin))
        return -1;
    const uint64_t fileSize = m_File.Size();
    HeaderReader reader(m_File, fileSize);
    if (!reader.String(m_Header.m_Signature))
        return 1;
    const std::string& signature = m_Header.m_Signature;
    // Whole strings are compared, so a signature that is one character longer or shorter is
    // refused as well.
    if (signature != kSignature && signature != "OrlimWeb" && signature != "OrlimRaw")
        return -1;

    // Position of the header in the file. Under kSignature a 64-bit offset follows the signature,
    // which lets the header stand before or after the data: 13 signature bytes plus 8 offset bytes
    // put a leading header at 21. The other two signatures have their header fields right behind
    // them, so base stays 0 and the reader simply goes on.
    uint64_t base = 0;
    if (signature == kSignature)
    {
        if (!reader.U64(base))
            return 1;
        reader.SeekTo(base);
    }

    if (!reader.U32(m_Header.m_FormatVersion))
        return 1;
    // Checked before any further field is read, because the layout of a newer format is not known
    // here.
    if (m_Header.m_FormatVersion > kVersion)
        return -1;
    if (!reader.String(m_Header.m_PlayerVersion) || !reader.String(m_Header.m_EngineVersion))
        return 1;
    // Versions below 4 do not have these 20 bytes. Reading them there would shift the two sizes
    // that follow.
    if (m_Header.m_FormatVersion >= 4 && (!reader.Bytes(m_Header.m_OpaqueBytes, 16) || !reader.U32(m_Header.m_OpaqueWord)))
        return 1;
    if (!reader.U32(m_Header.m_StoredDataSize) || !reader.U32(m_Header.m_HeaderSize))
        return 1;

    // The format version picks the parser, not the signature. The legacy level table is found by
    // the reader's present position, since the strings before it vary in length.
    const int result = m_Header.m_FormatVersion > 4 ? ParseVersion5(base, fileSize) : ParseLegacy(base, reader.Position(), fileSize);
    if (result != 0)
        return result;
    return TablesAreConsistent(fileSize) ? 0 : -1;
}

int ArchiveFileSystemStorage::ParseVersion5(uint64_t base, uint64_t fileSize)
{
    HeaderReader reader(m_File, fileSize);
    reader.SeekTo(base + m_Header.m_HeaderSize);
    // A wrapped sum would point back into the front of the file. Nothing has been read from that
    // position yet, so the test still comes in time.
    if (base + m_Header.m_HeaderSize < base)
        return 1;
    if (!reader.U32(m_Header.m_DataOffset) || !reader.U32(m_Header.m_NodeCount))
        return 1;
    // An entry takes at least 21 bytes: a count the file cannot hold is a short read.
    if (uint64_t(m_Header.m_NodeCount) * 21 > reader.Remaining())
        return 1;
    // The check above bounds the count by the file's size, so a forged count cannot cause a huge
    // reservation.
    m_Header.m_Nodes.reserve(m_Header.m_NodeCount);
    for (uint32_t i = 0; i < m_Header.m_NodeCount; ++i)
    {
        Node node;
        if (!reader.U64(node.m_Offset) || !reader.U64(node.m_Size) || !reader.U32(node.m_Flags) || !reader.String(node.m_Path))
            return 1;
        m_Header.m_Nodes.push_back(std::move(node));
    }
    if (!reader.U32(m_Header.m_BlockCount))
        return 1;
    // Valid, and no closing record follows in this case. The block tables stay empty, so code that
    // indexes them must look at m_BlockCount first.
    if (m_Header.m_BlockCount == 0)
        return 0;
    // One record more than there are blocks: the last one closes the tables, so a block's length
    // is the difference between its record and the next. A record costs 24 bytes, 8 in the offset
    // table and 16 in the storage table.
    const uint64_t records = uint64_t(m_Header.m_BlockCount) + 1;
    if (records * 24 > reader.Remaining())
        return 1;
    m_Header.m_BlockOffsets.reserve(size_t(records));
    for (uint64_t i = 0; i < records; ++i)
    {
        uint64_t offset;
        if (!reader.U64(offset))
            return 1;
        m_Header.m_BlockOffsets.push_back(offset);
    }
    m_Header.m_StorageBlocks.reserve(size_t(records));
    for (uint64_t i = 0; i < records; ++i)
    {
        StorageBlock block;
        if (!reader.U64(block.m_Offset) || !reader.U32(block.m_CompressionType) || !reader.U32(block.m_Flags))
            return 1;
        m_Header.m_StorageBlocks.push_back(block);
    }
    return 0;
}

// Translates the older layout into the tables version 5 has: entry offsets are rebased to start at
// 0, and the whole data becomes a single block with a closing record. The read path then needs no
// legacy case.
int ArchiveFileSystemStorage::ParseLegacy(uint64_t base, uint64_t levelTable, uint64_t fileSize)
{
    // The level table follows the fixed header fields directly.
    HeaderReader reader(m_File, fileSize);
    reader.SeekTo(levelTable);
    uint32_t skipped, levelCount;
    if (!reader.U32(skipped) || !reader.U32(levelCount))
        return 1;
    if (uint64_t(levelCount) * 8 > reader.Remaining())
        return 1;
    uint32_t storedEnd = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        uint32_t first, second;
        if (!reader.U32(first) || !reader.U32(second))
            return 1;
        // The last level's first word wins; it is the end of the stored data, counted from the
        // header size. Without levels it stays 0.
        storedEnd = first;
    }

    reader.SeekTo(base + m_Header.m_HeaderSize);
    m_Header.m_DataOffset = m_Header.m_HeaderSize;
    uint32_t count;
    if (!reader.U32(count))
        return 1;
    // An entry takes at least 9 bytes: an empty path's terminator and two 32-bit words.
    if (uint64_t(count) * 9 > reader.Remaining())
        return 1;
    m_Header.m_Nodes.reserve(count);
    uint64_t first = 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        Node node;
        uint32_t offset, size;
        if (!reader.String(node.m_Path) || !reader.U32(offset) || !reader.U32(size))
            return 1;
        // The first entry's offset marks where the data begins, and it is subtracted from the
        // others. Offsets 64 and 69 become 0 and 5.
        if (i == 0)
            first = offset;
        // Entries before the first one would start before the data.
        if (offset < first)
            return -1;
        node.m_Offset = offset - first;
        node.m_Size = size;
        node.m_Flags = 0;
        total += size;
        m_Header.m_Nodes.push_back(std::move(node));
    }
    m_Header.m_NodeCount = count;
    // The data offset is a 32-bit field, and storedEnd - first below must not wrap.
    if (uint64_t(m_Header.m_HeaderSize) + first > 0xFFFFFFFFu || storedEnd < first)
        return -1;
    m_Header.m_DataOffset = uint32_t(m_Header.m_HeaderSize + first);
    m_Header.m_BlockCount = 1;
    m_Header.m_BlockOffsets.push_back(0);
    // The stream's length is the sum of the entry sizes. Should an entry reach past that sum, for
    // instance because of a gap between entries, TablesAreConsistent refuses the archive.
    m_Header.m_BlockOffsets.push_back(total);
    // The stream flag is set for the uncompressed signature too. It has no effect there, because
    // ReadBlock handles type 0 before it comes to the cache.
    const StorageBlock stream = { 0, m_Header.m_Signature == "OrlimWeb" ? 1u : 0u, kBlockStreamFlag };
    // With storedEnd 75 and first 64, the single block has 11 stored bytes.
    const StorageBlock closing = { storedEnd - first, 0, kBlockClosingFlag };
    m_Header.m_StorageBlocks.push_back(stream);
    m_Header.m_StorageBlocks.push_back(closing);
    return 0;
}

// Archives come from the network: every offset a read will use is checked here,
// once, in 64 bits.
bool ArchiveFileSystemStorage::TablesAreConsistent(uint64_t fileSize) const
{
    const uint32_t n = m_Header.m_BlockCount;
    for (const Node& node : m_Header.m_Nodes)
    {
        // Tests the sum for wrapping first; a wrapped end would look small and pass the next
        // check.
        if (node.m_Offset + node.m_Size < node.m_Offset)
            return false;
        // Entry n of the offset table is the closing one, so it holds the length of the whole
        // stream.
        if (n != 0 && node.m_Offset + node.m_Size > m_Header.m_BlockOffsets[n])
            return false;
    }
    if (n == 0)
        return true;
    if (m_Header.m_BlockOffsets[0] != 0 || m_Header.m_StorageBlocks[0].m_Offset != 0)
        return false;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Rising offsets have to be established before BlockLength and StoredLength are called,
        // since both subtract neighbours without a sign. Equal offsets are allowed and make an
        // empty block.
        if (m_Header.m_BlockOffsets[i + 1] < m_Header.m_BlockOffsets[i] || m_Header.m_StorageBlocks[i + 1].m_Offset < m_Header.m_StorageBlocks[i].m_Offset)
            return false;
        if (BlockLength(i) > kMaxBlockLength || StoredLength(i) > kMaxBlockLength)
            return false;
    }
    // The last stored offset is the highest one, so checking the end of the data against the file
    // covers the blocks before it.
    const uint64_t storedEnd = uint64_t(m_Header.m_DataOffset) + m_Header.m_StorageBlocks[n].m_Offset;
    return storedEnd >= m_Header.m_DataOffset && storedEnd <= fileSize;
}

// Copies from the stream across as many blocks as needed. A range that runs past the end is cut
// short and still succeeds, so callers must look at bytesRead; an offset at or past the end fails,
// even for size 0. On failure bytesRead is not written, though part of the buffer may be.
bool ArchiveFileSystemStorage::Read(uint64_t offset, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    const uint32_t n = m_Header.m_BlockCount;
    if (n == 0)
        return false;
    const uint64_t* offsets = m_Header.m_BlockOffsets.data();
    // Finds the first offset greater than the wanted one; the block before it holds the byte. With
    // offsets 0, 1000, 2000, 3000 and a wanted offset of 1500, i is 2 and the block is 1. The
    // first offset is 0, so i is at least 1. Of several blocks starting at the same place, the
    // last is taken, which skips empty ones.
    const size_t i = std::upper_bound(offsets, offsets + n + 1, offset) - offsets;
    uint32_t block;
    if (i < n)
        block = uint32_t(i - 1);
    else
    {
        // Here i is n or n + 1: the offset is in the last block, or it lies at or past the end of
        // the stream.
        if (!(offsets[n - 1] <= offset && offset < offsets[n]))
            return false;
        block = n - 1;
    }

    uint8_t* destination = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    uint64_t inBlock = offset - offsets[block];
    while (done < size && block < n)
    {
        const uint64_t left = BlockLength(block) - inBlock;
        const uint32_t count = uint32_t(std::min<uint64_t>(size - done, left));
        if (count != 0 && !ReadBlock(block, uint32_t(inBlock), count, destination + done))
            return false;
        done += count;
        // Blocks after the first are read from their beginning.
        inBlock = 0;
        ++block;
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return true;
}

bool ArchiveFileSystemStorage::ReadBlock(uint32_t blockIndex, uint32_t offsetInBlock, uint32_t size, void* destination)
{
    // Added in 64 bits, so that offset plus size cannot wrap round below the block's length.
    if (blockIndex >= m_Header.m_BlockCount || uint64_t(offsetInBlock) + size > BlockLength(blockIndex))
        return false;
    const StorageBlock& stored = m_Header.m_StorageBlocks[blockIndex];
    if (stored.m_CompressionType == 0)
        return ReadFromStorage(stored.m_Offset + offsetInBlock, size, destination);
    return ReadCachedBlock(blockIndex, offsetInBlock, size, static_cast<uint8_t*>(destination));
}

bool ArchiveFileSystemStorage::ReadFromStorage(uint64_t offset, uint64_t size, void* destination)
{
    // One FileAccessor serves the readers of all threads, so they take turns here.
    Mutex::AutoLock lock(m_FileMutex);
    uint64_t read = 0;
    // Stored offsets count from the start of the data. A short read is a failure, since callers
    // use the whole buffer.
    return m_File.Read(uint64_t(m_Header.m_DataOffset) + offset, size, destination, &read) && read == size;
}

// Linear search for the exact path. The result points into m_Nodes and is valid as long as that
// vector does not change.
const ArchiveFileSystemStorage::Node* ArchiveFileSystemStorage::FindNode(const char* path) const
{
    for (const Node& node : m_Header.m_Nodes)
        if (node.m_Path == path)
            return &node;
    return nullptr;
}

// Appends the entries whose path starts with the prefix; a null or empty prefix matches every
// entry, and the list is not cleared first. The scan stops at the first mismatch after a match, so
// it depends on the table keeping equal prefixes together, as sorted paths do.
bool ArchiveFileSystemStorage::Enumerate(const char* prefix, FileEntryInfoList* list, uint32_t flags)
{
    if (list == nullptr)
        return false;
    const size_t prefixLength = prefix != nullptr ? strlen(prefix) : 0;
    bool matched = false;
    for (const Node& node : m_Header.m_Nodes)
    {
        const bool matches = prefixLength == 0 || node.m_Path.compare(0, prefixLength, prefix) == 0;
        if (!matches)
        {
            if (matched)
                break;
            continue;
        }
        // Set before the flags are looked at: a skipped entry still belongs to the run.
        matched = true;
        if (flags != 0)
        {
            // Nodes are listed as files whatever their own flags say, so this leaves the list
            // without new entries.
            if (flags & kSkipFiles)
                continue;
            // The dot test applies to the last path component: "a/.3" is skipped, "a.b/c" is not.
            const size_t slash = node.m_Path.rfind('/');
            const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
            if ((flags & kSkipDotNames) && nameStart < node.m_Path.size() && node.m_Path[nameStart] == '.')
                continue;
        }
        FileEntryInfo info = {};
        // Longer paths are cut to 1039 characters plus the terminator.
        const size_t length = std::min<size_t>(node.m_Path.size(), 1039);
        memcpy(info.m_Path, node.m_Path.data(), length);
        info.m_Path[length] = 0;
        info.m_LastModified = DateTime();
        list->push_back(info);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Block cache

Decompressor* ArchiveFileSystemStorage::GetDecompressor(uint32_t type)
{
    if (type >= kDecompressorCount)
        return nullptr;
    Mutex::AutoLock lock(m_CacheMutex);
    // Creation happens under the mutex, so two threads cannot both make one. If creation gives
    // null the entry stays null, and the next call tries again.
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

bool ArchiveFileSystemStorage::ReadCachedBlock(uint32_t blockIndex, uint32_t offsetInBlock, uint32_t size, uint8_t* destination)
{
    // A miss and the fill after it are separate steps, so two readers may miss together and each
    // decode their own copy of a chunk.
    CachedBlock* block = AcquireCachedBlock(blockIndex, offsetInBlock);
    if (block == nullptr)
        block = AcquireAndPrefillUnusedBlock(blockIndex);
    if (block == nullptr)
        return false;
    const bool stream = IsStreamBlock(blockIndex);
    uint32_t done = 0;
    while (done < size)
    {
        const uint32_t wanted = offsetInBlock + done;
        // The window in m_Data covers [m_Start, windowEnd) of the block. For a chunk that is the
        // whole block, so the loop copies once. For a stream, a read at 102400 slides from
        // 0..65536 to 65536..131072 before it copies.
        const uint64_t windowEnd = uint64_t(block->m_Start) + block->m_Data.size();
        if (wanted < block->m_Start || wanted >= windowEnd)
        {
            // A stream window only moves forward.
            if (!stream || wanted < block->m_Start || !FillStreamCachedBlock(block) || block->m_Data.size() == 0)
                break;
            continue;
        }
        const uint32_t count = uint32_t(std::min<uint64_t>(size - done, windowEnd - wanted));
        memcpy(destination + done, block->m_Data.data() + (wanted - block->m_Start), count);
        done += count;
    }
    ReleaseCachedBlock(block);
    return done == size;
}

// Looks for a cached block that can serve the offset and returns it with a reference held, or
// null. A chunk is shared by its readers, while a stream's window is changed by reading and so
// belongs to one reader at a time.
ArchiveFileSystemStorage::CachedBlock* ArchiveFileSystemStorage::AcquireCachedBlock(uint32_t blockIndex, uint32_t offsetInBlock)
{
    m_CacheMutex.Lock();
    const bool stream = IsStreamBlock(blockIndex);
    for (CachedBlock* block : m_CachedBlocks)
    {
        if (block->m_BlockIndex != blockIndex)
            continue;
        if (stream)
        {
            int32_t free = 0;
            // A stream in use by another reader is passed over, not waited for; the caller then
            // gets a window of its own.
            if (!block->m_Locked.compare_exchange_strong(free, 1))
                continue;
            // An offset exactly at the window's end is accepted, because the next fill starts
            // there. Anything further on is left to another cached block.
            if (block->m_Start <= offsetInBlock && uint64_t(offsetInBlock) <= uint64_t(block->m_Start) + block->m_Data.size())
            {
                block->m_RefCount.fetch_add(1);
                m_CacheMutex.Unlock();
                return block;
            }
            block->m_Locked.store(0);
            continue;
        }
        // Another reader may still be filling this chunk: wait for it outside the mutex.
        block->m_RefCount.fetch_add(1);
        m_CacheMutex.Unlock();
        while (block->m_Locked.load() != 0)
            Thread::Sleep(0.01);
        m_CacheMutex.Lock();
        // The fill may have failed in the meantime and marked the block invalid. The reference is
        // given back, and the caller tries a fill itself.
        if (block->m_BlockIndex != blockIndex)
        {
            block->m_RefCount.fetch_sub(1);
            m_CacheMutex.Unlock();
            return nullptr;
        }
        m_CacheMutex.Unlock();
        return block;
    }
    m_CacheMutex.Unlock();
    return nullptr;
}

// Takes the cached block that has been idle the longest, or adds a new one when none has been idle
// long enough, and fills it for blockIndex. The cache has no upper limit: blocks are reused but
// freed only by ReleaseCache. A chunk comes back unlocked, a stream still locked until
// ReleaseCachedBlock.
ArchiveFileSystemStorage::CachedBlock* ArchiveFileSystemStorage::AcquireAndPrefillUnusedBlock(uint32_t blockIndex)
{
    CachedBlock* chosen = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        const double now = GetTimeSinceStartup();
        for (CachedBlock* block : m_CachedBlocks)
        {
            int32_t free = 0;
            // The lock of the best candidate so far is kept during the scan and handed back when
            // an older one turns up.
            if (!block->m_Locked.compare_exchange_strong(free, 1))
                continue;
            const double lastUsed = block->m_LastUsed.load();
            const bool idle = block->m_RefCount.load() == 0 && now - lastUsed >= kCachedBlockReuseDelay;
            if (idle && (chosen == nullptr || lastUsed < chosen->m_LastUsed.load()))
            {
                if (chosen != nullptr)
                    chosen->m_Locked.store(0);
                chosen = block;
            }
            else
                block->m_Locked.store(0);
        }
        if (chosen == nullptr)
        {
            chosen = ORLIM_NEW(CachedBlock, kMemFile)();
            chosen->m_BlockIndex = kInvalidBlock;
            chosen->m_Start = 0;
            chosen->m_Data.set_memory_label(kMemFile);
            chosen->m_Input.set_memory_label(kMemFile);
            chosen->m_RefCount.store(0);
            chosen->m_Locked.store(1);
            chosen->m_LastUsed.store(0.0);
            chosen->m_StreamState = nullptr;
            chosen->m_StreamType = 0;
            chosen->m_InputConsumed = 0;
            chosen->m_InputRead = 0;
            // Needs the fields above to be set, since it looks at m_StreamState to decide whether
            // an old state must be ended.
            ReinitCachedBlock(chosen, blockIndex);
            m_CachedBlocks.push_back(chosen);
        }
        else
            ReinitCachedBlock(chosen, blockIndex);
        // Set before the mutex is released. From then on other readers can find the block by its
        // new index, and readers of a chunk wait on m_Locked until it is filled.
        chosen->m_RefCount.store(1);
    }

    const bool stream = IsStreamBlock(blockIndex);
    // Reading and decoding run outside the mutex, so lookups of other blocks go on meanwhile.
    if (stream ? FillStreamCachedBlock(chosen) : FillChunkCachedBlock(chosen))
    {
        if (!stream)
            chosen->m_Locked.store(0);
        return chosen;
    }
    Mutex::AutoLock lock(m_CacheMutex);
    // A failed fill counts as a use: the invalid block is reused once it has been idle.
    chosen->m_LastUsed.store(GetTimeSinceStartup());
    chosen->m_BlockIndex = kInvalidBlock;
    chosen->m_RefCount.fetch_sub(1);
    chosen->m_Locked.store(0);
    return nullptr;
}

void ArchiveFileSystemStorage::ReleaseCachedBlock(CachedBlock* block)
{
    // The time is stored before the count drops, because with a count of 0 the block may be judged
    // idle by another thread.
    block->m_LastUsed.store(GetTimeSinceStartup());
    const bool stream = block->m_BlockIndex != kInvalidBlock && IsStreamBlock(block->m_BlockIndex);
    block->m_RefCount.fetch_sub(1);
    if (stream)
        block->m_Locked.store(0);
}

// Prepares a locked block for another storage block without reading anything. The buffers shrink
// to size 0, and a fitting stream state is carried over.
void ArchiveFileSystemStorage::ReinitCachedBlock(CachedBlock* block, uint32_t blockIndex)
{
    const StorageBlock& stored = m_Header.m_StorageBlocks[blockIndex];
    const bool stream = (stored.m_Flags & kBlockStreamFlag) != 0 && stored.m_CompressionType != 0;
    // A state is kept only for a stream of the type that made it; BeginStream resets it.
    if (block->m_StreamState != nullptr && (!stream || block->m_StreamType != stored.m_CompressionType))
    {
        if (Decompressor* old = GetDecompressor(block->m_StreamType))
            old->EndStream(block->m_StreamState);
        block->m_StreamState = nullptr;
    }
    block->m_BlockIndex = blockIndex;
    block->m_Start = 0;
    block->m_Data.resize_uninitialized(0);
    if (stream)
    {
        if (Decompressor* decompressor = GetDecompressor(stored.m_CompressionType))
        {
            decompressor->BeginStream(&block->m_StreamState);
            block->m_StreamType = stored.m_CompressionType;
        }
    }
    // Input left from the previous block has to go, or the new stream would start decoding with
    // foreign bytes.
    block->m_Input.resize_uninitialized(0);
    block->m_InputConsumed = 0;
    block->m_InputRead = 0;
}

bool ArchiveFileSystemStorage::FillChunkCachedBlock(CachedBlock* block)
{
    const uint32_t index = block->m_BlockIndex;
    const StorageBlock& stored = m_Header.m_StorageBlocks[index];
    const uint64_t length = BlockLength(index);
    const uint64_t storedLength = StoredLength(index);
    block->m_Start = 0;
    // Equal lengths mean that the chunk was stored as it is, although the block names a codec.
    if (storedLength == length)
    {
        block->m_Data.resize_uninitialized(size_t(length));
        return ReadFromStorage(stored.m_Offset, storedLength, block->m_Data.data());
    }
    Decompressor* decompressor = GetDecompressor(stored.m_CompressionType);
    // Limits the allocation below to what that many stored bytes could decode to.
    if (decompressor == nullptr || length > decompressor->MaxDecodedSize(storedLength))
        return false;
    block->m_Input.resize_uninitialized(size_t(storedLength));
    if (!ReadFromStorage(stored.m_Offset, storedLength, block->m_Input.data()))
        return false;
    block->m_Data.resize_uninitialized(size_t(length));
    uint32_t consumed = uint32_t(storedLength);
    uint32_t produced = uint32_t(length);
    // A chunk that decodes to fewer bytes than the table promises is treated as broken.
    return decompressor->DecompressMemory(block->m_Input.data(), &consumed, block->m_Data.data(), &produced) && produced == length;
}

// Replaces the window with the one right after it, taking up input and codec state where the last
// call stopped. At the end of the block the window is empty and the call still succeeds.
bool ArchiveFileSystemStorage::FillStreamCachedBlock(CachedBlock* block)
{
    const uint32_t index = block->m_BlockIndex;
    const StorageBlock& stored = m_Header.m_StorageBlocks[index];
    Decompressor* decompressor = GetDecompressor(stored.m_CompressionType);
    if (decompressor == nullptr || block->m_StreamState == nullptr)
        return false;
    const uint64_t length = BlockLength(index);
    const uint64_t storedLength = StoredLength(index);
    // Moves past the present window. On the first call m_Data is empty, so the start stays at 0.
    block->m_Start += uint32_t(block->m_Data.size());
    const uint32_t window = uint32_t(std::min<uint64_t>(kStreamWindowSize, length - block->m_Start));
    block->m_Data.resize_uninitialized(window);
    uint32_t produced = 0;
    while (produced < window)
    {
        // Stored input is fetched when the last piece is used up; a rest carries over to the next
        // window.
        if (block->m_InputConsumed >= block->m_Input.size())
        {
            const uint32_t piece = uint32_t(std::min<uint64_t>(kStreamWindowSize, storedLength - block->m_InputRead));
            // Stored bytes ran out before the window was full: the stream is broken.
            if (piece == 0)
                return false;
            block->m_Input.resize_uninitialized(piece);
            if (!ReadFromStorage(stored.m_Offset + block->m_InputRead, piece, block->m_Input.data()))
                return false;
            block->m_InputConsumed = 0;
            block->m_InputRead += piece;
        }
        // Both sizes go in as what is available and come back as what was used.
        uint32_t inputSize = uint32_t(block->m_Input.size()) - block->m_InputConsumed;
        uint32_t outputSize = window - produced;
        // True once the last stored byte has been fetched and this window reaches the end of the
        // block.
        const bool final = block->m_InputRead == storedLength && block->m_Start + window == length;
        if (!decompressor->DecompressStream(block->m_StreamState, block->m_Input.data() + block->m_InputConsumed, &inputSize,
                                            block->m_Data.data() + produced, &outputSize, final))
            return false;
        // A codec that neither takes nor gives would spin here for ever.
        if (inputSize == 0 && outputSize == 0)
            return false;
        produced += outputSize;
        block->m_InputConsumed += inputSize;
    }
    block->m_Data.resize_uninitialized(produced);
    return true;
}

size_t ArchiveFileSystemStorage::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_CachedBlocks.size();
}

ArchiveFileSystemStorage::CachedBlock* ArchiveFileSystemStorage::GetCachedBlock(size_t index)
{
    Mutex::AutoLock lock(m_CacheMutex);
    return index < m_CachedBlocks.size() ? m_CachedBlocks[index] : nullptr;
}

// Must run when no reader is left, as it takes no lock for the walk and ignores reference counts.
// Stream states are ended first, because that needs the decompressors deleted afterwards.
void ArchiveFileSystemStorage::ReleaseCache()
{
    for (CachedBlock* block : m_CachedBlocks)
    {
        if (block->m_StreamState != nullptr)
            if (Decompressor* decompressor = GetDecompressor(block->m_StreamType))
                decompressor->EndStream(block->m_StreamState);
        ORLIM_DELETE(block, kMemFile);
    }
    m_CachedBlocks.clear();
    for (Decompressor*& decompressor : m_Decompressors)
        ORLIM_DELETE(decompressor, kMemFile);
}
