// Scene switches on data folders written by the data-folder writer: what start-up
// loads, single and additive loads, held activation, the scene-was-loaded message,
// the unloading of unused assets behind a single load, and bad input.

#include <cstdio>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Testing/GfxDeviceRecording.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IGISceneManager.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SceneLoading.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tests/Integration/SceneLoading/SceneLoadingFixture.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    typedef std::vector<std::string> Names;

    TEST_F(SceneLoadingTest, WriterLaysOutTheFolderAsAPlayerReadsIt)
    {
        WriteStandardFolder();
        for (const char* file : { "mainData", "level0", "level1", "sharedassets0.assets", "sharedassets1.assets", "sharedassets2.assets" })
            EXPECT_TRUE(OnDisk(PathOf(file))) << file;
        // Three scenes fill mainData, level0 and level1; a level2 would mean that the numbering
        // had slipped by one.
        EXPECT_FALSE(OnDisk(PathOf("level2")));

        // The persistent manager is given bare file names below, which resolve against the current
        // directory. TearDown restores the old one.
        File::SetCurrentDirectory(m_Folder);
        PersistentManager& persistent = GetPersistentManager();
        EXPECT_EQ(persistent.GetClassIDFromPathAndFileID("sharedassets1.assets", 1), 150);
        EXPECT_EQ(persistent.GetClassIDFromPathAndFileID("sharedassets0.assets", 1), 150);
        // A global manager of each settings class this player has, and the scene's objects.
        std::vector<int64_t> ids;
        std::vector<int> classes;
        persistent.GetAllFileIDsAndClassIDsFromPath("mainData", ids, classes);
        // The enumerator is cast to int because the elements of a braced list in a range-for must
        // all have one type.
        for (int classID : { 129, 141, 300, 1, 4, int(kProbeClassID) })
            EXPECT_NE(std::find(classes.begin(), classes.end(), classID), classes.end()) << classID;
    }

    TEST_F(SceneLoadingTest, StartUpLoadsSceneZeroFromMainDataWithoutTheLoadedMessage)
    {
        WriteStandardFolder();
        StartPlayer();
        EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" });
        // The exact comparison also proves the absence of a loaded message, which would be a
        // second entry.
        EXPECT_EQ(ProbeEvents(), Names{ "Boot:Awake" });
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), 0);
        EXPECT_EQ(PlayerGetLoadedSceneName(), "Boot");
        EXPECT_EQ(PlayerGetSceneCount(), 3);
        EXPECT_FALSE(IsLoadingScene());
    }

    // The first pass switches to scene 1 with a load that must complete at once, the second to
    // scene 2 with one that runs over several frames. The second therefore also replaces a scene
    // that was itself loaded by a switch.
    TEST_F(SceneLoadingTest, SingleLoadReplacesTheSceneAndTellsEveryObject)
    {
        WriteStandardFolder();
        StartPlayer();
        for (bool sync : { true, false })
        {
            ProbeEvents().clear();
            const int index = sync ? 1 : 2;
            LoadSceneOperation* operation = LoadLevelAsync("", index, false, sync);
            ASSERT_NE(operation, nullptr);
            if (sync)
            {
                Frame(); // a must-complete load finishes within the next frame
                EXPECT_TRUE(operation->IsDone());
            }
            else
                FramesUntilDone(*operation);
            EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
            operation->Release();
            // A single load queues the unloading of unused assets behind itself, so a finished
            // operation does not mean an idle queue. This drains it before the checks and the next
            // pass.
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();

            EXPECT_EQ(PlayerGetLoadedSceneIndex(), index);
            if (sync)
            {
                // The extra parentheses keep the preprocessor from splitting the braced list at
                // its commas into several macro arguments.
                EXPECT_EQ(SceneGameObjectNames(), (Names{ "Enemy", "Hero", "HeroChild" }));
                EXPECT_EQ(PlayerGetLoadedSceneName(), "Level1");
                // The path is the scene's file in the folder, one number below its index: scene 1
                // is level0.
                EXPECT_EQ(PlayerGetLoadedScenePath(), "level0");
                // Everything awakes before anything hears that the scene was loaded.
                ASSERT_EQ(ProbeEvents().size(), 6u);
                // Three probes give three awakenings and then three messages. Only the kind of
                // each event is checked, so the order among the three objects stays free.
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_NE(ProbeEvents()[i].find(":Awake"), std::string::npos) << ProbeEvents()[i];
                for (size_t i = 3; i < 6; ++i)
                    EXPECT_NE(ProbeEvents()[i].find(":OnLevelWasLoaded 1"), std::string::npos) << ProbeEvents()[i];
            }
            else
            {
                EXPECT_EQ(SceneGameObjectNames(), Names{ "Tree" });
                // Scene 2 has one probe, so here the whole sequence can be compared.
                EXPECT_EQ(ProbeEvents(), (Names{ "Tree:Awake", "Tree:OnLevelWasLoaded 2" }));
            }
        }
    }

    // Records the GI scene manager's calls among the probes' events.
    class RecordingGISceneManager : public IGISceneManager
    {
    public:
        // Written to the same list as the probes' events, which puts these calls in order relative
        // to them.
        void SceneLoadedRuntime(const std::string& scenePath) override { ProbeEvents().push_back("GI:" + scenePath); }
        void Clear() override { ProbeEvents().push_back("GI:Clear"); }
    };

    TEST_F(SceneLoadingTest, GIHearsOfEachLoadedSceneAfterItsObjects)
    {
        RecordingGISceneManager gi;
        // Set before StartPlayer, so that the call for scene 0 is recorded as well.
        SetIGISceneManager(&gi);
        WriteStandardFolder();
        StartPlayer();
        EXPECT_EQ(ProbeEvents(), (Names{ "Boot:Awake", "GI:mainData" }));
        ProbeEvents().clear();
        LoadSceneOperation* operation = LoadLevelAsync("", 2, false, true);
        ASSERT_NE(operation, nullptr);
        Frame();
        operation->Release();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        // The list is compared whole, so a call to Clear during the switch would fail the test
        // too.
        EXPECT_EQ(ProbeEvents(), (Names{ "Tree:Awake", "Tree:OnLevelWasLoaded 2", "GI:level1" }));
        // The recorder is a local object and TearDown runs after it is gone, so it has to be
        // detached here.
        SetIGISceneManager(nullptr);
    }

    TEST_F(SceneLoadingTest, AdditiveLoadKeepsTheSceneAndItsRecord)
    {
        WriteStandardFolder();
        StartPlayer();
        for (bool sync : { true, false })
        {
            ProbeEvents().clear();
            // With the index at -1 the name selects the scene. The second name differs from Level1
            // only in case and must find scene 1, whose file is level0, and not the file called
            // level1, which holds Tree.
            LoadSceneOperation* operation = LoadLevelAsync(sync ? "Level2" : "level1", -1, true, sync);
            ASSERT_NE(operation, nullptr);
            FramesUntilDone(*operation);
            operation->Release();
            EXPECT_FALSE(IsLoadingScene()) << "an additive load queues no unloading behind it";
            // Level2 brings one probe and Level1 three. The count and the check below also show
            // that Boot, already present, neither awakes again nor hears a loaded message.
            EXPECT_EQ(ProbeEvents().size(), sync ? 1u : 3u);
            for (const std::string& event : ProbeEvents())
                EXPECT_NE(event.find(":Awake"), std::string::npos) << event;
        }
        EXPECT_EQ(SceneGameObjectNames(), (Names{ "Boot", "Enemy", "Hero", "HeroChild", "Tree" }));
        // The record still names Boot after two additive loads; only a single load moves it.
        EXPECT_EQ(PlayerGetLoadedSceneIndex(), 0);
        EXPECT_EQ(PlayerGetLoadedSceneName(), "Boot");
    }

    TEST_F(SceneLoadingTest, HeldActivationStaysAtNinetyPercentThenCompletesTheNextFrame)
    {
        WriteStandardFolder();
        StartPlayer();
        LoadSceneOperation* operation = LoadLevelAsync("Level1", -1, false, false);
        ASSERT_NE(operation, nullptr);
        // Has to come before the first Frame, which could otherwise activate the scene as soon as
        // it was loaded.
        operation->SetAllowSceneActivation(false);
        // Performed means that the loading is finished and only the activation is left. How many
        // frames that takes varies, so progress is only bounded here and compared exactly once the
        // state is reached.
        while (operation->GetStatus() != PreloadManagerOperation::kStatusPerformed)
        {
            Frame();
            EXPECT_LE(operation->GetProgress(), 0.9f);
            std::this_thread::yield();
        }
        // Several more frames show that the held state is stable and that the old scene stays
        // untouched all the while.
        for (int frame = 0; frame < 5; ++frame)
        {
            Frame();
            EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f) << frame;
            EXPECT_FALSE(operation->IsDone()) << frame;
            EXPECT_EQ(SceneGameObjectNames(), Names{ "Boot" }) << frame;
        }
        operation->SetAllowSceneActivation(true);
        // Everything is loaded by now, so this single frame must carry out the whole activation.
        Frame();
        EXPECT_TRUE(operation->IsDone());
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        EXPECT_EQ(SceneGameObjectNames(), (Names{ "Enemy", "Hero", "HeroChild" }));
        operation->Release();
    }

    TEST_F(SceneLoadingTest, ObjectsMarkedToSurviveKeepTheirHierarchy)
    {
        WriteStandardFolder();
        StartPlayer();
        LoadSceneOperation* operation = LoadLevelAsync("", 1, false, true);
        FramesUntilDone(*operation);
        operation->Release();
        // Only Hero is marked; HeroChild has to survive through its parent.
        DontDestroyOnLoad(*FindGameObject("Hero"));
        DontDestroyOnLoad(*FindGameObject("Enemy"));
        // Destroyed while still on the list of kept objects, so that the next switch meets an ID
        // without an object. The list goes from two entries to one.
        DestroyObjectHighLevel(FindGameObject("Enemy"));

        ProbeEvents().clear();
        operation = LoadLevelAsync("", 2, false, true);
        FramesUntilDone(*operation);
        operation->Release();
        EXPECT_EQ(SceneGameObjectNames(), (Names{ "Hero", "HeroChild", "Tree" }));
        // The dead entry went; the kept one is still listed for later switches.
        ASSERT_EQ(GetSceneLoading().m_DontDestroyOnLoadIDs.size(), 1u);
        EXPECT_EQ((FindGameObject("Hero")->GetHideFlags() & 4), 0);
        // The kept objects hear about the new scene like its own objects.
        for (const char* event : { "Hero:OnLevelWasLoaded 2", "HeroChild:OnLevelWasLoaded 2", "Tree:OnLevelWasLoaded 2" })
            EXPECT_NE(std::find(ProbeEvents().begin(), ProbeEvents().end(), event), ProbeEvents().end()) << event;
    }
}

