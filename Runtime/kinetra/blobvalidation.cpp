/*
 * Walks animation records from the outermost structure inwards, confirming that counts, pointers
 * and indices agree before an element is used to reach the next one. A failed check logs one
 * message and returns false, and that false travels straight up through the callers, so the first
 * mismatch ends the walk. An avatar leads to its skeletons, poses, human and hands, a muscle clip
 * to its clip and streamed frames, and a state machine to its transitions, selectors and blend
 * trees. Order matters inside the functions: presence is tested before elements are read, and a
 * skeleton is checked before the poses, hands and bone tables that index into it. The records are
 * only read, and nothing is kept between calls.
 */
#include "Runtime/kinetra/blobvalidation.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

namespace kinetra
{
namespace
{
    // Returns false unconditionally so that a check can log and fail in one return statement.
    // Callers that receive false from a nested check return it without calling this again, which
    // keeps it to one message per refused record.
    bool Refuse(const char* owner, const std::string& what)
    {
        ErrorString(Format("%s: %s; the data is refused", owner, what.c_str()));
        return false;
    }

    // A count of zero passes whether or not the pointer is set, because the loops that follow then
    // read no element. A null pointer fails only when the count promises entries.
    template<class T>
    bool HasElements(uint32_t count, const OffsetPtr<T>& data)
    {
        return count == 0 || !data.IsNull();
    }

    // Indexes the node array directly, so the node must already be known to be non-negative and
    // below the skeleton's count. Callers test the range first, or rely on an earlier loop that
    // did.
    bool NodeHasAxes(const skeleton::Skeleton* skeleton, int32_t node)
    {
        return skeleton->m_Node[uint32_t(node)].m_AxesId >= 0;
    }
}

// Values are stored in one array per type, and an entry's m_Index is its slot in the array for its
// type. The size of each array is not written down, so it is derived by counting the entries of
// that type.
bool IsValidValueArrayConstant(const ValueArrayConstant* constant, const char* owner)
{
    if (constant == nullptr)
        return Refuse(owner, "the value layout is missing");
    if (!HasElements(constant->m_Count, constant->m_ValueArray))
        return Refuse(owner, "the value layout has no entries for its count");
    // One counter per type number. The totals must be complete before any slot is compared, hence
    // two passes: the first float entry may well hold slot 1, which is valid only because a second
    // float comes later.
    uint32_t counts[11] = {};
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        uint32_t type = constant->m_ValueArray[i].m_Type;
        // Triggers share the bool slots, so they are counted as bools. For the types float, bool,
        // trigger, float the totals are two floats and two bools, and the trigger may hold slot 0
        // or 1 but not 2.
        if (type == kValueTypeTrigger)
            type = kValueTypeBool;
        // The type number comes from the data and is used as an index here, so it is bounded by
        // the size of counts first.
        if (type < 11)
            ++counts[type];
    }
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        const ValueConstant& entry = constant->m_ValueArray[i];
        // Must fold triggers into bools exactly as the counting pass does, or a trigger would be
        // compared with the wrong total.
        uint32_t type = entry.m_Type == kValueTypeTrigger ? uint32_t(kValueTypeBool) : entry.m_Type;
        const bool stored = type == kValueTypeFloat || type == kValueTypeInt || type == kValueTypeBool || type == kValueTypePosition ||
                            type == kValueTypeRotation || type == kValueTypeScale;
        if (stored && entry.m_Index >= counts[type])
            return Refuse(owner, Format("value %u of type %u has slot %u of %u", i, entry.m_Type, entry.m_Index, counts[type]));
    }
    return true;
}

// A skeleton with no nodes passes. Other checks here use node and axes ids without further tests
// once this has succeeded, so a rule relaxed here has to be added back in them.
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
        // Requiring the parent's index to be smaller than the child's rules out cycles and lets a
        // single forward pass handle parents before children. Node 3 may have parent 0, 1 or 2,
        // while 3 itself, 4 or −1 is refused. The negative test comes before the cast, which would
        // turn −1 into a huge unsigned number.
        if (i == 0 ? node.m_ParentId != -1 : (node.m_ParentId < 0 || uint32_t(node.m_ParentId) >= i))
            return Refuse(owner, Format("skeleton node %u has parent %d: node 0 is the root and every parent comes before its child", i, node.m_ParentId));
        // An id of −1 means the node has no axes record, which is allowed here. The hand and human
        // checks demand a record for the particular bones that need one.
        if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) >= skeleton->m_AxesCount))
            return Refuse(owner, Format("skeleton node %u has axes %d of %u", i, node.m_AxesId, skeleton->m_AxesCount));
    }
    return true;
}

