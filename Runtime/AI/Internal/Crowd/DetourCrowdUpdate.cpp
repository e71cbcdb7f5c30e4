/*
 * Advances the crowd by one frame, as a fixed series of phases that CrowdUpdateMultiThreaded runs
 * one after another. Agents are cut once into consecutive slices, and a phase gives each slice to
 * a job with its own navmesh query and waits for them all. Path requests, the grid, collisions and
 * link occupancy are shared state and are handled serially between phases. Since jobs write their
 * own agents while others read them as neighbours, positions and velocities are copied before the
 * steering and avoidance phases. Corners found late in one frame can serve the steering of the
 * next.
 */
#include "Runtime/AI/Internal/Crowd/DetourCrowdUpdate.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include "Runtime/AI/Internal/Crowd/DetourProximityGrid.h"
#include "Runtime/AI/Internal/HeightMesh/HeightMeshQuery.h"
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/Obstacles/HullAvoidance.h"
#include "Runtime/Jobs/JobSystem.h"

// One query for each job index, as a query holds search state that two jobs cannot share. An entry
// may be null after a failed allocation; the jobs then skip what needs it.
dtNavMeshQuery* gMTNavMeshQuery[DT_CROWD_MAX_JOBS];

namespace
{
    const int kStaticQueryNodes = 500;
    const int kMinAgentsPerJob = 50;
    const int kMaxGridItems = 64;
    const int kMaxRepairIterations = 128;
    const int kMaxRepairPolys = 128;
    const int kRepairSearchWindow = 21;
    const int kRepairCheckedPolys = 8;
    const int kCollisionIterations = 4;
    const float kInfinity = std::numeric_limits<float>::infinity();

    // One block shared by the jobs of every phase; a job finds its part by its index into infos
    // and queries. It lives on the stack of CrowdUpdateMultiThreaded, which is possible because
    // RunPhase waits.
    struct CrowdJobData
    {
        CrowdInfo infos[DT_CROWD_MAX_JOBS];
        dtNavMeshQuery** queries;
        ReadonlyCrowdInfo readonlyInfo;
        dtCrowd* crowd;
        float dt;
        // Positions and velocities by proximity index as they stood when the phase began.
        const float* startPositions;
        const float* startVelocities;
    };

    bool OnLink(const CrowdJobData& data, int slot) { return data.infos[0].agentAnims[slot].polyRef != 0; }

    // Returns only when each job has finished, which lets the next phase read what this one wrote.
    // Without a job queue the same functions run in turn on the calling thread.
    void RunPhase(JobFunc* function, CrowdJobData& data, int jobCount)
    {
        if (GetJobQueue() == nullptr)
        {
            for (int i = 0; i < jobCount; ++i)
                function(&data, unsigned(i));
            return;
        }
        JobFence fence;
        ScheduleJobForEachInternal(fence, function, &data, unsigned(jobCount), nullptr, kJobPriorityHigh);
        CompleteFenceInternal(fence);
    }

    void Normalize2D(float* v)
    {
        const float d = std::sqrt(v[0] * v[0] + v[2] * v[2]);
        if (d <= 0.0f)
            return;
        v[0] /= d;
        v[2] /= d;
    }

    void FindCornersAndDistance(dtCrowdAgent& ag, const dtNavMeshQuery* query, dtStatus* cornerStatus)
    {
        const dtStatus status = ag.corridor.findCorners(ag.cornerVerts, ag.cornerFlags, ag.cornerPolys, &ag.ncorners,
                                                        DT_CROWDAGENT_MAX_CORNERS, query);
        if (cornerStatus != nullptr)
            *cornerStatus = status;
        ag.remainingDistance = CalculateKnownPathLength(ag.npos, ag.ncorners, ag.cornerFlags, ag.cornerVerts, ag.corridor);
    }

    bool LastCornersStillHold(const dtCrowdAgent& ag, const dtNavMeshQuery* query)
    {
        const dtNavMesh* mesh = query->getAttachedNavMesh();
        const dtCrowdAgentCorners& last = ag.lastCorners;
        return mesh != nullptr && last.mesh == mesh && last.meshRevision == mesh->getLayoutRevision() && last.corridorRevision == ag.corridor.getRevision();
    }

    // The move phase's corners, kept for the next frame's steering.
    void FindAndKeepCorners(dtCrowdAgent& ag, const dtNavMeshQuery* query)
    {
        dtCrowdAgentCorners& last = ag.lastCorners;
        FindCornersAndDistance(ag, query, &last.status);
        last.mesh = query->getAttachedNavMesh();
        last.meshRevision = last.mesh != nullptr ? last.mesh->getLayoutRevision() : 0;
        last.corridorRevision = ag.corridor.getRevision();
        last.count = ag.ncorners;
        std::memcpy(last.polys, ag.cornerPolys, sizeof(last.polys));
        std::memcpy(last.verts, ag.cornerVerts, sizeof(last.verts));
        std::memcpy(last.flags, ag.cornerFlags, sizeof(last.flags));
    }

    // Gives the result FindCornersAndDistance would give, without the search when the kept corners
    // still hold. cornerStatus must not be null here, unlike there.
    void FindCornersAgain(dtCrowdAgent& ag, const dtNavMeshQuery* query, dtStatus* cornerStatus)
    {
        if (!LastCornersStillHold(ag, query))
        {
            FindCornersAndDistance(ag, query, cornerStatus);
            return;
        }
        const dtCrowdAgentCorners& last = ag.lastCorners;
        ag.ncorners = last.count;
        std::memcpy(ag.cornerPolys, last.polys, sizeof(last.polys));
        std::memcpy(ag.cornerVerts, last.verts, sizeof(last.verts));
        std::memcpy(ag.cornerFlags, last.flags, sizeof(last.flags));
        *cornerStatus = last.status;
        // Worked out afresh, as npos may have changed since the corners were kept, for instance by
        // the height correction.
        ag.remainingDistance = CalculateKnownPathLength(ag.npos, ag.ncorners, ag.cornerFlags, ag.cornerVerts, ag.corridor);
    }

