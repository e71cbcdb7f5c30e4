#include "Runtime/Networking/QNETPacket.h"

#include <cstring>
#include <ctime>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    uint64_t ReadU64LittleEndian(const uint8_t* p)
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | p[i];
        return value;
    }

    void WriteU64LittleEndian(uint8_t* p, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    RandomGenerator::RandomGenerator(uint32_t seconds)
    {
        // Any fixed linear spread of the seed will do; zero state words would stall the generator.
        m_X = seconds;
        m_Y = seconds * 1812433253u + 1u;
        m_Z = m_Y * 1812433253u + 1u;
        m_W = m_Z * 1812433253u + 1u;
    }

    uint32_t RandomGenerator::Next()
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        const uint32_t t = m_X ^ (m_X << 11);
        m_X = m_Y;
        m_Y = m_Z;
        m_Z = m_W;
        m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
        return m_W;
    }

    RandomGenerator& RandomGenerator::Get()
    {
        static RandomGenerator generator(static_cast<uint32_t>(time(nullptr)));
        return generator;
    }

    static void WriteSystemHeader(uint8_t* out, const SystemHeader& header)
    {
        WriteU16(out + 0, 0);
        out[2] = header.type;
        WriteU16(out + 3, header.packetID);
        WriteU16(out + 5, header.sessionID);
        WriteU16(out + 7, header.senderConnectionID);
        WriteU16(out + 9, header.receiverConnectionID);
        WriteU32(out + 11, header.systemCounter);
    }

    void ReadSystemHeader(const uint8_t* data, SystemHeader* header)
    {
        header->type = data[2];
        header->packetID = ReadU16(data + 3);
        header->sessionID = ReadU16(data + 5);
        header->senderConnectionID = ReadU16(data + 7);
        header->receiverConnectionID = ReadU16(data + 9);
        header->systemCounter = ReadU32(data + 11);
    }

    size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& request)
    {
        WriteSystemHeader(out, request.header);
        WriteU32(out + 15, request.libVersion);
        WriteU32(out + 19, request.crc);
        WriteU32(out + 23, request.timeStamp);
        if (request.header.type != kConnectRequestRelayed)
            return kConnectRequestSize;
        WriteU16(out + 27, request.ownRelaySlot);
        WriteU16(out + 29, request.peerRelaySlot);
        WriteU64LittleEndian(out + 31, request.relayNetworkID);
        return kConnectRequestRelayedSize;
    }

    bool ReadConnectRequest(const uint8_t* data, size_t length, ConnectRequest* request)
    {
        if (length < kConnectRequestSize)
            return false;
        ReadSystemHeader(data, &request->header);
        const bool relayed = request->header.type == kConnectRequestRelayed;
        if (request->header.type != kConnectRequest && !relayed)
            return false;
        if (length != (relayed ? kConnectRequestRelayedSize : kConnectRequestSize))
            return false;
        request->libVersion = ReadU32(data + 15);
        request->crc = ReadU32(data + 19);
        request->timeStamp = ReadU32(data + 23);
        if (relayed)
        {
            request->ownRelaySlot = ReadU16(data + 27);
            request->peerRelaySlot = ReadU16(data + 29);
            request->relayNetworkID = ReadU64LittleEndian(data + 31);
        }
        return true;
    }

    size_t WriteDisconnect(uint8_t* out, const SystemHeader& header, uint8_t reason)
    {
        SystemHeader disconnect = header;
        disconnect.type = kDisconnect;
        disconnect.packetID = 0;
        disconnect.systemCounter = 0;
        WriteSystemHeader(out, disconnect);
        // The library version of a disconnect is stored least significant byte first.
        out[15] = static_cast<uint8_t>(kLibVersion);
        out[16] = static_cast<uint8_t>(kLibVersion >> 8);
        out[17] = static_cast<uint8_t>(kLibVersion >> 16);
        out[18] = static_cast<uint8_t>(kLibVersion >> 24);
        out[19] = reason;
        return kDisconnectSize;
    }

    bool ReadDisconnectReason(const uint8_t* data, size_t length, uint8_t* reason)
    {
        if (length != kDisconnectSize || data[2] != kDisconnect)
            return false;
        *reason = data[19];
        return true;
    }

    size_t WritePing(uint8_t* out, const PingPacket& ping)
    {
        SystemHeader header = ping.header;
        header.type = kPing;
        WriteSystemHeader(out, header);
        WriteU32(out + 15, ping.echo);
        WriteU32(out + 19, ping.delay);
        WriteU32(out + 23, ping.timeStamp);
        out[27] = ping.overflow;
        out[28] = ping.receivedPackets;
        // Echoed with its two bytes in the reverse order of the session field.
        out[29] = static_cast<uint8_t>(ping.echoedSessionID);
        out[30] = static_cast<uint8_t>(ping.echoedSessionID >> 8);
        return kPingSize;
    }

    bool ReadPing(const uint8_t* data, size_t length, PingPacket* ping)
    {
        if (length != kPingSize || data[2] != kPing)
            return false;
        ReadSystemHeader(data, &ping->header);
        ping->echo = ReadU32(data + 15);
        ping->delay = ReadU32(data + 19);
        ping->timeStamp = ReadU32(data + 23);
        ping->overflow = data[27];
        ping->receivedPackets = data[28];
        ping->echoedSessionID = static_cast<uint16_t>(data[29] | (data[30] << 8));
        return true;
    }

    bool ReplayProtector::Accept(uint16_t packetID, uint16_t connectionID, uint32_t* lost)
    {
        *lost = 0;
        if (!m_Enabled)
            return true;
        const uint16_t d = static_cast<uint16_t>(packetID - m_Last);
        if (d == 0)
        {
            printf_console("Warning: Packet has been already received, connection {%d}\n", connectionID);
            return false;
        }
        if (d <= 32)
        {
            m_Mask = d == 32 ? 0 : (m_Mask << d);
            m_Mask |= 1u;
            m_Last = packetID;
            *lost = d - 1u;
            return true;
        }
        if (d <= 32766)
            return true;
        const uint32_t n = 65536u - d;
        if (n <= 31 && (m_Mask & (1u << n)) != 0)
            return false;
        return true;
    }

    void ReliableReceiveWindow::Reset(int windowSize)
    {
        m_WindowSize = windowSize >= 64 ? 64 : 32;
        m_Newest = 0;
        m_Mask = WindowBits();
    }

    ReliableReceiveWindow::Result ReliableReceiveWindow::Receive(uint16_t messageID)
    {
        const uint16_t n = static_cast<uint16_t>(m_Newest - messageID);
        const int window = m_WindowSize;
        if (n >= 32767)
        {
            const int k = 65536 - n;
            if (k > window)
            {
                printf_console("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n", m_Newest, messageID);
                return kTooYoung;
            }
            // The k oldest bits would be shifted out: each must have been received.
            const uint64_t leaving = k == 64 ? ~0ull : (((1ull << k) - 1) << (window - k));
            if ((m_Mask & leaving) != leaving)
            {
                printf_console("Warning: not all old messages was acknowledged\n");
                return kUnacknowledgedOlder;
            }
            m_Mask = k == 64 ? 0 : ((m_Mask << k) & WindowBits());
            m_Mask |= 1ull;
            m_Newest = messageID;
            return kAccepted;
        }
        if (n < window)
        {
            const uint64_t bit = 1ull << n;
            if ((m_Mask & bit) != 0)
                return kDuplicate;
            m_Mask |= bit;
            return kAccepted;
        }
        if (n == window)
            return kDuplicate;
        printf_console("Warning: receive reliable message older then window size\n");
        return kTooOld;
    }

    void OrderingRing::Clear(void (*release)(void* item, void* userData), void* userData)
    {
        if (release != nullptr)
        {
            for (void* entry : m_Entries)
                if (entry != nullptr)
                    release(entry, userData);
        }
        memset(m_Entries, 0, sizeof(m_Entries));
        m_Expected = kFirstSequence;
    }

    bool OrderingRing::Insert(uint8_t sequence, void* item)
    {
        const uint8_t k = static_cast<uint8_t>(sequence - m_Expected);
        void*& entry = m_Entries[sequence % kSize];
        if (k >= kSize || entry != nullptr)
            return false;
        entry = item;
        return true;
    }

    void* OrderingRing::PopReady()
    {
        void*& entry = m_Entries[m_Expected % kSize];
        if (entry == nullptr)
            return nullptr;
        void* item = entry;
        entry = nullptr;
        m_Expected = static_cast<uint8_t>(m_Expected + 1);
        return item;
    }

    size_t UserPacketHeaderSize(uint32_t ackType)
    {
        return ackType == 2 ? 16 : ackType == 1 ? 12 : 6;
    }

    size_t WriteMessageHeader(uint8_t* out, uint8_t channel, uint8_t kind, bool combined, uint16_t length,
                              uint16_t reliableID, uint8_t fragmentedID, uint8_t fragmentIndex, uint8_t fragmentCount,
                              uint8_t sequence)
    {
        const QNETQosKind* qos = convert_qos(kind);
        if (qos == nullptr)
            return 0;
        out[0] = channel;
        WriteU16(out + 1, static_cast<uint16_t>((length & 0x7FFF) | (combined ? 0x8000 : 0)));
        size_t offset = 3;
        if (qos->flags & kQNETQosReliable)
        {
            WriteU16(out + offset, reliableID);
            offset += 2;
        }
        if (qos->flags & kQNETQosFragmented)
        {
            out[offset++] = fragmentedID;
            out[offset++] = fragmentIndex;
            out[offset++] = fragmentCount;
        }
        if (qos->flags & (kQNETQosSequenced | kQNETQosStateUpdate))
            out[offset++] = sequence;
        return offset;
    }

    size_t WriteCombinedPrefix(uint8_t* out, size_t width, uint16_t partLength)
    {
        if (width == 1)
            out[0] = static_cast<uint8_t>(partLength);
        else
            WriteU16(out, partLength);
        return width;
    }

    size_t ReadCombinedPart(const uint8_t* data, size_t length, size_t width, const uint8_t** part, uint16_t* partLength)
    {
        if (length < width)
            return 0;
        const uint16_t size = width == 1 ? data[0] : ReadU16(data);
        if (length - width < size)
            return 0;
        *part = data + width;
        *partLength = size;
        return width + size;
    }

    MessageParseResult ParseMessages(const uint8_t* data, size_t length, const uint8_t* channels, uint8_t channelCount,
                                     MessageVisitor visit, void* userData, uint8_t* badChannel)
    {
        size_t offset = 0;
        while (offset < length)
        {
            if (length - offset < 3)
                return kMessagePacketEndMismatch;
            const uint8_t* header = data + offset;
            MessageView message = {};
            message.channel = header[0];
            const QNETQosKind* qos = message.channel < channelCount ? convert_qos(channels[message.channel]) : nullptr;
            if (qos == nullptr)
            {
                if (badChannel != nullptr)
                    *badChannel = message.channel;
                return kMessageNoSuchChannel;
            }
            const uint16_t field = ReadU16(header + 1);
            message.combined = (field & 0x8000) != 0;
            message.length = field & 0x7FFF;
            // A length below its own header would never advance the walk.
            if (message.length > length - offset || message.length < qos->messageHeaderSize)
                return kMessageMalformed;
            size_t cursor = 3;
            if (qos->flags & kQNETQosReliable)
            {
                message.reliableID = ReadU16(header + cursor);
                cursor += 2;
            }
            if (qos->flags & kQNETQosFragmented)
            {
                message.fragmentedID = header[cursor];
                message.fragmentIndex = header[cursor + 1];
                message.fragmentCount = header[cursor + 2];
                cursor += 3;
            }
            if (qos->flags & (kQNETQosSequenced | kQNETQosStateUpdate))
                message.sequence = header[cursor++];
            message.payload = header + cursor;
            message.payloadLength = static_cast<uint16_t>(message.length - cursor);
            if (visit != nullptr)
                visit(message, userData);
            offset += message.length;
        }
        return kMessageOk;
    }

    size_t WriteRelayConnect(uint8_t* out, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint16_t connectionID)
    {
        static const uint8_t kRelayProtocolVersion[4] = { 0, 1, 1, 0 };
        WriteU16(out, 0);
        out[2] = kRelayConnect;
        memcpy(out + 3, kRelayProtocolVersion, 4);
        WriteU64LittleEndian(out + 7, networkID);
        WriteU64LittleEndian(out + 15, sourceID);
        WriteU16(out + 23, nodeID);
        WriteU16(out + 25, connectionID);
        return kRelayConnectSize;
    }

    size_t WriteRelayNodePacket(uint8_t* out, uint8_t type, uint16_t nodeID)
    {
        WriteU16(out, 0);
        out[2] = type;
        WriteU16(out + 3, nodeID);
        return kRelayShortSize;
    }

    bool ReadRelayAnswer(const uint8_t* data, size_t length, RelayAnswer* answer)
    {
        if (length != kRelayAnswerSize || data[2] != kRelayConnect)
            return false;
        answer->error = data[3];
        answer->connectionID = ReadU16(data + 4);
        answer->firstSlot = ReadU16(data + 6);
        answer->secondSlot = ReadU16(data + 8);
        return true;
    }

    bool ReadRelayDisconnect(const uint8_t* data, size_t length, uint64_t* networkID)
    {
        if (length != kRelayDisconnectFromRelaySize || data[2] != kRelayDisconnect)
            return false;
        *networkID = ReadU64LittleEndian(data + 3);
        return true;
    }
}
