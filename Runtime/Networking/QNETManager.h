#pragma once

// The transport's one entry point for scripts: starts and stops it, keeps the
// table of hosts (UDP hosts by ID, the WebSocket host as 65534), hands hosts to
// the reactor and takes them back, forwards every operation to its host and
// merges the hosts' events into one stream. Main thread only.

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include "Runtime/Interfaces/INetwork.h"
#include "Runtime/Utilities/dynamic_array.h"

class QNETHostTopology;
struct QNETGlobalProfile;

namespace QNET
{
    struct LocalBroadcastDiscoveryHost;
    class Reactor;
    class VirtualUserHost;
    class VirtualWsUserHost;
    struct CommunicationBuses;
}

class QNETManager : public INetwork
{
public:
    static const int kWsHostID = 65534;
    static const int kMaxMessageSize = 65527;

    // Starts the transport with the profile, or the defaults when null; once only.
    static void InitializeClass(const QNETGlobalProfile* profile);
    static void Cleanup();
    // Null before the transport is started: the bindings raise then.
    static QNETManager* Get();
    static bool IsStarted();
    static const char* NotStartedMessage();

    // One reactor pass on this thread, for the poll model.
    void Update();

    int AddHost(const QNETHostTopology& topology, const char* ip, uint16_t port, int simulatorMinTimeout, int simulatorMaxTimeout);
    int AddWsHost(const QNETHostTopology& topology, const char* ip, uint16_t port);
    bool RemoveHost(int hostID);
    bool CheckHost(int hostID) const;
    // The host behind an ID, or null: for its port and other figures.
    QNET::VirtualUserHost* GetVirtualUserHost(int hostID) const
    {
        return hostID >= 0 && size_t(hostID) < m_Table.size() ? m_Table[hostID] : nullptr;
    }
    QNET::VirtualWsUserHost* GetWsHost() const { return m_WsHost; }

    uint16_t Connect(int hostID, const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error);
    uint16_t ConnectSockAddr(int hostID, const sockaddr* address, socklen_t length, uint16_t specialConfigID, uint8_t* error);
    uint16_t ConnectWithSimulator(int hostID, const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error);
    bool Disconnect(int hostID, uint16_t connectionID, uint8_t* error);
    bool Send(int hostID, uint16_t connectionID, uint8_t channel, const void* data, int length, uint8_t* error);
    int PopData(int* hostID, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);
    int PopDataFromHost(int hostID, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize,
                        uint8_t* error);

    bool StartSendMulticast(int hostID, uint8_t channel, const void* data, int length, uint8_t* error);
    bool SendMulticast(int hostID, uint16_t connectionID, uint8_t* error);
    bool FinishSendMulticast(int hostID, uint8_t* error);

    uint32_t GetCurrentIncomingMessageAmount() const;
    uint32_t GetCurrentOutgoingMessageAmount() const;
    uint32_t GetCurrentRtt(int hostID, uint16_t connectionID, uint8_t* error);
    uint32_t GetPacketSentRate(int hostID, uint16_t connectionID, uint8_t* error);
    uint32_t GetPacketReceivedRate(int hostID, uint16_t connectionID, uint8_t* error);
    uint32_t GetRemotePacketReceivedRate(int hostID, uint16_t connectionID, uint8_t* error);
    int32_t GetRemoteDelayTimeMS(int hostID, uint16_t connectionID, uint32_t remoteTime, uint8_t* error);
    int GetNetIOTimeuS() const;
    uint32_t GetNetworkTimestamp() const;
    bool GetConnectionInfo(int hostID, uint16_t connectionID, char* address, size_t addressSize, int* port, uint64_t* network,
                           uint16_t* peerRelaySlot, uint8_t* error);

    void SetPacketStat(int direction, int packetType, int value);
    int GetCurrentPacketCountIncoming(int packetType) const;
    int GetCurrentPacketCountOutgoing(int packetType) const;
    void ClearCurrentPacketCount();

    void ConnectAsNetworkHost(int hostID, const char* relayIP, uint16_t relayPort, uint64_t networkID, uint64_t sourceID, uint16_t nodeID,
                              uint8_t* error);
    void DisconnectNetworkHost(int hostID, uint8_t* error);
    int PopRelayHostData(int hostID, uint8_t* error);
    void SetBroadcastCredentials(int hostID, uint32_t key, uint32_t version, uint32_t subversion, uint8_t* error);
    uint16_t ConnectToNetworkPeer(int hostID, const char* relayIP, uint16_t relayPort, uint16_t specialConfigID, uint16_t peerRelaySlot,
                                  float burstFactor, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint32_t byteRate, uint8_t* error);

    // LAN discovery: the host's port and the credentials, sent to every broadcast address at the interval.
    bool StartBroadcastDiscovery(int hostID, int broadcastPort, int key, int version, int subversion, const void* payload, int length,
                                 int intervalMS, uint8_t* error);
    void StopBroadcastDiscovery();
    bool IsBroadcastDiscoveryRunning() const;
    // The addresses discovery sends to (host byte order), gathered from the interfaces at start.
    void SetBroadcastAddresses(const uint32_t* addresses, int count);
    static const int kMaxBroadcastAddresses = 16;
    bool GetBroadcastConnectionInfo(int hostID, char* address, size_t addressSize, int* port, uint8_t* error);
    bool GetBroadcastConnectionMessage(int hostID, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);

    // Made by InitializeClass only.
    QNETManager();
    ~QNETManager();

private:

    QNET::VirtualUserHost* GetUdpHost(int hostID, uint8_t* error) const;
    // The manager's own size limits of a message, before the host's.
    static bool CheckMessageLength(int length, uint8_t* error);
    // Collects one finished order; false when nothing is left to read.
    bool DispatchHosts();
    void DestroyHost(QNET::VirtualUserHost* host);
    static void RemoveFrom(dynamic_array<QNET::VirtualUserHost*>& list, QNET::VirtualUserHost* host);

    QNET::CommunicationBuses* m_Buses;
    QNET::Reactor* m_Reactor;
    bool m_Threaded;
    dynamic_array<QNET::VirtualUserHost*> m_Table;
    QNET::VirtualWsUserHost* m_WsHost;
    dynamic_array<QNET::VirtualUserHost*> m_Waiting;
    dynamic_array<QNET::VirtualUserHost*> m_TakeBack;
    dynamic_array<QNET::VirtualUserHost*> m_Serviced;
    size_t m_LastDelivering;
    // Orders queued to the reactor and not yet collected: their hosts are in no list.
    int m_OrdersInFlight;
    QNET::LocalBroadcastDiscoveryHost* m_Discovery;
    uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses];
    int m_BroadcastAddressCount;
    int m_IncomingPackets[255];
    int m_OutgoingPackets[255];
};
