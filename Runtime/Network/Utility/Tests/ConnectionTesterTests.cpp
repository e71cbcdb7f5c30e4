/*
 * Runs ConnectionTester against a tester server living in the same process on loopback, and checks
 * the number each test ends with. RunTest starts a test, then PumpUntil repeats a step that serves
 * the tester's packets and updates the client, until a result other than the running value -1
 * shows. Where SetClock is used, the client reads its time from gNow, so the one-minute limits
 * pass without waiting, while the pump itself keeps to the real clock. Two tests go through
 * NetworkManager and read the outcome from TestConnection.
 */
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Testing/ExpectedLog.h"
#include <optional>

using namespace RakNet;

namespace
{
    // Time in seconds as the client under test sees it. The value carries over from one test to
    // the next, so a test that counts from a fixed moment has to set it first.
    double gNow = 1000.0;
    double TestClock() { return gNow; }

    // Compares whole messages, so a text that is merely the beginning of a logged line does not
    // count as found.
    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        const std::vector<std::string> messages = log.Messages();
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    // A connection tester server on loopback: answers what each test asks with the
    // bytes the case gives, or connects back to the port a public test names.
    struct TestTester
    {
        RakPeer peer;
        // The first byte decides when these bytes go out: 108 is sent as soon as a client
        // connects, 254 in reply to a request that starts with 253.
        std::vector<unsigned char> answer;
        bool connectBack = false;
        // Stays -1 until a 253 request has been read, which lets a test tell "never asked" from
        // any real port.
        int requestedPort = -1;
        // Detection: an address that arrives as it was reported is no NAT; otherwise (or when
        // told to take every address as translated) a probe from another port decides.
        bool detect = false;
        // Needed because nothing rewrites addresses on loopback: without it the reported and the
        // seen address agree and no probe would ever be sent.
        bool translated = false;
        int probesAnswered = 0;

        TestTester()
        {
            peer.SetMaximumIncomingConnections(4);
            EXPECT_TRUE(peer.Startup(4, 1, 0));
        }
        ~TestTester() { peer.Shutdown(0); }
        SystemAddress Address() const { return peer.GetInternalID(); }

        void Serve()
        {
            // Takes what has arrived and then returns, so a test has to call this again and again.
            // A packet goes back to the peer at the bottom of the loop, after the last read of its
            // data.
            while (Packet* packet = peer.Receive())
            {
                const SystemAddress from = packet->systemAddress;
                if (packet->length > 0 && packet->data[0] == ID_NEW_INCOMING_CONNECTION && !answer.empty() && answer[0] == 108)
                    peer.Send(reinterpret_cast<const char*>(answer.data()), int(answer.size()), HIGH_PRIORITY, RELIABLE, 0, from, false);
                if (detect && packet->length > 0 && packet->data[0] == ID_NAT_TYPE_DETECTION_REQUEST)
                    Detect(*packet);
                // One id byte and a four-byte port make 5, the least a request must hold before
                // the port may be read.
                if (packet->length >= 5 && packet->data[0] == 253)
                {
                    // The false makes the stream read the packet's own memory instead of a copy,
                    // so the packet must outlive it. The first 8 bits are the id and are skipped.
                    BitStream request(packet->data, packet->length, false);
                    request.IgnoreBits(8);
                    int32_t port = 0;
                    request.Read(port);
                    requestedPort = port;
                    // With connectBack the answer is the connection itself: the tester dials the
                    // port it was asked about, and no bytes are sent back.
                    if (connectBack)
                        peer.Connect("127.0.0.1", uint16_t(port), nullptr, 0, 12, 100);
                    else if (!answer.empty() && answer[0] == 254)
                        peer.Send(reinterpret_cast<const char*>(answer.data()), int(answer.size()), HIGH_PRIORITY, RELIABLE, 0, from, false);
                }
                peer.DeallocatePacket(packet);
            }
        }

