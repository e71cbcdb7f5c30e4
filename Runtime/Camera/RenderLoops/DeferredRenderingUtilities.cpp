/*
 * Holds the building blocks of deferred rendering: the stencil bits for light culling masks, the
 * light volumes, pooled buffers, depth passes, and the sorted, batched base pass.
 * CalculateLightingLayers finds the layers some light leaves out, LightingLayers::Fill gives them
 * stencil bits, RenderDeferredBasePassObjects writes those bits with each object it draws, and
 * LightMask later yields the same bits for a light. Light volumes draw only after InitLightMeshes
 * has found their meshes. Meshes, the default cookie and the combine material are remembered
 * between frames by instance ID, so one that has been destroyed is noticed rather than used.
 */
#include "Runtime/Camera/RenderLoops/DeferredRenderingUtilities.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererProbeLookups.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleNode.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceObjects.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/IntShader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // RenderLightGeom passes its geometry constant straight to LightMesh as an index, so this
    // order has to match the kLightGeometry values.
    const char* const kLightMeshNames[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    int s_LightMeshes[3] = {0, 0, 0};
    // Looked up again in every run.
    void ResetLightMeshes(void*) { std::fill(s_LightMeshes, s_LightMeshes + 3, 0); }
    RegisterRuntimeInitializeAndCleanup s_LightMeshCallbacks(&ResetLightMeshes, nullptr);
    // Instance ID, with 0 meaning not found yet: AssignCookieToMaterial then asks the render
    // settings again.
    int s_DefaultSpotCookie = 0;
    // By instance ID: a material destroyed by other means is made again, not used freed.
    PPtr<Orlim::Material> s_CombineMaterial;
    const int kHideAndDontSave = 61;
    const int kDepthNone = 0, kDepth24 = 2;

    // Null when the ID no longer leads to an object or leads to something other than a mesh.
    // InitLightMeshes uses that to decide on a new lookup.
    Mesh* LightMesh(int which)
    {
        Object* object = PPtrDereference(s_LightMeshes[which]);
        return object != nullptr && object->GetClassID() == Mesh::GetClassIDStatic() ? static_cast<Mesh*>(object) : nullptr;
    }
}

// Hands out stencil bits 3, 2, 1 and 0 to the first four excluded layers, lowest layer first. With
// excludedLayers 0x120, layer 5 gets bit 3, layer 8 gets bit 2, and the other layers keep -1.
void LightingLayers::Fill(uint32_t excludedLayers)
{
    layerMask = excludedLayers;
    std::fill(lightingLayerIndex, lightingLayerIndex + 32, -1);
    lightingLayerCount = 0;
    int running = 3;
    for (int b = 0; b < 32; ++b)
    {
        if ((excludedLayers & (1u << b)) == 0)
            continue;
        // From the fifth excluded layer on, running is negative and must not be stored. The count
        // still rises, so it can exceed the number of bits handed out.
        if (lightingLayerCount <= 3)
            lightingLayerIndex[b] = running;
        ++lightingLayerCount;
        --running;
    }
}

// Relies on the main light being first in the list whenever hasMainLight is set. Only a
// directional light with shadows needs the depth of forward objects.
bool MainLightWantsDepth(const ActiveLights* lights)
{
    if (lights == nullptr || !lights->hasMainLight || lights->lights.empty())
        return false;
    const Light* main = lights->lights[0].light;
    return main != nullptr && main->GetType() == kLightDirectional && main->GetShadows() != kShadowNone;
}

// Returns the layers that at least one light leaves out. With masks 0xFFFFFFFF and 0xFFFFFEFF the
// common part is 0xFFFFFEFF and the result 0x100, which is layer 8. Without lights the result is
// 0.
uint32_t CalculateLightingLayers()
{
    uint32_t lit = 0xFFFFFFFFu;
    for (Light* light : GetLightManager())
    {
        const uint32_t mask = light->GetCullingMask();
        // A light that reaches no layer is passed over; taken literally, its mask would mark all
        // 32 layers and use up the few stencil bits.
        lit &= mask == 0 ? 0xFFFFFFFFu : mask;
    }
    return ~lit;
}

