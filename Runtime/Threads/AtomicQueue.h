#pragma once

// Lock-free stack, queue and tagged list head. Each pairs a pointer with a 64-bit
// tag in one 16-byte word changed only by a 16-byte compare-and-swap; every change
// moves the tag, so a node popped and pushed back between a thread's read and its
// swap makes the swap fail.

#include <cstdint>
#include <sched.h>
#include "Runtime/Utilities/Sanitizers.h"

struct alignas(16) AtomicPointerTag
{
    void* pointer;
    uint64_t tag;
};

// Compare-and-swap of the pair; on failure `expected` receives the current value.
inline bool AtomicCompareExchange16(AtomicPointerTag* target, AtomicPointerTag& expected, const AtomicPointerTag& desired)
{
#if defined(ORLIM_THREAD_SANITIZER)
    // The race checker sees only the compiler's atomics, not the instruction written out.
    unsigned __int128 current = (unsigned __int128)expected.tag << 64 | (uintptr_t)expected.pointer;
    const unsigned __int128 wanted = (unsigned __int128)desired.tag << 64 | (uintptr_t)desired.pointer;
    const bool swapped = __atomic_compare_exchange_n(reinterpret_cast<unsigned __int128*>(target), &current, wanted, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    expected.pointer = (void*)(uintptr_t)current;
    expected.tag = (uint64_t)(current >> 64);
    return swapped;
#else
    bool swapped;
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(swapped), "+m"(*target), "+a"(expected.pointer), "+d"(expected.tag)
                         : "b"(desired.pointer), "c"(desired.tag)
                         : "memory");
    return swapped;
#endif
}

// Two plain reads: only a hint that the following compare-and-swap validates.
inline AtomicPointerTag AtomicLoadPair(const AtomicPointerTag* source)
{
    AtomicPointerTag value;
#if defined(ORLIM_THREAD_SANITIZER)
    // One 16-byte read: the race checker pairs an atomic only with atomics at the same
    // address, and the pair is written whole.
    const unsigned __int128 whole = __atomic_load_n(reinterpret_cast<unsigned __int128*>(const_cast<AtomicPointerTag*>(source)), __ATOMIC_ACQUIRE);
    value.pointer = (void*)(uintptr_t)whole;
    value.tag = (uint64_t)(whole >> 64);
#else
    value.tag = __atomic_load_n(&source->tag, __ATOMIC_ACQUIRE);
    value.pointer = __atomic_load_n(&source->pointer, __ATOMIC_ACQUIRE);
#endif
    return value;
}

// One processor pause, for spin loops.
inline void AtomicRelax()
{
    __builtin_ia32_pause();
}

// Busy waiting that gives the processor away once it has spun a while: on a
// loaded machine the thread being waited for may need the processor we spin on.
// It first spins for some tens of microseconds (a pause is ~15 ns), then yields
// once every 64 pauses: a yield on a busy machine hands the processor to another
// process for a whole time slice, and a waiter that is not running when its
// dependency finishes holds up everything that depends on its own job.
class SpinBackoff
{
public:
    void Wait()
    {
        if (++m_Spins < kSpinsBeforeYield || (m_Spins & (kSpinsBetweenYields - 1)) != 0)
            AtomicRelax();
        else
            sched_yield();
    }

private:
    enum { kSpinsBeforeYield = 4096, kSpinsBetweenYields = 64 };
    int m_Spins = 0;
};

struct AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    // A plain store in effect; atomic because a thread that lost a swap may still read the link.
    void SetNext(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELAXED); }
    // Sets the link and returns the previous one.
    AtomicNode* Link(AtomicNode* next) { return __atomic_exchange_n(&_next, next, __ATOMIC_ACQ_REL); }
};

class alignas(16) AtomicStack
{
public:
    AtomicStack() : m_Top{nullptr, 0} {}

    void Push(AtomicNode* node) { PushAll(node, node); }
    // Pushes the chain first...last, already linked, in one operation.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    AtomicNode* PopAll();
    bool IsEmpty() const { return __atomic_load_n(&m_Top.pointer, __ATOMIC_ACQUIRE) == nullptr; }

private:
    AtomicPointerTag m_Top;
};

// Multi-producer, multi-consumer queue that always holds one dummy node at its
// head. Dequeue hands back the former dummy carrying the payload of the node that
// was enqueued; that node becomes the new dummy. Users identify items by payload.
// The tail lies on a cache line of its own: enqueuing threads would otherwise take
// the head's line away from every thread that dequeues or looks for work.
class alignas(64) AtomicQueue
{
public:
    explicit AtomicQueue(AtomicNode* dummy);

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Dequeue();
    bool IsEmpty() const;
    // The first payload word of the item at the head, null when empty. A hint: the item
    // may be dequeued and its node reused meanwhile.
    void* PeekFront() const;

    AtomicNode* GetTailNode() const { return __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE); }

private:
    AtomicPointerTag m_Head;
    alignas(64) AtomicNode* m_Tail;
};

class alignas(16) AtomicList
{
public:
    void Init() { m_Top.pointer = nullptr; m_Top.tag = 0; }
#if defined(ORLIM_THREAD_SANITIZER)
    uint64_t Tag() const { return AtomicLoadPair(&m_Top).tag; }
#else
    uint64_t Tag() const { return __atomic_load_n(&m_Top.tag, __ATOMIC_ACQUIRE); }
#endif
    AtomicNode* Peek() const { return (AtomicNode*)__atomic_load_n(&m_Top.pointer, __ATOMIC_ACQUIRE); }
    // The tag of a list reached only through a hint (a peek at a queue): it may belong to
    // a record being reused; the value is a hint as well.
    uint64_t SpeculativeTag() const;
    AtomicNode* Load(uint64_t& tag) const
    {
        AtomicPointerTag value = AtomicLoadPair(&m_Top);
        tag = value.tag;
        return (AtomicNode*)value.pointer;
    }
    // Plain stores, for a list no other thread can take yet: a waiter holding an old
    // ID reads only the tag, which stays the same.
    void Prepare(AtomicNode* head, uint64_t tag)
    {
#if defined(ORLIM_THREAD_SANITIZER)
        Reset(head, tag);
#else
        __atomic_store_n(&m_Top.pointer, (void*)head, __ATOMIC_RELAXED);
        __atomic_store_n(&m_Top.tag, tag, __ATOMIC_RELAXED);
#endif
    }
    // Stores (null, tag) as one 16-byte write.
    void Touch(uint64_t tag) { Reset(nullptr, tag); }
    void Reset(AtomicNode* head, uint64_t tag);
    // Swaps (head, tag) for (null, tag + 1); the head on success, else null.
    AtomicNode* Clear(AtomicNode* head, uint64_t tag);

    static void Relax() { AtomicRelax(); }

private:
    AtomicPointerTag m_Top;
};

AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
AtomicQueue* CreateAtomicQueue();
// The queue must be empty: frees its dummy node and the queue.
void DestroyAtomicQueue(AtomicQueue* queue);
