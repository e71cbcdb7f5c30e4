/*
 * Builds web streams in memory, feeds them in pieces of chosen sizes and compares what comes out
 * with the files that went in. Some tests call the header parser or a file stream directly; the
 * others go through a whole stream and its thread, where waiting for decompression has to come
 * before the target's entries or the error text are read, unless feeding itself already did the
 * work. Damaged input is made by overwriting bytes at offsets counted from the format's layout.
 * The fixture checks after each of its tests that the global stream list is empty again.
 */
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include "PlatformDependent/CommonWebPlugin/FileStream.h"
#include "PlatformDependent/CommonWebPlugin/OrlimWebStream.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/HashFunctions.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/Tests/FileSystemTestFixture.h"
#include "Tools/BundleWriter/WebStreamWriter.h"

namespace
{
    std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

    // The same seed gives the same bytes, and a longer pattern starts with the shorter one. Each
    // byte is a pseudo-random value from 0 to 15 plus a step from 0 to 6 that changes every 64
    // bytes: bytes 64 to 127 get 1 added, byte 448 is back at 0.
    std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            // Compressible, but not trivially.
            bytes[i] = uint8_t((seed >> 28) + (i / 64) % 7);
        }
        return bytes;
    }

    // Runs over the contents of the files in order, as if they were one block. Names and directory
    // bytes do not enter, which is the value a stream's checksum is compared with.
    uint32_t CrcOfFiles(const std::vector<WebStreamFile>& files)
    {
        uint32_t crc = CRCBegin();
        for (const WebStreamFile& file : files)
            crc = CRCFeed(crc, file.bytes.data(), file.bytes.size());
        return CRCDone(crc);
    }

    // A stream the test holds one reference on.
    class HeldStream
    {
    public:
        explicit HeldStream(uint32_t crc = 0) : m_Stream(ORLIM_NEW(OrlimWebStream, kMemFile)(nullptr, Hash128(), crc)) { m_Stream->Retain(); }
        ~HeldStream() { m_Stream->Release(); }
        OrlimWebStream* operator->() const { return m_Stream; }
        OrlimWebStream& operator*() const { return *m_Stream; }

        // Marks the last piece as final: 2500 bytes in chunks of 1000 go out as 1000, 1000 and
        // 500, the last with the flag. The chunk must be above 0 or the loop does not advance, and
        // an empty vector sends nothing, not even the end.
        void FeedInChunks(const std::vector<uint8_t>& bytes, size_t chunk)
        {
            for (size_t at = 0; at < bytes.size(); at += chunk)
            {
                const size_t count = std::min(chunk, bytes.size() - at);
                m_Stream->FeedDownloadData(bytes.data() + at, uint32_t(count), at + count == bytes.size());
            }
        }

    private:
        OrlimWebStream* m_Stream;
    };

    // The first name also becomes the name of the output folder. Stored, the 350000 bytes of
    // content take more than two 131072-byte buffers, and the last entry covers a file without any
    // bytes.
    const std::vector<WebStreamFile> kBundleFiles = {
        { "CAB-0123", Pattern(200000, 1) },
        { "CAB-0123.resS", Pattern(150000, 2) },
        { "empty", {} },
    };

    class WebStreamTest : public FileSystemTest
    {
    protected:
        // Reads by path through the engine's file system, so a test sees the file as any other
        // reader would, not the stream's own memory.
        static std::string ReadMemoryFile(const std::string& path) { return ReadThroughEngine(FileSystemEntry(path.c_str())); }

        void TearDown() override
        {
            // Streams held in a test body are released when the body ends, before this runs, so a
            // count above 0 means that one was left in the list.
            EXPECT_EQ(OrlimWebStream::GetStreamCount(), 0);
            FileSystemTest::TearDown();
        }

        // Compares by position, so the entries must keep the order in which the files were
        // written. A failing ASSERT leaves just this helper; the calling test goes on.
        void ExpectFilesIn(OrlimWebStream& stream, const std::vector<WebStreamFile>& files, const std::string& folder)
        {
            ASSERT_NE(stream.GetTarget(), nullptr);
            std::vector<FileStream::Data> entries = stream.GetTarget()->GetEntries();
            ASSERT_EQ(entries.size(), files.size());
            for (size_t i = 0; i < files.size(); ++i)
            {
                EXPECT_EQ(entries[i].name, files[i].path);
                EXPECT_EQ(entries[i].outputPath, folder + "/" + files[i].path);
                EXPECT_EQ(ReadMemoryFile(entries[i].outputPath), std::string(files[i].bytes.begin(), files[i].bytes.end())) << files[i].path;
            }
        }
    };
}

