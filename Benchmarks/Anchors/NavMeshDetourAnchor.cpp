// The anchor of NavMeshPathBenchmark: Debian's Detour searching the scenario's
// polygons between the scenario's points. It links Detour alone and prints the
// microseconds per query, the complete paths and the corners found. Given "engine-rules"
// after the scenario, it runs the engine's search rules on Detour's mesh, pool and open
// list instead of Detour's own search: the heuristic from the closest point of the
// neighbour polygon to the end, each node placed on its portal, and so on. That run
// shows what those rules cost on Detour's own data structures.
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Benchmarks/Anchors/DetourQuadTiles.h"
#include "Benchmarks/NavMeshPathScenario.h"

namespace
{
    // The engine's search on Detour's structures; the path count, or 0 when nothing was found.
    class EngineRulesSearch
    {
    public:
        // The node pool needs a power of two for its hash size: 1000 nodes give 250, rounded up to
        // 256. The open list never outgrows maxNodes, since a node is pushed only while it isn't
        // already on it.
        EngineRulesSearch(const dtNavMesh& mesh, const dtNavMeshQuery& query, int maxNodes)
            : m_Mesh(mesh), m_Query(query), m_Pool(maxNodes, int(dtNextPow2(unsigned(maxNodes / 4)))), m_Open(maxNodes)
        {
        }

        // An A* search over polygons. Writes the path from start to end and returns its length; if
        // the end can't be reached, the path leads to the polygon found closest to it and complete
        // is false. The count in expanded is added to, not reset, so it sums over calls.
        int Find(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos, const dtQueryFilter& filter,
                 dtPolyRef* path, int maxPath, bool& complete, long& expanded)
        {
            complete = true;
            if (startRef == 0 || endRef == 0)
                return 0;
            if (startRef == endRef)
            {
                path[0] = startRef;
                return 1;
            }
            m_Pool.clear();
            m_Open.clear();
            float closest[3];
            m_Query.closestPointOnPoly(startRef, endPos, closest, nullptr);
            dtNode* start = m_Pool.getNode(startRef);
            dtVcopy(start->pos, startPos);
            // Pool indices start at 1, so 0 means no parent and ends the walk back along the path.
            start->pidx = 0;
            start->cost = 0;
            // The 0.999 keeps the estimate just under the straight distance.
            start->total = dtVdist(endPos, closest) * 0.999f;
            start->flags = DT_NODE_OPEN;
            m_Open.push(start);
            // The node with the smallest estimate so far, where a partial path will end.
            dtNode* lastBest = start;
            float lastBestCost = start->total;
            while (!m_Open.empty())
            {
                dtNode* best = m_Open.pop();
                best->flags = DT_NODE_CLOSED;
                ++expanded;
                // Tested when the end is popped, not when it is first seen, so a cheaper way into
                // it found in the meantime can still replace the first.
                if (best->id == endRef)
                {
                    lastBest = best;
                    break;
                }
                const dtMeshTile* tile = nullptr;
                const dtPoly* poly = nullptr;
                m_Mesh.getTileAndPolyByRefUnsafe(best->id, &tile, &poly);
                // The index is checked first because the pool returns null for 0. Knowing the
                // parent lets the loop skip the link straight back.
                const dtPolyRef parentRef = best->pidx != 0 ? m_Pool.getNodeAtIdx(best->pidx)->id : 0;
                const float bestCost = filter.getAreaCost(poly->getArea());
                for (unsigned int i = poly->firstLink; i != DT_NULL_LINK; i = tile->links[i].next)
                {
                    const dtLink& link = tile->links[i];
                    const dtPolyRef r = link.ref;
                    if (r == 0 || r == parentRef)
                        continue;
                    const dtMeshTile* rTile = nullptr;
                    const dtPoly* rPoly = nullptr;
                    m_Mesh.getTileAndPolyByRefUnsafe(r, &rTile, &rPoly);
                    if ((rPoly->flags & filter.getIncludeFlags()) == 0 || (rPoly->flags & filter.getExcludeFlags()) != 0)
                        continue;
                    // Finds the polygon's node or makes one with flags 0. A full pool gives null;
                    // that neighbour is skipped and the search goes on with the nodes it has.
                    dtNode* node = m_Pool.getNode(r);
                    if (node == nullptr)
                        continue;
                    // Only a new node is placed. One reached again from another polygon keeps its
                    // first position, and the new route is costed to that same point.
                    if (node->flags == 0)
                        PlaceOnPortal(tile, poly, link, best->pos, node->pos);
                    // The stretch is charged at the rate of the polygon being crossed: 3 m through
                    // an area of cost 2 adds 6.
                    const float g = best->cost + dtVdist(node->pos, best->pos) * bestCost;
                    float cost = g, heuristic = 0;
                    // The last leg, from the portal to the end position, is charged at the end
                    // polygon's rate. The estimate stays 0, so the end's total is its whole path
                    // cost.
                    if (r == endRef)
                        cost = g + dtVdist(endPos, node->pos) * filter.getAreaCost(rPoly->getArea());
                    else
                    {
                        m_Query.closestPointOnPolyBoundary(r, endPos, closest);
                        heuristic = dtVdist(endPos, closest) * 0.999f;
                    }
                    // Done before the cost test below, so a node counts as closest however dear
                    // the route to it. The end, with estimate 0, can't be displaced afterwards.
                    if (heuristic < lastBestCost)
                    {
                        lastBestCost = heuristic;
                        lastBest = node;
                    }
                    // A new node skips this test, as its total isn't set yet. A known one, open or
                    // closed, is taken up again only for a strictly lower total.
                    if (node->flags != 0 && cost + heuristic >= node->total)
                        continue;
                    node->pidx = m_Pool.getNodeIdx(best);
                    node->cost = cost;
                    node->total = cost + heuristic;
                    // The queue's modify only moves a node towards the front, which is enough
                    // because its total has just dropped.
                    if (node->flags & DT_NODE_OPEN)
                        m_Open.modify(node);
                    else
                    {
                        // Reached by new nodes and by closed ones that got cheaper; the latter go
                        // back on the list to be expanded again.
                        node->flags = DT_NODE_OPEN;
                        m_Open.push(node);
                    }
                }
            }
            complete = lastBest->id == endRef;
            // Parents lead from the end to the start, so the chain is counted first and then
            // written back to front. The array that main passes holds maxNodes entries, as many as
            // the pool has nodes, so the chain fits.
            int n = 0;
            for (dtNode* node = lastBest; node != nullptr; node = m_Pool.getNodeAtIdx(node->pidx))
                ++n;
            n = n < maxPath ? n : maxPath;
            int k = n;
            for (dtNode* node = lastBest; node != nullptr && k > 0; node = m_Pool.getNodeAtIdx(node->pidx))
                path[--k] = node->id;
            return n;
        }

