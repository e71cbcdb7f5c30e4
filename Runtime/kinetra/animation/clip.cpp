// Clip curve sampling: the incremental seek of the streamed part, dense frame
// interpolation and constants.
#include "Runtime/kinetra/animation/clip.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>
#include "Runtime/kinetra/math/float4.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // A frame header is a float time and an int32 key count; a key is an int32 curve index and
    // four float coefficients.
    const size_t kFrameHeaderBytes = 8;
    const size_t kKeyBytes = 20;
    static_assert(sizeof(StreamedSegment) == 20, "the four-wide sampling reads segments as packed rows of five floats");

    inline const uint8_t* StreamBytes(const StreamedClip& clip) { return reinterpret_cast<const uint8_t*>(clip.data.Get()); }

    // Copying the bytes avoids reading the uint32_t stream through a float pointer, which the
    // aliasing rules forbid.
    inline float ReadFloat(const uint8_t* bytes)
    {
        float value;
        std::memcpy(&value, bytes, 4);
        return value;
    }
    inline int32_t ReadInt(const uint8_t* bytes)
    {
        int32_t value;
        std::memcpy(&value, bytes, 4);
        return value;
    }

    // Evaluates the cubic by Horner's scheme, in time since the key, so c3 is the value at the key
    // itself. With time 3, c2 = 2, c3 = 1 and the rest 0, sampling at 3.5 gives 0.5·2 + 1 = 2.
    inline float Cubic(const StreamedSegment& s, float time)
    {
        const float d = time - s.time;
        return ((s.c0 * d + s.c1) * d + s.c2) * d + s.c3;
    }

    // Clears pointer and count together, so a second call finds null and frees nothing.
    template<class T>
    void ReleaseArray(OffsetPtr<T>& pointer, uint32_t& count, memory::Allocator& allocator)
    {
        if (!pointer.IsNull())
            allocator.Deallocate(pointer.Get());
        pointer.Set(nullptr);
        count = 0;
    }
}

// Minus infinity lies before every finite time, so the first seek runs forward from offset 0 and
// fills the cache from the opening frame.
StreamedClipMemory::StreamedClipMemory()
    : m_Segments(nullptr), m_SegmentCount(0), m_Time(-std::numeric_limits<float>::infinity()), m_StreamOffset(0)
{
}

// --- Creation ----------------------------------------------------------------

Clip* CreateClipSimple(uint32_t, memory::Allocator& allocator)
{
    return memory::Construct<Clip>(allocator, 8);
}

void DestroyStreamedClip(StreamedClip& clip, memory::Allocator& allocator) { ReleaseArray(clip.data, clip.dataSize, allocator); }
void DestroyDenseClip(DenseClip& clip, memory::Allocator& allocator) { ReleaseArray(clip.m_SampleArray, clip.m_SampleArraySize, allocator); }
void DestroyConstantClip(ConstantClip& clip, memory::Allocator& allocator) { ReleaseArray(clip.data, clip.dataSize, allocator); }

void DestroyClip(Clip* clip, memory::Allocator& allocator)
{
    if (clip == nullptr)
        return;
    // The arrays go first, because the offset pointers to them live inside the block freed last.
    DestroyStreamedClip(clip->m_StreamedClip, allocator);
    DestroyDenseClip(clip->m_DenseClip, allocator);
    DestroyConstantClip(clip->m_ConstantClip, allocator);
    allocator.Deallocate(clip);
}

// Overwrites the pointer without freeing it, so the clip part must be empty on entry. If
// allocation fails the count is 0, which keeps GetClipCurveCount in step with the data.
void CreateConstantClip(ConstantClip& clip, uint32_t count, memory::Allocator& allocator)
{
    float* values = memory::ConstructArray<float>(allocator, count, 4);
    clip.dataSize = values != nullptr ? count : 0;
    clip.data.Set(values);
}

