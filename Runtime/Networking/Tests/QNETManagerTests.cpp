/*
 * Exercises the networking manager over loopback hosts and checks its return codes, error values,
 * log lines and merged event stream. The fixture starts the singleton before a test and shuts it
 * down afterwards, under three reactor models. RunUntil drives the waiting: it pumps the manager
 * where the model needs it and polls a predicate until that holds or time runs out. Predicates
 * mostly call Drain, which empties the event queue, so an event the predicate does not keep is
 * lost to later checks. Hosts become ready and disappear asynchronously, hence the waits between
 * adding, connecting and removing.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETConnection.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETManager.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"
#include "Runtime/Testing/LogCapture.h"

using namespace QNET;

namespace
{
    // Holds what one PopData call reports: kind is its return value, the other fields are its out
    // parameters. The payload itself is not kept.
    struct ManagerEvent
    {
        int kind;
        int host;
        uint16_t connection;
        uint8_t channel;
        size_t size;
        uint8_t error;
    };

    // The int parameter is the reactor model, so a TEST_P body must hold both when the test pumps
    // the manager itself and when it does not.
    struct TestManager : ::testing::TestWithParam<int>
    {
        void SetUp() override
        {
            QNETGlobalProfile profile;
            profile.ReactorModel = static_cast<uint8_t>(GetParam());
            QNETManager::InitializeClass(&profile);
            manager = QNETManager::Get();
            ASSERT_NE(manager, nullptr);
        }
        void TearDown() override { QNETManager::Cleanup(); }

        // Returns true as soon as done() holds and false on timeout. The predicate runs after the
        // pump in the same pass, so it sees what that Update produced. It may have side effects
        // and is called again until it returns true.
        bool RunUntil(const std::function<bool()>& done, double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                // Update belongs to the poll model alone; under the other models it logs an error,
                // as PacketFiguresAreKeptByDirectionAndType checks.
                if (GetParam() == kPollReactor)
                    manager->Update();
                if (done())
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return false;
        }

        // Reads until the manager reports kNothing and returns the events in the order they were
        // popped.
        std::vector<ManagerEvent> Drain()
        {
            std::vector<ManagerEvent> events;
            // Larger than the 65527-byte message that the tests send, and static to keep 70000
            // bytes off the stack. Successive reads share it, so payload bytes are gone after the
            // next pop.
            static uint8_t buffer[70000];
            for (;;)
            {
                ManagerEvent e = {};
                e.kind = manager->PopData(&e.host, &e.connection, &e.channel, buffer, sizeof(buffer), &e.size, &e.error);
                if (e.kind == kNothing)
                    return events;
                events.push_back(e);
            }
        }

        // Both ends of a connection are built from this one configuration. Channel indexes follow
        // the order of the AddChannel calls: 0 is reliable sequenced, 1 is fragmented. The large
        // send uses channel 1 because 65527 bytes are far beyond the fragment size of 1000.
        static QNETConnectionConfig Config()
        {
            QNETConnectionConfig config;
            config.AddChannel(kQNETReliableSequenced);
            config.AddChannel(kQNETReliableFragmented);
            config.FragmentSize = 1000;
            config.MinUpdateTimeout = 10;
            return config;
        }

        QNETManager* manager = nullptr;
    };

    // Compares whole messages, not substrings, so the text must include the filled-in numbers,
    // such as the {7} of a bad host id.
    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }
}

// A plain TEST rather than a TEST_P, because the fixture would already have started the manager.
TEST(QNETManagerLifecycle, NothingIsReachableBeforeTheStart)
{
    EXPECT_FALSE(QNETManager::IsStarted());
    EXPECT_EQ(QNETManager::Get(), nullptr);
    EXPECT_STREQ(QNETManager::NotStartedMessage(),
                 "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    // Cleanup without a start must do no harm: the manager is started normally right after it.
    QNETManager::Cleanup();
    QNETGlobalProfile profile;
    profile.ReactorModel = kPollReactor;
    QNETManager::InitializeClass(&profile);
    EXPECT_TRUE(QNETManager::IsStarted());
    QNETManager* first = QNETManager::Get();
    // A second start keeps the running instance, and the single Cleanup below is still enough to
    // end it. The starts are not counted.
    QNETManager::InitializeClass(&profile);
    EXPECT_EQ(QNETManager::Get(), first);
    QNETManager::Cleanup();
    EXPECT_FALSE(QNETManager::IsStarted());
}

TEST_P(TestManager, HostsConnectAndTheirEventsAreMergedWithTheirHostIDs)
{
    AllowLogged provoked1(LogType_Error, "Cannot send message of 0 bytes length");
    AllowLogged provoked2(LogType_Error, "Max message size cannot be greater than");
    AllowLogged provoked3(LogType_Error, "host id out of bound id {-1} max id should be greater 0 and less than {2}");
    AllowLogged provoked4(LogType_Error, "host id out of bound id {7} max id should be greater 0 and less than {2}");
    // Port 0 lets the system choose a free port, which is read back below. The tests therefore do
    // not depend on a fixed port being available.
    const int server = manager->AddHost(QNETHostTopology(Config(), 4), "127.0.0.1", 0, 0, 0);
    const int client = manager->AddHost(QNETHostTopology(Config(), 4), "127.0.0.1", 0, 0, 0);
    EXPECT_EQ(server, 0);
    EXPECT_EQ(client, 1);
    uint8_t error = kOk;
    const uint16_t port = manager->GetVirtualUserHost(server)->GetHost()->GetPort();
    std::vector<ManagerEvent> events;
    uint16_t id = 0;
    // The hosts may still be on their way to the reactor: connecting waits for that.
    ASSERT_TRUE(RunUntil([&]() {
        // Events are collected across passes, since the two connect events may arrive in different
        // ones.
        for (const ManagerEvent& e : Drain()) events.push_back(e);
        // The id test makes this a single connection attempt: once Connect has returned a nonzero
        // id, later passes only wait for events.
        if (id == 0 && manager->GetVirtualUserHost(client)->GetIntState() == 3)
            id = manager->Connect(client, "127.0.0.1", port, 0, &error);
        // One connect event is due on the client and one on the server, both through the same
        // manager queue.
        return std::count_if(events.begin(), events.end(), [](const ManagerEvent& e) { return e.kind == kConnectEvent; }) == 2;
    }, 5));
    ASSERT_NE(id, 0);
    std::vector<int> connectedHosts;
    for (const ManagerEvent& e : events)
        connectedHosts.push_back(e.host);
    // The order in which the two hosts report is not fixed, so the ids are sorted before the
    // comparison with {0, 1}.
    std::sort(connectedHosts.begin(), connectedHosts.end());
    EXPECT_EQ(connectedHosts, (std::vector<int>{ server, client }));

    // The manager's own size checks, before the host's.
    TestLogCapture log;
    // One byte more than the limit, so the same buffer serves the longest accepted send (65527)
    // and the first refused one (65528).
    std::vector<uint8_t> big(65528, 7);
    EXPECT_TRUE(manager->Send(client, id, 1, big.data(), 65527, &error));
    EXPECT_EQ(error, kOk);
    EXPECT_FALSE(manager->Send(client, id, 1, big.data(), 65528, &error));
    EXPECT_EQ(error, kMessageToLong);
    EXPECT_TRUE(Logged(log, "Max message size cannot be greater than 65527"));
    EXPECT_FALSE(manager->Send(client, id, 1, big.data(), 0, &error));
    EXPECT_EQ(error, kBadMessage);
    EXPECT_TRUE(Logged(log, "Cannot send message of 0 bytes length"));
    // The connect events are dropped so that events[0] below is the first event after the sends.
    events.clear();
    ASSERT_TRUE(RunUntil([&]() { for (const ManagerEvent& e : Drain()) events.push_back(e); return !events.empty(); }, 10));
    EXPECT_EQ(events[0].kind, kDataEvent);
    EXPECT_EQ(events[0].host, server);
    // The size is that of the entire message: the fragments are joined again before the event is
    // reported.
    EXPECT_EQ(events[0].size, 65527u);

    // Unknown hosts.
    struct Bad { int host; const char* line; };
    // With hosts 0 and 1 present, 7 lies above the range and -1 below it, and both log the bound
    // {2}. A null line means that no log text is checked for that row.
    const Bad kBad[] = {
        { 7, "host id out of bound id {7} max id should be greater 0 and less than {2}" },
        { -1, "host id out of bound id {-1} max id should be greater 0 and less than {2}" },
        { 65534, nullptr },   // the WebSocket host does not connect out
    };
    for (const Bad& b : kBad)
    {
        // Connect signals failure by returning 0, so 0 is never a usable connection id here.
        EXPECT_EQ(manager->Connect(b.host, "127.0.0.1", port, 0, &error), 0);
        EXPECT_EQ(error, kWrongHost) << b.host;
        if (b.line != nullptr)
        {
            EXPECT_TRUE(Logged(log, b.line)) << b.line;
        }
    }
}

// Follows one id through its life: in use, queued for removal, deleted, then handed out again.
TEST_P(TestManager, ARemovedHostGivesItsIDToTheNextOne)
{
    AllowLogged provoked1(LogType_Error, "host id out of bound id {5} max id {0}");
    AllowLogged provoked2(LogType_Error, "host id {0} has been already deleted");
    AllowLogged provoked3(LogType_Error, "network simulation allowed only for editor or developer build or in debug mode only");
    const int first = manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 0, 0);
    ASSERT_EQ(first, 0);
    ASSERT_TRUE(RunUntil([&]() { Drain(); return manager->GetVirtualUserHost(first)->GetIntState() == 3; }, 5));
    TestLogCapture log;
    // RemoveHost returns false even for the request that starts the removal, so its result does
    // not tell whether the request was taken. The slot becoming null does.
    EXPECT_FALSE(manager->RemoveHost(first));
    EXPECT_FALSE(manager->RemoveHost(first));
    EXPECT_TRUE(Logged(log, "host id {0} has been already in removed queue, wait for notification please"));
    uint8_t error = kOk;
    // The host still occupies its slot, yet while its removal is pending it already counts as a
    // wrong host for new connections.
    EXPECT_EQ(manager->Connect(first, "127.0.0.1", 9, 0, &error), 0);
    EXPECT_EQ(error, kWrongHost);
    // Drain comes first in the predicate because the removal is completed by reading events. Once
    // the slot is null, a further RemoveHost logs "already deleted" instead of "already in removed
    // queue".
    ASSERT_TRUE(RunUntil([&]() { Drain(); return manager->GetVirtualUserHost(first) == nullptr; }, 5));
    EXPECT_FALSE(manager->RemoveHost(first));
    EXPECT_TRUE(Logged(log, "host id {0} has been already deleted"));
    EXPECT_FALSE(manager->RemoveHost(5));
    EXPECT_TRUE(Logged(log, "host id out of bound id {5} max id {0}"));
    // The lowest freed id is used again: 0 comes back rather than 1.
    EXPECT_EQ(manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 0, 0), 0);
    // Simulation is not part of this player.
    EXPECT_EQ(manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 10, 20), -1);
    EXPECT_TRUE(Logged(log, "network simulation allowed only for editor or developer build or in debug mode only"));
}

// The game stops reading events once it removed its last host, so the removal is done on
// the reactor's side only; a host added then is still serviced: a second host connects to it.
TEST_P(TestManager, AHostAddedAfterTheLastWasRemovedIsServiced)
{
    const int first = manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 0, 0);
    ASSERT_TRUE(RunUntil([&]() { Drain(); return manager->GetVirtualUserHost(first)->GetIntState() == 3; }, 5));
    EXPECT_FALSE(manager->RemoveHost(first));
    // No events read: time for the reactor to let the host go and fall idle.
    RunUntil([]() { return false; }, 0.2);
    // Nothing has been drained since RemoveHost, so the old host may still hold its id. For that
    // reason the ids are only required to be non-negative, not to be 0 and 1.
    const int server = manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 0, 0);
    const int client = manager->AddHost(QNETHostTopology(Config(), 2), "127.0.0.1", 0, 0, 0);
    ASSERT_GE(server, 0);
    ASSERT_GE(client, 0);
    const uint16_t port = manager->GetVirtualUserHost(server)->GetHost()->GetPort();
    uint8_t error = kOk;
    uint16_t id = 0;
    int connects = 0;
    EXPECT_TRUE(RunUntil([&]() {
        // The comparison adds 1 for a connect event and 0 for another kind.
        for (const ManagerEvent& e : Drain())
            connects += e.kind == kConnectEvent;
        if (id == 0 && manager->GetVirtualUserHost(client)->GetIntState() == 3)
            id = manager->Connect(client, "127.0.0.1", port, 0, &error);
        return connects == 2;
    }, 5));
}

// The WebSocket host has a fixed id outside the range of ordinary hosts, and a manager holds one
// at most: the second AddWsHost returns -1.
TEST_P(TestManager, TheWebSocketHostIsHost65534)
{
    AllowLogged provoked1(LogType_Error, "web socket server has been already existed");
    TestLogCapture log;
    EXPECT_EQ(manager->AddWsHost(QNETHostTopology(Config(), 4), "127.0.0.1", 0), 65534);
    EXPECT_EQ(manager->AddWsHost(QNETHostTopology(Config(), 4), "127.0.0.1", 0), -1);
    EXPECT_TRUE(Logged(log, "web socket server has been already existed"));
    EXPECT_TRUE(manager->CheckHost(65534));
    uint8_t error = kOk;
    // Disconnect reaches the WebSocket host, which knows no such connection.
    EXPECT_FALSE(manager->Disconnect(65534, 1, &error));
    EXPECT_EQ(error, kWrongOperation);
    // The error codes tell two refusals apart. Connect rejects the host id itself with kWrongHost,
    // while Disconnect and GetConnectionInfo accept the id and fail on the unknown connection with
    // kWrongOperation.
    EXPECT_EQ(manager->Connect(65534, "127.0.0.1", 1, 0, &error), 0);
    EXPECT_EQ(error, kWrongHost);
    char address[32];
    int port = 0;
    uint64_t network = 0;
    uint16_t slot = 0;
    EXPECT_FALSE(manager->GetConnectionInfo(65534, 1, address, sizeof(address), &port, &network, &slot, &error));
    EXPECT_EQ(error, kWrongOperation);
    // The predicate is true at once, so this is one pass: a single Update under the poll model,
    // then a drain.
    RunUntil([&]() { Drain(); return true; }, 1);
}

// Direction 0 is incoming and 1 is outgoing.
TEST_P(TestManager, PacketFiguresAreKeptByDirectionAndType)
{
    AllowLogged provoked1(LogType_Error, "This function should be called with kPollReactor model only");
    struct Case { int direction, type, value, incoming, outgoing; };
    // The rows share the manager's state, so their order matters. Row one sets incoming type 3 to
    // 11, row two sets outgoing to 12, and row three, with direction 2, must leave both as they
    // were. Type 254 is still stored, whereas type 255 is ignored and reads as 0.
    const Case kCases[] = { { 0, 3, 11, 11, 0 }, { 1, 3, 12, 11, 12 }, { 2, 3, 99, 11, 12 }, { 0, 255, 5, 0, 0 }, { 1, 254, 6, 0, 6 } };
    for (const Case& c : kCases)
    {
        manager->SetPacketStat(c.direction, c.type, c.value);
        const int read = c.type == 255 ? 255 : c.type;
        EXPECT_EQ(manager->GetCurrentPacketCountIncoming(read), c.type == 255 ? 0 : c.incoming);
        EXPECT_EQ(manager->GetCurrentPacketCountOutgoing(read), c.outgoing);
    }
    manager->ClearCurrentPacketCount();
    EXPECT_EQ(manager->GetCurrentPacketCountOutgoing(3), 0);
    TestLogCapture log;
    manager->Update();
    // One equality covers both cases: the line must appear under the other models and must be
    // absent under the poll model.
    EXPECT_EQ(Logged(log, "This function should be called with kPollReactor model only"), GetParam() != kPollReactor);
}

TEST_P(TestManager, DiscoveryReachesAHostWithTheSameCredentialsAsABroadcastEvent)
{
    AllowLogged provoked1(LogType_Error, "Broadcast discovery has been already running. Stop discovery first before repeat this call");
    AllowLogged provoked2(LogType_Error, "Broadcast message is too long to be sent");
    AllowLogged provoked3(LogType_Error, "Broadcasting socket doesn't exist");
    AllowLogged provoked4(LogType_Error, "check parameters, all parameters should be > 0 and broadcastPort <");
    AllowLogged provoked5(LogType_Error, "host id out of bound id {99} max id should be greater 0 and less than {2}");
    const QNETHostTopology topology(Config(), 4);
    const int listener = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
    const int sender = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
    ASSERT_GE(listener, 0);
    ASSERT_GE(sender, 0);
    const uint16_t listenerPort = manager->GetVirtualUserHost(listener)->GetHost()->GetPort();
    const uint16_t senderPort = manager->GetVirtualUserHost(sender)->GetHost()->GetPort();
    uint8_t error = kOk;
    // Key 7, version 1 and subversion 2 are what a broadcast must carry for this listener to
    // report it.
    manager->SetBroadcastCredentials(listener, 7, 1, 2, &error);
    // Loopback stands for the machine's broadcast addresses: nothing leaves this machine.
    const uint32_t loopback = 0x7F000001u;
    manager->SetBroadcastAddresses(&loopback, 1);

    TestLogCapture log;
    // One byte more than fits beside the broadcast header in a packet. The end of the test drops
    // that byte to get the longest accepted payload.
    const std::vector<uint8_t> tooLong(GlobalConfig::Get()->MaxPacketSize - kBroadcastHeaderSize + 1, 1);
    struct Refusal
    {
        int host, port, key;
        const std::vector<uint8_t>* payload;
        uint8_t error;
        const char* line;
    };
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    // Each row spoils one argument and keeps the others valid, so the expected error has a single
    // cause. Ports 0 and 65535 are both refused, as the bounds are exclusive.
    const Refusal kRefusals[] = {
        {sender, 0, 7, &hello, kWrongOperation,
         "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF"},
        {sender, 65535, 7, &hello, kWrongOperation,
         "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF"},
        {sender, listenerPort, -1, &hello, kWrongOperation,
         "check parameters, all parameters should be > 0 and broadcastPort < 0xFFFF, key, version, subversion < 0xFFFFFFFF"},
        {99, listenerPort, 7, &hello, kWrongHost, nullptr},
        {sender, listenerPort, 7, &tooLong, kMessageToLong, "Broadcast message is too long to be sent"},
    };
    for (const Refusal& r : kRefusals)
    {
        EXPECT_FALSE(manager->StartBroadcastDiscovery(r.host, r.port, r.key, 1, 2, r.payload->data(), int(r.payload->size()), 10, &error));
        EXPECT_EQ(error, r.error);
        if (r.line != nullptr)
        {
            EXPECT_TRUE(Logged(log, r.line)) << r.line;
        }
    }
    // A refused start must leave nothing running, which is why the stop that follows finds no
    // socket and logs that.
    EXPECT_FALSE(manager->IsBroadcastDiscoveryRunning());
    manager->StopBroadcastDiscovery();
    EXPECT_TRUE(Logged(log, "Broadcasting socket doesn't exist"));

    ASSERT_TRUE(manager->StartBroadcastDiscovery(sender, listenerPort, 7, 1, 2, hello.data(), int(hello.size()), 10, &error));
    EXPECT_TRUE(manager->IsBroadcastDiscoveryRunning());
    EXPECT_FALSE(manager->StartBroadcastDiscovery(sender, listenerPort, 7, 1, 2, hello.data(), int(hello.size()), 10, &error));
    EXPECT_EQ(error, kWrongOperation);
    EXPECT_TRUE(Logged(log, "Broadcast discovery has been already running. Stop discovery first before repeat this call"));

    // The event names the listening host; its getters give the sender and the payload until the next read.
    std::string address;
    int port = 0;
    std::vector<uint8_t> payload;
    size_t size = 0;
    uint8_t smallError = kOk;
    // PopData is called directly instead of through Drain. Drain would read on past the broadcast
    // event, and the getters are valid only until the next read.
    ASSERT_TRUE(RunUntil([&]() {
        uint8_t buffer[64];
        ManagerEvent e = {};
        e.kind = manager->PopData(&e.host, &e.connection, &e.channel, buffer, sizeof(buffer), &e.size, &e.error);
        if (e.kind != kBroadcastEvent)
            return false;
        EXPECT_EQ(e.host, listener);
        char text[256] = {};
        EXPECT_TRUE(manager->GetBroadcastConnectionInfo(listener, text, sizeof(text), &port, &error));
        address = text;
        uint8_t tiny[2];
        // Two bytes cannot hold the five of "hello", so this call must fail with kMessageToLong.
        // It must not consume the payload: the next call still reads it whole.
        manager->GetBroadcastConnectionMessage(listener, tiny, sizeof(tiny), &size, &smallError);
        payload.resize(16);
        EXPECT_TRUE(manager->GetBroadcastConnectionMessage(listener, payload.data(), payload.size(), &size, &error));
        // Cut from 16 bytes to the reported size, so that the comparison with hello checks the
        // length as well.
        payload.resize(size);
        return true;
    }, 5));
    EXPECT_EQ(address, "127.0.0.1");
    // The reported port is the sending host's own, so the receiver can use it to connect back.
    EXPECT_EQ(port, senderPort);
    EXPECT_EQ(payload, hello);
    EXPECT_EQ(smallError, kMessageToLong);

    manager->StopBroadcastDiscovery();
    // Stopping is not immediate, and a start while discovery still runs is refused. The drain that
    // follows discards broadcasts already accepted under the old key.
    ASSERT_TRUE(RunUntil([&]() { return !manager->IsBroadcastDiscoveryRunning(); }, 5));
    Drain();
    // Other credentials: logged and dropped, no event.
    manager->SetBroadcastCredentials(listener, 8, 1, 2, &error);
    // A null payload with length 0 is valid: a broadcast may carry credentials alone.
    ASSERT_TRUE(manager->StartBroadcastDiscovery(sender, listenerPort, 7, 1, 2, nullptr, 0, 10, &error));
    ASSERT_TRUE(RunUntil([&]() {
        // The log is searched by substring, unlike in Logged. Seeing the line proves that a packet
        // arrived and was judged, so the missing event below is not just a late one.
        for (const std::string& line : log.ConsoleLines())
            if (line.find("incoming broadcast packet has wrong credentials") != std::string::npos)
                return true;
        return false;
    }, 5));
    for (const ManagerEvent& e : Drain())
        EXPECT_NE(e.kind, kBroadcastEvent);

    // The longest payload a packet holds is taken.
    manager->StopBroadcastDiscovery();
    ASSERT_TRUE(RunUntil([&]() { return !manager->IsBroadcastDiscoveryRunning(); }, 5));
    const std::vector<uint8_t> longest(tooLong.size() - 1, 1);
    EXPECT_TRUE(manager->StartBroadcastDiscovery(sender, listenerPort, 7, 1, 2, longest.data(), int(longest.size()), 10, &error));
}

// The lambda turns the model into the last part of the test name, Poll, Select or FixRate, in
// place of a bare index.
INSTANTIATE_TEST_SUITE_P(ReactorModels, TestManager, ::testing::Values(int(kPollReactor), int(kSelectReactor), int(kFixRateReactor)),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param == kPollReactor ? "Poll" : info.param == kSelectReactor ? "Select" : "FixRate"); });
