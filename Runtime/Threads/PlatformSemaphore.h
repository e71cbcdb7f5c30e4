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
    // Replaces the semaphore by a fresh one at 0.
    void Reset();

private:
    sem_t m_Semaphore;
};
