/*
 * Keeps the tables of agents and obstacles that a crowd simulation works on and passes them to
 * CrowdUpdateMultiThreaded on each update. Handles are slot indices into arrays that grow on
 * demand, so a pointer into them lasts only until the next growth. Call init first and setNavMesh
 * second; until both have succeeded, addAgent refuses every agent. Between updates, callers edit
 * the records through their handles. The update gathers the used slots into dense lists, and
 * proximity indices count along those lists, agents first and obstacles after them.
 */
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include "Runtime/AI/Internal/Crowd/DetourCrowdUpdate.h"
#include "Runtime/AI/Internal/Crowd/DetourProximityGrid.h"
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"

namespace
{
    const int kCorridorPolys = 32;
    const int kPathResultStep = 32;
    // Upper limit for the crowd's own query only; the path queue gets the caller's full node
    // count.
    const int kMaxCrowdQueryNodes = 512;

    // Returns raw memory without running constructors, and null for a count of zero or less as
    // well as for a failed allocation.
    template<class T>
    T* AllocArray(int n)
    {
        return n > 0 ? static_cast<T*>(dtAlloc(int(sizeof(T)) * n)) : nullptr;
    }

    // A fresh agent record: default-built corridor and boundary, everything else zero.
    void InitAgentSlot(dtCrowdAgent& agent, dtCrowdAgentAnimation& anim, dtQueryFilter& filter)
    {
        // The zeroing has to come before the placement constructions, or it would wipe what they
        // set up. Zeroed flags also leave the slot inactive.
        std::memset(static_cast<void*>(&agent), 0, sizeof(dtCrowdAgent));
        new (&agent.corridor) dtPathCorridor();
        new (&agent.boundary) dtLocalBoundary();
        std::memset(&anim, 0, sizeof(anim));
        new (&filter) dtQueryFilter();
    }
}

// The object is built in dtAlloc memory, so it must be released through dtFreeCrowd and not with
// delete.
dtCrowd* dtAllocCrowd()
{
    void* memory = dtAlloc(int(sizeof(dtCrowd)));
    return memory != nullptr ? new (memory) dtCrowd() : nullptr;
}

void dtFreeCrowd(dtCrowd* crowd)
{
    if (crowd == nullptr)
        return;
    crowd->~dtCrowd();
    dtFree(crowd);
}

// Writes the box swept on the ground plane as min x, min z, max x, max z. With x 1, x velocity -2,
// 2 seconds and extent 0.5, the end is x -3 and the box spans -3.5 to 1.5.
void CalculateRangeBounds(float predictionTime, float* out, const float* position, const float* velocity, float extentX, float extentZ)
{
    const float ex = position[0] + velocity[0] * predictionTime;
    const float ez = position[2] + velocity[2] * predictionTime;
    out[0] = dtMin(position[0], ex) - extentX;
    out[1] = dtMin(position[2], ez) - extentZ;
    out[2] = dtMax(position[0], ex) + extentX;
    out[3] = dtMax(position[2], ez) + extentZ;
}

// Gives the length only when the corners reach the end of the path, and infinity when part of the
// route is still unknown. From (0,0,0) over corners (3,0,0) and (3,0,4), the last one flagged as
// the end, it returns 3 + 4 = 7.
float CalculateKnownPathLength(const float* position, int ncorners, const unsigned char* cornerFlags, const float* corners,
                               const dtPathCorridor& corridor)
{
    if (ncorners > 0)
    {
        if ((cornerFlags[ncorners - 1] & DT_STRAIGHTPATH_END) == 0)
            return std::numeric_limits<float>::infinity();
        float length = dtVdist(position, corners);
        for (int i = 1; i < ncorners; ++i)
            length += dtVdist(corners + 3 * (i - 1), corners + 3 * i);
        return length;
    }
    // With no corners but a single polygon, the target lies in the polygon the agent is in, so the
    // straight distance is the path length.
    if (corridor.getPathCount() == 1)
        return dtVdist(position, corridor.getTarget());
    return std::numeric_limits<float>::infinity();
}

dtCrowd::dtCrowd()
    : m_maxAgents(0), m_agentFreelist(0), m_defaultFilter(nullptr), m_agents(nullptr), m_agentAnims(nullptr), m_agentFilters(nullptr),
      m_obstacleQuery(nullptr), m_grid(nullptr), m_pathResult(nullptr), m_maxPathResult(0), m_activeAgents(nullptr),
      m_numActiveAgents(0), m_activeObstacles(nullptr), m_numActiveObstacles(0), m_maxObstacles(0), m_obstacleFreelist(0),
      m_obstacles(nullptr), m_recordPathQueries(0), m_pathQueryInfos(nullptr), m_numPathQueryInfos(0), m_avoidancePredictionTime(2.0f),
      m_maxPathfindingIterationsPerFrame(100), m_currentPathRequest(DT_PATHQ_INVALID), m_moveRequestQueue(nullptr),
      m_moveRequestCount(0), m_navquery(nullptr), m_heightMeshQuery(nullptr)
{
    dtVset(m_ext, 0, 0, 0);
    std::memset(m_obstacleQueryParams, 0, sizeof(m_obstacleQueryParams));
}

