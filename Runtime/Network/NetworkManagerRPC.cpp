// One class, several source files: NetworkManager's sending, relaying and buffering of RPCs are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace RakNet;
using namespace NetworkProtocol;

// Sends RPCs to players, relays clients' calls on the server and keeps buffered calls for players
// who join later. Calls for relayed players go to m_ProxyAddress with the real destination
// attached, others go straight to the player's address. Bit 4 of a call's mode makes the server
// store a copy in m_RPCBuffer, which SendRPCBuffer replays to a newcomer. Each record owns its
// stream through a plain pointer, so whatever drops a record must delete the stream too. On a
// client RemoveRPCs sends a message instead, and MsgRemoveRPCs on the server turns it into a
// removal from the buffer.
void NetworkManager::MsgRemoveRPCs()
{
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    int32_t player;
    NetworkViewID viewID;
    uint32_t groupMask;
    if (!in.Read(player) || !viewID.Read(in) || !in.Read(groupMask))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged remove RPCs message from %s", NetworkAddressText(m_Packet->systemAddress).c_str());
        return;
    }
    if (m_PeerType != kServer)
        return;
    // A client removes only its own calls, whatever player it names.
    const PlayerTable* entry = GetPlayerEntry(m_Packet->systemAddress);
    if (entry == nullptr)
    {
        NetworkError(m_DebugLevel, "Ignored a remove RPCs message from %s, who is not connected", NetworkAddressText(m_Packet->systemAddress).c_str());
        return;
    }
    // The number comes from the sender's table entry because RemoveRPCs treats -1 as every player:
    // a -1 taken from the message would clear other players' calls as well.
    RemoveRPCs(entry->playerIndex, viewID, groupMask);
}

// The role decides the path: a server sends to its players and may buffer the call, a client hands
// it to the server. The mode is not looked at on the client side, and a peer with neither role
// sends nothing.
void NetworkManager::PerformRPC(const std::string& name, int mode, BitStream& stream, const NetworkViewID& viewID, uint32_t group)
{
    const Time timestamp = RakNet::GetTime();
    if (m_PeerType == kServer)
    {
        // The excluded address is the unassigned one, so no connected player is left out.
        // PeformRPCRelayAll passes the caller's address instead.
        BroadcastRPC(name.c_str(), &stream, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, timestamp, group);
        NetworkInfo(m_DebugLevel, "Sent RPC call '%s' to all connected clients\n", name.c_str());
        // Buffered under the server's own player number, so RemoveRPCs with that number finds it
        // again.
        if (mode & 4)
            AddRPC(name, m_PlayerID, viewID, group, stream);
    }
    else if (m_PeerType == kClient)
    {
        const PlayerTable* server = GetPlayerEntry(m_ServerAddress);
        if (server == nullptr)
            NetworkInfo(m_DebugLevel, "NetworkPlayer instance not found for address %s, probably not connected", NetworkAddressText(m_ServerAddress).c_str());
        if (m_UseProxy && server != nullptr && (server->maySendGroups & GroupBit(int(group))) != 0)
        {
            NetworkLog(m_DebugLevel, "Performing proxied RPC '%s' to server %s", name.c_str(), NetworkAddressText(m_ServerAddress).c_str());
            if (!m_Peer->RPC(name.c_str(), &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, &timestamp, kProxyToServerMessage, m_ServerAddress))
                NetworkError(m_DebugLevel, "Couldn't send proxied RPC function '%s' to proxy server\n", name.c_str());
        }
        else if (!m_Peer->RPC(name.c_str(), &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false, &timestamp))
            NetworkError(m_DebugLevel, "Couldn't send RPC function '%s' to server\n", name.c_str());
    }
}

