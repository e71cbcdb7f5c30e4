// GI data files as the radiosity data manager finds and reads them, in folders our writer
// makes: names, the bundle fallback, the cached stream's block boundary, the engine's two
// formats and whole or partial systems.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <unistd.h>
#include "Runtime/GI/ChartMask.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/OrlimGeoStream.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/GI/RadiosityNormalTexture.h"
#include "Runtime/Testing/LogCapture.h"
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFileSystem.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace
{
    // Only the first byte varies between tests. It is also the name of the subfolder a file lands
    // in, since a path starts with the first two hex digits: 0x01 gives "01/0123...".
    Hash128 SystemHash(uint8_t first)
    {
        Hash128 h;
        const uint8_t bytes[] = {first, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 1, 2, 3, 4, 5, 6, 7, 8};
        h.Set(bytes, 16);
        return h;
    }

    // Gives each test its own scene folder name. SetUp only composes the paths and creates nothing
    // on disk, so a test that never calls the writer runs against a folder that does not exist.
    class GIFolder : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            static std::atomic<int> counter(0);
            // The process id separates test processes running at the same time, the counter
            // separates the tests within one process.
            m_Root = (std::filesystem::temp_directory_path() / ("orlim-gi-" + std::to_string(getpid()) + "-" + std::to_string(counter++))).string();
            m_Folder = m_Root + "/Scenes/GI/Forest";
        }
        // Removes the whole root, so anything a test puts beside m_Folder under m_Root goes too. A
        // root that was never created is no error for remove_all.
        void TearDown() override { std::filesystem::remove_all(m_Root); }

        std::string m_Root;
        std::string m_Folder;
    };

    // A stream over an in-memory file whose every read the file system counts.
    struct InMemoryFile
    {
        // The file is made over the vector's own memory, which lets a test change the file through
        // data. Members are destroyed in reverse order, so the accessor goes before the bytes and
        // the file system it reads from.
        explicit InMemoryFile(std::vector<uint8_t> bytes) : files("gitest:"), data(std::move(bytes))
        {
            files.CreateFileFromData("gitest:/f", data.data(), data.size(), false);
            accessor.Open(FileSystemEntry("gitest:/f", &files), kReadPermission, 3);
        }
        MemoryFileSystem files;
        std::vector<uint8_t> data;
        FileAccessor accessor;
    };
}

// Pins the names on disk, because the writer and the reader meet only through them. A change in
// any of these strings leaves existing data folders unreadable.
TEST(GIDataFiles, NamesFollowTheHashAndKind)
{
    EXPECT_EQ(GetRelativeHashFilePath(SystemHash(0x01), "rsc.sse"), "01/0123456789abcdef0102030405060708.rsc.sse");
    struct Case { int solver; const char* postfix; };
    // Solver -1, which the loading tests pass, gives the same postfix as solver 1. A number
    // outside the known ones, such as 6, gives "nil", the same as solver 2.
    const Case kCases[] = {{-1, "sse"}, {0, "ref"}, {1, "sse"}, {2, "nil"}, {3, "ps3"}, {4, "wiu"}, {5, "neo"}, {6, "nil"}};
    for (const Case& c : kCases)
        EXPECT_EQ(GetCurrentPlatformExtension(c.solver), c.postfix) << c.solver;
    // A system core's extension carries the solver postfix, while a chart mask's is the same
    // whatever the solver.
    EXPECT_EQ(GetHashedDataExtension<Enlighten::RadSystemCore>(-1), "rsc.sse");
    EXPECT_EQ(GetHashedDataExtension<ChartMask>(-1), "ecm");
    EXPECT_EQ(GetSolverTypeForBuildTarget(2), 1);
    EXPECT_EQ(GetSolverTypeForBuildTarget(10), 3);
    EXPECT_EQ(GetSolverTypeForBuildTarget(30), 5);
    // A build target that is not known falls back to solver 0, whose postfix is "ref".
    EXPECT_EQ(GetSolverTypeForBuildTarget(99), 0);
}

