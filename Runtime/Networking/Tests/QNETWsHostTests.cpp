#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"
#include "Runtime/Testing/LogCapture.h"

using namespace QNET;

namespace
{
    // A WebSocket client written against the wire: it can stay silent, skip pongs
    // and send frames no well-behaved client would.
    class RawWsClient
    {
    public:
        struct Frame
        {
            uint8_t opcode;
            std::vector<uint8_t> payload;
        };

        explicit RawWsClient(uint16_t port)
        {
            m_Socket = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_Connected = connect(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            const int one = 1;
            setsockopt(m_Socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            fcntl(m_Socket, F_SETFL, fcntl(m_Socket, F_GETFL) | O_NONBLOCK);
            const std::string request =
                "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: orlimgame\r\n\r\n";
            if (m_Connected)
                m_Connected = send(m_Socket, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
        }
        ~RawWsClient()
        {
            if (m_Socket >= 0)
                close(m_Socket);
        }
        void Close()
        {
            close(m_Socket);
            m_Socket = -1;
        }

        // Reads what has arrived: the handshake answer, then frames. Pings are answered when asked.
        void Pump()
        {
            if (m_Socket < 0)
                return;
            uint8_t data[4096];
            for (;;)
            {
                const ssize_t received = recv(m_Socket, data, sizeof(data), 0);
                if (received == 0)
                {
                    m_PeerClosed = true;
                    break;
                }
                if (received < 0)
                    break;
                m_Input.insert(m_Input.end(), data, data + received);
            }
            if (!m_Upgraded)
            {
                const std::string text(m_Input.begin(), m_Input.end());
                const size_t end = text.find("\r\n\r\n");
                if (end == std::string::npos)
                    return;
                m_Answer = text.substr(0, end);
                m_Upgraded = m_Answer.find(" 101 ") != std::string::npos;
                m_Input.erase(m_Input.begin(), m_Input.begin() + end + 4);
            }
            while (m_Input.size() >= 2)
            {
                size_t length = m_Input[1] & 0x7F;
                size_t head = 2;
                if (length == 126)
                {
                    if (m_Input.size() < 4)
                        break;
                    length = (size_t(m_Input[2]) << 8) | m_Input[3];
                    head = 4;
                }
                if (m_Input.size() < head + length)
                    break;
                Frame frame{ uint8_t(m_Input[0] & 0x0F), std::vector<uint8_t>(m_Input.begin() + head, m_Input.begin() + head + length) };
                m_Input.erase(m_Input.begin(), m_Input.begin() + head + length);
                if (frame.opcode == 0x9)
                {
                    ++m_Pings;
                    if (m_AnswerPings)
                        SendFrame(0x8A, frame.payload);
                    continue;
                }
                m_Frames.push_back(frame);
            }
        }

        // first: FIN bit and opcode. Client frames are masked.
        void SendFrame(uint8_t first, const std::vector<uint8_t>& payload)
        {
            std::vector<uint8_t> frame = { first };
            if (payload.size() < 126)
                frame.push_back(uint8_t(0x80 | payload.size()));
            else
            {
                frame.push_back(0x80 | 126);
                frame.push_back(uint8_t(payload.size() >> 8));
                frame.push_back(uint8_t(payload.size()));
            }
            const uint8_t mask[4] = { 0x12, 0x34, 0x56, 0x78 };
            frame.insert(frame.end(), mask, mask + 4);
            for (size_t i = 0; i < payload.size(); ++i)
                frame.push_back(payload[i] ^ mask[i % 4]);
            send(m_Socket, frame.data(), frame.size(), MSG_NOSIGNAL);
        }
        void SendBinary(const std::vector<uint8_t>& payload) { SendFrame(0x82, payload); }

        bool IsConnected() const { return m_Connected; }
        bool IsUpgraded() const { return m_Upgraded; }
        bool PeerClosed() const { return m_PeerClosed; }
        const std::string& GetAnswer() const { return m_Answer; }
        std::vector<Frame>& Frames() { return m_Frames; }
        int GetPings() const { return m_Pings; }
        void SetAnswerPings(bool answer) { m_AnswerPings = answer; }

    private:
        int m_Socket = -1;
        bool m_Connected = false;
        bool m_Upgraded = false;
        bool m_PeerClosed = false;
        bool m_AnswerPings = true;
        int m_Pings = 0;
        std::string m_Answer;
        std::vector<uint8_t> m_Input;
        std::vector<Frame> m_Frames;
    };

    struct WsEvent
    {
        int kind;
        uint16_t connection;
        uint8_t channel;
        std::vector<uint8_t> data;
        uint8_t error;
    };

    struct TestWsHost : ::testing::Test
    {
        void SetUp() override
        {
            QNETGlobalProfile profile;
            GlobalConfig::Init(profile);
            buses.reset(new CommunicationBuses(*GlobalConfig::Get()));
        }
        void TearDown() override
        {
            host.reset();
            buses.reset();
            GlobalConfig::Cleanup();
        }

        VirtualWsUserHost& MakeHost(uint16_t maxConnections, uint32_t pingTimeout = 500, uint32_t disconnectTimeout = 2000)
        {
            QNETConnectionConfig config;
            config.AddChannel(kQNETReliable);
            config.PingTimeout = pingTimeout;
            config.DisconnectTimeout = disconnectTimeout;
            QNETHostTopology topology(config, maxConnections);
            host.reset(new VirtualWsUserHost(topology, *buses));
            EXPECT_TRUE(host->Init("127.0.0.1", 0));
            EXPECT_NE(host->GetPort(), 0);
            return *host;
        }

        // Services the host on this thread, as the poll model does.
        bool RunUntil(const std::function<bool()>& done, double seconds, std::vector<RawWsClient*> clients = {})
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                host->Update();
                for (RawWsClient* client : clients)
                    client->Pump();
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }

        std::vector<WsEvent> Drain()
        {
            std::vector<WsEvent> events;
            for (;;)
            {
                WsEvent event = {};
                uint8_t buffer[2048];
                size_t size = 0;
                uint8_t error = kOk;
                event.kind = host->PopData(&event.connection, &event.channel, buffer, sizeof(buffer), &size, &error);
                if (event.kind == kNothing)
                    return events;
                event.error = error;
                event.data.assign(buffer, buffer + size);
                events.push_back(event);
            }
        }

        // Connects the client and returns the ID its connect event names.
        uint16_t Join(RawWsClient& client)
        {
            uint16_t id = 0;
            RunUntil([&]() {
                for (const WsEvent& e : Drain())
                    if (e.kind == kConnectEvent)
                        id = e.connection;
                return id != 0;
            }, 5, { &client });
            return id;
        }

        std::unique_ptr<CommunicationBuses> buses;
        std::unique_ptr<VirtualWsUserHost> host;
    };
}

TEST_F(TestWsHost, EachBinaryFrameIsOneMessageLedByItsChannel)
{
    VirtualWsUserHost& ws = MakeHost(4);
    EXPECT_EQ(ws.GetId(), 65534);
    RawWsClient client(ws.GetPort());
    ASSERT_TRUE(client.IsConnected());
    const uint16_t id = Join(client);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(client.IsUpgraded());
    EXPECT_NE(client.GetAnswer().find("orlimgame"), std::string::npos);

    client.SendBinary({ 2, 'h', 'i' });
    client.SendBinary({ 5 });
    std::vector<WsEvent> events;
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return events.size() >= 2; }, 5, { &client }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, kDataEvent);
    EXPECT_EQ(events[0].connection, id);
    EXPECT_EQ(events[0].channel, 2);
    EXPECT_EQ(events[0].data, (std::vector<uint8_t>{ 'h', 'i' }));
    // A frame of the channel byte alone is an empty message.
    EXPECT_EQ(events[1].kind, kDataEvent);
    EXPECT_EQ(events[1].channel, 5);
    EXPECT_TRUE(events[1].data.empty());

