#pragma once

// A fault that repeats (every frame, every lookup, every datagram) is said at once, then at
// most once per interval with the number of times it came since its last line; what is
// still counted when its owner ends is said by the owner then, so no time goes unsaid.
// A RepeatedFault is not thread-safe: its owner keeps it under a lock or on one thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "Runtime/Threads/Mutex.h"

class RepeatedFault
{
public:
    static const uint32_t kDefaultInterval = 10000;

    // Milliseconds of the steady clock; differences stay right across the wrap.
    static uint32_t Now()
    {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    }

    // Counts one more time; returns the count to say with a line now (this time included),
    // or 0 when this time is only counted.
    uint32_t Count(uint32_t now, uint32_t interval = kDefaultInterval)
    {
        ++m_Count;
        if (m_Said && now - m_LastLine < interval)
            return 0;
        const uint32_t count = m_Count;
        m_Count = 0;
        m_LastLine = now;
        m_Said = true;
        return count;
    }
    uint32_t Count() { return Count(Now()); }

    // The times counted since the last line; forgotten once taken.
    uint32_t TakeUnsaid()
    {
        const uint32_t count = m_Count;
        m_Count = 0;
        return count;
    }

private:
    uint32_t m_Count = 0;
    uint32_t m_LastLine = 0;
    bool m_Said = false;
};

// Repeated faults told apart by their text, counted from any thread.
class RepeatedFaultsByText
{
public:
    uint32_t Count(const std::string& text)
    {
        Mutex::AutoLock lock(m_Lock);
        return m_Faults[text].Count();
    }
    // Hands each text with times not said yet, and their number, to say; forgets them all.
    template<class Say> void TakeUnsaid(Say say)
    {
        std::map<std::string, RepeatedFault> faults;
        {
            Mutex::AutoLock lock(m_Lock);
            faults.swap(m_Faults);
        }
        for (auto& entry : faults)
            if (const uint32_t unsaid = entry.second.TakeUnsaid())
                say(entry.first, unsaid);
    }

    // Forgets every fault and its count, unsaid.
    void Forget()
    {
        Mutex::AutoLock lock(m_Lock);
        m_Faults.clear();
    }

private:
    Mutex m_Lock;
    std::map<std::string, RepeatedFault> m_Faults;
};
