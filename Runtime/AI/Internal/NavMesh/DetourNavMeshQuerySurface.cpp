// Corridor geometry: the straight path through a polygon corridor, movement along the
// surface and raycasts across it.
#include <cfloat>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"

namespace
{
    // Sizes the queue array on the stack in moveAlongSurface. Once it is full, a further neighbour
    // is marked closed but not queued, so the search doesn't spread from it.
    const int kMaxSearchQueue = 48;
    // Also the stride of the neighbour table: the slots of edge j start at j * 4, so edge 2 owns
    // entries 8 to 11, and a 0 entry is an empty slot.
    const int kMaxNeighboursPerEdge = 4;
    // Malformed meshes can make two polygons hand a ray back and forth without progress.
    const int kMaxRaycastSteps = 1 << 16;

    // A write cursor over the caller's arrays; it owns none of them. Points take three floats per
    // vertex, while flags and refs may each be null when the caller doesn't want them.
    struct StraightPathOutput
    {
        float* points;
        unsigned char* flags;
        dtPolyRef* refs;
        int count;
        int max;
    };

    // DT_IN_PROGRESS while the funnel may go on; otherwise the status to return.
    dtStatus AppendVertex(const float* pos, unsigned char flags, dtPolyRef ref, StraightPathOutput& out)
    {
        // A vertex that matches the previous one is merged: only its flags and reference are
        // replaced. This works even when the buffer is full and reports progress whatever the
        // flags are.
        if (out.count > 0 && dtVequal(&out.points[(out.count - 1) * 3], pos))
        {
            if (out.flags != nullptr)
                out.flags[out.count - 1] = flags;
            if (out.refs != nullptr)
                out.refs[out.count - 1] = ref;
            return DT_IN_PROGRESS;
        }
        if (out.count >= out.max)
            return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
        dtVcopy(&out.points[out.count * 3], pos);
        if (out.flags != nullptr)
            out.flags[out.count] = flags;
        if (out.refs != nullptr)
            out.refs[out.count] = ref;
        ++out.count;
        // Filling the last slot counts as running out, and this is tested before the end flag.
        // With max 3 and two vertices stored, the third is written and the result still carries
        // DT_BUFFER_TOO_SMALL, even if that vertex was the end.
        if (out.count >= out.max)
            return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
        if (flags == DT_STRAIGHTPATH_END)
            return DT_SUCCESS;
        return DT_IN_PROGRESS;
    }

    // A zero reference stands for the end position: the funnel stores 0 for a side set by the last
    // polygon, which has no successor in the path.
    unsigned char CornerFlags(dtPolyRef ref, bool offMesh)
    {
        if (ref == 0)
            return DT_STRAIGHTPATH_END;
        return offMesh ? DT_STRAIGHTPATH_OFFMESH_CONNECTION : 0;
    }
}

