/*
 * Queries a manifest built in memory, and one read back from a file, and checks names,
 * dependencies and hashes. The manifest's tables are keyed by bundle index and need not agree: an
 * index can turn up as a dependency or variant without having a name or an info. Queries can fill
 * such a gap with an empty entry, so the order of the calls affects what later calls and size
 * checks see.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/AssetBundleManifest.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    class AssetBundleManifestTest : public AssetBundleTest
    {
    protected:
        // The dependencies form a loop with one loose end: b (0) needs a (1), a needs c (2) and b,
        // c needs b and index 7, which has no name. Index 3 carries the name "a" again, so lookups
        // by name have a duplicate to settle.
        AssetBundleManifest* Manifest()
        {
            AssetBundleManifest* manifest = Make<AssetBundleManifest>();
            const char* names[] = { "b", "a", "c", "a" };
            for (int i = 0; i < 4; ++i)
                manifest->AssetBundleNames[i] = ConstantString(names[i]);
            manifest->AssetBundleInfos[0].AssetBundleDependencies = { 1 };
            manifest->AssetBundleInfos[1].AssetBundleDependencies = { 2, 0 };
            manifest->AssetBundleInfos[2].AssetBundleDependencies = { 0, 7 };
            manifest->AssetBundleInfos[1].AssetBundleHash.hashData.u32[0] = 0x1234;
            manifest->AssetBundlesWithVariant = { 2, 0 };
            return manifest;
        }
    };
}

TEST_F(AssetBundleManifestTest, QueriesByNameAnswerInIndexOrderAndAnUnknownNameAddsNothing)
{
    AssetBundleManifest* manifest = Manifest();
    std::vector<std::string> names;
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(names, (std::vector<std::string>{ "a", "a", "b", "c" }));
    manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ(names, (std::vector<std::string>{ "b", "c" }));
    manifest->CollectDirectDependencies("a", names);
    EXPECT_EQ(names, (std::vector<std::string>{ "b", "c" })) << "index order, not name order";
    // From index 0 the walk reaches 1, then 0 and 2, then 7. The result follows the indices 0, 1,
    // 2, 7, and b is in its own list only because the loop leads back to it.
    manifest->CollectAllDependencies("b", names);
    EXPECT_EQ(names, (std::vector<std::string>{ "b", "a", "c", "" })) << "a cycle leads back; an index without a name is empty";
    EXPECT_EQ(manifest->GetAssetBundleIndex("a"), 1) << "the lower index of a shared name";
    EXPECT_EQ(manifest->GetAssetBundleHash("a").hashData.u32[0], 0x1234u);
    EXPECT_EQ(manifest->GetAssetBundleIndex("B"), -1);

    // Taken after the queries above, which have already met index 7 and may have added its empty
    // entry; taken earlier, the counts could differ at the end without the unknown name being the
    // cause.
    const size_t namesBefore = manifest->AssetBundleNames.size();
    const size_t infosBefore = manifest->AssetBundleInfos.size();
    EXPECT_EQ(manifest->GetAssetBundleHash("unknown"), Hash128());
    manifest->CollectDirectDependencies("unknown", names);
    EXPECT_TRUE(names.empty());
    manifest->CollectAllDependencies("c", names);
    EXPECT_EQ(manifest->AssetBundleNames.size(), namesBefore);
    EXPECT_EQ(manifest->AssetBundleInfos.size(), infosBefore);
}

TEST_F(AssetBundleManifestTest, AnIndexWithoutAnEntryGainsAnEmptyOne)
{
    AssetBundleManifest* manifest = Make<AssetBundleManifest>();
    manifest->AssetBundleNames[0] = ConstantString("hero");
    manifest->AssetBundleNames[1] = ConstantString("props");
    manifest->AssetBundleInfos[1].AssetBundleDependencies = { 4 };
    manifest->AssetBundlesWithVariant = { 3 };
    std::vector<std::string> names;
    manifest->GetAllAssetBundlesWithVariant(names);
    EXPECT_EQ(names, std::vector<std::string>{ "" });
    manifest->CollectDirectDependencies("props", names);
    EXPECT_EQ(names, std::vector<std::string>{ "" });
    // Two names were set, and indices 3 and 4 were added by the two queries. The size comes first
    // because operator[] in the next lines would itself add a missing entry.
    ASSERT_EQ(manifest->AssetBundleNames.size(), 4u);
    EXPECT_STREQ(manifest->AssetBundleNames[3].c_str(), "");
    EXPECT_STREQ(manifest->AssetBundleNames[4].c_str(), "");
    manifest->GetAllAssetBundles(names);
    EXPECT_EQ(names, (std::vector<std::string>{ "", "", "hero", "props" })) << "later listings hold the empty names";

    // A named bundle without an info gets a zero hash and no dependencies, and keeps them.
    EXPECT_EQ(manifest->GetAssetBundleHash("hero"), Hash128());
    ASSERT_EQ(manifest->AssetBundleInfos.count(0), 1u);
    EXPECT_TRUE(manifest->AssetBundleInfos[0].AssetBundleDependencies.empty());
    // hero is not in its own list, as no dependency leads back to it.
    manifest->CollectAllDependencies("hero", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(AssetBundleManifestTest, StoredManifestReadsBackItsTables)
{
    AssetBundleManifest* manifest = Manifest();
    const std::string path = PathOf("manifest");
    SerializedFileWriter writer(path);
    writer.AddObject(*manifest, 1);
    ASSERT_TRUE(writer.WriteToFile(path));
    ASSERT_EQ(manager->LoadFileCompletely(path), 0);
    AssetBundleManifest* read = dynamic_cast<AssetBundleManifest*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 1)));
    ASSERT_NE(read, nullptr);
    std::vector<std::string> names;
    read->CollectAllDependencies("b", names);
    EXPECT_EQ(names, (std::vector<std::string>{ "b", "a", "c", "" }));
    EXPECT_EQ(read->GetAssetBundleHash("a").hashData.u32[0], 0x1234u);
    EXPECT_EQ(read->AssetBundlesWithVariant, (std::set<int>{ 0, 2 }));
}
