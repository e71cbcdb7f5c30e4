/*
 * Keeps a running game listed at the master server and fetches host lists from it. RegisterHost
 * and QueryHostList send at once when their peer is connected; otherwise they start a connection
 * and set a pending flag, and ProcessPacket repeats the call from the stored names once the
 * connection is accepted. NetworkUpdate drives the rest: it sends periodic host updates, closes an
 * idle query peer and drains that peer's packets. Both paths share m_MasterServerAddress and
 * m_GameType, and results reach scripts through SendToAll.
 */
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include <ctime>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;

namespace
{
    const uint16_t kMasterServerPort = 23466;
    const int kDefaultUpdateRate = 10;
    // Seconds, compared with differences of m_Clock.
    const double kMinimumRegistrationInterval = 2.0;
    const double kQueryPeerIdleTime = 20.0;
    enum { kRowIdentifierMessage = 200, kRedirectMessage = 201, kTextMessage = 202 };
    // A message of the master server is a short log line, not a transfer.
    const int32_t kMaxTextMessageLength = 4096;

    // Has whole-second resolution and follows changes to the system clock, so intervals measured
    // with it are coarse.
    double WallClockSeconds() { return double(std::time(nullptr)); }

    void DefaultScriptMessageSink(const MessageIdentifier& message, const MessageData& data)
    {
        SendMessageToEveryone(message, data);
    }
}

ORLIM_IMPLEMENT_OBJECT_CLASS(MasterServerInterface, false)

