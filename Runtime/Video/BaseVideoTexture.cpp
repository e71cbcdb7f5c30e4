/*
 * Keeps a processor-side picture for a video and copies it into a device texture. InitVideoMemory
 * sizes both and has to run before a converter, since the converters write into the buffer it
 * allocates, bottom row first. UploadTextureData then repeats the picture's edge pixels and sends
 * the buffer to the device. The converters share integer tables that the constructor builds on
 * first use. The static functions at the end walk a shared list, which a texture joins in its
 * constructor and leaves in MainThreadCleanup or its destructor.
 */
#include "Runtime/Video/BaseVideoTexture.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(BaseVideoTexture)

void RegisterClass_BaseVideoTexture()
{
    RegisterInitializeClassCallback(BaseVideoTexture::GetClassIDStatic(), &BaseVideoTexture::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
// Integer Y'CbCr to RGB: studio-range luma and chroma scaled by 8.8 fixed-point factors.
int32_t sAdjCrr[256];
// The two green tables are added together and then subtracted from luma, while the red and blue
// terms are added to it.
int32_t sAdjCrg[256];
int32_t sAdjCbg[256];
int32_t sAdjCbb[256];
int32_t sAdjY[256];
// clamp(x) = sClampBuff[384 + x] saturates -384..639 to 0..255.
uint8_t sClampBuff[1024];
bool sLookupTablesBuilt = false;

void GenerateLookupTables()
{
    if (sLookupTablesBuilt)
        return;
    for (int i = 0; i < 256; ++i)
    {
        // The chroma offsets are 128 times the factor less 128, which rounds to nearest and makes
        // neutral chroma vanish: 128 * 409 - 52224 = 128, and 128 >> 8 = 0. Luma has no such
        // rounding: 16 gives 0 and 235 gives 254.
        sAdjCrr[i] = (i * 409 - 52224) >> 8;
        sAdjCrg[i] = (i * 208 - 26496) >> 8;
        sAdjCbg[i] = (i * 100 - 12672) >> 8;
        sAdjCbb[i] = (i * 516 - 65920) >> 8;
        sAdjY[i] = (i * 298 - 4768) >> 8;
    }
    // Three runs fill the 1024 entries: 384 zeros for negative sums, 256 entries equal to their
    // own index, and 384 entries of 255 for sums that are too large.
    std::memset(sClampBuff, 0, 384);
    for (int i = 0; i < 256; ++i)
        sClampBuff[384 + i] = uint8_t(i);
    std::memset(sClampBuff + 640, 255, 384);
    sLookupTablesBuilt = true;
}

// There is no bounds check, so x must lie in -384..639. The tables keep to that: the lowest sum is
// -19 - 258 = -277 and the highest 278 + 256 = 534, both for blue. Changed factors need this
// checked again.
inline uint8_t Clamp255(int32_t x)
{
    return sClampBuff[384 + x];
}

// Alpha is byte 0 and stays as it is; red, green and blue are bytes 1 to 3.
inline void WriteRGB(uint8_t* pixel, int32_t luma, int32_t redChroma, int32_t greenChroma, int32_t blueChroma)
{
    pixel[1] = Clamp255(luma + redChroma);
    pixel[2] = Clamp255(luma - greenChroma);
    pixel[3] = Clamp255(luma + blueChroma);
}

// Eight pixels of a row pair with SSE2, to the bit what the tables give: each factor's
// product and offset in one 16-bit multiply-add, floored by the shift, and the sums
// saturated to bytes as the clamp table does. Alpha (byte 0) is kept.
inline __m128i ScaledTerm(__m128i samples, __m128i factorAndOffset, int offsetScale)
{
    // Pairs each of the low four samples with offsetScale, so the multiply-add gives sample *
    // factor + offsetScale * offset. For red with sample 128 that is 128 * 409 + 2 * -26112 = 128,
    // which the shift turns into 0.
    const __m128i pairs = _mm_unpacklo_epi16(samples, _mm_set1_epi16(static_cast<short>(offsetScale)));
    return _mm_srai_epi32(_mm_madd_epi16(pairs, factorAndOffset), 8);
}

// The factor sits in the low half and the offset in the high half, the same order in which samples
// and their scale are interleaved. Going through uint16_t keeps a negative offset from spilling
// its sign into the other half.
inline __m128i FactorAndOffset(int factor, int offset)
{
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(offset)) << 16) | static_cast<uint16_t>(factor)));
}

