#pragma once

// The native side of an object reference held in a script field: an instance ID,
// stored as a persistent pointer, with the type name "PPtr<$Class>" of the
// referenced class for type trees.

#include <string>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

struct MonoPPtr
{
    int instanceID = 0;
    std::string typeString;
    MonoClass* klass = nullptr;

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

// "PPtr<$" + class name + ">", "PPtr<$>" without a class.
void CalculateMonoPPtrTypeString(std::string& buffer, MonoClass* klass);

extern const char* const kMonoPPtrAnyTypeString;

template<>
struct SerializeTraits<MonoPPtr>
{
    static const char* GetTypeString(const void* data)
    {
        const MonoPPtr* pptr = static_cast<const MonoPPtr*>(data);
        return pptr != nullptr && !pptr->typeString.empty() ? pptr->typeString.c_str() : kMonoPPtrAnyTypeString;
    }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferTypeMismatch() { return true; }
    template<class TransferFunction> static void Transfer(MonoPPtr& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// A managed layer mask, stored as the engine's bit field.
struct BitField
{
    uint32_t m_Bits;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kHideInEditorMask | kGenerateBitwiseDifferences);
        // Masks of version 1 kept layer 5 as the sign of the old 16-bit mask.
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20) != 0)
            m_Bits |= 0xFFFF0000u;
    }
};
