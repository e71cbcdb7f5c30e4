#pragma once

// How blob records meet the stream transfers. An offset pointer is a node
// "OffsetPtr" whose child "data" is the target; a counted array is a "vector" whose
// count lives in a field of its own in memory; a fixed array is a "staticvector"
// written with its capacity as the count. Readers take the memory for targets and
// arrays from the blob allocator that the owner put into the transfer's user data.

#include <cstdint>
#include <type_traits>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctionsFwd.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/kinetra/memory/allocator.h"

class BlobWrite;
class BlobSize;

// The writer and the size pass of blob images see the in-memory layout itself:
// counts as fields, fixed arrays as they lie, no stream alignment.
template<class TransferFunction>
inline constexpr bool IsBlobTransfer = std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>;

// A reader run without one is a fault of its owner: it is reported, and the records
// then come from the animation heap, never released, rather than from nowhere.
kinetra::memory::Allocator& MissingBlobAllocator();

template<class TransferFunction>
inline kinetra::memory::Allocator* GetBlobAllocator(TransferFunction& transfer)
{
    return static_cast<kinetra::memory::Allocator*>(transfer.GetUserData());
}

inline kinetra::memory::Allocator& BlobAllocatorForReading(kinetra::memory::Allocator* allocator)
{
    return allocator != nullptr ? *allocator : MissingBlobAllocator();
}

template<class T>
struct SerializeTraits<OffsetPtr<T> >
{
    static const char* GetTypeString(const void* = nullptr) { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return false; }

    template<class TransferFunction> static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsReading())
        {
            if (data.IsNull())
            {
                T* target = kinetra::memory::Construct<T>(BlobAllocatorForReading(GetBlobAllocator(transfer)));
                if (target == nullptr)
                    return;
                data.Set(target);
            }
            transfer.Transfer(*data, "data");
        }
        else if (data.IsNull())
        {
            // The stream always holds an object for the field.
            if constexpr (!TransferFunction::IsRemapPPtrTransfer())
            {
                T empty;
                transfer.Transfer(empty, "data");
            }
        }
        else
            transfer.Transfer(*data, "data");
    }
};

// A counted array of a blob seen as a container by the stream transfers.
template<class T>
class OffsetPtrArrayTransfer
{
public:
    typedef T value_type;

    OffsetPtrArrayTransfer(uint32_t& count, OffsetPtr<T>& data, kinetra::memory::Allocator* allocator)
        : m_Data(data), m_Count(count), m_Allocator(allocator) {}

    size_t size() const { return m_Count; }
    T& operator[](size_t i) { return m_Data.Get()[i]; }
    T* begin() { return m_Data.Get(); }
    T* end() { return m_Data.Get() + m_Count; }

    // Readers fill fresh records: earlier elements belong to the blob's memory.
    // Vectors of the record types need their 16-byte alignment, so 4 is only the least.
    void resize(size_t count)
    {
        const size_t alignment = alignof(T) < 4 ? 4 : alignof(T);
        kinetra::memory::Allocator& allocator = BlobAllocatorForReading(m_Allocator);
        T* elements = nullptr;
        if constexpr (SerializeTraits<T>::IsBasicType())
        {
            // Scalars are read over in one block straight after: no need to clear them first.
            if (count != 0)
                elements = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignment));
        }
        else if (count != 0)
            elements = kinetra::memory::ConstructArray<T>(allocator, count, alignment);
        m_Data.Set(elements);
        m_Count = elements != nullptr ? uint32_t(count) : 0;
    }

private:
    OffsetPtr<T>& m_Data;
    uint32_t& m_Count;
    kinetra::memory::Allocator* m_Allocator;
};

template<class T>
inline void ResizeSTLStyleArray(OffsetPtrArrayTransfer<T>& data, size_t count, MemLabelId)
{
    data.resize(count);
}

template<class T>
struct SerializeTraits<OffsetPtrArrayTransfer<T> >
{
    static const char* GetTypeString(const void* = nullptr) { return Orlim::CommonString::gLiteral_vector; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(OffsetPtrArrayTransfer<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kNoTransferFlags);
    }
};

// A fixed-capacity array: written with its capacity as the count; readers store at
// most the capacity and pass over stored elements beyond it.
template<class T, size_t kCapacity>
class StaticArrayTransfer
{
public:
    typedef T value_type;
    explicit StaticArrayTransfer(T (&data)[kCapacity]) : m_Data(data) {}
    T& operator[](size_t i) { return m_Data[i]; }
    static constexpr size_t capacity() { return kCapacity; }

private:
    T (&m_Data)[kCapacity];
};

template<class T, size_t kCapacity>
struct SerializeTraits<StaticArrayTransfer<T, kCapacity> >
{
    static const char* GetTypeString(const void* = nullptr) { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }

    template<class TransferFunction> static void Transfer(StaticArrayTransfer<T, kCapacity>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            int size = int(kCapacity);
            if (!transfer.BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size))
                return;
            const int stored = size < 0 ? 0 : (size > int(kCapacity) ? int(kCapacity) : size);
            for (int i = 0; i < stored; ++i)
                transfer.Transfer(data[size_t(i)], Orlim::CommonString::gLiteral_data);
            transfer.EndArrayTransfer();
        }
        else if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
        {
            T element{};
            int size = 0;
            transfer.BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size, kNoTransferFlags);
            transfer.Transfer(element, Orlim::CommonString::gLiteral_data);
            transfer.EndArrayTransfer();
        }
        else if constexpr (TransferFunction::IsReading())
        {
            int32_t count = 0;
            transfer.TransferBasicData(count);
            auto& cache = transfer.GetCachedReader();
            // Every stored element takes at least one byte: a count beyond the rest
            // of the data is damage, not a reason to spin.
            const size_t left = cache.GetPosition() <= cache.GetMaximumPosition() ? cache.GetMaximumPosition() - cache.GetPosition() : 0;
            if (count < 0 || size_t(count) > left)
            {
                ErrorString("A fixed-size array in the stored data has an implausible count; it is left as it was");
                count = 0;
            }
            int32_t first = 0;
            if constexpr (SerializeTraits<T>::IsBasicType() && sizeof(T) == 4)
            {
                // Arrays of 4-byte scalars are read as one block, as counted arrays are.
                first = count < int32_t(kCapacity) ? count : int32_t(kCapacity);
                if (first > 0)
                {
                    cache.Read(&data[0], size_t(first) * sizeof(T));
                    if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<true> >)
                        for (int32_t i = 0; i < first; ++i)
                            SwapEndianBytes(data[size_t(i)]);
                }
            }
            for (int32_t i = first; i < count; ++i)
            {
                if (size_t(i) < kCapacity)
                    SerializeTraits<T>::Transfer(data[size_t(i)], transfer);
                else
                {
                    T skipped{};
                    SerializeTraits<T>::Transfer(skipped, transfer);
                }
            }
        }
        else if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
            if constexpr (!SerializeTraits<T>::IsBasicType())
                for (size_t i = 0; i < kCapacity; ++i)
                    SerializeTraits<T>::Transfer(data[i], transfer);
        }
        else
        {
            int32_t count = int32_t(kCapacity);
            transfer.TransferBasicData(count);
            for (size_t i = 0; i < kCapacity; ++i)
                SerializeTraits<T>::Transfer(data[i], transfer);
        }
    }
};

// Transfer-function helpers of blob records.

// A counted array: in blob images the count field, then the elements; in streams a
// "vector" that carries its own length.
template<class TransferFunction, class T>
void TransferBlobCountedArray(TransferFunction& transfer, uint32_t& count, const char* countName, OffsetPtr<T>& data, const char* name)
{
    if constexpr (IsBlobTransfer<TransferFunction>)
    {
        transfer.Transfer(count, countName);
        transfer.TransferBlobArray(data, count, name);
    }
    else
    {
        OffsetPtrArrayTransfer<T> array(count, data, GetBlobAllocator(transfer));
        transfer.Transfer(array, name);
    }
}

// A second array sharing an earlier count: blob images hold the count once; streams
// store the length again, and readers keep the shorter one so no index runs past.
template<class TransferFunction, class T>
void TransferBlobSharedCountArray(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    if constexpr (IsBlobTransfer<TransferFunction>)
        transfer.TransferBlobArray(data, count, name);
    else
    {
        uint32_t ownCount = count;
        OffsetPtrArrayTransfer<T> array(ownCount, data, GetBlobAllocator(transfer));
        transfer.Transfer(array, name);
        if constexpr (TransferFunction::IsReading())
        {
            if (ownCount != count)
            {
                ErrorString(Format("The stored array \"%s\" holds %u elements where %u were expected; the shorter length is kept", name, ownCount, count));
                if (ownCount < count)
                    count = ownCount;
            }
        }
    }
}

template<class TransferFunction, class T, size_t kCapacity>
void TransferBlobStaticArray(TransferFunction& transfer, T (&data)[kCapacity], const char* name)
{
    if constexpr (IsBlobTransfer<TransferFunction>)
        transfer.Transfer(data, name);
    else
    {
        StaticArrayTransfer<T, kCapacity> array(data);
        transfer.Transfer(array, name);
    }
}

// Stream alignment after bool runs; blob images keep the memory layout instead.
template<class TransferFunction>
void AlignBlobStream(TransferFunction& transfer)
{
    if constexpr (!IsBlobTransfer<TransferFunction>)
        transfer.Align();
}
