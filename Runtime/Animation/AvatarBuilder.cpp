#include "Runtime/Animation/AvatarBuilder.h"

#include <algorithm>
#include <cmath>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanDescription.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/TableOfStrings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/chainedallocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace
{
    const float kBuilderDegToRad = 0.0174532924f;

    bool PassesNameFilter(const AvatarBuilder::NameFilter& filter, const char* name)
    {
        return filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end();
    }

    const Transform& TopmostOf(const Transform& transform)
    {
        const Transform* top = &transform;
        while (top->GetParent() != nullptr)
            top = top->GetParent();
        return *top;
    }

    void CollectChildren(Transform& transform, std::string& path, AvatarBuilder::NamedTransforms& list, const AvatarBuilder::NameFilter& filter)
    {
        if (PassesNameFilter(filter, transform.GetName()))
            list.push_back({transform.GetName(), path, &transform});
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
        {
            Transform& child = transform.GetChild(i);
            const size_t length = path.size();
            AppendTransformPath(path, child.GetName());
            CollectChildren(child, path, list, filter);
            path.resize(length);
        }
    }

    // The description's first human bone of that human name, or null.
    const HumanBone* FindHumanBone(const HumanDescription& description, const std::string& humanName)
    {
        for (const HumanBone& bone : description.m_Human)
            if (bone.m_HumanName == humanName)
                return &bone;
        return nullptr;
    }

    const AvatarBuilder::NamedTransform* FindNamed(const AvatarBuilder::NamedTransforms& list, const std::string& name)
    {
        for (const AvatarBuilder::NamedTransform& entry : list)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    math::xform LocalXform(const Transform& transform)
    {
        const Vector3f& t = transform.GetLocalPosition();
        const Quaternionf& q = transform.GetLocalRotation();
        const Vector3f& s = transform.GetLocalScale();
        return math::xform(math::float4(t.x, t.y, t.z, 0.0f), math::float4(q.x, q.y, q.z, q.w), math::float4(s.x, s.y, s.z, 1.0f));
    }

    math::xform SkeletonBoneXform(const SkeletonBone& bone)
    {
        return math::xform(math::float4(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z, 0.0f),
                           math::float4(bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w),
                           math::float4(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z, 1.0f));
    }

    // Everything one build makes, in its own allocator; released when the build ends.
    struct AvatarBuild
    {
        kinetra::memory::ChainedAllocator allocator{30720};
        TOSVector tos;
        kinetra::skeleton::Skeleton* avatarSkeleton = nullptr;
        kinetra::skeleton::SkeletonPose* avatarPose = nullptr;
        kinetra::skeleton::SkeletonPose* globalPose = nullptr;
        kinetra::skeleton::SkeletonPose* defaultPose = nullptr;
        kinetra::human::Human* human = nullptr;
        kinetra::skeleton::Skeleton* rootMotionSkeleton = nullptr;
        kinetra::skeleton::SkeletonPose* rootMotionPose = nullptr;
        int32_t rootMotionIndex = -1;
        math::xform rootMotionX;
    };

    // The first of the first count nodes with that id, or −1.
    int32_t FindFilledNode(const kinetra::skeleton::Skeleton* skeleton, uint32_t count, uint32_t id)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (skeleton->m_ID[i] == id)
                return int32_t(i);
        return -1;
    }

    void ApplyLimit(const HumanBone* bone, const kinetra::skeleton::Skeleton* skeleton, int32_t node)
    {
        if (bone == nullptr || !bone->m_Limit.m_Modified || node < 0 || uint32_t(node) >= skeleton->m_Count)
            return;
        const int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
        if (axesId < 0 || uint32_t(axesId) >= skeleton->m_AxesCount)
            return;
        math::Limit& limit = skeleton->m_AxesArray[uint32_t(axesId)].m_Limit;
        const SkeletonBoneLimit& from = bone->m_Limit;
        limit.m_Min = math::float4(from.m_Min.x * kBuilderDegToRad, from.m_Min.y * kBuilderDegToRad, from.m_Min.z * kBuilderDegToRad, 0.0f);
        limit.m_Max = math::float4(from.m_Max.x * kBuilderDegToRad, from.m_Max.y * kBuilderDegToRad, from.m_Max.z * kBuilderDegToRad, 0.0f);
    }

    // Steps of the humanoid build; an empty result means the human was made.
    std::string BuildHuman(AvatarBuild& build, const AvatarBuilder::NamedTransforms& list, const HumanDescription& description)
    {
        using namespace kinetra;
        const skeleton::Skeleton* avatar = build.avatarSkeleton;
        const uint32_t count = avatar->m_Count;
        std::vector<int32_t> maps[3] = {std::vector<int32_t>(count, -1), std::vector<int32_t>(count, -1), std::vector<int32_t>(count, -1)};
        uint32_t handCounts[3] = {0, 0, 0};
        const int boneCounts[3] = {HumanTrait::Body::GetBoneCount(), HumanTrait::LeftFinger::GetBoneCount(), HumanTrait::RightFinger::GetBoneCount()};
        std::vector<const HumanBone*> described[3];
        for (int part = 0; part < 3; ++part)
        {
            for (int b = 0; b < boneCounts[part]; ++b)
            {
                const std::string name = part == 0 ? HumanTrait::Body::GetBoneName(b) : HumanTrait::GetFingerName(b, part == 1);
                const HumanBone* bone = FindHumanBone(description, name);
                described[part].push_back(bone);
                if (bone == nullptr || bone->m_BoneName.empty())
                    continue;
                for (uint32_t j = 0; j < count; ++j)
                {
                    if (list[j].name != bone->m_BoneName)
                        continue;
                    maps[part][j] = b;
                    ++handCounts[part];
                }
            }
        }
        int32_t hips = -1;
        for (uint32_t j = 0; j < count; ++j)
            if (maps[0][j] == 0)
                hips = int32_t(j);
        if (hips < 0)
            return Format("Transform '%s' for human bone '%s' not found", described[0][0] != nullptr ? described[0][0]->m_BoneName.c_str() : "",
                          HumanTrait::Body::GetBoneName(0).c_str());
        const int32_t hipsParent = avatar->m_Node[uint32_t(hips)].m_ParentId;
        if (hipsParent < 0)
            return Format("Hips bone '%s' must have a parent", list[uint32_t(hips)].name.c_str());

        // Every mapped node and its parents up to the hips. Two transforms of one name
        // can put a mapped node outside the hips' subtree: such a human would have
        // bones hanging from nothing, so it is refused.
        std::vector<bool> marked(count, false);
        uint32_t assigned = 0;
        for (uint32_t j = 0; j < count; ++j)
        {
            const bool mapped = maps[0][j] != -1 || maps[1][j] != -1 || maps[2][j] != -1;
            if (!mapped)
                continue;
            ++assigned;
            int32_t k = int32_t(j);
            for (; k != -1 && k != hips; k = avatar->m_Node[uint32_t(k)].m_ParentId)
                marked[uint32_t(k)] = true;
            if (k == -1)
                return Format("Transform '%s' is not below the hips transform '%s'; the names of the transforms that play human bones must be unique",
                              list[j].name.c_str(), list[uint32_t(hips)].name.c_str());
            marked[uint32_t(hips)] = true;
        }
        const uint32_t markedCount = uint32_t(std::count(marked.begin(), marked.end(), true));
        skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(int32_t(markedCount + 1), int32_t(assigned), build.allocator);
        humanSkeleton->m_ID[0] = avatar->m_ID[uint32_t(hipsParent)];
        humanSkeleton->m_Node[0].m_ParentId = -1;
        humanSkeleton->m_Node[0].m_AxesId = -1;
        uint32_t next = 1;
        int32_t axes = 0;
        for (uint32_t j = 0; j < count; ++j)
        {
            if (!marked[j])
                continue;
            humanSkeleton->m_ID[next] = avatar->m_ID[j];
            humanSkeleton->m_Node[next].m_ParentId = FindFilledNode(humanSkeleton, next, avatar->m_ID[uint32_t(avatar->m_Node[j].m_ParentId)]);
            const bool mapped = maps[0][j] != -1 || maps[1][j] != -1 || maps[2][j] != -1;
            humanSkeleton->m_Node[next].m_AxesId = mapped ? axes++ : -1;
            ++next;
        }

        human::Human* human = human::CreateHuman(humanSkeleton, skeleton::CreateSkeletonPose(humanSkeleton, build.allocator), 0,
                                                 humanSkeleton->m_AxesCount, build.allocator);
        hand::Hand* hands[2] = {nullptr, nullptr};
        for (int side = 0; side < 2; ++side)
            if (handCounts[side + 1] != 0)
                hands[side] = hand::CreateHand(build.allocator);
        human->m_LeftHand.Set(hands[0]);
        human->m_RightHand.Set(hands[1]);
        human->m_HasLeftHand = hands[0] != nullptr;
        human->m_HasRightHand = hands[1] != nullptr;
        for (uint32_t j = 0; j < count; ++j)
        {
            const int32_t node = skeleton::SkeletonFindNode(humanSkeleton, avatar->m_ID[j]);
            if (maps[0][j] != -1)
                human->m_HumanBoneIndex[maps[0][j]] = node;
            for (int side = 0; side < 2; ++side)
                if (maps[side + 1][j] != -1 && hands[side] != nullptr)
                    hands[side]->m_HandBoneIndex[maps[side + 1][j]] = node;
        }
        human->m_ArmTwist = description.m_ArmTwist;
        human->m_ForeArmTwist = description.m_ForeArmTwist;
        human->m_UpperLegTwist = description.m_UpperLegTwist;
        human->m_LegTwist = description.m_LegTwist;
        human->m_ArmStretch = description.m_ArmStretch;
        human->m_LegStretch = description.m_LegStretch;
        human->m_FeetSpacing = description.m_FeetSpacing;

        skeleton::SkeletonPose* humanGlobal = skeleton::CreateSkeletonPose(humanSkeleton, build.allocator);
        skeleton::SkeletonPoseCopy(avatar, build.globalPose, humanSkeleton, humanGlobal);
        humanGlobal->m_X[0] = math::xform();
        human::HumanAdjustMass(human);
        human::HumanSetupAxes(human, humanGlobal);
        human::HumanSetupCollider(human, humanGlobal);
        if (hands[0] != nullptr)
            hand::HandSetupAxes(hands[0], humanGlobal, humanSkeleton, true);
        if (hands[1] != nullptr)
            hand::HandSetupAxes(hands[1], humanGlobal, humanSkeleton, false);

        for (int b = 0; b < boneCounts[0]; ++b)
            ApplyLimit(described[0][size_t(b)], humanSkeleton, human->m_HumanBoneIndex[b]);
        for (int side = 0; side < 2; ++side)
            for (int b = 0; hands[side] != nullptr && b < boneCounts[side + 1]; ++b)
                ApplyLimit(described[side + 1][size_t(b)], humanSkeleton, hands[side]->m_HandBoneIndex[b]);
        build.human = human;
        return std::string();
    }

    void BuildRootMotion(AvatarBuild& build, const AvatarBuilder::NamedTransforms& list, const HumanDescription& description)
    {
        using namespace kinetra;
        const int root = description.m_RootMotionBoneName.empty() ? -1 : AvatarBuilder::GetIndexFromBoneName(list, 0, description.m_RootMotionBoneName);
        if (root < 0)
            return;
        const skeleton::Skeleton* avatar = build.avatarSkeleton;
        build.rootMotionX = build.globalPose->m_X[uint32_t(root)];
        std::vector<uint32_t> chain;
        for (int32_t k = root; k != -1; k = avatar->m_Node[uint32_t(k)].m_ParentId)
            chain.push_back(uint32_t(k));
        std::reverse(chain.begin(), chain.end());
        skeleton::Skeleton* rootSkeleton = skeleton::CreateSkeleton(int32_t(chain.size()), 0, build.allocator);
        for (uint32_t k = 0; k < chain.size(); ++k)
        {
            rootSkeleton->m_ID[k] = avatar->m_ID[chain[k]];
            rootSkeleton->m_Node[k].m_ParentId = int32_t(k) - 1;
            rootSkeleton->m_Node[k].m_AxesId = -1;
        }
        // Stored avatars always hold a pose for this skeleton: it is given the avatar pose.
        build.rootMotionPose = skeleton::CreateSkeletonPose(rootSkeleton, build.allocator);
        skeleton::SkeletonPoseCopy(avatar, build.avatarPose, rootSkeleton, build.rootMotionPose);
        build.rootMotionSkeleton = rootSkeleton;
        build.rootMotionIndex = root;
    }
}

