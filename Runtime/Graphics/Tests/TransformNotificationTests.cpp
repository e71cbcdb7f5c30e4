/*
 * Checks that a change notification which stops early in a subtree already marked as changed
 * leaves the same state as a complete walk. The sweep builds two equal worlds from one seed,
 * applies each operation to both, and compares messages, flags, pending masks and cached matrices;
 * the world whose children lists are handed out first serves as the full-walk reference. The other
 * tests set up single cases by hand: they mark a subtree, disturb its state or its links, notify
 * again and look at what was reached. Tests that compare messages share one log, so it is emptied
 * before the step under test.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"

// Its own namespace: the test files of the area are compiled together.
namespace TransformNotificationTesting
{
using Log = std::vector<std::string>;

namespace
{
    // One of two identical hierarchies driven by the same operations. The reference one has
    // every transform's children list handed out before each operation: the list may then
    // have been changed, so no notification may stop early anywhere in it.
    struct World
    {
        Scene scene;
        std::vector<Transform*> nodes;
        // Indexed like nodes, with null where no MessageLogComponent was added. A ParentWatcher is
        // not recorded here, so the operation that toggles listeners never removes one.
        std::vector<MessageLogComponent*> listeners;
        bool reference = false;
        // Counts the calls of React in this world and so selects the target and the action of the
        // next one. The worlds stay alike only while their listeners run equally often and in the
        // same order, which is why the sweep compares this too.
        int reactions = 0;
    };

    const int kNodeCount = 40;
    // Callbacks receive only their component, so the world they act in is passed through this
    // pointer. Apply sets it for one operation and resets it to null; React dereferences it
    // without a check, so a reacting listener may be notified only while Apply runs.
    World* s_Reacting = nullptr;

    // Appends in preorder, a parent before its children and siblings in list order. Corresponding
    // transforms of two equal hierarchies therefore get the same index, although their pointers
    // differ.
    void CollectSubtree(Transform& transform, std::vector<Transform*>& out)
    {
        out.push_back(&transform);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            CollectSubtree(transform.GetChild(i), out);
    }

    // A listener that reads a world matrix, clears a changed flag or stores a value to be
    // sent later, on a transform of its own hierarchy, in the middle of the notification.
    void React(Orlim::Component& self)
    {
        World& world = *s_Reacting;
        std::vector<Transform*> hierarchy;
        CollectSubtree(*self.GetGameObject().QueryComponent<Transform>()->GetRoot(), hierarchy);
        // The list holds at least the root, so the modulo is defined. With reactions at 3 and ten
        // transforms, (3 * 5 + 3) % 10 picks entry 8.
        Transform& other = *hierarchy[size_t(world.reactions * 5 + 3) % hierarchy.size()];
        switch (world.reactions++ % 4)
        {
            case 0: other.GetLocalToWorldMatrix(); break;
            case 1: other.SetHasChanged(false); break;
            case 2: { Matrix4x4f m; other.CalculateTransformMatrixIterative(m); break; }
            // The switch has already raised the counter, so a reaction entered with 3 stores x =
            // 4. The counter only grows, so no two reactions of a world store the same x.
            default: other.SetLocalPositionOnCompareWithoutNotification(Vector3f(float(world.reactions), 0, 0)); break;
        }
    }

    void ReactToChange(MessageLogComponent& self) { React(self); }
    void ReactToParentChange(ParentWatcher& self) { React(self); }

    void AddListener(World& world, int i)
    {
        MessageLogComponent& listener = world.scene.AddComponent<MessageLogComponent>(*world.nodes[size_t(i)]);
        // Whether a listener reacts depends on the index alone: one removed from node 6 and added
        // again still reacts, while one on node 7 only logs.
        if (i % 3 == 0)
            listener.onTransformChanged = &ReactToChange;
        world.listeners[size_t(i)] = &listener;
    }

    void RemoveListener(World& world, int i)
    {
        MessageLogComponent* listener = world.listeners[size_t(i)];
        // The game object is reached through the listener, so it is fetched before the listener is
        // destroyed. The component must also leave the object first, or the object would keep a
        // pointer to freed memory.
        Orlim::GameObject& gameObject = listener->GetGameObject();
        gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(listener));
        DestroySingleObject(listener);
        world.listeners[size_t(i)] = nullptr;
    }

    // Mostly plain transforms, a few listeners and a few that hear parent changes only.
    void Build(World& world, unsigned seed)
    {
        // Filled on the first call only; the second world finds forty names and adds none. The
        // strings are neither moved nor freed between builds, so character pointers handed to a
        // scene stay valid.
        static std::vector<std::string> names;
        for (int i = int(names.size()); i < kNodeCount; ++i)
            names.push_back("N" + std::to_string(i));
        std::mt19937 random(seed);
        world.listeners.assign(kNodeCount, nullptr);
        for (int i = 0; i < kNodeCount; ++i)
        {
            // Node 0 becomes a root without drawing a number, which also avoids a modulo by zero.
            // About one later node in six is a root too, and the rest hang below an earlier node.
            // The draws depend on the seed alone, so both worlds get the same shape; letting
            // world.reference influence a draw would break that.
            Transform* parent = i == 0 || random() % 6 == 0 ? nullptr : world.nodes[random() % unsigned(i)];
            const unsigned kind = random() % 8;
            Transform& transform = world.scene.Add(names[size_t(i)].c_str(), parent);
            world.nodes.push_back(&transform);
            if (kind == 0)
                world.scene.AddComponent<ParentWatcher>(transform).onParentChanged = i % 2 == 0 ? &ReactToParentChange : nullptr;
            if (kind == 1)
                AddListener(world, i);
        }
    }

    struct Operation
    {
        int kind;
        int node;
        int other;
        // Reduced by each case to the range it needs. A value of 59 gives v = 2 and so the
        // position (2, 0.5, -2), the rotation that is not identity, the third parent option and
        // the last mask, 0.
        int value;
    };

    void Apply(World& world, const Operation& op)
    {
        // The returned lists are not used; the request itself is what counts. It has to precede
        // the operation, so that the walk the operation starts already finds the lists handed out.
        if (world.reference)
            for (Transform* transform : world.nodes)
                transform->GetChildrenInternal();
        s_Reacting = &world;
        Transform& t = *world.nodes[size_t(op.node)];
        Transform* other = op.other < 0 ? nullptr : world.nodes[size_t(op.other)];
        const float v = float(op.value % 3);
        switch (op.kind)
        {
            // Three of the seventeen kinds land here, which makes position sets the most frequent
            // operation. Since v is only 0, 1 or 2, a position often returns to a value it had
            // before.
            case 0: case 1: case 2: t.SetLocalPosition(Vector3f(v, 0.5f, -v)); break;
            case 3: t.SetLocalRotation(op.value % 2 == 0 ? Quaternionf::identity() : Quaternionf(0, 0.6f, 0, 0.8f)); break;
            case 4: t.SetLocalScale(Vector3f(1, 1, 1 + v)); break;
            case 5: t.GetLocalToWorldMatrix(); break;
            case 6: t.SetHasChanged(false); break;
            case 7: t.SetLocalPositionOnCompareWithoutNotification(Vector3f(v, 1, 0)); break;
            case 8: t.GetRoot()->SendTransformChangedToModifiedTransforms(); break;
            case 9:
            {
                const Transform::SetParentOption options[] = { Transform::kNoSetParentOption, Transform::kKeepWorldPose, Transform::kSuppressMessages };
                // The random parent may be null, t itself or a transform below t. The result is
                // not checked, because the sweep asks only that both worlds end up alike.
                t.SetParent(other, options[op.value % 3]);
                break;
            }
            case 10: t.SetSiblingIndexInternal(op.value % 4, true); break;
            case 11:
                if (world.listeners[size_t(op.node)] == nullptr)
                    AddListener(world, op.node);
                else
                    RemoveListener(world, op.node);
                break;
            case 12:
            {
                const int masks[] = { kChangePosition, kChangeRotation | kChangeScale, kChangeSiblingOrder, kChangeParent, 0 };
                t.SendTransformChanged(masks[op.value % 5]);
                break;
            }
            case 13: t.SetLocalRotationWithoutNotification(op.value % 2 == 0 ? Quaternionf::identity() : Quaternionf(0, 0, 0.6f, 0.8f)); break;
            case 14: t.SetPositionWithoutNotification(Vector3f(v, 0, 0)); break;
            case 15: { Matrix4x4f m; t.CalculateTransformMatrixIterative(m); break; }
            default: t.SetCacheDirty(); break;
        }
        s_Reacting = nullptr;
    }

    void ExpectSameState(const World& fast, const World& reference, const std::string& where)
    {
        for (size_t i = 0; i < fast.nodes.size(); ++i)
        {
            const Transform& a = *fast.nodes[i];
            const Transform& b = *reference.nodes[i];
            const std::string node = where + " node " + std::to_string(i);
            ASSERT_EQ(a.IsWorldCacheValid(), b.IsWorldCacheValid()) << node;
            ASSERT_EQ(a.GetHasChanged(), b.GetHasChanged()) << node;
            ASSERT_EQ(a.GetPendingChangeMask(), b.GetPendingChangeMask()) << node;
            ASSERT_EQ(a.GetWantsChangeMessage(), b.GetWantsChangeMessage()) << node;
            ASSERT_EQ(ChildNames(a), ChildNames(b)) << node;
            // Compares bits rather than values, so 0 and -0 count as different. Both occur: with v
            // = 0 the position set passes -v, which is -0.
            ASSERT_EQ(std::memcmp(&a.GetLocalPosition(), &b.GetLocalPosition(), sizeof(Vector3f)), 0) << node;
            // Validity was found equal above, so testing one side covers both. Without a valid
            // cache there is no current matrix to compare.
            if (a.IsWorldCacheValid())
            {
                ASSERT_EQ(std::memcmp(a.GetCurrentLocalToWorldMatrix(), b.GetCurrentLocalToWorldMatrix(), sizeof(Matrix4x4f)), 0) << node;
            }
        }
    }
}

// Repeated changes over a random hierarchy, in random order: every flag, message and cached
// matrix is what the full walk of every notification gives.
TEST(TransformNotification, RepeatedChangesMatchAFullWalkOnASeededSweep)
{
    // One more than the highest kind, so draws run from 0 to 16, and 16 reaches the default case
    // of Apply. A kind added to the switch is never drawn unless this grows with it.
    const int kOperationKinds = 17;
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        World fast;
        World reference;
        reference.reference = true;
        Build(fast, seed);
        Build(reference, seed);
        HierarchyMessageLog().clear();

        std::mt19937 random(seed * 7919u);
        for (int step = 0; step < 600; ++step)
        {
            // Position sets at every level first: they are the changes that find subtrees
            // already changed.
            Operation op;
            // Steps 0 to 39 visit the nodes in index order. Build gives a parent a lower index
            // than its children, so these sets run from the top of each hierarchy downwards.
            op.kind = step < 40 ? 0 : int(random() % unsigned(kOperationKinds));
            op.node = step < 40 ? step % kNodeCount : int(random() % kNodeCount);
            op.other = random() % 5 == 0 ? -1 : int(random() % kNodeCount);
            op.value = int(random() % 60);
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " kind " + std::to_string(op.kind);

            Apply(fast, op);
            // Copied, because the log is cleared for the reference world's turn.
            const Log fastLog = HierarchyMessageLog();
            HierarchyMessageLog().clear();
            Apply(reference, op);
            const Log referenceLog = HierarchyMessageLog();
            HierarchyMessageLog().clear();

            ASSERT_EQ(fastLog, referenceLog) << where;
            ASSERT_EQ(fast.reactions, reference.reactions) << where;
            ExpectSameState(fast, reference, where);
            // A failed ASSERT inside ExpectSameState leaves only that function, so the test has to
            // stop itself here.
            if (HasFatalFailure())
                return;
        }
    }
}

// A subtree already changed by its parent's notification is changed again by each of these,
// as if it had not been.
TEST(TransformNotification, AChangedSubtreeStillHearsWhatUndidItsState)
{
    struct Case
    {
        const char* name;
        // Runs between two position sets on the child, when the leaf is already marked as changed.
        void (*undo)(Transform& leaf, Transform& child, Scene& scene);
        Log expected;
        bool leafCacheValid;
        bool leafChanged;
    };
    // The last two columns are the same in all rows: whatever was undone, the next change must
    // leave the leaf's cache invalid and its flag set. The rows differ in the messages they
    // expect.
    const Case kCases[] = {
        { "the leaf's matrix was composed", [](Transform& leaf, Transform&, Scene&) { leaf.GetLocalToWorldMatrix(); }, {}, false, true },
        { "the child's rotation was stored without notification after the leaf's matrix was composed", [](Transform& leaf, Transform& child, Scene&) {
              // The order matters: the leaf's cached matrix is composed with the child's old
              // rotation. Composed afterwards, it would already contain the new one.
              leaf.GetLocalToWorldMatrix();
              child.SetLocalRotationWithoutNotification(Quaternionf(0, 0.6f, 0, 0.8f));
          }, {}, false, true },
        { "the leaf's matrix was composed on its own", [](Transform& leaf, Transform&, Scene&) { Matrix4x4f m; leaf.CalculateTransformMatrixIterative(m); }, {}, false, true },
        { "the leaf's flag was cleared", [](Transform& leaf, Transform&, Scene&) { leaf.SetHasChanged(false); }, {}, false, true },
        { "the leaf stored a value", [](Transform& leaf, Transform&, Scene&) { leaf.SetLocalPositionOnCompareWithoutNotification(Vector3f(0, 4, 0)); }, {}, false, true },
        { "the leaf got a listener", [](Transform& leaf, Transform&, Scene& scene) { scene.AddComponent<MessageLogComponent>(leaf); }, { "Leaf:OnTransformChanged:1" }, false, true },
        { "a listening transform was hung below the leaf", [](Transform& leaf, Transform&, Scene& scene) { scene.AddLogged("Late").SetParent(&leaf, Transform::kSuppressMessages); }, { "Late:OnTransformChanged:1" }, false, true },
        { "a transform with a stored value was hung below the leaf", [](Transform& leaf, Transform&, Scene& scene) {
              Transform& late = scene.Add("Late");
              // Stored before hanging, so the value arrives below the leaf still pending. The loop
              // over the leaf's children at the end checks that the next walk clears it.
              late.SetLocalPositionOnCompareWithoutNotification(Vector3f(0, 0, 5));
              late.SetParent(&leaf, Transform::kSuppressMessages);
          }, {}, false, true },
        { "nothing", [](Transform&, Transform&, Scene&) {}, {}, false, true },
    };
    for (const Case& c : kCases)
    {
        Scene scene;
        Transform& root = scene.Add("Root");
        Transform& child = scene.Add("Child", &root);
        // With false the leaf logs no position changes, as the row that undoes nothing shows by
        // expecting an empty log.
        Transform& leaf = scene.AddLogged("Leaf", &child, false);
        root.SetLocalPosition(Vector3f(1, 0, 0));
        child.SetLocalPosition(Vector3f(2, 0, 0));
        c.undo(leaf, child, scene);
        HierarchyMessageLog().clear();

        child.SetLocalPosition(Vector3f(3, 0, 0));
        EXPECT_EQ(HierarchyMessageLog(), c.expected) << c.name;
        EXPECT_EQ(leaf.IsWorldCacheValid(), c.leafCacheValid) << c.name;
        EXPECT_EQ(leaf.GetHasChanged(), c.leafChanged) << c.name;
        EXPECT_EQ(leaf.GetPendingChangeMask(), 0) << c.name;
        // Has something to check only in the two rows that hang a transform below the leaf.
        for (int i = 0; i < leaf.GetChildrenCount(); ++i)
        {
            EXPECT_FALSE(leaf.GetChild(i).IsWorldCacheValid()) << c.name;
            EXPECT_EQ(leaf.GetChild(i).GetPendingChangeMask(), 0) << c.name;
        }
        HierarchyMessageLog().clear();
    }
}

// Animation jobs store bound transforms' values side by side under one parent, each clearing
// the marks of the ancestors they share; the main thread's next notification still reaches
// every stored value.
TEST(TransformNotification, ValuesStoredOnTwoThreadsUnderOneChangedParentAreAllSent)
{
    const int kLeaves = 64;
    Scene scene;
    Transform& root = scene.Add("Root");
    Transform& left = scene.Add("Left", &root);
    Transform& right = scene.Add("Right", &root);
    std::vector<Transform*> leftLeaves, rightLeaves;
    for (int i = 0; i < kLeaves; ++i)
    {
        leftLeaves.push_back(&scene.Add("L", &left));
        rightLeaves.push_back(&scene.Add("R", &right));
    }
    for (int round = 0; round < 20; ++round)
    {
        root.SetLocalPosition(Vector3f(float(round), 0, 0));
        auto store = [round](const std::vector<Transform*>& leaves) {
            // The threads write to separate leaves and share only ancestors. The stored y is round
            // + 1, so it differs from the previous round's and the comparison finds a change.
            for (Transform* leaf : leaves)
                leaf->SetLocalPositionOnCompareWithoutNotification(Vector3f(0, float(round + 1), 0));
        };
        std::thread first(store, std::cref(leftLeaves));
        std::thread second(store, std::cref(rightLeaves));
        // Both threads must have finished before the main thread sends, since the walk reads the
        // leaves they write. Joining here also keeps the vectors passed by reference alive long
        // enough.
        first.join();
        second.join();
        root.SendTransformChangedToModifiedTransforms();
        for (int i = 0; i < kLeaves; ++i)
        {
            ASSERT_EQ(leftLeaves[size_t(i)]->GetPendingChangeMask(), 0) << "round " << round << " leaf " << i;
            ASSERT_EQ(rightLeaves[size_t(i)]->GetPendingChangeMask(), 0) << "round " << round << " leaf " << i;
        }
    }
}

// Parent changes reach every game object of the moved subtree, changed before or not.
TEST(TransformNotification, AChangedSubtreeStillHearsItsParentChange)
{
    Scene scene;
    Transform& root = scene.Add("Root");
    Transform& child = scene.AddLogged("Child", &root, false);
    scene.AddLogged("Leaf", &child, false);
    root.SetLocalPosition(Vector3f(1, 0, 0));
    child.SetLocalPosition(Vector3f(2, 0, 0));
    HierarchyMessageLog().clear();

    child.SendTransformChanged(kChangeParent);
    EXPECT_EQ(HierarchyMessageLog(), (Log{ "Child:OnTransformParentChanged", "Leaf:OnTransformParentChanged" }));
    HierarchyMessageLog().clear();
    root.SetLocalPosition(Vector3f(3, 0, 0));
    child.SendTransformChanged(kChangeSiblingOrder);
    // Covers the root's move as well as the sibling order change, since the log was last cleared
    // before both.
    EXPECT_TRUE(HierarchyMessageLog().empty()) << "nobody listens to changes";
    // The added position bit must neither hide the parent message nor produce a change message.
    child.SendTransformChanged(kChangeParent | kChangePosition);
    EXPECT_EQ(HierarchyMessageLog(), (Log{ "Child:OnTransformParentChanged", "Leaf:OnTransformParentChanged" }));
}

// A listener may change a transform that the notification has already passed.
TEST(TransformNotification, WhatAListenerUndoesBehindTheWalkIsSeen)
{
    // Static, so that the lambda below can use it without a capture.
    static Transform* s_First = nullptr;
    Scene scene;
    Transform& root = scene.Add("Root");
    Transform& child = scene.Add("Child", &root);
    Transform& first = scene.Add("First", &child);
    // Added after First, so the walk over the child's list has passed First by the time this one's
    // callback clears First's flag.
    Transform& watching = scene.Add("Watching", &child);
    s_First = &first;
    scene.AddComponent<ParentWatcher>(watching).onParentChanged = [](ParentWatcher&) { s_First->SetHasChanged(false); };
    root.SetLocalPosition(Vector3f(1, 0, 0));

    child.SendTransformChanged(kChangeParent);
    // Shows that the callback ran and that the rest of the walk did not set the flag again. The
    // next position set must then reach First, although its parent was marked as changed before.
    EXPECT_FALSE(first.GetHasChanged());
    child.SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_TRUE(first.GetHasChanged());
    s_First = nullptr;
}

// A child whose parent link points elsewhere, as in a damaged file before it is mended, is
// still reached through the list it is in.
TEST(TransformNotification, AChildListedUnderAnotherParentIsStillWalked)
{
    for (int depth = 0; depth < 2; ++depth)
    {
        Scene scene;
        Transform& root = scene.Add("Root");
        Transform& child = scene.Add("Child", &root);
        Transform& other = scene.Add("Other");
        Transform& stray = scene.Add("Stray", &other);
        // Tries the list of the very transform being moved, then one a level further down.
        Transform& holder = depth == 0 ? root : child;
        root.SetLocalPosition(Vector3f(1, 0, 0));
        // Gives the stray a valid cache to lose. Its parent link leads to Other, so nothing that
        // follows links upwards from the stray arrives at the holder.
        stray.GetLocalToWorldMatrix();
        holder.GetChildrenInternal().push_back(&stray);

        root.SetLocalPosition(Vector3f(2, 0, 0));
        EXPECT_FALSE(stray.IsWorldCacheValid()) << "added to a changed subtree, depth " << depth;
        stray.GetLocalToWorldMatrix();
        root.SetLocalPosition(Vector3f(3, 0, 0));
        EXPECT_FALSE(stray.IsWorldCacheValid()) << "composed again, depth " << depth;
        // Takes the extra entry out again, so that only Other lists the stray when the scene is
        // destroyed.
        holder.GetChildrenInternal().pop_back();
    }
}
}
