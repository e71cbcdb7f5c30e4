// One camera's frame: culling into its results, the render set-up on the device, the
// render loop, the post-render steps and the clean-up; the decisions that fix how it
// renders, and its clearing.

#include <chrono>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTextureSurfacesDestroyed.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/ProbeRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderLoops/RenderLoopDispatch.h"
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderingUtilities.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowMapCache.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include <new>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightCullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/CommandBuffer/RenderEventsContext.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/ICameraScriptEvents.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Single bits that combine by OR: 6 is depth plus stencil (2 + 4) and 7 is all three.
    // ClearNoSkybox relies on this when it masks a clear down to its colour bit.
    enum { kGfxClearColor = 1, kGfxClearDepth = 2, kGfxClearStencil = 4, kGfxClearAll = 7, kGfxClearDepthStencil = 6 };

    // The current quality level's sample setting, or 0 when there is no settings object or it
    // holds no levels. The count is tested before GetCurrent so that an empty list is not read.
    int QualityAntiAliasing()
    {
        QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent().antiAliasing : 0;
    }

    // A setting of 0 or 1 counts as no multisampling here, and so does any setting on a device
    // without the capability.
    bool MultisamplingInEffect()
    {
        return gGraphicsCaps.hasMultiSample && QualityAntiAliasing() >= 2;
    }

    // With column-major storage these two are the x and y terms of the depth row. They are zero in
    // a plain perspective or orthographic matrix and non-zero when the near plane is tilted, which
    // makes depth depend on x and y. The comparison is exact, with no tolerance.
    bool HasObliqueProjection(const Matrix4x4f& projection)
    {
        return projection.m_Data[2] != 0.0f || projection.m_Data[6] != 0.0f;
    }

    // The sRGB decoding curve for one channel; for example 0.5 gives (0.555 / 1.055) ^ 2.4, about
    // 0.214. Negative input takes the linear branch, so pow does not get a negative base.
    float SRGBToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        // From 1 upwards a plain 2.2 power takes over. Both curves give 1 at 1, so there is no
        // jump, and a bright 2.0 becomes about 4.59.
        return std::pow(c, 2.2f);
    }

    void SendCameraMessage(Camera& camera, const MessageIdentifier& message)
    {
        MessageData data;
        camera.GetGameObject().SendMessageAny(message, data);
    }

    // Whether the camera's message or the scripts' camera event has anyone to run.
    bool CameraScriptsListen(Camera& camera, const MessageIdentifier& message)
    {
        // Asks about the same two routes that TellCameraScripts uses. Render waits for its jobs on
        // the strength of this answer, so a route added there has to be added here too.
        return camera.GetGameObject().WillHandleMessage(message) || CameraScriptEventsCanFire();
    }

    // The camera's message, then the scripts' camera event. Either may destroy the camera at
    // once, so it is found again by its ID after each: false when it is gone (and freed).
    bool TellCameraScripts(Camera& camera, const MessageIdentifier& message, CameraScriptEvent event)
    {
        // The ID is read before the message goes out, because afterwards the reference may point
        // at freed memory. For the same reason the event below fires only once the lookup has
        // succeeded.
        const int instanceID = camera.GetInstanceID();
        SendCameraMessage(camera, message);
        if (Object::IDToPointer(instanceID) == nullptr)
            return false;
        FireCameraScriptEvent(event, camera);
        return Object::IDToPointer(instanceID) != nullptr;
    }

    // Called from both the normal clean-up and the destroyed-camera path. Results without light
    // data have nothing to release, and the const_cast is needed because the active lights are
    // held as const pointers.
    void ReleaseLightsTempRTs(CullResults& results)
    {
        if (results.lights == nullptr)
            return;
        for (const ActiveLight& active : results.lights->activeLights.lights)
            const_cast<Light*>(active.light)->GetRenderEventsContext().ReleaseTempRTs();
    }

    // A camera destroyed by a script during its own render: its own temporaries went with it,
    // what the render took from the results and the lights is let go here.
    void EndRenderOfDestroyedCamera(CullResults& results)
    {
        // Jobs that still use the results are waited for before anything is released. Neither step
        // touches the camera, which is already freed at this point.
        SyncFenceCullResults(results);
        ReleaseLightsTempRTs(results);
    }
}

// ---- decisions ----

RenderingPath Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    // The camera defers to the player settings here; without a settings object it becomes forward.
    if (path == kRenderPathUsePlayerSettings)
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->GetRenderingPathRuntime() : kRenderPathForward;
    }
    // Only the two deferred paths have requirements to check, so any other value goes back
    // unchanged.
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return static_cast<RenderingPath>(path);
    // Either deferred path drops to forward when the device lacks its loop, the camera is
    // orthographic or render textures are disabled. HDR, anti-aliasing and off-screen decisions
    // all ask this method, so they follow the fallback and not the raw setting.
    if ((path == kRenderPathPrePass && !gGraphicsCaps.hasPrePassRenderLoop) ||
        (path == kRenderPathDeferred && !gGraphicsCaps.hasDeferredRenderLoop) || m_Orthographic || !RenderTexture::IsEnabled())
        return kRenderPathForward;
    if (HasObliqueProjection(GetProjectionMatrix()))
        return kRenderPathForward;
    return static_cast<RenderingPath>(path);
}

