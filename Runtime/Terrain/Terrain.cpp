/*
 * Connects a terrain component to its TerrainData and to the objects that draw it: one renderer
 * set per camera and one SplatMaterials. GetRenderer builds a set the first time a camera asks,
 * Flush throws all sets away, and GarbageCollectRenderers drops those left unused. TerrainData's
 * notify functions walk its users and reach OnTerrainChanged, which mostly collects flags in
 * m_DirtyFlags until FlushDirty turns them into reloads. Setters store the value first and then
 * push it to the live sets or materials, so objects built later start from the fields.
 * AddToManager and RemoveFromManager bracket this: materials and data registration exist between
 * them.
 */
#include "Runtime/Terrain/Terrain.h"

#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Terrain, false)

namespace
{
    // Each array holds first-pass, add-pass and base-map names in that order. They have static
    // storage, so the same material type yields the same address each time, which is what a
    // comparison by pointer relies on.
    const char* const kStandardShaders[3] = { "Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse" };
    const char* const kLegacyDiffuseShaders[3] = { "Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse" };
    const char* const kLegacySpecularShaders[3] = { "Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                                                     "Hidden/TerrainEngine/Splatmap/Specular-Base" };

    // Scale in x and y, offset in z and w: this value maps a UV to itself.
    const Vector4f kTerrainUnitScaleOffset(1, 1, 0, 0);

    // Falls back to 0 when there is no time manager, so frame ages can still be computed.
    uint32_t TerrainFrameCount()
    {
        const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(kTimeManagerSlot));
        return time != nullptr ? uint32_t(time->GetFrameCount()) : 0u;
    }

    bool SameSpecularColor(const ColorRGBA32& a, const ColorRGBA32& b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    // The terrain manager takes the tree renderer back while it exists; without a manager the
    // renderer is deleted here. Tree renderers of a set should go through this function rather
    // than a plain delete.
    void ReleaseTreeRenderer(TreeRenderer* renderer)
    {
        if (TerrainManager* manager = GetTerrainManager())
            manager->ReleaseTreeRenderer(renderer);
        else if (renderer != nullptr)
            ORLIM_DELETE(renderer, kMemTerrain);
    }
}

// m_EnlightenProxyMesh has to be null before the body runs, because SetDefaultValues ends by
// destroying whatever mesh that field points to.
Terrain::Terrain(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_IsAddedToManager(false)
    , m_SplatMaterials(nullptr)
    , m_DirtyFlags(0)
    , m_Renderers(kMemTerrain)
    , m_EnlightenProxyMesh(nullptr)
{
    SetDefaultValues();
}

Terrain::~Terrain()
{
    // The sets went with Flush when the component left the manager; only their storage stays.
    m_Renderers.clear();
    m_Renderers.shrink_to_fit();
}

// Shared by the constructor, Reset and SmartReset, so it also has to cope with a terrain that has
// been in use. That is why it drops the proxy mesh too; GetEnlightenProxyMesh makes a new one on
// demand.
void Terrain::SetDefaultValues()
{
    m_TerrainData = PPtr<TerrainData>();
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_SplatMapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kBuiltInStandard;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_MaterialTemplate = PPtr<Orlim::Material>();
    m_LightmapIndex = kNoLightmap;
    m_LightmapIndexDynamic = kNoLightmap;
    m_LightmapTilingOffset = kTerrainUnitScaleOffset;
    m_LightmapTilingOffsetDynamic = kTerrainUnitScaleOffset;
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = kTerrainUnitScaleOffset;
    m_ChunkDynamicUVST = kTerrainUnitScaleOffset;
    m_EditorRenderFlags = kRenderAll;
    m_CollectDetailPatches = true;
    m_LeftNeighbor = m_TopNeighbor = m_RightNeighbor = m_BottomNeighbor = 0;
    m_LastPosition = Vector3f(0, 0, 0);
    DestroyEnlightenProxyMesh();
}

void Terrain::Reset()
{
    Super::Reset();
    SetDefaultValues();
}

void Terrain::SmartReset()
{
    Super::SmartReset();
    SetDefaultValues();
}

// The proxy mesh is an engine object that this terrain created, and the destructor does not touch
// it, so it has to go here.
void Terrain::MainThreadCleanup()
{
    DestroyEnlightenProxyMesh();
    Super::MainThreadCleanup();
}

// The order of the calls is the serialized layout, so a field can't be moved freely. Neighbour
// IDs, editor render flags and the last position are not transferred and are set at run time.
template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is concerned with object references alone, so it visits these two and leaves.
    // They are written straight into the fields, without the setters' side effects.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_TerrainData, "m_TerrainData");
        transfer.Transfer(m_MaterialTemplate, "m_MaterialTemplate");
        return;
    }
    // Read into a copy, not the field: SetTerrainData compares the new reference with
    // m_TerrainData and returns early when they match. Reading straight into the field would skip
    // the move of the user registration and the Flush.
    PPtr<TerrainData> terrainData = m_TerrainData;
    transfer.Transfer(terrainData, "m_TerrainData");
    if constexpr (TransferFunction::IsReading())
        SetTerrainData(terrainData);
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    // Pads the stream after the run of bools, so the wider fields that follow start aligned.
    // Adding a bool belongs before this call.
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    // A copy for the same reason as the terrain data. It comes after m_MaterialType because
    // SetMaterialTemplate picks template and shader names by the type, which must already be the
    // one just read.
    PPtr<Orlim::Material> materialTemplate = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    if constexpr (TransferFunction::IsReading())
        SetMaterialTemplate(materialTemplate);
    // Has to follow the template read, since the type is derived from it. A version 2 file with a
    // template becomes kCustom, one without becomes kBuiltInLegacyDiffuse; neither takes the newer
    // kBuiltInStandard default.
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // Files before the material type chose the set by the template alone.
        if (transfer.IsVersionSmallerOrEqual(2))
            m_MaterialType = m_MaterialTemplate.IsNull() ? kBuiltInLegacyDiffuse : kCustom;
    }
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex");
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic");
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset");
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic");
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST");
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Terrain)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Terrain)

