#pragma once

// A persistent reference to an object: one instance ID in memory; files store it as
// (file index, local ID). Dereferencing finds the live object, or loads it from its
// file when the ID is a persistent one; runtime IDs are never loaded.

#include <string>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtrTypeString.h"

// The dereference rule shared by every PPtr type.
inline Object* PPtrDereference(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}

// The class name a reference to T is transferred with. A header that keeps a PPtr to a
// class it only forward-declares declares beside it the class's own overload,
// 'const char* PPtrClassName(const T*);', which the class's header declares as well
// and its .cpp defines; every other class answers its GetClassStringStatic().
template<class T>
const char* PPtrClassName(const T*)
{
    return T::GetClassStringStatic();
}

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    template<class U> PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID()) {}

    PPtr& operator=(const T* object) { m_InstanceID = object != nullptr ? object->GetInstanceID() : 0; return *this; }
    PPtr& operator=(int instanceID) = delete;

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // A reference that names an object of another class (a damaged or mismatched file)
    // reads as null rather than as that object cast to the wrong type.
    operator T*() const { return AsT(PPtrDereference(m_InstanceID)); }
    T* operator->() const { return AsT(PPtrDereference(m_InstanceID)); }
    T& operator*() const { return *AsT(PPtrDereference(m_InstanceID)); }

    // "PPtr<" + class name + ">"; transferred as "m_FileID" and "m_PathID".
    static const char* GetTypeString()
    {
        static const std::string s_TypeString = PPtrTypeString(PPtrClassName(static_cast<const T*>(nullptr)));
        return s_TypeString.c_str();
    }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }

    bool IsNull() const { return PPtrDereference(m_InstanceID) == nullptr; }
    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    static T* AsT(Object* object) { return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr; }

    int m_InstanceID;
};