// The loop is created on first use. Code that must not create one as a side effect tests
// m_RenderLoop directly, as CalculateNeedsToRenderIntoRT and RemoveImageFilter do.
RenderLoop& Camera::GetRenderLoop()
{
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    return *m_RenderLoop;
}

// Frees what the camera owns for rendering. Each pointer is set to null after its object goes, so
// nothing stale remains and GetRenderLoop would build a new loop if asked again.
void Camera::ThreadedCleanup()
{
    if (m_IntermediateRenderers != nullptr)
        ORLIM_DELETE(m_IntermediateRenderers, GetMemoryLabel());
    m_IntermediateRenderers = nullptr;
    DeleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
    DestroyShadowMapCache(m_ShadowCache);
    m_ShadowCache = nullptr;
}

// The helpers the render paths make once per process are freed with the camera class
// (the engine's object clean-up may have taken them already).
void Camera::CleanupClass()
{
    // The callback is removed first, so surfaces destroyed during the releases below no longer
    // call through it.
    SetRenderTextureSurfacesDestroyedFunc(nullptr);
    ImageFilters::ReleaseBlitCopyMaterial();
    ReleaseProbeRendererMaterials();
    ReleaseScreenSpaceShadowMaterial();
    CleanupPrepassRenderLoop();
    CleanupDeferredRenderLoop();
    ReleaseCombineDepthNormalsMaterial();
    CleanupFlareManager();
}

// The camera's wish for HDR is granted only if the device, the rendering path and the
// anti-aliasing setting allow it. SetupRender stores the answer in m_UsingHDR for the frame.
bool Camera::CalculateUsingHDR() const
{
    if (!m_HDR)
        return false;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !gGraphicsCaps.supportsRenderTextureFormat[device->GetDefaultHDRRTFormat()])
        return false;
    const RenderingPath path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // Outside the deferred paths any anti-aliasing setting rules HDR out. With a setting of 4, a
    // forward camera gets false here, while a deferred one goes on to the target check below.
    if (QualityAntiAliasing() != 0 && !deferred)
        return false;
    // Deferred shading with HDR needs mixed bit-depth targets.
    return path != kRenderPathDeferred || gGraphicsCaps.hasMixedBitDepthMRTs;
}

// The three conditions are tested independently, so one call can log several warnings. Whether the
// camera asks for HDR at all is not tested here.
void Camera::DisplayHDRWarnings() const
{
    const RenderingPath path = CalculateRenderingPath();
    if (QualityAntiAliasing() > 0 && path == kRenderPathForward)
        WarningStringWithInstanceID("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR buffers. Disable Antialiasing in the Quality settings if you want to use HDR.", GetInstanceID());
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device != nullptr && !gGraphicsCaps.supportsRenderTextureFormat[device->GetDefaultHDRRTFormat()])
        WarningStringWithInstanceID("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.", GetInstanceID());
    if (path == kRenderPathDeferred && !gGraphicsCaps.hasMixedBitDepthMRTs)
        WarningStringWithInstanceID("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available on this platform. This camera will render without HDR buffers.", GetInstanceID());
}

// Tells SetupRender whether the picture has to go through an intermediate texture. Both deferred
// paths need one whatever the other settings are.
bool Camera::CalculateNeedsToRenderIntoRT() const
{
    const RenderingPath path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    // Outside the deferred paths, multisampling is decided before image filters: a forward camera
    // at 4 samples returns false even if it has filters.
    if (MultisamplingInEffect())
        return false;
    // A camera without a render loop cannot have filters yet, so the null test gives the right
    // answer without creating a loop.
    return m_RenderLoop != nullptr && GetRenderLoopImageFilters(*m_RenderLoop).HasImageFilters();
}

// The sample count handed to the image filters' Prepare, where 1 means a single sample. Only a
// camera with a target texture, on a device with multisampling and outside the deferred paths,
// takes the texture's own count.
int Camera::CalculateAntiAliasingForRT() const
{
    RenderTexture* target = GetTargetTexture();
    const RenderingPath path = CalculateRenderingPath();
    if (target == nullptr || !gGraphicsCaps.hasMultiSample || path == kRenderPathPrePass || path == kRenderPathDeferred)
        return 1;
    return target->GetAntiAliasing();
}

// True means the camera draws straight onto the screen, and SetupRender then skips the image
// filters' textures. A forced intermediate texture, a target texture or a first colour buffer that
// is not the back buffer each rule this out.
bool Camera::GetUsesScreenForCompositing(bool forceIntoRT) const
{
    if (forceIntoRT || GetTargetTexture() != nullptr)
        return false;
    const RenderSurfaceHandle first = m_TargetColorBuffers[0];
    if (!first.IsValid() || !first.object->backBuffer)
        return false;
    if (MultisamplingInEffect())
        return true;
    // Modes 1 and 2 replace the whole picture, so they can be drawn elsewhere and copied over.
    // Modes 3 and 4 keep the colour already on the screen and have to draw on top of it.
    return m_ClearFlags != 1 && m_ClearFlags != 2;
}

// A camera with a target texture counts as stereo only while a stereo render is under way;
// otherwise the VR device decides. CleanupAfterRendering uses this to choose whether the shadow
// maps are cleared.
bool Camera::GetStereoEnabled() const
{
    if (GetTargetTexture() != nullptr && !m_IsRenderingStereo)
        return false;
    // No stereoscopic screen drives this player; a VR device may.
    IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->GetEnabled();
}

