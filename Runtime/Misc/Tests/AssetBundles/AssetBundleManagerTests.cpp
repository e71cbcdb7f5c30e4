/*
 * Feeds hand-built bundles to the global bundle manager and checks how it finds them by name,
 * resolves scene paths into them and widens a preload list along their dependencies. A bundle is
 * filled first and registered afterwards, because registering it already reads its scenes. The
 * manager outlives each test, so Register records what was added and TearDown takes it out again.
 */
#include <gtest/gtest.h>
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystemStorage.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    class AssetBundleManagerTest : public AssetBundleTest
    {
    protected:
        // Also runs for bundles a test has unloaded itself, since they stay in m_Registered;
        // UnloadAssetBundle has to put up with a bundle that is no longer registered.
        void TearDown() override
        {
            for (AssetBundle* bundle : m_Registered)
                GetAssetBundleManager().UnloadAssetBundle(bundle);
            AssetBundleTest::TearDown();
        }

        AssetBundle* Bundle(const char* name, std::vector<ConstantString> dependencies = {})
        {
            AssetBundle* bundle = Make<AssetBundle>();
            bundle->m_AssetBundleName = name;
            bundle->m_Dependencies = dependencies;
            return bundle;
        }

        void Register(AssetBundle* bundle)
        {
            GetAssetBundleManager().RegisterAssetBundle(bundle);
            m_Registered.push_back(bundle);
        }

        std::vector<AssetBundle*> m_Registered;
    };
}

// The later registration takes over a shared name. Unloading first must not remove the entry,
// which by then belongs to second.
TEST_F(AssetBundleManagerTest, NamesMapToTheLaterBundleAndLeaveOnlyWithTheirOwn)
{
    AssetBundle* first = Bundle("shared");
    AssetBundle* second = Bundle("shared");
    AssetBundle* unnamed = Bundle("");
    Register(first);
    Register(second);
    Register(unnamed);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName("shared"), second);
    GetAssetBundleManager().UnloadAssetBundle(first);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName("shared"), second) << "the name maps to another bundle";
    GetAssetBundleManager().UnloadAssetBundle(second);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName("shared"), nullptr);
    EXPECT_EQ(GetAssetBundleManager().FindAssetBundleWithName(""), nullptr);
}

TEST_F(AssetBundleManagerTest, AScenePathResolvesIntoTheFirstBundleThatProvidesIt)
{
    const std::string archivePath = PathOf("scenes");
    AssetBundle* first = Bundle("one");
    AssetBundle* second = Bundle("two");
    for (AssetBundle* bundle : { first, second })
    {
        bundle->m_IsStreamedSceneAssetBundle = true;
        // The scene name is the path without folder and extension: "assets/level1.orlim" becomes
        // "level1". Both bundles provide it, so the second registration logs the clash.
        bundle->m_Container.insert({ "assets/level1.orlim", Info(0, 0, 0) });
    }
    second->m_Container.insert({ "assets/level2.orlim", Info(0, 0, 0) });
    Register(first);
    TestLogCapture log;
    Register(second);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Level 'level1' is already registered with another AssetBundle");
    // Without files the root name is empty: the prefix is the bare root.
    EXPECT_EQ(GetAssetBundleManager().GetAssetBundleScenePath("level1"), "archive:/BuildPlayer-level1");
    EXPECT_EQ(GetAssetBundleManager().GetAssetBundleScenePath("level2"), "archive:/BuildPlayer-level2");
    // Unloading first does not hand level1 on to second, though second lists that scene too.
    GetAssetBundleManager().UnloadAssetBundle(first);
    EXPECT_EQ(GetAssetBundleManager().GetAssetBundleScenePath("level1"), "");
    EXPECT_EQ(GetAssetBundleManager().GetAssetBundleScenePath("level2"), "archive:/BuildPlayer-level2");
}

TEST_F(AssetBundleManagerTest, PreloadListsFollowDependenciesOnceScriptsFirst)
{
    // The objects live in two files so that the list sorts by file, then local identifier.
    std::vector<int> ids;
    for (const char* file : { "first", "second" })
    {
        const std::string path = PathOf(file);
        SerializedFileWriter writer(path);
        TextAsset* a = Make<TextAsset>();
        MonoScript* script = Make<MonoScript>();
        TextAsset* b = Make<TextAsset>();
        writer.AddObject(*a, 5);
        writer.AddObject(*script, 9);
        writer.AddObject(*b, 3);
        // Not loaded: class and place come from the file's object table.
        ASSERT_TRUE(writer.WriteToFile(path));
        for (int64_t local : { 3, 5, 9 })
            ids.push_back(manager->GetInstanceIDFromPathAndFileID(path, local));
    }
    // ids: first 3, 5, 9(script); second 3, 5, 9(script).
    AssetBundle* a = Bundle("a", { ConstantString("b") });
    AssetBundle* b = Bundle("b", { ConstantString("a"), ConstantString("missing") });
    // The first two numbers of Info pick a range of the bundle's preload table, start and count,
    // and the third is the asset: x needs ids[3], while y and z each need ids[0] and ids[5].
    a->m_PreloadTable.push_back(PPtr<Object>(ids[3]));
    a->m_Container.insert({ "x", Info(0, 1, ids[0]) });
    b->m_PreloadTable.push_back(PPtr<Object>(ids[0]));
    b->m_PreloadTable.push_back(PPtr<Object>(ids[5]));
    b->m_Container.insert({ "y", Info(0, 2, ids[3]) }); // ids[3] pulls ids[0] back: a cycle
    b->m_Container.insert({ "z", Info(0, 2, ids[1]) });
    Register(a);
    Register(b);

    // ids[1] is z in b, which adds ids[0] and ids[5]; ids[0] is x in a, which adds ids[3]; that is
    // y, whose two are already there, so the walk ends. The script ids[5] goes first, the rest
    // follow by file and local identifier. The name "missing" belongs to no registered bundle and
    // adds nothing.
    std::vector<int> list = { ids[1], ids[1] };
    GetAssetBundleManager().CollectPreloadData({ ConstantString("b") }, list, false);
    EXPECT_EQ(list, (std::vector<int>{ ids[5], ids[0], ids[1], ids[3] }));

    // With true only the scripts remain: ids[5] out of the four.
    list = { ids[1], ids[1] };
    GetAssetBundleManager().CollectPreloadData({ ConstantString("b") }, list, true);
    EXPECT_EQ(list, (std::vector<int>{ ids[5] }));

    list = { ids[3], ids[2], ids[0], ids[0] };
    GetAssetBundleManager().CollectPreloadData({}, list, false);
    EXPECT_EQ(list, (std::vector<int>{ ids[2], ids[0], ids[0], ids[3] })) << "without dependencies duplicates stay";
    GetAssetBundleManager().CollectPreloadData({}, list, true);
    EXPECT_EQ(list, (std::vector<int>{ ids[2] }));

    // The walk starts from the objects in the list, not from the bundles named, so an empty list
    // stays empty.
    list.clear();
    GetAssetBundleManager().CollectPreloadData({ ConstantString("b") }, list, false);
    EXPECT_TRUE(list.empty());
}
