/*
 * Lets motion be kept as muscle values and body-relative goals, then played on skeletons of
 * different size. A Human ties body bones to skeleton nodes and carries the avatar's scale, while
 * a HumanPose carries root, goals, hands and muscles. RetargetFrom turns a skeleton's local pose
 * into a HumanPose and RetargetTo goes the other way, dividing and multiplying positions by the
 * same scale. The fixing functions serve the first direction by moving rotation out of a joint
 * that has no muscle for it into a bone further up the limb. Global poses are derived from local
 * ones, so they go stale when a local rotation changes.
 */
#pragma once

// The humanoid: one fixed body of 24 bones and 52 muscles mapped onto an avatar's
// skeleton, with masses, joint axes, colliders and optional hands; and the human
// pose in muscle space with its 59-bit mask and pose algebra.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/math/axes.h"
#include "Runtime/kinetra/math/collider.h"
#include "Runtime/kinetra/math/xform.h"

namespace kinetra
{
namespace memory { class Allocator; }
namespace skeleton { struct Skeleton; struct SkeletonPose; struct SetupAxesInfo; }

namespace human
{
// The value is both an index into the per-bone arrays of Human and a bit number in the muscle
// masks below, so reordering the bones changes what those masks mean.
enum Bones
{
    kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine, kChest, kNeck, kHead,
    kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand,
    kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw, kLastBone
};
// The hips have no muscle, the other 23 bones have one about z, 12 bones have one about x and 17
// have one about y: 23 + 12 + 17 = 52.
enum { kLastDoF = 52 };
// Bit n stands for bone n. Lower legs and lower arms (3, 4, 15, 16) have x without y, feet and
// hands (5, 6, 17, 18) have y without x, and toes (19, 20) have neither. The limb fixing in
// RetargetFrom rests on this split. The first mask leaves out chest, neck, shoulders, toes, eyes
// and jaw.
enum { kRequiredBonesMask = 0x7E4FF, kBonesWithXMuscle = 0x1E79E, kBonesWithYMuscle = 0xE67FE6 };

// The feet must stay first: both retargeting functions test k < 2 to decide whether a goal is
// offset by the foot length. The values also index m_GoalArray.
enum Goal { kLeftFootGoal, kRightFootGoal, kLeftHandGoal, kRightHandGoal, kLastGoal };

struct Handle
{
    math::xform m_X;
    uint32_t m_ParentHumanIndex;
    uint32_t m_ID;

