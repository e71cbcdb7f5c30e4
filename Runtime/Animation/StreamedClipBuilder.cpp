#include "Runtime/Animation/StreamedClipBuilder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace
{
    template<class T> struct Components;
    template<> struct Components<float>
    {
        enum { kCount = 1 };
        static const float* Of(const float& v) { return &v; }
        static float* Of(float& v) { return &v; }
    };
    template<> struct Components<Vector3f>
    {
        enum { kCount = 3 };
        static const float* Of(const Vector3f& v) { return v.GetPtr(); }
        static float* Of(Vector3f& v) { return v.GetPtr(); }
    };
    template<> struct Components<Quaternionf>
    {
        enum { kCount = 4 };
        static const float* Of(const Quaternionf& v) { return v.GetPtr(); }
        static float* Of(Quaternionf& v) { return v.GetPtr(); }
    };

    const float kInfinity = std::numeric_limits<float>::infinity();

    void AddKey(StreamedClipBuilder* builder, float time, int curveIndex, float a, float b, float c, float d)
    {
        BuildCurveKey key;
        key.time = time;
        key.curveIndex = curveIndex;
        key.coeff[0] = a;
        key.coeff[1] = b;
        key.coeff[2] = c;
        key.coeff[3] = d;
        builder->keys.push_back(key);
    }

    // The segment cubic of one component; an infinite slope on either side is a step.
    void SegmentCoefficients(float lt, float lv, float lout, float rt, float rv, float rin, float* coeff)
    {
        if (lout == kInfinity || rin == kInfinity)
        {
            coeff[0] = coeff[1] = coeff[2] = 0.0f;
            coeff[3] = lv;
            return;
        }
        const float dx = std::max(rt - lt, 0.0001f);
        const float dy = rv - lv;
        coeff[0] = (dx * lout + dx * rin - 2.0f * dy) / (dx * dx * dx);
        coeff[1] = (3.0f * dy - 2.0f * dx * lout - dx * rin) / (dx * dx);
        coeff[2] = lout;
        coeff[3] = lv;
    }

    template<class T>
    void AddCurve(StreamedClipBuilder* builder, int first, const AnimationCurveTpl<T>& curve)
    {
        typedef Components<T> C;
        const int n = curve.GetKeyCount();
        if (n == 0)
            return;
        const KeyframeTpl<T>& k0 = curve.GetKey(0);
        if (k0.time != -FLT_MAX)
            for (int j = 0; j < C::kCount; ++j)
                AddKey(builder, -FLT_MAX, first + j, 0.0f, 0.0f, 0.0f, C::Of(k0.value)[j]);
        for (int i = 1; i < n; ++i)
        {
            const KeyframeTpl<T>& l = curve.GetKey(i - 1);
            const KeyframeTpl<T>& r = curve.GetKey(i);
            for (int j = 0; j < C::kCount; ++j)
            {
                float coeff[4];
                SegmentCoefficients(l.time, C::Of(l.value)[j], C::Of(l.outSlope)[j], r.time, C::Of(r.value)[j], C::Of(r.inSlope)[j], coeff);
                AddKey(builder, l.time, first + j, coeff[0], coeff[1], coeff[2], coeff[3]);
            }
        }
        const KeyframeTpl<T>& last = curve.GetKey(n - 1);
        for (int j = 0; j < C::kCount; ++j)
            AddKey(builder, last.time, first + j, 0.0f, 0.0f, 0.0f, C::Of(last.value)[j]);
    }

    template<class T>
    void AddDense(kinetra::animation::DenseClip& clip, int first, AnimationCurveTpl<T>& curve)
    {
        typedef Components<T> C;
        float* samples = clip.m_SampleArray.Get();
        if (curve.GetKeyCount() == 0 || samples == nullptr)
            return;
        for (int32_t f = 0; f < clip.m_FrameCount; ++f)
        {
            const float t = float(f) / clip.m_SampleRate + clip.m_BeginTime;
            const T value = curve.EvaluateClamp(t);
            float* frame = samples + size_t(f) * clip.m_CurveCount;
            for (int j = 0; j < C::kCount; ++j)
                frame[first + j] = C::Of(value)[j];
        }
    }

    void PutWord(uint8_t*& cursor, const void* word)
    {
        std::memcpy(cursor, word, 4);
        cursor += 4;
    }
}

StreamedClipBuilder* CreateStreamedClipBuilder(uint32_t curveCount, uint32_t keyCapacity)
{
    StreamedClipBuilder* builder = ORLIM_NEW(StreamedClipBuilder, kMemTempAlloc)();
    builder->curveCount = curveCount;
    if (keyCapacity != 0)
        builder->keys.reserve(keyCapacity);
    return builder;
}