// The segments hold nothing usable until the first SeekClip has applied the opening frame.
void CreateStreamedClipMemory(const StreamedClip& clip, StreamedClipMemory& memory, memory::Allocator& allocator)
{
    memory.m_Segments = memory::ConstructArray<StreamedSegment>(allocator, clip.curveCount, 4);
    memory.m_SegmentCount = memory.m_Segments != nullptr ? int32_t(clip.curveCount) : 0;
    memory.m_Time = -std::numeric_limits<float>::infinity();
    memory.m_StreamOffset = 0;
}

void DestroyStreamedClipMemory(StreamedClipMemory& memory, memory::Allocator& allocator)
{
    memory::Release(allocator, memory.m_Segments);
    memory.m_Segments = nullptr;
    memory.m_SegmentCount = 0;
}

ClipMemory* CreateClipMemory(const Clip* clip, memory::Allocator& allocator)
{
    return CreateClipMemory(clip, int32_t(GetClipCurveCount(*clip)), allocator);
}

ClipMemory* CreateClipMemory(const Clip* clip, int32_t valueCount, memory::Allocator& allocator)
{
    ClipMemory* memory = memory::Construct<ClipMemory>(allocator, 8);
    if (memory == nullptr)
        return nullptr;
    CreateStreamedClipMemory(clip->m_StreamedClip, memory->m_StreamedClipCache, allocator);
    // Fewer values than the streamed and dense ones is not a valid request: no constants then.
    const int32_t constants = valueCount - int32_t(clip->m_StreamedClip.curveCount) - int32_t(clip->m_DenseClip.m_CurveCount);
    // With 10 streamed, 5 dense and 8 constant curves, a valueCount of 17 leaves 2 constants, 30
    // is capped at 8, and 12 gives -3 and so none.
    memory->m_ConstantCount = constants > 0 ? (constants < int32_t(clip->m_ConstantClip.dataSize) ? constants : int32_t(clip->m_ConstantClip.dataSize)) : 0;
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The segment array is reachable only through this block, so it has to be freed before it.
    DestroyStreamedClipMemory(memory->m_StreamedClipCache, allocator);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip* clip, memory::Allocator& allocator)
{
    return CreateClipOutput(int32_t(GetClipCurveCount(*clip)), allocator);
}

// Use the valueCount given to CreateClipMemory, and at least the streamed and dense curves:
// EvaluateClip writes all of those whatever the size here. A count of zero or less leaves m_Values
// null.
ClipOutput* CreateClipOutput(int32_t valueCount, memory::Allocator& allocator)
{
    ClipOutput* output = memory::Construct<ClipOutput>(allocator);
    if (output != nullptr && valueCount > 0)
        output->m_Values = memory::ConstructArray<float>(allocator, size_t(valueCount), 4);
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    memory::Release(allocator, output->m_Values);
    allocator.Deallocate(output);
}

// --- Streamed part -------------------------------------------------------------

