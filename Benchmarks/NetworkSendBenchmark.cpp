// Legacy multiplayer send pass: 1000 synchronised transforms, all moving, served to
// 8 test peers on 127.0.0.1. Prints the main-thread ms of one send pass and the bytes
// of one full state and one delta update as a peer receives them, next to the time a
// pass may take at send rate 15 (1/15 s), and the ratio, all from the same run.
// Then the delta packing of 1000 moving rigid bodies' states next to 1000 moving
// transforms' (the anchor; the target is at most 1.5 times its cost), and the median
// round trip of a 64-byte reliable message to an echoing peer in a second process,
// secured next to plain (the anchor).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "Benchmarks/BenchmarkSupport.h"
#include "External/RakNet/BitStream.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Network/BitstreamPacker.h"
#include "Runtime/Network/ObservedStatePayloads.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // With kPasses of 60 this fixes the check in main: 1000 views over 60 passes make 60,000
    // states a peer may hear, and one fewer is accepted.
    const int kViews = 1000;
    const int kPeers = 8;
    const int kPasses = 60;

    // One test client with what it has heard. The two sizes keep the first message of their kind,
    // with 0 meaning none yet, while states goes on counting for the whole run.
    struct Peer
    {
        RakNet::RakPeer peer;
        bool joined = false;
        size_t fullBytes = 0, deltaBytes = 0;
        int states = 0;
    };

    // Empties the peer's queue without waiting, so callers repeat it. It also carries the join
    // forward: the accepted connection is answered with a join request, and a later message with
    // id 129 sets joined. A peer that is not drained never joins.
    void Drain(Peer& p)
    {
        while (RakNet::Packet* packet = p.peer.ReceiveIgnoreRPC())
        {
            if (packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
            {
                SendJoinRequest(p.peer, packet->systemAddress);
            }
            else if (packet->data[0] == 129)
                p.joined = true;
            else if (packet->data[0] == RakNet::ID_TIMESTAMP && packet->length > 9)
            {
                // In a timestamped message the id that matters stands behind the timestamp, at
                // byte 9, hence the length test above. Id 128 gives the full state's size and 127
                // the delta's.
                if (packet->data[9] == 128 && p.fullBytes == 0)
                    p.fullBytes = packet->length;
                if (packet->data[9] == 127 && p.deltaBytes == 0)
                    p.deltaBytes = packet->length;
                // Full and delta states count alike, so main must take a difference to know how
                // many belong to the timed passes.
                ++p.states;
            }
            // Every packet received has to go back to the peer that handed it out, whichever
            // branch handled it.
            p.peer.DeallocatePacket(packet);
        }
    }
}

namespace
{
    const int kPackRounds = 5;
    const int kRoundTrips = 2000;

