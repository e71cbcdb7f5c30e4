/*
 * Keeps shader property values by name and, for textures, keeps three companion vectors in step
 * with what is bound. A texture setter fetches or creates the entry, hands the texture to the
 * entry's TexEnv, then rewrites the companions through pointers cached in the entry. Those
 * pointers lead into the sheet's own vector map or into the device's built-in vectors, so a
 * companion can be read like any other vector. The TexEnv holds the unscaled placement, and the
 * _ST vector holds the result after the UV scale.
 */
#include "Runtime/Shaders/ShaderImpl/PropertySheet.h"

#include <string>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/ShaderImpl/TexEnv.h"
#include "Runtime/Shaders/ShaderTextures.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Techne
{
namespace
{
    PropertySheet::OwnerDirtyFunction s_OwnerDirtyFunction = nullptr;

    // The position in this array is the "which" argument of CompanionDefault and CompanionPointer,
    // so all three must keep the same order.
    const char* const kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

    Vector4f DefaultDecodeValues()
    {
        return GetShaderTextures().GetDecodeValues(nullptr);
    }

    // The value a companion has until something sets it. For _ST that is scale 1 and offset 0,
    // which leaves texture coordinates unchanged; for _TexelSize it is the same vector of ones
    // that an unbound texture gets.
    Vector4f CompanionDefault(int which)
    {
        if (which == 0)
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        if (which == 1)
            return Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        return DefaultDecodeValues();
    }

    // Returns a reference to the pointer itself, so that SetupTextureProperties can fill it in as
    // well as read it.
    Vector4f*& CompanionPointer(PropertySheet::TextureProperty& property, int which)
    {
        if (which == 0)
            return property.scaleOffsetValue;
        if (which == 1)
            return property.texelSizeValue;
        return property.hdrDecodeValue;
    }
}

PropertySheet::PropertySheet()
    : ThreadSharedObject(kMemShader)
    , m_Owner(nullptr)
{
}

// Texture entries are left out of the initialiser list, because copied entries would still point
// at the other sheet's environments and vectors. The body builds each entry afresh. The copy has
// no owner, so changes to it dirty no material.
PropertySheet::PropertySheet(const PropertySheet& other)
    : ThreadSharedObject(kMemShader)
    , m_Floats(other.m_Floats)
    , m_Vectors(other.m_Vectors)
    , m_Matrices(other.m_Matrices)
    , m_GammaTags(other.m_GammaTags)
    , m_ComputeBuffers(other.m_ComputeBuffers)
    , m_Owner(nullptr)
{
    for (const TexEnvs::value_type& entry : other.m_TexEnvs)
    {
        TextureProperty& property = m_TexEnvs[entry.first];
        property.texEnv = ORLIM_NEW(TexEnv, kMemShader)(*entry.second.texEnv);
        property.texEnv->SetOwner(this);
        // m_Vectors is copied by now, so companions kept there are found by name instead of being
        // created with defaults.
        InitTextureProperty(entry.first, property, &entry.second);
    }
}

// Only the environments are deleted here: the companion vectors belong to m_Vectors or to the
// device.
PropertySheet::~PropertySheet()
{
    for (TexEnvs::value_type& entry : m_TexEnvs)
        ORLIM_DELETE(entry.second.texEnv, kMemShader);
}

void PropertySheet::MainThreadCleanup()
{
    for (TexEnvs::value_type& entry : m_TexEnvs)
        entry.second.texEnv->MainThreadCleanup();
}

// Changes one component and leaves the rest. A missing vector starts as zeros, so setting
// component 2 to 5 gives (0, 0, 5, 0); a component outside 0 to 3 is ignored.
void PropertySheet::SetVectorIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    Vectors::iterator it = m_Vectors.find(name);
    if (it == m_Vectors.end())
        it = m_Vectors.insert(std::make_pair(name, Vector4f(0.0f, 0.0f, 0.0f, 0.0f))).first;
    it->second[component] = value;
}

// ---------------------------------------------------------------------------
// Texture entries and their companions

PropertySheet::TextureProperty* PropertySheet::GetOrCreateTextureProperty(FastPropertyName name)
{
    TexEnvs::iterator it = m_TexEnvs.find(name);
    if (it != m_TexEnvs.end())
        return &it->second;
    TextureProperty& property = m_TexEnvs[name];
    property.texEnv = ORLIM_NEW(TexEnv, kMemShader)();
    property.texEnv->SetOwner(this);
    // The new entry's companion pointers are still null, and the setters dereference them
    // unchecked, so they must be filled before the entry is handed out.
    SetupTextureProperties(name, property);
    return &property;
}

const PropertySheet::TextureProperty* PropertySheet::FindTextureProperty(FastPropertyName name) const
{
    TexEnvs::const_iterator it = m_TexEnvs.find(name);
    return it != m_TexEnvs.end() ? &it->second : nullptr;
}

