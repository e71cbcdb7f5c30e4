// The texture level's answers to what shaders ask of textures, registered when the
// program loads.

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderTextures.h"

namespace
{
    class TextureLevelShaderTextures : public IShaderTextures
    {
    public:
        TextureLevelShaderTextures() { SetShaderTextures(this); }

        TextureID GetTextureID(const Texture& texture) override { return texture.GetTextureID(); }
        TextureDimension GetDimension(const Texture& texture) override { return texture.GetDimension(); }
        float GetUVScaleX(const Texture& texture) override { return texture.GetUVScaleX(); }
        float GetUVScaleY(const Texture& texture) override { return texture.GetUVScaleY(); }
        float GetMipMapBias(const Texture& texture) override { return texture.GetMipMapBias(); }
        Vector4f GetTexelSize(const Texture& texture) override
        {
            return Vector4f(texture.GetTexelSizeX(), texture.GetTexelSizeY(), float(texture.GetGLWidth()), float(texture.GetGLHeight()));
        }
        Vector4f GetDecodeValues(const Texture* texture) override
        {
            if (texture == nullptr)
                return GetTextureDecodeValues(kTexUsageNone, kTexColorSpaceLinear, 1.0f);
            return GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace(), 1.0f);
        }
        void AddTexEnvUser(Texture& texture, Techne::TexEnv* env) override { texture.AddTexEnvUser(env); }
        void RemoveTexEnvUser(Texture& texture, Techne::TexEnv* env, size_t slot) override { texture.RemoveTexEnvUser(env, slot); }
        TextureID GetDefaultTexture(TextureDimension dimension) override { return builtintex::GetDefaultTexture(dimension); }
        bool IsRenderTextureEnabled() override { return RenderTexture::IsEnabled(); }
        Texture* AsTexture(Object* object) override { return dynamic_cast<Texture*>(object); }
    };

    TextureLevelShaderTextures s_TextureLevelShaderTextures;
}
