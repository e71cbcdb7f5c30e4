// The terrain data's users and the change notifications they receive.
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"

namespace
{
    // Drives a TerrainData's list of users and checks what it holds and whom it tells about
    // changes. Each test creates its objects through a local TerrainTestObjects and changes the
    // list or the data. It then compares the instance IDs that UserIDs reads back, or the strings
    // that the users' probes have written to the shared TerrainChangeLog. Log entries have the
    // form name:flags, so the comparisons check who was told, in which order and about what.
    std::vector<int> UserIDs(const TerrainData& data)
    {
        std::vector<int> ids;
        for (const PPtr<Orlim::GameObject>& user : data.GetUsers())
            ids.push_back(user.GetInstanceID());
        return ids;
    }

    // Builds one expected log string: a user named First told with flags 2 gives "First:2".
    std::string Entry(Orlim::GameObject& gameObject, int flags) { return std::string(gameObject.GetName()) + ":" + std::to_string(flags); }

    TEST(TerrainDataUsers, StaySortedByInstanceIDWithoutDuplicates)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Orlim::GameObject& a = objects.NewUser("A");
        Orlim::GameObject& b = objects.NewUser("B");
        Orlim::GameObject& c = objects.NewUser("C");
        Orlim::GameObject& stranger = objects.NewUser("Stranger");

        data.AddUser(&c);
        data.AddUser(&a);
        data.AddUser(&c);
        data.AddUser(nullptr);
        data.AddUser(&b);
        data.AddUser(&a);
        // Six adds leave four entries: the second add of C and of A is dropped, and the null user
        // counts as one entry with instance ID 0.
        std::vector<int> expected = { 0, a.GetInstanceID(), b.GetInstanceID(), c.GetInstanceID() };
        // The list is ordered by ID and not by time of adding, so the expectation must be sorted
        // the same way.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(UserIDs(data), expected);
        EXPECT_TRUE(data.HasUser(&b));
        EXPECT_TRUE(data.HasUser(nullptr));
        EXPECT_FALSE(data.HasUser(&stranger));

        data.RemoveUser(&stranger);
        EXPECT_EQ(UserIDs(data), expected) << "removing a game object that is no user changes nothing";
        data.RemoveUser(&b);
        // Erasing keeps the remaining IDs sorted, so no second sort is needed.
        expected.erase(std::find(expected.begin(), expected.end(), b.GetInstanceID()));
        EXPECT_EQ(UserIDs(data), expected);
        EXPECT_FALSE(data.HasUser(&b));
    }

    TEST(TerrainDataUsers, NotificationsReachLiveUsersInOrderAndSkipTheRest)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Orlim::GameObject& first = objects.NewUser("First");
        Orlim::GameObject& second = objects.NewUser("Second");
        Orlim::GameObject& gone = objects.NewUser("Gone");
        Orlim::GameObject& plain = objects.NewGameObject("NoHandler");
        data.AddUser(&second);
        data.AddUser(&gone);
        data.AddUser(&first);
        // This object is listed like the others, but it was not made by NewUser and must leave no
        // log entry.
        data.AddUser(&plain);
        data.AddUser(nullptr);
        // The ID is read before Destroy, because the object can't be asked for it afterwards.
        const int goneID = gone.GetInstanceID();
        objects.Destroy(&gone);

        data.NotifyUsers(TerrainData::kTreeInstancesChanged);
        // From the lowest instance ID up.
        Orlim::GameObject* lower = first.GetInstanceID() < second.GetInstanceID() ? &first : &second;
        Orlim::GameObject* higher = lower == &first ? &second : &first;
        EXPECT_EQ(TerrainChangeLog(), (std::vector<std::string>{ Entry(*lower, 2), Entry(*higher, 2) }));
        const std::vector<int> ids = UserIDs(data);
        // First, Second, Gone, NoHandler and the null entry: being passed over by a notification
        // doesn't take a user off the list.
        EXPECT_EQ(ids.size(), 5u);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), goneID), 1) << "a destroyed user stays listed";
    }

    TEST(TerrainDataUsers, HandlersThatChangeTheListDoNotDisturbTheWalk)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Orlim::GameObject& a = objects.NewUser("A");
        Orlim::GameObject& b = objects.NewUser("B");
        std::vector<Orlim::GameObject*> late;
        for (int i = 0; i < 40; ++i)
            late.push_back(&objects.NewUser(("Late" + std::to_string(i)).c_str()));
        data.AddUser(&a);
        data.AddUser(&b);
        // The first user to hear of the change adds forty more (the list's storage moves)
        // and removes the other one.
        Orlim::GameObject* other = &b;
        // Which of the two has the lower instance ID isn't fixed, so both get a mirrored handler
        // and the test holds whichever is called first.
        objects.ProbeOf(a).onChanged = [&](TerrainChangeProbe&, int) {
            for (Orlim::GameObject* user : late)
                data.AddUser(user);
            data.RemoveUser(other);
            objects.ProbeOf(a).onChanged = nullptr;
        };
        objects.ProbeOf(b).onChanged = [&](TerrainChangeProbe&, int) {
            for (Orlim::GameObject* user : late)
                data.AddUser(user);
            data.RemoveUser(&a);
            objects.ProbeOf(b).onChanged = nullptr;
        };

        data.NotifyUsers(TerrainData::kHeightmapChanged);
        // Whoever came first, the walk covers exactly the users listed when it started.
        ASSERT_EQ(TerrainChangeLog().size(), 2u);
        // 2 + 40 - 2: the second handler adds the same forty again, which are dropped as
        // duplicates, and each handler takes out the other user. The second one still ran after
        // its removal, as the two log entries show.
        EXPECT_EQ(data.GetUsers().size(), 40u) << "both first users removed each other";
        TerrainChangeLog().clear();
        data.NotifyUsers(TerrainData::kHeightmapChanged);
        // A new walk starts from the changed list, so now the forty late users are told and A and
        // B are not.
        EXPECT_EQ(TerrainChangeLog().size(), 40u);
    }

    TEST(TerrainDataUsers, AwakeningAndDestructionAreAnnounced)
    {
        TerrainTestObjects objects;
        TerrainData& data = objects.NewTerrainData();
        Orlim::GameObject& user = objects.NewUser("User");
        data.AddUser(&user);

        data.AwakeFromLoad(kDefaultAwakeFromLoad);
        const float half = 0.5f;
        data.GetHeightmap().SetHeights(3, 4, 1, 1, &half, false);
        // Same sample and height as the call before; only the last argument differs, and the log
        // shows flag 4 after flag 1.
        data.GetHeightmap().SetHeights(3, 4, 1, 1, &half, true);
        data.GetHeightmap().SetSize(Vector3f(100, 50, 100));
        data.GetHeightmap().SetThickness(1.0f);
        data.GetHeightmap().SetThickness(2.0f);
        data.GetHeightmap().SetResolution(65);
        // Destruction tells the users while the heightmap is still whole.
        objects.ProbeOf(user).onChanged = [&](TerrainChangeProbe&, int flags) {
            if (flags == TerrainData::kTerrainDataDestroyed)
            {
                // 65 is the resolution set just above, so the handler, which runs inside Destroy,
                // still reads live heightmap data.
                EXPECT_EQ(data.GetHeightmap().GetWidth(), 65);
            }
        };
        objects.Destroy(&data);
        // Awaking refreshes the tree prototypes, which tells the users, and then tells them itself.
        EXPECT_EQ(TerrainChangeLog(), (std::vector<std::string>{ "User:8", "User:8", "User:1", "User:4", "User:1", "User:1", "User:1", "User:256" }));
    }
}
