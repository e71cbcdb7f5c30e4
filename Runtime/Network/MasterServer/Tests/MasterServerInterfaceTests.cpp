#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/MasterServer/LightweightDatabase.h"
#include "Runtime/Network/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/MasterServer/Tests/TestMasterServer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Testing/ExpectedLog.h"

using namespace RakNet;
using namespace Database;

namespace
{
    // Both managers are engine objects.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    const Time kWait = 5000;
    double gNow = 1000.0;
    double TestClock() { return gNow; }

    std::vector<std::pair<std::string, int>>& SentMessages()
    {
        static std::vector<std::pair<std::string, int>> messages;
        return messages;
    }
    void RecordMessage(const MessageIdentifier& message, const MessageData& data)
    {
        SentMessages().push_back({ message.messageName, data.type == kMessageParameterInt ? data.GetInt() : -999 });
    }
    bool WasSent(const std::string& name, int parameter)
    {
        const auto& sent = SentMessages();
        return std::find(sent.begin(), sent.end(), std::make_pair(name, parameter)) != sent.end();
    }
    bool MasterServerLogged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    template<class T> struct Destroy
    {
        void operator()(T* object) const { DestroySingleObject(object); }
    };

    struct MasterServerFixture : ::testing::Test
    {
        std::unique_ptr<NetworkManager, Destroy<NetworkManager>> network;
        std::unique_ptr<MasterServerInterface, Destroy<MasterServerInterface>> masterServer;
        TestMasterServer server;

        void SetUp() override
        {
            SentMessages().clear();
            gNow = 1000.0;
            network.reset(static_cast<NetworkManager*>(
                Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked)));
            masterServer.reset(static_cast<MasterServerInterface*>(
                Object::Produce(MasterServerInterface::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked)));
            ASSERT_TRUE(network != nullptr);
            ASSERT_TRUE(masterServer != nullptr);
            network->SetScriptMessageSink(&RecordMessage);
            masterServer->SetScriptMessageSink(&RecordMessage);
            masterServer->SetClock(&TestClock);
            network->SetDebugLevel(1);
            SetManagerPtrInContext(kNetworkManagerSlot, network.get());
            SetManagerPtrInContext(kMasterServerInterfaceSlot, masterServer.get());
            masterServer->SetMasterServerAddress(server.Address());
        }

        void TearDown() override
        {
            masterServer->NetworkOnApplicationQuit();
            network->NetworkOnApplicationQuit();
            SetManagerPtrInContext(kMasterServerInterfaceSlot, nullptr);
            SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
            masterServer.reset();
            network.reset();
        }

        bool Pump(const std::function<bool()>& done)
        {
            const Time deadline = GetTime() + kWait;
            while (GetTime() < deadline)
            {
                network->NetworkUpdate();
                masterServer->NetworkUpdate();
                server.Serve();
                if (done())
                    return true;
                Thread::Sleep(0.001);
            }
            return false;
        }
    };
}

