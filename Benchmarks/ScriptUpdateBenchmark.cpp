// Cost of the engine's Update dispatch to script components with an empty Update,
// run by the Update behaviour manager, next to a bare loop of mono_runtime_invoke over
// the same instances and methods in the same process. Target: the engine at most 0.6
// times the bare cost (it enters the methods directly, without the invoke's lookups).
// With a count, that many components; without, 10^3, 10^4 and 10^5 in one run, so that
// a dispatch cost growing faster than the component count shows. A third loop calls each
// component's Update itself, in the list's order, from a plain array of the components
// (a floor for the walk: the same calls and checks without following the list's links),
// so the growth the list adds shows apart from that of the components' own data. The
// last component of each batch counts its Updates instead: each of the three loops must
// reach it once a round.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace fs = std::filesystem;

namespace
{

    bool QuietConsole(LogType, const char*, va_list) { return false; }

    int ReadUpdates(MonoClass* sentinel)
    {
        int value = 0;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), sentinel), mono_class_get_field_from_name(sentinel, "updates"), &value);
        return value;
    }

    double Median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
}

int main(int argc, char** argv)
{
    const std::vector<int> counts = BenchmarkCounts(argc, argv);

    const fs::path data = fs::temp_directory_path() / ("orlim-script-update-" + std::to_string(getpid()));
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");

    SetLogEntryHandler(&QuietConsole);
    InitializeBatchDelete();
    StartObjectModel();
    FileSystem::Start();
    File::SetCurrentDirectory(data.string());
    if (!InitializeMonoFromMain({(data / "Managed").string()}, (data / "etc").string(), 0, nullptr))
    {
        fprintf(stderr, "The managed runtime did not start\n");
        return 1;
    }
    MonoManager* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    manager->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoClass* klass = manager->GetMonoClassWithAssemblyName("EmptyUpdate", "", "Assembly-CSharp.dll");
    // The last component of each batch counts its Updates: every walk must reach it.
    MonoClass* sentinel = manager->GetMonoClassWithAssemblyName("HostileBystander", "", "Assembly-CSharp.dll");
    SetLogEntryHandler(nullptr);
    if (klass == nullptr || sentinel == nullptr)
    {
        fprintf(stderr, "The benchmark script class is missing\n");
        return 1;
    }

    std::vector<VezeVezozazuv*> scripts;
    std::vector<MonoObject*> instances;
    std::vector<MonoMethod*> methods;
    int sentinels = 0;
    for (int count : counts)
    {
        const size_t added = scripts.size();
        while (scripts.size() < size_t(count))
        {
            Orlim::GameObject& gameObject = CreateGameObject("Scripted", "Transform", nullptr);
            VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            gameObject.AddComponentInternal(script);
            const bool last = scripts.size() + 1 == size_t(count);
            script->SetClass(last ? sentinel : klass);
            sentinels += last ? 1 : 0;
            script->AwakeFromLoad(kDefaultAwakeFromLoad);
            scripts.push_back(script);
        }
        // Start runs before the first Update; get it out of the way.
        GetBehaviourManager().Update();
        for (size_t i = added; i < scripts.size(); ++i)
        {
            instances.push_back(scripts[i]->GetInstance());
            methods.push_back(scripts[i]->GetMethod(kUpdate).monoMethod);
        }

        // About two million calls of each kind at every count.
        const int rounds = std::max(20, 2000000 / count);
        std::vector<double> engine, bare, array;
        int engineWalks = 0, bareWalks = 0, arrayWalks = 0;
        for (int round = 0; round < rounds; ++round)
        {
            // Alternate the two so that both see the same machine state.
            const int before = ReadUpdates(sentinel);
            BenchmarkClock::time_point start = BenchmarkClock::now();
            GetBehaviourManager().Update();
            engine.push_back(NanosecondsPer(start, BenchmarkClock::now(), count));
            const int engineDone = ReadUpdates(sentinel);

            start = BenchmarkClock::now();
            for (int i = 0; i < count; ++i)
            {
                MonoObject* exception = nullptr;
                mono_runtime_invoke(methods[size_t(i)], instances[size_t(i)], nullptr, &exception);
            }
            bare.push_back(NanosecondsPer(start, BenchmarkClock::now(), count));
            const int bareDone = ReadUpdates(sentinel);

            start = BenchmarkClock::now();
            for (int i = 0; i < count; ++i)
                scripts[size_t(i)]->Update();
            array.push_back(NanosecondsPer(start, BenchmarkClock::now(), count));
            engineWalks += engineDone - before;
            bareWalks += bareDone - engineDone;
            arrayWalks += ReadUpdates(sentinel) - bareDone;
        }
        RequireWork(engineWalks == rounds * sentinels && bareWalks == rounds * sentinels && arrayWalks == rounds * sentinels,
                    "%d components, %d rounds: the counting components' Updates ran %d times through the behaviour manager, %d by invoke, "
                    "%d from the array, of %d each",
                    count, rounds, engineWalks, bareWalks, arrayWalks, rounds * sentinels);

        const double engineNs = Median(engine);
        const double bareNs = Median(bare);
        const double arrayNs = Median(array);
        const double engineBest = *std::min_element(engine.begin(), engine.end());
        const double arrayBest = *std::min_element(array.begin(), array.end());
        const double bareBest = *std::min_element(bare.begin(), bare.end());
        printf("Script Update dispatch, %d components, %d alternating rounds\n", count, rounds);
        printf("                                 median     best\n");
        printf("  engine (behaviour manager):   %7.1f  %7.1f ns per call\n", engineNs, engineBest);
        printf("  bare mono_runtime_invoke:     %7.1f  %7.1f ns per call\n", bareNs, bareBest);
        printf("  Update from a plain array:    %7.1f  %7.1f ns per call (floor for the list walk)\n", arrayNs, arrayBest);
        printf("  ratio engine / bare:          %7.2f  %7.2f (target <= 0.60)\n", engineNs / bareNs, engineBest / bareBest);
    }

    SetLogEntryHandler(&QuietConsole);
    for (VezeVezozazuv* script : scripts)
        DestroyObjectHighLevel(script->GetGameObjectPtr(), true);
    manager->MainThreadCleanup();
    DestroySingleObject(manager);
    // The runtime's threads stop now; its root domain goes last, as the player's does at its exit.
    BeginMonoCleanup();
    FileSystem::Shutdown();
    fs::remove_all(data);
    FinishMonoCleanup(BenchmarkExitStatus());
    return BenchmarkExitStatus();
}
