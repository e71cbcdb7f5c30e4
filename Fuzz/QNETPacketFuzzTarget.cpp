/*
 * Splits the input into datagrams, runs the packet readers over each one directly, then sends them
 * all over loopback to a live server host. One transport, built on first use and kept for the
 * process, holds the server, a connected client and a separate sending socket. Each run needs a
 * fresh connection before it sends, because the header rewrite takes its values from the client's
 * side of that connection. Nothing moves between the hosts except during a pass on the calling
 * thread. The seed writers at the end produce the same framing that the splitter reads.
 */
#include "Fuzz/QNETPacketFuzzTarget.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <thread>
#include <vector>
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETPacket.h"
#include "Runtime/Networking/QNETReactor.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"

using namespace QNET;

namespace
{
    // One channel of every kind, so every message layout has a channel to land on.
    const uint8_t kChannelKinds[] = { kQNETUnreliable, kQNETUnreliableFragmented, kQNETUnreliableSequenced, kQNETReliable,
                                      kQNETReliableFragmented, kQNETReliableSequenced, kQNETStateUpdate,
                                      kQNETReliableStateUpdate, kQNETAllCostDelivery };
    // The kinds are single bytes, so the size in bytes is also the number of channels.
    const uint8_t kChannelCount = sizeof(kChannelKinds);
    const size_t kUserHeaderSize = 12;   // acknowledgement type 1, the default

    size_t g_MessagesDelivered = 0;

    // Tested as a bit, not compared: a mode byte of 3 sends on the connection like 1, and 2 sends
    // as it is like 0.
    enum SendMode : uint8_t
    {
        kSendAsItIs = 0,
        kSendOnTheConnection = 1,
    };

    // The readers on their own, as a host runs them before it trusts anything.
    struct MessageWalk
    {
        // Window and ring start empty for each datagram, so only messages within one datagram can
        // be duplicates or out of order here.
        ReliableReceiveWindow window;
        OrderingRing ordering;
        unsigned lastBytes = 0;
    };

    // Called back by ParseMessages with the walk that ReadAlone owns. The channel indexes the
    // kinds table without a check, so the parser has to pass on only channels below the count it
    // was given.
    void VisitMessage(const MessageView& message, void* userData)
    {
        MessageWalk& walk = *static_cast<MessageWalk*>(userData);
        const QNETQosKind* kind = convert_qos(kChannelKinds[message.channel]);
        if ((kind->flags & kQNETQosReliable) != 0)
            walk.window.Receive(message.reliableID);
        // Lends the ring a non-null pointer to hold, since PopReady says "nothing ready" with
        // null. Its value is not used.
        static int s_Held;
        if ((kind->flags & kQNETQosSequenced) != 0 && walk.ordering.Insert(message.sequence, &s_Held))
            while (walk.ordering.PopReady() != nullptr) {}
        if (!message.combined)
            return;
        // Both widths of the length prefix are tried on the same payload, whichever one the
        // message was written with.
        for (size_t width = 1; width <= 2; ++width)
        {
            const uint8_t* data = message.payload;
            size_t left = message.payloadLength;
            const uint8_t* part = nullptr;
            uint16_t partLength = 0;
            // Zero ends the walk. What is taken must not exceed what is left, or the unsigned
            // remainder would wrap. The payload 2 a b 1 c 3 d e f read with width 1 gives parts of
            // 2, 1 and 3 bytes.
            while (size_t taken = ReadCombinedPart(data, left, width, &part, &partLength))
            {
                // Touch the part's last byte: a part past the message shows at once.
                walk.lastBytes += partLength != 0 ? part[partLength - 1] : 0;
                data += taken;
                left -= taken;
            }
        }
    }

    // The readers' verdicts are ignored: each reader gets the same bytes, whatever kind of packet
    // they claim to be.
    void ReadAlone(const uint8_t* data, size_t length)
    {
        // This reader takes no length, so the caller has to check it; the readers below are told
        // the length themselves.
        if (length >= kSystemHeaderSize)
        {
            SystemHeader header;
            ReadSystemHeader(data, &header);
        }
        ConnectRequest request;
        ReadConnectRequest(data, length, &request);
        uint8_t reason = 0;
        ReadDisconnectReason(data, length, &reason);
        PingPacket ping;
        ReadPing(data, length, &ping);
        // A datagram of exactly 12 bytes is all header and has no message to parse.
        if (length > kUserHeaderSize)
        {
            MessageWalk walk;
            uint8_t badChannel = 0;
            ParseMessages(data + kUserHeaderSize, length - kUserHeaderSize, kChannelKinds, kChannelCount, &VisitMessage, &walk, &badChannel);
        }
    }

