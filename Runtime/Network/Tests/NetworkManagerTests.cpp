/*
 * Runs real NetworkManager objects over loopback sockets and checks what they send, log and report
 * to scripts. A test makes managers with MakeManager, starts them, and calls Pump, which runs
 * their frames and drains one raw RakPeer until a condition holds or the wait ends. Script
 * messages go into one process-wide list that is emptied before a test and read with WasSent; log
 * lines are read through TestLogCapture. TestClient, TestProxy and bare peers play the far side
 * and write message bytes by hand. A manager takes in what it received during its own frame, so a
 * send has to be followed by a pump before its effect is checked.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/StringCompressor.h"
#include "External/RakNet/Tests/LossyRelay.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/NetworkLog.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Network/Tests/TestNatFacilitator.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Tests/ManagerStreams.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

using namespace RakNet;

namespace
{
    // Milliseconds, as GetTime counts them. This caps a single Pump call, not a whole test, and a
    // condition that holds early ends the wait, so a larger value costs time only where the
    // condition fails to come.
    const Time kWait = 5000;

    // The script messages the manager sent, with their int parameter (-999 without one).
    std::vector<std::pair<std::string, int>>& SentMessages()
    {
        // The sink receives no user pointer, so what it records has to live in static storage.
        // Managers in one test share this list, and an entry does not tell which of them sent it.
        static std::vector<std::pair<std::string, int>> messages;
        return messages;
    }

    void RecordMessage(const MessageIdentifier& message, const MessageData& data)
    {
        // The type is tested before GetInt is called, so a message with other data, or with none,
        // is still recorded under its name.
        SentMessages().push_back({message.messageName, data.type == kMessageParameterInt ? data.GetInt() : -999});
    }

    // Finds an exact pair of name and parameter anywhere since the last clear. Order and repeats
    // are not looked at; a test that needs a count runs std::count over SentMessages itself.
    bool WasSent(const std::string& name, int parameter)
    {
        const auto& sent = SentMessages();
        return std::find(sent.begin(), sent.end(), std::make_pair(name, parameter)) != sent.end();
    }

    // Compares whole lines, trailing newline included. A text with an address or GUID in it must
    // be built in full, or matched by prefix in a loop as the NAT tests do.
    bool ManagerLogged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    // Managers come from Object::Produce, so the smart pointer has to give them back through
    // DestroySingleObject and not through delete.
    struct DestroyManager
    {
        void operator()(NetworkManager* manager) const { DestroySingleObject(manager); }
    };
    // Ties a manager to a scope, so one made in a loop body or before a failing ASSERT is still
    // destroyed when that scope is left.
    typedef std::unique_ptr<NetworkManager, DestroyManager> ManagerPtr;

    // The helpers are public because TestClient and the proxy functions get the fixture by
    // reference and call Pump and MakeManager from outside it.
    struct ManagerFixture : ::testing::Test
    {
        // The list outlives a test. Without this clear, a message from an earlier test could
        // satisfy WasSent in the next one.
        void SetUp() override { SentMessages().clear(); }

        ManagerPtr MakeManager()
        {
            // Produce hands back the base type. The downcast holds because the class ID passed in
            // is NetworkManager's own.
            ManagerPtr manager(static_cast<NetworkManager*>(
                Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked)));
            // Has to be in place before the manager is started, or the messages of the start
            // itself, such as OnServerInitialized, would not be recorded.
            manager->SetScriptMessageSink(&RecordMessage);
            // The tests match informational lines as well as errors, so the level is set before
            // the manager does anything worth logging.
            manager->SetDebugLevel(2);
            return manager;
        }

        // Runs the managers' frames and hands every packet of the test peer to `onPacket`
        // until `done` holds or the wait runs out.
        bool Pump(std::vector<NetworkManager*> managers, RakPeer* peer, const std::function<void(const Packet&)>& onPacket,
                  const std::function<bool()>& done)
        {
            // Fixed once before the loop, so it covers the whole call however many packets arrive.
            // The condition is first asked after one round of updates, so even one that already
            // holds costs a frame.
            const Time deadline = GetTime() + kWait;
            while (GetTime() < deadline)
            {
                // Managers run first, in the order given. The list may be empty: the bandwidth
                // test uses that to let a raw peer receive on its own.
                for (NetworkManager* manager : managers)
                    manager->NetworkUpdate();
                // The peer is null when both ends are managers. The inner loop empties its queue,
                // so one frame can deliver several packets. RPC packets come out like the others,
                // which is why handlers pass them to HandleRPCPacket themselves.
                if (peer != nullptr)
                    while (Packet* packet = peer->ReceiveIgnoreRPC())
                    {
                        // Without a handler the packets are still taken out and freed, which keeps
                        // the peer's queue from growing while a test waits for something else.
                        if (onPacket)
                            onPacket(*packet);
                        // The packet is gone after this call. A handler that wants its bytes later
                        // must copy them, as TestClient::Handle does with the init message.
                        peer->DeallocatePacket(packet);
                    }
                // Asked after the packets, so a condition that a handler has just made true ends
                // the pump in the same frame.
                if (done())
                    return true;
                // Gives up the processor between frames instead of spinning while datagrams are on
                // their way.
                Thread::Sleep(0.001);
            }
            // A time-out is only a false result. Callers that cannot go on without the condition
            // wrap the call in ASSERT_TRUE; those that ignore the result check the outcome
            // afterwards.
            return false;
        }

        // Writes two lower-case digits a byte, high half first: 0x81 gives digits[8] and
        // digits[1], so "81". The expected strings in the join test rely on this form, with no
        // separators and leading zeros kept.
        static std::string Hex(const std::vector<unsigned char>& bytes)
        {
            static const char* digits = "0123456789abcdef";
            std::string text;
            for (unsigned char byte : bytes)
            {
                text += digits[byte >> 4];
                text += digits[byte & 15];
            }
            return text;
        }

        // Reads back the port that was really bound, since tests start with port 0 and let the
        // system choose. It has a meaning only after the manager's peer has been started, and it
        // serves connecting managers as well as servers.
        static unsigned short ServerPort(NetworkManager& manager) { return manager.GetPeer()->GetInternalID().port; }
    };

    // A bare peer that joins a manager's server the way a client of the layer does.
    struct TestClient
    {
        RakPeer peer;
        // Filled in when the connection is accepted. Tests send their hand-made messages to it, so
        // they have to join first.
        SystemAddress server;
        // A copy of the last message with ID 129, that byte included. Being empty means that no
        // answer has come yet, which is what Join waits on.
        std::vector<unsigned char> clientInit;

        // True means that the connection was accepted, the join request went out and the server's
        // init message came back. That is why tests read the server's player table straight after
        // it without another pump.
        bool Join(ManagerFixture& fixture, NetworkManager& manager, const char* password = "")
        {
            // The peer must be started before it can connect. The password goes with an explicit
            // length, so the default empty string is sent as length 0.
            if (!peer.Startup(1, 1, 0) ||
                !peer.Connect("127.0.0.1", ManagerFixture::ServerPort(manager), password, int(strlen(password))))
                return false;
            // The server is pumped along with the peer because it answers the join request in its
            // own frame. Pump returns before this object can go away, so the handlers may hold
            // `this`.
            return fixture.Pump({&manager}, &peer, [this](const Packet& packet) { Handle(packet); },
                                [this] { return !clientInit.empty(); });
        }

        // Carries the two steps of the handshake and ignores other packets. It is separate from
        // Join so that a test with a handler of its own can forward packets here, as the buffered
        // RPC test does.
        void Handle(const Packet& packet)
        {
            // Being connected does not make a peer a player. The join request does, and a peer
            // that skips it stays outside the server's table, as the view ID batch test shows.
            if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
            {
                server = packet.systemAddress;
                SendJoinRequest(peer, server);
            }
            else if (packet.data[0] == 129)
                clientInit.assign(packet.data, packet.data + packet.length);
        }
    };
}

// The first server takes a port chosen by the system and the second asks for that very port, so
// its bind must fail. The failed start returns -2 and leaves the second manager disconnected.
TEST_F(ManagerFixture, ServerStartsOnceAndRefusesAPortInUse)
{
    ExpectLogged provoked1(LogType_Error, "Failed to initialize network interface. Is the listen port already in use?");
    // 98 is Linux's number for an address already in use, so this expected text belongs to that
    // platform.
    ExpectLogged provoked2(LogType_Error, "Socket: bind failed, error: Address already in use(98)");
    TestLogCapture log;
    auto first = MakeManager();
    // Port 0 asks the system for a free port, so the test depends on no fixed one. The server is
    // player 0 of its own game, which the ID, the log line and the script message below all show.
    EXPECT_EQ(first->InitializeServer(4, 0, false), 0);
    EXPECT_TRUE(first->IsServer());
    EXPECT_EQ(first->GetPlayerID(), 0);
    EXPECT_TRUE(ManagerLogged(log, "Running as server. Player ID is 0."));
    EXPECT_TRUE(WasSent("OnServerInitialized", 0));

    // `first` has to be alive at this point, for its open socket is what makes the port busy.
    auto second = MakeManager();
    EXPECT_EQ(second->InitializeServer(4, ServerPort(*first), false), -2);
    EXPECT_EQ(second->GetPeerType(), NetworkManager::kDisconnected);
    EXPECT_TRUE(ManagerLogged(log, "Failed to initialize network interface. Is the listen port already in use?"));
}

// Compares the init message byte for byte for three minimums, and then checks that the server's
// table, its script message and the GUID it reports agree with the client that joined.
TEST_F(ManagerFixture, AJoiningClientGetsItsPlayerIDAndEnoughViewIDBatches)
{
    struct Case
    {
        int minimum;
        // The message as Hex writes it: 0x81 is ID 129, then four-byte fields with the high byte
        // first. The third field is the player ID 1, the fourth the batch size 0x32 = 50, then the
        // number of batches and their numbers.
        const char* clientInit;
    };
    // A batch holds 50 IDs and the minimum is rounded up to whole batches: 100 needs 2, 101 needs
    // 3 and 50 needs 1. The numbers handed out start at 1.
    const Case cases[] = {
        {100, "81" "00000001" "00000000" "00000001" "00000032" "00000002" "00000001" "00000002"},
        {101, "81" "00000001" "00000000" "00000001" "00000032" "00000003" "00000001" "00000002" "00000003"},
        {50, "81" "00000001" "00000000" "00000001" "00000032" "00000001" "00000001"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.minimum);
        // Each case has a server of its own, so player and batch numbers start over. The messages
        // are cleared too, or the OnPlayerConnected of an earlier case would pass for this one's.
        SentMessages().clear();
        auto server = MakeManager();
        // The init message carries the batches, so the minimum must be set before the client
        // joins.
        server->SetMinimumAllocatableViewIDs(c.minimum);
        ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
        TestClient client;
        ASSERT_TRUE(client.Join(*this, *server));
        EXPECT_EQ(Hex(client.clientInit), c.clientInit);
        EXPECT_TRUE(WasSent("OnPlayerConnected", 1));
        // An ASSERT, because the lines below read entry 0 of the table.
        ASSERT_EQ(server->GetConnectionCount(), 1);
        EXPECT_EQ(server->GetPlayerAddresses()[0].playerIndex, 1);
        EXPECT_EQ(server->GetPlayerAddresses()[0].initIndex, 0);
        // Compared with the GUID the client's peer gives itself, which shows that player 1 is this
        // connection.
        EXPECT_EQ(server->GetGUID(1), std::string(client.peer.GetMyGUID().ToString()));
    }
}

// Both ends are managers, so no raw peer is pumped and the whole handshake is their own work.
TEST_F(ManagerFixture, TwoManagersJoinAndTheClientAllocatesFromItsBatches)
{
    auto server = MakeManager();
    auto client = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // A result of 0 means that the attempt has begun. The peer type stays disconnected until the
    // server's answer has been taken in, which the next line checks before the first frame runs.
    ASSERT_EQ(client->Connect("127.0.0.1", ServerPort(*server), 0, ""), 0);
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
    // Waits for both ends, since client and server may reach their final state in different
    // frames.
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));

    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_TRUE(WasSent("OnConnectedToServer", -999));
    EXPECT_TRUE(WasSent("OnPlayerConnected", 1));
    // Batch 1 of 50 IDs is the client's first: its IDs start at 50.
    const NetworkViewID id = client->AllocateViewID();
    EXPECT_EQ(id.GetIDNumber(), 50u);
    // ID 50 lies in batch 1 (50 / 50 = 1), and the server gave that batch to player 1.
    EXPECT_EQ(server->GetNetworkViewIDOwner(id), 1);
    EXPECT_TRUE(client->WasViewIdAllocatedByMe(id));

    // The client leaving is announced on the server with its player ID.
    client->Disconnect(200);
    // The client's own message is there as soon as Disconnect returns, with no frame in between.
    // The server has to be pumped to learn of it.
    EXPECT_TRUE(WasSent("OnDisconnectedFromServer", 19));
    // The client is left out because it is already down. What the server handles here is the
    // notice sent while the client disconnected.
    ASSERT_TRUE(Pump({server.get()}, nullptr, nullptr, [&] { return server->GetConnectionCount() == 0; }));
    EXPECT_TRUE(WasSent("OnPlayerDisconnected", 1));
}

TEST_F(ManagerFixture, BufferedRPCsReachALateJoinerAndRemoveRPCsEmptiesTheBuffer)
{
    TestLogCapture log;
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    BitStream payload;
    payload.Write(uint32_t(0xCAFEF00D));
    NetworkViewID view;
    view.SetSceneID(3);
    // The two calls differ in mode bit 4, and the one that has it is kept, so the buffer ends up
    // with one entry. Nobody is connected yet, so a later client can have Hello only from that
    // buffer.
    server->PerformRPC("Hello", 2 | 4, payload, view, 0);
    server->PerformRPC("Unbuffered", 2, payload, view, 0);
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);
    EXPECT_TRUE(ManagerLogged(log, "Added RPC 'Hello' to buffer."));

    // A late joiner gets the buffered call, time-stamped, with its payload whole.
    std::vector<std::string> calls;
    TestClient client;
    // The lambda captures nothing, so it can be registered as a plain function, and the vector
    // reaches it through userData. One call adds two strings: the name, then the payload's value
    // in decimal with a mark if a time stamp came along.
    auto record = [](RPCParameters* parameters) {
        auto& seen = *static_cast<std::vector<std::string>*>(parameters->userData);
        seen.push_back(parameters->functionName);
        // Rounds the bit count up to whole bytes: 32 bits give (32 + 7) / 8 = 4. The last argument
        // leaves the data uncopied, so the stream is good only while the call's parameters are.
        BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
        uint32_t value = 0;
        in.Read(value);
        seen.push_back(std::to_string(value) + (parameters->remoteTimestamp != 0 ? " stamped" : ""));
    };
    // Registered before connecting, because a buffered call may follow right behind the init
    // message. "Unbuffered" is registered too, so that it would show up in `calls` if it were
    // delivered.
    client.peer.RegisterAsRemoteProcedureCall("Hello", record, &calls);
    client.peer.RegisterAsRemoteProcedureCall("Unbuffered", record, &calls);
    // Join is not used here: its handler passes nothing to HandleRPCPacket, so a buffered call
    // that came in the same frame as the init message would be thrown away.
    ASSERT_TRUE(client.peer.Startup(1, 1, 0));
    ASSERT_TRUE(client.peer.Connect("127.0.0.1", ServerPort(*server), "", 0));
    ASSERT_TRUE(Pump({server.get()}, &client.peer,
                     [&](const Packet& packet) {
                         client.Handle(packet);
                         // A call sent with a time stamp begins with ID_TIMESTAMP instead of
                         // ID_RPC, so both first bytes are passed on.
                         if (packet.data[0] == ID_TIMESTAMP || packet.data[0] == ID_RPC)
                         {
                             EXPECT_EQ(client.peer.HandleRPCPacket(packet.data, packet.length, packet.systemAddress), nullptr);
                         }
                     },
                     [&] { return !calls.empty(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"Hello", std::to_string(0xCAFEF00Du) + " stamped"}));

    // Player -1, the unassigned view and a mask with all 32 bits set match whatever is buffered,
    // so the one call goes.
    server->RemoveRPCs(-1, NetworkViewID::GetUnassignedViewID(), 0xFFFFFFFFu);
    EXPECT_EQ(server->GetRPCBufferSize(), 0u);
    EXPECT_TRUE(ManagerLogged(log, "1 RPC function were removed with RemoveRPC"));
}

// Fills the buffer with the same four calls for each case, applies one filter and counts what is
// left.
TEST_F(ManagerFixture, RemoveRPCsKeepsWhatDoesNotMatch)
{
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    NetworkViewID a, b;
    a.SetAllocatedID(7);
    b.SetAllocatedID(8);
    struct Case
    {
        const char* what;
        int player;
        NetworkViewID view;
        uint32_t mask;
        // How many of the four calls stay after the removal.
        size_t left;
    };
    // A call is removed when player, view and group all match; -1 and the unassigned view match
    // anything, and the mask has a bit for each group. Player 1 removes r1 and r2, leaving 2. View
    // a removes r0 and r1. Mask 1 << 3 removes r2 alone. Group 0, player 0 and view b together fit
    // only r3. Player 5 sent nothing, so 4 stay.
    const Case cases[] = {
        {"player 1 only", 1, NetworkViewID(), 0xFFFFFFFFu, 2},
        {"view a only", -1, a, 0xFFFFFFFFu, 2},
        {"group 3 only", -1, NetworkViewID(), 1u << 3, 3},
        {"group 0 of player 0 on view b", 0, b, 1u, 3},
        {"nothing matches", 5, NetworkViewID(), 0xFFFFFFFFu, 4},
    };
    BitStream payload;
    payload.Write(uint8_t(1));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // One server is shared by the cases, so what the case before left behind is removed first.
        server->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        // AddRPC puts a record into the buffer without sending it. After the name come the
        // sender's player ID, the view and the group, so the senders need not be connected.
        server->AddRPC("r0", 0, a, 0, payload);
        server->AddRPC("r1", 1, a, 0, payload);
        server->AddRPC("r2", 1, b, 3, payload);
        server->AddRPC("r3", 0, b, 0, payload);
        server->RemoveRPCs(c.player, c.view, c.mask);
        EXPECT_EQ(server->GetRPCBufferSize(), c.left);
    }
}

// Lets a client ask for the removal of everybody's calls and checks that the server's own call is
// still there afterwards.
TEST_F(ManagerFixture, AClientRemovesOnlyItsOwnBufferedRPCs)
{
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    TestClient client;
    ASSERT_TRUE(client.Join(*this, *server));
    BitStream payload;
    payload.Write(uint8_t(1));
    // Sender 0 is the server and sender 1 the client that has just joined, the first player after
    // it.
    server->AddRPC("ofServer", 0, NetworkViewID(), 0, payload);
    server->AddRPC("ofClient", 1, NetworkViewID(), 0, payload);

    // The client names every player; the server takes it as the client's own.
    BitStream remove;
    // The remove command by hand: ID 130, then the player, the view and the group mask, in that
    // order.
    remove.Write(uint8_t(130));
    remove.Write(int32_t(-1));
    NetworkViewID().Write(remove);
    remove.Write(uint32_t(0xFFFFFFFFu));
    ASSERT_TRUE(client.peer.Send(&remove, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client.server, false));
    // Taken literally, -1 would match both records and the size would go from 2 to 0, so this
    // condition would not come true. It holds only if one record stays.
    EXPECT_TRUE(Pump({server.get()}, &client.peer, nullptr, [&] { return server->GetRPCBufferSize() == 1; }));
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);
}

// A bare peer plays the server, so it can send an init message that is cut short. The client must
// take nothing from that one and still accept a whole one on the same connection.
TEST_F(ManagerFixture, AClientTakesOnlyACompleteInitFromItsServer)
{
    ExpectLogged provoked1(LogType_Error, "Ignored a damaged client init message from");
    auto client = MakeManager();
    RakPeer fakeServer;
    ASSERT_TRUE(fakeServer.Startup(2, 1, 0));
    // A started peer accepts no connections until it is given a limit above zero.
    fakeServer.SetMaximumIncomingConnections(2);
    SystemAddress joiner;
    ASSERT_EQ(client->Connect("127.0.0.1", fakeServer.GetInternalID().port, 0, ""), 0);
    ASSERT_TRUE(Pump({client.get()}, &fakeServer,
                     [&](const Packet& packet) {
                         // 131 is the client's join request. Its sender's address is the one the
                         // answers below go to.
                         if (packet.data[0] == 131)
                             joiner = packet.systemAddress;
                     },
                     [&] { return joiner != UNASSIGNED_SYSTEM_ADDRESS; }));

    // `batches` is the count that the message states and `written` is how many numbers really
    // follow, so the two can be made to differ. The third int is the player ID, here 4, followed
    // by the batch size of 50.
    auto sendInit = [&](uint32_t batches, uint32_t written) {
        BitStream init;
        init.Write(uint8_t(129));
        init.Write(int32_t(1));
        init.Write(int32_t(0));
        init.Write(int32_t(4));
        init.Write(uint32_t(50));
        init.Write(batches);
        for (uint32_t i = 0; i < written; ++i)
            init.Write(uint32_t(i + 1));
        fakeServer.Send(&init, HIGH_PRIORITY, RELIABLE_ORDERED, 0, joiner, false);
    };
    // Two batches promised, one sent: nothing of it is applied.
    TestLogCapture log;
    // The message states two batches and ends after the first, so reading the second number runs
    // out of data.
    sendInit(2, 1);
    // The result is not used. The wait ends with the first captured log line, and the checks below
    // decide.
    Pump({client.get()}, &fakeServer, nullptr, [&] { return !log.Entries().empty(); });
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
    EXPECT_EQ(client->GetPlayerID(), -1);

    // The connection has outlived the damaged message, so a whole one can follow on it.
    sendInit(2, 2);
    ASSERT_TRUE(Pump({client.get()}, &fakeServer, nullptr, [&] { return client->IsClient(); }));
    EXPECT_EQ(client->GetPlayerID(), 4);
    EXPECT_TRUE(WasSent("OnConnectedToServer", -999));
    ASSERT_EQ(client->GetConnectionCount(), 1);
    // The client's table holds a single entry, the server, which is player 0.
    EXPECT_EQ(client->GetPlayerAddresses()[0].playerIndex, 0);
    // Batch 1 of 50 IDs starts at 50.
    EXPECT_EQ(client->AllocateViewID().GetIDNumber(), 50u);
}

// Tries a wrong and then the right password against one server, and looks through the collected
// log for either text.
TEST_F(ManagerFixture, PasswordsAreCheckedAndNeverLogged)
{
    ExpectLogged provoked1(LogType_Error, "The remote system is using a password and has refused our connection because we did not set the");
    TestLogCapture log;
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // Set after the start. It applies to the connections that come in from here on.
    server->SetIncomingPassword("hunter2");
    EXPECT_TRUE(server->IsPasswordProtected());
    EXPECT_EQ(server->GetIncomingPassword(), "hunter2");

    auto wrong = MakeManager();
    ASSERT_EQ(wrong->Connect("127.0.0.1", ServerPort(*server), 0, "guess"), 0);
    // Waits for the refused client's script message. The same 23 is sent when a proxy refuses the
    // password, as a later test shows.
    ASSERT_TRUE(Pump({server.get(), wrong.get()}, nullptr, nullptr, [&] { return WasSent("OnFailedToConnect", 23); }));
    EXPECT_EQ(server->GetConnectionCount(), 0);

    auto right = MakeManager();
    ASSERT_EQ(right->Connect("127.0.0.1", ServerPort(*server), 0, "hunter2"), 0);
    ASSERT_TRUE(Pump({server.get(), right.get()}, nullptr, nullptr, [&] { return right->IsClient(); }));
    // The capture began before the server was made, so this covers the lines of both attempts and
    // of the server alike.
    for (const std::string& message : log.Messages())
    {
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
        EXPECT_EQ(message.find("guess"), std::string::npos) << message;
    }
}

// The manager is never started, so player 9 has no table entry. The getters must then return their
// fallbacks and the group setters must log an error instead of touching an entry.
TEST_F(ManagerFixture, PlayersOutsideTheTableAndGroupBits)
{
    ExpectLogged provoked1(LogType_Error, "Empty host IP list given in Connect");
    ExpectLogged provoked2(LogType_Error, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing");
    ExpectLogged provoked3(LogType_Error, "SetReceivingEnabled failed because the player is not connected.");
    ExpectLogged provoked4(LogType_Error, "SetSendingEnabled failed because the player is not connected.");
    TestLogCapture log;
    auto manager = MakeManager();
    EXPECT_EQ(manager->GetGUID(9), "0");
    EXPECT_EQ(manager->GetIPAddress(9), "");
    EXPECT_EQ(manager->GetPort(9), 0);
    EXPECT_EQ(manager->GetAveragePing(9), -1);
    manager->SetReceivingGroupEnabled(9, 1, false);
    EXPECT_TRUE(ManagerLogged(log, "SetReceivingEnabled failed because the player is not connected."));
    manager->SetSendingGroupEnabled(9, 1, false);
    EXPECT_TRUE(ManagerLogged(log, "SetSendingEnabled failed because the player is not connected."));

    // Groups are bits of a 32-bit mask, so 33 comes down to the same bit as 1 (33 - 32 = 1). That
    // is why group 1 may send afterwards while group 2 may not, and why turning group 1 off undoes
    // it.
    manager->SetSendingGroupEnabled(33, true);
    EXPECT_TRUE(manager->MaySend(1));
    EXPECT_FALSE(manager->MaySend(2));
    manager->SetSendingGroupEnabled(1, false);
    EXPECT_FALSE(manager->MaySend(1));

    // A list of one address is the single-address connect.
    EXPECT_EQ(manager->Connect(std::vector<std::string>{}, 1, 0, ""), -4);
    // The empty list above fails with -4 before there is an address to look at. A list with one
    // entry takes the single-address path, where the empty address itself gives -3.
    EXPECT_EQ(manager->Connect(std::vector<std::string>{""}, 1, 0, ""), -3);
}

// Quits twice, first with the quit cancelled and then for good. Both outcomes are read from the
// same server, so the first call must leave running state and settings as they were.
TEST_F(ManagerFixture, QuittingResetsTheServicesOnlyWhenTheQuitWasNotCancelled)
{
    InputManager::InitializeClass();
    InputManager* input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    // The slot belongs to the process, so its holder is remembered here and put back at the end
    // for the tests that follow.
    Object* savedInput = GetManagerFromContext(kInputManagerSlot);
    SetManagerPtrInContext(kInputManagerSlot, input);

    auto manager = MakeManager();
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    // The values set here differ from those expected after the reset, for example 3 against 0 and
    // 300 against 100, so a setting that was left alone would show.
    manager->SetMaxConnections(3);
    manager->SetMinimumAllocatableViewIDs(300);
    manager->SetUseProxy(true);
    manager->SetProxyPassword("relay");
    manager->SetProxyAddress(SystemAddress("10.1.2.3", 7000));
    manager->SetFacilitatorAddress(SystemAddress("10.1.2.4", 7001));

    // A script cancelled the quit: the game goes on serving.
    input->CancelQuitApplication();
    manager->NetworkOnApplicationQuit();
    EXPECT_TRUE(manager->IsServer());
    EXPECT_FALSE(WasSent("OnDisconnectedFromServer", 19));
    EXPECT_EQ(manager->GetMaxConnections(), 3);
    EXPECT_TRUE(manager->GetUseProxy());

    // Takes back the cancelled quit, so the next call is handled as a real one.
    input->QuitApplication();
    manager->NetworkOnApplicationQuit();
    EXPECT_FALSE(manager->IsServer());
    EXPECT_TRUE(WasSent("OnDisconnectedFromServer", 19));
    EXPECT_EQ(manager->GetMaxConnections(), 0);
    EXPECT_EQ(manager->GetMinimumAllocatableViewIDs(), 100);
    EXPECT_FALSE(manager->GetUseProxy());
    EXPECT_EQ(manager->GetProxyPassword(), "");
    // After the reset the service addresses have host 0 and only a port, so no host set above is
    // left in them.
    EXPECT_EQ(manager->GetProxyAddress(), SystemAddress(uint32_t(0), uint16_t(10746)));
    EXPECT_EQ(manager->GetFacilitatorAddress(false), SystemAddress(uint32_t(0), uint16_t(50005)));
    EXPECT_EQ(manager->GetConnTesterAddress(), SystemAddress(uint32_t(0), uint16_t(10737)));

    // The order matters: the manager goes while the input manager is still in its slot, and the
    // slot is put back before the input manager is destroyed, so it does not point at a dead
    // object.
    manager.reset();
    SetManagerPtrInContext(kInputManagerSlot, savedInput);
    DestroySingleObject(input);
}

// Gathers three round trips of very different length and checks that the average weighs all three
// rather than following the newest.
TEST_F(ManagerFixture, TheAveragePingOfAConnectedPlayerIsTheMeanOfItsRoundTrips)
{
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    TestClient client;
    ASSERT_TRUE(client.Join(*this, *server));
    // The last ping is negative until a first pong has been measured.
    ASSERT_TRUE(Pump({server.get()}, &client.peer, nullptr, [&] { return server->GetLastPing(1) >= 0; }));
    // One ping measured on loopback; the next would come a second later.
    server->GetPeer()->SetOccasionalPing(false);
    // With the pinging off no new sample arrives between the two reads, and the mean of one sample
    // is that sample.
    const int firstPing = server->GetLastPing(1);
    EXPECT_EQ(server->GetAveragePing(1), firstPing);

    // The client's answers held back 400 and then 1000 ms: round trips far longer than
    // loopback's, which the average must weigh with the first. (A pong answers only a
    // ping the server sent, so the long trips are real ones.)
    server->GetPeer()->SetOccasionalPing(true);
    // The delays rise, so each wait needs a new and longer trip: a last ping of about 400 does not
    // meet the 1000 of the second round.
    for (int ago : {400, 1000})
    {
        // The simulator sits on the client's peer and holds back what that sends. So the pong is
        // late and not the ping, and the server measures the whole delay.
        client.peer.ApplyNetworkSimulator(0, (unsigned short)ago, 0);
        ASSERT_TRUE(Pump({server.get()}, &client.peer, nullptr, [&] { return server->GetLastPing(1) >= ago; }));
    }
    // Keeps a further sample from arriving between the reads below, which would change the last
    // ping and the average.
    server->GetPeer()->SetOccasionalPing(false);
    const int lastPing = server->GetLastPing(1);
    EXPECT_LT(lastPing, 1000 + 200);
    // With a first ping of 1 and a last of 1005 the mean is (1 + 400 + 1005) / 3 = 468. 400 stands
    // in for the middle trip, which really took a little longer; the tolerance of 70 covers that.
    EXPECT_NEAR(server->GetAveragePing(1), (firstPing + 400 + lastPing) / 3, 70);
    // An average that merely repeated the last value would fail here. In the example above the
    // mean lies 537 below it.
    EXPECT_LT(server->GetAveragePing(1), lastPing - 300);
}

// A joined client sends eight messages that the server must turn down, and each has to be logged
// under the right ID. The table is checked at the end, because none of them may add or remove a
// player.
TEST_F(ManagerFixture, MessagesAreDispatchedByTheIDAfterATimeStampAndBadOnesAreDropped)
{
    ExpectLogged provoked1(LogType_Error, "Ignored a client init message from");
    ExpectLogged provoked2(LogType_Error, "Ignored a damaged remove RPCs message from");
    ExpectLogged provoked3(LogType_Error, "Ignored a join request from");
    ExpectLogged provoked4(LogType_Error, "Received state update for view id' AllocatedID: 5' but the NetworkView doesn't exist");
    ExpectLogged provoked5(LogType_Error, "Unhandled message 132 from");
    ExpectLogged provoked6(LogType_Error, "Unhandled message 137 from");
    ExpectLogged provoked7(LogType_Error, "Unhandled message 140 from");
    ExpectLogged provoked8(LogType_Error, "Unhandled message 27 from");
    ExpectLogged provoked9(LogType_Error, "View ID AllocatedID: 5 not found during lookup. Strange behaviour may occur");
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    TestClient client;
    ASSERT_TRUE(client.Join(*this, *server));
    // The log names a sender by address and port. On loopback the peer's own address is the one
    // the server sees.
    const std::string from = std::string(" from ") + client.peer.GetInternalID().ToString(true);

    // Puts ID_TIMESTAMP and eight bytes of time in front, so the ID that decides the dispatch is
    // at index 9 and no longer at 0.
    auto stamped = [](std::vector<unsigned char> message) {
        std::vector<unsigned char> bytes = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1};
        bytes.insert(bytes.end(), message.begin(), message.end());
        return bytes;
    };
    // 127 is the ID of a state update. The message ends after the view ID, which is enough here
    // because the lookup of that view already fails.
    auto stateUpdate = [](uint32_t view) {
        BitStream message;
        message.Write(uint8_t(127));
        NetworkViewID id;
        id.SetAllocatedID(view);
        id.Write(message);
        // Copies the bytes out, for the stream and its buffer end with this call.
        return std::vector<unsigned char>(message.GetData(), message.GetData() + message.GetNumberOfBytesUsed());
    };
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string logged;
    };
    // The bare time stamp has seven bytes of time where eight belong, so there is no inner ID to
    // go by. The cut remove command has two of the four bytes of its player number. The
    // time-stamped cases are expected under their inner message, not under the stamp.
    const Case cases[] = {
        {"a proxy message sent directly", {132, 0, 0, 0, 1}, "Unhandled message 132" + from},
        {"an ID above the engine's", {137}, "Unhandled message 137" + from},
        {"a time stamp without a message", {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0}, "Unhandled message 27" + from},
        {"a time-stamped unknown ID", stamped({140}), "Unhandled message 140" + from},
        {"a time-stamped state update", stamped(stateUpdate(5)),
         "Received state update for view id' AllocatedID: 5' but the NetworkView doesn't exist"},
        {"a second join", {131, 0, 0, 0, 1}, "Ignored a join request" + from},
        {"a cut remove command", {130, 0xFF, 0xFF}, "Ignored a damaged remove RPCs message" + from},
        {"a client init sent to a server", {129, 0, 0, 0, 1}, "Ignored a client init message" + from},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the first line in it belongs to the message just sent.
        TestLogCapture log;
        ASSERT_TRUE(client.peer.Send(reinterpret_cast<const char*>(c.bytes.data()), int(c.bytes.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                     client.server, false));
        // Waits for a first log line, whatever it says, and not for the expected one. A wrong text
        // then fails at once and is printed, instead of using up the whole wait.
        EXPECT_TRUE(Pump({server.get()}, &client.peer, nullptr, [&] { return !log.Entries().empty(); }));
        EXPECT_TRUE(ManagerLogged(log, c.logged)) << (log.Entries().empty() ? std::string("nothing logged") : log.Entries()[0].message);
    }
    // None of it changed the table.
    ASSERT_EQ(server->GetConnectionCount(), 1);
    EXPECT_EQ(server->GetPlayerAddresses()[0].playerIndex, 1);
}

// Opens a connection to a manager that is itself a client. It must log the refusal and take no
// player into its table.
TEST_F(ManagerFixture, AClientClosesAnIncomingConnection)
{
    ExpectLogged provoked1(LogType_Error, "New incoming connection but not a server.");
    TestLogCapture log;
    auto client = MakeManager();
    // Starts the client's peer, so that it has a port to be reached at. The test does not depend
    // on this attempt succeeding.
    ASSERT_EQ(client->Connect("127.0.0.1", 9, 0, ""), 0);
    // Opens one incoming place on the peer, so the intruder gets past the transport and it is left
    // to the manager to turn it away.
    client->GetPeer()->SetMaximumIncomingConnections(1);
    RakPeer intruder;
    ASSERT_TRUE(intruder.Startup(1, 1, 0));
    ASSERT_TRUE(intruder.Connect("127.0.0.1", client->GetPeer()->GetInternalID().port, "", 0));
    EXPECT_TRUE(Pump({client.get()}, &intruder, nullptr, [&] { return ManagerLogged(log, "New incoming connection but not a server."); }));
    EXPECT_EQ(client->GetConnectionCount(), 0);
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
}

TEST_F(ManagerFixture, TheSettingsAndPrefabTableAreStoredInKeyOrder)
{
    auto written = MakeManager();
    written->SetDebugLevel(1);
    written->SetSendRate(30.0f);
    NetworkManager::AssetToPrefab prefabs;
    // The larger GUID is inserted first, so the order checked below cannot be mere insertion
    // order.
    prefabs[OrlimGUID(9, 0, 0, 0)] = PPtr<Orlim::GameObject>();
    prefabs[OrlimGUID(1, 2, 3, 4)] = PPtr<Orlim::GameObject>();
    written->SetAssetToPrefab(prefabs);
    const Bytes data = WriteManager(*written);

    // The int, the float, the count, then each GUID and pointer with the smaller GUID first.
    ASSERT_EQ(data.size(), 4u + 4u + 4u + 2u * (16u + 4u + 8u));
    // The stream is 4 + 4 + 4 + 2 * 28 = 68 bytes: the level at 0, the rate at 4, the count at 8
    // and the first GUID from 12 on. memcpy is used because a byte buffer promises no alignment
    // for an int or float.
    int32_t level, count;
    float rate;
    uint32_t firstWord;
    memcpy(&level, data.data(), 4);
    memcpy(&rate, data.data() + 4, 4);
    memcpy(&count, data.data() + 8, 4);
    memcpy(&firstWord, data.data() + 12, 4);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(rate, 30.0f);
    EXPECT_EQ(count, 2);
    // GUID (1, 2, 3, 4) sorts before (9, 0, 0, 0), so its first word comes first.
    EXPECT_EQ(firstWord, 1u);

    auto read = MakeManager();
    EXPECT_TRUE(ReadManager(*read, data));
    // The reverse table has no bytes in the stream, so a loaded manager has to make it from the
    // table it read.
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(read->GetDebugLevel(), 1);
    EXPECT_EQ(read->GetSendRate(), 30.0f);
    EXPECT_EQ(read->GetAssetToPrefab(), prefabs);
    // Both GUIDs lead to the same null pointer. Used as a key, that pointer can stand in the
    // reverse table only once.
    EXPECT_EQ(read->GetPrefabToAsset().size(), 1u);
}

// Uses up the client's view IDs until a further batch is needed and follows it to the client. Then
// a peer that is connected but did not join makes the same request and is refused.
TEST_F(ManagerFixture, AClientAsksForMoreViewIDsAndOnlyPlayersGetThem)
{
    ExpectLogged provoked1(LogType_Error, "Failed to send RPC batch to because he is not in the player list!");
    auto server = MakeManager();
    auto client = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    ASSERT_EQ(client->Connect("127.0.0.1", ServerPort(*server), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient(); }));

    // The first ID leaves 99 of the minimum 100: one more batch is asked for and arrives.
    client->AllocateViewID();
    // The second allocation leaves 98, yet the batch already asked for is not asked for again: 98
    // + 50 on the way is above the minimum of 100, and the count stays at 1.
    NetworkViewID id = client->AllocateViewID();
    EXPECT_EQ(client->GetNetworkViewIDAllocator().GetRequestedBatches(), 1);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr,
                     [&] { return client->GetNetworkViewIDAllocator().GetRequestedBatches() == 0; }));
    // With the two taken above this makes 150, three full batches. The last ID is 50 + 149 = 199,
    // which holds only if batch 3 followed directly on batch 2.
    for (int i = 0; i < 148; ++i)
        id = client->AllocateViewID();
    // Batches 1, 2 and 3 are the client's: 150 IDs from 50 on.
    EXPECT_EQ(id.GetIDNumber(), 199u);
    EXPECT_EQ(server->GetNetworkViewIDOwner(id), 1);

    // A peer that is connected but never joined gets no batch.
    TestLogCapture log;
    // Connects like a client but sends no join request, so the server has its connection and no
    // player entry for it.
    RakPeer stranger;
    ASSERT_TRUE(stranger.Startup(1, 1, 0));
    ASSERT_TRUE(stranger.Connect("127.0.0.1", ServerPort(*server), "", 0));
    bool asked = false;
    // The result is not used. Both the call having gone out and the log line are checked below, so
    // a failure tells which of the two was missing.
    Pump({server.get()}, &stranger,
         [&](const Packet& packet) {
             if (packet.data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
             {
                 BitStream empty;
                 // The call carries no data, so nothing in it says who is asking. The server has
                 // to find the player from the connection.
                 asked = stranger.RPC("__RPCRequestViewIDBatch", &empty, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false,
                                      nullptr);
             }
         },
         [&] { return ManagerLogged(log, "Failed to send RPC batch to because he is not in the player list!"); });
    EXPECT_TRUE(asked);
    EXPECT_TRUE(ManagerLogged(log, "Failed to send RPC batch to because he is not in the player list!"));
}

// Follows one manager through joining, leaving and joining again, and last through the loss of its
// server, with a buffered call that stays on the server meanwhile.
TEST_F(ManagerFixture, ABufferedCallOutlivesItsCallerAndTheServerLeavingEndsTheClient)
{
    auto server = MakeManager();
    auto client = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    ASSERT_EQ(client->Connect("127.0.0.1", ServerPort(*server), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient(); }));
    BitStream payload;
    payload.Write(uint8_t(1));
    // Recorded as a call of player 1, the client that is about to leave.
    server->AddRPC("ofClient", 1, NetworkViewID(), 0, payload);

    client->Disconnect(200);
    ASSERT_TRUE(Pump({server.get()}, nullptr, nullptr, [&] { return server->GetConnectionCount() == 0; }));
    // A player's leaving does not clear its buffered calls. They stay until RemoveRPCs takes them
    // out.
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);

    // The buffered call reaches the client that comes back, which registered no such RPC.
    ExpectLogged unregistered(LogType_Error, "Received the RPC 'ofClient' that is not registered");
    ASSERT_EQ(client->Connect("127.0.0.1", ServerPort(*server), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient(); }));
    // The same manager comes back as a new player: ID 1 is not given out again after its holder
    // left.
    EXPECT_EQ(client->GetPlayerID(), 2);
    // The client's own Disconnect above recorded the same message with the same parameter, so it
    // is cleared before the server leaves.
    SentMessages().clear();
    server->Disconnect(200);
    // Waits on the client's own state, because the message list is shared by both managers and
    // does not say whose disconnect it holds.
    ASSERT_TRUE(Pump({client.get()}, nullptr, nullptr, [&] { return client->GetPeerType() == NetworkManager::kDisconnected; }));
    EXPECT_TRUE(WasSent("OnDisconnectedFromServer", 19));
    EXPECT_EQ(client->GetConnectionCount(), 0);
}

// Relays calls on behalf of one of two clients and checks what each of them hears and what the
// server keeps.
TEST_F(ManagerFixture, TheServerRelaysACallToEveryoneButItsCallerAndKeepsItWhenBuffered)
{
    ExpectLogged provoked1(LogType_Error, "Couldn't relay RPC call 'Hello' because the player 9 is not connected");
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    TestClient a, b;
    std::vector<std::string> seenByA, seenByB;
    auto record = [](RPCParameters* parameters) { static_cast<std::vector<std::string>*>(parameters->userData)->push_back(parameters->functionName); };
    // Both names are registered on both peers, so a relay that did reach the caller would be
    // recorded and not go unseen.
    for (const char* name : {"Hello", "Marker"})
    {
        a.peer.RegisterAsRemoteProcedureCall(name, record, &seenByA);
        b.peer.RegisterAsRemoteProcedureCall(name, record, &seenByB);
    }
    // The order of joining fixes the IDs: `a` becomes player 1 and `b` player 2, so index 1 below
    // gives the address of `a`.
    ASSERT_TRUE(a.Join(*this, *server));
    ASSERT_TRUE(b.Join(*this, *server));
    const SystemAddress caller = server->GetSystemAddressFromIndex(1);

    BitStream payload;
    payload.Write(uint8_t(7));
    // Two relays are made, yet `b` hears Hello once and the buffer holds one call. Mode 0 reaches
    // no other client and is not kept, while 1 | 4 is both passed on and buffered.
    server->PeformRPCRelayAll("Hello", 0, NetworkViewID(), 0, server->GetTimestamp(), caller, payload);
    server->PeformRPCRelayAll("Hello", 1 | 4, NetworkViewID(), 0, server->GetTimestamp(), caller, payload);
    // Ordered after the relay on the same channel: when the marker is in, the relay would be too.
    server->BroadcastRPC("Marker", &payload, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, server->GetTimestamp(), 0);

    // Pump serves one raw peer at a time, so the clients are pumped in turn with a handler each.
    // What arrives for `b` in the meantime waits in its peer's queue.
    auto handle = [](TestClient& client) {
        return [&client](const Packet& packet) {
            if (packet.data[0] == ID_TIMESTAMP || packet.data[0] == ID_RPC)
                client.peer.HandleRPCPacket(packet.data, packet.length, packet.systemAddress);
        };
    };
    ASSERT_TRUE(Pump({server.get()}, &a.peer, handle(a), [&] { return !seenByA.empty(); }));
    ASSERT_TRUE(Pump({server.get()}, &b.peer, handle(b), [&] { return seenByB.size() == 2; }));
    // The wait ended with the first call `a` heard. A relayed Hello would have come before the
    // marker and stood here in its place.
    EXPECT_EQ(seenByA, std::vector<std::string>{"Marker"});
    EXPECT_EQ(seenByB, (std::vector<std::string>{"Hello", "Marker"}));
    EXPECT_EQ(server->GetRPCBufferSize(), 1u);

    // Removing the caller's own calls empties it: the record carries the caller's player ID.
    server->RemoveRPCs(1, NetworkViewID(), 0xFFFFFFFFu);
    EXPECT_EQ(server->GetRPCBufferSize(), 0u);

    TestLogCapture log;
    // Player 9 has no entry, so there is no address to send to and the call ends in the log.
    server->PerformRPCRelaySpecific("Hello", payload, 9);
    EXPECT_TRUE(ManagerLogged(log, "Couldn't relay RPC call 'Hello' because the player 9 is not connected"));
}

namespace
{
    // A proxy server on loopback built on the peer: it accepts the game server and keeps what it is sent.
    struct TestProxy
    {
        RakPeer peer;
        // Whole packets with their ID byte, in order of arrival. Tests clear the list before they
        // send, so that First finds what came afterwards.
        std::vector<std::vector<unsigned char>> received;
        // The port named in the proxy's answer. The server then reports it for the index -2.
        uint16_t relayPort = 5000;

        bool Start()
        {
            if (!peer.Startup(4, 1, 0))
                return false;
            // Four places are enough for a server and a client to use the proxy at once, as the
            // specific-target test does.
            peer.SetMaximumIncomingConnections(4);
            return true;
        }
        // The peer listens on a port chosen by the system, so the address is valid only after
        // Start.
        SystemAddress Address() { return SystemAddress("127.0.0.1", peer.GetInternalID().port); }
        void Handle(const Packet& packet)
        {
            // Kept before the ID is looked at, so messages that get no answer are recorded as
            // well.
            received.emplace_back(packet.data, packet.data + packet.length);
            // 136 is the ID of both the server's request for relay service and the answer to it.
            // The answer carries an int and the relay port after the ID.
            if (packet.data[0] != 136)
                return;
            BitStream answer;
            answer.Write(uint8_t(136));
            answer.Write(int32_t(1));
            answer.Write(relayPort);
            peer.Send(&answer, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        }
        // The first kept packet that starts with the ID.
        const std::vector<unsigned char>* First(unsigned char id) const
        {
            // The result points into `received`. It is dead once the list is cleared or another
            // packet is handled, so callers must read or copy it before they pump again.
            for (const std::vector<unsigned char>& packet : received)
                if (!packet.empty() && packet[0] == id)
                    return &packet;
            return nullptr;
        }
        // Speaks for a relayed client: ID 135, the client's address, then the client's own message
        // byte by byte. The address may be invented, since no such peer has to exist.
        bool Relay(const SystemAddress& server, const SystemAddress& client, std::initializer_list<unsigned char> inner)
        {
            BitStream message;
            message.Write(uint8_t(135));
            client.Write(message);
            for (unsigned char byte : inner)
                message.Write(byte);
            return peer.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
        }
    };

    // Gives an address the way SystemAddress writes it. Tests compare it with bytes 1 to 6 of a
    // wrapped message, so it must come to six bytes, and its byte order need not be spelled out
    // there.
    std::vector<unsigned char> AddressBytes(const SystemAddress& address)
    {
        BitStream stream;
        address.Write(stream);
        return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    }

    // A client that reaches every server through the proxy.
    ManagerPtr MakeProxiedClient(ManagerFixture& fixture, TestProxy& proxy)
    {
        // Only prepares the manager. The proxy settings must be in place before the caller calls
        // Connect.
        ManagerPtr client = fixture.MakeManager();
        client->SetProxyAddress(proxy.Address());
        client->SetUseProxy(true);
        return client;
    }

    // The server's answer, 129 as the proxy relays it, makes the client player 1 of server 0.
    bool AnswerThroughProxy(ManagerFixture& fixture, NetworkManager& client, TestProxy& proxy)
    {
        // After the ID and the three ints come the batch size of 50, a count of one batch, and
        // that batch's number 1.
        BitStream init;
        init.Write(uint8_t(129));
        for (int32_t value : {1, 0, 1})
            init.Write(value);
        init.Write(uint32_t(50));
        init.Write(uint32_t(1));
        init.Write(uint32_t(1));
        // The client opened the connection to the proxy from its own port, so loopback and that
        // port are how the proxy's peer knows it.
        if (!proxy.peer.Send(&init, HIGH_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress("127.0.0.1", ManagerFixture::ServerPort(client)), false))
            return false;
        // The proxy's packets still go through its handler, so what the client sends while it is
        // joining is recorded too.
        return fixture.Pump({&client}, &proxy.peer, [&](const Packet& packet) { proxy.Handle(packet); }, [&] { return client.IsClient(); });
    }
}

// One server is used throughout: it registers with the proxy, takes in a relayed player, calls it,
// refuses a relayed message from a direct client, and loses the relayed player again.
TEST_F(ManagerFixture, AServerServesThroughItsProxyAndTakesRelayedMessagesOnlyFromIt)
{
    ExpectLogged provoked1(LogType_Error, ", which is not the proxy server");
    TestLogCapture log;
    TestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    auto server = MakeManager();
    server->SetProxyAddress(proxy.Address());
    server->SetUseProxy(true);
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    EXPECT_FALSE(WasSent("OnServerInitialized", 0)) << "scripts hear of the start once the proxy answers";
    auto handle = [&](const Packet& packet) { proxy.Handle(packet); };
    // The handler answers the server's 136, and only that answer brings the script message. Its
    // parameter is -2 here, where a server without a proxy sends 0.
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return WasSent("OnServerInitialized", -2); }));
    EXPECT_TRUE(ManagerLogged(log, "Successfully initialized relay service from proxy server. Using port 5000."));
    // The index -2 stands for the server as seen through the proxy: the proxy's host with the
    // relay port from its answer.
    EXPECT_EQ(server->GetPort(-2), 5000);
    EXPECT_EQ(server->GetIPAddress(-2), "127.0.0.1");

    // A client the proxy relays joins: it gets its player ID through the proxy, wrapped with its address.
    const SystemAddress client("127.0.0.2", 4321);
    // The server opened the connection to the proxy from its own port, so this is the address
    // under which the proxy can send to it.
    const SystemAddress serverAddress("127.0.0.1", ServerPort(*server));
    ASSERT_TRUE(proxy.Relay(serverAddress, client, {131, 0, 0, 0, 1}));
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return proxy.First(134) != nullptr; }));
    // A 134 message has its ID at 0, the client's six address bytes at 1 to 6 and the wrapped
    // message from 7 on. So byte 7 is the inner ID, 129 for the init message. The size is asserted
    // first because index 7 is read.
    const std::vector<unsigned char>& init = *proxy.First(134);
    const std::vector<unsigned char> address = AddressBytes(client);
    ASSERT_GT(init.size(), 8u);
    EXPECT_EQ(std::vector<unsigned char>(init.begin() + 1, init.begin() + 7), address);
    EXPECT_EQ(init[7], 129);
    EXPECT_TRUE(WasSent("OnPlayerConnected", 1));
    ASSERT_NE(server->GetPlayerEntry(client), nullptr);
    EXPECT_TRUE(server->GetPlayerEntry(client)->relayed);
    EXPECT_TRUE(ManagerLogged(log, "Registering new proxied client 127.0.0.2:4321"));

    // Calls to the relayed player go to the proxy with its address in front.
    proxy.received.clear();
    BitStream payload;
    payload.Write(uint32_t(7));
    server->PerformRPC("Hello", 2, payload, NetworkViewID(), 0);
    // The list was cleared above, since First would otherwise find the earlier 134 with the init
    // message.
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return proxy.First(134) != nullptr; }));
    EXPECT_EQ(std::vector<unsigned char>(proxy.First(134)->begin() + 1, proxy.First(134)->begin() + 7), address);

    // Relayed messages from anybody but the proxy are dropped; the proxy's end the relayed player.
    TestClient direct;
    // A second player, connected directly, so the server now has two.
    ASSERT_TRUE(direct.Join(*this, *server));
    // Well formed in itself: 135, an address and a join request. Only its sender is wrong, so the
    // refusal must come from where it arrived and not from its content.
    BitStream forged;
    forged.Write(uint8_t(135));
    SystemAddress("127.0.0.3", 1).Write(forged);
    forged.Write(uint8_t(131));
    forged.Write(int32_t(1));
    ASSERT_TRUE(direct.peer.Send(&forged, HIGH_PRIORITY, RELIABLE_ORDERED, 0, direct.server, false));
    const std::string refused = "Ignored a relayed message from " + std::string(direct.peer.GetInternalID().ToString(true)) + ", which is not the proxy server";
    ASSERT_TRUE(Pump({server.get()}, &direct.peer, nullptr, [&] { return ManagerLogged(log, refused); }));
    // The relayed player and the direct one. A third would mean that the forged join had been
    // taken.
    EXPECT_EQ(server->GetConnectionCount(), 2);
    ASSERT_TRUE(proxy.Relay(serverAddress, client, {ID_DISCONNECTION_NOTIFICATION}));
    // The notice reaches the server as relayed data while its connection to the proxy stays open,
    // so the entry must be removed because of the wrapped message alone.
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return server->GetPlayerEntry(client) == nullptr; }));
    EXPECT_TRUE(ManagerLogged(log, "A proxied client has disconnected from this server. Player ID 1, IP 127.0.0.2:4321"));
    EXPECT_TRUE(WasSent("OnPlayerDisconnected", 1));
}

// Follows a client that is told a server's address but talks to the proxy: the request with the
// target, the answer, and then a call.
TEST_F(ManagerFixture, AClientReachesItsServerThroughTheProxy)
{
    TestLogCapture log;
    TestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    auto client = MakeProxiedClient(*this, proxy);
    ASSERT_EQ(client->Connect("127.0.0.9", 25000, 0, "secret"), 0);
    auto handle = [&](const Packet& packet) { proxy.Handle(packet); };
    // The proxy is told the server to reach and its password; nothing goes to the server itself.
    ASSERT_TRUE(Pump({client.get()}, &proxy.peer, handle, [&] { return proxy.First(132) != nullptr; }));
    const std::vector<unsigned char>& request = *proxy.First(132);
    // Reads the kept packet in place without a copy, so `request` has to stay valid until the
    // password has been decoded.
    BitStream in(request.data(), unsigned(request.size()), false);
    // Skips the ID byte, so the next read starts at the address. The fields must be taken in the
    // order they were written: address first, then password.
    in.IgnoreBits(8);
    SystemAddress target;
    ASSERT_TRUE(target.Read(in));
    EXPECT_EQ(target, SystemAddress("127.0.0.9", 25000));
    char password[256] = {};
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(password, sizeof(password), &in));
    EXPECT_STREQ(password, "secret");

    // The server's answer comes through the proxy: the client takes it from there and sends its calls there.
    ASSERT_TRUE(AnswerThroughProxy(*this, *client, proxy));
    EXPECT_TRUE(WasSent("OnConnectedToServer", -999));
    proxy.received.clear();
    BitStream payload;
    payload.Write(uint32_t(7));
    client->PerformRPC("Hello", 0, payload, NetworkViewID(), 0);
    // A client's calls go to the proxy as 133, whereas a server's calls to relayed players go as
    // 134.
    ASSERT_TRUE(Pump({client.get()}, &proxy.peer, handle, [&] { return proxy.First(133) != nullptr; }));
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

// Measures two effects of a simulation level on real traffic: the delay with unconnected pings,
// and the bandwidth with one large message.
TEST_F(ManagerFixture, SimulationLevelsDelayTheServersAnswersAndNarrowItsBandwidth)
{
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    TestClient client;
    ASSERT_TRUE(client.Join(*this, *server));
    // Keeps the server's own pings off the link that is being measured.
    server->GetPeer()->SetOccasionalPing(false);

    // The client's unconnected ping comes back through the server's simulated link.
    struct PingCase
    {
        int level;
        int leastExtra, mostExtra;
    };
    // Each entry is a level with the least and the most extra milliseconds it may add. Level 4
    // varies between 150 and 250. Levels 0 and 9 lie outside 1 to 4 and leave the simulator off.
    const PingCase pings[] = {{0, 0, 0}, {1, 20, 20}, {2, 40, 40}, {3, 60, 60}, {4, 150, 250}, {9, 0, 0}};
    for (const PingCase& c : pings)
    {
        SCOPED_TRACE(c.level);
        server->SetSimulation(c.level);
        EXPECT_EQ(server->GetPeer()->IsNetworkSimulatorActive(), c.level >= 1 && c.level <= 4);
        ASSERT_TRUE(client.peer.Ping("127.0.0.1", ServerPort(*server), false));
        int roundTrip = -1;
        ASSERT_TRUE(Pump({server.get()}, &client.peer,
                         [&](const Packet& packet) {
                             // A pong is its ID and the eight bytes of the time the ping was sent.
                             // Anything else, or a shorter one, is passed over.
                             if (packet.data[0] != ID_PONG || packet.length < 9)
                                 return;
                             BitStream in(packet.data + 1, 8, false);
                             uint64_t sent = 0;
                             in.Read(sent);
                             // The pong brings back the client's own clock value, so both times
                             // come from one clock and the difference is a full round trip.
                             roundTrip = int(GetTime() - sent);
                         },
                         [&] { return roundTrip >= 0; }));
        EXPECT_GE(roundTrip, c.leastExtra);
        // Loopback and the frames of this loop add a little; a loaded machine more.
        EXPECT_LT(roundTrip, c.mostExtra + 150);
    }

    // 3500 bytes take 28 ms at level 1's million bits per second, 0.5 s at a modem's 56,000
    // (the slow one last: its resends stay queued on the link for a while).
    struct BandwidthCase
    {
        int level;
        Time least, most;
    };
    // The least time is the sending time plus the level's extra delay. 3500 bytes are 28,000 bits:
    // 28 ms at a million bits per second plus 20, or 500 ms at 56,000 plus 150.
    const BandwidthCase links[] = {{1, 28 + 20, 450}, {4, 500 + 150, 3000}};
    std::vector<char> bulk(3500, 'b');
    // An ID of its own, so the handler can tell this message from other traffic.
    bulk[0] = char(ID_USER_PACKET_ENUM + 5);
    for (const BandwidthCase& c : links)
    {
        SCOPED_TRACE(c.level);
        server->SetSimulation(c.level);
        const Time start = GetTime();
        ASSERT_TRUE(server->GetPeer()->Send(bulk.data(), int(bulk.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, server->GetPlayerAddresses()[0].playerAddress,
                                            false));
        Time arrived = 0;
        // No manager is pumped. The message was given to the server's peer directly, and the peers
        // move it without a manager's frame.
        ASSERT_TRUE(Pump({}, &client.peer,
                         [&](const Packet& packet) {
                             // 3500 bytes do not fit one ordinary datagram, so the message travels
                             // in pieces and is handed over once it is whole. The time taken here
                             // is therefore that of the last piece.
                             if (packet.data[0] == ID_USER_PACKET_ENUM + 5 && packet.length == bulk.size())
                                 arrived = GetTime();
                         },
                         [&] { return arrived != 0; }));
        EXPECT_GE(arrived - start, c.least);
        EXPECT_LT(arrived - start, c.most);
    }
    server->SetSimulation(0);
}

TEST_F(ManagerFixture, AServersStatisticsNameThePlayerAndCountWhatCrossed)
{
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // The argument is a place in the connection table, not a player ID: the client that joins
    // below is player 1 and is found at 0.
    EXPECT_EQ(server->GetStats(0), "") << "nobody connected";
    TestClient client;
    ASSERT_TRUE(client.Join(*this, *server));
    const std::string text = server->GetStats(0);
    // rfind with position 0 can match only at the start, so this tests a prefix without searching
    // the whole text.
    EXPECT_EQ(text.rfind("Player 0\nMessages sent: ", 0), 0u) << text;
    // The join request came in; the client init message and a ping went out.
    EXPECT_EQ(text.find("Messages sent: 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Messages received: 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Messages waiting for acknowledgement: "), std::string::npos) << "verbosity 1 adds the reliable layer's lines";
    EXPECT_LE(text.size(), 8000u);
    // One entry makes 0 the only valid place. Past the end and below zero both give an empty text.
    EXPECT_EQ(server->GetStats(1), "");
    EXPECT_EQ(server->GetStats(-1), "");
}

// Security is refused on a running server, turned on while disconnected, carried through a new
// start and a join, and dropped by the last disconnect.
TEST_F(ManagerFixture, SecurityIsRefusedWhileConnectedAndASecuredPairJoinsAndCalls)
{
    ExpectLogged provoked1(LogType_Error, "You may not be connected when initializing security layer.");
    auto server = MakeManager();
    auto client = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    {
        TestLogCapture log;
        server->InitializeSecurity();
        EXPECT_TRUE(ManagerLogged(log, "You may not be connected when initializing security layer."));
        EXPECT_FALSE(server->GetPeer()->IsSecurityEnabled());
    }
    // InitializeSecurity needs the server down, so it is taken down first and started again
    // afterwards.
    server->Disconnect(0);
    server->InitializeSecurity();
    EXPECT_TRUE(server->GetPeer()->IsSecurityEnabled());
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    EXPECT_TRUE(server->GetPeer()->IsSecurityEnabled()) << "starting the server keeps it";

    std::vector<std::string> heard;
    auto record = [](RPCParameters* parameters) { static_cast<std::vector<std::string>*>(parameters->userData)->push_back(parameters->functionName); };
    // Registered on the managers' own peers, so their frames dispatch the calls and no raw peer is
    // needed.
    server->GetPeer()->RegisterAsRemoteProcedureCall("Up", record, &heard);
    client->GetPeer()->RegisterAsRemoteProcedureCall("Down", record, &heard);
    ASSERT_EQ(client->Connect("127.0.0.1", ServerPort(*server), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));
    EXPECT_EQ(client->GetPlayerID(), 1);
    BitStream payload;
    payload.Write(uint32_t(42));
    const Time now = server->GetTimestamp();
    // The client's table holds the server in entry 0, so that address is the call's target.
    ASSERT_TRUE(client->GetPeer()->RPC("Up", &payload, HIGH_PRIORITY, RELIABLE_ORDERED, 0, client->GetPlayerAddresses()[0].playerAddress, false, &now));
    server->BroadcastRPC("Down", &payload, HIGH_PRIORITY, UNASSIGNED_SYSTEM_ADDRESS, now, 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return heard.size() == 2; }));
    // The calls travel in opposite directions and may arrive in either order. Sorting makes the
    // comparison independent of that.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"Down", "Up"}));

    // A disconnect that resets the parameters turns security off again.
    server->Disconnect(100);
    EXPECT_FALSE(server->GetPeer()->IsSecurityEnabled());
}

// The client knows the server by GUID alone. The facilitator first reports an unknown GUID and
// then brings the two together.
TEST_F(ManagerFixture, AClientReachesAServerByItsGUIDThroughTheFacilitator)
{
    ExpectLogged provoked1(LogType_Error, "not connected to NAT facilitator");
    TestNatFacilitator facilitator;
    auto server = MakeManager();
    auto client = MakeManager();
    server->SetFacilitatorAddress(facilitator.Address());
    client->SetFacilitatorAddress(facilitator.Address());
    // The last argument makes the server connect to the facilitator, which the wait below depends
    // on.
    ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
    ASSERT_TRUE(Pump({server.get()}, nullptr, nullptr, [&] {
        // The facilitator needs a turn in each frame too. Serving it inside the condition gives it
        // one, since Pump asks the condition once a frame.
        facilitator.Serve();
        // The server must be known to the facilitator before a client asks for its GUID, or the
        // request would fail like the unknown one below.
        return facilitator.connected.count(server->GetPeer()->GetMyGUID().g) == 1;
    }));

    TestLogCapture log;
    // A GUID nobody connected: the facilitator says so, and the attempt fails with 69.
    ASSERT_EQ(client->Connect(RakNetGUID(12345), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] {
        facilitator.Serve();
        return WasSent("OnFailedToConnect", 69);
    }));
    EXPECT_TRUE(ManagerLogged(log, std::string("NAT target 12345 not connected to NAT facilitator ") + facilitator.Address().ToString(true) + "\n"));

    ASSERT_EQ(client->Connect(server->GetPeer()->GetMyGUID(), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] {
        facilitator.Serve();
        return client->IsClient() && server->GetConnectionCount() == 1;
    }));
    EXPECT_EQ(client->GetPlayerID(), 1);
    EXPECT_TRUE(ManagerLogged(log, std::string("Successfully performed NAT punchthrough to ") + server->GetPeer()->GetInternalID().ToString(true) + "\n"));
    bool accepted = false;
    // The line goes on with an address the test does not predict, so only its beginning is
    // compared.
    for (const std::string& line : log.Messages())
        accepted |= line.rfind("Successfully accepted NAT punchthrough connection from ", 0) == 0;
    EXPECT_TRUE(accepted);
    EXPECT_EQ(facilitator.malformed, 0);
}

// The default facilitator address has no host, so the connect fails with -2 in the call itself and
// no frame is needed.
TEST_F(ManagerFixture, WithoutAFacilitatorAddressAGUIDConnectFailsAndConnectsNowhere)
{
    ExpectLogged provoked1(LogType_Error, "Cannot resolve facilitator address, make sure you are connected to the internet before connecting");
    ExpectLogged provoked2(LogType_Error, "Failed to connect to NAT facilitator at");
    auto client = MakeManager();
    TestLogCapture log;
    EXPECT_EQ(client->Connect(RakNetGUID(5), 0, ""), -2);
    bool named = false;
    for (const std::string& line : log.Messages())
        named |= line.rfind("Failed to connect to NAT facilitator at ", 0) == 0;
    EXPECT_TRUE(named);
    EXPECT_EQ(client->GetPeer()->NumberOfConnections(), 0);
}

// A bare peer plays the facilitator and sends two notices: one too short to hold a GUID, which
// must be dropped, and one naming the lost target, which must fail the connect.
TEST_F(ManagerFixture, TheFacilitatorsLostTargetFailsTheConnectAndAShortNoticeIsDropped)
{
    ExpectLogged provoked1(LogType_Error, "Connection to target 777 lost");
    ExpectLogged provoked2(LogType_Error, ", which is not our facilitator or cannot be read");
    RakPeer facilitator;
    ASSERT_TRUE(facilitator.Startup(2, 1, 0, "127.0.0.1"));
    facilitator.SetMaximumIncomingConnections(2);
    auto client = MakeManager();
    client->SetFacilitatorAddress(SystemAddress("127.0.0.1", facilitator.GetInternalID().port));
    ASSERT_EQ(client->Connect(RakNetGUID(777), 0, ""), 0);
    SystemAddress clientAddress;
    uint64_t asked = 0;
    ASSERT_TRUE(Pump({client.get()}, &facilitator,
                     [&](const Packet& packet) {
                         if (packet.data[0] == ID_NEW_INCOMING_CONNECTION)
                             clientAddress = packet.systemAddress;
                         // The request is its ID and the eight bytes of a GUID, nine in all. The
                         // size is checked before the GUID is read.
                         if (packet.data[0] == ID_NAT_PUNCHTHROUGH_REQUEST && packet.length == 9)
                         {
                             BitStream in(packet.data + 1, 8, false);
                             in.Read(asked);
                         }
                     },
                     [&] { return asked != 0; }));
    EXPECT_EQ(asked, 777u) << "the client asks for its target by GUID";

    TestLogCapture log;
    // Two bytes follow the ID where a GUID takes eight.
    const char shortNotice[] = {char(ID_NAT_TARGET_NOT_CONNECTED), 1, 2};
    ASSERT_TRUE(facilitator.Send(shortNotice, 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    BitStream lost;
    lost.Write(uint8_t(ID_NAT_CONNECTION_TO_TARGET_LOST));
    lost.Write(uint64_t(777));
    // Sent on the same ordered channel as the short notice. Once this one has been handled and 71
    // reported, the short one has already been through the client, so the check for 69 below is
    // conclusive.
    ASSERT_TRUE(facilitator.Send(&lost, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    ASSERT_TRUE(Pump({client.get()}, &facilitator, nullptr, [&] { return WasSent("OnFailedToConnect", 71); }));
    EXPECT_TRUE(ManagerLogged(log, "Connection to target 777 lost\n"));
    EXPECT_FALSE(WasSent("OnFailedToConnect", 69)) << "a notice without its GUID is dropped";
    bool dropped = false;
    for (const std::string& line : log.Messages())
        dropped |= line.rfind("Dropped NAT message 69 from ", 0) == 0;
    EXPECT_TRUE(dropped);
    facilitator.Shutdown(0);
}

// The client is told to punch towards one target it asked for and one that asked for it, and
// neither answers. Only the first may end its connect; the second is just logged.
TEST_F(ManagerFixture, APunchThroughThatNobodyAnswersFailsTheConnectOnlyOnTheAskingSide)
{
    ExpectLogged provoked1(LogType_Error, "Initiating NAT punchthrough attempt to target 777 failed");
    ExpectLogged provoked2(LogType_Error, "Receiving NAT punchthrough attempt from target");
    ExpectLogged provoked3(LogType_Error, "Receiving NAT punchthrough attempt from target 888 failed");
    RakPeer facilitator;
    ASSERT_TRUE(facilitator.Startup(2, 1, 0, "127.0.0.1"));
    facilitator.SetMaximumIncomingConnections(2);
    // The far ends the facilitator names: a peer that takes the punches and never answers.
    RakPeer silent;
    ASSERT_TRUE(silent.Startup(1, 1, 0, "127.0.0.1"));
    const SystemAddress silentAddress("127.0.0.1", silent.GetInternalID().port);

    auto client = MakeManager();
    client->SetFacilitatorAddress(SystemAddress("127.0.0.1", facilitator.GetInternalID().port));
    ASSERT_EQ(client->Connect(RakNetGUID(777), 0, ""), 0);
    SystemAddress clientAddress;
    bool asked = false;
    ASSERT_TRUE(Pump({client.get()}, &facilitator,
                     [&](const Packet& packet) {
                         if (packet.data[0] == ID_NEW_INCOMING_CONNECTION)
                             clientAddress = packet.systemAddress;
                         asked |= packet.data[0] == ID_NAT_PUNCHTHROUGH_REQUEST;
                     },
                     [&] { return asked; }));

    TestLogCapture log;
    // The client asked for 777 and punches towards it; 888 asked for the client, which
    // punches back. Neither far end answers.
    struct { uint64_t other; uint8_t initiator; } const kNamed[] = { { 777, 1 }, { 888, 0 } };
    // The message gives the other side's GUID, its address and a byte that says whether the
    // receiver is the initiator: 1 for the target 777, 0 for 888.
    for (const auto& named : kNamed)
    {
        BitStream connectAt;
        connectAt.Write(uint8_t(ID_NAT_CONNECT_AT_TIME));
        connectAt.Write(named.other);
        silentAddress.Write(connectAt);
        connectAt.Write(named.initiator);
        ASSERT_TRUE(facilitator.Send(&connectAt, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    }
    // Counts both failure lines, so 2 means that the outgoing and the incoming attempt have each
    // been given up.
    const auto failedLines = [&] {
        int lines = 0;
        for (const std::string& line : log.Messages())
            lines += line == "Initiating NAT punchthrough attempt to target 777 failed\n" ||
                     line == "Receiving NAT punchthrough attempt from target 888 failed\n";
        return lines;
    };
    // The punches go on for five seconds before they are given up.
    Pump({client.get()}, &facilitator, nullptr, [&] { return failedLines() == 2; });
    // A single pump lasts at most 5000 ms, about as long as the punching itself, so a second one
    // may be needed. If the first has seen both lines, this one returns after a frame.
    ASSERT_TRUE(Pump({client.get()}, &facilitator, nullptr, [&] { return failedLines() == 2; }));
    EXPECT_TRUE(WasSent("OnFailedToConnect", 73));
    // Counted, since WasSent would not notice a second message from the attempt 888 began.
    EXPECT_EQ(std::count(SentMessages().begin(), SentMessages().end(), std::make_pair(std::string("OnFailedToConnect"), 73)), 1)
        << "the side that was asked for has no connect to fail";

    // The facilitator's own notice without its bit is a failure on the receiving side.
    const char notice[] = { char(ID_NAT_PUNCHTHROUGH_FAILED) };
    // One byte, the ID alone, so the part that would tell the asking side from the asked one is
    // not there.
    ASSERT_TRUE(facilitator.Send(notice, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, false));
    // The notice names no target either, and the line then carries the GUID of its sender, the
    // facilitator.
    const std::string receiving = std::string("Receiving NAT punchthrough attempt from target ") + facilitator.GetMyGUID().ToString() + " failed\n";
    ASSERT_TRUE(Pump({client.get()}, &facilitator, nullptr, [&] { return ManagerLogged(log, receiving); }));
    EXPECT_EQ(std::count(SentMessages().begin(), SentMessages().end(), std::make_pair(std::string("OnFailedToConnect"), 73)), 1);
    silent.Shutdown(0);
    facilitator.Shutdown(0);
}

// Cuts the server's link to its facilitator and checks two things: the server connects again by
// itself, and the lost link is not taken for a player who left.
TEST_F(ManagerFixture, AServerThatLosesItsFacilitatorReconnectsToItAndTheServicesItLeftAreNotPlayers)
{
    TestNatFacilitator facilitator;
    auto server = MakeManager();
    server->SetFacilitatorAddress(facilitator.Address());
    ASSERT_EQ(server->InitializeServer(4, 0, true), 0);
    const uint64_t serverGUID = server->GetPeer()->GetMyGUID().g;
    ASSERT_TRUE(Pump({server.get()}, nullptr, nullptr, [&] {
        facilitator.Serve();
        return facilitator.connected.count(serverGUID) == 1;
    }));

    // The facilitator ends the connection: the server connects to it again, for it hosts by GUID.
    TestLogCapture log;
    facilitator.peer.CloseConnection(facilitator.connected[serverGUID], true, 0, LOW_PRIORITY);
    // Removed by hand, so that the count below can become 1 only through a new connection.
    facilitator.connected.erase(serverGUID);
    ASSERT_TRUE(Pump({server.get()}, nullptr, nullptr, [&] {
        facilitator.Serve();
        return facilitator.connected.count(serverGUID) == 1;
    })) << "the server never came back to its facilitator";
    EXPECT_TRUE(ManagerLogged(log, "Connection lost to NAT facilitator, reconnecting.\n"));
    for (const std::string& line : log.Messages())
    {
        EXPECT_EQ(line.find("A client which was not in the connected player list disconnected"), std::string::npos) << line;
        EXPECT_EQ(line.find("A client has disconnected from this server"), std::string::npos) << line;
    }
    EXPECT_FALSE(WasSent("OnPlayerDisconnected", -1));
}

// Opens a connection as if to a master server, marks it as one the server has left, and closes it
// from the far side. No line about a departed client may appear.
TEST_F(ManagerFixture, TheGoodbyeOfAMasterServerTheServerLeftIsIgnored)
{
    // A master server the server moved away from closes its old connection: no player left.
    RakPeer oldMaster;
    ASSERT_TRUE(oldMaster.Startup(2, 1, 0, "127.0.0.1"));
    oldMaster.SetMaximumIncomingConnections(2);
    auto server = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    const SystemAddress masterAddress("127.0.0.1", oldMaster.GetInternalID().port);
    // The server's own peer opens the master's connection: its acceptance is no message it expects.
    ExpectLogged accepted(LogType_Error, "Unhandled message 14 from 127.0.0.1:");
    ASSERT_TRUE(server->GetPeer()->Connect("127.0.0.1", masterAddress.port, "", 0));
    // The server as the far peer sees it, which is the address needed to close the connection from
    // that side.
    SystemAddress serverSeen = UNASSIGNED_SYSTEM_ADDRESS;
    ASSERT_TRUE(Pump({server.get()}, &oldMaster, [&](const Packet& packet) {
        if (packet.data[0] == ID_NEW_INCOMING_CONNECTION)
            serverSeen = packet.systemAddress;
    }, [&] { return serverSeen != UNASSIGNED_SYSTEM_ADDRESS; }));
    // Set before the far side closes, because the manager has to recognise the address when the
    // goodbye arrives.
    server->SetOldMasterServerAddress(masterAddress);
    TestLogCapture log;
    oldMaster.CloseConnection(serverSeen, true, 0, LOW_PRIORITY);
    ASSERT_TRUE(Pump({server.get()}, &oldMaster, nullptr, [&] { return !server->GetPeer()->IsConnected(masterAddress); }));
    // The wait above ends as soon as the peer has dropped the connection. These frames let the
    // manager handle what is still queued before the log is read.
    for (int frame = 0; frame < 20; ++frame)
        server->NetworkUpdate();
    for (const std::string& line : log.Messages())
    {
        EXPECT_EQ(line.find("A client which was not in the connected player list disconnected"), std::string::npos) << line;
        EXPECT_EQ(line.find("A client has disconnected from this server"), std::string::npos) << line;
    }
    oldMaster.Shutdown(0);
}

// Scripts get 23 whether a server or a proxy refused the password, so the log line is what tells
// the two apart. One text must be there and the other must not.
TEST_F(ManagerFixture, AProxyThatRefusesThePasswordIsNamedAsTheProxy)
{
    ExpectLogged provoked1(LogType_Error, "The proxy server is using a password and has refused our connection because we did not set it");
    TestLogCapture log;
    RakPeer proxy;
    ASSERT_TRUE(proxy.Startup(2, 1, 0, "127.0.0.1"));
    proxy.SetMaximumIncomingConnections(2);
    proxy.SetIncomingPassword("right", 5);
    auto client = MakeManager();
    client->SetProxyAddress(SystemAddress("127.0.0.1", proxy.GetInternalID().port));
    client->SetProxyPassword("wrong");
    client->SetUseProxy(true);
    ASSERT_EQ(client->Connect("127.0.0.9", 25000, 0, ""), 0);
    ASSERT_TRUE(Pump({client.get()}, &proxy, nullptr, [&] { return WasSent("OnFailedToConnect", 23); }));
    EXPECT_TRUE(ManagerLogged(log, "The proxy server is using a password and has refused our connection because we did not set it correctly."));
    EXPECT_FALSE(ManagerLogged(log, "The remote system is using a password and has refused our connection because we did not set the correct password."));
    proxy.Shutdown(0);
}

// Checks calls to a single player on both sides of one proxy. The client's goes out as 133 and the
// server's as 134, each with the target's address behind the ID.
TEST_F(ManagerFixture, SpecificTargetCallsThroughTheProxyCarryTheProxyByteAndTheTargetsAddress)
{
    // A client behind the proxy: its call to one player goes to the proxy as 133 with that player's address.
    TestLogCapture log;
    TestProxy proxy;
    ASSERT_TRUE(proxy.Start());
    auto client = MakeProxiedClient(*this, proxy);
    ASSERT_EQ(client->Connect("127.0.0.9", 25000, 0, ""), 0);
    auto handle = [&](const Packet& packet) { proxy.Handle(packet); };
    ASSERT_TRUE(Pump({client.get()}, &proxy.peer, handle, [&] { return proxy.First(132) != nullptr; }));
    ASSERT_TRUE(AnswerThroughProxy(*this, *client, proxy));
    // Player 0 is the server. The client has its entry from the init message, although its only
    // connection is to the proxy.
    const NetworkManager::PlayerTable* serverEntry = client->GetPlayerEntry(0);
    ASSERT_NE(serverEntry, nullptr);
    proxy.received.clear();
    BitStream payload;
    payload.Write(uint32_t(7));
    client->PerformRPCSpecificTarget("Hello", serverEntry, payload, 0);
    ASSERT_TRUE(Pump({client.get()}, &proxy.peer, handle, [&] { return proxy.First(133) != nullptr; }))
        << "the call went to the server's address instead of through the proxy";
    const std::vector<unsigned char>& call = *proxy.First(133);
    // Bytes 1 to 6 are the address, so more than seven bytes are needed for the call itself to
    // follow it.
    ASSERT_GT(call.size(), 7u);
    EXPECT_EQ(std::vector<unsigned char>(call.begin() + 1, call.begin() + 7), AddressBytes(serverEntry->playerAddress));
    EXPECT_TRUE(ManagerLogged(log, "Client sending specific target RPC 'Hello' to " + NetworkAddressText(serverEntry->playerAddress)));

    // A server's call to a relayed player goes as 134 with the player's address, and says so.
    auto server = MakeManager();
    server->SetProxyAddress(proxy.Address());
    server->SetUseProxy(true);
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return WasSent("OnServerInitialized", -2); }));
    const SystemAddress relayed("127.0.0.2", 4321);
    const SystemAddress serverAddress("127.0.0.1", ServerPort(*server));
    ASSERT_TRUE(proxy.Relay(serverAddress, relayed, {131, 0, 0, 0, 1}));
    // The entry has to exist before it is passed on below, so the relayed join is waited for.
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return server->GetPlayerEntry(relayed) != nullptr; }));
    // The 134 that carried the init message may be in the list already and would pass for the
    // call.
    proxy.received.clear();
    server->PerformRPCSpecificTarget("Hello", server->GetPlayerEntry(relayed), payload, 0);
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return proxy.First(134) != nullptr; }));
    EXPECT_EQ(std::vector<unsigned char>(proxy.First(134)->begin() + 1, proxy.First(134)->begin() + 7), AddressBytes(relayed));
    EXPECT_TRUE(ManagerLogged(log, "Server sending specific target RPC 'Hello' to 127.0.0.2:4321"));
    proxy.received.clear();
    // The other way to reach one player, by index and not by entry. It is wrapped in the same way
    // and told apart by its own log line.
    server->PerformRPCRelaySpecific("Hello", payload, server->GetPlayerEntry(relayed)->playerIndex);
    ASSERT_TRUE(Pump({server.get()}, &proxy.peer, handle, [&] { return proxy.First(134) != nullptr; }));
    EXPECT_TRUE(ManagerLogged(log, "Server sending proxied relay specific target RPC 'Hello' to 127.0.0.2:4321"));
}

// A relay on the way turns the client's remove-RPCs command into a disconnection notice: the
// server lets the player go. The relay then answers the client only with damaged copies of
// the server's old datagrams; the client tells its scripts the server was lost (20) within
// the peer's time-out instead of going on as a client of a server that has forgotten it.
TEST_F(ManagerFixture, AClientWhoseServerWasToldAForgedNoticeLosesTheServerWithinTheTimeOut)
{
    // Shorter than Pump's own limit, which keeps the loop below brief.
    const Time kTimeout = 2500;
    auto server = MakeManager();
    auto client = MakeManager();
    ASSERT_EQ(server->InitializeServer(4, 0, false), 0);
    // 130 is the remove-RPCs command, the message to be turned into the notice. The forger is
    // declared before the relay and so outlives it and the filter it uses.
    NoticeForger forger(130);
    LossyRelay relay(ServerPort(*server), forger.Filter());
    // Connects to the relay's port and not to the server's, so all traffic between the two passes
    // through the filter.
    ASSERT_EQ(client->Connect("127.0.0.1", relay.Port(), 0, ""), 0);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return client->IsClient() && server->GetConnectionCount() == 1; }));
    server->GetPeer()->SetTimeoutTime(kTimeout);
    client->GetPeer()->SetTimeoutTime(kTimeout);

    // Sends the 130 that the forger is waiting for.
    client->RemoveRPCs(1, NetworkViewID(), 0xFFFFFFFFu);
    ASSERT_TRUE(Pump({server.get(), client.get()}, nullptr, nullptr, [&] { return WasSent("OnPlayerDisconnected", 1); }));
    EXPECT_EQ(server->GetConnectionCount(), 0);
    ASSERT_TRUE(forger.Forged());
    const std::vector<std::vector<unsigned char>> damaged = forger.DamagedCopies();
    // Also keeps the remainder by damaged.size() in the loop below from dividing by zero.
    ASSERT_FALSE(damaged.empty());

    const Time forgedAt = GetTime();
    // The time-out of 2500 ms and 1500 more for slow frames: 4 seconds after the notice was seen
    // to work.
    const Time deadline = forgedAt + kTimeout + 1500;
    size_t next = 0;
    // A loop of its own and not Pump, because a damaged datagram has to be sent to the client in
    // each frame.
    while (!WasSent("OnDisconnectedFromServer", 20) && GetTime() < deadline)
    {
        client->NetworkUpdate();
        server->NetworkUpdate();
        // Goes round the copies in turn; with three of them the indices run 0, 1, 2, 0. The client
        // thus keeps receiving datagrams, and a peer that took damaged ones as a sign of life
        // would not time out.
        relay.SendToClient(damaged[next++ % damaged.size()]);
        Thread::Sleep(0.02);
    }
    EXPECT_TRUE(WasSent("OnDisconnectedFromServer", 20)) << "still a client " << (GetTime() - forgedAt) << " ms after the server let it go";
    EXPECT_EQ(client->GetPeerType(), NetworkManager::kDisconnected);
}
