#include "Runtime/Threads/PlatformSemaphore.h"
#include <cerrno>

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

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}
