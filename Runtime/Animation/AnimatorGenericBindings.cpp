/*
 * Binds the channels of an animation set to the transforms and object properties under a root, and
 * writes evaluated values back to them. Creation lists the hierarchy by path hash, decides how
 * many channels to bind, fills the curves and the skeleton map, registers for the destruction of
 * the bound objects and then reads the starting values. The plain functions drive the transform of
 * each bone, while the Opt ones go through the avatar skeleton and write the exposed children of
 * the root. A transform channel's slot is its rank among channels of the same kind, and each loop
 * counts it again, so the order of channels must stay fixed.
 */
#include "Runtime/Animation/AnimatorGenericBindings.h"

#include <cmath>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerBindingConstant.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/controllerbindingconstant.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/math/xform.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;

namespace OrlimEngine
{
namespace Animation
{
namespace
{
    const int kRectTransformClassID = 224;
    const float kConstantChannelTolerance = 1e-5f;

    Vector3f BindingVector3(const ::math::float4& v) { return Vector3f(v.x, v.y, v.z); }
    ::math::float4 BindingFloat4(const Vector3f& v, float w) { return ::math::float4(v.x, v.y, v.z, w); }
    ::math::float4 BindingFloat4(const Quaternionf& q) { return ::math::float4(q.x, q.y, q.z, q.w); }
    // Blending can leave a quaternion whose length is not one, and a transform's rotation needs
    // unit length, so values are normalized on the way out.
    Quaternionf BindingQuaternionNormalized(const ::math::float4& q)
    {
        const ::math::float4 n = ::math::normalizeFast(q);
        return Quaternionf(n.x, n.y, n.z, n.w);
    }

    const skeleton::Skeleton* AvatarSkeleton(const animation::AvatarConstant* avatar)
    {
        return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
    }

    bool IsHumanoid(const animation::AvatarConstant* avatar)
    {
        const human::Human* human = avatar != nullptr ? avatar->m_Human.Get() : nullptr;
        return human != nullptr && human->m_Skeleton.Get() != nullptr && human->m_Skeleton->m_Count > 0;
    }

    // The reverse index array goes from an avatar node to its place in the human skeleton, with -1
    // for a node outside it. A node of -1 or one past the array is simply no human bone, so
    // callers can pass the result of a failed search.
    bool IsHumanBone(const animation::AvatarConstant* avatar, int32_t node)
    {
        return IsHumanoid(avatar) && node >= 0 && uint32_t(node) < avatar->m_HumanSkeletonReverseIndexCount &&
               avatar->m_HumanSkeletonReverseIndexArray[uint32_t(node)] != -1;
    }

    // 0 position, 1 rotation, 2 scale, from a transform channel's attribute.
    int ChannelKind(uint32_t attribute) { return attribute == 1 ? 0 : attribute == 2 ? 1 : 2; }

    bool IsRectTransform(const Transform* transform) { return transform != nullptr && transform->GetClassID() == kRectTransformClassID; }

    // One transform can be the target of its position, rotation and scale channels at once. The
    // test keeps it to one registration per constant, while two constants bound to the same object
    // still get one each, since the user data differs.
    void AddEventOnce(Object* object, ObjectEventCallback callback, void* userData)
    {
        if (object != nullptr && !object->HasEvent(callback, userData))
            object->AddEvent(callback, userData);
    }

    // An object that stands in several curves is met several times here. The first meeting takes
    // the event off and the later ones find nothing to remove.
    void RemoveEventIfAny(Object* object, ObjectEventCallback callback, void* userData)
    {
        if (object != nullptr && object->HasEvent(callback, userData))
            object->RemoveEvent(callback, userData);
    }

    ::math::float4 ChannelValueOfTransform(const Transform& transform, int kind)
    {
        if (kind == 0)
            return BindingFloat4(transform.GetLocalPosition(), 0.0f);
        if (kind == 1)
            return BindingFloat4(transform.GetLocalRotation());
        return BindingFloat4(transform.GetLocalScale(), 1.0f);
    }

    ::math::float4 ChannelValueOfPose(const ::math::xform& x, int kind) { return kind == 0 ? x.t : kind == 1 ? x.q : x.s; }

    // Compares the first count components one by one. With a stored 1.0, a current 1.000005 is
    // within the tolerance of 0.00001 and counts as equal, while 1.00002 differs.
    bool DiffersBeyondTolerance(const float* stored, const ::math::float4& current, int count)
    {
        const float components[4] = {current.x, current.y, current.z, current.w};
        for (int c = 0; c < count; ++c)
        {
            const float difference = std::fabs(stored[c] - components[c]);
            // Written as a negated comparison so that a NaN on either side counts as a difference,
            // which keeps the channel bound.
            if (!(difference <= kConstantChannelTolerance))
                return true;
        }
        return false;
    }

    // The first walked transform of each transform channel, or -1; human bones of a humanoid stay unbound.
    void FindChannelTransforms(const AnimationSetBindings& set, const dynamic_array<BoundTransform>& list, const animation::AvatarConstant* avatar,
                               dynamic_array<int>& channels)
    {
        // The entries need no starting value because the loop writes each of them. The result runs
        // parallel to the set's transform bindings, so entry i belongs to channel i.
        channels.resize_uninitialized(set.transformBindingCount);
        for (size_t i = 0; i < set.transformBindingCount; ++i)
        {
            const int at = FindTransformBindingIndexByBindingHash(list, set.transformBindings[i].path);
            // A humanoid's bones get their pose through SetHumanTransformPropertyValues, so a
            // channel on such a bone is treated like one whose path was not found.
            channels[i] = at >= 0 && IsHumanBone(avatar, list[size_t(at)].skeletonIndex) ? -1 : at;
        }
    }

    // The layout counts all transform channels of the set, so those that were left unbound are
    // taken off again. With 10 entries, 6 transform channels and 4 of them bound, 4 + 10 - 6 gives
    // 8 values.
    uint32_t ControllerValueCount(const AnimationSetBindings& set, int boundTransformChannels)
    {
        const ValueArrayConstant* layout = set.animationSet != nullptr ? set.animationSet->m_DynamicValuesConstant : nullptr;
        const uint32_t entries = layout != nullptr ? layout->m_Count : 0;
        return uint32_t(boundTransformChannels) + entries - uint32_t(set.transformBindingCount);
    }

