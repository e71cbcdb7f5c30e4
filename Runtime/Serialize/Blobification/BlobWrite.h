#pragma once

// Lays a tree of blob structures out into one position-independent block: each
// structure's fields at their blob positions, every pointed-to structure appended
// at the aligned end, and offset pointers that reach it. It can write for another
// target: 32- or 64-bit offsets, with or without debug slots, byte-swapped.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/Blobification/BlobSize.h"
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

// The running program itself: 64-bit offsets followed by debug slots.
enum { kBlobNoTarget = -2 };

bool IsBuildTarget64BitBlob(int targetPlatform);
bool DoesBuildTargetSupportBlobification(int targetPlatform, int flags);

class BlobWrite : public TransferBase
{
public:
    typedef dynamic_array<uint8_t, 16> container;

    struct TypeContext
    {
        uint64_t offset;
        uint64_t position;
        const void* data;
        uint64_t size;
    };
    struct ReduceCopyData
    {
        uint64_t ptrLocation;
        uint64_t dataStart;
        uint64_t blobSizeBefore;
    };
    enum { kNoReduceCopy = 0xFFFFF };

    BlobWrite(container& blob, int flags, int targetPlatform);

    static constexpr bool IsWriting() { return true; }
    bool NeedsByteSwap() const { return m_Swap; }
    bool HasOffsetPtrWithDebugPtr() const { return m_TargetPlatform == kBlobNoTarget; }
    bool AllowDataLayoutValidation() const { return m_TargetPlatform == kBlobNoTarget; }
    void ValidateSerializedLayout(const void*, const char*) {}
    // Reuse identical pointed-to data already in the blob.
    void SetReduceCopy(bool reduceCopy) { m_ReduceCopy = reduceCopy; }

    template<class T> void Transfer(T& data, const char* = nullptr, int = 0);
    template<class T> void TransferBasicData(T& data);
    // A counted array: the count is a field of its own, transferred before this.
    template<class T> void TransferBlobArray(OffsetPtr<T>& data, uint32_t count, const char* = nullptr);

    void Push(uint64_t size, const void* data, uint64_t alignment);
    void TransferPtrImpl(bool notNull, ReduceCopyData* record, uint64_t alignment);
    void ReduceCopyImpl(const ReduceCopyData& record, uint64_t alignment);
    void WritePtrValueAtLocation(uint64_t location, int64_t value);

private:
    template<class T> void TransferOffsetPtr(OffsetPtr<T>& data);
    template<class T> void TransferPointee(OffsetPtr<T>& data, uint32_t count, bool single);
    template<class T> void TransferStruct(T& data);
    TypeContext& Top() { return m_Context.back(); }
    void AlignPosition(uint64_t alignment) { Top().position = AlignBlobPosition(Top().position, alignment); }
    uint64_t PlacedOffsetPtrSize() const { return HasOffsetPtrWithDebugPtr() ? 16 : 8; }
    uint64_t OffsetPtrFieldSize() const { return (m_Is64Bit ? 8 : 4) + (HasOffsetPtrWithDebugPtr() ? 8 : 0); }
    template<class T> uint64_t BlobSizeOf(T& data) { return BlobSize::Of(data, HasOffsetPtrWithDebugPtr(), m_Is64Bit); }

    container& m_Data;
    int m_TargetPlatform;
    bool m_UsePush;
    bool m_ReduceCopy;
    bool m_Is64Bit;
    bool m_Swap;
    dynamic_array<TypeContext> m_Context;
};

template<class T>
void BlobWrite::Transfer(T& data, const char*, int)
{
    if constexpr (std::is_array_v<T>)
    {
        for (auto& element : data)
            Transfer(element);
    }
    else if constexpr (IsOffsetPtr<T>::value)
        TransferOffsetPtr(data);
    else if constexpr (SerializeTraits<T>::IsBasicType())
        TransferBasicData(data);
    else
        TransferStruct(data);
}

template<class T>
void BlobWrite::TransferStruct(T& data)
{
    const bool pushed = m_UsePush;
    if (pushed)
        Push(BlobSizeOf(data), &data, alignof(T));
    AlignPosition(alignof(T));
    const uint64_t start = Top().position;
    SerializeTraits<T>::Transfer(data, *this);
    if (pushed)
        m_Context.pop_back();
    else
        Top().position = start + BlobSizeOf(data); // tail padding, as the structure lies in memory
}

template<class T>
void BlobWrite::TransferBasicData(T& data)
{
    const bool pushed = m_UsePush;
    if (pushed)
        Push(sizeof(T), &data, sizeof(T));
    AlignPosition(sizeof(T));
    T value = data;
    if (m_Swap)
        SwapEndianBytes(value);
    std::memcpy(m_Data.data() + Top().offset + Top().position, &value, sizeof(T));
    Top().position += sizeof(T);
    if (pushed)
        m_Context.pop_back();
}

// An offset pointer to count elements; a single pointee is written by its own
// transfer, which places it.
template<class T>
void BlobWrite::TransferPointee(OffsetPtr<T>& data, uint32_t count, bool single)
{
    const bool pushed = m_UsePush;
    if (pushed)
        Push(PlacedOffsetPtrSize(), &data, 8);
    AlignPosition(8);
    ReduceCopyData record;
    T* target = data.Get();
    TransferPtrImpl(target != nullptr, &record, alignof(T));
    if (target != nullptr)
    {
        data.SetDebugPtr(target);
        if (single)
            Transfer(*target);
        else
        {
            Push(count != 0 ? count * BlobSizeOf(target[0]) : 0, target, alignof(T));
            for (uint32_t i = 0; i < count; ++i)
                Transfer(target[i]);
            m_Context.pop_back();
        }
    }
    ReduceCopyImpl(record, alignof(T));
    if (pushed)
        m_Context.pop_back();
}

template<class T>
void BlobWrite::TransferOffsetPtr(OffsetPtr<T>& data)
{
    TransferPointee(data, 1, true);
}

template<class T>
void BlobWrite::TransferBlobArray(OffsetPtr<T>& data, uint32_t count, const char*)
{
    TransferPointee(data, count, false);
}

// Writes the tree under root into a new blob of the running program's layout and copies
// it into the block allocate(bytes) gives (16-byte aligned, null when it refuses); null
// for an empty blob or a refused block.
template<class T, class Allocate>
T* CopyBlobInto(T& root, size_t& size, bool reduceCopy, Allocate allocate)
{
    BlobWrite::container blob(kMemTempAlloc);
    BlobWrite writer(blob, 0, kBlobNoTarget);
    writer.SetReduceCopy(reduceCopy);
    writer.Transfer(root, "Base");
    size = blob.size();
    if (blob.empty())
        return nullptr;
    void* copy = allocate(blob.size());
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, blob.data(), blob.size());
    return static_cast<T*>(copy);
}

// The same into memory of the given label. The caller frees it with ORLIM_FREE under
// the same label.
template<class T>
T* CopyBlob(T& root, MemLabelId label, size_t& size, bool reduceCopy = false)
{
    return CopyBlobInto(root, size, reduceCopy, [label](size_t bytes) { return ORLIM_MALLOC_ALIGNED(label, bytes, 16); });
}
