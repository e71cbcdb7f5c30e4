// An empty scene's frame of the headless player with the VR module's null device and
// with no VR device at all, alternated in rounds so that load on the machine falls on
// both alike. Anchor (same engine): the frame without a device; the ratio is the null
// device's cost, which should be 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VR/VRModule.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    typedef std::chrono::steady_clock Clock;
    double s_FakeNow = 0.0;
    // Every frame is already late: the limiter never waits.
    double LateClock() { return s_FakeNow += 0.002; }

    double MicrosecondsPerFrame(int frames)
    {
        const Clock::time_point start = Clock::now();
        for (int frame = 0; frame < frames; ++frame)
            PlayerLoop(true);
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
    }
}

int main()
{
    RuntimeInitialize();
    SetIsBatchmode(true);
    char pattern[] = "/tmp/VRNullDeviceBenchmark-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root == nullptr)
        return 1;
    const std::string folder = std::string(root) + "/Empty";
    std::filesystem::create_directories(folder);
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    bool written = false;
    {
        DataFolderWriter writer(folder);
        writer.AddScene("Assets/Benchmark.scene");
        written = writer.Write();
    }
    // The player loads its shaders, the error shader among them, from the built-in resources.
    written = written && WriteBuiltinResources(folder + "/Contents");
    CleanupEngine();
    CleanupPersistentManager();
    if (!written)
        return 1;

    const std::string savedDirectory = File::GetCurrentDirectory();
    if (!PlayerInitEngineNoGraphics(folder, folder + "/Contents") || !PlayerInitEngineGraphics(true))
        return 1;
    PlayerLoadFirstScene();
    if (GetIVRDevice() == nullptr)
    {
        printf("the player made no VR device\n");
        return 1;
    }
    TimeManager& time = *static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    time.SetTimeSource(&LateClock);
    time.ResetTime(true);

    double withDevice = 1e30;
    double withoutDevice = 1e30;
    // Each run plays its frames, the first with the null device, the second with none.
    const int32_t firstFrame = time.GetFrameCount();
    int withRuns = 0, withoutRuns = 0;
    for (int round = 0; round < 5; ++round)
    {
        CreateVRDevice();
        withRuns += GetIVRDevice() != nullptr ? 1 : 0;
        withDevice = std::min(withDevice, MicrosecondsPerFrame(20000));
        CleanupVRModule();
        withoutRuns += GetIVRDevice() == nullptr ? 1 : 0;
        withoutDevice = std::min(withoutDevice, MicrosecondsPerFrame(20000));
        InitializeVRModule();
    }
    RequireWork(time.GetFrameCount() - firstFrame == 5 * 2 * 20000, "%d frames played of %d", time.GetFrameCount() - firstFrame, 5 * 2 * 20000);
    RequireWork(withRuns == 5 && withoutRuns == 5, "%d runs had the null device, %d had none, of 5 each", withRuns, withoutRuns);
    CreateVRDevice();
    printf("empty scene, null VR device:        %.3f us per frame (best of 5 rounds)\n", withDevice);
    printf("anchor (same engine), no VR device: %.3f us per frame\n", withoutDevice);
    printf("ratio (time, null device / none):   %.3f\n", withDevice / withoutDevice);

    PlayerCleanup(true);
    File::SetCurrentDirectory(savedDirectory);
    std::filesystem::remove_all(root);
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
