/*
 * Caches, per renderer, the batch material and mesh that the batch manager holds for its billboard
 * asset, and draws with them singly or in runs. Entering the scene registers the renderer with the
 * manager and links it into a table keyed by asset instance ID; leaving undoes both. Before each
 * camera render the table is walked and changed pointers are handed to the linked renderers, so
 * drawing reads the cached pointers without a lookup. Registration has to precede drawing, because
 * an unregistered renderer holds null pointers and Render then returns early.
 */
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"

#include <cmath>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/BatchInstanceData.h"
#include "Runtime/Camera/RenderLoops/RenderQueueUtilities.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Billboard/BillboardBatchManager.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(BillboardRenderer, true)

// The registered renderers of one asset, and what they were last handed.
struct BillboardAssetRenderers
{
    // Allocated by Register with the table entry and freed by the purge once the list is empty.
    // The links live inside the renderers, so freeing the list frees no renderer.
    List<BillboardRenderer>* renderers = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
};

namespace
{
    const float kFullTurn = 6.2831855f;
    // A hard limit, tested before an instance is added, because batched indices are 16 bits wide.
    const size_t kMaxRunVertices = 65535;
    // A soft limit, tested after an instance is added: the run keeps the instance that passes it.
    const size_t kMaxRunIndices = 32000;

    typedef std::map<int, BillboardAssetRenderers, std::less<int>, LabelledAllocator<std::pair<const int, BillboardAssetRenderers>, kMemTerrainId> >
        AssetRenderersMap;
    AssetRenderersMap* s_billboardAssetRenderers = nullptr;

    // Not yet handed out: no real pointer has every bit set.
    template<class T> T* Unset() { return reinterpret_cast<T*>(~uintptr_t(0)); }

    AssetRenderersMap& AssetRenderers()
    {
        // Creates the table on demand, so a renderer that registers before the runtime
        // initialisation callback still finds one.
        if (s_billboardAssetRenderers == nullptr)
            BillboardRenderer::BillboardRendererInit();
        return *s_billboardAssetRenderers;
    }

    const Techne::FastPropertyName& InstanceDataName()
    {
        static const Techne::FastPropertyName name("_InstanceData");
        return name;
    }

    RegisterRuntimeInitializeAndCleanup s_BillboardRendererCallbacks(&BillboardRenderer::BillboardRendererInit, &BillboardRenderer::BillboardRendererCleanup,
                                                                     1);
}

BillboardRenderer::BillboardRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode)
    , m_Registered(false)
    , m_BatchMaterial(nullptr)
    , m_BatchMesh(nullptr)
    , m_WidthScale(1.0f)
    , m_HeightScale(1.0f)
    , m_Rotation(0.0f)
    , m_FourthValue(0.0f)
    , m_ListNode(this)
{
}

BillboardRenderer::~BillboardRenderer()
{
}

// Only the asset reference is stored here. The scales, the rotation and the batch pointers are
// derived again from the transform and the manager, and the wind time starts at 0 until it is set.
template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(BillboardRenderer)

PPtr<Material> BillboardRenderer::GetMaterial(int) const
{
    // The index is ignored, as there is one material. Without a batch material the result is a
    // null reference with instance ID 0.
    return PPtr<Material>(m_BatchMaterial);
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Read before the base call, so that the decision below rests on the state at entry whatever
    // the base does to the flag.
    const bool transformDirty = m_TransformDirty;
    Renderer::UpdateTransformInfo();
    if (!transformDirty)
        return;
    // Tilt and roll do not count: the shader turns the quad to the camera.
    const Transform& transform = GetTransform();
    const Vector3f scale = transform.GetWorldScaleLossy();
    m_WidthScale = scale.x;
    m_HeightScale = scale.y;
    const float a = QuaternionToEuler(transform.GetRotation()).y;
    // Wraps the turn into one full circle from 0. For -90 degrees, a / kFullTurn is -0.25, its
    // floor is -1, and adding one full turn gives 1.5 pi.
    m_Rotation = a - std::floor(a / kFullTurn) * kFullTurn;
    // The identity rotation keeps the turn out of the matrix; it reaches the shader through the
    // instance data instead. Depth takes the x scale, so the z scale has no effect. The world
    // bounds must be computed after this, from the new matrix.
    m_TransformMatrix.SetTRS(transform.GetPosition(), Quaternionf::identity(), Vector3f(m_WidthScale, m_HeightScale, m_WidthScale));
    TransformAABB(m_LocalAABB, m_TransformMatrix, m_TransformedAABB);
}

