/*
 * Keeps a 2D texture's pixels in a reference-counted block that several textures can share, and
 * brings them to the graphics device at a size it accepts. Pixels arrive through InitTexture or
 * are read by Transfer, and both ways end in SetSizesFromData, which derives the device size from
 * the data size. UploadTexture then has CreateScaledAndPaddedData supply the blocks to send, hands
 * them to the device and drops the texture's own block if it is not readable. Code that writes
 * pixels must call UnshareTextureData first, and one process-wide mutex keeps the block and the
 * sizes consistent for a loading thread's copy.
 */
#include "Runtime/Graphics/Texture2D.h"

#include <climits>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Texture2D, false)

const char* PPtrClassName(const Texture2D*)
{
    return Texture2D::GetClassStringStatic();
}

namespace
{
    // The built-in textures are made once per process and freed with the class.
    void CleanupTexture2DClass() { builtintex::DestroyBuiltinTextures(); }
}

void RegisterClass_Texture2D()
{
    RegisterInitializeClassCallback(Texture2D::GetClassIDStatic(), &Texture2D::RegisterClass, nullptr, nullptr, &CleanupTexture2DClass);
}

namespace
{
    // Upper bound for each side, checked when a texture is set up, when stored pixels are read and
    // when a scaled or padded copy is sized.
    const int kMaxTextureDimension = 16384;

    // The size of crunched data cannot be computed from width and height, so callers skip the size
    // checks for it and never scale or pad it.
    bool IsCrunchedFormat(TextureFormat format)
    {
        return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
    }

    bool IsPowerOfTwo(int n)
    {
        return n > 0 && (n & (n - 1)) == 0;
    }

    // Smallest power of two not below n: 100 gives 128, 128 stays 128, and zero or less gives 1.
    // The bound at 1 << 30 keeps the shift from overflowing an int.
    int NextPowerOfTwo(int n)
    {
        int p = 1;
        while (p < n && p < (1 << 30))
            p <<= 1;
        return p;
    }

    // The image bytes one image of that size, format and chain takes; crunched streams
    // have no fixed size.
    int64_t ExpectedImageSize(int width, int height, TextureFormat format, bool mipMap)
    {
        return mipMap ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    }

