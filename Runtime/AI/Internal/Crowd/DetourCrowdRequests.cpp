// How crowd agents get their paths: move requests queued per agent and planned
// through the path queue within the frame's iteration budget, adopted paths, and
// the one topology optimisation a frame.
#include <cstring>
#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"

namespace
{
    const int kPathResultStep = 32;
    // A corridor is re-planned from its start at most this often.
    const float kTopologyOptimizationTime = 0.5f;
}

bool dtCrowd::agentFilterPasses(int slot, dtPolyRef ref) const
{
    const dtNavMesh* nav = m_navquery != nullptr ? m_navquery->getAttachedNavMesh() : nullptr;
    return nav != nullptr && m_agentFilters[slot].passFilter(nav->getPolyFlags(ref));
}

// Looks for the slot's own record first, then for an empty one, and only then lengthens the list
// by one. Callers must stamp the returned record with setAgentIdx, or the next lookup for this
// slot will not find it.
dtPathQueryInfo* dtCrowd::pathQueryInfoFor(int slot, bool create)
{
    for (int i = 0; i < m_numPathQueryInfos; ++i)
    {
        const dtPathQueryInfoRecord* record = m_pathQueryInfos[i]->getRecord();
        if (record != nullptr && record->agentIdx == slot)
            return m_pathQueryInfos[i];
    }
    if (!create)
        return nullptr;
    // An emptied entry is taken again before the list grows.
    for (int i = 0; i < m_numPathQueryInfos; ++i)
        if (m_pathQueryInfos[i]->isEmpty())
            return m_pathQueryInfos[i];
    dtPathQueryInfo* info = dtAllocPathQueryInfo();
    if (info == nullptr)
        return nullptr;
    // The longer array is complete before the old one is freed, so running out of memory here
    // leaves the list as it was and frees only the new record.
    dtPathQueryInfo** list = static_cast<dtPathQueryInfo**>(dtAlloc(int(sizeof(dtPathQueryInfo*)) * (m_numPathQueryInfos + 1)));
    if (list == nullptr)
    {
        dtFreePathQueryInfo(info);
        return nullptr;
    }
    if (m_numPathQueryInfos > 0)
        std::memcpy(list, m_pathQueryInfos, sizeof(dtPathQueryInfo*) * size_t(m_numPathQueryInfos));
    list[m_numPathQueryInfos++] = info;
    dtFree(m_pathQueryInfos);
    m_pathQueryInfos = list;
    return info;
}

bool dtCrowd::requestMoveTarget(dtCrowdHandle handle, const float* pos)
{
    if (handle < 0 || handle >= m_maxAgents)
        return false;
    return requestMoveTargetSlot(handle, pos);
}

bool dtCrowd::requestMoveTargetSlot(int slot, const float* pos)
{
    dtCrowdAgent& ag = m_agents[slot];
    // Stored before anything can fail, so that a later repath still knows where the agent was
    // meant to go.
    dtVcopy(ag.requestedDestination, pos);
    ag.flags |= DT_CROWD_AGENT_HAS_DESTINATION;
    if (m_navquery == nullptr)
        return false;
    dtPolyRef ref = 0;
    float nearest[3];
    m_navquery->findNearestPoly(pos, m_ext, &m_agentFilters[slot], &ref, nearest);
    // No polygon was found around pos. Clearing targetRef keeps an older target from matching the
    // next request.
    if (ref == 0)
    {
        ag.targetRef = 0;
        return false;
    }
    requestMoveTargetSlot(slot, ref, nearest);
    if (ag.state != DT_CROWDAGENT_STATE_OFFMESH)
        ag.state = DT_CROWDAGENT_STATE_WALKING;
    return true;
}