inline void WritePixels(uint8_t* out, __m128i red, __m128i green, __m128i blue)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i r = _mm_packus_epi16(red, zero);
    const __m128i g = _mm_packus_epi16(green, zero);
    const __m128i b = _mm_packus_epi16(blue, zero);
    // Interleaving zero before red leaves byte 0 of each pixel empty and puts red in byte 1;
    // joining it with the green-blue pairs fills bytes 2 and 3. The old alpha can then be merged
    // in with a plain OR.
    const __m128i highRed = _mm_unpacklo_epi8(zero, r);
    const __m128i greenBlue = _mm_unpacklo_epi8(g, b);
    const __m128i alpha = _mm_set1_epi32(0xFF);
    __m128i* first = reinterpret_cast<__m128i*>(out);
    __m128i* second = reinterpret_cast<__m128i*>(out + 16);
    _mm_storeu_si128(first, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(first), alpha), _mm_unpacklo_epi16(highRed, greenBlue)));
    _mm_storeu_si128(second, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(second), alpha), _mm_unpackhi_epi16(highRed, greenBlue)));
}

// Reads exactly eight luma bytes and returns eight 16-bit results. They run from -19 to 278, so
// the signed pack never saturates.
inline __m128i ScaledLuma(const uint8_t* luma, const __m128i& factorAndOffset)
{
    const __m128i samples = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), _mm_setzero_si128());
    const __m128i pairsLow = _mm_unpacklo_epi16(samples, _mm_set1_epi16(1));
    const __m128i pairsHigh = _mm_unpackhi_epi16(samples, _mm_set1_epi16(1));
    return _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(pairsLow, factorAndOffset), 8), _mm_srai_epi32(_mm_madd_epi16(pairsHigh, factorAndOffset), 8));
}

// Reads eight luma bytes per row and four adjacent bytes from each chroma plane, and writes 32
// bytes to each output row. Interleaved chroma cannot be passed here, which is why YuvToRgb tests
// uvStep first.
void ConvertEightPixelPairs(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0, uint8_t* out1)
{
    // The table offsets that do not fit 16 bits ride on a sample count of 2 or 4.
    static const __m128i kY = FactorAndOffset(298, -4768);
    // -52224 is below the 16-bit minimum of -32768, so half of it, -26112, is stored and restored
    // by the scale of 2 passed with it below.
    static const __m128i kCrr = FactorAndOffset(409, -52224 / 2);
    static const __m128i kCrg = FactorAndOffset(208, -26496);
    static const __m128i kCbg = FactorAndOffset(100, -12672);
    // Half of -65920 would still not fit 16 bits, so a quarter, -16480, is stored and the matching
    // scale is 4. Stored offset and scale must change together.
    static const __m128i kCbb = FactorAndOffset(516, -65920 / 4);
    int32_t u4, v4;
    std::memcpy(&u4, cb, 4);
    std::memcpy(&v4, cr, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i u = _mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero);
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero);
    // Four chroma terms, each doubled for the two pixels it covers.
    const __m128i redTerms = _mm_packs_epi32(ScaledTerm(v, kCrr, 2), zero);
    // Each green term is floored before the addition, as in the tables. With both chroma samples 0
    // this gives -50 + -104 = -154; shifting the combined sum once would give -153.
    const __m128i greenTerms = _mm_packs_epi32(_mm_add_epi32(ScaledTerm(u, kCbg, 1), ScaledTerm(v, kCrg, 1)), zero);
    const __m128i blueTerms = _mm_packs_epi32(ScaledTerm(u, kCbb, 4), zero);
    const __m128i red = _mm_unpacklo_epi16(redTerms, redTerms);
    const __m128i green = _mm_unpacklo_epi16(greenTerms, greenTerms);
    const __m128i blue = _mm_unpacklo_epi16(blueTerms, blueTerms);
    const __m128i y0 = ScaledLuma(luma0, kY);
    const __m128i y1 = ScaledLuma(luma1, kY);
    WritePixels(out0, _mm_add_epi16(y0, red), _mm_sub_epi16(y0, green), _mm_add_epi16(y0, blue));
    WritePixels(out1, _mm_add_epi16(y1, red), _mm_sub_epi16(y1, green), _mm_add_epi16(y1, blue));
}

