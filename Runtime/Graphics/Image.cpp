/*
 * Describes, allocates, converts and scales uncompressed pixel images. ImageReference is a view of
 * pixels, while Image allocates and frees its own; both hand the pixel work to prcore surfaces
 * built on the fly by MakeSurface, or to the stb resizer for filtered scaling. A non-null m_Image
 * implies a positive size, an accepted format and long enough rows, so the operations test that
 * pointer and otherwise do nothing. Scaling with a colour space first picks a working format, then
 * converts before or after the resize as needed.
 */
#include "Runtime/Graphics/Image.h"

#include <algorithm>
#include <cstring>
#include <stb_image_resize.h>
#include "External/Stb/StbAllocation.h"
#include "External/prcore/surface.h"
#include "Runtime/Allocator/MemoryMacros.h"

using prcore::PixelFormat;
using prcore::Surface;

namespace
{
    // Maps texture formats to prcore descriptions, indexed by the TextureFormat value. Entries not
    // assigned in the constructor stay default-constructed.
    struct SurfaceFormatTable
    {
        PixelFormat formats[kTexFormatTotalCount];
        PixelFormat abgr32;
        PixelFormat empty;

        SurfaceFormatTable()
        {
            // The four masks run red, green, blue, alpha, and a zero mask marks an absent channel.
            formats[kTexFormatAlpha8] = PixelFormat(0x88000008, 0, 0, 0, 0xFF);
            // Absent red and green carry position 0 in this record.
            formats[kTexFormatAlpha8].SetPosition(prcore::kChannelRed, 0);
            formats[kTexFormatAlpha8].SetPosition(prcore::kChannelGreen, 0);
            formats[kTexFormatARGB4444] = PixelFormat(0x90000010, 0x0F00, 0x00F0, 0x000F, 0xF000);
            formats[kTexFormatRGB24] = PixelFormat(0x90000018, 0x0000FF, 0x00FF00, 0xFF0000, 0);
            formats[kTexFormatRGBA32] = PixelFormat(0x90000020, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
            formats[kTexFormatARGB32] = PixelFormat(0x90000020, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF);
            formats[kTexFormatRGB565] = PixelFormat(0x90000010, 0xF800, 0x07E0, 0x001F, 0);
            formats[kTexFormatBGR24] = PixelFormat(0x90000018, 0xFF0000, 0x00FF00, 0x0000FF, 0);
            formats[kTexFormatRGBA4444] = PixelFormat(0x90000010, 0xF000, 0x0F00, 0x00F0, 0x000F);
            formats[kTexFormatBGRA32] = PixelFormat(0x90000020, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
            formats[kTexFormatRG16] = PixelFormat(0x90000010, 0xFF00, 0x00FF, 0, 0);
            // For float and half formats the masks number the channels by position instead of
            // covering bits: 2, 4, 8, 1 puts alpha first, while 1, 2, 4, 8 puts red first.
            formats[kTexFormatARGBFloat] = PixelFormat(0x30000080, 2, 4, 8, 1);
            formats[kTexFormatRHalf] = PixelFormat(0x50000010, 1, 0, 0, 0);
            formats[kTexFormatRGHalf] = PixelFormat(0x50000020, 1, 2, 0, 0);
            formats[kTexFormatRGBAHalf] = PixelFormat(0x50000040, 1, 2, 4, 8);
            formats[kTexFormatRFloat] = PixelFormat(0x30000020, 1, 0, 0, 0);
            formats[kTexFormatRGFloat] = PixelFormat(0x30000040, 1, 2, 0, 0);
            formats[kTexFormatRGBAFloat] = PixelFormat(0x30000080, 1, 2, 4, 8);
            // Kept outside the array, which is why ABGR32 is handled apart from the range checks
            // elsewhere.
            abgr32 = PixelFormat(0x90000020, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF);
        }
    };

    const SurfaceFormatTable& GetSurfaceFormatTable()
    {
        // Built on the first call and kept for the rest of the run, so references into it stay
        // valid.
        static const SurfaceFormatTable table;
        return table;
    }

    bool IsImageFormat(TextureFormat format)
    {
        // Depends on the numeric order of the TextureFormat values: a format inserted inside
        // either range is accepted as an image format.
        return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) || (format >= kTexFormatRGBA4444 && format <= kTexFormatRG16) || format == kTexFormatABGR32;
    }

