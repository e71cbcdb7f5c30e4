// One class, several source files: NetworkManager's network views, their IDs and their state updates are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include <algorithm>

using namespace RakNet;
using namespace NetworkProtocol;

// Reads the header that NetworkView::Pack writes: an optional time stamp, the message ID and the
// view ID. The rest of the stream is the payload, which is left for the view to read.
void NetworkManager::MsgStateUpdate(const unsigned char* message, unsigned length, const SystemAddress& sender)
{
    // A stream of its own: the view's script may call what writes the manager's shared one (Network.Destroy).
    BitStream stream(message, length, true);
    NetworkMessageInfo info;
    // Stays at -1 when the message carries no time stamp.
    info.timestamp = -1.0;
    uint8_t id = 0;
    stream.Read(id);
    // The real message ID follows the stamp, so id is read a second time. The view needs it to
    // tell an initial state (128) from an update.
    if (id == ID_TIMESTAMP)
    {
        uint64_t stamp;
        if (!stream.Read(stamp) || !stream.Read(id))
            return;
        // Milliseconds to seconds: a stamp of 12500 becomes 12.5.
        info.timestamp = double(stamp) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged state update from %s", NetworkAddressText(sender).c_str());
        return;
    }
    info.sender = GetIndexFromSystemAddress(sender);
    info.viewID = viewID;

    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        NetworkWarning(m_DebugLevel, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    if (AcceptsStateUpdate(*view, viewID, sender))
        view->Unpack(stream, info, id);
}

// The group is checked first, then the sender by role: a client listens only to its server, and a
// server only to the view's owner. Each refusal is logged and leaves the view untouched.
bool NetworkManager::AcceptsStateUpdate(const NetworkView& view, const NetworkViewID& viewID, const SystemAddress& sender)
{
    if (!MayReceiveFromPlayer(sender, view.GetGroup()))
    {
        NetworkInfo(m_DebugLevel, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view.GetGroup());
        return false;
    }
    if (m_PeerType == kClient)
    {
        // On a client, SetViewID stores a non-zero owner only for IDs this client allocated, so
        // this refuses updates for views it controls itself.
        if (view.GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError(m_DebugLevel, "State update for an object this players owns has been received. Packet was ignored.");
            return false;
        }
        if (sender != m_ServerAddress)
        {
            NetworkError(m_DebugLevel, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                         NetworkAddressText(sender).c_str());
            return false;
        }
    }
    else if (m_PeerType == kServer && view.GetOwnerAddress() != sender)
    {
        // Only the owner of a view moves it; the server's own views take nothing from clients.
        NetworkError(m_DebugLevel, "State update for view '%s' from %s, who does not own it. Packet was ignored.", viewID.ToString().c_str(),
                     NetworkAddressText(sender).c_str());
        return false;
    }
    return true;
}

// Returns an ID from the batches at hand and orders more when they run low. A client's new batches
// arrive later, in RPCReceiveViewIDBatch, so they cannot help the call that asked for them; a
// server feeds itself at once.
NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_NetworkViewIDAllocator.ShouldRequestMoreBatches();
    if (m_PeerType == kClient && needed > 0)
    {
        // Counts the batches on their way. With needed at 2 the count rises by 2, two requests go
        // out, and each answer takes one off again.
        m_NetworkViewIDAllocator.AddRequestedBatches(needed);
        BitStream empty;
        for (int i = 0; i < needed; ++i)
            if (!m_Peer->RPC(kRequestViewIDBatch, &empty, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false, nullptr))
                ErrorString("Failed to request view id batch");
    }
    else if (m_PeerType == kServer && needed > 0)
    {
        for (int i = 0; i < needed; ++i)
            m_NetworkViewIDAllocator.FeedAvailableBatchOnServer(m_NetworkViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    const NetworkViewID id = m_NetworkViewIDAllocator.AllocateViewID();
    // The unassigned ID is still returned after the error, so callers have to expect it.
    if (id == NetworkViewID::GetUnassignedViewID())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the minimum "
                    "client NetworkViewID count.");
    NetworkInfo(m_DebugLevel, "Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

// Runs on the server when a client asks for IDs. On any other peer the entry stays null and the
// request is refused, as it is for a sender without a player index.
void NetworkManager::RPCRequestViewIDBatch(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const PlayerTable* entry = manager.m_PeerType == kServer ? manager.GetPlayerEntry(parameters->sender) : nullptr;
    if (entry == nullptr || entry->playerIndex == -1)
    {
        NetworkError(manager.m_DebugLevel, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // Allocated under the requester's index, so that the IDs in the batch can be traced back to
    // that player as their owner.
    const uint32_t batch = manager.m_NetworkViewIDAllocator.AllocateBatch(entry->playerIndex);
    BitStream answer;
    answer.Write(batch);
    if (manager.m_Peer->RPC(kReceiveViewIDBatch, &answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, parameters->sender, false, nullptr))
        NetworkLog(manager.m_DebugLevel, "Sent batch %d of size %d to %d\n", int(batch), manager.m_NetworkViewIDAllocator.GetBatchSize(),
                   entry->playerIndex);
    else
        NetworkError(manager.m_DebugLevel, "Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    // Bits are rounded up to whole bytes: 32 bits give 4 bytes, 33 give 5.
    BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    uint32_t batch;
    // A batch number takes 32 bits, and only the server may hand one out.
    if (manager.m_PeerType != kClient || parameters->numberOfBitsOfData < 32 || !in.Read(batch) || parameters->sender != manager.m_ServerAddress)
    {
        NetworkError(manager.m_DebugLevel, "Failed receiving RPC batch index");
        return;
    }
    manager.m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(batch);
    // Balances the count AllocateViewID raised when it sent the request.
    manager.m_NetworkViewIDAllocator.AddRequestedBatches(-1);
}

// A view may be announced more than once, for instance when it is loaded again, but is kept only
// once.
void NetworkManager::AddAllNetworkView(NetworkView& view)
{
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

// Removing the view first keeps it in one list at most, so calling this again after the
// synchronisation mode has changed moves it to the other list.
void NetworkManager::AddListedNetworkView(NetworkView& view, bool synchronised)
{
    RemoveListedNetworkView(view);
    (synchronised ? m_SyncViews : m_NonSyncViews).push_back(&view);
}

void NetworkManager::RemoveListedNetworkView(NetworkView& view)
{
    m_SyncViews.erase(std::remove(m_SyncViews.begin(), m_SyncViews.end(), &view), m_SyncViews.end());
    m_NonSyncViews.erase(std::remove(m_NonSyncViews.begin(), m_NonSyncViews.end(), &view), m_NonSyncViews.end());
}

// The lists hold plain pointers, so a view must be taken out of all three before it is freed.
void NetworkManager::RemoveNetworkView(NetworkView& view)
{
    RemoveListedNetworkView(view);
    m_AllViews.erase(std::remove(m_AllViews.begin(), m_AllViews.end(), &view), m_AllViews.end());
}

// Takes the highest scene number in use plus one: with 3 and 7 taken the result is 8, with none it
// is 1. It looks through m_AllViews, so numbers held by views that are not listed at the moment
// count too.
NetworkViewID NetworkManager::AllocateSceneViewID() const
{
    uint32_t highest = 0;
    for (const NetworkView* view : m_AllViews)
        if (view->GetViewID().IsSceneID())
            highest = std::max(highest, view->GetViewID().GetIDNumber());
    NetworkViewID id;
    id.SetSceneID(highest + 1);
    return id;
}

// Keeps the ID if it is a scene ID, is not zero and belongs to no other listed view; otherwise it
// returns a new one. The view itself is skipped in the comparison, or its own ID would count as a
// duplicate.
NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkView& view, const NetworkViewID& viewID) const
{
    bool valid = viewID.IsSceneID() && viewID.GetIDNumber() != 0;
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (const NetworkView* other : *list)
            valid = valid && (other == &view || other->GetViewID() != viewID);
    if (valid)
        return viewID;
    LogString(Format("Fixing invalid scene view ID %s", viewID.ToString().c_str()));
    return AllocateSceneViewID();
}

// Finds listed views only. One that has left both lists is reported as missing even while it is
// still in m_AllViews, and callers must handle the null.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID)
{
    for (NetworkView* view : m_SyncViews)
        if (view->GetViewID() == viewID)
            return view;
    for (NetworkView* view : m_NonSyncViews)
        if (view->GetViewID() == viewID)
            return view;
    NetworkError(m_DebugLevel, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_NetworkViewIDAllocator.SetMinimumAvailableViewIDs(minimum);
}

// The first test rules out scene IDs, which are not allocated to a player.
bool NetworkManager::WasViewIdAllocatedByMe(const NetworkViewID& viewID) const
{
    return viewID.IsAllocatedID() && m_NetworkViewIDAllocator.FindOwner(viewID) == m_PlayerID;
}

int NetworkManager::GetNetworkViewIDOwner(const NetworkViewID& viewID) const
{
    return m_NetworkViewIDAllocator.FindOwner(viewID);
}

// Compares pointers without following them, so it can also be asked about a view that may already
// be gone.
bool NetworkManager::IsListed(const NetworkView* view) const
{
    return std::find(m_SyncViews.begin(), m_SyncViews.end(), view) != m_SyncViews.end() ||
           std::find(m_NonSyncViews.begin(), m_NonSyncViews.end(), view) != m_NonSyncViews.end();
}
