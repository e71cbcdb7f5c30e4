#pragma once

// A reference to bulk data kept in a separate resource file.

#include <cstdint>
#include <string>
#include "Runtime/Serialize/TransferFunctionsFwd.h"

struct StreamedResource
{
    std::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
        transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
        transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
    }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};
