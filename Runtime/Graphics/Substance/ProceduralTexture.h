/*
 * Declares the texture type that stands for one material output and keeps two kinds of state. The
 * material reference, output identity, format and baked image are serialized, while the owner
 * pointer, flags, upload state and last uploaded parameters are rebuilt in each run. The setters
 * only store values and do not touch the device. After a change of format,
 * FixNormalUsageAndFormatAtRuntime has to run before UploadSubstanceTexture for the change to
 * reach the upload.
 */
#pragma once

// One output of a procedural material: a 2D texture whose pixels come from the kit
// (uploaded on the main thread), from baked data stored with the asset, or from the
// disk cache. It knows its output in the package and in the linked data, how its
// channels are put together, and can keep a CPU copy of its pixels for script reads.

#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"

class ProceduralMaterial;
const char* PPtrClassName(const ProceduralMaterial*);
class ColorRGBA32;
struct SubstanceTexture_;

// The mip levels a kit record's pixels hold: 0 stands for the full chain of its size, and
// no record holds more than that chain, whatever its count says.
int RecordMipmapCount(const SubstanceTexture_& record);

// The numbers are stored with the asset through m_Format, so existing ones have to keep their
// meaning.
enum ProceduralOutputFormat
{
    kProceduralCompressedWithAlpha = 0,
    kProceduralRawWithAlpha = 1,
    kProceduralCompressedNoAlpha = 2,
    kProceduralRawNoAlpha = 3,
};

// The order matters: AwakeFromLoad treats every state up to the placeholder as replaceable by
// baked pixels.
enum ProceduralUploadState
{
    kProceduralUploadNothing = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

// Single bits combined in m_RuntimeFlags, which is not serialized.
enum ProceduralTextureRuntimeFlags
{
    kProceduralTextureUploaded = 0x2,
    kProceduralTextureSlotsOfSource = 0x4,
};

class ProceduralTexture : public Texture
{
    ORLIM_DECLARE_OBJECT_CLASS(ProceduralTexture, Texture, 186)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Describes an uploaded or baked image. A width of 0 means that there is none, and the size
    // queries and UploadToGfxDevice rely on that.
    struct TextureParameters
    {
        int width = 0;
        int height = 0;
        int mipLevels = 0;
        int textureFormat = 60;

        // Any difference makes UploadSubstanceTexture create a new device texture and not refill
        // the present one.
        bool operator!=(const TextureParameters& other) const
        {
            return width != other.width || height != other.height || mipLevels != other.mipLevels || textureFormat != other.textureFormat;
        }
        static const char* GetTypeString() { return "TextureParameters"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    ProceduralTexture(MemLabelId label, ObjectCreationMode mode);
    ~ProceduralTexture() override;
    // Empty because all cleanup, including the release of the device texture, happens in
    // MainThreadCleanup.
    void ThreadedCleanup() {}
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return false; }

    TextureDimension GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference* image, int imageIndex = 0) const override;
    int GetDataWidth() const override;
    int GetDataHeight() const override;
    bool HasMipMap() const override { return CountMipmaps() != 1; }
    int CountMipmaps() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    void UploadSubstanceTexture(SubstanceTexture_& record);
    void UploadBakedTexture();
    void UploadWaitingTexture();
    void RemoveTexture() { UnloadFromGfxDevice(false); }
    // Releases nothing. The zero width makes the next generated upload differ from the record, so
    // that upload creates its texture anew.
    void Invalidate() { m_TextureParameters = TextureParameters(); }
    ProceduralTexture* Clone(ProceduralMaterial* material);

    bool GetPixels32(int x, int y, int width, int height, ColorRGBA32* out) const;

    void SetOwner(ProceduralMaterial* owner);
    // Clears the pointer only for the material that is the owner, so one material cannot detach a
    // texture that belongs to another. After that SetOwner works again.
    void ForgetOwner(const ProceduralMaterial* owner)
    {
        if (m_Owner == owner)
            m_Owner = nullptr;
    }
    ProceduralMaterial* GetOwner() const { return m_Owner; }
    PPtr<ProceduralMaterial> GetSubstanceMaterial() const { return m_SubstanceMaterial; }
    // Changes the serialized reference only; m_Owner is set separately through SetOwner.
    void SetSubstanceMaterial(ProceduralMaterial* material) { m_SubstanceMaterial = material; }

