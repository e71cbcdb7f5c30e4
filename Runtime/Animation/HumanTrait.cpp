/*
 * Numbers the humanoid's bones and muscles for callers and translates between that numbering and
 * the body and hand libraries, where each hand counts from zero. A conversion picks the body, left
 * or right range by index, subtracts the range's first index, asks the library and adds the base
 * back. Default muscle ranges are found by going from muscle to bone and back to the axis. The
 * avatar queries first need a human whose skeleton has nodes. The two name lists are the only
 * changing state, and just their getters depend on InitializeClass having run.
 */
#include "Runtime/Animation/HumanTrait.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/Utilities/AssertOrReturn.h"

// Both pointers are null until InitializeClass and again after CleanupClass, which is what the
// getters test.
std::vector<std::string>* HumanTrait::m_BoneName = nullptr;
std::vector<std::string>* HumanTrait::m_MuscleName = nullptr;

namespace
{
    // Body bones 0-23; finger bones 24 + 3·finger + phalange per hand.
    const int kHumanTraitParent[HumanTrait::kBoneCount] = {
        -1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 8, 8, 11, 12, 13, 14, 15, 16, 5, 6, 10, 10, 10,
        17, 24, 25, 17, 27, 28, 17, 30, 31, 17, 33, 34, 17, 36, 37,
        18, 39, 40, 18, 42, 43, 18, 45, 46, 18, 48, 49, 18, 51, 52,
    };

    // The human of an avatar whose human skeleton has nodes, else null.
    const kinetra::human::Human* HumanWithNodes(const Avatar& avatar)
    {
        // Each pointer is tested before it is followed, so an avatar without an asset, human or
        // skeleton gives null instead of a null read.
        const kinetra::animation::AvatarConstant* constant = avatar.GetAsset();
        if (constant == nullptr || constant->m_Human.IsNull())
            return nullptr;
        const kinetra::human::Human* human = constant->m_Human.Get();
        if (human->m_Skeleton.IsNull() || human->m_Skeleton->m_Count == 0)
            return nullptr;
        return human;
    }
}

void HumanTrait::InitializeClass()
{
    // Idempotent: a second start-up rebuilds the lists instead of leaking them.
    CleanupClass();
    m_MuscleName = ORLIM_NEW(std::vector<std::string>, kMemAnimation)();
    m_MuscleName->reserve(kMuscleCount);
    for (int i = 0; i < kMuscleCount; ++i)
    {
        // Muscle 60 is left finger entry 8 and muscle 72 right finger entry 0. Pushing in index
        // order makes the list position the muscle number.
        if (i < kFirstLeftFingerMuscle)
            m_MuscleName->push_back(Body::GetMuscleName(i));
        else if (i < kFirstRightFingerMuscle)
            m_MuscleName->push_back(GetFingerMuscleName(i - kFirstLeftFingerMuscle, true));
        else
            m_MuscleName->push_back(GetFingerMuscleName(i - kFirstRightFingerMuscle, false));
    }
    m_BoneName = ORLIM_NEW(std::vector<std::string>, kMemAnimation)();
    m_BoneName->reserve(kBoneCount);
    for (int i = 0; i < kBoneCount; ++i)
    {
        // The same split for bones: index 40 becomes right finger entry 1.
        if (i < kFirstLeftFingerBone)
            m_BoneName->push_back(Body::GetBoneName(i));
        else if (i < kFirstRightFingerBone)
            m_BoneName->push_back(GetFingerName(i - kFirstLeftFingerBone, true));
        else
            m_BoneName->push_back(GetFingerName(i - kFirstRightFingerBone, false));
    }
}

void HumanTrait::CleanupClass()
{
    ORLIM_DELETE(m_MuscleName, kMemAnimation);
    ORLIM_DELETE(m_BoneName, kMemAnimation);
    // Without the reset, a later CleanupClass or InitializeClass would delete the lists twice.
    m_MuscleName = nullptr;
    m_BoneName = nullptr;
}

std::vector<std::string> HumanTrait::GetMuscleName()
{
    AssertOrReturnValue(m_MuscleName != nullptr, std::vector<std::string>());
    return *m_MuscleName;
}

std::vector<std::string> HumanTrait::GetBoneName()
{
    AssertOrReturnValue(m_BoneName != nullptr, std::vector<std::string>());
    return *m_BoneName;
}

std::string HumanTrait::Body::GetBoneName(int i) { return kinetra::human::BoneName(uint32_t(i)); }
std::string HumanTrait::Body::GetMuscleName(int i) { return kinetra::human::MuscleName(uint32_t(i)); }

std::string HumanTrait::GetFingerMuscleName(int i, bool left)
{
    std::string name = left ? "Left " : "Right ";
    // The unsigned cast turns a negative i into a large number, so anything outside 0 to 19 gives
    // just the side prefix. Each finger has four muscles: i = 7 is finger 1, degree of freedom 3.
    if (uint32_t(i) < 20u)
    {
        name += kinetra::hand::FingerName(uint32_t(i) / 4);
        name += ' ';
        name += kinetra::hand::FingerDoFName(uint32_t(i) % 4);
    }
    return name;
}

std::string HumanTrait::GetFingerName(int i, bool left)
{
    std::string name = left ? "Left " : "Right ";
    // Three phalanges per finger: i = 7 is finger 2, phalange 1.
    if (uint32_t(i) < 15u)
    {
        name += kinetra::hand::FingerName(uint32_t(i) / 3);
        name += ' ';
        name += kinetra::hand::PhalangeName(uint32_t(i) % 3);
    }
    return name;
}