    // Takes the path from an agent whose corridor cannot be used, leaving it on start, or with an
    // invalid corridor when start is 0. REPATH makes the main thread ask for a new path right
    // after this phase.
    void FailCorridor(dtCrowdAgent& ag, dtPolyRef start)
    {
        if (start != 0)
            ag.corridor.reset(start, ag.npos);
        else
            ag.corridor.invalidate();
        ag.flags |= DT_CROWD_AGENT_REPATH;
        ag.boundary.reset();
        ag.ncorners = 0;
        ag.nneis = 0;
        ag.flags &= ~DT_CROWD_AGENT_MOVE_REQUEST;
        // With targetRef at 0 the new request cannot be mistaken for a move within the present
        // target polygon, which would skip the search.
        ag.targetRef = 0;
        ag.state = DT_CROWDAGENT_STATE_IDLE;
        ag.remainingDistance = -1.0f;
        dtVset(ag.dvel, 0, 0, 0);
    }

    // A corridor that crosses polygons the filter now refuses is repaired around them.
    void ValidateCorridor(dtCrowdAgent& ag, const dtQueryFilter& filter, dtNavMeshQuery& query, const float* ext)
    {
        const dtNavMesh* nav = query.getAttachedNavMesh();
        const float target[3] = { ag.corridor.getTarget()[0], ag.corridor.getTarget()[1], ag.corridor.getTarget()[2] };
        float newTarget[3];
        dtVcopy(newTarget, target);
        const bool partial = ag.corridor.isPathPartial();
        dtPolyRef start = ag.corridor.getFirstPoly();
        const float* pos = ag.npos;
        // The polygon under the agent itself is refused, so the agent is put on the nearest one
        // that passes. path[0] still holds the refused one, which the scan below finds as k = 0.
        if (!filter.passFilter(nav->getPolyFlags(start)))
        {
            dtPolyRef ref = 0;
            float nearest[3];
            query.findNearestPoly(pos, ext, &filter, &ref, nearest);
            if (ref == 0)
            {
                FailCorridor(ag, 0);
                return;
            }
            start = ref;
            dtVcopy(ag.npos, nearest);
        }
        const dtPolyRef* path = ag.corridor.getPath();
        const int npath = ag.corridor.getPathCount();
        int k = -1;
        for (int i = 0; i < dtMin(npath, kRepairCheckedPolys) && k < 0; ++i)
            if (!filter.passFilter(nav->getPolyFlags(path[i])))
                k = i;
        if (k < 0)
            return;
        // The last polygon before the block, from which the detour starts. With k = 3 it is 2;
        // with k of 0 or 1 it is 0, and the search then starts at the agent.
        const int m = dtMax(k - 1, 0);
        int j = -1;
        // j becomes the first passing polygon after the block, where the old path is rejoined.
        // With k = 3 and 30 polygons, 4 to 23 are tried.
        for (int i = k + 1; i < dtMin(npath, k + kRepairSearchWindow) && j < 0; ++i)
            if (filter.passFilter(nav->getPolyFlags(path[i])))
                j = i;
        dtPolyRef endRef = 0;
        if (j < 0)
        {
            // Refused throughout the window with more path beyond it, the block is not mended
            // here. If the window reached the end instead, the target itself lies on refused
            // ground and is moved to the nearest passing polygon.
            const bool giveUp = k + kRepairSearchWindow < npath;
            float nearest[3];
            if (!giveUp)
                query.findNearestPoly(target, ext, &filter, &endRef, nearest);
            if (giveUp || endRef == 0)
            {
                // With m above 0 the block is at least two polygons away, so the agent keeps its
                // corridor and the check runs again next frame.
                if (m == 0)
                    FailCorridor(ag, start);
                return;
            }
            dtVcopy(newTarget, nearest);
            j = npath - 1;
        }
        else
            endRef = path[j];

        float searchPos[3];
        dtPolyRef searchRef = start;
        dtVcopy(searchPos, ag.npos);
        if (m != 0)
        {
            searchRef = path[m];
            query.closestPointOnPoly(searchRef, ag.npos, searchPos);
        }
        query.initSlicedFindPath(searchRef, endRef, searchPos, newTarget, &filter);
        query.updateSlicedFindPath(kMaxRepairIterations, nullptr);
        int count = 0;
        dtStatus status = query.finalizeSlicedFindPath(&count);
        dtPolyRef found[kMaxRepairPolys];
        int nfound = 0;
        if (dtStatusSucceed(status))
            status = query.getPath(found, &nfound, kMaxRepairPolys);
        if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0 || nfound == 0)
        {
            FailCorridor(ag, start);
            return;
        }
        // The pieces are start, path[1..m], found without its first polygon, which repeats the one
        // the search started from, and the path after j. For m = 2, 4 found, npath = 10 and j = 5
        // that is 1 + 2 + 3 + 4 = 10.
        const int total = 1 + m + (nfound - 1) + (npath - (j + 1));
        dtPolyRef* repaired = static_cast<dtPolyRef*>(dtAllocTemp(int(sizeof(dtPolyRef)) * total));
        if (repaired == nullptr)
            return;
        int n = 0;
        repaired[n++] = start;
        for (int i = 1; i <= m; ++i)
            repaired[n++] = path[i];
        for (int i = 1; i < nfound; ++i)
            repaired[n++] = found[i];
        for (int i = j + 1; i < npath; ++i)
            repaired[n++] = path[i];
        const dtPolyRef oldLast = path[npath - 1];
        if (n <= 7 && (ag.params.updateFlags & DT_CROWD_AUTO_REPATH) != 0 && repaired[n - 1] != oldLast)
            ag.flags |= DT_CROWD_AGENT_REPATH;
        ag.corridor.setCorridor(newTarget, &query, repaired, n, partial);
        dtFreeTemp(repaired);
    }

    // Repairs corridors, then raises REPATH where an agent with a destination needs a new path.
    // Raising the flag is all a job does about it: requests touch the shared queue and wait for
    // the main thread.
    void UpdatePathJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        dtNavMeshQuery* query = data.queries[index];
        if (query == nullptr)
            return;
        const float* ext = data.crowd->getQueryExtents();
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            dtCrowdAgent& ag = info.agents[slot];
            if (ag.state == DT_CROWDAGENT_STATE_OFFMESH)
                continue;
            ValidateCorridor(ag, data.readonlyInfo.filters[slot], *query, ext);
        }
        for (int i = 0; i < info.count; ++i)
        {
            dtCrowdAgent& ag = info.agents[info.activeAgents[i]];
            if ((ag.flags & DT_CROWD_AGENT_HAS_DESTINATION) == 0 || (ag.params.updateFlags & DT_CROWD_AUTO_REPATH) == 0)
                continue;
            bool repath = !ag.corridor.isPathValid();
            // A partial path whose end the agent has reached, within its radius, is tried again
            // once the path has gone stale, as the mesh may now lead further. The corners tested
            // are those of the previous frame.
            if (!repath && ag.corridor.isPathPartial() && ag.corridor.isPathStale() && ag.ncorners > 0 &&
                (ag.cornerFlags[0] & DT_STRAIGHTPATH_END) != 0 && dtVdist2DSqr(ag.cornerVerts, ag.npos) <= dtSqr(ag.params.radius))
                repath = true;
            if (repath)
                ag.flags |= DT_CROWD_AGENT_REPATH;
        }
    }

    void UpdateProximityJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        dtNavMeshQuery* query = data.queries[index];
        const float t = data.readonlyInfo.avoidancePredictionTime;
        // Slices are consecutive parts of activeAgents, so the pointer difference is the proximity
        // index of this slice's first agent.
        const int first = int(info.activeAgents - data.readonlyInfo.activeAgents);
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            dtCrowdAgent& ag = info.agents[slot];
            // The count is cleared, not just left alone, because separation and collision loop
            // over nneis without testing the flag.
            if ((ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0 || ag.state == DT_CROWDAGENT_STATE_OFFMESH)
            {
                ag.nneis = 0;
                continue;
            }
            // Neighbours are read directly from the agents: this phase writes only neighbour lists
            // and boundaries.
            ag.nneis = CollectNeighbourObstacles(ag, first + i, data.readonlyInfo, ag.neis);

            const dtPathCorridor& corridor = ag.corridor;
            // With the path's end or a link as the next corner, or a single polygon left, no walls
            // are kept, and avoidance will not steer away from them.
            const bool reset = corridor.getPathCount() == 0 || corridor.getFirstPoly() == corridor.getLastPoly() ||
                               (ag.ncorners > 0 && (ag.cornerFlags[0] & (DT_STRAIGHTPATH_END | DT_STRAIGHTPATH_OFFMESH_CONNECTION)) != 0);
            if (reset)
            {
                ag.boundary.reset();
                continue;
            }
            const float speed = std::sqrt(dtSqr(ag.vel[0]) + dtSqr(ag.vel[1]) + dtSqr(ag.vel[2]));
            const float range = speed * t + ag.params.radius;
            const float* center = ag.boundary.getCenter();
            // FLT_MAX marks a boundary with no centre yet. Otherwise it is collected again after a
            // quarter of the range: speed 2, t = 2 and radius 0.5 give range 4.5 and a refresh
            // after 1.125.
            const bool moved = center[0] == FLT_MAX || dtVdist2DSqr(ag.npos, center) >= dtSqr(range * 0.25f);
            if (moved && query != nullptr)
                ag.boundary.update(corridor.getFirstPoly(), ag.npos, range, query, &data.readonlyInfo.filters[slot]);
        }
    }

    // Shortens the corridor where a straight line is clear. It changes the corridor after the
    // corners were read, so cornerVerts describe the path before the shortcut until the move phase
    // finds them again.
    void SteerCorners(dtCrowdAgent& ag, const dtQueryFilter& filter, const dtNavMeshQuery& query)
    {
        dtStatus cornerStatus = 0;
        FindCornersAgain(ag, &query, &cornerStatus);
        const float* pos = ag.corridor.getPos();
        if (ag.ncorners == 1)
        {
            if ((cornerStatus & DT_PARTIAL_RESULT) != 0)
                ag.corridor.SetPathValid(false);
            else if (dtVdist2DSqr(pos, ag.cornerVerts) > dtSqr(0.01f))
                ag.corridor.optimizePathVisibilitySimple(ag.cornerVerts, &query, &filter);
            return;
        }
        if (ag.ncorners < 2)
            return;
        const float* c0 = ag.cornerVerts;
        const float* c1 = ag.cornerVerts + 3;
        if (dtVdist2DSqr(pos, c1) <= dtSqr(0.01f))
            return;
        dtRaycastResult direct;
        query.raycast(ag.corridor.getFirstPoly(), pos, c1, &filter, &direct, nullptr, nullptr, 0);
        // t is the part of the ray travelled, below 1 when a wall is hit, so a shortcut past the
        // first corner is considered only with a clear view of the second.
        if (direct.t < 1.0f)
            return;
        dtRaycastResult toCorner, onward;
        query.raycast(ag.corridor.getFirstPoly(), pos, c0, &filter, &toCorner, nullptr, nullptr, 0);
        query.raycast(ag.cornerPolys[0], c0, c1, &filter, &onward, nullptr, nullptr, 0);
        // A ray that gets through counts as 1. With both legs clear that is 1 < 2 and the corridor
        // is pulled to c1; legs that stop at 0.4 and 0.6 make 1 < 1 and leave it alone.
        if (dtMin(direct.t, 1.0f) < dtMin(toCorner.t, 1.0f) + dtMin(onward.t, 1.0f))
            ag.corridor.optimizePathVisibilitySimple(c1, &query, &filter);
    }

    // Sets dvel and desiredSpeed from the next corner, the braking rule and the push of
    // neighbours, in that order. selfIndex is the agent's proximity index, needed to find its
    // place in the snapshot.
    void SteerDesiredVelocity(dtCrowdAgent& ag, int selfIndex, const CrowdJobData& data)
    {
        ag.flags &= ~DT_CROWD_AGENT_BRAKING;
        if (ag.state != DT_CROWDAGENT_STATE_WALKING)
        {
            ag.desiredSpeed = 0.0f;
            dtVset(ag.dvel, 0, 0, 0);
            return;
        }
        const dtPathCorridor& corridor = ag.corridor;
        float dir[3] = { 0, 0, 0 };
        if (ag.ncorners > 0)
            dtVsub(dir, ag.cornerVerts, ag.npos);
        else if (corridor.getPathCount() > 0)
            dtVsub(dir, corridor.getTarget(), ag.npos);
        dir[1] = 0.0f;
        Normalize2D(dir);

        float speed = (ag.flags & DT_CROWD_AGENT_STOPPED) != 0 ? 0.0f : ag.params.maxSpeed;
        if (ag.params.stoppingDistance > ag.remainingDistance && (ag.ncorners > 0 || corridor.getPathCount() > 1))
            speed = 0.0f;

        if ((ag.params.updateFlags & DT_CROWD_AUTO_BRAKING) != 0)
        {
            const float brakeRange = 2.0f * ag.params.radius;
            // The distance counts only when the path's end is among the corners; otherwise l stays
            // at brakeRange and no braking takes place.
            bool hasEnd = false;
            float endDistance = 0.0f;
            if (ag.ncorners == 0)
            {
                hasEnd = true;
                endDistance = dtVdist2D(ag.npos, corridor.getTarget());
            }
            else if ((ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END) != 0)
            {
                hasEnd = true;
                endDistance = dtVdist2D(ag.npos, ag.cornerVerts + 3 * (ag.ncorners - 1));
            }
            const float l = hasEnd ? dtMin(endDistance, brakeRange) : brakeRange;
            const float v = std::sqrt(dtSqr(ag.vel[0]) + dtSqr(ag.vel[1]) + dtSqr(ag.vel[2]));
            const float travel = v * data.dt;
            // The first test catches an end that this step would reach. The second is for a step
            // longer than brakeRange: with brakeRange 1, endDistance 1.2 and travel 1.5, l is 1
            // and the first test fails, but the end would be overrun.
            const bool arrive = (l < travel + 0.0001f && l < brakeRange) || (travel > brakeRange && hasEnd && endDistance < travel);
            if (arrive)
            {
                speed = 0.0f;
                ag.corridor.setToEnd();
                dtVcopy(ag.npos, ag.corridor.getPos());
                dtVset(ag.vel, 0, 0, 0);
                ag.boundary.reset();
                ag.flags |= DT_CROWD_AGENT_BRAKING;
            }
            else if (l < brakeRange && brakeRange * v > ag.params.maxSpeed * l)
            {
                // Entered when v is a larger share of maxSpeed than l is of brakeRange. An even
                // deceleration that brings v to 0 over l is v * v / (2 * l), taken here for one
                // dt: v = 3.5, l = 0.5 and dt = 0.02 give 3.5 - 0.245 = 3.255.
                speed = v - v * v * data.dt / (2.0f * l);
                ag.boundary.reset();
                ag.flags |= DT_CROWD_AGENT_BRAKING;
            }
        }
        ag.desiredSpeed = speed;
        dtVset(ag.dvel, dir[0] * speed, 0.0f, dir[2] * speed);

        // Separation from agent neighbours, with positions as the phase found them.
        const float separation = 2.5f * ag.params.radius;
        float sum[3] = { 0, 0, 0 };
        float count = 0.0f;
        // npos is not read for this: another job may set a neighbour on its path end while this
        // one runs.
        const float* own = data.startPositions + 3 * selfIndex;
        for (int i = 0; i < ag.nneis; ++i)
        {
            const int idx = ag.neis[i].idx;
            if (idx >= data.readonlyInfo.numActiveAgents)
                continue;
            const dtCrowdAgent& nei = data.readonlyInfo.agents[data.readonlyInfo.activeAgents[idx]];
            const float* other = data.startPositions + 3 * idx;
            const float dx = own[0] - other[0], dz = own[2] - other[2];
            const float d2 = dx * dx + dz * dz;
            if (d2 < 0.00001f || d2 > separation * separation)
                continue;
            const float w = nei.params.priority == ag.params.priority ? 1.0f : (nei.params.priority > ag.params.priority ? 2.0f : 0.0f);
            const float d = std::sqrt(d2);
            // The push fades from 0.7 for centres close together to 0 at the separation distance.
            // Radius 0.5 gives separation 1.25, and at d = 0.625 the push is 0.75 * 0.7 = 0.525
            // for weight 1; dividing by d makes dx and dz a unit direction.
            const float scale = (1.0f - dtSqr(d / separation)) * 0.7f * w / d;
            sum[0] += dx * scale;
            sum[2] += dz * scale;
            count += 1.0f;
        }
        if (count > 0.0001f)
        {
            ag.dvel[0] += sum[0] / count;
            ag.dvel[2] += sum[2] / count;
            const float lengthSqr = dtSqr(ag.dvel[0]) + dtSqr(ag.dvel[2]);
            const float desiredSqr = dtSqr(ag.desiredSpeed);
            if (lengthSqr > desiredSqr)
            {
                // The squared ratio, as stored behaviour has it.
                const float s = desiredSqr / lengthSqr;
                ag.dvel[0] *= s;
                ag.dvel[2] *= s;
            }
        }
    }

    void UpdateSteeringJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        dtNavMeshQuery* query = data.queries[index];
        const int first = int(info.activeAgents - data.readonlyInfo.activeAgents);
        if (query != nullptr)
        {
            for (int i = 0; i < info.count; ++i)
            {
                const int slot = info.activeAgents[i];
                dtCrowdAgent& ag = info.agents[slot];
                if (ag.state == DT_CROWDAGENT_STATE_WALKING)
                    SteerCorners(ag, data.readonlyInfo.filters[slot], *query);
            }
        }
        for (int i = 0; i < info.count; ++i)
            SteerDesiredVelocity(info.agents[info.activeAgents[i]], first + i, data);
    }

    bool ListsAgent(const dtCrowdAgent& agent, int proximityIndex)
    {
        for (int i = 0; i < agent.nneis; ++i)
            if (agent.neis[i].idx == proximityIndex)
                return true;
        return false;
    }

    // Picks nvel for the slice, then moves positions and velocities. Other jobs can still be in
    // the first loop while this one is in the second, so neighbours' positions and velocities come
    // from the snapshot.
    void UpdateAvoidanceJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        const ReadonlyCrowdInfo& ro = data.readonlyInfo;
        const int first = int(info.activeAgents - ro.activeAgents);
        dtObstacleAvoidanceQuery avoidance;
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            dtCrowdAgent& ag = info.agents[slot];
            if (OnLink(data, slot))
                continue;
            if ((ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE) == 0)
            {
                dtVcopy(ag.nvel, ag.dvel);
                continue;
            }
            const int selfIndex = first + i;
            avoidance.reset(data.startPositions + 3 * selfIndex, ag.params.radius, ag.params.height);
            for (int k = 0; k < ag.nneis; ++k)
            {
                const int idx = ag.neis[k].idx;
                if (idx < ro.numActiveAgents)
                {
                    const dtCrowdAgent& nei = ro.agents[ro.activeAgents[idx]];
                    float weight = 1.0f;
                    // Two equal agents that list each other take half each, 0.5 and 0.5. A
                    // neighbour that does not list this agent, as one of higher priority does not,
                    // will not make way for it, and the weight stays 1.
                    if (ListsAgent(nei, selfIndex))
                        weight = nei.params.priority == ag.params.priority ? 0.5f : (nei.params.priority > ag.params.priority ? 1.0f : 0.0f);
                    avoidance.addCircle(data.startPositions + 3 * idx, nei.params.radius, weight, data.startVelocities + 3 * idx, nei.dvel);
                    continue;
                }
                const dtCrowdObstacle& o = ro.obstacles[ro.activeObstacles[idx - ro.numActiveAgents]];
                if (o.shape == DT_CROWD_OBSTACLE_BOX)
                    avoidance.addBox(o.position, o.extents, o.xAxis, o.yAxis, o.zAxis, o.velocity);
                else
                    avoidance.addCapsule(o.position, o.extents, o.yAxis, o.velocity);
            }
            for (int k = 0; k < ag.boundary.getSegmentCount(); ++k)
            {
                const float* s = ag.boundary.getSegment(k);
                avoidance.addBoundarySegment(s, s + 3);
            }
            const dtObstacleAvoidanceParams* params = &ro.obstacleAvoidanceParams[ag.params.obstacleAvoidanceType < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS
                                                                                     ? ag.params.obstacleAvoidanceType
                                                                                     : 0];
            avoidance.sampleVelocityAdaptive(data.startVelocities + 3 * selfIndex, ag.dvel, ag.params.radius, ag.params.height,
                                             ag.desiredSpeed, ag.nvel, ro.avoidancePredictionTime, params, nullptr);
        }
        const float dt = data.dt;
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            dtCrowdAgent& ag = info.agents[slot];
            // Done for agents on a link as well, so that UpdateVelocityJob can measure them. It
            // comes after steering, so a jump onto the path's end does not count as speed.
            dtVcopy(ag.prevPos, ag.npos);
            if (OnLink(data, slot))
                continue;
            // The step uses vel as it stood before this phase; the velocity worked out below moves
            // the agent in the next frame.
            dtVmad(ag.npos, ag.npos, ag.vel, dt);
            const float maxDelta = ag.params.maxAcceleration * dt;
            // Braking goes around nvel: slowing down takes dvel at once, without the acceleration
            // limit, so the agent follows the deceleration that steering worked out. Speeding up
            // is still limited.
            if ((ag.flags & DT_CROWD_AGENT_BRAKING) != 0)
            {
                if (dtSqr(ag.dvel[0]) + dtSqr(ag.dvel[1]) + dtSqr(ag.dvel[2]) > dtSqr(ag.vel[0]) + dtSqr(ag.vel[1]) + dtSqr(ag.vel[2]))
                {
                    float dv[3];
                    dtVsub(dv, ag.dvel, ag.vel);
                    const float len = std::sqrt(dtSqr(dv[0]) + dtSqr(dv[1]) + dtSqr(dv[2]));
                    if (len > maxDelta && len > 0.0f)
                        dtVscale(dv, dv, maxDelta / len);
                    dtVadd(ag.vel, ag.vel, dv);
                    dtVcopy(ag.dvel, ag.vel);
                    dtVcopy(ag.nvel, ag.vel);
                }
                else
                {
                    dtVcopy(ag.vel, ag.dvel);
                    dtVcopy(ag.nvel, ag.dvel);
                }
                continue;
            }
            float dv[3];
            dtVsub(dv, ag.nvel, ag.vel);
            const float len = std::sqrt(dtSqr(dv[0]) + dtSqr(dv[1]) + dtSqr(dv[2]));
            // Shortens the change, not the velocity. maxAcceleration 8 and dt 0.02 allow 0.16 a
            // frame, so a change of 0.8 is scaled by 0.2.
            if (len > maxDelta && len > 0.0f)
                dtVscale(dv, dv, maxDelta / len);
            dtVadd(ag.vel, ag.vel, dv);
        }
    }

    // Brings free positions back to the mesh. The corridor walks towards npos under the agent's
    // filter, and npos takes the point it got to, so walls hold even after avoidance and
    // collisions have moved the agent.
    void UpdateMoveJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        dtNavMeshQuery* query = data.queries[index];
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            dtCrowdAgent& ag = info.agents[slot];
            if (OnLink(data, slot))
            {
                ag.remainingDistance = kInfinity;
                continue;
            }
            if (query == nullptr)
                continue;
            ag.corridor.movePosition(ag.npos, query, &data.readonlyInfo.filters[slot]);
            dtVcopy(ag.npos, ag.corridor.getPos());
            // An idle agent that is pushed about could otherwise gather polygons in its corridor;
            // only the one it stands on is kept.
            if (ag.state == DT_CROWDAGENT_STATE_IDLE)
                ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
            FindAndKeepCorners(ag, query);
        }
        const HeightMeshQuery* heights = data.readonlyInfo.heightMeshQuery;
        if (heights == nullptr || !heights->HasHeightData())
            return;
        for (int i = 0; i < info.count; ++i)
        {
            const int slot = info.activeAgents[i];
            if (!OnLink(data, slot))
                heights->SetPositionHeight(info.agents[slot].npos);
        }
    }

    // Turns prevPos from a position into the velocity really achieved, after walls and collisions.
    // From 1.00 to 1.05 in 0.02 is 2.5; a dt of 0 gives 0 rather than a division by zero.
    void UpdateVelocityJob(void* userData, unsigned index)
    {
        CrowdJobData& data = *static_cast<CrowdJobData*>(userData);
        const CrowdInfo& info = data.infos[index];
        const float inv = data.dt > 0.0f ? 1.0f / data.dt : 0.0f;
        for (int i = 0; i < info.count; ++i)
        {
            dtCrowdAgent& ag = info.agents[info.activeAgents[i]];
            float measured[3];
            dtVsub(measured, ag.npos, ag.prevPos);
            dtVscale(ag.prevPos, measured, inv);
        }
    }

    void SnapshotMotion(const ReadonlyCrowdInfo& ro, float* positions, float* velocities)
    {
        for (int i = 0; i < ro.numActiveAgents; ++i)
        {
            const dtCrowdAgent& ag = ro.agents[ro.activeAgents[i]];
            dtVcopy(positions + 3 * i, ag.npos);
            dtVcopy(velocities + 3 * i, ag.vel);
        }
    }
}

