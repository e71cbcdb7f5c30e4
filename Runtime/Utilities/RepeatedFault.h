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

// Repeated faults told apart by their text, counted from any thread. The texts may come
// from outside (a peer, a file) and be all distinct: the table keeps the kMaxTexts counted
// last, and a text it lets go with times not said yet is handed to say with their number,
// in the form of an interval's line.
class RepeatedFaultsByText
{
public:
    static const size_t kMaxTexts = 256;

    // Counts one more time of the text, as RepeatedFault::Count does.
    template<class Say> uint32_t Count(const std::string& text, Say sayDropped)
    {
        std::string dropped;
        uint32_t droppedUnsaid = 0;
        uint32_t count;
        {
            Mutex::AutoLock lock(m_Lock);
            auto it = m_Faults.find(text);
            if (it == m_Faults.end())
            {
                if (m_Faults.size() >= kMaxTexts)
                    droppedUnsaid = DropLeastRecent(dropped);
                it = m_Faults.emplace(text, Entry()).first;
            }
            it->second.lastCounted = ++m_Counted;
            count = it->second.fault.Count();
        }
        // Said outside the lock: saying may log, and a log line may be counted here.
        if (droppedUnsaid != 0)
            sayDropped(dropped, droppedUnsaid);
        return count;
    }
    // Hands each text with times not said yet, and their number, to say; forgets them all.
    template<class Say> void TakeUnsaid(Say say)
    {
        std::map<std::string, Entry> faults;
        {
            Mutex::AutoLock lock(m_Lock);
            faults.swap(m_Faults);
        }
        for (auto& entry : faults)
            if (const uint32_t unsaid = entry.second.fault.TakeUnsaid())
                say(entry.first, unsaid);
    }

    // Forgets every fault and its count, unsaid.
    void Forget()
    {
        Mutex::AutoLock lock(m_Lock);
        m_Faults.clear();
    }

private:
    struct Entry
    {
        RepeatedFault fault;
        uint64_t lastCounted = 0;
    };

    // Lets the text counted longest ago go; its times not said yet, and its text when there are.
    uint32_t DropLeastRecent(std::string& text)
    {
        auto oldest = m_Faults.begin();
        for (auto it = m_Faults.begin(); it != m_Faults.end(); ++it)
            if (it->second.lastCounted < oldest->second.lastCounted)
                oldest = it;
        const uint32_t unsaid = oldest->second.fault.TakeUnsaid();
        if (unsaid != 0)
            text = oldest->first;
        m_Faults.erase(oldest);
        return unsaid;
    }

    Mutex m_Lock;
    std::map<std::string, Entry> m_Faults;
    uint64_t m_Counted = 0;
};
