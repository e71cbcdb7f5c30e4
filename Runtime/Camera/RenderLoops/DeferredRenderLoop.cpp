/*
 * Renders a camera's objects by writing their surface data into four buffers, lighting the screen
 * from those buffers and leaving the result in the camera's target. DoDeferredRenderLoop sets the
 * order: sort, frame constants, RenderGBuffer, depth preparation, RenderDeferredLights, then
 * RenderFinalPass unless the camera is in high dynamic range. One LightingLayers table serves both
 * the base pass, which turns it into stencil bits, and the lights, so it has to be filled before
 * either and left alone between them. Objects the base pass cannot draw are collected in the
 * caller's remaining list.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderingUtilities.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    // Compared with the camera's clear flags. On a match RenderGBuffer clears colour only, so the
    // depth and stencil already in the target survive.
    const int kDontClearGBuffer = 4;


    // Lives for one DoDeferredRenderLoop call: it refers to the caller's context and objects and
    // owns just the index list.
    struct DeferredRenderLoop
    {
        RenderLoopContext& context;
        RenderObjectDataContainer& objects;
        PrePassRenderDataContainer indices;

        void RenderGBuffer(RenderTexture* target, const LightingLayers& layers, RenderObjectDataContainer& remaining, bool& forwardOnlyReceivers,
                           MinMaxAABB& receiverBounds, RenderTexture* gbuffer[4], bool hdr)
        {
            GfxDevice& device = GetGfxDevice();
            Camera& camera = *context.camera;
            Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
            // The normals and emission buffers take ten bits per colour channel where the device
            // can render to that format, and fall back to eight.
            const int wideFormat = gGraphicsCaps.supportsRenderTextureFormat[kDeferredFormatARGB2101010] ? kDeferredFormatARGB2101010 : kDeferredFormatARGB32;
            const int formats[4] = {kDeferredFormatARGB32, kDeferredFormatARGB32, wideFormat, wideFormat};
            // Only the first two buffers vary with the device capability; normals and emission are
            // linear in either case.
            const int firstReadWrite = gGraphicsCaps.needsLinearGBuffers ? kRTReadWriteLinear : kRTReadWriteDefault;
            const int readWrite[4] = {firstReadWrite, firstReadWrite, kRTReadWriteLinear, kRTReadWriteLinear};
            const int made = hdr ? 3 : 4;
            for (int i = 0; i < made; ++i)
                gbuffer[i] = GetDeferredTempBuffer(context.renderLoop, "Deferred GBuffer", 0, formats[i], 0, readWrite[i], kBuiltinRTGBuffer0 + i);
            if (hdr)
            {
                // The fourth entry is now the camera's own target, not a pooled buffer. It gets
                // the camera's clear here, because the clear further down must not touch it.
                gbuffer[3] = target;
                RenderTexture::SetActive(target, 0, -1, 1);
                camera.ClearNoSkybox(true);
            }
            const unsigned mask = camera.GetClearFlags() == kDontClearGBuffer ? kDeferredClearColor : kDeferredClearAll;
            const unsigned load = 4 | (mask == kDeferredClearAll ? 8 : 0) | (hdr ? 1 : 0);
            RenderSurfaceHandle colors[4];
            for (int i = 0; i < 4; ++i)
                colors[i] = gbuffer[i] != nullptr ? gbuffer[i]->GetColorSurfaceHandle() : RenderSurfaceHandle();
            const RenderSurfaceHandle depth = target->GetDepthSurfaceHandle();
            // Binds the pooled buffers alone, three in high dynamic range, so that clearing to
            // zero spares the camera's target. All four are bound together only after that clear.
            // Depth is the camera target's own surface throughout.
            RenderTexture::SetActive(made, colors, depth, gbuffer[0], 0, -1, load);
            device.Clear(mask, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            if (hdr)
                RenderTexture::SetActive(4, colors, depth, gbuffer[0], 0, -1, load);
            device.SetViewMatrix(context.worldToCameraMatrix);
            camera.ExecuteCommandBuffers(kCameraEventBeforeGBuffer, passContext);
            // The pass struct also carries results: objects and bounds come back through its
            // pointers, but the receiver flag is a plain member and has to be copied out after the
            // call.
            DeferredBasePass pass{kShaderPathDeferred, kPassDeferred, true, &layers, &remaining, false, &receiverBounds};
            RenderDeferredBasePassObjects(context, objects, indices, pass);
            forwardOnlyReceivers = pass.forwardOnlyReceivers;
            camera.ExecuteCommandBuffers(kCameraEventAfterGBuffer, passContext);
        }

        // Runs only without high dynamic range, when the lights were summed in a separate emission
        // buffer that still has to reach the camera's target.
        void RenderFinalPass(RenderTexture* target, RenderTexture* emission, Orlim::Material& lightMaterial)
        {
            GfxDevice& device = GetGfxDevice();
            Camera& camera = *context.camera;
            Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
            device.SetBackfaceMode(false);
            RenderTexture::SetActive(target);
            // Wireframe would draw the full-screen blit as mere lines, so it is off for this pass
            // and put back at the end.
            const bool wireframe = device.GetWireframe();
            device.SetWireframe(false);
            static const Techne::FastPropertyName s_StencilNonBackground("_StencilNonBackground");
            static const Techne::FastPropertyName s_LightBuffer("_LightBuffer");
            passContext.properties.SetFloat(s_StencilNonBackground, float(kDeferredStencilDeferredObject));
            camera.ClearNoSkybox(true);
            // With no emission buffer, white is bound in its place so that the shader does not
            // read whatever texture held the name before.
            if (emission != nullptr)
                emission->SetGlobalProperty("_LightBuffer");
            else
                passContext.properties.SetTextureWithPlacement(s_LightBuffer, builtintex::GetWhiteTexture(), Vector2f(1, 1), Vector2f(0, 0));
            camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass, passContext);
            ImageFilters::Blit(nullptr, target, &lightMaterial, 1, true, -1);
            camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass, passContext);
            device.SetWireframe(wireframe);
        }
    };
}

bool DoDeferredRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& objects, RenderObjectDataContainer& remaining,
                          RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, const ActiveLights* lights, bool& depthWasCopied)
{
    // The outputs are reset before the early return, so a caller that gets false finds no stale
    // textures in them.
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthWasCopied = false;
    Orlim::Material* lightMaterial = GetDeferredShadingLightMaterial();
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (lightMaterial == nullptr || target == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    DeferredRenderLoop loop{context, objects, PrePassRenderDataContainer(kMemRenderer)};
    // Reorders the caller's container in place. The index list built next is therefore just 0, 1,
    // 2 and so on, and it must be filled completely because the resize leaves its values unset.
    SortDeferredObjects(objects, false);
    loop.indices.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop.indices[i] = int(i);
    const Vector4f fade = SetDeferredFrameConstants(camera);
    // RenderGBuffer takes the target's depth surface, so the target has to exist by then.
    if (!target->IsCreated())
        target->Create();
    LightingLayers layers;
    layers.Fill(CalculateLightingLayers());
    // Off from the base pass to the end of the lights, because the stencil bits written by the one
    // are read by the other. Nothing returns between here and the line that turns it on again.
    Techne::g_GlobalAllowShaderStencil = false;
    // The z and w parts are held at 1 while the G-buffer is drawn; the full fade vector replaces
    // this before the lights.
    builtins.SetVectorParam(kShaderVecLightmapFade, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    MinMaxAABB receiverBounds;
    bool forwardOnlyReceivers = false;
    RenderTexture* gbuffer[4] = {nullptr, nullptr, nullptr, nullptr};
    const bool hdr = camera.GetUsingHDR();
    loop.RenderGBuffer(target, layers, remaining, forwardOnlyReceivers, receiverBounds, gbuffer, hdr);

    depthTexture = gbuffer[0];
    TextureID depthID = target->GetDepthTextureID();
    const int depthFormat = target->GetDepthFormat();
    const bool depthBit = (camera.GetDepthTextureMode() & 1) != 0;
    // Deferred objects are already in the depth surface; this adds the remaining ones. It has to
    // precede the resolve, or the resolved copy would lack them. The call leaves the first
    // G-buffer bound as colour, hence the rebind in high dynamic range.
    if (gGraphicsCaps.hasNativeDepthTexture && (MainLightWantsDepth(lights) || depthBit) && gbuffer[0] != nullptr)
    {
        RenderForwardObjectsIntoDepth(context, target, &remaining, gbuffer[0]->GetColorSurfaceHandle(), target->GetDepthSurfaceHandle(), depthBit);
        if (hdr)
            RenderTexture::SetActive(target);
    }
    // May replace both depthTexture and depthID. Otherwise they stay the first G-buffer and the
    // target's own depth texture.
    ResolveDepthIntoTextureIfNeeded(device, *context.renderLoop, depthFormat, depthTexture, depthID, depthWasCopied);
    static const Techne::FastPropertyName s_DepthTexture("_CameraDepthTexture");
    if (gGraphicsCaps.hasNativeDepthTexture)
        passContext.properties.SetRectTextureID(s_DepthTexture, depthID, target->GetGLWidth(), target->GetGLHeight(), target->GetTexelSizeX(),
                                                target->GetTexelSizeY(), target->GetUVScaleX(), target->GetUVScaleY());
    static const Techne::FastPropertyName s_GBuffer[4] = {Techne::FastPropertyName("_CameraGBufferTexture0"), Techne::FastPropertyName("_CameraGBufferTexture1"),
                                                          Techne::FastPropertyName("_CameraGBufferTexture2"), Techne::FastPropertyName("_CameraGBufferTexture3")};
    for (int i = 0; i < 4; ++i)
        passContext.properties.SetTexture(s_GBuffer[i], gbuffer[i]);
    builtins.SetVectorParam(kShaderVecLightmapFade, fade);

    DeferredLightingSetup setup;
    setup.context = &context;
    setup.lights = lights;
    setup.cameraTarget = target;
    setup.emission = gbuffer[3];
    setup.normals = gbuffer[2];
    setup.depthTextureID = depthID;
    setup.fade = fade;
    setup.layers = &layers;
    setup.receiverBounds = &receiverBounds;
    setup.forwardOnlyReceivers = forwardOnlyReceivers;
    setup.hdr = hdr;
    setup.shading = true;
    RenderDeferredLights(setup);
    Techne::g_GlobalAllowShaderStencil = true;

    // The lights went straight into the target, so there is nothing to combine, but command
    // buffers attached to the final pass events still run.
    if (hdr)
    {
        camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass, passContext);
        camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass, passContext);
    }
    else
        loop.RenderFinalPass(target, gbuffer[3], *lightMaterial);
    // Bit 2 of the mode asks for depth with normals, bit 1 for depth alone. Combining binds its
    // own texture, so the camera's target is made active again before the optional stencil clear.
    if ((camera.GetDepthTextureMode() & 2) != 0)
        depthNormalsTexture = CombineDepthNormalsTexture(context);
    RenderTexture::SetActive(target, 0, -1, 0);
    if (camera.GetClearStencilAfterLightingPass())
        device.Clear(kDeferredClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetBackfaceMode(false);
    return true;
}
