/*
 * Routes each allocation by its memory label to an allocator, and finds the block's owner again
 * when it is freed or resized. Until the main thread runs ThreadInitialize, and again after its
 * ThreadCleanup, one fallback heap serves the requests. In between, the label's table entry and
 * flags choose among the buckets, the dual-thread heaps, the thread's temporary stack, the job
 * allocator and registered custom allocators. The manager and its built-in allocators are
 * constructed in place in one static region, so they are destroyed explicitly and never deleted.
 * Apart from the job and overflow labels, a free that the label's allocator refuses goes on to a
 * search by address.
 */
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/FreedBlockFill.h"

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/BucketAllocator.h"
#include "Runtime/Allocator/DualThreadAllocator.h"
#include "Runtime/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <pthread.h>

namespace
{
typedef DynamicHeapAllocator<LowLevelAllocator> HeapAllocator;
// Works on top of the bucket allocator, a main heap and a worker heap that are constructed
// separately; ThreadCleanupInternal destroys those three itself.
typedef DualThreadAllocator<HeapAllocator> DualAllocator;
typedef TLSAllocator<StackAllocator> FrameTempAllocator;

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * kKiB;

// 16 stays 16 and 17 becomes 32: (17 + 15) & ~15.
constexpr size_t RoundUp16(size_t size) { return (size + 15) & ~size_t(15); }

// Exactly the manager and its 19 built-in allocators: the fallback heap, the
// bucket allocator, ten main and worker heaps, five dual-thread allocators, the
// thread-local stack dispatcher and the linear job allocator.
constexpr size_t kPreallocatedSize = RoundUp16(sizeof(MemoryManager)) + 11 * RoundUp16(sizeof(HeapAllocator)) + RoundUp16(sizeof(BucketAllocator))
    + 5 * RoundUp16(sizeof(DualAllocator)) + RoundUp16(sizeof(FrameTempAllocator)) + RoundUp16(sizeof(ThreadsafeLinearAllocator));

// Pieces are cut in multiples of 16 bytes, so the first one, the manager, gets the 64-byte
// alignment and later ones can count on 16 only.
alignas(64) char g_MemoryBlockForMemoryManager[kPreallocatedSize];
// Moves forward only: space is not given back when the allocators are destroyed.
char* g_MemoryBlockPtr = g_MemoryBlockForMemoryManager;

// The largest block of the built-in bucket allocator.
constexpr size_t kBucketedSizeLimit = 128;

// Alignments are multiples of 16 and powers of two; beyond this no allocator can serve them.
constexpr size_t kMaxAlignment = size_t(1) << 30;

// Returns 0 for an alignment too large to serve, which callers must test before using the result.
// The upper limit also keeps the later casts to int positive.
size_t NormalizeAlignment(size_t align)
{
    if (align <= 16)
        return 16;
    if (align > kMaxAlignment)
        return 0;
    // Rounds up to a multiple of 16: 24 becomes (23 | 15) + 1 = 32, and 40 becomes 48.
    align = ((align - 1) | 15) + 1;
    // A multiple of 16 need not be a power of two. 48 has 58 leading zero bits, so the shift is 64
    // - 58 = 6 and the result is 64.
    if (align & (align - 1))
        align = size_t(1) << (64 - __builtin_clzll(align));
    return align;
}

// The sink is called once for the heading and once per allocator. The line buffer is reused, so a
// sink has to copy the text before it returns.
template<class Sink>
void WriteMemoryOverview(MemoryManager& manager, Sink&& sink)
{
    sink("Memory overview\n\n");
    char line[512];
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
    {
        BaseAllocator* alloc = manager.GetAllocatorAtIndex(i);
        if (!alloc)
            continue;
        snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", alloc->GetName(),
                 alloc->GetAllocatedMemorySize(), alloc->GetPeakAllocatedMemorySize(), alloc->GetReservedMemorySize());
        sink(line);
    }
}

// A fixed-capacity text under the temporary label: the report must not need the
// heap that just failed.
struct ReportText
{
    char* data;
    size_t size;
    // Counts the terminating zero, so size stays below capacity.
    size_t capacity;

    void Append(const char* text)
    {
        size_t length = strlen(text);
        // Cuts the text to what fits. With capacity 1024, size 1000 and 40 more characters, 23 are
        // copied, size becomes 1023 and the terminator takes the last byte.
        if (size + length >= capacity)
            length = capacity - size - 1;
        memcpy(data + size, text, length);
        size += length;
        data[size] = 0;
    }

    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        vsnprintf(data + size, capacity - size, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted to write, which can be more than fitted;
        // measuring the text keeps size below capacity after a cut.
        size += strlen(data + size);
    }
};

