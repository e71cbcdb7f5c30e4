// ETC2 colour blocks (individual, differential, T, H and planar modes, with the
// punch-through alpha variant) and EAC alpha blocks, decoded into 4x4 tiles and
// copied clipped into the destination.

#include <algorithm>
#include "Runtime/Graphics/TextureDecompression.h"

namespace
{
    // Small and large step for each 3-bit table number. The sign is not stored here; it comes from
    // the high bit of the pixel index.
    const int kModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    // Chosen by the low 4 bits of a block's second byte. In each row the first four entries are
    // negative and the last four are not, so the top bit of the 3-bit index acts as the sign.
    const int kAlphaModifiers[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9}, {-2, -4, -8, -10, 1, 3, 7, 9}, {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9}, {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8},
    };

    // Plain ints, so that a channel may go below 0 or above 255 until Pack clamps it.
    struct RGB { int r, g, b; };

    inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
    // Red goes in the lowest byte and alpha in the highest: {300, -5, 16} clamps to 255, 0, 16 and
    // packs to 0xFF1000FF.
    inline uint32_t Pack(const RGB& c, uint32_t a = 255)
    {
        return uint32_t(Clamp255(c.r)) | (uint32_t(Clamp255(c.g)) << 8) | (uint32_t(Clamp255(c.b)) << 16) | (a << 24);
    }
    inline RGB Offset(const RGB& c, int d) { return RGB{c.r + d, c.g + d, c.b + d}; }
    // Multiplying by 17 repeats the four bits: 10 becomes 170, and 15 becomes exactly 255.
    inline int Extend4(uint32_t v) { return int(v * 17); }
    // The top bits are repeated below, so that the full range is reached: 16 becomes 132 and 31
    // becomes 255. The 6- and 7-bit versions work the same way.
    inline int Extend5(uint32_t v) { return int((v << 3) | (v >> 2)); }
    inline int Extend6(uint32_t v) { return int((v << 2) | (v >> 4)); }
    inline int Extend7(uint32_t v) { return int((v << 1) | (v >> 6)); }
    // Two's complement in three bits: 0 to 3 stay, 4 to 7 become -4 to -1.
    inline int SignExtend3(uint32_t v) { return (v & 4) ? int(v) - 8 : int(v); }
    // Both ends are inclusive, so 28 and 27 give two bits. The field must be narrower than 32
    // bits, or the shift that builds the mask would be undefined.
    inline uint32_t Bits(uint32_t word, int high, int low) { return (word >> low) & ((1u << (high - low + 1)) - 1); }

    // Assembled byte by byte, so the result does not depend on the byte order of the machine.
    uint64_t ReadBigEndian64(const uint8_t* p)
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // Pixels are indexed down the columns: pixel (x, y) is bit x * 4 + y of each half.
    inline int PixelIndex(uint32_t lo, int x, int y)
    {
        // The upper half supplies the index's high bit and the lower half its low bit: pixel (1,
        // 2) has k = 6 and uses bits 22 and 6.
        const int k = x * 4 + y;
        return int(((lo >> (16 + k)) & 1) << 1 | ((lo >> k) & 1));
    }

    // Four paint colours chosen directly by the pixel index (T and H modes).
    void DecodePaint(uint32_t lo, const RGB paint[4], bool transparentIndex2, uint32_t tile[16])
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int i = PixelIndex(lo, x, y);
                // A transparent pixel is all zero, colour included, not just alpha.
                tile[y * 4 + x] = (transparentIndex2 && i == 2) ? 0 : Pack(paint[i]);
            }
    }

    void DecodeTMode(uint32_t hi, uint32_t lo, bool transparent, uint32_t tile[16])
    {
        // Red is split around bit 26, the sign of the red delta. That bit is not free to hold
        // colour, because the red sum must leave its range for this mode to be chosen.
        const RGB c1 = {Extend4(Bits(hi, 28, 27) << 2 | Bits(hi, 25, 24)), Extend4(Bits(hi, 23, 20)), Extend4(Bits(hi, 19, 16))};
        const RGB c2 = {Extend4(Bits(hi, 15, 12)), Extend4(Bits(hi, 11, 8)), Extend4(Bits(hi, 7, 4))};
        // Bit 1 is skipped, being the differential or opaque flag; bits 3, 2 and 0 form the
        // distance number.
        const int d = kDistances[Bits(hi, 3, 2) << 1 | Bits(hi, 0, 0)];
        const RGB paint[4] = {c1, Offset(c2, d), c2, Offset(c2, -d)};
        DecodePaint(lo, paint, transparent, tile);
    }

    void DecodeHMode(uint32_t hi, uint32_t lo, bool transparent, uint32_t tile[16])
    {
        const uint32_t r1 = Bits(hi, 30, 27), g1 = Bits(hi, 26, 24) << 1 | Bits(hi, 20, 20), b1 = Bits(hi, 19, 19) << 3 | Bits(hi, 17, 15);
        const uint32_t r2 = Bits(hi, 14, 11), g2 = Bits(hi, 10, 7), b2 = Bits(hi, 6, 3);
        // The lowest bit of the distance number is not stored but comes from the order of the two
        // colours, compared as 12-bit values. With bits 2 and 0 equal to 1 and 0 and the first
        // colour the larger, the number is 5 and the distance 32.
        const uint32_t order = ((r1 << 8 | g1 << 4 | b1) >= (r2 << 8 | g2 << 4 | b2)) ? 1 : 0;
        const int d = kDistances[Bits(hi, 2, 2) << 2 | Bits(hi, 0, 0) << 1 | order];
        const RGB c1 = {Extend4(r1), Extend4(g1), Extend4(b1)}, c2 = {Extend4(r2), Extend4(g2), Extend4(b2)};
        const RGB paint[4] = {Offset(c1, d), Offset(c1, -d), Offset(c2, d), Offset(c2, -d)};
        DecodePaint(lo, paint, transparent, tile);
    }

    // Takes no transparency flag: planar tiles are opaque in punch-through textures too, through
    // Pack's default alpha.
    void DecodePlanar(uint32_t hi, uint32_t lo, uint32_t tile[16])
    {
        const RGB o = {Extend6(Bits(hi, 30, 25)), Extend7(Bits(hi, 24, 24) << 6 | Bits(hi, 22, 17)),
                       Extend6(Bits(hi, 16, 16) << 5 | Bits(hi, 12, 11) << 3 | Bits(hi, 9, 7))};
        const RGB h = {Extend6(Bits(hi, 6, 2) << 1 | Bits(hi, 0, 0)), Extend7(Bits(lo, 31, 25)), Extend6(Bits(lo, 24, 19))};
        const RGB v = {Extend6(Bits(lo, 18, 13)), Extend7(Bits(lo, 12, 6)), Extend6(Bits(lo, 5, 0))};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The colours h and v belong to x = 4 and y = 4, just outside the tile, so x = 3
                // gets three quarters of the way to h. Adding 2 before the shift rounds: from 0
                // towards 255, x = 2 gives (510 + 2) >> 2 = 128. The sum can leave 0 to 255 at the
                // far corner, where Pack clamps it.
                const RGB c = {(x * (h.r - o.r) + y * (v.r - o.r) + 4 * o.r + 2) >> 2,
                               (x * (h.g - o.g) + y * (v.g - o.g) + 4 * o.g + 2) >> 2,
                               (x * (h.b - o.b) + y * (v.b - o.b) + 4 * o.b + 2) >> 2};
                tile[y * 4 + x] = Pack(c);
            }
    }

    // Individual and differential modes: two sub-blocks, each a base colour moved by
    // its modifier row.
    void DecodeSubBlocks(uint32_t hi, uint32_t lo, const RGB& c1, const RGB& c2, bool transparent, uint32_t tile[16])
    {
        // Set, the halves lie one above the other; clear, they lie side by side.
        const bool flip = (hi & 1) != 0;
        const uint32_t cw[2] = {Bits(hi, 7, 5), Bits(hi, 4, 2)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int sub = flip ? (y >= 2) : (x >= 2);
                const int i = PixelIndex(lo, x, y);
                if (transparent && i == 2)
                {
                    tile[y * 4 + x] = 0;
                    continue;
                }
                const int* m = kModifiers[cw[sub]];
                // Punch-through blocks that are not opaque have no small modifier.
                int d = (i & 1) ? m[1] : (transparent ? 0 : m[0]);
                // The high index bit negates the step: with table 0, indices 0 to 3 move the base
                // by 2, 8, -2 and -8. In a transparent block index 0 leaves the base as it is and
                // index 2 never gets here.
                if (i & 2)
                    d = -d;
                tile[y * 4 + x] = Pack(Offset(sub ? c2 : c1, d));
            }
    }

    void DecodeColorBlock(const uint8_t* block, bool punchThrough, uint32_t tile[16])
    {
        const uint64_t bits = ReadBigEndian64(block);
        const uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
        const bool diff = (hi & 2) != 0;
        // With punch-through alpha the differential bit is the opaque flag.
        const bool transparent = punchThrough && !diff;
        // Individual mode: two independent 4-bit colours, with no sums that could select another
        // mode. Punch-through blocks never take this branch.
        if (!punchThrough && !diff)
        {
            const RGB c1 = {Extend4(Bits(hi, 31, 28)), Extend4(Bits(hi, 23, 20)), Extend4(Bits(hi, 15, 12))};
            const RGB c2 = {Extend4(Bits(hi, 27, 24)), Extend4(Bits(hi, 19, 16)), Extend4(Bits(hi, 11, 8))};
            DecodeSubBlocks(hi, lo, c1, c2, false, tile);
            return;
        }
        const int r = int(Bits(hi, 31, 27)), g = int(Bits(hi, 23, 19)), b = int(Bits(hi, 15, 11));
        // The second colour is the first plus a signed delta per channel. A sum outside 0 to 31 is
        // not a colour but the signal for another mode.
        const int r2 = r + SignExtend3(Bits(hi, 26, 24)), g2 = g + SignExtend3(Bits(hi, 18, 16)), b2 = b + SignExtend3(Bits(hi, 10, 8));
        // The order matters: a block in T mode may hold any bits where green and blue would be, so
        // red decides first, then green, then blue. Red 30 with delta 3 gives 33 and selects T
        // mode.
        if (r2 < 0 || r2 > 31)
            DecodeTMode(hi, lo, transparent, tile);
        else if (g2 < 0 || g2 > 31)
            DecodeHMode(hi, lo, transparent, tile);
        else if (b2 < 0 || b2 > 31)
            DecodePlanar(hi, lo, tile);
        else
        {
            const RGB c1 = {Extend5(uint32_t(r)), Extend5(uint32_t(g)), Extend5(uint32_t(b))};
            const RGB c2 = {Extend5(uint32_t(r2)), Extend5(uint32_t(g2)), Extend5(uint32_t(b2))};
            DecodeSubBlocks(hi, lo, c1, c2, transparent, tile);
        }
    }

    // Replaces only the alpha byte of a tile that already holds its colours, so it must run after
    // DecodeColorBlock.
    void DecodeAlphaBlock(const uint8_t* block, uint32_t tile[16])
    {
        const int base = block[0], multiplier = block[1] >> 4;
        const int* table = kAlphaModifiers[block[1] & 15];
        uint64_t bits = 0;
        for (int i = 2; i < 8; ++i)
            bits = (bits << 8) | block[i];
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
            {
                // Six bytes hold sixteen 3-bit indices, highest first and down the columns: k = 0
                // is at shift 45 and k = 15 at shift 0. Base 128 with multiplier 2 and a table
                // entry of -15 gives alpha 98; multiplier 0 gives the base everywhere.
                const int k = x * 4 + y;
                const int alpha = Clamp255(base + multiplier * table[(bits >> (45 - 3 * k)) & 7]);
                uint32_t& p = tile[y * 4 + x];
                p = (p & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
            }
    }

    enum ETC2Kind { kETC2RGB, kETC2PunchThrough, kETC2RGBA };

    void DecompressETC2(ETC2Kind kind, uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight)
    {
        // Partial blocks count as whole ones, so a width of 5 reads two blocks across. The count
        // follows the source size, while the copy below is clipped to the destination size.
        const int blocksAcross = (width + 3) / 4, blocksDown = (height + 3) / 4;
        const int blockBytes = kind == kETC2RGBA ? 16 : 8;
        uint32_t tile[16];
        for (int by = 0; by < blocksDown; ++by)
            for (int bx = 0; bx < blocksAcross; ++bx, source += blockBytes)
            {
                if (kind == kETC2RGBA)
                {
                    // Alpha comes first in the 16 bytes, but colour is decoded first, since it
                    // overwrites whole pixels.
                    DecodeColorBlock(source + 8, false, tile);
                    DecodeAlphaBlock(source, tile);
                }
                else
                    DecodeColorBlock(source, kind == kETC2PunchThrough, tile);
                // For a block entirely outside the destination these are zero or negative, so
                // nothing is copied while the source pointer still moves on.
                const int rows = std::min(4, destHeight - by * 4), columns = std::min(4, destWidth - bx * 4);
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < columns; ++x)
                        dest[int64_t(by * 4 + y) * destWidth + bx * 4 + x] = tile[y * 4 + x];
            }
    }
}

void DecompressETC2_RGB8(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight)
{
    DecompressETC2(kETC2RGB, dest, source, width, height, destWidth, destHeight);
}

void DecompressETC2_RGB8_A1(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight)
{
    DecompressETC2(kETC2PunchThrough, dest, source, width, height, destWidth, destHeight);
}

void DecompressETC2_RGBA8(uint32_t* dest, const uint8_t* source, int width, int height, int destWidth, int destHeight)
{
    DecompressETC2(kETC2RGBA, dest, source, width, height, destWidth, destHeight);
}