    // Files of the other byte order keep their multi-byte pixels swapped.
    void SwapPixelWords(uint8_t* bytes, size_t size, TextureFormat format)
    {
        if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
        {
            // Two bytes make one pixel here; the i + 1 bound leaves an odd last byte alone.
            for (size_t i = 0; i + 1 < size; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        else if (format == kTexFormatARGBFloat)
        {
            // Each float channel is reversed by itself, so bytes 1 2 3 4 become 4 3 2 1 while the
            // order of the channels stays.
            for (size_t i = 0; i + 3 < size; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
        }
    }
}

// A caps value of 2 allows any size, 1 allows it only without mip maps, and 0 requires powers of
// two throughout.
bool IsNPOTTextureAllowed(bool hasMipMap)
{
    return hasMipMap ? gGraphicsCaps.npot == 2 : gGraphicsCaps.npot >= 1;
}

// ---------------------------------------------------------------------------
// Lifecycle

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_TexData(nullptr)
    , m_TextureDimension(kTexDimNone)
    , m_DataWidth(0)
    , m_DataHeight(0)
    , m_GLWidth(0)
    , m_GLHeight(0)
    , m_InitFlags(0)
    , m_IsPOT(true)
    , m_TextureUploaded(false)
    , m_UnscaledTextureUploaded(false)
    , m_IsReadable(true)
    , m_ReadAllowed(true)
    , m_IsUnreloadable(false)
{
    // The second id is for the copy that keeps the original pixels unscaled. It is reserved here,
    // but its device texture comes into being only if UploadTexture needs it.
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        m_UnscaledTexID = device->CreateTextureID();
}

Texture2D::~Texture2D()
{
    ThreadedCleanup();
}

// May run more than once: DestroyTexture nulls the block pointer and clears the uploaded flags, so
// a second pass finds nothing to free.
void Texture2D::ThreadedCleanup()
{
    DestroyTexture();
}

// Makes a second texture over the same pixel block, adding a reference instead of copying bytes.
// The lock spans all the fields so that block and sizes belong together. The uploaded flags are
// not taken over, because the copy has device ids of its own and nothing uploaded under them yet.
Texture2D* Texture2D::CreateSharedPixelsCopy() const
{
    Texture2D* copy = ORLIM_NEW(Texture2D, kMemBaseObject)(kMemBaseObject, kObjectCreateDeferRegistration);
    // Must come before the fields are copied, since Reset puts the sampler settings back to their
    // defaults.
    copy->Reset();
    Mutex::AutoLock lock(GetPixelWriteMutex());
    copy->m_TexData = m_TexData;
    if (m_TexData != nullptr)
        m_TexData->AddRef();
    copy->m_TextureDimension = m_TextureDimension;
    copy->m_DataWidth = m_DataWidth;
    copy->m_DataHeight = m_DataHeight;
    copy->m_GLWidth = m_GLWidth;
    copy->m_GLHeight = m_GLHeight;
    copy->m_InitFlags = m_InitFlags;
    copy->m_IsPOT = m_IsPOT;
    copy->m_IsReadable = m_IsReadable;
    copy->m_ReadAllowed = m_ReadAllowed;
    copy->m_TextureSettings = m_TextureSettings;
    copy->m_UsageMode = m_UsageMode;
    copy->m_ColorSpace = m_ColorSpace;
    copy->m_UVScaleX = m_UVScaleX;
    copy->m_UVScaleY = m_UVScaleY;
    copy->m_TexelSizeX = m_TexelSizeX;
    copy->m_TexelSizeY = m_TexelSizeY;
    copy->m_MipMap = m_MipMap;
    return copy;
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::MainThreadCleanup()
{
    // The device textures go first, while their ids are still valid; only then is the unscaled id
    // taken out of the map and given back.
    DeleteGfxTexture();
    RemoveTextureFromIDMap(m_UnscaledTexID);
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        device->FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Super::MainThreadCleanup();
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading code marks with 0x20 the textures whose upload it does itself.
    if ((mode & 0x20) != 0)
        return;
    // Textures without a block are passed over, as UploadTexture would log an error for them. The
    // upload need not be forced: a first one creates the device storage anyway.
    if (m_TexData != nullptr)
        UploadTexture(false);
}

// Gives up this texture's reference only; the block lives on while another texture or the device
// holds one. InitTextureInternal and ReadStoredImage call this with the mutex already held, so the
// mutex has to let the same thread lock it again.
void Texture2D::ReleaseStorage()
{
    Mutex::AutoLock lock(GetPixelWriteMutex());
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
}

void Texture2D::DeleteGfxTexture()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (m_TextureUploaded && device != nullptr)
        device->DeleteTexture(m_TexID);
    // Cleared even when there is no device, so that the next upload allocates device storage anew
    // instead of updating a texture that is gone.
    m_TextureUploaded = false;
    if (m_UnscaledTextureUploaded && device != nullptr)
        device->DeleteTexture(m_UnscaledTexID);
    m_UnscaledTextureUploaded = false;
}

void Texture2D::DestroyTexture()
{
    ReleaseStorage();
    DeleteGfxTexture();
}

// ---------------------------------------------------------------------------
// Sizes

TextureFormat Texture2D::GetTextureFormat() const
{
    // Without a block there is no format to ask, so ARGB32 stands in; Transfer and Apply then see
    // an uncompressed format.
    return m_TexData != nullptr ? m_TexData->GetFormat() : kTexFormatARGB32;
}

int Texture2D::GetImageCount() const
{
    return m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
}

// Counts the chain at the device's size, which can be larger than the data's after rounding up.
// The upload walks this chain; CountDataMipmaps gives the one of the data's own size.
int Texture2D::CountMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
}

int Texture2D::CountDataMipmaps() const
{
    return HasMipMap() ? CalculateMipMapCount3D(m_DataWidth, m_DataHeight, 1) : 1;
}

// Rounds a side up to what the device takes for the format: first to the format's multiple, then
// to a power of two if needed. With a multiple of 4, 10 becomes (10 + 3) / 4 * 4 = 12, and then 16
// where a power of two is required.
int Texture2D::GLSize(int size, TextureFormat format, bool mipMap) const
{
    const int multiple = GetTextureSizeAllowedMultiple(format);
    int result = (size + multiple - 1) / multiple * multiple;
    // Some devices with restricted support take odd sizes for plain formats but not for block
    // formats. The general test below would let a block texture without mip maps through, so it is
    // rounded here.
    if (gGraphicsCaps.npotBlockFormatsNeedPOT && IsBlockTextureFormat(format) && gGraphicsCaps.npot < 2)
        result = NextPowerOfTwo(result);
    if (!IsNPOTTextureAllowed(mipMap))
        result = NextPowerOfTwo(result);
    return result;
}

// Has to agree with GLSize: where this returns true, GLSize must not round up to a power of two,
// or an upload of the own storage would not match the device size.
bool Texture2D::IsNPOTAllowed() const
{
    if (gGraphicsCaps.npot == 0)
        return false;
    if (gGraphicsCaps.npot == 1 && gGraphicsCaps.npotBlockFormatsNeedPOT && IsBlockTextureFormat(GetTextureFormat()))
        return false;
    return IsNPOTTextureAllowed(HasMipMap());
}

void Texture2D::UpdatePOTStatus()
{
    // Judged by the data's size, not the rounded device size, because it decides whether the
    // pixels can go up without a copy. A side of zero counts as not a power of two.
    m_IsPOT = IsPowerOfTwo(m_DataWidth) && IsPowerOfTwo(m_DataHeight);
    // Restricted non-power-of-two support samples such textures only clamped.
    if (!m_IsPOT && gGraphicsCaps.npot == 1 && !HasMipMap())
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

// Sets every size-dependent field in one go from the data's size. Both callers hold the pixel
// mutex and set the block just before, so a loading thread never sees new sizes with an old block.
void Texture2D::SetSizesFromData(int width, int height, TextureFormat format, bool mipMap)
{
    m_DataWidth = width;
    m_DataHeight = height;
    m_MipMap = mipMap;
    m_GLWidth = GLSize(width, format, mipMap);
    m_GLHeight = GLSize(height, format, mipMap);
    m_TexelSizeX = 1.0f / float(m_GLWidth);
    m_TexelSizeY = 1.0f / float(m_GLHeight);
    UpdatePOTStatus();
}

// Pixels of a texture made under the texture cache label are accounted there too; all others go
// under the general texture label.
MemLabelId Texture2D::GetStorageLabel() const
{
    return GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
}

// ---------------------------------------------------------------------------
// Initialisation

bool Texture2D::CheckInitTexture(int width, int height, TextureFormat format, int flags, int imageCount) const
{
    // The unsigned casts catch negative sizes with the same comparison: -1 turns into 4294967295,
    // far above the limit. Zero is allowed.
    if (unsigned(width) > unsigned(kMaxTextureDimension) || unsigned(height) > unsigned(kMaxTextureDimension))
    {
        ErrorStringWithInstanceID("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringWithInstanceID("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const int64_t imageSize = IsCrunchedFormat(format) ? 0 : ExpectedImageSize(width, height, format, (flags & kTextureInitMipMap) != 0);
    // Worked out in 64 bits because the block uses 32-bit sizes. A 16384x16384 ARGB32 image
    // without mip maps takes 1073741824 bytes, so one fits, while two give 2147483648, one more
    // than INT_MAX. Room for one extra pixel must fit as well.
    return imageCount >= 0 && imageSize * imageCount <= INT_MAX && imageSize * imageCount + GetBytesForOnePixel(format) <= INT_MAX;
}

// Returns false before anything is changed when the arguments do not pass, so the texture keeps
// its former pixels and sizes.
bool Texture2D::InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, intptr_t nativeTex)
{
    if (!CheckInitTexture(width, height, format, flags, imageCount))
        return false;
    const int64_t imageSize = IsCrunchedFormat(format) ? 0 : ExpectedImageSize(width, height, format, (flags & kTextureInitMipMap) != 0);
    if (nativeTex != 0)
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->RegisterNativeTexture(m_TexID, nativeTex);
        // The pixels live in the given native texture, so no CPU block is allocated for them.
        flags |= kTextureInitNoStorage;
    }
    InitTextureInternal(width, height, format, int(imageSize), flags, imageCount);
    return true;
}

void Texture2D::InitTextureInternal(int width, int height, TextureFormat format, int imageSize, int flags, int imageCount)
{
    // Held from the release of the old block until the sizes are set, so that
    // CreateSharedPixelsCopy gets either the old state or the new one whole.
    Mutex::AutoLock lock(GetPixelWriteMutex());
    // Keeping the device textures also keeps their uploaded flags, so the next unforced upload
    // updates the existing storage rather than creating it.
    if ((flags & kTextureInitKeepGfxTextures) != 0)
        ReleaseStorage();
    else
        DestroyTexture();
    const bool mipMap = (flags & kTextureInitMipMap) != 0;
    if ((flags & kTextureInitNoStorage) == 0)
    {
        const MemLabelId label = GetStorageLabel();
        m_TexData = ORLIM_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount, mipMap,
                                                        (flags & kTextureInitNoInitialize) == 0);
    }
    m_TextureDimension = kTexDim2D;
    // Kept beyond initialisation because UploadTexture later turns one of these flags into an
    // upload flag.
    m_InitFlags = flags;
    SetSizesFromData(width, height, format, mipMap);
}

// ---------------------------------------------------------------------------
// Storage

SharedTextureData* Texture2D::AcquireSharedTextureData()
{
    // The caller owns the added reference and must release it; without a block it gets null.
    if (m_TexData != nullptr)
        m_TexData->AddRef();
    return m_TexData;
}

// One mutex for all textures, not one each: a copy involves two textures, and a block can belong
// to several. Holding it for long therefore stalls pixel work on every other texture.
Mutex& Texture2D::GetPixelWriteMutex()
{
    static Mutex s_PixelWriteMutex;
    return s_PixelWriteMutex;
}

// Copy on write: gives this texture a block of its own if others share the present one. Pointers
// into the block taken before this call may then refer to pixels this texture no longer uses, so
// fetch them afterwards.
void Texture2D::UnshareTextureData()
{
    Mutex::AutoLock lock(GetPixelWriteMutex());
    // A count of 1 means that this texture is the sole owner and may write in place.
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    const SharedTextureData& old = *m_TexData;
    const MemLabelId label = old.GetMemoryLabel();
    // The last argument leaves the new block uninitialised, since the copy below fills it.
    SharedTextureData* copy = ORLIM_NEW(SharedTextureData, label)(label, old.GetWidth(), old.GetHeight(), old.GetFormat(), old.GetImageSize(),
                                                                  old.GetImageCount(), old.HasMipMap(), false);
    if (old.GetImagesSize() != 0)
        memcpy(copy->GetData(), old.GetData(), old.GetImagesSize());
    // Dropped only after the bytes are copied: the other owners may let go in the meantime, and
    // this reference keeps the source alive.
    old.Release();
    m_TexData = copy;
}

bool Texture2D::GetImageReferenceInternal(ImageReference* image, int imageIndex, int mipLevel) const
{
    if (m_TexData == nullptr)
    {
        *image = ImageReference();
        return false;
    }
    return m_TexData->GetImageReference(image, imageIndex, mipLevel);
}

// Unshares before handing out the image; otherwise writes through it would also change every
// texture that shares the block.
bool Texture2D::GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    UnshareTextureData();
    return GetImageReferenceInternal(image, imageIndex, mipLevel);
}

uint8_t* Texture2D::GetWritableImageData(int imageIndex)
{
    UnshareTextureData();
    // Checked after unsharing, because the pointer returned must lie in the block the texture ends
    // up with.
    if (m_TexData == nullptr || imageIndex < 0 || imageIndex >= m_TexData->GetImageCount())
        return nullptr;
    return m_TexData->GetData() + size_t(imageIndex) * size_t(m_TexData->GetImageSize());
}

bool Texture2D::ExtractImage(ImageReference* image, int imageIndex) const
{
    return ExtractImageInternal(image, true, imageIndex);
}

bool Texture2D::ExtractImageInternal(ImageReference* image, bool bilinear, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorStringWithInstanceID("Texture is not accessible.", GetInstanceID());
        return false;
    }
    bool decrunched = true;
    // The device size and chain matter only for crunched data, which is decoded at that size;
    // other formats are read straight from the block.
    const bool extracted = ExtractImageFromData(*m_TexData, m_GLWidth, m_GLHeight, CountMipmaps(), image, bilinear, imageIndex, &decrunched);
    // The flag turns false only if decoding failed, so an extraction that fails for another reason
    // returns false without this message.
    if (!decrunched)
        ErrorStringWithInstanceID("Decrunching failed.", GetInstanceID());
    return extracted;
}

