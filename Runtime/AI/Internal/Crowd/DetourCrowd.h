/*
 * Declares the crowd container and the plain structs that its per-frame update works on. dtCrowd
 * keeps parallel arrays indexed by the same slot, so an agent, its animation record and its filter
 * share one number. The update sees those arrays through ReadonlyCrowdInfo and UpdateCrowdInfo,
 * and goes back to dtCrowd between phases for move requests, topology optimisation and the grid.
 * Neighbour lists hold positions in the active lists rather than slots, so they hold good only
 * while those lists stay unchanged.
 */
#pragma once

// The agents and avoidance obstacles of one navigation system, in slot tables
// addressed by handles that survive growth. Each agent has its corridor, local
// boundary, parameters, filter and link traversal record; move requests are planned
// through the path queue; once a frame the threaded update advances every agent.
// Every operation runs on the main thread; the update's jobs run while it waits.

#include <set>
#include "Runtime/AI/Internal/Crowd/DetourLocalBoundary.h"
#include "Runtime/AI/Internal/Crowd/DetourObstacleAvoidance.h"
#include "Runtime/AI/Internal/Crowd/DetourPathCorridor.h"
#include "Runtime/AI/Internal/Crowd/DetourPathQueue.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"

class dtProximityGrid;
class HeightMeshQuery;

// A slot index; -1 for none.
typedef int dtCrowdHandle;

static const int DT_CROWDAGENT_MAX_NEIGHBOURS = 8;
// The corner search stops at this many, so an agent's last corner need not be the end of its path;
// code that needs the end tests DT_STRAIGHTPATH_END on it.
static const int DT_CROWDAGENT_MAX_CORNERS = 4;
static const int DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS = 5;
// Sizes both the job slices of the update and the table of navmesh queries, one query to a job, so
// the two have to grow together.
static const int DT_CROWD_MAX_JOBS = 16;

enum UpdateFlags
{
    DT_CROWD_OBSTACLE_AVOIDANCE = 1,
    DT_CROWD_AUTO_TRAVERSE_OFFMESH_LINK = 2,
    DT_CROWD_AUTO_BRAKING = 4,
    DT_CROWD_AUTO_REPATH = 8,
};

// WALKING is the only state that steers: in the others SteerDesiredVelocity zeroes the desired
// velocity. WAITING_OFFMESH stands at a link that cannot be entered yet and goes back to WALKING
// once the agent is no longer near it; OFFMESH is the traversal itself.
enum CrowdAgentState
{
    DT_CROWDAGENT_STATE_IDLE = 0,
    DT_CROWDAGENT_STATE_WALKING = 1,
    DT_CROWDAGENT_STATE_OFFMESH = 2,
    DT_CROWDAGENT_STATE_WAITING_OFFMESH = 3,
};

// REQUESTING means queued with no search begun, WAITING_FOR_PATH that the path queue is working on
// this agent's request. UpdateMoveRequest can take an agent through both in one call when the
// search is quick.
enum CrowdAgentTargetState
{
    DT_CROWDAGENT_TARGET_NONE = 0,
    DT_CROWDAGENT_TARGET_REQUESTING = 1,
    DT_CROWDAGENT_TARGET_WAITING_FOR_PATH = 2,
};

// MOVE_REQUEST has to stay set with ACTIVE while an agent is queued, or UpdateMoveRequest drops
// the entry. REPATH is raised inside the jobs and cleared by the main thread, which then issues
// the request, because the request queue is shared.
enum CrowdAgentFlags
{
    DT_CROWD_AGENT_ACTIVE = 1 << 0,
    DT_CROWD_AGENT_BRAKING = 1 << 1,
    DT_CROWD_AGENT_MOVE_REQUEST = 1 << 2,
    DT_CROWD_AGENT_STOPPED = 1 << 3,
    DT_CROWD_AGENT_HAS_DESTINATION = 1 << 4,
    DT_CROWD_AGENT_REPATH = 1 << 5,
    // Bits 6 and 7, which none of the flags above use: 0xC0 against 0x3F for those six together.
    DT_CROWD_AGENT_KEPT_FLAGS = 0xC0,
};

enum CrowdObstacleShape
{
    DT_CROWD_OBSTACLE_FREE = 0,
    DT_CROWD_OBSTACLE_CAPSULE = 1,
    DT_CROWD_OBSTACLE_BOX = 2,
};