// The first read must bypass the cache and the second must fill it; the third then proves which of
// the two happened. The steps depend on each other's order, since every one of them uses the same
// stream.
TEST(GIDataFiles, ReadsAreServedFromTheBlockCacheUnlessTheyCrossIt)
{
    std::vector<uint8_t> bytes(8192);
    // The byte at i is i * 7 modulo 256, so neighbouring bytes differ and a read that is off by
    // one position fails the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    // The file gets a copy of the vector, so bytes keeps the original contents to compare against
    // when file.data is changed later.
    InMemoryFile file(bytes);
    OrlimGeoStream stream(file.accessor);

    // 8 bytes at 4092 cross the boundary: read directly, right bytes, cache untouched.
    uint8_t eight[8] = {};
    // Blocks are 4096 bytes long: a read of 4092 to 4099 has four bytes in the first block and
    // four in the second.
    stream.SetPosition(4092);
    ASSERT_EQ(stream.Read(eight, 1, 8), 8u);
    EXPECT_TRUE(std::equal(eight, eight + 8, bytes.begin() + 4092));
    EXPECT_EQ(stream.GetPosition(), 4100u);

    // 4 bytes at 4092 fit the first block.
    uint8_t four[4] = {};
    // The same start, but the last byte is 4095, the final one of the first block. This read
    // therefore loads that block into the cache.
    stream.SetPosition(4092);
    // Read takes the element size before the count and returns whole elements: one element of 4
    // bytes returns 1, where the 8 single bytes above returned 8.
    ASSERT_EQ(stream.Read(four, 4, 1), 1u);
    EXPECT_TRUE(std::equal(four, four + 4, bytes.begin() + 4092));
    // The block now serves any read inside it, also after the file changed beneath.
    file.data[10] = 0xEE;
    uint8_t one = 0;
    stream.SetPosition(10);
    ASSERT_EQ(stream.Read(&one, 1, 1), 1u);
    // 70 is 10 * 7, the value from before the change. Had the stream gone back to the file, it
    // would have read 0xEE.
    EXPECT_EQ(one, uint8_t(70));

    // Past the end: the whole elements there were, not ok, and it stays so.
    stream.SetPosition(8190);
    // The file ends at 8192, so of the four bytes asked for at 8190 only two exist.
    EXPECT_EQ(stream.Read(four, 1, 4), 2u);
    EXPECT_FALSE(stream.IsOk());
    stream.SetPosition(0);
    stream.Read(four, 1, 4);
    // Moving back to valid data does not clear the error. A caller can therefore do a run of reads
    // and ask IsOk once at the end.
    EXPECT_FALSE(stream.IsOk());
}

// A small write, one larger than a 4096-byte block and another small one must land in the order
// they were made. If the large write went to the file ahead of the cached header, the bytes would
// be in the wrong places.
TEST(GIDataFiles, WritesThroughTheCacheLandInTheFile)
{
    MemoryFileSystem files("giwrite:");
    files.CreateFileFromData("giwrite:/f", nullptr, 0, false);
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(FileSystemEntry("giwrite:/f", &files), kWritePermission, 3));
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i);
    OrlimGeoStream stream(accessor);
    const uint32_t header = 0xA1B2C3D4;
    ASSERT_EQ(stream.Write(&header, 4, 1), 1u);
    ASSERT_EQ(stream.Write(big.data(), 1, big.size()), big.size());
    ASSERT_EQ(stream.Write(&header, 4, 1), 1u);
    // The flush must come before the accessor closes, as the last bytes written may still be only
    // in the stream's cache.
    ASSERT_TRUE(stream.FlushWriteCache());
    accessor.Close();

    FileAccessor reader;
    ASSERT_TRUE(reader.Open(FileSystemEntry("giwrite:/f", &files), kReadPermission, 3));
    // 4 + 5000 + 4 bytes: the first header at 0, the big block at 4 and the second header at 5004.
    std::vector<uint8_t> back(5008);
    uint64_t got = 0;
    ASSERT_TRUE(reader.Read(0, back.size(), back.data(), &got));
    ASSERT_EQ(got, 5008u);
    EXPECT_EQ(memcmp(back.data(), &header, 4), 0);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), back.begin() + 4));
    EXPECT_EQ(memcmp(back.data() + 5004, &header, 4), 0);
}