        // Compares the address the client wrote into its request with the one the packet came
        // from. Equal gives type 0; otherwise the probe decides between 1, answered, and 3,
        // unanswered. A request too short to hold an address gets no reply.
        void Detect(const Packet& packet)
        {
            BitStream in(packet.data, packet.length, false);
            in.IgnoreBits(8);
            SystemAddress reported;
            if (!reported.Read(in))
                return;
            uint8_t type = 0;
            if (translated || reported != packet.systemAddress)
                type = Probe(packet.systemAddress) ? 1 : 3;
            const unsigned char result[2] = {ID_NAT_TYPE_DETECTION_RESULT, type};
            peer.Send(reinterpret_cast<const char*>(result), 2, HIGH_PRIORITY, RELIABLE, 0, packet.systemAddress, false);
        }

        // True when the client answers a probe sent from a port it never sent to.
        bool Probe(const SystemAddress& client)
        {
            // Port 0 lets the system pick a free port, which differs from the peer's, so the
            // client sees a sender it has never written to.
            UdpSocket other;
            if (!other.Open("127.0.0.1", 0))
                return false;
            // The last two bytes, 0x30 0x39, are a mark the client has to send back in the same
            // place; they are compared once the answer is in.
            const unsigned char probe[] = {1, ID_NAT_TYPE_DETECTION_PROBE, 0, 0, 0x30, 0x39};
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            // The address is copied as it is because it is already in network order, while the
            // port is held in host order and needs htons.
            to.sin_addr.s_addr = client.binaryAddress;
            to.sin_port = htons(client.port);
            other.Send(probe, sizeof(probe), reinterpret_cast<sockaddr*>(&to), sizeof(to));
            unsigned char answer[16];
            sockaddr_in from = {};
            socklen_t length = sizeof(from);
            // This wait holds up the thread that also calls Update, so the client has to answer
            // the probe without Update being called meanwhile. An answer is exactly six bytes,
            // like the probe.
            if (!other.WaitForAvailableRecvData(1000) ||
                other.Recv(answer, sizeof(answer), reinterpret_cast<sockaddr*>(&from), &length) != 6 || answer[1] != ID_NAT_TYPE_DETECTION_PROBE_ANSWER)
                return false;
            ++probesAnswered;
            return answer[4] == 0x30 && answer[5] == 0x39;
        }
    };

    // Runs the step before each check, so work that finishes in the first round is seen at once.
    // False means five seconds went by without success.
    bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done)
    {
        // Uses RakNet's real clock, not gNow: a test that leaves gNow standing still would
        // otherwise loop forever.
        const Time deadline = GetTime() + 5000;
        while (GetTime() < deadline)
        {
            step();
            if (done())
                return true;
            Thread::Sleep(0.001);
        }
        return false;
    }

    // Managers are engine objects made by Object::Produce, so the smart pointer hands them to
    // DestroySingleObject instead of calling delete.
    struct DestroyManager
    {
        void operator()(NetworkManager* manager) const { DestroySingleObject(manager); }
    };
    typedef std::unique_ptr<NetworkManager, DestroyManager> ManagerPtr;

    ManagerPtr MakeManager()
    {
        return ManagerPtr(static_cast<NetworkManager*>(
            Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked)));
    }
}

