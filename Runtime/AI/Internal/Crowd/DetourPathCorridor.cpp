/*
 * Keeps a list of polygons with a position at its front and a target at its back, and edits both
 * ends as they move. Three merge functions splice a run of visited polygons into the list at the
 * front or back; the movement and shortening methods get such a run from a dtNavMeshQuery and hand
 * it to them. A path found elsewhere enters through setCorridor, after which findCorners reads the
 * list together with both points. A change stamp taken from the mesh tells whether the list is out
 * of date, and a revision number tells callers when found corners may no longer hold.
 */
#include "Runtime/AI/Internal/Crowd/DetourPathCorridor.h"
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"

namespace
{
    const int kMaxMoveVisited = 16;
    const int kMaxVisibilityVisited = 32;
    const int kTopologyIterations = 8;
    const int kTopologyResults = 8;

    // The furthest polygon of the path that was also visited: path index from the end,
    // with the smallest visited index that matches it.
    bool FindFurthestCommon(const dtPolyRef* path, int npath, const dtPolyRef* visited, int nvisited, int& pathIndex, int& visitedIndex)
    {
        for (int i = npath - 1; i >= 0; --i)
        {
            bool found = false;
            // The inner loop runs on after a match, so with a polygon visited twice the earliest
            // visit is the one left in visitedIndex.
            for (int j = nvisited - 1; j >= 0; --j)
            {
                if (path[i] == visited[j])
                {
                    pathIndex = i;
                    visitedIndex = j;
                    found = true;
                }
            }
            if (found)
                return true;
        }
        return false;
    }
}

// The visited run leads from the old start to the new one, so its part from the common polygon on
// goes in reversed, newest first. Path 1,2,3,4 with visited 1,2,3 becomes 3,4; path 1,2,3 with
// visited 1,5 becomes 5,1,2,3. With no common polygon the path stays as it is.
int dtMergeCorridorStartMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, npath, visited, nvisited, furthestPath, furthestVisited))
        return npath;
    const int req = nvisited - furthestVisited;
    const int orig = dtMin(furthestPath + 1, npath);
    // What follows the common polygon is kept; when both parts exceed maxPath, the polygons
    // nearest the target are given up.
    int size = dtMax(0, npath - orig);
    if (req + size > maxPath)
        size = maxPath - req;
    // The tail moves before the front is written, as the new front may cover it. The two ranges
    // can overlap, hence memmove.
    if (size > 0)
        std::memmove(path + req, path + orig, size_t(size) * sizeof(dtPolyRef));
    for (int i = 0; i < req; ++i)
        path[i] = visited[(nvisited - 1) - i];
    return req + dtMax(size, 0);
}

// Here the match is the one nearest the path's start, and all behind it is replaced by what was
// visited after it. Path 1,2,3 with visited 3,4,5 becomes 1,2,3,4,5, while visited 3,2 cuts it
// back to 1,2.
int dtMergeCorridorEndMoved(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    for (int i = 0; i < npath && furthestPath < 0; ++i)
    {
        for (int j = nvisited - 1; j >= 0; --j)
        {
            if (path[i] == visited[j])
            {
                furthestPath = i;
                furthestVisited = j;
            }
        }
    }
    if (furthestPath < 0)
        return npath;
    const int ppos = furthestPath + 1;
    const int vpos = furthestVisited + 1;
    // When the common polygon is the last one visited, nothing is appended and the path simply
    // ends there.
    const int count = dtMax(0, dtMin(nvisited - vpos, maxPath - ppos));
    if (count > 0)
        std::memcpy(path + ppos, visited + vpos, size_t(count) * sizeof(dtPolyRef));
    return ppos + count;
}

// The visited run is a shorter way from the same start, so it is copied in its own order up to the
// common polygon, which the kept tail supplies. Path 1,2,3,4,5 with visited 1,7,4 becomes 1,7,4,5.
int dtMergeCorridorStartShortcut(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1, furthestVisited = -1;
    if (!FindFurthestCommon(path, npath, visited, nvisited, furthestPath, furthestVisited))
        return npath;
    const int req = furthestVisited;
    // A match at the first visited polygon offers no detour to replace.
    if (req <= 0)
        return npath;
    const int orig = furthestPath;
    int size = dtMax(0, npath - orig);
    if (req + size > maxPath)
        size = maxPath - req;
    if (size > 0)
        std::memmove(path + req, path + orig, size_t(size) * sizeof(dtPolyRef));
    for (int i = 0; i < req; ++i)
        path[i] = visited[i];
    return req + dtMax(size, 0);
}

