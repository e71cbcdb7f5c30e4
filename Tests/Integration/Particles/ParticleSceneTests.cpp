// A scene with particle systems, written by the project's writers and played by the
// headless player in-process at a fixed frame step.
#include <gtest/gtest.h>

#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/ParticleSystemWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
    // Writes a data folder holding one scene of particle systems, then plays that folder twice in
    // one process, first with the thread limited to two processors and then with the full set.
    // Both runs read time from a shared counter that the test advances by hand, so frame length
    // doesn't depend on how fast the machine is. Each run hands back copies of its particle
    // counts, positions and seeds, which the test compares once both players have been shut down.
    // The folder must be written before the first run, and the processor mask must be set before
    // each run starts the engine.
    const double kFrameStep = 0.016;
    // The player's only source of time: PlayScene sets it back to zero for each run and adds one
    // step before every PlayerLoop call.
    double s_Clock = 0.0;
    double FixedClock() { return s_Clock; }
    void NoSleep(double) {}
    bool Quiet(LogType, const char*, va_list) { return false; }

    // Owns a temporary folder for the length of a test. The process id in the name keeps test
    // processes running side by side apart, and leftovers under the same name are deleted first.
    class ScratchFolder
    {
    public:
        explicit ScratchFolder(const char* name)
        {
            m_Path = fs::temp_directory_path() / std::string("OrlimParticles-").append(name).append("-").append(std::to_string(getpid()));
            fs::remove_all(m_Path);
            fs::create_directories(m_Path / "Data");
        }
        ~ScratchFolder() { fs::remove_all(m_Path); }
        const fs::path& Path() const { return m_Path; }

    private:
        fs::path m_Path;
    };

    // The scene: one system at 10 a second living 5 s, shape off, and eight seeded ones.
    bool WriteParticleFolder(const std::string& dataFolder)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            // The writer lives in an inner block so that it is destroyed before CleanupEngine
            // runs.
            DataFolderWriter writer(dataFolder);
            writer.AddScene("Assets/Particles.scene");
            ParticleSystemWriter particles(writer, 0);
            ParticleSystemSettings steady;
            particles.AddSystem("Steady", Vector3f(0, 0, 0), steady);
            for (int i = 0; i < 8; ++i)
            {
                ParticleSystemSettings seeded;
                // Fixed seeds, 1000 to 1007, are what let two separate runs be compared particle
                // by particle.
                seeded.randomSeed = 1000 + i;
                seeded.rate = 150.0f;
                seeded.startLifetime = 0.5f;
                seeded.gravityModifier = 1.0f;
                // Even-numbered systems simulate in world space and odd ones in local space, so
                // both paths are compared.
                seeded.worldSpace = i % 2 == 0;
                particles.AddSystem("Seeded " + std::to_string(i), Vector3f(float(i), 0, 0), seeded);
            }
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((std::filesystem::path(dataFolder).parent_path() / "Contents").string());
        // Reached whether or not the writing succeeded, because PlayScene starts an engine of its
        // own in this same process.
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    ParticleSystem* FindSystem(const std::string& name)
    {
        std::vector<Object*> systems;
        Object::FindObjectsOfType(ParticleSystem::GetClassIDStatic(), &systems);
        for (Object* object : systems)
        {
            ParticleSystem* system = static_cast<ParticleSystem*>(object);
            if (system->GetGameObject().GetName() == name)
                return system;
        }
        return nullptr;
    }
}

namespace
{
    // What one run leaves behind, held by value so that it outlives the engine that produced it.
    struct SceneRun
    {
        unsigned workers = 0;
        std::vector<int> steadyCounts;
        std::vector<std::vector<Vector3f>> seededPositions;
        std::vector<std::vector<uint32_t>> seededSeeds;
    };