TEST(ConnectionTester, TheTestersAnswersBecomeResults)
{
    ExpectLogged provoked1(LogType_Error, "Connection Tester returned invalid NAT type.");
    struct Case { std::vector<unsigned char> answer; bool publicTest; int result; const char* error; };
    // For the 108 rows the second byte is the NAT type: 0 to 4 become 2, 7, 8, 5 and 6. An unknown
    // type, 9, and a message cut off before its type both end in -2 with the same error.
    const Case cases[] = {
        { {108, 0}, false, 2, nullptr },
        { {108, 1}, false, 7, nullptr },
        { {108, 2}, false, 8, nullptr },
        { {108, 3}, false, 5, nullptr },
        { {108, 4}, false, 6, nullptr },
        { {108, 9}, false, -2, "Connection Tester returned invalid NAT type." },
        { {108}, false, -2, "Connection Tester returned invalid NAT type." },
        { {254}, true, 3, nullptr },
    };
    for (const Case& c : cases)
    {
        TestLogCapture log;
        // Tester and client are made anew for each row, so no result kept from an earlier row can
        // answer for this one.
        TestTester tester;
        tester.answer = c.answer;
        ConnectionTester test(tester.Address());
        test.SetClock(&TestClock);
        ASSERT_EQ(test.RunTest(false, true, c.publicTest, 2), -1);
        EXPECT_EQ(test.GetTestKind(), c.publicTest ? ConnectionTester::kPublicAddressTest : ConnectionTester::kNatTest);
        // A second test while this one runs starts nothing.
        EXPECT_EQ(test.RunTest(true, true, c.publicTest, 2), -1);
        int result = -1;
        // 4321 is the port the client passes on to the tester in a public test; the check on
        // requestedPort below relies on it.
        ASSERT_TRUE(PumpUntil([&] { tester.Serve(); result = test.Update(4321, 2); }, [&] { return result != -1; })) << int(c.answer[0]);
        EXPECT_EQ(result, c.result) << int(c.answer.back());
        EXPECT_EQ(test.GetTestKind(), ConnectionTester::kIdle);
        if (c.publicTest)
        {
            EXPECT_EQ(tester.requestedPort, 4321);
        }
        if (c.error != nullptr)
        {
            EXPECT_TRUE(Logged(log, c.error));
        }
    }
}

TEST(ConnectionTester, APublicAddressWithoutAServerIsFourAtOnceAndAnUnsetTesterIsAnError)
{
    TestLogCapture log;
    TestTester tester;
    ConnectionTester test(tester.Address());
    // The second argument says whether a game server runs. Without one a public test has nothing
    // to reach, so 4 comes back from RunTest itself and no pumping is needed.
    EXPECT_EQ(test.RunTest(false, false, true, 1), 4);
    EXPECT_TRUE(Logged(log, "Starting public address connection test."));
    EXPECT_EQ(test.Update(0, 1), 4);

    // An address of 0 counts as unset even though a port is given.
    ConnectionTester unset(SystemAddress(uint32_t(0), uint16_t(10737)));
    EXPECT_EQ(unset.RunTest(false, true, false, 1), -2);
}

TEST(ConnectionTester, AnErrorIsKeptSixtySecondsThenANewTestStarts)
{
    ExpectLogged provoked1(LogType_Error, "Timeout during connection test");
    TestLogCapture log;
    TestTester tester;
    ConnectionTester test(tester.Address());
    test.SetClock(&TestClock);
    gNow = 1000.0;
    ASSERT_EQ(test.RunTest(false, true, false, 2), -1);
    // The tester hangs up: the test fails.
    int result = -1;
    ASSERT_TRUE(PumpUntil([&] {
        // Drains the tester by hand instead of through Serve, because here a new connection must
        // be closed rather than answered.
        while (Packet* packet = tester.peer.Receive())
        {
            if (packet->data[0] == ID_NEW_INCOMING_CONNECTION)
                tester.peer.CloseConnection(packet->systemAddress, true);
            tester.peer.DeallocatePacket(packet);
        }
        result = test.Update(0, 2);
    }, [&] { return result != -1; }));
    EXPECT_EQ(result, -2);
    EXPECT_TRUE(Logged(log, "Disconnected from connection tester."));

    // The failure happened at 1000. At 1059, 59 seconds later, the old -2 is still returned; at
    // 1061 the minute is over and a new test begins.
    gNow = 1059.0;
    EXPECT_EQ(test.RunTest(false, true, false, 2), -2);
    gNow = 1061.0;
    EXPECT_EQ(test.RunTest(false, true, false, 2), -1);
    EXPECT_EQ(test.GetTestKind(), ConnectionTester::kNatTest);

    // Nobody answers this one: after a minute the manager hears -2 once.
    gNow = 1122.0;
    // The second test began at 1061, so 1122 is 61 seconds into it and past its limit.
    EXPECT_EQ(test.Update(0, 2), -2);
    EXPECT_TRUE(Logged(log, "Timeout during connection test"));
    EXPECT_EQ(test.GetTestKind(), ConnectionTester::kIdle);
}

