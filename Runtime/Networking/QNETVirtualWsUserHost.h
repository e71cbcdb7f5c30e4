#pragma once

// The transport's one WebSocket server. Each binary frame is one message led by
// its channel byte; the WebSocket connection gives ordering and delivery, and
// ping frames keep silent peers from holding a slot. The library callback,
// Update and the ping timer run on the servicing thread; Send, Disconnect and
// PopData on the main thread. They meet in the two event buses and the states.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETConnection.h"

class QNETHostTopology;
struct lws;
struct lws_context;

namespace QNET
{
    struct CommunicationBuses;
    struct NetBuffer;

    // Free connection IDs, oldest first: 1 to N - 1 at the start.
    class WsConnectionIdHolder
    {
    public:
        explicit WsConnectionIdHolder(uint16_t maxConnections);
        ~WsConnectionIdHolder();
        uint16_t GetId();
        void ReturnId(uint16_t id);

    private:
        std::atomic<uint16_t>* m_Ring;
        uint32_t m_Size;
        std::atomic<uint32_t> m_Head{0};   // taken by the servicing thread
        std::atomic<uint32_t> m_Tail{0};   // appended by the main thread
    };

    struct WsConnection
    {
        WsConnection* prev = nullptr;      // ping-timer slot links
        WsConnection* next = nullptr;
        int slot = -1;
        lws* handle = nullptr;
        uint32_t lastReceiveTime = 0;
        uint16_t id = 0;
        std::atomic<uint32_t> state{kConnectionFree};
        // The message arriving in pieces (the library hands a frame over as its buffer
        // fills): its bytes so far, or the rest of one being dropped. Servicing thread only.
        NetBuffer* partial = nullptr;
        uint8_t partialChannel = 0;
        bool dropping = false;

        uint32_t GetState() const { return state.load(std::memory_order_acquire); }
        void SetState(uint32_t value) { state.store(value, std::memory_order_release); }
    };

    // Wheel of the connections' next ping: tick = PingTimeout / 2.
    class WsTimer
    {
    public:
        WsTimer(uint32_t pingTimeout, uint32_t disconnectTimeout);
        ~WsTimer();
        void Start(uint32_t now) { m_DueTime = now + m_Tick; }
        void Add(WsConnection* connection, uint32_t timeout);
        static void Remove(WsConnection* connection, WsTimer* timer);
        // Connections whose slot came due, one slot at a time; null when none is due.
        WsConnection* TakeDueSlot(uint32_t now);

    private:
        uint32_t m_Tick;
        uint32_t m_SlotCount;
        uint32_t m_Current = 0;
        uint32_t m_DueTime = 0;
        WsConnection** m_Slots;
    };

    class VirtualWsUserHost
    {
    public:
        static const int kHostID = 65534;

        VirtualWsUserHost(const QNETHostTopology& topology, CommunicationBuses& buses);
        ~VirtualWsUserHost();

        bool Init(const char* ip, uint16_t port);
        // One servicing pass: the library without waiting, queued sends, the ping timer.
        void Update();

        bool Send(uint16_t connectionID, uint8_t channel, const void* data, size_t length, uint8_t* error);
        bool Disconnect(uint16_t connectionID, uint8_t* error);
        int PopData(uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error);

        int GetId() const { return kHostID; }
        uint16_t GetPort() const { return m_Port; }
        uint32_t GetConnectionState(uint16_t connectionID) const;

        // The library's protocol callback.
        int Callback(lws* handle, int reason, void* user, void* in, size_t length);

    private:
        void ResetPingTimer(WsConnection& connection);
        bool QueueNotice(WsConnection& connection);
        void HandleTimers(uint32_t now);
        void ReleaseReceived(UserMessageEvent* event);
        void ReceivePiece(WsConnection& connection, lws* handle, const uint8_t* bytes, size_t length, uint32_t now);
        bool QueueMessage(WsConnection& connection, NetBuffer* buffer, uint8_t channel);
        void EndPartial(WsConnection& connection);

        HostTopology m_Topology;
        CommunicationBuses& m_Buses;
        WsConnectionIdHolder m_Ids;
        uint16_t m_MaxConnections;
        WsConnection* m_Connections;
        WsTimer m_Timer;
        lws_context* m_Context;
        InterThreadCommunicationBus m_ReceivedEvents;
        InterThreadCommunicationBus m_SentEvents;
        UserMessageEvent* m_Reading;
        uint8_t m_PingFrame[32];
        uint16_t m_Port;
    };
}
