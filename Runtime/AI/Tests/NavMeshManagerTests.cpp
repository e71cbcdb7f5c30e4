/*
 * Checks how navigation data becomes numbered layers in a manager and how agents, obstacles,
 * connections and scene settings follow those layers. Fixture tests build their own manager and
 * feed it small tiles baked in memory, while fake clients count the calls they get back. Later
 * tests go through settings objects, frame hooks and the scene load callback, which act on the one
 * global manager. That manager outlives each test, so these tests must take out their layers and
 * clients before they end. Data objects are destroyed after the layers that use them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/AI/AIModule.h"
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{

    // Layers must agree on these settings to join one mesh, so tests share this one and alter a
    // copy when they want a mismatch.
    const NavMeshParams kManagerParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f };

    // Tiles are 4 units wide and x, y count whole tiles, so Tile(2, 0) starts at x = 8. Each call
    // returns new bytes, which lets a test damage one blob without touching another.
    std::vector<uint8_t> Tile(int x, int y) { return WriteNavMeshTile(MakeQuadGridTile(x, y, 4.0f, 2)); }

    // Stands in for an agent component and counts what the manager asks of it. The manager keeps
    // hold of registered clients, and the fixture deletes it only after the test body ends, so a
    // local fake has to be unregistered before it goes out of scope.
    class FakeAgent : public NavMeshAgentClient
    {
    public:
        explicit FakeAgent(int gameObject = 0) : m_GameObject(gameObject) {}
        void OnNavMeshAdded() override { ++m_Added; }
        void RemoveFromCrowdSystem() override { ++m_Removed; }
        dtPolyRef GetInternalAnimationPolyRef() const override { return m_LinkRef; }
        void SetInternalAnimationPolyRef(dtPolyRef ref) override { m_LinkRef = ref; }
        // Hands back no transform and an empty message mask, so there is nothing to move or notify
        // and only the call itself is recorded. It touches this agent's own fields alone, so calls
        // for different agents do not share state.
        int UpdateTransformGetMessageMask(float deltaTime, Transform** transform) override
        {
            m_LastDelta = deltaTime;
            ++m_Writes;
            *transform = nullptr;
            return 0;
        }
        int GetGameObjectInstanceID() const override { return m_GameObject; }
        // Called when the manager moves this client to another index, as happens when an earlier
        // one leaves and the last fills the gap.
        void SetManagerHandle(int handle) override { m_Handle = handle; }

        int m_GameObject;
        // -1 means not registered; a registered client holds its index in the manager, counted
        // from 0.
        int m_Handle = -1;
        int m_Added = 0, m_Removed = 0, m_Writes = 0;
        // No test passes a negative step, so -1 shows that no write has happened yet.
        float m_LastDelta = -1.0f;
        dtPolyRef m_LinkRef = 0;
    };

    // An obstacle with a fixed box centred at (2, 0, 2), the middle of Tile(0, 0), and a constant
    // velocity along x. The tests steer it through m_Carving and m_Moving, which decide between
    // carving the mesh and being avoided by the crowd.
    class FakeObstacle : public NavMeshObstacleClient
    {
    public:
        explicit FakeObstacle(int gameObject = 0) : m_GameObject(gameObject) {}
        void UpdateState() override { ++m_Updates; }
        void OnNavMeshInitialize() override {}
        void OnNavMeshCleanup() override { ++m_Cleanups; }
        bool GetCarving() const override { return m_Carving; }
        bool IsMoving() const override { return m_Moving; }
        bool IsBox() const override { return true; }
        Vector3f GetVelocity() const override { return Vector3f(1, 0, 0); }
        Vector3f GetWorldExtents() const override { return Vector3f(0.5f, 1, 0.5f); }
        void GetWorldCenterAndAxes(Vector3f& center, Vector3f* axes) const override
        {
            center = Vector3f(2, 0, 2);
            axes[0] = Vector3f(1, 0, 0);
            axes[1] = Vector3f(0, 1, 0);
            axes[2] = Vector3f(0, 0, 1);
        }
        void GetCarveData(NavMeshCarveData& data) const override { data = m_CarveData; }
        // No test changes the revision, so the carve shape counts as the same one throughout.
        int GetCarveRevision() const override { return m_Revision; }
        int GetGameObjectInstanceID() const override { return m_GameObject; }
        void SetManagerHandle(int handle) override { m_Handle = handle; }

        NavMeshCarveData m_CarveData = {};
        int m_Revision = 0;
        int m_GameObject;
        int m_Handle = -1;
        int m_Updates = 0, m_Cleanups = 0;
        bool m_Carving = false, m_Moving = false;
    };

    // Gives each test a manager of its own, apart from the global one that GetNavMeshManager
    // returns, and owns the data objects made through Data.
    class NavMeshManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Manager = new NavMeshManager(); }
        void TearDown() override
        {
            // The manager goes before the data because its mesh uses the tile bytes in place,
            // without a copy; destroying the data first would leave the mesh pointing at freed
            // memory.
            delete m_Manager;
            for (NavMeshData* data : m_Data)
                DestroySingleObject(data);
            // The manager took its hooks with it; the engine's stay for the other tests.
            dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        }
        // The fixture keeps ownership, so tests must not destroy the result. The reference stays
        // valid when more data is made, since the vector stores pointers and only those move as it
        // grows.
        NavMeshData& Data(const NavMeshParams& params, std::vector<std::vector<uint8_t>> blocks)
        {
            m_Data.push_back(MakeNavMeshData(params, std::move(blocks)));
            return *m_Data.back();
        }
        NavMeshManager* m_Manager = nullptr;
        std::vector<NavMeshData*> m_Data;
    };

    TEST_F(NavMeshManagerTest, LayersAreNumberedFromOneAgainAfterTheLastUnload)
    {
        NavMeshData& a = Data(kManagerParams, { Tile(0, 0) });
        NavMeshData& b = Data(kManagerParams, { Tile(1, 0) });
        // Same tile position as a, but in different data: tiles are told apart by layer as well as
        // by place.
        NavMeshData& c = Data(kManagerParams, { Tile(0, 0) });
        EXPECT_EQ(m_Manager->LoadData(a), 1);
        EXPECT_EQ(m_Manager->LoadData(b), 2);
        EXPECT_EQ(m_Manager->LoadData(c), 3) << "another layer may hold a tile at the same place";
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getTileCount(), 3);
        m_Manager->UnloadData(2);
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getTileCount(), 2);
        // No layer has the number 42, and unloading it changes nothing: of three layers, two are
        // left after layer 2 went.
        m_Manager->UnloadData(42);
        EXPECT_EQ(m_Manager->GetLayerCount(), 2);
        // PurgeData finds the layer by its data object instead of by its number, so the caller
        // need not remember what LoadData returned.
        m_Manager->PurgeData(a);
        m_Manager->PurgeData(c);
        EXPECT_EQ(m_Manager->GetInternalNavMesh(), nullptr) << "the last layer takes the mesh with it";
        EXPECT_EQ(m_Manager->GetCrowdSystem() != nullptr, true) << "the crowd stays";
        // With no layer left the count starts over, so b, which was layer 2 before, is now layer
        // 1.
        EXPECT_EQ(m_Manager->LoadData(b), 1);
        std::set<int> referenced;
        m_Manager->GetReferencedInstanceIDs(referenced);
        // Only loaded data is reported; a and c were purged and must not be kept alive through the
        // manager.
        EXPECT_EQ(referenced, std::set<int>{ b.GetInstanceID() });
    }

    TEST_F(NavMeshManagerTest, OnlyDataOfTheSameBakeSettingsJoins)
    {
        ExpectLogged provoked1(LogType_Error, "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        NavMeshParams otherCell = kManagerParams;
        otherCell.cellSize = 0.5f;
        NavMeshParams otherRadius = kManagerParams;
        // 0.00002 is well above float rounding at this size, so the radius really differs. It
        // shows that the comparison allows less than that.
        otherRadius.walkableRadius += 2e-5f;
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        TestLogCapture log;
        EXPECT_EQ(m_Manager->LoadData(Data(otherCell, { Tile(1, 0) })), 2) << "the cell size is not compared";
        // 0 is the result of a failed load, which is why layer numbers begin at 1.
        EXPECT_EQ(m_Manager->LoadData(Data(otherRadius, { Tile(2, 0) })), 0);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        EXPECT_EQ(m_Manager->GetLayerCount(), 2);
    }

    TEST_F(NavMeshManagerTest, FailingTilesAreReportedAndTakeTheirLoadOut)
    {
        ExpectLogged provoked1(LogType_Error, "Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
        ExpectLogged provoked2(LogType_Error, "Loading NavMesh tile #2 failed. Error code:");
        std::vector<uint8_t> badMagic = Tile(3, 0);
        // Flipping all bits of the first byte is sure to change the magic number, whatever its
        // value.
        badMagic[0] ^= 0xff;
        std::vector<uint8_t> badSize = Tile(4, 0);
        // One byte short: the header is intact, but the size no longer matches what the header
        // promises.
        badSize.pop_back();
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        const int tiles = m_Manager->GetInternalNavMesh()->getTileCount();
        struct Case { std::vector<std::vector<uint8_t>> blocks; std::string message; };
        // In both cases a good tile comes before the bad one, so the load has already changed the
        // mesh when it fails and has something to undo. In the second case the blobs are 0
        // (empty), 1 (good) and 2 (short), hence tile #2. The code is Detour's failure bit, 1 <<
        // 31, in hexadecimal.
        const Case kCases[] = {
            { { Tile(1, 0), badMagic }, "Loading NavMesh failed - wrong format. Please rebake the NavMesh." },
            // The empty blob counts in the numbering.
            { { std::vector<uint8_t>(), Tile(2, 0), badSize }, "Loading NavMesh tile #2 failed. Error code: 80000000" },
        };
        for (const Case& c : kCases)
        {
            // A new capture for each case, so the count of one message does not include the case
            // before.
            TestLogCapture log;
            EXPECT_EQ(m_Manager->LoadData(Data(kManagerParams, c.blocks)), 0);
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.message);
            EXPECT_EQ(m_Manager->GetLayerCount(), 1) << "no layer recorded";
            EXPECT_EQ(m_Manager->GetInternalNavMesh()->getTileCount(), tiles) << "the tiles added before the failure are out again";
        }
        // A first load that fails leaves no mesh behind.
        m_Manager->Cleanup();
        TestLogCapture log;
        EXPECT_EQ(m_Manager->LoadData(Data(kManagerParams, { badMagic })), 0);
        EXPECT_EQ(m_Manager->GetInternalNavMesh(), nullptr);
        EXPECT_EQ(m_Manager->LoadData(Data(kManagerParams, { std::vector<uint8_t>() })), 0) << "no tile at all: nothing is made";
        EXPECT_EQ(m_Manager->GetInternalNavMesh(), nullptr);
        // One message for two loads: the bad tile is reported, while data holding only an empty
        // blob fails silently.
        EXPECT_EQ(log.Messages().size(), 1u);
    }

    TEST_F(NavMeshManagerTest, LayersBringTheirLinksAndHeightsAndTakeThemAway)
    {
        // Two neighbouring tiles cover x from 0 to 8, so the link below starts in the first and
        // ends in the second.
        NavMeshData& data = Data(kManagerParams, { Tile(0, 0), Tile(1, 0) });
        AutoOffMeshLinkData link;
        link.m_Start = Vector3f(1, 0, 3);
        link.m_End = Vector3f(7, 0, 3);
        link.m_Area = 2;
        data.GetOffMeshLinks().push_back(link);
        HeightMeshData floor;
        // A flat floor at height 0.2 over both tiles. The indices split it into two triangles that
        // share the diagonal from corner 0 to corner 2.
        for (const Vector3f& v : { Vector3f(0, 0.2f, 0), Vector3f(0, 0.2f, 4), Vector3f(8, 0.2f, 4), Vector3f(8, 0.2f, 0) })
            floor.m_Vertices.push_back(v);
        for (int i : { 0, 1, 2, 0, 2, 3 })
            floor.m_Indices.push_back(i);
        // Centre and half size: 4 plus or minus 4 gives x from 0 to 8, and 2 plus or minus 2 gives
        // z from 0 to 4. The height has no thickness because the floor is flat.
        floor.m_Bounds = AABB(Vector3f(4, 0.2f, 2), Vector3f(4, 0, 2));
        data.GetHeightMeshes().push_back(floor);
        const int surface = m_Manager->LoadData(data);
        ASSERT_EQ(surface, 1);
        const dtOffMeshConnection* connection = m_Manager->GetInternalNavMesh()->getFirstOffMeshConnection();
        ASSERT_NE(connection, nullptr);
        // The area number becomes a bit: area 2 gives 1 << 2, which is 4.
        EXPECT_EQ(connection->flags, 1u << 2);
        EXPECT_EQ(connection->userId, 0u);
        // Starts at height 0 and is lifted onto the floor at 0.2, which lies within the vertical
        // offset of 0.5 * 1.05 = 0.525 checked below.
        float position[3] = { 2, 0, 2 };
        EXPECT_TRUE(m_Manager->GetHeightMeshQuery()->SetPositionHeight(position));
        EXPECT_FLOAT_EQ(position[1], 0.2f);
        EXPECT_FLOAT_EQ(m_Manager->GetHeightMeshQuery()->GetVerticalOffset(), 0.5f * 1.05f);
        // A second layer keeps the mesh alive when the first is unloaded. Without it the mesh
        // would go too, and the checks on it below would follow a null pointer.
        NavMeshData& other = Data(kManagerParams, { Tile(2, 0) });
        ASSERT_EQ(m_Manager->LoadData(other), 2);
        m_Manager->UnloadData(surface);
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getFirstOffMeshConnection(), nullptr);
        EXPECT_FALSE(m_Manager->GetHeightMeshQuery()->HasHeightData());
        // Carving's view of the layers: the stored tiles and where they lie.
        dynamic_array<TileLocation> locations(kMemTempAlloc);
        m_Manager->GetSourceTileDataBounds(locations);
        ASSERT_EQ(locations.size(), 1u);
        EXPECT_EQ(locations[0].x, 2);
        EXPECT_EQ(locations[0].surfaceID, 2);
        // Tile x = 2 times the width of 4 puts its lower edge at 8.
        EXPECT_FLOAT_EQ(locations[0].min.x, 8.0f);
        // The arguments name the layer (2), the tile's x (2) and its y (0). Removing takes the
        // tile out of the mesh but keeps the stored bytes, so that RestoreTileAt can put it back.
        m_Manager->RemoveTileAt(2, 2, 0);
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getTileRefAt(2, 2, 0), 0u);
        m_Manager->RestoreTileAt(2, 2, 0);
        const dtMeshTile* restored = m_Manager->GetInternalNavMesh()->getTileAt(2, 2, 0);
        ASSERT_NE(restored, nullptr);
        // Compares addresses, not contents: the restored tile uses the layer's stored bytes
        // directly, so these must live as long as the mesh does.
        EXPECT_EQ(restored->data, m_Manager->GetSourceTileDataAt(2, 2, 0)->data());
    }

    TEST_F(NavMeshManagerTest, SettingsReturnToTheirDefaultsWithTheLastLayer)
    {
        // Negative settings are raised to 0 instead of being refused.
        m_Manager->SetAvoidancePredictionTime(-1.0f);
        m_Manager->SetPathfindingIterationsPerFrame(-5);
        EXPECT_EQ(m_Manager->GetAvoidancePredictionTime(), 0.0f);
        EXPECT_EQ(m_Manager->GetPathfindingIterationsPerFrame(), 0);
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        m_Manager->SetAvoidancePredictionTime(5.0f);
        m_Manager->SetPathfindingIterationsPerFrame(7);
        // With a layer loaded, a new setting reaches the crowd at once, without waiting for an
        // update.
        EXPECT_EQ(m_Manager->GetCrowdSystem()->GetAvoidancePredictionTime(), 5.0f);
        EXPECT_EQ(m_Manager->GetCrowdSystem()->GetMaxPathfindingIterationsPerFrame(), 7);
        m_Manager->UnloadData(1);
        EXPECT_EQ(m_Manager->GetAvoidancePredictionTime(), 2.0f);
        EXPECT_EQ(m_Manager->GetPathfindingIterationsPerFrame(), 100);
        // The quality levels the crowd gets at its creation.
        const unsigned char kSampling[5][3] = { { 7, 3, 3 }, { 5, 2, 1 }, { 5, 2, 2 }, { 7, 2, 3 }, { 7, 3, 3 } };
        for (int level = 0; level < 5; ++level)
        {
            const dtObstacleAvoidanceParams* p = m_Manager->GetCrowdSystem()->getObstacleAvoidanceParams(level);
            EXPECT_EQ(p->adaptiveDivs, kSampling[level][0]) << level;
            EXPECT_EQ(p->adaptiveRings, kSampling[level][1]) << level;
            EXPECT_EQ(p->adaptiveDepth, kSampling[level][2]) << level;
            EXPECT_FLOAT_EQ(p->velBias, 0.7f);
        }
    }

    // The cases fit a count of agents / 10 + 1 in whole numbers, with no job for no agents: 9
    // gives 1, 10 gives 2 and 25 gives 3. The sizes fit cuts at k * agents / jobs, so 25 agents
    // are cut at 0, 8, 16 and 25, giving 8, 8 and 9.
    TEST(NavMeshTransformJobs, OneJobPerStartedTenAgentsAtMostSixteen)
    {
        struct Case { int agents; std::vector<int> sizes; };
        const Case kCases[] = { { 9, { 9 } }, { 10, { 5, 5 } }, { 25, { 8, 8, 9 } }, { 0, {} } };
        for (const Case& c : kCases)
        {
            const int jobs = CalculateTransformJobCount(c.agents);
            // Must stop the test on a mismatch, since the loop below indexes the expected sizes by
            // job number.
            ASSERT_EQ(jobs, int(c.sizes.size())) << c.agents;
            for (int k = 0; k < jobs; ++k)
                EXPECT_EQ(CalculateTransformJobSize(c.agents, jobs, k), c.sizes[size_t(k)]) << c.agents << " job " << k;
        }
        // 200 / 10 + 1 would be 21, so the upper limit of 16 takes effect.
        ASSERT_EQ(CalculateTransformJobCount(200), 16);
        int total = 0;
        for (int k = 0; k < 16; ++k)
        {
            const int n = CalculateTransformJobSize(200, 16, k);
            // 200 / 16 is 12.5, so jobs differ by one agent at most; the sum below then shows that
            // none is left over.
            EXPECT_TRUE(n == 12 || n == 13) << k;
            total += n;
        }
        EXPECT_EQ(total, 200);
    }

    TEST_F(NavMeshManagerTest, RegisteredAgentsAreWrittenBackOnlyWhenTimePasses)
    {
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        // 25 agents make three jobs, so the write-back is tested across job borders. The vector
        // must not grow after registration, because that would move the agents away from where the
        // manager knows them.
        std::vector<FakeAgent> agents(25);
        for (FakeAgent& agent : agents)
            m_Manager->RegisterAgent(agent, agent.m_Handle);
        EXPECT_EQ(agents[24].m_Handle, 24);
        // A step of zero, as in a paused game, must not write any transform.
        m_Manager->UpdateCrowdSystem(0.0f);
        for (const FakeAgent& agent : agents)
            EXPECT_EQ(agent.m_Writes, 0);
        m_Manager->UpdateCrowdSystem(0.04f);
        for (const FakeAgent& agent : agents)
        {
            EXPECT_EQ(agent.m_Writes, 1);
            EXPECT_FLOAT_EQ(agent.m_LastDelta, 0.04f);
        }
        // The last agent takes the freed place and learns its new index.
        int handle = agents[3].m_Handle;
        m_Manager->UnregisterAgent(handle);
        EXPECT_EQ(handle, -1);
        EXPECT_EQ(agents[24].m_Handle, 3);
        EXPECT_EQ(m_Manager->GetAgentCount(), 24u);
        // New data tells every agent; losing the mesh takes every agent out of the crowd.
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(1, 0) })), 2);
        // Once, not twice: the first load came before the agents were registered.
        EXPECT_EQ(agents[0].m_Added, 1);
        m_Manager->Cleanup();
        EXPECT_EQ(agents[0].m_Removed, 1);
        EXPECT_EQ(agents[3].m_Removed, 0) << "unregistered";
        for (FakeAgent& agent : agents)
            if (agent.m_Handle != -1)
                m_Manager->UnregisterAgent(agent.m_Handle);
    }

    TEST_F(NavMeshManagerTest, ObstaclesAreCarvedOrAvoidedNeverBoth)
    {
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        // The agent and the first obstacle share game object 77, which provokes the warning when
        // the obstacle is registered. The carving one belongs to object 5 and stays silent, so one
        // entry is expected.
        FakeAgent agent(77);
        FakeObstacle obstacle(77), carving(5);
        carving.m_Carving = true;
        TestLogCapture log;
        m_Manager->RegisterAgent(agent, agent.m_Handle);
        m_Manager->RegisterObstacle(obstacle, obstacle.m_Handle);
        m_Manager->RegisterObstacle(carving, carving.m_Handle);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message,
                  "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.");
        EXPECT_EQ(log.Entries()[0].instanceID, 77);
        // Registering alone does not put an obstacle into the crowd; that happens in
        // UpdatePostScript.
        EXPECT_EQ(m_Manager->GetObstacleCrowdHandle(0), -1);
        m_Manager->UpdatePostScript();
        EXPECT_EQ(obstacle.m_Updates, 1);
        // Obstacles are indexed in order of registration: 0 is the avoided one and 1 the carving
        // one.
        const int avoided = m_Manager->GetObstacleCrowdHandle(0);
        ASSERT_NE(avoided, -1);
        const dtCrowdObstacle* record = m_Manager->GetCrowdSystem()->GetObstacle(avoided);
        EXPECT_EQ(record->shape, DT_CROWD_OBSTACLE_BOX);
        EXPECT_FLOAT_EQ(record->position[0], 2.0f);
        EXPECT_FLOAT_EQ(record->velocity[0], 1.0f);
        EXPECT_EQ(m_Manager->GetObstacleCrowdHandle(1), -1) << "a resting carver is carved, not avoided";
        carving.m_Moving = true;
        m_Manager->UpdatePostScript();
        EXPECT_NE(m_Manager->GetObstacleCrowdHandle(1), -1) << "a moving carver is avoided";
        carving.m_Moving = false;
        m_Manager->UpdatePostScript();
        EXPECT_EQ(m_Manager->GetObstacleCrowdHandle(1), -1);
        // This does two things: the crowd's record is freed, though its slot can still be read,
        // and the last obstacle moves from index 1 to 0.
        m_Manager->UnregisterObstacle(obstacle.m_Handle);
        EXPECT_EQ(m_Manager->GetCrowdSystem()->GetObstacle(avoided)->shape, DT_CROWD_OBSTACLE_FREE);
        EXPECT_EQ(carving.m_Handle, 0);
        m_Manager->UnregisterObstacle(carving.m_Handle);
        m_Manager->UnregisterAgent(agent.m_Handle);
    }

    TEST_F(NavMeshManagerTest, RuntimeConnectionsFollowTheMesh)
    {
        // 0 is the null reference, returned because there is no mesh to attach the connection to.
        EXPECT_EQ(m_Manager->AddOffMeshConnection(Vector3f(1, 0, 1), Vector3f(3, 0, 3), 12, true, 3), 0u) << "no mesh";
        ASSERT_EQ(m_Manager->LoadData(Data(kManagerParams, { Tile(0, 0) })), 1);
        const dtPolyRef ref = m_Manager->AddOffMeshConnection(Vector3f(1, 0, 1), Vector3f(3, 0, 3), 12, true, 3);
        ASSERT_NE(ref, 0u);
        Vector3f start, end;
        float radius = 0;
        ASSERT_TRUE(m_Manager->GetOffMeshConnection(ref, start, end, radius));
        // The caller passes no radius; the connection gets 0.5 without it.
        EXPECT_EQ(radius, 0.5f);
        EXPECT_EQ(end.x, 3.0f);
        m_Manager->SetOffMeshConnectionActive(ref, false);
        // An inactive connection stays in the mesh but has no flags, and Detour's default filter
        // passes only polygons that share a flag with it. Activating restores the bit of area 3,
        // which is 1 << 3 = 8.
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getPolyFlags(ref), 0u);
        m_Manager->SetOffMeshConnectionActive(ref, true);
        EXPECT_EQ(m_Manager->GetInternalNavMesh()->getPolyFlags(ref), 1u << 3);
        EXPECT_FALSE(m_Manager->IsOffMeshConnectionOccupied(ref));
        m_Manager->RemoveOffMeshConnection(ref);
        // A reference kept after removal is refused, so a caller has to check the result before
        // using the outputs.
        EXPECT_FALSE(m_Manager->GetOffMeshConnection(ref, start, end, radius));
    }

    // The settings object's stored form of version 1, with the obsolete asset reference.
    struct StoredSettingsVersion1
    {
        PPtr<Object> m_NavMeshData;
        PPtr<Object> m_NavMesh;
        static const char* GetTypeString() { return "NavMeshSettings"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(m_NavMeshData, "m_NavMeshData");
            t.Transfer(m_NavMesh, "m_NavMesh");
        }
    };

    // Lets SafeRead load data stored in the old layout S into live settings. It takes its type
    // name from S but passes the transfer on to the real object, so the conversion under test is
    // the settings' own. It only refers to the object, which must outlive it.
    template<class S> struct AsStored
    {
        NavMeshSettings& object;
        static const char* GetTypeString() { return S::GetTypeString(); }
        template<class T> void Transfer(T& t) { object.Transfer(t); }
    };

    TEST(NavMeshSettingsTransfer, AnOldFileNamingTheObsoleteAssetAsksForARebake)
    {
        ExpectLogged provoked1(LogType_Error, "NavMesh asset format has changed. Please rebake the NavMesh data.");
        NavMeshSettings* settings = static_cast<NavMeshSettings*>(
            Object::Produce(NavMeshSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Object* obsolete = Object::Produce(NavMeshObsolete::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        ASSERT_NE(obsolete, nullptr);
        struct Case { int reference; bool message; };
        // Only a reference to an obsolete asset asks for a rebake; an old file with reference 0
        // loads quietly.
        const Case kCases[] = { { obsolete->GetInstanceID(), true }, { 0, false } };
        for (const Case& c : kCases)
        {
            StoredSettingsVersion1 stored;
            stored.m_NavMesh = PPtr<Object>(c.reference);
            TypeTree tree;
            // The tree describes the old layout and the bytes are written from the same object, so
            // the reader can match fields by name.
            GenerateTree(stored, tree);
            const Bytes data = WriteStream<false>(stored);
            TestLogCapture log;
            AsStored<StoredSettingsVersion1> target{ *settings };
            ASSERT_TRUE(SafeRead(target, tree, data));
            const std::vector<std::string> messages = log.Messages();
            EXPECT_EQ(messages.size(), c.message ? 1u : 0u);
            if (c.message && !messages.empty())
            {
                EXPECT_EQ(messages[0], "NavMesh asset format has changed. Please rebake the NavMesh data.");
            }
        }
        DestroySingleObject(obsolete);
        DestroySingleObject(settings);
    }
}

namespace
{
    // The caller owns the result and must destroy it, which also unloads the layers it loaded.
    NavMeshSettings* ProduceSettings()
    {
        return static_cast<NavMeshSettings*>(Object::Produce(NavMeshSettings::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    TEST(NavMeshSettingsScenes, ScenesLoadTheirDataOnceAndHandItOver)
    {
        NavMeshManager* manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr) << "the settings class made the manager";
        // The global manager must allocate through the engine's hooks, whatever an earlier test
        // left set.
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        NavMeshData* first = MakeNavMeshData(kManagerParams, { Tile(0, 0) });
        NavMeshData* second = MakeNavMeshData(kManagerParams, { Tile(1, 0) });
        NavMeshSettings* settings = ProduceSettings();
        settings->LoadNavMeshData("Hall", PPtr<NavMeshData>(first));
        settings->LoadNavMeshData("Hall", PPtr<NavMeshData>(first));
        EXPECT_EQ(manager->GetLayerCount(), 1) << "one scene name loads once";
        EXPECT_EQ(settings->GetSurfaceID("Hall"), 1);

        // An additively loaded scene hands its data over; one without data changes nothing.
        NavMeshSettings* added = ProduceSettings();
        // The added settings have no data yet, so nothing is recorded for the scene, and the same
        // name can still be used below.
        settings->AcquireNavMeshData("Cellar", *added);
        EXPECT_EQ(settings->GetLoadedSceneCount(), 1);
        added->SetNavMeshData(second);
        settings->AcquireNavMeshData("Cellar", *added);
        EXPECT_EQ(settings->GetSurfaceID("Cellar"), 2);
        // The handover clears the source, so destroying the added settings afterwards does not
        // unload the layer that now belongs to the first ones.
        EXPECT_EQ(added->GetNavMeshData(), nullptr);
        std::set<int> referenced;
        manager->GetReferencedInstanceIDs(referenced);
        EXPECT_EQ(referenced.size(), 2u);
        DestroySingleObject(added);
        EXPECT_EQ(NavMeshSettings::GetInstanceCount(), 1);

        // New data unloads at once and loads only at the next awake.
        settings->SetNavMeshData(first);
        // Both layers go, the one from Cellar included, not just the one loaded from the replaced
        // data.
        EXPECT_EQ(manager->GetLayerCount(), 0);
        EXPECT_EQ(manager->GetInternalNavMesh(), nullptr);
        EXPECT_EQ(settings->GetNavMeshData(), first);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(manager->GetLayerCount(), 1);
        // Settings without data drop every layer when they wake.
        settings->SetNavMeshData(nullptr);
        EXPECT_FALSE(settings->ShouldWriteForBuild());
        settings->LoadNavMeshData("Other", PPtr<NavMeshData>(second));
        ASSERT_EQ(manager->GetLayerCount(), 1);
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(manager->GetLayerCount(), 0);
        // Destroying the settings unloads what they loaded.
        settings->LoadNavMeshData("Last", PPtr<NavMeshData>(second));
        ASSERT_EQ(manager->GetLayerCount(), 1);
        DestroySingleObject(settings);
        EXPECT_EQ(manager->GetLayerCount(), 0);
        DestroySingleObject(first);
        DestroySingleObject(second);
    }

    // A damaged scene may reference an object of another class as the settings' data.
    TEST(NavMeshSettingsScenes, DataOfAnotherClassIsNoData)
    {
        NavMeshManager* manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        NavMeshData* data = MakeNavMeshData(kManagerParams, { Tile(0, 0) });
        NavMeshSettings* settings = ProduceSettings();
        NavMeshSettings* added = ProduceSettings();
        Object* stranger = Object::Produce(Orlim::GameObject::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        ASSERT_NE(stranger, nullptr);
        // The pointer is built from an instance ID, so it can name an object of the wrong class;
        // the mismatch shows only when it is resolved.
        const PPtr<NavMeshData> wrong(stranger->GetInstanceID());

        settings->LoadNavMeshData("Hall", PPtr<NavMeshData>(data));
        ASSERT_EQ(manager->GetLayerCount(), 1);
        settings->LoadNavMeshData("Cellar", wrong);
        EXPECT_EQ(settings->GetLoadedSceneCount(), 1) << "nothing is loaded from an object of another class";
        added->SetNavMeshData(data);
        added->SetNavMeshData(nullptr);
        settings->AcquireNavMeshData("Cellar", *added);
        EXPECT_EQ(settings->GetLoadedSceneCount(), 1);
        DestroySingleObject(added);

        // Clearing the data also forgets the scene names. Otherwise the next load of Hall would be
        // skipped as a repeat and there would be no layer to drop at the awake below.
        settings->SetNavMeshData(nullptr);
        settings->LoadNavMeshData("Hall", PPtr<NavMeshData>(data));
        ASSERT_EQ(manager->GetLayerCount(), 1);
        // As read from a file whose reference names the other object.
        StoredSettingsVersion1 stored;
        stored.m_NavMeshData = PPtr<Object>(stranger->GetInstanceID());
        TypeTree tree;
        GenerateTree(stored, tree);
        AsStored<StoredSettingsVersion1> target{ *settings };
        ASSERT_TRUE(SafeRead(target, tree, WriteStream<false>(stored)));
        EXPECT_EQ(settings->GetNavMeshData(), nullptr);
        EXPECT_FALSE(settings->ShouldWriteForBuild());
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(manager->GetLayerCount(), 0) << "settings whose data is of another class wake as settings without data";

        DestroySingleObject(settings);
        DestroySingleObject(stranger);
        DestroySingleObject(data);
    }

    TEST(NavMeshManagerHooks, TheFrameHooksDriveTheGlobalManager)
    {
        NavMeshManager* manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(gPlayerLoopCallbacks.AIUpdate, nullptr);
        ASSERT_NE(gPlayerLoopCallbacks.AIUpdatePostScript, nullptr);
        FakeObstacle obstacle;
        manager->RegisterObstacle(obstacle, obstacle.m_Handle);
        gPlayerLoopCallbacks.AIUpdatePostScript();
        EXPECT_EQ(obstacle.m_Updates, 1) << "after the scripts: the obstacles";
        // Without a mesh the frame update stops at once.
        gPlayerLoopCallbacks.AIUpdate();
        // The global manager lives on after this test, so the local obstacle must leave it here.
        manager->UnregisterObstacle(obstacle.m_Handle);
        EXPECT_EQ(manager->GetObstacleCount(), 0u);
    }

    TEST(NavMeshModule, OnlyAdditiveScenesHandTheirSettingsDataOver)
    {
        NavMeshManager* manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        NavMeshSettings* global = ProduceSettings();
        // The slot is global state: the previous entry is kept and put back before the test's
        // settings are destroyed, so the slot does not end up pointing at a dead object.
        Object* previous = GetManagerPtrFromContext(kNavMeshSettingsSlot);
        SetManagerPtrInContext(kNavMeshSettingsSlot, global);
        NavMeshData* data = MakeNavMeshData(kManagerParams, { Tile(0, 0) });
        NavMeshSettings* added = ProduceSettings();
        added->SetNavMeshData(data);
        // Kept as a number because the object is destroyed by the additive load below, after which
        // only a lookup by ID can tell that it is gone.
        const int addedID = added->GetInstanceID();

        AwakeFromLoadQueue empty(kMemTempAlloc);
        PostLoadSceneAdditiveStatic("Cellar", empty, 1);
        EXPECT_EQ(global->GetLoadedSceneCount(), 0) << "no settings in the scene";

        AwakeFromLoadQueue queue(kMemTempAlloc);
        queue.Add(*added);
        // Only mode 1 hands data over. The other modes must leave the scene's settings alive,
        // still holding their data, and load no layer.
        for (int mode : { 0, 2 })
        {
            PostLoadSceneAdditiveStatic("Cellar", queue, mode);
            EXPECT_EQ(Object::IDToPointer(addedID), added) << mode;
            EXPECT_EQ(added->GetNavMeshData(), data) << mode;
            EXPECT_EQ(manager->GetLayerCount(), 0) << mode;
        }
        // This call destroys the added settings, so the test must neither destroy them itself nor
        // use the queue again.
        PostLoadSceneAdditiveStatic("Cellar", queue, 1);
        EXPECT_EQ(Object::IDToPointer(addedID), nullptr) << "the scene's own settings are gone";
        EXPECT_EQ(global->GetSurfaceID("Cellar"), 1);
        EXPECT_EQ(manager->GetLayerCount(), 1);

        SetManagerPtrInContext(kNavMeshSettingsSlot, previous);
        DestroySingleObject(global);
        EXPECT_EQ(manager->GetLayerCount(), 0);
        DestroySingleObject(data);
    }
}
