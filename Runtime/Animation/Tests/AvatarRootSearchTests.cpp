/*
 * Checks how an avatar's skeleton is matched against live transforms to find the one that is its
 * root. Nodes are compared by hash: FindChildWithID extends the parent's path hash by one name at
 * a time, and HiearchyMatches counts the nodes found that way below a transform. For a flattened
 * hierarchy, HiearchyMatchesOpt compares bare names with the avatar's name id table instead.
 * FindAvatarRoot uses either kind of match, chosen by its last argument.
 */
#include <gtest/gtest.h>
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace
{
    Transform& AddChild(Transform& parent, const char* name)
    {
        Transform& child = *CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
        child.SetParent(&parent);
        return child;
    }

    // A generic avatar of the test humanoid, built from its own root.
    struct GenericHero
    {
        HumanoidHierarchy hero;
        TestAvatar avatar;
        // EXPECT is used because googletest's ASSERT macros cannot appear in a constructor. A
        // failed build therefore does not stop the test, and the accessors below would then read
        // an avatar that was not built.
        GenericHero() { EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar.avatar, *hero.root, HumanDescription(), AvatarBuilder::Options()), ""); }
        const kinetra::skeleton::Skeleton& Skeleton() const { return *avatar->GetAsset()->m_AvatarSkeleton; }
        const uint32_t* NameIDs() const { return avatar->GetAsset()->m_SkeletonNameIDArray.Get(); }
        uint32_t NameIDCount() const { return avatar->GetAsset()->m_SkeletonNameIDCount; }
    };
}

TEST(AvatarRootSearchTest, ChildSearchWrapsFromItsStartAndHashesExtendTheParentPath)
{
    Transform& root = *CreateGameObject("Root", "Transform", nullptr).QueryComponent<Transform>();
    const char* names[] = {"A", "B", "C"};
    for (const char* name : names)
        AddChild(root, name);
    // Stands for a parent whose path is "Top". The search adds a slash and the child's name, so
    // "Top/C" matches while the bare "C" does not.
    const kinetra::crc32 parent = AppendPathToHash(kinetra::crc32(), "Top");
    struct Case { const char* wanted; int start; int found; };
    // From 2 the order is C, A, B: each is found whatever the start.
    const Case kCases[] = {{"Top/C", 2, 2}, {"Top/A", 2, 0}, {"Top/B", 2, 1}, {"Top/A", 1, 0}, {"Top/X", 2, -1}, {"C", 0, -1}};
    for (const Case& c : kCases)
    {
        kinetra::crc32 childHash;
        Transform* child = FindChildWithID(root, parent, kinetra::ComputeCRC32(c.wanted), childHash, c.start);
        EXPECT_EQ(child, c.found < 0 ? nullptr : &root.GetChild(c.found)) << c.wanted;
        if (child != nullptr)
        {
            // The hash handed back covers the child's full path, so it can serve as the parent
            // hash one level further down.
            EXPECT_EQ(childHash.checksum(), kinetra::ComputeCRC32(c.wanted));
        }
    }
    DestroyObjectHighLevel(&root.GetGameObject(), true);
}

TEST(AvatarRootSearchTest, TheTransformWhoseSubtreeMatchesTheSkeletonIsTheRoot)
{
    GenericHero generic;
    const kinetra::skeleton::Skeleton& skeleton = generic.Skeleton();
    // The avatar's own root matches all 54 nodes below node 0.
    EXPECT_EQ(HiearchyMatches(generic.hero.Root(), skeleton, 0, kinetra::crc32()), 54);
    EXPECT_EQ(FindAvatarRoot(skeleton, generic.NameIDs(), generic.NameIDCount(), generic.hero.Root(), true), &generic.hero.Root());

    // Hung below another object with a sibling first, the search still finds it.
    Transform& animated = *CreateGameObject("Animated", "Transform", nullptr).QueryComponent<Transform>();
    AddChild(animated, "Props");
    // Moving the root does not touch the avatar: its paths are relative to its own root, so
    // "Animated" does not enter the hashes.
    generic.hero.Root().SetParent(&animated);
    EXPECT_EQ(FindAvatarRoot(skeleton, generic.NameIDs(), generic.NameIDCount(), animated, true), &generic.hero.Root());

    // Nothing that matches: null, so the animator falls back to its own transform.
    Transform& unrelated = *CreateGameObject("Unrelated", "Transform", nullptr).QueryComponent<Transform>();
    AddChild(AddChild(unrelated, "X"), "Y");
    EXPECT_EQ(FindAvatarRoot(skeleton, generic.NameIDs(), generic.NameIDCount(), unrelated, true), nullptr);

    // Flattened: bones are direct children, matched by name alone.
    Transform& flat = *CreateGameObject("Flat", "Transform", nullptr).QueryComponent<Transform>();
    AddChild(flat, "B_Hips");
    AddChild(flat, "B_Head");
    AddChild(flat, "Other");
    EXPECT_EQ(HiearchyMatchesOpt(flat, skeleton, generic.NameIDs(), generic.NameIDCount()), 2);
    // With a count of 2 only the ids of the root and B_Hips are looked at. B_Head has an id
    // further on, so it no longer counts.
    EXPECT_EQ(HiearchyMatchesOpt(flat, skeleton, generic.NameIDs(), 2), 1) << "no name id beyond the count is read";
    EXPECT_EQ(FindAvatarRoot(skeleton, generic.NameIDs(), generic.NameIDCount(), flat, false), &flat);

    // The hierarchy has to leave Animated first, or it would be destroyed with it while generic
    // still holds it.
    generic.hero.Root().SetParent(nullptr);
    for (Transform* t : {&animated, &unrelated, &flat})
        DestroyObjectHighLevel(&t->GetGameObject(), true);
}
