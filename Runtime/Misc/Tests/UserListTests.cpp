/*
 * Checks the two-way links between a UserList and its users, and the sending of a message while
 * those links change. Each link is stored as two entries, one on either side, and each entry
 * records the other side and its index there. Unlinking therefore has to repair both sides,
 * including the entry that moves to fill a gap. The first tests do this with bare nodes and lists;
 * the broadcast fixture uses real components whose handlers unlink nodes during SendMessage.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Misc/Tests/TestComponentClasses.h"

using Orlim::GameObject;

namespace
{
    // Every entry's counterpart points back at it.
    void ExpectLinksConsistent(UserList& list)
    {
        // A wrong index shows up here as a counterpart that belongs to another list or points at
        // another slot.
        for (size_t i = 0; i < list.size(); ++i)
        {
            const UserListBase::Entry& counterpart = list.GetEntryInOther(i);
            EXPECT_EQ(counterpart.other, &list) << "entry " << i;
            EXPECT_EQ(counterpart.indexInOther, static_cast<int32_t>(i)) << "entry " << i;
        }
    }

    TEST(UserListTest, NodeMovedToAnotherListLeavesTheFirstConsistent)
    {
        UserList a(nullptr, kMemDefault), b(nullptr, kMemDefault);
        UserListNode n1(nullptr), n2(nullptr), n3(nullptr);
        a.AddUser(n1);
        a.AddUser(n2);
        a.AddUser(n3);
        // A node has a single link, so joining b must first take n1 out of slot 0 of a, and the
        // user moved into that slot needs its index updated.
        b.AddUser(n1);
        EXPECT_EQ(a.size(), 2u);
        EXPECT_EQ(b.size(), 1u);
        EXPECT_EQ(n1.GetTarget(), &b);
        ExpectLinksConsistent(a);
        ExpectLinksConsistent(b);
    }

    TEST(UserListTest, RemovingTheMiddleUserMovesTheLastIntoItsSlot)
    {
        UserList list(nullptr, kMemDefault);
        UserListNode first(nullptr), middle(nullptr), last(nullptr);
        list.AddUser(first);
        list.AddUser(middle);
        list.AddUser(last);
        middle.Clear();
        ASSERT_EQ(list.size(), 2u);
        // Slots 0, 1 and 2 hold first, middle and last. Clearing middle moves last from slot 2 to
        // slot 1, and the index stored in last must follow, or its own later removal would hit the
        // wrong slot.
        EXPECT_EQ(list[1].other, &last);
        EXPECT_EQ(last.GetEntry().indexInOther, 1);
        EXPECT_FALSE(middle.IsConnected());
        ExpectLinksConsistent(list);
    }

    TEST(UserListTest, ListsLinkBothWaysAndClearingOneUnlinksTheOther)
    {
        UserList a(nullptr, kMemDefault), b(nullptr, kMemDefault), c(nullptr, kMemDefault);
        UserListNode node(nullptr);
        b.AddUser(c);
        // Adding a list to a list puts an entry in both, so b now holds c and a.
        a.AddUser(b);
        a.AddUser(b); // the same pair twice
        a.AddUser(node);
        ExpectLinksConsistent(a);
        ExpectLinksConsistent(b);
        // One entry for c and two for a: repeated links are kept apart, not merged.
        EXPECT_EQ(b.size(), 3u);

        // Both links to b must go, although removing the first may shift the second. Only the
        // entry for c remains in b.
        a.Clear();
        EXPECT_EQ(a.size(), 0u);
        EXPECT_FALSE(node.IsConnected());
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].other, &c);
        ExpectLinksConsistent(b);
        ExpectLinksConsistent(c);
    }

    TEST(UserListTest, EitherSideMayBeDestroyedFirst)
    {
        UserListNode survivor(nullptr);
        {
            UserList list(nullptr, kMemDefault);
            list.AddUser(survivor);
            {
                // Here the node dies first and has to take its entry out of the list; at the end
                // of the outer scope the list dies first and has to disconnect survivor.
                UserListNode shortLived(nullptr);
                list.AddUser(shortLived);
            }
            EXPECT_EQ(list.size(), 1u);
            ExpectLinksConsistent(list);
        }
        EXPECT_FALSE(survivor.IsConnected());

        UserList longLived(nullptr, kMemDefault);
        {
            UserList shortLived(nullptr, kMemDefault);
            longLived.AddUser(shortLived);
        }
        EXPECT_TRUE(longLived.empty());
    }

    // Users are test components whose layer-change handler may unlink nodes.
    class UserListBroadcastTest : public ::testing::Test
    {
    protected:
        void SetUp() override { TestTrace().clear(); }
        void TearDown() override
        {
            s_Actions.clear();
            // Objects are looked up by instance ID, so one that is already gone is skipped and no
            // stale pointer is used.
            for (int id : m_Made)
                if (Object* object = Object::IDToPointer(id))
                    DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
        }

        TestUtilityComponent& MakeUser(const char* name)
        {
            GameObject& gameObject = CreateGameObject(name, nullptr);
            m_Made.push_back(gameObject.GetInstanceID());
            TestUtilityComponent& component = *static_cast<TestUtilityComponent*>(AddComponent(gameObject, kTestRequiredClassID));
            // Nodes are held by pointer because the list and s_Actions keep their addresses, which
            // must not change when the vector grows. The new node is the last one, where the
            // caller picks it up.
            m_Nodes.emplace_back(new UserListNode(&component));
            component.onLayerChanged = &OnMessage;
            return component;
        }

        static void OnMessage(TestUtilityComponent& self)
        {
            auto found = s_Actions.find(&self);
            if (found == s_Actions.end())
                return;
            // The node is copied out before erase invalidates the iterator. Erasing the entry
            // makes each action happen once.
            UserListNode* unlink = found->second;
            s_Actions.erase(found);
            unlink->Clear();
        }

        // Static because the handler is a plain function pointer with no access to the fixture;
        // TearDown empties it so that no pointers reach the next test.
        static std::map<TestUtilityComponent*, UserListNode*> s_Actions;
        std::vector<int> m_Made;
        std::vector<std::unique_ptr<UserListNode>> m_Nodes;
    };
    std::map<TestUtilityComponent*, UserListNode*> UserListBroadcastTest::s_Actions;

    TEST_F(UserListBroadcastTest, EveryRemainingUserHearsOnceWhileUsersUnlink)
    {
        struct Case { const char* what; int handler; int unlinks; };
        // Five users u0..u4, linked in order; one of them unlinks a node in its handler.
        const Case kCases[] = {
            {"the last unlinks itself", 4, 4},
            {"a middle one unlinks itself", 2, 2},
            {"the first unlinks itself", 0, 0},
            {"a middle one unlinks one not yet visited", 3, 1},
            {"a middle one unlinks one already visited", 1, 3},
            {"the first unlinks the last, already visited", 0, 4},
        };
        for (const Case& c : kCases)
        {
            TestTrace().clear();
            // Dropping the previous case's nodes makes m_Nodes[0] to m_Nodes[4] match u0 to u4
            // again. The game objects stay until TearDown.
            m_Nodes.clear();
            UserList list(nullptr, kMemDefault);
            std::vector<TestUtilityComponent*> users;
            const char* names[] = {"u0", "u1", "u2", "u3", "u4"};
            for (const char* name : names)
            {
                users.push_back(&MakeUser(name));
                list.AddUser(*m_Nodes.back());
            }
            s_Actions[users[c.handler]] = m_Nodes[c.unlinks].get();

            // When u3 unlinks u1, the last entry, u4, moves into slot 1, which the walk has yet to
            // reach. u4 has already heard the message and must not hear it again.
            list.SendMessage(kLayerChanged);

            std::map<std::string, int> heard;
            for (const std::string& line : TestTrace())
                ++heard[line];
            for (int i = 0; i < 5; ++i)
            {
                const std::string line = std::string(names[i]) + ":LayerChanged";
                // Only a user unlinked by another one before the walk reaches it misses the
                // message. Handler 3 with unlinks 1 makes u1 expect 0, while handler 1 with
                // unlinks 3 leaves u3 at 1.
                const bool unlinkedBeforeItsTurn = i == c.unlinks && c.unlinks != c.handler && c.unlinks < c.handler;
                EXPECT_EQ(heard[line], unlinkedBeforeItsTurn ? 0 : 1) << c.what << ": " << names[i];
            }
            EXPECT_EQ(list.size(), 4u) << c.what;
            ExpectLinksConsistent(list);
        }
    }
}