// The skeleton is dereferenced without a null test, so callers check it first.
bool IsValidSkeletonPose(const skeleton::SkeletonPose* pose, const skeleton::Skeleton* skeleton, const char* owner)
{
    if (pose == nullptr)
        return Refuse(owner, "the skeleton pose is missing");
    if (!HasElements(pose->m_Count, pose->m_X))
        return Refuse(owner, "the skeleton pose has no transforms for its count");
    // A pose may hold more transforms than the skeleton has nodes, but not fewer, since a node's
    // index is also the index of its transform.
    if (pose->m_Count < skeleton->m_Count)
        return Refuse(owner, Format("the skeleton pose holds %u transforms for %u nodes", pose->m_Count, skeleton->m_Count));
    return true;
}

// Needs a skeleton that has already passed IsValidSkeleton, because the bone indices are looked up
// in its node array. A finger bone of −1 is unmapped and passes, so a hand with no mapped bones is
// valid.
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

// Works from the skeleton outwards: first the nodes and pose, then the bone table that points into
// the nodes, then the handles and hands that depend on that table. The later steps index with
// values that the earlier ones have bounded.
bool IsValidHuman(const human::Human* human, const char* owner)
{
    using namespace kinetra::human;
    if (human == nullptr)
        return Refuse(owner, "the human is missing");
    const skeleton::Skeleton* skeleton = human->m_Skeleton.Get();
    // The short circuit matters: the pose check dereferences the skeleton, and it runs only after
    // the skeleton check has refused a null one.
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
        // A collider index of −1 means the bone has no collider. With a collider count of 2, the
        // accepted values are −1, 0 and 1.
        const int32_t collider = human->m_ColliderIndex[bone];
        if (collider < -1 || (collider >= 0 && uint32_t(collider) >= human->m_ColliderCount))
            return Refuse(owner, Format("human bone %s has collider %d of %u", BoneName(uint32_t(bone)), collider, human->m_ColliderCount));
    }
    // The twist, degree-of-freedom and goal solvers read the limbs' axes, look-at the head's
    // and the eyes': every one of them mapped has an axes record.
    const int32_t kSolvedBones[] = {kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot,     kRightFoot,     kLeftUpperArm,
                                    kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand,    kRightHand,    kHead,          kLeftEye, kRightEye};
    // Runs after the loop above because NodeHasAxes indexes the node array with the mapped value.
    // Bones in this list that are unmapped are skipped; whether a bone may be unmapped was settled
    // by the required bone test.
    for (int32_t bone : kSolvedBones)
        if (human->m_HumanBoneIndex[bone] >= 0 && !NodeHasAxes(skeleton, human->m_HumanBoneIndex[bone]))
            return Refuse(owner, Format("the human bone %s has no axes", BoneName(uint32_t(bone))));
    for (uint32_t i = 0; i < human->m_HandlesCount; ++i)
    {
        // The parent bone is unsigned, so one comparison with kLastBone bounds it before it
        // indexes the bone table. A handle has no unmapped form: its bone must be mapped and have
        // axes.
        const uint32_t bone = human->m_Handles[i].m_ParentHumanIndex;
        if (bone >= uint32_t(kLastBone) || human->m_HumanBoneIndex[bone] < 0 || !NodeHasAxes(skeleton, human->m_HumanBoneIndex[bone]))
            return Refuse(owner, Format("handle %u hangs on bone %u, which is not a mapped bone with axes", i, bone));
    }
    // With the flag set, a null hand is an error, because IsValidHand refuses it. With the flag
    // clear the hand is not looked at here; IsValidAvatarConstant checks such a hand itself when
    // it is present.
    if (human->m_HasLeftHand && !IsValidHand(human->m_LeftHand.Get(), skeleton, owner))
        return false;
    if (human->m_HasRightHand && !IsValidHand(human->m_RightHand.Get(), skeleton, owner))
        return false;
    return true;
}

