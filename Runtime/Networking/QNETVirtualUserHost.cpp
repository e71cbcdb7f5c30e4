/*
 * Gives the application its side of a host: it opens and closes connections, queues outgoing
 * messages and hands out received ones, while the Host object does the socket work. The two sides
 * share the connection array, where an atomic state in each slot tells who acts next, and they
 * pass events with reference-counted buffers through queues. Init must run before the other calls.
 * A slot goes from free to claimed to connecting here, and PopData later reports it connected or
 * closed. A message that does not fit the caller's buffer is kept for the next PopData.
 */
#include "Runtime/Networking/QNETVirtualUserHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/socket.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETLog.h"
#include "Runtime/Utilities/LogAssert.h"
#include <utility>

namespace QNET
{
    namespace
    {
        // Shared by the hosts of the process, not kept per host. The totals are plain counters
        // that order nothing else, so relaxed access is enough for counting.
        std::atomic<bool> g_Initialized{false};
        std::atomic<uint32_t> g_TotalIncoming{0};
        std::atomic<uint32_t> g_TotalOutgoing{0};

        // Figures the network side writes as it goes; a torn read is impossible for
        // these widths, the atomic load only says so to the tools.
        template <typename T>
        T ReadShared(const T& value)
        {
            return __atomic_load_n(&value, __ATOMIC_RELAXED);
        }
    }

    void VirtualUserHost::NetworkInitialize()
    {
        // The old value tells whether it was already set: a second call is logged and changes
        // nothing.
        if (g_Initialized.exchange(true))
            ErrorString("Network initialization has been called more then one time");
    }

    void VirtualUserHost::NetworkCleanup()
    {
        g_Initialized.store(false);
    }

    void VirtualUserHost::ResetStatistic()
    {
        g_TotalIncoming.store(0);
        g_TotalOutgoing.store(0);
    }

    void VirtualUserHost::SetRefusalReportInterval(uint32_t milliseconds) { SetReportInterval(milliseconds); }

    // A peer that stops taking messages makes every send fail: one line per interval
    // says so with the count, instead of one line per message.
    void VirtualUserHost::ReportRefusal(RepeatedFault& report, const char* text)
    {
        // A count of zero means that no line is due yet, so this refusal stays silent and is only
        // counted.
        if (const uint32_t count = report.Count(GetCurrentTimeStamp(), GetReportInterval()))
            LogFormat(kLogError, "%s ({%u} refused since the last report)", text, count);
    }

    // A game that sends faster than the transport drains is refused on every send: the
    // refusal is said once, then with its count, as the host's bad datagrams are.
    void VirtualUserHost::ReportRepeated(RepeatedRefusal& refusal, int mode, const char* format, ...)
    {
        // The mode and the finished text are kept in the record, because ReportUnsaidRefusals
        // repeats the last text when the host ends.
        refusal.mode = mode;
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(refusal.text, sizeof(refusal.text), format, arguments);
        va_end(arguments);
        const uint32_t count = refusal.fault.Count(GetCurrentTimeStamp(), GetReportInterval());
        if (count == 1)
            LogFormat(refusal.mode, "%s", refusal.text);
        else if (count > 1)
            LogFormat(refusal.mode, "%s ({%u} since the last report)", refusal.text, count);
    }

    // Refusals after the last line are said when the host ends.
    void VirtualUserHost::ReportUnsaidRefusals()
    {
        // The first two records carry no text of their own, so their wording is repeated here and
        // has to match what the senders pass to ReportRefusal. The other two bring the text that
        // ReportRepeated stored.
        const std::pair<RepeatedFault*, const char*> reports[] = { { &m_MessageRefusals, "no free events for message" },
                                                                   { &m_LongMessageRefusals, "no free events for long message" } };
        for (const auto& report : reports)
            if (const uint32_t unsaid = report.first->TakeUnsaid())
                LogFormat(kLogError, "%s ({%u} refused since the last report)", report.second, unsaid);
        for (RepeatedRefusal* refusal : { &m_NoFreeEvents, &m_NotConnected })
            if (const uint32_t unsaid = refusal->fault.TakeUnsaid())
                LogFormat(refusal->mode, "%s ({%u} since the last report)", refusal->text, unsaid);
    }

    uint32_t VirtualUserHost::GetTotalIncomingMessages() { return g_TotalIncoming.load(std::memory_order_relaxed); }
    uint32_t VirtualUserHost::GetTotalOutgoingMessages() { return g_TotalOutgoing.load(std::memory_order_relaxed); }
    void VirtualUserHost::AddTotalIncomingMessages(uint32_t count) { g_TotalIncoming.fetch_add(count, std::memory_order_relaxed); }

    // Builds the event queues only; the connection arrays and the network half come with Init.
    // Until then m_SlotCount is 0, which keeps the destructor's loop off arrays that were never
    // built.
    VirtualUserHost::VirtualUserHost(const QNETHostTopology& topology, CommunicationBuses& buses)
        : m_HostID(-1), m_Topology(topology), m_Buses(buses),
          m_ReceivedEvents("ReceivedEventBus", sizeof(UserMessageEvent), std::max<int>(1024, topology.ReceivedPoolSize), topology.ReceivedPoolSize),
          m_SentEvents("SentEventBus", sizeof(UserMessageEvent), std::max<int>(1024, topology.SentMessagePoolSize), topology.SentMessagePoolSize),
          m_SlotCount(0), m_Usr(nullptr), m_Net(nullptr), m_Channels(nullptr), m_UsrChannels(nullptr), m_Outgoing(nullptr), m_Host(nullptr), m_Reading(nullptr),
          m_ReadingFragments(nullptr), m_ReadingFragmentsConnection(0), m_Multicast(), m_MulticastCount(0), m_MulticastChannel(0),
          m_MulticastActive(false), m_Credentials(), m_BroadcastVersion(), m_BroadcastSubversion()
    {
    }

    VirtualUserHost::~VirtualUserHost()
    {
        ReportUnsaidRefusals();
        // The network half goes first: it gives back what it holds of the queues.
        if (m_Host != nullptr)
            ORLIM_DELETE(m_Host, kMemQnet);
        // These two events were already taken off the queue and kept for a later call, so the
        // drain below would not find them.
        if (m_Reading != nullptr)
            ReleaseEvent(m_Reading);
        if (m_Broadcast != nullptr)
            ReleaseEvent(m_Broadcast);
        // A multicast that was started but not finished still holds its own reference to each
        // buffer.
        for (uint8_t i = 0; i < m_MulticastCount; ++i)
            m_Buses.sentMessages.ProducerRelease(m_Multicast[i]);
        while (void* event = m_ReceivedEvents.ConsumerPop())
            ReleaseEvent(static_cast<UserMessageEvent*>(event));
        // The objects were built with placement new in raw memory, so their destructors are called
        // by hand before the memory is freed.
        for (uint16_t id = 0; id < m_SlotCount; ++id)
        {
            m_Outgoing[id].~MessageQueue();
            m_Usr[id].~UsrConnection();
            m_Net[id].~NetConnection();
        }
        if (m_UsrChannels != nullptr)
        {
            // Messages still being put together hold received events. They go back here, while the
            // event queue and the buses still exist.
            for (uint32_t c = 0; c < m_Topology.GetChannelTotal(); ++c)
                ResetReassembly(m_UsrChannels[c]);
            ORLIM_FREE(kMemQnet, m_UsrChannels);
        }
        ORLIM_FREE(kMemQnet, m_Outgoing);
        ORLIM_FREE(kMemQnet, m_Usr);
        ORLIM_FREE(kMemQnet, m_Net);
        if (m_Channels != nullptr)
        {
            for (uint32_t c = 0; c < m_Topology.GetChannelTotal(); ++c)
                m_Channels[c].~NetChannel();
            ORLIM_FREE(kMemQnet, m_Channels);
        }
    }

