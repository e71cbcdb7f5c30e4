/*
 * Compresses raw 32-bit pixels into a crunched stream with crnlib, expands such a stream back into
 * DXT blocks, and can splice one into the serialized bytes of an uncompressed texture. The stream
 * from the first step is padded to the length rule that the splice checks. Pixels and expanded
 * blocks share one order: face after face, each with its full mip chain, largest level first.
 * Failures show as an empty vector or false.
 */
#include "Tools/CrunchWriter/CrunchWriter.h"

#include <algorithm>
#include <cstring>
#include <crnlib.h>
#define CRND_HEADER_FILE_ONLY
#include <crn_decomp.h>
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    crn_format CompressorFormat(CrunchFormat format)
    {
        switch (format)
        {
            case kCrunchDXT1: return cCRNFmtDXT1;
            case kCrunchDXT5A: return cCRNFmtDXT5A;
            default: return cCRNFmtDXT5;
        }
    }

    // A side never shrinks below one pixel: 8 x 2 at level 2 is 2 x 1, not 2 x 0.
    size_t LevelPixels(int width, int height, int level)
    {
        return size_t(std::max(1, width >> level)) * size_t(std::max(1, height >> level));
    }

    // Assembles the word byte by byte, so the address needs no alignment and the result is
    // little-endian on any host.
    uint32_t ReadWord(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    void WriteWord(uint8_t* bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = uint8_t(value >> (8 * i));
    }

    // The first offset at or after 'from' where the four words stand in a row.
    size_t FindWords(const dynamic_array<uint8_t>& bytes, size_t from, const uint32_t (&words)[4])
    {
        // Moves one byte at a time, as the position's alignment is not assumed. The bound keeps
        // all 16 bytes inside the array; a shorter array has no match and gives size_t(-1).
        for (size_t at = from; at + 16 <= bytes.size(); ++at)
        {
            bool same = true;
            for (int i = 0; i < 4 && same; ++i)
                same = ReadWord(bytes.data() + at + 4 * i) == words[i];
            if (same)
                return at;
        }
        return size_t(-1);
    }
}

std::vector<uint8_t> WriteCrunchedStream(const CrunchDescription& description)
{
    if (description.width <= 0 || description.height <= 0 || (description.faces != 1 && description.faces != 6) ||
        description.levels < 1 || description.levels > int(cCRNMaxLevels))
        return {};
    // The pixels must cover every level of every face, at four bytes each. A 4 x 4 face with three
    // levels needs 16 + 4 + 1 = 21 pixels, or 84 bytes; surplus bytes are ignored.
    size_t facePixels = 0;
    for (int level = 0; level < description.levels; ++level)
        facePixels += LevelPixels(description.width, description.height, level);
    if (description.pixels.size() < facePixels * description.faces * 4)
        return {};

    crn_comp_params params;
    params.m_width = uint32_t(description.width);
    params.m_height = uint32_t(description.height);
    params.m_levels = uint32_t(description.levels);
    params.m_faces = uint32_t(description.faces);
    params.m_format = CompressorFormat(description.format);
    params.m_quality_level = uint32_t(std::clamp(description.quality, 0, 255));
    params.m_num_helper_threads = uint32_t(std::clamp(description.helperThreads, 0, int(cCRNMaxHelperThreads)));
    // Pixels are data here, not photographs: no perceptual weighting of the channels.
    params.set_flag(cCRNCompFlagPerceptual, false);
    // The parameters receive pointers into the description's pixels, not copies, so those must
    // stay in place until crn_compress returns. The loops have to run in the order the pixels are
    // laid out, because the pointer just moves on by one level each time.
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(description.pixels.data());
    for (int face = 0; face < description.faces; ++face)
        for (int level = 0; level < description.levels; ++level)
        {
            params.m_pImages[face][level] = pixels;
            pixels += LevelPixels(description.width, description.height, level);
        }
    if (!params.check())
        return {};

    crn_uint32 size = 0;
    void* compressed = crn_compress(params, size);
    if (compressed == nullptr)
        return {};
    std::vector<uint8_t> stream(static_cast<const uint8_t*>(compressed), static_cast<const uint8_t*>(compressed) + size);
    // The block belongs to crnlib and must be released by its own function, once the bytes have
    // been copied out.
    crn_free_block(compressed);
    // Pads with zeros to a multiple of four, so 101 bytes become 104. WriteCrunchedStoredForm
    // refuses any other length.
    stream.resize((stream.size() + 3) & ~size_t(3), 0);
    return stream;
}

