// Scripts steer a humanoid Animator's IK from its IK pass, move the body, and reach the
// transforms bound to human bones and the results of root motion and sampling.
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;

namespace
{
    ::math::float4 Float4(const Vector3f& v, float w) { return ::math::float4(v.x, v.y, v.z, w); }
    ::math::float4 Float4(const Quaternionf& q) { return ::math::float4(q.x, q.y, q.z, q.w); }
    Vector3f ToVector3f(const ::math::float4& v) { return Vector3f(v.x, v.y, v.z); }
    Quaternionf ToQuaternionf(const ::math::float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
    // Fallback answers of the getters below when there is no pose to read: the origin, and a
    // rotation that turns nothing.
    const Vector3f kZero(0.0f, 0.0f, 0.0f);
    const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

    // Each test guards the dereference after it, so the order must stay. A human part whose
    // skeleton has no bones counts as no human skeleton.
    bool HasHumanSkeleton(const animation::AvatarConstant* avatar)
    {
        return avatar != nullptr && !avatar->m_Human.IsNull() && !avatar->m_Human->m_Skeleton.IsNull() && avatar->m_Human->m_Skeleton->m_Count > 0;
    }
}

// Gate in front of the IK and body accessors. The result points at the live pose in the evaluation
// output, so a write through it changes that pose in place although this method is const. Goals,
// hints and look-at pass true and work only during the IK pass; body position and rotation pass
// false and need only the evaluation data.
human::HumanPose* Animator::HumanPoseForIK(bool requireIKPass) const
{
    const KinetraDataSet& dataSet = m_EvaluationDataSet;
    if (dataSet.m_AvatarMemory == nullptr || !HasHumanSkeleton(dataSet.m_AvatarConstant) || dataSet.m_AvatarOutput == nullptr)
        return nullptr;
    if (requireIKPass && !IsInIKPass())
        return nullptr;
    return dataSet.m_AvatarOutput->m_HumanPose;
}

bool Animator::ValidateGoalIndex(int goal) const
{
    // One unsigned comparison covers both ends: a goal of -1 becomes 4294967295 and fails just as
    // kLastGoal does, while 0 to kLastGoal - 1 pass.
    if (unsigned(goal) >= unsigned(human::kLastGoal))
    {
        ErrorString("Invalid Goal Index");
        return false;
    }
    return true;
}

// Declares pose in the calling method's scope. The index is checked first, so a bad one logs an
// error even outside the IK pass, whereas a missing pose returns the fallback silently. Void
// methods leave the result argument empty, which makes it a plain return.
#define ORLIM_GOAL_OR_RETURN(pose, goal, result)          \
    if (!ValidateGoalIndex(goal))                         \
        return result;                                    \
    human::HumanPose* pose = HumanPoseForIK(true);        \
    if (pose == nullptr)                                  \
        return result;

Vector3f Animator::GetGoalPosition(int goal) const
{
    ORLIM_GOAL_OR_RETURN(pose, goal, kZero)
    return ToVector3f(pose->m_GoalArray[goal].m_X.t);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    pose->m_GoalArray[goal].m_X.t = Float4(position, 0.0f);
}

Quaternionf Animator::GetGoalRotation(int goal) const
{
    // The pose keeps goal rotations in a frame that differs from the script's by an offset
    // depending on the goal, so reading multiplies by that offset on the right.
    ORLIM_GOAL_OR_RETURN(pose, goal, kIdentity)
    const ::math::float4 offset = human::HumanGetGoalOrientationOffset(human::Goal(goal));
    return ToQuaternionf(::math::normalizeFast(::math::quatMul(pose->m_GoalArray[goal].m_X.q, offset)));
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    const ::math::float4 offset = human::HumanGetGoalOrientationOffset(human::Goal(goal));
    // The conjugate inverts a unit quaternion, so (rotation * conj(offset)) * offset gives
    // rotation back in GetGoalRotation. Quaternion products do not commute: with the offset on the
    // left, that round trip would break.
    pose->m_GoalArray[goal].m_X.q = ::math::normalizeFast(::math::quatMul(Float4(rotation), ::math::quatConj(offset)));
}

float Animator::GetGoalWeightPosition(int goal) const
{
    ORLIM_GOAL_OR_RETURN(pose, goal, 0.0f)
    return pose->m_GoalArray[goal].m_WeightT;
}

// The weight is stored as given: no range is applied here, so 1.5 reaches the pose unchanged.
void Animator::SetGoalWeightPosition(int goal, float weight)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    pose->m_GoalArray[goal].m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int goal) const
{
    ORLIM_GOAL_OR_RETURN(pose, goal, 0.0f)
    return pose->m_GoalArray[goal].m_WeightR;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    pose->m_GoalArray[goal].m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int goal) const
{
    ORLIM_GOAL_OR_RETURN(pose, goal, kZero)
    return ToVector3f(pose->m_GoalArray[goal].m_HintT);
}

