/*
 * Keeps the list of active terrains, drives them through each camera's frame and answers queries
 * that pass terrains or their data as plain Object pointers. CullAllTerrains picks terrains by
 * layer, lets them choose detail levels, links neighbours, resolves transitions and then renders
 * heightmap, details and trees. It also notes the camera in m_CamerasBetweenCullAndRender; until
 * AfterCameraRender has removed the last one, ReleaseTreeRenderer parks tree renderers instead of
 * deleting them. CollectTreeRenderers sizes the wind flags that AfterCullingOutputReady later
 * hands to a tree renderer, so it has to run first.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/ITerrainPhysics.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"

// CollectTreeRenderers spells these alignments out as dynamic_array<SceneNode, 8> and
// dynamic_array<AABB, 4>. If either type changes its alignment, the literals no longer match it
// and the build stops here.
static_assert(alignof(SceneNode) == 8 && alignof(AABB) == 4, "the terrain interface names these arrays with their alignments");

TerrainManager::TerrainManager()
{
    // Both callbacks are static members and carry no instance, so each finds the manager through
    // GetTerrainManager and returns early when there is none.
    GlobalCallbacks::Get().afterCullingOutputReady.Register(&TerrainManager::AfterCullingOutputReady);
    GlobalCallbacks::Get().afterCameraRender.Register(&TerrainManager::AfterCameraRender);
}

TerrainManager::~TerrainManager()
{
    GlobalCallbacks::Get().afterCameraRender.Unregister(&TerrainManager::AfterCameraRender);
    GlobalCallbacks::Get().afterCullingOutputReady.Unregister(&TerrainManager::AfterCullingOutputReady);
    // With AfterCameraRender unregistered, no later callback would empty the retired list, so it
    // is drained here whether or not cameras are still pending.
    FreeRetiredTreeRenderers();
}

// Takes over ownership: the renderer is deleted at once when no camera is pending, otherwise it
// lives until the last pending camera has rendered. The caller must not use the pointer afterwards
// in either case.
void TerrainManager::ReleaseTreeRenderer(TreeRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    if (m_CamerasBetweenCullAndRender.empty())
    {
        ORLIM_DELETE(renderer, kMemTerrain);
        return;
    }
    renderer->DropQueuedDraws();
    m_RetiredTreeRenderers.push_back(renderer);
}

void TerrainManager::FreeRetiredTreeRenderers()
{
    for (TreeRenderer* renderer : m_RetiredTreeRenderers)
        ORLIM_DELETE(renderer, kMemTerrain);
    m_RetiredTreeRenderers.clear();
}

void TerrainManager::AfterCameraRender(const Camera& camera)
{
    TerrainManager* manager = GetTerrainManager();
    if (manager == nullptr)
        return;
    dynamic_array<int>& pending = manager->m_CamerasBetweenCullAndRender;
    // With cameras 5 and 9 pending, rendering 5 leaves 9 in the list and the retired renderers
    // stay alive; rendering 9 empties it and frees them. A camera that is not listed leaves the
    // list as it was.
    pending.erase(std::remove(pending.begin(), pending.end(), camera.GetInstanceID()), pending.end());
    if (pending.empty())
        manager->FreeRetiredTreeRenderers();
}

// Entry point for the queries on terrain data below: null and objects of another class both come
// back as null, so callers need a single test. The const_cast lets const and non-const queries
// share it.
TerrainData* TerrainManager::AsTerrainData(const Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetClassIDStatic()))
        return nullptr;
    return const_cast<TerrainData*>(static_cast<const TerrainData*>(object));
}

bool TerrainManager::GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition, const Vector3f& point, float& height)
{
    const TerrainData* data = AsTerrainData(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // Written as a negated test so that a NaN size fails too; it also keeps the divisions below
    // from dividing by zero.
    if (!(size.x > 0 && size.z > 0))
        return false;
    // The point becomes a fraction of the terrain: with the terrain at x = 200 and a width of
    // 1000, point x = 450 gives u = 0.25. Both borders count as inside, and height is left
    // untouched on failure.
    const float u = (point.x - terrainPosition.x) / size.x, v = (point.z - terrainPosition.z) / size.z;
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
        return false;
    height = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

physx::PxHeightField* TerrainManager::Heightmap_GetPxHeightField(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetPxHeightField() : nullptr;
}

Vector3f TerrainManager::Heightmap_GetScale(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetScale() : Vector3f(0, 0, 0);
}

Vector3f TerrainManager::Heightmap_GetSize(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? data->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
}

void TerrainManager::Heightmap_LinkCollider(Object* object, ListNode<TerrainCollider>& node)
{
    if (TerrainData* data = AsTerrainData(object))
        data->GetHeightmap().LinkCollider(node);
}

int TerrainManager::GetTreePrototypeCount(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? int(data->GetTreeDatabase().GetTreePrototypes().size()) : 0;
}

Orlim::GameObject* TerrainManager::GetTreePrototypePrefab(Object* object, int prototype)
{
    TerrainData* data = AsTerrainData(object);
    if (data == nullptr || prototype < 0 || prototype >= int(data->GetTreeDatabase().GetTreePrototypes().size()))
        return nullptr;
    return ResolveTerrainReference<Orlim::GameObject>(data->GetTreeDatabase().GetTreePrototypes()[prototype].prefab.GetInstanceID());
}

int TerrainManager::GetTreeInstanceCount(Object* object)
{
    TerrainData* data = AsTerrainData(object);
    return data != nullptr ? int(data->GetTreeDatabase().GetInstances().size()) : 0;
}

bool TerrainManager::GetTreeInstance(Object* object, int index, TerrainTreeInstance& tree)
{
    TerrainData* data = AsTerrainData(object);
    if (data == nullptr || index < 0 || index >= int(data->GetTreeDatabase().GetInstances().size()))
        return false;
    const TreeInstance& instance = data->GetTreeDatabase().GetInstances()[index];
    tree.position = instance.position;
    tree.widthScale = instance.widthScale;
    tree.heightScale = instance.heightScale;
    tree.prototypeIndex = instance.index;
    return true;
}

bool TerrainManager::GetTerrainWorldAABB(const Object* object, Vector3f& center, Vector3f& extent)
{
    const Terrain* terrain = TerrainObjectAs<Terrain>(const_cast<Object*>(object));
    // A terrain without data has no bounds to report; center and extent then keep the caller's
    // values.
    if (terrain == nullptr || terrain->GetTerrainData() == nullptr)
        return false;
    const AABB bounds = terrain->GetWorldAABB();
    center = bounds.GetCenter();
    extent = bounds.GetExtent();
    return true;
}

Orlim::Material* TerrainManager::TryGetTerrainSplatBaseMaterial(Object* object)
{
    return TryGetSplatBaseMaterial(TerrainObjectAs<Terrain>(object));
}

const Techne::FastPropertyName* TerrainManager::GetSplatBaseMaterialTextureName()
{
    // The base map the splat materials give the base-map material.
    static const Techne::FastPropertyName kMainTex("_MainTex");
    // The name is a function-local static, so the returned pointer stays valid after the call and
    // is the same each time.
    return &kMainTex;
}

Mesh* TerrainManager::GetTerrainEnlightenProxyMesh(Object* object)
{
    return GetEnlightenProxyMesh(TerrainObjectAs<Terrain>(object));
}

bool TerrainManager::GetTerrainLightmapST(const Object* object, int lightmapType, Vector4f& st)
{
    const Terrain* terrain = TerrainObjectAs<Terrain>(const_cast<Object*>(object));
    // lightmapType arrives as a plain int, so it is checked against the two accepted kinds before
    // the cast to LightmapType.
    if (terrain == nullptr || (lightmapType != kStaticLightmap && lightmapType != kDynamicLightmap))
        return false;
    st = terrain->GetLightmapST(LightmapType(lightmapType));
    return true;
}

bool TerrainManager::GetTerrainChunkDynamicUVST(const Object* object, Vector4f& st)
{
    const Terrain* terrain = TerrainObjectAs<Terrain>(const_cast<Object*>(object));
    if (terrain == nullptr)
        return false;
    st = terrain->GetChunkDynamicUVST();
    return true;
}

// ---------------------------------------------------------------------------
// Active terrains

void TerrainManager::AddTerrain(Terrain* terrain)
{
    // A second add is ignored: a duplicate entry would be culled and rendered twice, and
    // RemoveTerrain takes out just one.
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(terrain);
}

void TerrainManager::RemoveTerrain(Terrain* terrain)
{
    Terrain** at = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain);
    if (at != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(at);
    // A terrain that goes mid-frame must not be reached through the culled list either.
    Terrain** culled = std::find(m_CulledTerrains.begin(), m_CulledTerrains.end(), terrain);
    if (culled != m_CulledTerrains.end())
        m_CulledTerrains.erase(culled);
}

// ---------------------------------------------------------------------------
// The pass of one camera

namespace
{
    bool SameTerrainPosition(const Vector3f& a, const Vector3f& b)
    {
        // A NaN compares unequal, so a terrain at a NaN position is flushed every frame.
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }

    // The neighbour's renderer for the current camera, when it may take part.
    TerrainRenderer* LinkableNeighborRenderer(Terrain* neighbor)
    {
        if (neighbor == nullptr || !neighbor->IsHeightmapEnabled())
            return nullptr;
        return neighbor->GetTerrainRendererDontCreate();
    }
}

// Works for the render manager's current camera. The stages are separate loops because a terrain's
// links and transitions reach into its neighbours, which must have been through RenderStep1 first;
// merging the loops would break that.
void TerrainManager::CullAllTerrains(int cullingMask)
{
    // Cleared before the camera test, so a call without a camera leaves an empty list rather than
    // the previous camera's terrains.
    m_CulledTerrains.clear();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    // The camera is recorded once however often it culls before rendering, and before the terrains
    // are looked at, so it holds back deletions even when no terrain matches the mask.
    if (std::find(m_CamerasBetweenCullAndRender.begin(), m_CamerasBetweenCullAndRender.end(), camera->GetInstanceID()) ==
        m_CamerasBetweenCullAndRender.end())
        m_CamerasBetweenCullAndRender.push_back(camera->GetInstanceID());
    for (Terrain* terrain : m_ActiveTerrains)
    {
        // One bit per layer: a terrain on layer 8 is taken only if the mask contains 1 << 8 = 256.
        // The unsigned shift keeps layer 31 well defined.
        if ((uint32_t(cullingMask) & (1u << terrain->GetGameObject().GetLayer())) == 0)
            continue;
        // Listed before its renderers are known to exist, which is why the loops below test for
        // null again.
        m_CulledTerrains.push_back(terrain);
        const Vector3f position = terrain->GetPosition();
        if (!SameTerrainPosition(position, terrain->GetLastPosition()))
        {
            // Storing the new position makes the next pass compare equal again, so a move costs
            // one Flush instead of one per pass.
            terrain->GetLastPosition() = position;
            terrain->Flush();
        }
        terrain->GarbageCollectRenderers();
        terrain->FlushDirty();
        Terrain::PerCameraRenderers* set = terrain->GetRenderer();
        if (set == nullptr)
            continue;
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (terrain->IsHeightmapEnabled())
        {
            // Heightmap alone: every patch takes the full splat materials.
            const float splatDistance = terrain->m_EditorRenderFlags == Terrain::kRenderHeightmap ? 3.4028235e38f : terrain->m_SplatMapDistance;
            set->terrainRenderer->RenderStep1(*camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError, splatDistance);
        }
    }

    // Links are renewed every frame: a neighbour culled or hidden for this camera is absent.
    for (Terrain* terrain : m_CulledTerrains)
    {
        TerrainRenderer* renderer = terrain->GetTerrainRendererDontCreate();
        if (renderer == nullptr || !terrain->IsHeightmapEnabled())
            continue;
        // The order is left, top, right, bottom. A missing neighbour, one with its heightmap off
        // or one without a renderer is passed as null.
        renderer->SetNeighbors(LinkableNeighborRenderer(terrain->GetLeftNeighbor()), LinkableNeighborRenderer(terrain->GetTopNeighbor()),
                               LinkableNeighborRenderer(terrain->GetRightNeighbor()), LinkableNeighborRenderer(terrain->GetBottomNeighbor()));
    }

    // Transitions may split nodes of neighbours: only once every terrain chose its levels.
    for (Terrain* terrain : m_CulledTerrains)
    {
        TerrainRenderer* renderer = terrain->GetTerrainRendererDontCreate();
        if (renderer != nullptr && terrain->IsHeightmapEnabled())
            renderer->RenderStep2();
    }

    dynamic_array<Orlim::Material*> materials(kMemTempAlloc);
    for (Terrain* terrain : m_CulledTerrains)
    {
        Terrain::PerCameraRenderers* set = terrain->GetRenderer();
        if (set == nullptr)
            continue;
        const int layer = int(terrain->GetGameObject().GetLayer());
        if (terrain->IsHeightmapEnabled())
        {
            materials.clear();
            terrain->GetMaterials(materials);
            // The Transform is looked up only when reflection probe usage is above zero; otherwise
            // RenderStep3 gets a null anchor.
            Transform* anchor = terrain->m_ReflectionProbeUsage > 0 ? terrain->GetGameObject().QueryComponent<Transform>() : nullptr;
            set->terrainRenderer->RenderStep3(camera, layer, terrain->m_CastShadows, terrain->m_ReflectionProbeUsage, anchor, materials.data(),
                                              int(materials.size()), terrain->TryGetSplatBaseMaterial());
        }
        if (terrain->AreDetailsEnabled())
            set->detailRenderer->Render(camera, terrain->m_DetailObjectDistance, layer, terrain->m_DetailObjectDensity, terrain->m_CollectDetailPatches);
        // Of the set's renderers just this one is tested, so a set may exist without it. Trees
        // come last in the loop body, so skipping here loses nothing else.
        if (set->treeRenderer == nullptr || !terrain->AreTreesEnabled())
            continue;
        const std::vector<Light*> found = GetLightManager().GetLights(kLightDirectional, layer);
        dynamic_array<Light*> lights(kMemTempAlloc);
        lights.assign(found.begin(), found.end());
        // These defaults are what the tree renderer gets when there is no baked probe range to
        // point at. They are passed on each time, so a range from an earlier frame does not linger
        // once the option is turned off or the light probes are gone.
        int offset = -1, size = 0;
        LightmapSettings* lightmaps = GetLightmapSettingsPtr();
        if (terrain->m_BakeLightProbesForTrees && terrain->GetTerrainData() != nullptr && lightmaps != nullptr && lightmaps->GetLightProbes() != nullptr)
        {
            const Hash128 hash = lightmaps->GetEnlightenSceneMapping().GetTerrainInstanceHash(terrain->GetInstanceID());
            const std::pair<int, int> range = lightmaps->GetLightProbes()->GetNonTetrahedralizedProbeSetIndexOffsetAndSize(hash);
            offset = range.first;
            size = range.second;
        }
        set->treeRenderer->UpdateProbeIndex(offset, size);
        set->treeRenderer->Render(*camera, lights, terrain->m_TreeDistance, terrain->m_TreeBillboardDistance, terrain->m_TreeCrossFadeLength,
                                  terrain->m_TreeMaximumFullLODCount, layer);
    }
}

void TerrainManager::CollectTreeRenderers(dynamic_array<SceneNode, 8>& nodes, dynamic_array<AABB, 4>& bounds)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!terrain->AreTreesEnabled())
            continue;
        Terrain::PerCameraRenderers* set = terrain->GetRenderer();
        if (set != nullptr && set->treeRenderer != nullptr)
            set->treeRenderer->CollectTreeRenderers(nodes, bounds);
    }
    // One flag per node, starting as false. Clearing first matters because a resize alone would
    // keep flags set for the previous collection. The count includes nodes that were already in
    // the array on entry.
    m_TreeWindUpdated.clear();
    m_TreeWindUpdated.resize_initialized(nodes.size(), false, false);
}

void TerrainManager::CollectLODGroupManagers(const void* camera, LODGroupManager** managers, int length)
{
    // The 0 is a filler: with a null camera the ID comparison below is bypassed and the managers
    // of every camera are stored.
    const int cameraID = camera != nullptr ? static_cast<const Camera*>(camera)->GetInstanceID() : 0;
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!terrain->AreTreesEnabled())
            continue;
        for (const Terrain::PerCameraRenderers& set : terrain->GetRenderers())
            if (set.treeRenderer != nullptr && set.treeRenderer->GetLODGroupManager() != nullptr && (camera == nullptr || set.camera == cameraID))
                StoreLODGroupManager(*set.treeRenderer->GetLODGroupManager(), managers, length);
    }
}

void TerrainManager::AfterCullingOutputReady(const IndexList* visible, const RendererCullData* cullData)
{
    TerrainManager* manager = GetTerrainManager();
    if (manager == nullptr || visible == nullptr || cullData == nullptr)
        return;
    const RendererCullData& trees = cullData[kTreeRenderers];
    // The flags must cover the tree renderers of this result: after 12 nodes were collected, a
    // result with 12 goes on and one with 15 is dropped.
    if (trees.rendererCount == 0 || manager->m_TreeWindUpdated.size() < trees.rendererCount)
        return;
    // Any tree renderer walks the list: each renderer ticks through its own tree renderer.
    for (Terrain* terrain : manager->m_ActiveTerrains)
        for (const Terrain::PerCameraRenderers& set : terrain->GetRenderers())
            if (set.treeRenderer != nullptr)
            {
                set.treeRenderer->WillRenderTrees(visible[kTreeRenderers], trees.nodes, manager->m_TreeWindUpdated);
                return;
            }
}

void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const Terrain::PerCameraRenderers& set : terrain->GetRenderers())
            set.terrainRenderer->UnloadFromGfxDevice();
}

void TerrainManager::ReloadTerrainsToGfxDevice()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const Terrain::PerCameraRenderers& set : terrain->GetRenderers())
            set.terrainRenderer->ReloadToGfxDevice();
}

// ---------------------------------------------------------------------------
// Questions about terrains

void TerrainManager::ClearLightmapsOnAllTerrains()
{
    std::vector<Object*> terrains;
    // Searches objects by class instead of walking m_ActiveTerrains, so terrains that are not
    // registered with the manager are reset as well.
    Object::FindObjectsOfType(Terrain::GetClassIDStatic(), &terrains);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        for (LightmapType type : { kStaticLightmap, kDynamicLightmap })
        {
            // Index and scale-offset are reset together for both kinds; (1, 1, 0, 0) is scale one
            // and offset zero, so no old atlas placement remains.
            terrain.SetLightmapIndex(-1, type);
            terrain.SetLightmapST(Vector4f(1, 1, 0, 0), type);
        }
    }
}

Orlim::Material* TerrainManager::TryGetSplatBaseMaterial(Terrain* terrain)
{
    return terrain != nullptr ? terrain->TryGetSplatBaseMaterial() : nullptr;
}

AABB TerrainManager::GetWorldAABB(const Terrain& terrain) const
{
    return terrain.GetWorldAABB();
}

Mesh* TerrainManager::GetEnlightenProxyMesh(Terrain* terrain)
{
    return terrain != nullptr ? terrain->GetEnlightenProxyMesh() : nullptr;
}

void TerrainManager::StoreLODGroupManager(LODGroupManager& manager, LODGroupManager** managers, int length)
{
    const int index = manager.GetManagerID();
    // The manager's ID is its slot. With length 4, IDs 0 to 3 are stored and 4 is dropped; slots
    // without a manager keep what the caller put there.
    if (managers != nullptr && index >= 0 && index < length)
        managers[index] = &manager;
}

Orlim::GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* terrainData)
{
    Orlim::GameObject& gameObject = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    gameObject.SetIsStaticDeprecated(true);
    if (Terrain* terrain = gameObject.QueryComponent<Terrain>())
        terrain->SetTerrainData(PPtr<TerrainData>(terrainData));
    // Without a physics interface the terrain is still created, just with no collider attached
    // here. The collider is given the same data as the Terrain component, so the two agree.
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->AttachTerrainCollider(gameObject, terrainData);
    return &gameObject;
}

void TerrainManager::ReconnectTerrainData()
{
    // Re-adding changes the list under the walk.
    const std::vector<Terrain*> terrains(m_ActiveTerrains.begin(), m_ActiveTerrains.end());
    for (Terrain* terrain : terrains)
    {
        TerrainData* data = terrain->GetTerrainData();
        // Only terrains whose data does not list their game object as a user are registered again;
        // a terrain without data has nothing to reconnect.
        if (data == nullptr || data->HasUser(terrain->GetGameObjectPtr()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}

void TerrainManager::PostLoadSceneAdditiveStatic(const std::string&, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (loadingMode != 1 && loadingMode != 5)
        return;
    const LightmapSettings* loaded = LightmapSettings::GetManagerFromQueue(queue);
    const LightmapSettings* current = GetLightmapSettingsPtr();
    // There is nothing to shift when the queue brings no settings of its own, when they are
    // already the current ones, or when they hold no lightmaps.
    if (loaded == nullptr || loaded == current || loaded->GetLightmaps().empty() || current == nullptr)
        return;
    // The count before the scene's own lightmaps are appended: the offset the scene's
    // renderers are moved by.
    const int offset = int(current->GetLightmaps().size());
    if (offset == 0)
        return;
    // With 3 lightmaps present, each terrain in the queue is shifted by 3. Only queued objects are
    // visited, so terrains loaded earlier keep their indices, and entries that are not terrains
    // are filtered out by the cast.
    for (int group = 0; group < AwakeFromLoadQueue::kMaxQueues; ++group)
        for (size_t i = 0; i < queue.GetItemCount(group); ++i)
            if (Terrain* terrain = TerrainObjectAs<Terrain>(Object::IDToPointer(queue.GetItem(group, i).instanceID)))
                terrain->ShiftLightmapIndex(offset);
}
