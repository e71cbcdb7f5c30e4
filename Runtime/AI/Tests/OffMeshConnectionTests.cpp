/*
 * Checks how a navigation mesh joins off-mesh connections to the polygons near their two ends, and
 * what becomes of those links when connections or tiles are removed and added. The fixture adds a
 * connection through Connect and looks for its links with HasLinkTo, and each test lays its own
 * tiles where it needs them. The shared kStart and kEnd fall in neighbouring tiles of a 2 by 1
 * grid, so one end can lose its tile while the other keeps it. Several tests read the change stamp
 * around an edit to see whether that edit moves it.
 */
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"

namespace
{
    class OffMeshConnectionTest : public NavMeshTest
    {
    protected:
        // Zeroed params leave the fields not set here at zero. In these tests direction 1 makes a
        // two-way connection and 2 one that runs from start to end only, and a negative cost means
        // no modifier. The result is 0 when no connection could be made.
        dtPolyRef Connect(const float* start, const float* end, unsigned char direction, float cost = -1.0f, unsigned int userId = 0)
        {
            dtOffMeshConnectionParams params = {};
            dtVcopy(params.startPos, start);
            dtVcopy(params.endPos, end);
            params.width = 0.5f;
            params.costModifier = cost;
            params.direction = direction;
            params.flags = 1;
            params.userId = userId;
            return m_Mesh->addOffMeshConnection(&params);
        }
        // Walks the links going out of one polygon or connection, so it answers for one direction
        // only: a two-way join takes a call each way.
        bool HasLinkTo(dtPolyRef from, dtPolyRef to) const
        {
            for (const dtLink* link = m_Mesh->getFirstLink(from); link; link = m_Mesh->getNextLink(link))
                if (link->ref == to)
                    return true;
            return false;
        }
    };

    const float kStart[3] = { 1, 0, 1 };
    const float kEnd[3] = { 7, 0, 1 };

    TEST_F(OffMeshConnectionTest, NoTilesNoConnection)
    {
        // With no tile in the mesh the add itself fails. Once there is a tile, an end with nothing
        // near it stays loose but no longer fails the call.
        EXPECT_EQ(Connect(kStart, kEnd, 1), 0u);
    }

    TEST_F(OffMeshConnectionTest, EndsAttachWithinTheWalkableRadius)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        // z 9 is 5 units past the grid, whose single row of 4-unit tiles ends at z 4.
        const float farEnd[3] = { 7, 0, 9 };
        const dtPolyRef twoWay = Connect(kStart, kEnd, 1, -1.0f, 77);
        // Same ends as twoWay: a duplicate is accepted and gets a reference of its own.
        const dtPolyRef oneWay = Connect(kStart, kEnd, 2);
        const dtPolyRef dangling = Connect(kStart, farEnd, 1);
        ASSERT_NE(twoWay, 0u);
        EXPECT_TRUE(dtNavMesh::isOffMeshRef(twoWay));