// Kept per thread, so a report in progress on one thread does not silence a failure on another.
thread_local bool t_WritingOutOfMemoryReport = false;
}

MemoryManager* g_MemoryManager = nullptr;

// Hands out the next piece of the static region. Callers construct in the result without a null
// test, so running out ends the process. The pointer advances without a lock, so calls must not
// overlap.
void* GetPreallocatedMemory(size_t size)
{
    size = RoundUp16(size);
    if (g_MemoryBlockPtr + size > g_MemoryBlockForMemoryManager + kPreallocatedSize)
    {
        fputs("The memory manager's static region is exhausted\n", stderr);
        abort();
    }
    void* p = g_MemoryBlockPtr;
    g_MemoryBlockPtr += size;
    return p;
}

void InitializeMemory()
{
    InitializeMemoryLabels();
}

// To be called once: the region has room for one manager, and a second would use up space counted
// for the built-in allocators.
MemoryManager& CreateMemoryManager()
{
    InitializeMemoryLabels();
    g_MemoryManager = new (GetPreallocatedMemory(sizeof(MemoryManager))) MemoryManager();
    return *g_MemoryManager;
}

// Leaves a manager that already works: with m_IsActive false, requests go to the fallback heap,
// and every built-in label points there too.
MemoryManager::MemoryManager()
    : m_NumAllocators(0)
    , m_LogAllocations(false)
    , m_IsInitializedMainThreadAllocators(false)
    , m_IsActive(false)
    , m_FrameTempAllocator(nullptr)
    , m_BucketAllocator(nullptr)
    , m_InitialFallbackAllocator(nullptr)
    , m_NextFreeCustomAllocatorIndex(0)
    , m_LogAllocationsThreshold(0)
{
    memset(m_Allocators, 0, sizeof(m_Allocators));
    memset(m_MainAllocators, 0, sizeof(m_MainAllocators));
    memset(m_ThreadAllocators, 0, sizeof(m_ThreadAllocators));
    m_InitialFallbackAllocator = new (GetPreallocatedMemory(sizeof(HeapAllocator))) HeapAllocator(uint32_t(1 * kMiB), 0, true, nullptr, "ALLOC_FALLBACK");
    // Chains the free slots into a list: slot 0 holds 1, slot 1 holds 2, and the last holds
    // kMaxCustomAllocators, which ends it. A value up to that limit is therefore a link and a
    // larger one is an allocator's address.
    for (uint32_t i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = i + 1;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_LabelAllocators[i] = m_InitialFallbackAllocator;
    memset(m_LabelFlags, 0, sizeof(m_LabelFlags));
}

MemoryManager::~MemoryManager()
{
    ThreadCleanupInternal();
}

void MemoryManager::StaticInitialize()
{
    ThreadInitialize(0);
}

void MemoryManager::StaticDestroy()
{
}

void MemoryManager::ThreadInitialize(size_t tempSize)
{
    GetMemoryManager().ThreadInitializeInternal(tempSize);
}

void MemoryManager::ThreadCleanup()
{
    GetMemoryManager().ThreadCleanupInternal();
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    GetMemoryManager().FrameMaintenanceInternal(cleanup);
}

// Reaches the temporary stacks only, unlike FrameMaintenance, which also visits the other built-in
// allocators.
void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    MemoryManager& manager = GetMemoryManager();
    if (manager.m_FrameTempAllocator)
        manager.m_FrameTempAllocator->FrameMaintenance(false);
}

// Applies to the calling thread's stack, so it has no effect before that thread has run
// ThreadInitialize.
void MemoryManager::SetTempAllocatorSize(size_t size)
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.m_FrameTempAllocator)
        return;
    if (StackAllocator* stack = manager.m_FrameTempAllocator->GetCurrentAllocator())
        stack->SetBlockSize(size);
}

// Gives the calling thread its temporary stack. The main thread has to come first, because its
// call builds the shared allocators; a worker that calls earlier finds no m_FrameTempAllocator and
// leaves without a stack.
void MemoryManager::ThreadInitializeInternal(size_t tempSize)
{
    bool mainThread = CurrentThreadIsMainThread();
    if (mainThread && !m_IsInitializedMainThreadAllocators)
        InitializeMainThreadAllocators();
    size_t defaultSize = mainThread ? 512 * kKiB : 64 * kKiB;
    // A repeated call on a thread that has a stack changes nothing, so its tempSize is ignored;
    // SetTempAllocatorSize is the way to change it.
    if (!m_FrameTempAllocator || m_FrameTempAllocator->GetCurrentAllocator())
        return;
    size_t size = tempSize ? tempSize : defaultSize;
    void* memory = Allocate(sizeof(StackAllocator), 16, kMemManager, 0, "", __LINE__);
    if (memory)
        m_FrameTempAllocator->ThreadInitialize(new (memory) StackAllocator(size, "ALLOC_TEMP_THREAD"));
}

