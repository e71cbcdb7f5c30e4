// Obstacles: their sizes, when they count as moving or stationary again, and what the
// manager hears of them.
#include <gtest/gtest.h>
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/Components/NavMeshObstacle.h"
#include "Runtime/AI/Internal/Components/Tests/NavComponentTestFixture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

namespace
{
    struct StoredObstacleVersion1
    {
        int shape = 1;
        float radius, height;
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
            m_Transform = &TransformOf(object);
            return *static_cast<NavMeshObstacle*>(AddComponent(object, "NavMeshObstacle"));
        }
        Transform* m_Transform = nullptr;
    };

    TEST_F(NavMeshObstacleTest, SizesRadiiAndHeightsAreHalvedIntoExtents)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        obstacle.SetSize(Vector3f(4, 2, 6));
        EXPECT_EQ(obstacle.GetExtents(), Vector3f(2, 1, 3));
        EXPECT_EQ(obstacle.GetSize(), Vector3f(4, 2, 6));
        obstacle.SetHeight(0);
        EXPECT_EQ(obstacle.GetExtents().y, 0.00001f * 0.5f);
        obstacle.SetHeight(3);
        EXPECT_EQ(obstacle.GetExtents().y, 1.5f);
        EXPECT_EQ(obstacle.GetHeight(), 3.0f);
        obstacle.SetRadius(-1);
        EXPECT_EQ(obstacle.GetExtents().x, 0.00001f);
        EXPECT_EQ(obstacle.GetExtents().z, 0.00001f);

        obstacle.SetShape(NavMeshObstacle::kObstacleShapeCapsule);
        EXPECT_EQ(obstacle.GetExtents(), NavMeshObstacle::s_DefaultCylinderExtents);
        obstacle.SetShape(NavMeshObstacle::kObstacleShapeBox);
        EXPECT_EQ(obstacle.GetExtents(), NavMeshObstacle::s_DefaultBoxExtents);
        TestLogCapture log;
        obstacle.SetShape(7);
        ASSERT_EQ(CountLogged(log, "Unknown NavMeshObstacle shape"), 1);
        EXPECT_EQ(log.Entries()[0].instanceID, obstacle.GetInstanceID());
        obstacle.CheckConsistency();
        EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kObstacleShapeCapsule);

        // A capsule is as wide as its widest horizontal scale.
        m_Transform->SetLocalScale(Vector3f(2, 3, -4));
        obstacle.SetRadius(0.5f);
        obstacle.SetHeight(2);
        EXPECT_EQ(obstacle.GetWorldExtents(), Vector3f(2, 3, 2));
    }

    TEST_F(NavMeshObstacleTest, OnlyStationaryCarversStartMovingPastTheThresholdAndSettleAfterTheirTime)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        EXPECT_EQ(obstacle.GetChangeFlags() & NavMeshObstacle::kChangedSettings, NavMeshObstacle::kChangedSettings);
        obstacle.UpdateState(0.1f);
        EXPECT_EQ(obstacle.GetCarveRevision(), 1) << "the first update snapshots once";
        EXPECT_EQ(obstacle.GetChangeFlags(), 0);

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
        const int start = obstacle.GetCarveRevision();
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
        Manager().UpdateNavMeshObstacles();
        ASSERT_EQ(Manager().GetObstacleCount(), 1u);
        const int handle = Manager().GetObstacleCrowdHandle(0);
        ASSERT_NE(handle, -1) << "not carving: avoided";
        TestLogCapture log;
        AddComponent(obstacle.GetGameObject(), "NavMeshAgent");
        ASSERT_EQ(CountLogged(log, "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior."), 1);
        EXPECT_EQ(log.Entries()[0].instanceID, obstacle.GetGameObject().GetInstanceID());
        obstacle.SetEnabled(false);
        EXPECT_EQ(Manager().GetObstacleCount(), 0u);
        EXPECT_EQ(obstacle.GetManagerHandle(), -1);
    }

    TEST_F(NavMeshObstacleTest, OldRecordsBecomeExtentsAndACentreAboveThePivot)
    {
        NavMeshObstacle& obstacle = Obstacle(Vector3f(0, 0, 0));
        StoredObstacleVersion1 version1{ 1, 0.4f, 3.0f };
        ReadStored(version1, obstacle);
        EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kObstacleShapeCapsule);
        EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.4f, 1.5f, 0.4f));
        EXPECT_EQ(obstacle.GetCenter().y, 1.5f);
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());

        const struct
        {
            int shape;
            Vector3f extents;
            float centerY;
        } cases[] = { { 1, Vector3f(1, 1.5f, 2), 0.0f }, { 0, Vector3f(2, 1.5f, 4), 1.5f } };
        for (const auto& c : cases)
        {
            obstacle.SetCenter(Vector3f(0, 0, 0));
            StoredObstacleVersion2 version2{ c.shape, Vector3f(2, 3, 4) };
            ReadStored(version2, obstacle);
            EXPECT_EQ(obstacle.GetExtents(), c.extents) << c.shape;
            EXPECT_EQ(obstacle.GetCenter().y, c.centerY) << c.shape;
            EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
        }
    }
}
