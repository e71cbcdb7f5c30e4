/*
 * Checks the path, corner, sampling, ray, edge, triangulation and mapping calls of NavMeshManager,
 * and the polygon storage of NavMeshPath, on small flat tiles whose answers can be worked out by
 * hand. The fixture gives a test its own manager; Load turns tile descriptions into blocks, wraps
 * them in a NavMeshData and hands that to the manager. Several tests query once before Load to fix
 * the answer for a manager without a mesh. Refused queries matter as much as successful ones: a
 * path must stay as it was, while a hit must be overwritten with invalid values.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"
#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/BaseClasses/Object.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // Tiles 4 wide of 2×2 quads at height 0; the query extents are (0.5, 2, 0.5).
    const NavMeshParams kQueryParams{ 4.0f, 2.0f, 0.5f, 0.5f, 0.25f };
    // Expected in the position and distance of an invalid hit, and used as bad input for a path
    // end.
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();

    class NavMeshQueryApi : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Manager = new NavMeshManager(); }
        // The manager goes before the data it loaded, so it cannot reach for data that is already
        // destroyed.
        void TearDown() override
        {
            delete m_Manager;
            for (NavMeshData* data : m_Data)
                DestroySingleObject(data);
            // Set once the manager and the data are gone, so none of their blocks is allocated by
            // one set of functions and freed by another.
            dtAllocSetCustom(OrlimDetourAlloc, OrlimDetourFree, OrlimDetourAllocTemp, OrlimDetourFreeTemp, OrlimDetourRealloc);
        }
        void Load(const std::vector<NavTileDescription>& tiles)
        {
            std::vector<std::vector<uint8_t>> blocks;
            for (const NavTileDescription& description : tiles)
                blocks.push_back(WriteNavMeshTile(description));
            NavMeshData* data = MakeNavMeshData(kQueryParams, blocks);
            // Recorded before the assertion, so TearDown destroys the data even when loading
            // fails.
            m_Data.push_back(data);
            // A failed assertion leaves Load but not the calling test, which then goes on without
            // the mesh.
            ASSERT_GT(m_Manager->LoadData(*data), 0);
        }
        // Tile (x, y) starts at 4x, 4y on the ground plane: Quads(1, 0) covers x from 4 to 8 and z
        // from 0 to 4.
        static NavTileDescription Quads(int x, int y) { return MakeQuadGridTile(x, y, 4.0f, 2); }

        NavMeshManager* m_Manager = nullptr;
        std::vector<NavMeshData*> m_Data;
        dtQueryFilter m_Filter;
    };

    // The state a refused query must leave in a hit. Some callers pass a hit that an earlier query
    // filled, so values left over from it would show here.
    void ExpectInvalid(const NavMeshHit& hit)
    {
        EXPECT_EQ(hit.position.x, kInf);
        EXPECT_EQ(hit.position.y, kInf);
        EXPECT_EQ(hit.position.z, kInf);
        EXPECT_EQ(hit.normal.x, 0.0f);
        EXPECT_EQ(hit.distance, kInf);
        EXPECT_EQ(hit.mask, 0u);
        EXPECT_EQ(hit.hit, 0);
    }

    TEST_F(NavMeshQueryApi, PathsThatCannotStartLeaveThePathAsItWas)
    {
        NavMeshPath path;
        EXPECT_EQ(m_Manager->CalculatePolygonPath(path, Vector3f(1, 0, 1), Vector3f(3, 0, 3), m_Filter), 0) << "no mesh loaded";
        Load({ Quads(0, 0), Quads(1, 0) });
        ASSERT_EQ(m_Manager->CalculatePolygonPath(path, Vector3f(1, 0, 1), Vector3f(7, 0, 1), m_Filter), 4);
        // Copied before the refused calls, because the path's own array is what they might change.
        // The four polygons are the quads crossed between x = 1 and x = 7.
        const std::vector<dtPolyRef> polygons(path.GetPolygonData(), path.GetPolygonData() + path.GetPolygonCount());

        // Each row spoils one end. The height 2.5 is beyond the vertical extent of 2, and x = -0.6
        // is 0.6 from the mesh edge at x = 0, beyond the extent of 0.5.
        struct Case
        {
            const char* what;
            Vector3f source, target;
        } cases[] = {
            { "NaN source", Vector3f(kNaN, 0, 1), Vector3f(3, 0, 3) },
            { "infinite target", Vector3f(1, 0, 1), Vector3f(3, -kInf, 3) },
            { "target above the extents", Vector3f(1, 0, 1), Vector3f(3, 2.5f, 3) },
            { "source beside the mesh", Vector3f(-0.6f, 0, 1), Vector3f(3, 0, 3) },
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(m_Manager->CalculatePolygonPath(path, c.source, c.target, m_Filter), 0) << c.what;
            // Status, polygons and target must still be those of the path to x = 7, so a caller
            // can keep following it after a refused request.
            EXPECT_EQ(path.GetStatus(), kPathComplete) << c.what;
            EXPECT_EQ(std::vector<dtPolyRef>(path.GetPolygonData(), path.GetPolygonData() + path.GetPolygonCount()), polygons) << c.what;
            EXPECT_EQ(path.GetTargetPosition().x, 7.0f) << c.what;
        }
    }

    TEST_F(NavMeshQueryApi, PathsAreCompleteOrEndOnTheLastPolygonReached)
    {
        // Tile (2, 0) is an island: nothing joins it to tile (0, 0).
        Load({ Quads(0, 0), Quads(2, 0) });
        NavMeshPath path;
        EXPECT_EQ(path.GetStatus(), kPathInvalid);
        EXPECT_EQ(m_Manager->CalculatePolygonPath(path, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0.3f, 1.5f), m_Filter), 1);
        EXPECT_EQ(path.GetStatus(), kPathComplete);
        EXPECT_EQ(path.GetTargetPosition().y, 0.0f) << "ends are mapped onto the mesh";
        // The path carries the mesh's change stamp, which ties it to the state of the mesh it was
        // calculated on.
        EXPECT_EQ(path.GetTimeStamp(), int(m_Manager->GetInternalNavMesh()->getChangeStamp()));

        // The target lies in the island from x = 8 to 12. The search gets as far as the quad from
        // x = 2 to 4, so the path has two polygons and its target moves from x = 10 back to x = 4.
        const int count = m_Manager->CalculatePolygonPath(path, Vector3f(0.5f, 0, 1), Vector3f(10, 0, 1), m_Filter);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(path.GetPolygonCount(), 2);
        EXPECT_EQ(path.GetStatus(), kPathPartial);
        EXPECT_NEAR(path.GetTargetPosition().x, 4.0f, 1e-5f) << "moved onto the tile's far edge";
        EXPECT_NEAR(path.GetTargetPosition().z, 1.0f, 1e-5f);
        EXPECT_EQ(path.GetPolygonCapacity(), 32);
    }

    TEST_F(NavMeshQueryApi, CornersNeedRoomForTwo)
    {
        // An L of three tiles: the way from the bottom one to the right one turns at (4, 4).
        Load({ Quads(0, 0), Quads(0, 1), Quads(1, 1) });
        NavMeshPath path;
        Vector3f corners[16];
        EXPECT_EQ(m_Manager->CalculatePathCorners(corners, 8, path), 0) << "no polygons";
        ASSERT_GT(m_Manager->CalculatePolygonPath(path, Vector3f(1, 0, 1), Vector3f(7, 0, 5), m_Filter), 0);
        // Start and end alone take two corners, so room for one is refused rather than filled.
        EXPECT_EQ(m_Manager->CalculatePathCorners(corners, 1, path), 0);
        EXPECT_EQ(m_Manager->CalculatePathCorners(nullptr, 8, path), 0);
        // The room asked for depends on the path and has to stay within the 16 corners of the
        // array.
        const int count = m_Manager->CalculatePathCorners(corners, path.GetPolygonCount() + 2, path);
        ASSERT_GE(count, 3);
        EXPECT_EQ(corners[0].x, 1.0f);
        EXPECT_EQ(corners[0].z, 1.0f);
        EXPECT_EQ(corners[count - 1].x, 7.0f);
        EXPECT_EQ(corners[count - 1].z, 5.0f);
        // The straight line from (1, 1) to (7, 5) passes x = 4 at z = 3, inside the empty place of
        // tile (1, 0). The path has to bend round that tile's corner at (4, 4). First and last
        // corner are skipped, being the path's ends.
        bool turnsAtTheInnerCorner = false;
        for (int i = 1; i < count - 1; ++i)
            turnsAtTheInnerCorner |= std::fabs(corners[i].x - 4.0f) < 1e-5f && std::fabs(corners[i].z - 4.0f) < 1e-5f;
        EXPECT_TRUE(turnsAtTheInnerCorner);
        Vector3f cut[2];
        ASSERT_EQ(m_Manager->CalculatePathCorners(cut, 2, path), 2) << "cut at the room given";
        // With three or more corners in full, the second one is a turn, so a cut path stops at
        // that turn and does not jump to the target.
        EXPECT_EQ(cut[1].x, corners[1].x);
        EXPECT_EQ(cut[1].z, corners[1].z);
    }

    TEST_F(NavMeshQueryApi, SamplingSucceedsUpToExactlyTheDistance)
    {
        NavMeshHit hit;
        EXPECT_FALSE(m_Manager->SamplePosition(hit, Vector3f(2, 0, 2), m_Filter, 1.0f));
        ExpectInvalid(hit);
        Load({ Quads(0, 0) });
        // Pairs on and just past the limit. The last row is 1 away both sideways and in height,
        // thus about 1.414 in all, and fails for a distance of 1: the reach is a sphere, not a
        // box.
        struct Case
        {
            Vector3f position;
            float maxDistance;
            bool found;
        } cases[] = {
            { Vector3f(2, 1.5f, 2), 1.5f, true },
            { Vector3f(2, 1.5f, 2), 1.4999f, false },
            { Vector3f(-1, 0, 2), 1.0f, true },
            { Vector3f(-1.0001f, 0, 2), 1.0f, false },
            { Vector3f(-1, 1, 2), 1.0f, false },
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(m_Manager->SamplePosition(hit, c.position, m_Filter, c.maxDistance), c.found) << c.position.x << " " << c.position.y;
            if (!c.found)
            {
                ExpectInvalid(hit);
                continue;
            }
            EXPECT_EQ(hit.hit, 1);
            // Exact comparison works because the successful rows sit right on their limit, with
            // 1.5 and 1.0 exact in binary.
            EXPECT_EQ(hit.distance, c.maxDistance);
            EXPECT_EQ(hit.position.y, 0.0f);
            EXPECT_EQ(hit.mask, 1u) << "area 0's flag";
        }
    }

    TEST_F(NavMeshQueryApi, RaysMeasureFromTheRawSource)
    {
        Load({ Quads(0, 0) });
        NavMeshHit hit;
        // In plain sight, from above the mesh: no hit, the target on the surface.
        EXPECT_FALSE(m_Manager->Raycast(hit, Vector3f(1, 0.4f, 1), Vector3f(3, 0.2f, 1), m_Filter));
        EXPECT_EQ(hit.hit, 0);
        EXPECT_EQ(hit.position.x, 3.0f);
        EXPECT_EQ(hit.position.y, 0.0f);
        // The length runs to the target on the surface: 2 along x and 0.4 down give the root of
        // 4.16. Measuring to the raw target height of 0.2 would give the root of 4.04.
        EXPECT_NEAR(hit.distance, std::sqrt(4.0f + 0.16f), 1e-5f);
        EXPECT_EQ(hit.mask, 1u) << "ended on the mesh: the last polygon's flags";

        // Out through the edge at x = 0 from a source beside the mesh.
        EXPECT_TRUE(m_Manager->Raycast(hit, Vector3f(4.3f, 0, 2), Vector3f(-2, 0, 2), m_Filter));
        EXPECT_EQ(hit.hit, 1);
        EXPECT_NEAR(hit.position.x, 0.0f, 1e-5f);
        EXPECT_NEAR(hit.distance, 4.3f, 1e-5f) << "from the raw source, not from the mapped start at x = 4";
        // The normal points back into the mesh, against the ray.
        EXPECT_NEAR(hit.normal.x, 1.0f, 1e-5f);
        EXPECT_EQ(hit.normal.y, 0.0f);
        EXPECT_EQ(hit.mask, 0u) << "the mesh's boundary has no polygon";

        // The source is 3 away from the mesh and finds no start polygon. Raycast returns false
        // here as for a clear ray, so only the contents of the hit tell the two apart.
        EXPECT_FALSE(m_Manager->Raycast(hit, Vector3f(-3, 0, 2), Vector3f(2, 0, 2), m_Filter));
        ExpectInvalid(hit);
    }

    TEST_F(NavMeshQueryApi, EdgeDistanceFromTheNearestPoint)
    {
        NavMeshHit hit;
        EXPECT_FALSE(m_Manager->DistanceToEdge(hit, Vector3f(1, 0, 2), m_Filter));
        ExpectInvalid(hit);
        Load({ Quads(0, 0) });
        EXPECT_TRUE(m_Manager->DistanceToEdge(hit, Vector3f(1, 0.5f, 2), m_Filter));
        EXPECT_EQ(hit.hit, 1);
        // Measured from the mapped point at height 0; from the raw height of 0.5 it would be about
        // 1.118. The edge between the two quads at z = 2 passes through the point and does not
        // count, being no border.
        EXPECT_NEAR(hit.distance, 1.0f, 1e-5f);
        EXPECT_NEAR(hit.position.x, 0.0f, 1e-5f);
        EXPECT_EQ(hit.position.y, 0.0f) << "centred on the mesh, not on the raw position";
        EXPECT_FALSE(m_Manager->DistanceToEdge(hit, Vector3f(1, 3, 2), m_Filter));
        ExpectInvalid(hit);
    }

    TEST_F(NavMeshQueryApi, TriangulationEmitsEveryPolygonsOwnVertices)
    {
        Triangulation triangulation;
        // A leftover entry, to show that the arrays are emptied even without a mesh.
        triangulation.areas.push_back(7);
        m_Manager->Triangulate(triangulation);
        EXPECT_TRUE(triangulation.areas.empty() && triangulation.indices.empty() && triangulation.vertices.empty());

        NavTileDescription two = Quads(0, 0);
        two.polygons.resize(2);
        two.polygons[0].area = 3;
        two.polygons[1].area = 5;
        Load({ two });
        m_Manager->Triangulate(triangulation);
        ASSERT_EQ(triangulation.vertices.size(), 8u) << "the shared edge's vertices come twice";
        // A quad becomes a fan from its first vertex, 0 1 2 and 0 2 3; the second quad repeats
        // this from vertex 4.
        EXPECT_EQ(std::vector<int32_t>(triangulation.indices.begin(), triangulation.indices.end()),
                  (std::vector<int32_t>{ 0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7 }));
        // One area per triangle, so each quad's area comes twice.
        EXPECT_EQ(std::vector<int32_t>(triangulation.areas.begin(), triangulation.areas.end()), (std::vector<int32_t>{ 3, 3, 5, 5 }));
        for (const Vector3f& v : triangulation.vertices)
            EXPECT_EQ(v.y, 0.0f);
    }

    TEST(NavMeshPathTest, PolygonStorageGrowsInStepsOfThirtyTwoAndOwnsWhatItHolds)
    {
        NavMeshPath path;
        EXPECT_EQ(path.GetStatus(), kPathInvalid);
        EXPECT_EQ(path.GetPolygonCount(), 0);
        // The requests run in order on one path. The last one, 10 after 64, shows that a smaller
        // request does not shrink the storage.
        const struct
        {
            int request;
            int capacity;
        } cases[] = { { 0, 0 }, { 1, 32 }, { 32, 32 }, { 33, 64 }, { 10, 64 } };
        for (const auto& c : cases)
        {
            path.ReservePolygons(c.request);
            EXPECT_EQ(path.GetPolygonCapacity(), c.capacity) << c.request;
        }
        dtPolyRef outside[3] = { 11, 12, 13 };
        // The path now refers to an array on the test's stack. Reserving must move the three
        // entries into storage of its own, and keep all three although only two were asked for.
        path.GetPolygons().assign_external(outside, outside + 3);
        path.ReservePolygons(2);
        EXPECT_TRUE(path.GetPolygons().owns_data());
        EXPECT_EQ(path.GetPolygonCapacity(), 32);
        ASSERT_EQ(path.GetPolygonCount(), 3);
        EXPECT_EQ(path.GetPolygonData()[2], 13u);
        EXPECT_NE(path.GetPolygonData(), outside);
    }

    TEST_F(NavMeshQueryApi, MappingFindsAPolygonWithinTheGivenBox)
    {
        // Starts at a value other than zero.
        dtPolyRef ref = 1;
        Vector3f mapped;
        EXPECT_FALSE(m_Manager->MapPosition(ref, mapped, Vector3f(1, 0, 1), Vector3f(1, 1, 1), m_Filter));
        Load({ Quads(0, 0) });
        // The box is given by half sizes: a height of 0.9 is within 1 of the mesh, while 2.5 is
        // not.
        EXPECT_TRUE(m_Manager->MapPosition(ref, mapped, Vector3f(1, 0.9f, 1), Vector3f(1, 1, 1), m_Filter));
        EXPECT_NE(ref, 0u);
        EXPECT_EQ(mapped.y, 0.0f);
        EXPECT_FALSE(m_Manager->MapPosition(ref, mapped, Vector3f(1, 2.5f, 1), Vector3f(1, 1, 1), m_Filter));
    }
}
