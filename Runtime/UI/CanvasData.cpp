#include "Runtime/UI/CanvasData.h"
#include <cmath>
#include "Runtime/UI/Canvas.h"

namespace UI
{
Rectf CalculateWorldRect(const MinMaxAABB& bounds, const Matrix4x4f& transform)
{
    if (!bounds.IsValid())
        return Rectf(0, 0, 0, 0);
    MinMaxAABB box;
    const Vector3f& lo = bounds.GetMin();
    const Vector3f& hi = bounds.GetMax();
    if (lo.z == hi.z && std::signbit(lo.z) == std::signbit(hi.z))
    {
        // Flat bounds (every element in a plane): the far four corners are the near four
        // again, so those points are taken twice, in the same order, without transforming
        // them twice.
        Vector3f corners[4];
        for (int corner = 0; corner < 4; ++corner)
            corners[corner] = transform.MultiplyPoint3(Vector3f(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, lo.z));
        for (int pass = 0; pass < 2; ++pass)
            for (const Vector3f& point : corners)
                box.Encapsulate(point);
    }
    else
        for (int corner = 0; corner < 8; ++corner)
            box.Encapsulate(transform.MultiplyPoint3(Vector3f(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z)));
    return Rectf(box.GetMin().x, box.GetMin().y, box.GetMax().x - box.GetMin().x, box.GetMax().y - box.GetMin().y);
}

void AddCanvasRendererToCanvas(CanvasHandle& handle, CanvasData& data)
{
    handle.handleIndex = static_cast<int>(data.handles.size());
    handle.relativeDepth = static_cast<int>(data.instructions.size());
    handle.canvasData = &data;
    data.instructions.push_back(UIInstruction());
    data.handles.push_back(&handle);
    data.dirty = true;
    data.orderDirty = true;
}

void RemoveCanvasRendererFromCanvas(CanvasHandle& handle, CanvasData& data)
{
    if (handle.IsAttached())
    {
        CanvasData& owner = *handle.canvasData;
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
        if (handle != nullptr && handle->canvasData == &data)
            handle->Detach();
    data.handles.clear();
    data.instructions.clear();
}

void DestroyCanvasData(CanvasData& data)
{
    ClearCanvasData(data);
    data.handles.shrink_to_fit();
    data.instructions.shrink_to_fit();
}

void MarkParentCanvasDirtyAsNeeded(Canvas* canvas)
{
    // Up to the first parent that already holds slots: its order pass rebuilds the rest.
    for (Canvas* parent = canvas != nullptr ? canvas->GetParentCanvas() : nullptr; parent != nullptr; parent = parent->GetParentCanvas())
    {
        parent->SetOrderDirty();
        if (!parent->GetCanvasData().instructions.empty())
            return;
    }
}
}
