/*
 * Creates, copies and searches skeletons, poses and masks, converts poses between parent-relative
 * and global space, and maps joint rotations to degrees of freedom and back. Nodes refer to their
 * parents and axes by index, and a pose holds one transform per node in the same order. The
 * whole-pose passes rely on node 0 being the root and on every parent having a lower index than
 * its children. The variants taking a node and a stop node touch just that part of one parent
 * chain. Records and their arrays come from the allocator passed in and must go back to the same
 * one.
 */
#include "Runtime/kinetra/skeleton/skeleton.h"

#include <cmath>
#include <cstring>
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/math/approx.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace kinetra
{
namespace skeleton
{
using math::float4;
using math::xform;

namespace
{
    // Leaves the offset pointer unchanged, so it must not be read afterwards; the callers free the
    // record that holds it next. Arrays of count 0 are null and are skipped.
    template<class T>
    void FreeArray(OffsetPtr<T>& data, memory::Allocator& allocator)
    {
        if (!data.IsNull())
            allocator.Deallocate(data.Get());
    }

    // Deepest chains stay well inside this; longer ones are cut at the top.
    const int kMaxChainDepth = 1024;

    // Null for a node with a negative axes index. Callers either take a separate path for such
    // nodes or require axes.
    inline const math::Axes* NodeAxes(const Skeleton* skeleton, int32_t node)
    {
        const int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
        return axesId >= 0 ? &skeleton->m_AxesArray[uint32_t(axesId)] : nullptr;
    }

    inline int32_t Parent(const Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_Node[uint32_t(node)].m_ParentId;
    }

    // 1e-6 stands in for an exactly zero w.
    inline float GuardedW(float w)
    {
        return w == 0.0f ? math::floatFromBits(0x358637BD) : w;
    }

    // Scales each side of zero by its own limit, so that the limit itself becomes ±1. With limits
    // −0.5 and 1, an angle of −0.25 gives −0.5 and 0.25 stays 0.25. A limit of 0 locks that side
    // to 0, and a limit of the opposite sign, as in a new Limit, passes the angle through. Nothing
    // is clamped: 2 with a maximum of 1 gives 2.
    inline float LimitAngle(float angle, float minimum, float maximum)
    {
        if (angle < 0.0f)
            return minimum < 0.0f ? angle / std::fabs(minimum) : (minimum > 0.0f ? angle : 0.0f);
        return maximum > 0.0f ? angle / maximum : (maximum < 0.0f ? angle : 0.0f);
    }

    // The inverse of LimitAngle with the same choice of cases: −0.5 with a minimum of −0.5 gives
    // 0.5 · −0.5 = −0.25. A side locked by a limit of 0 yields 0 whatever the input, so its angle
    // cannot be recovered.
    inline float UnlimitAngle(float dof, float minimum, float maximum)
    {
        if (dof < 0.0f)
            return minimum < 0.0f ? -dof * minimum : (minimum > 0.0f ? dof : 0.0f);
        return maximum > 0.0f ? dof * maximum : (maximum < 0.0f ? dof : 0.0f);
    }

    // Into −π … π.
    inline float WrapAngle(float angle)
    {
        const float a = std::fabs(angle) + math::kPi;
        const float turns = a / math::kTwoPi;
        // Converting a float beyond the int32_t range is undefined, so very large turn counts go
        // through std::trunc instead.
        const float whole = turns < 2147483648.0f ? float(int32_t(turns)) : std::trunc(turns);
        return std::copysign((a - whole * math::kTwoPi) - math::kPi, angle);
    }

    inline float TanHalf(float angle)
    {
        float half = angle * 0.5f;
        // The bounds lie just inside ±π/2, which keeps the cosine from reaching 0 and the quotient
        // finite for angles at a half-turn.
        half = math::clampScalar(half, -1.57079542f, 1.57079542f);
        float c, s;
        math::cosSin(half, c, s);
        return s / c;
    }
}

// --- Creation ----------------------------------------------------------------

Skeleton* CreateSkeleton(int32_t nodeCount, int32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = memory::Construct<Skeleton>(allocator);
    // Negative counts are taken as 0, for which ConstructArray returns null. The ids start at 0
    // until the caller fills them.
    skeleton->m_Count = nodeCount > 0 ? uint32_t(nodeCount) : 0;
    skeleton->m_Node.Set(memory::ConstructArray<Node>(allocator, skeleton->m_Count, 4));
    skeleton->m_ID.Set(memory::ConstructArray<uint32_t>(allocator, skeleton->m_Count, 4));
    skeleton->m_AxesCount = axesCount > 0 ? uint32_t(axesCount) : 0;
    // Axes contain float4 values, which are read with aligned SSE loads, hence the 16-byte
    // boundary.
    skeleton->m_AxesArray.Set(memory::ConstructArray<math::Axes>(allocator, skeleton->m_AxesCount, 16));
    return skeleton;
}

void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (skeleton == nullptr)
        return;
    // The arrays go before the record, because the pointers to them are stored inside it.
    FreeArray(skeleton->m_Node, allocator);
    FreeArray(skeleton->m_ID, allocator);
    FreeArray(skeleton->m_AxesArray, allocator);
    allocator.Deallocate(skeleton);
}

SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    SkeletonPose* pose = memory::Construct<SkeletonPose>(allocator);
    pose->m_Count = skeleton->m_Count;
    // xform's constructor makes each entry an identity: no translation, no rotation, unit scale.
    pose->m_X.Set(memory::ConstructArray<xform>(allocator, pose->m_Count, 16));
    return pose;
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    FreeArray(pose->m_X, allocator);
    allocator.Deallocate(pose);
}

SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
{
    SkeletonMask* mask = memory::Construct<SkeletonMask>(allocator);
    mask->m_Count = count;
    SkeletonMaskElement* data = memory::ConstructArray<SkeletonMaskElement>(allocator, count, 4);
    // With a count of 0 data is null and elements may be too, and memcpy requires valid pointers
    // even for zero bytes.
    if (count != 0)
        std::memcpy(data, elements, count * sizeof(SkeletonMaskElement));
    mask->m_Data.Set(data);
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    FreeArray(mask->m_Data, allocator);
    allocator.Deallocate(mask);
}

// --- Copies and lookups ------------------------------------------------------

void SkeletonCopy(const Skeleton* source, Skeleton* destination)
{
    // Copies array contents into the arrays the destination already has and allocates nothing.
    // Those arrays must be large enough beforehand; the old counts are overwritten without being
    // compared.
    destination->m_Count = source->m_Count;
    destination->m_AxesCount = source->m_AxesCount;
    if (source->m_Count != 0)
    {
        std::memcpy(destination->m_Node.Get(), source->m_Node.Get(), source->m_Count * sizeof(Node));
        std::memcpy(destination->m_ID.Get(), source->m_ID.Get(), source->m_Count * sizeof(uint32_t));
    }
    if (source->m_AxesCount != 0)
        std::memcpy(destination->m_AxesArray.Get(), source->m_AxesArray.Get(), source->m_AxesCount * sizeof(math::Axes));
}

void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination)
{
    // Only the nodes both poses have are copied; further destination transforms keep their values.
    const uint32_t count = source->m_Count < destination->m_Count ? source->m_Count : destination->m_Count;
    if (count != 0)
        std::memcpy(destination->m_X.Get(), source->m_X.Get(), count * sizeof(xform));
}

void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* indices)
{
    // Scatters rather than gathers: indices {2, 0} put source 0 into slot 2 and source 1 into slot
    // 0. Every index must be a valid destination node; −1 is not skipped here, so a map with
    // unmatched nodes needs filtering first.
    for (uint32_t i = 0; i < count; ++i)
        destination->m_X[uint32_t(indices[i])] = source->m_X[i];
}

void SkeletonPoseCopy(const Skeleton* sourceSkeleton, const SkeletonPose* source, const Skeleton* destinationSkeleton, SkeletonPose* destination)
{
    for (uint32_t i = 0; i < sourceSkeleton->m_Count; ++i)
    {
        // Matches nodes by id with a linear search for each source node, so the cost grows with
        // the product of both counts. Where the same pair is copied repeatedly,
        // SkeletonBuildIndexArray can do the search once. Destination nodes without a match are
        // left alone.
        const int32_t match = SkeletonFindNode(destinationSkeleton, sourceSkeleton->m_ID[i]);
        if (match != -1)
            destination->m_X[uint32_t(match)] = source->m_X[i];
    }
}

