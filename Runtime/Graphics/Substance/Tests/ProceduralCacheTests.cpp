// The disk cache of materials with loading behaviour 4 and 5.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include "Runtime/Graphics/Substance/Tests/SubstanceTestFixture.h"
#include "Runtime/Misc/CachingManager.h"

namespace
{
    // Counts the outputs the kit computes. It is atomic because the kit's callback raises it on
    // the worker while the test reads it on its own thread.
    std::atomic<int> gKitOutputs{0};

    // Stands in for the system's own callback and passes each call on to it, so results are still
    // collected. An output read from the cache does not come through here, which lets the count
    // tell the two apart.
    void CountingOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t jobUserData)
    {
        ++gKitOutputs;
        SubstanceSystem::OnOutputCompleted(handle, outputIndex, jobUserData);
    }

    // Returns the bytes 1 to 16. Every material made by MakeCached carries this hash, so materials
    // with different names share one cache folder and a second one can find what the first wrote.
    Hash128 CountingHash()
    {
        uint8_t bytes[16];
        for (int i = 0; i < 16; ++i)
            bytes[i] = uint8_t(i + 1);
        return Hash128(bytes, 16);
    }

    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index into the bytes.
    std::vector<uint8_t> ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
}

class ProceduralCacheTest : public SubstanceTest
{
protected:
    void SetUp() override
    {
        SubstanceTest::SetUp();
        GetCachingManager().GetCurrentCache().WaitForIndex();
        // The counter is a global that outlives each test, so it starts again from zero here.
        gKitOutputs = 0;
        System().SetOutputCallback(&CountingOutputCompleted);
    }

    // The material has two outputs, with uids 100 and 101, cached as 100.cache and 101.cache.
    ProceduralAssets MakeCached(const std::string& name, int behavior = kProceduralLoadingCache)
    {
        ProceduralMaterialDescription description = MakeColourFillMaterial(name, 2, 2);
        description.loadingBehavior = behavior;
        description.hash = CountingHash();
        return Make(description);
    }
};

TEST_F(ProceduralCacheTest, TheFolderIsNamedByTheHashBytesInDecimal)
{
    ProceduralAssets assets = MakeCached("Named");
    const std::string folder = assets.material->GetCacheFolder();
    // The bytes are joined without padding or separators: 1, 2, ... 9, 10, ... 16.
    EXPECT_EQ(std::filesystem::path(folder).filename().string(), "12345678910111213141516");
    EXPECT_EQ(ProceduralMaterial::GetCacheFilename(*assets.textures[1]), "101.cache");
}

TEST_F(ProceduralCacheTest, AGeneratedMaterialIsReadBackWithoutStartingTheKit)
{
    ProceduralAssets first = MakeCached("First");
    first.material->SetSubstanceColor("colour", ColorRGBAf(0, 0.5f, 1, 1));
    // Setting the colour marks the inputs as changed, which would bypass the cache. Clearing the
    // flag makes the colour count as part of the loaded state.
    first.material->EnableFlag(kProceduralFlagInputsChangedSinceLoad, false);
    first.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*first.material);
    EXPECT_EQ(gKitOutputs.load(), 2);
    EXPECT_TRUE(first.material->IsFlagSet(kProceduralFlagCacheWritten));
    const std::string path = first.material->GetCacheFolder() + "/100.cache";
    const std::vector<uint8_t> file = ReadFile(path);
    // A 20-byte header, then one level of 4 x 4 texels at 4 bytes each: 84 bytes in all. The
    // header holds the width at byte 8, the height at 10 and the pixel size at 16.
    ASSERT_EQ(file.size(), 20u + 4 * 4 * 4);
    uint16_t width, height;
    uint32_t size;
    memcpy(&width, file.data() + 8, 2);
    memcpy(&height, file.data() + 10, 2);
    memcpy(&size, file.data() + 16, 4);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 20, file.begin() + 24), ColourBytes(0, 0.5f, 1, 1));

    // The same material played again: everything comes from the cache.
    ProceduralAssets second = MakeCached("Second");
    // This material is never given the colour and would generate white by itself, so the colour
    // checked below can only have come from the file.
    second.material->AwakeDependencies();
    EXPECT_TRUE(second.material->IsCachedDataAvailable());
    second.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*second.material);
    EXPECT_EQ(gKitOutputs.load(), 2) << "the kit computed nothing";
    ASSERT_TRUE(second.textures[0]->HasBeenGenerated());
    const SubstanceUpload& upload = m_Device->uploads.back();
    EXPECT_EQ(std::vector<uint8_t>(upload.pixels.begin(), upload.pixels.begin() + 4), ColourBytes(0, 0.5f, 1, 1));
}

