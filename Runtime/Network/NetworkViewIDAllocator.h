#pragma once

// Hands out allocated view IDs from batches of consecutive numbers. The server owns
// the number space and records which player owns each batch; a client knows only
// the batches it received and keeps asking for more before it runs out.

#include <cstdint>
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Utilities/dynamic_array.h"

class NetworkViewIDAllocator
{
public:
    struct AvailableBatch
    {
        uint32_t first;
        int32_t count;
    };

    NetworkViewIDAllocator();

    void Clear(int batchSize, int minimumFreeIDs, int serverPlayer, int clientPlayer);
    // The new batch's number.
    uint32_t AllocateBatch(int player);
    void FeedAvailableBatchOnServer(uint32_t batch);
    void FeedAvailableBatchOnClient(uint32_t batch);
    // The next free ID, or the unassigned ID when no batch has one left.
    NetworkViewID AllocateViewID();
    // How many more batches are needed to keep the minimum of free IDs.
    int ShouldRequestMoreBatches() const;
    int FindOwner(const NetworkViewID& viewID) const;

    int GetBatchSize() const { return m_BatchSize; }
    int GetMinimumAvailableViewIDs() const { return m_MinAvailableViewIDs; }
    void SetMinimumAvailableViewIDs(int minimum) { m_MinAvailableViewIDs = minimum; }
    void AddRequestedBatches(int count) { m_RequestedBatches += count; }
    int GetRequestedBatches() const { return m_RequestedBatches; }

private:
    dynamic_array<int32_t> m_AllocatedViewIDBatches;
    dynamic_array<uint32_t> m_ReceivedBatches;
    dynamic_array<AvailableBatch> m_AvailableBatches;
    int m_BatchSize;
    int m_MinAvailableViewIDs;
    int m_RequestedBatches;
    int m_ClientPlayer;
    int m_ServerPlayer;
};