// Finds or creates the storage behind each companion pointer that is still null. For a texture
// named _MainTex the names are _MainTex_ST, _MainTex_TexelSize and _MainTex_HDR. Calling it again
// on a filled entry changes nothing.
void PropertySheet::SetupTextureProperties(FastPropertyName name, TextureProperty& property)
{
    for (int which = 0; which < 3; ++which)
    {
        Vector4f*& pointer = CompanionPointer(property, which);
        if (pointer != nullptr)
            continue;
        const std::string text = std::string(name.GetName()) + kCompanionSuffixes[which];
        int builtinIndex = -1;
        GfxDevice* device = GetUncheckedGfxDevice();
        if (device != nullptr && IsVectorBuiltinParam(text.c_str(), &builtinIndex))
        {
            // A built-in companion lives in the device and not in this sheet, so a write through
            // the pointer is seen by everything that reads that built-in.
            pointer = &device->GetBuiltinParamValues().GetWritableVectorParam(builtinIndex);
            continue;
        }
        // Map entries never move, so the pointer stays valid while the entry lives.
        const FastPropertyName companion(text.c_str());
        // insert keeps a value already stored under the name, so a companion set earlier as a
        // plain vector is not reset to its default.
        pointer = &m_Vectors.insert(std::make_pair(companion, CompanionDefault(which))).first->second;
    }
}

// Sets up the target's own companions, then copies the values, never the pointers, from the
// source. With a null source the companions keep what SetupTextureProperties gave them.
void PropertySheet::InitTextureProperty(FastPropertyName name, TextureProperty& target, const TextureProperty* source)
{
    SetupTextureProperties(name, target);
    if (source == nullptr)
        return;
    for (int which = 0; which < 3; ++which)
    {
        // The cast is there only because CompanionPointer takes a mutable entry; nothing is
        // written to the source.
        Vector4f* from = CompanionPointer(const_cast<TextureProperty&>(*source), which);
        Vector4f* to = CompanionPointer(target, which);
        if (from != nullptr && to != nullptr)
            *to = *from;
    }
}

// Only the scale is multiplied by the UV scale; the offset passes through. Scale 2 with UV scale
// 0.5 and offset 0.25 gives x = 1 and z = 0.25.
void PropertySheet::UpdateScaleOffset(TextureProperty& property)
{
    const float* placement = property.texEnv->GetPlacement();
    const float* uvScale = property.texEnv->GetUVScale();
    property.scaleOffsetValue->Set(placement[0] * uvScale[0], placement[1] * uvScale[1], placement[2], placement[3]);
}

// Without a texture both vectors go back to defaults, so values from the previous texture do not
// linger.
void PropertySheet::UpdateTexelSizeAndDecode(TextureProperty& property, Texture* texture)
{
    if (texture == nullptr)
    {
        *property.texelSizeValue = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        *property.hdrDecodeValue = DefaultDecodeValues();
        return;
    }
    *property.texelSizeValue = GetShaderTextures().GetTexelSize(*texture);
    *property.hdrDecodeValue = GetShaderTextures().GetDecodeValues(texture);
}

// Only logs a mismatch; the texture stays bound. The texture is dereferenced, so callers must
// check it for null first.
void PropertySheet::CheckDimension(FastPropertyName name, const TextureProperty& property, Texture* texture) const
{
    const TextureDimension expected = property.texEnv->GetExpectedTexDim();
    const TextureDimension actual = GetShaderTextures().GetDimension(*texture);
    if (expected != kTexDimAny && actual != expected)
        ErrorString(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(actual),
                           GetTextureDimensionName(expected), name.GetName()));
}

// The environment receives the scale-offset pointer along with the texture, so the companions must
// be set up before this call.
void PropertySheet::BindTexture(FastPropertyName, TextureProperty& property, Texture* texture)
{
    if (texture != nullptr)
    {
        IShaderTextures& textures = GetShaderTextures();
        property.texEnv->SetTextureInfo(textures.GetTextureID(*texture), textures.GetDimension(*texture), texture, property.scaleOffsetValue);
    }
    else
        property.texEnv->SetTextureInfo(TextureID(), kTexDimNone, nullptr, property.scaleOffsetValue);
}

// Changes the texture but sets no new offset or scale. The _ST vector is recomputed last, from
// what the environment holds after the bind.
void PropertySheet::SetTexture(FastPropertyName name, Texture* texture)
{
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    SetupTextureProperties(name, property);
    BindTexture(name, property, texture);
    UpdateTexelSizeAndDecode(property, texture);
    if (texture != nullptr)
        CheckDimension(name, property, texture);
    UpdateScaleOffset(property);
}