// A tilted near plane switches shadows off for this camera, by the same test that sends the
// deferred paths back to forward.
bool Camera::CalculateCanDoShadows() const
{
    return ShouldUseShadows(true) && !HasObliqueProjection(GetProjectionMatrix());
}

// Shadows never reach past the far plane: a quality distance of 150 gives 150 with a far plane at
// 1000, but 50 with one at 50. Without quality levels the distance is 0.
float Camera::CalculateShadowDistance() const
{
    QualitySettings* quality = GetQualitySettingsPtr();
    const float distance = quality != nullptr && quality->GetQualitySettingsCount() > 0 ? quality->GetCurrent().shadowDistance : 0.0f;
    return std::min(m_FarClip, distance);
}

// The camera's own Skybox component comes first. If it is absent, disabled or has no material, the
// scene's render settings decide, and the result may still be null, so callers test it.
Orlim::Material* Camera::GetSkyboxMaterial() const
{
    Skybox* skybox = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Skybox>() : nullptr;
    if (skybox != nullptr && skybox->GetEnabled())
        if (Orlim::Material* material = skybox->GetMaterial())
            return material;
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? static_cast<Orlim::Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

// ---- clearing ----

void Camera::ClearFramebuffer(uint32_t mask, const ColorRGBAf& color, const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    RectInt pixels = RectfToRectInt(rect);
    FlipScreenRectIfNeeded(device, pixels);
    // The scissor confines the clear to this camera's rectangle, so other cameras' parts of a
    // shared target survive. It is set after the flip, in the device's own orientation, and
    // switched off again straight after the clear.
    device.SetScissorRect(pixels);
    GraphicsHelper::Clear(mask, color, 1.0f, 0, *Techne::g_SharedPassContext);
    device.DisableScissor();
    GfxDeviceStats& stats = device.GetFrameStats();
    // This is CPU time spent issuing the clear, in nanoseconds, added to the frame's total so that
    // several clears accumulate.
    if (stats.IsGatheringStats())
        stats.GetClientStats().clearTime += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void Camera::ClearNoSkybox(bool noDepth)
{
    uint32_t mask;
    switch (m_ClearFlags)
    {
        case 3: mask = kGfxClearDepthStencil; break;
        case 4: mask = 0; break;
        default: mask = kGfxClearAll; break;
    }
    // Keeps at most the colour bit. Mode 3 holds only depth and stencil, so 6 & 1 is 0 and the
    // method returns below without touching the device.
    if (noDepth)
        mask &= kGfxClearColor;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    // In colour space 1, which SetupRender treats as the non-gamma one, the background is
    // converted before clearing. Alpha is left as it is, since it holds no colour.
    if (GetActiveColorSpace() == 1)
    {
        color.r = SRGBToLinear(color.r);
        color.g = SRGBToLinear(color.g);
        color.b = SRGBToLinear(color.b);
    }
    ClearFramebuffer(mask, color, GetRenderRectangle());
}

void Camera::Clear()
{
    Orlim::Material* skybox = GetSkyboxMaterial();
    uint32_t mask;
    switch (m_ClearFlags)
    {
        // A skybox will cover the colour, so clearing depth and stencil is enough unless the
        // device prefers full clears. With no skybox material the background colour has to fill
        // the picture, so everything is cleared.
        case 1: mask = skybox != nullptr && !gGraphicsCaps.prefersFullClearWithSkybox ? kGfxClearDepthStencil : kGfxClearAll; break;
        case 3: mask = kGfxClearDepthStencil; break;
        case 4: mask = 0; break;
        default: mask = kGfxClearAll; break;
    }
    if (mask != 0)
        ClearFramebuffer(mask, m_BackGroundColor, GetRenderRectangle());
    // The skybox is drawn after the clear, which would otherwise wipe it or leave it to be tested
    // against old depth.
    if (m_ClearFlags == 1 && skybox != nullptr)
        RenderSkybox();
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != 1)
        return;
    Orlim::Material* skybox = GetSkyboxMaterial();
    if (skybox == nullptr)
        return;
    // The command buffers around the skybox run only when one is really drawn: a different clear
    // mode or a null material returns before them.
    ExecuteCommandBuffers(kCameraEventBeforeSkybox, *Techne::g_SharedPassContext);
    Skybox::RenderSkybox(skybox, *this);
    ExecuteCommandBuffers(kCameraEventAfterSkybox, *Techne::g_SharedPassContext);
}

// Draws a given camera's skybox into whatever target is bound, whatever that camera's clear mode.
// The view and projection set here stay on the device afterwards, so a caller that needs its own
// matrices has to set them again.
void Camera::ClearWithSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr)
        return;
    Orlim::Material* skybox = camera->GetSkyboxMaterial();
    if (skybox == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(camera->GetSkyboxProjectionMatrix(camera->GetNear()));
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    // Comes after both matrices are set, as in RestoreRenderState, so that the clipping properties
    // match them.
    SetClippingPlaneShaderProps(device);
    if (clearDepth)
        GraphicsHelper::Clear(kGfxClearDepthStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, *Techne::g_SharedPassContext);
    Skybox::RenderSkybox(skybox, *camera);
}

// ---- culling ----

