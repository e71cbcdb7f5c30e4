#pragma once

// Visits every persistent pointer an object holds, in Transfer order, and hands
// its instance ID with the meta flags in force there to a functor; when made to
// read pointers, the functor's answer replaces the pointer. Nothing else is touched.

#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

class PPtrRemapFunctor
{
public:
    virtual int GenerateInstanceID(int instanceID, int metaFlags) = 0;
    virtual ~PPtrRemapFunctor() {}
};

class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(int flags, bool readPPtrs);

    void SetGenerateIDFunctor(PPtrRemapFunctor* functor) { m_RemapFunctor = functor; }
    PPtrRemapFunctor* GetGenerateIDFunctor() const { return m_RemapFunctor; }

    static constexpr bool IsRemapPPtrTransfer() { return true; }
    bool IsReadingPPtr() const { return m_ReadPPtrs; }

    void PushMetaFlag(int flags);
    void PopMetaFlag();
    void AddMetaFlag(int flags)
    {
        m_MetaFlags.back() |= flags;
        m_CachedMetaMask |= flags;
    }
    int GetMetaFlags() const { return m_CachedMetaMask; }

    template<class T> void Transfer(T& data, const char*, int metaFlags = 0)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags != 0)
            PopMetaFlag();
    }
    template<class T> void TransferWithTypeString(T& data, const char* name, const char*, int metaFlags = 0) { Transfer(data, name, metaFlags); }

    template<class T> void TransferBasicData(T&) {}
    void Align() {}
    void TransferTypeless(unsigned* byteCount, const char*, int = 0) { *byteCount = 0; }
    void TransferTypelessData(unsigned, void*, int = 0) {}

    void TransferPPtr(int& instanceID)
    {
        const int remapped = m_RemapFunctor->GenerateInstanceID(instanceID, m_CachedMetaMask);
        if (m_ReadPPtrs)
            instanceID = remapped;
    }
    void TransferImmediatePtr(Object*& object);

    template<class Container> void TransferSTLStyleArray(Container& data, int)
    {
        typedef typename NonConstContainerValueType<Container>::type Element;
        if constexpr (!SerializeTraits<Element>::IsBasicType())
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }
    // A map visits each key, then its value. Keys are visited from a copy: a key
    // changed in place could break the container's order.
    template<class Container> void TransferSTLStyleMap(Container& data, int)
    {
        for (auto& element : data)
            VisitElement(element);
    }

private:
    template<class K, class V> void VisitElement(std::pair<const K, V>& element)
    {
        K key = element.first;
        SerializeTraits<K>::Transfer(key, *this);
        SerializeTraits<V>::Transfer(element.second, *this);
    }
    template<class K> void VisitElement(const K& element)
    {
        K key = element;
        SerializeTraits<K>::Transfer(key, *this);
    }

    PPtrRemapFunctor* m_RemapFunctor;
    dynamic_array<int> m_MetaFlags;
    int m_CachedMetaMask;
    bool m_ReadPPtrs;
};
