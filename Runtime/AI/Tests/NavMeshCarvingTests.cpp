// The carving scheduler over a manager with written tiles: which tiles get jobs,
// what the batch applies, and what is restored.
#include <gtest/gtest.h>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarving.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // Lasting navigation blocks still held, counted through the allocation hooks
    // (carving jobs allocate on the workers).
    std::mutex s_LiveLock;
    // Guarded by s_LiveLock. A block is listed from its allocation until just before it is freed.
    std::set<void*> s_Live;
    void* CountedAlloc(int size)
    {
        void* p = OrlimDetourAlloc(size);
        std::lock_guard<std::mutex> hold(s_LiveLock);
        s_Live.insert(p);
        return p;
    }
    void CountedFree(void* p)
    {
        {
            // The address is struck off before the block is released. In the other order a worker
            // could be given the same address and list it, and this erase would then remove the
            // new entry.
            std::lock_guard<std::mutex> hold(s_LiveLock);
            s_Live.erase(p);
        }
        OrlimDetourFree(p);
    }
    void* CountedRealloc(void* p, int size)
    {
        void* moved = OrlimDetourRealloc(p, size);
        std::lock_guard<std::mutex> hold(s_LiveLock);
        // Erase comes before insert, so a block that grew in place, with both addresses equal,
        // stays listed.
        s_Live.erase(p);
        s_Live.insert(moved);
        return moved;
    }

    // Tile size 4, agent height 2, radius 0.5, climb 0.5 and cell size 0.25; the distances in the
    // tests follow from these.
    const NavMeshParams kParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f };

    // A carving shape and its change counter, as an obstacle hands them over.
    class CarveClient : public NavMeshObstacleClient
    {
    public:
        CarveClient(const Vector3f& position, const Vector3f& extents) { Place(position, extents); }
        // Starts from fresh carve data, so nothing of an earlier placement lingers. The box is
        // unrotated, which makes position plus and minus extents its exact bounds.
        void Place(const Vector3f& position, const Vector3f& extents)
        {
            m_Carve = NavMeshCarveData();
            m_Carve.shape = NavMeshCarveData::kBox;
            m_Carve.position = position;
            m_Carve.extents = extents;
            m_Carve.rotation.SetIdentity();
            m_Carve.bounds = MinMaxAABB(position - extents, position + extents);
            // A higher revision marks the obstacle as changed. Without it a second Place would
            // look like the old shape.
            ++m_Revision;
        }
        void UpdateState() override {}
        void OnNavMeshInitialize() override {}
        void OnNavMeshCleanup() override {}
        bool GetCarving() const override { return true; }
        bool IsMoving() const override { return false; }
        bool IsBox() const override { return true; }
        Vector3f GetVelocity() const override { return Vector3f(0, 0, 0); }
        Vector3f GetWorldExtents() const override { return m_Carve.extents; }
        void GetWorldCenterAndAxes(Vector3f& center, Vector3f* axes) const override
        {
            center = m_Carve.position;
            for (int i = 0; i < 3; ++i)
                axes[i] = m_Carve.rotation.GetColumn(i);
        }
        void GetCarveData(NavMeshCarveData& data) const override { data = m_Carve; }
        int GetCarveRevision() const override { return m_Revision; }
        int GetGameObjectInstanceID() const override { return 0; }
        // The tests keep the handle in a variable of their own, so there is nothing to store.
        void SetManagerHandle(int) override {}

        NavMeshCarveData m_Carve;
        int m_Revision = 0;
    };

    class NavMeshCarvingTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Manager = new NavMeshManager(); }
        void TearDown() override
        {
            // The manager is destroyed before the data assets that were loaded into it.
            delete m_Manager;
            for (NavMeshData* data : m_Data)
                DestroySingleObject(data);
            // One test installs counting hooks, and a manager's destruction removes the hooks, so
            // the usual ones are put back for whatever runs next.
            dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        }
        // Tiles of 2 × 2 quads at the grid cells, 4 wide.
        int Load(std::vector<std::pair<int, int>> cells)
        {
            // Builds one block per cell and loads them as a single layer. The returned surface ID
            // is 1 for the first layer and 2 for the next.
            std::vector<std::vector<uint8_t>> blocks;
            for (const auto& cell : cells)
                blocks.push_back(WriteNavMeshTile(MakeQuadGridTile(cell.first, cell.second, 4.0f, 2)));
            NavMeshData* data = MakeNavMeshData(kParams, blocks);
            m_Data.push_back(data);
            return m_Manager->LoadData(*data);
        }
        NavMeshCarving& Carving() { return *m_Manager->GetCarving(); }
        // The cells of the jobs the next batch would run, with their obstacle counts.
        std::vector<std::vector<int>> Jobs()
        {
            // A job reads as surface, tile x, tile y and obstacle count, so { 1, 0, 0, 1 } is tile
            // (0, 0) of surface 1 with one obstacle. A count of 0 asks for the stored tile back.
            std::vector<std::vector<int>> jobs;
            for (const NavMeshCarving::CarveDataArrays& job : Carving().GetCarveJobs())
                jobs.push_back({ job.surfaceID, job.tileX, job.tileY, int(job.carveData.size()) });
            return jobs;
        }
        // Needs a loaded layer: after the last one is unloaded the internal mesh is null.
        const dtMeshTile* TileAt(int surface, int x, int y) const { return m_Manager->GetInternalNavMesh()->getTileAt(surface, x, y); }
        const unsigned char* SourceAt(int surface, int x, int y) const { return m_Manager->GetSourceTileDataAt(surface, x, y)->data(); }

        NavMeshManager* m_Manager = nullptr;
        std::vector<NavMeshData*> m_Data;
    };
}

