#pragma once

// The device's default textures by dimension: what a texture property with nothing
// bound samples. The built-in texture generation fills the table.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"

class Texture2D;

namespace builtintex
{
// Entry 2 the default 2D texture, 3 the default 3D, 4 the default cube, 5 the 2D one again.
extern TextureID gDefaultTextures[kTexDimCount];
TextureID GetDefaultTexture(TextureDimension dim);
// "OrlimAttenuation": 1024 x 1 texels of the point-light falloff, made on first use once a
// drawing device exists; null before, and with the null device.
Texture2D* GetAttenuationTexture();
}
