/*
 * Checks archive parsing, stream reads, the archive writer and the block cache by building
 * archives on disk and opening them again. Most cases write with MakeArchive or the creator and
 * read back through ArchiveFileSystemStorage; the damage cases patch single bytes of a good file,
 * and the older formats are put together by hand. The cache cases use a run-length codec and shift
 * m_LastUsed in place of waiting. They also count cached blocks, which holds only while the reads
 * of a case follow each other within half a second.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestFixture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/RunLengthCodec.h"

namespace
{
    // Appends the value with its highest byte first, as the archive reader expects; the cast keeps
    // the low 8 bits of each shift.
    void PutU32(std::string& bytes, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(char(value >> shift));
    }

    // A legacy archive as older writers laid it out.
    std::string LegacyArchive(const char* signature, uint32_t version, const std::vector<ArchiveSource>& entries, uint32_t firstOffset)
    {
        // The header size and the level's end are not known yet, so zeros are written for them and
        // replaced at the end.
        std::string bytes(signature);
        bytes.push_back(0);
        PutU32(bytes, version);
        bytes += std::string("5.x.x") + '\0' + "5.1.1f1" + '\0';
        if (version >= 4)
            bytes += std::string(20, '\0');
        PutU32(bytes, 0); // stored data size
        const size_t headerSizeAt = bytes.size();
        PutU32(bytes, 0);
        PutU32(bytes, 0); // skipped
        PutU32(bytes, 1); // one level
        const size_t levelAt = bytes.size();
        PutU32(bytes, 0);
        PutU32(bytes, 0);
        // The directory starts right after the level table, and its position is the header size.
        const uint32_t headerSize = uint32_t(bytes.size());
        std::string directory;
        PutU32(directory, uint32_t(entries.size()));
        // Entry offsets count from the header size, not from the start of the file or of the data.
        uint32_t offset = firstOffset;
        for (const ArchiveSource& entry : entries)
        {
            directory += entry.path + '\0';
            PutU32(directory, offset);
            PutU32(directory, uint32_t(entry.bytes.size()));
            offset += uint32_t(entry.bytes.size());
        }
        bytes += directory;
        // Pads with zeros up to the first entry. The directory has to fit into firstOffset bytes,
        // or this would cut it off: two entries with one-letter paths take 4 + 2 * 10 = 24 bytes.
        bytes.resize(headerSize + firstOffset, '\0');
        for (const ArchiveSource& entry : entries)
            bytes += entry.bytes;
        std::string field;
        PutU32(field, headerSize);
        bytes.replace(headerSizeAt, 4, field);
        field.clear();
        // After the loop the offset is the end of the last entry, which is what the reader takes
        // for the end of the stored data.
        PutU32(field, offset);
        bytes.replace(levelAt, 4, field);
        return bytes;
    }
}

TEST_F(ArchiveTest, HeaderFirstAndLastParseToTheSameTables)
{
    const std::vector<ArchiveSource> sources = { { "CAB-abc", Pattern(5000, 1) }, { "CAB-abc.resS", Pattern(70000, 2) }, { "a/b", "" } };
    ArchiveLayout first, last;
    first.chunkSize = last.chunkSize = 4096;
    last.headerLast = true;
    const std::string firstPath = MakeArchive("first", sources, first);
    const std::string lastPath = MakeArchive("last", sources, last);
    ASSERT_FALSE(firstPath.empty());
    ASSERT_FALSE(lastPath.empty());

    ArchiveFileSystemStorage a, b;
    ASSERT_TRUE(a.Initialize(firstPath.c_str()));
    ASSERT_TRUE(b.Initialize(lastPath.c_str()));
    const std::string firstBytes = ReadText(firstPath);
    const std::string lastBytes = ReadText(lastPath);
    // Header first: its offset is 21; header last: right after the data, which starts at 21.
    EXPECT_EQ(firstBytes.compare(0, 13, std::string("OrlimArchive") + '\0'), 0);
    // Byte 20 is the lowest byte of the 64-bit header offset, which follows the 13 signature
    // bytes.
    EXPECT_EQ(uint8_t(firstBytes[20]), 21);
    EXPECT_EQ(b.GetHeader().m_DataOffset, 21u);
    const uint32_t stored = b.GetHeader().m_StoredDataSize;
    // With the header in front, the data is the last thing in the file.
    EXPECT_EQ(a.GetHeader().m_DataOffset + stored, firstBytes.size());
    EXPECT_EQ(firstBytes.substr(a.GetHeader().m_DataOffset), lastBytes.substr(21, stored));
    ASSERT_EQ(a.GetHeader().m_Nodes.size(), 3u);
    ASSERT_EQ(a.GetHeader().m_BlockCount, b.GetHeader().m_BlockCount);
    // 75000 bytes in chunks of 4096 make 19 blocks, so chunks run on across entry borders.
    EXPECT_EQ(a.GetHeader().m_BlockCount, uint32_t((75000 + 4095) / 4096));
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a.GetHeader().m_Nodes[i].m_Path, b.GetHeader().m_Nodes[i].m_Path);
        EXPECT_EQ(a.GetHeader().m_Nodes[i].m_Offset, b.GetHeader().m_Nodes[i].m_Offset);
        EXPECT_EQ(a.GetHeader().m_Nodes[i].m_Size, b.GetHeader().m_Nodes[i].m_Size);
    }
    // Runs up to and including the block count, to compare the closing records too.
    for (uint32_t i = 0; i <= a.GetHeader().m_BlockCount; ++i)
    {
        EXPECT_EQ(a.GetHeader().m_BlockOffsets[i], b.GetHeader().m_BlockOffsets[i]);
        EXPECT_EQ(a.GetHeader().m_StorageBlocks[i].m_Offset, b.GetHeader().m_StorageBlocks[i].m_Offset);
        EXPECT_EQ(a.GetHeader().m_StorageBlocks[i].m_Flags, b.GetHeader().m_StorageBlocks[i].m_Flags);
    }
    // Every finalised archive reads back to its entries, sorted by path.
    for (ArchiveFileSystemStorage* storage : { &a, &b })
    {
        for (const ArchiveSource& source : sources)
        {
            const ArchiveFileSystemStorage::Node* node = storage->FindNode(source.path.c_str());
            ASSERT_NE(node, nullptr) << source.path;
            // An empty entry may sit at the end of the stream, where Read refuses even zero bytes.
            if (!source.bytes.empty())
            {
                EXPECT_EQ(Read(*storage, node->m_Offset, node->m_Size), source.bytes) << source.path;
            }
        }
    }
}

TEST_F(ArchiveTest, SignaturesVersionsAndDamageAreRefused)
{
    const std::string path = MakeArchive("good", { { "x", "hello" } });
    const std::string good = ReadText(path);
    struct Case { const char* name; std::string bytes; int expected; };
    std::string longer = good;
    // Goes in before the terminator, so the signature itself becomes longer.
    longer.insert(12, "s");
    std::string shorter = good;
    shorter.erase(11, 1);
    std::string version6 = good;
    // The header starts at 21 and opens with the version, whose lowest byte is the fourth.
    version6[21 + 3] = 6;
    const Case cases[] = {
        { "one character more", longer, -1 },
        { "last character missing", shorter, -1 },
        { "format version 6", version6, -1 },
        { "cut inside the signature", good.substr(0, 5), 1 },
        { "cut inside the header", good.substr(0, 40), 1 },
        { "cut inside the tables", good.substr(0, good.size() - 30), 1 },
        { "empty", std::string(), 1 },
    };
    for (const Case& c : cases)
    {
        WriteText(PathOf("case"), c.bytes);
        ArchiveFileSystemStorage storage;
        EXPECT_FALSE(storage.Initialize(PathOf("case").c_str())) << c.name;
        // A second parse of the same file gives the same answer.
        EXPECT_EQ(storage.ParseHeader(), c.expected) << c.name;
    }
}

TEST_F(ArchiveTest, CountsAndOffsetsThatTheFileCannotHoldAreRefused)
{
    const std::string path = MakeArchive("good", { { "x", Pattern(100, 3) } });
    const std::string good = ReadText(path);
    ArchiveFileSystemStorage parsed;
    ASSERT_TRUE(parsed.Initialize(path.c_str()));
    // The header begins at 21 and its fixed fields and strings take 46 bytes; the tables start
    // with the 32-bit data offset, and the node count follows.
    const size_t tables = 21 + 46;
    const size_t nodeCountAt = tables + 4;
    // Skips the count and the node's 64-bit offset. The size is 64 bits as well, so this is its
    // high word and the low word is 4 bytes on.
    const size_t nodeSizeAt = nodeCountAt + 4 + 8;
    struct Case { const char* name; size_t at; uint32_t value; };
    const Case cases[] = {
        { "node count beyond the file", nodeCountAt, 0x7FFFFFFF },
        { "entry size past the stream", nodeSizeAt + 4, 0xFFFFFF00 },
        { "entry size far past the stream", nodeSizeAt, 0xFFFFFFFF },
        { "block count beyond the file", nodeCountAt + 4 + 8 + 8 + 4 + 2, 0x10000000 },
        { "data offset past the file", tables, 0x7FFFFFFF },
    };
    for (const Case& c : cases)
    {
        std::string bytes = good;
        std::string field;
        PutU32(field, c.value);
        bytes.replace(c.at, 4, field);
        WriteText(PathOf("case"), bytes);
        ArchiveFileSystemStorage storage;
        EXPECT_FALSE(storage.Initialize(PathOf("case").c_str())) << c.name;
    }
}

TEST_F(ArchiveTest, OlderVersionsCarryOpaqueFieldsFromVersionFourOn)
{
    // The two versions differ by 20 bytes before the size fields, so a wrong limit for the opaque
    // fields would misread the header size.
    for (uint32_t version : { 3u, 4u })
    {
        WriteText(PathOf("raw"), LegacyArchive("OrlimRaw", version, { { "a", "first" }, { "b", "second" } }, 64));
        ArchiveFileSystemStorage storage;
        ASSERT_TRUE(storage.Initialize(PathOf("raw").c_str())) << version;
        const ArchiveFileSystemStorage::Header& header = storage.GetHeader();
        EXPECT_EQ(header.m_FormatVersion, version);
        ASSERT_EQ(header.m_Nodes.size(), 2u);
        EXPECT_EQ(header.m_Nodes[0].m_Offset, 0u);
        // The file holds 64 and 69; the parser subtracts the first offset from both.
        EXPECT_EQ(header.m_Nodes[1].m_Offset, 5u);
        EXPECT_EQ(header.m_DataOffset, header.m_HeaderSize + 64);
        ASSERT_EQ(header.m_BlockCount, 1u);
        EXPECT_EQ(header.m_StorageBlocks[0].m_CompressionType, 0u);
        // The single block covers both entries, so one read runs across their border.
        EXPECT_EQ(Read(storage, 0, 11), "firstsecond");
    }
    // The same layout under the compressed signature maps onto one LZMA stream block, which this player cannot read.
    WriteText(PathOf("web"), LegacyArchive("OrlimWeb", 3, { { "a", "first" } }, 32));
    ArchiveFileSystemStorage web;
    ASSERT_TRUE(web.Initialize(PathOf("web").c_str()));
    EXPECT_EQ(web.GetHeader().m_StorageBlocks[0].m_CompressionType, 1u);
    EXPECT_EQ(web.GetHeader().m_StorageBlocks[0].m_Flags, 1u);
    // Starts as true so that the check below shows it was cleared. Stored and decoded length are
    // both 5 here, but a stream block has no shortcut for that: the plain bytes go to the decoder
    // and the read fails.
    bool ok = true;
    Read(web, 0, 5, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveTest, ReadsStopAtTheStreamEndAndSpanBlocks)
{
    const std::string data = Pattern(10000, 7);
    ArchiveLayout layout;
    layout.chunkSize = 1000;
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(MakeArchive("blocks", { { "x", data } }, layout).c_str()));
    ASSERT_EQ(storage.GetHeader().m_BlockCount, 10u);
    bool ok = false;
    // Takes 500 bytes from block 1, the whole of block 2 and 500 from block 3.
    EXPECT_EQ(Read(storage, 1500, 2000, &ok), data.substr(1500, 2000));
    EXPECT_TRUE(ok);
    // Ten bytes are left, and a shortened read still counts as a success.
    EXPECT_EQ(Read(storage, 9990, 100, &ok), data.substr(9990));
    EXPECT_TRUE(ok);
    // Zero bytes succeed at an offset inside the stream, while the same size at its end fails
    // below.
    EXPECT_EQ(Read(storage, 500, 0, &ok), "");
    EXPECT_TRUE(ok);
    Read(storage, 10000, 0, &ok);
    EXPECT_FALSE(ok);
    Read(storage, 20000, 1, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveTest, ArchiveWithoutBlocksParsesAndNeverReads)
{
    ArchiveFileSystemCreator creator;
    ASSERT_TRUE(creator.Initialize(PathOf("empty").c_str(), false));
    ASSERT_TRUE(creator.Finalize());
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(PathOf("empty").c_str()));
    EXPECT_EQ(storage.GetHeader().m_BlockCount, 0u);
    // The header starts at 21, has 46 bytes of fields, and the tables are three 32-bit words: data
    // offset, node count and block count.
    EXPECT_EQ(storage.GetHeader().m_DataOffset, 79u);
    bool ok = true;
    // Without blocks no offset is valid, so even an empty read is refused.
    Read(storage, 0, 0, &ok);
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveTest, EnumerateListsOneContiguousRunOfThePrefix)
{
    ArchiveFileSystemStorage storage;
    // The writer sorts its items; a table in another order comes from a hand-made header.
    ASSERT_TRUE(storage.Initialize(MakeArchive("list", { { "a/1", "1" }, { "a/2", "2" }, { "b/1", "3" }, { "a/.3", "4" } }).c_str()));
    FileEntryInfoList list;
    ASSERT_TRUE(storage.Enumerate("a/", &list, 0));
    ASSERT_EQ(list.size(), 3u);
    // A dot sorts before the digits, so the entry given last is listed first.
    EXPECT_STREQ(list[0].m_Path, "a/.3");
    list.clear();
    ASSERT_TRUE(storage.Enumerate("a/", &list, kSkipDotNames));
    ASSERT_EQ(list.size(), 2u);
    // The skipped "a/.3" opens the run, which must not end the scan before the two others are
    // seen.
    EXPECT_STREQ(list[0].m_Path, "a/1");
    list.clear();
    // Entries are treated as files, so this flag leaves nothing to list, and that is still a
    // success.
    ASSERT_TRUE(storage.Enumerate("", &list, kSkipFiles));
    EXPECT_EQ(list.size(), 0u);
    // A missing list is the one case here that fails.
    EXPECT_FALSE(storage.Enumerate("a/", nullptr, 0));
}

// ---------------------------------------------------------------------------
// Writer

TEST_F(ArchiveTest, WriterSharesBytesOfOneSourceAndRefusesAPathTwice)
{
    ArchiveFileSystemCreator creator;
    ASSERT_TRUE(creator.Initialize(PathOf("shared").c_str(), true));
    EXPECT_FALSE(creator.AppendFile(PathOf("none").c_str(), "x")) << "no block is open";
    ASSERT_TRUE(creator.BeginBlock(0, 1 << 16));
    WriteText(PathOf("source"), "payload");
    ASSERT_TRUE(creator.AppendFile(PathOf("source").c_str(), "first"));
    ASSERT_TRUE(creator.AppendFile(PathOf("source").c_str(), "second"));
    // Refused because the archive path is taken, although the source is the same; a new path for a
    // known source was accepted just before.
    EXPECT_FALSE(creator.AppendFile(PathOf("source").c_str(), "first"));
    ASSERT_TRUE(creator.Finalize());
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(PathOf("shared").c_str()));
    ASSERT_EQ(storage.GetHeader().m_Nodes.size(), 2u);
    // Two paths for one source file lead to the same bytes, and the stored size stays at the 7
    // bytes of "payload".
    EXPECT_EQ(storage.GetHeader().m_Nodes[0].m_Offset, storage.GetHeader().m_Nodes[1].m_Offset);
    EXPECT_EQ(storage.GetHeader().m_StoredDataSize, 7u);
    EXPECT_EQ(storage.GetHeader().m_BlockCount, 1u);
    EXPECT_EQ(storage.GetHeader().m_StorageBlocks[0].m_CompressionType, 0u);
}

TEST_F(ArchiveTest, ChunksCutAtTheirSizeAndAStreamOfExactlyItsPieceIsRecorded)
{
    ArchiveLayout chunks;
    chunks.chunkSize = 8000;
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(MakeArchive("chunks", { { "x", Pattern(20000, 9) } }, chunks).c_str()));
    ASSERT_EQ(storage.GetHeader().m_BlockCount, 3u);
    EXPECT_EQ(storage.GetHeader().m_BlockOffsets[1], 8000u);
    EXPECT_EQ(storage.GetHeader().m_BlockOffsets[2], 16000u);
    // Entry 3 is the closing offset; the last chunk has the remaining 4000 bytes.
    EXPECT_EQ(storage.GetHeader().m_BlockOffsets[3], 20000u);

    ArchiveLayout stream;
    stream.stream = true;
    ArchiveFileSystemStorage streamed;
    ASSERT_TRUE(streamed.Initialize(MakeArchive("stream", { { "x", Pattern(0x800000, 4) } }, stream).c_str()));
    ASSERT_EQ(streamed.GetHeader().m_BlockCount, 1u);
    EXPECT_EQ(streamed.GetHeader().m_StorageBlocks[0].m_Flags, 1u);
    // Record 1 is the closing record of the single block and carries a flag of its own.
    EXPECT_EQ(streamed.GetHeader().m_StorageBlocks[1].m_Flags, 0x80000000u);
    EXPECT_EQ(streamed.GetHeader().m_BlockOffsets[1], 0x800000u);
}

TEST_F(ArchiveTest, InitializeStartsAFreshArchive)
{
    ArchiveFileSystemCreator creator;
    ASSERT_TRUE(creator.Initialize(PathOf("one").c_str(), false));
    ASSERT_TRUE(creator.BeginBlock(0, 4096));
    WriteText(PathOf("a"), "aaaa");
    ASSERT_TRUE(creator.AppendFile(PathOf("a").c_str(), "a"));
    // Abandoned: the same object writes another archive.
    ASSERT_TRUE(creator.Initialize(PathOf("two").c_str(), true));
    ASSERT_TRUE(creator.BeginBlock(0, 4096));
    WriteText(PathOf("b"), "bb");
    ASSERT_TRUE(creator.AppendFile(PathOf("b").c_str(), "b"));
    ASSERT_TRUE(creator.Finalize());
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(PathOf("two").c_str()));
    ASSERT_EQ(storage.GetHeader().m_Nodes.size(), 1u);
    EXPECT_EQ(storage.GetHeader().m_Nodes[0].m_Path, "b");
    // An offset of 0 shows that the four bytes appended earlier no longer count.
    EXPECT_EQ(storage.GetHeader().m_Nodes[0].m_Offset, 0u);
    EXPECT_EQ(Read(storage, 0, 2), "bb");
}

TEST_F(ArchiveTest, CompressedTypesNeedACodec)
{
    ArchiveFileSystemCreator creator;
    ASSERT_TRUE(creator.Initialize(PathOf("x").c_str(), false));
    // LZMA is the player's own, type 1; types 2 to 4 have no codec of its own.
    for (uint32_t type = 2; type <= 4; ++type)
    {
        EXPECT_FALSE(creator.BeginBlock(type, 4096)) << type;
        EXPECT_FALSE(creator.BeginStreamBlock(type)) << type;
    }
    EXPECT_TRUE(creator.BeginBlock(1, 4096));
    EXPECT_TRUE(creator.BeginStreamBlock(1));
}

// What the writer compresses with the player's LZMA codec, the archive reader reads
// back whole and in pieces, in every layout: chunks of text that shrink and of noise
// that is stored as it is, and one stream whose length is a multiple of its pieces.
TEST_F(ArchiveTest, LzmaCompressedArchivesReadBackAsWritten)
{
    std::string text;
    // The repeating counter gives text that a codec can shrink, while the noise hardly shrinks.
    for (int i = 0; text.size() < 300000; ++i)
        text += "line " + std::to_string(i % 97) + " of the archive's text\n";
    const std::string noise = Pattern(70000, 11);
    // Two times 8 MiB, to end a stream exactly at the border of a piece.
    const std::string whole = std::string(2 * 0x800000, 'q');
    struct Case { const char* name; bool headerLast; bool stream; uint64_t chunkSize; std::vector<ArchiveSource> sources; };
    const Case kCases[] = {
        { "chunks", false, false, 65536, { { "text", text }, { "noise", noise } } },
        { "chunks-header-last", true, false, 100000, { { "noise", noise }, { "text", text } } },
        { "stream", false, true, 0, { { "text", text }, { "noise", noise } } },
        { "stream-header-last", true, true, 0, { { "text", text } } },
        { "stream-of-whole-pieces", false, true, 0, { { "whole", whole } } },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ArchiveLayout layout;
        layout.headerLast = c.headerLast;
        layout.stream = c.stream;
        layout.compressionType = 1;
        // Zero leaves the layout's own default; the stream cases do not set a chunk size.
        if (c.chunkSize != 0)
            layout.chunkSize = c.chunkSize;
        uint64_t appended = 0;
        for (const ArchiveSource& source : c.sources)
            appended += source.bytes.size();
        const std::string path = MakeArchive(c.name, c.sources, layout);
        ASSERT_FALSE(path.empty());
        ArchiveFileSystemStorage storage;
        ASSERT_TRUE(storage.Initialize(path.c_str()));
        const ArchiveFileSystemStorage::Header& header = storage.GetHeader();
        ASSERT_GE(header.m_BlockCount, 1u);
        EXPECT_EQ(header.m_StorageBlocks[0].m_CompressionType, 1u);
        EXPECT_LT(header.m_StoredDataSize, appended) << "the text and the runs shrink";
        for (const ArchiveSource& source : c.sources)
        {
            const ArchiveFileSystemStorage::Node* node = storage.FindNode(source.path.c_str());
            ASSERT_NE(node, nullptr) << source.path;
            ASSERT_EQ(node->m_Size, source.bytes.size());
            bool ok = false;
            // Compares inside EXPECT_TRUE, so that a mismatch does not print megabytes of text.
            EXPECT_TRUE(Read(storage, node->m_Offset, node->m_Size, &ok) == source.bytes) << source.path;
            EXPECT_TRUE(ok);
            // For the 16 MiB stream the last window lies far beyond the middle, so this read
            // decodes again from the start: the 128 windows before 8388608 are passed through
            // first.
            const uint64_t middle = node->m_Size / 2;
            EXPECT_EQ(Read(storage, node->m_Offset + middle, 1000, &ok), source.bytes.substr(middle, 1000)) << source.path;
        }
    }
}

// A damaged LZMA block's properties fail its read; a stream asking for a window larger
// than web streams may have is refused before it is allocated.
TEST_F(ArchiveTest, ADamagedLzmaBlockFailsItsRead)
{
    std::string text;
    for (int i = 0; text.size() < 100000; ++i)
        text += "entry " + std::to_string(i) + "\n";
    for (bool stream : { false, true })
    {
        SCOPED_TRACE(stream ? "stream" : "chunk");
        ArchiveLayout layout;
        layout.stream = stream;
        layout.compressionType = 1;
        const std::string path = MakeArchive(stream ? "bad-stream" : "bad-chunk", { { "text", text } }, layout);
        ASSERT_FALSE(path.empty());
        // The inner scope destroys the storage, which closes the file before it is written again.
        uint64_t dataOffset = 0;
        {
            ArchiveFileSystemStorage storage;
            ASSERT_TRUE(storage.Initialize(path.c_str()));
            dataOffset = storage.GetHeader().m_DataOffset;
        }
        // The properties byte past every value the decoder takes; a stream's window of
        // 4 GiB (a chunk decodes into its block and has no window of its own).
        const std::string pristine = ReadText(path);
        // Byte 0 of the first block holds LZMA's packed properties, valid below 225; bytes 1 to 4
        // hold the dictionary size with the lowest byte first, so byte 4 is the highest.
        for (size_t at : { size_t(0), size_t(4) })
        {
            if (at == 4 && !stream)
                continue;
            SCOPED_TRACE(at);
            // Each round starts from the good bytes, so just one of them is damaged at a time.
            std::string bytes = pristine;
            bytes[dataOffset + at] = char(0xFF);
            WriteText(path, bytes);
            ArchiveFileSystemStorage storage;
            // Opening succeeds, since the header and tables are untouched; the damage shows when
            // the block is decoded.
            ASSERT_TRUE(storage.Initialize(path.c_str()));
            bool ok = true;
            Read(storage, 0, text.size(), &ok);
            EXPECT_FALSE(ok);
        }
    }
}

// ---------------------------------------------------------------------------
// Block cache

TEST_F(ArchiveTest, CompressedChunksAreSharedByThreadsAndIncompressibleOnesStored)
{
    RunLength::Installed codec;
    const std::string runs = std::string(30000, 'a') + std::string(30000, 'b');
    const std::string noise = Pattern(5000, 5);
    ArchiveLayout layout;
    layout.compressionType = RunLength::kType;
    layout.chunkSize = 65536;
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(MakeArchive("rle", { { "noise", noise }, { "runs", runs } }, layout).c_str()));
    const ArchiveFileSystemStorage::Node* node = storage.FindNode("runs");
    ASSERT_NE(node, nullptr);
    // The two entries have 65000 bytes together, which fits into one chunk of 65536.
    EXPECT_LT(storage.GetHeader().m_StoredDataSize, 65000u);

    std::string results[4];
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] { results[i] = Read(storage, node->m_Offset + 29990, 20); });
    for (std::thread& reader : readers)
        reader.join();
    for (const std::string& result : results)
        EXPECT_EQ(result, std::string(10, 'a') + std::string(10, 'b'));
    EXPECT_EQ(Read(storage, storage.FindNode("noise")->m_Offset, 5000), noise);
}

TEST_F(ArchiveTest, StreamBlocksSlideTheirWindowForward)
{
    RunLength::Installed codec;
    std::string data;
    for (int i = 0; i < 300; ++i)
        data += std::string(1000, char('a' + i % 26));
    ArchiveLayout layout;
    layout.stream = true;
    layout.compressionType = RunLength::kType;
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(MakeArchive("stream", { { "x", data } }, layout).c_str()));
    // 100 KiB in: the second window.
    EXPECT_EQ(Read(storage, 102400, 1000), data.substr(102400, 1000));
    EXPECT_EQ(storage.GetCachedBlockCount(), 1u);
    // Right after the window it slides on; beyond it, or behind it, a new window decodes from the start
    // (the idle ones were used too recently to be taken).
    EXPECT_EQ(Read(storage, 131072, 1000), data.substr(131072, 1000));
    EXPECT_EQ(storage.GetCachedBlockCount(), 1u);
    // The window now ends at 196608, so this offset is out of its reach and a second cached block
    // is made.
    EXPECT_EQ(Read(storage, 250000, 5000), data.substr(250000, 5000));
    // Both windows are past offset 0 and cannot go back, which takes a third one.
    EXPECT_EQ(Read(storage, 0, 100), data.substr(0, 100));
    EXPECT_EQ(storage.GetCachedBlockCount(), 3u);
    // Picks up the window that still starts at 0 and slides it over the whole stream.
    EXPECT_EQ(Read(storage, 0, data.size()), data);
}

TEST_F(ArchiveTest, AFailingCodecFailsEveryCompressedRead)
{
    RunLength::Installed codec;
    ArchiveLayout layout;
    layout.compressionType = RunLength::kType;
    // One repeated letter makes sure that the chunk shrinks. If it were stored as it is, the read
    // would bypass the decoder and succeed.
    const std::string path = MakeArchive("broken", { { "x", std::string(5000, 'z') } }, layout);
    // Switched on after the archive has been written, so the file itself is sound.
    RunLength::UseBrokenDecoder() = true;
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(path.c_str()));
    bool ok = true;
    Read(storage, 0, 10, &ok);
    EXPECT_FALSE(ok);
    Read(storage, 0, 10, &ok);
    EXPECT_FALSE(ok);
    // Both failed fills left invalid blocks; the second could not reuse the first so soon.
    ASSERT_EQ(storage.GetCachedBlockCount(), 2u);
    EXPECT_EQ(storage.GetCachedBlock(0)->m_BlockIndex, 0xFFFFFFFFu);
    // Makes the first block look idle for a second, more than the half second it needs before
    // reuse.
    storage.GetCachedBlock(0)->m_LastUsed -= 1.0;
    Read(storage, 0, 10, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(storage.GetCachedBlockCount(), 2u) << "an invalid block idle long enough is reused";
}

TEST_F(ArchiveTest, BlocksIdleForHalfASecondAreReusedTheOldestFirst)
{
    RunLength::Installed codec;
    ArchiveLayout layout;
    layout.compressionType = RunLength::kType;
    // Each letter's run of 1000 is a chunk of its own, so each read below touches one block.
    layout.chunkSize = 1000;
    std::string data;
    for (int i = 0; i < 4; ++i)
        data += std::string(1000, char('a' + i));
    ArchiveFileSystemStorage storage;
    ASSERT_TRUE(storage.Initialize(MakeArchive("idle", { { "x", data } }, layout).c_str()));
    ASSERT_EQ(storage.GetHeader().m_BlockCount, 4u);
    EXPECT_EQ(Read(storage, 0, 10), data.substr(0, 10));
    EXPECT_EQ(Read(storage, 1000, 10), data.substr(1000, 10));
    ASSERT_EQ(storage.GetCachedBlockCount(), 2u);
    // Used just now: a third block gets a new cached block.
    EXPECT_EQ(Read(storage, 2000, 10), data.substr(2000, 10));
    ASSERT_EQ(storage.GetCachedBlockCount(), 3u);

    // As if time had passed: the first two idle long enough, the first the longest.
    storage.GetCachedBlock(0)->m_LastUsed -= 2.0;
    storage.GetCachedBlock(1)->m_LastUsed -= 1.0;
    // Cached blocks 0 and 1 are both idle long enough; 0 has waited longer and is taken, while 2
    // was used just now.
    EXPECT_EQ(Read(storage, 3000, 10), data.substr(3000, 10));
    EXPECT_EQ(storage.GetCachedBlockCount(), 3u);
    EXPECT_EQ(storage.GetCachedBlock(0)->m_BlockIndex, 3u);
    EXPECT_EQ(storage.GetCachedBlock(1)->m_BlockIndex, 1u);
    // Block 0 is no longer cached and is decompressed again into the other idle one.
    storage.GetCachedBlock(1)->m_LastUsed -= 1.0;
    // Cached block 0 has just served block 3, so 1 is the one that can be taken.
    EXPECT_EQ(Read(storage, 0, 1000), data.substr(0, 1000));
    EXPECT_EQ(storage.GetCachedBlockCount(), 3u);
    EXPECT_EQ(storage.GetCachedBlock(1)->m_BlockIndex, 0u);
}
