/*
 * Builds a skeleton from a table of global positions and derives a human with optional hands from
 * it. The constructor places the nodes, computes the local rest pose, maps bones to nodes, and
 * then runs the mass, axes and collider setup, each stage needing the one before. The object owns
 * all it creates and frees it through the allocator, which must outlive it.
 */
#pragma once

// A 55-node humanoid in T-pose built in code, set up as the avatar builder sets one
// up: the root, 24 body bones and 15 finger bones per hand, facing +Z with its right
// side towards +X. Test programs and benchmarks only.

#include <cstring>
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetratest
{
struct TPoseHumanoid
{
    // Node 0 is the root, 1 to 24 the body, 25 to 39 the left fingers and 40 to 54 the right ones.
    enum { kNodeCount = 55, kFirstLeftFinger = 25, kFirstRightFinger = 40 };

    kinetra::memory::Allocator& allocator;
    kinetra::skeleton::Skeleton* skeleton = nullptr;
    kinetra::skeleton::SkeletonPose* globalPose = nullptr; // the setup pose
    kinetra::skeleton::SkeletonPose* restPose = nullptr;   // the human's local rest pose
    kinetra::hand::Hand* leftHand = nullptr;
    kinetra::hand::Hand* rightHand = nullptr;
    kinetra::human::Human* human = nullptr;

    // Body bones left out of the mapping, as a bit per bone.
    TPoseHumanoid(kinetra::memory::Allocator& memory, uint32_t unmappedBones = 0, bool withHands = true) : allocator(memory)
    {
        using namespace kinetra;
        using namespace kinetra::human;
        // x, y, z are global positions, not offsets from the parent.
        struct Body { int bone; int parent; float x, y, z; };
        // Node = table row + 1; parents are node numbers.
        const Body kBody[24] = {
            {kHips, 0, 0, 1.0f, 0},
            {kLeftUpperLeg, 1, -0.1f, 0.95f, 0}, {kLeftLowerLeg, 2, -0.1f, 0.5f, 0}, {kLeftFoot, 3, -0.1f, 0.08f, 0}, {kLeftToes, 4, -0.1f, 0.02f, 0.12f},
            {kRightUpperLeg, 1, 0.1f, 0.95f, 0}, {kRightLowerLeg, 6, 0.1f, 0.5f, 0}, {kRightFoot, 7, 0.1f, 0.08f, 0}, {kRightToes, 8, 0.1f, 0.02f, 0.12f},
            {kSpine, 1, 0, 1.1f, 0}, {kChest, 10, 0, 1.3f, 0}, {kNeck, 11, 0, 1.5f, 0}, {kHead, 12, 0, 1.6f, 0},
            {kLeftEye, 13, -0.03f, 1.7f, 0.08f}, {kRightEye, 13, 0.03f, 1.7f, 0.08f}, {kJaw, 13, 0, 1.6f, 0.05f},
            {kLeftShoulder, 11, -0.05f, 1.45f, 0}, {kLeftUpperArm, 17, -0.18f, 1.45f, 0}, {kLeftLowerArm, 18, -0.45f, 1.45f, 0}, {kLeftHand, 19, -0.7f, 1.45f, 0},
            {kRightShoulder, 11, 0.05f, 1.45f, 0}, {kRightUpperArm, 21, 0.18f, 1.45f, 0}, {kRightLowerArm, 22, 0.45f, 1.45f, 0}, {kRightHand, 23, 0.7f, 1.45f, 0},
        };
        // One axes entry fewer than nodes, because the root gets none.
        skeleton = skeleton::CreateSkeleton(kNodeCount, kNodeCount - 1, allocator);
        globalPose = skeleton::CreateSkeletonPose(skeleton, allocator);
        restPose = skeleton::CreateSkeletonPose(skeleton, allocator);
        skeleton->m_ID[0] = 0;
        int32_t boneNode[kLastBone];
        for (int row = 0; row < 24; ++row)
        {
            const int node = row + 1;
            Place(node, kBody[row].parent, math::float4(kBody[row].x, kBody[row].y, kBody[row].z, 0));
            boneNode[kBody[row].bone] = node;
        }
        // Fingers point outwards from each hand: base offsets per finger, then
        // intermediate and distal phalanges further out.
        const float kBase[5][3] = {{0.03f, -0.01f, 0.04f}, {0.09f, 0, 0.03f}, {0.095f, 0, 0.01f}, {0.09f, 0, -0.01f}, {0.08f, 0, -0.03f}};
        for (int side = 0; side < 2; ++side)
        {
            // Mirrors the finger offsets along X, so one table serves both hands.
            const float out = side == 0 ? -1.0f : 1.0f;
            const int handNode = boneNode[side == 0 ? kLeftHand : kRightHand];
            const math::float4 wrist = globalPose->m_X[uint32_t(handNode)].t;
            const int first = side == 0 ? kFirstLeftFinger : kFirstRightFinger;
            for (int f = 0; f < 5; ++f)
            {
                // Each finger takes three nodes in a row: finger 2 of the left hand has 31, 32 and
                // 33.
                const int proximal = first + 3 * f;
                const math::float4 base = wrist + math::float4(out * kBase[f][0], kBase[f][1], kBase[f][2], 0);
                Place(proximal, handNode, base);
                // For finger 1 on the left, with the wrist at x = -0.7, the three joints are at
                // -0.79, -0.83 and -0.855.
                Place(proximal + 1, proximal, base + math::float4(out * 0.04f, 0, 0, 0));
                Place(proximal + 2, proximal + 1, base + math::float4(out * 0.065f, 0, 0, 0));
            }
        }
        // Place writes global positions only, so the local pose can be computed only after the
        // last node is placed.
        skeleton::SkeletonPoseComputeLocal(skeleton, globalPose, restPose);

        human = CreateHuman(skeleton, restPose, 0, skeleton->m_AxesCount, allocator);
        // An unmapped bone gets -1, but its node stays in the skeleton and keeps its children.
        for (int bone = 0; bone < kLastBone; ++bone)
            human->m_HumanBoneIndex[bone] = ((unmappedBones >> bone) & 1u) != 0 ? -1 : boneNode[bone];
        if (withHands)
        {
            leftHand = hand::CreateHand(allocator);
            rightHand = hand::CreateHand(allocator);
            // Hand bones are numbered by finger, three each, just as the nodes were placed: left
            // bone 7 is node 32, the middle joint of finger 2.
            for (int b = 0; b < hand::s_BoneCount; ++b)
            {
                leftHand->m_HandBoneIndex[b] = kFirstLeftFinger + b;
                rightHand->m_HandBoneIndex[b] = kFirstRightFinger + b;
            }
            human->m_LeftHand.Set(leftHand);
            human->m_RightHand.Set(rightHand);
            human->m_HasLeftHand = human->m_HasRightHand = true;
        }
        // Follows the bone mapping and the linking of the hands, so that the setup sees which
        // bones are present.
        HumanAdjustMass(human);
        HumanSetupAxes(human, globalPose);
        HumanSetupCollider(human, globalPose);
        if (withHands)
        {
            // The last argument tells the left hand from the right.
            hand::HandSetupAxes(leftHand, globalPose, skeleton, true);
            hand::HandSetupAxes(rightHand, globalPose, skeleton, false);
        }
    }

    ~TPoseHumanoid()
    {
        // Goes first, as it refers to the hands and was made from the skeleton and rest pose.
        kinetra::human::DestroyHuman(human, allocator);
        kinetra::hand::DestroyHand(leftHand, allocator);
        kinetra::hand::DestroyHand(rightHand, allocator);
        kinetra::skeleton::DestroySkeletonPose(restPose, allocator);
        kinetra::skeleton::DestroySkeletonPose(globalPose, allocator);
        kinetra::skeleton::DestroySkeleton(skeleton, allocator);
    }

    // Gives -1 for a bone left out through unmappedBones, so check before indexing a pose.
    int32_t Node(int bone) const { return human->m_HumanBoneIndex[bone]; }

private:
    // For nodes from 1 up: the axes index node - 1 would be negative for the root. Ids run from
    // 1001 to 1054, apart from the root's 0.
    void Place(int node, int parent, const ::math::float4& position)
    {
        skeleton->m_Node[uint32_t(node)].m_ParentId = parent;
        skeleton->m_Node[uint32_t(node)].m_AxesId = node - 1;
        skeleton->m_ID[uint32_t(node)] = 1000 + uint32_t(node);
        globalPose->m_X[uint32_t(node)].t = position;
    }
};
}