// A hint lives in the same array entry as its goal, so hint calls take a goal index and share its
// range check. The goal's own position and weights stay as they are.
void Animator::SetHintPosition(int goal, const Vector3f& position)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    pose->m_GoalArray[goal].m_HintT = Float4(position, 0.0f);
}

float Animator::GetHintWeightPosition(int goal) const
{
    ORLIM_GOAL_OR_RETURN(pose, goal, 0.0f)
    return pose->m_GoalArray[goal].m_HintWeightT;
}

void Animator::SetHintWeightPosition(int goal, float weight)
{
    ORLIM_GOAL_OR_RETURN(pose, goal, )
    pose->m_GoalArray[goal].m_HintWeightT = weight;
}

#undef ORLIM_GOAL_OR_RETURN

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (human::HumanPose* pose = HumanPoseForIK(true))
        pose->m_LookAtPosition = Float4(position, 0.0f);
}

// The four look-at weights share one vector: x clamp, y body, z head, w eyes. Each setter writes
// one component, so clamp 0.5, body 0.2, head 1 and eyes 0, set in any order, give (0.5, 0.2, 1,
// 0).
void Animator::SetLookAtClampWeight(float weight)
{
    if (human::HumanPose* pose = HumanPoseForIK(true))
        pose->m_LookAtWeight.x = weight;
}

void Animator::SetLookAtBodyWeight(float weight)
{
    if (human::HumanPose* pose = HumanPoseForIK(true))
        pose->m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    if (human::HumanPose* pose = HumanPoseForIK(true))
        pose->m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    if (human::HumanPose* pose = HumanPoseForIK(true))
        pose->m_LookAtWeight.w = weight;
}

Vector3f Animator::GetBodyPosition() const
{
    const human::HumanPose* pose = HumanPoseForIK(false);
    return pose != nullptr ? ToVector3f(pose->m_RootX.t) : kZero;
}

Quaternionf Animator::GetBodyRotation() const
{
    const human::HumanPose* pose = HumanPoseForIK(false);
    // SetBodyRotation stores the quaternion as given, so its length is corrected here on each
    // read; the value in the pose is not changed.
    return pose != nullptr ? ToQuaternionf(::math::normalizeFast(pose->m_RootX.q)) : kIdentity;
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (human::HumanPose* pose = HumanPoseForIK(false))
        pose->m_RootX.t = Float4(position, 0.0f);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (human::HumanPose* pose = HumanPoseForIK(false))
        pose->m_RootX.q = Float4(rotation);
}

// The feet and mass centre settings live in the evaluation input, with the memory pointer taken as
// the sign that evaluation data exists. Until then the getters answer 0 or false, and the setters
// drop the value without keeping it for later.
float Animator::GetFeetPivotActive() const
{
    return m_EvaluationDataSet.m_AvatarMemory != nullptr ? m_EvaluationDataSet.m_AvatarInput->m_FeetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float weight)
{
    if (m_EvaluationDataSet.m_AvatarMemory != nullptr)
        m_EvaluationDataSet.m_AvatarInput->m_FeetPivotActive = weight;
}

bool Animator::GetStabilizeFeet() const
{
    return m_EvaluationDataSet.m_AvatarMemory != nullptr && m_EvaluationDataSet.m_AvatarInput->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool stabilize)
{
    if (m_EvaluationDataSet.m_AvatarMemory != nullptr)
        m_EvaluationDataSet.m_AvatarInput->m_StabilizeFeet = stabilize;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return m_EvaluationDataSet.m_AvatarMemory != nullptr && m_EvaluationDataSet.m_AvatarInput->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool affect)
{
    if (m_EvaluationDataSet.m_AvatarMemory != nullptr)
        m_EvaluationDataSet.m_AvatarInput->m_LayersAffectMassCenter = affect;
}

float Animator::GetPivotWeight() const
{
    return m_EvaluationDataSet.m_AvatarMemory != nullptr ? m_EvaluationDataSet.m_AvatarMemory->m_PivotWeight : 0.0f;
}

Vector3f Animator::GetAvatarScale() const
{
    const animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    // Without evaluation data the scale is 1 on each axis rather than 0, so multiplying or
    // dividing by it changes nothing.
    return memory != nullptr ? ToVector3f(memory->m_AvatarX.s) : Vector3f(1.0f, 1.0f, 1.0f);
}

void Animator::SetTarget(int targetIndex, float targetNormalizedTime)
{
    // The cast sends negative indices above 5, so only 0 to 5 pass. This comes before the
    // initialization test, so a wrong index is reported even on an Animator that is not set up.
    if (unsigned(targetIndex) > 5u)
    {
        ErrorString("Invalid Target Index");
        return;
    }
    if (!IsInitialize())
        return;
    if (IsMatchingTarget())
        ErrorString("Calling Animator::SetTarget while already Matching Target does not have any effect");
    m_EvaluationDataSet.m_AvatarInput->m_TargetIndex = targetIndex;
    m_EvaluationDataSet.m_AvatarInput->m_TargetTime = targetNormalizedTime;
}

