#pragma once

// A UDP relay on loopback between one client and a server, for tests of what a damaging
// path does to the peers.

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Network/Sockets/UdpSocket.h"

// Forwards datagrams between one client and a server, dropping every third one, or
// handing each to the filter, which may read or change it and drops it with false.
class LossyRelay
{
public:
    typedef std::function<bool(std::vector<unsigned char>& datagram, bool toServer)> Filter;
    explicit LossyRelay(uint16_t serverPort, Filter filter = Filter()) : m_ServerPort(serverPort), m_Filter(std::move(filter))
    {
        m_Socket.Open("127.0.0.1", 0);
        m_Port = GetSocketPort(m_Socket.GetDescriptor());
        m_Thread = std::thread([this] { Run(); });
    }
    ~LossyRelay()
    {
        m_Stop = true;
        m_Thread.join();
    }
    uint16_t Port() const { return m_Port; }
    // Sends from the relay's address to the client it last heard, as if from the server.
    void SendToClient(const std::vector<unsigned char>& datagram)
    {
        std::lock_guard<std::mutex> hold(m_SendLock);
        if (m_Client.sin_port != 0)
            m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&m_Client), sizeof(m_Client));
    }
    // Sends from the relay's address to the server, as if from the client.
    void SendToServer(const std::vector<unsigned char>& datagram)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(m_ServerPort);
        std::lock_guard<std::mutex> hold(m_SendLock);
        m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

private:
    void Run()
    {
        std::vector<unsigned char> buffer(65536);
        sockaddr_in client = {};
        unsigned count = 0;
        while (!m_Stop)
        {
            if (!m_Socket.WaitForAvailableRecvData(5))
                continue;
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            const int received = m_Socket.Recv(buffer.data(), buffer.size(), reinterpret_cast<sockaddr*>(&from), &length);
            if (received <= 0 || (!m_Filter && ++count % 3 == 0))
                continue;
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (ntohs(from.sin_port) == m_ServerPort)
                to = client;
            else
            {
                client = from;
                to.sin_port = htons(m_ServerPort);
                std::lock_guard<std::mutex> hold(m_SendLock);
                m_Client = from;
            }
            std::vector<unsigned char> datagram(buffer.begin(), buffer.begin() + received);
            if (m_Filter && !m_Filter(datagram, ntohs(from.sin_port) != m_ServerPort))
                continue;
            std::lock_guard<std::mutex> hold(m_SendLock);
            if (to.sin_port != 0)
                m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<sockaddr*>(&to), sizeof(to));
        }
    }

    UdpSocket m_Socket;
    // The socket's sends share its scratch, and the client's address is read by both threads.
    std::mutex m_SendLock;
    sockaddr_in m_Client = {};
    uint16_t m_ServerPort;
    Filter m_Filter;
    uint16_t m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// A plain connected datagram: the kind, an 8-byte counter, the body, then a CRC-32 of all
// before it, most significant byte first, that starts from the connection's numbers (the
// CRC-32 of the client's and the server's, which end the handshake's answer).
const size_t kPlainCounterEnd = 1 + 8;
const size_t kPlainCheckSize = 4;

// The start of the check of the connection a datagram carrying the handshake's answer opens,
// as someone on the way reads it; false for any other datagram.
inline bool ReadPlainCheckSeed(const std::vector<unsigned char>& datagram, uint32_t& seed)
{
    const size_t kNonces = 16;
    if (datagram.size() < 2 + kNonces || datagram[0] != 1 || datagram[1] != RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
        return false;
    seed = uint32_t(crc32(crc32(0L, Z_NULL, 0), datagram.data() + datagram.size() - kNonces, kNonces));
    return true;
}

// Writes the check of a plain connected datagram whose body was changed, as someone on the
// way who knows the format and heard the handshake can; the last four bytes are its place.
inline void WritePlainCheck(std::vector<unsigned char>& datagram, uint32_t seed)
{
    const size_t body = datagram.size() - kPlainCheckSize;
    const uint32_t check = uint32_t(crc32(seed, datagram.data(), uInt(body)));
    for (size_t i = 0; i < kPlainCheckSize; ++i)
        datagram[body + i] = static_cast<unsigned char>(check >> (24 - 8 * i));
}

// A plain connected datagram with this counter around a body (acknowledgement count,
// acknowledgements, messages), its check written.
inline std::vector<unsigned char> PlainDatagram(uint64_t counter, const unsigned char* body, size_t length, uint32_t seed)
{
    std::vector<unsigned char> datagram(kPlainCounterEnd + length + kPlainCheckSize);
    for (size_t i = 0; i < 8; ++i)
        datagram[1 + i] = static_cast<unsigned char>(counter >> (56 - 8 * i));
    std::copy(body, body + length, datagram.begin() + kPlainCounterEnd);
    WritePlainCheck(datagram, seed);
    return datagram;
}

// Where the first message of a plain connected datagram starts: after the kind, the
// counter, the acknowledgement count and the acknowledgements; 0 when it carries none.
inline size_t FirstMessageOffset(const std::vector<unsigned char>& datagram)
{
    if (datagram.size() < kPlainCounterEnd + 1 + kPlainCheckSize || datagram[0] != 0)
        return 0;
    const size_t offset = kPlainCounterEnd + 1 + 4 * size_t(datagram[kPlainCounterEnd]);
    return offset + kPlainCheckSize < datagram.size() ? offset : 0;
}

// A relay filter that turns the client's first reliable ordered message beginning with the
// given ID into a disconnection notice, and keeps what the server sent until then so that
// damaged copies of it can be played to the client afterwards.
class NoticeForger
{
public:
    explicit NoticeForger(unsigned char id) : m_ID(id) {}
    LossyRelay::Filter Filter()
    {
        return [this](std::vector<unsigned char>& datagram, bool toServer) { return Take(datagram, toServer); };
    }
    bool Forged() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Forged;
    }
    // What the server sent before the forgery, each with its last byte changed.
    std::vector<std::vector<unsigned char>> DamagedCopies() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        std::vector<std::vector<unsigned char>> copies = m_FromServer;
        for (std::vector<unsigned char>& copy : copies)
            copy.back() ^= 0x5A;
        return copies;
    }

private:
    bool Take(std::vector<unsigned char>& datagram, bool toServer)
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        if (!toServer && ReadPlainCheckSeed(datagram, m_Seed))
            return true;
        const size_t offset = FirstMessageOffset(datagram);
        if (m_Forged || offset == 0)
            return true;
        if (!toServer)
        {
            if (m_FromServer.size() < 64)
                m_FromServer.push_back(datagram);
            return true;
        }
        // Header, reliable number, channel, order index, length, then the message.
        if (datagram.size() > offset + 12 + kPlainCheckSize && datagram[offset] == RakNet::RELIABLE_ORDERED && datagram[offset + 12] == m_ID)
        {
            datagram.resize(offset + 13 + kPlainCheckSize);
            datagram[offset + 10] = 0;
            datagram[offset + 11] = 1;
            datagram[offset + 12] = RakNet::ID_DISCONNECTION_NOTIFICATION;
            WritePlainCheck(datagram, m_Seed);
            m_Forged = true;
        }
        return true;
    }

    mutable std::mutex m_Lock;
    unsigned char m_ID;
    uint32_t m_Seed = 0;
    bool m_Forged = false;
    std::vector<std::vector<unsigned char>> m_FromServer;
};
