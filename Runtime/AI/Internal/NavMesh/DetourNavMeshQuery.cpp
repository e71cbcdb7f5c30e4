// The query object and its sliced A* search over polygons.
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include <cfloat>
#include <cstring>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"

namespace
{
    // Straight-line distance, scaled so that it never overestimates a unit-cost path.
    const float kHeuristicScale = 0.999f;
    // Size of the small pool that init creates even when maxNodes is 0.
    const int kTinyPoolNodes = 64;
    const int kTinyPoolBuckets = 32;

    // Constructs in memory from dtAlloc and reports a failed allocation as null. Such objects must
    // be released through DeleteNavObject, which pairs the destructor with dtFree.
    template<class T>
    T* NewNavObject()
    {
        void* memory = dtAlloc(int(sizeof(T)));
        return memory != nullptr ? new (memory) T() : nullptr;
    }

    template<class T>
    void DeleteNavObject(T*& object)
    {
        if (object == nullptr)
            return;
        object->~T();
        dtFree(object);
        object = nullptr;
    }

    // Replaces the state bits by success and keeps the details: in progress with DT_OUT_OF_NODES
    // becomes success with DT_OUT_OF_NODES.
    dtStatus SuccessWithDetails(dtStatus status) { return DT_SUCCESS | (status & DT_STATUS_DETAIL_MASK); }
}

dtQueryFilter::dtQueryFilter() : m_areaMask(0xffffffff)
{
    for (int i = 0; i < DT_MAX_AREAS; ++i)
        m_areaCost[i] = 1.0f;
}

dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes)
{
    dtNavMeshQuery* query = NewNavObject<dtNavMeshQuery>();
    if (query == nullptr)
        return nullptr;
    // A failed init may leave some of the pools allocated; the destructor releases whichever
    // exist.
    if (dtStatusFailed(query->init(nav, maxNodes)))
    {
        dtFreeNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

// The pointer is a copy, so the caller's own variable is not reset to null.
void dtFreeNavMeshQuery(dtNavMeshQuery* query)
{
    DeleteNavObject(query);
}

dtNavMeshQuery::dtNavMeshQuery() : m_nav(nullptr), m_tinyNodePool(nullptr), m_nodePool(nullptr), m_openList(nullptr)
{
    // A status of 0 means idle, which the finalisers and getPath treat as having no search.
    std::memset(&m_query, 0, sizeof(m_query));
}

dtNavMeshQuery::~dtNavMeshQuery()
{
    DeleteNavObject(m_tinyNodePool);
    DeleteNavObject(m_nodePool);
    DeleteNavObject(m_openList);
}

// With maxNodes 0 the query has no search pool, and a sliced search then succeeds only when start
// and end are the same polygon.
dtStatus dtNavMeshQuery::init(const dtNavMesh* nav, int maxNodes)
{
    // Below 4 nodes the bucket count would be 0; above 65535 an index would be the empty marker.
    if (nav == nullptr || maxNodes < 0 || (maxNodes > 0 && maxNodes < 4) || maxNodes > 65535)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nav = nav;
    m_tinyNodePool = NewNavObject<dtNodePool>();
    if (m_tinyNodePool == nullptr || !m_tinyNodePool->init(kTinyPoolNodes, kTinyPoolBuckets))
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    if (maxNodes == 0)
        return DT_SUCCESS;
    m_nodePool = NewNavObject<dtNodePool>();
    // About one bucket for four nodes, rounded up to a power of two: 100 nodes give 25 and so 32
    // buckets.
    if (m_nodePool == nullptr || !m_nodePool->init(maxNodes, int(dtNextPow2(unsigned(maxNodes / 4)))))
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    m_openList = NewNavObject<dtNodeQueue>();
    if (m_openList == nullptr || !m_openList->init(maxNodes))
        return DT_FAILURE | DT_OUT_OF_MEMORY;
    return DT_SUCCESS;
}

void dtNavMeshQuery::clearQuery()
{
    std::memset(&m_query, 0, sizeof(m_query));
}

// Starts a search that updateSlicedFindPath advances. The filter is kept by pointer, so it must
// outlive the search. Positions are copied.
dtStatus dtNavMeshQuery::initSlicedFindPath(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos,
                                            const dtQueryFilter* filter)
{
    clearQuery();
    // Set before the checks, so that after any early error return the later calls see a failed
    // query.
    m_query.status = DT_FAILURE;
    m_query.startRef = startRef;
    m_query.endRef = endRef;
    dtVcopy(m_query.startPos, startPos);
    dtVcopy(m_query.endPos, endPos);
    m_query.filter = filter;

    if (startRef == 0 || endRef == 0 || !m_nav->isValidPolyRef(startRef) || !m_nav->isValidPolyRef(endRef))
        return DT_FAILURE | DT_INVALID_PARAM;
    if (!passFilter(startRef, filter))
        return DT_FAILURE;
    // Needs no nodes, so it is settled before the pool is required; the finalisers and getPath
    // repeat this comparison for the same reason.
    if (startRef == endRef)
    {
        m_query.status = DT_SUCCESS;
        return DT_SUCCESS;
    }
    if (m_nodePool == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;

    m_nodePool->clear();
    m_openList->clear();
    float closest[3];
    // The estimate is made from the point of the polygon closest to the end, not from startPos,
    // matching how neighbours are estimated later.
    closestPointOnPoly(startRef, endPos, closest);
    const float h = dtVdist(endPos, closest) * kHeuristicScale;

    dtNode* startNode = m_nodePool->getNode(startRef);
    dtVcopy(startNode->pos, startPos);
    // Index 0 means no parent and ends the chain when the path is reversed.
    startNode->pidx = 0;
    startNode->cost = 0.0f;
    startNode->total = h;
    startNode->id = startRef;
    startNode->flags = DT_NODE_OPEN;
    m_openList->push(startNode);

    m_query.status = DT_IN_PROGRESS;
    // Set from the outset, so even a search stopped before its first step has a node to build a
    // path to.
    m_query.lastBestNode = startNode;
    m_query.lastBestNodeCost = h;
    return m_query.status;
}

// Gives polygons and off-mesh connections one form for the search. For a connection, tile and poly
// stay null, and callers use a null poly to tell the two apart. The other fields of out count only
// when this returns true.
bool dtNavMeshQuery::resolveSearchPoly(dtPolyRef ref, const dtQueryFilter* filter, SearchPoly& out) const
{
    out.ref = ref;
    out.tile = nullptr;
    out.poly = nullptr;
    if (dtNavMesh::isOffMeshRef(ref))
    {
        const dtOffMeshConnection* connection = m_nav->getOffMeshConnection(ref);
        if (connection == nullptr)
            return false;
        out.flags = connection->flags;
        // The exact comparison works because the mesh stores a negative modifier as precisely -1;
        // a modifier of 0 is a real, free cost.
        out.cost = connection->costModifier != -1.0f ? connection->costModifier : filter->getAreaCost(connection->area);
        return true;
    }
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &out.tile, &out.poly)))
        return false;
    out.flags = out.poly->flags;
    out.cost = filter->getAreaCost(out.poly->area);
    return true;
}

void dtNavMeshQuery::portalOfLink(const dtMeshTile* tile, const dtPoly* poly, const dtLink& link, float* left, float* right)
{
    const float* v0 = &tile->verts[poly->verts[link.edge] * 3];
    // The modulo closes the polygon: edge 3 of a quad runs from vertex 3 to vertex 0.
    const float* v1 = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
    dtVcopy(left, v0);
    dtVcopy(right, v1);
    // A tile-border link covering part of its edge narrows the portal to that part.
    if (link.side != DT_LINK_INTERNAL && (link.bmin != 0 || link.bmax != 255))
    {
        // The link limits are fractions of 255 along the edge: bmin 51 and bmax 204 leave the part
        // from 0.2 to 0.8.
        const float s = 1.0f / 255.0f;
        dtVlerp(left, v0, v1, dtMax(link.bmin * s, 0.0f));
        dtVlerp(right, v0, v1, dtMin(link.bmax * s, 1.0f));
    }
}