TEST(ConnectionTester, TheTesterReachingTheGameServerPassesThePublicTestAndIsCached)
{
    TestLogCapture log;
    TestTester tester;
    tester.connectBack = true;
    ManagerPtr manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    // The server has to run before the test starts, since IsServer is passed to RunTest below. Its
    // port argument is 0, so the test can check merely that some port above 0 was requested.
    ASSERT_EQ(manager->InitializeServer(4, 0, false), 0);
    manager->SetConnTesterAddress(tester.Address());
    ConnectionTester* test = manager->GetConnectionTester();
    ASSERT_NE(test, nullptr);
    ASSERT_EQ(test->RunTest(false, manager->IsServer(), true, 0), -1);
    // Waits on GetStatus because NetworkUpdate drives the test here and the result is not handed
    // to this loop.
    ASSERT_TRUE(PumpUntil([&] { tester.Serve(); manager->NetworkUpdate(); }, [&] { return test->GetStatus() == 2; }));
    EXPECT_GT(tester.requestedPort, 0);
    EXPECT_EQ(manager->TestConnection(false, false), 2);
    EXPECT_EQ(test->GetTestKind(), ConnectionTester::kIdle);
    // The tester is no player.
    EXPECT_EQ(manager->GetConnectionCount(), 0);

    // A new address forgets the result; with no tester host built in, an unset one is an error.
    manager->SetConnTesterAddress(SystemAddress(uint32_t(0), uint16_t(10737)));
    EXPECT_EQ(manager->TestConnection(false, false), -2);
    EXPECT_EQ(manager->TestConnection(false, false), -2);
}

TEST(ConnectionTester, AnUnsetTesterAddressIsNotResolvedFromABuiltInHost)
{
    // Holds just the beginning of the message; the full text is compared by Logged further down.
    ExpectLogged provoked1(LogType_Error, "Cannot resolve connection tester address, you must be connected to the internet before performing");
    TestLogCapture log;
    ManagerPtr manager = MakeManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->TestConnection(true, false), -2);
    EXPECT_TRUE(Logged(log, "Cannot resolve connection tester address, you must be connected to the internet before performing this or set "
                            "the address to something accessible to you."));
    EXPECT_EQ(manager->GetConnTesterAddress().binaryAddress, 0u);
    EXPECT_EQ(manager->GetConnTesterAddress().port, 10737);
}

TEST(ConnectionTester, TheNatTypeComesFromADetectionServerOrTheTestFailsWithoutOne)
{
    struct Case
    {
        const char* name;
        bool server;
        bool translated;
        int result;
    };
    const Case cases[] = {
        {"an address that arrives as sent: no NAT, reachable", true, false, 2},
        {"a translated address that hears a probe from elsewhere: full cone", true, true, 7},
        {"nobody listening at the tester's address: the test times out", false, false, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestTester tester;
        tester.detect = true;
        tester.translated = c.translated;
        // Read before the shutdown below, so the client still has a definite address to try when
        // nobody listens there.
        SystemAddress address = tester.Address();
        if (!c.server)
            tester.peer.Shutdown(0);
        ConnectionTester test(address);
        test.SetClock(&TestClock);
        // Optional, so that the error is expected in the timeout row alone; it is destroyed at the
        // end of that round.
        std::optional<ExpectLogged> timedOut;
        if (!c.server)
            timedOut.emplace(LogType_Error, "Timeout during connection test");
        // The first argument asks for the NAT test and wins over the third, which would otherwise
        // choose the public address test.
        ASSERT_EQ(test.RunTest(true, true, true, 2), -1);
        EXPECT_EQ(test.GetTestKind(), ConnectionTester::kNatTest);
        int result = -1;
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The clock jumps before Update is called, so the first Update already finds the
                // test 61 seconds old.
                if (c.server)
                    tester.Serve();
                else
                    gNow += 61.0;  // nobody answers within the test's minute
                result = test.Update(0, 2);
            },
            [&] { return result != -1; }));
        EXPECT_EQ(result, c.result);
        // The untranslated row must get its type from the address comparison alone, without a
        // probe.
        EXPECT_EQ(tester.probesAnswered, c.translated ? 1 : 0);
    }
}
