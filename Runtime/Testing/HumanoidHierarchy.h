#pragma once

// A T-pose humanoid of game objects with known coordinates: a root "Hero", then 24 body
// bones and 15 finger bones per hand, each transform named after its bone with a "B_"
// prefix and no blanks, facing +Z with its right side towards +X. The description maps
// every bone and carries every transform's local pose. Test programs, benchmarks, fuzz
// seeds and the sample game's writer (which lays its walker out from it) only.

#include <string>
#include <vector>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanDescription.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"

struct HumanoidHierarchy
{
    Orlim::GameObject* root = nullptr;
    std::vector<Transform*> bones; // by human bone index, 54 (24 without fingers)
    HumanDescription description;

    static std::string TransformName(int bone)
    {
        std::string name = "B_";
        const std::string human = HumanTrait::GetBoneName()[size_t(bone)];
        for (char c : human)
            if (c != ' ')
                name += c;
        return name;
    }

    // Without fingers the hierarchy holds the root and the 24 body bones only.
    explicit HumanoidHierarchy(const char* rootName = "Hero", bool fingers = true)
    {
        // Global positions per body bone, parents by human bone.
        struct Body { float x, y, z; };
        const Body kBody[24] = {
            {0, 1.0f, 0},                                       // Hips
            {-0.1f, 0.95f, 0}, {0.1f, 0.95f, 0},                // upper legs
            {-0.1f, 0.5f, 0}, {0.1f, 0.5f, 0},                  // lower legs
            {-0.1f, 0.08f, 0}, {0.1f, 0.08f, 0},                // feet
            {0, 1.1f, 0}, {0, 1.3f, 0}, {0, 1.5f, 0}, {0, 1.6f, 0}, // spine, chest, neck, head
            {-0.05f, 1.45f, 0}, {0.05f, 1.45f, 0},              // shoulders
            {-0.18f, 1.45f, 0}, {0.18f, 1.45f, 0},              // upper arms
            {-0.45f, 1.45f, 0}, {0.45f, 1.45f, 0},              // lower arms
            {-0.7f, 1.45f, 0}, {0.7f, 1.45f, 0},                // hands
            {-0.1f, 0.02f, 0.12f}, {0.1f, 0.02f, 0.12f},        // toes
            {-0.03f, 1.7f, 0.08f}, {0.03f, 1.7f, 0.08f},        // eyes
            {0, 1.6f, 0.05f},                                   // jaw
        };
        const float kBase[5][3] = {{0.03f, -0.01f, 0.04f}, {0.09f, 0, 0.03f}, {0.095f, 0, 0.01f}, {0.09f, 0, -0.01f}, {0.08f, 0, -0.03f}};
        std::vector<Vector3f> global(HumanTrait::kBoneCount);
        for (int b = 0; b < 24; ++b)
            global[size_t(b)] = Vector3f(kBody[b].x, kBody[b].y, kBody[b].z);
        for (int side = 0; side < 2; ++side)
        {
            const float out = side == 0 ? -1.0f : 1.0f;
            const Vector3f wrist = global[side == 0 ? 17u : 18u];
            const int first = side == 0 ? HumanTrait::kFirstLeftFingerBone : HumanTrait::kFirstRightFingerBone;
            for (int f = 0; f < 5; ++f)
            {
                const Vector3f base = wrist + Vector3f(out * kBase[f][0], kBase[f][1], kBase[f][2]);
                global[size_t(first + 3 * f)] = base;
                global[size_t(first + 3 * f + 1)] = base + Vector3f(out * 0.04f, 0, 0);
                global[size_t(first + 3 * f + 2)] = base + Vector3f(out * 0.065f, 0, 0);
            }
        }
        root = &CreateGameObject(rootName, "Transform", nullptr);
        Transform* rootTransform = root->QueryComponent<Transform>();
        AddSkeletonBone(*rootTransform);
        const int boneCount = fingers ? int(HumanTrait::kBoneCount) : 24;
        bones.resize(size_t(boneCount));
        for (int b = 0; b < boneCount; ++b)
        {
            Orlim::GameObject& bone = CreateGameObject(TransformName(b).c_str(), "Transform", nullptr);
            Transform* transform = bone.QueryComponent<Transform>();
            const int parent = HumanTrait::GetParent(b);
            transform->SetParent(parent < 0 ? rootTransform : bones[size_t(parent)]);
            transform->SetLocalPosition(parent < 0 ? global[size_t(b)] : global[size_t(b)] - global[size_t(parent)]);
            bones[size_t(b)] = transform;
            HumanBone human(HumanTrait::GetBoneName()[size_t(b)]);
            human.m_BoneName = TransformName(b);
            description.m_Human.push_back(human);
            AddSkeletonBone(*transform);
        }
    }
    ~HumanoidHierarchy() { DestroyObjectHighLevel(root, true); }

    Transform& Root() const { return *root->QueryComponent<Transform>(); }

    void AddSkeletonBone(const Transform& transform)
    {
        SkeletonBone bone;
        bone.m_Name = transform.GetName();
        bone.m_Position = transform.GetLocalPosition();
        bone.m_Rotation = transform.GetLocalRotation();
        bone.m_Scale = transform.GetLocalScale();
        description.m_Skeleton.push_back(bone);
    }

    HumanBone* FindHumanBone(const char* humanName)
    {
        for (HumanBone& bone : description.m_Human)
            if (bone.m_HumanName == humanName)
                return &bone;
        return nullptr;
    }
};

// An avatar made by the class factory and destroyed with its holder.
struct TestAvatar
{
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    TestAvatar() = default;
    TestAvatar(const TestAvatar&) = delete;
    ~TestAvatar() { DestroySingleObject(avatar); }
    Avatar* operator->() const { return avatar; }
};
