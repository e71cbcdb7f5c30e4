/*
 * Binds a socket to a local address, puts it into listening state and hands out accepted
 * descriptors. The two convenience overloads of StartListening build an IPv4 address and pass it
 * to the third, which does the work and sets the listening flag.
 */
#include "Runtime/Network/Sockets/ServerSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Hint to the system for how many connections may wait until Accept takes them.
    const int kListenBacklog = 5;
}

ServerSocket::ServerSocket(int family, int type, int protocol)
    : Socket(family, type, protocol), m_IsListening(false)
{
    // Done before any bind, so a restarted server can take its port again while old connections
    // are still in TIME_WAIT.
    SetReuseAddress(true);
}

bool ServerSocket::StartListening(uint16_t port, bool blocking)
{
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which GetPort then reports.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::StartListening(const char* ip, uint16_t port, bool blocking)
{
    sockaddr_in address;
    if (!MakeIPv4Address(ip, port, address))
    {
        // MakeIPv4Address has set errno to EINVAL, which CheckError picks up for the log.
        CheckError(-1, "bind failed");
        return false;
    }
    return StartListening(reinterpret_cast<const sockaddr*>(&address), sizeof(address), blocking);
}

bool ServerSocket::StartListening(const sockaddr* address, socklen_t length, bool blocking)
{
    if (m_IsListening)
    {
        ErrorString("already listening");
        return false;
    }
    if (!SetBlocking(blocking))
        return false;
    if (CheckError(bind(m_SocketHandle, address, length), "bind failed"))
        return false;
    if (CheckError(listen(m_SocketHandle, kListenBacklog), "listen failed"))
        return false;
    // Set last, so a failed bind or listen leaves the socket reported as not listening.
    m_IsListening = true;
    return true;
}

int ServerSocket::GetPort() const
{
    // Large enough for either family; ss_family then decides which layout holds the port.
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    if (getsockname(m_SocketHandle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

int ServerSocket::Accept()
{
    return Accept(nullptr, nullptr);
}

int ServerSocket::Accept(sockaddr* address, socklen_t* length)
{
    const int descriptor = accept(m_SocketHandle, address, length);
    // On a non-blocking socket with nobody waiting, accept fails with EAGAIN. CheckError lets that
    // pass unlogged, and the -1 is returned below as the descriptor. A valid descriptor is the
    // caller's to close.
    if (CheckError(descriptor, "accept failed", EAGAIN))
        return -1;
    return descriptor;
}