    private:
        // The portal point nearest the parent's position, kept off the portal's ends.
        static void PlaceOnPortal(const dtMeshTile* tile, const dtPoly* poly, const dtLink& link, const float* from, float* pos)
        {
            // The link's edge runs from its vertex to the next, wrapping round: edge 3 of a quad
            // joins vertices 3 and 0.
            const float* v0 = &tile->verts[poly->verts[link.edge] * 3];
            const float* v1 = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
            float a[3], b[3];
            dtVcopy(a, v0);
            dtVcopy(b, v1);
            // A side of 0xff is a link inside the tile, which uses the whole edge. Across tiles
            // bmin and bmax give the shared part in 255ths: 51 and 204 narrow it to between 0.2
            // and 0.8 of the edge.
            if (link.side != 0xff && (link.bmin != 0 || link.bmax != 255))
            {
                dtVlerp(a, v0, v1, dtMax(link.bmin / 255.0f, 0.0f));
                dtVlerp(b, v0, v1, dtMin(link.bmax / 255.0f, 1.0f));
            }
            // Portals of a centimetre or less use their first end, which also keeps the division
            // below away from zero.
            if (dtVdistSqr(a, b) > 1e-4f)
            {
                float ab[3], ap[3];
                dtVsub(ab, b, a);
                dtVsub(ap, from, a);
                // Projects the position onto the portal and clamps the fraction: on a 2 m portal
                // the point stays between 0.1 m and 1.9 m from its start.
                dtVmad(pos, a, ab, dtClamp(dtVdot(ab, ap) / dtVdot(ab, ab), 0.05f, 0.95f));
            }
            else
                dtVcopy(pos, a);
        }

