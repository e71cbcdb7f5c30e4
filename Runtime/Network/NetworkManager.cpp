// One class, several source files: NetworkManager's object, its lifetime, the frame's update and the peer's settings are here,
// its other members beside it in NetworkManager*.cpp.

#include "Runtime/Network/NetworkManager.h"
#include <algorithm>
#include <thread>
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManagerProtocol.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Network/Utility/Ping.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace RakNet;
using namespace NetworkProtocol;

namespace
{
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
    // The handlers are static members, so each registration carries this pointer along. The peer
    // must therefore not outlive the manager, and both teardown paths delete it.
    m_Peer->RegisterAsRemoteProcedureCall(kReceiveViewIDBatch, &RPCReceiveViewIDBatch, this);
    m_Peer->RegisterAsRemoteProcedureCall(kRequestViewIDBatch, &RPCRequestViewIDBatch, this);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkInstantiateRPCName, &RPCNetworkInstantiate, this);
    m_Peer->RegisterAsRemoteProcedureCall(kNetworkDestroy, &RPCNetworkDestroy, this);
    NetworkView::RegisterKnownRPCs(*this);
    m_Peer->SetOccasionalPing(true);
    m_NetworkViewIDAllocator.Clear(kDefaultBatchSize, m_MinimumAllocatableViewIDs, 0, -1);
    // Runs last, once the peer, its handlers and the allocator exist, so a new manager starts from
    // the state a disconnect leaves.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // Pings and the tester stop before the peer is touched. Disconnect still needs a live peer, so
    // deleting it comes last, and the null test skips a peer that is already gone.
    StopPings();
    DestroyConnectionTester();
    if (m_Peer != nullptr)
    {
        Disconnect(0, true);
        ORLIM_DELETE(m_Peer, kMemNetwork);
    }
}

void NetworkManager::MainThreadCleanup()
{
    StopPings();
    DestroyConnectionTester();
    if (m_Peer != nullptr)
    {
        // Quietly: scripts are going away with the manager.
        m_PeerType = kDisconnected;
        // With the type already cleared, Disconnect sees a manager that is neither server nor
        // client.
        Disconnect(0, true);
        ORLIM_DELETE(m_Peer, kMemNetwork);
    }
    GlobalGameManager::MainThreadCleanup();
}

// Only these three fields are saved. The strings are the keys in the serialized data, so renaming
// one loses the stored value. The reverse map m_PrefabToAsset is not saved; AwakeFromLoad rebuilds
// it.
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
    // Loading fills m_AssetToPrefab directly, so the setter is run here for its reverse map. It
    // gets a copy because it assigns its argument to that same member.
    SetAssetToPrefab(AssetToPrefab(m_AssetToPrefab));
}

void NetworkManager::SetAssetToPrefab(const AssetToPrefab& map)
{
    m_AssetToPrefab = map;
    m_PrefabToAsset.clear();
    // A prefab listed under two GUIDs keeps the later one in map order: with A before B, both
    // naming P, P ends up mapped to B.
    for (const auto& entry : m_AssetToPrefab)
        m_PrefabToAsset[entry.second] = entry.first;
}

void NetworkManager::NetworkOnApplicationQuit()
{
    // A quit a script cancelled leaves the game connected.
    const InputManager* input = GetInputManagerPtr();
    // Without an input manager nothing is torn down either.
    if (input == nullptr || !input->ShouldQuit())
        return;
    // Disconnects with a 100 ms timeout where the teardown paths use 0, then puts the view ID
    // minimum, NAT, facilitator, tester and proxy settings back to their constructor values. The
    // loaded send rate and debug level stay as they are.
    Disconnect(100, true);
    SetMinimumAllocatableViewIDs(100);
    SetUseNat(false);
    m_FacilitatorAddress = SystemAddress(uint32_t(0), uint16_t(kFacilitatorPort));
    m_ConnTesterAddress = SystemAddress(uint32_t(0), uint16_t(kConnectionTesterPort));
    DestroyConnectionTester();
    m_ConnTesterStatus = -1;
    m_MaxConnections = 0;
    m_PingThread.WaitForExit(false);
    m_ProxyAddress = SystemAddress(uint32_t(0), uint16_t(10746));
    m_UseProxy = false;
    m_ProxyPassword.clear();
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
    // Levels outside 1 to 4 fall back to entry 0, whose zeros mean no simulation. Level 4 gives
    // 56000 bits per second, a ping of 150 and a variance of 100.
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
        // The negative test must come first, because the cast would turn -1 into a huge index. The
        // player argument is used only on a server; otherwise the server's address chosen above
        // stands.
        if (player < 0 || size_t(player) >= m_Players.size())
            return text;
        address = m_Players[size_t(player)].playerAddress;
        text = Format("Player %d\n", player);
    }
    RakNetStatistics statistics;
    // Returns a fresh empty string so that the "Player" heading built above is not handed out
    // without statistics behind it.
    if (!m_Peer->GetStatistics(address, statistics))
        return std::string();
    char buffer[kMaximumStatisticsText];
    StatisticsToString(statistics, buffer, kMaximumStatisticsText, 1, GetTime());
    return text + buffer;
}

std::string NetworkManager::GetExternalIP() const
{
    // The condition groups as (client or no players) ? server : first player. The empty test also
    // keeps front() from being called on an empty table.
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
    // An inactive peer reports 0 instead of being asked for its address.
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
    // The sink is called without a null test, so SetScriptMessageSink must be given a real
    // function.
    m_ScriptMessageSink(message, data);
}

void NetworkManager::SendToAll(const MessageIdentifier& message, int parameter)
{
    MessageData data;
    data.SetInt(parameter);
    m_ScriptMessageSink(message, data);
}