TEST(WebStreamHeaderTest, HeadersParseCompleteNeedMoreOrAreInvalid)
{
    const std::vector<uint8_t> version3 = WriteWebStream({ { "a", Bytes("x") } });
    WebStreamWriterOptions v1;
    v1.formatVersion = 1;
    const std::vector<uint8_t> version1 = WriteWebStream({ { "a", Bytes("x") } }, v1);

    OrlimWebStreamHeader header;
    // One header object serves all the parses here, so each parse has to reset what an earlier one
    // left behind. Version 1 has no field for the complete size, which therefore reads 0.
    ASSERT_EQ(ParseStreamHeader(header, version1.data(), version1.data() + version1.size()), 0);
    EXPECT_EQ(header.completeFileSize, 0u);
    EXPECT_TRUE(header.compressed);
    ASSERT_EQ(ParseStreamHeader(header, version3.data(), version3.data() + version3.size()), 0);
    EXPECT_EQ(header.completeFileSize, version3.size());
    EXPECT_TRUE(header.complete);
    ASSERT_EQ(header.levels.size(), 1u);
    // Version 3 needs its 4 reserved bytes: the header ends there.
    EXPECT_EQ(ParseStreamHeader(header, version3.data(), version3.data() + header.headerSize - 1), 1);
    // The five bytes "Orlim" begin both signatures, so nothing is decided yet.
    EXPECT_EQ(ParseStreamHeader(header, version3.data(), version3.data() + 5), 1);

    std::vector<uint8_t> fewLevels = version3;
    // The offset adds the signature (9), format version (4), two version texts with their zeros (6
    // and 8), a skipped integer (4) and the header size (4), which is 35. Integers are big-endian,
    // so 3 more reaches the low byte of the levels needed.
    fewLevels[9 + 4 + 6 + 8 + 4 + 4 + 3] = 2; // levels needed 2 > level count 1
    EXPECT_EQ(ParseStreamHeader(header, fewLevels.data(), fewLevels.data() + fewLevels.size()), 2);
    std::vector<uint8_t> signature = version3;
    // Index 5 is the first letter in which the two signatures differ; "OrlimXeb" matches neither.
    signature[5] = 'X';
    EXPECT_EQ(ParseStreamHeader(header, signature.data(), signature.data() + signature.size()), 2);
}

TEST(WebStreamHeaderTest, TheFirstNineBytesDecideWhetherABodyCanBeAStream)
{
    // Bodies without a zero byte (text, JSON, images): no signature ends in them.
    struct Case { std::string bytes; int expected; };
    // The ninth byte of a signature is its zero. "OrlimWeb" alone is still waiting for it, while
    // "OrlimWebX" has another byte in that place and is refused. "Orx" is refused after three
    // bytes because no continuation could repair it.
    const Case kCases[] = {
        { "", 1 },
        { "Orl", 1 },
        { "OrlimRa", 1 },
        { "OrlimWeb", 1 },
        { "Orx", 2 },
        { "{\"a\": 1}", 2 },
        { "OrlimWebX", 2 },
        { "OrlimRawOrlimRaw", 2 },
        { "OrlimWebsite of the hero", 2 },
        { std::string(1 << 20, 'j'), 2 },
    };
    for (const Case& c : kCases)
    {
        OrlimWebStreamHeader header;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
        // The end comes from the string's size, so the zero that std::string keeps behind its text
        // is outside the range. Otherwise "OrlimWeb" would count as a full signature.
        EXPECT_EQ(ParseStreamHeader(header, begin, begin + c.bytes.size()), c.expected) << c.bytes.substr(0, 20);
    }
}