// Needs no texture object, only a block and its sizes. Crunched data is first decoded whole into
// temporary memory, with all its images and levels, even if one image is wanted.
bool Texture2D::ExtractImageFromData(const SharedTextureData& data, int glWidth, int glHeight, int mipCount, ImageReference* image, bool bilinear,
                                     int imageIndex, bool* decrunched)
{
    if (!IsCrunchedFormat(data.GetFormat()))
        return data.ExtractImage(image, bilinear, imageIndex);

    // Go into the decoder as the crunched size and format and are used below as those of the
    // decoded pixels, hence local copies rather than the block's own values.
    int size = data.GetImageSize();
    TextureFormat format = data.GetFormat();
    uint8_t* decoded = DecompressCrunch(data.GetData(), size, format, mipCount, glWidth, glHeight, data.GetImageCount());
    if (decoded == nullptr)
    {
        if (decrunched != nullptr)
            *decrunched = false;
        return false;
    }
    const int imageCount = data.GetImageCount();
    // Wraps the decoded pixels so that the normal extraction can read them. The size covers all
    // images, so it is divided by their number, with zero images kept out of the division.
    SharedTextureData view(kMemTempAlloc, glWidth, glHeight, format, imageCount > 0 ? size / imageCount : 0, imageCount, mipCount > 1, decoded);
    const bool extracted = view.ExtractImage(image, bilinear, imageIndex);
    ORLIM_FREE(kMemTempAlloc, decoded);
    return extracted;
}

