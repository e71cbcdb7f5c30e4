// Link components: when their connection is made, remade and dropped, and what of
// their settings reaches it.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/AI/Internal/Components/OffMeshLink.h"
#include "Runtime/AI/Internal/Components/Tests/NavComponentTestFixture.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
    // Each Link call replaces m_Start and m_End, so a test can only move the transforms of the
    // link it made last.
    class OffMeshLinkTest : public NavComponentTest
    {
    protected:
        // The link's own object stays at the origin, so the end positions can only come from the
        // two transforms. With withEnd false the end object still exists, but the link is never
        // told of it.
        OffMeshLink& Link(const Vector3f& start, const Vector3f& end, unsigned int area = 0, bool withEnd = true)
        {
            Orlim::GameObject& object = Object("Link", Vector3f(0, 0, 0));
            m_Start = &TransformOf(Object("Start", start));
            m_End = &TransformOf(Object("End", end));
            OffMeshLink& link = *static_cast<OffMeshLink*>(AddComponent(object, "OffMeshLink"));
            link.SetArea(area);
            link.SetStartTransform(m_Start);
            if (withEnd)
                link.SetEndTransform(m_End);
            return link;
        }
        // Looks the connection up by the link's current ref on each call, because a remade
        // connection gets a new ref and a pointer kept from before would describe the old one.
        const dtOffMeshConnection* Connection(const OffMeshLink& link)
        {
            return Manager().GetInternalNavMesh()->getOffMeshConnection(link.GetConnectionRef());
        }
        Transform* m_Start = nullptr;
        Transform* m_End = nullptr;
    };

    TEST_F(OffMeshLinkTest, ConnectionsNeedBothEndsAndAWalkableArea)
    {
        Load();
        OffMeshLink& missing = Link(Vector3f(3.8f, 0, 2), Vector3f(8.2f, 0, 2), 0, false);
        // A link registers with the manager even when it cannot connect, so the handle and the
        // connection ref are checked apart.
        EXPECT_NE(missing.GetManagerHandle(), -1);
        missing.UpdateMovedPositions();
        EXPECT_EQ(missing.GetConnectionRef(), 0u) << "no end transform";

        OffMeshLink& blocked = Link(Vector3f(3.8f, 0, 1), Vector3f(8.2f, 0, 1), 1);
        blocked.UpdatePositions();
        EXPECT_EQ(blocked.GetConnectionRef(), 0u) << "area 1 is not walkable";
        // Changing the area is enough to make the connection: no UpdatePositions call stands
        // between this and the check.
        blocked.SetArea(2);
        ASSERT_NE(blocked.GetConnectionRef(), 0u);
        const dtOffMeshConnection* connection = Connection(blocked);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->area, 2);
        EXPECT_EQ(connection->userId, unsigned(blocked.GetInstanceID()));
        EXPECT_EQ(blocked.GetTolerance(), 0.5f) << "the mesh's walkable radius";
        EXPECT_EQ(blocked.GetEndPoint().x, 8.2f);

        // A negative override is stored as -1, whatever its size; a positive one is stored as
        // given.
        blocked.SetCostOverride(-3);
        EXPECT_EQ(Connection(blocked)->costModifier, -1.0f);
        blocked.SetCostOverride(2.5f);
        EXPECT_EQ(Connection(blocked)->costModifier, 2.5f);
        // Deactivating keeps the connection and clears its flags. Activating restores the bit of
        // its area: area 2 gives 1 << 2, which is 4.
        blocked.SetActivated(false);
        EXPECT_EQ(Connection(blocked)->flags, 0u);
        blocked.SetActivated(true);
        EXPECT_EQ(Connection(blocked)->flags, 1u << 2);
        EXPECT_FALSE(blocked.GetOccupied());

        blocked.SetEnabled(false);
        EXPECT_EQ(blocked.GetConnectionRef(), 0u);
        EXPECT_EQ(blocked.GetManagerHandle(), -1);
    }

    TEST_F(OffMeshLinkTest, LinksFollowTheirTransformsOnlyWhenAskedTo)
    {
        Load();
        OffMeshLink& link = Link(Vector3f(3.8f, 0, 2), Vector3f(8.2f, 0, 2));
        link.UpdateMovedPositions();
        EXPECT_EQ(link.GetConnectionRef(), 0u) << "assigning the transforms with auto update off asks for nothing";
        link.UpdatePositions();
        const dtPolyRef first = link.GetConnectionRef();
        ASSERT_NE(first, 0u);
        link.SetBiDirectional(false);
        EXPECT_EQ(Connection(link)->direction, 1) << "kept until the connection is made again";

        // The end moves from z 2 to z 3, yet only the explicit UpdatePositions below may pick that
        // up.
        m_End->SetPosition(Vector3f(8.2f, 0, 3));
        link.UpdateMovedPositions();
        EXPECT_EQ(link.GetConnectionRef(), first) << "auto update is off";
        link.UpdatePositions();
        EXPECT_NE(link.GetConnectionRef(), first);
        EXPECT_EQ(Connection(link)->direction, 0);
        EXPECT_EQ(link.GetEndPoint().z, 3.0f);

        link.SetAutoUpdatePositions(true);
        // Distances count from where the connection was last made, z 3, and not from the previous
        // step. A move to 3.5 is exactly the 0.5 tolerance and changes nothing; 3.5001 exceeds it,
        // though that step is only 0.0001 long.
        const struct
        {
            float z;
            bool remade;
        } moves[] = { { 3.5f, false }, { 3.5001f, true } };
        for (const auto& move : moves)
        {
            // Read afresh for each move, since a remake in one pass changes the ref the next pass
            // must compare with.
            const dtPolyRef before = link.GetConnectionRef();
            m_End->SetPosition(Vector3f(8.2f, 0, move.z));
            link.UpdateMovedPositions();
            EXPECT_EQ(link.GetConnectionRef() != before, move.remade) << move.z;
        }

        Manager().NotifyNavMeshCleanup();
        EXPECT_EQ(link.GetConnectionRef(), 0u) << "the mesh went away";
    }
}