void DestroyStreamedClipBuilder(StreamedClipBuilder* builder)
{
    if (builder != nullptr)
        ORLIM_DELETE(builder, kMemTempAlloc);
}

void AddCurveToStreamedClip(StreamedClipBuilder* builder, int first, const AnimationCurveTpl<float>& curve) { AddCurve(builder, first, curve); }
void AddCurveToStreamedClip(StreamedClipBuilder* builder, int first, const AnimationCurveTpl<Vector3f>& curve) { AddCurve(builder, first, curve); }
void AddCurveToStreamedClip(StreamedClipBuilder* builder, int first, const AnimationCurveTpl<Quaternionf>& curve) { AddCurve(builder, first, curve); }

void AddIntegerCurveToStreamedClip(StreamedClipBuilder* builder, int curveIndex, const float* times, const int32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        AddKey(builder, i == 0 ? -FLT_MAX : times[i], curveIndex, 0.0f, 0.0f, 0.0f, float(values[i]));
}

void ConvertCacheToBuildKeys(const AnimationCurve::Cache& cache, int curveIndex, StreamedClipBuilder* builder)
{
    AddKey(builder, cache.time, curveIndex, cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]);
}

void CreateStreamClipConstant(StreamedClipBuilder* builder, kinetra::animation::StreamedClip& clip, kinetra::memory::Allocator& allocator)
{
    dynamic_array<BuildCurveKey>& keys = builder->keys;
    // Keys of a not-a-number time go last, so the order stays strict and the stream ascending.
    std::sort(keys.begin(), keys.end(), [](const BuildCurveKey& a, const BuildCurveKey& b) {
        const bool aNaN = std::isnan(a.time), bNaN = std::isnan(b.time);
        if (aNaN != bNaN)
            return bNaN;
        if (!aNaN && a.time != b.time)
            return a.time < b.time;
        return a.curveIndex < b.curveIndex;
    });

    // Worst case, every key a frame of its own: the buffer never grows while writing.
    dynamic_array<uint8_t> buffer(28 * (keys.size() + 1), kMemDynamicArray);
    uint8_t* cursor = buffer.data();
    size_t i = 0;
    while (i < keys.size())
    {
        const float time = keys[i].time;
        PutWord(cursor, &time);
        uint8_t* countWord = cursor;
        cursor += 4;
        uint32_t count = 0;
        // A NaN time equals no frame time, so such a key makes a frame of its own.
        do
        {
            PutWord(cursor, &keys[i].curveIndex);
            std::memcpy(cursor, keys[i].coeff, 16);
            cursor += 16;
            ++count;
            ++i;
        } while (i < keys.size() && keys[i].time == time);
        std::memcpy(countWord, &count, 4);
    }
    const uint32_t zero = 0;
    PutWord(cursor, &kInfinity);
    PutWord(cursor, &zero);

    const uint32_t words = uint32_t((cursor - buffer.data()) / 4);
    clip.dataSize = words;
    uint32_t* data = static_cast<uint32_t*>(allocator.Allocate(words * 4u, 4));
    clip.data.Set(data);
    if (data != nullptr)
        std::memcpy(data, buffer.data(), words * 4u);
    clip.curveCount = builder->curveCount;
}

void CreateDenseClip(kinetra::animation::DenseClip& clip, uint32_t curveCount, float begin, float end, float sampleRate, kinetra::memory::Allocator& allocator)
{
    float e = (end - begin) * sampleRate;
    // The largest float below 1: an integral span gets one frame past its end.
    if (e >= 0.0f)
        e += 0.99999994f;
    const int32_t frames = std::max(int32_t(e) + 1, 2);
    clip.m_FrameCount = frames;
    clip.m_CurveCount = curveCount;
    clip.m_SampleRate = sampleRate;
    clip.m_BeginTime = begin;
    const uint32_t samples = uint32_t(frames) * curveCount;
    clip.m_SampleArraySize = samples;
    float* data = samples != 0 ? static_cast<float*>(allocator.Allocate(samples * sizeof(float), 4)) : nullptr;
    if (data != nullptr)
        std::memset(data, 0, samples * sizeof(float));
    clip.m_SampleArray.Set(data);
}

void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int first, AnimationCurveTpl<float>& curve) { AddDense(clip, first, curve); }
void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int first, AnimationCurveTpl<Vector3f>& curve) { AddDense(clip, first, curve); }
void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int first, AnimationCurveTpl<Quaternionf>& curve) { AddDense(clip, first, curve); }
