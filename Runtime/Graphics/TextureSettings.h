#pragma once

// The sampler settings every texture stores ("GLTextureSettings"): filter, anisotropy,
// mip bias and wrap mode, and the anisotropy clamp the quality settings drive.

#include "Runtime/Graphics/TextureTypes.h"

class GfxDevice;

struct TextureSettings
{
    int m_FilterMode;
    int m_Aniso;
    float m_MipBias;
    int m_WrapMode;

    TextureSettings() { Reset(); }
    void Reset();
    // Filter and wrap values from files are clamped into range; the others are left alone.
    void CheckConsistency();
    int GetAniso() const;
    void Apply(TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace, bool unused = false) const;
    void Apply(GfxDevice& device, TextureID texture, TextureDimension dimension, bool hasMipMap, TextureColorSpace colorSpace,
               bool unused = false) const;

    // Out-of-range limits are logged and stored anyway; GetAniso clamps with them.
    static void SetAnisoLimits(int minAniso, int maxAniso);
    static void GetAnisoLimits(int& minAniso, int& maxAniso);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};
