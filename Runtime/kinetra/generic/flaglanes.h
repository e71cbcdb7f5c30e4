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
}
