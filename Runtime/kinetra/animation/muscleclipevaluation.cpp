// Playing a muscle clip: clip times from normalised times, the pose from the
// curves with its loop blend and mirror, and the root motion across loop wraps.
#include "Runtime/kinetra/animation/muscleclip.h"

#include <cmath>
#include <cstring>
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/math/approx.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace animation
{
using math::float4;
using math::xform;

namespace
{
    // Scale given to transforms whose own scale must not carry over, so the motion arithmetic
    // below stays a pure turn and shift.
    const float4 kUnit(1, 1, 1, 1);

    // inverse(a) · b without scale.
    inline xform InvMulNoScale(const xform& a, const xform& b)
    {
        const float4 c = math::quatConj(a.q);
        return xform(math::quatRotate(c, b.t - a.t), math::normalizeFast(math::quatMul(c, b.q)), kUnit);
    }
    // a · b without scale.
    inline xform MulNoScale(const xform& a, const xform& b)
    {
        return xform(a.t + math::quatRotate(a.q, b.t), math::normalizeFast(math::quatMul(a.q, b.q)), kUnit);
    }
    // The conjugate stands in for the inverse rotation, which holds only for unit quaternions;
    // that is why the products above renormalise their result.
    inline xform InverseNoScale(const xform& a)
    {
        const float4 c = math::quatConj(a.q);
        return xform(math::quatRotate(c, -a.t), c, kUnit);
    }
    // Unlike the helpers above, this one keeps scale. It divides by each scale component, so none
    // of them may be zero.
    inline xform Inverse(const xform& a)
    {
        const float4 c = math::quatConj(a.q);
        const float4 inverseScale(1.0f / a.s.x, 1.0f / a.s.y, 1.0f / a.s.z, 1.0f);
        return xform(inverseScale * math::quatRotate(c, -a.t), c, inverseScale);
    }

    // Reflection in the plane x = 0: the position's x changes sign, and so do the rotation's y and
    // z, which reverses turns about those two axes and keeps the turn about x.
    inline xform MirrorBody(const xform& x)
    {
        return xform(float4(-x.t.x, x.t.y, x.t.z, x.t.w), float4(x.q.x, -x.q.y, -x.q.z, x.q.w), x.s);
    }
    // A goal needs a half turn in its own frame after the reflection, about y for a foot and about
    // z otherwise, so that the reflected rotation fits the limb on the other side.
    inline xform MirrorGoal(const xform& x, bool foot)
    {
        xform m = MirrorBody(x);
        m.q = math::normalizeFast(math::quatMul(m.q, foot ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0)));
        return m;
    }

    using ClipTime = ClipTimeAt;

    // Compares representations, not values: 0 and -0 differ, while a not-a-number equals itself
    // when the bits agree. Whoever keeps a time for this test must therefore leave out times that
    // are not finite.
    inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
    // The kept motion is copied in and out with memcpy as raw bytes, so a size mismatch would
    // overrun one side or leave part of a transform stale.
    static_assert(sizeof(xform) == sizeof(ClipMemory::m_MotionX), "a kept motion is a whole transform");

    // The input's cycle offset is added to the clip's own. With a looping clip from 2 to 4 and no
    // offset, 1.25 gives cycle 1, 0.25 in the clip and clip time 2.5.
    ClipTime Time(const ClipMuscleConstant& constant, const ClipMuscleInput& input, float normalised)
    {
        return ComputeClipTimeAt(constant, input.m_CycleOffset, input.m_TimeScale, normalised);
    }

    // The previous time on the current time's side of the cycle's start.
    ClipTime TimeBefore(const ClipMuscleConstant& constant, const ClipMuscleInput& input)
    {
        return ComputeClipTimeBefore(constant, input.m_CycleOffset, input.m_TimeScale, input.m_PreviousTime, input.m_Time);
    }

    // The rotation about the vertical axis left of q once its tilt is taken out.
    float4 Yaw(const float4& q)
    {
        const float4 up(0, 1, 0, 0);
        // The shortest arc that takes the upright axis to where q puts it. Removing it from q
        // leaves a rotation that keeps the axis upright, so x and z of the rest are only rounding
        // and are set to zero before normalising.
        const float4 tilt = math::quatArc(up, math::quatRotate(q, up));
        const float4 r = math::quatMul(math::quatConj(tilt), q);
        return math::normalizeFast(float4(0, r.y, 0, r.w));
    }

    // The turn applied to every motion rotation of a clip: the orientation offset in degrees and,
    // with m_KeepOriginalOrientation set, the inverse of startQ as well, so that a start rotation
    // equal to startQ ends up at the offset alone.
    float4 OffsetRotation(const ClipMuscleConstant& constant, const float4& startQ)
    {
        float angle = constant.m_OrientationOffsetY * (math::kPi / 180.0f);
        // Brings the angle into half a turn either way. For 270 degrees, (270 + 180) / 360
        // truncates to one turn, which leaves -90 and a half angle of -45.
        const float turns = std::trunc((std::fabs(angle) + math::kPi) / math::kTwoPi);
        angle = angle - std::copysign(turns * math::kTwoPi, angle);
        // The limit lies just inside a quarter turn, so the cosine stays positive even at 180
        // degrees, where the reduction gives -180 and a half angle of -90.
        const float half = math::clampScalar(0.5f * angle, -1.5707954f, 1.5707954f);
        float4 rotation = math::normalizeFast(float4(0, std::sin(half), 0, std::cos(half)));
        if (constant.m_KeepOriginalOrientation)
            rotation = math::quatMul(rotation, math::quatConj(startQ));
        return rotation;
    }

    // Body, feet and the motion transform made of them, at one time.
    struct BodyAt
    {
        xform body, leftFoot, rightFoot;
        xform motion;
    };

    // The feet are held relative to the body, so they are first brought into the body's space. The
    // body's own height takes part too, which covers a pose whose feet are both above it.
    float Lowest(const BodyAt& b)
    {
        const float left = math::mul(b.body, b.leftFoot).t.y;
        const float right = math::mul(b.body, b.rightFoot).t.y;
        return math::minScalar(b.body.t.y, math::minScalar(left, right));
    }

    // The run-time root-motion options of a clip without motion curves, on the
    // motion transforms of start, stop and the other times.
    void ApplyRootMotionOptions(const ClipMuscleConstant& c, BodyAt** times, int count, bool fromFeet)
    {
        // The motion starts as the body's position and heading. Tilt is left out here, so it stays
        // in the pose when the body is later expressed relative to the motion.
        for (int i = 0; i < count; ++i)
        {
            BodyAt& b = *times[i];
            b.motion = xform(b.body.t, Yaw(b.body.q), kUnit);
            if (fromFeet && c.m_HeightFromFeet)
                b.motion.t.y = Lowest(b);
        }
        // times[0] must be the clip's start, since every offset is measured from it. It is copied
        // because the next loop changes times[0] itself.
        const xform start = times[0]->motion;
        const float4 rotation = OffsetRotation(c, start.q);
        // One constant shift for all times. With a level of 0.1, a start height of 1.0 and
        // m_KeepOriginalPositionY set, the start lands at 0.1 and a height of 1.2 at 0.3. Without
        // the flag only the level is added.
        const float4 translation(c.m_KeepOriginalPositionXZ ? -start.t.x : 0.0f, c.m_Level - (c.m_KeepOriginalPositionY ? start.t.y : 0.0f),
                                 c.m_KeepOriginalPositionXZ ? -start.t.z : 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            xform& m = times[i]->motion;
            m.t = m.t + translation;
            m.q = math::normalizeFast(math::quatMul(rotation, m.q));
        }
        // Read again after the offsets, so the pinned parts below take the start's final value. A
        // part equal at all times gives no root motion; its movement remains in the pose, which is
        // taken relative to this transform.
        const xform first = times[0]->motion;
        for (int i = 0; i < count; ++i)
        {
            xform& m = times[i]->motion;
            if (c.m_LoopBlendOrientation)
                m.q = first.q;
            if (c.m_LoopBlendPositionY)
                m.t.y = first.t.y;
            if (c.m_LoopBlendPositionXZ)
            {
                m.t.x = first.t.x;
                m.t.z = first.t.z;
            }
        }
    }

    inline xform DeltaBetween(const ClipMuscleConstant& c, const ClipMuscleInput& input, const ClipTime& now, const ClipTime& before, const xform& current,
                       const xform& previous, const xform& start, const xform& stop)
    {
        // A clip that does not loop has no wraps to count. Equal times return an exact identity
        // rather than the rounding left by multiplying a transform with its own inverse.
        if (!c.m_LoopTime)
            return input.m_PreviousTime == input.m_Time ? xform() : InvMulNoScale(previous, current);
        // Going from 0.9 to 1.1 gives cycles 0 and 1, hence one wrap. Both times are wrapped on
        // the same side, so passing normalised time 0 counts none.
        const float step = now.cycle - before.cycle;
        // An infinite or not-a-number time, or more cycles than a count holds, moves nothing.
        if (!(std::fabs(step) < 2147483648.0f))
            return xform();
        const int32_t wraps = int32_t(std::fabs(step));
        // Within one cycle, as most steps are, the ends play no part.
        if (wraps <= 0)
            return InvMulNoScale(previous, current);
        // Crossed backwards: the clip's end leads into its start.
        if ((step < 0.0f) != math::signBitSet(input.m_TimeScale))
            return GetDeltaX(current, previous, stop, start, wraps);
        // Two reversals cancel: a time falling from 1.1 to 0.9 with a negative time scale runs
        // through the clip from 0.9 to 0.1 across its end, which is a forward crossing.
        return GetDeltaX(current, previous, start, stop, wraps);
    }

    // In line: the delta comes in registers rather than through a copy on the stack.
    __attribute__((always_inline)) inline void DeltaToVelocities(const ClipMuscleConstant& c, const ClipMuscleInput& input, bool motionCurves, xform delta, MotionOutput* output)
    {
        const float w = delta.q.w == 0.0f ? 1e-6f : delta.q.w;
        // One division for the three components.
        float4 r = delta.q / float4(w, w, w, w);
        r.w = 0.0f;
        if (!motionCurves)
        {
            // A motion derived from the body turns about the vertical axis only. The parts the
            // loop options pin are cleared outright, so no rounding residue is divided by a short
            // step into a visible drift.
            r = float4(0, c.m_LoopBlendOrientation ? 0.0f : r.y, 0, 0);
            if (c.m_LoopBlendPositionY)
                delta.t.y = 0.0f;
            if (c.m_LoopBlendPositionXZ)
                delta.t.x = delta.t.z = 0.0f;
        }
        const float4 rotation = math::normalizeFast(float4(r.x, r.y, r.z, 1.0f));
        // Only the magnitude converts to elapsed time: a step of 0.1 on a two second clip at scale
        // 2 lasts 0.1 seconds. A zero scale gives a zero step, and with it zero velocities.
        const float scale = std::fabs(input.m_TimeScale);
        output->m_DeltaTime = scale != 0.0f ? (input.m_Time - input.m_PreviousTime) * (c.m_StopTime - c.m_StartTime) / scale : 0.0f;
        // A not-a-number step (from a time no clock gives) has no velocity either.
        if (output->m_DeltaTime != 0.0f && !std::isnan(output->m_DeltaTime))
        {
            const float inverse = 1.0f / output->m_DeltaTime;
            output->m_Velocity = float4(delta.t.x, delta.t.y, delta.t.z, 0.0f) * inverse;
            output->m_AngularVelocity = RotationVector(rotation) * inverse;
        }
        else
        {
            output->m_Velocity = output->m_AngularVelocity = float4(0, 0, 0, 0);
        }
    }

    // The stop values of a goal's channels.
    xform GoalStopX(const ClipMuscleConstant& c, int32_t goal)
    {
        float v[7] = {0, 0, 0, 0, 0, 0, 1};
        for (int32_t i = 0; i < 7; ++i)
        {
            const int32_t index = c.m_IndexArray[kGoalChannels + 7 * goal + i];
            if (index >= 0)
                v[i] = c.m_ValueArrayDelta[uint32_t(index)].m_Stop;
        }
        return xform(float4(v[0], v[1], v[2], 0), math::normalizeFast(float4(v[3], v[4], v[5], v[6])), kUnit);
    }
}

