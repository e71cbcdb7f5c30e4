/*
 * Keeps one group address that serves as the destination of sends, the group to join or leave, and
 * the source of the local port. Initialize has to run before Join, Disband or Send, since it fills
 * that address. Join binds on first use and then asks for membership, while the setters turn the
 * boolean result of SetSocketOption into the 0 or -1 that CheckError expects.
 */
#include "Runtime/Network/Sockets/MulticastSocket.h"

#include <arpa/inet.h>
#include <cstring>

MulticastSocket::MulticastSocket()
    : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Bound(false)
{
    memset(&m_MulticastAddress, 0, sizeof(m_MulticastAddress));
    // Has to precede the bind in Join to have an effect; it lets several sockets on one machine
    // share the group's port.
    SetReuseAddress(true);
}

bool MulticastSocket::Initialize(const char* group, uint16_t port, bool blocking)
{
    if (!SetBlocking(blocking))
        return false;
    // A null or unparsable group becomes 255.255.255.255. The port is kept, because
    // MakeIPv4Address stores it before parsing the text.
    if (!MakeIPv4Address(group, port, m_MulticastAddress))
        m_MulticastAddress.sin_addr.s_addr = INADDR_NONE;
    return true;
}

bool MulticastSocket::Join()
{
    // A socket can be bound only once, so joining again after Disband skips this part.
    if (!m_Bound)
    {
        sockaddr_in any;
        memset(&any, 0, sizeof(any));
        any.sin_family = AF_INET;
        // Already in network byte order, so it is copied without htons.
        any.sin_port = m_MulticastAddress.sin_port;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        if (CheckError(bind(m_SocketHandle, reinterpret_cast<const sockaddr*>(&any), sizeof(any)), "bind failed"))
            return false;
        // Set only after success, so a later Join tries a failed bind again.
        m_Bound = true;
    }
    ip_mreq request;
    request.imr_multiaddr = m_MulticastAddress.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    const int result = SetSocketOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof(request)) ? 0 : -1;
    return !CheckError(result, "unable to join multicast group");
}

bool MulticastSocket::Disband()
{
    // Names the same group and interface as Join, which is how the system finds the membership to
    // drop. The socket stays bound.
    ip_mreq request;
    request.imr_multiaddr = m_MulticastAddress.sin_addr;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    const int result = SetSocketOption(IPPROTO_IP, IP_DROP_MEMBERSHIP, &request, sizeof(request)) ? 0 : -1;
    return !CheckError(result, "unable to disband multicast group");
}

bool MulticastSocket::SetTTL(uint8_t ttl)
{
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)) ? 0 : -1, "failed to set TTL");
}

bool MulticastSocket::SetLoop(bool loop)
{
    const uint8_t value = loop ? 1 : 0;
    return !CheckError(SetSocketOption(IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof(value)) ? 0 : -1, "failed to set loop mode");
}

bool MulticastSocket::SetBroadcast(bool broadcast)
{
    return !CheckError(SetSocketOption(SOL_SOCKET, SO_BROADCAST, broadcast) ? 0 : -1, "failed to set broadcast mode");
}

int MulticastSocket::Send(const void* data, size_t length)
{
    SendUserData userData;
    userData.address = reinterpret_cast<const sockaddr*>(&m_MulticastAddress);
    userData.addressLength = sizeof(m_MulticastAddress);
    return Socket::Send(data, length, &userData);
}

int MulticastSocket::Recv(void* buffer, size_t size, RecvUserData* userData)
{
    return Socket::Recv(buffer, size, userData);
}
