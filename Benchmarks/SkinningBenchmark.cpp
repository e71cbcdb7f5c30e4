// Skinning 10^5 vertices (position, normal, tangent) with 4 bones per vertex on the CPU:
// once on the calling thread and once spread over every job worker as equal ranges,
// in vertices per second, beside a memcpy of the same output bytes in the same run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/MeshSkinningData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Player.h"

namespace
{
    const int kVertexCount = 100000;
    const int kBoneCount = 32;
    const int kRepeats = 9;

    // One interleaved vertex of 40 bytes. Range passes the offsets of the normal and the tangent
    // as plain numbers, so a change of the order or types of these members has to be carried over
    // there.
    struct SkinVertex
    {
        Vector3f position;
        Vector3f normal;
        float tangent[4];
    };

    // Holds the input, the output and the bones for all runs. The infos made by Range point into
    // these vectors, so they must not be resized and the workload has to outlive any job that uses
    // them.
    struct Workload
    {
        std::vector<SkinVertex> source;
        std::vector<SkinVertex> destination;
        std::vector<BoneInfluence> influences;
        Matrix4x4f matrices[kBoneCount];

        Workload() : source(kVertexCount), destination(kVertexCount), influences(kVertexCount)
        {
            for (int v = 0; v < kVertexCount; ++v)
            {
                // A sheet 300 vertices wide with a wave in z. Vertex 777 falls in column 177 and
                // row 2, so it starts at x 1.77 and y 0.02.
                source[v].position = Vector3f(float(v % 300) * 0.01f, float(v / 300) * 0.01f, std::sin(float(v) * 0.001f));
                source[v].normal = Vector3f(0, 0, 1);
                source[v].tangent[0] = 1; source[v].tangent[1] = 0; source[v].tangent[2] = 0; source[v].tangent[3] = 1;
                for (int k = 0; k < 4; ++k)
                {
                    // The weights are 0.1, 0.2, 0.3 and 0.4, which add up to 1, so the skinned
                    // position is a true weighted mean.
                    influences[v].weight[k] = 0.1f * float(k + 1);
                    // Seven neighbouring vertices share their bones, and the steps of 5 keep the
                    // four bones of a vertex distinct. Vertex 777 has 777 / 7 = 111 and uses bones
                    // 15, 20, 25 and 30.
                    influences[v].boneIndex[k] = (v / 7 + k * 5) % kBoneCount;
                }
            }
            for (int b = 0; b < kBoneCount; ++b)
                matrices[b].SetTR(Vector3f(float(b), 0, 0), AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.05f * float(b)));
        }

