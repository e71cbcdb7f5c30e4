#include "Runtime/Network/Sockets/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    void LogUdpError(const char* message)
    {
        const int error = errno;
        char text[1024];
        snprintf(text, sizeof(text), "Socket: %s, error: %s(%d)", message, GetSocketErrorMsg(error), error);
        DebugStringToFile(text, 0, __FILE__, __LINE__, kLogError);
    }
}

UdpSocket::UdpSocket()
    : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_IsOpen(false), m_Family(AF_INET)
{
}

UdpSocket::UdpSocket(int descriptor)
    : Socket(descriptor), m_IsOpen(descriptor != -1), m_Family(0)
{
    if (m_IsOpen && !SetBlocking(false))
    {
        printf_console("Error: cannot set socket in non block mode\n");
        m_IsOpen = false;
    }
}

UdpSocket::~UdpSocket()
{
    m_IsOpen = false;
}

bool UdpSocket::Open(const char* ip, uint16_t port)
{
    if (m_SocketHandle == -1)
    {
        ErrorString("Socket doesn't exist");
        return false;
    }
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (ip != nullptr && inet_pton(AF_INET, ip, &address.sin_addr) != 1)
    {
        char text[256];
        snprintf(text, sizeof(text), "Wrong ip address {%s}", ip);
        ErrorString(text);
        return false;
    }
    if (!SetBlocking(false))
    {
        ErrorString("Cannot switch socket to unblock mode");
        m_IsOpen = false;
        return false;
    }
    if (CheckError(bind(m_SocketHandle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), "bind failed"))
    {
        m_IsOpen = false;
        return false;
    }
    m_IsOpen = true;
    return true;
}

bool UdpSocket::Send(const void* data, size_t length, const sockaddr* address, socklen_t addressLength)
{
    m_SendData.flags = 0;
    m_SendData.address = address;
    m_SendData.addressLength = addressLength;
    const int sent = Socket::Send(data, length, &m_SendData);
    if (sent > 0)
        return true;
    if (sent < 0 && WouldBlockError())
        return false;
    LogUdpError("Cannot send");
    return false;
}

int UdpSocket::Recv(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength)
{
    m_RecvData.flags = 0;
    m_RecvData.address = address;
    m_RecvData.addressLength = addressLength;
    const int received = Socket::Recv(buffer, size, &m_RecvData);
    if (received > 0)
        return received;
    // An empty datagram is a peer's doing, not a socket fault: counted and dropped.
    if (received == 0)
    {
        CountEmptyDatagram();
        return 0;
    }
    if (WouldBlockError())
        return 0;
    LogUdpError("Cannot receive");
    return 0;
}

void UdpSocket::CountEmptyDatagram()
{
    // One line says it happens; a peer that sends many must not flood the log.
    if (m_EmptyDatagrams++ == 0)
        WarningString("Socket: Cannot receive, error: an empty datagram was dropped (later ones are counted, not logged)");
}

int UdpSocket::RecvBatch(DatagramSlot* slots, int count)
{
    const int kMaxBatch = 64;
    count = count < kMaxBatch ? count : kMaxBatch;
    if (count <= 0)
        return 0;
    mmsghdr headers[kMaxBatch];
    iovec vectors[kMaxBatch];
    for (int i = 0; i < count; ++i)
    {
        vectors[i].iov_base = slots[i].buffer;
        vectors[i].iov_len = slots[i].size;
        memset(&headers[i], 0, sizeof(headers[i]));
        headers[i].msg_hdr.msg_name = slots[i].address;
        headers[i].msg_hdr.msg_namelen = slots[i].addressLength;
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    const int received = recvmmsg(GetDescriptor(), headers, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (received < 0)
    {
        if (!WouldBlockError())
            LogUdpError("Cannot receive");
        return 0;
    }
    errno = 0;
    for (int i = 0; i < received; ++i)
    {
        slots[i].received = static_cast<int>(headers[i].msg_len);
        slots[i].addressLength = headers[i].msg_hdr.msg_namelen;
        if (headers[i].msg_len == 0)
            CountEmptyDatagram();
    }
    return received;
}

bool UdpSocket::SetBroadcast()
{
    return SetSocketOption(SOL_SOCKET, SO_BROADCAST, true);
}

namespace
{
    // getaddrinfo for datagram sockets on the port; the resolver's status.
    int ResolveDatagram(const char* host, uint16_t port, int flags, int family, addrinfo** results)
    {
        char service[8];
        snprintf(service, sizeof(service), "%hu", port);
        addrinfo hints;
        memset(&hints, 0, sizeof(hints));
        hints.ai_flags = flags;
        hints.ai_family = family;
        hints.ai_socktype = SOCK_DGRAM;
        return getaddrinfo(host, service, &hints, results);
    }
}

int CreateUdpSocket(const char* host, uint16_t port, int* familyOut)
{
    addrinfo* results = nullptr;
    const int status = ResolveDatagram(host, port, AI_PASSIVE, AF_UNSPEC, &results);
    if (status != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }

    int descriptor = -1;
    for (addrinfo* result = results; result != nullptr; result = result->ai_next)
    {
        descriptor = socket(result->ai_family, result->ai_socktype, result->ai_protocol);
        if (descriptor == -1)
            continue;
        if (result->ai_family == AF_INET6)
        {
            // One socket carries both families.
            int v6only = 0;
            if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof(v6only)) != 0)
            {
                printf_console("Cannot switch socket in dual mode");
                close(descriptor);
                descriptor = -1;
                continue;
            }
        }
        if (bind(descriptor, result->ai_addr, result->ai_addrlen) != 0)
        {
            printf_console("Socket: bind failed, error: Only one usage of each socket address (protocol/network address/port) is normally permitted.");
            close(descriptor);
            freeaddrinfo(results);
            return -1;
        }
        if (familyOut != nullptr)
            *familyOut = result->ai_family;
        break;
    }
    freeaddrinfo(results);
    if (descriptor == -1)
    {
        printf_console("Error: cannot bind socket\n");
        return -1;
    }
    return descriptor;
}