// --- Hierarchy collection ---------------------------------------------------------------

void AvatarBuilder::GetAllChildren(Transform& transform, NamedTransforms& list, const NameFilter& filter)
{
    std::string path = CalculateTransformPath(transform, &TopmostOf(transform));
    CollectChildren(transform, path, list, filter);
}

void AvatarBuilder::GetAllParent(Transform& transform, NamedTransforms& list, const NameFilter& filter, bool includeSelf)
{
    std::vector<Transform*> ancestors;
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        ancestors.push_back(parent);
    const Transform& top = TopmostOf(transform);
    for (size_t i = ancestors.size(); i-- > 0;)
        if (PassesNameFilter(filter, ancestors[i]->GetName()))
            list.push_back({ancestors[i]->GetName(), CalculateTransformPath(*ancestors[i], &top), ancestors[i]});
    if (includeSelf && PassesNameFilter(filter, transform.GetName()))
        list.push_back({transform.GetName(), CalculateTransformPath(transform, &top), &transform});
}

bool AvatarBuilder::RemoveAllNoneHumanLeaf(NamedTransforms& list, const HumanDescription& description)
{
    bool removed = false;
    for (size_t i = 0; i < list.size();)
    {
        const Transform& transform = *list[i].transform;
        bool leaf = true;
        for (int c = 0; leaf && c < transform.GetChildrenCount(); ++c)
            leaf = FindNamed(list, transform.GetChild(c).GetName()) == nullptr;
        bool human = false;
        for (const HumanBone& bone : description.m_Human)
            human = human || bone.m_BoneName == list[i].name;
        if (leaf && !human)
        {
            list.erase(list.begin() + std::ptrdiff_t(i));
            removed = true;
        }
        else
            ++i;
    }
    return removed;
}