MasterServerInterface::MasterServerInterface(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_QueryPeer(ORLIM_NEW(RakPeer, kMemNetwork)()), m_PendingRegister(false),
      m_PendingQuery(false), m_RowID(-1), m_Registered(false), m_LastHostUpdateTime(0.0),
      m_MasterServerAddress(uint32_t(0), kMasterServerPort), m_Version{ 2, 0, 0 }, m_UpdateRate(kDefaultUpdateRate),
      m_IsDedicatedServer(false), m_ScriptMessageSink(&DefaultScriptMessageSink), m_Clock(&WallClockSeconds)
{
    // Set in the body because m_LastQueryTime is declared before m_Clock: in the initializer list
    // it would call a clock pointer not yet set.
    m_LastQueryTime = m_Clock();
}

MasterServerInterface::~MasterServerInterface()
{
    // Covers an object whose MainThreadCleanup did not run; after that call the pointer is null
    // and nothing is left to delete.
    if (m_QueryPeer != nullptr)
        ORLIM_DELETE(m_QueryPeer, kMemNetwork);
}

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    // Adds no field of its own, so the address, update rate and dedicated flag are runtime
    // settings that are not serialized here.
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(MasterServerInterface)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(MasterServerInterface)

void MasterServerInterface::MainThreadCleanup()
{
    if (m_QueryPeer != nullptr)
    {
        // A block time of 0 means no waiting for queued messages. The pointer is then nulled
        // because the destructor, NetworkUpdate and Disconnect all test it.
        m_QueryPeer->Shutdown(0, 0, LOW_PRIORITY);
        ORLIM_DELETE(m_QueryPeer, kMemNetwork);
        m_QueryPeer = nullptr;
    }
    GlobalGameManager::MainThreadCleanup();
}

int MasterServerInterface::DebugLevel() const
{
    const NetworkManager* network = GetNetworkManagerPtr();
    return network != nullptr ? network->GetDebugLevel() : 0;
}

// The parameter tells scripts what happened. For kMasterServerEvent it is 0 for an empty game
// type, 1 for an empty name, 2 for a server that is not running, 3 for a received row identifier
// and 4 for a host list. For failed connections, negative values are local errors and the others
// are RakNet message IDs.
void MasterServerInterface::SendToAll(const MessageIdentifier& message, int parameter)
{
    MessageData data;
    data.SetInt(parameter);
    m_ScriptMessageSink(message, data);
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    // No master server is built in: an unset address stays unset and is an error.
    ResolveAddress(m_MasterServerAddress, "", nullptr,
                   "Cannot resolve master server address, you must be connected to the internet before using it or set the address "
                   "to something accessible to you.");
    // The constructor sets a port with a zero address, so comparing with UNASSIGNED_SYSTEM_ADDRESS
    // alone would not recognize the unset state.
    return m_MasterServerAddress.binaryAddress != 0 && m_MasterServerAddress != UNASSIGNED_SYSTEM_ADDRESS;
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Returns silently, before the arguments are checked and without an event. The interval also
    // counts from the last host update: 1 second after one the call is dropped, after 2 seconds it
    // goes through.
    if (m_PendingRegister || m_Clock() - m_LastHostUpdateTime < kMinimumRegistrationInterval)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given during host registration, aborting");
        SendToAll(kMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        ErrorString("Empty game name given during host registration, aborting");
        SendToAll(kMasterServerEvent, 1);
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    if (network == nullptr || !network->GetPeer()->IsActive() || network->GetPeer()->GetInternalID().port == 0)
    {
        ErrorString("It's not possible to register a host until it is running.");
        SendToAll(kMasterServerEvent, 2);
        return;
    }
    // Stored before the connection check because a deferred registration is repeated from these
    // members when the connection is accepted.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!CheckServerConnection())
        return;

    // The result is ignored on purpose of registration: the full set of cells goes out even when
    // nothing changed, since the server may not hold a row for this host yet.
    PopulateUpdate();
    m_LastHostUpdateTime = m_Clock();
    SendRowUpdate(false);
    NetworkInfo(DebugLevel(), "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"",
                m_HostCells[0].cell.number != 0 ? "" : "non-", m_GameName.c_str(), int(m_HostCells[2].cell.number),
                int(m_HostCells[3].cell.number), m_HostCells[4].cell.number != 0 ? "password protected" : "not password protected",
                m_Comment.c_str());
    m_Registered = true;
}

// m_RowID is -1 until the server has sent an identifier. The cast of -1 is harmless because
// hasRowId is then false. Updates and row removals both use ordering channel 0, so a removal
// cannot overtake an earlier update.
void MasterServerInterface::SendRowUpdate(bool withRowID)
{
    BitStream stream;
    Database::WriteRowUpdate(stream, m_Version, m_GameType, 1, withRowID && m_RowID != -1, uint32_t(m_RowID), m_HostCells);
    GetNetworkManager().GetPeer()->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_MasterServerAddress, false);
}

// True means a message can be sent right now. False covers both an unset address and a connection
// attempt that has just begun; callers simply return, and in the second case the accepted
// connection triggers RegisterHost.
bool MasterServerInterface::CheckServerConnection()
{
    if (!ResolveMasterServerAddress())
        return false;
    RakPeer* peer = GetNetworkManager().GetPeer();
    if (peer->IsActive() && peer->IsConnected(m_MasterServerAddress))
        return true;
    ServerConnect();
    return false;
}

// Connecting is asynchronous: the outcome arrives later as a packet for ProcessPacket. Until then
// m_PendingRegister holds back further RegisterHost calls and periodic updates.
void MasterServerInterface::ServerConnect()
{
    RakPeer* peer = GetNetworkManager().GetPeer();
    const std::string host = NetworkAddressText(m_MasterServerAddress, false);
    if (!peer->Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 12, 500))
    {
        ErrorString("Internal error while attempting to connect to master server\n");
        SendToAll(kMasterServerConnectionAttemptFailed, -5);
    }
    NetworkInfo(DebugLevel(), "Attempting to connect to master server at %s:%d", host.c_str(), int(m_MasterServerAddress.port));
    m_PendingRegister = true;
}

// Rebuilds m_HostCells from the network manager's current state and returns whether a value
// differs from the previous build.
bool MasterServerInterface::PopulateUpdate()
{
    NetworkManager& network = GetNetworkManager();
    char ips[kMaxLocalIPs][kLocalIPLength];
    const int count = GetIPs(ips);
    if (count == 0)
        ErrorString("Could not retrieve internal IP address. Host registration failed.");
    HostCellValues values;
    values.useNat = network.GetUseNat();
    values.gameName = m_GameName;
    // A non-dedicated server counts its own player in both numbers: 3 connections of at most 7 are
    // announced as 4 of 8, on a dedicated server as 3 of 7.
    const int self = m_IsDedicatedServer ? 0 : 1;
    values.connectedPlayers = network.GetConnectionCount() + self;
    values.playerLimit = network.GetMaxConnections() + self;
    values.passwordProtected = network.IsPasswordProtected();
    for (int i = 0; i < count; ++i)
        values.ips.push_back(ips[i]);
    values.port = network.GetPeer()->GetInternalID().port;
    values.comment = m_Comment;
    return PopulateHostCells(values, m_HostCells);
}

