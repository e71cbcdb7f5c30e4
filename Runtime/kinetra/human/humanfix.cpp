// Twist and degree-of-freedom fixing of a humanoid's skeleton pose, and the
// retargeting between muscle space and one avatar's skeleton.
#include "Runtime/kinetra/human/human.h"

#include <cmath>
#include <initializer_list>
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
    const float kRadToDeg = 57.29578f;

    // Valid just for nodes that have joint axes. A node without them has m_AxesId -1, which the
    // cast would turn into a huge index; RetargetFrom tests for that value before it treats a node
    // as jointless.
    inline const math::Axes& AxesOf(const Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_AxesArray[uint32_t(skeleton->m_Node[uint32_t(node)].m_AxesId)];
    }
    inline float4& Q(SkeletonPose* pose, int32_t node) { return pose->m_X[uint32_t(node)].q; }
    inline const float4& Q(const SkeletonPose* pose, int32_t node) { return pose->m_X[uint32_t(node)].q; }

    // Twist tangent and the two swing tangents of a local rotation in its joint frame.
    struct Split { float tx, y, z; };
    // Undoes Rebuild. Dividing by w turns the joint-frame quaternion into tangents, which also
    // makes q and -q give the same answer, and the last line separates a swing applied after a
    // twist. For twist 1 and swings 0.5 and 0, the tangents are (1, 0.5, -0.5), d is 2, and the
    // result is y = (0.5 + 0.5) / 2 = 0.5 and z = (-0.5 + 0.5) / 2 = 0.
    Split SwingTwist(const math::Axes& axes, const float4& q)
    {
        const float4 v = math::normalizeFast(math::quatMul(math::quatMul(math::quatConj(axes.m_PreQ), q), axes.m_PostQ));
        const float invW = 1.0f / (v.w == 0.0f ? 1e-6f : v.w);
        const float tx = v.x * invW, ty = v.y * invW, tz = v.z * invW;
        const float d = 1.0f + tx * tx;
        return Split{tx, (ty - tz * tx) / d, (tz + ty * tx) / d};
    }
    // The tangents belong to half angles, hence the factor 2: a tangent of 1 is 90 degrees. The
    // sign is dropped because callers compare the size with a threshold.
    inline float Degrees(float tangent) { return std::fabs(2.0f * std::atan(tangent)) * kRadToDeg; }

    // Takes the twist tangent a and the swing tangents b and c, and composes them so that
    // SwingTwist returns the same three. All zero gives m_PreQ times the conjugate of m_PostQ, the
    // joint's zero-muscle rotation.
    float4 Rebuild(const math::Axes& axes, float a, float b, float c)
    {
        const float4 v = math::normalizeFast(float4(a, b + a * c, c - a * b, 1.0f));
        return math::normalizeFast(math::quatMul(math::quatMul(axes.m_PreQ, v), math::quatConj(axes.m_PostQ)));
    }

    // Global rotations relative to the chain's parent, top down to lower.
    void PrepareChain(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t top, int32_t lower)
    {
        // With an identity parent, the top bone's global rotation equals its local one, so the
        // callers need no valid globals above the chain. The parent's own entry is lost, which is
        // why the global pose passed in has to be scratch. A top bone at the root has no parent
        // entry to reset.
        const int32_t parent = Parent(skeleton, top);
        if (parent >= 0)
            Q(global, parent) = math::quatIdentity();
        skeleton::SkeletonPoseComputeGlobalQ(skeleton, local, global, lower, top);
    }

    // Gives back the lower node its global rotation after the chain above it moved.
    void RestoreLower(const Skeleton* skeleton, SkeletonPose* local, SkeletonPose* global, int32_t top, int32_t lower, const float4& rotation)
    {
        // The order matters. The chain's globals must first follow the changed local rotations,
        // which also overwrites the lower node; then its wanted rotation is put back, and its
        // local is derived against the new parent.
        skeleton::SkeletonPoseComputeGlobalQ(skeleton, local, global, lower, top);
        Q(global, lower) = rotation;
        skeleton::SkeletonPoseComputeLocalQ(skeleton, global, local, lower, lower);
    }

    // For example, bone 3, the left lower leg, has its bit set here but not in HasY, so a swing
    // about y cannot be stored for a knee.
    bool HasX(int32_t bone) { return ((kBonesWithXMuscle >> bone) & 1) != 0; }
    bool HasY(int32_t bone) { return ((kBonesWithYMuscle >> bone) & 1) != 0; }

    const float4 kUnitScale(1.0f, 1.0f, 1.0f, 1.0f);
}

