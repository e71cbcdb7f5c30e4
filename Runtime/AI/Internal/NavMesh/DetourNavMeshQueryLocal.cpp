// Local searches around a point: the non-overlapping neighbourhood, a polygon's wall
// and portal segments, and the distance to the nearest wall.
#include <cfloat>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"

namespace
{
    // Size of the breadth-first queue on the stack. A polygon found while it is full is still
    // reported, but the search does not spread from it.
    const int kMaxNeighbourhoodQueue = 48;
    // Two of the slots go to the sentinels that getPolyWallSegments adds, which leaves 14 for the
    // links of one edge.
    const int kMaxIntervals = 16;
    // Fixed stride of the neighbour table in findDistanceToWall: edge j owns slots j * 4 to j * 4
    // + 3, so edge 2 has slots 8 to 11.
    const int kMaxNeighboursPerEdge = 4;

    // A stretch of one polygon edge in steps of 1/255 of its length, measured from vj towards vi.
    // ref 0 marks a sentinel. The bounds are short because the sentinels reach from -1 to 256,
    // outside the range of a byte.
    struct SegmentInterval
    {
        dtPolyRef ref;
        short tmin;
        short tmax;
    };

    // Keeps the array sorted by position, provided the intervals do not overlap. The new one goes
    // before the first whose tmin is not below its tmax: 100..200 put into 0..100 and 200..255
    // passes the first, since 200 > 0, and stops at the second, since 200 is not above 200.
    void InsertInterval(SegmentInterval* ints, int& nints, int maxInts, short tmin, short tmax, dtPolyRef ref)
    {
        // A full array drops the new interval and stays unchanged.
        if (nints + 1 > maxInts)
            return;
        int idx = 0;
        while (idx < nints && tmax > ints[idx].tmin)
            ++idx;
        if (nints - idx > 0)
            std::memmove(ints + idx + 1, ints + idx, sizeof(SegmentInterval) * size_t(nints - idx));
        ints[idx].ref = ref;
        ints[idx].tmin = tmin;
        ints[idx].tmax = tmax;
        ++nints;
    }

    // The outlines of the polygons found so far, each made once: every new neighbour is
    // tested against all of them.
    class FoundOutlines
    {
    public:
        explicit FoundOutlines(const dtNavMesh& nav) : m_Nav(nav)
        {
            for (signed char& state : m_State)
                state = kUnknown;
        }
        // The outline of result i (reference ref); null when it has none or lies beyond the kept ones.
        const dtPolyOutline2D* Outline(int i, dtPolyRef ref)
        {
            // Only the first 16 results have a slot. For later ones the caller gets null and falls
            // back to the test on raw vertices.
            if (i >= kKept)
                return nullptr;
            // Built on first request. A failure is stored as kNone, so a polygon that gives no
            // outline is not fetched and prepared again for each new neighbour.
            if (m_State[i] == kUnknown)
            {
                float verts[DT_VERTS_PER_POLYGON * 3];
                const int nverts = m_Nav.getPolyGeometry(ref, verts, nullptr, 0);
                m_State[i] = nverts > 0 && dtPreparePolyOutline2D(m_Outlines[i], verts, nverts) ? kReady : kNone;
            }
            return m_State[i] == kReady ? &m_Outlines[i] : nullptr;
        }
        // Stores an outline the caller has already prepared, sparing Outline the work. The index
        // must be the polygon's position in the result array, because Outline is asked by that
        // same index.
        void Keep(int i, const dtPolyOutline2D& outline)
        {
            if (i >= kKept)
                return;
            m_Outlines[i] = outline;
            m_State[i] = kReady;
        }

    private:
        enum { kKept = 16, kUnknown = 0, kReady = 1, kNone = -1 };
        const dtNavMesh& m_Nav;
        dtPolyOutline2D m_Outlines[kKept];
        signed char m_State[kKept];
    };

