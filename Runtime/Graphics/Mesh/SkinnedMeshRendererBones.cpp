/*
 * Finds the bones of a skinned renderer and derives its poses, transform and bounds from them.
 * Poses come from the explicit bone list or, when that is empty, from an ancestor animator, whose
 * skeleton indices are looked up by name hash and cached until the animator is cleared. Jobs may
 * read those cached indices, so code here waits on the skin-matrix fence before changing them. The
 * bounds code moves one box per bone by its pose and merges the results, in world space for
 * renderers updated offscreen and otherwise in root space, where the box is stored until marked
 * dirty.
 */
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"

#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
    enum { kAnimatorClassID = 95, kStackBonePoses = 31 };

    // One matrix per bind pose: on the stack for small skeletons.
    class BonePoseArray
    {
    public:
        explicit BonePoseArray(int count) : m_Heap(nullptr), m_Data(m_Stack)
        {
            // Up to 31 matrices fit the array inside the object; 32 or more take one aligned heap
            // block, which the destructor frees.
            if (count > kStackBonePoses)
                m_Data = m_Heap = static_cast<Matrix4x4f*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, sizeof(Matrix4x4f) * size_t(count), 16));
        }
        ~BonePoseArray()
        {
            if (m_Heap != nullptr)
                ORLIM_FREE(kMemTempAlloc, m_Heap);
        }
        Matrix4x4f* Get() { return m_Data; }

    private:
        alignas(16) Matrix4x4f m_Stack[kStackBonePoses];
        Matrix4x4f* m_Heap;
        Matrix4x4f* m_Data;
    };

    // Looks only among objects already in memory, unlike ResolveReferenceOfClass, which may load
    // one.
    Transform* LoadedTransform(int instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
    }

    // An infinite minimum or negative infinite maximum marks a box that never took in a point.
    // Transforming it would bring infinities into the merged bounds, so callers skip it.
    bool IsUnusedBoneBox(const MinMaxAABB& box)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) || (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
    }
}

Transform& SkinnedMeshRenderer::GetActualRootBone()
{
    if (Transform* root = LoadedTransform(m_RootBone.GetInstanceID()))
        return *root;
    return GetTransform();
}

Transform& SkinnedMeshRenderer::GetActualRootBoneFromAnyThread()
{
    return GetActualRootBone();
}

void SkinnedMeshRenderer::SetLocalAABB(const AABB& bounds)
{
    m_AABB = bounds;
    // An explicitly set box counts as final: UpdateTransformInfo will not recompute it while the
    // flag is clear.
    m_DirtyAABB = false;
}

// ---- animator binding ----

