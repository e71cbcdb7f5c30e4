/*
 * Runs the network side of one host, turning datagrams into events for the user side and queued
 * messages into packets. UpdateReceive delivers user packets while it reads the socket and handles
 * the collected connect, disconnect and ping packets afterwards. UpdateSend fires the timers
 * first, which may write resends into a connection's open packet, and SendUpdate then fills and
 * sends it. Both work on the same connection slots, whose atomic state decides what may happen,
 * and on reference-counted buffers. A used slot goes through CleanupConnectionInternalEvents
 * before ResetConnection, because the reset wipes pointers that the cleanup needs.
 */
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    namespace
    {
        // Figures the script side reads while this thread writes them.
        template <typename T, typename V>
        void StoreShared(T& field, V value)
        {
            // Relaxed order suffices because each figure stands alone: a reader gets the old or
            // the new value, not a torn one, but must not conclude from one figure that another
            // has been updated too.
            __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_RELAXED);
        }
    }

    namespace
    {
        const int kConnectRequestCapacity = 50;
        const int kDisconnectCapacity = 50;
        const int kPingCapacity = 200;

        // Claimed, free, disconnect-requested and closed slots do not count. The ping and resend
        // timers and the presorting ask this first, because a slot may have changed state since
        // the timer was armed or the packet was sent.
        bool IsLive(uint32_t state)
        {
            return state == kConnectionConnecting || state == kConnectionEstablished || state == kConnectionConnected || state == kConnectionAccepted;
        }

        // Moving average in which the new sample weighs an eighth: an old value of 100 and a
        // sample of 180 give 87.5 + 22.5 = 110. The fraction is cut off, and an average that
        // starts at 0 needs many samples to come near the real figure.
        uint32_t Blend(uint32_t old, uint32_t sample)
        {
            return static_cast<uint32_t>(0.875 * old + 0.125 * sample);
        }

        std::string PeerAddressText(const NetConnection& connection)
        {
            return ConvertAddressToString(reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength);
        }

        // The relay server routes by these: the sender's slot, then the slot it sends to.
        void WriteRelayPrefix(uint8_t* out, uint16_t ownSlot, uint16_t peerSlot)
        {
            // Writes four bytes, so the caller must have that much room in front of the packet
            // proper.
            WriteU16(out, ownSlot);
            WriteU16(out + 2, peerSlot);
        }

        void WriteRelayPrefix(uint8_t* out, const NetConnection& connection)
        {
            WriteRelayPrefix(out, connection.relay.ownSlot, connection.relay.peerSlot);
        }
    }

    uint32_t GetCurrentTimeStamp()
    {
        // The value passes through 64 bits because converting a double beyond the 32-bit range
        // directly is undefined. The cut to 32 bits makes the clock wrap after 2^32 ms, about 49.7
        // days, so two stamps must be compared by their difference and not with a plain less-than.
        return static_cast<uint32_t>(static_cast<uint64_t>(GetTimeSinceStartup() * 1000.0));
    }

    // Each buffer is sized for the NetBuffer fields plus the largest packet. Messages and finished
    // packets to send have separate buses, so messages waiting for an acknowledgement do not use
    // up the buffers that packets are built in.
    CommunicationBuses::CommunicationBuses(const QNETGlobalProfile& profile)
        : receivedMessages("ReceivedMessagesBus", sizeof(NetBuffer) + profile.MaxPacketSize, 1024, profile.ReactorMaximumReceivedMessages),
          sentMessages("SentMessagesBus", sizeof(NetBuffer) + profile.MaxPacketSize, 1024, profile.ReactorMaximumSentMessages),
          sentPackets("SentPacketBus", sizeof(NetBuffer) + profile.MaxPacketSize, 1024, profile.ReactorMaximumSentMessages)
    {
    }

    Host::Host(int hostID, const char* ip, uint16_t port, const HostTopology& topology, CommunicationBuses& buses,
               InterThreadCommunicationBus& receivedEvents, InterThreadCommunicationBus& sentEvents)
        : m_HostID(hostID), m_Topology(topology), m_Buses(buses), m_ReceivedEvents(receivedEvents), m_SentEvents(sentEvents),
          m_Socket(nullptr), m_Family(0), m_Timer(topology.GetTimerTick(), topology.GetTimerSpan(), GetCurrentTimeStamp()),
          m_Usr(nullptr), m_Net(nullptr), m_Channels(nullptr), m_SlotCount(0), m_Cursor(0),
          m_ReceiveSize(topology.GetLargestPacket()), m_Now(0), m_Delivering(nullptr), m_DeliveringBuffer(nullptr)
    {
        const int descriptor = CreateUdpSocket(ip, port, &m_Family);
        // A failed socket leaves m_Socket null and does not stop the construction: IsOpen then
        // answers false, and receiving and sending return early. The lists and the scratch memory
        // are allocated either way, so the destructor can free them without asking.
        if (descriptor != -1)
            m_Socket = ORLIM_NEW(UdpSocket, kMemQnet)(descriptor);
        PresortList* lists[] = { &m_ConnectRequests, &m_Disconnects, &m_Pings };
        const int capacities[] = { kConnectRequestCapacity, kDisconnectCapacity, kPingCapacity };
        for (int i = 0; i < 3; ++i)
        {
            lists[i]->entries = static_cast<PresortEntry*>(ORLIM_MALLOC(kMemQnet, sizeof(PresortEntry) * capacities[i]));
            lists[i]->count = 0;
            lists[i]->capacity = capacities[i];
        }
        // Takes datagrams that are read only to be thrown away, when no bus buffer is to be had.
        m_Scratch = static_cast<uint8_t*>(ORLIM_MALLOC(kMemQnet, m_ReceiveSize));
    }

    Host::~Host()
    {
        m_Lines.PrintUnsaid();
        PresortList* lists[] = { &m_ConnectRequests, &m_Disconnects, &m_Pings };
        for (PresortList* list : lists)
        {
            // Entries still queued hold a reference of their own, taken in Queue, which has to be
            // given back before the list goes.
            for (int i = 0; i < list->count; ++i)
                m_Buses.receivedMessages.ProducerRelease(list->entries[i].buffer);
            ORLIM_FREE(kMemQnet, list->entries);
        }
        // Slot 0 is no connection. Before AssignConnections the count is 0 and nothing runs. The
        // slot arrays were handed in and are not freed here, but they must still exist at this
        // point.
        for (uint16_t id = 1; id < m_SlotCount; ++id)
            CleanupConnectionInternalEvents(m_Net[id]);
        // Destroyed on the main thread, the consumer side of the bus, while the reactor may
        // still take buffers for other hosts: the spares go back by the return queue.
        for (int i = 0; i < m_SpareCount; ++i)
            m_Buses.receivedMessages.ConsumerRelease(m_Spare[i]);
        ORLIM_FREE(kMemQnet, m_Scratch);
        if (m_Socket != nullptr)
            ORLIM_DELETE(m_Socket, kMemQnet);
    }

    bool Host::IsOpen() const { return m_Socket != nullptr && m_Socket->IsOpen(); }
    int Host::GetDescriptor() const { return m_Socket != nullptr ? m_Socket->GetDescriptor() : -1; }
    uint16_t Host::GetPort() const { return m_Socket != nullptr ? GetSocketPort(m_Socket->GetDescriptor()) : 65535; }

    // Cuts one flat channel array into consecutive pieces, one per slot. Slot 0 gets a piece too,
    // so with three channels in each configuration slots 0, 1 and 2 start at 0, 3 and 6, and the
    // array must hold the sum over all slots. The connections keep pointers into all three arrays
    // and into the topology, which must therefore outlive them.
    void Host::AssignConnections(UsrConnection* usr, NetConnection* net, NetChannel* channels, uint16_t count)
    {
        m_Usr = usr;
        m_Net = net;
        m_Channels = channels;
        m_SlotCount = count;
        NetChannel* next = channels;
        for (uint16_t id = 0; id < count; ++id)
        {
            const ConnectionConfig& config = m_Topology.GetConfigOfSlot(id);
            NetConnection& connection = net[id];
            connection.connectionID = id;
            connection.timerLink.id = id;
            connection.usr = &usr[id];
            connection.config = &config;
            connection.channels = next;
            connection.channelCount = config.GetChannelCount();
            for (uint8_t c = 0; c < config.GetChannelCount(); ++c)
            {
                next[c].number = c;
                next[c].kind = config.GetChannels()[c];
                // A byte that is no known kind leaves the channel without flags and with a header
                // size of 3, so the null result is not followed.
                const QNETQosKind* kind = convert_qos(next[c].kind);
                next[c].flags = kind != nullptr ? kind->flags : 0;
                next[c].headerSize = kind != nullptr ? kind->messageHeaderSize : 3;
            }
            next += config.GetChannelCount();
            ResetConnection(connection);
        }
    }

    // Puts the bookkeeping back to its start values and draws new random counters. The window
    // pointers are wiped without releasing their messages, and packet and pending are left as they
    // are, so a slot that was in use must go through CleanupConnectionInternalEvents first. The
    // state word is not touched here.
    void Host::ResetConnection(NetConnection& connection)
    {
        RandomGenerator& random = RandomGenerator::Get();
        const ConnectionConfig& config = *connection.config;
        connection.peerConnectionID = 0;
        connection.peerSessionID = 0;
        connection.peerAddressLength = 0;
        connection.stats = ConnectionStats();
        // An odd start cannot be 0, the value that HandlePingMessage takes to mean that a ping
        // echoes nothing.
        connection.stats.systemCounter = random.NextOdd32();
        connection.stats.sendInterval = config.MinUpdateTimeout;
        connection.stats.nextSendTime = GetCurrentTimeStamp();
        connection.packetCounter = random.Next16();
        // Odd and so not 0, because a peerSessionID of 0 stands for a session not known yet. A new
        // number for each use of the slot lets late packets for the former connection be told
        // apart.
        connection.sessionID = random.NextOdd16();
        connection.reliableSendCounter = 0;
        connection.ackRepeat = 0;
        connection.lastAckTime = 0;
        connection.attemptsLeft = config.MaxConnectionAttempt;
        connection.relay.Reset(static_cast<uint8_t>(config.MaxConnectionAttempt));
        // The relay prefix is added only once the connection is established, in
        // NotifyIncommingConnection, so size and offset go back to the direct form here.
        connection.headerSize = static_cast<uint16_t>(UserPacketHeaderSize(config.AckType));
        connection.headerOffset = 0;
        connection.windowSize = config.AckType == 2 ? 64 : 32;
        // The head is the slot of the newest reliable message and is advanced before use. Starting
        // at 31, or 63 for the wide window, puts the first message into slot 0.
        connection.head = connection.windowSize - 1;
        connection.inFlight = 0;
        memset(connection.window, 0, sizeof(connection.window));
        memset(connection.acknowledged, 0, sizeof(connection.acknowledged));
        connection.receiveWindow.Reset(connection.windowSize);
        connection.replay.Reset();
        connection.regulator.Reset();
        for (uint8_t c = 0; c < connection.channelCount; ++c)
        {
            connection.channels[c].outgoingSequence = 0;
            connection.channels[c].lastDeliveredSequence = 0;
        }
    }

    // Receiving.

    int Host::UpdateReceive(int budget)
    {
        // One time stamp serves the whole pass. Receive counts the budget down through its
        // reference parameter, so what is returned is the number of datagrams this pass could
        // still have taken.
        m_Now = GetCurrentTimeStamp();
        Receive(budget);
        DrainPresort(m_ConnectRequests, &Host::HandleConnectionMessage);
        DrainPresort(m_Disconnects, &Host::HandleDisconnectMessage);
        DrainPresort(m_Pings, &Host::HandlePingMessage);
        return budget;
    }

    void Host::Receive(int& budget)
    {
        if (!IsOpen())
            return;
        InterThreadCommunicationBus& bus = m_Buses.receivedMessages;
        while (budget > 0)
        {
            // The buffers of a batch stay with the host between passes, so a pass that
            // finds the socket empty takes none from the bus and gives none back.
            const int wanted = std::min(budget, kReceiveBatch);
            // Tops the spares up to the batch size. If kReceiveBatch were 32, a budget of 40 would
            // ask for 32 and then for 8. When the bus runs dry the round goes on with the spares
            // it has.
            while (m_SpareCount < wanted)
            {
                NetBuffer* buffer = bus.AcquireBuffer();
                if (buffer == nullptr)
                    break;
                m_Spare[m_SpareCount++] = buffer;
            }
            if (m_SpareCount == 0)
            {
                // One datagram is read into the scratch memory and forgotten, so that the socket's
                // queue keeps moving. It costs budget, which bounds the loop, and the next round
                // asks the bus again because a buffer may have come back meanwhile.
                m_Lines.Print("Error: insufficient buffers number for received messages\n");
                sockaddr_storage from;
                socklen_t fromLength = sizeof(from);
                if (m_Socket->Recv(m_Scratch, m_ReceiveSize, reinterpret_cast<sockaddr*>(&from), &fromLength) <= 0)
                    return;
                --budget;
                continue;
            }
            // There can be fewer spares than wanted when the bus ran dry, or more when an earlier
            // round asked for a larger batch.
            const int count = std::min(wanted, m_SpareCount);
            DatagramSlot slots[kReceiveBatch];
            for (int i = 0; i < count; ++i)
            {
                NetBuffer* buffer = m_Spare[i];
                slots[i].buffer = buffer->Data();
                // The smaller of buffer room and largest packet bounds the read, so neither a
                // small buffer nor a long datagram leads to a write past the end.
                slots[i].size = std::min<size_t>(buffer->capacity, m_ReceiveSize);
                slots[i].address = reinterpret_cast<sockaddr*>(&buffer->address);
                slots[i].addressLength = sizeof(buffer->address);
                slots[i].received = 0;
            }
            const int received = m_Socket->RecvBatch(slots, count);
            NetBuffer* taken[kReceiveBatch];
            // The filled buffers leave the spare list before they are dispatched, and the unused
            // ones move to its front: with 8 spares and 3 datagrams, entries 3 to 7 become 0 to 4.
            // The taken buffers are released below, so they must not remain listed as spares.
            std::copy(m_Spare, m_Spare + received, taken);
            m_SpareCount -= received;
            std::copy(m_Spare + received, m_Spare + received + m_SpareCount, m_Spare);
            for (int i = 0; i < received; ++i)
            {
                NetBuffer* buffer = taken[i];
                // An empty datagram carries nothing to dispatch, but takes its share of the
                // budget: a peer sending only empty datagrams cannot hold the pass.
                --budget;
                if (slots[i].received > 0)
                {
                    buffer->length = static_cast<uint16_t>(slots[i].received);
                    buffer->addressLength = slots[i].addressLength;
                    Dispatch(buffer);
                }
                // Events and presort entries hold references of their own.
                bus.ProducerRelease(buffer);
            }
            // Fewer datagrams than offered slots means the socket has nothing more for now, which
            // ends the pass before the budget does.
            if (received < count)
                return;
        }
    }

    void Host::Dispatch(NetBuffer* buffer)
    {
        const uint8_t* data = buffer->Data();
        // A user packet starts with three two-byte numbers: connection ID, packet ID and session
        // ID. Six bytes are thus the least accepted, and the later reads of data[2] and data + 4
        // rely on this test.
        if (buffer->length <= 5)
        {
            m_Lines.Print("Warning: Received packet has size less than Packet header, possible hack attack\n");
            return;
        }
        const uint16_t connectionID = ReadU16(data);
        // Slot 0 is no connection, so a leading 0 is free to mark system packets.
        if (connectionID == 0)
        {
            PresortSystemPacket(buffer);
            return;
        }
        // The number is this host's own slot, which the peer learned in the handshake. Once it is
        // below the slot count it can index m_Net directly.
        if (connectionID >= m_SlotCount)
        {
            m_Lines.Print("Warning: wrong connectionId in received user packet\n");
            return;
        }
        DeliverUserPacket(m_Net[connectionID], buffer);
    }

    // A full list drops the packet before a reference is taken, so the release in Receive stays
    // balanced. A queued entry takes its own reference, because Receive gives up the one it holds
    // as soon as Dispatch returns.
    void Host::Queue(PresortList& list, NetConnection* connection, NetBuffer* buffer)
    {
        if (list.count == list.capacity)
            return;
        m_Buses.receivedMessages.AddReference(buffer);
        list.entries[list.count++] = { connection, buffer };
    }

    void Host::DrainPresort(PresortList& list, void (Host::*handle)(NetConnection*, NetBuffer*))
    {
        for (int i = 0; i < list.count; ++i)
        {
            (this->*handle)(list.entries[i].connection, list.entries[i].buffer);
            // The entry's reference ends here, after the handler. A handler that wants to keep the
            // buffer longer has to add one of its own.
            m_Buses.receivedMessages.ProducerRelease(list.entries[i].buffer);
        }
        list.count = 0;
    }

    // Sorts by the type byte data[2]. Relay and broadcast packets are dealt with at once;
    // connection requests, disconnects and pings are first checked against the slot they name and
    // then queued until the socket has been read.
    void Host::PresortSystemPacket(NetBuffer* buffer)
    {
        const uint8_t* data = buffer->Data();
        const size_t length = buffer->length;
        const uint8_t type = data[2];
        // Relay packets are told by type and exact length before the general length and header
        // checks, since their handlers read them with functions of their own and not through
        // ReadSystemHeader.
        if ((type == kRelayConnect && length == kRelayAnswerSize) || (type == kRelayDisconnect && length == kRelayDisconnectFromRelaySize))
        {
            HandleRelayPacket(*buffer);
            return;
        }
        if (type == kBroadcastDiscovery)
        {
            HandleBroadcast(buffer);
            return;
        }
        // The relay's own packets have fixed lengths: any other is malformed.
        if (type == kRelayDisconnect || type == kRelayConnect)
        {
            m_Lines.Print(type == kRelayDisconnect ? "Log: malformed disconnection packet from relay come in\n"
                                                    : "Log: malformed connection packet from relay come in\n");
            return;
        }
        if (length <= kSystemHeaderSize)
        {
            m_Lines.Print("Warning: received system packet has size less than system message header, possible hack attack\n");
            return;
        }
        if (type < kConnectRequest || type > kPing)
        {
            m_Lines.Print("Warning: received unknown type of system request\n");
            return;
        }
        // The length test above must come first, as the header is read without being told how much
        // data there is.
        SystemHeader header;
        ReadSystemHeader(data, &header);
        if (header.receiverConnectionID >= m_SlotCount)
        {
            m_Lines.Print("Warning: received system packet has wrong connection id\n");
            return;
        }
        NetConnection* connection = nullptr;
        // A receiver ID of 0 is normal for a first connection request, whose sender does not know
        // a slot yet. Any other ID must name a live slot and, once the peer's session is known,
        // carry that session. While connecting, peerSessionID is still 0, so the first answer
        // passes with whatever session it brings.
        if (header.receiverConnectionID != 0)
        {
            connection = &m_Net[header.receiverConnectionID];
            const uint32_t state = connection->usr->GetState();
            if (!IsLive(state))
                return;
            if (connection->peerSessionID != 0 && header.sessionID != connection->peerSessionID)
            {
                m_Lines.Print("Warning: received system packet belongs to wrong session\n");
                return;
            }
        }
        switch (type)
        {
            case kConnectRequest:
            case kConnectRequestRelayed:
                Queue(m_ConnectRequests, nullptr, buffer);
                break;
            case kDisconnect:
                if (connection != nullptr)
                    Queue(m_Disconnects, connection, buffer);
                break;
            case kPing:
            {
                if (connection == nullptr)
                    break;
                // Replays are sorted out before queuing, so a repeated ping neither refreshes
                // lastReceiveTime nor counts as expected. The gap in packet IDs goes into the loss
                // figures: with two packets lost in between, expected grows by 3 and lost by 2.
                uint32_t lost = 0;
                if (!connection->replay.Accept(header.packetID, connection->connectionID, &lost))
                    break;
                connection->stats.expectedPackets += lost + 1;
                connection->stats.lostPackets += lost;
                connection->lastReceiveTime = m_Now;
                Queue(m_Pings, connection, buffer);
                break;
            }
        }
    }

    // Searches behind the special slots, which are not given to incoming connections: with two
    // special configurations it starts at 3. The compare-and-swap lets just one side win a free
    // slot if another thread claims at the same moment. 0 means none was free.
    uint16_t Host::ClaimFreeDefaultSlot()
    {
        for (uint16_t id = static_cast<uint16_t>(m_Topology.GetSpecialConfigCount() + 1); id < m_SlotCount; ++id)
        {
            uint32_t expected = kConnectionFree;
            if (m_Usr[id].state.compare_exchange_strong(expected, kConnectionClaimed, std::memory_order_acq_rel))
                return id;
        }
        return 0;
    }

    // Answers a connection request by claiming a default slot, checking the request against that
    // slot's configuration, and either refusing or filling the slot and replying with a ping. The
    // first parameter stays unused because a request is not bound to a connection yet.
    void Host::HandleConnectionMessage(NetConnection*, NetBuffer* buffer)
    {
        ConnectRequest request;
        if (!ReadConnectRequest(buffer->Data(), buffer->length, &request))
            return;
        const uint16_t id = ClaimFreeDefaultSlot();
        if (id == 0)
        {
            m_Lines.Print("Warning: no free slot for incoming connection\n");
            return;
        }
        NetConnection& connection = m_Net[id];
        // The checksum can be compared only after a slot was claimed, because it belongs to the
        // slot's configuration. On a mismatch the slot goes back to free before anything else in
        // it was changed. If version and checksum both differ, the checksum is reported.
        const bool versionDiffers = request.libVersion != kLibVersion;
        const bool checksumDiffers = request.crc != connection.config->GetCRC();
        if (versionDiffers || checksumDiffers)
        {
            connection.usr->SetState(kConnectionFree);
            SystemHeader refusal;
            refusal.receiverConnectionID = request.header.senderConnectionID;
            uint8_t packet[kRelayPrefixSize + kDisconnectSize];
            // A relayed request is refused through the relay, with the requester's two slots
            // swapped: its peer slot is the sender's slot from this side. The refusal carries no
            // session of this host, which a requester accepts while its peerSessionID is 0.
            const bool relayed = request.header.type == kConnectRequestRelayed;
            if (relayed)
                WriteRelayPrefix(packet, request.peerRelaySlot, request.ownRelaySlot);
            const size_t offset = relayed ? kRelayPrefixSize : 0;
            WriteDisconnect(packet + offset, refusal, checksumDiffers ? kCRCMismatch : kVersionMismatch);
            SendSystemPacket(packet, offset + kDisconnectSize, reinterpret_cast<const sockaddr*>(&buffer->address), buffer->addressLength);
            return;
        }
        // Clears what the slot's former connection left behind before the reset wipes the pointers
        // to it.
        CleanupConnectionInternalEvents(connection);
        ResetConnection(connection);
        connection.lastReceiveTime = m_Now;
        memcpy(&connection.peerAddress, &buffer->address, sizeof(connection.peerAddress));
        connection.peerAddressLength = buffer->addressLength;
        if (request.header.type == kConnectRequestRelayed)
        {
            // The requester's slots seen from this side: its peer slot is ours.
            connection.relay.ownSlot = request.peerRelaySlot;
            connection.relay.peerSlot = request.ownRelaySlot;
            connection.relay.networkID = request.relayNetworkID;
            connection.relay.state = kRelayed;
        }
        // Unlike the requester, the accepting side knows the peer's slot and session from the
        // request itself, so its first ping can already name both.
        connection.peerConnectionID = request.header.senderConnectionID;
        connection.peerSessionID = request.header.sessionID;
        connection.stats.peerSystemCounter = request.header.systemCounter;
        connection.stats.peerSystemCounterTime = m_Now;
        StoreShared(connection.stats.clockOffset, m_Now - request.timeStamp);
        // This ping is the positive answer: the requester takes the slot and session number of
        // this side from its header. It needs the peer and relay fields set above, which decide
        // where it goes and whether it is prefixed.
        SendPing(connection);
        if (!connection.timerLink.linked)
            m_Timer.AddPingTimer(&connection.timerLink, connection.config->MinUpdateTimeout, m_Now);
        // Stored last and with release order, so a thread that sees the accepted state also sees
        // the fields written above.
        connection.usr->SetState(kConnectionAccepted);
    }

    void Host::HandleDisconnectMessage(NetConnection* connection, NetBuffer* buffer)
    {
        uint8_t reason = 0;
        if (connection == nullptr || !ReadDisconnectReason(buffer->Data(), buffer->length, &reason))
            return;
        // A reason known here is passed on as the error; any other value becomes kBadMessage, so
        // the user side does not receive arbitrary numbers from the network.
        uint8_t error = reason;
        switch (reason)
        {
            case kOk: break;
            case kNoResources: m_Lines.Print("Log: Connected peer has not got free resources\n"); break;
            case kVersionMismatch: m_Lines.Print("Log: Library version mismatch\n"); break;
            case kCRCMismatch: m_Lines.Print("Log: Channel configuration mismatch\n"); break;
            default:
                m_Lines.Print("Error: Hack attack in disconnect packet\n");
                error = kBadMessage;
                break;
        }
        // Stored here even when it is kOk, which CloseConnection would leave out, so an older
        // error does not remain in the slot.
        connection->usr->error.store(error, std::memory_order_release);
        CloseConnection(*connection);
    }

    void Host::HandlePingMessage(NetConnection* connection, NetBuffer* buffer)
    {
        PingPacket ping;
        if (!ReadPing(buffer->Data(), buffer->length, &ping))
        {
            m_Lines.Print("Warning: malformed ping received\n");
            return;
        }
        // A ping must echo this side's current session number. The reset draws a new one, which
        // stops pings meant for an earlier use of the slot, including one still queued when the
        // slot was closed in the same pass.
        if (ping.echoedSessionID != connection->sessionID)
            return;
        ConnectionStats& stats = connection->stats;
        const ConnectionConfig& config = *connection->config;
        const uint32_t state = connection->usr->GetState();
        // The first valid ping completes the handshake on either side. The old timer comes off
        // first because the same link is then armed as the ping timer. The reply goes out before
        // the state changes, and for the side that accepted, it is the second ping it sends.
        if (state == kConnectionConnecting || state == kConnectionAccepted)
        {
            Timer::Remove(&connection->timerLink);
            // Only the requester gets here without the peer's numbers; the accepting side took
            // them from the connection request.
            if (connection->peerConnectionID == 0)
            {
                connection->peerConnectionID = ping.header.senderConnectionID;
                connection->peerSessionID = ping.header.sessionID;
            }
            stats.peerSystemCounter = ping.header.systemCounter;
            stats.peerSystemCounterTime = m_Now;
            SendPing(*connection);
            m_Timer.AddPingTimer(&connection->timerLink, config.ReducedPingTimeout, m_Now);
            NotifyIncommingConnection(*connection, ping.header.packetID);
        }

        // The echoed number is one of this side's own system counters, and its distance from the
        // current one tells how many pings ago it was sent. The distance is taken modulo 256, so a
        // wrap of the counter does no harm.
        if (ping.echo != 0)
        {
            const uint8_t e = static_cast<uint8_t>(stats.systemCounter - ping.echo);
            if (e < 9)
            {
                // The distance added to the index finds the sending time, since older entries
                // follow the newest. The time the peer held the counter is taken off: sent at
                // 1000, held for 30 and back at 1110 gives a sample of 80. The entry is then
                // cleared, so a second echo of the same ping gives no second sample.
                uint32_t& sent = stats.pingTimes[(e + stats.pingIndex) % 8];
                if (sent != 0 && IsLater32(m_Now, sent + ping.delay))
                {
                    StoreShared(stats.rtt, Blend(stats.rtt, m_Now - sent - ping.delay));
                    sent = 0;
                }
            }
            else
            {
                // The echoed ping has already left the ring, so the oldest time still known is
                // used, and the sample comes out shorter than the real round trip.
                StoreShared(stats.rtt, Blend(stats.rtt, m_Now - stats.pingTimes[(stats.pingIndex + 7) % 8]));
            }
            StoreShared(stats.clockOffset, Blend(stats.clockOffset, m_Now - ping.timeStamp - (stats.rtt >> 1)));
        }

        stats.peerSystemCounterTime = m_Now;
        stats.peerSystemCounter = ping.header.systemCounter;
        stats.peerOverflow = ping.overflow;
        StoreShared(stats.peerReceivedPackets, ping.receivedPackets);
        // The loss rate is renewed only after more than 100 expected packets, so that a few early
        // losses do not weigh too much. With 120 expected and 6 lost it becomes 5 percent and
        // stays so until the next 100 have passed. The product is taken in 64 bits so it cannot
        // overflow.
        if (stats.expectedPackets > 100)
        {
            stats.lossRate = static_cast<uint8_t>(uint64_t(stats.lostPackets) * 100 / stats.expectedPackets);
            stats.expectedPackets = 0;
            stats.lostPackets = 0;
        }
        // The finished count goes to the snapshot for the script side while the running one starts
        // again, so the snapshot covers the span between two pings.
        StoreShared(stats.packetsSentSnapshot, stats.packetsSent);
        stats.packetsSent = 0;
        AdaptSendInterval(*connection);
    }

    // Called once per accepted ping; it lengthens the interval by an eighth under trouble and
    // shortens it by an eighth otherwise, within bounds. The lower bound is MinUpdateTimeout; the
    // upper one is an eighth of DisconnectTimeout, so 250 ms for the default of 2000, unless
    // MinUpdateTimeout is larger.
    void Host::AdaptSendInterval(NetConnection& connection)
    {
        ConnectionStats& stats = connection.stats;
        const ConnectionConfig& config = *connection.config;
        const uint32_t interval = stats.sendInterval;
        // Both thresholds must be exceeded to count: with the default of 5, a loss rate of 5 still
        // lets the interval shrink, and 6 makes it grow.
        if (stats.peerOverflow > config.OverflowDropThreshold || stats.lossRate > config.NetworkDropThreshold)
        {
            // Below 8 the eighth is lost when the fraction is cut off: 7 * 1.125 is 7.875 and
            // becomes 7 again. Doubling to 14 keeps a small interval from getting stuck.
            uint32_t grown = static_cast<uint32_t>(interval * 1.125);
            stats.sendInterval = grown == interval ? interval * 2 : grown;
        }
        else
        {
            stats.sendInterval = std::max<uint32_t>(config.MinUpdateTimeout, static_cast<uint32_t>(interval * 0.875));
        }
        // Loss slows the sending down, but it never ends the connection: a path that still
        // carries traffic is not a dead peer, and the silence time-out ends one whose peer has
        // gone. The interval stays short enough for the peer to hear from this side eight times
        // per time-out, so that a fifth of the datagrams lost does not pass for silence.
        stats.sendInterval = std::min<uint32_t>(stats.sendInterval, std::max<uint32_t>(config.MinUpdateTimeout, config.DisconnectTimeout / 8));
    }

    // Turns a connecting or accepted slot into an established one and tells the user side. It must
    // run once per use of a slot, because it adds the relay prefix to the header size. Both
    // callers test for the earlier states, and the state set here keeps them from coming back.
    void Host::NotifyIncommingConnection(NetConnection& connection, uint16_t packetID)
    {
        if (connection.relay.state == kRelayed)
        {
            connection.headerSize = static_cast<uint16_t>(connection.headerSize + kRelayPrefixSize);
            connection.headerOffset = kRelayPrefixSize;
        }
        // The replay window starts at the packet that established the connection, and it is ready
        // before the state lets further user packets be checked against it.
        connection.replay.Start(packetID);
        connection.usr->SetState(kConnectionEstablished);
        QueueNotice(connection);
    }

    // Sending system packets.

    void Host::SendSystemPacket(const uint8_t* data, size_t length, const sockaddr* address, socklen_t addressLength)
    {
        if (IsOpen())
            m_Socket->Send(data, length, address, addressLength);
    }

    void Host::SendConnectionPacket(NetConnection& connection, const uint8_t* data, size_t length)
    {
        const sockaddr* address = reinterpret_cast<const sockaddr*>(&connection.peerAddress);
        if (connection.relay.state != kRelayed)
        {
            SendSystemPacket(data, length, address, connection.peerAddressLength);
            return;
        }
        // Sized for the relayed connection request; a packet that would not fit behind the prefix
        // is dropped and not cut short.
        uint8_t packet[kRelayPrefixSize + kConnectRequestRelayedSize];
        if (length > sizeof(packet) - kRelayPrefixSize)
            return;
        WriteRelayPrefix(packet, connection);
        memcpy(packet + kRelayPrefixSize, data, length);
        SendSystemPacket(packet, kRelayPrefixSize + length, address, connection.peerAddressLength);
    }

    void Host::StorePingTime(NetConnection& connection, uint32_t now)
    {
        // The ring runs 7, 6, ..., 0, 7: the newest entry is at the index, older ones follow it.
        connection.stats.pingIndex = static_cast<uint8_t>((connection.stats.pingIndex + 7) % 8);
        connection.stats.pingTimes[connection.stats.pingIndex] = now;
    }

    void Host::SendPing(NetConnection& connection)
    {
        ConnectionStats& stats = connection.stats;
        const uint32_t now = GetCurrentTimeStamp();
        PingPacket ping;
        // Pings, connection requests and user packets draw from the same counter, because the
        // receiver checks the packet IDs of pings and user packets against one replay window and
        // reads gaps as losses.
        ping.header.packetID = ++connection.packetCounter;
        ping.header.sessionID = connection.sessionID;
        ping.header.senderConnectionID = connection.connectionID;
        ping.header.receiverConnectionID = connection.peerConnectionID;
        ping.header.systemCounter = ++stats.systemCounter;
        ping.echo = stats.peerSystemCounter;
        // Tells the peer how long its last counter waited here, so it can subtract that from the
        // round trip. If the stored time lies ahead of now, 0 is sent, because the unsigned
        // difference would be huge.
        ping.delay = IsLater32(stats.peerSystemCounterTime, now) ? 0 : now - stats.peerSystemCounterTime;
        ping.timeStamp = now;
        // Bytes dropped for lack of room as a percentage of those received since the last ping:
        // 100 dropped and 500 received give 20. The ratio can pass 100, since dropped bytes are
        // not part of the received ones, so 300 to 100 is cut from 300 to 255. With nothing
        // received it is 0, which avoids a division by zero.
        stats.overflow = stats.receivedBytes != 0 ? static_cast<uint8_t>(std::min<uint64_t>(255, uint64_t(stats.droppedBytes) * 100 / stats.receivedBytes)) : 0;
        stats.receivedBytes = 0;
        stats.droppedBytes = 0;
        ping.overflow = stats.overflow;
        // Held at 255 because the field in the packet is a single byte; a plain cast would turn
        // 256 into 0.
        ping.receivedPackets = static_cast<uint8_t>(std::min<uint32_t>(255, stats.packetsReceived));
        StoreShared(stats.packetsReceivedSnapshot, stats.packetsReceived);
        stats.packetsReceived = 0;
        ping.echoedSessionID = connection.peerSessionID;
        uint8_t packet[kPingSize];
        WritePing(packet, ping);
        // Stored once for each step of systemCounter, here and in SendConnectToPeer. The lookup in
        // HandlePingMessage takes the distance between counters as the distance in the ring, so
        // counting without storing would shift it.
        StorePingTime(connection, now);
        SendConnectionPacket(connection, packet, sizeof(packet));
    }

    void Host::SendConnectToPeer(NetConnection& connection)
    {
        const ConnectionConfig& config = *connection.config;
        // The count goes down before the test, so a start value of 10 lets nine requests out and
        // the tenth call closes the slot. The zero test in front keeps it from wrapping.
        if (connection.attemptsLeft > 0)
            --connection.attemptsLeft;
        if (connection.attemptsLeft == 0)
        {
            // The text is made before CloseConnection, whose reset sets the length of the peer's
            // address to 0.
            const std::string address = PeerAddressText(connection);
            printf_console("Log: cannot connect after %d attempt address {%s}\n", config.MaxConnectionAttempt, address.c_str());
            CloseConnection(connection, kTimeout);
            return;
        }
        const uint32_t now = GetCurrentTimeStamp();
        ConnectRequest request;
        request.header.type = kConnectRequest;
        request.header.packetID = ++connection.packetCounter;
        request.header.sessionID = connection.sessionID;
        request.header.senderConnectionID = connection.connectionID;
        request.header.receiverConnectionID = connection.peerConnectionID;
        request.header.systemCounter = ++connection.stats.systemCounter;
        request.libVersion = kLibVersion;
        request.crc = config.GetCRC();
        request.timeStamp = now;
        if (connection.relay.state == kRelayed)
        {
            // The relayed form carries the slots and the network ID as well, so that the other
            // side can set up its own half of the relay path.
            request.header.type = kConnectRequestRelayed;
            request.ownRelaySlot = connection.relay.ownSlot;
            request.peerRelaySlot = connection.relay.peerSlot;
            request.relayNetworkID = connection.relay.networkID;
        }
        uint8_t packet[kConnectRequestRelayedSize];
        const size_t length = WriteConnectRequest(packet, request);
        StorePingTime(connection, now);
        SendConnectionPacket(connection, packet, length);
        // Armed after each request; when it fires while the slot is still connecting,
        // OnConnectingTimer sends the next one. The first accepted ping takes it off.
        m_Timer.AddConnectingTimer(&connection.timerLink, config.ConnectTimeout, now);
    }

    void Host::SendDisconnect(NetConnection& connection, uint8_t reason)
    {
        SystemHeader header;
        header.sessionID = connection.sessionID;
        header.senderConnectionID = connection.connectionID;
        header.receiverConnectionID = connection.peerConnectionID;
        uint8_t packet[kDisconnectSize];
        WriteDisconnect(packet, header, reason);
        SendConnectionPacket(connection, packet, sizeof(packet));
    }

    // Asks the relay server for slots before the peer can be addressed. In this phase the peer
    // address is the relay server's own, and the packet goes out without a prefix because the
    // slots that would fill it are what the answer brings. Attempts are counted apart from those
    // of the later handshake.
    void Host::SendConnectToRelay(NetConnection& connection)
    {
        const ConnectionConfig& config = *connection.config;
        RelayNetworkUser& relay = connection.relay;
        if (relay.attempts > 0)
            --relay.attempts;
        if (relay.attempts == 0)
        {
            const std::string address = PeerAddressText(connection);
            printf_console("Log: cannot connect to relay server after %d attempt to address {%s}\n", config.MaxConnectionAttempt, address.c_str());
            CloseConnection(connection, kTimeout);
            return;
        }
        uint8_t packet[kRelayConnectSize];
        const size_t length = WriteRelayConnect(packet, relay.networkID, relay.sourceID, relay.nodeID, connection.connectionID);
        SendSystemPacket(packet, length, reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength);
        m_Timer.AddConnectingTimer(&connection.timerLink, config.RelayConnectTimeout, GetCurrentTimeStamp());
    }

    void Host::SendConnectAttempt(NetConnection& connection)
    {
        // A relayed connection takes both ways in turn: it registers with the relay first, and
        // once the answer has set the state to kRelayed, the next attempt is the handshake with
        // the peer.
        if (connection.relay.state == kRelayConnecting)
            SendConnectToRelay(connection);
        else
            SendConnectToPeer(connection);
    }

    void Host::CloseConnection(NetConnection& connection, uint8_t error)
    {
        // The user side hands the error out with the disconnect event.
        if (error != kOk)
            connection.usr->error.store(error, std::memory_order_release);
        // The order matters: the cleanup releases what the slot still points to, the reset wipes
        // those pointers, and only then does the closed state let the user side have the slot. The
        // notice comes last, so whoever reads it finds the state already closed.
        CleanupConnectionInternalEvents(connection);
        ResetConnection(connection);
        connection.usr->SetState(kConnectionClosed);
        QueueNotice(connection);
    }

    // Sends an event without payload or buffer: for connects and disconnects on the notice
    // channel, and for state updates on the channel whose slot holds the state. The return value
    // tells whether it was queued.
    bool Host::QueueNotice(NetConnection& connection, uint8_t channel)
    {
        // Notices are never dropped for the limit: a lost disconnect would leak the slot.
        UserMessageEvent* event = static_cast<UserMessageEvent*>(m_ReceivedEvents.ProducerForceAcquire());
        if (event == nullptr)
            return false;
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = m_HostID;
        event->connectionID = connection.connectionID;
        event->channel = channel;
        return QueueReceived(event);
    }

    // Takes over the event in either case. If the queue refuses it, the buffer reference and the
    // event are given back here, so the caller must not touch the event after a false result.
    // Notices have no buffer, hence the null test.
    bool Host::QueueReceived(UserMessageEvent* event)
    {
        if (m_ReceivedEvents.ProducerPush(event))
            return true;
        if (event->buffer != nullptr)
            m_Buses.receivedMessages.ProducerRelease(event->buffer);
        m_ReceivedEvents.ProducerRecycle(event);
        return false;
    }

    // Timers.

    void Host::OnConnectingTimer(TimerLink* link, void* context)
    {
        Host* host = static_cast<Host*>(context);
        NetConnection& connection = host->m_Net[link->id];
        // The slot may have left the connecting state since the timer was armed; then nothing is
        // sent and the timer is not armed again.
        if (connection.usr->GetState() == kConnectionConnecting)
            host->SendConnectAttempt(connection);
    }

    void Host::OnPingTimer(TimerLink* link, void* context)
    {
        Host* host = static_cast<Host*>(context);
        NetConnection& connection = host->m_Net[link->id];
        const uint32_t state = connection.usr->GetState();
        if (!IsLive(state))
            return;
        const ConnectionConfig& config = *connection.config;
        const uint32_t now = GetCurrentTimeStamp();
        // A connection ends after DisconnectTimeout without an accepted packet, or when the
        // averaged round trip alone is longer than that. With 2000 ms and a last packet at 5000,
        // the limit lies at 7000.
        if (IsLater32(now, connection.lastReceiveTime + config.DisconnectTimeout) || config.DisconnectTimeout < connection.stats.rtt)
        {
            const std::string address = PeerAddressText(connection);
            printf_console("Log: connection {%d} has been disconnected by timeout; address {%s}\n", connection.connectionID, address.c_str());
            host->CloseConnection(connection, kTimeout);
            return;
        }
        host->SendPing(connection);
        // An accepted slot, and then the first 32 timer runs after it, use the shorter interval,
        // which gives the averages their samples sooner. With the defaults that is 32 times 100
        // ms, about 3.2 seconds, before pings settle at 500 ms.
        uint32_t next = config.PingTimeout;
        if (state == kConnectionAccepted)
        {
            next = config.ReducedPingTimeout;
        }
        else if (connection.stats.reducedPingCountdown > 0)
        {
            --connection.stats.reducedPingCountdown;
            next = config.ReducedPingTimeout;
        }
        host->m_Timer.AddPingTimer(&connection.timerLink, next, now);
    }

    void Host::OnResendTimer(TimerLink* link, void* context)
    {
        Host* host = static_cast<Host*>(context);
        // The cast holds because resendLink is the first member of the event. The link's own ID is
        // 0 for messages, so the slot is taken from the event.
        UserMessageEvent* message = reinterpret_cast<UserMessageEvent*>(link);
        NetConnection& connection = host->m_Net[message->connectionID];
        if (!IsLive(connection.usr->GetState()))
            return;
        const NetChannel& channel = connection.channels[message->channel];
        const size_t need = channel.headerSize + message->length;
        // A message that does not fit the open packet waits for a short while in place of a full
        // resend delay; by then the packet may have been sent. No packet is sent from here.
        if (connection.packet != nullptr && connection.packet->length + need > connection.packet->capacity)
        {
            host->m_Timer.AddRTOTimer(link, connection.config->MinUpdateTimeout);
            return;
        }
        if (connection.packet == nullptr && !host->AcquirePacket(connection))
        {
            printf_console("Error: no free messages for send packet\n");
            host->m_Timer.AddRTOTimer(link, connection.config->MinUpdateTimeout);
            return;
        }
        // Resent unchanged, under its own reliable ID; it leaves with the next send.
        host->WriteMessage(connection, *message, channel);
        host->m_Timer.AddRTOTimer(link, host->ResendTimeout(connection, channel));
    }

    // The message path.

    void Host::UpdateSend()
    {
        // Timers run before SendUpdate, so resends are written into the open packets first and
        // leave in the same pass if the connection's send time has come. New messages get the room
        // that remains.
        m_Now = GetCurrentTimeStamp();
        const Timer::Handlers handlers = { &OnConnectingTimer, &OnPingTimer, &OnResendTimer, this };
        m_Timer.HandleTimers(m_Now, handlers);
        RelayHostUpdate();
        SendUpdate();
    }

    namespace
    {
        bool SameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b, socklen_t bLength)
        {
            // For IPv4 only address and port count, because the rest of the structure is padding
            // that may differ between equal addresses. Other families are compared byte by byte
            // over their whole length.
            if (a.ss_family != b.ss_family)
                return false;
            if (a.ss_family == AF_INET)
            {
                const sockaddr_in& x = reinterpret_cast<const sockaddr_in&>(a);
                const sockaddr_in& y = reinterpret_cast<const sockaddr_in&>(b);
                return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
            }
            return aLength == bLength && memcmp(&a, &b, aLength) == 0;
        }
    }

    bool Host::HandleRelayPacket(NetBuffer& buffer)
    {
        const uint8_t* data = buffer.Data();
        RelayAnswer answer;
        // An answer with a connection ID concerns one connection and is passed on. With an ID of 0
        // it concerns the registration of the host itself, which the rest of the method deals
        // with.
        if (ReadRelayAnswer(data, buffer.length, &answer) && answer.connectionID != 0)
        {
            HandleRelayConnectionAnswer(buffer, answer);
            return true;
        }
        RelayNetworkHost* relay = m_RelayHost;
        // Only the relay server this host registered with speaks for it.
        if (relay == nullptr || relay->GetState() == kRelayHostNotRegistered ||
            !SameAddress(buffer.address, buffer.addressLength, relay->address, relay->addressLength))
        {
            m_Lines.Print("Log: relay packet from an unknown sender dropped\n");
            return true;
        }
        if (ReadRelayAnswer(data, buffer.length, &answer))
        {
            // An answer counts only while one is awaited, so a repeated one cannot alter a
            // finished registration. Its arrival time becomes the start of the relay ping
            // interval.
            if (relay->GetState() != kRelayHostRegistering)
                return true;
            m_RelayHost->lastPacketTime = m_Now;
            if (answer.error != 0)
            {
                m_Lines.Print("Error: host connection request failed with error code {%d}\n", answer.error);
                relay->SetState(kRelayHostGone);
            }
            else if (answer.firstSlot != answer.secondSlot)
            {
                m_Lines.Print("Error: host connection request failed host nodeid assignment\n");
                relay->SetState(kRelayHostGone);
            }
            else
            {
                // For a host both slots of the answer must be equal and give its node ID. The ID
                // is stored before the state, so the user side can read it once it sees the
                // registered state.
                relay->assignedNodeID = answer.firstSlot;
                relay->SetState(kRelayHostRegistered);
            }
            return true;
        }
        uint64_t networkID = 0;
        if (ReadRelayDisconnect(data, buffer.length, &networkID))
        {
            // A disconnect takes effect only on a registered host and only if it names this host's
            // network; otherwise it is logged and the state stays.
            const uint32_t state = relay->GetState();
            if (state != kRelayHostRegistered && state != kRelayHostReported)
                m_Lines.Print("Log: host has been already disconnected\n");
            else if (networkID != relay->networkID)
                m_Lines.Print("Log: disconnection packet for network {%llX} doesn't match host network {%llX}\n", (unsigned long long)networkID,
                               (unsigned long long)relay->networkID);
            else
                relay->SetState(kRelayHostGone);
        }
        return true;
    }

    void Host::HandleRelayConnectionAnswer(const NetBuffer& buffer, const RelayAnswer& answer)
    {
        // The ID comes from the network, so it must be checked before it is used as an index.
        if (answer.connectionID >= m_SlotCount)
        {
            m_Lines.Print("Log: malformed connection packet from relay come in, connection id is not in the allowed range\n");
            return;
        }
        NetConnection& connection = m_Net[answer.connectionID];
        // Only the relay server the connection goes through speaks for it.
        if (!IsLive(connection.usr->GetState()) ||
            !SameAddress(buffer.address, buffer.addressLength, connection.peerAddress, connection.peerAddressLength))
        {
            m_Lines.Print("Log: relay packet from an unknown sender dropped\n");
            return;
        }
        if (answer.error != 0)
        {
            m_Lines.Print("Error: relay connection request for connection {%d} failed with error code {%d}\n", answer.connectionID, answer.error);
            // Codes up to kCRCMismatch, which is 10, mean the same here and are passed on; an 11
            // becomes kBadMessage.
            CloseConnection(connection, answer.error <= kCRCMismatch ? answer.error : uint8_t(kBadMessage));
            return;
        }
        // A repeated answer is ignored, because the slots are already in use for the handshake.
        if (connection.relay.state == kRelayed)
            return;
        if (connection.relay.state != kRelayConnecting)
        {
            m_Lines.Print("Error: receive relay packet for connection {%d} which in the wrong state {%d}\n", answer.connectionID,
                           int(connection.relay.state));
            return;
        }
        // The second slot of the answer is this side's. The first is taken for the peer only if
        // the user side has not given one. With the timer removed, SendUpdate finds the slot
        // connecting without a timer and starts the handshake.
        connection.relay.ownSlot = answer.secondSlot;
        if (connection.relay.peerSlot == 0)
            connection.relay.peerSlot = answer.firstSlot;
        connection.relay.state = kRelayed;
        // The handshake starts with the next send pass.
        Timer::Remove(&connection.timerLink);
    }

    void Host::HandleBroadcast(NetBuffer* buffer)
    {
        const uint8_t* data = buffer->Data();
        // The length test has to come before the comparison, which reads up to byte 48, and it
        // also keeps the payload length below from going under zero.
        if (buffer->length < kBroadcastHeaderSize || m_Credentials == nullptr)
            return;
        bool match = ReadU32(data + 5) == m_Credentials->key.load(std::memory_order_acquire) &&
                     ReadU32(data + 41) == m_Credentials->version.load(std::memory_order_acquire) &&
                     ReadU32(data + 45) == m_Credentials->subversion.load(std::memory_order_acquire);
        // Bytes 9 to 40 lie between the key and the version and must all be 0 for a match.
        for (size_t i = 9; match && i < 41; ++i)
            match = data[i] == 0;
        if (!match)
        {
            m_Lines.Print("incoming broadcast packet has wrong credentials\n");
            return;
        }
        // Discovery packets give way when the user side is behind with its events, in contrast to
        // connection notices, which are queued past the limit.
        if (m_ReceivedEvents.IsOverLimit())
            return;
        UserMessageEvent* event = static_cast<UserMessageEvent*>(m_ReceivedEvents.ProducerForceAcquire());
        if (event == nullptr)
            return;
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = m_HostID;
        event->payload = data + kBroadcastHeaderSize;
        event->length = static_cast<uint16_t>(buffer->length - kBroadcastHeaderSize);
        event->buffer = buffer;
        // The payload is not copied but points into the received buffer, so the event needs a
        // reference of its own until the user side has read it.
        m_Buses.receivedMessages.AddReference(buffer);
        QueueReceived(event);
    }

    void Host::RelayHostUpdate()
    {
        RelayNetworkHost* relay = m_RelayHost;
        if (relay == nullptr)
            return;
        // The relay registration belongs to the host and not to a slot, so it takes its intervals
        // from the default configuration.
        const ConnectionConfig& config = m_Topology.GetDefaultConfig();
        uint8_t packet[kRelayConnectSize];
        const sockaddr* address = reinterpret_cast<const sockaddr*>(&relay->address);
        switch (relay->GetState())
        {
            case kRelayHostRegistering:
                if (!IsLater32(m_Now, relay->lastPacketTime + config.RelayConnectTimeout))
                    return;
                // Testing for 0 first keeps the count from wrapping to 255. As with connections, a
                // start value of 10 allows nine packets from here before the registration is given
                // up.
                if (relay->attempts == 0 || --relay->attempts == 0)
                {
                    relay->SetState(kRelayHostGone);
                    return;
                }
                SendSystemPacket(packet, WriteRelayConnect(packet, relay->networkID, relay->sourceID, relay->nodeID, 0), address, relay->addressLength);
                relay->lastPacketTime = m_Now;
                return;
            case kRelayHostRegistered:
            case kRelayHostReported:
                if (!IsLater32(m_Now, relay->lastPacketTime + config.RelayPingTimeout))
                    return;
                SendSystemPacket(packet, WriteRelayNodePacket(packet, kRelayPing, relay->assignedNodeID), address, relay->addressLength);
                relay->lastPacketTime = m_Now;
                return;
            case kRelayHostLeaving:
                // Without an assigned node the server has nothing to release, so only the state
                // changes.
                if (relay->assignedNodeID != 0)
                    SendSystemPacket(packet, WriteRelayNodePacket(packet, kRelayDisconnect, relay->assignedNodeID), address, relay->addressLength);
                relay->SetState(kRelayHostGone);
                return;
            default:
                return;
        }
    }

    void Host::SendUpdate()
    {
        // Visits each slot once and ends with the cursor where it began. With no slots the loop
        // does not run, so the modulo by the slot count is not reached.
        for (uint16_t step = 0; step < m_SlotCount; ++step)
        {
            m_Cursor = static_cast<uint16_t>((m_Cursor + 1) % m_SlotCount);
            if (m_Cursor == 0)
                continue;
            NetConnection& connection = m_Net[m_Cursor];
            switch (connection.usr->GetState())
            {
                // User messages leave only in the connected state; an established slot has to be
                // moved on by the user side first.
                case kConnectionConnected:
                    UpdateSendConnection(connection, GetCurrentTimeStamp());
                    break;
                case kConnectionConnecting:
                    // No timer means that no attempt is under way: the slot has just been handed
                    // over, or the relay has just answered. Leftovers are cleared before the
                    // attempt starts; later attempts come from the timer.
                    if (!connection.timerLink.linked)
                    {
                        CleanupConnectionInternalEvents(connection);
                        SendConnectAttempt(connection);
                    }
                    break;
                case kConnectionDisconnectRequested:
                    // Sent before closing, because the reset clears the peer's address length and
                    // IDs that the packet needs.
                    SendDisconnect(connection, kOk);
                    CloseConnection(connection);
                    break;
                default:
                    break;
            }
        }
    }

    bool Host::AcquirePacket(NetConnection& connection)
    {
        NetBuffer* packet = m_Buses.sentPackets.AcquireBuffer();
        if (packet == nullptr)
            return false;
        packet->capacity = std::min<uint16_t>(packet->capacity, connection.config->PacketSize);
        // The packet starts with its header's room already counted as used. The header itself is
        // written by SendRegularPacket, so messages can be added before its contents are known.
        packet->length = connection.headerSize;
        connection.packet = packet;
        return true;
    }

    void Host::UpdateSendConnection(NetConnection& connection, uint32_t now)
    {
        ConnectionStats& stats = connection.stats;
        if (IsLater32(stats.nextSendTime, now))
            return;
        // At most one packet per interval, also after a long pause.
        stats.nextSendTime += stats.sendInterval;
        // If the next time is still not ahead, it is set from now: due at 100 with an interval of
        // 10, a call at 500 would give 110, so 510 is taken. Otherwise a pause would be followed
        // by a burst of packets catching up.
        if (!IsLater32(stats.nextSendTime, now))
            stats.nextSendTime = now + stats.sendInterval;

        if (connection.packet == nullptr && !AcquirePacket(connection))
        {
            printf_console("Error: Cannot allocate new packet for sending\n");
            return;
        }
        for (;;)
        {
            // A message put aside earlier goes first, which keeps the order of the queue. The
            // field is cleared here because AddEventPayloadToPacket may fill it again with a
            // message it could not combine.
            UserMessageEvent* message = connection.pending;
            connection.pending = nullptr;
            if (message == nullptr && (message = PopOutgoing(connection)) == nullptr)
                break;
            const NetChannel& channel = connection.channels[message->channel];
            // A reliable message has to wait for room in the window, and the ones behind it wait
            // too. What is already in the packet is still sent below.
            if ((channel.flags & kQNETQosReliable) && connection.inFlight >= connection.windowSize)
            {
                connection.pending = message;
                break;
            }
            if (!AddEventPayloadToPacket(message, connection, now))
            {
                // The call may have replaced the message by a newer state, and this keeps the
                // replacement, since it is passed by reference. Refusals come before any
                // combining, so no other pending message is overwritten.
                connection.pending = message;
                SendRegularPacket(connection);
                return;
            }
        }
        // A packet with only its header goes out just when an acknowledgement is due; otherwise it
        // stays open for the next pass. The second test is skipped for a packet with messages, so
        // those do not use up the repeats.
        if (connection.packet->length > connection.headerSize || ShouldSendAckAndReduceAckCounter(connection, now))
            SendRegularPacket(connection);
    }

    bool Host::ShouldSendAckAndReduceAckCounter(NetConnection& connection, uint32_t now)
    {
        // Received reliable messages set the repeat count to 3, which allows three packets that
        // carry nothing but acknowledgements, each more than AckDelay after the last. With a last
        // time of 1000 and a delay of 33, 1033 is still too early and 1034 is due.
        if (connection.ackRepeat == 0 || now - connection.lastAckTime <= connection.config->AckDelay)
            return false;
        --connection.ackRepeat;
        connection.lastAckTime = now;
        return true;
    }

    uint32_t Host::ResendTimeout(const NetConnection& connection, const NetChannel& channel) const
    {
        const ConnectionConfig& config = *connection.config;
        if (channel.flags & kQNETQosAllCost)
            return config.AllCostTimeout;
        // Allows for the sending interval, the delay of acknowledgements and the round trip: with
        // 10, 33 and 100 it is 20 + 49.5 + 114 = 183.5, cut to 183 ms. ResendTimeout caps it.
        const double adaptive = 2.0 * connection.stats.sendInterval + 1.5 * config.AckDelay + 1.14 * connection.stats.rtt;
        return std::min<uint32_t>(config.ResendTimeout, static_cast<uint32_t>(adaptive));
    }

    void Host::WriteMessage(NetConnection& connection, const UserMessageEvent& message, const NetChannel& channel)
    {
        // Checks nothing: the caller must have an open packet with room for the channel's header
        // and the payload.
        NetBuffer* packet = connection.packet;
        uint8_t* out = packet->Data() + packet->length;
        const size_t header = WriteMessageHeader(out, channel.number, channel.kind, message.combined,
                                                 static_cast<uint16_t>(channel.headerSize + message.length), message.reliableID,
                                                 message.fragmentedID, message.fragmentIndex, message.fragmentCount, message.sequence);
        memcpy(out + header, message.payload, message.length);
        packet->length = static_cast<uint16_t>(packet->length + header + message.length);
    }

    bool Host::AddEventPayloadToPacket(UserMessageEvent*& message, NetConnection& connection, uint32_t now)
    {
        NetChannel& channel = connection.channels[message->channel];
        if (channel.flags & kQNETQosStateUpdate)
        {
            // The queued notice stands for whatever state is newest when the packet leaves.
            UserMessageEvent* state = channel.newestOutgoing.exchange(nullptr, std::memory_order_acq_rel);
            // The message may be a bare notice or a state put aside in an earlier pass. In both
            // cases a newer state takes its place and the old event is given back.
            if (state != nullptr)
            {
                RecycleSentEvent(message);
                message = state;
            }
            else if (message->buffer == nullptr)
            {
                // The notice's state has already left with an earlier one, so there is nothing to
                // send. True with a null message lets the loop go on to the next.
                RecycleSentEvent(message);
                message = nullptr;
                return true;
            }
        }
        if (!connection.regulator.CanSend(now, message->length))
            return false;
        NetBuffer* packet = connection.packet;
        const size_t free = packet->capacity - packet->length;
        const size_t need = size_t(channel.headerSize) + message->length;
        if (free < need)
            return false;
        const bool reliable = (channel.flags & kQNETQosReliable) != 0;
        if (reliable && connection.inFlight >= connection.windowSize)
            return false;
        // Numbered only once it is written: a refused message keeps no number.
        if (channel.flags & (kQNETQosSequenced | kQNETQosStateUpdate))
            message->sequence = ++channel.outgoingSequence;
        if (!reliable)
        {
            WriteMessage(connection, *message, channel);
            RecycleSentEvent(message);
            return true;
        }
        // Combining only ever grows the message to what the packet still holds, so
        // the messages it takes from the queue are never refused afterwards.
        if (channel.flags == kQNETQosReliable && message->length <= connection.config->MaxCombinedReliableMessageSize)
            connection.pending = AddCombinedMessageEvent(free - channel.headerSize, message, connection);
        // Numbers follow the window exactly: each reliable message gets the next number and the
        // next slot, and the head holds the newest number. UpdateConnectionAcks finds a message by
        // that distance alone, so a number without a slot would break it.
        message->reliableID = ++connection.reliableSendCounter;
        WriteMessage(connection, *message, channel);
        // A packet that carries a reliable message also carries the current acknowledgements, so
        // one sent on its own can wait a further AckDelay.
        connection.lastAckTime = now;
        connection.head = (connection.head + 1) % connection.windowSize;
        // The event and its buffer stay with the window until acknowledged, because the resend
        // timer writes the same payload again.
        connection.window[connection.head] = message;
        connection.acknowledged[connection.head] = false;
        ++connection.inFlight;
        message->resendLink.linked = false;
        message->resendLink.id = 0;
        m_Timer.AddRTOTimer(&message->resendLink, ResendTimeout(connection, channel));
        return true;
    }

    UserMessageEvent* Host::PopOutgoing(NetConnection& connection)
    {
        MessageQueue* outgoing = connection.usr != nullptr ? connection.usr->outgoing : nullptr;
        void* value = nullptr;
        if (outgoing == nullptr || !outgoing->Pop(&value))
            return nullptr;
        return static_cast<UserMessageEvent*>(value);
    }

    // Joins following messages of the same channel to the given one and returns the first message
    // it took from the queue but could not use, or null. The caller must keep that one as pending,
    // as it is no longer in the queue. freeBytes is the packet's room after the channel header.
    UserMessageEvent* Host::AddCombinedMessageEvent(size_t freeBytes, UserMessageEvent* message, NetConnection& connection)
    {
        const ConnectionConfig& config = *connection.config;
        const uint16_t limit = config.MaxCombinedReliableMessageSize;
        UserMessageEvent* next = PopOutgoing(connection);
        // Every part must stay within the limit: it decides how wide the length prefixes are.
        if (next == nullptr || next->channel != message->channel || next->length > limit || config.MaxCombinedReliableMessageCount == 0)
            return next;
        // Derived from the configured limit and not from the actual lengths, so all parts have
        // prefixes of one width.
        const size_t width = CombinedPrefixWidth(limit);
        // The parts gather in the first message's buffer, which the window keeps for resends.
        NetBuffer* buffer = message->buffer;
        uint8_t* data = buffer->Data() + (message->payload - buffer->Data());
        // The joined message must fit both the packet and the rest of the first message's buffer,
        // counted from where its payload starts.
        const size_t room = std::min<size_t>(freeBytes, buffer->capacity - size_t(data - buffer->Data()));
        // Combining needs room for at least two parts with their prefixes. Checking this before
        // the payload is moved leaves the message as it was when it does not pay, and it ensures
        // that the loop below appends at least one.
        if (room < size_t(message->length) + 2 * width + next->length)
            return next;
        // Moves the payload up to make room for its own prefix; the areas overlap, so memcpy would
        // not do. With a width of 1, parts of 40 and 30 bytes become 41 + 31 = 72.
        memmove(data + width, data, message->length);
        size_t length = WriteCombinedPrefix(data, width, message->length) + message->length;
        for (uint16_t appended = 0; next != nullptr && next->channel == message->channel && next->length <= limit &&
             appended < config.MaxCombinedReliableMessageCount && room - length >= width + next->length; ++appended)
        {
            length += WriteCombinedPrefix(data + length, width, next->length);
            memcpy(data + length, next->payload, next->length);
            length += next->length;
            // The part has been copied, so its own buffer and event can go back before the next
            // message is taken.
            RecycleSentEvent(next);
            next = PopOutgoing(connection);
        }
        message->length = static_cast<uint16_t>(length);
        message->combined = true;
        return next;
    }

    bool Host::SendRegularPacket(NetConnection& connection)
    {
        NetBuffer* packet = connection.packet;
        connection.packet = nullptr;
        if (packet == nullptr)
            return false;
        // The regulator was asked about payload lengths only, so the header is charged when the
        // packet leaves.
        connection.regulator.AddPacketOverhead(connection.headerSize);
        if (connection.headerOffset != 0)
            WriteRelayPrefix(packet->Data(), connection);
        uint8_t* header = packet->Data() + connection.headerOffset;
        // The header is written at the last moment, so it carries the newest packet number and
        // acknowledgements even if the packet was opened passes ago. A relayed packet has it
        // behind the prefix.
        WriteU16(header + 0, connection.peerConnectionID);
        WriteU16(header + 2, ++connection.packetCounter);
        WriteU16(header + 4, connection.sessionID);
        const uint32_t ackType = connection.config->AckType;
        if (ackType == 1 || ackType == 2)
        {
            // Sends the newest reliable ID received and the mask that goes with it. The first form
            // has room for the lower 32 bits of the mask, the second for all 64.
            WriteU16(header + 6, connection.receiveWindow.GetNewest());
            if (ackType == 1)
                WriteU32(header + 8, static_cast<uint32_t>(connection.receiveWindow.GetMask()));
            else
                WriteU64LittleEndian(header + 8, connection.receiveWindow.GetMask());
        }
        ++connection.stats.packetsSent;
        bool sent = true;
        // Six bytes are a bare header without messages or acknowledgements, which is not worth a
        // datagram. The buffer is released all the same.
        if (packet->length >= 7)
        {
            sent = IsOpen() && m_Socket->Send(packet->Data(), packet->length, reinterpret_cast<const sockaddr*>(&connection.peerAddress), connection.peerAddressLength);
            if (!sent)
                printf_console("Error: sent failed\n");
        }
        m_Buses.sentPackets.ProducerRelease(packet);
        return sent;
    }

    // Returns a message of the user side for good: its buffer and then its event. This thread is
    // the consumer on the sending buses, hence the consumer calls here and the producer calls for
    // received events.
    void Host::RecycleSentEvent(UserMessageEvent* message)
    {
        m_Buses.sentMessages.ConsumerRelease(message->buffer);
        message->buffer = nullptr;
        m_SentEvents.ConsumerRecycle(message);
    }

    void Host::UpdateConnectionAcks(NetConnection& connection, uint16_t acknowledgedID, uint64_t mask)
    {
        // Distance from the newest number sent, in 16-bit arithmetic so that a wrap of the counter
        // does not matter: with a counter of 2 and an acknowledged 65535 it is 3. An ID ahead of
        // the counter gives a huge distance and is refused with the old ones.
        const uint16_t distance = static_cast<uint16_t>(connection.reliableSendCounter - acknowledgedID);
        if (distance > 512)
        {
            m_Lines.Print("Warning: Incoming message has out of window acknowledged id; connection {%d} ack Id {%d} out Id {%d}\n",
                           connection.connectionID, acknowledgedID, connection.reliableSendCounter);
            return;
        }
        const int window = connection.windowSize;
        // The lowest bit stands for acknowledgedID and each further one for the ID before it. With
        // counter 10, ID 8 and mask 101 in binary, messages 8 and 6 are confirmed and 7 is not.
        // The loop stops at inFlight, so slots beyond the window's messages are not touched.
        for (uint32_t i = distance; i < connection.inFlight && mask != 0; ++i, mask >>= 1)
        {
            if ((mask & 1) == 0)
                continue;
            const int slot = (window + connection.head - int(i)) % window;
            UserMessageEvent* message = connection.window[slot];
            if (connection.acknowledged[slot] || message == nullptr)
                continue;
            connection.acknowledged[slot] = true;
            // The timer comes off first, because a resend would read the payload whose buffer is
            // released next.
            Timer::Remove(&message->resendLink);
            m_Buses.sentMessages.ConsumerRelease(message->buffer);
            message->buffer = nullptr;
        }
        // Events leave the window only from the oldest on. With 6 to 10 in flight and 8 and 6
        // confirmed, 6 goes and 7 blocks, so 8 keeps its slot without a buffer until 7 is
        // confirmed. inFlight then stays the unbroken stretch behind the head that the slot
        // arithmetic expects.
        while (connection.inFlight > 0)
        {
            const int oldest = (connection.head + window - (connection.inFlight - 1)) % window;
            if (!connection.acknowledged[oldest])
                break;
            UserMessageEvent* message = connection.window[oldest];
            connection.window[oldest] = nullptr;
            connection.acknowledged[oldest] = false;
            --connection.inFlight;
            if (message != nullptr)
                m_SentEvents.ConsumerRecycle(message);
        }
    }

    void Host::DeliverUserPacket(NetConnection& connection, NetBuffer* buffer)
    {
        // A connecting slot is left out, since it does not know the peer's session yet and could
        // not check the packet.
        const uint32_t state = connection.usr->GetState();
        if (state != kConnectionEstablished && state != kConnectionConnected && state != kConnectionAccepted)
            return;
        // The relay server forwards without the prefix: what arrives starts with the header.
        const uint8_t* data = buffer->Data();
        const size_t length = buffer->length;
        // Checked before anything that can close the connection, so a late packet from an older
        // session is only dropped.
        if (ReadU16(data + 4) != connection.peerSessionID)
        {
            m_Lines.Print("Warning: received user packet belongs to wrong session\n");
            return;
        }
        // Dispatch lets through packets of six bytes or more, so the subtraction cannot wrap.
        if (length - 6 > m_Topology.GetLargestPacket())
        {
            m_Lines.Print("Warning: received not well-formed packet, connection {%d} will be closed\n", connection.connectionID);
            CloseConnection(connection, kBadMessage);
            return;
        }
        // Ensures that the acknowledgement fields are there before they are read. The relay prefix
        // is taken off because it exists only in outgoing packets.
        if (length < size_t(connection.headerSize - connection.headerOffset))
        {
            m_Lines.Print("Warning: received packet too short to hold regular acks, connection {%d} will be closed\n", connection.connectionID);
            CloseConnection(connection, kBadMessage);
            return;
        }
        const uint16_t packetID = ReadU16(data + 2);
        uint32_t lost = 0;
        if (state == kConnectionAccepted)
        {
            // The packet that establishes the connection starts the replay window;
            // checked against it, it would count as its own replay and be lost.
            NotifyIncommingConnection(connection, packetID);
        }
        else if (!connection.replay.Accept(packetID, connection.connectionID, &lost))
        {
            return;
        }
        connection.stats.expectedPackets += lost + 1;
        connection.stats.lostPackets += lost;
        connection.lastReceiveTime = m_Now;
        ++connection.stats.packetsReceived;

        // Acknowledgements are taken before the messages, and they count even if the messages of
        // the same packet turn out to be malformed.
        const uint32_t ackType = connection.config->AckType;
        if (ackType == 1)
            UpdateConnectionAcks(connection, ReadU16(data + 6), ReadU32(data + 8));
        else if (ackType == 2)
            UpdateConnectionAcks(connection, ReadU16(data + 6), ReadU64LittleEndian(data + 8));

        const size_t headerBytes = connection.headerSize - connection.headerOffset;
        // The visitor gets only the host as its context, so connection and buffer are handed over
        // in members. They are valid just while ParseMessages runs.
        m_Delivering = &connection;
        m_DeliveringBuffer = buffer;
        uint8_t badChannel = 0;
        const MessageParseResult result = ParseMessages(data + headerBytes, length - headerBytes, connection.config->GetChannels(),
                                                        connection.channelCount, &DeliverVisitor, this, &badChannel);
        m_Delivering = nullptr;
        m_DeliveringBuffer = nullptr;
        if (result == kMessageOk)
            return;
        if (result == kMessageNoSuchChannel)
            m_Lines.Print("Warning: Received packet contains message for non-existing channel. Possible hack attack, connection will be closed. Connection {%d}, channel {%d}\n", connection.connectionID, badChannel);
        else if (result == kMessageMalformed)
            m_Lines.Print("Warning: this packet is not well formed. Possible hack attack, connection will be closed. Connection {%d}\n", connection.connectionID);
        else
            m_Lines.Print("Warning: not well formed packet received; connection. Possible hack attack, connection will be closed. Connection {%d}\n", connection.connectionID);
        // Closing waits until the parser has returned, because it resets the connection and
        // channels that the visitor works on.
        CloseConnection(connection, kBadMessage);
    }

    void Host::DeliverVisitor(const MessageView& message, void* context)
    {
        Host* host = static_cast<Host*>(context);
        host->DeliverMessage(*host->m_Delivering, message, host->m_DeliveringBuffer);
    }

    void Host::DeliverMessage(NetConnection& connection, const MessageView& message, NetBuffer* buffer)
    {
        ConnectionStats& stats = connection.stats;
        NetChannel& channel = connection.channels[message.channel];
        // Tested before the receive window sees the ID: a reliable message dropped here is not
        // marked as received, so the peer goes on resending it. The dropped bytes raise the
        // overflow figure in the next ping, which makes the peer send more slowly.
        if (m_ReceivedEvents.IsOverLimit())
        {
            stats.droppedBytes += message.length;
            return;
        }
        if ((channel.flags & kQNETQosReliable) != 0)
        {
            const ReliableReceiveWindow::Result result = connection.receiveWindow.Receive(message.reliableID);
            // Comes before the test for acceptance, so a message that is not delivered can still
            // renew the acknowledgement if its result asks for it.
            if (ReliableReceiveWindow::RearmsAcknowledgement(result))
                connection.ackRepeat = 3;
            if (result != ReliableReceiveWindow::kAccepted)
                return;
        }
        stats.receivedBytes += message.length;
        // A late state must not replace a newer one; the reliable sequenced kind has its ring.
        const bool stateUpdate = (channel.flags & kQNETQosStateUpdate) != 0;
        if (((channel.flags & kQNETQosSequenced) && (channel.flags & kQNETQosReliable) == 0) || stateUpdate)
        {
            // The sender counts up before use, so its first message has number 1 and passes
            // against the start value 0. A message that is not newer than the last delivered one
            // is dropped, so these channels may lose messages but do not go back.
            if (!IsNewer8(message.sequence, channel.lastDeliveredSequence))
                return;
            channel.lastDeliveredSequence = message.sequence;
        }
        UserMessageEvent* event = static_cast<UserMessageEvent*>(m_ReceivedEvents.ProducerForceAcquire());
        if (event == nullptr)
        {
            stats.droppedBytes += message.length;
            return;
        }
        VirtualUserHost::AddTotalIncomingMessages(1);
        memset(static_cast<void*>(event), 0, sizeof(*event));
        event->hostID = m_HostID;
        event->connectionID = connection.connectionID;
        event->channel = message.channel;
        event->combined = message.combined;
        event->reliableID = message.reliableID;
        event->fragmentedID = message.fragmentedID;
        event->fragmentIndex = message.fragmentIndex;
        event->fragmentCount = message.fragmentCount;
        event->sequence = message.sequence;
        event->payload = message.payload;
        event->length = message.payloadLength;
        event->buffer = buffer;
        // All messages of a datagram point into the same buffer, so each event holds a reference
        // of its own and the last one released frees it.
        m_Buses.receivedMessages.AddReference(buffer);

        if (stateUpdate)
        {
            DeliverStateUpdateEvent(event, connection, channel);
            return;
        }
        if ((channel.flags & kQNETQosReliable) && (channel.flags & kQNETQosSequenced))
        {
            // The ring refused the message, so the reference taken above and the event are given
            // back.
            if (!channel.ordering.Insert(message.sequence, event))
            {
                m_Buses.receivedMessages.ProducerRelease(buffer);
                m_ReceivedEvents.ProducerRecycle(event);
                return;
            }
            // One arrival can close a gap and set several waiting messages free. If 5 comes after
            // 6 and 7, all three are queued in order; if it is 6 that comes first, nothing is
            // queued yet.
            while (void* ready = channel.ordering.PopReady())
                QueueReceived(static_cast<UserMessageEvent*>(ready));
            return;
        }
        QueueReceived(event);
    }

    void Host::ReleaseReceivedEvent(UserMessageEvent* event)
    {
        m_Buses.receivedMessages.ProducerRelease(event->buffer);
        m_ReceivedEvents.ProducerRecycle(event);
    }

    // Keeps only the newest state in the channel's slot and sends a notice for the first. While
    // that notice is unread, later states just replace the one in the slot, so a slow user side
    // reads the latest and not a backlog.
    void Host::DeliverStateUpdateEvent(UserMessageEvent* event, NetConnection& connection, NetChannel& channel)
    {
        UserMessageEvent* replaced = channel.newestReceived.exchange(event, std::memory_order_acq_rel);
        if (replaced != nullptr)
        {
            // A notice for the slot is already on its way to the user side.
            ReleaseReceivedEvent(replaced);
            return;
        }
        if (QueueNotice(connection, channel.number))
            return;
        // Without a notice the state would never be read, and no later one either.
        if (UserMessageEvent* state = channel.newestReceived.exchange(nullptr, std::memory_order_acq_rel))
        {
            // The exchange decides who owns the state: if the user side has taken it meanwhile,
            // null comes back and nothing is released twice.
            connection.stats.droppedBytes += state->length;
            ReleaseReceivedEvent(state);
        }
    }

    // Gives back everything the slot still holds in both directions: the open packet, the pending
    // message, the send window, the newest states, messages waiting for their order and the user
    // side's queue. Each pointer is cleared as its item is released, so a second call finds
    // nothing to do. It must run before ResetConnection, which wipes the window.
    void Host::CleanupConnectionInternalEvents(NetConnection& connection)
    {
        if (connection.packet != nullptr)
        {
            m_Buses.sentPackets.ProducerRelease(connection.packet);
            connection.packet = nullptr;
        }
        // This message has already left the queue, so draining the queue below would not find it.
        if (connection.pending != nullptr)
        {
            RecycleSentEvent(connection.pending);
            connection.pending = nullptr;
        }
        Timer::Remove(&connection.timerLink);
        for (int slot = 0; slot < connection.windowSize; ++slot)
        {
            UserMessageEvent* message = connection.window[slot];
            if (message == nullptr)
                continue;
            // The timer link lies inside the event, so it must come off the wheel before the event
            // is recycled and used again.
            Timer::Remove(&message->resendLink);
            // An acknowledged message that still waits behind an older one has already lost its
            // buffer.
            if (message->buffer != nullptr)
                m_Buses.sentMessages.ConsumerRelease(message->buffer);
            message->buffer = nullptr;
            m_SentEvents.ConsumerRecycle(message);
            connection.window[slot] = nullptr;
            connection.acknowledged[slot] = false;
        }
        connection.inFlight = 0;
        for (uint8_t c = 0; c < connection.channelCount; ++c)
        {
            NetChannel& channel = connection.channels[c];
            // Exchanged and not just read, because the user side may reach for the same slot; only
            // the side that gets the pointer releases it.
            if (UserMessageEvent* state = channel.newestOutgoing.exchange(nullptr, std::memory_order_acq_rel))
                RecycleSentEvent(state);
            if (UserMessageEvent* state = channel.newestReceived.exchange(nullptr, std::memory_order_acq_rel))
                ReleaseReceivedEvent(state);
            channel.ordering.Clear([](void* item, void* context) {
                Host* host = static_cast<Host*>(context);
                UserMessageEvent* event = static_cast<UserMessageEvent*>(item);
                host->m_Buses.receivedMessages.ProducerRelease(event->buffer);
                host->m_ReceivedEvents.ProducerRecycle(event);
            }, this);
            // Both ends must count from 0 again, or the first messages of the next connection
            // could be taken for old ones.
            channel.outgoingSequence = 0;
            channel.lastDeliveredSequence = 0;
        }
        // Messages the user side queued for the old connection must not go out on the next one
        // that uses the slot.
        while (UserMessageEvent* message = PopOutgoing(connection))
            RecycleSentEvent(message);
    }
}