namespace
{
    // Length of the numeric host's address written, or -1 with the resolver's status.
    int ResolveNumeric(const char* host, uint16_t port, int family, sockaddr* addressOut, size_t size, int* status)
    {
        addrinfo* results = nullptr;
        *status = ResolveDatagram(host, port, AI_NUMERICHOST, family, &results);
        if (*status != 0)
            return -1;
        int length = -1;
        if (results->ai_addrlen <= size)
        {
            memset(addressOut, 0, size);
            memcpy(addressOut, results->ai_addr, results->ai_addrlen);
            length = static_cast<int>(results->ai_addrlen);
        }
        freeaddrinfo(results);
        return length;
    }
}

int PrepareUDPAddress(const char* host, uint16_t port, sockaddr* addressOut, size_t size, int family)
{
    if (host == nullptr || addressOut == nullptr)
        return -1;
    int status = 0;
    int length;
    if (family == AF_INET6)
    {
        length = ResolveNumeric(host, port, AF_INET6, addressOut, size, &status);
        if (status != 0)
        {
            // An IPv4 host reaches a dual-stack socket as an IPv4-mapped address.
            char mapped[64];
            snprintf(mapped, sizeof(mapped), "::FFFF:%.46s", host);
            length = ResolveNumeric(mapped, port, AF_INET6, addressOut, size, &status);
        }
    }
    else if (family == AF_INET)
    {
        length = ResolveNumeric(host, port, AF_INET, addressOut, size, &status);
    }
    else
    {
        printf_console("invalid address {%s} or port {%d}\n", host, port);
        return -1;
    }
    if (status != 0)
    {
        printf_console("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    return length;
}

std::string ConvertAddressToString(const sockaddr* address, socklen_t length)
{
    char host[1025];
    char service[21];
    const int status = getnameinfo(address, length, host, sizeof(host), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(status));
        return "xxxx:xx";
    }
    return std::string(host) + ":" + service;
}

void ExtractAddress(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* port)
{
    char service[21];
    const int status = getnameinfo(address, length, host, static_cast<socklen_t>(hostSize), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        printf_console("getnameinfo: %s\n", gai_strerror(status));
        if (port != nullptr)
            *port = -1;
        return;
    }
    if (port != nullptr)
        *port = atoi(service);
}

int GetHostBroadcastAddresses(uint32_t* addresses, int maximum)
{
    if (addresses == nullptr || maximum <= 0)
        return -1;
    int descriptor = socket(AF_INET, SOCK_DGRAM, 0);
    if (descriptor == -1)
        return -1;

    std::vector<ifreq> entries(maximum);
    ifconf configuration;
    configuration.ifc_len = static_cast<int>(entries.size() * sizeof(ifreq));
    configuration.ifc_req = entries.data();
    if (ioctl(descriptor, SIOCGIFCONF, &configuration) != 0)
    {
        close(descriptor);
        return -1;
    }

    std::set<uint32_t> found;
    const int count = configuration.ifc_len / static_cast<int>(sizeof(ifreq));
    for (int i = 0; i < count; ++i)
    {
        ifreq request = entries[i];
        if (request.ifr_addr.sa_family != AF_INET)
            continue;
        if (ioctl(descriptor, SIOCGIFFLAGS, &request) != 0)
        {
            close(descriptor);
            return -1;
        }
        // Active interfaces that broadcast; a loopback interface has no broadcast address.
        const short flags = request.ifr_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        if (ioctl(descriptor, SIOCGIFBRDADDR, &request) != 0)
        {
            close(descriptor);
            return -1;
        }
        found.insert(ntohl(reinterpret_cast<sockaddr_in*>(&request.ifr_broadaddr)->sin_addr.s_addr));
    }
    close(descriptor);

    int written = 0;
    for (uint32_t address : found)
    {
        if (written == maximum)
            break;
        addresses[written++] = address;
    }
    return written;
}

uint16_t GetSocketPort(int descriptor)
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 65535;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 65535;
}
