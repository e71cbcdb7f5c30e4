#include "Runtime/UI/CanvasRenderer.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
ORLIM_IMPLEMENT_OBJECT_CLASS(CanvasRenderer, true)

namespace
{
    // Hide flags of the mask copies: not saved, not shown, not editable.
    const int kMaskMaterialHideFlags = 61;
    // The shader system's stencil operations and colour mask.
    const float kStencilOpReplace = 2;
    const float kStencilOpZero = 1;
    const float kColorMaskNone = 0;

    void OnRendererTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.GetInt());
    }

    void OnRendererCanvasGroupChanged(Object* receiver, int, MessageData&)
    {
        static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged();
    }

    const ColorRGBAf kWhite(1, 1, 1, 1);

    bool SameColor(const ColorRGBAf& a, const ColorRGBAf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
}

CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Color(kWhite)
    , m_Vertices(nullptr)
    , m_VertexCount(0)
    , m_Material(0)
    , m_MaskMaterial(0)
    , m_UnmaskMaterial(0)
    , m_Texture(0)
    , m_SyncFlags(0)
    , m_IsMask(false)
    , m_Canvas(nullptr)
    , m_CanvasInstanceID(0)
{
}

CanvasRenderer::~CanvasRenderer()
{
    FreeVertices();
    ThreadedCleanup();
}

void CanvasRenderer::InitializeClass()
{
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnRendererTransformChanged, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kCanvasGroupChanged, &OnRendererCanvasGroupChanged, 0);
}

template<class TransferFunction>
void CanvasRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CanvasRenderer)

// ---------------------------------------------------------------------------
// Life cycle

void CanvasRenderer::MainThreadCleanup()
{
    if (m_Handle.IsAttached())
        RemoveCanvasRendererFromCanvas(m_Handle, *m_Handle.canvasData);
    if (m_UnmaskHandle.IsAttached())
        RemoveCanvasRendererFromCanvas(m_UnmaskHandle, *m_UnmaskHandle.canvasData);
    Clear();
    CleanupMaskMaterials();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, this);
    SetCanvas(nullptr);
    Super::MainThreadCleanup();
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Renderers loaded from disk are picked up when their canvas rebuilds its order.
    const int kLoadedFromDisk = 1;
    if (!IsActive() || m_Handle.IsAttached() || (mode & kLoadedFromDisk) != 0)
        return;
    SetCanvas(FindNearestCanvas());
    if (m_Canvas == nullptr)
        return;
    m_Canvas->SetOrderDirty();
    MarkParentCanvasDirtyAsNeeded(m_Canvas);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Handle.IsAttached())
        m_Handle.canvasData->orderDirty = true;
}

void CanvasRenderer::SetCanvas(Canvas* canvas)
{
    m_Canvas = canvas;
    m_CanvasInstanceID = canvas != nullptr ? canvas->GetInstanceID() : 0;
}

Canvas* CanvasRenderer::GetCanvas() const
{
    return m_Canvas != nullptr && Object::IDToPointer(m_CanvasInstanceID) == m_Canvas ? m_Canvas : nullptr;
}

Canvas* CanvasRenderer::FindNearestCanvas() const
{
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    for (Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryComponentTransform()) : nullptr;
         transform != nullptr; transform = transform->GetParent())
    {
        Orlim::GameObject* owner = transform->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        if (Canvas* canvas = owner->QueryComponent<Canvas>())
            return canvas;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Element state

void CanvasRenderer::Mark()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(GetCanvas(), this);
}

void CanvasRenderer::DirtySyncTypeFlag(uint16_t bits)
{
    m_SyncFlags |= bits;
    Mark();
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    if (!SameColor(color, m_Color))
        m_Color = color;
    // Marked either way: a script that sets the colour wants the slot to show it.
    DirtySyncTypeFlag(kSyncColor);
}

void CanvasRenderer::FreeVertices()
{
    if (m_Vertices != nullptr)
        ORLIM_FREE(GetMemoryLabel(), m_Vertices);
    m_Vertices = nullptr;
    m_VertexCount = 0;
}

// A slot may still hold the array being replaced while its sync waits (an inactive
// renderer keeps its bits): its reference follows the array at once, so no rebuild
// ever reads a freed one.
void CanvasRenderer::RefreshSlotVertexPointers()
{
    CanvasHandle* handles[] = { &m_Handle, &m_UnmaskHandle };
    for (CanvasHandle* handle : handles)
    {
        if (!handle->IsAttached() || handle->relativeDepth < 0 || handle->relativeDepth >= static_cast<int>(handle->canvasData->instructions.size()))
            continue;
        UIInstruction& slot = handle->canvasData->instructions[handle->relativeDepth];
        slot.vertices = m_Vertices;
        slot.vertexCount = m_VertexCount;
        handle->canvasData->dirty = true;
    }
}

