// Obstacles: their sizes, when they count as moving or stationary again, and what the
// manager hears of them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/AI/Internal/Components/Tests/NavComponentTestFixture.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshPath.h"
#include "Runtime/AI/Internal/Obstacles/NavMeshCarveData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    // Stands in for a record stored as version 1, which had a radius and a height instead of a
    // size. The type name and the field names are what the component's reader matches, so they
    // must stay as they are. The order of the members matters too, because the test fills them by
    // position.
    struct StoredObstacleVersion1
    {
        int shape = 1;
        float radius, height;
        // Stored as true on purpose: the component must come out with false after reading an old
        // record, which a stored false could not show.
        bool carveOnlyStationary = true;
        static const char* GetTypeString() { return "NavMeshObstacle"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(1);
            t.Transfer(shape, "m_Shape");
            t.Transfer(radius, "m_Radius");
            t.Transfer(height, "m_Height");
            t.Transfer(carveOnlyStationary, "m_CarveOnlyStationary");
        }
    };

    // The version 2 layout has one size vector in place of the radius and the height. What x and z
    // of that vector mean depends on the shape, as the cases in the test below show.
    struct StoredObstacleVersion2
    {
        int shape;
        Vector3f size;
        bool carveOnlyStationary = true;
        static const char* GetTypeString() { return "NavMeshObstacle"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(2);
            t.Transfer(shape, "m_Shape");
            t.Transfer(size, "m_Size");
            t.Transfer(carveOnlyStationary, "m_CarveOnlyStationary");
        }
    };

    // Reads a stored layout into an object the way a file with type trees is read.
    template<class Stored>
    void ReadStored(Stored& stored, Object& object)
    {
        // The type tree is generated from the stored struct, not from the component, so the reader
        // sees the old layout and has to match it to the current fields by name and version.
        TypeTree tree;
        GenerateTree(stored, tree);
        Bytes data = WriteStream<false>(stored);
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        cache.End();
    }

    class NavMeshObstacleTest : public NavComponentTest
    {
    protected:
        NavMeshObstacle& Obstacle(const Vector3f& position)
        {
            Orlim::GameObject& object = Object("Obstacle", position);
            // Remembers the transform of the obstacle made last, so tests can move, turn or scale
            // it. A second call in the same test replaces it.
            m_Transform = &TransformOf(object);
            return *static_cast<NavMeshObstacle*>(AddComponent(object, "NavMeshObstacle"));
        }
        Transform* m_Transform = nullptr;
    };

    TEST_F(NavMeshObstacleTest, SizesRadiiAndHeightsAreHalvedIntoExtents)
    {
        ExpectLogged provoked1(LogType_Error, "Unknown NavMeshObstacle shape");
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        obstacle.SetSize(Vector3f(4, 2, 6));
        EXPECT_EQ(obstacle.GetExtents(), Vector3f(2, 1, 3));
        EXPECT_EQ(obstacle.GetSize(), Vector3f(4, 2, 6));
        // The lower limit applies to the full height, before it is halved. A radius is already
        // half a width, so it is limited and stored without halving.
        obstacle.SetHeight(0);
        EXPECT_EQ(obstacle.GetExtents().y, 0.00001f * 0.5f);
        obstacle.SetHeight(3);
        EXPECT_EQ(obstacle.GetExtents().y, 1.5f);
        EXPECT_EQ(obstacle.GetHeight(), 3.0f);
        obstacle.SetRadius(-1);
        EXPECT_EQ(obstacle.GetExtents().x, 0.00001f);
        EXPECT_EQ(obstacle.GetExtents().z, 0.00001f);

        // Changing the shape discards the sizes set so far and takes the defaults of the new
        // shape.
        obstacle.SetShape(NavMeshObstacle::kObstacleShapeCapsule);
        EXPECT_EQ(obstacle.GetExtents(), NavMeshObstacle::s_DefaultCylinderExtents);
        obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
        EXPECT_EQ(obstacle.GetExtents(), NavMeshObstacle::s_DefaultBoxExtents);
        TestLogCapture log;
        obstacle.SetShape(7);
        ASSERT_EQ(CountLogged(log, "Unknown NavMeshObstacle shape"), 1);
        EXPECT_EQ(log.Entries()[0].instanceID, obstacle.GetInstanceID());
        // The shape before the unknown value was a box, so ending up with a capsule shows that the
        // check falls back to a fixed shape and not to the previous one.
        obstacle.CheckConsistency();
        EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kObstacleShapeCapsule);

        // A capsule is as wide as its widest horizontal scale.
        m_Transform->SetLocalScale(Vector3f(2, 3, -4));
        // The radius of 0.5 is multiplied by the larger of |2| and |-4|, giving 2 on both x and z.
        // The height of 2 has a half of 1, which the y scale makes 3.
        obstacle.SetRadius(0.5f);
        obstacle.SetHeight(2);
        EXPECT_EQ(obstacle.GetWorldExtents(), Vector3f(2, 3, 2));
    }

    TEST_F(NavMeshObstacleTest, OnlyStationaryCarversStartMovingPastTheThresholdAndSettleAfterTheirTime)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        // A new obstacle starts with all its settings marked as changed. The first update takes
        // these marks as its reason for a snapshot and clears them.
        EXPECT_EQ(obstacle.GetChangeFlags() & NavMeshObstacle::kChangedSettings, NavMeshObstacle::kChangedSettings);
        obstacle.UpdateState(0.1f);
        EXPECT_EQ(obstacle.GetCarveRevision(), 1) << "the first update snapshots once";
        EXPECT_EQ(obstacle.GetChangeFlags(), 0);

        // A shift of 0.05 is too small to count as movement, 0.15 is enough. The revision goes up
        // when the movement begins and once more when the obstacle has settled, but not while it
        // waits.
        m_Transform->SetPosition(Vector3f(0.05f, 0, 0));
        obstacle.UpdateState(0.1f);
        EXPECT_FALSE(obstacle.IsMoving());
        m_Transform->SetPosition(Vector3f(0.15f, 0, 0));
        obstacle.UpdateState(0.1f);
        EXPECT_TRUE(obstacle.IsMoving());
        EXPECT_EQ(obstacle.GetCarveRevision(), 2);

        // Settling: within a tenth of the threshold for more than the time to stationary.
        m_Transform->SetPosition(Vector3f(0.155f, 0, 0));
        for (int frame = 0; frame < 5; ++frame)
        {
            obstacle.UpdateState(0.1f);
            EXPECT_TRUE(obstacle.IsMoving()) << frame;
        }
        obstacle.UpdateState(0.1f);
        EXPECT_FALSE(obstacle.IsMoving());
        EXPECT_EQ(obstacle.GetCarveRevision(), 3);
    }

    TEST_F(NavMeshObstacleTest, WithoutCarveOnlyStationaryOnlyTheDistanceFromTheSnapshotCounts)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        obstacle.SetCarveOnlyStationary(false);
        obstacle.UpdateState(0.1f);
        // The first update has already taken a snapshot for the new settings, so the steps are
        // counted from here.
        const int start = obstacle.GetCarveRevision();
        // With steps of 0.04, the distances 0.04 and 0.08 are too short and 0.12 takes a snapshot.
        // From there 0.16 and 0.20 are again 0.04 and 0.08 away, and 0.24 is 0.12 away and takes
        // the second. Measuring from the previous position instead would never take one.
        const int expected[] = { 0, 0, 1, 1, 1, 2 };
        for (int step = 1; step <= 6; ++step)
        {
            m_Transform->SetPosition(Vector3f(0.04f * float(step), 0, 0));
            obstacle.UpdateState(0.1f);
            EXPECT_EQ(obstacle.GetCarveRevision() - start, expected[step - 1]) << step;
            EXPECT_FALSE(obstacle.IsMoving());
        }
    }

    TEST_F(NavMeshObstacleTest, TheManagerAvoidsMovingObstaclesAndWarnsOfAgentsBesideThem)
    {
        Load();
        NavMeshObstacle& obstacle = Obstacle(Vector3f(2, 0, 2));
        obstacle.SetVelocity(Vector3f(1, 0, 0));
        // The manager gives the obstacle its place in the crowd during this update, so the handle
        // can be read only afterwards.
        Manager().UpdateNavMeshObstacles();
        ASSERT_EQ(Manager().GetObstacleCount(), 1u);
        const int handle = Manager().GetObstacleCrowdHandle(0);
        ASSERT_NE(handle, -1) << "not carving: avoided";
        TestLogCapture log;
        // The agent goes on the same object as the active obstacle. The warning names the game
        // object, since it is about the pair and not about one component.
        AddComponent(obstacle.GetGameObject(), "NavMeshAgent");
        ASSERT_EQ(CountLogged(log, "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior."), 1);
        EXPECT_EQ(log.Entries()[0].instanceID, obstacle.GetGameObject().GetInstanceID());
        // Disabling takes the obstacle out of the manager at once, with no further update needed.
        obstacle.SetEnabled(false);
        EXPECT_EQ(Manager().GetObstacleCount(), 0u);
        EXPECT_EQ(obstacle.GetManagerHandle(), -1);
    }

    TEST_F(NavMeshObstacleTest, OldRecordsBecomeExtentsAndACentreAboveThePivot)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        // The height of 3 is halved to 1.5, and the centre is raised by the same 1.5 so that the
        // shape still stands on its pivot. The radius of 0.4 is taken over as it is.
        StoredObstacleVersion1 version1{ 1, 0.4f, 3.0f };
        ReadStored(version1, obstacle);
        EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kObstacleShapeCapsule);
        EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.4f, 1.5f, 0.4f));
        EXPECT_EQ(obstacle.GetCenter().y, 1.5f);
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());

        // Both records store the size (2, 3, 4). For shape 1 it is a full size, so all of it is
        // halved and the centre stays. For shape 0, x and z are taken over as radii, just y is
        // halved, and the centre goes up by 1.5.
        const struct
        {
            int shape;
            Vector3f extents;
            float centerY;
        } cases[] = { { 1, Vector3f(1, 1.5f, 2), 0.0f }, { 0, Vector3f(2, 1.5f, 4), 1.5f } };
        for (const auto& c : cases)
        {
            // The earlier read left the centre at 1.5 and these records hold no centre, so without
            // the reset the first case would find the old value.
            obstacle.SetCenter(Vector3f(0, 0, 0));
            StoredObstacleVersion2 version2{ c.shape, Vector3f(2, 3, 4) };
            ReadStored(version2, obstacle);
            EXPECT_EQ(obstacle.GetExtents(), c.extents) << c.shape;
            EXPECT_EQ(obstacle.GetCenter().y, c.centerY) << c.shape;
            EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
        }
    }
}

