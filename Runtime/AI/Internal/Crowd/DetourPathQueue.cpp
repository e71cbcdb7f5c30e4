/*
 * Serves path requests through a single slot whose ref and status tell its state. A ref of 0 is a
 * free slot and a status of 0 a waiting request; after that the status is whatever the query last
 * returned. The update method starts the search, advances it and stores the polygons in the slot's
 * buffer, from which getPathResult copies them out. When asked to record, it also has
 * dtPathQueryInfo turn the query's node pool into flat arrays that outlive the search.
 */
#include "Runtime/AI/Internal/Crowd/DetourPathQueue.h"
#include <cstring>
#include <new>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"
#include "Runtime/AI/Internal/NavMesh/DetourCommon.h"
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"

namespace
{
    // A finished result that nobody fetched is dropped on this update.
    const int kKeepAliveUpdates = 3;
}

// The object is built in memory from dtAlloc, so it must go back through dtFreePathQueryInfo and
// not through delete.
dtPathQueryInfo* dtAllocPathQueryInfo()
{
    void* memory = dtAlloc(int(sizeof(dtPathQueryInfo)));
    return memory != nullptr ? new (memory) dtPathQueryInfo() : nullptr;
}

void dtFreePathQueryInfo(dtPathQueryInfo* info)
{
    if (info == nullptr)
        return;
    info->~dtPathQueryInfo();
    dtFree(info);
}

void dtPathQueryInfo::purge()
{
    if (m_record == nullptr)
        return;
    // The arrays go first, as their pointers are stored in the record.
    dtFree(m_record->parents);
    dtFree(m_record->positions);
    dtFree(m_record);
    m_record = nullptr;
}

// Without a record the index is dropped, so this has an effect only after set or copyFrom has made
// one.
void dtPathQueryInfo::setAgentIdx(int idx)
{
    if (m_record != nullptr)
        m_record->agentIdx = idx;
}

// Overwrites m_record, so callers purge first. On failure no record is left.
bool dtPathQueryInfo::allocRecord(int nodeCount)
{
    m_record = static_cast<dtPathQueryInfoRecord*>(dtAlloc(int(sizeof(dtPathQueryInfoRecord))));
    if (m_record == nullptr)
        return false;
    // The zeroing lets purge find null pointers when one of the arrays below can't be allocated.
    std::memset(m_record, 0, sizeof(dtPathQueryInfoRecord));
    m_record->nodeCount = nodeCount;
    if (nodeCount > 0)
    {
        m_record->parents = static_cast<int*>(dtAlloc(int(sizeof(int)) * nodeCount));
        m_record->positions = static_cast<float*>(dtAlloc(int(sizeof(float)) * 3 * nodeCount));
        if (m_record->parents == nullptr || m_record->positions == nullptr)
        {
            purge();
            return false;
        }
    }
    return true;
}

void dtPathQueryInfo::set(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos, const dtNavMeshQuery* query)
{
    // The index is saved across the purge, so a record filled again stays with its agent.
    const int agentIdx = m_record != nullptr ? m_record->agentIdx : 0;
    purge();
    const dtNodePool* pool = query != nullptr ? query->getNodePool() : nullptr;
    const int nodeCount = pool != nullptr ? pool->getNodeCount() : 0;
    if (!allocRecord(nodeCount))
        return;
    m_record->agentIdx = agentIdx;
    m_record->startRef = startRef;
    m_record->endRef = endRef;
    dtVcopy(m_record->startPos, startPos);
    dtVcopy(m_record->endPos, endPos);
    if (pool == nullptr || nodeCount == 0)
        return;
    // Nodes are numbered in bucket and chain order; a parent is found by its pool index.
    const int maxNodes = pool->getMaxNodes();
    // A temporary table from pool index to record number, -1 for indices not in use.
    int* numberOfPoolIndex = static_cast<int*>(dtAllocTemp(int(sizeof(int)) * maxNodes));
    if (numberOfPoolIndex == nullptr)
    {
        // Without the table the record stays usable, with its ends but no nodes.
        m_record->nodeCount = 0;
        return;
    }
    for (int i = 0; i < maxNodes; ++i)
        numberOfPoolIndex[i] = -1;
    int number = 0;
    // All numbers are given out before a parent is looked up, since a parent may sit in a later
    // bucket than its child. The second pass must walk in the same order with the same limit, or
    // positions and numbers would part.
    for (int bucket = 0; bucket < pool->getHashSize(); ++bucket)
        for (unsigned short i = pool->getFirst(bucket); i != DT_NULL_IDX && number < nodeCount; i = pool->getNext(i))
            numberOfPoolIndex[i] = number++;
    number = 0;
    const dtNode* nodes = pool->getNodes();
    for (int bucket = 0; bucket < pool->getHashSize(); ++bucket)
    {
        for (unsigned short i = pool->getFirst(bucket); i != DT_NULL_IDX && number < nodeCount; i = pool->getNext(i))
        {
            const dtNode& node = nodes[i];
            dtVcopy(m_record->positions + 3 * number, node.pos);
            // The pidx field counts from 1, with 0 for no parent. If pool index 5 was numbered 0,
            // a node with pidx 6 gets parent 0.
            m_record->parents[number] = node.pidx != 0 ? numberOfPoolIndex[node.pidx - 1] : -1;
            ++number;
        }
    }
    m_record->nodeCount = number;
    dtFreeTemp(numberOfPoolIndex);
}

