/*
 * Turns the transport's system, relay and user-message structures into wire bytes and back, and
 * keeps the receive-side state that decides which packets and messages go on. Writers fill a
 * buffer the caller has sized and return the bytes used; most readers check the length first, then
 * read through the same offset tables the writers use, so a layout change must be made once in the
 * table and matched in the size constants. ParseMessages mirrors WriteMessageHeader: both take the
 * optional fields from the flags of the channel's kind. The replay mask, the reliable window and
 * the ordering ring share no state and rely on wrapping unsigned subtraction to compare sequence
 * numbers.
 */
#include "Runtime/Networking/QNETPacket.h"

#include <cstring>
#include <ctime>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    // Byte offsets of the datagrams' fields. A system packet opens with a zero word and
    // its type; the fields of each kind follow its header.
    namespace
    {
        const size_t kPacketTypeOffset = 2;

        // The counter at 11 takes four bytes, so the header ends at 15, which is kSystemHeaderSize
        // and the start of the fields of connect requests, disconnects and pings.
        enum SystemHeaderOffset
        {
            kSystemPacketIDOffset = 3,
            kSystemSessionIDOffset = 5,
            kSystemSenderConnectionIDOffset = 7,
            kSystemReceiverConnectionIDOffset = 9,
            kSystemCounterOffset = 11,
        };

        // With a 15-byte header the fields fall at 15, 19 and 23, so a plain request ends at 27.
        // The relay fields add 2 + 2 + 8 bytes and end at 39, the two sizes ReadConnectRequest
        // insists on.
        enum ConnectRequestOffset
        {
            kConnectLibVersionOffset = kSystemHeaderSize,
            kConnectCrcOffset = kConnectLibVersionOffset + 4,
            kConnectTimeStampOffset = kConnectCrcOffset + 4,
            kConnectOwnRelaySlotOffset = kConnectTimeStampOffset + 4,
            kConnectPeerRelaySlotOffset = kConnectOwnRelaySlotOffset + 2,
            kConnectRelayNetworkIDOffset = kConnectPeerRelaySlotOffset + 2,
        };

        enum DisconnectOffset
        {
            kDisconnectLibVersionOffset = kSystemHeaderSize,
            kDisconnectReasonOffset = kDisconnectLibVersionOffset + 4,
        };

        // The offsets run 15, 19, 23, 27, 28 and 29, and the two-byte session echo ends the packet
        // at 31, which must stay equal to kPingSize.
        enum PingOffset
        {
            kPingEchoOffset = kSystemHeaderSize,
            kPingDelayOffset = kPingEchoOffset + 4,
            kPingTimeStampOffset = kPingDelayOffset + 4,
            kPingOverflowOffset = kPingTimeStampOffset + 4,
            kPingReceivedPacketsOffset = kPingOverflowOffset + 1,
            kPingEchoedSessionIDOffset = kPingReceivedPacketsOffset + 1,
        };

        // Relay packets carry no SystemHeader: their fields start at byte 3, right after the type.
        // A registration ends at 25 + 2 = 27 bytes.
        enum RelayOffset
        {
            // A registration, after the type.
            kRelayConnectVersionOffset = 3,
            kRelayConnectNetworkIDOffset = kRelayConnectVersionOffset + 4,
            kRelayConnectSourceIDOffset = kRelayConnectNetworkIDOffset + 8,
            kRelayConnectNodeIDOffset = kRelayConnectSourceIDOffset + 8,
            kRelayConnectConnectionIDOffset = kRelayConnectNodeIDOffset + 2,
            // The relay's answer to it.
            kRelayAnswerErrorOffset = 3,
            kRelayAnswerConnectionIDOffset = 4,
            kRelayAnswerFirstSlotOffset = 6,
            kRelayAnswerSecondSlotOffset = 8,
            // A host's ping or leave, and the relay's notice of a network's end.
            kRelayNodeIDOffset = 3,
            kRelayDisconnectNetworkIDOffset = 3,
        };

        // A message opens with its channel and a length word whose top bit marks a combined message.
        const size_t kMessageChannelOffset = 0;
        const size_t kMessageLengthOffset = 1;
        const size_t kMessageFixedHeaderSize = 3;
        // The flag shares the word with a 15-bit length: 0x8014 is a combined message of 20 bytes,
        // and no message can exceed 32767 bytes.
        const uint16_t kMessageCombinedBit = 0x8000;
        const uint16_t kMessageLengthMask = 0x7FFF;

        // Six bytes of user packet header, grown by the acknowledgement block of types 1 and 2.
        const size_t kUserPacketHeaderSizes[] = { 6, 12, 16 };
    }

    // Walks from the last byte to the first, so that p[0] is shifted in last and ends up lowest.
    // Working byte by byte also makes it independent of alignment and of the machine's byte order.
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
        // The added 1 keeps the state from being all zero: a seed of 0 still gives m_Y = 1.
        m_Y = seconds * 1812433253u + 1u;
        m_Z = m_Y * 1812433253u + 1u;
        m_W = m_Z * 1812433253u + 1u;
    }

    uint32_t RandomGenerator::Next()
    {
        // A draw reads and shifts all four state words, so the lock covers the whole step. Two
        // threads interleaving here could otherwise get the same number or tear the state.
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
        // A function-local static is constructed once, on first use, even when several threads
        // arrive together, so they all share one sequence.
        static RandomGenerator generator(static_cast<uint32_t>(time(nullptr)));
        return generator;
    }

    static void WriteSystemHeader(uint8_t* out, const SystemHeader& header)
    {
        WriteU16(out, 0);
        out[kPacketTypeOffset] = header.type;
        WriteU16(out + kSystemPacketIDOffset, header.packetID);
        WriteU16(out + kSystemSessionIDOffset, header.sessionID);
        WriteU16(out + kSystemSenderConnectionIDOffset, header.senderConnectionID);
        WriteU16(out + kSystemReceiverConnectionIDOffset, header.receiverConnectionID);
        WriteU32(out + kSystemCounterOffset, header.systemCounter);
    }

    // Makes no length check: the caller must already know that at least kSystemHeaderSize bytes
    // are there. The leading zero word is not looked at.
    void ReadSystemHeader(const uint8_t* data, SystemHeader* header)
    {
        header->type = data[kPacketTypeOffset];
        header->packetID = ReadU16(data + kSystemPacketIDOffset);
        header->sessionID = ReadU16(data + kSystemSessionIDOffset);
        header->senderConnectionID = ReadU16(data + kSystemSenderConnectionIDOffset);
        header->receiverConnectionID = ReadU16(data + kSystemReceiverConnectionIDOffset);
        header->systemCounter = ReadU32(data + kSystemCounterOffset);
    }

    // The type in request.header selects the layout and is written as given, so the caller sets
    // it. For a relayed request the buffer must hold 39 bytes, otherwise 27.
    size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& request)
    {
        WriteSystemHeader(out, request.header);
        WriteU32(out + kConnectLibVersionOffset, request.libVersion);
        WriteU32(out + kConnectCrcOffset, request.crc);
        WriteU32(out + kConnectTimeStampOffset, request.timeStamp);
        if (request.header.type != kConnectRequestRelayed)
            return kConnectRequestSize;
        WriteU16(out + kConnectOwnRelaySlotOffset, request.ownRelaySlot);
        WriteU16(out + kConnectPeerRelaySlotOffset, request.peerRelaySlot);
        WriteU64LittleEndian(out + kConnectRelayNetworkIDOffset, request.relayNetworkID);
        return kConnectRequestRelayedSize;
    }

    // The length is checked twice: first against the shorter form, so that the type can be read at
    // all, then exactly for that type. A 27-byte packet marked as relayed is refused. The header
    // may already be overwritten when the result is false.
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
        request->libVersion = ReadU32(data + kConnectLibVersionOffset);
        request->crc = ReadU32(data + kConnectCrcOffset);
        request->timeStamp = ReadU32(data + kConnectTimeStampOffset);
        // For a plain request the relay fields keep whatever the caller's structure held.
        if (relayed)
        {
            request->ownRelaySlot = ReadU16(data + kConnectOwnRelaySlotOffset);
            request->peerRelaySlot = ReadU16(data + kConnectPeerRelaySlotOffset);
            request->relayNetworkID = ReadU64LittleEndian(data + kConnectRelayNetworkIDOffset);
        }
        return true;
    }

    size_t WriteDisconnect(uint8_t* out, const SystemHeader& header, uint8_t reason)
    {
        // Works on a copy, so the caller's header keeps its own type, packet ID and counter. The
        // session and connection IDs go out unchanged.
        SystemHeader disconnect = header;
        disconnect.type = kDisconnect;
        disconnect.packetID = 0;
        disconnect.systemCounter = 0;
        WriteSystemHeader(out, disconnect);
        // The library version of a disconnect is stored least significant byte first.
        for (int i = 0; i < 4; ++i)
            out[kDisconnectLibVersionOffset + i] = static_cast<uint8_t>(kLibVersion >> (8 * i));
        out[kDisconnectReasonOffset] = reason;
        return kDisconnectSize;
    }

    bool ReadDisconnectReason(const uint8_t* data, size_t length, uint8_t* reason)
    {
        // The exact length is tested before the type byte is read, so a short datagram is never
        // indexed past its end. The reason is left untouched on failure.
        if (length != kDisconnectSize || data[kPacketTypeOffset] != kDisconnect)
            return false;
        *reason = data[kDisconnectReasonOffset];
        return true;
    }

    size_t WritePing(uint8_t* out, const PingPacket& ping)
    {
        SystemHeader header = ping.header;
        header.type = kPing;
        WriteSystemHeader(out, header);
        WriteU32(out + kPingEchoOffset, ping.echo);
        WriteU32(out + kPingDelayOffset, ping.delay);
        WriteU32(out + kPingTimeStampOffset, ping.timeStamp);
        out[kPingOverflowOffset] = ping.overflow;
        out[kPingReceivedPacketsOffset] = ping.receivedPackets;
        // Echoed with its two bytes in the reverse order of the session field.
        out[kPingEchoedSessionIDOffset] = static_cast<uint8_t>(ping.echoedSessionID);
        // A session ID of 0x1234 goes out as 34 12, whereas WriteSystemHeader sends it as 12 34.
        out[kPingEchoedSessionIDOffset + 1] = static_cast<uint8_t>(ping.echoedSessionID >> 8);
        return kPingSize;
    }

    bool ReadPing(const uint8_t* data, size_t length, PingPacket* ping)
    {
        if (length != kPingSize || data[kPacketTypeOffset] != kPing)
            return false;
        ReadSystemHeader(data, &ping->header);
        ping->echo = ReadU32(data + kPingEchoOffset);
        ping->delay = ReadU32(data + kPingDelayOffset);
        ping->timeStamp = ReadU32(data + kPingTimeStampOffset);
        ping->overflow = data[kPingOverflowOffset];
        ping->receivedPackets = data[kPingReceivedPacketsOffset];
        // Puts the low byte first again, so the bytes 34 12 yield the 0x1234 that WritePing was
        // given.
        ping->echoedSessionID = static_cast<uint16_t>(data[kPingEchoedSessionIDOffset] | (data[kPingEchoedSessionIDOffset + 1] << 8));
        return true;
    }

    // Bit n of m_Mask stands for packet m_Last - n. Start sets every bit, so the 31 IDs just
    // before the starting one count as already received. The lost count stays 0 except on a step
    // forward that skips IDs.
    bool ReplayProtector::Accept(uint16_t packetID, uint16_t connectionID, uint32_t* lost)
    {
        *lost = 0;
        if (!m_Enabled)
            return true;
        // The cast wraps the distance to 16 bits, so going from 65535 to 1 is a step of 2.
        const uint16_t d = static_cast<uint16_t>(packetID - m_Last);
        if (d == 0)
        {
            printf_console("Warning: Packet has been already received, connection {%d}\n", connectionID);
            return false;
        }
        if (d <= 32)
        {
            // Shifting a 32-bit value by 32 is undefined, hence the separate case. With m_Last at
            // 100, packet 103 shifts by 3, sets bit 0 for itself, leaves bits 1 and 2 clear for
            // 102 and 101, and reports 2 lost.
            m_Mask = d == 32 ? 0 : (m_Mask << d);
            m_Mask |= 1u;
            m_Last = packetID;
            *lost = d - 1u;
            return true;
        }
        if (d <= 32766)
            return true;
        // Here n is how far the packet lies behind m_Last: with 100 as the last, packet 98 gives d
        // = 65534 and n = 2. The test for 31 comes first because larger shifts fall outside the
        // mask.
        const uint32_t n = 65536u - d;
        if (n <= 31 && (m_Mask & (1u << n)) != 0)
            return false;
        return true;
    }

    // Only two sizes exist: 64 or more gives 64, anything less gives 32, so 40 becomes 32. The
    // mask starts full, as if ID 0 and those before it had arrived; otherwise message 1 would fail
    // the check for missing older ones.
    void ReliableReceiveWindow::Reset(int windowSize)
    {
        m_WindowSize = windowSize >= 64 ? 64 : 32;
        m_Newest = 0;
        m_Mask = WindowBits();
    }

    // Bit n of m_Mask records message m_Newest - n. A newer message slides the window, a late one
    // fills its gap, and the state changes only when the result is kAccepted.
    ReliableReceiveWindow::Result ReliableReceiveWindow::Receive(uint16_t messageID)
    {
        const uint16_t n = static_cast<uint16_t>(m_Newest - messageID);
        const int window = m_WindowSize;
        if (n >= 32767)
        {
            // The wrapped difference turns back into a forward distance: with 10 as the newest,
            // message 12 gives n = 65534 and k = 2.
            const int k = 65536 - n;
            if (k > window)
            {
                printf_console("Warning: receive reliable message younger than window size last was {%d} incoming is {%d}\n", m_Newest, messageID);
                return kTooYoung;
            }
            // The k oldest bits would be shifted out: each must have been received.
            const uint64_t leaving = k == 64 ? ~0ull : (((1ull << k) - 1) << (window - k));
            // For a window of 32 and k = 2 the leaving bits are 31 and 30. A clear one is a
            // message still missing, and sliding past it would lose track of it. The window stays
            // put, so the same ID can be accepted once the gap is filled.
            if ((m_Mask & leaving) != leaving)
            {
                printf_console("Warning: not all old messages was acknowledged\n");
                return kUnacknowledgedOlder;
            }
            // A shift by 64 is undefined, hence the special case. WindowBits drops what moves past
            // bit 31 of a 32-message window: a full mask and k = 2 end as 0xFFFFFFFD, with bit 1
            // clear for the skipped ID.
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
        // This ID has just left the window, and only received messages may leave it, so it is a
        // repeat. Reporting kDuplicate rather than kTooOld lets it re-arm the acknowledgement.
        if (n == window)
            return kDuplicate;
        printf_console("Warning: receive reliable message older then window size\n");
        return kTooOld;
    }

    void OrderingRing::Clear(void (*release)(void* item, void* userData), void* userData)
    {
        // Without a release function the pointers are just forgotten, so items still held must
        // then be owned elsewhere.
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
        // One unsigned comparison rejects both directions: with 5 expected, the old sequence 4
        // gives 255 and the distant 37 gives 32. A rejected item is not stored and remains the
        // caller's to release.
        const uint8_t k = static_cast<uint8_t>(sequence - m_Expected);
        // As 256 is a multiple of 32, slots stay consecutive when the sequence wraps from 255 to
        // 0, and the 32 acceptable sequences never share one.
        void*& entry = m_Entries[sequence % kSize];
        if (k >= kSize || entry != nullptr)
            return false;
        entry = item;
        return true;
    }

    // Call repeatedly until it returns null after an insert. If 2 and 3 are held while 1 is
    // expected, nothing comes out; once 1 arrives, three calls return 1, 2 and 3. Ownership of the
    // item passes to the caller.
    void* OrderingRing::PopReady()
    {
        void*& entry = m_Entries[m_Expected % kSize];
        if (entry == nullptr)
            return nullptr;
        void* item = entry;
        // The slot must be emptied here, because the sequence 32 further on uses it and Insert
        // refuses an occupied one.
        entry = nullptr;
        m_Expected = static_cast<uint8_t>(m_Expected + 1);
        return item;
    }

    size_t UserPacketHeaderSize(uint32_t ackType)
    {
        // An acknowledgement type above 2 falls back to the plain 6-byte header instead of reading
        // past the table.
        return ackType <= 2 ? kUserPacketHeaderSizes[ackType] : kUserPacketHeaderSizes[0];
    }

    // The length must count the header as well as the payload, as ParseMessages expects. The
    // optional fields follow in a fixed order: reliable ID, fragment bytes, sequence. A kind with
    // all of them takes 3 + 2 + 3 + 1 = 9 bytes.
    size_t WriteMessageHeader(uint8_t* out, uint8_t channel, uint8_t kind, bool combined, uint16_t length,
                              uint16_t reliableID, uint8_t fragmentedID, uint8_t fragmentIndex, uint8_t fragmentCount,
                              uint8_t sequence)
    {
        const QNETQosKind* qos = convert_qos(kind);
        if (qos == nullptr)
            return 0;
        out[kMessageChannelOffset] = channel;
        WriteU16(out + kMessageLengthOffset, static_cast<uint16_t>((length & kMessageLengthMask) | (combined ? kMessageCombinedBit : 0)));
        size_t offset = kMessageFixedHeaderSize;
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
        // One byte holds parts of up to 255 bytes; the width should come from CombinedPrefixWidth,
        // as any value but 1 writes two bytes.
        if (width == 1)
            out[0] = static_cast<uint8_t>(partLength);
        else
            WriteU16(out, partLength);
        return width;
    }

    size_t ReadCombinedPart(const uint8_t* data, size_t length, size_t width, const uint8_t** part, uint16_t* partLength)
    {
        // Must come before the subtraction below, which would wrap to a huge value for data
        // shorter than the prefix.
        if (length < width)
            return 0;
        const uint16_t size = width == 1 ? data[0] : ReadU16(data);
        if (length - width < size)
            return 0;
        *part = data + width;
        *partLength = size;
        // With a width of 1 and a first byte of 3 this returns 4, the step to the next part. An
        // empty part still returns its width, so 0 always means failure. The part points into data
        // and is not copied.
        return width + size;
    }

    // The visitor runs during the walk, so messages ahead of a bad one have already been delivered
    // when an error is returned. A null visitor makes it a pure check. Views point into data and
    // are valid only as long as that buffer is.
    MessageParseResult ParseMessages(const uint8_t* data, size_t length, const uint8_t* channels, uint8_t channelCount,
                                     MessageVisitor visit, void* userData, uint8_t* badChannel)
    {
        size_t offset = 0;
        while (offset < length)
        {
            if (length - offset < kMessageFixedHeaderSize)
                return kMessagePacketEndMismatch;
            const uint8_t* header = data + offset;
            // Zeroed for each message, so fields its kind does not carry read as 0 instead of
            // keeping the previous message's values.
            MessageView message = {};
            message.channel = header[kMessageChannelOffset];
            // The channel comes off the wire, so it is compared with channelCount before it
            // indexes the array.
            const QNETQosKind* qos = message.channel < channelCount ? convert_qos(channels[message.channel]) : nullptr;
            if (qos == nullptr)
            {
                if (badChannel != nullptr)
                    *badChannel = message.channel;
                return kMessageNoSuchChannel;
            }
            const uint16_t field = ReadU16(header + kMessageLengthOffset);
            message.combined = (field & kMessageCombinedBit) != 0;
            message.length = field & kMessageLengthMask;
            // A length below its own header would never advance the walk.
            if (message.length > length - offset || message.length < qos->messageHeaderSize)
                return kMessageMalformed;
            size_t cursor = kMessageFixedHeaderSize;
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
            // The payload is what the header leaves: a length of 20 on a reliable kind with no
            // other fields gives 20 - 5 = 15. The check against messageHeaderSize keeps this from
            // going negative, so that size must agree with the flags.
            message.payloadLength = static_cast<uint16_t>(message.length - cursor);
            if (visit != nullptr)
                visit(message, userData);
            offset += message.length;
        }
        return kMessageOk;
    }

    // Byte orders are mixed here: the two 64-bit IDs go least significant byte first, the 16-bit
    // IDs most significant byte first.
    size_t WriteRelayConnect(uint8_t* out, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint16_t connectionID)
    {
        static const uint8_t kRelayProtocolVersion[4] = { 0, 1, 1, 0 };
        WriteU16(out, 0);
        out[kPacketTypeOffset] = kRelayConnect;
        memcpy(out + kRelayConnectVersionOffset, kRelayProtocolVersion, sizeof(kRelayProtocolVersion));
        WriteU64LittleEndian(out + kRelayConnectNetworkIDOffset, networkID);
        WriteU64LittleEndian(out + kRelayConnectSourceIDOffset, sourceID);
        WriteU16(out + kRelayConnectNodeIDOffset, nodeID);
        WriteU16(out + kRelayConnectConnectionIDOffset, connectionID);
        return kRelayConnectSize;
    }

    size_t WriteRelayNodePacket(uint8_t* out, uint8_t type, uint16_t nodeID)
    {
        WriteU16(out, 0);
        out[kPacketTypeOffset] = type;
        WriteU16(out + kRelayNodeIDOffset, nodeID);
        return kRelayShortSize;
    }

    bool ReadRelayAnswer(const uint8_t* data, size_t length, RelayAnswer* answer)
    {
        // The answer has the same type as the registration, and its exact length of 10 tells it
        // from the 27-byte request. True means only that the layout fits; the caller still has to
        // look at error.
        if (length != kRelayAnswerSize || data[kPacketTypeOffset] != kRelayConnect)
            return false;
        answer->error = data[kRelayAnswerErrorOffset];
        answer->connectionID = ReadU16(data + kRelayAnswerConnectionIDOffset);
        answer->firstSlot = ReadU16(data + kRelayAnswerFirstSlotOffset);
        answer->secondSlot = ReadU16(data + kRelayAnswerSecondSlotOffset);
        return true;
    }

    bool ReadRelayDisconnect(const uint8_t* data, size_t length, uint64_t* networkID)
    {
        // A leaving host's packet shares this type but is 5 bytes long, so the length of 3 + 8 =
        // 11 singles out the relay's notice.
        if (length != kRelayDisconnectFromRelaySize || data[kPacketTypeOffset] != kRelayDisconnect)
            return false;
        *networkID = ReadU64LittleEndian(data + kRelayDisconnectNetworkIDOffset);
        return true;
    }
}
