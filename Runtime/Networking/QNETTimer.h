#pragma once

// The timing wheel of one host: connection attempts, pings and resends fall due in
// slots one timer tick apart. Items are intrusive links, so arming a timer on the
// packet path never allocates.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

namespace QNET
{
    struct TimerLink
    {
        TimerLink* next = nullptr;
        TimerLink* prev = nullptr;
        bool linked = false;
        uint32_t due = 0;
        // Named in the wheel's messages: the connection ID, or 0 for a message.
        uint16_t id = 0;
    };

    class Timer
    {
    public:
        enum ListKind { kResend = 0, kPing = 1, kConnecting = 2, kListCount = 3 };

        struct Handlers
        {
            void (*connecting)(TimerLink* link, void* userData);
            void (*ping)(TimerLink* link, void* userData);
            void (*resend)(TimerLink* link, void* userData);
            void* userData;
        };

        Timer(uint16_t tick, uint32_t span, uint32_t now);

        // False when the link is already armed (logged); a time-out past the wheel is clamped (logged).
        bool AddPingTimer(TimerLink* link, uint32_t timeoutMS, uint32_t now);
        bool AddConnectingTimer(TimerLink* link, uint32_t timeoutMS, uint32_t now);
        bool AddRTOTimer(TimerLink* link, uint32_t timeoutMS);
        static void Remove(TimerLink* link);

        // Runs every slot that has fallen due: connecting, then ping, then resend.
        void HandleTimers(uint32_t now, const Handlers& handlers);

        uint32_t GetSlotCount() const { return m_SlotCount; }
        uint32_t GetCurrentSlot() const { return m_Current; }
        // Slot a link sits in, or -1.
        int FindSlot(const TimerLink* link) const;

    private:
        struct List
        {
            TimerLink head;
        };
        bool Add(TimerLink* link, uint32_t timeoutMS, ListKind kind, const char* tooBigFormat, const char* alreadyFormat);
        List& ListOf(uint32_t slot, ListKind kind) { return m_Lists[slot * kListCount + kind]; }
        const List& ListOf(uint32_t slot, ListKind kind) const { return m_Lists[slot * kListCount + kind]; }

        uint16_t m_Tick;
        uint32_t m_SlotCount;
        uint32_t m_Current;
        uint32_t m_Due;
        dynamic_array<List> m_Lists;
    };

    // Byte-rate limit of a relayed connection; a burst of 0 means unlimited.
    class BandwidthRegulator
    {
    public:
        void Set(uint32_t now, uint32_t rate, float burstFactor);
        bool CanSend(uint32_t now, uint32_t bytes);
        void AddPacketOverhead(uint32_t bytes) { m_Credit = bytes >= m_Credit ? 0 : m_Credit - bytes; }
        void Reset() { m_Rate = m_Burst = m_Credit = m_LastRefill = 0; }
        uint32_t GetCredit() const { return m_Credit; }

    private:
        uint32_t m_Rate = 0;
        uint32_t m_Burst = 0;
        uint32_t m_Credit = 0;
        uint32_t m_LastRefill = 0;
    };
}