int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id)
{
    // If an id occurs twice, the lowest index wins.
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (skeleton->m_ID[i] == id)
            return int32_t(i);
    return -1;
}

int32_t SkeletonFindNodeUp(const Skeleton* skeleton, int32_t node, uint32_t id)
{
    // The search includes the node itself, and starting from −1 returns −1 at once. A root's
    // parent must be exactly −1 for the walk to end.
    for (int32_t n = node; n != -1; n = Parent(skeleton, n))
        if (skeleton->m_ID[uint32_t(n)] == id)
            return n;
    return -1;
}

void SkeletonBuildIndexArray(int32_t* map, const Skeleton* a, const Skeleton* b)
{
    // The map needs room for one entry per node of a; nodes that b lacks get −1.
    for (uint32_t i = 0; i < a->m_Count; ++i)
        map[i] = SkeletonFindNode(b, a->m_ID[i]);
}

void SkeletonBuildReverseIndexArray(int32_t* reverseMap, const int32_t* map, const Skeleton* a, const Skeleton* b)
{
    // Cleared first, since the second loop writes only the nodes of b that some node of a maps to.
    // For three nodes in b, map {1, −1, 0} becomes {2, 0, −1}. If two nodes of a map to the same
    // node of b, the higher index remains.
    for (uint32_t i = 0; i < b->m_Count; ++i)
        reverseMap[i] = -1;
    for (uint32_t i = 0; i < a->m_Count; ++i)
        if (map[i] != -1)
            reverseMap[map[i]] = int32_t(i);
}

void SkeletonPoseSetDirty(const Skeleton* skeleton, uint32_t* flags, int32_t node, int32_t stopNode, uint32_t mask)
{
    for (int32_t n = node; n != -1; n = Parent(skeleton, n))
    {
        // Adds to the bits already set, and marks the stop node before leaving. A stop node that
        // is not on the chain, such as −1, lets the marking run up to the root.
        flags[n] |= mask;
        if (n == stopNode)
            break;
    }
}

// --- Pose spaces -------------------------------------------------------------

bool ComputeLocalX(const xform& parentGlobal, const xform& childGlobal, xform& local)
{
    // invMul divides by the parent's scale. On false the caller's local is left untouched, so a
    // caller that needs a value must set it beforehand.
    if (!math::hasInvertibleScale(parentGlobal))
        return false;
    local = math::invMul(parentGlobal, childGlobal);
    return true;
}

void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    // Copied before the count is looked at, so the pose must have at least one node. In the
    // ascending loop the parent's global transform is finished before its children need it, and
    // local slot i is read before global slot i is written. Both arguments may therefore be the
    // same pose.
    global->m_X[0] = local->m_X[0];
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
        global->m_X[i] = math::mul(global->m_X[uint32_t(Parent(skeleton, int32_t(i)))], local->m_X[i]);
}

// A parent scaled to zero leaves its child's destination as it was, instead of
// filling it with infinities.
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local)
{
    // Descending order allows conversion in place: when a child is converted, its parent's slot
    // has not been overwritten and still holds the global transform. Ascending order would divide
    // by parents that are already local.
    for (uint32_t i = skeleton->m_Count; i-- > 1;)
        ComputeLocalX(global->m_X[uint32_t(Parent(skeleton, int32_t(i)))], global->m_X[i], local->m_X[i]);
    local->m_X[0] = global->m_X[0];
}

void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    // Writes rotations only; translations and scales in the destination keep their old values.
    // Scale plays no part in how math::mul combines rotations, so the result matches the full
    // pass.
    global->m_X[0].q = local->m_X[0].q;
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
        global->m_X[i].q = math::normalizeFast(math::quatMul(global->m_X[uint32_t(Parent(skeleton, int32_t(i)))].q, local->m_X[i].q));
}

void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local)
{
    // The conjugate stands for the inverse, which holds for unit quaternions only. Nothing is
    // divided by scale here, so children of a zero-scaled parent are converted as well. The order
    // is descending for the same in-place reason as in SkeletonPoseComputeLocal.
    for (uint32_t i = skeleton->m_Count; i-- > 1;)
        local->m_X[i].q = math::normalizeFast(math::quatMul(math::quatConj(global->m_X[uint32_t(Parent(skeleton, int32_t(i)))].q), global->m_X[i].q));
    local->m_X[0].q = global->m_X[0].q;
}