void MasterServerInterface::SendHostUpdate()
{
    // The connection is checked first because PopulateUpdate overwrites the cells it compares
    // with. In the other order, a change seen while disconnected would no longer count as a change
    // at the next comparison.
    if (!CheckServerConnection() || !PopulateUpdate())
        return;
    // Not reached when nothing changed, so the old time stays and NetworkUpdate compares again on
    // its next call. A later change therefore goes out without waiting another full interval.
    m_LastHostUpdateTime = m_Clock();
    SendRowUpdate(true);
    if (m_RowID == -1)
        NetworkInfo(DebugLevel(), "Sent new host update to master server");
    else
        NetworkInfo(DebugLevel(), "Sent host update to master server with identifier %d", m_RowID);
    m_Registered = true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* network = GetNetworkManagerPtr();
    // The removal needs the row ID and the game type, so it is written before both are cleared.
    // Without an ID or a connection nothing is sent, but the local state is reset all the same.
    if (network != nullptr && m_RowID != -1 && network->GetPeer()->IsConnected(m_MasterServerAddress))
    {
        BitStream stream;
        Database::WriteRemoveRow(stream, m_Version, m_GameType, uint32_t(m_RowID));
        network->GetPeer()->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_MasterServerAddress, false);
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Taken before the early returns, so even a call made while a query is pending postpones the
    // idle shutdown in NetworkUpdate.
    m_LastQueryTime = m_Clock();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        ErrorString("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for the repeat after connecting, and also for the answer: ReadHostList stamps each host
    // with the type held here when the reply arrives.
    m_GameType = gameType;
    if (!ResolveMasterServerAddress())
        return;
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress))
    {
        BitStream stream;
        Database::WriteQueryTable(stream, m_Version, m_GameType);
        m_QueryPeer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, m_MasterServerAddress, false);
        return;
    }
    ClientConnect();
    m_PendingQuery = true;
}

void MasterServerInterface::ClientConnect()
{
    if (!ResolveMasterServerAddress())
        return;
    // The query peer has room for one connection. It is started on demand because NetworkUpdate,
    // Disconnect and a redirect shut it down without deleting it.
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 30, 0))
        SendToAll(kMasterServerConnectionAttemptFailed, -2);
    const std::string host = NetworkAddressText(m_MasterServerAddress, false);
    if (!m_QueryPeer->Connect(host.c_str(), m_MasterServerAddress.port, nullptr, 0, 12, 500))
    {
        if (m_QueryPeer->IsActive() && m_QueryPeer->NumberOfConnections() >= 1)
            ErrorString("Internal error while connecting to master server. Too many connected peers.");
        else
        {
            ErrorString("Internal error while attempting to connect to master server.");
            SendToAll(kMasterServerConnectionAttemptFailed, -3);
        }
    }
}

// Closes the query peer only. A registration lives on the game's own peer and stays in place. The
// 200 is the time in milliseconds RakNet may wait for outgoing messages.
void MasterServerInterface::Disconnect()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(200, 0, LOW_PRIORITY);
}

