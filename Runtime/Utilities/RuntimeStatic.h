#pragma once

// A process-wide object slot whose object is created and destroyed through the
// runtime initialize registry, so singletons follow the runtime's lifetime rather
// than the order of static construction and destruction.

#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

enum RuntimeStaticCreation
{
    kRuntimeStaticCreateAtInitialize,
    kRuntimeStaticCreateOnFirstUse,
};

template<class T>
class RuntimeStatic
{
public:
    explicit RuntimeStatic(MemLabelId label, size_t alignment = 16, const char* areaName = "", const char* objectName = "",
                           RuntimeStaticCreation creation = kRuntimeStaticCreateAtInitialize)
        : m_Object(nullptr), m_Label(label), m_Alignment(alignment)
    {
        CopyName(m_AreaName, areaName);
        CopyName(m_ObjectName, objectName);
        RegisterRuntimeInitializeAndCleanup::Register(creation == kRuntimeStaticCreateAtInitialize ? &StaticInitialize : nullptr,
                                                      &StaticDestroy, 0, this);
    }

    // Creates the object when it does not exist yet.
    T* Get()
    {
        Initialize();
        return m_Object;
    }
    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }

    bool IsInitialized() const { return m_Object != nullptr; }
    MemLabelId GetLabel() const { return m_Label; }
    const char* GetAreaName() const { return m_AreaName; }
    const char* GetObjectName() const { return m_ObjectName; }

    void Initialize()
    {
        if (m_Object != nullptr)
            return;
        void* memory = ORLIM_MALLOC_ALIGNED(m_Label, sizeof(T), m_Alignment);
        m_Object = new (memory) T();
    }

    void Destroy()
    {
        if (m_Object == nullptr)
            return;
        m_Object->~T();
        ORLIM_FREE(m_Label, m_Object);
        m_Object = nullptr;
    }

private:
    enum { kNameCapacity = 32 };

    static void StaticInitialize(void* slot) { static_cast<RuntimeStatic*>(slot)->Initialize(); }
    static void StaticDestroy(void* slot) { static_cast<RuntimeStatic*>(slot)->Destroy(); }

    static void CopyName(char (&target)[kNameCapacity + 1], const char* name)
    {
        size_t length = 0;
        for (; name != nullptr && length < kNameCapacity && name[length] != '\0'; ++length)
            target[length] = name[length];
        target[length] = '\0';
    }

    RuntimeStatic(const RuntimeStatic&) = delete;
    RuntimeStatic& operator=(const RuntimeStatic&) = delete;

    T* m_Object;
    MemLabelId m_Label;
    size_t m_Alignment;
    char m_AreaName[kNameCapacity + 1];
    char m_ObjectName[kNameCapacity + 1];
};
