/*
 * Turns batch numbers into view IDs, and view IDs back into the players that own them. Batch n
 * covers the numbers from n times the batch size on, so peers that exchange batches must use the
 * same size. A batch is recorded for a player first; feeding it is a separate step that makes its
 * IDs available to AllocateViewID.
 */
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include <algorithm>
#include "Runtime/Misc/AllocatorLabels.h"

NetworkViewIDAllocator::NetworkViewIDAllocator()
    : m_AllocatedViewIDBatches(kMemNetwork), m_ReceivedBatches(kMemNetwork), m_AvailableBatches(kMemNetwork),
      m_BatchSize(50), m_MinAvailableViewIDs(100), m_RequestedBatches(0), m_ClientPlayer(-1), m_ServerPlayer(0)
{
}

void NetworkViewIDAllocator::Clear(int batchSize, int minimumFreeIDs, int serverPlayer, int clientPlayer)
{
    m_AllocatedViewIDBatches.clear();
    m_ReceivedBatches.clear();
    m_AvailableBatches.clear();
    // A batch holds at least one ID: the size divides ID numbers.
    m_BatchSize = std::max(batchSize, 1);
    m_MinAvailableViewIDs = minimumFreeIDs;
    m_ServerPlayer = serverPlayer;
    m_ClientPlayer = clientPlayer;
    m_RequestedBatches = 0;
}

uint32_t NetworkViewIDAllocator::AllocateBatch(int player)
{
    // The batch number is the index in this table, and FindOwner looks owners up by it, so entries
    // must not be removed or reordered between calls of Clear.
    m_AllocatedViewIDBatches.push_back(player);
    return uint32_t(m_AllocatedViewIDBatches.size() - 1);
}

void NetworkViewIDAllocator::FeedAvailableBatchOnServer(uint32_t batch)
{
    // The allocated ID 0 is the unassigned view ID: batch 0 starts after it.
    if (batch == 0)
        m_AvailableBatches.push_back(AvailableBatch{1, m_BatchSize - 1});
    else
        m_AvailableBatches.push_back(AvailableBatch{batch * uint32_t(m_BatchSize), m_BatchSize});
}

void NetworkViewIDAllocator::FeedAvailableBatchOnClient(uint32_t batch)
{
    // The requested count is not lowered here: until AddRequestedBatches is given a negative
    // count, this batch counts both as free and as still on its way.
    m_ReceivedBatches.push_back(batch);
    m_AvailableBatches.push_back(AvailableBatch{batch * uint32_t(m_BatchSize), m_BatchSize});
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    NetworkViewID result;
    // With a batch size of 1, batch 0 is fed with no IDs at all; it is dropped here.
    while (!m_AvailableBatches.empty() && m_AvailableBatches.front().count <= 0)
        m_AvailableBatches.erase(m_AvailableBatches.begin());
    if (m_AvailableBatches.empty())
        return result;
    AvailableBatch& batch = m_AvailableBatches.front();
    result.SetAllocatedID(batch.first);
    ++batch.first;
    if (--batch.count == 0)
        m_AvailableBatches.erase(m_AvailableBatches.begin());
    return result;
}

int NetworkViewIDAllocator::ShouldRequestMoreBatches() const
{
    int64_t available = int64_t(m_BatchSize) * m_RequestedBatches;
    for (const AvailableBatch& batch : m_AvailableBatches)
        available += batch.count;
    if (available >= m_MinAvailableViewIDs)
        return 0;
    // Rounds up: with size 50, a minimum of 100 and 30 IDs free, (100 - 30 - 1) / 50 + 1 gives 2
    // batches.
    return int((m_MinAvailableViewIDs - available - 1) / m_BatchSize + 1);
}

int NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayer;
    const uint32_t batch = viewID.GetIDNumber() / uint32_t(m_BatchSize);
    // Without received batches the answer comes from the table of recorded owners, and -1 means
    // that the batch is not in it. With size 50, ID 120 lies in batch 2.
    if (m_ReceivedBatches.empty())
        return batch < m_AllocatedViewIDBatches.size() ? m_AllocatedViewIDBatches[batch] : -1;
    for (uint32_t received : m_ReceivedBatches)
        if (received == batch)
            return m_ClientPlayer;
    return m_ServerPlayer;
}