// On a worker this drops that thread's state only. On the main thread it takes the whole manager
// down, so the other threads must have stopped allocating by then: nothing here locks the tables.
void MemoryManager::ThreadCleanupInternal()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            m_Allocators[i]->ThreadCleanup();
    if (!CurrentThreadIsMainThread())
    {
        if (m_BucketAllocator)
            m_BucketAllocator->ThreadCleanup();
        if (m_FrameTempAllocator)
            m_FrameTempAllocator->ThreadCleanup();
        return;
    }

    // The stack object came from Allocate under kMemManager, so it is dealt with while the heaps
    // still exist and m_IsActive is still true.
    if (m_FrameTempAllocator)
    {
        m_FrameTempAllocator->ThreadCleanup();
        m_FrameTempAllocator->~FrameTempAllocator();
    }
    m_FrameTempAllocator = nullptr;
    // m_IsInitializedMainThreadAllocators stays true on purpose of order: a later ThreadInitialize
    // will not build the allocators again, for which the static region has no space left.
    m_IsActive = false;
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        // The dual-thread allocator holds pointers to the two heaps at its index, so it is
        // destroyed before them. The job allocator's index has no heaps, hence the null test.
        for (BaseAllocator** slot : {&m_Allocators[i], &m_MainAllocators[i], &m_ThreadAllocators[i]})
        {
            if (*slot)
                (*slot)->~BaseAllocator();
            *slot = nullptr;
        }
    }
    m_NumAllocators = 0;
    // Comes after the dual-thread allocators, which point to it, and while the fallback heap that
    // supplied its memory is still alive.
    if (m_BucketAllocator)
        m_BucketAllocator->~BucketAllocator();
    m_BucketAllocator = nullptr;
    // The fallback heap is not destroyed, so late allocations still work and blocks taken from it
    // can still be freed.
    for (int i = 0; i < kMemLabelCount; ++i)
        m_LabelAllocators[i] = m_InitialFallbackAllocator;
    memset(m_LabelFlags, 0, sizeof(m_LabelFlags));
}

// The bucket allocator, the fallback heap and custom allocators are not called from here.
void MemoryManager::FrameMaintenanceInternal(bool cleanup)
{
    if (m_FrameTempAllocator)
        m_FrameTempAllocator->FrameMaintenance(cleanup);
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            m_Allocators[i]->FrameMaintenance(cleanup);
}

// Sets the table entry and works out the bucket flag, which promises that the entry is a
// DualAllocator: the static casts in Allocate and Deallocate rely on it. A dual-thread allocator
// is recognised by a main heap at its index. A worker heap used alone, as for kMemThreadId, is not
// in m_Allocators and so loses the flag.
void MemoryManager::SetLabelAllocator(MemLabelIdentifier label, BaseAllocator* alloc)
{
    m_LabelAllocators[label] = alloc;
    bool dual = false;
    for (int i = 0; i < m_NumAllocators; ++i)
        dual |= m_Allocators[i] == alloc && m_MainAllocators[i] != nullptr;
    if (dual)
        m_LabelFlags[label] |= kBucketLabelFlag;
    else
        m_LabelFlags[label] &= ~uint8_t(kBucketLabelFlag);
}

// Fills the same index in all three arrays, which is how the other methods match an allocator with
// its heaps. The bucket allocator must exist before the first call. Each call takes three objects
// from the static region, so one more call needs a larger kPreallocatedSize.
BaseAllocator* MemoryManager::AddDualAllocator(const char* name, const char* mainName, size_t mainPool, const char* threadName, size_t threadPool, size_t splitLimit)
{
    int index = m_NumAllocators;
    m_MainAllocators[index] = new (GetPreallocatedMemory(sizeof(HeapAllocator))) HeapAllocator(uint32_t(mainPool), splitLimit, false, nullptr, mainName);
    m_ThreadAllocators[index] = new (GetPreallocatedMemory(sizeof(HeapAllocator))) HeapAllocator(uint32_t(threadPool), splitLimit, true, nullptr, threadName);
    m_Allocators[index] = new (GetPreallocatedMemory(sizeof(DualAllocator))) DualAllocator(name, m_BucketAllocator, m_MainAllocators[index], m_ThreadAllocators[index]);
    m_NumAllocators++;
    return m_Allocators[index];
}

