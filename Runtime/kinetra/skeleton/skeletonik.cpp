// The limb solvers of one three-node chain and the setup of a joint's axes record.
#include "Runtime/kinetra/skeleton/skeleton.h"

#include <cmath>
#include "Runtime/kinetra/math/approx.h"

namespace kinetra
{
namespace skeleton
{
using math::float4;
using math::xform;

namespace
{
    inline int32_t Parent(const Skeleton* skeleton, int32_t node) { return skeleton->m_Node[uint32_t(node)].m_ParentId; }

    inline float Clamp(float value, float low, float high) { return math::clampScalar(value, low, high); }

    // The node's local xform from its global one and its parent's; a root copies it.
    void RefreshLocal(const Skeleton* skeleton, int32_t node, const SkeletonPose* global, SkeletonPose* local)
    {
        // The result is only as good as the parent's entry in global, so a caller refreshes that
        // entry first if it has changed it.
        const int32_t parent = Parent(skeleton, node);
        if (parent < 0)
            local->m_X[uint32_t(node)] = global->m_X[uint32_t(node)];
        else
            ComputeLocalX(global->m_X[uint32_t(parent)], global->m_X[uint32_t(node)], local->m_X[uint32_t(node)]);
    }

    // Turns the node's global rotation by the arc from one direction onto another;
    // a zero-length direction has no arc and leaves the rotation alone.
    bool TurnGlobal(SkeletonPose* global, int32_t node, const float4& from, const float4& to, bool normalise)
    {
        if (!(math::length3(from) > 0.0f) || !(math::length3(to) > 0.0f))
            return false;
        float4& q = global->m_X[uint32_t(node)].q;
        // The arc is multiplied on the left, so it acts in global space on top of the rotation
        // already there. Only the rotation of this node changes: its position stays, and the
        // entries of its descendants still describe the pose before the turn.
        q = math::quatMul(math::quatArc(from, to), q);
        if (normalise)
            q = math::normalizeFast(q);
        return true;
    }

