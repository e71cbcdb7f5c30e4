#pragma once

// Reads values back to back from a linear stream, in Transfer order, with no
// type information: the fast reader for data whose stored layout is the running
// one. kSwap reads data of the other byte order.

#include <cstdint>
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

template<bool kSwap>
class StreamedBinaryRead : public TransferBase
{
public:
    StreamedBinaryRead() : m_MemLabel(kMemSerialization) {}

    // The owner starts the returned cache with InitRead.
    CachedReader& Init(int flags, MemLabelId label)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        m_MemLabel = label;
        return m_Cache;
    }
    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelId GetMemLabel() const { return m_MemLabel; }

    static constexpr bool IsReading() { return true; }
    bool NeedsByteSwap() const { return kSwap; }

    template<class T> void Transfer(T& data, const char*, int = 0) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T> void TransferWithTypeString(T& data, const char*, const char*, int = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T> void TransferBasicData(T& data)
    {
        m_Cache.Read(&data, sizeof(T));
        if constexpr (kSwap)
            SwapEndianBytes(data);
    }
    // Any byte but 0 is true: a damaged stream must not make an invalid bool.
    void TransferBasicData(bool& data)
    {
        uint8_t byte;
        m_Cache.Read(&byte, 1);
        data = byte != 0;
    }

    void Align() { m_Cache.Align4Read(); }
    void ReadDirect(void* data, int byteCount) { m_Cache.Read(data, size_t(byteCount)); }

    void TransferTypeless(unsigned* byteCount, const char* name, int metaFlags = 0);
    void TransferTypelessData(unsigned byteCount, void* data, int metaFlags = 0);

    void TransferPPtr(int& instanceID) { TransferPPtrFields(instanceID, *this); }
    void TransferImmediatePtr(Object*& object);

    template<class Container> void TransferSTLStyleArray(Container& data, int metaFlags);
    template<class Container> void TransferSTLStyleMap(Container& data, int metaFlags);

private:
    // The stored element count, or -1 when the rest of the range cannot hold that
    // many elements of at least elementBytes each; that is reported as corruption.
    template<size_t kElementBytes> int32_t ReadCount()
    {
        int32_t count;
        TransferBasicData(count);
        const size_t position = m_Cache.GetPosition();
        const size_t end = m_Cache.GetMaximumPosition();
        if (count < 0 || position > end || size_t(count) > (end - position) / kElementBytes)
            return ReportImplausibleCount(count, kElementBytes);
        return count;
    }
    int32_t ReportImplausibleCount(int32_t count, size_t elementBytes);
    template<class Container> void ReadFromResourceImage(Container& data);

    CachedReader m_Cache;
    MemLabelId m_MemLabel;
};

template<bool kSwap>
template<class Container>
void StreamedBinaryRead<kSwap>::TransferSTLStyleArray(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    typedef SerializeTraits<Element> ElementTraits;
    if (m_Cache.HasActiveResourceImage())
    {
        ReadFromResourceImage(data);
        return;
    }
    const int32_t count = ReadCount<ElementTraits::IsBasicType() ? sizeof(Element) : 1>();
    ResizeSTLStyleArray(data, count > 0 ? size_t(count) : 0, m_MemLabel);
    if (count <= 0)
        return;
    if constexpr (ElementTraits::IsBasicType())
    {
        m_Cache.Read(&data[0], size_t(count) * sizeof(Element));
        if constexpr (std::is_same_v<Element, bool>)
        {
            uint8_t* bytes = reinterpret_cast<uint8_t*>(&data[0]);
            for (int32_t i = 0; i < count; ++i)
                bytes[i] = bytes[i] != 0;
        }
        else if constexpr (kSwap && sizeof(Element) > 1)
        {
            for (int32_t i = 0; i < count; ++i)
                SwapEndianBytes(data[i]);
        }
    }
    else
    {
        for (Element& element : data)
            ElementTraits::Transfer(element, *this);
    }
}

template<bool kSwap>
template<class Container>
void StreamedBinaryRead<kSwap>::TransferSTLStyleMap(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    const int32_t count = ReadCount<1>();
    data.clear();
    Element element{};
    for (int32_t i = 0; i < count; ++i)
    {
        SerializeTraits<Element>::Transfer(element, *this);
        data.insert(element);
    }
}

template<bool kSwap>
template<class Container>
void StreamedBinaryRead<kSwap>::ReadFromResourceImage(Container& data)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    int32_t count, offset;
    TransferBasicData(count);
    TransferBasicData(offset);
    void* bytes = nullptr;
    if (count >= 0 && offset >= 0)
        bytes = m_Cache.FetchResourceImageData(size_t(offset), size_t(count) * sizeof(Element));
    m_Cache.ClearActiveResourceImage();
    // Data the image does not hold leaves the array empty rather than pointing nowhere.
    AssignResourceImageData(data, bytes, bytes != nullptr ? size_t(count) : 0);
}
