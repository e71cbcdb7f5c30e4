// Point queries: positions mapped onto polygons, polygon heights and portals.
#include <cfloat>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"

namespace
{
    // Receives the candidate polygons from the mesh in batches and keeps the one whose closest
    // point is nearest to the centre in 3D. It holds the caller's filter and centre by pointer, so
    // it must not outlive the call that made it.
    class FindNearestPolyQuery : public dtQueryCallback
    {
    public:
        FindNearestPolyQuery(const dtNavMeshQuery& query, const dtNavMesh& nav, const dtQueryFilter* filter, const float* center)
            : m_Query(query), m_Nav(nav), m_Filter(filter), m_Center(center), m_NearestDistanceSqr(FLT_MAX), m_NearestRef(0)
        {
            dtVset(m_NearestPoint, 0.0f, 0.0f, 0.0f);
        }
        void processPolygons(const dtMeshTile* tile, const dtPoly** polys, const dtPolyRef* refs, int count) override
        {
            for (int i = 0; i < count; ++i)
            {
                if (!m_Filter->passFilter(polys[i]->flags))
                    continue;
                float closest[3];
                m_Query.closestPointOnPolyInTile(tile, polys[i], refs[i], m_Center, closest);
                const float d = dtVdistSqr(m_Center, closest);
                // Strict, so the first of several equally near polygons wins. A polygon without
                // detail triangles has a height of FLT_MAX; its squared distance overflows to
                // infinity and it is not chosen.
                if (d < m_NearestDistanceSqr)
                {
                    dtVcopy(m_NearestPoint, closest);
                    m_NearestDistanceSqr = d;
                    m_NearestRef = refs[i];
                }
            }
        }

        const dtNavMeshQuery& m_Query;
        const dtNavMesh& m_Nav;
        const dtQueryFilter* m_Filter;
        const float* m_Center;
        float m_NearestDistanceSqr;
        dtPolyRef m_NearestRef;
        float m_NearestPoint[3];
    };

    // Copies the references that pass the filter until the caller's array is full; later batches
    // then add nothing. A count equal to maxPolys can therefore mean that more polygons qualified.
    class CollectPolysQuery : public dtQueryCallback
    {
    public:
        CollectPolysQuery(const dtQueryFilter* filter, dtPolyRef* polys, int maxPolys)
            : m_Filter(filter), m_Polys(polys), m_MaxPolys(maxPolys), m_Count(0)
        {
        }
        void processPolygons(const dtMeshTile*, const dtPoly** polys, const dtPolyRef* refs, int count) override
        {
            for (int i = 0; i < count && m_Count < m_MaxPolys; ++i)
                if (m_Filter->passFilter(polys[i]->flags))
                    m_Polys[m_Count++] = refs[i];
        }

        const dtQueryFilter* m_Filter;
        dtPolyRef* m_Polys;
        int m_MaxPolys;
        int m_Count;
    };

    // The height along an edge at its 2D point nearest pos.
    void NearestEdgePoint(const float* pos, const float* a, const float* b, float& bestDistance, float& bestHeight)
    {
        float t;
        const float d = dtDistancePtSegSqr2D(pos, a, b, t);
        // bestDistance is a squared 2D distance, shared by successive calls so that the minimum
        // carries over. The height is interpolated with the same t: from 2 to 4 at t = 0.25 it is
        // 2.5.
        if (d < bestDistance)
        {
            bestDistance = d;
            bestHeight = a[1] + (b[1] - a[1]) * t;
        }
    }
}

// When no polygon qualifies, the status can still be success while nearestRef is 0 and nearestPt
// the origin, so callers have to test the reference. nearestPt may be null.
dtStatus dtNavMeshQuery::findNearestPoly(const float* center, const float* extents, const dtQueryFilter* filter, dtPolyRef* nearestRef,
                                         float* nearestPt) const
{
    FindNearestPolyQuery query(*this, *m_nav, filter, center);
    const dtStatus status = m_nav->queryPolygons(center, extents, &query);
    *nearestRef = query.m_NearestRef;
    if (nearestPt != nullptr)
        dtVcopy(nearestPt, query.m_NearestPoint);
    return status;
}

dtStatus dtNavMeshQuery::queryPolygons(const float* center, const float* extents, const dtQueryFilter* filter, dtPolyRef* polys,
                                       int* polyCount, int maxPolys) const
{
    CollectPolysQuery query(filter, polys, maxPolys);
    const dtStatus status = m_nav->queryPolygons(center, extents, &query);
    *polyCount = query.m_Count;
    return status;
}

