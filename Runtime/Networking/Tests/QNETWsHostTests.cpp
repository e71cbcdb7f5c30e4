/*
 * Exercises the WebSocket host over real loopback connections, from the upgrade to the closed
 * socket. The fixture creates the global configuration, the buses and a host on a free port;
 * RunUntil then alternates between servicing the host and pumping the clients, while Drain
 * collects what the script side would read. Nothing moves unless the host is updated, so most
 * tests wait inside RunUntil with a condition that drains events as it goes. One test services the
 * host on a second thread, one uses a Python client in a child process, and one runs itself again
 * without the WebSocket library.
 */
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"
#include "Runtime/Networking/Tests/RawWsClient.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/UnloadableLibrary.h"

using namespace QNET;

namespace
{
    // One result of PopData. The channel byte that leads a frame is in channel and no longer in
    // data.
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
            // The buses are built from the global configuration, so Init has to come first.
            GlobalConfig::Init(profile);
            buses.reset(new CommunicationBuses(*GlobalConfig::Get()));
        }
        void TearDown() override
        {
            // The host was given a reference to the buses, so it goes before them, and the
            // configuration they were built from goes last.
            host.reset();
            buses.reset();
            GlobalConfig::Cleanup();
        }

        VirtualWsUserHost& MakeHost(uint16_t maxConnections, uint32_t pingTimeout = 500, uint32_t disconnectTimeout = 2000)
        {
            QNETConnectionConfig config;
            // One channel is configured, yet the tests send on 2, 5 and 7 and get those numbers
            // back: the tests treat the channel byte as data and not as an index into this list.
            config.AddChannel(kQNETReliable);
            config.PingTimeout = pingTimeout;
            config.DisconnectTimeout = disconnectTimeout;
            QNETHostTopology topology(config, maxConnections);
            host.reset(new VirtualWsUserHost(topology, *buses));
            // Port 0 lets the system pick a free port, so parallel runs do not collide; the
            // clients ask GetPort for it. The checks are EXPECT because ASSERT cannot be used in a
            // function that returns a value.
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
                // One round is host, clients, then the condition. A client left out of the list is
                // not pumped and neither reads nor answers. A condition that returns false
                // throughout turns the call into servicing for a fixed time.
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
                // PopData reports the full size even if the buffer is too small, so messages read
                // through Drain have to fit in here. The largest one the tests have delivered is
                // 1000 bytes.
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
            // The condition consumes events while it waits: anything other than a connect event
            // that arrives during Join is dropped. A result of 0 means that no connection came up
            // within 5 seconds, as 0 is not a valid connection ID.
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
    // The answer to the upgrade request has to name the subprotocol that the host speaks.
    EXPECT_NE(client.GetAnswer().find("orlimgame"), std::string::npos);

    client.SendBinary({ 2, 'h', 'i' });
    client.SendBinary({ 5 });
    std::vector<WsEvent> events;
    // The lambda must keep what Drain returns, since an event is gone from the host once it has
    // been read. The two frames may arrive in different rounds.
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
    // PopData is called directly because Drain's buffer would be large enough. error is reset for
    // each poll, so the value checked below belongs to the read that ended the wait.
    ASSERT_TRUE(RunUntil([&]() { error = kOk; kind = ws.PopData(&from, &channel, small, sizeof(small), &size, &error); return kind != kNothing; }, 5,
                         { &client }));
    EXPECT_EQ(kind, kDataEvent);
    // The size is that of the whole message, 4, not the 2 bytes of the buffer, so a caller knows
    // how much room the next read needs.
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
    // Neither an ID without a peer nor 0 can be sent to; both are reported as a wrong connection.
    EXPECT_FALSE(ws.Send(id + 1, 3, "xyz", 3, &error));
    EXPECT_EQ(error, kWrongConnection);
    EXPECT_FALSE(ws.Send(0, 3, "xyz", 3, &error));
    EXPECT_EQ(error, kWrongConnection);

    // The host ends the connection: the peer sees it close, the script a disconnect.
    ASSERT_TRUE(ws.Disconnect(id, &error));
    // The connection is already being closed, so a second request is a wrong operation and not a
    // wrong connection.
    EXPECT_FALSE(ws.Disconnect(id, &error));
    EXPECT_EQ(error, kWrongOperation);
    std::vector<WsEvent> closing;
    // Both sides have to be seen: the event read by the script and the socket closed at the peer.
    // After that the ID is free.
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) closing.push_back(e); return !closing.empty() && client.PeerClosed(); }, 5,
                         { &client }));
    EXPECT_EQ(closing[0].kind, kDisconnectEvent);
    EXPECT_EQ(closing[0].connection, id);
    EXPECT_EQ(ws.GetConnectionState(id), uint32_t(kConnectionFree));
}