void CanvasRenderer::SetVertices(const UIVertex* vertices, int count)
{
    if (count < 0 || vertices == nullptr)
        count = 0;
    if (count != m_VertexCount)
    {
        FreeVertices();
        if (count > 0)
            m_Vertices = static_cast<UIVertex*>(ORLIM_MALLOC_ALIGNED(GetMemoryLabel(), sizeof(UIVertex) * count, 16));
        m_VertexCount = count;
        RefreshSlotVertexPointers();
    }
    if (count > 0)
        std::memcpy(m_Vertices, vertices, sizeof(UIVertex) * count);
    DirtySyncTypeFlag(kSyncGeometry);
}

void CanvasRenderer::SetMaterial(Orlim::Material* material, Texture* texture)
{
    const int materialID = material != nullptr ? material->GetInstanceID() : 0;
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    const bool materialChanged = materialID != m_Material;
    const bool textureChanged = textureID != m_Texture;
    m_Material = materialID;
    if (materialChanged)
        RecreateMaskMaterialsIfNeeded();
    m_Texture = textureID;
    if (materialChanged || textureChanged)
        DirtySyncTypeFlag(kSyncMaterial);
}

Orlim::Material* CanvasRenderer::GetMaterial() const
{
    Object* object = PPtrDereference(m_Material);
    return object != nullptr && object->Is<Orlim::Material>() ? static_cast<Orlim::Material*>(object) : nullptr;
}

void CanvasRenderer::SetIsMask(bool isMask)
{
    if (isMask == m_IsMask)
        return;
    m_IsMask = isMask;
    if (isMask)
        CreateMaskMaterials();
    else
        CleanupMaskMaterials();
    // An attached mask changes the slot layout: the canvas lays its order out again.
    if (m_Handle.IsAttached())
        m_Handle.canvasData->orderDirty = true;
    else
        DirtySyncTypeFlag(kSyncPlacement);
    DirtySyncTypeFlag(kSyncMaterial);
}

void CanvasRenderer::Clear()
{
    if (m_Vertices != nullptr)
    {
        FreeVertices();
        RefreshSlotVertexPointers();
    }
    if (!SameColor(m_Color, kWhite))
        m_Color = kWhite;
    const bool hadMaterial = m_Material != 0;
    m_Material = 0;
    if (hadMaterial)
        RecreateMaskMaterialsIfNeeded();
    m_Texture = 0;
    DirtySyncTypeFlag(kSyncCleared);
}

// ---------------------------------------------------------------------------
// Mask materials

void CanvasRenderer::RecreateMaskMaterialsIfNeeded()
{
    CleanupMaskMaterials();
    if (m_IsMask)
        CreateMaskMaterials();
}

void CanvasRenderer::CreateMaskMaterials()
{
    Orlim::Material* source = GetMaterial();
    if (source == nullptr)
        return;
    const Techne::FastPropertyName stencil("_Stencil");
    const Techne::FastPropertyName stencilOp("_StencilOp");
    const Techne::FastPropertyName readMask("_StencilReadMask");
    const Techne::FastPropertyName writeMask("_StencilWriteMask");
    const Techne::FastPropertyName colorMask("_ColorMask");
    const bool hasStencil = source->HasProperty(stencil);
    const float s = hasStencil ? source->GetFloat(stencil) : 0.0f;
    const int n = static_cast<int>(s);
    const float both = static_cast<float>(n | (n + 1));

    // The mask writes its bit over the stencil of the masks around it.
    Orlim::Material* mask = Orlim::Material::CreateMaterial(*source, kMaskMaterialHideFlags);
    if (source->HasProperty(stencilOp))
        mask->SetFloat(stencilOp, kStencilOpReplace);
    if (hasStencil && source->HasProperty(readMask))
        mask->SetFloat(readMask, s);
    if (hasStencil && source->HasProperty(writeMask))
        mask->SetFloat(writeMask, static_cast<float>(n + 1));
    if (hasStencil)
        mask->SetFloat(stencil, both);
    m_MaskMaterial = mask->GetInstanceID();

    // The unmask clears that bit again and draws no colour.
    Orlim::Material* unmask = Orlim::Material::CreateMaterial(*source, kMaskMaterialHideFlags);
    unmask->SetFloat(stencilOp, kStencilOpZero);
    unmask->SetFloat(colorMask, kColorMaskNone);
    if (hasStencil && source->HasProperty(readMask))
        unmask->SetFloat(readMask, both);
    if (hasStencil && source->HasProperty(writeMask))
        unmask->SetFloat(writeMask, static_cast<float>(n + 1));
    if (hasStencil)
        unmask->SetFloat(stencil, both);
    m_UnmaskMaterial = unmask->GetInstanceID();
}

