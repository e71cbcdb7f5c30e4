/*
 * Ties one pthread key to the object's lifetime; values get no destructor.
 */
#include "Runtime/Threads/ThreadSpecificValue.h"

ThreadSpecificValue::ThreadSpecificValue()
{
    pthread_key_create(&m_Key, nullptr);
}

ThreadSpecificValue::~ThreadSpecificValue()
{
    pthread_key_delete(m_Key);
}