    // Builds a surface over the same pixels without taking ownership. Callers check for pixels
    // first, so the casts to unsigned see positive sizes.
    Surface MakeSurface(const ImageReference& image)
    {
        Surface s;
        s.width = uint64_t(image.GetWidth());
        s.height = uint64_t(image.GetHeight());
        s.pitch = uint64_t(image.GetRowBytes());
        s.format = GetSurfacePixelFormat(image.GetFormat());
        s.image = image.GetImageData();
        return s;
    }

    // Returns uninitialised memory, or null when the allocation fails. The size is computed in
    // size_t so that large images do not overflow int.
    uint8_t* AllocatePixels(int height, int rowBytes)
    {
        const size_t size = size_t(height) * size_t(rowBytes) + 16;
        return static_cast<uint8_t*>(ORLIM_MALLOC_NULL(kMemNewDelete, size));
    }

    // The stb resizer's description of a working format; false when it has none.
    bool GetResizeLayout(TextureFormat format, stbir_datatype& type, int& channels, int& alpha)
    {
        type = STBIR_TYPE_UINT8;
        switch (format)
        {
            // alpha is the index of the alpha channel within a pixel, so it follows memory order:
            // 0 for ARGB, 3 for RGBA and BGRA. Red and blue need no distinction, as the resizer
            // treats them alike.
            case kTexFormatAlpha8: channels = 1; alpha = 0; return true;
            case kTexFormatRGB24: case kTexFormatBGR24: channels = 3; alpha = STBIR_ALPHA_CHANNEL_NONE; return true;
            case kTexFormatRGBA32: case kTexFormatBGRA32: channels = 4; alpha = 3; return true;
            case kTexFormatARGB32: channels = 4; alpha = 0; return true;
            case kTexFormatRGBFloat: type = STBIR_TYPE_FLOAT; channels = 3; alpha = STBIR_ALPHA_CHANNEL_NONE; return true;
            case kTexFormatARGBFloat: type = STBIR_TYPE_FLOAT; channels = 4; alpha = 0; return true;
            case kTexFormatRGBAFloat: type = STBIR_TYPE_FLOAT; channels = 4; alpha = 3; return true;
            default: return false;
        }
    }

    // Expects both images in the same format, since the layout is taken from the source and
    // applied to both.
    void ScaleImage(const ImageReference& source, ImageReference& dest, ImageReference::ColorSpace colorSpace, ImageReference::BlitMode mode)
    {
        // Bilinear scaling goes to prcore, which gets no colour space.
        if (mode == ImageReference::BLIT_BILINEAR_SCALE)
        {
            dest.BlitImage(source, ImageReference::BLIT_BILINEAR_SCALE);
            return;
        }
        stbir_datatype type;
        int channels, alpha;
        if (!GetResizeLayout(source.GetFormat(), type, channels, alpha))
            return;
        // The filter is chosen per axis: going from 256x64 to 128x128 uses Mitchell across and the
        // cubic B-spline down. An axis that keeps its size takes the B-spline.
        const stbir_filter horizontal = dest.GetWidth() < source.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
        const stbir_filter vertical = dest.GetHeight() < source.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
        StbAllocationContext context = {kMemTempAlloc};
        // With flags 0 stb treats alpha as not premultiplied and weights colours by it, so
        // transparent pixels do not bleed into their neighbours. Edge clamping repeats the border
        // pixels.
        stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                     dest.GetImageData(), dest.GetWidth(), dest.GetHeight(), dest.GetRowBytes(),
                     type, channels, alpha, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, horizontal, vertical,
                     colorSpace == ImageReference::kLinear ? STBIR_COLORSPACE_LINEAR : STBIR_COLORSPACE_SRGB, &context);
    }

