#pragma once

// The transport's datagrams: big-endian fields, serial-number comparisons, the
// identity values of a connection, and the receive-side guards every user packet
// passes (replay protection, the reliable window, the sequencing filters).

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace QNET
{
    inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
    inline uint32_t ReadU32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
    inline void WriteU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
    inline void WriteU32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v); }
    // The relay network ID and the long acknowledgement mask travel least significant byte first.
    uint64_t ReadU64LittleEndian(const uint8_t* p);
    void WriteU64LittleEndian(uint8_t* p, uint64_t v);

    // a is later than b in 32-, 16- and 8-bit serial arithmetic.
    inline bool IsLater32(uint32_t a, uint32_t b) { return a != b && uint32_t(a - b) < 0x80000000u; }
    inline bool IsNewer16(uint16_t a, uint16_t b) { return a != b && uint16_t(a - b) < 0x8000u; }
    inline bool IsNewer8(uint8_t a, uint8_t b) { return (a > b && a - b < 128) || (a < b && b - a >= 128); }

    // xorshift-128, seeded once from the wall clock's seconds.
    class RandomGenerator
    {
    public:
        explicit RandomGenerator(uint32_t seconds);
        uint32_t Next();
        uint16_t Next16() { return static_cast<uint16_t>(Next()); }
        uint32_t NextOdd32() { return Next() | 1u; }
        uint16_t NextOdd16() { return static_cast<uint16_t>(Next() | 1u); }
        uint8_t NextOdd8() { return static_cast<uint8_t>(Next() | 1u); }

        static RandomGenerator& Get();

    private:
        uint32_t m_X, m_Y, m_Z, m_W;
        // The shared source is drawn from by the main thread (new hosts) and the network
        // thread (closed connections).
        std::mutex m_Lock;
    };

    enum SystemPacketType : uint8_t
    {
        kConnectRequest = 1,
        kConnectRequestRelayed = 2,
        kDisconnect = 3,
        kPing = 4,
        kRelayConnect = 5,
        kRelayDisconnect = 6,
        kRelayPing = 7,
        kBroadcastDiscovery = 9,
    };

    const size_t kSystemHeaderSize = 15;
    const size_t kConnectRequestSize = 27;
    const size_t kConnectRequestRelayedSize = 39;
    const size_t kDisconnectSize = 20;
    const size_t kPingSize = 31;
    const size_t kRelayAnswerSize = 10;
    const size_t kRelayDisconnectFromRelaySize = 11;
    const size_t kBroadcastHeaderSize = 49;
    const size_t kRelayPrefixSize = 4;

    // The common header of the peer-to-peer system packets.
    struct SystemHeader
    {
        uint8_t type = 0;
        uint16_t packetID = 0;
        uint16_t sessionID = 0;
        uint16_t senderConnectionID = 0;
        uint16_t receiverConnectionID = 0;
        uint32_t systemCounter = 0;
    };

    struct ConnectRequest
    {
        SystemHeader header;
        uint32_t libVersion = 0;
        uint32_t crc = 0;
        uint32_t timeStamp = 0;
        // Relayed requests only.
        uint16_t ownRelaySlot = 0;
        uint16_t peerRelaySlot = 0;
        uint64_t relayNetworkID = 0;
    };

    struct PingPacket
    {
        SystemHeader header;
        uint32_t echo = 0;
        uint32_t delay = 0;
        uint32_t timeStamp = 0;
        uint8_t overflow = 0;
        uint8_t receivedPackets = 0;
        // The receiver's session ID as it arrives: the two bytes are swapped on the wire.
        uint16_t echoedSessionID = 0;
    };

    // Writers return the packet length; readers check the length first.
    size_t WriteConnectRequest(uint8_t* out, const ConnectRequest& request);
    bool ReadConnectRequest(const uint8_t* data, size_t length, ConnectRequest* request);
    size_t WriteDisconnect(uint8_t* out, const SystemHeader& header, uint8_t reason);
    bool ReadDisconnectReason(const uint8_t* data, size_t length, uint8_t* reason);
    size_t WritePing(uint8_t* out, const PingPacket& ping);
    bool ReadPing(const uint8_t* data, size_t length, PingPacket* ping);
    void ReadSystemHeader(const uint8_t* data, SystemHeader* header);

    // The relay service's packets.
    const size_t kRelayConnectSize = 27;
    const size_t kRelayShortSize = 5;
    struct RelayAnswer
    {
        uint8_t error = 0;
        uint16_t connectionID = 0;
        uint16_t firstSlot = 0;     // bytes 6-7
        uint16_t secondSlot = 0;    // bytes 8-9
    };
    size_t WriteRelayConnect(uint8_t* out, uint64_t networkID, uint64_t sourceID, uint16_t nodeID, uint16_t connectionID);
    // Ping (type 7) or leaving (type 6) of a registered host.
    size_t WriteRelayNodePacket(uint8_t* out, uint8_t type, uint16_t nodeID);
    bool ReadRelayAnswer(const uint8_t* data, size_t length, RelayAnswer* answer);
    bool ReadRelayDisconnect(const uint8_t* data, size_t length, uint64_t* networkID);

    // Per-connection replay protection of user packets and pings. Off, accepting
    // everything, until the connection is established.
    class ReplayProtector
    {
    public:
        void Reset() { m_Enabled = false; m_Last = 0; m_Mask = 0; }
        void Start(uint16_t packetID) { m_Enabled = true; m_Last = packetID; m_Mask = 0xFFFFFFFFu; }
        bool IsEnabled() const { return m_Enabled; }
        // False for a replay (logged with the connection); *lost counts the packets skipped.
        bool Accept(uint16_t packetID, uint16_t connectionID, uint32_t* lost);

    private:
        bool m_Enabled = false;
        uint16_t m_Last = 0;
        uint32_t m_Mask = 0;
    };

    // Receipt of reliable messages within a window of 32 or 64 IDs.
    class ReliableReceiveWindow
    {
    public:
        enum Result
        {
            kAccepted,
            kDuplicate,
            kTooYoung,
            kUnacknowledgedOlder,
            kTooOld,
        };

        explicit ReliableReceiveWindow(int windowSize = 32) { Reset(windowSize); }
        void Reset(int windowSize);
        Result Receive(uint16_t messageID);
        // Whether the result re-arms the acknowledgement block of the next packets.
        static bool RearmsAcknowledgement(Result result) { return result != kTooYoung && result != kTooOld; }

        uint16_t GetNewest() const { return m_Newest; }
        uint64_t GetMask() const { return m_Mask; }
        int GetWindowSize() const { return m_WindowSize; }

    private:
        uint64_t WindowBits() const { return m_WindowSize >= 64 ? ~0ull : ((1ull << m_WindowSize) - 1); }

        int m_WindowSize = 32;
        uint16_t m_Newest = 0;
        uint64_t m_Mask = 0;
    };

    // In-order delivery of a reliable sequenced channel: a ring of 32 entries ahead
    // of the expected sequence number. Both ends start at 1, the sender's first
    // number, and wrap through 0, so no message is ever taken for a new start.
    class OrderingRing
    {
    public:
        static const int kSize = 32;
        static const uint8_t kFirstSequence = 1;

        // Hands every item still held to release, then empties the ring.
        void Clear(void (*release)(void* item, void* userData) = nullptr, void* userData = nullptr);
        // Stores the item; false when it is dropped (outside the ring or already held).
        bool Insert(uint8_t sequence, void* item);
        // Takes the next item in order, or null when it has not arrived.
        void* PopReady();
        uint8_t GetExpected() const { return m_Expected; }
        void SetExpected(uint8_t expected) { m_Expected = expected; }

    private:
        void* m_Entries[kSize] = {};
        uint8_t m_Expected = kFirstSequence;
    };

    // One message of a user packet as laid out on the wire.
    struct MessageView
    {
        uint8_t channel;
        bool combined;
        uint16_t length;          // header included
        uint16_t reliableID;      // reliable kinds
        uint8_t fragmentedID;     // fragmented kinds
        uint8_t fragmentIndex;
        uint8_t fragmentCount;
        uint8_t sequence;         // sequenced and state-update kinds
        const uint8_t* payload;
        uint16_t payloadLength;
    };

    enum MessageParseResult
    {
        kMessageOk,
        kMessageNoSuchChannel,
        kMessageMalformed,
        kMessagePacketEndMismatch,
    };

    // Walks the messages after a user packet's header, calling visit for each;
    // stops at the first malformed one. channels holds the kind of every channel.
    typedef void (*MessageVisitor)(const MessageView& message, void* userData);
    MessageParseResult ParseMessages(const uint8_t* data, size_t length, const uint8_t* channels, uint8_t channelCount,
                                     MessageVisitor visit, void* userData, uint8_t* badChannel);

    // Writes a message header; returns its size (0 for a channel kind that does not exist).
    size_t WriteMessageHeader(uint8_t* out, uint8_t channel, uint8_t kind, bool combined, uint16_t length,
                              uint16_t reliableID, uint8_t fragmentedID, uint8_t fragmentIndex, uint8_t fragmentCount,
                              uint8_t sequence);

    // Header of a user packet: 6, 12 or 16 bytes for acknowledgement types 0, 1 and 2.
    size_t UserPacketHeaderSize(uint32_t ackType);

    // Parts of a combined message: a length prefix of one byte, or two big-endian
    // bytes when the configuration combines messages of 256 bytes and more. Each
    // end takes the width from its own configuration.
    inline size_t CombinedPrefixWidth(uint16_t maxCombinedReliableMessageSize) { return maxCombinedReliableMessageSize < 256 ? 1 : 2; }
    size_t WriteCombinedPrefix(uint8_t* out, size_t width, uint16_t partLength);
    // The part at the start of data; returns the bytes it takes with its prefix,
    // 0 when data is too short for the prefix or for the part it announces.
    size_t ReadCombinedPart(const uint8_t* data, size_t length, size_t width, const uint8_t** part, uint16_t* partLength);
}
