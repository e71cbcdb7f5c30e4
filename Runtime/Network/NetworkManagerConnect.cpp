// One class, several source files: NetworkManager's start as a server, connecting and disconnecting are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;
using namespace NetworkProtocol;

// Starts this peer as a server or as a client and returns it to the disconnected state.
// InitializeServer and the single-host Connect run Disconnect first, so they begin with a
// shut-down peer, no players and no stored password, and then open the socket through StartPeer.
// The client path ends in CommonConnect, which only starts a request: the outcome arrives later as
// a packet. The Connect that takes several hosts pings them instead, and the first pong leads to
// CommonConnect.
bool NetworkManager::StartPeer(int maxPeers, int listenPort)
{
    // The range test comes before the casts below, which keep only 16 bits: port 65537 would
    // otherwise become port 1. Port 0 passes.
    if (listenPort < 0 || listenPort > 0xFFFF || maxPeers < 0 || maxPeers > 0xFFFF)
        return false;
    return m_Peer->Startup((unsigned short)maxPeers, 1, (unsigned short)listenPort);
}

// Returns 0 once the peer listens and -2 when it can't. A 0 does not mean that the facilitator or
// the proxy was reached: those failures are only logged and the server keeps running.
int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    // False keeps the peer's security and incoming password, so what was set up for the coming
    // server survives this reset.
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);

    // The limit is in place before the peer listens: its thread answers a request that arrives
    // the moment the socket opens, and with no limit yet it would refuse the client.
    const unsigned short previousIncoming = m_Peer->GetMaximumIncomingConnections();
    if (connections >= 0 && connections <= 0xFFFF)
        m_Peer->SetMaximumIncomingConnections((unsigned short)connections);
    // The peer gets two slots more than the incoming limit, so a full server can still hold
    // connections it opens itself: 32 players give 34 slots. At 65534 the sum is 65536, which
    // StartPeer refuses.
    if (connections < 0 || !StartPeer(connections + 2, listenPort))
    {
        // The limit was changed before the start was known to work, so a failed start puts the old
        // one back.
        m_Peer->SetMaximumIncomingConnections(previousIncoming);
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;

    // The server is its own source of view IDs: it empties the allocator, allocates a batch for
    // player 0 and feeds it to itself. This comes before kServerInitialized is sent, so scripts
    // that react to that message find IDs ready.
    m_NetworkViewIDAllocator.Clear(kDefaultBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    m_NetworkViewIDAllocator.FeedAvailableBatchOnServer(m_NetworkViewIDAllocator.AllocateBatch(0));

    m_PeerType = kServer;
    NetworkInfo(m_DebugLevel, "Running as server. Player ID is 0.");
    if (m_UseNat)
    {
        const SystemAddress facilitator = GetFacilitatorAddress(true);
        m_Peer->SetNatPunchthroughFacilitator(facilitator);
        // The tests run left to right, so an unset facilitator address counts as a failure before
        // Connect is tried with it.
        if (!m_Peer->IsConnected(facilitator) &&
            (facilitator.binaryAddress == 0 ||
             !m_Peer->Connect(NetworkAddressText(facilitator, false).c_str(), facilitator.port, "", 0, 12, 500)))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    if (!m_UseProxy)
    {
        // Carries the player ID, 0 here. With a proxy, MsgProxyInit sends this message instead,
        // with a negative number.
        SendToAll(kServerInitialized, m_PlayerID);
        return 0;
    }
    // Scripts hear of the start once the proxy has answered.
    // No proxy host is built in: an unset address is a failed connection, not one to 0.0.0.0.
    if (m_ProxyAddress.binaryAddress == 0 ||
        !m_Peer->Connect(NetworkAddressText(m_ProxyAddress, false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 12, 500))
        ErrorString(Format("Failed to connect to proxy server at %s.", NetworkAddressText(m_ProxyAddress).c_str()));
    return 0;
}

int NetworkManager::Connect(const std::string& host, int remotePort, int listenPort, const std::string& password)
{
    // Full reset, security and incoming password included. It also clears m_ServerPassword, which
    // CommonConnect fills again.
    Disconnect(200, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    return CommonConnect(host, remotePort, password);
}

// Last step of both Connect forms; the peer must already be started. 0 means that the request is
// under way, not that it was accepted. -2 is a failure on the way to the proxy, -3 one on the
// direct way.
int NetworkManager::CommonConnect(const std::string& host, int remotePort, const std::string& password)
{
    // With NAT off, MsgConnectionAccepted does not take the host that answers for the facilitator.
    SetUseNat(false);
    if (m_UseProxy)
    {
        // The game server's port is checked although the proxy's port is the one dialled, because
        // it is narrowed to 16 bits for m_ServerAddress below.
        if (remotePort < 0 || remotePort > 0xFFFF || m_ProxyAddress.binaryAddress == 0 ||
            !m_Peer->Connect(NetworkAddressText(m_ProxyAddress, false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 12, 500))
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", NetworkAddressText(m_ProxyAddress).c_str()));
            return -2;
        }
        NetworkInfo(m_DebugLevel, "Sent connect request to proxy at %s\n", NetworkAddressText(m_ProxyAddress).c_str());
        // The real target waits here until the proxy accepts. ClientConnectionAccepted then writes
        // it, with the password, into the request to the proxy.
        m_ServerAddress = SystemAddress(host.c_str(), uint16_t(remotePort));
        if (!password.empty())
            m_ServerPassword = password;
        NetworkInfo(m_DebugLevel, "Running as client. No player ID set yet.");
        return 0;
    }
    // The server's address is not recorded here: ClientConnectionAccepted takes it from the sender
    // of the acceptance.
    if (remotePort < 0 || remotePort > 0xFFFF ||
        !m_Peer->Connect(host.c_str(), (unsigned short)remotePort, password.c_str(), int(password.size()), 12, 500))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    // Kept for nothing else: a password is never written to the log.
    m_ServerPassword = password;
    NetworkInfo(m_DebugLevel, "Running as client. No player ID set yet.");
    return 0;
}

// Returns -4 for an empty list and -2 when the peer can't start. A 0 says only that the list was
// walked, not that a host answered. A list of one skips the pings.
int NetworkManager::Connect(const std::vector<std::string>& hosts, int remotePort, int listenPort, const std::string& password)
{
    if (hosts.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return -4;
    }
    if (hosts.size() == 1)
        return Connect(hosts[0], remotePort, listenPort, password);

    // The connection is made later, from MsgPong, which takes the password from this member.
    if (!password.empty())
        m_ServerPassword = password;
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        // The first host that isn't blank starts the peer; later turns find it active and only
        // ping.
        if (!m_Peer->IsActive() && !StartPeer(2, listenPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return -2;
        }
        if (remotePort >= 0 && remotePort <= 0xFFFF)
            m_Peer->Ping(host.c_str(), (unsigned short)remotePort, false);
        // The first pong clears this flag, so answers from slower hosts don't start a second
        // connection.
        m_PingingTargets = true;
        // GetTime counts milliseconds and this field holds seconds: 2500 becomes 2.5.
        m_PingStartTime = double(RakNet::GetTime()) / 1000.0;
    }
    return 0;
}

// The order matters: master server first, then the peer, then the message to scripts, and the
// state last. resetParameters governs only the security and the incoming password; the rest is
// reset either way.
void NetworkManager::Disconnect(int timeoutMS, bool resetParameters)
{
    // The row goes while the peer can still tell the master server.
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
    {
        masterServer->UnregisterHost();
        masterServer->Disconnect();
    }
    // A negative timeout counts as 0. Cast directly, -1 would become a wait of over four billion
    // milliseconds.
    m_Peer->Shutdown(timeoutMS > 0 ? unsigned(timeoutMS) : 0u, 0, LOW_PRIORITY);
    // Tested before m_PeerType is reset below. A peer that was neither server nor client, as on a
    // first start, sends nothing.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendToAll(kDisconnectedFromServer, ID_DISCONNECTION_NOTIFICATION);
    if (resetParameters)
    {
        m_Peer->DisableSecurity();
        m_Peer->SetIncomingPassword(nullptr, 0);
    }

    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    FreeRPCBuffer();
    m_ServerAddress = UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_HighestPlayerID = 0;
    // -1 means no player ID yet; 0 would name the server.
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_PingingTargets = false;
    m_UsedInitIndices.clear();
    // The views outlive the connection, so what they hold about the old session's players has to
    // be cleared one by one.
    for (NetworkView* view : m_AllViews)
        view->ClearInitStateAndOwner();
}

// Takes a player ID, not an address. An unknown ID is logged and changes nothing. The player's
// table entry is not removed here; only the peer is told to close.
void NetworkManager::CloseConnection(int player, bool sendDisconnectionNotification)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        ErrorString("Couldn't close connection because the player is not connected.");
        return;
    }
    m_Peer->CloseConnection(entry->playerAddress, sendDisconnectionNotification, 0, LOW_PRIORITY);
}