struct dtCrowdAgentParams
{
    float radius;
    float height;
    // Bounds the change of velocity in a frame: 8 at a step of 0.02 allows 0.16. Slowing down
    // under auto braking is not held to it.
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    unsigned int includeFlags;
    // The larger number wins: agents leave neighbours with a smaller priority out of their lists,
    // so the lesser one gives way.
    unsigned char priority;
    unsigned char updateFlags;
    unsigned char obstacleAvoidanceType;
};

struct dtCrowdNeighbour
{
    // The item's proximity index: its place among the active agents, obstacles after them.
    int idx;
    // Estimated time to contact.
    float dist;
};

// Moved bytewise when the tables grow: nothing in it points into itself.
// The corners an agent's move phase found, and what they were found from.
struct dtCrowdAgentCorners
{
    const dtNavMesh* mesh;
    unsigned int meshRevision;
    unsigned int corridorRevision;
    dtStatus status;
    int count;
    dtPolyRef polys[DT_CROWDAGENT_MAX_CORNERS];
    float verts[DT_CROWDAGENT_MAX_CORNERS * 3];
    unsigned char flags[DT_CROWDAGENT_MAX_CORNERS];
};

// During a job phase an agent is written by the one job whose slice holds it, while other jobs may
// read it as a neighbour.
struct dtCrowdAgent
{
    dtPathCorridor corridor;
    dtLocalBoundary boundary;
    dtCrowdAgentParams params;
    dtCrowdNeighbour neis[DT_CROWDAGENT_MAX_NEIGHBOURS];
    // The next free slot while the slot is free.
    int nneis;
    dtPolyRef cornerPolys[DT_CROWDAGENT_MAX_CORNERS];
    float cornerVerts[DT_CROWDAGENT_MAX_CORNERS * 3];
    unsigned char cornerFlags[DT_CROWDAGENT_MAX_CORNERS];
    int ncorners;
    // Working position. Steps of the update move it freely, then the move phase walks the corridor
    // to it and copies back the place the corridor reached.
    float npos[3];
    float disp[3];
    // dvel is what steering wants, nvel what avoidance picked from it, and vel what the
    // acceleration limit lets the agent have.
    float dvel[3];
    float vel[3];
    float nvel[3];
    // Before the frame's move; after the frame the measured velocity.
    float prevPos[3];
    // -1 when not known, infinity while on an off-mesh link.
    float remainingDistance;
    float topologyOptTime;
    float desiredSpeed;
    // As asked for by the caller; after a move request targetPos is its projection on the mesh. A
    // repath starts from this point again, so a changed mesh can give another projection.
    float requestedDestination[3];
    float targetPos[3];
    // Zero when no polygon is known for the target, which also keeps the next request from being
    // taken as already served.
    dtPolyRef targetRef;
    unsigned char targetState;
    unsigned char state;
    unsigned char flags;
    // The steering phase of the next frame takes these again while neither the corridor
    // nor the mesh has changed: the straight path is a function of the two.
    dtCrowdAgentCorners lastCorners;
};

struct dtCrowdAgentAnimation
{
    float initPos[3];
    float startPos[3];
    float endPos[3];
    // Nonzero while the agent is on the link; several phases test this to leave the agent out.
    dtPolyRef polyRef;
    // A distance, not a time: it grows by twice maxSpeed * dt and ends at tmax, the x/z length of
    // the link.
    float t;
    float tmax;
};

struct dtCrowdObstacle
{
    float position[3];
    float velocity[3];
    float extents[3];
    // Half sizes along the world axes, from which the neighbour search takes a radius and a height
    // span; extents go with the obstacle's own axes.
    float worldExtents[3];
    float xAxis[3];
    float yAxis[3];
    float zAxis[3];
    int shape;
    int nextFree;
};

// What the update's jobs read and nobody writes while they run.
struct ReadonlyCrowdInfo
{
    const HeightMeshQuery* heightMeshQuery;
    const dtObstacleAvoidanceParams* obstacleAvoidanceParams;
    const dtProximityGrid* proximityGrid;
    const dtQueryFilter* filters;
    dtCrowdAgent* agents;
    const dtCrowdObstacle* obstacles;
    const int* activeAgents;
    const int* activeObstacles;
    int numActiveAgents;
    int numActiveObstacles;
    float avoidancePredictionTime;
};

struct UpdateCrowdInfo
{
    dtCrowdAgent* agents;
    dtCrowdAgentAnimation* agentAnims;
    const int* activeAgents;
    int numActiveAgents;
};

