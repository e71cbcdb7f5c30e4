/*
 * Checks humanoid and generic avatars from both sides: the queries and setters of a live avatar,
 * and the stored form of its constant. Many of the tests start from BuiltHero, which builds a
 * humanoid from a test hierarchy, then write the avatar or its constant to a byte stream and read
 * it back into another object. Results are mostly compared as native-order streams, so two
 * constants at different addresses can be matched field by field. The later tests feed the reader
 * data it must repair, refuse or upgrade: doubled table keys, node indices out of range, and
 * constants in the layouts of versions 1 and 2.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Blobification/BlobWrite.h"
#include "Runtime/Serialize/Blobification/OffsetPtrTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/human/hand.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/chainedallocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using kinetra::animation::AvatarConstant;

namespace
{
    // A built humanoid avatar of the test hierarchy.
    struct BuiltHero
    {
        // Declared before the holder, so it is constructed first and destroyed last; the
        // constructor body can use its root and description to fill the avatar.
        HumanoidHierarchy hero;
        TestAvatar holder;
        BuiltHero()
        {
            AvatarBuilder::Options options;
            options.avatarType = AvatarBuilder::kHumanoid;
            options.useSkeletonFilter = true;
            EXPECT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, options), "");
        }
        Avatar& avatar() { return *holder.avatar; }
    };

    // The avatar's fields as the stream writer stores them.
    std::vector<uint8_t> AsVector(const Bytes& data) { return std::vector<uint8_t>(data.begin(), data.end()); }

    // kSwap selects the byte order of the stream and must match the one used for reading. The
    // avatar is taken as non-const because writing can change it: one without a constant is given
    // a default one by the writer.
    template<bool kSwap>
    Bytes StoredFields(Avatar& avatar)
    {
        return WriteStream<kSwap>(avatar);
    }

    // Expects the read itself to succeed. That holds for damaged constants too: a refusal shows as
    // an avatar that is not valid plus a logged error, not as a failed read, so the damage test
    // can use this helper as well.
    template<bool kSwap>
    void ReadFields(Avatar& avatar, const Bytes& data)
    {
        EXPECT_TRUE(ReadStream<kSwap>(avatar, data));
    }

    // Goes from the human bone number to a node of the human skeleton, and from that node's
    // m_AxesId to its axes. The result refers into the avatar's own constant, so it shows later
    // changes and must not be used once that constant is replaced.
    const math::Axes& AxesOfBone(const Avatar& avatar, int bone)
    {
        const kinetra::skeleton::Skeleton& skeleton = *avatar.GetAsset()->m_Human->m_Skeleton;
        // Both indices are cast to unsigned without a check, so a negative one would become a huge
        // index. Pass only bones that the avatar maps to a node with axes.
        return skeleton.m_AxesArray[uint32_t(skeleton.m_Node[uint32_t(HumanTrait::GetBoneId(avatar, bone))].m_AxesId)];
    }
}

// Without a constant there is no skeleton to look into, so every query has to answer before it
// touches one: scale 1, lengths and heights 0, limit signs 1, rotations identity.
TEST(AvatarAssetTest, AFreshAvatarAnswersEveryQueryWithItsNeutralValue)
{
    TestAvatar avatar;
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(avatar->GetHumanScale(), 1.0f);
    EXPECT_EQ(avatar->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(avatar->GetRightFeetBottomHeight(), 0.0f);
    // The list includes -1 so that an index below the range is also answered neutrally.
    for (int bone : {-1, 0, 13, 30, 53, 54})
    {
        EXPECT_EQ(avatar->GetAxisLength(bone), 0.0f);
        const Vector3f sign = avatar->GetLimitSign(bone);
        EXPECT_TRUE(sign.x == 1 && sign.y == 1 && sign.z == 1);
        // The arguments are deliberately not identity; (0, 0.6, 0, 0.8) is a unit quaternion, as
        // 0.36 + 0.64 = 1. An identity result therefore shows that the inputs were not passed
        // through.
        for (const Quaternionf& q : {avatar->GetPreRotation(bone), avatar->GetPostRotation(bone), avatar->GetZYRoll(bone, Vector3f(0.3f, 0.2f, 0.1f)),
                                     avatar->GetZYPostQ(bone, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0.6f, 0, 0, 0.8f))})
            EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1) << bone;
    }
    // With no constant to write to, the setters must do nothing, and in particular must not create
    // a constant: the avatar is still not valid afterwards.
    avatar->SetParameter(0, 3.0f);
    avatar->SetMuscleMinMax(37, -40, 40);
    EXPECT_FALSE(avatar->IsValid());
}

TEST(AvatarAssetTest, MuscleLimitsAndParametersChangeOnlyTheirOwnLanes)
{
    BuiltHero built;
    Avatar& avatar = built.avatar();
    // Copied by value, because SetMuscleMinMax changes the limit in place and a reference would
    // show the new numbers here too.
    const math::Limit before = AxesOfBone(avatar, 13).m_Limit;
    avatar.SetMuscleMinMax(37, -40, 40); // Left Arm Front-Back: LeftUpperArm's y
    const math::Limit& after = AxesOfBone(avatar, 13).m_Limit;
    // Limits are given in degrees and stored in radians: 40 * pi / 180 = 0.69813168.
    EXPECT_FLOAT_EQ(after.m_Min.y, -0.69813168f);
    EXPECT_FLOAT_EQ(after.m_Max.y, 0.69813168f);
    EXPECT_EQ(after.m_Min.x, before.m_Min.x);
    EXPECT_EQ(after.m_Min.z, before.m_Min.z);
    EXPECT_EQ(after.m_Max.x, before.m_Max.x);
    EXPECT_EQ(after.m_Max.z, before.m_Max.z);
    // Neither number names a muscle, so both calls must return without writing to the axes.
    for (int outside : {92, -1})
        avatar.SetMuscleMinMax(outside, 1, 2);
    EXPECT_EQ(AxesOfBone(avatar, 13).m_Limit.m_Min.y, after.m_Min.y);

    kinetra::human::Human& human = *avatar.GetAsset()->m_Human;
    struct Case { int index; float* field; };
    // Pairs a parameter index with the field it must reach. The pointers go straight into the
    // avatar's constant, so they see what SetParameter writes.
    const Case kCases[] = {{0, &human.m_ArmTwist}, {3, &human.m_LegTwist}, {6, &human.m_FeetSpacing}};
    for (const Case& c : kCases)
    {
        // Gives 0.125, 0.5 and 0.875 for indices 0, 3 and 6. The values differ, so a write to the
        // wrong field shows, and floats hold them exactly, so EXPECT_EQ is enough.
        avatar.SetParameter(c.index, 0.125f * float(c.index + 1));
        EXPECT_EQ(*c.field, 0.125f * float(c.index + 1)) << c.index;
    }
    // A byte image of the whole Human struct reveals a stray write to any of its direct fields,
    // not just the three checked above. It does not cover the data that its offset pointers lead
    // to.
    std::vector<uint8_t> copy(sizeof(human));
    std::memcpy(copy.data(), static_cast<const void*>(&human), sizeof(human));
    avatar.SetParameter(7, 9.0f);
    avatar.SetParameter(-1, 9.0f);
    EXPECT_EQ(std::memcmp(copy.data(), static_cast<const void*>(&human), sizeof(human)), 0) << "an index outside 0-6 changes nothing";
}

TEST(AvatarAssetTest, TheRollIsDroppedAndSwingsKeptInMuscleSpaceConversions)
{
    BuiltHero built;
    const Avatar& avatar = built.avatar();
    for (int bone : {13, 15, 3, 25})
    {
        const math::Axes& axes = AxesOfBone(avatar, bone);
        // Zero muscle values leave nothing to compensate, so the roll must be identity, that is w
        // = 1.
        const Quaternionf roll = avatar.GetZYRoll(bone, Vector3f(0, 0, 0));
        EXPECT_NEAR(roll.w, 1.0f, 1e-6f) << bone;

        // A bone turned only about its own axis: without the roll, its post frame is the parent's pre frame.
        const math::float4 p = math::normalizeFast(math::float4(0.1f, 0.2f, -0.1f, 0.95f));
        // Only x and w are set, so this is a turn about the bone's own x axis, of roughly 45
        // degrees (2 * atan(0.38 / 0.92)).
        const math::float4 x = math::normalizeFast(math::float4(0.38f, 0, 0, 0.92f));
        // Composes the bone's rotation as p * PreQ * x * conj(PostQ). Multiplying by PostQ on the
        // right cancels the last factor and leaves p * PreQ * x; once the roll x is dropped, p *
        // PreQ remains, which is the expected value below.
        const math::float4 q = math::quatMul(math::quatMul(math::quatMul(p, axes.m_PreQ), x), math::quatConj(axes.m_PostQ));
        const Quaternionf result = avatar.GetZYPostQ(bone, Quaternionf(p.x, p.y, p.z, p.w), Quaternionf(q.x, q.y, q.z, q.w));
        const math::float4 expected = math::normalizeFast(math::quatMul(p, axes.m_PreQ));
        // q and -q are the same rotation, so the absolute value of the dot product is compared
        // with 1. The tolerance of 2e-3 allows an angle of about 7 degrees between the two, well
        // below the 45 degree roll that would remain if it were not removed.
        const float d = std::fabs(result.x * expected.x + result.y * expected.y + result.z * expected.z + result.w * expected.w);
        EXPECT_NEAR(d, 1.0f, 2e-3f) << bone;
    }
}

TEST(AvatarAssetTest, SetAssetCopiesTheTableOrKeepsItsOwnAndTheBlobIsRelocatable)
{
    BuiltHero built;
    Avatar& avatar = built.avatar();
    // A copy, so the expected table does not depend on what SetAsset does to the avatar's own one.
    const TOSVector tos = avatar.GetTOS();
    ASSERT_EQ(tos.size(), 55u);
    avatar.SetAsset(avatar.GetAsset() == nullptr ? nullptr : nullptr, avatar.GetTOS());
    EXPECT_EQ(avatar.GetTOS(), tos) << "its own table stays as it was";
    EXPECT_FALSE(avatar.IsValid());

    BuiltHero other;
    // One entry cannot be confused with the 55 of the built table, so equality shows that the old
    // entries were replaced and not merged.
    TOSVector replacement = {{7u, "seven"}};
    avatar.SetAsset(other.avatar().GetAsset(), replacement);
    EXPECT_EQ(avatar.GetTOS(), replacement);
    ASSERT_TRUE(avatar.IsHuman());

    // The copy is one block: moved anywhere, its offsets still reach everything, and
    // its length is the stored size.
    kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
    // Filled in by CopyBlob and then used for both the allocation and the memcpy, so it has to
    // span the entire block, including what the offset pointers reach.
    size_t size = 0;
    AvatarConstant* copy = CopyBlob(*avatar.GetAsset(), heap, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, avatar.GetAvatarSize());
    void* moved = heap.Allocate(size, 16);
    std::memcpy(moved, copy, size);
    // Done after the memcpy and before the block is freed. If an offset in the moved block still
    // led back to the old one, it would now read 0xCD bytes instead of values that happen to be
    // right.
    std::memset(static_cast<void*>(copy), 0xCD, size);
    heap.Deallocate(copy);
    const AvatarConstant& relocated = *static_cast<AvatarConstant*>(moved);
    const AvatarConstant& original = *avatar.GetAsset();
    // The samples follow offsets at different depths, for example constant, human, left hand, and
    // pick late elements such as hand bone 14 and name 54, so a block cut short would show.
    EXPECT_EQ(relocated.m_AvatarSkeleton->m_Count, original.m_AvatarSkeleton->m_Count);
    EXPECT_EQ(relocated.m_Human->m_Skeleton->m_ID[5], original.m_Human->m_Skeleton->m_ID[5]);
    EXPECT_EQ(relocated.m_Human->m_LeftHand->m_HandBoneIndex[14], original.m_Human->m_LeftHand->m_HandBoneIndex[14]);
    EXPECT_EQ(relocated.m_SkeletonNameIDArray[54], original.m_SkeletonNameIDArray[54]);
    EXPECT_EQ(std::memcmp(&relocated.m_Human->m_SkeletonPose->m_X[9], &original.m_Human->m_SkeletonPose->m_X[9], sizeof(math::xform)), 0);
    // Writing both constants follows the offsets of every stored field, which extends the samples
    // above to the full content. The const_casts are there because the stream writer takes a
    // non-const object.
    EXPECT_EQ(AsVector(WriteStream<false>(const_cast<AvatarConstant&>(relocated))), AsVector(WriteStream<false>(const_cast<AvatarConstant&>(original))));
    heap.Deallocate(moved);
}

TEST(AvatarLayoutTest, ABuiltHumanReadsBackIdenticallyNativelyByteSwappedAndThroughTheTypeTree)
{
    BuiltHero built;
    Avatar& avatar = built.avatar();
    const Bytes native = StoredFields<false>(avatar);
    const Bytes swapped = StoredFields<true>(avatar);
    // If swapping had no effect, the swapped round trip would only repeat the native one and prove
    // nothing.
    ASSERT_NE(AsVector(native), AsVector(swapped));
    // The constant alone in native order is the common baseline: whichever way an avatar was read,
    // writing its constant again must give these bytes.
    const std::vector<uint8_t> constantStream = AsVector(WriteStream<false>(*avatar.GetAsset()));

    TestAvatar fromNative, fromSwapped, fromTree;
    ReadFields<false>(*fromNative.avatar, native);
    ReadFields<true>(*fromSwapped.avatar, swapped);
    TypeTree tree(kMemTempAlloc);
    {
        // Runs the avatar's own Transfer to record names, types and layout in the tree instead of
        // moving data. BeginTransfer and EndTransfer supply the "Base" root node that the reader
        // below opens by the same name and type.
        ProxyTransfer proxy(tree, 0, &avatar, int(sizeof(Avatar)));
        proxy.BeginTransfer("Base", "Avatar", &avatar, 0);
        avatar.Transfer(proxy);
        proxy.EndTransfer();
    }
    {
        MemoryCacheReader source(native);
        // Reads the native bytes by matching fields against the tree rather than by relying on
        // their order. The cache must be opened on the source before the root transfer begins, and
        // closed after it has ended.
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(native.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, native.size());
        ConversionFunction* converter;
        ASSERT_GT(reader.BeginTransfer("Base", "Avatar", &converter, true), 0);
        fromTree.avatar->Transfer(reader);
        reader.EndTransfer();
        cache.End();
    }
    for (Avatar* read : {fromNative.avatar, fromSwapped.avatar, fromTree.avatar})
    {
        // Fatal on purpose, because the next lines dereference the constant.
        ASSERT_TRUE(read->IsHuman());
        EXPECT_EQ(AsVector(WriteStream<false>(*read->GetAsset())), constantStream);
        EXPECT_EQ(read->GetTOS(), avatar.GetTOS());
        EXPECT_EQ(read->GetAvatarSize(), avatar.GetAvatarSize());
        EXPECT_EQ(read->GetHumanScale(), avatar.GetHumanScale());
        for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
            ASSERT_EQ(HumanTrait::GetBoneId(*read, bone), HumanTrait::GetBoneId(avatar, bone)) << bone;
    }
}

// Writing has a side effect here: the avatar without a constant gets a default one, so the stream
// has a complete layout and the reader ends up with a valid avatar that is neither human nor has
// root motion.
TEST(AvatarLayoutTest, AnAvatarWithoutConstantWritesADefaultOneAndKeepsIt)
{
    TestAvatar empty;
    const Bytes data = StoredFields<false>(*empty.avatar);
    EXPECT_TRUE(empty->IsValid()) << "the writer supplied a constant and kept it";
    uint32_t size;
    // The name is empty, so its length takes bytes 0 to 3 with no characters after it, and the
    // 4-byte avatar size follows in bytes 4 to 7. It is 0 although a constant was written.
    std::memcpy(&size, data.data() + 4, 4); // after the empty name's length
    EXPECT_EQ(size, 0u);
    TestAvatar read;
    ReadFields<false>(*read.avatar, data);
    ASSERT_TRUE(read->IsValid());
    EXPECT_FALSE(read->IsHuman());
    EXPECT_FALSE(read->HasRootMotion());
    EXPECT_EQ(read->GetAsset()->m_RootMotionBoneIndex, -1);

    // A generic avatar keeps its root motion and stays generic.
    HumanoidHierarchy hero;
    // Only the root motion bone is named and the options keep their defaults, which gives a
    // generic avatar instead of a humanoid.
    HumanDescription description;
    description.m_RootMotionBoneName = "B_Hips";
    TestAvatar generic;
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*generic.avatar, *hero.root, description, AvatarBuilder::Options()), "");
    TestAvatar again;
    ReadFields<true>(*again.avatar, StoredFields<true>(*generic.avatar));
    EXPECT_FALSE(again->IsHuman());
    EXPECT_TRUE(again->HasRootMotion());
    // The named bone sits at index 1, with only node 0 before it, and the root motion skeleton
    // holds 2 nodes. Both numbers must survive the byte-swapped round trip.
    EXPECT_EQ(again->GetAsset()->m_RootMotionBoneIndex, 1);
    EXPECT_EQ(again->GetAsset()->m_RootMotionSkeleton->m_Count, 2u);
}

namespace
{
    // Writes the table as a plain list of pairs under the name the reader uses. A vector keeps
    // order and duplicates, so it can produce a stream with a repeated key.
    struct StoredTableOfPairs
    {
        std::vector<std::pair<uint32_t, std::string> > entries;
        template<class T> void Transfer(T& transfer) { transfer.Transfer(entries, "m_TOS"); }
    };
    struct ReadTableOfStrings
    {
        TOSVector table;
        template<class T> void Transfer(T& transfer) { transfer.Transfer(table, "m_TOS"); }
    };
}

TEST(AvatarLayoutTest, DoubledTableKeysKeepTheFirstString)
{
    StoredTableOfPairs stored{{{5u, "first"}, {3u, "three"}, {5u, "second"}}};
    const Bytes data = WriteStream<false>(stored);
    ReadTableOfStrings reader;
    ASSERT_TRUE(ReadStream<false>(reader, data));
    // Key 5 occurs twice in the stream; "first" came earlier and stays, and "second" is dropped.
    // The result is also in key order, 3 before 5, although the stream began with 5.
    EXPECT_EQ(reader.table, (TOSVector{{3u, "three"}, {5u, "first"}}));
}

TEST(AvatarLayoutTest, DamagedConstantsAreRefusedWithTheirReasonAndLeaveNoConstant)
{
    // One expectation for each error that the cases below provoke. They are local to the test, so
    // they are in place for the whole loop.
    ExpectLogged provoked1(LogType_Error, ": entry 0 of the human skeleton reverse index array is node -7 of 55; the data is refused");
    ExpectLogged provoked2(LogType_Error, ": entry 2 of the human skeleton index array is node 99 of 55; the data is refused");
    ExpectLogged provoked3(LogType_Error, ": finger bone 0 is node 70 of 55; the data is refused");
    ExpectLogged provoked4(LogType_Error, ": finger bone 4 is node 500 of 55; the data is refused");
    ExpectLogged provoked5(LogType_Error, ": skeleton node 3 has parent 9: node 0 is the root and every parent comes before its child; the");
    ExpectLogged provoked6(LogType_Error, ": the root motion bone is node 55 of 55; the data is refused");
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // constant in place before it is written.
        void (*damage)(AvatarConstant&);
        const char* reason;
    };
    // The avatar skeleton has 55 nodes, so valid indices are 0 to 54 and 55 is the first one
    // refused; -7 covers the negative side. Parent 9 of node 3 breaks the rule that a parent comes
    // before its child. The last case clears the right hand's flag and still expects a refusal: a
    // hand's bones are checked even when the human is marked as not having it.
    const Case kCases[] = {
        {"root-motion bone", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 55; }, "the root motion bone is node 55 of 55"},
        {"index array", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[2] = 99; }, "entry 2 of the human skeleton index array is node 99 of 55"},
        {"reverse array", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray[0] = -7; }, "human skeleton reverse index array"},
        {"skeleton parent", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[3].m_ParentId = 9; }, "skeleton node 3 has parent 9"},
        {"hand bone", [](AvatarConstant& c) { c.m_Human->m_LeftHand->m_HandBoneIndex[4] = 500; }, "finger bone 4 is node 500"},
        {"unflagged hand", [](AvatarConstant& c) { c.m_Human->m_HasRightHand = false; c.m_Human->m_RightHand->m_HandBoneIndex[0] = 70; },
         "finger bone 0 is node 70"},
    };
    for (const Case& c : kCases)
    {
        // Built anew for every case, so damage from one case cannot cause the refusal expected in
        // the next.
        BuiltHero built;
        c.damage(*built.avatar().GetAsset());
        const Bytes data = StoredFields<false>(built.avatar());
        // Created after the write, so the captured entries come from reading, and the last of them
        // must hold the reason.
        TestLogCapture log;
        TestAvatar read;
        ReadFields<false>(*read.avatar, data);
        EXPECT_FALSE(read->IsValid()) << c.what;
        EXPECT_EQ(read->GetAvatarSize(), 0u) << c.what;
        ASSERT_FALSE(log.Entries().empty()) << c.what;
        EXPECT_NE(log.Entries().back().message.find(c.reason), std::string::npos) << log.Entries().back().message;
    }
}

TEST(AvatarLayoutTest, CheckConsistencyRebuildsOnlyAnIndexArrayOfTheWrongLength)
{
    BuiltHero built;
    AvatarConstant& constant = *built.avatar().GetAsset();
    // Copied out, because the rebuild below may replace the array that the constant points to.
    const std::vector<int32_t> expected(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexArray.Get() + constant.m_HumanSkeletonIndexCount);
    // The address is kept as well as the values: a rebuild that produced equal values would pass a
    // comparison of contents but not one of pointers.
    const int32_t* stored = constant.m_HumanSkeletonIndexArray.Get();
    built.avatar().CheckConsistency();
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray.Get(), stored) << "a matching count keeps the stored array";

    // Only the count is changed. It no longer fits the human skeleton, and that mismatch is what
    // triggers the rebuild.
    constant.m_HumanSkeletonIndexCount = 3;
    built.avatar().CheckConsistency();
    // Must hold before the next line, which reads expected.size() elements from the rebuilt array.
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, expected.size());
    EXPECT_EQ(std::vector<int32_t>(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexArray.Get() + expected.size()), expected);
}

namespace
{
    // The constant as versions 1 and 2 stored it: the avatar skeleton under its old
    // names, then the fields that existed.
    struct OlderAvatarConstant
    {
        int version = 1;
        // Borrowed, not owned. It must be set before Transfer runs, since it is dereferenced
        // without a check.
        AvatarConstant* source = nullptr;
        // Reports the same type name as the current constant, so the stored tree describes it as
        // an AvatarConstant.
        static const char* GetTypeString() { return "AvatarConstant"; }
        template<class T> void Transfer(T& transfer)
        {
            AvatarConstant& c = *source;
            // Puts the chosen version into the tree, from which the reader can tell that the data
            // needs upgrading.
            transfer.SetVersion(version);
            transfer.Transfer(c.m_AvatarSkeleton, "m_Skeleton");
            transfer.Transfer(c.m_AvatarSkeletonPose, "m_SkeletonPose");
            transfer.Transfer(c.m_DefaultPose, "m_DefaultPose");
            TransferBlobCountedArray(transfer, c.m_SkeletonNameIDCount, "m_SkeletonNameIDCount", c.m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
            transfer.Transfer(c.m_Human, "m_Human");
            TransferBlobCountedArray(transfer, c.m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount", c.m_HumanSkeletonIndexArray,
                                     "m_HumanSkeletonIndexArray");
            // These last two fields end the older layout. The reverse index array and the root
            // motion skeleton, pose and indices are left out, so the reader has to rebuild them or
            // leave them empty.
            transfer.Transfer(c.m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
            transfer.Transfer(c.m_RootMotionBoneX, "m_RootMotionBoneX");
        }
    };

    // Describes the old layout in a tree, writes the same object natively, and lets SafeRead match
    // the fields of the current type against that tree. Arrays and skeletons created while reading
    // come from the allocator, so it must outlive the target. A failed ASSERT_TRUE leaves only
    // this helper, not the calling test.
    void ReadOlder(OlderAvatarConstant& stored, AvatarConstant& target, kinetra::memory::ChainedAllocator& allocator)
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTree(stored, tree);
        const Bytes data = WriteStream<false>(stored);
        ASSERT_TRUE(SafeRead(target, tree, data, 0, static_cast<kinetra::memory::Allocator*>(&allocator)));
    }
}

TEST(AvatarLayoutTest, OlderVersionsGetTheirRootMotionAndReverseIndexRebuilt)
{
    kinetra::memory::ChainedAllocator allocator;
    // Version 1 of a generic avatar with a 12-node skeleton and root-motion bone 5.
    AvatarConstant generic;
    kinetra::skeleton::Skeleton* skeleton = kinetra::skeleton::CreateSkeleton(12, 0, allocator);
    for (uint32_t i = 0; i < 12; ++i)
    {
        // Makes a single chain: node 0 gets parent -1 and is the root, node 1 gets 0, and so on up
        // to node 11 under node 10.
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i] = 100 + i;
    }
    kinetra::skeleton::SkeletonPose* pose = kinetra::skeleton::CreateSkeletonPose(skeleton, allocator);
    // A recognisable translation on one node lets the test check that the rebuilt root motion pose
    // has copied values and not defaults.
    pose->m_X[7].t = math::float4(1, 2, 3, 0);
    generic.m_AvatarSkeleton.Set(skeleton);
    generic.m_AvatarSkeletonPose.Set(pose);
    struct Case { int version; int rootBone; uint32_t rootNodes; };
    // Version 1 with bone 5 gets a root motion skeleton of all 12 nodes, not just those up to the
    // bone. Without a bone (-1) nothing is built. Version 2 is not given one even with bone 5, so
    // its count stays 0.
    const Case kCases[] = {{1, 5, 12}, {1, -1, 0}, {2, 5, 0}};
    for (const Case& c : kCases)
    {
        generic.m_RootMotionBoneIndex = c.rootBone;
        OlderAvatarConstant stored;
        stored.version = c.version;
        stored.source = &generic;
        // A new allocator for each pass holds the constant and whatever reading adds to it, and it
        // stays alive until the checks are done.
        kinetra::memory::ChainedAllocator readMemory;
        AvatarConstant* read = kinetra::memory::Construct<AvatarConstant>(readMemory, 16);
        ReadOlder(stored, *read, readMemory);
        ASSERT_FALSE(read->m_AvatarSkeleton.IsNull()) << "the old name is read";
        EXPECT_EQ(read->m_AvatarSkeleton->m_Count, 12u);
        const uint32_t rootNodes = read->m_RootMotionSkeleton.IsNull() ? 0 : read->m_RootMotionSkeleton->m_Count;
        EXPECT_EQ(rootNodes, c.rootNodes) << c.version << " " << c.rootBone;
        EXPECT_EQ(read->m_RootMotionSkeletonIndexCount, c.rootNodes);
        // The rebuilt skeleton is a copy of the entire avatar skeleton, so entry i must be node i.
        // With a count of 0 the loop does not run.
        for (uint32_t i = 0; i < read->m_RootMotionSkeletonIndexCount; ++i)
            EXPECT_EQ(read->m_RootMotionSkeletonIndexArray[i], int32_t(i));
        if (c.rootNodes != 0)
        {
            // Node 11 was given ID 100 + 11 = 111 above.
            EXPECT_EQ(read->m_RootMotionSkeleton->m_ID[11], 111u);
            EXPECT_EQ(read->m_RootMotionSkeletonPose->m_X[7].t.y, 2.0f);
        }
    }

    // Version 2 of a humanoid: the reverse index array follows the avatar skeleton.
    BuiltHero built;
    OlderAvatarConstant stored;
    stored.version = 2;
    stored.source = built.avatar().GetAsset();
    kinetra::memory::ChainedAllocator readMemory;
    AvatarConstant* read = kinetra::memory::Construct<AvatarConstant>(readMemory, 16);
    ReadOlder(stored, *read, readMemory);
    ASSERT_TRUE(read->IsHuman());
    const AvatarConstant& built3 = *built.avatar().GetAsset();
    // One entry for each avatar skeleton node, leading back to a human node. The version 2 stream
    // did not hold this array, so the match with the freshly built one shows that it was derived
    // from the index array and the skeletons.
    ASSERT_EQ(read->m_HumanSkeletonReverseIndexCount, 55u);
    for (uint32_t j = 0; j < 55; ++j)
        EXPECT_EQ(read->m_HumanSkeletonReverseIndexArray[j], built3.m_HumanSkeletonReverseIndexArray[j]) << j;
    EXPECT_EQ(read->m_HumanSkeletonReverseIndexArray[0], 0) << "the root stands for the human's node 0";
}
TEST(AvatarLayoutTest, TheTypeTreeMarksTheAlignmentAfterTheRootMotionIndicesAndTheHandFlags)
{
    // The constant's stream is aligned after its last field, and the human's after its two bools:
    // the type tree marks both fields as followed by alignment.
    TestAvatar fresh;
    // No constant is needed: the proxy records the layout, including the human's nested fields,
    // from an empty avatar.
    Avatar& avatar = *fresh.avatar;
    TypeTree tree(kMemTempAlloc);
    ProxyTransfer proxy(tree, 0, &avatar, int(sizeof(Avatar)));
    proxy.BeginTransfer("Base", "Avatar", &avatar, 0);
    avatar.Transfer(proxy);
    proxy.EndTransfer();
    const uint32_t kAlignFlag = 0x4000;
    const TypeTreeIterator constant = FindAttributeInTypeTreeNoArrays(tree.Root(), "m_Avatar");
    ASSERT_FALSE(constant.IsNull());
    EXPECT_STREQ("AvatarConstant", constant.Type());
    EXPECT_EQ(3, constant.GetNode()->m_Version);
    TypeTreeIterator last = constant.Children();
    // Walks to the last sibling, since the alignment flag is expected on the field that ends the
    // constant. Both checks for null keep the loop from stepping past the end or starting on an
    // empty list.
    while (!last.IsNull() && !last.Next().IsNull())
        last = last.Next();
    ASSERT_FALSE(last.IsNull());
    EXPECT_STREQ("m_RootMotionSkeletonIndexArray", last.Name());
    EXPECT_NE(0u, last.GetNode()->m_MetaFlag & kAlignFlag) << "the constant ends aligned";
    const TypeTreeIterator size = FindAttributeInTypeTreeNoArrays(tree.Root(), "m_AvatarSize");
    ASSERT_FALSE(size.IsNull());
    EXPECT_STREQ("unsigned int", size.Type());
    // A fixed 4 bytes, which is also what the test of the avatar without a constant relies on when
    // it copies the size out of the raw stream.
    EXPECT_EQ(4, size.GetNode()->m_ByteSize);
    // The ".data." step passes through the node of the offset pointer to the human it refers to.
    // The right-hand flag is the second of the two bools, so it carries the alignment mark for
    // both.
    const TypeTreeIterator right = FindAttributeInTypeTreeNoArrays(constant, "m_Human.data.m_HasRightHand");
    ASSERT_FALSE(right.IsNull());
    EXPECT_NE(0u, right.GetNode()->m_MetaFlag & kAlignFlag);
    EXPECT_STREQ("map", FindAttributeInTypeTreeNoArrays(tree.Root(), "m_TOS").Type());
}
