// Root motion of a forward step and target matching: bending the step's motion so a
// body part reaches a given place at a given point of the current state.
#include "Runtime/Animation/Animator.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;

namespace
{
    ::math::float4 Float4(const Vector3f& v, float w) { return ::math::float4(v.x, v.y, v.z, w); }
    ::math::float4 Float4(const Quaternionf& q) { return ::math::float4(q.x, q.y, q.z, q.w); }
    const int kLastTargetIndex = 5;
}

bool Animator::ValidateTargetIndex(int index) const
{
    // The unsigned comparison covers both ends: -1 becomes a huge number and fails like 6 does,
    // leaving 0 to 5.
    if (unsigned(index) > unsigned(kLastTargetIndex))
    {
        ErrorString("Invalid Target Index");
        return false;
    }
    return true;
}

// Looks at the current state of layer 0 only. The state index is checked against the state count
// before it is used.
bool Animator::IsInMatchTargetState() const
{
    if (!IsInitialize() || GetLayerCount() < 1)
        return false;
    const statemachine::StateMachineConstant* machine = nullptr;
    const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(0, &machine);
    if (memory == nullptr || machine->m_StateConstantCount == 0 || memory->m_CurrentStateIndex >= machine->m_StateConstantCount)
        return false;
    const statemachine::StateConstant& state = *machine->m_StateConstantArray[memory->m_CurrentStateIndex];
    const uint32_t hash = uint32_t(m_MatchStateHash);
    // The stored hash may match the full path, the path or the name of the state.
    return state.m_FullPathID == hash || state.m_PathID == hash || state.m_NameID == hash;
}

bool Animator::ShouldInterruptMatchTarget() const
{
    return IsMatchingTarget() && (IsInTransitionInternal(0) || !IsInMatchTargetState());
}

// Sets up a match that TargetMatch then carries out step by step. A request is dropped without a
// message if a match is running, the Animator is not initialized or layer 0 is in a transition.
void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetIndex, const MatchTargetWeightMask& mask, float start, float target)
{
    if (!ValidateTargetIndex(targetIndex))
        return;
    if (IsMatchingTarget() || !IsInitialize() || GetLayerCount() < 1 || IsInTransitionInternal(0))
        return;
    AnimatorStateInfo info;
    if (!GetAnimatorStateInfo(0, 0, info))
        return;
    // Normalized time counts whole loops, while start and target are fractions of one pass. With
    // start 0.2 and target 0.6, a time of 2.3 is inside the window and gives 2.3 to 2.6; a time of
    // 2.7 is past it and gives 3.2 to 3.6.
    const float now = info.m_NormalizedTime;
    const float whole = std::floor(now);
    const float fraction = now - whole;
    float matchStart, matchEnd;
    if (fraction <= start)
        matchStart = whole + start, matchEnd = whole + target;
    else if (fraction < target)
        matchStart = whole + fraction, matchEnd = whole + target;
    else
        matchStart = whole + 1.0f + start, matchEnd = whole + 1.0f + target;
    // A state that does not loop has no next pass, so a window already missed is not scheduled: at
    // 0.7 in the example above, matchStart would be 1.2, beyond 0.6.
    if (!info.m_Loop && matchStart > target)
        return;
    m_MatchWeightMask = mask;
    m_MatchStartTime = matchStart;
    m_MatchStateHash = info.m_Name;
    m_MatchPosition = position;
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    // A quaternion of zero length describes no rotation and could not be normalized later, so
    // identity takes its place.
    m_MatchRotation = lengthSquared > 0.0f ? rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_EvaluationDataSet.m_AvatarInput->m_TargetIndex = targetIndex;
    // When start lies after target the window wraps into the next loop: start 0.8 and target 0.2
    // end at 1.2.
    m_EvaluationDataSet.m_AvatarInput->m_TargetTime = matchEnd + (matchStart > matchEnd ? 1.0f : 0.0f);
}

// Completing leaves the stored match in place for TargetMatch to finish at full weight; otherwise
// the match is dropped at once, with the motion left as it is.
void Animator::InterruptMatchTarget(bool completeMatch)
{
    if (completeMatch)
        m_MustCompleteMatch = true;
    else
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = -1;
    }
}