    AnimatorGenericBindingConstant* NewGenericConstant(memory::Allocator& allocator)
    {
        // Only the constant itself is allocated here; the arrays follow in the Create functions.
        // The root indexes start at -1, which stands for a root without a channel of that kind,
        // because 0 is a valid slot.
        AnimatorGenericBindingConstant* constant = memory::Construct<AnimatorGenericBindingConstant>(allocator);
        if (constant == nullptr)
            return nullptr;
        *constant = AnimatorGenericBindingConstant{0, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, false, nullptr, false, -1, -1, -1};
        return constant;
    }

    template<class BindFunction>
    void BindPropertyKeys(const GenericBinding* keys, size_t count, BoundCurve* curves, Transform* const* targets, BindFunction bind)
    {
        for (size_t i = 0; i < count; ++i)
        {
            // The curve is reset before the target is tested, so a key whose path led nowhere
            // keeps a default curve. It also keeps its place: curve i, key i and value i must go
            // together.
            curves[i] = BoundCurve();
            if (targets[i] != nullptr)
                bind(keys[i], *targets[i], curves[i]);
        }
    }

    void BindFloatAndPPtrKeys(const AnimationSetBindings& set, AnimatorGenericBindingConstant& constant, dynamic_array<Transform*>& floatTargets,
                              dynamic_array<Transform*>& pptrTargets, memory::Allocator& allocator)
    {
        // Both creation modes share this step and differ in how they found the targets. The float
        // curves come out as long as the float keys and the reference curves as long as the
        // reference keys, which lets the value writers use one index for curve and value.
        GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
        constant.floatCurveCount = set.floatBindingCount;
        constant.floatCurves = memory::ConstructArray<BoundCurve>(allocator, set.floatBindingCount);
        constant.pptrCurveCount = set.pptrBindingCount;
        constant.pptrCurves = memory::ConstructArray<BoundCurve>(allocator, set.pptrBindingCount);
        // Without a cache the arrays exist but no key is bound to a property.
        if (cache == nullptr)
            return;
        if (constant.floatCurves != nullptr)
            BindPropertyKeys(set.floatBindings, set.floatBindingCount, constant.floatCurves, floatTargets.data(),
                             [cache](const GenericBinding& key, Transform& target, BoundCurve& bound) { cache->BindGeneric(key, target, bound); });
        if (constant.pptrCurves != nullptr)
            BindPropertyKeys(set.pptrBindings, set.pptrBindingCount, constant.pptrCurves, pptrTargets.data(),
                             [cache](const GenericBinding& key, Transform& target, BoundCurve& bound) { cache->BindPPtrGeneric(key, target, bound); });
    }

    // The transform each float and object-reference key binds to, by the mode's lookup of the key's path.
    template<class TargetOfPath>
    void FindKeyTargets(const AnimationSetBindings& set, dynamic_array<Transform*>& floatTargets, dynamic_array<Transform*>& pptrTargets,
                        TargetOfPath targetOfPath)
    {
        // A lookup answers null for a path it cannot find, and that null stays in the list so that
        // the targets keep the order and length of the keys.
        floatTargets.resize_initialized(set.floatBindingCount, nullptr);
        pptrTargets.resize_initialized(set.pptrBindingCount, nullptr);
        for (size_t i = 0; i < set.floatBindingCount; ++i)
            floatTargets[i] = targetOfPath(set.floatBindings[i].path);
        for (size_t i = 0; i < set.pptrBindingCount; ++i)
            pptrTargets[i] = targetOfPath(set.pptrBindings[i].path);
    }

    // Each of the first channels whose node is known stores its slot, counted per type, in the node's map entry.
    template<class NodeOfChannel>
    void StoreSkeletonSlots(const AnimationSetBindings& set, size_t channels, animation::ControllerBindingConstant* binding, NodeOfChannel nodeOfChannel)
    {
        // There may be no controller binding or no skeleton map to fill, and then the slots have
        // nowhere to go.
        if (binding == nullptr || binding->skeletonTQSMap == nullptr)
            return;
        int32_t slots[3] = {0, 0, 0};
        for (size_t i = 0; i < channels; ++i)
        {
            const int kind = ChannelKind(set.transformBindings[i].attribute);
            // The slot is taken before the node is known, since a channel without a node still
            // uses up a value. For three position channels on node 3, on no node and on node 5,
            // node 3 gets slot 0 and node 5 gets slot 2, not 1.
            const int32_t slot = slots[kind]++;
            const int32_t node = nodeOfChannel(i);
            if (node < 0)
                continue;
            animation::SkeletonTQSMap& map = binding->skeletonTQSMap[uint32_t(node)];
            (kind == 0 ? map.m_TIndex : kind == 1 ? map.m_QIndex : map.m_SIndex) = slot;
        }
    }

    // Must run after the curves have their targets, as it walks them. Targets that are null are
    // passed over, and a repeated target is registered once.
    void RegisterGenericBindingObjects(AnimatorGenericBindingConstant* constant)
    {
        for (size_t i = 0; i < constant->transformCurveCount; ++i)
            AddEventOnce(constant->transformCurves[i].targetObject, &GenericBindingCallback, constant);
        for (size_t i = 0; i < constant->floatCurveCount; ++i)
            AddEventOnce(constant->floatCurves[i].targetObject, &GenericBindingCallback, constant);
        for (size_t i = 0; i < constant->pptrCurveCount; ++i)
            AddEventOnce(constant->pptrCurves[i].targetObject, &GenericBindingCallback, constant);
    }

    // Resets all the curves of the object, since several properties of one object can be animated.
    // The array keeps its length, so the other curves still match their values.
    void ClearCurvesOf(BoundCurve* curves, size_t count, const Object* object)
    {
        for (size_t i = 0; i < count; ++i)
            if (curves[i].targetObject == object)
                curves[i] = BoundCurve();
    }

