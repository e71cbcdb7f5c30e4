// Per-call cost of module internal calls as scripts make them: a receiver's
// property getter, a Vector3 returned by value (a constant, and the head
// position of the VR device) and a navigation agent's velocity read from its crowd
// slot, and a box collider's enabled flag, each 10^6 times from a managed loop, next
// to the same loop calling an empty internal call; and an Animator's parameter write
// by id, with the libc allocations and managed heap growth of its loop.
#include <cstdio>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/VR/VRDeviceNull.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Misc/GOCreation.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"
#include "generated/tests/ConventionProbeBindings.h"
#include "Benchmarks/LibcAllocationCounter.h"

namespace
{
    const int kCalls = 1000000;
    const int kRuns = 11;

    struct Loop
    {
        const char* name;
        MonoMethod* method;
        double best;
        double result; // what the loop's last timed run returned (its sum), 0 for none
    };

    // One timed run of a loop, in ns per call; result is what it returned, unboxed.
    double RunLoop(MonoMethod* method, MonoObject* probe, int count, double* result = nullptr)
    {
        void* arguments[] = {probe, &count};
        MonoObject* exception = nullptr;
        BenchmarkClock::time_point start = BenchmarkClock::now();
        MonoObject* returned = mono_runtime_invoke(method, nullptr, arguments, &exception);
        BenchmarkClock::time_point end = BenchmarkClock::now();
        if (result != nullptr)
        {
            *result = 0.0;
            if (returned != nullptr && exception == nullptr)
                *result = mono_object_get_class(returned) == mono_get_int32_class() ? double(*static_cast<int32_t*>(mono_object_unbox(returned)))
                                                                                    : double(*static_cast<float*>(mono_object_unbox(returned)));
        }
        return exception == nullptr ? NanosecondsPer(start, end, count) : -1.0;
    }

