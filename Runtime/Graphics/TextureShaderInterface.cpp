// The texture level's answers to what shaders ask of textures, registered when the
// program loads.

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderTextures.h"

namespace
{
    // Implements the IShaderTextures calls by forwarding to the texture, the built-in textures or
    // the render buffer pool. For a grab pass, GetGrabPassTexture hands out the instance ID of a
    // pooled texture, GrabScreenInto fills it, PublishGrabTexture sets it as a global property and
    // ReleaseTemporaryTexture gives it back to the pool. The ID 0 means that no texture could be
    // had.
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
            // x and y hold the texel sizes, z and w the size in texels: a texture whose GL size is
            // 256 by 128 gives z = 256 and w = 128.
            return Vector4f(texture.GetTexelSizeX(), texture.GetTexelSizeY(), float(texture.GetGLWidth()), float(texture.GetGLHeight()));
        }
        Vector4f GetDecodeValues(const Texture* texture) override
        {
            // Without a texture there is no usage mode or colour space to ask for, so no usage and
            // linear space stand in.
            if (texture == nullptr)
                return GetTextureDecodeValues(kTexUsageNone, kTexColorSpaceLinear, 1.0f);
            return GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace(), 1.0f);
        }
        void AddTexEnvUser(Texture& texture, Techne::TexEnv* env) override { texture.AddTexEnvUser(env); }
        void RemoveTexEnvUser(Texture& texture, Techne::TexEnv* env, size_t slot) override { texture.RemoveTexEnvUser(env, slot); }
        TextureID GetDefaultTexture(TextureDimension dimension) override { return builtintex::GetDefaultTexture(dimension); }
        bool IsRenderTextureEnabled() override { return RenderTexture::IsEnabled(); }
        Texture* AsTexture(Object* object) override { return dynamic_cast<Texture*>(object); }

        int GetGrabPassTexture() override
        {
            IRenderingCamera& camera = GetRenderingCamera();
            RectInt rect;
            if (!camera.GetPixelRect(rect))
                return 0;
            int width = rect.width, height = rect.height;
            // An active render texture sets the size instead of the camera: with an 800 by 600
            // pixel rect and a 1024 by 512 target, the grab texture is 1024 by 512.
            if (RenderTexture* active = RenderTexture::GetActive())
            {
                width = active->GetWidth();
                height = active->GetHeight();
            }
            RenderBufferManager* pool = GetRenderBufferManagerPtr();
            if (pool == nullptr || width < 1 || height < 1)
                return 0;
            // A 24-bit depth buffer; the device's default HDR or plain format.
            RenderTexture* texture = pool->GetTempBuffer(width, height, 2, camera.UsesHDR() ? 9 : 7, 0);
            if (texture == nullptr)
                return 0;
            texture->SetName("GrabPass Temp");
            return texture->GetInstanceID();
        }
        void GrabScreenInto(int texture) override
        {
            RenderTexture* target = Resolve(texture);
            RectInt rect;
            if (target == nullptr || !GetRenderingCamera().GetRenderRect(rect))
                return;
            target->GrabPixels(rect.x, rect.y, rect.width, rect.height);
            target->CorrectVerticalTexelSize(false);
        }
        void PublishGrabTexture(int texture, const char* name) override
        {
            if (RenderTexture* target = Resolve(texture))
            {
                target->SetFilterMode(kTexFilterBilinear);
                target->SetGlobalProperty(name);
            }
        }
        void ReleaseTemporaryTexture(int texture) override
        {
            RenderBufferManager* pool = GetRenderBufferManagerPtr();
            // An ID that does not resolve to a render texture, or a missing pool, makes this a
            // no-op.
            if (RenderTexture* target = Resolve(texture); target != nullptr && pool != nullptr)
                pool->ReleaseTempBuffer(target);
        }

    private:
        // dynamic_cast gives null for a null pointer as well as for an object of another class, so
        // callers have one result to test.
        static RenderTexture* Resolve(int instanceID) { return dynamic_cast<RenderTexture*>(Object::IDToPointer(instanceID)); }
    };

    // Constructing this object during static initialisation registers it, and the pointer stays
    // good because the object has static storage. Other translation units may be initialised
    // earlier or later, so SetShaderTextures cannot count on their globals.
    TextureLevelShaderTextures s_TextureLevelShaderTextures;
}