// Translates the layers this light leaves out into the stencil bits the base pass wrote for them.
// If layer 8 holds index 3, a light with mask 0xFFFFFEFF gets 1 << 3 = 8, the bit found on every
// pixel where a layer 8 object was drawn last by the base pass. Layers without a bit add nothing.
uint32_t LightMask(const Light& light, const LightingLayers& layers)
{
    const uint32_t culling = light.GetCullingMask();
    if (culling == 0xFFFFFFFFu)
        return 0;
    uint32_t mask = 0;
    for (int b = 0; b < 32; ++b)
        if ((culling & (1u << b)) == 0 && layers.lightingLayerIndex[b] != -1)
            mask |= 1u << layers.lightingLayerIndex[b];
    return mask;
}

// Can be called repeatedly: meshes still alive are kept, and those missing are looked up again, so
// a call made before the resources are ready does no lasting harm.
void InitLightMeshes()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    for (int i = 0; i < 3; ++i)
    {
        if (s_LightMeshes[i] != 0 && LightMesh(i) != nullptr)
            continue;
        // Cleared before the readiness check, so that the ID of a destroyed mesh does not linger
        // when no lookup is possible yet.
        s_LightMeshes[i] = 0;
        if (resources == nullptr || !AreResourcesInitialized())
            continue;
        Object* mesh = resources->GetResource(Mesh::GetClassIDStatic(), kLightMeshNames[i]);
        s_LightMeshes[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
    }
}

int GetLightMeshID(int which)
{
    return which >= 0 && which < 3 ? s_LightMeshes[which] : 0;
}

// Takes the rectangle in viewport units. Each corner carries as its normal the camera-space point
// beneath it at distance z, which interpolates to a view ray for every pixel.
void RenderFullScreenQuad(const RenderLoopContext& context, const ChannelAssigns* channels, float x0, float x1, float y0, float y1, float z)
{
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    const Camera& camera = *context.camera;
    // The corners run round the rectangle; a quad primitive given them crosswise would fold over
    // itself.
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = camera.ViewportToCameraPoint(Vector3f(corners[i][0], corners[i][1], z));
    LoadFullScreenOrthoMatrix(0.0f, camera.GetProjectionFar(), true, device);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateVertex(corners[i][0], corners[i][1], 0.0f);
    }
    device.ImmediateEnd();
}

// Only point and spot lights have a volume, and asQuad overrides even that. A point light with a
// screen height of 0.3 of the viewport gets the fine sphere, while one at exactly 0.25 still gets
// the coarse one.
int ChooseLightGeometry(const ActiveLight& active, bool asQuad)
{
    const int type = active.light->GetType();
    if (asQuad || (type != kLightPoint && type != kLightSpot))
        return kLightGeometryQuad;
    if (type == kLightSpot)
        return kLightGeometryPyramid;
    return active.screenRect.height > 0.25f ? kLightGeometryFineSphere : kLightGeometryCoarseSphere;
}

void RenderLightGeom(const RenderLoopContext& context, const ActiveLight& active, const Vector3f& lightPosition, const Matrix4x4f& lightMatrix,
                     bool asQuad, const ChannelAssigns* channels)
{
    const Light& light = *active.light;
    const int geometry = ChooseLightGeometry(active, asQuad);
    if (geometry == kLightGeometryQuad)
    {
        const Rectf& r = active.screenRect;
        // Slightly beyond the near plane, so the corner points do not fall exactly on it.
        RenderFullScreenQuad(context, channels, r.x, r.x + r.width, r.y, r.y + r.height, context.camera->GetNear() * 1.001f);
        return;
    }
    const float range = light.GetRange();
    Matrix4x4f matrix;
    if (geometry == kLightGeometryPyramid)
    {
        // Dividing by the cotangent multiplies by the tangent of the half angle, giving the cone's
        // radius at its far end. A 60 degree spot with range 10 has c = 1.732 and a radius of
        // about 5.77; at 90 degrees c is 1 and the radius equals the range.
        const float c = light.GetCotanHalfSpotAngle();
        Matrix4x4f scale;
        scale.SetScale(Vector3f(range / c, range / c, range));
        // The scale is on the right and so acts first, in the light's own axes, before the light
        // is turned and placed.
        MultiplyMatrices4x4REF(&lightMatrix, &scale, &matrix);
    }
    else
    {
        // A sphere looks the same from all sides, so the light's rotation is left out: position
        // plus range on the diagonal is enough.
        matrix.SetTranslate(lightPosition);
        matrix.Get(0, 0) = range;
        matrix.Get(1, 1) = range;
        matrix.Get(2, 2) = range;
    }
    // Without its volume the light adds nothing this frame.
    Mesh* mesh = LightMesh(geometry);
    if (mesh == nullptr)
        return;
    // The caller's channels serve the quad only. A volume binds its own position and normal.
    ChannelAssigns volumeChannels;
    volumeChannels.Bind(kShaderChannelVertex, kVertexCompVertex);
    volumeChannels.Bind(kShaderChannelNormal, kVertexCompNormal);
    DrawUtil::DrawMesh(volumeChannels, *mesh, matrix, -1);
}