TEST_F(ProceduralCacheTest, ABadCacheFileIsDeletedAndItsOutputGeneratedAgain)
{
    ProceduralAssets first = MakeCached("Writer");
    first.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*first.material);
    ASSERT_EQ(gKitOutputs.load(), 2);
    const std::string folder = first.material->GetCacheFolder();
    struct Case { const char* name; void (*damage)(const std::string& path); };
    // Each case damages the second output's file alone. The truncated one keeps 30 bytes: the
    // header and 10 of the 64 pixel bytes.
    const Case kCases[] = {
        {"truncated", [](const std::string& path) { std::filesystem::resize_file(path, 30); }},
        // Size and length agree, but not with 4 x 4 RGBA texels.
        {"wrong size", [](const std::string& path) {
             std::vector<uint8_t> bytes = ReadFile(path);
             const uint32_t size = 16;
             memcpy(bytes.data() + 16, &size, 4);
             // 20 header bytes and the 16 claimed make 36.
             bytes.resize(36);
             std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
         }},
        {"huge size", [](const std::string& path) {
             std::vector<uint8_t> bytes = ReadFile(path);
             // Adding the 20-byte header to this in 32 bits wraps round to 4, which would pass a
             // careless comparison with the file's 84 bytes.
             const uint32_t size = 0xFFFFFFF0u;
             memcpy(bytes.data() + 16, &size, 4);
             std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
         }},
    };
    for (const Case& c : kCases)
    {
        c.damage(folder + "/101.cache");
        // The count runs on across the cases, from 2 to 5, so each one compares with its own
        // start.
        const int before = gKitOutputs.load();
        ProceduralAssets again = MakeCached(std::string("Again ") + c.name);
        again.material->AwakeDependencies();
        // One bad file makes the whole material count as not cached, although 100.cache is still
        // good and is used below.
        EXPECT_FALSE(again.material->IsCachedDataAvailable()) << c.name;
        again.material->AwakeFromLoad(kDefaultAwakeFromLoad);
        Finish(*again.material);
        EXPECT_EQ(gKitOutputs.load(), before + 1) << c.name << ": only the bad output is generated";
        EXPECT_TRUE(again.textures[1]->HasBeenGenerated()) << c.name;
        // The next case damages this same file, so it needs a whole one to start from.
        EXPECT_EQ(ReadFile(folder + "/101.cache").size(), 20u + 64u) << c.name << ": written again";
    }
}

TEST_F(ProceduralCacheTest, ChangedInputsBypassTheCache)
{
    ProceduralAssets first = MakeCached("Changed");
    first.material->AwakeFromLoad(kDefaultAwakeFromLoad);
    Finish(*first.material);
    first.material->SetSubstanceColor("colour", ColorRGBAf(1, 0, 0, 1));
    first.material->RebuildTexturesImmediately();
    EXPECT_TRUE(first.material->IsFlagSet(kProceduralFlagInputsChangedSinceLoad));
    // Two outputs from the load and two from the rebuild.
    EXPECT_EQ(gKitOutputs.load(), 4);
    const std::vector<uint8_t> file = ReadFile(first.material->GetCacheFolder() + "/100.cache");
    ASSERT_EQ(file.size(), 84u);
    // The file still holds the white of the first generation, not the red.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 20, file.begin() + 24), ColourBytes(1, 1, 1, 1)) << "not written again";
}

// A record that claims more levels than its size has is stored with the levels its pixels
// hold, so the reader, which refuses the longer count, takes the file back.
TEST_F(ProceduralCacheTest, ARecordClaimingTooManyLevelsIsStoredWithTheLevelsItHolds)
{
    ProceduralAssets assets = MakeCached("Claims");
    assets.material->AwakeDependencies();
    // Levels of 4 x 4, 2 x 2 and 1 x 1 texels take 64 + 16 + 4 = 84 bytes. The record below claims
    // 10 levels over them.
    const int kChainBytes = 4 * 4 * 4 + 2 * 2 * 4 + 4;
    std::vector<uint8_t> chain(kChainBytes, 9);
    SubstanceTexture_ record = RecordOver(chain, 4, 4, 10);
    const std::string folder = assets.material->GetCacheFolder();
    std::string path;
    // Writes directly, without a generation, and fills in the path of the file it wrote.
    ASSERT_TRUE(assets.material->WriteCachedTexture(path, folder, *assets.textures[0], record));
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_EQ(file.size(), 20u + kChainBytes);
    uint32_t size;
    memcpy(&size, file.data() + 16, 4);
    EXPECT_EQ(file[14], 3) << "the record's mip count";
    EXPECT_EQ(size, uint32_t(kChainBytes));

    SubstanceResults results;
    std::string readPath;
    EXPECT_TRUE(assets.material->ReadCachedTexture(readPath, results, folder, *assets.textures[0], true)) << "the reader takes it";
}