    // Two hosts of this process, the client connected to the server, serviced by
    // poll passes on this thread.
    class FuzzedTransport
    {
    public:
        FuzzedTransport()
        {
            QNETGlobalProfile profile;
            profile.ReactorModel = kPollReactor;
            profile.ThreadAwakeTimeout = 1;
            // Has to precede the buses, which are built from the global configuration.
            GlobalConfig::Init(profile);
            m_Buses = new CommunicationBuses(*GlobalConfig::Get());
            m_Reactor = new Reactor(kPollReactor);
            QNETConnectionConfig config;
            for (uint8_t kind : kChannelKinds)
                config.AddChannel(kind);
            config.ConnectTimeout = 100;
            // Short intervals: the handshake of every run waits for them.
            config.MinUpdateTimeout = 1;
            // Both hosts share one topology, so a channel number means the same kind at either
            // end.
            QNETHostTopology topology(config, 4);
            m_Server = new VirtualUserHost(topology, *m_Buses);
            m_Client = new VirtualUserHost(topology, *m_Buses);
            m_Server->SetId(0);
            m_Client->SetId(1);
            // Port 0 lets the system choose a free port; the server's is read back below for the
            // sender's address. The client is not opened if the server fails.
            bool open = m_Server->Init("127.0.0.1", 0) && m_Client->Init("127.0.0.1", 0);
            for (VirtualUserHost* host : { m_Server, m_Client })
            {
                // Both hosts are in state 1 when the reactor is given them, and move to state 3
                // only after it has run and its results are taken off.
                host->SetIntState(1);
                open = open && m_Reactor->AddOrder(host);
            }
            m_Reactor->Run();
            while (m_Reactor->GetOrderResult() != nullptr) {}
            m_Server->SetIntState(3);
            m_Client->SetIntState(3);
            int family = 0;
            // Fuzzed datagrams leave from a socket of their own, so their source port is not the
            // client's, even when they carry its connection's header.
            m_Sender = new UdpSocket(CreateUdpSocket("127.0.0.1", 0, &family));
            m_ServerAddress.sin_family = AF_INET;
            m_ServerAddress.sin_port = htons(m_Server->GetHost()->GetPort());
            m_ServerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // If any step failed, Reconnect refuses from then on and runs stop after the direct
            // reads.
            m_Open = open;
        }

        // A new connection for every input, so that an input meets the same windows,
        // counters and sequence numbers when it is replayed.
        bool Reconnect()
        {
            if (!m_Open)
                return false;
            uint8_t error = kOk;
            // Zero means no connection was made yet, as on the first run. One that the input
            // already closed is free and is not disconnected again.
            if (m_Connection != 0 && m_Client->GetConnectionState(m_Connection) != kConnectionFree)
            {
                m_Client->Disconnect(m_Connection, &error);
                // The old connection has to be free before a new one is asked for, or the run
                // gives up.
                if (!RunUntil(kConnectionFree))
                    return false;
            }
            m_Connection = m_Client->Connect("127.0.0.1", m_Server->GetHost()->GetPort(), 0, &error);
            return m_Connection != 0 && RunUntil(kConnectionConnected);
        }

