// Curve evaluation, box-frustum culling and ray-triangle tests; prints the time per call
// and, beside each, an anchor measured in the same run: Imath's frustum test and
// line-triangle intersection (library), and for curves a plain Hermite evaluation over the
// same keys found by binary search (floor). Then the time ratio of each pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <Imath/ImathFrustumTest.h>
#include <Imath/ImathLineAlgo.h>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"

namespace
{
    const int kCallsPerIteration = 1000000;

    void SetPerCall(benchmark::State& state, int callsPerIteration)
    {
        state.SetItemsProcessed(state.iterations() * callsPerIteration);
        state.counters["per_call"] = benchmark::Counter(double(state.iterations()) * callsPerIteration,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    AnimationCurve MakeCurve()
    {
        AnimationCurve curve;
        Rand r(1);
        for (int i = 0; i < 32; ++i)
            curve.AddKey(Keyframe(float(i), r.GetSignedFloat(), r.GetSignedFloat(), r.GetSignedFloat()));
        curve.SetPostInfinity(2);
        return curve;
    }

    // Sampling moves forward in small steps, as animation playback does.
    void BM_CurveEvaluateCached(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve();
        float t = 0.0f, sum = 0.0f;
        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i)
            {
                sum += curve.Evaluate(t);
                t += 0.0137f;
            }
            if (t > 60.0f)
                t = 0.0f;
        }
        benchmark::DoNotOptimize(sum);
        SetPerCall(state, 1000);
    }