namespace
{
    // The chain from node up to the stop node (or the root), top first.
    int CollectChain(const Skeleton* skeleton, int32_t node, int32_t stopNode, int32_t* chain)
    {
        // Entry 0 is the starting node and the last entry the topmost one, so callers run through
        // the array backwards to meet parents first. The node must be a real index, as its parent
        // is read without a test for −1.
        int depth = 0;
        for (int32_t n = node; depth < kMaxChainDepth; n = Parent(skeleton, n))
        {
            chain[depth++] = n;
            // Tested after storing, so the stop node or root is part of the chain.
            if (Parent(skeleton, n) < 0 || n == stopNode)
                break;
        }
        return depth;
    }
}

void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node, int32_t stopNode)
{
    int32_t chain[kMaxChainDepth];
    for (int i = CollectChain(skeleton, node, stopNode, chain); i-- > 0;)
    {
        const int32_t n = chain[i];
        const int32_t parent = Parent(skeleton, n);
        // If the chain ends below the root, the topmost node builds on its parent's existing
        // global transform, which must already be up to date. The nodes after it use parents
        // computed in this loop.
        global->m_X[uint32_t(n)] = parent < 0 ? local->m_X[uint32_t(n)] : math::mul(global->m_X[uint32_t(parent)], local->m_X[uint32_t(n)]);
    }
}

void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node, int32_t stopNode)
{
    for (int32_t n = node; n != -1;)
    {
        // Walks upwards, so each child is converted while its parent's slot is still global, which
        // keeps in-place use possible. The stop node is converted too, and a node of −1 does
        // nothing.
        const int32_t parent = Parent(skeleton, n);
        if (parent < 0)
        {
            local->m_X[uint32_t(n)] = global->m_X[uint32_t(n)];
            break;
        }
        ComputeLocalX(global->m_X[uint32_t(parent)], global->m_X[uint32_t(n)], local->m_X[uint32_t(n)]);
        if (n == stopNode)
            break;
        n = parent;
    }
}

void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node, int32_t stopNode)
{
    int32_t chain[kMaxChainDepth];
    for (int i = CollectChain(skeleton, node, stopNode, chain); i-- > 0;)
    {
        const int32_t n = chain[i];
        const int32_t parent = Parent(skeleton, n);
        // Like the full chain version, this relies on a current global rotation above the topmost
        // node, but leaves translation and scale alone.
        global->m_X[uint32_t(n)].q = parent < 0 ? local->m_X[uint32_t(n)].q
                                                : math::normalizeFast(math::quatMul(global->m_X[uint32_t(parent)].q, local->m_X[uint32_t(n)].q));
    }
}

void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node, int32_t stopNode)
{
    for (int32_t n = node; n != -1;)
    {
        const int32_t parent = Parent(skeleton, n);
        if (parent < 0)
        {
            local->m_X[uint32_t(n)].q = global->m_X[uint32_t(n)].q;
            break;
        }
        // Reads the parent's rotation before the next turn of the loop replaces it, so one pose
        // can serve as both source and destination.
        local->m_X[uint32_t(n)].q = math::normalizeFast(math::quatMul(math::quatConj(global->m_X[uint32_t(parent)].q), global->m_X[uint32_t(n)].q));
        if (n == stopNode)
            break;
        n = parent;
    }
}

// --- Joints ------------------------------------------------------------------

