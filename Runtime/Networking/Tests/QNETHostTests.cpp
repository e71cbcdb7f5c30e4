#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETReactor.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"
#include "Runtime/Testing/LogCapture.h"

using namespace QNET;

namespace
{
    // Repeated host lines are counted once per interval; tests that read one line per
    // datagram have every line said while they run.
    struct EveryLineSaid
    {
        EveryLineSaid() { SetReportInterval(0); }
        ~EveryLineSaid() { SetReportInterval(RepeatedFault::kDefaultInterval); }
    };

    // Hands every datagram waiting on the socket to `take` (bytes, length, sender).
    template <class Take>
    void ReadDatagrams(UdpSocket& socket, Take take)
    {
        uint8_t data[4096];
        sockaddr_in from;
        socklen_t fromLength = sizeof(from);
        int received;
        while ((received = socket.Recv(data, sizeof(data), reinterpret_cast<sockaddr*>(&from), &fromLength)) > 0)
        {
            take(data, received, from);
            fromLength = sizeof(from);
        }
    }

    // A datagram relay between two hosts on loopback that loses every n-th datagram, or hands
    // each to the filter, which may change it and drops it with false.
    class LossyRelay
    {
    public:
        typedef std::function<bool(std::vector<uint8_t>& datagram, bool toTarget)> Filter;
        LossyRelay(uint16_t target, int dropEvery, Filter filter = Filter())
            : m_Socket(CreateUdpSocket("127.0.0.1", 0, &m_Family)), m_DropEvery(dropEvery), m_Filter(std::move(filter))
        {
            m_Target.sin_family = AF_INET;
            m_Target.sin_port = htons(target);
            m_Target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_Port = GetSocketPort(m_Socket.GetDescriptor());
        }
        uint16_t GetPort() const { return m_Port; }
        void SetDropEvery(int dropEvery) { m_Dropped += GetDropped(); m_Count = 0; m_DropEvery = dropEvery; }
        int GetDropped() const { return m_Dropped + (m_DropEvery > 0 ? m_Count / m_DropEvery : 0); }

        // A path that loses datagrams at random, in both directions, and duplicates or swaps
        // two neighbours at the given share of the rest.
        void SetRandomPath(double loss, double duplicateAndReorder, unsigned seed)
        {
            m_Loss = loss;
            m_Shuffle = duplicateAndReorder;
            m_Random.seed(seed);
        }

        void Pump()
        {
            ReadDatagrams(m_Socket, [this](const uint8_t* data, int received, const sockaddr_in& from) {
                const bool fromTarget = from.sin_port == m_Target.sin_port;
                if (!fromTarget)
                    m_Client = from;
                if (m_DropEvery > 0 && ++m_Count % m_DropEvery == 0)
                    return;
                std::uniform_real_distribution<double> chance(0.0, 1.0);
                if (m_Loss > 0.0 && chance(m_Random) < m_Loss)
                    return;
                if (!fromTarget)
                    m_FromClient.emplace_back(data, data + received);
                std::vector<uint8_t> datagram(data, data + received);
                if (m_Filter && !m_Filter(datagram, !fromTarget))
                    return;
                const sockaddr_in& to = fromTarget ? m_Client : m_Target;
                if (to.sin_port == 0)
                    return;
                if (m_Shuffle > 0.0)
                {
                    const double roll = chance(m_Random);
                    // Held back, it goes after the next datagram of either direction.
                    if (roll < m_Shuffle / 2 && m_Held.empty())
                    {
                        m_Held = datagram;
                        m_HeldTo = to;
                        return;
                    }
                    if (roll < m_Shuffle)
                        m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                }
                m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                if (!m_Held.empty())
                {
                    m_Socket.Send(m_Held.data(), m_Held.size(), reinterpret_cast<const sockaddr*>(&m_HeldTo), sizeof(m_HeldTo));
                    m_Held.clear();
                }
            });
        }

        // Sends to the client as if from the target.
        void SendToClient(const std::vector<uint8_t>& datagram)
        {
            if (m_Client.sin_port != 0)
                m_Socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&m_Client), sizeof(m_Client));
        }

        // The datagrams the client sent through the relay.
        const std::vector<std::vector<uint8_t>>& GetFromClient() const { return m_FromClient; }

    private:
        int m_Family = 0;
        UdpSocket m_Socket;
        std::vector<std::vector<uint8_t>> m_FromClient;
        int m_DropEvery;
        Filter m_Filter;
        int m_Count = 0;
        int m_Dropped = 0;
        double m_Loss = 0.0;
        double m_Shuffle = 0.0;
        std::mt19937 m_Random;
        std::vector<uint8_t> m_Held;
        sockaddr_in m_HeldTo = {};
        uint16_t m_Port = 0;
        sockaddr_in m_Target = {};
        sockaddr_in m_Client = {};
    };

    struct TestTransport : ::testing::TestWithParam<int>
    {
        void SetUp() override
        {
            QNETGlobalProfile profile;
            profile.ReactorModel = static_cast<uint8_t>(GetParam());
            GlobalConfig::Init(profile);
            buses.reset(new CommunicationBuses(*GlobalConfig::Get()));
            reactor.reset(new Reactor(profile.ReactorModel));
            reactor->StartThread();
        }
        void TearDown() override
        {
            for (auto& host : hosts)
            {
                host->SetIntState(2);
                reactor->AddOrder(host.get());
            }
            size_t removed = 0;
            RunUntil([&]() { while (reactor->GetOrderResult() != nullptr) ++removed; return removed == hosts.size(); }, 5);
            EXPECT_EQ(removed, hosts.size());
            reactor->Stop();
            reactor.reset();
            hosts.clear();
            buses.reset();
            GlobalConfig::Cleanup();
        }

        bool Threaded() const { return GetParam() != kPollReactor; }

        // Takes the host off the network thread and destroys it, as the manager does.
        void RemoveHost(VirtualUserHost& host)
        {
            host.SetIntState(2);
            EXPECT_TRUE(reactor->AddOrder(&host));
            VirtualUserHost* result = nullptr;
            EXPECT_TRUE(RunUntil([&]() { result = reactor->GetOrderResult(); return result != nullptr; }, 5));
            EXPECT_EQ(result, &host);
            for (auto it = hosts.begin(); it != hosts.end(); ++it)
                if (it->get() == &host)
                {
                    hosts.erase(it);
                    break;
                }
        }

        VirtualUserHost& AddHost(const QNETConnectionConfig& config, uint16_t maxConnections = 4)
        {
            return AddHost(QNETHostTopology(config, maxConnections));
        }

        VirtualUserHost& AddHost(const QNETHostTopology& topology)
        {
            hosts.emplace_back(new VirtualUserHost(topology, *buses));
            VirtualUserHost& host = *hosts.back();
            host.SetId(int(hosts.size()) - 1);
            EXPECT_TRUE(host.Init("127.0.0.1", 0));
            host.SetIntState(1);
            EXPECT_TRUE(reactor->AddOrder(&host));
            reactor->Resume();
            VirtualUserHost* result = nullptr;
            EXPECT_TRUE(RunUntil([&]() { result = reactor->GetOrderResult(); return result != nullptr; }, 5));
            EXPECT_EQ(result, &host);
            host.SetIntState(3);
            return host;
        }

        // Runs the passes on this thread for the poll model; the network thread
        // services the hosts for the others.
        bool RunUntil(const std::function<bool()>& done, double seconds, LossyRelay* relay = nullptr)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                if (!Threaded())
                    reactor->Run();
                if (relay != nullptr)
                    relay->Pump();
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }

        static QNETConnectionConfig ReliableConfig()
        {
            QNETConnectionConfig config;
            config.AddChannel(kQNETReliableSequenced);
            config.AddChannel(kQNETUnreliable);
            config.ConnectTimeout = 100;
            return config;
        }

        std::unique_ptr<CommunicationBuses> buses;
        std::unique_ptr<Reactor> reactor;
        std::vector<std::unique_ptr<VirtualUserHost>> hosts;
    };

    struct Received
    {
        int kind;
        uint16_t connection;
        uint8_t channel;
        std::vector<uint8_t> data;
        uint8_t error;
    };

    std::vector<Received> Drain(VirtualUserHost& host)
    {
        std::vector<Received> events;
        for (;;)
        {
            Received event = {};
            uint8_t buffer[2048];
            size_t size = 0;
            uint8_t error = kOk;
            event.kind = host.PopData(&event.connection, &event.channel, buffer, sizeof(buffer), &size, &error);
            if (event.kind == kNothing)
                return events;
            event.error = error;
            event.data.assign(buffer, buffer + size);
            events.push_back(event);
        }
    }

    // The IDs each side knows one connection by; 0 when it did not come up.
    struct Link
    {
        uint16_t atClient = 0;
        uint16_t atServer = 0;
    };

    // Connects the client to the server, through the relay when there is one, and
    // waits for both connect events.
    Link Join(TestTransport& test, VirtualUserHost& server, VirtualUserHost& client, LossyRelay* relay = nullptr)
    {
        Link link;
        uint8_t error = kOk;
        link.atClient = client.Connect("127.0.0.1", relay != nullptr ? relay->GetPort() : server.GetHost()->GetPort(), 0, &error);
        bool clientUp = false;
        const bool up = link.atClient != 0 && test.RunUntil([&]() {
            for (const Received& e : Drain(server)) if (e.kind == kConnectEvent) link.atServer = e.connection;
            for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
            return link.atServer != 0 && clientUp;
        }, 5, relay);
        return up ? link : Link();
    }
}

TEST_P(TestTransport, ReliableMessagesArriveInOrderThroughALossyPath)
{
    VirtualUserHost& server = AddHost(ReliableConfig());
    VirtualUserHost& client = AddHost(ReliableConfig());
    LossyRelay relay(server.GetHost()->GetPort(), 5);

    uint8_t error = kOk;
    const uint16_t id = client.Connect("127.0.0.1", relay.GetPort(), 0, &error);
    ASSERT_NE(id, 0);
    EXPECT_EQ(error, kOk);

    std::vector<Received> atServer, atClient;
    auto collect = [&]() {
        for (const Received& e : Drain(server)) atServer.push_back(e);
        for (const Received& e : Drain(client)) atClient.push_back(e);
    };
    ASSERT_TRUE(RunUntil([&]() { collect(); return !atClient.empty() && !atServer.empty(); }, 5, &relay));
    ASSERT_EQ(atClient[0].kind, kConnectEvent);
    EXPECT_EQ(atClient[0].connection, id);
    ASSERT_EQ(atServer[0].kind, kConnectEvent);
    const uint16_t serverSide = atServer[0].connection;
    atServer.clear();

    // 200-byte messages: a few to a packet, so the lost datagrams carry data too.
    auto messageOf = [](int i) {
        std::vector<uint8_t> message(200);
        for (size_t b = 0; b < message.size(); ++b)
            message[b] = uint8_t(i * 31 + b);
        return message;
    };
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(client.Send(id, 0, messageOf(i).data(), 200, &error)) << i;
    ASSERT_TRUE(RunUntil([&]() { collect(); return atServer.size() >= 100; }, 10, &relay)) << atServer.size();
    ASSERT_EQ(atServer.size(), 100u);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(atServer[i].kind, kDataEvent);
        EXPECT_EQ(atServer[i].connection, serverSide);
        EXPECT_EQ(atServer[i].data, messageOf(i)) << i;
    }
    EXPECT_GE(relay.GetDropped(), 3);

    // A disconnect is one datagram: on a clean path it reaches the other side as a
    // disconnect event without error (a lost one ends in the peer's time-out).
    relay.SetDropEvery(0);
    ASSERT_TRUE(client.Disconnect(id, &error));
    atServer.clear();
    atClient.clear();
    ASSERT_TRUE(RunUntil([&]() { collect(); return !atServer.empty() && !atClient.empty(); }, 5, &relay));
    EXPECT_EQ(atClient[0].kind, kDisconnectEvent);
    EXPECT_EQ(atServer[0].kind, kDisconnectEvent);
    EXPECT_EQ(atServer[0].error, kOk);
    EXPECT_EQ(client.GetConnectionState(id), kConnectionFree);
}