// --- Fixing ------------------------------------------------------------------

void HumanFixTwist(const Human* human, SkeletonPose* localPose, SkeletonPose* globalPose, int32_t boneA, int32_t boneB, math::float1 share)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t a = Node(human, boneA), b = Node(human, boneB);
    PrepareChain(skeleton, localPose, globalPose, a, b);
    // Both rotations are copied before anything is written: q0 is the reference for SkeletonAlign,
    // and gb is what the lower bone must get back at the end.
    const float4 q0 = Q(localPose, a);
    const float4 gb = Q(globalPose, b);
    const math::Axes& axes = AxesOf(skeleton, a);
    float4 dof = skeleton::AxesToDoF(axes, q0);
    // A share of 1 keeps the whole twist on the upper bone and 0 removes it; with 0.5, a value of
    // 0.4 becomes 0.2. RestoreLower then puts the difference into the lower bone's local rotation,
    // so its global rotation does not change.
    dof.x *= share;
    Q(localPose, a) = skeleton::SkeletonAlign(skeleton, q0, skeleton::DoFToAxes(axes, dof), a);
    RestoreLower(skeleton, localPose, globalPose, a, b, gb);
}

// Takes the y swing out of an elbow or knee and lets the upper bone carry it, keeping the middle
// bone's global rotation. Returns threshold on success, ten times threshold when progress stalls
// close to it, and otherwise the angle measured at the start of the last pass. With no iterations
// it returns 0 and leaves the local pose alone.
float HumanFixMidDoF(const Human* human, SkeletonPose* localPose, SkeletonPose* globalPose, int32_t topBone, int32_t midBone, float threshold,
                     int32_t iterations)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t t = Node(human, topBone), m = Node(human, midBone);
    const math::Axes& axes = AxesOf(skeleton, m);
    PrepareChain(skeleton, localPose, globalPose, t, m);
    const float4 q0 = Q(localPose, t);
    const float4 gm = Q(globalPose, m);
    // No measured angle exceeds 180, so a start of 360 keeps the stall test from firing on the
    // first pass.
    float prev = 360.0f, angle = 0.0f;
    for (int32_t i = 0; i < iterations; ++i)
    {
        const Split split = SwingTwist(axes, Q(localPose, m));
        angle = Degrees(split.y);
        if (threshold > angle)
            return threshold;
        // Near the goal, a growing angle means further passes do not help. With a threshold of
        // 0.1, angles of 0.6 and then 0.7 end the loop and return 1.
        if (10.0f * threshold > angle && angle > prev)
            return 10.0f * threshold;
        // Twist and z swing stay, as the middle bone has muscles for both. If SkeletonAlign
        // returned the turned rotation unchanged, the upper bone would now reproduce gm exactly;
        // whatever it changes comes back into the middle bone through RestoreLower, so the angle
        // is measured again.
        Q(localPose, m) = Rebuild(axes, split.tx, 0.0f, split.z);
        skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, globalPose, m, m);
        // The top bone takes up the dropped swing; its parent's global rotation is the identity here.
        const float4 turned = math::normalizeFast(math::quatMul(math::quatMul(gm, math::quatConj(Q(globalPose, m))), Q(localPose, t)));
        Q(localPose, t) = skeleton::SkeletonAlign(skeleton, q0, turned, t);
        RestoreLower(skeleton, localPose, globalPose, t, m, gm);
        prev = angle;
    }
    return angle;
}

