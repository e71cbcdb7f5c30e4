#include "Runtime/GI/GIDebugOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenRuntimeSettings.h"
#include "Runtime/GI/GIMaterials.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Interfaces/ITerrainManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

const ColorRGBAf kUVColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kBoxColor(1, 1, 1, 1);
const ColorRGBAf kPixelPerfectBoxColor(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1);

namespace
{
    OverlayManager* gOverlayManagerPtr = nullptr;

    enum { kShaderTextureUV, kShaderColor, kShaderUVsAsPositions, kShaderVertexColors, kShaderCount };
    const char* const kShaderNames[kShaderCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions",
                                                   "Hidden/GIDebug/VertexColors"};
    Orlim::Material* gMaterials[kShaderCount] = {};

    // Made on first use and kept; a missing shader skips the draw and is looked for again.
    Orlim::Material* DebugMaterial(int which)
    {
        if (gMaterials[which] != nullptr)
            return gMaterials[which];
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[which]) : nullptr;
        if (shader != nullptr)
            gMaterials[which] = Orlim::Material::CreateMaterial(*shader, 61, false);
        return gMaterials[which];
    }

    const ChannelAssigns* SetPassZero(Orlim::Material& material)
    {
        return material.SetPass(0, *Techne::g_SharedPassContext);
    }

    Matrix4x4f Ortho(float left, float right, float bottom, float top)
    {
        Matrix4x4f m;
        m.SetOrtho(left, right, bottom, top, -1.0f, 1.0f);
        return m;
    }

    void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
    {
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const float* c : corners)
        {
            device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
            device.ImmediateVertex(c[0], c[1], 0.0f);
        }
        device.ImmediateEnd();
    }
}

UVOverlayLayout ComputeUVOverlayLayout(int w, int h, const Rectf& window, float scale)
{
    UVOverlayLayout layout;
    const int W = int(window.width), H = int(window.height), X = int(window.x);
    int width = w, height = h;
    layout.frameColour = kPixelPerfectBoxColor;
    if (scale > 0.0f && w > 0 && h > 0)
    {
        layout.frameColour = kBoxColor;
        const float aspect = float(h) / float(w);
        height = std::min(int((H - 10 + 0.5f) * scale), int(float(int((W - 10 + 0.5f) * scale)) * aspect));
        width = int(float(height) / aspect);
    }
    layout.image = RectT<int>(X + 5, 5, width, height);
    layout.frame = RectT<int>(X + 4, 4, width + 2, height + 2);
    return layout;
}

void OverlayManager::InitializeClass()
{
    gOverlayManagerPtr = ORLIM_NEW(OverlayManager, kMemGI)();
}

void OverlayManager::CleanupClass()
{
    if (gOverlayManagerPtr != nullptr)
        gOverlayManagerPtr->Clear();
    ORLIM_DELETE(gOverlayManagerPtr, kMemGI);
    ReleaseGIDebugMaterials();
}

bool OverlayManager::IsAvailable()
{
    return gOverlayManagerPtr != nullptr;
}

OverlayManager* OverlayManager::Get()
{
    return gOverlayManagerPtr;
}

void OverlayManager::SetCycleMode(bool on)
{
    if (on != m_CycleMode)
        Clear();
    m_CycleMode = on;
    if (on)
    {
        m_NextCycleTime = GetTimeSinceStartup() + m_CycleInterval;
        DoCycleSkipInstances(0);
    }
}

void OverlayManager::Clear()
{
    m_CycleIndex = 0;
    m_InstanceID = 0;
    m_SystemHash = Hash128();
    ResetTextures();
}

void OverlayManager::ResetTextures()
{
    m_CachedTextureHash = Hash128();
    if (m_CachedTexture != nullptr)
        DestroySingleObject(m_CachedTexture);
    m_CachedTexture = nullptr;
}

