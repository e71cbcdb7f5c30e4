// The LOD trees of a tree renderer: per-prototype renderer lists and wind assets, one
// renderer per LOD mesh and one per billboard for each instance, their LOD groups in
// the renderer's own manager, and their speed-tree wind.
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeIntermediateRenderer.h"

namespace
{
    // Uses only the transform's own local position, rotation and scale; CreateLODRenderersForTree
    // multiplies the result onto the instance matrix. A renderer without a game object or
    // transform gets identity and so sits at the tree's own origin.
    Matrix4x4f LODLocalMatrixOf(const Renderer& renderer)
    {
        Transform* transform = renderer.GetGameObjectPtr() != nullptr ? static_cast<Transform*>(renderer.GetGameObject().QueryComponentTransform()) : nullptr;
        if (transform == nullptr)
            return Matrix4x4f::identity;
        Matrix4x4f m;
        m.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
        return m;
    }

    // Follows two references, prototype to billboard renderer and renderer to asset. A null from
    // either step gives null, which callers take as a tree without a billboard to draw.
    BillboardAsset* BillboardAssetOf(const TreeDatabase::Prototype& prototype)
    {
        BillboardRenderer* billboard = ResolveTerrainReference<BillboardRenderer>(prototype.billboardRenderer.GetInstanceID());
        return billboard != nullptr ? ResolveTerrainReference<BillboardAsset>(billboard->GetBillboard().GetInstanceID()) : nullptr;
    }
}

// Rebuilds one entry per database prototype, in the same order, so a tree's prototype index also
// selects its entry here. Prototypes that are not LOD trees, or whose LOD group doesn't resolve,
// keep the reset values and isLODTree false.
void TreeRenderer::InitializePrototypeInfos()
{
    const dynamic_array<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    // Entries can be reused across the resize, and the masks below are built by OR-ing bits in.
    // Stale maps would carry old LOD bits and matrices into the new state.
    for (PrototypeInfo& info : m_PrototypeInfos)
        info.rendererLODInfos.clear();
    m_PrototypeInfos.resize_initialized(prototypes.size());
    for (size_t p = 0; p < prototypes.size(); ++p)
    {
        PrototypeInfo& info = m_PrototypeInfos[p];
        info.windAsset = PPtr<SpeedTreeWindAsset>();
        info.windAssetPointer = nullptr;
        info.isLODTree = false;
        info.lodGroupScale = Vector3f(1, 1, 1);
        LODGroup* group = prototypes[p].type == TreeDatabase::kTreeTypeLOD ? ResolveTerrainReference<LODGroup>(prototypes[p].lodGroup.GetInstanceID()) : nullptr;
        if (group == nullptr)
            continue;
        for (int lod = 0; lod < group->GetLODCount(); ++lod)
            for (const LODGroup::LODRenderer& entry : group->GetLOD(lod).renderers)
            {
                MeshRenderer* renderer = ResolveTerrainReference<MeshRenderer>(entry.renderer.GetInstanceID());
                if (renderer == nullptr)
                    continue;
                // A renderer listed under several LODs has one entry, whose mask collects them
                // all. Listed in LOD 0 and LOD 2, it ends with 1 | 4 = 5.
                RendererLODInfoMap::iterator found = info.rendererLODInfos.find(renderer->GetInstanceID());
                if (found == info.rendererLODInfos.end())
                    found = info.rendererLODInfos.insert(std::make_pair(renderer->GetInstanceID(), RendererLODInfo{ LODLocalMatrixOf(*renderer), 0u })).first;
                found->second.lodMask |= 1u << lod;
            }
        // The first renderer with a tree component decides, LOD by LOD.
        bool decided = false;
        for (int lod = 0; lod < group->GetLODCount() && !decided; ++lod)
            for (const LODGroup::LODRenderer& entry : group->GetLOD(lod).renderers)
            {
                Renderer* renderer = ResolveTerrainReference<Renderer>(entry.renderer.GetInstanceID());
                Tree* tree = renderer != nullptr && renderer->GetGameObjectPtr() != nullptr
                                 ? static_cast<Tree*>(renderer->GetGameObject().QueryComponentExactTypeImplementation(Tree::GetClassIDStatic()))
                                 : nullptr;
                if (tree == nullptr)
                    continue;
                // Tests the stored ID, not the resolved object. An asset that can't be resolved
                // yet is still remembered, and UpdateWindAssetPointers can supply its pointer
                // later.
                if (tree->GetSpeedTreeWindAsset().GetInstanceID() != 0)
                {
                    info.windAsset = tree->GetSpeedTreeWindAsset();
                    info.windAssetPointer = ResolveTerrainReference<SpeedTreeWindAsset>(info.windAsset.GetInstanceID());
                    decided = true;
                }
                // Only the first tree component found in a LOD is asked. If it names no wind
                // asset, decided stays false and the search goes on with the next LOD.
                break;
            }
        info.isLODTree = true;
        if (group->GetGameObjectPtr() != nullptr)
            if (Transform* transform = static_cast<Transform*>(group->GetGameObject().QueryComponentTransform()))
                info.lodGroupScale = transform->GetWorldScaleLossy();
    }
}

