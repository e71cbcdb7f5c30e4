/*
 * Turns a light's shadow map into a screen-sized texture of shadow terms by drawing one
 * full-screen quad with a hidden collecting material. The pass keywords are set twice: first for
 * the collecting draw, then, once the map has been read, for the receivers that will sample the
 * result. The light's command buffers run at two points, before the quad is drawn and after the
 * receiver keywords are in place. The collecting material is found or made on demand, kept by
 * instance ID between calls and destroyed by a separate release function.
 */
#include "Runtime/Camera/ScreenSpaceShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

using Orlim::Material;

namespace
{
    // The first and last of these bound the loops that switch the whole group off, number 8
    // included, so a keyword numbered outside 5 to 11 would stay on from one pass to the next.
    enum
    {
        kCollectorKeywordShadowsOff = 5,
        kCollectorKeywordShadowsDepth = 6,
        kCollectorKeywordShadowsScreen = 7,
        kCollectorKeywordShadowsSoft = 9,
        kCollectorKeywordSplitSpheres = 10,
        kCollectorKeywordShadowsNative = 11,
    };
    enum { kLightEventBeforeScreenspaceMask = 2, kLightEventAfterScreenspaceMask = 3 };
    const int kCollectorHideFlags = 61;

    // By instance ID: a material destroyed by other means is made again, not used freed.
    PPtr<Material> s_CollectMaterial;

    // This drops the reference without destroying the material; ReleaseScreenSpaceShadowMaterial
    // is the one that destroys it.
    void CleanupCollectMaterial(void*) { s_CollectMaterial = PPtr<Material>(); }
    RegisterRuntimeInitializeAndCleanup s_CollectMaterialCallbacks(nullptr, &CleanupCollectMaterial);

    // Made once; it follows the mapper when the shader asset it was made from is replaced.
    Material* GetCollectMaterial()
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-PrePassCollectShadows") : nullptr;
        if (shader == nullptr)
            return nullptr;
        // The stored reference is passed along with the current shader, so the lookup of the
        // shader has to come first on every call.
        return Material::GetHiddenMaterialForShader(s_CollectMaterial, *shader, kCollectorHideFlags);
    }

    bool StableFit()
    {
        return GetCurrentShadowProjection() == 1;
    }

    // The sub-shader tagged for a 5x5 percentage-closer filter, for soft shadows.
    int CollectorSubShader(const Material& material, int shadowType)
    {
        // Sub-shader 0 is the answer for hard shadows, for soft shadows switched off and for a
        // shader level of 29 or less; it is also the fallback when the tag search below finds
        // nothing.
        if (shadowType != kShadowSoft || !GetSoftShadowsEnabled() || gGraphicsCaps.shaderCaps <= 29)
            return 0;
        const Shader* shader = material.GetShader();
        const Techne::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            return 0;
        const int tag = shadertag::GetShaderTagID("ShadowmapFilter");
        const int value = shadertag::GetShaderTagID("PCF_5x5");
        for (size_t i = 0; i < parsed->m_SubShaders.size(); ++i)
        {
            const ShaderTagMap& tags = parsed->m_SubShaders[i]->m_Tags;
            const ShaderTagMap::const_iterator it = tags.find(tag);
            if (it != tags.end() && it->second == value)
                return int(i);
        }
        return 0;
    }

    const Techne::FastPropertyName& ShadowMapTextureName()
    {
        // A local static is built at the first call, so the name is not created during static
        // initialisation.
        static const Techne::FastPropertyName s_Name("_ShadowMapTexture");
        return s_Name;
    }
}