    // Picks the format in which to scale, preferring one that source or destination already has,
    // to save a conversion.
    TextureFormat ChooseScalingFormat(TextureFormat source, TextureFormat dest)
    {
        // The order decides when both formats are listed: RGB24 to RGBA32 works in RGB24, so three
        // channels are scaled and alpha is added afterwards. Byte formats come before float ones,
        // so a float source with a byte destination is converted down first.
        const TextureFormat kOrder[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32, kTexFormatBGRA32,
                                        kTexFormatARGB32, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
        for (TextureFormat f : kOrder)
            if (f == source || f == dest)
                return f;
        // The 4-bit formats are widened to 8 bits per channel with the same channel order.
        if (source == kTexFormatARGB4444 || dest == kTexFormatARGB4444)
            return kTexFormatARGB32;
        if (source == kTexFormatRGBA4444 || dest == kTexFormatRGBA4444)
            return kTexFormatRGBA32;
        if (source == kTexFormatRGB565 || dest == kTexFormatRGB565)
            return kTexFormatRGB565;
        // No working format; the caller then leaves its destination untouched.
        return 0;
    }
}

const PixelFormat& GetSurfacePixelFormat(TextureFormat format)
{
    const SurfaceFormatTable& table = GetSurfaceFormatTable();
    // Tested before the range check, because ABGR32 has its own entry outside the array.
    if (format == kTexFormatABGR32)
        return table.abgr32;
    if (format < 0 || format >= kTexFormatTotalCount)
        return table.empty;
    return table.formats[format];
}

// Gives 0 for anything that is not an image format.
int GetImageBytesPerPixel(TextureFormat format)
{
    if (format == kTexFormatABGR32)
        return 4;
    return IsImageFormat(format) ? GetBytesFromTextureFormat(format) : 0;
}

bool CheckImageFormatValid(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && IsImageFormat(format);
}

// Row bytes of a tight image; formats outside the table, and rows too long for the
// row-bytes field, give 0.
static int TightRowBytes(int width, TextureFormat format)
{
    int bytesPerPixel = 4;
    if (format != kTexFormatABGR32)
    {
        if (format < 0 || format >= kTexFormatTotalCount)
            return 0;
        bytesPerPixel = GetBytesFromTextureFormat(format);
    }
    // The product is taken in 64 bits so that the range test sees the true value: 600,000,000
    // ABGR32 pixels need 2,400,000,000 bytes, more than an int holds, and give 0. A negative width
    // also gives 0.
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    return rowBytes > 0x7FFFFFFF || rowBytes < 0 ? 0 : int(rowBytes);
}

// An owning image is allocated only when its rows can be described.
static bool CanAllocate(int width, int height, TextureFormat format, int rowBytes)
{
    return CheckImageFormatValid(width, height, format) && rowBytes > 0;
}

// Describes a tight image without pixels; Image's constructor adds the buffer.
ImageReference::ImageReference(int width, int height, TextureFormat format)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(TightRowBytes(width, format)), m_Image(nullptr)
{
}

// Wraps pixels that the caller owns and must keep alive. When they are refused, size and format
// stay as passed but m_Image is null.
ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* image)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Image(nullptr)
{
    // Rows shorter than a row of pixels would make every blit read and write past them.
    if (image != nullptr && CheckImageFormatValid(width, height, format) && int64_t(rowBytes) >= int64_t(width) * GetImageBytesPerPixel(format))
        m_Image = static_cast<uint8_t*>(image);
}

bool ImageReference::IsValidImage() const
{
    return m_Image != nullptr && CheckImageFormatValid(m_Width, m_Height, m_Format);
}

bool ImageReference::NeedsReformat(int width, int height, TextureFormat format) const
{
    return width != m_Width || height != m_Height || format != m_Format;
}

// Row bytes are part of the comparison, so equal pixels stored with different row lengths are
// unequal.
bool ImageReference::operator==(const ImageReference& other) const
{
    if (m_Width != other.m_Width || m_Height != other.m_Height || m_RowBytes != other.m_RowBytes || m_Format != other.m_Format)
        return false;
    // Two references without pixels are equal if their descriptions match; one with pixels never
    // equals one without.
    if (m_Image == nullptr || other.m_Image == nullptr)
        return m_Image == other.m_Image;
    return memcmp(m_Image, other.m_Image, size_t(m_Height) * size_t(m_RowBytes)) == 0;
}

