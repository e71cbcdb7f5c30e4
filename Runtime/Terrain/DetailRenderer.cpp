/*
 * Render drives the work: it advances the wind clock and a call counter, turns camera position and
 * view distance into a window of patches, fetches patches from the per-mode caches and marks them
 * visible or not. QueueDraws then reads those marks and issues the draws. GrabCachedPatch stamps
 * entries with the counter, which lets Render drop the ones the current call did not touch. The
 * caches own their meshes and the renderer owns its materials, so both are released through
 * RemoveEntry and Cleanup. The terrain size must be refreshed before a patch is fetched, since
 * meshes are built with it.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include <cmath>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Indexed by render mode, so the order must follow the mode values: CreateMaterials puts the
    // material for name i in slot i.
    const char* const kDetailShaderNames[DetailRenderer::kDetailRenderModeCount] = {
        "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
        "Hidden/TerrainEngine/Details/Vertexlit",
        "Hidden/TerrainEngine/Details/WavingDoublePass",
    };

    struct DetailShaderProperties
    {
        Techne::FastPropertyName cutoff{ "_Cutoff" };
        Techne::FastPropertyName mainTex{ "_MainTex" };
        Techne::FastPropertyName maxDistanceSqr{ "_maxDistanceSqr" };
        Techne::FastPropertyName cameraPosition{ "_CameraPosition" };
        Techne::FastPropertyName waveAndDistance{ "_WaveAndDistance" };
        Techne::FastPropertyName wavingTint{ "_WavingTint" };
        Techne::FastPropertyName cameraRight{ "_CameraRight" };
        Techne::FastPropertyName cameraUp{ "_CameraUp" };
    };

    const DetailShaderProperties& DetailProperties()
    {
        static const DetailShaderProperties s_Properties;
        return s_Properties;
    }

    // The names are interned at start-up, before any terrain draws.
    void InternDetailProperties(void*) { DetailProperties(); }
    RegisterRuntimeInitializeAndCleanup s_DetailPropertyNames(&InternDetailProperties, nullptr);

    // One pool serves the cache nodes of every detail renderer; the runtime's clean-up
    // frees the registered pools, after which a new one is made on first use.
    MemoryPool* s_DetailNodePool = nullptr;

    // Only the pointer is reset; deleting the pool here would free it a second time.
    void ForgetDetailNodePool(void*) { s_DetailNodePool = nullptr; }
    RegisterRuntimeInitializeAndCleanup s_DetailNodePoolCleanup(nullptr, &ForgetDetailNodePool);

    MemoryPool& DetailNodePool()
    {
        if (s_DetailNodePool == nullptr)
        {
            s_DetailNodePool = ORLIM_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", 64, 32 * 1024, kMemPoolAlloc);
            MemoryPool::RegisterStaticMemoryPool(s_DetailNodePool);
        }
        return *s_DetailNodePool;
    }

    DetailRenderer::PatchMap NewPatchMap()
    {
        return DetailRenderer::PatchMap(std::less<unsigned>(), PoolNodeAllocator<std::pair<const unsigned, DetailPatchRender> >(DetailNodePool(), kMemPoolAlloc));
    }

    Shader* FindDetailShader(const char* name)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        return mapper != nullptr ? mapper->FindShader(name) : nullptr;
    }

    // A patch index from a window bound, which the terrain's size and the distance may
    // make huge or not a number: kept inside 0 .. count - 1.
    int ClampToPatch(float value, int count)
    {
        // Written as a negation so that NaN, for which >= is false, also ends at 0.
        if (!(value >= 0.0f))
            return 0;
        // Compared as floats before the cast, because converting a float too large for an int is
        // undefined. With 16 patches, 3.9 gives 3 and 1e20 gives 15.
        if (value >= float(count - 1))
            return count - 1;
        return int(value);
    }

    // Row-major key: with 16 patches per side, x = 3 and y = 2 give 2 * 16 + 3 = 35. With 8 per
    // side, 35 means x = 3, y = 4, so keys do not carry over to another patch count.
    unsigned PatchKey(int x, int y, int patchCount)
    {
        return unsigned(y) * unsigned(patchCount) + unsigned(x);
    }
}

// Material slots start as null because CreateMaterials leaves a slot alone when it finds no shader
// for it. The terrain size stays zero until Render reads it, so patches should not be fetched
// before the first Render.
DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position)
    : m_Materials{ nullptr, nullptr, nullptr }
    , m_Database(terrainData)
    , m_TerrainSize(0.0f, 0.0f, 0.0f)
    , m_LightmapIndex(0xFFFF)
    , m_LightmapIndexDynamic(0xFFFF)
    , m_LightmapST(1.0f, 1.0f, 0.0f, 0.0f)
    , m_LightmapSTDynamic(1.0f, 1.0f, 0.0f, 0.0f)
    , m_PatchCache{ NewPatchMap(), NewPatchMap(), NewPatchMap() }
    , m_Position(position)
    , m_RenderCount(0)
    , m_WindTime(0.0f)
{
    CreateMaterials();
}

DetailRenderer::~DetailRenderer()
{
    Cleanup();
}

// Each mode that finds a shader gets a material of its own, even when several share the fallback.
// It does not free what a slot held before, so it suits empty slots only.
void DetailRenderer::CreateMaterials()
{
    bool replaced = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindDetailShader("Diffuse");
            replaced = true;
        }
        // Without even the fallback that mode draws nothing.
        if (shader == nullptr)
            continue;
        m_Materials[mode] = Orlim::Material::CreateMaterial(*shader, kTerrainRuntimeHideFlags);
        m_Materials[mode]->SetFloat(DetailProperties().cutoff, 0.375f);
    }
    if (replaced)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

// Packs the index into 16 bits with 0xFFFF as none. Both -1 and 70000 become 0xFFFF, and 65535
// itself reads back as -1, so the largest usable index is 65534.
void DetailRenderer::SetLightmapIndexInt(int index, LightmapType type)
{
    const uint16_t stored = index < 0 || index > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(index);
    (type == kStaticLightmap ? m_LightmapIndex : m_LightmapIndexDynamic) = stored;
}

int DetailRenderer::GetLightmapIndexInt(LightmapType type) const
{
    const uint16_t stored = type == kStaticLightmap ? m_LightmapIndex : m_LightmapIndexDynamic;
    return stored == 0xFFFF ? -1 : int(stored);
}

void DetailRenderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    (type == kStaticLightmap ? m_LightmapST : m_LightmapSTDynamic) = st;
}

// A build that yields no mesh is remembered too, so it is not tried again on each frame. Density
// counts only at build time: a cached mesh keeps its old density until its entry is removed. The
// returned reference survives later insertions, as std::map nodes do not move, but not the removal
// of the entry.
DetailPatchRender& DetailRenderer::GrabCachedPatch(int x, int y, int renderMode, float density)
{
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_Database.GetInstanceID());
    const int patchCount = data != nullptr ? data->GetDetailDatabase().GetPatchCount() : 0;
    DetailPatchRender& entry = m_PatchCache[renderMode][PatchKey(x, y, patchCount)];
    if (!entry.inited)
    {
        entry.mesh = data != nullptr ? data->GetDetailDatabase().BuildMesh(x, y, m_TerrainSize, renderMode, density) : nullptr;
        entry.isMeshNull = entry.mesh == nullptr;
        entry.x = x;
        entry.y = y;
        entry.inited = true;
    }
    entry.lastUsed = m_RenderCount;
    return entry;
}

// The mesh is destroyed first, while the entry still holds the pointer to it. The iterator is
// invalid afterwards, so a loop must take the successor before calling.
void DetailRenderer::RemoveEntry(int renderMode, PatchMap::iterator entry)
{
    if (entry->second.mesh != nullptr)
        DestroySingleObject(entry->second.mesh);
    m_PatchCache[renderMode].erase(entry);
}

void DetailRenderer::ClearCaches()
{
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        while (!m_PatchCache[mode].empty())
            RemoveEntry(mode, m_PatchCache[mode].begin());
}

void DetailRenderer::ReloadAllDetails()
{
    ClearCaches();
}

// Drops the meshes of dirty patches so that a later fetch builds them anew. The dirty marks are
// only read here, not reset.
void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_Database.GetInstanceID());
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        for (PatchMap::iterator it = m_PatchCache[mode].begin(); it != m_PatchCache[mode].end();)
        {
            PatchMap::iterator next = std::next(it);
            if (details.IsPatchDirty(it->second.x, it->second.y))
                RemoveEntry(mode, it);
            it = next;
        }
}

// Can run more than once, as it nulls the material slots and empties the caches. Materials are not
// made again afterwards, so a later Render queues no draws.
void DetailRenderer::Cleanup()
{
    for (Orlim::Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    ClearCaches();
}

// Tests for a missing mesh, then distance, then the frustum. The mesh bounds and cameraInTerrain
// are relative to the terrain's position while the planes are in world space, so the box is moved
// by m_Position for the last test.
bool DetailRenderer::IsEntryVisible(const DetailPatchRender& entry, const Vector3f& cameraInTerrain, float maxDistSqr, const Plane* planes) const
{
    if (entry.isMeshNull)
        return false;
    const AABB& bounds = entry.mesh->GetBounds();
    if (CalculateSqrDistance(cameraInTerrain, bounds) > maxDistSqr)
        return false;
    const AABB world(bounds.GetCenter() + m_Position, bounds.GetExtent());
    return IntersectAABBFrustumFull(world, planes);
}

// With collectDetailPatches, only patches in the window are fetched and entries left unused are
// freed at the end. Without it, meshes of all non-empty patches stay cached, which costs memory
// but avoids rebuilding them as the camera moves.
void DetailRenderer::Render(Camera* camera, float viewDistance, int layer, float detailDensity, bool collectDetailPatches)
{
    detailDensity = detailDensity < 0.0f ? 0.0f : (detailDensity > 1.0f ? 1.0f : detailDensity);
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_Database.GetInstanceID());
    if (camera == nullptr || data == nullptr)
        return;
    DetailDatabase& details = data->GetDetailDatabase();
    // Programs that draw without a time manager have no frame time: the wind stands still.
    const TimeManager* time = static_cast<const TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
    // A frame of 0.02 s at strength 0.5 adds 0.02 * 0.5 * 0.05 = 0.0005. Because the time
    // accumulates, a changed strength alters the pace without a jump.
    if (IsWorldPlaying() && time != nullptr)
        m_WindTime += time->GetDeltaTime() * details.GetWavingGrassStrength() * 0.05f;
    ++m_RenderCount;

    m_TerrainSize = data->GetHeightmap().GetSize();
    const int patchCount = details.GetPatchCount();
    if (patchCount == 0)
        return;

    details.UpdateDetailPrototypesIfDirty();
    for (Orlim::Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(DetailProperties().mainTex))
            material->SetTexture(DetailProperties().mainTex, details.GetAtlasTexture());

    const Vector3f cameraInTerrain = camera->GetPosition() - m_Position;
    const float n = float(patchCount);
    // With 16 patches over 512 units, a camera at x = 200 and a view distance of 80, the centre is
    // floor(6.25 + 0.5) = 6, the reach is ceil(2.5) + 1 = 4, and the columns run from 2 to 10. The
    // extra 1 makes up for rounding the centre to a patch border.
    const float centreX = std::floor(cameraInTerrain.x * n / m_TerrainSize.x + 0.5f);
    const float centreZ = std::floor(cameraInTerrain.z * n / m_TerrainSize.z + 0.5f);
    const float reachX = std::ceil(n * viewDistance / m_TerrainSize.x) + 1.0f;
    const float reachZ = std::ceil(n * viewDistance / m_TerrainSize.z) + 1.0f;
    const int firstColumn = ClampToPatch(centreX - reachX, patchCount), lastColumn = ClampToPatch(centreX + reachX, patchCount);
    const int firstRow = ClampToPatch(centreZ - reachZ, patchCount), lastRow = ClampToPatch(centreZ + reachZ, patchCount);
    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    const float maxDistSqr = viewDistance * viewDistance;

    const bool billboards = m_Materials[kDetailBillboard] != nullptr && m_Materials[kDetailBillboard]->GetShader() != nullptr &&
                            m_Materials[kDetailBillboard]->GetShader()->IsSupported();
    const int firstMode = billboards ? 0 : 1;
    if (collectDetailPatches)
    {
        for (int z = firstRow; z <= lastRow; ++z)
            for (int x = firstColumn; x <= lastColumn; ++x)
            {
                if (details.IsPatchEmpty(x, z))
                    continue;
                for (int mode = firstMode; mode < kDetailRenderModeCount; ++mode)
                {
                    DetailPatchRender& entry = GrabCachedPatch(x, z, mode, detailDensity);
                    entry.isCulledVisible = IsEntryVisible(entry, cameraInTerrain, maxDistSqr, planes);
                }
            }
    }
    else
    {
        // Every non-empty patch keeps its meshes; only those inside the window may show.
        for (int z = 0; z < patchCount; ++z)
            for (int x = 0; x < patchCount; ++x)
            {
                if (details.IsPatchEmpty(x, z))
                    continue;
                for (int mode = firstMode; mode < kDetailRenderModeCount; ++mode)
                {
                    DetailPatchRender& entry = GrabCachedPatch(x, z, mode, detailDensity);
                    // The window's lower bounds are not compared here; patches before them are
                    // left to the distance test in IsEntryVisible.
                    entry.isCulledVisible = x <= lastColumn && z <= lastRow && IsEntryVisible(entry, cameraInTerrain, maxDistSqr, planes);
                }
            }
    }

    QueueDraws(camera, viewDistance, layer, cameraInTerrain);

    // An entry stamped 41 while the count is 42 was not fetched in this call, so its mesh is
    // freed.
    if (collectDetailPatches)
        for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
            for (PatchMap::iterator it = m_PatchCache[mode].begin(); it != m_PatchCache[mode].end();)
            {
                PatchMap::iterator next = std::next(it);
                if (it->second.lastUsed < m_RenderCount)
                    RemoveEntry(mode, it);
                it = next;
            }
}

// The terrain data must resolve, which Render has checked: it is dereferenced here without a test.
void DetailRenderer::QueueDraws(Camera* camera, float viewDistance, int layer, const Vector3f& cameraInTerrain)
{
    TerrainData* data = ResolveTerrainReference<TerrainData>(m_Database.GetInstanceID());
    const DetailDatabase& details = data->GetDetailDatabase();
    const DetailShaderProperties& names = DetailProperties();

    // The camera's up with its tilt towards the view removed, and the right that goes with it.
    Vector3f up(0.0f, 1.0f, 0.0f), forward(0.0f, 0.0f, 1.0f);
    if (const Transform* transform = camera->QueryComponent<Transform>())
    {
        // Going into camera space, dropping z and coming back projects world up onto the view
        // plane. Looking straight up or down leaves a zero vector, hence NormalizeSafe below.
        Vector3f upInCamera = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        upInCamera.z = 0.0f;
        up = transform->TransformDirection(upInCamera);
        forward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    }
    up = NormalizeSafe(up);
    const Vector3f right = NormalizeSafe(Cross(up, forward));

    const float distSqr = viewDistance * viewDistance;
    Matrix4x4f matrix;
    // Patch meshes are relative to the terrain, so one translation serves them all; rotation and
    // scale play no part.
    matrix.SetTranslate(m_Position);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        if (m_Materials[mode] == nullptr)
            continue;
        MaterialPropertyBlock block;
        block.AddPropertyFloat(names.maxDistanceSqr, distSqr);
        block.AddPropertyVector(names.cameraPosition, Vector4f(cameraInTerrain.x, cameraInTerrain.y, cameraInTerrain.z, 1.0f / distSqr));
        block.AddPropertyVector(names.waveAndDistance, Vector4f(m_WindTime, details.GetWavingGrassSpeed() * 0.4f,
                                                                mode == kDetailVertexLit ? 0.0f : details.GetWavingGrassAmount() * 6.0f, distSqr));
        block.AddPropertyColor(names.wavingTint, details.GetWavingGrassTint());
        block.AddPropertyVector(names.cameraRight, Vector4f(right.x, right.y, right.z, 0.0f));
        block.AddPropertyVector(names.cameraUp, Vector4f(up.x, up.y, up.z, 0.0f));
        for (const std::pair<const unsigned, DetailPatchRender>& cached : m_PatchCache[mode])
        {
            const DetailPatchRender& entry = cached.second;
            if (!entry.isCulledVisible || entry.mesh == nullptr)
                continue;
            IntermediateRenderer* draw =
                AddMeshIntermediateRenderer(matrix, entry.mesh, PPtr<Orlim::Material>(m_Materials[mode]), layer, 0, true, 0, camera);
            if (draw == nullptr)
                continue;
            draw->SetPropertyBlock(block);
            // Read through the getter so that the stored 0xFFFF reaches the draw as -1.
            draw->SetLightmapIndexIntNoDirty(GetLightmapIndexInt(kStaticLightmap), kStaticLightmap);
            draw->SetLightmapSTNoDirty(m_LightmapST, kStaticLightmap);
            draw->SetLightmapIndexIntNoDirty(GetLightmapIndexInt(kDynamicLightmap), kDynamicLightmap);
            draw->SetLightmapSTNoDirty(m_LightmapSTDynamic, kDynamicLightmap);
        }
    }
}
