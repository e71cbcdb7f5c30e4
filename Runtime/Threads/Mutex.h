#pragma once

// A recursive mutex: the owning thread may lock it again; it becomes free after
// as many unlocks as locks.

#include <pthread.h>

class PlatformMutex
{
public:
    PlatformMutex();
    ~PlatformMutex();
    void Lock();
    void Unlock();
    bool TryLock();

private:
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;
    pthread_mutex_t m_Mutex;
};

class Mutex
{
public:
    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
    private:
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
        Mutex& m_Mutex;
    };

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    bool TryLock() { return m_Mutex.TryLock(); }
    bool IsLocked();
    void BlockUntilUnlocked();

private:
    PlatformMutex m_Mutex;
};
