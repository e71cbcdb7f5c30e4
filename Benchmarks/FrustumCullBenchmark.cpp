// One camera's culling pass over 10^5 renderers: microseconds per CullScene (jobs per
// list range, node preparation, transform copies into the visible nodes) with the job
// system made for one thread, for one worker and for every worker, beside a plain loop
// of the full box-against-six-planes test over the same boxes in the same run.
#include <sched.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkProcessors.h"
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Tests/CullingTestRenderers.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kRendererCount = 100000;
    const int kRepeats = 40;

    struct Scene
    {
        // The nodes keep raw pointers to these renderers, so each one has its own heap allocation:
        // growth of the vector moves the owning pointers and leaves the renderers where they are.
        std::vector<std::unique_ptr<FixedBoxRenderer>> renderers;
        std::vector<SceneNode> nodes;
        // Runs parallel to nodes: entry i of both describes the same renderer, and the culling
        // pass is given the two arrays with a single count.
        std::vector<AABB> bounds;
        SceneCullingParameters camera;
        // Shared by the camera's culling parameters and the plain loop, which makes their visible
        // counts comparable.
        Plane planes[6];
    };

    // Best of the repeats, and the visible count of the last pass.
    double MicrosecondsPerCull(const Scene& scene, size_t& visible)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            // The clock runs from before the results are constructed until after the inner block
            // destroys them, so set-up and teardown of CullResults count towards each pass.
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            {
                CullResults results;
                SceneCullingParameters& parameters = results.sceneCullParameters;
                // This copies the whole camera set-up over the results' own parameters, so the
                // output pointer and the renderer list have to be filled in after it.
                parameters = scene.camera;
                parameters.cullingOutput = &results.sceneCullingOutput;
                parameters.renderers[kDynamicRenderers] = { scene.bounds.data(), scene.nodes.data(), scene.nodes.size() };
                results.Init(nullptr, parameters.renderers);
                CullScene(parameters, results);
                // The wait comes before the node count is read and before results goes out of
                // scope, as the culling jobs work on it.
                SyncFenceCullResults(results);
                visible = results.nodes.size();
            }
            // Dividing nanoseconds by 1000 gives microseconds: 2,500,000 ns becomes 2500. Keeping
            // the minimum drops passes slowed by other load.
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    cpu_set_t all;
    sched_getaffinity(0, sizeof(all), &all);

    Scene scene;
    // The fixed seed gives the same boxes on every run of a build. C++ leaves the evaluation order
    // of the arguments below open, so another compiler may assign the draws to other axes.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-200, 200), extent(0.2f, 3);
    std::uniform_int_distribution<int> layer(0, 31);
    for (int i = 0; i < kRendererCount; ++i)
    {
        const AABB box(Vector3f(position(random), position(random), position(random)), Vector3f(extent(random), extent(random), extent(random)));
        scene.renderers.emplace_back(new FixedBoxRenderer(box));
        SceneNode node;
        node.renderer = scene.renderers.back().get();
        node.layer = layer(random);
        scene.nodes.push_back(node);
        scene.bounds.push_back(box);
    }
    Matrix4x4f projection, view;
    projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 150);
    // With an identity view the camera sits at the origin, in the middle of boxes spread 200 units
    // each way, so many lie behind it or past the far distance of 150.
    view.SetIdentity();
    scene.camera.worldToClipMatrix = projection * view;
    ExtractProjectionPlanes(scene.camera.worldToClipMatrix, scene.planes);
    SetCullingPlanes(scene.camera, scene.planes, 6);
    // All 32 bits are set, so layers 0 to 31 all pass the mask; the plain loop knows nothing of
    // layers and the counts must agree.
    scene.camera.cullingMask = 0xFFFFFFFFu;
    scene.camera.layerCull = kLayerCullingPlanar;
    scene.camera.cullLights = false;
    // Every layer gets the distance of a plane already in the frustum test, so layer culling does
    // its work without a shorter limit for some layers.
    std::fill(scene.camera.layerCullDistances, scene.camera.layerCullDistances + 32, scene.planes[5].distance);

    size_t visibleOne = 0, visibleWorker = 0, visibleAll = 0;
    // The three set-ups cull the same unchanged scene, and each job system must be in place before
    // its timing starts. One processor leaves no worker beside the main thread, two leave one.
    const unsigned noWorkers = MakeJobSystemOn(FirstProcessors(all, 1));
    const double one = MicrosecondsPerCull(scene, visibleOne);
    const unsigned oneWorker = MakeJobSystemOn(FirstProcessors(all, 2));
    const double worker = MicrosecondsPerCull(scene, visibleWorker);
    const unsigned allWorkers = MakeJobSystemOn(all);
    const double every = MicrosecondsPerCull(scene, visibleAll);

    double anchor = 1e30;
    int visibleAnchor = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        int count = 0;
        for (int i = 0; i < kRendererCount; ++i)
            count += IntersectAABBFrustumFull(scene.bounds[i], scene.planes) ? 1 : 0;
        anchor = std::min(anchor, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        // Storing the count for the later check also keeps the loop's result in use, so the
        // compiler cannot drop the work being timed.
        visibleAnchor = count;
    }

    std::printf("CullScene of %d renderers against one camera (visible nodes with their transforms)\n", kRendererCount);
    std::printf("  one thread (%u workers):  %9.1f us per cull  (%zu visible)\n", noWorkers, one, visibleOne);
    // Speed-up is the one-thread time over this one: 900 us against 500 us prints 1.80.
    std::printf("  %u worker + main thread:   %9.1f us per cull  (%zu visible)  speed-up %.2f\n", oneWorker, worker, visibleWorker, one / worker);
    std::printf("  all %2u workers:           %9.1f us per cull  (%zu visible)  speed-up %.2f\n", allWorkers, every, visibleAll, one / every);
    std::printf("anchor: plain full box-against-planes loop, one thread: %9.1f us per cull  (%d visible)\n", anchor, visibleAnchor);
    // Here a higher figure means a slower cull: 2.00 is twice the plain loop's time.
    std::printf("ratio (one-thread cull / anchor): %.2f\n", one / anchor);
    // Every way found the same renderers, and some.
    RequireWork(visibleAnchor > 0 && visibleOne == size_t(visibleAnchor) && visibleWorker == visibleOne && visibleAll == visibleOne,
                "visible: %zu on one thread, %zu with one worker, %zu with all, %d by the plain loop", visibleOne, visibleWorker, visibleAll, visibleAnchor);

    // A mismatch in the counts does not skip this shutdown.
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