// Loads each of the two engine formats whole, then cut short or with sizes out of range. A refused
// file must give a null pointer and not a partly filled image.
TEST(GIDataFiles, EngineImagesRefuseShortAndOversizedFiles)
{
    GISystemDescription system;
    system.albedoWidth = 3;
    system.albedoHeight = 2;
    system.outputWidth = 2;
    system.outputHeight = 2;
    // Six ids for the 3 x 2 mask set below, row by row. The count has to equal chartMaskWidth *
    // chartMaskHeight.
    system.chartIds = {1, 1, 2, 1, 2, 2};
    system.chartMaskWidth = 3;
    system.chartMaskHeight = 2;
    {
        GIByteStream stream(WriteGISystemFile(system, "ecm"));
        ChartMask* mask = LoadStream<ChartMask>(stream);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->GetWidth(), 3);
        EXPECT_TRUE(std::equal(system.chartIds.begin(), system.chartIds.end(), mask->GetChartIds()));
        mask->Release();
    }
    struct Case { const char* kind; std::vector<uint8_t> bytes; bool loads; };
    std::vector<uint8_t> rnt = WriteGISystemFile(system, "rnt"), ecm = WriteGISystemFile(system, "ecm");
    // Headers with no data after them. A zero side needs no data, so {0, 5} is a complete file; 1
    // << 20 is 1048576, far above the 4096 a normal texture may have, and is refused on the size
    // alone.
    const int32_t zeroMask[2] = {0, 5}, hugeTexture[2] = {1 << 20, 1 << 20}, negative[2] = {-4, 4};
    auto bytesOf = [](const int32_t* v) { return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v) + 8); };
    // The cuts end at different places: one byte short leaves the last texel incomplete, four
    // bytes short drops the last chart id, and six bytes end in the middle of the header's second
    // int32.
    const Case kCases[] = {
        {"rnt", rnt, true},
        {"rnt", std::vector<uint8_t>(rnt.begin(), rnt.end() - 1), false},
        {"rnt", bytesOf(hugeTexture), false},
        {"rnt", bytesOf(negative), false},
        {"ecm", std::vector<uint8_t>(ecm.begin(), ecm.end() - 4), false},
        {"ecm", bytesOf(zeroMask), true},
        {"ecm", bytesOf(hugeTexture), false},
        {"ecm", std::vector<uint8_t>(ecm.begin(), ecm.begin() + 6), false},
    };
    for (const Case& c : kCases)
    {
        GIByteStream stream(c.bytes);
        bool loaded = false;
        if (std::string(c.kind) == "rnt")
        {
            RadiosityNormalTexture* texture = LoadStream<RadiosityNormalTexture>(stream);
            loaded = texture != nullptr;
            if (texture != nullptr)
            {
                EXPECT_EQ(texture->m_Texels[3], 0xFF8080FFu);
            }
            // Reached with null as well, for the files that were refused.
            ReleaseGIData(texture);
        }
        else
        {
            ChartMask* mask = LoadStream<ChartMask>(stream);
            loaded = mask != nullptr;
            ReleaseGIData(mask);
        }
        EXPECT_EQ(loaded, c.loads) << c.kind << " " << c.bytes.size();
    }
}

