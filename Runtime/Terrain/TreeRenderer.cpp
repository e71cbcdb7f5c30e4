/*
 * Draws one terrain's trees for a camera: LOD trees on a path of their own, mesh trees as meshes
 * when near and as imposter billboards when farther off. The constructor builds a spatial tree and
 * the renderer objects. Each Render walks the spatial tree and gathers leaf billboard meshes,
 * single billboards and full trees; CollectTreeRenderers then hands the full trees and the LOD
 * nodes to the scene. m_InstanceRenderer ties an instance index to its scene node, with -1 for
 * none. ReloadTrees sets m_RenderersDirty, and the next Render rebuilds the renderers.
 */
#include "Runtime/Terrain/TreeRenderer.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/AddIntermediateRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullingParameters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/PerlinNoise.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainObjectUtility.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeIntermediateRenderer.h"
#include "Runtime/Terrain/TreeWindUtility.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    const char* const kBillboardTreeShader = "Hidden/TerrainEngine/BillboardTree";
    const float kTreeDegreesToRadians = 0.017453292519943295f;

    // An array of these is copied into the mesh as raw bytes, so the field order and the size (12
    // + 4 + 8 + 8) are a fixed layout.
    struct TreeBillboardVertex
    {
        // The tree's world position, the same for all four corners; the corner's offset travels in
        // uv1.
        Vector3f position;
        uint8_t color[4];
        Vector2f uv0;
        Vector2f uv1;
    };
    static_assert(sizeof(TreeBillboardVertex) == 32, "billboard vertices are 32 bytes");

    struct TreePropertyNames
    {
        Techne::FastPropertyName mainTex{ "_MainTex" };
        Techne::FastPropertyName squashAmount{ "_SquashAmount" };
        Techne::FastPropertyName instanceColor{ "_TreeInstanceColor" };
        Techne::FastPropertyName instanceScale{ "_TreeInstanceScale" };
        Techne::FastPropertyName squashPlaneNormal{ "_SquashPlaneNormal" };
        Techne::FastPropertyName bendTree{ "_TerrainEngineBendTree" };
        Techne::FastPropertyName cameraRight{ "_TreeBillboardCameraRight" };
        Techne::FastPropertyName cameraUp{ "_TreeBillboardCameraUp" };
        Techne::FastPropertyName cameraFront{ "_TreeBillboardCameraFront" };
        Techne::FastPropertyName cameraPos{ "_TreeBillboardCameraPos" };
        Techne::FastPropertyName distances{ "_TreeBillboardDistances" };
        Techne::FastPropertyName lightDirections[4]{ Techne::FastPropertyName("_TerrainTreeLightDirections0"), Techne::FastPropertyName("_TerrainTreeLightDirections1"),
                                                     Techne::FastPropertyName("_TerrainTreeLightDirections2"), Techne::FastPropertyName("_TerrainTreeLightDirections3") };
        Techne::FastPropertyName lightColors[4]{ Techne::FastPropertyName("_TerrainTreeLightColors0"), Techne::FastPropertyName("_TerrainTreeLightColors1"),
                                                 Techne::FastPropertyName("_TerrainTreeLightColors2"), Techne::FastPropertyName("_TerrainTreeLightColors3") };
    };

    // Built on the first call and then kept, so the per-frame code doesn't construct names again.
    const TreePropertyNames& TreeNames()
    {
        static const TreePropertyNames names;
        return names;
    }

    // A 3 by 3 grid of directions from a leaf towards the camera, indexed by column plus row as
    // RenderRecurse works them out. A camera below the leaf's x range and above its z range gives
    // 0 + 0, so entry 0 is (-1, 0, 1). Entry 4 is zero: the camera is over the leaf and no
    // direction leads.
    const Vector3f kSortDirections[9] = { Vector3f(-1, 0, 1), Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                                          Vector3f(-1, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0),
                                          Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1) };

    // Squared distance on the ground plane to the nearest point of the box, 0 inside it; height is
    // ignored. With a box from x 10 to 20 and p.x = 7, dx is 3, and with p.z inside the box the
    // result is 9.
    float SqrHorizontalDistance(const Vector3f& p, const MinMaxAABB& box)
    {
        const float dx = p.x < box.m_Min.x ? box.m_Min.x - p.x : (p.x > box.m_Max.x ? p.x - box.m_Max.x : 0.0f);
        const float dz = p.z < box.m_Min.z ? box.m_Min.z - p.z : (p.z > box.m_Max.z ? p.z - box.m_Max.z : 0.0f);
        return dx * dx + dz * dz;
    }

    // The sRGB to linear curve: a straight piece near black, then the offset power. Values of 1
    // and above take a plain power, and 1 itself stays 1.
    float LinearChannel(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        return std::pow(c, 2.2f);
    }

    // The clamp comes first because converting an out-of-range float to a byte is undefined; the
    // added half rounds to nearest, so 0.5 becomes 128.
    uint8_t ChannelByte(float c)
    {
        return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    // Dereferenced without a check: the component must sit on a game object that has a transform.
    Transform& TransformOf(const Orlim::Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObject().QueryComponentTransform());
    }

    // A zero in either scale hides the tree. Its node is disabled and not removed, so node indices
    // stay put and TreeUpdated can show the tree again.
    bool ScaleIsZero(const TreeInstance& tree)
    {
        return tree.widthScale == 0.0f || tree.heightScale == 0.0f;
    }
}

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& position)
    : m_Database(nullptr)
    , m_BillboardMaterial(nullptr)
    , m_BillboardPropertyBlock(kMemTerrain)
    , m_TerrainSize(0, 0, 0)
    , m_TerrainPosition(position)
    , m_Layer(0)
    , m_TreeBinaryTree(nullptr)
    , m_FullTrees(kMemTerrain)
    , m_RenderedBatches(kMemTerrain)
    , m_ImposterRenderTexture(nullptr)
    , m_LastColorSpace(GetActiveColorSpace())
    , m_RendererAllocator(8192, kMemTerrain)
    , m_RenderersDirty(false)
    , m_InstanceRenderer(kMemTerrain)
    , m_LegacyTreeSceneNodes(kMemTerrain)
    , m_LegacyTreeBounds(kMemTerrain)
    , m_LightProbeSetOffset(-1)
    , m_LightProbeSetSize(0)
    , m_LODGroupManager(nullptr)
    , m_PrototypeInfos(kMemTerrain)
    , m_LODTreeInstanceData(kMemTerrain)
    , m_LODTreeSceneNodes(kMemTerrain)
    , m_LODTreeBounds(kMemTerrain)
    , m_BillboardAssets(kMemTerrain)
    , m_CombinedBillboardMesh(nullptr)
{
    // Set before the check because HasValidPrototype reads the member. If no prototype is usable
    // it goes back to null, which Render, InjectTree, TreeUpdated and PopulateRenderers take as
    // the sign to do nothing.
    m_Database = &database;
    if (!HasValidPrototype())
    {
        m_Database = nullptr;
        return;
    }
    m_TerrainSize = database.GetTerrainData() != nullptr ? database.GetTerrainData()->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    m_LODGroupManager = ORLIM_NEW(LODGroupManager, kMemTerrain)(kMemTerrain);
    // Needed before the material is set up, which binds this texture.
    CreateImposterTexture();

    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBillboardTreeShader) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
    }
    if (shader != nullptr)
    {
        m_BillboardMaterial = Orlim::Material::CreateMaterial(*shader, kTerrainRuntimeHideFlags);
        // The fallback shader may lack the property, so it is asked for first. Render binds the
        // texture again when the imposter texture is replaced or updated.
        if (m_BillboardMaterial->HasProperty(TreeNames().mainTex) && m_ImposterRenderTexture->IsEnabled())
            m_BillboardMaterial->SetTexture(TreeNames().mainTex, m_ImposterRenderTexture->GetTexture());
    }
    if (!database.GetPrototypes().empty())
    {
        m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(database, m_TerrainPosition, m_TerrainSize, kTreesPerLeaf);
        PopulateRenderers();
    }
}

