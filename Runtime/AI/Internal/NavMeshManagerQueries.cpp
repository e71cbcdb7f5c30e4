/*
 * Answers the questions that scripts and agents put to the loaded mesh, on the manager's one query
 * object. A world position is first snapped to the nearest polygon the filter lets through, where
 * a ref of 0 means none lies in the search box, and the actual search starts from that polygon and
 * the mapped point. A path goes through two steps: CalculatePolygonPath fills a NavMeshPath with
 * polygons and mapped ends, and CalculatePathCorners later turns these into points. The point
 * queries and raycasts fill a NavMeshHit, or invalidate it on failure.
 */
#include <limits>
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/AI/Internal/NavMeshAreas.h"
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/AI/Internal/NavMeshPath.h"

namespace
{
    // One search runs to its end within the call.
    const int kPathIterations = 0xFFFF;
    const int kPathGrowth = 32;
}

// Puts the hit in its one failure state. The infinite distance tells a failed query from a raycast
// that met nothing, since both have hit at 0.
void InvalidateNavMeshHit(NavMeshHit& hit)
{
    const float inf = std::numeric_limits<float>::infinity();
    hit.position = Vector3f(inf, inf, inf);
    hit.normal = Vector3f(0, 0, 0);
    hit.distance = inf;
    hit.mask = 0;
    hit.hit = 0;
}

void NavMeshPath::ReservePolygons(int count)
{
    // Adding 31 before the integer division rounds up: 0 stays 0, 1 and 32 give 32, and 33 gives
    // 64. A negative count is taken as 0.
    size_t wanted = size_t((count < 0 ? 0 : count) + kPathGrowth - 1) / kPathGrowth * kPathGrowth;
    if (m_Polygons.owns_data())
    {
        m_Polygons.reserve(wanted);
        return;
    }
    // A view is never written into: the path takes its own copy first.
    dynamic_array<dtPolyRef> owned(m_Polygons.get_memory_label());
    // The old contents must fit even when fewer are asked for: a view of 40 polygons with a count
    // of 10 wants 32 but reserves 40.
    owned.reserve(wanted > m_Polygons.size() ? wanted : m_Polygons.size());
    owned.assign(m_Polygons.begin(), m_Polygons.end());
    m_Polygons = std::move(owned);
}