TEST_F(NavMeshCarvingTest, AnObstacleCarvesItsTileAndLeavingRestoresTheStoredBlock)
{
    // Tile (0, 0) covers x from 0 to 4 and tile (3, 0) from 12 to 16, so an obstacle around x = 2
    // can reach only the first.
    const int surface = Load({ { 0, 0 }, { 3, 0 } });
    ASSERT_EQ(surface, 1);
    Carving().PrepareCarving();
    EXPECT_TRUE(Jobs().empty()) << "a fresh layer without obstacles waits";
    CarveClient obstacle(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    int handle = -1;
    Carving().AddObstacle(obstacle, handle);
    EXPECT_EQ(handle, 0);
    Carving().PrepareCarving();
    EXPECT_EQ(Jobs(), (std::vector<std::vector<int>>{ { 1, 0, 0, 1 } })) << "the dirty layer's only overlapping tile";
    Carving().Carve();
    // Pointers are compared, not contents: an uncarved tile uses the stored block itself. Carve
    // computes its results apart from the mesh, and ApplyCarveResults puts them in.
    EXPECT_EQ(TileAt(1, 0, 0)->data, SourceAt(1, 0, 0)) << "nothing changes before the batch is applied";
    Carving().ApplyCarveResults();
    const dtMeshTile* carved = TileAt(1, 0, 0);
    ASSERT_NE(carved, nullptr);
    EXPECT_NE(carved->data, SourceAt(1, 0, 0));
    // A carved tile comes without a bounding volume tree. Cutting a hole into the 2 × 2 quads must
    // leave more than the original 4 polygons.
    EXPECT_EQ(carved->header->bvNodeCount, 0);
    EXPECT_GT(carved->header->polyCount, 4);
    EXPECT_EQ(TileAt(1, 3, 0)->data, SourceAt(1, 3, 0));

    Carving().PrepareCarving();
    EXPECT_TRUE(Jobs().empty()) << "nothing changed";
    Carving().RemoveObstacle(handle);
    // Removal also resets the caller's handle, so it cannot be mistaken for a live one.
    EXPECT_EQ(handle, -1);
    Carving().PrepareCarving();
    EXPECT_EQ(Jobs(), (std::vector<std::vector<int>>{ { 1, 0, 0, 0 } })) << "a job without obstacles: restore";
    Carving().Carve();
    Carving().ApplyCarveResults();
    EXPECT_EQ(TileAt(1, 0, 0)->data, SourceAt(1, 0, 0)) << "the stored block itself is back";
}

// Each case places one box and lists the tiles that should be carved for it.
TEST_F(NavMeshCarvingTest, TestBoxesReachARadiusAcrossAndAnAgentHeightUp)
{
    Load({ { 0, 0 }, { 1, 0 } });
    Carving().PrepareCarving();
    struct Case
    {
        const char* name;
        Vector3f position;
        std::vector<std::vector<int>> jobs;
    };
    // Tile (0, 0) spans x 0..4, tile (1, 0) x 4..8; both tops lie at y = 1. The
    // first obstacle ends exactly where tile (1, 0)'s box, grown by 1.415 radii, begins.
    const float touching = (4.0f - 1.415f * 0.5f) - 0.5f;
    // In numbers, the first centre is 4 - 0.7075 - 0.5 = 2.7925, so the box ends at x = 3.2925,
    // and contact alone counts as overlap. The second box has its underside at y = 2, which is 1
    // above the tile and within the agent height of 2; the third has it at y = 4, which is 3 above
    // and too far.
    const Case cases[] = {
        { "touching the neighbour's grown box", Vector3f(touching, 0, 2), { { 1, 0, 0, 1 }, { 1, 1, 0, 1 } } },
        { "half an agent height above", Vector3f(6, 1.0f + 0.5f * 2.0f + 0.5f, 2), { { 1, 1, 0, 1 } } },
        { "one and a half agent heights above", Vector3f(6, 1.0f + 1.5f * 2.0f + 0.5f, 2), {} },
    };
    for (const Case& c : cases)
    {
        CarveClient obstacle(c.position, Vector3f(0.5f, 0.5f, 0.5f));
        int handle = -1;
        Carving().AddObstacle(obstacle, handle);
        Carving().PrepareCarving();
        EXPECT_EQ(Jobs(), c.jobs) << c.name;
        Carving().Carve();
        Carving().ApplyCarveResults();
        // Removes the obstacle and runs a whole restoring round, so the next case does not find
        // leftover restore jobs in its list.
        Carving().RemoveObstacle(handle);
        Carving().PrepareCarving();
        Carving().Carve();
        Carving().ApplyCarveResults();
    }
}

TEST_F(NavMeshCarvingTest, LayersLoadedBesideObstaclesCarveOnlyWhereTheyOverlap)
{
    Load({ { 0, 0 } });
    // The obstacle covers x from 9.5 to 10.5, beyond tile (0, 0) but inside tile (2, 0), which
    // spans 8 to 12 and is loaded later.
    CarveClient obstacle(Vector3f(10, 0, 2), Vector3f(0.5f, 1, 0.5f));
    int handle = -1;
    Carving().AddObstacle(obstacle, handle);
    Carving().PrepareCarving();
    EXPECT_TRUE(Jobs().empty()) << "over no tile";
    Carving().ApplyCarveResults();
    const int second = Load({ { 2, 0 }, { 5, 0 } });
    ASSERT_EQ(second, 2);
    Carving().PrepareCarving();
    // The new layer gets a job for the tile under the waiting obstacle, and none for its tile (5,
    // 0) or for the first layer.
    EXPECT_EQ(Jobs(), (std::vector<std::vector<int>>{ { 2, 2, 0, 1 } }));
    Carving().Carve();
    // Loading another layer applies the batch in flight first.
    Load({ { 7, 7 } });
    // ApplyCarveResults was not called here, so the load itself must have finished the batch.
    EXPECT_FALSE(Carving().HasPendingBatch());
    EXPECT_NE(TileAt(2, 2, 0)->data, SourceAt(2, 2, 0));
}

TEST_F(NavMeshCarvingTest, ObstaclesRemovedBeforeTheirShapeWasTakenLeaveNothingDirty)
{
    Load({ { 0, 0 } });
    // Deals with the newly loaded layer first, so the empty list further down speaks for the
    // obstacle alone.
    Carving().PrepareCarving();
    CarveClient obstacle(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    int handle = -1;
    Carving().AddObstacle(obstacle, handle);
    // Added and removed with no PrepareCarving in between, so no tile was carved for it and none
    // needs restoring.
    Carving().RemoveObstacle(handle);
    Carving().PrepareCarving();
    EXPECT_TRUE(Jobs().empty());
    // The freed slot is taken again first.
    CarveClient other(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    Carving().AddObstacle(other, handle);
    EXPECT_EQ(handle, 0);
}

// A fixed order makes the result independent of the order in which obstacles were added.
TEST_F(NavMeshCarvingTest, ObstaclesSortByPositionThenLargerFirst)
{
    auto carve = [](float x, float y, float z, float e) {
        NavMeshCarveData d = NavMeshCarveData();
        d.position = Vector3f(x, y, z);
        d.extents = Vector3f(e, e, e);
        return d;
    };
    struct Case
    {
        // The first pair shows that x outranks the others: 0 comes before 1 although its y and z
        // are larger. Equal entries must give false, as a sort's comparison has to be a strict
        // order.
        NavMeshCarveData a, b;
        bool aFirst;
    };
    const Case cases[] = {
        { carve(0, 9, 9, 1), carve(1, 0, 0, 1), true },
        { carve(1, 0, 1, 1), carve(1, 0, 0, 1), false },
        { carve(1, 1, 1, 1), carve(1, 2, 1, 1), true },
        { carve(1, 1, 1, 2), carve(1, 1, 1, 1), true },
        { carve(1, 1, 1, 1), carve(1, 1, 1, 1), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NavMeshCarving::CompareCarveData(c.a, c.b), c.aFirst);
}

TEST_F(NavMeshCarvingTest, UnloadingAppliesTheBatchAndABatchNeverAppliedIsFreed)
{
    Load({ { 0, 0 } });
    CarveClient obstacle(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    int handle = -1;
    Carving().AddObstacle(obstacle, handle);
    Carving().PrepareCarving();
    Carving().Carve();
    // Unloading comes while the batch is still in flight, and this was the last layer, so the mesh
    // goes as well.
    m_Manager->UnloadData(1);
    EXPECT_FALSE(Carving().HasPendingBatch());
    EXPECT_EQ(m_Manager->GetInternalNavMesh(), nullptr);

    // A batch in flight when the manager goes: its carved block goes with it.
    dtAllocSetCustom(CountedAlloc, CountedFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, CountedRealloc);
    // Emptied after the counting hooks are in and before the load, so only blocks from here on
    // count. Freeing an older block is harmless, since erasing an unlisted address does nothing.
    s_Live.clear();
    Load({ { 0, 0 } });
    // The obstacle is still registered from the first half; moving it raises its revision, and the
    // new layer lies beneath it.
    obstacle.Place(Vector3f(2, 0, 1), Vector3f(0.5f, 1, 0.5f));
    Carving().PrepareCarving();
    Carving().Carve();
    EXPECT_TRUE(Carving().HasPendingBatch());
    Carving().RemoveObstacle(handle);
    // The manager's destruction removes its hooks last: put the counting ones back for it.
    NavMeshManager* manager = m_Manager;
    // Cleared before the delete, so the fixture does not hold a dangling pointer while the manager
    // is destroyed.
    m_Manager = nullptr;
    delete manager;
    // The counting functions list whatever pointer they receive, so a null entry may be present;
    // it stands for no block.
    s_Live.erase(nullptr);
    EXPECT_TRUE(s_Live.empty()) << s_Live.size() << " navigation blocks were not freed";
    // Gives TearDown a manager to delete as usual.
    m_Manager = new NavMeshManager();
}

TEST_F(NavMeshCarvingTest, PreparingAgainFinishesTheBatchInFlightFirst)
{
    Load({ { 0, 0 }, { 1, 0 } });
    CarveClient obstacle(Vector3f(2, 0, 2), Vector3f(0.5f, 1, 0.5f));
    int handle = -1;
    Carving().AddObstacle(obstacle, handle);
    Carving().PrepareCarving();
    Carving().Carve();
    // Moves the obstacle from tile (0, 0) to tile (1, 0), which spans x from 4 to 8, while the
    // first batch is unapplied.
    obstacle.Place(Vector3f(6, 0, 2), Vector3f(0.5f, 1, 0.5f));
    Carving().PrepareCarving();
    EXPECT_NE(TileAt(1, 0, 0)->data, SourceAt(1, 0, 0)) << "the first batch was applied";
    // Both tiles need work: the one left behind has no obstacle now and is restored, and the new
    // one is carved. Had the first batch been lost, tile (0, 0) would still show its stored block
    // above.
    EXPECT_EQ(Jobs(), (std::vector<std::vector<int>>{ { 1, 0, 0, 0 }, { 1, 1, 0, 1 } }));
    Carving().Carve();
    Carving().ApplyCarveResults();
    EXPECT_EQ(TileAt(1, 0, 0)->data, SourceAt(1, 0, 0));
    EXPECT_NE(TileAt(1, 1, 0)->data, SourceAt(1, 1, 0));
}