namespace
{
    // All seven loads are queued before the first frame, so they wait behind one another and
    // behind the unloading that single loads add.
    TEST_F(SceneLoadingTest, LoadsQueuedBackToBackActivateInQueueOrder)
    {
        WriteStandardFolder();
        StartPlayer();
        struct Step { int index; bool additive; };
        // The last single load decides the outcome. Step five adds Boot, step six replaces
        // everything with scene 1 and step seven adds scene 2, leaving Enemy, Hero, HeroChild and
        // Tree with index 1 on record.
        const Step kSteps[] = { { 1, false }, { 2, true }, { 2, false }, { 1, true }, { 0, true }, { 1, false }, { 2, true } };
        // The second and third rounds start from the two scenes that the round before left, not
        // from Boot alone.
        for (int round = 0; round < 3; ++round)
        {
            std::vector<LoadSceneOperation*> operations;
            for (const Step& step : kSteps)
                operations.push_back(LoadLevelAsync("", step.index, step.additive, false));
            while (IsLoadingScene())
            {
                Frame();
                // Completion follows the queue: no operation is done before one queued earlier.
                for (size_t i = 1; i < operations.size(); ++i)
                    EXPECT_TRUE(!operations[i]->IsDone() || operations[i - 1]->IsDone()) << i;
                std::this_thread::yield();
            }
            // The references are held until here because the loop above asks every operation for
            // its state on each frame.
            for (LoadSceneOperation* operation : operations)
            {
                EXPECT_TRUE(operation->IsDone());
                operation->Release();
            }
            EXPECT_EQ(SceneGameObjectNames(), (Names{ "Enemy", "Hero", "HeroChild", "Tree" })) << round;
            EXPECT_EQ(PlayerGetLoadedSceneIndex(), 1);
        }
    }
}