// Gives each distinct billboard asset one registration, holding the material and mesh IDs last
// seen and the scene nodes that use them. It has to run before CreateLODRenderersForTree, which
// adds no billboard for an asset it can't find here.
void TreeRenderer::RegisterBillboardAssets()
{
    BillboardBatchManager& manager = GetBillboardBatchManager();
    for (const TreeDatabase::Prototype& prototype : m_Database->GetPrototypes())
    {
        BillboardAsset* asset = BillboardAssetOf(prototype);
        if (asset == nullptr)
            continue;
        bool known = false;
        // Prototypes may share an asset; the ID comparison keeps it from being registered twice
        // and its nodes from being split over two records.
        for (BillboardAssetRegistration* registration : m_BillboardAssets)
            known = known || registration->asset.GetInstanceID() == asset->GetInstanceID();
        if (known)
            continue;
        manager.Register(PPtr<BillboardAsset>(asset->GetInstanceID()));
        BillboardAssetRegistration* registration = ORLIM_NEW(BillboardAssetRegistration, kMemTerrain)();
        registration->asset = PPtr<BillboardAsset>(asset->GetInstanceID());
        registration->material = InstanceIDOrZero(manager.GetMaterialIntermediate(registration->asset));
        registration->mesh = InstanceIDOrZero(manager.GetMesh(registration->asset));
        m_BillboardAssets.push_back(registration);
    }
}

// The larger of the scaled height and the scaled width decides the size. With heightScale 1.5,
// widthScale 1, a group scale of (1, 2, 1) and groupSize 10, it is max(3, 1) * 10 = 30.
float TreeRenderer::LODGroupSize(const TreeInstance& tree, const PrototypeInfo& info, float groupSize) const
{
    const Vector3f& scale = info.lodGroupScale;
    return std::max(tree.heightScale * scale.y, tree.widthScale * std::max(scale.x, scale.z)) * groupSize;
}