TreeRenderer::~TreeRenderer()
{
    // The order matters. ClearRenderers still uses the LOD group manager, and
    // CleanupBillboardMeshes follows m_RenderedBatches into nodes of the spatial tree, so both run
    // before those objects are deleted.
    ClearRenderers();
    CleanupBillboardMeshes();
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    if (m_ImposterRenderTexture != nullptr)
        ORLIM_DELETE(m_ImposterRenderTexture, kMemTerrain);
    if (m_TreeBinaryTree != nullptr)
        ORLIM_DELETE(m_TreeBinaryTree, kMemTerrain);
    if (m_LODGroupManager != nullptr)
        ORLIM_DELETE(m_LODGroupManager, kMemTerrain);
}

bool TreeRenderer::HasValidPrototype() const
{
    for (const TreeDatabase::Prototype& prototype : m_Database->GetPrototypes())
        if (prototype.type != TreeDatabase::kTreeTypeInvalid)
            return true;
    return false;
}

// Replaces an existing imposter texture. The billboard material may still refer to the old one, so
// a caller with a material has to bind the new texture afterwards.
void TreeRenderer::CreateImposterTexture()
{
    if (m_ImposterRenderTexture != nullptr)
        ORLIM_DELETE(m_ImposterRenderTexture, kMemTerrain);
    m_ImposterRenderTexture = ORLIM_NEW(ImposterRenderTexture, kMemTerrain)(*m_Database);
}

Vector3f TreeRenderer::GetTreePosition(int instance) const
{
    return TreeWorldPosition(m_Database->GetInstances()[instance].position, m_TerrainPosition, m_TerrainSize);
}

// The box is relative to the tree's position and ignores its rotation. Width scales x and z,
// height scales y: centre (0, 5, 0) and extent (2, 5, 2) at width 1.5 and height 2 give (0, 10, 0)
// and (3, 10, 3). The prototype index must be valid.
AABB TreeRenderer::GetScaledTreeAABB(const TreeInstance& tree) const
{
    const AABB& bounds = m_Database->GetPrototypes()[tree.index].bounds;
    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    return AABB(Vector3f(bounds.m_Center.x * scale.x, bounds.m_Center.y * scale.y, bounds.m_Center.z * scale.z),
                Vector3f(bounds.m_Extent.x * scale.x, bounds.m_Extent.y * scale.y, bounds.m_Extent.z * scale.z));
}

// ---- drawing ----

