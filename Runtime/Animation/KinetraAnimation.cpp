/*
 * Connects skinned meshes to an Animator's skeleton: bone path hashes are matched to avatar nodes,
 * callers get the fence of the Animator's pose, and a job turns the global pose into skin
 * matrices. The job builds one matrix per bone from its node, then applies the inverse of the root
 * node and the mesh's bind poses. It owns the task it is given, so whoever schedules it must not
 * touch the task afterwards.
 */
#include "Runtime/Animation/KinetraAnimation.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

bool KinetraAnimation::PathHashesToIndices(Object& object, const uint32_t* pathHashes, int count, uint16_t* indices)
{
    if (!object.Is<Animator>())
        return false;
    Animator& animator = static_cast<Animator&>(object);
    Avatar* avatar = animator.GetAvatar();
    const kinetra::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const kinetra::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    // These cases fail without a message; only a hash that finds no node is logged.
    if (animator.GetHasTransformHierarchy() || skeleton == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const int32_t node = kinetra::skeleton::SkeletonFindNode(skeleton, pathHashes[i]);
        // Stored before the test, so a miss leaves a wrapped value, 65535 for -1, and the later
        // entries unwritten. The array is usable only after a true result.
        indices[i] = uint16_t(node);
        if (node < 0)
        {
            ErrorStringWithInstanceID(Format("The input bones do not match the skeleton of the Avatar(%s).\n"
                                             "Please check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                                             "SkinnedMeshRenderer.",
                                             avatar->GetName()),
                                      avatar->GetInstanceID());
            return false;
        }
    }
    return true;
}

// The leading :: picks the global function; without it this method would call itself forever.
void KinetraAnimation::RegisterIAnimationBinding(int classID, int customBindingType, OrlimEngine::Animation::IAnimationBinding* binding)
{
    ::RegisterIAnimationBinding(classID, customBindingType, binding);
}

JobFence* KinetraAnimation::GetReadWriteGlobalSpaceSkeletonPoseFence(Object& object)
{
    // Points at the Animator's own fence, not a copy, so it must not outlive the Animator.
    return object.Is<Animator>() ? &static_cast<Animator&>(object).GetPoseFence() : nullptr;
}

namespace
{
    Matrix4x4f NodeMatrix(const ::math::xform& x)
    {
        // Renormalised because a quaternion that is not of unit length does not convert to a pure
        // rotation.
        const ::math::float4 q = ::math::normalizeFast(x.q);
        Matrix4x4f m;
        m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(q.x, q.y, q.z, q.w), Vector3f(x.s.x, x.s.y, x.s.z));
        return m;
    }

    // The root's rigid transform inverted; its scale plays no part.
    Matrix4x4f RootInverse(const ::math::xform& x)
    {
        const ::math::float4 q = ::math::normalizeFast(::math::quatConj(x.q));
        const Quaternionf inverse(q.x, q.y, q.z, q.w);
        Matrix4x4f m;
        // The inverse of rotate-then-move is the negated position turned by the inverse rotation.
        // A root at (1, 0, 0) turned 180 degrees about Y gives the translation (1, 0, 0).
        m.SetTRS(RotateVectorByQuat(inverse, Vector3f(-x.t.x, -x.t.y, -x.t.z)), inverse, Vector3f(1.0f, 1.0f, 1.0f));
        return m;
    }
}

void DoCalculateAnimatorSkinMatrices(void* userData, unsigned)
{
    CalculateSkinMatricesTask* task = static_cast<CalculateSkinMatricesTask*>(userData);
    Animator& animator = *static_cast<Animator*>(task->animator);
    Matrix4x4f* out = task->outMatrices;
    const int boneCount = task->boneCount;

    kinetra::skeleton::SkeletonPose* temporary = nullptr;
    const kinetra::skeleton::SkeletonPose* pose = animator.GetGlobalSpaceSkeletonPose(temporary);
    Matrix4x4f rootInverse = Matrix4x4f::identity;
    if (pose != nullptr)
    {
        // Indices past the pose (a binding made against another avatar) give identity,
        // never a read outside it.
        const uint32_t nodeCount = pose->m_Count;
        // A negative root index becomes a huge unsigned value, fails this test and leaves the
        // identity.
        if (uint32_t(task->rootIndex) < nodeCount)
            rootInverse = RootInverse(pose->m_X[uint32_t(task->rootIndex)]);
        for (int i = 0; i < boneCount; ++i)
        {
            const uint32_t node = task->boneIndices[i];
            out[i] = node < nodeCount ? NodeMatrix(pose->m_X[node]) : Matrix4x4f::identity;
        }
    }
    else
    {
        ErrorString("no animated pose. thread failure.");
        for (int i = 0; i < boneCount; ++i)
            out[i] = Matrix4x4f::identity;
    }
    // Freed on both paths, and only after the last read of pose, which may lie in it.
    Animator::FreeGlobalSpaceSkeletonPose(temporary);

    if (SharedMeshData* shared = task->sharedMeshData)
    {
        const BindPoses& bindPoses = shared->m_Skinning.m_BindPose;
        // The multiply reads one bind pose per bone, so a shorter array skips it. out is both
        // input and result.
        if (int(bindPoses.size()) >= boneCount)
            MultiplyMatrixArrayWithBase4x4REF(&rootInverse, out, bindPoses.data(), out, size_t(boneCount));
        // Released after the multiply because bindPoses refers into the shared data.
        shared->Release();
    }
    ORLIM_FREE(kMemTempJobAlloc, task);
}