// The second argument of the kit's readers is a bit mask of the blocks wanted: bit n asks for
// block n. The test covers what the mask selects, then damages single header bytes, then cuts the
// file at every length.
TEST(GIDataFiles, KitObjectsRefuseDamageAndSkipUnwantedBlocks)
{
    GISystemDescription system;
    system.hash = SystemHash(0x42);
    system.albedoWidth = 16;
    system.albedoHeight = 8;
    const std::vector<uint8_t> rsc = WriteGISystemFile(system, "rsc");
    {
        GIByteStream stream(rsc);
        // 2 is bit 1, so only block 1 is asked for. Block 0 comes back all the same, because a
        // core cannot do without it.
        Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, 2);
        ASSERT_NE(core, nullptr);
        int w = 0, h = 0;
        ASSERT_TRUE(Enlighten::GetTextureAlbedoSize(core, w, h));
        EXPECT_EQ(w, 16);
        EXPECT_EQ(h, 8);
        EXPECT_NE(Enlighten::GetObjectBlock(core, 0), nullptr) << "a core's required block";
        ASSERT_EQ(Enlighten::GetObjectBlockSize(core, 1), 32u);
        EXPECT_EQ(static_cast<const uint8_t*>(Enlighten::GetObjectBlock(core, 1))[0], 40);
        EXPECT_EQ(Enlighten::GetObjectGuid(core).A, system.hash.hashData.u64[0]);
        // The whole file is consumed, so a reader of something stored behind the object would
        // start at the right place.
        EXPECT_EQ(stream.GetPosition(), rsc.size());
        Enlighten::DeleteRadSystemCore(core);
    }
    {
        const std::vector<uint8_t> iws = WriteGISystemFile(system, "iws");
        GIByteStream stream(iws);
        // 4 is bit 2. Unlike in a core, block 0 of an input workspace is optional, so blocks 0 and
        // 1 both stay null.
        Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(stream, 4);
        ASSERT_NE(workspace, nullptr);
        EXPECT_EQ(Enlighten::GetObjectBlock(workspace, 0), nullptr) << "an unwanted block is stepped over";
        EXPECT_EQ(Enlighten::GetObjectBlock(workspace, 1), nullptr);
        EXPECT_NE(Enlighten::GetObjectBlock(workspace, 2), nullptr);
        // Blocks that were not wanted still move the position; without that, block 2 would be read
        // from the wrong offset.
        EXPECT_EQ(stream.GetPosition(), iws.size());
        Enlighten::DeleteInputWorkspace(workspace);
    }
    struct Case { size_t offset; uint8_t value; const char* what; };
    // Each case overwrites one byte of a good file. The width of 16 is stored low byte first at
    // offset 40: a 0 there makes it 0, and 0xFF at offset 42 makes it 0xFF0010, or 16711696.
    const Case kCases[] = {{0, 'X', "tag"}, {4, 2, "version"}, {28, 9, "info count"}, {40, 0, "albedo width 0"}, {42, 0xFF, "albedo width huge"},
                           {48, 9, "block count"}, {55, 0x7F, "block size past the cap"}};
    for (const Case& c : kCases)
    {
        std::vector<uint8_t> damaged = rsc;
        damaged[c.offset] = c.value;
        GIByteStream stream(damaged);
        // 0xFF asks for every block, so no damaged part escapes by being one the reader steps
        // over.
        EXPECT_EQ(Enlighten::ReadRadSystemCore(stream, 0xFF), nullptr) << c.what;
    }
    // Tries each proper prefix, from the empty file to the one missing a single byte. Every one
    // must be refused, wherever in the header or the blocks it ends.
    for (size_t cut = 0; cut < rsc.size(); ++cut)
    {
        GIByteStream stream(std::vector<uint8_t>(rsc.begin(), rsc.begin() + cut));
        EXPECT_EQ(Enlighten::ReadRadSystemCore(stream, 0xFF), nullptr) << cut;
    }
    // An undamaged file of another kind is refused too, so a system core can never come back as a
    // probe set.
    GIByteStream probeStream(WriteGISystemFile(system, "rsc"));
    EXPECT_EQ(Enlighten::ReadRadProbeSetCore(probeStream, 0xFF), nullptr);
}

