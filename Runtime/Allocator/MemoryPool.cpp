/*
 * Cuts bubbles taken from the memory manager into equal elements and chains the free ones through
 * their own first bytes. Allocation pops the head of that chain and fetches a new bubble only when
 * it is empty; deallocation pushes the element back. Bubbles in use are released only together,
 * not as their elements are freed. A separate process-wide list owns the registered pools.
 */
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cstdio>
#include <cstring>

namespace
{
// The pools registered for container element sizes, released at runtime clean-up.
struct MemoryPoolRegistry
{
    MemoryPool** pools;
    size_t size;
    size_t capacity;
};

MemoryPoolRegistry* s_MemoryPools = nullptr;

// Appends to a growable pointer array whose capacity doubles, starting at 1.
bool AppendPointer(void**& array, size_t& size, size_t& capacity, void* value, MemLabelId label)
{
    if (size == capacity)
    {
        // Capacities run 1, 2, 4, 8. The array and its counters change only once the new memory is
        // there, so a false result leaves the list as it was.
        size_t newCapacity = capacity ? capacity * 2 : 1;
        void** grown = static_cast<void**>(realloc_internal(array, newCapacity * sizeof(void*), alignof(void*), label, 0, "", __LINE__));
        if (!grown)
            return false;
        array = grown;
        capacity = newCapacity;
    }
    array[size++] = value;
    return true;
}
}

