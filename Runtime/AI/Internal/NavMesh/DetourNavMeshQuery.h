/*
 * Couples one mesh with reusable search storage: two node pools, an open list and the state a
 * sliced search keeps between calls. The caller passes a dtQueryFilter, which decides by flag bits
 * which polygons may be entered and holds a cost per area. findLocalNeighbourhood runs on the
 * small pool, while findDistanceToWall takes over the main pool and the open list and ends by
 * clearing the sliced state, so it must not come between the steps of a path search. The point
 * queries work from the mesh alone and touch none of this storage.
 */
#pragma once

// Questions asked of one navigation mesh: the sliced A* search for a corridor of
// polygons, the point queries that map positions onto polygons, the straight path
// through a corridor, surface movement, raycasts and the local searches. One thread
// at a time per query object; the mesh is only read.

#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

class dtNodePool;
class dtNodeQueue;
struct dtNode;

class dtQueryFilter
{
public:
    dtQueryFilter();

    // One shared bit is enough: with mask 5, flags 4 pass and flags 2 do not. A polygon with no
    // flags fails whatever the mask, and mask 0 rejects everything.
    bool passFilter(unsigned int polyFlags) const { return (polyFlags & m_areaMask) != 0; }
    // The mask keeps the index inside the array even for a negative or too large area, which then
    // reads another area's slot. It wraps evenly only while DT_MAX_AREAS is a power of two.
    float getAreaCost(int area) const { return m_areaCost[area & (DT_MAX_AREAS - 1)]; }
    void setAreaCost(int area, float cost) { m_areaCost[area & (DT_MAX_AREAS - 1)] = cost; }
    unsigned int getAreaMask() const { return m_areaMask; }
    void setAreaMask(unsigned int mask) { m_areaMask = mask; }

private:
    float m_areaCost[DT_MAX_AREAS];
    unsigned int m_areaMask;
};

struct dtRaycastResult
{
    float t;
    // The 2D hit normal, x then z.
    float normal[2];
    float pathCost;
    dtPolyRef lastPoly;
    dtPolyRef blockingRef;
};

class dtNavMeshQuery
{
public:
    dtNavMeshQuery();
    ~dtNavMeshQuery();
    // Copying would leave two queries working over the same pools and open list through the raw
    // pointers below.
    dtNavMeshQuery(const dtNavMeshQuery&) = delete;
    dtNavMeshQuery& operator=(const dtNavMeshQuery&) = delete;

    dtStatus init(const dtNavMesh* nav, int maxNodes);
    const dtNavMesh* getAttachedNavMesh() const { return m_nav; }
    const dtNodePool* getNodePool() const { return m_nodePool; }

    // Path search.
    dtStatus initSlicedFindPath(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos,
                                const dtQueryFilter* filter);
    dtStatus updateSlicedFindPath(int maxIter, int* doneIters);
    dtStatus finalizeSlicedFindPath(int* pathCount);
    dtStatus finalizeSlicedFindPathPartial(int* pathCount, const dtPolyRef* existing, int existingSize);
    dtStatus getPath(dtPolyRef* path, int* pathCount, int maxPath);
    bool isInClosedList(dtPolyRef ref) const;