void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance, float billboardDistance, float crossFadeLength,
                          int, int layer)
{
    if (m_Database == nullptr)
        return;
    // Edits only raise the flag, so several reloads between two frames cost one rebuild here.
    if (m_RenderersDirty)
    {
        ClearRenderers();
        PopulateRenderers();
        m_RenderersDirty = false;
    }
    else
        UpdateWindAssetPointers();
    // LOD trees don't depend on the spatial tree, so they are handled before the early return for
    // a missing one.
    RenderLODTrees(camera, layer);
    m_Layer = layer;

    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    if (m_TreeBinaryTree == nullptr)
    {
        // Emptied so that CollectTreeRenderers doesn't hand out mesh trees gathered by an earlier
        // call.
        m_FullTrees.clear();
        return;
    }

    // Render texture support can change between calls; the imposter texture is then made anew and
    // bound again.
    if (m_ImposterRenderTexture->IsEnabled() != RenderTexture::IsEnabled())
    {
        CreateImposterTexture();
        if (m_BillboardMaterial != nullptr && m_BillboardMaterial->HasProperty(TreeNames().mainTex))
            m_BillboardMaterial->SetTexture(TreeNames().mainTex, m_ImposterRenderTexture->GetTexture());
    }
    const bool imposters = m_ImposterRenderTexture->IsEnabled();
    float meshDistance, crossFade, sqrTreeDistance;
    if (imposters)
    {
        // With tree distance 500, billboard distance 50 and fade length 20, meshes reach 70 and
        // fade over the last 20. With tree distance 60 the fade is cut to 10 and meshes end at 60,
        // so the band never passes the tree distance. A negative length means no fade.
        const float billboard = std::min(treeDistance, billboardDistance);
        crossFade = crossFadeLength < 0.0f ? 0.0f : std::min(treeDistance - billboard, crossFadeLength);
        meshDistance = billboard + crossFade;
        sqrTreeDistance = treeDistance * treeDistance;
    }
    else
    {
        // Without billboards the trees past the billboard distance are not drawn.
        crossFade = 0.0f;
        meshDistance = billboardDistance;
        sqrTreeDistance = billboardDistance * billboardDistance;
    }

    Transform& cameraTransform = TransformOf(camera);
    const Vector3f cameraPosition = cameraTransform.GetPosition();
    const Vector3f cameraForward = cameraTransform.TransformDirection(Vector3f(0, 0, 1));

    const int colorSpace = GetActiveColorSpace();
    // Billboard vertex colours are baked for one colour space, so the cached meshes must go when
    // it changes.
    if (colorSpace != m_LastColorSpace)
    {
        m_LastColorSpace = colorSpace;
        CleanupBillboardMeshes();
    }

    // Mark and sweep over the leaf meshes: leaves drawn last time go from 1 to -1, RenderBatch
    // sets the ones met again back to 1, and those still at -1 after the walk lose their mesh. The
    // copy is needed because the walk refills m_RenderedBatches.
    dynamic_array<TreeBinaryTree*> previous(m_RenderedBatches, kMemTempAlloc);
    for (TreeBinaryTree* node : previous)
        if (node->batchState == 1)
            node->batchState = -1;
    m_RenderedBatches.clear();
    m_FullTrees.clear();

    dynamic_array<size_t> singleBillboards(kMemTempAlloc);
    // Besides filling the three lists, the walk refreshes the camera distances that the sort, the
    // filter and the fade below rely on.
    RenderRecurse(m_TreeBinaryTree, planes, singleBillboards, cameraPosition, meshDistance * meshDistance, sqrTreeDistance);
    for (TreeBinaryTree* node : previous)
        if (node->batchState == -1)
            node->DestroyBillboardMesh();

    // Far trees first, so that near ones blend over them.
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    std::stable_sort(singleBillboards.begin(), singleBillboards.end(),
                     [&instances](size_t a, size_t b) { return instances[a].cameraSqrDistance > instances[b].cameraSqrDistance; });

    SetLightProperties(lights);
    if (imposters && m_ImposterRenderTexture->UpdateImposters(camera) && m_BillboardMaterial != nullptr &&
        m_BillboardMaterial->HasProperty(TreeNames().mainTex))
        m_BillboardMaterial->SetTexture(TreeNames().mainTex, m_ImposterRenderTexture->GetTexture());
    // Runs after UpdateImposters because it reads the imposter texture's parameters and camera
    // matrix.
    UpdateShaderProps(camera, sqrTreeDistance);

    for (TreeBinaryTree* node : m_RenderedBatches)
        if (node->billboardMesh != nullptr)
            AddBillboardIntermediateRenderer(camera, *node->billboardMesh);
    if (imposters && !singleBillboards.empty())
    {
        // Made when first needed and then kept; its contents are replaced on each call that has
        // single billboards.
        if (m_CombinedBillboardMesh == nullptr)
        {
            m_CombinedBillboardMesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_CombinedBillboardMesh->Reset();
            m_CombinedBillboardMesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_CombinedBillboardMesh->SetHideFlags(kTerrainRuntimeHideFlags);
            m_CombinedBillboardMesh->MarkDynamic();
        }
        // The combined form writes its indices in the order of the list, so the sort above decides
        // the drawing order inside the mesh.
        GenerateBillboardMesh(*m_CombinedBillboardMesh, singleBillboards, true);
        AddBillboardIntermediateRenderer(camera, *m_CombinedBillboardMesh);
    }

    const float sqrMeshDistance = meshDistance * meshDistance;
    const dynamic_array<int>& renderers = m_InstanceRenderer;
    // Drops trees that have no renderer, such as those whose mesh didn't resolve. The size test
    // must come first, as it guards the lookup. What stays can be looked up unchecked in the loop
    // below and in CollectTreeRenderers.
    m_FullTrees.erase(std::remove_if(m_FullTrees.begin(), m_FullTrees.end(),
                                     [&](size_t i) { return i >= renderers.size() || renderers[i] < 0 || instances[i].cameraSqrDistance >= sqrMeshDistance; }),
                      m_FullTrees.end());
    // Without imposters these defaults hold, so the squash width stays 1.
    float p1 = 0.0f, p2 = 1.0f;
    if (imposters)
        m_ImposterRenderTexture->GetBillboardParams(p1, p2);
    for (size_t i : m_FullTrees)
    {
        UpdateMeshTreeProperties(i, cameraForward, meshDistance, crossFade, p2);
        m_LegacyTreeSceneNodes[renderers[i]].layer = uint32_t(layer);
    }
}

void TreeRenderer::AddBillboardIntermediateRenderer(Camera& camera, Mesh& mesh)
{
    if (m_BillboardMaterial == nullptr)
        return;
    // The matrix is the identity because the billboard vertices already hold world positions.
    IntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f::identity, &mesh, PPtr<Orlim::Material>(m_BillboardMaterial->GetInstanceID()),
                                                                 m_Layer, 1, true, 0, &camera);
    if (renderer != nullptr)
        renderer->SetPropertyBlock(m_BillboardPropertyBlock);
}

void TreeRenderer::RenderRecurse(TreeBinaryTree* node, const Plane* planes, dynamic_array<size_t>& singleBillboards, const Vector3f& p,
                                 float sqrMeshDistance, float sqrTreeDistance)
{
    if (node == nullptr)
        return;
    // The nearest point of the box decides: if even that lies beyond the tree distance, the node
    // and its children are skipped.
    const float d2 = SqrHorizontalDistance(p, node->bounds);
    if (d2 > sqrTreeDistance)
        return;
    if (!node->IsLeaf())
    {
        // Back to front: the far side first.
        if (Dot(node->splittingPlane.normal, p) + node->splittingPlane.distance > 0.0f)
        {
            RenderRecurse(node->right, planes, singleBillboards, p, sqrMeshDistance, sqrTreeDistance);
            RenderRecurse(node->left, planes, singleBillboards, p, sqrMeshDistance, sqrTreeDistance);
        }
        else
        {
            RenderRecurse(node->left, planes, singleBillboards, p, sqrMeshDistance, sqrTreeDistance);
            RenderRecurse(node->right, planes, singleBillboards, p, sqrMeshDistance, sqrTreeDistance);
        }
        return;
    }
    if (d2 > sqrMeshDistance)
    {
        // A far leaf is culled as a whole. Near leaves skip this test: their mesh trees are
        // gathered whether or not they are in view, and their single billboards are tested one by
        // one.
        if (!IntersectAABBFrustumFull(AABB(node->bounds), planes))
            return;
        const MinMaxAABB& b = node->bounds;
        // Column 0, 1 or 2 is the camera before, within or past the box in x; row 0, 3 or 6 is the
        // camera above, within or below it in z. A camera before the box in x and within it in z
        // gives 0 + 3 = 3, the direction (-1, 0, 0).
        const int column = p.x <= b.m_Min.x ? 0 : (p.x <= b.m_Max.x ? 1 : 2);
        const int row = p.z > b.m_Max.z ? 0 : (p.z > b.m_Min.z ? 3 : 6);
        node->currentSortIndex = column + row;
        // Has to come before the comparison: a new mesh has no indices and a built index of -1,
        // which differs from the 0 to 8 found here, so the indices are sure to be written. An old
        // mesh is sorted again only when the camera moves to another cell.
        RenderBatch(*node);
        if (node->currentSortIndex != node->builtSortIndex)
        {
            node->builtSortIndex = node->currentSortIndex;
            SortBatchIndices(*node);
        }
        return;
    }
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    for (size_t i : node->instances)
    {
        TreeInstance& tree = m_Database->GetInstances()[i];
        const Vector3f world = GetTreePosition(int(i));
        const float dx = world.x - p.x, dz = world.z - p.z;
        const float s = dx * dx + dz * dz;
        // Kept in the instance for later steps of Render. It is measured on the ground plane, and
        // is refreshed only for trees in leaves that reach into the mesh distance.
        tree.cameraSqrDistance = s;
        if (s >= sqrTreeDistance)
            continue;
        if (s < sqrMeshDistance)
        {
            m_FullTrees.push_back(i);
            continue;
        }
        // Here the tree lies between the mesh and tree distances while its leaf reaches nearer, so
        // it can't use the leaf mesh and joins the combined one if its own box is in view.
        AABB box = GetScaledTreeAABB(instances[i]);
        box.m_Center += world;
        if (IntersectAABBFrustumFull(box, planes))
            singleBillboards.push_back(i);
    }
}