int HumanTrait::BoneFromMuscle(int muscle)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return -1;
    if (muscle < kFirstLeftFingerMuscle)
        return kinetra::human::BoneFromMuscle(muscle);
    const bool left = muscle < kFirstRightFingerMuscle;
    const int bone = kinetra::hand::BoneFromMuscle(muscle - (left ? kFirstLeftFingerMuscle : kFirstRightFingerMuscle));
    // The hand's -1 is passed on before the base is added; otherwise a right-hand miss would come
    // out as 38, a left finger bone.
    return bone == -1 ? -1 : (left ? kFirstLeftFingerBone : kFirstRightFingerBone) + bone;
}

int HumanTrait::MuscleFromBone(int bone, int dof)
{
    // A finger bone in range can still give -1 further down, when the hand has no muscle for that
    // axis.
    if (dof < 0 || dof > 2 || bone < 0 || bone >= kBoneCount)
        return -1;
    if (bone < kFirstLeftFingerBone)
        return kinetra::human::MuscleFromBone(bone, dof);
    const bool left = bone < kFirstRightFingerBone;
    const int muscle = kinetra::hand::MuscleFromBone(bone - (left ? kFirstLeftFingerBone : kFirstRightFingerBone), dof);
    return muscle == -1 ? -1 : (left ? kFirstLeftFingerMuscle : kFirstRightFingerMuscle) + muscle;
}

namespace
{
    // The axes setup entry of a muscle's bone and which of its three degrees of freedom
    // the muscle drives; null outside the muscles.
    const kinetra::skeleton::SetupAxesInfo* MuscleAxes(int muscle, int& axis)
    {
        const int bone = HumanTrait::BoneFromMuscle(muscle);
        if (bone < 0)
            return nullptr;
        // The condition does the search: it maps the bone back to a muscle for axes 0 to 2 and
        // stops where this muscle comes out. With no match axis ends at 3.
        for (axis = 0; axis < 3 && HumanTrait::MuscleFromBone(bone, axis) != muscle; ++axis)
        {
        }
        if (axis == 3)
            return nullptr;
        if (bone < HumanTrait::kFirstLeftFingerBone)
            return &kinetra::human::GetAxeInfo(uint32_t(bone));
        const int first = bone < HumanTrait::kFirstRightFingerBone ? HumanTrait::kFirstLeftFingerBone : HumanTrait::kFirstRightFingerBone;
        // Both hands share one table, so bones 24 and 39 read the same entry.
        return &kinetra::hand::GetAxeInfo(bone - first);
    }
}

float HumanTrait::GetMuscleDefaultMin(int muscle)
{
    int axis = 0;
    const kinetra::skeleton::SetupAxesInfo* info = MuscleAxes(muscle, axis);
    // axis may be 3 when info is null, so the null test has to come before the indexing.
    return info != nullptr ? info->m_Min[axis] : 0.0f;
}

float HumanTrait::GetMuscleDefaultMax(int muscle)
{
    int axis = 0;
    const kinetra::skeleton::SetupAxesInfo* info = MuscleAxes(muscle, axis);
    return info != nullptr ? info->m_Max[axis] : 0.0f;
}

int HumanTrait::GetParent(int bone)
{
    // -1 stands both for the root, bone 0, and for an index out of range. Finger chains lead
    // inwards: 26, 25, 24, then body bone 17.
    return uint32_t(bone) < uint32_t(kBoneCount) ? kHumanTraitParent[bone] : -1;
}

bool HumanTrait::RequiredBone(int bone)
{
    // The range test comes first because shifting by a negative or too large count is undefined.
    // It also means finger bones are never required.
    return uint32_t(bone) < 24u && ((kinetra::human::kRequiredBonesMask >> bone) & 1) != 0;
}

int HumanTrait::RequiredBoneCount()
{
    int count = 0;
    for (int bone = 0; bone < 24; ++bone)
        count += RequiredBone(bone) ? 1 : 0;
    return count;
}

int HumanTrait::GetBoneId(const Avatar& avatar, int bone)
{
    const kinetra::human::Human* human = HumanWithNodes(avatar);
    if (bone < 0 || bone >= kBoneCount || human == nullptr)
        return -1;
    if (bone < kFirstLeftFingerBone)
        return human->m_HumanBoneIndex[bone];
    const bool left = bone < kFirstRightFingerBone;
    const kinetra::hand::Hand* hand = left ? human->m_LeftHand.Get() : human->m_RightHand.Get();
    // A human may lack this hand, and then none of its finger bones has a node.
    if (hand == nullptr)
        return -1;
    // Bone 41 reads entry 2 of the right hand.
    return hand->m_HandBoneIndex[bone - (left ? kFirstLeftFingerBone : kFirstRightFingerBone)];
}

int HumanTrait::GetColliderId(const Avatar& avatar, int bone)
{
    const kinetra::human::Human* human = HumanWithNodes(avatar);
    // Collider entries are read for body bones only, so a finger bone gives -1 and HasCollider
    // reports false.
    if (uint32_t(bone) >= 24u || human == nullptr)
        return -1;
    return human->m_ColliderIndex[bone];
}

bool HumanTrait::HasCollider(const Avatar& avatar, int bone)
{
    return GetColliderId(avatar, bone) != -1;
}
