// Transport throughput: 100-byte reliable messages from one host to another on
// loopback, serviced by the poll passes on this thread, next to raw datagrams of
// the same size sent and received on two plain sockets in the same run. A connection
// sends one packet per send interval, so the packet size and the combining limits
// bound the rate: it runs with the default packing and with large loopback packets.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <thread>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETReactor.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"

using namespace QNET;

namespace
{
    const int kMessages = 50000;
    const int kMessageSize = 100;

    double SecondsSince(BenchmarkClock::time_point start)
    {
        return std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }

    // Raw datagrams, in bursts the receive buffer holds.
    double RawDatagramsPerSecond()
    {
        int family = 0;
        UdpSocket sender(CreateUdpSocket("127.0.0.1", 0, &family));
        UdpSocket receiver(CreateUdpSocket("127.0.0.1", 0, &family));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(GetSocketPort(receiver.GetDescriptor()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        uint8_t data[kMessageSize] = {};
        uint8_t in[2048];
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        int received = 0;
        for (int sent = 0; sent < kMessages;)
        {
            for (int burst = 0; burst < 32 && sent < kMessages; ++burst, ++sent)
                sender.Send(data, sizeof(data), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            sockaddr_storage from;
            socklen_t length = sizeof(from);
            while (receiver.Recv(in, sizeof(in), reinterpret_cast<sockaddr*>(&from), &length) > 0)
            {
                ++received;
                length = sizeof(from);
            }
        }
        return received / SecondsSince(start);
    }

    struct Packing
    {
        const char* name;
        uint16_t packetSize;
        uint16_t combinedCount;
    };

    double TransportMessagesPerSecond(const Packing& packing)
    {
        QNETGlobalProfile profile;
        profile.ReactorModel = kPollReactor;
        profile.ThreadAwakeTimeout = 1;
        profile.MaxPacketSize = std::max<uint16_t>(profile.MaxPacketSize, packing.packetSize);
        GlobalConfig::Init(profile);
        CommunicationBuses buses(*GlobalConfig::Get());
        Reactor reactor(kPollReactor);

        QNETConnectionConfig config;
        // Acknowledgements every pass and the long window: the defaults pace a bulk
        // transfer by the 33 ms acknowledgement delay.
        config.SetAcks(true);
        config.AddChannel(kQNETReliable);
        config.MinUpdateTimeout = 1;
        config.AckDelay = 0;
        config.SetPacketSize(packing.packetSize);
        config.MaxCombinedReliableMessageCount = packing.combinedCount;
        QNETHostTopology topology(config, 2);
        VirtualUserHost server(topology, buses), client(topology, buses);
        server.Init("127.0.0.1", 0);
        client.Init("127.0.0.1", 0);
        for (VirtualUserHost* host : { &server, &client })
        {
            host->SetIntState(1);
            reactor.AddOrder(host);
        }
        reactor.Run();
        while (reactor.GetOrderResult() != nullptr) {}

        uint8_t error = 0;
        const uint16_t id = client.Connect("127.0.0.1", server.GetHost()->GetPort(), 0, &error);
        uint8_t buffer[2048];
        size_t size = 0;
        uint16_t from = 0;
        uint8_t channel = 0;
        bool up = false, accepted = false;
        while (!up || !accepted)
        {
            reactor.Run();
            error = 0;
            up |= client.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error) == kConnectEvent;
            error = 0;
            accepted |= server.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error) == kConnectEvent;
        }

        uint8_t message[kMessageSize] = {};
        int sent = 0, received = 0;
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        while (received < kMessages && SecondsSince(start) < 60)
        {
            // Stay below the outgoing queue's limit instead of being refused.
            for (int i = 0; i < 256 && sent < kMessages && sent - received < 1000; ++i)
            {
                if (!client.Send(id, 0, message, sizeof(message), &error))
                    break;
                ++sent;
            }
            reactor.Run();
            for (;;)
            {
                error = 0;
                const int kind = server.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error);
                if (kind == kNothing)
                    break;
                received += kind == kDataEvent;
            }
        }
        const double rate = received / SecondsSince(start);
        for (VirtualUserHost* host : { &server, &client })
        {
            host->SetIntState(2);
            reactor.AddOrder(host);
        }
        reactor.Run();
        GlobalConfig::Cleanup();
        return rate;
    }
}

int main()
{
    RuntimeInitialize();
    const double raw = RawDatagramsPerSecond();
    printf("QNET reliable %d-byte messages, loopback, poll passes, 1 ms send interval, 64-message window, acknowledged every pass\n", kMessageSize);
    printf("  raw datagrams:   %10.0f messages/s  %7.2f MB/s   (anchor)\n", raw, raw * kMessageSize / 1e6);
    // The default packing, and one that fills the large datagrams loopback carries.
    const Packing kPackings[] = { { "1500-byte packets, 10 combined", 1500, 10 }, { "16000-byte packets, 150 combined", 16000, 150 } };
    for (const Packing& packing : kPackings)
    {
        const double transport = TransportMessagesPerSecond(packing);
        printf("  transport, %s: %10.0f messages/s  %7.2f MB/s   ratio %.3f\n", packing.name, transport, transport * kMessageSize / 1e6, transport / raw);
    }
    RuntimeCleanup();
    return 0;
}