// Pushes overlapping agents apart in four passes on the calling thread. Each pass works out the
// pushes of the whole crowd from the same positions before applying them, so no agent sees a
// neighbour already moved in that pass.
void ResolveAgentCollisions(const ReadonlyCrowdInfo& ro, const dtCrowdAgentAnimation* anims)
{
    for (int iter = 0; iter < kCollisionIterations; ++iter)
    {
        for (int i = 0; i < ro.numActiveAgents; ++i)
        {
            const int slot = ro.activeAgents[i];
            dtCrowdAgent& ag = ro.agents[slot];
            dtVset(ag.disp, 0, 0, 0);
            if (anims[slot].polyRef != 0)
                continue;
            float count = 0.0f;
            for (int k = 0; k < ag.nneis; ++k)
            {
                const int idx = ag.neis[k].idx;
                if (idx < ro.numActiveAgents)
                {
                    const int neiSlot = ro.activeAgents[idx];
                    const dtCrowdAgent& nei = ro.agents[neiSlot];
                    float diff[3];
                    dtVsub(diff, ag.npos, nei.npos);
                    diff[1] = 0.0f;
                    const float d2 = dtSqr(diff[0]) + dtSqr(diff[2]);
                    const float r = ag.params.radius + nei.params.radius;
                    if (d2 > r * r)
                        continue;
                    const float d = std::sqrt(d2);
                    if (d < 0.0001f)
                    {
                        // Exactly together: apart sideways, each to its own side.
                        if (slot > neiSlot)
                            dtVset(diff, -ag.dvel[2], 0, ag.dvel[0]);
                        else
                            dtVset(diff, ag.dvel[2], 0, -ag.dvel[0]);
                        dtVmad(ag.disp, ag.disp, diff, 0.01f);
                    }
                    else
                    {
                        const float w = nei.params.priority == ag.params.priority ? 0.5f : (nei.params.priority > ag.params.priority ? 1.0f : 0.0f);
                        // Equal agents each take half of the overlap and 0.7 of that: radii 0.5
                        // and 0.5 at d = 0.8 overlap by 0.2 and give 0.07 each in the first pass.
                        // Against a higher priority this agent takes the full share.
                        dtVmad(ag.disp, ag.disp, diff, (r - d) * w * 0.7f / d);
                    }
                    count += 1.0f;
                    continue;
                }
                const dtCrowdObstacle& o = ro.obstacles[ro.activeObstacles[idx - ro.numActiveAgents]];
                float depth = 0.0f;
                bool overlaps;
                const float yMin = ag.npos[1], yMax = ag.npos[1] + ag.params.height;
                if (o.shape == DT_CROWD_OBSTACLE_BOX)
                {
                    float corners[24];
                    CalculateOrientedBoxCorners(corners, o.position, o.extents, o.xAxis, o.yAxis, o.zAxis);
                    overlaps = AlignedCylinderOverlapsOrientedBox(depth, corners, ag.npos, ag.params.radius, yMin, yMax);
                }
                else
                    overlaps = AlignedCylinderOverlapsOrientedCapsule(depth, o.position, o.extents, o.yAxis, ag.npos, ag.params.radius, yMin, yMax);
                if (!overlaps)
                    continue;
                float dir[3] = { ag.npos[0] - o.position[0], 0.0f, ag.npos[2] - o.position[2] };
                const float d = std::sqrt(dtSqr(dir[0]) + dtSqr(dir[2]));
                if (d < 0.0001f)
                    dtVset(dir, 1, 0, 0);
                else
                    dtVscale(dir, dir, 1.0f / d);
                dtVmad(ag.disp, ag.disp, dir, depth * 0.7f);
                count += 1.0f;
            }
            if (count > 0.0001f)
                dtVscale(ag.disp, ag.disp, 1.0f / count);
        }
        for (int i = 0; i < ro.numActiveAgents; ++i)
        {
            dtCrowdAgent& ag = ro.agents[ro.activeAgents[i]];
            dtVadd(ag.npos, ag.npos, ag.disp);
        }
    }
}

