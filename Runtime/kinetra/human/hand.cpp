/*
 * Maps the muscle values of a five-finger hand onto skeleton nodes and back, and sets up, copies
 * and measures the axes this relies on. Two numberings run through it: a bone slot is finger * 3 +
 * phalange (15 slots) and a muscle is finger * 4 + its place in the finger (20 muscles). A Hand
 * turns slots into node indices, with −1 for a bone the skeleton lacks, so the functions that walk
 * the fingers test the index before using it. HandPoseSolve folds the hand-wide controls into the
 * muscles, Hand2SkeletonPose writes muscles into a local pose, and Skeleton2HandPose reads them
 * back.
 */
#include "Runtime/kinetra/human/hand.h"

#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace hand
{
using math::float4;

namespace
{
    const char* const fingerName[kLastFinger] = {"Thumb", "Index", "Middle", "Ring", "Little"};
    const char* const phalangeName[kLastPhalange] = {"Proximal", "Intermediate", "Distal"};
    // In muscle order within a finger: two for the proximal bone, then one each for the
    // intermediate and the distal.
    const char* const fingerDoFName[kLastFingerDoF] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

    // Per phalange, the muscle of its Z, Y and X axes (in that order), −1 for none.
    const int32_t Phalange2DoF[kLastPhalange][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};
    // Must agree with Phalange2DoF: a proximal bone appears twice because it has two muscles, so
    // muscles 4 and 5 both give bone 3.
    const int32_t DoF2Bone[s_DoFCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};

    // Pre-rotations in tangent form; limits in degrees.
#define FINGER_AXES(preY, preZ, mainY, mainZ, minY, minZ, maxY, maxZ, sgnX, sgnY, sgnZ) \
    {{0.0f, preY, preZ, 1.0f}, {0.0f, mainY, mainZ, 0.0f}, {0.0f, minY, minZ, 0.0f}, {0.0f, maxY, maxZ, 0.0f}, {sgnX, sgnY, sgnZ, -1.0f}, 1, 0}
    // One row per bone slot, thumb first. The intermediate and distal rows have a zero Y range,
    // which matches their single Z muscle in Phalange2DoF.
    const skeleton::SetupAxesInfo setupAxesInfoArray[s_BoneCount] = {
        FINGER_AXES(0.125f, 0.125f, 1, 0, -25, -20, 25, 20, -1, -1, 1),
        FINGER_AXES(-0.2f, 0.0f, 1, 0, 0, -40, 0, 35, -1, 1, 1),
        FINGER_AXES(-0.2f, 0.0f, 1, 0, 0, -40, 0, 35, -1, 1, 1),
        FINGER_AXES(0.08f, 0.3f, 0, 1, -20, -50, 20, 50, -1, -1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(0.04f, 0.3f, 0, 1, -7.5f, -50, 7.5f, 50, -1, -1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(-0.04f, 0.3f, 0, 1, -7.5f, -50, 7.5f, 50, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(-0.08f, 0.3f, 0, 1, -20, -50, 20, 50, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
        FINGER_AXES(0.0f, 0.33f, 0, 1, 0, -45, 0, 45, -1, 1, -1),
    };
#undef FINGER_AXES

    inline int32_t Bone(const Hand* hand, int finger, int phalange) { return hand->m_HandBoneIndex[finger * kLastPhalange + phalange]; }

    // Needs a node that has axes: the cast would turn an m_AxesId of −1 into a huge index.
    inline const math::Axes& NodeAxes(const skeleton::Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_AxesArray[uint32_t(skeleton->m_Node[uint32_t(node)].m_AxesId)];
    }
}

Hand::Hand()
{
    // −1 marks a slot as unmapped; 0 would not do, as it is a valid node index.
    for (int32_t& index : m_HandBoneIndex)
        index = -1;
}

HandPose::HandPose() : m_Override(0.0f), m_CloseOpen(0.0f), m_InOut(0.0f), m_Grab(0.0f)
{
    for (float& value : m_DoFArray)
        value = 0.0f;
}

// Takes a bone slot from 0 to 14, not a skeleton node index.
const skeleton::SetupAxesInfo& GetAxeInfo(int32_t bone) { return setupAxesInfoArray[bone]; }
const char* FingerName(uint32_t finger) { return fingerName[finger]; }
const char* PhalangeName(uint32_t phalange) { return phalangeName[phalange]; }
const char* FingerDoFName(uint32_t dof) { return fingerDoFName[dof]; }

int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    // The table's columns run Z, Y, X while axis counts X, Y, Z from 0, hence 2 - axis.
    const int32_t dof = Phalange2DoF[bone % kLastPhalange][2 - axis];
    // Bone 4 on axis 2 is phalange 1 of finger 1: dof 2 + 4 * 1 = muscle 6, and DoF2Bone[6] leads
    // back to 4. The −1 is returned before the finger offset could turn it into another finger's
    // muscle.
    return dof == -1 ? -1 : dof + kLastFingerDoF * (bone / kLastPhalange);
}

int32_t BoneFromMuscle(int32_t muscle) { return DoF2Bone[muscle]; }

Hand* CreateHand(memory::Allocator& allocator)
{
    return memory::Construct<Hand>(allocator, 4);
}

void DestroyHand(Hand* hand, memory::Allocator& allocator)
{
    memory::Release(allocator, hand);
}

// Copies the muscles only; the destination keeps its own m_GrabX, m_Override, m_CloseOpen, m_InOut
// and m_Grab.
void HandPoseCopy(const HandPose* source, HandPose* destination)
{
    for (int i = 0; i < s_DoFCount; ++i)
        destination->m_DoFArray[i] = source->m_DoFArray[i];
}

// A last phalange points on from its parent phalange (the negative factor reverses
// the vector to the parent) with 0.75 of that bone's length.
void HandSetupAxes(const Hand* hand, const skeleton::SkeletonPose* globalPose, skeleton::Skeleton* skeleton, bool left)
{
    for (int f = 0; f < kLastFinger; ++f)
    {
        const int32_t p = Bone(hand, f, kProximal), i = Bone(hand, f, kIntermediate), d = Bone(hand, f, kDistal);
        const int record = f * kLastPhalange;
        if (p >= 0)
            skeleton::SetupAxes(skeleton, globalPose, setupAxesInfoArray[record], p, i, left, 1.0f);
        // Without a distal bone the intermediate is the finger's last phalange and is aimed away
        // from the proximal: a parent bone 0.04 long gives it 0.03.
        if (i >= 0)
        {
            if (d >= 0)
                skeleton::SetupAxes(skeleton, globalPose, setupAxesInfoArray[record + 1], i, d, left, 1.0f);
            else
                skeleton::SetupAxes(skeleton, globalPose, setupAxesInfoArray[record + 1], i, p, left, p >= 0 ? -0.75f : 1.0f);
        }
        if (d >= 0)
            skeleton::SetupAxes(skeleton, globalPose, setupAxesInfoArray[record + 2], d, i, left, i >= 0 ? -0.75f : 1.0f);
    }
}

// Pairs bones by slot, so the two skeletons may number their nodes differently.
void HandCopyAxes(const Hand* sourceHand, const skeleton::Skeleton* sourceSkeleton, const Hand* destinationHand, skeleton::Skeleton* destinationSkeleton)
{
    for (int b = 0; b < s_BoneCount; ++b)
    {
        const int32_t from = sourceHand->m_HandBoneIndex[b], to = destinationHand->m_HandBoneIndex[b];
        // A bone missing on either side leaves the destination's axes as they were.
        if (from < 0 || to < 0)
            continue;
        const int32_t fromAxes = sourceSkeleton->m_Node[uint32_t(from)].m_AxesId;
        const int32_t toAxes = destinationSkeleton->m_Node[uint32_t(to)].m_AxesId;
        if (fromAxes >= 0 && toAxes >= 0)
            destinationSkeleton->m_AxesArray[uint32_t(toAxes)] = sourceSkeleton->m_AxesArray[uint32_t(fromAxes)];
    }
}

// m_Override fades out the source muscles, but the hand-wide values are added at full strength and
// the sum is not clamped. With m_Override 0.25, a muscle at 0.8 and m_CloseOpen 0.5, the result is
// 0.75 * 0.8 + 0.5 = 1.1. Source and destination may be the same pose, though a second call would
// then apply the controls again.
void HandPoseSolve(const HandPose* source, HandPose* destination)
{
    const float keep = 1.0f - source->m_Override;
    for (int f = 0; f < kLastFinger; ++f)
    {
        const int base = f * kLastFingerDoF;
        destination->m_DoFArray[base + kProximalDownUp] = keep * source->m_DoFArray[base + kProximalDownUp] + source->m_CloseOpen;
        // The sideways muscle alone follows m_InOut; the other three share m_CloseOpen.
        destination->m_DoFArray[base + kProximalInOut] = keep * source->m_DoFArray[base + kProximalInOut] + source->m_InOut;
        destination->m_DoFArray[base + kIntermediateCloseOpen] = keep * source->m_DoFArray[base + kIntermediateCloseOpen] + source->m_CloseOpen;
        destination->m_DoFArray[base + kDistalCloseOpen] = keep * source->m_DoFArray[base + kDistalCloseOpen] + source->m_CloseOpen;
    }
}

void Hand2SkeletonPose(const Hand* hand, const skeleton::Skeleton* skeleton, const HandPose* pose, skeleton::SkeletonPose* local)
{
    for (int f = 0; f < kLastFinger; ++f)
    {
        const float* dof = pose->m_DoFArray + f * kLastFingerDoF;
        const int32_t p = Bone(hand, f, kProximal), i = Bone(hand, f, kIntermediate), d = Bone(hand, f, kDistal);
        // Components follow the axes of Phalange2DoF: the sideways muscle goes to Y, the stretch
        // to Z, and X has no muscle.
        if (p >= 0)
            skeleton::SkeletonSetDoF(skeleton, local, float4(0.0f, dof[kProximalInOut], dof[kProximalDownUp], 0.0f), p);
        if (i >= 0)
            skeleton::SkeletonSetDoF(skeleton, local, float4(0.0f, 0.0f, dof[kIntermediateCloseOpen], 0.0f), i);
        if (d >= 0)
            skeleton::SkeletonSetDoF(skeleton, local, float4(0.0f, 0.0f, dof[kDistalCloseOpen], 0.0f), d);
    }
}

// Muscles of unmapped bones keep the value they had in pose, so a caller that reuses a pose sees
// old values there. The offset is added to every muscle that is read.
void Skeleton2HandPose(const Hand* hand, const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* local, HandPose* pose, float offset)
{
    for (int f = 0; f < kLastFinger; ++f)
    {
        float* dof = pose->m_DoFArray + f * kLastFingerDoF;
        const int32_t p = Bone(hand, f, kProximal), i = Bone(hand, f, kIntermediate), d = Bone(hand, f, kDistal);
        if (p >= 0)
        {
            const float4 v = skeleton::SkeletonGetDoF(skeleton, local, p);
            dof[kProximalDownUp] = v.z + offset;
            dof[kProximalInOut] = v.y + offset;
        }
        if (i >= 0)
            dof[kIntermediateCloseOpen] = skeleton::SkeletonGetDoF(skeleton, local, i).z + offset;
        if (d >= 0)
            dof[kDistalCloseOpen] = skeleton::SkeletonGetDoF(skeleton, local, d).z + offset;
    }
}

void FingerLengths(const Hand* hand, const skeleton::Skeleton* skeleton, float* lengths)
{
    for (int f = 0; f < kLastFinger; ++f)
    {
        // Cleared first, so a finger with no mapped bones measures 0 and a missing phalange adds
        // nothing.
        lengths[f] = 0.0f;
        for (int phalange = 0; phalange < kLastPhalange; ++phalange)
            if (const int32_t node = Bone(hand, f, phalange); node >= 0)
                lengths[f] += NodeAxes(skeleton, node).m_Length;
    }
}

// Positions come out in whatever space the given pose is in. The entry of a finger without a
// proximal bone is not written, so the caller must preset it.
void FingerBaseFromPose(const Hand* hand, const skeleton::SkeletonPose* pose, float4* positions)
{
    for (int f = 0; f < kLastFinger; ++f)
        if (const int32_t node = Bone(hand, f, kProximal); node >= 0)
            positions[f] = pose->m_X[uint32_t(node)].t;
}

// Leaves the entry of a finger without a distal bone unwritten. FingersIKSolve skips such fingers
// too, so goals filled here are set for each finger it solves.
void FingerTipsFromPose(const Hand* hand, const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* global, float4* positions)
{
    for (int f = 0; f < kLastFinger; ++f)
        if (const int32_t node = Bone(hand, f, kDistal); node >= 0)
            positions[f] = skeleton::SkeletonNodeEndPoint(skeleton, node, global);
}

void FingersIKSolve(const Hand* hand, const skeleton::Skeleton* skeleton, const float4* goals, const float* weights,
                    skeleton::SkeletonPose* local, skeleton::SkeletonPose* global)
{
    for (int f = 0; f < kLastFinger; ++f)
    {
        const int32_t p = Bone(hand, f, kProximal), i = Bone(hand, f, kIntermediate), d = Bone(hand, f, kDistal);
        // The solver needs the full three-bone chain; an incomplete finger keeps its pose, and its
        // goal and weight are not read.
        if (p >= 0 && i >= 0 && d >= 0)
            skeleton::Skeleton3BoneIK(skeleton, p, i, d, goals[f], weights[f], local, global);
    }
}

template<class TransferFunction>
void Hand::Transfer(TransferFunction& transfer)
{
    // The slots hold plain node indices, so they are meaningful only with the skeleton they were
    // mapped to.
    TransferBlobStaticArray(transfer, m_HandBoneIndex, "m_HandBoneIndex");
}
KINETRA_INSTANTIATE_TRANSFER(Hand)

template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    // Unlike HandPoseCopy, this carries the hand-wide values along with the muscles.
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferBlobStaticArray(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}
KINETRA_INSTANTIATE_TRANSFER(HandPose)
}
}
