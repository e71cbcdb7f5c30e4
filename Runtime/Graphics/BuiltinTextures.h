#pragma once

// The textures the engine computes at start-up instead of loading: plain colours, a flat
// normal map, defaults per dimension, dither masks for LOD cross-fades, a rotation noise,
// a grey ramp, the halo and attenuation lookups and a specular lookup by roughness. Made
// once, hidden and never saved, and bound to the device's built-in texture slots.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureTypes.h"

class Cubemap;
class Texture2D;
class Texture3D;
class Vector3f;

namespace builtintex
{
typedef void TextureGenerator(Texture2D* texture, uint8_t* texel, int x, int y, int width, int height);
typedef void Texture3DGenerator(uint8_t* texel, int x, int y, int z, int width, int height, int depth);
typedef void CubeGenerator(uint8_t* texel, const Vector3f& direction);

// Entry 2 the default 2D texture, 3 the default 3D, 4 the default cube, 5 the 2D one again.
extern TextureID gDefaultTextures[kTexDimCount];
TextureID GetDefaultTexture(TextureDimension dim);

// Once per process, and only once a device exists; binds the slots at its end.
void GenerateBuiltinTextures();
// Destroys what generation made and allows it again: for an engine started anew in one
// process (tools, test programs), whose objects are gone with the old one.
void DestroyBuiltinTextures();
// Binds the built-in slots of the device's table to the generated textures.
void ReinitBuiltinTextures();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetDitherMaskTexture2D();
Texture3D* GetDitherMaskTexture3D();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCube();
// "OrlimAttenuation": 1024 x 1 texels of the point-light falloff, made on first use once a
// drawing device exists; null before, and with the null device.
Texture2D* GetAttenuationTexture();
// Goes with the other built-in textures (DestroyBuiltinTextures).
void DestroyAttenuationTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();

Texture2D* BuildTexture(const char* name, int width, int height, TextureFormat format, TextureGenerator* generator,
                        TextureColorSpace colorSpace, bool mipMap);
Texture3D* Build3DTexture(const char* name, int width, int height, int depth, TextureFormat format, Texture3DGenerator* generator,
                          TextureColorSpace colorSpace);
void GenerateCubeTexture(Cubemap& cubemap, CubeGenerator* generator);
}
