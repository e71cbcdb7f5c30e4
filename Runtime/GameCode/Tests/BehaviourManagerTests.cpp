/*
 * Checks the order and membership rules of the behaviour update lists: ascending order keys, then
 * order of addition, also while members are disabled, re-enabled or freed during a pass. A
 * ListedBehaviour appends its name to the shared gCalls when a callback runs, then runs an
 * optional hook that changes the list from inside the pass. Fixture tests go through Pass, which
 * empties gCalls, runs one update and returns a copy, so an expectation sees one pass only. The
 * plain tests at the end build their own managers and cover the other list types, behaviours
 * without a game object and the serialized enabled flag.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
    std::vector<std::string> gCalls;

    // A behaviour of no game object on one list of the test's own managers. Without a
    // game object it is made live through UpdateEnabledState, as activation would.
    class ListedBehaviour : public Behaviour
    {
    public:
        // The manager is held by reference and must outlive the behaviour, so tests declare the
        // manager first or use the one of the fixture.
        ListedBehaviour(const char* name, BaseBehaviourManager& manager, int order)
            : Behaviour(kMemBaseObject, kObjectCreateRegisterLocked), m_Name(name), m_Manager(manager), m_Order(order), m_Node(this) {}

        void AddToManager() override { m_Manager.AddBehaviour(m_Node, m_Order); }
        void RemoveFromManager() override { m_Manager.RemoveBehaviour(m_Node); }
        void Update() override { Called("Update"); }
        void FixedUpdate() override { Called("FixedUpdate"); }
        void LateUpdate() override { Called("LateUpdate"); }

        void Live() { UpdateEnabledState(true); }
        // SetEnabled alone does not add a behaviour that has no game object, so the state is
        // refreshed explicitly after it.
        void Enable() { SetEnabled(true); UpdateEnabledState(true); }

        // A plain function pointer, so the hooks cannot capture; they reach other objects through
        // self, other or statics.
        void (*during)(ListedBehaviour& self) = nullptr;
        ListedBehaviour* other = nullptr;

    private:
        void Called(const char* what)
        {
            // Update is recorded by the bare name, the others with a suffix, as in
            // "F:FixedUpdate". Recording comes before the hook, so the trace is complete whatever
            // the hook removes.
            gCalls.push_back(m_Name + (std::string(what) == "Update" ? "" : std::string(":") + what));
            if (during != nullptr)
                during(*this);
        }

        std::string m_Name;
        BaseBehaviourManager& m_Manager;
        int m_Order;
        ListNode<Behaviour> m_Node;
    };

    typedef std::vector<std::string> Calls;

    class BehaviourListTest : public ::testing::Test
    {
    protected:
        void SetUp() override { gCalls.clear(); }
        Calls Pass()
        {
            gCalls.clear();
            m_Manager.Update();
            return gCalls;
        }
        BehaviourManager m_Manager;
    };
}

TEST_F(BehaviourListTest, AscendingKeysThenOrderOfAddition)
{
    // Added as 5, -1, 5, 0: the keys sort to -1, 0, 5, 5, and the two fives keep their order of
    // addition.
    ListedBehaviour late("Late", m_Manager, 5), early("Early", m_Manager, -1), second("Second", m_Manager, 5), scriptDefault("Default", m_Manager, 0);
    for (ListedBehaviour* b : { &late, &early, &second, &scriptDefault })
        b->Live();
    EXPECT_EQ(Pass(), (Calls{"Early", "Default", "Late", "Second"}));
    EXPECT_EQ(Pass(), (Calls{"Early", "Default", "Late", "Second"})) << "the order is kept from pass to pass";
}

TEST_F(BehaviourListTest, DisablingTheNextBeforeItsTurnSkipsIt)
{
    ListedBehaviour a("A", m_Manager, 0), b("B", m_Manager, 0), c("C", m_Manager, 0);
    for (ListedBehaviour* x : { &a, &b, &c })
        x->Live();
    a.other = &b;
    // B has not had its turn when A disables it, so this same pass must already leave it out.
    a.during = [](ListedBehaviour& self) { self.other->SetEnabled(false); };
    EXPECT_EQ(Pass(), (Calls{"A", "C"}));
    EXPECT_FALSE(b.IsAddedToManager());
    EXPECT_EQ(Pass(), (Calls{"A", "C"}));
}

TEST_F(BehaviourListTest, EnabledDuringAPassWaitsForTheNext)
{
    // Key 10 is first used during the pass: the walk reaches it, but its member waits.
    ListedBehaviour a("A", m_Manager, 0), later("Later", m_Manager, 10);
    a.Live();
    // A new behaviour starts enabled, so it is switched off first to make Enable a real change
    // during the pass.
    later.SetEnabled(false);
    a.other = &later;
    a.during = [](ListedBehaviour& self) {
        self.other->Enable();
        self.during = nullptr;
    };
    EXPECT_EQ(Pass(), Calls{"A"});
    EXPECT_EQ(Pass(), (Calls{"A", "Later"}));
}

TEST_F(BehaviourListTest, ReEnablingItselfRunsOncePerPass)
{
    ListedBehaviour a("A", m_Manager, 0), b("B", m_Manager, 0);
    a.Live();
    b.Live();
    // Leaving and joining again puts A behind B. The first pass still gives A, B, because a member
    // added while it runs waits for the next one.
    a.during = [](ListedBehaviour& self) {
        self.SetEnabled(false);
        self.Enable();
    };
    EXPECT_EQ(Pass(), (Calls{"A", "B"}));
    EXPECT_EQ(Pass(), (Calls{"B", "A"})) << "re-added behind the others";
}

TEST_F(BehaviourListTest, RemovingTheRunningOrAnEarlierMemberTakesItOutAtOnce)
{
    ListedBehaviour a("A", m_Manager, 0), b("B", m_Manager, 0), c("C", m_Manager, 0);
    for (ListedBehaviour* x : { &a, &b, &c })
        x->Live();
    b.other = &a;
    b.during = [](ListedBehaviour& self) {
        // A has run and B is running, so the first pass still lists all three names; only C is
        // left for the second.
        self.other->SetEnabled(false);
        self.SetEnabled(false);
    };
    EXPECT_EQ(Pass(), (Calls{"A", "B", "C"}));
    EXPECT_EQ(Pass(), Calls{"C"});
}

TEST_F(BehaviourListTest, DestroyedMembersLeaveTheListsAndEmptyManagersDoNothing)
{
    EXPECT_TRUE(Pass().empty());
    ListedBehaviour a("A", m_Manager, 3);
    {
        // Joins ahead of A under the same key and is destroyed at the end of the block without
        // being disabled first.
        ListedBehaviour gone("Gone", m_Manager, 3);
        gone.Live();
        a.Live();
    }
    EXPECT_EQ(Pass(), Calls{"A"});
}

TEST_F(BehaviourListTest, MembersFreedByTheRunningOneAreNeverReached)
{
    // The walk looks two members ahead while one runs; those are the ones freed here.
    ListedBehaviour a("A", m_Manager, 0), d("D", m_Manager, 0), e("E", m_Manager, 0);
    std::unique_ptr<ListedBehaviour> b(new ListedBehaviour("B", m_Manager, 0));
    std::unique_ptr<ListedBehaviour> c(new ListedBehaviour("C", m_Manager, 0));
    for (ListedBehaviour* x : { &a, b.get(), c.get(), &d, &e })
        x->Live();
    // Static so that the hooks can use it without a capture. It points at local owners, so each
    // run of the test must fill it again before a pass.
    static std::unique_ptr<ListedBehaviour>* gFreed[2];
    gFreed[0] = &b;
    gFreed[1] = &c;
    a.during = [](ListedBehaviour&) {
        gFreed[1]->reset();
        gFreed[0]->reset();
    };
    EXPECT_EQ(Pass(), (Calls{"A", "D", "E"}));
    // A member that frees the one after it, the last of the list.
    std::unique_ptr<ListedBehaviour> last(new ListedBehaviour("Last", m_Manager, 0));
    last->Live();
    gFreed[0] = &last;
    a.during = nullptr;
    // The hook stays set for the second pass, where reset on the now empty pointer does nothing.
    e.during = [](ListedBehaviour&) { gFreed[0]->reset(); };
    EXPECT_EQ(Pass(), (Calls{"A", "D", "E"}));
    EXPECT_EQ(Pass(), (Calls{"A", "D", "E"}));
}

TEST(BehaviourLists, EachListCallsItsOwnOperation)
{
    FixedBehaviourManager fixed;
    LateBehaviourManager late;
    UpdateManager update;
    ListedBehaviour f("F", fixed, 0), l("L", late, 0), u("U", update, 0);
    f.Live();
    l.Live();
    u.Live();
    gCalls.clear();
    fixed.Update();
    late.Update();
    update.Update();
    EXPECT_EQ(gCalls, (Calls{"F:FixedUpdate", "L:LateUpdate", "U"}));
}

TEST(BehaviourLists, WithoutAGameObjectNothingIsAddedButRemovalStillWorks)
{
    BehaviourManager manager;
    ListedBehaviour b("B", manager, 0);
    // Switching the flag off and on adds nothing here; only Live does. The later SetEnabled(false)
    // must still take the behaviour out.
    b.SetEnabled(false);
    b.SetEnabled(true);
    EXPECT_FALSE(b.IsAddedToManager());
    b.Live();
    EXPECT_TRUE(b.IsAddedToManager());
    b.SetEnabled(false);
    EXPECT_FALSE(b.IsAddedToManager());
    EXPECT_FALSE(b.GetEnabled());
}

TEST(BehaviourLists, EnabledFlagIsOneByteThenAlignment)
{
    BehaviourManager manager;
    ListedBehaviour b("B", manager, 0);
    struct Case { int flags; size_t size; size_t enabledAt; };
    // With no flags the data has 16 bytes and the enabled byte at 12; with the links ignored those
    // 12 leading bytes fall away, leaving 4 bytes and the enabled byte at 0.
    const Case kCases[] = { { 0, 16, 12 }, { kIgnoreGameObjectComponentLinks, 4, 0 } };
    for (const Case& c : kCases)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        MemoryCacheWriter sink(data);
        StreamedBinaryWrite<false> writer;
        CachedWriter& cache = writer.Init(c.flags, BuildTargetSelection::NoTarget());
        cache.InitWrite(sink);
        b.VirtualRedirectTransfer(writer);
        cache.CompleteWriting();
        ASSERT_EQ(data.size(), c.size) << c.flags;
        EXPECT_EQ(data[c.enabledAt], 1);
        // The three bytes after the flag are padding and must be zero: offsets 13 to 15 in the
        // first case, 1 to 3 in the second.
        EXPECT_EQ(data[c.enabledAt + 1] | data[c.enabledAt + 2] | data[c.enabledAt + 3], 0);
    }
}
