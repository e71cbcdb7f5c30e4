/*
 * Moves pixels between engine memory and GL textures, and copies the current render target into
 * images, textures and other surfaces. An upload starts in a GfxDeviceGLES method, which finds or
 * makes the texture's record and issues a barrier. The gles functions then bind the texture,
 * settle its storage and send each level, decoded or converted first where the device needs
 * another format. Read-backs, grabs and resolves go through GfxFramebufferGLES: Prepare runs
 * first, and then the draw framebuffer is the source. Binding order matters throughout, because GL
 * acts on whatever is bound at the time.
 */
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/GfxDevice/GfxImageConversion.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FormatGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxFramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // UploadTexture indexes this table as firstTarget + face: 0 is 2D, 1 is 3D, and 2 to 7 are the
    // cube faces. The face order must match the order of the faces in the source data, so face 3
    // of a cube lands on entry 5, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y.
    const GLenum kTextureTargetsGLES[8] = { GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                            GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
                                            GL_TEXTURE_CUBE_MAP_NEGATIVE_Z };

    // Any value other than 1 and 2 uploads as linear, which is what UploadTexture3D relies on when
    // it passes 0.
    bool IsSRGBColorSpaceGLES(TextureColorSpace colorSpace) { return colorSpace == 1 || colorSpace == 2; }

    // GL takes whole blocks; a stored ETC or EAC level may end inside its last ones.
    const void* PadToWholeBlocksGLES(int width, int height, TextureFormat format, const void* data, dynamic_array<uint8_t>& padded)
    {
        // A null pointer, or data that already fills its blocks, comes back as it is without a
        // copy. Otherwise the result points into the caller's padded array, which therefore has to
        // stay alive until the GL call has returned.
        const int stored = CalculateImageSize(width, height, format), whole = CalculateImageSizeInWholeBlocks(width, height, format);
        if (data == nullptr || stored >= whole)
            return data;
        padded.resize_uninitialized(size_t(whole));
        CopyImagePaddedToWholeBlocks(data, size_t(stored), padded.data(), size_t(whole));
        return padded.data();
    }

    // Writes into a level that already exists. The internal format derived here has to match the
    // one the storage was made with, so callers pass the format the texture was uploaded in, not
    // the format of the source data.
    void UploadSubImageToTextureGLES(ApiGLES& api, TextureDimension dim, GLenum target, TextureFormat format, bool sRGB, int level, int x,
                                     int y, int width, int height, int depth, const void* data)
    {
        const GLenum internal = gles::FullInternalFormat(format, sRGB);
        if (gles::IsCompressedFormat(internal))
        {
            dynamic_array<uint8_t> padded(kMemTempAlloc);
            const void* blocks = PadToWholeBlocksGLES(width, height, format, data, padded);
            // The size passed to GL is that of the whole blocks, matching the padded data, and not
            // the possibly shorter stored size.
            api.fn.glCompressedTexSubImage2D(target, level, x, y, width, height, internal, CalculateImageSizeInWholeBlocks(width, height, format), blocks);
        }
        else if (dim == kTexDim3D)
        {
            if (api.fn.glTexSubImage3D != nullptr)
                api.fn.glTexSubImage3D(target, level, x, y, 0, width, height, depth, gles::TextureFormatFromFullInternal(internal),
                                       gles::DataTypeFromFullInternal(internal), data);
        }
        else
            api.fn.glTexSubImage2D(target, level, x, y, width, height, gles::TextureFormatFromFullInternal(internal),
                                   gles::DataTypeFromFullInternal(internal), data);
    }

    // Converts a level slice by slice, with the slices packed one after another on both sides. It
    // returns false and leaves dest untouched when no converter is installed, so a caller must
    // have cleared the buffer beforehand or clear it on failure.
    bool ConvertUncompressedMipLevelGLES(const uint8_t* source, TextureFormat sourceFormat, uint8_t* dest, TextureFormat destFormat, int width,
                                         int height, int depth)
    {
        const GfxImageConversion& conversion = GetGfxImageConversion();
        if (conversion.blitPixels == nullptr)
            return false;
        const size_t sourceSlice = CalculateImageSize(width, height, sourceFormat);
        const size_t destSlice = CalculateImageSize(width, height, destFormat);
        for (int z = 0; z < depth; ++z)
        {
            // The cast is there because GfxImagePixels serves both sides and holds a writable
            // pointer; this one is passed as the source.
            const GfxImagePixels from = { sourceFormat, GetRowBytesFromWidthAndFormat(width, sourceFormat), const_cast<uint8_t*>(source + z * sourceSlice) };
            const GfxImagePixels to = { destFormat, GetRowBytesFromWidthAndFormat(width, destFormat), dest + z * destSlice };
            conversion.blitPixels(from, to, width, height);
        }
        return true;
    }
}