void CanvasRenderer::CleanupMaskMaterials()
{
    int* ids[] = { &m_MaskMaterial, &m_UnmaskMaterial };
    for (int* id : ids)
    {
        if (Object* material = Object::IDToPointer(*id))
            DestroyObjectHighLevel(material);
        *id = 0;
    }
}

// ---------------------------------------------------------------------------
// Sync

int CanvasRenderer::GetSyncFlag() const
{
    return (m_Handle.IsAttached() ? kSyncHandle : 0) | (m_UnmaskHandle.IsAttached() ? kSyncUnmaskHandle : 0);
}

int CanvasRenderer::SyncSlots(int target, const Transform* canvasTransform, SlotGeometryList* deferred)
{
    // The selected handles whose slot is in their data's list; each step writes them in turn.
    CanvasHandle* handles[2];
    UIInstruction* slots[2];
    int count = 0;
    int written = 0;
    CanvasHandle* const candidates[] = { &m_Handle, &m_UnmaskHandle };
    const int selection[] = { kSyncHandle, kSyncUnmaskHandle };
    for (int i = 0; i < 2; ++i)
    {
        CanvasHandle& handle = *candidates[i];
        if ((target & selection[i]) == 0 || handle.relativeDepth < 0 || handle.relativeDepth >= static_cast<int>(handle.canvasData->instructions.size()))
            continue;
        handles[count] = &handle;
        slots[count++] = &handle.canvasData->instructions[handle.relativeDepth];
        written |= selection[i];
    }
    if (count == 0)
        return 0;

    const int flags = m_SyncFlags;
    const Transform* transform = GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObject().QueryComponentTransform()) : nullptr;
    if ((flags & kSyncAll) == kSyncAll && count == 1 && handles[0] == &m_Handle && deferred == nullptr)
    {
        // What the order pass leaves on nearly every renderer: every step, on its own slot.
        // The steps below in their order, without asking for each one.
        UIInstruction& slot = *slots[0];
        slot.depth = m_Handle.relativeDepth;
        // The vertex pointer before the transform: the product reads neither, the bounds both.
        slot.vertices = m_Vertices;
        slot.vertexCount = m_VertexCount;
        SyncSlotTransformAndGeometry(m_Handle.canvasData->matrix, transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity, slot);
        slot.maskMode = m_IsMask ? kMask : kNoMask;
        slot.color = m_Color;
        slot.inheritedAlpha = CalculateNestedAlpha(transform, canvasTransform, 1.0f);
        slot.material = m_IsMask ? m_MaskMaterial : m_Material;
        slot.texture = m_Texture;
        return written;
    }
    // What the steps share is read once; then every slot takes its steps in order, one slot
    // after the other: a step writes only its own slot and reads no other slot.
    Matrix4x4f localToWorld;
    if (flags & kSyncTransform)
        localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    const float alpha = (flags & kSyncInheritedAlpha) != 0 ? CalculateNestedAlpha(transform, canvasTransform, 1.0f) : 1.0f;
    // The transform product, bounds and world rect read only the slot and the canvas
    // data's matrix; they may be left for later, after the steps that follow them, which
    // never read them.
    const bool product = deferred != nullptr && (flags & kSyncTransform) != 0;
    const bool bounds = (flags & kSyncBounds) != 0, worldRect = (flags & kSyncWorldRect) != 0;
    for (int s = 0; s < count; ++s)
    {
        UIInstruction& slot = *slots[s];
        const bool unmaskSlot = handles[s] == &m_UnmaskHandle;
        // In this order: bounds read the vertex pointer, the world rect bounds and transform.
        if (flags & kSyncDepth)
            slot.depth = !unmaskSlot || m_Handle.IsAttached() ? m_Handle.relativeDepth : -1;
        if (flags & kSyncTransform)
        {
            if (deferred != nullptr)
                slot.transform = localToWorld;
            else
                MultiplySlotTransform(handles[s]->canvasData->matrix, localToWorld, slot.transform);
        }
        if (flags & kSyncVertexPtr)
        {
            slot.vertices = m_Vertices;
            slot.vertexCount = m_VertexCount;
        }
        if (product || bounds || worldRect)
        {
            const SlotGeometry geometry = { &slot, product ? &handles[s]->canvasData->matrix : nullptr, bounds, worldRect };
            if (deferred != nullptr)
                deferred->push_back(geometry);
            else
                SyncSlotGeometry(geometry);
        }
        if (flags & kSyncMaskMode)
            slot.maskMode = unmaskSlot ? kUnmask : (m_IsMask ? kMask : kNoMask);
        if (flags & kSyncColor)
            slot.color = m_Color;
        if (flags & kSyncInheritedAlpha)
            slot.inheritedAlpha = alpha;
        if (flags & kSyncMaterial)
        {
            slot.material = slot.maskMode == kUnmask ? m_UnmaskMaterial : (slot.maskMode == kMask ? m_MaskMaterial : m_Material);
            slot.texture = m_Texture;
        }
    }
    return written;
}