// The new offset and scale must reach the environment before UpdateScaleOffset, which reads them
// back from there.
void PropertySheet::SetTextureWithPlacement(FastPropertyName name, Texture* texture, const Vector2f& scale, const Vector2f& offset)
{
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    SetupTextureProperties(name, property);
    BindTexture(name, property, texture);
    property.texEnv->SetTextureOffset(offset.x, offset.y);
    property.texEnv->SetTextureScale(scale.x, scale.y);
    UpdateScaleOffset(property);
    UpdateTexelSizeAndDecode(property, texture);
    if (texture != nullptr)
        CheckDimension(name, property, texture);
}

// Binds a bare texture ID with no Texture object behind it, so the caller supplies the sizes that
// would otherwise be looked up. An invalid ID unbinds, and the sizes and UV scales passed with it
// are ignored.
void PropertySheet::SetRectTextureID(FastPropertyName name, TextureID id, int width, int height, float texelSizeX, float texelSizeY,
                                     float uvScaleX, float uvScaleY)
{
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    SetupTextureProperties(name, property);
    if (id.IsValid())
    {
        property.texEnv->SetTextureInfo(id, kTexDim2D, nullptr, property.scaleOffsetValue);
        // The UV scale must be stored before UpdateScaleOffset below multiplies it into the _ST
        // vector.
        property.texEnv->TextureUVScaleChanged(uvScaleX, uvScaleY);
        *property.texelSizeValue = Vector4f(texelSizeX, texelSizeY, float(width), float(height));
    }
    else
    {
        property.texEnv->SetTextureInfo(TextureID(), kTexDimNone, nullptr, property.scaleOffsetValue);
        *property.texelSizeValue = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    UpdateScaleOffset(property);
    *property.hdrDecodeValue = DefaultDecodeValues();
}

void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    property.texEnv->SetTextureOffset(x, y);
    property.scaleOffsetValue->z = x;
    property.scaleOffsetValue->w = y;
}

// The environment keeps the scale as given and only the _ST vector gets the product, so a later
// change of UV scale can be applied to the original value.
void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    property.texEnv->SetTextureScale(x, y);
    const float* uvScale = property.texEnv->GetUVScale();
    property.scaleOffsetValue->x = x * uvScale[0];
    property.scaleOffsetValue->y = y * uvScale[1];
}

// Components 0 and 1 are the scale, 2 and 3 the offset. With a vertical UV scale of 0.5, setting
// component 1 to 4 stores 2 in the _ST vector, while component 3 is stored as it is.
void PropertySheet::SetTextureScaleAndOffsetIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    TextureProperty& property = *GetOrCreateTextureProperty(name);
    property.texEnv->SetTextureScaleAndOffsetIndexed(component, value);
    const float* uvScale = property.texEnv->GetUVScale();
    const float scale = component == 0 ? uvScale[0] : (component == 1 ? uvScale[1] : 1.0f);
    (*property.scaleOffsetValue)[component] = value * scale;
}

// ---------------------------------------------------------------------------

bool PropertySheet::HasProperty(FastPropertyName name) const
{
    return m_Floats.count(name) != 0 || m_Vectors.count(name) != 0 || m_Matrices.count(name) != 0 || m_TexEnvs.count(name) != 0 ||
           m_ComputeBuffers.count(name) != 0;
}

// Blends floats and vectors into this sheet, walking only the names in a. A name missing from b
// blends towards zero: 4 at t = 0.25 gives 3, or 5 if b holds 8. Names found only in b are
// skipped, matrices, textures and buffers are untouched, and t is not clamped.
void PropertySheet::LerpProperties(const PropertySheet& a, const PropertySheet& b, float t)
{
    for (const Floats::value_type& entry : a.m_Floats)
    {
        Floats::const_iterator other = b.m_Floats.find(entry.first);
        const float to = other != b.m_Floats.end() ? other->second : 0.0f;
        SetFloat(entry.first, entry.second * (1.0f - t) + to * t);
    }
    for (const Vectors::value_type& entry : a.m_Vectors)
    {
        Vectors::const_iterator other = b.m_Vectors.find(entry.first);
        const Vector4f to = other != b.m_Vectors.end() ? other->second : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        SetVector(entry.first, entry.second * (1.0f - t) + to * t);
    }
}

// An estimate from a fixed size per entry, so 10 floats add 80 bytes. It does not measure the
// maps' real allocations.
size_t PropertySheet::GetMemoryUsage() const
{
    return sizeof(*this) + 8 * m_Floats.size() + 20 * m_Vectors.size() + 68 * m_Matrices.size() + 36 * m_TexEnvs.size() +
           8 * m_GammaTags.size() + 12 * m_ComputeBuffers.size();
}

// Does nothing for a sheet without an owner, or before the hook is installed.
void PropertySheet::SetOwnerDisplayListsDirty()
{
    if (m_Owner != nullptr && s_OwnerDirtyFunction != nullptr)
        s_OwnerDirtyFunction(m_Owner);
}

void PropertySheet::SetOwnerDirtyFunction(OwnerDirtyFunction function)
{
    s_OwnerDirtyFunction = function;
}
}