// Returns a view into this image's pixels, not a copy, so it must not outlive them.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int x0 = std::clamp(x, 0, m_Width), y0 = std::clamp(y, 0, m_Height);
    // The sum is taken in 64 bits so that a huge width cannot overflow. In an image 100 wide, x =
    // 90 with width 20 gives 10; a start at or past the edge gives 0, and the constructor then
    // drops the pixel pointer.
    const int w = std::max(0, int(std::min<int64_t>(m_Width, int64_t(x0) + width) - x0));
    const int h = std::max(0, int(std::min<int64_t>(m_Height, int64_t(y0) + height) - y0));
    uint8_t* start = m_Image + int64_t(x0) * GetImageBytesPerPixel(m_Format) + int64_t(y0) * m_RowBytes;
    // The parent's row bytes are kept so that each step down lands on the parent's next row.
    return ImageReference(w, h, m_RowBytes, m_Format, start);
}

void ImageReference::FlipImageY()
{
    if (m_Image == nullptr)
        return;
    MakeSurface(*this).FlipImageY();
}

void ImageReference::ClearImage(const ColorRGBA32& color, ClearMode mode)
{
    if (m_Image == nullptr)
        return;
    // Alpha goes in the top byte, then red, green and blue: r 255, g 128, b 0, a 255 packs to
    // 0xFFFF8000, whatever the image's format.
    const uint32_t packed = (uint32_t(color.a) << 24) | (uint32_t(color.r) << 16) | (uint32_t(color.g) << 8) | uint32_t(color.b);
    // The cast needs both ClearMode enums to keep the same numeric values.
    MakeSurface(*this).ClearImage(packed, Surface::ClearMode(mode));
}

void ImageReference::BlitImage(const ImageReference& source, BlitMode mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    // Modes are mapped by name, and any mode other than the two scaling ones becomes a plain copy.
    const Surface::BlitMode surfaceMode = mode == BLIT_SCALE ? Surface::BLIT_SCALE : mode == BLIT_BILINEAR_SCALE ? Surface::BLIT_BILINEAR_SCALE : Surface::BLIT_COPY;
    Surface dest = MakeSurface(*this);
    dest.BlitImage(MakeSurface(source), surfaceMode);
}

void ImageReference::BlitImage(int x, int y, const ImageReference& source)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    Surface dest = MakeSurface(*this);
    dest.BlitImage(x, y, MakeSurface(source));
}

// Scales with the chosen filter, using up to two temporary images when source or destination is
// not in the working format.
void ImageReference::BlitImage(const ImageReference& source, ColorSpace colorSpace, BlitMode mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    // These two modes do no filtering, so the colour space plays no part.
    if (mode == BLIT_COPY || mode == BLIT_SCALE)
    {
        BlitImage(source, mode);
        return;
    }
    const TextureFormat work = ChooseScalingFormat(source.m_Format, m_Format);
    if (work == 0)
        return;
    const bool sourceInWork = source.m_Format == work, destInWork = m_Format == work;
    if (sourceInWork && destInWork)
    {
        ScaleImage(source, *this, colorSpace, mode);
    }
    else if (sourceInWork)
    {
        // Scale first, then convert while copying into this image at equal size.
        Image scaled(m_Width, m_Height, work);
        ScaleImage(source, scaled, colorSpace, mode);
        BlitImage(scaled, BLIT_COPY);
    }
    else if (destInWork)
    {
        // Convert at the source's size first, so that the resize can write straight into this
        // image.
        Image converted(source.m_Width, source.m_Height, work);
        converted.BlitImage(source, BLIT_COPY);
        ScaleImage(converted, *this, colorSpace, mode);
    }
    else
    {
        // Neither side is in the working format, as with ARGB4444 to ARGB4444, so it converts,
        // scales and converts back.
        Image converted(source.m_Width, source.m_Height, work);
        converted.BlitImage(source, BLIT_COPY);
        Image scaled(m_Width, m_Height, work);
        ScaleImage(converted, scaled, colorSpace, mode);
        BlitImage(scaled, BLIT_COPY);
    }
}

