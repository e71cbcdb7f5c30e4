#pragma once

// A listening stream socket that hands out the descriptors of accepted connections.

#include <cstdint>
#include <sys/socket.h>
#include "Runtime/Network/Sockets/Socket.h"

class ServerSocket : public Socket
{
public:
    ServerSocket(int family = AF_INET, int type = SOCK_STREAM, int protocol = 0);

    bool StartListening(uint16_t port, bool blocking);
    bool StartListening(const char* ip, uint16_t port, bool blocking);
    bool StartListening(const sockaddr* address, socklen_t length, bool blocking);
    bool IsListening() const { return m_IsListening; }
    // The local port, -1 when it cannot be read.
    int GetPort() const;
    // The accepted descriptor, or -1.
    int Accept();
    int Accept(sockaddr* address, socklen_t* length);

private:
    bool m_IsListening;
};
