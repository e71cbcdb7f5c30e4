#pragma once

// A block shared between threads and freed by whoever drops the last reference.
// The count starts at 1 (the creator's reference) and changes only through atomic
// full-barrier additions. Create one with ORLIM_NEW under the label it is given.

#include <atomic>
#include "Runtime/Allocator/MemoryMacros.h"

class ThreadSharedObject
{
public:
    explicit ThreadSharedObject(MemLabelId label) : m_RefCount(1), m_Label(label) {}
    virtual ~ThreadSharedObject() {}

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_seq_cst); }
    void Release() const
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
            return;
        ThreadSharedObject* self = const_cast<ThreadSharedObject*>(this);
        MemLabelId label = m_Label;
        void* block = dynamic_cast<void*>(self);
        self->~ThreadSharedObject();
        ORLIM_FREE(label, block);
    }

    int GetRefCount() const { return m_RefCount.load(std::memory_order_seq_cst); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    ThreadSharedObject(const ThreadSharedObject&) = delete;
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;

    mutable std::atomic<int> m_RefCount;
    MemLabelId m_Label;
};
