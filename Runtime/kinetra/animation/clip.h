#pragma once

// A clip's float curves by storage kind: streamed cubic segments in time order,
// densely sampled frames and constants. Curve indices run streamed, dense, then
// constant. The clip is shared and immutable; each player owns a clip memory that
// caches the streamed segments in force, so forward playback reads only the keys
// passed since the previous sample.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"

namespace kinetra
{
struct ValueArrayConstant;
namespace memory { class Allocator; }

namespace animation
{
// Frames of (time, key count n, n × (curve index, c0, c1, c2, c3)), 8 + 20·n bytes
// each; it opens with a frame at the lowest finite time keying every curve and
// closes with one at +infinity keying none.
struct StreamedClip
{
    uint32_t dataSize;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount;

    StreamedClip() : dataSize(0), curveCount(0) {}

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct DenseClip
{
    int32_t m_FrameCount;
    uint32_t m_CurveCount;
    float m_SampleRate;
    float m_BeginTime;
    uint32_t m_SampleArraySize;
    OffsetPtr<float> m_SampleArray; // frame-major

    DenseClip() : m_FrameCount(0), m_CurveCount(0), m_SampleRate(0.0f), m_BeginTime(0.0f), m_SampleArraySize(0) {}

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ConstantClip
{
    uint32_t dataSize;
    OffsetPtr<float> data;

    ConstantClip() : dataSize(0) {}

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The segment in force of one streamed curve: its key time and cubic.
struct StreamedSegment
{
    float time, c0, c1, c2, c3;
};

struct StreamedClipMemory
{
    StreamedSegment* m_Segments;
    int32_t m_SegmentCount;
    float m_Time;
    int32_t m_StreamOffset;

    StreamedClipMemory();
};

struct ClipMemory
{
    StreamedClipMemory m_StreamedClipCache;
    int32_t m_ConstantCount;
    // The motion transform (translation, rotation, scale rows) a muscle clip last worked out at a finite
    // clip time: a step's previous motion is mostly the step before's current one.
    const void* m_MotionClip;
    float m_MotionTime;
    float m_MotionX[12];

    ClipMemory() : m_ConstantCount(0), m_MotionClip(nullptr), m_MotionTime(0.0f), m_MotionX() {}
};

struct ClipOutput
{
    float* m_Values;

    ClipOutput() : m_Values(nullptr) {}
};

struct ClipInput
{
    float m_Time;

    ClipInput() : m_Time(0.0f) {}
};

inline uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataSize;
}

Clip* CreateClipSimple(uint32_t count, memory::Allocator& allocator);
void DestroyClip(Clip* clip, memory::Allocator& allocator);
void DestroyStreamedClip(StreamedClip& clip, memory::Allocator& allocator);
void DestroyDenseClip(DenseClip& clip, memory::Allocator& allocator);
void DestroyConstantClip(ConstantClip& clip, memory::Allocator& allocator);
void CreateConstantClip(ConstantClip& clip, uint32_t count, memory::Allocator& allocator);

ClipMemory* CreateClipMemory(const Clip* clip, memory::Allocator& allocator);
// Only the first valueCount values (at least the streamed and dense ones) are sampled.
ClipMemory* CreateClipMemory(const Clip* clip, int32_t valueCount, memory::Allocator& allocator);
void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
void DestroyStreamedClipMemory(StreamedClipMemory& memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip* clip, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

void EvaluateClip(const Clip* clip, const ClipInput* input, ClipMemory* memory, ClipOutput* output);
float EvaluateClipAtIndex(const Clip* clip, const ClipInput* input, ClipMemory* memory, uint32_t index);

void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time);
void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* values);
float SampleClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, int32_t index, float time);
void SampleClip(const DenseClip& clip, float time, float* values);
float SampleClipAtIndex(const DenseClip& clip, int32_t index, float time);
void SampleClip(const ConstantClip& clip, uint32_t count, float* values);
float SampleClipAtIndex(const ConstantClip& clip, int32_t index);
}
}
