/*
 * Checks mutual exclusion, recursive locking and the lock queries of a mutex. Four threads add to
 * one plain counter; then a second thread holds the lock while the main thread asks about it, with
 * two atomic flags setting the order of that exchange.
 */
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>

namespace
{
struct Shared
{
    Mutex mutex;
    long counter = 0;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
};

void* IncrementUnderLock(void* data)
{
    Shared* shared = static_cast<Shared*>(data);
    for (int i = 0; i < 50000; ++i)
    {
        Mutex::AutoLock lock(shared->mutex);
        // The same thread locks twice, so a mutex that did not nest would hang here.
        Mutex::AutoLock again(shared->mutex);
        ++shared->counter;
    }
    return nullptr;
}

void* HoldUntilReleased(void* data)
{
    Shared* shared = static_cast<Shared*>(data);
    shared->mutex.Lock();
    // Set only after Lock, so whoever sees held knows that the mutex is taken.
    shared->held = true;
    while (!shared->release)
        ;
    shared->mutex.Unlock();
    return nullptr;
}

TEST(MutexTest, RecursiveLockGuardsACounterUnderLoad)
{
    Shared shared;
    Thread threads[4];
    for (Thread& thread : threads)
        thread.Run(IncrementUnderLock, &shared);
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(shared.counter, 4 * 50000);
    EXPECT_FALSE(shared.mutex.IsLocked());
}

TEST(MutexTest, IsLockedAnswersForOtherThreadsOnly)
{
    Shared shared;
    shared.mutex.Lock();
    EXPECT_FALSE(shared.mutex.IsLocked());
    shared.mutex.Unlock();

    Thread holder;
    holder.Run(HoldUntilReleased, &shared);
    while (!shared.held)
        ;
    EXPECT_TRUE(shared.mutex.IsLocked());
    EXPECT_FALSE(shared.mutex.TryLock());
    shared.release = true;
    // release must be set before this call, or the holder keeps the lock and the wait does not
    // end.
    shared.mutex.BlockUntilUnlocked();
    EXPECT_TRUE(shared.mutex.TryLock());
    shared.mutex.Unlock();
    holder.WaitForExit();
}
}