TEST_F(GIFolder, SceneDataFolderBesideTheScene)
{
    GISystemDescription system;
    system.hash = SystemHash(0x01);
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {}));
    EXPECT_TRUE(std::filesystem::exists(m_Folder + "/01/0123456789abcdef0102030405060708.rsc.sse"));
    Enlighten::RadSystemCore* core = nullptr;
    // Solver -1 looks for the ".rsc.sse" name checked above. On success the caller owns the core
    // and has to delete it.
    ASSERT_TRUE(ReadHashedData(&core, m_Folder, system.hash, -1));
    Enlighten::DeleteRadSystemCore(core);
}

TEST_F(GIFolder, MissingFileIsLoggedWithItsRelativePath)
{
    ExpectLogged provoked1(LogType_Error, "Failed opening GI file: '01/");
    TestLogCapture log;
    // A marker that is not null and is never dereferenced. It shows that a file that cannot be
    // opened leaves the caller's pointer as it was, which a null start value could not tell apart
    // from being set to null.
    Enlighten::RadSystemCore* core = reinterpret_cast<Enlighten::RadSystemCore*>(&log);
    EXPECT_FALSE(ReadHashedData(&core, m_Folder, SystemHash(0x01), -1));
    EXPECT_EQ(core, reinterpret_cast<Enlighten::RadSystemCore*>(&log));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed opening GI file: '01/0123456789abcdef0102030405060708.rsc.sse'.\n");
}

TEST_F(GIFolder, ShortNormalTextureIsLoggedAndGivesNull)
{
    ExpectLogged provoked1(LogType_Error, "Failed reading from: '07/");
    GISystemDescription system;
    system.hash = SystemHash(0x07);
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {}));
    const std::string path = m_Folder + "/" + GetRelativeHashFilePath(system.hash, "rnt");
    // 20 bytes keep the 8-byte header and three texels, fewer than the header announces. The file
    // opens and the reader then fails, so the message is the one for reading and not the one for
    // opening.
    std::filesystem::resize_file(path, 20);
    TestLogCapture log;
    RadiosityNormalTexture* texture = nullptr;
    EXPECT_FALSE(ReadHashedData(&texture, m_Folder, system.hash, -1));
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Failed reading from: '07/0723456789abcdef0102030405060708.rnt'.\n");
}

TEST_F(GIFolder, SystemWithoutNormalTextureHasNoEntry)
{
    ExpectLogged provoked1(LogType_Error, "Failed opening GI file: '11/");
    GISystemDescription system;
    system.hash = SystemHash(0x11);
    // The last argument names the kinds the writer leaves out, here the normal texture that
    // AddRadiosityData needs.
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {}, {"rnt"}));
    TestLogCapture log;
    RadiosityDataManager manager;
    EXPECT_TRUE(manager.AddInputWorkspace(m_Folder, system.hash));
    EXPECT_TRUE(manager.AddVisibilityData(m_Folder, system.hash));
    // One missing file fails the whole call, and the entry goes with it, including the workspace
    // and the visibility data that had loaded before.
    EXPECT_FALSE(manager.AddRadiosityData(m_Folder, system.hash));
    EXPECT_EQ(manager.GetSystemData(system.hash), nullptr);
    EXPECT_EQ(manager.m_SystemHashes.size(), 0u);
    EXPECT_TRUE(manager.AddAlbedoData(m_Folder, system.hash));
    // The albedo data starts a fresh entry. Its null workspace proves that the earlier pieces were
    // dropped and not merely hidden until the next successful add.
    SystemCoreData* data = manager.GetSystemData(system.hash);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->albedoWorkspaceMaterialData, nullptr);
    EXPECT_EQ(data->inputWorkspace, nullptr);
    EXPECT_EQ(data->systemCore, nullptr);
    // The same getter gives an image for the whole system in the next test. Here there is no
    // system core, and it gives null.
    EXPECT_EQ(data->GetAlbedoTextureData(), nullptr);
}