// Release the result through DestroyClipMuscleInput with the same allocator. The clip constant has
// no influence on the input.
ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant*, memory::Allocator& allocator)
{
    return memory::Construct<ClipMuscleInput>(allocator, 4);
}

void DestroyClipMuscleInput(ClipMuscleInput* input, memory::Allocator& allocator) { memory::Release(allocator, input); }

// Joins three stretches: previous to stop, the whole cycles between, and start to current. In one
// dimension, with start 0, stop 10, previous 9 and current 2, one wrap gives 1 + 2 = 3 and three
// wraps give 1 + 20 + 2 = 23.
xform GetDeltaX(const xform& current, const xform& previous, const xform& start, const xform& stop, int32_t wraps)
{
    if (wraps <= 0)
        return InvMulNoScale(previous, current);
    xform x = InvMulNoScale(previous, stop);
    // Every whole cycle between the two partial ones adds the clip's one-cycle motion, by
    // squaring: a step across millions of cycles costs a few dozen products, not millions.
    xform cycle = InvMulNoScale(start, stop);
    // Six wraps hold five whole cycles, binary 101, so x takes the first and the fourth power. The
    // order of the factors does not matter, because powers of one transform commute.
    for (uint32_t whole = uint32_t(wraps) - 1; whole != 0; whole >>= 1)
    {
        if (whole & 1)
            x = MulNoScale(x, cycle);
        // No higher bit is left when whole is 1, so the last squaring would go unused.
        if (whole > 1)
            cycle = MulNoScale(cycle, cycle);
    }
    return MulNoScale(MulNoScale(x, InverseNoScale(start)), current);
}

