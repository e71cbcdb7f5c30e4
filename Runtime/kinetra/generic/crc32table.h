#pragma once

// The shared lookup table of a reflected CRC-32, filled once at start-up by the
// animation module before any name id is hashed; later calls find it filled.

#include <cstdint>

namespace kinetra
{
template<uint32_t kPolynomial>
struct crc32_table_t
{
    static void init_table();
    static const uint32_t* table();
};

// The standard CRC-32 (0x04C11DB7, reflected) is the only one the animation core uses.
extern template struct crc32_table_t<79764919u>;
}
