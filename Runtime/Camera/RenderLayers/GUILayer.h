#pragma once

// The camera component that draws every registered GUI element over the camera's
// image and answers which element lies under a screen point. One registry serves
// every camera.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/delayed_set.h"

class GUIElement;
class Vector2f;

class GUILayer : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, 92)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);
    ~GUILayer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Draws the registered elements the camera's culling mask admits, lowest local z first.
    void RenderGUILayer();
    // The topmost element under a screen position in pixels, or null.
    GUIElement* HitTest(const Vector2f& screenPosition);

    static void InitializeClass();
    static void CleanupClass();

    typedef delayed_set<PPtr<GUIElement> > GUIElements;
    static GUIElements* ms_GUIElements;
};

// The draw order of elements: true when the first one's local z is smaller.
bool SortGUIByDepth(GUIElement* a, GUIElement* b);
