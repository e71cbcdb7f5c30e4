#pragma once

// Four-wide helpers for the per-value passes: value masks hold one 0/1 byte per
// value, and the passes pick per lane between a new and the old value. Selecting
// instead of branching keeps a pass over a mixed mask at the same speed.

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace kinetra
{
// All bits set in the lanes whose flag byte is set, from four flags.
inline __m128 FlagLanes(const bool* flags)
{
    int32_t bytes;
    std::memcpy(&bytes, flags, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(words, zero));
}

// a where the lane mask is set, b elsewhere.
inline __m128 SelectLanes(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// Whether any of count flags is set, sixteen (or eight, four) at a time, the last piece overlapping
// the one before. In line: the masks checked are a few dozen flags, and the call cost as much.
__attribute__((always_inline)) inline bool AnyFlagSet(const bool* flags, uint32_t count)
{
    if (count >= 16)
    {
        __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + count - 16));
        for (uint32_t i = 0; i + 16 < count; i += 16)
            any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + i)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
    }
    if (count >= 8)
    {
        uint64_t first, last;
        std::memcpy(&first, flags, 8);
        std::memcpy(&last, flags + count - 8, 8);
        return (first | last) != 0;
    }
    if (count >= 4)
    {
        uint32_t first, last;
        std::memcpy(&first, flags, 4);
        std::memcpy(&last, flags + count - 4, 4);
        return (first | last) != 0;
    }
    bool any = false;
    for (uint32_t i = 0; i < count; ++i)
        any = any | flags[i];
    return any;
}

// Whether all of count flags are set, in the same pieces.
__attribute__((always_inline)) inline bool AllFlagsSet(const bool* flags, uint32_t count)
{
    if (count >= 16)
    {
        __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + count - 16));
        for (uint32_t i = 0; i + 16 < count; i += 16)
            all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + i)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_setzero_si128())) == 0;
    }
    if (count >= 8)
    {
        uint64_t first, last;
        std::memcpy(&first, flags, 8);
        std::memcpy(&last, flags + count - 8, 8);
        return (first & last) == 0x0101010101010101ull;
    }
    if (count >= 4)
    {
        uint32_t first, last;
        std::memcpy(&first, flags, 4);
        std::memcpy(&last, flags + count - 4, 4);
        return (first & last) == 0x01010101u;
    }
    bool all = true;
    for (uint32_t i = 0; i < count; ++i)
        all = all & flags[i];
    return all;
}

// Short runs of floats and flags in line, the last piece overlapping the one before: a library
// call, or a loop with a tail, costs more than the few dozen bytes a run holds.
inline void CopyFloats(float* to, const float* from, uint32_t count)
{
    if (count >= 4)
    {
        // Against the last piece's start, which a loop need not work out again each step.
        const uint32_t last = count - 4;
        for (uint32_t i = 0; i < last; i += 4)
            _mm_storeu_ps(to + i, _mm_loadu_ps(from + i));
        _mm_storeu_ps(to + last, _mm_loadu_ps(from + last));
        return;
    }
    if (count >= 2)
    {
        uint64_t pair;
        std::memcpy(&pair, from, 8);
        std::memcpy(to, &pair, 8);
    }
    if ((count & 1) != 0)
        to[count - 1] = from[count - 1];
}

// Short float arrays set to +0, in line: a call to memset costs more than the stores.
__attribute__((always_inline)) inline void ZeroFloats(float* to, uint32_t count)
{
    if (count >= 4)
    {
        const uint32_t last = count - 4;
        for (uint32_t i = 0; i < last; i += 4)
        {
            _mm_storeu_ps(to + i, _mm_setzero_ps());
            __asm__("" : "+r"(i));
        }
        _mm_storeu_ps(to + last, _mm_setzero_ps());
        return;
    }
    if (count >= 2)
    {
        const uint64_t pair = 0;
        std::memcpy(to, &pair, 8);
    }
    if ((count & 1) != 0)
        to[count - 1] = 0.0f;
}

__attribute__((always_inline)) inline void FillFlags(bool* to, bool value, uint32_t count)
{
    const uint8_t byte = value ? 1 : 0;
    if (count >= 16)
    {
        const __m128i lanes = _mm_set1_epi8(char(byte));
        const uint32_t last = count - 16;
        // The empty asm keeps the compiler from making the loop a call to memset: the runs are
        // short, and the call costs more than the stores and makes the caller spill.
        for (uint32_t i = 0; i < last; i += 16)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), lanes);
            __asm__("" : "+r"(i));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + last), lanes);
    }
    else if (count >= 8)
    {
        const uint64_t bytes = 0x0101010101010101ull * byte;
        std::memcpy(to, &bytes, 8);
        std::memcpy(to + count - 8, &bytes, 8);
    }
    else if (count >= 4)
    {
        const uint32_t bytes = 0x01010101u * byte;
        std::memcpy(to, &bytes, 4);
        std::memcpy(to + count - 4, &bytes, 4);
    }
    else
    {
        if (count > 0)
            to[0] = value;
        if (count > 1)
            to[1] = value;
        if (count > 2)
            to[2] = value;
    }
}
}