class dtCrowd
{
public:
    dtCrowd();
    ~dtCrowd();
    dtCrowd(const dtCrowd&) = delete;
    dtCrowd& operator=(const dtCrowd&) = delete;

    bool init(int capacity);
    void purge();
    bool setNavMesh(const dtNavMesh* nav, const HeightMeshQuery* heightQuery, float size, int maxNodes);
    bool ReserveAgents(int n);
    bool ReserveObstacles(int n);
    bool ResizeProximityGrid();

    void setObstacleAvoidanceParams(int idx, const dtObstacleAvoidanceParams* params);
    const dtObstacleAvoidanceParams* getObstacleAvoidanceParams(int idx) const;
    void SetAvoidancePredictionTime(float t) { m_avoidancePredictionTime = t; }
    float GetAvoidancePredictionTime() const { return m_avoidancePredictionTime; }
    void SetMaxPathfindingIterationsPerFrame(int n) { m_maxPathfindingIterationsPerFrame = n; }
    int GetMaxPathfindingIterationsPerFrame() const { return m_maxPathfindingIterationsPerFrame; }

    // Agents.
    bool addAgent(dtCrowdHandle& handle, const float* pos, const dtCrowdAgentParams* params);
    void removeAgent(dtCrowdHandle& handle);
    const dtCrowdAgent* getAgent(dtCrowdHandle handle) const;
    dtCrowdAgent* getEditableAgent(dtCrowdHandle handle);
    const dtCrowdAgentAnimation* getAgentAnimation(dtCrowdHandle handle) const;
    void setAgentAnimationPolyRef(dtCrowdHandle handle, dtPolyRef ref);
    const dtQueryFilter* getAgentFilter(int slot) const;
    void initializeAgentFilter(dtCrowdHandle handle, const float* costs, int n);
    void updateAgentFilterCost(int slot, int area, float cost);
    void UpdateFilterCost(int area, float cost);
    void updateAgentParameters(dtCrowdHandle handle, const dtCrowdAgentParams* params);
    void updateAgentPosition(dtCrowdHandle handle, const float* pos);
    void moveAgent(dtCrowdHandle handle, const float* pos);
    void updateAgentVelocity(dtCrowdHandle handle, const float* vel);
    void stopExplicit(dtCrowdHandle handle, bool stopped);
    void completeOffMeshLink(int slot, bool moveToEnd);
    bool hasPath(int slot) const;
    bool getMoveTarget(dtCrowdHandle handle, float* out) const;
    bool getSteerTarget(dtCrowdHandle handle, float* out) const;
    float CalculateRemainingPath(dtCrowdHandle handle) const;
    int getAgentNeighbours(dtCrowdHandle handle, int* out, int maxCount) const;
    const dtCrowdAgent* getAgentFromProximityIndex(int i) const;
    const dtCrowdObstacle* getObstacleFromProximityIndex(int i) const;

    // Path requests.
    bool requestMoveTarget(dtCrowdHandle handle, const float* pos);
    bool requestMoveTargetSlot(int slot, const float* pos);
    bool requestMoveTargetSlot(int slot, dtPolyRef ref, const float* pos);
    bool setAgentPath(dtCrowdHandle handle, const float* start, const float* end, const dtPolyRef* path, int npath, bool partial);
    void resetAgentPath(dtCrowdHandle handle);
    void markPathStale(int slot);
    void UpdateMoveRequest();
    void UpdateTopologyOptimization(float dt);
    void UpdateProximityGrid();

    // Off-mesh connection occupancy.
    bool IsRefOccupied(dtPolyRef ref) const { return m_occupied.find(ref) != m_occupied.end(); }
    void OccupyRef(dtPolyRef ref) { m_occupied.insert(ref); }

    // Obstacles.
    bool AddObstacle(dtCrowdHandle& handle);
    void RemoveObstacle(dtCrowdHandle& handle);
    const dtCrowdObstacle* GetObstacle(dtCrowdHandle handle) const;
    void SetObstaclePositionAndVelocity(dtCrowdHandle handle, const float* position, const float* velocity);
    void SetObstacleCylinder(dtCrowdHandle handle, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis);
    void SetObstacleBox(dtCrowdHandle handle, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis);

    void update(float dt, void* debugInfo = nullptr, int debugIndex = -1);

