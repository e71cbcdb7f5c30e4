/*
 * Switches an animated object between a full bone hierarchy and a reduced one. Optimizing unbinds
 * the skinned renderers, moves skeleton bones directly below the avatar root and deletes those
 * that nothing needs. Deoptimizing rebuilds the bones from the avatar's paths and default pose,
 * then binds the renderers again from hashes kept in their meshes. Paths and skeleton nodes are
 * matched by a CRC-32 of the path text. The Animator's hierarchy flag, set last by both, tells
 * which form the object is in.
 */
#include "Runtime/Animation/OptimizeTransformHierarchy.h"

#include <algorithm>
#include <unordered_map>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanDescription.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace
{
    const kinetra::skeleton::Skeleton* AvatarSkeleton(const Animator& animator)
    {
        Avatar* avatar = animator.GetAvatar();
        const kinetra::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
        return constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    }

    // Has to hash the same text that the skeleton's IDs were made from: a different letter case
    // alone gives another ID.
    uint32_t PathID(const std::string& path)
    {
        kinetra::crc32 hash;
        hash.process_text(path.c_str());
        return hash.checksum();
    }

    std::vector<SkinnedMeshRenderer*> SkinnedMeshRenderersBelow(Orlim::GameObject& gameObject)
    {
        std::vector<Orlim::Component*> found;
        GetComponentsInChildren(gameObject, true, SkinnedMeshRenderer::GetClassIDStatic(), found);
        std::vector<SkinnedMeshRenderer*> renderers;
        renderers.reserve(found.size());
        for (Orlim::Component* component : found)
            renderers.push_back(static_cast<SkinnedMeshRenderer*>(component));
        return renderers;
    }

    // The transform at a skeleton node's path below the avatar root; null for a hash
    // no node carries (a mesh made for another skeleton).
    Transform* TransformOfNodeHash(const kinetra::skeleton::Skeleton& skeleton, const std::vector<std::string>& paths, Transform& avatarRoot,
                                   uint32_t hash)
    {
        const int32_t node = kinetra::skeleton::SkeletonFindNode(&skeleton, hash);
        if (node < 0 || size_t(node) >= paths.size())
            return nullptr;
        return FindRelativeTransformWithPath(avatarRoot, paths[size_t(node)].c_str());
    }
}

