// The clean-up of unused assets with the managed heap's roots: a script holds 10^3, 10^4
// and 10^5 plain managed objects, one in a hundred holding a mesh made at run time, and
// the collection walks them from the script to keep the meshes. The anchor (raw API) is
// the managed runtime's own full collection of the same heap. Alternating, best of each; the walk
// of the managed statics, which every clean-up makes whatever the scripts hold, beside them.
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kRounds = 5;

    int LiveMeshes()
    {
        std::vector<Object*> meshes;
        Object::FindObjectsOfType(43, &meshes);
        return int(meshes.size());
    }

    void Call(VezeVezozazuv& holder, const char* method, int count)
    {
        ScriptingInvocation invocation(holder.GetInstance(), method);
        if (count >= 0)
            invocation.Arguments().AddInt(count);
        invocation.Invoke();
    }

    double MillisecondsOf(void (*work)())
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        work();
        return NanosecondsPer(start, BenchmarkClock::now(), 1e6);
    }

    void CleanUp() { GarbageCollectSharedAssets(true); }
    void NoReport(MonoObject**, unsigned int, void*) {}
    void StaticsOnly()
    {
        LivenessState* state = scripting_liveness_calculation_begin(mono_get_object_class(), 1000, &NoReport, nullptr);
        scripting_liveness_calculation_from_statics(state);
        scripting_liveness_calculation_end(state);
    }
    void CollectManaged() { scripting_gc_collect(scripting_gc_maxgeneration()); }
}

int main(int argc, char** argv)
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-unload-unused-benchmark-XXXXXX"))
        return 1;
    MonoClass* holderClass = runtime.ScriptClass("HeldObjectsHolder");
    if (holderClass == nullptr)
    {
        std::printf("the benchmark scripts are missing\n");
        return 1;
    }
    Orlim::GameObject& gameObject = CreateGameObject("Holder", "Transform", nullptr);
    VezeVezozazuv* holder = static_cast<VezeVezozazuv*>(Object::Produce(114, 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gameObject.AddComponentInternal(holder);
    holder->SetClass(holderClass);
    holder->AwakeFromLoad(kDefaultAwakeFromLoad);
    PrintLoad("before");
    // The collection's console lines would drown the figures: they go, and the figures wait.
    std::string figures;
    LogOutputToSpecificFile("/dev/null");
    for (int count : BenchmarkCounts(argc, argv, 100))
    {
        const int meshesBefore = LiveMeshes();
        Call(*holder, "Hold", count);
        const int held = LiveMeshes() - meshesBefore;
        double cleanUp = 1e30, collect = 1e30, statics = 1e30;
        for (int round = 0; round < kRounds; ++round)
        {
            cleanUp = std::min(cleanUp, MillisecondsOf(&CleanUp));
            collect = std::min(collect, MillisecondsOf(&CollectManaged));
            statics = std::min(statics, MillisecondsOf(&StaticsOnly));
        }
        const int kept = LiveMeshes() - meshesBefore;
        Call(*holder, "LetGo", -1);
        CleanUp();
        const int left = LiveMeshes() - meshesBefore;
        RequireWork(held == (count + 99) / 100 && kept == held, "the script made %d meshes and %d stayed through the clean-ups", held, kept);
        RequireWork(left == 0, "%d meshes stayed once the script let go", left);
        char line[256];
        std::snprintf(line, sizeof(line), "%d managed objects held by a script, %d meshes among them (lower is better)\n", count, held);
        figures += line;
        std::snprintf(line, sizeof(line), "  clean-up of unused assets %9.3f ms   managed full collection (anchor) %9.3f ms   time ratio %.2f\n",
                      cleanUp, collect, cleanUp / collect);
        figures += line;
        std::snprintf(line, sizeof(line), "  of which the walk of every managed static alone %9.3f ms\n", statics);
        figures += line;
    }
    ResetStdout();
    std::fputs(figures.c_str(), stdout);
    PrintLoad("after");
    DestroyObjectHighLevel(&gameObject, true);
    return runtime.Stop(BenchmarkExitStatus());
}
