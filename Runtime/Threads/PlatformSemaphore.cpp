#include "Runtime/Threads/PlatformSemaphore.h"
#include "Runtime/Utilities/Sanitizers.h"
#include <cerrno>
#include <ctime>
#if ORLIM_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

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
    // The monotonic clock: a wall clock set back while waiting would stretch the wait by
    // the step, one set ahead would end it at once.
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    const long long nanoseconds = until.tv_nsec + static_cast<long long>(seconds * 1e9);
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    for (;;)
    {
        if (sem_clockwait(&m_Semaphore, CLOCK_MONOTONIC, &until) == 0)
        {
#if ORLIM_THREAD_SANITIZER
            // The thread checker sees the post but not this wait: the signal's
            // hand-over is told to it here, on the address its post released.
            __tsan_acquire(&m_Semaphore);
#endif
            return true;
        }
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
