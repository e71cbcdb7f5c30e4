/*
 * Exercises listening sockets, the three stream classes and multicast over real sockets on the
 * local machine. ConnectedPair makes both ends of a TCP connection; a test wraps them in streams,
 * or writes to one end directly, and compares what arrives with the bytes Pattern produced. The
 * stream tests go from plain to polled to threaded and concentrate on partial sends and on what a
 * closed peer leaves behind.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>
#include "Runtime/Network/Sockets/MulticastSocket.h"
#include "Runtime/Network/Sockets/ServerSocket.h"
#include "Runtime/Network/Sockets/SocketStream.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ThreadNames.h"
#include "Runtime/Threads/ThreadHelper.h"

using namespace TestThreads;

namespace
{
    // Both ends of a loopback TCP connection, as plain descriptors.
    struct ConnectedPair
    {
        ConnectedPair()
        {
            // Port 0 lets the system choose a free port, which GetPort then tells the connecting
            // side.
            if (!server.StartListening("127.0.0.1", 0, true))
                return;
            // The kernel completes the connection from the listen queue, so connecting and
            // accepting can follow each other on one thread.
            client = Socket::Connect("127.0.0.1", uint16_t(server.GetPort()), 2000, false, true);
            if (client != -1)
                accepted = server.Accept();
        }
        ServerSocket server;
        int client = -1;
        // Accept is tried only after a successful connect, so a test that finds this valid knows
        // that client is valid too.
        int accepted = -1;
    };

    // The i >> 8 term keeps the bytes from repeating after 256, so a block moved by that distance
    // is noticed. With seed 1, byte 0 is 7, byte 1 is 138 and byte 256 is 8 instead of 7 again.
    std::vector<uint8_t> Pattern(size_t size, unsigned seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xff);
        return bytes;
    }

    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        for (const std::string& message : log.Messages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Pumps a buffered stream until the peer's close has been seen.
    void PollUntilPeerClosed(BufferedSocketStream& stream)
    {
        // The loop has two ends: the peer closed with bytes still unread, which makes the stream
        // artificially connected, or it closed with none left, which disconnects it.
        while (stream.IsConnected() && !stream.IsArtificiallyConnected())
        {
            // Waiting on the socket first keeps the loop from spinning, as Poll returns at once
            // when nothing moves.
            stream.WaitForAvailableRecvData(1000);
            stream.Poll(10);
        }
    }
}

TEST(ServerSocket, ListensOnceAndAcceptsWithoutLoggingAnEmptyQueue)
{
    ExpectLogged provoked1(LogType_Error, "Socket: bind failed, error: Invalid argument(22)");
    ExpectLogged provoked2(LogType_Error, "already listening");
    TestLogCapture log;
    ServerSocket server;
    ASSERT_TRUE(server.StartListening("127.0.0.1", 0, false));
    EXPECT_TRUE(server.IsListening());
    EXPECT_GT(server.GetPort(), 0);

    // A second start on the same object is refused with one message and leaves the first listener
    // in use.
    EXPECT_FALSE(server.StartListening("127.0.0.1", 0, false));
    EXPECT_TRUE(Logged(log, "already listening"));
    EXPECT_EQ(log.Messages().size(), 1u);

    // Non-blocking with nobody waiting: -1, and nothing worth a message.
    EXPECT_EQ(server.Accept(), -1);
    EXPECT_EQ(log.Messages().size(), 1u);

    ServerSocket badAddress;
    // Text that is no address surfaces as a bind failure with error 22.
    EXPECT_FALSE(badAddress.StartListening("not an address", 0, false));
    EXPECT_TRUE(Logged(log, "Socket: bind failed"));
    EXPECT_FALSE(badAddress.IsListening());
}

TEST(SocketStream, EveryByteCrossesAndAClosedPeerEndsTheStream)
{
    ConnectedPair pair;
    ASSERT_NE(pair.client, -1);
    ASSERT_NE(pair.accepted, -1);
    SocketStream sender(pair.client, true);
    SocketStream receiver(pair.accepted, true);
    EXPECT_TRUE(sender.IsBlocking());
    EXPECT_TRUE(sender.IsConnected());
    EXPECT_FALSE(sender.IsArtificiallyConnected());
    EXPECT_EQ(sender.Send("x", 0), 0);
    // Zero bytes normally mean that the peer closed. An empty request has to return before that
    // test, or it would shut the stream down.
    EXPECT_EQ(receiver.Recv(nullptr, 0), 0);

    // SendAll must finish before RecvAll starts on this same thread, so the kernel has to hold all
    // 16 KiB in between.
    const std::vector<uint8_t> sent = Pattern(16 * 1024, 1);
    ASSERT_TRUE(sender.SendAll(sent.data(), sent.size(), 2000));
    std::vector<uint8_t> received(sent.size());
    ASSERT_TRUE(receiver.RecvAll(received.data(), received.size(), 2000));
    EXPECT_EQ(received, sent);

    ASSERT_TRUE(sender.Shutdown());
    EXPECT_FALSE(sender.IsConnected());
    // The cleared connection flag stops SendAll before it reaches the socket.
    EXPECT_FALSE(sender.SendAll("abc", 3));

    uint8_t byte = 0;
    // The sender's shutdown arrives as zero bytes, and reading them marks this end as disconnected
    // too.
    EXPECT_EQ(receiver.Recv(&byte, 1), 0);
    EXPECT_FALSE(receiver.IsConnected());
    EXPECT_FALSE(receiver.RecvAll(&byte, 1));
}

TEST(BufferedSocketStream, ThePeersLastBytesStayReadableAfterItClosed)
{
    ConnectedPair pair;
    ASSERT_NE(pair.accepted, -1);
    BufferedSocketStream stream(pair.accepted, 4096, 4096);
    EXPECT_FALSE(stream.IsBlocking());

    uint8_t buffer[1024];
    // An empty ring on a live socket gives -1, and WouldBlockError then answers from the
    // connection state, not from errno.
    EXPECT_EQ(stream.Recv(buffer, sizeof(buffer)), -1);
    EXPECT_TRUE(stream.WouldBlockError());

    const std::vector<uint8_t> sent = Pattern(300, 2);
    // The close queues up behind the 300 bytes, so the stream must take in the data before it sees
    // the end.
    ASSERT_EQ(write(pair.client, sent.data(), sent.size()), ssize_t(sent.size()));
    close(pair.client);
    PollUntilPeerClosed(stream);

    ASSERT_TRUE(stream.IsArtificiallyConnected());
    EXPECT_TRUE(stream.IsConnected());
    // Sending needs the real socket, so it fails although IsConnected is still true.
    EXPECT_EQ(stream.Send("late", 4), -1);
    // 100 of the 300 bytes are read, and the 200 left in the ring keep the stream connected.
    ASSERT_EQ(stream.Recv(buffer, 100), 100);
    EXPECT_TRUE(stream.IsConnected());
    ASSERT_EQ(stream.Recv(buffer + 100, sizeof(buffer) - 100), 200);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 300), sent);

    // This read finds the ring empty, which ends the artificial connection and returns 0.
    EXPECT_EQ(stream.Recv(buffer, sizeof(buffer)), 0);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_FALSE(stream.IsArtificiallyConnected());
    EXPECT_FALSE(stream.Poll(1));
}

TEST(BufferedSocketStream, ASendLargerThanTheFreeSpaceTakesOnlyWhatFits)
{
    // The accepted list holds the result expected from each successive send; its last 0 shows that
    // the ring is full.
    struct Case { uint32_t maximum; std::vector<int> accepted; };
    // The first block holds 1024 bytes; a send takes what is contiguous in it, the next one the rest.
    const Case kCases[] = { {600, {600, 0}}, {1024, {1024, 0}}, {1500, {1024, 476, 0}} };
    for (const Case& c : kCases)
    {
        ConnectedPair pair;
        ASSERT_NE(pair.client, -1);
        BufferedSocketStream stream(pair.client, c.maximum, 1024);
        const std::vector<uint8_t> data = Pattern(4096, c.maximum);
        size_t offset = 0;
        for (int expected : c.accepted)
        {
            const int taken = stream.Send(data.data() + offset, data.size() - offset);
            EXPECT_EQ(taken, expected) << c.maximum;
            offset += size_t(std::max(taken, 0));
        }
        EXPECT_FALSE(stream.CanSendNonblocking(1)) << c.maximum;

        // One Poll is enough to empty the ring, because it repeats its passes until one moves
        // nothing.
        ASSERT_TRUE(stream.Poll(100));
        EXPECT_EQ(stream.GetSendBufferUsed(), 0u) << c.maximum;
        EXPECT_TRUE(stream.CanSendNonblocking(c.maximum)) << c.maximum;
        std::vector<uint8_t> received(c.maximum);
        SocketStream peer(pair.accepted, true);
        ASSERT_TRUE(peer.RecvAll(received.data(), received.size(), 2000)) << c.maximum;
        EXPECT_EQ(received, std::vector<uint8_t>(data.begin(), data.begin() + c.maximum)) << c.maximum;
    }
}

TEST(ThreadedSocketStream, TwoMegabytesCrossBothWaysIntactThroughSmallRings)
{
    ConnectedPair pair;
    ASSERT_NE(pair.client, -1);
    ASSERT_NE(pair.accepted, -1);
    const size_t kSize = 2 * 1024 * 1024;
    // Different seeds make the two directions distinguishable, so bytes delivered to the wrong
    // side would show.
    const std::vector<uint8_t> fromA = Pattern(kSize, 3), fromB = Pattern(kSize, 4);
    std::vector<uint8_t> atA, atB;
    {
        // Rings far smaller than the traffic: both pump threads keep waiting for the caller.
        ThreadedSocketStream a(pair.client, 3000, 2500);
        ThreadedSocketStream b(pair.accepted, 2000, 5000);

        size_t sentA = 0, sentB = 0;
        // 1777 divides none of the ring sizes, so reads start at shifting offsets in the rings.
        uint8_t chunk[1777];
        while (atA.size() < kSize || atB.size() < kSize)
        {
            ASSERT_TRUE(a.IsConnected());
            ASSERT_TRUE(b.IsConnected());
            EXPECT_TRUE(a.Poll(1));
            // A result of -1 is raised to 0, as adding it to the unsigned count would set the
            // count back.
            if (sentA < kSize)
                sentA += size_t(std::max(0, a.Send(fromA.data() + sentA, std::min<size_t>(kSize - sentA, 4000))));
            if (sentB < kSize)
                sentB += size_t(std::max(0, b.Send(fromB.data() + sentB, std::min<size_t>(kSize - sentB, 4000))));
            int got = b.Recv(chunk, sizeof(chunk));
            if (got > 0)
                atB.insert(atB.end(), chunk, chunk + got);
            got = a.Recv(chunk, sizeof(chunk));
            if (got > 0)
                atA.insert(atA.end(), chunk, chunk + got);
            // Here got is the result of the last read, the one from a; when it brought nothing,
            // the pump threads get a chance to run.
            if (got <= 0)
                std::this_thread::yield();
        }
        // Every pump has moved bytes by now, so each has named itself.
        EXPECT_EQ(CountThreadsNamed("OrlimSocketReader"), 2);
        EXPECT_EQ(CountThreadsNamed("OrlimSocketWriter"), 2);
    }
    EXPECT_TRUE(atB == fromA);
    EXPECT_TRUE(atA == fromB);
    // The destructors waited for their threads, so none may remain after the scope.
    EXPECT_EQ(ThreadsNamedSoon("OrlimSocketReader", 0), 0);
}

TEST(ThreadedSocketStream, APeerThatClosesLeavesItsBytesThenEndsTheStream)
{
    ConnectedPair pair;
    ASSERT_NE(pair.accepted, -1);
    const std::vector<uint8_t> sent = Pattern(5000, 5);
    ASSERT_EQ(write(pair.client, sent.data(), sent.size()), ssize_t(sent.size()));
    close(pair.client);

    // The receive ring can hold all 5000 bytes, so the reader may see the close before the first
    // Recv. The loop below must still get them all.
    ThreadedSocketStream stream(pair.accepted, 1024, 8192);
    std::vector<uint8_t> received;
    uint8_t chunk[512];
    for (;;)
    {
        // -1 means that nothing has arrived yet, so the loop tries again; 0 comes only once the
        // peer has closed and the ring is drained.
        const int got = stream.Recv(chunk, sizeof(chunk));
        if (got == 0)
            break;
        if (got > 0)
            received.insert(received.end(), chunk, chunk + got);
        else
            std::this_thread::yield();
    }
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_EQ(stream.Send("x", 1), -1);
}

TEST(MulticastSocket, AJoinedGroupHearsItsOwnDatagramOnLoopback)
{
    TestLogCapture log;
    MulticastSocket socket;
    int port = 0;
    {
        // A free port of the system's choice; released again before the group binds it.
        int family = 0;
        UdpSocket probe(CreateUdpSocket(nullptr, 0, &family));
        port = GetSocketPort(probe.GetDescriptor());
    }
    ASSERT_GT(port, 0);
    ASSERT_LT(port, 65535);

    ASSERT_TRUE(socket.Initialize("239.255.42.99", uint16_t(port), false));
    // A TTL of 0 keeps the datagram on this host, and looping hands the sender its own copy.
    ASSERT_TRUE(socket.SetTTL(0));
    ASSERT_TRUE(socket.SetLoop(true));
    ASSERT_TRUE(socket.SetBroadcast(true));
    AllowLogged noRoute(LogType_Error, "unable to join multicast group");
    if (!socket.Join())
    {
        // A machine without a multicast route cannot join; the failure is logged, not hidden.
        EXPECT_TRUE(Logged(log, "unable to join multicast group"));
        GTEST_SKIP() << "no multicast route";
    }
    ASSERT_EQ(socket.Send("group", 5), 5);
    ASSERT_TRUE(socket.WaitForAvailableRecvData(2000));
    // The zeroed buffer supplies the terminator that the string comparison needs, as only five
    // bytes are sent.
    char buffer[16] = {};
    EXPECT_EQ(socket.Recv(buffer, sizeof(buffer)), 5);
    EXPECT_STREQ(buffer, "group");
    EXPECT_TRUE(socket.Disband());
    ExpectLogged notAMember(LogType_Error, "unable to disband multicast group", 1);
    // The group was already left, so leaving again must fail and be logged.
    EXPECT_FALSE(socket.Disband());
    EXPECT_TRUE(Logged(log, "unable to disband multicast group"));
}
