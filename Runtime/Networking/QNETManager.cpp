/*
 * Owns the transport's UDP hosts, at most one web socket host, the buses they share and the
 * reactor that services them. Calls name a host by id, which is checked here before the call is
 * passed on to the host. A UDP host has a state: 0 waits to be handed to the reactor, 1 hand-over
 * queued, 3 in service, 2 removal queued. Hand-overs and removals are orders to the reactor, and
 * DispatchHosts collects their results when messages are popped, so they complete only while the
 * caller keeps polling.
 */
#include "Runtime/Networking/QNETManager.h"
#include <atomic>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETLog.h"
#include "Runtime/Networking/QNETReactor.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"
#include "Runtime/Utilities/LogAssert.h"

using namespace QNET;

namespace
{
    // Null means not started; InitializeClass and Cleanup are the two places that set it.
    QNETManager* g_Manager = nullptr;
    const int kMaxHosts = 65534;

    const char kSimulationRefused[] = "network simulation allowed only for editor or developer build or in debug mode only";
}

// A second call without a Cleanup in between does nothing, so its profile is ignored.
void QNETManager::InitializeClass(const QNETGlobalProfile* profile)
{
    if (g_Manager != nullptr)
        return;
    if (profile != nullptr)
        GlobalConfig::Init(*profile);
    else
        GlobalConfig::Init();
    VirtualUserHost::NetworkInitialize();
    // The constructor dereferences GlobalConfig::Get(), so the configuration has to be set up by
    // now.
    g_Manager = ORLIM_NEW(QNETManager, kMemQnet)();
    SetINetwork(g_Manager);
}

void QNETManager::Cleanup()
{
    if (g_Manager == nullptr)
        return;
    // The interface is withdrawn before the object behind it is deleted. The configuration goes
    // last, after the reactor and the hosts.
    SetINetwork(nullptr);
    ORLIM_DELETE(g_Manager, kMemQnet);
    g_Manager = nullptr;
    VirtualUserHost::NetworkCleanup();
    GlobalConfig::Cleanup();
}

QNETManager* QNETManager::Get()
{
    return g_Manager;
}

bool QNETManager::IsStarted()
{
    return g_Manager != nullptr;
}

const char* QNETManager::NotStartedMessage()
{
    return "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";
}

QNETManager::QNETManager()
    : m_Buses(nullptr), m_Reactor(nullptr), m_Threaded(false), m_Table(kMemQnet), m_WsHost(nullptr), m_Waiting(kMemQnet), m_TakeBack(kMemQnet),
      m_Serviced(kMemQnet), m_LastDelivering(0), m_OrdersInFlight(0), m_Discovery(nullptr), m_BroadcastAddresses(), m_BroadcastAddressCount(0),
      m_IncomingPackets(), m_OutgoingPackets()
{
    const QNETGlobalProfile& profile = *GlobalConfig::Get();
    m_Buses = ORLIM_NEW(CommunicationBuses, kMemQnet)(profile);
    m_Reactor = ORLIM_NEW(Reactor, kMemQnet)(profile.ReactorModel);
    // With kPollReactor the work is done inside Update, on the caller's thread; every other model
    // gets the reactor's own thread, started here.
    m_Threaded = profile.ReactorModel != kPollReactor;
    if (m_Threaded)
        m_Reactor->StartThread();
    m_BroadcastAddressCount = GetHostBroadcastAddresses(m_BroadcastAddresses, kMaxBroadcastAddresses);
}

QNETManager::~QNETManager()
{
    // The thread goes first: afterwards nothing else touches the hosts.
    m_Reactor->SetWsHost(nullptr);
    m_Reactor->Stop();
    ORLIM_DELETE(m_Reactor, kMemQnet);
    // The hosts in m_Waiting, m_Serviced and m_TakeBack keep their table slot, so the table alone
    // reaches them all, whatever their state.
    for (VirtualUserHost* host : m_Table)
        if (host != nullptr)
            ORLIM_DELETE(host, kMemQnet);
    if (m_WsHost != nullptr)
        ORLIM_DELETE(m_WsHost, kMemQnet);
    if (m_Discovery != nullptr)
    {
        ORLIM_DELETE(m_Discovery->socket, kMemQnet);
        ORLIM_DELETE(m_Discovery, kMemQnet);
    }
    // The hosts were built with a reference to the buses, so the buses outlive them.
    ORLIM_DELETE(m_Buses, kMemQnet);
}