const char* const* Terrain::GetDefaultShaderNames(int materialType)
{
    // kCustom has no case of its own and takes the legacy diffuse names, which are then passed
    // along with the custom template.
    switch (materialType)
    {
        case kBuiltInStandard: return kStandardShaders;
        case kBuiltInLegacySpecular: return kLegacySpecularShaders;
        default: return kLegacyDiffuseShaders;
    }
}

// The template counts only while the type is kCustom. Under a built-in type it stays stored but a
// null reference is handed out, so switching back to kCustom brings it into use again.
PPtr<Orlim::Material> Terrain::TemplateForMaterialType() const
{
    return m_MaterialType == kCustom ? m_MaterialTemplate : PPtr<Orlim::Material>();
}

// ---------------------------------------------------------------------------
// Lifecycle

void Terrain::CreateSplatMaterials()
{
    // Takes the current values of the fields, so setters called while m_SplatMaterials is null
    // need only store.
    m_SplatMaterials = ORLIM_NEW(SplatMaterials, kMemTerrain)(m_TerrainData, TemplateForMaterialType(), GetDefaultShaderNames(m_MaterialType),
                                                              m_LegacySpecular, m_LegacyShininess);
}

// The materials may exist already, hence the null test, which keeps a repeated call from leaking
// them. The game object, not the terrain, is registered as the data's user: TerrainData finds the
// terrain through it and can also send it messages.
void Terrain::AddToManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->AddTerrain(this);
    m_IsAddedToManager = true;
    if (m_SplatMaterials == nullptr)
        CreateSplatMaterials();
    if (TerrainData* data = GetTerrainData())
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager. The user is removed while m_TerrainData still names the data it was added
// to. The final Flush is what the destructor depends on, because it frees no renderers itself.
void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(this);
    m_IsAddedToManager = false;
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
        ORLIM_DELETE(m_SplatMaterials, kMemTerrain);
    // Null tells the setters that there is nothing to update and lets the next AddToManager create
    // the materials anew.
    m_SplatMaterials = nullptr;
    Flush();
}

// ---------------------------------------------------------------------------
// Terrain data

TerrainData* Terrain::GetTerrainData() const
{
    // Resolved from the instance ID on each call instead of caching a pointer, so the result can
    // turn null between calls and callers have to test it.
    return ResolveTerrainReference<TerrainData>(m_TerrainData.GetInstanceID());
}

