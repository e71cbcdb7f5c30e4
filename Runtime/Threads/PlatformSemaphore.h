#pragma once

#include <semaphore.h>

// A counting semaphore that starts at 0. Signal wakes one waiter.
class PlatformSemaphore
{
public:
    void Create();
    void Destroy();
    void Signal();
    void WaitForSignal();
    // Waits at most the time given; true when a signal was taken.
    bool WaitForSignal(double seconds);
    // Takes a signal only when one is waiting.
    bool TryWaitForSignal();
    // Replaces the semaphore by a fresh one at 0.
    void Reset();

private:
    sem_t m_Semaphore;
};