void TreeRenderer::RenderBatch(TreeBinaryTree& leaf)
{
    // State 0 means the leaf needs a new mesh. A leaf marked -1 by Render keeps the one it has and
    // is only set back to 1.
    if (leaf.batchState == 0)
    {
        if (leaf.billboardMesh != nullptr)
            DestroySingleObject(leaf.billboardMesh);
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(kTerrainRuntimeHideFlags);
        mesh->SetName("tree billboard");
        leaf.billboardMesh = mesh;
        // Vertices only: the indices depend on the camera's side, and SortBatchIndices writes
        // them.
        GenerateBillboardMesh(*mesh, leaf.instances, false);
        leaf.builtSortIndex = -1;
    }
    leaf.batchState = 1;
    m_RenderedBatches.push_back(&leaf);
}

// Rewrites the index buffer so that trees farther from the camera's side come first. The vertices
// stay where they are, which keeps a change of side cheap.
void TreeRenderer::SortBatchIndices(TreeBinaryTree& leaf)
{
    const size_t count = leaf.instances.size();
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = uint32_t(k);
    // Direction 4 is zero and would rank the trees equal, so they keep the leaf's order.
    if (leaf.builtSortIndex != 4)
    {
        const Vector3f direction = kSortDirections[leaf.builtSortIndex];
        const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
        // A smaller dot product is farther from the camera. For direction (1, 0, 0), trees at x
        // 0.2 and 0.6 come out in that order, as the camera is on the high side. The positions are
        // the normalised ones.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return Dot(direction, instances[leaf.instances[a]].position) < Dot(direction, instances[leaf.instances[b]].position);
        });
    }
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count * 6);
    for (size_t i = 0; i < count; ++i)
    {
        // Four vertices per tree: tree 2 starts at 8 and gives 8, 9, 10 and 10, 9, 11. Sixteen
        // bits number 65536 vertices, so a leaf may hold at most 16384 trees.
        const uint16_t k = uint16_t(order[i] * 4);
        const uint16_t quad[6] = { k, uint16_t(k + 1), uint16_t(k + 2), uint16_t(k + 2), uint16_t(k + 1), uint16_t(k + 3) };
        std::copy(quad, quad + 6, indices.begin() + i * 6);
    }
    if (leaf.billboardMesh != nullptr)
        leaf.billboardMesh->SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
}

// Writes up to four lights into the shared property sheet, where the tree shaders' names are
// global.
void TreeRenderer::SetLightProperties(const dynamic_array<Light*>& lights)
{
    Techne::PropertySheet& sheet = Techne::g_SharedPassContext->properties;
    const size_t count = std::min<size_t>(4, lights.size());
    for (size_t i = 0; i < count; ++i)
    {
        const Light& light = *lights[i];
        const Vector3f d = RotateVectorByQuat(TransformOf(light).GetRotation(), Vector3f(0, 0, 1));
        // Negated, so the vector points from the tree towards the light and not along its rays.
        sheet.SetVector(TreeNames().lightDirections[i], Vector4f(-d.x, -d.y, -d.z, 0));
        const ColorRGBAf& c = light.GetFinalColor();
        sheet.SetVector(TreeNames().lightColors[i], Vector4f(c.r, c.g, c.b, c.a));
    }
    // Unused slots are only set to black; their directions keep old values, which a black light
    // makes harmless.
    for (size_t i = count; i < 4; ++i)
        sheet.SetVector(TreeNames().lightColors[i], Vector4f(0, 0, 0, 0));
}

