#pragma once

// A reference held as the object's address, stored in files like a PPtr (file ID,
// path ID) and resolved while the object is read.

#include <string>
#include "Runtime/BaseClasses/PPtrTypeString.h"

class Object;

// A reference read from a file that names an object of another class than the
// pointer holds is a damaged file: logged as corrupted, and null is returned.
Object* CheckImmediatePtrClass(Object* object, int classID, const char* typeString);

template<class T>
class ImmediatePtr
{
public:
    ImmediatePtr() : m_Ptr(nullptr) {}
    ImmediatePtr(T* object) : m_Ptr(object) {}

    ImmediatePtr& operator=(T* object) { m_Ptr = object; return *this; }
    operator T*() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }
    T* GetPtr() const { return m_Ptr; }
    void SetPtr(T* object) { m_Ptr = object; }
    int GetInstanceID() const { return m_Ptr != nullptr ? m_Ptr->GetInstanceID() : 0; }

    static const char* GetTypeString()
    {
        static const std::string s_TypeString = PPtrTypeString(T::GetClassStringStatic());
        return s_TypeString.c_str();
    }
    // Readers resolve the stored reference to the object's address.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Object* object = m_Ptr;
        transfer.TransferImmediatePtr(object);
        if constexpr (TransferFunction::IsReading())
            object = CheckImmediatePtrClass(object, T::GetClassIDStatic(), GetTypeString());
        m_Ptr = static_cast<T*>(object);
    }

private:
    T* m_Ptr;
};