namespace gles
{
// Counts the levels down to a single texel along the largest side, halving and rounding down. A
// side of 256 gives 9, and a side of 5 goes 5, 2, 1 and gives 3. Sizes of 0 and 1 both give 1.
int FullMipCount(int width, int height, int depth)
{
    int size = std::max(std::max(width, height), depth);
    int count = 1;
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}

// Bytes of one level in the given format, all slices included. A depth of 0 counts as one slice.
size_t LevelSizeGLES(int width, int height, int depth, TextureFormat format)
{
    return static_cast<size_t>(CalculateImageSize(width, height, format)) * static_cast<size_t>(std::max(depth, 1));
}

// Allocates immutable storage for the texture now bound to the target and returns how many levels
// the caller should upload. When storage is unsupported, or the texture already has it, nothing is
// allocated and mipCount comes back unchanged.
int InitTextureStorage(ApiGLES& api, TextureDimension dim, uint32_t internalFormat, int width, int height, int depth, int mipCount)
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (!caps.hasTextureStorage || !IsTextureStorageSupported(internalFormat) || api.fn.glTexStorage2D == nullptr)
        return mipCount;
    const GLenum target = api.translate->TextureTarget(dim);
    GLint immutable = 0;
    api.fn.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // Immutable storage can't be specified twice; GL rejects a second glTexStorage call. A
    // repeated upload therefore writes into the storage that is already there.
    if (immutable == 1)
        return mipCount;
    int usable = mipCount;
    if (mipCount >= 2)
    {
        // Levels smaller than one block of the format are never sampled.
        const int minimum = MinTextureMipSize(dim, internalFormat);
        const int blockLevels = gles::FullMipCount(minimum, minimum, dim == kTexDim3D ? std::max(depth, 1) : 1);
        // With a minimum side of 4, FullMipCount(4, 4, 1) is 3, so the last two levels are
        // dropped: a 64 by 64 texture with 7 levels keeps 5, ending at 4 by 4. With a minimum of 1
        // nothing is dropped. The outer max keeps at least one level for short chains.
        usable = std::max(1, mipCount - (blockLevels - 1));
    }
    // Storage is made for the full mipCount even when fewer levels are usable; the tail levels
    // exist but are not filled.
    if (dim == kTexDim3D && api.fn.glTexStorage3D != nullptr)
        api.fn.glTexStorage3D(target, mipCount, internalFormat, width, height, std::max(depth, 1));
    else
        api.fn.glTexStorage2D(target, std::max(mipCount, 1), internalFormat, width, height);
    // GL_TEXTURE_MAX_LEVEL is a zero-based index, hence the minus one. It keeps sampling away from
    // the tail levels that receive no data.
    if (caps.hasMipMaxLevel)
        api.fn.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, usable - 1);
    return usable;
}

// Sends one level of one face. It specifies the level from scratch for ordinary textures, and
// writes into the existing level when the storage is immutable.
void UploadBytesToGLTexture(ApiGLES& api, TextureDimension dim, uint32_t target, TextureFormat format, bool sRGB, int level, int width,
                            int height, int depth, const void* data, bool immutable)
{
    // The glTexImage family is an error on immutable storage, so these textures have to take the
    // sub-image route even for a whole level.
    if (immutable)
    {
        UploadSubImageToTextureGLES(api, dim, target, format, sRGB, level, 0, 0, width, height, depth, data);
        return;
    }
    const GLenum internal = FullInternalFormat(format, sRGB);
    if (IsCompressedFormat(internal))
    {
        dynamic_array<uint8_t> padded(kMemTempAlloc);
        // The padded array is declared outside the call because blocks may point into it.
        const void* blocks = PadToWholeBlocksGLES(width, height, format, data, padded);
        api.fn.glCompressedTexImage2D(target, level, internal, width, height, 0, CalculateImageSizeInWholeBlocks(width, height, format), blocks);
    }
    else if (dim == kTexDim3D)
    {
        if (gGraphicsCaps.has3DTexture && api.fn.glTexImage3D != nullptr)
            api.fn.glTexImage3D(target, level, BaseInternalFormatForTexImage(internal), width, height, depth, 0,
                                TextureFormatFromFullInternal(internal), DataTypeFromFullInternal(internal), data);
    }
    else
        api.fn.glTexImage2D(target, level, BaseInternalFormatForTexImage(internal), width, height, 0, TextureFormatFromFullInternal(internal),
                            DataTypeFromFullInternal(internal), data);
}