// The counterpart for wrists and ankles: the end bone has no x muscle, so its twist goes to the
// forearm or lower leg while its global rotation is kept. A twist already below the threshold
// leaves the local pose untouched.
void HumanFixEndDoF(const Human* human, SkeletonPose* localPose, SkeletonPose* globalPose, int32_t midBone, int32_t endBone, float threshold,
                    int32_t iterations)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t m = Node(human, midBone), e = Node(human, endBone);
    const math::Axes& midAxes = AxesOf(skeleton, m);
    const math::Axes& endAxes = AxesOf(skeleton, e);
    PrepareChain(skeleton, localPose, globalPose, m, e);
    const float4 q0 = Q(localPose, m);
    const float4 ge = Q(globalPose, e);
    const float4 midRest = Rebuild(midAxes, 0.0f, 0.0f, 0.0f);
    const float4 endRest = Rebuild(endAxes, 0.0f, 0.0f, 0.0f);
    float prev = 360.0f;
    for (int32_t i = 0; i < iterations; ++i)
    {
        const Split split = SwingTwist(endAxes, Q(localPose, e));
        const float angle = Degrees(split.tx);
        if (angle < threshold)
            break;
        // Pass 0 restarts from rest rotations, so the angle seen in pass 1 may exceed the input's
        // without meaning failure. Only from pass 2 on do both angles come from this correction.
        if (i >= 2 && angle > prev)
            break;
        if (i == 0)
        {
            // Starting from both rest rotations lets the middle bone pick the twist
            // that best carries the end's whole orientation.
            Q(localPose, m) = midRest;
            Q(localPose, e) = endRest;
            skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, globalPose, e, m);
        }
        else
        {
            // Later passes refine the result by dropping just the remaining twist and keeping both
            // swings, for which the end bone has muscles.
            Q(localPose, e) = Rebuild(endAxes, 0.0f, split.y, split.z);
            skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, globalPose, e, e);
        }
        const float4 turned = math::normalizeFast(math::quatMul(math::quatMul(ge, math::quatConj(Q(globalPose, e))), Q(localPose, m)));
        Q(localPose, m) = skeleton::SkeletonAlign(skeleton, q0, turned, m);
        // The end bone gets its original global rotation whether or not the middle bone could take
        // up the whole twist, so stopping early costs muscle accuracy and not orientation.
        RestoreLower(skeleton, localPose, globalPose, m, e, ge);
        prev = angle;
    }
}

void ReachGoalRotation(const Human* human, const float4& rotation, Goal goal, SkeletonPose* localPose, const SkeletonPose* globalPose,
                       SkeletonPose* scratchPose)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t g = Node(human, GoalBone(goal, 0));
    const int32_t p = Parent(skeleton, g);
    // Dividing out the parent's global rotation makes the goal bone's global equal the requested
    // one. The parent index is used unchecked, so the goal bone must not be the root.
    Q(localPose, g) = math::normalizeFast(math::quatMul(math::quatConj(Q(globalPose, p)), rotation));
    // One iteration runs just the step that starts from rest, and a twist under 0.05 degrees is
    // left as it is. The goal rotation survives, since the end bone's global is restored.
    HumanFixEndDoF(human, localPose, scratchPose, GoalBone(goal, 2), GoalBone(goal, 3), 0.05f, 1);
}

void HumanAlignSkeletonPose(const Human* human, const SkeletonPose* referencePose, HumanPose* humanPose, SkeletonPose* globalPose,
                            SkeletonPose* localPose, int32_t bone, int32_t stopBone)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t n = Node(human, bone), stop = Node(human, stopBone);
    const float4 dof = skeleton::SkeletonGetDoF(skeleton, localPose, n);
    // Components without a muscle stay zero and are thereby removed from the pose. A lower arm
    // keeps x and z, for instance, and loses y.
    float4 kept(0, 0, 0, 0);
    if (HasX(bone))
        kept.x = humanPose->m_DoFArray[MuscleFromBone(bone, 0)] = dof.x;
    if (HasY(bone))
        kept.y = humanPose->m_DoFArray[MuscleFromBone(bone, 1)] = dof.y;
    if (bone != kHips)
        kept.z = humanPose->m_DoFArray[MuscleFromBone(bone, 2)] = dof.z;
    skeleton::SkeletonSetDoF(skeleton, localPose, kept, n);
    // Globals are rebuilt from the stop bone down to this one, so the reduced rotation is in place
    // before it is aligned with the reference. The same range is then converted back, leaving both
    // poses in agreement for the next bone down the limb.
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, globalPose, n, stop);
    skeleton::SkeletonAlign(skeleton, referencePose, globalPose, n);
    skeleton::SkeletonPoseComputeLocalQ(skeleton, globalPose, localPose, n, stop);
}