// Decides whether a new target needs a search at all. A queued agent just takes the new reference,
// a running search for the same polygon goes on, and a target inside the polygon already aimed at
// only moves the corridor's end; the rest join the back of the queue.
bool dtCrowd::requestMoveTargetSlot(int slot, dtPolyRef ref, const float* pos)
{
    dtCrowdAgent& ag = m_agents[slot];
    if (ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING)
    {
        // The position is not needed: UpdateMoveRequest projects requestedDestination again when
        // the agent's turn comes.
        ag.targetRef = ref;
        return true;
    }
    if (ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
    {
        if (ag.targetRef == ref)
            return true;
        // The running search is for the old target: it goes, and the agent queues again.
        m_pathq.clear();
        m_currentPathRequest = DT_PATHQ_INVALID;
        if (m_moveRequestCount > 0 && m_moveRequestQueue[0] == slot)
            removeMoveRequest(0);
    }
    else if (ag.targetRef == ref && !ag.corridor.isPathStale())
    {
        ag.corridor.updateTargetPosition(ref, pos);
        return true;
    }
    // Keeps to one entry for an agent. The index steps back after a removal, since the next entry
    // then stands at the same place.
    for (int i = 0; i < m_moveRequestCount; ++i)
        if (m_moveRequestQueue[i] == slot)
            removeMoveRequest(i--);
    m_moveRequestQueue[m_moveRequestCount++] = slot;
    ag.targetRef = ref;
    ag.targetState = DT_CROWDAGENT_TARGET_REQUESTING;
    ag.flags |= DT_CROWD_AGENT_MOVE_REQUEST;
    dtVcopy(ag.targetPos, pos);
    return true;
}

// Leaves the agent standing on its first polygon with no destination. Clearing MOVE_REQUEST makes
// UpdateMoveRequest drop an entry still queued, and clearing HAS_DESTINATION stops UpdatePathJob
// from repathing on its own.
void dtCrowd::resetAgentPath(dtCrowdHandle handle)
{
    dtCrowdAgent* ag = getEditableAgent(handle);
    if (ag == nullptr)
        return;
    leaveOffMeshLink(handle);
    ag->ncorners = 0;
    ag->flags &= ~DT_CROWD_AGENT_MOVE_REQUEST;
    ag->corridor.reset(ag->corridor.getFirstPoly(), ag->npos);
    ag->state = DT_CROWDAGENT_STATE_IDLE;
    ag->remainingDistance = -1.0f;
    dtVset(ag->dvel, 0, 0, 0);
    ag->flags &= ~(DT_CROWD_AGENT_STOPPED | DT_CROWD_AGENT_HAS_DESTINATION | DT_CROWD_AGENT_REPATH);
    ag->targetRef = 0;
    dtVcopy(ag->requestedDestination, ag->npos);
}

// Adopts a path computed elsewhere if it can be joined to where the agent stands. Either the
// agent's polygon is on the path and what lies before it is cut off, or the agent must be
// reachable from the path's start; otherwise the corridor falls back to one polygon, marked
// invalid.
bool dtCrowd::setAgentPath(dtCrowdHandle handle, const float* start, const float* end, const dtPolyRef* path, int npath, bool partial)
{
    dtCrowdAgent* ag = getEditableAgent(handle);
    if (ag == nullptr || m_navquery == nullptr)
        return false;
    const dtQueryFilter* filter = &m_agentFilters[handle];
    // Ends a traversal first: the link is freed for others, and the corridor restarts from the
    // polygon nearest the agent, because the tests below compare the path with that polygon.
    if (m_agentAnims[handle].polyRef != 0)
    {
        m_occupied.erase(m_agentAnims[handle].polyRef);
        m_agentAnims[handle].polyRef = 0;
        dtPolyRef ref = 0;
        float nearest[3];
        m_navquery->findNearestPoly(ag->npos, m_ext, filter, &ref, nearest);
        ag->corridor.reset(ref, ref != 0 ? nearest : ag->npos);
        ag->corridor.SetPathValid(false);
        ag->state = DT_CROWDAGENT_STATE_IDLE;
        ag->remainingDistance = -1.0f;
    }
    ag->ncorners = 0;
    const dtPolyRef current = ag->corridor.getFirstPoly();
    float saved[3];
    dtVcopy(saved, ag->npos);
    auto refuse = [&]() {
        ag->corridor.reset(current, saved);
        ag->corridor.SetPathValid(false);
        ag->state = DT_CROWDAGENT_STATE_IDLE;
        ag->remainingDistance = -1.0f;
    };
    if (npath == 0)
    {
        refuse();
        return false;
    }
    // A value of npath means not found. With path {A, B, C, D} and the agent on C, first is 2 and
    // the corridor becomes {C, D}; an agent with no polygon takes the path from its start.
    int first = npath;
    if (current == 0)
        first = 0;
    else
        for (int i = 0; i < npath && first == npath; ++i)
            if (path[i] == current)
                first = i;
    // Polygons behind the agent are not tested, and when its own is not on the path the loop does
    // not run.
    for (int i = first; i < npath; ++i)
    {
        if (!agentFilterPasses(handle, path[i]))
        {
            refuse();
            return false;
        }
    }
    if (first < npath)
    {
        ag->corridor.setCorridor(end, m_navquery, path + first, npath - first, partial);
        ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, &ag->ncorners, DT_CROWDAGENT_MAX_CORNERS, m_navquery);
        ag->state = DT_CROWDAGENT_STATE_WALKING;
        ag->remainingDistance = -1.0f;
    }
    else
    {
        ag->corridor.setCorridor(end, m_navquery, path, npath, partial);
        ag->corridor.setPos(start);
        // Walks the corridor from the path's start to the agent. Ending in another polygon than
        // the agent's means the two do not join up.
        ag->corridor.movePosition(saved, m_navquery, filter);
        if (ag->corridor.getFirstPoly() != current)
        {
            refuse();
            return false;
        }
        ag->corridor.findCorners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, &ag->ncorners, DT_CROWDAGENT_MAX_CORNERS, m_navquery);
        ag->remainingDistance = -1.0f;
        ag->state = DT_CROWDAGENT_STATE_WALKING;
    }
    dtVcopy(ag->requestedDestination, end);
    dtVcopy(ag->targetPos, end);
    return true;
}