TEST_P(TestTransport, AnotherChannelOrderIsRefusedAsAConfigurationMismatch)
{
    VirtualUserHost& server = AddHost(ReliableConfig());
    QNETConnectionConfig reversed;
    reversed.AddChannel(kQNETUnreliable);
    reversed.AddChannel(kQNETReliableSequenced);
    reversed.ConnectTimeout = 100;
    VirtualUserHost& client = AddHost(reversed);

    TestLogCapture log;
    uint8_t error = kOk;
    const uint16_t id = client.Connect("127.0.0.1", server.GetHost()->GetPort(), 0, &error);
    std::vector<Received> atClient;
    ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(client)) atClient.push_back(e); return !atClient.empty(); }, 5));
    ASSERT_EQ(atClient[0].kind, kDisconnectEvent);
    EXPECT_EQ(atClient[0].connection, id);
    EXPECT_EQ(atClient[0].error, kCRCMismatch);
    EXPECT_TRUE(Drain(server).empty());
    // The refused request kept no slot.
    for (uint16_t slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(server.GetConnectionState(slot), kConnectionFree) << slot;
    bool logged = false;
    for (const std::string& line : log.ConsoleLines())
        logged |= line == "Log: Channel configuration mismatch\n";
    EXPECT_TRUE(logged);
}

TEST_P(TestTransport, AnUnansweredConnectGivesUpAfterItsAttempts)
{
    VirtualUserHost& client = AddHost(ReliableConfig());
    int family = 0;
    UdpSocket silent(CreateUdpSocket("127.0.0.1", 0, &family));
    const uint16_t port = GetSocketPort(silent.GetDescriptor());

    TestLogCapture log;
    uint8_t error = kOk;
    const uint16_t id = client.Connect("127.0.0.1", port, 0, &error);
    int requests = 0;
    std::vector<Received> atClient;
    ASSERT_TRUE(RunUntil([&]() {
        uint8_t data[256];
        sockaddr_storage from;
        socklen_t fromLength = sizeof(from);
        while (silent.Recv(data, sizeof(data), reinterpret_cast<sockaddr*>(&from), &fromLength) == 27)
        {
            EXPECT_EQ(data[2], kConnectRequest);
            ++requests;
            fromLength = sizeof(from);
        }
        for (const Received& e : Drain(client)) atClient.push_back(e);
        return !atClient.empty();
    }, 5));
    EXPECT_EQ(requests, 9);
    ASSERT_EQ(atClient.size(), 1u);
    EXPECT_EQ(atClient[0].kind, kDisconnectEvent);
    EXPECT_EQ(atClient[0].connection, id);
    EXPECT_EQ(atClient[0].error, kTimeout);
    bool logged = false;
    for (const std::string& line : log.ConsoleLines())
        logged |= line.rfind("Log: cannot connect after 10 attempt address {127.0.0.1:", 0) == 0;
    EXPECT_TRUE(logged);
}

TEST_P(TestTransport, ASmallBufferKeepsTheMessageForTheNextRead)
{
    AllowLogged provoked1(LogType_Error, "Channel {0} for connection {1} does not support fragmented messages; MTU: {");
    AllowLogged provoked2(LogType_Error, "Data buffer is not initialized");
    AllowLogged provoked3(LogType_Error, "Wrong channelId {9} for connectionId {1}");
    VirtualUserHost& server = AddHost(ReliableConfig());
    VirtualUserHost& client = AddHost(ReliableConfig());
    uint8_t error = kOk;
    const uint16_t id = client.Connect("127.0.0.1", server.GetHost()->GetPort(), 0, &error);
    uint16_t serverSide = 0;
    bool clientUp = false;
    ASSERT_TRUE(RunUntil([&]() {
        for (const Received& e : Drain(server)) if (e.kind == kConnectEvent) serverSide = e.connection;
        for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
        return serverSide != 0 && clientUp;
    }, 5));

    TestLogCapture log;
    uint8_t message[20];
    for (int i = 0; i < 20; ++i)
        message[i] = uint8_t(i + 1);
    ASSERT_TRUE(client.Send(id, 1, message, sizeof(message), &error));
    uint8_t small[10], large[20];
    size_t size = 0;
    uint16_t from = 0;
    uint8_t channel = 0;
    int kind = kNothing;
    ASSERT_TRUE(RunUntil([&]() {
        error = kOk;
        kind = server.PopData(&from, &channel, small, sizeof(small), &size, &error);
        return kind != kNothing;
    }, 5));
    EXPECT_EQ(kind, kDataEvent);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(error, kMessageToLong);
    error = kOk;
    EXPECT_EQ(server.PopData(&from, &channel, large, sizeof(large), &size, &error), kDataEvent);
    EXPECT_EQ(error, kOk);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(from, serverSide);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(memcmp(large, message, 20), 0);

    // Refusals of the send path.
    EXPECT_FALSE(client.Send(id, 9, message, 4, &error));
    EXPECT_EQ(error, kWrongChannel);
    EXPECT_FALSE(client.Send(0, 0, message, 4, &error));
    EXPECT_EQ(error, kWrongConnection);
    EXPECT_FALSE(client.Send(id, 0, nullptr, 4, &error));
    EXPECT_EQ(error, kWrongOperation);
    std::vector<uint8_t> tooLong(1600);
    EXPECT_FALSE(client.Send(id, 0, tooLong.data(), tooLong.size(), &error));
    EXPECT_EQ(error, kMessageToLong);
}

namespace
{
    struct CombinedFound
    {
        const uint8_t* payload = nullptr;
        uint16_t length = 0;
        int messages = 0;
    };
}

TEST_P(TestTransport, SmallReliableMessagesTravelCombinedAndArriveApart)
{
    // The limit decides the prefix width; a message above it travels on its own.
    struct Case { uint16_t limit; size_t width; };
    const Case kCases[] = { { 100, 1 }, { 300, 2 } };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.limit);
        QNETConnectionConfig config;
        config.AddChannel(kQNETReliable);
        config.MaxCombinedReliableMessageSize = c.limit;
        config.MinUpdateTimeout = 20;
        VirtualUserHost& server = AddHost(config);
        VirtualUserHost& client = AddHost(config);
        LossyRelay relay(server.GetHost()->GetPort(), 0);
        uint8_t error = kOk;
        const uint16_t id = client.Connect("127.0.0.1", relay.GetPort(), 0, &error);
        ASSERT_NE(id, 0);
        bool serverUp = false, clientUp = false;
        ASSERT_TRUE(RunUntil([&]() {
            for (const Received& e : Drain(server)) serverUp |= e.kind == kConnectEvent;
            for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
            return serverUp && clientUp;
        }, 5, &relay));

        const std::vector<std::vector<uint8_t>> messages = {
            std::vector<uint8_t>(20, 0x11), std::vector<uint8_t>(20, 0x22), std::vector<uint8_t>(20, 0x33),
            std::vector<uint8_t>(c.limit + 200, 0x44), std::vector<uint8_t>(7, 0x55) };
        const size_t recordedBefore = relay.GetFromClient().size();
        for (const std::vector<uint8_t>& message : messages)
            ASSERT_TRUE(client.Send(id, 0, message.data(), message.size(), &error));
        std::vector<Received> atServer;
        ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(server)) atServer.push_back(e); return atServer.size() >= messages.size(); }, 5, &relay));
        ASSERT_EQ(atServer.size(), messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
        {
            EXPECT_EQ(atServer[i].kind, kDataEvent);
            EXPECT_EQ(atServer[i].data, messages[i]) << i;
        }

        // Passes on this thread make the queue's timing certain: all five wait for one send.
        if (Threaded())
            continue;
        std::vector<CombinedFound> found;
        const uint8_t channels[] = { kQNETReliable };
        // The first packet with messages; later ones may be resends of it.
        for (size_t d = recordedBefore; d < relay.GetFromClient().size() && found.empty(); ++d)
        {
            const std::vector<uint8_t>& datagram = relay.GetFromClient()[d];
            if (datagram.size() <= 12 || ReadU16(datagram.data()) == 0)
                continue;
            ParseMessages(datagram.data() + 12, datagram.size() - 12, channels, 1, [](const MessageView& m, void* list) {
                CombinedFound entry;
                entry.messages = 1;
                if (m.combined)
                    entry = { m.payload, m.payloadLength, 1 };
                static_cast<std::vector<CombinedFound>*>(list)->push_back(entry);
            }, &found, nullptr);
        }
        // 20+20+20 combined, the long one alone, the last one alone (nothing follows it).
        ASSERT_EQ(found.size(), 3u);
        ASSERT_NE(found[0].payload, nullptr);
        EXPECT_EQ(found[0].length, 3 * (c.width + 20));
        const uint8_t* part = nullptr;
        uint16_t partLength = 0;
        EXPECT_EQ(ReadCombinedPart(found[0].payload, found[0].length, c.width, &part, &partLength), c.width + 20);
        EXPECT_EQ(partLength, 20);
        EXPECT_EQ(part[0], 0x11);
        EXPECT_EQ(found[1].payload, nullptr);
        EXPECT_EQ(found[2].payload, nullptr);
    }
}

TEST_P(TestTransport, AFragmentedMessageTravelsInPiecesAndArrivesWhole)
{
    for (uint8_t kind : { uint8_t(kQNETUnreliableFragmented), uint8_t(kQNETReliableFragmented) })
    {
        SCOPED_TRACE(int(kind));
        QNETConnectionConfig config;
        config.AddChannel(kind);
        config.FragmentSize = 500;
        config.MinUpdateTimeout = 20;
        VirtualUserHost& server = AddHost(config);
        VirtualUserHost& client = AddHost(config);
        LossyRelay relay(server.GetHost()->GetPort(), 0);
        const Link link = Join(*this, server, client, &relay);
        ASSERT_NE(link.atServer, 0);
        const uint16_t id = link.atClient, serverSide = link.atServer;
        uint8_t error = kOk;

        std::vector<uint8_t> message(1600);
        for (size_t i = 0; i < message.size(); ++i)
            message[i] = uint8_t(i * 7 + i / 256);
        const size_t recordedBefore = relay.GetFromClient().size();
        ASSERT_TRUE(client.Send(id, 0, message.data(), message.size(), &error));
        EXPECT_EQ(error, kOk);

        // Too small a buffer keeps the whole message for the next read.
        uint8_t small[10];
        size_t size = 0;
        uint16_t from = 0;
        uint8_t channel = 0;
        int result = kNothing;
        ASSERT_TRUE(RunUntil([&]() {
            error = kOk;
            result = server.PopData(&from, &channel, small, sizeof(small), &size, &error);
            return result != kNothing;
        }, 5, &relay));
        EXPECT_EQ(result, kDataEvent);
        EXPECT_EQ(size, 1600u);
        EXPECT_EQ(error, kMessageToLong);
        std::vector<uint8_t> whole(2048);
        error = kOk;
        EXPECT_EQ(server.PopData(&from, &channel, whole.data(), whole.size(), &size, &error), kDataEvent);
        EXPECT_EQ(error, kOk);
        ASSERT_EQ(size, 1600u);
        whole.resize(size);
        EXPECT_EQ(whole, message);
        EXPECT_EQ(from, serverSide);
        EXPECT_EQ(channel, 0);
        EXPECT_TRUE(Drain(server).empty());

        // On the wire: four fragments of 500, 500, 500 and 100 bytes under one message ID.
        std::vector<MessageView> fragments;
        const uint8_t channels[] = { kind };
        for (size_t d = recordedBefore; d < relay.GetFromClient().size(); ++d)
        {
            const std::vector<uint8_t>& datagram = relay.GetFromClient()[d];
            const size_t header = UserPacketHeaderSize(config.AckType);
            if (datagram.size() <= header || ReadU16(datagram.data()) == 0)
                continue;
            ParseMessages(datagram.data() + header, datagram.size() - header, channels, 1, [](const MessageView& m, void* list) {
                static_cast<std::vector<MessageView>*>(list)->push_back(m);
            }, &fragments, nullptr);
        }
        // Resends may repeat a fragment: each index is looked at once.
        ASSERT_GE(fragments.size(), 4u);
        const uint16_t expected[] = { 500, 500, 500, 100 };
        bool seen[4] = {};
        for (const MessageView& fragment : fragments)
        {
            ASSERT_LT(fragment.fragmentIndex, 4);
            EXPECT_EQ(fragment.fragmentCount, 4);
            EXPECT_EQ(fragment.fragmentedID, fragments[0].fragmentedID);
            EXPECT_NE(fragment.fragmentedID, 0);
            EXPECT_EQ(fragment.payloadLength, expected[fragment.fragmentIndex]);
            seen[fragment.fragmentIndex] = true;
        }
        for (bool fragmentSeen : seen)
            EXPECT_TRUE(fragmentSeen);

        // The next message takes the next ID; an empty one still arrives.
        ASSERT_TRUE(client.Send(id, 0, message.data(), 0, &error));
        std::vector<Received> atServer;
        ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(server)) atServer.push_back(e); return !atServer.empty(); }, 5, &relay));
        EXPECT_EQ(atServer[0].kind, kDataEvent);
        EXPECT_TRUE(atServer[0].data.empty());

        // More fragments than a message may have.
        std::vector<uint8_t> huge(129 * 500);
        ExpectLogged refused(LogType_Error, "no free events for long message");
        EXPECT_FALSE(client.Send(id, 0, huge.data(), huge.size(), &error));
        EXPECT_EQ(error, kNoResources);
    }
}

