/*
 * Builds the lock on a recursive POSIX mutex and answers state queries by briefly taking it.
 */
#include "Runtime/Threads/Mutex.h"

PlatformMutex::PlatformMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

PlatformMutex::~PlatformMutex() { pthread_mutex_destroy(&m_Mutex); }
void PlatformMutex::Lock() { pthread_mutex_lock(&m_Mutex); }
void PlatformMutex::Unlock() { pthread_mutex_unlock(&m_Mutex); }
bool PlatformMutex::TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

bool Mutex::IsLocked()
{
    // The try also succeeds for the thread that already owns the recursive mutex, so the owner
    // gets false.
    if (!m_Mutex.TryLock())
        return true;
    m_Mutex.Unlock();
    return false;
}

void Mutex::BlockUntilUnlocked()
{
    m_Mutex.Lock();
    m_Mutex.Unlock();
}