namespace
{
    // Entries −1 or a node below count.
    bool IsValidNodeIndices(const OffsetPtr<int32_t>& indices, uint32_t count, uint32_t nodeCount, const char* what, const char* owner)
    {
        if (!HasElements(count, indices))
            return Refuse(owner, Format("the %s has no entries for its count", what));
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t node = indices[i];
            if (node < -1 || (node >= 0 && uint32_t(node) >= nodeCount))
                return Refuse(owner, Format("entry %u of the %s is node %d of %u", i, what, node, nodeCount));
        }
        return true;
    }

    // Treating a missing skeleton as one with no nodes lets the index checks run unchanged: with a
    // count of 0, −1 is the only entry that passes.
    uint32_t NodeCountOf(const skeleton::Skeleton* skeleton) { return skeleton != nullptr ? skeleton->m_Count : 0; }
}

// Most parts of an avatar are optional, so a null skeleton, pose or human is skipped rather than
// refused. The node counts are taken after the skeletons have been checked, and the index arrays
// are then measured against them.
bool IsValidAvatarConstant(const animation::AvatarConstant* constant, const char* owner)
{
    if (constant == nullptr)
        return Refuse(owner, "the avatar constant is missing");
    const skeleton::Skeleton* avatarSkeleton = constant->m_AvatarSkeleton.Get();
    if (avatarSkeleton != nullptr)
    {
        if (!IsValidSkeleton(avatarSkeleton, owner))
            return false;
        // Both poses are optional here, so null is filtered out before the call;
        // IsValidSkeletonPose on its own would refuse it.
        for (const skeleton::SkeletonPose* pose : {constant->m_AvatarSkeletonPose.Get(), constant->m_DefaultPose.Get()})
            if (pose != nullptr && !IsValidSkeletonPose(pose, avatarSkeleton, owner))
                return false;
    }
    const uint32_t avatarNodes = NodeCountOf(avatarSkeleton);
    if (!HasElements(constant->m_SkeletonNameIDCount, constant->m_SkeletonNameIDArray))
        return Refuse(owner, "the name id array has no entries for its count");

    const human::Human* human = constant->m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // The full human check applies only when the human's skeleton has nodes, since it insists on
    // mapped required bones, which an empty skeleton could not supply. A human without nodes is
    // therefore accepted, with its skeleton still checked in the branch below.
    if (human != nullptr && humanSkeleton != nullptr && humanSkeleton->m_Count != 0)
    {
        if (!IsValidHuman(human, owner))
            return false;
        // Bone lookups read a hand that is present whatever its flag says.
        for (const hand::Hand* hand : {human->m_LeftHand.Get(), human->m_RightHand.Get()})
            if (hand != nullptr && !IsValidHand(hand, humanSkeleton, owner))
                return false;
    }
    else if (humanSkeleton != nullptr && !IsValidSkeleton(humanSkeleton, owner))
        return false;
    const uint32_t humanNodes = NodeCountOf(humanSkeleton);
    // The two arrays point in opposite directions: the first holds avatar skeleton nodes, the
    // reverse one holds human skeleton nodes. Swapping the two node counts would accept indices
    // beyond the smaller skeleton.
    if (!IsValidNodeIndices(constant->m_HumanSkeletonIndexArray, constant->m_HumanSkeletonIndexCount, avatarNodes, "human skeleton index array", owner) ||
        !IsValidNodeIndices(constant->m_HumanSkeletonReverseIndexArray, constant->m_HumanSkeletonReverseIndexCount, humanNodes,
                            "human skeleton reverse index array", owner))
        return false;
    if (constant->m_RootMotionBoneIndex < -1 || (constant->m_RootMotionBoneIndex >= 0 && uint32_t(constant->m_RootMotionBoneIndex) >= avatarNodes))
        return Refuse(owner, Format("the root motion bone is node %d of %u", constant->m_RootMotionBoneIndex, avatarNodes));
    const skeleton::Skeleton* rootSkeleton = constant->m_RootMotionSkeleton.Get();
    if (rootSkeleton != nullptr)
    {
        if (!IsValidSkeleton(rootSkeleton, owner))
            return false;
        if (constant->m_RootMotionSkeletonPose.Get() != nullptr && !IsValidSkeletonPose(constant->m_RootMotionSkeletonPose.Get(), rootSkeleton, owner))
            return false;
    }
    // The entries are nodes of the avatar skeleton, not of the root motion skeleton, so they are
    // bounded by avatarNodes.
    return IsValidNodeIndices(constant->m_RootMotionSkeletonIndexArray, constant->m_RootMotionSkeletonIndexCount, avatarNodes,
                              "root motion skeleton index array", owner);
}