// Refills the property block of one near mesh tree for this frame: cross-fade, tint, scale, wind
// and bend. The tree must have passed the filter in Render, since its node is looked up without a
// check.
void TreeRenderer::UpdateMeshTreeProperties(size_t instance, const Vector3f& cameraForward, float meshDistance, float crossFade, float squashWidth)
{
    const TreeInstance& tree = m_Database->GetInstances()[instance];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[tree.index];
    const Vector3f world = GetTreePosition(int(instance));
    const float t = float(GetTimeManager().GetTimeSinceLevelLoad());

    float fade = 1.0f;
    // Guards the division below; with no band the tree counts as fully faded in.
    if (std::fabs(crossFade) > 1e-6f)
    {
        // A smooth step across the band. With mesh distance 70 and a fade of 20, a tree at 50 or
        // nearer gets 1, one at 70 gets 0, and one at 60 has u = 0.5 and a fade of 0.75 - 0.25 =
        // 0.5.
        const float u = std::clamp((meshDistance - std::sqrt(tree.cameraSqrDistance)) / crossFade, 0.0f, 1.0f);
        fade = 3.0f * u * u - 2.0f * u * u * u;
    }

    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f extent(prototype.bounds.m_Extent.x * scale.x, prototype.bounds.m_Extent.y * scale.y, prototype.bounds.m_Extent.z * scale.z);
    const Vector4f wind = WindManager::GetInstance().ComputeWindForce(AABB(world, extent));

    // Bending shrinks with the fade, so a tree stands still by the time its billboard takes over.
    const float bend = prototype.bendFactor * fade;
    const float horizontal = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    Quaternionf swing = Quaternionf::identity();
    // The axis lies flat and at right angles to the wind, so the tree leans downwind. Wind (0, 0,
    // 1) with a bend of 1 turns it 7 degrees about x. The threshold keeps the axis from being
    // divided by zero.
    if (horizontal > 1e-5f)
        swing = AxisAngleToQuaternion(Vector3f(wind.z, 0, -wind.x) / horizontal, horizontal * bend * 7.0f * kTreeDegreesToRadians);
    const float gust = wind.w * bend;
    // Time slides the noise along one coordinate while the tree's position shifts both, so
    // neighbours don't sway in step.
    const float ga = PerlinNoise::Noise(world.x * 0.22f - 4.7f * t, world.x * 9.005f);
    const float gb = PerlinNoise::Noise(world.z * 0.22f - 4.3f * t, world.z * 9.005f);
    // Angles in degrees, turned to radians below. Noise of -0.69 gives no tilt and 0.793 the full
    // 0.7 or 0.5 times the gust.
    const Vector3f gustAngles(gust * 0.7f * (ga + 0.69f) / 1.483f, 0.0f, gust * 0.5f * (gb + 0.69f) / 1.483f);
    Matrix4x4f bendMatrix;
    // In this product the gust tilt acts first and the steady swing turns the result.
    QuaternionToMatrix(swing * EulerToQuaternion(gustAngles * kTreeDegreesToRadians), bendMatrix);

    const TreePropertyNames& names = TreeNames();
    LegacyTreeInstanceRenderer& renderer = *static_cast<LegacyTreeInstanceRenderer*>(m_LegacyTreeSceneNodes[m_InstanceRenderer[instance]].renderer);
    MaterialPropertyBlock& block = renderer.GetPropertyBlock();
    block.Clear();
    // Runs from 0.04 at a fade of 0 to 1 at a fade of 1, so the mesh is never squashed completely
    // flat; a fade of 0.5 gives 0.52.
    block.AddPropertyFloat(names.squashAmount, fade + 0.04f * (1.0f - fade));
    const ColorRGBA32& c = tree.color;
    const ColorRGBA32& l = tree.lightmapColor;
    // Integer product of tint and lightmap colour. Adding 1 lets 255 act as exactly one: 200 * 256
    // >> 8 is 200, while 127 gives 200 * 128 >> 8 = 100 and 0 gives 0.
    block.AddPropertyVector(names.instanceColor, Vector4f(float((c.r * (l.r + 1)) >> 8) / 255.0f, float((c.g * (l.g + 1)) >> 8) / 255.0f,
                                                          float((c.b * (l.b + 1)) >> 8) / 255.0f, float((c.a * (l.a + 1)) >> 8) / 255.0f));
    block.AddPropertyVector(names.instanceScale, Vector4f(tree.widthScale, tree.heightScale, tree.widthScale, 1.0f));
    // The fourth component is half the tree's scaled width times the imposter's width parameter.
    block.AddPropertyVector(names.squashPlaneNormal, Vector4f(cameraForward.x, cameraForward.y, cameraForward.z, squashWidth * prototype.treeWidth * tree.widthScale * 0.5f));
    block.AddPropertyVector(TreeWindName(), wind);
    block.AddPropertyMatrix(names.bendTree, bendMatrix);
    block.ComputeHash();
    // Shadows are on only at a full fade, so a tree inside the band neither casts nor receives
    // them.
    renderer.Update(fade >= 1.0f);
}

void TreeRenderer::UpdateShaderProps(const Camera& camera, float sqrTreeDistance)
{
    if (m_ImposterRenderTexture == nullptr || !m_ImposterRenderTexture->IsEnabled())
        return;
    float p1, p2;
    m_ImposterRenderTexture->GetBillboardParams(p1, p2);
    const Matrix4x4f& m = m_ImposterRenderTexture->GetCameraToWorld();
    const Vector3f c = TransformOf(camera).GetPosition();
    const TreePropertyNames& names = TreeNames();
    m_BillboardPropertyBlock.Clear();
    // The first three columns of the imposter camera's matrix are its right, up and front axes.
    // The spare fourth components of the up vector and the camera position carry the two billboard
    // parameters.
    m_BillboardPropertyBlock.AddPropertyVector(names.cameraRight, Vector4f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0), 0.0f));
    m_BillboardPropertyBlock.AddPropertyVector(names.cameraUp, Vector4f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1), p2));
    m_BillboardPropertyBlock.AddPropertyVector(names.cameraFront, Vector4f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2), 0.0f));
    m_BillboardPropertyBlock.AddPropertyVector(names.cameraPos, Vector4f(c.x, c.y, c.z, p1));
    // Passed squared, the form in which RenderRecurse compares distances.
    m_BillboardPropertyBlock.AddPropertyVector(names.distances, Vector4f(sqrTreeDistance, 0.0f, 0.0f, 0.0f));
    m_BillboardPropertyBlock.ComputeHash();
}