    uint64_t GetSubstanceTextureUID() const { return m_SubstanceTextureUID; }
    void SetSubstanceTextureUID(uint64_t uid) { m_SubstanceTextureUID = uid; }
    // The 64-bit UID packs two halves. For 0x0000000500000007 the base UID is 5 and the shuffled
    // UID is 7.
    uint32_t GetSubstanceBaseTextureUID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    uint32_t GetSubstanceShuffledUID() const { return uint32_t(m_SubstanceTextureUID); }
    // Replaces the low half and keeps the base: with uid 9, 0x0000000500000007 becomes
    // 0x0000000500000009.
    void SetSubstanceShuffledUID(unsigned uid) { m_SubstanceTextureUID = (m_SubstanceTextureUID & 0xFFFFFFFF00000000ull) | uid; }
    uint32_t GetPreviousUID() const { return m_PreviousUID; }
    void SetPreviousUID(uint32_t uid) { m_PreviousUID = uid; }

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int source) { m_AlphaSource = source; }
    uint64_t GetAlphaSourceUID() const { return m_AlphaSourceUID; }
    void SetAlphaSourceUID(uint64_t uid) { m_AlphaSourceUID = uid; }
    bool GetAlphaSourceIsGrayscale() const { return m_AlphaSourceIsGrayscale; }
    void SetAlphaSourceIsGrayscale(bool grayscale) { m_AlphaSourceIsGrayscale = grayscale; }
    bool GetAlphaSourceIsInverted() const { return m_AlphaSourceIsInverted; }
    void SetAlphaSourceIsInverted(bool inverted) { m_AlphaSourceIsInverted = inverted; }
    int GetMipmapCount() const { return m_Mipmaps; }
    void SetMipmapCount(int mipmaps) { m_Mipmaps = mipmaps; }
    int GetFormat() const { return m_Format; }
    // Values above 3 become 0, compressed with alpha, as they do on loading.
    void SetFormat(int format) { m_Format = format > 3 ? 0 : format; }
    TextureFormat GetUploadFormat() const { return m_UploadFormat; }
    TextureFormat GetBakedFormat() const { return TextureFormat(m_BakedParameters.textureFormat); }
    int GetUploadState() const { return m_UploadState; }
    int GetRuntimeFlags() const { return m_RuntimeFlags; }
    const TextureParameters& GetRuntimeParameters() const { return m_TextureParameters; }
    const TextureParameters& GetBakedParameters() const { return m_BakedParameters; }
    const std::vector<uint8_t>& GetBakedData() const { return m_BakedData; }
    void SetBakedData(const std::vector<uint8_t>& data, const TextureParameters& parameters);
    // Turns false once UploadBakedTexture has emptied the bytes, although the baked width stays
    // set.
    bool IsBaked() const { return m_BakedParameters.width != 0 && !m_BakedData.empty(); }
    // True only while generated pixels are the current upload; unloading makes it false again.
    bool HasBeenGenerated() const { return m_UploadState == kProceduralUploadGenerated; }

    // The engine format of uploads for the output format and usage mode.
    void FixNormalUsageAndFormatAtRuntime();
    static TextureFormat GetSubstanceTextureFormat(int outputFormat, TextureUsageMode usageMode);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void RepointOwnerSlotsOfSource();
    void ApplyUploadedSettings(bool mipmaps);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    // Plain pointer that does not keep the material alive, which is why ForgetOwner exists.
    ProceduralMaterial* m_Owner;
    uint64_t m_SubstanceTextureUID;
    // Neither serialized nor copied by Clone.
    uint32_t m_PreviousUID;
    int m_Type;
    int m_AlphaSource;
    uint64_t m_AlphaSourceUID;
    bool m_AlphaSourceIsGrayscale;
    bool m_AlphaSourceIsInverted;
    int m_Mipmaps;
    int m_RuntimeFlags;
    int m_UploadState;
    int m_Format;
    // Derived from m_Format and m_UsageMode and not serialized; a clone takes it from its source.
    TextureFormat m_UploadFormat;
    // What the last baked or generated upload contained; the placeholder does not change it.
    TextureParameters m_TextureParameters;
    // Filled by loading, by SetBakedData or by a generated upload of a readable material, and
    // emptied by a baked upload.
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    // Set by Clone and used only while the kProceduralTextureSlotsOfSource flag is set.
    TextureID m_SourceTextureID;
};
