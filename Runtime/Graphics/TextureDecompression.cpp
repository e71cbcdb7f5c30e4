/*
 * Turns DXT and ETC2 blocks into 32-bit RGBA texels, and Crunch streams into DXT blocks.
 * DecompressNativeTextureFormat checks the sizes and then hands on to a decoder, so the per-format
 * DXT functions can assume enough input and a destination that holds whole blocks. For DXT3 and
 * DXT5 colour must be written before alpha, since the colour step overwrites all four channels.
 * DecompressCrunch validates the stream's header first and then unpacks level by level into a
 * buffer that passes to the caller.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Allocator/MemoryMacros.h"
#define CRND_HEADER_FILE_ONLY
#include <crn_decomp.h>

namespace
{
    inline uint32_t PackRGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    {
        // Red ends up in the lowest byte and alpha in the highest: opaque red is 0xFF0000FF.
        // Nothing is masked, so each channel must be at most 255.
        return r | (g << 8) | (b << 16) | (a << 24);
    }

    // The four colours of a DXT colour block; the three-colour mode whenever c0 <= c1,
    // in every DXT format.
    void DecodeColorTable(const uint8_t* block, uint32_t colors[4])
    {
        const uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
        uint32_t r[4], g[4], b[4];
        const uint32_t e[2] = {c0, c1};
        for (int i = 0; i < 2; ++i)
        {
            // Copying the top bits into the low ones spreads 5 or 6 bits over the full range: 31
            // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132, where a plain shift would stop at
            // 248.
            const uint32_t r5 = e[i] >> 11, g6 = (e[i] >> 5) & 63, b5 = e[i] & 31;
            r[i] = (r5 << 3) | (r5 >> 2);
            g[i] = (g6 << 2) | (g6 >> 4);
            b[i] = (b5 << 3) | (b5 >> 2);
        }
        colors[0] = PackRGBA(r[0], g[0], b[0], 255);
        colors[1] = PackRGBA(r[1], g[1], b[1], 255);
        if (c0 > c1)
        {
            colors[2] = PackRGBA((2 * r[0] + r[1]) / 3, (2 * g[0] + g[1]) / 3, (2 * b[0] + b[1]) / 3, 255);
            colors[3] = PackRGBA((r[0] + 2 * r[1]) / 3, (g[0] + 2 * g[1]) / 3, (b[0] + 2 * b[1]) / 3, 255);
        }
        else
        {
            colors[2] = PackRGBA((r[0] + r[1]) >> 1, (g[0] + g[1]) >> 1, (b[0] + b[1]) >> 1, 255);
            // All bits zero means transparent black, the one entry with alpha 0. In DXT3 and DXT5
            // the alpha step replaces that alpha afterwards.
            colors[3] = 0;
        }
    }

    void DecodeColorBlock(const uint8_t* block, uint32_t* dest, int destWidth)
    {
        uint32_t colors[4];
        DecodeColorTable(block, colors);
        for (int y = 0; y < 4; ++y)
        {
            const uint32_t bits = block[4 + y];
            // The lowest two bits belong to the leftmost texel, so a row byte of 0xE4 picks
            // entries 0, 1, 2, 3 from left to right.
            for (int x = 0; x < 4; ++x)
                dest[y * destWidth + x] = colors[(bits >> (2 * x)) & 3];
        }
    }

    inline void SetAlpha(uint32_t& pixel, uint32_t alpha)
    {
        pixel = (pixel & 0x00FFFFFFu) | (alpha << 24);
    }

    void DecodeExplicitAlpha(const uint8_t* block, uint32_t* dest, int destWidth)
    {
        for (int y = 0; y < 4; ++y)
        {
            const uint32_t word = block[2 * y] | (block[2 * y + 1] << 8);
            // Multiplying by 17 repeats the 4 bits in both halves of the byte: 15 becomes 255 and
            // 8 becomes 136.
            for (int x = 0; x < 4; ++x)
                SetAlpha(dest[y * destWidth + x], ((word >> (4 * x)) & 15) * 17);
        }
    }

    void DecodeInterpolatedAlpha(const uint8_t* block, uint32_t* dest, int destWidth)
    {
        const uint32_t a0 = block[0], a1 = block[1];
        uint32_t table[8] = {a0, a1};
        // The order of the two end values selects the mode. With 255 and 0, six steps lie between
        // them, from (6 * 255 + 3) / 7 = 219 down to 36; the added 3 rounds to nearest.
        if (a0 > a1)
        {
            for (int i = 1; i <= 6; ++i)
                table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        }
        else
        {
            // Here four steps leave room for fixed 0 and 255: ends 0 and 255 give 51, 102, 153 and
            // 204.
            for (int i = 1; i <= 4; ++i)
                table[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
            table[6] = 0;
            table[7] = 255;
        }
        // Sixteen 3-bit indices fill the 48 bits, and some straddle bytes, such as texel 2 in bits
        // 6 to 8; gathering them in one integer avoids split reads.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int k = 0; k < 16; ++k)
            SetAlpha(dest[(k / 4) * destWidth + (k % 4)], table[(bits >> (3 * k)) & 7]);
    }

    bool IsDXT(TextureFormat format)
    {
        return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    }

    bool IsETC2(TextureFormat format)
    {
        return format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA1 || format == kTexFormatETC2_RGBA8;
    }
}

// Blocks are stored row by row, 8 bytes each, while destWidth counts texels. One row of blocks
// advances the destination by 4 * destWidth; the 64-bit factor keeps this from overflowing on
// large images.
void DecompressDXT1(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest)
{
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, source += 8)
            DecodeColorBlock(source, dest + int64_t(by) * 4 * destWidth + bx * 4, destWidth);
}

void DecompressDXT3(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest)
{
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            uint32_t* tile = dest + int64_t(by) * 4 * destWidth + bx * 4;
            DecodeColorBlock(source + 8, tile, destWidth);
            DecodeExplicitAlpha(source, tile, destWidth);
        }
}

void DecompressDXT5(int blocksAcross, int blocksDown, int destWidth, const uint8_t* source, uint32_t* dest)
{
    for (int by = 0; by < blocksDown; ++by)
        for (int bx = 0; bx < blocksAcross; ++bx, source += 16)
        {
            uint32_t* tile = dest + int64_t(by) * 4 * destWidth + bx * 4;
            DecodeColorBlock(source + 8, tile, destWidth);
            DecodeInterpolatedAlpha(source, tile, destWidth);
        }
}

bool DecompressNativeTextureFormat(TextureFormat format, int width, int height, const void* source, size_t sourceSize,
                                   int destWidth, int destHeight, uint32_t* dest)
{
    if (!IsDXT(format) && !IsETC2(format))
        return false;
    if (width <= 0 || height <= 0 || source == nullptr || dest == nullptr)
        return false;
    // Rounded up, so a side of 5 counts as 2 blocks; a 5x5 DXT1 image takes 2 * 2 * 8 = 32 bytes.
    // The 64-bit sum keeps width + 3 from overflowing.
    const int64_t blocksAcross = (int64_t(width) + 3) / 4, blocksDown = (int64_t(height) + 3) / 4;
    const int64_t blockBytes = (format == kTexFormatDXT1 || format == kTexFormatETC2_RGB || format == kTexFormatETC2_RGBA1) ? 8 : 16;
    const uint64_t wholeBytes = uint64_t(blocksAcross * blocksDown * blockBytes);
    // An ETC2 image is stored at its own size, which may end inside its last blocks.
    const uint64_t storedBytes = IsETC2(format) ? uint64_t(CalculateImageSize(width, height, format)) : wholeBytes;
    if (storedBytes > sourceSize)
    {
        ErrorString("Decompressing a texture needs more block data than was given");
        return false;
    }
    const uint8_t* blocks = static_cast<const uint8_t*>(source);
    dynamic_array<uint8_t> padded(kMemTempAlloc);
    // DXT images never get here, as their stored and whole sizes are equal. An ETC2 image that
    // ends inside its last blocks is copied so that the decoders can read whole blocks; padded
    // must live until they are done.
    if (wholeBytes > sourceSize)
    {
        padded.resize_uninitialized(size_t(wholeBytes));
        CopyImagePaddedToWholeBlocks(source, size_t(storedBytes), padded.data(), size_t(wholeBytes));
        blocks = padded.data();
    }
    // The DXT loops are not told the true image size and write 4x4 tiles, so a 5x5 image needs a
    // destination of at least 8x8.
    if (IsDXT(format))
    {
        // Whole blocks are written: the destination must hold all of them.
        if (destWidth < blocksAcross * 4 || destHeight < blocksDown * 4)
        {
            ErrorString("Decompressing a texture needs a destination that holds whole blocks");
            return false;
        }
        if (format == kTexFormatDXT1)
            DecompressDXT1(int(blocksAcross), int(blocksDown), destWidth, blocks, dest);
        else if (format == kTexFormatDXT3)
            DecompressDXT3(int(blocksAcross), int(blocksDown), destWidth, blocks, dest);
        else
            DecompressDXT5(int(blocksAcross), int(blocksDown), destWidth, blocks, dest);
        return true;
    }
    if (destWidth <= 0 || destHeight <= 0)
        return false;
    if (format == kTexFormatETC2_RGB)
        DecompressETC2_RGB8(dest, blocks, width, height, destWidth, destHeight);
    else if (format == kTexFormatETC2_RGBA1)
        DecompressETC2_RGB8_A1(dest, blocks, width, height, destWidth, destHeight);
    else
        DecompressETC2_RGBA8(dest, blocks, width, height, destWidth, destHeight);
    return true;
}

bool DecompressNativeTextureFormatWithMipLevel(TextureFormat format, int width, int height, int, const void* source,
                                               size_t sourceSize, int destWidth, int destHeight, uint32_t* dest)
{
    // The level number is not used: the caller passes the size and the data of the level itself.
    return DecompressNativeTextureFormat(format, width, height, source, sourceSize, destWidth, destHeight, dest);
}

namespace
{
    // The decoder trusts the offsets of a stream's header: a stream whose header, tables,
    // palettes or levels reach past its bytes is not read at all.
    bool CrunchStreamFitsItsBytes(const uint8_t* data, uint32_t size)
    {
        if (data == nullptr || size < sizeof(crnd::crn_header))
            return false;
        const crnd::crn_header& header = *reinterpret_cast<const crnd::crn_header*>(data);
        const uint32_t dataSize = header.m_data_size;
        const uint32_t headerSize = header.m_header_size;
        const uint32_t levels = header.m_levels;
        const uint32_t levelTable = uint32_t(offsetof(crnd::crn_header, m_level_ofs));
        const uint32_t faces = header.m_faces;
        // The tests run left to right: the level count is bounded before 4 * levels is formed, and
        // the header's own data size is checked against the given bytes before later offsets are
        // compared with it.
        if (header.m_sig != crnd::crn_header::cCRNSigValue || dataSize > size || levels < 1 || levels > cCRNMaxLevels ||
            (faces != 1 && faces != cCRNMaxFaces) || headerSize < levelTable + 4 * levels || headerSize > dataSize)
            return false;
        const crnd::crn_palette* palettes[4] = {&header.m_color_endpoints, &header.m_color_selectors, &header.m_alpha_endpoints,
                                                &header.m_alpha_selectors};
        // Palettes without entries may carry any offset. The sums are 64-bit, so a large offset
        // plus size cannot wrap to a small number and pass.
        for (const crnd::crn_palette* palette : palettes)
            if (uint32_t(palette->m_num) != 0 && uint64_t(uint32_t(palette->m_ofs)) + uint32_t(palette->m_size) > dataSize)
                return false;
        if (uint64_t(uint32_t(header.m_tables_ofs)) + uint32_t(header.m_tables_size) > dataSize)
            return false;
        // Endpoints come with their selectors, and blocks index the palettes of their
        // format: those must not be empty.
        if ((uint32_t(header.m_color_endpoints.m_num) != 0) != (uint32_t(header.m_color_selectors.m_num) != 0) ||
            (uint32_t(header.m_alpha_endpoints.m_num) != 0) != (uint32_t(header.m_alpha_selectors.m_num) != 0))
            return false;
        const uint32_t format = header.m_format;
        const bool color = format != cCRNFmtDXT5A && format != cCRNFmtDXN_XY && format != cCRNFmtDXN_YX;
        const bool alpha = format != cCRNFmtDXT1;
        if ((color && (uint32_t(header.m_color_endpoints.m_num) == 0 || uint32_t(header.m_color_selectors.m_num) == 0)) ||
            (alpha && (uint32_t(header.m_alpha_endpoints.m_num) == 0 || uint32_t(header.m_alpha_selectors.m_num) == 0)))
            return false;
        uint32_t previous = headerSize;
        for (uint32_t level = 0; level < levels; ++level)
        {
            const uint32_t offset = header.m_level_ofs[level];
            // Offsets must rise by at least one byte and start behind the header: after a level at
            // 100, the next may begin at 101 but not at 100.
            if (offset < previous || offset >= dataSize)
                return false;
            previous = offset + 1;
        }
        return true;
    }

    TextureFormat CrunchOutputFormat(crn_format format, TextureFormat given)
    {
        switch (format)
        {
            case cCRNFmtDXT1: return kTexFormatDXT1;
            case cCRNFmtDXT3: return kTexFormatDXT3;
            case cCRNFmtDXT5: return kTexFormatDXT5;
            default: return given;
        }
    }
}

// size is the stream length on entry and the unpacked length on success; it is untouched on
// failure, while format may already have changed. The returned buffer comes from kMemTempAlloc and
// belongs to the caller.
uint8_t* DecompressCrunch(const void* data, int& size, TextureFormat& format, int mipCount, int width, int height, int faceCount)
{
    const uint8_t* stream = static_cast<const uint8_t*>(data);
    const uint32_t streamSize = size > 0 ? uint32_t(size) : 0;
    crnd::crnd_unpack_context context = CrunchStreamFitsItsBytes(stream, streamSize) ? crnd::crnd_unpack_begin(stream, streamSize) : nullptr;
    crnd::crn_texture_info info;
    if (context == nullptr || !crnd::crnd_get_texture_info(stream, streamSize, &info))
    {
        if (context != nullptr)
            crnd::crnd_unpack_end(context);
        ErrorString("Failed getting crunch texture info.");
        return nullptr;
    }

    format = CrunchOutputFormat(info.m_format, format);
    const int chainSize = CalculateImageMipMapSize(width, height, format);
    const int64_t totalSize = int64_t(chainSize) * int64_t(std::max(faceCount, 0));
    // Every face of a level is written in one call, to as many destinations as the stream
    // has faces: the texture must have exactly those.
    const bool fits = totalSize < INT_MAX && faceCount >= 1 && faceCount <= int(cCRNMaxFaces) && uint32_t(faceCount) == info.m_faces;
    uint8_t* out = fits ? static_cast<uint8_t*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, size_t(totalSize), 16)) : nullptr;
    bool unpacked = out != nullptr;
    int levelOffset = 0;
    int levelWidth = width;
    int levelHeight = height;
    for (int level = 0; unpacked && level < mipCount; ++level)
    {
        void* faces[cCRNMaxFaces];
        // Each face holds its full chain before the next begins: with a chain of 56 bytes and a
        // first level of 32, level 1 of face 1 starts at 56 + 32 = 88.
        for (int face = 0; face < faceCount; ++face)
            faces[face] = out + size_t(face) * size_t(chainSize) + size_t(levelOffset);
        const int levelSize = CalculateImageSize(levelWidth, levelHeight, format);
        // Measured in rows of blocks: 8 texels of DXT1 give 2 blocks and 16 bytes, and a level 2
        // texels wide still takes one block.
        const uint32_t rowPitch = info.m_bytes_per_block * uint32_t((levelWidth + 3) / 4);
        // Each destination holds this level of its face and no more: a stream larger than
        // the texture is refused by the decoder, not written past it, and a mip count past
        // the chain of the texture's size finds no room.
        unpacked = level < int(cCRNMaxLevels) && uint32_t(level) < info.m_levels && levelSize > 0 && levelSize <= chainSize - levelOffset &&
                   crnd::crnd_unpack_level(context, faces, uint32_t(levelSize), rowPitch, uint32_t(level));
        levelOffset += levelSize;
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    if (!unpacked)
    {
        crnd::crnd_unpack_end(context);
        if (out != nullptr)
            ORLIM_FREE(kMemTempAlloc, out);
        ErrorString("Failed unpacking crunch mip level.");
        return nullptr;
    }
    // Closing can fail too, and then the finished buffer is given up as well.
    if (!crnd::crnd_unpack_end(context))
    {
        ORLIM_FREE(kMemTempAlloc, out);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    size = int(totalSize);
    return out;
}
