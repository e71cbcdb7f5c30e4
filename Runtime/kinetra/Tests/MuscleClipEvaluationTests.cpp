/*
 * Checks muscle clip evaluation against answers worked out by hand or by a longer route: how
 * normalised times map into a clip, how root motion composes across loop ends, and how sampled
 * curves become a humanoid pose. The clips are built in code from polynomial keys, dense frames
 * and constants, and an index array says which curve feeds which motion, root or muscle channel. A
 * ClipMuscleInput gives the previous and current time; these become clip times, the curves are
 * sampled there, and the results land in a MotionOutput and, for humanoid clips, a HumanPose.
 * ClipMemory keeps sampling state from one evaluation to the next, so a test that compares two
 * routes gives each its own memory and takes both through the same steps in the same order.
 * Hand-worked answers are compared within a tolerance, while routes that must agree exactly are
 * compared by their bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    float4 P(float x, float y, float z) { return float4(x, y, z, 0.0f); }

    // A clip whose motion channels move along z at 2 units per clip length, so
    // root motion is read straight off the clip.
    struct MotionClip
    {
        // The clip, constant and memory below are allocated from this arena and held as plain
        // pointers, so they must not be used once this object is gone.
        ArenaAllocator arena;
        Clip* clip;
        ClipMuscleConstant* constant;
        ClipMemory* memory;

        MotionClip()
        {
            ClipContents contents;
            // A key is its time followed by the cubic, quadratic, linear and constant coefficients
            // of the curve from that time on. This single key gives z = 2t: 0.5 at t = 0.25 and 2
            // at the end. With no later key the line carries on past the clip's length, so t =
            // 1.05 reads 2.1.
            contents.streamed.push_back({{0.0f, 0, 0, 2, 0}});
            clip = MakeClip(contents, arena);
            constant = CreateClipMuscleConstant(clip, arena);
            constant->m_IndexArray[2] = 0; // MotionT.z
            constant->m_LoopTime = true;
            InitClipMuscleDeltaValues(*constant);
            memory = CreateClipMemory(clip, arena);
        }
    };

    // Steps the clip's root motion from one normalised time to another and returns what was
    // written. The sampling state lives in m.memory and carries over between calls on the same
    // clip, so a table of cases run in a loop also exercises jumps between unrelated times.
    MotionOutput RootMotion(MotionClip& m, float previous, float time, float timeScale)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_TimeScale = timeScale;
        MotionOutput output;
        MotionOutputClear(&output);
        EvaluateClipRootMotionDeltaX(m.constant, &input, &output, m.memory);
        return output;
    }

    // Three streamed curves of several keys each, for motion channels that turn and move.
    void AddTurningCurves(ClipContents& contents)
    {
        // Each key's polynomial is evaluated from that key's own time. At t = 1.0 the first curve
        // is on its second key, 0.25 past 0.75: 0.3 * 0.015625 + 0.1 * 0.0625 - 0.4 * 0.25 + 0.5,
        // about 0.411. The curves change key at different times, so a step often moves some of
        // them to a new key and not others.
        contents.streamed.push_back({{0.0f, 0.1f, -0.2f, 0.7f, 0.1f}, {0.75f, 0.3f, 0.1f, -0.4f, 0.5f}, {1.5f, 0.0f, 0.2f, 0.9f, -0.3f}});
        contents.streamed.push_back({{0.0f, 0.0f, 0.5f, -0.1f, 0.2f}, {1.0f, 0.2f, 0.0f, 0.3f, 0.4f}});
        contents.streamed.push_back({{0.0f, 0.0f, 0.0f, 0.6f, 0.05f}, {0.5f, 0.1f, 0.1f, 0.1f, 0.1f}, {1.25f, 0.0f, 0.0f, -0.5f, 0.3f}});
    }

    // A looped two-second muscle clip with its motion channels on the given curves (-1: none).
    ClipMuscleConstant* MakeMotionConstant(Clip* clip, const int32_t (&channels)[7], ArenaAllocator& arena)
    {
        // The channels are three for translation, then four for rotation, and the array reference
        // parameter makes a list of another length fail to compile. The channels and the time
        // range are filled in before the delta values are initialised at the end. The constant
        // belongs to the arena passed in, not to the clip.
        ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, arena);
        for (int32_t i = 0; i < 7; ++i)
            constant->m_IndexArray[kMotionChannels + i] = channels[i];
        constant->m_StartTime = 0.0f;
        constant->m_StopTime = 2.0f;
        constant->m_LoopTime = true;
        InitClipMuscleDeltaValues(*constant);
        return constant;
    }
}

TEST(ClipTimeTest, NormalisedTimesWrapOrClampIntoTheClip)
{
    // n is the normalised time, with 1 for one whole clip length. inClip is the expected position
    // within the clip from 0 to 1, and cycle the expected count of whole cycles, which keeps the
    // sign of the time.
    struct Case { float n, offset; bool loop; float timeScale; float inClip, cycle; };
    // Looping keeps the fraction and counts the whole part: 1.25 gives 0.25 in cycle 1, and -1.25
    // gives 0.75 in cycle -1. A negative time scale mirrors the position, so 1.25 lands on 0.75
    // instead. Without looping the position is clamped, and the mirroring still applies: -0.5
    // holds the start when played forwards and the end when played backwards.
    const Case kCases[] = {
        {1.25f, 0.0f, true, 1.0f, 0.25f, 1.0f},
        {1.25f, 0.0f, true, -1.0f, 0.75f, 1.0f},
        {-0.25f, 0.0f, true, 1.0f, 0.75f, 0.0f},
        {-1.25f, 0.0f, true, 1.0f, 0.75f, -1.0f},
        {-0.1f, 0.5f, true, 1.0f, 0.4f, 0.0f}, // the shifted time is positive: no extra cycle
        {0.1f, -0.5f, true, 1.0f, 0.6f, 0.0f},
        {1.5f, 0.0f, false, 1.0f, 1.0f, 1.0f},
        {-0.5f, 0.0f, false, 1.0f, 0.0f, 0.0f},
        {-0.5f, 0.0f, false, -1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        float inClip = 0, cycle = 0;
        // The last argument follows the sign of the unshifted time. In the row with n = -0.1 and
        // offset 0.5 it is true although the sum is 0.4, and the result must still be 0.4 in cycle
        // 0.
        const float time = ComputeClipTime(c.n, 1.0f, 3.0f, c.offset, c.loop, c.timeScale, inClip, cycle, c.n < 0.0f);
        EXPECT_NEAR(inClip, c.inClip, 1e-6f) << c.n << " " << c.offset;
        EXPECT_EQ(cycle, c.cycle) << c.n << " " << c.offset;
        // The clip runs from 1 to 3 seconds, so a position of 0.25 is clip time 1.5. A start other
        // than 0 and a length other than 1 show up any mix-up between normalised time and seconds.
        EXPECT_NEAR(time, 1.0f + 2.0f * c.inClip, 1e-5f);
    }
}

TEST(ClipTimeTest, TimesWorkedOutOnceAreTheTimesEveryEvaluationWorksOut)
{
    // A slot works out its clip's current and previous times once and hands them to the motion: they
    // must be the plain clip time of the summed offsets to the bit, and give the motion that the
    // evaluation working them out itself gives, across wraps, backwards, with and without looping.
    struct Case { float n, clipOffset, offset; bool loop; float timeScale; };
    // The rows include offsets that bring the sum to a loop end or close to it (0.999 + 0.001, and
    // 3 + 0.5 + 0.5) as well as negative zeros in the offset and the time scale.
    const Case kCases[] = {{0.25f, 0.0f, 0.0f, true, 1.0f},   {-0.1f, 0.0f, 0.5f, true, 1.0f},   {1.75f, 0.3f, 0.2f, true, -1.0f},
                           {-2.6f, 0.1f, -0.4f, true, 0.5f},  {0.0f, 0.0f, -0.0f, true, -0.0f},  {1.3f, 0.25f, 0.5f, false, 1.0f},
                           {-0.3f, 0.0f, 0.0f, false, -1.0f}, {3.0f, 0.5f, 0.5f, true, 1.0f},    {0.999f, 0.0f, 0.001f, true, 2.0f}};
    for (const Case& c : kCases)
    {
        ClipMuscleConstant constant;
        constant.m_StartTime = 0.5f;
        constant.m_StopTime = 2.25f;
        constant.m_CycleOffset = c.clipOffset;
        constant.m_LoopTime = c.loop;
        float inClip = 0.0f, cycle = 0.0f;
        const float time = ComputeClipTime(c.n, 0.5f, 2.25f, c.clipOffset + c.offset, c.loop, c.timeScale, inClip, cycle, false);
        const ClipTimeAt at = ComputeClipTimeAt(constant, c.offset, c.timeScale, c.n);
        // Comparing bytes is stricter than EXPECT_EQ, which treats -0 and +0 as equal. The same
        // bits matter because kept motion is looked up by comparing the bytes of the clip time.
        EXPECT_EQ(0, std::memcmp(&time, &at.time, sizeof(float))) << c.n << " offset " << c.offset;
        EXPECT_EQ(0, std::memcmp(&inClip, &at.inClip, sizeof(float))) << c.n << " offset " << c.offset;
        EXPECT_EQ(0, std::memcmp(&cycle, &at.cycle, sizeof(float))) << c.n << " offset " << c.offset;
    }

    // Two identical clips, each with its own memory: plain works its clip times out inside the
    // evaluation, and fast is handed them. Sharing one memory would let the first call change the
    // state the second one starts from.
    MotionClip plain, fast;
    for (MotionClip* m : {&plain, &fast})
    {
        m->constant->m_StartTime = 0.0f;
        m->constant->m_StopTime = 1.5f;
        m->constant->m_CycleOffset = 0.125f;
    }
    ClipOutput* output = CreateClipOutput(plain.clip, fast.arena);
    // Both constants have the same curve, range and offset, so the end transforms read from plain
    // serve both calls.
    const xform start = GetMotionStartX(*plain.constant), stop = GetMotionStopX(*plain.constant);
    struct Step { float previous, time, timeScale, offset; };
    // Each step starts at the time the one before ended, as in continuous playback. Between them
    // they cross one or more loop ends, turn back, pass below zero and stand still, while the
    // offset and the time scale change from step to step.
    const Step kSteps[] = {{0.0f, 0.2f, 1.0f, 0.0f},   {0.2f, 0.95f, 1.0f, 0.3f},  {0.95f, 2.4f, 1.0f, 0.3f}, {2.4f, 2.1f, -1.0f, 0.0f},
                           {2.1f, -0.3f, -1.0f, 0.5f}, {-0.3f, -0.3f, 1.0f, 0.0f}, {-0.3f, 0.6f, 0.5f, -0.2f}};
    for (const Step& step : kSteps)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = step.previous;
        input.m_Time = step.time;
        input.m_TimeScale = step.timeScale;
        input.m_CycleOffset = step.offset;
        const ClipTimeAt now = ComputeClipTimeAt(*fast.constant, step.offset, step.timeScale, step.time);
        // The previous time is worked out with the current time at hand, because a step across
        // normalised time 0 places the previous time on the current one's side.
        const ClipTimeAt before = ComputeClipTimeBefore(*fast.constant, step.offset, step.timeScale, step.previous, step.time);
        ClipInput clipInput;
        clipInput.m_Time = now.time;
        MotionOutput a, b;
        // Zeroing the whole object gives padding and any fields the evaluation leaves alone the
        // same bytes in both outputs. Without it the memcmp of the whole struct could fail on
        // bytes that carry no result.
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        std::memset(static_cast<void*>(&b), 0, sizeof(b));
        EvaluateClipMotionCurvesDeltaX(plain.constant, &input, start, stop, &a, plain.memory);
        EvaluateClipMotionCurvesDeltaX(fast.constant, &input, start, stop, &b, fast.memory, &clipInput, output, now, before);
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a))) << "step " << step.previous << " to " << step.time;
        // Two outputs that are both zero would also compare equal, so a step that takes time must
        // show movement along z. The still step is left out because its velocity is zero by rule.
        if (step.previous != step.time)
        {
            EXPECT_NE(0.0f, b.m_Velocity.z) << "step " << step.previous << " to " << step.time;
        }
    }
}

TEST(ClipDeltaTest, WrapsComposeThroughTheClipsEnds)
{
    const xform start(P(0, 0, 0), AxisAngle(0, 1, 0, 0.1f), float4(1, 1, 1, 1));
    const xform stop(P(0.5f, 0, 2), AxisAngle(0, 1, 0, 0.9f), float4(1, 1, 1, 1));
    const xform previous(P(0.4f, 0, 1.8f), AxisAngle(0, 1, 0, 0.8f), float4(1, 1, 1, 1));
    const xform current(P(0.05f, 0, 0.2f), AxisAngle(0, 1, 0, 0.2f), float4(1, 1, 1, 1));
    // invMul(x, y) is the inverse of x times y, so with the identity as y it gives the plain
    // inverse.
    auto inverse = [](const xform& x) { return math::invMul(x, xform()); };
    // One whole cycle seen from the clip's start. Each whole cycle between the first and the last
    // end crossed inserts this transform once more.
    const xform cycle = math::mul(inverse(start), stop);
    // Without a wrap the delta is the current transform seen from the previous one. One wrap goes
    // from the previous transform to the stop, then from the start to the current one. Leaving the
    // turns aside, z moves 0.2 in the first case (as -1.6), is 0.2 + 0.2 = 0.4 with one wrap, 2.4
    // with two and 4.4 with three.
    const xform kExpected[] = {
        math::mul(inverse(previous), current),
        math::mul(math::mul(math::mul(inverse(previous), stop), inverse(start)), current),
        math::mul(math::mul(math::mul(math::mul(inverse(previous), stop), cycle), inverse(start)), current),
        math::mul(math::mul(math::mul(math::mul(math::mul(inverse(previous), stop), cycle), cycle), inverse(start)), current),
    };
    for (int wraps = 0; wraps < 4; ++wraps)
    {
        const xform d = GetDeltaX(current, previous, start, stop, wraps);
        ExpectNear(d.t, kExpected[wraps].t, 1e-5f, "t");
        ExpectSameRotation(d.q, kExpected[wraps].q, 1e-5f, "q");
    }
}

TEST(ClipRootMotionTest, MotionCurvesGiveVelocitiesAcrossWrapsBothWays)
{
    MotionClip m;
    struct Case { float previous, time, timeScale; float velocityZ, deltaTime; };
    // The velocity is the composed movement over the time in seconds, and that time is the
    // normalised step over the size of the time scale. From 0.9 to 1.1 the clip moves 0.4 units:
    // over 0.2 s that is 2, and at a time scale of 2 the same movement takes 0.1 s and gives 4.
    // The last row has no time to divide by and must give zero.
    const Case kCases[] = {
        {0.2f, 0.4f, 1.0f, 2.0f, 0.2f},
        {0.9f, 1.1f, 1.0f, 2.0f, 0.2f},  // one wrap: 0.2 to the end and 0.2 from the start
        {0.9f, 3.1f, 1.0f, 2.0f, 2.2f},  // two whole cycles in between
        {0.9f, 1.1f, 2.0f, 4.0f, 0.1f},  // twice as fast
        {0.9f, 1.1f, -1.0f, -2.0f, 0.2f}, // backwards across the start
        {0.5f, 0.5f, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        const MotionOutput output = RootMotion(m, c.previous, c.time, c.timeScale);
        EXPECT_NEAR(output.m_DeltaTime, c.deltaTime, 1e-5f) << c.previous << " " << c.time;
        EXPECT_NEAR(output.m_Velocity.z, c.velocityZ, 1e-3f) << c.previous << " " << c.time << " " << c.timeScale;
        EXPECT_NEAR(output.m_Velocity.x, 0.0f, 1e-6f);
    }
    // Without looping there are no ends to compose over. The equal-time step must still give an
    // exact zero, and a step to 1.5 stops at clip time 1, where the current motion transform
    // stands at z = 2 and not at 3.
    m.constant->m_LoopTime = false;
    const MotionOutput still = RootMotion(m, 0.7f, 0.7f, 1.0f);
    ExpectEqual(still.m_Velocity, float4(0, 0, 0, 0), "no step");
    const MotionOutput clamped = RootMotion(m, 0.9f, 1.5f, 1.0f);
    EXPECT_NEAR(clamped.m_MotionX.t.z, 2.0f, 1e-5f);
}

TEST(ClipRootMotionTest, AStepAcrossTheStartOfALoopTakesThePreviousTimeOnTheSideOfTheCurrentOne)
{
    // The clip moves 2 units along z per clip length. Crossing normalised time 0 changes no cycle, so
    // the previous time is wrapped as the current one is: backwards from 0.05 to -0.05 the clip plays
    // from 1.05 (past its end) to 0.95; forwards from -0.05 to 0.05 from -0.05 (before its first key,
    // where it holds its first value) to 0.05.
    MotionClip m;
    struct Case { float previous, time, previousMotionZ, deltaTime, velocityZ; };
    // Backwards, z goes from 2.1 to 1.9, which is -0.2 over -0.1 s and so a velocity of +2.
    // Forwards, z goes from the held 0 to 0.1, which is 0.1 over 0.1 s and so 1, half the speed of
    // the curve.
    const Case kCases[] = {{0.05f, -0.05f, 2.1f, -0.1f, 2.0f}, {-0.05f, 0.05f, 0.0f, 0.1f, 1.0f}};
    for (const Case& c : kCases)
    {
        const MotionOutput output = RootMotion(m, c.previous, c.time, 1.0f);
        EXPECT_NEAR(output.m_DeltaTime, c.deltaTime, 1e-6f) << c.previous << " to " << c.time;
        EXPECT_NEAR(output.m_Velocity.z, c.velocityZ, 1e-3f) << c.previous << " to " << c.time;

        ClipMuscleInput input;
        input.m_PreviousTime = c.previous;
        input.m_Time = c.time;
        MotionOutput previous;
        MotionOutputClear(&previous);
        // Evaluates the previous side of the step by itself. It must place the previous time as
        // the full evaluation does, which is why the input needs the current time too.
        EvaluateClipMusclePrevTime(m.constant, &input, &previous, m.memory);
        EXPECT_NEAR(previous.m_PrevMotionX.t.z, c.previousMotionZ, 1e-5f) << c.previous << " to " << c.time;
    }
}

TEST(ClipRootMotionTest, AStepToAnEndlessOrUnreadableTimeMovesNothingAndMillionsOfCyclesComposeExactly)
{
    // A looping clip stepped to +-infinity, not-a-number or more cycles than a count holds: the
    // root stays put (no not-a-number velocities reach the Animator); a step across 2^22 whole
    // cycles still moves 2 units per cycle.
    MotionClip m;
    const float kInf = std::numeric_limits<float>::infinity();
    // Either end of the step may be the bad one, so both positions are covered. 3.0e9 is finite
    // but larger than a signed 32-bit integer can hold.
    const float kUnreadable[][2] = {{0.5f, kInf}, {0.5f, -kInf}, {kInf, 0.5f}, {0.5f, std::numeric_limits<float>::quiet_NaN()}, {0.5f, 3.0e9f}, {-3.0e9f, 0.5f}};
    for (const auto& step : kUnreadable)
    {
        const MotionOutput output = RootMotion(m, step[0], step[1], 1.0f);
        // Exact zeros are asked for, since a NaN or a tiny leftover would build up once it was
        // added to a root position frame after frame.
        ExpectEqual(output.m_Velocity, float4(0, 0, 0, 0), "velocity");
        ExpectEqual(output.m_AngularVelocity, float4(0, 0, 0, 0), "angular velocity");
    }
    // Floats between 2^22 and 2^23 are 0.5 apart, so 4194304.5 is held exactly and the step is
    // exactly 4194304 cycles. The movement of 8388608 units is also exact in a float, so a
    // rounding error here would come from the way the cycles are composed.
    const MotionOutput far = RootMotion(m, 0.5f, 4194304.5f, 1.0f);
    EXPECT_FLOAT_EQ(4194304.0f, far.m_DeltaTime);
    EXPECT_FLOAT_EQ(2.0f, far.m_Velocity.z);
}

TEST(ClipRootMotionTest, MotionFromTheClipsSamplingIsTheMotionSampledOnItsOwn)
{
    // Motion channels on a four-wide streamed curve, a streamed curve of the tail, dense curves and
    // constants, against the motion sampled on its own before the clip: the motion, the clip's
    // values and the clip memory, bit for bit, over steps forward, across the loop, backwards and
    // at a clip time of its own.
    struct Form { const char* what; int32_t frames; int32_t constantsSampled; };
    // frames is the length of the dense part, and constantsSampled says how many of the three
    // constants the value buffer has room for. The second form leaves two constants out of the
    // sampling, and the third has dense curves but no frame to read.
    const Form kForms[] = {{"every part sampled", 5, 3}, {"one constant sampled", 5, 1}, {"dense part without frames", 0, 3}};
    for (const Form& form : kForms)
    {
        ArenaAllocator arena;
        ClipContents contents;
        for (int k = 0; k < 6; ++k)
            contents.streamed.push_back({{0.0f, 0.01f * float(k), -0.2f, 0.7f + 0.1f * float(k), 0.1f * float(k)}, {1.0f, 0.0f, 0.3f, -0.4f, 0.5f}});
        contents.frameCount = form.frames;
        contents.denseCurveCount = 3;
        contents.sampleRate = 2.0f;
        for (int f = 0; f < form.frames; ++f)
            for (int k = 0; k < 3; ++k)
                contents.samples.push_back(0.3f * float(f) - 0.2f * float(k) + 0.05f);
        // Curve indices run through the streamed curves first (0 to 5), then the dense ones (6 to
        // 8), then the constants (9 to 11).
        contents.constants = {0.125f, -0.5f, 0.75f};
        Clip* clip = MakeClip(contents, arena);
        // T.x reads streamed curve 1, T.y streamed curve 5, T.z and Q.x dense curves 7 and 6, and
        // Q.y and Q.w constants 10 and 11. Q.z has no curve.
        const int32_t channels[7] = {1, 5, 7, 6, 10, -1, 11}; // T.xyz, Q.xyzw
        ClipMuscleConstant* constant = MakeMotionConstant(clip, channels, arena);
        // With one constant sampled this is 10, so indices 10 and 11 lie outside what the sampling
        // writes. The motion must then get -0.5 and 0.75 without the value buffer, where it would
        // find the 9 filled in below.
        const int32_t valueCount = 6 + 3 + form.constantsSampled;
        ClipMemory* plainMemory = CreateClipMemory(clip, valueCount, arena);
        ClipMemory* fastMemory = CreateClipMemory(clip, valueCount, arena);
        ClipOutput* plainOutput = CreateClipOutput(12, arena);
        ClipOutput* fastOutput = CreateClipOutput(12, arena);
        // What no sampling writes must not be read as a curve.
        for (int32_t i = 0; i < 12; ++i)
            plainOutput->m_Values[i] = fastOutput->m_Values[i] = 9.0f;
        const xform start = GetMotionStartX(*constant), stop = GetMotionStopX(*constant);
        struct Step { float previous, time, timeScale, clipTimeShift; };
        const Step kSteps[] = {{0.0f, 0.1f, 1.0f, 0.0f},  {0.1f, 0.35f, 1.0f, 0.0f},  {0.35f, 0.9f, 1.0f, 0.0f}, {0.9f, 1.2f, 1.0f, 0.0f},
                               {1.2f, 1.1f, -1.0f, 0.0f}, {1.1f, 1.3f, 1.0f, 0.25f}, {1.3f, 1.45f, 1.0f, -0.5f}, {1.45f, 1.45f, 1.0f, 0.0f}};
        for (const Step& step : kSteps)
        {
            ClipMuscleInput input;
            input.m_PreviousTime = step.previous;
            input.m_Time = step.time;
            input.m_TimeScale = step.timeScale;
            float inClip = 0.0f, cycle = 0.0f;
            ClipInput clipInput;
            // The shift moves the clip's sampling away from the motion's own time. In the step to
            // 1.3 the motion is at 0.6 s and the clip is sampled at 0.85 s, so the clip's values
            // cannot stand in for the motion there.
            clipInput.m_Time = ComputeClipTime(step.time, 0.0f, 2.0f, 0.0f, true, step.timeScale, inClip, cycle, false) + step.clipTimeShift;
            MotionOutput plain, fast;
            std::memset(static_cast<void*>(&plain), 0, sizeof(plain));
            std::memset(static_cast<void*>(&fast), 0, sizeof(fast));
            // The plain route samples the motion first and the clip second, so its memory ends at
            // the clip's time. The combined call below must leave its own memory in that same
            // state, or the next step would start from a different place.
            EvaluateClipMotionCurvesDeltaX(constant, &input, start, stop, &plain, plainMemory);
            EvaluateClip(clip, &clipInput, plainMemory, plainOutput);
            EvaluateClipMotionCurvesDeltaX(constant, &input, start, stop, &fast, fastMemory, &clipInput, fastOutput);
            EXPECT_EQ(0, std::memcmp(&plain, &fast, sizeof(plain))) << form.what << ", step to " << step.time;
            EXPECT_EQ(0, std::memcmp(plainOutput->m_Values, fastOutput->m_Values, sizeof(float) * size_t(valueCount))) << form.what << ", " << step.time;
            // Matching results are not enough, because later steps read on from this state. The
            // stream position, the time and the segments of all six streamed curves must agree as
            // well.
            const StreamedClipMemory& a = plainMemory->m_StreamedClipCache;
            const StreamedClipMemory& b = fastMemory->m_StreamedClipCache;
            EXPECT_EQ(a.m_StreamOffset, b.m_StreamOffset) << form.what << ", " << step.time;
            EXPECT_EQ(0, std::memcmp(&a.m_Time, &b.m_Time, sizeof(float))) << form.what << ", " << step.time;
            EXPECT_EQ(0, std::memcmp(a.m_Segments, b.m_Segments, sizeof(StreamedSegment) * 6)) << form.what << ", " << step.time;
            // Reads the motion at the clip's time from the values just sampled, and then again
            // without them. With the constants left out of the sampling, the two agree only if the
            // unsampled channels are filled from the clip itself.
            const xform sampled = EvaluateMotion(*constant, *fastMemory, clipInput.m_Time, fastOutput->m_Values);
            const xform own = EvaluateMotion(*constant, *plainMemory, clipInput.m_Time);
            EXPECT_EQ(0, std::memcmp(&sampled, &own, sizeof(xform))) << form.what << ", " << step.time;
        }
    }
}


TEST(ClipRootMotionTest, TheMotionKeptFromTheStepBeforeIsTheMotionSampledAgain)
{
    // A slot's previous motion is read back from its clip memory when the memory stands at that time
    // and last worked it out for the same muscle clip. Against a memory that samples it every time:
    // forward steps, a still step, a jump back, -0 against +0, the memory moved in between (also to
    // a NaN time, after which a seek does not start over), another muscle clip on the same memory,
    // and infinite times, which are never kept. Motion, values and memory agree bit for bit.
    ArenaAllocator arena;
    ClipContents contents;
    AddTurningCurves(contents);
    contents.frameCount = 4;
    contents.denseCurveCount = 1;
    contents.sampleRate = 2.0f;
    contents.samples = {0.0f, 0.25f, -0.5f, 0.75f};
    Clip* clip = MakeClip(contents, arena);
    // Two muscle clips over the same curves but with different channels. Index 3 is the one dense
    // curve, and -1 marks a channel without a curve. Motion kept for one of them would be wrong
    // for the other even at the same time.
    const int32_t channels[2][7] = {{0, 3, 2, -1, 1, -1, -1}, {2, -1, 0, 1, -1, 3, -1}}; // T.xyz, Q.xyzw
    ClipMuscleConstant* constants[2] = {MakeMotionConstant(clip, channels[0], arena), MakeMotionConstant(clip, channels[1], arena)};
    // Both memories live through the whole table of steps, because what one step leaves behind is
    // exactly what the next may reuse.
    ClipMemory* plainMemory = CreateClipMemory(clip, arena);
    ClipMemory* fastMemory = CreateClipMemory(clip, arena);
    ClipOutput* plainOutput = CreateClipOutput(clip, arena);
    ClipOutput* fastOutput = CreateClipOutput(clip, arena);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Normalised times; moveTo samples both memories at that clip time before the step (0: not).
    struct Step { float previous, time; int clip; float moveTo; };
    const Step kSteps[] = {{0.0f, 0.1f, 0, 0.0f},   {0.1f, 0.3f, 0, 0.0f},   {0.3f, 0.45f, 0, 0.0f}, {0.45f, 0.45f, 0, 0.0f},
                           {0.45f, 0.8f, 0, 0.0f},  {0.8f, 0.2f, 0, 0.0f},   {0.2f, 0.6f, 0, 1.9f},  {0.6f, 0.7f, 0, 0.0f},
                           {0.7f, 0.75f, 0, 0.9f},  {0.75f, 0.9f, 0, 0.0f},  {0.9f, 0.25f, 0, nan},  {0.25f, 0.5f, 1, 0.0f},
                           {0.5f, 0.65f, 0, 0.0f},  {0.65f, 0.0f, 0, 0.0f},  {0.0f, -0.0f, 0, 0.0f}, {-0.0f, 0.35f, 0, 0.0f},
                           {0.35f, inf, 0, 0.0f},   {inf, 0.4f, 0, 0.0f},    {0.4f, 0.55f, 0, 0.0f}};
    int kept = 0;
    for (const Step& step : kSteps)
    {
        const ClipMuscleConstant* constant = constants[step.clip];
        // NaN compares unequal to 0, so the row that moves the memory to a NaN time does enter
        // this branch.
        if (step.moveTo != 0.0f)
        {
            ClipInput elsewhere;
            elsewhere.m_Time = step.moveTo;
            EvaluateClip(clip, &elsewhere, plainMemory, plainOutput);
            EvaluateClip(clip, &elsewhere, fastMemory, fastOutput);
        }
        ClipMuscleInput input;
        input.m_PreviousTime = step.previous;
        input.m_Time = step.time;
        const ClipTimeAt now = ComputeClipTimeAt(*constant, 0.0f, 1.0f, step.time);
        const ClipTimeAt before = ComputeClipTimeAt(*constant, 0.0f, 1.0f, step.previous);
        ClipInput clipInput;
        clipInput.m_Time = now.time;
        // Has to be read before the evaluations below, since they move the memory. All three must
        // hold: the streamed part stands at the previous time, the motion was last worked out for
        // this muscle clip, and it was worked out at that same time. Comparing bytes keeps -0
        // apart from +0.
        const bool keeps = std::memcmp(&fastMemory->m_StreamedClipCache.m_Time, &before.time, sizeof(float)) == 0 && fastMemory->m_MotionClip == constant &&
                           std::memcmp(&fastMemory->m_MotionTime, &before.time, sizeof(float)) == 0;
        kept += keeps ? 1 : 0;
        MotionOutput plain, fast;
        std::memset(static_cast<void*>(&plain), 0, sizeof(plain));
        std::memset(static_cast<void*>(&fast), 0, sizeof(fast));
        const xform start = GetMotionStartX(*constant), stop = GetMotionStopX(*constant);
        EvaluateClipMotionCurvesDeltaX(constant, &input, start, stop, &plain, plainMemory);
        EvaluateClip(clip, &clipInput, plainMemory, plainOutput);
        EvaluateClipMotionCurvesDeltaX(constant, &input, start, stop, &fast, fastMemory, &clipInput, fastOutput, now, before);
        const std::string what = "step " + std::to_string(step.previous) + " to " + std::to_string(step.time) + (keeps ? ", kept" : "");
        EXPECT_EQ(0, std::memcmp(&plain, &fast, sizeof(plain))) << what;
        EXPECT_EQ(0, std::memcmp(plainOutput->m_Values, fastOutput->m_Values, sizeof(float) * 4)) << what;
        const StreamedClipMemory& a = plainMemory->m_StreamedClipCache;
        const StreamedClipMemory& b = fastMemory->m_StreamedClipCache;
        EXPECT_EQ(a.m_StreamOffset, b.m_StreamOffset) << what;
        EXPECT_EQ(0, std::memcmp(&a.m_Time, &b.m_Time, sizeof(float))) << what;
        EXPECT_EQ(0, std::memcmp(a.m_Segments, b.m_Segments, sizeof(StreamedSegment) * 3)) << what;
    }
    // The comparisons would also hold if every step sampled afresh, so this makes sure that enough
    // steps met the conditions for reusing the kept motion.
    EXPECT_GE(kept, 6);
}

namespace
{
    // A humanoid clip made in code: streamed body curves (RootT.x = 0.5t, RootQ.y =
    // 0.2t), dense muscle curves, constant curves for RootT.y, RootQ.w and one more
    // muscle. Clip length 1 s.
    struct HumanClip
    {
        ArenaAllocator arena;
        Clip* clip;
        ClipMuscleConstant* constant;
        ClipMemory* memory;
        ClipOutput* output;
        static const int kDenseMuscles[4];

        HumanClip()
        {
            // The curve indices that result are 0 to 2 for the streamed curves, 3 to 6 for the
            // dense ones and 7 to 9 for the constants. The channel indices set below depend on
            // this order, so a curve added to an earlier group shifts those of the later groups.
            ClipContents contents;
            contents.streamed.push_back({{0.0f, 0, 0, 0.5f, 0}});
            contents.streamed.push_back({{0.0f, 0, 0, 0.2f, 0}});
            contents.streamed.push_back({{0.0f, 0, 0, 0.3f, -0.1f}, {0.5f, 0, 0.4f, 0, 0.05f}});
            // Eleven frames at 10 per second span 1 s, with frame 10 exactly at the clip's end.
            contents.frameCount = 11;
            contents.denseCurveCount = 4;
            contents.sampleRate = 10.0f;
            for (int f = 0; f < 11; ++f)
                for (int k = 0; k < 4; ++k)
                    contents.samples.push_back(DenseValue(k, float(f) * 0.1f));
            contents.constants = {0.9f, 1.0f, 0.25f};
            clip = MakeClip(contents, arena);
            constant = CreateClipMuscleConstant(clip, arena);
            // Root channels are the translation at 0 to 2 and the rotation at 3 to 6, so +4 is the
            // y and +6 the w of the rotation. The curves give (0, 0.2t, 0, 1), which is not of
            // unit length.
            constant->m_IndexArray[kRootChannels + 0] = 0;
            constant->m_IndexArray[kRootChannels + 4] = 1;
            constant->m_IndexArray[kMuscleChannels + 21] = 2; // left lower leg stretch
            for (int k = 0; k < 4; ++k)
                constant->m_IndexArray[kMuscleChannels + kDenseMuscles[k]] = 3 + k;
            constant->m_IndexArray[kRootChannels + 1] = 7;
            constant->m_IndexArray[kRootChannels + 6] = 8;
            constant->m_IndexArray[kMuscleChannels + 36] = 9; // left arm down-up
            InitClipMuscleDeltaValues(*constant);
            InitClipMuscleDeltaPose(*constant);
            memory = CreateClipMemory(clip, arena);
            output = CreateClipOutput(clip, arena);
        }

        // Serves both to fill the dense frames and to work out the expected values. The curve is a
        // sine and the frames are joined by straight lines, so between frames the expected value
        // must come from the frames and not from this function at t.
        static float DenseValue(int k, float t) { return 0.1f * float(k + 1) * std::sin(3.0f * t) - 0.05f; }

        // The muscles the clip carries at a clip time, from the curves' own forms.
        static void ExpectedMuscles(float t, float* muscles)
        {
            for (int i = 0; i < human::kLastDoF; ++i)
                muscles[i] = 0.0f;
            muscles[21] = t < 0.5f ? 0.3f * t - 0.1f : 0.05f + 0.4f * (t - 0.5f) * (t - 0.5f);
            // Splits the time into a frame and the way to the next one: t = 0.45 is frame 4 and a
            // fraction of 0.5, halfway between frames 4 and 5. At t = 1 the next frame would be
            // 11, so it is held at 10 and the last sample is returned.
            const float f = std::trunc(t * 10.0f), fraction = t * 10.0f - f;
            for (int k = 0; k < 4; ++k)
            {
                const float a = DenseValue(k, f * 0.1f), b = DenseValue(k, std::fmin(f + 1.0f, 10.0f) * 0.1f);
                muscles[kDenseMuscles[k]] = a + (b - a) * fraction;
            }
            muscles[36] = 0.25f;
        }

        void Evaluate(const ClipMuscleInput& input, MotionOutput& motion, human::HumanPose& pose)
        {
            // The previous motion goes into the output first, because the muscle evaluation at the
            // end takes its step from it. The clip must be sampled in between, since that last
            // call reads its curve values from output.
            EvaluateClipMusclePrevTime(constant, &input, &motion, memory);
            ClipInput clipInput;
            clipInput.m_Time = input.m_Time; // start 0, stop 1, no loop
            EvaluateClip(clip, &clipInput, memory, output);
            EvaluateClipMuscle(constant, &input, output->m_Values, &motion, &pose, memory);
        }
    };
    // Entry k is fed by dense curve 3 + k, so muscle 18 reads curve 4. The muscle numbers are out
    // of order, so values that were copied straight across by index would not match.
    const int HumanClip::kDenseMuscles[4] = {0, 18, 39, 9};
}

TEST(MuscleClipEvaluationTest, SampledMusclesRetargetOntoTheHumanoidAndBack)
{
    HumanClip h;
    CountingAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    skeleton::SkeletonPose* poses[5];
    for (skeleton::SkeletonPose*& pose : poses)
        pose = skeleton::CreateSkeletonPose(humanoid.skeleton, allocator);
    // Covers the first frame, times on and between dense frames, the second key of the streamed
    // muscle at 0.5, and the clip's end.
    const float kTimes[] = {0.0f, 0.2f, 0.45f, 0.5f, 0.8f, 1.0f};
    float previous = 0.0f;
    for (float t : kTimes)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = t;
        MotionOutput motion;
        MotionOutputClear(&motion);
        human::HumanPose pose;
        h.Evaluate(input, motion, pose);
        float expected[human::kLastDoF];
        HumanClip::ExpectedMuscles(t, expected);
        for (int i = 0; i < human::kLastDoF; ++i)
            EXPECT_NEAR(pose.m_DoFArray[i], expected[i], 1e-5f) << human::MuscleName(uint32_t(i)) << " at " << t;

        // The body moves 0.5 along x per second and turns 0.2·t about y (rotation
        // (0, 0.2t, 0, 1) normalised): the root motion takes both, the step seen
        // from the previous motion transform.
        if (t != previous)
        {
            // A rotation (0, y, 0, 1) has y as the tangent of half its angle, hence 2 * atan(y).
            // The body moves along a fixed x axis but is seen from a frame already turned by
            // angle0, so x shrinks with the cosine while the length stays 0.5. From 0 to 0.2 s the
            // turn is about 0.08, or 0.4 radians per second.
            const float angle0 = 2.0f * std::atan(0.2f * previous), angle1 = 2.0f * std::atan(0.2f * t);
            EXPECT_NEAR(motion.m_Velocity.x, 0.5f * std::cos(angle0), 2e-3f) << t;
            EXPECT_NEAR(math::length3(motion.m_Velocity), 0.5f, 2e-3f) << t;
            EXPECT_NEAR(motion.m_AngularVelocity.y, (angle1 - angle0) / (t - previous), 1e-2f) << t;
        }
        EXPECT_EQ(motion.m_PivotXZWeight, 1.0f);

        // poses[0] carries the result from one direction to the other: the muscles are played onto
        // the humanoid's skeleton, then read back from it. The round trip goes through joint
        // rotations, so its tolerance is wider than that of the sampled values.
        human::HumanPose played, back;
        human::RetargetTo(humanoid.human, &pose, nullptr, xform(), &played, poses[0], poses[1]);
        human::RetargetFrom(humanoid.human, poses[0], &back, poses[1], poses[2], poses[3], poses[4]);
        for (int i = 0; i < human::kLastDoF; ++i)
            EXPECT_NEAR(back.m_DoFArray[i], expected[i], 1e-3f) << human::MuscleName(uint32_t(i)) << " at " << t;
        previous = t;
    }
    // The skeleton poses come from the allocator and not from the clip's arena, so they have to be
    // given back to it one by one.
    for (skeleton::SkeletonPose* pose : poses)
        skeleton::DestroySkeletonPose(pose, allocator);
}

TEST(MuscleClipEvaluationTest, RootMotionOptionsAndMirroring)
{
    HumanClip h;
    auto run = [&](float previous, float time, bool mirror, MotionOutput& motion, human::HumanPose& pose) {
        ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_Mirror = mirror;
        MotionOutputClear(&motion);
        h.Evaluate(input, motion, pose);
    };
    MotionOutput plain, motion;
    human::HumanPose plainPose, pose;
    run(0.2f, 0.4f, false, plain, plainPose);

    // Each option is switched off again after its check, so that the next one is compared with the
    // plain run on its own. Here the turn stays in the pose and the root must not turn at all.
    h.constant->m_LoopBlendOrientation = true;
    run(0.2f, 0.4f, false, motion, pose);
    ExpectEqual(motion.m_AngularVelocity, float4(0, 0, 0, 0), "orientation stays in the pose");
    h.constant->m_LoopBlendOrientation = false;

    // The horizontal movement stays in the pose, so both horizontal velocities are exactly zero
    // and the pivot weight falls from 1 to 0.
    h.constant->m_LoopBlendPositionXZ = true;
    run(0.2f, 0.4f, false, motion, pose);
    EXPECT_EQ(motion.m_Velocity.x, 0.0f);
    EXPECT_EQ(motion.m_Velocity.z, 0.0f);
    EXPECT_EQ(motion.m_PivotXZWeight, 0.0f);
    h.constant->m_LoopBlendPositionXZ = false;

    // Mirrored by both the caller and the clip: played as is.
    h.constant->m_Mirror = true;
    run(0.2f, 0.4f, true, motion, pose);
    for (int i = 0; i < human::kLastDoF; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], plainPose.m_DoFArray[i]) << i;
    // The caller and the clip each ask for mirroring, and two requests cancel out. Here the clip
    // alone asks, so the muscles must equal the plain pose mirrored afterwards, exactly and not
    // just closely.
    run(0.2f, 0.4f, false, motion, pose);
    human::HumanPose mirrored = plainPose;
    human::HumanPoseMirror(mirrored, mirrored);
    for (int i = 0; i < human::kLastDoF; ++i)
        EXPECT_EQ(pose.m_DoFArray[i], mirrored.m_DoFArray[i]) << i;
    h.constant->m_Mirror = false;

    // Degrees that differ by whole turns: 450 - 360 and -270 + 360 are both 90.
    const float kOffsets[] = {90.0f, 450.0f, -270.0f};
    for (float offset : kOffsets)
    {
        h.constant->m_OrientationOffsetY = offset;
        // At time 0 the body's own rotation curve is zero, so the motion's rotation is the offset
        // and nothing else.
        run(0.0f, 0.0f, false, motion, pose);
        ExpectSameRotation(motion.m_MotionX.q, AxisAngle(0, 1, 0, 1.5707964f), 1e-4f, "a quarter turn");
    }
}

TEST(MuscleClipEvaluationTest, TheMatchTargetIsSeenFromTheCurrentMotionTransform)
{
    HumanClip h;
    // Body at clip time t: (0.5t, 0.9, 0), turned by normalise(0, 0.2t, 0, 1).
    auto body = [](float t) { return xform(P(0.5f * t, 0.9f, 0), math::normalizeFast(float4(0, 0.2f * t, 0, 1)), float4(1, 1, 1, 1)); };
    struct Case { int index; float targetTime; };
    // Index 0 asks for the root motion at the target time and index 1 for the body itself. The
    // targets lie after the current time, so the evaluation has to sample the clip at a third time
    // besides the previous and the current one.
    const Case kCases[] = {{0, 1.0f}, {0, 0.7f}, {1, 1.0f}, {1, 0.6f}};
    for (const Case& c : kCases)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = 0.3f;
        input.m_Time = 0.4f;
        input.m_TargetIndex = c.index;
        input.m_TargetTime = c.targetTime;
        MotionOutput motion;
        MotionOutputClear(&motion);
        human::HumanPose pose;
        h.Evaluate(input, motion, pose);
        // The motion transform is the body on the ground (the start height taken
        // off) turned by its yaw; the target body keeps its height.
        const xform now = body(0.4f), target = body(c.targetTime);
        const xform nowMotion(P(now.t.x, 0, now.t.z), now.q, float4(1, 1, 1, 1));
        const xform targetMotion(P(target.t.x, 0, target.t.z), target.q, float4(1, 1, 1, 1));
        // For a target time of 1 the root goes from x = 0.2 to 0.5, which is 0.3 in the clip's
        // space, and that is then turned into the current motion's frame. With index 1 the y part
        // is 0.9, as the current motion transform stands on the ground.
        const xform expected = math::invMul(nowMotion, c.index == 0 ? targetMotion : target);
        ExpectNear(motion.m_TargetX.t, expected.t, 1e-4f, "target t");
        ExpectSameRotation(motion.m_TargetX.q, expected.q, 1e-4f, "target q");
    }
}

TEST(MuscleClipEvaluationTest, AverageSpeedsOverTheClip)
{
    {
        MotionClip m; // 2 units along z per clip length of 1 s
        InitClipMuscleAverageSpeed(*m.constant, 10);
        ExpectNear(m.constant->m_AverageSpeed, float4(0, 0, 2, 0), 1e-4f, "motion curves");
        EXPECT_NEAR(m.constant->m_AverageAngularSpeed, 0.0f, 1e-6f);
        // Mirroring swaps left and right, which leaves a movement straight along z as it was.
        m.constant->m_Mirror = true;
        InitClipMuscleAverageSpeed(*m.constant, 10);
        ExpectNear(m.constant->m_AverageSpeed, float4(0, 0, 2, 0), 1e-4f, "mirrored along the body's axis");
    }
    HumanClip h;
    // With the turn kept in the pose, the steps are measured along the start body's axes. That
    // body has no yaw, so the average stays on x at 0.5.
    h.constant->m_LoopBlendOrientation = true; // the yaw of the start body: no turn
    InitClipMuscleAverageSpeed(*h.constant, 20);
    ExpectNear(h.constant->m_AverageSpeed, float4(0.5f, 0, 0, 0), 1e-4f, "body-based");
    EXPECT_NEAR(h.constant->m_AverageAngularSpeed, 0.0f, 1e-6f);
    // The orientation option is still on here. With the horizontal movement kept in the pose as
    // well, and the height curve constant, nothing is left for the root, so the average is exactly
    // zero.
    h.constant->m_LoopBlendPositionXZ = true;
    InitClipMuscleAverageSpeed(*h.constant, 20);
    ExpectEqual(h.constant->m_AverageSpeed, float4(0, 0, 0, 0), "horizontal motion kept in the pose");
}

TEST(ClipRootMotionTest, TheVelocitiesAreTheDeltaComposedOverTheWrapsOfTheClip)
{
    // A motion that turns and moves, over steps within a cycle, across one, two and three ends
    // forwards and backwards, at speed 0 and a still step: the velocities are those of the delta the
    // composition over the clip's ends gives, bit for bit, the ends swapped when the step runs back.
    ArenaAllocator arena;
    ClipContents contents;
    AddTurningCurves(contents);
    Clip* clip = MakeClip(contents, arena);
    const int32_t channels[7] = {0, 2, 1, -1, 1, -1, 2}; // T.xyz, Q.xyzw
    ClipMuscleConstant* constant = MakeMotionConstant(clip, channels, arena);
    ClipMemory* memory = CreateClipMemory(clip, arena);
    const xform start = GetMotionStartX(*constant), stop = GetMotionStopX(*constant);
    struct Step { float previous, time, timeScale; int32_t wraps; };
    // wraps is the number of clip ends crossed, whichever way. Some rows pair a falling time with
    // a positive scale, or a rising one with a negative scale, so that the direction of time and
    // the direction of play are tested apart.
    const Step kSteps[] = {{0.1f, 0.4f, 1.0f, 0},  {0.9f, 1.2f, 1.0f, 1},  {0.9f, 2.3f, 1.0f, 2},   {0.2f, 3.6f, 1.0f, 3},
                           {1.2f, 0.9f, -1.0f, 1}, {2.3f, 0.1f, -1.0f, 2}, {0.6f, 0.3f, -1.0f, 0},  {0.9f, 1.3f, 2.0f, 1},
                           {0.3f, 0.3f, 1.0f, 0},  {0.4f, 0.8f, 0.0f, 0},  {-0.2f, 0.3f, 1.0f, 0}, {0.7f, -1.4f, -1.0f, 1},
                           {1.2f, 0.9f, 1.0f, 1},  {2.3f, 0.1f, 1.0f, 2},  {0.9f, 1.2f, -1.0f, 1}, {0.1f, 3.6f, -0.5f, 3}};
    for (const Step& step : kSteps)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = step.previous;
        input.m_Time = step.time;
        input.m_TimeScale = step.timeScale;
        const ClipTimeAt now = ComputeClipTimeAt(*constant, 0.0f, step.timeScale, step.time);
        // The previous time on the current one's side of the cycle's start (-0.2 before 0.3 is before the start).
        const ClipTimeAt before = ComputeClipTimeBefore(*constant, 0.0f, step.timeScale, step.previous, step.time);
        const float cycles = now.cycle - before.cycle;
        EXPECT_EQ(step.wraps, int32_t(std::fabs(cycles))) << step.previous << " to " << step.time;
        // A negative time scale mirrors the clip position, so a falling time then plays the clip
        // forwards. From 1.2 to 0.9 at scale -1 the position goes from 0.8 past the end to 0.1,
        // and the ends keep their order. At scale 1 the same times go from 0.2 back past the start
        // to 0.9, and the ends are swapped.
        const bool backwards = (cycles < 0.0f) != std::signbit(step.timeScale);
        const xform previous = EvaluateMotion(*constant, *memory, before.time);
        const xform current = EvaluateMotion(*constant, *memory, now.time);
        const xform delta = GetDeltaX(current, previous, backwards ? stop : start, backwards ? start : stop, step.wraps);
        const float w = delta.q.w == 0.0f ? 1e-6f : delta.q.w;
        float4 r = delta.q / float4(w, w, w, w);
        const float4 rotation = math::normalizeFast(float4(r.x, r.y, r.z, 1.0f));
        const float scale = std::fabs(step.timeScale);
        // The clip is 2 s long, so a step from 0.9 to 1.3 at scale 2 takes 0.4 * 2 / 2 = 0.4 s.
        // The sign comes from the step and not from the scale: 1.2 to 0.9 gives -0.6 s at either
        // -1 or 1. At scale 0 the time is 0, and so are the velocities.
        const float deltaTime = scale != 0.0f ? (step.time - step.previous) * 2.0f / scale : 0.0f;
        // The velocities are multiplied by this inverse and not divided by the time, since the two
        // can round differently and the comparison is bit for bit.
        const float inverse = deltaTime != 0.0f ? 1.0f / deltaTime : 0.0f;
        const float4 velocity = deltaTime != 0.0f ? float4(delta.t.x, delta.t.y, delta.t.z, 0.0f) * inverse : float4(0, 0, 0, 0);
        const float4 angular = deltaTime != 0.0f ? RotationVector(rotation) * inverse : float4(0, 0, 0, 0);

        MotionOutput output;
        MotionOutputClear(&output);
        // Uses the same memory that just sampled the previous and the current motion, so the
        // evaluation begins with it standing at the current time and has to seek back by itself.
        EvaluateClipMotionCurvesDeltaX(constant, &input, start, stop, &output, memory);
        EXPECT_EQ(0, std::memcmp(&output.m_DeltaTime, &deltaTime, sizeof(float))) << step.previous << " to " << step.time;
        EXPECT_EQ(0, std::memcmp(&output.m_Velocity, &velocity, sizeof(float4))) << step.previous << " to " << step.time;
        EXPECT_EQ(0, std::memcmp(&output.m_AngularVelocity, &angular, sizeof(float4))) << step.previous << " to " << step.time;
        if (deltaTime != 0.0f)
        {
            // Makes sure that a step which takes time really turns the root, so that the angular
            // comparison above is not between two zeros.
            EXPECT_NE(0.0f, math::dot(output.m_AngularVelocity, output.m_AngularVelocity)) << step.previous << " to " << step.time;
        }
    }
}