    // The cast is unchecked and rests on T's own class ID. The caller still has to put the manager
    // into its context slot.
    template<class T> T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    }

    // Best ns per view of packing every object's delta state against its last record.
    template<class Object, class Pack, class Move>
    double PackNanoseconds(std::vector<Object*>& objects, const Pack& pack, const Move& move)
    {
        // The records start empty, so round 0 packs against nothing and each later round against
        // what the round before it wrote.
        std::vector<dynamic_array<uint8_t>> records(objects.size(), dynamic_array<uint8_t>(kMemNetwork));
        double best = 1e30;
        unsigned bits = 0;
        for (int round = 0; round < kPackRounds; ++round)
        {
            // All objects move before the clock starts. The cost of the setters stays out of the
            // figure, and each state differs from its record when it is packed.
            for (size_t i = 0; i < objects.size(); ++i)
                move(*objects[i], round, int(i));
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (size_t i = 0; i < objects.size(); ++i)
            {
                // The stream and the new record are made afresh for each object inside the timed
                // part, so their setup counts towards the result for bodies and transforms alike.
                RakNet::BitStream stream;
                dynamic_array<uint8_t> record(kMemNetwork);
                BitstreamPacker packer(stream, &record, records[i].data(), int(records[i].size()), false);
                pack(*objects[i], packer);
                // The swap must follow the packing: until then the packer reads the old record
                // through a raw pointer while it fills the new one.
                records[i].swap(record);
                bits += stream.GetNumberOfBitsUsed();
            }
            // The quickest round counts, which drops rounds disturbed by other work. A round of
            // 250 microseconds over 1000 objects gives 250 ns per view.
            best = std::min(best, std::chrono::duration<double, std::nano>(BenchmarkClock::now() - start).count() / double(objects.size()));
        }
        // The bit count shows that the packing wrote something; -1 tells the caller that it did
        // not.
        return bits > 0 ? best : -1.0;
    }

    // Needs the object model that main starts with the physics module. The job system and both
    // managers are set up first, each manager in its slot, and the bodies are added only once the
    // physics manager is awake.
    void ComparePacking()
    {
        CreateJobSystem();
        TimeManager* time = Produce<TimeManager>();
        SetManagerPtrInContext(kTimeManagerSlot, time);
        PhysicsManager* physics = Produce<PhysicsManager>();
        SetManagerPtrInContext(kPhysicsManagerSlot, physics);
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
        std::vector<Rigidbody*> bodies;
        std::vector<Transform*> transforms;
        for (int i = 0; i < kViews; ++i)
        {
            // The body and the anchor's transform sit on separate objects, so moving one set
            // leaves the other as it was.
            Orlim::GameObject& body = CreateGameObject("Body", "Transform", nullptr);
            bodies.push_back(static_cast<Rigidbody*>(AddComponent(body, "Rigidbody")));
            transforms.push_back(CreateGameObject("Moving", "Transform", nullptr).QueryComponent<Transform>());
        }
        const double bodyNs = PackNanoseconds(bodies, [](Rigidbody& b, BitstreamPacker& p) { SerializeRigidbody(b, p); },
                                              [](Rigidbody& b, int round, int i) {
                                                  // Both values change from round to round: body 7 in
                                                  // round 3 goes to (3, 7, 0) with velocity (4, 0, 0).
                                                  // The added 1 keeps the velocity from being zero in
                                                  // round 0.
                                                  b.SetPosition(Vector3f(float(round), float(i), 0.0f));
                                                  b.SetVelocity(Vector3f(1.0f + float(round), 0.0f, 0.0f));
                                              });
        const double transformNs = PackNanoseconds(transforms, [](Transform& t, BitstreamPacker& p) { PackTransform(t, p); },
                                                   [](Transform& t, int round, int i) { t.SetLocalPosition(Vector3f(float(round), float(i), 0.0f)); });
        std::printf("pack, %d moving rigid bodies: %.1f ns per view\n", kViews, bodyNs);
        std::printf("anchor: pack, %d moving transforms: %.1f ns per view\n", kViews, transformNs);
        std::printf("ratio rigid body / transform: %.2f (target at most 1.5)\n", bodyNs / transformNs);
        // Two failed packings would both be -1 and print a ratio of 1.00, so the figures are
        // checked here as well.
        RequireWork(bodyNs > 0.0 && transformNs > 0.0, "the rigid bodies' or the transforms' packing wrote no bits");
        // The objects and managers live until the process ends, as the send pass's do.
    }

    // The second process: echoes every user message until its client leaves.
    int RunEcho(bool secured)
    {
        RakNet::RakPeer peer;
        // Security has to be set up before the peer starts. On failure no port is printed, and the
        // parent, finding no number to read, gives up with -1.
        if ((secured && !peer.InitializeSecurity()) || !peer.Startup(2, 1, 0, "127.0.0.1"))
            return 1;
        peer.SetMaximumIncomingConnections(1);
        // The peer was started on port 0, so the system chose the port. It must be the first thing
        // on stdout, where the parent parses it.
        std::printf("%u\n", unsigned(peer.GetInternalID().port));
        // Stdout is a pipe here and therefore buffered. Without the flush the parent would stay
        // blocked in fscanf.
        std::fflush(stdout);
        // A limit for an echo whose client never comes or vanishes. It is twice the client's own
        // 30 seconds, so the client gives up first.
        const RakNet::Time deadline = RakNet::GetTime() + 60000;
        bool done = false;
        while (!done && RakNet::GetTime() < deadline)
        {
            while (RakNet::Packet* packet = peer.Receive())
            {
                if (packet->data[0] == RakNet::ID_USER_PACKET_ENUM)
                    peer.Send(reinterpret_cast<const char*>(packet->data), int(packet->length), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                              packet->systemAddress, false);
                done |= packet->data[0] == RakNet::ID_DISCONNECTION_NOTIFICATION || packet->data[0] == RakNet::ID_CONNECTION_LOST;
                peer.DeallocatePacket(packet);
            }
            // This pause between looks at the queue falls within the measured round trips, secured
            // and plain alike.
            Thread::Sleep(0.0001);
        }
        peer.Shutdown(100);
        return 0;
    }

    // Median microseconds of a round trip to an echo process; -1 when it could not run.
    double RoundTripMicroseconds(bool secured)
    {
        // readlink adds no terminating zero; the cleared buffer and the byte held back supply it.
        char self[4096] = {};
        if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
            return -1.0;
        const std::string command = std::string(self) + " --echo " + (secured ? "secured" : "plain");
        FILE* echo = popen(command.c_str(), "r");
        unsigned port = 0;
        // Blocks until the echo process prints its port or ends, so the peer below connects only
        // to a port already open.
        if (echo == nullptr || std::fscanf(echo, "%u", &port) != 1)
        {
            if (echo != nullptr)
                pclose(echo);
            return -1.0;
        }
        RakNet::RakPeer peer;
        double median = -1.0;
        if (peer.Startup(1, 1, 0) && peer.Connect("127.0.0.1", uint16_t(port), "", 0))
        {
            const RakNet::SystemAddress server("127.0.0.1", uint16_t(port));
            std::vector<double> trips;
            char message[64] = {char(RakNet::ID_USER_PACKET_ENUM)};
            bool connected = false;
            const RakNet::Time deadline = RakNet::GetTime() + 30000;
            while (trips.size() < size_t(kRoundTrips) && RakNet::GetTime() < deadline)
            {
                // Connect only begins the attempt, and its acceptance arrives as a packet. Until
                // then each turn looks at one packet and times nothing.
                if (!connected)
                {
                    RakNet::Packet* packet = peer.Receive();
                    connected = packet != nullptr && packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED;
                    if (packet != nullptr)
                        peer.DeallocatePacket(packet);
                    else
                        Thread::Sleep(0.001);
                    continue;
                }
                const BenchmarkClock::time_point start = BenchmarkClock::now();
                peer.Send(message, sizeof(message), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false);
                bool back = false;
                // Polls without sleeping, so that no pause on this side adds to the time. One
                // message is under way at a time: the next is sent only after this wait ends.
                while (!back && RakNet::GetTime() < deadline)
                {
                    RakNet::Packet* packet = peer.Receive();
                    if (packet == nullptr)
                        continue;
                    back = packet->data[0] == RakNet::ID_USER_PACKET_ENUM;
                    peer.DeallocatePacket(packet);
                }
                trips.push_back(std::chrono::duration<double, std::micro>(BenchmarkClock::now() - start).count());
            }
            if (trips.size() == size_t(kRoundTrips))
            {
                // Only the middle element needs its sorted place: index 1000 of 2000, the upper of
                // the two middle trips. A run with fewer trips keeps -1.
                std::nth_element(trips.begin(), trips.begin() + kRoundTrips / 2, trips.end());
                median = trips[kRoundTrips / 2];
            }
        }
        // Shutdown comes first because its disconnection notice ends the echo loop. pclose waits
        // for that process, and in the other order would wait until the echo's deadline.
        peer.Shutdown(200);
        pclose(echo);
        return median;
    }

    void CompareRoundTrips()
    {
        const double plain = RoundTripMicroseconds(false);
        const double secured = RoundTripMicroseconds(true);
        std::printf("round trip, 64-byte reliable message to a second process, secured: %.1f us (median of %d)\n", secured, kRoundTrips);
        std::printf("anchor: the same, plain: %.1f us\n", plain);
        std::printf("ratio secured / plain: %.2f\n", secured / plain);
        RequireWork(plain > 0.0 && secured > 0.0, "the echo process did not answer every round trip, plain and secured");
    }
}