// Uploads a whole texture, with each face's levels stored one after another from largest to
// smallest. It returns the bytes the uploaded levels take in the source format, counted even when
// data is null, or 0 for a dimension it doesn't handle. Data must hold the whole chain, since the
// sizes are computed and not checked against a total.
size_t UploadTexture(ApiGLES& api, uint32_t name, TextureDimension dim, TextureFormat format, const uint8_t* data, size_t faceDataSize,
                     int width, int height, int depth, int mipCount, TextureColorSpace colorSpace)
{
    int firstTarget = 0, targetCount = 1;
    if (dim == kTexDim3D)
        firstTarget = 1;
    else if (dim == kTexDimCUBE)
    {
        firstTarget = 2;
        targetCount = 6;
    }
    else if (dim != kTexDim2D)
        return 0;
    // The parameter, storage and upload calls below all act on the bound texture, so the bind has
    // to come before them. Without a device state object the texture is bound directly on unit 0.
    if (g_DeviceStateGLES != nullptr)
        BindTextureForUpload(*g_DeviceStateGLES, name, dim);
    else
        api.BindTexture(0, name, dim);
    const bool decompress = ShouldDecompressOnUpload(format);
    // Data can reach GL in three ways: decoded to RGBA32, converted to another uncompressed
    // format, or unchanged when uploadFormat equals format. Storage is created in uploadFormat, so
    // each level has to be sent in it as well.
    const TextureFormat uploadFormat = decompress ? kTexFormatRGBA32 : UploadFormat(format);
    const bool sRGB = IsSRGBColorSpaceGLES(colorSpace);
    const uint32_t uploadInternal = FullInternalFormat(uploadFormat, sRGB);
    const GLenum target = api.translate->TextureTarget(dim);
    // Swizzles belong to the texture object, so setting them while it is bound here also covers
    // later binds.
    if (IsAlphaInRedChannel(uploadFormat))
    {
        // Sampled as an alpha texture is: black, with the stored channel as alpha.
        api.fn.glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        api.fn.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        api.fn.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
        api.fn.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    const int levels = InitTextureStorage(api, dim, uploadInternal, width, height, depth, mipCount);
    // Queried after InitTextureStorage, because that call may just have made the texture
    // immutable. The answer decides how each level is sent.
    GLint immutable = 0;
    if (gGraphicsCaps.gles.hasTextureStorage)
        api.fn.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    // For 2D and cube textures the depth argument is ignored from here on, which keeps the scratch
    // size below to one slice.
    depth = dim == kTexDim3D ? std::max(depth, 1) : 1;

    // One temporary buffer serves every level of every face: the largest level is the first.
    const int minimum = decompress ? MinTextureMipSize(dim, FullInternalFormat(format, false)) : 1;
    uint8_t* scratch = nullptr;
    size_t scratchSize = 0;
    // The decoder works on sides rounded up to whole blocks and never below minimum, so the buffer
    // is sized from those sides and not from width and height. The final 4 is the bytes of an
    // RGBA32 pixel.
    if (decompress)
        scratchSize = static_cast<size_t>(std::max(CalculateDecodedBlockSide(width), minimum)) * std::max(CalculateDecodedBlockSide(height), minimum) * depth * 4;
    else if (uploadFormat != format)
        scratchSize = LevelSizeGLES(width, height, depth, uploadFormat);
    if (scratchSize != 0)
        scratch = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, scratchSize));
    // Keeps the error to one message per call, however many levels and faces fail.
    bool reportedUndecodable = false;

    size_t consumed = 0;
    for (int face = 0; face < targetCount; ++face)
    {
        // Faces start at multiples of faceDataSize and not where the previous face stopped
        // reading. Tail levels that InitTextureStorage dropped therefore don't shift the next
        // face. For 2D and 3D textures the only face is 0 and the offset is zero.
        const uint8_t* source = data != nullptr ? data + face * faceDataSize : nullptr;
        for (int level = 0; level < levels; ++level)
        {
            // Each side halves on its own and stops at 1: an 8 by 2 texture has a level 2 of 2 by
            // 1, where 2 >> 2 alone would give 0.
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
            // Measured in the source format, because it is what source advances by, whatever
            // format is sent to GL.
            const size_t levelSize = LevelSizeGLES(w, h, d, format);
            const void* upload = source;
            TextureFormat sent = format;
            if (decompress && source != nullptr)
            {
                // The decoder writes whole blocks.
                const int dw = std::max(CalculateDecodedBlockSide(w), minimum), dh = std::max(CalculateDecodedBlockSide(h), minimum);
                const GfxImageConversion& conversion = GetGfxImageConversion();
                uint32_t* pixels = reinterpret_cast<uint32_t*>(scratch);
                bool decoded = true;
                // Slices are read levelSize / d bytes apart and written dw * dh pixels apart. A
                // missing decoder counts as a failure, and the first failure ends the loop.
                for (int z = 0; z < d && decoded; ++z)
                    decoded = conversion.decompressToRGBA32 != nullptr &&
                              conversion.decompressToRGBA32(format, w, h, source + z * (levelSize / d), levelSize / d, dw, dh,
                                                            pixels + static_cast<size_t>(z) * dw * dh);
                if (!decoded)
                {
                    // A format without a decoder gets blank levels, never stale memory.
                    if (!reportedUndecodable)
                        ErrorString(Format("Texture format %d cannot be decoded on this device: its levels are uploaded blank",
                                           static_cast<int>(format)));
                    reportedUndecodable = true;
                    // Clears the whole buffer, including slices that did decode, so a level is
                    // either complete or entirely blank.
                    std::memset(scratch, 0, scratchSize);
                }
                // Rows of the decoded blocks are dw wide; GL takes w-wide rows.
                for (int z = 0; z < d; ++z)
                    for (int row = 0; row < h; ++row)
                        std::memmove(scratch + (static_cast<size_t>(z) * w * h + row * w) * 4,
                                     scratch + (static_cast<size_t>(z) * dw * dh + row * dw) * 4, static_cast<size_t>(w) * 4);
                // Compaction has left the level tightly packed. With w 5 and dw 8, row 1 moved
                // from byte 32 to byte 20. Rows move in ascending order and never to a higher
                // address, so a row isn't overwritten before it is read; memmove covers the
                // overlap within a row.
                upload = scratch;
                sent = kTexFormatRGBA32;
            }
            else if (!decompress && uploadFormat != format && source != nullptr)
            {
                // When conversion isn't possible the level goes up blank, and not with what the
                // previous level left in the shared buffer.
                if (!ConvertUncompressedMipLevelGLES(source, format, scratch, uploadFormat, w, h, d))
                    std::memset(scratch, 0, scratchSize);
                upload = scratch;
                sent = uploadFormat;
            }
            else if (source == nullptr)
                sent = uploadFormat;
            // With no source data, sent was still set to uploadFormat, so the level is declared in
            // the same internal format as the storage.
            UploadBytesToGLTexture(api, dim, kTextureTargetsGLES[firstTarget + face], sent, sRGB, level, w, h, d, upload, immutable == 1);
            if (source != nullptr)
                source += levelSize;
            consumed += levelSize;
        }
    }
    if (scratch != nullptr)
        ORLIM_FREE(kMemTempAlloc, scratch);
    return consumed;
}