// Returns the number of polygons, or 0 on failure. The checks before the search leave path as it
// was, its old status included; a failure after them marks it invalid.
int NavMeshManager::CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const dtQueryFilter& filter)
{
    // Infinite coordinates, such as the position of an invalidated hit, stop here and never enter
    // the search.
    if (m_NavMeshQuery == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    dtPolyRef targetRef = 0, sourceRef = 0;
    Vector3f mappedTarget, mappedSource;
    m_NavMeshQuery->findNearestPoly(target.GetPtr(), m_QueryExtents.GetPtr(), &filter, &targetRef, mappedTarget.GetPtr());
    if (targetRef == 0)
        return 0;
    m_NavMeshQuery->findNearestPoly(source.GetPtr(), m_QueryExtents.GetPtr(), &filter, &sourceRef, mappedSource.GetPtr());
    if (sourceRef == 0)
        return 0;

    // Paths cost what the project's areas cost; an agent's own costs are its crowd's business.
    dtQueryFilter costs = filter;
    // The costs go into a copy, so the caller's filter keeps its own. Without the areas object the
    // copied costs apply.
    if (NavMeshAreas* areas = GetNavMeshAreasPtr())
        for (int area = 0; area < NavMeshAreas::kAreaCount; ++area)
            costs.setAreaCost(area, areas->GetAreaCost(area));

    // The sliced search keeps its state inside the query, so start, update, finalise and getPath
    // must follow one another with no other path search on this query in between.
    dtStatus status = m_NavMeshQuery->initSlicedFindPath(sourceRef, targetRef, mappedSource.GetPtr(), mappedTarget.GetPtr(), &costs);
    if (!dtStatusFailed(status))
        status = m_NavMeshQuery->updateSlicedFindPath(kPathIterations, nullptr);
    int count = 0;
    // Even with nothing to store, this turns a view into an owned array, which the SetPolygonCount
    // below may then resize.
    if (dtStatusFailed(status))
        path.ReservePolygons(0);
    else
    {
        // Still in progress after the limit: the finaliser hands out the best partial corridor.
        int length = 0;
        status = m_NavMeshQuery->finalizeSlicedFindPath(&length);
        path.ReservePolygons(length);
        if (!dtStatusFailed(status))
        {
            // The array is opened to its full capacity so that getPath writes within its size; the
            // real count trims it afterwards. A length of 40 gives room for at least 64.
            path.SetPolygonCount(path.GetPolygonCapacity());
            // getPath's status replaces the finaliser's, so the partial bit is carried over by
            // hand. Without it a partial corridor would be reported as complete.
            status = m_NavMeshQuery->getPath(path.GetPolygonData(), &count, path.GetPolygonCapacity()) | (status & DT_PARTIAL_RESULT);
            if (dtStatusFailed(status))
                count = 0;
        }
    }
    path.SetPolygonCount(count);
    // Ties the path to the state of the mesh it was computed on, for comparison with a later
    // change stamp.
    path.SetTimeStamp(int(m_NavMesh->getChangeStamp()));
    path.SetSourcePosition(mappedSource);
    path.SetTargetPosition(mappedTarget);

    if (dtStatusFailed(status) || count == 0)
    {
        path.SetStatus(kPathInvalid);
        return 0;
    }
    if (!dtStatusDetail(status, DT_PARTIAL_RESULT))
    {
        path.SetStatus(kPathComplete);
        return count;
    }
    // A partial corridor stops short of the target's polygon. The target is moved to the nearest
    // point on the last polygon, so that the corners computed later end inside the corridor.
    Vector3f closest;
    if (dtStatusFailed(m_NavMeshQuery->closestPointOnPoly(path.GetPolygonData()[count - 1], mappedTarget.GetPtr(), closest.GetPtr())))
    {
        path.SetStatus(kPathInvalid);
        return 0;
    }
    path.SetStatus(kPathPartial);
    path.SetTargetPosition(closest);
    return count;
}

int NavMeshManager::CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const
{
    // A straight path has at least a start and an end, hence the minimum of two corners.
    if (m_NavMeshQuery == nullptr || corners == nullptr || maxCorners < 2 || path.GetPolygonCount() == 0)
        return 0;
    int count = 0;
    // The corners are passed as one flat run of floats, three each, which relies on Vector3f being
    // exactly three packed floats.
    dtStatus status = m_NavMeshQuery->findStraightPath(path.GetSourcePosition().GetPtr(), path.GetTargetPosition().GetPtr(), path.GetPolygonData(),
                                                       path.GetPolygonCount(), corners[0].GetPtr(), nullptr, nullptr, &count, maxCorners);
    return dtStatusFailed(status) ? 0 : count;
}

bool NavMeshManager::SamplePosition(NavMeshHit& hit, const Vector3f& position, const dtQueryFilter& filter, float maxDistance) const
{
    if (m_NavMeshQuery != nullptr)
    {
        const Vector3f extents(maxDistance, maxDistance, maxDistance);
        dtPolyRef ref = 0;
        Vector3f nearest;
        m_NavMeshQuery->findNearestPoly(position.GetPtr(), extents.GetPtr(), &filter, &ref, nearest.GetPtr());
        const float distance = Magnitude(nearest - position);
        // The search box reaches farther at its corners than maxDistance, and this test cuts it
        // down to a sphere. With a maxDistance of 1, a point 0.8 away on both x and z is in the
        // box but about 1.13 away, and is refused.
        if (ref != 0 && distance <= maxDistance)
        {
            // The distance is already taken: it refers to the point on the polygon, before the
            // height mesh adjusts the reported position.
            if (m_HeightMeshQuery != nullptr)
                m_HeightMeshQuery->SetPositionHeight(nearest.GetPtr());
            hit.position = nearest;
            hit.normal = Vector3f(0, 0, 0);
            hit.distance = distance;
            hit.mask = m_NavMesh->getPolyFlags(ref);
            hit.hit = 1;
            return true;
        }
    }
    InvalidateNavMeshHit(hit);
    return false;
}

bool NavMeshManager::DistanceToEdge(NavMeshHit& hit, const Vector3f& position, const dtQueryFilter& filter) const
{
    dtPolyRef ref = 0;
    Vector3f nearest;
    if (m_NavMeshQuery != nullptr)
        m_NavMeshQuery->findNearestPoly(position.GetPtr(), m_QueryExtents.GetPtr(), &filter, &ref, nearest.GetPtr());
    // Covers both a missing mesh and a position with no polygon near it, so the query is known to
    // exist below.
    if (ref == 0)
    {
        InvalidateNavMeshHit(hit);
        return false;
    }
    // Measured from the mapped point, not from the caller's position. The results go straight into
    // hit, so a failure has to overwrite them.
    dtStatus status = m_NavMeshQuery->findDistanceToWall(ref, nearest.GetPtr(), &filter, &hit.distance, hit.position.GetPtr(),
                                                         hit.normal.GetPtr(), &hit.mask);
    if (dtStatusFailed(status))
    {
        InvalidateNavMeshHit(hit);
        return false;
    }
    hit.hit = 1;
    return true;
}

// Returns true when the ray is blocked. On false, hit holds either the end of a clear ray or,
// after a failure, the invalid state.
bool NavMeshManager::Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const dtQueryFilter& filter) const
{
    dtPolyRef ref = 0;
    Vector3f start;
    if (m_NavMeshQuery != nullptr)
        m_NavMeshQuery->findNearestPoly(source.GetPtr(), m_QueryExtents.GetPtr(), &filter, &ref, start.GetPtr());
    dtRaycastResult result;
    if (ref == 0 || dtStatusFailed(m_NavMeshQuery->raycast(ref, start.GetPtr(), target.GetPtr(), &filter, &result, nullptr, nullptr, 0)))
    {
        InvalidateNavMeshHit(hit);
        return false;
    }
    // t is the fraction of the way travelled: from x 0 to x 8 with t 0.25 the ray stops at x 2.
    // The height interpolated here follows the straight line, so the polygon's surface height
    // replaces it where one is found.
    Vector3f position = start * (1.0f - result.t) + target * result.t;
    float height = 0.0f;
    if (dtStatusSucceed(m_NavMeshQuery->getPolyHeight(result.lastPoly, position.GetPtr(), &height)))
        position.y = height;
    if (m_HeightMeshQuery != nullptr)
        m_HeightMeshQuery->SetPositionHeight(position.GetPtr());
    hit.position = position;
    hit.normal = Vector3f(result.normal[0], 0.0f, result.normal[1]);
    // Taken from the caller's source, so the offset of the snap to the mesh is included.
    hit.distance = Magnitude(position - source);
    hit.mask = result.blockingRef != 0 ? m_NavMesh->getPolyFlags(result.blockingRef) : 0;
    hit.hit = result.t < 1.0f ? 1 : 0;
    return result.t < 1.0f;
}