// Lists only the topmost transform of a branch outside the skeleton and does not descend into it.
// If the skeleton knows Hips and Hips/Spine, a Sword with a Blade below Spine adds Sword alone.
void GetNonSkeletonTransformsRecursive(const kinetra::skeleton::Skeleton& skeleton, Transform& avatarRoot, Transform& transform,
                                       std::vector<Transform*>& nonSkeleton)
{
    const uint32_t id = PathID(CalculateTransformPath(transform, &avatarRoot));
    if (kinetra::skeleton::SkeletonFindNode(&skeleton, id) < 0)
    {
        nonSkeleton.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        GetNonSkeletonTransformsRecursive(skeleton, avatarRoot, transform.GetChild(i), nonSkeleton);
}

// Moves skeleton bones to the avatar root while listed transforms stay with their bone. With
// Hips/Spine/Sword and Sword listed, a call on Hips puts Spine, still holding Sword, beside Hips.
// It must not be called on the avatar root itself, because the loop counts on a moved child
// leaving the list.
void FlattenSkeletonTransformHierarchyRecurse(const std::vector<Transform*>& nonSkeleton, Transform& avatarRoot, Transform& transform)
{
    int index = 0;
    while (index < transform.GetChildrenCount())
    {
        Transform& child = transform.GetChild(index);
        if (std::find(nonSkeleton.begin(), nonSkeleton.end(), &child) != nonSkeleton.end())
        {
            ++index;
            continue;
        }
        // The child leaves this list, so the same index names the next one.
        if (!child.SetParent(&avatarRoot, Transform::kKeepWorldPose))
        {
            // A refused move leaves the child in the list, so the index has to advance or the loop
            // would not end.
            ++index;
            continue;
        }
        FlattenSkeletonTransformHierarchyRecurse(nonSkeleton, avatarRoot, child);
    }
}

// A game object is kept for a component besides its Transform, a name in the description, a listed
// path, use as a skinned mesh bone, or a kept descendant; the others are destroyed.
void RemoveUnnecessaryTransforms(Orlim::GameObject& gameObject, const HumanDescription* description, const std::string* keepPaths, unsigned count,
                                 bool keepSkinnedMeshBones)
{
    std::vector<Orlim::Component*> found;
    GetComponentsInChildren(gameObject, true, Transform::GetClassIDStatic(), found);
    std::vector<Transform*> transforms;
    transforms.reserve(found.size());
    std::unordered_map<const Transform*, size_t> indexOf;
    std::vector<char> keep(found.size(), 0);
    for (size_t i = 0; i < found.size(); ++i)
    {
        Transform* transform = static_cast<Transform*>(found[i]);
        transforms.push_back(transform);
        indexOf.emplace(transform, i);
        keep[i] = transform->GetGameObject().GetComponentCount() > 1;
    }
    // Null and transforms outside this object are ignored, so failed lookups and the parent above
    // the top need no test by the callers.
    auto keepTransform = [&](const Transform* transform) {
        auto it = transform != nullptr ? indexOf.find(transform) : indexOf.end();
        if (it != indexOf.end())
            keep[it->second] = 1;
    };

    // An empty human bone list also skips the root motion bone. Names are compared without their
    // path, so two transforms of the same name are both kept.
    if (description != nullptr && !description->m_Human.empty())
    {
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            const char* name = transforms[i]->GetName();
            bool named = false;
            for (const HumanBone& bone : description->m_Human)
                named = named || bone.m_BoneName == name;
            if (!named && !description->m_RootMotionBoneName.empty())
                named = description->m_RootMotionBoneName == name;
            if (named)
                keep[i] = 1;
        }
    }
    Transform& own = *gameObject.QueryComponent<Transform>();
    for (unsigned i = 0; keepPaths != nullptr && i < count; ++i)
        keepTransform(FindRelativeTransformWithPath(own, keepPaths[i].c_str()));
    if (keepSkinnedMeshBones)
        for (SkinnedMeshRenderer* renderer : SkinnedMeshRenderersBelow(gameObject))
            for (const PPtr<Transform>& bone : renderer->GetBones())
                keepTransform(ResolveReferenceOfClass(bone));

    // Runs backwards over a list with parents before children, so one pass carries a mark to the
    // top: a kept Sword at 3 marks Spine at 2, then Hips at 1, then the root at 0.
    for (size_t i = transforms.size(); i-- > 0;)
        if (keep[i])
            keepTransform(transforms[i]->GetParent());
    // Children before parents: a parent nothing keeps has no kept child left.
    for (size_t i = transforms.size(); i-- > 0;)
        if (!keep[i])
            DestroyObjectHighLevel(&transforms[i]->GetGameObject());
}