// Replaces a rectangle of one level. It chooses the upload format by the same rules as
// UploadTexture, because the data has to match the format that call gave the texture. The level
// must already exist.
void UploadTexture2DSubData(ApiGLES& api, uint32_t name, TextureFormat format, const uint8_t* data, int mipLevel, int x, int y, int width,
                            int height, TextureColorSpace colorSpace)
{
    if (g_DeviceStateGLES != nullptr)
        BindTextureForUpload(*g_DeviceStateGLES, name, kTexDim2D);
    else
        api.BindTexture(0, name, kTexDim2D);
    const bool sRGB = IsSRGBColorSpaceGLES(colorSpace);
    const bool decompress = ShouldDecompressOnUpload(format);
    const TextureFormat uploadFormat = decompress ? kTexFormatRGBA32 : UploadFormat(format);
    if (uploadFormat == format)
    {
        // Only compressed data needs its byte count and whole-block padding; uncompressed data
        // passes 0 and the caller's pointer.
        const int imageSize = IsCompressedEngineFormat(format) ? CalculateImageSizeInWholeBlocks(width, height, format) : 0;
        dynamic_array<uint8_t> padded(kMemTempAlloc);
        const void* blocks = IsCompressedEngineFormat(format) ? PadToWholeBlocksGLES(width, height, format, data, padded) : data;
        api.TextureSubImage(name, kTexDim2D, mipLevel, format, sRGB, x, y, 0, width, height, 1, imageSize, blocks);
        return;
    }
    const int minimum = MinTextureMipSize(kTexDim2D, FullInternalFormat(format, false));
    const int bw = std::max(CalculateDecodedBlockSide(width), minimum), bh = std::max(CalculateDecodedBlockSide(height), minimum);
    // This is 16 bytes per pixel: an 8 by 8 area gets 1024 bytes, where RGBA32 takes 256. The
    // buffer also serves the uncompressed conversion below, whose target format can be wider than
    // RGBA32.
    const size_t size = static_cast<size_t>(bw) * bh * 4 * 4;
    uint8_t* scratch = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, size));
    // The results of the decoder and the converter are not looked at below. Clearing first means
    // that a missing one uploads zeros and not leftover memory.
    std::memset(scratch, 0, size);
    if (decompress)
    {
        const GfxImageConversion& conversion = GetGfxImageConversion();
        if (conversion.decompressToRGBA32 != nullptr)
            conversion.decompressToRGBA32(format, width, height, data, CalculateImageSize(width, height, format), bw, bh,
                                          reinterpret_cast<uint32_t*>(scratch));
        // Closes the gap between the decoder's bw-wide rows and the width-wide rows GL reads, top
        // row first so that no row is overwritten before it is moved.
        for (int row = 0; row < height; ++row)
            std::memmove(scratch + static_cast<size_t>(row) * width * 4, scratch + static_cast<size_t>(row) * bw * 4, static_cast<size_t>(width) * 4);
    }
    else
        ConvertUncompressedMipLevelGLES(data, format, scratch, uploadFormat, width, height, 1);
    UploadSubImageToTextureGLES(api, kTexDim2D, GL_TEXTURE_2D, uploadFormat, sRGB, mipLevel, x, y, width, height, 1, scratch);
    ORLIM_FREE(kMemTempAlloc, scratch);
}
}

// ---------------------------------------------------------------------------
// Read-backs and grabs of the current target

namespace
{
    // Tells floating-point colour formats from the rest, for NeedsResolveGLES to compare two
    // surfaces. Formats outside the list, including 0, count as not floating-point.
    bool IsFloatClassGLES(uint32_t internal)
    {
        switch (internal)
        {
        case GL_R16F: case GL_R32F: case GL_RG16F: case GL_RG32F: case GL_RGBA32F: case GL_RGB32F: case GL_RGBA16F: case GL_RGB16F:
            return true;
        default:
            return false;
        }
    }

    // An offscreen surface knows its own sample count. For the back buffer, or with no surface, GL
    // is asked about the framebuffer bound for drawing; it reports 0 for a single-sampled one,
    // which becomes 1 here.
    int SourceSamplesGLES(ApiGLES& api, const RenderSurfaceGLES* source)
    {
        if (source != nullptr && !source->backBuffer)
            return source->samples;
        GLint samples = 0;
        api.fn.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0 ? samples : 1;
    }

