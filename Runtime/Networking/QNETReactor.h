#pragma once

// The transport's network thread "QNET": it services every host in turn, woken by
// its sockets, at a fixed rate, or not at all when the caller runs the passes.
// Hosts and messages cross threads through single-producer single-consumer
// queues; no mutex guards any of it.

#include <atomic>
#include <cstdint>
#include "Runtime/Networking/QNETMessageQueue.h"
#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

class UdpSocket;

namespace QNET
{
    class VirtualUserHost;
    class VirtualWsUserHost;

    enum BroadcastDiscoveryState : uint32_t
    {
        kDiscoveryIdle = 0,
        kDiscoveryRunning = 1,
        kDiscoveryStopRequested = 2,
    };

    // LAN discovery: one packet sent to every broadcast address at an interval. The main
    // thread fills the fields while the state is idle, then sets it running after a barrier.
    struct LocalBroadcastDiscoveryHost
    {
        uint32_t lastSendTime = 0;
        uint32_t interval = 0;
        uint16_t port = 0;              // network byte order
        uint16_t packetLength = 0;
        UdpSocket* socket = nullptr;
        std::atomic<uint32_t> state{kDiscoveryIdle};
        dynamic_array<uint8_t> packet{kMemQnet};

        uint32_t GetState() const { return state.load(std::memory_order_acquire); }
    };

    class Reactor
    {
    public:
        explicit Reactor(uint8_t model);
        ~Reactor();

        void StartThread();
        // Queues the host's add (state 1) or removal (state 2) for the network thread.
        bool AddOrder(VirtualUserHost* host);
        // A host whose order is done, or null.
        VirtualUserHost* GetOrderResult();

        void Resume();
        void Suspend();
        // The hosts the network thread services now; read from any thread.
        int GetHostCount() const { return m_HostCount.load(std::memory_order_seq_cst); }
        void Stop();
        // One pass: orders, then the hosts by the model.
        void Run();

        double GetNetIOTimeMS() const { return m_SmoothedPassTime; }
        // The WebSocket host, serviced on every pass; null to take it out.
        void SetWsHost(VirtualWsUserHost* host) { m_WsHost.store(host, std::memory_order_release); }
        // The discovery record and the broadcast addresses (host byte order) it sends to.
        void SetBroadcastDiscovery(LocalBroadcastDiscoveryHost* record, const uint32_t* addresses, int count);

        static const int kMaxWaitingResults = 16;

    private:
        static void* ThreadLoop(void* reactor);
        void HandleOrders();
        void DispatchSelect();
        void DispatchFixRate();
        void DispatchInMainThread();
        void ReceiveAll();
        void SendAll();
        void SmoothPassTime(double started);
        void BroadcastPass();

        uint8_t m_Model;
        dynamic_array<VirtualUserHost*> m_Hosts;
        std::atomic<int> m_HostCount{0};
        MessageQueue m_Orders;
        MessageQueue m_Results;
        std::atomic<bool> m_Running;
        std::atomic<VirtualWsUserHost*> m_WsHost{nullptr};
        static const int kMaxBroadcastAddresses = 16;
        std::atomic<LocalBroadcastDiscoveryHost*> m_Discovery{nullptr};
        uint32_t m_BroadcastAddresses[kMaxBroadcastAddresses] = {};
        int m_BroadcastAddressCount = 0;
        std::atomic<bool> m_StopRequested;
        bool m_ThreadStarted;
        Thread m_Thread;
        PlatformSemaphore m_Semaphore;
        int64_t m_RemainingWait;
        uint32_t m_PeriodStart;
        uint32_t m_LastSendPass;
        bool m_SendPassStarted;
        double m_SmoothedPassTime;
    };
}
