#include "Runtime/Network/NetworkManager.h"
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/StringCompressor.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/Utility/Ping.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/NetworkMessageInfo.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;

namespace
{
    enum
    {
        kStateUpdateMessage = 127,
        kInitialStateMessage = 128,
        kClientInitMessage = 129,
        kRemoveRPCsMessage = 130,
        kRequestInitMessage = 131,
        kProxyClientInitMessage = 132,
        kProxyToServerMessage = 133,
        kProxyToClientMessage = 134,
        kRelayedFromClientMessage = 135,
        kProxyServerInitMessage = 136,
    };
    // Proxy byte and client address ahead of a relayed message.
    const unsigned kRelayHeaderSize = 7;

    const int kDefaultBatchSize = 50;
    const int kProtocolVersion = 1;
    const double kPingAnswerWait = 5.0;
    const int kConnectionTesterPort = 10737;
    const int kFacilitatorPort = 50005;
    // A view ID batch index per 32 bits: more than this many in one join is not a real server.
    const uint32_t kMaxBatchesPerJoin = 4096;

    const char* kRequestViewIDBatch = "__RPCRequestViewIDBatch";
    const char* kReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
    const char* kNetworkInstantiateRPCName = "__RPCNetworkInstantiate";
    const char* kNetworkDestroy = "__RPCNetworkDestroy";
    const unsigned char kWholeGameObject = 255;

    void DefaultScriptMessageSink(const MessageIdentifier& message, const MessageData& data)
    {
        SendMessageToEveryone(message, data);
    }
}

ORLIM_IMPLEMENT_OBJECT_CLASS(NetworkManager, false)

NetworkManager::NetworkManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MessageQueueRunning(true), m_Sendrate(15.0f), m_LastSendTime(-1.0), m_PeerType(kDisconnected), m_PlayerID(-1),
      m_HighestPlayerID(0), m_MinimumAllocatableViewIDs(100), m_Peer(ORLIM_NEW(RakPeer, kMemNetwork)()), m_Packet(nullptr),
      m_LevelPrefix(0), m_DebugLevel(0), m_SendingEnabled(0), m_PingingTargets(false), m_PingStartTime(0.0),
      m_MaxConnections(0), m_ProxyAddress(uint32_t(0), uint16_t(10746)), m_UseProxy(false), m_RelayPort(0),
      m_ScriptMessageSink(&DefaultScriptMessageSink), m_ConnTester(nullptr), m_ConnTesterStatus(-1),
      m_ConnTesterAddress(uint32_t(0), uint16_t(kConnectionTesterPort)), m_UseNat(false),
      m_FacilitatorAddress(uint32_t(0), uint16_t(kFacilitatorPort)), m_TargetGUID(UNASSIGNED_RAKNET_GUID),
      m_OldMasterServerAddress(UNASSIGNED_SYSTEM_ADDRESS), m_OldFacilitatorAddress(UNASSIGNED_SYSTEM_ADDRESS)
{
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &RPCReceiveViewIDBatch, this);
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &RPCRequestViewIDBatch, this);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkInstantiateRPCName, &RPCNetworkInstantiate, this);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkDestroy, &RPCNetworkDestroy, this);
    NetworkView::RegisterKnownRPCs(*this);
    m_Peer->SetOccasionalPing(true);
    m_NetworkViewIDAllocator.Clear(kDefaultBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    StopPings();
    DestroyConnectionTester();
    if (m_Peer != nullptr)
    {
        Disconnect(0, true);
        ORLIM_DELETE(m_Peer, kMemNetwork);
    }
}

void NetworkManager::StopPings()
{
    // The running ping ends within its one-second receive time-out and frees its own reference.
    m_PingThread.WaitForExit(false);
    for (Ping* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
}

void NetworkManager::PingWrapper(Ping* ping)
{
    ping->Retain();
    if (!m_PingThread.IsRunning())
    {
        m_PingThread.WaitForExit(false);
        m_PingThread.SetName("OrlimPing");
        m_PingThread.Run(&Ping::PingImpl, ping);
    }
    else
        m_PingQueue.push_back(ping);
}

void NetworkManager::CreateConnectionTester()
{
    if (m_ConnTester != nullptr)
        return;
    // No tester host is built in: an unset address stays unset and the test reports -2.
    ResolveAddress(m_ConnTesterAddress, "", nullptr,
                   "Cannot resolve connection tester address, you must be connected to the internet before performing this or set "
                   "the address to something accessible to you.");
    m_ConnTester = ORLIM_NEW(ConnectionTester, kMemNetwork)(m_ConnTesterAddress);
}

void NetworkManager::DestroyConnectionTester()
{
    if (m_ConnTester != nullptr)
        ORLIM_DELETE(m_ConnTester, kMemNetwork);
}

int NetworkManager::TestConnection(bool forceNATTest, bool force)
{
    if (m_ConnTesterStatus != -1 && !force)
        return m_ConnTesterStatus;
    CreateConnectionTester();
    m_ConnTesterStatus = m_ConnTester->RunTest(forceNATTest, IsServer(), CheckForPublicAddress(), m_DebugLevel);
    return m_ConnTesterStatus;
}

void NetworkManager::SetConnTesterAddress(const SystemAddress& address)
{
    m_ConnTesterAddress = address;
    CreateConnectionTester();
    m_ConnTester->SetAddress(address);
    m_ConnTesterStatus = -1;
}

void NetworkManager::MainThreadCleanup()
{
    StopPings();
    DestroyConnectionTester();
    if (m_Peer != nullptr)
    {
        // Quietly: scripts are going away with the manager.
        m_PeerType = kDisconnected;
        Disconnect(0, true);
        ORLIM_DELETE(m_Peer, kMemNetwork);
    }
    GlobalGameManager::MainThreadCleanup();
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", kHideInEditorMask);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NetworkManager)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NetworkManager)

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    SetAssetToPrefab(AssetToPrefab(m_AssetToPrefab));
}

void NetworkManager::SetAssetToPrefab(const AssetToPrefab& map)
{
    m_AssetToPrefab = map;
    m_PrefabToAsset.clear();
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset[entry.second] = entry.first;
}

void NetworkManager::NetworkOnApplicationQuit()
{
    m_PingThread.WaitForExit(false);
    DestroyConnectionTester();
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    m_MaxConnections = 0;
    m_ProxyAddress = SystemAddress(uint32_t(0), uint16_t(10746));
    m_UseProxy = false;
    SetUseNat(false);
    m_FacilitatorAddress = SystemAddress(uint32_t(0), uint16_t(kFacilitatorPort));
    m_ConnTesterAddress = SystemAddress(uint32_t(0), uint16_t(kConnectionTesterPort));
    m_ConnTesterStatus = -1;
    m_ProxyPassword.clear();
}

SystemAddress NetworkManager::GetFacilitatorAddress(bool resolve)
{
    // No facilitator host is built in: an unset address stays unset and says why.
    if (resolve)
        ResolveAddress(m_FacilitatorAddress, "", nullptr,
                       "Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server "
                       "with NAT punchthrough enabled");
    return m_FacilitatorAddress;
}

void NetworkManager::SwapFacilitatorID(const SystemAddress& address)
{
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, LOW_PRIORITY);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (m_UseNat)
        m_Peer->SetNatPunchthroughFacilitator(address);
    if (m_Peer->IsConnected(m_OldFacilitatorAddress) &&
        !m_Peer->Connect(NetworkAddressText(address, false).c_str(), address.port, "", 0, 12, 500))
        ErrorString("Internal problem connecting to new facilitator address");
}

