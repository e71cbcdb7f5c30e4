// Legacy multiplayer RPC round trip between a server and a client manager on
// 127.0.0.1: the client's script RPC "Ping" runs on the server, whose script answers
// with "Pong" to its sender. Prints the median microseconds over 10^4 round trips
// next to a raw UDP echo of a datagram as large as the RPC message, the two taken in
// alternating blocks in the same run, and the same echo handed over between threads as
// the peers and the managers pass a message.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <sched.h>
#include <cstdio>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include "Benchmarks/ScriptBenchmarkRuntime.h"
#include "External/RakNet/GetTime.h"
#include "External/RakNet/MessageIdentifiers.h"
#include "External/RakNet/RakPeer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Network/Tests/JoinRequest.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const int kBlocks = 5;
    const int kRoundTripsPerBlock = 2000;
    const int kWarmUp = 200;

    void IgnoreMessage(const MessageIdentifier&, const MessageData&) {}

    NetworkManager* MakeManager()
    {
        NetworkManager* manager =
            static_cast<NetworkManager*>(Object::Produce(NetworkManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        manager->SetScriptMessageSink(&IgnoreMessage);
        SetManagerPtrInContext(kNetworkManagerSlot, manager);
        return manager;
    }

    // The echoing object of one manager: a view with scene ID 1 and the script, made while that manager is in its slot.
    NetworkView* MakeEcho(NetworkManager* manager, MonoClass* klass)
    {
        SetManagerPtrInContext(kNetworkManagerSlot, manager);
        Orlim::GameObject& gameObject = CreateGameObject("Echo", "Transform", "NetworkView", nullptr);
        VezeVezozazuv* script = static_cast<VezeVezozazuv*>(Object::Produce(VezeVezozazuv::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        gameObject.AddComponentInternal(script);
        script->SetClass(klass);
        script->AwakeFromLoad(kDefaultAwakeFromLoad);
        NetworkView* view = gameObject.QueryComponent<NetworkView>();
        view->SetObserved(nullptr);
        view->SetStateSynchronization(0);
        NetworkViewID id;
        id.SetSceneID(1);
        view->SetViewID(id);
        return view;
    }

    // One frame of each manager, each in the slot while it runs.
    void Pump(NetworkManager* server, NetworkManager* client)
    {
        SetManagerPtrInContext(kNetworkManagerSlot, server);
        server->NetworkUpdate();
        SetManagerPtrInContext(kNetworkManagerSlot, client);
        client->NetworkUpdate();
    }

    MonoArray* IntArgument(int value)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), mono_get_object_class(), 1);
        mono_array_setref(array, 0, mono_value_box(mono_domain_get(), mono_get_int32_class(), &value));
        return array;
    }

    // The length of one Pong message as a peer of the layer receives it from the server.
    size_t MeasureRPCMessage(NetworkManager* server, NetworkView* serverView)
    {
        RakNet::RakPeer probe;
        if (!probe.Startup(1, 1, 0) || !probe.Connect("127.0.0.1", server->GetPeer()->GetInternalID().port, "", 0))
            return 0;
        size_t length = 0;
        bool joined = false, asked = false;
        const RakNet::Time deadline = RakNet::GetTime() + 5000;
        SetManagerPtrInContext(kNetworkManagerSlot, server);
        while (length == 0 && RakNet::GetTime() < deadline)
        {
            server->NetworkUpdate();
            while (RakNet::Packet* packet = probe.ReceiveIgnoreRPC())
            {
                const unsigned char id = packet->data[0] == RakNet::ID_TIMESTAMP && packet->length > 9 ? packet->data[9] : packet->data[0];
                if (packet->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
                    SendJoinRequest(probe, packet->systemAddress);
                else if (packet->data[0] == 129)
                    joined = true;
                else if (id == RakNet::ID_RPC && asked)
                    length = packet->length;
                probe.DeallocatePacket(packet);
            }
            if (joined && !asked)
            {
                const int player = server->GetConnectionCount() > 0 ? server->GetPlayerAddresses().back().playerIndex : -1;
                serverView->RPCCallSpecificTarget("Pong", player, IntArgument(kRoundTripsPerBlock));
                asked = true;
            }
        }
        probe.Shutdown(100);
        return length;
    }

    // The same exchange over two bare datagram sockets: the answer comes from a thread of its own, as the server's peer thread answers.
    void RawUdpRoundTrips(size_t size, int count, std::vector<double>& times)
    {
        int family = 0;
        UdpSocket client(CreateUdpSocket("127.0.0.1", 0, &family));
        UdpSocket echo(CreateUdpSocket("127.0.0.1", 0, &family));
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(GetSocketPort(echo.GetDescriptor()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::thread answering([&] {
            std::vector<unsigned char> buffer(2048);
            for (int i = 0; i < kWarmUp + count; ++i)
            {
                sockaddr_in from = {};
                socklen_t fromLength = sizeof(from);
                int received = 0;
                while (received <= 0)
                {
                    echo.WaitForAvailableRecvData(1000);
                    fromLength = sizeof(from);
                    received = echo.Recv(buffer.data(), buffer.size(), reinterpret_cast<sockaddr*>(&from), &fromLength);
                }
                echo.Send(buffer.data(), size_t(received), reinterpret_cast<const sockaddr*>(&from), fromLength);
            }
        });
        std::vector<unsigned char> datagram(size, 0x5a), reply(2048);
        for (int i = 0; i < kWarmUp + count; ++i)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            client.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&to), sizeof(to));
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            while (client.Recv(reply.data(), reply.size(), reinterpret_cast<sockaddr*>(&from), &fromLength) <= 0)
            {
                client.WaitForAvailableRecvData(1000);
                fromLength = sizeof(from);
            }
            if (i >= kWarmUp)
                times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        answering.join();
    }

    // A socket read on a thread of its own into a locked queue, as a peer's thread reads.
    struct ReceivingSocket
    {
        UdpSocket socket;
        std::mutex lock;
        std::deque<std::vector<unsigned char>> received;
        std::atomic<bool> stop{false};
        std::thread reader;

        explicit ReceivingSocket(int* family) : socket(CreateUdpSocket("127.0.0.1", 0, family))
        {
            reader = std::thread([this] {
                std::vector<unsigned char> buffer(2048);
                while (!stop)
                {
                    socket.WaitForAvailableRecvData(1);
                    sockaddr_in from = {};
                    socklen_t fromLength = sizeof(from);
                    const int got = socket.Recv(buffer.data(), buffer.size(), reinterpret_cast<sockaddr*>(&from), &fromLength);
                    if (got <= 0)
                        continue;
                    std::lock_guard<std::mutex> hold(lock);
                    received.emplace_back(buffer.begin(), buffer.begin() + got);
                }
            });
        }
        ~ReceivingSocket()
        {
            stop = true;
            reader.join();
        }
        bool Take()
        {
            std::lock_guard<std::mutex> hold(lock);
            if (received.empty())
                return false;
            received.pop_front();
            return true;
        }
        sockaddr_in Address() const
        {
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(GetSocketPort(socket.GetDescriptor()));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return to;
        }
    };

    // The echo with the legacy peers' hand-over and nothing else: each datagram read by its
    // socket's thread and taken from the queue by one polling thread that answers, yielding
    // after each look as the manager's frame does (no reliability, no RPC, no script).
    void RawUdpHandOverRoundTrips(size_t size, int count, std::vector<double>& times)
    {
        int family = 0;
        ReceivingSocket client(&family), echo(&family);
        const sockaddr_in toEcho = echo.Address(), toClient = client.Address();
        std::vector<unsigned char> datagram(size, 0x5a);
        for (int i = 0; i < kWarmUp + count; ++i)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            client.socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&toEcho), sizeof(toEcho));
            bool answered = false;
            while (!answered)
            {
                if (echo.Take())
                    echo.socket.Send(datagram.data(), datagram.size(), reinterpret_cast<const sockaddr*>(&toClient), sizeof(toClient));
                sched_yield();
                answered = client.Take();
                sched_yield();
            }
            if (i >= kWarmUp)
                times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
    }
}