    // Appends segments to the caller's arrays and gathers the status. Segment k fills floats k * 6
    // to k * 6 + 5, start point first, so the third one takes 12 to 17.
    class SegmentOutput
    {
    public:
        SegmentOutput(float* verts, dtPolyRef* refs, int maxSegments) : m_Verts(verts), m_Refs(refs), m_Max(maxSegments), m_Count(0), m_Status(DT_SUCCESS) {}
        void Emit(const float* vj, const float* vi, float tmin, float tmax, dtPolyRef ref)
        {
            // Once full, further segments are only noted in the status. Those already written stay
            // valid and the success bit remains set, so the caller has to test DT_BUFFER_TOO_SMALL
            // separately.
            if (m_Count >= m_Max)
            {
                m_Status |= DT_BUFFER_TOO_SMALL;
                return;
            }
            dtVlerp(&m_Verts[m_Count * 6 + 0], vj, vi, tmin);
            dtVlerp(&m_Verts[m_Count * 6 + 3], vj, vi, tmax);
            if (m_Refs != nullptr)
                m_Refs[m_Count] = ref;
            ++m_Count;
        }
        int Count() const { return m_Count; }
        dtStatus Status() const { return m_Status; }

    private:
        float* m_Verts;
        dtPolyRef* m_Refs;
        int m_Max;
        int m_Count;
        dtStatus m_Status;
    };
}

// Breadth-first flood from startRef across portals that come within radius of centerPos, measured
// in 2D. Results appear in the order found, startRef first with parent 0, and resultParent names
// the polygon each was reached from. A candidate that overlaps an earlier result in plan view is
// dropped, so the result can be treated as a flat patch.
dtStatus dtNavMeshQuery::findLocalNeighbourhood(dtPolyRef startRef, const float* centerPos, float radius, const dtQueryFilter* filter,
                                                dtPolyRef* resultRef, dtPolyRef* resultParent, int* resultCount, int maxResult) const
{
    *resultCount = 0;
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef))
        return DT_FAILURE | DT_INVALID_PARAM;

    m_tinyNodePool->clear();
    dtNode* startNode = m_tinyNodePool->getNode(startRef);
    startNode->pidx = 0;
    startNode->id = startRef;
    startNode->flags = DT_NODE_CLOSED;
    dtNode* queue[kMaxNeighbourhoodQueue];
    int queueSize = 1;
    queue[0] = startNode;
    const float radiusSqr = dtSqr(radius);

    dtStatus status = DT_SUCCESS;
    int n = 0;
    if (n < maxResult)
    {
        resultRef[n] = startNode->id;
        if (resultParent != nullptr)
            resultParent[n] = 0;
        ++n;
    }
    else
        status |= DT_BUFFER_TOO_SMALL;

    float pa[DT_VERTS_PER_POLYGON * 3];
    float pb[DT_VERTS_PER_POLYGON * 3];
    FoundOutlines found(*m_nav);
    while (queueSize > 0)
    {
        dtNode* current = queue[0];
        // Shifting the array keeps first-in, first-out order, so nearer rings of polygons are
        // expanded, and win overlap conflicts, before farther ones.
        for (int i = 0; i + 1 < queueSize; ++i)
            queue[i] = queue[i + 1];
        --queueSize;
        const dtPolyRef curRef = current->id;

        for (const dtLink* link = m_nav->getFirstLink(curRef); link != nullptr; link = m_nav->getNextLink(link))
        {
            const dtPolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || dtNavMesh::isOffMeshRef(neighbourRef))
                continue;
            dtNode* neighbourNode = m_tinyNodePool->getNode(neighbourRef);
            // The closed flag marks a polygon as already decided, which stops the flood from
            // running in circles. A null node means the pool has run out, and that neighbour is
            // passed over.
            if (neighbourNode == nullptr || (neighbourNode->flags & DT_NODE_CLOSED))
                continue;
            if (!passFilter(neighbourRef, filter))
                continue;
            float left[3], right[3];
            if (dtStatusFailed(getPortalPoints(curRef, neighbourRef, left, right)))
                continue;
            float tseg;
            // The distance is to the portal, not to the neighbour's area. A polygon refused here
            // is not yet closed, so it can still be reached through another portal that lies
            // within the radius.
            if (dtDistancePtSegSqr2D(centerPos, left, right, tseg) > radiusSqr)
                continue;
            // Closed before the overlap test on purpose of order: a polygon rejected for
            // overlapping stays closed and is not tried again from another parent.
            neighbourNode->flags |= DT_NODE_CLOSED;
            neighbourNode->pidx = m_tinyNodePool->getNodeIdx(current);

            // Stacked floors: a polygon over one already found is left out, unless they are joined here.
            const int npa = m_nav->getPolyGeometry(neighbourRef, pa, nullptr, 0);
            dtPolyOutline2D outline;
            const bool outlined = npa > 0 && dtPreparePolyOutline2D(outline, pa, npa);
            bool overlap = false;
            for (int j = 0; j < n && !overlap; ++j)
            {
                const dtPolyRef pastRef = resultRef[j];
                bool connected = false;
                // Results that curRef links to are exempt. They and the candidate both border the
                // current polygon and are taken to lie side by side, so contact along a shared
                // border does not count as stacking.
                for (const dtLink* k = m_nav->getFirstLink(curRef); k != nullptr; k = m_nav->getNextLink(k))
                    if (k->ref == pastRef)
                    {
                        connected = true;
                        break;
                    }
                if (connected)
                    continue;
                // The prepared outlines are used only when both sides have one; otherwise the raw
                // vertices are compared further down.
                const dtPolyOutline2D* past = outlined ? found.Outline(j, pastRef) : nullptr;
                if (past != nullptr)
                {
                    overlap = dtOverlapPolyOutlines2D(outline, *past);
                    // Goes back to the loop condition, which ends the scan as soon as overlap is
                    // true.
                    continue;
                }
                // Reached when the candidate gave no outline, or the earlier result has none or
                // lies past the kept ones. A polygon without geometry counts as not overlapping.
                const int npb = m_nav->getPolyGeometry(pastRef, pb, nullptr, 0);
                overlap = npa > 0 && npb > 0 && dtOverlapPolyPoly2D(pa, npa, pb, npb);
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                resultRef[n] = neighbourRef;
                if (resultParent != nullptr)
                    resultParent[n] = curRef;
                // Must come before n is raised, so that the outline sits at the same index as its
                // reference.
                if (outlined)
                    found.Keep(n, outline);
                ++n;
            }
            else
                status |= DT_BUFFER_TOO_SMALL;
            // The polygon is queued even when it no longer fitted in the results, so the flood
            // goes on after the status has been marked.
            if (queueSize < kMaxNeighbourhoodQueue)
                queue[queueSize++] = neighbourNode;
        }
    }
    *resultCount = n;
    return status;
}

