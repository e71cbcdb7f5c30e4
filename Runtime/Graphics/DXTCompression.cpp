/*
 * Walks the image in 4x4 tiles, row by row, gathers each in a 64-byte scratch block, fills the
 * missing pixels and lets stb_dxt write the result, with output blocks packed one after another.
 */
#include "Runtime/Graphics/DXTCompression.h"

#include <algorithm>
#include <cstring>
#include <stb_dxt.h>

void FastCompressDXTBlock(uint8_t* dest, const uint8_t* block, bool alpha, bool dither)
{
    stb_compress_dxt_block(dest, block, alpha ? 1 : 0, dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
}

void FastCompressImage(int width, int height, const uint8_t* source, uint8_t* dest, bool alpha, bool dither)
{
    if (height <= 0 || width <= 0)
        return;
    // Source rows are taken as tightly packed, 4 bytes a pixel, with no padding at the end.
    const size_t rowBytes = size_t(width) * 4;
    const int blockBytes = alpha ? 16 : 8;
    uint8_t block[16 * 4];
    for (int y = 0; y < height; y += 4)
    {
        const int rows = std::min(4, height - y);
        for (int x = 0; x < width; x += 4)
        {
            const int columns = std::min(4, width - x);
            for (int r = 0; r < rows; ++r)
                std::memcpy(block + r * 16, source + size_t(y + r) * rowBytes + size_t(x) * 4, size_t(columns) * 4);
            if (columns < 4)
            {
                // 1 column: 0 0 0 0; 2: 0 1 0 1; 3: 0 1 2 1.
                static const int kColumnSource[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}};
                for (int r = 0; r < rows; ++r)
                    for (int c = columns; c < 4; ++c)
                        std::memcpy(block + r * 16 + c * 4, block + r * 16 + kColumnSource[columns][c] * 4, 4);
            }
            // Runs after the columns are filled, because it copies whole 16-byte rows. One row
            // gives 0 0 0 0, two give 0 1 0 1 and three give 0 1 2 0.
            for (int r = rows; r < 4; ++r)
                std::memcpy(block + r * 16, block + (r - rows) * 16, 16);
            FastCompressDXTBlock(dest, block, alpha, dither);
            dest += blockBytes;
        }
    }
}
