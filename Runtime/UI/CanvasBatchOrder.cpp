// The element order of a canvas: its instruction list rebuilt from the hierarchy, the
// order of its nested canvases and the event indexes; and the bounds of its batches.
#include <algorithm>
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace UI
{
namespace
{
    typedef dynamic_array<CanvasRenderer*> RendererList;

    struct CollectedRenderer
    {
        CanvasRenderer* renderer;
        Canvas* nearest;  // the renderer's nearest canvas, null when none is on the way down
        // The renderer's transform as its game object's first transform component, when the
        // walk came down to it through parent links that lead back up to the canvas; null
        // otherwise, and the renderer looks its transform up itself.
        const Transform* transform;
        // No canvas group on the objects from the renderer's up to the canvas's, exclusive:
        // its inherited alpha is 1 without walking up.
        bool noGroups;
    };
    typedef dynamic_array<CollectedRenderer> CollectedList;

    Transform* TransformOfObject(const Orlim::Component& component)
    {
        return component.GetGameObjectPtr() != nullptr ? static_cast<Transform*>(component.GetGameObject().QueryComponentTransform()) : nullptr;
    }

    // What the walk down carries from an object to its children.
    struct WalkState
    {
        Canvas* nearest;
        // The parent links from here lead up to the canvas's transform and no canvas group
        // lies on the objects in between (the canvas's own object is not counted).
        bool clean;
    };

    bool IsTransformClassID(int classID) { return classID == Transform::GetClassIDStatic() || classID == RectTransform::GetClassIDStatic(); }

    // An object's own renderers in component order, in one look over its components that
    // also finds its canvas, its first transform (the one the object answers with) and
    // whether it holds a canvas group. A renderer is taken with what is known when it is
    // met; when one of those comes after it (rarely: transforms come first), the renderers
    // taken are given it after the look. Returns what the object's children inherit.
    inline __attribute__((always_inline)) WalkState CollectOwnRenderers(const Transform& transform, WalkState state, bool isCanvasObject, CollectedList& out)
    {
        Orlim::GameObject* gameObject = transform.GetGameObjectPtr();
        if (gameObject == nullptr)
            return state;
        const size_t first = out.size();
        Canvas* own = nullptr;
        const Transform* firstTransform = nullptr;
        bool group = false, late = false;
        for (const Orlim::GameObject::ComponentPair& component : gameObject->GetComponentContainer())
        {
            const int classID = component.first;
            Orlim::Component* const pointer = component.second;
            if (classID == CanvasRenderer::GetClassIDStatic())
            {
                CanvasRenderer* renderer = static_cast<CanvasRenderer*>(pointer);
                const bool known = firstTransform == &transform && renderer->GetGameObjectPtr() == gameObject;
                out.push_back(CollectedRenderer{ renderer, own != nullptr ? own : state.nearest, known ? &transform : nullptr,
                                                 known && state.clean && (isCanvasObject || !group) });
                continue;
            }
            const bool taken = out.size() != first;
            if (classID == CanvasGroup::GetClassIDStatic())
            {
                late |= taken && !group && !isCanvasObject;
                group = true;
            }
            else if (firstTransform == nullptr && IsTransformClassID(classID))
            {
                late |= taken;
                firstTransform = static_cast<const Transform*>(pointer);
            }
            else if (own == nullptr && Object::ClassDerivesFrom(classID, Canvas::GetClassIDStatic()))
            {
                late |= taken;
                own = static_cast<Canvas*>(pointer);
            }
        }
        if (own != nullptr)
            state.nearest = own;
        // The renderers of the canvas's own object stop their walk up where it starts.
        const bool noGroups = state.clean && (isCanvasObject || !group);
        if (late)
            for (size_t r = first; r < out.size(); ++r)
            {
                CollectedRenderer& collected = out[r];
                const bool known = firstTransform == &transform && collected.renderer->GetGameObjectPtr() == gameObject;
                collected = CollectedRenderer{ collected.renderer, state.nearest, known ? &transform : nullptr, known && noGroups };
            }
        state.clean = noGroups;
        return state;
    }

    // The usual element, a leaf holding its transform and then its renderer and nothing
    // else, taken as CollectOwnRenderers takes it without the look over the components;
    // false, with nothing taken, for anything else.
    inline __attribute__((always_inline)) bool CollectPlainLeaf(const Transform& transform, WalkState state, CollectedList& out)
    {
        const Orlim::GameObject* gameObject = transform.GetGameObjectPtr();
        if (gameObject == nullptr)
            return false;
        const Orlim::GameObject::Container& components = gameObject->GetComponentContainer();
        if (components.size() != 2 || components[1].first != CanvasRenderer::GetClassIDStatic() || components[0].second != &transform
            || !IsTransformClassID(components[0].first))
            return false;
        CanvasRenderer* renderer = static_cast<CanvasRenderer*>(static_cast<Orlim::Component*>(components[1].second));
        const bool known = renderer->GetGameObjectPtr() == gameObject;
        out.push_back(CollectedRenderer{ renderer, state.nearest, known ? &transform : nullptr, known && state.clean });
        return true;
    }

    // Pre-order, inactive objects included: an object's own renderers in component order,
    // then each child in sibling order. The walk down carries the nearest canvas, as the
    // renderer's own walk up would find it.
    void CollectRenderers(const Transform& transform, WalkState state, bool isCanvasObject, CollectedList& out)
    {
        state = CollectOwnRenderers(transform, state, isCanvasObject, out);
        // Children lie apart in memory: ask for a child's transform, then its game object,
        // some siblings ahead of the walk.
        const int count = transform.GetChildrenCount();
        const int kTransformAhead = 8, kObjectAhead = 4;
        for (int i = 0; i < count; ++i)
        {
            if (i + kTransformAhead < count)
                __builtin_prefetch(&transform.GetChild(i + kTransformAhead));
            if (i + kObjectAhead < count)
                if (const Orlim::GameObject* ahead = transform.GetChild(i + kObjectAhead).GetGameObjectPtr())
                    __builtin_prefetch(ahead);
            const Transform& child = transform.GetChild(i);
            const WalkState childState = { state.nearest, state.clean && child.GetParent() == &transform };
            // Most elements are leaves: they are taken here, without going down a level.
            if (child.GetChildrenCount() == 0)
            {
                if (!CollectPlainLeaf(child, childState, out))
                    CollectOwnRenderers(child, childState, false, out);
            }
            else
                CollectRenderers(child, childState, false, out);
        }
    }

    bool IsStrictAncestor(const Transform* ancestor, const Transform* transform)
    {
        return ancestor != nullptr && transform != nullptr && transform != ancestor && IsChildOrSameTransform(transform, ancestor);
    }
}

bool CompareCanvasDepth(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != Canvas::kScreenSpaceOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    if (a->GetDepthInParent() == -1)
        return false;
    if (b->GetDepthInParent() == -1)
        return true;
    return a->GetDepthInParent() < b->GetDepthInParent();
}

void SyncInstuction(const Canvas& nested, UIInstruction& instruction)
{
    instruction.isNestedCanvas = true;
    instruction.material = 0;
    instruction.texture = 0;
    instruction.vertices = nullptr;
    instruction.vertexCount = 0;
    instruction.depth = 0;
    instruction.color = ColorRGBAf(1, 1, 1, 1);
    instruction.inheritedAlpha = 1.0f;
    instruction.maskMode = kNoMask;

    Transform* transform = TransformOfObject(nested);
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    if (transform != nullptr)
        localToWorld = transform->GetLocalToWorldMatrix();
    MultiplyMatrices3x4(nested.GetCanvasData().matrix, localToWorld, instruction.transform);

    instruction.bounds.Init();
    if (transform != nullptr && transform->IsDerivedFrom(RectTransform::GetClassIDStatic()))
    {
        const Rectf rect = static_cast<RectTransform*>(transform)->GetRect();
        instruction.bounds = MinMaxAABB(Vector3f(std::min(rect.x, rect.x + rect.width), std::min(rect.y, rect.y + rect.height), 0),
                                        Vector3f(std::max(rect.x, rect.x + rect.width), std::max(rect.y, rect.y + rect.height), 0));
    }
    instruction.worldRect = CalculateWorldRect(instruction.bounds, instruction.transform);
}

void Canvas::UpdateBatchOrder()
{
    if (!m_CanvasData.orderDirty)
        return;
    CollectedList renderers(kMemTempAlloc);
    // The last layout's element count is the usual size: no growth copies on the way.
    renderers.reserve(m_CanvasData.handles.size());
    if (Transform* transform = TransformOfObject(*this))
        CollectRenderers(*transform, WalkState{ nullptr, true }, true, renderers);

    ClearCanvasData(m_CanvasData);
    ClearNestedCanvasDepths();
    int metNested = 0;
    RendererList masks(kMemTempAlloc);
    // Each renderer is synced as soon as its last slot is laid out, while the walk has its
    // lines at hand; the canvas's own sync then finds only what was held back.
    CanvasRenderer::LiveCanvas live = { this, nullptr };
    const bool alive = Object::IDToPointer(GetInstanceID()) == this;
    if (alive)
        live.transform = TransformOfObject(*this);
    const CanvasRenderer::LiveCanvas* const syncNow = alive ? &live : nullptr;
    // Attaching syncs at once only for a live canvas, and only with a manager to mark what
    // the sync holds back.
    const bool plainInPass = alive && GetCanvasManagerPtr() != nullptr;
    const int instanceID = GetInstanceID();
    // A canvas that numbers its own elements for events and holds no nested canvas gives
    // each handle its place in the list: that is numbered here, while the handle is at
    // hand, instead of by a second walk over them.
    const bool numberInPass = m_NestedCanvases.empty() && (m_ParentCanvas == nullptr || m_OverrideSorting);
    size_t numbered = 0;
    const auto numberNewHandles = [&]() {
        if (numberInPass)
            for (; numbered < m_CanvasData.handles.size(); ++numbered)
                m_CanvasData.handles[numbered]->absoluteDepth = static_cast<int>(numbered);
    };

    const size_t kRendererAhead = 8, kTargetsAhead = 4;
    for (size_t index = 0; index < renderers.size(); ++index)
    {
        if (index + kRendererAhead < renderers.size())
            renderers[index + kRendererAhead].renderer->PrefetchForSync();
        if (index + kTargetsAhead < renderers.size())
            renderers[index + kTargetsAhead].renderer->PrefetchSyncTargets();
        const CollectedRenderer& collected = renderers[index];
        CanvasRenderer* renderer = collected.renderer;
        // A mask's unmask slot follows the last element of its subtree.
        if (!masks.empty())
        {
            const Transform* rendererTransform = TransformOfObject(*renderer);
            while (!masks.empty() && !IsStrictAncestor(TransformOfObject(*masks.back()), rendererTransform))
            {
                masks.back()->AttachToCanvas(this, kUnmask, masks.back()->FindNearestCanvas(), syncNow);
                masks.pop_back();
            }
        }
        // A plain element of this canvas, its transform known from the walk: attached and
        // synced in one step.
        if (plainInPass && collected.nearest == this && collected.transform != nullptr && !renderer->GetIsMask()
            && renderer->AttachAndSyncInOrder(*this, instanceID, *collected.transform, collected.noGroups, live.transform))
        {
            numberNewHandles();
            continue;
        }
        Canvas* const found = collected.nearest != nullptr ? collected.nearest : renderer->FindNearestCanvas();
        Canvas* nearest;
        if (renderer->GetIsMask())
        {
            masks.push_back(renderer);
            nearest = renderer->AttachToCanvas(this, kMask, found);
        }
        else
            nearest = renderer->AttachToCanvas(this, kNoMask, found, syncNow);
        numberNewHandles();

        if (nearest == nullptr || nearest == this)
            continue;
        // An element of a nested canvas: that canvas draws at the slot of its first element.
        Canvas* nested = nearest;
        while (nested->m_ParentCanvas != nullptr && nested->m_ParentCanvas != this)
            nested = nested->m_ParentCanvas;
        if (nested->m_DepthInParent != -1)
            continue;
        SyncInstuction(*nested, m_CanvasData.instructions.emplace_back());
        nested->m_DepthInParent = static_cast<float>(metNested++);
    }
    while (!masks.empty())
    {
        masks.back()->AttachToCanvas(this, kUnmask, masks.back()->FindNearestCanvas(), syncNow);
        masks.pop_back();
    }
    numberNewHandles();

    std::sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &CompareCanvasDepth);
    if (!numberInPass)
        UpdateEventIndexes();
    m_CanvasData.dirty = true;
    m_CanvasData.orderDirty = false;
}

