// Frame-loop figures of the headless player, booted the way the player boots on
// a written data folder: frames per second on an empty first scene and on one of
// ten thousand game objects, paced as the player paces itself and with the frame
// limiter's wait taken out (the loop's own cost). With a count, the second scene holds
// that many game objects (default 10^4). The empty scene is the anchor of the larger one (same
// engine); the frame loop's anchor outside the engine is another engine playing the same
// scripted scene: HeadlineComparisonBenchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    typedef std::chrono::steady_clock Clock;

    // A clock on which every frame is already late: the limiter never waits.
    double s_FakeNow = 0.0;
    double LateClock() { return s_FakeNow += 0.002; }
    double RealClock() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }
    void RealSleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

    double FramesPerSecond(int frames)
    {
        Clock::time_point start = Clock::now();
        for (int frame = 0; frame < frames; ++frame)
            PlayerLoop(true);
        return frames / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // A first scene of a root with the given number of children.
    bool WriteDataFolder(const std::string& folder, int gameObjects)
    {
        std::filesystem::create_directories(folder);
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            DataFolderWriter writer(folder);
            writer.AddScene("Assets/Benchmark.scene");
            if (gameObjects > 0)
            {
                Orlim::GameObject& root = writer.CreateGameObject(0, "Root");
                for (int i = 1; i < gameObjects; ++i)
                    writer.CreateGameObject(0, "Benchmark object", root.QueryComponent<Transform>());
            }
            written = writer.Write();
        }
        // The player loads its shaders, the error shader among them, from the built-in resources.
        written = written && WriteBuiltinResources(folder + "/Contents");
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // Returns the unpaced microseconds a frame, or a negative figure when the player did not start.
    double Measure(const char* scene, const std::string& dataFolder, int written)
    {
        const std::string savedDirectory = File::GetCurrentDirectory();
        if (!PlayerInitEngineNoGraphics(dataFolder, dataFolder + "/Contents") || !PlayerInitEngineGraphics(true))
        {
            printf("%s: the player could not start\n", scene);
            return -1.0;
        }
        PlayerLoadFirstScene();
        const int objects = Object::FindAllDerivedObjects(Orlim::GameObject::GetClassIDStatic(), nullptr);

        TimeManager& time = *static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
        time.SetSleepFunction(&RealSleep);
        time.SetTimeSource(&RealClock);
        time.ResetTime(true);
        const double paced = FramesPerSecond(1000);
        s_FakeNow = RealClock();
        time.SetTimeSource(&LateClock);
        time.ResetTime(true);
        const int32_t framesBefore = time.GetFrameCount();
        const double unpaced = FramesPerSecond(100000);
        // Every timed frame ran the loop's time step, over the scene as written.
        const int32_t framesPlayed = time.GetFrameCount() - framesBefore;
        RequireWork(framesPlayed >= 100000, "%s: the time manager counted %d of the 100000 unpaced frames", scene, int(framesPlayed));
        RequireWork(objects >= written, "%s: the scene holds %d game objects, not the %d written", scene, objects, written);
        printf("%-20s (%5d game objects) paced %6.0f frames/s   unpaced %9.0f frames/s (%.3f us/frame)\n",
               scene, objects, paced, unpaced, 1e6 / unpaced);

        PlayerCleanup(true);
        File::SetCurrentDirectory(savedDirectory);
        return 1e6 / unpaced;
    }
}

int main(int argc, char** argv)
{
    const int gameObjects = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    RuntimeInitialize();
    SetIsBatchmode(true);
    char pattern[] = "/tmp/PlayerLoopBenchmark-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr)
        return 1;
    const std::string empty = std::string(root) + "/Empty";
    const std::string large = std::string(root) + "/Large";
    if (!WriteDataFolder(empty, 0) || !WriteDataFolder(large, gameObjects))
        return 1;

    // The empty scene is the anchor: the loop's fixed cost, so the ratio is what the objects add.
    const double emptyUs = Measure("empty scene", empty, 0);
    const double largeUs = emptyUs < 0.0 ? -1.0 : Measure("the larger scene", large, gameObjects);
    if (largeUs > 0.0)
        printf("unpaced frame of the larger scene against the empty scene's: time ratio %.2f (%.1f ns a game object beyond it)\n",
               largeUs / emptyUs, (largeUs - emptyUs) * 1e3 / gameObjects);

    std::filesystem::remove_all(root);
    RuntimeCleanup();
    return largeUs > 0.0 ? BenchmarkExitStatus() : 1;
}
