#pragma once

// How the pixels of a surface lie in memory: a flags-and-bits word, four channel
// masks (red, green, blue, alpha) and the channel sizes and positions derived from
// them. Intensity formats keep their intensity mask in the blue slot.

#include <cstdint>

namespace prcore
{
    enum PixelFormatFlags : uint32_t
    {
        PIXELFORMAT_INTEGER = 0x80000000u,
        PIXELFORMAT_HALF = 0x40000000u,
        PIXELFORMAT_FLOAT = 0x20000000u,
        PIXELFORMAT_COLOR = 0x10000000u,
        PIXELFORMAT_INTENSITY = 0x08000000u,
    };

    enum PixelChannel { kChannelRed = 0, kChannelGreen = 1, kChannelBlue = 2, kChannelAlpha = 3 };

    struct PixelFormat
    {
        uint32_t flagsBits;
        uint32_t masks[4];   // red, green, blue (intensity), alpha
        uint32_t sizes;      // bytes: blue, green, red, alpha, lowest first
        uint32_t positions;  // same order; 255 for an absent channel

        PixelFormat() : flagsBits(0), masks{0, 0, 0, 0}, sizes(0), positions(0) {}
        PixelFormat(uint32_t flagsAndBits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

        // Same layout; the derived sizes and positions are not compared.
        bool operator==(const PixelFormat& o) const
        {
            return flagsBits == o.flagsBits && masks[0] == o.masks[0] && masks[1] == o.masks[1] && masks[2] == o.masks[2] && masks[3] == o.masks[3];
        }
        bool operator!=(const PixelFormat& o) const { return !(*this == o); }

        int GetBits() const { return int(flagsBits & 0xFFFF); }
        int GetBytes() const { return int((flagsBits & 0xFFFF) >> 3); }
        // Integer exactly when the word read as signed is negative.
        bool IsInteger() const { return int32_t(flagsBits) < 0; }
        bool IsHalf() const { return (flagsBits & PIXELFORMAT_HALF) != 0; }
        bool IsFloat() const { return (flagsBits & PIXELFORMAT_FLOAT) != 0; }
        bool IsColor() const { return (flagsBits & PIXELFORMAT_COLOR) != 0; }
        bool IsIntensity() const { return (flagsBits & PIXELFORMAT_INTENSITY) != 0; }

        uint32_t GetMask(PixelChannel c) const { return masks[c]; }
        // Size and position of a channel, from the derived words.
        int GetSize(PixelChannel c) const { return int((sizes >> (ByteIndex(c) * 8)) & 0xFF); }
        int GetPosition(PixelChannel c) const { return int((positions >> (ByteIndex(c) * 8)) & 0xFF); }
        void SetPosition(PixelChannel c, int position);

        static void ComputeMask(uint32_t mask, uint8_t& size, uint8_t& position);

    private:
        // The derived words list blue, green, red, alpha from the lowest byte.
        static int ByteIndex(PixelChannel c) { return c == kChannelRed ? 2 : c == kChannelBlue ? 0 : int(c); }
    };

    // Packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
    typedef uint32_t color32;
    extern const PixelFormat palformat;

    int HighestBit(uint32_t mask);   // -1 for 0
    int LowestBit(uint32_t mask);    // -1 for 0
    inline int BitCount(uint32_t mask) { return mask == 0 ? 0 : HighestBit(mask) - LowestBit(mask) + 1; }

    // The luminance of an 8-bit colour (weights 0.299, 0.587, 0.114), from per-channel
    // tables of 16.16 weighted values.
    struct LuminanceTable { uint32_t red[256], green[256], blue[256]; };
    const LuminanceTable& GetLuminanceTable();
    inline uint32_t Luminance(const LuminanceTable& t, uint32_t r, uint32_t g, uint32_t b) { return (t.red[r] + t.green[g] + t.blue[b]) >> 16; }
}