// Writes four vertices for each listed tree. A combined mesh also gets its indices here, in list
// order; a leaf mesh gets them from SortBatchIndices. Prototype indices in the list must be valid.
void TreeRenderer::GenerateBillboardMesh(Mesh& mesh, const dynamic_array<size_t>& trees, bool combined)
{
    const size_t count = trees.size();
    mesh.ResizeVertices(uint32_t(count * 4), 29);
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    const dynamic_array<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    const dynamic_array<Rectf>& areas = m_ImposterRenderTexture->GetAreas();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swapped = mesh.GetVertexColorsSwizzled();

    dynamic_array<TreeBillboardVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(count * 4);
    MinMaxAABB bounds;
    for (size_t k = 0; k < count; ++k)
    {
        const TreeInstance& tree = instances[trees[k]];
        const TreeDatabase::Prototype& prototype = prototypes[tree.index];
        // A prototype without an area in the imposter texture gets an empty rectangle and not a
        // read past the array.
        const Rectf area = size_t(tree.index) < areas.size() ? areas[tree.index] : Rectf(0, 0, 0, 0);
        const Vector3f world = GetTreePosition(int(trees[k]));
        const float w = tree.widthScale, h = tree.heightScale;
        const float size = std::max(prototype.treeWidth, prototype.treeHeight);
        // Pads the height to the larger side of the tree, so the quad spans size * h. For width
        // 12, height 10 and visible height 9 at scale 1, size is 12 and d is 1; the bottom is -(10
        // - 9 + 1) = -2 and the top 9 + 1 = 10.
        const float d = (size - prototype.treeHeight) * 0.5f;
        const float halfWidth = 0.5f * prototype.treeWidth * w;
        const float bottom = -(prototype.treeHeight - prototype.treeVisibleHeight + d) * h;
        const float top = (prototype.treeVisibleHeight + d) * h;
        const float v = 0.5f * size * w;

        float rgba[4] = { tree.color.r / 255.0f * (tree.lightmapColor.r / 255.0f), tree.color.g / 255.0f * (tree.lightmapColor.g / 255.0f),
                          tree.color.b / 255.0f * (tree.lightmapColor.b / 255.0f), tree.color.a / 255.0f * (tree.lightmapColor.a / 255.0f) };
        // Alpha is coverage and not a colour, so only the first three channels go through the
        // curve.
        if (linear)
            for (int i = 0; i < 3; ++i)
                rgba[i] = LinearChannel(rgba[i]);
        uint8_t bytes[4] = { ChannelByte(rgba[0]), ChannelByte(rgba[1]), ChannelByte(rgba[2]), ChannelByte(rgba[3]) };
        // Some meshes hold their colours with red and blue exchanged, so the bytes must follow.
        if (swapped)
            std::swap(bytes[0], bytes[2]);

        const float cornerX[4] = { -halfWidth, halfWidth, -halfWidth, halfWidth };
        const float cornerY[4] = { bottom, bottom, top, top };
        const float u[4] = { area.x, area.x + area.width, area.x, area.x + area.width };
        const float uvY[4] = { -v, -v, v, v };
        for (int corner = 0; corner < 4; ++corner)
        {
            TreeBillboardVertex& vertex = vertices[k * 4 + corner];
            vertex.position = world;
            std::copy(bytes, bytes + 4, vertex.color);
            // The first coordinate lies in the imposter texture; the second is a signed half size
            // in world units, not a texture coordinate.
            vertex.uv0 = Vector2f(u[corner], uvY[corner]);
            vertex.uv1 = Vector2f(cornerX[corner], cornerY[corner]);
        }
        // The box covers the tree without the padding: height 10 and visible height 9 at scale 1
        // put the centre 4 above the position with an extent of 5, from -1 to 9. The half width
        // serves x and z alike.
        const Vector3f center(world.x, world.y + (prototype.treeVisibleHeight - prototype.treeHeight * 0.5f) * h, world.z);
        const Vector3f extent(halfWidth, 0.5f * prototype.treeHeight * h, halfWidth);
        bounds.Encapsulate(center - extent);
        bounds.Encapsulate(center + extent);
    }
    if (count != 0)
        mesh.SetVertexData(vertices.data(), sizeof(TreeBillboardVertex), count * 4, 0, 0);
    // With no trees nothing has been added to the box, so a zero box at the origin takes its
    // place.
    mesh.SetBounds(count != 0 ? AABB(bounds) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    mesh.SetChannelsDirty(29, false);
    if (!combined)
        return;
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count * 6);
    for (size_t k = 0; k < count; ++k)
    {
        const uint16_t b = uint16_t(k * 4);
        const uint16_t quad[6] = { b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3) };
        std::copy(quad, quad + 6, indices.begin() + k * 6);
    }
    mesh.SetIndicesComplex(indices.data(), indices.size(), 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
}

// ---- renderers of single trees ----

void TreeRenderer::CollectTreeRenderers(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    // Uses the list left by the last Render, whose filter makes the lookup valid. Nodes and bounds
    // are appended in step, because the two arrays are matched by position.
    for (size_t i : m_FullTrees)
    {
        const int node = m_InstanceRenderer[i];
        nodes.push_back(m_LegacyTreeSceneNodes[node]);
        bounds.push_back(m_LegacyTreeBounds[node]);
    }
    nodes.insert(nodes.end(), m_LODTreeSceneNodes.begin(), m_LODTreeSceneNodes.end());
    bounds.insert(bounds.end(), m_LODTreeBounds.begin(), m_LODTreeBounds.end());
    for (LODTreeInstanceData* data : m_LODTreeInstanceData)
        data->flags = 0;
}

// Updates wind once per node: the done flags belong to the node list, so a node seen through
// several index lists is handled the first time. Each listed node must be a tree renderer, as the
// cast is unchecked.
void TreeRenderer::WillRenderTrees(const IndexList& visible, const SceneNode* nodes, dynamic_array<bool>& done)
{
    for (int i = 0; i < visible.size; ++i)
    {
        const int index = visible.indices[i];
        if (size_t(index) >= done.size() || done[index])
            continue;
        TreeIntermediateRenderer* renderer = static_cast<TreeIntermediateRenderer*>(nodes[index].renderer);
        // Mesh trees have no branch here, since Render has already filled their wind into their
        // block.
        if (renderer->GetTreeRendererType() == TreeIntermediateRenderer::kLOD)
            static_cast<LODTreeInstanceRenderer*>(renderer)->UpdateWind();
        else if (renderer->GetTreeRendererType() == TreeIntermediateRenderer::kBillboard)
            static_cast<BillboardTreeInstanceRenderer*>(renderer)->UpdateWind();
        done[index] = true;
    }
}

void TreeRenderer::CreateMeshTreeRendererForTree(int instance)
{
    const TreeInstance& tree = m_Database->GetInstances()[instance];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[tree.index];
    // The index the node will have once it is pushed below, so nothing else may be added to the
    // list in between.
    m_InstanceRenderer[instance] = int(m_LegacyTreeSceneNodes.size());
    Mesh* mesh = prototype.type == TreeDatabase::kTreeTypeLegacy ? ResolveTerrainReference<Mesh>(prototype.mesh.GetInstanceID()) : nullptr;
    Matrix4x4f matrix;
    // Translation only: the scale reaches the shader through the property block, and the bounds
    // carry it for culling.
    matrix.SetTranslate(GetTreePosition(instance));
    TreeIntermediateRenderer::AllocatorScope scope(m_RendererAllocator);
    LegacyTreeInstanceRenderer* renderer = new LegacyTreeInstanceRenderer(*this, instance, mesh, prototype.materials, matrix, GetScaledTreeAABB(tree));
    ApplyLightProbeRule(*renderer, instance);
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.disable = ScaleIsZero(tree);
    m_LegacyTreeSceneNodes.push_back(node);
    m_LegacyTreeBounds.push_back(renderer->GetWorldAABB());
}