void SeekClip(const StreamedClip& clip, StreamedClipMemory& memory, float time)
{
    // The cache already stands at this time, so sampling several curves one by one at the same
    // time seeks once.
    if (time == memory.m_Time)
        return;
    // Frames can only be walked forward, so a step back replays from the start: going from 5 to
    // 4.9 rereads every frame up to 4.9.
    if (memory.m_Time > time)
    {
        // Backwards: the opening frame keys every curve again, so the cache needs no clearing.
        memory.m_Time = -std::numeric_limits<float>::infinity();
        memory.m_StreamOffset = 0;
    }
    const uint8_t* stream = StreamBytes(clip);
    size_t offset = size_t(memory.m_StreamOffset);
    StreamedSegment* segments = memory.m_Segments;
    // The closing frame (+infinity, no key) is never passed, whatever the time:
    // nothing follows it in the stream.
    const size_t streamBytes = size_t(clip.dataSize) * 4;
    // An opening frame with 2 keys (48 bytes), a frame with 1 key (28) and the closing header (8)
    // make 84 bytes, so the loop stops at 76. The size test keeps the unsigned subtraction from
    // wrapping on an empty stream.
    const size_t closingOffset = streamBytes >= kFrameHeaderBytes ? streamBytes - kFrameHeaderBytes : 0;
    // A frame exactly at the requested time is applied too. When one step passes several frames,
    // later keys overwrite earlier ones of the same curve.
    while (offset < closingOffset && ReadFloat(stream + offset) <= time)
    {
        const float frameTime = ReadFloat(stream + offset);
        const int32_t keyCount = ReadInt(stream + offset + 4);
        const uint8_t* key = stream + offset + kFrameHeaderBytes;
        for (int32_t k = 0; k < keyCount; ++k, key += kKeyBytes)
        {
            StreamedSegment& segment = segments[ReadInt(key)];
            segment.time = frameTime;
            // Skips the 4-byte curve index and fills c0 to c3 in one copy, which relies on their
            // order in StreamedSegment.
            std::memcpy(&segment.c0, key + 4, 16);
        }
        offset += kFrameHeaderBytes + kKeyBytes * size_t(keyCount);
    }
    // Time and offset must change together: the offset names the first frame not yet applied at
    // this time.
    memory.m_Time = time;
    memory.m_StreamOffset = int32_t(offset);
}

void SampleClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* values)
{
    SeekClip(clip, memory, time);
    const StreamedSegment* s = memory.m_Segments;
    const uint32_t count = clip.curveCount;
    const __m128 t = _mm_set1_ps(time);
    uint32_t i = 0;
    // Four curves at a time: the coefficients of four segments are loaded as rows
    // and transposed into lanes; the key times are gathered.
    for (; i + 4 <= count; i += 4)
    {
        const float* g = &s[i].time;
        // Each load starts one float past a segment's time and the step is five floats. Until the
        // transpose, c0 holds all four coefficients of segment i; afterwards it holds the c0 of
        // four segments.
        __m128 c0 = _mm_loadu_ps(g + 1), c1 = _mm_loadu_ps(g + 6), c2 = _mm_loadu_ps(g + 11), c3 = _mm_loadu_ps(g + 16);
        _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
        const __m128 d = _mm_sub_ps(t, _mm_setr_ps(g[0], g[5], g[10], g[15]));
        // The same Horner steps as Cubic, on four curves at once.
        __m128 v = _mm_add_ps(_mm_mul_ps(c0, d), c1);
        v = _mm_add_ps(_mm_mul_ps(v, d), c2);
        v = _mm_add_ps(_mm_mul_ps(v, d), c3);
        _mm_storeu_ps(values + i, v);
    }
    // Finishes what does not fill a group of four: with 6 curves, the last 2.
    for (; i < count; ++i)
        values[i] = Cubic(s[i], time);
}

// Seeks for all curves even though one is wanted, since their keys share a single stream and a
// single offset.
float SampleClipAtIndex(const StreamedClip& clip, StreamedClipMemory& memory, int32_t index, float time)
{
    SeekClip(clip, memory, time);
    return Cubic(memory.m_Segments[index], time);
}

// --- Dense and constant parts -----------------------------------------------------

namespace
{
    struct DenseFrames
    {
        // Rows of the two frames to blend, and the weight of the second.
        uint32_t first, second;
        float fraction;
    };

    // Needs at least one frame. With begin time 1, rate 30 and 10 frames, time 1.25 gives v = 7.5:
    // frames 7 and 8, fraction 0.5.
    inline DenseFrames Frames(const DenseClip& clip, float time)
    {
        const float v = (time - clip.m_BeginTime) * clip.m_SampleRate;
        const float whole = std::trunc(v);
        const int32_t last = clip.m_FrameCount - 1;
        // The float is clamped before conversion so far-away times cannot overflow the integer.
        const float lastF = float(last);
        const int32_t i0 = int32_t(math::clampScalar(whole, 0.0f, lastF));
        // Clamped separately from i0, so past the end both are the last frame and the fraction has
        // no effect.
        const int32_t i1 = int32_t(math::clampScalar(whole + 1.0f, 0.0f, lastF));
        return DenseFrames{uint32_t(i0), uint32_t(i1), v - whole};
    }
}

