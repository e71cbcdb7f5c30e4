#pragma once

// The stored form of a camera's or light's culling mask: a "BitField" of layers.

#include <cstdint>

struct CullingMaskBits
{
    uint32_t& m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
        // Old masks kept the upper layers in one bit.
        if (transfer.IsOldVersion(1) && (m_Bits & 32u) != 0)
            m_Bits |= 0xFFFF0000u;
    }
};
