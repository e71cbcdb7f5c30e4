// The full-body IK pass of a humanoid (look-at of spine, head and eyes, limb goals
// and hints, end rotations) and the spreading of limb twist over its segments.
#include "Runtime/kinetra/human/human.h"

#include <cmath>
#include <initializer_list>
#include "Runtime/kinetra/math/approx.h"
#include "Runtime/kinetra/human/humanbones.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace human
{
using math::float4;
using math::xform;
using skeleton::Skeleton;
using skeleton::SkeletonPose;

namespace
{
    inline const float4& PostQ(const Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_AxesArray[uint32_t(skeleton->m_Node[uint32_t(node)].m_AxesId)].m_PostQ;
    }

    inline const float4& P(const Human* human, const SkeletonPose* global, int32_t bone) { return global->m_X[uint32_t(Node(human, bone))].t; }

    // The bone's axes frame in global space.
    inline float4 A(const Human* human, const SkeletonPose* global, int32_t bone)
    {
        const int32_t n = Node(human, bone);
        return math::normalizeFast(math::quatMul(global->m_X[uint32_t(n)].q, PostQ(human->m_Skeleton.Get(), n)));
    }

    inline float Clamp01(float value) { return math::clampScalar(value, 0.0f, 1.0f); }

    // The shortest arc between two directions, or nothing when either has no length.
    inline bool FromTo(const float4& c, const float4& d, float4& arc)
    {
        const float cc = math::dot3(c, c), dd = math::dot3(d, d);
        if (!(cc > 0.0f) || !(dd > 0.0f))
            return false;
        const float4 x = math::cross(c, d);
        arc = math::normalizeFast(float4(x.x, x.y, x.z, math::dot3(c, d) + std::sqrt(cc * dd)));
        return true;
    }

    void TurnBone(const Human* human, SkeletonPose* local, SkeletonPose* global, int32_t bone, const float4& delta)
    {
        const int32_t n = Node(human, bone);
        global->m_X[uint32_t(n)].q = math::normalizeFast(math::quatMul(delta, global->m_X[uint32_t(n)].q));
        skeleton::SkeletonPoseComputeLocalQ(human->m_Skeleton.Get(), global, local, n, n);
    }

    inline void UpdateGlobals(const Human* human, const SkeletonPose* local, SkeletonPose* global, int32_t bone, int32_t stopBone)
    {
        skeleton::SkeletonPoseComputeGlobal(human->m_Skeleton.Get(), local, global, Node(human, bone), Node(human, stopBone));
    }

    // The head's look origin: between the eyes when both are mapped.
    float4 LookOrigin(const Human* human, const SkeletonPose* global)
    {
        const xform& head = global->m_X[uint32_t(Node(human, kHead))];
        if (!Mapped(human, kLeftEye) || !Mapped(human, kRightEye))
            return head.t;
        const SkeletonPose* rest = human->m_SkeletonPose.Get();
        const float4 eyes = (rest->m_X[uint32_t(Node(human, kLeftEye))].t + rest->m_X[uint32_t(Node(human, kRightEye))].t) * 0.5f;
        return head.t + math::quatRotate(head.q, head.s * eyes);
    }

    const float4 kFaceAxis(0.0f, 1.0f, 0.0f, 0.0f);
    const float4 kEyeAxis(-1.0f, 0.0f, 0.0f, 0.0f);
}

float4 GetLookAtDeltaQ(const float4& pivot, const float4& looker, const float4& rotation, const float4& axis, const float4& target,
                       math::float1 weight)
{
    const float4 toTarget = target - looker;
    const float dist = math::length3(toTarget);
    const float4 c = looker - math::quatRotate(rotation, axis * dist) - pivot;
    const float4 d = target - pivot;
    float4 arc;
    // A target on the pivot gives no direction: the stage is skipped.
    if (!FromTo(c, d, arc))
        return math::quatIdentity();
    return math::quatWeight(math::normalizeFast(arc), weight);
}

void FullBodySolve(const Human* human, const HumanPose* humanPose, SkeletonPose* localPose, SkeletonPose* globalPose, SkeletonPose* scratchPose)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const float4 lw(Clamp01(humanPose->m_LookAtWeight.x), Clamp01(humanPose->m_LookAtWeight.y), Clamp01(humanPose->m_LookAtWeight.z),
                    Clamp01(humanPose->m_LookAtWeight.w));
    const float4 lookAt = humanPose->m_LookAtPosition;

    // The effective target, kept inside the cone the clamp weight allows around the face.
    float4 target = lookAt;
    if (lw.x > 0.0f)
    {
        const float4 headFrame = A(human, globalPose, kHead);
        const float4 origin = LookOrigin(human, globalPose);
        const float4 a = lookAt - origin;
        const float4 c = math::quatRotate(headFrame, float4(0.0f, -math::length3(a), 0.0f, 0.0f));
        float4 f;
        if (FromTo(c, a, f))
        {
            f = math::normalizeFast(f);
            if (f.w < 0.0f)
                f = -f;
            const float h = (1.0f - lw.x) * 180.0f * 0.0174532924f * 0.5f;
            float g, unused;
            math::cosSin(h, g, unused);
            float4 e = f;
            if (f.w < g)
            {
                const float k = (g - f.w) / g;
                e = float4(f.x * (1.0f - k), f.y * (1.0f - k), f.z * (1.0f - k), g + (1.0f - g) * k);
            }
            target = origin + math::quatRotate(e, c);
        }
    }

    if (lw.y > 0.0f)
    {
        const bool chest = Mapped(human, kChest);
        TurnBone(human, localPose, globalPose, kSpine,
                 GetLookAtDeltaQ(P(human, globalPose, kSpine), P(human, globalPose, kHead), A(human, globalPose, kHead), kFaceAxis, target,
                                 chest ? 0.5f * lw.y : lw.y));
        if (chest)
        {
            UpdateGlobals(human, localPose, globalPose, kHead, kSpine);
            TurnBone(human, localPose, globalPose, kChest,
                     GetLookAtDeltaQ(P(human, globalPose, kChest), P(human, globalPose, kHead), A(human, globalPose, kHead), kFaceAxis, target, lw.y));
        }
    }

    if (lw.z > 0.0f)
    {
        UpdateGlobals(human, localPose, globalPose, kHead, kSpine);
        if (Mapped(human, kNeck))
            TurnBone(human, localPose, globalPose, kNeck,
                     GetLookAtDeltaQ(P(human, globalPose, kNeck), LookOrigin(human, globalPose), A(human, globalPose, kHead), kFaceAxis, target,
                                     0.5f * lw.z));
        for (int pass = 0; pass < 3; ++pass)
        {
            const float4 origin = LookOrigin(human, globalPose);
            TurnBone(human, localPose, globalPose, kHead,
                     GetLookAtDeltaQ(P(human, globalPose, kHead), origin, A(human, globalPose, kHead), kFaceAxis, target, lw.z * lw.z));
            UpdateGlobals(human, localPose, globalPose, kHead, kHead);
        }
    }

    if (lw.w > 0.0f)
    {
        for (int32_t eye : {kLeftEye, kRightEye})
        {
            if (!Mapped(human, eye))
                continue;
            UpdateGlobals(human, localPose, globalPose, eye, kSpine);
            TurnBone(human, localPose, globalPose, eye,
                     GetLookAtDeltaQ(P(human, globalPose, eye), P(human, globalPose, eye), A(human, globalPose, eye), kEyeAxis, target, lw.w));
        }
    }

    for (int k = 0; k < kLastGoal; ++k)
    {
        const HumanGoal& goal = humanPose->m_GoalArray[k];
        const int32_t top = Node(human, GoalBone(Goal(k), 1)), mid = Node(human, GoalBone(Goal(k), 2)), end = Node(human, GoalBone(Goal(k), 3));
        if (goal.m_WeightT > 0.0f)
        {
            UpdateGlobals(human, localPose, globalPose, GoalBone(Goal(k), 3), kHips);
            const float w = Clamp01(goal.m_WeightT);
            const float stretch = k < 2 ? human->m_LegStretch : human->m_ArmStretch;
            const float4 endPosition = globalPose->m_X[uint32_t(end)].t;
            const float4 partial = (goal.m_X.t - endPosition) * w + endPosition;
            skeleton::Skeleton2BoneAdjustLength(skeleton, top, mid, end, partial, stretch * w, localPose, globalPose);
            skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, globalPose, end, top);
            skeleton::Skeleton2BoneIK(skeleton, top, mid, end, goal.m_X.t, w, localPose, globalPose);
        }
        if (goal.m_HintWeightT > 0.0f)
        {
            skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, globalPose, end, top);
            skeleton::Skeleton2BoneAdjustHint(skeleton, top, mid, end, goal.m_HintT, Clamp01(goal.m_HintWeightT), localPose, globalPose, 0.05f);
        }
    }

    for (int k = 0; k < kLastGoal; ++k)
    {
        const HumanGoal& goal = humanPose->m_GoalArray[k];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const int32_t endBone = GoalBone(Goal(k), 3);
        const int32_t end = Node(human, endBone);
        UpdateGlobals(human, localPose, globalPose, endBone, kHips);
        const float4 frame = A(human, globalPose, endBone);
        const float4 q = math::quatNLerp(frame, goal.m_X.q, Clamp01(goal.m_WeightR));
        const float4 n = math::normalizeFast(math::quatMul(q, math::quatConj(PostQ(skeleton, end))));
        localPose->m_X[uint32_t(end)].q = math::normalizeFast(math::quatMul(math::quatConj(globalPose->m_X[uint32_t(Parent(skeleton, end))].q), n));
        HumanFixEndDoF(human, localPose, scratchPose, GoalBone(Goal(k), 2), endBone, 0.05f, 1);
    }
}

void TwistSolve(const Human* human, SkeletonPose* pose, SkeletonPose* scratchPose)
{
    struct Pair { int32_t a, b; float share; };
    const Pair pairs[8] = {
        {kLeftLowerArm, kLeftHand, human->m_ForeArmTwist}, {kLeftUpperArm, kLeftLowerArm, human->m_ArmTwist},
        {kRightLowerArm, kRightHand, human->m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, human->m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, human->m_LegTwist}, {kLeftUpperLeg, kLeftLowerLeg, human->m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, human->m_LegTwist}, {kRightUpperLeg, kRightLowerLeg, human->m_UpperLegTwist}};
    for (const Pair& pair : pairs)
        HumanFixTwist(human, pose, scratchPose, pair.a, pair.b, pair.share);
}
}
}