void OverlayManager::GetLightmapInstances(dynamic_array<LightmapInstance>& instances) const
{
    instances.clear();
    const EnlightenSceneMapping* mapping = gi::SceneMapping();
    if (mapping == nullptr)
        return;
    // A terrain split into chunk systems is listed once, by the record of its main chunk.
    const dynamic_array<EnlightenRendererInformation>& records = mapping->GetRenderers();
    for (size_t index = 0; index < records.size(); ++index)
    {
        const EnlightenRendererInformation& record = records[index];
        const int id = record.renderer.GetInstanceID();
        Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
        if (object == nullptr && id != 0)
            object = ReadObjectFromPersistentManager(id);
        int mainChunk = -1;
        if (GetTerrainFromObject(object) != nullptr && mapping->GetTerrainMainChunkSystemId(mainChunk, id) && mainChunk >= 0 &&
            size_t(mainChunk) < mapping->GetSystems().size() && mapping->GetSystems()[size_t(mainChunk)].rendererIndex != index)
            continue;
        Hash128 hash;
        if (record.systemId >= 0 && size_t(record.systemId) < mapping->GetSystems().size())
            hash = mapping->GetSystems()[size_t(record.systemId)].inputSystemHash;
        instances.push_back({object, hash});
    }
}

void OverlayManager::DoCycleSkipInstances(int n)
{
    dynamic_array<LightmapInstance> instances(kMemTempAlloc);
    GetLightmapInstances(instances);
    const int c = int(instances.size());
    if (c <= 0)
        return;
    int i = n % c + m_CycleIndex;
    if (i >= c)
        i -= c;
    if (i < 0)
        i += c;
    i = std::max(0, std::min(c - 1, i));
    m_CycleIndex = i;
    if (instances[size_t(i)].object != nullptr)
    {
        m_InstanceID = instances[size_t(i)].object->GetInstanceID();
        m_SystemHash = instances[size_t(i)].systemHash;
    }
}

void OverlayManager::DoCycleSkipSystems(int n)
{
    dynamic_array<LightmapInstance> instances(kMemTempAlloc);
    GetLightmapInstances(instances);
    const int c = int(instances.size());
    if (c <= 0 || n == 0)
        return;
    const int step = n > 0 ? 1 : -1;
    // A selection kept from a scene with more instances must not put `last` out of reach.
    m_CycleIndex = std::max(0, std::min(c - 1, m_CycleIndex));
    int remaining = n, last = m_CycleIndex, index = m_CycleIndex;
    // Each step either selects or passes one entry; one lap without a selection ends it.
    long long budget = std::llabs((long long)n) * c + c;
    while (remaining != 0 && budget-- > 0)
    {
        index = (index + step + c) % c;
        const LightmapInstance& entry = instances[size_t(index)];
        if (entry.systemHash == m_SystemHash)
        {
            if (index == last)
                break;
            continue;
        }
        m_CycleIndex = index;
        m_InstanceID = entry.object != nullptr ? entry.object->GetInstanceID() : 0;
        m_SystemHash = entry.systemHash;
        remaining -= step;
        last = index;
    }
}

Texture2D* OverlayManager::UpdateCachedTexture()
{
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    if (manager == nullptr)
        return m_CachedTexture;
    const Hash128 hash = manager->GetRuntimeTextureHash(m_SystemHash, m_TextureType);
    if (hash != m_CachedTextureHash)
    {
        if (m_CachedTexture != nullptr)
            DestroySingleObject(m_CachedTexture);
        m_CachedTexture = manager->CreateRuntimeTexture(m_SystemHash, m_TextureType);
        m_CachedTextureHash = hash;
    }
    return m_CachedTexture;
}

void OverlayManager::RenderOverlays()
{
    if (!IsWorldPlaying() || !EnlightenRuntimeManager::IsAvailable())
        return;
    if (m_CycleMode && !m_PauseCycleMode && GetTimeSinceStartup() > m_NextCycleTime)
    {
        m_NextCycleTime = GetTimeSinceStartup() + m_CycleInterval;
        DoCycleSkipInstances(1);
    }
    Object* object = m_InstanceID != 0 ? Object::IDToPointer(m_InstanceID) : nullptr;
    if (object == nullptr && m_InstanceID != 0)
        object = ReadObjectFromPersistentManager(m_InstanceID);
    if (object == nullptr)
        return;
    Texture2D* texture = UpdateCachedTexture();
    if (texture == nullptr)
        return;
    const int filterMode = texture->GetFilterMode();
    texture->SetFilterMode(m_FilterMode);
    Vector3f centre, extent;
    ITerrainManager* terrains = GetITerrainManager();
    if (Renderer* renderer = GetRendererFromObject(object))
        DoRenderBoundingBox(renderer->GetWorldAABB());
    else if (GetTerrainFromObject(object) != nullptr && terrains != nullptr && terrains->GetTerrainWorldAABB(object, centre, extent))
        DoRenderBoundingBox(AABB(centre, extent));
    DoRenderUVOverlay(texture, 1, object, m_TextureType, 1.0f);
    texture->SetFilterMode(filterMode);
}