void Camera::SetupShadowCullData(ShadowCullData& data) const
{
    ::SetupShadowCullData(*this, GetPosition(), nullptr, nullptr, data);
}

// The ordinary cull carries no force flag, so CustomCull refuses an inactive or disabled camera.
// Occlusion is requested only if the camera has it switched on.
void Camera::Cull(CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(parameters, results);
}

// Culling for an explicit render request: the force flag lets a disabled camera through. A null
// replacement shader is allowed, and CustomCull then falls back to the camera's own one.
void Camera::StandaloneCull(Shader* replacementShader, const std::string& replacementTag, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    // -1 stands for no tag, so that an empty name is not looked up as if it were one.
    parameters.replacementTagID = replacementTag.empty() ? -1 : shadertag::GetShaderTagID(replacementTag.c_str());
    parameters.cullFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(parameters, results);
}

void Camera::CalculateLODData(SceneCullingParameters& scp, CullResults& results)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::CollectAllLODGroupManagers(this, managers, false);
    // One entry per manager, at the same index. A null manager leaves its default entry in place
    // instead of being dropped, so the later entries do not shift.
    results.lodDataArrays.resize_initialized(managers.size(), LODDataArray());
    LODCameraParameters camera;
    camera.isOrthographic = scp.isOrthographic != 0;
    camera.positionX = scp.lodPosition.x;
    camera.positionY = scp.lodPosition.y;
    camera.positionZ = scp.lodPosition.z;
    camera.fieldOfView = scp.lodFieldOfView;
    camera.orthoSize = scp.orthoSize;
    const TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    // Without a time manager the elapsed time is 0.
    const float frameTime = time != nullptr ? float(time->GetDeltaTime()) : 0.0f;
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (managers[i] == nullptr)
            continue;
        results.lodDataArrays[i] = managers[i]->CalculateLODDataArray(camera, this, frameTime);
        managers[i]->GarbageCollectCameraLODData();
    }
    // The parameters borrow this storage from the results, so the array must not be resized or
    // freed while culling still uses them.
    scp.lodDataArray = results.lodDataArrays.data();
}

// Fills the results' culling parameters from the scene, the camera and the request. The renderer
// lists are borrowed pointers into scene, camera and results storage, so anything that adds
// renderers has to happen before this call.
void Camera::PrepareSceneCullingParameters(const CameraCullingParameters& parameters, RenderingPath path, CullResults& results)
{
    RendererScene& scene = Orlim::GetRendererScene();
    SceneCullingParameters& scp = results.sceneCullParameters;
    // Null when occlusion was not asked for or the scene has no such data; the portal states
    // further down are then null as well.
    const void* occlusion = (parameters.cullFlags & kCullFlagOcclusionCull) ? scene.GetUmbraTome() : nullptr;
    scp.renderers[kStaticRenderers] = {scene.GetStaticBoundingBoxes(), scene.GetStaticSceneNodes(), uint64_t(scene.GetStaticObjectCount())};
    scp.renderers[kDynamicRenderers] = {scene.GetDynamicBoundingBoxes(), scene.GetDynamicSceneNodes(), uint64_t(scene.GetDynamicObjectCount())};
    IntermediateRenderers& shared = scene.GetIntermediateRenderers();
    scp.renderers[kSceneIntermediate] = {shared.GetBoundingBoxes(), shared.GetSceneNodes(), shared.GetRendererCount()};
    IntermediateRenderers& own = *m_IntermediateRenderers;
    scp.renderers[kCameraIntermediate] = {own.GetBoundingBoxes(), own.GetSceneNodes(), own.GetRendererCount()};
    // The terrains' per-tree renderers, drawn for this camera by its terrain pass.
    results.treeSceneNodes.clear();
    // Results can be reused, so last time's trees are removed before the terrains add theirs.
    results.treeBoundingBoxes.clear();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->CollectTreeRenderers(results.treeSceneNodes, results.treeBoundingBoxes);
    // The pointers are taken after collection has finished, because adding a tree could reallocate
    // the arrays and leave earlier pointers dangling.
    scp.renderers[kTreeRenderers] = {results.treeBoundingBoxes.data(), results.treeSceneNodes.data(), uint64_t(results.treeSceneNodes.size())};
    results.Init(static_cast<const Umbra::Tome*>(occlusion), scp.renderers);
    CalculateCullingParameters(scp);
    // Reads the LOD position, field of view and orthographic size from the parameters, so it
    // follows the call that computes them.
    CalculateLODData(scp, results);
    scp.occlusionData = occlusion;
    scp.portalGateStates = occlusion != nullptr ? scene.GetPortalGateStates() : nullptr;
    scp.cullLights = (parameters.cullFlags & kCullFlagNeedsLighting) != 0;
    scp.renderPath = path;
    // Forward rendering takes lightmapped objects' shadows from the lightmaps.
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    // Exclusion applies only on the forward path, and only if dual lightmaps are not in use there.
    // Having no lightmap settings counts as not using them.
    scp.excludeLightmappedShadowCasters = path == kRenderPathForward && (lightmaps == nullptr || !lightmaps->GetUseDualLightmapsInForward());
    scp.postCullCallback = parameters.postCullCallback;
    scp.postCullUserData = parameters.postCullUserData;
}