TEST_F(WebStreamTest, CompressedStreamInSmallPiecesYieldsItsFiles)
{
    const std::vector<uint8_t> stream = WriteWebStream(kBundleFiles);
    HeldStream held;
    // Pieces this small are far below the 128 KiB buffer size, so the stream has to join many of
    // them before the files are whole.
    held.FeedInChunks(stream, 1000);
    held->WaitForThreadDecompression();
    EXPECT_FALSE(held->HasError()) << held->GetErrorText();
    EXPECT_TRUE(held->IsFinished());
    // No frame update is run here: waiting for the thread is enough to make the level loadable.
    EXPECT_TRUE(held->CanSceneBeLoaded(0));
    EXPECT_EQ(held->GetProgressForScene(0), 1.0f);
    EXPECT_EQ(held->GetTarget()->GetType(), FileStream::kCompressedMemory);
    ExpectFilesIn(*held, kBundleFiles, "mem:/CAB-0123");
}

TEST_F(WebStreamTest, StoredStreamHandedOverWholeIsWrittenBeforeFeedingReturns)
{
    WebStreamWriterOptions stored;
    stored.compressed = false;
    const std::vector<uint8_t> stream = WriteWebStream(kBundleFiles, stored);
    HeldStream held;
    EXPECT_EQ(OrlimWebStream::GetStreamCount(), 1);
    // The whole stream comes in one first and final call, so the checks that follow need no wait
    // for a thread.
    held->FeedDownloadData(stream.data(), uint32_t(stream.size()), true);
    EXPECT_TRUE(held->IsDecompressionFinished());
    ExpectFilesIn(*held, kBundleFiles, "mem:/CAB-0123");
    // Its level becomes loadable with the frame's update, and the stream leaves the list.
    EXPECT_FALSE(held->CanSceneBeLoaded(0));
    OrlimWebStream::UpdateAllOrlimWebStreams();
    EXPECT_TRUE(held->CanSceneBeLoaded(0));
    // The count covers listed streams, not living ones: this stream is still held and usable after
    // the update took it off the list.
    EXPECT_EQ(OrlimWebStream::GetStreamCount(), 0);
    held->WaitForThreadDecompression();
    EXPECT_TRUE(held->IsFinished());
    EXPECT_FALSE(held->HasError());

    // The folder of the first stream is taken: the next stream of that name numbers its own.
    HeldStream second;
    // The first stream must still be alive here, because its files are what keeps the folder name
    // CAB-0123 occupied.
    second->FeedDownloadData(stream.data(), uint32_t(stream.size()), true);
    ExpectFilesIn(*second, kBundleFiles, "mem:/OrlimWebStream-1");
}

TEST_F(WebStreamTest, AChecksumHoldsTheStreamUntilItIsDecompressedAndRefusesAMismatch)
{
    const std::vector<uint8_t> stream = WriteWebStream(kBundleFiles);
    {
        // The inner scope releases this stream before the one with the wrong checksum starts.
        HeldStream held(CrcOfFiles(kBundleFiles));
        held.FeedInChunks(stream, 50000);
        held->WaitForThreadDecompression();
        EXPECT_TRUE(held->IsFinished());
        EXPECT_FALSE(held->HasError()) << held->GetErrorText();
    }
    HeldStream wrong(0x1234);
    wrong.FeedInChunks(stream, 50000);
    wrong->WaitForThreadDecompression();
    EXPECT_TRUE(wrong->HasError());
    // Both checksums are printed in hexadecimal without a prefix, so 0x1234 appears as 1234. The
    // calculated one must equal the checksum over the file contents.
    EXPECT_EQ(wrong->GetErrorText(), "CRC Mismatch. Provided 1234, calculated " + Format("%x", CrcOfFiles(kBundleFiles)) + " from downloaded data. Will not load AssetBundle");
}

