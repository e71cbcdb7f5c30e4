// Human poses: muscles to and from skeleton rotations, the pose mask and the pose
// algebra that blend trees and layers run on them.
#include "Runtime/kinetra/human/human.h"

#include <cmath>
#include <utility>
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
    inline bool HasX(int32_t bone) { return ((kBonesWithXMuscle >> bone) & 1) != 0; }
    inline bool HasY(int32_t bone) { return ((kBonesWithYMuscle >> bone) & 1) != 0; }

    template<class Function>
    void ForEachFingerValue(HumanPose& pose, Function function)
    {
        for (int i = 0; i < hand::s_DoFCount; ++i)
        {
            function(pose.m_LeftHandPose.m_DoFArray[i], 0, i);
            function(pose.m_RightHandPose.m_DoFArray[i], 1, i);
        }
    }

    inline const float* FingerValues(const HumanPose& pose, int side)
    {
        return side == 0 ? pose.m_LeftHandPose.m_DoFArray : pose.m_RightHandPose.m_DoFArray;
    }

    // Sign-aligned accumulation (−0.0 counts as negative).
    inline void AccumulateRotation(float4& sum, const float4& q, float weight)
    {
        const float4 term = q * weight;
        if (math::signBitSet(math::dot(sum, q)))
            sum -= term;
        else
            sum += term;
    }

    inline xform Difference(const xform& a, const xform& b)
    {
        const float4 inverse = math::quatConj(b.q);
        return xform(math::quatRotate(inverse, a.t - b.t), math::normalizeFast(math::quatMul(inverse, a.q)), float4(1, 1, 1, 1));
    }

    inline xform Weighted(const xform& a, float weight)
    {
        return xform(a.t * weight, math::quatWeight(a.q, weight), float4(1, 1, 1, 1));
    }

    // A goal transform mirrored across the body's left-right plane; k completes the
    // reflection of the bone frame (feet about Y, hands about Z).
    inline xform MirrorX(const xform& x, const float4& k)
    {
        return xform(float4(-x.t.x, x.t.y, x.t.z, x.t.w), math::normalizeFast(math::quatMul(float4(x.q.x, -x.q.y, -x.q.z, x.q.w), k)), x.s);
    }

    inline void OverrideX(xform& pose, const xform& layer, float weight, bool full)
    {
        if (full)
        {
            pose = layer;
            return;
        }
        pose.t = (layer.t - pose.t) * weight + pose.t;
        pose.s = (layer.s - pose.s) * weight + pose.s;
        const float4 aligned = math::signBitSet(math::dot(pose.q, layer.q)) ? -layer.q : layer.q;
        pose.q = math::normalizeFast(pose.q + (aligned - pose.q) * weight);
    }

    // The translation uses the rotation and scale from before the step.
    inline void AdditiveX(xform& pose, const xform& layer, float weight)
    {
        pose.t = pose.t + math::quatRotate(pose.q, layer.t * weight * pose.s);
        pose.q = math::normalizeFast(math::quatMul(pose.q, math::quatWeight(layer.q, weight)));
    }
}

HumanPose::HumanPose() : m_LookAtPosition(0, 0, 0, 0), m_LookAtWeight(0, 0, 0, 0)
{
    for (float& value : m_DoFArray)
        value = 0.0f;
}

// --- Mask --------------------------------------------------------------------

HumanPoseMask FullBodyMask() { return HumanPoseMask(0xFFFFFFFFu, 0x07FFFFFFu); }
bool MaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.test(kMaskGoalStartIndex + int(kLeftFootGoal)); }
bool MaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.test(kMaskGoalStartIndex + int(kRightFootGoal)); }

// --- Muscles and skeleton rotations ------------------------------------------

void Human2SkeletonPose(const Human* human, const HumanPose* pose, skeleton::SkeletonPose* skeletonPose, int32_t bone)
{
    const int32_t node = human->m_HumanBoneIndex[bone];
    if (node == -1)
        return;
    float4 dof(0, 0, 0, 0);
    if (HasX(bone))
        dof.x = pose->m_DoFArray[MuscleFromBone(bone, 0)];
    if (HasY(bone))
        dof.y = pose->m_DoFArray[MuscleFromBone(bone, 1)];
    if (bone != kHips)
        dof.z = pose->m_DoFArray[MuscleFromBone(bone, 2)];
    skeleton::SkeletonSetDoF(human->m_Skeleton.Get(), skeletonPose, dof, node);
}

// Hips are not written: the body transform is placed by retargeting.
void Human2SkeletonPose(const Human* human, const HumanPose* pose, skeleton::SkeletonPose* skeletonPose)
{
    for (int32_t bone = 1; bone < kLastBone; ++bone)
        Human2SkeletonPose(human, pose, skeletonPose, bone);
    if (human->m_HasLeftHand)
        hand::Hand2SkeletonPose(human->m_LeftHand.Get(), human->m_Skeleton.Get(), &pose->m_LeftHandPose, skeletonPose);
    if (human->m_HasRightHand)
        hand::Hand2SkeletonPose(human->m_RightHand.Get(), human->m_Skeleton.Get(), &pose->m_RightHandPose, skeletonPose);
}