dtCrowd::~dtCrowd()
{
    purge();
}

// Resets each pointer and count as it frees, so it can run on an empty crowd and run twice: init
// calls it first and the destructor calls it last.
void dtCrowd::purge()
{
    for (int i = 0; i < m_maxAgents; ++i)
    {
        // Corridors and boundaries were built in place in raw memory, so they need explicit
        // destructor calls before the array is freed.
        m_agents[i].corridor.~dtPathCorridor();
        m_agents[i].boundary.~dtLocalBoundary();
    }
    dtFree(m_agents);
    dtFree(m_agentAnims);
    dtFree(m_agentFilters);
    dtFree(m_activeAgents);
    dtFree(m_moveRequestQueue);
    m_agents = nullptr;
    m_agentAnims = nullptr;
    m_agentFilters = nullptr;
    m_activeAgents = nullptr;
    m_moveRequestQueue = nullptr;
    m_maxAgents = 0;
    m_agentFreelist = 0;
    m_numActiveAgents = 0;
    m_moveRequestCount = 0;

    dtFree(m_obstacles);
    dtFree(m_activeObstacles);
    m_obstacles = nullptr;
    m_activeObstacles = nullptr;
    m_maxObstacles = 0;
    m_obstacleFreelist = 0;
    m_numActiveObstacles = 0;

    dtFree(m_pathResult);
    m_pathResult = nullptr;
    m_maxPathResult = 0;

    dtFreeProximityGrid(m_grid);
    m_grid = nullptr;
    dtFreeObstacleAvoidanceQuery(m_obstacleQuery);
    m_obstacleQuery = nullptr;
    dtFreeNavMeshQuery(m_navquery);
    m_navquery = nullptr;
    if (m_defaultFilter != nullptr)
    {
        m_defaultFilter->~dtQueryFilter();
        dtFree(m_defaultFilter);
        m_defaultFilter = nullptr;
    }
    for (int i = 0; i < m_numPathQueryInfos; ++i)
        dtFreePathQueryInfo(m_pathQueryInfos[i]);
    dtFree(m_pathQueryInfos);
    m_pathQueryInfos = nullptr;
    m_numPathQueryInfos = 0;
    FreeStaticQueries();
    m_pathq.clear();
    m_currentPathRequest = DT_PATHQ_INVALID;
    m_occupied.clear();
}

// Starts with a purge, which also drops the mesh query, so setNavMesh has to follow it. On failure
// the crowd is left half set up, and the next init or the destructor frees what was allocated.
bool dtCrowd::init(int capacity)
{
    purge();
    m_obstacleQuery = dtAllocObstacleAvoidanceQuery();
    if (m_obstacleQuery == nullptr)
        return false;
    for (int i = 0; i < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++i)
    {
        dtObstacleAvoidanceParams& p = m_obstacleQueryParams[i];
        p.velBias = 0.7f;
        p.weightDesVel = 0.2f;
        p.weightCurVel = 0.1f;
        p.weightToi = 2.0f;
        p.adaptiveDivs = 7;
        p.adaptiveRings = 3;
        p.adaptiveDepth = 3;
        p.pad = 0;
    }
    void* filterMemory = dtAlloc(int(sizeof(dtQueryFilter)));
    if (filterMemory == nullptr)
        return false;
    m_defaultFilter = new (filterMemory) dtQueryFilter();
    // Reserving nothing is no failure: the tables then grow on the first add.
    if (capacity > 0 && (!ReserveAgents(capacity) || !ReserveObstacles(capacity)))
        return false;
    // Reserving has already built the grid as a side effect; this covers a capacity of zero, where
    // no reserve ran.
    if (m_grid == nullptr && !ResizeProximityGrid())
        return false;
    m_pathResult = AllocArray<dtPolyRef>(kPathResultStep);
    if (m_pathResult == nullptr)
        return false;
    m_maxPathResult = kPathResultStep;
    return true;
}

// Returns false for a null mesh too, after dropping the old queries, so passing null is the way to
// detach the crowd from its mesh.
bool dtCrowd::setNavMesh(const dtNavMesh* nav, const HeightMeshQuery* heightQuery, float size, int maxNodes)
{
    // Nothing may keep reading a mesh that is going: every query goes first.
    dtFreeNavMeshQuery(m_navquery);
    m_navquery = nullptr;
    FreeStaticQueries();
    m_pathq.purge();
    m_currentPathRequest = DT_PATHQ_INVALID;
    m_heightMeshQuery = nullptr;
    if (nav == nullptr)
        return false;
    if (!m_pathq.init(kPathResultStep, maxNodes, nav))
        return false;
    // A maxNodes of 2048 gives the path queue 2048 nodes and this query 512.
    m_navquery = dtAllocNavMeshQuery(nav, dtMin(maxNodes, kMaxCrowdQueryNodes));
    if (m_navquery == nullptr)
        return false;
    AllocateStaticQueries(nav);
    // Half extents of the box in which addAgent looks for a polygon: a size of 0.5 searches 1 to
    // each side and 0.75 up and down.
    dtVset(m_ext, 2.0f * size, 1.5f * size, 2.0f * size);
    m_heightMeshQuery = heightQuery;
    return true;
}

