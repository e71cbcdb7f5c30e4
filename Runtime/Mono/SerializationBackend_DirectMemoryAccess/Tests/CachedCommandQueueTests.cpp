/*
 * Four threads ask for the serialization command queues of the same four script classes at once,
 * and the test requires them all to receive the same pointer for a class. Two barriers keep the
 * main thread and the workers in step: start opens a round and done closes it. Between done and
 * the next start the workers touch nothing shared, so the main thread can compare the results and
 * reset the caches without a lock.
 */
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestUtilities.h"

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/SerializationCommandQueue.h"

TEST(ScriptFieldCommandCache, ThreadsBuildingOneScriptsQueuesAtOnceAllGetThePublishedOnes)
{
    const char* const kClasses[] = { "AllKinds", "CallbackCounter", "Collections", "References" };
    std::vector<MonoScriptCache*> caches;
    for (const char* name : kClasses)
        caches.push_back(FindOrCreateMonoScriptCache(TestScriptClass(name), nullptr));

    const int kThreads = 4;
    const int kRounds = 150;
    const TransferRequestSignature signature = { kTransferRequestStreamedWrite, 0 };
    // A flat table with one row per thread. With four classes, thread 2 stores class 1 at 2 * 4 +
    // 1 = 9, so no two threads write the same slot.
    std::vector<const SerializationCommandQueue*> seen(size_t(kThreads) * caches.size());
    std::atomic<int> mismatches(0);
    // The extra participant is the main thread.
    std::barrier start(kThreads + 1), done(kThreads + 1);
    MonoDomain* domain = mono_domain_get();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            MonoThread* attached = mono_thread_attach(domain);
            for (int round = 0; round < kRounds; ++round)
            {
                start.arrive_and_wait();
                for (size_t c = 0; c < caches.size(); ++c)
                {
                    bool reported = false;
                    seen[size_t(t) * caches.size() + c] = FindCommandsInCache(caches[c], signature, reported);
                }
                done.arrive_and_wait();
            }
            mono_thread_detach(attached);
        });
    }
    for (int round = 0; round < kRounds; ++round)
    {
        start.arrive_and_wait();
        done.arrive_and_wait();
        for (size_t c = 0; c < caches.size(); ++c)
        {
            for (int t = 0; t < kThreads; ++t)
                if (seen[size_t(t) * caches.size() + c] == nullptr || seen[size_t(t) * caches.size() + c] != seen[c])
                    ++mismatches;
            // Forget the published queues so that the next round races again.
            DeleteCachedSerializationData(caches[c]->GetCachedSerializationData());
            // Clearing the pointer after the delete keeps the next lookup from returning freed
            // queues.
            caches[c]->SetCachedSerializationData(nullptr);
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);

    // The queues built last still serve a write.
    ScriptFields fields = NewScript("Collections");
    fields.cache = caches[2];
    EXPECT_EQ(WriteStream<false>(fields).size(), 7u * 4);
}