// Moves the registration from the old data to the new one. Setting the same reference again does
// nothing, so it keeps the renderer sets.
void Terrain::SetTerrainData(PPtr<TerrainData> terrainData)
{
    if (terrainData == m_TerrainData)
        return;
    // Outside the manager there is no registration to move; AddToManager will register with
    // whatever data is set by then.
    if (m_IsAddedToManager)
    {
        // Resolves the old data only because m_TerrainData is not overwritten until further down.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* data = ResolveTerrainReference<TerrainData>(terrainData.GetInstanceID()))
            data->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(terrainData);
    }
    m_TerrainData = terrainData;
    // The sets were built from the old data. GetRenderer builds new ones when a camera next asks.
    Flush();
}

// Only the transform's position is used; rotation and scale have no effect on where the terrain
// lies. Without a game object or transform the origin is returned.
Vector3f Terrain::GetPosition() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

AABB Terrain::GetWorldAABB() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = GetTerrainData();
    // Without data: an empty box at the terrain's place.
    if (data == nullptr)
        return AABB(position, Vector3f(0, 0, 0));
    // The heightmap's bounds are relative to the terrain, so moving the centre is enough and the
    // extent stays.
    const AABB bounds = data->GetHeightmap().GetBounds();
    return AABB(bounds.GetCenter() + position, bounds.GetExtent());
}

// Turns the world position into a fraction of the terrain's size. With the terrain at x = 100 and
// a size of 500, world x = 225 gives (225 - 100) / 500 = 0.25. The result is the heightmap's own
// height: position.y is not added. The y of the argument is ignored.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ErrorStringWithInstanceID("Terrain has no valid TerrainData!", GetInstanceID());
        return 0.0f;
    }
    const Vector3f position = GetPosition();
    const Vector3f size = data->GetHeightmap().GetSize();
    return data->GetHeightmap().GetInterpolatedHeight((worldPosition.x - position.x) / size.x, (worldPosition.z - position.z) / size.z);
}

// Neighbours are kept as instance IDs, with 0 for none, and looked up again by the getters, so no
// pointer to a destroyed terrain is held. The link is one-way: the other terrains are not told.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_LeftNeighbor = left != nullptr ? left->GetInstanceID() : 0;
    m_TopNeighbor = top != nullptr ? top->GetInstanceID() : 0;
    m_RightNeighbor = right != nullptr ? right->GetInstanceID() : 0;
    m_BottomNeighbor = bottom != nullptr ? bottom->GetInstanceID() : 0;
}

Terrain* Terrain::GetLeftNeighbor() const { return TerrainObjectAs<Terrain>(Object::IDToPointer(m_LeftNeighbor)); }
Terrain* Terrain::GetTopNeighbor() const { return TerrainObjectAs<Terrain>(Object::IDToPointer(m_TopNeighbor)); }
Terrain* Terrain::GetRightNeighbor() const { return TerrainObjectAs<Terrain>(Object::IDToPointer(m_RightNeighbor)); }
Terrain* Terrain::GetBottomNeighbor() const { return TerrainObjectAs<Terrain>(Object::IDToPointer(m_BottomNeighbor)); }

// ---------------------------------------------------------------------------
// Renderer sets

Terrain::PerCameraRenderers* Terrain::GetRenderer()
{
    // No set is handed out without a current camera or when the camera's culling mask lacks the
    // bit of this object's layer. For layer 8 the bit tested is 1 << 8 = 256.
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr || (camera->GetCullingMask() & (1u << GetGameObject().GetLayer())) == 0)
        return nullptr;
    const uint32_t frame = TerrainFrameCount();
    const int cameraID = camera->GetInstanceID();
    for (PerCameraRenderers& set : m_Renderers)
        if (set.camera == cameraID)
        {
            // This stamp is what keeps a set alive in GarbageCollectRenderers.
            set.lastUsedFrame = frame;
            return &set;
        }
    // Data is needed only to build a set, so the test comes after the search for an existing one.
    if (GetTerrainData() == nullptr)
        return nullptr;
    PerCameraRenderers set;
    set.camera = cameraID;
    set.terrainRenderer = ORLIM_NEW(TerrainRenderer, kMemTerrain)(GetGameObject().GetInstanceID(), m_TerrainData, GetPosition());
    set.treeRenderer = ORLIM_NEW(TreeRenderer, kMemTerrain)(GetTerrainData()->GetTreeDatabase(), GetPosition());
    // The lightmap setters reach only sets already in m_Renderers, so a new set has to be given
    // the current state here. A further lightmap property needs to be added both here and in the
    // push functions.
    set.terrainRenderer->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
    set.terrainRenderer->SetLightmapST(m_LightmapTilingOffset, kStaticLightmap);
    set.terrainRenderer->SetLightmapST(GetLightmapSTConsideringDynamicUVRect(kDynamicLightmap), kDynamicLightmap);
    set.detailRenderer = ORLIM_NEW(DetailRenderer, kMemTerrain)(m_TerrainData, GetPosition());
    set.detailRenderer->SetLightmapIndexInt(m_LightmapIndex, kStaticLightmap);
    set.detailRenderer->SetLightmapIndexInt(m_LightmapIndexDynamic, kDynamicLightmap);
    set.detailRenderer->SetLightmapST(m_LightmapTilingOffset, kStaticLightmap);
    set.detailRenderer->SetLightmapST(GetLightmapSTConsideringDynamicUVRect(kDynamicLightmap), kDynamicLightmap);
    set.lastUsedFrame = frame;
    // The array takes over the renderers through plain pointers. The returned address points into
    // that array, so callers must not keep it across a later GetRenderer, Flush or garbage
    // collection.
    m_Renderers.push_back(set);
    return &m_Renderers.back();
}

