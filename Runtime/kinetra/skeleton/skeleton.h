#pragma once

// The immutable description of an animated transform hierarchy (nodes, ids and
// joint axes) and its poses: one xform per node, local or global. Conversions
// between the spaces, joint degrees of freedom, the limb solvers and the setup of
// joint axes.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/math/axes.h"
#include "Runtime/kinetra/math/xform.h"

namespace kinetra
{
namespace memory { class Allocator; }

namespace skeleton
{
struct Node
{
    int32_t m_ParentId; // −1 for the root
    int32_t m_AxesId;   // −1: no degrees of freedom

    Node() : m_ParentId(-1), m_AxesId(-1) {}

    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Node 0 is the only root and every parent comes before its children.
struct Skeleton
{
    uint32_t m_Count;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount;
    OffsetPtr<math::Axes> m_AxesArray;

    Skeleton() : m_Count(0), m_AxesCount(0) {}

    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonPose
{
    uint32_t m_Count;
    OffsetPtr<math::xform> m_X;

    SkeletonPose() : m_Count(0) {}

    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash;
    float m_Weight;

    SkeletonMaskElement() : m_PathHash(0), m_Weight(0.0f) {}

    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SkeletonMask
{
    uint32_t m_Count;
    OffsetPtr<SkeletonMaskElement> m_Data;

    SkeletonMask() : m_Count(0) {}

    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Creation; destroy functions accept null.
Skeleton* CreateSkeleton(int32_t nodeCount, int32_t axesCount, memory::Allocator& allocator);
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator);
SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

// Copies and lookups.
void SkeletonCopy(const Skeleton* source, Skeleton* destination);
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination);
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* indices);
void SkeletonPoseCopy(const Skeleton* sourceSkeleton, const SkeletonPose* source, const Skeleton* destinationSkeleton, SkeletonPose* destination);
int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id);
int32_t SkeletonFindNodeUp(const Skeleton* skeleton, int32_t node, uint32_t id);
void SkeletonBuildIndexArray(int32_t* map, const Skeleton* a, const Skeleton* b);
void SkeletonBuildReverseIndexArray(int32_t* reverseMap, const int32_t* map, const Skeleton* a, const Skeleton* b);
void SkeletonPoseSetDirty(const Skeleton* skeleton, uint32_t* flags, int32_t node, int32_t stopNode, uint32_t mask);

// Pose spaces; source and destination may be one pose.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local);
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node, int32_t stopNode);
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node, int32_t stopNode);
void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local);
void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node, int32_t stopNode);
void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node, int32_t stopNode);

// The local xform of a child under a parent, unless the parent's scale cannot be
// inverted: then false and the destination keeps what it held.
bool ComputeLocalX(const math::xform& parentGlobal, const math::xform& childGlobal, math::xform& local);

// Joints.
math::float4 SkeletonGetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node);
void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* local, const math::float4& dof, int32_t node);
math::float4 SkeletonNodeEndPoint(const Skeleton* skeleton, int32_t node, const SkeletonPose* global);
math::float4 SkeletonAlign(const Skeleton* skeleton, const math::float4& reference, const math::float4& rotation, int32_t node);
void SkeletonAlign(const Skeleton* skeleton, const SkeletonPose* reference, SkeletonPose* pose, int32_t node);

// The rotation and degree-of-freedom conversions of one axes record.
math::float4 AxesToDoF(const math::Axes& axes, const math::float4& rotation);
math::float4 DoFToAxes(const math::Axes& axes, const math::float4& dof);

// The joint's setup record (tables in the hand and the human).
struct SetupAxesInfo
{
    float m_PreQ[4];
    float m_MainAxis[4];
    float m_Min[4];
    float m_Max[4];
    float m_Sgn[4];
    int32_t m_Type;
    int32_t m_ForceAxis; // 0: towards the child; 1, 2, 3: +X, +Y, +Z; −1, −2: −X, −Y; else −Z
};

// Limb solvers on a chain top → mid → end.
void Skeleton2BoneIK(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const math::float4& goal, float weight,
                     SkeletonPose* local, SkeletonPose* global);
void Skeleton3BoneIK(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const math::float4& goal, float weight,
                     SkeletonPose* local, SkeletonPose* global);
void Skeleton2BoneAdjustLength(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const math::float4& goal, math::float1 stretch,
                               SkeletonPose* local, SkeletonPose* global);
void Skeleton2BoneAdjustHint(const Skeleton* skeleton, int32_t top, int32_t mid, int32_t end, const math::float4& hint, float weight,
                             SkeletonPose* local, SkeletonPose* global, float bendThreshold);
void SetupAxes(Skeleton* skeleton, const SkeletonPose* globalPose, const SetupAxesInfo& info, int32_t node, int32_t childNode,
               bool left, float lengthFactor);
}
}
