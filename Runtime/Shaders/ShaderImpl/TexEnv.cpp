/*
 * Binds a texture to a shader property and turns the binding into the data a draw reads.
 * SetTextureInfo stores the given and resolved ids, takes UV scale and mip bias from the texture
 * and joins its user list, through which later changes come back to TextureMipBiasChanged and
 * TextureUVScaleChanged. PrepareData then writes id, bias and dimension out, filling in a default
 * when no id was resolved. Default names resolve through the device's built-in table or a
 * process-wide global sheet. A registered binding must leave the user list before it dies, which
 * the destructor does through Unregister.
 */
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"

#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
#include "Runtime/Shaders/ShaderTextures.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Techne
{
namespace
{
    // Borrowed, not owned: nothing here deletes the sheet, so whoever sets it must reset it before
    // the sheet goes away.
    const PropertySheet* s_GlobalTexEnvProperties = nullptr;
    const float kPlacementEpsilon = 1e-6f;

    // Every device's value store keeps its built-in texture environments in a table of ours.
    struct BuiltinTexEnvStoreRegistration
    {
        BuiltinTexEnvStoreRegistration()
        {
            BuiltinTexEnvStore store;
            store.create = [](TexEnv* (&table)[kShaderTexEnvCount])
            {
                // All environments live in one array and the table points into it. Destruction
                // hands table[0] to delete[], so entry 0 must keep pointing at the start of the
                // block.
                TexEnv* block = new TexEnv[kShaderTexEnvCount];
                for (int i = 0; i < kShaderTexEnvCount; ++i)
                    table[i] = &block[i];
            };
            // The block's own order of destruction: from the last one down.
            store.destroy = [](TexEnv* (&table)[kShaderTexEnvCount]) { delete[] table[0]; };
            SetBuiltinTexEnvStore(store);
        }
    };
    // Constructing this object is what registers the store, during static initialization.
    BuiltinTexEnvStoreRegistration s_BuiltinTexEnvStoreRegistration;
}

const PropertySheet* GetGlobalTexEnvProperties()
{
    return s_GlobalTexEnvProperties;
}

void SetGlobalTexEnvProperties(const PropertySheet* properties)
{
    s_GlobalTexEnvProperties = properties;
}

TexEnv::TexEnv()
    : m_TexDim(kTexDimNone)
    , m_ExpectedTexDim(kTexDimAny)
    , m_Texture(nullptr)
    , m_UserSlot(0)
    , m_Owner(nullptr)
    , m_ScaleOffsetValue(nullptr)
    , m_UVScale{1.0f, 1.0f}
    , m_MipBias(0.0f)
    , m_Placement{1.0f, 1.0f, 0.0f, 0.0f}
{
}

// The declared dimension becomes both the current and the expected one; the expected one is later
// used to check assigned textures and to pick the fallback texture.
TexEnv::TexEnv(const ParserTextureProperty& property)
    : TexEnv()
{
    m_DefaultTextureName = property.defaultName.empty() ? FastPropertyName() : FastPropertyName(property.defaultName.c_str());
    m_TexDim = TextureDimension(property.dimension);
    m_ExpectedTexDim = TextureDimension(property.dimension);
}

// The copy joins the texture's user list in its own right, with its own slot. Owner and
// scale/offset target are not taken over, because both belong to the sheet that holds the source
// binding.
TexEnv::TexEnv(const TexEnv& other)
    : m_TexDim(other.m_TexDim)
    , m_ExpectedTexDim(other.m_ExpectedTexDim)
    , m_GivenTextureID(other.m_GivenTextureID)
    , m_ResolvedTextureID(other.m_ResolvedTextureID)
    , m_Texture(nullptr)
    , m_UserSlot(0)
    , m_Owner(nullptr)
    , m_ScaleOffsetValue(nullptr)
    , m_UVScale{other.m_UVScale[0], other.m_UVScale[1]}
    , m_MipBias(other.m_MipBias)
    , m_Placement{other.m_Placement[0], other.m_Placement[1], other.m_Placement[2], other.m_Placement[3]}
    , m_DefaultTextureName(other.m_DefaultTextureName)
{
    if (other.m_Texture != nullptr)
        GetShaderTextures().AddTexEnvUser(*other.m_Texture, this);
}

TexEnv::~TexEnv()
{
    Unregister();
}

// Leaves the user list ahead of destruction; the destructor then finds no texture and does not
// touch the list again.
void TexEnv::MainThreadCleanup()
{
    Unregister();
}

void TexEnv::Unregister()
{
    // The slot tells the list which entry to drop, so the call has to come before both fields are
    // cleared.
    if (m_Texture != nullptr)
        GetShaderTextures().RemoveTexEnvUser(*m_Texture, this, size_t(m_UserSlot));
    m_Texture = nullptr;
    m_UserSlot = 0;
}

TextureID TexEnv::ResolveDefaultTexture() const
{
    if (!m_DefaultTextureName.IsValid())
        return TextureID();
    // Tested before the general built-in check below, which would answer with no texture.
    if (m_DefaultTextureName.IsBuiltinTexEnv())
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        if (device == nullptr)
            return TextureID();
        return device->GetBuiltinParamValues().GetTexEnvParam(m_DefaultTextureName.BuiltinIndex()).GetResolvedTextureID();
    }
    // Built-in vector and matrix names have no environment: they resolve to none.
    if (m_DefaultTextureName.IsBuiltin())
        return TextureID();
    const PropertySheet* globals = GetGlobalTexEnvProperties();
    if (globals == nullptr)
        return TextureID();
    const PropertySheet::TextureProperty* entry = globals->FindTextureProperty(m_DefaultTextureName);
    return entry != nullptr ? entry->texEnv->GetResolvedTextureID() : TextureID();
}

