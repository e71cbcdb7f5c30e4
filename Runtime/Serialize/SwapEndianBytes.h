#pragma once

// Reverses the bytes of a value in place: the whole value, across all its bytes.

#include <cstdint>
#include <cstring>

template<class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "basic values only");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        memcpy(&value, &v, 8);
    }
}
