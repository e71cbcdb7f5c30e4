#pragma once

// The network half of one UDP host: its socket, the network side of every
// connection slot and the timing wheel. It runs the connection lifecycle
// (requests, acceptance, pings, time-outs, disconnection) and the message path
// (packing, acknowledgements, resends, delivery). Everything here runs on the
// thread that services the host.

#include <cstddef>
#include <cstdint>
#include "Runtime/Networking/QNETConnection.h"
#include "Runtime/Networking/QNETTimer.h"
#include "Runtime/Networking/QNETLog.h"

class UdpSocket;
struct QNETGlobalProfile;

namespace QNET
{
    class HostTopology;

    // The buses all hosts of the transport share.
    struct CommunicationBuses
    {
        explicit CommunicationBuses(const QNETGlobalProfile& profile);

        InterThreadCommunicationBus receivedMessages;
        InterThreadCommunicationBus sentMessages;
        InterThreadCommunicationBus sentPackets;
    };

    // Milliseconds since start-up, truncated to 32 bits.
    uint32_t GetCurrentTimeStamp();

    class Host
    {
    public:
        Host(int hostID, const char* ip, uint16_t port, const HostTopology& topology, CommunicationBuses& buses,
             InterThreadCommunicationBus& receivedEvents, InterThreadCommunicationBus& sentEvents);
        ~Host();

        bool IsOpen() const;
        int GetDescriptor() const;
        int GetFamily() const { return m_Family; }
        uint16_t GetPort() const;

        void AssignConnections(UsrConnection* usr, NetConnection* net, NetChannel* channels, uint16_t count);
        void ResetConnection(NetConnection& connection);

        // Reads datagrams while the shared budget lasts; returns what is left of it.
        int UpdateReceive(int budget);
        void UpdateSend();

        NetConnection& GetNetConnection(uint16_t id) { return m_Net[id]; }
        void SetRelayHost(RelayNetworkHost* relayHost) { m_RelayHost = relayHost; }
        void SetBroadcastCredentials(const BroadcastCredentials* credentials) { m_Credentials = credentials; }
        static const uint32_t kLibVersion = 1;

    private:
        struct PresortEntry
        {
            NetConnection* connection;
            NetBuffer* buffer;
        };
        struct PresortList
        {
            PresortEntry* entries;
            int count;
            int capacity;
        };

        void Receive(int& budget);
        void Dispatch(NetBuffer* buffer);
        void PresortSystemPacket(NetBuffer* buffer);
        // Relay answers and disconnects; true when the packet was one.
        bool HandleRelayPacket(NetBuffer& buffer);
        void HandleRelayConnectionAnswer(const NetBuffer& buffer, const RelayAnswer& answer);
        void RelayHostUpdate();
        // A discovery packet with this host's credentials becomes a broadcast event.
        void HandleBroadcast(NetBuffer* buffer);
        void Queue(PresortList& list, NetConnection* connection, NetBuffer* buffer);
        void DrainPresort(PresortList& list, void (Host::*handle)(NetConnection*, NetBuffer*));

        void HandleConnectionMessage(NetConnection*, NetBuffer* buffer);
        void HandleDisconnectMessage(NetConnection* connection, NetBuffer* buffer);
        void HandlePingMessage(NetConnection* connection, NetBuffer* buffer);
        void NotifyIncommingConnection(NetConnection& connection, uint16_t packetID);
        void AdaptSendInterval(NetConnection& connection);

        uint16_t ClaimFreeDefaultSlot();
        void SendSystemPacket(const uint8_t* data, size_t length, const sockaddr* address, socklen_t addressLength);
        void SendPing(NetConnection& connection);
        void SendConnectToPeer(NetConnection& connection);
        void SendConnectToRelay(NetConnection& connection);
        // The next connection attempt: to the relay while the connection has no slots yet, else to the peer.
        void SendConnectAttempt(NetConnection& connection);
        // A system packet of the connection, behind the relay prefix when relayed.
        void SendConnectionPacket(NetConnection& connection, const uint8_t* data, size_t length);
        void SendDisconnect(NetConnection& connection, uint8_t reason);
        void CloseConnection(NetConnection& connection, uint8_t error = kOk);
        // A notice without payload: on the notice channel for connect and disconnect,
        // on a state-update channel for its newest state. False when it could not be queued.
        bool QueueNotice(NetConnection& connection, uint8_t channel = kNoticeChannel);
        void StorePingTime(NetConnection& connection, uint32_t now);

        static void OnConnectingTimer(TimerLink* link, void* host);
        static void OnPingTimer(TimerLink* link, void* host);
        static void OnResendTimer(TimerLink* link, void* host);

        // The message path.
        void SendUpdate();
        void UpdateSendConnection(NetConnection& connection, uint32_t now);
        // Takes the message, or the newest state in its place; false, with message
        // the one to keep pending, when it does not go into this packet.
        bool AddEventPayloadToPacket(UserMessageEvent*& message, NetConnection& connection, uint32_t now);
        // Appends the queued messages that follow on the same channel to message as one
        // combined message; returns the first one it did not take.
        UserMessageEvent* AddCombinedMessageEvent(size_t freeBytes, UserMessageEvent* message, NetConnection& connection);
        UserMessageEvent* PopOutgoing(NetConnection& connection);
        bool AcquirePacket(NetConnection& connection);
        void WriteMessage(NetConnection& connection, const UserMessageEvent& message, const NetChannel& channel);
        bool SendRegularPacket(NetConnection& connection);
        bool ShouldSendAckAndReduceAckCounter(NetConnection& connection, uint32_t now);
        uint32_t ResendTimeout(const NetConnection& connection, const NetChannel& channel) const;
        void UpdateConnectionAcks(NetConnection& connection, uint16_t acknowledgedID, uint64_t mask);
        void DeliverUserPacket(NetConnection& connection, NetBuffer* buffer);
        void DeliverMessage(NetConnection& connection, const MessageView& message, NetBuffer* buffer);
        void DeliverStateUpdateEvent(UserMessageEvent* event, NetConnection& connection, NetChannel& channel);
        void ReleaseReceivedEvent(UserMessageEvent* event);
        bool QueueReceived(UserMessageEvent* event);
        void RecycleSentEvent(UserMessageEvent* event);
        void CleanupConnectionInternalEvents(NetConnection& connection);
        static void DeliverVisitor(const MessageView& message, void* context);

        int m_HostID;
        const HostTopology& m_Topology;
        CommunicationBuses& m_Buses;
        InterThreadCommunicationBus& m_ReceivedEvents;
        InterThreadCommunicationBus& m_SentEvents;
        UdpSocket* m_Socket;
        int m_Family;
        Timer m_Timer;

        UsrConnection* m_Usr;
        NetConnection* m_Net;
        NetChannel* m_Channels;
        uint16_t m_SlotCount;
        uint16_t m_Cursor;
        uint16_t m_ReceiveSize;

        PresortList m_ConnectRequests;
        PresortList m_Disconnects;
        PresortList m_Pings;
        uint8_t* m_Scratch;
        // Received-message buffers kept for the next batch read.
        static constexpr int kReceiveBatch = 16;
        NetBuffer* m_Spare[kReceiveBatch];
        int m_SpareCount = 0;
        uint32_t m_Now;
        RelayNetworkHost* m_RelayHost = nullptr;
        const BroadcastCredentials* m_Credentials = nullptr;
        // Set while a packet's messages are delivered.
        NetConnection* m_Delivering;
        NetBuffer* m_DeliveringBuffer;
        // A hostile peer makes every datagram a fault: the lines about them are counted.
        RepeatedLines m_Lines;
    };
}