TEST_F(WebStreamTest, BrokenStreamsEndWithTheirMessages)
{
    const std::vector<uint8_t> good = WriteWebStream({ { "CAB-9", Pattern(3000, 4) } });
    OrlimWebStreamHeader header;
    ASSERT_EQ(ParseStreamHeader(header, good.data(), good.data() + good.size()), 0);
    // Cut: the data decodes as far as it goes and ends short of the LZMA header's size.
    std::vector<uint8_t> shorter(good.begin(), good.begin() + long(good.size() * 2 / 3));
    std::vector<uint8_t> garbage = Bytes("definitely not a web stream");
    std::vector<uint8_t> hugeHeader = good;
    // The header size occupies offsets 31 to 34, and this is offset 32. A 3 there makes the size
    // at least 0x030000, or 196608, against 131072 for a buffer. The parser keeps asking for more
    // bytes instead of calling the header invalid, so the stream has to turn that into an error.
    hugeHeader[9 + 4 + 6 + 8 + 4 + 1] = 0x03; // header size above the first 128 KiB buffer

    struct Case { const char* name; const std::vector<uint8_t>* bytes; const char* error; };
    const Case cases[] = {
        { "data ending short of its size", &shorter, "Bad file length." },
        { "no header", &garbage, "Invalid Orlim Web File (Can't parse header)." },
        { "header longer than a buffer", &hugeHeader, "Invalid Orlim Web File (Can't parse header)." },
    };
    for (const Case& c : cases)
    {
        HeldStream held;
        // The text without a header is shorter than 777 bytes and arrives as one final piece.
        held.FeedInChunks(*c.bytes, 777);
        held->WaitForThreadDecompression();
        EXPECT_TRUE(held->HasError()) << c.name;
        // A failed stream also counts as finished, so code that polls for the end does not wait on
        // it forever.
        EXPECT_TRUE(held->IsFinished()) << c.name;
        EXPECT_EQ(held->GetErrorText(), c.error) << c.name;
    }
}

TEST_F(WebStreamTest, FileStreamsCheckLzmaHeaderAndDirectory)
{
    {
        CompressedFileStreamMemory stream;
        // An LZMA header has 13 bytes: one of properties, four of dictionary size and eight of
        // uncompressed size. One byte less in the first feed is refused at once.
        const uint8_t bytes[12] = {};
        stream.Feed(bytes, 12);
        EXPECT_EQ(stream.GetError(), "Invalid Orlim Web File (LZMA header to short, got 12, needed 13).");
    }
    struct Case { const char* name; std::vector<WebStreamFile> files; size_t split; bool valid; };
    // A split at 2 falls inside the four bytes ahead of the first entry. A split at 7 falls inside
    // the first name, which starts at offset 4, so the first feed ends after "CAB".
    const Case cases[] = {
        { "empty directory", {}, 2, true },
        { "directory split across chunks", { { "CAB-1", Bytes("one") }, { "two", Bytes("second file") } }, 7, true },
        { "a file of size 0", { { "CAB-2", {} }, { "x", Bytes("x") } }, 100, true },
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> data = MakeWebStreamData(c.files);
        UncompressedFileStream stream(uint32_t(data.size()));
        // A split beyond the data is cut to its end; the second feed then passes zero bytes, which
        // must do no harm.
        const size_t split = std::min(c.split, data.size());
        stream.Feed(data.data(), uint32_t(split));
        // A directory that is merely incomplete is not an error; the stream waits for the rest.
        EXPECT_EQ(stream.GetError(), "") << c.name;
        stream.Feed(data.data() + split, uint32_t(data.size() - split));
        stream.Finish();
        EXPECT_EQ(stream.GetError(), "") << c.name;
        std::vector<FileStream::Data> entries = stream.GetEntries();
        ASSERT_EQ(entries.size(), c.files.size()) << c.name;
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(ReadMemoryFile(entries[i].outputPath), std::string(c.files[i].bytes.begin(), c.files[i].bytes.end())) << c.name;
    }
}

