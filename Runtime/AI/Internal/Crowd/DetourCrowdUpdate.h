#pragma once

// The crowd's frame: parallel phases over slices of the active agents on the job
// system, and main-thread phases between them that touch shared crowd state.

#include "Runtime/AI/Internal/Crowd/DetourCrowd.h"

struct CrowdInfo
{
    dtCrowdAgent* agents;
    dtCrowdAgentAnimation* agentAnims;
    const int* activeAgents;
    int count;
};

struct CrowdJobSlices
{
    int first[DT_CROWD_MAX_JOBS];
    int count[DT_CROWD_MAX_JOBS];
};

// One job below 50 agents or without workers; else min(agents / 50, 4 (workers + 1), 16).
int CalculateNumberOfJobs(int activeAgentCount, unsigned workerCount);
// Contiguous slices in list order; with r agents and k jobs left the next takes r / k.
void PrepareJobData(int activeAgentCount, int jobCount, CrowdJobSlices& slices);

void CrowdUpdateMultiThreaded(const ReadonlyCrowdInfo& readonlyInfo, UpdateCrowdInfo& updateInfo, dtCrowd* crowd, float dt);

// One query per job index, 500 nodes each, shared by every crowd of the process.
bool AllocateStaticQueries(const dtNavMesh* nav);
void FreeStaticQueries();
extern dtNavMeshQuery* gMTNavMeshQuery[DT_CROWD_MAX_JOBS];

// Collision resolution, four iterations: overlapping agents and obstacles push each agent apart.
void ResolveAgentCollisions(const ReadonlyCrowdInfo& info, const dtCrowdAgentAnimation* agentAnims);

// The nearest eight items that may reach the agent within the prediction time.
int CollectNeighbourObstacles(const dtCrowdAgent& agent, int selfIndex, const ReadonlyCrowdInfo& info, dtCrowdNeighbour* neighbours);