typedef dynamic_array<BaseVideoTexture*> VideoList;
// The list is made on first use and is not deleted here, so a texture destroyed late in shut-down
// can still search it.
VideoList& GetVideoList()
{
    static VideoList* list = ORLIM_NEW(VideoList, kMemTexture)(kMemTexture);
    return *list;
}

// Copies the highest set bit of size - 1 into all lower bits and adds one: 640 gives 639, then
// 1023, then 1024. Subtracting first keeps 512 at 512. Zero wraps round and comes back as 0.
uint32_t NextPowerOfTwoSize(uint32_t size)
{
    uint32_t v = size - 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

// The list is walked by index, over a copy: a texture's update may destroy another.
template<class Operation>
void ForEachVideoTexture(Operation operation)
{
    // Each entry of the copy is looked up in the live list before use, so a texture removed during
    // the walk is skipped without being touched. One created during the walk waits for the next
    // call.
    VideoList textures(GetVideoList());
    for (size_t i = 0; i < textures.size(); ++i)
    {
        VideoList& live = GetVideoList();
        if (std::find(live.begin(), live.end(), textures[i]) != live.end())
            operation(*textures[i]);
    }
}
}

// The 16 by 16 sizes hold until InitVideoMemory runs. The buffer size starts at 0 with no buffer,
// so the converters return without writing until then.
BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_ImageBuffer(nullptr)
    , m_DataWidth(16)
    , m_DataHeight(16)
    , m_TextureWidth(16)
    , m_TextureHeight(16)
    , m_BufferWidth(0)
    , m_BufferHeight(0)
    , m_IsPlaying(false)
    , m_DidUpdateThisFrame(false)
    , m_IsReadable(true)
{
    GetVideoList().push_back(this);
    GenerateLookupTables();
}

BaseVideoTexture::~BaseVideoTexture()
{
    // Called from a destructor, this virtual call runs this class's own version; a derived class
    // with its own video memory has to free it in its own destructor.
    ReleaseVideoMemory();
    VideoList& list = GetVideoList();
    VideoList::iterator found = std::find(list.begin(), list.end(), this);
    // MainThreadCleanup may have removed the entry already, so not finding it is normal.
    if (found != list.end())
        list.erase(found);
}

void BaseVideoTexture::MainThreadCleanup()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    // Leaving the list here keeps the static walks from calling a texture whose device texture is
    // gone but whose destructor has not run yet.
    VideoList& list = GetVideoList();
    VideoList::iterator found = std::find(list.begin(), list.end(), this);
    if (found != list.end())
        list.erase(found);
    Super::MainThreadCleanup();
}

// Counts the device texture at four bytes per pixel, so 1024 by 512 gives 2097152; the image
// buffer is not included.
int BaseVideoTexture::GetRuntimeMemorySize() const
{
    return m_TextureWidth * m_TextureHeight * 4;
}