// Makes a deep copy, so both objects own their arrays. The agent index is not taken over; it
// starts at 0 until setAgentIdx is called.
void dtPathQueryInfo::copyFrom(const dtPathQueryInfo& other)
{
    purge();
    const dtPathQueryInfoRecord* source = other.m_record;
    if (source == nullptr || !allocRecord(source->nodeCount))
        return;
    m_record->startRef = source->startRef;
    m_record->endRef = source->endRef;
    dtVcopy(m_record->startPos, source->startPos);
    dtVcopy(m_record->endPos, source->endPos);
    if (source->nodeCount > 0)
    {
        std::memcpy(m_record->parents, source->parents, sizeof(int) * size_t(source->nodeCount));
        std::memcpy(m_record->positions, source->positions, sizeof(float) * 3 * size_t(source->nodeCount));
    }
}

dtPathQueue::dtPathQueue() : m_nextHandle(1), m_pathSizeStep(0), m_navquery(nullptr)
{
    m_queue.ref = DT_PATHQ_INVALID;
    m_queue.path = nullptr;
    m_queue.npath = 0;
    m_queue.maxPath = 0;
    m_queue.status = 0;
    m_queue.keepAlive = 0;
    m_queue.stamp = 0;
    m_queue.startRef = m_queue.endRef = 0;
    m_queue.record = 0;
    dtVset(m_queue.startPos, 0, 0, 0);
    dtVset(m_queue.endPos, 0, 0, 0);
}

dtPathQueue::~dtPathQueue()
{
    purge();
    m_queue.info.purge();
}

// Frees the query and the path buffer but not the recorded info, which the destructor releases
// itself.
void dtPathQueue::purge()
{
    dtFreeNavMeshQuery(m_navquery);
    m_navquery = nullptr;
    dtFree(m_queue.path);
    m_queue.path = nullptr;
    m_queue.maxPath = 0;
    m_queue.npath = 0;
    clear();
}

// Purging first allows a second init with other sizes. The step sets the buffer's first size and
// the unit it grows by.
bool dtPathQueue::init(int pathSizeStep, int maxSearchNodeCount, const dtNavMesh* nav)
{
    purge();
    m_navquery = dtAllocNavMeshQuery(nav, maxSearchNodeCount);
    if (m_navquery == nullptr)
        return false;
    m_pathSizeStep = pathSizeStep;
    m_queue.path = static_cast<dtPolyRef*>(dtAlloc(int(sizeof(dtPolyRef)) * pathSizeStep));
    if (m_queue.path == nullptr)
        return false;
    m_queue.maxPath = pathSizeStep;
    clear();
    return true;
}

// Only the ref and status are reset; the path buffer stays for the next request.
void dtPathQueue::clear()
{
    m_queue.ref = DT_PATHQ_INVALID;
    m_queue.status = 0;
}