namespace
{
    // Reads the stream as back-to-back frames: a 4-byte time, a 4-byte key count, then 20 bytes
    // per key, the first 4 of which are the curve index. It starts with a frame at −FLT_MAX that
    // keys each curve and ends at a frame whose time is positive infinity.
    bool IsValidStream(const animation::StreamedClip& clip, const char* owner)
    {
        const uint32_t curves = clip.curveCount;
        // A clip with no streamed curves may leave the stream out altogether. If it has data all
        // the same, the data must still parse as frames up to a closing one.
        if (curves == 0 && clip.dataSize == 0)
            return true;
        if (!HasElements(clip.dataSize, clip.data))
            return Refuse(owner, "the streamed curves have no data for their count");
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(clip.data.Get());
        // dataSize counts 4-byte words while the offsets below are in bytes. The 64-bit type keeps
        // the multiplication from wrapping.
        const uint64_t size = uint64_t(clip.dataSize) * 4;
        uint64_t offset = 0;
        // The loop has no condition of its own but does end: each pass moves offset forward by at
        // least the 8-byte frame header, so it meets either the closing frame or the end of the
        // stream.
        for (uint32_t frame = 0;; ++frame)
        {
            if (offset + 8 > size)
                return Refuse(owner, Format("streamed frame %u starts past the %u words of the stream", frame, clip.dataSize));
            float time;
            int32_t keys;
            // Copying the bytes lets the same words be read as a float and as an integer without
            // accessing them through a pointer of the wrong type.
            std::memcpy(&time, bytes + offset, 4);
            std::memcpy(&keys, bytes + offset + 4, 4);
            // The negative test must come before the cast. The sum is done in 64 bits, so even the
            // largest key count cannot wrap round and appear to fit.
            if (keys < 0 || offset + 8 + uint64_t(keys) * 20 > size)
                return Refuse(owner, Format("streamed frame %u with %d keys runs past the stream", frame, keys));
            const bool closing = std::isinf(time) && time > 0.0f;
            // Only the closing frame may stand at infinity; a NaN time would never be passed.
            if (!closing && !std::isfinite(time))
                return Refuse(owner, Format("streamed frame %u has the time %g", frame, double(time)));
            // A clip without streamed curves streams the closing frame alone.
            if (frame == 0 && !(curves == 0 && closing) && (time != -FLT_MAX || uint32_t(keys) != curves))
                return Refuse(owner, "the stream does not open with a frame keying every curve at the lowest time");
            if (closing)
            {
                if (keys != 0)
                    return Refuse(owner, "the stream's closing frame holds keys");
                return true;
            }
            // The opening frame is exempt because it has already been matched against the curve
            // count, which may be zero.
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
            // With two curves the opening frame takes 8 + 2 × 20 = 48 bytes, so the next frame
            // starts at 48. A closing frame there ends at 56, which makes 14 words the shortest
            // stream for two curves.
            offset += 8 + uint64_t(keys) * 20;
        }
    }
}

