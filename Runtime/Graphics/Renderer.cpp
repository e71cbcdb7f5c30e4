#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/RendererSceneLink.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Renderer)

namespace
{
    List<Renderer> gRenderersToUpdate;
    // The update walk in progress, for a walk a script starts from inside it (a camera
    // rendered from OnBecameInvisible).
    List<Renderer>* gRendererWalk = nullptr;
    // Held by instance ID: clean-ups that destroy every object must not leave it dangling.
    PPtr<Transform> gIdentityTransform;

    // Event codes of Object::InvokeEvent that visibility listeners wait for.
    enum { kBecameVisibleEvent = 0, kBecameInvisibleEvent = 1 };
    // Supported-message bit of a game object whose components handle the will-render-object message.
    enum { kSupportsWillRenderObject = 0x10 };
    const int kHiddenHelperFlags = 61;
    const int kMaxLightmapIndex = 65535;

    void OnTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<Renderer*>(receiver)->TransformChanged(data.GetInt());
    }

    void OnLayerChanged(Object* receiver, int, MessageData&)
    {
        static_cast<Renderer*>(receiver)->LayerChanged();
    }

    template<class T> T* ProduceHidden()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return object;
    }
}

Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , BaseRenderer(type)
    , m_SceneHandle(-1)
    , m_LODGroup(nullptr)
    , m_RenderersListNode(this)
    , m_Enabled(true)
    , m_Visible(true)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_SortingLayer(0)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
}

Renderer::~Renderer()
{
    FreePropertyBlock();
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    }
    else
    {
        transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
        transfer.Align();
        transfer.Transfer(m_CastShadows, "m_CastShadows");
        transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
        transfer.Align();
        const int lightmapFlags = kHideInEditorMask | kDontSplitFloats;
        transfer.Transfer(m_LightmapIndex[kStaticLightmap], "m_LightmapIndex", lightmapFlags);
        transfer.Transfer(m_LightmapIndex[kDynamicLightmap], "m_LightmapIndexDynamic", lightmapFlags);
        transfer.Transfer(m_LightmapST[kStaticLightmap], "m_LightmapTilingOffset", lightmapFlags);
        transfer.Transfer(m_LightmapST[kDynamicLightmap], "m_LightmapTilingOffsetDynamic", lightmapFlags);
        transfer.Transfer(m_Materials, "m_Materials");
        transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHideInEditorMask);
        transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHideInEditorMask);
        // Stored as a bool: any usage but 1 is written, and kept, as off.
        bool useLightProbes = m_LightProbeUsage == 1;
        if constexpr (TransferFunction::IsWriting())
            m_LightProbeUsage = useLightProbes ? 1 : 0;
        transfer.Transfer(useLightProbes, "m_UseLightProbes");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_LightProbeUsage = useLightProbes ? 1 : 0;
        transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
        transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
        transfer.Align();
    }
}
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Renderer)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Renderer)

void Renderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChanged, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kLayerChanged, &OnLayerChanged, 0);
    InitializeRendererAnimationBindingInterface();
}

void Renderer::CleanupClass()
{
    CleanupRendererAnimationBindingInterface();
    // The hidden helper made on first use belongs to the class: it goes with it.
    if (Transform* transform = gIdentityTransform)
    {
        Orlim::GameObject* gameObject = transform->GetGameObjectPtr();
        delete_object_internal(transform);
        delete_object_internal(gameObject);
    }
    gIdentityTransform = PPtr<Transform>();
}

Transform* Renderer::GetIdentityTransform()
{
    // Made on first use rather than at start-up, so a player without static batches
    // creates no hidden objects and hands out the instance IDs it always did.
    if (Transform* existing = gIdentityTransform)
        return existing;
    Orlim::GameObject* gameObject = ProduceHidden<Orlim::GameObject>();
    Transform* transform = ProduceHidden<Transform>();
    gameObject->AddComponentInternal(transform);
    gameObject->SetHideFlags(kHiddenHelperFlags);
    gIdentityTransform = transform;
    return transform;
}

// ---- scene membership ----