TEST_F(GIFolder, WholeSystemsAndProbeSetsLoad)
{
    GISystemDescription system;
    system.hash = SystemHash(0x22);
    system.albedoWidth = 4;
    system.albedoHeight = 2;
    GIProbeSetDescription probes;
    probes.hash = SystemHash(0x33);
    probes.probeCount = 9;
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {probes}));
    RadiosityDataManager manager;
    EXPECT_TRUE(manager.AddInputWorkspace(m_Folder, system.hash));
    EXPECT_TRUE(manager.AddVisibilityData(m_Folder, system.hash));
    EXPECT_TRUE(manager.AddRadiosityData(m_Folder, system.hash));
    EXPECT_TRUE(manager.AddAlbedoData(m_Folder, system.hash));
    // Four adds under one hash make one entry, and the hash is listed once.
    ASSERT_EQ(manager.m_SystemHashes.size(), 1u);
    SystemCoreData* data = manager.GetSystemData(system.hash);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->chartMask->GetWidth(), 8) << "twice the albedo, as the writer makes it by default";
    EXPECT_EQ(data->normalTexture->m_Width, 8);

    uint8_t* emissive = data->GetEmissiveTextureData();
    ASSERT_NE(emissive, nullptr);
    // 4 x 2 texels of 4 bytes: all 32 must start at zero, so a system emits nothing until
    // something is written.
    EXPECT_TRUE(std::all_of(emissive, emissive + 4 * 2 * 4, [](uint8_t b) { return b == 0; }));
    EXPECT_NE(data->GetAlbedoTextureData(), nullptr);
    manager.ReleaseTextureData();
    // The cast selects the const overload, which shows the released state. The calls above went
    // through the overload for non-const data.
    EXPECT_EQ(static_cast<const SystemCoreData*>(data)->GetAlbedoTextureData(), nullptr);

    EXPECT_TRUE(manager.AddProbeSetData(m_Folder, probes.hash));
    ASSERT_NE(manager.GetProbeSetData(probes.hash), nullptr);
    EXPECT_EQ(Enlighten::GetNumProbes(manager.GetProbeSetData(probes.hash)->core), 9);
    // A new probe set can be looked up at once by its hash, but stays out of m_ProbeSetHashes
    // until AppendPendingProbeSets moves it there from the pending list.
    EXPECT_EQ(manager.m_ProbeSetHashes.size(), 0u);
    manager.AppendPendingProbeSets();
    EXPECT_EQ(manager.m_ProbeSetHashes.size(), 1u);
    EXPECT_EQ(manager.m_PendingProbeSetHashes.size(), 0u);
    // This hash was never added; the call must pass without upsetting the Clear that follows.
    manager.RemoveSystemCoreData(SystemHash(0x99));
    manager.Clear();
    EXPECT_EQ(manager.GetSystemData(system.hash), nullptr);
}

// Compares the manager's way of reading a core with a direct read using mask 0. In both the
// environment resolution must survive, since it belongs to the required data and not to an
// optional block.
TEST_F(GIFolder, ASystemCoreIsReadWithoutItsOptionalBlocksAndKeepsItsEnvironmentResolution)
{
    GISystemDescription system;
    system.hash = SystemHash(0x24);
    system.environmentResolution = 16;
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {}));
    RadiosityDataManager manager;
    ASSERT_TRUE(manager.AddRadiosityData(m_Folder, system.hash));
    const SystemCoreData* data = manager.GetSystemData(system.hash);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->systemCore, nullptr);
    EXPECT_EQ(Enlighten::GetEnvironmentResolution(data->systemCore), 16);
    EXPECT_EQ(Enlighten::GetObjectBlock(data->systemCore, 1), nullptr) << "no optional block is asked for";

    // The kit's reader with no optional blocks still gives the core's required data.
    GIByteStream stream(WriteGISystemFile(system, "rsc"));
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, 0);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(Enlighten::GetEnvironmentResolution(core), 16);
    EXPECT_EQ(Enlighten::GetObjectBlock(core, 1), nullptr);
    Enlighten::DeleteRadSystemCore(core);
    manager.Clear();
}