// Tries the light's own cookie, then for spots the default one, then white. Other light types
// without a cookie return with the material's property untouched.
void AssignCookieToMaterial(const Light& light, Orlim::Material& material)
{
    static const Techne::FastPropertyName s_LightTexture0("_LightTexture0");
    if (Texture* cookie = light.GetCookie())
    {
        material.SetTexture(s_LightTexture0, cookie);
        return;
    }
    if (light.GetType() != kLightSpot)
        return;
    if (s_DefaultSpotCookie == 0)
    {
        RenderSettings* settings = GetRenderSettingsPtr();
        Texture2D* cookie = settings != nullptr ? settings->GetDefaultSpotCookie() : nullptr;
        s_DefaultSpotCookie = cookie != nullptr ? cookie->GetInstanceID() : 0;
    }
    // The remembered cookie may have been destroyed since; the lookup then fails and the spot
    // falls through to white.
    if (Object* cookie = PPtrDereference(s_DefaultSpotCookie))
    {
        material.SetTexture(s_LightTexture0, static_cast<Texture*>(cookie));
        return;
    }
    // Without a default cookie the spot keeps its plain cone: white lets all of it through,
    // where leaving the property alone would shape it by the last spot's cookie. A device
    // made after start-up has not generated the built-in textures yet.
    if (builtintex::GetWhiteTexture() == nullptr)
        builtintex::GenerateBuiltinTextures();
    material.SetTexture(s_LightTexture0, builtintex::GetWhiteTexture());
}

// Sets the shadow fade centre and the ambient colour on the device, but only returns the fade
// vector. Setting that is left to the caller, which may need a different value during its base
// pass.
Vector4f SetDeferredFrameConstants(const Camera& camera)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    Vector4f centerAndType, fade;
    float distance = 0.0f, range = 0.0f;
    // Distance and range are worked out here and consumed by the fade calculation, so the two
    // calls cannot be swapped.
    CalculateLightShadowCenterAndType(camera, centerAndType, distance, range);
    CalculateLightShadowFade(camera, 1.0f, distance, range, fade);
    builtins.SetVectorParam(kShaderVecShadowFadeCenterAndType, centerAndType);
    RenderSettings* settings = GetRenderSettingsPtr();
    ColorRGBAf ambient = settings != nullptr ? settings->GetFlatAmbientColor() : ColorRGBAf(0, 0, 0, 0);
    // Color space 1 is linear, and there the ambient colour has to be converted from gamma before
    // shaders use it.
    if (GetActiveColorSpace() == 1)
        ambient = GammaToLinearSpace(ambient);
    builtins.SetVectorParam(kShaderVecAmbient, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return fade;
}

// Null when there is no pool or the pool yields nothing, so callers have to check.
RenderTexture* GetDeferredTempBuffer(RenderLoop* loop, const char* name, int depthFormat, int colorFormat, unsigned flags, int readWrite,
                                     int slot)
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(-1, -1, depthFormat, colorFormat, flags, RenderTextureReadWrite(readWrite), 1)
                                             : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(0);
    texture->Create();
    // A negative slot skips registration with the render loop. RenderBasePassDepth and
    // CombineDepthNormalsTexture pass -1 and register the buffer themselves.
    if (slot >= 0)
        AddRenderLoopTempBuffer(loop, slot, texture);
    return texture;
}

// Acts only on the OpenGL family of renderers. Elsewhere, or when no buffer can be had, all three
// outputs keep the caller's values, so they must hold a usable default beforehand.
void ResolveDepthIntoTextureIfNeeded(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& depthTexture, TextureID& depthTextureID,
                                     bool& depthResolved)
{
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGL && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return;
    RenderTexture* resolved = GetDeferredTempBuffer(&loop, "Deferred Depth", depthFormat, kDeferredFormatDepth, 4, kRTReadWriteLinear, kBuiltinRTResolvedDepth);
    if (resolved == nullptr)
        return;
    device.ResolveDepthIntoTexture(resolved->GetColorSurfaceHandle(), resolved->GetDepthSurfaceHandle());
    depthTexture = resolved;
    depthTextureID = resolved->GetTextureID();
    depthResolved = true;
}