    // Too small a buffer keeps the message for the next read.
    client.SendBinary({ 1, 'a', 'b', 'c', 'd' });
    uint8_t small[2], large[8];
    size_t size = 0;
    uint16_t from = 0;
    uint8_t channel = 0, error = kOk;
    int kind = kNothing;
    ASSERT_TRUE(RunUntil([&]() { error = kOk; kind = ws.PopData(&from, &channel, small, sizeof(small), &size, &error); return kind != kNothing; }, 5,
                         { &client }));
    EXPECT_EQ(kind, kDataEvent);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(error, kMessageToLong);
    error = kOk;
    EXPECT_EQ(ws.PopData(&from, &channel, large, sizeof(large), &size, &error), kDataEvent);
    EXPECT_EQ(error, kOk);
    EXPECT_EQ(channel, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(large), size), "abcd");

    // The other way: one binary frame, the channel byte first.
    ASSERT_TRUE(ws.Send(id, 3, "xyz", 3, &error));
    ASSERT_TRUE(RunUntil([&]() { return !client.Frames().empty(); }, 5, { &client }));
    EXPECT_EQ(client.Frames()[0].opcode, 0x2);
    EXPECT_EQ(client.Frames()[0].payload, (std::vector<uint8_t>{ 3, 'x', 'y', 'z' }));
    EXPECT_FALSE(ws.Send(id + 1, 3, "xyz", 3, &error));
    EXPECT_EQ(error, kWrongConnection);
    EXPECT_FALSE(ws.Send(0, 3, "xyz", 3, &error));
    EXPECT_EQ(error, kWrongConnection);

    // The host ends the connection: the peer sees it close, the script a disconnect.
    ASSERT_TRUE(ws.Disconnect(id, &error));
    EXPECT_FALSE(ws.Disconnect(id, &error));
    EXPECT_EQ(error, kWrongOperation);
    std::vector<WsEvent> closing;
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) closing.push_back(e); return !closing.empty() && client.PeerClosed(); }, 5,
                         { &client }));
    EXPECT_EQ(closing[0].kind, kDisconnectEvent);
    EXPECT_EQ(closing[0].connection, id);
    EXPECT_EQ(ws.GetConnectionState(id), uint32_t(kConnectionFree));
}