    // True when the pixels have to go through a blit first: the source is multisampled, or one
    // surface is floating-point and the other is not. The format test needs both surfaces, so with
    // a null destination, as in ReadbackImage, the sample count alone decides.
    bool NeedsResolveGLES(ApiGLES& api, const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
    {
        const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
        if (caps.hasBlitFramebuffer && source != nullptr && destination != nullptr &&
            IsFloatClassGLES(source->internalFormat) != IsFloatClassGLES(destination->internalFormat))
            return true;
        return SourceSamplesGLES(api, source) > 1;
    }

    // A single-sampled copy of the current colour to read from; null when none is needed.
    RenderSurfaceGLES* PrepareReadbackResolveGLES(ApiGLES& api, GfxFramebufferGLES& framebuffer, RenderSurfaceGLES* source,
                                                  RenderSurfaceGLES* destination)
    {
        const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
        if (!(caps.hasBlitFramebuffer || caps.hasMultisampleApple) || !NeedsResolveGLES(api, source, destination))
            return nullptr;
        RenderSurfaceDesc desc;
        desc.width = source != nullptr ? source->width : 0;
        desc.height = source != nullptr ? source->height : 0;
        desc.depth = 1;
        desc.samples = 1;
        // A surface with no recorded internal format is treated as GL_RGBA8.
        const uint32_t internal = source != nullptr && source->internalFormat != 0 ? source->internalFormat : GL_RGBA8;
        RenderSurfaceGLES* temporary = gles::CreateColorRenderSurfaceFull(api, gles::OrlimRTFormatFromInternal(internal),
                                                                          GetRealGfxDevice().CreateTextureID(), 0, kTexDim2D, 0, desc);
        // This blits from the draw framebuffer, so the caller must still have the target it wants
        // to read bound there.
        framebuffer.ReadbackResolveMSAA(temporary);
        GfxRenderTargetSetup setup;
        gles::FillRenderTargetSetup(setup, temporary, nullptr);
        // Bound after the blit, so that the caller's next read takes the single-sampled copy. The
        // caller puts its own bindings back and hands the surface to ReleaseReadbackResolveGLES.
        api.BindFramebuffer(gl::kReadFramebuffer, framebuffer.GetFramebufferName(setup));
        return temporary;
    }

    void ReleaseReadbackResolveGLES(ApiGLES& api, GfxFramebufferGLES& framebuffer, RenderSurfaceGLES* temporary)
    {
        if (temporary == nullptr)
            return;
        // The ID is copied out first because the surface is gone by the time it is freed. The
        // framebuffer that refers to the surface goes before the surface, and the texture ID goes
        // last.
        const TextureID texture = temporary->textureID;
        framebuffer.ReleaseFramebuffer(temporary);
        gles::DestroyRenderSurface(api, temporary);
        GetRealGfxDevice().FreeTextureID(texture);
    }
}

// Blits the colour of the framebuffer bound for drawing into destination, over the destination's
// full size. Callers run Prepare beforehand so that the draw binding is the current target.
void GfxFramebufferGLES::ReadbackResolveMSAA(RenderSurfaceGLES* destination)
{
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if (destination == nullptr || !(caps.hasBlitFramebuffer || caps.hasMultisampleApple))
        return;
    GfxRenderTargetSetup setup;
    gles::FillRenderTargetSetup(setup, destination, nullptr);
    const uint32_t target = GetFramebufferName(setup);
    m_Api.BlitFramebuffer(m_Api.GetFramebufferBinding(gl::kDrawFramebuffer), target, destination->width, destination->height, gl::kFramebufferColor);
}

// Copies a rectangle of the current colour target to the corner (0, 0) of destination's level 0.
// Nothing happens when destination has no GL texture.
void GfxFramebufferGLES::GrabIntoRenderTexture(RenderSurfaceGLES* destination, int x, int y, int width, int height)
{
    if (destination == nullptr)
        return;
    Prepare();
    const TextureRecordGLES* record = gles::FindTextureRecord(destination->textureID);
    if (record == nullptr || record->name == 0)
        return;
    const uint32_t draw = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);
    const uint32_t read = m_Api.GetFramebufferBinding(gl::kReadFramebuffer);
    // GL copies from the read framebuffer, while the pixels wanted are in the one being drawn to.
    // Both bindings are saved first so they can be restored.
    m_Api.BindFramebuffer(gl::kReadFramebuffer, draw);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(m_Applied.color[0].object);
    RenderSurfaceGLES* temporary = nullptr;
    const GraphicsCapsGLES& caps = gGraphicsCaps.gles;
    if ((caps.hasBlitFramebuffer || caps.hasMultisampleApple) && NeedsResolveGLES(m_Api, source, destination))
    {
        // With compute support, shaders may have written to the target; the barrier makes those
        // writes visible to the blit.
        if (m_Api.fn.glMemoryBarrier != nullptr && gGraphicsCaps.hasComputeShaders)
            m_Api.fn.glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
        const int sourceWidth = source != nullptr ? source->width : 0, sourceHeight = source != nullptr ? source->height : 0;
        // A grab of the whole surface needs no temporary, since the resolving blit can write
        // straight into destination. A smaller rectangle resolves into a temporary first and is
        // copied from there.
        if (x == 0 && y == 0 && width == sourceWidth && height == sourceHeight)
        {
            ReadbackResolveMSAA(destination);
            m_Api.BindFramebuffer(gl::kReadFramebuffer, read);
            m_Api.BindFramebuffer(gl::kDrawFramebuffer, draw);
            return;
        }
        temporary = PrepareReadbackResolveGLES(m_Api, *this, source, destination);
    }
    // glCopyTexSubImage2D writes to the bound texture, so the destination is bound here, after any
    // temporary has been created.
    GetRealGfxDevice().SetTexture(kShaderFragment, 0, 0, destination->textureID, kTexDim2D, std::numeric_limits<float>::infinity());
    if (m_Api.fn.glMemoryBarrier != nullptr && gGraphicsCaps.hasComputeShaders)
        m_Api.fn.glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    m_Api.fn.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    m_Api.BindFramebuffer(gl::kReadFramebuffer, read);
    if (temporary != nullptr)
    {
        // The draw binding is put back before the release, so the temporary's framebuffer is no
        // longer bound when it goes. Without a temporary nothing above rebinds the draw
        // framebuffer.
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, draw);
        ReleaseReadbackResolveGLES(m_Api, *this, temporary);
    }
}

