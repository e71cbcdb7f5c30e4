/*
 * Checks HeightMeshQuery against small hand-made floors, a counting terrain manager and the real
 * terrain module. Most tests fill the fixture's arrays, register them under an id and compare the
 * height written into a position. The query keeps pointers to those arrays, so they stay alive
 * while it is used. Others call the triangle clipping and tree building directly, and one compares
 * searches with and without a tree. An environment starts the object model before the first test,
 * because the terrain tests create registered objects.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Testing/ObjectModelStartup.h"

namespace
{
    // Set up once for the whole test program, not per test. GoogleTest takes ownership of the
    // registered instance and deletes it.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // Terrain of one data object: flat at the entry's height plus its own, over x and z 0..10.
    class FlatTerrain : public ITerrainManager
    {
    public:
        explicit FlatTerrain(const Object* data, float height) : m_Data(data), m_Height(height) {}
        bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& position, const Vector3f& point, float& height) override
        {
            // Counted before any rejection, so m_Calls shows how often the query asked, not how
            // often it got an answer.
            ++m_Calls;
            // Compares the data object by address only, so any registered object can play the
            // terrain's data. Points on the rectangle's border still count.
            if (terrainData != m_Data || point.x < position.x || point.x > position.x + 10 || point.z < position.z || point.z > position.z + 10)
                return false;
            height = m_Height + position.y;
            return true;
        }
        const Object* m_Data;
        float m_Height;
        int m_Calls = 0;
    };

    // A square of two triangles over x and z -5..5 at the height, optionally sloped along x.
    HeightMeshData Floor(float height, float slope = 0.0f)
    {
        HeightMeshData mesh;
        const float xs[2] = { -5, 5 };
        // Gives vertex 0 at (-5, -5), 1 at (5, -5), 2 at (-5, 5) and 3 at (5, 5) in x and z. The
        // two triangles below share the diagonal from 0 to 3.
        for (float z : { -5.0f, 5.0f })
            for (float x : xs)
                mesh.m_Vertices.push_back(Vector3f(x, height + slope * x, z));
        for (int i : { 0, 2, 3, 0, 3, 1 })
            mesh.m_Indices.push_back(i);
        // The box must enclose the slope, or the search would reject the mesh early. Height 1 with
        // slope 0.1 gives 0.5 to 1.5. A flat floor gets a box of no height, which still works
        // because the box tests include their borders.
        const float low = height - std::fabs(slope) * 5, high = height + std::fabs(slope) * 5;
        mesh.m_Bounds = AABB(Vector3f(0, (low + high) / 2, 0), Vector3f(5, (high - low) / 2, 5));
        return mesh;
    }

    class HeightMeshQueryTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_Meshes.set_memory_label(kMemAI); }
        // Also runs when a test stops at a failed assertion, so no pointer to a test's local
        // terrain object is left behind.
        void TearDown() override { SetITerrainManager(nullptr); }
        dynamic_array<HeightMeshData> m_Meshes;
        dynamic_array<HeightmapData> m_Heightmaps;
    };

    TEST_F(HeightMeshQueryTest, TheHighestGroundWithinTheOffsetAboveThePosition)
    {
        struct Case { float floor; bool found; float y; };
        // The position at 0.5 with an offset of 0.9 asks from 1.4. A floor at 1.5 is above that,
        // and one at 1.4 is level with it, while a surface has to be strictly below; both leave y
        // at 0.5. The floor at -3 shows there is no limit downwards.
        const Case kCases[] = { { 0.0f, true, 0.0f }, { 1.0f, true, 1.0f }, { 1.5f, false, 0.5f }, { 1.4f, false, 0.5f }, { -3.0f, true, -3.0f } };
        for (const Case& c : kCases)
        {
            m_Meshes.clear();
            m_Meshes.push_back(Floor(c.floor));
            HeightMeshQuery query;
            query.Init(0.9f, 0.1f);
            query.AddHeightData(1, &m_Meshes, &m_Heightmaps);
            float position[3] = { 0.3f, 0.5f, 0.2f };
            EXPECT_EQ(query.SetPositionHeight(position), c.found) << c.floor;
            EXPECT_FLOAT_EQ(position[1], c.y) << c.floor;
            EXPECT_FLOAT_EQ(position[0], 0.3f);
        }
    }

    TEST_F(HeightMeshQueryTest, OfTwoSurfacesBelowTheHigherOneAndNoDataNothing)
    {
        HeightMeshQuery query;
        // A radius of zero is raised to the minimum.
        query.Init(0.5f, 0.0f);
        EXPECT_FLOAT_EQ(query.GetQueryRadius(), 0.001f);
        float position[3] = { 0, 3, 0 };
        EXPECT_FALSE(query.SetPositionHeight(position));
        EXPECT_EQ(position[1], 3.0f);
        m_Meshes.push_back(Floor(0.5f));
        m_Meshes.push_back(Floor(2.0f));
        m_Meshes.push_back(Floor(3.4f));
        dynamic_array<HeightMeshData> empty(kMemAI);
        // m_Heightmaps is empty too, so neither array has anything to offer and the id is not
        // entered.
        query.AddHeightData(2, &empty, &m_Heightmaps);
        EXPECT_FALSE(query.HasHeightData()) << "empty arrays register nothing";
        query.AddHeightData(2, &m_Meshes, &m_Heightmaps);
        // Asks from 3.5, so all three floors are below and the one at 3.4 is the highest.
        EXPECT_TRUE(query.SetPositionHeight(position));
        EXPECT_FLOAT_EQ(position[1], 3.4f);
        // Now the query starts at 2.9. The floor at 3.4 is out of reach and the one at 2 is next.
        position[1] = 3.0f - 0.6f;
        EXPECT_TRUE(query.SetPositionHeight(position));
        EXPECT_FLOAT_EQ(position[1], 2.0f);
        query.RemoveHeightData(2);
        EXPECT_FALSE(query.SetPositionHeight(position));
    }

    TEST_F(HeightMeshQueryTest, GeometryAndTerrainTheNearerWins)
    {
        // FlatTerrain only compares the pointer, so the object's class does not matter; it merely
        // has to be registered under an instance id.
        Object* terrainData = Object::Produce(NavMeshData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        ASSERT_NE(terrainData, nullptr);
        FlatTerrain terrain(terrainData, 1.0f);
        SetITerrainManager(&terrain);
        HeightmapData placed;
        placed.position = Vector3f(-5, 0, -5);
        placed.terrainData = PPtr<Object>(terrainData->GetInstanceID());
        HeightmapData missing;
        missing.position = Vector3f(-5, 0.5f, -5);
        // No object is registered under this id, so the lookup gives null and the entry is
        // skipped. It comes first in the array, which shows that the search goes on after it.
        missing.terrainData = PPtr<Object>(987654321);
        m_Heightmaps.push_back(missing);
        m_Heightmaps.push_back(placed);
        m_Meshes.push_back(Floor(2.0f));
        HeightMeshQuery query;
        query.Init(0.5f, 0.1f);
        query.AddHeightData(1, &m_Meshes, &m_Heightmaps);
        float position[3] = { 0, 2.0f, 0 };
        EXPECT_TRUE(query.SetPositionHeight(position));
        EXPECT_FLOAT_EQ(position[1], 2.0f) << "0.5 against 1.5 away";
        float terrainHeight = 0;
        const float q[3] = { 0, 2.5f, 0 };
        EXPECT_TRUE(query.GetTerrainHeight(q, terrainHeight));
        EXPECT_FLOAT_EQ(terrainHeight, 1.0f) << "the terrain that is not loaded is passed over";
        // One call from SetPositionHeight and one from GetTerrainHeight, both for the placed
        // entry. The entry without an object never reaches the manager.
        EXPECT_EQ(terrain.m_Calls, 2);
        // Without the geometry the terrain answers; outside its rectangle nobody does.
        HeightMeshQuery terrainOnly;
        terrainOnly.Init(0.5f, 0.1f);
        dynamic_array<HeightMeshData> none(kMemAI);
        terrainOnly.AddHeightData(1, &none, &m_Heightmaps);
        position[1] = 2.0f;
        EXPECT_TRUE(terrainOnly.SetPositionHeight(position));
        EXPECT_FLOAT_EQ(position[1], 1.0f);
        // The placed rectangle covers x from -5 to 5, so x = 20 is outside it.
        float outside[3] = { 20, 2, 0 };
        EXPECT_FALSE(terrainOnly.SetPositionHeight(outside));
        // Cleared while the heightmaps are still registered, so the failure that follows comes
        // from the absent manager alone.
        SetITerrainManager(nullptr);
        EXPECT_FALSE(terrainOnly.GetTerrainHeight(q, terrainHeight)) << "no terrain module";
        DestroySingleObject(terrainData);
    }

    // The terrain module's own manager, as the player starts it: positions the crowd
    // places over a terrain's rectangle stand on its heightmap.
    TEST_F(HeightMeshQueryTest, WithTheTerrainModuleAgentsStandOnTheHeightmap)
    {
        // Brings in the module's manager, which the query then finds through GetITerrainManager.
        InitializeModule_Terrain();
        TerrainData* data = static_cast<TerrainData*>(Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // 33 samples a side make 32 cells, hence the division by 32 below: the last sample is
        // exactly 1, the full height of 2.
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(20, 2, 20));
        // Rising along x from 0 to 2 over the terrain's 20 units.
        dynamic_array<float> ramp(kMemTempAlloc);
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x)
                ramp.push_back(float(x) / 32.0f);
        data->GetHeightmap().SetHeights(0, 0, 33, 33, ramp.data(), false);
        HeightmapData placed;
        // Puts the terrain over x -10..10 with its base at y = -3.
        placed.position = Vector3f(-10, -3, 0);
        placed.terrainData = PPtr<Object>(data->GetInstanceID());
        m_Heightmaps.push_back(placed);
        HeightMeshQuery query;
        query.Init(0.5f, 0.1f);
        dynamic_array<HeightMeshData> none(kMemAI);
        query.AddHeightData(1, &none, &m_Heightmaps);
        for (float x : { -9.0f, -2.5f, 0.0f, 7.5f })
        {
            float position[3] = { x, 0, 5 };
            ASSERT_TRUE(query.SetPositionHeight(position)) << x;
            // The ramp rises 2 over 20 units, one tenth per unit. At x = -2.5 the agent is 7.5
            // units in, so the height is -3 + 0.75 = -2.25.
            EXPECT_NEAR(position[1], -3.0f + (x + 10.0f) / 10.0f, 1e-3f) << x;
        }
        float beyond[3] = { 11, 0, 5 };
        EXPECT_FALSE(query.SetPositionHeight(beyond));
        // The data object goes before the module whose class it belongs to.
        DestroySingleObject(data);
        CleanupModule_Terrain();
    }

    TEST(HeightMeshTriangle, TheHighestPointInsideTheFootprint)
    {
        // The y of 10 plays no part: the clip uses x and z only, and the limit to ground below the
        // point is applied by the search, not here.
        const float p[3] = { 0, 10, 0 };
        struct Case { float a[3], b[3], c[3]; bool found; float height; };
        // The first triangle lies in the plane y = x, so its highest point in the square is 0.5,
        // at x = 0.5. The second has an edge at x = 0.5 rising from 1 at z = -1 to 2 at z = 1,
        // which gives 1.75 at the border z = 0.5.
        const Case kCases[] = {
            // Covering the footprint, sloped along x: the height at x = +r, above the one under p.
            { { -5, -5, -5 }, { -5, -5, 5 }, { 5, 5, 0 }, true, 0.5f },
            // Touching it only along its edge x = 0.5: a degenerate polygon, still counted.
            { { 0.5f, 1, -1 }, { 0.5f, 2, 1 }, { 3, 7, 0 }, true, 1.75f },
            // Touching it at one corner.
            { { 0.5f, 3, 0.5f }, { 2, 9, 2 }, { 3, 9, 0.5f }, true, 3.0f },
            // Wholly outside.
            { { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 1 }, false, 0.0f },
        };
        for (const Case& c : kCases)
        {
            float height = -1;
            EXPECT_EQ(HeightMeshQuery::ClosestHeightPointTriangle(p, 0.5f, c.a, c.b, c.c, height), c.found) << c.height;
            // On failure the height is not written, so there is nothing to compare.
            if (c.found)
            {
                EXPECT_NEAR(height, c.height, 1e-4f);
            }
        }
        const float tri[9] = { -1, 0, 0, 1, 0, 0, 0, 0, 2 };
        float out[3 * 8];
        const float normal[3] = { 0, 0, -1 };
        // The distances to the plane are 1, 1 and -1. Two corners stay and the two edges to the
        // third add a crossing each.
        EXPECT_EQ(HeightMeshQuery::ClipPoly(tri, 3, out, normal, 1.0f), 4) << "cut at z = 1: a quadrilateral";
    }

    // A 20 x 20 grid of triangles over -5..5 whose heights vary, with and without a tree.
    HeightMeshData Terrace()
    {
        HeightMeshData mesh;
        // Eleven vertices a side make ten by ten cells of one unit, 200 triangles in all.
        const int n = 11;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                mesh.m_Vertices.push_back(Vector3f(-5.0f + i, std::sin(i * 0.7f) + std::cos(j * 1.3f), -5.0f + j));
        for (int j = 0; j + 1 < n; ++j)
            for (int i = 0; i + 1 < n; ++i)
            {
                const int v = j * n + i;
                for (int k : { v, v + n, v + n + 1, v, v + n + 1, v + 1 })
                    mesh.m_Indices.push_back(k);
            }
        // A sine plus a cosine stays within -2..2, so a half height of 2.5 encloses every vertex.
        mesh.m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(5, 2.5f, 5));
        return mesh;
    }

    TEST_F(HeightMeshQueryTest, TheTreeFindsWhatTheWholeMeshFinds)
    {
        m_Meshes.push_back(Terrace());
        m_Meshes.push_back(Terrace());
        // Taken after both meshes are in the array, since another push_back could move them.
        HeightMeshData& treed = m_Meshes[1];
        ASSERT_TRUE(HeightMeshQuery::BuildBVTree(treed.m_Vertices, treed.m_Indices, treed.m_Nodes, 4));
        // Halving 200 triangles until at most four are left gives 64 leaves and 63 inner nodes,
        // 127 in all, so the root's i is -126.
        ASSERT_GT(treed.m_Nodes.size(), 50u);
        EXPECT_EQ(treed.m_Nodes[0].i, -int(treed.m_Nodes.size() - 1)) << "the root spans the whole tree";
        EXPECT_EQ(treed.m_Indices.size(), m_Meshes[0].m_Indices.size());
        dynamic_array<HeightMeshData> plain(kMemAI), tree(kMemAI);
        plain.push_back(m_Meshes[0]);
        tree.push_back(m_Meshes[1]);
        HeightMeshQuery withoutTree, withTree;
        withoutTree.Init(0.5f, 0.2f);
        withTree.Init(0.5f, 0.2f);
        withoutTree.AddHeightData(1, &plain, &m_Heightmaps);
        withTree.AddHeightData(1, &tree, &m_Heightmaps);
        int found = 0;
        for (int k = 0; k < 400; ++k)
        {
            // Spreads the points over nearly the whole mesh, at heights from -0.5 to 0.5 among its
            // hills, so some have ground below them and others do not. GetGeometryHeight adds no
            // offset.
            const float p[3] = { -4.9f + 0.0247f * k, 0.5f * std::sin(k * 0.37f), -4.9f + std::fmod(k * 0.731f, 9.8f) };
            float a = 0, b = 0;
            const bool fa = withoutTree.GetGeometryHeight(p, a), fb = withTree.GetGeometryHeight(p, b);
            EXPECT_EQ(fa, fb) << k;
            // Exact equality is right here. The tree changes the order of the triangles but not
            // the corners within each one, so both searches compute the same floats. Without a
            // hit, both return the point's own y.
            EXPECT_EQ(a, b) << k;
            found += fa ? 1 : 0;
        }
        // Guards against a comparison that passes merely because neither search finds anything.
        EXPECT_GT(found, 100);
    }

    TEST_F(HeightMeshQueryTest, DamagedIndicesAndNodesAreNotFollowed)
    {
        HeightMeshData mesh = Floor(1.0f);
        // These three indices form triangle 2, which names vertices 99 and -4 while the mesh has
        // only 0 to 3.
        mesh.m_Indices.push_back(0);
        mesh.m_Indices.push_back(99);
        mesh.m_Indices.push_back(-4);
        HeightMeshBVNode leaf;
        leaf.min = Vector3f(-5, 0, -5);
        leaf.max = Vector3f(5, 2, 5);
        // The leaf claims triangles 1 to 1000. The range is cut to 1 and 2, and 2 is skipped for
        // its indices. Triangle 1 is the half of the floor that the footprint at (1, 1) reaches
        // into across the diagonal.
        leaf.i = 1;
        leaf.n = 1000;
        HeightMeshBVNode inner = leaf;
        // The box overlaps the query, so the walk steps to the next node and does not use this
        // count.
        inner.i = -100000;
        mesh.m_Nodes.push_back(leaf);
        mesh.m_Nodes.push_back(inner);
        // Starts past the mesh's three triangles, so its range is empty.
        leaf.i = 500;
        mesh.m_Nodes.push_back(leaf);
        m_Meshes.push_back(mesh);
        HeightMeshQuery query;
        query.Init(0.5f, 0.1f);
        query.AddHeightData(1, &m_Meshes, &m_Heightmaps);
        float position[3] = { 1, 1.2f, 1 };
        EXPECT_TRUE(query.SetPositionHeight(position)) << "the one good triangle of the leaf";
        EXPECT_FLOAT_EQ(position[1], 1.0f);
    }
}
