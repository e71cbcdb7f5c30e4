#pragma once

// The datagram socket of the transport's hosts and of broadcast discovery, and the
// address helpers around it.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Network/Sockets/Socket.h"

// One datagram of a batch read: the caller's buffer and address room; the read
// fills in the byte count and the address length.
struct DatagramSlot
{
    void* buffer;
    size_t size;
    sockaddr* address;
    socklen_t addressLength;
    int received;
};

class UdpSocket : public Socket
{
public:
    // A new IPv4 datagram socket; open only after Open.
    UdpSocket();
    // Adopts a bound descriptor and makes it non-blocking.
    explicit UdpSocket(int descriptor);
    ~UdpSocket();

    bool IsOpen() const { return m_IsOpen; }
    int GetFamily() const { return m_Family; }

    bool Open(const char* ip, uint16_t port);
    bool Send(const void* data, size_t length, const sockaddr* address, socklen_t addressLength);
    // Byte count of the datagram received, 0 when none is waiting, on error or for an
    // empty datagram (dropped and counted).
    int Recv(void* buffer, size_t size, sockaddr* address, socklen_t* addressLength);
    // The datagrams waiting, up to count, in one call: the slots filled, 0 when none is
    // waiting or on error. An empty datagram fills its slot with 0 (dropped and counted).
    // Fewer than count means the socket had no more when it was read.
    int RecvBatch(DatagramSlot* slots, int count);
    uint64_t GetEmptyDatagramCount() const { return m_EmptyDatagrams; }
    bool WaitForAvailableRecvData(int milliseconds) { return Socket::WaitForAvailableRecvData(milliseconds); }
    bool SetBroadcast();

private:
    void CountEmptyDatagram();

    bool m_IsOpen;
    SendUserData m_SendData;
    RecvUserData m_RecvData;
    int m_Family;
    uint64_t m_EmptyDatagrams = 0;
};

// Bound datagram socket for the host (any address when null) and port, or -1.
int CreateUdpSocket(const char* host, uint16_t port, int* familyOut);
// Length of the address written, or -1.
int PrepareUDPAddress(const char* host, uint16_t port, sockaddr* addressOut, size_t size, int family);
std::string ConvertAddressToString(const sockaddr* address, socklen_t length);
void ExtractAddress(const sockaddr* address, socklen_t length, char* host, size_t hostSize, int* port);
// Broadcast addresses (host byte order) of the machine's active IPv4 interfaces, ascending and
// without duplicates; the count written, or -1.
int GetHostBroadcastAddresses(uint32_t* addresses, int maximum);
uint16_t GetSocketPort(int descriptor);
