#include "Runtime/Serialize/Blobification/BlobWrite.h"

#include <algorithm>
#include "Runtime/Serialize/TransferFunctionsFwd.h"

bool IsBuildTarget64BitBlob(int targetPlatform)
{
    return targetPlatform == kBlobNoTarget || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
}

bool DoesBuildTargetSupportBlobification(int, int flags)
{
    return (flags & 0x4000000) != 0;
}

BlobWrite::BlobWrite(container& blob, int flags, int targetPlatform)
    : m_Data(blob)
    , m_TargetPlatform(targetPlatform)
    , m_UsePush(true)
    , m_ReduceCopy(false)
    , m_Is64Bit(IsBuildTarget64BitBlob(targetPlatform))
    , m_Swap((flags & kSwapEndianess) != 0)
    , m_Context(kMemTempAlloc)
{
    m_Flags = flags;
}

void BlobWrite::Push(uint64_t size, const void* data, uint64_t alignment)
{
    const uint64_t start = AlignBlobPosition(m_Data.size(), alignment);
    m_Context.push_back(TypeContext{start, 0, data, size});
    // Padding and the new bytes start zeroed, so padding never carries stale memory.
    m_Data.resize_initialized(start + size, 0, true);
    m_UsePush = false;
}

void BlobWrite::WritePtrValueAtLocation(uint64_t location, int64_t value)
{
    if (m_Is64Bit)
    {
        if (m_Swap)
            SwapEndianBytes(value);
        std::memcpy(m_Data.data() + location, &value, 8);
    }
    else
    {
        int32_t narrow = static_cast<int32_t>(value);
        if (m_Swap)
            SwapEndianBytes(narrow);
        std::memcpy(m_Data.data() + location, &narrow, 4);
    }
}

void BlobWrite::TransferPtrImpl(bool notNull, ReduceCopyData* record, uint64_t alignment)
{
    m_UsePush = notNull;
    const uint64_t target = AlignBlobPosition(m_Data.size(), alignment);
    const uint64_t location = Top().offset + Top().position;
    WritePtrValueAtLocation(location, notNull ? static_cast<int64_t>(target - location) : 0);
    if (record != nullptr)
    {
        if (notNull)
            *record = ReduceCopyData{location, target, m_Data.size()};
        else
            *record = ReduceCopyData{kNoReduceCopy, kNoReduceCopy, kNoReduceCopy};
    }
    Top().position += m_Is64Bit ? 8 : 4;
    if (HasOffsetPtrWithDebugPtr())
        Top().position += 8;
}

// The first aligned earlier run of the same bytes takes the pointer; the copy just
// written is cut off again. Only runs that end before the cut count: one reaching
// into the cut bytes would leave the pointer aiming past the blob's end.
void BlobWrite::ReduceCopyImpl(const ReduceCopyData& record, uint64_t alignment)
{
    if (!m_ReduceCopy || record.dataStart == kNoReduceCopy)
        return;
    const uint64_t length = m_Data.size() - record.dataStart;
    const uint8_t* bytes = m_Data.data();
    for (uint64_t candidate = 0; candidate < record.dataStart; candidate += alignment)
    {
        if (candidate + length > record.blobSizeBefore)
            break;
        if (std::memcmp(bytes + candidate, bytes + record.dataStart, length) != 0)
            continue;
        WritePtrValueAtLocation(record.ptrLocation, static_cast<int64_t>(candidate) - static_cast<int64_t>(record.ptrLocation));
        m_Data.resize_uninitialized(record.blobSizeBefore);
        return;
    }
}
