/*
 * Brings the pixels of one procedural output to the graphics device and hands a CPU copy back to
 * readers where one is kept. On awake a texture uploads its baked bytes or, lacking them, a
 * one-texel placeholder; UploadSubstanceTexture later replaces either with generated pixels. Each
 * upload path ends in ApplyUploadedSettings and then sets the upload state, which has to follow
 * UnloadFromGfxDevice because unloading resets both flag and state. Kit pixels are uploaded in
 * m_UploadFormat, so that has to be derived from the output format and usage mode beforehand.
 */
#include "Runtime/Graphics/Substance/ProceduralTexture.h"

#include <cstring>
#include <vector>
#include "PlatformLayer/Substance/SubstanceKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ProceduralTexture, false)

const char* PPtrClassName(const ProceduralTexture*)
{
    return "ProceduralTexture";
}

void RegisterClass_ProceduralTexture()
{
    RegisterInitializeClassCallback(ProceduralTexture::GetClassIDStatic(), &ProceduralTexture::RegisterClass, nullptr, nullptr, nullptr);
}

namespace
{
    // Shown until the first generation: one opaque red texel in ARGB order.
    const uint8_t kWaitingTexel[4] = {0xFF, 0x00, 0x00, 0xFF};

    // The upload paths ask this before they touch the device. Without one they still set the
    // uploaded flag and the upload state, so the rest of the logic runs the same way.
    bool HasDevice()
    {
        return GetUncheckedGfxDevice() != nullptr;
    }
}

template<class TransferFunction>
void ProceduralTexture::TextureParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
    transfer.Transfer(mipLevels, "mipLevels");
    transfer.Transfer(textureFormat, "textureFormat");
}

// m_UploadFormat holds no usable choice yet; FixNormalUsageAndFormatAtRuntime derives it when the
// object awakes.
ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_Owner(nullptr)
    , m_SubstanceTextureUID(0)
    , m_PreviousUID(0)
    , m_Type(0)
    , m_AlphaSource(0)
    , m_AlphaSourceUID(0)
    , m_AlphaSourceIsGrayscale(true)
    , m_AlphaSourceIsInverted(false)
    , m_Mipmaps(0)
    , m_RuntimeFlags(0)
    , m_UploadState(kProceduralUploadNothing)
    , m_Format(kProceduralCompressedWithAlpha)
    , m_UploadFormat(TextureFormat(0))
    , m_SourceTextureID()
{
}

ProceduralTexture::~ProceduralTexture()
{
}

void ProceduralTexture::MainThreadCleanup()
{
    // The owner is looked up before the notification below, so that GetOwner can answer during it.
    // The ID may lead to nothing or to another kind of object, hence both tests before the cast.
    if (m_Owner == nullptr)
    {
        Object* object = Object::IDToPointer(m_SubstanceMaterial.GetInstanceID());
        if (object != nullptr && object->Is<ProceduralMaterial>())
            m_Owner = static_cast<ProceduralMaterial*>(object);
    }
    if (SubstanceSystem* system = GetProceduralSystemPtr())
    {
        // Expects the object creation lock to be held on entry. It is released for the
        // notification only and taken again before the rest of the cleanup.
        UnlockObjectCreation();
        system->NotifyTextureDestruction(this);
        LockObjectCreation();
    }
    UnloadFromGfxDevice(false);
    Super::MainThreadCleanup();
}

// Both raw formats, and any value outside the enum, end up as RGBA32. Output format 2 gives DXT1
// with usage mode 0 but DXT5 with usage mode 3 or 4.
TextureFormat ProceduralTexture::GetSubstanceTextureFormat(int outputFormat, TextureUsageMode usageMode)
{
    TextureFormat format = kTexFormatRGBA32;
    if (outputFormat == kProceduralCompressedWithAlpha)
        format = kTexFormatDXT5;
    else if (outputFormat == kProceduralCompressedNoAlpha)
        format = kTexFormatDXT1;
    // Normal maps keep their second channel in alpha, which DXT1 would lose.
    if ((int(usageMode) == 3 || int(usageMode) == 4) && format == kTexFormatDXT1)
        format = kTexFormatDXT5;
    return format;
}