void BillboardRenderer::UpdateLocalAABB()
{
    const BillboardAsset* asset = m_Billboard.GetInstanceID() != 0 ? static_cast<BillboardAsset*>(m_Billboard) : nullptr;
    if (asset == nullptr)
    {
        // Without an asset the bounds shrink to a point at the local origin.
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const Billboard& data = asset->GetData();
    // The depth extent is half the height, not half the width: the quad turns about y.
    m_LocalAABB = AABB(Vector3f(0, data.bottom + data.height * 0.5f, 0), Vector3f(data.width * 0.5f, data.height * 0.5f, data.height * 0.5f));
}

void BillboardRenderer::AddToScene()
{
    Renderer::AddToScene();
    // The base may leave the renderer outside the scene, so the handle is checked. The flag keeps
    // a repeated call from counting this renderer twice as a user of its asset.
    if (GetSceneHandle() != -1 && !m_Registered)
    {
        Register();
        m_Registered = true;
    }
}

void BillboardRenderer::RemoveFromScene()
{
    // OnBecameInvisible may destroy this renderer at once. One being deleted is out of the
    // ID map already and still unregisters.
    const int instanceID = GetInstanceID();
    // Both the ID and this test are taken before the base call, since afterwards the object may be
    // gone and no member may be touched until the second lookup has confirmed it.
    const bool listed = Object::IDToPointer(instanceID) == this;
    Renderer::RemoveFromScene();
    if (listed && Object::IDToPointer(instanceID) != this)
        return;
    if (GetSceneHandle() == -1 && m_Registered)
    {
        UnlinkAndUnregister();
        m_Registered = false;
    }
}

void BillboardRenderer::Register()
{
    // The asset becomes known to the manager before the renderer is linked, so a table entry with
    // a linked renderer has a manager registration behind it.
    GetBillboardBatchManager().Register(m_Billboard);
    AssetRenderersMap& table = AssetRenderers();
    AssetRenderersMap::iterator found = table.find(m_Billboard.GetInstanceID());
    if (found == table.end())
    {
        BillboardAssetRenderers entry;
        entry.renderers = ORLIM_NEW(List<BillboardRenderer>, kMemTerrain)();
        // The unset marker differs from null on purpose. Null is a valid answer from the manager
        // for an asset without a batch, while the marker makes the first comparison in
        // UpdateBatchMaterialAndMesh fail and so forces a first hand-out.
        entry.material = Unset<Material>();
        entry.mesh = Unset<Mesh>();
        found = table.insert(std::make_pair(m_Billboard.GetInstanceID(), entry)).first;
        m_BatchMaterial = nullptr;
        m_BatchMesh = nullptr;
    }
    else
    {
        // A late joiner must copy the current pointers here: the update before a camera skips
        // entries whose pointers did not change and would leave this renderer without any. The
        // marker is turned into null so that it can't be dereferenced.
        m_BatchMaterial = found->second.material != Unset<Material>() ? found->second.material : nullptr;
        m_BatchMesh = found->second.mesh != Unset<Mesh>() ? found->second.mesh : nullptr;
    }
    List<BillboardRenderer>& list = *found->second.renderers;
    if (list.empty() || &list.front() != &m_ListNode)
    {
        m_ListNode.RemoveFromList();
        list.push_front(m_ListNode);
    }
}

void BillboardRenderer::UnlinkAndUnregister()
{
    // Uses the current m_Billboard, so it must run before that reference is changed. An emptied
    // list stays in the table until the next purge.
    m_ListNode.RemoveFromList();
    GetBillboardBatchManager().Unregister(m_Billboard);
    m_BatchMaterial = nullptr;
    m_BatchMesh = nullptr;
}

void BillboardRenderer::Unregister()
{
    UnlinkAndUnregister();
}

void BillboardRenderer::UpdateRenderer()
{
    Renderer::UpdateRenderer();
    if (m_Registered)
    {
        // Asks the manager directly, so a renderer that has just registered has its pointers after
        // this update and need not wait for the next camera.
        m_BatchMaterial = GetBillboardBatchManager().GetMaterial(m_Billboard);
        m_BatchMesh = GetBillboardBatchManager().GetMesh(m_Billboard);
    }
    else
    {
        m_BatchMaterial = nullptr;
        m_BatchMesh = nullptr;
    }
}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> asset)
{
    if (asset == m_Billboard)
        return;
    if (!m_Registered)
    {
        m_Billboard = asset;
        return;
    }
    // The order matters: the old asset is released while m_Billboard still names it, then the new
    // one is registered. m_Registered stays true throughout, because the renderer does not leave
    // the scene.
    UnlinkAndUnregister();
    m_Billboard = asset;
    Register();
}