// The element size is raised to that of a pointer because a free element stores the link to the
// next. With blockSize 48 and allocatedSize 5000 a bubble is rounded up to 8192 bytes and holds
// 170 elements, with 32 bytes left over. Elements are packed at the block size, so the alignment
// holds for all of them only if the block size is a multiple of it.
MemoryPool::MemoryPool(bool, const char*, int blockSize, int allocatedSize, MemLabelId label, int alignment)
    : m_BlockSize(blockSize < int(sizeof(void*)) ? int(sizeof(void*)) : blockSize)
    , m_BubbleSize((allocatedSize + 4095) & ~4095)
    , m_BlocksPerBubble(0)
    , m_Bubbles(nullptr)
    , m_BubbleCount(0)
    , m_BubbleCapacity(0)
    , m_HeadOfFreeList(nullptr)
    , m_AllocateMemoryAutomatically(true)
    , m_Alignment(alignment)
    , m_AllocLabel(label)
{
    // A bubble holds at least one element: a pool of none would hand out nothing and divide
    // by zero when preallocating.
    if (m_BubbleSize < m_BlockSize)
        m_BubbleSize = (m_BlockSize + 4095) & ~4095;
    m_BlocksPerBubble = m_BubbleSize / m_BlockSize;
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void* MemoryPool::Allocate()
{
    return Allocate(size_t(m_BlockSize));
}

void* MemoryPool::Allocate(size_t amount)
{
    if (amount > size_t(m_BlockSize))
    {
        char text[128];
        snprintf(text, sizeof(text), "requested larger amount than block size! requested: %d, blocksize: %d", int(amount), m_BlockSize);
        DebugStringToFile(text, 0, LogSourceFile(__FILE__), __LINE__, kLogError);
        return nullptr;
    }
    if (!m_HeadOfFreeList)
        AllocNewBubble();
    // Still null here if growing is switched off or memory ran out.
    void* element = m_HeadOfFreeList;
    if (element)
        m_HeadOfFreeList = *static_cast<void**>(element);
    return element;
}

// The element must come from this pool and be freed once: pushing it twice would make the chain
// loop.
void MemoryPool::Deallocate(void* ptr)
{
    if (!ptr)
        return;
    *static_cast<void**>(ptr) = m_HeadOfFreeList;
    m_HeadOfFreeList = ptr;
}

void MemoryPool::AllocNewBubble()
{
    if (!m_AllocateMemoryAutomatically || m_BlocksPerBubble == 0)
        return;

    char* bubble = static_cast<char*>(malloc_internal(size_t(m_BubbleSize), size_t(m_Alignment), m_AllocLabel, 0, "", __LINE__));
    // A bubble that cannot be recorded is given back, since FreeBubbles finds bubbles only through
    // this array.
    if (!bubble || !AppendPointer(m_Bubbles, m_BubbleCount, m_BubbleCapacity, bubble, m_AllocLabel))
    {
        free_alloc_internal(bubble, m_AllocLabel);
        DebugStringToFile("out of memory!", 0, LogSourceFile(__FILE__), __LINE__, kLogError);
        return;
    }

    // Chain the elements in address order in front of the current free list.
    for (int i = 0; i < m_BlocksPerBubble - 1; ++i)
        *reinterpret_cast<void**>(bubble + size_t(i) * size_t(m_BlockSize)) = bubble + size_t(i + 1) * size_t(m_BlockSize);
    *reinterpret_cast<void**>(bubble + size_t(m_BlocksPerBubble - 1) * size_t(m_BlockSize)) = m_HeadOfFreeList;
    m_HeadOfFreeList = bubble;
}

void MemoryPool::PreallocateMemory(int size)
{
    bool grow = m_AllocateMemoryAutomatically;
    m_AllocateMemoryAutomatically = true;
    // The size is in bytes and one bubble is always added: with 170 elements of 48 bytes (8160
    // bytes), 8159 gives one bubble and 8160 gives two.
    int bubbles = size / (m_BlockSize * m_BlocksPerBubble) + 1;
    for (int i = 0; i < bubbles; ++i)
        AllocNewBubble();
    m_AllocateMemoryAutomatically = grow;
}

void MemoryPool::Reset()
{
    m_HeadOfFreeList = nullptr;
}

// Leaves the free list pointing into released memory, so a caller that keeps the pool must clear
// it, as DeallocateAll does.
void MemoryPool::FreeBubbles()
{
    for (size_t i = 0; i < m_BubbleCount; ++i)
        free_alloc_internal(m_Bubbles[i], m_AllocLabel);
    free_alloc_internal(m_Bubbles, m_AllocLabel);
    m_Bubbles = nullptr;
    m_BubbleCount = 0;
    m_BubbleCapacity = 0;
}

void MemoryPool::DeallocateAll()
{
    FreeBubbles();
    m_HeadOfFreeList = nullptr;
}

void MemoryPool::RegisterStaticMemoryPool(MemoryPool* pool)
{
    // Pools may register before the start-up registry has created the list.
    if (!s_MemoryPools)
        StaticInitialize();
    void** pools = reinterpret_cast<void**>(s_MemoryPools->pools);
    AppendPointer(pools, s_MemoryPools->size, s_MemoryPools->capacity, pool, kMemPoolAlloc);
    // Growing may have moved the array, so the local copy is written back.
    s_MemoryPools->pools = reinterpret_cast<MemoryPool**>(pools);
}

static RegisterRuntimeInitializeAndCleanup s_MemoryPoolCallbacks(MemoryPool::StaticInitialize, MemoryPool::StaticDestroy, 0);

void MemoryPool::StaticInitialize(void*)
{
    if (s_MemoryPools)
        return;
    s_MemoryPools = static_cast<MemoryPoolRegistry*>(malloc_internal(sizeof(MemoryPoolRegistry), 16, kMemPoolAlloc, 0, "", __LINE__));
    *s_MemoryPools = MemoryPoolRegistry{nullptr, 0, 0};
}

void MemoryPool::StaticDestroy(void*)
{
    if (!s_MemoryPools)
        return;
    for (size_t i = 0; i < s_MemoryPools->size; ++i)
    {
        MemoryPool* pool = s_MemoryPools->pools[i];
        // The pool's memory is freed without running its destructor, so its bubbles go first. A
        // registered pool must therefore be allocated under kMemPoolAlloc and not freed elsewhere.
        pool->FreeBubbles();
        free_alloc_internal(pool, kMemPoolAlloc);
    }
    free_alloc_internal(s_MemoryPools->pools, kMemPoolAlloc);
    free_alloc_internal(s_MemoryPools, kMemPoolAlloc);
    s_MemoryPools = nullptr;
}

void memset32(void* dst, uint32_t value, size_t bytes)
{
    // Copying bytewise lets the destination have any alignment. For 10 bytes, two whole words are
    // written, then the first 2 bytes of the value.
    unsigned char* out = static_cast<unsigned char*>(dst);
    size_t words = bytes / 4;
    for (size_t i = 0; i < words; ++i)
        memcpy(out + i * 4, &value, 4);
    memcpy(out + words * 4, &value, bytes & 3);
}