void Camera::CustomCull(const CameraCullingParameters& parameters, CullResults& results)
{
    // The parameters and results belong to one cull at a time, so a nested cull of the same camera
    // is refused with an error and its results are not filled.
    if (m_IsCulling)
    {
        ErrorStringWithInstanceID("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    // Destroyed by its OnPreCull: nothing is culled and the results stay invalid.
    if (!TellCameraScripts(*this, kPreCull, kCameraScriptOnPreCull))
        return;
    // Tested after the scripts have run, since OnPreCull may have switched the camera on or off.
    // The force flag used by StandaloneCull skips the test.
    if (!(IsActive() && GetEnabled()) && (parameters.cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;
    m_IsCulling = true;
    // Terrains queue their patches as this camera's one-frame renderers, so they must
    // come before the camera's lists are handed to culling.
    if (m_CullingMask != 0)
        if (ITerrainManager* terrains = GetITerrainManager())
        {
            GetRenderManager().SetCurrentCamera(this);
            terrains->CullAllTerrains(int(m_CullingMask));
        }
    // Bounds must be current before the next call hands the bounding-box arrays to culling; stale
    // boxes would cull objects by where they used to be.
    Orlim::GetRendererScene().RecalculateDirtyBounds();
    PrepareSceneCullingParameters(parameters, CalculateRenderingPath(), results);
    // A replacement shader passed by the caller wins over the one stored on the camera. With
    // neither, the results keep no replacement, and Render later takes that as leave to draw
    // flares and object callbacks.
    if (parameters.replacementShader != nullptr)
    {
        results.shaderReplaceData.replacementShader = parameters.replacementShader;
        results.shaderReplaceData.replacementTagID = parameters.replacementTagID;
    }
    else if (Shader* replacement = m_ReplacementShader)
    {
        results.shaderReplaceData.replacementShader = replacement;
        results.shaderReplaceData.replacementTagID = m_ReplacementTag.empty() ? -1 : shadertag::GetShaderTagID(m_ReplacementTag.c_str());
    }
    if (parameters.cullFlags & kCullFlagNeedsLighting)
    {
        // Raw temporary memory with the object constructed in place; the results keep the pointer.
        // It is set up after the replacement data and culling parameters because it is given their
        // addresses.
        void* memory = ORLIM_MALLOC(kMemTempAlloc, sizeof(ShadowCullData));
        ShadowCullData* shadow = new (memory) ShadowCullData();
        ::SetupShadowCullData(*this, GetPosition(), &results.shaderReplaceData, &results.sceneCullParameters, *shadow);
        results.shadowCullData = shadow;
    }
    CullScene(results.sceneCullParameters, results);
    // Set only once culling has run to its end. Each early return above leaves it untouched, and
    // Render does nothing with results that are not valid.
    results.isValid = true;
    m_IsCulling = false;
}

// ---- rendering ----

void SelectMainDisplay()
{
    // Until another display is active the main one is the only target: nothing to switch.
    for (int index = 1; index < OrlimDisplayManager_DisplayCount(); ++index)
        if (OrlimDisplayManager_DisplayActive(index))
        {
            GetGfxDevice().SetDisplayTarget(0);
            return;
        }
}

// Display 0 goes through SelectMainDisplay, which switches back only if another display is active.
// A display index with no device behind it leaves the current target as it is.
void HandleSecondaryDisplay(const Camera& camera)
{
    const int display = static_cast<int>(camera.GetTargetDisplay());
    if (display == 0)
        SelectMainDisplay();
    else if (OrlimDisplayManager_GetDisplayDeviceAt(display) != nullptr)
        GetGfxDevice().SetDisplayTarget(static_cast<unsigned>(display));
}

// Binds the current target and returns true only when that is the screen's back buffer, which
// SetupRender needs to choose the viewport.
bool Camera::ApplyRenderTexture()
{
    // The texture may have lost its surfaces, so it is created again before binding. If that
    // yields null, the camera's own target buffers are used below.
    m_CurrentTargetTexture = RenderTexture::EnsureRenderTextureIsCreated(m_CurrentTargetTexture);
    if (m_CurrentTargetTexture != nullptr)
    {
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1, 1);
        return false;
    }
    RetakeReleasedTargetBuffers();
    // A released origin that could not be created again is not bound: the screen's buffers are.
    RenderTexture* origin = m_ReleasedTargetColorSlot < 0 ? m_TargetBuffersOriginatedFrom : nullptr;
    RenderTexture::SetActive(m_TargetColorBufferCount, m_TargetColorBuffers, m_TargetDepthBuffer, origin, 0, -1, 1);
    m_CurrentTargetTexture = origin;
    return m_TargetColorBuffers[0].IsValid() && m_TargetColorBuffers[0].object->backBuffer;
}

// Prepares device and shader state for this camera. The flags decide how much is done: with 0, as
// RestoreRenderState passes, the filters are not prepared and no target is bound, but keywords,
// matrices and shader properties are still set.
void Camera::SetupRender(Techne::ShaderPassContext& passContext, int flags)
{
    GfxDevice& device = GetGfxDevice();
    m_UsingHDR = CalculateUsingHDR();
    // The keyword is skipped while its index is negative. Otherwise it is set or cleared
    // explicitly, because the shared pass context still holds the previous camera's choice.
    if (kKeywordHDRDeferredOn >= 0)
    {
        if (m_UsingHDR)
            passContext.keywords.Enable(kKeywordHDRDeferredOn);
        else
            passContext.keywords.Disable(kKeywordHDRDeferredOn);
    }
    if (kKeywordGammaColorspace >= 0)
    {
        if (GetActiveColorSpace() != 1)
            passContext.keywords.Enable(kKeywordGammaColorspace);
        else
            passContext.keywords.Disable(kKeywordGammaColorspace);
    }

    // Must come before the compositing test, which looks at the first colour buffer to see whether
    // it is the screen.
    RetakeReleasedTargetBuffers();
    const bool needsRT = CalculateNeedsToRenderIntoRT();
    ImageFilters& filters = GetRenderLoopImageFilters(GetRenderLoop());
    if (flags & kRenderFlagPrepareImageFilters)
        filters.Prepare(needsRT, m_UsingHDR, CalculateAntiAliasingForRT());
    m_CurrentTargetTexture = nullptr;
    if (!GetUsesScreenForCompositing(needsRT))
    {
        if (flags & kRenderFlagSetRenderTargetFinal)
            m_CurrentTargetTexture = filters.GetTargetFinal();
        else
        {
            m_CurrentTargetTexture = filters.GetTargetBeforeOpaque();
            // A camera that keeps what is there draws on a copy of its target's picture.
            RenderTexture* target = GetTargetTexture();
            if (m_CurrentTargetTexture != nullptr && target != nullptr && (m_ClearFlags == 3 || m_ClearFlags == 4))
                ImageFilters::Blit(target, m_CurrentTargetTexture);
        }
    }
    // Reached with null when the camera composites on the screen or the filters have no texture
    // for it. A null target texture then makes ApplyRenderTexture bind the camera's buffers.
    if (m_CurrentTargetTexture == nullptr)
        m_CurrentTargetTexture = GetTargetTexture();
    const RectInt pixelRect = RectfToRectInt(GetCameraRect(false));
    GetRenderManager().SetCurrentCameraPixelRect(pixelRect);

    if (flags & kRenderFlagSetRenderTarget)
    {
        HandleSecondaryDisplay(*this);
        const bool backBuffer = ApplyRenderTexture();
        if (m_TargetDisplay == 0)
        {
            // On the back buffer the camera occupies its pixel rectangle within the screen; in a
            // texture it uses its render rectangle instead. Cameras on other displays do not get
            // their viewport from here.
            RectInt viewport = backBuffer ? pixelRect : RectfToRectInt(GetRenderRectangle());
            FlipScreenRectIfNeeded(device, viewport);
            device.SetViewport(viewport);
        }
    }
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix());
    // Comes last, once the target, viewport and matrices of this camera are in place.
    SetCameraShaderProps(passContext);
}

// Null is a valid argument: ApplyRenderTexture then binds the camera's own buffers and may replace
// m_CurrentTargetTexture with the texture they came from.
void Camera::ActivateCurrentTargetTexture(RenderTexture* texture)
{
    m_CurrentTargetTexture = texture;
    ApplyRenderTexture();
}

namespace
{
    // The render function of every script's filter: the script's OnRenderImage.
    void RenderScriptImageFilter(Object* script, RenderTexture* source, RenderTexture* destination)
    {
        if (script != nullptr)
            InvokeScriptRenderImage(*script, source, destination);
    }

    // Both objects arrive as plain Objects, so the type is checked before the casts and anything
    // but a camera is ignored. Adding and removing build the filter from the same fields, so the
    // two descriptions agree for the same arguments.
    void ChangeScriptImageFilter(Object& camera, Object& script, bool transformsToLDR, bool afterOpaque, bool add)
    {
        if (!camera.Is<Camera>())
            return;
        ImageFilter filter;
        filter.owner = &script;
        filter.render = &RenderScriptImageFilter;
        filter.transformsToLDR = transformsToLDR;
        filter.afterOpaque = afterOpaque;
        if (add)
            static_cast<Camera&>(camera).AddImageFilter(filter);
        else
            static_cast<Camera&>(camera).RemoveImageFilter(filter);
    }

    // The constructor of this static object registers the function during static initialisation,
    // so no explicit set-up call is needed.
    struct ScriptImageFilterRegistration
    {
        ScriptImageFilterRegistration() { SetScriptImageFilterFunction(&ChangeScriptImageFilter); }
    } s_ScriptImageFilterRegistration;
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    GetRenderLoopImageFilters(GetRenderLoop()).AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    // Without a render loop no filter was ever added, so there is nothing to remove and no reason
    // to create one.
    if (m_RenderLoop != nullptr)
        GetRenderLoopImageFilters(*m_RenderLoop).RemoveImageFilter(filter);
}

void Camera::StandaloneSetup(Techne::ShaderPassContext& passContext)
{
    GetRenderManager().SetCurrentCamera(this);
    // The prepare flag is left out, so the target, matrices and shader properties are set without
    // preparing the image filters for a full render.
    SetupRender(passContext, kRenderFlagStandalone | kRenderFlagSetRenderTarget);
}

void Camera::DoRenderPostLayers()
{
    FlareLayer* flares = QueryComponent<FlareLayer>();
    if (flares != nullptr && flares->GetEnabled())
        GetFlareManager().RenderFlares();
    // Kept last because these callbacks run scripts that may destroy the camera. No member is
    // touched afterwards, and Render looks the camera up again by its ID.
    GetRenderManager().InvokeOnRenderObjectCallbacks();
}

void Camera::DoRenderGUILayer()
{
    GUILayer* layer = QueryComponent<GUILayer>();
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer();
}

// Returns false only when the camera was destroyed along the way; a camera that is not valid to
// render is still alive and returns true.
bool Camera::DoRender(CullResults& results, int flags)
{
    if (!IsValidToRender())
        return true;
    // The path is the one stored at culling time, not a new calculation, because a setting changed
    // since then would no longer fit the results. The && also keeps the OnPostRender call away
    // from a camera that the loop has lost.
    const bool alive = DoRenderLoop(GetRenderLoop(), static_cast<RenderingPath>(results.sceneCullParameters.renderPath), results, m_ShadowCache, false) &&
                       ((flags & kRenderFlagNoScriptMessages) != 0 || TellCameraScripts(*this, kPostRender, kCameraScriptOnPostRender));
    // The GI debug overlays: inside the camera's picture, under its image effects and GUI.
    if (alive && ((flags & kRenderFlagStandalone) != 0 || GetEnabled()))
        GlobalCallbacks::Get().afterCameraRenderLoop.Invoke(*this);
    // This and the next line touch no camera member, so they run even when the camera is gone and
    // leave the device state reset either way.
    GetGfxDevice().SetBackfaceMode(false);
    Shader::HandleShadersWithErrors();
    return alive;
}

void Camera::Render(CullResults& results, Techne::ShaderPassContext& passContext, int flags)
{
    if (!IsValidToRender() || !results.isValid)
        return;
    // A script called during the render may ask for the same camera again. That would overwrite
    // the target and filter state in use, so it is refused with a warning.
    if (m_IsRendering)
    {
        WarningStringWithInstanceID("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.", GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;
    const Vector3f position = GetPosition();
    TimeManager* time = static_cast<TimeManager*>(GetManagerFromContext(kTimeManagerSlot));
    // Distance moved since the last render times the inverse frame time: 2 units in a 0.02 second
    // frame give 2 * 50 = 100 units per second. Without a time manager the velocity is zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;
    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbacks::Get().beforeCameraRender.Invoke(*this);
    // Scripts called from here on may destroy the camera at once: its render ends there.
    const int instanceID = GetInstanceID();
    // The pass's shadow-caster and per-object light jobs still read the scene's nodes, which
    // OnPreRender may change (a renderer taken out of the scene moves another into its slot,
    // a layer changes): they finish first, when a script is there to run.
    const bool tellScripts = (flags & kRenderFlagNoScriptMessages) == 0;
    if (tellScripts && CameraScriptsListen(*this, kPreRender))
        SyncFenceCullResults(results);
    if (tellScripts && !TellCameraScripts(*this, kPreRender, kCameraScriptOnPreRender))
    {
        EndRenderOfDestroyedCamera(results);
        return;
    }

    UpdateDepthTextures(results);
    // Follows OnPreRender, so changes a script makes there to the target, clear mode or projection
    // still count for this frame.
    SetupRender(passContext, flags | kRenderFlagPrepareImageFilters);
    if (!DoRender(results, flags))
    {
        EndRenderOfDestroyedCamera(results);
        return;
    }
    const bool drawOverlays = (flags & kRenderFlagStandalone) != 0 || GetEnabled();
    // Flares and object callbacks are left out of replacement-shader renders. A camera disabled by
    // a script during the render also skips them, unless the render is standalone.
    if (drawOverlays && results.shaderReplaceData.replacementShader == nullptr)
    {
        // OnRenderObject.
        DoRenderPostLayers();
        if (Object::IDToPointer(instanceID) == nullptr)
        {
            EndRenderOfDestroyedCamera(results);
            return;
        }
    }
    if (drawOverlays)
    {
        // OnRenderImage.
        if (!RenderImageFilters(GetRenderLoop(), GetTargetTexture(), false) || Object::IDToPointer(instanceID) == nullptr)
        {
            EndRenderOfDestroyedCamera(results);
            return;
        }
    }
    // The filters may have left one of their own textures as the current one, so the camera's real
    // target is put back before the GUI and the last command buffers.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (drawOverlays)
    {
        if ((flags & kRenderFlagNoScriptMessages) == 0)
            DoRenderGUILayer();
        ExecuteCommandBuffers(kCameraEventAfterEverything, passContext);
        GlobalCallbacks::Get().afterCameraRender.Invoke(*this);
    }

    // The jobs still read renderer data, so they are waited for before the one-frame renderers are
    // cleared and the lights' temporaries released.
    SyncFenceCullResults(results);
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
        ClearIntermediateRenderers(0);
    CleanupAfterRendering(&results);
}

// Gives back what one frame borrowed: temporaries of lights and camera, depth textures, shadow
// maps and the loop's buffers. Null results are accepted and only skip the lights.
void Camera::CleanupAfterRendering(CullResults* results)
{
    if (results != nullptr)
        ReleaseLightsTempRTs(*results);
    m_RenderEvents->ReleaseTempRTs();
    CleanupDepthTextures();
    // A stereo pair shares its maps: RenderStereo clears them after the second eye.
    if (!GetStereoEnabled())
        ClearShadowMapCache(m_ShadowCache);
    if (m_RenderLoop != nullptr)
        CleanupAfterRenderLoop(*m_RenderLoop);
}

Texture* Camera::GetBuiltinRenderTexture(int type) const
{
    // Type 2 is whatever the camera is drawing into at this moment, so the answer changes during a
    // render. Other types are looked up in the render loop's temporary buffers.
    if (type == 2)
        return m_CurrentTargetTexture;
    return GetRenderLoopTempBuffer(m_RenderLoop, type);
}

void Camera::ExecuteCommandBuffers(RenderCameraEventType event, Techne::ShaderPassContext& passContext)
{
    m_RenderEvents->ExecuteCommandBuffers(event, passContext, "", GetInstanceID());
}

// Renders this camera on demand, outside the usual camera order: canvases are brought up to date,
// then come culling, rendering and, unless the flags decline it, the return of the previous device
// state.
void Camera::StandaloneRender(int flags, Shader* replacementShader, const std::string& replacementTag)
{
    GetRenderManager().UpdateAllRenderers();
    if (gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera != nullptr)
        gPlayerLoopCallbacks.AlignCanvasRectTransformWithCamera();
    if (gPlayerLoopCallbacks.WillRenderCanvases != nullptr)
    {
        // The canvases' script handlers may destroy this camera or the replacement shader.
        const int cameraID = GetInstanceID();
        // 0 marks that no replacement shader was given, so the check after the callback does not
        // mistake that for a destroyed one.
        const int shaderID = replacementShader != nullptr ? replacementShader->GetInstanceID() : 0;
        gPlayerLoopCallbacks.WillRenderCanvases();
        if (Object::IDToPointer(cameraID) == nullptr || (shaderID != 0 && Object::IDToPointer(shaderID) == nullptr))
            return;
    }
    GlobalCallbacks::Get().beforeStandaloneRender.Invoke(*this);
    CameraRenderOldState state;
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    if (restore)
        StoreRenderState(state);
    GetRenderManager().SetCurrentCamera(this);
    // An aspect ratio that was not set explicitly is recalculated before culling, since it shapes
    // the frustum.
    if (GetImplicitAspect())
        ResetAspect();
    CullResults results;
    const int instanceID = GetInstanceID();
    StandaloneCull(replacementShader, replacementTag, results);
    // Destroyed by its OnPreCull.
    if (Object::IDToPointer(instanceID) == nullptr)
    {
        // The destroyed camera is not touched here: the state lives in a local and restoring uses
        // free functions.
        if (restore)
            RestoreRenderState(state, *Techne::g_SharedPassContext);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Records whether this call opened the frame, so that EndFrame at the end is called only then
    // and a frame opened by someone else stays open.
    bool begun = false;
    if (!BeginFrameIfNoneIsOpen(device, begun))
        return;
    // A replacement shader turns off the pre-render, post-render and GUI steps, but OnPreCull has
    // already run in StandaloneCull by then. The caller's own flags are added on top.
    const int renderFlags = (replacementShader != nullptr ? kRenderFlagStandalone | kRenderFlagNoScriptMessages : kRenderFlagStandalone) | flags;
    Render(results, *Techne::g_SharedPassContext, renderFlags);
    // Render may have returned because a script destroyed this camera, so only locals and globals
    // are used from here on.
    if (restore)
        RestoreRenderState(state, *Techne::g_SharedPassContext);
    if (begun)
        device.EndFrame();
}

// Camera and texture are remembered by ID, not by pointer, because scripts run before the restore
// and may destroy either. An ID of 0 means there was none.
void StoreRenderState(CameraRenderOldState& state)
{
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    RenderTexture* active = RenderTexture::GetActive();
    state.activeRenderTexture = active != nullptr ? active->GetInstanceID() : 0;
    state.sRGBWrite = device.GetSRGBWrite();
    Camera* current = GetRenderManager().GetCurrentCamera();
    state.currentCamera = current != nullptr ? current->GetInstanceID() : 0;
    state.view = device.GetViewMatrix();
    state.world = device.GetWorldMatrix();
    state.projection = device.GetProjectionMatrix();
}

void RestoreRenderState(const CameraRenderOldState& state, Techne::ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    Object* object = Object::IDToPointer(state.currentCamera);
    // The class is checked as well as the pointer, so the cast is made only for an object that
    // really is a camera. Otherwise the current camera becomes null.
    Camera* camera = object != nullptr && object->IsDerivedFrom(Camera::kClassID) ? static_cast<Camera*>(object) : nullptr;
    GetRenderManager().SetCurrentCamera(camera);
    // Brings back the camera's keywords and shader properties. It also writes matrices, so it has
    // to run before the saved ones are put back below.
    if (camera != nullptr)
        camera->SetupRender(passContext, 0);
    Object* texture = Object::IDToPointer(state.activeRenderTexture);
    // A texture that was destroyed meanwhile, or was never set, restores as null.
    RenderTexture::SetActive(texture != nullptr && texture->IsDerivedFrom(RenderTexture::kClassID) ? static_cast<RenderTexture*>(texture) : nullptr);
    device.SetSRGBWrite(state.sRGBWrite);
    // Set after the render target, since binding a target may change the viewport.
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    // Last, because the clipping properties have to match the restored matrices and not the ones
    // SetupRender set.
    SetClippingPlaneShaderProps(device);
}