        const dtPolyRef startPoly = PolyAt(kStart[0], kStart[2]);
        const dtPolyRef endPoly = PolyAt(kEnd[0], kEnd[2]);
        const dtOffMeshConnection* connection = m_Mesh->getOffMeshConnection(twoWay);
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->ends[0].attached);
        EXPECT_TRUE(connection->ends[1].attached);
        EXPECT_TRUE(HasLinkTo(startPoly, twoWay));
        EXPECT_TRUE(HasLinkTo(endPoly, twoWay));
        EXPECT_TRUE(HasLinkTo(twoWay, endPoly));
        // One way: no way in from the end.
        EXPECT_TRUE(HasLinkTo(startPoly, oneWay));
        EXPECT_FALSE(HasLinkTo(endPoly, oneWay));
        EXPECT_TRUE(HasLinkTo(oneWay, endPoly));
        // More than walkableRadius from every polygon: that end stays loose.
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(dangling)->ends[0].attached);
        EXPECT_FALSE(m_Mesh->getOffMeshConnection(dangling)->ends[1].attached);

        unsigned int userId = 0;
        EXPECT_EQ(m_Mesh->getOffMeshConnectionUserId(twoWay, &userId), DT_SUCCESS);
        EXPECT_EQ(userId, 77u);

        float from[3], to[3];
        // The first argument is the polygon the path comes from, and the points are ordered to
        // suit: from endPoly the crossing runs from x 7 to x 1, from startPoly it begins at x 1.
        // ASSERT stops the test on failure, because from and to are read straight after.
        ASSERT_EQ(m_Mesh->getOffMeshConnectionEndPoints(endPoly, twoWay, from, to), DT_SUCCESS);
        EXPECT_EQ(from[0], kEnd[0]);
        EXPECT_EQ(to[0], kStart[0]);
        ASSERT_EQ(m_Mesh->getOffMeshConnectionEndPoints(startPoly, twoWay, from, to), DT_SUCCESS);
        EXPECT_EQ(from[0], kStart[0]);
        // Neither end is attached to the polygon at (3, 3), so there is no direction of travel to
        // report.
        EXPECT_EQ(m_Mesh->getOffMeshConnectionEndPoints(PolyAt(3, 3), twoWay, from, to), DT_FAILURE);
    }

    TEST_F(OffMeshConnectionTest, CostModifiersBelowZeroMeanNone)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        struct Case { float cost; float stored; };
        // A cost of -5 is stored as -1, while 0 is kept as a cost in its own right and 3.5 as
        // given.
        const Case kCases[] = { { -5.0f, -1.0f }, { 0.0f, 0.0f }, { 3.5f, 3.5f } };
        for (const Case& c : kCases)
        {
            // Each pass adds another connection over the same ends; the earlier ones stay in the
            // mesh.
            const dtPolyRef ref = Connect(kStart, kEnd, 1, c.cost);
            EXPECT_EQ(m_Mesh->getOffMeshConnection(ref)->costModifier, c.stored) << c.cost;
            const unsigned int stamp = m_Mesh->getChangeStamp();
            // Sets -6, -1 and 2.5 in turn. The first puts one negative cost over another, and the
            // stamp must move even then.
            EXPECT_EQ(m_Mesh->setOffMeshConnectionCostModifier(ref, c.cost - 1.0f), DT_SUCCESS);
            EXPECT_NE(m_Mesh->getChangeStamp(), stamp);
        }
        // The setters take references of off-mesh connections only: 0 and a ground polygon's
        // reference are both refused.
        EXPECT_EQ(m_Mesh->setOffMeshConnectionCostModifier(0, 1.0f), DT_FAILURE | DT_INVALID_PARAM);
        EXPECT_EQ(m_Mesh->setOffMeshConnectionFlags(PolyAt(1, 1), 1), DT_FAILURE | DT_INVALID_PARAM);
    }

    TEST_F(OffMeshConnectionTest, ARemovedConnectionsReferenceStopsResolving)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const dtPolyRef first = Connect(kStart, kEnd, 1);
        const unsigned int stamp = m_Mesh->getChangeStamp();
        ASSERT_EQ(m_Mesh->removeOffMeshConnection(first), DT_SUCCESS);
        EXPECT_NE(m_Mesh->getChangeStamp(), stamp);
        // Removal must also take the link out of the ground polygon's own list.
        EXPECT_FALSE(HasLinkTo(PolyAt(1, 1), first));
        const dtPolyRef second = Connect(kStart, kEnd, 1);
        // The freed slot is used again, so the polygon index repeats. The whole reference must
        // still differ, or a path that holds first would silently follow second.
        EXPECT_EQ(dtNavMesh::decodePolyIdPoly(second), dtNavMesh::decodePolyIdPoly(first));
        EXPECT_NE(second, first);
        EXPECT_FALSE(m_Mesh->isValidPolyRef(first));
        EXPECT_EQ(m_Mesh->getOffMeshConnection(first), nullptr);
        EXPECT_EQ(m_Mesh->removeOffMeshConnection(first), DT_FAILURE | DT_INVALID_PARAM);
    }

    TEST_F(OffMeshConnectionTest, TilesComingAndGoingDetachAndReattachEnds)
    {
        AddQuadGrid(1, 1, 4.0f, 2);
        const dtTileRef east = AddTile(MakeQuadGridTile(1, 0, 4.0f, 2));
        const dtPolyRef ref = Connect(kStart, kEnd, 1);
        ASSERT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);

        ASSERT_EQ(m_Mesh->removeTile(east, nullptr, nullptr), DT_SUCCESS);
        EXPECT_FALSE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[0].attached);
        // A link's edge tells which end it belongs to, so with end 1 loose only links of edge 0
        // may be left.
        for (const dtLink* link = m_Mesh->getFirstLink(ref); link; link = m_Mesh->getNextLink(link))
            EXPECT_EQ(link->edge, 0);

        // The connection is not added again: the new tile has to find the loose end at x 7 and
        // link it under the same reference.
        AddTile(MakeQuadGridTile(1, 0, 4.0f, 2));
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);
        EXPECT_TRUE(HasLinkTo(PolyAt(kEnd[0], kEnd[2]), ref));
    }

    TEST_F(OffMeshConnectionTest, ATileBeyondTheMeshSoFarAttachesTheEndWaitingThere)
    {
        AddQuadGrid(1, 1, 4.0f, 2);
        // The only tile reaches from x 0 to 4, so the end at x 7 has to wait outside it.
        const dtPolyRef ref = Connect(kStart, kEnd, 1);
        ASSERT_FALSE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);
        AddTile(MakeQuadGridTile(1, 0, 4.0f, 2));
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);
        EXPECT_TRUE(HasLinkTo(PolyAt(kEnd[0], kEnd[2]), ref));
    }

    TEST_F(OffMeshConnectionTest, AnEndWhoseLinkCannotBeMadeStaysUnattached)
    {
        AddQuadGrid(1, 1, 4.0f, 1); // one quad, no links: the link pool is still empty
        // A connection far from every polygon makes room for connections without making links.
        const float nowhere[3] = { 50, 0, 50 };
        ASSERT_NE(Connect(nowhere, nowhere, 1), 0u);
        // From here on, growing an array fails. Connections already have room from the add above,
        // so the link pool is what cannot grow.
        NavReallocFails() = true;
        // Both points lie inside the single 4 by 4 quad, so distance cannot be the reason the ends
        // stay loose.
        const float a[3] = { 1, 0, 1 }, b[3] = { 3, 0, 3 };
        const dtPolyRef ref = Connect(a, b, 1);
        // Links that cannot be made do not fail the add.
        ASSERT_NE(ref, 0u);
        const dtOffMeshConnection* connection = m_Mesh->getOffMeshConnection(ref);
        EXPECT_FALSE(connection->ends[0].attached);
        EXPECT_FALSE(connection->ends[1].attached);
        EXPECT_EQ(m_Mesh->getFirstLink(ref), nullptr);

        // Once memory is back, a tile change at the ends attaches them.
        NavReallocFails() = false;
        m_Mesh->removeTile(m_Mesh->getTileRefAt(1, 0, 0), nullptr, nullptr);
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 1));
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[0].attached);
        EXPECT_TRUE(m_Mesh->getOffMeshConnection(ref)->ends[1].attached);
    }

    TEST_F(OffMeshConnectionTest, ClearingAllConnectionsUnlinksThemAndLeavesTheStamp)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const dtPolyRef a = Connect(kStart, kEnd, 1);
        const dtPolyRef b = Connect(kEnd, kStart, 1);
        // Read after both adds, since adding a connection moves the stamp. Unlike
        // removeOffMeshConnection, the clear must leave it alone.
        const unsigned int stamp = m_Mesh->getChangeStamp();
        m_Mesh->clearAllOffMeshConnection();
        EXPECT_EQ(m_Mesh->getChangeStamp(), stamp) << "a path over a cleared connection is found out by its reference";
        EXPECT_EQ(m_Mesh->getFirstOffMeshConnection(), nullptr);
        EXPECT_FALSE(HasLinkTo(PolyAt(kStart[0], kStart[2]), a));
        EXPECT_FALSE(HasLinkTo(PolyAt(kEnd[0], kEnd[2]), b));
        EXPECT_FALSE(m_Mesh->isValidPolyRef(a));
    }

    TEST_F(OffMeshConnectionTest, TilesComingAndGoingLeaveTheChangeStamp)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const dtPolyRef connection = Connect(kStart, kEnd, 1);
        ASSERT_NE(connection, 0u);
        const unsigned int stamp = m_Mesh->getChangeStamp();
        // Tiles come and go (a carve replaces one) without making paths stale.
        NavTileDescription far;
        // Tile (5, 5) is well away from the grid's tiles (0, 0) and (1, 0), so neither end of the
        // connection is affected.
        far.x = 5;
        far.y = 5;
        const dtTileRef added = AddTile(far);
        ASSERT_NE(added, 0u);
        EXPECT_EQ(m_Mesh->getChangeStamp(), stamp) << "adding a tile";
        ASSERT_EQ(m_Mesh->removeTile(added, nullptr, nullptr), DT_SUCCESS);
        EXPECT_EQ(m_Mesh->getChangeStamp(), stamp) << "removing a tile";
        EXPECT_TRUE(m_Mesh->isValidPolyRef(connection)) << "the connection stays";
        EXPECT_NE(Connect(kStart, kEnd, 1), 0u);
        // Exactly one step for the added connection, counted from before the tile came and went.
        EXPECT_EQ(m_Mesh->getChangeStamp(), stamp + 1) << "adding a connection";
    }
}
