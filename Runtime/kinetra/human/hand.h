#pragma once

// The fifteen finger bones and twenty finger muscles of one hand: which skeleton
// node plays each bone, the muscle values of a hand pose, the set-up of the finger
// joints' axes and the conversions between muscles and joint rotations.

#include <cstdint>
#include "Runtime/kinetra/math/xform.h"

namespace kinetra
{
namespace memory { class Allocator; }
namespace skeleton { struct Skeleton; struct SkeletonPose; struct SetupAxesInfo; }

namespace hand
{
enum Finger { kThumb, kIndex, kMiddle, kRing, kLittle, kLastFinger };
enum Phalange { kProximal, kIntermediate, kDistal, kLastPhalange };
enum FingerDoF { kProximalDownUp, kProximalInOut, kIntermediateCloseOpen, kDistalCloseOpen, kLastFingerDoF };
enum { s_BoneCount = 15, s_DoFCount = 20 }; // fingers × phalanges, fingers × muscles per finger

struct Hand
{
    int32_t m_HandBoneIndex[s_BoneCount]; // skeleton node per finger bone, −1 when not mapped

    Hand();

    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct HandPose
{
    math::xform m_GrabX;
    float m_DoFArray[s_DoFCount];
    float m_Override;  // how far HandPoseSolve scales the muscles down
    float m_CloseOpen; // added to every stretch muscle
    float m_InOut;     // added to every spread muscle
    float m_Grab;

    HandPose();

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Vocabulary; arguments are not checked.
const skeleton::SetupAxesInfo& GetAxeInfo(int32_t bone);
const char* FingerName(uint32_t finger);
const char* PhalangeName(uint32_t phalange);
const char* FingerDoFName(uint32_t dof);
int32_t MuscleFromBone(int32_t bone, int32_t axis);
int32_t BoneFromMuscle(int32_t muscle);

Hand* CreateHand(memory::Allocator& allocator);
void DestroyHand(Hand* hand, memory::Allocator& allocator);
void HandPoseCopy(const HandPose* source, HandPose* destination);

void HandSetupAxes(const Hand* hand, const skeleton::SkeletonPose* globalPose, skeleton::Skeleton* skeleton, bool left);
void HandCopyAxes(const Hand* sourceHand, const skeleton::Skeleton* sourceSkeleton, const Hand* destinationHand, skeleton::Skeleton* destinationSkeleton);

void HandPoseSolve(const HandPose* source, HandPose* destination);
void Hand2SkeletonPose(const Hand* hand, const skeleton::Skeleton* skeleton, const HandPose* pose, skeleton::SkeletonPose* local);
void Skeleton2HandPose(const Hand* hand, const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* local, HandPose* pose, float offset);

void FingerLengths(const Hand* hand, const skeleton::Skeleton* skeleton, float* lengths);
void FingerBaseFromPose(const Hand* hand, const skeleton::SkeletonPose* pose, math::float4* positions);
void FingerTipsFromPose(const Hand* hand, const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* global, math::float4* positions);
void FingersIKSolve(const Hand* hand, const skeleton::Skeleton* skeleton, const math::float4* goals, const float* weights,
                    skeleton::SkeletonPose* local, skeleton::SkeletonPose* global);
}
}