void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& st)
{
    ApplyBuiltinInstanceProperty applier;
    applier.Init(GetGfxDevice());
    applier.SetVector(59, "orlim_LightmapST", st);
    applier.SetVector(60, "orlim_DynamicLightmapST", st);
    applier.PerformFlushMaterialProperties();
}

const ChannelAssigns* ApplyTextureUVShader(Texture2D* texture, int type, const Vector4f& st)
{
    Orlim::Material* material = DebugMaterial(kShaderTextureUV);
    if (material == nullptr)
        return nullptr;
    const bool gamma = GetActiveColorSpace() == kGammaColorSpace;
    const float decode = type == 2 ? 97.0f : type == 3 || type == 5 ? 5.0f : -1.0f;
    const float convert = (type == 2 || type == 3) && gamma ? 1.0f : 0.0f;
    material->SetTexture(Techne::FastPropertyName("_MainTex"), texture);
    material->SetFloat(Techne::FastPropertyName("_StaticUV1"), type == 5 || type == 6 ? 1.0f : 0.0f);
    material->SetColor(Techne::FastPropertyName("_Decode_HDR"), ColorRGBAf(decode, 1, 0, 0));
    material->SetFloat(Techne::FastPropertyName("_ConvertToLinearSpace"), convert);
    SetStaticAndDynamicLightmapScaleAndOffset(st);
    return SetPassZero(*material);
}

const ChannelAssigns* ApplyColoredShader(const ColorRGBAf& colour)
{
    Orlim::Material* material = DebugMaterial(kShaderColor);
    if (material == nullptr)
        return nullptr;
    material->SetColor(Techne::FastPropertyName("_Color"), colour);
    return SetPassZero(*material);
}

const ChannelAssigns* ApplyUVsAsPositionsShader(const ColorRGBAf& colour, const Vector4f& st, int lightmapType)
{
    Orlim::Material* material = lightmapType != -1 ? DebugMaterial(kShaderUVsAsPositions) : nullptr;
    if (material == nullptr)
        return nullptr;
    material->SetColor(Techne::FastPropertyName("_Color"), colour);
    material->SetFloat(Techne::FastPropertyName("_StaticUV1"), lightmapType == 0 ? 1.0f : 0.0f);
    SetStaticAndDynamicLightmapScaleAndOffset(st);
    return SetPassZero(*material);
}

void RenderBoundingBox(GfxDevice& device, const AABB& box, const ChannelAssigns* channels)
{
    const Vector3f e = box.m_Extent * 1.01f, c = box.m_Center;
    const Vector3f corner[8] = {c + Vector3f(-e.x, -e.y, -e.z), c + Vector3f(e.x, -e.y, -e.z), c + Vector3f(e.x, -e.y, e.z), c + Vector3f(-e.x, -e.y, e.z),
                                c + Vector3f(-e.x, e.y, -e.z),  c + Vector3f(e.x, e.y, -e.z),  c + Vector3f(e.x, e.y, e.z),  c + Vector3f(-e.x, e.y, e.z)};
    // Bottom face, top face, then the four verticals.
    const int faces[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    for (const int* face : faces)
    {
        device.ImmediateBegin(kPrimitiveLines, channels);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& a = corner[face[i]];
            const Vector3f& b = corner[face[(i + 1) % 4]];
            device.ImmediateVertex(a.x, a.y, a.z);
            device.ImmediateVertex(b.x, b.y, b.z);
        }
        device.ImmediateEnd();
    }
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateBegin(kPrimitiveLines, channels);
        device.ImmediateVertex(corner[i].x, corner[i].y, corner[i].z);
        device.ImmediateVertex(corner[i + 4].x, corner[i + 4].y, corner[i + 4].z);
        device.ImmediateEnd();
    }
}