void OptimizeTransformHierarchy(Orlim::GameObject& gameObject, const std::string* exposedPaths, unsigned count)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || !animator->GetHasTransformHierarchy())
        return;
    const kinetra::skeleton::Skeleton* skeleton = AvatarSkeleton(*animator);
    if (skeleton == nullptr)
        return;
    Transform& root = animator->GetAvatarRoot();

    // The renderer takes over its root bone's world pose while that bone still exists. The
    // references are then emptied, as the bones may be destroyed below.
    for (SkinnedMeshRenderer* renderer : SkinnedMeshRenderersBelow(root.GetGameObject()))
    {
        if (Transform* rootBone = ResolveReferenceOfClass(renderer->GetRootBone()))
            renderer->GetTransform().SetPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
        renderer->SetRootBone(PPtr<Transform>());
        renderer->SetBones(dynamic_array<PPtr<Transform> >(kMemTempAlloc));
    }

    std::vector<Transform*> nonSkeleton;
    GetNonSkeletonTransformsRecursive(*skeleton, root, root, nonSkeleton);
    std::vector<Transform*> children;
    // Flattening adds children to the root, so its list is copied before the walk.
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        children.push_back(&root.GetChild(i));
    for (Transform* child : children)
        FlattenSkeletonTransformHierarchyRecurse(nonSkeleton, root, *child);

    // Flattened bones sit directly below the avatar root, so "Hips/Spine/Head" has to be looked up
    // as "Head".
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; exposedPaths != nullptr && i < count; ++i)
        names.push_back(GetLastPathNameComponent(exposedPaths[i]));
    RemoveUnnecessaryTransforms(gameObject, nullptr, names.data(), unsigned(names.size()), false);
    animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(Orlim::GameObject& gameObject)
{
    Animator* animator = gameObject.QueryComponent<Animator>();
    if (animator == nullptr || !animator->IsOptimizable() || animator->GetHasTransformHierarchy())
        return;
    Avatar& avatar = *animator->GetAvatar();
    const kinetra::animation::AvatarConstant* constant = avatar.GetAsset();
    const kinetra::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return;
    Transform& root = animator->GetAvatarRoot();

    const TOSVector& tos = avatar.GetTOS();
    // Indexed like the skeleton's nodes; a node whose ID is not in the table keeps an empty path.
    std::vector<std::string> paths(skeleton->m_Count);
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        TOSVector::const_iterator it = tos.find(skeleton->m_ID[i]);
        if (it != tos.end())
            paths[i] = it->second;
    }

    const kinetra::skeleton::SkeletonPose* defaultPose = constant->m_DefaultPose.Get();
    // Relies on the skeleton listing parents before children: for "Hips/Spine/Head" the parent is
    // searched at "Hips/Spine", which is in place only after the earlier nodes. Node 0 is skipped,
    // as the avatar root takes its place.
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
    {
        const std::string name = GetLastPathNameComponent(paths[i]);
        // A bone that was kept is reused with whatever hangs on it. The search goes by name alone,
        // so bone names have to be distinct.
        Transform* bone = FindTransformWithName(&root, name.c_str());
        if (bone == nullptr)
            bone = CreateGameObjectWithHideFlags(name.c_str(), true, 0, "Transform", nullptr).QueryComponent<Transform>();
        const std::string parentPath = DeleteLastPathNameComponent(paths[i]);
        Transform* parent = parentPath.empty() ? &root : FindRelativeTransformWithPath(root, parentPath.c_str());
        bone->SetParent(parent, Transform::kKeepWorldPose);
        // Set after the parent, because these values are relative to it. Without a default pose
        // for the node, the bone keeps its world pose.
        if (defaultPose != nullptr && i < defaultPose->m_Count)
        {
            const ::math::xform& x = defaultPose->m_X[i];
            bone->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
            bone->SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
            bone->SetLocalScale(Vector3f(x.s.x, x.s.y, x.s.z));
        }
    }

    for (SkinnedMeshRenderer* renderer : SkinnedMeshRenderersBelow(root.GetGameObject()))
    {
        Mesh* mesh = renderer->GetMesh();
        if (mesh == nullptr)
            continue;
        // Zero means that the mesh names no root bone, and the renderer's current one stays.
        if (mesh->GetRootBoneNameHash() != 0)
        {
            Transform* rootBone = TransformOfNodeHash(*skeleton, paths, root, mesh->GetRootBoneNameHash());
            if (rootBone != &renderer->GetTransform())
                renderer->SetRootBone(PPtr<Transform>(rootBone));
        }
        const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
        // Order and length follow the mesh's hashes. An unknown hash adds a null entry instead of
        // being left out, so later bones do not shift.
        dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
        bones.reserve(hashes.size());
        for (uint32_t hash : hashes)
            bones.push_back(PPtr<Transform>(TransformOfNodeHash(*skeleton, paths, root, hash)));
        renderer->SetBones(bones);
    }
    animator->SetHasTransformHierarchy(true);
}