void Skeleton2HumanPose(const Human* human, const skeleton::SkeletonPose* skeletonPose, HumanPose* pose, int32_t bone)
{
    const int32_t node = human->m_HumanBoneIndex[bone];
    if (node == -1)
        return;
    const float4 dof = skeleton::SkeletonGetDoF(human->m_Skeleton.Get(), skeletonPose, node);
    if (HasX(bone))
        pose->m_DoFArray[MuscleFromBone(bone, 0)] = dof.x;
    if (HasY(bone))
        pose->m_DoFArray[MuscleFromBone(bone, 1)] = dof.y;
    if (bone != kHips)
        pose->m_DoFArray[MuscleFromBone(bone, 2)] = dof.z;
}

void Skeleton2HumanPose(const Human* human, const skeleton::SkeletonPose* skeletonPose, HumanPose* pose)
{
    for (int32_t bone = 1; bone < kLastBone; ++bone)
        Skeleton2HumanPose(human, skeletonPose, pose, bone);
    if (human->m_HasLeftHand)
        hand::Skeleton2HandPose(human->m_LeftHand.Get(), human->m_Skeleton.Get(), skeletonPose, &pose->m_LeftHandPose, 0.0f);
    if (human->m_HasRightHand)
        hand::Skeleton2HandPose(human->m_RightHand.Get(), human->m_Skeleton.Get(), skeletonPose, &pose->m_RightHandPose, 0.0f);
}

// --- Algebra -----------------------------------------------------------------