float4 AxesToDoF(const math::Axes& axes, const float4& rotation)
{
    // Re-expresses the rotation in the joint's own frames, so that the zero pose becomes the
    // identity. DoFToAxes undoes exactly this product at its end.
    const float4 v = math::normalizeFast(math::quatMul(math::quatMul(math::quatConj(axes.m_PreQ), rotation), axes.m_PostQ));
    float4 angles;
    if (axes.m_Type == 3)
    {
        const float x = v.x, y = v.y, z = v.z, w = v.w;
        // −2n is the sine of the Y angle. At n near ±0.5 that angle reaches a quarter turn, where
        // X and Z turn about the same line and cannot be told apart; the first two branches then
        // set Z to 0 and put the whole turn into X. Away from there, n = −0.25 gives a Y angle of
        // asin 0.5, or 30°.
        const float n = x * z - y * w;
        if (n >= 0.499998987f)
            angles = float4(math::atan2Approx(x * w - y * z, -x * z - y * w), -math::kHalfPi, 0.0f, 0.0f);
        else if (n <= -0.499998987f)
            angles = float4(math::atan2Approx(x * y - z * w, y * y + w * w - 0.5f), math::kHalfPi, 0.0f, 0.0f);
        else
            angles = float4(math::atan2Approx(x * w + y * z, z * z + w * w - 0.5f), -math::asinApprox(2.0f * n),
                            math::atan2Approx(x * y + z * w, x * x + w * w - 0.5f), 0.0f);
    }
    else
    {
        // Dividing by w turns the quaternion into half-angle tangents and makes q and −q, the same
        // rotation, give the same result.
        const float invW = 1.0f / GuardedW(v.w);
        const float a = v.x * invW, b = v.y * invW, c = v.z * invW;
        float4 g(a, b, c, 0.0f);
        // Separates the turn about X from the swing about Y and Z. Type 1 applies the X turn
        // first, type 2 the swing first, and type 0 keeps the three tangents as they are. For type
        // 1, a = 1, b = 1, c = 0 gives (1, 0.5, 0.5), which DoFToAxes recombines as 0.5 + 1 · 0.5
        // = 1 and 0.5 − 1 · 0.5 = 0.
        if (axes.m_Type == 1)
            g = float4(a, (b - c * a) / (1.0f + a * a), (c + b * a) / (1.0f + a * a), 0.0f);
        else if (axes.m_Type == 2)
            g = float4(a, (b + c * a) / (1.0f + a * a), (c - b * a) / (1.0f + a * a), 0.0f);
        for (int i = 0; i < 3; ++i)
        {
            // Mirrored before the limits are applied, so the limits refer to the mirrored angle. A
            // tangent of 1 becomes 2 · atan 1, a quarter turn.
            if (axes.m_Sgn[i] < 0.0f)
                g[i] = -g[i];
            angles[i] = 2.0f * std::atan(g[i]);
        }
    }
    for (int i = 0; i < 3; ++i)
        angles[i] = LimitAngle(angles[i], axes.m_Limit.m_Min[i], axes.m_Limit.m_Max[i]);
    angles.w = 0.0f;
    return angles;
}

float4 DoFToAxes(const math::Axes& axes, const float4& dof)
{
    float4 v;
    if (axes.m_Type == 3)
    {
        float cx, sx, cy, sy, cz, sz;
        // Type 3 reads dof as radians. The half-angles go into the written-out product of the Z, Y
        // and X rotations, with X applied first.
        math::cosSin(dof.x * 0.5f, cx, sx);
        math::cosSin(dof.y * 0.5f, cy, sy);
        math::cosSin(dof.z * 0.5f, cz, sz);
        v = float4(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
    }
    else
    {
        float t[3];
        for (int i = 0; i < 3; ++i)
        {
            // Takes the steps of AxesToDoF in reverse: back to radians, then to a half-angle
            // tangent, and the mirroring last. A value of 0.5 with a maximum of π is a quarter
            // turn, whose tangent is 1.
            t[i] = TanHalf(WrapAngle(UnlimitAngle(dof[i], axes.m_Limit.m_Min[i], axes.m_Limit.m_Max[i])));
            if (axes.m_Sgn[i] < 0.0f)
                t[i] = -t[i];
        }
        // Writes out the product of the X turn and the swing with w fixed at 1; normalising then
        // gives the unit quaternion. The types differ only in the sign of the cross terms, which
        // is the order of the two factors.
        if (axes.m_Type == 1)
            v = math::normalizeFast(float4(t[0], t[1] + t[0] * t[2], t[2] - t[0] * t[1], 1.0f));
        else if (axes.m_Type == 2)
            v = math::normalizeFast(float4(t[0], t[1] - t[0] * t[2], t[2] + t[0] * t[1], 1.0f));
        else
            v = math::normalizeFast(float4(t[0], t[1], t[2], 1.0f));
    }
    return math::normalizeFast(math::quatMul(math::quatMul(axes.m_PreQ, v), math::quatConj(axes.m_PostQ)));
}

float4 SkeletonGetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    const float4& q = local->m_X[uint32_t(node)].q;
    const math::Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
    {
        // Without axes the values are half-angle tangents, not angles, and no limits apply: a
        // quarter turn about X gives 1. SkeletonSetDoF reads them back in the same form.
        const float invW = 1.0f / GuardedW(q.w);
        return float4(q.x * invW, q.y * invW, q.z * invW, 0.0f);
    }
    return AxesToDoF(*axes, q);
}

