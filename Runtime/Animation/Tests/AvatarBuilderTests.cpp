/*
 * Builds avatars from a humanoid test hierarchy and checks both the stored constant and the error
 * text. BuildAvatar returns an empty string on success and a message otherwise, so the tests check
 * that string before they read the asset, which later lines dereference without a check. Changes
 * to the hierarchy or its description that a build should see have to be made before it;
 * GenerateAvatarMap then lists the live transforms when a built avatar is compared with the scene.
 * The last two tests call the path helpers and the script limit conversion directly.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace
{
    AvatarBuilder::Options HumanOptions()
    {
        AvatarBuilder::Options options;
        options.avatarType = AvatarBuilder::kHumanoid;
        options.useSkeletonFilter = true;
        return options;
    }

    // Dereferences the asset and its human without a check, so call it only after a humanoid build
    // has succeeded. The reference points into the avatar's asset and must not outlive it.
    const kinetra::human::Human& HumanOf(const Avatar& avatar) { return *avatar.GetAsset()->m_Human; }
}

TEST(AvatarBuilderTest, ATPoseHierarchyBuildsAHumanFacingForwardWithEveryBoneMapped)
{
    HumanoidHierarchy hero;
    TestAvatar holder;
    const std::string message = AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions());
    // A failed build has to end the test here, since everything below reads through the asset.
    ASSERT_EQ(message, "");
    const Avatar& avatar = *holder.avatar;
    ASSERT_TRUE(avatar.IsHuman());
    EXPECT_FALSE(avatar.HasRootMotion());
    const kinetra::animation::AvatarConstant& constant = *avatar.GetAsset();
    // 55 is the 54 human bones plus the root transform, which takes node 0 without being a bone.
    ASSERT_EQ(constant.m_AvatarSkeleton->m_Count, 55u);
    EXPECT_EQ(constant.m_SkeletonNameIDCount, 55u);
    // Node ids are the paths' CRC-32, and the table names them.
    const kinetra::skeleton::Skeleton& skeleton = *constant.m_AvatarSkeleton;
    const std::string leftFoot = "B_Hips/B_LeftUpperLeg/B_LeftLowerLeg/B_LeftFoot";
    // The path starts below the root, so 'Hero' is not part of it. The check that follows stops on
    // a negative index before it is cast to unsigned.
    const int32_t footNode = kinetra::skeleton::SkeletonFindNode(&skeleton, kinetra::ComputeCRC32(leftFoot.c_str()));
    ASSERT_GE(footNode, 0);
    EXPECT_EQ(avatar.GetTOS().at(skeleton.m_ID[uint32_t(footNode)]), leftFoot);
    // The name table runs parallel to the nodes but hashes the bare name: one index gives the CRC
    // of the whole path in m_ID and the CRC of "B_LeftFoot" here.
    EXPECT_EQ(constant.m_SkeletonNameIDArray[uint32_t(footNode)], kinetra::ComputeCRC32("B_LeftFoot"));
    EXPECT_EQ(skeleton.m_ID[0], 0u) << "the root's path is empty";

    // Every one of the 54 bones plays on a node whose id is its transform's path id.
    for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        // GetBoneId turns a bone number into a node index of the human's skeleton, so the id has
        // to be read from m_Human->m_Skeleton, not from the m_AvatarSkeleton used above.
        const int node = HumanTrait::GetBoneId(avatar, bone);
        ASSERT_GE(node, 0) << bone;
        const uint32_t id = constant.m_Human->m_Skeleton->m_ID[uint32_t(node)];
        EXPECT_EQ(id, kinetra::ComputeCRC32(CalculateTransformPath(*hero.bones[size_t(bone)], &hero.Root()).c_str())) << bone;
    }
    const kinetra::human::Human& human = HumanOf(avatar);
    EXPECT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
    // The human scale equals the height of m_RootX. The lower bound after it rules out a collapsed
    // pose, where zero would agree with zero.
    EXPECT_NEAR(avatar.GetHumanScale(), human.m_RootX.t.y, 1e-5f);
    EXPECT_GT(avatar.GetHumanScale(), 0.5f);

    // The reference pose composed to global space faces forward.
    kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
    kinetra::skeleton::SkeletonPose* global = kinetra::skeleton::CreateSkeletonPose(human.m_Skeleton.Get(), heap);
    kinetra::skeleton::SkeletonPoseComputeGlobal(human.m_Skeleton.Get(), human.m_SkeletonPose.Get(), global);
    const math::float4 q = kinetra::human::HumanComputeOrientation(&human, global);
    // A quaternion and its negation are the same rotation, so w may be 1 or -1. Either value
    // leaves nothing for x, y and z, which means no turn away from forward.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-4f);
    // The global pose came from heap and has to go back to the same allocator. The reference pose
    // it was computed from belongs to the asset and is not freed here.
    kinetra::skeleton::DestroySkeletonPose(global, heap);

    // The hierarchy stands in the reference pose.
    AvatarBuilder::NamedTransforms list;
    // Lists the unmoved scene transforms with the description that built the avatar, so TPoseMatch
    // has nothing to report.
    ASSERT_EQ(AvatarBuilder::GenerateAvatarMap(*hero.root, list, hero.description, AvatarBuilder::kHumanoid, true), "");
    std::string report;
    EXPECT_TRUE(AvatarBuilder::TPoseMatch(constant, list, report));
    EXPECT_EQ(report, "");
}

TEST(AvatarBuilderTest, TPoseMatchReportsANodeTwoMillimetresOffAsOneLine)
{
    HumanoidHierarchy hero;
    TestAvatar holder;
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions()), "");
    const float scale = holder.avatar->GetHumanScale();
    Transform& knee = *hero.bones[3];
    // The offset is multiplied by the human scale because the reported error is relative to it:
    // 0.002 * scale divided by scale is 0.002, reported as 2 mm whatever the size of the
    // hierarchy.
    knee.SetLocalPosition(knee.GetLocalPosition() + Vector3f(0.002f * scale, 0, 0));
    AvatarBuilder::NamedTransforms list;
    ASSERT_EQ(AvatarBuilder::GenerateAvatarMap(*hero.root, list, hero.description, AvatarBuilder::kHumanoid, true), "");
    std::string report;
    EXPECT_FALSE(AvatarBuilder::TPoseMatch(*holder.avatar->GetAsset(), list, report));
    float error = 0;
    // sscanf returns how many values it converted, so 1 means that the text before the figure
    // matched and error was filled in.
    ASSERT_EQ(std::sscanf(report.c_str(), "     'B_LeftLowerLeg' : position error = %f mm", &error), 1) << report;
    EXPECT_NEAR(error, 2.0f, 0.01f);
    // The search goes on behind the first "mm". The foot below the knee moved along in global
    // space and still gets no line, so a node is judged by its place relative to its parent.
    EXPECT_EQ(report.find("position error", report.find("mm") + 2), std::string::npos) << "one line only: " << report;
}

TEST(AvatarBuilderTest, LimitsGivenInDegreesAreStoredInRadiansOnlyForModifiedBones)
{
    HumanoidHierarchy hero;
    HumanBone& arm = *hero.FindHumanBone("LeftUpperArm");
    arm.m_Limit.m_Modified = true;
    arm.m_Limit.m_Min = Vector3f(-90, 0, 45);
    arm.m_Limit.m_Max = Vector3f(90, 30, 60);
    TestAvatar holder;
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions()), "");
    const kinetra::human::Human& human = HumanOf(*holder.avatar);
    const kinetra::skeleton::Skeleton& skeleton = *human.m_Skeleton;
    // Bone 13 is the left upper arm, whose limit was set above. Its limit is reached in steps:
    // bone number to node index, node to m_AxesId, and that id into m_AxesArray.
    const math::Limit& limit = skeleton.m_AxesArray[uint32_t(skeleton.m_Node[uint32_t(HumanTrait::GetBoneId(*holder.avatar, 13))].m_AxesId)].m_Limit;
    const float pi = 3.14159265f;
    // Degrees times pi / 180: -90 gives -pi/2, 45 gives pi/4 and 30 gives pi/6, while 0 stays 0.
    EXPECT_NEAR(limit.m_Min.x, -pi / 2, 1e-6f);
    EXPECT_NEAR(limit.m_Min.y, 0.0f, 1e-6f);
    EXPECT_NEAR(limit.m_Min.z, pi / 4, 1e-6f);
    EXPECT_NEAR(limit.m_Max.y, pi / 6, 1e-6f);

    // The right arm kept what the axes set-up gave it, which differs.
    TestAvatar plain;
    // Clears only the flag and leaves the degree values in m_Min and m_Max. The same bone 13 is
    // then read from a second build, so a build that took the values without looking at m_Modified
    // would give equal limits and fail below.
    hero.FindHumanBone("LeftUpperArm")->m_Limit.m_Modified = false;
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*plain.avatar, *hero.root, hero.description, HumanOptions()), "");
    const kinetra::skeleton::Skeleton& plainSkeleton = *HumanOf(*plain.avatar).m_Skeleton;
    const math::Limit& setUp = plainSkeleton.m_AxesArray[uint32_t(plainSkeleton.m_Node[uint32_t(HumanTrait::GetBoneId(*plain.avatar, 13))].m_AxesId)].m_Limit;
    // Absolute differences are summed so that opposite signs cannot cancel; one component that is
    // off by more than 1e-3 is enough. limit still points into holder's asset, which is why the
    // second build has an avatar of its own.
    const float difference = std::fabs(setUp.m_Min.x - limit.m_Min.x) + std::fabs(setUp.m_Min.y - limit.m_Min.y) + std::fabs(setUp.m_Min.z - limit.m_Min.z) +
                             std::fabs(setUp.m_Max.x - limit.m_Max.x) + std::fabs(setUp.m_Max.y - limit.m_Max.y) + std::fabs(setUp.m_Max.z - limit.m_Max.z);
    EXPECT_GT(difference, 1e-3f);
}

TEST(AvatarBuilderTest, EveryMapFailureIsNamedBehindTheBuilderPrefixAndLeavesTheAvatarAlone)
{
    // One way to spoil a valid description, with the message it must give. damage is a plain
    // function pointer, so the lambdas in the table cannot capture anything.
    struct Case
    {
        const char* what;
        void (*damage)(HumanoidHierarchy&);
        const char* message;
    };
    // Changing m_HumanName takes a human bone away or doubles another, and changing m_BoneName
    // points a bone at a missing or already used transform. Erasing the first m_Skeleton entry
    // drops 'Hero', the parent of the hips.
    const Case kCases[] = {
        {"no head", [](HumanoidHierarchy& h) { h.FindHumanBone("Head")->m_HumanName = "Nothing"; }, "Required human bone 'Head' not found"},
        {"two spines", [](HumanoidHierarchy& h) { h.FindHumanBone("Chest")->m_HumanName = "Spine"; },
         "Found duplicate human bone 'Spine' with transform 'B_Chest' and 'B_Spine'"},
        {"one transform twice", [](HumanoidHierarchy& h) { h.FindHumanBone("Chest")->m_BoneName = "B_Spine"; },
         "Found duplicate transform 'B_Spine' for human bone 'Chest' and 'Spine'"},
        {"missing transform", [](HumanoidHierarchy& h) { h.FindHumanBone("LeftFoot")->m_BoneName = "B_Nowhere"; },
         "Transform 'B_Nowhere' for human bone 'LeftFoot' not found"},
        {"missing hips", [](HumanoidHierarchy& h) { h.FindHumanBone("Hips")->m_BoneName = "B_Nowhere"; },
         "Transform 'B_Nowhere' for human bone 'Hips' not found"},
        {"hips parent filtered out", [](HumanoidHierarchy& h) { h.description.m_Skeleton.erase(h.description.m_Skeleton.begin()); },
         "Hips bone parent 'Hero' must be included in the HumanDescription Skeleton"},
        {"arm swapped with leg", [](HumanoidHierarchy& h) {
             // Both transforms exist and each is still used once, so only the ancestor check can
             // object. The arm pair is now as wrong as the leg pair, but the leg is the one
             // reported.
             h.FindHumanBone("LeftLowerArm")->m_BoneName = "B_LeftLowerLeg";
             h.FindHumanBone("LeftLowerLeg")->m_BoneName = "B_LeftLowerArm";
         }, "Transform 'B_LeftUpperLeg' is not an ancestor of 'B_LeftLowerArm'"},
    };
    for (const Case& c : kCases)
    {
        // Each case gets a fresh hierarchy, so the damage of one does not carry over into the
        // next.
        HumanoidHierarchy hero;
        c.damage(hero);
        TestAvatar holder;
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions()), std::string("AvatarBuilder 'Hero': ") + c.message)
            << c.what;
        EXPECT_FALSE(holder.avatar->IsValid()) << c.what;
    }
}

TEST(AvatarBuilderTest, NamesFromTheHierarchyAreArgumentsNeverTheFormat)
{
    HumanoidHierarchy hero("%s%n%x");
    // Both names hold printf conversions. Used as a format, %s would read and %n would write
    // through arguments that were not passed; used as arguments they come out unchanged. No
    // transform is called "%n%s", so the build fails and both names reach the message.
    hero.FindHumanBone("Head")->m_BoneName = "%n%s";
    TestAvatar holder;
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions()),
              "AvatarBuilder '%s%n%x': Transform '%n%s' for human bone 'Head' not found");
}

TEST(AvatarBuilderTest, ARepeatedBoneNameOutsideTheHipsIsRefusedInsteadOfBuildingABrokenHuman)
{
    HumanoidHierarchy hero;
    // A second "B_LeftHand" beside the hips, after it in the list: it is mapped too.
    Orlim::GameObject& stray = CreateGameObject("B_LeftHand", "Transform", nullptr);
    stray.QueryComponent<Transform>()->SetParent(&hero.Root());
    // The build runs with useSkeletonFilter on, so the stray has to be listed in the description's
    // skeleton to get into the map at all.
    hero.AddSkeletonBone(*stray.QueryComponent<Transform>());
    TestAvatar holder;
    const std::string message = AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, hero.description, HumanOptions());
    // The hand below the arm is still there, so nothing is missing. The refusal comes from the
    // second transform of that name lying outside the hips' subtree.
    EXPECT_EQ(message, "AvatarBuilder 'Hero': Transform 'B_LeftHand' is not below the hips transform 'B_Hips'; the names of the transforms that play "
                       "human bones must be unique");
    EXPECT_FALSE(holder.avatar->IsValid());
}

TEST(AvatarBuilderTest, GenericBuildsFollowTheRootMotionName)
{
    HumanoidHierarchy hero;
    // chain is the expected number of nodes from the root down to the root motion transform: 1 for
    // Hero itself, 3 for Hero, B_Hips and B_Spine, and 0 where there is no root motion.
    struct Case { const char* rootMotion; const char* message; int chain; };
    const Case kCases[] = {
        {"", "", 0}, {"Nope", "AvatarBuilder 'Hero': Cannot find root motion transform 'Nope'", 0}, {"Hero", "", 1}, {"B_Spine", "", 3},
    };
    for (const Case& c : kCases)
    {
        HumanDescription description;
        description.m_RootMotionBoneName = c.rootMotion;
        TestAvatar holder;
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*holder.avatar, *hero.root, description, AvatarBuilder::Options()), c.message) << c.rootMotion;
        // An error case ends here, because a failed build leaves no valid asset to read.
        if (*c.message != 0)
        {
            EXPECT_FALSE(holder.avatar->IsValid());
            continue;
        }
        ASSERT_TRUE(holder.avatar->IsValid());
        EXPECT_FALSE(holder.avatar->IsHuman()) << c.rootMotion;
        EXPECT_EQ(holder.avatar->HasRootMotion(), c.chain != 0) << c.rootMotion;
        const kinetra::animation::AvatarConstant& constant = *holder.avatar->GetAsset();
        // Without root motion the skeleton pointer is null, so it is tested before m_Count is read
        // and counts as zero nodes.
        EXPECT_EQ(constant.m_RootMotionSkeleton.IsNull() ? 0 : int(constant.m_RootMotionSkeleton->m_Count), c.chain) << c.rootMotion;
        if (c.chain == 3)
        {
            EXPECT_NEAR(constant.m_RootMotionBoneX.t.y, 0.0f, 1e-6f) << "no skeleton bones: the avatar pose is the identity";
            // The nodes are Hero 0, B_Hips 1 and B_Spine 2, so the parent of the last one is 1.
            EXPECT_EQ(constant.m_RootMotionSkeleton->m_Node[2].m_ParentId, 1);
        }
    }
}

TEST(AvatarBuilderTest, CollectedPathsStartBelowTheTopmostAncestorAndTheFilterKeepsWalking)
{
    // World is created outside the inner block and destroyed after it, so it outlives hero, which
    // hangs below it during the checks.
    Orlim::GameObject& top = CreateGameObject("World", "Transform", nullptr);
    {
        HumanoidHierarchy hero;
        hero.Root().SetParent(top.QueryComponent<Transform>());
        AvatarBuilder::NamedTransforms list;
        // An empty filter lets all transforms through, the root and its 54 bones. The walk starts
        // at Hero, yet Hero's path is not empty, because paths are counted from World.
        AvatarBuilder::GetAllChildren(hero.Root(), list, AvatarBuilder::NameFilter());
        ASSERT_EQ(list.size(), 55u);
        EXPECT_EQ(list[0].path, "Hero");
        EXPECT_EQ(list[1].path, "Hero/B_Hips");
        EXPECT_EQ(list[1].name, "B_Hips");

        // A filter that leaves out the hips still reaches below them.
        AvatarBuilder::NamedTransforms filtered;
        AvatarBuilder::GetAllChildren(hero.Root(), filtered, AvatarBuilder::NameFilter{"B_Spine"});
        ASSERT_EQ(filtered.size(), 1u);
        EXPECT_EQ(filtered[0].path, "Hero/B_Hips/B_Spine");

        AvatarBuilder::NamedTransforms parents;
        // The result runs from the top down and ends at B_Spine: World, Hero, B_Hips, B_Spine.
        // World has the empty path because it is the topmost ancestor.
        AvatarBuilder::GetAllParent(*hero.bones[7], parents, AvatarBuilder::NameFilter(), true);
        ASSERT_EQ(parents.size(), 4u);
        EXPECT_EQ(parents[0].name, "World");
        EXPECT_EQ(parents[0].path, "");
        EXPECT_EQ(parents[3].path, "Hero/B_Hips/B_Spine");

        // Two of one name: the first.
        AvatarBuilder::NamedTransforms twice = {{"A", "", nullptr}, {"B", "", nullptr}, {"B", "x", nullptr}};
        EXPECT_EQ(AvatarBuilder::GetIndexFromBoneName(twice, 0, "B"), 1);
        // The result is counted from the start index, not from the front of the list: starting at
        // 1, the "B" at index 1 is returned as 0. A caller has to add the start to get a list
        // index.
        EXPECT_EQ(AvatarBuilder::GetIndexFromBoneName(twice, 1, "B"), 0);
        EXPECT_EQ(AvatarBuilder::GetIndexFromBoneName(twice, 0, "C"), -1);

        // Leaves that play no bone go; the jaw and eyes stay because they play bones.
        HumanDescription bodyOnly = hero.description;
        // Keeps the first 24 human bones of a copy, so the finger transforms stay in the list but
        // no longer play a bone.
        bodyOnly.m_Human.resize(24);
        // Edits list in place, so the size and path checks on it have to come earlier.
        EXPECT_TRUE(AvatarBuilder::RemoveAllNoneHumanLeaf(list, bodyOnly));
        for (const AvatarBuilder::NamedTransform& entry : list)
            EXPECT_EQ(entry.name.find("Distal"), std::string::npos) << entry.name;
        EXPECT_NE(AvatarBuilder::GetIndexFromBoneName(list, 0, "B_Jaw"), -1);
        // Detaches the hierarchy while hero still owns it, so that destroying World below cannot
        // take it along.
        hero.Root().SetParent(nullptr);
    }
    DestroyObjectHighLevel(&top, true);
}

TEST(HumanDescriptionTest, ScriptLimitsUseDefaultsOnlyForExactlyOne)
{
    struct Case { int32_t useDefaults; bool modified; };
    const Case kCases[] = {{1, false}, {0, true}, {2, true}, {-1, true}};
    for (const Case& c : kCases)
    {
        MonoHumanLimit mono{Vector3f(-1, -2, -3), Vector3f(1, 2, 3), Vector3f(0, 0.5f, 0), 0.25f, c.useDefaults};
        SkeletonBoneLimit limit;
        HumanLimitFromMono(mono, limit);
        EXPECT_EQ(limit.m_Modified, c.modified) << c.useDefaults;
        // The values are copied whatever the flag says; useDefaults decides m_Modified alone.
        EXPECT_EQ(limit.m_Max.z, 3.0f);
        EXPECT_EQ(limit.m_Length, 0.25f);
        MonoHumanLimit back;
        HumanLimitToMono(limit, back);
        // The way back gives only 0 or 1: the inputs 2 and -1 both return as 0.
        EXPECT_EQ(back.m_UseDefaultValues, c.modified ? 0 : 1);
        EXPECT_EQ(back.m_Center.y, 0.5f);
    }
}