TEST_F(TestWsHost, BadFramesAreDroppedWithALoggedLine)
{
    VirtualWsUserHost& ws = MakeHost(4);
    RawWsClient client(ws.GetPort());
    const uint16_t id = Join(client);
    ASSERT_NE(id, 0);
    struct Case { const char* name; uint8_t first; std::vector<uint8_t> payload; };
    const Case kCases[] = {
        { "a text frame", 0x81, { 1, 'h', 'i' } },
        { "a first fragment", 0x02, { 1, 'h' } },
        { "an empty binary frame", 0x82, {} },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        TestLogCapture log;
        client.SendFrame(c.first, c.payload);
        if (c.first == 0x02)
            client.SendFrame(0x80, { 'i' });   // its continuation
        // A good frame after it shows the bad one was read and passed over.
        client.SendBinary({ 7, 'o', 'k' });
        std::vector<WsEvent> events;
        ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5, { &client }));
        RunUntil([]() { return false; }, 0.02, { &client });
        for (const WsEvent& e : Drain())
            events.push_back(e);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].channel, 7);
        EXPECT_EQ(events[0].data, (std::vector<uint8_t>{ 'o', 'k' }));
        bool logged = false;
        for (const std::string& line : log.Messages())
            logged |= line.find("Malformed WebSocket frame") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    EXPECT_EQ(ws.GetConnectionState(id), uint32_t(kConnectionConnected));
}

