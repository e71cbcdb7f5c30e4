#include <gtest/gtest.h>
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/Tests/AssetBundles/AssetBundleTestFixture.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

namespace
{
    // Bundles as older players wrote them: version 1 kept only a map of paths to
    // objects and the main object; version 2 had no compatibility marker.
    class OldAssetBundle : public AssetBundle
    {
        ORLIM_DECLARE_SERIALIZE_OVERRIDES
    public:
        OldAssetBundle(int version) : AssetBundle(kMemBaseObject, kObjectCreateRegisterLocked), m_Version(version) {}
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            NamedObject::Transfer(transfer);
            transfer.SetVersion(m_Version);
            if (m_Version == 1)
            {
                transfer.Transfer(m_OldContainer, "m_Container");
                transfer.Transfer(m_OldMainAsset, "m_MainAsset");
                return;
            }
            transfer.Transfer(m_PreloadTable, "m_PreloadTable");
            transfer.Transfer(m_Container, "m_Container");
            transfer.Transfer(m_MainAsset, "m_MainAsset");
            transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
            transfer.Transfer(m_Dependencies, "m_Dependencies");
            transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
            transfer.Align();
        }
        std::map<std::string, PPtr<Object> > m_OldContainer;
        PPtr<Object> m_OldMainAsset;
        int m_Version;
    };
    ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(OldAssetBundle)

    class AssetBundleObjectTest : public AssetBundleTest
    {
    protected:
        AssetBundle* HeroBundle()
        {
            AssetBundle* bundle = Make<AssetBundle>();
            bundle->m_Container.insert({ "assets/a/hero.png", Info(0, 1, 10) });
            bundle->m_Container.insert({ "assets/b/hero.mat", Info(1, 2, 20) });
            bundle->m_Container.insert({ "Assets/capital.png", Info(0, 0, 30) });
            bundle->m_Container.insert({ "assets/Upper.png", Info(0, 0, 31) });
            bundle->m_Container.insert({ "assets/set.asset", Info(0, 0, 40) });
            bundle->m_Container.insert({ "assets/set.asset", Info(0, 0, 41) });
            bundle->m_Container.insert({ "assets/set.asset", Info(0, 0, 42) });
            bundle->m_Container.insert({ "assets/twice.asset", Info(3, 1, 20) });
            for (int id : { 2, 4, 6, 8 })
                bundle->m_PreloadTable.push_back(PPtr<Object>(id));
            return bundle;
        }

        static std::vector<int> Assets(AssetBundle::range found)
        {
            std::vector<int> ids;
            for (AssetBundle::AssetMap::const_iterator it = found.first; it != found.second; ++it)
                ids.push_back(it->second.asset.GetInstanceID());
            return ids;
        }
    };
}

TEST_F(AssetBundleObjectTest, PathsAreFoundByTheirLoweredQuery)
{
    AssetBundle* bundle = HeroBundle();
    struct Case { const char* query; std::vector<int> expected; };
    const Case cases[] = {
        { "hero", { 10 } },
        { "HERO.MAT", { 20 } },
        { "Assets\\b\\Hero.mat", { 20 } },
        { "b/hero.mat", {} },
        { "capital", { 30 } },
        { "Assets/capital.png", {} },
        { "upper", {} },
        { "Upper", {} },
        { "set", { 40, 41, 42 } },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Assets(bundle->GetPathRange(c.query)), c.expected) << c.query;
}