Quaternionf Animator::GetTargetRotation() const
{
    const int index = m_EvaluationDataSet.m_AvatarMemory != nullptr ? m_EvaluationDataSet.m_AvatarInput->m_TargetIndex : -1;
    // Targets 2 to 5 map to goals 0 to 3 and need the goal's orientation offset, as in
    // GetGoalRotation; index 3, for example, uses Goal(1). Targets 0 and 1 have no goal, and -1
    // means no evaluation data: these return the stored rotation.
    if (index < 2 || index > 5)
        return m_WorldTargetRotation;
    const ::math::float4 offset = ::math::normalizeFast(human::HumanGetGoalOrientationOffset(human::Goal(index - 2)));
    return ToQuaternionf(::math::quatMul(Float4(m_WorldTargetRotation), offset));
}

// Goes through three index spaces: the human bone ID gives the avatar's human bone index, that
// gives a skeleton index, and that gives the bound transform. Null means that one of these steps
// had no answer.
Transform* Animator::GetBoneTransform(int humanBoneID)
{
    const KinetraDataSet& dataSet = m_EvaluationDataSet;
    Avatar* avatar = GetAvatar();
    if (dataSet.m_AvatarMemory == nullptr || avatar == nullptr || !HasHumanSkeleton(dataSet.m_AvatarConstant) || dataSet.m_AvatarBindings == nullptr)
        return nullptr;
    const int boneIndex = HumanTrait::GetBoneId(*avatar, humanBoneID);
    const animation::AvatarConstant* constant = dataSet.m_AvatarConstant;
    if (boneIndex < 0 || uint32_t(boneIndex) >= constant->m_HumanSkeletonIndexCount)
        return nullptr;
    const int32_t skeletonIndex = constant->m_HumanSkeletonIndexArray[uint32_t(boneIndex)];
    const OrlimEngine::Animation::AvatarBindingConstant& bindings = *dataSet.m_AvatarBindings;
    if (m_HasTransformHierarchy)
        return skeletonIndex >= 0 && size_t(skeletonIndex) < bindings.skeletonBindingsCount ? bindings.skeletonBindings[skeletonIndex] : nullptr;
    // Without a transform hierarchy only exposed transforms can be returned. Each carries its
    // skeleton index, so the list is searched instead of indexed, and a bone that was not exposed
    // ends in null.
    for (size_t i = 0; i < bindings.exposedTransformCount; ++i)
        if (bindings.exposedTransforms[i].skeletonIndex == skeletonIndex)
            return bindings.exposedTransforms[i].transform;
    return nullptr;
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    const KinetraDataSet& dataSet = m_EvaluationDataSet;
    if (dataSet.m_AvatarMemory == nullptr || dataSet.m_AvatarBindings == nullptr || transform == nullptr)
        return false;
    const OrlimEngine::Animation::AvatarBindingConstant& bindings = *dataSet.m_AvatarBindings;
    if (m_HasTransformHierarchy)
    {
        for (size_t i = 0; i < bindings.skeletonBindingsCount; ++i)
            if (bindings.skeletonBindings[i] == transform)
                return true;
        return false;
    }
    // An exposed transform with skeleton index -1 belongs to no skeleton node, so it is not a bone
    // even when the pointer matches.
    for (size_t i = 0; i < bindings.exposedTransformCount; ++i)
        if (bindings.exposedTransforms[i].transform == transform && bindings.exposedTransforms[i].skeletonIndex != -1)
            return true;
    return false;
}

// The return value tells whether the muscle exists on a human avatar, not whether a sample was
// found: a known muscle without a sampled pose gives true and a value of 0.
bool Animator::GetMuscleValue(int muscleID, float& value) const
{
    value = 0.0f;
    Avatar* avatar = GetAvatar();
    if (avatar == nullptr || !avatar->IsHuman())
        return false;
    const int32_t index = animation::FindMuscleIndex(uint32_t(muscleID));
    if (index == -1)
        return false;
    const KinetraDataSet& sampled = m_SamplingDataSet.m_DataSet;
    if (sampled.m_GenericBindings != nullptr && sampled.m_AvatarOutput != nullptr && sampled.m_AvatarOutput->m_HumanPose != nullptr &&
        sampled.m_AvatarOutput->m_MotionOutput != nullptr)
        value = animation::GetMuscleCurveValue(*sampled.m_AvatarOutput->m_HumanPose, sampled.m_AvatarOutput->m_MotionOutput->m_MotionX, index);
    return true;
}