void Human2LimbAlign(const Human* human, const SkeletonPose* referencePose, SkeletonPose* globalPose, SkeletonPose* localPose, int32_t endBone,
                     int32_t topBone)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const int32_t t = Node(human, topBone), e = Node(human, endBone);
    const float4 top = globalPose->m_X[uint32_t(t)].t;
    const float4 f = globalPose->m_X[uint32_t(e)].t - top;
    // Measured from the current top joint and not the reference's own, so the limb is aimed at the
    // reference end's actual position even if the two top joints differ.
    const float4 r = referencePose->m_X[uint32_t(e)].t - top;
    const float4 c = math::cross(f, r);
    // Cross product and dot plus the product of lengths form an unnormalised quaternion turning f
    // towards r. For f = (1, 0, 0) and r = (0, 1, 0) it is (0, 0, 1, 1), a 90 degree turn about z.
    // Limb length is not changed, so the end may still fall short of or beyond the target.
    const float4 arc(c.x, c.y, c.z, math::dot3(f, r) + std::sqrt(math::dot3(f, f) * math::dot3(r, r)));
    // Opposite or zero directions have no arc; turning by it would zero the rotation.
    if (!(math::dot(arc, arc) > 0.0f))
        return;
    Q(globalPose, t) = math::normalizeFast(math::quatMul(arc, Q(globalPose, t)));
    skeleton::SkeletonPoseComputeLocal(skeleton, globalPose, localPose, t, t);
    skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, globalPose, e, t);
}

void HumanFixEndPointsSkeletonPose(const Human* human, const SkeletonPose* referencePose, const HumanPose*, SkeletonPose* globalPose,
                                   SkeletonPose* localPose, const SkeletonPose*, int32_t bone)
{
    const int32_t n = Node(human, bone);
    // Needs a current global rotation for the bone's parent, because the new local one is derived
    // from it. Just this bone changes; nodes below it keep their old globals.
    Q(globalPose, n) = Q(referencePose, n);
    skeleton::SkeletonPoseComputeLocalQ(human->m_Skeleton.Get(), globalPose, localPose, n, n);
}

// --- Retargeting ---------------------------------------------------------------

void RetargetTo(const Human* human, const HumanPose* humanPose, const HumanPose* layeredPose, const xform& rootX, HumanPose* outPose,
                SkeletonPose* localPose, SkeletonPose* globalPose)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const float scale = human->m_Scale;

    outPose->m_RootX = humanPose->m_RootX;
    for (int k = 0; k < kLastGoal; ++k)
        outPose->m_GoalArray[k].m_X = humanPose->m_GoalArray[k].m_X;
    for (int i = 0; i < kLastDoF; ++i)
        outPose->m_DoFArray[i] = humanPose->m_DoFArray[i];
    hand::HandPoseCopy(&humanPose->m_LeftHandPose, &outPose->m_LeftHandPose);
    hand::HandPoseCopy(&humanPose->m_RightHandPose, &outPose->m_RightHandPose);

    // Goals come from the layered pose when there is one. That pose must not be outPose, whose
    // goals and muscles were overwritten just above.
    const HumanPose* source = layeredPose != nullptr ? layeredPose : humanPose;
    // Scaling comes before rootX so that the caller's own translation is not scaled.
    outPose->m_RootX.t = outPose->m_RootX.t * scale;
    outPose->m_RootX = math::mul(rootX, outPose->m_RootX);
    for (int k = 0; k < kLastGoal; ++k)
    {
        xform x = source->m_GoalArray[k].m_X;
        x.t = x.t * scale;
        x = math::mul(rootX, x);
        if (k < 2)
        {
            // Foot goals sit at the sole's end; the foot bone starts a foot length back.
            const float footLength = AxesOf(skeleton, Node(human, k == 0 ? kLeftFoot : kRightFoot)).m_Length;
            // Reverses the foot length that RetargetFrom adds along the goal's x axis. With a
            // length of 0.2 and unit scale the goal moves 0.2 back, from the sole's end to the
            // foot bone.
            x.t = x.t + math::quatRotate(x.q, float4(-footLength * x.s.x, 0, 0, 0));
        }
        outPose->m_GoalArray[k].m_X = x;
    }

    // Starting from the rest pose gives a defined value to translations, scales and nodes that no
    // muscle drives.
    skeleton::SkeletonPoseCopy(human->m_SkeletonPose.Get(), localPose);
    HumanPoseAdjustForMissingBones(human, outPose);
    Human2SkeletonPose(human, outPose, localPose);
    skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, globalPose);

    const float4 centre = HumanComputeMassCenter(human, globalPose);
    const float4 rotation = HumanComputeOrientation(human, globalPose);
    const int32_t hips = Node(human, kHips);
    const xform g = globalPose->m_X[uint32_t(hips)];
    const float4 inverse = math::quatConj(rotation);
    // Expresses the hips relative to the body frame just measured, which puts the mass centre at
    // the origin with identity orientation. Writing the root to node 0 at the end then moves the
    // body frame, and not the hips, to the requested place.
    localPose->m_X[uint32_t(hips)] = xform(math::quatRotate(inverse, g.t - centre), math::normalizeFast(math::quatMul(inverse, g.q)), g.s);

    if (layeredPose != nullptr)
    {
        // Layered muscles are applied after the hips were placed, so the body frame is measured
        // from the base pose alone.
        for (int i = 0; i < kLastDoF; ++i)
            outPose->m_DoFArray[i] = layeredPose->m_DoFArray[i];
        hand::HandPoseCopy(&layeredPose->m_LeftHandPose, &outPose->m_LeftHandPose);
        hand::HandPoseCopy(&layeredPose->m_RightHandPose, &outPose->m_RightHandPose);
        HumanPoseAdjustForMissingBones(human, outPose);
        Human2SkeletonPose(human, outPose, localPose);
    }
    // The global pose is not refreshed after the hips and root are written, so it still describes
    // the base pose before recentring. A caller that needs matching globals must recompute them.
    localPose->m_X[0] = outPose->m_RootX;
}

