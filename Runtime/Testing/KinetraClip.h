/*
 * Turns lists of curve segments, samples and constants into a clip that lives in the given
 * allocator. MakeClip fills the three parts of the clip, with MakeStream first packing the
 * streamed curves into time-ordered frames of 32-bit words. The contents are copied, so they may
 * be dropped once the clip is made.
 */
#pragma once

// Clips made in code for tests and benchmarks: streamed curves from their cubic
// segments (the stream framed as the clip builder frames it), dense samples and
// constants, all allocated through the given allocator.

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetratest
{
// One segment, valid from time until the curve's next key. c3 is the value at the key itself and
// c2 the slope there.
struct CubicKey
{
    float time, c0, c1, c2, c3;
};

struct ClipContents
{
    std::vector<std::vector<CubicKey>> streamed; // per curve, keys in time order
    int32_t frameCount = 0;
    uint32_t denseCurveCount = 0;
    float sampleRate = 0.0f;
    float beginTime = 0.0f;
    // Sample f of curve c is at f * denseCurveCount + c, so frameCount * denseCurveCount floats
    // are needed.
    std::vector<float> samples; // frame-major
    std::vector<float> constants;
};

// The stream words of the streamed curves.
inline std::vector<uint32_t> MakeStream(const std::vector<std::vector<CubicKey>>& curves)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    // A frame is the time, the key count, then 20 bytes per key: the curve index and four
    // coefficients.
    auto frame = [&](float time, const std::vector<std::pair<int32_t, CubicKey>>& keys) {
        const int32_t count = int32_t(keys.size());
        put(&time, 4);
        put(&count, 4);
        for (const auto& key : keys)
        {
            put(&key.first, 4);
            // Copies c0 to c3 in one go, which relies on them being adjacent and in this order in
            // CubicKey.
            put(&key.second.c0, 16);
        }
    };
    std::vector<std::pair<int32_t, CubicKey>> opening;
    std::vector<float> times;
    for (size_t c = 0; c < curves.size(); ++c)
    {
        const float first = curves[c].empty() ? 0.0f : curves[c][0].c3;
        opening.push_back({int32_t(c), CubicKey{-FLT_MAX, 0, 0, 0, first}});
        for (const CubicKey& key : curves[c])
            times.push_back(key.time);
    }
    // Gives each curve its first value, or 0 if it has no keys, for times before its first key.
    frame(-FLT_MAX, opening);
    std::sort(times.begin(), times.end());
    // unique drops only neighbouring duplicates, hence the sort. Curves with keys at the same time
    // then share one frame.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    for (float time : times)
    {
        std::vector<std::pair<int32_t, CubicKey>> keys;
        for (size_t c = 0; c < curves.size(); ++c)
            for (const CubicKey& key : curves[c])
                if (key.time == time)
                    keys.push_back({int32_t(c), key});
        frame(time, keys);
    }
    // An empty frame at infinity closes the stream, so a later frame follows any finite time.
    frame(std::numeric_limits<float>::infinity(), {});
    // One curve with one key takes 28 + 28 + 8 bytes, which is 16 words.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words;
}

template<class T>
T* CopyToBlob(kinetra::memory::Allocator& allocator, const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* data = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), 4));
    std::memcpy(data, values.data(), values.size() * sizeof(T));
    return data;
}

inline kinetra::animation::Clip* MakeClip(const ClipContents& contents, kinetra::memory::Allocator& allocator)
{
    using namespace kinetra::animation;
    Clip* clip = CreateClipSimple(0, allocator);
    if (!contents.streamed.empty())
    {
        const std::vector<uint32_t> words = MakeStream(contents.streamed);
        // Counted in words, not bytes.
        clip->m_StreamedClip.dataSize = uint32_t(words.size());
        clip->m_StreamedClip.data.Set(CopyToBlob(allocator, words));
        clip->m_StreamedClip.curveCount = uint32_t(contents.streamed.size());
    }
    clip->m_DenseClip.m_FrameCount = contents.frameCount;
    clip->m_DenseClip.m_CurveCount = contents.denseCurveCount;
    clip->m_DenseClip.m_SampleRate = contents.sampleRate;
    clip->m_DenseClip.m_BeginTime = contents.beginTime;
    clip->m_DenseClip.m_SampleArraySize = uint32_t(contents.samples.size());
    clip->m_DenseClip.m_SampleArray.Set(CopyToBlob(allocator, contents.samples));
    CreateConstantClip(clip->m_ConstantClip, uint32_t(contents.constants.size()), allocator);
    if (!contents.constants.empty())
        std::memcpy(clip->m_ConstantClip.data.Get(), contents.constants.data(), contents.constants.size() * sizeof(float));
    return clip;
}
}
