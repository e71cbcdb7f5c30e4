// Transport throughput: 100-byte reliable messages from one host to another on
// loopback, next to raw datagrams of the same size sent and received on two plain
// sockets in the same run. A connection sends at most one packet per send interval
// and per send pass of the reactor: the packet size and the combining limits bound
// the rate. Each run prints that bound beside its rate. The poll passes run on this
// thread with the default packing and with large loopback packets; the reactor thread
// then carries the default packing while this thread sleeps between its rounds, so
// that the CPU time the process spends per message is the engine's own cost inside
// the bound.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <ctime>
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
    const uint32_t kThreadAwakeTimeout = 1;

    double SecondsSince(BenchmarkClock::time_point start)
    {
        return std::chrono::duration<double>(BenchmarkClock::now() - start).count();
    }

    double CpuSeconds(clockid_t clock)
    {
        timespec now;
        clock_gettime(clock, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }

    // Raw datagrams, in bursts the receive buffer holds.
    double RawDatagramsPerSecond(int& received)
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
        received = 0;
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
        uint8_t model;
    };

    // Messages of kMessageSize one packet holds by the packing rules: the long
    // acknowledgement header, then reliable messages, each combining up to
    // 1 + combinedCount parts behind one-byte prefixes while the packet has room.
    int MessagesPerPacket(const Packing& packing)
    {
        const int kHeader = 16, kMessageHeader = 5, kPart = 1 + kMessageSize;
        int room = packing.packetSize - kHeader, messages = 0;
        while (room >= kMessageHeader + kMessageSize)
        {
            const int parts = std::min<int>(1 + packing.combinedCount, (room - kMessageHeader) / kPart);
            if (parts < 2)
            {
                room -= kMessageHeader + kMessageSize;
                ++messages;
                continue;
            }
            room -= kMessageHeader + parts * kPart;
            messages += parts;
        }
        return messages;
    }

    // Milliseconds between two packets of a connection at best: it sends at most once
    // per send interval (1 ms) and per send pass. The poll model runs a send pass once
    // the whole-millisecond clock has moved on by more than ThreadAwakeTimeout; the
    // select model at the latest when ThreadAwakeTimeout has passed, so there the
    // interval binds.
    uint32_t PacketPeriodMS(const Packing& packing)
    {
        const uint32_t kSendInterval = 1;
        return std::max(kSendInterval, packing.model == kPollReactor ? kThreadAwakeTimeout + 1 : kThreadAwakeTimeout);
    }

    double BoundMessagesPerSecond(const Packing& packing)
    {
        return MessagesPerPacket(packing) * 1000.0 / PacketPeriodMS(packing);
    }

    struct Result
    {
        double messagesPerSecond;
        double processCpuPerMessage;     // seconds
        double mainThreadCpuPerMessage;  // seconds
        int received;
    };

    // The poll model runs a pass per call; with the reactor thread this thread only
    // waits for the hand-overs and, between its rounds, sleeps.
    void Service(Reactor& reactor, uint8_t model)
    {
        if (model == kPollReactor)
            reactor.Run();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }

    void HandOver(Reactor& reactor, uint8_t model, VirtualUserHost& server, VirtualUserHost& client, int state)
    {
        for (VirtualUserHost* host : { &server, &client })
        {
            host->SetIntState(state);
            reactor.AddOrder(host);
        }
        // As the manager does: a reactor without hosts sleeps until it is resumed.
        reactor.Resume();
        for (int done = 0; done < 2;)
        {
            Service(reactor, model);
            while (reactor.GetOrderResult() != nullptr)
                ++done;
        }
    }

    Result Transport(const Packing& packing)
    {
        QNETGlobalProfile profile;
        profile.ReactorModel = packing.model;
        profile.ThreadAwakeTimeout = kThreadAwakeTimeout;
        profile.MaxPacketSize = std::max<uint16_t>(profile.MaxPacketSize, packing.packetSize);
        GlobalConfig::Init(profile);
        CommunicationBuses buses(*GlobalConfig::Get());
        Reactor reactor(packing.model);
        reactor.StartThread();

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
        HandOver(reactor, packing.model, server, client, 1);

        uint8_t error = 0;
        const uint16_t id = client.Connect("127.0.0.1", server.GetHost()->GetPort(), 0, &error);
        uint8_t buffer[2048];
        size_t size = 0;
        uint16_t from = 0;
        uint8_t channel = 0;
        bool up = false, accepted = false;
        while (!up || !accepted)
        {
            Service(reactor, packing.model);
            error = 0;
            up |= client.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error) == kConnectEvent;
            error = 0;
            accepted |= server.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error) == kConnectEvent;
        }

        uint8_t message[kMessageSize] = {};
        int sent = 0, received = 0;
        const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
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
            Service(reactor, packing.model);
            for (;;)
            {
                error = 0;
                const int kind = server.PopData(&from, &channel, buffer, sizeof(buffer), &size, &error);
                if (kind == kNothing)
                    break;
                received += kind == kDataEvent;
            }
        }
        Result result;
        result.messagesPerSecond = received / SecondsSince(start);
        result.processCpuPerMessage = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / received;
        result.mainThreadCpuPerMessage = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart) / received;
        result.received = received;
        HandOver(reactor, packing.model, server, client, 2);
        reactor.Stop();
        GlobalConfig::Cleanup();
        return result;
    }
}

int main()
{
    RuntimeInitialize();
    int rawReceived = 0;
    const double raw = RawDatagramsPerSecond(rawReceived);
    // Loopback may drop a datagram of a burst now and then, not a tenth of them.
    RequireWork(rawReceived * 10 >= kMessages * 9, "%d of %d raw datagrams arrived", rawReceived, kMessages);
    printf("QNET reliable %d-byte messages, loopback, 1 ms send interval, 64-message window, acknowledged every pass\n", kMessageSize);
    printf("  raw datagrams:   %10.0f messages/s  %7.2f MB/s   (anchor; %.2f us per datagram sent and received)\n", raw, raw * kMessageSize / 1e6, 1e6 / raw);
    // The default packing, one that fills the large datagrams loopback carries, and
    // the default packing on the reactor thread.
    const Packing kPackings[] = { { "poll passes, 1500-byte packets, 10 combined", 1500, 10, kPollReactor },
                                  { "poll passes, 16000-byte packets, 150 combined", 16000, 150, kPollReactor },
                                  { "reactor thread, 1500-byte packets, 10 combined", 1500, 10, kSelectReactor } };
    for (const Packing& packing : kPackings)
    {
        const Result result = Transport(packing);
        RequireWork(result.received == kMessages, "%s: %d of %d reliable messages arrived", packing.name, result.received, kMessages);
        const double rate = result.messagesPerSecond;
        const double bound = BoundMessagesPerSecond(packing);
        printf("  transport, %s: %10.0f messages/s  %7.2f MB/s   ratio %.3f\n", packing.name, rate, rate * kMessageSize / 1e6, rate / raw);
        printf("    bound of the packing: %d messages per packet, a packet per %u ms: %.0f messages/s; reached %.3f of it\n",
               MessagesPerPacket(packing), PacketPeriodMS(packing), bound, rate / bound);
        if (packing.model != kPollReactor)
            printf("    CPU per message: %.3f us in the process, %.3f us of it on this thread (sends, reads and its sleeps)\n",
                   result.processCpuPerMessage * 1e6, result.mainThreadCpuPerMessage * 1e6);
    }
    RuntimeCleanup();
    return BenchmarkExitStatus();
}