// Has to run again after m_Format or m_UsageMode changes, since SetFormat does not refresh
// m_UploadFormat.
void ProceduralTexture::FixNormalUsageAndFormatAtRuntime()
{
    m_UploadFormat = GetSubstanceTextureFormat(m_Format, m_UsageMode);
}

void ProceduralTexture::AwakeFromLoadThreaded()
{
    FixNormalUsageAndFormatAtRuntime();
}

void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Converting the PPtr resolves the reference to the material; only that effect is wanted, so
    // the pointer is dropped.
    if ((int(mode) & 0x2) == 0)
        (void)static_cast<ProceduralMaterial*>(m_SubstanceMaterial);
    // Prepares for kit pixels. The baked path below does not depend on it, because it uploads in
    // the format stored with the baked parameters.
    FixNormalUsageAndFormatAtRuntime();
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Baked pixels may replace nothing or the placeholder, but not generated pixels: a second
        // awake in state 4 leaves the device texture as it is.
        if (m_UploadState <= kProceduralUploadPlaceholder)
            UploadBakedTexture();
    }
    else if (m_UploadState == kProceduralUploadNothing)
        UploadWaitingTexture();
}

int ProceduralTexture::GetDataWidth() const
{
    // The size of the last real upload wins over the baked size. The placeholder does not record
    // its 1 x 1 size, so a texture that still waits reports its baked width, or 0 if it has none.
    return m_TextureParameters.width != 0 ? m_TextureParameters.width : m_BakedParameters.width;
}

int ProceduralTexture::GetDataHeight() const
{
    return m_TextureParameters.height != 0 ? m_TextureParameters.height : m_BakedParameters.height;
}

int ProceduralTexture::CountMipmaps() const
{
    // A level count of 0 means that no parameters are recorded; reporting 1 then keeps HasMipMap
    // false.
    return m_TextureParameters.mipLevels > 0 ? m_TextureParameters.mipLevels : 1;
}

void ProceduralTexture::ApplyUploadedSettings(bool mipmaps)
{
    AddTextureToIDMap(m_TexID, this);
    // Set even without a device, because UnloadFromGfxDevice returns early without this flag and
    // would then not reset the upload state.
    m_RuntimeFlags |= kProceduralTextureUploaded;
    if (HasDevice())
        m_TextureSettings.Apply(m_TexID, kTexDim2D, mipmaps, GetActiveTextureColorSpace());
}

// A clone's owner was copied with the source's textures in its slots: once the clone has
// pixels of its own, those slots show the clone instead.
void ProceduralTexture::RepointOwnerSlotsOfSource()
{
    if (m_Owner == nullptr)
        return;
    // Slot names are gathered first and set in a second pass, so that SetTexture does not run
    // while the property map is being walked.
    std::vector<Techne::FastPropertyName> slots;
    for (const auto& entry : m_Owner->GetProperties().GetTexEnvsMap())
        if (entry.second.texEnv != nullptr && entry.second.texEnv->GetGivenTextureID() == m_SourceTextureID)
            slots.push_back(entry.first);
    for (const Techne::FastPropertyName& name : slots)
        m_Owner->SetTexture(name, this);
}

// A 256 x 256 record has a full chain of 9 levels: a count of 0 or 12 becomes 9, and a count of 4
// stays 4.
int RecordMipmapCount(const SubstanceTexture_& record)
{
    const int full = CalculateMipMapCount3D(record.level0Width, record.level0Height, 1);
    return record.mipmapCount == 0 || record.mipmapCount > full ? full : record.mipmapCount;
}