// The order of creation fixes the indexes used below: 0 default, 1 job, 2 graphics, 3 cache
// objects, 4 type tree, 5 profiler. Inserting an allocator earlier would shift m_Allocators[1] and
// m_ThreadAllocators[2] to the wrong ones.
void MemoryManager::InitializeMainThreadAllocators()
{
    if (m_IsInitializedMainThreadAllocators)
        return;

    // Its buckets come from the fallback heap: the manager is still inactive.
    m_BucketAllocator = new (GetPreallocatedMemory(sizeof(BucketAllocator))) BucketAllocator("ALLOC_BUCKET", kBucketGranularity, kBucketCount, 4 * kMiB, 1, true);

    BaseAllocator* defaultAllocator = AddDualAllocator("ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", 4 * kMiB, "ALLOC_DEFAULT_THREAD", 1 * kMiB, 1024);
    // Gives every label a working allocator first; the calls below then replace single entries.
    for (int i = 0; i < kMemLabelCount; ++i)
        SetLabelAllocator(MemLabelIdentifier(i), defaultAllocator);

    m_FrameTempAllocator = new (GetPreallocatedMemory(sizeof(FrameTempAllocator))) FrameTempAllocator("ALLOC_TEMP_THREAD");
    SetLabelAllocator(kMemTempAllocId, m_FrameTempAllocator);
    // A plain assignment, so the temporary flag is the only one left and the label stays off the
    // bucket path.
    m_LabelFlags[kMemTempAllocId] = kTempLabelFlag;

    m_Allocators[m_NumAllocators++] = new (GetPreallocatedMemory(sizeof(ThreadsafeLinearAllocator))) ThreadsafeLinearAllocator(int(256 * kKiB), 64, "ALLOC_TEMP_JOB");
    SetLabelAllocator(kMemTempJobAllocId, m_Allocators[1]);
    m_LabelFlags[kMemTempJobAllocId] = kTempLabelFlag;
    // This label keeps the default dual-thread allocator but loses its bucket flag to the
    // assignment, so it is served through the allocator's ordinary Allocate and Deallocate.
    m_LabelFlags[kMemTempOverflowId] = kTempLabelFlag;

    BaseAllocator* gfx = AddDualAllocator("ALLOC_GFX", "ALLOC_GFX_MAIN", 4 * kMiB, "ALLOC_GFX_THREAD", 1 * kMiB, 0);
    BaseAllocator* cacheObjects = AddDualAllocator("ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", 8 * kMiB, "ALLOC_CACHEOBJECTS_THREAD", 2 * kMiB, 0);
    BaseAllocator* typeTree = AddDualAllocator("ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", 4 * kMiB, "ALLOC_TYPETREE_THREAD", 1 * kMiB, 0);
    BaseAllocator* profiler = AddDualAllocator("ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", 4 * kMiB, "ALLOC_PROFILER_THREAD", 4 * kMiB, 0);

    for (MemLabelIdentifier label : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId})
        SetLabelAllocator(label, gfx);
    SetLabelAllocator(kMemTypeTreeId, typeTree);
    // These two labels go straight to a worker heap, past the buckets and the choice between main
    // and worker heap.
    SetLabelAllocator(kMemThreadId, m_ThreadAllocators[0]);
    SetLabelAllocator(kMemGfxThreadId, m_ThreadAllocators[2]);
    for (MemLabelIdentifier label : {kMemTextureCacheId, kMemSerializationId, kMemFileId})
        SetLabelAllocator(label, cacheObjects);
    for (MemLabelIdentifier label : {kMemProfilerId, kMemMemoryProfilerId, kMemMemoryProfilerStringId})
        SetLabelAllocator(label, profiler);

    m_IsInitializedMainThreadAllocators = true;
    // Set last, once all tables are filled. Blocks handed out by the fallback heap before this
    // point are still found by address when they are freed.
    m_IsActive = true;
}

bool MemoryManager::IsTempLabel(MemLabelId label) const
{
    // The unsigned cast turns a negative label into a huge number, so one comparison guards the
    // array; custom labels start at kMemLabelCount and are never temporary.
    return uint32_t(label.label) < uint32_t(kMemLabelCount) && (m_LabelFlags[label.label] & kTempLabelFlag) != 0;
}

