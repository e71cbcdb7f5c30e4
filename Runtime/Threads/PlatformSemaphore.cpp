#include "Runtime/Threads/PlatformSemaphore.h"
#include <cerrno>
#include <ctime>

void PlatformSemaphore::Create()
{
    sem_init(&m_Semaphore, 0, 0);
}

void PlatformSemaphore::Destroy()
{
    sem_destroy(&m_Semaphore);
}

void PlatformSemaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void PlatformSemaphore::WaitForSignal()
{
    // A signal delivered to the thread interrupts the wait; it is not a wake-up.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

bool PlatformSemaphore::WaitForSignal(double seconds)
{
    // The system clock: the monotonic wait is not seen by the thread checker.
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    const long long nanoseconds = until.tv_nsec + static_cast<long long>(seconds * 1e9);
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    for (;;)
    {
        if (sem_timedwait(&m_Semaphore, &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool PlatformSemaphore::TryWaitForSignal()
{
    return sem_trywait(&m_Semaphore) == 0;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
