/*
 * Decodes DXT and ETC2 blocks and expands crunched streams, comparing the result with colours
 * worked out by hand. Blocks are put together bit by bit, run through
 * DecompressNativeTextureFormat into a buffer filled with a marker value, and read back by channel
 * with At. Crunched streams are written by CrunchedStream, expanded through Expand and compared
 * with the decoder's own expansion. Refused input must return failure, and where a marked buffer
 * is passed it must stay untouched.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <vector>
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/CrunchWriter/CrunchWriter.h"

namespace
{
    typedef std::array<uint8_t, 4> RGBA;

    // Red is the lowest byte, so 0xFF0000FF reads as {255, 0, 0, 255}. The width is that of the
    // buffer's rows, which may be longer than the image's.
    RGBA At(const std::vector<uint32_t>& pixels, int width, int x, int y)
    {
        const uint32_t v = pixels[size_t(y) * width + x];
        return RGBA{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }

    // --- DXT blocks --------------------------------------------------------------

    // A colour block with per-row index bytes (pixel 0 in the lowest two bits).
    std::vector<uint8_t> ColorBlock(uint16_t c0, uint16_t c1, const uint8_t rows[4])
    {
        // Both endpoints are 5:6:5 colours stored low byte first, so 0xF800, pure red, becomes 00
        // F8.
        return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
    }

    // 0xE4 is 11 10 01 00 in binary, and the lowest pair belongs to the leftmost pixel.
    const uint8_t kIndexRamp[4] = {0xE4, 0xE4, 0xE4, 0xE4};   // columns use indices 0, 1, 2, 3

    TEST(DXTDecompression, ColourModesOfDXT1)
    {
        struct Case { const char* name; uint16_t c0, c1; RGBA colors[4]; };
        // The order of the endpoints selects the table. With c0 above c1 the two extra colours lie
        // at thirds, 255 * 2 / 3 = 170 and 85. Otherwise index 2 is the midpoint, 127, and index 3
        // is transparent black. In 0x8410 the 5-bit 16 widens to 132 and the 6-bit 32 to 130.
        const Case kCases[] = {
            {"four colours", 0xF800, 0x001F, {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
            {"equal endpoints: three colours", 0x8410, 0x8410, {{132, 130, 132, 255}, {132, 130, 132, 255}, {132, 130, 132, 255}, {0, 0, 0, 0}}},
            {"c0 below c1", 0x001F, 0xF800, {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        };
        for (const Case& c : kCases)
        {
            const std::vector<uint8_t> block = ColorBlock(c.c0, c.c1, kIndexRamp);
            // The marker is none of the expected colours, so a pixel that was not written fails
            // the comparison.
            std::vector<uint32_t> out(16, 0xDEADBEEF);
            ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 4, 4, block.data(), block.size(), 4, 4, out.data()));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(At(out, 4, x, y), c.colors[x]) << c.name << " " << x << "," << y;
        }
    }

    TEST(DXTDecompression, BlocksLandAtTheirPlaceInTheDestination)
    {
        // Two 1x1-pixel-wide... blocks of an 8x4 image, written into rows ten pixels apart.
        const uint8_t zeros[4] = {0, 0, 0, 0};
        // All indices are 0, so each block is filled with its first endpoint, white here and green
        // for the second.
        std::vector<uint8_t> blocks = ColorBlock(0xFFFF, 0, zeros);
        const std::vector<uint8_t> second = ColorBlock(0x07E0, 0, zeros);
        blocks.insert(blocks.end(), second.begin(), second.end());
        std::vector<uint32_t> out(10 * 4, 0x12345678);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 8, 4, blocks.data(), blocks.size(), 10, 4, out.data()));
        EXPECT_EQ(At(out, 10, 3, 3), (RGBA{255, 255, 255, 255}));
        EXPECT_EQ(At(out, 10, 4, 0), (RGBA{0, 255, 0, 255}));
        EXPECT_EQ(At(out, 10, 7, 3), (RGBA{0, 255, 0, 255}));
        // Columns 8 and 9 lie between the image and the row length of 10. Index 8 is in row 0 and
        // index 39 ends row 3, and both must keep the marker.
        EXPECT_EQ(out[8], 0x12345678u);
        EXPECT_EQ(out[39], 0x12345678u);

        // A 1x1 image still decodes its whole block.
        std::vector<uint32_t> tile(16, 0);
        // The destination is 4x4 although the image is one pixel, because DXT writes whole blocks.
        // The last pixel being white shows it.
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT1, 1, 1, blocks.data(), 8, 4, 4, tile.data()));
        EXPECT_EQ(tile[15], 0xFFFFFFFFu);
    }

    TEST(DXTDecompression, ExplicitAndInterpolatedAlpha)
    {
        // DXT3: nibbles 5, A, 0, F in every row, pixel 0 lowest.
        std::vector<uint8_t> dxt3 = {0xA5, 0xF0, 0xA5, 0xF0, 0xA5, 0xF0, 0xA5, 0xF0};
        const std::vector<uint8_t> color = ColorBlock(0xFFFF, 0xFFFF, kIndexRamp);
        dxt3.insert(dxt3.end(), color.begin(), color.end());
        std::vector<uint32_t> out(16);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT3, 4, 4, dxt3.data(), dxt3.size(), 4, 4, out.data()));
        const uint8_t kAlpha3[4] = {85, 170, 0, 255};
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(out, 4, x, 2)[3], kAlpha3[x]) << x;
        // Equal endpoints give the three-colour table in DXT3 too: index 3 is black.
        EXPECT_EQ(At(out, 4, 3, 0), (RGBA{0, 0, 0, 255}));

        // DXT5: pixel k takes index k & 7; eight- and six-value tables.
        struct Case { uint8_t a0, a1; uint8_t table[8]; };
        // A first value above the second gives six steps between them, such as (6 * 200 + 60) / 7
        // = 180. Otherwise there are four, such as (4 * 60 + 200) / 5 = 88, and indices 6 and 7
        // are fixed at 0 and 255.
        const Case kCases[] = {
            {200, 60, {200, 60, 180, 160, 140, 120, 100, 80}},
            {60, 200, {60, 200, 88, 116, 144, 172, 0, 255}},
        };
        for (const Case& c : kCases)
        {
            uint64_t bits = 0;
            // Sixteen indices of 3 bits fill 48 bits, pixel 0 lowest, and are then written as six
            // bytes, low byte first.
            for (int k = 0; k < 16; ++k)
                bits |= uint64_t(k & 7) << (3 * k);
            std::vector<uint8_t> dxt5 = {c.a0, c.a1};
            for (int i = 0; i < 6; ++i)
                dxt5.push_back(uint8_t(bits >> (8 * i)));
            dxt5.insert(dxt5.end(), color.begin(), color.end());
            ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, dxt5.data(), dxt5.size(), 4, 4, out.data()));
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(At(out, 4, k % 4, k / 4)[3], c.table[k & 7]) << int(c.a0) << " pixel " << k;
        }

        // The opaque alpha block that DXT1-to-DXT5 copies write.
        std::vector<uint8_t> opaque(8, 0xFF);
        opaque.insert(opaque.end(), color.begin(), color.end());
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, opaque.data(), opaque.size(), 4, 4, out.data()));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(out[k] >> 24, 255u);
    }

    TEST(TextureDecompression, OnlyDXTAndETC2Decode)
    {
        const TextureFormat kRefused[] = {kTexFormatETC_RGB4, kTexFormatPVRTC_RGB4, kTexFormatATC_RGBA8, kTexFormatEAC_R, kTexFormatEAC_RG_SIGNED,
                                          kTexFormatASTC_RGBA_4x4, kTexFormatRGBA32, kTexFormatDXT5Crunched, 0};
        std::vector<uint8_t> data(64, 0x55);
        // Each refusal must also leave the output alone, so the buffer is compared whole with its
        // marker value.
        for (TextureFormat f : kRefused)
        {
            std::vector<uint32_t> out(16, 7);
            EXPECT_FALSE(DecompressNativeTextureFormat(f, 4, 4, data.data(), data.size(), 4, 4, out.data())) << f;
            EXPECT_EQ(out, std::vector<uint32_t>(16, 7)) << f;
        }
        std::vector<uint32_t> out(16, 7);
        EXPECT_TRUE(DecompressNativeTextureFormatWithMipLevel(kTexFormatETC2_RGBA8, 4, 4, 3, data.data(), 16, 4, 4, out.data()));
    }

    TEST(TextureDecompression, SizesAreCheckedBeforeAnyAccess)
    {
        ExpectLogged provoked1(LogType_Error, "Decompressing a texture needs a destination that holds whole blocks");
        ExpectLogged provoked2(LogType_Error, "Decompressing a texture needs more block data than was given");
        struct Case { const char* name; TextureFormat f; int w, h; size_t sourceSize; int dw, dh; };
        // DXT5 at 8x4 is two blocks of 16 bytes, so 31 is one short. DXT rounds a width of 5 up to
        // 8 and a 1x1 up to 4x4, and the destination must hold that much. ETC2 is clipped, so its
        // 6x6 destination is accepted and only the missing byte is at fault.
        const Case kCases[] = {
            {"DXT5 short of one block", kTexFormatDXT5, 8, 4, 31, 8, 4},
            {"DXT1 into a destination narrower than its blocks", kTexFormatDXT1, 5, 4, 16, 5, 4},
            {"DXT1 1x1 into 2x2", kTexFormatDXT1, 1, 1, 8, 2, 2},
            // A 6x6 ETC2 image is stored in 18 bytes, 4 bits a texel.
            {"ETC2 6x6 a byte short of its stored size", kTexFormatETC2_RGB, 6, 6, 17, 6, 6},
            {"negative width", kTexFormatDXT1, -4, 4, 64, 4, 4},
        };
        // The buffer really holds 64 bytes, so only the size passed in says how much may be read.
        std::vector<uint8_t> data(64, 0x55);
        for (const Case& c : kCases)
        {
            TestLogCapture log;
            std::vector<uint32_t> out(64, 7);
            EXPECT_FALSE(DecompressNativeTextureFormat(c.f, c.w, c.h, data.data(), c.sourceSize, c.dw, c.dh, out.data())) << c.name;
            EXPECT_EQ(out, std::vector<uint32_t>(64, 7)) << c.name;
        }
    }

    TEST(TextureDecompression, AnETC2LevelStoredShortOfItsLastBlocksDecodesFromItsOwnBytes)
    {
        // 18 stored bytes of a 6x6 image: the first two blocks whole, the rest zero-padded.
        const std::vector<uint8_t> stored(18, 0x55);
        // Four whole blocks take 32 bytes. The 18 stored ones end two bytes into the third block,
        // and decoding them must match a copy whose missing bytes are zero.
        std::vector<uint8_t> padded(32, 0);
        std::copy(stored.begin(), stored.end(), padded.begin());
        std::vector<uint32_t> fromStored(36, 7), fromPadded(36, 7);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, 6, 6, stored.data(), stored.size(), 6, 6, fromStored.data()));
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, 6, 6, padded.data(), padded.size(), 6, 6, fromPadded.data()));
        EXPECT_EQ(fromStored, fromPadded);
        // Two untouched buffers would be equal as well, so the marker has to be gone.
        EXPECT_NE(fromStored[0], 7u) << "the first block decoded";
    }

    TEST(TextureDecompression, CrunchedDataIsRefused)
    {
        ExpectLogged provoked1(LogType_Error, "Failed getting crunch texture info.");
        TestLogCapture log;
        const uint8_t stream[16] = {'H', 'x'};
        // Size and format are passed by reference and are rewritten on success. After a refusal
        // the format must still be the crunched one.
        int size = sizeof(stream);
        TextureFormat format = kTexFormatDXT5Crunched;
        EXPECT_EQ(DecompressCrunch(stream, size, format, 3, 4, 4, 6), nullptr);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "Failed getting crunch texture info.");
        EXPECT_EQ(format, kTexFormatDXT5Crunched);
    }

    // --- Crunched streams --------------------------------------------------------

    // A stream of 'faces' faces of 'levels' levels, each face and level its own colour.
    std::vector<uint8_t> CrunchedStream(int size, int levels, int faces, CrunchFormat format)
    {
        // The writer takes the pixels face after face, each from its largest level down, so the
        // loops below must keep that order.
        CrunchDescription description;
        description.width = description.height = size;
        description.levels = levels;
        description.faces = faces;
        description.format = format;
        for (int face = 0; face < faces; ++face)
            for (int level = 0; level < levels; ++level)
            {
                // Up to 6 faces and 4 levels every channel stays within a byte. Face 1, level 1
                // gives {40, 195, 80, 225}.
                const uint8_t color[4] = {uint8_t(face * 40), uint8_t(255 - level * 60), uint8_t(level * 80), uint8_t(255 - face * 30)};
                // The size stops at 1 instead of reaching 0, so 4 with three levels gives 4, 2, 1.
                const std::vector<uint8_t> pixels = SolidPixels(std::max(1, size >> level), std::max(1, size >> level), color);
                description.pixels.insert(description.pixels.end(), pixels.begin(), pixels.end());
            }
        return WriteCrunchedStream(description);
    }

    // Carries everything a call produced, so that a test can check it after the decoder's buffer
    // has been freed.
    struct Expanded
    {
        std::vector<uint8_t> bytes;
        bool returned = false;
        int size = 0;
        TextureFormat format = kTexFormatDXT5Crunched;
        std::vector<std::string> messages;
    };

    // The stream size is separate from the vector, so a test can pass off part of a stream as the
    // whole.
    Expanded Expand(const std::vector<uint8_t>& stream, size_t streamSize, TextureFormat format, int mipCount, int width, int height, int faces)
    {
        Expanded result;
        TestLogCapture log;
        // Goes in as the stream's size and comes back as the size of the expanded data. The format
        // changes in the same way, from the crunched to the plain one.
        result.size = int(streamSize);
        result.format = format;
        uint8_t* out = DecompressCrunch(stream.data(), result.size, result.format, mipCount, width, height, faces);
        result.returned = out != nullptr;
        if (out != nullptr)
        {
            // The caller owns the returned buffer, so it is copied and then freed with the label
            // it was allocated under, kMemTempAlloc.
            result.bytes.assign(out, out + result.size);
            ORLIM_FREE(kMemTempAlloc, out);
        }
        result.messages = log.Messages();
        return result;
    }

    TEST(TextureDecompression, ACrunchedCubeExpandsFaceAfterFaceEachAWholeChain)
    {
        const std::vector<uint8_t> stream = CrunchedStream(4, 3, 6, kCrunchDXT5);
        ASSERT_FALSE(stream.empty());
        const Expanded cube = Expand(stream, stream.size(), kTexFormatDXT5Crunched, 3, 4, 4, 6);
        ASSERT_TRUE(cube.returned) << (cube.messages.empty() ? "" : cube.messages[0]);
        EXPECT_TRUE(cube.messages.empty());
        EXPECT_EQ(cube.format, kTexFormatDXT5);
        // Levels of 4, 2 and 1 texels each take one 16-byte DXT5 block, so a face is 48 bytes and
        // the cube 288.
        EXPECT_EQ(cube.size, 6 * (16 + 16 + 16));
        EXPECT_EQ(cube.bytes, ExpandCrunchedStream(stream)) << "face-major, as the decoder expands it on its own";

        // Every level of every face shows its own colour.
        for (int face = 0; face < 6; ++face)
            for (int level = 0; level < 3; ++level)
            {
                std::vector<uint32_t> pixels(16, 0);
                // Face 2, level 1 starts at 2 * 48 + 16 = 112. Even the 1x1 level is decoded as
                // 4x4, since it is stored as a whole block.
                ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatDXT5, 4, 4, cube.bytes.data() + face * 48 + level * 16, 16, 4, 4, pixels.data()));
                const RGBA seen = At(pixels, 4, 1, 2);
                EXPECT_EQ(int(seen[3]), 255 - face * 30) << "face " << face << " level " << level;
                // Green passes through a 5:6:5 endpoint and may be off by a little. Alpha is kept
                // as a full byte, so it is compared exactly.
                EXPECT_NEAR(int(seen[1]), 255 - level * 60, 4) << "face " << face << " level " << level;
            }
    }

    TEST(TextureDecompression, ACrunchedDXT1TextureBecomesPlainDXT1OfItsMipCount)
    {
        const std::vector<uint8_t> stream = CrunchedStream(8, 4, 1, kCrunchDXT1);
        ASSERT_FALSE(stream.empty());
        // The chain the texture asks for: two levels of the stream's four.
        const Expanded texture = Expand(stream, stream.size(), kTexFormatDXT1Crunched, 2, 8, 8, 1);
        ASSERT_TRUE(texture.returned);
        EXPECT_EQ(texture.format, kTexFormatDXT1);
        EXPECT_EQ(texture.size, CalculateImageMipMapSize(8, 8, kTexFormatDXT1));
        const std::vector<uint8_t> whole = ExpandCrunchedStream(stream);
        ASSERT_GE(whole.size(), size_t(32 + 8));
        // Level 0 is four blocks of 8 bytes and level 1 is one, 40 bytes together. Only these are
        // compared, because only two levels were asked for.
        EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 40, texture.bytes.begin())) << "levels 0 and 1 in place";
    }

    TEST(TextureDecompression, CrunchStreamsThatCannotBeExpandedAreRefusedByName)
    {
        ExpectLogged provoked1(LogType_Error, "Failed getting crunch texture info.");
        ExpectLogged provoked2(LogType_Error, "Failed unpacking crunch mip level.");
        const std::vector<uint8_t> cube = CrunchedStream(4, 3, 6, kCrunchDXT5);
        const std::vector<uint8_t> plain = CrunchedStream(8, 4, 1, kCrunchDXT5);
        const std::vector<uint8_t> alpha = CrunchedStream(8, 1, 1, kCrunchDXT5A);
        ASSERT_FALSE(cube.empty());
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(alpha.empty());
        // The first message stands for a stream whose description cannot be read. The second means
        // the description was read, but its contents don't suit what the texture asked for.
        const char* kInfo = "Failed getting crunch texture info.";
        const char* kLevel = "Failed unpacking crunch mip level.";
        struct Case
        {
            const char* what;
            // Points at one of the streams above, which must outlive the table.
            const std::vector<uint8_t>* stream;
            size_t size;
            int mipCount, width, height, faces;
            const char* message;
        };
        // Each row breaks one condition. The plain stream is 8x8 with one face and four levels,
        // and the cube is 4x4 with six faces and three, so the sizes, faces and mip counts here
        // are chosen against those.
        const Case kCases[] = {
            {"cut short", &plain, plain.size() / 2, 4, 8, 8, 1, kInfo},
            {"cut inside its header", &plain, 20, 4, 8, 8, 1, kInfo},
            {"alpha blocks alone", &alpha, alpha.size(), 1, 8, 8, 1, kLevel},
            {"more levels asked than stored", &cube, cube.size(), 4, 4, 4, 6, kLevel},
            {"more than the decoder's 16 levels", &plain, plain.size(), 17, 8, 8, 1, kLevel},
            {"larger than the texture", &plain, plain.size(), 1, 4, 4, 1, kLevel},
            {"wider than the texture", &plain, plain.size(), 1, 4, 8, 1, kLevel},
            {"taller than the texture", &plain, plain.size(), 1, 8, 4, 1, kLevel},
            {"a cube given to a 2D texture", &cube, cube.size(), 1, 4, 4, 1, kLevel},
            {"a 2D stream given to a cube", &plain, plain.size(), 1, 8, 8, 6, kLevel},
        };
        for (const Case& c : kCases)
        {
            const Expanded result = Expand(*c.stream, c.size, kTexFormatDXT5Crunched, c.mipCount, c.width, c.height, c.faces);
            EXPECT_FALSE(result.returned) << c.what;
            // Exactly one message, so a refusal at the first stage must not go on to log the
            // second one as well.
            ASSERT_EQ(result.messages.size(), 1u) << c.what;
            EXPECT_EQ(result.messages[0], c.message) << c.what;
        }
    }

    // --- ETC2 blocks -------------------------------------------------------------

    // Pixel indices by (x, y): the high bits at 16 + x * 4 + y, the low bits at x * 4 + y.
    uint32_t PackIndices(const int index[4][4])
    {
        // The array is written as rows but the format counts down the columns. Index 2 at x = 2, y
        // = 0 is pixel 8, so its high bit goes to bit 24 and bit 8 stays 0.
        uint32_t lo = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
            {
                const int k = x * 4 + y;
                lo |= uint32_t((index[y][x] >> 1) & 1) << (16 + k) | uint32_t(index[y][x] & 1) << k;
            }
        return lo;
    }

    std::vector<uint8_t> BigEndian(uint32_t hi, uint32_t lo)
    {
        const uint64_t v = uint64_t(hi) << 32 | lo;
        std::vector<uint8_t> bytes(8);
        // The highest byte comes first, the reverse of the DXT endpoints, so a high word of
        // 0x12345678 begins 12 34 56 78.
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(v >> (56 - 8 * i));
        return bytes;
    }

    // Fills the bits a mode leaves free so that the base-plus-delta sum of one field
    // (at 'top', delta at 'top' - 5) overflows: from a high base with a small delta, or
    // from a low base with a negative one. 'lowTwo' and 'deltaLow' are the given bits.
    void ForceOverflow(uint32_t& hi, int top, uint32_t lowTwo, uint32_t deltaLowTwo)
    {
        // The field is a 5-bit base with a 3-bit signed delta. Setting the top three bits makes
        // the base 28 + lowTwo, so with 2 and 2 the sum is 30 + 2 = 32, past 31. If the low bits
        // add up to less than 4, the delta's sign bit is set instead, and lowTwo + deltaLowTwo - 4
        // falls below 0.
        if (lowTwo + deltaLowTwo >= 4)
            hi |= 7u << (top - 2);
        else
            hi |= 1u << (top - 5);
    }

    // Picks the free top bit of a field so that base plus delta stays in range.
    void AvoidOverflow(uint32_t& hi, int top)
    {
        // A negative delta reaches at most -4, so a base of 16 or more stays above 0. With a
        // positive delta the top bit is left clear, and 15 + 3 is still in range.
        const uint32_t delta = (hi >> (top - 7)) & 7;
        if (delta & 4)
            hi |= 1u << top;
    }

    // Indexed by row first, p[y][x], like the index tables below.
    struct Tile { RGBA p[4][4]; };

    Tile Decode(TextureFormat format, const std::vector<uint8_t>& block)
    {
        std::vector<uint32_t> out(16, 0xDEADBEEF);
        Tile t = {};
        // A refused block gives a tile of zeros, which is also what transparent black looks like.
        // A test therefore has to expect some other colour as well to notice a refusal.
        if (!DecompressNativeTextureFormat(format, 4, 4, block.data(), block.size(), 4, 4, out.data()))
            return t;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                t.p[y][x] = At(out, 4, x, y);
        return t;
    }

    // The index is (x + y) & 3, so every row, every column and each half of the block, split
    // either way, holds all four.
    const int kDiagonal[4][4] = {{0, 1, 2, 3}, {1, 2, 3, 0}, {2, 3, 0, 1}, {3, 0, 1, 2}};

    // Lets expected colours be written as plain sums such as 270 or -7, cut to 0..255 as the
    // decoder does it.
    uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
    RGBA Grey(int v, int a = 255) { return RGBA{Clamp(v), Clamp(v), Clamp(v), uint8_t(a)}; }
    RGBA Color(int r, int g, int b) { return RGBA{Clamp(r), Clamp(g), Clamp(b), 255}; }

    TEST(ETC2Decompression, IndividualModeWithBothFlips)
    {
        // Sub-block colours 8 and 4 (4-bit, so 136 and 68) with modifier rows 0 and 7.
        for (int flip = 0; flip < 2; ++flip)
        {
            // Bit 1 is clear, which selects two separate 4-bit colours, each widened by 17: 8 * 17
            // = 136 and 4 * 17 = 68. Bit 0 is the flip, and the two table rows sit at bits 5 and
            // 2.
            const uint32_t hi = 8u << 28 | 4u << 24 | 8u << 20 | 4u << 16 | 8u << 12 | 4u << 8 | 0u << 5 | 7u << 2 | uint32_t(flip);
            const Tile t = Decode(kTexFormatETC2_RGB, BigEndian(hi, PackIndices(kDiagonal)));
            const int kRow0[4] = {2, 8, -2, -8}, kRow7[4] = {47, 183, -47, -183};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    // Without the flip the halves lie side by side, with it one above the other.
                    const bool second = flip ? y >= 2 : x >= 2;
                    const int i = kDiagonal[y][x];
                    EXPECT_EQ(t.p[y][x], Grey(second ? 68 + kRow7[i] : 136 + kRow0[i])) << "flip " << flip << " " << x << "," << y;
                }
        }
    }

    TEST(ETC2Decompression, DifferentialMode)
    {
        // Base (16, 10, 31) with deltas (+3, -4, 0): second colour (19, 6, 31).
        const uint32_t hi = 16u << 27 | 3u << 24 | 10u << 19 | 4u << 16 | 31u << 11 | 0u << 8 | 2u << 5 | 5u << 2 | 2u | 0u;
        const Tile t = Decode(kTexFormatETC2_RGB, BigEndian(hi, PackIndices(kDiagonal)));
        const int kRow2[4] = {9, 29, -9, -29}, kRow5[4] = {24, 80, -24, -80};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int i = kDiagonal[y][x];
                const RGBA expected = x < 2 ? Color(132 + kRow2[i], 82 + kRow2[i], 255 + kRow2[i]) : Color(156 + kRow5[i], 49 + kRow5[i], 255 + kRow5[i]);
                EXPECT_EQ(t.p[y][x], expected) << x << "," << y;
            }
    }

    uint32_t TModeBits(uint32_t r1, uint32_t g1, uint32_t b1, uint32_t r2, uint32_t g2, uint32_t b2, uint32_t da)
    {
        // Red is split around bit 26, and bits 29 to 31 are left open as well. ForceOverflow fills
        // these, because a red sum out of range is what selects this mode. The distance index is
        // split too, around the differential bit.
        uint32_t hi = (r1 >> 2) << 27 | (r1 & 3) << 24 | g1 << 20 | b1 << 16 | r2 << 12 | g2 << 8 | b2 << 4 | (da >> 1) << 2 | 2u | (da & 1);
        ForceOverflow(hi, 31, r1 >> 2, r1 & 3);
        return hi;
    }

    TEST(ETC2Decompression, TMode)
    {
        const uint32_t hi = TModeBits(0xA, 3, 5, 2, 0xE, 7, 5);
        const Tile t = Decode(kTexFormatETC2_RGB, BigEndian(hi, PackIndices(kDiagonal)));
        // The first colour is used as it is, 0xA * 17 = 170. The second comes with the distance
        // added, plain, and with it subtracted. Distance index 5 means 32, so its red of 34 gives
        // 66, 34 and 2.
        const RGBA paint[4] = {Color(170, 51, 85), Color(66, 270, 151), Color(34, 238, 119), Color(2, 206, 87)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(t.p[y][x], paint[kDiagonal[y][x]]) << x << "," << y;
    }

    uint32_t HModeBits(uint32_t r1, uint32_t g1, uint32_t b1, uint32_t r2, uint32_t g2, uint32_t b2, uint32_t daHigh)
    {
        uint32_t hi = r1 << 27 | (g1 >> 1) << 24 | (g1 & 1) << 20 | (b1 >> 3) << 19 | (b1 & 7) << 15 | r2 << 11 | g2 << 7 | b2 << 3 |
                      (daHigh >> 1) << 2 | 2u | (daHigh & 1);
        // Red is examined before green, so it has to stay in range or the block would decode in T
        // mode. Only then does the overflow forced in green select H mode.
        AvoidOverflow(hi, 31);
        ForceOverflow(hi, 23, (g1 & 1) << 1 | (b1 >> 3), (b1 >> 1) & 3);
        return hi;
    }

    TEST(ETC2Decompression, HModeWithTheOrderBit)
    {
        // Each colour is given in 4-bit channels. The paints are c1 plus and minus the distance,
        // then c2 plus and minus it.
        struct Case { uint32_t c1[3], c2[3]; RGBA paint[4]; };
        const Case kCases[] = {
            // c1 below c2: the distance index ends in 0 (6: 41).
            {{3, 0xC, 9}, {0xF, 2, 0}, {Color(92, 245, 194), Color(10, 163, 112), Color(255, 75, 41), Color(214, -7, -41)}},
            // Swapped: it ends in 1 (7: 64).
            {{0xF, 2, 0}, {3, 0xC, 9}, {Color(319, 98, 64), Color(191, -30, -64), Color(115, 268, 217), Color(-13, 140, 89)}},
        };
        for (const Case& c : kCases)
        {
            // Only the upper two bits of the distance index are stored, here 3. The lowest comes
            // from comparing the two colours, so swapping them changes the index from 6 to 7.
            const uint32_t hi = HModeBits(c.c1[0], c.c1[1], c.c1[2], c.c2[0], c.c2[1], c.c2[2], 3);
            const Tile t = Decode(kTexFormatETC2_RGB, BigEndian(hi, PackIndices(kDiagonal)));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    EXPECT_EQ(t.p[y][x], c.paint[kDiagonal[y][x]]) << c.c1[0] << " " << x << "," << y;
        }
    }

    TEST(ETC2Decompression, PlanarMode)
    {
        // Three colours are given, at the origin and along the horizontal and vertical edges, with
        // 6 bits for red and blue and 7 for green.
        const uint32_t ro = 32, go = 64, bo = 16, rh = 48, gh = 100, bh = 0, rv = 0, gv = 127, bv = 63;
        uint32_t hi = ro << 25 | (go >> 6) << 24 | (go & 63) << 17 | (bo >> 5) << 16 | ((bo >> 3) & 3) << 11 | (bo & 7) << 7 | (rh >> 1) << 2 | 2u | (rh & 1);
        // Red and green must stay in range so that neither T nor H mode is taken. The overflow in
        // blue then selects planar mode.
        AvoidOverflow(hi, 31);
        AvoidOverflow(hi, 23);
        ForceOverflow(hi, 15, (bo >> 3) & 3, (bo & 7) >> 1);
        const uint32_t lo = gh << 25 | bh << 19 | rv << 13 | gv << 6 | bv;
        const Tile t = Decode(kTexFormatETC2_RGB, BigEndian(hi, lo));
        struct Corner { int x, y; RGBA color; };
        // The horizontal and vertical colours belong to x = 4 and y = 4, so the last pixel gets
        // only three quarters of the way. Red runs from 130 towards 195 and is (3 * 65 + 4 * 130 +
        // 2) >> 2 = 179 at x = 3.
        const Corner kCorners[] = { {0, 0, Color(130, 129, 65)}, {3, 0, Color(179, 183, 16)}, {0, 3, Color(33, 224, 208)}, {3, 3, Color(81, 255, 159)} };
        for (const Corner& c : kCorners)
            EXPECT_EQ(t.p[c.y][c.x], c.color) << c.x << "," << c.y;
    }

    TEST(ETC2Decompression, PunchThroughAlpha)
    {
        // Differential block without the opaque bit: index 2 is transparent black, index 0
        // is the base colour itself.
        const uint32_t base = 16u << 27 | 16u << 19 | 16u << 11 | 1u << 5 | 1u << 2;
        const Tile see = Decode(kTexFormatETC2_RGBA1, BigEndian(base, PackIndices(kDiagonal)));
        const RGBA kSee[4] = {Grey(132), Grey(132 + 17), RGBA{0, 0, 0, 0}, Grey(132 - 17)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(see.p[y][x], kSee[kDiagonal[y][x]]) << x << "," << y;

        // The same block with the opaque bit is a plain differential block.
        const Tile opaque = Decode(kTexFormatETC2_RGBA1, BigEndian(base | 2u, PackIndices(kDiagonal)));
        const RGBA kOpaque[4] = {Grey(132 + 5), Grey(132 + 17), Grey(132 - 5), Grey(132 - 17)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(opaque.p[y][x], kOpaque[kDiagonal[y][x]]) << x << "," << y;

        // T mode without the opaque bit: index 2 is transparent.
        const Tile t = Decode(kTexFormatETC2_RGBA1, BigEndian(TModeBits(0xA, 3, 5, 2, 0xE, 7, 5) & ~2u, PackIndices(kDiagonal)));
        EXPECT_EQ(t.p[0][2], (RGBA{0, 0, 0, 0}));
        EXPECT_EQ(t.p[0][1], Color(66, 255, 151));
    }

    TEST(ETC2Decompression, EACAlphaBlocks)
    {
        struct Case { uint8_t base, multiplierAndTable; int index; int alpha; };
        // The high half of the second byte is the multiplier, the low half the table. 0x3D is 3
        // times table 13, where index 3 is -10 and index 7 is 9: 100 - 30 = 70 and 100 + 27 = 127.
        // A multiplier of 0 leaves the base alone, and the 0xF0 cases run past both ends and are
        // clamped.
        const Case kCases[] = {
            {100, 0x3D, 3, 70}, {100, 0x3D, 7, 127}, {100, 0x3D, 4, 100}, {100, 0x0D, 7, 100},
            {250, 0xF0, 7, 255}, {5, 0xF0, 3, 0},
        };
        // All colours are 8 with row 0 and index 0, so each pixel is 136 + 2 = 138 and only the
        // alpha differs between the cases.
        const uint32_t hi = 8u << 28 | 8u << 24 | 8u << 20 | 8u << 16 | 8u << 12 | 8u << 8;
        const int zero[4][4] = {};
        const std::vector<uint8_t> color = BigEndian(hi, PackIndices(zero));
        for (const Case& c : kCases)
        {
            // Every pixel takes the same index, 3 bits each, first pixel highest.
            uint64_t bits = 0;
            // The first index starts at bit 45 of 48, and the bytes follow highest first, the
            // opposite of DXT5's alpha.
            for (int k = 0; k < 16; ++k)
                bits |= uint64_t(c.index) << (45 - 3 * k);
            std::vector<uint8_t> block = {c.base, c.multiplierAndTable};
            for (int i = 0; i < 6; ++i)
                block.push_back(uint8_t(bits >> (40 - 8 * i)));
            block.insert(block.end(), color.begin(), color.end());
            const Tile t = Decode(kTexFormatETC2_RGBA8, block);
            EXPECT_EQ(t.p[1][2], Grey(138, c.alpha)) << int(c.base) << " index " << c.index;
        }

        // Pixels are ordered down the columns: pixel (1, 0) is the fifth index.
        uint64_t bits = uint64_t(7) << (45 - 3 * 4);
        std::vector<uint8_t> block = {100, 0x3D};
        for (int i = 0; i < 6; ++i)
            block.push_back(uint8_t(bits >> (40 - 8 * i)));
        block.insert(block.end(), color.begin(), color.end());
        const Tile t = Decode(kTexFormatETC2_RGBA8, block);
        EXPECT_EQ(t.p[0][1][3], 127);
        // The pixel below the first has index 0, whose -3 in table 13 becomes 100 - 9 = 91 with
        // multiplier 3 only if that were the entry; the expected 97 corresponds to an entry of -1.
        EXPECT_EQ(t.p[1][0][3], 97);
    }

    TEST(ETC2Decompression, PartialBlocksAreClippedToTheDestination)
    {
        // Only the first half of each block gets the colour 8. The second half is 0 + 2 in every
        // channel, which still differs from the marker.
        const uint32_t hi = 8u << 28 | 8u << 20 | 8u << 12;
        const int zero[4][4] = {};
        std::vector<uint8_t> blocks;
        for (int i = 0; i < 4; ++i)
        {
            const std::vector<uint8_t> b = BigEndian(hi, PackIndices(zero));
            blocks.insert(blocks.end(), b.begin(), b.end());
        }
        // The eight extra entries lie past the 6x6 image. Counting exactly 36 changed values shows
        // both that no pixel was missed and that nothing was written beyond the end.
        std::vector<uint32_t> out(36 + 8, 0x01020304);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC2_RGB, 6, 6, blocks.data(), blocks.size(), 6, 6, out.data()));
        int written = 0;
        for (size_t i = 0; i < out.size(); ++i)
            written += out[i] != 0x01020304;
        EXPECT_EQ(written, 36);
        // Pixel (5, 5) is (1, 1) in the last block, in its first half, so it has the grey 136 + 2.
        EXPECT_EQ(At(out, 6, 5, 5), Grey(138));
    }
}