// A replacement subshader stored in the record wins over the shader's own choice for the path. The
// result is -1 when the shader is missing, unparsed or has no subshader for that path.
int DeferredSubShaderOf(const RenderObjectData& record, int shaderPath)
{
    if (record.subShaderIndex != kNoReplacementSubShader)
        return record.subShaderIndex;
    const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->m_RenderPathSubShaders[shaderPath] : -1;
}

// Draws the indexed records one by one, without batching, using their pre-pass base passes.
// Records whose shader lacks a pre-pass subshader are skipped. The returned buffer is already
// registered with the render loop.
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, RenderObjectDataContainer& records, const PrePassRenderDataContainer& indices)
{
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* depth = GetDeferredTempBuffer(context.renderLoop, "Deferred BasePassDepth", kDepth24, kDeferredFormatDepth, 0, kRTReadWriteLinear,
                                                 -1);
    if (depth == nullptr)
        return nullptr;
    RenderTexture::SetActive(depth);
    AddRenderLoopTempBuffer(context.renderLoop, kBuiltinRTBasePassDepth, depth);
    device.Clear(kDeferredClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetViewMatrix(context.worldToCameraMatrix);
    for (int index : indices)
    {
        RenderObjectData& record = records[index];
        const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
        const int subShader = parsed != nullptr ? parsed->m_RenderPathSubShaders[kShaderPathPrePass] : -1;
        if (subShader < 0)
            continue;
        VisibleNode& node = *record.visibleNode;
        // Done ahead of SetPassWithShader, which applies the pass using the same pass context.
        SetupLODFade(device, passContext, node.lodFade);
        const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        {
            if (sub.m_Passes[p]->m_State.m_LightMode != kPassPrePassBase)
                continue;
            const ChannelAssigns* channels = record.material->SetPassWithShader(int(p), record.shader, passContext, subShader);
            if (channels == nullptr)
                continue;
            SetupObjectMatrix(device, node.worldMatrix, node.transformType);
            node.renderer->Render(record.subsetIndex, *channels);
        }
    }
    return depth;
}

// Adds forward objects to an existing depth surface; nothing is cleared. If there is nothing to
// draw it returns before changing the active target, so a caller cannot count on the new binding.
void RenderForwardObjectsIntoDepth(const RenderLoopContext& context, RenderTexture* target, RenderObjectDataContainer* records,
                                   RenderSurfaceHandle color, RenderSurfaceHandle depth, bool depthTextureRequested)
{
    (void)context;
    if (records == nullptr || records->empty())
        return;
    RenderObjectDataContainer filtered(kMemTempAlloc);
    // Points at the caller's list unless filtering is needed, which saves copying every record
    // when the full depth texture was asked for.
    const RenderObjectDataContainer* list = records;
    if (!depthTextureRequested)
    {
        // Only for screen-space shadows: forward objects that receive them.
        filtered.reserve(records->size() / 4);
        for (const RenderObjectData& record : *records)
        {
            const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
            if (record.visibleNode->renderer->GetReceiveShadows() && parsed != nullptr && parsed->m_RenderPathSubShaders[kShaderPathForward] >= 0)
                filtered.push_back(record);
        }
        if (filtered.empty())
            return;
        list = &filtered;
    }
    RenderTexture::SetActive(1, &color, depth, target, 0, -1, 0);
    // The bias is global device state, so it is set back to zero after the pass; left on, it would
    // shift the depth of later draws.
    const bool bias = gGraphicsCaps.needsDepthBiasForForwardInDeferred;
    if (bias)
        GetGfxDevice().SetGlobalDepthBias(1.0f, 0.0f);
    ShaderReplaceData none;
    RenderSceneDepthPass(*list, none, true, *Techne::g_SharedPassContext);
    if (bias)
        GetGfxDevice().SetGlobalDepthBias(0.0f, 0.0f);
}

// Destroys the material if it still exists and forgets its ID either way, so a second call does
// nothing and the next combine makes a new one.
void ReleaseCombineDepthNormalsMaterial()
{
    if (Object* material = Object::IDToPointer(s_CombineMaterial.GetInstanceID()))
        DestroySingleObject(material);
    s_CombineMaterial = PPtr<Orlim::Material>();
}

// Returns null when the shader or the buffer cannot be had. A failed shader lookup stores an empty
// reference, so the next call tries again. On success the new texture is left as the active
// target.
RenderTexture* CombineDepthNormalsTexture(const RenderLoopContext& context)
{
    Orlim::Material* material = static_cast<Orlim::Material*>(Object::IDToPointer(s_CombineMaterial.GetInstanceID()));
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader != nullptr)
            material = Orlim::Material::CreateMaterial(*shader, kHideAndDontSave);
        s_CombineMaterial = material;
    }
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture = GetDeferredTempBuffer(context.renderLoop, "Camera DepthNormals", kDepthNone, kDeferredFormatARGB32, 0,
                                                   kRTReadWriteLinear, -1);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::SetActive(texture);
    GetGfxDevice().Clear(kDeferredClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0);
    ImageFilters::Blit(nullptr, texture, material, 0, false, -1);
    AddRenderLoopTempBuffer(context.renderLoop, kBuiltinRTDepthNormals, texture);
    texture->SetGlobalProperty("_CameraDepthNormalsTexture");
    return texture;
}

