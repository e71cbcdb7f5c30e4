/*
 * Keeps the slot list of a canvas and works out each slot's geometry. Adding a renderer appends a
 * slot and an entry for its handle, while removing one only blanks the handle's entry and leaves
 * the slot in place. Geometry follows a fixed order: first the transform product, then the bounds
 * folded from the vertices, then the world rect, which reads both. The two dirty bits on the data
 * tell later passes that order or batches must be redone.
 */
#include "Runtime/UI/CanvasData.h"
#include <cmath>
#include <cstddef>
#include <immintrin.h>
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/SlotGeometryLanes.h"

namespace UI
{
namespace
{
    template<class Lanes>
    inline __attribute__((always_inline)) Rectf WorldRectOfLanes(__m128 lo, __m128 hi, const Matrix4x4f& transform)
    {
        const __m128 columns[4] = { SlotLanes::Column(transform, 0), SlotLanes::Column(transform, 1), SlotLanes::Column(transform, 2), SlotLanes::Column(transform, 3) };
        return SlotLanes::WorldRectOfColumns<Lanes>(lo, hi, columns);
    }

    // The fourth lane is padding; only x, y and z come from the vector.
    __m128 LanesOf(const Vector3f& v) { return _mm_setr_ps(v.x, v.y, v.z, 0); }
}

Rectf CalculateWorldRect(const MinMaxAABB& bounds, const Matrix4x4f& transform)
{
    return WorldRectOfLanes<SlotLanes::TwoOperandLanes>(LanesOf(bounds.GetMin()), LanesOf(bounds.GetMax()), transform);
}

namespace
{
    template<class Lanes>
    inline __attribute__((always_inline)) void MultiplySlotTransformInline(const Matrix4x4f& canvas, const Matrix4x4f& element, Matrix4x4f& out)
    {
        __m128 columns[4];
        SlotLanes::MultiplySlotTransformLanes<Lanes>(canvas, element, columns);
        float* o = out.GetPtr();
        // The whole product is in columns before the first store. Column c starts at float 4 * c,
        // so column 2 fills elements 8 to 11.
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(o + 4 * c, columns[c]);
    }
}

void MultiplySlotTransform(const Matrix4x4f& canvas, const Matrix4x4f& element, Matrix4x4f& out)
{
    MultiplySlotTransformInline<SlotLanes::TwoOperandLanes>(canvas, element, out);
}

namespace
{
    // The box stays in lanes from the fold to the footprint.
    template<class Lanes>
    inline __attribute__((always_inline)) void SyncBoundsAndWorldRect(UIInstruction& slot, bool bounds, bool worldRect)
    {
        __m128 low, high;
        // Without a fold the stored box is taken as current, so a caller whose vertices changed
        // must ask for bounds as well.
        if (bounds)
        {
            SlotLanes::FoldBounds(slot.vertices, slot.vertexCount, low, high);
            if (worldRect)
                SlotLanes::StoreBoundsBeforeWorldRect(slot, low, high);
            else
            {
                // A four-lane store is one float wider than a Vector3f, so it goes through a local
                // array and the fourth lane is dropped.
                float lanes[4];
                _mm_storeu_ps(lanes, low);
                slot.bounds.m_Min = Vector3f(lanes[0], lanes[1], lanes[2]);
                _mm_storeu_ps(lanes, high);
                slot.bounds.m_Max = Vector3f(lanes[0], lanes[1], lanes[2]);
            }
        }
        else
        {
            low = LanesOf(slot.bounds.GetMin());
            high = LanesOf(slot.bounds.GetMax());
        }
        if (worldRect)
            slot.worldRect = WorldRectOfLanes<Lanes>(low, high, slot.transform);
    }
}

void SyncSlotGeometry(const SlotGeometry& geometry)
{
    UIInstruction& slot = *geometry.slot;
    if (geometry.canvasMatrix != nullptr)
    {
        // slot.transform is both the right-hand factor and the destination, so the element's
        // matrix is copied out first.
        const Matrix4x4f element = slot.transform;
        MultiplySlotTransformInline<SlotLanes::TwoOperandLanes>(*geometry.canvasMatrix, element, slot.transform);
    }
    SyncBoundsAndWorldRect<SlotLanes::TwoOperandLanes>(slot, geometry.bounds, geometry.worldRect);
}

namespace
{
    template<class Lanes>
    inline __attribute__((always_inline)) void SyncSlotTransformAndGeometryWith(const Matrix4x4f& canvas, const Matrix4x4f& element, UIInstruction& slot)
    {
        // Must come first: the world rect below is taken through the slot.transform written here.
        MultiplySlotTransformInline<Lanes>(canvas, element, slot.transform);
        SyncBoundsAndWorldRect<Lanes>(slot, true, true);
    }
}

// The hottest loops come in two builds: the same operations in the same order.
UI_DEFINE_IN_BOTH_ENCODINGS(, void, SyncSlotTransformAndGeometry, (const Matrix4x4f& canvas, const Matrix4x4f& element, UIInstruction& slot),
                            SyncSlotTransformAndGeometryWith, (canvas, element, slot))
UI_DEFINE_IN_BOTH_ENCODINGS(, void, AppendPlainSlot,
                            (CanvasData& data, CanvasHandle& handle, const UIInstruction::PlainElement& element, const Matrix4x4f& localToWorld),
                            SlotLanes::AppendPlainSlotWith, (data, handle, element, localToWorld))

void AddCanvasRendererToCanvas(CanvasHandle& handle, CanvasData& data)
{
    // Both indices are read before the appends, so they name the new entries: with 3 handles and 5
    // slots the handle gets handleIndex 3 and relativeDepth 5.
    handle.handleIndex = static_cast<int>(data.handles.size());
    handle.relativeDepth = static_cast<int>(data.instructions.size());
    handle.canvasData = &data;
    data.instructions.emplace_back();
    data.handles.push_back(&handle);
    data.dirty = true;
    data.orderDirty = true;
}

void RemoveCanvasRendererFromCanvas(CanvasHandle& handle, CanvasData& data)
{
    if (handle.IsAttached())
    {
        CanvasData& owner = *handle.canvasData;
        // The entry is blanked, not erased, because the other handles remember their own index:
        // erasing entry 2 of 5 would leave handles 3 and 4 pointing one too far.
        if (handle.handleIndex >= 0 && handle.handleIndex < static_cast<int>(owner.handles.size()))
            owner.handles[handle.handleIndex] = nullptr;
        handle.Detach();
    }
    data.dirty = true;
    data.orderDirty = true;
}

void ClearCanvasData(CanvasData& data)
{
    for (CanvasHandle* handle : data.handles)
    {
        // A handle that has since been attached to another canvas keeps that attachment.
        if (handle != nullptr && handle->canvasData == &data)
            handle->Detach();
    }
    data.handles.clear();
    data.instructions.clear();
}

void DestroyCanvasData(CanvasData& data)
{
    // Emptied first, so that shrinking has no elements left to hold memory for.
    ClearCanvasData(data);
    data.handles.shrink_to_fit();
    data.instructions.shrink_to_fit();
}

void MarkParentCanvasDirtyAsNeeded(Canvas* canvas)
{
    // Up to the first parent that already holds slots: its order pass rebuilds the rest.
    for (Canvas* parent = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; parent != nullptr; parent = parent->GetParentCanvas())
    {
        // Marked before the test, so the parent that ends the walk is marked too. The canvas
        // passed in is not.
        parent->SetOrderDirty();
        if (!parent->GetCanvasData().instructions.empty())
            return;
    }
}
}
