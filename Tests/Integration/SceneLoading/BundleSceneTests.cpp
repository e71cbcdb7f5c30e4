// A scene that a bundle in the disk cache provides: loaded by name through the
// cache's mounted files, recorded under its name, and followed by build scenes.

#include <filesystem>
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleLoading.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Misc/Tests/TemporaryHome.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // Puts a hand-made scene bundle into the disk cache, loads it from there and checks that scene
    // loading finds the bundle's scene by name, records it and goes back to build scenes
    // afterwards. CacheBonusSceneBundle does the preparation: a data folder is written, two of its
    // files are copied into the cache entry under bundle names, and the cached load yields the
    // bundle. The tests start the player before calling it. The last test needs no cache; it
    // registers a bundle object made in memory and checks which extra assets a scene load reads
    // because of it.
    typedef std::vector<std::string> Names;
    // Serves as the cache key: the entry folder is derived from it and LoadCached is given it
    // again, so both uses must match.
    const char kBundleURL[] = "http://bundles.example/bonus.bundle";

    int gSceneWasLoadedCalls = 0;
    // A named function, because Register and Unregister have to be given the same address.
    void CountSceneWasLoaded() { ++gSceneWasLoadedCalls; }

    class BundleSceneTest : public SceneLoadingTest
    {
    protected:
        void TearDown() override
        {
            // Pending operations finish first, since they may still use the bundle. The bundle is
            // then unloaded while the caching manager still exists.
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();
            // The cast gives null when the test has unloaded the bundle itself or the bundle was
            // not loaded, and nothing is unloaded twice.
            if (AssetBundle* bundle = dynamic_cast<AssetBundle*>(Object::IDToPointer(m_BundleID)))
                UnloadAssetBundle(bundle, true);
            CleanupCachingManager();
            GlobalCallbacks::Get().sceneWasLoaded.Unregister(&CountSceneWasLoaded);
            SceneLoadingTest::TearDown();
        }

        // The scene "Bonus" ("BonusHero" with a probe) as a scene bundle's two files in the
        // cache's entry folder, the bundle object in the shared-assets file after its
        // PreloadData; then the cached bundle loaded as a script loads it.
        void CacheBonusSceneBundle()
        {
            // A folder of its own, so these files do not overwrite the player's data folder, which
            // has a scene 0 and 1 as well.
            const std::string written = AppendPathName(m_Folder, "written");
            std::filesystem::create_directories(written);
            {
                DataFolderWriter writer(written);
                // Takes index 0, so "Bonus" becomes scene 1. Only the files of index 1 are copied
                // into the cache.
                writer.AddScene("Assets/Boot.scene");
                writer.AddScene("Assets/Bonus.scene");
                AssetBundle* bundle = static_cast<AssetBundle*>(writer.Create(AssetBundle::GetClassIDStatic()));
                bundle->m_AssetBundleName = "bonus";
                bundle->m_IsStreamedSceneAssetBundle = true;
                bundle->m_RuntimeCompatibility = 1;
                // The entry points to no asset; its key alone matters, and the file name in it,
                // "Bonus", is the name the tests load by.
                bundle->m_Container.insert({ "Assets/Bonus.orlim", AssetBundle::AssetInfo() });
                writer.AddSharedAsset(1, *bundle, false);
                writer.AddComponent(1, writer.CreateGameObject(1, "BonusHero"), kProbeClassID);
                ASSERT_TRUE(writer.Write());
            }
            // The tests compare the whole event list, so it has to start empty after the probe
            // made for the writer.
            ProbeEvents().clear();
            Cache& cache = GetCachingManager().GetCurrentCache();
            cache.WaitForIndex();
            // Asked for with the same URL and hash as the load below, and only after the index has
            // been waited for. copy_file creates no directories, so the folder has to exist once
            // this returns.
            const std::string entry = cache.GetFolder(Cache::URLToPath(kBundleURL, Hash128()), true);
            ASSERT_FALSE(entry.empty());
            // The writer names its files by scene index, so the copies are renamed. The second
            // name reappears in the archive path that the scene is later loaded from.
            const Names names = { "BuildPlayer-Bonus.sharedAssets", "BuildPlayer-Bonus" };
            std::filesystem::copy_file(AppendPathName(written, DataFolderWriter::SharedAssetsFileName(1)), AppendPathName(entry, names[0]));
            std::filesystem::copy_file(AppendPathName(written, DataFolderWriter::SceneFileName(1)), AppendPathName(entry, names[1]));
            // Written after both copies, so the entry is complete when it is described; 0 counts
            // as failure.
            ASSERT_GT(CachingManager::WriteInfoFile(entry, names), 0u);

            AsyncCachedOrlimWebStream* load = GetCachingManager().LoadCached(kBundleURL, Hash128(), 0);
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();
            ASSERT_TRUE(load->IsDone());
            EXPECT_EQ(load->GetError(), "");
            // Read before Release, after which the operation must not be touched. The bundle
            // outlives the operation.
            m_BundleID = load->GetAssetBundleInstanceID();
            load->Release();
            ASSERT_NE(dynamic_cast<AssetBundle*>(Object::IDToPointer(m_BundleID)), nullptr);
        }

        // As a member it exists before SetUp runs and until TearDown has finished, so the cache is
        // used only while the temporary home is in place.
        TemporaryHome m_Home;
        // An ID rather than a pointer: once the bundle is unloaded the lookup gives null instead
        // of a dangling address.
        int m_BundleID = 0;
    };

    TEST_F(BundleSceneTest, ASceneFromACachedBundleLoadsByNameAndBuildScenesFollow)
    {
        WriteStandardFolder();
        StartPlayer();
        CacheBonusSceneBundle();
        gSceneWasLoadedCalls = 0;
        GlobalCallbacks::Get().sceneWasLoaded.Register(&CountSceneWasLoaded);

        EXPECT_EQ(GetAssetBundleManager().GetAssetBundleScenePath("Bonus"), "archive:/BuildPlayer-Bonus/BuildPlayer-Bonus");
        EXPECT_TRUE(GetHasLateBoundSceneFromAssetBundle("Bonus"));
        EXPECT_FALSE(GetHasLateBoundSceneFromAssetBundle("bonus")) << "scene names compare byte-wise";

        ConsoleLines console;
        // Index -1 means the scene is asked for by name. The third argument selects an additive
        // load.
        LoadSceneOperation* operation = LoadLevelAsync("Bonus", -1, false, false);
        ASSERT_NE(operation, nullptr);
        FramesUntilDone(*operation);
        operation->Release();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_FALSE(console.Contains("has not been added to the build settings"));
        EXPECT_EQ(SceneGameObjectNames(), Names{ "BonusHero" });
        // The probe is told -1 because a bundle's scene has no index in the build settings.
        EXPECT_EQ(ProbeEvents(), (Names{ "BonusHero:Awake", "BonusHero:OnLevelWasLoaded -1" }));
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), -1);
        EXPECT_EQ(PlayerGetLoadedSceneName(), "Bonus");
        EXPECT_EQ(PlayerGetLoadedScenePath(), "archive:/BuildPlayer-Bonus/BuildPlayer-Bonus");
        EXPECT_EQ(gSceneWasLoadedCalls, 1);

        // A build scene afterwards is recorded by the build settings again.
        operation = LoadLevelAsync("Level2", -1, false, false);
        ASSERT_NE(operation, nullptr);
        FramesUntilDone(*operation);
        operation->Release();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Tree" });
        // "Level2" has a build index again, which replaces the -1 left by the bundle's scene.
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), 2);
        EXPECT_EQ(PlayerGetLoadedSceneName(), "Level2");
        EXPECT_EQ(gSceneWasLoadedCalls, 2);
        // An additive load is no single-scene activation.
        operation = LoadLevelAsync("Level1", -1, true, false);
        ASSERT_NE(operation, nullptr);
        FramesUntilDone(*operation);
        operation->Release();
        EXPECT_EQ(gSceneWasLoadedCalls, 2);
    }

    TEST_F(BundleSceneTest, ANameNoBundleOrBuildProvidesKeepsTheBuildSettingsMessage)
    {
        WriteStandardFolder();
        StartPlayer();
        CacheBonusSceneBundle();
        AssetBundle* bundle = static_cast<AssetBundle*>(Object::IDToPointer(m_BundleID));
        ConsoleLines console;
        // Both messages are announced before the first failing load, although the second is due
        // only after the bundle is unloaded.
        ExpectLogged elsewhere(LogType_Error, "Level 'Elsewhere' (-1) couldn't be loaded because it has not been added to the build settings.");
        ExpectLogged bonus(LogType_Error, "Level 'Bonus' (-1) couldn't be loaded because it has not been added to the build settings.");
        EXPECT_EQ(LoadLevelAsync("Elsewhere", -1, false, false), nullptr);
        EXPECT_TRUE(console.Contains("Level 'Elsewhere' (-1) couldn't be loaded because it has not been added to the build settings."));
        // Once its bundle is gone, the bundle's scene is no longer found either.
        UnloadAssetBundle(bundle, true);
        EXPECT_FALSE(GetHasLateBoundSceneFromAssetBundle("Bonus"));
        EXPECT_EQ(LoadLevelAsync("Bonus", -1, false, false), nullptr);
        EXPECT_TRUE(console.Contains("Level 'Bonus' (-1) couldn't be loaded because it has not been added to the build settings."));
        // A refused load returns no operation and leaves the running scene as it was.
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
    }

    // The scene's preload list names a bundle: what its assets need from that bundle is
    // read before the scene, even from a file nothing of the scene references.
    TEST_F(SceneLoadingTest, ASceneLoadReadsWhatTheBundlesItsPreloadDataNamesAddForItsAssets)
    {
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.AddScene("Assets/Level1.scene");
            writer.AddScene("Assets/Level2.scene");
            writer.AddComponent(0, writer.CreateGameObject(0, "Boot"), kProbeClassID);
            TestAsset* used = static_cast<TestAsset*>(writer.Create(kTestAssetClassID));
            used->SetName("Used");
            writer.AddSharedAsset(1, *used);
            writer.AddComponent(1, writer.CreateGameObject(1, "Hero"), kProbeClassID);
            TestAsset* far = static_cast<TestAsset*>(writer.Create(kTestAssetClassID));
            far->SetName("Far");
            // "Far" goes into the shared file of scene 2, while the test loads scene 1. Only the
            // bundle's table can bring it in.
            writer.AddSharedAsset(2, *far, false);
            writer.AddComponent(2, writer.CreateGameObject(2, "Tree"), kProbeClassID);
            ASSERT_TRUE(writer.Write());
        }
        StartPlayer();
        PersistentManager& persistent = GetPersistentManager();
        // File ID 1 is the PreloadData, so the first asset of each shared file has ID 2.
        const int usedID = persistent.GetInstanceIDFromPathAndFileID("sharedassets1.assets", 2);
        const int farID = persistent.GetInstanceIDFromPathAndFileID("sharedassets2.assets", 2);
        // If "Far" were in memory already, finding it after the load would prove nothing.
        ASSERT_EQ(Object::IDToPointer(farID), nullptr);
        // The scene's PreloadData, read ahead, names the bundle "props".
        PreloadData* preload = dynamic_cast<PreloadData*>(ReadObjectFromPersistentManager(persistent.GetInstanceIDFromPathAndFileID("sharedassets1.assets", 1)));
        ASSERT_NE(preload, nullptr);
        ASSERT_EQ(preload->m_Assets.size(), 1u);
        ASSERT_EQ(preload->m_Assets[0].GetInstanceID(), usedID);
        // Changes the loaded object in memory, not the file. This has to happen before the scene
        // load, which then works with the changed list.
        preload->m_Dependencies = { ConstantString("props") };
        AssetBundle* props = static_cast<AssetBundle*>(Object::Produce(AssetBundle::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        props->m_AssetBundleName = "props";
        props->m_PreloadTable.push_back(PPtr<Object>(usedID));
        props->m_PreloadTable.push_back(PPtr<Object>(farID));
        AssetBundle::AssetInfo info;
        // Start 0 and size 2 cover both table entries, "Used" and "Far". The scene asks for
        // "Used", and "Far" comes along because it lies in the same range.
        info.preloadIndex = 0;
        info.preloadSize = 2;
        info.asset = PPtr<Object>(usedID);
        props->m_Container.insert({ "assets/used.asset", info });
        GetAssetBundleManager().RegisterAssetBundle(props);

        // An empty name with index 1 selects the scene by build index, unlike the loads by name
        // above.
        LoadSceneOperation* operation = LoadLevelAsync("", 1, false, false);
        ASSERT_NE(operation, nullptr);
        FramesUntilDone(*operation);
        operation->Release();
        // Looked at before the unloading of unused assets queued behind the load runs.
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Hero" });
        Object* loaded = Object::IDToPointer(farID);
        EXPECT_NE(loaded, nullptr) << "the bundle's addition was read with the scene";
        // The fallback text avoids following a null pointer. An ASSERT would leave the test here
        // and skip the clean-up of the bundle below.
        EXPECT_STREQ(loaded != nullptr ? static_cast<TestAsset*>(loaded)->GetName() : "<not loaded>", "Far");
        // The queue is drained while the bundle is still registered; the bundle then leaves the
        // manager before it is destroyed, so no dead pointer stays behind.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        GetAssetBundleManager().UnloadAssetBundle(props);
        DestroySingleObject(props);
    }
}
