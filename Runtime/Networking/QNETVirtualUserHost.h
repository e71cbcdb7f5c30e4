#pragma once

// The script-facing half of one UDP host: the connection slots as scripts see
// them, the queues to the network half, and the reading of received events.
// Everything here runs on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETConnection.h"
#include "Runtime/Utilities/RepeatedFault.h"

class QNETHostTopology;
struct QNETQosKind;

namespace QNET
{
    class Host;
    struct CommunicationBuses;
    struct NetBuffer;

    class VirtualUserHost
    {
    public:
        VirtualUserHost(const QNETHostTopology& topology, CommunicationBuses& buses);
        ~VirtualUserHost();

        // Process-wide: once per process, and the message totals of every host.
        static void NetworkInitialize();
        static void NetworkCleanup();
        static void ResetStatistic();
        static uint32_t GetTotalIncomingMessages();
        static uint32_t GetTotalOutgoingMessages();
        static void AddTotalIncomingMessages(uint32_t count);
        static int MaxHeaderSize() { return 18; }
        // A send refused for a full queue is said once per this many milliseconds, with
        // the count of refusals since the last line.
        static const uint32_t kRefusalReportInterval = 10000;
        static void SetRefusalReportInterval(uint32_t milliseconds);

        // True when the socket is open.
        bool Init(const char* ip, uint16_t port);

        // Connection ID, or 0 with the error set.
        // Without the hand-over the slot stays claimed for the caller to finish.
        uint16_t Connect(const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error, bool handOver = true);
        // Through a relay server: the connection first obtains its relay slots, then shakes hands
        // with the peer through the relay, its sending capped at the byte rate.
        uint16_t ConnectToNetworkPeer(const char* relayIP, uint16_t relayPort, uint16_t specialConfigID, uint16_t peerRelaySlot, uint64_t networkID,
                                      float burstFactor, uint64_t sourceID, uint16_t nodeID, uint32_t byteRate, uint8_t* error);
        uint16_t ConnectSockAddr(const sockaddr* address, socklen_t length, uint16_t specialConfigID, uint8_t* error);
        bool Disconnect(uint16_t connectionID, uint8_t* error);
        bool Send(uint16_t connectionID, uint8_t channel, const void* data, size_t length, uint8_t* error);
        // One of the event kinds: data, connect, disconnect, nothing.
        int PopData(uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);

        // One message to many connections of the default configuration, sharing its buffers.
        bool StartSendMulticast(uint8_t channel, const void* data, size_t length, uint8_t* error);
        bool SendMulticast(uint16_t connectionID, uint8_t* error);
        bool FinishSendMulticast(uint8_t* error);

        // Figures of a connected connection; error 2 otherwise.
        uint32_t GetCurrentRtt(uint16_t connectionID, uint8_t* error);
        uint32_t GetPacketSentRate(uint16_t connectionID, uint8_t* error);
        uint32_t GetPacketReceivedRate(uint16_t connectionID, uint8_t* error);
        uint32_t GetRemotePacketReceivedRate(uint16_t connectionID, uint8_t* error);
        int32_t GetRemoteDelayTimeMS(uint16_t connectionID, uint32_t remoteTime, uint8_t* error);
        bool GetConnectionInfo(uint16_t connectionID, char* address, size_t addressSize, int* port, uint64_t* network, uint16_t* peerRelaySlot,
                               uint8_t* error);

        // Registration of this host with a relay server.
        void ConnectAsNetworkHost(const char* relayIP, uint16_t relayPort, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint8_t* error);
        void DisconnectNetworkHost(uint8_t* error);
        // Connect once registered, disconnect once the registration ended, else nothing.
        int PopRelayHostData(uint8_t* error);
        const RelayNetworkHost& GetRelayHost() const { return m_RelayHost; }

        // All big-endian: the key leads a 36-byte block of zeros; version and subversion.
        void SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion);
        const uint8_t* GetBroadcastCredentials() const { return m_Credentials; }
        // The sender and payload of the broadcast event being read.
        bool GetBroadcastConnectionInfo(char* address, size_t addressSize, int* port, uint8_t* error);
        bool GetBroadcastConnectionMessage(void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);
        const uint8_t* GetBroadcastVersion() const { return m_BroadcastVersion; }
        const uint8_t* GetBroadcastSubversion() const { return m_BroadcastSubversion; }

        uint16_t FindFreeSlot(uint16_t specialConfigID);
        uint32_t GetConnectionState(uint16_t connectionID) const;