// Walks the polygon's edges and writes wall stretches, plus portals when segmentRefs is given; a
// reference of 0 then marks a wall. Edges with DT_EXT_LINK can be shared by several neighbours and
// are cut into intervals, while other edges are emitted whole.
dtStatus dtNavMeshQuery::getPolyWallSegments(dtPolyRef ref, const dtQueryFilter* filter, float* segmentVerts, dtPolyRef* segmentRefs,
                                             int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtNavMesh::isOffMeshRef(ref) || dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;

    SegmentOutput out(segmentVerts, segmentRefs, maxSegments);
    const bool storePortals = segmentRefs != nullptr;
    const dtPolyRef base = m_nav->getPolyRefBase(tile);
    const unsigned int firstLink = tile->polyLinks[poly - tile->polys];
    const int nv = poly->vertCount;
    // j trails i by one, so edge j runs from vertex j to vertex i and the first one handled is the
    // closing edge from the last vertex to vertex 0.
    for (int i = 0, j = nv - 1; i < nv; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        if (poly->neis[j] & DT_EXT_LINK)
        {
            SegmentInterval ints[kMaxIntervals];
            int nints = 0;
            // The polygon's links form a single chain across its edges, hence the test on
            // link->edge. A link the filter refuses adds no interval, so its stretch comes out as
            // wall.
            for (const dtLink* link = m_nav->getLink(firstLink); link != nullptr; link = m_nav->getNextLink(link))
                if (link->edge == j && link->ref != 0 && passFilter(link->ref, filter))
                    InsertInterval(ints, nints, kMaxIntervals, link->bmin, link->bmax, link->ref);
            // The sentinels 0-end and 255-end turn the space before, between and after links into
            // plain gaps. One link over 64..128 gives -1..0, 64..128, 255..256, and so a wall
            // 0..64, the portal 64..128 and a wall 128..255. With no links the whole edge is one
            // wall; a link over 0..255 leaves none.
            InsertInterval(ints, nints, kMaxIntervals, -1, 0, 0);
            InsertInterval(ints, nints, kMaxIntervals, 255, 256, 0);
            for (int k = 1; k < nints; ++k)
            {
                if (storePortals && ints[k].ref != 0)
                    out.Emit(vj, vi, ints[k].tmin / 255.0f, ints[k].tmax / 255.0f, ints[k].ref);
                const short imin = ints[k - 1].tmax;
                const short imax = ints[k].tmin;
                if (imin != imax)
                    out.Emit(vj, vi, imin / 255.0f, imax / 255.0f, 0);
            }
            continue;
        }
        // neis holds the neighbour's index in the same tile plus one, with 0 for no neighbour. A
        // value of 5 means polygon 4, and or-ing that into the tile's base gives its reference.
        const dtPolyRef neighbourRef = poly->neis[j] != 0 ? base | dtPolyRef(poly->neis[j] - 1) : 0;
        if (!storePortals)
        {
            // In walls-only mode an edge the filter lets one cross is no wall. A neighbour that it
            // refuses turns the edge into one.
            if (neighbourRef != 0 && passFilter(neighbourRef, filter))
                continue;
            out.Emit(vj, vi, 0.0f, 1.0f, 0);
        }
        else
            out.Emit(vj, vi, 0.0f, 1.0f, neighbourRef);
    }
    *segmentCount = out.Count();
    return out.Status();
}