void RetargetFrom(const Human* human, const SkeletonPose* localPose, HumanPose* humanPose, SkeletonPose* referencePose, SkeletonPose* alignedPose,
                  SkeletonPose* workPose, SkeletonPose* scratchPose)
{
    const Skeleton* skeleton = human->m_Skeleton.Get();
    const SkeletonPose* restPose = human->m_SkeletonPose.Get();
    const float scale = human->m_Scale;
    const int32_t hips = Node(human, kHips);

    // A body without mass or a hips scale that cannot be inverted has no body frame:
    // the muscle pose is left as it was rather than filled with non-finite values.
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
        if (Mapped(human, bone))
            massSum += human->m_HumanBoneMass[bone];
    float4 restHipsScale = kUnitScale;
    for (int32_t n = hips; n >= 0; n = Parent(skeleton, n))
        restHipsScale = restHipsScale * restPose->m_X[uint32_t(n)].s;
    // Each test guards a later division: by the total mass, by the hips scale when the frame
    // offset is taken, and by the avatar scale in invScale.
    if (!(massSum != 0.0f) || !math::hasInvertibleScale(xform(float4(), float4(), restHipsScale)) || scale == 0.0f)
        return;

    skeleton::SkeletonPoseComputeGlobal(skeleton, localPose, referencePose);
    skeleton::SkeletonPoseCopy(referencePose, alignedPose);
    skeleton::SkeletonPoseCopy(localPose, workPose);
    // Nodes without axes cannot hold animated rotation, so they return to their rest rotation
    // under the parent. Axis nodes keep their global rotation, and recomputing the locals below
    // makes them absorb the difference. The ascending loop needs parents to be stored before
    // children, and it skips node 0, which has no parent.
    if (skeleton->m_Count >= 2)
        for (uint32_t i = 1; i < skeleton->m_Count; ++i)
            if (skeleton->m_Node[i].m_AxesId == -1)
                alignedPose->m_X[i].q = math::quatMul(Q(alignedPose, Parent(skeleton, int32_t(i))), restPose->m_X[i].q);
    skeleton::SkeletonPoseComputeLocalQ(skeleton, alignedPose, workPose);

    auto align = [&](int32_t bone, int32_t stop) { HumanAlignSkeletonPose(human, referencePose, humanPose, alignedPose, workPose, bone, stop); };
    if (Mapped(human, kLeftShoulder))
        align(kLeftShoulder, kLeftShoulder);
    if (Mapped(human, kRightShoulder))
        align(kRightShoulder, kRightShoulder);
    // Upper bones are aligned before lower ones, because a lower bone's global rotation is rebuilt
    // through them. The shoulder is the one optional bone here; without it the chain starts at the
    // upper arm.
    align(kLeftUpperArm, Mapped(human, kLeftShoulder) ? kLeftShoulder : kLeftUpperArm);
    align(kRightUpperArm, Mapped(human, kRightShoulder) ? kRightShoulder : kRightUpperArm);
    align(kLeftUpperLeg, kLeftUpperLeg);
    align(kRightUpperLeg, kRightUpperLeg);
    align(kLeftLowerArm, kLeftUpperArm);
    align(kRightLowerArm, kRightUpperArm);
    align(kLeftLowerLeg, kLeftUpperLeg);
    align(kRightLowerLeg, kRightUpperLeg);

    const int32_t limbs[4][2] = {{kLeftUpperArm, kLeftLowerArm}, {kRightUpperArm, kRightLowerArm}, {kLeftUpperLeg, kLeftLowerLeg}, {kRightUpperLeg, kRightLowerLeg}};
    for (const auto& limb : limbs)
        HumanFixMidDoF(human, workPose, scratchPose, limb[0], limb[1], 0.1f, 10);

    // A round trip through the muscles drops what they cannot express, so the globals computed
    // next show the error that the limb and end-point steps then correct.
    Skeleton2HumanPose(human, workPose, humanPose);
    Human2SkeletonPose(human, humanPose, workPose);
    skeleton::SkeletonPoseComputeGlobal(skeleton, workPose, alignedPose);

    const int32_t ends[4][2] = {{kLeftFoot, kLeftUpperLeg}, {kRightFoot, kRightUpperLeg}, {kLeftHand, kLeftUpperArm}, {kRightHand, kRightUpperArm}};
    for (const auto& end : ends)
        Human2LimbAlign(human, referencePose, alignedPose, workPose, end[0], end[1]);
    for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot, kHead})
        HumanFixEndPointsSkeletonPose(human, referencePose, humanPose, alignedPose, workPose, nullptr, bone);
    // Copying the global rotations of hands and feet can bring back twist they have no muscle for.
    // It is moved into the lower limb before the muscles are read for the last time; scratchPose
    // takes the overwritten globals.
    const int32_t lowerEnds[4][2] = {{kLeftLowerArm, kLeftHand}, {kRightLowerArm, kRightHand}, {kLeftLowerLeg, kLeftFoot}, {kRightLowerLeg, kRightFoot}};
    for (const auto& pair : lowerEnds)
        HumanFixEndDoF(human, workPose, scratchPose, pair[0], pair[1], 0.1f, 5);
    Skeleton2HumanPose(human, workPose, humanPose);

    // Rebuilt from rest as RetargetTo does it, so the body frame is measured on the pose the final
    // muscles really produce and not on the input.
    skeleton::SkeletonPoseCopy(restPose, workPose);
    Human2SkeletonPose(human, humanPose, workPose);
    skeleton::SkeletonPoseComputeGlobal(skeleton, workPose, alignedPose);

    const float4 centre = HumanComputeMassCenter(human, alignedPose);
    const float4 rotation = HumanComputeOrientation(human, alignedPose);
    const xform& a = alignedPose->m_X[uint32_t(hips)];
    const xform& r = referencePose->m_X[uint32_t(hips)];
    // The body frame keeps its offset from the hips; the input's hips carry it.
    const float4 aInverse = math::quatConj(a.q);
    const float4 relativeT = math::quatRotate(aInverse, centre - a.t) / a.s;
    const float4 relativeQ = math::normalizeFast(math::quatMul(aInverse, rotation));
    // If the mass centre lies 0.1 above unrotated, unscaled rebuilt hips and the input's hips are
    // at height 1, the root is at 1.1; with a scale of 1.1 it is stored as 1.
    const xform root(r.t + math::quatRotate(r.q, r.s * relativeT), math::normalizeFast(math::quatMul(r.q, relativeQ)), kUnitScale);

    const float invScale = 1.0f / scale;
    const float4 rootInverse = math::quatConj(root.q);
    for (int k = 0; k < kLastGoal; ++k)
    {
        const int32_t bone = GoalBone(Goal(k), 0);
        const int32_t n = Node(human, bone);
        const math::Axes& axes = AxesOf(skeleton, n);
        // The goal's orientation includes the joint's m_PostQ, so its x axis is the one the foot
        // length is measured along.
        const float4 q = math::normalizeFast(math::quatMul(Q(referencePose, n), axes.m_PostQ));
        float4 p = referencePose->m_X[uint32_t(n)].t;
        if (k < 2)
            p = p + math::quatRotate(q, float4(axes.m_Length, 0, 0, 0));
        // Removing the root before dividing by the scale makes the goal independent of where the
        // avatar stands and how big it is, matching the order in which RetargetTo scales and then
        // applies rootX.
        humanPose->m_GoalArray[k].m_X =
            xform(math::quatRotate(rootInverse, p - root.t) * invScale, math::normalizeFast(math::quatMul(rootInverse, q)), kUnitScale);
    }
    humanPose->m_RootX = xform(root.t * invScale, root.q, kUnitScale);
}
}
}