void Canvas::UpdateEventIndexes()
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
    {
        m_ParentCanvas->UpdateEventIndexes();
        return;
    }
    int counter = 0;
    UpdateEventIndexesRecursive(counter);
}

void Canvas::UpdateEventIndexesRecursive(int& counter)
{
    // The handles hold the elements in slot order; a gap in their slots is a placeholder,
    // where the next nested canvas numbers its own elements.
    int position = -1;
    size_t nextNested = 0;
    const dynamic_array<CanvasHandle*>& handles = m_CanvasData.handles;
    const size_t kHandleAhead = 8;
    for (size_t h = 0; h < handles.size(); ++h)
    {
        // Each handle lives in its renderer.
        if (h + kHandleAhead < handles.size() && handles[h + kHandleAhead] != nullptr)
            __builtin_prefetch(handles[h + kHandleAhead], 1);
        CanvasHandle* handle = handles[h];
        ++position;
        if (handle == nullptr)
            continue;
        while (handle->relativeDepth > position && nextNested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nextNested++]->UpdateEventIndexesRecursive(counter);
            ++position;
        }
        handle->absoluteDepth = counter++;
    }
    for (; nextNested < m_NestedCanvases.size(); ++nextNested)
        m_NestedCanvases[nextNested]->UpdateEventIndexesRecursive(counter);
}

// ---------------------------------------------------------------------------
// Batch bounds

MinMaxAABB Canvas::GetCanvasMeshBounds() const
{
    MinMaxAABB bounds;
    for (const BatchOutputMap::value_type& entry : m_Batches)
        if (entry.second.mesh != nullptr)
            bounds.Encapsulate(MinMaxAABB(entry.second.GetMeshBounds()));
    return bounds;
}

const MinMaxAABB& Canvas::EncapsulateChildrenMeshBounds()
{
    if (m_MeshBoundsDirty)
    {
        m_CachedMeshBounds = GetCanvasMeshBounds();
        for (Canvas* nested : m_NestedCanvases)
            m_CachedMeshBounds.Encapsulate(nested->EncapsulateChildrenMeshBounds());
        m_MeshBoundsDirty = false;
    }
    return m_CachedMeshBounds;
}

const MinMaxAABB& Canvas::GetRootCanvasMeshBounds()
{
    return GetRootCanvas().EncapsulateChildrenMeshBounds();
}
}