// Best-first search outwards from startRef for the closest impassable edge in 2D. radiusSqr holds
// the squared distance to the nearest wall so far, and only edges within it are crossed, so the
// search runs dry once no open polygon offers a closer way on.
dtStatus dtNavMeshQuery::findDistanceToWall(dtPolyRef startRef, const float* centerPos, const dtQueryFilter* filter, float* hitDist,
                                            float* hitPos, float* hitNormal, unsigned int* hitFlags)
{
    if (startRef == 0 || !m_nav->isValidPolyRef(startRef) || m_nodePool == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    m_nodePool->clear();
    m_openList->clear();
    dtNode* startNode = m_nodePool->getNode(startRef);
    dtVcopy(startNode->pos, centerPos);
    startNode->pidx = 0;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->id = startRef;
    startNode->flags = DT_NODE_OPEN;
    m_openList->push(startNode);

    dtStatus status = DT_SUCCESS;
    // No limit until the first wall is met. If none is found, hitPos stays at centerPos, the
    // normal is zero and hitDist is the root of FLT_MAX, about 1.8e19.
    float radiusSqr = FLT_MAX;
    dtVcopy(hitPos, centerPos);
    if (hitFlags != nullptr)
        *hitFlags = 0;
    float verts[DT_VERTS_PER_POLYGON * 3];
    dtPolyRef neighbours[DT_VERTS_PER_POLYGON * kMaxNeighboursPerEdge];
    while (!m_openList->empty())
    {
        dtNode* bestNode = m_openList->pop();
        bestNode->flags &= ~DT_NODE_OPEN;
        bestNode->flags |= DT_NODE_CLOSED;
        const dtPolyRef bestRef = bestNode->id;
        // Index 0 means no parent, which is the case for the start node.
        const dtPolyRef parentRef = bestNode->pidx != 0 ? m_nodePool->getNodeAtIdx(bestNode->pidx)->id : 0;
        const int nv = m_nav->getPolyGeometry(bestRef, verts, neighbours, kMaxNeighboursPerEdge);
        if (nv == 0)
            continue;

        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            // An edge is solid when none of its four slots holds a neighbour that the filter
            // accepts, so a refused polygon counts as a wall. One accepted neighbour opens the
            // edge for its full length.
            bool solid = true;
            for (int k = 0; k < kMaxNeighboursPerEdge && solid; ++k)
            {
                const dtPolyRef ref = neighbours[j * kMaxNeighboursPerEdge + k];
                if (ref != 0 && passFilter(ref, filter))
                    solid = false;
            }
            if (!solid)
                continue;
            float tseg;
            const float distSqr = dtDistancePtSegSqr2D(centerPos, &verts[j * 3], &verts[i * 3], tseg);
            if (distSqr > radiusSqr)
                continue;
            // Tightened at once, so the remaining edges and the portals below are measured against
            // the new limit.
            radiusSqr = distSqr;
            dtVlerp(hitPos, &verts[j * 3], &verts[i * 3], tseg);
            // These are the flags of the polygon the wall belongs to, on the near side, not of
            // whatever lies beyond.
            if (hitFlags != nullptr)
                *hitFlags = m_nav->getPolyFlags(bestRef);
        }

        // A second pass, after the walls: by now radiusSqr reflects the walls of this polygon,
        // which prunes more neighbours than a single mixed loop would.
        for (int i = 0, j = nv - 1; i < nv; j = i++)
        {
            for (int k = 0; k < kMaxNeighboursPerEdge; ++k)
            {
                const dtPolyRef ref = neighbours[j * kMaxNeighboursPerEdge + k];
                if (ref == 0 || ref == parentRef || dtNavMesh::isOffMeshRef(ref))
                    continue;
                float tseg;
                if (dtDistancePtSegSqr2D(centerPos, &verts[j * 3], &verts[i * 3], tseg) > radiusSqr)
                    continue;
                if (!passFilter(ref, filter))
                    continue;
                dtNode* neighbourNode = m_nodePool->getNode(ref);
                if (neighbourNode == nullptr)
                {
                    // The search carries on with the nodes it has, so the distance returned may
                    // then not be the smallest; the status bit tells the caller.
                    status |= DT_OUT_OF_NODES;
                    continue;
                }
                if (neighbourNode->flags & DT_NODE_CLOSED)
                    continue;
                // Flags of 0 mean a node touched for the first time. It takes the midpoint of the
                // edge it was reached by and keeps that position, even if a cheaper way in is
                // found later.
                if (neighbourNode->flags == 0)
                    dtVlerp(neighbourNode->pos, &verts[j * 3], &verts[i * 3], 0.5f);
                const float total = bestNode->total + dtVdist(bestNode->pos, neighbourNode->pos);
                // An open node is changed only for a strictly shorter way, so equal totals keep
                // the first parent.
                if ((neighbourNode->flags & DT_NODE_OPEN) && total >= neighbourNode->total)
                    continue;
                neighbourNode->id = ref;
                neighbourNode->flags &= ~DT_NODE_CLOSED;
                neighbourNode->pidx = m_nodePool->getNodeIdx(bestNode);
                neighbourNode->total = total;
                // A node already in the open list has to be moved to its new place there; pushing
                // it again would list it twice.
                if (neighbourNode->flags & DT_NODE_OPEN)
                    m_openList->modify(neighbourNode);
                else
                {
                    neighbourNode->flags |= DT_NODE_OPEN;
                    m_openList->push(neighbourNode);
                }
            }
        }
    }

    // The normal is horizontal and points from the wall to the centre. With the centre 3 along x
    // and 4 along z from the hit, the length is 5 and the normal (0.6, 0, 0.8).
    const float dx = centerPos[0] - hitPos[0];
    const float dz = centerPos[2] - hitPos[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // On the wall itself there is no direction from it to the centre.
    if (length > 0.0f)
        dtVset(hitNormal, dx / length, 0.0f, dz / length);
    else
        dtVset(hitNormal, 0.0f, 0.0f, 0.0f);
    *hitDist = std::sqrt(radiusSqr);
    // The search replaced any sliced path search of this query.
    clearQuery();
    return status;
}