namespace
{
    struct Fragment
    {
        uint8_t id, index, count;
        std::vector<uint8_t> payload;
    };
}

TEST_P(TestTransport, ReassemblyDropsBadFragmentsAndNeverMixesMessages)
{
    AllowLogged provoked1(LogType_Error, "Malformed fragment {0} of {0} dropped");
    AllowLogged provoked2(LogType_Error, "Malformed fragment {0} of {1} dropped");
    AllowLogged provoked3(LogType_Error, "Malformed fragment {0} of {200} dropped");
    AllowLogged provoked4(LogType_Error, "Malformed fragment {1} of {3} dropped");
    AllowLogged provoked5(LogType_Error, "Malformed fragment {2} of {2} dropped");
    // The datagrams are written with the live connection's header, which only passes
    // on this thread can do without racing the network side.
    if (Threaded())
        GTEST_SKIP();
    QNETConnectionConfig config;
    config.AddChannel(kQNETUnreliableFragmented);
    config.MinUpdateTimeout = 20;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    const uint16_t id = Join(*this, server, client).atClient;
    ASSERT_NE(id, 0);

    int family = 0;
    UdpSocket sender(CreateUdpSocket("127.0.0.1", 0, &family));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.GetHost()->GetPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    NetConnection& connection = client.GetHost()->GetNetConnection(id);
    const size_t headerSize = UserPacketHeaderSize(config.AckType);
    auto send = [&](const Fragment& f) {
        std::vector<uint8_t> datagram(headerSize + 8 + f.payload.size());
        WriteU16(datagram.data(), connection.peerConnectionID);
        WriteU16(datagram.data() + 2, ++connection.packetCounter);
        WriteU16(datagram.data() + 4, connection.sessionID);
        uint8_t* message = datagram.data() + headerSize;
        uint8_t probe[8];
        const size_t messageHeader = WriteMessageHeader(probe, 0, kQNETUnreliableFragmented, false, 0, 0, f.id, f.index, f.count, 0);
        WriteMessageHeader(message, 0, kQNETUnreliableFragmented, false, uint16_t(messageHeader + f.payload.size()), 0, f.id, f.index, f.count, 0);
        memcpy(message + messageHeader, f.payload.data(), f.payload.size());
        datagram.resize(headerSize + messageHeader + f.payload.size());
        sender.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    };
    const std::vector<uint8_t> a = { 'a', 'a' }, b = { 'b' }, c = { 'c', 'c', 'c' };
    typedef std::vector<uint8_t> Bytes;

    struct Case
    {
        const char* name;
        std::vector<Fragment> fragments;
        std::vector<Bytes> delivered;
        bool logged;
    };
    // IDs grow from case to case: each case starts past what the one before left.
    const Case kCases[] = {
        { "in order", { { 10, 0, 3, a }, { 10, 1, 3, b }, { 10, 2, 3, c } }, { Bytes{ 'a', 'a', 'b', 'c', 'c', 'c' } }, false },
        { "out of order", { { 20, 2, 3, c }, { 20, 0, 3, a }, { 20, 1, 3, b } }, { Bytes{ 'a', 'a', 'b', 'c', 'c', 'c' } }, false },
        { "a repeated fragment is dropped", { { 30, 0, 2, a }, { 30, 0, 2, c }, { 30, 1, 2, b } }, { Bytes{ 'a', 'a', 'b' } }, false },
        { "an index past the count", { { 40, 2, 2, c }, { 40, 0, 2, a }, { 40, 1, 2, b } }, { Bytes{ 'a', 'a', 'b' } }, true },
        { "a count of zero", { { 50, 0, 0, c } }, {}, true },
        { "more fragments than a message may have", { { 60, 0, 200, c } }, {}, true },
        { "a count that changes within the message", { { 70, 0, 2, a }, { 70, 1, 3, c }, { 70, 1, 2, b } }, { Bytes{ 'a', 'a', 'b' } }, true },
        { "a newer message drops the older one", { { 80, 0, 2, a }, { 81, 0, 2, b }, { 81, 1, 2, c }, { 80, 1, 2, c } },
          { Bytes{ 'b', 'c', 'c', 'c' } }, false },
        { "an ID of zero", { { 0, 0, 1, a } }, {}, true },
    };
    for (const Case& test : kCases)
    {
        SCOPED_TRACE(test.name);
        TestLogCapture log;
        for (const Fragment& f : test.fragments)
            send(f);
        std::vector<Bytes> delivered;
        // Loopback datagrams are queued when the send returns; a few passes take them in.
        for (int pass = 0; pass < 5; ++pass)
        {
            reactor->Run();
            for (const Received& e : Drain(server))
                if (e.kind == kDataEvent)
                    delivered.push_back(e.data);
        }
        EXPECT_EQ(delivered, test.delivered);
        bool logged = false;
        for (const std::string& line : log.Messages())
            logged |= line.find("Malformed fragment") != std::string::npos;
        EXPECT_EQ(logged, test.logged);
    }
}


TEST_P(TestTransport, AMulticastReachesEveryConnectionWithOneMessage)
{
    QNETConnectionConfig config;
    config.AddChannel(kQNETReliableSequenced);
    config.AddChannel(kQNETReliableFragmented);
    config.MinUpdateTimeout = 20;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost* clients[2] = { &AddHost(config), &AddHost(config) };
    std::vector<uint16_t> serverSides;
    for (VirtualUserHost* client : clients)
    {
        serverSides.push_back(Join(*this, server, *client).atServer);
        ASSERT_NE(serverSides.back(), 0);
    }
    uint8_t error = kOk;

    std::vector<uint8_t> longMessage(1600);
    for (size_t i = 0; i < longMessage.size(); ++i)
        longMessage[i] = uint8_t(i ^ (i >> 8));
    const std::vector<uint8_t> shortMessage = { 'h', 'e', 'l', 'l', 'o' };
    struct Case { uint8_t channel; const std::vector<uint8_t>* message; };
    for (const Case& c : { Case{ 0, &shortMessage }, Case{ 1, &longMessage } })
    {
        SCOPED_TRACE(int(c.channel));
        ASSERT_TRUE(server.StartSendMulticast(c.channel, c.message->data(), c.message->size(), &error));
        // A plain send must wait for the multicast to finish.
        {
            ExpectLogged waits(LogType_Error, "Broadcast or group sending have not finished yet");
            EXPECT_FALSE(server.Send(serverSides[0], 0, shortMessage.data(), shortMessage.size(), &error));
        }
        EXPECT_EQ(error, kWrongOperation);
        {
            ExpectLogged waits(LogType_Error, "Previous multicast sending has not finished yet");
            EXPECT_FALSE(server.StartSendMulticast(c.channel, c.message->data(), c.message->size(), &error));
        }
        EXPECT_EQ(error, kWrongOperation);
        for (uint16_t id : serverSides)
        {
            EXPECT_TRUE(server.SendMulticast(id, &error));
            EXPECT_EQ(error, kOk);
        }
        EXPECT_TRUE(server.FinishSendMulticast(&error));
        // The buffers outlive the finish: the connections still hold them.
        for (VirtualUserHost* client : clients)
        {
            std::vector<Received> got;
            ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(*client)) got.push_back(e); return !got.empty(); }, 5));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].kind, kDataEvent);
            EXPECT_EQ(got[0].channel, c.channel);
            EXPECT_EQ(got[0].data, *c.message);
        }
    }
}

TEST_P(TestTransport, AMulticastRefusesWhatItCannotSend)
{
    AllowLogged provoked1(LogType_Error, "Channel not exist");
    AllowLogged provoked2(LogType_Error, "Data buffer is not initialized");
    AllowLogged provoked3(LogType_Error, "Multicast message is tool long");
    AllowLogged provoked4(LogType_Error, "No Multicast operation was invoked");
    AllowLogged provoked5(LogType_Error, "No multicast/brodacst messages were initialized");
    QNETConnectionConfig config;
    config.AddChannel(kQNETReliableSequenced);
    QNETConnectionConfig special = config;
    QNETHostTopology topology(config, 4);
    topology.AddSpecialConnectionConfig(special);
    hosts.emplace_back(new VirtualUserHost(topology, *buses));
    VirtualUserHost& host = *hosts.back();
    host.SetId(int(hosts.size()) - 1);
    ASSERT_TRUE(host.Init("127.0.0.1", 0));
    host.SetIntState(1);
    ASSERT_TRUE(reactor->AddOrder(&host));
    reactor->Resume();
    ASSERT_TRUE(RunUntil([&]() { return reactor->GetOrderResult() != nullptr; }, 5));
    host.SetIntState(3);

    TestLogCapture log;
    uint8_t error = kOk;
    std::vector<uint8_t> tooLong(config.PacketSize + 1);
    const uint8_t data[3] = { 1, 2, 3 };
    EXPECT_FALSE(host.SendMulticast(2, &error));
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_FALSE(host.FinishSendMulticast(&error));
    EXPECT_FALSE(host.StartSendMulticast(1, data, 3, &error));
    EXPECT_EQ(error, kWrongChannel);
    EXPECT_FALSE(host.StartSendMulticast(0, nullptr, 3, &error));
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_FALSE(host.StartSendMulticast(0, tooLong.data(), tooLong.size(), &error));
    EXPECT_EQ(error, kMessageToLong);
    ASSERT_TRUE(host.StartSendMulticast(0, data, 3, &error));
    // Slot 1 belongs to the special configuration; 100 is past the table; 2 is not connected.
    struct Refusal { uint16_t id; const char* line; };
    const Refusal kRefusals[] = {
        { 1, "Only default connection can be used for multicast or broadcast sending" },
        { 100, "Connection Id is too large" },
        { 2, "Attempt to send to not connected connection" },
    };
    for (const Refusal& r : kRefusals)
    {
        EXPECT_FALSE(host.SendMulticast(r.id, &error));
        EXPECT_EQ(error, kWrongConnection) << r.id;
    }
    EXPECT_TRUE(host.FinishSendMulticast(&error));
    const std::vector<std::string> messages = log.Messages();
    for (const char* expected : { "No multicast/brodacst messages were initialized", "No Multicast operation was invoked", "Channel not exist",
                                  "Data buffer is not initialized", "Multicast message is tool long" })
        EXPECT_NE(std::find(messages.begin(), messages.end(), expected), messages.end()) << expected;
    for (const Refusal& r : kRefusals)
        EXPECT_NE(std::find(messages.begin(), messages.end(), r.line), messages.end()) << r.line;
}