TextureColorSpace BaseVideoTexture::DeviceColorSpace() const
{
    // The texture's own colour space is passed on only under linear rendering; otherwise the
    // device is told linear, whatever m_ColorSpace holds.
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : kTexColorSpaceLinear;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    // Freed while the buffer width is still the one it was made with (it finds the block's start).
    ReleaseVideoMemory();
    m_DataWidth = width;
    m_DataHeight = height;
    if (IsNPOTTextureAllowed(false))
    {
        m_TextureWidth = width;
        m_TextureHeight = height;
    }
    else
    {
        m_TextureWidth = int(NextPowerOfTwoSize(uint32_t(width)));
        m_TextureHeight = int(NextPowerOfTwoSize(uint32_t(height)));
    }
    // Where the texture has room, the buffer gets one column and one row more than the video, for
    // the repeated edge. With power-of-two sizes, 640 by 480 gives a 1024 by 512 texture and a 641
    // by 481 buffer; otherwise both are 640 by 480. The 64-bit sum keeps width + 1 from
    // overflowing.
    m_BufferWidth = int(std::min<int64_t>(int64_t(width) + 1, m_TextureWidth));
    m_BufferHeight = int(std::min<int64_t>(int64_t(height) + 1, m_TextureHeight));

    if (m_IsReadable)
    {
        // Checked first because m_BufferHeight + 1 below is computed in int.
        if (m_BufferHeight == std::numeric_limits<int>::max())
        {
            ErrorString("integer overflow in addition");
            return;
        }
        const int64_t pixels = int64_t(m_BufferWidth) * int64_t(m_BufferHeight + 1);
        if (pixels < 0 || pixels > std::numeric_limits<int32_t>::max())
        {
            ErrorString("integer overflow in multiplication");
            return;
        }
        // A video without pixels gets no buffer, but the call still sets the texture parameters
        // and UV scale.
        if (pixels == 0)
        {
            CreateGfxTextureAndUploadData(false);
            return;
        }
        uint32_t* allocation = static_cast<uint32_t*>(ORLIM_MALLOC_NULL(GetMemoryLabel(), size_t(pixels) * sizeof(uint32_t)));
        if (allocation == nullptr)
            return;
        // One spare row in front takes the extra row an odd-height frame writes.
        m_ImageBuffer = allocation + m_BufferWidth;
        // As little-endian bytes, 255u is alpha 255 with red, green and blue 0. YuvToRgb never
        // writes alpha, so its frames are opaque only because of this fill.
        std::fill(m_ImageBuffer, m_ImageBuffer + size_t(m_BufferWidth) * size_t(m_BufferHeight), 255u);
    }
    CreateGfxTextureAndUploadData(false);
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer == nullptr)
        return;
    // The block starts one buffer row before m_ImageBuffer, so m_BufferWidth must not change
    // between allocation and this call.
    ORLIM_FREE(GetMemoryLabel(), m_ImageBuffer - m_BufferWidth);
    m_ImageBuffer = nullptr;
}

// Reads a full m_TextureWidth by m_TextureHeight block, so the image buffer may be passed only
// when its size equals the texture's.
void BaseVideoTexture::UploadGfxTextureBuffer(const uint32_t* pixels)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    // A video of no pixels (a movie with sound only) has nothing to put on the device.
    if (device == nullptr || m_TextureWidth <= 0 || m_TextureHeight <= 0)
        return;
    device->DeleteTexture(m_TexID);
    // Not shared: the pixels are a block freed on return or the image buffer that the next
    // frame rewrites, and the threaded device uploads later; it copies them instead.
    device->UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const uint8_t*>(pixels), m_TextureWidth * m_TextureHeight * 4, m_TextureWidth,
                            m_TextureHeight, GetBufferTextureFormat(), 1, kUploadTextureCreate, TextureUsageMode(0), DeviceColorSpace());
    Texture::AddTextureToIDMap(m_TexID, this);
}