// Appends the tree's mesh nodes, then its billboard node, all tied to one new LOD group. The
// instance index and its prototype index must be valid in the database, and
// InitializePrototypeInfos and RegisterBillboardAssets must have run for the current prototypes.
void TreeRenderer::CreateLODRenderersForTree(int instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[instance];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[tree.index];
    LODGroup* group = ResolveTerrainReference<LODGroup>(prototype.lodGroup.GetInstanceID());
    if (group == nullptr || size_t(tree.index) >= m_PrototypeInfos.size())
        return;
    const PrototypeInfo& info = m_PrototypeInfos[tree.index];
    // Taken before anything is pushed, so it is the position where the tree's first node will go.
    m_InstanceRenderer[instance] = int(m_LODTreeSceneNodes.size());
    const Vector3f world = GetTreePosition(instance);
    Matrix4x4f matrix;
    prototype.GetTreeInstanceMatrix(matrix, world, tree);
    // Trees with a zero scale still get their renderers and nodes, but the nodes are disabled.
    const bool zeroScale = tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    BillboardRenderer* billboard = ResolveTerrainReference<BillboardRenderer>(prototype.billboardRenderer.GetInstanceID());
    BillboardAsset* billboardAsset = BillboardAssetOf(prototype);
    const int lodCount = group->GetLODCount();
    // A billboard takes the last LOD away from the meshes. With four LODs, meshes cover 0 to 2 and
    // the billboard covers 3; without a billboard, meshes cover all four. The billboard renderer
    // counts here even if its asset is missing.
    const int meshLODCount = lodCount - (billboard != nullptr ? 1 : 0);

    // Stays -1 for a tree without a wind asset; ComputeWindProperties answers that index with null
    // and no active wind.
    int windIndex = -1;
    if (info.windAsset.GetInstanceID() != 0)
    {
        LODTreeInstanceData* data = ORLIM_NEW(LODTreeInstanceData, kMemTerrain)();
        // Kept so that UpdateWindAssetPointers can find the prototype's current wind asset again.
        data->prototypeIndex = uint16_t(tree.index);
        TransformAABB(prototype.bounds, matrix, data->bounds);
        data->windAsset = info.windAssetPointer;
        // Only the blocks this tree can draw with are prepared. ComputeWindProperties skips a
        // block that is still empty, so preparing it here is what makes it receive wind values.
        if (meshLODCount > 0)
            SpeedTreeWindManager::PrepareWindProperties(data->meshWindProperties, false);
        if (billboardAsset != nullptr)
            SpeedTreeWindManager::PrepareWindProperties(data->billboardWindProperties, true);
        windIndex = int(m_LODTreeInstanceData.size());
        m_LODTreeInstanceData.push_back(data);
    }

    // The group must exist before the nodes, since each of them stores its index.
    const int groupIndex = m_LODGroupManager->AddLODGroup(*group, world, LODGroupSize(tree, info, group->GetSize()));
    // The scope lasts to the end of the method, so it covers the billboard renderer as well as the
    // mesh renderers.
    TreeIntermediateRenderer::AllocatorScope scope(m_RendererAllocator);
    for (int lod = 0; lod < meshLODCount; ++lod)
        for (const LODGroup::LODRenderer& entry : group->GetLOD(lod).renderers)
        {
            MeshRenderer* source = ResolveTerrainReference<MeshRenderer>(entry.renderer.GetInstanceID());
            if (source == nullptr || ResolveTerrainReference<Mesh>(source->GetSharedMesh().GetInstanceID()) == nullptr)
                continue;
            const RendererLODInfoMap::const_iterator found = info.rendererLODInfos.find(source->GetInstanceID());
            // A source absent from the prototype's map falls back to no local offset and to the
            // current LOD alone, for example mask 4 for LOD 2.
            const RendererLODInfo lodInfo = found != info.rendererLODInfos.end() ? found->second : RendererLODInfo{ Matrix4x4f::identity, 1u << lod };
            // The matrix order applies the renderer's local placement first and the tree's
            // placement in the world second.
            LODTreeInstanceRenderer* renderer = new LODTreeInstanceRenderer(*this, instance, *source, matrix * lodInfo.localMatrix, windIndex);
            ApplyLightProbeRule(*renderer, instance);
            SceneNode node;
            node.renderer = renderer;
            node.layer = uint32_t(renderer->GetLayer());
            node.lodGroupManagerIndex = uint16_t(m_LODGroupManager->GetManagerID());
            node.lodGroupIndex = uint16_t(groupIndex);
            node.lodIndexMask = lodInfo.lodMask;
            node.disable = zeroScale;
            // Nodes and bounds are parallel arrays: every push to one needs its push to the other,
            // or later indices pair a renderer with the wrong box.
            m_LODTreeSceneNodes.push_back(node);
            m_LODTreeBounds.push_back(renderer->GetWorldAABB());
        }

    // Past this point billboard is also non-null, because an asset is only reached through its
    // renderer. The mesh nodes added above remain when the method returns here.
    if (billboardAsset == nullptr)
        return;
    BillboardAssetRegistration* registration = nullptr;
    for (BillboardAssetRegistration* candidate : m_BillboardAssets)
        if (candidate->asset.GetInstanceID() == billboardAsset->GetInstanceID())
            registration = candidate;
    if (registration == nullptr)
        return;
    BillboardTreeInstanceRenderer* renderer =
        new BillboardTreeInstanceRenderer(*this, instance, windIndex, billboardAsset->GetInstanceID(), billboard->GetLightProbeUsage() == 1);
    // The matrix carries the position only; the tree's scale reaches the billboard through the
    // bounds passed to Initialize.
    Matrix4x4f translation;
    translation.SetTranslate(world);
    renderer->Initialize(translation, GetScaledTreeAABB(tree), PPtr<Material>(), 0, 0, false);
    Orlim::Material* material = ResolveTerrainReference<Orlim::Material>(registration->material);
    Mesh* mesh = ResolveTerrainReference<Mesh>(registration->mesh);
    renderer->UpdateMaterialAndMesh(material, mesh);
    ApplyLightProbeRule(*renderer, instance);
    // Records the index the node is about to take, so it must come before the push. RenderLODTrees
    // uses this list to refresh the nodes when the asset's material or mesh changes.
    registration->nodes.push_back(int(m_LODTreeSceneNodes.size()));
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.lodGroupManagerIndex = uint16_t(m_LODGroupManager->GetManagerID());
    node.lodGroupIndex = uint16_t(groupIndex);
    // Selects the last LOD only: with four LODs the mask is 1 << 3 = 8.
    node.lodIndexMask = 1u << (lodCount - 1);
    // A billboard whose material or mesh isn't available yet is still added, but disabled;
    // RenderLODTrees re-evaluates this once either ID changes.
    node.disable = zeroScale || material == nullptr || mesh == nullptr;
    m_LODTreeSceneNodes.push_back(node);
    m_LODTreeBounds.push_back(renderer->GetWorldAABB());
}