TEST_P(TestTransport, AFullSendQueueIsCountedInOneLinePerInterval)
{
    AllowLogged provoked1(LogType_Error, "no free events for message ({1} refused since the last report)");
    AllowLogged provoked2(LogType_Error, "no free events for message ({5} refused since the last report)");
    AllowLogged provoked3(LogType_Error, "no free events for message ({92} refused since the last report)");
    if (Threaded())
        GTEST_SKIP() << "only the poll model leaves the queue as it is between passes";
    QNETConnectionConfig config = ReliableConfig();
    config.MaxSentMessageQueueSize = 8;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    const Link link = Join(*this, server, client);
    ASSERT_NE(link.atClient, 0);

    VirtualUserHost::SetRefusalReportInterval(200);
    TestLogCapture log;
    const uint8_t data[4] = { 1, 2, 3, 4 };
    int sent = 0;
    for (int i = 0; i < 100; ++i)
    {
        uint8_t error = kOk;
        if (client.Send(link.atClient, 0, data, sizeof(data), &error))
            ++sent;
        else
            EXPECT_EQ(error, kNoResources);
    }
    EXPECT_EQ(sent, 8) << "the queue holds what the connection's configuration says";
    auto reports = [&]() {
        std::vector<std::string> lines;
        for (const std::string& line : log.Messages())
            if (line.find("no free events for message") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    ASSERT_EQ(reports().size(), 1u) << "the first refusal is said at once, the next ones counted";
    EXPECT_NE(reports()[0].find("{1}"), std::string::npos) << reports()[0];

    // Once the interval has passed, the next refusal says how many there were since.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    uint8_t error = kOk;
    EXPECT_FALSE(client.Send(link.atClient, 0, data, sizeof(data), &error));
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_NE(reports()[1].find("{92}"), std::string::npos) << reports()[1];

    // Refusals after the last line are said when the host ends.
    VirtualUserHost::SetRefusalReportInterval(VirtualUserHost::kRefusalReportInterval);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(client.Send(link.atClient, 0, data, sizeof(data), &error));
    EXPECT_EQ(reports().size(), 2u);
    RemoveHost(client);
    ASSERT_EQ(reports().size(), 3u);
    EXPECT_NE(reports()[2].find("{5}"), std::string::npos) << reports()[2];
}

// A game that sends faster than the transport drains, or to a connection that is not there,
// is refused every time with the refusal's error; the log says each refusal once, then its
// count once per interval, and what is left when the host ends.
TEST_P(TestTransport, RefusedSendsAreSaidOnceThenCountedPerInterval)
{
    if (Threaded())
        GTEST_SKIP() << "only the poll model leaves the events in use between sends";
    QNETConnectionConfig config = ReliableConfig();
    QNETHostTopology topology(config, 4);
    topology.SentMessagePoolSize = 8;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(topology);
    const Link link = Join(*this, server, client);
    ASSERT_NE(link.atClient, 0);
    const uint16_t absent = uint16_t(link.atClient + 1);

    struct Case { uint16_t connection; uint8_t error; std::string line; };
    const Case kCases[] = {
        { link.atClient, kNoResources, "No free outgoing events for connectionId {" + std::to_string(link.atClient) + "}, channelId {0}" },
        { absent, kWrongConnection, "Attempt to send to not connected connection {" + std::to_string(absent) + "}" },
    };
    // The refusal for want of events is an error: once, once with its count, once at the end.
    ExpectLogged noEvents(LogType_Error, kCases[0].line, 3);
    VirtualUserHost::SetRefusalReportInterval(200);
    TestLogCapture log;
    const auto linesOf = [&](const std::string& text) {
        std::vector<std::string> lines;
        for (const std::string& line : log.Messages())
            if (line.compare(0, text.size(), text) == 0)
                lines.push_back(line);
        return lines;
    };
    const uint8_t data[4] = { 1, 2, 3, 4 };
    const auto sendRefused = [&](const Case& c, int times) {
        int refused = 0;
        for (int i = 0; i < times; ++i)
        {
            uint8_t error = kOk;
            if (!client.Send(c.connection, 0, data, sizeof(data), &error))
            {
                EXPECT_EQ(error, c.error) << c.line;
                ++refused;
            }
        }
        return refused;
    };
    int refused[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        refused[i] = sendRefused(kCases[i], 300);
        EXPECT_GE(refused[i], 290) << kCases[i].line;
        EXPECT_EQ(linesOf(kCases[i].line), std::vector<std::string>{ kCases[i].line }) << "said once";
    }
    // Once the interval has passed, the next refusal says how many there were since.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(sendRefused(kCases[i], 1), 1);
        const std::vector<std::string> lines = linesOf(kCases[i].line);
        ASSERT_EQ(lines.size(), 2u) << kCases[i].line;
        EXPECT_EQ(lines[1], kCases[i].line + " ({" + std::to_string(refused[i]) + "} since the last report)");
    }
    // Refusals after the last line are said when the host ends.
    VirtualUserHost::SetRefusalReportInterval(VirtualUserHost::kRefusalReportInterval);
    for (const Case& c : kCases)
        EXPECT_EQ(sendRefused(c, 5), 5);
    RemoveHost(client);
    for (const Case& c : kCases)
    {
        const std::vector<std::string> lines = linesOf(c.line);
        ASSERT_EQ(lines.size(), 3u) << c.line;
        EXPECT_EQ(lines[2], c.line + " ({5} since the last report)");
    }
}

// A connection over a path that loses 5, 10 or 20% of its datagrams (the last also with
// 10% duplicated or reordered) stays up for a minute while the game sends a reliable message
// every 20 ms, and every message arrives once and in order. A fifth path loses everything once
// the connection is made: its peers still end it by the silence time-out, each side within
// the disconnect time-out and a ping period. The five paths run at once.
TEST_P(TestTransport, AConnectionHoldsAMinuteUnderLossAndEveryReliableMessageArrivesOnceInOrder)
{
    if (Threaded())
        GTEST_SKIP() << "the paths are one minute each: run once, by the poll model on this thread";
    struct Path { double loss, shuffle; };
    const Path kPaths[] = { { 0.05, 0.0 }, { 0.10, 0.0 }, { 0.20, 0.0 }, { 0.20, 0.10 }, { 1.0, 0.0 } };
    const size_t kSilent = 4;
    const size_t kCount = sizeof(kPaths) / sizeof(kPaths[0]);
    struct Pair
    {
        VirtualUserHost* server = nullptr;
        VirtualUserHost* client = nullptr;
        std::unique_ptr<LossyRelay> relay;
        Link link;
        uint32_t sent = 0;
        std::vector<uint32_t> arrived;
        int disconnects = 0;
        // When each side was told its connection ended.
        std::chrono::steady_clock::time_point serverLost, clientLost;
    };
    // The peers share this thread: a minute in which the process itself stood still (a loaded
    // machine not running it, seen as a 1 ms sleep that lasted over half a second) cannot judge
    // the time-outs, and is played once more when one of them failed. What a stall cannot
    // break, each message arriving once and in order, is judged on every minute.
    const auto kStall = std::chrono::milliseconds(500);
    const int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
    {
        std::vector<Pair> pairs(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            Pair& pair = pairs[i];
            pair.server = &AddHost(ReliableConfig());
            pair.client = &AddHost(ReliableConfig());
            pair.relay.reset(new LossyRelay(pair.server->GetHost()->GetPort(), 0));
            if (i != kSilent)
                pair.relay->SetRandomPath(kPaths[i].loss, kPaths[i].shuffle, unsigned(17 + i));
            pair.link = Join(*this, *pair.server, *pair.client, pair.relay.get());
            ASSERT_NE(pair.link.atClient, 0) << "path " << i;
        }
        // The silent path's peers were joined over a clean one: from now on nothing passes.
        pairs[kSilent].relay->SetRandomPath(kPaths[kSilent].loss, kPaths[kSilent].shuffle, unsigned(17 + kSilent));
        const auto silentSince = std::chrono::steady_clock::now();
        const auto collect = [&]() {
            for (Pair& pair : pairs)
            {
                for (const Received& e : Drain(*pair.server))
                {
                    if (e.kind == kDataEvent && e.data.size() == 4)
                        pair.arrived.push_back(uint32_t(e.data[0]) | uint32_t(e.data[1]) << 8 | uint32_t(e.data[2]) << 16 | uint32_t(e.data[3]) << 24);
                    if (e.kind == kDisconnectEvent && pair.serverLost == std::chrono::steady_clock::time_point())
                        pair.serverLost = std::chrono::steady_clock::now();
                    pair.disconnects += e.kind == kDisconnectEvent;
                }
                for (const Received& e : Drain(*pair.client))
                {
                    if (e.kind == kDisconnectEvent && pair.clientLost == std::chrono::steady_clock::time_point())
                        pair.clientLost = std::chrono::steady_clock::now();
                    pair.disconnects += e.kind == kDisconnectEvent;
                }
            }
        };
        const auto pumpAll = [&]() {
            reactor->Run();
            for (Pair& pair : pairs)
                pair.relay->Pump();
            collect();
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto nextSend = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration longestPause{};
        while (std::chrono::steady_clock::now() < end)
        {
            if (std::chrono::steady_clock::now() >= nextSend)
            {
                nextSend += std::chrono::milliseconds(20);
                for (Pair& pair : pairs)
                {
                    const uint32_t number = pair.sent;
                    uint8_t error = kOk;
                    if (pair.disconnects == 0 && pair.client->Send(pair.link.atClient, 0, &number, sizeof(number), &error))
                        ++pair.sent;
                }
            }
            pumpAll();
            // Only the sleep is timed: an engine call that blocks is a fault, not a stall.
            const auto asleep = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            longestPause = std::max(longestPause, std::chrono::steady_clock::now() - asleep);
        }
        // What is still on its way is given a few seconds.
        RunUntil([&]() {
            pumpAll();
            for (size_t i = 0; i < kCount; ++i)
                if (i != kSilent && pairs[i].disconnects == 0 && pairs[i].arrived.size() < pairs[i].sent)
                    return false;
            return true;
        }, 10);
        const long pauseMs = long(std::chrono::duration_cast<std::chrono::milliseconds>(longestPause).count());
        RecordProperty("longestPauseMs" + std::to_string(attempt), int(pauseMs));
        const QNETConnectionConfig timeouts = ReliableConfig();
        const auto silentBound = std::chrono::milliseconds(timeouts.DisconnectTimeout + timeouts.PingTimeout + 1000);
        const auto silentFloor = std::chrono::milliseconds(timeouts.DisconnectTimeout - 200);
        bool timedCheckFailed = pairs[kSilent].disconnects != 2 || !pairs[kSilent].arrived.empty();
        for (const auto lost : { pairs[kSilent].serverLost, pairs[kSilent].clientLost })
            timedCheckFailed |= lost == std::chrono::steady_clock::time_point() || lost - silentSince < silentFloor || lost - silentSince > silentBound;
        for (size_t i = 0; i < kCount; ++i)
        {
            if (i == kSilent)
                continue;
            const Pair& pair = pairs[i];
            timedCheckFailed |= pair.disconnects != 0 || pair.sent <= 2500u || pair.arrived.size() != pair.sent;
            // Whatever arrived, stall or not, arrived once and in order.
            for (size_t n = 0; n < pair.arrived.size(); ++n)
                if (pair.arrived[n] != n)
                {
                    ADD_FAILURE() << "path " << i << ": message " << n << " arrived as " << pair.arrived[n];
                    break;
                }
        }
        if (longestPause > kStall && timedCheckFailed && attempt < kAttempts)
        {
            printf("The process stood still for %ld ms and a time-out was missed: the minute is played again\n", pauseMs);
            for (Pair& pair : pairs)
            {
                RemoveHost(*pair.client);
                RemoveHost(*pair.server);
            }
            continue;
        }
        SCOPED_TRACE(testing::Message() << "attempt " << attempt << ", the process stood still for at most " << pauseMs << " ms");
        {
            const Pair& silent = pairs[kSilent];
            SCOPED_TRACE("every datagram lost after the join");
            EXPECT_EQ(silent.disconnects, 2);
            const auto since = [&](std::chrono::steady_clock::time_point lost) {
                return lost == std::chrono::steady_clock::time_point() ? -1 : int(std::chrono::duration_cast<std::chrono::milliseconds>(lost - silentSince).count());
            };
            RecordProperty("silentServerLostAfterMs", since(silent.serverLost));
            RecordProperty("silentClientLostAfterMs", since(silent.clientLost));
            for (const auto lost : { silent.serverLost, silent.clientLost })
            {
                ASSERT_NE(lost, std::chrono::steady_clock::time_point());
                // Told once the time-out has passed since the last datagram of the join, and within a
                // ping period of it; the loop that pumps the peers may run late on a loaded machine.
                EXPECT_GE(lost - silentSince, silentFloor);
                EXPECT_LE(lost - silentSince, silentBound);
            }
            EXPECT_TRUE(silent.arrived.empty());
        }
        for (size_t i = 0; i < kCount; ++i)
        {
            if (i == kSilent)
                continue;
            const Pair& pair = pairs[i];
            SCOPED_TRACE(testing::Message() << "loss " << kPaths[i].loss << ", duplicated or reordered " << kPaths[i].shuffle);
            EXPECT_EQ(pair.disconnects, 0);
            EXPECT_GT(pair.sent, 2500u);
            std::vector<uint32_t> expected(pair.sent);
            for (uint32_t n = 0; n < pair.sent; ++n)
                expected[n] = n;
            EXPECT_TRUE(pair.arrived == expected) << pair.arrived.size() << " of " << pair.sent << " arrived";
        }
        break;
    }
}

TEST_P(TestTransport, ConnectionFiguresAndMessageTotals)
{
    QNETConnectionConfig config = ReliableConfig();
    config.PingTimeout = 50;
    config.MinUpdateTimeout = 10;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    uint8_t error = kOk;
    EXPECT_EQ(client.GetCurrentRtt(1, &error), 0u);
    EXPECT_EQ(error, kWrongConnection);
    const Link link = Join(*this, server, client);
    ASSERT_NE(link.atServer, 0);
    const uint16_t id = link.atClient, serverSide = link.atServer;

    VirtualUserHost::ResetStatistic();
    const uint8_t data[4] = { 1, 2, 3, 4 };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.Send(id, 1, data, sizeof(data), &error));
    EXPECT_EQ(VirtualUserHost::GetTotalOutgoingMessages(), 3u);
    size_t arrived = 0;
    ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(server)) arrived += e.kind == kDataEvent; return arrived == 3; }, 5));
    EXPECT_EQ(VirtualUserHost::GetTotalIncomingMessages(), 3u);
    VirtualUserHost::ResetStatistic();
    EXPECT_EQ(VirtualUserHost::GetTotalOutgoingMessages(), 0u);
    EXPECT_EQ(VirtualUserHost::GetTotalIncomingMessages(), 0u);

    // Pings every 50 ms: the user packets of a ping period show as rates per second.
    ASSERT_TRUE(RunUntil([&]() {
        client.Send(id, 1, data, sizeof(data), &error);
        server.Send(serverSide, 1, data, sizeof(data), &error);
        Drain(server);
        Drain(client);
        return client.GetPacketSentRate(id, &error) > 0 && client.GetPacketReceivedRate(id, &error) > 0 &&
               client.GetRemotePacketReceivedRate(id, &error) > 0;
    }, 5));
    EXPECT_EQ(error, kOk);
    EXPECT_LT(client.GetCurrentRtt(id, &error), config.DisconnectTimeout);
    EXPECT_EQ(error, kOk);

    char address[64] = {};
    int port = 0;
    uint64_t network = 0;
    uint16_t peerSlot = 7;
    ASSERT_TRUE(client.GetConnectionInfo(id, address, sizeof(address), &port, &network, &peerSlot, &error));
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, server.GetHost()->GetPort());
    EXPECT_EQ(network, ~uint64_t(0));
    EXPECT_EQ(peerSlot, 0);
    EXPECT_FALSE(client.GetConnectionInfo(0, address, sizeof(address), &port, &network, &peerSlot, &error));
    EXPECT_EQ(error, kWrongConnection);
}