    void BM_CurveEvaluateWithoutCache(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve();
        float t = 0.0f, sum = 0.0f;
        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i)
            {
                float v;
                curve.EvaluateWithoutCache(t, v);
                sum += v;
                t += 0.0137f;
            }
            if (t > 60.0f)
                t = 0.0f;
        }
        benchmark::DoNotOptimize(sum);
        SetPerCall(state, 1000);
    }

    // Random times defeat the cache: every call searches and refills it.
    void BM_CurveEvaluateRandomTimes(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve();
        Rand r(2);
        std::vector<float> times(1000);
        for (float& t : times)
            t = r.GetRange(0.0f, 31.0f);
        float sum = 0.0f;
        for (auto _ : state)
            for (float t : times)
                sum += curve.Evaluate(t);
        benchmark::DoNotOptimize(sum);
        SetPerCall(state, 1000);
    }

    // The floor: the keys as a plain array, the segment found by binary search and evaluated
    // as a cubic Hermite, with no cache, wrap modes or stepped tangents.
    void BM_CurveEvaluateRandomTimesFloor(benchmark::State& state)
    {
        AnimationCurve curve = MakeCurve();
        std::vector<Keyframe> keys;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            keys.push_back(curve.GetKey(i));
        Rand r(2);
        std::vector<float> times(1000);
        for (float& t : times)
            t = r.GetRange(0.0f, 31.0f);
        float sum = 0.0f;
        for (auto _ : state)
            for (float t : times)
            {
                const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](float time, const Keyframe& key) { return time < key.time; });
                const Keyframe& k1 = after == keys.end() ? keys.back() : *after;
                const Keyframe& k0 = after == keys.begin() ? k1 : *(after - 1);
                const float dt = k1.time - k0.time;
                const float s = dt > 0.0f ? (t - k0.time) / dt : 0.0f;
                const float s2 = s * s, s3 = s2 * s;
                sum += (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * dt * k0.outSlope + (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * dt * k1.inSlope;
            }
        benchmark::DoNotOptimize(sum);
        SetPerCall(state, 1000);
    }

    std::vector<AABB> MakeBoxes()
    {
        Rand r(3);
        std::vector<AABB> boxes(kCallsPerIteration);
        for (AABB& b : boxes)
            b = AABB(Vector3f(r.GetRange(-150.0f, 150.0f), r.GetRange(-150.0f, 150.0f), r.GetRange(-250.0f, 50.0f)),
                     Vector3f(r.GetFloat() * 5, r.GetFloat() * 5, r.GetFloat() * 5));
        return boxes;
    }

    struct Triangle { Vector3f a, b, c; };

    std::vector<Triangle> MakeTriangles()
    {
        Rand r(4);
        std::vector<Triangle> triangles(kCallsPerIteration);
        for (Triangle& t : triangles)
        {
            const Vector3f center(r.GetRange(-2.0f, 2.0f), r.GetRange(-2.0f, 2.0f), r.GetRange(3.0f, 10.0f));
            t = Triangle{center + RandomUnitVector(r), center + RandomUnitVector(r), center + RandomUnitVector(r)};
        }
        return triangles;
    }

    void ExtractFrustumPlanes(const Matrix4x4f& m, Plane* planes)
    {
        for (int i = 0; i < 3; ++i)
            for (int sign = 0; sign < 2; ++sign)
            {
                const Vector4f r3 = m.GetRow(3), ri = m.GetRow(i);
                const Vector4f p = sign == 0 ? r3 + ri : r3 - ri;
                const float len = Magnitude(Vector3f(p.x, p.y, p.z));
                planes[i * 2 + sign] = Plane(p.x / len, p.y / len, p.z / len, p.w / len);
            }
    }

    void BM_BoxFrustum(benchmark::State& state)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        Plane planes[6];
        ExtractFrustumPlanes(projection, planes);
        const std::vector<AABB> boxes = MakeBoxes();
        int visible = 0;
        for (auto _ : state)
            for (const AABB& b : boxes)
                visible += IntersectAABBFrustumFull(b, planes);
        benchmark::DoNotOptimize(visible);
        SetPerCall(state, kCallsPerIteration);
    }

    void BM_BoxFrustumOptimized(benchmark::State& state)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        Plane planes[6];
        ExtractFrustumPlanes(projection, planes);
        alignas(16) __m128 optimized[8];
        const int count = PrepareOptimizedPlanes(planes, 6, optimized);
        const std::vector<AABB> boxes = MakeBoxes();
        int visible = 0;
        for (auto _ : state)
            for (const AABB& b : boxes)
                visible += IntersectAABBPlaneBoundsOptimized(b, optimized, count);
        benchmark::DoNotOptimize(visible);
        SetPerCall(state, kCallsPerIteration);
    }

    // The same view as Imath's frustum, from the camera at the origin looking down -z.
    void BM_BoxFrustumImath(benchmark::State& state)
    {
        const float top = 0.3f * tanf(30.0f * 3.14159265f / 180.0f), right = top * 1.5f;
        const Imath::Frustum<float> frustum(0.3f, 200.0f, -right, right, top, -top);
        Imath::M44f camera;
        camera.makeIdentity();
        const Imath::FrustumTest<float> test(frustum, camera);
        std::vector<Imath::Box3f> boxes;
        for (const AABB& b : MakeBoxes())
        {
            const Vector3f low = b.GetMin(), high = b.GetMax();
            boxes.push_back(Imath::Box3f(Imath::V3f(low.x, low.y, low.z), Imath::V3f(high.x, high.y, high.z)));
        }
        int visible = 0;
        for (auto _ : state)
            for (const Imath::Box3f& b : boxes)
                visible += test.isVisible(b);
        benchmark::DoNotOptimize(visible);
        SetPerCall(state, kCallsPerIteration);
    }

    void BM_RayTriangleImath(benchmark::State& state)
    {
        struct ImathTriangle { Imath::V3f a, b, c; };
        std::vector<ImathTriangle> triangles;
        for (const Triangle& t : MakeTriangles())
            triangles.push_back({ Imath::V3f(t.a.x, t.a.y, t.a.z), Imath::V3f(t.b.x, t.b.y, t.b.z), Imath::V3f(t.c.x, t.c.y, t.c.z) });
        const Imath::Line3f ray(Imath::V3f(0, 0, 0), Imath::V3f(0, 0, 1));
        int hits = 0;
        for (auto _ : state)
            for (const ImathTriangle& t : triangles)
            {
                Imath::V3f point, barycentric;
                bool front = false;
                hits += Imath::intersect(ray, t.a, t.b, t.c, point, barycentric, front);
            }
        benchmark::DoNotOptimize(hits);
        SetPerCall(state, kCallsPerIteration);
    }

    void BM_RayTriangle(benchmark::State& state)
    {
        const std::vector<Triangle> triangles = MakeTriangles();
        const Ray ray(Vector3f::zero, Vector3f::zAxis);
        int hits = 0;
        for (auto _ : state)
            for (const Triangle& t : triangles)
            {
                float distance;
                hits += IntersectRayTriangle(ray, t.a, t.b, t.c, &distance);
            }
        benchmark::DoNotOptimize(hits);
        SetPerCall(state, kCallsPerIteration);
    }
}

BENCHMARK(BM_CurveEvaluateCached);
BENCHMARK(BM_CurveEvaluateWithoutCache);
BENCHMARK(BM_CurveEvaluateRandomTimes);
BENCHMARK(BM_CurveEvaluateRandomTimesFloor);
BENCHMARK(BM_BoxFrustum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFrustumOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFrustumImath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayTriangleImath)->Unit(benchmark::kMillisecond);

namespace
{
    // The console report, keeping each benchmark's time per iteration for the ratios.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, double> m_Times;
        void ReportRuns(const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns(runs);
            for (const Run& run : runs)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    };
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* kPairs[][3] = {
        { "BM_CurveEvaluateRandomTimes", "BM_CurveEvaluateRandomTimesFloor", "floor" },
        { "BM_BoxFrustum", "BM_BoxFrustumImath", "library" },
        { "BM_BoxFrustumOptimized", "BM_BoxFrustumImath", "library" },
        { "BM_RayTriangle", "BM_RayTriangleImath", "library" },
    };
    for (const auto& pair : kPairs)
        if (reporter.m_Times.count(pair[0]) && reporter.m_Times.count(pair[1]))
            printf("%-32s time ratio against %s (%s): %.2f\n", pair[0], pair[1], pair[2], reporter.m_Times[pair[0]] / reporter.m_Times[pair[1]]);
    benchmark::Shutdown();
    return 0;
}