TEST_F(AssetBundleObjectTest, PreloadRangesOfEveryEntryOfAnAsset)
{
    AssetBundle* bundle = HeroBundle();
    std::vector<int> ids;
    EXPECT_TRUE(bundle->GetPreloadData(20, ids));
    EXPECT_EQ(ids, (std::vector<int>{ 4, 6, 8 }));
    ids.clear();
    EXPECT_TRUE(bundle->GetPreloadData(30, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(bundle->GetPreloadData(99, ids));
    // A range that runs past the table takes what is there.
    bundle->m_Container.insert({ "assets/broken", Info(3, 1000, 50) });
    EXPECT_TRUE(bundle->GetPreloadData(50, ids));
    EXPECT_EQ(ids, (std::vector<int>{ 8 }));
}

TEST_F(AssetBundleObjectTest, ListingsAndMemberPaths)
{
    AssetBundle* bundle = HeroBundle();
    std::vector<std::string> names, scenes;
    GetAllAssetNamesFromAssetBundle(*bundle, names);
    EXPECT_EQ(names, (std::vector<std::string>{ "Assets/capital.png", "assets/Upper.png", "assets/a/hero.png", "assets/b/hero.mat", "assets/set.asset", "assets/twice.asset" }));
    GetAllScenePathsFromAssetBundle(*bundle, scenes);
    EXPECT_TRUE(scenes.empty());

    AssetBundle* sceneBundle = Make<AssetBundle>();
    sceneBundle->m_IsStreamedSceneAssetBundle = true;
    sceneBundle->m_Container.insert({ "assets/levels/level1.orlim", Info(0, 0, 2) });
    sceneBundle->m_Container.insert({ "assets/levels/level1.orlim", Info(0, 0, 4) });
    names.clear();
    GetAllAssetNamesFromAssetBundle(*sceneBundle, names);
    EXPECT_TRUE(names.empty());
    GetAllScenePathsFromAssetBundle(*sceneBundle, scenes);
    EXPECT_EQ(scenes.size(), 2u);
    GetAllSceneNamesFromAssetBundle(*sceneBundle, names);
    EXPECT_EQ(names, (std::vector<std::string>{ "level1", "level1" }));

    struct Case { const char* name; const char* prefix; };
    const Case cases[] = {
        { "CAB-1a2b", "archive:/CAB-1a2b/" },
        { "BuildPlayer-level1.sharedAssets", "archive:/BuildPlayer-level1/" },
        { "CustomAssetBundle-7", "archive:/CustomAssetBundle-7/" },
        { "data", "archive:/" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAbsoluteAssetBundlePrefix(c.name), c.prefix) << c.name;
    EXPECT_FALSE(IsSerializedFileAssetFilePath("CAB-1a2b.resS"));
    EXPECT_TRUE(IsSerializedFileAssetFilePath("CAB-1a2b"));
    EXPECT_TRUE(IsSerializedFileAssetFilePath("x.sharedAssets"));
    EXPECT_FALSE(IsSerializedFileAssetFilePath("x.SharedAssets"));
    EXPECT_TRUE(IsAssetBundleFilename("BuildPlayer-level1"));
    EXPECT_FALSE(IsAssetBundleFilename("BuildPlayer"));

    EXPECT_EQ(bundle->m_RuntimeCompatibility, 1u);
    EXPECT_EQ(bundle->GetHideFlags(), 61u);
    TestLogCapture log;
    bundle->DebugPrintContents();
    ASSERT_EQ(log.ConsoleLines().size(), 8u);
    EXPECT_EQ(log.ConsoleLines()[0], "- Assets/capital.png\n");
}

TEST_F(AssetBundleObjectTest, StoredBundlesOfEveryVersionRead)
{
    TextAsset* hero = Make<TextAsset>();
    hero->SetName("hero");
    const int heroID = hero->GetInstanceID();

    struct Case { int version; uint32_t compatibility; int mainPreloadSize; bool named; };
    const Case cases[] = { { 1, 0, 0, false }, { 2, 0, 1, true }, { 3, 7, 1, true } };
    for (const Case& c : cases)
    {
        const std::string path = PathOf("v" + std::to_string(c.version));
        AssetBundle* written;
        if (c.version == 3)
            written = Make<AssetBundle>();
        else
        {
            written = ORLIM_NEW(OldAssetBundle, kMemBaseObject)(c.version);
            Object::AllocateAndAssignInstanceID(written);
            m_Made.push_back(written);
            static_cast<OldAssetBundle*>(written)->m_OldContainer["assets/hero.txt"] = PPtr<Object>(heroID);
            static_cast<OldAssetBundle*>(written)->m_OldMainAsset = PPtr<Object>(heroID);
        }
        written->m_RuntimeCompatibility = 7;
        written->m_AssetBundleName = "heroes";
        written->m_PreloadTable.push_back(PPtr<Object>(heroID));
        written->m_Container.insert({ "assets/hero.txt", Info(0, 1, heroID) });
        written->m_MainAsset = Info(0, 1, heroID);
        SerializedFileWriter writer(path);
        writer.AddObject(*written, 1);
        writer.AddObject(*hero, 2);
        ASSERT_TRUE(writer.WriteToFile(path)) << c.version;

        TestLogCapture log;
        ASSERT_EQ(manager->LoadFileCompletely(path), 0) << c.version;
        AssetBundle* read = dynamic_cast<AssetBundle*>(Object::IDToPointer(manager->GetInstanceIDFromPathAndFileID(path, 1)));
        ASSERT_NE(read, nullptr) << c.version;
        EXPECT_EQ(read->m_RuntimeCompatibility, c.compatibility) << c.version;
        EXPECT_EQ(read->m_MainAsset.preloadSize, c.mainPreloadSize) << c.version;
        EXPECT_EQ(std::string(read->m_AssetBundleName.empty() ? "" : read->m_AssetBundleName.c_str()), c.named ? "heroes" : "") << c.version;
        TextAsset* found = dynamic_cast<TextAsset*>(read->GetImpl(TextAsset::GetClassIDStatic(), "hero"));
        ASSERT_NE(found, nullptr) << c.version;
        EXPECT_EQ(found->GetName(), std::string("hero"));
        EXPECT_EQ(read->GetImpl(MonoScript::GetClassIDStatic(), "hero"), nullptr) << "a class the asset does not derive from";
    }
}