        // Describes count vertices starting at first, which must be a valid index. Source,
        // destination and influences are advanced together while the bone matrices are shared, so
        // infos over separate ranges write separate memory and can run at the same time.
        SkinMeshInfo Range(int first, int count)
        {
            SkinMeshInfo info;
            info.bonesPerVertex = 4;
            info.skinInfluences = &influences[first];
            info.boneCount = kBoneCount;
            info.srcVertices = reinterpret_cast<const uint8_t*>(&source[first]);
            info.dstVertices = reinterpret_cast<uint8_t*>(&destination[first]);
            info.srcStride = info.dstStride = sizeof(SkinVertex);
            // Byte offsets inside SkinVertex: the position takes 12 bytes and the normal another
            // 12.
            info.normalOffset = 12;
            info.tangentOffset = 24;
            info.deformNormals = info.deformTangents = true;
            info.vertexCount = count;
            info.skinMatrices = matrices;
            return info;
        }
    };

    struct RangeJobs
    {
        std::vector<SkinMeshInfo> ranges;
    };

    // Job entry point: data is the RangeJobs given to the scheduler, and index selects the one
    // range this call skins.
    void SkinRangeJob(void* data, unsigned index)
    {
        DeformSkinnedMesh(static_cast<RangeJobs*>(data)->ranges[index]);
    }

    // Vertices whose skinned position is not the weighted sum of the bones' transforms of it.
    int WrongVertices(const Workload& workload)
    {
        int wrong = 0;
        for (int v = 0; v < kVertexCount; ++v)
        {
            Vector3f expected = Vector3f::zero;
            for (int k = 0; k < 4; ++k)
                expected += workload.matrices[workload.influences[v].boneIndex[k]].MultiplyPoint3(workload.source[v].position) * workload.influences[v].weight[k];
            wrong += Magnitude(workload.destination[v].position - expected) > 1e-4f ? 1 : 0;
        }
        return wrong;
    }

    // Best of several runs, in ms.
    template<class Work>
    double BestMs(Work work)
    {
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e6));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    CreateJobSystem();
    Workload workload;
    const unsigned workers = std::max(1u, GetJobQueueThreadCount());

    const double oneThread = BestMs([&] {
        SkinMeshInfo info = workload.Range(0, kVertexCount);
        DeformSkinnedMesh(info);
    });

    const int wrongOnOne = WrongVertices(workload);
    // Wipes the first result after it has been checked; otherwise the second check could pass on
    // vertices the jobs never wrote.
    std::fill(workload.destination.begin(), workload.destination.end(), SkinVertex());

    RangeJobs jobs;
    // One piece more than there are workers, because the calling thread is counted as taking part
    // while it waits.
    const int pieces = int(workers) + 1;
    for (int i = 0; i < pieces; ++i)
    {
        // Each end is computed by the same formula as the next start, so the ranges meet without
        // gap or overlap. With 3 pieces they are 33333, 33333 and 33334 vertices long.
        const int first = int(int64_t(kVertexCount) * i / pieces), end = int(int64_t(kVertexCount) * (i + 1) / pieces);
        jobs.ranges.push_back(workload.Range(first, end - first));
    }
    // Scheduling and waiting are both timed. The fence has to be completed inside the run, as the
    // next run writes to the same destination.
    const double allWorkers = BestMs([&] {
        JobFence fence;
        ScheduleJobForEachInternal(fence, &SkinRangeJob, &jobs, unsigned(jobs.ranges.size()), nullptr);
        CompleteFenceInternal(fence);
    });

    RequireWork(wrongOnOne == 0 && WrongVertices(workload) == 0, "%d vertices skinned wrong on one thread, %d on the workers", wrongOnOne,
                WrongVertices(workload));

    // The vector is filled when it is made, so its memory has been touched before the copy is
    // timed.
    std::vector<SkinVertex> copy(kVertexCount);
    const double memcpyMs = BestMs([&] { memcpy(copy.data(), workload.destination.data(), sizeof(SkinVertex) * kVertexCount); });

    const size_t bytes = sizeof(SkinVertex) * kVertexCount;
    // Vertices per millisecond divided by 1000 are millions per second: 100000 vertices in 2 ms
    // make 50.
    printf("skin %d vertices, 4 bones, normals and tangents, 1 thread: %8.3f ms  %7.1f M vertices/s\n", kVertexCount, oneThread,
           kVertexCount / oneThread / 1000.0);
    printf("skin %d vertices, 4 bones, normals and tangents, %u workers and the caller: %8.3f ms  %7.1f M vertices/s\n", kVertexCount, workers,
           allWorkers, kVertexCount / allWorkers / 1000.0);
    printf("anchor: memcpy of the same %zu output bytes: %8.3f ms  %7.1f M vertices/s\n", bytes, memcpyMs, kVertexCount / memcpyMs / 1000.0);
    printf("ratio (skinning / memcpy time): 1 thread %.1f, all workers %.1f\n", oneThread / memcpyMs, allWorkers / memcpyMs);
    printf("check: vertex 777 x = %.4f\n", workload.destination[777].position.x);

    // Shutdown runs in the reverse order of the start.
    DestroyJobSystem();
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
