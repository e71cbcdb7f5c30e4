#include "Runtime/kinetra/blobvalidation.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace
{
    bool Refuse(const char* owner, const std::string& what)
    {
        ErrorString(Format("%s: %s; the data is refused", owner, what.c_str()));
        return false;
    }

    template<class T>
    bool HasElements(uint32_t count, const OffsetPtr<T>& data)
    {
        return count == 0 || !data.IsNull();
    }

    bool NodeHasAxes(const skeleton::Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_Node[uint32_t(node)].m_AxesId >= 0;
    }
}

bool IsValidValueArrayConstant(const ValueArrayConstant* constant, const char* owner)
{
    if (constant == nullptr)
        return Refuse(owner, "the value layout is missing");
    if (!HasElements(constant->m_Count, constant->m_ValueArray))
        return Refuse(owner, "the value layout has no entries for its count");
    uint32_t counts[11] = {};
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        uint32_t type = constant->m_ValueArray[i].m_Type;
        if (type == kValueTypeTrigger)
            type = kValueTypeBool;
        if (type < 11)
            ++counts[type];
    }
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        const ValueConstant& entry = constant->m_ValueArray[i];
        uint32_t type = entry.m_Type == kValueTypeTrigger ? uint32_t(kValueTypeBool) : entry.m_Type;
        const bool stored = type == kValueTypeFloat || type == kValueTypeInt || type == kValueTypeBool || type == kValueTypePosition ||
                            type == kValueTypeRotation || type == kValueTypeScale;
        if (stored && entry.m_Index >= counts[type])
            return Refuse(owner, Format("value %u of type %u has slot %u of %u", i, entry.m_Type, entry.m_Index, counts[type]));
    }
    return true;
}

bool IsValidSkeleton(const skeleton::Skeleton* skeleton, const char* owner)
{
    if (skeleton == nullptr)
        return Refuse(owner, "the skeleton is missing");
    if (!HasElements(skeleton->m_Count, skeleton->m_Node) || !HasElements(skeleton->m_Count, skeleton->m_ID) ||
        !HasElements(skeleton->m_AxesCount, skeleton->m_AxesArray))
        return Refuse(owner, "a skeleton array is missing for its count");
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const skeleton::Node& node = skeleton->m_Node[i];
        if (i == 0 ? node.m_ParentId != -1 : (node.m_ParentId < 0 || uint32_t(node.m_ParentId) >= i))
            return Refuse(owner, Format("skeleton node %u has parent %d: node 0 is the root and every parent comes before its child", i, node.m_ParentId));
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) >= skeleton->m_AxesCount))
            return Refuse(owner, Format("skeleton node %u has axes %d of %u", i, node.m_AxesId, skeleton->m_AxesCount));
    }
    return true;
}

bool IsValidSkeletonPose(const skeleton::SkeletonPose* pose, const skeleton::Skeleton* skeleton, const char* owner)
{
    if (pose == nullptr)
        return Refuse(owner, "the skeleton pose is missing");
    if (!HasElements(pose->m_Count, pose->m_X))
        return Refuse(owner, "the skeleton pose has no transforms for its count");
    if (pose->m_Count < skeleton->m_Count)
        return Refuse(owner, Format("the skeleton pose holds %u transforms for %u nodes", pose->m_Count, skeleton->m_Count));
    return true;
}

bool IsValidHand(const hand::Hand* hand, const skeleton::Skeleton* skeleton, const char* owner)
{
    if (hand == nullptr)
        return Refuse(owner, "the hand is missing");
    for (int b = 0; b < hand::s_BoneCount; ++b)
    {
        const int32_t node = hand->m_HandBoneIndex[b];
        if (node < -1 || (node >= 0 && uint32_t(node) >= skeleton->m_Count))
            return Refuse(owner, Format("finger bone %d is node %d of %u", b, node, skeleton->m_Count));
        // Finger lengths, tips and the finger solver read every mapped phalange's axes.
        if (node >= 0 && !NodeHasAxes(skeleton, node))
            return Refuse(owner, Format("finger bone %d (node %d) has no axes", b, node));
    }
    return true;
}

bool IsValidHuman(const human::Human* human, const char* owner)
{
    using namespace kinetra::human;
    if (human == nullptr)
        return Refuse(owner, "the human is missing");
    const skeleton::Skeleton* skeleton = human->m_Skeleton.Get();
    if (!IsValidSkeleton(skeleton, owner) || !IsValidSkeletonPose(human->m_SkeletonPose.Get(), skeleton, owner))
        return false;
    if (!HasElements(human->m_HandlesCount, human->m_Handles) || !HasElements(human->m_ColliderCount, human->m_ColliderArray))
        return Refuse(owner, "a human array is missing for its count");
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        const int32_t node = human->m_HumanBoneIndex[bone];
        if (node < -1 || (node >= 0 && uint32_t(node) >= skeleton->m_Count))
            return Refuse(owner, Format("human bone %s is node %d of %u", BoneName(uint32_t(bone)), node, skeleton->m_Count));
        // Posing and IK read the required bones' positions without asking.
        if (node == -1 && RequiredBone(uint32_t(bone)))
            return Refuse(owner, Format("the required human bone %s is not mapped", BoneName(uint32_t(bone))));
        const int32_t collider = human->m_ColliderIndex[bone];
        if (collider < -1 || (collider >= 0 && uint32_t(collider) >= human->m_ColliderCount))
            return Refuse(owner, Format("human bone %s has collider %d of %u", BoneName(uint32_t(bone)), collider, human->m_ColliderCount));
    }
    for (int32_t foot : {int32_t(kLeftFoot), int32_t(kRightFoot)})
        if (!NodeHasAxes(skeleton, human->m_HumanBoneIndex[foot]))
            return Refuse(owner, Format("the human bone %s has no axes", BoneName(uint32_t(foot))));
    for (uint32_t i = 0; i < human->m_HandlesCount; ++i)
    {
        const uint32_t bone = human->m_Handles[i].m_ParentHumanIndex;
        if (bone >= uint32_t(kLastBone) || human->m_HumanBoneIndex[bone] < 0 || !NodeHasAxes(skeleton, human->m_HumanBoneIndex[bone]))
            return Refuse(owner, Format("handle %u hangs on bone %u, which is not a mapped bone with axes", i, bone));
    }
    if (human->m_HasLeftHand && !IsValidHand(human->m_LeftHand.Get(), skeleton, owner))
        return false;
    if (human->m_HasRightHand && !IsValidHand(human->m_RightHand.Get(), skeleton, owner))
        return false;
    return true;
}