void MasterServerInterface::NetworkUpdate()
{
    if (m_QueryPeer == nullptr)
        return;
    const double now = m_Clock();
    // A rate of 0 or less turns periodic updates off. The comparison is strict: with a rate of 10
    // and the whole-second default clock, the first update is due at 11 seconds. While a
    // registration is pending, updates wait, as the accepted connection sends the cells anyway.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastHostUpdateTime > double(m_UpdateRate) && m_GameName.size() >= 2 &&
        !m_PendingRegister)
        SendHostUpdate();
    // Frees the query peer after more than 20 seconds without a query. The next QueryHostList
    // starts it again through ClientConnect.
    if (m_QueryPeer->IsActive() && !m_Registered && !m_PendingRegister && now - m_LastQueryTime > kQueryPeerIdleTime)
        m_QueryPeer->Shutdown(50, 0, LOW_PRIORITY);
    while (Packet* packet = m_QueryPeer->Receive())
    {
        ProcessPacket(*packet);
        // The packet belongs to the peer and must be handed back after processing, so handlers
        // copy what they keep.
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::ProcessPacket(const Packet& packet)
{
    // Everything below reads data[0], and the host-list case subtracts one from the unsigned
    // length, which would wrap at 0.
    if (packet.length == 0)
        return;
    const int level = DebugLevel();
    const std::string sender = NetworkAddressText(packet.systemAddress);
    // The comparison uses the current address, so after a redirect, late packets from the previous
    // server end here too.
    if (packet.systemAddress != m_MasterServerAddress)
    {
        NetworkError(level, "Unknown message from master server (%s) %d", sender.c_str(), int(packet.data[0]));
        return;
    }
    NetworkManager* network = GetNetworkManagerPtr();
    const bool isServer = network != nullptr && network->IsServer();
    switch (packet.data[0])
    {
        case ID_CONNECTION_REQUEST_ACCEPTED:
            NetworkInfo(level, "Connected to master server at %s", sender.c_str());
            if (m_PendingRegister)
            {
                // Cleared before the call because RegisterHost returns at once while the flag is
                // set. The query flag below is handled the same way for QueryHostList.
                m_PendingRegister = false;
                const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
                RegisterHost(type, name, comment);
            }
            if (m_PendingQuery)
            {
                m_PendingQuery = false;
                const std::string type = m_GameType;
                QueryHostList(type);
            }
            return;
        case ID_CONNECTION_ATTEMPT_FAILED:
            ErrorString(Format("Failed to connect to master server at %s", sender.c_str()));
            SendToAll(kMasterServerConnectionAttemptFailed, ID_CONNECTION_ATTEMPT_FAILED);
            m_PendingRegister = false;
            // Stops the periodic updates, which require m_Registered; another RegisterHost call is
            // needed to try again.
            m_Registered = false;
            return;
        case ID_ALREADY_CONNECTED:
            NetworkError(level, "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
            SendToAll(kMasterServerConnectionAttemptFailed, ID_ALREADY_CONNECTED);
            m_PendingQuery = false;
            return;
        case ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo(level, "Disconnected from master server");
            SendToAll(kDisconnectedFromMasterServer, ID_DISCONNECTION_NOTIFICATION);
            m_PendingQuery = false;
            return;
        case ID_CONNECTION_LOST:
            if (isServer)
            {
                NetworkInfo(level, "Lost connection to master server, reconnecting and resending host info");
                m_PendingRegister = false;
                m_Registered = false;
                // The connection is gone, so this normally ends in ServerConnect, which sets
                // m_PendingRegister again; the accepted connection then registers the host anew
                // with the stored names.
                SendHostUpdate();
            }
            else
            {
                ErrorString("Connection with master server lost");
                SendToAll(kDisconnectedFromMasterServer, ID_CONNECTION_LOST);
                m_PendingQuery = false;
            }
            return;
        case ID_CONNECTION_BANNED:
            ErrorString("Temporarily banned from the master server");
            SendToAll(kMasterServerConnectionAttemptFailed, ID_CONNECTION_BANNED);
            return;
        case Database::ID_DATABASE_QUERY_REPLY:
            NetworkInfo(level, "Incoming host list query response from master server.");
            // An answer replaces the old list even when it cannot be read: scripts polling after event 4 see no stale hosts.
            m_HostList.clear();
            // Skips the message ID byte. The list must already be empty, since ReadHostList leaves
            // its argument alone when the table is unreadable. Event 4 follows in either case.
            ReadHostList(packet.data + 1, packet.length - 1, m_GameType, m_HostList);
            SendToAll(kMasterServerEvent, 4);
            return;
        case Database::ID_DATABASE_UNKNOWN_TABLE:
            ErrorString("Unkown game type");
            return;
        case Database::ID_DATABASE_INCORRECT_PASSWORD:
            ErrorString("Incorrect master server password");
            return;
        case kRowIdentifierMessage:
        {
            BitStream in(packet.data, packet.length, false);
            in.IgnoreBytes(1);
            uint32_t rowID = 0;
            if (!in.Read(rowID))
            {
                NetworkError(level, "Unknown message from master server (%s) %d", sender.c_str(), int(packet.data[0]));
                return;
            }
            NetworkInfo(level, "Received identifier %u from master server", rowID);
            SendToAll(kMasterServerEvent, 3);
            // Stored as int so that -1 can mean no row. Larger identifiers survive the cast back
            // when sent: 3000000000 is held as -1294967296 and becomes 3000000000 again.
            m_RowID = int(rowID);
            return;
        }
        case kRedirectMessage:
            ProcessRedirect(packet);
            return;
        case kTextMessage:
        {
            BitStream in(packet.data, packet.length, false);
            in.IgnoreBytes(1);
            int32_t length = 0;
            if (!in.Read(length) || length <= 0)
                return;
            // The length is the sender's claim: never read past what arrived.
            if (length > kMaxTextMessageLength || uint32_t(length) > in.GetNumberOfUnreadBits() / 8)
            {
                NetworkError(level, "Unknown message from master server (%s) %d", sender.c_str(), int(packet.data[0]));
                return;
            }
            std::string text(size_t(length), '\0');
            in.Read(&text[0], unsigned(length));
            // The text is passed as an argument, not as the format, so percent signs in it print
            // as they are. Output stops at the first zero byte.
            DEBUG_LOG_WITH_MODE(Format("Message from master server: %s", text.c_str()), kLogMessage, 0);
            return;
        }
        default:
            NetworkError(level, "Unknown message from master server (%s) %d", sender.c_str(), int(packet.data[0]));
            return;
    }
}

void MasterServerInterface::ProcessRedirect(const Packet& packet)
{
    const int level = DebugLevel();
    BitStream in(packet.data, packet.length, false);
    in.IgnoreBytes(1);
    SystemAddress masterServer, facilitator;
    // Both addresses are read before any member changes, so a truncated redirect leaves the
    // current server in use.
    if (!masterServer.Read(in) || !facilitator.Read(in) || masterServer.binaryAddress == 0)
    {
        NetworkError(level, "Unknown message from master server (%s) %d", NetworkAddressText(packet.systemAddress).c_str(), int(packet.data[0]));
        return;
    }
    const SystemAddress old = m_MasterServerAddress;
    NetworkManager* network = GetNetworkManagerPtr();
    if (network != nullptr)
    {
        network->SwapFacilitatorID(facilitator);
        network->SetOldMasterServerAddress(old);
    }
    // Must precede SendHostUpdate and QueryHostList below, which connect to whatever address is
    // stored here. The old one was saved above for closing its connection.
    m_MasterServerAddress = masterServer;
    m_PendingRegister = false;
    m_Registered = false;
    if (network != nullptr && network->IsServer())
    {
        network->GetPeer()->CloseConnection(old, true, 0, LOW_PRIORITY);
        NetworkInfo(level, "Redirecting master server host updates to %s", NetworkAddressText(masterServer).c_str());
        NetworkInfo(level, "Changing facilitator location to %s", NetworkAddressText(facilitator).c_str());
        // Not yet connected to the new server, this starts the connection; the registration
        // follows on acceptance, without a row ID, as the old ID belongs to the previous server.
        SendHostUpdate();
    }
    else
    {
        NetworkInfo(level, "Redirecting master server host list queries to %s", NetworkAddressText(masterServer).c_str());
        NetworkInfo(level, "Changing facilitator location to %s", NetworkAddressText(facilitator).c_str());
        // The single connection slot is still tied to the old server. Shutting down frees it, and
        // the query below starts the peer again for the new address.
        m_QueryPeer->Shutdown(200, 0, LOW_PRIORITY);
        const std::string type = m_GameType;
        QueryHostList(type);
    }
}

// Returns the session state to its constructor values, so a later session does not inherit names,
// flags or a row ID. The query peer is shut down but not deleted and can be started again. The
// address becomes unset, so it must be supplied again before registering or querying.
void MasterServerInterface::NetworkOnApplicationQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, LOW_PRIORITY);
    m_HostList.clear();
    m_MasterServerAddress = SystemAddress(uint32_t(0), kMasterServerPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegister = false;
    m_PendingQuery = false;
    m_Registered = false;
    m_RowID = -1;
    m_UpdateRate = kDefaultUpdateRate;
    m_IsDedicatedServer = false;
}

MasterServerInterface& GetMasterServerInterface()
{
    return *static_cast<MasterServerInterface*>(GetManagerFromContext(kMasterServerInterfaceSlot));
}

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return static_cast<MasterServerInterface*>(GetManagerPtrFromContext(kMasterServerInterfaceSlot));
}

void RegisterClass_MasterServerInterface()
{
    RegisterInitializeClassCallback(MasterServerInterface::GetClassIDStatic(), &MasterServerInterface::RegisterClass, nullptr, nullptr, nullptr);
}