// Tells the caller whether render state must be set again for this object. The flush comes before
// the new LOD fade, because objects still queued belong to the old one.
bool AdvanceDeferredObjectKey(DeferredObjectKey& previous, const DeferredObjectKey& key, const RenderObjectData& record, float lodFade,
                              BatchRenderer& batch, GfxDevice& device, Techne::ShaderPassContext& passContext)
{
    if (!(key == previous))
    {
        batch.Flush();
        SetupLODFade(device, passContext, lodFade);
        // Stored only on a change, so a run of objects is compared with its first member. Small
        // fade differences from one object to the next therefore cannot add up unnoticed.
        previous = key;
        return true;
    }
    // The state is unchanged but the object may not merge with those before it, so they are drawn
    // now and false is still returned.
    if (ShaderDisablesBatching(record.shader, lodFade))
        batch.Flush();
    return false;
}

// Layer and queue decide first, then a coarse distance. Within one distance bucket objects are
// grouped by lightmap, static batch and material, which keeps state changes and batch flushes few.
// Exact distance settles only what is left.
void SortDeferredObjects(RenderObjectDataContainer& records, bool distanceSortPriority)
{
    std::sort(records.begin(), records.end(), [distanceSortPriority](const RenderObjectData& a, const RenderObjectData& b) {
        if (a.sortingLayerKey != b.sortingLayerKey)
            return a.sortingLayerKey < b.sortingLayerKey;
        if (a.queueIndex != b.queueIndex)
            return a.queueIndex < b.queueIndex;
        const uint32_t ca = CoarseSortDistance(a.sortDistance), cb = CoarseSortDistance(b.sortDistance);
        if (ca != cb)
            return ca < cb;
        if (a.lightmapIndices != b.lightmapIndices)
            return a.lightmapIndices < b.lightmapIndices;
        if (a.staticBatchIndex != b.staticBatchIndex)
            return a.staticBatchIndex > b.staticBatchIndex;
        // Compared by instance ID rather than address, so the order does not depend on where
        // materials sit in memory.
        if (a.material != b.material)
            return InstanceIDOrZero(a.material) < InstanceIDOrZero(b.material);
        // The priority counts only between records whose exact distances are equal.
        if (distanceSortPriority && a.sortDistance == b.sortDistance)
            return a.distanceSortPriority > b.distanceSortPriority;
        return a.sortDistance > b.sortDistance;
    });
}