void SampleClip(const DenseClip& clip, float time, float* values)
{
    // Without frames the output values are left as they were, whereas SampleClipAtIndex returns 0.
    if (clip.m_FrameCount <= 0)
        return;
    const DenseFrames f = Frames(clip, time);
    const uint32_t count = clip.m_CurveCount;
    // A frame is a row of count values: with 5 curves, frame 2 starts at sample 10.
    const float* s0 = clip.m_SampleArray.Get() + f.first * count;
    const float* s1 = clip.m_SampleArray.Get() + f.second * count;
    const __m128 fraction = _mm_set1_ps(f.fraction);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128 a = _mm_loadu_ps(s0 + k);
        _mm_storeu_ps(values + k, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(s1 + k), a), fraction)));
    }
    for (; k < count; ++k)
        values[k] = s0[k] + (s1[k] - s0[k]) * f.fraction;
}

float SampleClipAtIndex(const DenseClip& clip, int32_t index, float time)
{
    if (clip.m_FrameCount <= 0)
        return 0.0f;
    const DenseFrames f = Frames(clip, time);
    // Reads one column of the two rows, with the same blend as the full sampling.
    const float s0 = clip.m_SampleArray[f.first * clip.m_CurveCount + uint32_t(index)];
    const float s1 = clip.m_SampleArray[f.second * clip.m_CurveCount + uint32_t(index)];
    return s0 + (s1 - s0) * f.fraction;
}

void SampleClip(const ConstantClip& clip, uint32_t count, float* values)
{
    // An empty part has a null array, and memcpy must not be given null even for zero bytes. The
    // count must not exceed dataSize, a limit CreateClipMemory applies.
    if (count != 0)
        std::memcpy(values, clip.data.Get(), count * sizeof(float));
}

float SampleClipAtIndex(const ConstantClip& clip, int32_t index) { return clip.data[uint32_t(index)]; }

// --- Whole clip ---------------------------------------------------------------------

void EvaluateClip(const Clip* clip, const ClipInput* input, ClipMemory* memory, ClipOutput* output)
{
    const uint32_t streamed = clip->m_StreamedClip.curveCount;
    const uint32_t dense = clip->m_DenseClip.m_CurveCount;
    // The parts are written back to back: with 3 streamed and 2 dense curves, the dense values
    // start at 3 and the constants at 5.
    if (streamed > 0)
        SampleClip(clip->m_StreamedClip, memory->m_StreamedClipCache, input->m_Time, output->m_Values);
    if (dense > 0)
        SampleClip(clip->m_DenseClip, input->m_Time, output->m_Values + streamed);
    // Takes the count from the memory, not from the clip, so an output made for fewer values is
    // not overrun.
    if (memory->m_ConstantCount != 0)
        SampleClip(clip->m_ConstantClip, uint32_t(memory->m_ConstantCount), output->m_Values + streamed + dense);
}

float EvaluateClipAtIndex(const Clip* clip, const ClipInput* input, ClipMemory* memory, uint32_t index)
{
    const uint32_t streamed = clip->m_StreamedClip.curveCount;
    const uint32_t dense = clip->m_DenseClip.m_CurveCount;
    if (index < streamed)
        return SampleClipAtIndex(clip->m_StreamedClip, memory->m_StreamedClipCache, int32_t(index), input->m_Time);
    // The streamed case has already returned, so the unsigned subtraction cannot wrap.
    if (index - streamed < dense)
        return SampleClipAtIndex(clip->m_DenseClip, int32_t(index - streamed), input->m_Time);
    // Whatever remains is taken as a constant, so index must be below GetClipCurveCount. With 3
    // streamed and 2 dense curves, index 6 reads constant 1.
    return SampleClipAtIndex(clip->m_ConstantClip, int32_t(index - streamed - dense));
}
}
}