void BillboardRenderer::PurgeBillboardAssetRenderersMap()
{
    if (s_billboardAssetRenderers == nullptr)
        return;
    for (AssetRenderersMap::iterator it = s_billboardAssetRenderers->begin(); it != s_billboardAssetRenderers->end();)
    {
        // An entry with linked renderers must stay, as their nodes hang in its list. For an empty
        // one the list is freed first, then erase supplies the next valid iterator.
        if (!it->second.renderers->empty())
        {
            ++it;
            continue;
        }
        ORLIM_DELETE(it->second.renderers, kMemTerrain);
        it = s_billboardAssetRenderers->erase(it);
    }
}

void BillboardRenderer::UpdateBatchMaterialAndMesh(const Camera&)
{
    PurgeBillboardAssetRenderersMap();
    BillboardBatchManager& manager = GetBillboardBatchManager();
    for (AssetRenderersMap::value_type& item : AssetRenderers())
    {
        Material* material = manager.GetMaterial(PPtr<BillboardAsset>(item.first));
        Mesh* mesh = manager.GetMesh(PPtr<BillboardAsset>(item.first));
        // Renderers are visited only when a pointer changed, which keeps the usual cost to one
        // comparison per asset. The entry is updated first, so that later joiners copy the same
        // pointers.
        if (material == item.second.material && mesh == item.second.mesh)
            continue;
        item.second.material = material;
        item.second.mesh = mesh;
        for (BillboardRenderer& renderer : *item.second.renderers)
        {
            renderer.m_BatchMaterial = material;
            renderer.m_BatchMesh = mesh;
        }
    }
}

void BillboardRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_BatchMaterial == nullptr || m_BatchMesh == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetMaterialProperties(GetBillboardBatchManager().GetCameraProperties());
    if (m_CustomProperties != nullptr)
        device.SetMaterialProperties(*m_CustomProperties);
    RenderInstance(channels);
}

void BillboardRenderer::RenderInstance(const ChannelAssigns& channels)
{
    if (m_BatchMesh == nullptr)
        return;
    // The object matrix carries position and scale: the instance scales are 1 here.
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyVector(InstanceDataName(), Vector4f(1.0f, 1.0f, m_Rotation, m_FourthValue));
    block.ComputeHash();
    GetGfxDevice().SetMaterialProperties(block);
    DrawUtil::DrawMeshRaw(channels, *m_BatchMesh, 0, GetInstanceID());
}