TEST_F(WebStreamTest, DirectoriesOutOfOrderOrOutsideTheDataAreRefusedAndPathsStayInTheFolder)
{
    std::vector<uint8_t> data = MakeWebStreamData({ { "CAB-5", Bytes("aaaa") }, { "b", Bytes("bbbb") } });
    std::vector<uint8_t> overlapping = data;
    overlapping[4 + 6 + 3] = uint8_t(overlapping[4 + 6 + 3] + 2); // the first file now runs into the second
    // The four bytes at 4 + 6 hold the first file's start and the next four its size. Starting 2
    // later and growing from 4 to 6 bytes moves its end 4 bytes further.
    overlapping[4 + 6 + 7] = 6;
    std::vector<uint8_t> outside = data;
    // The low byte of the first file's size: 200 bytes reach past the end of the whole data.
    outside[4 + 6 + 4 + 3] = 200;
    for (const std::vector<uint8_t>* bytes : { &overlapping, &outside })
    {
        UncompressedFileStream stream(uint32_t(bytes->size()));
        stream.Feed(bytes->data(), uint32_t(bytes->size()));
        // The refusal must show after feeding alone, without Finish.
        EXPECT_EQ(stream.GetError(), "Invalid Orlim Web File (Can't read Directory).");
    }

    const std::vector<uint8_t> climbing = MakeWebStreamData({ { "CAB-6", Bytes("x") }, { "../../escape", Bytes("y") } });
    UncompressedFileStream stream(uint32_t(climbing.size()));
    stream.Feed(climbing.data(), uint32_t(climbing.size()));
    stream.Finish();
    ASSERT_EQ(stream.GetError(), "");
    std::vector<FileStream::Data> entries = stream.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The compared length includes the slash, so a sibling folder whose name merely begins with
    // this folder's name would not pass.
    EXPECT_EQ(entries[1].outputPath.compare(0, stream.GetOutputFolder().size() + 1, stream.GetOutputFolder() + "/"), 0) << entries[1].outputPath;
    EXPECT_EQ(ReadMemoryFile(entries[1].outputPath), "y");
}

TEST_F(WebStreamTest, ProgressIsPerLevelAndOutOfRangeIndicesAreReported)
{
    ExpectLogged provoked1(LogType_Error, "GetProgressForScene scene index is out of range");
    const std::vector<uint8_t> stream = WriteWebStream({ { "CAB-7", Pattern(1000, 3) } });
    HeldStream held;
    EXPECT_EQ(held->GetProgressUntilLoadable(), 0.0f);
    held.FeedInChunks(stream, 4096);
    held->WaitForThreadDecompression();
    // Capturing starts after the wait, so the count below covers just the two progress calls that
    // follow. Index 1 is one past the single level, and -1 tests the lower bound.
    TestLogCapture log;
    EXPECT_EQ(held->GetProgressForScene(1), 0.0f);
    EXPECT_EQ(held->GetProgressForScene(-1), 0.0f);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_EQ(log.Messages()[0], "GetProgressForScene scene index is out of range");
    EXPECT_FALSE(held->CanSceneBeLoaded(-1));
    EXPECT_EQ(held->GetProgressUntilLoadable(), 1.0f);
}

