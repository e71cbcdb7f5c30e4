#include "Runtime/Misc/BatchDeleteObjects.h"
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // One full batch takes 2,056 bytes (count, padding, 256 pointers).
    const uint32_t kBatchDeleteStreamSize = 0x100000;

    struct BatchDeleteManager
    {
        Thread thread;
        ThreadedStreamBuffer stream;

        // The worker is idle between destroys, often for frames: it sleeps on the stream's
        // semaphore at once instead of spinning for the next batch.
        BatchDeleteManager() : stream(ThreadedStreamBuffer::kModeThreaded, kBatchDeleteStreamSize) { stream.SetSpinCount(0); }
    };

    BatchDeleteManager* gBatchDeleteManager = nullptr;

    void* BatchDeleteWorker(void*)
    {
        ThreadedStreamBuffer& stream = gBatchDeleteManager->stream;
        for (;;)
        {
            // A count of 0 is the end record written by clean-up.
            const int32_t count = stream.ReadValueType<int32_t>();
            if (count == 0)
                break;
            Object* const* objects = static_cast<Object* const*>(stream.GetReadDataPointer(count * sizeof(Object*), sizeof(Object*)));
            for (int32_t i = 0; i < count; ++i)
            {
                if (objects[i] != nullptr)
                    delete_object_internal_step2(objects[i]);
            }
            stream.ReadReleaseData();
        }
        stream.ReadReleaseData();
        return nullptr;
    }

    void WriteBatchRecord(BatchDelete& batch, size_t count)
    {
        ThreadedStreamBuffer& stream = gBatchDeleteManager->stream;
        batch.maxCount = count;
        batch.objectCount = 0;
        stream.WriteValueType<int32_t>(static_cast<int32_t>(count));
        batch.objects = static_cast<Object**>(stream.GetWriteDataPointer(static_cast<uint32_t>(count * sizeof(Object*)), sizeof(Object*)));
    }

    // Step 1 for a whole batch under one lock, then publish it to the worker.
    void SubmitBatch(BatchDelete& batch)
    {
        LockObjectCreation();
        for (size_t i = 0; i < batch.objectCount; ++i)
        {
            if (batch.objects[i] != nullptr)
                delete_object_internal_step1(batch.objects[i]);
        }
        for (size_t i = batch.objectCount; i < batch.maxCount; ++i)
            batch.objects[i] = nullptr;
        UnlockObjectCreation();
        gBatchDeleteManager->stream.WriteSubmitData();
    }
}

void InitializeBatchDelete()
{
    gBatchDeleteManager = ORLIM_NEW(BatchDeleteManager, kMemGarbageCollector)();
    gBatchDeleteManager->thread.SetName("BatchDeleteObjects");
    gBatchDeleteManager->thread.SetPriority(kBelowNormalPriority);
    gBatchDeleteManager->thread.Run(&BatchDeleteWorker, nullptr, 0, -1);
}

void CleanupBatchDelete()
{
    if (gBatchDeleteManager == nullptr)
        return;
    gBatchDeleteManager->stream.WriteValueType<int32_t>(0);
    gBatchDeleteManager->stream.WriteSubmitData();
    gBatchDeleteManager->thread.WaitForExit(true);
    ORLIM_DELETE(gBatchDeleteManager, kMemGarbageCollector);
    gBatchDeleteManager = nullptr;
}

void FlushBatchDelete()
{
    if (gBatchDeleteManager == nullptr)
        return;
    CleanupBatchDelete();
    InitializeBatchDelete();
}

void CreateBatchDelete(BatchDelete& batch, size_t count)
{
    // A record with count 0 would end the worker: an empty batch writes nothing.
    if (count == 0)
    {
        batch.maxCount = 0;
        batch.objectCount = 0;
        batch.objects = nullptr;
        return;
    }
    WriteBatchRecord(batch, count < kMaxBatchDeleteObjects ? count : static_cast<size_t>(kMaxBatchDeleteObjects));
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.maxCount == 0)
        return;
    SubmitBatch(batch);
}

void BatchDeleteObjectInternal(const int* instanceIDs, int count)
{
    int done = 0;
    while (done < count)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, static_cast<size_t>(count - done));
        for (size_t i = 0; i < batch.maxCount; ++i)
            batch.objects[i] = Object::IDToPointer(instanceIDs[done + i]);
        batch.objectCount = batch.maxCount;
        SubmitBatch(batch);
        done += static_cast<int>(batch.maxCount);
    }
}

bool HasBatchDeleteObjects()
{
    // The reader's own position belongs to the worker: only the shared positions are read here.
    return gBatchDeleteManager != nullptr && gBatchDeleteManager->stream.HasUnreleasedData();
}