// Tries to reach one neighbour through bestNode, and opens or improves its node if that is
// cheaper. Going straight back to the parent is skipped. The filter runs before a node is
// requested, so refused polygons use up no pool space.
void dtNavMeshQuery::updateNeighbourLink(const dtLink& link, dtNode* bestNode, const SearchPoly& best, dtPolyRef parentRef)
{
    const dtPolyRef neighbourRef = link.ref;
    if (neighbourRef == 0 || neighbourRef == parentRef)
        return;
    const dtQueryFilter* filter = m_query.filter;
    // A neighbour that vanished reads as flags 0 and fails the filter.
    SearchPoly neighbour;
    if (!resolveSearchPoly(neighbourRef, filter, neighbour) || !filter->passFilter(neighbour.flags))
        return;
    dtNode* neighbourNode = m_nodePool->getNode(neighbourRef);
    if (neighbourNode == nullptr)
    {
        // Only this neighbour is dropped. The search goes on with the nodes it has, and the detail
        // bit survives into the final status.
        m_query.status |= DT_OUT_OF_NODES;
        return;
    }
    // Flags of 0 mark a node that has not been opened yet.
    if (neighbourNode->flags == 0)
    {
        // A node keeps the position of its first visit: the portal point nearest the parent.
        float left[3], right[3];
        if (best.poly != nullptr && neighbour.poly != nullptr)
            portalOfLink(best.tile, best.poly, link, left, right);
        else if (dtStatusFailed(getPortalPoints(bestNode->id, neighbourRef, left, right)))
            return;
        // Also keeps the division below away from zero, since the squared length of the edge is
        // this same value.
        if (dtVdistSqr(left, right) > 1e-4f)
        {
            float edge[3], toBest[3];
            dtVsub(edge, right, left);
            dtVsub(toBest, bestNode->pos, left);
            // The clamp keeps the point off the portal's corners: if the parent projects to -0.3
            // on a portal 2 units wide, t becomes 0.05 and the point lies 0.1 from the left end.
            const float t = dtClamp(dtVdot(edge, toBest) / dtVdot(edge, edge), 0.05f, 0.95f);
            dtVmad(neighbourNode->pos, left, edge, t);
        }
        else
            dtVcopy(neighbourNode->pos, left);
    }

    // The stretch between the two points is charged at the rate of the polygon being left: a cost
    // so far of 3, a distance of 4 and a rate of 2 give 11.
    const float g = bestNode->cost + dtVdist(neighbourNode->pos, bestNode->pos) * best.cost;
    float cost, heuristic;
    if (neighbourRef == m_query.endRef)
    {
        // The end polygon also pays for the last stretch to endPos at its own rate, so its total
        // is the full path cost and nothing is left to estimate.
        cost = g + dtVdist(m_query.endPos, neighbourNode->pos) * neighbour.cost;
        heuristic = 0.0f;
    }
    else
    {
        float closest[3];
        if (neighbour.poly != nullptr)
            projectPointToPoly2D(m_query.endPos, neighbour.poly, neighbour.tile, closest);
        else if (dtStatusFailed(closestPointOnPolyBoundary(neighbourRef, m_query.endPos, closest)))
            return;
        heuristic = dtVdist(m_query.endPos, closest) * kHeuristicScale;
        cost = g;
    }
    // Remembers the node estimated closest to the end, which becomes the target of a partial path
    // if the end is not reached.
    if (heuristic < m_query.lastBestNodeCost)
    {
        m_query.lastBestNodeCost = heuristic;
        m_query.lastBestNode = neighbourNode;
    }
    const float total = cost + heuristic;
    if ((neighbourNode->flags & DT_NODE_OPEN) && total >= neighbourNode->total)
        return;
    // A closed node is opened again when a cheaper way to it turns up, so being closed is not
    // final.
    if ((neighbourNode->flags & DT_NODE_CLOSED) && total >= neighbourNode->total)
        return;

    neighbourNode->id = neighbourRef;
    neighbourNode->pidx = m_nodePool->getNodeIdx(bestNode);
    neighbourNode->cost = cost;
    // The total must be stored before the queue is touched, because the queue orders nodes by it.
    neighbourNode->total = total;
    neighbourNode->flags &= ~DT_NODE_CLOSED;
    if (neighbourNode->flags & DT_NODE_OPEN)
        m_openList->modify(neighbourNode);
    else
    {
        neighbourNode->flags |= DT_NODE_OPEN;
        m_openList->push(neighbourNode);
    }
}