bool Renderer::ShouldBeDrawn() const
{
    return m_Enabled && m_Visible && GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    if (m_Enabled && visible && GetGameObjectPtr() != nullptr)
    {
        const bool active = GetGameObject().IsActive();
        if (active == IsInScene())
            return;
        if (active)
        {
            UpdateManagerState(true);
            return;
        }
    }
    else if (!IsInScene())
        return;

    // A visible renderer raises the became-invisible event while leaving the scene and again
    // here; its listeners re-read the renderer's state, so the second one changes nothing.
    // OnBecameInvisible may destroy this renderer at once.
    const int instanceID = GetInstanceID();
    RemoveFromScene();
    if (Object::IDToPointer(instanceID) != this)
        return;
    UpdateManagerState(false);
    InvokeEvent(kBecameInvisibleEvent);
}

void Renderer::UpdateManagerState(bool linked)
{
    if (linked && !m_RenderersListNode.IsInList())
        gRenderersToUpdate.push_front(m_RenderersListNode);
    else if (!linked && m_RenderersListNode.IsInList())
        m_RenderersListNode.RemoveFromList();
}

void Renderer::UpdateAllRenderersInternal()
{
    // An update can run scripts (a renderer leaving the scene sends OnBecameInvisible), which
    // may destroy or unlink any renderer still waiting, or update the renderers themselves.
    // The walk takes the waiting renderers into a list of its own and always goes on from
    // that list's front, so a renderer that leaves it takes nothing of the walk with it.
    // Renderers linked during the walk go to the global list and wait for the next pass.
    // A walk started inside another takes what the outer one has not reached too, after the
    // renderers linked since, so that its picture is up to date; the outer walk then finds
    // its list empty.
    List<Renderer> waiting;
    waiting.append(gRenderersToUpdate);
    if (gRendererWalk != nullptr)
        waiting.append(*gRendererWalk);
    List<Renderer>* const outer = gRendererWalk;
    gRendererWalk = &waiting;
    while (!waiting.empty())
    {
        ListNode<Renderer>& node = waiting.front();
        node.RemoveFromList();
        node.GetData()->UpdateRenderer();
    }
    gRendererWalk = outer;
}

