#pragma once

// Describes a class instead of moving its values: every field its Transfer names
// becomes a type-tree node with its name, type string, byte size, meta flags,
// version, number and, for fields inside the object, its offset in memory.

#include <cstdint>
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class ProxyTransfer : public TransferBase
{
public:
    ProxyTransfer(TypeTree& tree, int flags, void* objectData, int objectSize);

    void SetScriptingObject(void* data, int size)
    {
        m_ScriptingObjectData = static_cast<char*>(data);
        m_ScriptingObjectSize = size;
    }

    void BeginTransfer(const char* name, const char* typeString, const void* data, int metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeString, int& size, int metaFlags);
    void EndArrayTransfer();

    void Align();
    void SetVersion(int version);
    void AddMetaFlag(int metaFlags);

    template<class T> void Transfer(T& data, const char* name, int metaFlags = 0)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(&data), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template<class T> void TransferWithTypeString(T& data, const char* name, const char* typeString, int metaFlags = 0)
    {
        BeginTransfer(name, typeString, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    // Called between the begin and end of the value's own node.
    template<class T> void TransferBasicData(T&) { SetCurrentByteSize(int(sizeof(T))); }

    void TransferTypeless(unsigned* byteCount, const char* name, int metaFlags = 0);
    void TransferTypelessData(unsigned, void*, int = 0) {}

    void TransferPPtr(int&)
    {
        int instanceID = 0;
        TransferPPtrFields(instanceID, *this);
    }
    void TransferImmediatePtr(Object*&)
    {
        int instanceID = 0;
        TransferPPtrFields(instanceID, *this);
    }

    // One default element describes every element of a container.
    template<class Container> void TransferSTLStyleArray(Container&, int metaFlags)
    {
        typename NonConstContainerValueType<Container>::type element{};
        int size = 0;
        BeginArrayTransfer(Orlim::CommonString::gLiteral_Array, Orlim::CommonString::gLiteral_Array, size, metaFlags);
        Transfer(element, Orlim::CommonString::gLiteral_data);
        EndArrayTransfer();
    }
    template<class Container> void TransferSTLStyleMap(Container& data, int metaFlags) { TransferSTLStyleArray(data, metaFlags); }

    void AssertContainsNoPPtr() {}
    void AssertOptimizeTransfer(int) {}

    TypeTreeIterator GetCurrent() const { return m_Current; }

private:
    void SetCurrentByteSize(int size) { m_TypeTree->GetNode(m_Current).m_ByteSize = size; }

    TypeTree* m_TypeTree;
    TypeTreeIterator m_Current;
    char* m_ObjectData;
    int m_ObjectSize;
    char* m_ScriptingObjectData;
    int m_ScriptingObjectSize;
    int m_NextIndex;
};