// Pulls a string through the corridor. From an apex, the left and right sides of a funnel narrow
// portal by portal; when one side crosses the other, the crossed side's point becomes a corner and
// the new apex, and the walk resumes from the portal that set it. The caller's point buffer must
// hold 3 * maxStraightPath floats.
dtStatus dtNavMeshQuery::findStraightPath(const float* startPos, const float* endPos, const dtPolyRef* path, int pathSize,
                                          float* straightPath, unsigned char* straightPathFlags, dtPolyRef* straightPathRefs,
                                          int* straightPathCount, int maxStraightPath) const
{
    *straightPathCount = 0;
    if (path == nullptr || pathSize <= 0 || path[0] == 0 || maxStraightPath <= 0)
        return DT_FAILURE | DT_INVALID_PARAM;
    // Wraps the same arrays the code below also writes directly, so out.count is the one true
    // length; it is copied to the caller's count on the way out.
    StraightPathOutput out = { straightPath, straightPathFlags, straightPathRefs, 0, maxStraightPath };
    dtVcopy(&straightPath[0], startPos);
    if (straightPathFlags != nullptr)
        straightPathFlags[0] = DT_STRAIGHTPATH_START;
    if (straightPathRefs != nullptr)
        straightPathRefs[0] = path[0];
    out.count = 1;

    // A single polygon has no portals to turn at: the result is just the start and the end.
    if (pathSize > 1)
    {
        float portalApex[3], portalLeft[3], portalRight[3];
        dtVcopy(portalApex, startPos);
        dtVcopy(portalLeft, portalApex);
        dtVcopy(portalRight, portalApex);
        // The portal at which the apex and each side were last set. A turn needs them to know
        // where to resume.
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        bool leftOffMesh = false, rightOffMesh = false;
        dtPolyRef leftPolyRef = path[0], rightPolyRef = path[0];
        dtStatus finished = DT_IN_PROGRESS;
        int i = 0;
        int lastRestart = -1;
        // The portals of the walk: path[i] resolved once, as the far side of the portal before.
        int resolvedIndex = -1;
        const dtMeshTile* fromTile = nullptr;
        const dtPoly* fromPoly = nullptr;
        // Yields the portal between path[at] and path[at + 1]. The cached tile and polygon are
        // valid only while resolvedIndex equals at; after a restart further back, or after an
        // off-mesh step, the index differs and the polygon is looked up again.
        auto portalAfter = [&](int at, float* left, float* right) -> dtStatus {
            const dtPolyRef from = path[at], to = path[at + 1];
            if (dtNavMesh::isOffMeshRef(from) || dtNavMesh::isOffMeshRef(to))
                return getPortalPoints(from, to, left, right);
            if (resolvedIndex != at && dtStatusFailed(m_nav->getTileAndPolyByRef(from, &fromTile, &fromPoly)))
                return DT_FAILURE | DT_INVALID_PARAM;
            // Marked invalid until both pointers have moved on to path[at + 1], so a failed lookup
            // of the far side can't leave an index that disagrees with them.
            resolvedIndex = -1;
            const dtMeshTile* toTile;
            const dtPoly* toPoly;
            if (dtStatusFailed(m_nav->getTileAndPolyByRef(to, &toTile, &toPoly)))
                return DT_FAILURE | DT_INVALID_PARAM;
            const dtStatus status = getGroundPortalPoints(fromTile, fromPoly, to, left, right);
            fromTile = toTile;
            fromPoly = toPoly;
            resolvedIndex = at + 1;
            return status;
        };
        // The funnel side's point becomes a corner and the new apex; the walk restarts after it.
        // On sound geometry every restart lies further on; points that compare with nothing
        // (not finite) could restart it at the same place forever, so such a restart goes on instead.
        auto turnAt = [&](const float* corner, int cornerIndex, dtPolyRef ref, bool offMesh) {
            // The corner is portalLeft or portalRight itself, so it has to be copied to the apex
            // before both sides are collapsed onto it.
            dtVcopy(portalApex, corner);
            apexIndex = cornerIndex;
            finished = AppendVertex(portalApex, CornerFlags(ref, offMesh), ref, out);
            dtVcopy(portalLeft, portalApex);
            dtVcopy(portalRight, portalApex);
            leftIndex = rightIndex = apexIndex;
            // The loop's own increment follows, so a corner set at portal 2 while portal 5 was
            // being examined resumes at portal 3. When the guard refuses, i stays at 5 and the
            // walk goes on with 6.
            if (apexIndex > lastRestart)
            {
                i = apexIndex;
                lastRestart = apexIndex;
            }
            return finished == DT_IN_PROGRESS;
        };

        for (i = 0; i < pathSize; ++i)
        {
            float left[3], right[3];
            bool toOffMesh = false;
            if (i + 1 < pathSize)
            {
                if (dtStatusFailed(portalAfter(i, left, right)))
                {
                    // The next polygon vanished: end on the boundary of the last reachable one.
                    float closestEnd[3];
                    if (dtStatusFailed(closestPointOnPolyBoundary(path[i], endPos, closestEnd)))
                        return DT_FAILURE | DT_INVALID_PARAM;
                    // The boundary point is added only if there is room; either way the call
                    // succeeds with DT_PARTIAL_RESULT, and the count covers what was written.
                    if (out.count < out.max)
                    {
                        dtVcopy(&straightPath[out.count * 3], closestEnd);
                        if (straightPathFlags != nullptr)
                            straightPathFlags[out.count] = 0;
                        if (straightPathRefs != nullptr)
                            straightPathRefs[out.count] = path[i];
                        ++out.count;
                    }
                    *straightPathCount = out.count;
                    return DT_SUCCESS | DT_PARTIAL_RESULT | (out.count >= out.max ? DT_BUFFER_TOO_SMALL : 0);
                }
                toOffMesh = dtNavMesh::isOffMeshRef(path[i + 1]);
                if (i == 0)
                {
                    float t;
                    // With the apex practically on the portal, the area tests below would have no
                    // reliable sign, so the portal is skipped instead of narrowing the funnel.
                    if (dtDistancePtSegSqr2D(portalApex, left, right, t) < dtSqr(0.001f))
                    {
                        // Starting on the first portal: an off-mesh entry there becomes the first corner.
                        if (toOffMesh)
                        {
                            // If the connection's entry coincides with the start, it takes over
                            // that slot, and its off-mesh flag replaces the start flag.
                            if (out.count > 0 && dtVequal(&straightPath[(out.count - 1) * 3], left))
                                --out.count;
                            const dtStatus status = AppendVertex(left, DT_STRAIGHTPATH_OFFMESH_CONNECTION, path[1], out);
                            if (status != DT_IN_PROGRESS)
                            {
                                *straightPathCount = out.count;
                                return status;
                            }
                        }
                        continue;
                    }
                }
            }
            else
            {
                // The last step is a portal of zero width at the end position, which forces any
                // corner still pending to show itself.
                dtVcopy(left, endPos);
                dtVcopy(right, endPos);
            }

            // Non-positive means the new right point doesn't widen the funnel; a point that would
            // widen it is ignored and the old side stays.
            if (dtTriArea2D(portalApex, portalRight, right) <= 0.0f)
            {
                // A side equal to the apex is a funnel just collapsed, so any point may open it.
                // Otherwise the new right point must still be on the right of the left side; if it
                // has crossed over, the left point is a corner.
                if (dtVequal(portalApex, portalRight) || dtTriArea2D(portalApex, portalLeft, right) > 0.0f)
                {
                    dtVcopy(portalRight, right);
                    // The polygon entered through this portal. With pathSize 3, portal 1 stores
                    // path[2], and the closing step at i = 2 stores 0, which CornerFlags turns
                    // into the end flag.
                    rightPolyRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightOffMesh = toOffMesh;
                    rightIndex = i;
                }
                else
                {
                    // False means the buffer is full or the end was written; finished then holds
                    // the status to return.
                    if (!turnAt(portalLeft, leftIndex, leftPolyRef, leftOffMesh))
                        break;
                    continue;
                }
            }
            // The mirror image for the left side, with the signs reversed. It is reached only if
            // the right side caused no turn for this portal.
            if (dtTriArea2D(portalApex, portalLeft, left) >= 0.0f)
            {
                if (dtVequal(portalApex, portalLeft) || dtTriArea2D(portalApex, portalRight, left) < 0.0f)
                {
                    dtVcopy(portalLeft, left);
                    leftPolyRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftOffMesh = toOffMesh;
                    leftIndex = i;
                }
                else
                {
                    if (!turnAt(portalRight, rightIndex, rightPolyRef, rightOffMesh))
                        break;
                    continue;
                }
            }
        }
        if (finished != DT_IN_PROGRESS)
        {
            *straightPathCount = out.count;
            return finished;
        }
    }

    // The end replaces a last vertex at the same place. If start and end coincide in one polygon,
    // the count goes 1, 0, 1 and the single vertex carries the end flag.
    if (out.count > 0 && dtVequal(&straightPath[(out.count - 1) * 3], endPos))
        --out.count;
    if (out.count < out.max)
    {
        dtVcopy(&straightPath[out.count * 3], endPos);
        if (straightPathFlags != nullptr)
            straightPathFlags[out.count] = DT_STRAIGHTPATH_END;
        if (straightPathRefs != nullptr)
            straightPathRefs[out.count] = 0;
        ++out.count;
    }
    *straightPathCount = out.count;
    return DT_SUCCESS | (out.count >= out.max ? DT_BUFFER_TOO_SMALL : 0);
}

