// Per-call cost of module internal calls as scripts make them: a receiver's
// property getter and a Vector3 returned by value (a constant, and the head
// position of the VR device), each 10^6 times from a managed loop, next to the
// same loop calling an empty internal call.
#include <cstdio>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/VR/VRDeviceNull.h"
#include "generated/tests/ConventionProbeBindings.h"

namespace
{
    const int kCalls = 1000000;
    const int kRuns = 11;

    struct Loop
    {
        const char* name;
        MonoMethod* method;
        double best;
    };

    // One timed run of a loop, in ns per call.
    double RunLoop(MonoMethod* method, MonoObject* probe, int count)
    {
        void* arguments[] = {probe, &count};
        MonoObject* exception = nullptr;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        return exception == nullptr ? NanosecondsPer(start, end, count) : -1.0;
    }

    // The loops take turns, so that a machine busy with other work slows all alike;
    // each keeps its best run.
    bool TimeLoops(MonoClass* cases, Loop* loops, int loopCount, MonoObject* probe)
    {
        for (int i = 0; i < loopCount; ++i)
        {
            loops[i].method = mono_class_get_method_from_name(cases, loops[i].name, 2);
            if (loops[i].method == nullptr || RunLoop(loops[i].method, probe, 1000) < 0.0)
            {
                printf("script loop %s is missing or throws\n", loops[i].name);
                return false;
            }
            loops[i].best = 0.0;
        }
        for (int run = 0; run < kRuns; ++run)
        {
            for (int i = 0; i < loopCount; ++i)
            {
                const double ns = RunLoop(loops[i].method, probe, kCalls);
                loops[i].best = run == 0 || ns < loops[i].best ? ns : loops[i].best;
            }
        }
        return true;
    }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-module-binding-benchmark-XXXXXX"))
        return 1;
    ExportConventionProbeBindings();
    VRDevice* device = CreateNullVRDevice();
    SetIVRDevice(device);

    MonoClass* cases = runtime.ScriptClass("ModuleBindingCases");
    if (cases == nullptr)
        return 1;
    MonoString* name = scripting_string_new("Benchmark");
    void* makeArguments[] = {name};
    MonoObject* exception = nullptr;
    MonoObject* probe = mono_runtime_invoke(mono_class_get_method_from_name(cases, "MakeProbe", 1), nullptr, makeArguments, &exception);
    if (probe == nullptr || exception != nullptr)
        return 1;
    const uint32_t handle = mono_gchandle_new(probe, true);

    Loop loops[] = {{"EmptyInternalCalls", nullptr, 0.0}, {"ReceiverGetters", nullptr, 0.0}, {"Vector3Returns", nullptr, 0.0}, {"Vector3Constants", nullptr, 0.0}};
    if (!TimeLoops(cases, loops, 4, probe))
        return 1;
    const double empty = loops[0].best;
    printf("module internal calls, %d per loop, best of %d\n", kCalls, kRuns);
    printf("anchor: empty internal call: %.2f ns per call\n", empty);
    printf("receiver property getter: %.2f ns per call, %.2f times the anchor (target at most 1.30)\n", loops[1].best, loops[1].best / empty);
    printf("Vector3 returned by value: %.2f ns per call, %.2f times the anchor (target at most 1.30)\n", loops[3].best, loops[3].best / empty);
    // The same return with the VR device's own work: a virtual call to the current device.
    printf("InputTracking.GetLocalPosition: %.2f ns per call, %.2f times the anchor\n", loops[2].best, loops[2].best / empty);

    mono_gchandle_free(handle);
    SetIVRDevice(nullptr);
    ORLIM_DELETE(device, kMemVR);
    runtime.Stop();
    return 0;
}