        // Needs a successful Reconnect first. The bytes are copied because the input is read-only
        // and the header may be overwritten.
        void Send(uint8_t mode, const uint8_t* bytes, size_t length)
        {
            std::vector<uint8_t> datagram(bytes, bytes + length);
            // The three 16-bit fields written below take 6 bytes; a shorter datagram goes out
            // unchanged.
            if ((mode & kSendOnTheConnection) != 0 && datagram.size() >= 6)
            {
                NetConnection& connection = m_Client->GetHost()->GetNetConnection(m_Connection);
                WriteU16(datagram.data(), connection.peerConnectionID);
                // Advances the client's own counter: if it stands at 5, this datagram carries 6
                // and the client goes on from there, so the two don't use the same ID.
                WriteU16(datagram.data() + 2, ++connection.packetCounter);
                WriteU16(datagram.data() + 4, connection.sessionID);
            }
            m_Sender->Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&m_ServerAddress), sizeof(m_ServerAddress));
        }

        // Receive and send passes, and everything both hosts hand out read.
        void Pass()
        {
            m_Reactor->Run();
            // Only the server's messages are counted. The client is drained as well, so that its
            // events don't pile up from run to run.
            g_MessagesDelivered += Drain(*m_Server);
            Drain(*m_Client);
        }

        // Loopback delivery can lag behind the send when the kernel defers it to its own
        // thread: pass while datagrams keep arriving within the quiet period.
        void PassUntilQuiet(int quietMilliseconds)
        {
            pollfd server = { m_Server->GetHost()->GetDescriptor(), POLLIN, 0 };
            // Ends when a whole quiet period brings nothing, and also when poll reports an error.
            // Each new arrival starts the period again.
            while (poll(&server, 1, quietMilliseconds) > 0)
                Pass();
        }

    private:
        bool RunUntil(uint32_t state)
        {
            // Bounds the wait, so a handshake that the previous input upset costs one run at most
            // two seconds or so. The steady clock is not moved by changes to the system time.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < end)
            {
                // The hosts advance only inside a pass, so waiting without one would never reach
                // the state. The client's view alone decides.
                Pass();
                if (m_Client->GetConnectionState(m_Connection) == state)
                    return true;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            return false;
        }

        // Returns the data events read.
        static size_t Drain(VirtualUserHost& host)
        {
            // Shared by both hosts, which works because draining happens on one thread and the
            // contents are not looked at.
            static uint8_t buffer[65536];
            size_t messages = 0;
            for (;;)
            {
                uint16_t connection = 0;
                uint8_t channel = 0, error = kOk;
                size_t size = 0;
                const int kind = host.PopData(&connection, &channel, buffer, sizeof(buffer), &size, &error);
                // An event too long for the buffer ends the drain too, and is not counted.
                if (kind == kNothing || error == kMessageToLong)
                    return messages;
                messages += kind == kDataEvent;
            }
        }

        CommunicationBuses* m_Buses = nullptr;
        Reactor* m_Reactor = nullptr;
        VirtualUserHost* m_Server = nullptr;
        VirtualUserHost* m_Client = nullptr;
        UdpSocket* m_Sender = nullptr;
        sockaddr_in m_ServerAddress = {};
        uint16_t m_Connection = 0;
        bool m_Open = false;
    };

    FuzzedTransport& GetTransport()
    {
        // Lives with the process: a fresh handshake for every input would be most of a run.
        static FuzzedTransport* s_Transport = new FuzzedTransport();
        return *s_Transport;
    }

    // Points into the input, which has to outlive it.
    struct Datagram
    {
        uint8_t mode;
        const uint8_t* bytes;
        size_t length;
    };

    // An announced length of 5 with 2 bytes left gives a datagram of 2. That cut also keeps the
    // offset within the size, so the subtraction can't wrap. Fewer than 3 trailing bytes, or
    // whatever follows the 64th datagram, is ignored.
    std::vector<Datagram> CutIntoDatagrams(const uint8_t* bytes, size_t size)
    {
        std::vector<Datagram> datagrams;
        size_t offset = 0;
        while (size - offset >= 3 && datagrams.size() < 64)
        {
            const uint8_t mode = bytes[offset];
            const size_t announced = ReadU16(bytes + offset + 1);
            offset += 3;
            const size_t length = std::min(announced, size - offset);
            datagrams.push_back({ mode, bytes + offset, length });
            offset += length;
        }
        return datagrams;
    }

    // The inverse of the cut above, high length byte first. Lengths above 65535 would not fit the
    // two bytes.
    void AppendDatagram(std::vector<uint8_t>& input, uint8_t mode, const uint8_t* bytes, size_t length)
    {
        input.push_back(mode);
        input.push_back(uint8_t(length >> 8));
        input.push_back(uint8_t(length));
        input.insert(input.end(), bytes, bytes + length);
    }

    // A user packet of one message on the channel, its header left for the run to fill.
    std::vector<uint8_t> UserPacket(uint8_t channel, bool combined, uint16_t reliableID, const std::vector<uint8_t>& payload,
                                    uint8_t fragmentedID = 1, uint8_t fragmentIndex = 0, uint8_t fragmentCount = 1)
    {
        // Leaves 8 bytes for the message header, the room the scratch header below has too, and is
        // trimmed once the real size is known.
        std::vector<uint8_t> packet(kUserHeaderSize + 8 + payload.size());
        uint8_t* message = packet.data() + kUserHeaderSize;
        const uint8_t kind = kChannelKinds[channel];
        uint8_t header[8];
        // The length field counts the header itself, so the header is first written to scratch to
        // learn its size. That pass uses length 0 and no combined flag, so the size must not
        // depend on either.
        const size_t headerSize = WriteMessageHeader(header, channel, kind, false, 0, reliableID, fragmentedID, fragmentIndex, fragmentCount, 1);
        WriteMessageHeader(message, channel, kind, combined, uint16_t(headerSize + payload.size()), reliableID, fragmentedID, fragmentIndex,
                           fragmentCount, 1);
        memcpy(message + headerSize, payload.data(), payload.size());
        packet.resize(kUserHeaderSize + headerSize + payload.size());
        return packet;
    }

    // The folder has to exist already, as opening a file doesn't create it. A failed open shows in
    // the result as well.
    bool WriteSeed(const std::string& folder, const char* name, const std::vector<uint8_t>& input)
    {
        std::ofstream file(folder + "/" + name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
        return bool(file);
    }
}