// A custom label is kMemLabelCount plus its slot, so kMemLabelCount + 3 reads slot 3. A slot that
// holds a free-list link gives null. The slot is read without m_Mutex, so a label must not be
// removed while another thread still uses it.
BaseAllocator* MemoryManager::GetAllocator(MemLabelId label)
{
    uint32_t id = uint32_t(label.label);
    if (id < uint32_t(kMemLabelCount))
        return m_LabelAllocators[id];
    uint32_t slot = id - uint32_t(kMemLabelCount);
    if (slot >= kMaxCustomAllocators)
        return nullptr;
    uintptr_t value = m_CustomAllocators[slot];
    return value > kMaxCustomAllocators ? reinterpret_cast<BaseAllocator*>(value) : nullptr;
}

static void ReportInvalidLabel(MemLabelId label)
{
    char text[128];
    snprintf(text, sizeof(text), "Memory label %d has no allocator", int(label.label));
    DebugStringToFile(text, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
}

void* MemoryManager::Allocate(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // The main thread's common case: a bucket label's block too large for the buckets,
    // from a slab page of the label's main heap. Everything else goes the general way.
    if (size > kBucketedSizeLimit && align <= 16 && IsBucketLabel(label) && m_IsActive)
        if (void* p = static_cast<DualAllocator*>(m_LabelAllocators[label.label])->TryAllocateMainSlabBlock(size))
            return p;
    // A null from the slab attempt is not yet a failure: the general way tries again and does the
    // reporting.
    return AllocateGeneral(size, align, label, options, file, line);
}

// Tries the label's allocators in turn and reports a failure unless the caller asked for a plain
// null. While the manager is inactive, a failure returns null without a report.
void* MemoryManager::AllocateGeneral(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    // A request for no bytes still gets a block of its own that can be freed.
    if (size == 0)
        size = 1;
    // From here an alignment of 0 means it cannot be served; each path below tests it and gives
    // null instead of calling an allocator.
    align = align <= 16 ? 16 : NormalizeAlignment(align);
    if (!m_IsActive)
        return align ? m_InitialFallbackAllocator->Allocate(size, int(align)) : nullptr;

    if (label.label == kMemTempAllocId)
    {
        void* p = m_FrameTempAllocator && align ? static_cast<BaseAllocator*>(m_FrameTempAllocator)->Allocate(size, int(align)) : nullptr;
        if (p)
            return p;
        // A block the stack cannot supply comes from the default label. The caller still frees it
        // as temporary, and DeallocateGeneral makes the same switch.
        label = kMemDefault;
    }

    // The range test comes first because custom labels lie beyond the end of m_LabelFlags.
    if (uint32_t(label.label) < uint32_t(kMemLabelCount) && (m_LabelFlags[label.label] & kBucketLabelFlag))
    {
        // 128 bytes at alignment 16 try the buckets; 129 bytes, or alignment 32, go to the heaps.
        // Buckets that return null are no failure either, as the heaps come next.
        if (size <= kBucketedSizeLimit && align == 16)
            if (void* p = m_BucketAllocator->Allocate(size, 16))
                return p;
        // A bucket label's allocator is a dual-thread allocator: it goes to its heaps
        // without asking the buckets a second time.
        void* p = align ? static_cast<DualAllocator*>(m_LabelAllocators[label.label])->AllocateFromHeaps(size, int(align)) : nullptr;
        if (!p && !(options & kAllocReturnNullOnFailure))
            OutOfMemoryError(size, align, label, line, file);
        return p;
    }

    BaseAllocator* alloc = GetAllocator(label);
    if (!alloc)
    {
        ReportInvalidLabel(label);
        return nullptr;
    }
    void* p = align ? alloc->Allocate(size, int(align)) : nullptr;
    if (!p && !(options & kAllocReturnNullOnFailure))
        OutOfMemoryError(size, align, label, line, file);
    return p;
}

static void ReportForeignPointer(const char* what, const void* ptr)
{
    char text[160];
    snprintf(text, sizeof(text), "%s %p, which no allocator owns and the system heap did not hand out; it is left alone", what, ptr);
    DebugStringToFile(text, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
}

// Frees by address alone, for when the label is absent or did not lead to the owner. While the
// manager is inactive, a pointer that nobody owns is left as it is, without a report.
void MemoryManager::DeallocateByPointer(void* ptr)
{
    if (BaseAllocator* owner = GetAllocatorContainingPtr(ptr))
        owner->Deallocate(ptr);
    else if (!m_IsActive)
        return;
    else if (IsSystemHeapBlock(ptr))
    {
        // The requested size is not known here, so the whole usable size is filled, and this has
        // to happen before free.
        if (FillsFreedBlocks())
            FillFreedBlock(ptr, malloc_usable_size(ptr));
        free(ptr); // a block of the system heap handed to the engine
    }
    else
        ReportForeignPointer("Freeing", ptr);
}

void MemoryManager::Deallocate(void* ptr, MemLabelId label)
{
    // The main thread's common case: a slab block of a bucket label's main heap. The
    // temporary labels and everything else go the general way. A block inside one of the
    // heap's pools lies in no large block of the buckets, which the general way asks first.
    if (ptr && IsBucketLabel(label) && !(m_LabelFlags[label.label] & kTempLabelFlag) && m_IsActive
        && static_cast<DualAllocator*>(m_LabelAllocators[label.label])->TryDeallocateMainSlabBlock(ptr))
        return;
    DeallocateGeneral(ptr, label);
}

// Mirrors AllocateGeneral, so that a block is first looked for where its label would have placed
// it.
void MemoryManager::DeallocateGeneral(void* ptr, MemLabelId label)
{
    if (!ptr)
        return;
    if (!m_IsActive)
    {
        DeallocateByPointer(ptr);
        return;
    }

    if (label.label == kMemTempAllocId)
    {
        // A refusal means that this stack did not supply the block, as when the allocation went
        // over to the default label.
        if (m_FrameTempAllocator && static_cast<BaseAllocator*>(m_FrameTempAllocator)->TryDeallocate(ptr))
            return;
        label = kMemDefault;
    }
    else if (label.label == kMemTempJobAllocId || label.label == kMemTempOverflowId)
    {
        // No ownership test is made for these two labels: their allocator receives the pointer as
        // it is.
        m_LabelAllocators[label.label]->Deallocate(ptr);
        return;
    }

    if (uint32_t(label.label) < uint32_t(kMemLabelCount) && (m_LabelFlags[label.label] & kBucketLabelFlag))
    {
        // Both calls return false for a block that is not theirs. A texture block freed under a
        // default label, for example, passes both and is then found by address.
        if (m_BucketAllocator->TryDeallocate(ptr) || static_cast<DualAllocator*>(m_LabelAllocators[label.label])->TryDeallocateFromHeaps(ptr))
            return;
        DeallocateByPointer(ptr);
        return;
    }
    BaseAllocator* alloc = GetAllocator(label);
    if (alloc && alloc->TryDeallocate(ptr))
        return;
    DeallocateByPointer(ptr);
}

void MemoryManager::Deallocate(void* ptr)
{
    if (ptr)
        DeallocateByPointer(ptr);
}

// Resizes inside the label's allocator when that holds the block, and otherwise moves the block
// there. A null pointer makes it an allocation and a size of 0 makes it a free that returns null.
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (!ptr)
        return Allocate(size, align, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    align = NormalizeAlignment(align);
    if (!align)
    {
        if (!(options & kAllocReturnNullOnFailure))
            OutOfMemoryError(size, align, label, line, file);
        return nullptr;
    }
    // While inactive, the fallback heap gets the pointer without an ownership test.
    if (!m_IsActive)
        return m_InitialFallbackAllocator->Reallocate(ptr, size, int(align));

    if (IsTempLabel(label))
    {
        BaseAllocator* temp = label.label == kMemTempAllocId ? static_cast<BaseAllocator*>(m_FrameTempAllocator) : m_LabelAllocators[label.label];
        if (temp && temp->Contains(ptr))
            if (void* p = temp->Reallocate(ptr, size, int(align)))
                return p;
        // The temporary allocator does not hold the block or could not resize it, so the block
        // moves to the default label. If it still lies in temporary memory, the owner search below
        // finds it there and its contents are copied.
        label = kMemDefault;
    }

    BaseAllocator* alloc = GetAllocator(label);
    if (!alloc)
    {
        ReportInvalidLabel(label);
        return nullptr;
    }
    if (alloc->Contains(ptr))
    {
        void* p = alloc->Reallocate(ptr, size, int(align));
        if (!p && !(options & kAllocReturnNullOnFailure))
            OutOfMemoryError(size, align, label, line, file);
        return p;
    }

    // The block moves to another label's allocator.
    BaseAllocator* owner = GetAllocatorContainingPtr(ptr);
    // A block without an owner is accepted only from the system heap, where malloc_usable_size can
    // tell how much to copy.
    if (!owner && !IsSystemHeapBlock(ptr))
    {
        // Nothing tells its size, and freeing it would corrupt a heap.
        ReportForeignPointer("Reallocating", ptr);
        return nullptr;
    }
    // The new block is obtained before the old one is released, so when this fails the caller's
    // block is still intact. Allocate has already reported the failure if it was asked to.
    void* moved = Allocate(size, align, label, options, file, line);
    if (!moved)
        return nullptr;
    // No allocator owns it: a block of the system heap.
    size_t oldSize = owner ? owner->GetPtrSize(ptr) : malloc_usable_size(ptr);
    // Copies the smaller size: growing from 100 to 200 bytes copies 100, shrinking from 200 to 50
    // copies 50.
    memcpy(moved, ptr, oldSize < size ? oldSize : size);
    // Released through its owner and not by label, because the label names the block's new place.
    if (owner)
        owner->Deallocate(ptr);
    else
    {
        FillFreedBlock(ptr, oldSize);
        free(ptr);
    }
    return moved;
}

// Takes zeroed memory straight from malloc, so none of the allocators counts it. A product that
// overflows size_t gives null instead of a block that is too small.
void* MemoryManager::LowLevelCAllocate(size_t count, size_t size)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
        return nullptr;
    void* p = malloc(total);
    if (p)
        memset(p, 0, total);
    return p;
}


// Asks the built-in allocators, then the fallback heap, the custom allocators and last the
// temporary stacks. Bucket, main and worker heaps are not asked by themselves, only through the
// dual-thread allocators built on them. The lock is released before the caller uses the result, so
// a custom allocator must stay registered meanwhile.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* ptr)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* alloc = m_Allocators[i];
        if (alloc && alloc->IsAssigned() && alloc->Contains(ptr))
            return alloc;
    }
    if (m_InitialFallbackAllocator->Contains(ptr))
        return m_InitialFallbackAllocator;
    {
        Mutex::AutoLock lock(m_Mutex);
        for (uint32_t i = 0; i < kMaxCustomAllocators; ++i)
        {
            uintptr_t value = m_CustomAllocators[i];
            if (value > kMaxCustomAllocators && reinterpret_cast<BaseAllocator*>(value)->Contains(ptr))
                return reinterpret_cast<BaseAllocator*>(value);
        }
    }
    BaseAllocator* temp = static_cast<BaseAllocator*>(m_FrameTempAllocator);
    if (temp && temp->Contains(ptr))
        return temp;
    return nullptr;
}

