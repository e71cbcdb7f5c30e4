// One class, several source files: NetworkManager's table of players, the join handshake and each player's settings are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace RakNet;
using namespace NetworkProtocol;

// Admits players to the table m_Players, keeps their settings there and removes them again. A
// server answers a join request by adding an entry, building the client init message in the shared
// m_Stream and sending it, then replaying the buffered RPCs and announcing the player. The client
// reads that message in MsgClientInit, in the order WriteClientInit wrote it, and enters the
// server as a player. The remaining methods look entries up by address or player number, so both
// should stay unique in the table. Pointers from GetPlayerEntry point into m_Players and must not
// be kept across a change to it.
void NetworkManager::MsgNewConnection(const SystemAddress& relayedClient)
{
    const bool relayed = relayedClient != UNASSIGNED_SYSTEM_ADDRESS;
    const SystemAddress sender = m_Packet->systemAddress;
    const SystemAddress client = relayed ? relayedClient : sender;
    // Only a server hands out player IDs, and a peer joins once.
    if (m_PeerType != kServer || GetPlayerEntry(client) != nullptr)
    {
        NetworkError(m_DebugLevel, "Ignored a join request from %s", NetworkAddressText(client).c_str());
        return;
    }
    BitStream request(m_Packet->data, m_Packet->length, false);
    // Skips to the version number. A direct request has one message byte ahead of it, so 8 bits
    // are skipped; a relayed one also carries the 7-byte relay header, so 8 * (7 + 1) = 64 bits
    // are.
    request.IgnoreBits(8 * ((relayed ? kRelayHeaderSize : 0) + 1));
    int32_t version = 0;
    if (!request.Read(version))
    {
        NetworkError(m_DebugLevel, "Ignored a join request from %s", NetworkAddressText(client).c_str());
        return;
    }
    NetworkLog(m_DebugLevel, relayed ? "Proxy version %d" : "Network protocol version %d connected", int(version));

    // Player numbers count upwards, so a number is not handed out again after its player leaves.
    // The init index below is different: GetValidInitIndex reuses freed ones.
    const int player = ++m_HighestPlayerID;
    PlayerTable entry;
    entry.playerIndex = player;
    entry.initIndex = GetValidInitIndex();
    entry.playerAddress = client;
    entry.mayReceiveGroups = 0xFFFFFFFFu;
    entry.maySendGroups = 0xFFFFFFFFu;
    entry.isDisconnected = false;
    entry.relayed = relayed;
    entry.guid = m_Packet->guid.ToString();
    m_Players.push_back(entry);

    // m_Stream is a shared member, so leftovers must go first. For a relayed client the proxy byte
    // and the client's address have to precede the init message that WriteClientInit appends.
    m_Stream.Reset();
    if (relayed)
    {
        NetworkInfo(m_DebugLevel, "Registering new proxied client %s", NetworkAddressText(client).c_str());
        m_Stream.Write(uint8_t(kProxyToClientMessage));
        client.Write(m_Stream);
    }
    WriteClientInit(player);

    // Goes to sender, not client: for a relayed join the sender is the proxy, which finds the real
    // destination in the header written above.
    if (m_Peer->Send(&m_Stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
        NetworkInfo(m_DebugLevel, "Sent initalization to player %d", player);
    else
        ErrorString("Failed to send initialization message to new client");

    // The replay uses the same priority, reliability and ordering channel 0 as the init message,
    // so the client gets its player number before any buffered call. The entry pushed above must
    // still be the last one here.
    SendRPCBuffer(m_Players.back());
    SendToAll(kPlayerConnected, player);
}

// Appends to m_Stream without resetting it, because the caller may have put a relay header there.
// The order and width of the fields must match what MsgClientInit reads.
void NetworkManager::WriteClientInit(int player)
{
    m_Stream.Write(uint8_t(kClientInitMessage));
    m_Stream.Write(int32_t(1));
    m_Stream.Write(int32_t(m_PlayerID));
    m_Stream.Write(int32_t(player));
    const int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches. With a batch size of 50, a minimum of 100 gives 99 / 50 + 1 = 2
    // batches, and 101 gives 100 / 50 + 1 = 3.
    const int wanted = (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    const uint32_t batches = uint32_t(wanted > 0 ? wanted : 0);
    m_Stream.Write(uint32_t(batchSize));
    m_Stream.Write(batches);
    // Each batch is allocated in the new player's name while it is written, so building this
    // message changes the allocator and must happen once per join.
    for (uint32_t i = 0; i < batches; ++i)
        m_Stream.Write(m_NetworkViewIDAllocator.AllocateBatch(player));
    NetworkLog(m_DebugLevel, "Allocated %d batches of size %d for player %d", int(batches), batchSize, player);
}

void NetworkManager::MsgClientInit()
{
    const SystemAddress sender = m_Packet->systemAddress;
    // Only the server we connected to (or the proxy relaying it) may give us a player ID, and only once.
    if (m_PeerType != kDisconnected || sender != (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
    {
        NetworkError(m_DebugLevel, "Ignored a client init message from %s", NetworkAddressText(sender).c_str());
        return;
    }
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    int32_t one, serverPlayer, ownPlayer;
    uint32_t batchSize, batches;
    // Everything is read before anything is applied: a short message changes nothing.
    const bool headerRead = in.Read(one) && in.Read(serverPlayer) && in.Read(ownPlayer) && in.Read(batchSize) && in.Read(batches);
    // The count is limited before it sizes the vector below, and the message must really hold that
    // many indices: 3 batches need 96 unread bits. The product is taken in 64 bits so that it
    // cannot wrap. The upper bound on batchSize keeps the later cast to int positive.
    if (!headerRead || batchSize == 0 || batchSize > 0x7FFFFFFF || ownPlayer <= 0 || batches > kMaxBatchesPerJoin ||
        in.GetNumberOfUnreadBits() < uint64_t(batches) * 32)
    {
        NetworkError(m_DebugLevel, "Ignored a damaged client init message from %s", NetworkAddressText(sender).c_str());
        return;
    }
    // These reads need no check of their own, since the bits they take were counted above.
    std::vector<uint32_t> indices(batches);
    for (uint32_t& index : indices)
        in.Read(index);

    m_PlayerID = ownPlayer;
    // The allocator takes on the server's batch size and both player numbers before any batch is
    // fed to it.
    m_NetworkViewIDAllocator.Clear(int(batchSize), m_MinimumAllocatableViewIDs, serverPlayer, ownPlayer);
    for (uint32_t index : indices)
        m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(index);

    PlayerTable server;
    server.playerIndex = serverPlayer;
    server.initIndex = 0;
    // This is the address the message came from, so behind a proxy the server's entry carries the
    // proxy's address.
    server.playerAddress = sender;
    server.mayReceiveGroups = 0xFFFFFFFFu;
    server.maySendGroups = 0xFFFFFFFFu;
    server.isDisconnected = false;
    server.relayed = false;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    // Keeps m_ServerAddress equal to the address in the server's entry. PerformRPC looks the
    // server up by m_ServerAddress and would not find it otherwise.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent last, so that handlers already see the new player number, the server's entry and the
    // client role.
    SendToAll(kConnectedToServer);
    NetworkInfo(m_DebugLevel, "Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::MsgClientDidDisconnect(const SystemAddress& address)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        PlayerTable& entry = m_Players[i];
        if (entry.playerAddress != address)
            continue;
        if (entry.playerIndex == -1)
            break;
        // Set before the handlers run: BroadcastRPC skips marked entries, so an RPC broadcast from
        // a handler is not sent to the player who has just gone.
        entry.isDisconnected = true;
        // Both numbers are copied out because the reference may no longer be valid once SendToAll
        // returns.
        const int player = entry.playerIndex;
        const int initIndex = entry.initIndex;
        SendToAll(kPlayerDisconnected, player);
        // The index is released after the handlers have run, so a call to GetValidInitIndex during
        // them cannot give it to someone else.
        if (initIndex >= 0 && size_t(initIndex) < m_UsedInitIndices.size())
            m_UsedInitIndices[initIndex] = false;
        // A handler may have changed the table: find the entry again.
        for (size_t j = 0; j < m_Players.size(); ++j)
            if (m_Players[j].playerAddress == address)
            {
                m_Players.erase(m_Players.begin() + j);
                break;
            }
        return;
    }
    ErrorString("A client which was not in the connected player list disconnected. ???");
}

void NetworkManager::ClientConnectionDisconnected(int reason)
{
    // Handlers run before the reset, so they can still query the old role and the player table.
    SendToAll(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

NetworkManager::PlayerTable* NetworkManager::GetPlayerEntry(const SystemAddress& address)
{
    for (PlayerTable& entry : m_Players)
        if (entry.playerAddress == address)
            return &entry;
    return nullptr;
}

NetworkManager::PlayerTable* NetworkManager::GetPlayerEntry(int player)
{
    for (PlayerTable& entry : m_Players)
        if (entry.playerIndex == player)
            return &entry;
    return nullptr;
}

int NetworkManager::GetIndexFromSystemAddress(const SystemAddress& address) const
{
    for (const PlayerTable& entry : m_Players)
        if (entry.playerAddress == address)
            return entry.playerIndex;
    return -1;
}

// An unknown player yields UNASSIGNED_SYSTEM_ADDRESS, which the callers below compare against or
// pass on to the peer.
SystemAddress NetworkManager::GetSystemAddressFromIndex(int player) const
{
    for (const PlayerTable& entry : m_Players)
        if (entry.playerIndex == player)
            return entry.playerAddress;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

// The caller provides the array, which must have room for one int per entry of m_Players. Numbers
// come in table order.
void NetworkManager::GetConnections(int* players) const
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        players[i] = m_Players[i].playerIndex;
}

// Takes the lowest free index and marks it used. With slots used, free, used it returns 1; with
// all three in use it appends a fourth and returns 3. The table never shrinks here, so indices
// held by other players stay valid.
int NetworkManager::GetValidInitIndex()
{
    for (size_t i = 0; i < m_UsedInitIndices.size(); ++i)
        if (!m_UsedInitIndices[i])
        {
            m_UsedInitIndices[i] = true;
            // A reused index starts over: the next player there gets a full state first.
            for (NetworkView* view : m_AllViews)
            {
                view->SetInitState(unsigned(i), false);
                view->SetScope(unsigned(i), true);
            }
            return int(i);
        }
    m_UsedInitIndices.push_back(true);
    const unsigned index = unsigned(m_UsedInitIndices.size() - 1);
    for (NetworkView* view : m_AllViews)
        view->SetScope(index, true);
    return int(index);
}

// Changes what MayReceiveFromPlayer answers for this player. Joining sets all bits, so groups are
// open until they are switched off here.
void NetworkManager::SetReceivingGroupEnabled(int player, int group, bool enabled)
{
    PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        ErrorString("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    if (enabled)
        entry->mayReceiveGroups |= GroupBit(group);
    else
        entry->mayReceiveGroups &= ~GroupBit(group);
}

// This mask belongs to the manager as a whole, unlike the overload below, which changes one
// player's entry. MsgClientInit sets all its bits again on joining.
void NetworkManager::SetSendingGroupEnabled(int group, bool enabled)
{
    if (enabled)
        m_SendingEnabled |= GroupBit(group);
    else
        m_SendingEnabled &= ~GroupBit(group);
}

// Clears or sets a bit in maySendGroups, which BroadcastRPC and PerformRPCSpecificTarget test
// before sending to the player. Other players are unaffected.
void NetworkManager::SetSendingGroupEnabled(int player, int group, bool enabled)
{
    PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        ErrorString("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    NetworkInfo(m_DebugLevel, enabled ? "Enabling sending group %d for player %d" : "Disabling sending group %d for player %d", group, player);
    if (enabled)
        entry->maySendGroups |= GroupBit(group);
    else
        entry->maySendGroups &= ~GroupBit(group);
}

bool NetworkManager::MaySendToPlayer(const SystemAddress& address, int group)
{
    const PlayerTable* entry = GetPlayerEntry(address);
    if (entry == nullptr)
    {
        NetworkInfo(m_DebugLevel, "NetworkPlayer instance not found for address %s, probably not connected", NetworkAddressText(address).c_str());
        return false;
    }
    return (entry->maySendGroups & GroupBit(group)) != 0;
}

// An address without an entry is refused without a log line, whereas MaySendToPlayer reports it.
bool NetworkManager::MayReceiveFromPlayer(const SystemAddress& address, int group)
{
    const PlayerTable* entry = GetPlayerEntry(address);
    return entry != nullptr && (entry->mayReceiveGroups & GroupBit(group)) != 0;
}

namespace
{
    // Player -2 of a server that serves through the proxy stands for the relay.
    const int kRelayPlayer = -2;
}

// The relay has no entry under -2, so it is answered from m_ProxyAddress before the table is
// searched. A player who is not found gives an empty string.
std::string NetworkManager::GetIPAddress(int player) const
{
    if (player == kRelayPlayer && m_UseProxy && m_PeerType == kServer)
        return NetworkAddressText(m_ProxyAddress, false);
    const SystemAddress address = GetSystemAddressFromIndex(player);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? std::string() : NetworkAddressText(address, false);
}

int NetworkManager::GetPort(int player) const
{
    if (player == kRelayPlayer && m_UseProxy && m_PeerType == kServer)
        return m_RelayPort;
    const SystemAddress address = GetSystemAddressFromIndex(player);
    return address == UNASSIGNED_SYSTEM_ADDRESS ? 0 : address.port;
}

// Joined players' GUIDs were stored as text at the join, while the relay's is asked of the peer on
// each call. An unknown player gives the text "0".
std::string NetworkManager::GetGUID(int player) const
{
    if (player == kRelayPlayer && m_UseProxy && m_PeerType == kServer)
        return m_Peer->GetGuidFromSystemAddress(m_ProxyAddress).ToString();
    for (const PlayerTable& entry : m_Players)
        if (entry.playerIndex == player)
            return entry.guid;
    return "0";
}

int NetworkManager::GetLastPing(int player) const
{
    return m_Peer->GetLastPing(GetSystemAddressFromIndex(player));
}

int NetworkManager::GetAveragePing(int player) const
{
    return m_Peer->GetAveragePing(GetSystemAddressFromIndex(player));
}

// The own address is tested first because the join code enters the other end of a connection in
// m_Players, not this peer. An address that matches neither gives -1.
int NetworkManager::PlayerOfAddress(const SystemAddress& address) const
{
    if (address == m_Peer->GetInternalID())
        return m_PlayerID;
    return GetIndexFromSystemAddress(address);
}
