// Coroutine figures: coroutines that each yield null every frame, stepped by the
// headless frame loop; the per-resume cost is the frame's cost above the same frame
// without coroutines, divided by the number of resumes. The anchor (raw API) advances
// the same script iterators by hand, MoveNext and Current through mono_runtime_invoke,
// which is the least a resume must do. With a count, that many coroutines; without,
// 10^3, 10^4 and 10^5 in one run.
#include <algorithm>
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
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
    // The coroutines are spread evenly over this many script components, so a run always uses a
    // multiple of 100.
    const int kComponents = 100;
    const int kFrames = 200;

    // The engine's clock during the run. It moves only when NanosecondsPerFrame advances it, so
    // game time per frame is the same however long a frame really takes, and the empty sleep
    // function keeps waiting out of the measurements.
    double s_Now = 0.0;
    double FakeClock() { return s_Now; }
    void NoSleep(double) {}

    void CopyFile(const std::string& from, const std::string& to)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }

    // Callback for nftw, which stops its walk on a non-zero result; remove returns 0 on success,
    // so the walk goes on as long as each deletion works.
    int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    template<class T> T* ProduceManager()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    // Steps the fake clock and runs one player loop per frame, but measures with the real clock.
    // The step of 1/64 s equals the fixed delta time set in main and is exact in binary, so adding
    // it up over thousands of frames collects no rounding error.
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

    // Reads the script class's static counter, which all instances share and which keeps growing
    // through the run; callers therefore compare two readings. A missing field gives -1 at both
    // readings, so the difference is 0 and the checks on the work fail.
    int Resumes(MonoClass* yielder)
    {
        MonoClassField* field = mono_class_get_field_from_name(yielder, "resumes");
        int value = -1;
        if (field != nullptr)
            mono_field_static_get_value(mono_class_vtable(mono_domain_get(), yielder), field, &value);
        return value;
    }

    // Each script's Spin iterator, advanced kFrames times by the embedding API alone.
    double RawNanosecondsPerResume(const std::vector<VezeVezozazuv*>& scripts, MonoClass* yielder, int perScript)
    {
        MonoMethod* spin = mono_class_get_method_from_name(yielder, "Spin", 0);
        MonoClass* enumerator = mono_class_from_name(mono_get_corlib(), "System.Collections", "IEnumerator");
        // Looked up on the interface, because the class that the C# compiler generates for the
        // iterator has no name known here; the concrete methods are found from a live iterator
        // below.
        MonoMethod* moveNext = mono_class_get_method_from_name(enumerator, "MoveNext", 0);
        MonoMethod* current = mono_class_get_method_from_name(enumerator, "get_Current", 0);
        std::vector<MonoObject*> iterators;
        std::vector<uint32_t> handles;
        for (VezeVezozazuv* script : scripts)
            for (int i = 0; i < perScript; ++i)
            {
                MonoObject* exception = nullptr;
                MonoObject* iterator = mono_runtime_invoke(spin, script->GetInstance(), nullptr, &exception);
                if (iterator == nullptr)
                    return 0.0;
                iterators.push_back(iterator);
                // The collector does not scan the vector's heap memory, so without a handle an
                // iterator could be collected between its creation and the timed loop.
                handles.push_back(mono_gchandle_new(iterator, false));
            }
        if (iterators.empty())
            return 0.0;
        // Resolved once and outside the timed span. The first iterator can stand for all of them,
        // since each came from the same Spin method and so has the same class.
        MonoMethod* boundMoveNext = mono_object_get_virtual_method(iterators[0], moveNext);
        MonoMethod* boundCurrent = mono_object_get_virtual_method(iterators[0], current);
        BenchmarkClock::time_point start = BenchmarkClock::now();
        // Goes through every iterator once per frame rather than finishing one before the next, so
        // memory is touched in the same pattern as when the engine steps its coroutines frame by
        // frame.
        for (int frame = 0; frame < kFrames; ++frame)
            for (MonoObject* iterator : iterators)
            {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(boundMoveNext, iterator, nullptr, &exception);
                mono_runtime_invoke(boundCurrent, iterator, nullptr, &exception);
            }
        // 1000 iterators over 200 frames make 200000 resumes, and the time is divided by that
        // number.
        const double ns = NanosecondsPer(start, BenchmarkClock::now(), double(kFrames) * double(iterators.size()));
        for (uint32_t handle : handles)
            mono_gchandle_free(handle);
        return ns;
    }
}