dtPathCorridor::dtPathCorridor()
    : m_nav(nullptr), m_path(nullptr), m_npath(0), m_maxPath(0), m_growStep(0), m_flags(0), m_stamp(0), m_revision(0)
{
    dtVset(m_pos, 0, 0, 0);
    dtVset(m_target, 0, 0, 0);
}

dtPathCorridor::~dtPathCorridor()
{
    freePath();
}

// The capacity given here also becomes the step by which growPath enlarges the buffer. The
// position and target are left alone; reset sets them.
bool dtPathCorridor::init(const dtNavMesh* nav, int maxPath)
{
    ++m_revision;
    freePath();
    m_nav = nav;
    m_growStep = maxPath;
    m_path = static_cast<dtPolyRef*>(dtAlloc(int(sizeof(dtPolyRef)) * maxPath));
    if (m_path == nullptr)
        return false;
    m_maxPath = maxPath;
    m_npath = 0;
    m_flags = DT_PATHCORRIDOR_VALID;
    refreshStamp();
    return true;
}

void dtPathCorridor::freePath()
{
    ++m_revision;
    dtFree(m_path);
    m_path = nullptr;
    m_npath = 0;
    m_maxPath = 0;
}

void dtPathCorridor::refreshStamp()
{
    m_stamp = m_nav != nullptr ? m_nav->getChangeStamp() : 0;
}

// Stamp 0 stands for stale whatever the mesh reports, so a corridor without a mesh is always
// stale.
bool dtPathCorridor::isPathStale() const
{
    return m_stamp == 0 || m_nav == nullptr || m_stamp != m_nav->getChangeStamp();
}

void dtPathCorridor::SetPathStale(bool stale)
{
    if (stale)
        m_stamp = 0;
    else
        refreshStamp();
}

void dtPathCorridor::setPos(const float* pos)
{
    ++m_revision;
    dtVcopy(m_pos, pos);
}

// A zero ref still leaves one entry in the path, so an invalid corridor has count 1 and first
// polygon 0. The position and target then keep their old values and the valid flag is cleared.
void dtPathCorridor::reset(dtPolyRef ref, const float* pos)
{
    ++m_revision;
    refreshStamp();
    if (m_path == nullptr || m_maxPath < 1)
        return;
    m_path[0] = ref;
    m_npath = 1;
    if (ref != 0)
    {
        dtVcopy(m_pos, pos);
        dtVcopy(m_target, pos);
        m_flags = DT_PATHCORRIDOR_VALID;
    }
    else
        m_flags = 0;
}

// The path shrinks to a single zero polygon, but the position and target stay readable.
void dtPathCorridor::invalidate()
{
    ++m_revision;
    refreshStamp();
    if (m_path != nullptr && m_maxPath >= 1)
    {
        m_path[0] = 0;
        m_npath = 1;
    }
    m_flags = 0;
}

// The last polygon moves to the front, because the first entry must be the one the position lies
// on.
void dtPathCorridor::setToEnd()
{
    ++m_revision;
    dtVcopy(m_pos, m_target);
    if (m_npath > 1)
    {
        m_path[0] = m_path[m_npath - 1];
        m_npath = 1;
    }
}

// The capacity is rounded up to whole steps: with a step of 256, a request for 300 gives 512. On
// failure the old buffer and its content stay in use.
bool dtPathCorridor::growPath(int n)
{
    if (n <= m_maxPath)
        return true;
    const int step = m_growStep > 0 ? m_growStep : n;
    const int capacity = ((n + step - 1) / step) * step;
    dtPolyRef* path = static_cast<dtPolyRef*>(dtAlloc(int(sizeof(dtPolyRef)) * capacity));
    if (path == nullptr)
        return false;
    // The copy precedes the free, and only the used entries are carried over.
    if (m_npath > 0)
        std::memcpy(path, m_path, size_t(m_npath) * sizeof(dtPolyRef));
    dtFree(m_path);
    m_path = path;
    m_maxPath = capacity;
    return true;
}

// The given path must not be this corridor's own buffer, since growing frees that one and memcpy
// needs separate ranges. An empty path leaves the old path, target and flags in place.
void dtPathCorridor::setCorridor(const float* target, const dtNavMeshQuery* query, const dtPolyRef* path, int npath, bool partial)
{
    ++m_revision;
    // A path that cannot grow keeps as much as fits: the corridor still starts where the agent stands.
    if (!growPath(npath))
        npath = m_maxPath;
    if (npath < 1)
        return;
    std::memcpy(m_path, path, size_t(npath) * sizeof(dtPolyRef));
    m_npath = npath;
    dtVcopy(m_target, target);
    // The target's height is taken from the last polygon's surface when the query can tell it;
    // otherwise the given height stays.
    float h = m_target[1];
    if (query != nullptr && dtStatusSucceed(query->getPolyHeight(m_path[m_npath - 1], m_target, &h)))
        m_target[1] = h;
    // The flags are assigned as a whole, so a partial mark from the previous path doesn't linger.
    m_flags = DT_PATHCORRIDOR_VALID | (partial ? DT_PATHCORRIDOR_PARTIAL : 0);
}

