/*
 * Lights opaque objects with two geometry passes. DoPrePassRenderLoop sorts the records,
 * RenderBasePass draws normals and specular data into a temp buffer against the camera target's
 * depth, the depth is then made readable, RenderDeferredLights produces a light buffer, and
 * RenderFinalPass draws the objects into the target while sampling that buffer. Both geometry
 * passes share one PrePassRenderLoop, whose indices select records in the sorted list. Shader
 * stencil is switched off from before the base pass until lighting is done. Records gathered in
 * remaining are left for the caller to draw.
 */
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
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
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"

namespace
{
    // The camera clear-flags value for which the base pass keeps what the target's depth surface
    // already holds.
    const int kDontClearBasePass = 4;


    struct PrePassRenderLoop
    {
        RenderLoopContext& context;
        RenderObjectDataContainer& objects;
        // Positions in objects rather than copies, so that list must not be reordered once these
        // are filled.
        PrePassRenderDataContainer indices;

        // Returns null when no temp buffer could be had. Both command-buffer events run even then,
        // and the caller has to cope with missing normals.
        RenderTexture* RenderBasePass(RenderTexture* target, const LightingLayers& layers, RenderObjectDataContainer& remaining,
                                      bool& forwardOnlyReceivers, MinMaxAABB& receiverBounds)
        {
            GfxDevice& device = GetGfxDevice();
            Camera& camera = *context.camera;
            Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
            RenderTexture* normals = GetDeferredTempBuffer(context.renderLoop, "Deferred NormalsSpec", 0, 0, 0, kRTReadWriteLinear, -1);
            if (normals != nullptr)
            {
                const bool keep = camera.GetClearFlags() == kDontClearBasePass;
                const RenderSurfaceHandle color = normals->GetColorSurfaceHandle();
                // The temp buffer supplies only the colour surface. Depth goes to the target's own
                // surface, so the final pass meets it again when it activates the target.
                RenderTexture::SetActive(1, &color, target->GetDepthSurfaceHandle(), normals, 0, -1, keep ? 4 : 12);
                AddRenderLoopTempBuffer(context.renderLoop, kBuiltinRTNormalsSpec, normals);
                // Colour is cleared in both cases, since a pooled buffer can still hold an earlier
                // user's pixels. With clear flags 4 nothing else is touched, so depth drawn before
                // this camera still hides its objects.
                device.Clear(keep ? kDeferredClearColor : kDeferredClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            }
            device.SetViewMatrix(context.worldToCameraMatrix);
            camera.ExecuteCommandBuffers(kCameraEventBeforeGBuffer, passContext);
            DeferredBasePass pass{kShaderPathPrePass, kPassPrePassBase, false, &layers, &remaining, false, &receiverBounds};
            // Without its buffer nothing can be drawn, but the forward list still fills.
            if (normals != nullptr)
                RenderDeferredBasePassObjects(context, objects, indices, pass);
            // The flag is gathered in the pass while objects are drawn, so it can be copied out
            // only after that call.
            forwardOnlyReceivers = pass.forwardOnlyReceivers;
            camera.ExecuteCommandBuffers(kCameraEventAfterGBuffer, passContext);
            return normals;
        }

        // Walks the same indices as the base pass but issues only passes whose light mode is
        // kPassPrePassFinal. A new batch state is set when the object key or the pass index
        // changes; otherwise objects pile up in one batch.
        void RenderFinalPass(RenderTexture* target, RenderTexture* lightBuffer, bool hdr)
        {
            GfxDevice& device = GetGfxDevice();
            Camera& camera = *context.camera;
            Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
            device.SetBackfaceMode(false);
            RenderTexture::SetActive(target);
            camera.ClearNoSkybox(true);
            static const Techne::FastPropertyName s_LightBuffer("_LightBuffer");
            // A missing light buffer is replaced by a constant texture, black for HDR and white
            // otherwise. The choice is opposite in the two modes, so hdr must be the same value
            // the lighting setup was given.
            if (lightBuffer != nullptr)
                lightBuffer->SetGlobalProperty("_LightBuffer");
            else
                passContext.properties.SetTextureWithPlacement(s_LightBuffer, hdr ? builtintex::GetBlackTexture() : builtintex::GetWhiteTexture(),
                                                               Vector2f(1, 1), Vector2f(0, 0));
            camera.ExecuteCommandBuffers(kCameraEventBeforeFinalPass, passContext);
            LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
            if (lightmapSettings != nullptr)
                SetupLightmaps(*lightmapSettings);
            const bool probesBaked = lightmapSettings != nullptr && lightmapSettings->AreLightProbesBaked();
            RenderSettings* settings = GetRenderSettingsPtr();
            // Without render settings the ambient term stays zero, so objects get no ambient probe
            // contribution instead of uninitialised coefficients.
            SphericalHarmonicsL2 ambient;
            ambient.SetZero();
            if (settings != nullptr)
                ambient = settings->GetAmbientProbe();

            RenderLoopStats& stats = context.stats;
            BatchRenderer batch(stats);
            // As in the base pass, no objects are merged on the CPU.
            batch.SetDynamicBatchingAllowed(false);
            SHConstantCache shCache(batch, stats);
            LightmapSTCache lightmapCache(batch, stats);
            DeferredObjectKey previous;
            // No real pass index is -1, so the first matching pass always counts as a change and
            // sets up its state before anything is batched.
            int lastPass = -1;
            // Lives outside the loop because an object with unchanged state skips
            // SetPassWithShader and reuses the channels of the object before it.
            const ChannelAssigns* channels = nullptr;
            for (int index : indices)
            {
                RenderObjectData& record = objects[index];
                // A negative result means the shader offers no sub-shader for this path. It is
                // tested before the cast to size_t, which would turn -1 into a huge index.
                const int subShader = DeferredSubShaderOf(record, kShaderPathPrePass);
                const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
                if (subShader < 0 || parsed == nullptr || size_t(subShader) >= parsed->m_SubShaders.size())
                    continue;
                VisibleNode& node = *record.visibleNode;
                BaseRenderer& renderer = *node.renderer;
                // The base pass's key: objects sharing a material across lightmaps, property
                // blocks or mirroring each set their own.
                bool changed = AdvanceDeferredObjectKey(previous, DeferredObjectKey::Of(record, subShader), record, node.lodFade, batch,
                                                        device, passContext);
                lightmapCache.Apply(renderer, record.staticBatchIndex);
                SphericalHarmonicsL2 sh;
                GetAmbientAndLightProbeSHConstants(node, ambient, probesBaked, sh);
                shCache.Apply(&sh);
                const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
                for (size_t p = 0; p < sub.m_Passes.size(); ++p)
                {
                    if (sub.m_Passes[p]->m_State.m_LightMode != kPassPrePassFinal)
                        continue;
                    // Queued draws belong to the old pass, so they go out before the new one is
                    // set. With a single final pass at index 2, objects with equal keys stay in
                    // one batch. With final passes at 2 and 4 the index runs 2, 4, 2, 4 over two
                    // objects and every step flushes.
                    if (int(p) != lastPass)
                    {
                        batch.Flush();
                        lastPass = int(p);
                        changed = true;
                    }
                    if (changed)
                    {
                        // Lightmaps are bound before the material's pass is applied, and only on a
                        // state change; that is enough because the object key separates objects
                        // with different lightmaps.
                        if (lightmapSettings != nullptr)
                            SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
                        channels = record.material->SetPassWithShader(int(p), record.shader, passContext, subShader);
                        changed = false;
                    }
                    // Null channels mean the pass could not be set, so the object is left out, as
                    // are followers that share its state.
                    if (channels != nullptr)
                        batch.Add(renderer, node, record.subsetIndex, channels);
                }
            }
            // The last batch is still pending here and has to reach the device before the
            // after-final-pass command buffers run.
            batch.Flush();
            camera.ExecuteCommandBuffers(kCameraEventAfterFinalPass, passContext);
        }
    };
}

// The three outputs are reset first, so a camera without a target returns null textures, false and
// an untouched remaining list, and the caller then has no leftovers to draw. Objects is the
// caller's own list and is sorted in place.
void DoPrePassRenderLoop(RenderLoopContext& context, RenderObjectDataContainer& objects, RenderObjectDataContainer& remaining,
                         RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, const ActiveLights* lights, bool& depthWasCopied)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthWasCopied = false;
    Camera& camera = *context.camera;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    if (target == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();

    PrePassRenderLoop loop{context, objects, PrePassRenderDataContainer(kMemRenderer)};
    SortDeferredObjects(objects, true);
    // The resize leaves the slots undefined, so each one is written. The indices start as 0, 1, 2
    // and so on, which makes walking them the same as walking the sorted order.
    loop.indices.resize_uninitialized(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        loop.indices[i] = int(i);
    const Vector4f fade = SetDeferredFrameConstants(camera);
    builtins.SetVectorParam(kShaderVecLightmapFade, fade);
    // The target has to exist before the base pass and the depth setup below ask it for surface
    // handles.
    if (!target->IsCreated())
        target->Create();
    LightingLayers layers;
    layers.Fill(CalculateLightingLayers());
    // Global state: no return may be added between here and the line that sets it back to true, or
    // later rendering would lose its shader stencil.
    Techne::g_GlobalAllowShaderStencil = false;
    MinMaxAABB receiverBounds;
    bool forwardOnlyReceivers = false;
    RenderTexture* normals = loop.RenderBasePass(target, layers, remaining, forwardOnlyReceivers, receiverBounds);

    depthTexture = normals;
    RenderSurfaceHandle color = normals != nullptr ? normals->GetColorSurfaceHandle() : RenderSurfaceHandle();
    RenderSurfaceHandle depth = target->GetDepthSurfaceHandle();
    TextureID depthID = target->GetDepthTextureID();
    const int depthFormat = target->GetDepthFormat();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    // These devices do not share the target's depth with a readable texture here; depth gets a
    // geometry pass of its own instead.
    const bool separateDepth = renderer == kGfxRendererOpenGLES20 || (renderer == kGfxRendererOpenGL && gGraphicsCaps.gl.buggyPackedDepthStencil);
    if (separateDepth)
    {
        RenderTexture* basePassDepth = RenderBasePassDepth(context, objects, loop.indices);
        depthTexture = basePassDepth;
        // If that pass yields nothing, depthTexture is null but the handles and ID keep pointing
        // at the target's and the normals' surfaces.
        if (basePassDepth != nullptr)
        {
            depthID = basePassDepth->GetTextureID();
            color = basePassDepth->GetColorSurfaceHandle();
            depth = basePassDepth->GetDepthSurfaceHandle();
        }
        depthWasCopied = true;
    }
    const bool depthBit = (camera.GetDepthTextureMode() & 1) != 0;
    // Objects in remaining were not part of the base pass. They are added to depth before it is
    // resolved, so that main light shadows and the camera's depth texture include them.
    if (gGraphicsCaps.hasNativeDepthTexture && (MainLightWantsDepth(lights) || depthBit))
        RenderForwardObjectsIntoDepth(context, target, &remaining, color, depth, depthBit);
    if (!separateDepth)
        ResolveDepthIntoTextureIfNeeded(device, *context.renderLoop, depthFormat, depthTexture, depthID, depthWasCopied);

    // Holds pointers to the locals layers and receiverBounds, so it must not outlive this
    // function. The depth ID is copied in only after the steps above have settled it.
    DeferredLightingSetup setup;
    setup.context = &context;
    setup.lights = lights;
    setup.cameraTarget = target;
    setup.normals = normals;
    setup.depthTextureID = depthID;
    setup.fade = fade;
    setup.layers = &layers;
    setup.receiverBounds = &receiverBounds;
    setup.forwardOnlyReceivers = forwardOnlyReceivers;
    setup.hdr = camera.GetUsingHDR();
    setup.shading = false;
    RenderTexture* lightBuffer = RenderDeferredLights(setup);
    Techne::g_GlobalAllowShaderStencil = true;
    // Lighting may leave another target active, so the camera's is bound again first. Only stencil
    // is cleared, because the final pass still needs the depth.
    if (camera.GetClearStencilAfterLightingPass())
    {
        RenderTexture::SetActive(target);
        device.Clear(kDeferredClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    }
    loop.RenderFinalPass(target, lightBuffer, setup.hdr);
    if (lightBuffer != nullptr)
    {
        // The final pass was the last reader of the light buffer in this function. A buffer may
        // lack one of the two surfaces, hence the validity check. The mask has all bits set but
        // the lowest two.
        for (RenderSurfaceHandle surface : {lightBuffer->GetColorSurfaceHandle(), lightBuffer->GetDepthSurfaceHandle()})
            if (surface.IsValid())
                device.SetSurfaceFlags(surface, 0, 0xFFFFFFFCu);
    }
    // Bit 2 asks for depth with normals and bit 1 for depth alone, so a mode of 3 takes both
    // branches. Combining draws elsewhere, so the target is made active again.
    if ((camera.GetDepthTextureMode() & 2) != 0)
    {
        depthNormalsTexture = CombineDepthNormalsTexture(context);
        RenderTexture::SetActive(target);
    }
    // Puts back the camera's view and normal face culling for whatever the caller draws next.
    device.SetViewMatrix(context.worldToCameraMatrix);
    device.SetBackfaceMode(false);
}
