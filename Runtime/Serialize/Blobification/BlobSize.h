#pragma once

// The size-computing transfer: the bytes a structure takes in a blob for a given
// target (offset width, debug slots), its alignment padding included. Pointed-to
// data is not counted; it is placed apart.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

inline size_t AlignBlobPosition(size_t position, size_t alignment)
{
    return (position + alignment - 1) / alignment * alignment;
}

class BlobSize : public TransferBase
{
public:
    BlobSize(bool hasDebugPtr, bool is64Bit) : m_HasDebugPtr(hasDebugPtr), m_Is64Bit(is64Bit), m_Size(0) {}

    static constexpr bool IsWriting() { return true; }
    size_t GetSize() const { return m_Size; }
    size_t OffsetPtrSize() const { return (m_Is64Bit ? 8 : 4) + (m_HasDebugPtr ? 8 : 0); }

    template<class T> void Transfer(T& data, const char* = nullptr, int = 0)
    {
        if constexpr (std::is_array_v<T>)
        {
            for (auto& element : data)
                Transfer(element);
        }
        else if constexpr (IsOffsetPtr<T>::value)
        {
            m_Size = AlignBlobPosition(m_Size, 8) + OffsetPtrSize();
        }
        else if constexpr (SerializeTraits<T>::IsBasicType())
        {
            m_Size = AlignBlobPosition(m_Size, sizeof(T)) + sizeof(T);
        }
        else
        {
            const size_t start = AlignBlobPosition(m_Size, alignof(T));
            m_Size = start;
            SerializeTraits<T>::Transfer(data, *this);
            m_Size = start + AlignBlobPosition(m_Size - start, alignof(T));
        }
    }
    template<class T> void TransferBasicData(T&) { m_Size = AlignBlobPosition(m_Size, sizeof(T)) + sizeof(T); }
    // A counted array: the count is a field of its own; the elements lie apart.
    template<class T> void TransferBlobArray(OffsetPtr<T>& data, uint32_t, const char* = nullptr) { Transfer(data); }

    // The blob bytes of one structure, padded to its alignment.
    template<class T> static size_t Of(T& data, bool hasDebugPtr, bool is64Bit)
    {
        BlobSize size(hasDebugPtr, is64Bit);
        size.Transfer(data);
        return AlignBlobPosition(size.GetSize(), alignof(T));
    }

private:
    bool m_HasDebugPtr;
    bool m_Is64Bit;
    size_t m_Size;
};