namespace
{
    // Puts agents that have come to a link onto it. It runs serially because the occupied set is
    // shared: of two agents that reach a free link together, the earlier in activeAgents gets it
    // and the other waits.
    void TriggerOffMeshLinks(const ReadonlyCrowdInfo& ro, dtCrowd& crowd, float dt)
    {
        const dtNavMeshQuery* query = crowd.getNavMeshQuery();
        dtCrowdAgentAnimation* anims = crowd.getAgentAnimations();
        for (int i = 0; i < ro.numActiveAgents; ++i)
        {
            const int slot = ro.activeAgents[i];
            dtCrowdAgent& ag = ro.agents[slot];
            if (ag.state == DT_CROWDAGENT_STATE_OFFMESH || anims[slot].polyRef != 0)
                continue;
            bool atLink = false;
            if (ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0)
            {
                const float dist = dtVdist2D(ag.npos, ag.cornerVerts + 3 * (ag.ncorners - 1));
                const float speed = std::sqrt(dtSqr(ag.vel[0]) + dtSqr(ag.vel[1]) + dtSqr(ag.vel[2]));
                // Near enough is 2.25 radii, or one step's travel so that a fast agent does not
                // run past: at speed 10 and dt 0.1 that is 1.0, more than the 0.675 of radius 0.3.
                atLink = dist < 2.25f * ag.params.radius || dist < speed * dt;
            }
            if (!atLink)
            {
                // Pushed away while waiting, the agent has to walk again, since waiting agents get
                // no desired velocity.
                if (ag.state == DT_CROWDAGENT_STATE_WAITING_OFFMESH)
                    ag.state = DT_CROWDAGENT_STATE_WALKING;
                continue;
            }
            ag.state = DT_CROWDAGENT_STATE_WAITING_OFFMESH;
            const dtPolyRef ref = ag.cornerPolys[ag.ncorners - 1];
            if (crowd.IsRefOccupied(ref) || query == nullptr)
                continue;
            dtCrowdAgentAnimation& anim = anims[slot];
            // The link is marked occupied only after this succeeds, so an agent that could not
            // enter does not bar it to others.
            if (!ag.corridor.moveOverOffmeshConnection(ref, anim.startPos, anim.endPos, query))
            {
                ag.corridor.SetPathValid(false);
                continue;
            }
            crowd.OccupyRef(ref);
            dtVcopy(anim.initPos, ag.npos);
            anim.polyRef = ref;
            anim.t = 0.0f;
            anim.tmax = dtVdist2D(anim.startPos, anim.endPos);
            ag.state = DT_CROWDAGENT_STATE_OFFMESH;
            ag.ncorners = 0;
            ag.nneis = 0;
        }
    }

