/*
 * Converts addresses and GUIDs between memory, text and the bit stream form. An address keeps its
 * four bytes in network order, so only the stream form swaps them, and reads that fail leave a
 * defined value behind.
 */
#include "External/RakNet/RakNetTypes.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include "External/RakNet/BitStream.h"

namespace RakNet
{
    const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
    const RakNetGUID UNASSIGNED_RAKNET_GUID;

    SystemAddress::SystemAddress(const char* host, uint16_t p) : binaryAddress(0xFFFFFFFF), port(p)
    {
        if (!SetBinaryAddress(host))
            *this = UNASSIGNED_SYSTEM_ADDRESS;
    }

    // Dotted text is tried first; only other text goes to the resolver, which can block. The port
    // is left alone, and so is the old address on failure.
    bool SystemAddress::SetBinaryAddress(const char* host)
    {
        if (host == nullptr || host[0] == 0)
            return false;
        in_addr address;
        if (inet_pton(AF_INET, host, &address) == 1)
        {
            binaryAddress = address.s_addr;
            return true;
        }
        addrinfo hints = {};
        // Only IPv4 results are asked for, which the cast to sockaddr_in below relies on.
        hints.ai_family = AF_INET;
        addrinfo* found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
            return false;
        binaryAddress = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return true;
    }

    void SystemAddress::ToString(bool writePort, char* destination) const
    {
        in_addr address;
        address.s_addr = binaryAddress;
        inet_ntop(AF_INET, &address, destination, INET_ADDRSTRLEN);
        if (writePort)
            sprintf(destination + strlen(destination), ":%u", unsigned(port));
    }

    const char* SystemAddress::ToString(bool writePort) const
    {
        // Each thread has one buffer, so the next call on the same thread overwrites the text.
        thread_local char text[32];
        ToString(writePort, text);
        return text;
    }

    void SystemAddress::Write(BitStream& stream) const
    {
        stream.Write(uint32_t(~ntohl(binaryAddress)));
        stream.Write(port);
    }

    bool SystemAddress::Read(BitStream& stream)
    {
        uint32_t inverted;
        uint16_t p;
        const BitSize_t start = stream.GetReadOffset();
        if (!stream.Read(inverted) || !stream.Read(p))
        {
            // A short stream is rewound, so a failed read consumes nothing.
            stream.SetReadOffset(start);
            return false;
        }
        binaryAddress = htonl(~inverted);
        port = p;
        return true;
    }

    void RakNetGUID::ToString(char* destination) const
    {
        sprintf(destination, "%" PRIu64, g);
    }

    const char* RakNetGUID::ToString() const
    {
        thread_local char text[24];
        ToString(text);
        return text;
    }

    bool RakNetGUID::FromString(const char* text)
    {
        g = UNASSIGNED_RAKNET_GUID.g;
        // strtoull itself would take leading blanks and signs, and turn "-1" into the largest
        // number.
        if (text == nullptr || text[0] < '0' || text[0] > '9')
            return false;
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = strtoull(text, &end, 10);
        // Refuses numbers above 64 bits and trailing text such as "12ab".
        if (errno != 0 || *end != 0)
            return false;
        g = value;
        return true;
    }
}