bool Texture2D::ExtractCompressedImageInternal(uint8_t* dest, int destWidth, int destHeight, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorStringWithInstanceID("Texture data can not be accessed", GetInstanceID());
        return false;
    }
    // The outcome is not passed on: true means only that the texture had a block to read from.
    m_TexData->ExtractCompressedImage(dest, destWidth, destHeight, imageIndex);
    return true;
}

void Texture2D::ExtractMipLevel(SharedTextureData* dest, int imageIndex, int mipLevel, bool copyBlocks, bool bilinear) const
{
    if (m_TexData != nullptr)
        m_TexData->ExtractMipLevel(dest, imageIndex, mipLevel, copyBlocks, bilinear);
}

// ---------------------------------------------------------------------------
// Upload

SharedTextureData* Texture2D::AllocateScaledOrPaddedData(TextureFormat format) const
{
    const bool mipMap = HasMipMap();
    // Both copies take the device's size, found from the texture's own format: a block
    // texture off the block grid scaled into plain pixels still gets the block grid's
    // size and chain, the levels the upload walks and hands on.
    const TextureFormat ownFormat = m_TexData->GetFormat();
    const int width = GLSize(m_DataWidth, ownFormat, mipMap);
    const int height = GLSize(m_DataHeight, ownFormat, mipMap);
    // Sizes near the limit, padded up to a power of two, no longer fit the 32-bit sizes.
    const int64_t imageSize = int64_t(mipMap ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format));
    const int64_t total = imageSize * m_TexData->GetImageCount() + GetBytesForOnePixel(format);
    // A texture can be valid and its copy still too large. 9000x9000 ARGBFloat pixels without mip
    // maps take 1296000000 bytes and fit, but rounded up to 16384x16384 they take 4294967296 and
    // do not.
    if (imageSize <= 0 || width > kMaxTextureDimension || height > kMaxTextureDimension || total > INT_MAX)
    {
        ErrorStringWithInstanceID(Format("Texture '%s' of %dx%d would need a %dx%d copy for this device, which is too large; it is not uploaded.",
                                         GetName(), m_DataWidth, m_DataHeight, width, height),
                                  GetInstanceID());
        return nullptr;
    }
    return ORLIM_NEW(SharedTextureData, kMemTexture)(kMemTexture, width, height, format, int(imageSize), m_TexData->GetImageCount(), mipMap,
                                                     true);
}