namespace
{
    bool IsValidStream(const animation::StreamedClip& clip, const char* owner)
    {
        const uint32_t curves = clip.curveCount;
        if (curves == 0 && clip.dataSize == 0)
            return true;
        if (!HasElements(clip.dataSize, clip.data))
            return Refuse(owner, "the streamed curves have no data for their count");
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(clip.data.Get());
        const uint64_t size = uint64_t(clip.dataSize) * 4;
        uint64_t offset = 0;
        for (uint32_t frame = 0;; ++frame)
        {
            if (offset + 8 > size)
                return Refuse(owner, Format("streamed frame %u starts past the %u words of the stream", frame, clip.dataSize));
            float time;
            int32_t keys;
            std::memcpy(&time, bytes + offset, 4);
            std::memcpy(&keys, bytes + offset + 4, 4);
            if (keys < 0 || offset + 8 + uint64_t(keys) * 20 > size)
                return Refuse(owner, Format("streamed frame %u with %d keys runs past the stream", frame, keys));
            if (frame == 0 && (time != -FLT_MAX || uint32_t(keys) != curves))
                return Refuse(owner, "the stream does not open with a frame keying every curve at the lowest time");
            if (std::isinf(time) && time > 0.0f)
            {
                if (keys != 0)
                    return Refuse(owner, "the stream's closing frame holds keys");
                return true;
            }
            if (frame != 0 && keys == 0)
                return Refuse(owner, Format("streamed frame %u holds no key", frame));
            // The opening frame must key each curve once, in order; later ones any curve.
            for (int32_t k = 0; k < keys; ++k)
            {
                int32_t curve;
                std::memcpy(&curve, bytes + offset + 8 + uint64_t(k) * 20, 4);
                if (curve < 0 || uint32_t(curve) >= curves)
                    return Refuse(owner, Format("streamed frame %u keys curve %d of %u", frame, curve, curves));
                if (frame == 0 && curve != k)
                    return Refuse(owner, "the stream does not open with a frame keying every curve at the lowest time");
            }
            offset += 8 + uint64_t(keys) * 20;
        }
    }
}

bool IsValidClip(const animation::Clip* clip, const char* owner)
{
    if (clip == nullptr)
        return Refuse(owner, "the clip is missing");
    if (!IsValidStream(clip->m_StreamedClip, owner))
        return false;
    const animation::DenseClip& dense = clip->m_DenseClip;
    if (dense.m_FrameCount < 0)
        return Refuse(owner, Format("the dense curves have %d frames", dense.m_FrameCount));
    if (!HasElements(dense.m_SampleArraySize, dense.m_SampleArray) || uint64_t(dense.m_FrameCount) * dense.m_CurveCount > dense.m_SampleArraySize)
        return Refuse(owner, Format("the dense curves hold %u samples where %d frames of %u curves need more", dense.m_SampleArraySize, dense.m_FrameCount,
                                    dense.m_CurveCount));
    if (dense.m_CurveCount != 0 && dense.m_FrameCount == 0)
        return Refuse(owner, "the dense curves have no frame");
    if (!HasElements(clip->m_ConstantClip.dataSize, clip->m_ConstantClip.data))
        return Refuse(owner, "the constant curves have no values for their count");
    return true;
}

bool IsValidClipMuscleConstant(const animation::ClipMuscleConstant* constant, const char* owner)
{
    if (constant == nullptr)
        return Refuse(owner, "the muscle clip is missing");
    if (!IsValidClip(constant->m_Clip.Get(), owner))
        return false;
    const uint32_t curves = animation::GetClipCurveCount(*constant->m_Clip);
    for (int32_t channel = 0; channel < animation::kChannelCount; ++channel)
    {
        const int32_t index = constant->m_IndexArray[channel];
        if (index < -1 || (index >= 0 && uint32_t(index) >= curves))
            return Refuse(owner, Format("muscle channel %d uses curve %d of %u", channel, index, curves));
    }
    if (!HasElements(constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta) || constant->m_ValueArrayDeltaCount < curves)
        return Refuse(owner, Format("the muscle clip holds %u start and stop values for %u curves", constant->m_ValueArrayDeltaCount, curves));
    return true;
}
}