// Allocates all five arrays before touching a member, so a failure leaves the old tables whole. It
// does not resize the proximity grid; that is left to the callers.
bool dtCrowd::growAgents(int n)
{
    dtCrowdAgent* agents = AllocArray<dtCrowdAgent>(n);
    dtCrowdAgentAnimation* anims = AllocArray<dtCrowdAgentAnimation>(n);
    dtQueryFilter* filters = AllocArray<dtQueryFilter>(n);
    int* active = AllocArray<int>(n);
    int* queue = AllocArray<int>(n);
    if (agents == nullptr || anims == nullptr || filters == nullptr || active == nullptr || queue == nullptr)
    {
        dtFree(agents);
        dtFree(anims);
        dtFree(filters);
        dtFree(active);
        dtFree(queue);
        return false;
    }
    const int old = m_maxAgents;
    if (old > 0)
    {
        // The records move as raw bytes, so memory owned by the corridors and boundaries passes to
        // the new array. That is why the old array is freed below without running destructors,
        // which would release that memory under the new records.
        std::memcpy(static_cast<void*>(agents), m_agents, sizeof(dtCrowdAgent) * size_t(old));
        std::memcpy(anims, m_agentAnims, sizeof(dtCrowdAgentAnimation) * size_t(old));
        std::memcpy(static_cast<void*>(filters), m_agentFilters, sizeof(dtQueryFilter) * size_t(old));
        std::memcpy(active, m_activeAgents, sizeof(int) * size_t(old));
        // Only the queued part holds valid entries, unlike the other arrays, which are copied for
        // the whole old capacity.
        std::memcpy(queue, m_moveRequestQueue, sizeof(int) * size_t(m_moveRequestCount));
    }
    for (int i = old; i < n; ++i)
    {
        InitAgentSlot(agents[i], anims[i], filters[i]);
        // While a slot is free, nneis holds the index of the next free slot. In a new table of 4
        // the chain runs 0, 1, 2, 3 and ends in 4, which equals the capacity and so reads as none
        // left.
        agents[i].nneis = i + 1;
    }
    dtFree(m_agents);
    dtFree(m_agentAnims);
    dtFree(m_agentFilters);
    dtFree(m_activeAgents);
    dtFree(m_moveRequestQueue);
    m_agents = agents;
    m_agentAnims = anims;
    m_agentFilters = filters;
    m_activeAgents = active;
    m_moveRequestQueue = queue;
    // The new slots go in front of the free list: the old capacity's slot is the first free.
    if (old < n)
    {
        agents[n - 1].nneis = m_agentFreelist >= old ? n : m_agentFreelist;
        m_agentFreelist = old;
    }
    m_maxAgents = n;
    return true;
}

// False means either that the table is already large enough or that memory ran out; the caller
// cannot tell the two apart.
bool dtCrowd::ReserveAgents(int n)
{
    if (m_maxAgents >= n)
        return false;
    if (!growAgents(n))
        return false;
    // A failed grid resize does not undo the reserve: the old grid stays, and the next addAgent
    // tries again when it finds the grid too small.
    ResizeProximityGrid();
    return true;
}

bool dtCrowd::growObstacles(int n)
{
    dtCrowdObstacle* obstacles = AllocArray<dtCrowdObstacle>(n);
    int* active = AllocArray<int>(n);
    if (obstacles == nullptr || active == nullptr)
    {
        dtFree(obstacles);
        dtFree(active);
        return false;
    }
    const int old = m_maxObstacles;
    if (old > 0)
    {
        std::memcpy(obstacles, m_obstacles, sizeof(dtCrowdObstacle) * size_t(old));
        std::memcpy(active, m_activeObstacles, sizeof(int) * size_t(old));
    }
    for (int i = old; i < n; ++i)
    {
        std::memset(&obstacles[i], 0, sizeof(dtCrowdObstacle));
        // Obstacles have a link field of their own, so unlike agents they need not borrow another
        // one. The zeroed shape must mean free, as update tells used slots by shape alone.
        obstacles[i].nextFree = i + 1;
    }
    if (old < n)
    {
        obstacles[n - 1].nextFree = m_obstacleFreelist >= old ? n : m_obstacleFreelist;
        m_obstacleFreelist = old;
    }
    dtFree(m_obstacles);
    dtFree(m_activeObstacles);
    m_obstacles = obstacles;
    m_activeObstacles = active;
    m_maxObstacles = n;
    return true;
}

bool dtCrowd::ReserveObstacles(int n)
{
    if (m_maxObstacles >= n)
        return false;
    if (!growObstacles(n))
        return false;
    ResizeProximityGrid();
    return true;
}

// Builds the new grid fully before freeing the old one, so a failure keeps the old grid in use.
bool dtCrowd::ResizeProximityGrid()
{
    dtProximityGrid* grid = dtAllocProximityGrid();
    if (grid == nullptr)
        return false;
    // Eight items are allowed for each slot, free ones included: 10 agents and 10 obstacles give
    // 160.
    if (!grid->init(8 * (m_maxAgents + m_maxObstacles)))
    {
        dtFreeProximityGrid(grid);
        return false;
    }
    dtFreeProximityGrid(m_grid);
    m_grid = grid;
    return true;
}