// Checks the three kinds of curve storage in turn: streamed, dense and constant.
bool IsValidClip(const animation::Clip* clip, const char* owner)
{
    if (clip == nullptr)
        return Refuse(owner, "the clip is missing");
    if (!IsValidStream(clip->m_StreamedClip, owner))
        return false;
    const animation::DenseClip& dense = clip->m_DenseClip;
    // Has to precede the sample test below, where a negative frame count cast to 64 bits would
    // become enormous.
    if (dense.m_FrameCount < 0)
        return Refuse(owner, Format("the dense curves have %d frames", dense.m_FrameCount));
    // The sample array must hold one value per curve per frame: 10 frames of 6 curves need at
    // least 60 samples, and extra samples are allowed. The product is taken in 64 bits so that
    // large counts cannot wrap to a small number.
    if (!HasElements(dense.m_SampleArraySize, dense.m_SampleArray) || uint64_t(dense.m_FrameCount) * dense.m_CurveCount > dense.m_SampleArraySize)
        return Refuse(owner, Format("the dense curves hold %u samples where %d frames of %u curves need more", dense.m_SampleArraySize, dense.m_FrameCount,
                                    dense.m_CurveCount));
    // Zero frames make the product above zero, so curves without a single frame would pass that
    // test and need this one.
    if (dense.m_CurveCount != 0 && dense.m_FrameCount == 0)
        return Refuse(owner, "the dense curves have no frame");
    if (!std::isfinite(dense.m_BeginTime) || !std::isfinite(dense.m_SampleRate))
        return Refuse(owner, Format("the dense curves begin at %g with the sample rate %g", double(dense.m_BeginTime), double(dense.m_SampleRate)));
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
    // Evaluation maps normalised time onto these: a time that is not finite seeks to infinity.
    if (!std::isfinite(constant->m_StartTime) || !std::isfinite(constant->m_StopTime) || !std::isfinite(constant->m_CycleOffset))
        return Refuse(owner, Format("the muscle clip runs from %g to %g with the cycle offset %g", double(constant->m_StartTime),
                                    double(constant->m_StopTime), double(constant->m_CycleOffset)));
    // Dereferences the clip, which is possible only because IsValidClip has refused a null one
    // above. The count bounds both the channel table and the start and stop values.
    const uint32_t curves = animation::GetClipCurveCount(*constant->m_Clip);
    for (int32_t channel = 0; channel < animation::kChannelCount; ++channel)
    {
        const int32_t index = constant->m_IndexArray[channel];
        if (index < -1 || (index >= 0 && uint32_t(index) >= curves))
            return Refuse(owner, Format("muscle channel %d uses curve %d of %u", channel, index, curves));
    }
    // More start and stop values than curves are allowed, fewer are not.
    if (!HasElements(constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta) || constant->m_ValueArrayDeltaCount < curves)
        return Refuse(owner, Format("the muscle clip holds %u start and stop values for %u curves", constant->m_ValueArrayDeltaCount, curves));
    return true;
}