        // Held by reference, so the mesh and the query must outlive the search. The pool and open
        // list are its own, apart from those inside the query.
        const dtNavMesh& m_Mesh;
        const dtNavMeshQuery& m_Query;
        dtNodePool m_Pool;
        dtNodeQueue m_Open;
    };
}

int main(int argc, char** argv)
{
    NavMeshPathScenario s;
    // The mode word counts only as the seventh argument, after the six scenario values.
    const bool engineRules = argc == 8 && std::strcmp(argv[7], "engine-rules") == 0;
    if (argc >= 7)
    {
        s.tilesPerSide = std::atoi(argv[1]);
        s.quadsPerTile = std::atoi(argv[2]);
        s.tileSize = float(std::atof(argv[3]));
        s.queries = std::atoi(argv[4]);
        s.seed = unsigned(std::strtoul(argv[5], nullptr, 10));
        s.maxNodes = std::atoi(argv[6]);
    }
    dtNavMesh* mesh = DetourQuadTiles::BuildMesh(s.tilesPerSide, s.quadsPerTile, s.tileSize);
    if (mesh == nullptr)
        return 1;
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (dtStatusFailed(query->init(mesh, s.maxNodes)))
        return 1;
    dtQueryFilter filter;
    // Half sizes: a point snaps to a polygon within 0.5 m sideways and 2 m up or down.
    const float extents[3] = { 0.5f, 2.0f, 0.5f };
    std::vector<dtPolyRef> path(size_t(s.maxNodes));
    float corners[64 * 3];
    unsigned char cornerFlags[64];
    long expanded = 0;
    EngineRulesSearch rules(*mesh, *query, s.maxNodes);
    // One query from a to b, returning its number of corners. The path and corner buffers are
    // shared by all calls, so queries must run one at a time.
    NavMeshPathFigures figures = TimePathQueries(s, [&](const float* a, const float* b, bool& complete) {
        dtPolyRef startRef = 0, endRef = 0;
        float startPos[3], endPos[3];
        query->findNearestPoly(a, extents, &filter, &startRef, startPos);
        query->findNearestPoly(b, extents, &filter, &endRef, endPos);
        if (engineRules)
        {
            const int count = rules.Find(startRef, endRef, startPos, endPos, filter, path.data(), int(path.size()), complete, expanded);
            int cornerCount = 0;
            if (count > 0)
                query->findStraightPath(startPos, endPos, path.data(), count, corners, cornerFlags, nullptr, &cornerCount, 64);
            return cornerCount;
        }
        // The sliced search is used because it reports its iterations, which the plain findPath
        // doesn't. Each update runs up to 65535 of them, and the loop goes on until the search has
        // ended. If initialisation fails, the loop is skipped and the status check after
        // finalising returns 0 corners.
        dtStatus status = query->initSlicedFindPath(startRef, endRef, startPos, endPos, &filter);
        while (dtStatusInProgress(status))
        {
            int done = 0;
            status = query->updateSlicedFindPath(0xffff, &done);
            expanded += done;
        }
        int count = 0;
        status = query->finalizeSlicedFindPath(path.data(), &count, int(path.size()));
        if (dtStatusFailed(status) || count == 0)
            return 0;
        // Detour reports success for a path that stops short of the end as well; only this detail
        // bit tells the two apart.
        complete = !dtStatusDetail(status, DT_PARTIAL_RESULT);
        int cornerCount = 0;
        query->findStraightPath(startPos, endPos, path.data(), count, corners, cornerFlags, nullptr, &cornerCount, 64);
        return cornerCount;
    });
    // Counted here by the callback, in either mode, and put into the figures before printing.
    figures.expandedNodes = expanded;
    std::printf("%f %d %ld %ld\n", figures.microsecondsPerQuery, figures.complete, figures.corners, figures.expandedNodes);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    return 0;
}