    // Runs of consecutive changed slots of one owner wake that owner once.
    class OwnerAwakener
    {
    public:
        // The previous owner is woken when a different one comes in. Changes on A, A, B, A wake A
        // when B arrives, B when A returns, and A once more in the destructor: three calls for
        // four changes. Grouping thus depends on keys of one object standing next to each other.
        void Changed(Object* owner)
        {
            if (m_Owner != nullptr && owner != m_Owner)
                BoundCurveValueAwakeGeneric(*m_Owner);
            m_Owner = owner;
        }
        // The last run has no following owner to end it, so it is closed here when the awakener
        // leaves the writer's scope. If nothing changed there is no owner and no call.
        ~OwnerAwakener()
        {
            if (m_Owner != nullptr)
                BoundCurveValueAwakeGeneric(*m_Owner);
        }

    private:
        Object* m_Owner = nullptr;
    };

    // Stores only a changed value and sets the changed flag without notifying (the main thread notifies later); with or
    // without rect transforms among the targets the stored values are the same.
    void WriteTransformChannel(Transform& transform, int kind, const ValueArray& values, uint32_t slot)
    {
        // The slot is used without a range check; callers compare it with the count for the same
        // kind first.
        if (kind == 0)
            transform.SetLocalPositionOnCompareWithoutNotification(BindingVector3(values.m_PositionValues[slot]));
        else if (kind == 1)
            transform.SetLocalRotationOnCompareWithoutNotification(BindingQuaternionNormalized(values.m_QuaternionValues[slot]));
        else
            transform.SetLocalScaleOnCompareWithoutNotification(BindingVector3(values.m_ScaleValues[slot]));
    }

    uint32_t SlotCount(const ValueArray& values, int kind)
    {
        return kind == 0 ? values.m_PositionCount : kind == 1 ? values.m_QuaternionCount : values.m_ScaleCount;
    }
}

// --- Walking the hierarchy ----------------------------------------------------------

void GenerateTransformBindingMapRecursive(Transform& transform, const kinetra::crc32& hash, dynamic_array<BoundTransform>& list,
                                          const animation::AvatarConstant* avatar, bool normalMode)
{
    // The root has the id 0 because nothing has been added to the hash yet, and its own name is
    // not part of any path. Each child extends its parent's hash by its own name, so the ids stand
    // for paths relative to the root, and renaming the root changes none of them.
    const uint32_t id = hash.empty() ? 0u : hash.checksum();
    int32_t node = -1;
    if (normalMode)
        node = AvatarSkeleton(avatar) != nullptr ? skeleton::SkeletonFindNode(AvatarSkeleton(avatar), id) : -1;
    else
        node = SkeletonFindNodeIndexByNameID(avatar, id);
    // A transform is listed even when it has no node, since property keys can still be bound to it
    // by path. Parents come before their children and siblings stay in order, which decides which
    // transform wins when two have the same path.
    list.push_back(BoundTransform{id, &transform, node});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        GenerateTransformBindingMapRecursive(child, AppendPathToHash(hash, child.GetName()), list, avatar, normalMode);
    }
}

// Returns the place in the avatar's list of name ids. The Opt functions use that place as a
// skeleton node and compare it with results of SkeletonFindNode, so the list and the avatar
// skeleton must have the same order.
int32_t SkeletonFindNodeIndexByNameID(const animation::AvatarConstant* avatar, uint32_t id)
{
    if (avatar == nullptr)
        return -1;
    for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount; ++i)
        if (avatar->m_SkeletonNameIDArray[i] == id)
            return int32_t(i);
    return -1;
}

// The first match wins: of two siblings with the same name, the one walked first is bound and the
// other is left alone. The result is an index into the list, with -1 for no match.
int FindTransformBindingIndexByBindingHash(const dynamic_array<BoundTransform>& list, uint32_t pathHash)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].pathHash == pathHash)
            return int(i);
    return -1;
}

// The index asked for must be a real node. Transforms without a node are listed with -1, so a
// search for -1 would return the first of them; the caller in this code tests for that beforehand.
int FindTransformBindingIndexBySkeletonIndex(const dynamic_array<BoundTransform>& list, int32_t skeletonIndex)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].skeletonIndex == skeletonIndex)
            return int(i);
    return -1;
}

// --- Avatar bindings -----------------------------------------------------------------

namespace
{
    AvatarBindingConstant* NewAvatarConstant(Transform& root, memory::Allocator& allocator)
    {
        AvatarBindingConstant* constant = memory::Construct<AvatarBindingConstant>(allocator);
        if (constant == nullptr)
            return nullptr;
        *constant = AvatarBindingConstant{0, nullptr, 0, 0, 0, nullptr};
        Orlim::GameObject* gameObject = root.GetGameObjectPtr();
        // A root without a game object is recorded with the instance id 0.
        constant->rootGameObjectInstanceID = gameObject != nullptr ? gameObject->GetInstanceID() : 0;
        return constant;
    }
}

AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const animation::AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarBindingConstant* constant = NewAvatarConstant(root, allocator);
    // Without an avatar the result is still a constant, with no bindings in it, and it goes
    // through the same destruction as a full one.
    if (constant == nullptr || avatar == nullptr)
        return constant;
    dynamic_array<BoundTransform> list(kMemTempAlloc);
    GenerateTransformBindingMapRecursive(root, kinetra::crc32(), list, avatar, true);

    const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
    const uint32_t nodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
    constant->skeletonBindingsCount = nodes;
    // One entry per avatar node, indexed by node number. The search below takes a null entry as
    // still free, and entries that find no driven transform stay null.
    constant->skeletonBindings = memory::ConstructArray<Transform*>(allocator, nodes);
    if (constant->skeletonBindings == nullptr)
    {
        constant->skeletonBindingsCount = 0;
        return constant;
    }
    // Marks the nodes whose transforms the human pose moves. For an avatar without human bones
    // nothing is marked, so no transform is bound here and the generic channels do all the work.
    dynamic_array<bool> driven(kMemTempAlloc);
    driven.resize_initialized(size_t(nodes));
    for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
    {
        const int32_t node = avatar->m_HumanSkeletonIndexArray[i];
        if (node >= 0 && uint32_t(node) < nodes)
            driven[uint32_t(node)] = true;
    }
    // The ancestors of the first human bone are driven too, because the body's placement passes
    // through them. If that bone is node 3 with the parents 1 and then 0, the walk marks 3, 1 and
    // 0 and stops at the parent id -1.
    if (avatar->m_HumanSkeletonIndexCount > 0)
        for (int32_t node = avatar->m_HumanSkeletonIndexArray[0]; node >= 0 && uint32_t(node) < nodes; node = avatarSkeleton->m_Node[uint32_t(node)].m_ParentId)
            driven[uint32_t(node)] = true;
    // The first transform walked for a node keeps it, so duplicate paths do not replace one
    // another. The mask leaves scale out since SetHumanTransformPropertyValues writes positions
    // and rotations alone, and it stays 0 if nothing was bound.
    for (const BoundTransform& bound : list)
        if (bound.skeletonIndex >= 0 && uint32_t(bound.skeletonIndex) < nodes && driven[uint32_t(bound.skeletonIndex)] &&
            constant->skeletonBindings[bound.skeletonIndex] == nullptr)
        {
            constant->skeletonBindings[bound.skeletonIndex] = bound.transform;
            constant->transformChangedMask = kChangePosition | kChangeRotation;
        }
    // Registration walks the finished array, so it has to come after the last binding is stored.
    RegisterAvatarBindingObjects(constant);
    return constant;
}

AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root, const animation::AvatarConstant* avatar, memory::Allocator& allocator)
{
    AvatarBindingConstant* constant = NewAvatarConstant(root, allocator);
    if (constant == nullptr || avatar == nullptr)
        return constant;
    dynamic_array<BoundTransform> list(kMemTempAlloc);
    GenerateTransformBindingMapRecursive(root, kinetra::crc32(), list, avatar, false);
    dynamic_array<ExposedTransform> exposed(kMemTempAlloc);
    for (const BoundTransform& bound : list)
    {
        // In this mode the driven transforms hang directly under the root, whatever their depth in
        // the skeleton. Deeper transforms follow their parents and are not listed.
        if (bound.transform->GetParent() != &root)
            continue;
        // A skinned mesh renderer follows its mesh's root bone: its vertices come out of
        // the skin job in that bone's space.
        int32_t updateIndex = bound.skeletonIndex;
        // The root bone is looked up by the hash stored in the mesh. If the skeleton does not have
        // that bone, the transform keeps following its own node.
        const SkinnedMeshRenderer* renderer = bound.transform->GetGameObject().QueryComponent<SkinnedMeshRenderer>();
        const Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0 && AvatarSkeleton(avatar) != nullptr)
        {
            const int32_t node = skeleton::SkeletonFindNode(AvatarSkeleton(avatar), mesh->GetRootBoneNameHash());
            if (node != -1)
                updateIndex = node;
        }
        // The two indexes can differ. A renderer with node 7 whose mesh has node 2 as root bone
        // gets its placement from 2, while its scale flag is taken from 7. A renderer without a
        // node of its own is kept too if the root bone was found, so skeletonIndex may be -1 in
        // this list.
        if (updateIndex != -1)
            exposed.push_back(ExposedTransform{bound.transform, bound.skeletonIndex, updateIndex});
    }
    constant->exposedTransforms = memory::ConstructArray<ExposedTransform>(allocator, exposed.size());
    if (constant->exposedTransforms != nullptr)
    {
        // The count is set only once the array exists, so a failed allocation leaves an empty list
        // and the loops over it do nothing.
        constant->exposedTransformCount = exposed.size();
        for (size_t i = 0; i < exposed.size(); ++i)
            constant->exposedTransforms[i] = exposed[i];
    }
    RegisterAvatarBindingObjects(constant);
    return constant;
}

void DestroyAvatarBindingConstant(AvatarBindingConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The events come off first. They carry the constant as user data, so an object destroyed
    // later would call back into released memory, and the arrays are needed to find the objects.
    UnregisterAvatarBindingObjects(constant);
    memory::Release(allocator, constant->skeletonBindings);
    memory::Release(allocator, constant->exposedTransforms);
    memory::Release(allocator, constant);
}

// --- Generic bindings ------------------------------------------------------------------

int CalculateTransformBindingSizeBasedOnConstantOptimization(const AnimationSetBindings& set, const dynamic_array<BoundTransform>& list,
                                                             const int* channelTransforms, const animation::AvatarConstant* avatar, bool normalMode)
{
    // The constant channels follow the non-constant ones, and the bound channels must be a prefix
    // of the whole. The result is therefore one past the last constant channel that differs from
    // the current value. With 4 non-constant channels and constants at 4 to 7 of which only 5
    // differs, it is 6: channel 4 is bound along with it though it is equal, and 6 and 7 are
    // dropped.
    int result = int(set.transformBindingNonConstantCount);
    size_t read = 0;
    const skeleton::SkeletonPose* defaultPose = avatar != nullptr ? avatar->m_DefaultPose.Get() : nullptr;
    for (size_t i = set.transformBindingNonConstantCount; i < set.transformBindingCount; ++i)
    {
        const TransformBinding& channel = set.transformBindings[i];
        const int count = GetCurveCountForBindingType(channel.attribute);
        const int kind = ChannelKind(channel.attribute);
        // The constant values are packed without gaps. When too few are left for this channel the
        // scan ends, and what was found up to here stands.
        if (read + size_t(count) > set.constantCurveValueCount)
            break;
        bool known = false;
        ::math::float4 current;
        // The two modes compare with different things: here with the transform as it is at the
        // time of binding, below with the avatar's default pose. A channel with no transform, or
        // whose bone belongs to the human skeleton, has nothing to compare with and does not
        // extend the result.
        if (normalMode && channelTransforms[i] >= 0)
        {
            current = ChannelValueOfTransform(*list[size_t(channelTransforms[i])].transform, kind);
            known = true;
        }
        else if (!normalMode && defaultPose != nullptr)
        {
            const int32_t node = AvatarSkeleton(avatar) != nullptr ? skeleton::SkeletonFindNode(AvatarSkeleton(avatar), channel.path) : -1;
            if (node >= 0 && uint32_t(node) < defaultPose->m_Count)
            {
                current = ChannelValueOfPose(defaultPose->m_X[uint32_t(node)], kind);
                known = true;
            }
        }
        if (known && DiffersBeyondTolerance(set.constantCurveValues + read, current, count))
            result = int(i) + 1;
        // Moves on for unknown channels as well. Otherwise the next channel would be compared with
        // this one's values.
        read += size_t(count);
    }
    return result;
}