TEST_F(GIFolder, BundleScenesFallBackToTheLightmapsFolder)
{
    ExpectLogged provoked1(LogType_Error, "Failed opening GI file: 'ab/file.rnt'.");
    const std::string relative = "ab/file.rnt";
    TestLogCapture log;
    {
        FileAccessor accessor;
        // Nothing is mounted under "archive:" yet, so the scene folder and the fallback both fail.
        // Only one message comes out, and it names the relative path.
        EXPECT_FALSE(OpenFileForReading(accessor, "archive:/X/Scenes/GI/Level", relative));
    }
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Failed opening GI file: 'ab/file.rnt'.\n");

    MemoryFileSystem bundle("archive:");
    const char payload[] = "ok";
    // The fallback replaces the last two folders of the scene path: "Scenes/GI/Level" becomes
    // "Scenes/Lightmaps". The size of 2 leaves out the string's terminating zero.
    ASSERT_TRUE(bundle.CreateFileFromData("archive:/X/Scenes/Lightmaps/ab/file.rnt", const_cast<char*>(payload), 2, false));
    // From here to UnmountHandler the checks are EXPECT and not ASSERT. An early return would
    // leave the global file system pointing at a handler that lives on this stack.
    GetFileSystem().MountHandler(&bundle);
    {
        FileAccessor accessor;
        EXPECT_TRUE(OpenFileForReading(accessor, "archive:/X/Scenes/GI/Level", relative));
        char read[2] = {};
        uint64_t got = 0;
        EXPECT_TRUE(accessor.Read(0, 2, read, &got));
        EXPECT_EQ(std::string(read, 2), "ok");
    }
    {
        // Only bundle folders get the second attempt.
        FileAccessor accessor;
        EXPECT_FALSE(OpenFileForReading(accessor, m_Root + "/X/Scenes/GI/Level", relative));
    }
    GetFileSystem().UnmountHandler(&bundle);
    // One message from before the mount and one from the folder on disk. The successful fallback
    // adds none, although its first attempt found no file.
    EXPECT_EQ(log.Messages().size(), 2u);
}

TEST_F(GIFolder, AMovedSystemCoreIsReadFromItsNewPlaceAndNamesItsSolver)
{
    // Without a core there is no solver to ask, and the name falls back to "ref"; the loaded core
    // below answers "sse".
    EXPECT_EQ(GetPlatformSpecificExtension<Enlighten::RadSystemCore>(nullptr), "ref");
    GISystemDescription system;
    system.hash = SystemHash(0x44);
    ASSERT_TRUE(WriteGIDataFolder(m_Folder, {system}, {}));
    const std::string relative = GetRelativeHashFilePath(system.hash, GetHashedDataExtension<Enlighten::RadSystemCore>(-1));
    const std::string moved = m_Root + "/Elsewhere";
    // The first two characters of the relative path are the hash subfolder, here "44". It is
    // created before the file is moved into it.
    std::filesystem::create_directories(moved + "/" + relative.substr(0, 2));
    ASSERT_TRUE(MoveFile(m_Folder + "/" + relative, moved + "/" + relative));
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/" + relative));

    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(ReadHashedData(&core, moved, system.hash, -1));
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(GetPlatformSpecificExtension(core), "sse");
    ReleaseGIData(core);
    // The source is gone after the first move, so a second one has to report failure.
    EXPECT_FALSE(MoveFile(m_Folder + "/" + relative, moved + "/again"));
}