// Run this before each EvaluateClipMuscle with the same input and output. That call reads the
// transforms stored here and then overwrites the two feet with its own results, so they cannot
// serve a second time.
void EvaluateClipMusclePrevTime(const ClipMuscleConstant* constant, const ClipMuscleInput* input, MotionOutput* output, ClipMemory* memory)
{
    const float time = TimeBefore(*constant, *input).time;
    output->m_PrevMotionX = EvaluateMotion(*constant, *memory, time);
    output->m_PrevRootX = EvaluateRoot(*constant, *memory, time);
    output->m_PrevLeftFootX = EvaluateGoal(*constant, *memory, time, human::kLeftFootGoal);
    output->m_PrevRightFootX = EvaluateGoal(*constant, *memory, time, human::kRightFootGoal);
}

void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const xform& start, const xform& stop,
                                    MotionOutput* output, ClipMemory* memory)
{
    // Motion curves are the motion itself: no body or feet transforms to derive it from.
    const ClipMuscleConstant& c = *constant;
    const ClipTime now = Time(c, *input, input->m_Time);
    const ClipTime before = TimeBefore(c, *input);
    const xform previous = EvaluateMotion(c, *memory, before.time);
    const xform current = EvaluateMotion(c, *memory, now.time);
    DeltaToVelocities(c, *input, true, DeltaBetween(c, *input, now, before, current, previous, start, stop), output);
    output->m_MotionX = current;
    output->m_MotionStartX = start;
    output->m_MotionStopX = stop;
}

