// The element order of a canvas: its instruction list rebuilt from the hierarchy, the
// order of its nested canvases and the event indexes; and the bounds of its batches.
#include <algorithm>
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/SlotGeometryLanes.h"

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

    bool IsStrictAncestor(const Transform* ancestor, const Transform* transform)
    {
        return ancestor != nullptr && transform != nullptr && transform != ancestor && IsChildOrSameTransform(transform, ancestor);
    }

    class ElementOrderPass;
    // A plain element's slot, handle and sync in one call, the slot's geometry in the lanes
    // of the encoding the processor has: ElementOrderPass::TakePlain.
    void TakePlainElement(ElementOrderPass& pass, CanvasRenderer& renderer, const Transform& transform, float alpha, bool numbered);

    // The slots of one canvas laid out as the walk meets its renderers. The walk reads
    // only the hierarchy and its components, and laying a slot out writes only the canvas
    // data, its nested canvases' depths and the renderers' own state: each renderer is
    // taken as soon as the walk finds it, without a list of them in between.
    class ElementOrderPass
    {
    public:
        ElementOrderPass(Canvas& canvas, CanvasData& data, const Transform* canvasTransform, bool numberInPass)
            : m_Canvas(canvas), m_Data(data), m_Masks(kMemTempAlloc), m_Pending(kMemTempAlloc), m_InstanceID(canvas.GetInstanceID()),
              m_NumberInPass(numberInPass)
        {
            // Each renderer is synced as soon as its last slot is laid out, while the walk has
            // its lines at hand; the canvas's own sync then finds only what was held back.
            m_Live = { &canvas, nullptr };
            const bool alive = Object::IDToPointer(m_InstanceID) == &canvas;
            if (alive)
                m_Live.transform = canvasTransform;
            m_SyncNow = alive ? &m_Live : nullptr;
            // Attaching syncs at once only for a live canvas, and only with a manager to mark
            // what the sync holds back.
            m_PlainInPass = alive && GetCanvasManagerPtr() != nullptr;
        }

        // The renderers of one object wait here until the look over its components is done.
        CollectedList& Pending() { return m_Pending; }

        // Whether a renderer whose nearest canvas is the one given may take a plain slot in the
        // pass: the same for all the children of an object.
        bool TakesPlainSlotsFor(const Canvas* nearest) const { return m_PlainInPass && nearest == &m_Canvas; }

        // Whether the pass numbers the handles it adds: the same for the whole walk.
        bool NumbersInPass() const { return m_NumberInPass; }

        // Plain is called as TakePlainElement is; plainHere is TakesPlainSlotsFor the
        // renderer's nearest canvas, numbered NumbersInPass.
        template<class Plain>
        inline __attribute__((always_inline)) void Take(const CollectedRenderer& collected, Plain plain, bool plainHere, bool numbered)
        {
            CanvasRenderer* renderer = collected.renderer;
            // A mask's unmask slot follows the last element of its subtree.
            if (!m_Masks.empty())
                CloseMasksBefore(*renderer);
            // A plain element of this canvas, its transform known from the walk (and so its game
            // object, the renderer's): attached and synced in one step.
            if (plainHere && collected.transform != nullptr && !renderer->GetIsMask() && renderer->CanTakePlainSlotOn(collected.transform->GetGameObject()))
            {
                // No group on the way up leaves the product at 1 times the parent alpha of 1.
                const float alpha = collected.noGroups ? 1.0f : CalculateNestedAlpha(collected.transform, m_Live.transform, 1.0f);
                // Every handle before it is numbered already: this one takes its place's number.
                plain(*this, *renderer, *collected.transform, alpha, numbered);
                return;
            }
            TakeOther(collected);
        }

        // Append is called as SlotLanes::AppendPlainSlotWith is.
        template<class Append>
        inline __attribute__((always_inline)) void TakePlain(CanvasRenderer& renderer, const Transform& transform, float alpha, bool numbered, Append append)
        {
            // The matrix read in place where it is current.
            Matrix4x4f composed;
            const Matrix4x4f* matrix = transform.GetCurrentLocalToWorldMatrix();
            if (matrix == nullptr)
            {
                composed = transform.GetLocalToWorldMatrix();
                matrix = &composed;
            }
            renderer.TakePlainSlot(m_Canvas, m_Data, m_InstanceID, alpha, *matrix, numbered, append);
        }

        // The same for the renderers of an object that is not a plain leaf: kept out of the
        // walk's loop, which inlines only the plain leaf's.
        __attribute__((noinline)) void TakeNoted(const CollectedRenderer& collected) { Take(collected, &TakePlainElement, TakesPlainSlotsFor(collected.nearest), m_NumberInPass); }

        void Finish()
        {
            const size_t from = m_Data.handles.size();
            while (!m_Masks.empty())
            {
                m_Masks.back()->AttachToCanvas(&m_Canvas, kUnmask, m_Masks.back()->FindNearestCanvas(), m_SyncNow);
                m_Masks.pop_back();
            }
            NumberNewHandles(from);
        }

    private:
        // A canvas that numbers its own elements for events and holds no nested canvas gives
        // each handle its place in the list: that is numbered here, from the first handle an
        // attach added, while the handle is at hand, instead of by a second walk over them.
        void NumberNewHandles(size_t from)
        {
            if (m_NumberInPass)
                for (size_t h = from; h < m_Data.handles.size(); ++h)
                    m_Data.handles[h]->absoluteDepth = static_cast<int>(h);
        }

        __attribute__((noinline)) void CloseMasksBefore(const CanvasRenderer& renderer)
        {
            const Transform* rendererTransform = TransformOfObject(renderer);
            const size_t from = m_Data.handles.size();
            while (!m_Masks.empty() && !IsStrictAncestor(TransformOfObject(*m_Masks.back()), rendererTransform))
            {
                m_Masks.back()->AttachToCanvas(&m_Canvas, kUnmask, m_Masks.back()->FindNearestCanvas(), m_SyncNow);
                m_Masks.pop_back();
            }
            NumberNewHandles(from);
        }

        __attribute__((noinline)) void TakeOther(const CollectedRenderer& collected)
        {
            CanvasRenderer* renderer = collected.renderer;
            Canvas* const found = collected.nearest != nullptr ? collected.nearest : renderer->FindNearestCanvas();
            Canvas* nearest;
            const size_t from = m_Data.handles.size();
            if (renderer->GetIsMask())
            {
                m_Masks.push_back(renderer);
                nearest = renderer->AttachToCanvas(&m_Canvas, kMask, found);
            }
            else
                nearest = renderer->AttachToCanvas(&m_Canvas, kNoMask, found, m_SyncNow);
            NumberNewHandles(from);

            if (nearest == nullptr || nearest == &m_Canvas)
                return;
            // An element of a nested canvas: that canvas draws at the slot of its first element.
            Canvas* nested = nearest;
            while (nested->GetParentCanvas() != nullptr && nested->GetParentCanvas() != &m_Canvas)
                nested = nested->GetParentCanvas();
            if (nested->GetDepthInParent() != -1)
                return;
            SyncInstuction(*nested, m_Data.instructions.emplace_back());
            nested->SetDepthInParent(static_cast<float>(m_MetNested++));
        }

        Canvas& m_Canvas;
        CanvasData& m_Data;
        RendererList m_Masks;
        CollectedList m_Pending;
        CanvasRenderer::LiveCanvas m_Live;
        const CanvasRenderer::LiveCanvas* m_SyncNow;
        int m_InstanceID;
        int m_MetNested = 0;
        bool m_PlainInPass;
        bool m_NumberInPass;
    };

    template<class Lanes>
    inline __attribute__((always_inline)) void TakePlainElementWith(ElementOrderPass& pass, CanvasRenderer& renderer, const Transform& transform, float alpha,
                                                                    bool numbered)
    {
        const auto append = [](CanvasData& data, CanvasHandle& handle, const UIInstruction::PlainElement& element, const Matrix4x4f& localToWorld)
                                __attribute__((always_inline)) { SlotLanes::AppendPlainSlotWith<Lanes>(data, handle, element, localToWorld); };
        pass.TakePlain(renderer, transform, alpha, numbered, append);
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
    // whether it holds a canvas group. A renderer is noted with what is known when it is
    // met; when one of those comes after it (rarely: transforms come first), the renderers
    // noted are given it after the look. Then they are taken. Returns what the object's
    // children inherit.
    // Out of the walk's loop, which inlines only what a plain leaf takes.
    __attribute__((noinline)) WalkState TakeOwnRenderers(const Transform& transform, WalkState state, bool isCanvasObject, ElementOrderPass& pass)
    {
        Orlim::GameObject* gameObject = transform.GetGameObjectPtr();
        if (gameObject == nullptr)
            return state;
        CollectedList& out = pass.Pending();
        out.clear();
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
            const bool taken = !out.empty();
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
            for (CollectedRenderer& collected : out)
            {
                const bool known = firstTransform == &transform && collected.renderer->GetGameObjectPtr() == gameObject;
                collected = CollectedRenderer{ collected.renderer, state.nearest, known ? &transform : nullptr, known && noGroups };
            }
        for (const CollectedRenderer& collected : out)
            pass.TakeNoted(collected);
        state.clean = noGroups;
        return state;
    }

    // The usual element, a leaf holding its transform and then its renderer and nothing
    // else, taken as TakeOwnRenderers takes it without the look over the components;
    // false, with nothing taken, for anything else.
    template<class Plain>
    inline __attribute__((always_inline)) bool TakePlainLeaf(const Transform& transform, WalkState state, ElementOrderPass& pass, Plain plain, bool plainHere,
                                                             bool numbered)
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
        pass.Take(CollectedRenderer{ renderer, state.nearest, known ? &transform : nullptr, known && state.clean }, plain, plainHere, numbered);
        return true;
    }

    // Pre-order, inactive objects included: an object's own renderers in component order,
    // then each child in sibling order. The walk down carries the nearest canvas, as the
    // renderer's own walk up would find it.
    void TakeRenderers(const Transform& transform, WalkState state, bool isCanvasObject, ElementOrderPass& pass);

    // The children of an object in sibling order, each plain leaf taken inline, its slot's
    // geometry in the lanes of the encoding the loop is built for.
    template<class Lanes>
    inline __attribute__((always_inline)) void TakeChildrenWith(const Transform& transform, WalkState state, ElementOrderPass& pass)
    {
        const auto plain = [](ElementOrderPass& p, CanvasRenderer& renderer, const Transform& t, float alpha, bool numbered) __attribute__((always_inline)) {
            TakePlainElementWith<Lanes>(p, renderer, t, alpha, numbered);
        };
        const bool plainHere = pass.TakesPlainSlotsFor(state.nearest), numbered = pass.NumbersInPass();
        const int count = transform.GetChildrenCount();
        for (int i = 0; i < count; ++i)
        {
            const Transform& child = transform.GetChild(i);
            const WalkState childState = { state.nearest, state.clean && child.GetParent() == &transform };
            // Most elements are leaves: they are taken here, without going down a level.
            if (child.GetChildrenCount() == 0)
            {
                if (!TakePlainLeaf(child, childState, pass, plain, plainHere, numbered))
                    TakeOwnRenderers(child, childState, false, pass);
            }
            else
                TakeRenderers(child, childState, false, pass);
        }
    }

    // The plain element's take and the loop over children come in two builds, as the slot
    // append does. Flattened: the list appends inline, as the append's own build has them.
    UI_DEFINE_IN_BOTH_ENCODINGS(__attribute__((flatten)), void, TakePlainElement,
                                (ElementOrderPass& pass, CanvasRenderer& renderer, const Transform& transform, float alpha, bool numbered),
                                TakePlainElementWith, (pass, renderer, transform, alpha, numbered))
    UI_DEFINE_IN_BOTH_ENCODINGS(__attribute__((flatten)), void, TakeChildren, (const Transform& transform, WalkState state, ElementOrderPass& pass),
                                TakeChildrenWith, (transform, state, pass))
}

namespace
{
    void TakeRenderers(const Transform& transform, WalkState state, bool isCanvasObject, ElementOrderPass& pass)
    {
        TakeChildren(transform, TakeOwnRenderers(transform, state, isCanvasObject, pass), pass);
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
    // Cleared before the walk, which reads neither the handles nor the nested depths.
    ClearCanvasData(m_CanvasData);
    ClearNestedCanvasDepths();
    Transform* const transform = TransformOfObject(*this);
    const bool numberInPass = m_NestedCanvases.empty() && (m_ParentCanvas == nullptr || m_OverrideSorting);
    {
        ElementOrderPass pass(*this, m_CanvasData, transform, numberInPass);
        if (transform != nullptr)
            TakeRenderers(*transform, WalkState{ nullptr, true }, true, pass);
        pass.Finish();
    }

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
    for (size_t h = 0; h < handles.size(); ++h)
    {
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