    // Moves agents along their links by interpolation, without mesh or avoidance until the end. t
    // covers the approach from initPos to startPos first, then the link. For tmax 4 and radius
    // 0.5, approach is min(1.125, 0.6) = 0.6; at maxSpeed 3 and dt 0.02, t grows by 0.12 a frame.
    void TraverseOffMeshLinks(const ReadonlyCrowdInfo& ro, dtCrowd& crowd, float dt)
    {
        const dtNavMeshQuery* query = crowd.getNavMeshQuery();
        dtCrowdAgentAnimation* anims = crowd.getAgentAnimations();
        for (int i = 0; i < ro.numActiveAgents; ++i)
        {
            const int slot = ro.activeAgents[i];
            dtCrowdAgent& ag = ro.agents[slot];
            dtCrowdAgentAnimation& anim = anims[slot];
            if ((ag.flags & DT_CROWD_AGENT_STOPPED) != 0 || anim.polyRef == 0 ||
                (ag.params.updateFlags & DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK) == 0)
                continue;
            anim.t += 2.0f * ag.params.maxSpeed * dt;
            const float approach = dtMin(2.25f * ag.params.radius, 0.15f * anim.tmax);
            float dir[3];
            if (anim.t < approach)
            {
                const float u = approach > 0.0f ? anim.t / approach : 1.0f;
                dtVlerp(ag.npos, anim.initPos, anim.startPos, u);
                dtVsub(dir, anim.startPos, anim.initPos);
            }
            else if (anim.t < anim.tmax)
            {
                const float u = anim.tmax > approach ? (anim.t - approach) / (anim.tmax - approach) : 1.0f;
                dtVlerp(ag.npos, anim.startPos, anim.endPos, u);
                dtVsub(dir, anim.endPos, anim.startPos);
            }
            else
            {
                // t has reached or passed tmax, so the point lies beyond the end by the overshoot:
                // with tmax 4 and approach 0.6, t = 4.08 gives 3.48 / 3.4, about 1.02. The
                // corridor then walks towards it, and the surplus movement is not lost.
                const float u = anim.tmax > approach ? (anim.t - approach) / (anim.tmax - approach) : 1.0f;
                float reached[3];
                dtVlerp(reached, anim.startPos, anim.endPos, u);
                // Copied before completeOffMeshLink, so the direction below does not depend on
                // what that leaves in the record.
                const float endPos[3] = { anim.endPos[0], anim.endPos[1], anim.endPos[2] };
                crowd.completeOffMeshLink(slot, false);
                if (query != nullptr)
                    ag.corridor.movePosition(reached, query, crowd.getAgentFilter(slot));
                dtVcopy(ag.npos, ag.corridor.getPos());
                dtVsub(dir, ag.npos, endPos);
            }
            dir[1] = 0.0f;
            Normalize2D(dir);
            dtVset(ag.vel, dir[0] * ag.params.maxSpeed, 0.0f, dir[2] * ag.params.maxSpeed);
            dtVcopy(ag.nvel, ag.vel);
        }
    }
}