void ProceduralTexture::UploadSubstanceTexture(SubstanceTexture_& record)
{
    // The corrected count is written back into the caller's record, and the byte size below is
    // computed from it.
    record.mipmapCount = uint8_t(RecordMipmapCount(record));
    TextureParameters uploaded;
    uploaded.width = record.level0Width;
    uploaded.height = record.level0Height;
    uploaded.mipLevels = record.mipmapCount;
    uploaded.textureFormat = m_UploadFormat;
    unsigned flags = 0;
    // With unchanged parameters the flags stay 0 and the existing device texture gets new pixels.
    // Any difference in size, levels or format drops that texture and creates another. Before the
    // first real upload the recorded width is 0, so the placeholder is replaced through this
    // branch.
    if (uploaded != m_TextureParameters)
    {
        UnloadFromGfxDevice(false);
        flags = kUploadTextureCreate;
    }
    // The offset of the level after the last equals the bytes of all levels before it: a 4 x 4
    // RGBA32 texture with 3 levels takes 64 + 16 + 4 = 84.
    const int size = CalculateMipMapOffset(uploaded.width, uploaded.height, m_UploadFormat, uploaded.mipLevels);
    if (HasDevice())
        UploadTexture2DData(m_TexID, static_cast<const uint8_t*>(record.buffer), size, uploaded.width, uploaded.height, uploaded.mipLevels,
                            m_UploadFormat, flags, m_UsageMode, GetActiveTextureColorSpace(), GetMasterTextureLimit());
    m_TextureParameters = uploaded;
    // This copy is what GetPixels32 reads. It is kept only for a readable owner and for formats of
    // four bytes per texel, and it covers level 0 alone: 256 x 128 texels make 131072 bytes.
    if (m_Owner != nullptr && m_Owner->IsFlagSet(kProceduralFlagReadable) &&
        (m_UploadFormat == kTexFormatRGBA32 || m_UploadFormat == kTexFormatARGB32))
    {
        const uint8_t* pixels = static_cast<const uint8_t*>(record.buffer);
        m_BakedData.assign(pixels, pixels + size_t(uploaded.width) * size_t(uploaded.height) * 4);
        m_BakedParameters = uploaded;
    }
    // Clone sets this flag. It is cleared after the first generated upload, so later uploads leave
    // alone whatever the owner's slots have been given since.
    if ((m_RuntimeFlags & kProceduralTextureSlotsOfSource) != 0)
        RepointOwnerSlotsOfSource();
    m_RuntimeFlags &= ~kProceduralTextureSlotsOfSource;
    ApplyUploadedSettings(uploaded.mipLevels != 1);
    m_UploadState = kProceduralUploadGenerated;
}

// Needs bytes in m_BakedData; AwakeFromLoad and UploadToGfxDevice check that before they call it.
// It creates the device texture anew each time and does not compare parameters as
// UploadSubstanceTexture does.
void ProceduralTexture::UploadBakedTexture()
{
    UnloadFromGfxDevice(false);
    const int size = int(m_BakedData.size());
    if (HasDevice())
        UploadTexture2DData(m_TexID, m_BakedData.data(), size, m_BakedParameters.width, m_BakedParameters.height,
                            std::max(1, m_BakedParameters.mipLevels), TextureFormat(m_BakedParameters.textureFormat), kUploadTextureCreate,
                            m_UsageMode, GetActiveTextureColorSpace(), GetMasterTextureLimit());
    ApplyUploadedSettings(m_BakedParameters.mipLevels > 1);
    m_UploadState = kProceduralUploadBaked;
    // Lets the size and mip queries describe the baked image, and gives the next generated upload
    // something to compare with.
    m_TextureParameters = m_BakedParameters;
    // The device holds the pixels now; a reload from disk brings the CPU copy back.
    m_BakedData.clear();
}

