/*
 * Tests dtNavMeshQuery directly on small hand-built meshes: sliced path search, corners, nearest
 * polygons, heights, surface moves, rays, neighbourhoods and walls. FindPath runs a search through
 * its required order of init, update, finalise and getPath, and StraightPath turns the resulting
 * polygons into corners. Most expected values follow from the grid's geometry. For a larger mesh
 * with holes, costs and connections, ReferenceSearch works out the polygon path a second way, and
 * the query must return the same list. The fixture's mesh, filter and query are shared by the
 * helpers, so a test's filter settings apply to its later calls.
 */
#include <algorithm>
#include <random>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"
#include "Runtime/AI/Tests/NavMeshTestSupport.h"

namespace
{
    // Room for a found path. The largest mesh here has at most 144 quads and two connections, so a
    // path without repeats fits.
    const int kMaxPath = 256;

    class NavMeshQueryTest : public NavMeshTest
    {
    protected:
        // The status combines getPath's result with the out-of-nodes bit of the search; polys runs
        // from the start polygon to the last one reached.
        struct PathResult
        {
            dtStatus status = 0;
            std::vector<dtPolyRef> polys;
        };

        // Runs one whole search. Without a query of its own it uses the fixture's; the start and
        // end polygons are looked up on the fixture's mesh in either case, so a query passed in
        // must belong to that mesh.
        PathResult FindPath(const float* start, const float* end, int maxIterations = 0xffff, dtNavMeshQuery* query = nullptr)
        {
            dtNavMeshQuery& q = query != nullptr ? *query : Query();
            PathResult result;
            // PolyAt takes x, z and then the height, hence the order 0, 2, 1.
            const dtPolyRef startRef = PolyAt(start[0], start[2], start[1]);
            const dtPolyRef endRef = PolyAt(end[0], end[2], end[1]);
            result.status = q.initSlicedFindPath(startRef, endRef, start, end, &m_Filter);
            // A search that init has already finished or refused is not stepped.
            if (dtStatusInProgress(result.status))
                result.status = q.updateSlicedFindPath(maxIterations, nullptr);
            if (dtStatusFailed(result.status))
                return result;
            // Kept aside because the two calls below overwrite the status, and the out-of-nodes
            // bit from the search would be lost.
            const dtStatus searched = result.status;
            int count = 0;
            result.status = q.finalizeSlicedFindPath(&count);
            // Sized to the full room for getPath to write into, then cut to the count it reports.
            result.polys.resize(kMaxPath);
            result.status = q.getPath(result.polys.data(), &count, kMaxPath) | (searched & DT_OUT_OF_NODES);
            result.polys.resize(size_t(count));
            return result;
        }

        // Parallel arrays with one entry per corner, except points, which holds three floats per
        // corner: points[3] is the x of the second corner and points[5] its z.
        struct Corners
        {
            dtStatus status = 0;
            std::vector<float> points;
            std::vector<unsigned char> flags;
            std::vector<dtPolyRef> refs;
            int Count() const { return int(flags.size()); }
        };

        // The buffers are made for maxCorners and then cut to the corners written, so comparing
        // whole vectors compares the results alone. The status is left for the caller to check.
        Corners StraightPath(const float* start, const float* end, const std::vector<dtPolyRef>& path, int maxCorners = 32)
        {
            Corners corners;
            corners.points.resize(size_t(maxCorners) * 3);
            corners.flags.resize(size_t(maxCorners));
            corners.refs.resize(size_t(maxCorners));
            int count = 0;
            corners.status = Query().findStraightPath(start, end, path.data(), int(path.size()), corners.points.data(),
                                                      corners.flags.data(), corners.refs.data(), &count, maxCorners);
            corners.flags.resize(size_t(count));
            corners.refs.resize(size_t(count));
            corners.points.resize(size_t(count) * 3);
            return corners;
        }

        // Adds a connection and returns its reference. A cost of -1 means that the filter's cost
        // for the area is charged; other values are charged themselves.
        dtPolyRef Connect(const float* start, const float* end, float cost, unsigned char area = 0)
        {
            dtOffMeshConnectionParams params = {};
            dtVcopy(params.startPos, start);
            dtVcopy(params.endPos, end);
            params.width = 0.5f;
            params.costModifier = cost;
            params.direction = 1;
            params.area = area;
            // Area n has flag bit n, so area 3 gives flag 8, and the filter's area mask works on
            // connections as it does on quads.
            params.flags = 1u << area;
            return m_Mesh->addOffMeshConnection(&params);
        }

        // A 3×3 grid of 2-unit quads on tile (0, 0) keeping only the listed quads (index = row × 3 + column).
        void AddPartialGrid(std::initializer_list<int> kept, int areaOfFourth = -1)
        {
            // Sets up a mesh for 6-unit tiles first, so tests call this instead of adding to a
            // mesh they already have.
            InitMesh(MakeNavParams(6.0f));
            NavTileDescription description = MakeQuadGridTile(0, 0, 6.0f, 3);
            std::vector<NavTilePolygon> polygons;
            for (int index : kept)
                polygons.push_back(description.polygons[size_t(index)]);
            // Position 3 in the list of kept quads, not quad 3 of the grid; the list needs at
            // least four entries. With { 0, 1, 2, 5 } it is quad 5 that gets the area, and its
            // reference is the tile's base with index 3.
            if (areaOfFourth >= 0)
                polygons[3].area = (unsigned char)areaOfFourth;
            description.polygons = polygons;
            AddTile(description);
        }
    };

