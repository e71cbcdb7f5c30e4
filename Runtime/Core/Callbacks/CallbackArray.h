#pragma once

// A fixed list of plain callback functions. A null entry is free; a full list
// drops further registrations without a message.

template<class... Args>
class CallbackArray
{
public:
    typedef void (*FunctionType)(Args...);
    enum { kMaxCallbacks = 24 };

    constexpr CallbackArray() : m_Callbacks{} {}

    // The same function may be registered more than once and is then called once per entry.
    void Register(FunctionType callback)
    {
        for (FunctionType& slot : m_Callbacks)
        {
            if (slot == nullptr)
            {
                slot = callback;
                return;
            }
        }
    }

    void Unregister(FunctionType callback)
    {
        for (FunctionType& slot : m_Callbacks)
        {
            if (slot == callback)
                slot = nullptr;
        }
    }

    // Entries are read at each step, so a callback may unregister itself while the list runs.
    void Invoke(Args... args) const
    {
        for (int i = 0; i < kMaxCallbacks; ++i)
        {
            if (m_Callbacks[i] != nullptr)
                m_Callbacks[i](args...);
        }
    }

private:
    FunctionType m_Callbacks[kMaxCallbacks];
};
