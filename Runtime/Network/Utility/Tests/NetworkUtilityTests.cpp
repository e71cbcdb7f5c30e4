/*
 * Checks the address and checksum helpers and the Ping life cycle, from a single echo to the queue
 * on NetworkManager. Plain helpers are compared with fixed values, while what depends on the
 * machine is either checked for its form or run by InOwnNetwork in a child process with an empty
 * network of its own, which reports back as one line of text. Tests that need rights the machine
 * may refuse are skipped or expect the refused outcome. The Ping tests follow one ownership rule
 * throughout: whoever still reads a ping holds a reference of its own.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include "External/RakNet/GetTime.h"
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Utility/NetworkUtility.h"
#include "Runtime/Network/Utility/Ping.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Testing/ExpectedLog.h"

namespace
{
    // The ping queue lives on the network manager, an engine object.
    class ObjectModelEnvironment : public ::testing::Environment
    {
    public:
        // gtest calls this before the first test and TearDown after the last one. It also owns the
        // environment registered below, so nothing here deletes that object.
        void SetUp() override { StartObjectModel(); }
        void TearDown() override { Object::CleanupAllClasses(); }
    };
    ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);

    // inet_pton accepts four decimal parts and nothing else, so leftover filler or an empty string
    // fails here.
    bool IsDottedIPv4(const char* text)
    {
        in_addr address = {};
        return inet_pton(AF_INET, text, &address) == 1;
    }

    // Gives the address with its bytes in written order, the form that binaryAddress and
    // CompareToPrivateRange work with.
    uint32_t NetworkOrder(const char* text)
    {
        in_addr address = {};
        inet_pton(AF_INET, text, &address);
        return address.s_addr;
    }

    // Whether this machine lets us open ICMP echo sockets at all.
    bool MayPing()
    {
        // A datagram ICMP socket needs no root, but Linux allows it only to groups within
        // ping_group_range, so the answer differs between machines.
        const int sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
        if (sock < 0)
            return false;
        close(sock);
        return true;
    }

    // Polls the ping like a script would, until it is done or the wait runs out.
    bool WaitUntilDone(Ping& ping, NetworkManager* manager = nullptr)
    {
        // Real time, in milliseconds: a ping that never ends makes the caller's assertion fail
        // after five seconds instead of hanging the run.
        const RakNet::Time deadline = RakNet::GetTime() + 5000;
        while (RakNet::GetTime() < deadline)
        {
            // A queued ping depends on its manager, so the manager has to be updated while the
            // test waits.
            if (manager != nullptr)
                manager->NetworkUpdate();
            if (ping.GetIsDone())
                return true;
            Thread::Sleep(0.001);
        }
        return false;
    }

    struct DestroyUtilityManager
    {
        void operator()(NetworkManager* manager) const { DestroySingleObject(manager); }
    };
}

TEST(NetworkUtility, TheEchoRequestIsSixtyFourBytesOfXWithItsInternetChecksum)
{
    uint8_t request[kEchoRequestSize];
    BuildEchoRequest(request);
    EXPECT_EQ(request[0], 8);
    EXPECT_EQ(request[1], 0);
    // Worked out as 16-bit words: 0x0800, then 27 times 0x5858, then 0x5800 for the last X and the
    // closing zero, which sums to 0x9B148. Folding the 9 back in gives 0xB151, and its complement
    // is 0x4EAE.
    EXPECT_EQ(request[2], 0x4E);
    EXPECT_EQ(request[3], 0xAE);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(request[i], 0) << i;
    for (int i = 8; i < 63; ++i)
        EXPECT_EQ(request[i], 'X') << i;
    EXPECT_EQ(request[63], 0);
    // A packet carrying its own checksum sums to zero.
    EXPECT_EQ(makeChecksum(request, sizeof(request)), 0);
}

TEST(NetworkUtility, TheChecksumAddsAnOddTrailingByteAloneAndFoldsCarries)
{
    struct Case { std::vector<uint8_t> bytes; uint16_t checksum; };
    // No bytes sum to 0, whose complement is 0xFFFF. A lone 0xAB counts as the high byte, 0xAB00.
    // In the last row the sum 0x1FFFF folds to 0x10000, which carries once more and folds to 1,
    // giving 0xFFFE; a single fold would get it wrong.
    const Case cases[] = {
        { {}, 0xFFFF },
        { {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D },  // RFC 1071's example, sum 0xDDF2
        { {0xAB}, uint16_t(~0xAB00) },
        { {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01}, 0xFFFE },              // two carries folded back in
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeChecksum(c.bytes.data(), c.bytes.size()), c.checksum) << c.bytes.size();
}

TEST(NetworkUtility, PrivateRangesAndLoopbackAreNotPublic)
{
    struct Case { const char* address; bool isPublic; };
    const Case cases[] = {
        {"10.0.0.2", false}, {"10.255.255.254", false}, {"169.254.3.4", false}, {"172.16.0.1", false},
        {"172.31.255.254", false}, {"192.168.1.5", false}, {"127.0.0.1", false},
        {"172.32.0.1", true}, {"172.15.255.255", true}, {"11.0.0.1", true}, {"203.0.113.7", true}, {"192.169.0.1", true},
    };
    // True means public, that is, outside the private ranges, which the function's name does not
    // make plain.
    for (const Case& c : cases)
        EXPECT_EQ(CompareToPrivateRange(NetworkOrder(c.address)), c.isPublic) << c.address;

    // One public address in the list is enough, even when a private one comes first.
    const char mixed[][kLocalIPLength] = {"192.168.1.5", "203.0.113.7"};
    EXPECT_TRUE(CheckForPublicAddress(mixed, 2));
    const char privateOnly[][kLocalIPLength] = {"10.0.0.2"};
    EXPECT_FALSE(CheckForPublicAddress(privateOnly, 1));
    EXPECT_FALSE(CheckForPublicAddress(privateOnly, 0));
}

TEST(NetworkUtility, TheMachinesAddressesAreDottedAtMostTenAndNeverLoopback)
{
    char ips[kMaxLocalIPs][kLocalIPLength];
    // Filled with a visible letter so that a slot GetIPs leaves untouched is caught: the slots
    // past the count must come back as empty strings, not as whatever was there.
    std::memset(ips, 'z', sizeof(ips));
    const int count = GetIPs(ips);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, int(kMaxLocalIPs));
    for (int i = 0; i < count; ++i)
    {
        EXPECT_TRUE(IsDottedIPv4(ips[i])) << ips[i];
        EXPECT_STRNE(ips[i], "127.0.0.1");
    }
    for (int i = count; i < kMaxLocalIPs; ++i)
        EXPECT_STREQ(ips[i], "");

    // Without a route out the answer is the first interface address or "0.0.0.0".
    const std::string local = GetLocalIP();
    EXPECT_TRUE(IsDottedIPv4(local.c_str())) << local;
    if (count == 0)
    {
        EXPECT_TRUE(local == "0.0.0.0" || local == "127.0.0.1") << local;
    }
    EXPECT_FALSE(GetHostName().empty());
    EXPECT_EQ(GetInternetReachability(), 2);
}

namespace
{
    // Differs from 0 and 1, the child's other exit statuses, so a caller can tell "not permitted
    // here" from a failed run.
    const int kNoNamespace = 77;

    // Runs the body in a child with a network namespace of its own (only a loopback device, and that one down) and
    // hands back what it wrote; the exit status, kNoNamespace where no namespace may be made.
    int InOwnNetwork(std::string (*body)(), std::string& result)
    {
        // Made before the fork so that parent and child share it. Each side closes the end it does
        // not use.
        int answer[2];
        if (pipe(answer) != 0)
            return -1;
        const pid_t child = fork();
        if (child < 0)
            return -1;
        if (child == 0)
        {
            // A child that hangs is killed by the alarm after 20 seconds. It then has not exited
            // normally, and the caller gets -1.
            alarm(20);
            close(answer[0]);
            // Done in the child, so the parent test process keeps its own network.
            if (unshare(CLONE_NEWNET) != 0)
                _exit(kNoNamespace);
            const std::string text = body();
            const bool written = write(answer[1], text.data(), text.size()) == ssize_t(text.size());
            // _exit skips the exit handlers and static destructors copied from the parent, which
            // would otherwise run a second time in the child.
            _exit(written ? 0 : 1);
        }
        // Must come before the read loop: while the parent holds a write end itself, read never
        // reports the end of the data.
        close(answer[1]);
        char buffer[256];
        ssize_t got;
        // The pipe is emptied before waitpid, so a child with more text than the pipe holds cannot
        // block while the parent waits for it to exit.
        while ((got = read(answer[0], buffer, sizeof(buffer))) > 0)
            result.append(buffer, size_t(got));
        close(answer[0]);
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string AddressesWithoutANetwork()
    {
        char ips[kMaxLocalIPs][kLocalIPLength];
        const int count = GetIPs(ips);
        return std::to_string(count) + " " + GetLocalIP() + " " + (CheckForPublicAddress() ? "public" : "not public");
    }

    // Echo sockets allowed for every group (the setting belongs to the namespace), loopback up, and
    // 198.51.100.0/24 routed into loopback, where nothing answers it.
    bool PrepareEchoNetwork()
    {
        // Has to be written before any echo socket is opened, because the group range is checked
        // when the socket is created.
        FILE* range = fopen("/proc/sys/net/ipv4/ping_group_range", "w");
        // The text sits in a buffer until fclose, so a refused write may show up only in fclose's
        // result.
        if (range == nullptr || fputs("0 2147483647", range) < 0 || fclose(range) != 0)
            return false;
        // An ordinary socket that sends nothing; the ioctl calls below merely need a descriptor.
        // Once one of them fails, ok skips the rest, and the socket is still closed.
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq device = {};
        strncpy(device.ifr_name, "lo", IFNAMSIZ - 1);
        // The current flags are read first so that setting IFF_UP adds to them instead of
        // replacing them.
        bool ok = ioctl(fd, SIOCGIFFLAGS, &device) == 0;
        device.ifr_flags |= IFF_UP;
        ok = ok && ioctl(fd, SIOCSIFFLAGS, &device) == 0;
        rtentry route = {};
        sockaddr_in* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        destination->sin_family = AF_INET;
        inet_pton(AF_INET, "198.51.100.0", &destination->sin_addr);
        sockaddr_in* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = htonl(0xFFFFFF00u);
        route.rt_flags = RTF_UP;
        char name[] = "lo";
        route.rt_dev = name;
        // Comes after the device is up, since the kernel refuses a route through a device that is
        // down.
        ok = ok && ioctl(fd, SIOCADDRT, &route) == 0;
        close(fd);
        return ok;
    }

    std::string PingLoopbackAndAnUnansweredAddress()
    {
        if (!PrepareEchoNetwork())
            return "no echo network";
        std::string result;
        for (const char* address : {"127.0.0.1", "198.51.100.7"})
        {
            // The new ping carries this function's reference, and Retain adds the one PingImpl
            // takes over. Without the second, the ping could be gone before its results are read
            // below.
            Ping* ping = ORLIM_NEW(Ping, kMemNetwork)(address);
            ping->Retain();
            const RakNet::Time start = RakNet::GetTime();
            // Called directly instead of on a thread, so the time around it is the time of the
            // measurement.
            Ping::PingImpl(ping);
            const RakNet::Time elapsed = RakNet::GetTime() - start;
            result += std::string(address) + (ping->GetIsDone() ? " done " : " running ") + (ping->GetTime() >= 0 ? "measured" : std::to_string(ping->GetTime()));
            // The band leaves room for a slow machine. The unanswered address must fall inside it,
            // loopback outside.
            result += elapsed >= 900 && elapsed < 3000 ? " after about 1 s; " : " at once; ";
            ping->Release();
        }
        return result;
    }
}

TEST(NetworkUtility, WithoutAnyNetworkTheLocalAddressIsZeroAndNothingIsPublic)
{
    std::string result;
    const int status = InOwnNetwork(&AddressesWithoutANetwork, result);
    if (status == kNoNamespace)
        GTEST_SKIP() << "no network namespace may be made here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, "0 0.0.0.0 not public");
}

TEST(Ping, AnAddressNobodyAnswersEndsDoneWithNoTimeAfterTheOneSecondWait)
{
    std::string result;
    const int status = InOwnNetwork(&PingLoopbackAndAnUnansweredAddress, result);
    // The body ran but could not set up its network, for instance because the group range was not
    // writable; that says nothing about Ping, so it is skipped too.
    if (status == kNoNamespace || result == "no echo network")
        GTEST_SKIP() << "no network namespace with echo sockets may be made here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(result, "127.0.0.1 done measured at once; 198.51.100.7 done -1 after about 1 s; ");
}

TEST(NetworkUtility, AnUnsetAddressTakesTheHostAndKeepsItsPort)
{
    ExpectLogged provoked1(LogType_Error, "Cannot resolve connection tester address, you must be connected to the internet before using it or");
    TestLogCapture log;
    // Address 0 marks it as unset, so the host is looked up and only the address part is filled
    // in.
    RakNet::SystemAddress address(uint32_t(0), uint16_t(23466));
    ResolveAddress(address, "127.0.0.1", nullptr, "Cannot resolve master server address");
    EXPECT_EQ(address.binaryAddress, NetworkOrder("127.0.0.1"));
    EXPECT_EQ(address.port, 23466);

    // A set address is kept; an unset one with no host stays unset with the caller's error.
    ResolveAddress(address, "10.1.2.3", nullptr, "unused");
    EXPECT_EQ(address.binaryAddress, NetworkOrder("127.0.0.1"));
    RakNet::SystemAddress unset(uint32_t(0), uint16_t(50005));
    ResolveAddress(unset, "", nullptr, "Cannot resolve connection tester address, you must be connected to the internet before using it or set the address to something accessible to you.");
    EXPECT_EQ(unset.binaryAddress, 0u);
    // Exactly one message shows that the two earlier calls, one resolving and one keeping its
    // address, logged nothing.
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Cannot resolve connection tester address, you must be connected to the internet before using it or set the address to something accessible to you.");
}

TEST(Ping, AFailedStepStillEndsThePingDoneWithNoTime)
{
    ExpectLogged provoked1(LogType_Error, "No IP present in PingTime structure.");
    TestLogCapture log;
    // No address: the measurement fails before any socket is made.
    Ping* empty = ORLIM_NEW(Ping, kMemNetwork)("");
    empty->Retain();
    Ping::PingImpl(empty);
    EXPECT_TRUE(empty->GetIsDone());
    EXPECT_EQ(empty->GetTime(), -1);
    // Compares the whole log, so a further error from a later step would fail here.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"No IP present in PingTime structure."});
    empty->Release();

    // Not an address: the connect step fails.
    Ping* bad = ORLIM_NEW(Ping, kMemNetwork)("not an address");
    bad->Retain();
    Ping::PingImpl(bad);
    EXPECT_TRUE(bad->GetIsDone());
    EXPECT_EQ(bad->GetTime(), -1);
    bad->Release();
}

TEST(Ping, LoopbackIsMeasuredWhenEchoSocketsAreAllowedAndEndsDoneEitherWay)
{
    Ping* ping = ORLIM_NEW(Ping, kMemNetwork)("127.0.0.1");
    ping->Retain();
    Thread thread;
    thread.Run(&Ping::PingImpl, ping);
    ASSERT_TRUE(WaitUntilDone(*ping));
    // Decides by the same kind of socket the ping needs: where it is refused, the ping still ends
    // done, with -1 as its time.
    if (MayPing())
        EXPECT_GE(ping->GetTime(), 0);
    else
        EXPECT_EQ(ping->GetTime(), -1);
    EXPECT_EQ(ping->GetIP(), "127.0.0.1");
    // The thread is joined before the test lets go of the ping and before the Thread object leaves
    // its scope.
    thread.WaitForExit(false);
    ping->Release();
}

TEST(Ping, TheManagerRunsQueuedPingsOneAtATimeAndTheThreadFreesOnesTheScriptDropped)
{
    std::unique_ptr<NetworkManager, DestroyUtilityManager> manager(static_cast<NetworkManager*>(
        Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked)));
    ASSERT_NE(manager, nullptr);
    Ping* first = ORLIM_NEW(Ping, kMemNetwork)("127.0.0.1");
    Ping* second = ORLIM_NEW(Ping, kMemNetwork)("127.0.0.1");
    Ping* dropped = ORLIM_NEW(Ping, kMemNetwork)("127.0.0.1");
    manager->PingWrapper(first);
    manager->PingWrapper(second);
    manager->PingWrapper(dropped);
    // The script lets go while the ping still waits: the queue's reference keeps it alive.
    dropped->Release();
    // Three pings were handed over and at most two may still wait, so the first has already left
    // the queue.
    EXPECT_LE(manager->GetQueuedPingCount(), 2u);

    ASSERT_TRUE(WaitUntilDone(*first, manager.get()));
    ASSERT_TRUE(WaitUntilDone(*second, manager.get()));
    // The dropped ping may be freed by now and must not be touched, so its end is read from the
    // manager: nothing queued and no thread running.
    const RakNet::Time deadline = RakNet::GetTime() + 5000;
    while ((manager->GetQueuedPingCount() > 0 || manager->IsPingThreadRunning()) && RakNet::GetTime() < deadline)
    {
        manager->NetworkUpdate();
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(manager->GetQueuedPingCount(), 0u);
    EXPECT_FALSE(manager->IsPingThreadRunning());
    first->Release();
    second->Release();

    // Pings still queued when the manager goes are released with it; one the thread reaches
    // first says it has no address.
    AllowLogged noAddress(LogType_Error, "No IP present in PingTime structure.");
    Ping* queued = ORLIM_NEW(Ping, kMemNetwork)("");
    Ping* waiting = ORLIM_NEW(Ping, kMemNetwork)("");
    manager->PingWrapper(queued);
    manager->PingWrapper(waiting);
    // The test gives up its references first, which leaves the manager and its thread to free both
    // pings.
    queued->Release();
    waiting->Release();
    // Destroyed by hand because locals go in reverse order: noAddress would end before the
    // manager, and an error logged during its shutdown would no longer be allowed.
    manager.reset();
}