void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const xform& start, const xform& stop,
                                    MotionOutput* output, ClipMemory* memory, const ClipInput* clipInput, ClipOutput* clipOutput)
{
    // Both times come from the same input, as the overload below requires of callers that pass
    // their own.
    EvaluateClipMotionCurvesDeltaX(constant, input, start, stop, output, memory, clipInput, clipOutput, Time(*constant, *input, input->m_Time),
                                   TimeBefore(*constant, *input));
}

void EvaluateClipMotionCurvesDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const xform& start, const xform& stop,
                                    MotionOutput* output, ClipMemory* memory, const ClipInput* clipInput, ClipOutput* clipOutput, const ClipTimeAt& now,
                                    const ClipTimeAt& before)
{
    const ClipMuscleConstant& c = *constant;
    // The motion at a finite time is the same whatever the memory went through, and the memory already
    // at that time needs no seek: the motion kept from the step before serves as it is.
    xform previous;
    // All three must hold: the streamed curves stand at the previous time, and the kept motion
    // belongs to this clip and to that very time. Stepping from 0.05 to -0.05 in a loop fails the
    // test, since the previous time is then wrapped to 1.05, and the motion is sampled afresh.
    if (SameBits(memory->m_StreamedClipCache.m_Time, before.time) && memory->m_MotionClip == constant && SameBits(memory->m_MotionTime, before.time))
        std::memcpy(static_cast<void*>(&previous), memory->m_MotionX, sizeof(previous));
    else
        previous = EvaluateMotion(c, *memory, before.time);
    // The streamed curves are sought in the same order as a sampling of the motion at both times
    // and then of the clip: previous, current, and the clip at the current time again.
    xform current;
    if (std::memcmp(&clipInput->m_Time, &now.time, sizeof(float)) == 0)
    {
        // The clip has to be sampled first here, because the current motion is read from
        // clipOutput's values.
        EvaluateClip(c.m_Clip.Get(), clipInput, memory, clipOutput);
        current = EvaluateMotion(c, *memory, now.time, clipOutput->m_Values);
    }
    else
    {
        // The clip is wanted at another time than the motion, so its values cannot supply the
        // motion and the curves are evaluated separately.
        current = EvaluateMotion(c, *memory, now.time);
        EvaluateClip(c.m_Clip.Get(), clipInput, memory, clipOutput);
    }
    // A time that is not finite is never kept: the bitwise test above would accept the same
    // not-a-number again and reuse a meaningless motion.
    if (std::isfinite(now.time))
    {
        // Clip, time and transform are updated together; the next step relies on all three
        // describing the same sample.
        memory->m_MotionClip = constant;
        memory->m_MotionTime = now.time;
        std::memcpy(memory->m_MotionX, &current, sizeof(current));
    }
    DeltaToVelocities(c, *input, true, DeltaBetween(c, *input, now, before, current, previous, start, stop), output);
    output->m_MotionX = current;
    output->m_MotionStartX = start;
    output->m_MotionStopX = stop;
}