void TexEnv::SetTextureInfo(TextureID id, TextureDimension dim, Texture* texture, Vector4f* scaleOffsetValue)
{
    m_ScaleOffsetValue = scaleOffsetValue;
    m_GivenTextureID = id;
    // The given id stays as passed, even when invalid, while the resolved id falls back to the
    // default name's texture. That lookup happens now: a later change of the default is not seen
    // until the next assignment.
    m_ResolvedTextureID = id.IsValid() ? id : ResolveDefaultTexture();
    m_TexDim = dim;
    m_UVScale[0] = m_UVScale[1] = 1.0f;
    m_MipBias = 0.0f;
    if (texture == nullptr)
    {
        // A cleared binding must not keep hearing from its old texture: the texture
        // would rewrite a placement it no longer drives.
        Unregister();
        return;
    }

    IShaderTextures& textures = GetShaderTextures();
    m_UVScale[0] = textures.GetUVScaleX(*texture);
    m_UVScale[1] = textures.GetUVScaleY(*texture);
    m_MipBias = textures.GetMipMapBias(*texture);
    // Assigning the same texture again keeps the existing registration. For a different one the
    // old list is left first, since the binding has room for one texture and one slot.
    if (texture != m_Texture)
    {
        Unregister();
        textures.AddTexEnvUser(*texture, this);
    }
    const TextureDimension textureDim = textures.GetDimension(*texture);
    // A mismatch is reported but not refused: the binding keeps the new texture. An expected
    // dimension of kTexDimAny turns the check off.
    if (m_ExpectedTexDim != kTexDimAny && textureDim != m_ExpectedTexDim)
        ErrorString(Format("Error assigning %s texture to %s texture property: Dimensions must match", GetTextureDimensionName(textureDim),
                           GetTextureDimensionName(m_ExpectedTexDim)));
}

// Replaces the resolved id and UV scale without a Texture behind them. Leaving the user list and
// dropping the scale/offset target keeps the former texture from overwriting these values. The
// given id, dimension and placement stay as they were.
void TexEnv::OverrideTextureInfo(TextureID id, float uvScaleX, float uvScaleY)
{
    m_ResolvedTextureID = id;
    m_MipBias = 0.0f;
    Unregister();
    m_UVScale[0] = uvScaleX;
    m_UVScale[1] = uvScaleY;
    m_ScaleOffsetValue = nullptr;
}

