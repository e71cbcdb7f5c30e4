/*
 * Exercises an agent's path corridor, the merging of visited polygons into a path, and the path
 * request queue on small grids of quads. The corridor tests lay out tiles first, then run a
 * complete search and load its polygons into a corridor, so the mesh has to be in place before any
 * path is asked for. The queue tests send the same kind of search through dtPathQueue, which
 * spreads it over several updates, and then read the result back. Mesh, filter and query object
 * come from the fixture's base class. The merge test needs none of them and uses plain numbers as
 * polygons.
 */
#include <vector>
#include "Runtime/AI/Internal/Crowd/DetourPathCorridor.h"
#include "Runtime/AI/Internal/Crowd/DetourPathQueue.h"
#include "Runtime/AI/Internal/Crowd/Tests/CrowdTestWorld.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    typedef std::vector<dtPolyRef> Path;

    class PathCorridorTest : public CrowdTestWorld
    {
    protected:
        // Runs the sliced search to its end in one go: snap both points to polygons, start, update
        // with a budget of 10000, finalize, then copy the polygons out. The snapping box is narrow
        // in x and z (0.1) and tall in y (2), so a point picks the polygon under it and not a
        // neighbour.
        Path FindPath(const float* start, const float* end)
        {
            const float ext[3] = { 0.1f, 2.0f, 0.1f };
            dtPolyRef startRef = 0, endRef = 0;
            float s[3], e[3];
            Query().findNearestPoly(start, ext, &m_Filter, &startRef, s);
            Query().findNearestPoly(end, ext, &m_Filter, &endRef, e);
            Query().initSlicedFindPath(startRef, endRef, s, e, &m_Filter);
            Query().updateSlicedFindPath(10000, nullptr);
            int n = 0;
            Query().finalizeSlicedFindPath(&n);
            // Keeps at least one entry, so data() points at real storage even when finalizing
            // reports no polygons. getPath then sets n again, and the vector is trimmed to that
            // count.
            Path path(size_t(n > 0 ? n : 1));
            Query().getPath(path.data(), &n, int(path.size()));
            path.resize(size_t(n));
            return path;
        }

        // The fatal assertions in here leave only this helper, not the test that called it; a test
        // goes on with whatever state the corridor has by then.
        void SetUpCorridor(dtPathCorridor& corridor, const float* start, const float* end)
        {
            const Path path = FindPath(start, end);
            ASSERT_FALSE(path.empty());
            ASSERT_TRUE(corridor.init(m_Mesh, 32));
            // Puts the agent at the start on the path's first polygon. setCorridor then supplies
            // the target and the whole polygon list.
            corridor.reset(path[0], start);
            corridor.setCorridor(end, &Query(), path.data(), int(path.size()), false);
        }

        // Tiles (0, 0) and (2, 0) with a gap between, joined by a connection across it.
        dtPolyRef AddGapAndConnection()
        {
            AddTile(MakeQuadGridTile(0, 0, 4.0f, 4));
            AddTile(MakeQuadGridTile(2, 0, 4.0f, 4));
            dtOffMeshConnectionParams params = {};
            // With tiles 4 units wide, tile 0 covers x 0..4 and tile 2 covers 8..12. The ends at
            // 3.5 and 8.5 therefore lie half a unit inside each tile, and no polygon spans the gap
            // at 4..8.
            dtVset(params.startPos, 3.5f, 0, 2.5f);
            dtVset(params.endPos, 8.5f, 0, 2.5f);
            params.width = 0.5f;
            params.costModifier = -1.0f;
            params.direction = 1;
            params.flags = 1;
            const dtPolyRef ref = m_Mesh->addOffMeshConnection(&params);
            EXPECT_NE(ref, 0u);
            return ref;
        }
    };

    TEST_F(PathCorridorTest, CornersUnderTheAgentAreDropped)
    {
        AddQuadGrid(1, 1, 4);
        const float start[3] = { 0.5f, 0, 0.5f }, end[3] = { 3.5f, 0, 3.5f };
        dtPathCorridor corridor;
        SetUpCorridor(corridor, start, end);
        // Four corners of three floats each, matching the limit of 4 passed to findCorners.
        float corners[12];
        unsigned char flags[4];
        dtPolyRef polys[4];
        // Starts at a value that is no valid count, so the check below proves findCorners wrote
        // it.
        int n = -1;
        EXPECT_TRUE(dtStatusSucceed(corridor.findCorners(corners, flags, polys, &n, 4, &Query())));
        ASSERT_EQ(n, 1) << "the start point is under the agent";
        EXPECT_EQ(flags[0], DT_STRAIGHTPATH_END);
        EXPECT_FLOAT_EQ(corners[0], 3.5f);

        // Standing on the target: every point is that close.
        dtPathCorridor there;
        // Start and target are the same point, so even the end corner is dropped. The call still
        // reports success; an empty corner list is not a failure.
        SetUpCorridor(there, end, end);
        EXPECT_TRUE(dtStatusSucceed(there.findCorners(corners, flags, polys, &n, 4, &Query())));
        EXPECT_EQ(n, 0);
    }

    TEST_F(PathCorridorTest, CornersEndWithTheFirstConnection)
    {
        const dtPolyRef connection = AddGapAndConnection();
        // The target is off the connection's line (z 0.5 against 2.5), and the way goes on after
        // the landing point. A corner list that ran past the connection would therefore end with
        // some other point than the connection's.
        const float start[3] = { 0.5f, 0, 2.5f }, end[3] = { 11.5f, 0, 0.5f };
        dtPathCorridor corridor;
        SetUpCorridor(corridor, start, end);
        ASSERT_TRUE(corridor.containsPolyByRef(connection));
        float corners[3 * 8];
        unsigned char flags[8];
        dtPolyRef polys[8];
        int n = 0;
        corridor.findCorners(corners, flags, polys, &n, 8, &Query());
        ASSERT_GE(n, 1);
        EXPECT_EQ(flags[n - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION, DT_STRAIGHTPATH_OFFMESH_CONNECTION);
        EXPECT_EQ(polys[n - 1], connection);
        // The connection flag may appear on the last corner alone; an earlier one would mean the
        // list was not cut at the first connection.
        for (int i = 0; i + 1 < n; ++i)
            EXPECT_EQ(flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION, 0) << i;
    }

    TEST_F(PathCorridorTest, CrossingAConnectionNeedsAPolygonBeforeAndAfterIt)
    {
        const dtPolyRef connection = AddGapAndConnection();
        const float start[3] = { 0.5f, 0, 2.5f }, end[3] = { 11.5f, 0, 2.5f };
        dtPathCorridor corridor;
        SetUpCorridor(corridor, start, end);
        float s[3], e[3];
        // The crossing moves the agent to the far end e, and the polygons up to and including the
        // connection leave the corridor. The agent then stands beyond x = 8, on the second tile.
        ASSERT_TRUE(corridor.moveOverOffmeshConnection(connection, s, e, &Query()));
        EXPECT_FLOAT_EQ(corridor.getPos()[0], e[0]);
        EXPECT_GT(e[0], 8.0f);
        EXPECT_NE(corridor.getFirstPoly(), connection);

        const dtPolyRef before = PolyAt(3.5f, 2.5f), after = PolyAt(8.5f, 2.5f);
        // Two paths of two entries each: one has nothing in front of the connection, the other
        // nothing behind it. Without both neighbours the crossing is refused.
        const dtPolyRef first[] = { connection, after };
        const dtPolyRef last[] = { before, connection };
        for (const dtPolyRef* path : { first, last })
        {
            dtPathCorridor edge;
            ASSERT_TRUE(edge.init(m_Mesh, 8));
            // The reset gives a valid position on the near side, so the polygon list set next is
            // what makes the call fail.
            edge.reset(before, start);
            edge.setCorridor(end, &Query(), path, 2, false);
            EXPECT_FALSE(edge.moveOverOffmeshConnection(connection, s, e, &Query()));
        }
    }

    TEST_F(PathCorridorTest, MovingWithinTheSameColumnDoesNothing)
    {
        AddQuadGrid(1, 1, 4);
        const float start[3] = { 0.5f, 0, 0.5f }, end[3] = { 3.5f, 0, 3.5f };
        dtPathCorridor corridor;
        SetUpCorridor(corridor, start, end);
        // Same x and z as the start, only 0.7 higher. The move is ignored altogether, so the exact
        // comparison with 0 holds and the height is not taken over.
        const float higher[3] = { 0.5f, 0.7f, 0.5f };
        corridor.movePosition(higher, &Query(), &m_Filter);
        EXPECT_EQ(corridor.getPos()[1], 0.0f);
        // Now x changes as well, so the agent really moves. The 0.7 is dropped again, this time
        // because the new height comes from the polygon. The first polygon follows the agent while
        // the last one, under the target, stays.
        const float onward[3] = { 2.5f, 0.7f, 0.5f };
        corridor.movePosition(onward, &Query(), &m_Filter);
        EXPECT_FLOAT_EQ(corridor.getPos()[0], 2.5f);
        EXPECT_FLOAT_EQ(corridor.getPos()[1], 0.0f) << "on the polygon's surface";
        EXPECT_EQ(corridor.getFirstPoly(), PolyAt(2.5f, 0.5f));
        EXPECT_EQ(corridor.getLastPoly(), PolyAt(3.5f, 3.5f));
    }

    TEST(PathCorridorMerge, VisitedPolygonsJoinThePath)
    {
        struct Case
        {
            // Selects the merge function: 0 for start moved, 1 for end moved, anything else for
            // the start shortcut.
            int kind;
            Path path, visited, expected;
        };
        // In the first row polygon 2 is the furthest one shared by path and visited, so the result
        // starts there and 1 is gone. In the second the agent left 1 for 9, so 9 goes in front.
        // When nothing is shared, as with 7 and 8, the path stays as it was. A shortcut whose only
        // shared polygon is the first visited one, as in the last row, has nothing to replace.
        const Case kCases[] = {
            // Start moved: the visited polygons, newest first, then the path after the common one.
            { 0, { 1, 2, 3, 4 }, { 1, 2 }, { 2, 3, 4 } },
            { 0, { 1, 2, 3, 4 }, { 1, 9 }, { 9, 1, 2, 3, 4 } },
            { 0, { 1, 2, 3 }, { 7, 8 }, { 1, 2, 3 } },
            // End moved: the path up to the common one, then what was visited after it.
            { 1, { 1, 2, 3 }, { 3, 5, 6 }, { 1, 2, 3, 5, 6 } },
            { 1, { 1, 2, 3 }, { 2, 8 }, { 1, 2, 8 } },
            // Start shortcut: the visited polygons before the common one replace the path's start.
            { 2, { 1, 2, 3, 4 }, { 1, 7, 3 }, { 1, 7, 3, 4 } },
            { 2, { 1, 2, 3 }, { 1, 5 }, { 1, 2, 3 } },
        };
        for (const Case& c : kCases)
        {
            Path path = c.path;
            // The merges work in place and may lengthen the path, so the buffer gets the full
            // capacity of 16 while n still gives the real length. Afterwards it is cut to the
            // returned count for comparing.
            path.resize(16);
            const int n = int(c.path.size()), k = int(c.visited.size());
            int count = 0;
            if (c.kind == 0)
                count = dtMergeCorridorStartMoved(path.data(), n, 16, c.visited.data(), k);
            else if (c.kind == 1)
                count = dtMergeCorridorEndMoved(path.data(), n, 16, c.visited.data(), k);
            else
                count = dtMergeCorridorStartShortcut(path.data(), n, 16, c.visited.data(), k);
            path.resize(size_t(count));
            EXPECT_EQ(path, c.expected) << "kind " << c.kind << " case of " << c.path.size();
        }
        // Capacity bounds the start-moved result.
        Path small = { 1, 2, 3, 0 };
        // Unbounded, the result would be 8, 9, 1, 2, 3. With room for four entries the tail is
        // lost and the polygons nearest the agent stay.
        const Path visited = { 1, 9, 8 };
        EXPECT_EQ(dtMergeCorridorStartMoved(small.data(), 3, 4, visited.data(), 3), 4);
        EXPECT_EQ(small, (Path{ 8, 9, 1, 2 }));
    }

    class PathQueueTest : public PathCorridorTest
    {
    protected:
        // Asks for a path between opposite corners of a 16 by 16 unit grid, long enough that a few
        // iterations cannot finish it. The last argument leaves recording off.
        dtPathQueueRef RequestAcross(dtPathQueue& queue)
        {
            const float start[3] = { 0.5f, 0, 0.5f }, end[3] = { 15.5f, 0, 15.5f };
            return queue.request(PolyAt(0.5f, 0.5f), PolyAt(15.5f, 15.5f), start, end, &m_Filter, false);
        }
    };

    TEST_F(PathQueueTest, OneRequestAtATimeSearchedInSlices)
    {
        AddQuadGrid(4, 4, 4);
        dtPathQueue queue;
        ASSERT_TRUE(queue.init(32, 1024, m_Mesh));
        const dtPathQueueRef first = RequestAcross(queue);
        EXPECT_EQ(first, 1u);
        int used = 0;
        // The budget of 2 is used up completely and the search is still unfinished, which the next
        // two checks depend on.
        queue.update(2, &used);
        EXPECT_EQ(used, 2);
        EXPECT_TRUE(dtStatusInProgress(queue.getRequestStatus(first)));
        EXPECT_EQ(RequestAcross(queue), DT_PATHQ_INVALID) << "the slot is busy while searching";
        // Each update continues the same search where the last one stopped; the loop ends once the
        // status leaves "in progress".
        while (dtStatusInProgress(queue.getRequestStatus(first)))
            queue.update(5, &used);
        EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(first)));
        EXPECT_GT(queue.getRequestPathSize(first), 1);
        // Two further updates keep the result; the third drops it.
        queue.update(100, &used);
        EXPECT_EQ(used, 0);
        queue.update(100, &used);
        EXPECT_TRUE(dtStatusSucceed(queue.getRequestStatus(first)));
        queue.update(100, &used);
        EXPECT_EQ(queue.getRequestStatus(first), DT_FAILURE);
        // The reference follows directly on 1: the request refused above used up no number.
        EXPECT_EQ(RequestAcross(queue), 2u);
    }

    TEST_F(PathQueueTest, AStaleSearchHandsOutStampZero)
    {
        AddQuadGrid(4, 4, 4);
        dtPathQueue queue;
        // The first argument is the step by which the result buffer grows. A step of 2 forces it
        // to grow for this path.
        ASSERT_TRUE(queue.init(2, 1024, m_Mesh));
        const dtPathQueueRef ref = RequestAcross(queue);
        int used = 0;
        queue.update(1, &used);
        // Marked between two updates, while the search is running. The search still completes and
        // succeeds; only the stamp handed out with the result tells that it is stale.
        queue.setStaleInProgress(ref);
        queue.update(10000, &used);
        ASSERT_TRUE(dtStatusSucceed(queue.getRequestStatus(ref)));
        // Read before the result is fetched, because fetching frees the slot and the reference
        // then answers DT_FAILURE.
        const int size = queue.getRequestPathSize(ref);
        EXPECT_GT(size, 2) << "the buffer grew past its step of 2";
        std::vector<dtPolyRef> path(static_cast<size_t>(size), 0);
        int n = 0;
        float end[3];
        // Any value but 0, so that the later check shows the stamp was written.
        unsigned int stamp = 99;
        ASSERT_TRUE(dtStatusSucceed(queue.getPathResult(ref, path.data(), &n, end, &stamp, nullptr, size)));
        EXPECT_EQ(n, size);
        EXPECT_EQ(stamp, 0u);
        dtPathCorridor corridor;
        ASSERT_TRUE(corridor.init(m_Mesh, 32));
        corridor.setCorridor(end, &Query(), path.data(), n, false);
        corridor.setChangeStamp(stamp);
        EXPECT_TRUE(corridor.isPathStale());
        EXPECT_EQ(queue.getRequestStatus(ref), DT_FAILURE) << "fetched results free the slot";
    }

    TEST_F(PathQueueTest, RecordedSearchesKeepTheirNodesAndParents)
    {
        AddQuadGrid(2, 1, 2);
        dtPathQueue queue;
        ASSERT_TRUE(queue.init(32, 256, m_Mesh));
        const float start[3] = { 0.5f, 0, 0.5f }, end[3] = { 7.5f, 0, 0.5f };
        // The last argument turns recording on for this request, which is what fills the info
        // object when the result is fetched.
        const dtPathQueueRef ref = queue.request(PolyAt(0.5f, 0.5f), PolyAt(7.5f, 0.5f), start, end, &m_Filter, true);
        queue.update(1000, nullptr);
        dtPathQueryInfo info;
        dtPolyRef path[16];
        int n = 0;
        float e[3];
        unsigned int stamp;
        ASSERT_TRUE(dtStatusSucceed(queue.getPathResult(ref, path, &n, e, &stamp, &info, 16)));
        const dtPathQueryInfoRecord* record = info.getRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->startRef, path[0]);
        // Every polygon on the path was reached as a node of the search, so there are at least as
        // many nodes as path entries.
        EXPECT_GE(record->nodeCount, n);
        int roots = 0;
        for (int i = 0; i < record->nodeCount; ++i)
        {
            // A parent is an index into the same node list, or -1 for the node the search began
            // from.
            EXPECT_LT(record->parents[i], record->nodeCount);
            roots += record->parents[i] == -1 ? 1 : 0;
        }
        EXPECT_EQ(roots, 1) << "only the start node has no parent";
        dtPathQueryInfo copy;
        // The copy has to carry a record of its own contents, with the same node count.
        copy.copyFrom(info);
        ASSERT_NE(copy.getRecord(), nullptr);
        EXPECT_EQ(copy.getRecord()->nodeCount, record->nodeCount);
        EXPECT_EQ(copy.getRecord()->agentIdx, 0);
    }
}