void ProceduralTexture::UploadWaitingTexture()
{
    UnloadFromGfxDevice(false);
    if (HasDevice())
        UploadTexture2DData(m_TexID, kWaitingTexel, 4, 1, 1, 1, kTexFormatARGB32, kUploadTextureCreate, m_UsageMode,
                            GetActiveTextureColorSpace(), GetMasterTextureLimit());
    ApplyUploadedSettings(false);
    m_UploadState = kProceduralUploadPlaceholder;
}

void ProceduralTexture::UploadToGfxDevice()
{
    // Without a baked size there is nothing to restore here; generated pixels arrive only through
    // UploadSubstanceTexture.
    if (m_BakedParameters.width == 0)
        return;
    // A baked size without bytes is the normal state after UploadBakedTexture, which empties the
    // CPU copy. The bytes then have to be read from disk again.
    if (!m_BakedData.empty())
        UploadBakedTexture();
    else
        GetPersistentManager().ReloadFromDisk(*this);
}

// The argument is ignored. A second call does nothing, because the first clears the uploaded flag.
// The recorded parameters and baked bytes survive; resetting the parameters is the job of
// Invalidate.
void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if ((m_RuntimeFlags & kProceduralTextureUploaded) == 0)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_RuntimeFlags &= ~kProceduralTextureUploaded;
    m_UploadState = kProceduralUploadNothing;
}

// The first owner stays: a later call has no effect until ForgetOwner has cleared the pointer.
void ProceduralTexture::SetOwner(ProceduralMaterial* owner)
{
    if (m_Owner == nullptr)
        m_Owner = owner;
}

// Stores a copy of the bytes and uploads nothing; the device keeps its texture until one of the
// upload methods runs.
void ProceduralTexture::SetBakedData(const std::vector<uint8_t>& data, const TextureParameters& parameters)
{
    m_BakedData = data;
    m_BakedParameters = parameters;
}

// Makes a texture for another material with the same output identity and format but without the
// source's pixels. It shows the placeholder until its own first upload. Returns null if the object
// cannot be produced.
ProceduralTexture* ProceduralTexture::Clone(ProceduralMaterial* material)
{
    ProceduralTexture* clone =
        static_cast<ProceduralTexture*>(Object::Produce(GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clone == nullptr)
        return nullptr;
    // Comes before the copying, so that resetting cannot undo the fields set below.
    clone->Reset();
    clone->m_SubstanceMaterial = material;
    clone->m_Owner = material;
    clone->m_SubstanceTextureUID = m_SubstanceTextureUID;
    clone->m_Type = m_Type;
    clone->m_AlphaSource = m_AlphaSource;
    clone->m_AlphaSourceUID = m_AlphaSourceUID;
    clone->m_AlphaSourceIsGrayscale = m_AlphaSourceIsGrayscale;
    clone->m_AlphaSourceIsInverted = m_AlphaSourceIsInverted;
    clone->m_Mipmaps = m_Mipmaps;
    clone->m_Format = m_Format;
    // Remembers which device texture the owner's copied slots still show, so
    // RepointOwnerSlotsOfSource can find them.
    clone->m_SourceTextureID = m_TexID;
    clone->SetName(GetName());
    clone->m_UsageMode = m_UsageMode;
    clone->m_ColorSpace = m_ColorSpace;
    // Needs m_Format and m_UsageMode in place, since it derives the upload format from them. The
    // clone has no baked bytes, so this uploads the placeholder.
    clone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Placed after the awake call, which would otherwise overwrite the source's format with a
    // derived one.
    clone->m_UploadFormat = m_UploadFormat;
    clone->m_RuntimeFlags |= kProceduralTextureSlotsOfSource;
    return clone;
}

// The x and y arguments are ignored. Without an owner the readable test is skipped, and the
// outcome depends on the baked bytes alone.
bool ProceduralTexture::GetPixels32(int, int, int width, int height, ColorRGBA32* out) const
{
    if (m_Format != kProceduralRawWithAlpha)
    {
        WarningString(Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.",
                             m_Owner != nullptr ? m_Owner->GetName() : ""));
        return false;
    }
    if (m_Owner != nullptr && !m_Owner->IsFlagSet(kProceduralFlagReadable))
    {
        WarningString(Format("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its texture outputs.",
                             m_Owner->GetName()));
        return false;
    }
    const TextureFormat format = TextureFormat(m_BakedParameters.textureFormat);
    if (m_BakedData.empty() || (format != kTexFormatRGBA32 && format != kTexFormatARGB32))
        return false;
    // The whole baked image is copied: it must fit the caller's width x height texels.
    const size_t texels = size_t(m_BakedParameters.width) * size_t(m_BakedParameters.height);
    // Only the total number of texels is compared: a 64 x 64 image has 4096 and is accepted for
    // 128 x 32 but refused for 32 x 32. Rows are written at the baked width, whatever width the
    // caller passes.
    if (out == nullptr || width <= 0 || height <= 0 || texels > size_t(width) * size_t(height) || m_BakedData.size() < texels * 4)
        return false;
    // ImageReference takes a mutable pointer, hence the cast in this const method; the image
    // serves only as the source of the blit.
    const ImageReference source(m_BakedParameters.width, m_BakedParameters.height, m_BakedParameters.width * 4, format,
                                const_cast<uint8_t*>(m_BakedData.data()));
    ImageReference destination(m_BakedParameters.width, m_BakedParameters.height, m_BakedParameters.width * 4, kTexFormatRGBA32, out);
    // The blit also converts, so ARGB32 bytes reach the caller in RGBA order.
    destination.BlitImage(source);
    return true;
}