TEST_F(MasterServerFixture, AServerRegistersOverItsOwnPeerAndAClientListsIt)
{
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    TestLogCapture log;
    masterServer->RegisterHost("shooter", "Arena", "come in");
    EXPECT_TRUE(masterServer->IsPendingRegistration());
    EXPECT_TRUE(MasterServerLogged(log, "Attempting to connect to master server at 127.0.0.1:" + std::to_string(server.Address().port)));
    ASSERT_TRUE(Pump([&] { return masterServer->GetRowID() == 7; }));
    ASSERT_EQ(server.updates.size(), 1u);
    // The game's peer is the sender, so the master server sees the game's port.
    EXPECT_EQ(server.host.port, network->GetPeer()->GetInternalID().port);
    const std::vector<unsigned char> head = { ID_DATABASE_UPDATE_ROW, 2, 0, 0, 0, 0, 0, 7, 's', 'h', 'o', 'o', 't', 'e', 'r' };
    EXPECT_TRUE(std::equal(head.begin(), head.end(), server.updates[0].begin()));
    EXPECT_TRUE(masterServer->IsRegistered());
    EXPECT_FALSE(masterServer->IsPendingRegistration());
    EXPECT_TRUE(WasSent("OnMasterServerEvent", 3));
    EXPECT_TRUE(MasterServerLogged(log, "Sent host registration to master server, registering a non-NAT assisted game as\n \"Arena\", 1, 5, not password protected, \"come in\""));

    // A second registration within two seconds is not sent.
    masterServer->RegisterHost("shooter", "Arena", "come in");
    gNow += 1.0;
    masterServer->RegisterHost("shooter", "Arena", "again");
    ASSERT_TRUE(Pump([&] { return true; }));
    EXPECT_EQ(server.updates.size(), 1u);

    // Updates are due after the update rate, but only when a cell changed.
    gNow += 11.0;
    ASSERT_TRUE(Pump([&] { return true; }));
    EXPECT_EQ(server.updates.size(), 1u);
    network->SetMaxConnections(6);
    ASSERT_TRUE(Pump([&] { return server.updates.size() == 2; }));
    EXPECT_TRUE(MasterServerLogged(log, "Sent host update to master server with identifier 7"));
    // The update names its row: after the table name and the empty password, mode 1 and row 7.
    const std::vector<unsigned char> row = { 0, 0, 0, 0, 1, 1, 0, 0, 0, 7 };
    EXPECT_TRUE(std::equal(row.begin(), row.end(), server.updates[1].begin() + head.size()));

    masterServer->QueryHostList("shooter");
    EXPECT_TRUE(masterServer->IsPendingQuery());
    ASSERT_TRUE(Pump([&] { return !masterServer->PollHostList().empty(); }));
    EXPECT_EQ(server.queries.size(), 1u);
    const HostData& host = masterServer->PollHostList()[0];
    EXPECT_EQ(host.gameType, "shooter");
    EXPECT_EQ(host.gameName, "Arena");
    EXPECT_EQ(host.connectedPlayers, 1);
    EXPECT_EQ(host.playerLimit, 7);   // the last update: 6 connections and the server
    EXPECT_EQ(host.port, network->GetPeer()->GetInternalID().port);
    EXPECT_EQ(host.comment, "come in");
    EXPECT_EQ(host.guid, "4242");
    EXPECT_FALSE(host.IP.empty());
    EXPECT_TRUE(WasSent("OnMasterServerEvent", 4));

    // Leaving removes the row while the game's peer can still say so.
    network->Disconnect(100, true);
    EXPECT_EQ(masterServer->GetRowID(), -1);
    EXPECT_FALSE(masterServer->IsRegistered());
    ASSERT_TRUE(Pump([&] { return !server.removals.empty(); }));
}

TEST_F(MasterServerFixture, AOneCharacterGameNameIsRegisteredButNeverUpdated)
{
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    masterServer->RegisterHost("shooter", "A", "");
    ASSERT_TRUE(Pump([&] { return masterServer->GetRowID() == 7; }));
    network->SetMaxConnections(6);
    gNow += 11.0;
    ASSERT_TRUE(Pump([&] { return true; }));
    masterServer->NetworkUpdate();
    EXPECT_EQ(server.updates.size(), 1u);
}

TEST_F(MasterServerFixture, AServerWithNatPunchThroughIsAnnouncedAsOne)
{
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    network->SetUseNat(true);
    TestLogCapture log;
    masterServer->RegisterHost("shooter", "Arena", "");
    ASSERT_TRUE(Pump([&] { return masterServer->GetRowID() == 7; }));
    EXPECT_TRUE(MasterServerLogged(log, "Sent host registration to master server, registering a NAT assisted game as\n \"Arena\", 1, 5, not password protected, \"\""));
    masterServer->QueryHostList("shooter");
    ASSERT_TRUE(Pump([&] { return !masterServer->PollHostList().empty(); }));
    EXPECT_EQ(masterServer->PollHostList()[0].useNat, 1);
}

