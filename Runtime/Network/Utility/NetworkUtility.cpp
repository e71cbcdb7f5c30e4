#include "Runtime/Network/Utility/NetworkUtility.h"
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Only selects the outgoing interface: a UDP connect sends nothing.
    const char* const kRouteProbeAddress = "198.51.100.1";

    struct PrivateRange { uint32_t first, last; };
    const PrivateRange kPrivateRanges[] = {
        { 0x0A000001u, 0x0AFFFFFEu },  // 10.0.0.1 - 10.255.255.254
        { 0xA9FE0001u, 0xA9FEFFFEu },  // 169.254.0.1 - 169.254.255.254
        { 0xAC100001u, 0xAC1FFFFEu },  // 172.16.0.1 - 172.31.255.254
        { 0xC0A80001u, 0xC0A8FFFEu },  // 192.168.0.1 - 192.168.255.254
    };
}

bool NetworkInitialize() { return true; }
void NetworkCleanup() {}

std::string InAddrToIP(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr)
        return std::string();
    return text;
}

int GetIPs(char ips[kMaxLocalIPs][kLocalIPLength])
{
    for (int i = 0; i < kMaxLocalIPs; ++i)
        ips[i][0] = '\0';
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* it = interfaces; it != nullptr && count < kMaxLocalIPs; it = it->ifa_next)
    {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_UP) == 0)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof(text)) == nullptr)
        {
            printf_console("%s: inet_ntop failed!\n", it->ifa_name);
            continue;
        }
        if (std::strcmp(text, "127.0.0.1") == 0)
            continue;
        std::snprintf(ips[count], kLocalIPLength, "%s", text);
        ++count;
    }
    freeifaddrs(interfaces);
    return count;
}

std::string GetLocalIP()
{
    const int sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock < 0)
    {
        perror("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in probe = {};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    inet_pton(AF_INET, kRouteProbeAddress, &probe.sin_addr);
    if (connect(sock, reinterpret_cast<sockaddr*>(&probe), sizeof(probe)) != 0)
        perror("GetLocalIP: Error during connect");
    else
    {
        sockaddr_in own = {};
        socklen_t length = sizeof(own);
        if (getsockname(sock, reinterpret_cast<sockaddr*>(&own), &length) != 0)
            perror("GetLocalIP: Error using getsockname");
        else
        {
            close(sock);
            return InAddrToIP(own);
        }
    }
    char ips[kMaxLocalIPs][kLocalIPLength];
    const int count = GetIPs(ips);
    close(sock);
    return count > 0 ? std::string(ips[0]) : std::string("0.0.0.0");
}

std::string GetHostName()
{
    char name[128] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
    {
        printf_console("Failed to get host name - returning IP\n");
        return GetLocalIP();
    }
    return name;
}

bool CompareToPrivateRange(uint32_t networkOrderAddress)
{
    const uint32_t address = ntohl(networkOrderAddress);
    if (address == 0x7F000001u)
        return false;
    for (const PrivateRange& range : kPrivateRanges)
        if (address >= range.first && address <= range.last)
            return false;
    return true;
}

bool CheckForPublicAddress(const char ips[][kLocalIPLength], int count)
{
    for (int i = 0; i < count; ++i)
    {
        in_addr address = {};
        if (inet_pton(AF_INET, ips[i], &address) == 1 && CompareToPrivateRange(address.s_addr))
            return true;
    }
    return false;
}

bool CheckForPublicAddress()
{
    char ips[kMaxLocalIPs][kLocalIPLength];
    const int count = GetIPs(ips);
    return CheckForPublicAddress(ips, count);
}

std::string DNSLookup(const char* host)
{
    if (host == nullptr || host[0] == '\0')
        return std::string();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return std::string();
    const std::string text = InAddrToIP(*reinterpret_cast<sockaddr_in*>(found->ai_addr));
    freeaddrinfo(found);
    return text;
}

void ResolveAddress(RakNet::SystemAddress& address, const char* host, const char* /*secondHost*/, const char* errorText)
{
    if (address.binaryAddress != 0)
        return;
    const std::string resolved = DNSLookup(host);
    if (resolved.empty())
    {
        ErrorString(errorText);
        return;
    }
    const uint16_t port = address.port;
    address.SetBinaryAddress(resolved.c_str());
    address.port = port;
}

int GetInternetReachability()
{
    return 2;
}

uint16_t makeChecksum(const uint8_t* data, size_t size)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += uint32_t(data[i] << 8 | data[i + 1]);
    if (i < size)
        sum += uint32_t(data[i] << 8);
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(~sum);
}

void BuildEchoRequest(uint8_t request[kEchoRequestSize])
{
    std::memset(request, 0, kEchoRequestSize);
    request[0] = 8;
    std::memset(request + 8, 'X', 55);
    const uint16_t checksum = makeChecksum(request, kEchoRequestSize);
    request[2] = uint8_t(checksum >> 8);
    request[3] = uint8_t(checksum & 0xFF);
}