namespace
{
    TEST_F(NavMeshObstacleTest, CarveDataIsTheWorldShapeWithItsAxisAlignedBounds)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(1, 2, 3));
        obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
        obstacle.SetSize(Vector3f(2, 4, 6));
        // The extents are (1, 2, 3) and stay in the box's own axes, while the bounds are in world
        // axes. After the turn the bounds reach 3 along x and 1 along z, and the local x axis
        // points along negative z.
        m_Transform->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
        NavMeshCarveData carve;
        obstacle.GetCarveData(carve);
        EXPECT_EQ(carve.shape, 1u);
        EXPECT_NEAR(carve.position.y, 2.0f, 1e-5f);
        EXPECT_NEAR(carve.extents.z, 3.0f, 1e-5f);
        // A quarter turn about y swaps the x and z reach of the bounds.
        EXPECT_NEAR(carve.bounds.m_Max.x - carve.position.x, 3.0f, 1e-5f);
        EXPECT_NEAR(carve.bounds.m_Max.z - carve.position.z, 1.0f, 1e-5f);
        EXPECT_NEAR(carve.bounds.m_Min.y, 0.0f, 1e-5f);
        EXPECT_NEAR(carve.rotation.GetColumn(0).z, -1.0f, 1e-5f);
    }

    TEST_F(NavMeshObstacleTest, ACarvingBoxCutsItsTileOneUpdateLaterAndLeavingRestoresIt)
    {
        const NavTileDescription description = MakeQuadGridTile(0, 0, 4.0f, 2);
        Load({ description });
        // The tile is written a second time to have its bytes at hand for the comparison at the
        // end.
        const std::vector<uint8_t> written = WriteNavMeshTile(description);
        dtNavMesh& mesh = *Manager().GetInternalNavMesh();
        NavMeshObstacle& obstacle = Obstacle(Vector3f(2, 0.5f, 2));
        obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
        obstacle.SetSize(Vector3f(1, 1, 1));
        obstacle.SetCarving(true);
        obstacle.SetCarveOnlyStationary(false);

        // The address of the block serves as its identity: a carved tile must sit in another
        // block, and the restored one in the manager's own source block.
        const unsigned char* source = mesh.getTileAt(1, 0, 0)->data;
        // Carving takes two calls in this order: the first collects the change and leaves the mesh
        // alone, the second puts the new tile in.
        Manager().UpdatePostScript();
        EXPECT_EQ(mesh.getTileAt(1, 0, 0)->data, source) << "the batch waits for the next update";
        Manager().Update();
        const dtMeshTile* carved = mesh.getTileAt(1, 0, 0);
        ASSERT_NE(carved, nullptr);
        ASSERT_NE(carved->data, source);
        EXPECT_EQ(carved->header->bvNodeCount, 0);
        EXPECT_NE(carved->flags & DT_TILE_FREE_DATA, 0) << "the mesh owns the carved block";
        // The box (1.5 .. 2.5) grown by the radius 0.5 holds no corner and no polygon centre.
        for (int p = 0; p < carved->header->polyCount; ++p)
        {
            // A carved polygon has to carry the flag bit of its area, 1 for area 0 or 8 for area
            // 3, or filters that test the area mask would treat it wrongly.
            const dtPoly& poly = carved->polys[p];
            EXPECT_EQ(poly.flags, 1u << poly.area);
            float cx = 0.0f, cz = 0.0f;
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const float* v = &carved->verts[poly.verts[k] * 3];
                // Corners may lie on the border of the hole at 1 and 3, so the test range is drawn
                // in by 0.001. The centre is checked as well because a large polygon could cover
                // the hole with all its corners outside.
                EXPECT_FALSE(v[0] > 1.001f && v[0] < 2.999f && v[2] > 1.001f && v[2] < 2.999f) << "polygon " << p;
                cx += v[0] / poly.vertCount;
                cz += v[2] / poly.vertCount;
            }
            EXPECT_FALSE(cx > 1.0f && cx < 3.0f && cz > 1.0f && cz < 3.0f) << "polygon " << p;
        }
        // A path across the hole goes round it.
        NavMeshPath path;
        dtQueryFilter filter;
        // The straight line from 0.5 to 3.5 at z = 2 runs through the middle of the hole. Start
        // and end make two corners, so a third means the path bends, and one bend must be about 1
        // away from the line, at the hole's edge.
        ASSERT_GT(Manager().CalculatePolygonPath(path, Vector3f(0.5f, 0, 2), Vector3f(3.5f, 0, 2), filter), 0);
        EXPECT_EQ(path.GetStatus(), kPathComplete);
        Vector3f corners[16];
        const int count = Manager().CalculatePathCorners(corners, 16, path);
        ASSERT_GE(count, 3);
        bool round = false;
        for (int i = 0; i < count; ++i)
            round = round || std::fabs(corners[i].z - 2.0f) >= 0.99f;
        EXPECT_TRUE(round);

        // Restoring needs the same two calls as carving.
        obstacle.SetEnabled(false);
        Manager().UpdatePostScript();
        Manager().Update();
        const dtMeshTile* restored = mesh.getTileAt(1, 0, 0);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->data, Manager().GetSourceTileDataAt(1, 0, 0)->data());
        // The sizes are compared first and stop the test if they differ, so the byte comparison
        // cannot read past the shorter block.
        ASSERT_EQ(restored->dataSize, int(written.size()));
        EXPECT_EQ(std::memcmp(restored->data, written.data(), written.size()), 0) << "byte for byte";
    }
}