TEST_F(MasterServerFixture, RegistrationNeedsAGameTypeANameAndARunningServer)
{
    ExpectLogged provoked1(LogType_Error, "Empty game name given during host registration, aborting");
    ExpectLogged provoked2(LogType_Error, "Empty game type given during host registration, aborting");
    ExpectLogged provoked3(LogType_Error, "Empty game type given in QueryHostList(), aborting query.");
    ExpectLogged provoked4(LogType_Error, "It's not possible to register a host until it is running.");
    TestLogCapture log;
    masterServer->RegisterHost("", "Arena", "");
    masterServer->RegisterHost("shooter", "", "");
    masterServer->RegisterHost("shooter", "Arena", "");
    EXPECT_TRUE(MasterServerLogged(log, "Empty game type given during host registration, aborting"));
    EXPECT_TRUE(MasterServerLogged(log, "Empty game name given during host registration, aborting"));
    EXPECT_TRUE(MasterServerLogged(log, "It's not possible to register a host until it is running."));
    EXPECT_TRUE(WasSent("OnMasterServerEvent", 0));
    EXPECT_TRUE(WasSent("OnMasterServerEvent", 1));
    EXPECT_TRUE(WasSent("OnMasterServerEvent", 2));
    EXPECT_FALSE(masterServer->IsPendingRegistration());
    masterServer->QueryHostList("");
    EXPECT_TRUE(MasterServerLogged(log, "Empty game type given in QueryHostList(), aborting query."));
    EXPECT_FALSE(masterServer->IsPendingQuery());
}

TEST_F(MasterServerFixture, AnUnsetMasterServerIsNotResolvedFromABuiltInHost)
{
    ExpectLogged provoked1(LogType_Error, "Cannot resolve master server address, you must be connected to the internet before using it or set");
    masterServer->SetMasterServerAddress(SystemAddress(uint32_t(0), uint16_t(23466)));
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    TestLogCapture log;
    masterServer->RegisterHost("shooter", "Arena", "");
    masterServer->QueryHostList("shooter");
    EXPECT_TRUE(MasterServerLogged(log, "Cannot resolve master server address, you must be connected to the internet before using it or set the "
                            "address to something accessible to you."));
    EXPECT_FALSE(masterServer->IsPendingRegistration());
    EXPECT_FALSE(masterServer->IsPendingQuery());
    EXPECT_EQ(masterServer->GetMasterServerAddress().port, 23466);
}

