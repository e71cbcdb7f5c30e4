#pragma once

// Deleting many objects at once in two steps: the main thread makes each object
// unreachable (under the object-creation lock, once per batch), and the
// "BatchDeleteObjects" worker runs the destructors and frees, so the main thread
// does not pay for them. Batches travel through one single-writer stream.

#include <cstddef>

class Object;

// An open batch: its pointer slots live inside the stream buffer itself.
struct BatchDelete
{
    size_t maxCount;    // slots reserved for this batch, at most 256
    size_t objectCount; // slots filled so far
    Object** objects;
};

enum { kMaxBatchDeleteObjects = 256 };

void InitializeBatchDelete();
void CleanupBatchDelete();
// Returns once every object submitted so far is freed (the worker is stopped and started again).
void FlushBatchDelete();

// Opens a batch for up to `count` objects (at most 256). Only one batch may be open.
void CreateBatchDelete(BatchDelete& batch, size_t count);
// Runs the first deletion step on the filled slots and hands the batch to the worker.
void CommitBatchDelete(BatchDelete& batch);
// Deletes the live objects among the instance IDs; IDs of missing objects are skipped.
void BatchDeleteObjectInternal(const int* instanceIDs, int count);
// True while committed batches wait for the worker or are being deleted by it. Main thread.
bool HasBatchDeleteObjects();

// A full batch is committed and a new one for 256 objects opened first.
inline void AddObjectToBatchDelete(BatchDelete& batch, Object* object)
{
    if (batch.objectCount == batch.maxCount)
    {
        CommitBatchDelete(batch);
        CreateBatchDelete(batch, kMaxBatchDeleteObjects);
    }
    batch.objects[batch.objectCount++] = object;
}