// Expands at most maxIter nodes and can be called again while the status is in progress. The early
// returns before the loop leave doneIters untouched.
dtStatus dtNavMeshQuery::updateSlicedFindPath(int maxIter, int* doneIters)
{
    if (!dtStatusInProgress(m_query.status))
        return m_query.status;
    // The mesh may have changed since the previous slice, so both references are checked again.
    if (!m_nav->isValidPolyRef(m_query.startRef) || !m_nav->isValidPolyRef(m_query.endRef))
    {
        m_query.status = DT_FAILURE;
        return DT_FAILURE;
    }
    int iter = 0;
    while (iter < maxIter && !m_openList->empty())
    {
        ++iter;
        dtNode* bestNode = m_openList->pop();
        bestNode->flags &= ~DT_NODE_OPEN;
        bestNode->flags |= DT_NODE_CLOSED;

        const dtPolyRef bestRef = bestNode->id;
        // The end counts as reached when its node is popped, not when it is first seen, so a
        // cheaper way found in between can still replace its parent.
        if (bestRef == m_query.endRef)
        {
            m_query.lastBestNode = bestNode;
            m_query.status = SuccessWithDetails(m_query.status);
            if (doneIters != nullptr)
                *doneIters = iter;
            return m_query.status;
        }
        SearchPoly best;
        if (!resolveSearchPoly(bestRef, m_query.filter, best))
        {
            m_query.status = DT_FAILURE;
            if (doneIters != nullptr)
                *doneIters = iter;
            return m_query.status;
        }
        dtPolyRef parentRef = 0;
        if (bestNode->pidx != 0)
        {
            parentRef = m_nodePool->getNodeAtIdx(bestNode->pidx)->id;
            if (!m_nav->isValidPolyRef(parentRef))
            {
                m_query.status = DT_FAILURE;
                if (doneIters != nullptr)
                    *doneIters = iter;
                return m_query.status;
            }
        }
        // The connection lookup cannot give null here: poly is null only for a connection that
        // resolveSearchPoly has just found.
        const unsigned int firstLink = best.poly != nullptr ? best.tile->polyLinks[best.poly - best.tile->polys]
                                                           : m_nav->getOffMeshConnection(bestRef)->firstLink;
        for (const dtLink* link = m_nav->getLink(firstLink); link != nullptr; link = m_nav->getNextLink(link))
            updateNeighbourLink(*link, bestNode, best, parentRef);
    }
    // Out of polygons before the end: the finaliser reports the path to the best node as partial.
    if (m_openList->empty())
        m_query.status = SuccessWithDetails(m_query.status);
    if (doneIters != nullptr)
        *doneIters = iter;
    return m_query.status;
}

// Turns the parent links from node back to the start into forward links, and returns the number of
// nodes. For A, B, C at indices 1, 2, 3 with parents 0, 1, 2, the links become 2, 3, 0 and
// pathHead is A. The parent links are lost, so this is to be done once for a search.
int dtNavMeshQuery::reversePathTo(dtNode* node)
{
    // Negative area costs could close a loop of parents; no chain is longer than the pool.
    dtNode* prev = nullptr;
    int count = 0;
    const int limit = m_nodePool->getMaxNodes();
    while (node != nullptr && count < limit)
    {
        dtNode* next = m_nodePool->getNodeAtIdx(node->pidx);
        node->pidx = m_nodePool->getNodeIdx(prev);
        prev = node;
        node = next;
        ++count;
    }
    m_query.pathHead = prev;
    return count;
}

