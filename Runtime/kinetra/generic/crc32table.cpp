/*
 * Fills the 256-entry lookup table of a reflected CRC-32 on the first call to table() or
 * init_table() and hands out the same pointer from then on.
 */
#include "Runtime/kinetra/generic/crc32table.h"

namespace kinetra
{
namespace
{
    uint32_t Reflect(uint32_t value)
    {
        uint32_t reflected = 0;
        for (int bit = 0; bit < 32; ++bit)
            reflected |= ((value >> bit) & 1u) << (31 - bit);
        return reflected;
    }

    struct Table
    {
        uint32_t entries[256];
        explicit Table(uint32_t polynomial)
        {
            const uint32_t reflected = Reflect(polynomial);
            for (uint32_t i = 0; i < 256; ++i)
            {
                // Entry 128 shows the reflected form: seven plain shifts leave 1, and the eighth
                // gives the reflected polynomial, 0xEDB88320 for 79764919.
                uint32_t crc = i;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 1u) != 0 ? (crc >> 1) ^ reflected : crc >> 1;
                entries[i] = crc;
            }
        }
    };
}

// A function-local static: concurrent first callers wait for one complete fill.
template<uint32_t kPolynomial>
const uint32_t* crc32_table_t<kPolynomial>::table()
{
    static const Table s_Table(kPolynomial);
    return s_Table.entries;
}

template<uint32_t kPolynomial>
void crc32_table_t<kPolynomial>::init_table()
{
    table();
}

template struct crc32_table_t<79764919u>;
}
