/*
 * Builds a one-row alpha texture holding light falloff by normalized distance and keeps it for
 * reuse. GetAttenuationTexture looks the object up by its stored instance ID and builds it on a
 * miss, provided a drawing device exists. The texel format follows the device's capabilities,
 * 16-bit alpha where supported and 8-bit otherwise. DestroyAttenuationTexture clears the ID, so a
 * later request builds the texture anew.
 */
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/LightAttenuation.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
    enum { kAttenuationTextureSize = 1024, kHideAndDontSave = 61 };
    // Found again by instance ID: the engine's shutdown destroys it with every other object.
    int s_AttenuationTextureID = 0;

    Texture2D* CreateAttenuationTexture()
    {
        const bool sixteenBit = gGraphicsCaps.supportsTextureFormat[kTexFormatAlpha16];
        Texture2D* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemTexture, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->SetHideFlags(kHideAndDontSave);
        texture->SetName("OrlimAttenuation");
        if (!texture->InitTexture(kAttenuationTextureSize, 1, sixteenBit ? kTexFormatAlpha16 : kTexFormatAlpha8, 0))
        {
            DestroySingleObject(texture);
            return nullptr;
        }
        uint8_t* texels = texture->GetWritableImageData();
        for (int k = 0; k < kAttenuationTextureSize; ++k)
        {
            // The distance is k / 1024, so it runs from 0 to 1023/1024 and never reaches 1.
            const float value = LightAttenuateNormalized(float(k) / float(kAttenuationTextureSize));
            if (sixteenBit)
            {
                // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 32768 here and 128 in
                // the 8-bit branch. The falloff must lie in 0..1 to fit.
                const uint16_t stored = uint16_t(value * 65535.0f + 0.5f);
                memcpy(texels + 2 * k, &stored, 2);
            }
            else
                texels[k] = uint8_t(value * 255.0f + 0.5f);
        }
        texture->UpdateImageDataDontTouchMipmap();
        // Sampled by distance only: no anisotropy, and clamped past the light's range.
        texture->GetSettings().m_Aniso = 0;
        texture->GetSettings().m_WrapMode = 1;
        texture->ApplySettings();
        return texture;
    }
}

namespace builtintex
{
Texture2D* GetAttenuationTexture()
{
    if (Object* existing = Object::IDToPointer(s_AttenuationTextureID))
        return static_cast<Texture2D*>(existing);
    // Nothing samples it without a device that draws: batch mode's null device goes without.
    if (!IsGfxDevice() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
        return nullptr;
    Texture2D* texture = CreateAttenuationTexture();
    // A failed build stores 0, so the next call tries again instead of remembering the failure.
    s_AttenuationTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}

void DestroyAttenuationTexture()
{
    if (Object* texture = Object::IDToPointer(s_AttenuationTextureID))
        DestroySingleObject(texture);
    s_AttenuationTextureID = 0;
}
}