// Reads a rectangle of the current colour target into image at (destX, destY). It returns false
// before touching GL when the image format isn't in the switch, the image has no pixels or the
// rectangle is empty.
bool GfxFramebufferGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    const GfxImageConversion& conversion = GetGfxImageConversion();
    if (conversion.pixelsOf == nullptr)
        return false;
    const GfxImagePixels pixels = conversion.pixelsOf(image);
    int bytesPerPixel = 0;
    switch (static_cast<int>(pixels.format))
    {
    case 1: bytesPerPixel = 1; break;
    case 3: bytesPerPixel = 3; break;
    case 4: case 5: bytesPerPixel = 4; break;
    case 6: case 20: bytesPerPixel = 16; break;
    case 7: bytesPerPixel = 2; break;
    case 17: bytesPerPixel = 8; break;
    default: return false;
    }
    if (pixels.data == nullptr || width <= 0 || height <= 0)
        return false;
    Prepare();
    const uint32_t draw = m_Api.GetFramebufferBinding(gl::kDrawFramebuffer);
    const uint32_t read = m_Api.GetFramebufferBinding(gl::kReadFramebuffer);
    m_Api.BindFramebuffer(gl::kReadFramebuffer, draw);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(m_Applied.color[0].object);
    // Stored on the surface itself, so the later format decisions, here and in other calls, see
    // GL_RGBA8 as well.
    if (source != nullptr && !source->backBuffer && source->internalFormat == 0)
        source->internalFormat = GL_RGBA8;
    RenderSurfaceGLES* temporary = PrepareReadbackResolveGLES(m_Api, *this, source, nullptr);

    // GL pads packed rows to 4 bytes by default. A 5-pixel row of 3-byte pixels is 15 bytes and
    // would take 16, shifting each following row.
    m_Api.fn.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
    if (pixels.format != kTexFormatARGB32)
    {
        const uint32_t internal = gles::FullInternalFormat(pixels.format, false);
        format = gles::TextureFormatFromFullInternal(internal);
        type = gles::DataTypeFromFullInternal(internal);
    }
    // Besides GL_RGBA with a standard type, GLES accepts one further pair chosen by the
    // implementation for the current framebuffer. The image's own format can be read directly only
    // if it is that pair.
    GLint readFormat = 0, readType = 0;
    m_Api.fn.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    m_Api.fn.glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    // The image's width in pixels follows from its row stride: 1024-byte rows of 4-byte pixels
    // give 256. Any row padding counts as width, so such an image takes the copy unless the
    // rectangle is as wide as the stride.
    const int imageWidth = pixels.rowBytes / bytesPerPixel;
    uint8_t* destination = pixels.data + static_cast<size_t>(destY) * pixels.rowBytes + static_cast<size_t>(destX) * bytesPerPixel;
    const int f = static_cast<int>(pixels.format);
    // The test for 0 keeps a query that returned nothing from matching a halfFloatType of 0.
    const bool halfRead = readType != 0 && static_cast<uint32_t>(readType) == gGraphicsCaps.gles.halfFloatType;
    const bool direct = (pixels.format != kTexFormatARGB32 && static_cast<GLenum>(readFormat) == format && static_cast<GLenum>(readType) == type &&
                         width == imageWidth) ||
                        (halfRead && f == 20);
    // Rows land at the image's own stride only when the rectangle spans the image; a float
    // read of a half image would write twice its bytes, so that one goes through the copy.
    if (direct && width == imageWidth)
        m_Api.fn.glReadPixels(x, y, width, height, format, f == 20 ? GL_FLOAT : type, destination);
    else
    {
        // The temporary is floating-point only if both the target and the image are; otherwise
        // 8-bit RGBA is enough. That sets 16 or 4 bytes per pixel, so a 64 by 64 read takes 65536
        // or 16384 bytes.
        const bool floatRead = halfRead || readType == GL_FLOAT;
        const bool floatImage = f == 6 || (f >= 15 && f <= 20);
        const TextureFormat tempFormat = floatRead && floatImage ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const int tempPixel = tempFormat == kTexFormatRGBAFloat ? 16 : 4;
        uint8_t* temp = static_cast<uint8_t*>(ORLIM_MALLOC(kMemTempAlloc, static_cast<size_t>(width) * height * tempPixel));
        m_Api.fn.glReadPixels(x, y, width, height, GL_RGBA, tempFormat == kTexFormatRGBAFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, temp);
        // The source rows are tightly packed and the destination rows use the image's stride,
        // which lets a rectangle narrower than the image land in the right place.
        if (conversion.blitPixels != nullptr)
            conversion.blitPixels(GfxImagePixels{ tempFormat, width * tempPixel, temp }, GfxImagePixels{ pixels.format, pixels.rowBytes, destination },
                                  width, height);
        ORLIM_FREE(kMemTempAlloc, temp);
    }
    if (temporary != nullptr)
    {
        m_Api.BindFramebuffer(gl::kDrawFramebuffer, draw);
        ReleaseReadbackResolveGLES(m_Api, *this, temporary);
    }
    // The read binding is restored on both paths, because it was pointed at the draw framebuffer
    // above even when no temporary was made.
    m_Api.BindFramebuffer(gl::kReadFramebuffer, read);
    return true;
}