Object* SkinnedMeshRenderer::GetAnimator()
{
    if (m_CachedAnimator == nullptr)
        CreateCachedAnimatorBinding();
    return m_CachedAnimator;
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBones()
{
    // The array is also empty when an animator is bound but its lookup failed, so each call in
    // that state tries the binding again.
    if (m_CachedAnimatorBoneIndices.empty())
        CreateCachedAnimatorBinding();
    return m_CachedAnimatorBoneIndices;
}

dynamic_array<uint16_t>& SkinnedMeshRenderer::GetOptBonesWritable()
{
    // The caller is about to write the indices, so a job still reading them has to finish first.
    if (m_SkinMatricesFence.HasWork())
        CompleteFenceInternal(m_SkinMatricesFence);
    return m_CachedAnimatorBoneIndices;
}

void SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    ClearCachedAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Hash i belongs to bind pose i. With unequal counts the indices could not be paired with the
    // bind poses.
    if (hashes.size() != mesh->GetBindposes().size())
    {
        ErrorStringWithInstanceID("Bones do not match bindpose.", mesh->GetInstanceID());
        return;
    }
    if (GetGameObjectPtr() == nullptr)
        return;
    Orlim::Component* animator = FindAncestorComponentExactTypeImpl(GetGameObject(), kAnimatorClassID);
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || animation == nullptr)
        return;
    m_CachedAnimator = animator;
    // ClearCachedAnimatorBinding returns early when nothing was bound, so the fence is checked
    // here too before the index array is resized.
    if (m_SkinMatricesFence.HasWork())
        CompleteFenceInternal(m_SkinMatricesFence);

    bool rootFound = true;
    // With the animator on the same object, the root is the skeleton's node 0 and needs no lookup.
    if (animator->GetGameObjectPtr() == GetGameObjectPtr())
        m_CachedAnimatorRootIndex = 0;
    else
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        // Zero means the mesh stores no root hash; the path from the animator down to this
        // renderer's transform is hashed instead.
        if (rootHash == 0)
        {
            const Transform* animatorTransform = static_cast<Transform*>(animator->GetGameObject().QueryComponentTransform());
            // The standard CRC-32 of the path, as the skeleton names its nodes.
            rootHash = ComputeNameCRC32(CalculateTransformPath(GetTransform(), animatorTransform).c_str());
        }
        rootFound = rootHash != 0 && animation->PathHashesToIndices(*animator, &rootHash, 1, &m_CachedAnimatorRootIndex);
    }
    if (rootFound)
    {
        m_CachedAnimatorBoneIndices.resize_uninitialized(hashes.size());
        // All or nothing: a failed lookup empties the array, so a non-empty one holds an index for
        // each bind pose.
        if (!animation->PathHashesToIndices(*animator, hashes.data(), int(hashes.size()), m_CachedAnimatorBoneIndices.data()))
            m_CachedAnimatorBoneIndices.clear();
    }
    // Stays bound even without usable indices; the index array tells whether it is usable.
    animator->AddEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    if (m_CachedAnimator == nullptr)
        return;
    m_CachedAnimator->RemoveEvent(&SkinnedMeshRenderer::AnimatorModifiedCallback, this);
    // The job must be done before the memory it reads is released below.
    if (m_SkinMatricesFence.HasWork())
        CompleteFenceInternal(m_SkinMatricesFence);
    m_CachedAnimatorBoneIndices.clear();
    // clear() alone would keep the capacity allocated.
    m_CachedAnimatorBoneIndices.shrink_to_fit();
    m_CachedAnimator = nullptr;
}

void SkinnedMeshRenderer::AnimatorModifiedCallback(void* userData, Object*, int eventCode)
{
    if (eventCode == kAnimatorClearedEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearCachedAnimatorBinding();
}

// ---- poses and bounds ----

bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* poses, int count)
{
    // The animator's skeleton is used only without explicit bones. A false return on either route
    // means the poses are not usable.
    if (m_Bones.empty() && GetBindposeCount() > 0)
    {
        if (m_CachedAnimatorBoneIndices.empty())
            CreateCachedAnimatorBinding();
        if (m_CachedAnimatorBoneIndices.empty() || gCalculateAnimatorSkinMatricesFunc == nullptr)
            return false;
        // Passing false leaves the bind poses out, because callers here want the bones' own poses
        // rather than skinning matrices.
        CalculateSkinMatricesTask* task = CreateSkinMatricesTask(poses, count, false);
        if (task == nullptr)
            return false;
        // Called directly instead of scheduled, so the poses can be read as soon as this returns;
        // the function also frees the task.
        gCalculateAnimatorSkinMatricesFunc(task, 0);
        return true;
    }
    if (count <= 0 || int(m_Bones.size()) < count)
        return false;
    bool anyResolved = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = ResolveReferenceOfClass(m_Bones[i]);
        if (bone == nullptr)
        {
            // A missing bone gets identity so that no entry stays uninitialised. The call fails
            // only if no bone resolves: with one of four present it still succeeds.
            poses[i].SetIdentity();
            continue;
        }
        poses[i] = bone->GetLocalToWorldMatrix();
        anyResolved = true;
    }
    return anyResolved;
}

bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* poses, int count)
{
    if (!CalculateAnimatedPoses(poses, count))
        return false;
    for (int i = 0; i < count; ++i)
    {
        // The product is written over its own input, so the multiplication reads from a copy.
        const Matrix4x4f pose = poses[i];
        MultiplyMatrices4x4REF(&root, &pose, &poses[i]);
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& bounds)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !mesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boneBounds = mesh->GetCachedBonesBounds();
    if (int(boneBounds.size()) < count)
        return false;
    MinMaxAABB result;
    for (int i = 0; i < count; ++i)
    {
        // Bones without a box of their own add nothing to the union.
        if (IsUnusedBoneBox(boneBounds[i]))
            continue;
        AABB transformed;
        TransformAABB(AABB(boneBounds[i]), poses[i], transformed);
        result.Encapsulate(MinMaxAABB(transformed));
    }
    // Written only on success; after a false return the caller's bounds are unchanged.
    bounds = result;
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& bounds)
{
    const int count = GetBindposeCount();
    BonePoseArray poses(count);
    if (!CalculateAnimatedPoses(poses.Get(), count))
        return false;
    // The explicit bones give world matrices. Multiplying by the root's inverse puts the merged
    // box in root space, the space m_AABB is stored in.
    const Matrix4x4f worldToRoot = GetActualRootBone().GetWorldToLocalMatrix();
    for (int i = 0; i < count; ++i)
    {
        const Matrix4x4f pose = poses.Get()[i];
        MultiplyMatrices4x4REF(&worldToRoot, &pose, &poses.Get()[i]);
    }
    return CalculateBoneBasedBounds(poses.Get(), count, bounds);
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform& root = GetActualRootBone();
    Vector3f position;
    Quaternionf rotation;
    int rootType = root.GetPositionAndRotationWithTransformType(position, rotation);
    // A renderer without a mesh counts as skinned; only a mesh that has no bone weights does not.
    const bool skinned = !(m_CachedMesh != nullptr && m_CachedMesh->GetBoneWeights().empty());

    // An unskinned mesh without cloth has no bones to bring in the scale, so its matrix must carry
    // the root's full transform.
    if (!skinned && m_Cloth == nullptr && rootType != 0)
    {
        m_TransformMatrix = root.GetLocalToWorldMatrix();
        rootType = ComputeTransformType(m_TransformMatrix, Vector3f::epsilon);
        m_TransformType = rootType;
    }
    else
    {
        // The matrix set below has no scale, so only the odd-negative bit survives in
        // m_TransformType. rootType keeps all its bits for the scale test further down.
        m_TransformType = rootType & kScaleOddNegative;
        // Skinned vertices come out in the root's unscaled space; the bones bring the scale.
        m_TransformMatrix.SetTR(position, rotation);
        if (m_UpdateWhenOffscreen && skinned)
        {
            const int count = GetBindposeCount();
            BonePoseArray poses(count);
            MinMaxAABB bounds;
            if (CalculateAnimatedPoses(poses.Get(), count) && CalculateBoneBasedBounds(poses.Get(), count, bounds))
            {
                // The poses are in world space here, so the merged box is the world box and the
                // local one is derived from it. m_AABB and its dirty flag are left alone.
                m_TransformedAABB = AABB(bounds);
                InverseTransformAABB(m_TransformedAABB, position, rotation, m_LocalAABB);
                return;
            }
        }
    }

    if (m_DirtyAABB)
    {
        MinMaxAABB bounds;
        if (!skinned && m_CachedMesh != nullptr)
        {
            m_AABB = m_CachedMesh->GetBounds();
            m_DirtyAABB = false;
        }
        else if (CalculateRootLocalSpaceBounds(bounds))
        {
            m_AABB = AABB(bounds);
            m_DirtyAABB = false;
        }
        else
            m_AABB = AABB::zero;
    }

    if (rootType != 0)
    {
        Matrix4x4f full;
        root.CalculateTransformMatrix(full);
        TransformAABB(m_AABB, full, m_TransformedAABB);
        // Removing translation and rotation from the full matrix leaves the scale: at uniform
        // scale 2, a stored extent of 1 becomes 2 in m_LocalAABB.
        Matrix4x4f inverseTR, rootLocal;
        inverseTR.SetTRInverse(position, rotation);
        MultiplyMatrices4x4REF(&inverseTR, &full, &rootLocal);
        TransformAABB(m_AABB, rootLocal, m_LocalAABB);
    }
    else
    {
        m_LocalAABB = m_AABB;
        TransformAABB(m_AABB, position, rotation, m_TransformedAABB);
    }
}

void SkinnedMeshRenderer::GetSkinnedMeshLocalAABB(AABB& bounds)
{
    // Bounds are brought up to date on demand; clearing both flags afterwards keeps repeated
    // queries from recomputing them.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    bounds = m_UpdateWhenOffscreen ? m_LocalAABB : m_AABB;
}
