#pragma once

// A NAT type detection server and a NAT between it and its client, on loopback, for
// tests. The server's host is 127.0.0.1 (its peer and a second port) and a second host
// 127.0.0.2 (one port). The NAT shows the client the server's hosts as 127.0.1.1 and
// 127.0.1.2 with the same ports, and sends what the client sends from its own outside
// address 127.0.0.9, mapping and filtering as the kind of NAT it plays.
//
// The server tells the kinds apart by probes: one from the other host (answered through
// a full cone only), then one from its own host's other port (answered through an
// address-restricted NAT too), then, over the connection, a request for an answer to
// that other port, whose outside port tells a mapping kept for every destination (port
// restricted) from one made per destination (symmetric).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <map>
#include <set>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"

namespace NatTest
{
    using RakNet::SystemAddress;

    inline uint32_t Host(const char* dotted) { return inet_addr(dotted); }
    const uint8_t kOfflineDatagram = 1;

    // A non-blocking UDP socket bound to an address and port (0: any port).
    struct Socket
    {
        int fd = -1;
        SystemAddress address;

        bool Open(uint32_t host, uint16_t port)
        {
            fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in at = {};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = host;
            at.sin_port = htons(port);
            socklen_t length = sizeof(at);
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0)
                return false;
            fcntl(fd, F_SETFL, O_NONBLOCK);
            address = SystemAddress(host, ntohs(at.sin_port));
            return true;
        }
        ~Socket()
        {
            if (fd >= 0)
                close(fd);
        }
        void SendTo(const SystemAddress& to, const std::vector<uint8_t>& bytes) const
        {
            sockaddr_in at = {};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = to.binaryAddress;
            at.sin_port = htons(to.port);
            sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        }
        bool Receive(SystemAddress& from, std::vector<uint8_t>& bytes) const
        {
            uint8_t buffer[2048];
            sockaddr_in at = {};
            socklen_t length = sizeof(at);
            const ssize_t got = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&at), &length);
            if (got < 0)
                return false;
            from = SystemAddress(at.sin_addr.s_addr, ntohs(at.sin_port));
            bytes.assign(buffer, buffer + got);
            return true;
        }
    };

    enum class Kind { kFullCone, kAddressRestricted, kPortRestricted, kSymmetric };

    class Nat
    {
    public:
        // The server endpoints the client may reach through it.
        Nat(Kind kind, const std::vector<SystemAddress>& serverEndpoints) : m_Kind(kind)
        {
            for (const SystemAddress& endpoint : serverEndpoints)
            {
                Socket* inside = new Socket;
                m_Opened &= inside->Open(InsideHost(endpoint.binaryAddress), endpoint.port);
                m_Inside[endpoint] = inside;
            }
        }
        ~Nat()
        {
            for (auto& entry : m_Inside)
                delete entry.second;
            for (Mapping* mapping : m_Mappings)
                delete mapping;
        }
        bool Opened() const { return m_Opened; }
        static uint32_t InsideHost(uint32_t serverHost) { return serverHost == Host("127.0.0.1") ? Host("127.0.1.1") : Host("127.0.1.2"); }

        void Pump()
        {
            SystemAddress from;
            std::vector<uint8_t> bytes;
            for (auto& entry : m_Inside)
                while (entry.second->Receive(from, bytes))
                {
                    Mapping& mapping = MappingFor(from, entry.first);
                    mapping.sentTo.insert(entry.first);
                    mapping.outside.SendTo(entry.first, bytes);
                }
            for (Mapping* mapping : m_Mappings)
                while (mapping->outside.Receive(from, bytes))
                    if (Admits(*mapping, from) && m_Inside.count(from) != 0)
                        m_Inside[from]->SendTo(mapping->client, bytes);
        }

    private:
        struct Mapping
        {
            SystemAddress client;
            SystemAddress destination;  // symmetric mappings only
            Socket outside;
            std::set<SystemAddress> sentTo;
        };

        Mapping& MappingFor(const SystemAddress& client, const SystemAddress& destination)
        {
            for (Mapping* mapping : m_Mappings)
                if (mapping->client == client && (m_Kind != Kind::kSymmetric || mapping->destination == destination))
                    return *mapping;
            Mapping* mapping = new Mapping;
            mapping->client = client;
            mapping->destination = destination;
            m_Opened &= mapping->outside.Open(Host("127.0.0.9"), 0);
            m_Mappings.push_back(mapping);
            return *mapping;
        }

        bool Admits(const Mapping& mapping, const SystemAddress& from) const
        {
            switch (m_Kind)
            {
                case Kind::kFullCone:
                    return true;
                case Kind::kAddressRestricted:
                    for (const SystemAddress& sent : mapping.sentTo)
                        if (sent.binaryAddress == from.binaryAddress)
                            return true;
                    return false;
                default:
                    return mapping.sentTo.count(from) != 0;
            }
        }

        Kind m_Kind;
        bool m_Opened = true;
        std::map<SystemAddress, Socket*> m_Inside;
        std::vector<Mapping*> m_Mappings;
    };

    class DetectionServer
    {
    public:
        DetectionServer()
        {
            m_Opened = m_Peer.Startup(4, 1, 0, "127.0.0.1") && m_OtherHost.Open(Host("127.0.0.2"), 0) && m_OtherPort.Open(Host("127.0.0.1"), 0);
            m_Peer.SetMaximumIncomingConnections(4);
        }
        ~DetectionServer() { m_Peer.Shutdown(0); }
        bool Opened() const { return m_Opened; }
        SystemAddress PeerAddress() const { return SystemAddress(Host("127.0.0.1"), m_Peer.GetInternalID().port); }
        std::vector<SystemAddress> Endpoints() const { return { PeerAddress(), m_OtherHost.address, m_OtherPort.address }; }
        // The results sent, RakNet's NAT type values.
        const std::vector<int>& Results() const { return m_Results; }

        void Serve()
        {
            using namespace RakNet;
            while (Packet* packet = m_Peer.Receive())
            {
                if (packet->length > 0 && packet->data[0] == ID_NAT_TYPE_DETECTION_REQUEST)
                    Begin(packet->systemAddress);
                m_Peer.DeallocatePacket(packet);
            }
            if (m_Step == 0)
                return;
            SystemAddress from;
            std::vector<uint8_t> bytes;
            while (m_OtherHost.Receive(from, bytes))
                if (IsAnswer(bytes, 1) && m_Step == 1 && from == m_Client)
                    Finish(1);
            while (m_OtherPort.Receive(from, bytes))
            {
                if (IsAnswer(bytes, 2) && m_Step == 2 && from == m_Client)
                    Finish(2);
                else if (IsAnswer(bytes, 3) && m_Step == 3 && from.binaryAddress == m_Client.binaryAddress)
                    Finish(from.port == m_Client.port ? 3 : 4);
            }
            if (m_Step != 0 && RakNet::GetTime() >= m_StepDeadline)
                NextStep();
        }

    private:
        static std::vector<uint8_t> Probe(uint32_t number)
        {
            return { kOfflineDatagram, uint8_t(RakNet::ID_NAT_TYPE_DETECTION_PROBE), 0, 0, 0, uint8_t(number) };
        }
        static bool IsAnswer(const std::vector<uint8_t>& bytes, uint32_t number)
        {
            return bytes.size() == 6 && bytes[0] == kOfflineDatagram && bytes[1] == RakNet::ID_NAT_TYPE_DETECTION_PROBE_ANSWER && bytes[5] == number;
        }

        void Begin(const SystemAddress& client)
        {
            m_Client = client;
            m_Step = 0;
            NextStep();
        }

        // A step's probe goes out and has a moment to be answered before the next.
        void NextStep()
        {
            ++m_Step;
            m_StepDeadline = RakNet::GetTime() + 300;
            if (m_Step == 1)
                m_OtherHost.SendTo(m_Client, Probe(1));
            else if (m_Step == 2)
                m_OtherPort.SendTo(m_Client, Probe(2));
            else if (m_Step == 3)
            {
                RakNet::BitStream request;
                request.Write(uint8_t(RakNet::ID_NAT_TYPE_DETECTION_PROBE));
                request.Write(uint32_t(3));
                request.Write(uint16_t(m_OtherPort.address.port));
                m_Peer.Send(&request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_Client, false);
            }
            else
                m_Step = 0;
        }

        void Finish(int natType)
        {
            m_Results.push_back(natType);
            const char result[] = { char(RakNet::ID_NAT_TYPE_DETECTION_RESULT), char(natType) };
            m_Peer.Send(result, 2, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_Client, false);
            m_Step = 0;
        }

        RakNet::RakPeer m_Peer;
        Socket m_OtherHost;
        Socket m_OtherPort;
        bool m_Opened = false;
        SystemAddress m_Client;
        int m_Step = 0;
        RakNet::Time m_StepDeadline = 0;
        std::vector<int> m_Results;
    };
}
