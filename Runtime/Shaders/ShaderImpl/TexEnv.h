#pragma once

// The binding of one texture property: which device texture it samples, of which
// dimension, with which placement, the texture's UV scale and mip bias, and which
// texture stands in when nothing is bound. It registers with the texture bound to it,
// so later UV-scale and mip-bias changes of the texture reach every binding.

#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/TexEnvData.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Texture;
namespace Techne { struct ParserTextureProperty; }


namespace Techne
{
class PropertySheet;

class TexEnv
{
public:
    TexEnv();
    explicit TexEnv(const ParserTextureProperty& property);
    TexEnv(const TexEnv& other);
    TexEnv& operator=(const TexEnv&) = delete;
    ~TexEnv();
    void MainThreadCleanup();

    void SetTextureInfo(TextureID id, TextureDimension dim, Texture* texture, Vector4f* scaleOffsetValue);
    void OverrideTextureInfo(TextureID id, float uvScaleX, float uvScaleY);
    void SetTextureScale(float x, float y);
    void SetTextureOffset(float x, float y);
    void SetTextureScaleAndOffsetIndexed(int component, float value);
    void TextureMipBiasChanged(float bias);
    void TextureUVScaleChanged(float x, float y);
    void SetOwnerPropertiesDirty();
    void PrepareData(TexEnvData* data);
    void InitFromTexture(Texture* texture, Vector4f* texelSizeOut, int texelSizeBuiltinIndex, Vector4f* hdrDecodeOut,
                         int hdrDecodeBuiltinIndex);
    static bool IsTexEnvSupported(FastPropertyName name, TextureDimension dim);

    TextureDimension GetTexDim() const { return m_TexDim; }
    TextureDimension GetExpectedTexDim() const { return m_ExpectedTexDim; }
    void SetExpectedTexDim(TextureDimension dim) { m_ExpectedTexDim = dim; }
    TextureID GetGivenTextureID() const { return m_GivenTextureID; }
    TextureID GetResolvedTextureID() const { return m_ResolvedTextureID; }
    Texture* GetTexture() const { return m_Texture; }
    uint64_t GetUserSlot() const { return m_UserSlot; }
    PropertySheet* GetOwner() const { return m_Owner; }
    void SetOwner(PropertySheet* owner) { m_Owner = owner; }
    Vector4f* GetScaleOffsetValue() const { return m_ScaleOffsetValue; }
    const float* GetUVScale() const { return m_UVScale; }
    float GetMipBias() const { return m_MipBias; }
    // Scale x, scale y, offset x, offset y.
    const float* GetPlacement() const { return m_Placement; }
    FastPropertyName GetDefaultTextureName() const { return m_DefaultTextureName; }
    void SetDefaultTextureName(FastPropertyName name) { m_DefaultTextureName = name; }

    // Kept by the texture's user list: which texture and which place in it.
    void SetTextureUser(Texture* texture, uint64_t slot)
    {
        m_Texture = texture;
        m_UserSlot = slot;
    }

private:
    void Unregister();
    TextureID ResolveDefaultTexture() const;

    TextureDimension m_TexDim;
    TextureDimension m_ExpectedTexDim;
    TextureID m_GivenTextureID;
    TextureID m_ResolvedTextureID;
    Texture* m_Texture;
    uint64_t m_UserSlot;
    PropertySheet* m_Owner;
    Vector4f* m_ScaleOffsetValue;
    float m_UVScale[2];
    float m_MipBias;
    float m_Placement[4];
    FastPropertyName m_DefaultTextureName;
};

// The global shader properties an ordinary default-texture name resolves against:
// the shared pass context's sheet once that exists, null before.
const PropertySheet* GetGlobalTexEnvProperties();
void SetGlobalTexEnvProperties(const PropertySheet* properties);
}
