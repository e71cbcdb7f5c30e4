/*
 * Checks the parent and child links of transforms: reparenting, sibling order, path lookup, repair
 * and merging. A link has two halves, the child's parent pointer and the parent's entry for the
 * child, and tests look at both. A change of links also makes world caches in the moved subtree
 * stale and, unless suppressed, logs messages in a fixed order. The randomised tests keep a plain
 * list or a recursive walk as a model and compare after each step. The message log is shared by
 * the scene, so it is cleared once the setup is done.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

using Log = std::vector<std::string>;

// The whole subtree hears of the coming change before any link is altered. Afterwards each
// transform gets its change and parent messages together, parents before children, and last the
// old and then the new parent learn that their children changed.
TEST(TransformHierarchy, ReparentingSendsBeforeChangedParentAndChildrenMessagesInOrder)
{
    Scene scene;
    Transform& oldParent = scene.AddLogged("Old");
    Transform& newParent = scene.AddLogged("New");
    Transform& moved = scene.AddLogged("Moved", &oldParent);
    Transform& leaf = scene.AddLogged("Leaf", &moved);
    moved.SetLocalPosition(Vector3f(1, 0, 0));
    newParent.SetLocalPosition(Vector3f(0, 5, 0));
    HierarchyMessageLog().clear();

    EXPECT_TRUE(moved.SetParent(&newParent));

    // The mask 2b joins the parent bit 20 with b for position, rotation and scale, as keeping the
    // local values moves the subtree in the world.
    const Log expected = {
        "Moved:OnBeforeTransformParentChanged", "Leaf:OnBeforeTransformParentChanged",
        "Moved:OnTransformChanged:2b", "Moved:OnTransformParentChanged",
        "Leaf:OnTransformChanged:2b", "Leaf:OnTransformParentChanged",
        "Old:OnTransformChildrenChanged", "New:OnTransformChildrenChanged",
    };
    EXPECT_EQ(HierarchyMessageLog(), expected);
    EXPECT_EQ(moved.GetParent(), &newParent);
    EXPECT_TRUE(ChildNames(oldParent).empty());
    EXPECT_EQ(ChildNames(newParent), Log{"Moved"});
    // The local values are kept, so the world pose follows the new parent.
    ExpectNear(moved.GetPosition(), newParent.TransformPoint(Vector3f(1, 0, 0)));
    EXPECT_FALSE(leaf.IsWorldCacheValid());
}

// Being there already counts as success, so the result is true and not the false of a refusal.
TEST(TransformHierarchy, ReparentingToTheCurrentParentSendsNothing)
{
    Scene scene;
    Transform& parent = scene.AddLogged("Parent");
    Transform& child = scene.AddLogged("Child", &parent);
    HierarchyMessageLog().clear();
    EXPECT_TRUE(child.SetParent(&parent));
    EXPECT_TRUE(HierarchyMessageLog().empty());
}

// The first three calls would close a loop in the hierarchy, and walks up the parents would then
// never end. A transform whose game object is being destroyed can neither take a child nor move
// elsewhere.
TEST(TransformHierarchy, ReparentingUnderItselfOrADescendantOrWhileDestroyingIsRefused)
{
    Scene scene;
    Transform& root = scene.AddLogged("Root");
    Transform& child = scene.AddLogged("Child", &root);
    Transform& grandchild = scene.AddLogged("Grandchild", &child);
    Transform& other = scene.AddLogged("Other");
    HierarchyMessageLog().clear();

    TestLogCapture log;
    EXPECT_FALSE(root.SetParent(&root));
    EXPECT_FALSE(root.SetParent(&grandchild));
    EXPECT_FALSE(child.SetParent(&grandchild));
    other.GetGameObject().WillDestroyGameObject();
    EXPECT_FALSE(grandchild.SetParent(&other));
    EXPECT_FALSE(other.SetParent(&root));

    EXPECT_TRUE(HierarchyMessageLog().empty());
    EXPECT_TRUE(log.Entries().empty()) << "these refusals are silent";
    // A refusal must leave both halves of every link as they were, not just return false.
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(ChildNames(root), Log{"Child"});
    EXPECT_EQ(ChildNames(child), Log{"Grandchild"});
}

// Moving a child while its parent goes through its children would change the list being walked.
// The attempt is made from inside the pass, by a probe component on the child.
TEST(TransformHierarchy, ReparentingWhileTheOldParentIsBeingDeactivatedIsRefusedWithAnError)
{
    ExpectLogged provoked1(LogType_Error, "Cannot change GameObject hierarchy while activating or deactivating the parent.");
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& child = scene.Add("Child", &parent);
    Transform& other = scene.Add("Other");
    DeactivateProbe& probe = scene.AddComponent<DeactivateProbe>(child);
    // The child is deactivated inside the parent's pass, while the parent is activating.
    static Transform* target;
    // These are static so that the lambda can use them without capturing anything.
    static bool accepted;
    target = &other;
    // Starts as true, so the test also fails if the probe never runs.
    accepted = true;
    probe.onDeactivate = [](DeactivateProbe& self) { accepted = self.GetGameObject().QueryComponent<Transform>()->SetParent(target); };

    TestLogCapture log;
    parent.GetGameObject().SetSelfActive(false);

    EXPECT_FALSE(accepted);
    EXPECT_EQ(CountLogged(log, "Cannot change GameObject hierarchy while activating or deactivating the parent."), 1);
    ASSERT_EQ(log.Entries().size(), 1u);
    // The error is tied to the transform that was to be moved, not to the parent in the middle of
    // its pass.
    EXPECT_EQ(log.Entries()[0].instanceID, child.GetInstanceID());
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_EQ(ChildNames(parent), Log{"Child"});
}

// The local values are recomputed so that position and rotation in the world stay the same. Scale
// is not compared, as the old and new parents scale differently.
TEST(TransformHierarchy, KeepingTheWorldPoseRestoresItUnderTheNewParent)
{
    Scene scene;
    Transform& start = scene.AddLogged("Start");
    Transform& target = scene.AddLogged("Target");
    Transform& moved = scene.AddLogged("Moved", &start);
    Transform& leaf = scene.AddLogged("Leaf", &moved);
    start.SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), Vector3f(2, 2, 2));
    target.SetLocalTRS(Vector3f(-4, 0, 1), EulerToQuaternion(Vector3f(0.0f, 1.1f, 0.0f)), Vector3f(1, 3, 1));
    moved.SetLocalTRS(Vector3f(0, 1, 0), EulerToQuaternion(Vector3f(0.5f, 0.0f, 0.0f)), Vector3f(1, 1, 1));
    const Vector3f position = moved.GetPosition();
    const Quaternionf rotation = moved.GetRotation();
    HierarchyMessageLog().clear();

    EXPECT_TRUE(moved.SetParent(&target, Transform::kKeepWorldPose));

    ExpectNear(moved.GetPosition(), position);
    EXPECT_TRUE(CompareApproximately(moved.GetRotation(), rotation, 1e-4f));
    // Only the parent bit: the pose the others would report did not change.
    const Log expected = {
        "Moved:OnBeforeTransformParentChanged", "Leaf:OnBeforeTransformParentChanged",
        "Moved:OnTransformChanged:20", "Moved:OnTransformParentChanged",
        "Leaf:OnTransformChanged:21", "Leaf:OnTransformParentChanged",
        "Start:OnTransformChildrenChanged", "Target:OnTransformChildrenChanged",
    };
    EXPECT_EQ(HierarchyMessageLog(), expected);
    (void)leaf;
}

// Suppressing silences the messages only. Caches and changed flags must still be updated, or later
// queries would return the pose under the old parent.
TEST(TransformHierarchy, SuppressedReparentingSendsNothingButMarksTheSubtreeStale)
{
    Scene scene;
    Transform& a = scene.AddLogged("A");
    Transform& b = scene.AddLogged("B");
    Transform& moved = scene.AddLogged("Moved", &a);
    Transform& leaf = scene.AddLogged("Leaf", &moved);
    // The cache has to be valid and the flags clear beforehand, or the checks after the move would
    // prove nothing.
    leaf.GetLocalToWorldMatrix();
    moved.SetHasChanged(false);
    leaf.SetHasChanged(false);
    ASSERT_TRUE(leaf.IsWorldCacheValid());
    HierarchyMessageLog().clear();

    // Combining two enumerators gives an integer, hence the cast back to the option type.
    EXPECT_TRUE(moved.SetParent(&b, static_cast<Transform::SetParentOption>(Transform::kSuppressMessages | Transform::kKeepWorldPose)));

    EXPECT_TRUE(HierarchyMessageLog().empty());
    EXPECT_EQ(ChildNames(b), Log{"Moved"});
    EXPECT_FALSE(moved.IsWorldCacheValid());
    EXPECT_FALSE(leaf.IsWorldCacheValid());
    EXPECT_TRUE(moved.GetHasChanged());
    EXPECT_TRUE(leaf.GetHasChanged());
}

// Only the parent's half of the link is removed. GetParent still returns the old parent
// afterwards, so a caller that keeps the transform has to set or clear that link itself.
TEST(TransformHierarchy, RemovingFromTheParentDetachesTheEntryButKeepsTheLink)
{
    Scene scene;
    Transform& parent = scene.AddLogged("Parent");
    Transform& first = scene.AddLogged("First", &parent);
    Transform& second = scene.AddLogged("Second", &parent);
    Transform& third = scene.AddLogged("Third", &parent);
    HierarchyMessageLog().clear();

    second.RemoveFromParent(true);

    EXPECT_EQ(ChildNames(parent), (Log{"First", "Third"}));
    EXPECT_EQ(second.GetParent(), &parent);
    const Log expected = { "Second:OnBeforeTransformParentChanged", "Second:OnTransformChanged:20", "Second:OnTransformParentChanged",
                           "Parent:OnTransformChildrenChanged" };
    EXPECT_EQ(HierarchyMessageLog(), expected);

    HierarchyMessageLog().clear();
    // With false the entry goes in the same way, but without any message.
    third.RemoveFromParent(false);
    EXPECT_EQ(ChildNames(parent), Log{"First"});
    EXPECT_TRUE(HierarchyMessageLog().empty());
    second.ClearChildrenParentPointer();
    (void)first;
}

// From the order A, B, C, index 0 gives B, A, C. A negative index and one past the end both mean
// the last place, so even the largest int is valid input.
TEST(TransformHierarchy, SiblingIndexClampsPastTheEndAndNotifiesOnlyListeners)
{
    struct Case { int index; Log order; };
    const Case kCases[] = {
        { 0, {"B", "A", "C"} },
        { 2, {"A", "C", "B"} },
        { -1, {"A", "C", "B"} },
        { 2147483647, {"A", "C", "B"} },
        { 1, {"A", "B", "C"} },
    };
    for (const Case& c : kCases)
    {
        // A new scene for each case makes every move start from A, B, C.
        Scene scene;
        Transform& parent = scene.Add("Parent");
        scene.AddLogged("A", &parent);
        Transform& b = scene.AddLogged("B", &parent);
        Transform& leaf = scene.AddLogged("Leaf", &b, false);
        scene.AddLogged("C", &parent, false);
        leaf.GetLocalToWorldMatrix();
        HierarchyMessageLog().clear();

        b.SetSiblingIndexInternal(c.index, true);

        EXPECT_EQ(ChildNames(parent), c.order) << c.index;
        // B already stands at index 1, so nothing is sent.
        if (c.index == 1)
            EXPECT_TRUE(HierarchyMessageLog().empty()) << "already there";
        else
        {
            // The leaf does not listen to "OnTransformChanged": it only goes stale.
            EXPECT_EQ(HierarchyMessageLog(), (Log{"B:OnTransformChanged:80", "B:OnTransformParentChanged"})) << c.index;
            EXPECT_FALSE(leaf.IsWorldCacheValid());
        }
        EXPECT_EQ(b.GetOrder(), static_cast<int>(std::find(c.order.begin(), c.order.end(), "B") - c.order.begin()));
    }
}

// The calls build on one another: A B C, then A C B, C B A, C A B and finally B C A.
TEST(TransformHierarchy, MoveAfterPlacesTheTransformBehindItsSibling)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& a = scene.Add("A", &parent);
    Transform& b = scene.Add("B", &parent);
    Transform& c = scene.Add("C", &parent);
    Transform& stranger = scene.Add("Stranger");

    c.MoveAfter(&a);
    EXPECT_EQ(ChildNames(parent), (Log{"A", "C", "B"}));
    a.MoveAfter(&b);
    EXPECT_EQ(ChildNames(parent), (Log{"C", "B", "A"}));
    b.MoveAfter(&stranger);
    EXPECT_EQ(ChildNames(parent), (Log{"C", "A", "B"})) << "a sibling from elsewhere appends";
    // Null means that there is no sibling to stand behind, so the transform becomes the first
    // child.
    b.MoveAfter(nullptr);
    EXPECT_EQ(ChildNames(parent), (Log{"B", "C", "A"}));
    // Standing behind a would make the parent a child of itself.
    parent.MoveAfter(&a);
    EXPECT_EQ(parent.GetParent(), nullptr) << "an ancestor of the sibling does not move";
    EXPECT_EQ(a.FindPreviousSibling(), &c);
    EXPECT_EQ(b.FindPreviousSibling(), nullptr);
}

// A path is resolved one name at a time among direct children, with exact case. Among equal names
// the first that leads to a full match wins.
TEST(TransformHierarchy, PathLookupFollowsNamesInSiblingOrder)
{
    Scene scene;
    Transform& root = scene.Add("Root");
    Transform& firstA = scene.Add("a", &root);
    // The first "a" has no children, so "a/b" is found only if the search goes on to the second
    // one.
    Transform& secondA = scene.Add("a", &root);
    Transform& b = scene.Add("b", &secondA);
    // Begins with two dots but is an ordinary name; only a part that is exactly ".." goes up.
    Transform& dots = scene.Add("..x", &root);
    scene.Add("ab", &root);
    (void)firstA;

    struct Case { const char* path; Transform* expected; };
    const Case kCases[] = {
        { "", &root },
        { "a", &firstA },
        { "a/b", &b },
        { "a/b/..", &secondA },
        { "a/b/../..", &root },
        { "..x", &dots },
        { "a/c", nullptr },
        { "b", nullptr },
        { "A", nullptr },
        { "a/", &firstA },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FindRelativeTransformWithPath(root, c.path), c.expected) << c.path;
    // The root has no parent, so going up from it finds nothing.
    EXPECT_EQ(FindRelativeTransformWithPath(root, ".."), nullptr);
    EXPECT_EQ(FindRelativeTransformWithPath(root, "../a"), nullptr);

    // A search by name covers the whole subtree, the starting transform included, unlike the path
    // lookup above.
    EXPECT_EQ(FindTransformWithName(&root, "b"), &b);
    EXPECT_EQ(FindTransformWithName(&root, "Root"), &root);
    // The given root's own name is left out, so the path can be handed back to the relative lookup
    // from that root.
    EXPECT_EQ(CalculateTransformPath(b, &root), "a/b");
    EXPECT_EQ(CalculateTransformPath(root, &root), "");
    EXPECT_EQ(CalculateTransformPath(b, &dots), "Root/a/b") << "a root that is no ancestor: the walk stops at the top";
    EXPECT_EQ(GetTransformDepth(b), 2);
}

// A leading slash ties the path to a transform without a parent, so "/X" fails, whereas "X/Weapon"
// may start anywhere. After the root's name the separator is optional: "PlayerX" matches "Player"
// and then looks for the child "X", while "PlayerY" has no child to match its rest.
TEST(TransformHierarchy, ActivePathLookupComparesTheRootsNameAsAPrefix)
{
    Scene scene;
    Transform& player = scene.Add("Player");
    Transform& x = scene.Add("X", &player);
    Transform& weapon = scene.Add("Weapon", &x);
    Transform& hidden = scene.Add("Hidden", &player);
    hidden.GetGameObject().SetSelfActive(false);

    struct Case { const char* path; Transform* expected; };
    const Case kCases[] = {
        { "Player", &player },
        { "/Player", &player },
        { "Player/X", &x },
        { "/Player/X/Weapon", &weapon },
        { "X/Weapon", &weapon },
        { "/X", nullptr },
        { "PlayerX", &x },
        { "PlayerX/Weapon", &weapon },
        { "PlayerY", nullptr },
        { "Player/Hidden", nullptr },
        { "/", nullptr },
        { "", nullptr },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(FindActiveTransformWithPath(c.path), c.expected) << c.path;
    // With a leading slash the relative lookup ignores where it starts and searches from the top.
    EXPECT_EQ(FindRelativeTransformWithPath(weapon, "/Player"), &player);
}

// The child's parent pointer decides who owns it. B points to Other, so its entry here is dropped
// while the one in Other stays; A is rightly here, but only one entry is kept.
TEST(TransformHierarchy, ConsistencyCheckDropsForeignAndRepeatedChildren)
{
    ExpectLogged provoked1(LogType_Error, "CheckConsistency: Transform child has another parent");
    ExpectLogged provoked2(LogType_Error, "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from");
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& a = scene.Add("A", &parent);
    Transform& other = scene.Add("Other");
    Transform& b = scene.Add("B", &other);
    // Writing to the list directly goes round SetParent, which would keep both halves of the link
    // in step.
    Transform::TransformComList& children = parent.GetChildrenInternal();
    children.push_back(&a);
    children.push_back(&b);

    TestLogCapture log;
    parent.CheckConsistency();

    EXPECT_EQ(ChildNames(parent), Log{"A"});
    EXPECT_EQ(CountLogged(log, "CheckConsistency: Transform child has another parent"), 1);
    EXPECT_EQ(CountLogged(log, "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent"), 1);
    EXPECT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(ChildNames(other), Log{"B"});
}

// Each side repairs its own part: the parent drops the null entry with an error, and the child
// enters itself again in the list of the parent it points to.
TEST(TransformHierarchy, ConsistencyCheckRepairsValuesAndTheParentLink)
{
    ExpectLogged provoked1(LogType_Error, "CheckConsistency: Transform child can't be loaded");
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& child = scene.Add("Child", &parent);
    // Takes the entry out of the list while the child still points to the parent.
    parent.ClearChild(&child);
    parent.GetChildrenInternal().push_back(nullptr);
    const float nan = std::nanf("");
    child.SetLocalTRS(Vector3f(nan, 1, INFINITY), Quaternionf(0, 0, 0, 0), Vector3f(2, -INFINITY, 2));
    child.SetLocalRotation(Quaternionf(0, 0, 2, nan));

    TestLogCapture log;
    parent.CheckConsistency();
    child.CheckConsistency();

    EXPECT_EQ(CountLogged(log, "CheckConsistency: Transform child can't be loaded"), 1);
    EXPECT_EQ(ChildNames(parent), Log{"Child"});
    // Values that are not finite become 0 and the others are kept, component by component.
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(child.GetLocalScale(), Vector3f(2, 0, 2));
    // The NaN counts as 0, and (0, 0, 2, 0) has the unit form (0, 0, 1, 0).
    EXPECT_EQ(child.GetLocalRotation(), Quaternionf(0, 0, 1, 0));
}

// The target takes over the source's place in the hierarchy, between Before and After, and not
// just its parent. The last argument asks for the local values as well.
TEST(TransformHierarchy, MergingMovesTheParentSlotChildrenAndValues)
{
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& before = scene.Add("Before", &parent);
    Transform& source = scene.AddLogged("Source", &parent);
    Transform& after = scene.Add("After", &parent);
    Transform& child = scene.Add("Child", &source);
    Transform& target = scene.Add("Target");
    source.SetLocalPosition(Vector3f(1, 2, 3));
    source.SetLocalScale(Vector3f(2, 2, 2));
    (void)before;
    (void)after;

    Orlim::MergeTransformComponents(source, target, true);

    EXPECT_EQ(ChildNames(parent), (Log{"Before", "Target", "After"}));
    EXPECT_EQ(target.GetParent(), &parent);
    EXPECT_EQ(source.GetParent(), nullptr);
    EXPECT_EQ(child.GetParent(), &target);
    EXPECT_EQ(source.GetChildrenCount(), 0);
    EXPECT_EQ(target.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(target.GetTransformType(), kScaleUniform);
    // The merge leaves the change pending instead of announcing it, so a later notification has to
    // deliver these bits.
    EXPECT_EQ(target.GetPendingChangeMask(), kChangePosition | kChangeRotation | kChangeScale);
    // Only the source was added as a listener, so the wish for change messages has to move over
    // with the rest.
    EXPECT_TRUE(target.GetWantsChangeMessage());
}

namespace
{
    // The log a change at the transform gives: its subtree depth first, children in order,
    // an entry for each transform whose game object wants the change message.
    void AppendExpectedChangeLog(const Transform& transform, const std::vector<bool>& wants, const std::vector<Transform*>& all, Log& out)
    {
        const size_t index = size_t(std::find(all.begin(), all.end(), &transform) - all.begin());
        if (wants[index])
            out.push_back(std::string(transform.GetGameObject().GetName()) + ":OnTransformChanged:1");
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            AppendExpectedChangeLog(transform.GetChild(i), wants, all, out);
    }

    // Gathers a transform and everything below it, parents before their children.
    void CollectSubtree(Transform& transform, std::vector<Transform*>& out)
    {
        out.push_back(&transform);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectSubtree(transform.GetChild(i), out);
    }
}

TEST(TransformHierarchy, ChangeNotificationReachesEveryTransformOfTheSubtreeAtEverySize)
{
    // Ten levels, each transform below a random one of the level above, as the benchmark
    // lays them out; one game object in three wants the change message.
    const int kSizes[] = { 10, 1000, 20000 };
    for (int size : kSizes)
    {
        Scene scene;
        // Seeding with the size makes a run repeatable, and taking plain remainders of the
        // generator keeps the sequence the same with every standard library.
        std::mt19937 random(static_cast<unsigned>(size));
        const int perLevel = size / 10;
        std::vector<Transform*> all;
        std::vector<bool> wants;
        std::vector<std::string> names;
        for (int i = 0; i < size; ++i)
        {
            // Picks a parent in the level just above. With 100 per level, i = 250 is in level 2
            // and gets an index from 100 to 199. With size 10 there is one per level, which gives
            // a single chain.
            Transform* parent = i < perLevel ? nullptr : all[size_t((i / perLevel - 1) * perLevel + int(random() % unsigned(perLevel)))];
            names.push_back("n" + std::to_string(i));
            wants.push_back(random() % 3 == 0);
            all.push_back(&scene.AddLogged(names.back().c_str(), parent, wants.back()));
        }
        for (int i = 0; i < perLevel; ++i)
            all[size_t(i)]->SetLocalPosition(Vector3f(0, 0, 1));

        for (int probe = 0; probe < 30; ++probe)
        {
            Transform& changed = *all[random() % unsigned(size)];
            std::vector<Transform*> subtree;
            CollectSubtree(changed, subtree);
            // Refills every cache and clears every flag before each probe. Otherwise transforms
            // left stale by the last probe would look as if this one had reached them.
            for (Transform* transform : all)
            {
                transform->GetLocalToWorldMatrix();
                transform->SetHasChanged(false);
            }
            HierarchyMessageLog().clear();

            // The probe number makes the position differ from any set before; an equal value would
            // be dropped by the setter and send nothing.
            changed.SetLocalPosition(Vector3f(float(probe), 1, 2));

            Log expected;
            AppendExpectedChangeLog(changed, wants, all, expected);
            ASSERT_EQ(HierarchyMessageLog(), expected) << size << " transforms, probe " << probe;
            size_t reached = 0;
            for (Transform* transform : all)
            {
                // Checked in both directions: everything in the subtree must be stale and flagged,
                // and nothing outside it may be.
                const bool inSubtree = std::find(subtree.begin(), subtree.end(), transform) != subtree.end();
                reached += inSubtree;
                ASSERT_EQ(transform->GetHasChanged(), inSubtree) << size << " transforms, " << transform->GetGameObject().GetName();
                ASSERT_EQ(transform->IsWorldCacheValid(), !inSubtree) << size << " transforms, " << transform->GetGameObject().GetName();
            }
            // Guards the comparison itself: a transform that occurred twice in the subtree would
            // make the two counts differ.
            EXPECT_EQ(reached, subtree.size());
            ExpectNear(changed.GetLocalToWorldMatrix().GetPosition(), changed.TransformPoint(Vector3f(0, 0, 0)));
        }
    }
}

TEST(TransformHierarchy, ChildListKeepsSiblingOrderAsItGrowsPastItsFirstEntriesAndShrinks)
{
    // A transform keeps its first few children inside itself and moves them out when
    // more come: every operation on the list, on either side of that size and across it,
    // must leave the same order as a plain list and links the walks can follow.
    enum Operation { kAppend, kDetach, kSiblingIndex, kMoveAfter, kRemoveAndClearLink };
    // A fixed seed repeats the same 600 steps in each run, so the step number in a failure message
    // leads back to it.
    std::mt19937 random(2024);
    Scene scene;
    Transform& parent = scene.Add("Parent");
    Transform& elsewhere = scene.Add("Elsewhere");
    std::vector<Transform*> pool;
    for (int i = 0; i < 8; ++i)
        pool.push_back(&scene.Add(("c" + std::to_string(i)).c_str(), &elsewhere));
    std::vector<Transform*> expected;

    for (int step = 0; step < 600; ++step)
    {
        Transform* t = pool[random() % pool.size()];
        const bool isChild = std::find(expected.begin(), expected.end(), t) != expected.end();
        const Operation operation = static_cast<Operation>(random() % 5);
        // A transform outside the list is appended whatever operation was drawn. For one inside,
        // kAppend does nothing, and the checks below still run.
        if (!isChild)
        {
            // Mostly grow, so the list spends time above its first entries too.
            ASSERT_TRUE(t->SetParent(&parent));
            expected.push_back(t);
        }
        else if (operation == kDetach)
        {
            ASSERT_TRUE(t->SetParent(&elsewhere));
            expected.erase(std::find(expected.begin(), expected.end(), t));
        }
        else if (operation == kSiblingIndex)
        {
            // Draws from -1 up to the number of children, so both kinds of out-of-range index
            // occur. With three children the range is -1 to 3.
            const int index = int(random() % (expected.size() + 2)) - 1;
            t->SetSiblingIndexInternal(index, true);
            expected.erase(std::find(expected.begin(), expected.end(), t));
            // The model has already lost the entry here, so the old count is size + 1. With three
            // children, indices -1 and 3 both give place 2, the end of the remaining two.
            const size_t at = index < 0 || size_t(index) >= expected.size() + 1 ? expected.size() : size_t(index);
            expected.insert(expected.begin() + std::ptrdiff_t(at), t);
        }
        else if (operation == kMoveAfter && expected.size() >= 2)
        {
            Transform* sibling = expected[random() % expected.size()];
            // Skips the whole step, checks included, as a transform cannot stand behind itself.
            if (sibling == t)
                continue;
            t->MoveAfter(sibling);
            expected.erase(std::find(expected.begin(), expected.end(), t));
            // The sibling is looked up after the erase, because removing an earlier entry shifts
            // its place.
            expected.insert(std::find(expected.begin(), expected.end(), sibling) + 1, t);
        }
        else if (operation == kRemoveAndClearLink)
        {
            t->RemoveFromParent(true);
            // RemoveFromParent leaves the link pointing at the old parent, so it is cleared by
            // hand before another one is set.
            t->SetParentInternal(nullptr);
            t->SetParentInternal(&elsewhere);
            expected.erase(std::find(expected.begin(), expected.end(), t));
        }

        ASSERT_EQ(parent.GetChildrenCount(), int(expected.size())) << "step " << step;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            ASSERT_EQ(&parent.GetChild(int(i)), expected[i]) << "step " << step << ", child " << i;
            ASSERT_EQ(expected[i]->GetParent(), &parent) << "step " << step;
        }
        // With all caches valid, moving the parent shows which transforms its walk reaches. The
        // position differs at each step, since the setter ignores an equal one.
        for (Transform* child : pool)
            child->GetLocalToWorldMatrix();
        parent.SetLocalPosition(Vector3f(float(step + 1), 0, 0));
        for (Transform* child : pool)
        {
            const bool underParent = std::find(expected.begin(), expected.end(), child) != expected.end();
            ASSERT_EQ(child->IsWorldCacheValid(), !underParent) << "step " << step << ", " << child->GetGameObject().GetName();
        }
    }
}

// Counts from 0 to 5 on each side cover empty lists, short ones and those that outgrow the entries
// inside the transform, in every combination.
TEST(TransformHierarchy, MergingFoldsChildListsOfEverySize)
{
    // The target's list and the source's, each inside its transform or in storage of its
    // own, end as the target's children followed by the source's, in order.
    for (int targetCount = 0; targetCount <= 5; ++targetCount)
        for (int sourceCount = 0; sourceCount <= 5; ++sourceCount)
        {
            Scene scene;
            Transform& source = scene.Add("Source");
            Transform& target = scene.Add("Target");
            Log expected;
            for (int i = 0; i < targetCount; ++i)
            {
                const std::string name = "t" + std::to_string(i);
                scene.Add(name.c_str(), &target);
                expected.push_back(name);
            }
            std::vector<Transform*> moved;
            for (int i = 0; i < sourceCount; ++i)
            {
                const std::string name = "s" + std::to_string(i);
                moved.push_back(&scene.Add(name.c_str(), &source));
                expected.push_back(name);
            }

            Orlim::MergeTransformComponents(source, target, false);

            EXPECT_EQ(ChildNames(target), expected) << targetCount << " + " << sourceCount;
            EXPECT_EQ(source.GetChildrenCount(), 0);
            for (Transform* child : moved)
                EXPECT_EQ(child->GetParent(), &target);
            // If the merge had left the two lists sharing storage, this child would turn up in the
            // target or overwrite one of its entries.
            scene.Add("late", &source);
            EXPECT_EQ(ChildNames(source), Log{"late"}) << "the emptied list takes children again";
            EXPECT_EQ(ChildNames(target), expected) << "the lists share no storage, " << targetCount << " + " << sourceCount;
        }
}

// One of the two is in the other's child list, so folding the lists blindly would put the target
// under itself. That entry has to drop out, and the target ends directly below Root in both
// directions.
TEST(TransformHierarchy, MergingIntoAChildOrTheParentOfTheSourceMakesNoTransformItsOwnParent)
{
    // A damaged file can hang the transform a merge keeps below the one it folds, or above it.
    for (const bool targetBelow : {true, false})
    {
        Scene scene;
        Transform& root = scene.Add("Root");
        Transform& upper = scene.Add("Upper", &root);
        Transform& lower = scene.Add("Lower", &upper);
        scene.Add("Other", &upper);
        scene.Add("Leaf", &lower);
        Transform& source = targetBelow ? upper : lower;
        Transform& target = targetBelow ? lower : upper;

        Orlim::MergeTransformComponents(source, target, false);

        EXPECT_NE(target.GetParent(), &target) << targetBelow;
        EXPECT_EQ(std::find(target.begin(), target.end(), &target), target.end()) << targetBelow;
        EXPECT_EQ(source.GetChildrenCount(), 0) << targetBelow;
        EXPECT_EQ(target.GetParent(), &root) << targetBelow;
        EXPECT_EQ(ChildNames(root), targetBelow ? Log{"Lower"} : Log{"Upper"}) << targetBelow;
        // The target's own children come first, then the source's: Leaf before Other when Lower is
        // kept, Other before Leaf when Upper is.
        EXPECT_EQ(ChildNames(target), targetBelow ? (Log{"Leaf", "Other"}) : (Log{"Other", "Leaf"})) << targetBelow;
    }
}
