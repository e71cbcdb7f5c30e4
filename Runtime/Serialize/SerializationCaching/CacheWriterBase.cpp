/*
 * Gives a sink's two optional operations their default answers: a plain refusal, and a logged
 * error with null.
 */
#include "Runtime/Serialize/SerializationCaching/CacheWriterBase.h"
#include "Runtime/Utilities/LogAssert.h"

bool CacheWriterBase::WriteHeaderAndCloseFile(void*, size_t, size_t)
{
    return false;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}