TEST_F(WebStreamTest, ADiskCacheStreamIsLoadableOnlyOnceItsFilesAreInTheCache)
{
    TemporaryHome home;
    GetCachingManager().GetCurrentCache().WaitForIndex();
    // A stored stream of exactly two full buffers: the thread writes every byte of it
    // before the download is complete.
    const uint32_t kTwoBuffers = 2 * 0x20000;
    WebStreamWriterOptions stored;
    stored.compressed = false;
    std::vector<WebStreamFile> files = { { "CAB-4", Pattern(100000, 4) } };
    const size_t firstSize = WriteWebStream(files, stored).size();
    // The difference between firstSize and 100000 is what the format adds around the file. If that
    // were 100 bytes, the file would grow to 262044 and the stream to exactly 262144. The
    // assertion below confirms that the added part did not change with the size.
    files[0].bytes = Pattern(100000 + kTwoBuffers - firstSize, 4);
    const std::vector<uint8_t> bytes = WriteWebStream(files, stored);
    ASSERT_EQ(bytes.size(), kTwoBuffers);

    struct Case { const char* url; bool loadableBeforeTheEnd; };
    // Without a URL the stream stays in memory; with one it goes to the disk cache. The same bytes
    // are fed in both cases.
    const Case kCases[] = { { nullptr, true }, { "http://bundles.example/progress.bundle", false } };
    for (const Case& c : kCases)
    {
        OrlimWebStream* stream = ORLIM_NEW(OrlimWebStream, kMemFile)(c.url, Hash128(), 0);
        stream->Retain();
        stream->FeedDownloadData(bytes.data(), uint32_t(bytes.size()), false);
        // Progress reaches 1 in both cases, also where the level cannot be loaded yet. The error
        // check keeps a failed stream from spinning here forever.
        while (stream->GetProgressUntilLoadable() < 1.0f && !stream->HasError())
            std::this_thread::yield();
        OrlimWebStream::UpdateAllOrlimWebStreams();
        EXPECT_EQ(stream->IsReadyToPlay(), c.loadableBeforeTheEnd) << (c.url != nullptr ? c.url : "memory");
        EXPECT_EQ(stream->CanSceneBeLoaded(0), c.loadableBeforeTheEnd);
        // Passes no bytes, just the end of the download. The cache case needs it to become
        // loadable.
        stream->FeedDownloadData(nullptr, 0, true);
        stream->WaitForThreadDecompression();
        EXPECT_FALSE(stream->HasError()) << stream->GetErrorText();
        EXPECT_TRUE(stream->IsReadyToPlay());
        stream->Release();
    }
    // Has to run while the temporary home still exists; it is removed when the test body ends.
    CleanupCachingManager();
}

TEST_F(WebStreamTest, AFeederWaitingForBuffersReturnsOnceTheStreamQuits)
{
    HeldStream held;
    // Quits before the first byte arrives, so no thread will hand a buffer back.
    held->AbortThreadDecompression();
    // Nine buffers fill up and nobody empties them: the tenth is refused, not waited for.
    const std::vector<uint8_t> bytes(CacheDownloadBuffers::kBufferSize * 10, 1);
    // Returning at all is the main result: a feeder that did not notice the quit would wait here
    // for a tenth buffer without end. Nine buffers take 1179648 of the 1310720 bytes.
    held->FeedDownloadData(bytes.data(), uint32_t(bytes.size()), false);
    EXPECT_EQ(held->BuffersInUse().load(), CacheDownloadBuffers::kMaxBuffersPerStream);
}