void DoRenderBoundingBox(const AABB& box)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (const ChannelAssigns* channels = ApplyColoredShader(kUVColor))
        RenderBoundingBox(device, box, channels);
    device.SetWorldMatrix(world);
}

void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, int textureType, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const RectT<int> viewport = device.GetViewport();
    const Matrix4x4f view = device.GetViewMatrix(), world = device.GetWorldMatrix(), projection = device.GetProjectionMatrix();

    const RenderManager* renderManager = GetRenderManagerPtr();
    const Rectf window = renderManager != nullptr ? renderManager->GetWindowRect() : Rectf(0, 0, float(viewport.width), float(viewport.height));
    UVOverlayLayout layout = ComputeUVOverlayLayout(texture->GetDataWidth(), texture->GetDataHeight(), window, scale);
    device.SetProjectionMatrix(Ortho(0, 1, 1, 0));
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (const ChannelAssigns* channels = ApplyColoredShader(layout.frameColour))
    {
        FlipScreenRectIfNeeded(device, layout.frame);
        device.SetViewport(layout.frame);
        DrawUnitQuad(device, channels);
    }
    const ChannelAssigns* image = ApplyTextureUVShader(texture, textureType, Vector4f(1, 1, 0, 0));
    if (image != nullptr)
    {
        FlipScreenRectIfNeeded(device, layout.image);
        device.SetViewport(layout.image);
        DrawUnitQuad(device, image);
        if (scale > 0.0f && object != nullptr && object->Is<MeshRenderer>())
            DoRenderMeshRendererUVOverlay(lightmapType, static_cast<MeshRenderer*>(object));
        else if (scale > 0.0f && GetTerrainFromObject(object) != nullptr)
            DoRenderTerrainUVOverlay(lightmapType, object);
    }
    device.SetViewport(viewport);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
}

void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer)
{
    Vector4f st(1, 1, 0, 0);
    const EnlightenSceneMapping* mapping = gi::SceneMapping();
    const EnlightenRendererInformation* record = mapping != nullptr ? mapping->GetRendererInformation(renderer->GetInstanceID()) : nullptr;
    if (lightmapType == 1 && record != nullptr)
        st = EnlightenSceneMapping::GetDynamicLightmapSTInSystem(renderer, *record);
    else if (lightmapType == 0 && !renderer->IsPartOfStaticBatch())
        st = renderer->GetLightmapST(kStaticLightmap);
    const ChannelAssigns* channels = ApplyUVsAsPositionsShader(kUVColor, st, lightmapType);
    if (channels == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
        renderer->Render(renderer->GetSubsetIndex(i), *channels);
    device.SetWireframe(false);
}

void DoRenderTerrainUVOverlay(int lightmapType, Object* terrain)
{
    ITerrainManager* terrains = GetITerrainManager();
    Mesh* mesh = terrains != nullptr ? terrains->GetTerrainEnlightenProxyMesh(terrain) : nullptr;
    if (mesh == nullptr)
        return;
    Vector4f st(1, 1, 0, 0);
    terrains->GetTerrainLightmapST(terrain, lightmapType, st);
    const EnlightenSceneMapping* mapping = gi::SceneMapping();
    const EnlightenRendererInformation* record = mapping != nullptr ? mapping->GetRendererInformation(terrain->GetInstanceID()) : nullptr;
    if (lightmapType == 1 && record != nullptr)
        st = record->dynamicLightmapSTInSystem;
    const ChannelAssigns* applied = ApplyUVsAsPositionsShader(kUVColor, st, lightmapType);
    if (applied == nullptr)
        return;
    // The proxy square's lightmap UVs are its only UV set.
    ChannelAssigns channels = *applied;
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord1);
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    DrawUtil::DrawMeshRaw(channels, *mesh, 0, terrain->GetInstanceID());
    device.SetWireframe(false);
}

void ReleaseGIDebugMaterials()
{
    for (Orlim::Material*& material : gMaterials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
}