namespace
{
    struct CountingAudio : IAudio
    {
        void PauseVideoTextures() override { ++pauses; }
        int pauses = 0;
    };

    struct CountingParticles : IParticleSystem
    {
        void SyncJobs() override { ++syncs; }
        int syncs = 0;
    };

    // What a switch resets around the new scene: video paused before the old scene goes,
    // the device's cached state, renderers brought up to date and the quality level
    // applied again. An additive load leaves the device and the video alone.
    TEST_F(SceneLoadingTest, ActivationResetsDeviceStateRenderersAndTheQualityLevel)
    {
        WriteStandardFolder();
        CountingAudio audio;
        CountingParticles particles;
        GfxDeviceRecording device;
        struct Unhook
        {
            ~Unhook()
            {
                SetGfxDevice(nullptr);
                SetIParticleSystem(nullptr);
                SetIAudio(nullptr);
            }
        } unhook;
        SetIAudio(&audio);
        SetIParticleSystem(&particles);
        StartPlayer();
        EXPECT_EQ(audio.pauses, 0);
        EXPECT_GE(particles.syncs, 1) << "start-up brings renderers up to date";

        // Installed only after start-up, so the log holds nothing but the calls made by the
        // switches below.
        SetGfxDevice(&device);
        ASSERT_NE(GetQualitySettingsPtr(), nullptr);
        const int textureQuality = GetQualitySettings().GetCurrent().textureQuality;
        // Moves the limit two away from the quality level's own value, say from 0 to 2. Finding
        // the original value after the switch then proves that the level was applied again.
        Texture::SetMasterTextureLimit(textureQuality + 2, false);
        particles.syncs = 0;
        LoadSceneOperation* operation = LoadLevelAsync("", 1, false, true);
        FramesUntilDone(*operation);
        operation->Release();
        EXPECT_EQ(audio.pauses, 1);
        EXPECT_GE(particles.syncs, 1);
        EXPECT_EQ(Texture::GetMasterTextureLimit(), textureQuality);
        const std::vector<std::string> invalidations = device.GetCallsStartingWith({ "InvalidateState" });
        EXPECT_EQ(invalidations.size(), 1u);

        // Cleared so that the invalidation from the single load is not counted against the
        // additive one.
        device.ClearLog();
        operation = LoadLevelAsync("", 2, true, true);
        FramesUntilDone(*operation);
        operation->Release();
        // The pause count is never reset, so it must stay at the 1 left by the single load.
        EXPECT_EQ(audio.pauses, 1);
        EXPECT_TRUE(device.GetCallsStartingWith({ "InvalidateState" }).empty());

        // Work queued behind the single load has to finish while the device and the counters still
        // exist.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    }
}
