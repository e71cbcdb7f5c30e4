#include "Runtime/Network/Utility/Ping.h"
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include "External/RakNet/GetTime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Utilities/LogAssert.h"

Ping::Ping(const std::string& ip) : m_IP(ip), m_ReferenceCount(1), m_Time(-1), m_IsDone(false) {}

void Ping::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    m_ReferenceCount.fetch_add(1, std::memory_order_seq_cst);
}

void Ping::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        Ping* self = this;
        ORLIM_DELETE(self, kMemNetwork);
    }
}

int Ping::GetTime() { Mutex::AutoLock lock(m_Mutex); return m_Time; }
bool Ping::GetIsDone() { Mutex::AutoLock lock(m_Mutex); return m_IsDone; }
std::string Ping::GetIP() { Mutex::AutoLock lock(m_Mutex); return m_IP; }
void Ping::SetTime(int time) { Mutex::AutoLock lock(m_Mutex); m_Time = time; }
void Ping::SetIsDone(bool done) { Mutex::AutoLock lock(m_Mutex); m_IsDone = done; }

namespace
{
    // One measurement: the round trip in milliseconds, or -1.
    int MeasureEcho(const std::string& ip)
    {
        if (ip.empty())
        {
            ErrorString("No IP present in PingTime structure.");
            return -1;
        }
        const int sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (sock < 0)
        {
            perror("Ping: Error creating socket");
            return -1;
        }
        timeval timeout = { 1, 0 };
        if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
        {
            perror("Ping: Error setting socket options");
            close(sock);
            return -1;
        }
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        if (inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1
            || connect(sock, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0)
        {
            perror("Ping: Error during connect");
            close(sock);
            return -1;
        }
        uint8_t request[kEchoRequestSize];
        BuildEchoRequest(request);
        const RakNet::Time start = RakNet::GetTime();
        if (send(sock, request, sizeof(request), 0) != ssize_t(sizeof(request)))
        {
            perror("Ping: Error sending ICMP packet");
            close(sock);
            return -1;
        }
        uint8_t reply[kEchoRequestSize];
        const ssize_t received = recv(sock, reply, sizeof(reply), 0);
        int result = -1;
        if (received < 0)
            perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        else if (received == 0)
            printf_console("Ping: Nothing to receive");
        else
            result = int(RakNet::GetTime() - start);
        if (close(sock) != 0)
            perror("Ping: Error closing socket");
        return result;
    }
}

void* Ping::PingImpl(void* data)
{
    Ping* ping = static_cast<Ping*>(data);
    {
        Mutex::AutoLock lock(ping->m_Mutex);
        ping->m_Time = -1;
        ping->m_IsDone = false;
    }
    const int result = MeasureEcho(ping->GetIP());
    // A failed step ends the measurement too, so scripts polling isDone never wait forever.
    {
        Mutex::AutoLock lock(ping->m_Mutex);
        ping->m_Time = result;
        ping->m_IsDone = true;
    }
    ping->Release();
    return nullptr;
}