void NetworkManager::SetUseNat(bool use)
{
    m_UseNat = use;
    // The punch-through client takes only its facilitator's messages, and none once off.
    m_Peer->SetNatPunchthroughFacilitator(use && m_FacilitatorAddress.binaryAddress != 0 ? m_FacilitatorAddress : UNASSIGNED_SYSTEM_ADDRESS);
}

int NetworkManager::Connect(const RakNetGUID& guid, int listenPort, const std::string& password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    const SystemAddress facilitator = GetFacilitatorAddress(true);
    const std::string text = NetworkAddressText(facilitator);
    if (facilitator.binaryAddress == 0 ||
        !m_Peer->Connect(NetworkAddressText(facilitator, false).c_str(), facilitator.port, "", 0, 12, 500))
    {
        ErrorString(Format("Failed to connect to NAT facilitator at %s\n", text.c_str()));
        return -2;
    }
    m_Peer->SetNatPunchthroughFacilitator(facilitator);
    NetworkInfo(m_DebugLevel, "Sent connect request to facilitator at %s\n", text.c_str());
    if (!password.empty())
        m_ServerPassword = password;
    m_TargetGUID = guid;
    return 0;
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer->IsActive())
    {
        ErrorString("You may not be connected when initializing security layer.");
        return;
    }
    if (!m_Peer->InitializeSecurity())
        NetworkError(m_DebugLevel, "Failed to make the keys of the security layer.");
}

void NetworkManager::SetSimulation(int level)
{
    struct Link
    {
        double bitsPerSecond;
        unsigned short ping, variance;
    };
    static const Link kLinks[] = {{0, 0, 0}, {1000000, 20, 0}, {700000, 40, 0}, {128000, 60, 0}, {56000, 150, 100}};
    const Link& link = level >= 1 && level <= 4 ? kLinks[level] : kLinks[0];
    m_Peer->ApplyNetworkSimulator(link.bitsPerSecond, link.ping, link.variance);
}

std::string NetworkManager::GetStats(int player) const
{
    const int kMaximumStatisticsText = 8000;
    SystemAddress address = m_ServerAddress;
    std::string text;
    if (IsServer())
    {
        if (player < 0 || size_t(player) >= m_Players.size())
            return text;
        address = m_Players[size_t(player)].playerAddress;
        text = Format("Player %d\n", player);
    }
    RakNetStatistics statistics;
    if (!m_Peer->GetStatistics(address, statistics))
        return std::string();
    char buffer[kMaximumStatisticsText];
    StatisticsToString(statistics, buffer, kMaximumStatisticsText, 1, GetTime());
    return text + buffer;
}

std::string NetworkManager::GetExternalIP() const
{
    const SystemAddress remote = IsClient() || m_Players.empty() ? m_ServerAddress : m_Players.front().playerAddress;
    return NetworkAddressText(m_Peer->GetExternalID(remote), false);
}

int NetworkManager::GetExternalPort() const
{
    const SystemAddress remote = IsClient() || m_Players.empty() ? m_ServerAddress : m_Players.front().playerAddress;
    return m_Peer->GetExternalID(remote).port;
}

int NetworkManager::GetPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0;
}

std::string NetworkManager::GetGUID() const
{
    return m_Peer->GetMyGUID().ToString();
}

NetworkManager& GetNetworkManager()
{
    return *static_cast<NetworkManager*>(GetManagerFromContext(kNetworkManagerSlot));
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerPtrFromContext(kNetworkManagerSlot));
}

void RegisterClass_NetworkManager()
{
    RegisterInitializeClassCallback(NetworkManager::GetClassIDStatic(), &NetworkManager::RegisterClass, nullptr, nullptr, nullptr);
}

void NetworkManager::SendToAll(const MessageIdentifier& message)
{
    MessageData data;
    m_ScriptMessageSink(message, data);
}

void NetworkManager::SendToAll(const MessageIdentifier& message, int parameter)
{
    MessageData data;
    data.SetInt(parameter);
    m_ScriptMessageSink(message, data);
}

