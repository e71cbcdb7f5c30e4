#pragma once

// A combination of shader keywords: keyword index i is bit i mod 64 of word i / 64.

#include <cstdint>

enum { kMaxShaderKeywords = 128, kShaderKeywordWords = 2 };

struct ShaderKeywordSet
{
    uint64_t m_Bits[kShaderKeywordWords] = {0, 0};

    void Enable(int index) { m_Bits[index >> 6] |= uint64_t(1) << (index & 63); }
    void Disable(int index) { m_Bits[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    bool IsEnabled(int index) const { return (m_Bits[index >> 6] >> (index & 63)) & 1; }
    void Reset() { m_Bits[0] = m_Bits[1] = 0; }
    bool IsEmpty() const { return (m_Bits[0] | m_Bits[1]) == 0; }

    bool operator==(const ShaderKeywordSet& o) const { return m_Bits[0] == o.m_Bits[0] && m_Bits[1] == o.m_Bits[1]; }
    bool operator!=(const ShaderKeywordSet& o) const { return !(*this == o); }

    // Bits set in both; bits set here and not in the other (variant scoring).
    int CountCommon(const ShaderKeywordSet& o) const
    {
        return __builtin_popcountll(m_Bits[0] & o.m_Bits[0]) + __builtin_popcountll(m_Bits[1] & o.m_Bits[1]);
    }
    int CountNotIn(const ShaderKeywordSet& o) const
    {
        return __builtin_popcountll(m_Bits[0] & ~o.m_Bits[0]) + __builtin_popcountll(m_Bits[1] & ~o.m_Bits[1]);
    }
};
