// Curve evaluation, box-frustum culling and ray-triangle tests; prints the time per call.
#include <benchmark/benchmark.h>

#include <vector>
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
        Rand r(3);
        std::vector<AABB> boxes(kCallsPerIteration);
        for (AABB& b : boxes)
            b = AABB(Vector3f(r.GetRange(-150.0f, 150.0f), r.GetRange(-150.0f, 150.0f), r.GetRange(-250.0f, 50.0f)),
                     Vector3f(r.GetFloat() * 5, r.GetFloat() * 5, r.GetFloat() * 5));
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
        Rand r(3);
        std::vector<AABB> boxes(kCallsPerIteration);
        for (AABB& b : boxes)
            b = AABB(Vector3f(r.GetRange(-150.0f, 150.0f), r.GetRange(-150.0f, 150.0f), r.GetRange(-250.0f, 50.0f)),
                     Vector3f(r.GetFloat() * 5, r.GetFloat() * 5, r.GetFloat() * 5));
        int visible = 0;
        for (auto _ : state)
            for (const AABB& b : boxes)
                visible += IntersectAABBPlaneBoundsOptimized(b, optimized, count);
        benchmark::DoNotOptimize(visible);
        SetPerCall(state, kCallsPerIteration);
    }

    void BM_RayTriangle(benchmark::State& state)
    {
        Rand r(4);
        struct Triangle { Vector3f a, b, c; };
        std::vector<Triangle> triangles(kCallsPerIteration);
        for (Triangle& t : triangles)
        {
            const Vector3f center(r.GetRange(-2.0f, 2.0f), r.GetRange(-2.0f, 2.0f), r.GetRange(3.0f, 10.0f));
            t = Triangle{center + RandomUnitVector(r), center + RandomUnitVector(r), center + RandomUnitVector(r)};
        }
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
BENCHMARK(BM_BoxFrustum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxFrustumOptimized)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RayTriangle)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