// Ends the search and prepares the path for getPath. It may be called while the search is still in
// progress: the path then leads to the best node so far, and the new status stops further updates.
dtStatus dtNavMeshQuery::finalizeSlicedFindPath(int* pathCount)
{
    *pathCount = 0;
    // An idle query has no search to finish.
    if (dtStatusFailed(m_query.status) || m_query.status == 0)
    {
        clearQuery();
        return DT_FAILURE;
    }
    if (m_query.startRef == m_query.endRef)
    {
        *pathCount = 1;
        return SuccessWithDetails(m_query.status);
    }
    if (m_query.lastBestNode->id != m_query.endRef)
        m_query.status |= DT_PARTIAL_RESULT;
    *pathCount = reversePathTo(m_query.lastBestNode);
    m_query.status = SuccessWithDetails(m_query.status);
    return m_query.status;
}

// Ends the search with a path to the furthest polygon of an existing path that has a node in the
// pool. If there is none, it fails without changing the query, so finalizeSlicedFindPath can still
// be used.
dtStatus dtNavMeshQuery::finalizeSlicedFindPathPartial(int* pathCount, const dtPolyRef* existing, int existingSize)
{
    *pathCount = 0;
    if (existingSize == 0)
        return DT_FAILURE;
    if (dtStatusFailed(m_query.status) || m_query.status == 0)
    {
        clearQuery();
        return DT_FAILURE;
    }
    if (m_query.startRef == m_query.endRef)
    {
        *pathCount = 1;
        return SuccessWithDetails(m_query.status);
    }
    dtNode* node = nullptr;
    // Runs from the far end backwards, so the first hit is the one furthest along the existing
    // path.
    for (int i = existingSize - 1; i >= 0 && node == nullptr; --i)
        node = m_nodePool->findNode(existing[i]);
    if (node == nullptr)
        return DT_FAILURE;
    *pathCount = reversePathTo(node);
    m_query.status = SuccessWithDetails(m_query.status);
    return m_query.status;
}

// Copies the path from start to target and then resets the query, so a path can be fetched once. A
// finaliser must have run before, as it sets pathHead. With room for 2 of 3 nodes, the first two
// are written and DT_BUFFER_TOO_SMALL is reported.
dtStatus dtNavMeshQuery::getPath(dtPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (dtStatusFailed(m_query.status) || m_query.status == 0)
    {
        clearQuery();
        return DT_FAILURE;
    }
    int n = 0;
    if (m_query.startRef == m_query.endRef)
    {
        if (maxPath > 0)
            path[n++] = m_query.startRef;
        else
            m_query.status |= DT_BUFFER_TOO_SMALL;
    }
    else
    {
        if (m_query.pathHead == nullptr)
            return DT_FAILURE;
        // Room for exactly the path is enough: only a node left unwritten makes the buffer too small.
        for (dtNode* node = m_query.pathHead; node != nullptr; node = m_nodePool->getNodeAtIdx(node->pidx))
        {
            if (n >= maxPath)
            {
                m_query.status |= DT_BUFFER_TOO_SMALL;
                break;
            }
            path[n++] = node->id;
        }
    }
    // Saved first, because clearQuery wipes the status.
    const dtStatus details = m_query.status & DT_STATUS_DETAIL_MASK;
    clearQuery();
    *pathCount = n;
    return DT_SUCCESS | details;
}

// Reads the node pool, which clearQuery leaves alone, so it still answers after getPath. A node
// that was opened again does not count as closed until it is popped once more.
bool dtNavMeshQuery::isInClosedList(dtPolyRef ref) const
{
    if (m_nodePool == nullptr)
        return false;
    const dtNode* node = m_nodePool->findNode(ref);
    return node != nullptr && (node->flags & DT_NODE_CLOSED) != 0;
}
