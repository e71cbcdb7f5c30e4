#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include <emmintrin.h>
#include "Runtime/Utilities/Sanitizers.h"
#if defined(ORLIM_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace
{
// The link of a node read before the swap that takes it: another thread may have taken
// the node meanwhile and be writing it as its own memory. The tag then fails the swap
// and the value is dropped; the race checker is not shown this one read.
#if defined(ORLIM_THREAD_SANITIZER)
__attribute__((no_sanitize_thread, noinline))
#endif
AtomicNode* SpeculativeNext(const AtomicNode* node)
{
    return __atomic_load_n(&node->_next, __ATOMIC_ACQUIRE);
}

#if defined(ORLIM_THREAD_SANITIZER)
__attribute__((no_sanitize_thread, noinline))
#endif
void* SpeculativePayload(const AtomicNode* node, int i)
{
    return __atomic_load_n(&node->data[i], __ATOMIC_RELAXED);
}
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicPointerTag current = AtomicLoadPair(&m_Top);
    AtomicPointerTag desired;
    desired.pointer = first;
    do
    {
        __atomic_store_n(&last->_next, (AtomicNode*)current.pointer, __ATOMIC_RELAXED);
        desired.tag = current.tag + 1;
    }
    while (!AtomicCompareExchange16(&m_Top, current, desired));
}

AtomicNode* AtomicStack::Pop()
{
    AtomicPointerTag current = AtomicLoadPair(&m_Top);
    AtomicPointerTag desired;
    do
    {
        if (current.pointer == nullptr)
            return nullptr;
        desired.pointer = SpeculativeNext((AtomicNode*)current.pointer);
        desired.tag = current.tag + 1;
    }
    while (!AtomicCompareExchange16(&m_Top, current, desired));
    return (AtomicNode*)current.pointer;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicPointerTag current = AtomicLoadPair(&m_Top);
    AtomicPointerTag desired;
    desired.pointer = nullptr;
    do
    {
        if (current.pointer == nullptr)
            return nullptr;
        desired.tag = current.tag + 1;
    }
    while (!AtomicCompareExchange16(&m_Top, current, desired));
    return (AtomicNode*)current.pointer;
}

AtomicQueue::AtomicQueue(AtomicNode* dummy)
{
    dummy->_next = nullptr;
    m_Head.pointer = dummy;
    m_Head.tag = 0;
    m_Tail = dummy;
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    __atomic_store_n(&last->_next, (AtomicNode*)nullptr, __ATOMIC_RELAXED);
#if defined(ORLIM_THREAD_SANITIZER)
    __tsan_release(this);
#endif
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    // Until this store the chain is invisible to readers; they see an empty queue.
    __atomic_store_n(&previous->_next, first, __ATOMIC_RELEASE);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicPointerTag current = AtomicLoadPair(&m_Head);
    AtomicPointerTag desired;
    void* payload[3];
    do
    {
        AtomicNode* next = SpeculativeNext((AtomicNode*)current.pointer);
        if (next == nullptr)
            return nullptr;
        for (int i = 0; i < 3; ++i)
            payload[i] = SpeculativePayload(next, i);
        desired.pointer = next;
        desired.tag = current.tag + 1;
    }
    while (!AtomicCompareExchange16(&m_Head, current, desired));

    AtomicNode* node = (AtomicNode*)current.pointer;
#if defined(ORLIM_THREAD_SANITIZER)
    // The speculative link read ordered every enqueuer's stores before ours; the checker
    // is told so here.
    __tsan_acquire(this);
#endif
    // A late reader of this node's payload fails its swap; the stores only need to be atomic.
    for (int i = 0; i < 3; ++i)
        __atomic_store_n(&node->data[i], payload[i], __ATOMIC_RELAXED);
    return node;
}

bool AtomicQueue::IsEmpty() const
{
    // A hint: the head may be dequeued and reused between the two reads.
    AtomicNode* head = (AtomicNode*)__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE);
    return SpeculativeNext(head) == nullptr;
}

void* AtomicQueue::PeekFront() const
{
    AtomicNode* head = (AtomicNode*)__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE);
    AtomicNode* next = SpeculativeNext(head);
    return next != nullptr ? SpeculativePayload(next, 0) : nullptr;
}

#if defined(ORLIM_THREAD_SANITIZER)
__attribute__((no_sanitize_thread, noinline))
#endif
uint64_t AtomicList::SpeculativeTag() const
{
    return __atomic_load_n(&m_Top.tag, __ATOMIC_ACQUIRE);
}

void AtomicList::Reset(AtomicNode* head, uint64_t tag)
{
#if defined(ORLIM_THREAD_SANITIZER)
    const unsigned __int128 value = (unsigned __int128)tag << 64 | (uintptr_t)head;
    __atomic_store_n(reinterpret_cast<unsigned __int128*>(&m_Top), value, __ATOMIC_SEQ_CST);
#else
    // An aligned 16-byte vector store is single-copy atomic on processors with AVX.
    // Stores are not reordered with earlier stores on x86, so the compiler barriers
    // make it a release; no full fence after it: the writer need not wait for the
    // store to reach the thread that polls the tag.
    __m128i value = _mm_set_epi64x((long long)tag, (long long)(intptr_t)head);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    _mm_store_si128((__m128i*)&m_Top, value);
    __atomic_signal_fence(__ATOMIC_SEQ_CST);
#endif
}

AtomicNode* AtomicList::Clear(AtomicNode* head, uint64_t tag)
{
    AtomicPointerTag expected = {head, tag};
    AtomicPointerTag desired = {nullptr, tag + 1};
    return AtomicCompareExchange16(&m_Top, expected, desired) ? head : nullptr;
}

AtomicStack* CreateAtomicStack()
{
    return ORLIM_NEW(AtomicStack, kMemThread)();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    ORLIM_DELETE(stack, kMemThread);
}

AtomicQueue* CreateAtomicQueue()
{
    AtomicNode* dummy = ORLIM_NEW(AtomicNode, kMemThread)();
    return ORLIM_NEW(AtomicQueue, kMemThread)(dummy);
}

void DestroyAtomicQueue(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    AtomicNode* dummy = queue->GetTailNode();
    ORLIM_DELETE(dummy, kMemThread);
    ORLIM_DELETE(queue, kMemThread);
}
