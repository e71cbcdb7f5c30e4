#pragma once

// An IPv4 datagram socket that joins a multicast group and sends to it.

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include "Runtime/Network/Sockets/Socket.h"

class MulticastSocket : public Socket
{
public:
    MulticastSocket();

    bool Initialize(const char* group, uint16_t port, bool blocking = false);
    bool Join();
    bool Disband();
    bool SetTTL(uint8_t ttl);
    bool SetLoop(bool loop);
    bool SetBroadcast(bool broadcast);
    int Send(const void* data, size_t length);
    int Recv(void* buffer, size_t size, RecvUserData* userData = nullptr);

private:
    bool m_Bound;
    sockaddr_in m_MulticastAddress;
};
