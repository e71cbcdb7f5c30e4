/*
 * Draws the visible lights of one deferred camera as screen quads or volume geometry, blending
 * them into a light buffer on the pre-pass path or into the emission target on the shading path.
 * RenderDeferredLights prepares the shared state, takes the order from DeferredLightDrawOrder and
 * runs RenderOneLight for each index. That method sets the light's constants, prepares its shadow
 * map, optionally marks its volume in the stencil and then draws it. Drawing a shadow map changes
 * the target, matrices and stencil state, so it comes before the light's own states are set.
 * LightState carries what one run shares, while the two light materials outlive the run in file
 * statics until a clean-up function drops them.
 */
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Both materials are shared by all cameras and filled on first request through
    // LightMaterialFrom. They are held by instance ID, so a material destroyed elsewhere can be
    // looked up and found gone instead of leaving a dangling pointer.
    PPtr<Orlim::Material> s_PrePassLightMaterial;
    PPtr<Orlim::Material> s_DeferredLightMaterial;
    bool s_MissingLightShaderReported = false;
    // RenderOneLight picks pass 0 or pass 1 by index, so a light material needs both.
    const int kLightMaterialPasses = 2;

    // Lives on the stack of one RenderDeferredLights call. It refers to the setup, the material
    // and the saved matrices without owning them, so it must not outlive that scope.
    struct LightState
    {
        DeferredLightingSetup& setup;
        Orlim::Material& material;
        // Null until the first light is drawn on the pre-pass path, then shared by the lights
        // after it. It stays null when shading, where the emission target is used instead.
        RenderTexture* lightBuffer;
        const DeviceStencilState* disabledStencil;
        const DeviceMVPMatricesState& savedMatrices;
        int shadowQuality;
        ShadowCullData* shadowCullData;
    };

    // Takes one of the enum values below as an index and does no range check.
    const Techne::FastPropertyName& LightPropertyName(int which)
    {
        // Being local to the function, the table is built on the first call and not during static
        // initialisation.
        static const Techne::FastPropertyName s_Names[] = {
            Techne::FastPropertyName("_LightAsQuad"), Techne::FastPropertyName("_LightPos"), Techne::FastPropertyName("_LightDir"),
            Techne::FastPropertyName("_LightColor"), Techne::FastPropertyName("_LightTextureB0"), Techne::FastPropertyName("_SrcBlend"),
            Techne::FastPropertyName("_DstBlend"), Techne::FastPropertyName("_CameraNormalsTexture"),
            Techne::FastPropertyName("_CameraDepthTexture"), Techne::FastPropertyName("_ShadowMapTexture"),
            Techne::FastPropertyName("_LightTexture0")};
        return s_Names[which];
    }
    // The order must match the table in LightPropertyName entry for entry: kShadowMap is 9 and
    // finds "_ShadowMapTexture", kCookie is 10 and finds "_LightTexture0". Insert a new name at
    // the same place in both.
    enum { kAsQuad, kPos, kDir, kColor, kAttenuation, kSrcBlend, kDstBlend, kNormals, kDepth, kShadowMap, kCookie };

    // Eight levels towards the sharp end: a cookie 256 texels wide has levels 0 to 8, so even a
    // computed level of 8 comes out as 0.
    const float kCookieMipBias = -8.0f;

    // Creates and clears the pre-pass light buffer and leaves it as the active target. It borrows
    // the camera target's depth surface, because the light draws test against the scene's depth
    // and stencil. Answers null when no buffer can be had, with the active target unchanged.
    RenderTexture* MakeLightBuffer(DeferredLightingSetup& setup)
    {
        GfxDevice& device = GetGfxDevice();
        const int format = setup.hdr ? int(device.GetDefaultHDRRTFormat()) : kDeferredFormatARGB32;
        RenderTexture* buffer = GetDeferredTempBuffer(setup.context->renderLoop, "Light Buffer", 0, format, 0, kRTReadWriteLinear, -1);
        if (buffer == nullptr)
            return nullptr;
        RenderSurfaceHandle color = buffer->GetColorSurfaceHandle();
        RenderTexture::SetActive(1, &color, setup.cameraTarget != nullptr ? setup.cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle(),
                                 buffer, 0, -1, 4);
        const float clear = setup.hdr ? 0.0f : 1.0f;
        device.Clear(kDeferredClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
        return buffer;
    }

    // Builds the matrix that takes a world position to the light's texture space. The products
    // apply from right to left, so a position first goes into light space. Point lights and other
    // types keep plain light space.
    Matrix4x4f LightTextureMatrix(const Light& light, const Matrix4x4f& worldToLight)
    {
        Matrix4x4f result = worldToLight;
        Matrix4x4f offset, scale;
        offset.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        switch (light.GetType())
        {
            case kLightDirectional:
            {
                // One cookie covers GetCookieSize() world units and is centred on the light: with
                // a size of 10, a light-space x of 5 gives 5 / 10 + 0.5 = 1, the cookie's edge,
                // and x = 0 gives 0.5, its middle.
                const float s = 1.0f / light.GetCookieSize();
                scale.SetScale(Vector3f(s, s, 0.0f));
                result = offset;
                result *= scale;
                result *= worldToLight;
                break;
            }
            case kLightSpot:
            {
                Matrix4x4f perspective, flip;
                perspective.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
                flip.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
                // The offset is multiplied in on the outside of the projection, so it adds half of
                // w. Only after the divide by w does that become the 0.5 that centres the cookie;
                // applied before the projection it would shift the cone instead.
                result = offset;
                result *= perspective;
                result *= flip;
                result *= worldToLight;
                break;
            }
            default:
                break;
        }
        return result;
    }

    // Sets the kDeferredStencilLightVolume bit on pixels whose surface lies inside the light's
    // volume. With culling off, front and back faces both reach the depth test, and each failure
    // inverts the bit. A surface behind the volume gives no failure and one in front of it gives
    // two, so both keep their bit; a surface inside fails against the back face alone and ends up
    // with it flipped. Near or far plane clipping would upset this count, so the caller marks just
    // volumes that touch neither.
    void MarkLightVolume(LightState& state, const ActiveLight& active, const Vector3f& position, const Matrix4x4f& lightToWorld, bool asQuad,
                         uint32_t mask)
    {
        GfxDevice& device = GetGfxDevice();
        Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
        Orlim::Material* plain = Orlim::Material::GetDefault();
        const ChannelAssigns* channels = plain != nullptr ? plain->SetPass(0, passContext) : nullptr;
        GfxBlendState blend;
        // Colour writes are off, since this draw is meant to change nothing but the stencil.
        blend.renderTargetWriteMask = 0;
        device.SetBlendState(device.CreateBlendState(blend), 0.0f);
        GfxRasterState raster;
        raster.cullMode = kCullOff;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depth));
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        // The write mask confines the inversion to the volume bit, so the other stencil bits
        // survive for the light pass to test.
        stencil.writeMask = kDeferredStencilLightVolume;
        stencil.stencilFuncFront = stencil.stencilFuncBack = uint8_t(mask != 0 ? kFuncNotEqual : kFuncAlways);
        stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpInvert;
        device.SetStencilState(device.CreateStencilState(stencil), int(mask | 0xC0));
        RenderLightGeom(*state.setup.context, active, position, lightToWorld, asQuad, channels);
        // Colour writes come back on here; the light draw that follows would otherwise leave no
        // trace.
        blend.renderTargetWriteMask = kColorWriteAll;
        device.SetBlendState(device.CreateBlendState(blend), 0.0f);
    }

    // The light target again after a shadow map was drawn into another one.
    void RestoreLightTarget(LightState& state)
    {
        DeferredLightingSetup& setup = state.setup;
        GfxDevice& device = GetGfxDevice();
        // When shading, the target is not bound here: RenderOneLight compares the active target
        // with the emission target after the shadow set-up and binds it if they differ.
        if (!setup.shading)
        {
            if (state.lightBuffer != nullptr && setup.cameraTarget != nullptr)
            {
                RenderSurfaceHandle color = state.lightBuffer->GetColorSurfaceHandle();
                RenderTexture::SetActive(1, &color, setup.cameraTarget->GetDepthSurfaceHandle(), state.lightBuffer, 0, -1, 0);
            }
            else
                RenderTexture::SetActive(setup.cameraTarget);
        }
        // Shadow rendering leaves the light's matrices on the device, so the camera's are put back
        // from the copy taken before the first light.
        device.SetProjectionMatrix(state.savedMatrices.GetProjMatrix());
        device.SetViewMatrix(state.savedMatrices.GetViewMatrix());
        SetClippingPlaneShaderProps(device);
        device.SetBackfaceMode(false);
    }

    // The light's shadow map bound for its pass, drawn or taken from the camera's cache;
    // a directional light's collected into screen space. Answers the map the caller gives
    // back to the pool after the draw, if any. Without a map the no-shadow keywords stay.
    RenderTexture* SetupLightShadows(LightState& state, const ActiveLight& active)
    {
        DeferredLightingSetup& setup = state.setup;
        Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
        const Light& light = *active.light;
        // Shadows need a culled caster set for this light, shadow cull data, valid receiver
        // bounds, and shadows enabled both in the quality settings and on the light. If one is
        // lacking, the keywords are reset so that the previous light's shadow variant is not used.
        const bool usable = active.shadowedLight != nullptr && state.shadowCullData != nullptr && setup.receiverBounds->IsValid() &&
                            state.shadowQuality != QualitySettings::kShadowsDisable && light.GetShadows() != kShadowNone;
        if (!usable)
        {
            SetNoShadowsKeywords(passContext);
            return nullptr;
        }
        GfxDevice& device = GetGfxDevice();
        Camera& camera = *setup.context->camera;
        const bool stereo = camera.GetStereoEnabled();
        const int type = light.GetType();
        // The hard-only quality level turns a soft-shadowed light into a hard-shadowed one;
        // otherwise the light's own setting holds.
        const int shadowType = state.shadowQuality == QualitySettings::kShadowsHardOnly ? int(kShadowHard) : light.GetShadows();
        SetShadowsKeywords(passContext, type, shadowType, false, true);
        device.SetViewMatrix(setup.context->worldToCameraMatrix);
        // The previous light's stencil test may still be set and would cut into the shadow map
        // being drawn.
        device.SetStencilState(state.disabledStencil, 0);

        ShadowCameraData cameraData(*state.shadowCullData);
        ShadowCachingData* cached = FindShadowMapInCache(setup.context->shadowMapCache, light.GetInstanceID());
        ShadowCachingData entry;
        RenderTexture* map = nullptr;
        if (cached != nullptr)
        {
            // A cache hit restores the split distances and spheres along with the map, since the
            // cascade constants below are computed from cameraData as if the map had just been
            // drawn.
            entry = *cached;
            std::copy_n(cached->splitDistances, 5, cameraData.splitDistances);
            std::copy_n(cached->splitSpheres, 4, cameraData.splitSpheres);
            map = cached->shadowMap;
        }
        else
        {
            device.IgnoreNextUnresolveOnCurrentRenderTarget();
            map = RenderShadowMaps(cameraData, active, *setup.receiverBounds, passContext, entry.shadowMatrices);
            entry.shadowMap = map;
            std::copy_n(cameraData.splitDistances, 5, entry.splitDistances);
            std::copy_n(cameraData.splitSpheres, 4, entry.splitSpheres);
        }
        // True when this call renders something: a new map, or in stereo the screen-space
        // collection from a cached one. It decides whether the light target and camera matrices
        // must be restored before returning.
        const bool drewMap = cached == nullptr || stereo;
        RenderTexture* inUse = map;
        RenderTexture* screenMap = nullptr;
        if (map != nullptr)
        {
            BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
            // The first component is the light that remains in full shadow: a strength of 0.8
            // gives 0.2. The fade values are not included yet; RenderOneLight writes the whole
            // vector again after this method returns.
            builtins.SetVectorParam(kShaderVecLightShadowData, Vector4f(1.0f - light.GetShadowSettings().m_Strength, 0, 0, 0));
            if (type == kLightSpot || type == kLightDirectional)
                builtins.SetMatrixParam(kShaderMatWorldToShadow, entry.shadowMatrices[0]);
            // A directional light hit in the cache without stereo skips the collection, because
            // the cached map is already the collected one.
            if (type == kLightDirectional)
            {
                SetCascadedShadowShaderParams(entry.shadowMatrices, cameraData, passContext);
                if (drewMap)
                {
                    // The collector sees through the camera, not the light; the map goes back to the pool there.
                    device.SetProjectionMatrix(state.savedMatrices.GetProjMatrix());
                    device.SetViewMatrix(state.savedMatrices.GetViewMatrix());
                    screenMap = ComputeScreenSpaceShadowMap(camera, light, map, shadowType, passContext);
                    inUse = screenMap;
                    // The collection set the screen keyword; the light pass reads the map by the depth one.
                    SetShadowsKeywords(passContext, type, shadowType, false, true);
                    // Without stereo the collected map takes the light map's place in the entry,
                    // and clearing screenMap passes its ownership on to that entry. In stereo the
                    // entry keeps the light's map, and the collected one is handed to the caller
                    // for release after the draw.
                    if (!stereo)
                    {
                        entry.shadowMap = screenMap;
                        screenMap = nullptr;
                    }
                }
            }
        }
        // Reached when no map could be rendered or the collection gave none. The shadow keywords
        // set earlier are taken back, so the light is drawn without shadows, and nothing is stored
        // in the cache.
        if (inUse == nullptr)
        {
            SetNoShadowsKeywords(passContext);
            if (drewMap)
                RestoreLightTarget(state);
            return map != nullptr && cached == nullptr && type != kLightDirectional ? map : nullptr;
        }
        // The four offsets lie half a texel to each side diagonally: for a map 1024 wide, 0.5 /
        // 1024 is about 0.00049. A reported size of zero is taken as 1 to avoid a division by
        // zero.
        const float w = inUse->GetGLWidth() > 0 ? float(inUse->GetGLWidth()) : 1.0f;
        const float h = inUse->GetGLHeight() > 0 ? float(inUse->GetGLHeight()) : 1.0f;
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 0, Vector4f(-0.5f / w, -0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 1, Vector4f(0.5f / w, -0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 2, Vector4f(-0.5f / w, 0.5f / h, 0, 0));
        builtins.SetVectorParam(kShaderVecShadowOffsets0 + 3, Vector4f(0.5f / w, 0.5f / h, 0, 0));
        state.material.SetTexture(LightPropertyName(kShadowMap), inUse);

        // From here each map has one owner. One found in the cache stays with the cache; a new one
        // is either stored there or returned for release after the draw, not both.
        RenderTexture* release = screenMap;
        if (cached == nullptr)
        {
            // A map is kept when something will use it again: in stereo, or when forward-only
            // objects receive shadows later. A directional light's map also needs the capability
            // flag in the second case. A spot light without stereo or such receivers is not
            // stored, so its map is returned.
            const bool store = stereo || (setup.forwardOnlyReceivers && (type != kLightDirectional || gGraphicsCaps.cachesDirectionalShadowMaps));
            if (store)
                StoreShadowMapInCache(setup.context->shadowMapCache, entry, light.GetInstanceID());
            else if (release == nullptr)
                release = entry.shadowMap;
        }
        if (drewMap)
            RestoreLightTarget(state);
        return release;
    }

    // Draws one light from start to finish. The order matters: constants and shadows first, then
    // the target, the stencil marking, the material pass, and last the stencil, raster and depth
    // states, which would be overwritten if set before the steps above them.
    void RenderOneLight(LightState& state, const ActiveLight& active)
    {
        DeferredLightingSetup& setup = state.setup;
        GfxDevice& device = GetGfxDevice();
        Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
        const Light& light = *active.light;
        const Matrix4x4f lightToWorld = light.GetLocalToWorldMatrixNoScale();
        const Vector3f position = lightToWorld.GetPosition();
        const Vector4f axisZ = lightToWorld.GetColumn(2);
        const bool lightmapped = light.GetActuallyLightmapped();

        // The light buffer is made when the first light needs it, so a view without lights never
        // pays for a full one. If it cannot be made, this light is skipped and the next one tries
        // again.
        if (!setup.shading && state.lightBuffer == nullptr)
        {
            state.lightBuffer = MakeLightBuffer(setup);
            if (state.lightBuffer == nullptr)
                return;
        }
        light.SetLightKeyword();
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        builtins.SetMatrixParam(kShaderMatLightMatrix, LightTextureMatrix(light, light.GetWorldToLocalMatrix()));
        AssignCookieToMaterial(light, state.material);

        const int type = light.GetType();
        // A volume cut by both the near and the far plane has no face that can be relied on to
        // cover its pixels, so it is drawn as a quad, as a directional light is.
        const bool asQuad = (active.intersectsNear && active.intersectsFar) || type == kLightDirectional;
        const float range = light.GetRange();
        Techne::PropertySheet& globals = passContext.properties;
        globals.SetFloat(LightPropertyName(kAsQuad), asQuad ? 1.0f : 0.0f);
        // w holds the inverse squared range, 0.01 for a range of 10, and 0 for a range of zero to
        // avoid the division.
        globals.SetVector(LightPropertyName(kPos), Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
        globals.SetVector(LightPropertyName(kDir), Vector4f(axisZ.x, axisZ.y, axisZ.z, 0.0f));
        const ColorRGBAf& color = light.GetFinalColor();
        globals.SetVector(LightPropertyName(kColor), Vector4f(color.r, color.g, color.b, color.a));
        state.material.SetTexture(LightPropertyName(kAttenuation), builtintex::GetAttenuationTexture());
        RenderTexture* unownedShadowMap = SetupLightShadows(state, active);

        RenderTexture* target = setup.shading ? setup.emission : state.lightBuffer;
        // Shadow rendering or a camera command buffer may have left another target active.
        if (setup.shading && target != nullptr && RenderTexture::GetActive() != target)
        {
            RenderSurfaceHandle surface = target->GetColorSurfaceHandle();
            RenderTexture::SetActive(1, &surface, setup.cameraTarget->GetDepthSurfaceHandle(), target, 0, -1, 0);
        }

        const bool local = type == kLightSpot || type == kLightPoint;
        bool marked = false;
        const uint32_t mask = LightMask(light, *setup.layers);
        // Marking costs an extra draw and works only for a closed volume, hence just for spot and
        // point lights clear of both clip planes. Lightmapped lights go without it.
        if (!active.intersectsNear && !active.intersectsFar && !lightmapped && local)
        {
            MarkLightVolume(state, active, position, lightToWorld, asQuad, mask);
            marked = true;
        }
        const float strength = light.GetShadowSettings().m_Strength;
        builtins.SetVectorParam(kShaderVecLightmapFade, Vector4f(setup.fade.x, setup.fade.y, 0.0f, 0.0f));
        // Replaces the vector written during the shadow set-up, now with the fade terms beside the
        // remaining light.
        builtins.SetVectorParam(kShaderVecLightShadowData, Vector4f(1.0f - strength, setup.fade.y, setup.fade.z, setup.fade.w));

        // The cookie is sampled from its top level: a volume's screen-space derivatives say
        // nothing of the cookie's own scale.
        if (const Techne::PropertySheet::TextureProperty* cookie = state.material.GetProperties().FindTextureProperty(LightPropertyName(kCookie)))
            if (cookie->texEnv != nullptr)
                cookie->texEnv->TextureMipBiasChanged(kCookieMipBias);

        int pass = 0;
        if (setup.shading)
        {
            // In HDR the light is added to the target (one, one). Otherwise source times
            // destination replaces it (destination colour, zero), so the target is multiplied by
            // each light. Both factors must be set before SetPass, which applies the material's
            // properties.
            state.material.SetFloat(LightPropertyName(kSrcBlend), setup.hdr ? float(kBlendOne) : float(kBlendDstColor));
            state.material.SetFloat(LightPropertyName(kDstBlend), setup.hdr ? float(kBlendOne) : float(kBlendZero));
        }
        else
            pass = setup.hdr ? 1 : 0;
        const ChannelAssigns* channels = state.material.SetPass(pass, passContext);

        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncEqual;
        // The mask bits are read but absent from the reference, so a pixel with one of them set is
        // refused. With mask 0x03 and no lightmapping, 0x83 is read and 0x80 expected: stencil
        // 0x80 passes and 0x81 fails. A lightmapped light also requires the 0x40 bit, so 0xC0
        // passes and 0x80 fails.
        stencil.readMask = uint8_t((lightmapped ? 0xC0 : 0x80) | mask);
        int reference = lightmapped ? 192 : 128;
        if (marked)
        {
            // A marked light also requires the volume bit. The bit is zeroed whether the stencil
            // or depth test passes or fails, so it does not leak into the next light's marking;
            // the write mask protects the others.
            stencil.readMask |= kDeferredStencilLightVolume;
            reference |= kDeferredStencilLightVolume;
            stencil.writeMask = kDeferredStencilLightVolume;
            stencil.stencilPassOpFront = stencil.stencilPassOpBack = kStencilOpZero;
            stencil.stencilFailOpFront = stencil.stencilFailOpBack = kStencilOpZero;
            stencil.stencilZFailOpFront = stencil.stencilZFailOpBack = kStencilOpZero;
        }
        device.SetStencilState(device.CreateStencilState(stencil), reference);
        const DeferredLightRasterChoice choice = ChooseDeferredLightRaster(type, active.intersectsNear, active.intersectsFar);
        GfxRasterState raster;
        raster.cullMode = choice.cullMode;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunc = int8_t(choice.depthFunc);
        device.SetDepthState(device.CreateDepthState(depth));
        if (channels != nullptr)
            RenderLightGeom(*setup.context, active, position, lightToWorld, asQuad, channels);
        // Released after the draw, because the material samples the map until then.
        if (unownedShadowMap != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(unownedShadowMap);
    }

    // The material is created through the caller's static on the first call and found there on
    // later ones.
    Orlim::Material* LightMaterialFrom(const BuiltinShaderSettings& settings, PPtr<Orlim::Material>& material)
    {
        settings.CreateMaterialIfNeeded(material, kLightMaterialPasses);
        return material;
    }
}

// Answers indices into lights.lights, with the main light, kept at index 0, moved to the end. Four
// lights with a main light and the third invisible give 1, 3, 0; without a main light they give 0,
// 1, 3.
std::vector<int> DeferredLightDrawOrder(const ActiveLights& lights)
{
    std::vector<int> order;
    const int count = int(lights.lights.size());
    const int first = lights.hasMainLight ? 1 : 0;
    for (int i = first; i < count; ++i)
        if (lights.lights[size_t(i)].visible)
            order.push_back(i);
    // The count check keeps index 0 out of the order when the list is empty.
    if (lights.hasMainLight && count > 0)
        order.push_back(0);
    return order;
}

// Picks the faces that still cover the lit pixels. When the near plane cuts a local volume, its
// front faces may be missing, so the back faces are drawn where they lie behind the scene's
// surface. In all other cases, quads included, front faces are drawn where they are not hidden.
DeferredLightRasterChoice ChooseDeferredLightRaster(int lightType, bool intersectsNear, bool intersectsFar)
{
    const bool local = lightType == kLightSpot || lightType == kLightPoint;
    if (local && intersectsNear && !intersectsFar)
        return {kCullFront, kFuncGreater};
    return {kCullBack, kFuncLEqual};
}

Orlim::Material* GetDeferredShadingLightMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? LightMaterialFrom(settings->GetDeferred(), s_DeferredLightMaterial) : nullptr;
}

Orlim::Material* GetPrePassLightMaterial()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? LightMaterialFrom(settings->GetLegacyDeferred(), s_PrePassLightMaterial) : nullptr;
}

