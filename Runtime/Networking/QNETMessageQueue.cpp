/*
 * Passes pointers between two threads without locks, and builds on that a bus that lends out
 * fixed-size elements. The producer acquires an element, fills it and pushes it onto the forward
 * queue; the consumer pops it and hands it back through a return queue, from which the next
 * acquire takes it. Each queue supports one pushing and one popping thread, and the two roles swap
 * on the return queue. Only the producer's methods allocate from or deallocate to the pool.
 */
#include "Runtime/Networking/QNETMessageQueue.h"

#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace QNET
{
    MessageQueue::MessageQueue()
        : m_Count(0)
    {
        // The list always holds at least this dummy node, so Push has a node to link after and Pop
        // never has to handle a null divider.
        Node* dummy = static_cast<Node*>(ORLIM_MALLOC(kMemQnet, sizeof(Node)));
        new (dummy) Node();
        dummy->next.store(nullptr, std::memory_order_relaxed);
        dummy->value = nullptr;
        m_First = dummy;
        m_Divider.store(dummy, std::memory_order_relaxed);
        m_Last.store(dummy, std::memory_order_relaxed);
    }

    MessageQueue::~MessageQueue()
    {
        // Frees consumed and pending nodes alike, but not the values they point to. Both threads
        // must have stopped using the queue.
        Node* node = m_First;
        while (node != nullptr)
        {
            Node* next = node->next.load(std::memory_order_relaxed);
            node->~Node();
            ORLIM_FREE(kMemQnet, node);
            node = next;
        }
    }

    MessageQueue::Node* MessageQueue::TakeNode(void* value)
    {
        Node* node;
        // Nodes before the divider have been consumed and belong to the producer again.
        if (m_First != m_Divider.load(std::memory_order_acquire))
        {
            // The first node differs from the divider, so it has a successor and the list cannot
            // become empty here.
            node = m_First;
            m_First = node->next.load(std::memory_order_relaxed);
        }
        else
        {
            node = static_cast<Node*>(ORLIM_MALLOC_NULL(kMemQnet, sizeof(Node)));
            if (node == nullptr)
                return nullptr;
            new (node) Node();
        }
        node->next.store(nullptr, std::memory_order_relaxed);
        node->value = value;
        return node;
    }

    bool MessageQueue::Push(void* value)
    {
        Node* node = TakeNode(value);
        if (node == nullptr)
            return false;
        Node* last = m_Last.load(std::memory_order_relaxed);
        // The release store publishes the node's value together with the link, pairing with the
        // acquire load in Pop. Until then a failed Push has changed nothing the consumer can see.
        last->next.store(node, std::memory_order_release);
        m_Last.store(node, std::memory_order_relaxed);
        m_Count.fetch_add(1, std::memory_order_release);
        return true;
    }

    bool MessageQueue::Pop(void** value)
    {
        Node* divider = m_Divider.load(std::memory_order_relaxed);
        Node* next = divider->next.load(std::memory_order_acquire);
        if (next == nullptr)
            return false;
        *value = next->value;
        m_Count.fetch_sub(1, std::memory_order_release);
        // The popped node becomes the new dummy, while the old divider passes to the producer for
        // reuse. Pop must not touch the old one after this store.
        m_Divider.store(next, std::memory_order_release);
        return true;
    }

    // The element size is rounded up to a multiple of 16: 20 becomes 35, then 32 once the low bits
    // are masked off.
    InterThreadCommunicationBus::InterThreadCommunicationBus(const char* name, size_t elementSize, int elementsPerBlock, uint32_t limit)
        : m_Name(name), m_ElementSize((elementSize + 15) & ~size_t(15)), m_Limit(limit)
    {
        m_Pool = ORLIM_NEW(MemoryPool, kMemQnet)(false, name, static_cast<int>(m_ElementSize),
                                                  static_cast<int>(m_ElementSize) * elementsPerBlock, kMemQnet);
    }

    InterThreadCommunicationBus::~InterThreadCommunicationBus()
    {
        // Elements still queued belong to the pool; freeing it frees them all.
        ORLIM_DELETE(m_Pool, kMemQnet);
    }

    void* InterThreadCommunicationBus::ProducerForceAcquire()
    {
        // Returned elements are preferred, so the pool is used only when the return queue is
        // empty. The limit is not checked here.
        void* element = nullptr;
        if (!m_Return.Pop(&element))
            element = m_Pool->Allocate();
        if (element != nullptr)
            m_InUse.fetch_add(1, std::memory_order_acq_rel);
        return element;
    }

    bool InterThreadCommunicationBus::ProducerPush(void* element)
    {
        return m_Forward.Push(element);
    }

    void* InterThreadCommunicationBus::ConsumerPop()
    {
        void* element = nullptr;
        return m_Forward.Pop(&element) ? element : nullptr;
    }

    void InterThreadCommunicationBus::ConsumerRecycle(void* element)
    {
        if (element == nullptr)
            return;
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        m_Return.Push(element);
    }

    NetBuffer* InterThreadCommunicationBus::AcquireBuffer()
    {
        void* memory = ProducerForceAcquire();
        if (memory == nullptr)
            return nullptr;
        // A recycled element still holds its previous contents, so the header is constructed anew
        // on each acquire.
        NetBuffer* buffer = new (memory) NetBuffer();
        buffer->refCount.store(1, std::memory_order_relaxed);
        // Capacity is a 16-bit field: without the clamp, a payload of 65536 would be stored as 0.
        buffer->capacity = static_cast<uint16_t>(GetPayloadCapacity() > 65535 ? 65535 : GetPayloadCapacity());
        buffer->length = 0;
        buffer->addressLength = 0;
        return buffer;
    }

    void InterThreadCommunicationBus::ConsumerRelease(NetBuffer* buffer)
    {
        // fetch_sub yields the count before the decrement, so with two references the calls see 2,
        // then 1, and only the second recycles.
        if (buffer != nullptr && buffer->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ConsumerRecycle(buffer);
    }
}

namespace QNET
{
    void InterThreadCommunicationBus::ProducerRelease(NetBuffer* buffer)
    {
        if (buffer != nullptr && buffer->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ProducerRecycle(buffer);
    }

    void InterThreadCommunicationBus::ProducerRecycle(void* element)
    {
        if (element == nullptr)
            return;
        m_InUse.fetch_sub(1, std::memory_order_acq_rel);
        // Goes straight to the pool, because pushing to the return queue from this side would give
        // that queue a second pushing thread.
        m_Pool->Deallocate(element);
    }
}