BaseAllocator* MemoryManager::GetFallbackAllocator()
{
    return m_InitialFallbackAllocator;
}

BaseAllocator* MemoryManager::GetBucketAllocator()
{
    return m_BucketAllocator;
}

int MemoryManager::GetAllocatorIndex(BaseAllocator* allocator)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i] == allocator)
            return i;
    // An unknown allocator gives an index one past the last, for which GetAllocatorName answers
    // "Custom".
    return m_NumAllocators;
}

const char* MemoryManager::GetAllocatorName(int index)
{
    return index >= 0 && index < m_NumAllocators && m_Allocators[index] ? m_Allocators[index]->GetName() : "Custom";
}

const char* MemoryManager::GetMemcatName(MemLabelId label)
{
    return GetMemLabelName(label);
}

// Takes the first slot off the free list and returns its label; the first registration gets slot
// 0, label kMemLabelCount. With all slots taken it returns kMemDefault, so the caller's
// allocations still work but come from the default allocator.
MemLabelId MemoryManager::AddCustomAllocator(BaseAllocator* allocator)
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t slot = m_NextFreeCustomAllocatorIndex;
    if (slot >= kMaxCustomAllocators)
    {
        DebugStringToFile("All custom allocator slots are taken; the allocator is not registered", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
        return kMemDefault;
    }
    // The link has to be read before the next line overwrites it with the allocator's address.
    m_NextFreeCustomAllocatorIndex = uint32_t(m_CustomAllocators[slot]);
    m_CustomAllocators[slot] = reinterpret_cast<uintptr_t>(allocator);
    return MemLabelId(MemLabelIdentifier(kMemLabelCount + int(slot)));
}

