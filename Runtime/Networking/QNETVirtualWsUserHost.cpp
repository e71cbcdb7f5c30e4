/*
 * Runs the server side of game traffic over WebSocket: the library's callbacks turn clients into
 * numbered connection records, and two event queues carry messages between the servicing side and
 * the reader. Update services the library, writes queued sends and then works the ping wheel,
 * while PopData hands out what was received. A connection's state is shared by both sides and
 * gives a notice its meaning: established becomes connected when PopData reads the connect notice,
 * and closed becomes free when it reads the disconnect notice. Init must succeed first, because it
 * opens the library and creates the records.
 */
#include "Runtime/Networking/QNETVirtualWsUserHost.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETLog.h"
#include "Runtime/Networking/WebSocketLibrary.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    namespace
    {
        // Opened by Init: nothing else here runs before a host has started.
        const WebSocketLibrary& Lws()
        {
            std::string unopened;
            // The reason string goes unread here, since Init has already returned false if the
            // library would not open.
            return *GetWebSocketLibrary(unopened);
        }

        // The library calls a plain function, so the host is recovered from the context's user
        // pointer, which Init sets to the host itself.
        int callback_orlim_game(lws* handle, lws_callback_reasons reason, void* user, void* in, size_t length)
        {
            VirtualWsUserHost* host = static_cast<VirtualWsUserHost*>(Lws().context_user(Lws().get_context(handle)));
            return host != nullptr ? host->Callback(handle, reason, user, in, length) : 0;
        }

        // Each session gets library memory for one record pointer, which Callback fills on connect
        // and clears on close. The zeroed second entry ends the list.
        const lws_protocols kProtocols[] = {
            { "orlimgame", &callback_orlim_game, sizeof(WsConnection*), 0, 0, nullptr, 0 },
            { nullptr, nullptr, 0, 0, 0, nullptr, 0 },
        };

        // The terminating zero is part of the ping, since sizeof is used for its length: 5 payload
        // bytes.
        const char kPingText[5] = { 'p', 'i', 'n', 'g', 0 };
    }

    // The ID holder: one ring, taken from by the servicing thread, given back to by the main thread.

    WsConnectionIdHolder::WsConnectionIdHolder(uint16_t maxConnections)
        : m_Size(std::max<uint32_t>(1, maxConnections))
    {
        m_Ring = static_cast<std::atomic<uint16_t>*>(ORLIM_MALLOC(kMemQnet, sizeof(std::atomic<uint16_t>) * m_Size));
        for (uint32_t i = 0; i < m_Size; ++i)
            new (&m_Ring[i]) std::atomic<uint16_t>(0);
        // ID 0 stays out of the ring because GetId returns it for "none left". A maximum of 4
        // gives a ring of 4 holding 1, 2 and 3; a maximum of 1 gives no IDs at all.
        for (uint16_t id = 1; id < m_Size; ++id)
            ReturnId(id);
    }

    WsConnectionIdHolder::~WsConnectionIdHolder()
    {
        ORLIM_FREE(kMemQnet, m_Ring);
    }

    // IDs leave in the order they came back, so a returned ID is reused after those already
    // waiting.
    uint16_t WsConnectionIdHolder::GetId()
    {
        const uint32_t head = m_Head.load(std::memory_order_relaxed);
        // Head and tail count upwards and are folded to the ring at access, so equal counts mean
        // empty. The acquire pairs with the release in ReturnId and makes the stored ID visible
        // here.
        if (head == m_Tail.load(std::memory_order_acquire))
            return 0;
        const uint16_t id = m_Ring[head % m_Size].load(std::memory_order_relaxed);
        // Published after the entry has been read, since from then on ReturnId may overwrite that
        // place.
        m_Head.store(head + 1, std::memory_order_release);
        return id;
    }

    void WsConnectionIdHolder::ReturnId(uint16_t id)
    {
        const uint32_t tail = m_Tail.load(std::memory_order_relaxed);
        // At most N - 1 IDs exist, so the ring of N never overruns.
        if (tail - m_Head.load(std::memory_order_acquire) >= m_Size)
            return;
        // The ID must be in its place before the new tail is published, or GetId could read an old
        // value.
        m_Ring[tail % m_Size].store(id, std::memory_order_relaxed);
        m_Tail.store(tail + 1, std::memory_order_release);
    }

    // The ping wheel.

    WsTimer::WsTimer(uint32_t pingTimeout, uint32_t disconnectTimeout)
        : m_Tick(std::max<uint32_t>(1, pingTimeout / 2))
    {
        // One tick is half the ping timeout, and the wheel spans the disconnect timeout. A ping
        // timeout of 500 and a disconnect timeout of 2000 give ticks of 250 and 2000 / 250 + 1 = 9
        // slots.
        m_SlotCount = disconnectTimeout / m_Tick + 1;
        m_Slots = static_cast<WsConnection**>(ORLIM_MALLOC(kMemQnet, sizeof(WsConnection*) * m_SlotCount));
        memset(m_Slots, 0, sizeof(WsConnection*) * m_SlotCount);
    }

    WsTimer::~WsTimer()
    {
        ORLIM_FREE(kMemQnet, m_Slots);
    }

    // Puts a connection into the slot that falls due after the timeout, rounded down to whole
    // ticks. With ticks of 250, a timeout of 500 lands two slots past the current one.
    void WsTimer::Add(WsConnection* connection, uint32_t timeout)
    {
        // A connection sits in one slot at most, so adding it again moves it.
        Remove(connection, this);
        uint32_t n = std::max<uint32_t>(1, timeout / m_Tick);
        // A distance of the whole wheel would fold back onto the current slot, so it is cut to the
        // last slot ahead. A ping timeout of 500 with a disconnect timeout of 400 gives 2 slots
        // and a distance of 2, which is cut to 1.
        if (n >= m_SlotCount)
        {
            LogFormat(kLogError, "Requested timeout for ping is to big: {%d}", int(timeout));
            n = m_SlotCount - 1;
        }
        const uint32_t slot = (m_Current + n) % m_SlotCount;
        connection->slot = int(slot);
        connection->prev = nullptr;
        connection->next = m_Slots[slot];
        if (connection->next != nullptr)
            connection->next->prev = connection;
        m_Slots[slot] = connection;
    }

    // Unlinks a connection from its slot's list. A negative slot means it is in no list, so a
    // second removal does nothing.
    void WsTimer::Remove(WsConnection* connection, WsTimer* timer)
    {
        if (connection->slot < 0)
            return;
        // Without a predecessor the connection heads its slot's list, and the slot itself must be
        // moved on.
        if (connection->prev != nullptr)
            connection->prev->next = connection->next;
        else
            timer->m_Slots[connection->slot] = connection->next;
        if (connection->next != nullptr)
            connection->next->prev = connection->prev;
        connection->prev = connection->next = nullptr;
        connection->slot = -1;
    }

    // Detaches the whole list of the next due slot and advances the wheel by one tick. The caller
    // gets the connections still linked through next, but already marked as in no slot, and must
    // clear their links before adding them again.
    WsConnection* WsTimer::TakeDueSlot(uint32_t now)
    {
        if (!IsLater32(now, m_DueTime))
            return nullptr;
        WsConnection* due = m_Slots[m_Current];
        m_Slots[m_Current] = nullptr;
        for (WsConnection* c = due; c != nullptr; c = c->next)
            c->slot = -1;
        m_Current = (m_Current + 1) % m_SlotCount;
        // Moves on by one tick and not to now, so after a long pause the missed slots come due one
        // after another.
        m_DueTime += m_Tick;
        // An empty slot leads straight on to the next one, so null means that no further tick is
        // due.
        return due != nullptr ? due : TakeDueSlot(now);
    }

    // The host.

    VirtualWsUserHost::VirtualWsUserHost(const QNETHostTopology& topology, CommunicationBuses& buses)
        : m_Topology(topology), m_Buses(buses), m_Ids(std::max<uint16_t>(1, topology.MaxDefaultConnections)),
          m_MaxConnections(std::max<uint16_t>(1, topology.MaxDefaultConnections)), m_Connections(nullptr),
          m_Timer(topology.GetDefaultConfig().PingTimeout, topology.GetDefaultConfig().DisconnectTimeout), m_Context(nullptr),
          m_ReceivedEvents("ReceivedEventBus", sizeof(UserMessageEvent), std::max<int>(64, topology.ReceivedPoolSize), topology.ReceivedPoolSize),
          m_SentEvents("SentEventBus", sizeof(UserMessageEvent), std::max<int>(64, topology.SentMessagePoolSize), topology.SentMessagePoolSize),
          m_Reading(nullptr), m_PingFrame(), m_Port(0)
    {
        // The library writes the frame header into the LWS_PRE bytes ahead of the payload, so
        // every buffer passed to its write call needs that room in front.
        static_assert(LWS_PRE + sizeof(kPingText) <= sizeof(m_PingFrame), "the ping frame needs the library's head room");
        memcpy(m_PingFrame + LWS_PRE, kPingText, sizeof(kPingText));
    }

    VirtualWsUserHost::~VirtualWsUserHost()
    {
        // Destroying the context closes every connection through the callback.
        if (m_Context != nullptr)
            Lws().context_destroy(m_Context);
        // The records, the wheel and the queues had to outlive the context, because its closing
        // callbacks still use them and may queue more notices. Those are drained below.
        m_Context = nullptr;
        // This event has already left the queue, so the loop below would miss it.
        if (m_Reading != nullptr)
            ReleaseReceived(m_Reading);
        while (void* value = m_ReceivedEvents.ConsumerPop())
            ReleaseReceived(static_cast<UserMessageEvent*>(value));
        // Sends that no servicing pass took still hold buffers of the shared bus, which must go
        // back there.
        while (void* value = m_SentEvents.ConsumerPop())
        {
            UserMessageEvent* event = static_cast<UserMessageEvent*>(value);
            m_Buses.sentMessages.ConsumerRelease(event->buffer);
            m_SentEvents.ConsumerRecycle(event);
        }
        if (m_Connections != nullptr)
        {
            // The records were built in raw memory by Init, so they are destroyed by hand before
            // it is freed.
            for (uint16_t i = 0; i < m_MaxConnections; ++i)
                m_Connections[i].~WsConnection();
            ORLIM_FREE(kMemQnet, m_Connections);
        }
    }

    bool VirtualWsUserHost::Init(const char* ip, uint16_t port)
    {
        // The records come before the context, whose callbacks index them. Record 0 exists so that
        // an ID is its own index, though no connection is given it.
        m_Connections = static_cast<WsConnection*>(ORLIM_MALLOC(kMemQnet, sizeof(WsConnection) * m_MaxConnections));
        for (uint16_t i = 0; i < m_MaxConnections; ++i)
        {
            new (&m_Connections[i]) WsConnection();
            m_Connections[i].id = i;
        }
        std::string unopened;
        if (GetWebSocketLibrary(unopened) == nullptr)
        {
            ErrorString(unopened.c_str());
            ErrorString("libwebsocket init failed");
            return false;
        }
        Lws().set_log_level(LLL_ERR, nullptr);
        lws_context_creation_info info;
        // Fields not set below stay zero, which the library takes as its defaults.
        memset(&info, 0, sizeof(info));
        info.port = port;
        info.iface = ip;
        info.protocols = kProtocols;
        info.user = this;
        // Minus one for group and user tells the library to keep those of the process.
        info.gid = -1;
        info.uid = -1;
        m_Context = Lws().create_context(&info);
        if (m_Context == nullptr)
        {
            ErrorString("libwebsocket init failed");
            return false;
        }
        // With a requested port of 0 the system picks one, so the port in use is asked back from
        // the library's default virtual host.
        const int listening = Lws().get_vhost_listen_port(Lws().get_vhost_by_name(m_Context, "default"));
        m_Port = static_cast<uint16_t>(listening > 0 ? listening : port);
        m_Timer.Start(GetCurrentTimeStamp());
        return true;
    }

    // An ID out of range, or a call before Init, reads as a free connection.
    uint32_t VirtualWsUserHost::GetConnectionState(uint16_t connectionID) const
    {
        return connectionID < m_MaxConnections && m_Connections != nullptr ? m_Connections[connectionID].GetState() : kConnectionFree;
    }

    // Puts the next ping a full ping timeout away, so a connection that keeps receiving is not
    // pinged. The receive time is left alone, and that is what decides a timeout.
    void VirtualWsUserHost::ResetPingTimer(WsConnection& connection)
    {
        m_Timer.Add(&connection, m_Topology.GetDefaultConfig().PingTimeout);
    }

    // Queues an event without a buffer, which tells the reader that the connection's state has
    // changed. PopData reads the state itself, so callers set it before calling; on false nothing
    // was queued and they must undo their step.
    bool VirtualWsUserHost::QueueNotice(WsConnection& connection)
    {
        UserMessageEvent* event = m_ReceivedEvents.IsOverLimit() ? nullptr : static_cast<UserMessageEvent*>(m_ReceivedEvents.ProducerForceAcquire());
        if (event == nullptr)
            return false;
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = kHostID;
        event->connectionID = connection.id;
        if (!m_ReceivedEvents.ProducerPush(event))
        {
            m_ReceivedEvents.ProducerRecycle(event);
            return false;
        }
        return true;
    }

    // One piece of a frame as the library hands it over. A message is one whole binary
    // frame; one that cannot be taken is named in one line and the rest of it passed over.
    void VirtualWsUserHost::ReceivePiece(WsConnection& connection, lws* handle, const uint8_t* bytes, size_t length, uint32_t now)
    {
        // The first byte of a frame is the channel and the rest is payload. A 10-byte frame
        // arriving as 4 and 6 bytes announces 4 + 6 = 10 at once; the first piece stores 3 payload
        // bytes, the second brings them to 9 and the message is queued.
        const uint64_t remaining = Lws().remaining_packet_payload(handle);
        const bool frameEnds = remaining == 0;
        const bool messageEnds = frameEnds && Lws().is_final_fragment(handle);
        if (connection.dropping)
        {
            // Passing over goes on to the end of the message and not just of the frame, or a later
            // piece would be read as a new message with its first byte as channel.
            connection.dropping = !messageEnds;
            return;
        }
        if (connection.partial == nullptr)
        {
            const uint64_t announced = uint64_t(length) + remaining;
            // Refused are a frame without even a channel byte, a text frame, and a first frame
            // that ends here while its message goes on.
            if (announced == 0 || !Lws().frame_is_binary(handle) || (frameEnds && !messageEnds))
            {
                LogFormat(kLogError, "Malformed WebSocket frame of {%llu} bytes dropped", (unsigned long long)announced);
                connection.dropping = !messageEnds;
                return;
            }
            // The channel byte is not stored, so a capacity of 1000 admits a frame of 1001 bytes.
            // The check above has ruled out 0, so the subtraction cannot wrap.
            if (announced - 1 > m_Buses.receivedMessages.GetPayloadCapacity())
            {
                LogFormat(kLogError, "WebSocket message of {%llu} bytes is too long, dropped", (unsigned long long)(announced - 1));
                connection.dropping = !messageEnds;
                return;
            }
            NetBuffer* buffer = m_ReceivedEvents.IsOverLimit() ? nullptr : m_Buses.receivedMessages.AcquireBuffer();
            if (buffer == nullptr)
            {
                ErrorString("No free events for incoming message");
                connection.dropping = !messageEnds;
                return;
            }
            buffer->length = 0;
            // The record owns the buffer between pieces; EndPartial gives it back if the
            // connection ends first.
            connection.partial = buffer;
            connection.partialChannel = bytes[0];
            ++bytes;
            --length;
        }
        // The length so far is also the offset at which the next piece is written.
        NetBuffer* buffer = connection.partial;
        // The first piece checked the whole frame against the capacity.
        memcpy(buffer->Data() + buffer->length, bytes, length);
        buffer->length = static_cast<uint16_t>(buffer->length + length);
        if (!frameEnds)
            return;
        // Cleared before the buffer is passed on or released, so that EndPartial cannot release it
        // a second time.
        connection.partial = nullptr;
        if (!messageEnds)
        {
            // A message split into frames: each frame is meant to be one.
            LogFormat(kLogError, "Malformed WebSocket frame of {%d} bytes dropped", int(buffer->length) + 1);
            // The frame was complete but not the message, so what was gathered is given up and the
            // continuation frames are passed over.
            m_Buses.receivedMessages.ProducerRelease(buffer);
            connection.dropping = true;
            return;
        }
        // The buffer is gone either way. A message that found no event leaves the receive time and
        // the ping slot as they were.
        if (!QueueMessage(connection, buffer, connection.partialChannel))
            return;
        connection.lastReceiveTime = now;
        ResetPingTimer(connection);
    }

    // Takes over the buffer whatever the result: it travels with the event until ReleaseReceived,
    // or is released here on failure. The payload is not copied, the event points into the buffer.
    bool VirtualWsUserHost::QueueMessage(WsConnection& connection, NetBuffer* buffer, uint8_t channel)
    {
        UserMessageEvent* event = m_ReceivedEvents.IsOverLimit() ? nullptr : static_cast<UserMessageEvent*>(m_ReceivedEvents.ProducerForceAcquire());
        if (event != nullptr)
        {
            memset(static_cast<void*>(event), 0, sizeof(*event));
            event->hostID = kHostID;
            event->connectionID = connection.id;
            event->channel = channel;
            event->payload = buffer->Data();
            event->length = buffer->length;
            event->buffer = buffer;
            if (m_ReceivedEvents.ProducerPush(event))
                return true;
            m_ReceivedEvents.ProducerRecycle(event);
        }
        m_Buses.receivedMessages.ProducerRelease(buffer);
        ErrorString("No free events for incoming message");
        return false;
    }

    // A connection that ends or is taken anew drops what it was receiving.
    void VirtualWsUserHost::EndPartial(WsConnection& connection)
    {
        if (connection.partial != nullptr)
            m_Buses.receivedMessages.ProducerRelease(connection.partial);
        connection.partial = nullptr;
        connection.dropping = false;
    }

    // The user memory holds the session's record pointer, and null there means a refused or
    // already closed session. Returning a non-zero value makes the library close the connection.
    int VirtualWsUserHost::Callback(lws* handle, int reason, void* user, void* in, size_t length)
    {
        WsConnection** slot = static_cast<WsConnection**>(user);
        WsConnection* connection = slot != nullptr ? *slot : nullptr;
        const uint32_t now = GetCurrentTimeStamp();
        switch (reason)
        {
            case LWS_CALLBACK_ESTABLISHED:
            {
                if (slot != nullptr)
                    *slot = nullptr;
                const uint16_t id = m_Ids.GetId();
                if (id == 0)
                {
                    // Refused on its writable notification, which finds no record.
                    Lws().callback_on_writable(handle);
                    return 0;
                }
                WsConnection& record = m_Connections[id];
                EndPartial(record);
                record.handle = handle;
                record.lastReceiveTime = now;
                // Set before the notice is queued, because PopData may read the notice at once and
                // judges it by this state.
                record.SetState(kConnectionEstablished);
                if (!QueueNotice(record))
                {
                    // The reader could not be told of the connection, so it is undone and refused
                    // like one without an ID. The session's pointer is still null, which is what
                    // makes the writable notification close it.
                    record.SetState(kConnectionFree);
                    record.handle = nullptr;
                    m_Ids.ReturnId(id);
                    Lws().callback_on_writable(handle);
                    return 0;
                }
                if (slot != nullptr)
                    *slot = &record;
                ResetPingTimer(record);
                return 0;
            }
            case LWS_CALLBACK_CLOSED:
            case LWS_CALLBACK_SERVER_WRITEABLE:
            {
                // Also reached by the closed callback that follows a close made below: the pointer
                // was cleared then, so the record is not ended twice.
                if (connection == nullptr)
                    return -1;
                // Writable notifications are asked for only to close.
                if (reason == LWS_CALLBACK_SERVER_WRITEABLE && connection->GetState() != kConnectionDisconnectRequested)
                    return 0;
                // The record may soon serve another client, so it leaves the wheel and drops its
                // partial message first.
                WsTimer::Remove(connection, &m_Timer);
                EndPartial(*connection);
                connection->handle = nullptr;
                *slot = nullptr;
                connection->SetState(kConnectionClosed);
                // With the notice queued, the ID stays taken until PopData reads it, so no new
                // client can get it before. Without one the ID is freed here and no disconnect
                // event is handed out for it.
                if (!QueueNotice(*connection))
                {
                    ErrorString("No free events for disconnection events");
                    connection->SetState(kConnectionFree);
                    m_Ids.ReturnId(connection->id);
                }
                // After a close on request the socket is still open, and -1 has the library close
                // it.
                return reason == LWS_CALLBACK_SERVER_WRITEABLE ? -1 : 0;
            }
            case LWS_CALLBACK_RECEIVE:
            {
                if (connection == nullptr)
                    return 0;
                const uint32_t state = connection->GetState();
                // Data is taken even before the connect notice has been read, since that notice is
                // ahead of it in the queue. Once a disconnect is requested, incoming data is
                // ignored.
                if (state != kConnectionEstablished && state != kConnectionConnected)
                    return 0;
                ReceivePiece(*connection, handle, static_cast<const uint8_t*>(in), length, now);
                return 0;
            }
            case LWS_CALLBACK_RECEIVE_PONG:
                if (connection != nullptr)
                {
                    // A pong counts as hearing from the client, so a quiet but live connection
                    // stays open.
                    connection->lastReceiveTime = now;
                    ResetPingTimer(*connection);
                }
                return 0;
            default:
                return 0;
        }
    }

    // One servicing pass. The library runs first and calls Callback from within, so the sends
    // below see connections as those callbacks left them.
    void VirtualWsUserHost::Update()
    {
        if (m_Context == nullptr)
            return;
        Lws().service(m_Context, -1);
        const uint32_t limit = m_Topology.SentMessagePoolSize;
        // Takes at most the pool size per pass, so a steady sender cannot keep the timers from
        // their turn.
        for (uint32_t taken = 0; taken < limit; ++taken)
        {
            UserMessageEvent* event = static_cast<UserMessageEvent*>(m_SentEvents.ConsumerPop());
            if (event == nullptr)
                break;
            WsConnection& connection = m_Connections[event->connectionID];
            const uint32_t state = connection.GetState();
            // The state at this moment decides, not the kind of event. Messages queued before a
            // Disconnect but not yet taken are therefore not written, and in other states the
            // event is just given back.
            if (state == kConnectionDisconnectRequested && connection.handle != nullptr)
                Lws().callback_on_writable(connection.handle);
            else if (state == kConnectionConnected && connection.handle != nullptr && event->buffer != nullptr)
                Lws().write(connection.handle, event->buffer->Data() + LWS_PRE, event->length, LWS_WRITE_BINARY);
            m_Buses.sentMessages.ConsumerRelease(event->buffer);
            m_SentEvents.ConsumerRecycle(event);
        }
        HandleTimers(GetCurrentTimeStamp());
    }

    // Pings or gives up on the connections whose slots have come due. A timeout is noticed when a
    // slot falls due, so it can be acted on later than the exact time.
    void VirtualWsUserHost::HandleTimers(uint32_t now)
    {
        const ConnectionConfig& config = m_Topology.GetDefaultConfig();
        while (WsConnection* due = m_Timer.TakeDueSlot(now))
        {
            while (due != nullptr)
            {
                WsConnection* connection = due;
                // The next one is read before the links are cleared, because ResetPingTimer links
                // this connection into another slot.
                due = due->next;
                connection->prev = connection->next = nullptr;
                if (connection->handle == nullptr)
                    continue;
                // Last heard from at 10000 with a disconnect timeout of 2000, a connection is
                // compared against 12000.
                if (IsLater32(now, connection->lastReceiveTime + config.DisconnectTimeout))
                {
                    // It is not put back on the wheel; the writable notification finds this state
                    // and closes it.
                    connection->SetState(kConnectionDisconnectRequested);
                    Lws().callback_on_writable(connection->handle);
                    continue;
                }
                Lws().write(connection->handle, m_PingFrame + LWS_PRE, sizeof(kPingText), LWS_WRITE_PING);
                // Sending a ping does not touch the receive time, so unanswered pings still lead
                // to the timeout above.
                ResetPingTimer(*connection);
            }
        }
    }

    // Queues one message for the next servicing pass. It is refused until PopData has handed out
    // the connect event, as that is what makes the state connected.
    bool VirtualWsUserHost::Send(uint16_t connectionID, uint8_t channel, const void* data, size_t length, uint8_t* error)
    {
        *error = kOk;
        if (connectionID == 0 || connectionID >= m_MaxConnections || m_Connections[connectionID].GetState() != kConnectionConnected)
        {
            *error = kWrongConnection;
            return false;
        }
        // Null data with length 0 is allowed and gives a frame of the channel byte alone.
        if (data == nullptr && length > 0)
        {
            *error = kWrongOperation;
            return false;
        }
        UserMessageEvent* event = m_SentEvents.IsOverLimit() ? nullptr : static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
        NetBuffer* buffer = event != nullptr ? m_Buses.sentMessages.AcquireBuffer() : nullptr;
        // The buffer holds the library's head room, the channel byte and the data: 100 bytes of
        // data need LWS_PRE + 101. Both pointers can be null in this branch.
        if (buffer == nullptr || buffer->capacity < LWS_PRE + 1 + length)
        {
            m_Buses.sentMessages.ProducerRelease(buffer);
            m_SentEvents.ProducerRecycle(event);
            *error = kNoResources;
            return false;
        }
        uint8_t* frame = buffer->Data() + LWS_PRE;
        frame[0] = channel;
        if (length > 0)
            memcpy(frame + 1, data, length);
        // The buffer's length counts the head room, while the event's length below is channel and
        // data, the number of bytes Update writes.
        buffer->length = static_cast<uint16_t>(LWS_PRE + 1 + length);
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = kHostID;
        event->connectionID = connectionID;
        event->channel = channel;
        event->payload = frame;
        event->length = static_cast<uint16_t>(length + 1);
        event->buffer = buffer;
        if (!m_SentEvents.ProducerPush(event))
        {
            m_Buses.sentMessages.ProducerRelease(buffer);
            m_SentEvents.ProducerRecycle(event);
            *error = kNoResources;
            return false;
        }
        return true;
    }

    bool VirtualWsUserHost::Disconnect(uint16_t connectionID, uint8_t* error)
    {
        *error = kOk;
        if (connectionID == 0 || connectionID >= m_MaxConnections || m_Connections[connectionID].GetState() != kConnectionConnected)
        {
            *error = kWrongOperation;
            return false;
        }
        // The event is needed as well as the state, because Update asks for the closing
        // notification when it takes an event of this connection.
        UserMessageEvent* event = m_SentEvents.IsOverLimit() ? nullptr : static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
        if (event == nullptr)
        {
            *error = kNoResources;
            return false;
        }
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = kHostID;
        event->connectionID = connectionID;
        // The state goes first: the servicing pass that takes the notice must see it.
        m_Connections[connectionID].SetState(kConnectionDisconnectRequested);
        if (!m_SentEvents.ProducerPush(event))
        {
            m_SentEvents.ProducerRecycle(event);
            // No event will carry the request, so the connection goes back to being usable.
            m_Connections[connectionID].SetState(kConnectionConnected);
            *error = kNoResources;
            return false;
        }
        return true;
    }

    void VirtualWsUserHost::ReleaseReceived(UserMessageEvent* event)
    {
        // The buffer goes first, since the event holds the pointer to it.
        m_Buses.receivedMessages.ConsumerRelease(event->buffer);
        m_ReceivedEvents.ConsumerRecycle(event);
    }

    int VirtualWsUserHost::PopData(uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize,
                                   uint8_t* error)
    {
        *receivedSize = 0;
        // A message that did not fit last time comes before anything in the queue, which keeps the
        // order of arrival.
        UserMessageEvent* event = m_Reading;
        m_Reading = nullptr;
        if (event == nullptr)
            event = static_cast<UserMessageEvent*>(m_ReceivedEvents.ConsumerPop());
        if (event == nullptr)
            return kNothing;
        if (event->buffer == nullptr)
        {
            // A notice: the connection's state says which.
            const uint16_t id = event->connectionID;
            // The ID was copied out first, since the event may be reused once it is released.
            ReleaseReceived(event);
            WsConnection& connection = m_Connections[id];
            *connectionID = id;
            *channel = 0;
            const uint32_t state = connection.GetState();
            if (state == kConnectionClosed)
            {
                // Freed before the ID is returned: in the other order a new client could take the
                // ID and have its established state overwritten.
                connection.SetState(kConnectionFree);
                m_Ids.ReturnId(id);
                return kDisconnectEvent;
            }
            if (state == kConnectionEstablished)
            {
                // From here on Send and Disconnect accept the connection.
                connection.SetState(kConnectionConnected);
                return kConnectEvent;
            }
            // The state had already moved on, as when a connection closed before its connect
            // notice was read: the first notice then gives the disconnect, and the second finds it
            // free if the ID has not been taken again.
            return kNothing;
        }
        *receivedSize = event->length;
        // The size is reported but the message is kept. A 300-byte message read into 100 bytes
        // gives a size of 300 and the error, and a later call with 300 bytes gets it whole.
        // Connection and channel are not filled in until then.
        if (bufferSize < event->length || (buffer == nullptr && event->length > 0))
        {
            m_Reading = event;
            *error = kMessageToLong;
            return kDataEvent;
        }
        if (event->length > 0)
            memcpy(buffer, event->payload, event->length);
        *connectionID = event->connectionID;
        *channel = event->channel;
        ReleaseReceived(event);
        return kDataEvent;
    }
}