    // The threaded update's access to shared state between its phases.
    void SetRecordPathQueries(bool record) { m_recordPathQueries = record ? 1 : 0; }
    int getAgentCount() const { return m_maxAgents; }
    int getObstacleCount() const { return m_maxObstacles; }
    int getActiveAgentCount() const { return m_numActiveAgents; }
    const int* getActiveAgents() const { return m_activeAgents; }
    int getActiveObstacleCount() const { return m_numActiveObstacles; }
    int getMoveRequestCount() const { return m_moveRequestCount; }
    const int* getMoveRequestQueue() const { return m_moveRequestQueue; }
    dtPathQueueRef getCurrentPathRequest() const { return m_currentPathRequest; }
    const float* getQueryExtents() const { return m_ext; }
    const dtNavMeshQuery* getNavMeshQuery() const { return m_navquery; }
    const HeightMeshQuery* getHeightMeshQuery() const { return m_heightMeshQuery; }
    const dtProximityGrid* getGrid() const { return m_grid; }
    const dtPathQueue& getPathQueue() const { return m_pathq; }
    dtCrowdAgent* getAgents() { return m_agents; }
    dtCrowdAgentAnimation* getAgentAnimations() { return m_agentAnims; }
    int getRecordedPathQueryCount() const { return m_numPathQueryInfos; }
    const dtPathQueryInfo* getRecordedPathQuery(int i) const { return m_pathQueryInfos[i]; }

private:
    void SetObstacleShape(dtCrowdHandle handle, int shape, const float* extents, const float* xAxis, const float* yAxis, const float* zAxis);
    bool growAgents(int n);
    bool growObstacles(int n);
    void leaveOffMeshLink(int slot);
    void removeMoveRequest(int index);
    void recordPathQuery(int slot, const dtPathQueue& queue, dtPathQueueRef ref, bool fromQueue);
    dtPathQueryInfo* pathQueryInfoFor(int slot, bool create);
    bool agentFilterPasses(int slot, dtPolyRef ref) const;
    // Valid only for a pointer into m_agents itself; a copy, or a pointer from before a growth,
    // gives a meaningless index.
    int slotOf(const dtCrowdAgent* agent) const { return int(agent - m_agents); }

    int m_maxAgents;
    int m_agentFreelist;
    dtQueryFilter* m_defaultFilter;
    dtCrowdAgent* m_agents;
    dtCrowdAgentAnimation* m_agentAnims;
    dtQueryFilter* m_agentFilters;

    dtPathQueue m_pathq;
    dtObstacleAvoidanceParams m_obstacleQueryParams[DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS];
    dtObstacleAvoidanceQuery* m_obstacleQuery;
    dtProximityGrid* m_grid;

    // Scratch space for one finished path, with room for m_maxPathResult entries; its contents
    // mean nothing between requests.
    dtPolyRef* m_pathResult;
    int m_maxPathResult;

    typedef std::set<dtPolyRef, std::less<dtPolyRef>, LabelledAllocator<dtPolyRef, kMemAIId> > OccupiedSet;
    // Links now being traversed. An entry has to be erased when its agent leaves, or the link
    // stays barred to others.
    OccupiedSet m_occupied;

    int* m_activeAgents;
    int m_numActiveAgents;
    int* m_activeObstacles;
    int m_numActiveObstacles;

    int m_maxObstacles;
    int m_obstacleFreelist;
    dtCrowdObstacle* m_obstacles;

    unsigned char m_recordPathQueries;
    // An array of pointers, so that records stay where they are when the list is reallocated.
    dtPathQueryInfo** m_pathQueryInfos;
    int m_numPathQueryInfos;

    float m_ext[3];
    float m_avoidancePredictionTime;
    int m_maxPathfindingIterationsPerFrame;
    dtPathQueueRef m_currentPathRequest;
    // Slots in the order they are served; an agent appears at most once, as a new request removes
    // its older entry first.
    int* m_moveRequestQueue;
    int m_moveRequestCount;

    dtNavMeshQuery* m_navquery;
    const HeightMeshQuery* m_heightMeshQuery;
};

dtCrowd* dtAllocCrowd();
void dtFreeCrowd(dtCrowd* crowd);

// The range an item may sweep over the prediction time, on x/z: min x, min z, max x, max z.
void CalculateRangeBounds(float predictionTime, float* out, const float* position, const float* velocity, float extentX, float extentZ);
float CalculateKnownPathLength(const float* position, int ncorners, const unsigned char* cornerFlags, const float* corners,
                               const dtPathCorridor& corridor);