// An index out of range is ignored here and answered with null by the getter.
void dtCrowd::setObstacleAvoidanceParams(int idx, const dtObstacleAvoidanceParams* params)
{
    if (idx >= 0 && idx < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS)
        m_obstacleQueryParams[idx] = *params;
}

const dtObstacleAvoidanceParams* dtCrowd::getObstacleAvoidanceParams(int idx) const
{
    return idx >= 0 && idx < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS ? &m_obstacleQueryParams[idx] : nullptr;
}

// Places the agent on the nearest polygon its own area mask allows, and fails with handle -1 when
// none lies within m_ext. The slot leaves the free list only after every step that can fail, so a
// failure needs no undoing.
bool dtCrowd::addAgent(dtCrowdHandle& handle, const float* pos, const dtCrowdAgentParams* params)
{
    handle = -1;
    if (m_navquery == nullptr || m_defaultFilter == nullptr)
        return false;
    // Works on a copy of the default filter, so the agent inherits the area costs set so far while
    // its mask stays its own.
    dtQueryFilter filter = *m_defaultFilter;
    filter.setAreaMask(params->includeFlags);
    dtPolyRef ref = 0;
    float nearest[3];
    m_navquery->findNearestPoly(pos, m_ext, &filter, &ref, nearest);
    if (ref == 0)
        return false;
    if (m_heightMeshQuery != nullptr)
        m_heightMeshQuery->SetPositionHeight(nearest);
    // Doubles a full table, from nothing to 1, then 2, 4 and so on. This can move all agents, so
    // the reference to the slot is taken only afterwards.
    if (m_agentFreelist >= m_maxAgents && !growAgents(m_maxAgents > 0 ? m_maxAgents * 2 : 1))
        return false;
    if (m_maxAgents > 0 && m_agentFreelist >= m_maxAgents)
        return false;
    const int slot = m_agentFreelist;
    dtCrowdAgent& ag = m_agents[slot];
    if (!ag.corridor.init(m_navquery->getAttachedNavMesh(), kCorridorPolys))
        return false;
    // A full table grown just now rebuilds the grid for the new capacity.
    if (m_grid == nullptr || m_grid->getMaxItems() < 8 * (m_maxAgents + m_maxObstacles))
        ResizeProximityGrid();
    m_agentFilters[slot] = filter;
    // The link has to be read before nneis is set to zero below, where it becomes the neighbour
    // count again.
    m_agentFreelist = ag.nneis;
    handle = slot;

    ag.corridor.reset(ref, nearest);
    ag.boundary.reset();
    ag.params = *params;
    ag.nneis = 0;
    ag.ncorners = 0;
    ag.topologyOptTime = 0.0f;
    ag.desiredSpeed = 0.0f;
    dtVset(ag.disp, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.prevPos, 0, 0, 0);
    dtVcopy(ag.npos, nearest);
    // A negative distance means not known and makes CalculateRemainingPath work it out.
    ag.remainingDistance = -1.0f;
    ag.state = DT_CROWDAGENT_STATE_IDLE;
    // Bits in DT_CROWD_AGENT_KEPT_FLAGS survive from the slot's previous use; all others are
    // cleared before the active bit goes in.
    ag.flags = static_cast<unsigned char>((ag.flags & DT_CROWD_AGENT_KEPT_FLAGS) | DT_CROWD_AGENT_ACTIVE);
    ag.targetRef = 0;
    ag.targetState = DT_CROWDAGENT_TARGET_NONE;
    dtVcopy(ag.requestedDestination, nearest);
    std::memset(&m_agentAnims[slot], 0, sizeof(dtCrowdAgentAnimation));
    return true;
}

// Frees the link for others and puts the agent back to walking. A polyRef of 0 means the agent is
// on no link, and then nothing changes, its state included.
void dtCrowd::leaveOffMeshLink(int slot)
{
    dtCrowdAgentAnimation& anim = m_agentAnims[slot];
    if (anim.polyRef == 0)
        return;
    // The erase needs the ref, so it has to come before the ref is cleared.
    m_occupied.erase(anim.polyRef);
    anim.polyRef = 0;
    m_agents[slot].state = DT_CROWDAGENT_STATE_WALKING;
    m_agents[slot].remainingDistance = -1.0f;
}