// Works in x and z only. A position inside the polygon comes back unchanged, height included; one
// outside moves to the nearest edge and takes the height interpolated along that edge, not the
// height of the detail surface.
void dtNavMeshQuery::projectPointToPoly2D(const float* pos, const dtPoly* poly, const dtMeshTile* tile, float* closest) const
{
    float verts[DT_VERTS_PER_POLYGON * 3];
    float edged[DT_VERTS_PER_POLYGON];
    float edget[DT_VERTS_PER_POLYGON];
    const int nv = poly->vertCount;
    for (int i = 0; i < nv; ++i)
        dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    dtVcopy(closest, pos);
    // True means inside. The call also fills the squared distance and the parameter along each
    // edge, which the search below needs for a position outside.
    if (dtDistancePtPolyEdgesSqr(pos, verts, nv, edged, edget))
        return;
    int best = 0;
    for (int i = 1; i < nv; ++i)
        if (edged[i] < edged[best])
            best = i;
    // Edge best starts at vertex best. The modulo closes the outline: with five vertices, edge 4
    // runs from vertex 4 back to vertex 0.
    dtVlerp(closest, &verts[best * 3], &verts[((best + 1) % nv) * 3], edget[best]);
}

// Finds the place in 2D first, then replaces its height with that of the detail surface. The
// polygon must be the one ref names, since the two steps reach it by different routes.
dtStatus dtNavMeshQuery::closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, dtPolyRef ref, const float* pos,
                                                  float* closest) const
{
    projectPointToPoly2D(pos, poly, tile, closest);
    // Input and output overlap here. This works because getPolyHeight writes the height only after
    // its last read of the position, an order that has to be kept.
    return getPolyHeight(ref, closest, &closest[1]);
}