// A plain lookup: it ignores the culling mask and does not refresh lastUsedFrame, so calling it
// does not prolong the life of a set.
TerrainRenderer* Terrain::GetTerrainRendererDontCreate()
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return nullptr;
    const int cameraID = camera->GetInstanceID();
    for (PerCameraRenderers& set : m_Renderers)
        if (set.camera == cameraID)
            return set.terrainRenderer;
    return nullptr;
}

// Sets are copied around as plain pointers, so their renderers are freed explicitly here. The
// caller still has to drop the set from m_Renderers, since other methods use its pointers without
// a null test.
void Terrain::DestroyRendererSet(PerCameraRenderers& set)
{
    ReleaseTreeRenderer(set.treeRenderer);
    set.treeRenderer = nullptr;
    if (set.terrainRenderer != nullptr)
        ORLIM_DELETE(set.terrainRenderer, kMemTerrain);
    set.terrainRenderer = nullptr;
    if (set.detailRenderer != nullptr)
        ORLIM_DELETE(set.detailRenderer, kMemTerrain);
    set.detailRenderer = nullptr;
}

// Frees all sets and the array's storage as well. Pointers obtained from GetRenderer are invalid
// afterwards.
void Terrain::Flush()
{
    for (PerCameraRenderers& set : m_Renderers)
        DestroyRendererSet(set);
    m_Renderers.clear();
    m_Renderers.shrink_to_fit();
}

// Compacts the array in place while freeing expired sets. With A, B, C and B expired, A stays in
// slot 0, C moves to slot 1 and kept ends at 2.
void Terrain::GarbageCollectRenderers()
{
    const uint32_t frame = TerrainFrameCount();
    size_t kept = 0;
    for (size_t i = 0; i < m_Renderers.size(); ++i)
    {
        PerCameraRenderers& set = m_Renderers[i];
        // The unsigned difference survives a wrap of the frame counter: last used at 0xFFFFFFFE
        // and now at 3 gives an age of 5. A set whose age equals the lifetime is still kept.
        if (frame - set.lastUsedFrame > uint32_t(kRendererSetLifetimeFrames))
        {
            DestroyRendererSet(set);
            continue;
        }
        m_Renderers[kept++] = set;
    }
    // Cuts off the tail without freeing anything: those slots hold sets that were destroyed or
    // copied to an earlier slot.
    m_Renderers.resize_uninitialized(kept);
}

