/*
 * Derives channel sizes and positions from masks and builds the luminance weights. The constructor
 * taking masks runs ComputeMask on each channel and packs the results into two words, one byte per
 * channel; SetPosition later replaces one such byte. The luminance table is built on first request
 * and shared by reference afterwards.
 */
#include "External/prcore/pixelformat.h"

namespace prcore
{
    int HighestBit(uint32_t mask)
    {
        return mask == 0 ? -1 : 31 - __builtin_clz(mask);
    }

    int LowestBit(uint32_t mask)
    {
        return mask == 0 ? -1 : __builtin_ctz(mask);
    }

    void PixelFormat::ComputeMask(uint32_t mask, uint8_t& size, uint8_t& position)
    {
        if (mask == 0)
        {
            size = 0;
            position = 255;
            return;
        }
        // Position is the top bit of the channel, not its lowest: 0x0000FF00 gives size 8 and
        // position 15.
        size = uint8_t(HighestBit(mask) - LowestBit(mask) + 1);
        position = uint8_t(HighestBit(mask));
    }

    PixelFormat::PixelFormat(uint32_t flagsAndBits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
        : flagsBits(flagsAndBits), masks{red, green, blue, alpha}, sizes(0), positions(0)
    {
        // Masks are stored red first but packed blue first: i is the byte number, order[i] the
        // mask index. This must agree with ByteIndex.
        const PixelChannel order[4] = {kChannelBlue, kChannelGreen, kChannelRed, kChannelAlpha};
        for (int i = 0; i < 4; ++i)
        {
            uint8_t size, position;
            ComputeMask(masks[order[i]], size, position);
            sizes |= uint32_t(size) << (i * 8);
            positions |= uint32_t(position) << (i * 8);
        }
    }

    void PixelFormat::SetPosition(PixelChannel c, int position)
    {
        const int shift = ByteIndex(c) * 8;
        positions = (positions & ~(0xFFu << shift)) | (uint32_t(position & 0xFF) << shift);
    }

    const PixelFormat palformat(0x90000020, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);

    namespace
    {
        LuminanceTable BuildLuminanceTable()
        {
            LuminanceTable table;
            // 16.16 weights of 0.299, 0.587 and 0.114 that sum to exactly one, rounded once
            // at the end: a grey keeps its level and white stays 255.
            for (uint32_t i = 0; i < 256; ++i)
            {
                table.red[i] = i * 19595u;
                // Green alone carries the rounding half, so the sum of three lookups includes it
                // once.
                table.green[i] = i * 38470u + 32768u;
                table.blue[i] = i * 7471u;
            }
            return table;
        }
    }

    const LuminanceTable& GetLuminanceTable()
    {
        static const LuminanceTable table = BuildLuminanceTable();
        return table;
    }
}