dtStatus dtNavMeshQuery::closestPointOnPoly(dtPolyRef ref, const float* pos, float* closest) const
{
    if (dtNavMesh::isOffMeshRef(ref))
    {
        const dtOffMeshConnection* connection = m_nav->getOffMeshConnection(ref);
        if (connection == nullptr)
            return DT_FAILURE;
        const float* start = connection->ends[0].mappedPos;
        const float* end = connection->ends[1].mappedPos;
        // A connection has no area, so the answer is the nearer of its two ends; at equal distance
        // it is the second.
        dtVcopy(closest, dtVdistSqr(pos, end) > dtVdistSqr(pos, start) ? start : end);
        return DT_SUCCESS;
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    closestPointOnPolyInTile(tile, poly, ref, pos, closest);
    return DT_SUCCESS;
}

// Cheaper than closestPointOnPoly, as it leaves out the detail height. Despite the name, a
// position inside the polygon is returned as it is and not moved to the border.
dtStatus dtNavMeshQuery::closestPointOnPolyBoundary(dtPolyRef ref, const float* pos, float* closest) const
{
    if (dtNavMesh::isOffMeshRef(ref))
    {
        if (m_nav->getOffMeshConnection(ref) == nullptr)
            return DT_FAILURE | DT_INVALID_PARAM;
        return closestPointOnPoly(ref, pos, closest);
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    projectPointToPoly2D(pos, poly, tile, closest);
    return DT_SUCCESS;
}

// Ground polygons take the height of the detail triangle under the position, or of the nearest
// triangle edge if none contains it. Connections blend the heights of their two ends.
dtStatus dtNavMeshQuery::getPolyHeight(dtPolyRef ref, const float* pos, float* height) const
{
    if (dtNavMesh::isOffMeshRef(ref))
    {
        const dtOffMeshConnection* connection = m_nav->getOffMeshConnection(ref);
        if (connection == nullptr)
            return DT_FAILURE | DT_INVALID_PARAM;
        const float* start = connection->ends[0].mappedPos;
        const float* end = connection->ends[1].mappedPos;
        // The blend follows the relative distance to the ends: with d0 = 1 and d1 = 3, u is 0.25,
        // so heights 2 and 6 give 3.
        const float d0 = dtVdist(pos, start);
        const float d1 = dtVdist(pos, end);
        // A position on both ends at once takes the start's height.
        const float u = d0 + d1 > 0.0f ? d0 / (d0 + d1) : 0.0f;
        *height = start[1] + (end[1] - start[1]) * u;
        return DT_SUCCESS;
    }
    const dtMeshTile* tile;
    const dtPoly* poly;
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    // Detail meshes are stored parallel to the polygons, so the offset of poly in its tile is also
    // the index of its mesh.
    const unsigned int ip = unsigned(poly - tile->polys);
    const dtTileDetailMesh& mesh = tile->detailMeshes[ip];
    const int triCount = mesh.triCount;
    // Reported as success with FLT_MAX as the height, so a caller must check the value as well as
    // the status.
    if (triCount == 0)
    {
        *height = FLT_MAX;
        return DT_SUCCESS;
    }
    // Triangle indices below vertCount mean the polygon's own corners; the rest count on into the
    // detail vertices. With vertCount 4 and vertBase 10, index 6 is detail vertex 12.
    auto vertex = [&](unsigned short index) -> const float* {
        if (index < poly->vertCount)
            return &tile->verts[poly->verts[index] * 3];
        return &tile->detailVerts[(mesh.vertBase + (index - poly->vertCount)) * 3];
    };
    for (int j = 0; j < triCount; ++j)
    {
        const dtTileDetailTri& tri = tile->detailTris[mesh.triBase + j];
        float h;
        if (dtClosestHeightPointTriangle(pos, vertex(tri.verts[0]), vertex(tri.verts[1]), vertex(tri.verts[2]), h))
        {
            *height = h;
            return DT_SUCCESS;
        }
    }
    // Just off the detail surface, as on a polygon border in float error: the nearest triangle edge.
    float bestDistance = FLT_MAX;
    float bestHeight = FLT_MAX;
    // An edge shared by two triangles is measured twice, which costs time but cannot change the
    // minimum.
    for (int j = 0; j < triCount; ++j)
    {
        const dtTileDetailTri& tri = tile->detailTris[mesh.triBase + j];
        const float* v0 = vertex(tri.verts[0]);
        const float* v1 = vertex(tri.verts[1]);
        const float* v2 = vertex(tri.verts[2]);
        NearestEdgePoint(pos, v2, v0, bestDistance, bestHeight);
        NearestEdgePoint(pos, v0, v1, bestDistance, bestHeight);
        NearestEdgePoint(pos, v1, v2, bestDistance, bestHeight);
    }
    *height = bestHeight;
    return DT_SUCCESS;
}

// Gives the two ends of the opening from one polygon to a directly linked one, and fails if there
// is no such link. With a connection on either side the opening shrinks to a point, so left and
// right are equal.
dtStatus dtNavMeshQuery::getPortalPoints(dtPolyRef from, dtPolyRef to, float* left, float* right) const
{
    if (dtNavMesh::isOffMeshRef(from) || dtNavMesh::isOffMeshRef(to))
    {
        for (const dtLink* link = m_nav->getFirstLink(from); link != nullptr; link = m_nav->getNextLink(link))
        {
            if (link->ref != to)
                continue;
            const dtOffMeshConnection* connection = m_nav->getOffMeshConnection(dtNavMesh::isOffMeshRef(from) ? from : to);
            if (connection == nullptr)
                return DT_FAILURE;
            // The low bit of the link's edge selects which end of the connection is the crossing
            // point.
            const float* p = connection->ends[link->edge & 1].mappedPos;
            dtVcopy(left, p);
            dtVcopy(right, p);
            return DT_SUCCESS;
        }
        return DT_FAILURE;
    }
    const dtMeshTile* fromTile;
    const dtPoly* fromPoly;
    const dtMeshTile* toTile;
    const dtPoly* toPoly;
    // to is resolved only as a check, because getGroundPortalPoints relies on it being valid.
    if (dtStatusFailed(m_nav->getTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
        dtStatusFailed(m_nav->getTileAndPolyByRef(to, &toTile, &toPoly)))
        return DT_FAILURE | DT_INVALID_PARAM;
    return getGroundPortalPoints(fromTile, fromPoly, to, left, right);
}

// fromPoly must lie in fromTile's polygon array, as its offset there finds the first link. If
// several links lead to the same polygon, the first in the chain supplies the portal.
dtStatus dtNavMeshQuery::getGroundPortalPoints(const dtMeshTile* fromTile, const dtPoly* fromPoly, dtPolyRef to, float* left, float* right) const
{
    const dtLink* found = nullptr;
    for (const dtLink* link = m_nav->getLink(fromTile->polyLinks[fromPoly - fromTile->polys]); link != nullptr;
         link = m_nav->getNextLink(link))
        if (link->ref == to)
        {
            found = link;
            break;
        }
    if (found == nullptr)
        return DT_FAILURE | DT_INVALID_PARAM;
    portalOfLink(fromTile, fromPoly, *found, left, right);
    return DT_SUCCESS;
}

// verts needs room for DT_VERTS_PER_POLYGON * 3 floats. Asks for the outline only, without
// neighbours, and returns the vertex count.
int dtNavMeshQuery::getPolyVerts(dtPolyRef ref, float* verts) const
{
    return m_nav->getPolyGeometry(ref, verts, nullptr, 0);
}