BaseAllocator* MemoryManager::GetCustomAllocator(MemLabelId label)
{
    Mutex::AutoLock lock(m_Mutex);
    // A built-in label is below kMemLabelCount, so the subtraction wraps to a huge slot and the
    // range test rejects it.
    uint32_t slot = uint32_t(label.label) - uint32_t(kMemLabelCount);
    if (slot >= kMaxCustomAllocators || m_CustomAllocators[slot] <= kMaxCustomAllocators)
        return nullptr;
    return reinterpret_cast<BaseAllocator*>(m_CustomAllocators[slot]);
}

void MemoryManager::RemoveCustomAllocator(MemLabelId label)
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t slot = uint32_t(label.label) - uint32_t(kMemLabelCount);
    // A label that holds no allocator is left alone: freeing it twice would loop the free list.
    if (slot >= kMaxCustomAllocators || m_CustomAllocators[slot] <= kMaxCustomAllocators)
        return;
    // The slot goes to the front of the list, so the next registration gets the same label again;
    // an old copy of the label would then reach the new allocator.
    m_CustomAllocators[slot] = m_NextFreeCustomAllocatorIndex;
    m_NextFreeCustomAllocatorIndex = slot;
}

// Adds up one counter, given as a member pointer, over the temporary stacks, buckets, built-in and
// custom allocators. The fallback heap is not part of the sum. Only the custom slots are read
// under the lock.
size_t MemoryManager::SumOverAllocators(size_t (BaseAllocator::*counter)() const)
{
    size_t total = 0;
    if (m_FrameTempAllocator)
        total += (static_cast<BaseAllocator*>(m_FrameTempAllocator)->*counter)();
    if (m_BucketAllocator)
        total += (static_cast<BaseAllocator*>(m_BucketAllocator)->*counter)();
    for (int i = 0; i < m_NumAllocators; ++i)
        if (m_Allocators[i])
            total += (m_Allocators[i]->*counter)();
    Mutex::AutoLock lock(m_Mutex);
    for (uint32_t i = 0; i < kMaxCustomAllocators; ++i)
        if (m_CustomAllocators[i] > kMaxCustomAllocators)
            total += (reinterpret_cast<BaseAllocator*>(m_CustomAllocators[i])->*counter)();
    return total;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    return SumOverAllocators(&BaseAllocator::GetAllocatedMemorySize);
}

