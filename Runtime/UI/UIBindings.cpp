// The native side of the canvas UI's script calls that do more than forward.
#include "generated/common/modules/CanvasRendererBindings.h"
#include "generated/common/modules/RectTransformUtilBindings.h"
#include "generated/common/modules/UICanvasBindings.h"

#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ModuleBindingForwards.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"

using UI::Canvas;
using UI::CanvasRenderer;
using UI::UIVertex;

namespace
{
// The storage of the first count elements of a managed UIVertex array, never more than it holds.
const UIVertex* UIVertexStorage(MonoArray* array, int& count)
{
    // The managed length is pointer-sized and unsigned. Capping it at INT32_MAX before the cast
    // keeps it from wrapping to a negative number, which would be an upper bound below the lower
    // one in the clamp that follows.
    const int length = int(std::min<uintptr_t>(mono_array_length_safe(array), uintptr_t(INT32_MAX)));
    // Since count is a reference, the caller sees the clamped value: 10 against an array of 8
    // becomes 8, and -3 becomes 0.
    count = std::clamp(count, 0, length);
    // With nothing to hand over the result is null, because an empty array has no element 0 to
    // take the address of. Otherwise the pointer leads into the managed array itself, not to a
    // copy.
    return count > 0 ? static_cast<const UIVertex*>(scripting_array_element_ptr(array, 0, int(sizeof(UIVertex)))) : nullptr;
}
}

// ---------------------------------------------------------------------------
// CanvasRenderer

float CanvasRenderer_CUSTOM_GetAlpha(ReadOnlyScriptingObjectOfType<CanvasRenderer> self)
{
    ORLIM_SELF_OR_RETURN(receiver, self, 0.0f)
    return receiver->GetColor().a;
}

void CanvasRenderer_CUSTOM_SetAlpha(ReadOnlyScriptingObjectOfType<CanvasRenderer> self, float alpha)
{
    // The setter reads the whole colour, replaces alpha and writes it back, so red, green and blue
    // survive. The value is passed on as given, with no clamping to 0..1 here.
    ORLIM_SELF_OR_RETURN(receiver, self)
    ColorRGBAf color = receiver->GetColor();
    color.a = alpha;
    receiver->SetColor(color);
}

void CanvasRenderer_CUSTOM_SetMaterial(ReadOnlyScriptingObjectOfType<CanvasRenderer> self, ReadOnlyScriptingObjectOfType<Orlim::Material> material,
                                       ReadOnlyScriptingObjectOfType<Texture> texture)
{
    ORLIM_SELF_OR_RETURN(receiver, self)
    // Both are optional: a null or destroyed one passes null.
    receiver->SetMaterial(material.GetPtr(), texture.GetPtr());
}

void CanvasRenderer_CUSTOM_SetVerticesInternal(ReadOnlyScriptingObjectOfType<CanvasRenderer> self, MonoObject* vertices)
{
    ORLIM_SELF_OR_RETURN(receiver, self)
    if (vertices == nullptr)
    {
        // A null list clears the renderer's vertices, and the return keeps a null object from
        // reaching the class lookup below.
        receiver->SetVertices(nullptr, 0);
        return;
    }
    // A List<UIVertex>: its backing array and its count.
    MonoClass* listClass = mono_object_get_class(vertices);
    // The two fields are found by name in the object's own class, so these strings must match the
    // list's private field names. If either lookup fails, the call sets no vertices.
    MonoClassField* itemsField = mono_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = mono_class_get_field_from_name(listClass, "_size");
    // Both fields are read or neither is: these defaults stand together, so a count is never
    // paired with an array that was not fetched.
    MonoArray* items = nullptr;
    int count = 0;
    if (itemsField != nullptr && sizeField != nullptr)
    {
        // For a field of reference type Mono writes the reference itself, so items receives the
        // array pointer; the size field is a plain 32-bit integer.
        mono_field_get_value(vertices, itemsField, &items);
        mono_field_get_value(vertices, sizeField, &count);
    }
    // The list's own size decides, since its backing array usually has spare room: 5 elements in
    // an array of 8 pass 5. This must stay a separate statement ahead of SetVertices, because it
    // changes count, and C++ does not fix the order in which the arguments of one call are
    // evaluated.
    const UIVertex* storage = UIVertexStorage(items, count);
    receiver->SetVertices(storage, count);
}