// The three output arrays need room for maxCorners entries, with three floats each in cornerVerts.
// An empty result also returns success, so callers go by cornerCount.
dtStatus dtPathCorridor::findCorners(float* cornerVerts, unsigned char* cornerFlags, dtPolyRef* cornerPolys, int* cornerCount,
                                     int maxCorners, const dtNavMeshQuery* query) const
{
    *cornerCount = 0;
    int ncorners = 0;
    const dtStatus status =
        query->findStraightPath(m_pos, m_target, m_path, m_npath, cornerVerts, cornerFlags, cornerPolys, &ncorners, maxCorners);
    if (ncorners == 0)
        return DT_SUCCESS;
    // Corners the agent already stands on are behind it.
    while (ncorners > 0)
    {
        // A link's corner is kept even when the agent stands on it, since that is where the
        // traversal begins. Other corners go while they lie within 0.01 of the position, height
        // ignored.
        if ((cornerFlags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0 || dtVdist2DSqr(&cornerVerts[0], m_pos) > dtSqr(0.01f))
            break;
        --ncorners;
        if (ncorners > 0)
        {
            // The count is already lowered here, so it is the number of entries that follow the
            // dropped one.
            std::memmove(cornerFlags, cornerFlags + 1, size_t(ncorners));
            std::memmove(cornerPolys, cornerPolys + 1, sizeof(dtPolyRef) * size_t(ncorners));
            std::memmove(cornerVerts, cornerVerts + 3, sizeof(float) * 3 * size_t(ncorners));
        }
    }
    // Steering stops at a link: what lies beyond it is reached by the traversal.
    for (int i = 0; i < ncorners; ++i)
    {
        if ((cornerFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0)
        {
            // The link's own corner stays in the result as its last entry.
            ncorners = i + 1;
            break;
        }
    }
    *cornerCount = ncorners;
    return DT_SUCCESS | (status & DT_PARTIAL_RESULT);
}

// Casts a ray from the position through the next corner and on to the optimization range; if it
// runs free, the polygons it crossed replace the path's front.
void dtPathCorridor::optimizePathVisibility(const float* next, float pathOptimizationRange, const dtNavMeshQuery* query,
                                            const dtQueryFilter* filter)
{
    ++m_revision;
    if (m_npath < 1)
        return;
    float dist = dtVdist2D(m_pos, next);
    if (dist < 0.01f)
        return;
    // The cap keeps the factor below at 1 or more. A corner 2 away with range 10 is stretched by
    // about 10 / 2.01, while a corner beyond the range becomes the goal itself.
    dist = dtMin(dist + 0.01f, pathOptimizationRange);
    float delta[3], goal[3];
    dtVsub(delta, next, m_pos);
    dtVmad(goal, m_pos, delta, pathOptimizationRange / dist);
    dtRaycastResult hit;
    dtPolyRef visited[kMaxVisibilityVisited];
    int nvisited = 0;
    query->raycast(m_path[0], m_pos, goal, filter, &hit, visited, &nvisited, kMaxVisibilityVisited);
    // A value of t above 0.99 means nothing stopped the ray before its goal. A ray that stayed in
    // one polygon has nothing to shorten.
    if (nvisited > 1 && hit.t > 0.99f)
        m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, visited, nvisited);
}

// Works as optimizePathVisibility does, but the ray ends at the given point instead of being
// stretched.
void dtPathCorridor::optimizePathVisibilitySimple(const float* next, const dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    ++m_revision;
    if (m_npath < 1)
        return;
    dtRaycastResult hit;
    dtPolyRef visited[kMaxVisibilityVisited];
    int nvisited = 0;
    query->raycast(m_path[0], m_pos, next, filter, &hit, visited, &nvisited, kMaxVisibilityVisited);
    if (nvisited > 1 && hit.t > 0.99f)
        m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, visited, nvisited);
}