void HumanPoseClear(HumanPose& pose)
{
    pose.m_RootX = xform();
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
    for (float& value : pose.m_DoFArray)
        value = 0.0f;
    ForEachFingerValue(pose, [](float& value, int, int) { value = 0.0f; });
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    if (!musclesOnly)
    {
        destination.m_RootX = source.m_RootX;
        for (int g = 0; g < kLastGoal; ++g)
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
    }
    for (int i = 0; i < kLastDoF; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    hand::HandPoseCopy(&source.m_LeftHandPose, &destination.m_LeftHandPose);
    hand::HandPoseCopy(&source.m_RightHandPose, &destination.m_RightHandPose);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    const HumanPoseMask full = FullBodyMask();
    if (mask.word0 == full.word0 && mask.word1 == full.word1)
    {
        HumanPoseCopy(destination, source, false);
        return;
    }
    for (int i = 0; i < kLastDoF; ++i)
        destination.m_DoFArray[i] = mask.test(kMaskDoFStartIndex + i) ? source.m_DoFArray[i] : 0.0f;
    const bool hands[2] = {mask.test(kMaskLeftHand), mask.test(kMaskRightHand)};
    ForEachFingerValue(destination, [&](float& value, int side, int i) { value = hands[side] ? FingerValues(source, side)[i] : 0.0f; });
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = mask.test(kMaskGoalStartIndex + g) ? source.m_GoalArray[g].m_X : xform();
    destination.m_RootX = mask.test(kMaskRootIndex) ? source.m_RootX : xform();
}

void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    for (int g = 0; g < kLastGoal; ++g)
        result.m_GoalArray[g].m_X = math::mul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    result.m_RootX = math::mul(a.m_RootX, b.m_RootX);
    for (int i = 0; i < kLastDoF; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    ForEachFingerValue(result, [&](float& value, int side, int i) { value = FingerValues(a, side)[i] + FingerValues(b, side)[i]; });
}

void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b)
{
    for (int g = 0; g < kLastGoal; ++g)
        result.m_GoalArray[g].m_X = Difference(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    result.m_RootX = Difference(a.m_RootX, b.m_RootX);
    for (int i = 0; i < kLastDoF; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] - b.m_DoFArray[i];
    ForEachFingerValue(result, [&](float& value, int side, int i) { value = FingerValues(a, side)[i] - FingerValues(b, side)[i]; });
}

void HumanPoseWeight(HumanPose& result, const HumanPose& a, float weight)
{
    for (int g = 0; g < kLastGoal; ++g)
        result.m_GoalArray[g].m_X = Weighted(a.m_GoalArray[g].m_X, weight);
    result.m_RootX = Weighted(a.m_RootX, weight);
    for (int i = 0; i < kLastDoF; ++i)
        result.m_DoFArray[i] = a.m_DoFArray[i] * weight;
    ForEachFingerValue(result, [&](float& value, int side, int i) { value = FingerValues(a, side)[i] * weight; });
}

void HumanPoseMirror(HumanPose& pose, const HumanPose&)
{
    static const int kNegated[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17};
    float* dof = pose.m_DoFArray;
    for (int i : kNegated)
        dof[i] = -dof[i];
    for (int i = 0; i < 9; ++i)
        std::swap(dof[34 + i], dof[43 + i]);
    for (int i = 0; i < 8; ++i)
        std::swap(dof[18 + i], dof[26 + i]);

    const float4 feet(0, 1, 0, 0), hands(0, 0, 1, 0);
    const xform leftFoot = MirrorX(pose.m_GoalArray[kRightFootGoal].m_X, feet);
    const xform rightFoot = MirrorX(pose.m_GoalArray[kLeftFootGoal].m_X, feet);
    const xform leftHand = MirrorX(pose.m_GoalArray[kRightHandGoal].m_X, hands);
    const xform rightHand = MirrorX(pose.m_GoalArray[kLeftHandGoal].m_X, hands);
    pose.m_GoalArray[kLeftFootGoal].m_X = leftFoot;
    pose.m_GoalArray[kRightFootGoal].m_X = rightFoot;
    pose.m_GoalArray[kLeftHandGoal].m_X = leftHand;
    pose.m_GoalArray[kRightHandGoal].m_X = rightHand;

    xform& root = pose.m_RootX;
    root.t.x = -root.t.x;
    root.q = float4(root.q.x, -root.q.y, -root.q.z, root.q.w);

    for (int i = 0; i < hand::s_DoFCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
}

void HumanPoseBlend(HumanPose& result, const HumanPose* const* poses, const float* weights, uint32_t count)
{
    const xform zero(float4(0, 0, 0, 0), float4(0, 0, 0, 0), float4(1, 1, 1, 1));
    result.m_RootX = zero;
    for (HumanGoal& goal : result.m_GoalArray)
        goal.m_X = zero;
    for (float& value : result.m_DoFArray)
        value = 0.0f;
    ForEachFingerValue(result, [](float& value, int, int) { value = 0.0f; });

    float weightSum = 0.0f;
    for (uint32_t p = 0; p < count; ++p)
    {
        const HumanPose& pose = *poses[p];
        const float w = weights[p];
        for (int i = 0; i < kLastDoF; ++i)
            result.m_DoFArray[i] += w * pose.m_DoFArray[i];
        ForEachFingerValue(result, [&](float& value, int side, int i) { value += w * FingerValues(pose, side)[i]; });
        for (int g = 0; g < kLastGoal; ++g)
        {
            result.m_GoalArray[g].m_X.t += pose.m_GoalArray[g].m_X.t * w;
            AccumulateRotation(result.m_GoalArray[g].m_X.q, pose.m_GoalArray[g].m_X.q, w);
        }
        result.m_RootX.t += pose.m_RootX.t * w;
        AccumulateRotation(result.m_RootX.q, pose.m_RootX.q, w);
        weightSum += w;
    }

    // The missing weight goes to the identity rotation; translations and muscles simply shrink.
    const float h = math::clampScalar(1.0f - weightSum, 0.0f, 1.0f);
    const float4 rest(0, 0, 0, h);
    for (HumanGoal& goal : result.m_GoalArray)
        goal.m_X.q = math::normalizeFast(goal.m_X.q + rest);
    result.m_RootX.q = math::normalizeFast(result.m_RootX.q + rest);
}

void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    const bool full = !(weight < 1.0f);
    auto blend = [&](float& value, float layerValue) { value = full ? layerValue : value * (1.0f - weight) + layerValue * weight; };
    for (int i = 0; i < kLastDoF; ++i)
        if (mask.test(kMaskDoFStartIndex + i))
            blend(pose.m_DoFArray[i], layer.m_DoFArray[i]);
    const bool hands[2] = {mask.test(kMaskLeftHand), mask.test(kMaskRightHand)};
    ForEachFingerValue(pose, [&](float& value, int side, int i) {
        if (hands[side])
            blend(value, FingerValues(layer, side)[i]);
    });
    for (int g = 0; g < kLastGoal; ++g)
        if (mask.test(kMaskGoalStartIndex + g))
            OverrideX(pose.m_GoalArray[g].m_X, layer.m_GoalArray[g].m_X, weight, full);
    if (mask.test(kMaskRootIndex))
        OverrideX(pose.m_RootX, layer.m_RootX, weight, full);
}

void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    for (int i = 0; i < kLastDoF; ++i)
        if (mask.test(kMaskDoFStartIndex + i))
            pose.m_DoFArray[i] += layer.m_DoFArray[i] * weight;
    const bool hands[2] = {mask.test(kMaskLeftHand), mask.test(kMaskRightHand)};
    ForEachFingerValue(pose, [&](float& value, int side, int i) {
        if (hands[side])
            value += FingerValues(layer, side)[i] * weight;
    });
    for (int g = 0; g < kLastGoal; ++g)
        if (mask.test(kMaskGoalStartIndex + g))
            AdditiveX(pose.m_GoalArray[g].m_X, layer.m_GoalArray[g].m_X, weight);
    if (mask.test(kMaskRootIndex))
        AdditiveX(pose.m_RootX, layer.m_RootX, weight);
}

// --- Persisted forms ---------------------------------------------------------

template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}
KINETRA_INSTANTIATE_TRANSFER(HumanGoal)

template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferBlobStaticArray(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferBlobStaticArray(transfer, m_DoFArray, "m_DoFArray");
}
KINETRA_INSTANTIATE_TRANSFER(HumanPose)

template<class TransferFunction>
void HumanPoseMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(word0, "word0");
    transfer.Transfer(word1, "word1");
}
KINETRA_INSTANTIATE_TRANSFER(HumanPoseMask)
}
}