namespace
{
    // A host with one reliable channel that no reactor services: the test's thread owns it.
    struct LoneHost
    {
        static QNETConnectionConfig Config()
        {
            QNETConnectionConfig config;
            config.AddChannel(kQNETReliable);
            return config;
        }
        struct Global
        {
            Global() { GlobalConfig::Init(); }
            ~Global() { GlobalConfig::Cleanup(); }
        } global;
        CommunicationBuses buses{*GlobalConfig::Get()};
        VirtualUserHost host{QNETHostTopology(Config(), 2), buses};
    };

    sockaddr_in LoopbackAddress(uint16_t port)
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
}

TEST(QNETUserHost, BroadcastCredentialsAreStoredBigEndian)
{
    ExpectLogged provoked1(LogType_Error, "No diecovery message received");
    LoneHost lone;
    VirtualUserHost& host = lone.host;
    host.SetBroadcastCredentials(0x01020304, 0x0A0B0C0D, 7);
    host.SetBroadcastCredentials(0x11223344, 0x55667788, 0x99AABBCC);
    std::vector<uint8_t> block(host.GetBroadcastCredentials(), host.GetBroadcastCredentials() + 36);
    std::vector<uint8_t> expected(36, 0);
    expected[0] = 0x11; expected[1] = 0x22; expected[2] = 0x33; expected[3] = 0x44;
    EXPECT_EQ(block, expected);
    EXPECT_EQ(ReadU32(host.GetBroadcastVersion()), 0x55667788u);
    EXPECT_EQ(ReadU32(host.GetBroadcastSubversion()), 0x99AABBCCu);

    // Without a broadcast being read there is no sender or payload to give.
    TestLogCapture log;
    char address[32];
    int port = 0;
    uint8_t payload[8];
    size_t size = 5;
    uint8_t error = kOk;
    EXPECT_FALSE(host.GetBroadcastConnectionInfo(address, sizeof(address), &port, &error));
    EXPECT_EQ(error, kWrongOperation);
    error = kOk;
    EXPECT_FALSE(host.GetBroadcastConnectionMessage(payload, sizeof(payload), &size, &error));
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_EQ(size, 0u);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "No diecovery message received"), 2);
}

