#pragma once

#include <pthread.h>

// A pointer-sized value per thread over one thread-specific key. A thread that
// never set it reads null.
class ThreadSpecificValue
{
public:
    ThreadSpecificValue();
    ~ThreadSpecificValue();

    void* GetValue() const { return pthread_getspecific(m_Key); }
    void SetValue(void* value) { pthread_setspecific(m_Key, value); }

    operator void*() const { return GetValue(); }
    ThreadSpecificValue& operator=(void* value)
    {
        SetValue(value);
        return *this;
    }

private:
    ThreadSpecificValue(const ThreadSpecificValue&) = delete;
    ThreadSpecificValue& operator=(const ThreadSpecificValue&) = delete;
    pthread_key_t m_Key;
};
