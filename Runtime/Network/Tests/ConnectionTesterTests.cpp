// The connection tester's NAT test against a detection server of the project's own,
// through a NAT that plays each kind on loopback: the tester's peer and the server's
// sockets are real, only the NAT between them is played.
#include <gtest/gtest.h>
#include "External/RakNet/GetTime.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/Tests/TestNatTypeDetection.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Named one by one: in a jumbo build a whole namespace would reach the files after this one.
    using namespace RakNet;
    using NatTest::DetectionServer;
    using NatTest::Host;
    using NatTest::Kind;
    using NatTest::Nat;

    TEST(ConnectionTester, TheNatTestTellsEveryKindOfNatApart)
    {
        struct Case { const char* name; Kind kind; int result; };
        const Case kCases[] = {
            { "full cone", Kind::kFullCone, 7 },
            { "address restricted", Kind::kAddressRestricted, 8 },
            { "port restricted", Kind::kPortRestricted, 5 },
            { "symmetric", Kind::kSymmetric, 6 },
        };
        for (const Case& c : kCases)
        {
            SCOPED_TRACE(c.name);
            DetectionServer server;
            ASSERT_TRUE(server.Opened());
            Nat nat(c.kind, server.Endpoints());
            ASSERT_TRUE(nat.Opened());
            // The tester reaches the server only through the NAT.
            ConnectionTester tester(SystemAddress(Nat::InsideHost(server.PeerAddress().binaryAddress), server.PeerAddress().port));
            ASSERT_EQ(tester.RunTest(true, false, false, 0), -1);
            int status = -1;
            const RakNet::Time deadline = RakNet::GetTime() + 10000;
            while (status == -1 && RakNet::GetTime() < deadline)
            {
                nat.Pump();
                server.Serve();
                status = tester.Update(0, 0);
                Thread::Sleep(0.001);
            }
            EXPECT_EQ(status, c.result);
            EXPECT_EQ(server.Results().size(), 1u);
            EXPECT_EQ(tester.GetTestKind(), ConnectionTester::kIdle);
        }
    }

    // A probe request over a connection is answered only from the detection server, and
    // only at its own host: a peer that runs no detection makes this one send nothing.
    TEST(ConnectionTester, AProbeRequestFromAPeerThatRunsNoDetectionIsNotAnswered)
    {
        DetectionServer server;
        ASSERT_TRUE(server.Opened());
        NatTest::Socket elsewhere;
        ASSERT_TRUE(elsewhere.Open(Host("127.0.0.1"), 0));
        RakNet::RakPeer client;
        ASSERT_TRUE(client.Startup(2, 1, 0));
        RakNet::RakPeer stranger;
        ASSERT_TRUE(stranger.Startup(2, 1, 0, "127.0.0.1"));
        stranger.SetMaximumIncomingConnections(2);
        const SystemAddress strangerAddress(Host("127.0.0.1"), stranger.GetInternalID().port);
        ASSERT_TRUE(client.Connect("127.0.0.1", strangerAddress.port, nullptr, 0, 12, 500));
        SystemAddress clientAtStranger;
        const RakNet::Time deadline = RakNet::GetTime() + 5000;
        while (clientAtStranger == SystemAddress() && RakNet::GetTime() < deadline)
        {
            while (RakNet::Packet* packet = stranger.Receive())
            {
                if (packet->data[0] == RakNet::ID_NEW_INCOMING_CONNECTION)
                    clientAtStranger = packet->systemAddress;
                stranger.DeallocatePacket(packet);
            }
            while (RakNet::Packet* packet = client.Receive())
                client.DeallocatePacket(packet);
            Thread::Sleep(0.001);
        }
        ASSERT_NE(clientAtStranger, SystemAddress());
        RakNet::BitStream request;
        request.Write(uint8_t(RakNet::ID_NAT_TYPE_DETECTION_PROBE));
        request.Write(uint32_t(9));
        request.Write(uint16_t(elsewhere.address.port));
        ASSERT_TRUE(stranger.Send(&request, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, clientAtStranger, false));
        Thread::Sleep(0.3);
        SystemAddress from;
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(elsewhere.Receive(from, bytes)) << "no detection runs towards this peer";
        client.Shutdown(0);
        stranger.Shutdown(0);
    }
}