TEST(QNETHostReceive, APassReadsNoMoreThanItsBudgetAndLosesNothingBetweenItsReads)
{
    LoneHost lone;
    VirtualUserHost& host = lone.host;
    ASSERT_TRUE(host.Init("127.0.0.1", 0));
    Host& network = *host.GetHost();
    const EveryLineSaid everyLine;
    // Datagrams too short for a header: each one the pass dispatches is one warning.
    // More are waiting than one read of the socket takes.
    const int kShort = 40;
    int family = 0;
    UdpSocket sender(CreateUdpSocket("127.0.0.1", 0, &family));
    const sockaddr_in to = LoopbackAddress(network.GetPort());
    for (int i = 0; i < kShort; ++i)
    {
        ASSERT_TRUE(sender.Send("short", 5, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
        if (i == 20)
        {
            ASSERT_EQ(sendto(sender.GetDescriptor(), "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
        }
    }
    UdpSocket probe(dup(network.GetDescriptor()));
    ASSERT_TRUE(probe.WaitForAvailableRecvData(1000));

    TestLogCapture log;
    const auto dispatched = [&]() {
        int count = 0;
        for (const std::string& line : log.ConsoleLines())
            count += line.find("Received packet has size less than Packet header") != std::string::npos;
        return count;
    };
    // Budget given, budget left, datagrams dispatched so far. The empty datagram
    // takes its share of the budget and does not end the pass.
    struct Case { int budget; int left; int dispatched; };
    const Case kCases[] = { { 3, 0, 3 }, { 30, 0, 32 }, { 30, 22, 40 }, { 30, 30, 40 } };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(network.UpdateReceive(c.budget), c.left) << c.budget;
        EXPECT_EQ(dispatched(), c.dispatched) << c.budget;
    }
}

// A peer that sends nothing but bad datagrams makes one fault per datagram: each kind is said
// once, then counted; the host says the count of the rest when it ends, so every datagram it
// took is in the log.
TEST(QNETHostReceive, AFloodOfBadDatagramsIsOneLinePerKindAndItsCount)
{
    std::unique_ptr<LoneHost> lone(new LoneHost());
    ASSERT_TRUE(lone->host.Init("127.0.0.1", 0));
    Host& network = *lone->host.GetHost();
    int family = 0;
    UdpSocket sender(CreateUdpSocket("127.0.0.1", 0, &family));
    const sockaddr_in to = LoopbackAddress(network.GetPort());
    // Too short for a header, and a user packet for a connection the host has not got.
    const char* const kShort = "Warning: Received packet has size less than Packet header, possible hack attack";
    const char* const kWrongConnection = "Warning: wrong connectionId in received user packet";
    const uint8_t wrongConnection[8] = { 0x7F, 0x7F, 0, 0, 0, 0, 0, 0 };
    const int kEach = 60;
    TestLogCapture log;
    UdpSocket probe(dup(network.GetDescriptor()));
    for (int i = 0; i < kEach; ++i)
    {
        ASSERT_TRUE(sender.Send("short", 5, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
        ASSERT_TRUE(sender.Send(wrongConnection, sizeof(wrongConnection), reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
        // Read as they come, so that the socket's buffer never drops one.
        while (probe.WaitForAvailableRecvData(0))
            network.UpdateReceive(1000);
    }
    while (probe.WaitForAvailableRecvData(200))
        network.UpdateReceive(1000);
    const auto linesOf = [&](const char* text) {
        std::vector<std::string> lines;
        for (const std::string& line : log.ConsoleLines())
            if (line.find(text) == 0)
                lines.push_back(line);
        return lines;
    };
    EXPECT_EQ(linesOf(kShort), std::vector<std::string>{ std::string(kShort) + "\n" });
    EXPECT_EQ(linesOf(kWrongConnection), std::vector<std::string>{ std::string(kWrongConnection) + "\n" });
    lone.reset();
    EXPECT_EQ(linesOf(kShort).back(), std::string(kShort) + " ({" + std::to_string(kEach - 1) + "} since the last report)\n");
    EXPECT_EQ(linesOf(kWrongConnection).back(), std::string(kWrongConnection) + " ({" + std::to_string(kEach - 1) + "} since the last report)\n");
    EXPECT_EQ(linesOf(kShort).size(), 2u);
}

TEST(QNETUserHost, InitializingTwiceIsLogged)
{
    ExpectLogged provoked1(LogType_Error, "Network initialization has been called more then one time");
    TestLogCapture log;
    VirtualUserHost::NetworkInitialize();
    VirtualUserHost::NetworkInitialize();
    VirtualUserHost::NetworkCleanup();
    VirtualUserHost::NetworkInitialize();
    VirtualUserHost::NetworkCleanup();
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Network initialization has been called more then one time"), 1);
}

namespace
{
    // A relay server on loopback that records what hosts send it and answers on request.
    class TestRelay
    {
    public:
        TestRelay() : m_Socket(CreateUdpSocket("127.0.0.1", 0, &m_Family)) { m_Port = GetSocketPort(m_Socket.GetDescriptor()); }
        uint16_t GetPort() const { return m_Port; }

        struct Packet
        {
            std::vector<uint8_t> bytes;
            // When the datagram reached the socket, by the kernel's stamp: the test's pumping
            // may run late under load and must not shrink the gaps between datagrams.
            std::chrono::microseconds when;
        };
        void Pump()
        {
            ReadDatagrams(m_Socket, [this](const uint8_t* data, int received, const sockaddr_in& from) {
                m_Host = from;
                timeval stamp = {};
                ioctl(m_Socket.GetDescriptor(), SIOCGSTAMP, &stamp);
                m_Packets.push_back({ std::vector<uint8_t>(data, data + received),
                                      std::chrono::seconds(stamp.tv_sec) + std::chrono::microseconds(stamp.tv_usec) });
            });
        }
        void Answer(uint8_t error, uint16_t connection, uint16_t first, uint16_t second, UdpSocket* through = nullptr)
        {
            uint8_t packet[kRelayAnswerSize] = { 0, 0, kRelayConnect, error };
            WriteU16(packet + 4, connection);
            WriteU16(packet + 6, first);
            WriteU16(packet + 8, second);
            (through != nullptr ? *through : m_Socket).Send(packet, sizeof(packet), reinterpret_cast<const sockaddr*>(&m_Host), sizeof(m_Host));
        }
        void Disconnect(uint64_t network)
        {
            uint8_t packet[kRelayDisconnectFromRelaySize] = { 0, 0, kRelayDisconnect };
            WriteU64LittleEndian(packet + 3, network);
            m_Socket.Send(packet, sizeof(packet), reinterpret_cast<const sockaddr*>(&m_Host), sizeof(m_Host));
        }
        size_t Count(uint8_t type, size_t length) const
        {
            size_t count = 0;
            for (const Packet& packet : m_Packets)
                count += packet.bytes.size() == length && packet.bytes[2] == type;
            return count;
        }
        const std::vector<Packet>& GetPackets() const { return m_Packets; }

    private:
        int m_Family = 0;
        UdpSocket m_Socket;
        uint16_t m_Port = 0;
        sockaddr_in m_Host = {};
        std::vector<Packet> m_Packets;
    };

    QNETConnectionConfig RelayConfig()
    {
        QNETConnectionConfig config;
        config.AddChannel(kQNETReliable);
        config.RelayConnectTimeout = 20;
        config.RelayPingTimeout = 20;
        config.MaxConnectionAttempt = 10;
        return config;
    }

    bool HasLine(const TestLogCapture& log, const char* text)
    {
        for (const std::string& line : log.ConsoleLines())
            if (line.find(text) != std::string::npos)
                return true;
        for (const std::string& line : log.Messages())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
}

TEST_P(TestTransport, AnUnansweredRelayRegistrationGivesUpAfterItsAttempts)
{
    VirtualUserHost& host = AddHost(RelayConfig());
    TestRelay relay;
    uint8_t error = kOk;
    host.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 0x1122334455667788ull, 0x99ull, 3, &error);
    EXPECT_EQ(error, kOk);
    // Only one registration at a time; leaving needs a finished one.
    host.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 1, 2, 3, &error);
    EXPECT_EQ(error, kNoResources);
    host.DisconnectNetworkHost(&error);
    EXPECT_EQ(error, kWrongOperation);

    int kind = kNothing;
    ASSERT_TRUE(RunUntil([&]() { relay.Pump(); kind = host.PopRelayHostData(&error); return kind != kNothing; }, 5));
    EXPECT_EQ(kind, kDisconnectEvent);
    relay.Pump();
    const std::vector<TestRelay::Packet>& packets = relay.GetPackets();
    ASSERT_EQ(packets.size(), 9u);
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const std::vector<uint8_t>& p = packets[i].bytes;
        ASSERT_EQ(p.size(), kRelayConnectSize);
        EXPECT_EQ(p[2], kRelayConnect);
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 3, p.begin() + 7), (std::vector<uint8_t>{ 0, 1, 1, 0 }));
        EXPECT_EQ(ReadU64LittleEndian(p.data() + 7), 0x1122334455667788ull);
        EXPECT_EQ(ReadU64LittleEndian(p.data() + 15), 0x99ull);
        EXPECT_EQ(ReadU16(p.data() + 23), 3);
        EXPECT_EQ(ReadU16(p.data() + 25), 0);
    }
    // Attempts are paced by the host's frame time, which a loaded machine stamps late now and
    // then: one gap may be short, but the attempts as a whole keep their 20 ms spacing.
    EXPECT_GE(packets.back().when - packets.front().when, std::chrono::milliseconds(15 * 8));
    // The record is free again.
    EXPECT_EQ(host.GetRelayHost().GetState(), uint32_t(kRelayHostNotRegistered));
    EXPECT_EQ(host.PopRelayHostData(&error), kNothing);
}

TEST_P(TestTransport, ARegisteredHostPingsTheRelayAndLeavesIt)
{
    VirtualUserHost& host = AddHost(RelayConfig());
    TestRelay relay;
    uint8_t error = kOk;
    host.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 42, 1, 3, &error);
    ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayConnect, kRelayConnectSize) > 0; }, 5));
    relay.Answer(0, 0, 7, 7);
    int kind = kNothing;
    ASSERT_TRUE(RunUntil([&]() { kind = host.PopRelayHostData(&error); return kind != kNothing; }, 5));
    EXPECT_EQ(kind, kConnectEvent);
    EXPECT_EQ(host.GetRelayHost().assignedNodeID, 7);
    ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayPing, kRelayShortSize) >= 2; }, 5));
    for (const TestRelay::Packet& p : relay.GetPackets())
        if (p.bytes[2] == kRelayPing)
        {
            EXPECT_EQ(ReadU16(p.bytes.data() + 3), 7);
        }

    host.DisconnectNetworkHost(&error);
    EXPECT_EQ(error, kOk);
    ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayDisconnect, kRelayShortSize) == 1; }, 5));
    ASSERT_TRUE(RunUntil([&]() { kind = host.PopRelayHostData(&error); return kind != kNothing; }, 5));
    EXPECT_EQ(kind, kDisconnectEvent);
}

// The same kind of fault with different values (another network, another code) is counted
// for each value: the lines say each with its own number, not the last with them all. A peer
// making every value distinct gets a few values said apart per interval and the rest counted
// together, so that the lines stay as few as one value's.
TEST_P(TestTransport, RepeatedFaultsWithDifferentValuesAreCountedApart)
{
    const auto lineOf = [](uint64_t network, const char* count) {
        char text[160];
        snprintf(text, sizeof(text), "Log: disconnection packet for network {%llX} doesn't match host network {2A}%s\n", (unsigned long long)network, count);
        return std::string(text);
    };
    std::vector<uint64_t> flood;
    for (uint64_t network = 0x50; network < 0x50 + 100; ++network)
        flood.push_back(network);
    struct Case { const char* name; std::vector<uint64_t> networks; std::vector<std::string> lines; };
    const Case kCases[] = {
        { "two networks", { 0x29, 0x2B, 0x29, 0x2B, 0x29 },
          { lineOf(0x29, ""), lineOf(0x2B, " ({2} since the last report)"), lineOf(0x29, " ({2} since the last report)") } },
        { "a hundred networks", flood,
          { lineOf(0x50, ""), lineOf(0x51, " ({1} since the last report)"), lineOf(0x52, " ({1} since the last report)"),
            lineOf(0x53, " ({1} since the last report)"), lineOf(0x54, " ({1} since the last report)"),
            lineOf(0xB3, " ({95} since the last report with this and other values)") } },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        VirtualUserHost& host = AddHost(RelayConfig());
        TestRelay relay;
        int family = 0;
        UdpSocket stranger(CreateUdpSocket("127.0.0.1", 0, &family));
        uint8_t error = kOk;
        host.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 42, 1, 3, &error);
        ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayConnect, kRelayConnectSize) > 0; }, 5));
        relay.Answer(0, 0, 7, 7);
        ASSERT_TRUE(RunUntil([&]() { return host.PopRelayHostData(&error) == kConnectEvent; }, 5));

        TestLogCapture log;
        for (uint64_t network : c.networks)
            relay.Disconnect(network);
        // Said at once, after the disconnects on the same socket: they have all been read.
        relay.Answer(0, 0, 7, 7, &stranger);
        ASSERT_TRUE(RunUntil([&]() { return HasLine(log, "Log: relay packet from an unknown sender dropped"); }, 5));
        RemoveHost(host);

        std::vector<std::string> lines;
        for (const std::string& line : log.ConsoleLines())
            if (line.find("Log: disconnection packet") == 0)
                lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_P(TestTransport, RelayAnswersEndOrKeepTheRegistration)
{
    struct Case
    {
        const char* name;
        uint8_t error;
        uint16_t first, second;
        bool fromAnotherSender;
        int kind;               // what the script reads afterwards
        const char* line;
    };
    const Case kCases[] = {
        { "slot IDs that differ", 0, 7, 8, false, kDisconnectEvent, "Error: host connection request failed host nodeid assignment" },
        { "a refusal", 3, 7, 7, false, kDisconnectEvent, "Error: host connection request failed with error code {3}" },
        { "an answer from another sender", 0, 7, 7, true, kNothing, "Log: relay packet from an unknown sender dropped" },
        { "an accepted registration", 0, 9, 9, false, kConnectEvent, nullptr },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        QNETConnectionConfig config = RelayConfig();
        config.RelayConnectTimeout = 2000;
        VirtualUserHost& host = AddHost(config);
        TestRelay relay;
        int family = 0;
        UdpSocket stranger(CreateUdpSocket("127.0.0.1", 0, &family));
        TestLogCapture log;
        uint8_t error = kOk;
        host.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 42, 1, 3, &error);
        ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayConnect, kRelayConnectSize) > 0; }, 5));
        relay.Answer(c.error, 0, c.first, c.second, c.fromAnotherSender ? &stranger : nullptr);
        int kind = kNothing;
        if (c.line != nullptr)
        {
            ASSERT_TRUE(RunUntil([&]() { return HasLine(log, c.line); }, 5));
        }
        ASSERT_EQ(RunUntil([&]() { kind = host.PopRelayHostData(&error); return kind != kNothing; }, c.kind == kNothing ? 0.1 : 5),
                  c.kind != kNothing);
        EXPECT_EQ(kind, c.kind);
        if (c.kind != kConnectEvent)
            continue;
        // A disconnect for another network leaves the registration; one for its own ends it.
        relay.Disconnect(41);
        ASSERT_TRUE(RunUntil([&]() { return HasLine(log, "Log: disconnection packet for network {29} doesn't match host network {2A}"); }, 5));
        EXPECT_EQ(host.PopRelayHostData(&error), kNothing);
        relay.Disconnect(42);
        ASSERT_TRUE(RunUntil([&]() { return host.GetRelayHost().GetState() == uint32_t(kRelayHostGone); }, 5));
        relay.Disconnect(42);
        ASSERT_TRUE(RunUntil([&]() { return HasLine(log, "Log: host has been already disconnected"); }, 5));
        EXPECT_EQ(host.PopRelayHostData(&error), kDisconnectEvent);
    }
}