int AvatarBuilder::GetIndexFromBoneName(const NamedTransforms& list, size_t first, const std::string& name)
{
    for (size_t i = first; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i - first);
    return -1;
}

Transform* AvatarBuilder::GetTransform(int humanBone, const HumanDescription& description, const NamedTransforms& list,
                                       const std::vector<std::string>& boneNames)
{
    if (humanBone < 0 || size_t(humanBone) >= boneNames.size())
        return nullptr;
    const HumanBone* bone = FindHumanBone(description, boneNames[size_t(humanBone)]);
    const NamedTransform* entry = bone != nullptr ? FindNamed(list, bone->m_BoneName) : nullptr;
    return entry != nullptr ? entry->transform : nullptr;
}

Transform* AvatarBuilder::GetHipsNode(const HumanDescription& description, const NamedTransforms& list)
{
    return GetTransform(0, description, list, std::vector<std::string>(1, HumanTrait::Body::GetBoneName(0)));
}

Transform* AvatarBuilder::GetRootMotionNode(const HumanDescription& description, const NamedTransforms& list)
{
    const NamedTransform* entry = FindNamed(list, description.m_RootMotionBoneName);
    return entry != nullptr ? entry->transform : nullptr;
}

// --- Validation ---------------------------------------------------------------------------

bool AvatarBuilder::IsValidHumanDescription(const HumanDescription& description, std::string& message)
{
    for (int b = 0; b < HumanTrait::Body::GetBoneCount(); ++b)
    {
        if (!HumanTrait::RequiredBone(b))
            continue;
        const std::string name = HumanTrait::Body::GetBoneName(b);
        if (FindHumanBone(description, name) == nullptr)
        {
            message = Format("Required human bone '%s' not found", name.c_str());
            return false;
        }
    }
    const std::vector<HumanBone>& bones = description.m_Human;
    for (size_t j = 0; j < bones.size(); ++j)
    {
        if (bones[j].m_BoneName.empty())
            continue;
        for (size_t k = j + 1; k < bones.size(); ++k)
            if (bones[k].m_HumanName == bones[j].m_HumanName)
            {
                message = Format("Found duplicate human bone '%s' with transform '%s' and '%s'", bones[j].m_HumanName.c_str(), bones[k].m_BoneName.c_str(),
                                 bones[j].m_BoneName.c_str());
                return false;
            }
    }
    for (size_t l = 0; l < bones.size(); ++l)
    {
        if (bones[l].m_BoneName.empty())
            continue;
        for (size_t k = l + 1; k < bones.size(); ++k)
            if (bones[k].m_BoneName == bones[l].m_BoneName)
            {
                message = Format("Found duplicate transform '%s' for human bone '%s' and '%s'", bones[l].m_BoneName.c_str(), bones[k].m_HumanName.c_str(),
                                 bones[l].m_HumanName.c_str());
                return false;
            }
    }
    return true;
}

