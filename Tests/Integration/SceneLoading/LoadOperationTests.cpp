// Loading objects by list on the loading thread with time-sliced integration on
// the main thread: the Resources load, and the time-sliced queue against the
// persistent manager's integration mutex.

#include <atomic>
#include <thread>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/LoadOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // Checks that assets read on the loading thread reach the main thread in slices, each once and
    // with its dependencies. The fixture writes a resource table and its assets into a shared file
    // that start-up leaves unread. Three tests run loads through LoadResourceOperation, pumping
    // frames until they are done; a fourth drives the time-sliced queue directly while another
    // thread holds the integration mutex. The number here must be large enough for integration to
    // take more than one frame.
    const int kMeshes = 3000;

    class LoadOperationTest : public SceneLoadingTest
    {
    protected:
        // Resources in "sharedassets1.assets", which no scene load has read yet:
        // "things/a" is A (needs B and M), "other/e" is E (needs B); "meshes" names
        // kMeshes time-sliced assets.
        void WriteResourceFolder()
        {
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.AddScene("Assets/Empty.scene");
            ResourceManager& resources = *static_cast<ResourceManager*>(writer.Create(ResourceManager::GetClassIDStatic()));
            writer.AddGlobalManager(resources);
            // Puts each asset into the shared file of scene 1 in call order, which fixes its file
            // ID; the mutex test counts on that order.
            auto asset = [&](const char* name, int classID) {
                Object* object = writer.Create(classID);
                object->SetName(name);
                writer.AddSharedAsset(1, *object, false);
                return PPtr<Object>(object);
            };
            const PPtr<Object> a = asset("A", kTestAssetClassID), b = asset("B", kTestAssetClassID), m = asset("M", kTestMeshClassID);
            const PPtr<Object> e = asset("E", kTestAssetClassID);
            resources.GetContainer().insert({ "things/a", a });
            resources.GetContainer().insert({ "other/e", e });
            resources.GetDependentAssets().push_back({ a, { b, m } });
            resources.GetDependentAssets().push_back({ e, { b } });
            // All these entries share one key, so a single path can stand for many assets.
            for (int i = 0; i < kMeshes; ++i)
                resources.GetContainer().insert({ "meshes", asset(("Mesh" + std::to_string(i)).c_str(), kTestMeshClassID) });
            ASSERT_TRUE(writer.Write());
        }

        static int CountLoaded(int classID)
        {
            // Without a list to fill, the call is used for its count alone.
            return Object::FindAllDerivedObjects(classID, nullptr);
        }
    };

    TEST_F(LoadOperationTest, ResourcesLoadBringsEachEntryWithWhatItNeedsOnce)
    {
        WriteResourceFolder();
        StartPlayer();
        struct Case { const char* path; std::vector<std::string> loaded; };
        // The order matters: the second case expects B to be there from the first. The capitals
        // show that a path matches whatever its case.
        const Case kCases[] = {
            { "Things/A", { "A", "B", "M" } },
            { "other/e", { "E" } }, // B is loaded already
        };
        for (const Case& c : kCases)
        {
            LoadResourceOperation* operation = LoadResourceOperation::LoadResource(c.path);
            FramesUntilDone(*operation);
            EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
            operation->Release();
            for (const std::string& name : c.loaded)
                EXPECT_NE(FindAsset(name), nullptr) << c.path << " " << name;
        }
        // A, B and E. B is needed by both entries, and a second copy would make this 4.
        EXPECT_EQ(CountLoaded(kTestAssetClassID), 3);
        EXPECT_EQ(CountLoaded(kTestMeshClassID), 1);
    }

    TEST_F(LoadOperationTest, ResourcesLoadOfAPathWithoutEntriesIsDoneAtOnceAndNeverQueued)
    {
        WriteResourceFolder();
        StartPlayer();
        LoadResourceOperation* operation = LoadResourceOperation::LoadResource("no/such/path");
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
        // Only the caller's reference is left, so nothing else holds the operation when it is
        // released.
        EXPECT_EQ(operation->GetRefCount(), 1);
        operation->Release();
    }

    TEST_F(LoadOperationTest, TimeSlicedAssetsReachTheMainThreadWhileTheLoadingThreadReads)
    {
        WriteResourceFolder();
        StartPlayer();
        // An empty path selects every entry of the table.
        LoadResourceOperation* everything = LoadResourceOperation::LoadResource("");
        int frames = 0;
        float lastProgress = 0.0f;
        while (!everything->IsDone())
        {
            Frame();
            ++frames;
            // Progress may stand still between frames but must not fall back.
            EXPECT_GE(everything->GetProgress(), lastProgress);
            lastProgress = everything->GetProgress();
            std::this_thread::yield();
        }
        everything->Release();

        std::vector<Object*> meshes;
        Object::FindObjectsOfType(kTestMeshClassID, &meshes);
        // The extra mesh is M, which has no entry of its own and comes in as a dependency of A.
        ASSERT_EQ(meshes.size(), size_t(kMeshes + 1));
        for (Object* object : meshes)
        {
            const TestMesh& mesh = *static_cast<TestMesh*>(object);
            EXPECT_EQ(mesh.m_Awakenings, 1) << mesh.GetName();
            EXPECT_FALSE(mesh.m_AwokeOffMainThread) << mesh.GetName();
        }
        EXPECT_EQ(CountLoaded(kTestAssetClassID), 3);
        // A single frame would mean that nothing was spread over time.
        EXPECT_GT(frames, 1);
    }

    TEST_F(LoadOperationTest, TimeSlicedQueueNeverWaitsForTheIntegrationMutex)
    {
        WriteResourceFolder();
        StartPlayer();
        PersistentManager& persistent = GetPersistentManager();
        std::vector<int> ids;
        for (int i = 2; i < 6; ++i)
        {
            // i runs from 2 to 5, giving file IDs 6 to 9. The PreloadData has 1 and A, B, M and E
            // have 2 to 5, so these are the first four meshes.
            const int id = persistent.GetInstanceIDFromPathAndFileID("sharedassets1.assets", 4 + i);
            ASSERT_NE(persistent.ReadObjectThreaded(id), nullptr);
            ASSERT_EQ(Object::IDToPointer(id), nullptr) << "read, not integrated";
            ids.push_back(id);
        }
        TimeSliceAwakeFromLoadQueue queue;
        for (int id : ids)
            queue.Add(id);

        std::atomic<bool> held{false}, release{false};
        // The lock is taken on another thread, as the loading thread would, and kept until the
        // main thread sets "release".
        std::thread loader([&] {
            persistent.GetIntegrationMutex().Lock();
            held = true;
            while (!release)
                std::this_thread::yield();
            persistent.GetIntegrationMutex().Unlock();
        });
        // Without this wait the queue could run before the lock is taken, and the check would
        // prove nothing.
        while (!held)
            std::this_thread::yield();
        // "release" is set only after this call returns, so a queue that waited for the mutex
        // would hang the test here. It has to give up at once and leave the objects unintegrated.
        EXPECT_FALSE(queue.IntegrateTimeSliced(50));
        for (int id : ids)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        release = true;
        // Joined before the queue runs again, so the mutex is free from here on.
        loader.join();

        EXPECT_FALSE(queue.IntegrateTimeSliced(0)) << "a slice of 0 integrates nothing";
        EXPECT_EQ(Object::IDToPointer(ids[0]), nullptr);
        EXPECT_FALSE(queue.IntegrateTimeSliced(1000)) << "a call that integrates reports unfinished";
        for (int id : ids)
            EXPECT_NE(Object::IDToPointer(id), nullptr);
        // The previous call emptied the queue but still returned false; only a call that finds
        // nothing left reports true.
        EXPECT_TRUE(queue.IntegrateTimeSliced(1000));
    }

    TEST(LoadOperationClasses, TimeSlicedClassesAreTexturesMeshesClipsMaterialsAndSprites)
    {
        struct Case { int classID; bool timeSliced; };
        // Unknown class IDs such as -1 and 5000 must give false rather than fail. No fixture is
        // used, since the answer needs no running player.
        const Case kCases[] = { { 21, true }, { 28, true }, { 43, true }, { kTestMeshClassID, true }, { 74, true }, { 213, true },
                                { 1, false }, { 4, false }, { 150, false }, { kTestAssetClassID, false }, { -1, false }, { 5000, false } };
        for (const Case& c : kCases)
            EXPECT_EQ(IsTimeslicableAsset(c.classID), c.timeSliced) << c.classID;
    }
}