// Supplies the block for the main device texture in scaled and the one for the unscaled texture in
// padded. The caller owns one reference to each and must release both, even if they are the same
// block. If a needed copy cannot be made, both come back null.
void Texture2D::CreateScaledAndPaddedData(SharedTextureData*& scaled, SharedTextureData*& padded)
{
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    const TextureFormat format = m_TexData->GetFormat();
    const int multiple = GetTextureSizeAllowedMultiple(format);
    // Crunched data is decoded by the upload itself; it cannot be scaled or padded before.
    if (IsCrunchedFormat(format) || (m_DataWidth % multiple == 0 && m_DataHeight % multiple == 0 && (m_IsPOT || IsNPOTAllowed())))
    {
        // The common case: the device takes the texture's own storage, no copy.
        scaled = AcquireSharedTextureData();
        // A second reference on the same block, so that the caller can release the two results
        // without asking whether they differ.
        padded = AcquireSharedTextureData();
        m_TexelSizeX = 1.0f / float(m_DataWidth);
        m_TexelSizeY = 1.0f / float(m_DataHeight);
        return;
    }
    const bool alwaysPadded = m_UsageMode == kTexUsageAlwaysPadded;
    // Scaling blends neighbouring pixels, which compressed blocks do not allow, so block formats
    // are scaled as RGBA32. Padding moves whole blocks and keeps the format.
    scaled = alwaysPadded ? nullptr : AllocateScaledOrPaddedData(IsBlockTextureFormat(format) ? kTexFormatRGBA32 : format);
    padded = AllocateScaledOrPaddedData(format);
    // A missing scaled copy is a failure only if one was asked for. The copy that did succeed is
    // released, so nothing leaks and the caller has a single null test to make.
    if (padded == nullptr || (scaled == nullptr && !alwaysPadded))
    {
        if (scaled != nullptr)
            scaled->Release();
        if (padded != nullptr)
            padded->Release();
        scaled = padded = nullptr;
        return;
    }
    const int imageCount = m_TexData->GetImageCount();
    const int levels = CountMipmaps();
    for (int image = 0; image < imageCount; ++image)
        for (int level = 0; level < levels; ++level)
        {
            // Stretches the level over the whole device size with bilinear filtering, whereas the
            // padded copy below takes the blocks over unfiltered.
            if (!alwaysPadded)
                m_TexData->ExtractMipLevel(scaled, image, level, false, true);
            m_TexData->ExtractMipLevel(padded, image, level, true, false);
        }
    if (alwaysPadded)
    {
        // In this mode the main device texture gets the padded pixels. The texture's own block
        // takes the other place, so the caller still receives two references; UploadTexture
        // releases that one without uploading it.
        scaled = padded;
        padded = AcquireSharedTextureData();
    }
}