bool AvatarBuilder::IsValidHuman(const HumanDescription& description, const NamedTransforms& list, std::string& message)
{
    for (int b = 0; b < HumanTrait::Body::GetBoneCount(); ++b)
    {
        if (!HumanTrait::RequiredBone(b))
            continue;
        const std::string name = HumanTrait::Body::GetBoneName(b);
        const HumanBone* bone = FindHumanBone(description, name);
        if (bone == nullptr)
        {
            message = Format("Required human bone '%s' not found", name.c_str());
            return false;
        }
        if (FindNamed(list, bone->m_BoneName) == nullptr)
        {
            message = Format("Transform '%s' for human bone '%s' not found", bone->m_BoneName.c_str(), name.c_str());
            return false;
        }
    }
    if (Transform* hips = GetHipsNode(description, list))
    {
        Transform* parent = hips->GetParent();
        if (parent == nullptr)
        {
            message = Format("Hips bone '%s' must have a parent", hips->GetName());
            return false;
        }
        if (FindNamed(list, parent->GetName()) == nullptr)
        {
            message = Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton", parent->GetName());
            return false;
        }
    }
    const std::vector<std::string> names = HumanTrait::GetBoneName();
    for (int j = 0; j < HumanTrait::kBoneCount; ++j)
    {
        Transform* bone = GetTransform(j, description, list, names);
        if (bone == nullptr)
            continue;
        int parent = HumanTrait::GetParent(j);
        while (parent != -1 && !HumanTrait::RequiredBone(parent))
            parent = HumanTrait::GetParent(parent);
        if (parent == -1)
            continue;
        Transform* ancestor = GetTransform(parent, description, list, names);
        if (ancestor != nullptr && !IsChildOrSameTransform(bone, ancestor))
        {
            message = Format("Transform '%s' is not an ancestor of '%s'", ancestor->GetName(), bone->GetName());
            return false;
        }
    }
    return true;
}