// Motion curves take precedence over the body. Without them the motion is derived from the root
// curves, and with neither the result is an identity motion at rest.
void EvaluateClipRootMotionDeltaX(const ClipMuscleConstant* constant, const ClipMuscleInput* input, MotionOutput* output, ClipMemory* memory)
{
    const ClipMuscleConstant& c = *constant;
    if (HasMotionCurves(c))
    {
        EvaluateClipMotionCurvesDeltaX(constant, input, GetMotionStartX(c), GetMotionStopX(c), output, memory);
        return;
    }
    const ClipTime now = Time(c, *input, input->m_Time);
    const ClipTime before = TimeBefore(c, *input);
    if (!HasRootCurves(c))
    {
        output->m_Velocity = output->m_AngularVelocity = float4(0, 0, 0, 0);
        output->m_MotionX = output->m_MotionStartX = output->m_MotionStopX = xform();
        return;
    }
    BodyAt start, stop, previous, current;
    start.body = GetRootStartX(c);
    stop.body = GetRootStopX(c);
    previous.body = EvaluateRoot(c, *memory, before.time);
    current.body = EvaluateRoot(c, *memory, now.time);
    BodyAt* times[] = {&start, &stop, &previous, &current};
    // The feet of these four are never filled, so the height must come from the body alone,
    // whatever m_HeightFromFeet says. The start comes first in the array, as the options require.
    ApplyRootMotionOptions(c, times, 4, false);
    const xform delta = DeltaBetween(c, *input, now, before, current.motion, previous.motion, start.motion, stop.motion);
    DeltaToVelocities(c, *input, false, delta, output);
    output->m_MotionX = current.motion;
    // The options build the motion with unit scale, so the body's own scale is put back
    // afterwards.
    output->m_MotionX.s = current.body.s;
    output->m_MotionStartX = start.motion;
    output->m_MotionStopX = stop.motion;
}