TEST_F(TestWsHost, BadFramesAreDroppedWithALoggedLine)
{
    // The number in braces is the payload length: 0 for the empty frame, 2 for the first fragment,
    // 3 for the text frame.
    ExpectLogged provoked1(LogType_Error, "Malformed WebSocket frame of {0} bytes dropped");
    ExpectLogged provoked2(LogType_Error, "Malformed WebSocket frame of {2} bytes dropped");
    ExpectLogged provoked3(LogType_Error, "Malformed WebSocket frame of {3} bytes dropped");
    VirtualWsUserHost& ws = MakeHost(4);
    RawWsClient client(ws.GetPort());
    const uint16_t id = Join(client);
    ASSERT_NE(id, 0);
    struct Case { const char* name; uint8_t first; std::vector<uint8_t> payload; };
    // In the first byte 0x80 marks a final frame, and the low four bits give the kind: 1 text, 2
    // binary, 0 continuation. So 0x81 is the wrong kind, 0x02 is binary but not final, and 0x82 is
    // right but lacks the channel byte.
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
        // Twenty more milliseconds give a surplus event time to show up before the count is
        // checked.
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
    // The three bad frames cost their messages, not the connection.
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
    // A maximum of 4 leaves room for three peers, numbered from 1.
    EXPECT_EQ(ids, (std::vector<uint16_t>{ 1, 2, 3 }));
    RawWsClient fourth(ws.GetPort());
    std::vector<RawWsClient*> all = { clients[0].get(), clients[1].get(), clients[2].get(), &fourth };
    // The fourth peer reaches the port but is closed again, and the script hears nothing of it.
    // The other clients are pumped along so that they stay in service.
    ASSERT_TRUE(RunUntil([&]() { return fourth.PeerClosed(); }, 5, all));
    EXPECT_TRUE(Drain().empty());

    // The first peer leaves; once the script read that, its ID serves the next peer.
    clients[0]->Close();
    std::vector<WsEvent> events;
    // Reading the disconnect event is what releases ID 1, so the new client must not be created
    // before this wait is over. The closed client is left out of the list.
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5,
                         { clients[1].get(), clients[2].get() }));
    EXPECT_EQ(events[0].kind, kDisconnectEvent);
    EXPECT_EQ(events[0].connection, 1);
    RawWsClient again(ws.GetPort());
    EXPECT_EQ(Join(again), 1);
}

TEST_F(TestWsHost, ThePingWheelDisconnectsOnlySilentPeers)
{
    // Pings every 20 ms; silence beyond 300 ms ends a connection (room for a loaded machine
    // that leaves the answering peer unserviced for a while).
    VirtualWsUserHost& ws = MakeHost(4, 20, 300);
    RawWsClient answering(ws.GetPort());
    const uint16_t kept = Join(answering);
    RawWsClient silent(ws.GetPort());
    silent.SetAnswerPings(false);
    // Join pumps only the client it is given, so the answering peer cannot reply to pings until
    // this returns. That time has to stay below the 300 ms limit.
    const uint16_t dropped = Join(silent);
    ASSERT_NE(kept, 0);
    ASSERT_NE(dropped, 0);
    std::vector<WsEvent> events;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5, { &answering, &silent }));
    // The silence began before start was taken, since the peer's last bytes arrived during Join.
    // The measured time can therefore fall short of 300 ms, and 240 leaves room for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(240));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, kDisconnectEvent);
    EXPECT_EQ(events[0].connection, dropped);
    // The silent peer did receive pings, so it was dropped for not answering them and not for want
    // of being asked.
    EXPECT_GT(silent.GetPings(), 0);
    ASSERT_TRUE(RunUntil([&]() { return silent.PeerClosed(); }, 5, { &answering, &silent }));

    // The answering peer outlives several disconnect time-outs.
    RunUntil([]() { return false; }, 1.0, { &answering });
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ws.GetConnectionState(kept), uint32_t(kConnectionConnected));
    EXPECT_GT(answering.GetPings(), 5);
}

