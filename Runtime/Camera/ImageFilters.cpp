#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageOperations.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCamera.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/Word.h"

using Orlim::Material;

namespace
{
    const int kHiddenHelperFlags = 61;
    Material* s_BlitMaterial = nullptr;

    void CleanupBlitMaterial(void*) { s_BlitMaterial = nullptr; }
    RegisterRuntimeInitializeAndCleanup s_BlitMaterialCallbacks(nullptr, &CleanupBlitMaterial);

    const Techne::FastPropertyName& MainTexName()
    {
        static const Techne::FastPropertyName s_Name("_MainTex");
        return s_Name;
    }
}

Material* ImageFilters::GetBlitCopyMaterial()
{
    if (s_BlitMaterial != nullptr)
        return s_BlitMaterial;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    s_BlitMaterial = Material::CreateMaterial(*shader, kHiddenHelperFlags);
    return s_BlitMaterial;
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination)
{
    if (source != nullptr || destination == nullptr)
    {
        if (Material* material = GetBlitCopyMaterial())
            Blit(source, destination, material, -1, true, -1);
        return;
    }
    RectInt rect;
    if (!GetRenderingCamera().GetPixelRect(rect))
    {
        destination->GrabPixels(0, 0, destination->GetWidth(), destination->GetHeight());
        return;
    }
    destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination, Material* material, int pass, bool setRenderTarget, int cubeFace)
{
    if (material == nullptr)
        return;
    RenderTexture* active = RenderTexture::GetActive();
    const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
    if (setRenderTarget || multisampled)
        RenderTexture::SetActive(destination, 0, cubeFace, multisampled ? RenderTexture::kFlagForceResolve : 0);

    bool flip = false;
    float maxU = 1.0f;
    float maxV = 1.0f;
    const bool boundSource = source != nullptr && material->HasProperty(MainTexName());
    if (source != nullptr)
    {
        if (boundSource)
            material->SetTexture(MainTexName(), source);
        flip = source->GetTexelSizeY() < 0.0f;
        if (source->GetUsageMode() == kTexUsageAlwaysPadded && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
        {
            maxU = float(source->GetDataWidth()) / float(source->GetGLWidth());
            maxV = float(source->GetDataHeight()) / float(source->GetGLHeight());
        }
    }

    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState savedMatrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const int passCount = material->GetPassCount();
    if (pass != -1 && (pass < 0 || pass >= passCount))
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass, material->GetName(), passCount));
    else if (Techne::ShaderPassContext* context = Techne::g_SharedPassContext)
    {
        const int first = pass == -1 ? 0 : pass;
        const int end = pass == -1 ? passCount : pass + 1;
        for (int i = first; i < end; ++i)
        {
            if (const ChannelAssigns* channels = material->SetPass(i, *context))
                GraphicsHelper::DrawQuad(device, channels, flip, maxU, maxV);
        }
    }

    if (boundSource)
        material->SetTexture(MainTexName(), nullptr);
}