    // Point queries.
    dtStatus findNearestPoly(const float* center, const float* extents, const dtQueryFilter* filter, dtPolyRef* nearestRef,
                             float* nearestPt) const;
    dtStatus queryPolygons(const float* center, const float* extents, const dtQueryFilter* filter, dtPolyRef* polys, int* polyCount,
                           int maxPolys) const;
    dtStatus closestPointOnPoly(dtPolyRef ref, const float* pos, float* closest) const;
    dtStatus closestPointOnPolyBoundary(dtPolyRef ref, const float* pos, float* closest) const;
    dtStatus closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, dtPolyRef ref, const float* pos, float* closest) const;
    dtStatus getPolyHeight(dtPolyRef ref, const float* pos, float* height) const;
    dtStatus getPortalPoints(dtPolyRef from, dtPolyRef to, float* left, float* right) const;

    // Corridor geometry and surface movement.
    dtStatus findStraightPath(const float* startPos, const float* endPos, const dtPolyRef* path, int pathSize, float* straightPath,
                              unsigned char* straightPathFlags, dtPolyRef* straightPathRefs, int* straightPathCount,
                              int maxStraightPath) const;
    dtStatus moveAlongSurface(dtPolyRef startRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                              float* resultPos, dtPolyRef* visited, int* visitedCount, int maxVisitedSize) const;
    dtStatus raycast(dtPolyRef startRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                     dtRaycastResult* result, dtPolyRef* path, int* pathCount, int maxPath) const;

    // Local searches.
    dtStatus findLocalNeighbourhood(dtPolyRef startRef, const float* centerPos, float radius, const dtQueryFilter* filter,
                                    dtPolyRef* resultRef, dtPolyRef* resultParent, int* resultCount, int maxResult) const;
    // segmentVerts needs six floats per segment, so room for maxSegments * 6. segmentRefs may be
    // null, which also changes the result: only walls are then written.
    dtStatus getPolyWallSegments(dtPolyRef ref, const dtQueryFilter* filter, float* segmentVerts, dtPolyRef* segmentRefs,
                                 int* segmentCount, int maxSegments) const;
    // Not const, unlike the other local searches, because it resets m_query after reusing the main
    // pool. A sliced search in progress is lost and has to be started again.
    dtStatus findDistanceToWall(dtPolyRef startRef, const float* centerPos, const dtQueryFilter* filter, float* hitDist,
                                float* hitPos, float* hitNormal, unsigned int* hitFlags);

private:
    // The node pointers refer into a node pool, so they are stale once that pool is cleared.
    // Positions are held by value but the filter only by pointer: what it points at must stay
    // alive while this state is in use.
    struct dtQueryData
    {
        dtStatus status;
        dtNode* lastBestNode;
        dtNode* pathHead;
        float lastBestNodeCost;
        dtPolyRef startRef;
        dtPolyRef endRef;
        float startPos[3];
        float endPos[3];
        const dtQueryFilter* filter;
    };

    // Looks the flags up by reference on each call; filter is dereferenced unchecked and must not
    // be null.
    bool passFilter(dtPolyRef ref, const dtQueryFilter* filter) const { return filter->passFilter(m_nav->getPolyFlags(ref)); }
    void projectPointToPoly2D(const float* pos, const dtPoly* poly, const dtMeshTile* tile, float* closest) const;
    int getPolyVerts(dtPolyRef ref, float* verts) const;
    // The polygon a search node stands on, resolved once per expansion.
    struct SearchPoly
    {
        dtPolyRef ref;
        const dtMeshTile* tile;
        const dtPoly* poly;
        unsigned int flags;
        float cost;
    };
    bool resolveSearchPoly(dtPolyRef ref, const dtQueryFilter* filter, SearchPoly& out) const;
    void updateNeighbourLink(const dtLink& link, dtNode* bestNode, const SearchPoly& best, dtPolyRef parentRef);
    static void portalOfLink(const dtMeshTile* tile, const dtPoly* poly, const dtLink& link, float* left, float* right);
    // getPortalPoints between two ground polygons, the first already resolved and the second known to resolve.
    dtStatus getGroundPortalPoints(const dtMeshTile* fromTile, const dtPoly* fromPoly, dtPolyRef to, float* left, float* right) const;
    int reversePathTo(dtNode* node);
    void clearQuery();

    const dtNavMesh* m_nav;
    dtQueryData m_query;
    // Scratch nodes for findLocalNeighbourhood. Being separate from m_nodePool, they can be
    // cleared without disturbing a sliced search, and a const method can do so because only the
    // pointer is const there.
    dtNodePool* m_tinyNodePool;
    // Can be null, which findDistanceToWall checks before it starts.
    dtNodePool* m_nodePool;
    // Holds pointers to nodes of m_nodePool, so the two are cleared together.
    dtNodeQueue* m_openList;
};

dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes);
void dtFreeNavMeshQuery(dtNavMeshQuery* query);