TEST_F(TestWsHost, MessagesCrossBetweenTheServicingAndTheMainThread)
{
    VirtualWsUserHost& ws = MakeHost(4);
    std::atomic<bool> stop{false};
    // This thread does nothing but Update, while the main thread reads and sends. Join and
    // RunUntil are not used in this test, because they would call Update from the main thread as
    // well.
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
                // The client sends only after the connect event, so id is known before the first
                // data event has to be echoed.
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
    // The second loop shares the deadline of the first, so the two together take no more than 5
    // seconds.
    while (std::chrono::steady_clock::now() < end && client.Frames().size() < 50)
    {
        client.Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The thread has to be joined before the first ASSERT. A failed ASSERT leaves the function,
    // and destroying a running std::thread ends the process; the fixture would also delete the
    // host under it.
    stop.store(true);
    servicing.join();
    ASSERT_EQ(received.size(), 50u);
    ASSERT_EQ(client.Frames().size(), 50u);
    for (uint8_t i = 0; i < 50; ++i)
    {
        // Order is checked in both directions: message i has to be the i-th received, and its echo
        // on channel 2 the i-th frame at the client.
        EXPECT_EQ(received[i].data, std::vector<uint8_t>{ i });
        EXPECT_EQ(client.Frames()[i].payload, (std::vector<uint8_t>{ 2, i }));
    }
}

TEST_F(TestWsHost, AMessageTooLongForTheHostIsOneLineAndTheConnectionGoesOn)
{
    ExpectLogged provoked1(LogType_Error, "} bytes is too long, dropped");
    VirtualWsUserHost& ws = MakeHost(4);
    struct Case { const char* name; uint64_t announced; size_t sent; const char* line; };
    // The announced length includes the channel byte and the logged one does not: 1048577 is
    // logged as 1048576, and 2^40 as 1099511627775. The second row sends just 256 KiB of what it
    // announces.
    const Case kCases[] = {
        // Well formed, sent whole: libwebsockets hands it over in 4 KiB pieces.
        { "a 1 MiB binary message", (1u << 20) + 1, (1u << 20) + 1, "WebSocket message of {1048576} bytes is too long, dropped" },
        // Announced, never sent whole.
        { "2^40 announced bytes", 1ull << 40, 1u << 18, "WebSocket message of {1099511627775} bytes is too long, dropped" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        RawWsClient client(ws.GetPort());
        const uint16_t id = Join(client);
        ASSERT_NE(id, 0);
        TestLogCapture log;
        std::vector<uint8_t> payload(c.sent, 0xAB);
        payload[0] = 4;
        client.SendAnnouncedFrame(0x82, c.announced, payload);
        // The payload can be larger than the socket buffers, so the client has to keep flushing
        // while the host reads from the other end.
        ASSERT_TRUE(RunUntil([&]() { return client.Flush(); }, 10, { &client }));
        const bool whole = c.sent == c.announced;
        // After the incomplete message any further bytes would still count as part of it, so a
        // following good frame makes sense only in the first row.
        if (whole)
            client.SendBinary({ 7, 'o', 'k' });
        std::vector<WsEvent> events;
        // The incomplete row has no event to wait for; it runs for the full 0.3 seconds to show
        // that nothing is delivered.
        RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return whole && !events.empty(); }, whole ? 5 : 0.3, { &client });
        size_t lines = 0;
        for (const std::string& line : log.Messages())
        {
            ++lines;
            EXPECT_NE(line.find(c.line), std::string::npos) << line;
        }
        // The host receives the message in many pieces, and the dropped message must not be logged
        // once for each of them.
        EXPECT_EQ(lines, 1u) << "one line for one message";
        if (whole)
        {
            ASSERT_EQ(events.size(), 1u) << "the message after it arrives";
            EXPECT_EQ(events[0].channel, 7);
            EXPECT_EQ(events[0].data, (std::vector<uint8_t>{ 'o', 'k' }));
            EXPECT_EQ(ws.GetConnectionState(id), uint32_t(kConnectionConnected));
        }
        else
            EXPECT_TRUE(events.empty());
        client.Close();
        // The host serves both rows. Waiting until the connection is free keeps its disconnect
        // event out of the next row, and Drain reads that event.
        RunUntil([&]() { Drain(); return ws.GetConnectionState(id) == uint32_t(kConnectionFree); }, 5);
    }
}

