#pragma once

// A texture environment: the texture bound to a texture property with its tiling.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace Techne
{
struct TexEnv
{
    TextureID m_Texture;
    float m_Scale[2] = {1.0f, 1.0f};
    float m_Offset[2] = {0.0f, 0.0f};
    float m_UVScale[2] = {1.0f, 1.0f};

    bool HasTexture() const { return m_Texture.IsValid(); }
    void SetDefault() { *this = TexEnv(); }
};
}

// One fixed-function stage's texture as the device binds it; the dimension is in the
// low four bits.
struct TexEnvData
{
    TextureID textureID;
    float mipBias = 0.0f;
    uint32_t textureDimension = 2;
};