// Turns the sampled curve values into the final pose, relative to the root motion, along with the
// velocities and the match target. The previous transforms must already be in output, and values
// must belong to the input's current time.
void EvaluateClipMuscle(const ClipMuscleConstant* constant, const ClipMuscleInput* input, const float* values, MotionOutput* output, human::HumanPose* pose,
                        ClipMemory* memory)
{
    const ClipMuscleConstant& c = *constant;
    const ClipTime now = Time(c, *input, input->m_Time);
    const ClipTime before = TimeBefore(c, *input);
    // Two mirrors cancel: a mirrored input on a clip that is itself mirrored plays unmirrored.
    const bool mirror = input->m_Mirror != c.m_Mirror;
    const bool motionCurves = HasMotionCurves(c);

    // Comes before the current body and feet are read from the pose below; they are copied out
    // there because the pose is later rewritten in place.
    GetHumanPose(c, values, *pose);

    BodyAt start, stop, previous, current, target;
    start.body = c.m_StartX;
    start.leftFoot = c.m_LeftFootStartX;
    start.rightFoot = c.m_RightFootStartX;
    // m_DeltaPose leads from the stop back to the start, so the start times its inverse recovers
    // the stop without sampling the clip.
    stop.body = math::mul(c.m_StartX, Inverse(c.m_DeltaPose.m_RootX));
    stop.leftFoot = math::mul(c.m_LeftFootStartX, Inverse(c.m_DeltaPose.m_GoalArray[human::kLeftFootGoal].m_X));
    stop.rightFoot = math::mul(c.m_RightFootStartX, Inverse(c.m_DeltaPose.m_GoalArray[human::kRightFootGoal].m_X));
    previous.body = output->m_PrevRootX;
    previous.leftFoot = output->m_PrevLeftFootX;
    previous.rightFoot = output->m_PrevRightFootX;
    current.body = pose->m_RootX;
    current.leftFoot = pose->m_GoalArray[human::kLeftFootGoal].m_X;
    current.rightFoot = pose->m_GoalArray[human::kRightFootGoal].m_X;
    if (motionCurves)
    {
        start.motion = GetMotionStartX(c);
        stop.motion = GetMotionStopX(c);
        current.motion = EvaluateMotion(c, *memory, now.time);
        previous.motion = output->m_PrevMotionX;
    }

    // The match target, at its own time or at the clip's stop.
    int32_t targetGoal = input->m_TargetIndex >= 2 ? input->m_TargetIndex - 2 : -1;
    // Goals are paired as 0 with 1 and 2 with 3, so flipping the lowest bit picks the opposite
    // limb. A mirrored target index of 2 thus samples goal 1, and its transform is reflected
    // further down.
    if (targetGoal >= 0 && mirror)
        targetGoal ^= 1;
    xform targetGoalX;
    // Exactly 1 means the clip's stop. Sent through the loop wrap it would become cycle 1 with
    // fraction 0, which is the clip's start.
    if (input->m_TargetTime != 1.0f)
    {
        ClipTime t;
        // The target wraps by the sign of its own shifted time, not by the side the current time
        // is on.
        t.time = ComputeClipTime(input->m_TargetTime, c.m_StartTime, c.m_StopTime, c.m_CycleOffset + input->m_CycleOffset, c.m_LoopTime, input->m_TimeScale,
                                 t.inClip, t.cycle, c.m_LoopTime && input->m_TargetTime < 0.0f);
        target.body = EvaluateRoot(c, *memory, t.time);
        target.leftFoot = EvaluateGoal(c, *memory, t.time, human::kLeftFootGoal);
        target.rightFoot = EvaluateGoal(c, *memory, t.time, human::kRightFootGoal);
        if (motionCurves)
            target.motion = EvaluateMotion(c, *memory, t.time);
        if (targetGoal >= 0)
            targetGoalX = EvaluateGoal(c, *memory, t.time, targetGoal);
    }
    else
    {
        // This copies the stop's body and feet, and its motion if the clip has motion curves.
        // Otherwise the motion is still to be derived, together with the others, below.
        target = stop;
        if (targetGoal >= 0)
            targetGoalX = GoalStopX(c, targetGoal);
    }

    if (!motionCurves)
    {
        // The target has to be filled by now, since it needs the same offsets and pinning as the
        // rest. All five have their feet set, so the height may follow them.
        BodyAt* times[] = {&start, &stop, &previous, &current, &target};
        ApplyRootMotionOptions(c, times, 5, true);
        output->m_PivotXZWeight = c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // The body as seen from the root motion. Whatever the options kept out of the motion, such as
    // tilt or a pinned height, shows up here and so stays visible in the pose.
    xform relative = InvMulNoScale(current.motion, current.body);
    xform previousRelative = InvMulNoScale(previous.motion, previous.body);
    const xform targetRelative = InvMulNoScale(target.motion, target.body);
    xform previousLeftFoot = previous.leftFoot, previousRightFoot = previous.rightFoot;

    if (c.m_LoopTime && c.m_LoopBlend)
    {
        human::HumanPose weighted;
        // The weight is the position in the clip: 0 at the start leaves the pose alone, 1 at the
        // stop adds the full way back to the start pose, so the loop closes without a jump.
        human::HumanPoseWeight(weighted, c.m_DeltaPose, now.inClip);
        human::HumanPoseAdd(*pose, *pose, weighted);
        // The root is blended separately, because the pose's own root is replaced from this
        // transform below.
        relative = math::mul(relative, weighted.m_RootX);
        human::HumanPoseWeight(weighted, c.m_DeltaPose, before.inClip);
        previousLeftFoot = math::mul(previousLeftFoot, weighted.m_GoalArray[human::kLeftFootGoal].m_X);
        previousRightFoot = math::mul(previousRightFoot, weighted.m_GoalArray[human::kRightFootGoal].m_X);
    }

    pose->m_RootX = xform(relative.t, relative.q, kUnit);
    // The goals were relative to the body until now. They move into the space of the root motion,
    // after the loop blend, which works on their body-relative form.
    for (human::HumanGoal& goal : pose->m_GoalArray)
    {
        goal.m_X.t = relative.t + math::quatRotate(relative.q, goal.m_X.t);
        goal.m_X.q = math::normalizeFast(math::quatMul(relative.q, goal.m_X.q));
    }
    output->m_PrevLeftFootX = MulNoScale(previousRelative, previousLeftFoot);
    output->m_PrevRightFootX = MulNoScale(previousRelative, previousRightFoot);

    const xform toTarget = InvMulNoScale(current.motion, target.motion);
    if (input->m_TargetIndex <= 0)
    {
        output->m_TargetX = toTarget;
    }
    else
    {
        const xform body = MulNoScale(toTarget, mirror ? MirrorBody(targetRelative) : targetRelative);
        if (targetGoal < 0)
            output->m_TargetX = body;
        else
            output->m_TargetX = math::mul(body, mirror ? MirrorGoal(targetGoalX, input->m_TargetIndex < 4) : targetGoalX);
    }

    if (mirror)
    {
        human::HumanPoseMirror(*pose, *pose);
        // The feet trade places as well as being reflected. The new left foot is held in a local
        // until the old left one has been read.
        const xform left = MirrorGoal(output->m_PrevRightFootX, true);
        output->m_PrevRightFootX = MirrorGoal(output->m_PrevLeftFootX, true);
        output->m_PrevLeftFootX = left;
    }

    const xform delta = DeltaBetween(c, *input, now, before, current.motion, previous.motion, start.motion, stop.motion);
    DeltaToVelocities(c, *input, motionCurves, delta, output);
    output->m_MotionX = current.motion;
    if (!motionCurves)
        output->m_MotionX.s = current.body.s;
}

// Averages the speeds over sampleCount equal intervals, using sampleCount + 1 samples. m_StartX
// and the start and stop times must be set beforehand. With no intervals or no clip memory, the
// averages keep their former values.
void InitClipMuscleAverageSpeed(ClipMuscleConstant& c, int32_t sampleCount)
{
    if (sampleCount <= 0)
        return;
    memory::KinetraAllocator allocator(kMemTempAlloc);
    ClipMemory* memory = CreateClipMemory(c.m_Clip.Get(), allocator);
    if (memory == nullptr)
        return;
    const bool motionCurves = HasMotionCurves(c);
    const float span = c.m_StopTime - c.m_StartTime;
    const float step = span / float(sampleCount);
    const float4 offset = OffsetRotation(c, c.m_StartX.q);
    auto sample = [&](int32_t i) {
        const float time = c.m_StartTime + float(i) * step;
        if (motionCurves)
            return EvaluateMotion(c, *memory, time);
        const xform body = EvaluateRoot(c, *memory, time);
        // With the orientation pinned, every sample takes the start's heading, so no turning is
        // measured.
        const float4 yaw = Yaw(c.m_LoopBlendOrientation ? c.m_StartX.q : body.q);
        // No constant shift is added to the position, since it would cancel in the differences
        // between samples.
        return xform(body.t, math::normalizeFast(math::quatMul(offset, yaw)), kUnit);
    };
    float4 linear(0, 0, 0, 0);
    float angular = 0.0f;
    xform last = sample(0);
    for (int32_t i = 1; i <= sampleCount; ++i)
    {
        const xform next = sample(i);
        // Each step is measured in the heading of the sample before it, so a walk in a circle
        // averages to its forward speed instead of cancelling to zero.
        xform local = InvMulNoScale(last, next);
        if (c.m_Mirror)
        {
            local.q = float4(local.q.x, -local.q.y, -local.q.z, local.q.w);
            local.t.x = -local.t.x;
        }
        // A clip with equal start and stop times has a zero step; skipping the division leaves
        // both sums at zero.
        if (step != 0.0f)
        {
            linear += local.t * (1.0f / step);
            // The angle about the vertical axis is twice the arctangent of y over w, so this sums
            // radians per second.
            angular += 2.0f * std::atan(local.q.y / (local.q.w == 0.0f ? 1e-6f : local.q.w)) / step;
        }
        last = next;
    }
    // All intervals are equally long, so the plain mean of their speeds is the overall average:
    // four intervals of 0.5 seconds, each covering 0.5, sum to 4 and average to 1.
    c.m_AverageAngularSpeed = angular / float(sampleCount);
    c.m_AverageSpeed = linear * (1.0f / float(sampleCount));
    if (c.m_LoopBlendPositionXZ)
        c.m_AverageSpeed.x = c.m_AverageSpeed.z = 0.0f;
    if (c.m_LoopBlendPositionY)
        c.m_AverageSpeed.y = 0.0f;
    c.m_AverageSpeed.w = 0.0f;
    DestroyClipMemory(memory, allocator);
}
}
}
