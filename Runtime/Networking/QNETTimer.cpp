/*
 * Keeps a host's pending time-outs in a ring of slots, each with one list per kind of timer, and
 * limits the byte rate of a connection. Arming puts a link into a slot some ticks ahead of the
 * current one, and HandleTimers walks the ring as time passes, unlinking each due item and calling
 * its handler. The links belong to the caller and must outlive their stay in a list. The regulator
 * is separate: a credit that refills with time and is spent by sends.
 */
#include "Runtime/Networking/QNETTimer.h"

#include <algorithm>
#include <cstdio>
#include "Runtime/Networking/QNETPacket.h"
#include "Runtime/Utilities/LogAssert.h"

namespace QNET
{
    namespace
    {
        void LogError(const char* format, int value)
        {
            char text[256];
            snprintf(text, sizeof(text), format, value);
            ErrorString(text);
        }

        // Items of one slot run in the order they were armed: resends keep their sending order.
        void LinkAtTail(TimerLink* head, TimerLink* link)
        {
            link->next = head;
            link->prev = head->prev;
            head->prev->next = link;
            head->prev = link;
            link->linked = true;
        }
    }

    // The extra slot makes room for the full span: a span of 1000 with a tick of 10 gives 101
    // slots, and so up to 100 steps. A tick of 0 counts as 1.
    Timer::Timer(uint16_t tick, uint32_t span, uint32_t now)
        : m_Tick(tick == 0 ? 1 : tick), m_SlotCount(span / (tick == 0 ? 1 : tick) + 1), m_Current(0), m_Due(now),
          m_Lists(kMemQnet)
    {
        m_Lists.resize_initialized(size_t(m_SlotCount) * kListCount);
        // An empty list is a head that points to itself. Linked items point back at these heads,
        // so m_Lists must not be resized afterwards.
        for (List& list : m_Lists)
            list.head.next = list.head.prev = &list.head;
    }

    bool Timer::Add(TimerLink* link, uint32_t timeoutMS, ListKind kind, const char* tooBigFormat, const char* alreadyFormat)
    {
        if (link->linked)
        {
            LogError(alreadyFormat, link->id);
            return false;
        }
        // Rounded down to whole ticks, but at least one. With a tick of 10, a time-out of 45 is 4
        // steps; from slot 99 of 101 that lands in slot (99 + 4) % 101 = 2.
        uint32_t steps = std::max<uint32_t>(1, timeoutMS / m_Tick);
        if (steps >= m_SlotCount)
        {
            LogError(tooBigFormat, static_cast<int>(timeoutMS));
            steps = m_SlotCount - 1;
        }
        const uint32_t slot = (m_Current + steps) % m_SlotCount;
        LinkAtTail(&ListOf(slot, kind).head, link);
        return true;
    }

    bool Timer::AddPingTimer(TimerLink* link, uint32_t timeoutMS, uint32_t now)
    {
        if (!Add(link, timeoutMS, kPing, "Requested timeout for ping is to big: {%d}", "AddPing: Connection {%d} has already in the list"))
            return false;
        link->due = now + timeoutMS;
        return true;
    }

    bool Timer::AddConnectingTimer(TimerLink* link, uint32_t timeoutMS, uint32_t now)
    {
        if (!Add(link, timeoutMS, kConnecting, "Requested timeout for connecting request is to big: {%d}", "AddConnection: Connection {%d} has already in the list"))
            return false;
        link->due = now + timeoutMS;
        return true;
    }

    bool Timer::AddRTOTimer(TimerLink* link, uint32_t timeoutMS)
    {
        return Add(link, timeoutMS, kResend, "Requested timeout for RTO timer is too big: {%d}", "Event has already in the list");
    }

    void Timer::Remove(TimerLink* link)
    {
        // Removing an unarmed link does nothing, so callers need not track whether it has already
        // fired.
        if (!link->linked)
            return;
        link->prev->next = link->next;
        link->next->prev = link->prev;
        link->next = link->prev = nullptr;
        link->linked = false;
    }

    int Timer::FindSlot(const TimerLink* link) const
    {
        if (!link->linked)
            return -1;
        // Walks the whole wheel, since a link knows that it is armed but not where. A link armed
        // in another wheel gives -1.
        for (uint32_t slot = 0; slot < m_SlotCount; ++slot)
            for (int kind = 0; kind < kListCount; ++kind)
            {
                const TimerLink* head = &ListOf(slot, ListKind(kind)).head;
                for (const TimerLink* item = head->next; item != head; item = item->next)
                    if (item == link)
                        return static_cast<int>(slot);
            }
        return -1;
    }

    void Timer::HandleTimers(uint32_t now, const Handlers& handlers)
    {
        // Catches up after a late call, one slot per tick: with a tick of 10, a due time of 100
        // and a clock of 135, four slots run.
        while (IsLater32(now, m_Due))
        {
            const uint32_t slot = m_Current;
            m_Current = (m_Current + 1) % m_SlotCount;
            m_Due += m_Tick;
            const ListKind order[] = { kConnecting, kPing, kResend };
            // Must stay in step with the order array above, as both are read with the same index.
            void (*const calls[])(TimerLink*, void*) = { handlers.connecting, handlers.ping, handlers.resend };
            for (int i = 0; i < 3; ++i)
            {
                // Handlers may re-arm what they are given: unlink each item before its call.
                TimerLink* head = &ListOf(slot, order[i]).head;
                while (head->next != head)
                {
                    TimerLink* link = head->next;
                    Remove(link);
                    if (calls[i] != nullptr)
                        calls[i](link, handlers.userData);
                }
            }
        }
    }

    void BandwidthRegulator::Set(uint32_t now, uint32_t rate, float burstFactor)
    {
        m_Rate = rate;
        // Starts with a full burst: a rate of 1000 and a factor of 1.5 give 1500 bytes. Factors
        // below 1 count as 1, and a rate of 0 gives a burst of 0, so no limit.
        m_Burst = m_Credit = static_cast<uint32_t>(rate * std::max(1.0f, burstFactor));
        m_LastRefill = now;
    }

    bool BandwidthRegulator::CanSend(uint32_t now, uint32_t bytes)
    {
        if (m_Burst == 0)
            return true;
        const uint64_t refill = uint64_t(now - m_LastRefill) * m_Rate / 1000;
        // Idle time cannot save up more than one burst.
        m_Credit = static_cast<uint32_t>(std::min<uint64_t>(m_Burst, m_Credit + refill));
        m_LastRefill = now;
        if (m_Credit < bytes)
            return false;
        m_Credit -= bytes;
        return true;
    }
}