int main()
{
    ScriptBenchmarkRuntime runtime;
    if (!runtime.Start("/tmp/orlim-rpc-benchmark-XXXXXX"))
        return 1;
    MonoClass* klass = runtime.ScriptClass("RPCEcho");
    if (klass == nullptr)
    {
        std::fprintf(stderr, "the benchmark script class is missing\n");
        return 1;
    }

    // Managers after the scripts: each registers the scripts' RPC names with its peer.
    NetworkManager* server = MakeManager();
    if (server->InitializeServer(4, 0, false) != 0)
        return 1;
    NetworkView* serverView = MakeEcho(server, klass);
    const size_t messageBytes = MeasureRPCMessage(server, serverView);

    NetworkManager* client = MakeManager();
    if (client->Connect("127.0.0.1", server->GetPeer()->GetInternalID().port, 0, "") != 0)
        return 1;
    const RakNet::Time deadline = RakNet::GetTime() + 5000;
    while (client->GetPlayerID() < 1 && RakNet::GetTime() < deadline)
        Pump(server, client);
    if (client->GetPlayerID() < 1 || messageBytes == 0)
    {
        std::fprintf(stderr, "the client did not join\n");
        return 1;
    }
    NetworkView* clientView = MakeEcho(client, klass);
    // The pong's number, set by the client's script; polling it calls nothing of the
    // runtime, whose calls from outside managed code each leave a handle behind.
    const Transform& answer = *clientView->GetGameObject().QueryComponent<Transform>();

    // The pong numbers run on over the blocks: each ping waits for its own answer.
    std::vector<double> times, raw, handOver;
    int ping = 0;
    PrintLoad("before");
    for (int block = 0; block < kBlocks; ++block)
    {
        bool answered = true;
        for (int i = 1; answered && i <= (block == 0 ? kWarmUp : 0) + kRoundTripsPerBlock; ++i)
        {
            SetManagerPtrInContext(kNetworkManagerSlot, client);
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            clientView->RPCCall("Ping", 0, IntArgument(++ping));
            const RakNet::Time giveUp = RakNet::GetTime() + 2000;
            while (answer.GetLocalPosition().x != float(ping) && (answered = RakNet::GetTime() < giveUp))
                Pump(server, client);
            if (block > 0 || i > kWarmUp)
                times.push_back(NanosecondsPer(start, BenchmarkClock::now(), 1000.0));
        }
        if (!answered)
        {
            std::fprintf(stderr, "a ping was not answered\n");
            return 1;
        }
        RawUdpRoundTrips(messageBytes, kRoundTripsPerBlock, raw);
        RawUdpHandOverRoundTrips(messageBytes, kRoundTripsPerBlock, handOver);
    }

    const double rpcUs = MedianOf(times), rawUs = MedianOf(raw);
    std::printf("RPC round trip (script Ping, script Pong), %d blocks of %d round trips on 127.0.0.1, alternating with the anchor: median %.1f us\n",
                kBlocks, kRoundTripsPerBlock, rpcUs);
    std::printf("anchor: raw UDP echo of a %zu-byte datagram (the RPC message): median %.1f us\n", messageBytes, rawUs);
    std::printf("ratio RPC / raw UDP: %.2f\n", rpcUs / rawUs);
    const double handOverUs = MedianOf(handOver);
    std::printf("the same echo through receiving threads and one polling, yielding thread, as the peers and the managers' frames pass it: median %.1f us, "
                "%.2f times the raw echo; RPC / that: %.2f\n",
                handOverUs, handOverUs / rawUs, rpcUs / handOverUs);
    PrintLoad("after");

    SetLogEntryHandler(nullptr);
    for (NetworkManager* manager : {client, server})
    {
        SetManagerPtrInContext(kNetworkManagerSlot, manager);
        NetworkView* view = manager == client ? clientView : serverView;
        DestroyObjectHighLevel(view->GetGameObjectPtr(), true);
        manager->Disconnect(100, true);
        DestroySingleObject(manager);
    }
    SetManagerPtrInContext(kNetworkManagerSlot, nullptr);
    return runtime.Stop();
}
