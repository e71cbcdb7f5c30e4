/*
 * Builds small clips from known polynomials and samples and compares what the clip code evaluates
 * with values worked out by hand. A clip's values run streamed, dense, then constant, and a
 * separate memory object keeps the read position in the stream between calls. The streamed tests
 * therefore check that position as well as the values, going forward, backward and past the end.
 * Tests that use the counting allocator also check that nothing is left allocated after the
 * destroy calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/clip.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;

namespace
{
    // Curve 0: 1 + 2d from 0, then 3 + d³ from 1. Curve 1: 5 − d² from 0.5.
    // Curve 2 .. 5: linear ramps k·d from 0 keyed again at 2 (seven curves in all,
    // so the four-wide evaluation and its remainder both run).
    ClipContents StreamedContents()
    {
        ClipContents c;
        // A key is a time and four coefficients from the cube down to the constant, with d
        // measured from the key's own time.
        c.streamed.push_back({{0.0f, 0, 0, 2, 1}, {1.0f, 1, 0, 0, 3}});
        c.streamed.push_back({{0.5f, 0, -1, 0, 5}});
        // k runs from 2 to 6. At time 2 each ramp changes to the constant it has just reached, 2k,
        // so curve 3 climbs to 6 and stays there without a jump.
        for (int k = 2; k < 7; ++k)
            c.streamed.push_back({{0.0f, 0, 0, float(k), 0}, {2.0f, 0, 0, 0, 2.0f * float(k)}});
        return c;
    }

    float Expected(int curve, float t)
    {
        // Before its first key a curve holds that key's constant: curve 1 is 5 until 0.5. At a
        // key's exact time the new segment counts, so curve 0 at 1 is 3 + 0, and at 1.5 it is
        // 3.125.
        switch (curve)
        {
            case 0: return t < 0.0f ? 1.0f : t < 1.0f ? 1.0f + 2.0f * t : 3.0f + (t - 1) * (t - 1) * (t - 1);
            case 1: return t < 0.5f ? 5.0f : 5.0f - (t - 0.5f) * (t - 0.5f);
            default: return t < 0.0f ? 0.0f : t < 2.0f ? float(curve) * t : 2.0f * float(curve);
        }
    }
}

TEST(ClipStreamedTest, SamplesFollowEachCurvesSegmentInForce)
{
    CountingAllocator allocator;
    {
        ArenaAllocator arena;
        Clip* clip = MakeClip(StreamedContents(), arena);
        ClipMemory* memory = CreateClipMemory(clip, allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        // Forward times, an exact key time (d = 0 gives c3) and far past the last key.
        const float kTimes[] = {-1.0f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 9.0f};
        // One memory serves all the times, which only rise, so each call goes on from where the
        // last one stopped in the stream.
        for (float t : kTimes)
        {
            ClipInput input;
            input.m_Time = t;
            EvaluateClip(clip, &input, memory, output);
            for (int curve = 0; curve < 7; ++curve)
                EXPECT_NEAR(output->m_Values[curve], Expected(curve, t), 1e-5f) << "curve " << curve << " at " << t;
            // Reading a single curve uses the same memory at the same time and has to agree with
            // the full evaluation just before it.
            EXPECT_NEAR(EvaluateClipAtIndex(clip, &input, memory, 1), Expected(1, t), 1e-5f);
        }
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ClipStreamedTest, SeeksAreIncrementalAndABackwardStepEqualsAFreshMemory)
{
    ArenaAllocator arena;
    Clip* clip = MakeClip(StreamedContents(), arena);
    ClipMemory* played = CreateClipMemory(clip, arena);
    float values[7], fresh[7];
    SampleClip(clip->m_StreamedClip, played->m_StreamedClipCache, 1.25f, values);
    // The position is in bytes: 148 + 128 + 28 + 28 = 332. The next frame is at time 2, after
    // 1.25, so it is not consumed.
    const int32_t offset = played->m_StreamedClipCache.m_StreamOffset;
    // Opening frame (7 keys), frames at 0 (6 keys), 0.5 (1) and 1 (1) passed.
    EXPECT_EQ(offset, (8 + 20 * 7) + (8 + 20 * 6) + (8 + 20) + (8 + 20));
    SampleClip(clip->m_StreamedClip, played->m_StreamedClipCache, 1.25f, values);
    EXPECT_EQ(played->m_StreamedClipCache.m_StreamOffset, offset);
    EXPECT_EQ(played->m_StreamedClipCache.m_Time, 1.25f);

    // Each time lies before the last one, so every pass is a backward step. A fresh memory gives
    // the reference, and values are compared exactly because both have to end up with the same
    // segments.
    const float kBackTimes[] = {0.75f, 0.0f, -5.0f};
    for (float t : kBackTimes)
    {
        SampleClip(clip->m_StreamedClip, played->m_StreamedClipCache, t, values);
        ClipMemory* memory = CreateClipMemory(clip, arena);
        SampleClip(clip->m_StreamedClip, memory->m_StreamedClipCache, t, fresh);
        for (int curve = 0; curve < 7; ++curve)
            EXPECT_EQ(values[curve], fresh[curve]) << t;
        EXPECT_EQ(played->m_StreamedClipCache.m_StreamOffset, memory->m_StreamedClipCache.m_StreamOffset) << t;
    }
}

TEST(ClipStreamedTest, SeeksToAnyTimeStopAtTheClosingFrame)
{
    ArenaAllocator arena;
    Clip* clip = MakeClip(StreamedContents(), arena);
    // `dataSize` counts four-byte words, and the closing frame is an 8-byte header without keys.
    // Here the frame at 2 adds 108 bytes to the 332 before it, so the position has to rest at 440
    // of 448.
    const int32_t closing = int32_t(clip->m_StreamedClip.dataSize) * 4 - 8;
    // The times go up to infinity, back to 2 and up again, so the end is reached both from a
    // played memory and after a backward step.
    const float kTimes[] = {9.0f, 1e30f, INFINITY, 2.0f, INFINITY};
    ClipMemory* memory = CreateClipMemory(clip, arena);
    float values[7];
    for (float t : kTimes)
    {
        SampleClip(clip->m_StreamedClip, memory->m_StreamedClipCache, t, values);
        EXPECT_EQ(memory->m_StreamedClipCache.m_StreamOffset, closing) << t;
        // For the huge times only the position is checked: the cube of 1e30 overflows a float, and
        // infinity times a zero coefficient is NaN.
        if (t < 10.0f)
        {
            for (int curve = 0; curve < 7; ++curve)
                EXPECT_NEAR(values[curve], Expected(curve, t), 1e-4f) << "curve " << curve << " at " << t;
        }
    }
}

TEST(ClipDenseTest, FramesInterpolateClampAndExtrapolateWithinOneFrameBeforeTheBegin)
{
    ArenaAllocator arena;
    ClipContents c;
    c.frameCount = 3;
    c.denseCurveCount = 2;
    c.sampleRate = 10.0f;
    c.beginTime = 1.0f;
    c.samples = {1, 10, 2, 30, 4, 20}; // curve 0: 1, 2, 4; curve 1: 10, 30, 20
    Clip* clip = MakeClip(c, arena);
    struct Case { float time; float a, b; };
    // At 10 frames per second, 1.15 is frame 1.5, halfway between 2 and 4 for curve 0 and between
    // 30 and 20 for curve 1: 3 and 25. At 0.95 the position is -0.5, and the first step is carried
    // on backward, giving 0.5 and 0.
    const Case kCases[] = {
        {1.0f, 1, 10}, {1.05f, 1.5f, 20}, {1.15f, 3, 25}, {1.2f, 4, 20}, {5.0f, 4, 20},
        {0.95f, 1 - 0.5f * (2 - 1), 10 - 0.5f * (30 - 10)}, // half a frame before the begin
        {0.8f, 1, 10},                                      // two frames before
    };
    for (const Case& k : kCases)
    {
        float values[2];
        SampleClip(clip->m_DenseClip, k.time, values);
        EXPECT_NEAR(values[0], k.a, 1e-5f) << k.time;
        EXPECT_NEAR(values[1], k.b, 1e-4f) << k.time;
        EXPECT_NEAR(SampleClipAtIndex(clip->m_DenseClip, 1, k.time), k.b, 1e-4f) << k.time;
    }
}

TEST(ClipEvaluateTest, AllPartsInValueOrderAndConstantsLimitedByTheMemory)
{
    CountingAllocator allocator;
    {
        ArenaAllocator arena;
        ClipContents c = StreamedContents();
        c.frameCount = 2;
        c.denseCurveCount = 1;
        c.sampleRate = 1.0f;
        c.samples = {0.0f, 8.0f};
        c.constants = {-3.0f, 4.5f};
        Clip* clip = MakeClip(c, arena);
        EXPECT_EQ(GetClipCurveCount(*clip), 10u);
        ClipMemory* all = CreateClipMemory(clip, allocator);
        // The 8 is a number of curves: seven streamed and one dense use it up, so none of the two
        // constants is left for this memory.
        ClipMemory* noConstants = CreateClipMemory(clip, 8, allocator);
        EXPECT_EQ(all->m_ConstantCount, 2);
        EXPECT_EQ(noConstants->m_ConstantCount, 0);
        ClipOutput* output = CreateClipOutput(10, allocator);
        ClipInput input;
        input.m_Time = 0.5f;
        EvaluateClip(clip, &input, all, output);
        EXPECT_NEAR(output->m_Values[0], 2.0f, 1e-6f);
        EXPECT_NEAR(output->m_Values[7], 4.0f, 1e-6f);
        EXPECT_EQ(output->m_Values[8], -3.0f);
        EXPECT_EQ(output->m_Values[9], 4.5f);
        // The marker 99 shows that the constants are left untouched, not set to zero, when the
        // memory does not cover them.
        output->m_Values[8] = output->m_Values[9] = 99.0f;
        EvaluateClip(clip, &input, noConstants, output);
        EXPECT_EQ(output->m_Values[8], 99.0f);
        EXPECT_EQ(output->m_Values[9], 99.0f);
        // Reading by index ignores that limit and still returns the second constant, value 9.
        EXPECT_EQ(EvaluateClipAtIndex(clip, &input, noConstants, 9), 4.5f);
        EXPECT_NEAR(EvaluateClipAtIndex(clip, &input, noConstants, 7), 4.0f, 1e-6f);
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(all, allocator);
        DestroyClipMemory(noConstants, allocator);
    }
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ClipEvaluateTest, AClipWithoutStreamedCurvesHasNoSegmentsAndNeverReadsAStream)
{
    CountingAllocator allocator;
    // The clip comes from the counting allocator and not from an arena, so `DestroyClip` is part
    // of what the final count checks.
    Clip* clip = CreateClipSimple(0, allocator);
    CreateConstantClip(clip->m_ConstantClip, 1, allocator);
    clip->m_ConstantClip.data[0] = 7.0f;
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    EXPECT_EQ(memory->m_StreamedClipCache.m_Segments, nullptr);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    ClipInput input;
    input.m_Time = 3.0f;
    EvaluateClip(clip, &input, memory, output);
    EXPECT_EQ(output->m_Values[0], 7.0f);
    ClipOutput* empty = CreateClipOutput(0, allocator);
    EXPECT_EQ(empty->m_Values, nullptr);
    DestroyClipOutput(empty, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
    DestroyClip(clip, allocator);
    // Destroying a null clip has to be accepted and leave the count as it is.
    DestroyClip(nullptr, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}
