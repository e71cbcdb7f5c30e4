/*
 * Adds and removes GUI elements through the delayed operations of the layer's shared list, and
 * tests points against their screen rectangles. Without that list, registration does nothing.
 */
#include "Runtime/Camera/RenderLayers/GUIElement.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Math/Vector2.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GUIElement)

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUIElement::~GUIElement()
{
}

void GUIElement::AddToManager()
{
    if (GUILayer::GUIElements* elements = GUILayer::ms_GUIElements)
        elements->add_delayed(PPtr<GUIElement>(this));
}

void GUIElement::RemoveFromManager()
{
    if (GUILayer::GUIElements* elements = GUILayer::ms_GUIElements)
        elements->remove_delayed(PPtr<GUIElement>(this));
}

// A rectangle at x 10 with width 5 takes 10 up to but not including 15, so neighbours sharing an
// edge never both claim a point.
bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

void RegisterClass_GUIElement()
{
    RegisterInitializeClassCallback(GUIElement::kClassID, &GUIElement::RegisterClass, nullptr, nullptr, nullptr);
}