bool NetworkManager::StartPeer(int maxPeers, int listenPort)
{
    if (listenPort < 0 || listenPort > 0xFFFF || maxPeers < 0 || maxPeers > 0xFFFF)
        return false;
    return m_Peer->Startup((unsigned short)maxPeers, 1, (unsigned short)listenPort);
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    SetUseNat(useNat);

    // The limit is in place before the peer listens: its thread answers a request that arrives
    // the moment the socket opens, and with no limit yet it would refuse the client.
    const unsigned short previousIncoming = m_Peer->GetMaximumIncomingConnections();
    if (connections >= 0 && connections <= 0xFFFF)
        m_Peer->SetMaximumIncomingConnections((unsigned short)connections);
    if (connections < 0 || !StartPeer(connections + 2, listenPort))
    {
        m_Peer->SetMaximumIncomingConnections(previousIncoming);
        ErrorString("Failed to initialize network interface. Is the listen port already in use?");
        return -2;
    }
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;

    m_NetworkViewIDAllocator.Clear(kDefaultBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    m_NetworkViewIDAllocator.FeedAvailableBatchOnServer(m_NetworkViewIDAllocator.AllocateBatch(0));

    m_PeerType = kServer;
    NetworkInfo(m_DebugLevel, "Running as server. Player ID is 0.");
    if (m_UseNat)
    {
        const SystemAddress facilitator = GetFacilitatorAddress(true);
        m_Peer->SetNatPunchthroughFacilitator(facilitator);
        if (!m_Peer->IsConnected(facilitator) &&
            (facilitator.binaryAddress == 0 ||
             !m_Peer->Connect(NetworkAddressText(facilitator, false).c_str(), facilitator.port, "", 0, 12, 500)))
            ErrorString("Failed to connect to NAT facilitator\n");
    }
    if (!m_UseProxy)
    {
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
    Disconnect(200, true);
    if (!StartPeer(2, listenPort))
    {
        ErrorString("Failed to initialize network connection before connecting.");
        return -2;
    }
    return CommonConnect(host, remotePort, password);
}

int NetworkManager::CommonConnect(const std::string& host, int remotePort, const std::string& password)
{
    SetUseNat(false);
    if (m_UseProxy)
    {
        if (remotePort < 0 || remotePort > 0xFFFF || m_ProxyAddress.binaryAddress == 0 ||
            !m_Peer->Connect(NetworkAddressText(m_ProxyAddress, false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(), int(m_ProxyPassword.size()), 12, 500))
        {
            ErrorString(Format("Failed to connect to proxy server at %s\n", NetworkAddressText(m_ProxyAddress).c_str()));
            return -2;
        }
        NetworkInfo(m_DebugLevel, "Sent connect request to proxy at %s\n", NetworkAddressText(m_ProxyAddress).c_str());
        m_ServerAddress = SystemAddress(host.c_str(), uint16_t(remotePort));
        if (!password.empty())
            m_ServerPassword = password;
        NetworkInfo(m_DebugLevel, "Running as client. No player ID set yet.");
        return 0;
    }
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

int NetworkManager::Connect(const std::vector<std::string>& hosts, int remotePort, int listenPort, const std::string& password)
{
    if (hosts.empty())
    {
        ErrorString("Empty host IP list given in Connect\n");
        return -4;
    }
    if (hosts.size() == 1)
        return Connect(hosts[0], remotePort, listenPort, password);

    if (!password.empty())
        m_ServerPassword = password;
    for (const std::string& host : hosts)
    {
        if (host.empty())
            continue;
        if (!m_Peer->IsActive() && !StartPeer(2, listenPort))
        {
            ErrorString("Failed to initialize network connection before connecting.");
            return -2;
        }
        if (remotePort >= 0 && remotePort <= 0xFFFF)
            m_Peer->Ping(host.c_str(), (unsigned short)remotePort, false);
        m_PingingTargets = true;
        m_PingStartTime = double(RakNet::GetTime()) / 1000.0;
    }
    return 0;
}

void NetworkManager::Disconnect(int timeoutMS, bool resetParameters)
{
    // The row goes while the peer can still tell the master server.
    if (MasterServerInterface* masterServer = GetMasterServerInterfacePtr())
    {
        masterServer->UnregisterHost();
        masterServer->Disconnect();
    }
    m_Peer->Shutdown(timeoutMS > 0 ? unsigned(timeoutMS) : 0u, 0, LOW_PRIORITY);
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
    m_PlayerID = -1;
    m_LastSendTime = -1.0;
    m_PingingTargets = false;
    m_UsedInitIndices.clear();
    for (NetworkView* view : m_AllViews)
        view->ClearInitStateAndOwner();
}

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

void NetworkManager::NetworkUpdate()
{
    if (m_ConnTester != nullptr)
        m_ConnTesterStatus = m_ConnTester->Update(m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0, m_DebugLevel);
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        Ping* next = m_PingQueue.front();
        m_PingQueue.pop_front();
        m_PingThread.WaitForExit(false);
        m_PingThread.SetPriority(kNormalPriority);
        m_PingThread.Run(&Ping::PingImpl, next);
    }
    m_Packet = nullptr;
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->ReceiveIgnoreRPC();

    if (m_PingingTargets && double(RakNet::GetTime()) / 1000.0 - m_PingStartTime > kPingAnswerWait)
    {
        m_PingingTargets = false;
        ErrorString("Unable to connect internally to NAT target(s), no response.");
        SendToAll(kConnectionAttemptFailed, -5);
    }

    while (m_Packet != nullptr)
    {
        unsigned char id = m_Packet->length > 0 ? m_Packet->data[0] : 0xFF;
        if (id == ID_TIMESTAMP)
            id = m_Packet->length >= unsigned(kTimestampHeaderSize) + 1 ? m_Packet->data[kTimestampHeaderSize] : (unsigned char)ID_TIMESTAMP;
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        if (masterServer != nullptr && m_Packet->systemAddress == masterServer->GetMasterServerAddress())
            masterServer->ProcessPacket(*m_Packet);
        else
            ProcessPacket(id);
        m_Peer->DeallocatePacket(m_Packet);
        m_Packet = nullptr;
        if (!m_MessageQueueRunning)
            break;
        m_Packet = m_Peer->ReceiveIgnoreRPC();
    }

    if (m_Peer->IsActive())
    {
        const double now = double(RakNet::GetTime()) / 1000.0;
        if (m_Sendrate > 0.0f && now > 1.0 / m_Sendrate + m_LastSendTime && !m_Players.empty())
        {
            const SystemAddress own = m_Peer->GetInternalID();
            // A view may leave the list while it sends: walk a copy.
            const std::vector<NetworkView*> views = m_SyncViews;
            for (NetworkView* view : views)
            {
                if (!MaySend(view->GetGroup()))
                    continue;
                if (m_PeerType == kClient)
                {
                    if (view->GetOwnerAddress() == own)
                        view->Send(m_ServerAddress, false);
                }
                else if (m_PeerType == kServer)
                    view->SendToAllButOwner();
            }
            m_LastSendTime = now;
        }
    }
}

void NetworkManager::ProcessPacket(unsigned char messageID)
{
    const SystemAddress sender = m_Packet->systemAddress;
    const std::string senderText = NetworkAddressText(sender);
    switch (messageID)
    {
        case ID_PING:
            return;
        case ID_RPC:
        {
            const char* error = m_Peer->HandleRPCPacket(m_Packet->data, m_Packet->length, sender);
            if (error != nullptr)
                NetworkError(m_DebugLevel, "%s", error);
            return;
        }
        case ID_CONNECTION_REQUEST_ACCEPTED:
        {
            if (m_UseNat && sender == m_FacilitatorAddress)
            {
                NetworkInfo(m_DebugLevel, "Connected to facilitator at %s\n", senderText.c_str());
                if (m_PeerType != kServer)
                {
                    NetworkInfo(m_DebugLevel, "Doing NAT punch through to %s using %s\n", m_TargetGUID.ToString(), senderText.c_str());
                    m_Peer->OpenNAT(m_TargetGUID, sender);
                }
                return;
            }
            if (m_PeerType == kServer)
            {
                if (sender != m_ProxyAddress)
                    NetworkError(m_DebugLevel, "Unhandled message %d from %s", messageID, senderText.c_str());
                else if (!m_UseProxy)
                    ErrorString("Connected to proxy server but proxy support not enabled.");
                else
                {
                    BitStream request;
                    request.Write(uint8_t(kProxyServerInitMessage));
                    if (m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
                        NetworkInfo(m_DebugLevel, "Sending init req. to proxy server at %s", senderText.c_str());
                    else
                        ErrorString("Failed to send server init to proxy server.");
                }
                return;
            }
            BitStream request;
            if (m_UseProxy)
            {
                // The proxy is told which server to reach, with the server's password.
                request.Write(uint8_t(kProxyClientInitMessage));
                m_ServerAddress.Write(request);
                StringCompressor::Instance()->EncodeString(m_ServerPassword.c_str(), 256, &request);
                request.Write(false);
                NetworkInfo(m_DebugLevel, "Sending init req. to %s, relayed through proxy", NetworkAddressText(m_ServerAddress).c_str());
            }
            else
            {
                m_ServerAddress = sender;
                request.Write(uint8_t(kRequestInitMessage));
                request.Write(int32_t(kProtocolVersion));
            }
            if (!m_Peer->Send(&request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
                ErrorString("Failed to send client init to server.");
            NetworkInfo(m_DebugLevel, "Connected to %s\n", senderText.c_str());
            return;
        }
        case ID_NAT_TARGET_NOT_CONNECTED:
        case ID_NAT_CONNECTION_TO_TARGET_LOST:
        {
            // Only the facilitator speaks of targets; the GUID follows the ID.
            BitStream in(m_Packet->data, m_Packet->length, false);
            in.IgnoreBits(8);
            uint64_t target = 0;
            if (!m_UseNat || sender != m_FacilitatorAddress || !in.Read(target))
            {
                NetworkError(m_DebugLevel, "Dropped NAT message %d from %s, which is not our facilitator or cannot be read", messageID, senderText.c_str());
                return;
            }
            if (messageID == ID_NAT_TARGET_NOT_CONNECTED)
                ErrorString(Format("NAT target %s not connected to NAT facilitator %s\n", RakNetGUID(target).ToString(), senderText.c_str()));
            else
                ErrorString(Format("Connection to target %s lost\n", RakNetGUID(target).ToString()));
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        }
        case ID_NAT_PUNCHTHROUGH_FAILED:
        {
            BitStream in(m_Packet->data, m_Packet->length, false);
            in.IgnoreBits(8);
            bool initiator = false;
            if (in.Read(initiator) && initiator)
            {
                ErrorString(Format("Initiating NAT punchthrough attempt to target %s failed\n", m_Packet->guid.ToString()));
                SendToAll(kConnectionAttemptFailed, messageID);
            }
            else
                ErrorString(Format("Receiving NAT punchthrough attempt from target %s failed\n", m_Packet->guid.ToString()));
            return;
        }
        case ID_NAT_PUNCHTHROUGH_SUCCEEDED:
            if (m_Packet->length >= 2 && m_Packet->data[1] != 0)
            {
                NetworkInfo(m_DebugLevel, "Successfully performed NAT punchthrough to %s\n", senderText.c_str());
                m_ServerAddress = sender;
                if (!m_Peer->Connect(NetworkAddressText(sender, false).c_str(), sender.port, m_ServerPassword.c_str(), int(m_ServerPassword.size()), 12, 500))
                    ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
            }
            else
                NetworkInfo(m_DebugLevel, "Successfully accepted NAT punchthrough connection from %s\n", senderText.c_str());
            return;
        case ID_CONNECTION_ATTEMPT_FAILED:
            ErrorString(Format("The connection request to %s failed. Are you sure the server can be connected to?", senderText.c_str()));
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_ALREADY_CONNECTED:
            NetworkError(m_DebugLevel,
                         "Failed to connect to %s because this system is already connected. This can occur when the network connection "
                         "is disconnected too quickly for the remote system to receive the disconnect notification, for example when "
                         "using Network.Disconnect(0).",
                         senderText.c_str());
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_NEW_INCOMING_CONNECTION:
            if (m_ConnTester != nullptr && sender == m_ConnTesterAddress)
            {
                // The tester reached our game port from outside: the public address test passed.
                m_ConnTester->ReportTestSucceeded();
                m_ConnTesterStatus = 2;
            }
            else if (m_PeerType == kServer)
                NetworkInfo(m_DebugLevel, "New connection established (%s)", senderText.c_str());
            else
            {
                m_Peer->CloseConnection(sender, true, 0, LOW_PRIORITY);
                NetworkError(m_DebugLevel, "New incoming connection but not a server.");
            }
            return;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
            ErrorString("The system we attempted to connect to is not accepting new connections.");
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            if (m_UseProxy && sender == m_ProxyAddress)
            {
                LogString(Format("Lost connection to proxy server at %s", senderText.c_str()));
                if (m_PeerType == kClient)
                    ClientConnectionDisconnected(messageID);
                return;
            }
            if (m_PeerType == kServer)
            {
                NetworkInfo(m_DebugLevel, "A client has disconnected from this server. Player ID %d, IP %s",
                            GetIndexFromSystemAddress(sender), senderText.c_str());
                MsgClientDidDisconnect(sender);
            }
            else
            {
                // Only the server's leaving ends a client's game.
                if (m_ServerAddress != UNASSIGNED_SYSTEM_ADDRESS && sender != m_ServerAddress)
                    return;
                LogString("The server has disconnected from the client. Most likely the server has shut down.");
                ClientConnectionDisconnected(messageID);
            }
            return;
        case ID_RSA_PUBLIC_KEY_MISMATCH:
            ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_CONNECTION_BANNED:
            ErrorString("We are banned from the system we attempted to connect to.");
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_INVALID_PASSWORD:
            ErrorString("The remote system is using a password and has refused our connection because we did not set the correct password.");
            SendToAll(kConnectionAttemptFailed, messageID);
            return;
        case ID_MODIFIED_PACKET:
            ErrorString("A packet has been tampered with in transit.");
            return;
        case ID_PONG:
            LogString(Format("Received pong from %s", senderText.c_str()));
            if (m_PingingTargets)
            {
                m_PingingTargets = false;
                CommonConnect(NetworkAddressText(sender, false), sender.port, m_ServerPassword);
            }
            return;
        case kStateUpdateMessage:
        case kInitialStateMessage:
            m_Stream.Reset();
            m_Stream.Write(reinterpret_cast<const char*>(m_Packet->data), m_Packet->length);
            MsgStateUpdate(sender);
            return;
        case kClientInitMessage:
            MsgClientInit();
            return;
        case kRemoveRPCsMessage:
            MsgRemoveRPCs();
            return;
        case kRequestInitMessage:
            MsgNewConnection(UNASSIGNED_SYSTEM_ADDRESS);
            return;
        case kRelayedFromClientMessage:
            MsgRelayedMessage();
            return;
        case kProxyServerInitMessage:
            MsgProxyInit();
            return;
        default:
            ErrorString(Format("Unhandled message %d from %s", messageID, senderText.c_str()));
            return;
    }
}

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
    request.IgnoreBits(8 * ((relayed ? kRelayHeaderSize : 0) + 1));
    int32_t version = 0;
    if (!request.Read(version))
    {
        NetworkError(m_DebugLevel, "Ignored a join request from %s", NetworkAddressText(client).c_str());
        return;
    }
    NetworkLog(m_DebugLevel, relayed ? "Proxy version %d" : "Network protocol version %d connected", int(version));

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

    m_Stream.Reset();
    if (relayed)
    {
        NetworkInfo(m_DebugLevel, "Registering new proxied client %s", NetworkAddressText(client).c_str());
        m_Stream.Write(uint8_t(kProxyToClientMessage));
        client.Write(m_Stream);
    }
    m_Stream.Write(uint8_t(kClientInitMessage));
    m_Stream.Write(int32_t(1));
    m_Stream.Write(int32_t(m_PlayerID));
    m_Stream.Write(int32_t(player));
    const int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    const int wanted = (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    const uint32_t batches = uint32_t(wanted > 0 ? wanted : 0);
    m_Stream.Write(uint32_t(batchSize));
    m_Stream.Write(batches);
    for (uint32_t i = 0; i < batches; ++i)
        m_Stream.Write(m_NetworkViewIDAllocator.AllocateBatch(player));
    NetworkLog(m_DebugLevel, "Allocated %d batches of size %d for player %d", int(batches), batchSize, player);

    if (m_Peer->Send(&m_Stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, sender, false))
        NetworkInfo(m_DebugLevel, "Sent initalization to player %d", player);
    else
        ErrorString("Failed to send initialization message to new client");

    SendRPCBuffer(m_Players.back());
    SendToAll(kPlayerConnected, player);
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
    if (!headerRead || batchSize == 0 || batchSize > 0x7FFFFFFF || ownPlayer <= 0 || batches > kMaxBatchesPerJoin ||
        in.GetNumberOfUnreadBits() < uint64_t(batches) * 32)
    {
        NetworkError(m_DebugLevel, "Ignored a damaged client init message from %s", NetworkAddressText(sender).c_str());
        return;
    }
    std::vector<uint32_t> indices(batches);
    for (uint32_t& index : indices)
        in.Read(index);

    m_PlayerID = ownPlayer;
    m_NetworkViewIDAllocator.Clear(int(batchSize), m_MinimumAllocatableViewIDs, serverPlayer, ownPlayer);
    for (uint32_t index : indices)
        m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(index);

    PlayerTable server;
    server.playerIndex = serverPlayer;
    server.initIndex = 0;
    server.playerAddress = sender;
    server.mayReceiveGroups = 0xFFFFFFFFu;
    server.maySendGroups = 0xFFFFFFFFu;
    server.isDisconnected = false;
    server.relayed = false;
    m_Players.push_back(server);
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendToAll(kConnectedToServer);
    NetworkInfo(m_DebugLevel, "Set player ID to %d\n", m_PlayerID);
}

void NetworkManager::MsgStateUpdate(const SystemAddress& sender)
{
    m_Stream.ResetReadPointer();
    NetworkMessageInfo info;
    info.timestamp = -1.0;
    uint8_t id = 0;
    m_Stream.Read(id);
    if (id == ID_TIMESTAMP)
    {
        uint64_t stamp;
        if (!m_Stream.Read(stamp) || !m_Stream.Read(id))
            return;
        info.timestamp = double(stamp) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(m_Stream))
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
    if (!MayReceiveFromPlayer(sender, view->GetGroup()))
    {
        NetworkInfo(m_DebugLevel, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (m_PeerType == kClient)
    {
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            NetworkError(m_DebugLevel, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (sender != m_ServerAddress)
        {
            NetworkError(m_DebugLevel, "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                         NetworkAddressText(sender).c_str());
            return;
        }
    }
    else if (m_PeerType == kServer && view->GetOwnerAddress() != sender)
    {
        // Only the owner of a view moves it; the server's own views take nothing from clients.
        NetworkError(m_DebugLevel, "State update for view '%s' from %s, who does not own it. Packet was ignored.", viewID.ToString().c_str(),
                     NetworkAddressText(sender).c_str());
        return;
    }
    view->Unpack(m_Stream, info, id);
}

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
    RemoveRPCs(entry->playerIndex, viewID, groupMask);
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
        entry.isDisconnected = true;
        const int player = entry.playerIndex;
        const int initIndex = entry.initIndex;
        SendToAll(kPlayerDisconnected, player);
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
    SendToAll(kDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

void NetworkManager::PerformRPC(const std::string& name, int mode, BitStream& stream, const NetworkViewID& viewID, uint32_t group)
{
    const Time timestamp = RakNet::GetTime();
    if (m_PeerType == kServer)
    {
        BroadcastRPC(name.c_str(), &stream, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, timestamp, group);
        NetworkInfo(m_DebugLevel, "Sent RPC call '%s' to all connected clients\n", name.c_str());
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

void NetworkManager::BroadcastRPC(const char* name, const BitStream* stream, PacketPriority priority, const SystemAddress& excluded,
                                  Time timestamp, uint32_t group)
{
    for (const PlayerTable& player : m_Players)
    {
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
    if ((player->maySendGroups & GroupBit(int(group))) == 0)
        return;
    const Time timestamp = RakNet::GetTime();
    if (!SendRPCTo(name, &stream, HIGH_PRIORITY, *player, &timestamp))
        NetworkError(m_DebugLevel, "Couldn't send RPC function '%s'\n", name);
}

bool NetworkManager::SendRPCTo(const char* name, const BitStream* stream, PacketPriority priority, const PlayerTable& player, const Time* timestamp)
{
    if (player.relayed)
        return m_Peer->RPC(name, stream, priority, RELIABLE_ORDERED, 0, m_ProxyAddress, timestamp, kProxyToClientMessage, player.playerAddress);
    return m_Peer->RPC(name, stream, priority, RELIABLE_ORDERED, 0, player.playerAddress, false, timestamp);
}

bool NetworkManager::SendToPlayer(const BitStream& stream, const PlayerTable& player, PacketPriority priority, PacketReliability reliability)
{
    if (!player.relayed)
        return m_Peer->Send(&stream, priority, reliability, 0, player.playerAddress, false);
    BitStream wrapped;
    wrapped.Write(uint8_t(kProxyToClientMessage));
    player.playerAddress.Write(wrapped);
    wrapped.Write(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
    return m_Peer->Send(&wrapped, priority, reliability, 0, m_ProxyAddress, false);
}

void NetworkManager::MsgProxyInit()
{
    const SystemAddress sender = m_Packet->systemAddress;
    // Only the proxy server this server asked may set its relay port.
    if (m_PeerType != kServer || !m_UseProxy || sender != m_ProxyAddress)
    {
        NetworkError(m_DebugLevel, "Ignored a proxy answer from %s, which is not the proxy server", NetworkAddressText(sender).c_str());
        return;
    }
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    int32_t version = 0;
    uint16_t port = 0;
    if (!in.Read(version) || !in.Read(port))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged proxy answer from %s", NetworkAddressText(sender).c_str());
        return;
    }
    LogString(Format("Proxy version %d", int(version)));
    if (port != 0)
    {
        m_RelayPort = port;
        LogString(Format("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port)));
        SendToAll(kServerInitialized, -2);
    }
    else
    {
        LogString("Failed to initialize relay service from proxy server. No available ports reported.");
        SendToAll(kServerInitialized, -1);
    }
}

void NetworkManager::MsgRelayedMessage()
{
    const SystemAddress sender = m_Packet->systemAddress;
    // Whoever relays clients speaks for them: only the configured proxy server may.
    if (m_PeerType != kServer || !m_UseProxy || sender != m_ProxyAddress)
    {
        NetworkError(m_DebugLevel, "Ignored a relayed message from %s, which is not the proxy server", NetworkAddressText(sender).c_str());
        return;
    }
    BitStream in(m_Packet->data, m_Packet->length, false);
    in.IgnoreBits(8);
    SystemAddress client;
    if (m_Packet->length <= kRelayHeaderSize || !client.Read(in))
    {
        NetworkError(m_DebugLevel, "Ignored a damaged relayed message from %s", NetworkAddressText(sender).c_str());
        return;
    }
    unsigned char inner = m_Packet->data[kRelayHeaderSize];
    if (inner == ID_TIMESTAMP)
        inner = m_Packet->length > kRelayHeaderSize + kTimestampHeaderSize ? m_Packet->data[kRelayHeaderSize + kTimestampHeaderSize] : 0;
    const unsigned char* message = m_Packet->data + kRelayHeaderSize;
    const unsigned length = m_Packet->length - kRelayHeaderSize;
    switch (inner)
    {
        case ID_RPC:
        {
            if (GetPlayerEntry(client) == nullptr)
            {
                NetworkError(m_DebugLevel, "Ignored a relayed message from %s, who is not a player", NetworkAddressText(client).c_str());
                return;
            }
            const char* error = m_Peer->HandleRPCPacket(message, length, client);
            if (error != nullptr)
                NetworkError(m_DebugLevel, "Error receiving proxy RPC: %s", error);
            return;
        }
        case ID_DISCONNECTION_NOTIFICATION:
            NetworkInfo(m_DebugLevel, "A proxied client has disconnected from this server. Player ID %d, IP %s", GetIndexFromSystemAddress(client),
                        NetworkAddressText(client).c_str());
            MsgClientDidDisconnect(client);
            return;
        case kStateUpdateMessage:
        case kInitialStateMessage:
            NetworkLog(m_DebugLevel, "State update from client %s, through proxy", NetworkAddressText(client).c_str());
            m_Stream.Reset();
            m_Stream.Write(reinterpret_cast<const char*>(message), length);
            MsgStateUpdate(client);
            return;
        case kRequestInitMessage:
            MsgNewConnection(client);
            return;
        default:
            NetworkError(m_DebugLevel, "Unhandled relayed message %d from %s", int(inner), NetworkAddressText(sender).c_str());
            return;
    }
}

void NetworkManager::PeformRPCRelayAll(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, Time timestamp,
                                       const SystemAddress& sender, const BitStream& stream)
{
    NetworkLog(m_DebugLevel, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, NetworkAddressText(sender).c_str());
    if (m_PeerType != kServer)
        return;
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, &stream, HIGH_PRIORITY, sender, timestamp, group);
    if (mode & 4)
        AddRPC(name, GetIndexFromSystemAddress(sender), viewID, group, stream);
}

void NetworkManager::PerformRPCRelaySpecific(const char* name, const BitStream& stream, int player)
{
    const PlayerTable* entry = GetPlayerEntry(player);
    if (entry == nullptr)
    {
        NetworkError(m_DebugLevel, "Couldn't relay RPC call '%s' because the player %d is not connected", name, player);
        return;
    }
    const Time timestamp = RakNet::GetTime();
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
    record.stream = ORLIM_NEW(BitStream, kMemNetwork)();
    // All bits from the start, whatever was read already.
    BitStream source(stream.GetData(), stream.GetNumberOfBytesUsed(), false);
    record.stream->Write(&source, stream.GetNumberOfBitsUsed());
    m_RPCBuffer.push_back(record);
    NetworkInfo(m_DebugLevel, "Added RPC '%s' to buffer.", name.c_str());
}

void NetworkManager::RemoveRPCs(int player, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        BitStream message;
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
        const bool inGroup = (GroupBit(int(it->group)) & groupMask) != 0;
        const bool ofView = viewID == any || it->viewID == viewID;
        const bool ofPlayer = player == -1 || it->sender == player;
        if (inGroup && ofView && ofPlayer)
        {
            NetworkInfo(m_DebugLevel, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                        it->viewID.ToString().c_str(), it->sender, int(it->group));
            ORLIM_DELETE(it->stream, kMemNetwork);
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    NetworkInfo(m_DebugLevel, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::SendRPCBuffer(const PlayerTable& player)
{
    const Time timestamp = RakNet::GetTime();
    for (const RPCMsg& record : m_RPCBuffer)
        if (!SendRPCTo(record.name.c_str(), record.stream, HIGH_PRIORITY, player, &timestamp))
            ErrorString("Couldn't send buffered RPCs to client");
}

void NetworkManager::FreeRPCBuffer()
{
    for (RPCMsg& record : m_RPCBuffer)
        ORLIM_DELETE(record.stream, kMemNetwork);
    m_RPCBuffer.clear();
}

void NetworkManager::RegisterRPC(const char* name, RPCFunction handler)
{
    m_Peer->RegisterAsRemoteProcedureCall(name, handler, this);
}

NetworkViewID NetworkManager::AllocateViewID()
{
    const int needed = m_NetworkViewIDAllocator.ShouldRequestMoreBatches();
    if (m_PeerType == kClient && needed > 0)
    {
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
    if (id == NetworkViewID::GetUnassignedViewID())
        ErrorString("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the minimum "
                    "client NetworkViewID count.");
    NetworkInfo(m_DebugLevel, "Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

void NetworkManager::RPCRequestViewIDBatch(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    const PlayerTable* entry = manager.m_PeerType == kServer ? manager.GetPlayerEntry(parameters->sender) : nullptr;
    if (entry == nullptr || entry->playerIndex == -1)
    {
        NetworkError(manager.m_DebugLevel, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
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
    BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    uint32_t batch;
    if (manager.m_PeerType != kClient || parameters->numberOfBitsOfData < 32 || !in.Read(batch) || parameters->sender != manager.m_ServerAddress)
    {
        NetworkError(manager.m_DebugLevel, "Failed receiving RPC batch index");
        return;
    }
    manager.m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(batch);
    manager.m_NetworkViewIDAllocator.AddRequestedBatches(-1);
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

SystemAddress NetworkManager::GetSystemAddressFromIndex(int player) const
{
    for (const PlayerTable& entry : m_Players)
        if (entry.playerIndex == player)
            return entry.playerAddress;
    return UNASSIGNED_SYSTEM_ADDRESS;
}

void NetworkManager::GetConnections(int* players) const
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        players[i] = m_Players[i].playerIndex;
}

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

void NetworkManager::AddAllNetworkView(NetworkView& view)
{
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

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

void NetworkManager::RemoveNetworkView(NetworkView& view)
{
    RemoveListedNetworkView(view);
    m_AllViews.erase(std::remove(m_AllViews.begin(), m_AllViews.end(), &view), m_AllViews.end());
}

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

void NetworkManager::SetSendingGroupEnabled(int group, bool enabled)
{
    if (enabled)
        m_SendingEnabled |= GroupBit(group);
    else
        m_SendingEnabled &= ~GroupBit(group);
}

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

double NetworkManager::GetTime() const
{
    return double(RakNet::GetTime()) / 1000.0;
}

Time NetworkManager::GetTimestamp() const
{
    return RakNet::GetTime();
}

void NetworkManager::SetMaxConnections(int connections)
{
    if (connections == -1)
        connections = int(m_Players.size());
    if (connections < 0 || connections > 0xFFFF)
        return;
    m_Peer->SetMaximumIncomingConnections((unsigned short)connections);
    m_MaxConnections = connections;
}

bool NetworkManager::IsPasswordProtected() const
{
    return !GetIncomingPassword().empty();
}

std::string NetworkManager::GetIncomingPassword() const
{
    char probe = 0;
    int length = 0;
    m_Peer->GetIncomingPassword(&probe, &length);
    std::string password(size_t(length > 0 ? length : 0), '\0');
    m_Peer->GetIncomingPassword(password.data(), &length);
    return password;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.c_str(), int(password.size()));
}

void NetworkManager::SetMinimumAllocatableViewIDs(int minimum)
{
    m_MinimumAllocatableViewIDs = minimum;
    m_NetworkViewIDAllocator.SetMinimumAvailableViewIDs(minimum);
}

bool NetworkManager::WasViewIdAllocatedByMe(const NetworkViewID& viewID) const
{
    return viewID.IsAllocatedID() && m_NetworkViewIDAllocator.FindOwner(viewID) == m_PlayerID;
}

int NetworkManager::GetNetworkViewIDOwner(const NetworkViewID& viewID) const
{
    return m_NetworkViewIDAllocator.FindOwner(viewID);
}

// Instantiation and destruction on every peer.

namespace
{
    // The network views of a hierarchy: each game object's components in order, then its children, depth first.
    void CollectNetworkViews(Orlim::GameObject& gameObject, std::vector<NetworkView*>& views)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
            if (component != nullptr && component->Is<NetworkView>())
                views.push_back(static_cast<NetworkView*>(component));
        }
        if (Transform* transform = gameObject.QueryComponent<Transform>())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectNetworkViews(*child, views);
    }

    void CollectScripts(Orlim::GameObject& gameObject, std::vector<int>& scripts)
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentClassIDAtIndex(i) == ClassID(VezeVezozazuv))
                scripts.push_back(gameObject.GetComponentPtrAtIndex(i)->GetInstanceID());
        if (Transform* transform = gameObject.QueryComponent<Transform>())
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
                if (Orlim::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    CollectScripts(*child, scripts);
    }

    struct InstantiatePayload
    {
        uint32_t group = 0;
        OrlimGUID guid;
        unsigned char componentIndex = kWholeGameObject;
        Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
        Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        std::vector<NetworkViewID> viewIDs;

        // Both directions; false when reading ran out of bits.
        bool Serialize(BitStream& stream, bool reading)
        {
            BitstreamPacker packer(stream, reading);
            packer.Serialize(group);
            for (uint32_t& word : guid.data)
                packer.Serialize(word);
            packer.Serialize(componentIndex);
            packer.Serialize(position, 0.0f);
            packer.Serialize(rotation, 0.0f);
            uint32_t count = uint32_t(viewIDs.size());
            packer.Serialize(count);
            if (reading)
            {
                // The count is outside input: IDs are taken while bits last, never reserved up front.
                viewIDs.clear();
                for (uint32_t i = 0; i < count && packer.HasReadSucceeded(); ++i)
                {
                    NetworkViewID id;
                    packer.Serialize(id);
                    viewIDs.push_back(id);
                }
            }
            else
                for (NetworkViewID& id : viewIDs)
                    packer.Serialize(id);
            return packer.HasReadSucceeded();
        }
    };
}

int NetworkManager::PlayerOfAddress(const SystemAddress& address) const
{
    if (address == m_Peer->GetInternalID())
        return m_PlayerID;
    return GetIndexFromSystemAddress(address);
}

Object* NetworkManager::Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, uint32_t group)
{
    if (m_PeerType == kDisconnected)
    {
        NetworkError(m_DebugLevel, "Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    Orlim::GameObject* gameObject = dynamic_cast<Orlim::GameObject*>(&prefab);
    Orlim::Component* component = nullptr;
    if (gameObject == nullptr && (component = dynamic_cast<Orlim::Component*>(&prefab)) != nullptr)
        gameObject = component->GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        NetworkError(m_DebugLevel, "The prefab '%s' reference must be a component or game object.", prefab.GetName());
        return nullptr;
    }
    const auto asset = m_PrefabToAsset.find(PPtr<Orlim::GameObject>(gameObject));
    if (asset == m_PrefabToAsset.end())
    {
        NetworkError(m_DebugLevel, "The object %s must be a prefab in the project view.", gameObject->GetName());
        return nullptr;
    }

    InstantiatePayload payload;
    payload.group = group;
    payload.guid = asset->second;
    payload.componentIndex = component != nullptr ? (unsigned char)gameObject->GetComponentIndex(component) : kWholeGameObject;
    payload.position = position;
    payload.rotation = rotation;
    std::vector<NetworkView*> views;
    CollectNetworkViews(*gameObject, views);
    for (size_t i = 0; i < views.size(); ++i)
        payload.viewIDs.push_back(AllocateViewID());

    BitStream stream;
    payload.Serialize(stream, false);
    const NetworkViewID first = payload.viewIDs.empty() ? NetworkViewID::GetUnassignedViewID() : payload.viewIDs[0];
    PerformRPC(kNetworkInstantiateRPCName, kRPCModeAll | kRPCModeBuffered, stream, first, group);
    stream.ResetReadPointer();
    return NetworkInstantiateImpl(stream, m_Peer->GetInternalID(), RakNet::GetTime());
}

Object* NetworkManager::NetworkInstantiateImpl(BitStream& stream, const SystemAddress& sender, Time timestamp)
{
    InstantiatePayload payload;
    if (!payload.Serialize(stream, true))
    {
        NetworkError(m_DebugLevel, "Network.Instantiate from %s ended early and was ignored.", NetworkAddressText(sender).c_str());
        return nullptr;
    }
    const auto prefabEntry = m_AssetToPrefab.find(payload.guid);
    if (prefabEntry == m_AssetToPrefab.end())
    {
        NetworkError(m_DebugLevel, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    Orlim::GameObject* prefab = prefabEntry->second.GetInstanceID() != 0 ? dynamic_cast<Orlim::GameObject*>(&*prefabEntry->second) : nullptr;
    if (prefab == nullptr)
    {
        NetworkError(m_DebugLevel, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* original = prefab;
    if (payload.componentIndex != kWholeGameObject)
    {
        if (payload.componentIndex >= prefab->GetComponentCount())
        {
            NetworkError(m_DebugLevel, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        original = prefab->GetComponentPtrAtIndex(payload.componentIndex);
    }

    TempRemapTable clones;
    Object* clone = InstantiateObject(*original, payload.position, payload.rotation, clones);
    if (clone == nullptr)
        return nullptr;
    Orlim::GameObject* cloneObject = dynamic_cast<Orlim::GameObject*>(clone);
    if (cloneObject == nullptr)
        cloneObject = static_cast<Orlim::Component*>(clone)->GetGameObjectPtr();

    std::vector<NetworkView*> views;
    CollectNetworkViews(*cloneObject, views);
    if (views.size() != payload.viewIDs.size())
        NetworkError(m_DebugLevel, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    for (size_t i = 0; i < views.size() && i < payload.viewIDs.size(); ++i)
        views[i]->SetViewID(payload.viewIDs[i]);
    AwakeAndActivateClonedObjects(clones);

    // Scripts may destroy what they are on: everything is looked up again by ID.
    const int cloneID = clone->GetInstanceID();
    std::vector<int> scripts;
    CollectScripts(*cloneObject, scripts);
    const int senderPlayer = PlayerOfAddress(sender);
    for (int id : scripts)
    {
        VezeVezozazuv* script = dynamic_cast<VezeVezozazuv*>(Object::IDToPointer(id));
        if (script == nullptr)
            continue;
        Orlim::GameObject* owner = script->GetGameObjectPtr();
        if (script->GetInstance() == nullptr)
        {
            if (owner != nullptr)
                DEBUG_LOG_WITH_MODE(Format("Network instantiated object, %s, has a missing script component attached", owner->GetName()),
                                    kLogError, owner->GetInstanceID());
            continue;
        }
        ScriptingMethodMono method = script->FindMethod("OnNetworkInstantiate");
        if (method.IsNull())
            continue;
        NetworkView* view = owner != nullptr ? owner->QueryComponent<NetworkView>() : nullptr;
        BitStream noArguments;
        UnpackAndInvokeRPCMethod(*script, method, noArguments, senderPlayer, view != nullptr ? view->GetViewID() : NetworkViewID(),
                                 timestamp, owner);
    }
    return Object::IDToPointer(cloneID);
}

void NetworkManager::RPCNetworkInstantiate(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    uint32_t group = 0;
    const PlayerTable* entry = manager.GetPlayerEntry(parameters->sender);
    if (!stream.Read(group) || entry == nullptr || (entry->mayReceiveGroups & GroupBit(int(group))) == 0)
    {
        NetworkInfo(manager.m_DebugLevel, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // A client may only make objects under view IDs it was given: otherwise it could take over other players' views.
    if (manager.m_PeerType == kServer)
    {
        InstantiatePayload payload;
        stream.ResetReadPointer();
        if (!payload.Serialize(stream, true))
        {
            NetworkError(manager.m_DebugLevel, "Network.Instantiate from %s ended early and was ignored.", NetworkAddressText(parameters->sender).c_str());
            return;
        }
        for (const NetworkViewID& id : payload.viewIDs)
            if (manager.GetNetworkViewIDOwner(id) != entry->playerIndex)
            {
                NetworkError(manager.m_DebugLevel, "Network.Instantiate from %s names view ID '%s', which it does not own. Call was ignored.",
                             NetworkAddressText(parameters->sender).c_str(), id.ToString().c_str());
                return;
            }
    }
    stream.ResetReadPointer();
    manager.NetworkInstantiateImpl(stream, parameters->sender, parameters->remoteTimestamp);
    stream.ResetReadPointer();
    manager.PeformRPCRelayAll(kNetworkInstantiateRPCName, kRPCModeAll | kRPCModeBuffered, NetworkViewID::GetUnassignedViewID(), group,
                              parameters->remoteTimestamp, parameters->sender, stream);
}

void NetworkManager::DestroyDelayed(const NetworkViewID& viewID)
{
    if (m_DebugLevel > 0)
        LogString(Format("Destroying object with view ID '%s'", viewID.ToString().c_str()));
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    const uint32_t group = uint32_t(view->GetGroup());
    DestroyObjectHighLevel(view->GetGameObjectPtr());
    m_Stream.Reset();
    viewID.Write(m_Stream);
    if (m_PeerType == kClient)
        PerformRPCSpecificTarget(kNetworkDestroy, GetPlayerEntry(0), m_Stream, group);
    else if (m_PeerType == kServer)
        BroadcastRPC(kNetworkDestroy, &m_Stream, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, 0, group);
}

void NetworkManager::RPCNetworkDestroy(RPCParameters* parameters)
{
    NetworkManager& manager = *static_cast<NetworkManager*>(parameters->userData);
    BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    NetworkViewID viewID;
    const PlayerTable* entry = manager.GetPlayerEntry(parameters->sender);
    if (entry == nullptr || !viewID.Read(stream))
    {
        NetworkError(manager.m_DebugLevel, "Ignored a damaged Network.Destroy from %s", NetworkAddressText(parameters->sender).c_str());
        return;
    }
    // A client destroys only its own objects; a client takes the order only from its server.
    if (manager.m_PeerType == kServer && manager.GetNetworkViewIDOwner(viewID) != entry->playerIndex)
    {
        NetworkError(manager.m_DebugLevel, "Network.Destroy of view ID '%s' from %s, who does not own it. Call was ignored.",
                     viewID.ToString().c_str(), NetworkAddressText(parameters->sender).c_str());
        return;
    }
    if (manager.m_PeerType == kClient && parameters->sender != manager.m_ServerAddress)
        return;
    NetworkLog(manager.m_DebugLevel, "Network destroying view ID '%s'", viewID.ToString().c_str());
    uint32_t group = 0;
    if (NetworkView* view = manager.ViewIDToNetworkView(viewID))
    {
        group = uint32_t(view->GetGroup());
        DestroyObjectHighLevel(view->GetGameObjectPtr());
    }
    else
        NetworkError(manager.m_DebugLevel, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (manager.m_PeerType == kServer)
    {
        stream.ResetReadPointer();
        manager.BroadcastRPC(kNetworkDestroy, &stream, HIGH_PRIORITY, parameters->sender, 0, group);
    }
}

bool NetworkManager::IsListed(const NetworkView* view) const
{
    return std::find(m_SyncViews.begin(), m_SyncViews.end(), view) != m_SyncViews.end() ||
           std::find(m_NonSyncViews.begin(), m_NonSyncViews.end(), view) != m_NonSyncViews.end();
}

void NetworkManager::DestroyPlayerObjects(int player)
{
    if (m_PeerType == kClient && player != m_PlayerID)
    {
        NetworkError(m_DebugLevel, "A client can only destroy his own player objects, %d is a remote player", player);
        return;
    }
    NetworkInfo(m_DebugLevel, "Destroying objects belonging to player %d", player);
    bool destroyed = false;
    // Destroying a view takes it (and maybe others) off the lists: walk a copy and skip what has gone.
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
    {
        const std::vector<NetworkView*> views = *list;
        for (NetworkView* view : views)
        {
            if (!IsListed(view))
                continue;
            const NetworkViewID viewID = view->GetViewID();
            if (GetNetworkViewIDOwner(viewID) != player)
                continue;
            DestroyDelayed(viewID);
            destroyed = true;
        }
    }
    if (!destroyed)
        LogString(Format("No objects for the given player ID were deleted %d", player));
}
