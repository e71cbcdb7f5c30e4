// Reflection samples for 10^4 renderers over 32 overlapping cube probes: microseconds
// per pass over all renderers through the manager's flat per-frame arrays, and, as the
// anchor in the same run, the same weighted search reading the probe components and
// their transforms for every renderer (the script-facing lookup).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Testing/TestGameObjects.h"

namespace
{
    const int kRendererCount = 10000;
    const int kProbeCount = 32;
    // Each search makes this many passes and reports its fastest.
    const int kRepeats = 7;

    // Times whole passes, so the divisor 1000 only turns nanoseconds into microseconds: 2500000 ns
    // become 2500 us. Summing the results also keeps the compiler from dropping the searches as
    // unused.
    template<class Pass>
    double MicrosecondsPerPass(Pass pass, float& checksum)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            // Reset in each repeat, so the caller receives the sum of one pass and not of all
            // seven.
            checksum = 0;
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kRendererCount; ++i)
                checksum += pass(i);
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    // The class must be initialized before the manager is fetched and before any probe is
    // activated.
    ReflectionProbes::InitializeClass();
    ReflectionProbes& manager = GetReflectionProbes();

    // The fixed seed gives repeated runs of one build the same probes and bounds.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-40.0f, 40.0f), size(8.0f, 30.0f), extent(0.2f, 2.0f);
    std::uniform_int_distribution<int> importance(0, 2);
    std::vector<Orlim::GameObject*> objects;
    for (int p = 0; p < kProbeCount; ++p)
    {
        // The transform is placed and the probe configured before the object is activated, so the
        // probe goes live with its final values.
        Orlim::GameObject& gameObject = NewGameObjectWithTransform();
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(place(random), place(random) * 0.25f, place(random)));
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(Object::Produce(ReflectionProbe::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        probe->Reset();
        probe->SetBoxSize(Vector3f(size(random), size(random) * 0.5f, size(random)));
        probe->SetImportance(importance(random));
        // True for p = 0, 3 and so on up to 30, which is 11 of the 32 probes.
        probe->SetBoxProjection(p % 3 == 0);
        gameObject.AddComponentInternal(probe);
        gameObject.Activate();
        objects.push_back(&gameObject);
    }
    // Fills the arrays GetSample reads, so it must follow the creation of the probes. It runs
    // once, outside the timing: the sample figure covers lookups, not this refresh.
    manager.UpdateSampleData();

    // Generated ahead of both timings, so the two searches get identical boxes and no random
    // number is drawn inside a pass.
    std::vector<AABB> bounds(kRendererCount);
    for (AABB& box : bounds)
        box = AABB(Vector3f(place(random), place(random) * 0.25f, place(random)), Vector3f(extent(random), extent(random), extent(random)));

    float sampled = 0, searched = 0;
    const double samples = MicrosecondsPerPass([&](int i) {
        ReflectionSample sample;
        manager.GetSample(bounds[size_t(i)], nullptr, kReflectionProbeBlendProbesAndSkybox, sample);
        return sample.weight;
    }, sampled);
    dynamic_array<ReflectionProbeBlendInfo> closest(kMemTempAlloc);
    const double anchor = MicrosecondsPerPass([&](int i) {
        manager.GetClosestProbes(bounds[size_t(i)], nullptr, kReflectionProbeBlendProbesAndSkybox, closest);
        // A renderer that no probe reaches counts as 1, not 0. The comparison of the sums at the
        // end relies on both passes counting such a renderer alike.
        return closest.empty() ? 1.0f : closest[0].weight;
    }, searched);

    std::printf("Reflection samples for %d renderers over %d cube probes (%zu cube entries)\n", kRendererCount, kProbeCount,
                manager.GetCubeData().size());
    std::printf("  samples from the flat per-frame arrays: %9.1f us per pass  (sum of weights %.2f)\n", samples, sampled);
    std::printf("anchor: weighted search over the probe components: %9.1f us per pass  (sum of weights %.2f)\n", anchor, searched);
    // Below 1 means the flat arrays are faster than the component search.
    std::printf("ratio (samples / anchor): %.4f\n", samples / anchor);

    // The same search over the same probes: the two sums of weights agree.
    RequireWork(manager.GetCubeData().size() == size_t(kProbeCount), "the manager holds %zu cube entries of %d probes", manager.GetCubeData().size(), kProbeCount);
    // The tolerance is relative, since float sums over 10000 terms gather rounding: a sum of 8000
    // may differ by 0.8. The first test rejects two sums of zero, which would otherwise agree.
    RequireWork(sampled > 0 && std::fabs(sampled - searched) <= 1e-4f * searched, "the samples' weights sum to %.2f, the search's to %.2f", sampled, searched);

    // The probes are deactivated and destroyed while the runtime is still up, before
    // RuntimeCleanup.
    for (Orlim::GameObject* gameObject : objects)
    {
        gameObject->Deactivate(Orlim::kNormalDeactivate);
        DestroyGameObjectAndComponents(*gameObject);
    }
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