// Draws nothing itself: it brings the private LOD manager's settings, the node layers and the
// billboard resources up to date.
void TreeRenderer::RenderLODTrees(Camera&, int layer)
{
    const LODGroupManager& global = ::GetLODGroupManager();
    // This renderer's manager is separate from the global one, so the global quality settings are
    // copied on each call; without that, trees would ignore changes to them.
    m_LODGroupManager->SetLODBias(global.GetLODBias());
    m_LODGroupManager->SetMaximumLODLevel(global.GetMaximumLODLevel());
    m_LODGroupManager->SetCrossFadeAnimationDuration(global.GetCrossFadeAnimationDuration());
    // m_Layer is only read here. As long as it differs from the argument, every node is rewritten
    // on each call.
    if (layer != m_Layer)
        for (SceneNode& node : m_LODTreeSceneNodes)
            node.layer = uint32_t(layer);

    BillboardBatchManager& manager = GetBillboardBatchManager();
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (BillboardAssetRegistration* registration : m_BillboardAssets)
    {
        const int material = InstanceIDOrZero(manager.GetMaterialIntermediate(registration->asset));
        const int mesh = InstanceIDOrZero(manager.GetMesh(registration->asset));
        // Comparing IDs keeps the usual case cheap: nodes are visited only when the batch manager
        // hands out a different material or mesh.
        if (material == registration->material && mesh == registration->mesh)
            continue;
        registration->material = material;
        registration->mesh = mesh;
        Orlim::Material* materialObject = ResolveTerrainReference<Orlim::Material>(material);
        Mesh* meshObject = ResolveTerrainReference<Mesh>(mesh);
        for (int index : registration->nodes)
        {
            SceneNode& node = m_LODTreeSceneNodes[index];
            // The cast relies on registration->nodes holding nothing but indices of billboard
            // nodes, as CreateLODRenderersForTree fills it.
            BillboardTreeInstanceRenderer& renderer = *static_cast<BillboardTreeInstanceRenderer*>(node.renderer);
            const TreeInstance& tree = instances[renderer.GetInstanceIndex()];
            // Repeats the zero-scale test from creation, so that a newly available material
            // doesn't enable a tree that has no size.
            node.disable = materialObject == nullptr || meshObject == nullptr || tree.widthScale == 0.0f || tree.heightScale == 0.0f;
            renderer.UpdateMaterialAndMesh(materialObject, meshObject);
        }
    }
}