// Builds the constant for a full hierarchy, where channels are matched to transforms by path. The
// steps depend on each other: the walked list gives the channel targets, these give the number of
// bound channels, and that number sizes both the curves and the controller's values. Starting
// values come last because they are read through the finished curves.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& set, Transform& root, const animation::AvatarConstant* avatar,
                                                              const animation::ControllerConstant* controller, bool constantCurveOptimization,
                                                              memory::Allocator& allocator)
{
    AnimatorGenericBindingConstant* constant = NewGenericConstant(allocator);
    if (constant == nullptr)
        return nullptr;
    dynamic_array<BoundTransform> list(kMemTempAlloc);
    GenerateTransformBindingMapRecursive(root, kinetra::crc32(), list, avatar, true);
    dynamic_array<int> channels(kMemTempAlloc);
    FindChannelTransforms(set, list, avatar, channels);

    const int bound = constantCurveOptimization
                          ? CalculateTransformBindingSizeBasedOnConstantOptimization(set, list, channels.data(), avatar, true)
                          : int(set.transformBindingCount);
    // Holds when not one constant channel had to be bound. With 4 non-constant channels, a bound
    // count of 4 sets it and a count of 6 does not. With the optimization turned off it stays
    // false, even for a set without constant channels.
    constant->constantClipSamplingUsable = constantCurveOptimization && size_t(bound) == set.transformBindingNonConstantCount;
    constant->transformCurves = memory::ConstructArray<BoundCurve>(allocator, size_t(bound));
    // If the array could not be made the count is 0, and the loops over the curves have nothing to
    // do.
    constant->transformCurveCount = constant->transformCurves != nullptr ? size_t(bound) : 0;
    int32_t next[3] = {0, 0, 0};
    for (size_t i = 0; i < constant->transformCurveCount; ++i)
    {
        const int kind = ChannelKind(set.transformBindings[i].attribute);
        // Counted before the target is looked at, and the curve below gets its attribute even
        // without a target. The writers count in the same way, so a missing transform shifts no
        // other channel's slot.
        const int32_t slot = next[kind]++;
        BoundCurve& curve = constant->transformCurves[i];
        curve.bindType = int32_t(set.transformBindings[i].attribute);
        Transform* transform = channels[i] >= 0 ? list[size_t(channels[i])].transform : nullptr;
        curve.targetObject = transform;
        if (transform == nullptr)
            continue;
        constant->hasRectTransform = constant->hasRectTransform || IsRectTransform(transform);
        // A bound channel of any kind marks position and rotation as changing, but scale is marked
        // just for a scale channel.
        constant->transformChangedMask |= kChangePosition | kChangeRotation | (kind == 2 ? kChangeScale : 0);
        // The root is written apart from the other transforms because root motion may own it, so
        // its slots are kept by kind. If the root's rotation is the second rotation channel,
        // rootRotationIndex becomes 1.
        if (transform == &root)
            (kind == 0 ? constant->rootPositionIndex : kind == 1 ? constant->rootRotationIndex : constant->rootScaleIndex) = slot;
    }

    dynamic_array<Transform*> floatTargets(kMemTempAlloc), pptrTargets(kMemTempAlloc);
    FindKeyTargets(set, floatTargets, pptrTargets, [&list](uint32_t path) -> Transform* {
        const int at = FindTransformBindingIndexByBindingHash(list, path);
        return at >= 0 ? list[size_t(at)].transform : nullptr;
    });
    BindFloatAndPPtrKeys(set, *constant, floatTargets, pptrTargets, allocator);

    const animation::AnimationSet* animationSet = set.animationSet;
    // Gets the number of values that remain after the dropped constant channels, so that the value
    // arrays fit the slots counted above.
    constant->controllerBindingConstant = animation::CreateControllerBindingConstant(
        controller, animationSet, animationSet != nullptr ? animationSet->m_DynamicValuesConstant : nullptr, ControllerValueCount(set, bound), avatar, allocator);
    animation::ControllerBindingConstant* controllerBinding = constant->controllerBindingConstant;
    // Human bones have no channel transform and so get no entry in the map from here, yet their
    // channels still use up slots.
    StoreSkeletonSlots(set, constant->transformCurveCount, controllerBinding,
                       [&](size_t i) { return channels[i] >= 0 ? list[size_t(channels[i])].skeletonIndex : -1; });
    // Done before the starting values are read and after all three curve arrays are filled, since
    // the targets are taken from the curves.
    RegisterGenericBindingObjects(constant);
    if (controllerBinding != nullptr)
        InitializeDefaultValues(*constant, avatar, true, *controllerBinding);
    return constant;
}

