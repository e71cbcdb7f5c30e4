/*
 * Collects the walls around a position: update asks the navmesh query for nearby polygons, takes
 * their wall segments, drops passable portals and segments out of range, and hands the rest to
 * addSegment, which keeps the nearest ones sorted by squared distance. The stored centre is the
 * position of the last update; the constructor and reset set it to FLT_MAX, so no ordinary
 * position lies near it until walls are gathered again.
 */
#include "Runtime/AI/Internal/Crowd/DetourLocalBoundary.h"
#include <cfloat>
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"

dtLocalBoundary::dtLocalBoundary() : m_nsegs(0)
{
    dtVset(m_center, FLT_MAX, FLT_MAX, FLT_MAX);
}

void dtLocalBoundary::reset()
{
    dtVset(m_center, FLT_MAX, FLT_MAX, FLT_MAX);
    m_nsegs = 0;
}

void dtLocalBoundary::addSegment(float key, const float* segment)
{
    Segment* seg = nullptr;
    if (m_nsegs == 0)
        seg = &m_segs[0];
    else if (key >= m_segs[m_nsegs - 1].d)
    {
        // Farther than all kept: only while there is room.
        if (m_nsegs >= kMaxLocalSegs)
            return;
        seg = &m_segs[m_nsegs];
    }
    else
    {
        int i = 0;
        while (i < m_nsegs && m_segs[i].d < key)
            ++i;
        // With a full list the last entry is left out of the move and so overwritten: with 8 kept
        // and i = 3, entries 3 to 6 shift to 4 to 7 and the farthest is lost.
        const int tail = m_nsegs - i - (m_nsegs >= kMaxLocalSegs ? 1 : 0);
        if (tail > 0)
            std::memmove(&m_segs[i + 1], &m_segs[i], sizeof(Segment) * size_t(tail));
        seg = &m_segs[i];
    }
    seg->d = key;
    std::memcpy(seg->s, segment, sizeof(float) * 6);
    if (m_nsegs < kMaxLocalSegs)
        ++m_nsegs;
}

void dtLocalBoundary::update(dtPolyRef ref, const float* pos, float collisionQueryRange, const dtNavMeshQuery* query,
                             const dtQueryFilter* filter)
{
    if (ref == 0)
    {
        reset();
        return;
    }
    dtVcopy(m_center, pos);
    dtPolyRef polys[kMaxLocalPolys];
    int npolys = 0;
    query->findLocalNeighbourhood(ref, pos, collisionQueryRange, filter, polys, nullptr, &npolys, kMaxLocalPolys);
    m_nsegs = 0;
    const dtNavMesh* nav = query->getAttachedNavMesh();
    // Squared to compare directly with distSqr, which also serves as the sort key.
    const float rangeSqr = dtSqr(collisionQueryRange);
    float segs[kMaxPolySegments * 6];
    dtPolyRef refs[kMaxPolySegments];
    for (int j = 0; j < npolys; ++j)
    {
        int nsegs = 0;
        query->getPolyWallSegments(polys[j], filter, segs, refs, &nsegs, kMaxPolySegments);
        for (int k = 0; k < nsegs; ++k)
        {
            const float* s = &segs[k * 6];
            // A portal into a passable polygon is no wall.
            if (refs[k] != 0 && nav != nullptr && filter->passFilter(nav->getPolyFlags(refs[k])))
                continue;
            float t;
            const float distSqr = dtDistancePtSegSqr2D(pos, s, s + 3, t);
            if (distSqr > rangeSqr)
                continue;
            addSegment(distSqr, s);
        }
    }
}