        // 0 not yet handed to the reactor, 1 hand-over requested, 2 removal requested, 3 serviced.
        int GetIntState() const { return m_State.load(std::memory_order_acquire); }
        void SetIntState(int state) { m_State.store(state, std::memory_order_release); }
        int GetId() const { return m_HostID; }
        void SetId(int id) { m_HostID = id; }
        Host* GetHost() { return m_Host; }
        bool IsDeleted() const { return m_Deleted; }
        void SetDeleted() { m_Deleted = true; }
        const HostTopology& GetTopology() const { return m_Topology; }

    private:
        // Sends refused for want of events: counted, and said once per interval. Main thread only.
        void ReportRefusal(RepeatedFault& report, const char* text);
        // A refusal of its own text (the connection and channel in it): said at once, then
        // once per interval with its count and the last time's text. Main thread only.
        struct RepeatedRefusal
        {
            RepeatedFault fault;
            int mode = 0;
            char text[160] = {};
        };
        __attribute__((format(printf, 4, 5))) void ReportRepeated(RepeatedRefusal& refusal, int mode, const char* format, ...);
        void ReportUnsaidRefusals();

        // The connection's network half when it is connected, else null with error 2.
        const NetConnection* GetConnectedNet(uint16_t connectionID, uint8_t* error) const;
        UserMessageEvent* TakeSentEvent();
        bool IsValidConnection(uint16_t connectionID) const { return connectionID != 0 && connectionID < m_SlotCount; }
        void ReleaseEvent(UserMessageEvent* event);
        void ReleaseSentEvent(UserMessageEvent* event);
        // Puts a state into its channel's slot; returns the notice to queue for it, or null
        // when an older state's notice is queued already. Without an event for the notice
        // the state is given back and `stored` is false.
        UserMessageEvent* StoreNewestState(UserMessageEvent* state, bool* stored);
        // The sent-event bus holds at most its limit of events, queued or waiting to leave.
        bool SentEventsUsedUp() const { return m_SentEvents.GetInUse() >= m_SentEvents.GetLimit(); }
        const QNETQosKind* GetChannelKind(const UserMessageEvent& event) const;
        // Hands out the event, or the next part of a combined one; kNothing when
        // nothing was left in it to hand out.
        int HandOut(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize,
                    size_t* receivedSize, uint8_t* error);
        int GetArrayEncodedMessage(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize,
                                   size_t* receivedSize, uint8_t* error);
        bool SendFragmented(UsrConnection& usr, uint8_t channel, const uint8_t* data, size_t length, uint8_t* error);
        // Files a received fragment; true when its message is complete.
        bool ChannelAddReceivedFragment(UsrChannel& channel, UserMessageEvent* fragment);
        int GetFragmentedMessage(uint16_t connection, UsrChannel& channel, uint8_t* channelNumber, uint16_t* connectionID, void* buffer,
                                 size_t bufferSize, size_t* receivedSize, uint8_t* error);
        void ResetReassembly(UsrChannel& channel);
        void CleanUserChannels(uint16_t connectionID);
        int CopyOut(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize,
                    size_t* receivedSize, uint8_t* error);

        int m_HostID;
        bool m_Deleted = false;
        std::atomic<int> m_State{0};
        HostTopology m_Topology;
        CommunicationBuses& m_Buses;
        InterThreadCommunicationBus m_ReceivedEvents;
        InterThreadCommunicationBus m_SentEvents;
        uint16_t m_SlotCount;
        UsrConnection* m_Usr;
        NetConnection* m_Net;
        NetChannel* m_Channels;
        UsrChannel* m_UsrChannels;
        MessageQueue* m_Outgoing;
        Host* m_Host;
        // An event handed out only partly, kept for the next read.
        UserMessageEvent* m_Reading;
        // A whole fragmented message that did not fit the script's buffer.
        UsrChannel* m_ReadingFragments;
        uint16_t m_ReadingFragmentsConnection;
        static const int kMaxMulticastBuffers = 32;
        NetBuffer* m_Multicast[kMaxMulticastBuffers];
        uint8_t m_MulticastCount;
        uint8_t m_MulticastChannel;
        bool m_MulticastActive;
        RelayNetworkHost m_RelayHost;
        BroadcastCredentials m_BroadcastKey;
        // The broadcast event being read: kept until the next receive call.
        UserMessageEvent* m_Broadcast = nullptr;
        uint8_t m_Credentials[36];
        uint8_t m_BroadcastVersion[4];
        uint8_t m_BroadcastSubversion[4];
        RepeatedFault m_MessageRefusals;
        RepeatedFault m_LongMessageRefusals;
        RepeatedRefusal m_NoFreeEvents;
        RepeatedRefusal m_NotConnected;
    };
}