void TreeRenderer::InjectTree(const TreeInstance& tree)
{
    if (m_Database == nullptr)
        return;
    // The tree must already be the last one in the database, as its index is taken from the list's
    // size.
    const int instance = int(m_Database->GetInstances().size()) - 1;
    // Pushed before the checks, so the array grows with the instance list even when the tree gets
    // no renderer.
    m_InstanceRenderer.push_back(-1);
    if (tree.index < 0 || size_t(tree.index) >= m_Database->GetPrototypes().size())
        return;
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[tree.index];
    if (prototype.type == TreeDatabase::kTreeTypeLOD && ResolveTerrainReference<LODGroup>(prototype.lodGroup.GetInstanceID()) != nullptr)
        CreateLODRenderersForTree(instance);
    else if (prototype.type == TreeDatabase::kTreeTypeLegacy && ResolveTerrainReference<Mesh>(prototype.mesh.GetInstanceID()) != nullptr)
    {
        if (m_TreeBinaryTree == nullptr || !TreeBinaryTreeBuilder::AddLastTree(*m_TreeBinaryTree, m_TerrainPosition, m_TerrainSize, kTreesPerLeaf))
        {
            // The rendered leaves are nodes of the tree about to be deleted, so the list is
            // emptied first.
            m_RenderedBatches.clear();
            if (m_TreeBinaryTree != nullptr)
                ORLIM_DELETE(m_TreeBinaryTree, kMemTerrain);
            m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(*m_Database, m_TerrainPosition, m_TerrainSize, kTreesPerLeaf);
        }
        CreateMeshTreeRendererForTree(instance);
    }
}

// Brings an existing renderer in line with a changed instance, without rebuilding. Trees that
// never got a renderer are left alone.
void TreeRenderer::TreeUpdated(int index)
{
    if (m_Database == nullptr || index < 0 || size_t(index) >= m_InstanceRenderer.size() || m_InstanceRenderer[index] == -1)
        return;
    const TreeInstance& tree = m_Database->GetInstances()[index];
    const TreeDatabase::Prototype& prototype = m_Database->GetPrototypes()[tree.index];
    const int first = m_InstanceRenderer[index];
    if (prototype.type == TreeDatabase::kTreeTypeLegacy)
    {
        if (ResolveTerrainReference<Mesh>(prototype.mesh.GetInstanceID()) == nullptr)
            return;
        SceneNode& node = m_LegacyTreeSceneNodes[first];
        TreeIntermediateRenderer& renderer = *static_cast<TreeIntermediateRenderer*>(node.renderer);
        node.disable = ScaleIsZero(tree);
        // The matrix is kept, so a mesh tree takes over its new scale in the bounds and hidden
        // state but does not move.
        m_LegacyTreeBounds[first] = renderer.UpdateTransform(renderer.GetWorldMatrix(), GetScaledTreeAABB(tree));
        return;
    }
    LODGroup* group = ResolveTerrainReference<LODGroup>(prototype.lodGroup.GetInstanceID());
    if (prototype.type != TreeDatabase::kTreeTypeLOD || group == nullptr || size_t(first) >= m_LODTreeSceneNodes.size())
        return;
    TreeIntermediateRenderer* head = static_cast<TreeIntermediateRenderer*>(m_LODTreeSceneNodes[first].renderer);
    // Confirms that the stored index still leads to this tree's nodes before they are changed.
    if (head->GetInstanceIndex() != index)
        return;
    const Vector3f world = GetTreePosition(index);
    Matrix4x4f matrix;
    prototype.GetTreeInstanceMatrix(matrix, world, tree);
    // The wind entry is found through the first node if that is a mesh. A tree that starts with
    // its billboard gives -1 and has no wind bounds to update.
    const int windIndex = head->GetTreeRendererType() == TreeIntermediateRenderer::kLOD ? static_cast<LODTreeInstanceRenderer*>(head)->GetWindDataIndex() : -1;
    if (windIndex >= 0)
        TransformAABB(prototype.bounds, matrix, m_LODTreeInstanceData[windIndex]->bounds);
    const PrototypeInfo& info = m_PrototypeInfos[tree.index];
    m_LODGroupManager->UpdateLODGroupParameters(m_LODTreeSceneNodes[first].lodGroupIndex, *group, world, LODGroupSize(tree, info, group->GetSize()));
    // The nodes of one tree lie side by side, so the run ends at the first node of another
    // instance.
    for (size_t n = size_t(first); n < m_LODTreeSceneNodes.size(); ++n)
    {
        TreeIntermediateRenderer* renderer = static_cast<TreeIntermediateRenderer*>(m_LODTreeSceneNodes[n].renderer);
        if (renderer->GetInstanceIndex() != index)
            break;
        m_LODTreeSceneNodes[n].disable = ScaleIsZero(tree);
        if (renderer->GetTreeRendererType() == TreeIntermediateRenderer::kBillboard)
        {
            BillboardTreeInstanceRenderer& billboard = *static_cast<BillboardTreeInstanceRenderer*>(renderer);
            // A billboard without a mesh or material stays hidden whatever its scale is.
            m_LODTreeSceneNodes[n].disable = m_LODTreeSceneNodes[n].disable || billboard.GetMesh() == nullptr || billboard.GetMaterial(0).GetInstanceID() == 0;
            m_LODTreeBounds[n] = renderer->UpdateTransform(renderer->GetWorldMatrix(), GetScaledTreeAABB(tree));
        }
        else
        {
            const AABB local = renderer->GetMesh() != nullptr ? renderer->GetMesh()->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            const RendererLODInfoMap::const_iterator source = info.rendererLODInfos.find(static_cast<LODTreeInstanceRenderer*>(renderer)->GetSourceRenderer());
            // Places the mesh as it sits in the prefab, then by the tree's matrix. A source that
            // isn't in the map is taken to sit at the prefab's root.
            const Matrix4x4f localMatrix = source != info.rendererLODInfos.end() ? source->second.localMatrix : Matrix4x4f::identity;
            m_LODTreeBounds[n] = renderer->UpdateTransform(matrix * localMatrix, local);
        }
    }
}

// The arguments are not used. A removal can shift the indices of later trees, which leaves and
// renderers both store, so everything is rebuilt. The database must have been changed first, since
// the rebuild reads it.
void TreeRenderer::RemoveTrees(const Vector3f&, float, int)
{
    ReloadTrees(kTreesPerLeaf);
}

