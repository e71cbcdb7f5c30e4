#pragma once

// The base of screen-space GUI elements: components drawn flat over a camera's image by
// the camera's GUI layer, placed by their transform in viewport units.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Rect.h"

class Vector2f;

class GUIElement : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(GUIElement, Behaviour, 133)
public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);
    ~GUIElement() override;

    // Registration changes wait in the layer's pending list until the next layer render.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element into the current target for a camera rectangle of zero origin.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in pixels, y up, relative to the camera rectangle's corner.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};