// The new pixels are uninitialised. If the size or format is refused, or the allocation fails, the
// image has none.
Image::Image(int width, int height, TextureFormat format) : ImageReference(width, height, format)
{
    if (CanAllocate(width, height, format, m_RowBytes))
        m_Image = AllocatePixels(height, m_RowBytes);
}

// rowBytes describes the caller's pixels alone; this image's rows are tight. Ten RGBA32 pixels
// stored in 64-byte rows end up in 40-byte rows.
Image::Image(int width, int height, int rowBytes, TextureFormat format, const void* image) : Image(width, height, format)
{
    if (image != nullptr && m_Image != nullptr)
        BlitImage(ImageReference(width, height, rowBytes, format, const_cast<void*>(image)), BLIT_COPY);
}

Image::~Image()
{
    // The label has to match the one AllocatePixels uses.
    ORLIM_FREE(kMemNewDelete, m_Image);
}

// Changes size and format, reusing the buffer when it fits: exact demands an equal size, otherwise
// a larger buffer will do. Old bytes are not converted, so the contents must be written afresh.
void Image::SetImage(int width, int height, TextureFormat format, bool exact)
{
    // Must be computed before the fields are overwritten. It reflects the current description, not
    // the original allocation: after shrinking 64x64 RGBA32 (16,388) to 32x32 (4,100) in place,
    // growing back allocates again.
    const int64_t oldCapacity = int64_t(m_Height) * m_RowBytes + GetImageBytesPerPixel(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = TightRowBytes(width, format);
    const int64_t need = int64_t(height) * m_RowBytes + GetImageBytesPerPixel(format);
    const bool keep = m_Image != nullptr && (exact ? oldCapacity == need : oldCapacity >= need);
    if (keep && CanAllocate(width, height, format, m_RowBytes))
        return;
    ORLIM_FREE(kMemNewDelete, m_Image);
    m_Image = nullptr;
    if (format != 0 && CanAllocate(width, height, format, m_RowBytes))
        m_Image = AllocatePixels(height, m_RowBytes);
}

void Image::SetImage(const ImageReference& source, bool exact)
{
    if (&source == this)
        return;
    // The source's row bytes are not taken over, so a padded source becomes tight here.
    SetImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exact);
    BlitImage(source, BLIT_COPY);
}

// Converts into a fresh buffer and then adopts it. If no buffer can be had, the image takes the
// new size and format but holds no pixels.
void Image::ReformatImage(const ImageReference& source, int width, int height, TextureFormat format, BlitMode mode)
{
    const int rowBytes = TightRowBytes(width, format);
    uint8_t* buffer = CanAllocate(width, height, format, rowBytes) ? AllocatePixels(height, rowBytes) : nullptr;
    if (buffer != nullptr)
    {
        ImageReference target(width, height, rowBytes, format, buffer);
        target.BlitImage(source, mode);
    }
    // The source may be this image: it has been read before its buffer goes.
    ORLIM_FREE(kMemNewDelete, m_Image);
    m_Image = buffer;
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = rowBytes;
}

void Image::ReformatImage(int width, int height, TextureFormat format, BlitMode mode)
{
    // With size and format unchanged the pixels stay where they are, whatever the mode.
    if (!NeedsReformat(width, height, format))
        return;
    ReformatImage(*this, width, height, format, mode);
}

// Converts a run of pixels by treating it as an image one row high. The destination needs room for
// count pixels in its own format: three RGBA32 pixels take 12 bytes, but 9 as RGB24.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* dest, TextureFormat destFormat, int count)
{
    if (count <= 0)
        return;
    if (sourceFormat == destFormat)
    {
        // memcpy must not be given overlapping ranges, and in place there is nothing to do.
        if (source != dest)
            memcpy(dest, source, size_t(TightRowBytes(count, sourceFormat)));
        return;
    }
    ImageReference to(count, 1, TightRowBytes(count, destFormat), destFormat, dest);
    to.BlitImage(ImageReference(count, 1, TightRowBytes(count, sourceFormat), sourceFormat, const_cast<void*>(source)), ImageReference::BLIT_COPY);
}
