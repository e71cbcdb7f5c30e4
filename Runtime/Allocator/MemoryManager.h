#pragma once

// The process-wide memory manager: maps every memory label to one allocator of
// a fixed set built at start, plus custom allocators registered at run time.
// It serves requests that arrive before it is set up from a fallback heap and
// needs no heap memory of its own, so it works from the first static constructor.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/MainThreadID.h"
#include "Runtime/Threads/Mutex.h"

class BaseAllocator;
class BucketAllocator;
class StackAllocator;
template<class LLAllocator> class DynamicHeapAllocator;
template<class Allocator> class TLSAllocator;

enum
{
    kMaxAllocators = 16,
    kMaxCustomAllocators = 512,
};

class MemoryManager
{
public:
    MemoryManager();
    ~MemoryManager();

    // Runtime start-up calls this on the main thread: builds the allocator set and
    // the main thread's temporary allocator.
    static void StaticInitialize();
    static void StaticDestroy();
    // On every engine thread at start (0 takes the default temp size) and end.
    static void ThreadInitialize(size_t tempSize = 0);
    static void ThreadCleanup();
    // Once per frame with false on the main thread; once with true at shutdown.
    static void FrameMaintenance(bool cleanup);
    static void ThreadTempAllocFrameMaintenance();
    static void SetTempAllocatorSize(size_t size);

    void* Allocate(size_t size, size_t align, MemLabelId label, int options = 0, const char* file = "", int line = 0);
    void* Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int options = 0, const char* file = "", int line = 0);
    void Deallocate(void* ptr, MemLabelId label);
    void Deallocate(void* ptr);

    // The system heap, as LowLevelAllocator reaches it.
    static void* LowLevelAllocate(size_t size) { return LowLevelAllocator::Malloc(size); }
    static void* LowLevelCAllocate(size_t count, size_t size);
    static void* LowLevelReallocate(void* p, size_t size, size_t oldSize) { return LowLevelAllocator::Realloc(p, size, oldSize); }
    static void LowLevelFree(void* p, size_t size) { LowLevelAllocator::Free(p, size); }

    BaseAllocator* GetAllocator(MemLabelId label);
    BaseAllocator* GetAllocatorContainingPtr(const void* ptr);
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetAllocatorAtIndex(int index) { return index >= 0 && index < m_NumAllocators ? m_Allocators[index] : nullptr; }
    int GetAllocatorIndex(BaseAllocator* allocator);
    const char* GetAllocatorName(int index);
    const char* GetMemcatName(MemLabelId label);
    BaseAllocator* GetFallbackAllocator();
    BaseAllocator* GetBucketAllocator();
    TLSAllocator<StackAllocator>* GetFrameTempAllocator() { return m_FrameTempAllocator; }

    MemLabelId AddCustomAllocator(BaseAllocator* allocator);
    BaseAllocator* GetCustomAllocator(MemLabelId label);
    void RemoveCustomAllocator(MemLabelId label);

    bool IsActive() const { return m_IsActive; }
    // The label's allocator hands small blocks to the bucket allocator first.
    bool IsBucketLabel(MemLabelId label) const
    {
        return uint32_t(label.label) < uint32_t(kMemLabelCount) && (m_LabelFlags[label.label] & kBucketLabelFlag) != 0;
    }
    BucketAllocator* GetBucketAllocatorForLabels() { return m_BucketAllocator; }
    // The shape of that allocator: kBucketCount sizes, kBucketGranularity bytes apart.
    enum { kBucketGranularity = 16, kBucketCount = 8 };
    bool IsTempLabel(MemLabelId label) const;

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();
    size_t GetTotalProfilerMemory();
    // No per-label accounting is kept: these are always 0.
    size_t GetAllocatedMemory(MemLabelId) { return 0; }
    int GetAllocCount(MemLabelId) { return 0; }
    size_t GetLargestAlloc(MemLabelId) { return 0; }

    void StartLoggingAllocations(size_t threshold);
    void StopLoggingAllocations();
    void DisallowAllocationsOnThisThread() {}
    void ReallowAllocationsOnThisThread() {}

    void InitializeMainThreadAllocators();

private:
    // kBucketLabelFlag marks labels whose allocator hands small blocks to the bucket
    // allocator first: the manager asks it directly.
    enum { kTempLabelFlag = 2, kBucketLabelFlag = 4 };

    void ThreadInitializeInternal(size_t tempSize);
    void ThreadCleanupInternal();
    void FrameMaintenanceInternal(bool cleanup);
    // Every request and free but the main heaps' slab blocks, apart so that the common
    // case saves no registers for them.
    __attribute__((noinline)) void* AllocateGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    __attribute__((noinline)) void DeallocateGeneral(void* ptr, MemLabelId label);
    void* AllocateFallback(size_t size, size_t align);
    void DeallocateByPointer(void* ptr);
    void SetLabelAllocator(MemLabelIdentifier label, BaseAllocator* alloc);
    BaseAllocator* AddDualAllocator(const char* name, const char* mainName, size_t mainPool, const char* threadName, size_t threadPool, size_t splitLimit);
    size_t SumOverAllocators(size_t (BaseAllocator::*counter)() const);

    int m_NumAllocators;
    bool m_LogAllocations;
    bool m_IsInitializedMainThreadAllocators;
    bool m_IsActive;
    TLSAllocator<StackAllocator>* m_FrameTempAllocator;
    BucketAllocator* m_BucketAllocator;
    // One byte per label beside the bucket allocator: the inline entry points read
    // both, and a byte table needs no scaling of the label.
    uint8_t m_LabelFlags[kMemLabelCount];
    DynamicHeapAllocator<LowLevelAllocator>* m_InitialFallbackAllocator;
    BaseAllocator* m_Allocators[kMaxAllocators];
    BaseAllocator* m_MainAllocators[kMaxAllocators];
    BaseAllocator* m_ThreadAllocators[kMaxAllocators];
    Mutex m_Mutex;
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    uint32_t m_NextFreeCustomAllocatorIndex;
    size_t m_LogAllocationsThreshold;
    BaseAllocator* m_LabelAllocators[kMemLabelCount];
};

extern MemoryManager* g_MemoryManager;
MemoryManager& CreateMemoryManager();

// The manager is created by the first request, usually from a static constructor.
inline MemoryManager& GetMemoryManager()
{
    return g_MemoryManager ? *g_MemoryManager : CreateMemoryManager();
}

void InitializeMemory();
// Carves the manager and its built-in allocators from one static region.
void* GetPreallocatedMemory(size_t size);

// Writes the out-of-memory report to the console and logs it as a fatal error.
void OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file);

// Appends "Memory overview" and one line per routed allocator.
void PrintShortMemoryStats(std::string& str, MemLabelId label);
bool ValidateAllocatorIntegrity(MemLabelId label);
size_t GetUsedHeapSize();