// One frame in fixed order: take the first packet, check the NAT wait, tester and ping queue, then
// handle packets and send view states. Pausing the message queue stops only the receiving;
// timeouts, pings and view states carry on.
void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    if (m_MessageQueueRunning)
        m_Packet = m_Peer->ReceiveIgnoreRPC();

    // Times are in seconds here. The flag is cleared before the message goes out, so one wait
    // reports one failure.
    if (m_PingingTargets && double(RakNet::GetTime()) / 1000.0 - m_PingStartTime > kPingAnswerWait)
    {
        m_PingingTargets = false;
        ErrorString("Unable to connect internally to NAT target(s), no response.");
        SendToAll(kConnectionAttemptFailed, -5);
    }
    if (m_ConnTester != nullptr)
        m_ConnTesterStatus = m_ConnTester->Update(m_Peer->IsActive() ? m_Peer->GetInternalID().port : 0, m_DebugLevel);
    // Starts at most one ping a frame, and only when the previous one has finished, which keeps
    // them in queue order.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        Ping* next = m_PingQueue.front();
        m_PingQueue.pop_front();
        // The finished thread is waited for before the same Thread object is run again.
        m_PingThread.WaitForExit(false);
        m_PingThread.SetPriority(kNormalPriority);
        m_PingThread.Run(&Ping::PingImpl, next);
    }

    ProcessReceivedPackets();
    if (m_Peer->IsActive())
        SendViewStates();
    std::this_thread::yield();
}

// Expects NetworkUpdate to have put the first packet, or null, in m_Packet. The handlers read that
// member, so it must stay set until they return.
void NetworkManager::ProcessReceivedPackets()
{
    while (m_Packet != nullptr)
    {
        // An empty packet has no ID byte and is given 0xFF instead of reading past its data.
        unsigned char id = m_Packet->length > 0 ? m_Packet->data[0] : 0xFF;
        // A timestamped message carries its real ID after the timestamp header. One too short to
        // hold that byte keeps ID_TIMESTAMP.
        if (id == ID_TIMESTAMP)
            id = m_Packet->length >= unsigned(kTimestampHeaderSize) + 1 ? m_Packet->data[kTimestampHeaderSize] : (unsigned char)ID_TIMESTAMP;
        MasterServerInterface* masterServer = GetMasterServerInterfacePtr();
        // Packets from the master server's address go to its interface and never reach
        // ProcessPacket.
        if (masterServer != nullptr && m_Packet->systemAddress == masterServer->GetMasterServerAddress())
            masterServer->ProcessPacket(*m_Packet);
        else
            ProcessPacket(id);
        // The packet goes back to the peer here, so no handler may keep a pointer into its data.
        // Clearing the member avoids leaving it dangling when the loop breaks.
        m_Peer->DeallocatePacket(m_Packet);
        m_Packet = nullptr;
        // A handler may have paused the queue. The remaining packets then stay with the peer until
        // it runs again.
        if (!m_MessageQueueRunning)
            break;
        m_Packet = m_Peer->ReceiveIgnoreRPC();
    }
}

void NetworkManager::SendViewStates()
{
    const double now = double(RakNet::GetTime()) / 1000.0;
    // The rate test comes first so a rate of 0 never divides; it turns sending off. At 15 per
    // second the gap is about 0.067 s. Returning for an empty table leaves m_LastSendTime alone,
    // so the first player to join need not wait out an interval.
    if (!(m_Sendrate > 0.0f && now > 1.0 / m_Sendrate + m_LastSendTime) || m_Players.empty())
        return;
    const SystemAddress own = m_Peer->GetInternalID();
    // A view's script may destroy or unlist views while it packs: walk their IDs and skip what has gone.
    std::vector<int> views;
    views.reserve(m_SyncViews.size());
    for (const NetworkView* view : m_SyncViews)
        views.push_back(view->GetInstanceID());
    for (int viewID : views)
    {
        NetworkView* view = dynamic_cast<NetworkView*>(Object::IDToPointer(viewID));
        // The ID lookup catches destroyed views and the list search catches views that are alive
        // but no longer synchronised. The pointer is tested before it is used for the group check.
        if (view == nullptr || std::find(m_SyncViews.begin(), m_SyncViews.end(), view) == m_SyncViews.end() || !MaySend(view->GetGroup()))
            continue;
        if (m_PeerType == kClient)
        {
            // A client sends only the views it owns, and only to the server. The server sends
            // every listed view, which is how one client's state reaches the others.
            if (view->GetOwnerAddress() == own)
                view->Send(m_ServerAddress, false);
        }
        else if (m_PeerType == kServer)
            view->SendToAllButOwner();
    }
    // Stores the time taken at the start, so the interval runs from start to start and packing
    // time does not lengthen it.
    m_LastSendTime = now;
}

double NetworkManager::GetTime() const
{
    // Milliseconds to seconds: 2500 becomes 2.5. The RakNet qualifier is needed, since a plain
    // GetTime() here would call this method again.
    return double(RakNet::GetTime()) / 1000.0;
}

Time NetworkManager::GetTimestamp() const
{
    // The raw millisecond clock, unlike GetTime, for use as a packet timestamp.
    return RakNet::GetTime();
}

void NetworkManager::SetMaxConnections(int connections)
{
    // -1 stands for the current number of players, so with 3 connected the limit becomes 3.
    if (connections == -1)
        connections = int(m_Players.size());
    // The peer takes an unsigned short, so 65536 would wrap to 0. Values out of range are ignored
    // and the old limit stays.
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
    // An empty password is passed as null with length 0. The length goes along explicitly, so
    // embedded zero bytes count.
    m_Peer->SetIncomingPassword(password.empty() ? nullptr : password.c_str(), int(password.size()));
}