// One job below 50 agents or without workers; else one for each full 50, at most four to a thread
// counting the caller, and at most 16. With 3 workers, 230 agents give min(4, 16, 16) = 4 and 1000
// give min(20, 16, 16) = 16.
int CalculateNumberOfJobs(int activeAgentCount, unsigned workerCount)
{
    if (workerCount + 1 < 2 || activeAgentCount < kMinAgentsPerJob)
        return 1;
    const int byAgents = activeAgentCount / kMinAgentsPerJob;
    const int byWorkers = int(4 * (workerCount + 1));
    return dtMin(dtMin(byAgents, byWorkers), DT_CROWD_MAX_JOBS);
}

// Spreads the remainder by dividing the agents left by the jobs left: 103 agents over 4 jobs give
// 25, 26, 26 and 26. The slices follow one another without gaps, so together they cover
// activeAgents exactly once.
void PrepareJobData(int activeAgentCount, int jobCount, CrowdJobSlices& slices)
{
    int given = 0;
    for (int k = 0; k < jobCount; ++k)
    {
        const int remaining = activeAgentCount - given;
        const int n = remaining / (jobCount - k);
        slices.first[k] = given;
        slices.count[k] = n;
        given += n;
    }
}

// Goes on after a failure, so the entries that could be made are usable; false says at least one
// is null. It must not run while the update's jobs do, as it frees their queries.
bool AllocateStaticQueries(const dtNavMesh* nav)
{
    bool all = true;
    for (int i = 0; i < DT_CROWD_MAX_JOBS; ++i)
    {
        dtFreeNavMeshQuery(gMTNavMeshQuery[i]);
        gMTNavMeshQuery[i] = dtAllocNavMeshQuery(nav, kStaticQueryNodes);
        all = all && gMTNavMeshQuery[i] != nullptr;
    }
    return all;
}