    TEST_F(NavMeshQueryTest, StartAndEndInOnePolygonIsAOnePolygonPath)
    {
        // One tile by one, 4 units wide, with 2 quads a side: both points lie in the quad from 0
        // to 2.
        AddQuadGrid(1, 1, 4.0f, 2);
        const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 1.5f, 0, 1.5f };
        const PathResult path = FindPath(a, b);
        EXPECT_EQ(path.status, DT_SUCCESS);
        ASSERT_EQ(path.polys.size(), 1u);
        const Corners corners = StraightPath(a, b, path.polys);
        EXPECT_EQ(corners.flags, (std::vector<unsigned char>{ DT_STRAIGHTPATH_START, DT_STRAIGHTPATH_END }));
        // One corner only when start and end are one point.
        const Corners single = StraightPath(a, a, path.polys);
        EXPECT_EQ(single.flags, (std::vector<unsigned char>{ DT_STRAIGHTPATH_END }));
    }

    TEST_F(NavMeshQueryTest, AStraightCorridorGivesStartAndEnd)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 7.5f, 0, 0.5f };
        const PathResult path = FindPath(a, b);
        EXPECT_EQ(path.status, DT_SUCCESS);
        // Two tiles of two quads each lie in a row from x = 0 to 8, and the path crosses the
        // border between the tiles at x = 4.
        ASSERT_EQ(path.polys.size(), 4u);
        EXPECT_EQ(path.polys.front(), PolyAt(a[0], a[2]));
        EXPECT_EQ(path.polys.back(), PolyAt(b[0], b[2]));
        const Corners corners = StraightPath(a, b, path.polys);
        EXPECT_EQ(corners.status, DT_SUCCESS);
        ASSERT_EQ(corners.Count(), 2);
        EXPECT_FLOAT_EQ(corners.points[3], 7.5f);
    }

    TEST_F(NavMeshQueryTest, APathAroundACornerTurnsThere)
    {
        // The bottom row and the right column of the grid, an L. The direct line from (1, 1) to
        // (5, 5) would cross the missing middle quad, so the path turns at that quad's corner, x =
        // 4 and z = 2.
        AddPartialGrid({ 0, 1, 2, 5, 8 });
        const float a[3] = { 1, 0, 1 }, b[3] = { 5, 0, 5 };
        const PathResult path = FindPath(a, b);
        ASSERT_EQ(path.status, DT_SUCCESS);
        EXPECT_EQ(path.polys.size(), 5u);
        const Corners corners = StraightPath(a, b, path.polys);
        ASSERT_EQ(corners.Count(), 3);
        // A plain turn has no flags; start, end and connection entries do.
        EXPECT_EQ(corners.flags[1], 0);
        EXPECT_FLOAT_EQ(corners.points[3], 4.0f);
        EXPECT_FLOAT_EQ(corners.points[5], 2.0f);
        // The end corner leads into no further polygon, so its reference is zero.
        EXPECT_EQ(corners.refs[2], 0u);

        // Being cut is a success with a detail bit. The last corner written is the turn, not the
        // end of the path.
        const Corners cut = StraightPath(a, b, path.polys, 2);
        EXPECT_EQ(cut.status, DT_SUCCESS | DT_BUFFER_TOO_SMALL);
        ASSERT_EQ(cut.Count(), 2);
        EXPECT_FLOAT_EQ(cut.points[3], 4.0f);
    }

    // Comparisons with NaN are false, so a corner search that waits for one to become true could
    // go on for ever. The test is passed by returning at all, with a success status and no more
    // corners than there is room for.
    TEST_F(NavMeshQueryTest, AStraightPathToAPointThatComparesWithNothingEnds)
    {
        AddPartialGrid({ 0, 1, 2, 5, 8 });
        const float a[3] = { 1, 0, 1 }, b[3] = { 5, 0, 5 };
        // The corridor comes from valid ends; NaN enters only in the later call.
        const PathResult path = FindPath(a, b);
        ASSERT_EQ(path.polys.size(), 5u);
        const float nan = __builtin_nanf("");
        const float lost[3] = { nan, 0, nan };
        const Corners corners = StraightPath(lost, b, path.polys);
        EXPECT_TRUE(dtStatusSucceed(corners.status));
        EXPECT_LE(corners.Count(), 32);
    }

    TEST_F(NavMeshQueryTest, AnUnreachableEndGivesAPartialPathToTheNearestPolygon)
    {
        // Tile (1, 0) is left out, which leaves a gap from x = 4 to 8.
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 2));
        AddTile(MakeQuadGridTile(2, 0, 4.0f, 2));
        const float a[3] = { 1, 0, 1 }, b[3] = { 9, 0, 1 };
        const PathResult path = FindPath(a, b);
        EXPECT_EQ(path.status, DT_SUCCESS | DT_PARTIAL_RESULT);
        ASSERT_FALSE(path.polys.empty());
        // The quad from x = 2 to 4 at the gap's edge, the closest one to x = 9 that can be
        // reached.
        EXPECT_EQ(path.polys.back(), PolyAt(3, 1));
    }

    TEST_F(NavMeshQueryTest, SearchLimitsShowInTheStatus)
    {
        InitMesh(MakeNavParams(8.0f));
        // 64 quads of 1 unit. From corner to corner a path needs at least 15 of them, far more
        // than the pool of 4 nodes below can hold.
        AddQuadGrid(1, 1, 8.0f, 8);
        const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 7.5f, 0, 7.5f };
        // Too few nodes: the search narrows and says so.
        dtNavMeshQuery* small = dtAllocNavMeshQuery(m_Mesh, 4);
        ASSERT_NE(small, nullptr);
        const PathResult starved = FindPath(a, b, 0xffff, small);
        EXPECT_TRUE(dtStatusSucceed(starved.status));
        EXPECT_TRUE(dtStatusDetail(starved.status, DT_OUT_OF_NODES));
        // The test owns this query and frees it; FindPath only borrows it.
        dtFreeNavMeshQuery(small);

        // An iteration limit leaves the search in progress; finalising gives the best path so far.
        const dtPolyRef startRef = PolyAt(a[0], a[2]);
        ASSERT_EQ(Query().initSlicedFindPath(startRef, PolyAt(b[0], b[2]), a, b, &m_Filter), DT_IN_PROGRESS);
        int done = 0;
        // The second argument reports the iterations done in this call, here the whole limit of 2.
        EXPECT_EQ(Query().updateSlicedFindPath(2, &done), DT_IN_PROGRESS);
        EXPECT_EQ(done, 2);
        int count = 0;
        EXPECT_EQ(Query().finalizeSlicedFindPath(&count), DT_SUCCESS | DT_PARTIAL_RESULT);
        EXPECT_GE(count, 2);
        // The room is exactly the count from finalising, so no buffer bit may appear beside the
        // partial bit.
        std::vector<dtPolyRef> polys(static_cast<size_t>(count), 0);
        EXPECT_EQ(Query().getPath(polys.data(), &count, count), DT_SUCCESS | DT_PARTIAL_RESULT);
        EXPECT_EQ(polys[0], startRef);

        // Invalid sizes make no query.
        EXPECT_EQ(dtAllocNavMeshQuery(m_Mesh, 3), nullptr);
        EXPECT_EQ(dtAllocNavMeshQuery(m_Mesh, 65536), nullptr);
    }

    TEST_F(NavMeshQueryTest, GetPathWithRoomForExactlyThePathIsNotCut)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const float a[3] = { 0.5f, 0, 0.5f }, b[3] = { 7.5f, 0, 0.5f };
        // The path has four polygons: room for 4 must not set the buffer bit, room for 3 must.
        for (int room : { 4, 3 })
        {
            // Each round needs a new search, since getPath ends the one it reads.
            ASSERT_EQ(Query().initSlicedFindPath(PolyAt(a[0], a[2]), PolyAt(b[0], b[2]), a, b, &m_Filter), DT_IN_PROGRESS);
            EXPECT_EQ(Query().updateSlicedFindPath(100, nullptr), DT_SUCCESS);
            // A finished search gives the same answer again without work.
            int done = -1;
            EXPECT_EQ(Query().updateSlicedFindPath(100, &done), DT_SUCCESS);
            // The counter keeps its -1, which shows that a finished search does not write it.
            EXPECT_EQ(done, -1);
            int count = 0;
            ASSERT_EQ(Query().finalizeSlicedFindPath(&count), DT_SUCCESS);
            ASSERT_EQ(count, 4);
            dtPolyRef polys[4] = {};
            const dtStatus status = Query().getPath(polys, &count, room);
            EXPECT_EQ(count, room);
            EXPECT_EQ(status, room == 4 ? DT_SUCCESS : DT_SUCCESS | DT_BUFFER_TOO_SMALL) << room;
            // The search is over.
            EXPECT_EQ(Query().getPath(polys, &count, room), DT_FAILURE);
        }
    }

    TEST_F(NavMeshQueryTest, TheFilterGuardsStartAndEnd)
    {
        AddPartialGrid({ 0, 1, 2, 5 }, 1);
        const float a[3] = { 1, 0, 1 }, b[3] = { 5, 0, 3 };
        // The mask is set after the mesh is built, so the quad exists and is linked but may not be
        // entered.
        m_Filter.setAreaMask(1); // area 1 carries flag 2: the fourth quad is closed
        const dtPolyRef startRef = PolyAt(a[0], a[2]);
        // Put together by hand from the tile's base reference and the polygon's index: the fourth
        // kept quad has index 3.
        const dtPolyRef endRef = m_Mesh->getTileRefAt(1, 0, 0) | 3;
        // A start that the filter refuses is a plain failure, while a reference of zero is also
        // reported as an invalid parameter.
        EXPECT_EQ(Query().initSlicedFindPath(endRef, startRef, b, a, &m_Filter), DT_FAILURE);
        EXPECT_EQ(Query().initSlicedFindPath(0, startRef, b, a, &m_Filter), DT_FAILURE | DT_INVALID_PARAM);
        // A refused end does not stop the search from starting. It ends partial, with the three
        // open quads of the bottom row.
        ASSERT_EQ(Query().initSlicedFindPath(startRef, endRef, a, b, &m_Filter), DT_IN_PROGRESS);
        EXPECT_EQ(Query().updateSlicedFindPath(100, nullptr), DT_SUCCESS);
        int count = 0;
        EXPECT_EQ(Query().finalizeSlicedFindPath(&count), DT_SUCCESS | DT_PARTIAL_RESULT);
        EXPECT_EQ(count, 3);

        // The partial finaliser ends at the furthest polygon of an existing path that the search saw.
        ASSERT_EQ(Query().initSlicedFindPath(startRef, endRef, a, b, &m_Filter), DT_IN_PROGRESS);
        Query().updateSlicedFindPath(100, nullptr);
        const dtPolyRef base = m_Mesh->getTileRefAt(1, 0, 0);
        // The closed polygon at index 3 was not reached, but index 1 was, so the result ends there
        // and has the two polygons 0 and 1.
        const dtPolyRef existing[3] = { base | 0, base | 1, base | 3 };
        EXPECT_EQ(Query().finalizeSlicedFindPathPartial(&count, existing, 3), DT_SUCCESS);
        EXPECT_EQ(count, 2);
        // Without an existing path there is nothing to end on, and the call fails.
        EXPECT_EQ(Query().finalizeSlicedFindPathPartial(&count, existing, 0), DT_FAILURE);
    }

    TEST_F(NavMeshQueryTest, OffMeshConnectionsAreChargedTheirModifier)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const float a[3] = { 1, 0, 1 }, b[3] = { 7, 0, 1 };
        struct Case { float modifier; float areaCost; bool taken; };
        // Walking costs about 6 for the 6 units between the ends. Modifier 0 makes the connection
        // free whatever its area costs, and modifier 100 makes it about 600. With -1 the area cost
        // decides: 0 takes the connection, 100 avoids it.
        const Case kCases[] = { { 0.0f, 100.0f, true }, { 100.0f, 1.0f, false }, { -1.0f, 0.0f, true }, { -1.0f, 100.0f, false } };
        for (const Case& c : kCases)
        {
            // The mesh is kept over the cases, so the last connection has to go or the search
            // could still use it.
            m_Mesh->clearAllOffMeshConnection();
            const dtPolyRef connection = Connect(a, b, c.modifier, 3);
            m_Filter.setAreaCost(3, c.areaCost);
            const PathResult path = FindPath(a, b);
            EXPECT_EQ(path.status, DT_SUCCESS);
            const bool taken = std::find(path.polys.begin(), path.polys.end(), connection) != path.polys.end();
            EXPECT_EQ(taken, c.taken) << c.modifier << " " << c.areaCost;
        }
    }

    // The search as its rules read, through the general lookups only (portals, boundary points
    // and area costs asked of the mesh by reference), on the query's own pool and open list.
    class ReferenceSearch
    {
    public:
        // Keeps references, not copies: mesh, query and filter must outlive this object, and later
        // changes to the filter's costs take effect in the next search.
        ReferenceSearch(const dtNavMesh& nav, const dtNavMeshQuery& query, const dtQueryFilter& filter) : m_Nav(nav), m_Query(query), m_Filter(filter)
        {
            // The pool must have room for each polygon and connection the search can touch,
            // because Find uses the nodes it gets without checking them.
            m_Pool.init(4096, 1024);
            m_Open.init(4096);
        }

        // An A* search that returns the polygons from start to end, or to the polygon nearest to
        // the end if the end cannot be reached. The order of its tie-breaks matters, because the
        // caller compares the path polygon by polygon.
        std::vector<dtPolyRef> Find(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos)
        {
            if (startRef == endRef)
                return { startRef };
            // Node flags and queue entries from the last search must go, since flags of zero are
            // what mark a node as new.
            m_Pool.clear();
            m_Open.clear();
            float closest[3];
            m_Query.closestPointOnPoly(startRef, endPos, closest);
            dtNode* start = m_Pool.getNode(startRef);
            dtVcopy(start->pos, startPos);
            // The estimate starts from the start polygon's point closest to the end, not from the
            // start position. The factor 0.999 keeps it just below the straight distance.
            start->total = dtVdist(endPos, closest) * 0.999f;
            start->flags = DT_NODE_OPEN;
            m_Open.push(start);
            // The polygon with the lowest estimate so far, on which the path ends if the end is
            // not reached.
            dtNode* lastBest = start;
            float lastBestCost = start->total;
            while (!m_Open.empty())
            {
                dtNode* best = m_Open.pop();
                best->flags = DT_NODE_CLOSED;
                // Tested when the node leaves the queue, not when it is first seen, so a cheaper
                // way into the end polygon can still replace an earlier one.
                if (best->id == endRef)
                {
                    lastBest = best;
                    break;
                }
                // Index 0 means no parent, as for the start node.
                const dtPolyRef parentRef = best->pidx != 0 ? m_Pool.getNodeAtIdx(best->pidx)->id : 0;
                for (const dtLink* link = m_Nav.getFirstLink(best->id); link != nullptr; link = m_Nav.getNextLink(link))
                {
                    const dtPolyRef r = link->ref;
                    // Skips empty links, the way straight back, and polygons the filter refuses.
                    if (r == 0 || r == parentRef || !m_Filter.passFilter(m_Nav.getPolyFlags(r)))
                        continue;
                    dtNode* node = m_Pool.getNode(r);
                    // A node gets its position when it is first opened and keeps it, even if a
                    // cheaper way through another edge is found later.
                    if (node->flags == 0)
                    {
                        float a[3], b[3];
                        if (dtStatusFailed(m_Query.getPortalPoints(best->id, r, a, b)))
                            continue;
                        // On an edge longer than 0.01 the position is the nearest point to the
                        // current one, held between 5% and 95% of the edge. On an edge 2 long, a
                        // nearest point at the very start moves in by 0.1. The two portal points
                        // of a connection coincide; taking the first avoids dividing by a length
                        // of zero.
                        if (dtVdistSqr(a, b) > 1e-4f)
                        {
                            float ab[3], ap[3];
                            dtVsub(ab, b, a);
                            dtVsub(ap, best->pos, a);
                            dtVmad(node->pos, a, ab, dtClamp(dtVdot(ab, ap) / dtVdot(ab, ab), 0.05f, 0.95f));
                        }
                        else
                            dtVcopy(node->pos, a);
                    }
                    // The step is charged at the rate of the polygon being left, not the one being
                    // entered.
                    const float g = best->cost + dtVdist(node->pos, best->pos) * AreaCost(best->id);
                    float cost = g, heuristic = 0.0f;
                    if (r == endRef)
                        cost = g + dtVdist(endPos, node->pos) * AreaCost(r);
                    else
                    {
                        if (dtStatusFailed(m_Query.closestPointOnPolyBoundary(r, endPos, closest)))
                            continue;
                        heuristic = dtVdist(endPos, closest) * 0.999f;
                    }
                    // Compares estimates, not total costs, and comes before the cost check below.
                    // On a tie the first polygon stays.
                    if (heuristic < lastBestCost)
                    {
                        lastBestCost = heuristic;
                        lastBest = node;
                    }
                    // A known node changes only for a strictly lower total. This includes closed
                    // nodes, which are opened again below.
                    if (node->flags != 0 && cost + heuristic >= node->total)
                        continue;
                    node->pidx = m_Pool.getNodeIdx(best);
                    node->cost = cost;
                    node->total = cost + heuristic;
                    // A node still in the queue is moved to its new place; pushing it again would
                    // put it in twice.
                    if (node->flags & DT_NODE_OPEN)
                        m_Open.modify(node);
                    else
                    {
                        node->flags = DT_NODE_OPEN;
                        m_Open.push(node);
                    }
                }
            }
            std::vector<dtPolyRef> path;
            // Follows the parents back from the last polygon. The start's parent index of 0 gives
            // no node and ends the loop, and the list is then turned round.
            for (dtNode* node = lastBest; node != nullptr; node = m_Pool.getNodeAtIdx(node->pidx))
                path.push_back(node->id);
            std::reverse(path.begin(), path.end());
            return path;
        }

    private:
        // A connection's modifier takes the place of its area's cost unless it is -1. With the
        // settings of the test below, one connection is charged 4 per unit and the other 0.5.
        float AreaCost(dtPolyRef ref) const
        {
            if (dtNavMesh::isOffMeshRef(ref))
            {
                const dtOffMeshConnection* c = m_Nav.getOffMeshConnection(ref);
                return c->costModifier != -1.0f ? c->costModifier : m_Filter.getAreaCost(c->area);
            }
            return m_Filter.getAreaCost(m_Nav.getPolyArea(ref));
        }

        const dtNavMesh& m_Nav;
        const dtNavMeshQuery& m_Query;
        const dtQueryFilter& m_Filter;
        dtNodePool m_Pool;
        dtNodeQueue m_Open;
    };

    TEST_F(NavMeshQueryTest, PathsAndCornersAreThoseOfTheSearchAsItsRulesRead)
    {
        // 4×4 tiles of 3×3 quads with holes, a costly area, an unwalkable area and two connections.
        InitMesh(MakeNavParams(6.0f));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                NavTileDescription description = MakeQuadGridTile(x, y, 6.0f, 3);
                std::vector<NavTilePolygon> polygons;
                for (size_t i = 0; i < description.polygons.size(); ++i)
                {
                    NavTilePolygon polygon = description.polygons[i];
                    // The quad's number in the whole grid of 12 by 12. Tile (1, 2) and quad 5 give
                    // row 7 and column 5, thus cell 89, which stays a plain quad.
                    const int cell = (y * 3 + int(i) / 3) * 12 + x * 3 + int(i) % 3;
                    // Left out of the tile, so these cells are holes: cell 3 by the first rule,
                    // cell 5 by the second.
                    if (cell % 7 == 3 || cell % 11 == 5)
                        continue;
                    if (cell % 5 == 1)
                        polygon.area = 2;
                    // Comes after the area 2 rule and wins where both apply: cell 56 ends up in
                    // area 4.
                    if (cell % 13 == 4)
                        polygon.area = 4;
                    polygons.push_back(polygon);
                }
                description.polygons = polygons;
                AddTile(description);
            }
        m_Filter.setAreaCost(2, 3.5f);
        // Every flag but that of area 4 passes, so those quads are present but closed.
        m_Filter.setAreaMask(~(1u << 4));
        // The four ends have to lie on quads that were kept. (23, 13), for example, is row 6 and
        // column 11, cell 83.
        const float c0[3] = { 1, 0, 1 }, c1[3] = { 23, 0, 13 }, c2[3] = { 13, 0, 23 }, c3[3] = { 5, 0, 19 };
        Connect(c0, c1, -1.0f, 3);
        Connect(c2, c3, 0.5f, 3);
        m_Filter.setAreaCost(3, 4.0f);

        ReferenceSearch reference(*m_Mesh, Query(), m_Filter);
        // The fixed seed repeats the same pairs from run to run, so a query number in a failure
        // message can be looked up again. The braces below fix the order in which x and z are
        // drawn.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(0.1f, 23.9f);
        int compared = 0, partial = 0, longest = 0;
        for (int i = 0; i < 300; ++i)
        {
            const float a[3] = { coordinate(random), 0, coordinate(random) };
            const float b[3] = { coordinate(random), 0, coordinate(random) };
            const dtPolyRef startRef = PolyAt(a[0], a[2]), endRef = PolyAt(b[0], b[2]);
            // The point fell into a hole.
            if (startRef == 0 || endRef == 0)
                continue;
            const PathResult path = FindPath(a, b);
            ASSERT_TRUE(dtStatusSucceed(path.status)) << i;
            const std::vector<dtPolyRef> expected = reference.Find(startRef, endRef, a, b);
            // The whole list must agree, partial paths included. The assertion stops at the first
            // query that differs.
            ASSERT_EQ(path.polys, expected) << "query " << i;
            const Corners corners = StraightPath(a, b, path.polys);
            const Corners expectedCorners = StraightPath(a, b, expected);
            EXPECT_EQ(corners.points, expectedCorners.points) << i;
            EXPECT_EQ(corners.flags, expectedCorners.flags) << i;
            ++compared;
            partial += (path.status & DT_PARTIAL_RESULT) != 0 ? 1 : 0;
            longest = std::max(longest, int(path.polys.size()));
        }
        // Guards against a test that passes for lack of work: enough pairs must hit the mesh, some
        // must be cut off from each other, and at least one path must be long.
        EXPECT_GT(compared, 200);
        EXPECT_GT(partial, 0) << "some ends lie in islands";
        EXPECT_GT(longest, 20);
    }

    TEST_F(NavMeshQueryTest, StraightPathMarksTheEntryOfAConnection)
    {
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 2));
        AddTile(MakeQuadGridTile(2, 0, 4.0f, 2));
        const float entry[3] = { 3, 0, 1 }, exit[3] = { 9, 0, 1 };
        const dtPolyRef connection = Connect(entry, exit, -1.0f);
        const float a[3] = { 1, 0, 1 }, b[3] = { 11, 0, 1 };
        const PathResult path = FindPath(a, b);
        ASSERT_EQ(path.status, DT_SUCCESS);
        // Two quads, the connection, and two quads beyond the gap; the connection is the only way
        // across.
        ASSERT_EQ(path.polys.size(), 5u);
        EXPECT_EQ(path.polys[2], connection);
        const Corners corners = StraightPath(a, b, path.polys);
        // The entry at x = 3 is flagged and has the connection's reference, so a follower can tell
        // where to leave the surface. The exit at x = 9 is a plain corner.
        EXPECT_EQ(corners.flags, (std::vector<unsigned char>{ DT_STRAIGHTPATH_START, DT_STRAIGHTPATH_OFFMESH_CONNECTION, 0, DT_STRAIGHTPATH_END }));
        EXPECT_EQ(corners.refs[1], connection);
        EXPECT_FLOAT_EQ(corners.points[3], 3.0f);
        EXPECT_FLOAT_EQ(corners.points[6], 9.0f);

        // A path whose start lies on the entry: the entry is the corner after the start.
        const std::vector<dtPolyRef> fromEntry(path.polys.begin() + 1, path.polys.end());
        const Corners onEntry = StraightPath(entry, b, fromEntry);
        ASSERT_GE(onEntry.Count(), 2);
        // Start and entry are the same point, and its corner is marked as the entry instead of as
        // the start.
        EXPECT_EQ(onEntry.flags[0], DT_STRAIGHTPATH_OFFMESH_CONNECTION);

        // A vanished polygon ends the straight path on the last one reachable.
        m_Mesh->removeTile(m_Mesh->getTileRefAt(1, 2, 0), nullptr, nullptr);
        // The path still lists polygons of the removed tile. Their references no longer resolve,
        // which shows as a partial result and not as a failure.
        const Corners broken = StraightPath(a, b, path.polys);
        EXPECT_TRUE(dtStatusDetail(broken.status, DT_PARTIAL_RESULT));
    }

    TEST_F(NavMeshQueryTest, NearestPolygonAndClosestPoints)
    {
        AddQuadGrid(1, 1, 4.0f, 2, 2.0f);
        const float extents[3] = { 2, 4, 2 };
        // The mesh lies at height 2, so this point is 3 above it, within the vertical extent of 4.
        const float above[3] = { 1, 5, 1 };
        dtPolyRef ref = 0;
        float nearest[3];
        EXPECT_EQ(Query().findNearestPoly(above, extents, &m_Filter, &ref, nearest), DT_SUCCESS);
        EXPECT_NE(ref, 0u);
        EXPECT_FLOAT_EQ(nearest[0], 1);
        EXPECT_FLOAT_EQ(nearest[1], 2);
        EXPECT_FLOAT_EQ(nearest[2], 1);

        // Beside the mesh, the nearest point is on the border at x = 0.
        const float outside[3] = { -1, 2, 1 };
        EXPECT_EQ(Query().findNearestPoly(outside, extents, &m_Filter, &ref, nearest), DT_SUCCESS);
        EXPECT_FLOAT_EQ(nearest[0], 0);
        EXPECT_FLOAT_EQ(nearest[2], 1);

        const float nowhere[3] = { 50, 0, 50 };
        // Set to 9 to show that a search that finds nothing still writes the point as zero. It
        // reports success, so callers must look at the reference.
        nearest[0] = 9;
        EXPECT_EQ(Query().findNearestPoly(nowhere, extents, &m_Filter, &ref, nearest), DT_SUCCESS);
        EXPECT_EQ(ref, 0u);
        EXPECT_EQ(nearest[0], 0.0f);

        dtPolyRef polys[2];
        int count = 0;
        const float centre[3] = { 2, 2, 2 };
        // The box touches all four quads but there is room for two. The count stops at the room,
        // and the status stays plain success without a buffer bit.
        EXPECT_EQ(Query().queryPolygons(centre, extents, &m_Filter, polys, &count, 2), DT_SUCCESS);
        EXPECT_EQ(count, 2);

        // Just outside every detail triangle the height comes from the nearest triangle edge.
        float height = 0;
        const float edge[3] = { 2.00001f, 0, 1 };
        // The point's own height of 0 plays no part; the result of 2 comes from the mesh.
        EXPECT_EQ(Query().getPolyHeight(PolyAt(1, 1, 2), edge, &height), DT_SUCCESS);
        EXPECT_FLOAT_EQ(height, 2.0f);
        EXPECT_EQ(Query().getPolyHeight(dtNavMesh::encodePolyId(9, 0, 0), edge, &height), DT_FAILURE | DT_INVALID_PARAM);
    }

    TEST_F(NavMeshQueryTest, ConnectionEndsAsPointsAndHeights)
    {
        AddQuadGrid(2, 1, 4.0f, 2);
        const float a[3] = { 1, 0, 1 }, b[3] = { 7, 0, 1 };
        const dtPolyRef connection = Connect(a, b, -1.0f);
        float closest[3];
        // Three units from either end.
        const float midway[3] = { 4, 0, 1 };
        ASSERT_EQ(Query().closestPointOnPoly(connection, midway, closest), DT_SUCCESS);
        EXPECT_FLOAT_EQ(closest[0], 7.0f); // a tie goes to the end

        float left[3], right[3];
        // The way from a quad into a connection is a point, not an edge: left and right are both
        // the connection's start.
        ASSERT_EQ(Query().getPortalPoints(PolyAt(1, 1), connection, left, right), DT_SUCCESS);
        EXPECT_FLOAT_EQ(left[0], 1.0f);
        EXPECT_FLOAT_EQ(right[0], 1.0f);

        // Both ends in one place: the height is the ends' own, not a division by zero.
        const dtPolyRef point = Connect(a, a, -1.0f);
        // Starts at a value the call cannot return here, so a result of 0 must have been written.
        float height = -7;
        ASSERT_EQ(Query().getPolyHeight(point, a, &height), DT_SUCCESS);
        EXPECT_EQ(height, 0.0f);
    }

    TEST_F(NavMeshQueryTest, MovingAlongTheSurface)
    {
        AddQuadGrid(1, 1, 4.0f, 2);
        const dtPolyRef start = PolyAt(1, 1);
        const float from[3] = { 1, 0, 1 };
        struct Case { float target[3]; float result[3]; int visited; };
        // A move inside the mesh, one stopped by the border at x = 4, and one stopped at z = 0
        // without leaving the first quad.
        const Case kCases[] = { { { 3, 0, 1 }, { 3, 0, 1 }, 2 }, { { 5, 0, 1 }, { 4, 0, 1 }, 2 }, { { 1, 0, -3 }, { 1, 0, 0 }, 1 } };
        for (const Case& c : kCases)
        {
            float result[3];
            dtPolyRef visited[8];
            int count = 0;
            EXPECT_EQ(Query().moveAlongSurface(start, from, c.target, &m_Filter, result, visited, &count, 8), DT_SUCCESS);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(result[axis], c.result[axis], 1e-5f) << c.target[0] << "," << c.target[2];
            ASSERT_EQ(count, c.visited);
            EXPECT_EQ(visited[0], start);
            // The last polygon visited is the one that holds the result: beyond x = 2 the right
            // quad, else the left one.
            EXPECT_EQ(visited[count - 1], PolyAt(c.result[0] > 2 ? 3.0f : 1.0f, 1));
        }
        float result[3];
        dtPolyRef visited[1];
        int count = 0;
        const float target[3] = { 3, 0, 1 };
        // Too little room for the visited polygons still counts as success; the list is cut and
        // the status says so.
        EXPECT_EQ(Query().moveAlongSurface(start, from, target, &m_Filter, result, visited, &count, 1), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(Query().moveAlongSurface(0, from, target, &m_Filter, result, visited, &count, 1), DT_FAILURE | DT_INVALID_PARAM);
    }

    TEST_F(NavMeshQueryTest, RaycastsAcrossTheMesh)
    {
        // The fourth kept quad is the middle one, x and z from 2 to 4. It has index 3 and area 1,
        // which the mask below closes.
        AddPartialGrid({ 0, 1, 2, 4 }, 1);
        const dtPolyRef base = m_Mesh->getTileRefAt(1, 0, 0);
        m_Filter.setAreaMask(1);
        struct Case { const char* what; float from[3]; float to[3]; float t; float normalX, normalZ; dtPolyRef last, blocking; int visited; };
        // t is the part of the way covered. Leaving at x = 6 on the way from 1 to 9 gives 5 / 8 =
        // 0.625, and stopping at z = 2 between 1 and 3 gives 0.5. The blocking reference is zero
        // at the mesh's border, the refused polygon where one stops the ray, and the last polygon
        // itself when the ray ends inside. The refused polygon is not counted as visited.
        const Case kCases[] = {
            { "ends inside", { 1, 0, 1 }, { 3, 0, 1 }, 1.0f, 0, 0, base | 1, base | 1, 2 },
            { "leaves through a boundary edge", { 1, 0, 1 }, { 9, 0, 1 }, 0.625f, -1, 0, base | 2, 0, 3 },
            { "stopped by a refused polygon", { 3, 0, 1 }, { 3, 0, 3 }, 0.5f, 0, -1, base | 1, base | 3, 1 },
        };
        for (const Case& c : kCases)
        {
            dtRaycastResult hit;
            dtPolyRef visited[8];
            int count = 0;
            const dtPolyRef start = PolyAt(c.from[0], c.from[2]);
            EXPECT_EQ(Query().raycast(start, c.from, c.to, &m_Filter, &hit, visited, &count, 8), DT_SUCCESS) << c.what;
            EXPECT_FLOAT_EQ(hit.t, c.t) << c.what;
            EXPECT_FLOAT_EQ(hit.normal[0], c.normalX) << c.what;
            // The normal has two parts, x and then z, so index 1 is z.
            EXPECT_FLOAT_EQ(hit.normal[1], c.normalZ) << c.what;
            EXPECT_EQ(hit.lastPoly, c.last) << c.what;
            EXPECT_EQ(hit.blockingRef, c.blocking) << c.what;
            EXPECT_EQ(count, c.visited) << c.what;
        }
        const float from[3] = { 1, 0, 1 };
        const dtPolyRef start = PolyAt(1, 1);
        dtRaycastResult hit;
        int count = 0;
        dtPolyRef visited[1];
        const float far[3] = { 5, 0, 1 };
        EXPECT_EQ(Query().raycast(start, from, far, &m_Filter, &hit, visited, &count, 1), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
        EXPECT_EQ(Query().raycast(0, from, far, &m_Filter, &hit, nullptr, nullptr, 0), DT_FAILURE | DT_INVALID_PARAM);
    }

    TEST_F(NavMeshQueryTest, LocalNeighbourhood)
    {
        AddQuadGrid(1, 1, 4.0f, 2);
        const dtPolyRef start = PolyAt(1, 1);
        dtPolyRef refs[8], parents[8];
        int count = 0;
        const float centre[3] = { 1, 0, 1 };
        // A radius of zero still gives the start polygon, with no parent.
        EXPECT_EQ(Query().findLocalNeighbourhood(start, centre, 0.0f, &m_Filter, refs, parents, &count, 8), DT_SUCCESS);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(refs[0], start);
        EXPECT_EQ(parents[0], 0u);
        // A radius of 5 reaches the whole 4 by 4 tile, thus all four quads.
        EXPECT_EQ(Query().findLocalNeighbourhood(start, centre, 5.0f, &m_Filter, refs, parents, &count, 8), DT_SUCCESS);
        EXPECT_EQ(count, 4);
        // The parents may be left out, and room for nothing is reported by the buffer bit with a
        // count of zero.
        EXPECT_EQ(Query().findLocalNeighbourhood(start, centre, 5.0f, &m_Filter, refs, nullptr, &count, 0), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
        EXPECT_EQ(count, 0);
    }

    TEST_F(NavMeshQueryTest, WallSegmentsOfBorderAndInteriorEdges)
    {
        AddTile(MakeQuadGridTile(0, 0, 4.0f, 1));
        NavTileDescription half = MakeQuadGridTile(1, 0, 4.0f, 1);
        // The eastern polygon covers only z from 0 to 2, so half of the western quad's edge at x =
        // 4 opens onto it and the other half is wall.
        half.polygons[0].corners = { 4, 0, 0, 4, 0, 2, 8, 0, 2, 8, 0, 0 };
        AddTile(half);
        const dtPolyRef west = PolyAt(1, 1), east = PolyAt(6, 1);
        float segments[16 * 6];
        dtPolyRef refs[16];
        int count = 0;
        EXPECT_EQ(Query().getPolyWallSegments(west, &m_Filter, segments, refs, &count, 16), DT_SUCCESS);
        // Three whole outer edges, plus the edge at x = 4 split into a portal and a wall.
        ASSERT_EQ(count, 5);
        int portals = 0;
        for (int i = 0; i < count; ++i)
            if (refs[i] == east)
            {
                ++portals;
                // A segment is six floats, two points of three, so offsets 2 and 5 are the z
                // values of its ends.
                EXPECT_NEAR(segments[i * 6 + 2], 2.0f, 0.02f);
                EXPECT_NEAR(segments[i * 6 + 5], 0.0f, 1e-6f);
            }
        EXPECT_EQ(portals, 1);
        // Without an array for references the portals are left out, which leaves the four walls.
        EXPECT_EQ(Query().getPolyWallSegments(west, &m_Filter, segments, nullptr, &count, 16), DT_SUCCESS);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(Query().getPolyWallSegments(west, &m_Filter, segments, nullptr, &count, 2), DT_SUCCESS | DT_BUFFER_TOO_SMALL);
        EXPECT_EQ(count, 2);

        // An interior edge to a refused polygon: a wall without references, a portal with them.
        InitMesh(MakeNavParams(4.0f));
        // Cleared so that Query() cannot hand back the query bound to the former mesh.
        m_Query = nullptr;
        AddPartialGrid({ 0, 1, 2, 4 }, 1);
        m_Filter.setAreaMask(1);
        const dtPolyRef middle = PolyAt(3, 1);
        EXPECT_EQ(Query().getPolyWallSegments(middle, &m_Filter, segments, nullptr, &count, 16), DT_SUCCESS);
        // The outer edge at z = 0 and the edge to the refused quad. The edges to the open quads on
        // either side are portals and are not listed.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(Query().getPolyWallSegments(middle, &m_Filter, segments, refs, &count, 16), DT_SUCCESS);
        // Now the two portals are listed as well, and the edge to the refused quad comes with that
        // quad's reference.
        EXPECT_EQ(count, 4);
        EXPECT_NE(std::find(refs, refs + count, m_Mesh->getTileRefAt(1, 0, 0) | 3), refs + count);
    }

    TEST_F(NavMeshQueryTest, DistanceToTheNearestWall)
    {
        NavTileDescription description = MakeQuadGridTile(0, 0, 4.0f, 1);
        NavTilePolygon strip;
        description.polygons[0].corners = { 0, 0, 0, 0, 0, 2, 2, 0, 2, 2, 0, 0 };
        // A strip 0.2 wide that shares the edge at x = 2 and lists its corners in the same turning
        // order as the first polygon.
        strip.corners = { 2, 0, 0, 2, 0, 2, 2.2f, 0, 2, 2.2f, 0, 0 };
        strip.area = 1;
        description.polygons.push_back(strip);
        AddTile(description);

        float distance, hit[3], normal[3];
        unsigned int flags = 0;
        // The shared edge is only 0.1 away but is no wall. The search goes on into the strip and
        // finds the border at x = 2.2, 0.3 away, well before the walls at z = 0 and z = 2, each 1
        // away.
        const float centre[3] = { 1.9f, 0, 1 };
        ASSERT_EQ(Query().findDistanceToWall(PolyAt(1, 1), centre, &m_Filter, &distance, hit, normal, &flags), DT_SUCCESS);
        EXPECT_NEAR(distance, 0.3f, 1e-5f);
        EXPECT_NEAR(hit[0], 2.2f, 1e-5f);
        // Points from the wall back to the centre.
        EXPECT_FLOAT_EQ(normal[0], -1.0f);
        EXPECT_EQ(flags, 2u); // the strip's wall, not the start polygon's

        // On the wall itself there is no direction: the normal is zero, not a division by zero.
        const float onWall[3] = { 0, 0, 1 };
        ASSERT_EQ(Query().findDistanceToWall(PolyAt(1, 1), onWall, &m_Filter, &distance, hit, normal, &flags), DT_SUCCESS);
        EXPECT_EQ(distance, 0.0f);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[2], 0.0f);
    }
}