TEST_P(TestTransport, AStateUpdateChannelDeliversOnlyTheNewestState)
{
    for (uint8_t kind : { uint8_t(kQNETStateUpdate), uint8_t(kQNETReliableStateUpdate) })
    {
        SCOPED_TRACE(int(kind));
        QNETConnectionConfig config;
        config.AddChannel(kind);
        config.MinUpdateTimeout = 20;
        VirtualUserHost& server = AddHost(config);
        VirtualUserHost& client = AddHost(config);
        uint8_t error = kOk;
        const uint16_t id = client.Connect("127.0.0.1", server.GetHost()->GetPort(), 0, &error);
        ASSERT_NE(id, 0);
        uint16_t serverSide = 0;
        bool clientUp = false;
        ASSERT_TRUE(RunUntil([&]() {
            for (const Received& e : Drain(server)) if (e.kind == kConnectEvent) serverSide = e.connection;
            for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
            return serverSide != 0 && clientUp;
        }, 5));

        // Five states before a send: on the poll passes only the last one leaves; on the
        // network thread some may leave between, never out of order.
        for (uint8_t state = 1; state <= 5; ++state)
            ASSERT_TRUE(client.Send(id, 0, &state, 1, &error));
        std::vector<uint8_t> states;
        ASSERT_TRUE(RunUntil([&]() {
            for (const Received& e : Drain(server)) if (e.kind == kDataEvent && e.data.size() == 1) states.push_back(e.data[0]);
            return !states.empty() && states.back() == 5;
        }, 5));
        for (size_t i = 1; i < states.size(); ++i)
            EXPECT_LT(states[i - 1], states[i]);
        if (Threaded())
            continue;
        EXPECT_EQ(states, std::vector<uint8_t>{5});

        // States that arrive while the script does not read: it reads the newest only.
        // The passes run on this thread, so the slot may be looked at between them.
        const std::atomic<UserMessageEvent*>& slot = server.GetHost()->GetNetConnection(serverSide).channels[0].newestReceived;
        for (uint8_t state = 6; state <= 7; ++state)
        {
            ASSERT_TRUE(client.Send(id, 0, &state, 1, &error));
            ASSERT_TRUE(RunUntil([&]() { const UserMessageEvent* newest = slot.load(); return newest != nullptr && newest->payload[0] == state; }, 5));
        }
        const std::vector<Received> unread = Drain(server);
        ASSERT_EQ(unread.size(), 1u);
        EXPECT_EQ(unread[0].data, std::vector<uint8_t>{7});
        EXPECT_TRUE(Drain(server).empty());
    }
}

namespace
{
    // A relay server on loopback that hands out slots and forwards between them: a host
    // registering gets a node ID, a connection gets its own slot and the node it named as
    // its peer slot; a datagram with the prefix goes to the owner of its peer slot without it.
    class ForwardingRelay
    {
    public:
        ForwardingRelay() : m_Socket(CreateUdpSocket("127.0.0.1", 0, &m_Family)) { m_Port = GetSocketPort(m_Socket.GetDescriptor()); }
        uint16_t GetPort() const { return m_Port; }

        void Pump()
        {
            ReadDatagrams(m_Socket, [this](const uint8_t* data, int received, const sockaddr_in& from) {
                if (ReadU16(data) == 0)
                {
                    if (received == int(kRelayConnectSize) && data[2] == kRelayConnect)
                        Register(data, from);
                    return;
                }
                if (received < int(kRelayPrefixSize) + 2)
                    return;
                const uint16_t peer = ReadU16(data + 2);
                if (ReadU16(data + kRelayPrefixSize) != 0)
                    m_UserPackets.emplace_back(data, data + received);
                for (const Slot& slot : m_Slots)
                    if (slot.id == peer)
                        m_Socket.Send(data + kRelayPrefixSize, received - kRelayPrefixSize, reinterpret_cast<const sockaddr*>(&slot.address),
                                      sizeof(slot.address));
            });
        }

        // User packets that reached the relay, prefix included.
        const std::vector<std::vector<uint8_t>>& GetUserPackets() const { return m_UserPackets; }

    private:
        struct Slot
        {
            uint16_t id;
            uint16_t connection;
            sockaddr_in address;
        };

        void Register(const uint8_t* data, const sockaddr_in& from)
        {
            const uint16_t node = ReadU16(data + 23);
            const uint16_t connection = ReadU16(data + 25);
            uint16_t id = 0;
            for (const Slot& slot : m_Slots)
                if (slot.connection == connection && slot.address.sin_port == from.sin_port)
                    id = slot.id;
            if (id == 0)
            {
                id = m_NextSlot++;
                m_Slots.push_back({id, connection, from});
            }
            uint8_t answer[kRelayAnswerSize] = {0, 0, kRelayConnect, 0};
            WriteU16(answer + 4, connection);
            WriteU16(answer + 6, connection == 0 ? id : node);
            WriteU16(answer + 8, id);
            m_Socket.Send(answer, sizeof(answer), reinterpret_cast<const sockaddr*>(&from), sizeof(from));
        }

        int m_Family = 0;
        UdpSocket m_Socket;
        uint16_t m_Port = 0;
        uint16_t m_NextSlot = 21;
        std::vector<Slot> m_Slots;
        std::vector<std::vector<uint8_t>> m_UserPackets;
    };

    // The first datagram that carries the payload, and its length.
    size_t LengthOfPacketWith(const std::vector<std::vector<uint8_t>>& packets, const std::vector<uint8_t>& payload)
    {
        for (const std::vector<uint8_t>& packet : packets)
            if (std::search(packet.begin(), packet.end(), payload.begin(), payload.end()) != packet.end())
                return packet.size();
        return 0;
    }
}

namespace
{
    // The server host registers with the relay as a host of network 42 and reads its connect event.
    bool RegisterWithRelay(TestTransport& test, VirtualUserHost& server, ForwardingRelay& relay)
    {
        uint8_t error = kOk;
        server.ConnectAsNetworkHost("127.0.0.1", relay.GetPort(), 42, 1, 0, &error);
        return test.RunUntil([&]() { relay.Pump(); return server.PopRelayHostData(&error) == kConnectEvent; }, 5);
    }
}

TEST_P(TestTransport, ARelayedConnectionCarriesTheRelayPrefixOnEveryPacket)
{
    const QNETConnectionConfig config = RelayConfig();
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    ForwardingRelay relay;
    uint8_t error = kOk;
    ASSERT_TRUE(RegisterWithRelay(*this, server, relay));
    const uint16_t node = server.GetRelayHost().assignedNodeID;
    ASSERT_NE(node, 0);

    const uint16_t id = client.ConnectToNetworkPeer("127.0.0.1", relay.GetPort(), 0, 0, 42, 1.0f, 2, node, 1000000, &error);
    ASSERT_NE(id, 0);
    uint16_t atServer = 0;
    bool clientUp = false;
    ASSERT_TRUE(RunUntil([&]() {
        relay.Pump();
        for (const Received& e : Drain(server)) if (e.kind == kConnectEvent) atServer = e.connection;
        for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
        return atServer != 0 && clientUp;
    }, 5));
    char address[64];
    int port = 0;
    uint64_t network = 0;
    uint16_t peerSlot = 0;
    ASSERT_TRUE(client.GetConnectionInfo(id, address, sizeof(address), &port, &network, &peerSlot, &error));
    EXPECT_EQ(network, 42u);
    EXPECT_EQ(peerSlot, node);
    EXPECT_EQ(port, relay.GetPort());

    // The same message both ways, relayed and direct: the relayed datagram is 4 bytes longer.
    const std::vector<uint8_t> payload = {'r', 'e', 'l', 'a', 'y', 'e', 'd', '!', 1, 2};
    ASSERT_TRUE(client.Send(id, 0, payload.data(), int(payload.size()), &error));
    std::vector<uint8_t> arrived;
    ASSERT_TRUE(RunUntil([&]() {
        relay.Pump();
        for (const Received& e : Drain(server)) if (e.kind == kDataEvent) arrived = e.data;
        return !arrived.empty();
    }, 5));
    EXPECT_EQ(arrived, payload);

    VirtualUserHost& directServer = AddHost(config);
    VirtualUserHost& directClient = AddHost(config);
    LossyRelay forwarder(directServer.GetHost()->GetPort(), 0);
    const Link link = Join(*this, directServer, directClient, &forwarder);
    ASSERT_NE(link.atClient, 0);
    ASSERT_TRUE(directClient.Send(link.atClient, 0, payload.data(), int(payload.size()), &error));
    ASSERT_TRUE(RunUntil([&]() { return LengthOfPacketWith(forwarder.GetFromClient(), payload) != 0; }, 5, &forwarder));
    const size_t relayed = LengthOfPacketWith(relay.GetUserPackets(), payload);
    EXPECT_EQ(relayed, LengthOfPacketWith(forwarder.GetFromClient(), payload) + kRelayPrefixSize);
    // Every packet the relay forwarded for the client named the server's node as its peer slot.
    for (const std::vector<uint8_t>& packet : relay.GetUserPackets())
        EXPECT_TRUE(ReadU16(packet.data() + 2) == node || ReadU16(packet.data()) == node);
}

TEST_P(TestTransport, ARelayedConnectionSendsNoFasterThanItsByteRate)
{
    if (GetParam() != kSelectReactor)
        GTEST_SKIP() << "the cap does not depend on the reactor model";
    const QNETConnectionConfig config = RelayConfig();
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    ForwardingRelay relay;
    uint8_t error = kOk;
    ASSERT_TRUE(RegisterWithRelay(*this, server, relay));
    // 4000 bytes a second with a burst of one second's worth.
    const uint16_t id = client.ConnectToNetworkPeer("127.0.0.1", relay.GetPort(), 0, 0, 42, 1.0f, 2, server.GetRelayHost().assignedNodeID, 4000,
                                                    &error);
    bool serverUp = false, clientUp = false;
    ASSERT_TRUE(RunUntil([&]() {
        relay.Pump();
        for (const Received& e : Drain(server)) serverUp |= e.kind == kConnectEvent;
        for (const Received& e : Drain(client)) clientUp |= e.kind == kConnectEvent;
        return serverUp && clientUp;
    }, 5));

    // 7000 bytes: what the burst does not cover takes at least (7000 - 4000) / 4000 s.
    const std::vector<uint8_t> message(1400, 7);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(client.Send(id, 0, message.data(), int(message.size()), &error)) << i;
    int arrived = 0;
    ASSERT_TRUE(RunUntil([&]() {
        relay.Pump();
        for (const Received& e : Drain(server)) arrived += e.kind == kDataEvent;
        return arrived == 5;
    }, 10));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.7);
}

