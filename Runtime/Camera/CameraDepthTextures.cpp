// A camera's depth and depth-normals textures: what its render needs of them (soft
// particles, screen-space shadows, a script's request), drawn before the render into
// temporary textures that shaders read as "_CameraDepthTexture" and
// "_CameraDepthNormalsTexture".

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // Bits combined in m_DepthTextureMode: 3 asks for both textures, 0 for neither.
    enum { kDepthTextureBit = 1, kDepthNormalsTextureBit = 2 };
    enum { kKeywordSoftParticlesOn = 25 };
    enum { kRTFormatARGB32 = 0, kRTFormatDepth = 1 };
    enum { kDepthBuffer16 = 1, kDepthBuffer24 = 2 };

    // False when there are no quality settings or no levels in them, so GetCurrent is reached only
    // with at least one level.
    bool QualitySoftParticles()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetQualitySettingsCount() > 0 && quality->GetCurrent().softParticles;
    }

    // The name is built on the first call and reused, so no property name is made during static
    // initialisation.
    const Techne::FastPropertyName& CameraDepthTextureName()
    {
        static const Techne::FastPropertyName s_Name("_CameraDepthTexture");
        return s_Name;
    }

    const Techne::FastPropertyName& CameraDepthNormalsTextureName()
    {
        static const Techne::FastPropertyName s_Name("_CameraDepthNormalsTexture");
        return s_Name;
    }

    // A replacement shader without lit passes draws nothing a shadow could fall on.
    bool ReplacementKeepsLighting(const CullResults& results)
    {
        const Shader* replacement = results.shaderReplaceData.replacementShader;
        // No replacement shader, or one without a parsed form, counts as keeping lighting. Only a
        // parsed shader known to have no lit passes rules the shadow request out.
        return replacement == nullptr || replacement->GetParsedShader() == nullptr || replacement->GetParsedShader()->m_HasLightingPasses;
    }
}

Shader* GetCameraDepthNormalsTextureShader()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Camera-DepthNormalTexture") : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

// Starts from the script's request, adds or removes bits for the rendering path and the shadows,
// then draws what is left. It reads the light results and nodes in results, so culling must have
// filled them first.
void Camera::UpdateDepthTextures(CullResults& results)
{
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    // The pass context is shared, so the keyword may still be on from an earlier render. Turning
    // it off first lets the early return below leave no stale state.
    passContext.keywords.Disable(kKeywordSoftParticlesOn);
    const bool soft = !GetOrthographic() && QualitySoftParticles();
    // A local copy: the bits added below last for this call and never change the script's setting.
    int mode = m_DepthTextureMode;
    const RenderingPath path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // Must not wait for the depth bit, which is cleared further down when the deferred path makes
    // the depth texture itself.
    if (soft && deferred)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    // The deferred paths make the depth texture themselves where depth textures exist.
    const bool depthInsideDeferred = gGraphicsCaps.hasNativeDepthTexture;
    if (deferred && !depthInsideDeferred)
        mode |= kDepthTextureBit;
    // Outside the deferred paths, shadows collected in screen space read scene depth. The texture
    // is forced only when a directional light casts shadows, the camera can do shadows and the
    // shader in use can show them.
    if (!deferred && GetShadowMapDeviceCaps().screenSpaceCollection && ReplacementKeepsLighting(results) && results.lights != nullptr &&
        results.lights->activeLights.hasDirShadowLights && CalculateCanDoShadows())
        mode |= kDepthTextureBit;
    // With native depth textures, a deferred camera asking for both goes from 3 to 2 here and to 0
    // below, so nothing is drawn.
    if (deferred && depthInsideDeferred)
        mode &= ~kDepthTextureBit;
    if (deferred)
        mode &= ~kDepthNormalsTextureBit;
    if (mode == 0 || !gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender() || !RenderTexture::IsEnabled())
        return;
    // Soft particles don't request a depth texture themselves here; they are enabled only when
    // something else already needs one.
    if (soft && (mode & kDepthTextureBit) != 0)
        passContext.keywords.Enable(kKeywordSoftParticlesOn);
    if (mode & kDepthTextureBit)
        RenderDepthTexture(results, passContext);
    if (mode & kDepthNormalsTextureBit)
        RenderDepthNormalsTexture(results, passContext);
    // The passes above make their own textures active; on the OpenGL renderers the camera's
    // current target is made active again here.
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        RenderTexture::SetActive(m_CurrentTargetTexture);
}