// Accepts an object if its nearest part is within the shadow distance, even when its centre is
// not. With an unrotated camera, depth 52, a z extent of 3 and shadow distance 50, the second test
// gives 52 - 3 = 49 and passes.
bool IsInDeferredShadowDistance(const RenderLoopContext& context, const RenderObjectData& record, float shadowDistance)
{
    if (record.cameraDepth <= shadowDistance)
        return true;
    const Matrix4x4f& view = context.worldToCameraMatrix;
    // Absolute values of the view matrix's depth row make the dot product the box's greatest reach
    // along the view direction, whichever corner is nearest.
    const Vector3f v(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    const Vector3f e = record.visibleNode->worldAABB.GetExtent();
    return record.cameraDepth - Dot(v, e) <= shadowDistance;
}

namespace
{

    void Grow(MinMaxAABB& bounds, const AABB& box)
    {
        bounds.Encapsulate(box.GetMin());
        bounds.Encapsulate(box.GetMax());
    }
}

// Draws what has a subshader for the path and moves the rest to pass.remaining. The layer table
// must be filled beforehand and every index must be valid for records. The receiver bounds are
// only grown, never reset.
void RenderDeferredBasePassObjects(RenderLoopContext& context, RenderObjectDataContainer& records, const PrePassRenderDataContainer& indices,
                                   DeferredBasePass& pass)
{
    GfxDevice& device = GetGfxDevice();
    Techne::ShaderPassContext& passContext = *Techne::g_SharedPassContext;
    // Without shadow data the distance is 0, which leaves practically every object in front of the
    // camera marked as beyond it.
    const float shadowDistance = context.shadowCullData != nullptr ? context.shadowCullData->shadowDistance : 0.0f;
    device.SetBackfaceMode(false);
    // One state object serves the whole pass: where depth and stencil pass, the reference value is
    // written through the mask. Only the reference differs between objects.
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = 1;
    stencilDesc.writeMask = kDeferredBaseStencilWriteMask;
    stencilDesc.stencilPassOpFront = stencilDesc.stencilPassOpBack = kStencilOpReplace;
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);

    LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    const bool probesBaked = lightmapSettings != nullptr && lightmapSettings->AreLightProbesBaked();
    const bool tetrahedra = lightmapSettings != nullptr && lightmapSettings->HasLightProbeTetrahedra();
    RenderSettings* settings = GetRenderSettingsPtr();
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    if (settings != nullptr)
        ambient = settings->GetAmbientProbe();
    if (pass.objectLighting && lightmapSettings != nullptr)
        SetupLightmaps(*lightmapSettings);

    RenderLoopStats& stats = context.stats;
    // Constructed before the three caches that take it, and so destroyed after them.
    BatchRenderer batch(stats);
    // The deferred lighting path merges no objects on the CPU in its base and final passes.
    if (pass.shaderPath == kShaderPathPrePass)
        batch.SetDynamicBatchingAllowed(false);
    SHConstantCache shCache(batch, stats);
    ReflectionProbeCache reflectionCache(batch, stats);
    LightmapSTCache lightmapCache(batch, stats);
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    const ReflectionSample defaultSample = probes != nullptr ? probes->GetDefaultSample() : ReflectionSample();
    // A guess to save reallocations, one record in sixteen; the list still grows as needed.
    pass.remaining->reserve(records.size() / 16);
    // Reset here, so the value the caller put in the struct has no effect.
    pass.forwardOnlyReceivers = false;

    DeferredObjectKey previous;
    // No real pass or stencil value is -1, so the first object drawn always sets its state.
    int lastPass = -1, lastStencil = -1;
    const ChannelAssigns* channels = nullptr;
    for (int index : indices)
    {
        RenderObjectData& record = records[index];
        VisibleNode& node = *record.visibleNode;
        BaseRenderer& renderer = *node.renderer;
        const int subShader = DeferredSubShaderOf(record, pass.shaderPath);
        const bool inShadowDistance = IsInDeferredShadowDistance(context, record, shadowDistance);
        const bool receives = inShadowDistance && renderer.GetReceiveShadows();
        const Techne::IntShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
        // The upper bound matters for replacement indices, which come from the record and not from
        // this shader. A forward-only object that receives shadows still extends the bounds.
        if (subShader < 0 || parsed == nullptr || size_t(subShader) >= parsed->m_SubShaders.size())
        {
            if (receives)
            {
                Grow(*pass.receiverBounds, node.worldAABB);
                pass.forwardOnlyReceivers = true;
            }
            pass.remaining->push_back(record);
            continue;
        }
        // Looks at the low 16 bits and ignores the lowest of them, so 0xFFFE and 0xFFFF both mean
        // no lightmap. An index of 3 becomes 2 and counts as lightmapped.
        const bool lightmapped = ((record.lightmapIndices & 0xFFFF) & ~1u) != 0xFFFEu;
        const bool probeLit = IsUsingLightProbesForRendering(renderer, tetrahedra && probesBaked, probesBaked);

        bool changed = AdvanceDeferredObjectKey(previous, DeferredObjectKey::Of(record, subShader), record, node.lodFade, batch, device,
                                                passContext);

        if (pass.objectLighting)
        {
            lightmapCache.Apply(renderer, record.staticBatchIndex);
            SphericalHarmonicsL2 sh;
            GetAmbientAndLightProbeSHConstants(node, ambient, probesBaked, sh);
            shCache.Apply(&sh);
        }
        ReflectionSample reflections;
        GetReflectionSample(renderer, node.worldAABB, defaultSample, reflections);
        reflectionCache.Apply(reflections);

        // 192 is 128 + 64, so bit 64 singles out objects with neither lightmap nor probe light.
        // Such an object within shadow distance, on a layer with index 3, ends up with 192 | 8 =
        // 200.
        int stencilValue = !lightmapped && !probeLit ? 192 : 128;
        if (!inShadowDistance)
            stencilValue |= kDeferredStencilBeyondShadowDistance;
        const int layer = renderer.GetLayer();
        // The -1 test also keeps the shift count from going negative.
        if (layer >= 0 && layer < 32 && pass.layers->lightingLayerIndex[layer] != -1)
            stencilValue |= 1 << pass.layers->lightingLayerIndex[layer];

        const Techne::SubShader& sub = *parsed->m_SubShaders[subShader];
        for (size_t p = 0; p < sub.m_Passes.size(); ++p)
        {
            if (sub.m_Passes[p]->m_State.m_LightMode != pass.lightMode)
                continue;
            // The stencil reference is device state shared by a whole batch, so queued objects are
            // drawn before it changes. A subshader with two matching passes comes through here for
            // each of them, on every object.
            if (int(p) != lastPass || stencilValue != lastStencil)
            {
                batch.Flush();
                changed = true;
            }
            // Clearing the flag afterwards lets following objects with an equal key, pass and
            // stencil value reuse the state. The channels are kept too, and if they are null those
            // objects are not drawn either.
            if (changed)
            {
                if (pass.objectLighting && lightmapSettings != nullptr)
                    SetupObjectLightmaps(*lightmapSettings, record.lightmapIndices);
                channels = record.material->SetPassWithShader(int(p), record.shader, passContext, subShader);
                device.SetStencilState(stencil, stencilValue | device.GetStencilRefWhenStencilWasSkipped());
                lastPass = int(p);
                lastStencil = stencilValue;
                changed = false;
            }
            // Inside the pass loop on purpose: an object whose subshader has no matching pass does
            // not widen the bounds.
            if (receives)
                Grow(*pass.receiverBounds, node.worldAABB);
            if (channels != nullptr)
                batch.Add(renderer, node, record.subsetIndex, channels);
        }
    }
    // Objects still queued are drawn here, while the targets and stencil state they need are in
    // place.
    batch.Flush();
}

