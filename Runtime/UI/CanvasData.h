#pragma once

// The instruction list of a canvas: one slot per drawable element (and one more per
// mask, to undo it), which the canvas renderers fill through their handles and the
// order, batch and draw passes read. The data points at the handles, which live in
// their renderers, and at the renderers' vertex arrays, which are never copied.

#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

namespace UI
{
struct UIVertex;
struct CanvasData;
class Canvas;

typedef std::vector<Canvas*, LabelledAllocator<Canvas*, kMemRendererId> > CanvasList;

enum MaskMode
{
    kNoMask = 0,
    kMask = 1,
    kUnmask = 2,
};

// A renderer's reference to its slot.
struct CanvasHandle
{
    CanvasData* canvasData = nullptr;
    int relativeDepth = -1;
    int handleIndex = -1;
    int absoluteDepth = -1;

    bool IsAttached() const { return canvasData != nullptr; }
    void Detach() { canvasData = nullptr; relativeDepth = handleIndex = absoluteDepth = -1; }
};

struct UIInstruction
{
    // A fresh slot's transform is all zero until its first transform sync; the fields are
    // stored one by one, not by clearing the whole record first.
    UIInstruction() : transform() {}
    // The slot of a plain element whose transform, bounds and world rect are written next:
    // those are left as they are, every other field is stored once.
    struct PlainElement
    {
        int material, texture, depth;
        ColorRGBAf color;
        float inheritedAlpha;
        UIVertex* vertices;
        int vertexCount;
    };
    explicit UIInstruction(const PlainElement& element)
        : material(element.material), texture(element.texture), depth(element.depth), color(element.color), inheritedAlpha(element.inheritedAlpha),
          vertices(element.vertices), vertexCount(element.vertexCount), maskMode(kNoMask), isNestedCanvas(false)
    {
    }
    // The same with its world rect known: stored once, not cleared first.
    UIInstruction(const PlainElement& element, const Rectf& footprint)
        : material(element.material), texture(element.texture), depth(element.depth), worldRect(footprint), color(element.color),
          inheritedAlpha(element.inheritedAlpha), vertices(element.vertices), vertexCount(element.vertexCount), maskMode(kNoMask), isNestedCanvas(false)
    {
    }

    int material = 0;
    int texture = 0;
    int depth = 0;
    Matrix4x4f transform;
    MinMaxAABB bounds;
    Rectf worldRect;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float inheritedAlpha = 1.0f;
    UIVertex* vertices = nullptr;
    int vertexCount = 0;
    int maskMode = kNoMask;
    bool isNestedCanvas = false;
};

struct CanvasData
{
    explicit CanvasData(MemLabelId label) : handles(label), instructions(label) { matrix.SetIdentity(); }

    Matrix4x4f matrix;  // world-to-local matrix of the tree's root canvas
    dynamic_array<CanvasHandle*> handles;
    dynamic_array<UIInstruction> instructions;
    bool dirty = false;
    bool orderDirty = false;
};

// The 2D footprint in root-canvas space: the box of the eight transformed corners of
// bounds; zero when bounds are empty.
Rectf CalculateWorldRect(const MinMaxAABB& bounds, const Matrix4x4f& transform);
// A slot's transform: the canvas matrix times the element's, as an affine product
// (the products and sums of MultiplyMatrices3x4, in its order).
void MultiplySlotTransform(const Matrix4x4f& canvas, const Matrix4x4f& element, Matrix4x4f& out);

// A slot's transform product, bounds (min and max of its vertex positions) and world
// rect waiting to be synced: they read nothing but the slot, its vertices and its canvas
// data's matrix, so a large sync hands them to the job system's workers.
struct SlotGeometry
{
    UIInstruction* slot;
    // Not null: the slot's transform holds the element's local-to-world matrix, still to be
    // taken into the root canvas's space by this matrix.
    const Matrix4x4f* canvasMatrix;
    bool bounds;
    bool worldRect;
};
typedef dynamic_array<SlotGeometry> SlotGeometryList;
void SyncSlotGeometry(const SlotGeometry& geometry);
// The transform product, then bounds and world rect, of a slot whose vertices are synced.
void SyncSlotTransformAndGeometry(const Matrix4x4f& canvas, const Matrix4x4f& element, UIInstruction& slot);

void AddCanvasRendererToCanvas(CanvasHandle& handle, CanvasData& data);
// AddCanvasRendererToCanvas without the data's dirty bits, for a plain element whose every
// step is synced at once: the slot is made with the element's values (its depth the slot's
// index) and takes its transform product, bounds and world rect from the element's matrix.
void AppendPlainSlot(CanvasData& data, CanvasHandle& handle, const UIInstruction::PlainElement& element, const Matrix4x4f& localToWorld);
void RemoveCanvasRendererFromCanvas(CanvasHandle& handle, CanvasData& data);
void ClearCanvasData(CanvasData& data);
void DestroyCanvasData(CanvasData& data);
void MarkParentCanvasDirtyAsNeeded(Canvas* canvas);
}
