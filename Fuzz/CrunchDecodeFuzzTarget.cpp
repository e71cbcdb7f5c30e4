/*
 * Expands one crunched stream per input, then decodes the top level of its last face using the
 * sizes the expansion leaves behind. A four-byte prefix picks the format and either gives the
 * texture's shape or leaves it to the stream's own header. The seed side draws and encodes its own
 * streams and puts the same prefix in front of them, so a change to the prefix layout has to be
 * made on both sides.
 */
#include "Fuzz/CrunchDecodeFuzzTarget.h"

#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/CrunchWriter/CrunchWriter.h"

namespace
{
    // Length of the prefix that Seed writes and FuzzCrunchDecodeOnce reads; the stream starts
    // right after it.
    const size_t kTextureBytes = 4;

    // The stream's own size, chain and faces, read from its header as the writer stores
    // them (big-endian): bytes 12-13 width, 14-15 height, 16 levels, 17 faces.
    bool StreamTexture(const uint8_t* stream, size_t size, int& width, int& height, int& mipCount, int& faces)
    {
        // Byte 17 is the last one read below, so 18 bytes are the least that will do.
        if (size < 18)
            return false;
        width = stream[12] << 8 | stream[13];
        height = stream[14] << 8 | stream[15];
        mipCount = stream[16];
        faces = stream[17];
        // The 1024 limit equals the largest side the prefix can give, 1 << 10. The level count is
        // not limited here, so 0 to 255 can go on to the expansion.
        return width >= 1 && width <= 1024 && height >= 1 && height <= 1024 && faces >= 1 && faces <= 6;
    }

    std::vector<uint8_t> Seed(uint8_t mode, int mipCount, int widthLog2, int heightLog2, const std::vector<uint8_t>& stream)
    {
        std::vector<uint8_t> seed = {mode, uint8_t(mipCount), uint8_t(widthLog2), uint8_t(heightLog2)};
        seed.insert(seed.end(), stream.begin(), stream.end());
        return seed;
    }

    std::vector<uint8_t> Stream(int width, int height, int levels, int faces, CrunchFormat format, int quality)
    {
        CrunchDescription description;
        description.width = width;
        description.height = height;
        description.levels = levels;
        description.faces = faces;
        description.format = format;
        description.quality = quality;
        // Gradients and stripes: several endpoints and selectors in every palette.
        for (int face = 0; face < faces; ++face)
            for (int level = 0; level < levels; ++level)
            {
                // A side stops at one texel: 32x8 at level 4 is 2x1, since 8 >> 4 is 0.
                const int w = std::max(1, width >> level), h = std::max(1, height >> level);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                    {
                        // The casts keep the low eight bits: face 5 at level 3 gives 200 + 90 =
                        // 290, stored as 34.
                        const uint8_t pixel[4] = {uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(face * 40 + level * 30),
                                                  uint8_t((x + y) % 3 == 0 ? 255 : x * 16)};
                        description.pixels.insert(description.pixels.end(), pixel, pixel + 4);
                    }
            }
        return WriteCrunchedStream(description);
    }
}

bool FuzzCrunchDecodeOnce(const uint8_t* bytes, size_t size)
{
    if (size < kTextureBytes)
        return false;
    const uint8_t* stream = bytes + kTextureBytes;
    const size_t streamSize = size - kTextureBytes;
    // Sides are powers of two from 1 to 1024. The level count runs from 0 to 17, past the 11
    // levels a full 1024 chain has.
    int width = 1 << (bytes[2] % 11), height = 1 << (bytes[3] % 11), mipCount = bytes[1] % 18;
    int faces = (bytes[0] & 1) != 0 ? 6 : 1;
    // With bytes[0] at 0, 1, 4 or 5 the header replaces all four values, the face count from bit 0
    // included. With 2 or 3 the prefix values stand and the header is not read here.
    if ((bytes[0] / 2) % 2 == 0 && !StreamTexture(stream, streamSize, width, height, mipCount, faces))
        return false;

    TestLogCapture log;
    // A damaged stream is refused with the decoder's own errors; any other line, an
    // assertion among them, is still the expansion's fault.
    AllowLogged noInfo(LogType_Error, "Failed getting crunch texture info.");
    AllowLogged noLevel(LogType_Error, "Failed unpacking crunch mip level.");
    AllowLogged noEnd(LogType_Error, "Failed crunch end.");
    AllowLogged shortBlocks(LogType_Error, "Decompressing a texture needs more block data than was given");
    AllowLogged partBlocks(LogType_Error, "Decompressing a texture needs a destination that holds whole blocks");
    // Goes in as the stream's length and is read below as the length of the expansion.
    int expandedSize = int(streamSize);
    TextureFormat format = (bytes[0] & 4) != 0 ? kTexFormatDXT1Crunched : kTexFormatDXT5Crunched;
    uint8_t* expanded = DecompressCrunch(stream, expandedSize, format, mipCount, width, height, faces);
    if (expanded == nullptr)
        return false;
    // The top level of the last face, decoded from what the expansion says it holds.
    const int chain = faces > 0 ? expandedSize / faces : 0;
    // Requiring top <= chain keeps the decode within the last face's share, and the 64-texel limit
    // keeps the pixel buffer to 4096 entries. If six faces expand to 336 bytes, chain is 56 and
    // the last face starts at 280.
    const int top = CalculateImageSize(width, height, format);
    if (mipCount > 0 && top > 0 && top <= chain && width <= 64 && height <= 64)
    {
        // DXT decodes in 4x4 blocks, so both sides round up to a multiple of four: a 2x1 texture
        // needs 4x4 pixels.
        std::vector<uint32_t> pixels(size_t((width + 3) & ~3) * size_t((height + 3) & ~3));
        DecompressNativeTextureFormat(format, width, height, expanded + size_t(faces - 1) * size_t(chain), size_t(top), (width + 3) & ~3,
                                      (height + 3) & ~3, pixels.data());
    }
    // The expansion belongs to this function, and this line is reached whether or not the top
    // level was decoded.
    ORLIM_FREE(kMemTempAlloc, expanded);
    return true;
}

std::vector<std::vector<uint8_t> > MakeCrunchDecodeSeeds()
{
    const std::vector<uint8_t> dxt1 = Stream(8, 8, 4, 1, kCrunchDXT1, 128);
    const std::vector<uint8_t> dxt5 = Stream(16, 16, 5, 1, kCrunchDXT5, 255);
    const std::vector<uint8_t> wide = Stream(32, 8, 6, 1, kCrunchDXT5, 64);
    const std::vector<uint8_t> cube = Stream(8, 8, 4, 6, kCrunchDXT1, 200);
    const std::vector<uint8_t> alpha = Stream(8, 8, 1, 1, kCrunchDXT5A, 128);
    // Bit 2 of the mode picks DXT1, so the dxt1 stream goes in under both formats. Modes 2 and 3
    // impose a shape: {2, 17, 4, 4} asks for 17 levels of 16x16 from a stream made with five.
    return {
        Seed(0, 0, 0, 0, dxt1),  Seed(4, 0, 0, 0, dxt1), Seed(0, 0, 0, 0, dxt5),  Seed(0, 0, 0, 0, wide),
        Seed(1, 0, 0, 0, cube),  Seed(0, 0, 0, 0, alpha), Seed(2, 2, 3, 3, dxt1), Seed(3, 4, 3, 3, cube),
        Seed(2, 17, 4, 4, dxt5), Seed(2, 3, 4, 2, wide),  Seed(2, 1, 3, 3, alpha), Seed(2, 1, 2, 2, dxt5),
    };
}
