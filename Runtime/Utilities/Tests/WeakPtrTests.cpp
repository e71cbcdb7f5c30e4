/*
 * Exercises weak pointers through the reference count of their shared block and the address they
 * read from it, first on one thread and then on four. Each test plays the target's part itself: it
 * creates the block, which starts with the target's reference, and calls TargetDied once to give
 * that reference back.
 */
#include "Runtime/Utilities/WeakPtr.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct Target
{
    int value = 7;
};
typedef WeakPtr<Target> TargetWeakPtr;
}

TEST(WeakPtrTest, SeesNullOnceTheTargetDied)
{
    Target target;
    TargetWeakPtr::SharedData* data = TargetWeakPtr::SharedData::Create(&target, kMemDefault);
    TargetWeakPtr weak(data);
    TargetWeakPtr copy = weak;
    EXPECT_EQ(copy.Get(), &target);
    // One reference each for the target, weak and copy.
    EXPECT_EQ(data->GetRefCount(), 3);
    data->TargetDied();
    EXPECT_TRUE(weak.IsNull());
    EXPECT_TRUE(copy.IsNull());
    copy.Reset();
    EXPECT_EQ(weak.Get(), nullptr);
}

TEST(WeakPtrTest, CopiesAndDropsOnManyThreadsKeepTheCountExact)
{
    Target target;
    TargetWeakPtr::SharedData* data = TargetWeakPtr::SharedData::Create(&target, kMemDefault);
    TargetWeakPtr root(data);
    std::atomic<int> wrongReads(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                // Copying adds a reference for a and one for b, b = a finds the same block and
                // changes nothing, and the move hands b's reference to c. Leaving the scope drops
                // a and c, so each round ends at the count it began with.
                TargetWeakPtr a = root;
                TargetWeakPtr b(a);
                b = a;
                TargetWeakPtr c(std::move(b));
                Target* seen = c.Get();
                if (seen != nullptr && seen != &target)
                    ++wrongReads;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_EQ(data->GetRefCount(), 2);
    data->TargetDied();
    EXPECT_EQ(data->GetRefCount(), 1);
    EXPECT_TRUE(root.IsNull());
}

TEST(WeakPtrTest, TargetDyingWhileOtherThreadsReadIsSeenAsNull)
{
    Target* target = new Target;
    TargetWeakPtr::SharedData* data = TargetWeakPtr::SharedData::Create(target, kMemDefault);
    std::vector<TargetWeakPtr> perThread(4, TargetWeakPtr(data));
    std::atomic<bool> died(false);
    std::atomic<int> liveAfterDeath(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i)
            {
                // The flag must be read before the pointer. Read afterwards, it could turn true
                // just after a live address was fetched and count an error that never happened.
                bool before = died.load();
                TargetWeakPtr local = perThread[t];
                if (before && local.Get() != nullptr)
                    ++liveAfterDeath;
            }
            perThread[t].Reset();
        });
    }
    data->TargetDied();
    died = true;
    // The threads only compare the address with null and never read through it, so the target may
    // go while they still run.
    delete target;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(liveAfterDeath.load(), 0);
}