// Searches breadth-first outward from the start polygon, within a circle around the move. It ends
// at endPos if a polygon reached contains it, and otherwise at the closest edge point recorded;
// visited receives the polygons from the start to that one.
dtStatus dtNavMeshQuery::moveAlongSurface(dtPolyRef startRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                                          float* resultPos, dtPolyRef* visited, int* visitedCount, int maxVisitedSize) const
{
    *visitedCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef))
        return DT_FAILURE | DT_INVALID_PARAM;
    if (!passFilter(startRef, filter))
        return DT_FAILURE;
    dtStatus status = DT_SUCCESS;

    // The pool is shared by calls on this query object, so each search discards the nodes of the
    // one before, and two must not overlap.
    m_tinyNodePool->clear();
    dtNode* startNode = m_tinyNodePool->getNode(startRef);
    startNode->pidx = 0;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->id = startRef;
    // Closed here means already queued, not finished: nodes are marked on entering the queue, so
    // none enters twice.
    startNode->flags = DT_NODE_CLOSED;
    dtNode* queue[kMaxSearchQueue];
    int queueSize = 1;
    queue[0] = startNode;

    float bestPos[3];
    // If no polygon or edge is ever chosen, the result is the start position with an empty visited
    // list.
    dtVcopy(bestPos, startPos);
    float bestDist = FLT_MAX;
    dtNode* bestNode = nullptr;

    float searchPos[3];
    dtVlerp(searchPos, startPos, endPos, 0.5f);
    // The circle spans the move with a little slack: for a move of length 10 it is centred halfway
    // with radius 5.001. Edges outside it are not crossed, which keeps the search local.
    const float searchRadSqr = dtSqr(dtVdist(startPos, endPos) / 2.0f + 0.001f);

    float verts[DT_VERTS_PER_POLYGON * 3];
    dtPolyRef neighbours[DT_VERTS_PER_POLYGON * kMaxNeighboursPerEdge];
    while (queueSize > 0)
    {
        dtNode* current = queue[0];
        // Shifting the array keeps first-in, first-out order, so nearer polygons, counted in steps
        // from the start, are expanded first.
        for (int i = 0; i + 1 < queueSize; ++i)
            queue[i] = queue[i + 1];
        --queueSize;

        const int nverts = m_nav->getPolyGeometry(current->id, verts, neighbours, kMaxNeighboursPerEdge);
        if (nverts == 0)
            continue;
        if (dtPointInPolygon(endPos, verts, nverts))
        {
            bestNode = current;
            // endPos is taken as it is, height included; nothing here projects it onto the
            // surface.
            dtVcopy(bestPos, endPos);
            break;
        }
        // j trails i by one, so edge j runs from vertex j to vertex i. For four vertices the pairs
        // are 3-0, 0-1, 1-2 and 2-3.
        for (int i = 0, j = nverts - 1; i < nverts; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            float tseg;
            const bool inRange = dtDistancePtSegSqr2D(searchPos, vj, vi, tseg) <= searchRadSqr;
            int counted = 0;
            for (int k = 0; k < kMaxNeighboursPerEdge; ++k)
            {
                const dtPolyRef ref = neighbours[j * kMaxNeighboursPerEdge + k];
                if (ref == 0)
                    continue;
                dtNode* node = m_tinyNodePool->getNode(ref);
                if (node == nullptr || (node->flags & DT_NODE_CLOSED) || !passFilter(ref, filter) || !inRange)
                    continue;
                ++counted;
                // The parent link is what the visited list is rebuilt from after the search.
                node->pidx = m_tinyNodePool->getNodeIdx(current);
                node->flags |= DT_NODE_CLOSED;
                if (queueSize < kMaxSearchQueue)
                    queue[queueSize++] = node;
            }
            if (counted == 0)
            {
                const float d = dtDistancePtSegSqr2D(endPos, vj, vi, tseg);
                // The strict comparison keeps the first edge found when two are equally close, as
                // at a shared corner.
                if (d < bestDist)
                {
                    dtVlerp(bestPos, vj, vi, tseg);
                    bestDist = d;
                    bestNode = current;
                }
            }
        }
    }

    int n = 0;
    if (bestNode != nullptr)
    {
        // Reverses the parent links in place so that they lead from the start to the best node. A
        // chain C to B to A becomes A to B to C, and prev ends up at the start node.
        dtNode* prev = nullptr;
        dtNode* node = bestNode;
        while (node != nullptr)
        {
            dtNode* next = m_tinyNodePool->getNodeAtIdx(node->pidx);
            node->pidx = m_tinyNodePool->getNodeIdx(prev);
            prev = node;
            node = next;
        }
        for (node = prev; node != nullptr; node = m_tinyNodePool->getNodeAtIdx(node->pidx))
        {
            if (n >= maxVisitedSize)
            {
                // The list keeps its first maxVisitedSize polygons, those nearest the start; the
                // call still succeeds and resultPos isn't affected.
                status |= DT_BUFFER_TOO_SMALL;
                break;
            }
            visited[n++] = node->id;
        }
    }
    dtVcopy(resultPos, bestPos);
    *visitedCount = n;
    return status;
}