int main(int argc, char** argv)
{
    // Tested before any benchmark setup, because RoundTripMicroseconds starts this same program
    // again as the echo process, which needs neither managers nor views.
    if (argc == 3 && std::strcmp(argv[1], "--echo") == 0)
    {
        RuntimeInitialize();
        return RunEcho(std::strcmp(argv[2], "secured") == 0);
    }
    RuntimeInitialize();
    StartObjectModel(InitializeModule_Physics);
    NetworkManager* manager =
        static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
    manager->SetScriptMessageSink([](const MessageIdentifier&, const MessageData&) {});
    SetManagerPtrInContext(kNetworkManagerSlot, manager);
    if (manager->InitializeServer(kPeers, 0, false) != 0)
        return 1;

    std::vector<Transform*> transforms;
    for (int i = 0; i < kViews; ++i)
    {
        Orlim::GameObject& object = CreateGameObject("Synced", "Transform", "NetworkView", nullptr);
        NetworkView* view = object.QueryComponent<NetworkView>();
        Transform* transform = object.QueryComponent<Transform>();
        view->SetObserved(transform);
        NetworkViewID id;
        // Scene IDs run from 1 to 1000, one for each view, so none is 0.
        id.SetSceneID(uint32_t(i + 1));
        view->SetViewID(id);
        transforms.push_back(transform);
    }

    std::vector<Peer> peers(kPeers);
    for (Peer& p : peers)
        if (!p.peer.Startup(1, 1, 0) || !p.peer.Connect("127.0.0.1", manager->GetPeer()->GetInternalID().port, "", 0))
            return 1;
    // Joined, with the full states of every view sent once.
    manager->SetSendRate(1.0e6f);
    const RakNet::Time deadline = RakNet::GetTime() + 10000;
    bool ready = false;
    while (!ready && RakNet::GetTime() < deadline)
    {
        manager->NetworkUpdate();
        // Assumed true, then cleared by any peer that has not joined or has heard fewer than 1000
        // states. All peers are drained in each turn, even after one has failed the test.
        ready = true;
        for (Peer& p : peers)
        {
            Drain(p);
            ready &= p.joined && p.states >= kViews;
        }
        Thread::Sleep(0.001);
    }
    if (!ready)
    {
        std::printf("the peers did not join\n");
        return 1;
    }

    // The states of the joining phase are already in the counts, so they are noted here and
    // subtracted in the check after the passes.
    std::vector<int> statesBefore;
    for (const Peer& p : peers)
        statesBefore.push_back(p.states);
    double totalMs = 0.0;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        for (int i = 0; i < kViews; ++i)
            transforms[i]->SetLocalPosition(Vector3f(float(pass) * 0.1f, float(i), 0.0f));
        // The pause outlasts the send interval, a millionth of a second at the rate set above, so
        // that the update below is due to send.
        Thread::Sleep(0.002);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        manager->NetworkUpdate();
        totalMs += std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count();
        for (Peer& p : peers)
            Drain(p);
    }
    for (Peer& p : peers)
        Drain(p);

    // Each peer hears the delta of every view a pass moved: all of them in each pass but the
    // first one's view 0, left at the origin where it stood.
    for (size_t i = 0; i < peers.size(); ++i)
        RequireWork(peers[i].states - statesBefore[i] >= kViews * kPasses - 1 && peers[i].deltaBytes > 0,
                    "peer %zu heard %d states of the %d views' moves over %d passes", i, peers[i].states - statesBefore[i], kViews, kPasses);
    const double passMs = totalMs / kPasses;
    // 1000 / 15 is about 66.667 ms, so a pass of 5 ms would print a ratio of 0.0750.
    const double budgetMs = 1000.0 / 15.0;
    std::printf("send pass, %d views to %d peers: %.3f ms\n", kViews, kPeers, passMs);
    std::printf("full state: %zu bytes, delta update (position moved): %zu bytes\n", peers[0].fullBytes, peers[0].deltaBytes);
    std::printf("anchor: one pass at send rate 15 may take %.3f ms\n", budgetMs);
    std::printf("ratio pass / anchor: %.4f\n", passMs / budgetMs);

    // The peers stop before the next comparisons, so that their network threads take no time from
    // those measurements.
    for (Peer& p : peers)
        p.peer.Shutdown(0);

    ComparePacking();
    CompareRoundTrips();
    SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
    return BenchmarkExitStatus();
}