// Serves the queue from its head until the iteration budget is spent, which may leave a search
// half done for the next frame. The budget is tested after an entry, so at least one is looked at
// even when it starts at zero.
void dtCrowd::UpdateMoveRequest()
{
    if (m_navquery == nullptr)
        return;
    int budget = m_maxPathfindingIterationsPerFrame;
    int i = 0;
    while (i < m_moveRequestCount)
    {
        const int slot = m_moveRequestQueue[i];
        dtCrowdAgent& ag = m_agents[slot];
        const dtQueryFilter* filter = &m_agentFilters[slot];
        bool remove = false;
        const unsigned char pending = DT_CROWD_AGENT_ACTIVE | DT_CROWD_AGENT_MOVE_REQUEST;
        if ((ag.flags & pending) != pending || ag.targetState == DT_CROWDAGENT_TARGET_NONE)
            remove = true;
        else if (ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING)
        {
            dtPolyRef ref = 0;
            float nearest[3];
            m_navquery->findNearestPoly(ag.requestedDestination, m_ext, filter, &ref, nearest);
            ag.targetRef = ref;
            if (ref == 0)
                remove = true;
            else
            {
                dtVcopy(ag.targetPos, nearest);
                const dtPolyRef start = ag.corridor.getFirstPoly();
                dtPathQueueRef request = DT_PATHQ_INVALID;
                if (start != 0)
                    request = m_pathq.request(start, ref, ag.corridor.getPos(), nearest, filter, m_recordPathQueries != 0);
                if (request == DT_PATHQ_INVALID)
                    remove = true;
                else
                {
                    m_currentPathRequest = request;
                    ag.targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
                    // Cut to the start polygon while the search runs. Movement then lengthens the
                    // corridor from that polygon, and as long as it stays last the result can be
                    // joined on below.
                    ag.corridor.setCorridor(ag.corridor.getPos(), m_navquery, &start, 1, false);
                }
            }
        }
        // Not an else: a request made just above gets its first iterations in the same call.
        if (!remove && ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH)
        {
            int used = 0;
            m_pathq.update(budget, &used);
            budget -= used;
            const dtStatus status = m_pathq.getRequestStatus(m_currentPathRequest);
            if (dtStatusFailed(status))
            {
                ag.corridor.SetPathValid(false);
                remove = true;
            }
            else if (dtStatusSucceed(status))
            {
                const int size = m_pathq.getRequestPathSize(m_currentPathRequest);
                if (size > m_maxPathResult)
                {
                    // Rounded up to a multiple of 32: 32 stays 32, 33 gives 64. If the allocation
                    // fails the old buffer is kept and getPathResult is held to its size.
                    const int capacity = ((size + kPathResultStep - 1) / kPathResultStep) * kPathResultStep;
                    dtPolyRef* grown = static_cast<dtPolyRef*>(dtAlloc(int(sizeof(dtPolyRef)) * capacity));
                    if (grown != nullptr)
                    {
                        dtFree(m_pathResult);
                        m_pathResult = grown;
                        m_maxPathResult = capacity;
                    }
                }
                dtPolyRef* res = m_pathResult;
                int nres = 0;
                float end[3];
                unsigned int stamp = 0;
                dtPathQueryInfo* info = nullptr;
                if (m_recordPathQueries)
                    info = pathQueryInfoFor(slot, true);
                const dtStatus fetched = m_pathq.getPathResult(m_currentPathRequest, res, &nres, end, &stamp, info, m_maxPathResult);
                if (info != nullptr)
                    info->setAgentIdx(slot);
                ag.corridor.setChangeStamp(stamp);
                const int npath = ag.corridor.getPathCount();
                // A result that does not begin where the corridor now ends cannot be joined to the
                // agent's position, and is dropped.
                bool accepted = dtStatusSucceed(fetched) && nres > 0 && res[0] == ag.corridor.getLastPoly();
                if (accepted && npath > 1)
                {
                    // The corridor moved on while the search ran: its polygons lead to the result's start.
                    const int prefix = npath - 1;
                    // Corridor {B, A} and result {A, C, D} give prefix 1 and the joined path {B,
                    // A, C, D}. If the two exceed the buffer, the far end of the result is cut.
                    const int kept = dtMin(nres, m_maxPathResult - prefix);
                    if (kept > 0)
                        std::memmove(res + prefix, res, sizeof(dtPolyRef) * size_t(kept));
                    std::memcpy(res, ag.corridor.getPath(), sizeof(dtPolyRef) * size_t(dtMin(prefix, m_maxPathResult)));
                    nres = dtMin(prefix + dtMax(kept, 0), m_maxPathResult);
                }
                // A partial or cut path ends short of the target polygon, so the end point is
                // pulled onto the polygon it does reach.
                if (accepted && res[nres - 1] != ag.targetRef)
                {
                    float closest[3];
                    if (dtStatusSucceed(m_navquery->closestPointOnPoly(res[nres - 1], end, closest)))
                        dtVcopy(end, closest);
                    else
                        accepted = false;
                }
                if (accepted)
                    ag.corridor.setCorridor(end, m_navquery, res, nres, (status & DT_PARTIAL_RESULT) != 0);
                remove = true;
            }
        }
        if (remove)
            removeMoveRequest(i);
        else
            ++i;
        if (budget <= 0)
            break;
    }
}

