/*
 * Checks datagram sockets, address conversion and the basic socket helpers against real loopback
 * sockets. Most datagram tests send from one LoopbackSocket to the address of another, then
 * compare the bytes, the sender's address and the captured log. The log matters as much as the
 * results: the tests pin down which failures are reported, how often and in what words, and which
 * stay silent. Several set errno by hand or use a port that was just released to provoke a certain
 * error.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <unistd.h>
#include "Runtime/Network/Sockets/Socket.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
    // A bound, non-blocking loopback socket on a port of the system's choice.
    struct LoopbackSocket
    {
        LoopbackSocket() : socket(CreateUdpSocket("127.0.0.1", 0, &family)) { port = GetSocketPort(socket.GetDescriptor()); }
        // Members are initialised in the order of declaration, so family has to stand before
        // socket: the socket's creation writes to it, and a later initialiser would reset it to 0.
        int family = 0;
        UdpSocket socket;
        uint16_t port = 0;

        sockaddr_in Address() const
        {
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            // Port and address are stored in network byte order, hence the conversions.
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return address;
        }
    };

    bool Contains(const std::vector<std::string>& lines, const std::string& text)
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
}

TEST(UdpSocket, DatagramsTravelOnLoopbackAndAnEmptySocketReadsZeroSilently)
{
    LoopbackSocket a, b;
    ASSERT_TRUE(a.socket.IsOpen());
    ASSERT_TRUE(b.socket.IsOpen());
    ASSERT_NE(b.port, 0);
    ASSERT_NE(b.port, 65535);
    EXPECT_EQ(a.family, AF_INET);

    TestLogCapture log;
    uint8_t buffer[64];
    sockaddr_storage from;
    socklen_t fromLength = sizeof(from);
    // An empty non-blocking socket reads as 0 and logs nothing; having no data is not an error
    // here.
    EXPECT_EQ(b.socket.Recv(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 0);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_FALSE(b.socket.WaitForAvailableRecvData(1));

    const sockaddr_in to = b.Address();
    ASSERT_TRUE(a.socket.Send("hello", 5, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    ASSERT_TRUE(b.socket.WaitForAvailableRecvData(1000));
    // The length is both input and output: a receive replaces the buffer's size with that of the
    // address it wrote. It is set back before each use.
    fromLength = sizeof(from);
    ASSERT_EQ(b.socket.Recv(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 5);
    EXPECT_EQ(memcmp(buffer, "hello", 5), 0);
    // The sender is identified by the port that a was bound to, so a reply to this address would
    // reach it.
    EXPECT_EQ(ConvertAddressToString(reinterpret_cast<sockaddr*>(&from), fromLength), "127.0.0.1:" + std::to_string(a.port));

    char host[64];
    int port = 0;
    ExtractAddress(reinterpret_cast<sockaddr*>(&from), fromLength, host, sizeof(host), &port);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, a.port);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(UdpSocket, AZeroByteSendIsAnErrorAndABoundPortCannotBeTakenTwice)
{
    // The expected text carries error 0: the refusal is reported although errno names no failure.
    ExpectLogged provoked1(LogType_Error, "Socket: Cannot send, error: Success(0)");
    LoopbackSocket a, b;
    TestLogCapture log;
    const sockaddr_in to = b.Address();
    EXPECT_FALSE(a.socket.Send("", 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    ASSERT_EQ(log.Entries().size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(log.Entries()[0].message.rfind("Socket: Cannot send, error: ", 0), 0u) << log.Entries()[0].message;
    // Comparing the masked value with the mask itself demands all bits of kLogError, not just one
    // of them.
    EXPECT_EQ(log.Entries()[0].mode & kLogError, kLogError);

    int family = 0;
    // b still holds the port, so a second bind to it fails and no descriptor comes back.
    EXPECT_EQ(CreateUdpSocket("127.0.0.1", b.port, &family), -1);
    EXPECT_TRUE(Contains(log.ConsoleLines(), "Socket: bind failed"));
}

TEST(UdpSocket, EmptyDatagramsAreDroppedWithOneLineAndAReceiveErrorNamesItsCause)
{
    ExpectLogged provoked1(LogType_Error, "Socket: Cannot receive, error: Connection refused(111)");
    LoopbackSocket a, b;
    TestLogCapture log;
    const sockaddr_in to = b.Address();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sendto(a.socket.GetDescriptor(), "", 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(a.socket.Send("after", 5, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    uint8_t buffer[64];
    sockaddr_storage from;
    int received = 0;
    // Three empty datagrams and one with data need at most four reads. An empty one returns 0 and
    // keeps the loop going; the 5 of the last ends it.
    for (int i = 0; i < 4 && received == 0; ++i)
    {
        ASSERT_TRUE(b.socket.WaitForAvailableRecvData(1000));
        socklen_t fromLength = sizeof(from);
        received = b.socket.Recv(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength);
    }
    EXPECT_EQ(received, 5) << "the datagram after the empty ones still arrives";
    // The counter tells all three, while the log below has a line for the first only.
    EXPECT_EQ(b.socket.GetEmptyDatagramCount(), 3u);
    ASSERT_EQ(log.Entries().size(), 1u) << "one line for three empty datagrams";
    EXPECT_EQ(log.Entries()[0].message, "Socket: Cannot receive, error: an empty datagram was dropped (later ones are counted, not logged)");

    // A datagram socket connected to a port nobody holds any more learns of the refusal
    // on its next receive.
    uint16_t gone = 0;
    {
        LoopbackSocket c;
        gone = c.port;
    }
    sockaddr_in closed = b.Address();
    closed.sin_port = htons(gone);
    // Connecting a datagram socket sends nothing; it fixes the peer, and that lets the kernel hand
    // a later refusal to this socket.
    ASSERT_EQ(connect(a.socket.GetDescriptor(), reinterpret_cast<const sockaddr*>(&closed), sizeof(closed)), 0);
    // The send itself succeeds, since the refusal comes back only after the datagram has gone out.
    ASSERT_TRUE(a.socket.Send("ping", 4, reinterpret_cast<const sockaddr*>(&closed), sizeof(closed)));
    a.socket.WaitForAvailableRecvData(1000);
    socklen_t fromLength = sizeof(from);
    // The result is 0, as for an empty socket, so only the log tells the refusal apart.
    EXPECT_EQ(a.socket.Recv(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 0);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[1].message, std::string("Socket: Cannot receive, error: ") + strerror(ECONNREFUSED) + "(" + std::to_string(ECONNREFUSED) + ")");
}

TEST(UdpSocket, ABatchReadTakesWhatIsWaitingInOrderAndStopsShortWhenTheSocketRunsDry)
{
    LoopbackSocket a, b;
    TestLogCapture log;
    const sockaddr_in to = b.Address();
    // The empty text in second place shows that a batch neither stops at an empty datagram nor
    // skips its slot.
    const char* kSent[] = { "one", "", "three", "four" };
    for (const char* text : kSent)
        ASSERT_EQ(sendto(a.socket.GetDescriptor(), text, strlen(text), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)), ssize_t(strlen(text)));
    ASSERT_TRUE(b.socket.WaitForAvailableRecvData(1000));

    uint8_t buffers[8][16];
    sockaddr_storage addresses[8];
    DatagramSlot slots[8];
    // Reading overwrites the lengths, so the slots are set up again before each batch that is
    // examined. Each offers only 4 bytes of its 16-byte buffer, and -1 marks a slot that was never
    // filled.
    const auto prepare = [&]() {
        for (int i = 0; i < 8; ++i)
            slots[i] = { buffers[i], 4, reinterpret_cast<sockaddr*>(&addresses[i]), sizeof(addresses[i]), -1 };
    };
    // Room for two: the read stops there, and a datagram longer than its room is cut.
    prepare();
    // Two slots take "one" and the empty datagram; the other two datagrams stay queued for the
    // next batch.
    ASSERT_EQ(b.socket.RecvBatch(slots, 2), 2);
    EXPECT_EQ(slots[0].received, 3);
    EXPECT_EQ(memcmp(buffers[0], "one", 3), 0);
    EXPECT_EQ(slots[1].received, 0) << "an empty datagram fills its slot with 0";
    EXPECT_EQ(ConvertAddressToString(slots[0].address, slots[0].addressLength), "127.0.0.1:" + std::to_string(a.port));
    EXPECT_EQ(b.socket.GetEmptyDatagramCount(), 1u);

    prepare();
    ASSERT_EQ(b.socket.RecvBatch(slots, 8), 2) << "fewer than the room: nothing more was waiting";
    // "three" has five bytes for a room of four, so "thre" arrives and the last byte is lost:
    // "four" follows in the next slot.
    EXPECT_EQ(slots[0].received, 4);
    EXPECT_EQ(memcmp(buffers[0], "thre", 4), 0);
    EXPECT_EQ(slots[1].received, 4);
    EXPECT_EQ(memcmp(buffers[1], "four", 4), 0);
    // A drained socket and a batch without slots both give 0 and add no message.
    EXPECT_EQ(b.socket.RecvBatch(slots, 8), 0);
    EXPECT_EQ(b.socket.RecvBatch(slots, 0), 0);
    ASSERT_EQ(log.Entries().size(), 1u) << "the empty datagram's one line, nothing else";
    EXPECT_NE(log.Entries()[0].message.find("empty datagram"), std::string::npos);
}

TEST(UdpSocket, OpenChecksItsAddress)
{
    ExpectLogged provoked1(LogType_Error, "Wrong ip address {1.2.3}");
    TestLogCapture log;
    UdpSocket socket;
    EXPECT_FALSE(socket.Open("1.2.3", 0));
    EXPECT_FALSE(socket.IsOpen());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Wrong ip address {1.2.3}");
    // A failed Open leaves the object usable, so the same one can be opened with a good address.
    EXPECT_TRUE(socket.Open("127.0.0.1", 0));
    EXPECT_TRUE(socket.IsOpen());
    EXPECT_TRUE(socket.SetBroadcast());
}

TEST(UdpSocketAddress, PrepareAddressForEachFamily)
{
    TestLogCapture log;
    sockaddr_storage address;
    // The result is the size of the address written, which depends on the family, or -1 on
    // failure.
    EXPECT_EQ(PrepareUDPAddress("127.0.0.1", 4000, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET), int(sizeof(sockaddr_in)));
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port), 4000);

    // An IPv4 host for a dual-stack socket becomes an IPv4-mapped IPv6 address.
    ASSERT_EQ(PrepareUDPAddress("127.0.0.1", 4000, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET6), int(sizeof(sockaddr_in6)));
    const sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    EXPECT_TRUE(IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr));
    // The port follows the last colon without brackets around the address.
    EXPECT_EQ(ConvertAddressToString(reinterpret_cast<sockaddr*>(&address), sizeof(sockaddr_in6)), "::ffff:127.0.0.1:4000");

    // Three ways to fail, each giving -1: no host, a host that cannot be resolved, and a family
    // that is neither IPv4 nor IPv6.
    EXPECT_EQ(PrepareUDPAddress(nullptr, 4000, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET), -1);
    EXPECT_EQ(PrepareUDPAddress("not an address", 4000, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_INET), -1);
    EXPECT_TRUE(Contains(log.ConsoleLines(), "getaddrinfo: "));
    EXPECT_EQ(PrepareUDPAddress("127.0.0.1", 4000, reinterpret_cast<sockaddr*>(&address), sizeof(address), AF_UNIX), -1);
    EXPECT_TRUE(Contains(log.ConsoleLines(), "invalid address {127.0.0.1} or port {4000}\n"));
}

TEST(UdpSocketAddress, BroadcastAddressesAreSortedOnceEach)
{
    uint32_t addresses[64];
    const int count = GetHostBroadcastAddresses(addresses, 64);
    // Zero is a valid count for a machine without a broadcast interface; the loops then have
    // nothing to check.
    ASSERT_GE(count, 0);
    // Strictly less proves both the order and the absence of duplicates.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(addresses[i - 1], addresses[i]);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(addresses[i] >> 24, 127u) << "loopback has no broadcast";
    // A null array is refused with -1 even though the count claims room for four.
    EXPECT_EQ(GetHostBroadcastAddresses(nullptr, 4), -1);
}

TEST(Socket, CheckErrorReportsOnlyWhatIsAskedFor)
{
    ExpectLogged provoked1(LogType_Error, "Socket: bad, error: Bad file descriptor(9)");
    TestLogCapture log;
    errno = EBADF;
    EXPECT_FALSE(Socket::CheckError(0, "ignored"));
    // A result of 0 is no error whatever errno held before, and the stale value is cleared. That
    // is why errno is set anew for the calls below.
    EXPECT_EQ(errno, 0);
    errno = EAGAIN;
    // An errno equal to the ignored one makes a failed result count as no error, and the message
    // is not logged.
    EXPECT_FALSE(Socket::CheckError(-1, "would block", EAGAIN));
    errno = EBADF;
    // Without a message the error is still returned but leaves no log entry.
    EXPECT_TRUE(Socket::CheckError(-1));
    EXPECT_TRUE(log.Entries().empty());
    errno = EBADF;
    // The identifier 77 goes along with the message and does not appear in its text.
    EXPECT_TRUE(Socket::CheckError(-1, "bad", 0, 77));
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], std::string("Socket: bad, error: ") + strerror(EBADF) + "(" + std::to_string(EBADF) + ")");
}

TEST(Socket, ConnectToAClosedPortFailsAndReportsOnce)
{
    ExpectLogged provoked1(LogType_Error, "Socket: connect failed, error: Connection refused(111)");
    // A port just released by a bound socket has no listener.
    uint16_t port;
    {
        LoopbackSocket probe;
        port = probe.port;
    }
    TestLogCapture log;
    // With a time-out the call waits for the outcome, so the refusal is known when it returns.
    EXPECT_EQ(Socket::Connect("127.0.0.1", port, 1000, false, true), -1);
    size_t reports = 0;
    for (const std::string& message : log.Messages())
        reports += message.rfind("Socket: connect failed", 0) == 0;
    EXPECT_EQ(reports, 1u);

    TestLogCapture quiet;
    // The quiet argument wins over the request to report: the call fails in the same way but logs
    // nothing.
    EXPECT_EQ(Socket::Connect("127.0.0.1", port, 1000, true, true), -1);
    EXPECT_TRUE(quiet.Entries().empty());
}

TEST(Socket, ConnectReachesAListener)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(listener, -1);
    // The port stays 0, so bind picks a free one, which GetSocketPort reads back below.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const uint16_t port = GetSocketPort(listener);

    // Nobody calls accept: the kernel completes the connection for a listening socket by itself,
    // so one thread is enough.
    const int connected = Socket::Connect("127.0.0.1", port, 2000, false, true);
    EXPECT_NE(connected, -1);
    Socket wrapped(connected);
    // A fresh connection has an empty send buffer, so it is writable well within the time-out.
    EXPECT_TRUE(wrapped.WaitForAvailableSendBuffer(100));
    close(listener);
}

TEST(Socket, IdentifierNamesAnAddressAndPort)
{
    // The zeroed structure matters: the eight bytes hashed from the address field on are the four
    // of the IPv4 address and four of padding, which must not hold stray values.
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(100);
    sockaddr_in b = a;
    EXPECT_EQ(ComputeIdentifier(nullptr), 0);
    EXPECT_EQ(ComputeIdentifier(reinterpret_cast<sockaddr*>(&a)), ComputeIdentifier(reinterpret_cast<sockaddr*>(&b)));
    // Ports 100 and 101 differ in a single bit, and CRC-32 gives different results for inputs of
    // equal length that differ in one bit, so this cannot collide.
    b.sin_port = htons(101);
    EXPECT_NE(ComputeIdentifier(reinterpret_cast<sockaddr*>(&a)), ComputeIdentifier(reinterpret_cast<sockaddr*>(&b)));
}