void Renderer::UpdateRenderer()
{
    if (ShouldBeDrawn())
    {
        AddToScene();
        // The scene takes no renderer while a camera culls (a camera rendered from one of
        // its callbacks updates the renderers there): this one waits for the next pass
        // rather than staying out of the scene for good.
        if (!IsInScene())
        {
            UpdateManagerState(true);
            return;
        }
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    if (m_SceneHandle == -1)
        m_SceneHandle = GetRendererSceneLink().AddRenderer(this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    const bool wasVisible = m_IsVisibleInScene;
    GetRendererSceneLink().RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::UpdateSceneHandle()
{
    if (!IsInScene())
        return;
    IRendererSceneLink& scene = GetRendererSceneLink();
    scene.SetBounds(m_SceneHandle, GetWorldAABB());
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.dirtyAABB = false;
    node.needsCullCallback = (GetGameObject().GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = GetLayer();
    UpdateLODGroup();
}

void Renderer::UpdateLODGroup()
{
    if (!IsInScene())
        return;
    SceneNode& node = GetRendererSceneLink().GetNode(m_SceneHandle);
    unsigned index = 0;
    unsigned mask = 0;
    // A renderer no group claimed sits outside LOD selection (mask 0).
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(this, index, mask);
    node.lodGroupManagerIndex = 0;
    node.lodGroupIndex = uint16_t(index & 0xFFFF);
    node.lodIndexMask = mask;
}

// ---- transform and bounds ----

void Renderer::BoundsChanged()
{
    m_BoundsDirty = true;
    if (!IsInScene())
        return;
    IRendererSceneLink& scene = GetRendererSceneLink();
    SceneNode& node = scene.GetNode(m_SceneHandle);
    if (!node.dirtyAABB)
    {
        scene.QueueDirtyBounds(m_SceneHandle);
        node.dirtyAABB = true;
    }
}

void Renderer::TransformChanged(int)
{
    m_TransformDirty = true;
    BoundsChanged();
}

void Renderer::LayerChanged()
{
    if (IsInScene())
        GetRendererSceneLink().GetNode(m_SceneHandle).layer = GetLayer();
}

void Renderer::SupportedMessagesDidChange(int supported)
{
    if (IsInScene())
        GetRendererSceneLink().GetNode(m_SceneHandle).needsCullCallback = (supported & kSupportsWillRenderObject) != 0;
}

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? static_cast<int>(GetGameObject().GetLayer()) : 0;
}

void Renderer::UpdateTransformInfo()
{
    const Transform& transform = GetTransform();
    if (m_TransformDirty)
        m_TransformType = transform.CalculateTransformMatrix(m_TransformMatrix);
    if (m_BoundsDirty)
        UpdateLocalAABB();
    TransformAABB(m_LocalAABB, m_TransformMatrix, m_TransformedAABB);
}

const AABB& Renderer::GetLocalAABB()
{
    GetWorldAABB();
    return m_LocalAABB;
}

Transform& Renderer::GetTransform() const
{
    if (!m_SubsetIndices.empty())
    {
        Transform* root = m_StaticBatchRoot;
        return root != nullptr ? *root : *GetIdentityTransform();
    }
    return *static_cast<Transform*>(GetGameObject().QueryComponentTransform());
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const
{
    return GetTransform().GetLocalToWorldMatrix();
}

Matrix4x4f Renderer::GetWorldToLocalMatrix() const
{
    return GetTransform().GetWorldToLocalMatrix();
}

// ---- visibility ----

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(kBecameVisibleEvent);
    MessageData data;
    SendMessageAny(kBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    const int instanceID = GetInstanceID();
    MessageData data;
    SendMessageAny(kBecameInvisible, data);
    // A script told may have destroyed this renderer at once.
    if (Object::IDToPointer(instanceID) == this)
        InvokeEvent(kBecameInvisibleEvent);
}

// ---- material slots and sub-mesh indices ----

int Renderer::GetSubsetIndex(int index) const
{
    return m_SubsetIndices.empty() ? index : static_cast<int>(m_SubsetIndices[index]);
}

void Renderer::SetSubsetIndex(int materialSlot, int subMesh)
{
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize(m_Materials.size());
        for (size_t k = 0; k < m_SubsetIndices.size(); ++k)
            m_SubsetIndices[k] = static_cast<uint32_t>(k);
    }
    if (materialSlot >= 0 && materialSlot < static_cast<int>(m_SubsetIndices.size()))
        m_SubsetIndices[materialSlot] = static_cast<uint32_t>(subMesh);
    BoundsChanged();
}

void Renderer::HealSubsetIndices()
{
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t oldSize = m_SubsetIndices.size();
    m_SubsetIndices.resize(m_Materials.size());
    for (size_t k = oldSize; k < m_SubsetIndices.size(); ++k)
        m_SubsetIndices[k] = static_cast<uint32_t>(k);
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    std::vector<uint32_t>().swap(m_SubsetIndices);
    BoundsChanged();
}

void Renderer::SetMaterialCount(int count)
{
    if (count == GetMaterialCount())
        return;
    m_Materials.resize(count);
    HealSubsetIndices();
    BoundsChanged();
}

void Renderer::SetMaterialArray(const std::vector<PPtr<Material> >& materials, const std::vector<uint32_t>& subsetIndices)
{
    m_Materials = materials;
    m_SubsetIndices = subsetIndices;
}

Material* Renderer::GetAndAssignInstantiatedMaterial(int index, bool allowOutsidePlay)
{
    Material* material = index < GetMaterialCount() ? static_cast<Material*>(m_Materials[index]) : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(material, *this, allowOutsidePlay);
    if (instance != material)
    {
        const int count = std::max(GetMaterialCount(), index + 1);
        if (count != GetMaterialCount())
        {
            m_Materials.resize(count);
            HealSubsetIndices();
            BoundsChanged();
        }
        m_Materials[index] = instance;
    }
    return instance;
}

void Renderer::SmartReset()
{
    Super::SmartReset();
    if (GetMaterialCount() == 1)
        return;
    m_Materials.assign(1, PPtr<Material>());
    HealSubsetIndices();
    BoundsChanged();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    HealSubsetIndices();
}

// ---- property block ----

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = ORLIM_NEW(MaterialPropertyBlock, GetMemoryLabel())(GetMemoryLabel());
    *m_CustomProperties = block;
    m_CustomProperties->ComputeHash();
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const
{
    if (m_CustomProperties != nullptr)
        out = *m_CustomProperties;
    else
        out.Clear();
}

MaterialPropertyBlock& Renderer::GetPropertyBlockRememberToUpdateHash()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = ORLIM_NEW(MaterialPropertyBlock, GetMemoryLabel())(GetMemoryLabel());
    return *m_CustomProperties;
}

void Renderer::ClearPropertyBlock()
{
    FreePropertyBlock();
}

void Renderer::FreePropertyBlock()
{
    if (m_CustomProperties != nullptr)
        ORLIM_DELETE(m_CustomProperties, GetMemoryLabel());
}

// ---- lightmaps and probes ----

void Renderer::SetLightmapIndexInt(int index, LightmapType type)
{
    if (index == -1)
        m_LightmapIndex[type] = 0xFFFF;
    else if (index >= 0 && index <= kMaxLightmapIndex)
        m_LightmapIndex[type] = static_cast<uint16_t>(index);
    else
    {
        m_LightmapIndex[type] = 0xFFFF;
        ErrorStringWithInstanceID(Format("Lightmap index must be less than %d", kMaxLightmapIndex), GetInstanceID());
    }
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    const Vector4f& stored = m_LightmapST[type];
    if (st.x == stored.x && st.y == stored.y && st.z == stored.z && st.w == stored.w)
        return;
    m_LightmapST[type] = st;
}

Vector3f Renderer::GetLightProbeInterpolationPosition()
{
    if (Transform* anchor = m_ProbeAnchor)
        return anchor->GetPosition();
    const AABB& bounds = GetWorldAABB();
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    if (IsFinite(c.x) && IsFinite(c.y) && IsFinite(c.z) && IsFinite(e.x) && IsFinite(e.y) && IsFinite(e.z))
        return c;
    return Vector3f(0, 0, 0);
}

// ---- sorting ----

void Renderer::FetchSortingLayerValue()
{
    // Programs without a tag manager (tools, bare tests) have only the default layer.
    const TagManager* tags = static_cast<const TagManager*>(GetManagerFromContext(kTagManagerSlot));
    m_SortingLayer = tags != nullptr ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(m_SortingLayerID))) : 0;
}

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    FetchSortingLayerValue();
    SetupSortingOverride();
}

