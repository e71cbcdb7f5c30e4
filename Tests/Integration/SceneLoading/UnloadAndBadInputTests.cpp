// The unloading of unused assets that a single load queues behind itself, and
// loads that must fail without touching the running scene.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Misc/UnloadUnusedAssetsOperation.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // Lets expected names be written as a braced list. With more than one name the list needs
    // parentheses around it inside a check, because the macro would split it at the commas.
    typedef std::vector<std::string> Names;
    namespace fs = std::filesystem;

    // Runs one single-mode load to its end, including the unloading queued behind it, so callers
    // can check at once what survived. The ASSERT leaves only this helper, not the calling test,
    // which goes on after a failed start.
    void LoadAndSettle(int index)
    {
        LoadSceneOperation* operation = LoadLevelAsync("", index, false, false);
        ASSERT_NE(operation, nullptr);
        // Drains the whole queue, not just this operation; without it the unused assets could
        // still be there when the caller looks.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operation->IsDone());
        // Gives back the caller's reference, last of all because IsDone() is still asked of the
        // operation above.
        operation->Release();
    }

    TEST_F(SceneLoadingTest, SingleLoadUnloadsWhatNothingReferencesAndKeepsTheRest)
    {
        WriteStandardFolder();
        StartPlayer();
        {
            ConsoleLines console;
            LoadAndSettle(1);
            // Hero's probe holds A, A holds B; C was loaded with its file and is unused.
            EXPECT_NE(FindAsset("A"), nullptr);
            // B is held only through A, so this shows that the marking follows references from
            // asset to asset.
            EXPECT_NE(FindAsset("B"), nullptr);
            EXPECT_EQ(FindAsset("C"), nullptr);
            // C, and the PreloadData of both shared-assets files read so far.
            EXPECT_TRUE(console.Contains("\nUnloading 3 unused Assets to reduce memory usage. Loaded Objects now: "));
            EXPECT_TRUE(console.Contains("Total: "));
            EXPECT_TRUE(console.Contains("UnloadTime: "));
        }
        // Flagged to stay loaded: kept with what it references, though the scene goes.
        FindAsset("A")->SetHideFlags(32);
        // Hero and its probe go with scene 1, so the flag alone holds A now, and A in turn holds
        // B.
        LoadAndSettle(2);
        EXPECT_NE(FindAsset("A"), nullptr);
        EXPECT_NE(FindAsset("B"), nullptr);
        // Clearing the flag frees nothing by itself; A and B stay until the next load runs its
        // unloading.
        FindAsset("A")->SetHideFlags(0);
        LoadAndSettle(0);
        EXPECT_EQ(FindAsset("A"), nullptr);
        EXPECT_EQ(FindAsset("B"), nullptr);
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
    }

    // Live components of a class that belong to no game object.
    int ComponentsWithoutGameObject(int classID)
    {
        std::vector<Object*> objects;
        Object::FindObjectsOfType(classID, &objects);
        int count = 0;
        // The cast is unchecked, so callers must pass the ID of a component class.
        for (Object* object : objects)
            count += static_cast<Orlim::Component*>(object)->GetGameObjectPtr() == nullptr;
        return count;
    }

    // Builds the chain Hero, orphan transform, Lost and loads it repeatedly. Components without a
    // game object cannot be reached through one, so the test counts them by class to show that
    // they leave with the scene and that no parent or child keeps a link to them.
    TEST_F(SceneLoadingTest, ADamagedScenesComponentsOfNoGameObjectGoWithTheSceneAndTheirHierarchyLetsGoOfThem)
    {
        {
            // The standard folder's scenes, scene 1 damaged: a probe and a transform whose game object links are
            // gone, the transform still a child of Hero's and the parent of "Lost".
            DataFolderWriter writer(m_Folder);
            writer.AddScene("Assets/Boot.scene");
            writer.AddScene("Assets/Scenes/Level1.scene");
            writer.AddScene("Assets/Scenes/Level2.scene");
            writer.AddComponent(0, writer.CreateGameObject(0, "Boot"), kProbeClassID);
            Orlim::GameObject& hero = writer.CreateGameObject(1, "Hero");
            writer.AddComponent(1, hero, kProbeClassID);
            // Created by class and added straight to the scene, this probe never gets a game
            // object, unlike those made through AddComponent.
            writer.AddSceneObject(1, *writer.Create(kProbeClassID));
            Transform* orphan = static_cast<Transform*>(writer.Create(ClassID(Transform)));
            // Links the orphan below Hero before it is added to the scene; passing it to
            // CreateGameObject further down makes it the parent of "Lost".
            orphan->SetParentInternal(hero.QueryComponent<Transform>());
            writer.AddSceneObject(1, *orphan);
            writer.AddComponent(1, writer.CreateGameObject(1, "Lost", orphan), kProbeClassID);
            writer.AddComponent(2, writer.CreateGameObject(2, "Tree"), kProbeClassID);
            ASSERT_TRUE(writer.Write());
        }
        StartPlayer();
        // Repeats the load to show that nothing piles up: a leftover from one round would raise
        // the counts of the next from 1 to 2. The last round also destroys the orphan by hand.
        for (int round = 0; round < 3; ++round)
        {
            ConsoleLines quiet;
            LoadAndSettle(1);
            ASSERT_EQ(SceneGameObjectNames(), (Names{ "Hero", "Lost" })) << round;
            // The damaged objects must really load, or the zero counts after the next scene would
            // prove nothing.
            EXPECT_EQ(ComponentsWithoutGameObject(kProbeClassID), 1) << round;
            EXPECT_EQ(ComponentsWithoutGameObject(ClassID(Transform)), 1) << round;
            // The hero is deactivated and activated again with the orphan below it: its
            // walks must find only live children.
            Orlim::GameObject* heroObject = FindGameObject("Hero");
            ASSERT_NE(heroObject, nullptr);
            // Both calls walk down the hierarchy, so they pass through the transform that has no
            // game object.
            heroObject->Deactivate(Orlim::kNormalDeactivate);
            heroObject->Activate();
            if (round == 2)
            {
                // Destroyed where it hangs, it leaves its parent and its child behind it whole.
                std::vector<Object*> transforms;
                Object::FindObjectsOfType(ClassID(Transform), &transforms);
                // The list is a snapshot made before the destroy, so the loop depends on that call
                // taking the orphan alone and not the transforms around it; the checks below
                // confirm this.
                for (Object* object : transforms)
                    if (static_cast<Transform*>(object)->GetGameObjectPtr() == nullptr)
                        DestroyObjectHighLevel(object, false);
                Transform* heroTransform = heroObject->QueryComponent<Transform>();
                // The orphan was Hero's only child, so its removal must leave an empty list and
                // not a stale entry.
                EXPECT_EQ(heroTransform->GetChildrenCount(), 0);
                // Lost becomes a root; it is neither destroyed with its parent nor moved up to
                // Hero.
                EXPECT_EQ(FindGameObject("Lost")->QueryComponent<Transform>()->GetParent(), nullptr);
                // Walks the hierarchy again now that the link is cut, which would trip over a
                // child entry left behind.
                heroObject->Deactivate(Orlim::kNormalDeactivate);
                heroObject->Activate();
                EXPECT_EQ(ComponentsWithoutGameObject(ClassID(Transform)), 0);
            }
            LoadAndSettle(2);
            EXPECT_EQ(SceneGameObjectNames(), Names{ "Tree" }) << round;
            EXPECT_EQ(ComponentsWithoutGameObject(kProbeClassID), 0) << round;
            EXPECT_EQ(ComponentsWithoutGameObject(ClassID(Transform)), 0) << round;
            std::vector<Object*> transforms;
            Object::FindObjectsOfType(ClassID(Transform), &transforms);
            // The one left is Tree's. Counting all transforms also catches a survivor of scene 1
            // that still has its game object, which the counts above would miss.
            EXPECT_EQ(transforms.size(), 1u) << round;
        }
    }

    // Calls the collector directly, first with and then without scripting roots, and checks which
    // kinds of object survive though no scene or asset refers to them.
    TEST_F(SceneLoadingTest, CollectionKeepsManagersAndRunTimeGameObjects)
    {
        WriteStandardFolder();
        StartPlayer();
        LoadAndSettle(1);
        // Counts the filled manager slots before any collection; some may be empty, so the number
        // is compared with a later count and not with kManagerCount.
        const int managers = [] { int n = 0; for (int s = 0; s < ManagerContext::kManagerCount; ++s) n += GetManagerFromContext(s) != nullptr; return n; }();
        Orlim::GameObject* bare = static_cast<Orlim::GameObject*>(Object::Produce(1, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Object* orphan = Object::Produce(kTestAssetClassID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        // A script object of no game object, as scripts create them.
        Object* script = Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        // The IDs are read while all three objects are alive. After a collection the pointers may
        // dangle, so the checks look the objects up by ID.
        const int bareID = bare->GetInstanceID(), orphanID = orphan->GetInstanceID(), scriptID = script->GetInstanceID();
        {
            ConsoleLines quiet;
            GarbageCollectSharedAssets(true);
        }
        EXPECT_NE(Object::IDToPointer(bareID), nullptr);
        EXPECT_EQ(Object::IDToPointer(orphanID), nullptr) << "an unreferenced run-time asset goes";
        EXPECT_NE(Object::IDToPointer(scriptID), nullptr) << "with no view of the managed heap, scripts may still hold it";
        {
            ConsoleLines quiet;
            // The same script object that survived the first pass is judged again, so the argument
            // is the only thing that differs.
            GarbageCollectSharedAssets(false);
        }
        EXPECT_EQ(Object::IDToPointer(scriptID), nullptr) << "without scripting roots it is an asset like any other";
        int after = 0;
        // A slot can stay filled after its object has died, so each manager must also still be
        // found under its instance ID.
        for (int s = 0; s < ManagerContext::kManagerCount; ++s)
            after += GetManagerFromContext(s) != nullptr && Object::IDToPointer(GetManagerFromContext(s)->GetInstanceID()) != nullptr;
        EXPECT_EQ(after, managers);
        // Scene 1 is still loaded and its probe refers to A, so neither pass may take it.
        EXPECT_NE(FindAsset("A"), nullptr);
    }

    // Covers an index past the end, an unknown name and a negative index. Each must return null
    // before any operation is queued, so there is nothing to wait for or release.
    TEST_F(SceneLoadingTest, SceneIndexOutsideTheBuildIsRefusedAndTheSceneStays)
    {
        WriteStandardFolder();
        StartPlayer();
        ConsoleLines console;
        // The expectations are set up before the calls that log. They give only the first line of
        // the message; the hint about the menu is checked through the console below.
        ExpectLogged three(LogType_Error, "Level '' (3) couldn't be loaded because it has not been added to the build settings.");
        ExpectLogged nowhere(LogType_Error, "Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings.");
        ExpectLogged negative(LogType_Error, "Level '' (-5) couldn't be loaded because it has not been added to the build settings.");
        // The standard folder has scenes 0 to 2, so 3 is the first index outside it.
        EXPECT_EQ(LoadLevelAsync("", 3, false, false), nullptr);
        EXPECT_EQ(LoadLevelAsync("Nowhere", -1, true, false), nullptr);
        EXPECT_EQ(LoadLevelAsync("", -5, false, false), nullptr);
        EXPECT_TRUE(console.Contains("Level '' (3) couldn't be loaded because it has not been added to the build settings.\n"
                                     "To add a level to the build settings use the menu File->Build Settings..."));
        EXPECT_TRUE(console.Contains("Level 'Nowhere' (-1) couldn't be loaded"));
        // A refused request must not leave the player believing that a load is under way.
        EXPECT_FALSE(IsLoadingScene());
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), 0);
    }

    // Puts a manager of another class in the build settings slot and expects the player to act as
    // if it had no scenes, rather than read the object as build settings.
    TEST_F(SceneLoadingTest, BuildSettingsSlotOfAnotherClassRefusesEveryLoad)
    {
        WriteStandardFolder();
        StartPlayer();
        // Kept so that the slot can be restored at the end.
        Object* build = GetManagerFromContext(kBuildSettingsSlot);
        SetManagerPtrInContext(kBuildSettingsSlot, GetManagerFromContext(kPlayerSettingsSlot));
        ConsoleLines console;
        {
            ExpectLogged refused(LogType_Error, "Level '' (1) couldn't be loaded because it has not been added to the build settings.");
            // Index 1 is valid in this folder, so the refusal comes from the swapped slot alone.
            EXPECT_EQ(LoadLevelAsync("", 1, false, false), nullptr);
        }
        EXPECT_TRUE(console.Contains("Level '' (1) couldn't be loaded because it has not been added to the build settings."));
        EXPECT_EQ(PlayerGetLoadedSceneName(), "");
        EXPECT_EQ(PlayerGetSceneCount(), 0);
        // The checks since the swap are EXPECTs, which carry on after a failure, so this line is
        // reached and later code finds the real build settings again.
        SetManagerPtrInContext(kBuildSettingsSlot, build);
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
    }

    // Breaks the scene files only after the player has started, so that the boot scene is in place
    // and can be seen to stay. The failure must name the file and the system's reason, not blame
    // the build settings.
    TEST_F(SceneLoadingTest, ASceneThatIsADirectoryOrASymlinkLoopOrMissingIsNamedWithTheCause)
    {
        WriteStandardFolder();
        StartPlayer();
        fs::remove(PathOf("level0"));
        fs::create_directory(PathOf("level0"));
        fs::remove(PathOf("level1"));
        // The two links point at each other, level1 to level1.loop and back, so opening either one
        // fails with ELOOP.
        fs::create_symlink("level1.loop", PathOf("level1"));
        fs::create_symlink("level1", PathOf("level1.loop"));
        // The last case takes the directory away: the scene in the build has no file at all.
        struct Case { int index; const char* scene; std::string cause; bool removeFirst; };
        // The index is one above the number in the file name: scene 1 is stored in level0 and
        // scene 2 in level1. The order matters, as the last row removes the directory that the
        // first one needs.
        const Case kCases[] = {
            { 1, "level0", std::string("could not be read: ") + strerror(EISDIR) + ".", false },
            { 2, "level1", std::string("could not be read: ") + strerror(ELOOP) + ".", false },
            { 1, "level0", "does not exist.", true },
        };
        for (const Case& c : kCases)
        {
            if (c.removeFirst)
                fs::remove(PathOf(c.scene));
            ConsoleLines console;
            // Ends just before the path, whose leading folders vary from run to run. For the last
            // case it reads "Level 'level0' (1) couldn't be loaded: the file '", and the cause to
            // find further on is "level0' does not exist.".
            const std::string expected = "Level '" + std::string(c.scene) + "' (" + std::to_string(c.index) + ") couldn't be loaded: the file '";
            const std::string cause = std::string(c.scene) + "' " + c.cause;
            {
                ExpectLogged refused(LogType_Error, expected);
                EXPECT_EQ(LoadLevelAsync("", c.index, false, false), nullptr);
            }
            bool found = false;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Both parts must be in the same line, or the cause might belong to another
            // message.
            for (const std::string& line : console.Lines())
                found = found || (line.rfind(expected, 0) == 0 && line.find(cause) != std::string::npos);
            EXPECT_TRUE(found) << c.scene << " " << ::testing::PrintToString(console.Lines());
            EXPECT_FALSE(console.Contains("has not been added to the build settings")) << c.scene;
        }
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
    }

    // Here the failure shows only once the file is read, after an operation exists. The operation
    // must finish and report it, and the running scene must still be there, which means that it
    // may not be torn down before the new file proves readable.
    TEST_F(SceneLoadingTest, UnreadableSceneFileFailsTheLoadAndKeepsTheScene)
    {
        WriteStandardFolder();
        StartPlayer();
        // Text where a header belongs, a scene file cut short, and a file that went away
        // after the scene was resolved.
        WriteText(PathOf("level1"), "not a serialized file at all, just text long enough for a header");
        // Cuts a good file to its first 60 bytes under a new name, leaving level0 itself whole for
        // the load at the end.
        WriteText(PathOf("level5"), ReadText(PathOf("level0")).substr(0, 60));

        // Each failure is said twice: the file's cause, then the load's.
        struct Case { const char* scene; const char* error; const char* cause; };
        // level7 is never created, which stands for the file that went away.
        const Case kCases[] = {
            { "level1", "Failed to load 'level1' because its serialized file version is higher than what this version of Orlim supports.",
              "level1' was written by a newer version of Orlim than this player reads." },
            { "level5", "Unknown error occurred while loading 'level5'.", "level5' is corrupted." },
            { "level7", "Unknown error occurred while loading 'level7'.", "level7' does not exist." },
        };
        for (const Case& c : kCases)
        {
            // Both ways of loading must end in the same state and the same two messages.
            for (bool sync : { true, false })
            {
                ConsoleLines console;
                ExpectLogged loadFailed(LogType_Error, c.error);
                ExpectLogged fileCause(LogType_Error, c.cause);
                // Goes to the operation directly, because LoadLevelAsync would refuse a missing
                // file before creating one. The 2 passed here must not show up as the loaded
                // scene's index afterwards.
                LoadSceneOperation* operation = LoadSceneOperation::LoadScene(c.scene, "sharedassets2.assets", 2, LoadSceneOperation::kLoadSceneSingle, sync);
                GetPreloadManager().WaitForAllAsyncOperationsToComplete();
                EXPECT_TRUE(operation->IsDone());
                // A failed load still counts as done with full progress, so code that waits on
                // either does not hang; HasLoadFailed() is what tells it from a success.
                EXPECT_TRUE(operation->HasLoadFailed()) << c.scene;
                EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
                operation->Release();
                EXPECT_TRUE(console.Contains(c.error)) << c.scene << " " << ::testing::PrintToString(console.Lines());
                EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" }) << c.scene;
                EXPECT_EQ(PlayerGetLoadedSceneIndex(), 0) << c.scene;
            }
        }
        // The folder's good scenes still load afterwards.
        LoadAndSettle(1);
        // Index 1 is stored in level0, which was only read above, so the load succeeds although
        // level1 now holds plain text.
        EXPECT_EQ(SceneGameObjectNames(), (Names{ "Enemy", "Hero", "HeroChild" }));
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), 1);
    }
}
