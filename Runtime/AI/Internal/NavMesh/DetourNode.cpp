/*
 * Sets up and resets the node pool, and keeps the open list as a binary min-heap on each node's
 * total. The heap stores pointers to nodes it doesn't own, so a total must not change while queued
 * without a call to modify. Both classes need a successful init before use, and their memory stays
 * fixed after that.
 */
#include "Runtime/AI/Internal/NavMesh/DetourNode.h"
#include <cstring>
#include "Runtime/AI/Internal/NavMesh/DetourAlloc.h"

dtNodePool::dtNodePool() : m_nodes(nullptr), m_first(nullptr), m_next(nullptr), m_maxNodes(0), m_hashSize(0), m_nodeCount(0) {}

dtNodePool::~dtNodePool()
{
    dtFree(m_nodes);
    dtFree(m_next);
    dtFree(m_first);
}

bool dtNodePool::init(int maxNodes, int hashSize)
{
    // Indices are 16-bit and 0xffff marks an empty chain.
    if (maxNodes <= 0 || maxNodes > int(DT_NULL_IDX) || hashSize <= 0 || (hashSize & (hashSize - 1)) != 0)
        return false;
    m_maxNodes = maxNodes;
    m_hashSize = hashSize;
    // The pointers go straight into the members, so after a partial failure the destructor frees
    // whatever was obtained.
    m_nodes = static_cast<dtNode*>(dtAlloc(int(sizeof(dtNode)) * maxNodes));
    m_next = static_cast<unsigned short*>(dtAlloc(int(sizeof(unsigned short)) * maxNodes));
    m_first = static_cast<unsigned short*>(dtAlloc(int(sizeof(unsigned short)) * hashSize));
    if (m_nodes == nullptr || m_next == nullptr || m_first == nullptr)
        return false;
    std::memset(m_nodes, 0, sizeof(dtNode) * size_t(maxNodes));
    std::memset(m_first, 0xff, sizeof(unsigned short) * size_t(hashSize));
    std::memset(m_next, 0xff, sizeof(unsigned short) * size_t(maxNodes));
    m_nodeCount = 0;
    return true;
}

void dtNodePool::clear()
{
    // Emptying the buckets is enough: old nodes and chain links become unreachable and are
    // rewritten as getNode hands them out.
    std::memset(m_first, 0xff, sizeof(unsigned short) * size_t(m_hashSize));
    m_nodeCount = 0;
}

dtNodeQueue::dtNodeQueue() : m_heap(nullptr), m_capacity(0), m_size(0) {}

dtNodeQueue::~dtNodeQueue()
{
    dtFree(m_heap);
}

bool dtNodeQueue::init(int capacity)
{
    if (capacity <= 0)
        return false;
    m_capacity = capacity;
    m_heap = static_cast<dtNode**>(dtAlloc(int(sizeof(dtNode*)) * (capacity + 1)));
    m_size = 0;
    return m_heap != nullptr;
}

void dtNodeQueue::bubbleUp(int i, dtNode* node)
{
    int parent = (i - 1) / 2;
    // The node is written once, at its final place; parents with a larger total slide down
    // meanwhile.
    while (i > 0 && m_heap[parent]->total > node->total)
    {
        m_heap[i] = m_heap[parent];
        i = parent;
        parent = (i - 1) / 2;
    }
    m_heap[i] = node;
}

void dtNodeQueue::trickleDown(int i, dtNode* node)
{
    int child = i * 2 + 1;
    // The hole sinks to a leaf along the smaller children without comparing node, and bubbleUp
    // then lifts node to its place.
    while (child < m_size)
    {
        if (child + 1 < m_size && m_heap[child]->total > m_heap[child + 1]->total)
            ++child;
        m_heap[i] = m_heap[child];
        i = child;
        child = i * 2 + 1;
    }
    bubbleUp(i, node);
}

dtNode* dtNodeQueue::pop()
{
    // The queue must not be empty. The size drops first, so the last entry, about to be
    // reinserted, isn't counted as a child.
    dtNode* result = m_heap[0];
    --m_size;
    trickleDown(0, m_heap[m_size]);
    return result;
}

void dtNodeQueue::push(dtNode* node)
{
    // The heap holds at most one entry per pool node, so it never exceeds its capacity.
    if (m_size >= m_capacity + 1)
        return;
    ++m_size;
    bubbleUp(m_size - 1, node);
}

void dtNodeQueue::modify(dtNode* node)
{
    // A linear scan, as nodes don't record their heap position; a node not queued changes nothing.
    for (int i = 0; i < m_size; ++i)
        if (m_heap[i] == node)
        {
            bubbleUp(i, node);
            return;
        }
}