// Changes the step's delta transform so that the body part closes in on the target. It needs a
// human avatar and a motion output that already holds this step's delta.
void Animator::TargetMatch()
{
    // Once the matched state is being left there are no later steps to spread the correction over,
    // so the rest is applied in one go.
    if (IsMatchingTarget() && (IsInTransitionInternal(0) || !IsInMatchTargetState()))
        m_MustCompleteMatch = true;
    if (!IsInitialize() || !IsMatchingTarget())
        return;
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    animation::MotionOutput* motion = dataSet.m_AvatarOutput->m_MotionOutput;
    const human::HumanPose* pose = dataSet.m_AvatarOutput->m_HumanPose;
    if (motion == nullptr || !dataSet.m_AvatarConstant->IsHuman())
        return;
    const ::math::xform& avatar = dataSet.m_AvatarMemory->m_AvatarX;
    const float h = dataSet.m_AvatarConstant->m_Human->m_Scale;
    const ::math::xform delta = animation::MotionOutputGetDeltaTransform(motion);
    // P, R and S are the avatar's position, rotation and scale after the uncorrected step. The
    // delta translation is in units of the human scale h, hence the multiplication.
    const ::math::float4 P = avatar.t + ::math::quatRotate(avatar.q, avatar.s * delta.t * h);
    const ::math::float4 R = ::math::normalizeFast(::math::quatMul(avatar.q, delta.q));
    const ::math::float4 S = avatar.s * delta.s;

    float c = 0.0f, d = 1.0f;
    if (GetLayerCount() > 0)
        if (const statemachine::StateMachineMemory* memory = LayerStateMachineMemory(0, nullptr))
            c = memory->m_CurrentStatePreviousTime, d = memory->m_CurrentStateDuration;
    if (c < m_MatchStartTime)
        return;
    const float remaining = std::max(dataSet.m_AvatarInput->m_TargetTime - c, 0.0f);
    // The step as a part of the normalized time still left. With a delta time of 0.05, a duration
    // of 2 and 0.25 remaining, 0.025 / 0.25 corrects a tenth of the error. The share grows as the
    // target time nears and reaches 1 on the last step.
    const float share = remaining > 0.0f ? dataSet.m_AvatarInput->m_DeltaTime / d / remaining : 1.0f;

    const int index = dataSet.m_AvatarInput->m_TargetIndex;
    float w;
    ::math::float4 B, C;
    if (m_MustCompleteMatch)
    {
        w = 1.0f;
        // To finish now, the body part's place is taken from the current pose and not from the
        // motion's target transform. Index 1 is the body root and 2 to 5 are goals 0 to 3;
        // anything else uses the avatar's own origin.
        if (index == 1 && pose != nullptr)
            B = pose->m_RootX.t, C = pose->m_RootX.q;
        else if (index >= 2 && index <= 5 && pose != nullptr)
            B = pose->m_GoalArray[index - 2].m_X.t, C = pose->m_GoalArray[index - 2].m_X.q;
        else
            B = ::math::float4(0.0f, 0.0f, 0.0f, 0.0f), C = ::math::quatIdentity();
    }
    else
    {
        w = std::clamp(share, 0.0f, 1.0f);
        B = motion->m_TargetX.t;
        C = motion->m_TargetX.q;
    }
    if (index >= 2 && index <= 5)
        C = ::math::normalizeFast(::math::quatMul(C, human::HumanGetGoalOrientationOffset(human::Goal(index - 2))));

    const ::math::float4 weights = Float4(m_MatchWeightMask.m_PositionXYZWeight, 0.0f) * w;
    // Brings the requested position into the avatar's space after the step, where B is given too,
    // so that the two can be subtracted.
    const ::math::float4 local = ::math::quatRotate(::math::quatConj(R), Float4(m_MatchPosition, 0.0f) - P) / S;
    // Dividing by h returns the error to the units of delta.t, and delta.s undoes its share of the
    // division by S.
    const ::math::float4 E = (local - B) * (1.0f / h) * weights * delta.s;
    ::math::xform corrected = delta;
    corrected.t = delta.t + ::math::quatRotate(delta.q, E);

    const ::math::float4 F = ::math::normalizeFast(::math::quatMul(::math::quatConj(R), Float4(m_MatchRotation)));
    ::math::float4 G = ::math::quatMul(F, ::math::quatConj(C));
    // G and -G are the same rotation, but the blend from identity is linear. With G at minus
    // identity and a weight of 0.5 the sum would be zero and could not be normalized.
    if (G.w < 0.0f)
        G = -G;
    const ::math::float4 identity = ::math::quatIdentity();
    const ::math::float4 blended = ::math::normalizeFast(identity + (G - identity) * (m_MatchWeightMask.m_RotationWeight * w));
    corrected.q = ::math::normalizeFast(::math::quatMul(delta.q, blended));
    animation::MotionOutputSetDeltaTransform(motion, corrected);
    // Full weight means the whole remaining error was applied, so the match ends here.
    if (w >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = -1;
    }
}

void Animator::SetAvatarPosition(const Vector3f& position)
{
    if (animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory)
        memory->m_AvatarX.t = Float4(position, 0.0f);
}

void Animator::SetAvatarRotation(const Quaternionf& rotation)
{
    if (animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory)
        memory->m_AvatarX.q = Float4(rotation);
}

void Animator::SetAvatarScale(const Vector3f& scale)
{
    // The fourth component is 1, unlike the 0 used for positions, because TargetMatch divides by
    // this scale in all four components.
    if (animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory)
        memory->m_AvatarX.s = Float4(scale, 1.0f);
}

// Gives 0 when there is no avatar memory or no motion output to read from.
float Animator::GetGravityWeight() const
{
    const animation::AvatarOutput* output = m_EvaluationDataSet.m_AvatarOutput;
    return m_EvaluationDataSet.m_AvatarMemory != nullptr && output != nullptr && output->m_MotionOutput != nullptr ? output->m_MotionOutput->m_GravityWeight : 0.0f;
}