TEST_F(TestWsHost, TheConnectionMaximumRefusesTheLastPeerAndIDsComeBack)
{
    VirtualWsUserHost& ws = MakeHost(4);
    std::vector<std::unique_ptr<RawWsClient>> clients;
    std::vector<uint16_t> ids;
    for (int i = 0; i < 3; ++i)
    {
        clients.emplace_back(new RawWsClient(ws.GetPort()));
        ids.push_back(Join(*clients.back()));
        ASSERT_NE(ids.back(), 0) << i;
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{ 1, 2, 3 }));
    RawWsClient fourth(ws.GetPort());
    std::vector<RawWsClient*> all = { clients[0].get(), clients[1].get(), clients[2].get(), &fourth };
    ASSERT_TRUE(RunUntil([&]() { return fourth.PeerClosed(); }, 5, all));
    EXPECT_TRUE(Drain().empty());

    // The first peer leaves; once the script read that, its ID serves the next peer.
    clients[0]->Close();
    std::vector<WsEvent> events;
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5,
                         { clients[1].get(), clients[2].get() }));
    EXPECT_EQ(events[0].kind, kDisconnectEvent);
    EXPECT_EQ(events[0].connection, 1);
    RawWsClient again(ws.GetPort());
    EXPECT_EQ(Join(again), 1);
}

TEST_F(TestWsHost, ThePingWheelDisconnectsOnlySilentPeers)
{
    // Pings every 20 ms; silence beyond 100 ms ends a connection.
    VirtualWsUserHost& ws = MakeHost(4, 20, 100);
    RawWsClient answering(ws.GetPort());
    const uint16_t kept = Join(answering);
    RawWsClient silent(ws.GetPort());
    silent.SetAnswerPings(false);
    const uint16_t dropped = Join(silent);
    ASSERT_NE(kept, 0);
    ASSERT_NE(dropped, 0);
    std::vector<WsEvent> events;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5, { &answering, &silent }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kDisconnectEvent);
    EXPECT_EQ(events[0].connection, dropped);
    EXPECT_GT(silent.GetPings(), 0);
    ASSERT_TRUE(RunUntil([&]() { return silent.PeerClosed(); }, 5, { &answering, &silent }));

    // The answering peer outlives several disconnect time-outs.
    RunUntil([]() { return false; }, 0.35, { &answering });
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ws.GetConnectionState(kept), uint32_t(kConnectionConnected));
    EXPECT_GT(answering.GetPings(), 5);
}

TEST_F(TestWsHost, MessagesCrossBetweenTheServicingAndTheMainThread)
{
    VirtualWsUserHost& ws = MakeHost(4);
    std::atomic<bool> stop{false};
    std::thread servicing([&]() {
        while (!stop.load())
        {
            ws.Update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    RawWsClient client(ws.GetPort());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    uint16_t id = 0;
    std::vector<WsEvent> received;
    while (std::chrono::steady_clock::now() < end && received.size() < 50)
    {
        client.Pump();
        for (const WsEvent& e : Drain())
        {
            if (e.kind == kConnectEvent)
            {
                id = e.connection;
                for (uint8_t i = 0; i < 50; ++i)
                    client.SendBinary({ 1, i });
            }
            else if (e.kind == kDataEvent)
            {
                received.push_back(e);
                uint8_t error = kOk;
                EXPECT_TRUE(ws.Send(id, 2, e.data.data(), e.data.size(), &error));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    while (std::chrono::steady_clock::now() < end && client.Frames().size() < 50)
    {
        client.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    servicing.join();
    ASSERT_EQ(received.size(), 50u);
    ASSERT_EQ(client.Frames().size(), 50u);
    for (uint8_t i = 0; i < 50; ++i)
    {
        EXPECT_EQ(received[i].data, std::vector<uint8_t>{ i });
        EXPECT_EQ(client.Frames()[i].payload, (std::vector<uint8_t>{ 2, i }));
    }
}
