#pragma once

// Reads data written with another layout. It walks the type tree stored with the
// data in step with the running Transfer code: each requested field is looked up
// by name among the stored children, its position is computed from the stored
// tree and data, and its value is read there, converted when the stored type
// differs. Fields the stored tree lacks keep their values.

#include <cstdint>
#include <vector>
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class SafeBinaryRead;
class AllowNameConversions;
typedef bool ConversionFunction(void* data, SafeBinaryRead& transfer);

class SafeBinaryRead : public TransferBase
{
public:
    struct StackedInfo
    {
        TypeTreeIterator type;
        const char* currentTypeName;
        int bytePosition;
        int version;
        int cachedBytePosition;
        TypeTreeIterator cachedIterator;
    };

    struct ArrayPositionInfo
    {
        int arrayPosition;
        int cachedBytePosition;
        int cachedArrayPosition;
    };

    // BeginTransfer results.
    enum
    {
        kNotFound = 0,
        kMatchesType = 1,
        kFastPathMatchesType = 2,
        kNeedConversion = -1,
    };

    SafeBinaryRead();

    // The caller starts the returned cache with InitRead over the same range.
    CachedReader& Init(const TypeTreeIterator& root, int byteStart, int byteSize, int flags, MemLabelId label);
    // A reader of the parent's current field, started at its position.
    CachedReader& Init(SafeBinaryRead& parent);
    void OverrideRootTypeName(const char* typeString);
    void SetAllowNameConversions(AllowNameConversions* table) { m_AllowNameConversions = table; }

    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }
    StackedInfo* GetCurrentStackInfo() { return m_CurrentStackInfo; }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsSafeBinaryRead() { return true; }
    bool NeedsByteSwap() const { return (m_Flags & kSwapEndianess) != 0; }

    int BeginTransfer(const char* name, const char* typeString, ConversionFunction** converter, bool allowTypeMismatch);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeString, int& size);
    void EndArrayTransfer();

    void SetVersion(int version) { m_CurrentStackInfo->version = version; }
    bool IsOldVersion(int version) const { return StoredVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) const { return StoredVersion() <= version; }
    bool IsCurrentVersion() const { return StoredVersion() == int16_t(m_CurrentStackInfo->version); }

    // Positions come from the stored tree, so the alignment points need no action.
    void Align() {}

    template<class T> void Transfer(T& data, const char* name, int = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data));
    }
    template<class T> void TransferWithTypeString(T& data, const char* name, const char* typeString, int = 0)
    {
        ConversionFunction* converter;
        const int result = BeginTransfer(name, typeString, &converter, SerializeTraits<T>::AllowTransferTypeMismatch());
        if (result == kNotFound)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // The value of the current field, read at its stored position.
    template<class T> void TransferBasicData(T& data)
    {
        T value;
        if (ReadStoredValue(&value, sizeof(T)))
            data = value;
    }
    void TransferBasicData(bool& data)
    {
        uint8_t byte;
        if (ReadStoredValue(&byte, 1))
            data = byte != 0;
    }
    // Copies size bytes of the current field, byte-swapped when the data is; false
    // when the field lies outside the object's data.
    bool ReadStoredValue(void* data, size_t size);

    void TransferTypeless(unsigned* byteCount, const char* name, int metaFlags = 0);
    void TransferTypelessData(unsigned byteCount, void* data, int metaFlags = 0);

    void TransferPPtr(int& instanceID) { TransferPPtrFields(instanceID, *this); }
    void TransferImmediatePtr(Object*& object);

    template<class Container> void TransferSTLStyleArray(Container& data, int metaFlags);
    template<class Container> void TransferSTLStyleMap(Container& data, int metaFlags);

    // Advances position past the stored data of the node.
    void Walk(const TypeTreeIterator& node, int* position);

private:
    static int ClampedPosition(int64_t position) { return position < INT32_MIN ? INT32_MIN : (position > INT32_MAX ? INT32_MAX : int(position)); }
    int16_t StoredVersion() const { return m_CurrentStackInfo->type.GetNode()->m_Version; }
    bool WalkChecked(const TypeTreeIterator& node, int64_t& position);
    bool IsInData(int64_t position, int64_t size) const;
    bool ReadAt(int64_t position, void* data, size_t size);
    // Marks the data as corrupted: logged once, and nothing more is read.
    void ReportCorruption(int64_t position);
    // Whether count elements of elementBytes each (0 or less: unknown) can follow position.
    bool IsPlausibleCount(int count, int64_t position, int elementBytes);
    // The same for the elements of the array being read; an implausible size is reported.
    bool IsPlausibleArraySize(int size);
    int PositionOfArrayElement(const TypeTreeIterator& element, int firstPosition);
    void PushStack(const TypeTreeIterator& type, const char* typeName, int position);
    void PopStack();

    CachedReader m_Cache;
    MemLabelId m_MemLabel;
    int m_BaseBytePosition;
    int m_BaseByteSize;
    TypeTreeIterator m_OldBaseType;
    std::vector<StackedInfo> m_StackInfo;
    std::vector<ArrayPositionInfo> m_PositionInArray;
    StackedInfo* m_CurrentStackInfo;
    int* m_CurrentPositionInArray;
    bool m_DidReadLastProperty;
    AllowNameConversions* m_AllowNameConversions;
};