// Replans at most one corridor a call, the one that has waited longest, so the search cost does
// not rise with the crowd. With just two agents at 0.6 and 0.9, the second goes now and the first
// next frame. An agent on a path of fewer than three polygons keeps its count without adding to
// it.
void dtCrowd::UpdateTopologyOptimization(float dt)
{
    if (m_navquery == nullptr)
        return;
    int best = -1;
    for (int i = 0; i < m_numActiveAgents; ++i)
    {
        const int slot = m_activeAgents[i];
        dtCrowdAgent& ag = m_agents[slot];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || ag.corridor.getPathCount() < 3)
            continue;
        ag.topologyOptTime += dt;
        if (ag.topologyOptTime > kTopologyOptimizationTime &&
            (best < 0 || ag.topologyOptTime > m_agents[best].topologyOptTime))
            best = slot;
    }
    if (best < 0)
        return;
    dtCrowdAgent& ag = m_agents[best];
    ag.corridor.optimizePathTopology(m_navquery, &m_agentFilters[best]);
    ag.topologyOptTime = 0.0f;
    if (m_recordPathQueries)
    {
        if (dtPathQueryInfo* info = pathQueryInfoFor(best, true))
        {
            info->set(ag.corridor.getFirstPoly(), ag.corridor.getLastPoly(), ag.corridor.getPos(), ag.corridor.getTarget(), m_navquery);
            info->setAgentIdx(best);
        }
    }
}
