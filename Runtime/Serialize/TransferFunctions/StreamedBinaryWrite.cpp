#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"

template<bool kSwap>
void StreamedBinaryWrite<kSwap>::TransferTypeless(unsigned* byteCount, const char*, int)
{
    int32_t count = int32_t(*byteCount);
    TransferBasicData(count);
}

template<bool kSwap>
void StreamedBinaryWrite<kSwap>::TransferTypelessData(unsigned byteCount, void* data, int)
{
    if (byteCount != 0)
        m_Cache.Write(data, byteCount);
    Align();
}

template<bool kSwap>
void StreamedBinaryWrite<kSwap>::TransferImmediatePtr(Object*& object)
{
    int instanceID = object != nullptr ? object->GetInstanceID() : 0;
    TransferPPtrFields(instanceID, *this);
}

template class StreamedBinaryWrite<false>;
template class StreamedBinaryWrite<true>;
