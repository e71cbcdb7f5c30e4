#pragma once

// The script-facing half of one UDP host: the connection slots as scripts see
// them, the queues to the network half, and the reading of received events.
// Everything here runs on the main thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETConnection.h"

class QNETHostTopology;
struct QNETQosKind;

namespace QNET
{
    class Host;
    struct CommunicationBuses;

    class VirtualUserHost
    {
    public:
        VirtualUserHost(const QNETHostTopology& topology, CommunicationBuses& buses);
        ~VirtualUserHost();

        // True when the socket is open.
        bool Init(const char* ip, uint16_t port);

        // Connection ID, or 0 with the error set.
        uint16_t Connect(const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error);
        bool Disconnect(uint16_t connectionID, uint8_t* error);
        bool Send(uint16_t connectionID, uint8_t channel, const void* data, size_t length, uint8_t* error);
        // One of the event kinds: data, connect, disconnect, nothing.
        int PopData(uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);

        uint16_t FindFreeSlot(uint16_t specialConfigID);
        uint32_t GetConnectionState(uint16_t connectionID) const;

        // 0 not yet handed to the reactor, 1 hand-over requested, 2 removal requested, 3 serviced.
        int GetIntState() const { return m_State.load(std::memory_order_acquire); }
        void SetIntState(int state) { m_State.store(state, std::memory_order_release); }
        int GetId() const { return m_HostID; }
        void SetId(int id) { m_HostID = id; }
        Host* GetHost() { return m_Host; }
        const HostTopology& GetTopology() const { return m_Topology; }

    private:
        bool IsValidConnection(uint16_t connectionID) const { return connectionID != 0 && connectionID < m_SlotCount; }
        void ReleaseEvent(UserMessageEvent* event);
        void ReleaseSentEvent(UserMessageEvent* event);
        // Puts a state into its channel's slot; returns the notice to queue for it, or
        // null when an older state's notice is queued already (or none could be had).
        UserMessageEvent* StoreNewestState(UserMessageEvent* state);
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
    };
}