void Renderer::SetSortingLayerName(const std::string& name)
{
    SetSortingLayerID(static_cast<int>(GetTagManager().GetSortingLayerUniqueIDFromName(name)));
}

std::string Renderer::GetSortingLayerName() const
{
    return GetTagManager().GetSortingLayerNameFromUniqueID(static_cast<uint32_t>(m_SortingLayerID));
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    SetupSortingOverride();
}

void Renderer::SetupSortingOverride()
{
    m_SortingKey = MakeSortingKey(m_SortingLayer, m_SortingOrder);
}

// ---- lifecycle ----

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & 1) == 0)
        SetVisible(m_Visible);
    if ((mode & 0xD) != 0)
        FetchSortingLayerValue();
    UpdateManagerState(GetGameObjectPtr() != nullptr && GetGameObject().IsActive());
    SetupSortingOverride();
}

void Renderer::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Leaving the scene sends OnBecameInvisible, whose script may destroy this renderer.
    const int instanceID = GetInstanceID();
    RemoveFromScene();
    if (Object::IDToPointer(instanceID) != this)
        return;
    UpdateManagerState(false);
}

void Renderer::MainThreadCleanup()
{
    UpdateManagerState(false);
    // A renderer going away must not leave a node naming it, nor a group holding it.
    RemoveFromScene();
    GetRendererSceneLink().RendererDestroyed(this);
    if (m_LODGroup != nullptr)
    {
        m_LODGroup->RemoveFromCachedRenderers(this);
        m_LODGroup = nullptr;
    }
    Super::MainThreadCleanup();
}

void RegisterClass_Renderer()
{
    RegisterInitializeClassCallback(Renderer::kClassID, &Renderer::RegisterClass, &Renderer::InitializeClass, nullptr,
                                    &Renderer::CleanupClass);
}