void NavMeshManager::Triangulate(Triangulation& triangulation) const
{
    // Emptied with their storage: a triangulation is usually taken once and kept.
    triangulation.areas = dynamic_array<int32_t>(triangulation.areas.get_memory_label());
    triangulation.indices = dynamic_array<int32_t>(triangulation.indices.get_memory_label());
    triangulation.vertices = dynamic_array<Vector3f>(triangulation.vertices.get_memory_label());
    if (m_NavMesh == nullptr || m_NavMeshQuery == nullptr)
        return;
    // Walks every tile slot; one without a header holds no tile.
    for (int t = 0; t < m_NavMesh->getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = m_NavMesh->getTile(t);
        if (tile->header == nullptr)
            continue;
        const dtPolyRef base = m_NavMesh->getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            // Off-mesh connections are stored as polygons of two vertices and have no surface.
            if (poly.vertCount <= 2)
                continue;
            // Vertices are appended anew for each polygon, so corners shared by neighbours appear
            // repeatedly.
            const int first = int(triangulation.vertices.size());
            for (int v = 0; v < poly.vertCount; ++v)
            {
                Vector3f vertex(&tile->verts[poly.verts[v] * 3]);
                float height = 0.0f;
                // The polygon's index fills the low bits that the tile's base ref leaves at 0, so
                // OR gives its full ref.
                if (dtStatusSucceed(m_NavMeshQuery->getPolyHeight(base | dtPolyRef(p), vertex.GetPtr(), &height)))
                    vertex.y = height;
                triangulation.vertices.push_back(vertex);
            }
            // Splits the convex polygon into a fan around its first vertex. Five vertices with
            // first at 10 give 10 11 12, 10 12 13 and 10 13 14, with one area entry per triangle.
            for (int k = 2; k < poly.vertCount; ++k)
            {
                triangulation.indices.push_back(first);
                triangulation.indices.push_back(first + k - 1);
                triangulation.indices.push_back(first + k);
                triangulation.areas.push_back(poly.area);
            }
        }
    }
}

// Only a return of true makes mapped meaningful; without a mesh it is not written.
bool NavMeshManager::MapPosition(dtPolyRef& ref, Vector3f& mapped, const Vector3f& position, const Vector3f& extents, const dtQueryFilter& filter) const
{
    ref = 0;
    if (m_NavMeshQuery == nullptr)
        return false;
    m_NavMeshQuery->findNearestPoly(position.GetPtr(), extents.GetPtr(), &filter, &ref, mapped.GetPtr());
    return ref != 0;
}