    // The loops take turns, so that a machine busy with other work slows all alike;
    // each keeps its best run.
    bool TimeLoops(MonoClass* cases, Loop* loops, int loopCount, MonoObject* probe)
    {
        for (int i = 0; i < loopCount; ++i)
        {
            loops[i].method = mono_class_get_method_from_name(cases, loops[i].name, 2);
            if (!RequireWork(loops[i].method != nullptr && RunLoop(loops[i].method, probe, 1000) >= 0.0, "script loop %s is missing or throws", loops[i].name))
                return false;
            loops[i].best = 0.0;
        }
        for (int run = 0; run < kRuns; ++run)
        {
            for (int i = 0; i < loopCount; ++i)
            {
                const double ns = RunLoop(loops[i].method, probe, kCalls, &loops[i].result);
                RequireWork(ns >= 0.0, "script loop %s threw", loops[i].name);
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

    Loop loops[] = {{"EmptyInternalCalls", nullptr, 0.0, 0.0}, {"ReceiverGetters", nullptr, 0.0, 0.0}, {"Vector3Returns", nullptr, 0.0, 0.0},
                    {"Vector3Constants", nullptr, 0.0, 0.0}};
    if (!TimeLoops(cases, loops, 4, probe))
        return BenchmarkExitStatus();
    // Every call read its value: a million of the probe's number, and of forward's z (1).
    double number = 0.0;
    RunLoop(loops[1].method, probe, 1, &number);
    RequireWork(loops[1].result == double(kCalls) * number, "the receiver getters summed to %.0f, not %d times %.0f", loops[1].result, kCalls, number);
    RequireWork(loops[3].result == double(kCalls), "the Vector3 constants summed to %.0f, not %d", loops[3].result, kCalls);
    const double empty = loops[0].best;
    printf("module internal calls, %d per loop, best of %d\n", kCalls, kRuns);
    printf("anchor: empty internal call: %.2f ns per call\n", empty);
    printf("receiver property getter: %.2f ns per call, %.2f times the anchor (target at most 1.30)\n", loops[1].best, loops[1].best / empty);
    printf("Vector3 returned by value: %.2f ns per call, %.2f times the anchor (target at most 1.30)\n", loops[3].best, loops[3].best / empty);
    // The same return with the VR device's own work: a virtual call to the current device.
    printf("InputTracking.GetLocalPosition: %.2f ns per call, %.2f times the anchor\n", loops[2].best, loops[2].best / empty);

    // An agent in the crowd of a loaded 4 x 4 tile.
    InitializeNavMeshManager();
    SetIsWorldPlaying(true);
    NavMeshData* data = static_cast<NavMeshData*>(Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    data->SetNavMeshParams(NavMeshParams{4.0f, 2.0f, 0.5f, 0.5f, 0.25f});
    const std::vector<uint8_t> block = WriteNavMeshTile(MakeQuadGridTile(0, 0, 4.0f, 2));
    NavMeshTileData tile;
    tile.m_MeshData.assign(block.begin(), block.end());
    data->GetNavMeshTiles().push_back(tile);
    GetNavMeshManager()->LoadData(*data);
    MonoClass* navigation = runtime.ScriptClass("NavMeshBindingCases");
    int unused = 0;
    void* agentArguments[] = {&unused};
    MonoObject* agent = navigation != nullptr ? mono_runtime_invoke(mono_class_get_method_from_name(navigation, "MakeBenchmarkAgent", 1), nullptr, agentArguments, &exception) : nullptr;
    if (agent == nullptr || exception != nullptr)
        return 1;
    const uint32_t agentHandle = mono_gchandle_new(agent, true);
    Loop agentLoops[] = {{"AgentVelocities", nullptr, 0.0, 0.0}};
    if (!TimeLoops(navigation, agentLoops, 1, agent))
        return BenchmarkExitStatus();
    printf("NavMeshAgent.velocity: %.2f ns per call, %.2f times the anchor\n", agentLoops[0].best, agentLoops[0].best / empty);
    mono_gchandle_free(agentHandle);
    DestroyObjectHighLevel(&static_cast<NavMeshAgent*>(Scripting::GetCachedPtrFromScriptingWrapper(agent))->GetGameObject(), false);
    GetNavMeshManager()->PurgeData(*data);
    DestroySingleObject(data);
    CleanupNavMeshManager();
    SetIsWorldPlaying(false);

    // A box collider's enabled flag, read through its wrapper's cached pointer.
    MonoObject* collider = mono_runtime_invoke(mono_class_get_method_from_name(cases, "MakeBenchmarkCollider", 0), nullptr, nullptr, &exception);
    if (collider == nullptr || exception != nullptr)
        return 1;
    const uint32_t colliderHandle = mono_gchandle_new(collider, true);
    Loop colliderLoops[] = {{"ColliderEnabledReads", nullptr, 0.0, 0.0}};
    if (!TimeLoops(cases, colliderLoops, 1, collider))
        return BenchmarkExitStatus();
    RequireWork(colliderLoops[0].result == double(kCalls), "the collider read enabled %.0f times of %d", colliderLoops[0].result, kCalls);
    printf("Collider.enabled: %.2f ns per call, %.2f times the anchor\n", colliderLoops[0].best, colliderLoops[0].best / empty);
    mono_gchandle_free(colliderHandle);
    DestroyObjectHighLevel(&static_cast<Orlim::Component*>(Scripting::GetCachedPtrFromScriptingWrapper(collider))->GetGameObject(), false);

    // An Animator over a two-layer controller; the loop writes its "Speed".
    AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    AnimatorController* controller = static_cast<AnimatorController*>(Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const std::vector<PPtr<AnimationClip> > clips(4, PPtr<AnimationClip>(clip));
    AnimatorControllerWriter::BuildController(*controller, clips);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    Orlim::GameObject& animated = CreateGameObject("Animated", "Transform", "Animator", nullptr);
    Animator& animator = *animated.QueryComponent<Animator>();
    animator.SetController(controller);
    MonoClass* animatorCases = runtime.ScriptClass("AnimatorBindingCases");
    MonoObject* animatorObject = Scripting::ScriptingWrapperFor(&animator);
    const uint32_t animatorHandle = mono_gchandle_new(animatorObject, true);
    Loop animatorLoops[] = {{"FloatWritesByID", nullptr, 0.0, 0.0}};
    if (!RequireWork(animatorCases != nullptr && animator.IsInitialize() && TimeLoops(animatorCases, animatorLoops, 1, animatorObject),
                     "the Animator or its script loop is missing"))
        return BenchmarkExitStatus();
    // The counted run starts from another Speed: what it leaves is its own.
    animator.SetFloat(kinetra::processCRC32("Speed"), 0.0f);
    const int64_t heapBefore = mono_gc_get_used_size();
    g_LibcAllocations = 0;
    g_Counting = true;
    RunLoop(animatorLoops[0].method, animatorObject, kCalls);
    g_Counting = false;
    const int64_t heapAfter = mono_gc_get_used_size();
    float speed = 0.0f;
    animator.GetFloat(kinetra::processCRC32("Speed"), speed);
    RequireWork(speed == 0.5f, "the loop left Speed at %g, not 0.5", double(speed));
    printf("Animator.SetFloat by id: %.2f ns per call, %.2f times the anchor (target at most 1.50); %ld libc allocations, %lld managed heap bytes over %d calls; Speed %.2f\n",
           animatorLoops[0].best, animatorLoops[0].best / empty, g_LibcAllocations.load(), static_cast<long long>(heapAfter - heapBefore), kCalls, double(speed));
    mono_gchandle_free(animatorHandle);
    DestroyObjectHighLevel(&animated, false);
    DestroySingleObject(controller);
    DestroySingleObject(clip);

    mono_gchandle_free(handle);
    SetIVRDevice(nullptr);
    ORLIM_DELETE(device, kMemVR);
    return runtime.Stop(BenchmarkExitStatus());
}