// Copies the depth of the current target into surface by a framebuffer blit; without blit support
// it does nothing.
void GfxFramebufferGLES::ReadbackDepthIntoRenderTexture(RenderSurfaceGLES* surface)
{
    if (surface == nullptr || !gGraphicsCaps.gles.hasBlitFramebuffer)
        return;
    Prepare();
    GfxRenderTargetSetup setup;
    gles::FillRenderTargetSetup(setup, nullptr, surface);
    // The target framebuffer has depth alone, so no colour attachment is asked for when its name
    // is looked up.
    setup.colorCount = 0;
    m_Api.BlitFramebuffer(m_Api.GetFramebufferBinding(gl::kDrawFramebuffer), GetFramebufferName(setup), surface->width, surface->height,
                          gl::kFramebufferDepth);
    // Done last, so that drawing carries on with the draw buffers of the applied targets after the
    // blit.
    SetupDrawBuffers(kApplied);
}

// ---------------------------------------------------------------------------
// The device's texture operations

namespace
{
    // The RGBM-decoded copy of a whole mip chain; compressed levels are decoded to RGBA32 first,
    // and the copy is then in that format.
    bool DecodeRGBMChain(const uint8_t* data, size_t size, int width, int height, TextureFormat& format, int mipCount,
                         dynamic_array<uint8_t>& decoded)
    {
        const GfxImageConversion& conversion = GetGfxImageConversion();
        const bool compressed = gles::IsCompressedEngineFormat(format);
        // Returning false here or below leaves format as it was, so the caller goes on to upload
        // the original encoded data.
        if (conversion.decodeRGBM == nullptr || conversion.decodeRGBMCopy == nullptr || (compressed && conversion.decompressToRGBA32 == nullptr))
            return false;
        const TextureFormat outFormat = compressed ? kTexFormatRGBA32 : format;
        size_t total = 0;
        // Sized in the output format: a 4 by 4 RGBA32 chain of 3 levels takes 64 + 16 + 4 = 84
        // bytes.
        for (int m = 0; m < mipCount; ++m)
            total += static_cast<size_t>(CalculateImageSize(std::max(width >> m, 1), std::max(height >> m, 1), outFormat));
        decoded.resize_initialized(total, uint8_t(0));
        dynamic_array<uint8_t> block(kMemTempAlloc);
        // Two offsets are needed because a compressed level is smaller than its decoded RGBA32
        // copy.
        size_t in = 0, out = 0;
        for (int m = 0; m < mipCount; ++m)
        {
            const int w = std::max(width >> m, 1), h = std::max(height >> m, 1);
            const size_t inSize = static_cast<size_t>(CalculateImageSize(w, h, format));
            // The data may hold fewer levels than mipCount claims; stopping here keeps the decoder
            // from reading past its end.
            if (in + inSize > size)
                return false;
            if (compressed)
            {
                // The decoder writes whole blocks, cropped to the level.
                const int bw = CalculateDecodedBlockSide(w), bh = CalculateDecodedBlockSide(h);
                block.resize_initialized(static_cast<size_t>(bw) * bh * 4, uint8_t(0));
                if (!conversion.decompressToRGBA32(format, w, h, data + in, inSize, bw, bh, reinterpret_cast<uint32_t*>(block.data())))
                    return false;
                // RGBM is decoded in place over the whole blocks; the loop below then keeps the
                // first w pixels of each of the first h rows, dropping the block padding.
                conversion.decodeRGBM(bw, bh, block.data(), bw * 4, kTexFormatRGBA32);
                for (int y = 0; y < h; ++y)
                    std::memcpy(decoded.data() + out + static_cast<size_t>(y) * w * 4, block.data() + static_cast<size_t>(y) * bw * 4, static_cast<size_t>(w) * 4);
            }
            else
                conversion.decodeRGBMCopy(w, h, format, data + in, decoded.data() + out);
            in += inSize;
            out += static_cast<size_t>(CalculateImageSize(w, h, outFormat));
        }
        // Changed only after the whole chain has succeeded, so format and decoded agree whenever
        // the result is true.
        format = outFormat;
        return true;
    }
}

