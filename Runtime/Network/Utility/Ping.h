#pragma once

// One ICMP echo measurement, shared by its script object and the ping thread.
// Whichever owner releases last frees it, so a script dropping its ping early
// never frees one the thread still measures.

#include <atomic>
#include <string>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

class Ping
{
public:
    explicit Ping(const std::string& ip);

    void Retain();
    void Release();

    int GetTime();
    bool GetIsDone();
    std::string GetIP();
    void SetTime(int time);
    void SetIsDone(bool done);

    // Ping thread entry; takes over one reference of the ping.
    static void* PingImpl(void* ping);

private:
    template<class T> friend void delete_internal(T* ptr, MemLabelId label);
    ~Ping() = default;

    Mutex m_Mutex;
    std::string m_IP;
    std::atomic<int> m_ReferenceCount;
    int m_Time;
    bool m_IsDone;
};
