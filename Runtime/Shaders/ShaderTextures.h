#pragma once

// What the shader level asks of the textures bound to its properties and of the
// built-in default textures. Textures sit above shaders: the texture level registers
// its implementation when the program loads; the base class answers as for no texture.

#include <cstddef>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureTypes.h"
#include "Runtime/Math/Vector4.h"

class Object;
class Texture;
namespace Techne { class TexEnv; }

class IShaderTextures
{
public:
    virtual ~IShaderTextures() {}

    virtual TextureID GetTextureID(const Texture& texture) { (void)texture; return TextureID(); }
    virtual TextureDimension GetDimension(const Texture& texture) { (void)texture; return kTexDimNone; }
    virtual float GetUVScaleX(const Texture& texture) { (void)texture; return 1.0f; }
    virtual float GetUVScaleY(const Texture& texture) { (void)texture; return 1.0f; }
    virtual float GetMipMapBias(const Texture& texture) { (void)texture; return 0.0f; }
    // Texel width and height, then the device's width and height in pixels.
    virtual Vector4f GetTexelSize(const Texture& texture) { (void)texture; return Vector4f(1.0f, 1.0f, 1.0f, 1.0f); }
    // The HDR decode values of the texture's usage and colour space; null answers those of
    // a plain linear texture.
    virtual Vector4f GetDecodeValues(const Texture* texture) { (void)texture; return Vector4f(1.0f, 0.01f, 0.0f, 0.0f); }
    // The texture's list of bindings it tells of UV-scale and mip-bias changes.
    virtual void AddTexEnvUser(Texture& texture, Techne::TexEnv* env) { (void)texture; (void)env; }
    virtual void RemoveTexEnvUser(Texture& texture, Techne::TexEnv* env, size_t slot) { (void)texture; (void)env; (void)slot; }
    // The built-in texture that stands in for an unbound property of the dimension.
    virtual TextureID GetDefaultTexture(TextureDimension dimension) { (void)dimension; return TextureID(); }
    // Whether render textures may be made now (the device can, and nothing switched them off).
    virtual bool IsRenderTextureEnabled() { return false; }
    // The object as a texture; null when it is none.
    virtual Texture* AsTexture(Object* object) { (void)object; return nullptr; }

    // Grab passes, naming the textures by instance ID (0 for none). A temporary texture the
    // size of the target the current camera draws into, named "GrabPass Temp"; 0 while no
    // camera renders or when none can be had.
    virtual int GetGrabPassTexture() { return 0; }
    // The current camera's render rectangle copied from the current target into it.
    virtual void GrabScreenInto(int texture) { (void)texture; }
    // Bilinear, then a global texture property under the name.
    virtual void PublishGrabTexture(int texture, const char* name) { (void)texture; (void)name; }
    // Back to the pool of temporary textures.
    virtual void ReleaseTemporaryTexture(int texture) { (void)texture; }
};

// Never null: without a registered implementation, the answers for no texture.
IShaderTextures& GetShaderTextures();
// Null restores the answers for no texture.
void SetShaderTextures(IShaderTextures* textures);