// Turns the flags gathered by OnTerrainChanged into reloads, so several edits between two calls
// cost one reload of each kind.
void Terrain::FlushDirty()
{
    // When the data is gone this empties m_Renderers, and the loops below then have nothing to
    // visit.
    if (GetTerrainData() == nullptr)
        Flush();
    // A delayed height change refreshes just the precomputed error here; bounds and details follow
    // in ApplyDelayedHeightmapModification.
    if (m_DirtyFlags & TerrainData::kDelayedHeightmapChanged)
        for (PerCameraRenderers& set : m_Renderers)
            set.terrainRenderer->ReloadPrecomputedError();
    // A height change reloads the trees as well as a change to the trees themselves.
    if (m_DirtyFlags & (TerrainData::kHeightmapChanged | TerrainData::kTreeInstancesChanged))
        for (PerCameraRenderers& set : m_Renderers)
            set.treeRenderer->ReloadTrees();
    if (m_DirtyFlags & TerrainData::kHeightmapChanged)
        for (PerCameraRenderers& set : m_Renderers)
            set.detailRenderer->ReloadAllDetails();
    if (m_DirtyFlags & TerrainData::kHeightmapChanged)
        for (PerCameraRenderers& set : m_Renderers)
            set.terrainRenderer->ReloadAll();
    // Runs on every call, whatever the flags say, because the materials also depend on things that
    // raise no terrain flag, such as the template material.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->UpdateMaterials();
    m_DirtyFlags = 0;
}

// ---------------------------------------------------------------------------
// Change notifications

void Terrain::OnTerrainChanged(int flags)
{
    // The changed patches are still marked dirty only during this notification.
    if (flags & TerrainData::kDetailLayersChanged)
        for (PerCameraRenderers& set : m_Renderers)
            set.detailRenderer->ReloadDirtyDetails();
    // Changed prototypes discard the sets at once. The other flags of this notification can be
    // dropped, since sets built later read the current data.
    if (flags & TerrainData::kPrototypesChanged)
    {
        Flush();
        return;
    }
    m_DirtyFlags |= flags;
}

// Passed on immediately instead of through m_DirtyFlags, because a flag could not carry the index
// of the tree.
void Terrain::OnTreeUpdated(int index)
{
    for (PerCameraRenderers& set : m_Renderers)
        set.treeRenderer->TreeUpdated(index);
}

// ---------------------------------------------------------------------------
// Editing

void Terrain::ApplyDelayedHeightmapModification()
{
    // Finishes height edits that were made without a full update. If no patch was invalid, nothing
    // else is touched and the call is cheap.
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int> recomputed(kMemTempAlloc);
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    if (recomputed.empty())
        return;
    // The ground under the trees may have moved, so the database is brought up to date before the
    // renderers are.
    data->GetTreeDatabase().RecalculateTreePositions();
    for (PerCameraRenderers& set : m_Renderers)
    {
        set.terrainRenderer->ReloadPrecomputedError();
        set.terrainRenderer->ReloadBounds();
        set.detailRenderer->ReloadAllDetails();
    }
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Has to be read before AddTree, after which the list is no longer empty.
    const bool wasEmpty = trees.GetInstances().empty();
    if (!trees.AddTree(instance) || m_Renderers.empty())
        return;
    // The first tree may make a renderer that had nothing to draw useful: it is made anew.
    for (PerCameraRenderers& set : m_Renderers)
    {
        if (!wasEmpty)
        {
            // Takes the last instance as the one just added, so this relies on AddTree appending.
            set.treeRenderer->InjectTree(trees.GetInstances().back());
            continue;
        }
        ReleaseTreeRenderer(set.treeRenderer);
        set.treeRenderer = ORLIM_NEW(TreeRenderer, kMemTerrain)(trees, GetPosition());
    }
}

void Terrain::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    // The database is changed first and reports how many trees went; with none removed the
    // renderers are left alone.
    if (data->GetTreeDatabase().RemoveTrees(position, radius, prototypeIndex) == 0)
        return;
    for (PerCameraRenderers& set : m_Renderers)
        set.treeRenderer->RemoveTrees(Vector3f(position.x, position.y, 0.0f), radius, prototypeIndex);
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Limits the density to 0..1: 1.7 becomes 1 and -0.2 becomes 0. Comparing after the clamp
    // means that setting 1.7 when the density is already 1 triggers no rebuild.
    const float clamped = std::min(1.0f, std::max(0.0f, density));
    if (clamped == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = clamped;
    // The density is built into the patch meshes.
    for (PerCameraRenderers& set : m_Renderers)
        set.detailRenderer->ReloadAllDetails();
}

// ---------------------------------------------------------------------------
// Materials

void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    // Stored before the call below, because TemplateForMaterialType reads the field. Template and
    // shader names are passed together, since a change of type can alter both.
    m_MaterialType = type;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(TemplateForMaterialType(), GetDefaultShaderNames(m_MaterialType));
}