void CanvasRenderer::SyncDirtyElements(SlotGeometryList* deferred, const LiveCanvas* live)
{
    const int target = GetSyncFlag();
    if (m_SyncFlags == 0 || target == 0)
        return;
    // An inactive element keeps its bits for later, unless it was cleared.
    if ((m_SyncFlags & kSyncEvenIfInactive) == 0 && !IsActive())
        return;
    // The inherited alpha walks up to the canvas's transform, exclusive (to the scene root
    // without a canvas).
    const Transform* canvasTransform = nullptr;
    if ((m_SyncFlags & kSyncInheritedAlpha) != 0)
    {
        if (live != nullptr && m_Canvas != nullptr && m_Canvas == live->canvas && m_CanvasInstanceID == live->canvas->GetInstanceID())
            canvasTransform = live->transform;
        else if (const Canvas* canvas = GetCanvas(); canvas != nullptr && canvas->GetGameObjectPtr() != nullptr)
            canvasTransform = static_cast<Transform*>(canvas->GetGameObject().QueryComponentTransform());
    }
    const int written = SyncSlots(target, canvasTransform, deferred);
    if (written & kSyncHandle)
        m_Handle.canvasData->dirty = true;
    if (written & kSyncUnmaskHandle)
        m_UnmaskHandle.canvasData->dirty = true;
    m_SyncFlags = 0;
}

Canvas* CanvasRenderer::AttachToCanvas(Canvas* canvas, int maskMode)
{
    return AttachToCanvas(canvas, maskMode, FindNearestCanvas());
}

Canvas* CanvasRenderer::AttachToCanvas(Canvas* canvas, int maskMode, Canvas* nearest, const LiveCanvas* syncNow)
{
    SetCanvas(nearest);
    if (m_Canvas == nullptr || m_Canvas != canvas)
        return m_Canvas;
    AddCanvasRendererToCanvas((maskMode & kUnmask) != 0 ? m_UnmaskHandle : m_Handle, canvas->GetCanvasData());
    m_SyncFlags |= kSyncAll;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager == nullptr)
        return m_Canvas;
    // The same sync the canvas's would run next: it reads nothing that the rest of the
    // order pass writes, and writes nothing but this renderer's slots and bits.
    if (syncNow != nullptr)
    {
        SyncDirtyElements(nullptr, syncNow);
        if (m_SyncFlags == 0)
            return m_Canvas;
    }
    // The canvas attaching is alive: no look-up of its ID to mark.
    manager->AddDirtyRenderer(canvas, this);
    return m_Canvas;
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    if ((mask & kChangeParent) != 0)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveDirtyRenderer(m_Canvas, this);
        SetCanvas(FindNearestCanvas());
        if (m_Canvas != nullptr)
        {
            m_Canvas->SetOrderDirty();
            if (m_Handle.IsAttached() && m_Handle.canvasData != &m_Canvas->GetCanvasData())
                m_Handle.canvasData->orderDirty = true;
            MarkParentCanvasDirtyAsNeeded(m_Canvas);
        }
        else if (m_Handle.IsAttached())
            m_Handle.canvasData->orderDirty = true;
    }
    if ((mask & kChangeSiblingOrder) != 0 && m_Handle.IsAttached())
        m_Handle.canvasData->orderDirty = true;
    const Canvas* canvas = GetCanvas();
    if ((mask & (kChangePosition | kChangeRotation | kChangeScale)) != 0 && canvas != nullptr
        && canvas->GetRenderMode() != Canvas::kWorldSpace && canvas->GetPixelPerfect())
    {
        // The handlers are scripts: one may destroy this renderer or its game object.
        const int instanceID = GetInstanceID();
        MessageData data;
        GetGameObject().SendMessageAny(kOnRectTransformDimensionsChange, data);
        if (Object::IDToPointer(instanceID) != this)
            return;
    }
    if (!(m_Handle.IsAttached() && m_Handle.canvasData->orderDirty))
        DirtySyncTypeFlag(kSyncPlacement);
}

void RegisterClass_CanvasRenderer()
{
    RegisterInitializeClassCallback(CanvasRenderer::GetClassIDStatic(), &CanvasRenderer::RegisterClass, &CanvasRenderer::InitializeClass, nullptr,
                                    &CanvasRenderer::CleanupClass);
}
}

void RegisterClass_CanvasRenderer() { UI::RegisterClass_CanvasRenderer(); }
