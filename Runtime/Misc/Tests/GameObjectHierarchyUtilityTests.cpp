/*
 * Builds small game object hierarchies and checks what destruction, reparenting, component lookup
 * and path queries do to them, also when a callback changes the hierarchy in the middle of a walk.
 * The fixture makes R, A, A1 and B before each test and hangs tracing callbacks on their probes,
 * which write to the shared TestTrace. Tests compare that trace, or the names collected by a
 * hierarchy message handler, with an expected order. Objects are looked up again by instance ID
 * after a change, because the pointers held from before may be dead. The callbacks capture nothing
 * and reach other objects through globals that must be set before the change is made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/TestComponentClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Testing/LogCapture.h"

using Orlim::Component;
using Orlim::GameObject;

namespace
{
    typedef std::vector<std::string> Strings;

    // The query result is dereferenced unchecked, so the game object must still have its
    // transform. Callers that know it to be a RectTransform cast the reference further.
    Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponentTransform()); }

    // Searches for the TestRequired class but returns the TestUtilityComponent base, which carries
    // the callback fields. A game object without a TestRequired must not be passed, as the result
    // is not checked for null.
    TestUtilityComponent& Probe(GameObject& gameObject)
    {
        return *static_cast<TestUtilityComponent*>(gameObject.QueryComponentImplementation(kTestRequiredClassID));
    }

    // R ─┬─ A ── A1
    //    └─ B
    // Each game object has a transform and a TestRequired that traces under its name.
    class HierarchyUtilityTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Emptied before the hierarchy is made, so the entries from creating it are in the
            // trace when a test starts; tests that compare traces clear it again.
            TestTrace().clear();
            MakeHierarchy();
        }
        // R and its children again, for a case after one that destroyed them.
        void MakeHierarchyUnlessThere()
        {
            // The ID is asked because root may point to freed memory. A living root counts as a
            // whole hierarchy: its children are not checked.
            if (Object::IDToPointer(m_RootID) == nullptr)
                MakeHierarchy();
        }
        void MakeHierarchy()
        {
            // Parents are made before their children, since Make links to an existing transform. A
            // comes before B, which gives the sibling order the expected traces rely on.
            root = &Make("R", nullptr);
            a = &Make("A", root);
            a1 = &Make("A1", a);
            b = &Make("B", root);
        }
        void TearDown() override
        {
            // Only what hangs under the recorded root is destroyed here. A test that makes other
            // roots or detaches something from R has to destroy it itself.
            if (Object::IDToPointer(m_RootID) != nullptr)
                DestroyGameObjectHierarchy(*root);
        }

        // A null parent makes the game object a root and records its ID in m_RootID. A test that
        // makes a second root while R is alive therefore has to put R's ID back, or the clean-up
        // looks for the wrong object.
        GameObject& Make(const char* name, GameObject* parent)
        {
            GameObject& gameObject = CreateGameObject(name, "Transform", "TestRequired", static_cast<const char*>(nullptr));
            if (parent != nullptr)
                TransformOf(gameObject).SetParent(&TransformOf(*parent));
            else
                m_RootID = gameObject.GetInstanceID();
            Probe(gameObject).onDeactivate = [](TestUtilityComponent& self) {
                TestTrace().push_back(std::string("deactivate:") + self.GetGameObject().GetName());
            };
            // A test that assigns its own callback to a probe replaces this one, so that probe no
            // longer traces the event.
            Probe(gameObject).onWillDestroy = [](TestUtilityComponent& self) {
                TestTrace().push_back(std::string("willDestroy:") + self.GetGameObject().GetName());
            };
            return gameObject;
        }

        // Every batch committed so far has been through the worker afterwards.
        static void FinishBatches()
        {
            // Started again straight away, because later destructions use the same batches.
            CleanupBatchDelete();
            InitializeBatchDelete();
        }

        GameObject* root = nullptr;
        GameObject* a = nullptr;
        GameObject* a1 = nullptr;
        GameObject* b = nullptr;
        // Tells whether the root is alive. The pointers above are not reset when their objects are
        // destroyed, so they cannot answer that.
        int m_RootID = 0;
    };

    // Lists each game object's ID followed by those of its components, but not of its children:
    // the fixture's four, with two components each, give 12 IDs. Call it before the destruction,
    // as it reads the objects; the IDs can be looked up afterwards.
    std::vector<int> IDsOf(std::initializer_list<GameObject*> gameObjects)
    {
        std::vector<int> ids;
        for (GameObject* gameObject : gameObjects)
        {
            ids.push_back(gameObject->GetInstanceID());
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                ids.push_back(gameObject->GetComponentPtrAtIndex(i)->GetInstanceID());
        }
        return ids;
    }

    TEST_F(HierarchyUtilityTest, CreatedGameObjectIsActiveWithItsComponentsAwokenTwice)
    {
        // Drops what the fixture's own hierarchy traced while it was created.
        TestTrace().clear();
        GameObject& made = CreateGameObject("Made", "TestNeedy", static_cast<const char*>(nullptr));
        EXPECT_TRUE(made.IsActive());
        EXPECT_STREQ(made.GetName(), "Made");
        // Only TestNeedy was asked for. The second component is a TestRequired, which the trace
        // shows being added and awoken first.
        ASSERT_EQ(made.GetComponentCount(), 2);
        // Each component is reset and awoken twice, with SmartReset only in the second round.
        // TestRequired is through both rounds before TestNeedy begins its first.
        EXPECT_EQ(TestTrace(), (Strings{"TestRequired:Reset", "TestRequired:AwakeFromLoad8", "TestRequired:Reset", "TestRequired:SmartReset", "TestRequired:AwakeFromLoad4",
                                        "TestNeedy:Reset", "TestNeedy:AwakeFromLoad8", "TestNeedy:Reset", "TestNeedy:SmartReset", "TestNeedy:AwakeFromLoad4"}));
        DestroyObjectHighLevel(&made);

        // The false leaves the game object inactive, and the flag value 1 has to reach its
        // component as well as the game object.
        GameObject& hidden = CreateGameObjectWithHideFlags("Hidden", false, 1, "TestRequired", static_cast<const char*>(nullptr));
        EXPECT_FALSE(hidden.IsActive());
        EXPECT_EQ(hidden.GetHideFlags(), 1);
        EXPECT_EQ(hidden.GetComponentPtrAtIndex(0)->GetHideFlags(), 1);
        DestroyObjectHighLevel(&hidden);
    }

    TEST_F(HierarchyUtilityTest, DestroyingAHierarchyDeactivatesAnnouncesAndFreesIt)
    {
        const std::vector<int> ids = IDsOf({root, a, a1, b});
        TestTrace().clear();
        DestroyObjectHighLevel(root);
        // Deactivation runs from the children up, A1 before A and R last. The announcement then
        // runs from the parent down, so R hears first, and it starts only after the whole
        // hierarchy is inactive.
        const Strings expected = {"deactivate:A1", "deactivate:A", "deactivate:B", "deactivate:R",
                                  "willDestroy:R", "willDestroy:A", "willDestroy:A1", "willDestroy:B"};
        Strings seen;
        // A find result of 0 means the entry starts with that word. Other entries of the
        // components are left out of the comparison.
        for (const std::string& entry : TestTrace())
            if (entry.find("deactivate:") == 0 || entry.find("willDestroy:") == 0)
                seen.push_back(entry);
        EXPECT_EQ(seen, expected);
        for (int id : ids)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        // The IDs above stop resolving as soon as the destroy call returns, while batches may
        // still be waiting. They are finished first, so that the check for an empty queue does not
        // depend on timing.
        FinishBatches();
        EXPECT_FALSE(HasBatchDeleteObjects());
    }

    TEST_F(HierarchyUtilityTest, DestroyingAChildDetachesItFromItsParent)
    {
        DestroyObjectHighLevel(a);
        // An ASSERT, because GetChild(0) needs a child to return. B moves up to index 0, so A
        // leaves no gap in R's list.
        ASSERT_EQ(TransformOf(*root).GetChildrenCount(), 1);
        EXPECT_EQ(&TransformOf(*root).GetChild(0), &TransformOf(*b));
    }

    // What A's OnDestroy does to its later sibling C while the announcement walks R's children.
    int gSiblingID = 0;
    // Resolves the ID on every call, so it gives null once C is destroyed instead of a dangling
    // pointer.
    GameObject* Sibling() { return static_cast<GameObject*>(Object::IDToPointer(gSiblingID)); }

    TEST_F(HierarchyUtilityTest, AnOnDestroyThatDetachesOrDestroysALaterSiblingLeavesTheWalkSound)
    {
        struct Case
        {
            const char* what;
            void (*onWillDestroy)(TestUtilityComponent& self);
            // A detached C is no longer part of what is being destroyed and has to outlive R; a
            // destroyed C must not be visited again.
            bool siblingSurvives;
        };
        const Case cases[] = {
            {"detaches it", [](TestUtilityComponent&) { TransformOf(*Sibling()).SetParent(nullptr); }, true},
            {"destroys it at once", [](TestUtilityComponent&) { DestroyObjectHighLevel(Sibling()); }, false},
        };
        for (const Case& c : cases)
        {
            // The first case destroys R, so the second needs a new hierarchy.
            MakeHierarchyUnlessThere();
            // Made last, so C stands behind A and B among R's children and is still ahead of the
            // walk when A's callback runs.
            GameObject& sibling = Make("C", root);
            gSiblingID = sibling.GetInstanceID();
            const void* siblingAddress = &sibling;
            // Takes the place of A's tracing callback, which is why no entry for A is expected
            // below.
            Probe(*a).onWillDestroy = c.onWillDestroy;
            TestTrace().clear();
            TestLogCapture log;
            DestroyObjectHighLevel(root);

            Strings announced;
            for (const std::string& entry : TestTrace())
                if (entry.find("willDestroy:") == 0)
                    announced.push_back(entry);
            // When C is destroyed, the walk tells R, then A, whose callback destroys C on the
            // spot; C's entry therefore comes before those of A1 and B. When C is detached, the
            // walk no longer meets it.
            const Strings expected = c.siblingSurvives ? Strings{"willDestroy:R", "willDestroy:A1", "willDestroy:B"}
                                                       : Strings{"willDestroy:R", "willDestroy:C", "willDestroy:A1", "willDestroy:B"};
            EXPECT_EQ(announced, expected) << c.what << ": A's probe calls back instead of tracing; C is announced by its own destruction or not at all";
            EXPECT_EQ(log.Messages(), Strings{}) << c.what;
            EXPECT_EQ(Object::IDToPointer(m_RootID), nullptr) << c.what;
            // Looked up by ID, and compared with the old address below, to show that it is the
            // same object and not a replacement.
            GameObject* survivor = Sibling();
            EXPECT_EQ(survivor != nullptr, c.siblingSurvives) << c.what;
            if (survivor != nullptr)
            {
                EXPECT_EQ(static_cast<const void*>(survivor), siblingAddress);
                EXPECT_FALSE(survivor->IsDestroying()) << c.what << ": not marked for a destruction it left";
                EXPECT_EQ(TransformOf(*survivor).GetParent(), nullptr);
                // C is now a root of its own, so the fixture's clean-up of R would not reach it.
                DestroyObjectHighLevel(survivor);
                EXPECT_EQ(Sibling(), nullptr) << c.what << ": destroyed later as any other";
            }
        }
    }

    // B is announced after A1: its callback's detach of A1 comes after A1 heard of its
    // destruction, and is refused, so A1 goes with the rest instead of living on marked
    // as being destroyed.
    int gAnnouncedChildID = 0;
    TEST_F(HierarchyUtilityTest, ADetachOfAnAlreadyAnnouncedChildIsRefusedAndTheChildGoesWithItsParent)
    {
        Probe(*b).onWillDestroy = [](TestUtilityComponent&) {
            if (GameObject* child = static_cast<GameObject*>(Object::IDToPointer(gAnnouncedChildID)))
                TransformOf(*child).SetParent(nullptr);
        };
        // Set before the destruction, since the callback finds A1 only through this ID.
        gAnnouncedChildID = a1->GetInstanceID();
        TestLogCapture log;
        DestroyObjectHighLevel(root);
        EXPECT_EQ(Object::IDToPointer(gAnnouncedChildID), nullptr);
        EXPECT_EQ(Object::IDToPointer(m_RootID), nullptr);
        // The refusal is silent: it must not log anything.
        EXPECT_EQ(log.Messages(), Strings{});
    }

    // A hierarchy message whose receiver destroys a game object at once (DestroyImmediate),
    // while the change that sent it walks the hierarchy: the walk ends in the destroyed branch
    // and goes on with the rest, and nothing freed is read again (the address checker shows it).
    struct HierarchyDestroy
    {
        // IDs and not pointers, because listener and victim can be the same game object and the
        // test still has to ask for it after its destruction.
        int listenerID = 0;
        int victimID = 0;
        // Has to be set before a probe calls the handler, which compares it as a string.
        const char* message = nullptr;
        // What the destruction itself sends (its detach) is not the walk's.
        bool destroying = false;
        // The listener acts only once. If the message reaches it again, it is noted in heard like
        // any other receiver.
        bool done = false;
        Strings heard;
    };
    // Shared by the handler and the two tests that use it. Each case assigns a fresh record, so
    // done and heard do not carry over from the case before.
    HierarchyDestroy gHierarchyDestroy;

    // Installed on the probe of each game object in a case. The listener destroys the victim when
    // it first hears the message, and the other receivers only add their names, so heard shows in
    // order which parts of the walk were still visited.
    void DestroyFromHierarchyMessage(TestUtilityComponent& self, const char* message)
    {
        HierarchyDestroy& run = gHierarchyDestroy;
        if (std::string(message) != run.message || run.destroying)
            return;
        if (self.GetGameObject().GetInstanceID() != run.listenerID || run.done)
        {
            run.heard.push_back(self.GetGameObject().GetName());
            return;
        }
        // Both flags are set before the destruction, because that sends hierarchy messages which
        // enter this handler again.
        run.done = true;
        run.destroying = true;
        if (Object* victim = Object::IDToPointer(run.victimID))
            DestroyObjectHighLevel(victim);
        // The listener may have destroyed itself, so self is not touched from here on; run refers
        // to the global record and stays valid.
        run.destroying = false;
    }

    TEST_F(HierarchyUtilityTest, AHierarchyMessageThatDestroysAGameObjectEndsTheWalkOfItsBranchOnly)
    {
        struct Case
        {
            const char* what;
            const char* message;
            int listener; // 0 R, 1 A, 2 A1, 3 B, 4 X (a second root)
            int victim;
            // Receives the transforms of R, A, A1, B and X in that order. Where the outcome of the
            // call is not looked at, the lambda returns true.
            bool (*change)(Transform* t[5]);
            bool result;
            // Receivers in the order of the walk, without the listener. An empty list means that
            // nobody else was told.
            Strings heard;
        };
        // In the first row R hears of its move, A destroys itself together with A1, and the walk
        // goes on to B, which gives R, B. In the second A1 destroys R, so B is gone before its
        // turn. A before-parent message comes ahead of the move, so SetParent returns false when A
        // or its new parent dies in it. The children message comes after the move, so there the
        // result is true although X and A are gone.
        const Case cases[] = {
            {"A's change message destroys A", "OnTransformChanged", 1, 1,
             [](Transform* t[5]) { t[0]->SetLocalPosition(Vector3f(1, 0, 0)); return true; }, true, {"R", "B"}},
            {"A1's change message destroys the walk's root", "OnTransformChanged", 2, 0,
             [](Transform* t[5]) { t[0]->SetLocalPosition(Vector3f(1, 0, 0)); return true; }, true, {"R", "A"}},
            {"A's parent message destroys A", "OnTransformParentChanged", 1, 1,
             [](Transform* t[5]) { return t[0]->SetParent(t[4]); }, true, {"R", "B"}},
            {"A's before-parent message destroys A", "OnBeforeTransformParentChanged", 1, 1,
             [](Transform* t[5]) { return t[1]->SetParent(t[3]); }, false, {}},
            {"A's before-parent message destroys its new parent", "OnBeforeTransformParentChanged", 1, 4,
             [](Transform* t[5]) { return t[1]->SetParent(t[4]); }, false, {"A1"}},
            {"the new parent's children message destroys it with A", "OnTransformChildrenChanged", 4, 4,
             [](Transform* t[5]) { return t[1]->SetParent(t[4]); }, true, {"R"}},
            {"B's before-parent message destroys the parent it leaves", "OnBeforeTransformParentChanged", 3, 0,
             [](Transform* t[5]) { t[3]->RemoveFromParent(true); return true; }, true, {}},
        };
        for (const Case& c : cases)
        {
            MakeHierarchyUnlessThere();
            GameObject& second = Make("X", nullptr);
            m_RootID = root->GetInstanceID(); // R stays the fixture's root
            GameObject* objects[5] = {root, a, a1, b, &second};
            Transform* transforms[5];
            int ids[5];
            for (int i = 0; i < 5; ++i)
            {
                transforms[i] = &TransformOf(*objects[i]);
                // Taken while all five are alive; after the change only the IDs may be relied on.
                ids[i] = objects[i]->GetInstanceID();
                transforms[i]->GetPosition(); // world caches valid: a missed change leaves them stale
                Probe(*objects[i]).onHierarchyMessage = &DestroyFromHierarchyMessage;
            }
            gHierarchyDestroy = HierarchyDestroy();
            gHierarchyDestroy.listenerID = ids[c.listener];
            gHierarchyDestroy.victimID = ids[c.victim];
            gHierarchyDestroy.message = c.message;
            TestLogCapture log;
            // From here on objects and transforms may hold dead pointers, so the checks resolve
            // the IDs again.
            EXPECT_EQ(c.change(transforms), c.result) << c.what;

            EXPECT_EQ(gHierarchyDestroy.heard, c.heard) << c.what;
            EXPECT_EQ(log.Messages(), Strings{}) << c.what;
            EXPECT_EQ(Object::IDToPointer(ids[c.victim]), nullptr) << c.what;
            // Whatever was moved and lives on has its world position from its new parents.
            GameObject* live[5];
            for (int i = 0; i < 5; ++i)
                live[i] = static_cast<GameObject*>(Object::IDToPointer(ids[i]));
            for (int i = 0; i < 5; ++i)
                if (live[i] != nullptr)
                {
                    Transform& transform = TransformOf(*live[i]);
                    // Taken off so that the destruction at the end of the case does not call the
                    // handler.
                    Probe(*live[i]).onHierarchyMessage = nullptr;
                    float x = 0;
                    // Adding up the local x values is enough because the test sets no rotation or
                    // scale. In the first case R sits at 1 and B at 0 below it, so B must report
                    // 1, where a stale cache would still say 0.
                    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
                        x += t->GetLocalPosition().x;
                    EXPECT_FLOAT_EQ(transform.GetPosition().x, x) << c.what << ": " << live[i]->GetName();
                }
            // Only the refused move gets in here. In the children message case A already hangs
            // under X and dies with it, so live[1] is null.
            if (live[1] != nullptr && c.victim == 4)
            {
                EXPECT_EQ(TransformOf(*live[1]).GetParent(), &TransformOf(*root)) << c.what << ": A stays where it was";
            }
            // Destroys roots other than R, which in practice is X; children go with their root. X
            // is last in the array, so no pointer is read after it has gone.
            for (int i = 0; i < 5; ++i)
                if (live[i] != nullptr && TransformOf(*live[i]).GetParent() == nullptr && i != 0)
                    DestroyObjectHighLevel(live[i]);
            // Looked up again, because in the case that moves R under X, the destruction of X has
            // taken R with it.
            if (Object::IDToPointer(m_RootID) != nullptr)
                DestroyGameObjectHierarchy(*root);
        }
        FinishBatches();
    }

    // B's before-parent message, while B is being moved under A1, moves A (with A1) under B:
    // the move would now close a loop and is refused, as one that closes it at once is.
    int gLoopMoverID = 0;
    GameObject* gLoopA = nullptr;

    TEST_F(HierarchyUtilityTest, AMoveThatABeforeParentMessageTurnsIntoALoopIsRefused)
    {
        // Arms the handler, which compares this with the ID of the receiver and resets it to 0
        // when it acts.
        gLoopMoverID = b->GetInstanceID();
        gLoopA = a;
        Probe(*b).onHierarchyMessage = [](TestUtilityComponent& self, const char* message) {
            if (std::string(message) != "OnBeforeTransformParentChanged" || self.GetGameObject().GetInstanceID() != gLoopMoverID)
                return;
            // Disarmed before the nested SetParent, so that whatever messages it sends, the
            // handler moves A only once.
            gLoopMoverID = 0;
            // This move is allowed, because B is still a child of R at this time. It makes A1 a
            // descendant of B, and so an impossible parent for it.
            TransformOf(*gLoopA).SetParent(&TransformOf(self.GetGameObject()));
        };
        TestLogCapture log;
        // A1 was a fair target when the call began. The check for a loop has to hold after the
        // before-parent message too, or B ── A ── A1 ── B would close.
        EXPECT_FALSE(TransformOf(*b).SetParent(&TransformOf(*a1)));
        Probe(*b).onHierarchyMessage = nullptr;
        EXPECT_EQ(log.Messages(), Strings{});

        // Every chain of parents ends at a root within the four transforms there are.
        bool loop = false;
        for (GameObject* start : {root, a, a1, b})
        {
            int steps = 0;
            // Counts the transforms from start up to its root. A1 in R ── B ── A ── A1 gives 4,
            // the longest chain there can be; in a loop the count would run on, so the condition
            // stops it at 5.
            for (const Transform* t = &TransformOf(*start); t != nullptr && steps <= 4; t = t->GetParent())
                ++steps;
            loop = loop || steps > 4;
            EXPECT_LE(steps, 4) << start->GetName() << " is in a loop";
        }
        if (loop)
        {
            // Cut it, or the clean-up would walk it for ever.
            TransformOf(*b).SetParentInternal(&TransformOf(*root));
            return;
        }
        // The handler's move stands: R ── B ── A ── A1.
        EXPECT_EQ(TransformOf(*b).GetParent(), &TransformOf(*root));
        EXPECT_EQ(TransformOf(*a).GetParent(), &TransformOf(*b));
        EXPECT_EQ(TransformOf(*a1).GetParent(), &TransformOf(*a));
    }

    // The same for a rectangle change walking rect transforms, R ─┬─ A ── A1, └─ B, each
    // stretched over its parent: the children hear of their new rectangles deepest first,
    // their parent after them, and a position moved by the change is told first of all.
    TEST_F(HierarchyUtilityTest, ARectangleMessageThatDestroysAGameObjectEndsTheWalkOfItsBranchOnly)
    {
        struct Case
        {
            const char* what;
            const char* message;
            int listener; // 0 R, 1 A, 2 A1, 3 B
            int victim;
            // As above, the names come in the order of the walk and leave out the listener.
            Strings heard;
        };
        // In the first row A1 hears, A destroys itself and A1, and B and then R still hear. In the
        // second A1 is the first to be told and destroys everything, so the list is empty. In the
        // third the position message reaches A before A1, both go, and B is the only other one
        // told.
        const Case cases[] = {
            {"A's rectangle message destroys A", "OnRectTransformDimensionsChange", 1, 1, {"A1", "B", "R"}},
            {"A1's rectangle message destroys the root", "OnRectTransformDimensionsChange", 2, 0, {}},
            {"A's position message destroys A", "OnTransformChanged", 1, 1, {"B"}},
        };
        for (const Case& c : cases)
        {
            const char* const names[4] = {"R", "A", "A1", "B"};
            // Indices into names, with -1 for the root. A parent always stands before its
            // children, so it exists by the time they are attached to it.
            const int parents[4] = {-1, 0, 1, 0};
            // A second hierarchy beside the fixture's, which has plain transforms and stays alive.
            // The case destroys this one itself.
            GameObject* objects[4];
            int ids[4];
            for (int i = 0; i < 4; ++i)
            {
                objects[i] = &CreateGameObject(names[i], "RectTransform", "TestRequired", static_cast<const char*>(nullptr));
                UI::RectTransform& rect = static_cast<UI::RectTransform&>(TransformOf(*objects[i]));
                if (parents[i] >= 0)
                {
                    rect.SetParent(&TransformOf(*objects[parents[i]]));
                    // Anchors in opposite corners and a size delta of 0 give the child the size of
                    // its parent, so a new size for R reaches A, A1 and B.
                    rect.SetAnchorMin(Vector2f(0, 0));
                    rect.SetAnchorMax(Vector2f(1, 1));
                    rect.SetSizeDelta(Vector2f(0, 0));
                }
                else
                    rect.SetPivot(Vector2f(0, 0)); // grown up and right of its corner: the children's centres move
                rect.GetRect();
                ids[i] = objects[i]->GetInstanceID();
            }
            // Installed only after the hierarchy is complete, so the messages sent while it is put
            // together do not reach the handler, whose record is not set up until below.
            for (GameObject* object : objects)
                Probe(*object).onHierarchyMessage = &DestroyFromHierarchyMessage;
            gHierarchyDestroy = HierarchyDestroy();
            gHierarchyDestroy.listenerID = ids[c.listener];
            gHierarchyDestroy.victimID = ids[c.victim];
            gHierarchyDestroy.message = c.message;
            TestLogCapture log;
            // The one change under test: R grows to 300 by 200, and the walk over its descendants
            // starts inside this call.
            static_cast<UI::RectTransform&>(TransformOf(*objects[0])).SetSizeDelta(Vector2f(300, 200));

            EXPECT_EQ(gHierarchyDestroy.heard, c.heard) << c.what;
            EXPECT_EQ(log.Messages(), Strings{}) << c.what;
            EXPECT_EQ(Object::IDToPointer(ids[c.victim]), nullptr) << c.what;
            // B lives on in the two cases where A is the victim. Its width of 300 shows that
            // cutting off A's branch did not cost B its update. This b hides the fixture's member
            // of the same name.
            if (GameObject* b = static_cast<GameObject*>(Object::IDToPointer(ids[3])))
            {
                EXPECT_FLOAT_EQ(static_cast<UI::RectTransform&>(TransformOf(*b)).GetRect().width, 300) << c.what << ": B stretched with R";
            }
            // The survivors lose the handler before the destruction below, which would otherwise
            // call it.
            for (int i = 0; i < 4; ++i)
                if (GameObject* live = static_cast<GameObject*>(Object::IDToPointer(ids[i])))
                    Probe(*live).onHierarchyMessage = nullptr;
            if (GameObject* live = static_cast<GameObject*>(Object::IDToPointer(ids[0])))
                DestroyGameObjectHierarchy(*live);
        }
        FinishBatches();
    }

    // A script's Destroy of a game object disables its behaviours at once; the behaviour's
    // OnDisable destroys the game object there and then (as DestroyImmediate does), and the
    // disabling must not go on through it (the address checker shows the read).
    TEST_F(HierarchyUtilityTest, AnOnDisableThatDestroysItsGameObjectEndsTheDisablingWithoutIt)
    {
        GameObject& doomed = Make("Doomed", nullptr);
        // Read now, since doomed must not be used after the scripting call.
        const int doomedID = doomed.GetInstanceID();
        TestBehaviour* first = static_cast<TestBehaviour*>(AddComponent(doomed, kTestBehaviourClassID, nullptr, nullptr));
        ASSERT_NE(first, nullptr);
        // Destroys the game object that owns the behaviour whose callback is running, so neither
        // may be read once this returns.
        first->onRemove = [](TestBehaviour& self) { DestroyObjectHighLevel(&self.GetGameObject()); };
        const bool wasPlaying = IsWorldPlaying();
        // The playing state is global. The old value is put back right after the call and before
        // the checks, so it is restored whether they pass or fail.
        SetIsWorldPlaying(true);
        TestLogCapture log;
        Scripting::DestroyObjectFromScripting(PPtr<Object>(&doomed), 0.0f);
        SetIsWorldPlaying(wasPlaying);
        EXPECT_EQ(Object::IDToPointer(doomedID), nullptr);
        EXPECT_EQ(log.Messages(), Strings{});
    }

    TEST_F(HierarchyUtilityTest, LargeHierarchyIsFreedInBatches)
    {
        // 150 game objects with a transform each: 300 objects, batches of 256 and 44.
        GameObject& big = CreateGameObject("Big", "Transform", static_cast<const char*>(nullptr));
        // Starts with two IDs, Big and its transform. The 149 children add two each: 2 + 298 =
        // 300.
        std::vector<int> ids = IDsOf({&big});
        for (int i = 0; i < 149; ++i)
        {
            GameObject& child = CreateGameObject("Child", "Transform", static_cast<const char*>(nullptr));
            // Even i goes under Big and odd i under Big's first child. The child made for i = 0
            // becomes that first child, so GetChild(0) is valid from i = 1 on. Big ends up with 75
            // children and the first child with 74, which gives the destruction more than one
            // level to collect.
            TransformOf(child).SetParent(&TransformOf(i % 2 == 0 ? big : TransformOf(big).GetChild(0).GetGameObject()));
            for (int id : IDsOf({&child}))
                ids.push_back(id);
        }
        ASSERT_EQ(ids.size(), 300u);
        DestroyObjectHighLevel(&big);
        for (int id : ids)
            ASSERT_EQ(Object::IDToPointer(id), nullptr);
        FinishBatches();
    }

    TEST_F(HierarchyUtilityTest, DestroyRefusals)
    {
        // These give the beginning of each provoked message; the captured log below is compared
        // with the full texts, in the order of the refusals.
        ExpectLogged provoked1(LogType_Error, "Can't destroy Transform component of 'A'. If you want to destroy the game object, please call");
        ExpectLogged provoked2(LogType_Error, "Cannot destroy GameObject while it is being activated or deactivated.");
        ExpectLogged provoked3(LogType_Error, "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event");
        TestLogCapture log;
        Component* transform = &TransformOf(*a);
        DestroyObjectHighLevel(transform);
        // A global switch, on for just one call: the destruction of A is refused while it is set.
        SetDisableImmediateDestruction(true);
        DestroyObjectHighLevel(a);
        SetDisableImmediateDestruction(false);
        // A game object may not be destroyed from inside its own deactivation pass.
        Probe(*b).onDeactivate = [](TestUtilityComponent& self) { DestroyObjectHighLevel(self.GetGameObjectPtr()); };
        // Runs the deactivation that calls the lambda above. B's destroy request is refused, so B
        // is still alive afterwards, as checked below.
        b->SetSelfActive(false);
        EXPECT_EQ(log.Messages(), (Strings{
            "Can't destroy Transform component of 'A'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
            "Cannot destroy GameObject while it is being activated or deactivated."}));
        // Entry 2 is the third message, and it has to name B as the object it is about.
        EXPECT_EQ(log.Entries()[2].instanceID, b->GetInstanceID());
        EXPECT_NE(Object::IDToPointer(b->GetInstanceID()), nullptr);
        // A and B both still hang under R, so a refused destruction has not detached anything.
        EXPECT_EQ(TransformOf(*root).GetChildrenCount(), 2);

        // Forced, the transform goes like any component.
        GameObject& lone = CreateGameObject("Lone", "Transform", static_cast<const char*>(nullptr));
        // The true forces the destruction that was refused for A's transform above. The game
        // object stays without a transform and needs its own destroy call.
        DestroyObjectHighLevel(lone.QueryComponentTransform(), true);
        EXPECT_EQ(lone.QueryComponentTransform(), nullptr);
        DestroyObjectHighLevel(&lone);
    }

    TEST_F(HierarchyUtilityTest, ForcedTransformDestroyLeavesNoLinksToIt)
    {
        // Holds A1 and its components, collected while they are alive. A1 is expected to go
        // although only A's transform is destroyed.
        const std::vector<int> childIDs = IDsOf({a1});
        const int transformID = TransformOf(*a).GetInstanceID();
        TestLogCapture log;
        DestroyObjectHighLevel(&TransformOf(*a), true);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_EQ(Object::IDToPointer(transformID), nullptr);
        // A itself survives, so its pointer can still be used; TransformOf cannot, because there
        // is no transform left to return.
        EXPECT_EQ(a->QueryComponentTransform(), nullptr);
        // The former parent keeps only its other child; the children went with the transform.
        ASSERT_EQ(TransformOf(*root).GetChildrenCount(), 1);
        EXPECT_EQ(&TransformOf(*root).GetChild(0), &TransformOf(*b));
        for (int id : childIDs)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        // Walking the rest of the hierarchy touches nothing freed.
        std::vector<Component*> probes;
        // The walk follows transforms. A can no longer be reached without one and A1 is gone, so
        // the two probes found are those of R and B.
        GetComponentsInChildren(*root, true, kTestRequiredClassID, probes);
        EXPECT_EQ(probes.size(), 2u);
        // No longer linked to R, so the fixture's clean-up would miss A.
        DestroyObjectHighLevel(a);
    }

    TEST_F(HierarchyUtilityTest, UncheckedTransformOnAGameObjectWithOne)
    {
        std::string error;
        // The unchecked call gives a short reason, while AddComponent names the component and the
        // game object in its own. The second call replaces the text in error and does not append
        // to it.
        EXPECT_EQ(AddComponentUnchecked(*a, Transform::GetClassIDStatic(), nullptr, nullptr, &error), nullptr);
        EXPECT_EQ(error, "Can't add a Transform component because one is already added.");
        EXPECT_EQ(AddComponent(*a, Transform::GetClassIDStatic(), nullptr, &error), nullptr);
        EXPECT_EQ(error, "Can't add component 'Transform' to A because such a component is already added to the game object!");
    }

    TEST_F(HierarchyUtilityTest, ComponentsInChildrenAndAncestors)
    {
        // A1 already has the TestRequired that TestNeedy brings along, so no second one is added:
        // the list below names it once.
        AddComponentUnchecked(*a1, kTestNeedyClassID, nullptr, nullptr, nullptr);
        // B drops out of the lookup that leaves out inactive objects and has to reappear in the
        // ones that include them.
        b->SetSelfActive(false);
        auto names = [](const std::vector<Component*>& components) {
            Strings result;
            for (Component* component : components)
                result.push_back(std::string(component->GetGameObject().GetName()) + "." + component->GetClassName());
            return result;
        };
        std::vector<Component*> found;
        // Asking for the base class finds both derived classes. The results come parent before
        // child, and in component order within a game object.
        GetComponentsInChildren(*root, false, kTestUtilityComponentClassID, found);
        EXPECT_EQ(names(found), (Strings{"R.TestRequired", "A.TestRequired", "A1.TestRequired", "A1.TestNeedy"}));
        found.clear();
        GetComponentsInChildren(*root, true, kTestUtilityComponentClassID, found);
        // Four TestRequired, now with the inactive B's, and the TestNeedy on A1.
        EXPECT_EQ(found.size(), 5u);
        found.clear();
        // The template argument true includes inactive game objects, so B is listed. TestNeedy is
        // not, because it is no TestRequired.
        GetComponentsInChildrenImpl<true>(*root, kTestRequiredClassID, found);
        EXPECT_EQ(names(found), (Strings{"R.TestRequired", "A.TestRequired", "A1.TestRequired", "B.TestRequired"}));

        // The search begins at the game object itself, so A1 finds its own components before its
        // ancestors are asked.
        EXPECT_EQ(FindAncestorComponentImpl(*a1, kTestNeedyClassID)->GetGameObjectPtr(), a1);
        EXPECT_EQ(FindAncestorComponentExactTypeImpl(*a1, kTestRequiredClassID)->GetGameObjectPtr(), a1);
        // Only B and R are searched. The TestNeedy on A1 is in another branch and must not be
        // found.
        EXPECT_EQ(FindAncestorComponentImpl(*b, kTestNeedyClassID), nullptr);
        EXPECT_EQ(FindAncestorComponentImpl(*a1, kTestUtilityComponentClassID)->GetGameObjectPtr(), a1);
        // The search from A1 passes A and ends at R. The component there matches its abstract base
        // class in the ordinary lookup, but not in the exact one, which compares only the
        // component's own class.
        Component* onRoot = AddComponentUnchecked(*root, kTestConcreteAClassID, nullptr, nullptr, nullptr);
        EXPECT_EQ(FindAncestorComponentImpl(*a1, kTestAbstractClassID), onRoot);
        EXPECT_EQ(FindAncestorComponentExactTypeImpl(*a1, kTestAbstractClassID), nullptr);
        EXPECT_EQ(FindAncestorComponentExactTypeImpl(*a1, Transform::GetClassIDStatic()), a1->QueryComponentTransform());
    }

    TEST_F(HierarchyUtilityTest, SceneHierarchyPaths)
    {
        EXPECT_EQ(GetSceneHierarchyPath(a1), "R/A/A1");
        // A component gives the path of its game object.
        EXPECT_EQ(GetSceneHierarchyPath(&Probe(*a1)), "R/A/A1");
        EXPECT_EQ(GetSceneHierarchyPathDescriptive(b), "Scene hierarchy path \"R/B\"");
        EXPECT_EQ(GetSceneHierarchyPath(nullptr), "");
        // Made without a transform, so it has no place in a hierarchy and its path is empty, as
        // for null. The descriptive form is then empty too, without the quoted frame.
        GameObject& bare = CreateGameObject("Bare", static_cast<const char*>(nullptr));
        EXPECT_EQ(GetSceneHierarchyPath(&bare), "");
        EXPECT_EQ(GetSceneHierarchyPathDescriptive(&bare), "");
        DestroyObjectHighLevel(&bare);
    }

    TEST_F(HierarchyUtilityTest, DestroyingTheChildrenOfATransformKeepsIt)
    {
        const std::vector<int> childIDs = IDsOf({a, a1, b});
        // The branches below go as a whole, A1 together with A. The transform passed in and its
        // game object stay, with an empty child list.
        DestroyTransformComponentAndChildHierarchy(TransformOf(*root));
        for (int id : childIDs)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
        EXPECT_EQ(TransformOf(*root).GetChildrenCount(), 0);
        EXPECT_NE(Object::IDToPointer(root->GetInstanceID()), nullptr);
    }

    TEST_F(HierarchyUtilityTest, UnloadingAHierarchyRunsNoCallbacks)
    {
        const std::vector<int> ids = IDsOf({root, a, a1, b});
        // Drops the entries from the creation, so that an empty trace afterwards proves that
        // nothing was called.
        TestTrace().clear();
        // The probes still have their tracing callbacks, yet neither a deactivation nor an
        // announcement may appear. The objects are gone when the call returns, as after a destroy.
        UnloadGameObjectHierarchy(*root);
        EXPECT_TRUE(TestTrace().empty());
        for (int id : ids)
            EXPECT_EQ(Object::IDToPointer(id), nullptr);
    }
}
