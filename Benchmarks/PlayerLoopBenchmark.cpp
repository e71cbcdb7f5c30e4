// Frame-loop figures of the headless player: frames per second on an empty scene
// and on one of ten thousand game objects, paced as the player paces itself and
// with the frame limiter's wait taken out (the loop's own cost).
#include <chrono>
#include <cstdio>
#include <thread>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"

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

    TimeManager* CreateTimeManager(TimeManager::TimeSource source)
    {
        TimeManager* time = static_cast<TimeManager*>(Object::Produce(TimeManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        time->SetTimeSource(source);
        time->SetSleepFunction(&RealSleep);
        time->ResetTime(true);
        SetManagerPtrInContext(kTimeManagerSlot, time);
        return time;
    }

    void DestroyTimeManager(TimeManager* time)
    {
        SetManagerPtrInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
    }

    void Measure(const char* scene)
    {
        TimeManager* time = CreateTimeManager(&RealClock);
        double paced = FramesPerSecond(1000);
        DestroyTimeManager(time);

        s_FakeNow = RealClock();
        time = CreateTimeManager(&LateClock);
        double unpaced = FramesPerSecond(100000);
        DestroyTimeManager(time);
        printf("%-20s paced %6.0f frames/s   unpaced %9.0f frames/s (%.3f us/frame)\n", scene, paced, unpaced, 1e6 / unpaced);
    }
}

int main()
{
    RuntimeInitialize();
    SetIsBatchmode(true);
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics(true);

    Measure("empty scene");
    for (int i = 0; i < 10000; ++i)
        CreateGameObject("Benchmark object", "Transform", nullptr);
    Measure("10^4 game objects");

    CleanupEngine();
    CleanupPersistentManager();
    RuntimeCleanup();
    return 0;
}
