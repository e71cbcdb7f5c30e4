/*
 * Runs real peers in one process over loopback sockets and checks what the game on each side gets
 * to see: connections, messages, RPCs, time stamps and losses. The tests start a PeerPair, connect
 * it directly or through a LossyRelay whose filter watches or damages datagrams, and poll until
 * the wanted packet comes or a deadline passes. Filters run on the relay's thread, so what they
 * share with the test is atomic or under a mutex. A relay is declared after the pair and the state
 * its filter uses, so its thread is joined before those are destroyed.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "External/RakNet/Tests/LossyRelay.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"

using namespace RakNet;

namespace
{
    // Milliseconds, as GetTime counts them; the longest a single wait takes before it gives up
    // empty.
    const Time kWait = 5000;

    // The next packet that satisfies the test, within the wait; the others are dropped.
    std::vector<unsigned char> WaitFor(RakPeer& peer, const std::function<bool(const Packet&)>& wanted, SystemAddress* from = nullptr)
    {
        const Time deadline = GetTime() + kWait;
        while (GetTime() < deadline)
        {
            // Polls without running RPCs, so an RPC message comes back as a packet like the rest
            // and can be waited for by its ID.
            Packet* packet = peer.ReceiveIgnoreRPC();
            if (packet == nullptr)
            {
                Thread::Sleep(0.001);
                continue;
            }
            const bool match = wanted(*packet);
            // The bytes and the address are copied out before the packet goes back to the peer,
            // which ends its use here.
            std::vector<unsigned char> data(packet->data, packet->data + packet->length);
            if (match && from != nullptr)
                *from = packet->systemAddress;
            peer.DeallocatePacket(packet);
            if (match)
                return data;
        }
        // Empty means that the time ran out. Callers test for it with empty(), which works because
        // a matching packet carries at least its ID byte.
        return {};
    }

    // Looks at the first byte only: a message sent with a time stamp begins with ID_TIMESTAMP and
    // is not found under the ID that follows the stamp. Packets with other IDs that come first are
    // lost to later waits.
    std::vector<unsigned char> WaitForID(RakPeer& peer, MessageID id, SystemAddress* from = nullptr)
    {
        return WaitFor(peer, [id](const Packet& p) { return p.data[0] == id; }, from);
    }

    // A server and a client with the addresses they know each other by. A test calls Start, may
    // change limits or time-outs, then calls Connect, which can be called again once the
    // connection has ended.
    struct PeerPair
    {
        RakPeer server, client;
        // serverAddress is where the server listens, read once it has started. clientAtServer is
        // the client as the server sees it: behind a relay that is the relay's address, so replies
        // and datagrams handed to the server in the client's name must use it.
        SystemAddress serverAddress, clientAtServer;

        bool Start(const char* password = "secret", int passwordLength = 6, bool secured = false)
        {
            // Security has to be set up before Startup, because an active server refuses it. Port
            // 0 leaves the choice of port to the system, so several pairs can run side by side.
            if ((secured && !server.InitializeSecurity()) || !server.Startup(4, 1, 0) || !client.Startup(1, 1, 0))
                return false;
            // With a limit of zero the server would turn every request away, whatever the
            // password.
            server.SetMaximumIncomingConnections(4);
            server.SetIncomingPassword(password, passwordLength);
            serverAddress = server.GetInternalID();
            return true;
        }

        bool Connect(unsigned short port = 0)
        {
            // Offers the same password whatever Start was given, so a pair started with another
            // one has to connect by hand.
            if (!client.Connect("127.0.0.1", port != 0 ? port : serverAddress.port, "secret", 6))
                return false;
            // The client's wait comes first, then the server's, which also records clientAtServer.
            // Both are needed: a test that went on after the client's answer alone could use a
            // client address the server has not reported yet.
            return !WaitForID(client, ID_CONNECTION_REQUEST_ACCEPTED).empty() &&
                   !WaitForID(server, ID_NEW_INCOMING_CONNECTION, &clientAtServer).empty();
        }
    };

    // How far from the time it was sent at the server reads a client's time-stamped
    // message, in its own clock; a huge error when none arrives whole.
    int64_t StampErrorAtServer(PeerPair& pair, const SystemAddress& server)
    {
        // Ten bytes: the stamp ID, eight bytes of time and one user ID, which is why the check
        // below wants a size of 10 and looks for the user ID at index 9.
        BitStream message;
        const Time sent = GetTime();
        message.Write(uint8_t(ID_TIMESTAMP));
        message.Write(uint64_t(sent));
        message.Write(uint8_t(ID_USER_PACKET_ENUM + 1));
        if (!pair.client.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false))
            return INT64_MAX;
        const std::vector<unsigned char> got = WaitForID(pair.server, ID_TIMESTAMP);
        if (got.size() != 10 || got[9] != ID_USER_PACKET_ENUM + 1)
            return INT64_MAX;
        // Skips the ID byte and lets the stream undo the byte order it wrote the time in.
        BitStream in(got.data() + 1, 8, false);
        uint64_t stamp = 0;
        if (!in.Read(stamp))
            return INT64_MAX;
        // The difference wraps as an unsigned number and turns negative in the cast: a stamp 3 ms
        // before the sending time gives -3, not a huge value. INT64_MAX on the failure paths lies
        // beyond the tolerance the tests allow.
        return int64_t(stamp - sent);
    }

    // Bytes 1 to 4 hold the index in the machine's own order, and from byte 5 on each byte depends
    // on its position and the index: in message 7, byte 5 is 5 * 31 + 7 = 162. A receiver can
    // rebuild the message from its number and compare it whole, so lost, swapped or foreign pieces
    // show. The size must be at least 5.
    std::vector<unsigned char> NumberedMessage(uint32_t index, size_t size)
    {
        std::vector<unsigned char> message(size);
        message[0] = ID_USER_PACKET_ENUM;
        memcpy(&message[1], &index, sizeof(index));
        for (size_t i = 5; i < size; ++i)
            message[i] = static_cast<unsigned char>(i * 31 + index);
        return message;
    }
}

TEST(RakPeer, PasswordsDecideWhoConnects)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    // As long as the right password, so its bytes and not its length must decide. A refused client
    // can try again: the same peer connects further down.
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", pair.serverAddress.port, "wrong!", 6));
    EXPECT_FALSE(WaitForID(pair.client, ID_INVALID_PASSWORD).empty());
    EXPECT_EQ(pair.server.NumberOfConnections(), 0);

    ASSERT_TRUE(pair.Connect());
    EXPECT_TRUE(pair.client.IsConnected(pair.serverAddress));
    EXPECT_EQ(pair.client.GetGuidFromSystemAddress(pair.serverAddress), pair.server.GetMyGUID());
    EXPECT_EQ(pair.server.GetGuidFromSystemAddress(pair.clientAtServer), pair.client.GetMyGUID());
    // The address the client is told it has must agree with the one the server files it under.
    EXPECT_EQ(pair.client.GetExternalID(pair.serverAddress), pair.clientAtServer);
    char password[16];
    // In and out: the room in the buffer before the call, the password's length after it.
    int length = sizeof(password);
    pair.server.GetIncomingPassword(password, &length);
    EXPECT_EQ(std::string(password, length), "secret");
}

TEST(RakPeer, ConnectFailuresAreReported)
{
    RakPeer lonely;
    ASSERT_TRUE(lonely.Startup(1, 1, 0));
    // A port nobody listens on: the attempts run out.
    RakPeer closed;
    ASSERT_TRUE(closed.Startup(1, 1, 0));
    // The system gave this port out a moment ago and it is closed again before the attempt, so it
    // is a valid number with no peer behind it.
    const unsigned short silentPort = closed.GetInternalID().port;
    closed.Shutdown(0);
    ASSERT_TRUE(lonely.Connect("127.0.0.1", silentPort, nullptr, 0, 3, 20));
    EXPECT_FALSE(WaitForID(lonely, ID_CONNECTION_ATTEMPT_FAILED).empty());

    PeerPair full;
    ASSERT_TRUE(full.Start());
    // Takes back the limit Start set; the password is right, so the refusal can only be for want
    // of room.
    full.server.SetMaximumIncomingConnections(0);
    ASSERT_TRUE(full.client.Connect("127.0.0.1", full.serverAddress.port, "secret", 6));
    EXPECT_FALSE(WaitForID(full.client, ID_NO_FREE_INCOMING_CONNECTIONS).empty());
    // An empty host fails at once through the return value; there is no packet to wait for.
    EXPECT_FALSE(lonely.Connect("", 1, nullptr, 0));
}

TEST(RakPeer, ReliableOrderedMessagesArriveWholeAndInOrderThroughLoss)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    // With no filter the relay drops every third datagram, counted over both directions together,
    // so messages, acknowledgements and the handshake can all be hit.
    LossyRelay relay(pair.serverAddress.port);
    ASSERT_TRUE(pair.Connect(relay.Port()));
    // The client connected to the relay's port, so this is the address under which it knows the
    // server. The server's real address names no connection of the client's.
    const SystemAddress serverViaRelay("127.0.0.1", relay.Port());

    // Small ones, and one that must be split into many datagrams.
    const uint32_t kCount = 200;
    for (uint32_t i = 0; i < kCount; ++i)
    {
        // 100000 bytes are more than one UDP datagram can carry, so message 100 has to be put
        // together again before 101 and the later ones may be handed over.
        const std::vector<unsigned char> message = NumberedMessage(i, i == 100 ? 100000 : 40);
        ASSERT_TRUE(pair.client.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 3,
                                     serverViaRelay, false));
    }
    for (uint32_t i = 0; i < kCount; ++i)
    {
        // Matches any user message, not only the next one: a message that is missing, repeated or
        // early fails the comparison at this index instead of being skipped.
        const std::vector<unsigned char> got = WaitForID(pair.server, ID_USER_PACKET_ENUM);
        ASSERT_EQ(got, NumberedMessage(i, i == 100 ? 100000 : 40)) << i;
    }
}


TEST(RakPeer, AnAnswerCarriesTheAcknowledgementOfWhatItAnswersAndALoneMessageIsStillAcknowledged)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    // Atomic because the filter counts on the relay's thread while the test reads.
    std::atomic<int> toServer{0}, toClient{0};
    LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>&, bool towardServer) {
        ++(towardServer ? toServer : toClient);
        return true;
    });
    ASSERT_TRUE(pair.Connect(relay.Port()));
    const SystemAddress serverViaRelay("127.0.0.1", relay.Port());
    SystemAddress clientAddress;

    // Each question answered as soon as it is read: one datagram each way, not one more
    // for each acknowledgement.
    const int kExchanges = 50;
    // Taken once the connection stands, so the handshake is left out of the count.
    const int startToServer = toServer, startToClient = toClient;
    for (int i = 0; i < kExchanges; ++i)
    {
        const std::vector<unsigned char> question = NumberedMessage(uint32_t(i), 40);
        ASSERT_TRUE(pair.client.Send(reinterpret_cast<const char*>(question.data()), int(question.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                     serverViaRelay, false));
        // The server answers right after reading the question, while its acknowledgement can still
        // travel with the answer. The wait also fills in the address to answer to.
        ASSERT_EQ(WaitForID(pair.server, ID_USER_PACKET_ENUM, &clientAddress), question) << i;
        const std::vector<unsigned char> answer = NumberedMessage(uint32_t(1000 + i), 40);
        ASSERT_TRUE(pair.server.Send(reinterpret_cast<const char*>(answer.data()), int(answer.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                     clientAddress, false));
        ASSERT_EQ(WaitForID(pair.client, ID_USER_PACKET_ENUM), answer) << i;
    }
    // With acknowledgements carried by the messages each side sends about 50 datagrams; one of
    // their own for each would make about 100. The bound of 75 leaves room for pings and a few
    // separate acknowledgements.
    EXPECT_LT(toServer - startToServer, kExchanges * 3 / 2);
    EXPECT_LT(toClient - startToClient, kExchanges * 3 / 2);

    // A message nobody answers is acknowledged all the same, before its resend is due.
    const std::vector<unsigned char> lone = NumberedMessage(7, 40);
    ASSERT_TRUE(pair.client.Send(reinterpret_cast<const char*>(lone.data()), int(lone.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverViaRelay, false));
    ASSERT_EQ(WaitForID(pair.server, ID_USER_PACKET_ENUM), lone);
    RakNetStatistics statistics;
    const Time deadline = GetTime() + kWait;
    // The server sends no answer that could carry the acknowledgement, so it has to come in a
    // datagram of its own. The client's count of unacknowledged messages is polled until it does.
    while (pair.client.GetStatistics(serverViaRelay, statistics) && statistics.messagesWaitingForAcknowledgement > 0 && GetTime() < deadline)
        Thread::Sleep(0.001);
    EXPECT_EQ(statistics.messagesWaitingForAcknowledgement, 0u);
    EXPECT_EQ(statistics.messagesResent, 0u);
}
TEST(RakPeer, TimeStampsArriveInTheReceiversClock)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // One process, one clock: the conversion may move it by the estimate's error only.
    EXPECT_LE(std::llabs(StampErrorAtServer(pair, pair.serverAddress)), 50);
}

namespace
{
    // What the last RPC call left behind, and how many calls there were. The handler gets it
    // through the user data pointer given at registration.
    struct RPCRecord
    {
        std::atomic<int> calls{0};
        std::vector<unsigned char> payload;
        uint32_t bits = 0;
        Time timestamp = 0;
        SystemAddress sender;
    };

    void RecordRPC(RPCParameters* parameters)
    {
        RPCRecord& record = *static_cast<RPCRecord*>(parameters->userData);
        // The bits are copied as whole bytes, rounded up, so 33 bits give 5; the exact count is
        // kept beside them.
        record.payload.assign(parameters->input, parameters->input + BitsToBytes(parameters->numberOfBitsOfData));
        record.bits = parameters->numberOfBitsOfData;
        record.timestamp = parameters->remoteTimestamp;
        record.sender = parameters->sender;
        // Counted last, so whoever sees the new count finds the other fields already filled.
        ++record.calls;
    }
}

TEST(RakPeer, NamedRPCsRunTheirHandlerWithPayloadAndTimeStamp)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    RPCRecord record;
    pair.server.RegisterAsRemoteProcedureCall("Hello", &RecordRPC, &record);
    ASSERT_TRUE(pair.Connect());

    BitStream parameters;
    // One bit first makes the payload 33 bits, a length that is no multiple of 8, and shifts the
    // bytes behind it: A1 B2 C3 D4 after a 1 bit reads D0 D9 61 EA with one 0 bit left over,
    // padded to 00.
    parameters.Write1();
    parameters.Write(uint32_t(0xA1B2C3D4));
    const Time stamp = GetTime();
    ASSERT_TRUE(pair.client.RPC("Hello", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.serverAddress, false, &stamp));
    // The sending side accepts a name without a handler; the error shows up only where the server
    // looks for one.
    ASSERT_TRUE(pair.client.RPC("Nobody", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.serverAddress, false, nullptr));

    // Handed over in order with the other packets, then run on request.
    const std::vector<unsigned char> first = WaitFor(pair.server, [](const Packet& p) { return p.data[0] == ID_TIMESTAMP; });
    // The stamp ID, 8 bytes of time, the RPC ID at index 9 and at least one byte of the call.
    // Checked before the index below is used.
    ASSERT_GE(first.size(), 11u);
    EXPECT_EQ(first[9], ID_RPC);
    // A null result means that the call was carried out; otherwise the text says what went wrong.
    EXPECT_EQ(pair.server.HandleRPCPacket(first.data(), unsigned(first.size()), pair.clientAtServer), nullptr);
    ASSERT_EQ(record.calls, 1);
    EXPECT_EQ(record.bits, 33u);
    EXPECT_EQ(record.payload, (std::vector<unsigned char>{0xD0, 0xD9, 0x61, 0xEA, 0x00}));
    EXPECT_LE(std::llabs(int64_t(record.timestamp) - int64_t(stamp)), 50);
    EXPECT_EQ(record.sender, pair.clientAtServer);

    const std::vector<unsigned char> second = WaitForID(pair.server, ID_RPC);
    const char* error = pair.server.HandleRPCPacket(second.data(), unsigned(second.size()), pair.clientAtServer);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("Nobody"), std::string::npos);
    // The RPC ID with a single byte behind it cannot hold a call. An error is expected and no run
    // of the handler, which would also upset the count of 2 further down.
    const unsigned char truncated[] = { ID_RPC, 0xFF };
    EXPECT_NE(pair.server.HandleRPCPacket(truncated, sizeof(truncated), pair.clientAtServer), nullptr);

    // Receive runs them itself.
    ASSERT_TRUE(pair.client.RPC("Hello", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.serverAddress, false, nullptr));
    const Time deadline = GetTime() + kWait;
    while (record.calls < 2 && GetTime() < deadline)
    {
        // Receive, unlike ReceiveIgnoreRPC, runs the handler while it polls, so the count moves
        // without a call to HandleRPCPacket.
        pair.server.DeallocatePacket(pair.server.Receive());
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(record.calls, 2);
    // The last call had no stamp; zero here replaces the time the first call had stored.
    EXPECT_EQ(record.timestamp, 0u);
}

TEST(RakPeer, ProxiedRPCsCarryTheProxyByteTargetAndTimeStampFirst)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    BitStream parameters;
    parameters.Write(uint8_t(9));
    // All eight bytes differ, so a stamp in the wrong byte order or place would show.
    const Time stamp = 0x0102030405060708ull;
    const SystemAddress target("10.0.0.2", 25000);
    ASSERT_TRUE(pair.client.RPC("Relay", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.serverAddress, &stamp,
                                ID_PROXY_CLIENT_MESSAGE, target));
    const std::vector<unsigned char> got = WaitForID(pair.server, ID_PROXY_CLIENT_MESSAGE);
    ASSERT_GE(got.size(), 17u);
    const std::vector<unsigned char> head(got.begin(), got.begin() + 17);
    EXPECT_EQ(head, (std::vector<unsigned char>{133, 0xF5, 0xFF, 0xFF, 0xFD, 0x61, 0xA8, 27, 1, 2, 3, 4, 5, 6, 7, 8, ID_RPC}));

    RPCRecord record;
    pair.server.RegisterAsRemoteProcedureCall("Relay", &RecordRPC, &record);
    // Cuts off the proxy byte and the 6 address bytes; what is left has the form of an ordinary
    // stamped RPC. The stamp must come out exactly as it was sent, not moved into the server's
    // clock.
    EXPECT_EQ(pair.server.HandleRPCPacket(got.data() + 7, unsigned(got.size() - 7), pair.clientAtServer), nullptr);
    EXPECT_EQ(record.timestamp, stamp);
    EXPECT_EQ(record.payload, (std::vector<unsigned char>{9}));
}

TEST(RakPeer, ClosingWithNotificationTellsTheOtherSide)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // The client's own side is closed when the call returns, while the server learns of it from a
    // datagram; hence one check at once and the others after a wait.
    pair.client.CloseConnection(pair.serverAddress, true);
    EXPECT_FALSE(pair.client.IsConnected(pair.serverAddress));
    EXPECT_FALSE(WaitForID(pair.server, ID_DISCONNECTION_NOTIFICATION).empty());
    // The count is polled rather than read once, so the server may hand the notice to the game a
    // little before it drops the connection.
    const Time deadline = GetTime() + kWait;
    while (pair.server.NumberOfConnections() != 0 && GetTime() < deadline)
        Thread::Sleep(0.001);
    EXPECT_EQ(pair.server.NumberOfConnections(), 0);

    // A peer that goes quiet is lost after the time-out.
    ASSERT_TRUE(pair.Connect());
    // Shortened only when the connection is up, so the handshake is not measured against 200 ms.
    pair.server.SetTimeoutTime(200);
    // No notice this time: the server hears nothing more and must report a lost connection instead
    // of a notification.
    pair.client.CloseConnection(pair.serverAddress, false);
    EXPECT_FALSE(WaitForID(pair.server, ID_CONNECTION_LOST).empty());
}

TEST(RakPeer, ShutdownNotifiesEveryConnectionAndPingsGetPongs)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // Goes to an address and not over the connection; the answer is the ID byte with 8 bytes
    // behind it.
    ASSERT_TRUE(pair.client.Ping("127.0.0.1", pair.serverAddress.port, false));
    const std::vector<unsigned char> pong = WaitForID(pair.client, ID_PONG);
    EXPECT_EQ(pong.size(), 9u);
    pair.server.Shutdown(500);
    EXPECT_FALSE(pair.server.IsActive());
    // Waited for after Shutdown has returned, so the notice must have left the server by then and
    // not be stuck in a queue that nobody works off any more.
    EXPECT_FALSE(WaitForID(pair.client, ID_DISCONNECTION_NOTIFICATION).empty());
    EXPECT_FALSE(pair.server.Send("x", 1, HIGH_PRIORITY, RELIABLE, 0, pair.clientAtServer, false));

    // A peer starts again after a shutdown, as a server that is restarted does.
    ASSERT_TRUE(pair.server.Startup(4, 1, 0));
    pair.server.SetMaximumIncomingConnections(4);
    pair.server.SetIncomingPassword("secret", 6);
    // Port 0 may bring a different port than before, so the address is read again before the
    // client uses it.
    pair.serverAddress = pair.server.GetInternalID();
    EXPECT_TRUE(pair.Connect());
}

namespace
{
    // Searches each datagram by itself. Text split over two of them would not be found, so the
    // texts looked for have to be short enough to travel in one.
    bool Contains(const std::vector<std::vector<unsigned char>>& datagrams, const std::string& text)
    {
        for (const std::vector<unsigned char>& datagram : datagrams)
            if (std::search(datagram.begin(), datagram.end(), text.begin(), text.end()) != datagram.end())
                return true;
        return false;
    }
}

TEST(RakPeer, ASecuredServerSealsTheConnectionAndNeverShowsThePassword)
{
    struct Case
    {
        bool secured;
    };
    // The plain run gives the secured one its meaning: the same search must find the marker there,
    // or its absence from the sealed traffic would prove nothing.
    for (const Case& c : {Case{false}, Case{true}})
    {
        SCOPED_TRACE(c.secured);
        PeerPair pair;
        ASSERT_TRUE(pair.Start("secret", 6, c.secured));
        EXPECT_EQ(pair.server.IsSecurityEnabled(), c.secured);
        std::mutex lock;
        std::vector<std::vector<unsigned char>> seen;
        // Stores a copy of each datagram it forwards, in both directions and from the handshake
        // on, since the password travels there.
        LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool) {
            std::lock_guard<std::mutex> hold(lock);
            seen.push_back(datagram);
            return true;
        });
        ASSERT_TRUE(pair.Connect(relay.Port()));
        const std::string marker = "a message the network must not read";
        std::string message = std::string(1, char(ID_USER_PACKET_ENUM)) + marker;
        ASSERT_TRUE(pair.client.Send(message.data(), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, SystemAddress("127.0.0.1", relay.Port()), false));
        const std::vector<unsigned char> got = WaitForID(pair.server, ID_USER_PACKET_ENUM);
        EXPECT_EQ(std::string(got.begin(), got.end()), message);
        // And back, with an RPC's name and payload.
        ASSERT_TRUE(pair.server.Send(message.data(), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false));
        EXPECT_EQ(WaitForID(pair.client, ID_USER_PACKET_ENUM).size(), message.size());
        // The relay may still be carrying acknowledgements and adding to the list. The hold is
        // declared after the relay, so it is released before the relay's thread, which may be
        // waiting for it in the filter, is joined.
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_FALSE(Contains(seen, "secret")) << "the password travels sealed either way";
        EXPECT_EQ(Contains(seen, marker), !c.secured);
    }
}

TEST(RakPeer, ASecuredConnectionDropsForgedReplayedAndPlainDatagrams)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start("secret", 6, true));
    // 0 lets the traffic pass, 1 damages the client's sealed datagrams.
    std::atomic<int> mode{0};
    std::mutex lock;
    std::vector<unsigned char> lastToServer;
    LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool toServer) {
        if (!toServer)
            return true;
        std::lock_guard<std::mutex> hold(lock);
        // The first byte 2 marks the datagrams of the sealed connection; those of the handshake
        // begin with 1 and pass untouched. One bit in the middle is flipped, which the seal has to
        // notice.
        if (mode == 1 && datagram.size() > 20 && datagram[0] == 2)
            datagram[datagram.size() / 2] ^= 0x40;
        // Stores what is really forwarded. Once mode is 0 again and the resend has come through,
        // that is an undamaged datagram, which the replay below needs.
        if (datagram[0] == 2)
            lastToServer = datagram;
        return true;
    });
    ASSERT_TRUE(pair.Connect(relay.Port()));
    const SystemAddress viaRelay("127.0.0.1", relay.Port());
    const char first[] = {char(ID_USER_PACKET_ENUM), 'a'};
    ASSERT_TRUE(pair.client.Send(first, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false));
    ASSERT_EQ(WaitForID(pair.server, ID_USER_PACKET_ENUM).size(), 2u);

    // A damaged datagram is reported as tampered with and dropped; the resend gets through.
    mode = 1;
    const char second[] = {char(ID_USER_PACKET_ENUM), 'b'};
    ASSERT_TRUE(pair.client.Send(second, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false));
    EXPECT_FALSE(WaitForID(pair.server, ID_MODIFIED_PACKET).empty());
    // Switched off before the next wait, since the resends would be damaged as well.
    mode = 0;
    EXPECT_EQ(WaitForID(pair.server, ID_USER_PACKET_ENUM).size(), 2u);

    // A datagram heard before, sent again, and a plain one from the client's address: nothing.
    std::vector<unsigned char> replay;
    {
        std::lock_guard<std::mutex> hold(lock);
        replay = lastToServer;
    }
    ASSERT_FALSE(replay.empty());
    // Handed to the server directly under the client's address, so no socket or relay can lose it
    // on the way.
    pair.server.HandleIncomingDatagram(pair.clientAtServer, replay.data(), unsigned(replay.size()));
    // No acknowledgements, then one unreliable message: its kind, its length of 2 and its two
    // bytes.
    BitStream body;
    body.Write(uint8_t(0));
    body.Write(uint8_t(UNRELIABLE));
    body.Write(uint16_t(2));
    body.Write(second, 2);
    // The counter 1 << 20 lies far ahead of what the client has used in this short test, so the
    // datagram is not simply an old one.
    const std::vector<unsigned char> plain = PlainDatagram(1u << 20, body.GetData(), body.GetNumberOfBytesUsed(), 0);
    pair.server.HandleIncomingDatagram(pair.clientAtServer, plain.data(), unsigned(plain.size()));
    Thread::Sleep(0.1);
    int delivered = 0;
    while (Packet* packet = pair.server.ReceiveIgnoreRPC())
    {
        // Adds 1 for each user message. The two genuine ones were taken by the waits above, so any
        // left over came from the replay or the plain datagram.
        delivered += packet->data[0] == ID_USER_PACKET_ENUM;
        pair.server.DeallocatePacket(packet);
    }
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
}

TEST(RakPeer, ASecuredServerRefusesThePlainHandshakeAndForgedAnswersOpenNothing)
{
    PeerPair pair;
    // No password, so a refusal here concerns the security itself.
    ASSERT_TRUE(pair.Start("", 0, true));
    EXPECT_FALSE(pair.server.InitializeSecurity()) << "not while active";

    // A request of the plain form, as a peer without the secured handshake sends it.
    UdpSocket raw;
    ASSERT_TRUE(raw.Open("127.0.0.1", 0));
    BitStream request;
    // The handshake kind, the request ID, a GUID and a password length of 0: 11 bytes with nothing
    // sealed in them.
    request.Write(uint8_t(1));
    request.Write(uint8_t(ID_CONNECTION_REQUEST));
    request.Write(uint64_t(77));
    request.Write(uint8_t(0));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(pair.serverAddress.port);
    ASSERT_TRUE(raw.Send(request.GetData(), request.GetNumberOfBytesUsed(), reinterpret_cast<sockaddr*>(&to), sizeof(to)) > 0);
    ASSERT_TRUE(raw.WaitForAvailableRecvData(int(kWait)));
    unsigned char answer[64];
    sockaddr_in from = {};
    socklen_t fromLength = sizeof(from);
    // The refusal is two bytes, the kind and the ID, and so shorter than the request that drew it.
    ASSERT_EQ(raw.Recv(answer, sizeof(answer), reinterpret_cast<sockaddr*>(&from), &fromLength), 2);
    EXPECT_EQ(answer[1], ID_RSA_PUBLIC_KEY_MISMATCH);

    // A sealed request whose cookie and keys are made up, and an accept nobody asked for.
    BitStream forged;
    forged.Write(uint8_t(1));
    forged.Write(uint8_t(ID_CONNECTION_REQUEST));
    forged.Write(uint64_t(78));
    forged.Write(uint8_t(0));
    // 48 bytes that count up from 1 to 48, then 16 zero bytes behind their length. The form goes
    // beyond the plain request, so the server has to judge the contents.
    for (int i = 0; i < 32 + 16; ++i)
        forged.Write(uint8_t(i + 1));
    forged.Write(uint16_t(16));
    for (int i = 0; i < 16; ++i)
        forged.Write(uint8_t(0));
    pair.server.HandleIncomingDatagram(SystemAddress("127.0.0.1", 9), forged.GetData(), forged.GetNumberOfBytesUsed());
    BitStream accept;
    accept.Write(uint8_t(1));
    accept.Write(uint8_t(ID_CONNECTION_REQUEST_ACCEPTED));
    accept.Write(uint64_t(5));
    SystemAddress("127.0.0.1", 9).Write(accept);
    accept.Write(uint8_t(0));
    for (int i = 0; i < 16; ++i)
        accept.Write(uint8_t(0));
    // The client has no attempt under way at this point, so even an answer from the right address
    // must not create a connection.
    pair.client.HandleIncomingDatagram(pair.serverAddress, accept.GetData(), accept.GetNumberOfBytesUsed());
    Thread::Sleep(0.05);
    EXPECT_EQ(pair.server.NumberOfConnections(), 0);
    EXPECT_EQ(pair.client.NumberOfConnections(), 0);

    // Our own client speaks the secured handshake and gets in.
    ASSERT_TRUE(pair.client.Connect("127.0.0.1", pair.serverAddress.port, "", 0));
    EXPECT_FALSE(WaitForID(pair.client, ID_CONNECTION_REQUEST_ACCEPTED).empty());
}

TEST(RakPeer, ThePunchThroughClientTakesOnlyAnswersItAskedForFromItsFacilitator)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // The server plays the facilitator and sends its punch-through messages to the client over
    // their ordinary connection.
    RakPeer& facilitator = pair.server;
    RakPeer& client = pair.client;
    client.SetNatPunchthroughFacilitator(pair.serverAddress);
    EXPECT_FALSE(client.OpenNAT(RakNetGUID(7), SystemAddress("127.0.0.1", 9))) << "only through its own facilitator";

    // Writes the ID and the GUID and, when whole, the address and one more byte. Without those the
    // message ends after 9 bytes and cannot be read to its end.
    auto sendConnectAtTime = [&](uint64_t guid, const SystemAddress& at, bool whole) {
        BitStream message;
        message.Write(uint8_t(ID_NAT_CONNECT_AT_TIME));
        message.Write(guid);
        if (whole)
        {
            at.Write(message);
            message.Write(uint8_t(1));
        }
        return facilitator.Send(&message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false);
    };
    TestLogCapture log;
    const SystemAddress nowhere("127.0.0.1", 9);
    ASSERT_TRUE(sendConnectAtTime(99, nowhere, true));
    ASSERT_TRUE(sendConnectAtTime(99, nowhere, false));
    // Ordered behind them on the same channel: when it is in, they were read.
    const char marker[] = {char(ID_USER_PACKET_ENUM), 'm'};
    ASSERT_TRUE(facilitator.Send(marker, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false));
    std::vector<int> ids;
    // The test passed in also takes notes: it sees each packet up to and including the marker, so
    // a punch-through message that reached the game would stand in ids before it.
    WaitFor(client, [&](const Packet& p) {
        ids.push_back(p.data[0]);
        return p.data[0] == ID_USER_PACKET_ENUM;
    });
    EXPECT_EQ(ids, std::vector<int>{ID_USER_PACKET_ENUM}) << "neither reached the game nor started punching";
    const std::vector<std::string> lines = log.Messages();
    // The whole message named a GUID with no attempt open, the cut one could not be read at all;
    // each has a log line of its own, which shows that both were looked at and not just lost.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Dropped a punch-through answer for 99 that nobody asked for"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Dropped a punch-through message from the facilitator " + std::string(pair.serverAddress.ToString(true)) +
                                                        " that cannot be read"),
              lines.end());

    // Once detached, the facilitator's messages are the game's own to read.
    client.SetNatPunchthroughFacilitator(UNASSIGNED_SYSTEM_ADDRESS);
    ASSERT_TRUE(sendConnectAtTime(99, nowhere, true));
    EXPECT_FALSE(WaitForID(client, ID_NAT_CONNECT_AT_TIME).empty());
}

TEST(RakPeer, DetectionProbesAreAnsweredOnlyWhileADetectionRunsAndOnlyAFewTimes)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // A plain socket with an address the client has no connection to.
    UdpSocket prober;
    ASSERT_TRUE(prober.Open("127.0.0.1", 0));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(pair.client.GetInternalID().port);
    // Sends that many probes at once, then counts answers until 200 ms pass without a datagram. An
    // answer is 6 bytes long like the probe and carries the answer ID; whatever else arrives is
    // not counted.
    auto answers = [&](int probes) {
        const unsigned char probe[] = {1, ID_NAT_TYPE_DETECTION_PROBE, 0, 0, 0, 7};
        for (int i = 0; i < probes; ++i)
            prober.Send(probe, sizeof(probe), reinterpret_cast<sockaddr*>(&to), sizeof(to));
        int heard = 0;
        unsigned char answer[16];
        while (prober.WaitForAvailableRecvData(200))
        {
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            heard += prober.Recv(answer, sizeof(answer), reinterpret_cast<sockaddr*>(&from), &length) == 6 && answer[1] == ID_NAT_TYPE_DETECTION_PROBE_ANSWER;
        }
        return heard;
    };
    EXPECT_EQ(answers(3), 0) << "nobody asked for a detection";
    ASSERT_TRUE(pair.client.StartNatTypeDetection(pair.serverAddress));
    // Seeing the request at the server shows that the detection is under way before the next
    // probes are sent.
    const std::vector<unsigned char> request = WaitForID(pair.server, ID_NAT_TYPE_DETECTION_REQUEST);
    ASSERT_EQ(request.size(), 7u);
    // Ten probes and four answers: the number of answers is bounded, however many probes arrive.
    EXPECT_EQ(answers(10), 4);
    // The result ends the detection: later probes go unanswered.
    const char result[] = {char(ID_NAT_TYPE_DETECTION_RESULT), 0};
    ASSERT_TRUE(pair.server.Send(result, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false));
    EXPECT_FALSE(WaitForID(pair.client, ID_NAT_TYPE_DETECTION_RESULT).empty());
}

// A minute of damaged and replayed traffic in a few seconds: bytes changed at random in
// datagrams both ways, old datagrams sent again. Once the traffic turns clean, messages
// on every kind of channel flow again within a few seconds, and the connection that
// stayed up is the one that carries them.
TEST(RakPeer, DataFlowsAgainSoonAfterMutatedAndReplayedTrafficTurnsClean)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    // Off during the handshake, so the connection starts undisturbed; the damage begins when the
    // test sets it.
    std::atomic<bool> hostile{false};
    std::mutex lock;
    // The seed fixes the choices, though which datagram meets which choice still depends on
    // timing. The generator is used only in the filter, under the lock.
    std::mt19937 random(140);
    std::vector<std::vector<unsigned char>> heard[2];
    LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool toServer) {
        if (!hostile)
            return true;
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::vector<unsigned char>>& old = heard[toServer ? 1 : 0];
        // Keeps at most 512 datagrams a direction and then overwrites a random one, so old and
        // recent traffic stay mixed. The current datagram goes in before any damage, which also
        // means that the list is not empty when it is drawn from below.
        if (old.size() < 512)
            old.push_back(datagram);
        else
            old[random() % old.size()] = datagram;
        // Out of eight, 0 and 1 replace the datagram with a stored one, 2 to 5 overwrite one to
        // four bytes, and 6 and 7 let it pass.
        const unsigned roll = random() % 8;
        if (roll < 2)
            datagram = old[random() % old.size()];
        else if (roll < 6 && !datagram.empty())
        {
            for (unsigned changes = 1 + random() % 4; changes > 0; --changes)
                datagram[random() % datagram.size()] = static_cast<unsigned char>(random());
        }
        return true;
    });
    ASSERT_TRUE(pair.Connect(relay.Port()));
    const SystemAddress viaRelay("127.0.0.1", relay.Port());

    const PacketReliability kKinds[] = { RELIABLE_ORDERED, UNRELIABLE_SEQUENCED, RELIABLE_SEQUENCED, RELIABLE };
    uint32_t index = 0;
    // Sends each number once per kind and direction, so one number makes 4 messages each way. Byte
    // 5 of the pattern is replaced by the kind, by which the receiver tells them apart.
    const auto sendBothWays = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++index)
            for (PacketReliability kind : kKinds)
            {
                std::vector<unsigned char> message = NumberedMessage(index, 24);
                message[5] = uint8_t(kind);
                pair.client.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, kind, 1, viaRelay, false);
                pair.server.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, kind, 1, pair.clientAtServer, false);
            }
    };
    const auto drain = [](RakPeer& peer) {
        while (Packet* packet = peer.ReceiveIgnoreRPC())
            peer.DeallocatePacket(packet);
    };

    hostile = true;
    const Time hostileUntil = GetTime() + 3000;
    while (GetTime() < hostileUntil)
    {
        // 16 messages each way in a round of about 5 ms; both queues are emptied every time so
        // that they do not grow.
        sendBothWays(4);
        drain(pair.server);
        drain(pair.client);
        Thread::Sleep(0.005);
    }
    hostile = false;
    // Gives datagrams already on their way time to arrive and be thrown away before the clean
    // phase is counted.
    Thread::Sleep(0.2);
    drain(pair.server);
    drain(pair.client);
    ASSERT_EQ(pair.client.NumberOfConnections(), 1) << "nothing closed the client's connection";
    ASSERT_EQ(pair.server.NumberOfConnections(), 1) << "nothing closed the server's connection";

    // Clean now: the next messages of every kind arrive both ways within a few seconds.
    const uint32_t firstClean = index;
    const Time deadline = GetTime() + 6000;
    std::set<int> arrived[2];
    while (GetTime() < deadline && (arrived[0].size() < 4 || arrived[1].size() < 4))
    {
        // Sent anew each round with new numbers, since a lost unreliable message is not repeated.
        sendBothWays(1);
        for (int side = 0; side < 2; ++side)
        {
            RakPeer& peer = side == 0 ? pair.server : pair.client;
            while (Packet* packet = peer.ReceiveIgnoreRPC())
            {
                uint32_t number = 0;
                if (packet->length == 24 && packet->data[0] == ID_USER_PACKET_ENUM)
                {
                    memcpy(&number, packet->data + 1, sizeof(number));
                    std::vector<unsigned char> expected = NumberedMessage(number, 24);
                    // The kind was written over the pattern at this place, so it is taken from the
                    // packet; the other bytes must be what the number calls for.
                    expected[5] = packet->data[5];
                    // A late copy damaged in the number's upper bytes reads as a new message too:
                    // only the kinds sent count. The byte is compared as a number: a damaged
                    // one need not be any kind at all.
                    const unsigned char kind = packet->data[5];
                    const bool sentKind = std::any_of(std::begin(kKinds), std::end(kKinds),
                                                      [kind](PacketReliability sent) { return int(sent) == int(kind); });
                    if (number >= firstClean && sentKind && std::equal(expected.begin(), expected.end(), packet->data))
                        arrived[side].insert(packet->data[5]);
                }
                peer.DeallocatePacket(packet);
            }
        }
        Thread::Sleep(0.01);
    }
    EXPECT_EQ(arrived[0].size(), 4u) << "kinds the server heard again";
    EXPECT_EQ(arrived[1].size(), 4u) << "kinds the client heard again";
}

// A pong sets the clock difference only when it answers a ping this peer sent, once: a
// forged or replayed one, whatever remote time it states, leaves time stamps as they were.
TEST(RakPeer, APongThatAnswersNoPingOfOursLeavesTheClockAlone)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    // Through a relay that only reads the handshake's answer: the pongs below are whole
    // datagrams of the connection, checks and all.
    std::atomic<uint32_t> seed{0};
    LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool) {
        uint32_t read = 0;
        if (ReadPlainCheckSeed(datagram, read))
            seed = read;
        return true;
    });
    ASSERT_TRUE(pair.Connect(relay.Port()));
    // Zero would mean that the relay never saw the answer. The pongs below would then carry a
    // wrong check and be dropped for that alone, and the test would prove nothing.
    ASSERT_NE(seed.load(), 0u);
    // The server pinged as it accepted, and pings again a second later: the pongs below
    // name times in between, when it sent none.
    Thread::Sleep(0.02);
    const Time now = GetTime();
    // Whole datagrams with counters the client has not used yet: only the pong in them is false.
    RakNetStatistics sent = {};
    ASSERT_TRUE(pair.client.GetStatistics(SystemAddress("127.0.0.1", relay.Port()), sent));
    // Starts just past what the client has sent and rises with each pong, so no two of them share
    // a counter.
    uint64_t counter = sent.datagramsSent + 1;
    // A clock more than 30 years ahead, the top bit alone, the largest value and zero: extremes at
    // which a difference of clocks becomes huge, wraps or turns negative.
    const uint64_t kRemoteTimes[] = { now + 1000000000000ull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 0 };
    for (uint64_t remote : kRemoteTimes)
        for (uint64_t sent : { uint64_t(now - 1), uint64_t(now - 2), uint64_t(now - 3) })
        {
            BitStream pong;
            // 17 bytes: the ID, the time of the ping it claims to answer and the remote clock.
            pong.Write(uint8_t(ID_CONNECTED_PONG));
            pong.Write(sent);
            pong.Write(remote);
            BitStream body;
            body.Write(uint8_t(0));
            body.Write(uint8_t(UNRELIABLE));
            body.Write(uint16_t(pong.GetNumberOfBytesUsed()));
            body.Write(reinterpret_cast<const char*>(pong.GetData()), pong.GetNumberOfBytesUsed());
            const std::vector<unsigned char> datagram = PlainDatagram(counter++, body.GetData(), body.GetNumberOfBytesUsed(), seed);
            pair.server.HandleIncomingDatagram(pair.clientAtServer, datagram.data(), unsigned(datagram.size()));
        }
    // Had one of the 12 pongs been believed, the server's idea of the client's clock would be off
    // by far more than 50 ms, for the first of them by about 1000000000000.
    EXPECT_LE(std::llabs(StampErrorAtServer(pair, SystemAddress("127.0.0.1", relay.Port()))), 50);
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
}

namespace
{
    // An ID the test sends just once, so the forger picks exactly the message meant for it and
    // leaves the user messages that follow alone.
    const MessageID kForgeMarker = ID_USER_PACKET_ENUM + 7;
}

// A relay on the way that turns one reliable ordered message into a disconnection notice
// ends the server's side; from then on it answers the client with damaged copies of what
// the server used to send. Such bytes from the server's address prove nothing: the client
// loses the connection within its time-out. Until the forgery, pings alone keep the
// connection alive on both sides past that time-out.
TEST(RakPeer, AConnectionTheServerEndedThroughAForgedNoticeIsLostAtTheClientWithinTheTimeOut)
{
    const Time kTimeout = 2500;
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    pair.server.SetTimeoutTime(kTimeout);
    pair.client.SetTimeoutTime(kTimeout);
    // Created before the relay, whose thread goes on calling it until the relay is destroyed.
    NoticeForger forger(kForgeMarker);
    LossyRelay relay(pair.serverAddress.port, forger.Filter());
    ASSERT_TRUE(pair.Connect(relay.Port()));
    const SystemAddress viaRelay("127.0.0.1", relay.Port());

    // Empties the queue whatever it finds and says whether the watched ID was among the packets.
    const auto drain = [](RakPeer& peer, MessageID watched) {
        bool seen = false;
        while (Packet* packet = peer.ReceiveIgnoreRPC())
        {
            seen = seen || packet->data[0] == watched;
            peer.DeallocatePacket(packet);
        }
        return seen;
    };
    // 3.5 s without a game message against a time-out of 2.5 s, so only the peers' own traffic can
    // keep the connection up.
    const Time quietUntil = GetTime() + kTimeout + 1000;
    while (GetTime() < quietUntil)
    {
        ASSERT_FALSE(drain(pair.client, ID_CONNECTION_LOST)) << "a live connection was lost at the client";
        ASSERT_FALSE(drain(pair.server, ID_CONNECTION_LOST)) << "a live connection was lost at the server";
        Thread::Sleep(0.01);
    }
    ASSERT_EQ(pair.client.NumberOfConnections(), 1);
    ASSERT_EQ(pair.server.NumberOfConnections(), 1);

    const char marker = char(kForgeMarker);
    // The relay turns this into a notice on the way: the server believes that the client has left,
    // while the client is told nothing.
    ASSERT_TRUE(pair.client.Send(&marker, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false));
    EXPECT_FALSE(WaitForID(pair.server, ID_DISCONNECTION_NOTIFICATION).empty());
    ASSERT_TRUE(forger.Forged());
    const Time forgedAt = GetTime();
    const std::vector<std::vector<unsigned char>> damagedCopies = forger.DamagedCopies();
    // The copies are picked below with a modulo of their number, so there must be at least one.
    ASSERT_FALSE(damagedCopies.empty());
    size_t nextCopy = 0;

    // The client goes on sending; every datagram it sends is answered with damaged bytes.
    bool lost = false;
    // Leaves 1.5 s beyond the time-out for polling and scheduling; after that the loop ends with
    // lost still false.
    const Time deadline = forgedAt + kTimeout + 1500;
    while (!lost && GetTime() < deadline)
    {
        const char body[] = {char(ID_USER_PACKET_ENUM), 1, 2, 3};
        pair.client.Send(body, sizeof(body), HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false);
        // Goes out from the relay's socket without passing the filter, so it comes from the
        // address the client takes for the server. The copies are used in turn.
        relay.SendToClient(damagedCopies[nextCopy++ % damagedCopies.size()]);
        while (Packet* packet = pair.client.ReceiveIgnoreRPC())
        {
            lost = lost || packet->data[0] == ID_CONNECTION_LOST || packet->data[0] == ID_DISCONNECTION_NOTIFICATION;
            pair.client.DeallocatePacket(packet);
        }
        Thread::Sleep(0.02);
    }
    EXPECT_TRUE(lost) << "the client still counts the connection alive " << (GetTime() - forgedAt) << " ms after the server ended it";
    EXPECT_FALSE(pair.client.IsConnected(viaRelay));
}

// An idle connection stays up past the time-out whichever end pings occasionally, and
// when neither does: then each asks for a pong once the other went quiet.
TEST(RakPeer, AnIdleConnectionOutlivesTheTimeOutWithOrWithoutOccasionalPings)
{
    const Time kTimeout = 2000;
    struct Case
    {
        bool serverPings, clientPings;
    };
    const Case kCases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // All four run side by side, so the long wait is paid once and not for each case.
    PeerPair pairs[4];
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(pairs[i].Start());
        ASSERT_TRUE(pairs[i].Connect());
        pairs[i].server.SetTimeoutTime(kTimeout);
        pairs[i].client.SetTimeoutTime(kTimeout);
        pairs[i].server.SetOccasionalPing(kCases[i].serverPings);
        pairs[i].client.SetOccasionalPing(kCases[i].clientPings);
    }
    // Twice the time-out, 4 s, in which the test itself sends nothing.
    Thread::Sleep(double(kTimeout * 2) / 1000.0);
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(testing::Message() << "server pings " << kCases[i].serverPings << ", client pings " << kCases[i].clientPings);
        EXPECT_EQ(pairs[i].server.NumberOfConnections(), 1);
        EXPECT_EQ(pairs[i].client.NumberOfConnections(), 1);
        // A loss would also lie in the client's queue as a packet, so it is looked for there as
        // well as in the counts.
        while (Packet* packet = pairs[i].client.ReceiveIgnoreRPC())
        {
            EXPECT_NE(packet->data[0], ID_CONNECTION_LOST);
            pairs[i].client.DeallocatePacket(packet);
        }
    }
}

// The server ends a connection without a word while a relay on the way mutates and replays
// what it heard, and goes on playing the server's old datagrams, damaged or whole, to the
// client. None of those bytes is the server: the client loses the connection within its
// time-out, whatever the relay's seed, and none of them reaches the game as a message of
// the connection. (A pong is connectionless: any address may send one, as bytes damaged
// into its form can be, and the game ignores one it did not ask for.)
TEST(RakPeer, ADroppedClientBehindAMutatingRelayLosesTheConnectionWithinTheTimeOut)
{
    const Time kTimeout = 3000;
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PeerPair pair;
        ASSERT_TRUE(pair.Start());
        pair.server.SetTimeoutTime(kTimeout);
        pair.client.SetTimeoutTime(kTimeout);
        std::atomic<bool> hostile{false};
        std::mutex lock;
        std::mt19937 random(seed);
        std::vector<std::vector<unsigned char>> fromServer;
        // Must be called with the lock held, since the relay's thread and the test share the
        // generator and the stored datagrams. Of eight rolls, 0 and 1 replay a stored datagram, 2
        // to 6 overwrite one to four bytes and 7 changes nothing; while nothing is stored, 0 and 1
        // overwrite bytes too.
        const auto damage = [&](std::vector<unsigned char>& datagram) {
            const unsigned roll = random() % 8;
            if (roll < 2 && !fromServer.empty())
                datagram = fromServer[random() % fromServer.size()];
            else if (roll < 7 && !datagram.empty())
                for (unsigned changes = 1 + random() % 4; changes > 0; --changes)
                    datagram[random() % datagram.size()] = static_cast<unsigned char>(random());
        };
        LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool toServer) {
            std::lock_guard<std::mutex> hold(lock);
            // Stored before any damage, so the collection holds the datagrams as the server sent
            // them.
            if (!toServer && fromServer.size() < 256)
                fromServer.push_back(datagram);
            if (hostile)
                damage(datagram);
            return true;
        });
        ASSERT_TRUE(pair.Connect(relay.Port()));
        const SystemAddress viaRelay("127.0.0.1", relay.Port());
        // Traffic both ways first, so the relay has heard messages, acknowledgements and pongs.
        for (int i = 0; i < 40; ++i)
        {
            const char body[] = {char(ID_USER_PACKET_ENUM), char(i), 2, 3};
            pair.client.Send(body, sizeof(body), HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false);
            pair.server.Send(body, sizeof(body), HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false);
            Thread::Sleep(0.005);
        }
        // Lets the exchange finish before the queue is cleared, so the packets judged later belong
        // to the hostile phase.
        Thread::Sleep(0.1);
        while (Packet* packet = pair.client.ReceiveIgnoreRPC())
            pair.client.DeallocatePacket(packet);

        hostile = true;
        // Closed without a notice: the client has to find out from the server's silence, while its
        // own messages still go to a server that has dropped it.
        pair.server.CloseConnection(pair.clientAtServer, false);
        const Time droppedAt = GetTime();
        bool lost = false;
        std::vector<int> engineMessages;
        while (!lost && GetTime() < droppedAt + kTimeout + 1000)
        {
            const char body[] = {char(ID_USER_PACKET_ENUM), 1, 2, 3};
            pair.client.Send(body, sizeof(body), HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false);
            std::vector<unsigned char> played;
            {
                std::lock_guard<std::mutex> hold(lock);
                // There is something to draw from, because the handshake's answer was stored when
                // the pair connected. The damage that follows may change the copy, swap it for
                // another or leave it whole.
                played = fromServer[random() % fromServer.size()];
                damage(played);
            }
            relay.SendToClient(played);
            while (Packet* packet = pair.client.ReceiveIgnoreRPC())
            {
                // IDs below ID_USER_PACKET_ENUM are the library's own. Apart from the loss itself
                // and a pong, one of them here would mean that played bytes were taken for a
                // message of the connection.
                const int id = packet->data[0];
                if (id == ID_CONNECTION_LOST || id == ID_DISCONNECTION_NOTIFICATION)
                    lost = true;
                else if (id < ID_USER_PACKET_ENUM && id != ID_PONG)
                    engineMessages.push_back(id);
                pair.client.DeallocatePacket(packet);
            }
            Thread::Sleep(0.01);
        }
        // Leaves the measured time of each seed in the test report, or -1 when no loss was seen.
        RecordProperty("seed" + std::to_string(seed) + "LostAfterMs", lost ? int(GetTime() - droppedAt) : -1);
        EXPECT_TRUE(lost) << "the client still counts the connection alive " << (GetTime() - droppedAt) << " ms after the server dropped it";
        EXPECT_FALSE(pair.client.IsConnected(viaRelay));
        EXPECT_TRUE(engineMessages.empty()) << "first engine message the game got: " << (engineMessages.empty() ? -1 : engineMessages[0]);
    }
}

// The client closes its connection and connects again between the same two addresses,
// through a relay that goes on repeating what it carried of the first connection, the
// handshake included, both ways. No datagram of the first connection passes the second's
// checks: every reliable ordered message of the second arrives once and in order both ways,
// and once the client is gone for good a repeated handshake opens nothing. Seeds 1-8 choose
// what is repeated when.
TEST(RakPeer, AReconnectionThroughARelayRepeatingTheFirstConnectionLosesAndRepeatsNothing)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PeerPair pair;
        ASSERT_TRUE(pair.Start());
        std::mutex lock;
        std::mt19937 random(seed);
        std::atomic<bool> recording{true};
        // Index 1 holds what went to the server, index 0 what went to the client.
        std::vector<std::vector<unsigned char>> carried[2];
        LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool toServer) {
            std::lock_guard<std::mutex> hold(lock);
            std::vector<std::vector<unsigned char>>& heard = carried[toServer ? 1 : 0];
            if (recording && heard.size() < 1024)
                heard.push_back(datagram);
            return true;
        });
        ASSERT_TRUE(pair.Connect(relay.Port()));
        const SystemAddress viaRelay("127.0.0.1", relay.Port());
        // Each connection's messages numbered from its own base: a message of the first read in
        // the second is told apart.
        const auto exchange = [&](uint32_t base, uint32_t count, bool repeating) {
            // The number each side expects next, 0 for the server and 1 for the client; both end
            // at base + count when all is well.
            uint32_t next[2] = { base, base };
            int duplicates = 0;
            const Time deadline = GetTime() + 8000;
            // One message goes each way per round until all are sent; then the loop only receives,
            // until both sides are complete or 8 s are over.
            for (uint32_t sent = base; GetTime() < deadline && (next[0] < base + count || next[1] < base + count);)
            {
                if (sent < base + count)
                {
                    const std::vector<unsigned char> message = NumberedMessage(sent++, 16);
                    pair.client.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false);
                    pair.server.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false);
                }
                // Two old datagrams each way in every round, drawn with the seeded generator. They
                // leave from the relay's own socket, so their address is the same as that of the
                // genuine ones.
                if (repeating)
                {
                    std::lock_guard<std::mutex> hold(lock);
                    for (int i = 0; i < 2; ++i)
                    {
                        relay.SendToServer(carried[1][random() % carried[1].size()]);
                        relay.SendToClient(carried[0][random() % carried[0].size()]);
                    }
                }
                for (int side = 0; side < 2; ++side)
                {
                    RakPeer& peer = side == 0 ? pair.server : pair.client;
                    while (Packet* packet = peer.ReceiveIgnoreRPC())
                    {
                        uint32_t number = 0;
                        if (packet->length == 16 && packet->data[0] == ID_USER_PACKET_ENUM)
                        {
                            memcpy(&number, packet->data + 1, sizeof(number));
                            // Any other number counts against the test: a repeat, a gap, or one
                            // below 300 from the first connection while the second expects 1000000
                            // and up.
                            if (number == next[side])
                                ++next[side];
                            else
                                ++duplicates;
                        }
                        peer.DeallocatePacket(packet);
                    }
                }
                Thread::Sleep(0.002);
            }
            EXPECT_EQ(next[0], base + count) << "in order at the server";
            EXPECT_EQ(next[1], base + count) << "in order at the client";
            EXPECT_EQ(duplicates, 0) << "out of order or repeated";
        };
        // The first connection outlasts what the second sends: its counters and message
        // numbers run ahead of all the second uses.
        exchange(0, 300, false);
        // Set before the client closes, so the lists hold the first connection only and whatever
        // is repeated later is stale. From here on their contents no longer change.
        recording = false;

        pair.client.CloseConnection(viaRelay, true);
        ASSERT_FALSE(WaitForID(pair.server, ID_DISCONNECTION_NOTIFICATION).empty());
        // Not pair.Connect: the old datagrams have to go out between the new request and the wait
        // for its answer.
        ASSERT_TRUE(pair.client.Connect("127.0.0.1", relay.Port(), "secret", 6));
        // Repeats before the second connection's first datagram, then all along.
        for (int i = 0; i < 64; ++i)
        {
            std::lock_guard<std::mutex> hold(lock);
            // These 64 repeats, which may include the old request, meet the server while the new
            // handshake is still under way.
            relay.SendToServer(carried[1][random() % carried[1].size()]);
        }
        ASSERT_FALSE(WaitForID(pair.client, ID_CONNECTION_REQUEST_ACCEPTED).empty());
        ASSERT_FALSE(WaitForID(pair.server, ID_NEW_INCOMING_CONNECTION, &pair.clientAtServer).empty());
        exchange(1000000, 100, true);
        EXPECT_EQ(pair.server.NumberOfConnections(), 1);

        // Gone for good: what the relay carried, handshakes first, opens no connection.
        pair.client.CloseConnection(viaRelay, true);
        ASSERT_FALSE(WaitForID(pair.server, ID_DISCONNECTION_NOTIFICATION).empty());
        // With the client shut down, nothing but the repeats below can speak to the server in its
        // name.
        pair.client.Shutdown(0);
        {
            std::lock_guard<std::mutex> hold(lock);
            // Datagrams of kind 1 are the handshake's. They go first on their own, then once more
            // in recorded order with the rest, as a listener would have heard them.
            for (const std::vector<unsigned char>& datagram : carried[1])
                if (datagram[0] == 1)
                    relay.SendToServer(datagram);
            for (const std::vector<unsigned char>& datagram : carried[1])
                relay.SendToServer(datagram);
        }
        bool opened = false;
        // Watches for 300 ms. The sleep stands in the loop's step, so the queue is emptied before
        // each pause.
        for (const Time until = GetTime() + 300; GetTime() < until; Thread::Sleep(0.005))
            while (Packet* packet = pair.server.ReceiveIgnoreRPC())
            {
                opened = opened || packet->data[0] == ID_NEW_INCOMING_CONNECTION;
                pair.server.DeallocatePacket(packet);
            }
        EXPECT_FALSE(opened) << "a stale handshake opened a connection";
        EXPECT_EQ(pair.server.NumberOfConnections(), 0);
    }
}

// A request in the client's name with a number of its own, from the client's address, while
// the connection is live: with a wrong password or the right one it leaves the connection as
// it is, and the connection still carries messages.
TEST(RakPeer, AFreshRequestInTheClientsNameLeavesItsLiveConnectionWithOrWithoutThePassword)
{
    PeerPair pair;
    ASSERT_TRUE(pair.Start());
    ASSERT_TRUE(pair.Connect());
    // Builds a plain request: kind, ID, the client's GUID, the password behind its one-byte
    // length, and the attempt's number at the end. It is handed in under the client's address, so
    // with the right password only that number tells it from a request of the client's own.
    const auto request = [&](const char* password, uint64_t nonce) {
        BitStream datagram;
        datagram.Write(uint8_t(1));
        datagram.Write(uint8_t(ID_CONNECTION_REQUEST));
        datagram.Write(uint64_t(pair.client.GetMyGUID().g));
        datagram.Write(uint8_t(strlen(password)));
        datagram.Write(password, unsigned(strlen(password)));
        datagram.Write(nonce);
        pair.server.HandleIncomingDatagram(pair.clientAtServer, datagram.GetData(), datagram.GetNumberOfBytesUsed());
    };
    // Empties the server's queue for 200 ms and reports whether a loss was in it. The full time is
    // used even when one is seen early, so packets of one step do not spill into the next.
    const auto lost = [&] {
        bool seen = false;
        for (const Time until = GetTime() + 200; GetTime() < until; Thread::Sleep(0.005))
            while (Packet* packet = pair.server.ReceiveIgnoreRPC())
            {
                seen = seen || packet->data[0] == ID_CONNECTION_LOST;
                pair.server.DeallocatePacket(packet);
            }
        return seen;
    };
    request("wrong!", 0x1111);
    EXPECT_FALSE(lost()) << "a wrong password ended the connection";
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
    request("secret", 0x2222);
    EXPECT_FALSE(lost()) << "a fresh request ended the live connection";
    EXPECT_EQ(pair.server.NumberOfConnections(), 1);
    // A count of 1 would also hold if a new connection had taken the old one's place. A message
    // that comes through from the client, which took no part in the requests, shows that the old
    // one still works.
    const std::vector<unsigned char> message = NumberedMessage(7, 16);
    ASSERT_TRUE(pair.client.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                                 pair.serverAddress, false));
    EXPECT_EQ(WaitFor(pair.server, [](const Packet& p) { return p.length == 16 && p.data[0] == ID_USER_PACKET_ENUM; }), message);
}

// The client's request heard on the way and sent again with its attempt's number changed
// (the request's last byte): while the connection is up it stays, carrying its messages in
// order; once the client is gone nothing opens. Secured and plain servers.
TEST(RakPeer, TheFirstRequestSentAgainWithItsNumberChangedNeitherEndsNorOpensAConnection)
{
    for (const bool secured : { false, true })
    {
        SCOPED_TRACE(secured ? "secured" : "plain");
        PeerPair pair;
        ASSERT_TRUE(pair.Start("secret", 6, secured));
        std::mutex lock;
        std::vector<unsigned char> firstRequest;
        LossyRelay relay(pair.serverAddress.port, [&](std::vector<unsigned char>& datagram, bool toServer) {
            std::lock_guard<std::mutex> hold(lock);
            // Only the first request is kept, so a resend does not replace it. The datagram itself
            // goes on unchanged.
            if (toServer && firstRequest.empty() && datagram.size() > 2 && datagram[0] == 1 && datagram[1] == ID_CONNECTION_REQUEST)
                firstRequest = datagram;
            return true;
        });
        ASSERT_TRUE(pair.Connect(relay.Port()));
        const SystemAddress viaRelay("127.0.0.1", relay.Port());
        std::vector<unsigned char> changed;
        {
            std::lock_guard<std::mutex> hold(lock);
            ASSERT_FALSE(firstRequest.empty());
            changed = firstRequest;
        }
        // Flipping the lowest bit gives another attempt number and leaves all the other bytes as
        // the client sent them.
        changed.back() ^= 0x01;
        // What the server told its game within a while: whether a connection was lost or opened.
        const auto told = [&](MessageID id) {
            // A new connection counts whichever ID was asked for, so one call covers both effects
            // the changed request could have.
            bool seen = false;
            for (const Time until = GetTime() + 300; GetTime() < until; Thread::Sleep(0.005))
                while (Packet* packet = pair.server.ReceiveIgnoreRPC())
                {
                    seen = seen || packet->data[0] == id || packet->data[0] == ID_NEW_INCOMING_CONNECTION;
                    pair.server.DeallocatePacket(packet);
                }
            return seen;
        };

        relay.SendToServer(changed);
        EXPECT_FALSE(told(ID_CONNECTION_LOST)) << "the changed request ended or opened a connection";
        EXPECT_EQ(pair.server.NumberOfConnections(), 1);
        // The live connection still carries its ordered messages both ways.
        const uint32_t count = 50;
        // All 50 are sent both ways before either side is read; numbers from 0 let the receiver
        // check the order by counting.
        for (uint32_t i = 0; i < count; ++i)
        {
            const std::vector<unsigned char> message = NumberedMessage(i, 16);
            pair.client.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, viaRelay, false);
            pair.server.Send(reinterpret_cast<const char*>(message.data()), int(message.size()), HIGH_PRIORITY, RELIABLE_ORDERED, 0, pair.clientAtServer, false);
        }
        for (int side = 0; side < 2; ++side)
        {
            RakPeer& peer = side == 0 ? pair.server : pair.client;
            uint32_t next = 0;
            bool inOrder = true;
            // Ends with the 50th message, with the first one out of place, or after 3 s.
            for (const Time until = GetTime() + 3000; GetTime() < until && next < count && inOrder; Thread::Sleep(0.002))
                while (Packet* packet = peer.ReceiveIgnoreRPC())
                {
                    if (packet->length == 16 && packet->data[0] == ID_USER_PACKET_ENUM)
                    {
                        uint32_t number = 0;
                        memcpy(&number, packet->data + 1, sizeof(number));
                        // Once false, inOrder stays false, while next counts every arrival. A
                        // repeated message therefore fails as a wrong number: a second 49 meets an
                        // expected 50.
                        inOrder = inOrder && number == next;
                        ++next;
                    }
                    else if (packet->data[0] == ID_CONNECTION_LOST || packet->data[0] == ID_DISCONNECTION_NOTIFICATION)
                        inOrder = false;
                    peer.DeallocatePacket(packet);
                }
            EXPECT_TRUE(inOrder) << (side == 0 ? "at the server" : "at the client");
            EXPECT_EQ(next, count) << (side == 0 ? "at the server" : "at the client");
        }

        // Gone: the changed request, and another, open nothing.
        pair.client.CloseConnection(viaRelay, true);
        ASSERT_FALSE(WaitForID(pair.server, ID_DISCONNECTION_NOTIFICATION).empty());
        pair.client.Shutdown(0);
        relay.SendToServer(changed);
        // This change comes on top of the first: a last byte of 0x10 went out as 0x11 and now goes
        // as 0x13, so neither equals the original request.
        changed.back() ^= 0x02;
        relay.SendToServer(changed);
        EXPECT_FALSE(told(ID_NEW_INCOMING_CONNECTION)) << "a changed request opened a connection";
        EXPECT_EQ(pair.server.NumberOfConnections(), 0);
    }
}