int main(int argc, char** argv)
{
    StartObjectModel();
    FileSystem::Start();

    char pattern[] = "/tmp/orlim-coroutine-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string dataFolder = pattern;
    // The assemblies are copied into a temporary data folder, which then becomes the current
    // directory, so the run writes nothing into the build folder.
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
    // The clock gets its starting value, and the time manager its source, before ResetTime, so
    // that the reset starts from 64 s and not from the real clock.
    s_Now = 64.0;
    TimeManager* time = ProduceManager<TimeManager>();
    time->SetTimeSource(&FakeClock);
    time->SetSleepFunction(&NoSleep);
    time->SetFixedDeltaTime(1.0f / 64.0f);
    time->ResetTime(true);
    // The player loop is given no managers as arguments; the time and delayed call managers are
    // registered in the context before the first frame runs.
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

    for (int count : BenchmarkCounts(argc, argv, kComponents))
    {
        // Integer division: a count of 1050 gives 10 coroutines per component and 1000 in all,
        // which is why the later sums use resumes and not count.
        const int perComponent = count / kComponents;
        const int resumes = kComponents * perComponent;
        // Twenty untimed frames come before each timed stretch, so that first-use costs do not
        // land in the figures.
        NanosecondsPerFrame(20);
        const double empty = NanosecondsPerFrame(kFrames);
        // Read before the coroutines start, because StartCoroutine already runs each one to its
        // first yield and that step is part of the expected total.
        const int before = Resumes(yielder);
        for (VezeVezozazuv* script : scripts)
            for (int i = 0; i < perComponent; ++i)
                script->StartCoroutine("Spin", nullptr);
        // Checked before timing: with fewer coroutines alive, the division by resumes below would
        // make the engine look faster than it is.
        RequireWork(Coroutine::GetLiveCount() == resumes, "expected %d running coroutines, found %d", resumes, Coroutine::GetLiveCount());
        NanosecondsPerFrame(20);
        const double loaded = NanosecondsPerFrame(kFrames);
        // Stopping them returns the loop to an empty state before the raw measurement and the next
        // count's empty frames.
        for (VezeVezozazuv* script : scripts)
            script->StopAllCoroutines();
        NanosecondsPerFrame(2);
        // Each coroutine ran to its first yield when started, then once a frame.
        const int ran = Resumes(yielder) - before;
        // For 1000 coroutines that is 1000 * (1 + 20 + 200) = 221000 resumes. Any other number
        // means that a coroutine ended early, was skipped or ran more than once in a frame.
        RequireWork(ran == resumes * (1 + 20 + kFrames), "the frames resumed the coroutines %d times, not %d", ran, resumes * (1 + 20 + kFrames));
        // Taking off the empty frame leaves the coroutines' share: 150000 ns against 50000 ns with
        // 1000 coroutines is 100 ns per resume.
        const double engine = (loaded - empty) / resumes;
        const int rawBefore = Resumes(yielder);
        const double raw = RawNanosecondsPerResume(scripts, yielder, perComponent);
        // Calling Spin only creates the iterator and runs none of its body, so unlike the engine's
        // total there is no extra first step: 1000 * 200 = 200000.
        RequireWork(Resumes(yielder) - rawBefore == resumes * kFrames, "MoveNext resumed the iterators %d times, not %d", Resumes(yielder) - rawBefore,
                    resumes * kFrames);

        printf("%d coroutines yielding null, %d frames\n", resumes, kFrames);
        printf("  frame without coroutines   %10.0f ns\n", empty);
        printf("  frame with coroutines      %10.0f ns\n", loaded);
        printf("  per resume                 %10.1f ns (target <= 150)\n", engine);
        // The ratio divides times, so a value above 1 says how many times longer the engine's
        // resume takes than the raw one.
        printf("  raw MoveNext + Current     %10.1f ns per resume (anchor), time ratio %.2f\n", raw, engine / raw);
    }

    // The game objects stay: the process ends here.
    delayedCalls->ClearAll();
    // Each context slot is cleared before its manager is destroyed, and the device is unset before
    // its deletion, so the globals do not point at freed objects during the rest of the teardown.
    SetManagerPtrInContext(kDelayedCallManagerSlot, nullptr);
    DestroySingleObject(delayedCalls);
    SetManagerPtrInContext(kTimeManagerSlot, nullptr);
    DestroySingleObject(time);
    SetGfxDevice(nullptr);
    delete device;
    monoManager->MainThreadCleanup();
    DestroySingleObject(monoManager);
    // The runtime's threads stop now; its root domain goes last, as the player's does at its exit.
    BeginMonoCleanup();
    FileSystem::Shutdown();
    // FTW_DEPTH visits a folder's contents before the folder itself, which remove needs because it
    // refuses a folder that is not empty; FTW_PHYS keeps the walk from following symbolic links
    // out of the tree.
    nftw(dataFolder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    FinishMonoCleanup(BenchmarkExitStatus());
    return BenchmarkExitStatus();
}