// Sends the pixels to the device, as one texture or, where the device size differs from the
// data's, as a scaled and an unscaled one. forceCreate allocates device storage anew even if there
// is some already. Without a device, or with an empty image, nothing happens.
void Texture2D::UploadTexture(bool forceCreate)
{
    if (m_TexData == nullptr)
    {
        ErrorStringWithInstanceID("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
        return;
    GfxDevice* devicePointer = GetUncheckedGfxDevice();
    if (devicePointer == nullptr)
        return;

    SharedTextureData* scaled = nullptr;
    SharedTextureData* padded = nullptr;
    CreateScaledAndPaddedData(scaled, padded);
    if (scaled == nullptr)
        return;
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        // A loading thread's copy reads these under the lock.
        Mutex::AutoLock lock(GetPixelWriteMutex());
        // Shaders need the size of the padded texture they sample here, not the data size that the
        // copy-free case sets.
        m_GLWidth = scaled->GetWidth();
        m_GLHeight = scaled->GetHeight();
        m_TexelSizeX = 1.0f / float(m_GLWidth);
        m_TexelSizeY = 1.0f / float(m_GLHeight);
    }

    GfxDevice& device = *devicePointer;
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    const unsigned initFlag = (m_InitFlags & kTextureInitUploadFlag) != 0 ? unsigned(kUploadTextureInitFlag) : 0u;
    // Storage that does not exist yet must be created, whatever the caller asked; later uploads
    // only replace the pixels.
    unsigned flags = (forceCreate || !m_TextureUploaded) ? unsigned(kUploadTextureShared | kUploadTextureCreate) : unsigned(kUploadTextureShared);
    flags |= initFlag;
    if (m_IsReadable)
        flags |= kUploadTextureReadable;
    UploadTexture2DData(m_TexID, scaled->GetData(), scaled->GetImageSize(), scaled->GetWidth(), scaled->GetHeight(), CountMipmaps(),
                        scaled->GetFormat(), flags, m_UsageMode, colorSpace, GetMasterTextureLimit());
    AddTextureToIDMap(m_TexID, this);
    m_TextureSettings.Apply(device, m_TexID, GetDimension(), scaled->HasMipMap(), colorSpace);
    m_TextureUploaded = true;
    // The upload was flagged as shared, so the device may still be reading these pixels. The
    // reference is handed over to it instead of being released here.
    device.ReleaseSharedTextureData(scaled);

    // An unscaled texture is worth its memory only when the main one was resized. Data of 100x60
    // sent as 128x64 needs one; data of 128x64 does not, and its spare reference is simply
    // released.
    const bool sameSize = m_TexData->GetWidth() == m_GLWidth && m_TexData->GetHeight() == m_GLHeight;
    if (sameSize || padded == scaled || m_UsageMode == kTexUsageAlwaysPadded)
        padded->Release();
    else
    {
        // Judged by its own flag, as the unscaled texture may go up for the first time when the
        // main one already exists.
        unsigned paddedFlags = (forceCreate || !m_UnscaledTextureUploaded) ? unsigned(kUploadTextureShared | kUploadTextureCreate)
                                                                           : unsigned(kUploadTextureShared);
        paddedFlags |= initFlag;
        m_UnscaledTextureUploaded = true;
        UploadTexture2DData(GetUnscaledTextureID(), padded->GetData(), padded->GetImageSize(), padded->GetWidth(), padded->GetHeight(),
                            CountMipmaps(), padded->GetFormat(), paddedFlags, m_UsageMode, colorSpace, GetMasterTextureLimit());
        AddTextureToIDMap(GetUnscaledTextureID(), this);
        m_TextureSettings.Apply(device, GetUnscaledTextureID(), GetDimension(), padded->HasMipMap(), colorSpace);
        device.ReleaseSharedTextureData(padded);
    }

    device.SetTextureName(m_TexID, GetName());
    // Last, since the size test above still reads the block. References handed to the device
    // outlive this release. From here on UploadTexture has nothing to send, and UploadToGfxDevice
    // has to read the file again.
    if (!m_IsReadable)
        ReleaseStorage();
}

void Texture2D::ApplySettings()
{
    const TextureColorSpace colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), colorSpace);
    // Both device textures must sample alike, so a change of filter or wrap mode goes to the
    // unscaled one too if it exists.
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), HasMipMap(), colorSpace);
    NotifyMipBiasChanged();
}