    // Builds the slots and their channels, then the network half that works on the same arrays.
    // The result is false when the host's socket is not open; the arrays stay in place then, and
    // the destructor frees them.
    bool VirtualUserHost::Init(const char* ip, uint16_t port)
    {
        m_SlotCount = m_Topology.GetConnectionSlots();
        m_Usr = static_cast<UsrConnection*>(ORLIM_MALLOC(kMemQnet, sizeof(UsrConnection) * m_SlotCount));
        m_Net = static_cast<NetConnection*>(ORLIM_MALLOC(kMemQnet, sizeof(NetConnection) * m_SlotCount));
        m_Outgoing = static_cast<MessageQueue*>(ORLIM_MALLOC(kMemQnet, sizeof(MessageQueue) * m_SlotCount));
        // At least one channel is built, so the arrays are never of zero size, even for a topology
        // without channels.
        const uint32_t channelTotal = std::max<uint32_t>(1, m_Topology.GetChannelTotal());
        m_Channels = static_cast<NetChannel*>(ORLIM_MALLOC(kMemQnet, sizeof(NetChannel) * channelTotal));
        m_UsrChannels = static_cast<UsrChannel*>(ORLIM_MALLOC(kMemQnet, sizeof(UsrChannel) * channelTotal));
        for (uint32_t c = 0; c < channelTotal; ++c)
        {
            new (&m_Channels[c]) NetChannel();
            new (&m_UsrChannels[c]) UsrChannel();
        }
        RandomGenerator random(static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
        UsrChannel* nextChannel = m_UsrChannels;
        for (uint16_t id = 0; id < m_SlotCount; ++id)
        {
            new (&m_Usr[id]) UsrConnection();
            new (&m_Net[id]) NetConnection();
            new (&m_Outgoing[id]) MessageQueue();
            m_Usr[id].connectionID = id;
            m_Usr[id].config = &m_Topology.GetConfigOfSlot(id);
            m_Usr[id].outgoing = &m_Outgoing[id];
            // The channels of all slots lie in one array, and each slot gets the next stretch of
            // it. With three channels per slot, slot 0 starts at index 0, slot 1 at 3 and slot 2
            // at 6. The topology's channel total therefore has to cover the sum over all slots,
            // slot 0 included.
            m_Usr[id].channels = nextChannel;
            const ConnectionConfig& config = *m_Usr[id].config;
            for (uint8_t c = 0; c < config.GetChannelCount(); ++c)
            {
                const QNETQosKind* kind = convert_qos(config.GetChannels()[c]);
                nextChannel[c].number = c;
                nextChannel[c].flags = kind != nullptr ? kind->flags : 0;
                nextChannel[c].fragmentCounter = random.NextOdd8();
            }
            nextChannel += config.GetChannelCount();
        }
        // Slot 0 marks system packets and is never a connection.
        m_Usr[0].SetState(kConnectionClaimed);
        m_Host = ORLIM_NEW(Host, kMemQnet)(m_HostID, ip, port, m_Topology, m_Buses, m_ReceivedEvents, m_SentEvents);
        // From here on both halves look at the same connection objects, so these arrays must not
        // move or be freed while m_Host lives.
        m_Host->AssignConnections(m_Usr, m_Net, m_Channels, m_SlotCount);
        m_RelayHost.Reset(static_cast<uint8_t>(m_Topology.GetDefaultConfig().MaxConnectionAttempt));
        m_Host->SetRelayHost(&m_RelayHost);
        m_Host->SetBroadcastCredentials(&m_BroadcastKey);
        return m_Host->IsOpen();
    }

    // Claims a slot and returns its number, or 0 for failure, which is free to mean that because
    // slot 0 is never a connection. The slot stays claimed until the caller moves it on, so a
    // caller that gives up must set it free again.
    uint16_t VirtualUserHost::FindFreeSlot(uint16_t specialConfigID)
    {
        const uint16_t specials = m_Topology.GetSpecialConfigCount();
        if (specialConfigID == 0)
        {
            // Slots 1 up to the number of special configurations are reserved for those, so a
            // default connection starts after them: with 2 specials the search begins at 3.
            for (uint16_t id = static_cast<uint16_t>(specials + 1); id < m_SlotCount; ++id)
            {
                // Set anew in each round, because a failed exchange overwrites it with the state
                // it found.
                uint32_t expected = kConnectionFree;
                if (m_Usr[id].state.compare_exchange_strong(expected, kConnectionClaimed, std::memory_order_acq_rel))
                    return id;
            }
            return 0;
        }
        if (specialConfigID > specials)
        {
            LogFormat(kLogError, "connection Id {%d} greater then registered amount of connection exceptions", specialConfigID);
            return 0;
        }
        // A special configuration has exactly one slot, whose number is its ID. If that slot is
        // taken there is no other to try.
        uint32_t expected = kConnectionFree;
        if (m_Usr[specialConfigID].state.compare_exchange_strong(expected, kConnectionClaimed, std::memory_order_acq_rel))
            return specialConfigID;
        LogFormat(kLogError, " Connection {%d} has been already in use", specialConfigID);
        return 0;
    }

    // Claims a slot, resolves the address into it and then, with handOver set, moves it to
    // connecting. Without handOver the slot stays claimed, so that the caller can fill in more
    // before the network side may act on it. Returns the connection ID, or 0 with the error set.
    uint16_t VirtualUserHost::Connect(const char* ip, uint16_t port, uint16_t specialConfigID, uint8_t* error, bool handOver)
    {
        *error = kOk;
        const uint16_t id = FindFreeSlot(specialConfigID);
        if (id == 0)
        {
            WarningString("No free connection");
            *error = kNoResources;
            return 0;
        }
        NetConnection& connection = m_Net[id];
        const int length = PrepareUDPAddress(ip, port, reinterpret_cast<sockaddr*>(&connection.peerAddress), sizeof(connection.peerAddress), m_Host->GetFamily());
        if (length < 0)
        {
            // The slot was claimed above and would stay taken for good if it were not given back
            // here.
            m_Usr[id].SetState(kConnectionFree);
            char text[512];
            snprintf(text, sizeof(text), "Wrong ip address {%s} or port {%d}", ip != nullptr ? ip : "", port);
            ErrorString(text);
            *error = kWrongOperation;
            return 0;
        }
        connection.peerAddressLength = static_cast<socklen_t>(length);
        // The state comes last: once it says connecting, the address must already be complete.
        if (handOver)
            m_Usr[id].SetState(kConnectionConnecting);
        return id;
    }

    uint16_t VirtualUserHost::ConnectSockAddr(const sockaddr* address, socklen_t length, uint16_t specialConfigID, uint8_t* error)
    {
        *error = kOk;
        // The order of the tests matters: the family may only be read once the pointer is known
        // not to be null, and the length limit keeps the copy below inside peerAddress.
        if (address == nullptr || length == 0 || length > socklen_t(sizeof(sockaddr_storage)) ||
            (address->sa_family != AF_INET && address->sa_family != AF_INET6))
        {
            WarningString("Invalid sockaddr object");
            *error = kWrongOperation;
            return 0;
        }
        const uint16_t id = FindFreeSlot(specialConfigID);
        if (id == 0)
        {
            WarningString("No free connection");
            *error = kNoResources;
            return 0;
        }
        NetConnection& connection = m_Net[id];
        memcpy(&connection.peerAddress, address, length);
        connection.peerAddressLength = length;
        // Set after the address has been copied, for the same reason as in Connect.
        m_Usr[id].SetState(kConnectionConnecting);
        return id;
    }

    // Only asks for the disconnect and returns at once. The slot is not free yet: that happens in
    // PopData, when it finds the connection closed and reports it.
    bool VirtualUserHost::Disconnect(uint16_t connectionID, uint8_t* error)
    {
        *error = kOk;
        if (!IsValidConnection(connectionID) || m_Usr[connectionID].GetState() != kConnectionConnected)
        {
            *error = kWrongConnection;
            return false;
        }
        m_Usr[connectionID].SetState(kConnectionDisconnectRequested);
        return true;
    }

    // Checks the call, copies the data into a buffer of the bus and queues an event that points to
    // it, so the caller may reuse its memory as soon as this returns. True means queued, not
    // delivered. Until the event is pushed or stored, each failing path has to give back what was
    // acquired before it.
    bool VirtualUserHost::Send(uint16_t connectionID, uint8_t channel, const void* data, size_t length, uint8_t* error)
    {
        *error = kOk;
        if (data == nullptr)
        {
            ErrorString("Data buffer is not initialized");
            *error = kWrongOperation;
            return false;
        }
        if (!IsValidConnection(connectionID))
        {
            *error = kWrongConnection;
            return false;
        }
        UsrConnection& usr = m_Usr[connectionID];
        const ConnectionConfig& config = *usr.config;
        if (channel >= config.GetChannelCount())
        {
            LogFormat(kLogError, "Wrong channelId {%d} for connectionId {%d}", channel, connectionID);
            *error = kWrongChannel;
            return false;
        }
        // Between StartSendMulticast and FinishSendMulticast single sends are refused, as PopData
        // is.
        if (m_MulticastActive)
        {
            ErrorString("Broadcast or group sending have not finished yet");
            *error = kWrongOperation;
            return false;
        }
        if (usr.GetState() != kConnectionConnected)
        {
            ReportRepeated(m_NotConnected, kLogScriptWarning, "Attempt to send to not connected connection {%d}", connectionID);
            *error = kWrongConnection;
            return false;
        }
        // The connection's own limit is tested before any buffer is taken, so a full queue costs
        // no copy.
        if (usr.outgoing->GetCount() >= config.MaxSentMessageQueueSize)
        {
            ReportRefusal(m_MessageRefusals, "no free events for message");
            *error = kNoResources;
            return false;
        }
        const QNETQosKind* kind = convert_qos(config.GetChannels()[channel]);
        // Fragmented channels branch off before the length test, since they cut long messages into
        // pieces. The message counts once in the total, however many fragments it has.
        if (kind != nullptr && (kind->flags & kQNETQosFragmented) != 0)
        {
            if (!SendFragmented(usr, channel, static_cast<const uint8_t*>(data), length, error))
                return false;
            g_TotalOutgoing.fetch_add(1, std::memory_order_relaxed);
            return true;
        }
        // Without fragments the message has to fit one packet: with a PacketSize of 1400, 1500
        // bytes are refused. The bound of 32768 also keeps the 16-bit length fields below from
        // losing bits.
        if (kind == nullptr || length > config.PacketSize || length >= 32768)
        {
            char text[512];
            snprintf(text, sizeof(text), "Channel {%d} for connection {%d} does not support fragmented messages; MTU: {%d}, message length: {%d} ",
                     channel, connectionID, config.PacketSize, int(length));
            ErrorString(text);
            *error = kMessageToLong;
            return false;
        }
        NetBuffer* buffer = m_Buses.sentMessages.AcquireBuffer();
        if (buffer == nullptr || buffer->capacity < length)
        {
            m_Buses.sentMessages.ProducerRelease(buffer);
            LogFormat(kLogError, "No memory to allocate message with len {%d} ", int(length));
            *error = kNoResources;
            return false;
        }
        memcpy(buffer->Data(), data, length);
        buffer->length = static_cast<uint16_t>(length);
        UserMessageEvent* event = SentEventsUsedUp() ? nullptr : static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
        if (event == nullptr)
        {
            // No event owns the buffer yet, so it has to be released by itself.
            m_Buses.sentMessages.ProducerRelease(buffer);
            ReportRepeated(m_NoFreeEvents, kLogError, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionID, channel);
            *error = kNoResources;
            return false;
        }
        // Events are recycled, so what an earlier message left in the fragment and combined fields
        // must be wiped.
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = m_HostID;
        event->connectionID = connectionID;
        event->channel = channel;
        event->payload = buffer->Data();
        event->length = static_cast<uint16_t>(length);
        event->buffer = buffer;
        if (kind->flags & kQNETQosStateUpdate)
        {
            bool stored = false;
            // The call takes over the event in every case. What comes back is a different event to
            // queue, or null, so the old pointer must not be used again.
            event = StoreNewestState(event, &stored);
            if (!stored)
            {
                *error = kNoResources;
                return false;
            }
            // Stored, but with nothing to queue: a notice from an earlier send is still waiting
            // and will carry this state. That counts as a successful send.
            if (event == nullptr)
            {
                g_TotalOutgoing.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
        }
        if (!usr.outgoing->Push(event))
        {
            ReleaseSentEvent(event);
            ReportRefusal(m_MessageRefusals, "no free events for message");
            *error = kNoResources;
            return false;
        }
        g_TotalOutgoing.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    // Gives a cleared event with only the host ID filled in, or null when the limit is reached or
    // none can be had. The caller fills in the rest and must push or release it.
    UserMessageEvent* VirtualUserHost::TakeSentEvent()
    {
        UserMessageEvent* event = SentEventsUsedUp() ? nullptr : static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
        if (event != nullptr)
        {
            memset(static_cast<void*>(event), 0, sizeof(*event));
            event->hostID = m_HostID;
        }
        return event;
    }

    // Copies the message once into shared buffers. SendMulticast then queues events on the same
    // buffers for one connection after another, and FinishSendMulticast drops the references held
    // here. The default configuration decides channel and sizes, which is why special connections
    // cannot take part.
    bool VirtualUserHost::StartSendMulticast(uint8_t channel, const void* data, size_t length, uint8_t* error)
    {
        *error = kOk;
        if (m_MulticastActive)
        {
            ErrorString("Previous multicast sending has not finished yet");
            *error = kWrongOperation;
            return false;
        }
        const ConnectionConfig& config = m_Topology.GetDefaultConfig();
        if (channel >= config.GetChannelCount())
        {
            ErrorString("Channel not exist");
            *error = kWrongChannel;
            return false;
        }
        if (data == nullptr)
        {
            ErrorString("Data buffer is not initialized");
            *error = kWrongOperation;
            return false;
        }
        const QNETQosKind* kind = convert_qos(config.GetChannels()[channel]);
        const bool fragmented = kind != nullptr && (kind->flags & kQNETQosFragmented) != 0;
        if (!fragmented && (length > config.PacketSize || length >= 32768))
        {
            ErrorString("Multicast message is tool long");
            *error = kMessageToLong;
            return false;
        }
        // Never zero, as it is a divisor below. Without fragments the whole message is a single
        // piece.
        const size_t pieceSize = fragmented ? std::max<size_t>(1, config.FragmentSize) : std::max<size_t>(1, length);
        // Rounded up, and at least one piece so that an empty message still travels. With a
        // FragmentSize of 1000, 2500 bytes give (2500 + 999) / 1000 = 3 pieces.
        const size_t count = std::max<size_t>(1, (length + pieceSize - 1) / pieceSize);
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i)
        {
            // The last piece takes what is left: for 2500 bytes in pieces of 1000, piece 2 gets
            // 2500 - 2000 = 500. The inner minimum keeps the unsigned subtraction from going below
            // zero.
            const size_t part = std::min(pieceSize, length - std::min(length, i * pieceSize));
            // A message with more pieces than m_Multicast can hold gets no buffer at the first
            // piece too many, and so fails like a lack of memory.
            NetBuffer* buffer = i < size_t(kMaxMulticastBuffers) ? m_Buses.sentMessages.AcquireBuffer() : nullptr;
            if (buffer == nullptr || buffer->capacity < part)
            {
                m_Buses.sentMessages.ProducerRelease(buffer);
                // Gives back the earlier pieces, so that a failed start leaves nothing held and
                // m_MulticastActive unset.
                for (uint8_t k = 0; k < i; ++k)
                    m_Buses.sentMessages.ProducerRelease(m_Multicast[k]);
                if (fragmented)
                    WarningString("no free memory for long message");
                else
                    LogFormat(kLogScriptWarning, "No memory to allocate message with len {%d} ", int(length));
                *error = kNoResources;
                return false;
            }
            memcpy(buffer->Data(), bytes + i * pieceSize, part);
            buffer->length = static_cast<uint16_t>(part);
            m_Multicast[i] = buffer;
        }
        m_MulticastCount = static_cast<uint8_t>(count);
        m_MulticastChannel = channel;
        // Set only when all pieces are in place. From here on Send, PopData and another start are
        // refused until FinishSendMulticast.
        m_MulticastActive = true;
        return true;
    }

    // Queues the started message for one connection and may be called for many in turn. A failure
    // concerns that connection alone: the multicast stays open, and the caller still has to finish
    // it.
    bool VirtualUserHost::SendMulticast(uint16_t connectionID, uint8_t* error)
    {
        *error = kOk;
        // Covers the system slot 0 and the special slots: with 2 special configurations the first
        // ID let through is 3.
        if (connectionID <= m_Topology.GetSpecialConfigCount())
        {
            WarningString("Only default connection can be used for multicast or broadcast sending");
            *error = kWrongConnection;
            return false;
        }
        if (connectionID >= m_SlotCount)
        {
            WarningString("Connection Id is too large");
            *error = kWrongConnection;
            return false;
        }
        if (!m_MulticastActive)
        {
            ErrorString("No multicast/brodacst messages were initialized");
            *error = kWrongOperation;
            return false;
        }
        UsrConnection& usr = m_Usr[connectionID];
        if (usr.GetState() != kConnectionConnected)
        {
            ReportRepeated(m_NotConnected, kLogScriptWarning, "Attempt to send to not connected connection");
            *error = kWrongConnection;
            return false;
        }
        const ConnectionConfig& config = *usr.config;
        const QNETQosKind* kind = convert_qos(config.GetChannels()[m_MulticastChannel]);
        const bool fragmented = kind != nullptr && (kind->flags & kQNETQosFragmented) != 0;
        const uint32_t queued = usr.outgoing->GetCount();
        // Compared before subtracting, since an unsigned difference would turn into a huge number
        // if the queue were already over its limit.
        const uint32_t freeQueue = queued < config.MaxSentMessageQueueSize ? config.MaxSentMessageQueueSize - queued : 0;
        const uint32_t usedEvents = m_SentEvents.GetInUse();
        const uint32_t freeEvents = usedEvents < m_SentEvents.GetLimit() ? m_SentEvents.GetLimit() - usedEvents : 0;
        // Room for the whole message is checked before the first event is taken, so that a message
        // is not queued in part. With a limit of 128 and 126 waiting, a message of 3 pieces is
        // refused.
        if (m_MulticastCount > freeQueue || m_MulticastCount > freeEvents)
        {
            ReportRefusal(fragmented ? m_LongMessageRefusals : m_MessageRefusals, fragmented ? "no free events for long message" : "no free events for message");
            *error = kNoResources;
            return false;
        }
        uint8_t fragmentedID = 0;
        if (fragmented)
        {
            UsrChannel& channel = usr.channels[m_MulticastChannel];
            // Runs from 1 to 255 and then back to 1. It skips 0, which the receiving side takes as
            // no message at all.
            channel.fragmentCounter = static_cast<uint8_t>(channel.fragmentCounter == 255 ? 1 : channel.fragmentCounter + 1);
            fragmentedID = channel.fragmentCounter;
        }
        for (uint8_t i = 0; i < m_MulticastCount; ++i)
        {
            UserMessageEvent* event = TakeSentEvent();
            if (event == nullptr)
            {
                ReportRefusal(fragmented ? m_LongMessageRefusals : m_MessageRefusals, fragmented ? "no free events for long message" : "no free events for message");
                *error = kNoResources;
                return false;
            }
            NetBuffer* buffer = m_Multicast[i];
            // One reference for each queued event, because each event gives one back when it is
            // released. The buffer lives on until the last connection has sent it, even after
            // FinishSendMulticast.
            m_Buses.sentMessages.AddReference(buffer);
            event->connectionID = connectionID;
            event->channel = m_MulticastChannel;
            event->payload = buffer->Data();
            event->length = buffer->length;
            event->buffer = buffer;
            if (fragmented)
            {
                event->fragmentedID = fragmentedID;
                event->fragmentIndex = i;
                event->fragmentCount = m_MulticastCount;
            }
            else if (kind != nullptr && (kind->flags & kQNETQosStateUpdate))
            {
                bool stored = false;
                event = StoreNewestState(event, &stored);
                if (!stored)
                {
                    *error = kNoResources;
                    return false;
                }
                // An unsent state of this connection was replaced, and its notice will carry the
                // new one.
                if (event == nullptr)
                    continue;
            }
            if (!usr.outgoing->Push(event))
            {
                ReleaseSentEvent(event);
                ReportRefusal(m_MessageRefusals, "no free events for message");
                *error = kNoResources;
                return false;
            }
        }
        // Counts one message per connection reached, not one per fragment.
        g_TotalOutgoing.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    bool VirtualUserHost::FinishSendMulticast(uint8_t* error)
    {
        *error = kOk;
        if (!m_MulticastActive)
        {
            ErrorString("No Multicast operation was invoked");
            return false;
        }
        // Drops only the references taken by StartSendMulticast. Events still waiting in the
        // connections' queues hold their own.
        for (uint8_t i = 0; i < m_MulticastCount; ++i)
            m_Buses.sentMessages.ProducerRelease(m_Multicast[i]);
        // With the count at 0 the destructor does not release the same buffers a second time.
        m_MulticastCount = 0;
        m_MulticastActive = false;
        return true;
    }

    // The common gate of the getters below: it lets through only connections the application has
    // been told about and that are still connected, and sets the error otherwise.
    const NetConnection* VirtualUserHost::GetConnectedNet(uint16_t connectionID, uint8_t* error) const
    {
        *error = kOk;
        if (!IsValidConnection(connectionID) || m_Usr[connectionID].GetState() != kConnectionConnected)
        {
            *error = kWrongConnection;
            return nullptr;
        }
        return &m_Net[connectionID];
    }

    uint32_t VirtualUserHost::GetCurrentRtt(uint16_t connectionID, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        // A refused call also returns 0, so only the error tells it from a measured 0. The same
        // goes for the rates below.
        return net != nullptr ? ReadShared(net->stats.rtt) : 0;
    }

    uint32_t VirtualUserHost::GetPacketSentRate(uint16_t connectionID, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        // The snapshot is taken as the packets of one PingTimeout and scaled to a second: 60
        // packets with a PingTimeout of 500 give 60 * 1000 / 500 = 120. The divisor is kept at 1
        // or more.
        return net != nullptr ? ReadShared(net->stats.packetsSentSnapshot) * 1000 / std::max<uint32_t>(1, net->config->PingTimeout) : 0;
    }

    uint32_t VirtualUserHost::GetPacketReceivedRate(uint16_t connectionID, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        return net != nullptr ? ReadShared(net->stats.packetsReceivedSnapshot) * 1000 / std::max<uint32_t>(1, net->config->PingTimeout) : 0;
    }

    uint32_t VirtualUserHost::GetRemotePacketReceivedRate(uint16_t connectionID, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        return net != nullptr ? uint32_t(ReadShared(net->stats.peerReceivedPackets)) * 1000 / std::max<uint32_t>(1, net->config->PingTimeout) : 0;
    }

    int32_t VirtualUserHost::GetRemoteDelayTimeMS(uint16_t connectionID, uint32_t remoteTime, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        if (net == nullptr)
            return 0;
        // The clock offset brings the remote time onto the local clock: at 5000, a remote time of
        // 4700 and an offset of 250 leave a delay of 50. The unsigned arithmetic wraps with the
        // clock, and the cast lets a small negative result show as such.
        return static_cast<int32_t>(GetCurrentTimeStamp() - remoteTime - ReadShared(net->stats.clockOffset));
    }

    bool VirtualUserHost::GetConnectionInfo(uint16_t connectionID, char* address, size_t addressSize, int* port, uint64_t* network,
                                            uint16_t* peerRelaySlot, uint8_t* error)
    {
        const NetConnection* net = GetConnectedNet(connectionID, error);
        if (net == nullptr)
            return false;
        // The outputs are written only from here on. After a refused call they keep what the
        // caller had in them.
        ExtractAddress(reinterpret_cast<const sockaddr*>(&net->peerAddress), net->peerAddressLength, address, addressSize, port);
        *network = net->relay.networkID;
        *peerRelaySlot = net->relay.peerSlot;
        return true;
    }

    // Connects through a relay. The slot is claimed first, then filled with the relay's data, and
    // handed over last.
    uint16_t VirtualUserHost::ConnectToNetworkPeer(const char* relayIP, uint16_t relayPort, uint16_t specialConfigID, uint16_t peerRelaySlot,
                                                   uint64_t networkID, float burstFactor, uint64_t sourceID, uint16_t nodeID, uint32_t byteRate,
                                                   uint8_t* error)
    {
        // Passing false keeps the slot in the claimed state. Otherwise the network side could
        // start connecting before the relay fields below are written.
        const uint16_t id = Connect(relayIP, relayPort, specialConfigID, error, false);
        if (id == 0)
            return 0;
        NetConnection& connection = m_Net[id];
        // A byte rate of 0 leaves the connection without a limit.
        connection.regulator.Set(GetCurrentTimeStamp(), byteRate, burstFactor);
        connection.relay.networkID = networkID;
        connection.relay.sourceID = sourceID;
        connection.relay.nodeID = nodeID;
        connection.relay.peerSlot = peerRelaySlot;
        connection.relay.state = kRelayConnecting;
        m_Usr[id].SetState(kConnectionConnecting);
        return id;
    }

    // Starts registering with the relay as a host and returns at once. The outcome shows in the
    // state, which PopRelayHostData turns into events, so the caller has to keep polling that.
    void VirtualUserHost::ConnectAsNetworkHost(const char* relayIP, uint16_t relayPort, uint64_t networkID, uint64_t sourceID, uint16_t nodeID,
                                               uint8_t* error)
    {
        *error = kOk;
        const uint32_t state = m_RelayHost.GetState();
        if (state != kRelayHostNotRegistered)
        {
            LogFormat(kLogScriptWarning, "Network host has been already existed state={%d}", int(state));
            *error = kNoResources;
            return;
        }
        const int length = PrepareUDPAddress(relayIP, relayPort, reinterpret_cast<sockaddr*>(&m_RelayHost.address), sizeof(m_RelayHost.address),
                                             m_Host->GetFamily());
        if (length < 0)
        {
            *error = kWrongOperation;
            return;
        }
        const ConnectionConfig& config = m_Topology.GetDefaultConfig();
        m_RelayHost.addressLength = static_cast<socklen_t>(length);
        m_RelayHost.networkID = networkID;
        m_RelayHost.sourceID = sourceID;
        m_RelayHost.nodeID = nodeID;
        // Backdated so that the first attempt leaves at the next send pass.
        m_RelayHost.lastPacketTime = GetCurrentTimeStamp() - config.RelayConnectTimeout;
        m_RelayHost.attempts = static_cast<uint8_t>(config.MaxConnectionAttempt);
        // The state is written after the other fields, as it is what tells the network side to use
        // them.
        m_RelayHost.SetState(kRelayHostRegistering);
    }

    void VirtualUserHost::DisconnectNetworkHost(uint8_t* error)
    {
        *error = kOk;
        const uint32_t state = m_RelayHost.GetState();
        // Leaving is accepted only once PopRelayHostData has reported the registration. A host
        // that is registered but not yet reported is refused as well.
        if (state != kRelayHostReported)
        {
            LogFormat(kLogScriptWarning, "Host in the wrong state {%d}", int(state));
            *error = kWrongOperation;
            return;
        }
        m_RelayHost.SetState(kRelayHostLeaving);
    }

    // Turns two states of the relay registration into events and moves the state on as it does, so
    // that each is reported once: registered gives a connect event, gone gives a disconnect event
    // and resets the record. Any other state gives nothing.
    int VirtualUserHost::PopRelayHostData(uint8_t* error)
    {
        *error = kOk;
        const uint32_t state = m_RelayHost.GetState();
        if (state == kRelayHostRegistered)
        {
            m_RelayHost.SetState(kRelayHostReported);
            return kConnectEvent;
        }
        if (state == kRelayHostGone)
        {
            m_RelayHost.Reset(static_cast<uint8_t>(m_Topology.GetDefaultConfig().MaxConnectionAttempt));
            return kDisconnectEvent;
        }
        return kNothing;
    }

    // Describes the discovery message that the last PopData reported. It is valid only until the
    // next PopData, which releases that message.
    bool VirtualUserHost::GetBroadcastConnectionInfo(char* address, size_t addressSize, int* port, uint8_t* error)
    {
        *error = kOk;
        if (m_Broadcast == nullptr)
        {
            ErrorString("No diecovery message received");
            *error = kWrongOperation;
            return false;
        }
        NetBuffer& packet = *m_Broadcast->buffer;
        int senderPort = 0;
        // The address is taken from the datagram itself, but the port found with it goes into a
        // local that is then dropped.
        ExtractAddress(reinterpret_cast<const sockaddr*>(&packet.address), packet.addressLength, address, addressSize, &senderPort);
        // The port the sender's host listens on, not the one its discovery socket sent from.
        *port = ReadU16(packet.Data() + 3);
        return true;
    }

    // Copies out the same discovery message without using it up, so it can be read again. The size
    // is set even when the buffer is too small: the caller can make room for that many bytes and
    // call once more, as long as no PopData comes between.
    bool VirtualUserHost::GetBroadcastConnectionMessage(void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error)
    {
        *error = kOk;
        *receivedSize = 0;
        if (m_Broadcast == nullptr)
        {
            ErrorString("No diecovery message received");
            *error = kWrongOperation;
            return false;
        }
        *receivedSize = m_Broadcast->length;
        if (bufferSize < m_Broadcast->length || (buffer == nullptr && m_Broadcast->length > 0))
        {
            *error = kMessageToLong;
            return false;
        }
        // An empty message may come with a null buffer, which must not reach memcpy.
        if (m_Broadcast->length > 0)
            memcpy(buffer, m_Broadcast->payload, m_Broadcast->length);
        return true;
    }

    void VirtualUserHost::SetBroadcastCredentials(uint32_t key, uint32_t version, uint32_t subversion)
    {
        // The values are kept twice: as bytes in this object, and as atomics in m_BroadcastKey,
        // which Init gave to the network half and which can be changed while it runs. Both have to
        // be updated together.
        memset(m_Credentials, 0, sizeof(m_Credentials));
        WriteU32(m_Credentials, key);
        WriteU32(m_BroadcastVersion, version);
        WriteU32(m_BroadcastSubversion, subversion);
        m_BroadcastKey.key.store(key, std::memory_order_release);
        m_BroadcastKey.version.store(version, std::memory_order_release);
        m_BroadcastKey.subversion.store(subversion, std::memory_order_release);
    }

    // Cuts a message into fragments and queues one event for each. All data is copied before the
    // first event is queued, so a lack of buffers is noticed while nothing has been sent yet. The
    // caller has already checked the connection, the channel and the data pointer.
    bool VirtualUserHost::SendFragmented(UsrConnection& usr, uint8_t channel, const uint8_t* data, size_t length, uint8_t* error)
    {
        const ConnectionConfig& config = *usr.config;
        const size_t fragmentSize = std::max<size_t>(1, config.FragmentSize);
        // An empty message still travels, as one empty fragment.
        const size_t count = std::max<size_t>(1, (length + fragmentSize - 1) / fragmentSize);
        const size_t queued = usr.outgoing->GetCount();
        const size_t freeQueue = queued < config.MaxSentMessageQueueSize ? config.MaxSentMessageQueueSize - queued : 0;
        const size_t usedEvents = m_SentEvents.GetInUse();
        const size_t freeEvents = usedEvents < m_SentEvents.GetLimit() ? m_SentEvents.GetLimit() - usedEvents : 0;
        // The test against kMaxFragments also bounds the local array below and keeps the fragment
        // index within what the receiver accepts.
        if (count > freeQueue || count > UsrChannel::kMaxFragments || count > freeEvents)
        {
            ReportRefusal(m_LongMessageRefusals, "no free events for long message");
            *error = kNoResources;
            return false;
        }
        NetBuffer* buffers[UsrChannel::kMaxFragments];
        for (size_t i = 0; i < count; ++i)
        {
            // With a FragmentSize of 500, a message of 1200 bytes is cut into 500, 500 and 200.
            const size_t part = std::min(fragmentSize, length - std::min(length, i * fragmentSize));
            buffers[i] = m_Buses.sentMessages.AcquireBuffer();
            if (buffers[i] == nullptr || buffers[i]->capacity < part)
            {
                for (size_t k = 0; k <= i; ++k)
                    m_Buses.sentMessages.ProducerRelease(buffers[k]);
                ErrorString("no free memory for long message");
                *error = kMessageToLong;
                return false;
            }
            memcpy(buffers[i]->Data(), data + i * fragmentSize, part);
            buffers[i]->length = static_cast<uint16_t>(part);
        }
        UsrChannel& userChannel = usr.channels[channel];
        // The number changes only when the buffers are ready, so a message refused before this
        // point uses none up. All fragments below carry the same one.
        userChannel.fragmentCounter = static_cast<uint8_t>(userChannel.fragmentCounter == 255 ? 1 : userChannel.fragmentCounter + 1);
        for (size_t i = 0; i < count; ++i)
        {
            UserMessageEvent* event = static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
            if (event == nullptr)
            {
                // Counted free above; only a failed allocation gets here.
                for (size_t k = i; k < count; ++k)
                    m_Buses.sentMessages.ProducerRelease(buffers[k]);
                ReportRefusal(m_LongMessageRefusals, "no free events for long message");
                *error = kNoResources;
                return false;
            }
            memset(static_cast<void*>(event), 0, sizeof(*event));
            event->hostID = m_HostID;
            event->connectionID = usr.connectionID;
            event->channel = channel;
            event->fragmentedID = userChannel.fragmentCounter;
            event->fragmentCount = static_cast<uint8_t>(count);
            event->fragmentIndex = static_cast<uint8_t>(i);
            event->payload = buffers[i]->Data();
            event->length = buffers[i]->length;
            event->buffer = buffers[i];
            if (!usr.outgoing->Push(event))
            {
                ReleaseSentEvent(event);
                // Starts at i + 1, because the release above has already given back buffer i
                // together with its event.
                for (size_t k = i + 1; k < count; ++k)
                    m_Buses.sentMessages.ProducerRelease(buffers[k]);
                ReportRefusal(m_LongMessageRefusals, "no free events for long message");
                *error = kNoResources;
                return false;
            }
        }
        return true;
    }

    // Gives back whatever has been collected and marks the channel as empty. It looks at every
    // slot instead of trusting the counts, so it works on a half-filled channel as well as on a
    // finished or empty one.
    void VirtualUserHost::ResetReassembly(UsrChannel& channel)
    {
        for (int i = 0; i < UsrChannel::kMaxFragments; ++i)
        {
            if (channel.fragments[i] != nullptr)
                ReleaseEvent(channel.fragments[i]);
            channel.fragments[i] = nullptr;
        }
        // 0 stands for no message in progress, so the next fragment may start with any valid ID.
        channel.fragmentedID = 0;
        channel.fragmentCount = 0;
        channel.fragmentsReceived = 0;
    }

    // Clears what a closed connection left behind, so that the next user of the slot does not
    // inherit its fragments.
    void VirtualUserHost::CleanUserChannels(uint16_t connectionID)
    {
        UsrConnection& usr = m_Usr[connectionID];
        for (uint8_t c = 0; c < usr.config->GetChannelCount(); ++c)
            ResetReassembly(usr.channels[c]);
        // A pointer left here would make the next PopData read the emptied channel and report a
        // data event of zero bytes.
        if (m_ReadingFragments != nullptr && m_ReadingFragmentsConnection == connectionID)
            m_ReadingFragments = nullptr;
    }

    // Files a received fragment and returns true when it was the last one missing. The fragment
    // belongs to this call: it is either stored in the channel or released, so the caller must not
    // touch it after a false.
    bool VirtualUserHost::ChannelAddReceivedFragment(UsrChannel& channel, UserMessageEvent* fragment)
    {
        const uint8_t id = fragment->fragmentedID;
        // These values come from the peer. The index is checked against the count, and the count
        // against the array, before either is used to reach a slot.
        if (id == 0 || fragment->fragmentCount == 0 || fragment->fragmentCount > UsrChannel::kMaxFragments ||
            fragment->fragmentIndex >= fragment->fragmentCount)
        {
            LogFormat(kLogError, "Malformed fragment {%d} of {%d} dropped", fragment->fragmentIndex, fragment->fragmentCount);
            ReleaseEvent(fragment);
            return false;
        }
        // A newer message pushes out an unfinished one. If 2 of 3 fragments of message 7 are in
        // and one of message 8 arrives, the two are released and collecting starts over with 8.
        if (channel.fragmentedID == 0 || IsNewer8(id, channel.fragmentedID))
        {
            ResetReassembly(channel);
            channel.fragmentedID = id;
            channel.fragmentCount = fragment->fragmentCount;
        }
        else if (id != channel.fragmentedID)
        {
            // A late fragment of an older message, which can no longer be completed.
            ReleaseEvent(fragment);
            return false;
        }
        if (fragment->fragmentCount != channel.fragmentCount)
        {
            // Its slots would not add up to the message being collected.
            LogFormat(kLogError, "Malformed fragment {%d} of {%d} dropped", fragment->fragmentIndex, fragment->fragmentCount);
            ReleaseEvent(fragment);
            return false;
        }
        // A repeated fragment is dropped without being counted. Otherwise the count could be
        // reached while another slot is still empty.
        if (channel.fragments[fragment->fragmentIndex] != nullptr)
        {
            ReleaseEvent(fragment);
            return false;
        }
        channel.fragments[fragment->fragmentIndex] = fragment;
        ++channel.fragmentsReceived;
        return channel.fragmentsReceived == channel.fragmentCount;
    }

    // Joins the fragments of a finished message into the caller's buffer. Must be called only when
    // ChannelAddReceivedFragment has returned true, since each slot up to the count is read
    // without a null check.
    int VirtualUserHost::GetFragmentedMessage(uint16_t connection, UsrChannel& channel, uint8_t* channelNumber, uint16_t* connectionID,
                                              void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error)
    {
        size_t total = 0;
        for (uint8_t i = 0; i < channel.fragmentCount; ++i)
            total += channel.fragments[i]->length;
        *receivedSize = total;
        if (bufferSize < total || (buffer == nullptr && total > 0))
        {
            // The message stays in its channel, and the next PopData comes straight back here. The
            // caller learns the needed size now, but the connection and channel numbers are filled
            // in only when the message is copied.
            m_ReadingFragments = &channel;
            m_ReadingFragmentsConnection = connection;
            *error = kMessageToLong;
            return kDataEvent;
        }
        uint8_t* out = static_cast<uint8_t*>(buffer);
        for (uint8_t i = 0; i < channel.fragmentCount; ++i)
        {
            memcpy(out, channel.fragments[i]->payload, channel.fragments[i]->length);
            out += channel.fragments[i]->length;
        }
        *connectionID = connection;
        *channelNumber = channel.number;
        m_ReadingFragments = nullptr;
        // Done after the copy, since it releases the buffers the fragments point to.
        ResetReassembly(channel);
        return kDataEvent;
    }

    // Keeps only the newest unsent state of a channel. The state goes into a slot shared with the
    // network side, and a notice without a buffer is queued in its place. If state B comes while A
    // is still in the slot, A is released, B takes its place, and the waiting notice sends B. The
    // result is the notice to queue, or null when there is nothing to queue; stored tells success
    // from failure.
    UserMessageEvent* VirtualUserHost::StoreNewestState(UserMessageEvent* state, bool* stored)
    {
        *stored = true;
        std::atomic<UserMessageEvent*>& slot = m_Net[state->connectionID].channels[state->channel].newestOutgoing;
        if (UserMessageEvent* older = slot.exchange(state, std::memory_order_acq_rel))
        {
            // Its notice is still queued and will send this state instead.
            ReleaseSentEvent(older);
            return nullptr;
        }
        // The slot was empty, so no notice is known to be waiting and this state needs one of its
        // own.
        UserMessageEvent* notice = SentEventsUsedUp() ? nullptr : static_cast<UserMessageEvent*>(m_SentEvents.ProducerForceAcquire());
        if (notice == nullptr)
        {
            // Unless the network side took it meanwhile, the state goes back with its buffer.
            const uint16_t connectionID = state->connectionID;
            const uint8_t channel = state->channel;
            // Emptied by an exchange, so that either this side or the network side gets the state,
            // never both. The numbers for the log were read before, because the event may be gone
            // after this.
            if (UserMessageEvent* unsent = slot.exchange(nullptr, std::memory_order_acq_rel))
                ReleaseSentEvent(unsent);
            ReportRepeated(m_NoFreeEvents, kLogError, "No free outgoing events for connectionId {%d}, channelId {%d}", connectionID, channel);
            *stored = false;
            return nullptr;
        }
        memset(static_cast<void*>(notice), 0, sizeof(*notice));
        notice->hostID = m_HostID;
        notice->connectionID = state->connectionID;
        notice->channel = state->channel;
        return notice;
    }

    // For events of the sending queue. The buffer has to go first, because after the recycling the
    // event may no longer be read.
    void VirtualUserHost::ReleaseSentEvent(UserMessageEvent* event)
    {
        m_Buses.sentMessages.ProducerRelease(event->buffer);
        m_SentEvents.ProducerRecycle(event);
    }

    // The counterpart for received events. It releases on the consumer side of both the bus and
    // the queue, so the two functions must not be swapped.
    void VirtualUserHost::ReleaseEvent(UserMessageEvent* event)
    {
        m_Buses.receivedMessages.ConsumerRelease(event->buffer);
        m_ReceivedEvents.ConsumerRecycle(event);
    }

    // Hands out one whole message and releases its event. If the buffer is too small, the call
    // still returns a data event, with the error set and the needed size in receivedSize.
    int VirtualUserHost::CopyOut(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize,
                                 size_t* receivedSize, uint8_t* error)
    {
        *receivedSize = event->length;
        if (bufferSize < event->length || (buffer == nullptr && event->length > 0))
        {
            // Kept for a later read with a larger buffer.
            m_Reading = event;
            *error = kMessageToLong;
            return kDataEvent;
        }
        memcpy(buffer, event->payload, event->length);
        *connectionID = event->connectionID;
        *channel = event->channel;
        // The event may be the one kept from an earlier call, and the pointer must not outlive the
        // release below.
        m_Reading = nullptr;
        ReleaseEvent(event);
        return kDataEvent;
    }

    // Null when the connection or the channel is out of range, or the channel's type is unknown.
    // Callers treat such an event as neither fragmented nor a state.
    const QNETQosKind* VirtualUserHost::GetChannelKind(const UserMessageEvent& event) const
    {
        if (!IsValidConnection(event.connectionID))
            return nullptr;
        const ConnectionConfig& config = *m_Usr[event.connectionID].config;
        return event.channel < config.GetChannelCount() ? convert_qos(config.GetChannels()[event.channel]) : nullptr;
    }

    // Picks the way a received event is read. It takes over the event, and kNothing means that the
    // event held nothing to deliver and has been released.
    int VirtualUserHost::HandOut(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize,
                                 size_t* receivedSize, uint8_t* error)
    {
        const QNETQosKind* kind = GetChannelKind(*event);
        if (kind != nullptr && (kind->flags & kQNETQosStateUpdate))
        {
            // A notice, or a state kept for a larger buffer: the newest state is read.
            UserMessageEvent* newest = m_Net[event->connectionID].channels[event->channel].newestReceived.exchange(nullptr, std::memory_order_acq_rel);
            // If two states arrive before a read, the first notice hands out the newer one. The
            // second then finds the slot empty, has no buffer of its own and ends as kNothing. A
            // kept state does have a buffer, so it is still delivered when nothing newer has come.
            if (newest != nullptr || event->buffer == nullptr)
            {
                m_Reading = nullptr;
                ReleaseEvent(event);
                if (newest == nullptr)
                    return kNothing;
                event = newest;
            }
        }
        if (event->combined)
            return GetArrayEncodedMessage(event, connectionID, channel, buffer, bufferSize, receivedSize, error);
        return CopyOut(event, connectionID, channel, buffer, bufferSize, receivedSize, error);
    }

    // Hands out one message per call from an event that packs several. The payload pointer and the
    // length move past each part taken, and the event stays in m_Reading until it is used up.
    int VirtualUserHost::GetArrayEncodedMessage(UserMessageEvent* event, uint16_t* connectionID, uint8_t* channel, void* buffer,
                                                size_t bufferSize, size_t* receivedSize, uint8_t* error)
    {
        const QNETQosKind* kind = GetChannelKind(*event);
        const uint8_t* part = nullptr;
        uint16_t partLength = 0;
        size_t taken = 0;
        if (kind != nullptr)
        {
            // The width of the length prefix depends on the connection's setting, so both ends
            // need the same width to find the same parts.
            const size_t width = CombinedPrefixWidth(m_Usr[event->connectionID].config->MaxCombinedReliableMessageSize);
            taken = ReadCombinedPart(event->payload, event->length, width, &part, &partLength);
            // A state is only worth its newest value.
            while ((kind->flags & kQNETQosStateUpdate) && taken != 0 && taken < event->length)
            {
                // Steps over the older states, so the loop ends with the last part as the current
                // one.
                event->payload += taken;
                event->length = static_cast<uint16_t>(event->length - taken);
                taken = ReadCombinedPart(event->payload, event->length, width, &part, &partLength);
            }
        }
        // Reached for an unknown channel or a part that could not be read. What is left of the
        // event is dropped, as there is no way to find where the next part would begin.
        if (taken == 0)
        {
            m_Reading = nullptr;
            ReleaseEvent(event);
            return kNothing;
        }
        *receivedSize = partLength;
        if (bufferSize < partLength || (buffer == nullptr && partLength > 0))
        {
            // The payload has not been moved past this part, so the next call reads the same part
            // again.
            m_Reading = event;
            *error = kMessageToLong;
            return kDataEvent;
        }
        memcpy(buffer, part, partLength);
        *connectionID = event->connectionID;
        *channel = event->channel;
        // With 30 bytes holding parts of 12 and 18, prefixes included, the first call leaves 18
        // and keeps the event, and the second leaves 0 and releases it. Moving the payload does no
        // harm to the release, which goes by the event's buffer.
        event->payload += taken;
        event->length = static_cast<uint16_t>(event->length - taken);
        m_Reading = event->length > 0 ? event : nullptr;
        if (m_Reading == nullptr)
            ReleaseEvent(event);
        return kDataEvent;
    }

    // Returns the next event for the application, or kNothing when the queue is empty. Messages
    // kept from an earlier call come first, then the queue is read until something can be
    // reported. Fragments, used-up notices and state changes of no interest are swallowed on the
    // way, so one call may take many events off the queue.
    int VirtualUserHost::PopData(uint16_t* connectionID, uint8_t* channel, void* buffer, size_t bufferSize, size_t* receivedSize, uint8_t* error)
    {
        // The helpers write the error only on failure, so a value left by the caller would look
        // like the result of this call.
        if (*error != kOk)
        {
            WarningString("Before call Receive function, error should be set to OK");
            *error = kOk;
        }
        *receivedSize = 0;
        if (m_MulticastActive)
        {
            ErrorString("Previous multicast sending has not finished yet");
            *error = kWrongOperation;
            return kNothing;
        }
        // The previous discovery message was kept only so that the two getters could read it.
        if (m_Broadcast != nullptr)
        {
            ReleaseEvent(m_Broadcast);
            m_Broadcast = nullptr;
        }
        // While a finished message waits for a larger buffer the queue is not touched, so nothing
        // that came later overtakes it.
        if (m_ReadingFragments != nullptr)
            return GetFragmentedMessage(m_ReadingFragmentsConnection, *m_ReadingFragments, channel, connectionID, buffer, bufferSize,
                                        receivedSize, error);
        if (m_Reading != nullptr)
        {
            const int result = HandOut(m_Reading, connectionID, channel, buffer, bufferSize, receivedSize, error);
            // A kept event can turn out to hold nothing more. It has been released then, and the
            // search goes on in the queue.
            if (result != kNothing)
                return result;
        }

        while (void* value = m_ReceivedEvents.ConsumerPop())
        {
            UserMessageEvent* event = static_cast<UserMessageEvent*>(value);
            // Connection 0 marks a discovery packet. It is only announced here; its sender and
            // content are read through the two broadcast getters before the next call.
            if (event->connectionID == 0)
            {
                m_Broadcast = event;
                *connectionID = 0;
                *channel = 0;
                return kBroadcastEvent;
            }
            if (event->channel != kNoticeChannel)
            {
                const QNETQosKind* kind = GetChannelKind(*event);
                if (kind != nullptr && (kind->flags & kQNETQosFragmented))
                {
                    // Copied first, because the call below may release the event.
                    const uint16_t from = event->connectionID;
                    UsrChannel& userChannel = m_Usr[from].channels[event->channel];
                    if (ChannelAddReceivedFragment(userChannel, event))
                        return GetFragmentedMessage(from, userChannel, channel, connectionID, buffer, bufferSize, receivedSize, error);
                    continue;
                }
                const int result = HandOut(event, connectionID, channel, buffer, bufferSize, receivedSize, error);
                if (result != kNothing)
                    return result;
                continue;
            }

            UsrConnection& usr = m_Usr[event->connectionID];
            // A notice says only that something changed. What happened is read from the slot's
            // state, so the event can be released before it is acted on.
            const uint32_t state = usr.GetState();
            const uint16_t id = event->connectionID;
            ReleaseEvent(event);
            if (state == kConnectionClosed)
            {
                // Must happen before the slot is set free below, because from that moment Connect
                // may claim it again.
                CleanUserChannels(id);
                *connectionID = id;
                *channel = 0;
                *error = usr.error.exchange(kOk, std::memory_order_acq_rel);
                // Last step of a connection: the closing reason has been taken out and reset, and
                // the slot can be used again.
                usr.SetState(kConnectionFree);
                return kDisconnectEvent;
            }
            if (state == kConnectionEstablished)
            {
                *connectionID = id;
                // The connection becomes usable only as it is reported: until this event has been
                // popped, Send and Disconnect refuse it.
                usr.SetState(kConnectionConnected);
                return kConnectEvent;
            }
        }
        return kNothing;
    }

    uint32_t VirtualUserHost::GetConnectionState(uint16_t connectionID) const
    {
        // An ID past the last slot reads as free instead of reaching outside the array. Slot 0
        // reads as claimed from Init on.
        return connectionID < m_SlotCount ? m_Usr[connectionID].GetState() : kConnectionFree;
    }
}