// Builds the constant for a flattened hierarchy. It makes no transform curves, so their count
// stays 0 and SetGenericTransformPropertyValues writes nothing for it. Transform channels reach
// the pose through the skeleton map instead, and SetFlattenedSkeletonTransformsMainThread moves
// the exposed transforms from there.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindingsOpt(const AnimationSetBindings& set, Transform& root, const animation::AvatarConstant* avatar,
                                                                 const animation::ControllerConstant* controller, const AvatarBindingConstant& avatarBindings,
                                                                 bool constantCurveOptimization, memory::Allocator& allocator)
{
    AnimatorGenericBindingConstant* constant = NewGenericConstant(allocator);
    if (constant == nullptr)
        return nullptr;
    dynamic_array<BoundTransform> list(kMemTempAlloc);
    GenerateTransformBindingMapRecursive(root, kinetra::crc32(), list, avatar, false);
    // No channel transforms are passed. The comparison reads that array in normal mode only and
    // uses the default pose here.
    const int bound = constantCurveOptimization
                          ? CalculateTransformBindingSizeBasedOnConstantOptimization(set, list, nullptr, avatar, false)
                          : int(set.transformBindingCount);
    constant->constantClipSamplingUsable = constantCurveOptimization && size_t(bound) == set.transformBindingNonConstantCount;
    const skeleton::Skeleton* avatarSkeleton = AvatarSkeleton(avatar);
    const uint32_t nodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;

    // Animated scale reaches a node through its own channel or any animated-scale ancestor that is no human bone.
    dynamic_array<bool> scaled(kMemTempAlloc);
    scaled.resize_initialized(size_t(nodes));
    // The test for nodes also keeps the search from running without a skeleton. Attribute 3 is a
    // scale channel, and all of the set's scale channels count here, including constant ones that
    // were not bound.
    for (size_t i = 0; i < set.transformBindingCount && nodes > 0; ++i)
        if (set.transformBindings[i].attribute == 3)
        {
            const int32_t node = skeleton::SkeletonFindNode(avatarSkeleton, set.transformBindings[i].path);
            if (node >= 0)
                scaled[uint32_t(node)] = true;
        }
    // One pass upward through the indexes is enough if a parent has a lower index than its
    // children, because its flag is then final. With scale on node 2, node 4 under 2 and node 6
    // under 4, both get the flag. If 4 is a human bone it loses the flag, and 6 has it only
    // through a channel of its own.
    for (uint32_t n = 1; n < nodes; ++n)
    {
        if (IsHumanBone(avatar, int32_t(n)))
            scaled[n] = false;
        else if (avatarSkeleton->m_Node[n].m_ParentId >= 0 && scaled[uint32_t(avatarSkeleton->m_Node[n].m_ParentId)])
            scaled[n] = true;
    }
    // Runs parallel to the exposed transforms of the avatar bindings passed in, so the two
    // constants have to be used together afterwards.
    constant->exposedTransformScaleFlags = memory::ConstructArray<bool>(allocator, avatarBindings.exposedTransformCount);
    for (size_t i = 0; constant->exposedTransformScaleFlags != nullptr && i < avatarBindings.exposedTransformCount; ++i)
    {
        const int32_t node = avatarBindings.exposedTransforms[i].skeletonIndex;
        // The transform's own node decides, not the one it follows, and an exposed renderer
        // without a node gets false.
        constant->exposedTransformScaleFlags[i] = node >= 0 && uint32_t(node) < nodes && scaled[uint32_t(node)];
    }

    dynamic_array<Transform*> floatTargets(kMemTempAlloc), pptrTargets(kMemTempAlloc);
    // Goes from the path to a skeleton node and from there to the transform listed for that node.
    // A path the skeleton does not know stays unbound, even if a transform with that path was
    // walked.
    FindKeyTargets(set, floatTargets, pptrTargets, [&](uint32_t path) -> Transform* {
        const int32_t node = nodes > 0 ? skeleton::SkeletonFindNode(avatarSkeleton, path) : -1;
        const int at = node >= 0 ? FindTransformBindingIndexBySkeletonIndex(list, node) : -1;
        return at >= 0 ? list[size_t(at)].transform : nullptr;
    });
    BindFloatAndPPtrKeys(set, *constant, floatTargets, pptrTargets, allocator);

    const animation::AnimationSet* animationSet = set.animationSet;
    constant->controllerBindingConstant = animation::CreateControllerBindingConstant(
        controller, animationSet, animationSet != nullptr ? animationSet->m_DynamicValuesConstant : nullptr, ControllerValueCount(set, bound), avatar, allocator);
    animation::ControllerBindingConstant* controllerBinding = constant->controllerBindingConstant;
    // Counts over the bound channels themselves, as there are no curves to count in this mode.
    // Nodes come straight from the skeleton, so human bones get map entries here, unlike in the
    // full hierarchy.
    StoreSkeletonSlots(set, size_t(bound), controllerBinding,
                       [&](size_t i) { return skeleton::SkeletonFindNode(avatarSkeleton, set.transformBindings[i].path); });
    RegisterGenericBindingObjects(constant);
    if (controllerBinding != nullptr)
        InitializeDefaultValues(*constant, avatar, false, *controllerBinding);
    return constant;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // As with the avatar bindings, the events go before the curves, which hold the objects to
    // unregister from. The allocator has to be the one the constant was created with.
    UnregisterGenericBindingObjects(constant);
    animation::DestroyControllerBindingConstant(constant->controllerBindingConstant, allocator);
    memory::Release(allocator, constant->transformCurves);
    memory::Release(allocator, constant->floatCurves);
    memory::Release(allocator, constant->pptrCurves);
    memory::Release(allocator, constant->exposedTransformScaleFlags);
    memory::Release(allocator, constant);
}