// Looks at each node in turn: its child links first, then the blend data its type calls for. A
// tree with no nodes passes.
bool IsValidBlendTreeConstant(const animation::BlendTreeConstant* tree, const char* owner)
{
    if (tree == nullptr)
        return Refuse(owner, "a blend tree is missing");
    if (!HasElements(tree->m_NodeCount, tree->m_NodeArray))
        return Refuse(owner, "a blend tree has no nodes for its count");
    for (uint32_t i = 0; i < tree->m_NodeCount; ++i)
    {
        const animation::BlendTreeNodeConstant* node = tree->m_NodeArray[i].Get();
        if (node == nullptr)
            return Refuse(owner, Format("blend tree node %u is missing", i));
        if (!HasElements(node->m_ChildCount, node->m_ChildIndices))
            return Refuse(owner, Format("blend tree node %u has no child indices for its count", i));
        for (uint32_t c = 0; c < node->m_ChildCount; ++c)
            if (node->m_ChildIndices[c] <= i || node->m_ChildIndices[c] >= tree->m_NodeCount)
                return Refuse(owner, Format("blend tree node %u has child %u of %u: children come after their parent", i, node->m_ChildIndices[c],
                                            tree->m_NodeCount));
        // A node without children has nothing to blend, so its blend type and data are not
        // examined.
        if (node->m_ChildCount == 0)
            continue;
        // Each case replaces this with the number of children its data covers, or 0 when the data
        // is missing or incomplete. The node has at least one child at this point, so 0 can never
        // match in the comparison after the switch.
        uint32_t dataCount = node->m_ChildCount;
        switch (node->m_BlendType)
        {
            case animation::kSimple1D:
                dataCount = node->m_Blend1dData.IsNull() || !HasElements(node->m_Blend1dData->m_ChildCount, node->m_Blend1dData->m_ChildThresholdArray)
                                ? 0 : node->m_Blend1dData->m_ChildCount;
                break;
            case animation::kSimpleDirectional2D:
            case animation::kFreeformDirectional2D:
            case animation::kFreeformCartesian2D:
            {
                const animation::Blend2dDataConstant* data = node->m_Blend2dData.Get();
                const uint32_t n = node->m_ChildCount;
                const bool freeform = node->m_BlendType != animation::kSimpleDirectional2D;
                // The null test comes first and the rest relies on it: every later use of data is
                // reached only while complete is still true.
                bool complete = data != nullptr && data->m_ChildPositionCount == n && HasElements(n, data->m_ChildPositionArray);
                if (complete && freeform)
                {
                    // Freeform blending keeps a pair vector and an inverse average magnitude for
                    // each ordered pair of children, so three children need 9 of each, plus 3
                    // neighbour lists. Only the directional form also needs a magnitude per child.
                    complete = data->m_ChildPairVectorCount == n * n && data->m_ChildPairAvgMagInvCount == n * n && data->m_ChildNeighborListCount == n &&
                               HasElements(n * n, data->m_ChildPairVectorArray) && HasElements(n * n, data->m_ChildPairAvgMagInvArray) &&
                               HasElements(n, data->m_ChildNeighborListArray) &&
                               (node->m_BlendType != animation::kFreeformDirectional2D ||
                                (data->m_ChildMagnitudeCount == n && HasElements(n, data->m_ChildMagnitudeArray)));
                    // Neighbours are numbered among this node's children, not among the tree's
                    // nodes, hence the bound n. Both loops stop as soon as complete turns false,
                    // so a list with no array behind it is never read.
                    for (uint32_t c = 0; complete && c < n; ++c)
                    {
                        const animation::MotionNeighborList& list = data->m_ChildNeighborListArray[c];
                        complete = HasElements(list.m_Count, list.m_NeighborArray);
                        for (uint32_t k = 0; complete && k < list.m_Count; ++k)
                            complete = list.m_NeighborArray[k] < n;
                    }
                }
                dataCount = complete ? n : 0;
                break;
            }
            case animation::kDirect:
                dataCount = node->m_BlendDirectData.IsNull() ||
                                    !HasElements(node->m_BlendDirectData->m_ChildBlendEventIDCount, node->m_BlendDirectData->m_ChildBlendEventIDArray)
                                ? 0 : node->m_BlendDirectData->m_ChildBlendEventIDCount;
                break;
            default:
                return Refuse(owner, Format("blend tree node %u has blend type %u", i, node->m_BlendType));
        }
        if (dataCount != node->m_ChildCount)
            return Refuse(owner, Format("blend tree node %u lacks the blend data of its %u children", i, node->m_ChildCount));
    }
    return true;
}

namespace
{
    // One number encodes three kinds of target: ~0u, a state index, or kSelectorStateEncoding plus
    // a selector index. With 3 selectors and an encoding base of 30000, 30002 passes and 30003
    // does not. The lower bound is tested before the subtraction, which would otherwise wrap for
    // small values.
    bool IsValidDestination(const statemachine::StateMachineConstant* constant, uint32_t destination)
    {
        if (destination == ~0u || destination < constant->m_StateConstantCount)
            return true;
        return destination >= statemachine::kSelectorStateEncoding &&
               destination - statemachine::kSelectorStateEncoding < constant->m_SelectorStateConstantCount;
    }

    // Two levels have to be present, the array of pointers and each condition it points to. A
    // transition without conditions passes.
    bool ConditionsPresent(uint32_t count, const OffsetPtr<OffsetPtr<statemachine::ConditionConstant> >& conditions)
    {
        if (!HasElements(count, conditions))
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (conditions[i].IsNull())
                return false;
        return true;
    }