template<class Container>
void SafeBinaryRead::TransferSTLStyleArray(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    typedef SerializeTraits<Element> ElementTraits;

    int size = int(data.size());
    if (!BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size))
        return;
    if (!IsPlausibleArraySize(size))
        size = 0;
    ResizeSTLStyleArray(data, size_t(size), m_MemLabel);

    if (size > 0)
    {
        const int result = BeginTransfer(Orlim::CommonString::gLiteral_data, ElementTraits::GetTypeString(&data[0]), nullptr, false);
        if (result == kFastPathMatchesType)
        {
            const int elementSize = m_CurrentStackInfo->type.GetNode()->m_ByteSize;
            const int first = m_CurrentStackInfo->bytePosition;
            if constexpr (ElementTraits::IsBasicType() && !std::is_same_v<Element, bool>)
            {
                // Stored elements of the requested size lie back to back: one read.
                if (elementSize == int(sizeof(Element)) && ReadAt(first, &data[0], size_t(size) * sizeof(Element)) && NeedsByteSwap())
                {
                    for (int i = 0; i < size; ++i)
                        SwapEndianBytes(data[i]);
                }
            }
            else
            {
                *m_CurrentPositionInArray = 0;
                const TypeTreeIterator firstChild = m_CurrentStackInfo->type.Children();
                for (int i = 0; i < size; ++i)
                {
                    const int position = ClampedPosition(int64_t(first) + int64_t(i) * elementSize);
                    m_CurrentStackInfo->bytePosition = position;
                    m_CurrentStackInfo->cachedBytePosition = position;
                    m_CurrentStackInfo->cachedIterator = firstChild;
                    ++*m_CurrentPositionInArray;
                    ElementTraits::Transfer(data[i], *this);
                }
            }
            EndTransfer();
        }
        else
        {
            if (result != kNotFound)
                EndTransfer();
            *m_CurrentPositionInArray = 0;
            for (Element& element : data)
                Transfer(element, Orlim::CommonString::gLiteral_data);
        }
    }
    EndArrayTransfer();
}

template<class Container>
void SafeBinaryRead::TransferSTLStyleMap(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    int size = int(data.size());
    if (!BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size))
        return;
    if (!IsPlausibleArraySize(size))
        size = 0;
    data.clear();
    // A field missing from a stored element keeps the value of the element before.
    Element element{};
    for (int i = 0; i < size; ++i)
    {
        Transfer(element, Orlim::CommonString::gLiteral_data);
        data.insert(element);
    }
    EndArrayTransfer();
}

// Conversions from a stored type string to a requested one.
void RegisterConverter(const char* storedType, const char* requestedType, ConversionFunction* converter);
ConversionFunction* FindConverter(const char* storedType, const char* requestedType);
void CleanupConverterTable();
void InitializeStdConverters();
void CleanupStdConverters();