// Follows the segment from polygon to polygon through the edge it leaves by, until it ends inside
// one or meets an edge it can't cross. The filter is asked about each polygon to be entered, but
// not about startRef.
dtStatus dtNavMeshQuery::raycast(dtPolyRef startRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                                 dtRaycastResult* result, dtPolyRef* path, int* pathCount, int maxPath) const
{
    // Cleared before validation, so a rejected call leaves a defined result with t at 0.
    result->t = 0.0f;
    result->normal[0] = result->normal[1] = 0.0f;
    result->pathCost = 0.0f;
    result->lastPoly = 0;
    result->blockingRef = 0;
    if (pathCount != nullptr)
        *pathCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef))
        return DT_FAILURE | DT_INVALID_PARAM;

    dtStatus status = DT_SUCCESS;
    int n = 0;
    float t = 0.0f;
    float costFactor = 0.0f;
    dtPolyRef curRef = startRef;
    dtPolyRef prevRef = startRef;
    // Each polygon is looked up once, as the neighbour the ray enters; a connection or a
    // reference that no longer resolves has no outline, and the ray stops there.
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    bool resolved = dtStatusSucceed(m_nav->getTileAndPolyByRef(curRef, &tile, &poly)) && poly != nullptr;
    for (int step = 0;; ++step)
    {
        // Hitting the step limit is treated like a polygon without an outline, so both stop in the
        // branch below.
        const int nv = step < kMaxRaycastSteps && resolved ? int(poly->vertCount) : 0;
        if (nv == 0)
        {
            result->lastPoly = prevRef;
            result->blockingRef = curRef;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        const bool ranThrough = dtIntersectSegmentPoly2D(startPos, endPos, tile->verts, poly->verts, nv, tmin, tmax, segMin, segMax);
        if (segMax != -1 && !ranThrough)
        {
            result->lastPoly = prevRef;
            result->blockingRef = curRef;
            break;
        }
        // t only moves forward, and each stretch is weighted by its area's cost. Leaving a cost 1
        // area at 0.25 and finishing at 1.0 in a cost 2 area gives 0.25 + 1.5 = 1.75; over a
        // length of 8 the path cost is 14.
        if (t < tmax)
        {
            costFactor += (tmax - t) * filter->getAreaCost(poly->area);
            t = tmax;
        }
        // A full path buffer only drops the later references: the ray continues, so t and the cost
        // still cover its whole course.
        if (path != nullptr && n < maxPath)
            path[n++] = curRef;
        else if (path != nullptr)
            status |= DT_BUFFER_TOO_SMALL;
        prevRef = curRef;
        // No exit edge: the ray ends in this polygon. t becomes exactly 1, and both references
        // name this polygon.
        if (segMax == -1)
        {
            t = 1.0f;
            result->lastPoly = curRef;
            result->blockingRef = curRef;
            break;
        }

        const float* left = &tile->verts[poly->verts[segMax] * 3];
        // The modulo wraps the last edge back to vertex 0.
        const float* right = &tile->verts[poly->verts[(segMax + 1) % nv] * 3];
        dtPolyRef nextRef = 0;
        for (const dtLink* link = m_nav->getLink(tile->polyLinks[poly - tile->polys]); link != nullptr; link = m_nav->getNextLink(link))
        {
            if (link->edge != segMax || link->ref == 0 || dtNavMesh::isOffMeshRef(link->ref))
                continue;
            // An internal link, or one spanning the full 0 to 255 range, covers the whole edge, so
            // the crossing point needn't be checked.
            if (link->side == DT_LINK_INTERNAL || (link->bmin == 0 && link->bmax == 255))
            {
                nextRef = link->ref;
                break;
            }
            // A link across a tile border may cover part of the edge. Its span is measured along z
            // for sides 0 and 4 and along x for 2 and 6; links on other sides are passed over.
            const int axis = (link->side == 0 || link->side == 4) ? 2 : ((link->side == 2 || link->side == 6) ? 0 : -1);
            if (axis < 0)
                continue;
            const float s = 1.0f / 255.0f;
            // bmin and bmax are fractions of the edge in 255ths. On an edge from 10 to 20, values
            // 51 and 204 give 12 to 18.
            float lmin = left[axis] + (right[axis] - left[axis]) * (link->bmin * s);
            float lmax = left[axis] + (right[axis] - left[axis]) * (link->bmax * s);
            // An edge may run towards smaller coordinates, which would turn the interval round and
            // make the test below fail.
            if (lmin > lmax)
                dtSwap(lmin, lmax);
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (at >= lmin && at <= lmax)
            {
                nextRef = link->ref;
                break;
            }
        }
        if (nextRef != 0)
        {
            // A neighbour that does not resolve reads as flags 0 and fails the filter.
            const dtMeshTile* nextTile = nullptr;
            const dtPoly* nextPoly = nullptr;
            const bool nextResolved = dtStatusSucceed(m_nav->getTileAndPolyByRef(nextRef, &nextTile, &nextPoly)) && nextPoly != nullptr;
            if (filter->passFilter(nextResolved ? nextPoly->flags : 0u))
            {
                curRef = nextRef;
                tile = nextTile;
                poly = nextPoly;
                resolved = true;
                continue;
            }
        }
        // Blocked on the exit edge: a wall, or a neighbour the filter refuses.
        const float dx = right[0] - left[0];
        const float dz = right[2] - left[2];
        const float length = std::sqrt(dx * dx + dz * dz);
        // The normal is the edge direction turned by a right angle in the xz plane: dx 3 and dz 4
        // give (0.8, -0.6). An edge without length leaves it at zero.
        if (length > 0.0f)
        {
            result->normal[0] = dz / length;
            result->normal[1] = -dx / length;
        }
        result->lastPoly = curRef;
        // Zero for a wall; otherwise the neighbour that the filter refused.
        result->blockingRef = nextRef;
        break;
    }
    result->t = t;
    result->pathCost = dtVdist(startPos, endPos) * costFactor;
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}
