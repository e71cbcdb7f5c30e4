/*
 * Pins down the numbering of human bones and muscles and the tables built on it: names, the
 * mapping between the two, parents, required bones and default ranges. Bones and muscles share one
 * layout, with the body first, then the left fingers, then the right ones. The conversions rely on
 * these offsets, and arguments outside the ranges give -1, false or 0.
 */
#include <gtest/gtest.h>
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Misc/GameObjectUtility.h"

TEST(HumanTraitTest, NamesCountAndOrderBodyThenLeftThenRightFingers)
{
    const std::vector<std::string> bones = HumanTrait::GetBoneName();
    const std::vector<std::string> muscles = HumanTrait::GetMuscleName();
    // 24 body bones and 15 for each hand make 54. There are 52 body muscles and 20 for each hand,
    // four to a finger, which makes 92.
    ASSERT_EQ(bones.size(), 54u);
    ASSERT_EQ(muscles.size(), 92u);
    struct Case { const std::vector<std::string>* list; size_t index; const char* name; };
    const Case kCases[] = {
        {&bones, 0, "Hips"}, {&bones, 23, "Jaw"}, {&bones, 24, "Left Thumb Proximal"}, {&bones, 38, "Left Little Distal"},
        {&bones, 39, "Right Thumb Proximal"}, {&bones, 53, "Right Little Distal"},
        {&muscles, 0, "Spine Front-Back"}, {&muscles, 51, "Right Hand In-Out"}, {&muscles, 52, "Left Thumb 1 Stretched"},
        {&muscles, 57, "Left Index Spread"}, {&muscles, 91, "Right Little 3 Stretched"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ((*c.list)[c.index], c.name) << c.index;
    EXPECT_EQ(HumanTrait::GetFingerName(14, false), "Right Little Distal");
    // Five fingers of three bones use the indices 0 to 14. Outside them just the side's prefix is
    // left, with its trailing space.
    EXPECT_EQ(HumanTrait::GetFingerName(15, true), "Left ");
    EXPECT_EQ(HumanTrait::GetFingerMuscleName(-1, false), "Right ");

    // Copies: changing one leaves the next one whole.
    std::vector<std::string> copy = HumanTrait::GetBoneName();
    copy[0] = "Changed";
    EXPECT_EQ(HumanTrait::GetBoneName()[0], "Hips");
}

TEST(HumanTraitTest, BoneAndMuscleNumbersConvertBothWaysAndRefuseWhatIsOutside)
{
    struct BoneCase { int muscle; int bone; };
    // The four muscles of a finger act on three bones. For the left thumb, 52 and 53 belong to the
    // proximal bone 24, 54 to bone 25 and 55 to bone 26. Muscle 57 is the second one of the index
    // finger, so it leads to that finger's first bone, 27.
    const BoneCase kBones[] = {{0, 7}, {51, 18}, {52, 24}, {54, 25}, {55, 26}, {57, 27}, {71, 38}, {72, 39}, {91, 53}, {92, -1}, {-1, -1}};
    for (const BoneCase& c : kBones)
        EXPECT_EQ(HumanTrait::BoneFromMuscle(c.muscle), c.bone) << c.muscle;

    struct MuscleCase { int bone; int dof; int muscle; };
    // A bone's muscles run against its axes: axis 2 has the lowest number, such as 36, 37 and 38
    // for the axes 2, 1 and 0 of bone 13. The hips have none, and the first finger bone has none
    // on axis 0.
    const MuscleCase kMuscles[] = {{13, 0, 38}, {13, 1, 37}, {13, 2, 36}, {0, 0, -1}, {0, 1, -1}, {0, 2, -1}, {24, 2, 52}, {24, 1, 53},
                                   {24, 0, -1}, {25, 2, 54}, {39, 1, 73}, {30, 3, -1}, {5, -1, -1}, {54, 1, -1}};
    for (const MuscleCase& c : kMuscles)
        EXPECT_EQ(HumanTrait::MuscleFromBone(c.bone, c.dof), c.muscle) << c.bone << " " << c.dof;

    // Every muscle moves a bone that names it back on one of its axes.
    for (int m = 0; m < HumanTrait::kMuscleCount; ++m)
    {
        const int bone = HumanTrait::BoneFromMuscle(m);
        ASSERT_NE(bone, -1) << m;
        int found = 0;
        for (int d = 0; d < 3; ++d)
            found += HumanTrait::MuscleFromBone(bone, d) == m ? 1 : 0;
        EXPECT_EQ(found, 1) << m;
    }
}

TEST(HumanTraitTest, ParentsAndRequiredBones)
{
    struct Case { int bone; int parent; };
    // The first bones of the fingers hang from the hands, 17 on the left and 18 on the right,
    // while the other finger bones follow the one before them.
    const Case kCases[] = {{25, 24}, {24, 17}, {51, 18}, {0, -1}, {54, -1}, {-3, -1}, {13, 11}, {23, 10}, {19, 5}, {41, 40}};
    for (const Case& c : kCases)
        EXPECT_EQ(HumanTrait::GetParent(c.bone), c.parent) << c.bone;
    // Every parent comes before its child.
    for (int b = 1; b < HumanTrait::kBoneCount; ++b)
        EXPECT_LT(HumanTrait::GetParent(b), b) << b;

    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_TRUE(HumanTrait::RequiredBone(10));
    EXPECT_FALSE(HumanTrait::RequiredBone(24));
    EXPECT_FALSE(HumanTrait::RequiredBone(-1));
    EXPECT_EQ(HumanTrait::RequiredBoneCount(), 15);
}

TEST(HumanTraitTest, AnAvatarWithoutConstantPlaysNoBoneAndCarriesNoCollider)
{
    // The avatar is produced without loading any data into it, so it has no constant to look bones
    // up in.
    Avatar& avatar = *static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    for (int bone : {0, 10, 24, 53})
    {
        EXPECT_EQ(HumanTrait::GetBoneId(avatar, bone), -1) << bone;
        EXPECT_FALSE(HumanTrait::HasCollider(avatar, bone)) << bone;
    }
    DestroySingleObject(&avatar);
}

TEST(HumanTraitTest, MuscleDefaultRangesComeFromTheirBonesAxisAndAreZeroOutsideTheMuscles)
{
    struct Case { int muscle; float minimum, maximum; };
    // Muscles 36, 37 and 38 are the axes 2, 1 and 0 of the same bone, each with a range of its
    // own. The numbers -5 and 92 lie outside the table and must read as 0 without an access to it.
    const Case kCases[] = {
        {36, -60, 100}, {37, -100, 100}, {38, -90, 90}, // the left upper arm's three degrees of freedom
        {52, -20, 20}, {72, -20, 20},                   // each hand's thumb, through the hand table
        {0, -40, 40}, {-5, 0, 0}, {92, 0, 0},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(c.muscle), c.minimum) << c.muscle;
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(c.muscle), c.maximum) << c.muscle;
    }
}