TEST_F(TestWsHost, AMessageThatArrivesInPiecesIsDeliveredWhole)
{
    VirtualWsUserHost& ws = MakeHost(4);
    RawWsClient client(ws.GetPort());
    ASSERT_NE(Join(client), 0);
    // The size is limited by what a received message buffer can hold, so this message is never
    // refused as too long. The channel byte comes on top.
    const size_t size = std::min<size_t>(1000, buses->receivedMessages.GetPayloadCapacity());
    std::vector<uint8_t> payload(size + 1);
    payload[0] = 6;
    // The values step by 7 modulo 256 and repeat only after 256 bytes, so a piece that is lost,
    // doubled or misplaced shows in the comparison.
    for (size_t i = 1; i < payload.size(); ++i)
        payload[i] = uint8_t(i * 7);
    const std::vector<uint8_t> frame = RawWsClient::MakeFrame(0x82, payload.size(), payload);
    TestLogCapture log;
    // The header and half the message, serviced, then the rest.
    client.SendBytes(std::vector<uint8_t>(frame.begin(), frame.begin() + frame.size() / 2));
    // The host runs for 50 ms with half a frame, so it has to keep the first part across several
    // updates without delivering or logging anything.
    RunUntil([]() { return false; }, 0.05, { &client });
    client.SendBytes(std::vector<uint8_t>(frame.begin() + frame.size() / 2, frame.end()));
    std::vector<WsEvent> events;
    ASSERT_TRUE(RunUntil([&]() { for (const WsEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 5, { &client }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].channel, 6);
    EXPECT_EQ(events[0].data, std::vector<uint8_t>(payload.begin() + 1, payload.end()));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TestWsHost, ARealClientsLargeMessageIsOneLineAndItsNextMessageArrives)
{
    ExpectLogged provoked1(LogType_Error, "} bytes is too long, dropped");
    VirtualWsUserHost& ws = MakeHost(4);
    // Debian's Python WebSocket client: a 1 MiB binary message, then a small one.
    const std::string script =
        "import asyncio, sys, websockets\n"
        "async def main():\n"
        "    async with websockets.connect('ws://127.0.0.1:' + sys.argv[1] + '/', subprotocols=['orlimgame'], compression=None) as ws:\n"
        "        await ws.send(bytes([4]) + bytes([0xAB]) * (1 << 20))\n"
        "        await ws.send(bytes([7]) + b'ok')\n"
        "        await asyncio.wait_for(ws.recv(), 10)\n"
        "asyncio.run(main())\n";
    const std::string port = std::to_string(ws.GetPort());
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0)
    {
        // Isolated: no PYTHONPATH, PYTHONHOME or user site-packages may put another
        // WebSocket module before Debian's.
        execl("/usr/bin/python3", "python3", "-I", "-c", script.c_str(), port.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit ends the child without running the exit handlers it
        // inherited from the test process, and 127 then fails the check of the exit status.
        _exit(127);
    }
    // The host is serviced only inside RunUntil, so nothing can have been logged between the fork
    // and this line.
    TestLogCapture log;
    uint16_t id = 0;
    std::vector<WsEvent> messages;
    const bool arrived = RunUntil([&]() {
        for (const WsEvent& e : Drain())
        {
            if (e.kind == kConnectEvent)
                id = e.connection;
            else if (e.kind == kDataEvent)
                messages.push_back(e);
        }
        return !messages.empty();
    }, 20);
    // The answer lets the client leave.
    uint8_t error = kOk;
    if (id != 0)
        ws.Send(id, 1, "bye", 3, &error);
    int status = -1;
    // WNOHANG keeps the host in service while the child ends, because the client's closing
    // handshake needs an answer. The wait comes before the first ASSERT, so the child is collected
    // even if no message arrived.
    RunUntil([&]() { return waitpid(client, &status, WNOHANG) == client; }, 20);
    ASSERT_TRUE(arrived);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].channel, 7);
    EXPECT_EQ(messages[0].data, (std::vector<uint8_t>{ 'o', 'k' }));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{ "WebSocket message of {1048576} bytes is too long, dropped" });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A program that may host WebSocket peers starts without the WebSocket library; a host then
// fails to start, saying why, and the program goes on.
TEST_F(TestWsHost, WithoutTheWebSocketLibraryAHostFailsToStartNamingIt)
{
    const char* kChildVariable = "ORLIM_WEBSOCKET_LIBRARY_CHILD";
    // The test has two roles. Without the variable it starts itself again without the library;
    // with it, it is that second run and reports through stderr. The return below keeps the second
    // run from starting a third.
    if (getenv(kChildVariable) != nullptr)
    {
        TestLogCapture log;
        ExpectLogged unopened(LogType_Error, "The WebSocket library could not be opened:", 1);
        ExpectLogged refused(LogType_Error, "libwebsocket init failed", 1);
        QNETConnectionConfig config;
        config.AddChannel(kQNETReliable);
        // MakeHost is not used because it expects Init to succeed, and here it has to fail.
        host.reset(new VirtualWsUserHost(QNETHostTopology(config, 4), *buses));
        fprintf(stderr, "host started: %d\n", int(host->Init("127.0.0.1", 0)));
        for (const std::string& message : log.Messages())
            fprintf(stderr, "log: %s\n", message.c_str());
        return;
    }
    const UnloadableLibraryRun run =
        RunTestWithoutLibrary("TestWsHost.WithoutTheWebSocketLibraryAHostFailsToStartNamingIt", kChildVariable, "libwebsockets.so.17");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("host started: 0\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("log: The WebSocket library could not be opened: "), std::string::npos) << run.errors;
    // The reason that is logged has to contain the file name of the library, so a reader of the
    // log knows what to install.
    EXPECT_NE(run.errors.find("libwebsockets.so.17"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("log: libwebsocket init failed\n"), std::string::npos) << run.errors;
}
