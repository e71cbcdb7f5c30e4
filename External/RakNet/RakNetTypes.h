#pragma once

// Addresses, GUIDs, packets and the send options of the peer.

#include <cstdint>

namespace RakNet
{
    class BitStream;

    typedef uint64_t Time;
    typedef unsigned char MessageID;

    enum PacketPriority
    {
        IMMEDIATE_PRIORITY = 0,
        HIGH_PRIORITY = 1,
        MEDIUM_PRIORITY = 2,
        LOW_PRIORITY = 3,
        NUMBER_OF_PRIORITIES
    };

    enum PacketReliability
    {
        UNRELIABLE = 0,
        UNRELIABLE_SEQUENCED = 1,
        RELIABLE = 2,
        RELIABLE_ORDERED = 3,
        RELIABLE_SEQUENCED = 4,
        NUMBER_OF_RELIABILITIES
    };

    enum { NUMBER_OF_ORDERED_STREAMS = 32 };

    // An IPv4 address: the four address bytes in network order as they lie in
    // memory, and the port in host order.
    struct SystemAddress
    {
        uint32_t binaryAddress;
        uint16_t port;

        SystemAddress() : binaryAddress(0xFFFFFFFF), port(0xFFFF) {}
        SystemAddress(uint32_t address, uint16_t p) : binaryAddress(address), port(p) {}
        // From dotted text (a host name is resolved); unassigned when it cannot be read.
        SystemAddress(const char* host, uint16_t p);

        // The address as text, with ":port" when asked; the buffer form writes at
        // most 22 bytes.
        void ToString(bool writePort, char* destination) const;
        const char* ToString(bool writePort = true) const;
        bool SetBinaryAddress(const char* host);

        // Inverted IPv4 (32 bits), then the port (16 bits), network byte order.
        void Write(BitStream& stream) const;
        bool Read(BitStream& stream);

        bool operator==(const SystemAddress& other) const { return binaryAddress == other.binaryAddress && port == other.port; }
        bool operator!=(const SystemAddress& other) const { return !(*this == other); }
        bool operator<(const SystemAddress& other) const
        {
            return binaryAddress < other.binaryAddress || (binaryAddress == other.binaryAddress && port < other.port);
        }
    };

    struct RakNetGUID
    {
        uint64_t g;

        RakNetGUID() : g(~uint64_t(0)) {}
        explicit RakNetGUID(uint64_t value) : g(value) {}

        // Decimal text; the buffer form writes at most 21 bytes.
        void ToString(char* destination) const;
        const char* ToString() const;
        // False (and unassigned) when the text is not a decimal number.
        bool FromString(const char* text);

        bool operator==(const RakNetGUID& other) const { return g == other.g; }
        bool operator!=(const RakNetGUID& other) const { return g != other.g; }
        bool operator<(const RakNetGUID& other) const { return g < other.g; }
    };

    extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
    extern const RakNetGUID UNASSIGNED_RAKNET_GUID;

    // One message handed to the user. `data` holds `length` bytes; the peer owns it
    // until DeallocatePacket.
    struct Packet
    {
        SystemAddress systemAddress;
        RakNetGUID guid;
        unsigned int length;
        uint32_t bitSize;
        unsigned char* data;
    };

    // What a named RPC's handler receives. The input is the caller's payload; the
    // time stamp is already in this peer's clock (0 when the call carried none).
    struct RPCParameters
    {
        const unsigned char* input;
        uint32_t numberOfBitsOfData;
        SystemAddress sender;
        RakNetGUID senderGUID;
        Time remoteTimestamp;
        const char* functionName;
        class RakPeer* recipient;
        void* userData;
    };

    typedef void (*RPCFunction)(RPCParameters* parameters);
}