std::string AvatarBuilder::GenerateAvatarMap(Orlim::GameObject& gameObject, NamedTransforms& list, const HumanDescription& description,
                                             AvatarType avatarType, bool useSkeletonFilter)
{
    std::string message;
    if (avatarType == kHumanoid && !IsValidHumanDescription(description, message))
        return message;
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return Format("Transform '%s' for human bone '%s' not found", gameObject.GetName(), HumanTrait::Body::GetBoneName(0).c_str());
    NamedTransforms all;
    GetAllChildren(*root, all, NameFilter());
    if (avatarType == kHumanoid && GetHipsNode(description, all) == nullptr)
    {
        const HumanBone* hips = FindHumanBone(description, HumanTrait::Body::GetBoneName(0));
        return Format("Transform '%s' for human bone '%s' not found", hips != nullptr ? hips->m_BoneName.c_str() : "",
                      HumanTrait::Body::GetBoneName(0).c_str());
    }
    if (avatarType != kHumanoid && !description.m_RootMotionBoneName.empty() && GetRootMotionNode(description, all) == nullptr)
        return Format("Cannot find root motion transform '%s'", description.m_RootMotionBoneName.c_str());
    NameFilter filter;
    if (useSkeletonFilter)
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    list.clear();
    GetAllChildren(*root, list, filter);
    if (avatarType == kHumanoid && !IsValidHuman(description, list, message))
        return message;
    return std::string();
}

// --- Building --------------------------------------------------------------------------------

