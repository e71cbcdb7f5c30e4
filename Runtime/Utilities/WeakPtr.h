#pragma once

// Weak pointers: a target shares a block holding its address with every weak
// pointer to it; when the target dies it clears the address, so weak pointers on
// any thread see null instead of a dangling pointer. The block lives until the
// target and every weak pointer have let go of it.

#include <atomic>
#include "Runtime/Threads/ThreadSharedObject.h"

class WeakPtrSharedData : public ThreadSharedObject
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : ThreadSharedObject(label) {}
    virtual void* GetRawPtr() const = 0;
};

template<class T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(T* target, MemLabelId label) : WeakPtrSharedData(label), m_Target(target) {}

        // The target's block, holding the target's own reference.
        static SharedData* Create(T* target, MemLabelId label) { return ORLIM_NEW(SharedData, label)(target, label); }
        // Called once by the dying target: clears the address and drops its reference.
        void TargetDied()
        {
            m_Target.store(nullptr, std::memory_order_seq_cst);
            Release();
        }

        void* GetRawPtr() const override { return m_Target.load(std::memory_order_seq_cst); }

    private:
        std::atomic<T*> m_Target;
    };

    WeakPtr() : m_Data(nullptr) {}
    explicit WeakPtr(SharedData* data) : m_Data(data) { Retain(); }
    WeakPtr(const WeakPtr& other) : m_Data(other.m_Data) { Retain(); }
    WeakPtr(WeakPtr&& other) noexcept : m_Data(other.m_Data) { other.m_Data = nullptr; }
    ~WeakPtr() { Drop(); }

    WeakPtr& operator=(const WeakPtr& other)
    {
        if (m_Data != other.m_Data)
        {
            SharedData* previous = m_Data;
            m_Data = other.m_Data;
            Retain();
            if (previous != nullptr)
                previous->Release();
        }
        return *this;
    }
    WeakPtr& operator=(WeakPtr&& other) noexcept
    {
        if (this != &other)
        {
            Drop();
            m_Data = other.m_Data;
            other.m_Data = nullptr;
        }
        return *this;
    }

    // Null once the target is gone.
    T* Get() const { return m_Data != nullptr ? static_cast<T*>(m_Data->GetRawPtr()) : nullptr; }
    bool IsNull() const { return Get() == nullptr; }
    void Reset() { Drop(); }

private:
    void Retain()
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    void Drop()
    {
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = nullptr;
    }

    SharedData* m_Data;
};
