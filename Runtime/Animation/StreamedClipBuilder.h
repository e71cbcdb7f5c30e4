#pragma once

// Turns keyframed curves into the streamed and dense parts of a Kinetra clip. The
// streamed side gathers cubic keys of every curve, sorts them once and emits the key
// stream in one pass; the dense side samples straight into blob memory. Vector and
// rotation curves take 3 and 4 consecutive curve indices.

#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace kinetra
{
namespace memory { class Allocator; }
namespace animation { struct StreamedClip; struct DenseClip; }
}

struct BuildCurveKey
{
    float time;
    int32_t curveIndex;
    float coeff[4]; // a, b, c, d of ((a dt + b) dt + c) dt + d
};

struct StreamedClipBuilder
{
    dynamic_array<BuildCurveKey> keys;
    uint32_t curveCount;

    StreamedClipBuilder() : keys(kMemTempAlloc), curveCount(0) {}
};

StreamedClipBuilder* CreateStreamedClipBuilder(uint32_t curveCount, uint32_t keyCapacity);
void DestroyStreamedClipBuilder(StreamedClipBuilder* builder);

void AddCurveToStreamedClip(StreamedClipBuilder* builder, int firstCurveIndex, const AnimationCurveTpl<float>& curve);
void AddCurveToStreamedClip(StreamedClipBuilder* builder, int firstCurveIndex, const AnimationCurveTpl<Vector3f>& curve);
void AddCurveToStreamedClip(StreamedClipBuilder* builder, int firstCurveIndex, const AnimationCurveTpl<Quaternionf>& curve);
// A step curve; the first key holds from the lowest finite time on.
void AddIntegerCurveToStreamedClip(StreamedClipBuilder* builder, int curveIndex, const float* times, const int32_t* values, int count);
void ConvertCacheToBuildKeys(const AnimationCurve::Cache& cache, int curveIndex, StreamedClipBuilder* builder);

// Sorts the keys (they stay sorted in the builder) and writes the stream into blob memory.
void CreateStreamClipConstant(StreamedClipBuilder* builder, kinetra::animation::StreamedClip& clip, kinetra::memory::Allocator& allocator);

void CreateDenseClip(kinetra::animation::DenseClip& clip, uint32_t curveCount, float begin, float end, float sampleRate, kinetra::memory::Allocator& allocator);
void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int firstCurveIndex, AnimationCurveTpl<float>& curve);
void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int firstCurveIndex, AnimationCurveTpl<Vector3f>& curve);
void AddCurveToDenseClip(kinetra::animation::DenseClip& clip, int firstCurveIndex, AnimationCurveTpl<Quaternionf>& curve);
