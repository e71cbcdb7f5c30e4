#pragma once

// The search nodes of the mesh queries: a fixed pool found through hash buckets of
// 16-bit indices, and the open list, a min-heap by node total. Nothing allocates
// during a search.

#include "Runtime/AI/Internal/NavMesh/DetourNavMesh.h"

enum dtNodeFlags
{
    DT_NODE_OPEN = 0x01,
    DT_NODE_CLOSED = 0x02,
};

static const unsigned short DT_NULL_IDX = 0xffff;

struct dtNode
{
    float pos[3];
    float cost;
    float total;
    // Pool index of the parent plus one; 0 for none.
    unsigned int pidx : 30;
    unsigned int flags : 2;
    dtPolyRef id;
};

class dtNodePool
{
public:
    dtNodePool();
    ~dtNodePool();
    dtNodePool(const dtNodePool&) = delete;
    dtNodePool& operator=(const dtNodePool&) = delete;

    bool init(int maxNodes, int hashSize);
    void clear();
    // The reference's node, taking a fresh one when absent; null when the pool is full.
    dtNode* getNode(dtPolyRef id);
    dtNode* findNode(dtPolyRef id) const;

    unsigned int getNodeIdx(const dtNode* node) const { return node != nullptr ? unsigned(node - m_nodes) + 1 : 0; }
    dtNode* getNodeAtIdx(unsigned int idx) const { return idx != 0 ? &m_nodes[idx - 1] : nullptr; }
    int getMaxNodes() const { return m_maxNodes; }
    int getNodeCount() const { return m_nodeCount; }
    int getHashSize() const { return m_hashSize; }
    unsigned short getFirst(int bucket) const { return m_first[bucket]; }
    unsigned short getNext(int i) const { return m_next[i]; }
    const dtNode* getNodes() const { return m_nodes; }

private:
    dtNode* m_nodes;
    unsigned short* m_first;
    unsigned short* m_next;
    int m_maxNodes;
    int m_hashSize;
    int m_nodeCount;
};

class dtNodeQueue
{
public:
    dtNodeQueue();
    ~dtNodeQueue();
    dtNodeQueue(const dtNodeQueue&) = delete;
    dtNodeQueue& operator=(const dtNodeQueue&) = delete;

    bool init(int capacity);
    void clear() { m_size = 0; }
    dtNode* top() const { return m_heap[0]; }
    dtNode* pop();
    void push(dtNode* node);
    // The node's total fell: it moves up from where it stands.
    void modify(dtNode* node);
    bool empty() const { return m_size == 0; }
    int getCapacity() const { return m_capacity; }

private:
    void bubbleUp(int i, dtNode* node);
    void trickleDown(int i, dtNode* node);

    dtNode** m_heap;
    int m_capacity;
    int m_size;
};

// Thomas Wang's 64-bit integer hash, low 32 bits.
inline unsigned int dtHashRef(dtPolyRef a)
{
    a = (~a) + (a << 18);
    a = a ^ (a >> 31);
    a = a * 21;
    a = a ^ (a >> 11);
    a = a + (a << 6);
    a = a ^ (a >> 22);
    return (unsigned int)a;
}

// Every relaxed link looks its node up: inline.
inline dtNode* dtNodePool::findNode(dtPolyRef id) const
{
    const unsigned int bucket = dtHashRef(id) & unsigned(m_hashSize - 1);
    for (unsigned short i = m_first[bucket]; i != DT_NULL_IDX; i = m_next[i])
        if (m_nodes[i].id == id)
            return &m_nodes[i];
    return nullptr;
}

inline dtNode* dtNodePool::getNode(dtPolyRef id)
{
    const unsigned int bucket = dtHashRef(id) & unsigned(m_hashSize - 1);
    for (unsigned short i = m_first[bucket]; i != DT_NULL_IDX; i = m_next[i])
        if (m_nodes[i].id == id)
            return &m_nodes[i];
    if (m_nodeCount >= m_maxNodes)
        return nullptr;
    const unsigned short i = (unsigned short)m_nodeCount++;
    dtNode& node = m_nodes[i];
    node.pidx = 0;
    node.cost = 0.0f;
    node.total = 0.0f;
    node.id = id;
    node.flags = 0;
    m_next[i] = m_first[bucket];
    m_first[bucket] = i;
    return &node;
}