void FreeStaticQueries()
{
    for (int i = 0; i < DT_CROWD_MAX_JOBS; ++i)
    {
        dtFreeNavMeshQuery(gMTNavMeshQuery[i]);
        gMTNavMeshQuery[i] = nullptr;
    }
}

// Fills neighbours with up to eight items, soonest contact first, and returns how many. Agents and
// obstacles share one index space with the agents in front, and selfIndex is this agent's own
// place in it.
int CollectNeighbourObstacles(const dtCrowdAgent& agent, int selfIndex, const ReadonlyCrowdInfo& info, dtCrowdNeighbour* neighbours)
{
    const float t = info.avoidancePredictionTime;
    const float range = agent.params.maxSpeed * t + agent.params.radius;
    unsigned short ids[kMaxGridItems];
    const int nids = info.proximityGrid != nullptr
                         ? info.proximityGrid->queryItems(agent.npos[0] - range, agent.npos[2] - range, agent.npos[0] + range,
                                                          agent.npos[2] + range, ids, kMaxGridItems)
                         : 0;
    float look[3] = { agent.dvel[0], agent.dvel[1], agent.dvel[2] };
    const float lookLength = std::sqrt(dtSqr(look[0]) + dtSqr(look[1]) + dtSqr(look[2]));
    const bool hasLook = lookLength > 0.01f;
    if (hasLook)
        dtVscale(look, look, 1.0f / lookLength);
    const float ownBottom = agent.npos[1], ownTop = agent.npos[1] + agent.params.height;
    int n = 0;
    for (int k = 0; k < nids; ++k)
    {
        const int idx = ids[k];
        const float* pos;
        const float* vel;
        float radius, bottom, top;
        if (idx < info.numActiveAgents)
        {
            if (idx == selfIndex)
                continue;
            const dtCrowdAgent& other = info.agents[info.activeAgents[idx]];
            if (other.params.priority < agent.params.priority)
                continue;
            pos = other.npos;
            vel = other.vel;
            radius = other.params.radius;
            bottom = other.npos[1];
            top = other.npos[1] + other.params.height;
        }
        else if (idx < info.numActiveAgents + info.numActiveObstacles)
        {
            const dtCrowdObstacle& o = info.obstacles[info.activeObstacles[idx - info.numActiveAgents]];
            pos = o.position;
            vel = o.velocity;
            radius = std::sqrt(dtSqr(o.worldExtents[0]) + dtSqr(o.worldExtents[2]));
            bottom = o.position[1] - o.worldExtents[1];
            top = o.position[1] + o.worldExtents[1];
        }
        else
            continue;
        float diff[3];
        dtVsub(diff, pos, agent.npos);
        if (hasLook && diff[0] * look[0] + diff[2] * look[2] < -(agent.params.radius + radius))
            continue;
        if (bottom > ownTop || top < ownBottom)
            continue;
        const float speed = std::sqrt(dtSqr(vel[0]) + dtSqr(vel[1]) + dtSqr(vel[2]));
        // Gap between the edges over the greatest closing speed: 5 apart with radii 0.5 each, a
        // neighbour at 2 and own maxSpeed 3 give 4 / 5 = 0.8. Overlapping items come out negative
        // and so sort first.
        const float contact = (std::sqrt(dtSqr(diff[0]) + dtSqr(diff[2])) - radius - agent.params.radius) / (speed + agent.params.maxSpeed);
        if (contact > t)
            continue;
        // Insertion into the sorted list of at most eight.
        int at = n;
        while (at > 0 && neighbours[at - 1].dist > contact)
            --at;
        if (at >= DT_CROWDAGENT_MAX_NEIGHBOURS)
            continue;
        const int last = dtMin(n, DT_CROWDAGENT_MAX_NEIGHBOURS - 1);
        // On a full list, inserting at 3 starts with m = 7 and moves entries 6 down to 3 up by
        // one; the old eighth entry is overwritten.
        for (int m = last; m > at; --m)
            neighbours[m] = neighbours[m - 1];
        neighbours[at].idx = idx;
        neighbours[at].dist = contact;
        n = dtMin(n + 1, DT_CROWDAGENT_MAX_NEIGHBOURS);
    }
    return n;
}