    // Shared by the any state and the ordinary states, with where naming the source in the
    // messages. Selector transitions are a different type and get their own loop in
    // IsValidStateMachineConstant.
    bool CheckTransitions(const statemachine::StateMachineConstant* constant, uint32_t count,
                          const OffsetPtr<OffsetPtr<statemachine::TransitionConstant> >& transitions, const std::string& where, const char* owner)
    {
        if (!HasElements(count, transitions))
            return Refuse(owner, Format("%s has no transitions for its count", where.c_str()));
        for (uint32_t t = 0; t < count; ++t)
        {
            const statemachine::TransitionConstant* transition = transitions[t].Get();
            if (transition == nullptr || !ConditionsPresent(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray))
                return Refuse(owner, Format("transition %u of %s or one of its conditions is missing", t, where.c_str()));
            if (!IsValidDestination(constant, transition->m_DestinationState))
                return Refuse(owner, Format("transition %u of %s leads to %u, neither a state nor a selector", t, where.c_str(),
                                            transition->m_DestinationState));
        }
        return true;
    }
}

namespace
{
    // The selector a selector's first transition without conditions leads to, or -1. Reached
    // whenever the transitions before it do not hold: such a selector is never left for a state.
    int64_t UnconditionalSelector(const statemachine::SelectorStateConstant& selector)
    {
        for (uint32_t t = 0; t < selector.m_TransitionConstantCount; ++t)
        {
            const statemachine::SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[t];
            // A transition with conditions may or may not be taken, so it cannot force a loop. The
            // first one without conditions settles the answer, and those after it are not
            // considered.
            if (transition.m_ConditionConstantCount != 0)
                continue;
            const uint32_t destination = transition.m_Destination;
            // ~0u has to be named separately because it is numerically above the selector base and
            // would otherwise be decoded as a selector.
            if (destination == ~0u || destination < statemachine::kSelectorStateEncoding)
                return -1;
            return int64_t(destination - statemachine::kSelectorStateEncoding);
        }
        return -1;
    }

    // Selectors that lead round to each other without conditions would hold the evaluation for ever.
    bool FindUnconditionalSelectorCycle(const statemachine::StateMachineConstant* constant, uint32_t& member)
    {
        const uint32_t count = constant->m_SelectorStateConstantCount;
        // kOnPath marks selectors met in the current walk and kDone those known not to lead into a
        // cycle. Keeping them apart is what separates a real cycle from a chain that merely joins
        // an earlier one.
        enum : uint8_t { kUnseen, kOnPath, kDone };
        dynamic_array<uint8_t> marks(count, kUnseen, kMemTempAlloc);
        for (uint32_t start = 0; start < count; ++start)
        {
            int64_t at = start;
            // If 0 leads to 1, 1 to 2 and 2 back to 1, the walk from 0 marks all three and stops
            // at 1, which is still on the path, so member becomes 1. If 2 led to a state instead,
            // the walk would end at −1 with no cycle.
            while (at >= 0 && marks[size_t(at)] == kUnseen)
            {
                marks[size_t(at)] = kOnPath;
                at = UnconditionalSelector(*constant->m_SelectorStateConstantArray[uint32_t(at)]);
            }
            if (at >= 0 && marks[size_t(at)] == kOnPath)
            {
                member = uint32_t(at);
                return true;
            }
            // Retraces the same chain and retires it, so later starts stop on reaching it. Left as
            // kOnPath, these marks would make a later chain that joins this one look like a cycle.
            for (int64_t walk = start; walk >= 0 && marks[size_t(walk)] == kOnPath;
                 walk = UnconditionalSelector(*constant->m_SelectorStateConstantArray[uint32_t(walk)]))
                marks[size_t(walk)] = kDone;
        }
        return false;
    }
}