    // All ones lies far outside the bone range of 0 to 23, so a new handle is attached to no bone
    // until the index is set.
    Handle() : m_ParentHumanIndex(0xFFFFFFFF), m_ID(0xFFFFFFFF) {}

    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct Human
{
    math::xform m_RootX; // body mass centre and orientation in the setup pose
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose; // rest pose, local
    OffsetPtr<hand::Hand> m_LeftHand;
    OffsetPtr<hand::Hand> m_RightHand;
    uint32_t m_HandlesCount;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount;
    OffsetPtr<math::Collider> m_ColliderArray;
    // Skeleton node of a bone, negative when the avatar lacks that bone. Node() hands it out
    // unchecked and the solvers cast it to unsigned, so an optional bone needs a Mapped() test
    // first: -1 would become index 4294967295.
    int32_t m_HumanBoneIndex[kLastBone];
    float m_HumanBoneMass[kLastBone];
    int32_t m_ColliderIndex[kLastBone];
    // RetargetTo multiplies root and goal positions by this and RetargetFrom divides by it, giving
    // up when it is zero. With 0.5, a root stored at height 1 is placed at 0.5 before the caller's
    // root transform is applied.
    float m_Scale;
    // The seven tuning values, in this order, are also addressed by index.
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
    bool m_HasLeftHand;
    bool m_HasRightHand;

    Human();

    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The space of m_X depends on where the pose came from. RetargetFrom stores it relative to the
// body root and divided by the scale, with a foot goal one foot length beyond the foot bone.
// RetargetTo writes it scaled, placed by its rootX argument and moved back to the foot bone.
struct HumanGoal
{
    math::xform m_X;
    float m_WeightT;
    float m_WeightR;
    math::float4 m_HintT;
    float m_HintWeightT;

    // RetargetTo copies m_X alone, so the weights and hints of its output pose stay as the caller
    // left them.
    HumanGoal() : m_WeightT(0.0f), m_WeightR(0.0f), m_HintWeightT(0.0f) {}

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HumanPose
{
    // The body frame, built from the mass centre and body orientation and not from the hips node.
    // It is normalised by the scale in a pose from RetargetFrom and in avatar units in the output
    // of RetargetTo.
    math::xform m_RootX;
    math::float4 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kLastGoal];
    hand::HandPose m_LeftHandPose;
    hand::HandPose m_RightHandPose;
    // Indexed by muscle number, which MuscleFromBone gives for a bone and axis.
    float m_DoFArray[kLastDoF];

    HumanPose();

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// 59 bits in two words: 0 root, 1-52 body muscles, 53-56 goals, 57 and 58 the hands.
struct HumanPoseMask
{
    uint32_t word0;
    uint32_t word1;

    HumanPoseMask() : word0(0), word1(0) {}
    HumanPoseMask(uint32_t w0, uint32_t w1) : word0(w0), word1(w1) {}

    // The bit must be below 64, since shifting a 32-bit word by 32 or more is undefined. Bit 53
    // reads word1 >> 21.
    bool test(uint32_t bit) const { return ((bit < 32 ? word0 >> bit : word1 >> (bit - 32)) & 1u) != 0; }
    void set(uint32_t bit, bool value = true)
    {
        uint32_t& word = bit < 32 ? word0 : word1;
        // Masking with 31 gives the place inside either word and agrees with bit - 32 in test: bit
        // 57 becomes flag 1 << 25 of word1.
        const uint32_t flag = 1u << (bit & 31);
        word = value ? word | flag : word & ~flag;
    }

    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
// Muscle m sits at 1 + m and goal k at 53 + k, so the last muscle, 51, lands on bit 52, just below
// the first goal. A new muscle or goal would shift the start values that follow it.
enum { kMaskRootIndex = 0, kMaskDoFStartIndex = 1, kMaskGoalStartIndex = 53, kMaskLeftHand = 57, kMaskRightHand = 58 };

// Tables.
bool RequiredBone(uint32_t index);
const char* BoneName(uint32_t index);
const char* MuscleName(uint32_t index);
// The axis is 0, 1 or 2 for x, y or z. HumanAlignSkeletonPose asks only about axes the bone has a
// muscle for, because it uses the result as an array index without a check.
int32_t MuscleFromBone(int32_t bone, int32_t axis);
int32_t BoneFromMuscle(int32_t muscle);
const skeleton::SetupAxesInfo& GetAxeInfo(uint32_t index);
// The goal's bone, then the top, middle and end bones of its limb.
int32_t GoalBone(Goal goal, int32_t which);

// Creation, in the avatar builder's order.
Human* CreateHuman(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose, uint32_t handlesCount, uint32_t colliderCount,
                   memory::Allocator& allocator);
void DestroyHuman(Human* human, memory::Allocator& allocator);
void HumanAdjustMass(Human* human);
void HumanSetupAxes(Human* human, const skeleton::SkeletonPose* globalPose);
void HumanSetupCollider(Human* human, const skeleton::SkeletonPose* globalPose);

// Queries.
math::float4 HumanComputeBoneMassCenter(const Human* human, const skeleton::SkeletonPose* globalPose, int32_t bone);
math::float4 HumanComputeMassCenter(const Human* human, const skeleton::SkeletonPose* globalPose);
float HumanComputeMomentumOfInertia(const Human* human, const skeleton::SkeletonPose* globalPose);
math::float4 HumanComputeOrientation(const Human* human, const skeleton::SkeletonPose* globalPose);
math::xform HumanComputeRootXform(const Human* human, const skeleton::SkeletonPose* globalPose);
math::Axes GetAxes(const Human* human, int32_t bone);
void HumanCopyAxes(const Human* source, Human* destination);
void GetMuscleRange(const Human* human, int32_t muscle, float& minimum, float& maximum);
math::float4 AddAxis(const Human* human, int32_t node, const math::float4& q);
math::float4 RemoveAxis(const Human* human, int32_t node, const math::float4& q);
math::xform NormalizedHandleX(const Human* human, int32_t handle);
math::xform HumanGetColliderXform(const Human* human, const math::xform& boneX, int32_t bone);
math::xform HumanSubColliderXform(const Human* human, const math::xform& colliderX, int32_t bone);
float HumanGetFootHeight(const Human* human, bool left);
float HumanGetFootBottom(const Human* human, bool left);
math::float4 HumanGetGoalOrientationOffset(Goal goal);
math::float4 HumanGetHintPosition(const Human* human, const skeleton::SkeletonPose* globalPose, Goal goal);
// Changes the pose in place. RetargetTo therefore runs it on its output pose, once for the base
// muscles and again after layered ones replace them.
void HumanPoseAdjustForMissingBones(const Human* human, HumanPose* pose);

// Mask.
HumanPoseMask FullBodyMask();
bool MaskHasLeftFootGoal(const HumanPoseMask& mask);
bool MaskHasRightFootGoal(const HumanPoseMask& mask);

// Muscles and skeleton rotations (the skeleton pose is local).
void Human2SkeletonPose(const Human* human, const HumanPose* pose, skeleton::SkeletonPose* skeletonPose, int32_t bone);
void Human2SkeletonPose(const Human* human, const HumanPose* pose, skeleton::SkeletonPose* skeletonPose);
void Skeleton2HumanPose(const Human* human, const skeleton::SkeletonPose* skeletonPose, HumanPose* pose, int32_t bone);
void Skeleton2HumanPose(const Human* human, const skeleton::SkeletonPose* skeletonPose, HumanPose* pose);

// Twist and degree-of-freedom fixing on the human skeleton's poses; the global pose
// is scratch, updated along the chain concerned.
void HumanFixTwist(const Human* human, skeleton::SkeletonPose* localPose, skeleton::SkeletonPose* globalPose, int32_t boneA, int32_t boneB,
                   math::float1 share);
// The threshold is in degrees, here and in HumanFixEndDoF. Both bones must be mapped.
float HumanFixMidDoF(const Human* human, skeleton::SkeletonPose* localPose, skeleton::SkeletonPose* globalPose, int32_t topBone, int32_t midBone,
                     float threshold, int32_t iterations);
void HumanFixEndDoF(const Human* human, skeleton::SkeletonPose* localPose, skeleton::SkeletonPose* globalPose, int32_t midBone, int32_t endBone,
                    float threshold, int32_t iterations);
// The rotation is global. globalPose must hold the current rotation of the goal bone's parent, and
// scratchPose must be a different pose because its rotations are overwritten.
void ReachGoalRotation(const Human* human, const math::float4& rotation, Goal goal, skeleton::SkeletonPose* localPose,
                       const skeleton::SkeletonPose* globalPose, skeleton::SkeletonPose* scratchPose);
void HumanAlignSkeletonPose(const Human* human, const skeleton::SkeletonPose* referencePose, HumanPose* humanPose, skeleton::SkeletonPose* globalPose,
                            skeleton::SkeletonPose* localPose, int32_t bone, int32_t stopBone);
void Human2LimbAlign(const Human* human, const skeleton::SkeletonPose* referencePose, skeleton::SkeletonPose* globalPose,
                     skeleton::SkeletonPose* localPose, int32_t endBone, int32_t topBone);
void HumanFixEndPointsSkeletonPose(const Human* human, const skeleton::SkeletonPose* referencePose, const HumanPose* humanPose,
                                   skeleton::SkeletonPose* globalPose, skeleton::SkeletonPose* localPose, const skeleton::SkeletonPose* extraPose,
                                   int32_t bone);

// Retargeting between muscle space and the avatar's skeleton.
void RetargetTo(const Human* human, const HumanPose* humanPose, const HumanPose* layeredPose, const math::xform& rootX, HumanPose* outPose,
                skeleton::SkeletonPose* localPose, skeleton::SkeletonPose* globalPose);
// The four pose buffers must be distinct from each other and from localPose. Unless the function
// gives up early, referencePose ends up with the globals of the input, while the other three hold
// working results.
void RetargetFrom(const Human* human, const skeleton::SkeletonPose* localPose, HumanPose* humanPose, skeleton::SkeletonPose* referencePose,
                  skeleton::SkeletonPose* alignedPose, skeleton::SkeletonPose* workPose, skeleton::SkeletonPose* scratchPose);

// Full-body IK and look-at; the global pose holds the local pose's globals on entry.
math::float4 GetLookAtDeltaQ(const math::float4& pivot, const math::float4& looker, const math::float4& rotation, const math::float4& axis,
                             const math::float4& target, math::float1 weight);
void FullBodySolve(const Human* human, const HumanPose* humanPose, skeleton::SkeletonPose* localPose, skeleton::SkeletonPose* globalPose,
                   skeleton::SkeletonPose* scratchPose);
void TwistSolve(const Human* human, skeleton::SkeletonPose* pose, skeleton::SkeletonPose* scratchPose);
// masses receives the 24 subtree masses of the default body.
float ComputeHierarchicMass(int32_t bone, float* masses);
float DeltaPoseQuality(const HumanPose& pose, float tolerance);

// Pose algebra; each writes its first argument, which may also be an input.
void HumanPoseClear(HumanPose& pose);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly = false);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& result, const HumanPose& a, float weight);
void HumanPoseMirror(HumanPose& pose, const HumanPose& same);
void HumanPoseBlend(HumanPose& result, const HumanPose* const* poses, const float* weights, uint32_t count);
void HumanPoseAddOverrideLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask);
void HumanPoseAddAdditiveLayer(HumanPose& pose, const HumanPose& layer, float weight, const HumanPoseMask& mask);
}
}