// Fills the value arrays so that a slot which no clip writes has a sensible value. Transforms come
// first, from the scene or from the default pose depending on the mode, then bound properties, and
// the controller's parameter defaults last.
void InitializeDefaultValues(const AnimatorGenericBindingConstant& constant, const animation::AvatarConstant* avatar, bool normalMode,
                             animation::ControllerBindingConstant& controllerBinding)
{
    ValueArray* values = controllerBinding.values;
    if (values == nullptr)
        return;
    if (normalMode)
    {
        uint32_t next[3] = {0, 0, 0};
        for (size_t i = 0; i < constant.transformCurveCount; ++i)
        {
            const int kind = ChannelKind(uint32_t(constant.transformCurves[i].bindType));
            const uint32_t slot = next[kind]++;
            const Transform* transform = static_cast<const Transform*>(constant.transformCurves[i].targetObject);
            // The slot has been counted already, so skipping this channel leaves the next ones in
            // place. The range check is per kind, since positions, rotations and scales have
            // arrays of their own lengths.
            if (transform == nullptr || slot >= SlotCount(*values, kind))
                continue;
            const ::math::float4 value = ChannelValueOfTransform(*transform, kind);
            (kind == 0 ? values->m_PositionValues[slot] : kind == 1 ? values->m_QuaternionValues[slot] : values->m_ScaleValues[slot]) = value;
        }
    }
    else if (avatar != nullptr && AvatarSkeleton(avatar) != nullptr && avatar->m_DefaultPose.Get() != nullptr && controllerBinding.skeletonTQSMap != nullptr)
        animation::ValueFromSkeletonPose(AvatarSkeleton(avatar), avatar->m_DefaultPose.Get(), controllerBinding.skeletonTQSMap, values, nullptr, false);

    // Curve and value share the index, and the loop ends at the shorter of the two arrays. An
    // unbound curve has no object to read, so its value stays as it was.
    for (size_t i = 0; i < constant.floatCurveCount && i < values->m_FloatCount; ++i)
        if (constant.floatCurves[i].bindType != kUnbound)
            values->m_FloatValues[i] = GetBoundCurveFloatValue(constant.floatCurves[i]);
    for (size_t i = 0; i < constant.pptrCurveCount && i < values->m_IntCount; ++i)
        if (constant.pptrCurves[i].bindType != kUnbound)
            values->m_IntValues[i] = GetBoundCurveIntValue(constant.pptrCurves[i]);

    const animation::ControllerConstant* controller = controllerBinding.controller;
    const animation::AnimationSet* set = controllerBinding.animationSet;
    // The index table has one entry for each parameter of the set, so it fits only a controller
    // with the same number of values; with any other number the copy is left out as a whole. It
    // runs after the loops above, so whatever it writes replaces a value read from an object.
    if (controller != nullptr && set != nullptr && set->m_ParameterCurveIndex != nullptr && controller->m_Values.Get() != nullptr &&
        controller->m_DefaultValues.Get() != nullptr && controllerBinding.valueLayout != nullptr &&
        set->m_ParameterCount == controller->m_Values->m_Count)
        ValueArrayReverseCopy(controller->m_Values.Get(), controller->m_DefaultValues.Get(), controllerBinding.valueLayout, values, set->m_ParameterCurveIndex);
}

// --- Writing values ----------------------------------------------------------------------

void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const ValueArray& values)
{
    // Declared before the loop so that its destructor wakes the last changed owner after all
    // values are written.
    OwnerAwakener awakener;
    for (size_t i = 0; i < constant.floatCurveCount && i < values.m_FloatCount; ++i)
    {
        const BoundCurve& curve = constant.floatCurves[i];
        // An owner is reported only if the setter returned true for the curve, so curves that are
        // unbound or reported no change wake nobody.
        if (curve.bindType == kUnbound || !SetBoundCurveFloatValue(curve, values.m_FloatValues[i]))
            continue;
        // A rect transform's rectangle moves its children: its change is told with the others.
        if (curve.targetObject != nullptr && curve.targetObject->GetClassID() == kRectTransformClassID)
            static_cast<Transform*>(curve.targetObject)->SetPositionChangedWithoutNotification();
        // Comes after the value is stored, so an owner is woken with all values of its run in
        // place.
        awakener.Changed(curve.targetObject);
    }
}

// References are carried as integers, so these curves read the int values, by the same index.
// Owners are woken by runs just as for the float curves.
void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const ValueArray& values)
{
    OwnerAwakener awakener;
    for (size_t i = 0; i < constant.pptrCurveCount && i < values.m_IntCount; ++i)
    {
        const BoundCurve& curve = constant.pptrCurves[i];
        if (curve.bindType != kUnbound && SetBoundCurveIntValue(curve, values.m_IntValues[i]))
            awakener.Changed(curve.targetObject);
    }
}

void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant, const ValueArray& values, const Transform* root)
{
    uint32_t next[3] = {0, 0, 0};
    for (size_t i = 0; i < constant.transformCurveCount; ++i)
    {
        const BoundCurve& curve = constant.transformCurves[i];
        const int kind = ChannelKind(uint32_t(curve.bindType));
        // Taken before the checks below, so that a destroyed target, the root or a slot out of
        // range does not move the slots of the following channels.
        const uint32_t slot = next[kind]++;
        Transform* transform = static_cast<Transform*>(curve.targetObject);
        // The root is left to SetGenericRootTransformPropertyValues, which knows whether root
        // motion has already placed it.
        if (transform == nullptr || transform == root || slot >= SlotCount(values, kind))
            continue;
        WriteTransformChannel(*transform, kind, values, slot);
    }
}

void SetHumanTransformPropertyValues(const AvatarBindingConstant& constant, const skeleton::SkeletonPose& pose)
{
    // Starts at 1, so the pose never moves the transform of node 0. Entries are null for nodes
    // that are not driven, that had no transform, or whose transform has been destroyed since.
    // Scale is not written.
    for (size_t n = 1; n < constant.skeletonBindingsCount && n < pose.m_Count; ++n)
        if (Transform* transform = constant.skeletonBindings[n])
        {
            const ::math::xform& x = pose.m_X[uint32_t(n)];
            transform->SetLocalPositionOnCompareWithoutNotification(BindingVector3(x.t));
            transform->SetLocalRotationOnCompareWithoutNotification(BindingQuaternionNormalized(x.q));
        }
}

// The second half of a write: the functions above set values and change flags silently, and this
// sends what they gathered below the root. It must follow them, on the main thread, or the rest of
// the engine does not hear of the new pose.
void SetTransformPropertyApplyMainThread(Transform& root, const AnimatorGenericBindingConstant*, const AvatarBindingConstant*)
{
    root.SendTransformChangedToModifiedTransforms();
}