size_t BillboardRenderer::FindRunEnd(const RenderMultipleMeshData& data, size_t first)
{
    size_t vertices = 0;
    size_t indices = 0;
    for (size_t i = first; i < data.count; ++i)
    {
        // An instance without a mesh counts as zero vertices and indices, so it never closes a run
        // by itself.
        const Mesh* mesh = static_cast<const BillboardRenderer*>(data.instances[i].renderer)->m_BatchMesh;
        const size_t v = mesh != nullptr ? mesh->GetVertexCount() : 0;
        // The instance that would take the run past 16-bit indices starts the next one.
        if (i > first && vertices + v > kMaxRunVertices)
            return i;
        vertices += v;
        indices += mesh != nullptr ? mesh->GetTotalIndexCount() : 0;
        // With batching off, the run closes after its first instance. With six indices each, 5333
        // instances make 31998 and stay open; the next makes 32004 and closes the run, itself
        // included.
        if (!data.enableDynamicBatching || indices > kMaxRunIndices)
            return i + 1;
    }
    return data.count;
}

void BillboardRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetMaterialProperties(GetBillboardBatchManager().GetCameraProperties());
    // The custom properties of the first instance are applied to the whole list, so the instances
    // handed in together have to share one property block.
    const MaterialPropertyBlock* own = static_cast<const BillboardRenderer*>(data.instances[0].renderer)->m_CustomProperties;
    if (own != nullptr)
        device.SetMaterialProperties(*own);
    BillboardBatchManager& manager = GetBillboardBatchManager();
    for (size_t first = 0; first < data.count;)
    {
        const size_t end = FindRunEnd(data, first);
        if (end - first == 1)
        {
            const BatchInstanceData& instance = data.instances[first];
            // A lone instance takes position and scale from the object matrix. The batched branch
            // below sets no matrix and passes position and scales as instance values.
            SetupObjectMatrix(instance.xform, instance.xformType);
            static_cast<BillboardRenderer*>(instance.renderer)->RenderInstance(channels);
        }
        else
        {
            BillboardRenderer& leader = *static_cast<BillboardRenderer*>(data.instances[first].renderer);
            Material* material = leader.GetMaterial(0);
            if (manager.BeginBatch(material, channels))
            {
                for (size_t i = first; i < end; ++i)
                {
                    const BillboardRenderer& renderer = *static_cast<const BillboardRenderer*>(data.instances[i].renderer);
                    manager.AddBatchInstance(renderer.m_Billboard.GetInstanceID(), data.instances[i].xform.GetPosition(), renderer.m_WidthScale,
                                             renderer.m_HeightScale, renderer.m_Rotation, renderer.m_FourthValue);
                }
            }
            // Called even after a refused BeginBatch; the manager then has nothing to submit.
            manager.EndBatchAndSubmit();
        }
        first = end;
    }
}

void BillboardRenderer::BillboardRendererInit(void*)
{
    // Both the runtime callback and the first use of the table can get here. The guard keeps one
    // table and one registration of the camera callback.
    if (s_billboardAssetRenderers != nullptr)
        return;
    s_billboardAssetRenderers = ORLIM_NEW(AssetRenderersMap, kMemTerrain)();
    GlobalCallbacks::Get().beforeCameraRender.Register(&UpdateBatchMaterialAndMesh);
}

void BillboardRenderer::BillboardRendererCleanup(void*)
{
    if (s_billboardAssetRenderers == nullptr)
        return;
    PurgeBillboardAssetRenderersMap();
    // The callback is removed before the table goes, because a camera render in between would walk
    // a deleted table.
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&UpdateBatchMaterialAndMesh);
    ORLIM_DELETE(s_billboardAssetRenderers, kMemTerrain);
}

void RegisterClass_BillboardRenderer()
{
    RegisterInitializeClassCallback(BillboardRenderer::kClassID, &BillboardRenderer::RegisterClass, nullptr, nullptr, nullptr);
}