void TreeRenderer::ReloadTrees(int treesPerLeaf)
{
    if (m_Database != nullptr)
    {
        if (m_TreeBinaryTree != nullptr)
            ORLIM_DELETE(m_TreeBinaryTree, kMemTerrain);
        // The spatial tree is rebuilt at once, while the renderers wait for the next Render. The
        // lists of leaves and full trees are emptied because they point into the old state.
        m_TreeBinaryTree = TreeBinaryTreeBuilder::Build(*m_Database, m_TerrainPosition, m_TerrainSize, treesPerLeaf);
        m_RenderedBatches.clear();
    }
    m_FullTrees.clear();
    m_RenderersDirty = true;
}

void TreeRenderer::ClearRenderers()
{
    m_InstanceRenderer.clear();
    {
        // Within the scope delete runs the destructors but frees no memory; Rewind at the end
        // reclaims it in one go.
        TreeIntermediateRenderer::AllocatorScope scope(m_RendererAllocator);
        for (SceneNode& node : m_LegacyTreeSceneNodes)
            delete static_cast<TreeIntermediateRenderer*>(node.renderer);
        for (SceneNode& node : m_LODTreeSceneNodes)
            delete static_cast<TreeIntermediateRenderer*>(node.renderer);
    }
    m_LegacyTreeSceneNodes.clear();
    m_LegacyTreeBounds.clear();
    m_LODTreeSceneNodes.clear();
    m_LODTreeBounds.clear();
    m_FullTrees.clear();
    if (m_LODGroupManager != nullptr)
        m_LODGroupManager->ClearInternalArrays();
    // Without a manager there is nothing to unregister from, but the registrations themselves are
    // still freed below.
    if (BillboardBatchManager* manager = GetBillboardBatchManagerPtr())
        for (BillboardAssetRegistration* registration : m_BillboardAssets)
            manager->Unregister(registration->asset);
    for (BillboardAssetRegistration* registration : m_BillboardAssets)
        ORLIM_DELETE(registration, kMemTerrain);
    m_BillboardAssets.clear();
    SpeedTreeWindManager* windManager = SpeedTreeWindManager::GetInstance();
    for (LODTreeInstanceData* data : m_LODTreeInstanceData)
    {
        if (windManager != nullptr)
            windManager->DeleteLocalWind(data->localWind);
        ORLIM_DELETE(data, kMemTerrain);
    }
    m_LODTreeInstanceData.clear();
    for (PrototypeInfo& info : m_PrototypeInfos)
        info.rendererLODInfos.clear();
    // Must come last: until the destructors above have run, the renderers still live in this
    // memory.
    m_RendererAllocator.Rewind();
}

void TreeRenderer::PopulateRenderers()
{
    if (m_Database == nullptr || !HasValidPrototype())
        return;
    InitializePrototypeInfos();
    RegisterBillboardAssets();
    const dynamic_array<TreeInstance>& instances = m_Database->GetInstances();
    const dynamic_array<TreeDatabase::Prototype>& prototypes = m_Database->GetPrototypes();
    m_LODGroupManager->ReserveInternalArrays(instances.size() + 1);
    // Starts each tree at -1, so trees skipped below keep that mark. It relies on the array being
    // empty beforehand, as after construction or ClearRenderers.
    m_InstanceRenderer.resize_initialized(instances.size(), -1);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const int index = instances[i].index;
        // An instance may name a prototype that doesn't exist; it is skipped and not drawn.
        if (index < 0 || size_t(index) >= prototypes.size())
            continue;
        const TreeDatabase::Prototype& prototype = prototypes[index];
        if (prototype.type == TreeDatabase::kTreeTypeLOD && ResolveTerrainReference<LODGroup>(prototype.lodGroup.GetInstanceID()) != nullptr)
            CreateLODRenderersForTree(int(i));
        else if (prototype.type == TreeDatabase::kTreeTypeLegacy && ResolveTerrainReference<Mesh>(prototype.mesh.GetInstanceID()) != nullptr)
            CreateMeshTreeRendererForTree(int(i));
    }
}

void TreeRenderer::CleanupBillboardMeshes()
{
    // The leaves in this list are the ones drawn last; Render has already destroyed the meshes of
    // leaves that dropped out.
    for (TreeBinaryTree* node : m_RenderedBatches)
        node->DestroyBillboardMesh();
    m_RenderedBatches.clear();
    if (m_CombinedBillboardMesh != nullptr)
        DestroySingleObject(m_CombinedBillboardMesh);
    // Null tells Render to create the mesh again when it next needs it.
    m_CombinedBillboardMesh = nullptr;
}

void TreeRenderer::DropQueuedDraws()
{
    // Queued renderers stay alive but lose their mesh, so RenderMesh and RenderInstance return
    // before drawing.
    for (const dynamic_array<SceneNode>* nodes : { &m_LegacyTreeSceneNodes, &m_LODTreeSceneNodes })
        for (const SceneNode& node : *nodes)
            static_cast<TreeIntermediateRenderer*>(node.renderer)->DropMesh();
    // The camera's billboard requests hear of their meshes going.
    CleanupBillboardMeshes();
}

void TreeRenderer::ApplyLightProbeRule(BaseRenderer& renderer, int instance) const
{
    if (renderer.GetLightProbeUsage() == 0)
        return;
    // With offset 100 and size 50, tree 7 takes probe 107, while tree 60 lies past the block and
    // goes back to usage 1 with no index.
    if (m_LightProbeSetOffset < 0 || instance >= m_LightProbeSetSize)
    {
        renderer.SetLightProbeUsage(1);
        renderer.SetLightProbeIndex(-1);
    }
    else
    {
        // Each tree takes its own probe from the terrain's block of probes.
        renderer.SetLightProbeUsage(2);
        renderer.SetLightProbeIndex(m_LightProbeSetOffset + instance);
    }
}

void TreeRenderer::UpdateProbeIndex(int offset, int size)
{
    if (offset == m_LightProbeSetOffset && size == m_LightProbeSetSize)
        return;
    // Stored before the loop because the rule reads both members. Usages 1 and 2 can turn into
    // each other on later calls, while 0 stays off.
    m_LightProbeSetOffset = offset;
    m_LightProbeSetSize = size;
    for (const dynamic_array<SceneNode>* nodes : { &m_LegacyTreeSceneNodes, &m_LODTreeSceneNodes })
        for (const SceneNode& node : *nodes)
            ApplyLightProbeRule(*node.renderer, static_cast<TreeIntermediateRenderer*>(node.renderer)->GetInstanceIndex());
}