bool ProceduralTexture::ExtractImage(ImageReference* destination, int) const
{
    if (destination == nullptr || destination->GetImageData() == nullptr)
        return false;
    const int width = m_BakedParameters.width, height = m_BakedParameters.height;
    bool read = false;
    // Pixels go straight into the destination only when format, size and row length all match,
    // because GetPixels32 writes tightly packed RGBA32. Any other destination gets them through a
    // temporary image, which is then scaled and converted.
    if (destination->GetFormat() == kTexFormatRGBA32 && destination->GetWidth() == width && destination->GetHeight() == height &&
        destination->GetRowBytes() == width * 4)
        read = GetPixels32(0, 0, width, height, reinterpret_cast<ColorRGBA32*>(destination->GetImageData()));
    else if (width > 0 && height > 0)
    {
        Image temporary(width, height, kTexFormatRGBA32);
        read = GetPixels32(0, 0, width, height, reinterpret_cast<ColorRGBA32*>(temporary.GetImageData()));
        if (read)
            destination->BlitImage(temporary, ImageReference::BLIT_BILINEAR_SCALE);
    }
    if (!read)
        ErrorStringWithInstanceID("Texture data not accessible.", GetInstanceID());
    return read;
}

// The order of the calls and the name strings describe the stored layout, and the names differ
// from the members in places: m_Type is stored as "Type" and the usage mode as "m_LightmapFormat".
template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    // Pads after the one-byte bool, so that the next field starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_AlphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    // The two enums travel as plain ints and are copied back only when reading.
    int usageMode = int(m_UsageMode), colorSpace = int(m_ColorSpace);
    transfer.Transfer(usageMode, "m_LightmapFormat");
    transfer.Transfer(colorSpace, "m_ColorSpace");
    if constexpr (TransferFunction::IsReading())
    {
        m_UsageMode = TextureUsageMode(usageMode);
        m_ColorSpace = TextureColorSpace(colorSpace);
        // Formats this player does not know upload as compressed with alpha.
        if (m_Format > 3 || m_Format < 0)
            m_Format = kProceduralCompressedWithAlpha;
    }
}

// The Transfer template is defined in this source file, so its instantiations have to be made
// here, after the definition.
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ProceduralTexture)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ProceduralTexture)