void QNETManager::Update()
{
    if (m_Threaded)
    {
        ErrorString("This function should be called with kPollReactor model only");
        return;
    }
    m_Reactor->Run();
}

// Hosts.

int QNETManager::AddHost(const QNETHostTopology& topology, const char* ip, uint16_t port, int simulatorMinTimeout, int simulatorMaxTimeout)
{
    // Counts occupied slots, not the table's length. A host under removal still counts, because it
    // keeps its slot until DestroyHost.
    size_t used = 0;
    for (VirtualUserHost* host : m_Table)
        used += host != nullptr;
    if (used >= size_t(kMaxHosts))
    {
        LogFormat(kLogError, "maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    VirtualUserHost* host = ORLIM_NEW(VirtualUserHost, kMemQnet)(topology, *m_Buses);
    // Takes the lowest free id: a table of {A, null, C} gives 1, while a full table of three gives
    // 3 and grows by one below.
    size_t id = 0;
    while (id < m_Table.size() && m_Table[id] != nullptr)
        ++id;
    host->SetId(int(id));
    // The host enters the table only after the checks below, so a failure here has nothing to undo
    // but the host itself.
    if (!host->Init(ip, port))
    {
        ORLIM_DELETE(host, kMemQnet);
        return -1;
    }
    if (simulatorMinTimeout != 0 || simulatorMaxTimeout != 0)
    {
        ORLIM_DELETE(host, kMemQnet);
        ErrorString(kSimulationRefused);
        return -1;
    }
    if (id == m_Table.size())
        m_Table.push_back(host);
    else
        m_Table[id] = host;
    // The state is set before the order is queued, because DispatchHosts decides by it what a
    // returned order meant. When the reactor refuses the order, the host goes back to 0 and
    // DispatchHosts tries again; its id is valid in the meantime.
    host->SetIntState(1);
    if (m_Reactor->AddOrder(host))
        ++m_OrdersInFlight;
    else
    {
        host->SetIntState(0);
        m_Waiting.push_back(host);
    }
    // The reactor's own count, not this side's lists: a host removed while the game reads
    // no events is gone from the reactor, which then sleeps, long before it is gone here.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_Reactor->GetHostCount() == 0)
        m_Reactor->Resume();
    return int(id);
}

int QNETManager::AddWsHost(const QNETHostTopology& topology, const char* ip, uint16_t port)
{
    if (m_WsHost != nullptr)
    {
        ErrorString("web socket server has been already existed");
        return -1;
    }
    VirtualWsUserHost* host = ORLIM_NEW(VirtualWsUserHost, kMemQnet)(topology, *m_Buses);
    if (!host->Init(ip, port))
    {
        ORLIM_DELETE(host, kMemQnet);
        ErrorString("Cannot initialize web socket server");
        return -1;
    }
    // This host has no table slot and needs no order: the reactor gets it directly, and callers
    // reach it by the fixed kWsHostID. The reactor is resumed in any case, since DispatchHosts may
    // have suspended it while there was nothing to service.
    m_WsHost = host;
    m_Reactor->SetWsHost(host);
    m_Reactor->Resume();
    return kWsHostID;
}

// Removes a UDP host in the way its state demands. Only a host the reactor has not been given can
// be deleted on the spot; otherwise it is marked deleted, which makes CheckHost refuse its id, and
// is destroyed when the removal order comes back through DispatchHosts. Until then it keeps its
// table slot, so AddHost cannot hand out the same id.
bool QNETManager::RemoveHost(int hostID)
{
    if (m_Table.empty())
    {
        LogFormat(kLogError, "host id out of bound id {%d} no host exists", hostID);
        return false;
    }
    if (hostID < 0 || size_t(hostID) >= m_Table.size())
    {
        LogFormat(kLogError, "host id out of bound id {%d} max id {%d}", hostID, int(m_Table.size()) - 1);
        return false;
    }
    VirtualUserHost* host = m_Table[hostID];
    if (host == nullptr)
    {
        LogFormat(kLogError, "host id {%d} has been already deleted", hostID);
        return false;
    }
    switch (host->GetIntState())
    {
        // No order for this host is with the reactor, so nothing else can be using it.
        case 0:
            RemoveFrom(m_Waiting, host);
            m_Table[hostID] = nullptr;
            ORLIM_DELETE(host, kMemQnet);
            return true;
        // The hand-over is still with the reactor. The removal waits in m_TakeBack until
        // DispatchHosts has seen that order return and moved the host to state 3.
        case 1:
            host->SetDeleted();
            m_TakeBack.push_back(host);
            return true;
        case 2:
            LogFormat(kLogScriptWarning, "host id {%d} has been already in removed queue, wait for notification please", hostID);
            return false;
        default:
            // State 2 makes DispatchHosts destroy the host when this order returns. If the order
            // is refused, the host goes back to 3 and waits in m_TakeBack for another try.
            host->SetIntState(2);
            host->SetDeleted();
            if (m_Reactor->AddOrder(host))
                ++m_OrdersInFlight;
            else
            {
                host->SetIntState(3);
                m_TakeBack.push_back(host);
            }
            return false;
    }
}

// After true, the caller may dereference m_WsHost for kWsHostID, or m_Table[hostID] for any other
// id, without a further check. A host marked deleted fails here even though its slot is still
// occupied.
bool QNETManager::CheckHost(int hostID) const
{
    if (hostID == kWsHostID)
    {
        if (m_WsHost == nullptr)
            ErrorString("web socket host doesn't exist");
        return m_WsHost != nullptr;
    }
    if (hostID < 0 || size_t(hostID) >= m_Table.size())
    {
        LogFormat(kLogError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostID, int(m_Table.size()));
        return false;
    }
    if (m_Table[hostID] == nullptr || m_Table[hostID]->IsDeleted())
    {
        LogFormat(kLogError, "host id {%d} has been already deleted", hostID);
        return false;
    }
    return true;
}

// For calls that only UDP hosts support: kWsHostID is refused like an unknown host. The error is
// written on failure only, so callers set it to kOk beforehand.
VirtualUserHost* QNETManager::GetUdpHost(int hostID, uint8_t* error) const
{
    if (hostID == kWsHostID || !CheckHost(hostID))
    {
        *error = kWrongHost;
        return nullptr;
    }
    return m_Table[hostID];
}

void QNETManager::RemoveFrom(dynamic_array<VirtualUserHost*>& list, VirtualUserHost* host)
{
    auto it = std::find(list.begin(), list.end(), host);
    if (it != list.end())
        list.erase(it);
}

// Removes a host from the list PopData reads and from the table, which frees its id, then deletes
// it. Called once the reactor has returned the removal order.
void QNETManager::DestroyHost(VirtualUserHost* host)
{
    auto it = std::find(m_Serviced.begin(), m_Serviced.end(), host);
    if (it != m_Serviced.end())
    {
        const size_t index = size_t(it - m_Serviced.begin());
        m_Serviced.erase(it);
        // Keeps m_LastDelivering on the same host, or at least inside the list. With four hosts
        // and m_LastDelivering 2, erasing index 1 moves it to 1, where that host now is; erasing
        // index 3 while it is 3 moves it to 2. In an emptied list it stays 0.
        if (m_LastDelivering > index || m_LastDelivering >= m_Serviced.size())
            m_LastDelivering = m_LastDelivering > 0 ? m_LastDelivering - 1 : 0;
    }
    const int id = host->GetId();
    if (id >= 0 && size_t(id) < m_Table.size() && m_Table[id] == host)
        m_Table[id] = nullptr;
    ORLIM_DELETE(host, kMemQnet);
}

// Moves hosts between this side and the reactor: takes one finished order, then retries the
// hand-overs and removals that are waiting. Returns false, with the reactor suspended, when there
// is no host and no order left to look after.
bool QNETManager::DispatchHosts()
{
    // At most one result is taken per call, so several finished orders need several calls.
    if (VirtualUserHost* done = m_Reactor->GetOrderResult())
    {
        --m_OrdersInFlight;
        if (done->GetIntState() == 2)
            DestroyHost(done);
        else if (done->GetIntState() == 1)
        {
            done->SetIntState(3);
            // A host removed during its hand-over passes through here too. It then has state 3, so
            // the m_TakeBack loop below can queue its removal in this same call.
            m_Serviced.push_back(done);
        }
    }
    // A hand-over or removal still with the reactor keeps it running: suspended, it
    // would never finish.
    if (m_Serviced.empty() && m_Waiting.empty() && m_TakeBack.empty() && m_WsHost == nullptr && m_OrdersInFlight == 0)
    {
        m_Reactor->Suspend();
        return false;
    }
    // The index advances only when the host stays in the list, since erasing moves the next one
    // into its place. Of {A, B}, with A accepted, B is tried next at index 0.
    for (size_t i = 0; i < m_Waiting.size();)
    {
        VirtualUserHost* host = m_Waiting[i];
        host->SetIntState(1);
        if (m_Reactor->AddOrder(host))
        {
            ++m_OrdersInFlight;
            m_Waiting.erase(m_Waiting.begin() + i);
        }
        else
        {
            host->SetIntState(0);
            ++i;
        }
    }
    for (size_t i = 0; i < m_TakeBack.size();)
    {
        VirtualUserHost* host = m_TakeBack[i];
        // A hand-over still under way finishes first.
        if (host->GetIntState() == 1)
        {
            ++i;
            continue;
        }
        // As with the hand-over, the state goes first and is put back if the reactor refuses the
        // order.
        host->SetIntState(2);
        if (m_Reactor->AddOrder(host))
        {
            ++m_OrdersInFlight;
            m_TakeBack.erase(m_TakeBack.begin() + i);
        }
        else
        {
            host->SetIntState(3);
            ++i;
        }
    }
    return true;
}

// Connections and messages.

bool QNETManager::CheckMessageLength(int length, uint8_t* error)
{
    *error = kOk;
    // The length is still signed here, so a negative one is caught by the second test together
    // with 0. Exactly kMaxMessageSize passes.
    if (length > kMaxMessageSize)
    {
        LogFormat(kLogError, "Max message size cannot be greater than %d", kMaxMessageSize);
        *error = kMessageToLong;
        return false;
    }
    if (length <= 0)
    {
        ErrorString("Cannot send message of 0 bytes length");
        *error = kBadMessage;
        return false;
    }
    return true;
}

uint16_t QNETManager::Connect(int hostID, const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    // 0 is returned when no connection could be started for want of a host; the error then holds
    // kWrongHost.
    return host != nullptr ? host->Connect(ip, port, specialConfigID, error) : 0;
}

uint16_t QNETManager::ConnectSockAddr(int hostID, const sockaddr* address, socklen_t length, uint16_t specialConfigID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->ConnectSockAddr(address, length, specialConfigID, error) : 0;
}

uint16_t QNETManager::ConnectWithSimulator(int, const char*, uint16_t, uint16_t, uint8_t*)
{
    ErrorString(kSimulationRefused);
    return 0;
}

bool QNETManager::Disconnect(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    if (!CheckHost(hostID))
    {
        *error = kWrongHost;
        return false;
    }
    if (hostID == kWsHostID)
        return m_WsHost->Disconnect(connectionID, error);
    return m_Table[hostID]->Disconnect(connectionID, error);
}

bool QNETManager::Send(int hostID, uint16_t connectionID, uint8_t channel, const void* data, int length, uint8_t* error)
{
    // Has to come before the casts to size_t below, which would turn a length of -1 into a huge
    // one. It also sets the error to kOk.
    if (!CheckMessageLength(length, error))
        return false;
    if (!CheckHost(hostID))
    {
        *error = kWrongHost;
        return false;
    }
    if (hostID == kWsHostID)
        return m_WsHost->Send(connectionID, channel, data, size_t(length), error);
    return m_Table[hostID]->Send(connectionID, channel, data, size_t(length), error);
}

// Returns the next event of any host and names that host in hostID. The web socket host is asked
// first on every call, so the UDP hosts are read only when it has nothing.
int QNETManager::PopData(int* hostID, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize,
                         uint8_t* error)
{
    if (!DispatchHosts())
        return kNothing;
    if (m_WsHost != nullptr)
    {
        const int kind = m_WsHost->PopData(connectionID, channel, buffer, bufferSize, receivedSize, error);
        if (kind != kNothing)
        {
            *hostID = kWsHostID;
            return kind;
        }
    }
    // One host is drained before the next is read.
    const size_t count = m_Serviced.size();
    // Starts at the host that delivered last and wraps around: with three hosts and
    // m_LastDelivering 2, the order is 2, 0, 1. The index moves on only when another host
    // delivers.
    for (size_t step = 0; step < count; ++step)
    {
        const size_t index = (m_LastDelivering + step) % count;
        VirtualUserHost* host = m_Serviced[index];
        // A host being removed stays in this list until its order returns; its remaining events
        // are not delivered.
        if (host->IsDeleted())
            continue;
        const int kind = host->PopData(connectionID, channel, buffer, bufferSize, receivedSize, error);
        if (kind != kNothing)
        {
            m_LastDelivering = index;
            *hostID = host->GetId();
            return kind;
        }
    }
    return kNothing;
}

int QNETManager::PopDataFromHost(int hostID, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize,
                                 uint8_t* error)
{
    // Called for its effect, so that a caller who polls single hosts still gets hand-overs and
    // removals completed. The result is not needed, since CheckHost reports a missing host.
    DispatchHosts();
    if (!CheckHost(hostID))
    {
        *error = kWrongHost;
        return kNothing;
    }
    if (hostID == kWsHostID)
        return m_WsHost->PopData(connectionID, channel, buffer, bufferSize, receivedSize, error);
    // A host not yet handed to the reactor has nothing to read.
    VirtualUserHost* host = m_Table[hostID];
    // CheckHost has already turned away hosts marked deleted, so this leaves out those in state 0
    // or 1.
    if (host->GetIntState() != 3)
        return kNothing;
    return host->PopData(connectionID, channel, buffer, bufferSize, receivedSize, error);
}

// The data is handed over once, here. SendMulticast then names one connection per call and carries
// no data, and FinishSendMulticast ends the series.
bool QNETManager::StartSendMulticast(int hostID, uint8_t channel, const void* data, int length, uint8_t* error)
{
    if (!CheckMessageLength(length, error))
        return false;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->StartSendMulticast(channel, data, size_t(length), error);
}

bool QNETManager::SendMulticast(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->SendMulticast(connectionID, error);
}

bool QNETManager::FinishSendMulticast(int hostID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->FinishSendMulticast(error);
}

// Statistics.

uint32_t QNETManager::GetCurrentIncomingMessageAmount() const { return VirtualUserHost::GetTotalIncomingMessages(); }
uint32_t QNETManager::GetCurrentOutgoingMessageAmount() const { return VirtualUserHost::GetTotalOutgoingMessages(); }

// Like the other statistics of a connection, returns 0 when the host is unknown, so only the error
// tells that from a measured 0.
uint32_t QNETManager::GetCurrentRtt(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->GetCurrentRtt(connectionID, error) : 0;
}

uint32_t QNETManager::GetPacketSentRate(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->GetPacketSentRate(connectionID, error) : 0;
}

uint32_t QNETManager::GetPacketReceivedRate(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->GetPacketReceivedRate(connectionID, error) : 0;
}

uint32_t QNETManager::GetRemotePacketReceivedRate(int hostID, uint16_t connectionID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->GetRemotePacketReceivedRate(connectionID, error) : 0;
}

int32_t QNETManager::GetRemoteDelayTimeMS(int hostID, uint16_t connectionID, uint32_t remoteTime, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->GetRemoteDelayTimeMS(connectionID, remoteTime, error) : 0;
}

int QNETManager::GetNetIOTimeuS() const
{
    // Milliseconds to whole microseconds, with the fraction dropped: 0.0125 ms gives 12.
    return int(m_Reactor->GetNetIOTimeMS() * 1000.0);
}

uint32_t QNETManager::GetNetworkTimestamp() const
{
    // The 32-bit millisecond count wraps after about 49.7 days, so two stamps are compared by
    // their unsigned difference, not by which is larger.
    return GetCurrentTimeStamp();
}

bool QNETManager::GetConnectionInfo(int hostID, uint16_t connectionID, char* address, size_t addressSize, int* port, uint64_t* network,
                                    uint16_t* peerRelaySlot, uint8_t* error)
{
    *error = kOk;
    // Tested ahead of GetUdpHost, which would report kWrongHost: the web socket host may well
    // exist, but this call does not apply to it.
    if (hostID == kWsHostID)
    {
        *error = kWrongOperation;
        return false;
    }
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->GetConnectionInfo(connectionID, address, addressSize, port, network, peerRelaySlot, error);
}

// Direction 0 is incoming and 1 outgoing; any other value changes nothing. The value replaces the
// stored number and is not added to it.
void QNETManager::SetPacketStat(int direction, int packetType, int value)
{
    if (packetType < 0 || packetType > 254)
        return;
    if (direction == 0)
        m_IncomingPackets[packetType] = value;
    else if (direction == 1)
        m_OutgoingPackets[packetType] = value;
}

int QNETManager::GetCurrentPacketCountIncoming(int packetType) const
{
    // The same range as in SetPacketStat; a type outside 0 to 254 reads as 0.
    return packetType >= 0 && packetType <= 254 ? m_IncomingPackets[packetType] : 0;
}

int QNETManager::GetCurrentPacketCountOutgoing(int packetType) const
{
    return packetType >= 0 && packetType <= 254 ? m_OutgoingPackets[packetType] : 0;
}

void QNETManager::ClearCurrentPacketCount()
{
    memset(m_IncomingPackets, 0, sizeof(m_IncomingPackets));
    memset(m_OutgoingPackets, 0, sizeof(m_OutgoingPackets));
}

// Relay and broadcast credentials.

void QNETManager::ConnectAsNetworkHost(int hostID, const char* relayIP, uint16_t relayPort, uint64_t networkID, uint64_t sourceID,
                                       uint16_t nodeID, uint8_t* error)
{
    *error = kOk;
    if (hostID == kWsHostID || hostID < 0 || size_t(hostID) >= m_Table.size() || m_Table[hostID] == nullptr || m_Table[hostID]->IsDeleted())
    {
        ErrorString("Host doesn't exist");
        *error = kWrongChannel;
        return;
    }
    m_Table[hostID]->ConnectAsNetworkHost(relayIP, relayPort, networkID, sourceID, nodeID, error);
}

void QNETManager::DisconnectNetworkHost(int hostID, uint8_t* error)
{
    *error = kOk;
    if (VirtualUserHost* host = GetUdpHost(hostID, error))
        host->DisconnectNetworkHost(error);
}

int QNETManager::PopRelayHostData(int hostID, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr ? host->PopRelayHostData(error) : kNothing;
}

void QNETManager::SetBroadcastCredentials(int hostID, uint32_t key, uint32_t version, uint32_t subversion, uint8_t* error)
{
    *error = kOk;
    if (VirtualUserHost* host = GetUdpHost(hostID, error))
        host->SetBroadcastCredentials(key, version, subversion);
}

uint16_t QNETManager::ConnectToNetworkPeer(int hostID, const char* relayIP, uint16_t relayPort, uint16_t specialConfigID, uint16_t peerRelaySlot,
                                           float burstFactor, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint32_t byteRate,
                                           uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    // networkID is passed ahead of burstFactor, the reverse of this function's own parameters. An
    // integer and a float convert into each other implicitly, so a mix-up here need not stop the
    // build.
    return host != nullptr ? host->ConnectToNetworkPeer(relayIP, relayPort, specialConfigID, peerRelaySlot, networkID, burstFactor, sourceID, nodeID,
                                                        byteRate, error)
                           : 0;
}

// Builds the discovery packet and lets the reactor's thread send it. The socket and its record are
// created on the first call and kept for later ones; after that, the record's state decides who
// may touch it, and this function fills it only while it is idle.
bool QNETManager::StartBroadcastDiscovery(int hostID, int broadcastPort, int key, int version, int subversion, const void* payload, int length,
                                          int intervalMS, uint8_t* error)
{
    *error = kOk;
    // Ports 1 to 65534 pass. The three numbers arrive signed and are written as unsigned, so
    // negative ones are refused.
    if (broadcastPort <= 0 || broadcastPort >= 0xFFFF || key < 0 || version < 0 || subversion < 0)
    {
        ErrorString("check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF");
        *error = kWrongOperation;
        return false;
    }
    VirtualUserHost* host = GetUdpHost(hostID, error);
    if (host == nullptr)
        return false;
    if (m_BroadcastAddressCount <= 0)
    {
        ErrorString("By some reason host doesn't have broadcast addreses");
        *error = kWrongOperation;
        return false;
    }
    // A missing payload is allowed and sends the bare header.
    if (payload == nullptr || length < 0)
        length = 0;
    const int maxPacket = GlobalConfig::Get()->MaxPacketSize;
    if (length > maxPacket - int(kBroadcastHeaderSize))
    {
        ErrorString("Broadcast message is too long to be sent");
        *error = kMessageToLong;
        return false;
    }
    if (m_Discovery == nullptr)
    {
        LocalBroadcastDiscoveryHost* record = ORLIM_NEW(LocalBroadcastDiscoveryHost, kMemQnet)();
        record->socket = ORLIM_NEW(UdpSocket, kMemQnet)();
        const char* failure = nullptr;
        if (!record->socket->Open(nullptr, 0))
            failure = "Cannot open broadcasting socket";
        else if (!record->socket->SetBroadcast())
            failure = "Cannot set broadcast option for socket";
        // m_Discovery is still null at this point, so after a failure the next call starts again
        // with a new socket.
        if (failure != nullptr)
        {
            ErrorString(failure);
            ORLIM_DELETE(record->socket, kMemQnet);
            ORLIM_DELETE(record, kMemQnet);
            *error = kNoResources;
            return false;
        }
        m_Discovery = record;
        // Needed once per record: later starts reuse it, and the reactor learns of them through
        // the state.
        m_Reactor->SetBroadcastDiscovery(record, m_BroadcastAddresses, m_BroadcastAddressCount);
    }
    if (m_Discovery->GetState() != kDiscoveryIdle)
    {
        ErrorString("Broadcast discovery has been already running. Stop discovery first before repeat this call");
        *error = kWrongOperation;
        return false;
    }
    // The thread reads none of this while the record is idle.
    LocalBroadcastDiscoveryHost& record = *m_Discovery;
    // Stored in network byte order, as a socket address needs it.
    record.port = htons(uint16_t(broadcastPort));
    record.lastSendTime = GetCurrentTimeStamp();
    // A negative interval becomes 0 instead of a huge unsigned value.
    record.interval = uint32_t(std::max(0, intervalMS));
    // Bytes 0, 1 and 9 to 40 of the header are not written below and keep the zero they are filled
    // with here.
    record.packet.resize_initialized(kBroadcastHeaderSize + size_t(length), uint8_t(0));
    uint8_t* packet = record.packet.data();
    packet[2] = kBroadcastDiscovery;
    // The port announced is that of the given host, not of the socket that sends the broadcast, so
    // a receiver learns where the host itself can be reached.
    WriteU16(packet + 3, host->GetHost()->GetPort());
    WriteU32(packet + 5, uint32_t(key));
    WriteU32(packet + 41, uint32_t(version));
    WriteU32(packet + 45, uint32_t(subversion));
    if (length > 0)
        memcpy(packet + kBroadcastHeaderSize, payload, size_t(length));
    record.packetLength = uint16_t(kBroadcastHeaderSize + size_t(length));
    // Comes last, with release order: a thread that reads the running state with acquire order
    // also sees the port, interval and packet written above.
    record.state.store(kDiscoveryRunning, std::memory_order_release);
    return true;
}

void QNETManager::StopBroadcastDiscovery()
{
    if (m_Discovery == nullptr)
    {
        ErrorString("Broadcasting socket doesn't exist");
        return;
    }
    // Only a running discovery is asked to stop; an idle one, or one already asked, is left as it
    // is. The exchange writes the state it found into this variable when it fails, which is why it
    // is a local copy.
    uint32_t running = kDiscoveryRunning;
    m_Discovery->state.compare_exchange_strong(running, kDiscoveryStopRequested, std::memory_order_acq_rel);
}

bool QNETManager::IsBroadcastDiscoveryRunning() const
{
    // A requested stop still counts as running until the state is idle again, and
    // StartBroadcastDiscovery refuses to start for just as long.
    return m_Discovery != nullptr && m_Discovery->GetState() != kDiscoveryIdle;
}

void QNETManager::SetBroadcastAddresses(const uint32_t* addresses, int count)
{
    // A negative count becomes 0, and addresses past kMaxBroadcastAddresses are dropped. With a
    // count of 0, StartBroadcastDiscovery fails with kWrongOperation.
    m_BroadcastAddressCount = std::max(0, std::min(count, int(kMaxBroadcastAddresses)));
    for (int i = 0; i < m_BroadcastAddressCount; ++i)
        m_BroadcastAddresses[i] = addresses[i];
}

bool QNETManager::GetBroadcastConnectionInfo(int hostID, char* address, size_t addressSize, int* port, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->GetBroadcastConnectionInfo(address, addressSize, port, error);
}

bool QNETManager::GetBroadcastConnectionMessage(int hostID, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error)
{
    *error = kOk;
    VirtualUserHost* host = GetUdpHost(hostID, error);
    return host != nullptr && host->GetBroadcastConnectionMessage(buffer, bufferSize, receivedSize, error);
}
