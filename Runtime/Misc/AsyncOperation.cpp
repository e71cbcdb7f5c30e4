/*
 * Frees an operation with its last reference and holds the coroutine that waits on it. A
 * registered callback ends through either the invoke or the clean-up path, and both null
 * m_CoroutineCallback, so a later call of either does nothing.
 */
#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/AllocatorLabels.h"

// fetch_sub returns the count from before the decrement, so 1 means that this call dropped the
// last reference.
void AsyncOperation::Release()
{
    // Operations are made with ORLIM_NEW under the serialization label.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
    {
        AsyncOperation* self = this;
        ORLIM_DELETE(self, kMemSerialization);
    }
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, Object* owner, void* userData, CoroutineCleanup* cleanup)
{
    m_CoroutineCallback = callback;
    // Kept as an ID, not a pointer, so an owner destroyed before completion is noticed when the
    // callback is due.
    m_CoroutineOwnerInstanceID = owner != nullptr ? owner->GetInstanceID() : 0;
    m_CoroutineData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    if (m_CoroutineOwnerInstanceID != 0)
    {
        Object* owner = Object::IDToPointer(m_CoroutineOwnerInstanceID);
        if (owner == nullptr)
            owner = ReadObjectFromPersistentManager(m_CoroutineOwnerInstanceID);
        // An owner that went away skips the callback, never the clean-up.
        if (owner != nullptr)
            m_CoroutineCallback(owner, m_CoroutineData);
    }
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineData);
    m_CoroutineCallback = nullptr;
}

void AsyncOperation::CleanupCoroutine()
{
    if (m_CoroutineCallback == nullptr)
        return;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineData);
    m_CoroutineCallback = nullptr;
}
