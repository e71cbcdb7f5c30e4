#pragma once

// A pointer inside a position-independent blob: the signed distance from the
// offset field itself to the target (0 is null), then a slot that receives the
// resolved address for debuggers and is never read. A blob holding only these
// stays valid when it is copied or mapped as one block.

#include <cstddef>
#include <cstdint>

template<class T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0), m_DebugPtr(nullptr) {}

    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&m_Offset) + static_cast<uintptr_t>(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target != nullptr ? static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(&m_Offset)) : 0;
        m_DebugPtr = target;
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t index) const { return Get()[index]; }
    void SetDebugPtr(T* target) { m_DebugPtr = target; }

private:
    // Copying would keep the distance and so point elsewhere.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    int64_t m_Offset;
    T* m_DebugPtr;
};

template<class T> struct IsOffsetPtr { static constexpr bool value = false; };
template<class T> struct IsOffsetPtr<OffsetPtr<T> > { static constexpr bool value = true; };
