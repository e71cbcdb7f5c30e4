// Culling 10^5 renderer nodes against one camera frustum: microseconds per cull on the
// main thread alone and split over every worker of the job queue, beside a plain loop
// of the full box-against-six-planes test over the same nodes in the same run.
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culling/CullingLoops.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kNodeCount = 100000;
    const int kRepeats = 50;

    struct CullJobs
    {
        const SceneCullingParameters* parameters;
        const SceneNode* nodes;
        const AABB* bounds;
        unsigned chunkCount;
        std::vector<IndexList> lists;

        static void Run(void* userData, unsigned index)
        {
            CullJobs& self = *static_cast<CullJobs*>(userData);
            const unsigned long begin = static_cast<unsigned long>(kNodeCount) * index / self.chunkCount;
            const unsigned long end = static_cast<unsigned long>(kNodeCount) * (index + 1) / self.chunkCount;
            IndexList& list = self.lists[index];
            ProcessIndexListIsNodeVisibleStep1(*self.parameters, self.nodes, begin, end, list);
            ProcessIndexListIsNodeVisibleStep2(*self.parameters, self.nodes, self.bounds, list);
            CullObjectsWithoutUmbra(*self.parameters, self.bounds, list);
        }
    };

    double MicrosecondsPerCull(CullJobs& jobs, bool onWorkers, int& visible)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            if (onWorkers)
            {
                JobFence fence;
                ScheduleJobForEachInternal(fence, &CullJobs::Run, &jobs, jobs.chunkCount, nullptr);
                CompleteFenceInternal(fence);
            }
            else
            {
                for (unsigned i = 0; i < jobs.chunkCount; ++i)
                    CullJobs::Run(&jobs, i);
            }
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        visible = 0;
        for (const IndexList& list : jobs.lists)
            visible += list.size;
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    CreateJobSystem();
    std::vector<SceneNode> nodes(kNodeCount);
    std::vector<AABB> bounds(kNodeCount);
    static int rendererStandIn;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-200, 200), extent(0.2f, 3);
    std::uniform_int_distribution<int> layer(0, 31);
    for (int i = 0; i < kNodeCount; ++i)
    {
        nodes[i].renderer = reinterpret_cast<BaseRenderer*>(&rendererStandIn);
        nodes[i].layer = layer(random);
        bounds[i] = AABB(Vector3f(position(random), position(random), position(random)), Vector3f(extent(random), extent(random), extent(random)));
    }

    SceneCullingParameters parameters;
    Matrix4x4f projection, view;
    projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 150);
    view.SetIdentity();
    parameters.worldToClipMatrix = projection * view;
    Plane planes[6];
    ExtractProjectionPlanes(parameters.worldToClipMatrix, planes);
    SetCullingPlanes(parameters, planes, 6);
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.layerCull = kLayerCullingPlanar;
    std::fill(parameters.layerCullDistances, parameters.layerCullDistances + 32, planes[5].distance);

    const unsigned workers = std::max(1u, GetJobQueueThreadCount());
    CullJobs jobs{ &parameters, nodes.data(), bounds.data(), workers * 4, {} };
    jobs.lists.resize(jobs.chunkCount);
    for (IndexList& list : jobs.lists)
        InitIndexList(list, kNodeCount / jobs.chunkCount + 1);

    int visibleSingle = 0, visibleAll = 0;
    const double single = MicrosecondsPerCull(jobs, false, visibleSingle);
    const double all = MicrosecondsPerCull(jobs, true, visibleAll);

    double anchor = 1e30;
    int visibleAnchor = 0;
    for (int r = 0; r < kRepeats; ++r)
    {
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        int count = 0;
        for (int i = 0; i < kNodeCount; ++i)
            count += IntersectAABBFrustumFull(bounds[i], planes) ? 1 : 0;
        anchor = std::min(anchor, NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        visibleAnchor = count;
    }

    std::printf("frustum cull of %d renderer nodes against one camera\n", kNodeCount);
    std::printf("  main thread only:        %9.1f us per cull  (%d visible)\n", single, visibleSingle);
    std::printf("  %2u workers, %3u jobs:    %9.1f us per cull  (%d visible)  speed-up %.2f\n", workers, jobs.chunkCount, all,
                visibleAll, single / all);
    std::printf("anchor: plain full box-against-planes loop, one thread: %9.1f us per cull  (%d visible)\n", anchor, visibleAnchor);
    std::printf("ratio (main thread cull / anchor): %.2f\n", single / anchor);

    for (IndexList& list : jobs.lists)
        DestroyIndexList(list);
    DestroyJobSystem();
    RuntimeCleanup();
    return 0;
}