namespace
{
    // The render loop made it: it goes with the loop's clean-up (the engine's object
    // clean-up may have taken it already).
    void ReleaseLightMaterial(PPtr<Orlim::Material>& made)
    {
        // The lookup by ID yields null if the material is already destroyed, so it is not
        // destroyed twice.
        if (Object* material = Object::IDToPointer(made.GetInstanceID()))
            DestroySingleObject(material);
        made = PPtr<Orlim::Material>();
    }
}

void CleanupPrepassRenderLoop()
{
    ReleaseLightMaterial(s_PrePassLightMaterial);
}

void CleanupDeferredRenderLoop()
{
    ReleaseLightMaterial(s_DeferredLightMaterial);
    // Clearing the flag lets a missing shader be reported again after the next start of the render
    // loop.
    s_MissingLightShaderReported = false;
}

// Logs once until a clean-up resets the flag, so a camera that falls back every frame does not
// flood the log.
void ReportMissingDeferredLightShader()
{
    if (!s_MissingLightShaderReported)
        ErrorString("The deferred shading path has no light shader in the graphics settings; cameras using it render forward.");
    s_MissingLightShaderReported = true;
}

namespace
{
    // Late in the process's clean-up, after the engine's objects went: only forgotten.
    void CleanupLightMaterials(void*)
    {
        s_PrePassLightMaterial = PPtr<Orlim::Material>();
        s_DeferredLightMaterial = PPtr<Orlim::Material>();
        s_MissingLightShaderReported = false;
    }
    // Constructing this static registers the clean-up callback; there is nothing to do at
    // initialisation, hence the null.
    RegisterRuntimeInitializeAndCleanup s_LightMaterialCallbacks(nullptr, &CleanupLightMaterials);
}

