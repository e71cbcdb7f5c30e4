/*
 * Drives one camera's frame: fills the records, sends the opaque list down the chosen path, draws
 * the skybox, runs the after-opaque effects and finishes with the transparent list. The deferred
 * paths hand back records they cannot draw, which RenderRemainingObjectsThatCantHandleDeferred
 * renders forward. They also hand back depth textures, which UpdateCameraDepthTextures extends
 * with objects drawn later. The shared context carries the queue range, so it must be changed
 * before each group of draws.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopDispatch.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardVertexRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"

// Returns false when an image effect destroyed the camera. The loop is gone then too, so the
// caller must not use it again, not even for cleanup.
bool DoRenderLoop(RenderLoop& loop, RenderingPath path, CullResults& results, ShadowMapCache* shadowMapCache, bool skipRenderables)
{
    GfxDevice& device = GetGfxDevice();
    RenderLoopContext& context = loop.context;
    // These pointers are borrowed for this call and nulled at the end, so the long-lived context
    // does not keep dangling references to the frame's cull data.
    context.cullResults = &results;
    context.shadowCullData = results.shadowCullData;
    context.shadowMapCache = shadowMapCache;
    // Kept in a local and restored on both exits, because effects and command buffers may change
    // it.
    const bool wireframe = device.GetWireframe();

    const ShaderReplaceData& replace = results.shaderReplaceData;
    FillRenderLoopRecords(loop, results, skipRenderables);

    device.SetSRGBWrite(GetActiveColorSpace() == 1);
    // Camera renderables are picked by this range, so it has to be set before a path starts
    // drawing. The end is exclusive and takes in queue 2500.
    context.renderQueueStart = kQueueIndexOpaqueStart;
    context.renderQueueEnd = kQueueIndexOpaqueEnd;

    const ActiveLights* lights = results.lights != nullptr ? &results.lights->activeLights : nullptr;
    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthWasCopied = false;
    if (path == kRenderPathDeferred || path == kRenderPathPrePass)
    {
        RenderObjectDataContainer remaining(kMemTempAlloc);
        // Only the deferred shading path can report that it drew nothing; the pre-pass path has no
        // such result and always counts as drawn.
        bool drawn = true;
        if (path == kRenderPathDeferred)
            drawn = DoDeferredRenderLoop(context, loop.opaqueObjects, remaining, depthTexture, depthNormalsTexture, lights, depthWasCopied);
        else
            DoPrePassRenderLoop(context, loop.opaqueObjects, remaining, depthTexture, depthNormalsTexture, lights, depthWasCopied);
        if (drawn)
            RenderRemainingObjectsThatCantHandleDeferred(path, loop, results, depthWasCopied, depthTexture, depthNormalsTexture, remaining);
        else
        {
            // A camera that cannot light deferred still shows its scene.
            ReportMissingDeferredLightShader();
            DoForwardShaderRenderLoop(context, loop.opaqueObjects, true, false, lights, true);
        }
    }
    else if (path == kRenderPathForward)
        DoForwardShaderRenderLoop(context, loop.opaqueObjects, true, false, lights, true);
    else
        DoForwardVertexRenderLoop(context, loop.opaqueObjects, true, lights, true);

    // After the opaque objects, so their depth already covers the sky, and before the effects, so
    // that these see it.
    context.camera->RenderSkybox();
    if (!RenderImageFilters(loop, context.camera->GetTargetTexture(), true))
    {
        // Only the device is touched here. Clearing the context as below would write to freed
        // memory.
        device.SetWireframe(wireframe);
        return false;
    }

    context.renderQueueStart = kQueueIndexTransparentStart;
    context.renderQueueEnd = kQueueIndexTransparentEnd;
    // The deferred paths take only the opaque list, so their transparent objects go through the
    // forward shader loop. Values outside the known paths fall back to vertex lighting.
    if (path == kRenderPathVertex || path < kRenderPathVertex || path >= kRenderPathCount)
        DoForwardVertexRenderLoop(context, loop.transparentObjects, false, lights, false);
    else
        DoForwardShaderRenderLoop(context, loop.transparentObjects, false, false, lights, false);
    // Adds transparent records to the depth textures. The forward and vertex paths leave
    // depthTexture null, which makes this return at once.
    UpdateCameraDepthTextures(*context.camera, depthTexture, depthNormalsTexture, loop.transparentObjects, replace, depthWasCopied, false, false,
                              *Techne::g_SharedPassContext);

    context.cullResults = nullptr;
    context.shadowCullData = nullptr;
    context.shadowMapCache = nullptr;
    device.SetWireframe(wireframe);
    return true;
}

namespace
{
    // Only OpenGL ES 2 level devices may lack a packed depth-stencil format.
    bool DevicePacksDepthStencil()
    {
        // The capability is consulted only on OpenGL ES 2; other renderers are taken to have the
        // format.
        return GetGfxDevice().GetRenderer() != kGfxRendererOpenGLES20 || gGraphicsCaps.gles.hasPackedDepthStencil;
    }
}

// Draws the leftovers with the forward loop and then adds them to the depth textures. An empty
// list returns before the fog setting is touched.
void RenderRemainingObjectsThatCantHandleDeferred(RenderingPath path, RenderLoop& loop, CullResults& results, bool depthWasCopied,
                                                  RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, RenderObjectDataContainer& remaining)
{
    if (remaining.empty())
        return;
    RenderSettings* settings = GetRenderSettingsPtr();
    const bool fog = settings != nullptr && settings->GetUseFog();
    // The deferred shading path fogs nothing it draws; its forward leftovers follow suit.
    const bool fogOff = path == kRenderPathDeferred && settings != nullptr;
    // Fog is a scene setting, so it is changed without marking the settings dirty and put back
    // below; a return added in between would leave the scene without fog.
    if (fogOff)
        settings->SetUseFogNoDirty(false);
    const ActiveLights* lights = results.lights != nullptr ? &results.lights->activeLights : nullptr;
    DoForwardShaderRenderLoop(loop.context, remaining, true, true, lights, false);
    // The first true skips the depth texture, so these records are added only to the depth-normals
    // texture.
    UpdateCameraDepthTextures(*loop.context.camera, depthTexture, depthNormalsTexture, remaining, results.shaderReplaceData, depthWasCopied, true,
                              true, *Techne::g_SharedPassContext);
    if (fogOff)
        settings->SetUseFogNoDirty(fog);
}

// A null depthTexture stops both updates, including the depth-normals one, so a caller wanting
// either has to pass it.
void UpdateCameraDepthTextures(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture, RenderObjectDataContainer& records,
                               const ShaderReplaceData& replace, bool depthWasCopied, bool skipDepth, bool afterRemaining,
                               Techne::ShaderPassContext& passContext)
{
    if (depthTexture == nullptr || records.empty())
        return;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // Drawing against the camera's own depth lets the scene already there hide these records in
    // the textures.
    const RenderSurfaceHandle targetDepth = target != nullptr ? target->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    const int flags = afterRemaining ? 2 : 18;
    const int mode = camera.GetDepthTextureMode();
    if (DevicePacksDepthStencil() && !skipDepth && (mode & 1) != 0)
    {
        // A copied depth texture is separate from the target and is activated with its own
        // surfaces. Otherwise its colour surface is paired with the target's depth.
        if (depthWasCopied)
            RenderTexture::SetActive(depthTexture);
        else
        {
            const RenderSurfaceHandle color = depthTexture->GetColorSurfaceHandle();
            RenderTexture::SetActive(1, &color, targetDepth, depthTexture, 0, -1, 0);
        }
        RenderSceneDepthPass(records, replace, false, passContext);
        // The depth pass has changed the active target and device state, so the camera is set up
        // again before anything else draws.
        camera.SetupRender(passContext, flags);
    }
    // The shader is fetched only if the texture exists and the camera asks for bit 2; a null
    // shader simply leaves the texture as it was.
    Shader* shader = depthNormalsTexture != nullptr && (mode & 2) != 0 ? GetCameraDepthNormalsTextureShader() : nullptr;
    if (shader != nullptr)
    {
        const RenderSurfaceHandle color = depthNormalsTexture->GetColorSurfaceHandle();
        RenderTexture::SetActive(1, &color, targetDepth, depthNormalsTexture, 0, -1, 0);
        RenderSceneShaderReplacement(records, shader, "RenderType", passContext);
        camera.SetupRender(passContext, flags);
    }
}
