// Coroutine figures: 10^4 coroutines that each yield null every frame, stepped by
// the headless frame loop; the per-resume cost is the frame's cost above the same
// frame without coroutines, divided by the number of resumes.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <ftw.h>
#include <sys/stat.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    const int kComponents = 100;
    const int kCoroutinesPerComponent = 100;
    const int kFrames = 200;

    double s_Now = 0.0;
    double FakeClock() { return s_Now; }
    void NoSleep(double) {}

    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    template<class T> T* ProduceManager()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    double NanosecondsPerFrame(int frames)
    {
        BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int frame = 0; frame < frames; ++frame)
        {
            s_Now += 1.0 / 64.0;
            PlayerLoop(true);
        }
        return NanosecondsPer(start, BenchmarkClock::now(), frames);
    }
}

int main()
{
    StartObjectModel();
    FileSystem::Start();

    char pattern[] = "/tmp/orlim-coroutine-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string dataFolder = pattern;
    const std::string managed = dataFolder + "/Managed";
    mkdir(managed.c_str(), 0755);
    CopyFile(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", managed + "/OrlimEngine.dll");
    CopyFile(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", managed + "/Assembly-CSharp.dll");
    File::SetCurrentDirectory(dataFolder);
    if (!InitializeMonoFromMain({managed}, dataFolder + "/Contents/Data/Managed/etc", 0, nullptr))
        return 1;
    MonoManager* monoManager = ProduceManager<MonoManager>();
    monoManager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
    monoManager->AwakeFromLoad(kDefaultAwakeFromLoad);

    GfxDevice* device = new GfxDeviceNull();
    SetGfxDevice(device);
    s_Now = 64.0;
    TimeManager* time = ProduceManager<TimeManager>();
    time->SetTimeSource(&FakeClock);
    time->SetSleepFunction(&NoSleep);
    time->SetFixedDeltaTime(1.0f / 64.0f);
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManagerSlot, time);
    DelayedCallManager* delayedCalls = ProduceManager<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManagerSlot, delayedCalls);

    MonoClass* yielder = monoManager->GetMonoClassWithAssemblyName("BenchmarkYielder", "", "Assembly-CSharp.dll");
    std::vector<VezeVezozazuv*> scripts;
    for (int i = 0; i < kComponents; ++i)
    {
        Orlim::GameObject& gameObject = CreateGameObject("Yielder", "Transform", nullptr);
        VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.AddComponentInternal(script);
        script->SetClass(yielder);
        script->AwakeFromLoad(kDefaultAwakeFromLoad);
        scripts.push_back(script);
    }

    NanosecondsPerFrame(20);
    const double empty = NanosecondsPerFrame(kFrames);
    for (VezeVezozazuv* script : scripts)
        for (int i = 0; i < kCoroutinesPerComponent; ++i)
            script->StartCoroutine("Spin", nullptr);
    const int resumes = kComponents * kCoroutinesPerComponent;
    if (Coroutine::GetLiveCount() != resumes)
        printf("expected %d running coroutines, found %d\n", resumes, Coroutine::GetLiveCount());
    NanosecondsPerFrame(20);
    const double loaded = NanosecondsPerFrame(kFrames);

    printf("%d coroutines yielding null, %d frames\n", resumes, kFrames);
    printf("frame without coroutines   %10.0f ns\n", empty);
    printf("frame with coroutines      %10.0f ns\n", loaded);
    printf("per resume                 %10.1f ns (target <= 150)\n", (loaded - empty) / resumes);

    // The game objects stay: the process ends here.
    for (VezeVezozazuv* script : scripts)
        script->StopAllCoroutines();
    delayedCalls->ClearAll();
    SetManagerPtrInContext(kDelayedCallManagerSlot, nullptr);
    DestroySingleObject(delayedCalls);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    SetGfxDevice(nullptr);
    delete device;
    monoManager->MainThreadCleanup();
    DestroySingleObject(monoManager);
    CleanupMono();
    FileSystem::Shutdown();
    nftw(dataFolder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