TEST_F(MasterServerFixture, MessagesOfTheMasterServerAreReadWithinWhatArrived)
{
    ExpectLogged provoked1(LogType_Error, "Incorrect master server password");
    ExpectLogged provoked2(LogType_Error, "Unknown message from master server (");
    ExpectLogged provoked3(LogType_Error, "Unkown game type");
    masterServer->QueryHostList("shooter");
    ASSERT_TRUE(Pump([&] { return WasSent("OnMasterServerEvent", 4); }));
    EXPECT_TRUE(masterServer->PollHostList().empty());
    const SystemAddress client = SystemAddress("127.0.0.1", masterServer->GetQueryPeer()->GetInternalID().port);
    struct Case
    {
        std::vector<unsigned char> bytes;
        const char* logged;   // null: nothing logged
    };
    const Case cases[] = {
        { { 202, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o' }, "Message from master server: hello" },
        { { 202, 0, 0, 0, 0 }, nullptr },
        { { 202, 0x7F, 0xFF, 0xFF, 0xFF, 'x' }, "Unknown message from master server (%s) 202" },
        { { 200, 1 }, "Unknown message from master server (%s) 200" },
        { { 79 }, "Unkown game type" },
        { { 80 }, "Incorrect master server password" },
        { { 150 }, "Unknown message from master server (%s) 150" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.bytes[0]));
        TestLogCapture log;
        BitStream message;
        message.Write(reinterpret_cast<const char*>(c.bytes.data()), unsigned(c.bytes.size()));
        server.Send(message, client);
        // A marker behind the case tells that the case was read.
        BitStream marker;
        marker.Write(uint8_t(202));
        marker.Write(int32_t(4));
        marker.Write("done", 4);
        server.Send(marker, client);
        ASSERT_TRUE(Pump([&] { return MasterServerLogged(log, "Message from master server: done"); }));
        const std::vector<std::string> messages = log.Messages();
        if (c.logged == nullptr)
            EXPECT_EQ(messages.size(), 1u);
        else
        {
            std::string text = c.logged;
            const size_t at = text.find("%s");
            if (at != std::string::npos)
                text.replace(at, 2, server.Address().ToString(true));
            EXPECT_TRUE(MasterServerLogged(log, text)) << text;
        }
    }
    EXPECT_EQ(masterServer->GetRowID(), -1);
}

namespace
{
    void SendRedirect(TestMasterServer& from, const SystemAddress& to, const SystemAddress& masterServer, const SystemAddress& facilitator)
    {
        BitStream message;
        message.Write(uint8_t(201));
        masterServer.Write(message);
        facilitator.Write(message);
        from.Send(message, to);
    }
}

TEST_F(MasterServerFixture, ARedirectMovesTheHostsUpdatesAndItsFacilitatorToTheNewMasterServer)
{
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    masterServer->RegisterHost("shooter", "Arena", "come in");
    ASSERT_TRUE(Pump([&] { return masterServer->GetRowID() == 7; }));
    const SystemAddress first = server.Address();

    TestMasterServer second;
    const SystemAddress facilitator("127.0.0.1", 50123);
    TestLogCapture log;
    gNow += 5.0;
    SendRedirect(server, server.host, second.Address(), facilitator);
    ASSERT_TRUE(Pump([&] {
        second.Serve();
        return !second.updates.empty();
    }));
    EXPECT_EQ(masterServer->GetMasterServerAddress(), second.Address());
    EXPECT_EQ(network->GetOldMasterServerAddress(), first);
    EXPECT_EQ(network->GetFacilitatorAddress(false), facilitator);
    EXPECT_EQ(network->GetOldFacilitatorAddress(), SystemAddress(uint32_t(0), uint16_t(50005)));
    EXPECT_TRUE(MasterServerLogged(log, "Redirecting master server host updates to 127.0.0.1:" + std::to_string(second.Address().port)));
    EXPECT_TRUE(MasterServerLogged(log, "Changing facilitator location to 127.0.0.1:50123"));
    // The new master server gets the whole registration again, from the game's own port.
    EXPECT_EQ(second.updates[0][0], ID_DATABASE_UPDATE_ROW);
    EXPECT_EQ(second.host.port, network->GetPeer()->GetInternalID().port);
    ASSERT_TRUE(Pump([&] {
        second.Serve();
        return masterServer->IsRegistered() && masterServer->GetRowID() == 7;
    }));
}

TEST_F(MasterServerFixture, ARedirectSendsTheClientsQueryToTheNewMasterServer)
{
    masterServer->QueryHostList("shooter");
    ASSERT_TRUE(Pump([&] { return WasSent("OnMasterServerEvent", 4); }));
    ASSERT_EQ(server.queries.size(), 1u);

    TestMasterServer second;
    TestLogCapture log;
    const SystemAddress client("127.0.0.1", masterServer->GetQueryPeer()->GetInternalID().port);
    SendRedirect(server, client, second.Address(), SystemAddress("127.0.0.1", 50124));
    ASSERT_TRUE(Pump([&] {
        second.Serve();
        return !second.queries.empty();
    }));
    EXPECT_TRUE(MasterServerLogged(log, "Redirecting master server host list queries to 127.0.0.1:" + std::to_string(second.Address().port)));
    EXPECT_TRUE(MasterServerLogged(log, "Changing facilitator location to 127.0.0.1:50124"));
    EXPECT_EQ(server.queries.size(), 1u);
    const std::vector<unsigned char> head = { ID_DATABASE_QUERY_REQUEST, 2, 0, 0, 0, 0, 0, 7, 's', 'h', 'o', 'o', 't', 'e', 'r' };
    EXPECT_TRUE(std::equal(head.begin(), head.end(), second.queries[0].begin()));
}

TEST_F(MasterServerFixture, AnAnswerThatCannotBeReadEmptiesTheHostListAndStillTellsScripts)
{
    ASSERT_EQ(network->InitializeServer(4, 0, false), 0);
    masterServer->RegisterHost("shooter", "Arena", "come in");
    ASSERT_TRUE(Pump([&] { return masterServer->GetRowID() == 7; }));
    masterServer->QueryHostList("shooter");
    ASSERT_TRUE(Pump([&] { return !masterServer->PollHostList().empty(); }));
    SentMessages().clear();

    // An answer whose row count runs far past the bytes sent.
    ExpectLogged malformed(LogType_Error, "Received malformed data in the host list from the master server");
    BitStream answer;
    const unsigned char table[] = { ID_DATABASE_QUERY_REPLY, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    answer.Write(reinterpret_cast<const char*>(table), unsigned(sizeof(table)));
    server.Send(answer, SystemAddress("127.0.0.1", masterServer->GetQueryPeer()->GetInternalID().port));
    ASSERT_TRUE(Pump([&] { return WasSent("OnMasterServerEvent", 4); }));
    EXPECT_TRUE(masterServer->PollHostList().empty());
}