void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* local, const float4& dof, int32_t node)
{
    const math::Axes* axes = NodeAxes(skeleton, node);
    float4& q = local->m_X[uint32_t(node)].q;
    // Replaces the rotation alone. For a node without axes the result has a positive w, so a
    // stored −q may come back as q, the same rotation.
    q = axes == nullptr ? math::normalizeFast(float4(dof.x, dof.y, dof.z, 1.0f)) : DoFToAxes(*axes, dof);
}

float4 SkeletonNodeEndPoint(const Skeleton* skeleton, int32_t node, const SkeletonPose* global)
{
    // The node must have axes, since the pointer is used without a null test.
    const math::Axes& axes = *NodeAxes(skeleton, node);
    const xform& g = global->m_X[uint32_t(node)];
    // The bone runs along the X axis of its post frame for m_Length; that offset is scaled,
    // rotated and moved by the node's global transform. With identity frames, unit scale and a
    // length of 2, the end lies 2 along X from the node.
    return g.t + math::quatRotate(g.q, g.s * (math::quatXAxis(axes.m_PostQ) * axes.m_Length));
}

float4 SkeletonAlign(const Skeleton* skeleton, const float4& reference, const float4& rotation, int32_t node)
{
    const math::Axes* axes = NodeAxes(skeleton, node);
    if (axes == nullptr)
        return rotation;
    // Compares only where the bone's main axis points under each rotation; the twist about that
    // axis in the reference is ignored.
    const float4 target = math::quatXAxis(math::quatMul(reference, axes->m_PostQ));
    const float4 current = math::quatXAxis(math::quatMul(rotation, axes->m_PostQ));
    const float4 c = math::cross(current, target);
    // The cross product carries the sine of the angle between the directions and the last term 1
    // plus its cosine, which is proportional to the half-angle form without any trigonometry. At
    // 90° both are 1. It can stay unnormalised because the final product is normalised.
    const float4 arc(c.x, c.y, c.z, math::dot3(current, target) + math::length3(current) * math::length3(target));
    // Multiplied on the left, so the correction acts after the existing rotation.
    return math::normalizeFast(math::quatMul(arc, rotation));
}

void SkeletonAlign(const Skeleton* skeleton, const SkeletonPose* reference, SkeletonPose* pose, int32_t node)
{
    float4& q = pose->m_X[uint32_t(node)].q;
    // Both poses must hold this node's rotation in the same space, as the two are compared
    // directly.
    q = SkeletonAlign(skeleton, reference->m_X[uint32_t(node)].q, q, node);
}

// --- Persisted forms ---------------------------------------------------------

template<class TransferFunction>
void Node::Transfer(TransferFunction& transfer)
{
    // Both are indices in which a negative value means none: no parent for a root, no axes for a
    // node without a joint frame.
    transfer.Transfer(m_ParentId, "m_ParentId");
    transfer.Transfer(m_AxesId, "m_AxesId");
}
KINETRA_INSTANTIATE_TRANSFER(Node)

template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_Node, "m_Node");
    // The ids have no count of their own and use m_Count, so this call has to follow the one that
    // transfers it.
    TransferBlobSharedCountArray(transfer, m_Count, m_ID, "m_ID");
    TransferBlobCountedArray(transfer, m_AxesCount, "m_AxesCount", m_AxesArray, "m_AxesArray");
}
KINETRA_INSTANTIATE_TRANSFER(Skeleton)

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    // A pose carries its own count, but the conversions above loop by the skeleton's and do not
    // compare the two; the caller must pair them correctly.
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_X, "m_X");
}
KINETRA_INSTANTIATE_TRANSFER(SkeletonPose)

template<class TransferFunction>
void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PathHash, "m_PathHash");
    transfer.Transfer(m_Weight, "m_Weight");
}
KINETRA_INSTANTIATE_TRANSFER(SkeletonMaskElement)

template<class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_Data, "m_Data");
}
KINETRA_INSTANTIATE_TRANSFER(SkeletonMask)
}
}