    // Boots the player on the folder, plays it at the fixed step and shuts it down.
    SceneRun PlayScene(const fs::path& root)
    {
        SceneRun run;
        const std::string savedDirectory = File::GetCurrentDirectory();
        s_Clock = 0.0;
        SetIsBatchmode(true);
        EXPECT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
        EXPECT_TRUE(PlayerInitEngineGraphics(true));
        SwitchToBatchmode();
        run.workers = GetJobQueueThreadCount();
        TimeManager& time = GetTimeManager();
        // The clock and the empty sleep go in before the scene loads, so no frame waits on real
        // time.
        time.SetTimeSource(&FixedClock);
        time.SetSleepFunction(&NoSleep);
        PlayerLoadFirstScene();
        PlayerInitState();

        ParticleSystem* steady = FindSystem("Steady");
        EXPECT_NE(steady, nullptr);
        // The fatal gtest assertions need a void function, so a missing system is handled here by
        // an explicit return.
        if (steady == nullptr)
            return run;
        EXPECT_TRUE(steady->IsPlaying()) << "plays on awake";
        // The first frames after start-up take the clock's nominal steps; from then on
        // every frame is one fixed step, and the steady system starts afresh.
        for (int frame = 0; frame < 3; ++frame)
        {
            s_Clock += kFrameStep;
            PlayerLoop(true);
        }
        EXPECT_NEAR(time.GetDeltaTime(), kFrameStep, 1e-5);
        // Drops whatever the three warm-up frames emitted, so the recorded counts begin at zero.
        steady->Stop();
        steady->Clear();
        steady->Play();
        for (int frame = 0; frame < 13; ++frame)
        {
            s_Clock += kFrameStep;
            PlayerLoop(true);
            // Thirteen frames span 0.208 s, far less than the 5 s lifetime, so no particle dies
            // and the count can only grow.
            run.steadyCounts.push_back(steady->GetParticleCount());
        }
        for (int i = 0; i < 8; ++i)
        {
            ParticleSystem* seeded = FindSystem("Seeded " + std::to_string(i));
            EXPECT_NE(seeded, nullptr);
            if (seeded == nullptr)
                continue;
            // The arrays belong to the live system, so they are copied out before PlayerCleanup. A
            // system that isn't found adds no entry, which the size checks in the test then catch.
            const ParticleSystemParticles& ps = seeded->GetParticles();
            run.seededPositions.emplace_back(ps.position.begin(), ps.position.end());
            run.seededSeeds.emplace_back(ps.randomSeed.begin(), ps.randomSeed.end());
        }
        EXPECT_TRUE(PlayerCleanup(false));
        File::SetCurrentDirectory(savedDirectory);
        SetIsBatchmode(false);
        return run;
    }
}

TEST(ParticleScene, HeadlessPlayerEmitsAtTheStoredRateAndSeededSystemsRepeatOnAnyWorkerCount)
{
    ScratchFolder folder("Scene");
    ASSERT_TRUE(WriteParticleFolder((folder.Path() / "Data").string()));
    SetLogEntryHandler(&Quiet);

    // Two usable processors give the job queue one worker.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    cpu_set_t two;
    CPU_ZERO(&two);
    // Picks the first two processors this process may already use, since processors 0 and 1 need
    // not be among them.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
    {
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    // On Linux new threads inherit the mask of the thread that creates them, so it has to be
    // narrowed before the player starts its workers.
    ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
    const SceneRun oneWorker = PlayScene(folder.Path());
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    const SceneRun allWorkers = PlayScene(folder.Path());
    SetLogEntryHandler(nullptr);

    EXPECT_EQ(oneWorker.workers, 1u);
    // Equal counts are allowed, as on a machine with just two usable processors.
    EXPECT_GE(allWorkers.workers, oneWorker.workers);
    // Rate 10 at 0.016 s: the accumulator passes 1 in the seventh frame and 2 in the thirteenth.
    const std::vector<int> kExpected = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2};
    EXPECT_EQ(oneWorker.steadyCounts, kExpected);
    EXPECT_EQ(allWorkers.steadyCounts, kExpected);
    ASSERT_EQ(oneWorker.seededPositions.size(), 8u);
    ASSERT_EQ(allWorkers.seededPositions.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        // Guards against two empty lists passing as equal.
        EXPECT_GT(oneWorker.seededPositions[i].size(), 10u) << i;
        // Vectors compare element by element, so the particles must also come in the same order in
        // both runs.
        EXPECT_TRUE(oneWorker.seededPositions[i] == allWorkers.seededPositions[i]) << i;
        EXPECT_EQ(oneWorker.seededSeeds[i], allWorkers.seededSeeds[i]) << i;
    }
}