size_t MemoryManager::GetTotalReservedMemory()
{
    return SumOverAllocators(&BaseAllocator::GetReservedMemorySize);
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// Gives the figure of the whole allocator behind the label, so other labels served by it are
// included. Before the main thread is set up, that is the fallback heap.
size_t MemoryManager::GetTotalProfilerMemory()
{
    BaseAllocator* alloc = GetAllocator(kMemProfiler);
    return alloc ? alloc->GetAllocatedMemorySize() : 0;
}

void MemoryManager::StartLoggingAllocations(size_t threshold)
{
    m_LogAllocations = true;
    m_LogAllocationsThreshold = threshold;
}

void MemoryManager::StopLoggingAllocations()
{
    m_LogAllocations = false;
}

// Appends to str and keeps what it already holds; the label is not used.
void PrintShortMemoryStats(std::string& str, MemLabelId)
{
    WriteMemoryOverview(GetMemoryManager(), [&](const char* text) { str += text; });
}

// False means either that the label has no allocator or that its check failed.
bool ValidateAllocatorIntegrity(MemLabelId label)
{
    BaseAllocator* alloc = GetMemoryManager().GetAllocator(label);
    return alloc ? alloc->CheckIntegrity() : false;
}

size_t GetUsedHeapSize()
{
    return GetMemoryManager().GetTotalAllocatedMemory();
}

void OutOfMemoryError(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    // Writing the report allocates: a failure inside it must not report again.
    if (t_WritingOutOfMemoryReport)
        return;
    t_WritingOutOfMemoryReport = true;

    static char s_EmergencyText[1024];
    const size_t kReportCapacity = 30720;
    // Asks for null on failure, as this request may fail for the same reason as the one being
    // reported. The static text then takes over, and its 1024 bytes cut a long report short.
    char* buffer = static_cast<char*>(GetMemoryManager().Allocate(kReportCapacity, 16, kMemTempAlloc, kAllocReturnNullOnFailure, "", __LINE__));
    ReportText text = {buffer ? buffer : s_EmergencyText, 0, buffer ? kReportCapacity : sizeof(s_EmergencyText)};
    text.data[0] = 0;

    text.Append("Could not allocate memory: System out of memory!\n");
    text.AppendFormat("Trying to allocate: %zuB with %d alignment. MemoryLabel: %s\n", size, int(align), GetMemLabelName(label));
    text.AppendFormat("Allocation happend at: Line:%d in %s\n", line, file ? file : "");
    WriteMemoryOverview(GetMemoryManager(), [&](const char* line) { text.Append(line); });

    // The report goes in as an argument, so a percent sign in a name is not read as a format.
    printf_console("%s", text.data);
    DebugStringToFile(text.data, 0, LogSourceFile(__FILE__), __LINE__, kLogError | kLogFatal | kLogSevere, 0);

    // The static text did not come from an allocator and must not be freed.
    if (buffer)
        GetMemoryManager().Deallocate(buffer, kMemTempAlloc);
    t_WritingOutOfMemoryReport = false;
}