TEST_P(TestTransport, ARelayConnectionGivesUpOrIsRefusedWithItsReason)
{
    struct Case
    {
        const char* name;
        bool answer;
        uint8_t refusal;
        uint8_t error;
        const char* line;
    };
    const Case kCases[] = {
        {"no answer", false, 0, kTimeout, "Log: cannot connect to relay server after 10 attempt to address {127.0.0.1:"},
        {"a refusal", true, kNoResources, kNoResources, "Error: relay connection request for connection {1} failed with error code {4}"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        VirtualUserHost& client = AddHost(RelayConfig());
        TestRelay relay;
        TestLogCapture log;
        uint8_t error = kOk;
        const uint16_t id = client.ConnectToNetworkPeer("127.0.0.1", relay.GetPort(), 0, 0, 42, 1.0f, 2, 5, 1000, &error);
        ASSERT_EQ(id, 1);
        ASSERT_TRUE(RunUntil([&]() { relay.Pump(); return relay.Count(kRelayConnect, kRelayConnectSize) > 0; }, 5));
        if (c.answer)
            relay.Answer(c.refusal, id, 5, 9);
        std::vector<Received> events;
        ASSERT_TRUE(RunUntil([&]() {
            relay.Pump();
            for (const Received& e : Drain(client)) events.push_back(e);
            return !events.empty();
        }, 5));
        EXPECT_EQ(events[0].kind, kDisconnectEvent);
        EXPECT_EQ(events[0].error, c.error);
        EXPECT_TRUE(HasLine(log, c.line));
        if (!c.answer)
        {
            EXPECT_EQ(relay.Count(kRelayConnect, kRelayConnectSize), 9u);
        }
    }
}

// The server falls silent while a relay on the way damages what the client sends it and
// plays the server's old datagrams, damaged or whole, to the client. None of those bytes is
// the server: the client ends the connection by its own time-out whatever the relay's seed,
// and no new connection comes of them. Off until the transport tells forged datagrams from
// its peer's: today a mutated packet number with the session's identity renews the connection
// and its bytes reach the game.
TEST_P(TestTransport, DISABLED_AClientBehindAMutatingRelayEndsTheConnectionOfASilentServer)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        VirtualUserHost& server = AddHost(ReliableConfig());
        VirtualUserHost& client = AddHost(ReliableConfig());
        std::mt19937 random(seed);
        std::vector<std::vector<uint8_t>> fromServer;
        bool hostile = false;
        const auto damage = [&](std::vector<uint8_t>& datagram) {
            const unsigned roll = random() % 8;
            if (roll < 2 && !fromServer.empty())
                datagram = fromServer[random() % fromServer.size()];
            else if (roll < 7 && !datagram.empty())
                for (unsigned changes = 1 + random() % 4; changes > 0; --changes)
                    datagram[random() % datagram.size()] = static_cast<uint8_t>(random());
        };
        LossyRelay relay(server.GetHost()->GetPort(), 0, [&](std::vector<uint8_t>& datagram, bool toServer) {
            if (!toServer && fromServer.size() < 256)
                fromServer.push_back(datagram);
            if (hostile && !toServer)
                return false;
            if (hostile)
                damage(datagram);
            return true;
        });
        const Link link = Join(*this, server, client, &relay);
        ASSERT_NE(link.atClient, 0);
        // Traffic both ways on both channels first, so the relay has heard data and acknowledgements.
        uint8_t error = kOk;
        int atServer = 0, atClient = 0;
        for (uint8_t i = 0; i < 40; ++i)
        {
            const uint8_t body[] = { i, 2, 3, 4 };
            ASSERT_TRUE(client.Send(link.atClient, i % 2, body, sizeof(body), &error));
            ASSERT_TRUE(server.Send(link.atServer, i % 2, body, sizeof(body), &error));
        }
        ASSERT_TRUE(RunUntil([&]() {
            for (const Received& e : Drain(server)) atServer += e.kind == kDataEvent;
            for (const Received& e : Drain(client)) atClient += e.kind == kDataEvent;
            return atServer >= 20 && atClient >= 20;
        }, 5, &relay));
        RunUntil([] { return false; }, 0.2, &relay);
        Drain(client);

        hostile = true;
        const auto fellSilent = std::chrono::steady_clock::now();
        const auto since = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fellSilent).count(); };
        bool lost = false;
        int connects = 0, messages = 0;
        const QNETConnectionConfig config = ReliableConfig();
        while (!lost && since() < config.DisconnectTimeout + 5000)
        {
            const uint8_t body[] = { 9, 9, 9, 9 };
            client.Send(link.atClient, 1, body, sizeof(body), &error);
            std::vector<uint8_t> played = fromServer[random() % fromServer.size()];
            damage(played);
            relay.SendToClient(played);
            RunUntil([&]() {
                for (const Received& e : Drain(client))
                {
                    lost |= e.kind == kDisconnectEvent && e.connection == link.atClient;
                    connects += e.kind == kConnectEvent;
                    messages += e.kind == kDataEvent;
                }
                return lost;
            }, 0.01, &relay);
        }
        RecordProperty("seed" + std::to_string(seed) + "EndedAfterMs", lost ? int(since()) : -1);
        RecordProperty("seed" + std::to_string(seed) + "Messages", messages);
        EXPECT_TRUE(lost) << "the client still counts the connection alive " << since() << " ms after the server fell silent";
        EXPECT_EQ(connects, 0);
        RemoveHost(client);
        RemoveHost(server);
    }
}

INSTANTIATE_TEST_SUITE_P(ReactorModels, TestTransport, ::testing::Values(int(kPollReactor), int(kSelectReactor), int(kFixRateReactor)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == kPollReactor ? "Poll" : info.param == kSelectReactor ? "Select" : "FixRate");
                         });

TEST_P(TestTransport, RelayAnswersAndDisconnectsOfTheWrongLengthAreReportedAsMalformed)
{
    const EveryLineSaid everyLine;
    VirtualUserHost& host = AddHost(QNETConnectionConfig());
    int family = 0;
    UdpSocket stranger(CreateUdpSocket("127.0.0.1", 0, &family));
    sockaddr_storage to = {};
    const int length = PrepareUDPAddress("127.0.0.1", host.GetHost()->GetPort(), reinterpret_cast<sockaddr*>(&to), sizeof(to), AF_INET);
    ASSERT_GT(length, 0);
    struct Case
    {
        uint8_t type;
        size_t size;
        const char* line;
    };
    const Case kCases[] = {
        { kRelayDisconnect, kRelayDisconnectFromRelaySize + 1, "Log: malformed disconnection packet from relay come in\n" },
        { kRelayDisconnect, 16, "Log: malformed disconnection packet from relay come in\n" },
        { kRelayConnect, kRelayAnswerSize + 1, "Log: malformed connection packet from relay come in\n" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.size);
        TestLogCapture log;
        std::vector<uint8_t> packet(c.size, 0);
        packet[2] = c.type;
        stranger.Send(packet.data(), packet.size(), reinterpret_cast<const sockaddr*>(&to), socklen_t(length));
        EXPECT_TRUE(RunUntil([&]() {
            for (const std::string& line : log.ConsoleLines())
                if (line == c.line)
                    return true;
            return false;
        }, 5));
    }
}

TEST_P(TestTransport, NothingIsReceivedWhileAMulticastIsBeingSent)
{
    AllowLogged provoked1(LogType_Error, "Previous multicast sending has not finished yet");
    QNETConnectionConfig config;
    config.AddChannel(kQNETReliable);
    config.MinUpdateTimeout = 20;
    VirtualUserHost& server = AddHost(config);
    VirtualUserHost& client = AddHost(config);
    const Link link = Join(*this, server, client);
    ASSERT_NE(link.atServer, 0);
    uint8_t error = kOk;
    const uint8_t hello[5] = { 'h', 'e', 'l', 'l', 'o' };
    ASSERT_TRUE(client.Send(link.atClient, 0, hello, sizeof(hello), &error));
    ASSERT_TRUE(server.StartSendMulticast(0, hello, sizeof(hello), &error));
    RunUntil([]() { return false; }, 0.3);

    TestLogCapture log;
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint8_t buffer[64];
    size_t size = 0;
    error = kOk;
    EXPECT_EQ(server.PopData(&connection, &channel, buffer, sizeof(buffer), &size, &error), kNothing);
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_TRUE(HasLine(log, "Previous multicast sending has not finished yet"));

    // The message waits for the end of the multicast.
    ASSERT_TRUE(server.FinishSendMulticast(&error));
    std::vector<Received> got;
    ASSERT_TRUE(RunUntil([&]() { for (const Received& e : Drain(server)) got.push_back(e); return !got.empty(); }, 5));
    EXPECT_EQ(got[0].kind, kDataEvent);
    EXPECT_EQ(got[0].data, std::vector<uint8_t>(hello, hello + sizeof(hello)));
}

// With the host's outgoing events nearly used up, a state sent on a channel with no state
// waiting can take its own event but not the notice that announces it. Each send is then
// either queued, and the server gets it, or refused with error 4 and the line saying why;
// none is accepted and lost. Pool sizes of both parities meet that last free event.
TEST_P(TestTransport, AStateWhoseNoticeCannotBeQueuedIsRefusedNotLost)
{
    AllowLogged provoked1(LogType_Error, "No free outgoing events for connectionId {1}, channelId {3}");
    AllowLogged provoked2(LogType_Error, "No free outgoing events for connectionId {1}, channelId {4}");
    AllowLogged provoked3(LogType_Error, "No free outgoing events for connectionId {1}, channelId {5}");
    AllowLogged provoked4(LogType_Error, "No free outgoing events for connectionId {1}, channelId {6}");
    AllowLogged provoked5(LogType_Error, "No free outgoing events for connectionId {1}, channelId {7}");
    AllowLogged provoked6(LogType_Error, "no free events for message ({1} refused since the last report)");
    AllowLogged provoked7(LogType_Error, "no free events for message ({3} refused since the last report)");
    if (Threaded())
        GTEST_SKIP() << "only the poll model leaves the events in use between sends";
    const uint8_t kStateChannels = 8;
    for (const bool multicast : { false, true })
        for (const uint16_t pool : { uint16_t(7), uint16_t(8) })
        {
            SCOPED_TRACE(testing::Message() << (multicast ? "SendMulticast" : "Send") << ", pool " << pool);
            QNETConnectionConfig config;
            for (uint8_t i = 0; i < kStateChannels; ++i)
                config.AddChannel(kQNETStateUpdate);
            QNETHostTopology topology(config, 4);
            topology.SentMessagePoolSize = pool;
            VirtualUserHost& server = AddHost(config);
            VirtualUserHost& client = AddHost(topology);
            const Link link = Join(*this, server, client);
            ASSERT_NE(link.atClient, 0);

            TestLogCapture log;
            std::set<uint8_t> accepted;
            int refused = 0;
            for (uint8_t channel = 0; channel < kStateChannels; ++channel)
            {
                const uint8_t state = uint8_t(100 + channel);
                uint8_t error = kOk;
                bool sent = false;
                if (!multicast)
                    sent = client.Send(link.atClient, channel, &state, 1, &error);
                else
                {
                    ASSERT_TRUE(client.StartSendMulticast(channel, &state, 1, &error));
                    sent = client.SendMulticast(link.atClient, &error);
                    uint8_t finished = kOk;
                    EXPECT_TRUE(client.FinishSendMulticast(&finished));
                }
                if (sent)
                {
                    EXPECT_EQ(error, kOk) << int(channel);
                    accepted.insert(state);
                }
                else
                {
                    EXPECT_EQ(error, kNoResources) << int(channel);
                    ++refused;
                }
            }
            EXPECT_GT(refused, 0) << "the pool ran out";
            // A multicast may be refused by its count of free events before it takes any.
            const std::string line = "No free outgoing events for connectionId {" + std::to_string(link.atClient) + "}";
            const std::vector<std::string> messages = log.Messages();
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
                return m.find(line) == 0 || (multicast && m.find("no free events for message") == 0);
            })) << "the refusal's line";

            std::set<uint8_t> arrived;
            RunUntil([&]() {
                for (const Received& e : Drain(server))
                    if (e.kind == kDataEvent && e.data.size() == 1)
                        arrived.insert(e.data[0]);
                return arrived.size() >= accepted.size();
            }, 2);
            EXPECT_EQ(arrived, accepted) << "every accepted state arrives";
            // Ended while the log is held: the refusals not yet said are said as a host ends.
            RemoveHost(client);
            RemoveHost(server);
        }
}

// Every connection takes its packet counter and session ID from the one random source when it
// is reset: the network thread resets the connections it closes while the main thread makes
// new hosts, whose connections are reset too. Run under the thread checker, they share it safely.
TEST_P(TestTransport, HostsMadeWhileAnotherClosesConnectionsDrawTheirIdentitiesSafely)
{
    if (!Threaded())
        GTEST_SKIP() << "needs the network thread";
    QNETConnectionConfig config = ReliableConfig();
    config.ConnectTimeout = 10;
    config.MaxConnectionAttempt = 2;
    VirtualUserHost& client = AddHost(config, 8);
    int family = 0;
    UdpSocket silent(CreateUdpSocket("127.0.0.1", 0, &family));
    const uint16_t port = GetSocketPort(silent.GetDescriptor());
    uint8_t error = kOk;
    int given = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Unanswered, these give up on the network thread while the next host is made.
        for (int i = 0; i < 4; ++i)
            ASSERT_NE(client.Connect("127.0.0.1", port, 0, &error), 0);
        for (int i = 0; i < 3; ++i)
            AddHost(config, 8);
        ASSERT_TRUE(RunUntil([&]() {
            for (const Received& e : Drain(client))
                given += e.kind == kDisconnectEvent;
            return given == 4 * (round + 1);
        }, 5));
    }
}
