/*
 * Declares the queue and the search record it can hand out. A caller runs init, gets a handle from
 * request, calls update until getRequestStatus reports an end, and then fetches with
 * getPathResult, which frees the slot. A handle stays good only until then, or until the unfetched
 * result is dropped.
 */
#pragma once

// One path request at a time, searched in slices within an iteration budget so that
// path finding spreads over frames; and the record of a finished search's nodes.
// Main thread only.

#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"
#include "Runtime/AI/Internal/NavMesh/DetourNavMeshQuery.h"

typedef unsigned int dtPathQueueRef;
static const dtPathQueueRef DT_PATHQ_INVALID = 0;

// Plain data from dtAlloc; dtPathQueryInfo owns it together with both arrays.
struct dtPathQueryInfoRecord
{
    int agentIdx;
    dtPolyRef startRef;
    dtPolyRef endRef;
    float startPos[3];
    float endPos[3];
    // Per node: the number of its parent node, -1 for none.
    int* parents;
    // Three floats per node, numbered as in parents.
    float* positions;
    int nodeCount;
};

// Holds one record or none. Copying is deleted because two owners would free the same arrays;
// copyFrom duplicates them instead.
class dtPathQueryInfo
{
public:
    dtPathQueryInfo() : m_record(nullptr) {}
    ~dtPathQueryInfo() { purge(); }
    dtPathQueryInfo(const dtPathQueryInfo&) = delete;
    dtPathQueryInfo& operator=(const dtPathQueryInfo&) = delete;

    void purge();
    void setAgentIdx(int idx);
    void set(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos, const dtNavMeshQuery* query);
    void copyFrom(const dtPathQueryInfo& other);
    const dtPathQueryInfoRecord* getRecord() const { return m_record; }
    bool isEmpty() const { return m_record == nullptr; }

private:
    bool allocRecord(int nodeCount);

    dtPathQueryInfoRecord* m_record;
};

dtPathQueryInfo* dtAllocPathQueryInfo();
void dtFreePathQueryInfo(dtPathQueryInfo* info);

class dtPathQueue
{
public:
    dtPathQueue();
    ~dtPathQueue();
    dtPathQueue(const dtPathQueue&) = delete;
    dtPathQueue& operator=(const dtPathQueue&) = delete;

    bool init(int pathSizeStep, int maxSearchNodeCount, const dtNavMesh* nav);
    void purge();
    void update(int maxIters, int* doneIters);
    dtPathQueueRef request(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                           bool record);
    dtStatus getRequestStatus(dtPathQueueRef ref) const;
    int getRequestPathSize(dtPathQueueRef ref) const;
    dtStatus getPathResult(dtPathQueueRef ref, dtPolyRef* path, int* pathSize, float* endPos, unsigned int* stamp, dtPathQueryInfo* info,
                           int maxPath);
    void setStaleInProgress(dtPathQueueRef ref);
    void clear();
    const dtNavMeshQuery* getNavQuery() const { return m_navquery; }

private:
    struct PathQuery
    {
        dtPathQueueRef ref;
        float startPos[3];
        float endPos[3];
        dtPolyRef startRef;
        dtPolyRef endRef;
        dtPolyRef* path;
        int npath;
        // The buffer's capacity, whereas npath is the number of polygons in use.
        int maxPath;
        dtStatus status;
        // Counts the updates since the search ended.
        int keepAlive;
        unsigned int stamp;
        // Held by value, so the caller's filter need not live as long as the search.
        dtQueryFilter filter;
        unsigned char record;
        dtPathQueryInfo info;
    };

    PathQuery m_queue;
    dtPathQueueRef m_nextHandle;
    // Zero until init; update then sizes the growth by the path itself.
    int m_pathSizeStep;
    dtNavMeshQuery* m_navquery;
};