void BaseVideoTexture::CreateGfxTextureAndUploadData(bool uploadImage)
{
    if (m_IsReadable)
    {
        // With equal sizes the buffer itself fills the texture, so uploadImage makes no difference
        // in this branch.
        if (m_BufferWidth == m_TextureWidth && m_BufferHeight == m_TextureHeight && m_ImageBuffer != nullptr)
            UploadGfxTextureBuffer(m_ImageBuffer);
        else
        {
            // The whole texture starts opaque black once; later uploads send the buffer only.
            const size_t pixels = size_t(std::max(m_TextureWidth, 0)) * size_t(std::max(m_TextureHeight, 0));
            // Small textures avoid the heap: 16 by 16 is 256 pixels and fits on the stack, while
            // 32 by 16 is 512 and is allocated.
            const size_t kStackPixels = 499;
            uint32_t stackBlock[kStackPixels] = {};
            uint32_t* block = pixels <= kStackPixels ? stackBlock : static_cast<uint32_t*>(ORLIM_MALLOC_NULL(kMemTempAlloc, pixels * sizeof(uint32_t)));
            if (block != nullptr)
            {
                std::fill(block, block + pixels, 255u);
                UploadGfxTextureBuffer(block);
                if (block != stackBlock)
                    ORLIM_FREE(kMemTempAlloc, block);
            }
            if (uploadImage)
                UploadTextureData();
        }
        m_DidUpdateThisFrame = true;
    }
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetTextureParams(m_TexID, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false, DeviceColorSpace());
    // The scale is the part of the texture the video covers: 640 / 1024 = 0.625 and 480 / 512 =
    // 0.9375. An empty texture gets 1 instead of a division by zero.
    m_UVScaleX = m_TextureWidth > 0 ? float(m_DataWidth) / float(m_TextureWidth) : 1.0f;
    m_UVScaleY = m_TextureHeight > 0 ? float(m_DataHeight) / float(m_TextureHeight) : 1.0f;
    NotifyUVScaleChanged();
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
    {
        // With nothing to send, only a texture that is not readable still counts as updated.
        m_DidUpdateThisFrame = !m_IsReadable;
        return;
    }
    // Filtering at the video's edge reads repeated edge pixels, not the black fill.
    if (m_BufferHeight > m_DataHeight && m_BufferHeight >= 2 && m_DataHeight >= 1)
        std::memcpy(m_ImageBuffer + size_t(m_DataHeight) * m_BufferWidth, m_ImageBuffer + size_t(m_DataHeight - 1) * m_BufferWidth,
                    size_t(m_BufferWidth) * sizeof(uint32_t));
    // Runs after the row copy and over the added row as well, so the corner pixel is filled too.
    // For a 640 wide video, column 640 takes the value of column 639.
    if (m_BufferWidth > m_DataWidth && m_BufferWidth > 1 && m_DataWidth >= 1)
        for (int row = 0; row < m_BufferHeight; ++row)
        {
            uint32_t* line = m_ImageBuffer + size_t(row) * m_BufferWidth;
            line[m_DataWidth] = line[m_DataWidth - 1];
        }
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->UploadTextureSubData2D(m_TexID, reinterpret_cast<const uint8_t*>(m_ImageBuffer), m_BufferWidth * m_BufferHeight * 4, 0, 0, 0,
                                       m_BufferWidth, m_BufferHeight, GetBufferTextureFormat(), DeviceColorSpace());
    m_DidUpdateThisFrame = true;
}

void BaseVideoTexture::YuvToRgb(const YuvFrame& frame)
{
    uint8_t* destination = reinterpret_cast<uint8_t*>(GetImageBuffer());
    if (destination == nullptr || frame.u == nullptr || frame.v == nullptr || frame.y == nullptr || frame.height <= 0)
        return;
    // A frame larger than the buffer (a movie changed under a texture sized for another)
    // is refused rather than written past it.
    if (frame.width > m_BufferWidth || frame.height > m_BufferHeight)
        return;
    const int pitch = GetRowBytesFromWidthAndFormat(m_BufferWidth, GetBufferTextureFormat());
    const int height = frame.height;
    const int width = frame.width;
    const int ys = frame.yStride;
    const int cs = frame.uvStride;
    // Chroma has half the resolution of luma both ways, so the picture's offsets are halved to
    // find its first chroma sample.
    const int chromaOrigin = (frame.offsetY / 2) * cs + frame.offsetX / 2;
    for (int i = 0; i < height; i += 2)
    {
        const uint8_t* luma0 = frame.y + ptrdiff_t(frame.offsetY + i) * ys + frame.offsetX;
        // The row below an odd last row is not read: its pair goes to the spare row anyway.
        const uint8_t* luma1 = i + 1 < height ? luma0 + ys : luma0;
        // i is always even, so this is i / 2 whole chroma rows: with i = 4 and a stride of 320 it
        // is 640.
        const int chromaRow = chromaOrigin + ((i * cs) >> 1);
        // Picture rows go bottom-up; an odd last row writes its pair into the spare row in front.
        uint8_t* out0 = destination + ptrdiff_t(height - 1 - i) * pitch;
        // With height 480 the first pair goes to rows 479 and 478. With height 5 the last pass has
        // i = 4, so out0 is row 0 and out1 is row -1, the spare row.
        uint8_t* out1 = destination + ptrdiff_t(height - 2 - i) * pitch;
        int j = 0;
        if (frame.uvStep == 1)
            for (; j + 8 <= width; j += 8)
                ConvertEightPixelPairs(luma0 + j, luma1 + j, frame.u + chromaRow + j / 2, frame.v + chromaRow + j / 2, out0 + j * 4, out1 + j * 4);
        // Takes the columns left over from the eight-wide loop, or all of them when chroma is
        // interleaved. A width of 644 leaves 4. Both paths give identical bytes, so no seam shows.
        for (; j < width; j += 2)
        {
            const int c = chromaRow + (j / 2) * frame.uvStep;
            const int32_t u = frame.u[c];
            const int32_t v = frame.v[c];
            const int32_t red = sAdjCrr[v];
            const int32_t green = sAdjCbg[u] + sAdjCrg[v];
            const int32_t blue = sAdjCbb[u];
            WriteRGB(out0 + j * 4, sAdjY[luma0[j]], red, green, blue);
            WriteRGB(out1 + j * 4, sAdjY[luma1[j]], red, green, blue);
            // An odd width's last column has no right-hand partner inside the picture.
            if (j + 1 < width)
            {
                WriteRGB(out0 + j * 4 + 4, sAdjY[luma0[j + 1]], red, green, blue);
                WriteRGB(out1 + j * 4 + 4, sAdjY[luma1[j + 1]], red, green, blue);
            }
        }
    }
}