// Under a built-in type the new template is merely stored: TemplateForMaterialType still yields a
// null reference.
void Terrain::SetMaterialTemplate(PPtr<Orlim::Material> material)
{
    if (material == m_MaterialTemplate)
        return;
    m_MaterialTemplate = material;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(TemplateForMaterialType(), GetDefaultShaderNames(m_MaterialType));
}

// SetSpecular takes colour and shininess as a pair, so the unchanged shininess is sent along.
// SetLegacyShininess does the same the other way round.
void Terrain::SetLegacySpecular(const ColorRGBA32& color)
{
    if (SameSpecularColor(color, m_LegacySpecular))
        return;
    m_LegacySpecular = color;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetSpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetSpecular(m_LegacySpecular, m_LegacyShininess);
}

// Leaves the array as it was when the terrain has no materials, that is, before AddToManager or
// after RemoveFromManager.
void Terrain::GetMaterials(dynamic_array<Orlim::Material*>& materials) const
{
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->GetMaterials(materials);
}

Orlim::Material* Terrain::TryGetSplatBaseMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetSplatBaseMaterial() : nullptr;
}

// ---------------------------------------------------------------------------
// Lightmaps and GI

void Terrain::PushLightmapIndices()
{
    // Sends both indices whichever one changed, since the terrain renderer takes them in one call.
    for (PerCameraRenderers& set : m_Renderers)
    {
        set.terrainRenderer->SetLightmapIndices(m_LightmapIndex, m_LightmapIndexDynamic);
        set.detailRenderer->SetLightmapIndexInt(m_LightmapIndex, kStaticLightmap);
        set.detailRenderer->SetLightmapIndexInt(m_LightmapIndexDynamic, kDynamicLightmap);
    }
}

void Terrain::PushLightmapST(LightmapType type)
{
    const Vector4f st = GetLightmapSTConsideringDynamicUVRect(type);
    for (PerCameraRenderers& set : m_Renderers)
    {
        set.terrainRenderer->SetLightmapST(st, type);
        set.detailRenderer->SetLightmapST(st, type);
    }
}

void Terrain::SetLightmapIndex(int index, LightmapType type)
{
    // A reference, so the code below serves the static and the dynamic index alike.
    uint16_t& stored = type == kStaticLightmap ? m_LightmapIndex : m_LightmapIndexDynamic;
    const uint16_t old = stored;
    // -1 is the accepted way to ask for no lightmap and logs no error. Other negative values fail
    // the unsigned comparison: -2 becomes 4294967294, so kNoLightmap is stored and an error is
    // logged.
    if (index == -1)
        stored = kNoLightmap;
    else if (unsigned(index) <= unsigned(kNoLightmap))
        stored = uint16_t(index);
    else
    {
        stored = kNoLightmap;
        ErrorString(Format("Lightmap index must be less than %d", int(kNoLightmap)));
    }
    if (stored != old)
        PushLightmapIndices();
}

// Moves the static index by an offset, for example 3 with offset 2 gives 5. kNoLightmap is a
// marker and must not be shifted, or the terrain would appear to have a lightmap.
void Terrain::ShiftLightmapIndex(int offset)
{
    if (m_LightmapIndex == kNoLightmap)
        return;
    SetLightmapIndex(int(m_LightmapIndex) + offset, kStaticLightmap);
}

// Returns the stored value. For the dynamic type this is not what the renderers get; they receive
// the one combined with m_DynamicUVST.
const Vector4f& Terrain::GetLightmapST(LightmapType type) const
{
    return type == kStaticLightmap ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
}

void Terrain::SetLightmapST(const Vector4f& st, LightmapType type)
{
    Vector4f& stored = type == kStaticLightmap ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored == st)
        return;
    stored = st;
    PushLightmapST(type);
}

// Pushes without comparing to the old values. Only m_DynamicUVST enters the pushed value; the
// chunk's is just stored.
void Terrain::SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST)
{
    m_DynamicUVST = dynamicUVST;
    m_ChunkDynamicUVST = chunkDynamicUVST;
    PushLightmapST(kDynamicLightmap);
}

void Terrain::UpdateTerrainRendererLightmapST(LightmapType type)
{
    PushLightmapST(type);
}