void TexEnv::SetTextureScale(float x, float y)
{
    // Snaps to exactly 1 when both components are close enough. With (1.0000005, 2) nothing is
    // snapped, because y is not near 1.
    if (std::fabs(x - 1.0f) < kPlacementEpsilon && std::fabs(y - 1.0f) < kPlacementEpsilon)
        x = y = 1.0f;
    m_Placement[0] = x;
    m_Placement[1] = y;
}

void TexEnv::SetTextureOffset(float x, float y)
{
    if (std::fabs(x) < kPlacementEpsilon && std::fabs(y) < kPlacementEpsilon)
        x = y = 0.0f;
    m_Placement[2] = x;
    m_Placement[3] = y;
}

// Writes one component as it is, without the snapping of the paired setters; an index outside 0 to
// 3 is ignored.
void TexEnv::SetTextureScaleAndOffsetIndexed(int component, float value)
{
    if (component >= 0 && component < 4)
        m_Placement[component] = value;
}

void TexEnv::TextureMipBiasChanged(float bias)
{
    m_MipBias = bias;
    SetOwnerPropertiesDirty();
}

void TexEnv::TextureUVScaleChanged(float x, float y)
{
    m_UVScale[0] = x;
    m_UVScale[1] = y;
    // The written scale is placement times UV scale, and the offset passes through unscaled.
    // Placement (2, 3, 0.5, 0) with UV scale (0.5, 1) gives (1, 3, 0.5, 0).
    if (m_ScaleOffsetValue != nullptr)
        m_ScaleOffsetValue->Set(m_Placement[0] * x, m_Placement[1] * y, m_Placement[2], m_Placement[3]);
    SetOwnerPropertiesDirty();
}

void TexEnv::SetOwnerPropertiesDirty()
{
    if (m_Owner != nullptr)
        m_Owner->SetOwnerDisplayListsDirty();
}

void TexEnv::PrepareData(TexEnvData* data)
{
    if (!m_ResolvedTextureID.IsValid())
    {
        // The fallback is stored in the binding, so later calls reuse it until the texture is set
        // or overridden again.
        m_ResolvedTextureID = GetShaderTextures().GetDefaultTexture(m_ExpectedTexDim);
        if (m_TexDim == kTexDimNone || m_TexDim == kTexDimAny)
            m_TexDim = kTexDim2D;
    }
    data->textureID = m_ResolvedTextureID;
    data->mipBias = m_MipBias;
    // Replaces the low four bits and keeps the rest of the word: 0xA5 with a dimension value of 2
    // becomes 0xA2.
    data->textureDimension = (data->textureDimension & ~0xFu) | (uint32_t(m_TexDim) & 0xFu);
}

void TexEnv::InitFromTexture(Texture* texture, Vector4f* texelSizeOut, int texelSizeBuiltinIndex, Vector4f* hdrDecodeOut,
                             int hdrDecodeBuiltinIndex)
{
    if (texture == nullptr)
    {
        SetTextureInfo(TextureID(), kTexDimNone, nullptr, nullptr);
        return;
    }
    IShaderTextures& textures = GetShaderTextures();
    SetTextureInfo(textures.GetTextureID(*texture), textures.GetDimension(*texture), texture, nullptr);
    const Vector4f texelSize = textures.GetTexelSize(*texture);
    const Vector4f hdrDecode = textures.GetDecodeValues(texture);
    GfxDevice* device = GetUncheckedGfxDevice();
    // An index of -1 skips the output pointer as well as the device value. With a valid index the
    // pointer is filled even when there is no device.
    if (texelSizeBuiltinIndex != -1)
    {
        if (texelSizeOut != nullptr)
            *texelSizeOut = texelSize;
        if (device != nullptr)
            device->GetBuiltinParamValues().SetVectorParam(texelSizeBuiltinIndex, texelSize);
    }
    if (hdrDecodeBuiltinIndex != -1)
    {
        if (hdrDecodeOut != nullptr)
            *hdrDecodeOut = hdrDecode;
        if (device != nullptr)
            device->GetBuiltinParamValues().SetVectorParam(hdrDecodeBuiltinIndex, hdrDecode);
    }
}

bool TexEnv::IsTexEnvSupported(FastPropertyName, TextureDimension dim)
{
    return dim != kTexDim3D || gGraphicsCaps.has3DTexture;
}
}
