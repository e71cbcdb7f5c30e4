// Curve evaluation, box-frustum culling and ray-triangle tests; prints the time per call
// and, beside each, an anchor measured in the same run: Imath's frustum test and
// line-triangle intersection (library), and for curves a plain Hermite evaluation over the
// same keys found by binary search (floor). Then the time ratio of each pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include <Imath/ImathFrustumTest.h>
#include <Imath/ImathLineAlgo.h>
#include "Benchmarks/BenchmarkSupport.h"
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

    // A benchmark whose timed work did not give what it should is reported as an error,
    // and the program fails.
    void Require(benchmark::State& state, bool ok, const char* name, const char* what)
    {
        if (ok)
            return;
        state.SkipWithError(what);
        RequireWork(false, "%s: %s", name, what);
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
        SetPerCall(state, 1000);
        // The cached evaluation gives what the evaluation without the cache gives. (The
        // checks come before DoNotOptimize, after which g++ may not keep a float as it was.)
        int differing = 0;
        for (float time = 0.0f; time < 60.0f; time += 0.0137f)
        {
            float plain;
            curve.EvaluateWithoutCache(time, plain);
            differing += std::fabs(curve.Evaluate(time) - plain) > 1e-5f;
        }
        Require(state, differing == 0 && std::isfinite(sum) && sum != 0.0f, "BM_CurveEvaluateCached", "cached values differ from the uncached ones");
        benchmark::DoNotOptimize(sum);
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
        SetPerCall(state, 1000);
        Require(state, std::isfinite(sum) && sum != 0.0f, "BM_CurveEvaluateWithoutCache", "the evaluations summed to nothing");
        benchmark::DoNotOptimize(sum);
    }

    // The keys' cubic Hermite at t, the segment found by binary search.
    float Hermite(const std::vector<Keyframe>& keys, float t)
    {
        const auto after = std::upper_bound(keys.begin(), keys.end(), t, [](float time, const Keyframe& key) { return time < key.time; });
        const Keyframe& k1 = after == keys.end() ? keys.back() : *after;
        const Keyframe& k0 = after == keys.begin() ? k1 : *(after - 1);
        const float dt = k1.time - k0.time;
        const float s = dt > 0.0f ? (t - k0.time) / dt : 0.0f;
        const float s2 = s * s, s3 = s2 * s;
        return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * dt * k0.outSlope + (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * dt * k1.inSlope;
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
        SetPerCall(state, 1000);
        // Within the keys the curve is their Hermite, as the floor evaluates it.
        std::vector<Keyframe> keys;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
            keys.push_back(curve.GetKey(i));
        int differing = 0;
        for (float t : times)
            differing += std::fabs(curve.Evaluate(t) - Hermite(keys, t)) > 1e-4f;
        Require(state, differing == 0 && std::isfinite(sum) && sum != 0.0f, "BM_CurveEvaluateRandomTimes", "the curve differs from its keys' Hermite");
        benchmark::DoNotOptimize(sum);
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
                sum += Hermite(keys, t);
        SetPerCall(state, 1000);
        Require(state, std::isfinite(sum) && sum != 0.0f, "BM_CurveEvaluateRandomTimesFloor", "the Hermites summed to nothing");
        benchmark::DoNotOptimize(sum);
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

    // Every iteration found the boxes the full test finds in the view, as many (within a few
    // boxes at its edges for the other tests); and some.
    void RequireVisible(benchmark::State& state, const char* name, int visible, const std::vector<AABB>& boxes)
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        Plane planes[6];
        ExtractFrustumPlanes(projection, planes);
        int inView = 0;
        for (const AABB& b : boxes)
            inView += IntersectAABBFrustumFull(b, planes);
        const long expected = long(inView) * long(state.iterations());
        Require(state, inView > 0 && std::labs(long(visible) - expected) <= long(state.iterations()) * (inView / 500), name, "the boxes found are not those in view");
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
        SetPerCall(state, kCallsPerIteration);
        RequireVisible(state, "BM_BoxFrustum", visible, boxes);
        benchmark::DoNotOptimize(visible);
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
        SetPerCall(state, kCallsPerIteration);
        RequireVisible(state, "BM_BoxFrustumOptimized", visible, boxes);
        benchmark::DoNotOptimize(visible);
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
        SetPerCall(state, kCallsPerIteration);
        RequireVisible(state, "BM_BoxFrustumImath", visible, MakeBoxes());
        benchmark::DoNotOptimize(visible);
    }

    // Every iteration hit the triangles the ray crosses: those whose plane it meets inside
    // all three edges, counted here by the sign of the edges' volumes with the ray.
    void RequireHits(benchmark::State& state, const char* name, int hits)
    {
        int crossed = 0;
        for (const Triangle& t : MakeTriangles())
        {
            // The ray is the z axis from the origin: the triangle's corners as seen along it.
            const float e0 = t.a.x * t.b.y - t.a.y * t.b.x, e1 = t.b.x * t.c.y - t.b.y * t.c.x, e2 = t.c.x * t.a.y - t.c.y * t.a.x;
            crossed += (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
        }
        const long expected = long(crossed) * long(state.iterations());
        Require(state, crossed > 0 && std::labs(long(hits) - expected) <= long(state.iterations()) * (crossed / 500), name, "the hits are not the triangles the ray crosses");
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
        SetPerCall(state, kCallsPerIteration);
        RequireHits(state, "BM_RayTriangleImath", hits);
        benchmark::DoNotOptimize(hits);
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
        SetPerCall(state, kCallsPerIteration);
        RequireHits(state, "BM_RayTriangle", hits);
        benchmark::DoNotOptimize(hits);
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
    return BenchmarkExitStatus();
}
