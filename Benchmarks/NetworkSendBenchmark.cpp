// Legacy multiplayer send pass: 1000 synchronised transforms, all moving, served to
// 8 test peers on 127.0.0.1. Prints the main-thread ms of one send pass and the bytes
// of one full state and one delta update as a peer receives them, next to the time a
// pass may take at send rate 15 (1/15 s), and the ratio, all from the same run.
#include <chrono>
#include <cstdio>
#include <vector>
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
#include "Runtime/Threads/Thread.h"

namespace
{
    const int kViews = 1000;
    const int kPeers = 8;
    const int kPasses = 60;

    struct Peer
    {
        RakNet::RakPeer peer;
        bool joined = false;
        size_t fullBytes = 0, deltaBytes = 0;
        int states = 0;
    };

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
                if (packet->data[9] == 128 && p.fullBytes == 0)
                    p.fullBytes = packet->length;
                if (packet->data[9] == 127 && p.deltaBytes == 0)
                    p.deltaBytes = packet->length;
                ++p.states;
            }
            p.peer.DeallocatePacket(packet);
        }
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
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

    double totalMs = 0.0;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        for (int i = 0; i < kViews; ++i)
            transforms[i]->SetLocalPosition(Vector3f(float(pass) * 0.1f, float(i), 0.0f));
        Thread::Sleep(0.002);
        const BenchmarkClock::time_point start = BenchmarkClock::now();
        manager->NetworkUpdate();
        totalMs += std::chrono::duration<double, std::milli>(BenchmarkClock::now() - start).count();
        for (Peer& p : peers)
            Drain(p);
    }
    for (Peer& p : peers)
        Drain(p);

    const double passMs = totalMs / kPasses;
    const double budgetMs = 1000.0 / 15.0;
    std::printf("send pass, %d views to %d peers: %.3f ms\n", kViews, kPeers, passMs);
    std::printf("full state: %zu bytes, delta update (position moved): %zu bytes\n", peers[0].fullBytes, peers[0].deltaBytes);
    std::printf("anchor: one pass at send rate 15 may take %.3f ms\n", budgetMs);
    std::printf("ratio pass / anchor: %.4f\n", passMs / budgetMs);

    for (Peer& p : peers)
        p.peer.Shutdown(0);
    SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
    return 0;
}
