// The per-frame operations of the animation core on a 55-node humanoid: muscles to
// skeleton and back, local to global, a 3-source blend of 100 values, and a whole
// value array copy beside memcpy of the same bytes (target: ratio at most 2). Every
// timed loop must make no heap allocation: the libc allocator calls and the engine's
// live blocks are counted around them (target 0 for both).
#include <malloc.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

// Every libc allocation of the process passes through here and is counted while a
// timed loop runs.
namespace
{
std::atomic<bool> g_Counting(false);
std::atomic<long> g_LibcAllocations(0);
inline void Count()
{
    if (g_Counting.load(std::memory_order_relaxed))
        g_LibcAllocations.fetch_add(1, std::memory_order_relaxed);
}
}

// The sanitizers bring allocators of their own; there the libc count stays 0.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t size) { Count(); return __libc_malloc(size); }
void* calloc(size_t count, size_t size) { Count(); return __libc_calloc(count, size); }
void* realloc(void* pointer, size_t size) { Count(); return __libc_realloc(pointer, size); }
void* memalign(size_t alignment, size_t size) { Count(); return __libc_memalign(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { Count(); return __libc_memalign(alignment, size); }
int posix_memalign(void** pointer, size_t alignment, size_t size)
{
    Count();
    *pointer = __libc_memalign(alignment, size);
    return *pointer != nullptr ? 0 : 12;
}
}
#endif

namespace
{
using namespace kinetra;

struct Measure
{
    double ns;
    long libc;
    long engine;
};

// ns per call of body over the best of five runs of calls calls each.
template<class Body>
Measure Time(int calls, Body body)
{
    for (int i = 0; i < calls / 10; ++i)
        body(i);
    Measure result = {1e30, 0, 0};
    const long engineBefore = LiveAllocations();
    g_LibcAllocations = 0;
    for (int run = 0; run < 5; ++run)
    {
        g_Counting = true;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        for (int i = 0; i < calls; ++i)
            body(i);
        const BenchmarkClock::time_point end = BenchmarkClock::now();
        g_Counting = false;
        const double ns = NanosecondsPer(start, end, calls);
        if (ns < result.ns)
            result.ns = ns;
    }
    result.libc = g_LibcAllocations.load();
    result.engine = LiveAllocations() - engineBefore;
    return result;
}

void Print(const char* what, const Measure& m)
{
    std::printf("  %-44s %9.1f ns   heap allocations: libc %ld, engine blocks %+ld\n", what, m.ns, m.libc, m.engine);
}

volatile float g_Sink;
}

int main()
{
    RuntimeInitialize();
    {
        memory::KinetraAllocator allocator(kMemAnimation);
        kinetratest::TPoseHumanoid humanoid(allocator);
        const human::Human* human = humanoid.human;
        skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
        skeleton::SkeletonPoseCopy(humanoid.restPose, local);
        human::HumanPose pose;
        for (int i = 0; i < human::kLastDoF; ++i)
            pose.m_DoFArray[i] = 0.5f * std::sin(float(i));
        for (int i = 0; i < hand::s_DoFCount; ++i)
            pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.3f * std::cos(float(i));

        std::printf("Kinetra core on a %u-node humanoid (ns per call, lower is better)\n", humanoid.skeleton->m_Count);
        // The counter itself must see an allocation made inside a timed loop.
        const Measure probe = Time(10, [&](int) {
            void* block = std::malloc(64);
            g_Sink = float(reinterpret_cast<uintptr_t>(block) & 1);
            std::free(block);
        });
        std::printf("  (counter check: a loop that allocates shows libc %ld)\n", probe.libc);
        Print("Human2SkeletonPose (body and both hands)", Time(20000, [&](int i) {
            pose.m_DoFArray[i % human::kLastDoF] += 1e-7f;
            human::Human2SkeletonPose(human, &pose, local);
        }));
        human::HumanPose read;
        Print("Skeleton2HumanPose (body and both hands)", Time(20000, [&](int) {
            human::Skeleton2HumanPose(human, local, &read);
            g_Sink = read.m_DoFArray[7];
        }));
        Print("SkeletonPoseComputeGlobal (whole pose)", Time(100000, [&](int) {
            skeleton::SkeletonPoseComputeGlobal(humanoid.skeleton, local, global);
            g_Sink = global->m_X[54].t.x;
        }));

        // 100 values: 25 positions, 25 rotations, 25 scales, 25 floats.
        uint32_t types[100];
        for (int i = 0; i < 100; ++i)
            types[i] = i < 25 ? kValueTypePosition : i < 50 ? kValueTypeRotation : i < 75 ? kValueTypeScale : kValueTypeFloat;
        ValueArrayConstant* layout = CreateValueArrayConstant(types, 100, allocator);
        ValueArray* sources[3] = {CreateValueArray(layout, allocator), CreateValueArray(layout, allocator), CreateValueArray(layout, allocator)};
        ValueArray* defaults = CreateValueArray(layout, allocator);
        ValueArray* output = CreateValueArray(layout, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
        SetValueMask(mask, true);
        for (int j = 0; j < 3; ++j)
            for (uint32_t i = 0; i < 25; ++i)
            {
                sources[j]->m_PositionValues[i] = ::math::float4(float(i), float(j), 1, 0);
                sources[j]->m_QuaternionValues[i] = ::math::normalizeFast(::math::float4(0.1f * float(j), 0.2f, 0.05f * float(i), 1));
                sources[j]->m_FloatValues[i] = float(i + j);
            }
        const float weights[3] = {0.2f, 0.3f, 0.4f};
        const ValueArray* const blendSources[3] = {sources[0], sources[1], sources[2]};
        Print("ValueArrayBlend (3 sources, 100 values)", Time(100000, [&](int) {
            ValueArrayBlend(defaults, output, blendSources, weights, 3, mask);
            g_Sink = output->m_FloatValues[3];
        }));

        // The anchor copies the same bytes, part by part, with memcpy of sizes known
        // only at run time, as the copy's are.
        const Measure copy = Time(1000000, [&](int) {
            ValueArrayCopy(sources[1], output);
            g_Sink = output->m_FloatValues[5];
        });
        const ValueArray* from = sources[1];
        const Measure anchor = Time(1000000, [&](int) {
            std::memcpy(output->m_PositionValues.Get(), from->m_PositionValues.Get(), from->m_PositionCount * sizeof(::math::float4));
            std::memcpy(output->m_QuaternionValues.Get(), from->m_QuaternionValues.Get(), from->m_QuaternionCount * sizeof(::math::float4));
            std::memcpy(output->m_ScaleValues.Get(), from->m_ScaleValues.Get(), from->m_ScaleCount * sizeof(::math::float4));
            std::memcpy(output->m_FloatValues.Get(), from->m_FloatValues.Get(), from->m_FloatCount * sizeof(float));
            g_Sink = output->m_FloatValues[5];
        });
        Print("ValueArrayCopy (100 values)", copy);
        Print("memcpy of the same bytes (anchor)", anchor);
        std::printf("  ValueArrayCopy / memcpy ratio %.2f (target at most 2)\n", copy.ns / anchor.ns);

        DestroyValueArrayMask(mask, allocator);
        DestroyValueArray(output, allocator);
        DestroyValueArray(defaults, allocator);
        for (ValueArray* source : sources)
            DestroyValueArray(source, allocator);
        DestroyValueArrayConstant(layout, allocator);
        skeleton::DestroySkeletonPose(local, allocator);
        skeleton::DestroySkeletonPose(global, allocator);
    }
    RuntimeCleanup();
    return 0;
}
