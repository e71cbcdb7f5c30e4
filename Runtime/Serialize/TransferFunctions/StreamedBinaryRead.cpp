#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"

#include <climits>

// Reports the damaged stream once and leaves the reader out of bounds, so its
// owner sees the failure when it ends the read.
template<bool kSwap>
int32_t StreamedBinaryRead<kSwap>::ReportImplausibleCount(int32_t count, size_t elementBytes)
{
    m_Cache.OutOfBoundsError(m_Cache.GetPosition(), count < 0 ? SIZE_MAX : size_t(count) * elementBytes);
    return -1;
}

template<bool kSwap>
void StreamedBinaryRead<kSwap>::TransferTypeless(unsigned* byteCount, const char*, int)
{
    const int32_t count = ReadCount<1>();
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

template class StreamedBinaryRead<false>;
template class StreamedBinaryRead<true>;
