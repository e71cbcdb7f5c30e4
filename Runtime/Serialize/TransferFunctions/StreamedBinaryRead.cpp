#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"

#include <climits>

template<bool kSwap>
int32_t StreamedBinaryRead<kSwap>::ReadCount(size_t elementBytes)
{
    int32_t count;
    TransferBasicData(count);
    const size_t position = m_Cache.GetPosition();
    const size_t end = m_Cache.GetMaximumPosition();
    const size_t available = end > position ? end - position : 0;
    if (count < 0 || size_t(count) > available / elementBytes)
    {
        // Reports the damaged stream once and leaves the reader out of bounds, so
        // its owner sees the failure when it ends the read.
        m_Cache.OutOfBoundsError(position, count < 0 ? SIZE_MAX : size_t(count) * elementBytes);
        return -1;
    }
    return count;
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferTypeless(unsigned* byteCount, const char*, int)
{
    const int32_t count = ReadCount(1);
    *byteCount = count > 0 ? unsigned(count) : 0;
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferTypelessData(unsigned byteCount, void* data, int)
{
    if (byteCount == 0)
        return;
    if (data != nullptr)
        m_Cache.Read(data, byteCount);
    else
        m_Cache.Skip(byteCount);
    Align();
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferImmediatePtr(Object*& object)
{
    int instanceID = 0;
    TransferPPtrFields(instanceID, *this);
    object = PreallocateObjectFromPersistentManager(instanceID, (m_Flags & kThreadedSerialization) != 0);
}

template class StreamedBinaryRead<false>;
template class StreamedBinaryRead<true>;
