#pragma once

// Lock-free hand-over between the main thread and the transport's network thread:
// a single-producer single-consumer queue of pointers, and pooled buses of
// fixed-size elements built on two of them. Ownership moves with the elements.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

class MemoryPool;

namespace QNET
{
    class MessageQueue
    {
    public:
        MessageQueue();
        ~MessageQueue();

        // Producer side. Fails only when a node cannot be allocated.
        bool Push(void* value);
        // Consumer side: false when nothing is queued.
        bool Pop(void** value);
        uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

    private:
        struct Node
        {
            std::atomic<Node*> next;
            void* value;
        };
        Node* TakeNode(void* value);

        Node* m_First;                    // producer: oldest node, recycled once the consumer passed it
        std::atomic<Node*> m_Divider;     // consumer: last node taken
        std::atomic<Node*> m_Last;        // producer: newest node
        std::atomic<uint32_t> m_Count;
    };

    // A datagram or message payload that crosses threads; released when its last
    // reference is dropped.
    struct NetBuffer
    {
        std::atomic<int32_t> refCount;
        uint16_t capacity;
        uint16_t length;
        socklen_t addressLength;
        sockaddr_storage address;
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };

    class InterThreadCommunicationBus
    {
    public:
        // elementSize: bytes of one element; buffers add their payload capacity.
        InterThreadCommunicationBus(const char* name, size_t elementSize, int elementsPerBlock, uint32_t limit);
        ~InterThreadCommunicationBus();

        // Producer: an element from the return queue, else a new one from the pool; null when the pool cannot grow.
        void* ProducerForceAcquire();
        bool ProducerPush(void* element);
        // Consumer: the next element queued forward, or null.
        void* ConsumerPop();
        // Either side that ends an element's use gives it back.
        void ConsumerRecycle(void* element);

        // Buffers: a new one with one reference.
        NetBuffer* AcquireBuffer();
        void AddReference(NetBuffer* buffer) { buffer->refCount.fetch_add(1, std::memory_order_relaxed); }
        // Drops one reference; the last returns the buffer to the bus. Each side
        // releases through its own call, so the pool and the return queue keep
        // one thread each.
        void ConsumerRelease(NetBuffer* buffer);
        void ProducerRelease(NetBuffer* buffer);
        // An element the producer took and never handed over.
        void ProducerRecycle(void* element);

        uint32_t GetCount() const { return m_Forward.GetCount(); }
        // Elements taken and not yet given back, wherever they are.
        uint32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }
        uint32_t GetLimit() const { return m_Limit; }
        // Callers refuse to take an element while more than the limit wait.
        bool IsOverLimit() const { return GetCount() > m_Limit; }
        const char* GetName() const { return m_Name; }
        size_t GetPayloadCapacity() const { return m_ElementSize - sizeof(NetBuffer); }

    private:
        const char* m_Name;
        size_t m_ElementSize;
        uint32_t m_Limit;
        MemoryPool* m_Pool;
        MessageQueue m_Forward;
        MessageQueue m_Return;
        std::atomic<uint32_t> m_InUse{0};
    };
}