// The active lists have to stay as they are during the call, because the slices are cut from them
// once and neighbour indices point into them.
void CrowdUpdateMultiThreaded(const ReadonlyCrowdInfo& readonlyInfo, UpdateCrowdInfo& updateInfo, dtCrowd* crowd, float dt)
{
    const int count = updateInfo.numActiveAgents;
    if (count <= 0)
        return;
    const int jobCount = CalculateNumberOfJobs(count, GetJobQueueThreadCount());
    CrowdJobSlices slices;
    PrepareJobData(count, jobCount, slices);

    CrowdJobData data;
    for (int k = 0; k < jobCount; ++k)
    {
        data.infos[k].agents = updateInfo.agents;
        data.infos[k].agentAnims = updateInfo.agentAnims;
        data.infos[k].activeAgents = updateInfo.activeAgents + slices.first[k];
        data.infos[k].count = slices.count[k];
    }
    data.queries = gMTNavMeshQuery;
    data.readonlyInfo = readonlyInfo;
    data.crowd = crowd;
    data.dt = dt;
    float* motion = static_cast<float*>(dtAllocTemp(int(sizeof(float)) * 6 * count));
    // No phase has run yet, so the agents simply stand still for this frame.
    if (motion == nullptr)
        return;
    data.startPositions = motion;
    data.startVelocities = motion + 3 * count;

    RunPhase(&UpdatePathJob, data, jobCount);

    // Done between phases since requestMoveTargetSlot changes the shared queue. It comes before
    // UpdateMoveRequest, so a repath raised in this frame can be planned in this frame.
    for (int i = 0; i < count; ++i)
    {
        const int slot = updateInfo.activeAgents[i];
        dtCrowdAgent& ag = updateInfo.agents[slot];
        if ((ag.flags & DT_CROWD_AGENT_REPATH) == 0)
            continue;
        ag.flags &= ~DT_CROWD_AGENT_REPATH;
        const float destination[3] = { ag.requestedDestination[0], ag.requestedDestination[1], ag.requestedDestination[2] };
        crowd->requestMoveTargetSlot(slot, destination);
    }
    crowd->UpdateMoveRequest();
    crowd->UpdateTopologyOptimization(dt);
    crowd->UpdateProximityGrid();

    RunPhase(&UpdateProximityJob, data, jobCount);
    SnapshotMotion(readonlyInfo, motion, motion + 3 * count);
    RunPhase(&UpdateSteeringJob, data, jobCount);
    // Taken again, as steering may have set agents on their path ends and zeroed their vel.
    SnapshotMotion(readonlyInfo, motion, motion + 3 * count);
    RunPhase(&UpdateAvoidanceJob, data, jobCount);
    ResolveAgentCollisions(readonlyInfo, updateInfo.agentAnims);
    RunPhase(&UpdateMoveJob, data, jobCount);
    // Triggering needs the corners the move phase just found, and an agent that enters a link here
    // can take its first step on it in the same frame.
    TriggerOffMeshLinks(readonlyInfo, *crowd, dt);
    TraverseOffMeshLinks(readonlyInfo, *crowd, dt);
    RunPhase(&UpdateVelocityJob, data, jobCount);
    dtFreeTemp(motion);
}