std::vector<uint8_t> ExpandCrunchedStream(const std::vector<uint8_t>& stream)
{
    crnd::crn_texture_info info;
    if (!crnd::crnd_get_texture_info(stream.data(), uint32_t(stream.size()), &info))
        return {};
    crnd::crnd_unpack_context context = crnd::crnd_unpack_begin(stream.data(), uint32_t(stream.size()));
    if (context == nullptr)
        return {};
    std::vector<size_t> levelSizes;
    // Bytes in one face's whole mip chain, which is also the distance between faces in the output.
    // For DXT1 at 8 x 8 with two levels it is 32 + 8 = 40, so level 1 of face 1 starts at 40 + 32
    // = 72.
    size_t chain = 0;
    for (uint32_t level = 0; level < info.m_levels; ++level)
    {
        const size_t blocksAcross = (std::max(1u, info.m_width >> level) + 3) / 4;
        const size_t blocksDown = (std::max(1u, info.m_height >> level) + 3) / 4;
        levelSizes.push_back(blocksAcross * blocksDown * info.m_bytes_per_block);
        chain += levelSizes.back();
    }
    std::vector<uint8_t> blocks(chain * info.m_faces);
    size_t offset = 0;
    // Checked before the loop, because the face pointers go into an array of fixed size.
    bool unpacked = info.m_faces <= cCRNMaxFaces;
    for (uint32_t level = 0; level < info.m_levels && unpacked; ++level)
    {
        void* faces[cCRNMaxFaces] = {};
        for (uint32_t face = 0; face < info.m_faces; ++face)
            faces[face] = blocks.data() + face * chain + offset;
        // The pitch counts bytes per row of 4 x 4 blocks, not per row of pixels: 16 pixels across
        // in DXT1 are 4 blocks of 8 bytes, so 32.
        const uint32_t pitch = ((std::max(1u, info.m_width >> level) + 3) / 4) * info.m_bytes_per_block;
        unpacked = crnd::crnd_unpack_level(context, faces, uint32_t(levelSizes[level]), pitch, level);
        offset += levelSizes[level];
    }
    // The context is released on success and on failure alike, so this has to stay ahead of the
    // early return.
    crnd::crnd_unpack_end(context);
    if (!unpacked)
        return {};
    return blocks;
}

// Serializes the texture and then edits those bytes; the texture object is not modified. The
// fields are located by their values rather than by fixed offsets. Only DXT1 and DXT5 textures are
// accepted, as those are the formats mapped to crunched ones below.
bool WriteCrunchedStoredForm(Texture2D& plain, const std::vector<uint8_t>& stream, dynamic_array<uint8_t>* stored)
{
    const SharedTextureData* storage = plain.GetSharedTextureData();
    if (storage == nullptr || stream.empty() || stream.size() % 4 != 0)
        return false;
    const TextureFormat format = storage->GetFormat();
    if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
        return false;
    // From here on a false result leaves the plain serialized form in stored.
    WriteObjectToVector(plain, stored, 0);

    // Width, height, image size and format stand in a row; the image data comes later,
    // its byte count first.
    const uint32_t fields[4] = {uint32_t(storage->GetWidth()), uint32_t(storage->GetHeight()), uint32_t(storage->GetImageSize()),
                                uint32_t(format)};
    const size_t at = FindWords(*stored, 0, fields);
    if (at == size_t(-1))
        return false;
    const size_t imagesSize = storage->GetImagesSize();
    size_t data = size_t(-1);
    // The byte count alone could equal some other field, so the image bytes after it must match as
    // well. The search starts behind the four words found above.
    for (size_t i = at + 16; i + 4 + imagesSize <= stored->size(); ++i)
        if (ReadWord(stored->data() + i) == imagesSize && std::memcmp(stored->data() + i + 4, storage->GetData(), imagesSize) == 0)
        {
            data = i;
            break;
        }
    if (data == size_t(-1))
        return false;

    const int imageCount = storage->GetImageCount();
    // Image size is the third of the four words and format the fourth, hence 8 and 12. Both are
    // overwritten in place, so the data position found earlier still holds.
    WriteWord(stored->data() + at + 8, uint32_t(stream.size()));
    WriteWord(stored->data() + at + 12, uint32_t(format == kTexFormatDXT1 ? kTexFormatDXT1Crunched : kTexFormatDXT5Crunched));
    dynamic_array<uint8_t> crunched(kMemTempAlloc);
    crunched.assign(stored->data(), stored->data() + data);
    // Every image is given the stream's full length: a 100-byte stream with 6 images makes a count
    // of 600, with the stream in the first 100 bytes.
    const size_t crunchedImages = stream.size() * size_t(imageCount);
    crunched.resize(data + 4 + crunchedImages, uint8_t(0));
    WriteWord(crunched.data() + data, uint32_t(crunchedImages));
    // The one stream serves every image; the rest of the images' bytes stay zero.
    std::memcpy(crunched.data() + data + 4, stream.data(), stream.size());
    // Whatever followed the old image data is carried over unchanged behind the new data.
    crunched.insert(crunched.end(), stored->data() + data + 4 + imagesSize, stored->data() + stored->size());
    *stored = crunched;
    return true;
}

// Fills one image with a repeated four-byte color; 2 x 1 gives 8 bytes, and a zero or negative
// side gives none. A mip chain needs the pixels of its smaller levels appended by the caller.
std::vector<uint8_t> SolidPixels(int width, int height, const uint8_t (&color)[4])
{
    std::vector<uint8_t> pixels(size_t(std::max(0, width)) * size_t(std::max(0, height)) * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = color[i % 4];
    return pixels;
}