void CanvasRenderer_CUSTOM_SetVerticesInternalArray(ReadOnlyScriptingObjectOfType<CanvasRenderer> self, MonoArray* vertices, int size)
{
    // The size comes from the script and is held to the array's length as for the list. It is a
    // by-value parameter, so only this function's copy changes.
    ORLIM_SELF_OR_RETURN(receiver, self)
    const UIVertex* storage = UIVertexStorage(vertices, size);
    receiver->SetVertices(storage, size);
}

// ---------------------------------------------------------------------------
// Canvas

MonoObject* Canvas_Get_Custom_PropWorldCamera(ReadOnlyScriptingObjectOfType<Canvas> self)
{
    ORLIM_SELF_OR_RETURN(receiver, self, nullptr)
    return Scripting::ScriptingWrapperFor(receiver->GetCamera());
}

void Canvas_Set_Custom_PropWorldCamera(ReadOnlyScriptingObjectOfType<Canvas> self, ReadOnlyScriptingObjectOfType<Camera> value)
{
    // The camera is stored by instance ID, with 0 for no camera. The test looks at the managed
    // object and not at the native pointer, so a reference whose native camera is gone still
    // passes its ID.
    ORLIM_SELF_OR_RETURN(receiver, self)
    const int instanceID = value.GetScriptingObject() != nullptr ? value.GetInstanceID() : 0;
    receiver->SetCamera(PPtr<Camera>(instanceID));
}

float Canvas_Get_Custom_PropScaleFactor(ReadOnlyScriptingObjectOfType<Canvas> self)
{
    // The value is read from the root canvas, so a nested canvas reports its root's scale factor.
    ORLIM_SELF_OR_RETURN(receiver, self, 0.0f)
    return receiver->GetRootCanvas().GetScaleFactor();
}

float Canvas_Get_Custom_PropReferencePixelsPerUnit(ReadOnlyScriptingObjectOfType<Canvas> self)
{
    ORLIM_SELF_OR_RETURN(receiver, self, 0.0f)
    return receiver->GetRootCanvas().GetReferencePixelsPerUnit();
}

int Canvas_Get_Custom_PropRenderOrder(ReadOnlyScriptingObjectOfType<Canvas> self)
{
    ORLIM_SELF_OR_RETURN(receiver, self, 0)
    UI::CanvasManager* manager = UI::GetCanvasManagerPtr();
    // Without a manager the answer is 0, the same as for a missing canvas.
    return manager != nullptr ? manager->GetRenderOrder(receiver) : 0;
}

int Canvas_Get_Custom_PropSortingOrder(ReadOnlyScriptingObjectOfType<Canvas> self)
{
    ORLIM_SELF_OR_RETURN(receiver, self, 0)
    return receiver->GetSortingOrder();
}

void Canvas_Set_Custom_PropSortingOrder(ReadOnlyScriptingObjectOfType<Canvas> self, int value)
{
    // Values outside the 16-bit range wrap and are not clamped: 40000 is stored as -25536, and
    // 70000 as 4464.
    ORLIM_SELF_OR_RETURN(receiver, self)
    // The order is 16-bit: the script's integer keeps its low 16 bits.
    receiver->SetSortingOrder(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
}

// ---------------------------------------------------------------------------
// RectTransformUtility: both objects of each call are optional and pass null.

ScriptingBool RectTransformUtility_CUSTOM_INTERNAL_CALL_RectangleContainsScreenPoint(ReadOnlyScriptingObjectOfType<UI::RectTransform> rect,
                                                                                   Vector2fIcall const& screenPoint,
                                                                                   ReadOnlyScriptingObjectOfType<Camera> cam)
{
    return UI::PointInRectangle(ToVector2f(screenPoint), rect.GetPtr(), cam.GetPtr()) ? 1 : 0;
}

void RectTransformUtility_CUSTOM_INTERNAL_CALL_PixelAdjustPoint(Vector2fIcall const& point, ReadOnlyScriptingObjectOfType<Transform> elementTransform,
                                                                ReadOnlyScriptingObjectOfType<Canvas> canvas, Vector2fIcall* output)
{
    StoreVector2(output, UI::PixelAdjustPoint(ToVector2f(point), elementTransform.GetPtr(), canvas.GetPtr()));
}

Rectf RectTransformUtility_CUSTOM_PixelAdjustRect(ReadOnlyScriptingObjectOfType<UI::RectTransform> rectTransform, ReadOnlyScriptingObjectOfType<Canvas> canvas)
{
    return UI::PixelAdjustRect(rectTransform.GetPtr(), canvas.GetPtr());
}