// The order is deliberate: array presence and the default state, then all transitions out of the
// any state and the selectors, then the cycle search, and finally the states with their trees and
// leaves.
bool IsValidStateMachineConstant(const statemachine::StateMachineConstant* constant, uint32_t clipCount, const char* owner)
{
    if (constant == nullptr)
        return Refuse(owner, "the state machine is missing");
    if (!HasElements(constant->m_StateConstantCount, constant->m_StateConstantArray) ||
        !HasElements(constant->m_SelectorStateConstantCount, constant->m_SelectorStateConstantArray))
        return Refuse(owner, "a state machine array is missing for its count");
    // A machine with no states passes whatever its default state says, since there is none to
    // name.
    if (constant->m_StateConstantCount > 0 && constant->m_DefaultState >= constant->m_StateConstantCount)
        return Refuse(owner, Format("the default state %u is not one of the %u states", constant->m_DefaultState, constant->m_StateConstantCount));
    if (!CheckTransitions(constant, constant->m_AnyStateTransitionConstantCount, constant->m_AnyStateTransitionConstantArray, "the any state", owner))
        return false;
    for (uint32_t s = 0; s < constant->m_SelectorStateConstantCount; ++s)
    {
        const statemachine::SelectorStateConstant* selector = constant->m_SelectorStateConstantArray[s].Get();
        if (selector == nullptr || !HasElements(selector->m_TransitionConstantCount, selector->m_TransitionConstantArray))
            return Refuse(owner, Format("selector %u or its transitions are missing", s));
        for (uint32_t t = 0; t < selector->m_TransitionConstantCount; ++t)
        {
            const statemachine::SelectorTransitionConstant* transition = selector->m_TransitionConstantArray[t].Get();
            if (transition == nullptr || !ConditionsPresent(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray))
                return Refuse(owner, Format("transition %u of selector %u or one of its conditions is missing", t, s));
            if (!IsValidDestination(constant, transition->m_Destination))
                return Refuse(owner, Format("transition %u of selector %u leads to %u, neither a state nor a selector", t, s, transition->m_Destination));
        }
    }
    // Waits until the loop above has covered all selectors, because a chain may pass through any
    // of them. member is set only when a cycle is found, which is the only case where the message
    // uses it.
    if (uint32_t member = 0; FindUnconditionalSelectorCycle(constant, member))
        return Refuse(owner, Format("selector %u leads back to itself through selectors without conditions", member));
    for (uint32_t s = 0; s < constant->m_StateConstantCount; ++s)
    {
        const statemachine::StateConstant* state = constant->m_StateConstantArray[s].Get();
        if (state == nullptr)
            return Refuse(owner, Format("state %u is missing", s));
        if (!CheckTransitions(constant, state->m_TransitionConstantCount, state->m_TransitionConstantArray, Format("state %u", s), owner))
            return false;
        // Blend tree slots are matched to motion sets by position, so the two counts must be equal
        // rather than merely large enough.
        if (state->m_BlendTreeCount != constant->m_MotionSetCount)
            return Refuse(owner, Format("state %u has %u blend trees for %u motion sets", s, state->m_BlendTreeCount, constant->m_MotionSetCount));
        // Two counts are in play: m_BlendTreeCount sizes the per motion set index and leaf arrays,
        // while m_BlendTreeConstantCount sizes the array of actual trees. Several motion sets may
        // name the same tree.
        if (!HasElements(state->m_BlendTreeCount, state->m_BlendTreeConstantIndexArray) || !HasElements(state->m_BlendTreeCount, state->m_LeafInfoArray) ||
            !HasElements(state->m_BlendTreeConstantCount, state->m_BlendTreeConstantArray))
            return Refuse(owner, Format("a blend tree array of state %u is missing for its count", s));
        for (uint32_t t = 0; t < state->m_BlendTreeConstantCount; ++t)
            if (!IsValidBlendTreeConstant(state->m_BlendTreeConstantArray[t].Get(), owner))
                return false;
        for (uint32_t m = 0; m < state->m_BlendTreeCount; ++m)
        {
            // An index of −1 is accepted for a motion set that names no tree.
            const int32_t index = state->m_BlendTreeConstantIndexArray[m];
            if (index < -1 || index >= int32_t(state->m_BlendTreeConstantCount))
                return Refuse(owner, Format("state %u names blend tree %d of %u", s, index, state->m_BlendTreeConstantCount));
            const statemachine::LeafInfoConstant& leaves = state->m_LeafInfoArray[m];
            // The leaves take a run of consecutive clips from m_IndexOffset. An offset of 4 with 3
            // leaves fits in 7 clips but not in 6. Widening the offset to 64 bits keeps the sum
            // from wrapping past the test.
            if (!HasElements(leaves.m_Count, leaves.m_IDArray) || uint64_t(leaves.m_IndexOffset) + leaves.m_Count > clipCount)
                return Refuse(owner, Format("the %u leaves of state %u from clip %u lie outside the layer's %u clips", leaves.m_Count, s, leaves.m_IndexOffset,
                                            clipCount));
        }
    }
    return true;
}
}