// Takes a position in the request queue, not an agent slot.
void dtCrowd::removeMoveRequest(int index)
{
    const int slot = m_moveRequestQueue[index];
    dtCrowdAgent& ag = m_agents[slot];
    ag.flags &= ~DT_CROWD_AGENT_MOVE_REQUEST;
    // Only the agent whose search runs owns the path queue's slot.
    if (ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
    {
        m_pathq.clear();
        m_currentPathRequest = DT_PATHQ_INVALID;
    }
    ag.targetState = DT_CROWDAGENT_TARGET_NONE;
    --m_moveRequestCount;
    // The count has already dropped by one, so it gives the number of entries behind the gap. For
    // 4, 7, 9 and index 0, two entries move down and leave 7, 9 in their order.
    if (index < m_moveRequestCount)
        std::memmove(m_moveRequestQueue + index, m_moveRequestQueue + index + 1, sizeof(int) * size_t(m_moveRequestCount - index));
}

// Sets the caller's handle to -1 on every path. Other copies of it are not cleared, and since a
// handle is a bare slot index, they name the new agent once the slot is used again.
void dtCrowd::removeAgent(dtCrowdHandle& handle)
{
    if (handle < 0 || handle >= m_maxAgents || (m_agents[handle].flags & DT_CROWD_AGENT_ACTIVE) == 0)
    {
        handle = -1;
        return;
    }
    const int slot = handle;
    dtCrowdAgent& ag = m_agents[slot];
    // Done while the slot is still marked active, so that the link it held does not stay in the
    // occupied set.
    leaveOffMeshLink(slot);
    ag.flags &= ~DT_CROWD_AGENT_ACTIVE;
    ag.corridor.freePath();
    ag.nneis = m_agentFreelist;
    m_agentFreelist = slot;
    if (ag.targetState != DT_CROWDAGENT_TARGET_NONE)
    {
        // Stopping at the match matters, because removeMoveRequest shifts the entries behind it.
        for (int i = 0; i < m_moveRequestCount; ++i)
        {
            if (m_moveRequestQueue[i] == slot)
            {
                removeMoveRequest(i);
                break;
            }
        }
        ag.targetState = DT_CROWDAGENT_TARGET_NONE;
    }
    for (int i = 0; i < m_numPathQueryInfos; ++i)
    {
        const dtPathQueryInfoRecord* record = m_pathQueryInfos[i]->getRecord();
        // Records know their agent by slot only, so one left in place would seem to belong to the
        // next agent in this slot.
        if (record != nullptr && record->agentIdx == slot)
        {
            m_pathQueryInfos[i]->purge();
            break;
        }
    }
    handle = -1;
}

// Checks the range only: a free slot is returned as well, so callers that care must test
// DT_CROWD_AGENT_ACTIVE. The pointer dangles once the table grows.
const dtCrowdAgent* dtCrowd::getAgent(dtCrowdHandle handle) const
{
    return handle >= 0 && handle < m_maxAgents ? &m_agents[handle] : nullptr;
}

dtCrowdAgent* dtCrowd::getEditableAgent(dtCrowdHandle handle)
{
    return handle >= 0 && handle < m_maxAgents ? &m_agents[handle] : nullptr;
}

const dtCrowdAgentAnimation* dtCrowd::getAgentAnimation(dtCrowdHandle handle) const
{
    return handle >= 0 && handle < m_maxAgents ? &m_agentAnims[handle] : nullptr;
}

void dtCrowd::setAgentAnimationPolyRef(dtCrowdHandle handle, dtPolyRef ref)
{
    if (handle >= 0 && handle < m_maxAgents)
        m_agentAnims[handle].polyRef = ref;
}

const dtQueryFilter* dtCrowd::getAgentFilter(int slot) const
{
    return slot >= 0 && slot < m_maxAgents ? &m_agentFilters[slot] : nullptr;
}

// Costs past DT_MAX_AREAS are dropped and areas past n keep theirs. Unlike updateAgentFilterCost,
// it marks no path stale, so a route planned earlier is left as it is.
void dtCrowd::initializeAgentFilter(dtCrowdHandle handle, const float* costs, int n)
{
    if (handle < 0 || handle >= m_maxAgents || n <= 0)
        return;
    const int count = dtMin(n, DT_MAX_AREAS);
    for (int i = 0; i < count; ++i)
        m_agentFilters[handle].setAreaCost(i, costs[i]);
}

// Flags both the route in use and a search still running, as each may rest on the old filter. An
// agent with no corners and a complete path of one polygon has no route to plan again.
void dtCrowd::markPathStale(int slot)
{
    dtCrowdAgent& ag = m_agents[slot];
    if (ag.ncorners > 0 || ag.corridor.getPathCount() > 1 || ag.corridor.isPathPartial())
        ag.corridor.SetPathStale(true);
    if (ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
        m_pathq.setStaleInProgress(m_currentPathRequest);
}

void dtCrowd::updateAgentFilterCost(int slot, int area, float cost)
{
    if (slot < 0 || slot >= m_maxAgents)
        return;
    dtQueryFilter& filter = m_agentFilters[slot];
    // An unchanged cost must not mark the path stale, or setting the same value repeatedly would
    // keep asking for new routes.
    if (filter.getAreaCost(area) == cost)
        return;
    filter.setAreaCost(area, cost);
    markPathStale(slot);
}

void dtCrowd::UpdateFilterCost(int area, float cost)
{
    // Changing the default as well lets agents added later start with the new cost.
    if (m_defaultFilter != nullptr)
        m_defaultFilter->setAreaCost(area, cost);
    for (int i = 0; i < m_maxAgents; ++i)
        if ((m_agents[i].flags & DT_CROWD_AGENT_ACTIVE) != 0)
            updateAgentFilterCost(i, area, cost);
}

void dtCrowd::updateAgentParameters(dtCrowdHandle handle, const dtCrowdAgentParams* params)
{
    if (handle < 0 || handle >= m_maxAgents)
        return;
    dtCrowdAgent& ag = m_agents[handle];
    // Compared before the copy below overwrites the old mask. Only a changed mask affects routes,
    // so a new radius or similar leaves the path alone.
    const bool flagsChanged = ag.params.includeFlags != params->includeFlags;
    ag.params = *params;
    if (!flagsChanged)
        return;
    m_agentFilters[handle].setAreaMask(params->includeFlags);
    markPathStale(handle);
}

// An agent that is not idle just gets the new position, with its corridor untouched. An idle one
// is also moved on the mesh and ends at the place the corridor reached, which may differ from pos.
void dtCrowd::updateAgentPosition(dtCrowdHandle handle, const float* pos)
{
    dtCrowdAgent* ag = getEditableAgent(handle);
    if (ag == nullptr)
        return;
    dtVcopy(ag->npos, pos);
    ag->remainingDistance = -1.0f;
    if (ag->state != DT_CROWDAGENT_STATE_IDLE || m_navquery == nullptr)
        return;
    ag->corridor.movePosition(pos, m_navquery, &m_agentFilters[handle]);
    // Cuts the corridor down to the polygon the agent now stands in, so no leftover route or
    // target leads it away.
    ag->corridor.reset(ag->corridor.getFirstPoly(), ag->corridor.getPos());
    dtVcopy(ag->npos, ag->corridor.getPos());
    ag->ncorners = 0;
}

// Unlike updateAgentPosition, this keeps the rest of the corridor, so the agent goes on towards
// its target from the new place.
void dtCrowd::moveAgent(dtCrowdHandle handle, const float* pos)
{
    dtCrowdAgent* ag = getEditableAgent(handle);
    if (ag == nullptr || m_navquery == nullptr)
        return;
    ag->corridor.movePosition(pos, m_navquery, &m_agentFilters[handle]);
    dtVcopy(ag->npos, ag->corridor.getPos());
    if (m_heightMeshQuery != nullptr)
        m_heightMeshQuery->SetPositionHeight(ag->npos);
    ag->remainingDistance = -1.0f;
}

void dtCrowd::updateAgentVelocity(dtCrowdHandle handle, const float* vel)
{
    if (dtCrowdAgent* ag = getEditableAgent(handle))
        dtVcopy(ag->vel, vel);
}

// Only sets or clears the flag; the target, the corridor and any queued request stay as they are.
void dtCrowd::stopExplicit(dtCrowdHandle handle, bool stopped)
{
    dtCrowdAgent* ag = getEditableAgent(handle);
    if (ag == nullptr)
        return;
    if (stopped)
        ag->flags |= DT_CROWD_AGENT_STOPPED;
    else
        ag->flags &= ~DT_CROWD_AGENT_STOPPED;
}

void dtCrowd::completeOffMeshLink(int slot, bool moveToEnd)
{
    if (slot < 0 || slot >= m_maxAgents)
        return;
    dtCrowdAgentAnimation& anim = m_agentAnims[slot];
    if (anim.polyRef == 0)
        return;
    leaveOffMeshLink(slot);
    // leaveOffMeshLink clears only polyRef, so endPos still holds the far end here.
    if (moveToEnd)
        dtVcopy(m_agents[slot].npos, anim.endPos);
}

// Does not check the slot, so the caller must pass one inside the table.
bool dtCrowd::hasPath(int slot) const
{
    const dtCrowdAgent& ag = m_agents[slot];
    return ag.ncorners > 0 || ag.corridor.getPathCount() > 1;
}

bool dtCrowd::getMoveTarget(dtCrowdHandle handle, float* out) const
{
    const dtCrowdAgent* ag = getAgent(handle);
    if (ag == nullptr)
        return false;
    // While a request is pending, the corridor still holds the earlier target, so the requested
    // one is reported instead.
    dtVcopy(out, (ag->flags & DT_CROWD_AGENT_MOVE_REQUEST) != 0 ? ag->targetPos : ag->corridor.getTarget());
    return true;
}

// An agent on a link heads for the link's end, whatever corners it has; otherwise for its next
// corner, or for the corridor's target when there are none.
bool dtCrowd::getSteerTarget(dtCrowdHandle handle, float* out) const
{
    const dtCrowdAgent* ag = getAgent(handle);
    if (ag == nullptr)
        return false;
    if (m_agentAnims[handle].polyRef != 0)
        dtVcopy(out, m_agentAnims[handle].endPos);
    else if (ag->ncorners == 0)
        dtVcopy(out, ag->corridor.getTarget());
    else
        dtVcopy(out, ag->cornerVerts);
    return true;
}

float dtCrowd::CalculateRemainingPath(dtCrowdHandle handle) const
{
    const dtCrowdAgent* ag = getAgent(handle);
    if (ag == nullptr)
        return std::numeric_limits<float>::infinity();
    // Zero counts as known, so an agent that has arrived returns here; negative values fall
    // through to a fresh corner search, whose result is not stored.
    if (ag->remainingDistance >= 0.0f)
        return ag->remainingDistance;
    if (m_agentAnims[handle].polyRef != 0 || m_navquery == nullptr)
        return std::numeric_limits<float>::infinity();
    float corners[DT_CROWDAGENT_MAX_CORNERS * 3];
    unsigned char flags[DT_CROWDAGENT_MAX_CORNERS];
    dtPolyRef polys[DT_CROWDAGENT_MAX_CORNERS];
    int ncorners = 0;
    ag->corridor.findCorners(corners, flags, polys, &ncorners, DT_CROWDAGENT_MAX_CORNERS, m_navquery);
    return CalculateKnownPathLength(ag->npos, ncorners, flags, corners, ag->corridor);
}

// The results are proximity indices, not handles; getAgentFromProximityIndex turns them into
// agents.
int dtCrowd::getAgentNeighbours(dtCrowdHandle handle, int* out, int maxCount) const
{
    const dtCrowdAgent* ag = getAgent(handle);
    if (ag == nullptr)
        return 0;
    int n = 0;
    // Obstacles are numbered from m_numActiveAgents up, so this test leaves them out.
    for (int i = 0; i < ag->nneis && n < maxCount; ++i)
        if (ag->neis[i].idx < m_numActiveAgents)
            out[n++] = ag->neis[i].idx;
    return n;
}

const dtCrowdAgent* dtCrowd::getAgentFromProximityIndex(int i) const
{
    return i >= 0 && i < m_numActiveAgents ? &m_agents[m_activeAgents[i]] : nullptr;
}

const dtCrowdObstacle* dtCrowd::getObstacleFromProximityIndex(int i) const
{
    // With 3 active agents, index 3 is the first active obstacle, and indices 0 to 2 give a
    // negative k and so null.
    const int k = i - m_numActiveAgents;
    return k >= 0 && k < m_numActiveObstacles ? &m_obstacles[m_activeObstacles[k]] : nullptr;
}

// Growing may move the whole obstacle table, so pointers from GetObstacle do not outlast this
// call.
bool dtCrowd::AddObstacle(dtCrowdHandle& handle)
{
    handle = -1;
    if (m_obstacleFreelist >= m_maxObstacles && !growObstacles(m_maxObstacles > 0 ? m_maxObstacles * 2 : 1))
        return false;
    if (m_grid == nullptr || m_grid->getMaxItems() < 8 * (m_maxAgents + m_maxObstacles))
        ResizeProximityGrid();
    const int slot = m_obstacleFreelist;
    dtCrowdObstacle& o = m_obstacles[slot];
    m_obstacleFreelist = o.nextFree;
    std::memset(&o, 0, sizeof(o));
    // Marks the slot as used at once. Until its shape is set, the obstacle has zero extents but is
    // already gathered by update.
    o.shape = DT_CROWD_OBSTACLE_CAPSULE;
    handle = slot;
    return true;
}

// A slot already free is refused, since linking it twice would make the free list run in a circle.
void dtCrowd::RemoveObstacle(dtCrowdHandle& handle)
{
    if (handle < 0 || handle >= m_maxObstacles || m_obstacles[handle].shape == DT_CROWD_OBSTACLE_FREE)
    {
        handle = -1;
        return;
    }
    dtCrowdObstacle& o = m_obstacles[handle];
    o.shape = DT_CROWD_OBSTACLE_FREE;
    o.nextFree = m_obstacleFreelist;
    m_obstacleFreelist = handle;
    handle = -1;
}

const dtCrowdObstacle* dtCrowd::GetObstacle(dtCrowdHandle handle) const
{
    return handle >= 0 && handle < m_maxObstacles ? &m_obstacles[handle] : nullptr;
}

void dtCrowd::SetObstaclePositionAndVelocity(dtCrowdHandle handle, const float* position, const float* velocity)
{
    if (handle < 0 || handle >= m_maxObstacles)
        return;
    dtVcopy(m_obstacles[handle].position, position);
    dtVcopy(m_obstacles[handle].velocity, velocity);
}

void dtCrowd::SetObstacleShape(dtCrowdHandle handle, int shape, const float* extents, const float* xAxis, const float* yAxis,
                               const float* zAxis)
{
    if (handle < 0 || handle >= m_maxObstacles)
        return;
    dtCrowdObstacle& o = m_obstacles[handle];
    dtVcopy(o.extents, extents);
    dtVcopy(o.xAxis, xAxis);
    dtVcopy(o.yAxis, yAxis);
    dtVcopy(o.zAxis, zAxis);
    o.shape = shape;
    // The world extents are derived here once and then serve the grid, so a turned obstacle needs
    // its shape set again; a moved one only needs SetObstaclePositionAndVelocity.
    Vector3f world;
    if (shape == DT_CROWD_OBSTACLE_BOX)
        CalcBoxWorldExtents(world, Vector3f(extents), Vector3f(xAxis), Vector3f(yAxis), Vector3f(zAxis));
    else
        CalcCapsuleWorldExtents(world, Vector3f(extents), Vector3f(xAxis), Vector3f(yAxis), Vector3f(zAxis));
    dtVset(o.worldExtents, world.x, world.y, world.z);
}

void dtCrowd::SetObstacleCylinder(dtCrowdHandle handle, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis)
{
    SetObstacleShape(handle, DT_CROWD_OBSTACLE_CAPSULE, extents, xAxis, yAxis, zAxis);
}

void dtCrowd::SetObstacleBox(dtCrowdHandle handle, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis)
{
    SetObstacleShape(handle, DT_CROWD_OBSTACLE_BOX, extents, xAxis, yAxis, zAxis);
}

// Relies on the active lists that update has gathered. Each body goes in with the box it sweeps
// within the prediction time, so bodies that may meet soon share cells before they touch.
void dtCrowd::UpdateProximityGrid()
{
    if (m_grid == nullptr)
        return;
    // Items are numbered with 16 bits, so agents and obstacles together stop at 65535, and agents
    // take their share first.
    const int nagents = dtMin(m_numActiveAgents, 65535);
    const int nobstacles = dtMin(m_numActiveObstacles, 65535 - nagents);
    const float t = m_avoidancePredictionTime;
    float cellX = 1.0f, cellZ = 1.0f;
    if (nagents + nobstacles > 0)
    {
        // The cell becomes the average swept width, at least 1. Two agents of radius 0.5 with x
        // speeds 3 and 0 over 2 seconds sweep 7 and 1, so cellX is 4.
        float sumX = 0.0f, sumZ = 0.0f;
        for (int i = 0; i < nagents; ++i)
        {
            const dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
            sumX += 2.0f * ag.params.radius + std::fabs(ag.vel[0]) * t;
            sumZ += 2.0f * ag.params.radius + std::fabs(ag.vel[2]) * t;
        }
        for (int i = 0; i < nobstacles; ++i)
        {
            const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[i]];
            sumX += 2.0f * o.worldExtents[0] + std::fabs(o.velocity[0]) * t;
            sumZ += 2.0f * o.worldExtents[2] + std::fabs(o.velocity[2]) * t;
        }
        const float n = float(nagents + nobstacles);
        cellX = dtMax(sumX / n, 1.0f);
        cellZ = dtMax(sumZ / n, 1.0f);
    }
    // The cell size must be settled before the items go in, as it decides which cells they fall
    // into.
    m_grid->resetCellSize(cellX, cellZ);
    float bounds[4];
    for (int i = 0; i < nagents; ++i)
    {
        const dtCrowdAgent& ag = m_agents[m_activeAgents[i]];
        CalculateRangeBounds(t, bounds, ag.npos, ag.vel, ag.params.radius, ag.params.radius);
        m_grid->addItem(static_cast<unsigned short>(i), bounds[0], bounds[1], bounds[2], bounds[3]);
    }
    for (int i = 0; i < nobstacles; ++i)
    {
        const dtCrowdObstacle& o = m_obstacles[m_activeObstacles[i]];
        CalculateRangeBounds(t, bounds, o.position, o.velocity, o.worldExtents[0], o.worldExtents[2]);
        // The offset by nagents gives the numbering that getObstacleFromProximityIndex undoes.
        m_grid->addItem(static_cast<unsigned short>(nagents + i), bounds[0], bounds[1], bounds[2], bounds[3]);
    }
}

void dtCrowd::update(float dt, void*, int)
{
    m_numActiveAgents = 0;
    // The set is rebuilt from the animations each time, so a ref changed through
    // setAgentAnimationPolyRef counts from the next update on.
    m_occupied.clear();
    for (int i = 0; i < m_maxAgents; ++i)
    {
        if ((m_agents[i].flags & DT_CROWD_AGENT_ACTIVE) == 0)
            continue;
        // Cannot overflow, as this list is allocated with the same capacity as the agent table.
        m_activeAgents[m_numActiveAgents++] = i;
        if (m_agentAnims[i].polyRef != 0)
            m_occupied.insert(m_agentAnims[i].polyRef);
    }
    if (m_numActiveAgents == 0)
        return;
    m_numActiveObstacles = 0;
    for (int i = 0; i < m_maxObstacles; ++i)
        if (m_obstacles[i].shape != DT_CROWD_OBSTACLE_FREE)
            m_activeObstacles[m_numActiveObstacles++] = i;

    // Both structures borrow the crowd's arrays and share the same agent records, so changes made
    // through updateInfo show through readonlyInfo too. Growing a table while the update runs
    // would leave these pointers dangling.
    ReadonlyCrowdInfo readonlyInfo;
    readonlyInfo.heightMeshQuery = m_heightMeshQuery;
    readonlyInfo.obstacleAvoidanceParams = m_obstacleQueryParams;
    readonlyInfo.proximityGrid = m_grid;
    readonlyInfo.filters = m_agentFilters;
    readonlyInfo.agents = m_agents;
    readonlyInfo.obstacles = m_obstacles;
    readonlyInfo.activeAgents = m_activeAgents;
    readonlyInfo.activeObstacles = m_activeObstacles;
    readonlyInfo.numActiveAgents = m_numActiveAgents;
    readonlyInfo.numActiveObstacles = m_numActiveObstacles;
    readonlyInfo.avoidancePredictionTime = m_avoidancePredictionTime;
    UpdateCrowdInfo updateInfo;
    updateInfo.agents = m_agents;
    updateInfo.agentAnims = m_agentAnims;
    updateInfo.activeAgents = m_activeAgents;
    updateInfo.numActiveAgents = m_numActiveAgents;
    CrowdUpdateMultiThreaded(readonlyInfo, updateInfo, this, dt);
}