void BaseVideoTexture::YUYVToRGBA(const uint8_t* source)
{
    // Takes source rows to be as long as the buffer's; a source with another row length needs the
    // overload with a stride.
    YUYVToRGBA(source, m_BufferWidth);
}

void BaseVideoTexture::YUYVToRGBA(const uint8_t* source, int sourceStride)
{
    uint8_t* destination = reinterpret_cast<uint8_t*>(GetImageBuffer());
    const int width = GetDataWidth();
    const int height = GetDataHeight();
    if (destination == nullptr || source == nullptr || width <= 1)
        return;
    const int pitch = GetRowBytesFromWidthAndFormat(m_BufferWidth, GetBufferTextureFormat());
    for (int row = 0; row < height; ++row)
    {
        // sourceStride counts pixels, not bytes, at two bytes each: 640 means rows 1280 bytes
        // apart.
        const uint8_t* in = source + size_t(row) * size_t(sourceStride) * 2;
        uint8_t* out = destination + ptrdiff_t(height - 1 - row) * pitch;
        // Four source bytes, in the order luma, u, luma, v, make two pixels that share chroma. A
        // column without a partner is not written.
        for (int x = 0; x + 1 < width; x += 2, in += 4)
        {
            const int32_t u = in[1];
            const int32_t v = in[3];
            const int32_t red = sAdjCrr[v];
            const int32_t green = sAdjCbg[u] + sAdjCrg[v];
            const int32_t blue = sAdjCbb[u];
            // WriteRGB leaves alpha alone, so it is set here for each pixel.
            out[x * 4] = 255;
            WriteRGB(out + x * 4, sAdjY[in[0]], red, green, blue);
            out[x * 4 + 4] = 255;
            WriteRGB(out + x * 4 + 4, sAdjY[in[2]], red, green, blue);
        }
    }
}

bool BaseVideoTexture::ExtractImage(ImageReference* image, int) const
{
    if (m_ImageBuffer == nullptr || image == nullptr)
        return false;
    // Wraps the buffer without copying it, using the video's size with the buffer's row length, so
    // the added edge column and row stay out of the result.
    ImageReference source(m_DataWidth, m_DataHeight, m_BufferWidth * 4, GetBufferTextureFormat(), m_ImageBuffer);
    image->BlitImage(source, ImageReference::BLIT_COPY);
    return true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        // Cleared for paused textures too, so the flag tells only of an update since this walk
        // last reached the texture.
        texture.m_DidUpdateThisFrame = false;
        if (texture.IsPlaying())
            texture.Update();
    });
}

void BaseVideoTexture::PauseVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Pause(); });
}

void BaseVideoTexture::StopVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) {
        texture.Stop();
        // Both calls are empty in this class; they matter only for derived classes that override
        // them.
        texture.UnloadFromGfxDevice(false);
        texture.UploadToGfxDevice();
    });
}

void BaseVideoTexture::SuspendVideoTextures()
{
    // Suspend and Resume do nothing by default and leave m_IsPlaying alone, unlike Pause, which
    // clears it and so takes the texture out of UpdateVideoTextures.
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Suspend(); });
}

void BaseVideoTexture::ResumeVideoTextures()
{
    ForEachVideoTexture([](BaseVideoTexture& texture) { texture.Resume(); });
}