std::string AvatarBuilder::BuildAvatar(Avatar& avatar, Orlim::GameObject& gameObject, const HumanDescription& description, const Options& options)
{
    using namespace kinetra;
    NamedTransforms list;
    std::string message = GenerateAvatarMap(gameObject, list, description, options.avatarType, options.useSkeletonFilter);
    if (message.empty() && list.empty())
        message = "The avatar has no transforms";
    if (!message.empty())
        return Format("AvatarBuilder '%s': %s", gameObject.GetName(), message.c_str());

    AvatarBuild build;
    const uint32_t count = uint32_t(list.size());
    build.avatarSkeleton = skeleton::CreateSkeleton(int32_t(count), 0, build.allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t parent = -1;
        for (uint32_t k = 0; k < count && parent == -1; ++k)
            if (list[k].transform == list[i].transform->GetParent())
                parent = int32_t(k);
        build.avatarSkeleton->m_Node[i].m_ParentId = parent;
        build.avatarSkeleton->m_Node[i].m_AxesId = -1;
        build.avatarSkeleton->m_ID[i] = ProccessString(build.tos, list[i].path);
    }
    build.avatarPose = skeleton::CreateSkeletonPose(build.avatarSkeleton, build.allocator);
    build.globalPose = skeleton::CreateSkeletonPose(build.avatarSkeleton, build.allocator);
    uint32_t* nameIds = static_cast<uint32_t*>(build.allocator.Allocate(size_t(count) * 4, 4));
    for (uint32_t i = 0; i < count; ++i)
        nameIds[i] = ComputeCRC32(GetLastPathNameComponent(list[i].path).c_str());
    if (options.readLocalPose)
        ReadFromLocalTransformToSkeletonPose(build.avatarPose, list);
    const std::vector<SkeletonBone>& bones = description.m_Skeleton;
    if (!bones.empty() && bones[0].m_Name == list[0].name)
        build.avatarPose->m_X[0] = SkeletonBoneXform(bones[0]);
    for (size_t k = 1; k < bones.size(); ++k)
    {
        const int index = GetIndexFromBoneName(list, 1, bones[k].m_Name);
        if (index >= 0)
            build.avatarPose->m_X[uint32_t(index) + 1] = SkeletonBoneXform(bones[k]);
    }
    skeleton::SkeletonPoseComputeGlobal(build.avatarSkeleton, build.avatarPose, build.globalPose);
    build.defaultPose = skeleton::CreateSkeletonPose(build.avatarSkeleton, build.allocator);
    ReadFromLocalTransformToSkeletonPose(build.defaultPose, list);

    if (options.avatarType == kHumanoid)
    {
        message = BuildHuman(build, list, description);
        if (!message.empty())
            return Format("AvatarBuilder '%s': %s", gameObject.GetName(), message.c_str());
    }
    else
        BuildRootMotion(build, list, description);

    animation::AvatarConstant* constant =
        animation::CreateAvatarConstant(build.avatarSkeleton, build.avatarPose, build.defaultPose, build.human, build.rootMotionSkeleton,
                                        build.rootMotionIndex, build.rootMotionX, build.allocator);
    constant->m_RootMotionSkeletonPose.Set(build.rootMotionPose);
    constant->m_SkeletonNameIDCount = count;
    constant->m_SkeletonNameIDArray.Set(nameIds);
    avatar.SetAsset(constant, build.tos);
    return std::string();
}

void AvatarBuilder::ReadFromLocalTransformToSkeletonPose(kinetra::skeleton::SkeletonPose* pose, const NamedTransforms& list)
{
    const size_t count = std::min<size_t>(pose->m_Count, list.size());
    for (size_t i = 0; i < count; ++i)
        pose->m_X[uint32_t(i)] = LocalXform(*list[i].transform);
}

bool AvatarBuilder::TPoseMatch(const kinetra::animation::AvatarConstant& constant, const NamedTransforms& list, std::string& message)
{
    using namespace kinetra;
    if (!constant.IsHuman() || constant.m_AvatarSkeleton.IsNull())
        return true;
    const human::Human* human = constant.m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
    const skeleton::Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    memory::ChainedAllocator temporary(4096);
    skeleton::SkeletonPose* avatarPose = skeleton::CreateSkeletonPose(avatarSkeleton, temporary);
    skeleton::SkeletonPose* humanPose = skeleton::CreateSkeletonPose(humanSkeleton, temporary);
    ReadFromLocalTransformToSkeletonPose(avatarPose, list);
    skeleton::SkeletonPoseCopy(avatarSkeleton, avatarPose, humanSkeleton, humanPose);
    const skeleton::SkeletonPose* reference = human->m_SkeletonPose.Get();
    const int32_t first = human->m_HumanBoneIndex[1];
    bool match = true;
    for (uint32_t i = first < 0 ? 0u : uint32_t(first); i < humanSkeleton->m_Count && i < reference->m_Count; ++i)
    {
        const math::float4 delta = reference->m_X[i].t - humanPose->m_X[i].t;
        const float error = math::length3(delta) / human->m_Scale;
        if (!(error * 1000.0f > 1.0f))
            continue;
        const int32_t entry = i < constant.m_HumanSkeletonIndexCount ? constant.m_HumanSkeletonIndexArray[i] : -1;
        const char* name = entry >= 0 && size_t(entry) < list.size() ? list[size_t(entry)].name.c_str() : "";
        message += Format("     '%s' : position error = %f mm\n\n", name, double(error * 1000.0f));
        match = false;
    }
    return match;
}