// Brings the texture back after its device storage was dropped. Pixels still in memory are sent
// again with new storage; a texture that gave them up is read from its file. A readable texture
// without a block ends in UploadTexture's error message.
void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    // Settings changed at run time survive the reload from the file.
    const TextureSettings settings = m_TextureSettings;
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->ReloadFromDisk(*this);
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Such a texture could not be restored by UploadToGfxDevice, which skips it, so it is dropped
    // only when everything must go.
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

// The lower levels are derived from the top one before the upload, so edits to the top level reach
// the whole chain.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (!HasMipMap() || m_TexData == nullptr || !m_TexData->HasPixels())
        return;
    if (IsBlockTextureFormat(m_TexData->GetFormat()))
    {
        ErrorStringWithInstanceID("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    Mutex::AutoLock lock(GetPixelWriteMutex());
    // The levels are written in place, so a shared block must be split first. The block pointer
    // may change here, which is why the loop reads m_TexData afresh.
    UnshareTextureData();
    // Each image has its own chain, starting a whole image size after the previous one.
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMap(m_TexData->GetData() + size_t(image) * size_t(m_TexData->GetImageSize()), m_DataWidth, m_DataHeight, 1,
                     m_TexData->GetFormat());
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Set before the upload, which reads it and then drops the block. The pixels may have been
        // changed since loading and cannot be recovered from the file, so the texture is also
        // marked as one that must not be unloaded and reloaded.
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Compressed levels cannot be rebuilt, so block formats go up with the chain they have, even
    // when an update was asked for.
    if (IsBlockTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// ---------------------------------------------------------------------------
// Stored form

template<class TransferFunction>
void Texture2D::ReadStoredImage(TransferFunction& transfer, int width, int height, int imageSize, TextureFormat format, bool mipMap,
                                int imageCount)
{
    unsigned byteCount = 0;
    transfer.TransferTypeless(&byteCount, "image data");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // A file without the block keeps what the texture had.
        if (!transfer.DidReadLastProperty())
            return;
    }
    const bool sizeInRange = unsigned(width) <= unsigned(kMaxTextureDimension) && unsigned(height) <= unsigned(kMaxTextureDimension);
    const bool validFormat = IsValidTextureFormat(format);
    // The size is computed only from values that passed. In the other cases the stored size stands
    // in for it, so that comparison holds and the remaining conditions decide.
    const int64_t expected = sizeInRange && validFormat && !IsCrunchedFormat(format) ? ExpectedImageSize(width, height, format, mipMap) : imageSize;
    // Multiplied in 64 bits: 65536 times 65536 would wrap to 0 in 32 bits and could match an empty
    // block.
    const int64_t total = int64_t(imageSize) * int64_t(imageCount);
    if (!sizeInRange || !validFormat || imageSize < 0 || imageCount < 0 || expected != imageSize || total > INT_MAX ||
        total != int64_t(byteCount))
    {
        ErrorStringWithInstanceID(Format("The texture '%s' is corrupt: its %u stored bytes do not fit %d image(s) of %dx%d in format %d%s. "
                                         "It was left without pixels.",
                                         GetName(), byteCount, imageCount, width, height, int(format), mipMap ? " with mip maps" : ""),
                                  GetInstanceID());
        DestroyTexture();
        {
            Mutex::AutoLock lock(GetPixelWriteMutex());
            m_DataWidth = m_DataHeight = m_GLWidth = m_GLHeight = 0;
        }
        transfer.TransferTypelessData(byteCount, nullptr);
        return;
    }

    // The new pixels may differ in size or format. Deleting the old device textures clears the
    // uploaded flags, so the upload after loading creates fitting storage.
    DeleteGfxTexture();
    // Filled while nobody sees it, then swapped for the old block with the sizes in one step:
    // a loading thread's copy takes the one or the other whole.
    const MemLabelId label = GetStorageLabel();
    SharedTextureData* data = ORLIM_NEW(SharedTextureData, label)(label, width, height, format, imageSize, imageCount, mipMap, true);
    transfer.TransferTypelessData(byteCount, data->GetData());
    // Swapped before the block is published, so pixels in memory are in the machine's byte order
    // for every reader.
    if (transfer.NeedsByteSwap())
        SwapPixelWords(data->GetData(), data->GetImagesSize(), format);
    Mutex::AutoLock lock(GetPixelWriteMutex());
    ReleaseStorage();
    m_TexData = data;
    SetSizesFromData(width, height, format, mipMap);
}

// Reads and writes the stored fields in one fixed order, which is the layout of the file. Reading
// goes through locals and checks the image at the end; writing takes them from the block, or zeros
// if there is none.
template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // A 2D texture refers to no objects.
        UnshareTextureData();
        return;
    }

    // Taken from the block rather than from the texture's fields, so that the stored sizes
    // describe the bytes written after them. When reading, they are the values kept for properties
    // the file lacks.
    int width = m_TexData != nullptr ? m_TexData->GetWidth() : 0;
    int height = m_TexData != nullptr ? m_TexData->GetHeight() : 0;
    int imageSize = m_TexData != nullptr ? m_TexData->GetImageSize() : 0;
    TextureFormat format = GetTextureFormat();
    bool mipMap = m_TexData != nullptr && m_TexData->HasMipMap();
    int imageCount = GetImageCount();
    int dimension = m_TextureDimension;
    int usageMode = m_UsageMode;
    int colorSpace = m_ColorSpace;
    // Read into locals and set under the pixel lock: a loading thread's copy reads them.
    bool isReadable = m_IsReadable;
    bool readAllowed = m_ReadAllowed;
    TextureSettings settings = m_TextureSettings;

    transfer.Transfer(width, "m_Width", kNotEditableMask);
    transfer.Transfer(height, "m_Height", kNotEditableMask);
    transfer.Transfer(imageSize, "m_CompleteImageSize", kNotEditableMask);
    transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
    transfer.Transfer(mipMap, "m_MipMap", kNotEditableMask);
    transfer.Transfer(isReadable, "m_IsReadable");
    transfer.Transfer(readAllowed, "m_ReadAllowed", kNotEditableMask);
    // The three flags just transferred are smaller than the integers that follow, so the stream is
    // aligned again here. Another flag belongs before this line.
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kNotEditableMask);
    transfer.Transfer(dimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(usageMode, "m_LightmapFormat");
    transfer.Transfer(colorSpace, "m_ColorSpace");

    if constexpr (TransferFunction::IsReading())
    {
        {
            // Released before the image is read: ReadStoredImage takes the mutex itself for the
            // final swap, so other textures do not wait for the file.
            Mutex::AutoLock lock(GetPixelWriteMutex());
            m_IsReadable = isReadable;
            m_ReadAllowed = readAllowed;
            m_TextureSettings = settings;
            // Stored dimensions outside the table read as 2D: nothing names them.
            m_TextureDimension = dimension >= kTexDimNone && dimension < kTexDimCount ? TextureDimension(dimension) : kTexDim2D;
            m_UsageMode = TextureUsageMode(usageMode);
            m_ColorSpace = TextureColorSpace(colorSpace);
        }
        ReadStoredImage(transfer, width, height, imageSize, format, mipMap, imageCount);
    }
    else
    {
        unsigned byteCount = m_TexData != nullptr ? unsigned(m_TexData->GetImagesSize()) : 0;
        transfer.TransferTypeless(&byteCount, "image data");
        uint8_t* bytes = m_TexData != nullptr ? m_TexData->GetData() : nullptr;
        if (transfer.NeedsByteSwap() && bytes != nullptr && byteCount != 0)
        {
            // Swapped in a temporary copy, because the block may be shared and must stay in the
            // machine's byte order.
            dynamic_array<uint8_t> swapped(kMemTempAlloc);
            swapped.assign(bytes, bytes + byteCount);
            SwapPixelWords(swapped.data(), swapped.size(), format);
            transfer.TransferTypelessData(byteCount, swapped.data());
        }
        else
            transfer.TransferTypelessData(byteCount, bytes);
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Texture2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Texture2D)