// Runs a short new search between the path's ends and merges its first polygons as a shortcut, so
// a detour left by earlier moves can vanish. It uses the query's sliced search, so that query must
// not have another one under way.
bool dtPathCorridor::optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    ++m_revision;
    // Between two polygons or fewer there is no middle part to improve.
    if (m_npath < 3)
        return false;
    query->initSlicedFindPath(m_path[0], m_path[m_npath - 1], m_pos, m_target, filter);
    // Unless the search reports success within these few iterations, the path stays as it was.
    const dtStatus status = query->updateSlicedFindPath(kTopologyIterations, nullptr);
    if (!dtStatusSucceed(status))
        return false;
    int count = 0;
    if (!dtStatusSucceed(query->finalizeSlicedFindPathPartial(&count, m_path, m_npath)))
        return false;
    dtPolyRef res[kTopologyResults];
    int nres = 0;
    if (!dtStatusSucceed(query->getPath(res, &nres, kTopologyResults)) || nres < 1)
        return false;
    // At most eight polygons come back; the old path goes on after the furthest one it shares with
    // them.
    m_npath = dtMergeCorridorStartShortcut(m_path, m_npath, m_maxPath, res, nres);
    return true;
}

// Cuts the path up to and including the link and puts the position at the link's far end. Path
// 1,2,9,4,5 with link 9 becomes 4,5.
bool dtPathCorridor::moveOverOffmeshConnection(dtPolyRef offMeshConRef, float* startPos, float* endPos, const dtNavMeshQuery* query)
{
    ++m_revision;
    int index = -1;
    // The link needs a polygon before it, which tells the direction of travel, and one after it to
    // stand on, so the first and last entries are not searched.
    for (int i = 1; i <= m_npath - 2; ++i)
    {
        if (m_path[i] == offMeshConRef)
        {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    // This must be read before the memmove overwrites it.
    const dtPolyRef prevRef = m_path[index - 1];
    const int removed = index + 1;
    std::memmove(m_path, m_path + removed, sizeof(dtPolyRef) * size_t(m_npath - removed));
    m_npath -= removed;
    const dtNavMesh* nav = query->getAttachedNavMesh();
    if (nav == nullptr || dtStatusFailed(nav->getOffMeshConnectionEndPoints(prevRef, offMeshConRef, startPos, endPos)))
        return false;
    dtVcopy(m_pos, endPos);
    return true;
}

// The end argument is m_pos or m_target itself, so writing to it moves the corridor. A new point
// that differs only in height counts as no move.
bool dtPathCorridor::moveEnd(float* end, dtPolyRef from, const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter,
                             bool atStart)
{
    ++m_revision;
    if (m_npath < 1 || (npos[0] == end[0] && npos[2] == end[2]))
        return false;
    float result[3];
    dtPolyRef visited[kMaxMoveVisited];
    int nvisited = 0;
    if (dtStatusFailed(query->moveAlongSurface(from, end, npos, filter, result, visited, &nvisited, kMaxMoveVisited)))
    {
        // A failed surface move leaves the path and the point as they were, but the corridor no
        // longer counts as valid.
        setStateFlag(false, DT_PATHCORRIDOR_VALID);
        return false;
    }
    m_npath = atStart ? dtMergeCorridorStartMoved(m_path, m_npath, m_maxPath, visited, nvisited)
                      : dtMergeCorridorEndMoved(m_path, m_npath, m_maxPath, visited, nvisited);
    // The surface's height under the reached point; the old height when there is none.
    float h = end[1];
    // The merge has to come first: only then is the path's outer entry the polygon under the
    // reached point.
    query->getPolyHeight(atStart ? m_path[0] : m_path[m_npath - 1], result, &h);
    result[1] = h;
    dtVcopy(end, result);
    return true;
}

void dtPathCorridor::movePosition(const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    if (m_npath >= 1)
        moveEnd(m_pos, m_path[0], npos, query, filter, true);
}

void dtPathCorridor::moveTargetPosition(const float* npos, const dtNavMeshQuery* query, const dtQueryFilter* filter)
{
    if (m_npath >= 1)
        moveEnd(m_target, m_path[m_npath - 1], npos, query, filter, false);
}

// Replaces the target without a surface move, which holds only while the path still ends in the
// given polygon and the mesh is unchanged. On false the caller still has the old target.
bool dtPathCorridor::updateTargetPosition(dtPolyRef ref, const float* pos)
{
    ++m_revision;
    if (m_npath < 1 || m_path[m_npath - 1] != ref || isPathStale())
        return false;
    dtVcopy(m_target, pos);
    return true;
}

bool dtPathCorridor::containsPolyByRef(dtPolyRef ref) const
{
    for (int i = 0; i < m_npath; ++i)
        if (m_path[i] == ref)
            return true;
    return false;
}