// A failed send is logged and the loop goes on, so one unreachable player does not keep the call
// from the rest. A timestamp of 0 means none, and the peer is then given a null pointer.
void NetworkManager::BroadcastRPC(const char* name, const BitStream* stream, PacketPriority priority, const SystemAddress& excluded,
                                  Time timestamp, uint32_t group)
{
    for (const PlayerTable& player : m_Players)
    {
        // Skips the excluded player, players whose sending is off for this group, and players
        // marked by MsgClientDidDisconnect whose entry is not yet erased.
        if (player.playerAddress == excluded || (player.maySendGroups & GroupBit(int(group))) == 0 || player.isDisconnected)
            continue;
        if (!SendRPCTo(name, stream, priority, player, timestamp != 0 ? &timestamp : nullptr))
            NetworkError(m_DebugLevel, player.relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::PerformRPCSpecificTarget(const char* name, const PlayerTable* player, const BitStream& stream, uint32_t group)
{
    if (player == nullptr)
    {
        NetworkInfo(m_DebugLevel, "NetworkPlayer instance not found for address %s, probably not connected",
                    NetworkAddressText(UNASSIGNED_SYSTEM_ADDRESS).c_str());
        return;
    }
    // A group that is switched off for the player drops the call silently; it does not count as a
    // failed send.
    if ((player->maySendGroups & GroupBit(int(group))) == 0)
        return;
    const Time timestamp = RakNet::GetTime();
    bool sent;
    // The relayed flag tells something only on a server. A client stores its server with relayed
    // set to false, so there the choice rests on m_UseProxy.
    if (m_PeerType == kServer && player->relayed)
    {
        NetworkLog(m_DebugLevel, "Server sending specific target RPC '%s' to %s", name, NetworkAddressText(player->playerAddress).c_str());
        sent = m_Peer->RPC(name, &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, &timestamp, kProxyToClientMessage, player->playerAddress);
    }
    else if (m_PeerType != kServer && m_UseProxy)
    {
        // The proxy forwards a client's call only when told where it goes.
        NetworkLog(m_DebugLevel, "Client sending specific target RPC '%s' to %s", name, NetworkAddressText(player->playerAddress).c_str());
        sent = m_Peer->RPC(name, &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ProxyAddress, &timestamp, kProxyToServerMessage, player->playerAddress);
    }
    else
        sent = m_Peer->RPC(name, &stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, player->playerAddress, false, &timestamp);
    if (!sent)
        NetworkError(m_DebugLevel, "Couldn't send RPC function '%s'\n", name);
}

// For a relayed player the packet is addressed to the proxy, and the player's own address travels
// as the last argument for the proxy to forward to. The timestamp may be null. The result is only
// returned, so reporting a failure is up to the caller.
bool NetworkManager::SendRPCTo(const char* name, const BitStream* stream, PacketPriority priority, const PlayerTable& player, const Time* timestamp)
{
    if (player.relayed)
        return m_Peer->RPC(name, stream, priority, RELIABLE_ORDERED, 0, m_ProxyAddress, timestamp, kProxyToClientMessage, player.playerAddress);
    return m_Peer->RPC(name, stream, priority, RELIABLE_ORDERED, 0, player.playerAddress, false, timestamp);
}

// Does for plain messages what SendRPCTo does for RPCs, with a caller's choice of reliability. The
// relay header has to be built by hand here.
bool NetworkManager::SendToPlayer(const BitStream& stream, const PlayerTable& player, PacketPriority priority, PacketReliability reliability)
{
    if (!player.relayed)
        return m_Peer->Send(&stream, priority, reliability, 0, player.playerAddress, false);
    BitStream wrapped;
    wrapped.Write(uint8_t(kProxyToClientMessage));
    player.playerAddress.Write(wrapped);
    // Copies whole bytes, so a message of 13 bits travels as 2 bytes behind the header. With the
    // 7-byte header, a message of 20 bytes leaves as 27.
    wrapped.Write(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
    return m_Peer->Send(&wrapped, priority, reliability, 0, m_ProxyAddress, false);
}

// The low two bits of mode choose the broadcast and bit 4 the buffering, independently of each
// other. Mode 5 has 5 & 3 = 1 and bit 4 set, so it does both; mode 4 has 4 & 3 = 0 and is only
// buffered.
void NetworkManager::PeformRPCRelayAll(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, Time timestamp,
                                       const SystemAddress& sender, const BitStream& stream)
{
    NetworkLog(m_DebugLevel, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, NetworkAddressText(sender).c_str());
    if (m_PeerType != kServer)
        return;
    // The sender is excluded, so the call does not come back to the player who made it. The
    // timestamp passed in is kept rather than replaced by the time of relaying.
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, &stream, HIGH_PRIORITY, sender, timestamp, group);
    if (mode & 4)
        AddRPC(name, GetIndexFromSystemAddress(sender), viewID, group, stream);
}

// Takes a player number rather than an entry, so a target who has left by now is reported and
// dropped. The call gets a new timestamp here.
void NetworkManager::PerformRPCRelaySpecific(const char* name, const BitStream& stream, int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        NetworkError(m_DebugLevel, "Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    const Time timestamp = RakNet::GetTime();
    if (entry->relayed)
        NetworkLog(m_DebugLevel, "Server sending proxied relay specific target RPC '%s' to %s", name, NetworkAddressText(entry->playerAddress).c_str());
    if (!SendRPCTo(name, &stream, HIGH_PRIORITY, *entry, &timestamp))
        NetworkError(m_DebugLevel, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::AddRPC(const std::string& name, int sender, const NetworkViewID& viewID, uint32_t group, const BitStream& stream)
{
    RPCMsg record;
    record.name = name;
    record.viewID = viewID;
    record.sender = sender;
    record.group = group;
    // The record needs a stream of its own because the caller's may be reused or destroyed long
    // before the replay. RemoveRPCs and FreeRPCBuffer delete it with the same memory label.
    record.stream = ORLIM_NEW(BitStream, kMemNetwork)();
    // All bits from the start, whatever was read already.
    BitStream source(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    // The length is given in bits so that padding is not stored: a stream of 13 bits occupies 2
    // bytes in source, but only 13 bits are copied.
    record.stream->Write(&source, stream.GetNumberOfBitsUsed());
    m_RPCBuffer.push_back(record);
    NetworkInfo(m_DebugLevel, "Added RPC '%s' to buffer.", name.c_str());
}

// All three filters must match for a call to go. An unassigned viewID stands for any view and
// player -1 for any sender, but groupMask has no such value: a mask of 0 removes nothing.
void NetworkManager::RemoveRPCs(int player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        BitStream message;
        // MsgRemoveRPCs reads the fields in this order after skipping the message byte, so the two
        // must change together.
        message.Write(uint8_t(kRemoveRPCsMessage));
        message.Write(int32_t(player));
        viewID.Write(message);
        message.Write(groupMask);
        if (m_Peer->Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo(m_DebugLevel, "Sent remove RPCs player command to server");
        else
            NetworkError(m_DebugLevel, "Failed to send remove RPCs command to network");
        return;
    }
    const NetworkViewID any = NetworkViewID::GetUnassignedViewID();
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // For player 3, any view and a mask holding just group 0's bit, a call by player 3 in
        // group 0 goes, while the same player's call in group 1 and player 4's in group 0 stay.
        const bool inGroup = (GroupBit(int(it->group)) & groupMask) != 0;
        const bool ofView = viewID == any || it->viewID == viewID;
        const bool ofPlayer = player == -1 || it->sender == player;
        if (inGroup && ofView && ofPlayer)
        {
            NetworkInfo(m_DebugLevel, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                        it->viewID.ToString().c_str(), it->sender, int(it->group));
            // The stream is deleted before the erase, which discards the record's pointer to it.
            // Since erase returns the next record, the iterator advances only in the other branch;
            // doing both would skip one.
            ORLIM_DELETE(it->stream, kMemNetwork);
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    NetworkInfo(m_DebugLevel, "%d RPC function were removed with RemoveRPC", removed);
}

// Replays in the order the calls were added, over an ordered channel, so a later call can rely on
// an earlier one. All of them carry the time of the replay, not of the original call. A failure is
// reported and the next record is still tried.
void NetworkManager::SendRPCBuffer(const PlayerTable& player)
{
    const Time timestamp = RakNet::GetTime();
    for (const RPCMsg& record : m_RPCBuffer)
        if (!SendRPCTo(record.name.c_str(), record.stream, HIGH_PRIORITY, player, &timestamp))
            ErrorString("Couldn't send buffered RPCs to client");
}

// Clearing alone would leak the streams, as the records hold plain pointers.
void NetworkManager::FreeRPCBuffer()
{
    for (RPCMsg& record : m_RPCBuffer)
        ORLIM_DELETE(record.stream, kMemNetwork);
    m_RPCBuffer.clear();
}

// The manager passes itself along with the handler, so a plain function can reach it when the call
// arrives. The registration is made on m_Peer, which must therefore exist already.
void NetworkManager::RegisterRPC(const char* name, RPCFunction handler)
{
    m_Peer->RegisterAsRemoteProcedureCall(name, handler, this);
}