// One call can carry a request from start to result if the budget allows. The doneIters result
// counts search iterations alone, and is 0 on calls that don't search.
void dtPathQueue::update(int maxIters, int* doneIters)
{
    int used = 0;
    PathQuery& q = m_queue;
    if (q.ref == DT_PATHQ_INVALID || m_navquery == nullptr)
    {
        if (doneIters != nullptr)
            *doneIters = 0;
        return;
    }
    if (dtStatusSucceed(q.status) || dtStatusFailed(q.status))
    {
        // A search that finished in update 10 is still there after 11 and 12 and is dropped in 13,
        // so a caller that never fetches can't block the slot.
        if (++q.keepAlive >= kKeepAliveUpdates)
            clear();
        if (doneIters != nullptr)
            *doneIters = 0;
        return;
    }
    if (q.status == 0)
    {
        q.status = m_navquery->initSlicedFindPath(q.startRef, q.endRef, q.startPos, q.endPos, &q.filter);
        const dtNavMesh* nav = m_navquery->getAttachedNavMesh();
        // The stamp is taken when the search starts, so a mesh change during later slices shows as
        // a difference.
        q.stamp = nav != nullptr ? nav->getChangeStamp() : 0;
    }
    if (dtStatusInProgress(q.status))
    {
        int iters = 0;
        q.status = m_navquery->updateSlicedFindPath(maxIters, &iters);
        used += iters;
    }
    if (dtStatusSucceed(q.status))
    {
        int count = 0;
        q.status = m_navquery->finalizeSlicedFindPath(&count);
        if (dtStatusSucceed(q.status))
        {
            if (count > q.maxPath)
            {
                const int step = m_pathSizeStep > 0 ? m_pathSizeStep : count;
                // Rounds up to whole steps: a path of 300 with a step of 256 gives 512. The old
                // content isn't copied, as getPath fills the buffer anew; if the allocation fails,
                // the old buffer and its limit remain.
                const int capacity = ((count + step - 1) / step) * step;
                dtPolyRef* grown = static_cast<dtPolyRef*>(dtAlloc(int(sizeof(dtPolyRef)) * capacity));
                if (grown != nullptr)
                {
                    dtFree(q.path);
                    q.path = grown;
                    q.maxPath = capacity;
                }
            }
            // This has to happen while the query's pool still holds this search's nodes; the next
            // search uses the same query.
            if (q.record)
                q.info.set(q.startRef, q.endRef, q.startPos, q.endPos, m_navquery);
            q.status = m_navquery->getPath(q.path, &q.npath, q.maxPath);
        }
    }
    if (doneIters != nullptr)
        *doneIters = used;
}

// Returns DT_PATHQ_INVALID while another request holds the slot, so callers try again later.
// Positions and filter are copied, and the search itself waits for the next update.
dtPathQueueRef dtPathQueue::request(dtPolyRef startRef, dtPolyRef endRef, const float* startPos, const float* endPos,
                                    const dtQueryFilter* filter, bool record)
{
    if (m_queue.ref != DT_PATHQ_INVALID)
        return DT_PATHQ_INVALID;
    PathQuery& q = m_queue;
    q.ref = m_nextHandle++;
    // When the counter wraps to 0 it moves on to 1, because 0 is the invalid handle.
    if (m_nextHandle == DT_PATHQ_INVALID)
        m_nextHandle = 1;
    dtVcopy(q.startPos, startPos);
    dtVcopy(q.endPos, endPos);
    q.startRef = startRef;
    q.endRef = endRef;
    q.filter = *filter;
    q.npath = 0;
    q.status = 0;
    q.keepAlive = 0;
    q.record = record ? 1 : 0;
    q.info.purge();
    return q.ref;
}

// A handle whose request was fetched or dropped reads as a failure, while 0 means the request
// still waits for its first update.
dtStatus dtPathQueue::getRequestStatus(dtPathQueueRef ref) const
{
    return ref != DT_PATHQ_INVALID && m_queue.ref == ref ? m_queue.status : DT_FAILURE;
}

int dtPathQueue::getRequestPathSize(dtPathQueueRef ref) const
{
    return ref != DT_PATHQ_INVALID && m_queue.ref == ref ? m_queue.npath : 0;
}

// The status is not checked, so callers ask getRequestStatus first: before the search has finished
// this yields zero polygons and still ends the request. A path longer than maxPath loses its far
// end.
dtStatus dtPathQueue::getPathResult(dtPathQueueRef ref, dtPolyRef* path, int* pathSize, float* endPos, unsigned int* stamp,
                                    dtPathQueryInfo* info, int maxPath)
{
    if (ref == DT_PATHQ_INVALID || m_queue.ref != ref)
        return DT_FAILURE;
    PathQuery& q = m_queue;
    const int n = dtMin(q.npath, maxPath);
    if (n > 0)
        std::memcpy(path, q.path, sizeof(dtPolyRef) * size_t(n));
    *pathSize = n;
    dtVcopy(endPos, q.endPos);
    *stamp = q.stamp;
    if (info != nullptr)
    {
        info->copyFrom(q.info);
        // The slot's record is released once it has been copied out.
        q.info.purge();
    }
    clear();
    return DT_SUCCESS;
}

// Stamp 0 is the value dtPathCorridor::isPathStale treats as stale. A waiting request needs no
// mark, as it takes its stamp when the search starts.
void dtPathQueue::setStaleInProgress(dtPathQueueRef ref)
{
    if (ref != DT_PATHQ_INVALID && m_queue.ref == ref && dtStatusInProgress(m_queue.status))
        m_queue.stamp = 0;
}
