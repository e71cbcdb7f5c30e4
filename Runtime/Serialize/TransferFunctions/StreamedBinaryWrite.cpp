/*
 * Stores an untyped block as a 32-bit count followed by its raw bytes, which are not swapped in
 * either byte order, and aligns the stream afterwards.
 */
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

template class StreamedBinaryWrite<false>;
template class StreamedBinaryWrite<true>;
