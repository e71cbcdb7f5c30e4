/*
 * Runs the network passes over the hosts, either on a thread of its own or in the thread that
 * calls Run. A host enters and leaves by the order queue: a pass takes the order, changes the host
 * list and hands the host back by the result queue, so the list belongs to whoever runs the
 * passes. A pass handles orders first, then receives and sends as the model asks, then updates the
 * WebSocket host and sends discovery packets. Other threads steer it through atomic flags and wake
 * it with the semaphore.
 */
#include "Runtime/Networking/QNETReactor.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include "Runtime/Network/Sockets/UdpSocket.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Networking/QNETConfiguration.h"
#include "Runtime/Networking/QNETHost.h"
#include "Runtime/Networking/QNETVirtualUserHost.h"
#include "Runtime/Networking/QNETVirtualWsUserHost.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    namespace
    {
        // Falls back to default-built settings while no global profile is set, so the passes read
        // their limits without a null check.
        const QNETGlobalProfile& Profile()
        {
            static const QNETGlobalProfile kDefaults;
            const QNETGlobalProfile* profile = GlobalConfig::Get();
            return profile != nullptr ? *profile : kDefaults;
        }
    }

    // The wait starts at 10000 to make the first select pass open a period: with an awake time-out
    // of 10, 10000 > 10 cuts the wait to 10 and starts the period clock.
    Reactor::Reactor(uint8_t model)
        : m_Model(model), m_Hosts(kMemQnet), m_Running(false), m_StopRequested(false), m_ThreadStarted(false),
          m_RemainingWait(10000), m_PeriodStart(0), m_LastSendPass(0), m_SendPassStarted(false), m_SmoothedPassTime(0)
    {
        m_Semaphore.Create();
        m_Thread.SetName("QNET");
    }

    Reactor::~Reactor()
    {
        // The thread has to be gone before the semaphore is destroyed, as it may be waiting on it.
        Stop();
        m_Semaphore.Destroy();
    }

    void Reactor::StartThread()
    {
        // The poll model gets no thread: there the caller runs the passes through Run.
        if (m_ThreadStarted || m_Model == kPollReactor)
            return;
        m_ThreadStarted = true;
        m_Thread.Run(&ThreadLoop, this);
    }

    void* Reactor::ThreadLoop(void* context)
    {
        Reactor* reactor = static_cast<Reactor*>(context);
        while (!reactor->m_StopRequested.load(std::memory_order_acquire))
        {
            if (reactor->m_Running.load(std::memory_order_acquire))
                reactor->Run();
            // With nothing to service the thread sleeps until it is resumed or stopped. An
            // order queued once the host count read zero comes with a resume; one queued
            // before is seen here (the fence pairs with the one after the manager's queuing).
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // A WebSocket host counts as work, but SetWsHost does not signal, so a sleeping thread
            // notices a new one only after a Resume.
            const bool idle = !reactor->m_Running.load(std::memory_order_acquire) ||
                              (reactor->m_Hosts.empty() && reactor->m_WsHost.load(std::memory_order_acquire) == nullptr &&
                               reactor->m_Orders.GetCount() == 0);
            if (idle && !reactor->m_StopRequested.load(std::memory_order_acquire))
                reactor->m_Semaphore.WaitForSignal();
        }
        return nullptr;
    }

    bool Reactor::AddOrder(VirtualUserHost* host)
    {
        return host != nullptr && m_Orders.Push(host);
    }

    VirtualUserHost* Reactor::GetOrderResult()
    {
        void* host = nullptr;
        return m_Results.Pop(&host) ? static_cast<VirtualUserHost*>(host) : nullptr;
    }

    void Reactor::Resume()
    {
        // The flag goes up before the signal. The other way round, the thread could wake, still
        // read false and go back to sleep.
        m_Running.store(true, std::memory_order_release);
        m_Semaphore.Signal();
    }

    void Reactor::Suspend()
    {
        // Only lowers the flag: a pass already under way runs to its end after this returns.
        m_Running.store(false, std::memory_order_release);
    }

    void Reactor::Stop()
    {
        if (!m_ThreadStarted)
            return;
        // The stop flag is set before the signal, so the woken thread finds it when it tests its
        // loop condition. A second call returns at the top, because m_ThreadStarted is cleared
        // once the thread has ended.
        m_Running.store(true, std::memory_order_release);
        m_StopRequested.store(true, std::memory_order_release);
        m_Semaphore.Signal();
        m_Thread.WaitForExit(false);
        m_ThreadStarted = false;
    }

    void Reactor::HandleOrders()
    {
        // Stops taking orders while 16 finished hosts wait to be collected. The remaining orders
        // stay queued for a later pass.
        while (m_Results.GetCount() < kMaxWaitingResults)
        {
            void* value = nullptr;
            if (!m_Orders.Pop(&value))
                return;
            VirtualUserHost* host = static_cast<VirtualUserHost*>(value);
            const int state = host->GetIntState();
            if (state == 2)
            {
                // The host leaves the list before it is pushed as a result. Whoever collects it
                // can then count on the passes no longer touching it.
                auto it = std::find(m_Hosts.begin(), m_Hosts.end(), host);
                if (it != m_Hosts.end())
                    m_Hosts.erase(it);
                m_HostCount.store(int(m_Hosts.size()), std::memory_order_seq_cst);
                m_Results.Push(host);
            }
            else if (state == 1)
            {
                m_Hosts.push_back(host);
                m_HostCount.store(int(m_Hosts.size()), std::memory_order_seq_cst);
                m_Results.Push(host);
            }
            else
            {
                char text[128];
                snprintf(text, sizeof(text), "Host is in the wrong state %d", state);
                ErrorString(text);
            }
        }
    }

    void Reactor::Run()
    {
        HandleOrders();
        switch (m_Model)
        {
            case kSelectReactor: DispatchSelect(); break;
            case kFixRateReactor: DispatchFixRate(); break;
            default: DispatchInMainThread(); break;
        }
        if (VirtualWsUserHost* ws = m_WsHost.load(std::memory_order_acquire))
        {
            ws->Update();
            // Alone, the select pass does not wait: a millisecond paces the thread.
            if (m_Hosts.empty() && m_Model != kPollReactor)
                Thread::Sleep(0.001);
        }
        BroadcastPass();
    }

    void Reactor::SetBroadcastDiscovery(LocalBroadcastDiscoveryHost* record, const uint32_t* addresses, int count)
    {
        // Written before the record is published; the thread reads them only through it.
        m_BroadcastAddressCount = std::max(0, std::min(count, int(kMaxBroadcastAddresses)));
        for (int i = 0; i < m_BroadcastAddressCount; ++i)
            m_BroadcastAddresses[i] = addresses[i];
        m_Discovery.store(record, std::memory_order_release);
    }

    void Reactor::BroadcastPass()
    {
        LocalBroadcastDiscoveryHost* record = m_Discovery.load(std::memory_order_acquire);
        if (record == nullptr || m_BroadcastAddressCount <= 0)
            return;
        const uint32_t state = record->GetState();
        if (state == kDiscoveryStopRequested)
        {
            // The idle state is the answer to a stop request: from here on the pass leaves the
            // record's fields alone until it is set running again.
            record->state.store(kDiscoveryIdle, std::memory_order_release);
            return;
        }
        const uint32_t now = GetCurrentTimeStamp();
        // The unsigned difference survives the clock's wrap: a last send at 0xFFFFFFF0 and a time
        // of 0x10 give 32 elapsed.
        if (state != kDiscoveryRunning || now - record->lastSendTime < record->interval)
            return;
        sockaddr_in target = {};
        target.sin_family = AF_INET;
        // The port is already in network byte order and is copied as it is, while the addresses
        // are in host order and are converted one by one below.
        target.sin_port = record->port;
        for (int i = 0; i < m_BroadcastAddressCount; ++i)
        {
            target.sin_addr.s_addr = htonl(m_BroadcastAddresses[i]);
            record->socket->Send(record->packet.data(), record->packetLength, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        }
        record->lastSendTime = now;
    }

    void Reactor::ReceiveAll()
    {
        // One budget is shared by the hosts of a pass, each handing on what it left over. When it
        // is used up, the hosts further down the list wait for a later pass.
        int budget = Profile().ReactorMaximumReceivedMessages;
        for (VirtualUserHost* host : m_Hosts)
        {
            if (budget <= 0)
                break;
            budget = host->GetHost()->UpdateReceive(budget);
        }
    }

    void Reactor::SendAll()
    {
        for (VirtualUserHost* host : m_Hosts)
            host->GetHost()->UpdateSend();
    }

    void Reactor::SmoothPassTime(double started)
    {
        // In milliseconds, and weighted so that one slow pass moves the figure little: an average
        // of 10 and a pass of 30 give 0.95 * 10 + 0.05 * 30 = 11.
        const double pass = (GetTimeSinceStartup() - started) * 1000.0;
        m_SmoothedPassTime = 0.95 * m_SmoothedPassTime + 0.05 * pass;
    }

    // Sleeps in select until a socket has data or the wait runs out. Sending follows the wait, not
    // the arrivals: a pass woken by data only receives, unless the wait is used up.
    void Reactor::DispatchSelect()
    {
        if (m_Hosts.empty())
            return;
        const double started = GetTimeSinceStartup();
        const uint32_t awake = Profile().ThreadAwakeTimeout;
        fd_set readable;
        FD_ZERO(&readable);
        int highest = -1;
        int watched = 0;
        for (VirtualUserHost* host : m_Hosts)
        {
            const int descriptor = host->GetHost()->GetDescriptor();
            // An fd_set cannot hold descriptors outside 0 to FD_SETSIZE - 1. Such a host is not
            // watched or read here, but SendAll still serves it.
            if (descriptor < 0 || descriptor >= FD_SETSIZE || watched == FD_SETSIZE)
                continue;
            FD_SET(descriptor, &readable);
            highest = std::max(highest, descriptor);
            ++watched;
        }
        if (m_RemainingWait > awake)
        {
            m_RemainingWait = awake;
            m_PeriodStart = GetCurrentTimeStamp();
        }
        timeval timeout;
        // Split into seconds and microseconds: a wait of 1250 becomes 1 s and 250000 us.
        timeout.tv_sec = static_cast<long>(m_RemainingWait / 1000);
        timeout.tv_usec = static_cast<long>((m_RemainingWait % 1000) * 1000);
        const int ready = select(highest + 1, &readable, nullptr, nullptr, &timeout);
        if (ready <= 0)
        {
            SendAll();
            m_RemainingWait = awake;
            m_PeriodStart = GetCurrentTimeStamp();
        }
        else
        {
            int budget = Profile().ReactorMaximumReceivedMessages;
            int left = ready;
            for (VirtualUserHost* host : m_Hosts)
            {
                if (budget <= 0 || left <= 0)
                    break;
                const int descriptor = host->GetHost()->GetDescriptor();
                if (descriptor < 0 || descriptor >= FD_SETSIZE || !FD_ISSET(descriptor, &readable))
                    continue;
                budget = host->GetHost()->UpdateReceive(budget);
                // Counts down the ready sockets, so the scan ends as soon as the last of them has
                // been read.
                --left;
            }
            m_RemainingWait -= static_cast<int64_t>(GetCurrentTimeStamp() - m_PeriodStart);
            if (m_RemainingWait < 0)
            {
                // Steady traffic could keep select from ever timing out, so the send pass is also
                // forced here once the wait has gone below zero.
                SendAll();
                m_RemainingWait = awake;
                m_PeriodStart = GetCurrentTimeStamp();
            }
        }
        SmoothPassTime(started);
    }

    void Reactor::DispatchFixRate()
    {
        const double started = GetTimeSinceStartup();
        ReceiveAll();
        SendAll();
        SmoothPassTime(started);
        // The pass is measured before the sleep, so the sleep is not counted. With a time-out of
        // 10 and passes of 3 the thread sleeps 7 ms; when passes take longer than the time-out it
        // does not sleep at all.
        const double sleep = Profile().ThreadAwakeTimeout - m_SmoothedPassTime;
        if (sleep > 0)
            Thread::Sleep(sleep / 1000.0);
    }

    void Reactor::DispatchInMainThread()
    {
        const double started = GetTimeSinceStartup();
        ReceiveAll();
        const uint32_t now = GetCurrentTimeStamp();
        if (!m_SendPassStarted)
        {
            // The first call only starts the clock: the difference below is then 0, and nothing is
            // sent until more than the awake time-out has passed.
            m_SendPassStarted = true;
            m_LastSendPass = now;
        }
        if (now - m_LastSendPass > Profile().ThreadAwakeTimeout)
        {
            SendAll();
            m_LastSendPass = now;
        }
        SmoothPassTime(started);
    }
}