RenderTexture* ComputeScreenSpaceShadowMap(Camera& camera, const Light& light, RenderTexture* shadowMap, int shadowType,
                                           Techne::ShaderPassContext& passContext)
{
    RenderBufferManager* poolPtr = GetRenderBufferManagerPtr();
    if (poolPtr == nullptr)
        return nullptr;
    RenderBufferManager& pool = *poolPtr;
    const bool stereo = camera.GetStereoEnabled();
    Material* material = GetCollectMaterial();
    // A missing material skips the request for a buffer, so the one null test below covers both
    // failures.
    RenderTexture* screen = material != nullptr ? pool.GetTempBuffer(-1, -1, 0, 0, 0, kRTReadWriteLinear, 1) : nullptr;
    if (screen == nullptr)
    {
        // In stereo the map stays with the caller on this path too, just as it does after a
        // successful draw.
        if (!stereo && shadowMap != nullptr)
            pool.ReleaseTempBuffer(shadowMap);
        return nullptr;
    }
    const ShadowMapDeviceCaps caps = GetShadowMapDeviceCaps();
    ShaderKeywordSet& keywords = passContext.keywords;
    for (int keyword = kCollectorKeywordShadowsOff; keyword <= kCollectorKeywordShadowsNative; ++keyword)
        keywords.Disable(keyword);
    // Kept in a variable because the receivers need the same choice after the keywords have been
    // cleared again.
    const bool splitSpheres = StableFit() && shadowType != kShadowNone;
    if (splitSpheres)
        keywords.Enable(kCollectorKeywordSplitSpheres);
    keywords.Enable(kCollectorKeywordShadowsDepth);
    if (caps.nativeShadowMaps)
        keywords.Enable(kCollectorKeywordShadowsNative);

    screen->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(screen, 0, -1);
    // If the material's pass cannot be set, no quad is drawn and this clear colour is what the
    // returned texture holds.
    GraphicsHelper::Clear(1, ColorRGBAf(1, 0, 1, 0), 1.0f, 0, passContext);

    GfxDevice& device = GetGfxDevice();
    {
        DeviceMVPMatricesState savedMatrices(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, true, device);
        material->SetTexture(ShadowMapTextureName(), shadowMap);
        Light& source = const_cast<Light&>(light);
        source.GetRenderEventsContext().ExecuteCommandBuffers(kLightEventBeforeScreenspaceMask, passContext, "", source.GetInstanceID());
        const ChannelAssigns* channels = material->SetPass(0, passContext, CollectorSubShader(*material, shadowType));
        if (channels != nullptr)
        {
            // Each corner carries the view-space ray to the far plane, depth along +z.
            const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
            // The corners are taken at the far distance and moved to view space, where the camera
            // looks along negative z; a point straight ahead at far 1000 has z -1000 and is passed
            // as +1000.
            const float farDistance = camera.GetProjectionFar();
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            device.ImmediateBegin(kPrimitiveQuads, channels);
            for (const float* corner : corners)
            {
                const Vector3f world = camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farDistance));
                const Vector3f view = worldToCamera.MultiplyPoint3(world);
                device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
                device.ImmediateNormal(view.x, view.y, -view.z);
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
        // The material outlives this call, so it must let go of the map before the map returns to
        // the pool and is handed to another user.
        material->SetTexture(ShadowMapTextureName(), nullptr);
    }
    if (!stereo)
        pool.ReleaseTempBuffer(shadowMap);

    // The collector's depth keywords must not reach the receivers, which read the screen texture
    // instead of the map.
    for (int keyword = kCollectorKeywordShadowsOff; keyword <= kCollectorKeywordShadowsNative; ++keyword)
        keywords.Disable(keyword);
    if (shadowType == kShadowSoft)
        keywords.Enable(kCollectorKeywordShadowsSoft);
    if (splitSpheres)
        keywords.Enable(kCollectorKeywordSplitSpheres);
    keywords.Enable(kCollectorKeywordShadowsScreen);
    // Native comparison stays on for receivers just where the device has native maps but does not
    // collect in screen space.
    if (caps.nativeShadowMaps && !caps.screenSpaceCollection)
        keywords.Enable(kCollectorKeywordShadowsNative);
    const_cast<Light&>(light).GetRenderEventsContext().ExecuteCommandBuffers(kLightEventAfterScreenspaceMask, passContext, "", light.GetInstanceID());
    return screen;
}

void ReleaseScreenSpaceShadowMaterial()
{
    // Looking the ID up gives null for a material that is already gone, so a second call destroys
    // nothing.
    if (Object* material = Object::IDToPointer(s_CollectMaterial.GetInstanceID()))
        DestroySingleObject(material);
    s_CollectMaterial = PPtr<Material>();
}