// Creates the record and the GL name on first use; a later upload to the same ID reuses both.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* srcData, int srcSize, int width, int height,
                                    TextureFormat format, int mipCount, unsigned, TextureUsageMode usageMode, TextureColorSpace colorSpace)
{
    TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
    if (record->name == 0)
        record->name = m_Api.GenTexture(dimension);
    // The stamp of the last shader write goes to the barrier tracker before the upload, so that
    // the upload is ordered after that write.
    m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureUpdate);
    // Shaders are told lightmaps come decoded unless the record keeps them encoded.
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    if (usageMode == kTexUsageLightmapRGBM && !gGraphicsCaps.KeepsRGBMLightmapsEncoded() && srcData != nullptr && dimension == kTexDim2D &&
        DecodeRGBMChain(srcData, static_cast<size_t>(std::max(srcSize, 0)), width, height, format, std::max(mipCount, 1), decoded))
    {
        // The decoded array lives until the function ends, because srcData points into it during
        // the upload. DecodeRGBMChain may also have changed format to RGBA32.
        srcData = decoded.data();
        srcSize = static_cast<int>(decoded.size());
    }
    // A negative size would turn into a huge value when cast to size_t, so it is clamped to 0
    // first. A mipCount of 0 still uploads the base level.
    gles::UploadTexture(m_Api, record->name, dimension, format, srcData, static_cast<size_t>(std::max(srcSize, 0)), width, height, 1,
                        std::max(mipCount, 1), colorSpace);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* srcData, int, int mipLevel, int x, int y, int width, int height,
                                           TextureFormat format, TextureColorSpace colorSpace)
{
    const TextureRecordGLES* record = gles::FindTextureRecord(texture);
    // An update never creates a texture: without a record and a GL name there is no level to write
    // into.
    if (record == nullptr || record->name == 0 || srcData == nullptr)
        return;
    m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureUpdate);
    gles::UploadTexture2DSubData(m_Api, record->name, format, srcData, mipLevel, x, y, width, height, colorSpace);
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* srcData, int, int faceDataSize, int size, TextureFormat format,
                                      int mipCount, unsigned, TextureColorSpace colorSpace)
{
    TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
    if (record->name == 0)
        record->name = m_Api.GenTexture(kTexDimCUBE);
    m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureUpdate);
    // faceDataSize is the distance between faces: at 1000 bytes, face 3 is read from byte 3000. It
    // must cover a face's whole mip chain.
    gles::UploadTexture(m_Api, record->name, kTexDimCUBE, format, srcData, static_cast<size_t>(std::max(faceDataSize, 0)), size, size, 1,
                        std::max(mipCount, 1), colorSpace);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* srcData, int srcSize, int width, int height, int depth, TextureFormat format,
                                    int mipCount, unsigned)
{
    TextureRecordGLES* record = gles::GetOrCreateTextureRecord(texture);
    if (record->name == 0)
        record->name = m_Api.GenTexture(kTexDim3D);
    m_Barriers.BeforeDraw(m_Api, record->lastShaderWrite, gl::kBarrierTextureUpdate);
    // Colour space 0 makes the upload linear, as this call takes no colour space from its caller.
    gles::UploadTexture(m_Api, record->name, kTexDim3D, format, srcData, static_cast<size_t>(std::max(srcSize, 0)), width, height, depth,
                        std::max(mipCount, 1), static_cast<TextureColorSpace>(0));
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    return GetFramebuffer().ReadbackImage(image, left, bottom, width, height, destX, destY);
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    GetFramebuffer().GrabIntoRenderTexture(static_cast<RenderSurfaceGLES*>(color.object), x, y, width, height);
}

// The source handle is only checked. The pixels come from the current draw framebuffer, so the
// result is the source's content only while that surface is the applied colour target.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceGLES* from = static_cast<RenderSurfaceGLES*>(source.object);
    RenderSurfaceGLES* to = static_cast<RenderSurfaceGLES*>(destination.object);
    if (from == nullptr || to == nullptr || !from->colorSurface || !to->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    // An ID of 0 stands for no texture and is not looked up.
    TextureRecordGLES* record = to->textureID.m_ID != 0 ? gles::FindTextureRecord(to->textureID) : nullptr;
    if (record == nullptr || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Issued before the blit, so that an earlier shader write to the destination is ordered ahead
    // of the framebuffer write.
    m_Barriers.Immediate(m_Api, record->lastShaderWrite, gl::kBarrierFramebuffer);
    GfxFramebufferGLES& framebuffer = GetFramebuffer();
    framebuffer.Prepare();
    framebuffer.ReadbackResolveMSAA(to);
}

// The deferred paths read the depth of what they drew through a texture of its own.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    RenderSurfaceGLES* destination = static_cast<RenderSurfaceGLES*>(depth.object);
    if (destination == nullptr)
        return;
    // Unlike the colour resolve, a missing record is not an error here: only the barrier is
    // skipped, and the depth blit still runs.
    if (TextureRecordGLES* record = destination->textureID.m_ID != 0 ? gles::FindTextureRecord(destination->textureID) : nullptr)
        m_Barriers.Immediate(m_Api, record->lastShaderWrite, gl::kBarrierFramebuffer);
    GfxFramebufferGLES& framebuffer = GetFramebuffer();
    framebuffer.Prepare();
    framebuffer.ReadbackDepthIntoRenderTexture(destination);
}
