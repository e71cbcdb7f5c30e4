/*
 * Hands each value to its SerializeTraits, which gets this writer back and ends in the basic,
 * array or map functions, all sharing one CachedWriter. Init must run, and the cache it returns
 * must be started, before the first value. The flags given there also decide whether TransferPPtr
 * stores an instance ID or a file index with a local identifier. Arrays go inline, or into an
 * active resource image with just a count and an offset left in the stream.
 */
#pragma once

// Writes values back to back into a linear stream, in Transfer order: the layout
// StreamedBinaryRead reads. kSwap writes the other byte order.

#include <cstdint>
#include <type_traits>
#include "Runtime/Serialize/SerializationCaching/CachedWriter.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

template<bool kSwap>
class StreamedBinaryWrite : public TransferBase
{
public:
    StreamedBinaryWrite() : m_BuildTargetSelection(BuildTargetSelection::NoTarget()) {}

    // The caller starts the returned cache with InitWrite.
    CachedWriter& Init(int flags, BuildTargetSelection target)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        m_BuildTargetSelection = target;
        return m_Cache;
    }
    // Continues where another writer stands.
    CachedWriter& Init(const CachedWriter& writer, int flags, BuildTargetSelection target)
    {
        // The copied cache brings its position along, so the caller goes on writing without
        // another InitWrite.
        m_Cache = writer;
        return Init(flags, target);
    }
    CachedWriter& GetCachedWriter() { return m_Cache; }
    BuildTargetSelection GetBuildTargetSelection() const { return m_BuildTargetSelection; }

    static constexpr bool IsWriting() { return true; }
    bool NeedsByteSwap() const { return kSwap; }

    template<class T> void Transfer(T& data, const char*, int = 0) { SerializeTraits<T>::Transfer(data, *this); }
    template<class T> void TransferWithTypeString(T& data, const char*, const char*, int = 0) { SerializeTraits<T>::Transfer(data, *this); }

    template<class T> void TransferBasicData(T& data)
    {
        // The swap works on a copy because data belongs to the live object. With kSwap, the int 1
        // leaves a little-endian machine as 00 00 00 01.
        T value = data;
        if constexpr (kSwap)
            SwapEndianBytes(value);
        m_Cache.Write(&value, sizeof(T));
    }
    void TransferBasicData(bool& data)
    {
        const uint8_t byte = data ? 1 : 0;
        m_Cache.Write(&byte, 1);
    }

    // The reader has to align at the same points, or the values after the padding are read from
    // shifted positions.
    void Align() { m_Cache.Align4Write(); }

    void TransferTypeless(unsigned* byteCount, const char* name, int metaFlags = 0);
    void TransferTypelessData(unsigned byteCount, void* data, int metaFlags = 0);

    void TransferPPtr(int& instanceID) { TransferPPtrFields(instanceID, *this); }
    void TransferImmediatePtr(Object*& object);

    template<class Container> void TransferSTLStyleArray(Container& data, int metaFlags);
    template<class Container> void TransferSTLStyleMap(Container& data, int metaFlags);

private:
    CachedWriter m_Cache;
    BuildTargetSelection m_BuildTargetSelection;
};

template<bool kSwap>
template<class Container>
void StreamedBinaryWrite<kSwap>::TransferSTLStyleArray(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    int32_t count = int32_t(data.size());
    TransferBasicData(count);
    // Big-endian files are read without their images, so a swapping writer keeps every array inline.
    if constexpr (!kSwap && std::is_trivially_copyable_v<Element> && !std::is_same_v<Element, bool>)
    {
        if (m_Cache.HasActiveResourceImage())
        {
            // The stream then holds count and offset, the pair ReadFromResourceImage expects. An
            // empty container has no data[0], hence the null.
            int32_t offset = int32_t(m_Cache.WriteToActiveResourceImage(count > 0 ? &data[0] : nullptr, size_t(count) * sizeof(Element)));
            TransferBasicData(offset);
            return;
        }
    }
    // An array that stays inline also ends the active image, so a later array does not land in it
    // by mistake.
    m_Cache.ClearActiveResourceImage();
    // A block write needs memory and stored bytes to be identical: basic elements, and either no
    // swap or one-byte elements. Bools go one at a time so that each is stored as exactly 0 or 1.
    if constexpr (SerializeTraits<Element>::IsBasicType() && (!kSwap || sizeof(Element) == 1) && !std::is_same_v<Element, bool>)
    {
        if (count > 0)
            m_Cache.Write(&data[0], size_t(count) * sizeof(Element));
    }
    else
    {
        for (Element& element : data)
            SerializeTraits<Element>::Transfer(element, *this);
    }
}

template<bool kSwap>
template<class Container>
void StreamedBinaryWrite<kSwap>::TransferSTLStyleMap(Container& data, int)
{
    typedef typename NonConstContainerValueType<Container>::type Element;
    int32_t count = int32_t(data.size());
    TransferBasicData(count);
    // Keys are constant inside the container: each element is written from a copy.
    for (const auto& element : data)
    {
        Element copy(element);
        SerializeTraits<Element>::Transfer(copy, *this);
    }
}