void FuzzQNETPacketOnce(const uint8_t* bytes, size_t size)
{
    const std::vector<Datagram> datagrams = CutIntoDatagrams(bytes, size);
    // Comes before the transport, so the readers are exercised even when no connection can be
    // made.
    for (const Datagram& datagram : datagrams)
        ReadAlone(datagram.bytes, datagram.length);

    FuzzedTransport& transport = GetTransport();
    if (!transport.Reconnect())
        return;
    // All datagrams are sent before the first pass, so the server can meet them together.
    for (const Datagram& datagram : datagrams)
        transport.Send(datagram.mode, datagram.bytes, datagram.length);
    // Loopback datagrams are queued when the send returns: two passes take them all in
    // and answer what they ask for.
    transport.Pass();
    transport.Pass();
}

void SettleQNETFuzzTransport()
{
    GetTransport().PassUntilQuiet(20);
}

size_t GetQNETFuzzMessagesDelivered()
{
    // A total since the process started; compare two readings to judge one run.
    return g_MessagesDelivered;
}

bool WriteQNETPacketSeeds(const std::string& folder)
{
    // Cleared by any failure, yet the remaining seeds are still attempted.
    bool written = true;
    uint8_t packet[64];

    ConnectRequest request;
    request.header.type = kConnectRequest;
    request.header.packetID = 7;
    request.header.sessionID = 9;
    request.header.senderConnectionID = 1;
    request.libVersion = Host::kLibVersion;
    std::vector<uint8_t> input;
    // The packet buffer is reused for each system packet. The writer runs as an argument, so it
    // has filled the buffer before AppendDatagram copies from it.
    AppendDatagram(input, kSendAsItIs, packet, WriteConnectRequest(packet, request));
    written &= WriteSeed(folder, "seed-connect", input);

    SystemHeader header;
    header.type = kDisconnect;
    // Sent as it is, so the server reads the IDs written here and not those of the live
    // connection.
    header.senderConnectionID = 1;
    header.receiverConnectionID = 1;
    input.clear();
    AppendDatagram(input, kSendAsItIs, packet, WriteDisconnect(packet, header, kTimeout));
    written &= WriteSeed(folder, "seed-disconnect", input);

    PingPacket ping;
    ping.header.type = kPing;
    ping.header.senderConnectionID = 1;
    ping.header.receiverConnectionID = 1;
    input.clear();
    AppendDatagram(input, kSendAsItIs, packet, WritePing(packet, ping));
    written &= WriteSeed(folder, "seed-ping", input);

    // One message on every channel, then a combined one of three parts; each reliable
    // one with an ID of its own, or the window would take it for a duplicate.
    for (uint8_t channel = 0; channel < kChannelCount; ++channel)
    {
        // The IDs run from 1 to 9, one for each channel.
        const std::vector<uint8_t> user = UserPacket(channel, false, uint16_t(channel + 1), { 1, 2, 3, 4, 5 });
        input.clear();
        AppendDatagram(input, kSendOnTheConnection, user.data(), user.size());
        char name[32];
        snprintf(name, sizeof(name), "seed-user-channel-%d", channel);
        written &= WriteSeed(folder, name, input);
    }
    // Channel 3 is the plain reliable kind. ID 10 follows those above, and the length prefixes 2,
    // 1 and 3 split the payload into ab, c and def.
    const std::vector<uint8_t> combined = UserPacket(3, true, kChannelCount + 1, { 2, 'a', 'b', 1, 'c', 3, 'd', 'e', 'f' });
    input.clear();
    AppendDatagram(input, kSendOnTheConnection, combined.data(), combined.size());
    written &= WriteSeed(folder, "seed-user-combined", input);

    // A message in three fragments, out of order, on each fragmented channel: reassembly.
    for (uint8_t channel : { uint8_t(1), uint8_t(4) })
    {
        input.clear();
        const uint8_t order[] = { 2, 0, 1 };
        for (uint8_t index : order)
        {
            // With 9 channels, the order 2, 0, 1 sends IDs 13, 11 and 12, clear of those used
            // above.
            const uint16_t reliableID = uint16_t(kChannelCount + 2 + index);
            // The three share fragmented ID 5 and a count of 3, which ties them together. Their
            // first bytes x, y and z tell the fragments apart.
            const std::vector<uint8_t> fragment = UserPacket(channel, false, reliableID, { uint8_t('x' + index), 9 }, 5, index, 3);
            AppendDatagram(input, kSendOnTheConnection, fragment.data(), fragment.size());
        }
        char name[32];
        snprintf(name, sizeof(name), "seed-user-fragments-%d", channel);
        written &= WriteSeed(folder, name, input);
    }
    return written;
}