// Draws all lights and answers the light buffer on the pre-pass path. On the shading path the
// result is null even on success, as the light went into the emission target. Null also comes back
// when there is no light material, in which case no light was drawn.
RenderTexture* RenderDeferredLights(DeferredLightingSetup& setup)
{
    MinMaxAABB& bounds = *setup.receiverBounds;
    if (bounds.IsValid())
    {
        // Grows the caller's own bounds in place, so a flat receiver gets some thickness: a floor
        // with both y limits at 0 becomes 0.02 high. Invalid bounds are left alone and later rule
        // out shadows.
        bounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        bounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    Orlim::Material* material = setup.shading ? GetDeferredShadingLightMaterial() : GetPrePassLightMaterial();
    if (material == nullptr)
        return nullptr;
    InitLightMeshes();
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    Camera& camera = *setup.context->camera;
    if (!setup.shading)
    {
        if (gGraphicsCaps.hasNativeDepthTexture && setup.normals != nullptr && setup.cameraTarget != nullptr)
            passContext.properties.SetRectTextureID(LightPropertyName(kDepth), setup.depthTextureID, setup.normals->GetWidth(), setup.normals->GetHeight(),
                                                    setup.cameraTarget->GetTexelSizeX(), setup.cameraTarget->GetTexelSizeY(),
                                                    setup.cameraTarget->GetUVScaleX(), setup.cameraTarget->GetUVScaleY());
        passContext.properties.SetTexture(LightPropertyName(kNormals), setup.normals);
    }
    else if (setup.normals != nullptr)
        passContext.properties.SetTexture(LightPropertyName(kNormals), setup.normals);

    const bool wireframe = device.GetWireframe();
    // Light geometry has to fill its pixels, so wireframe is off for the whole run and the former
    // setting returns at the end.
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    const DeviceStencilState* disabled = device.CreateStencilState(GfxStencilState());
    QualitySettings* quality = GetQualitySettingsPtr();
    const int shadowQuality = quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent().shadows : 0;
    ShadowCullData* shadowCullData = setup.context->shadowCullData;
    RenderTexture* lightBuffer = nullptr;
    {
        // Captures the camera's matrices before a shadow map can replace them; the lights restore
        // from this copy.
        DeviceMVPMatricesState saved(device);
        LightState state{setup, *material, nullptr, disabled, saved, shadowQuality, shadowCullData};
        device.SetWorldMatrix(Matrix4x4f::identity);
        camera.ExecuteCommandBuffers(kCameraEventBeforeLighting, passContext);
        if (setup.lights != nullptr)
            for (int index : DeferredLightDrawOrder(*setup.lights))
                RenderOneLight(state, setup.lights->lights[size_t(index)]);
        // Takes back the last light's shadow keywords, stencil test and fade constants so that
        // later draws do not inherit them.
        SetNoShadowsKeywords(passContext);
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        if (!setup.shading)
            builtins.SetVectorParam(kShaderVecLightmapFade, Vector4f(setup.fade.x, setup.fade.y, 1.0f, 1.0f));
        device.SetStencilState(disabled, 0);
        if (!setup.shading)
        {
            if (state.lightBuffer == nullptr)
            {
                // No light was drawn: a small buffer that says "no light" stands in.
                RenderBufferManager* pool = GetRenderBufferManagerPtr();
                // Its one uniform colour reads the same at any coordinate, so 16 by 16 is enough
                // for any screen size.
                state.lightBuffer = pool != nullptr ? pool->GetTempBuffer(16, 16, 0, kDeferredFormatARGB32, 0, kRTReadWriteLinear, 1) : nullptr;
                if (state.lightBuffer != nullptr)
                {
                    state.lightBuffer->SetName("Fake Light Buffer");
                    RenderTexture::SetActive(state.lightBuffer);
                    const float clear = setup.hdr ? 0.0f : 1.0f;
                    device.Clear(kDeferredClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
                    if (setup.cameraTarget != nullptr)
                        device.IgnoreNextUnresolveOnRS(setup.cameraTarget->GetDepthSurfaceHandle());
                }
            }
            // Hands the buffer to the render loop's list of temporary buffers, which is why it is
            // not released here. This happens before the after-lighting command buffers run.
            AddRenderLoopTempBuffer(setup.context->renderLoop, kBuiltinRTLightBuffer, state.lightBuffer);
        }
        camera.ExecuteCommandBuffers(kCameraEventAfterLighting, passContext);
        lightBuffer = state.lightBuffer;
    }
    device.SetWireframe(wireframe);
    return lightBuffer;
}