// Chains two mappings: the UV goes through m_DynamicUVST first, then through the lightmap's scale
// and offset. In x, with l scale 0.5 and offset 0.25 and u scale 0.5 and offset 0.5, the result is
// scale 0.25 and offset 0.25 + 0.5 * 0.5 = 0.5. A UV of 1 then lands on 0.75, the same as applying
// both in turn. Static lightmaps skip the first step.
Vector4f Terrain::GetLightmapSTConsideringDynamicUVRect(LightmapType type) const
{
    if (type == kStaticLightmap)
        return m_LightmapTilingOffset;
    const Vector4f& l = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    return Vector4f(l.x * u.x, l.y * u.y, l.z + l.x * u.z, l.w + l.y * u.w);
}

// Built on first use and kept until DestroyEnlightenProxyMesh. The terrain owns it, so callers
// must not destroy it.
Mesh* Terrain::GetEnlightenProxyMesh()
{
    if (m_EnlightenProxyMesh != nullptr)
        return m_EnlightenProxyMesh;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // An object produced from code has to be reset and awakened before it is used, so both calls
    // precede the geometry.
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(kTerrainRuntimeHideFlags);
    // A unit square in the XZ plane whose UVs equal x and z. The triangles 0-1-2 and 2-1-3 share
    // the edge between corners 1 and 2 and have the same winding.
    const Vector3f positions[4] = { Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1) };
    const Vector2f uvs[4] = { Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1) };
    const uint16_t indices[6] = { 0, 1, 2, 2, 1, 3 };
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    m_EnlightenProxyMesh = mesh;
    return mesh;
}

void Terrain::DestroyEnlightenProxyMesh()
{
    if (m_EnlightenProxyMesh != nullptr)
        DestroySingleObject(m_EnlightenProxyMesh);
    // Clearing the field makes repeated calls harmless and lets the getter build a new mesh.
    m_EnlightenProxyMesh = nullptr;
}

// What a terrain data tells the terrains (and the game objects) that use it, beside the terrain.
template<class Visit>
void TerrainData::ForEachUser(Visit visit)
{
    // A handler may add or remove users: walk a copy, so no insertion can move the
    // storage under the walk.
    const dynamic_array<PPtr<Orlim::GameObject> > users(m_Users, kMemTempAlloc);
    // A user that no longer resolves is skipped. One removed by an earlier handler is still
    // visited if its object exists, because the copy is not updated. The visitor gets a null
    // Terrain when the game object has no such component.
    for (const PPtr<Orlim::GameObject>& user : users)
        // Through the instance-ID map, else the persistent manager, which may load it.
        if (Orlim::GameObject* gameObject = user.GetInstanceID() != 0 ? static_cast<Orlim::GameObject*>(user) : nullptr)
            visit(*gameObject, gameObject->QueryComponent<Terrain>());
}

// The message goes to game objects without a Terrain component too, so other components can follow
// the data.
void TerrainData::NotifyUsers(ChangedFlags flags)
{
    ForEachUser([flags](Orlim::GameObject& gameObject, Terrain* terrain) {
        // The terrain first: a script hearing the message sees renderers that know.
        if (terrain != nullptr)
            terrain->OnTerrainChanged(int(flags));
        MessageData data;
        data.SetInt(int(flags));
        gameObject.SendMessageAny(kTerrainChanged, data);
    });
}

// The terrain gets the index and updates that one tree; m_DirtyFlags stays untouched, so this
// alone causes no full tree reload. Message receivers get only the general tree flag, not the
// index.
void TerrainData::NotifyUsersOnTreeUpdated(int treeIndex)
{
    ForEachUser([treeIndex](Orlim::GameObject& gameObject, Terrain* terrain) {
        if (terrain != nullptr)
            terrain->OnTreeUpdated(treeIndex);
        MessageData data;
        data.SetInt(int(kTreeInstancesChanged));
        gameObject.SendMessageAny(kTerrainChanged, data);
    });
}

// Touches the static index alone and sends no message. Range checks are left to SetLightmapIndex,
// so a bad value is reported once per terrain.
void TerrainData::SetLightmapIndexOnUsers(int index)
{
    ForEachUser([index](Orlim::GameObject&, Terrain* terrain) {
        if (terrain != nullptr)
            terrain->SetLightmapIndex(index, kStaticLightmap);
    });
}

void RegisterClass_Terrain()
{
    RegisterInitializeClassCallback(Terrain::GetClassIDStatic(), &Terrain::RegisterClass, nullptr, nullptr, nullptr);
}