void Camera::RenderDepthTexture(CullResults& results, Techne::ShaderPassContext& passContext)
{
    RenderBufferManager* poolPtr = GetRenderBufferManagerPtr();
    if (poolPtr == nullptr)
        return;
    RenderBufferManager& pool = *poolPtr;
    // A texture left from an earlier call goes back to the pool before its pointer is replaced.
    // The member is nulled at once, so no later failure leaves it naming a released buffer.
    if (m_DepthTexture != nullptr)
    {
        pool.ReleaseTempBuffer(m_DepthTexture);
        m_DepthTexture = nullptr;
    }
    m_DepthTexture = pool.GetTempBuffer(-1, -1, kDepthBuffer24, kRTFormatDepth, 0, kRTReadWriteLinear, 1);
    if (m_DepthTexture == nullptr)
        return;
    m_DepthTexture->SetName("Camera DepthTexture");
    // Blending neighbouring depths across an edge would give a depth that belongs to no surface.
    m_DepthTexture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(m_DepthTexture);
    GraphicsHelper::Clear(7, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, passContext);
    SetupRender(passContext, 0);
    ExecuteCommandBuffers(kCameraEventBeforeDepthTexture, passContext);
    RenderSceneDepthPass(results.nodes, results.shaderReplaceData, false, passContext);
    GetGfxDevice().SetBackfaceMode(false);
    // Set after the scene is drawn but before the next event, so command buffers run there can
    // already read the texture.
    passContext.properties.SetTexture(CameraDepthTextureName(), m_DepthTexture);
    ExecuteCommandBuffers(kCameraEventAfterDepthTexture, passContext);
}

void Camera::RenderDepthNormalsTexture(CullResults& results, Techne::ShaderPassContext& passContext)
{
    // Looked up before any buffer is taken, so an absent or unsupported shader costs no texture.
    Shader* shader = GetCameraDepthNormalsTextureShader();
    if (shader == nullptr)
        return;
    RenderBufferManager* poolPtr = GetRenderBufferManagerPtr();
    if (poolPtr == nullptr)
        return;
    RenderBufferManager& pool = *poolPtr;
    if (m_DepthNormalsTexture != nullptr)
    {
        pool.ReleaseTempBuffer(m_DepthNormalsTexture);
        m_DepthNormalsTexture = nullptr;
    }
    // Shaders read the colour surface; the depth buffer serves the depth test while drawing.
    m_DepthNormalsTexture = pool.GetTempBuffer(-1, -1, kDepthBuffer16, kRTFormatARGB32, 0, kRTReadWriteLinear, 1);
    if (m_DepthNormalsTexture == nullptr)
        return;
    m_DepthNormalsTexture->SetName("Camera DepthNormalsTexture");
    m_DepthNormalsTexture->SetFilterMode(kTexFilterNearest);
    RenderTexture::SetActive(m_DepthNormalsTexture);
    GraphicsHelper::Clear(7, ColorRGBAf(0.5f, 0.5f, 1, 1), 1.0f, 0, passContext);
    SetupRender(passContext, 0);
    ExecuteCommandBuffers(kCameraEventBeforeDepthNormalsTexture, passContext);
    RenderSceneShaderReplacement(results.nodes, shader, "RenderType", passContext);
    GetGfxDevice().SetBackfaceMode(false);
    passContext.properties.SetTexture(CameraDepthNormalsTextureName(), m_DepthNormalsTexture);
    ExecuteCommandBuffers(kCameraEventAfterDepthNormalsTexture, passContext);
}

// Calling it again is harmless, since both members are null afterwards. Without a buffer manager
// the pointers are just dropped.
void Camera::CleanupDepthTextures()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Iterates over the members' addresses so that the null is written to the camera and not to a
    // copy.
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(*texture);
        *texture = nullptr;
    }
}