// The first call for an instance ticks its wind and fills its blocks; later calls, for mesh or
// billboard, reuse them until kWindComputed is cleared, which this method never does. The returned
// block belongs to the instance data.
const MaterialPropertyBlock* TreeRenderer::ComputeWindProperties(int index, bool billboard, bool& windActive, float& swayClock)
{
    // Both outputs are set before the early return, so callers can read them even when the result
    // is null.
    windActive = false;
    swayClock = 0.0f;
    if (index < 0 || size_t(index) >= m_LODTreeInstanceData.size() || m_LODTreeInstanceData[index]->windAsset == nullptr)
        return nullptr;
    LODTreeInstanceData& data = *m_LODTreeInstanceData[index];
    if ((data.flags & LODTreeInstanceData::kWindComputed) == 0)
    {
        SpeedTreeWindManager* manager = SpeedTreeWindManager::GetInstance();
        SpeedTreeWind* wind = manager != nullptr ? manager->TickWind(data.windTimes, data.localWind, data.bounds, data.windAsset) : nullptr;
        if (wind != nullptr)
            data.flags |= LODTreeInstanceData::kWindActive;
        // Set even when the tick returned no wind, so a tree without wind isn't ticked again by
        // its next renderer.
        data.flags |= LODTreeInstanceData::kWindComputed;
        // Both blocks are filled in the same pass, whichever one was asked for, because later
        // calls skip this branch. A null wind is passed on too, so the blocks are also written for
        // the inactive case.
        if (!data.meshWindProperties.IsEmpty())
            SpeedTreeWindManager::FillWindProperties(data.meshWindProperties, true, false, wind, data.windTimes);
        if (!data.billboardWindProperties.IsEmpty())
            SpeedTreeWindManager::FillWindProperties(data.billboardWindProperties, true, true, wind, data.windTimes);
    }
    windActive = (data.flags & LODTreeInstanceData::kWindActive) != 0;
    swayClock = data.windTimes.Clocks()[0];
    return billboard ? &data.billboardWindProperties : &data.meshWindProperties;
}

// Resolves the raw wind pointers again from their stored references, since an asset can be loaded
// or destroyed in the meantime. It should run before ComputeWindProperties uses the instances'
// pointers.
void TreeRenderer::UpdateWindAssetPointers()
{
    bool changed = false;
    for (PrototypeInfo& info : m_PrototypeInfos)
    {
        SpeedTreeWindAsset* pointer = ResolveTerrainReference<SpeedTreeWindAsset>(info.windAsset.GetInstanceID());
        // The comparison must come before the assignment below, which overwrites the old pointer.
        changed = changed || pointer != info.windAssetPointer;
        info.windAssetPointer = pointer;
    }
    if (!changed)
        return;
    // Reached only after a change, so the usual call costs one pass over the prototypes. It relies
    // on the prototype order being the same as when the instance data was created.
    for (LODTreeInstanceData* data : m_LODTreeInstanceData)
        data->windAsset = m_PrototypeInfos[data->prototypeIndex].windAssetPointer;
}