    inline const math::Axes& AxesOf(const Skeleton* skeleton, int32_t node)
    {
        // Usable only for a node whose m_AxesId is not −1, as the id goes straight into the array
        // index.
        return skeleton->m_AxesArray[uint32_t(skeleton->m_Node[uint32_t(node)].m_AxesId)];
    }
}

// Solves in two steps: first bend mid until the distance from top to end matches the distance to
// the goal, then swing top so that end lies in the goal's direction. The entry of top in global
// has to be current on entry, because only mid and end are recomputed here. The blended result is
// the one in local.
void Skeleton2BoneIK(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const float4& goal, float weight,
                     SkeletonPose* local, SkeletonPose* global)
{
    // Both rotations are saved before anything is written, as they are the poses the weight blends
    // back to.
    const float4 qTop0 = local->m_X[uint32_t(top)].q;
    const float4 qMid0 = local->m_X[uint32_t(mid)].q;

    // The mid joint loses its second degree of freedom and keeps 90 % of its third.
    SkeletonSetDoF(skeleton, local, SkeletonGetDoF(skeleton, local, mid) * float4(1.0f, 0.0f, 0.9f, 0.0f), mid);
    // The positions read below must include the changed mid joint, otherwise the triangle would be
    // measured on the old pose.
    SkeletonPoseComputeGlobal(skeleton, local, global, end, mid);

    const float4 t = global->m_X[uint32_t(top)].t;
    const float4 m = global->m_X[uint32_t(mid)].t;
    const float4 e = global->m_X[uint32_t(end)].t;
    const float4 upper = m - t, lower = e - m, toGoal = goal - t;
    const float a = math::length3(upper), b = math::length3(lower);

    // A bone of zero length has no angle to solve: the bend is skipped rather than
    // turning the mid joint by a non-finite angle.
    if (a > 0.0f && b > 0.0f)
    {
        const float4 axis = math::normalize3Fast(math::cross(upper, lower));
        const float c = math::length3(e - t), g = math::length3(toGoal);
        // The law of cosines gives the inner angle at mid, now and as the goal needs it. With a =
        // b = 1, c² = 2 and g = 1 the cosines are 0 and 0.5, so the angle goes from 90 to 60
        // degrees and delta is 30. A goal out of reach, such as g = 3, gives −3.5, which the clamp
        // turns into −1: a straight limb.
        const float cosTheta = Clamp((a * a + b * b - c * c) / (2.0f * a * b), -1.0f, 1.0f);
        const float cosTarget = Clamp((a * a + b * b - g * g) / (2.0f * a * b), -1.0f, 1.0f);
        const float delta = math::acosApprox(cosTheta) - math::acosApprox(cosTarget);
        float cosHalf, sinHalf;
        math::cosSin(delta * 0.5f, cosHalf, sinHalf);
        // A positive delta turns the lower bone further along the direction from upper to lower,
        // which closes the joint. The quaternion takes half the angle.
        const float4 bend(axis.x * sinHalf, axis.y * sinHalf, axis.z * sinHalf, cosHalf);
        float4& midGlobal = global->m_X[uint32_t(mid)].q;
        midGlobal = math::normalizeFast(math::quatMul(bend, midGlobal));
    }
    RefreshLocal(skeleton, mid, global, local);
    local->m_X[uint32_t(mid)].q = math::quatNLerp(qMid0, local->m_X[uint32_t(mid)].q, weight);
    // Mid has just been blended by weight, so end has moved again; top must be aimed with the
    // position that end really has.
    SkeletonPoseComputeGlobal(skeleton, local, global, end, mid);

    TurnGlobal(global, top, global->m_X[uint32_t(end)].t - t, toGoal, true);
    RefreshLocal(skeleton, top, global, local);
    // The share of the old top rotation falls with the fourth power: at weight 0.5 only about 0.06
    // of it is kept, while mid is blended half and half. Weights above 1 keep nothing.
    const float keep = math::pow4Approx(math::maxScalar(1.0f - weight, 0.0f));
    local->m_X[uint32_t(top)].q = math::quatNLerp(local->m_X[uint32_t(top)].q, qTop0, keep);
}

// Curls mid and end by one shared amount chosen from the goal's distance, then swings top so that
// the chain's tip points at the goal. The curl is a heuristic and not an exact solution, so the
// tip gets the direction right but not necessarily the distance. With a weight of zero or less
// both poses stay untouched.
void Skeleton3BoneIK(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const float4& goal, float weight,
                     SkeletonPose* local, SkeletonPose* global)
{
    if (!(weight > 0.0f))
        return;
    const int32_t nodes[3] = {top, mid, end};
    float4 kept[3];
    for (int i = 0; i < 3; ++i)
        kept[i] = local->m_X[uint32_t(nodes[i])].q;

    // A chain of zero length reaches nothing: leave it rather than divide by it.
    const float length = AxesOf(skeleton, top).m_Length + AxesOf(skeleton, mid).m_Length + AxesOf(skeleton, end).m_Length;
    if (!(length > 0.0f))
        return;
    const float4 t = global->m_X[uint32_t(top)].t;
    const float r = Clamp(math::length3(t - goal) / length, 0.0f, 1.0f);
    // The third degree of freedom runs from −1 with the goal at the top joint to 1 at full reach.
    // Halfway, r = 0.5 gives 2 · 0.0625 − 1 = −0.875, so the chain stays strongly curled until the
    // goal is near its full length.
    const float4 curl(0.0f, 0.0f, 2.0f * math::pow4Approx(r) - 1.0f, 0.0f);
    SkeletonSetDoF(skeleton, local, curl, mid);
    SkeletonSetDoF(skeleton, local, curl, end);
    SkeletonPoseComputeGlobal(skeleton, local, global, end, mid);

    const float4 tip = SkeletonNodeEndPoint(skeleton, end, global);
    TurnGlobal(global, top, tip - t, goal - t, false);
    RefreshLocal(skeleton, top, global, local);
    for (int i = 0; i < 3; ++i)
    {
        float4& q = local->m_X[uint32_t(nodes[i])].q;
        q = math::quatNLerp(kept[i], q, weight);
    }
}

void Skeleton2BoneAdjustLength(const Skeleton*, int32_t top, int32_t mid, int32_t end, const float4& goal, math::float1 stretch,
                               SkeletonPose* local, SkeletonPose* global)
{
    const float4 t = global->m_X[uint32_t(top)].t;
    const float4 m = global->m_X[uint32_t(mid)].t;
    const float4 e = global->m_X[uint32_t(end)].t;
    const float chain = math::length3(m - t) + math::length3(e - m);
    if (!(chain > 0.0f))
        return;
    const float ratio = math::length3(goal - t) / chain;
    if (ratio <= 1.0f - stretch)
        return;
    // The stretch starts before the limb is straight and eases in with the square of k. With
    // stretch 0.1 nothing happens up to a ratio of 0.9; a ratio of 1.0 gives k = 0.5 and a factor
    // of 1.025, and from 1.1 on the factor stays at 1.1.
    const float k = Clamp((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f);
    const float factor = 1.0f + stretch * k * k;
    // Scaling the local offsets of mid and end lengthens both bones in proportion. Global is only
    // read, so it has to be recomputed to show the new lengths.
    local->m_X[uint32_t(mid)].t = local->m_X[uint32_t(mid)].t * factor;
    local->m_X[uint32_t(end)].t = local->m_X[uint32_t(end)].t * factor;
}

void Skeleton2BoneAdjustHint(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const float4& hint, float weight,
                             SkeletonPose* local, SkeletonPose* global, float bendThreshold)
{
    const float4 t = global->m_X[uint32_t(top)].t;
    const float4 m = global->m_X[uint32_t(mid)].t;
    const float4 e = global->m_X[uint32_t(end)].t;
    const float u = math::length3(e - t);
    if (!(u > 0.0f))
        return;
    const float4 axis = (e - t) * (1.0f / u);
    const float4 upper = m - t;
    // Only the part of the upper bone at right angles to the line from top to end counts; it
    // points to where the limb bends. The hint is reduced in the same way below.
    const float4 bend = upper - axis * math::dot3(upper, axis);
    const float bendLength = math::length3(bend);
    if (!(bendLength > 0.0f))
        return;
    const float4 toHint = hint - t;
    const float4 towards = toHint - axis * math::dot3(toHint, axis);
    const float towardsLength = math::length3(towards);
    if (!(towardsLength > 0.0f))
        return;
    const float threshold = bendThreshold * (math::length3(upper) + math::length3(e - m));
    if (!(bendLength > threshold))
        return;
    // Fades the correction in for a nearly straight limb, whose bend direction is unstable. With a
    // threshold of 0.1, a bend of 0.15 gives 0.5, and above 0.2 it is full. A threshold of 0
    // always takes the first branch, so it is never divided by.
    const float k = bendLength > 2.0f * threshold ? 1.0f : (bendLength - threshold) / threshold;
    const float4 c = math::cross(bend, towards) * (k * weight);
    // Cross product and dot product plus both lengths form an unnormalised half-angle quaternion.
    // For directions 90 degrees apart, k · weight = 1 gives the whole turn and 0.5 about 53
    // degrees. Both directions are perpendicular to the line from top to end, so the turn is about
    // that line and end keeps its place.
    const float4 turn(c.x, c.y, c.z, math::dot3(bend, towards) + bendLength * towardsLength);
    float4& q = global->m_X[uint32_t(top)].q;
    q = math::normalizeFast(math::quatMul(turn, q));
    RefreshLocal(skeleton, top, global, local);
}

namespace
{
    float4 ForcedAxis(int32_t forceAxis)
    {
        switch (forceAxis)
        {
            case 1: return float4(1, 0, 0, 0);
            case 2: return float4(0, 1, 0, 0);
            case 3: return float4(0, 0, 1, 0);
            case -1: return float4(-1, 0, 0, 0);
            case -2: return float4(0, -1, 0, 0);
            default: return float4(0, 0, -1, 0);
        }
    }
}

// Derives the joint's limits, signs, length and the two frame rotations from the given global
// pose. The node's m_AxesId must be set beforehand; a node without axes is skipped.
void SetupAxes(Skeleton* skeleton, const SkeletonPose* globalPose, const SetupAxesInfo& info, int32_t node, int32_t childNode,
               bool left, float lengthFactor)
{
    const int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
    if (axesId < 0)
        return;
    math::Axes& axes = skeleton->m_AxesArray[uint32_t(axesId)];
    const float kDegrees = 0.0174532924f;
    axes.m_Limit.m_Min = float4(info.m_Min[0], info.m_Min[1], info.m_Min[2], 0.0f) * kDegrees;
    axes.m_Limit.m_Max = float4(info.m_Max[0], info.m_Max[1], info.m_Max[2], 0.0f) * kDegrees;
    axes.m_Sgn = left ? float4(info.m_Sgn[0], info.m_Sgn[1], info.m_Sgn[2], 1.0f) : float4(-info.m_Sgn[0], info.m_Sgn[1], -info.m_Sgn[2], -1.0f);
    axes.m_Type = uint32_t(info.m_Type);
    axes.m_Length = 1.0f;

    const float4 mainAxis(info.m_MainAxis[0], info.m_MainAxis[1], info.m_MainAxis[2], 0.0f);
    const xform& nodeX = globalPose->m_X[uint32_t(node)];
    float4 xAxis(1, 0, 0, 0), yAxis(0, 1, 0, 0), zAxis(0, 0, 1, 0);
    bool framed = false;
    float distance = 1.0f;
    if (childNode >= 0)
    {
        const float4 d = globalPose->m_X[uint32_t(childNode)].t - nodeX.t;
        distance = math::length3(d);
        // A negative lengthFactor makes the x axis point away from the child.
        xAxis = math::normalize3Fast(d * lengthFactor);
        framed = true;
    }
    if (info.m_ForceAxis != 0)
    {
        // A forced axis replaces the direction to the child, but the distance measured above still
        // sets the length.
        xAxis = ForcedAxis(info.m_ForceAxis);
        framed = true;
    }
    if (framed)
    {
        // The main axis fixes the roll about x. With x = (1, 0, 0) and main axis (0, 0, 1), y
        // becomes (0, 1, 0) and z the main axis itself. A main axis parallel to x would leave y
        // undefined.
        yAxis = math::normalize3Fast(math::cross(mainAxis, xAxis));
        zAxis = math::cross(xAxis, yAxis);
    }
    axes.m_Length = std::fabs(lengthFactor) * distance;

    const float4 frame = framed ? math::quatFromAxes(xAxis, yAxis, zAxis) : math::quatIdentity();
    // Negating w alone gives the inverse rotation, so the right side turns the opposite way from
    // the same record.
    const float4 pre(info.m_PreQ[0], info.m_PreQ[1], info.m_PreQ[2], left ? info.m_PreQ[3] : -info.m_PreQ[3]);
    const int32_t parent = skeleton->m_Node[uint32_t(node)].m_ParentId;
    const float4 parentQ = parent >= 0 ? globalPose->m_X[uint32_t(parent)].q : math::quatIdentity();
    // Multiplying the node's global rotation by m_PostQ yields the joint frame, and the parent's
    // by m_PreQ yields that frame turned by pre. With an identity pre the two agree, so the given
    // pose is the joint's zero position.
    axes.m_PostQ = math::normalizeFast(math::quatMul(math::quatConj(nodeX.q), frame));
    axes.m_PreQ = math::normalizeFast(math::quatMul(math::quatMul(math::quatConj(parentQ), pre), frame));
}
}
}