// Gathers what has to match for two objects to share render state. Property blocks are represented
// by their hash, with 0 standing for none.
DeferredObjectKey DeferredObjectKey::Of(const RenderObjectData& record, int subShader)
{
    DeferredObjectKey key;
    key.material = record.material;
    key.shader = record.shader;
    key.subShader = subShader;
    const MaterialPropertyBlock* custom = record.visibleNode->renderer->GetCustomProperties();
    key.propertyHash = custom != nullptr ? custom->GetHash() : 0;
    key.mirrored = record.mirroredTransform;
    key.lodFade = record.visibleNode->lodFade;
    key.lightmapIndices = record.lightmapIndices;
    return key;
}

bool DeferredObjectKey::operator==(const DeferredObjectKey& o) const
{
    if (material != o.material || shader != o.shader || subShader != o.subShader || propertyHash != o.propertyHash || mirrored != o.mirrored ||
        lightmapIndices != o.lightmapIndices)
        return false;
    // Negative, zero and positive fades never match one another; only fades of the same sign go on
    // to the finer comparison.
    const int sa = lodFade < 0.0f ? -1 : lodFade > 0.0f ? 1 : 0, sb = o.lodFade < 0.0f ? -1 : o.lodFade > 0.0f ? 1 : 0;
    if (sa != sb)
        return false;
    // Positive fades match within the same sixteenth: 0.10 and 0.12 give 1.6 and 1.92, both 1 when
    // floored, while 0.13 gives 2.08 and starts a new run. Negative fades must be equal to within
    // a millionth.
    return sa < 0 ? std::fabs(lodFade - o.lodFade) <= 1e-6f : std::floor(16.0f * lodFade) == std::floor(16.0f * o.lodFade);
}