TEST_F(WebStreamTest, StreamsDamagedAndFedInRandomPiecesEndCleanly)
{
    WebStreamWriterOptions stored;
    stored.compressed = false;
    const std::vector<WebStreamFile> files = { { "CAB-8", Pattern(3000, 5) }, { "CAB-8.resS", Pattern(2000, 6) } };
    const std::vector<std::vector<uint8_t> > seeds = { WriteWebStream(files), WriteWebStream(files, stored) };
    // The fixed seed makes the edits and piece sizes repeat, so a failing run number can be
    // reproduced.
    std::mt19937 random(2024);
    TestLogCapture log;
    for (int run = 0; run < 120; ++run)
    {
        std::vector<uint8_t> bytes = seeds[size_t(run) % 2];
        // The first ten runs stay undamaged and prove that random piece sizes alone do no harm;
        // the later ones get 1 to 3 edits. Even runs use the compressed stream, odd runs the
        // stored one.
        const int edits = run < 10 ? 0 : 1 + int(random() % 3);
        for (int e = 0; e < edits; ++e)
        {
            const size_t at = random() % bytes.size();
            if (random() % 4 == 0)
                bytes.resize(at);
            else if (!bytes.empty())
                bytes[at] = uint8_t(random());
        }
        // With no bytes the feeding loop would not send a final piece, and the stream would not
        // learn that its download ended.
        if (bytes.empty())
            continue;
        HeldStream held;
        for (size_t at = 0; at < bytes.size();)
        {
            const size_t count = std::min<size_t>(1 + random() % 3000, bytes.size() - at);
            held->FeedDownloadData(bytes.data() + at, uint32_t(count), at + count == bytes.size());
            at += count;
        }
        held->WaitForThreadDecompression();
        // Either outcome is accepted for damaged bytes: a changed content byte in a stored stream,
        // for example, goes unnoticed without a checksum.
        EXPECT_TRUE(held->IsDecompressionFinished() || held->HasError()) << run;
        // Contents are compared for undamaged runs alone. The folder is taken from the target, so
        // the test does not depend on which name was free.
        if (edits == 0)
            ExpectFilesIn(*held, files, held->GetTarget()->GetOutputFolder());
    }
}

// The stored window size is allocated before any data: a window past the declared total
// is cut to it, and one no stream needs is refused before it is allocated.
TEST_F(WebStreamTest, TheLzmaWindowIsBoundedByTheTotalAndTheLimit)
{
    const std::vector<WebStreamFile> files = { { "CAB-1", Bytes("one") }, { "two", Bytes("second file") } };
    const std::vector<uint8_t> data = MakeWebStreamData(files);
    const uint32_t total = uint32_t(data.size());
    struct Case { const char* name; uint32_t window; uint32_t declaredTotal; bool refused; };
    // The smaller of window and total is what counts. The first case shrinks to the size of the
    // small data and must still decode; the second remains at 1 GB and the third near 4 GB, so
    // both are refused.
    const Case cases[] = {
        { "a window of 1 GB over a small stream", 1u << 30, total, false },
        { "a window of 1 GB over a 1 GB total", 1u << 30, 1u << 30, true },
        { "a window of 4 GB over an unknown total", 0xFFFFFFFFu, 0xFFFFFFFFu, true },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> lzma = LzmaCompress(data, 1u << 16, 5);
        ASSERT_GT(lzma.size(), 13u);
        // Offset 1 starts the window size and offset 5 the total, both little-endian, unlike the
        // web stream's own header. A window of 1u << 30 is written as 00 00 00 40. Of the eight
        // bytes of the total, the lower four are replaced.
        for (int i = 0; i < 4; ++i)
        {
            lzma[1 + size_t(i)] = uint8_t(c.window >> (8 * i));
            lzma[5 + size_t(i)] = uint8_t(c.declaredTotal >> (8 * i));
        }
        CompressedFileStreamMemory stream;
        stream.Feed(lzma.data(), uint32_t(lzma.size()));
        if (c.refused)
        {
            EXPECT_NE(stream.GetError().find("LZMA dictionary"), std::string::npos) << c.name << ": " << stream.GetError();
            // A refused stream has no entries to compare.
            continue;
        }
        stream.Finish();
        EXPECT_EQ(stream.GetError(), "") << c.name;
        std::vector<FileStream::Data> entries = stream.GetEntries();
        ASSERT_EQ(entries.size(), files.size()) << c.name;
        EXPECT_EQ(ReadMemoryFile(entries[1].outputPath), "second file") << c.name;
    }
}