// Takes the global pose because a flattened transform has no bone parents that would add their
// part to a local one.
void SetFlattenedSkeletonTransformsMainThread(const AvatarBindingConstant& avatarBindings, const AnimatorGenericBindingConstant* constant,
                                              const skeleton::SkeletonPose& globalPose)
{
    for (size_t i = 0; i < avatarBindings.exposedTransformCount; ++i)
    {
        const ExposedTransform& exposed = avatarBindings.exposedTransforms[i];
        // A transform destroyed after binding is null here, and the node may lie outside a shorter
        // pose; either way the entry is passed over.
        if (exposed.transform == nullptr || exposed.skeletonIndexForUpdateTransform < 0 || uint32_t(exposed.skeletonIndexForUpdateTransform) >= globalPose.m_Count)
            continue;
        const ::math::xform& x = globalPose.m_X[uint32_t(exposed.skeletonIndexForUpdateTransform)];
        exposed.transform->SetPositionAndRotationSafe(BindingVector3(x.t), BindingQuaternionNormalized(x.q));
        // Scale is written just where it is animated, so a scale set by other means on the
        // remaining transforms is kept. Without a generic constant there are no flags and no scale
        // is written.
        if (constant != nullptr && constant->exposedTransformScaleFlags != nullptr && constant->exposedTransformScaleFlags[i])
        {
            const Transform* parent = exposed.transform->GetParent();
            const Vector3f parentScale = parent != nullptr ? parent->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            // The pose's scale is global while the transform stores a local one, so the parent's
            // scale is divided out for each axis: 3 under a parent scaled by 2 is stored as 1.5.
            exposed.transform->SetLocalScale(Vector3f(x.s.x / parentScale.x, x.s.y / parentScale.y, x.s.z / parentScale.z));
        }
    }
}

// Tells whether SetGenericRootTransformPropertyValues would have a channel to write. Once root
// motion is applied, position and rotation channels no longer count, so a root with just those two
// gives false, and one with a scale channel gives true.
bool HasGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, bool rootMotionApplied)
{
    if (rootMotionApplied || (constant.rootPositionIndex == -1 && constant.rootRotationIndex == -1))
        return constant.rootScaleIndex != -1;
    return true;
}

void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant, const ValueArray& values, Transform& root, bool rootMotionApplied)
{
    // Root motion has already moved the root in that case, and writing the clip's position and
    // rotation would undo it. Scale is not part of root motion and is written in both cases.
    if (!rootMotionApplied)
    {
        if (constant.rootPositionIndex != -1 && uint32_t(constant.rootPositionIndex) < values.m_PositionCount)
            WriteTransformChannel(root, 0, values, uint32_t(constant.rootPositionIndex));
        if (constant.rootRotationIndex != -1 && uint32_t(constant.rootRotationIndex) < values.m_QuaternionCount)
            WriteTransformChannel(root, 1, values, uint32_t(constant.rootRotationIndex));
    }
    if (constant.rootScaleIndex != -1 && uint32_t(constant.rootScaleIndex) < values.m_ScaleCount)
        WriteTransformChannel(root, 2, values, uint32_t(constant.rootScaleIndex));
    // Sent even if no channel was written, so silent changes made earlier below the root are told
    // here too.
    root.SendTransformChangedToModifiedTransforms();
}

// --- Object lifetime -----------------------------------------------------------------------

void RegisterAvatarBindingObjects(AvatarBindingConstant* constant)
{
    // The two creation modes fill different arrays, and the loop over the other one has a count of
    // 0.
    for (size_t i = 0; i < constant->skeletonBindingsCount; ++i)
        AddEventOnce(constant->skeletonBindings[i], &AvatarBindingCallback, constant);
    for (size_t i = 0; i < constant->exposedTransformCount; ++i)
        AddEventOnce(constant->exposedTransforms[i].transform, &AvatarBindingCallback, constant);
}

void UnregisterAvatarBindingObjects(AvatarBindingConstant* constant)
{
    if (constant == nullptr)
        return;
    for (size_t i = 0; i < constant->skeletonBindingsCount; ++i)
        RemoveEventIfAny(constant->skeletonBindings[i], &AvatarBindingCallback, constant);
    for (size_t i = 0; i < constant->exposedTransformCount; ++i)
        RemoveEventIfAny(constant->exposedTransforms[i].transform, &AvatarBindingCallback, constant);
}

// Accepts null and can be called again: an object whose event is already gone is passed over, and
// so are targets set to null by the callback.
void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant* constant)
{
    if (constant == nullptr)
        return;
    for (size_t i = 0; i < constant->transformCurveCount; ++i)
        RemoveEventIfAny(constant->transformCurves[i].targetObject, &GenericBindingCallback, constant);
    for (size_t i = 0; i < constant->floatCurveCount; ++i)
        RemoveEventIfAny(constant->floatCurves[i].targetObject, &GenericBindingCallback, constant);
    for (size_t i = 0; i < constant->pptrCurveCount; ++i)
        RemoveEventIfAny(constant->pptrCurves[i].targetObject, &GenericBindingCallback, constant);
}

// Entries are set to null and not taken out. The skeleton bindings are indexed by node and the
// scale flags by exposed transform, so removing an entry would shift all that follow.
void InvalidateAvatarBindingObject(AvatarBindingConstant* constant, const Object* object)
{
    for (size_t i = 0; i < constant->skeletonBindingsCount; ++i)
        if (constant->skeletonBindings[i] == object)
            constant->skeletonBindings[i] = nullptr;
    for (size_t i = 0; i < constant->exposedTransformCount; ++i)
        if (constant->exposedTransforms[i].transform == object)
            constant->exposedTransforms[i].transform = nullptr;
}

void AvatarBindingCallback(void* userData, Object* sender, int eventCode)
{
    // The sender is about to go, so the bindings drop their pointers now. Other events are
    // ignored, and the event needs no removal as it goes with its object.
    if (eventCode == kWillDestroyEvent)
        InvalidateAvatarBindingObject(static_cast<AvatarBindingConstant*>(userData), sender);
}

void GenericBindingCallback(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    AnimatorGenericBindingConstant* constant = static_cast<AnimatorGenericBindingConstant*>(userData);
    // A float or reference curve's slot is its index in the array, so these can be reset
    // completely, type included, without moving any other value.
    ClearCurvesOf(constant->floatCurves, constant->floatCurveCount, sender);
    ClearCurvesOf(constant->pptrCurves, constant->pptrCurveCount, sender);
    // The channel keeps its attribute, so the slots of later channels are still counted right.
    for (size_t i = 0; i < constant->transformCurveCount; ++i)
        if (constant->transformCurves[i].targetObject == sender)
            constant->transformCurves[i].targetObject = nullptr;
}
}
}
