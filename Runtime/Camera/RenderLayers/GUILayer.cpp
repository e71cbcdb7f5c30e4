/*
 * Draws the registered GUI elements over a camera's image in ascending local z, and finds the
 * element with the greatest z under a screen position. Both paths read one static set of element
 * references, which the class callbacks create and delete, so each checks it for null first.
 * Rendering applies the set's queued changes before walking it, while hit testing walks it as it
 * stands. References are resolved through their instance IDs on both paths, and elements whose
 * layer the camera's culling mask leaves out are passed over.
 */
#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(GUILayer, false)

GUILayer::GUIElements* GUILayer::ms_GUIElements = nullptr;

namespace
{
    float GUIElementDepth(const GUIElement& element)
    {
        // An element without a Transform counts as depth 0, so it sorts between negative and
        // positive z.
        const Transform* transform = element.QueryComponent<Transform>();
        return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
    }

    bool IsLayerInMask(const GUIElement& element, uint32_t mask)
    {
        // The layer number is a bit position, so layer 5 tests the value 32; the shift needs a
        // layer below 32.
        return (mask & (1u << element.GetGameObject().GetLayer())) != 0;
    }
}

bool SortGUIByDepth(GUIElement* a, GUIElement* b)
{
    return GUIElementDepth(*a) < GUIElementDepth(*b);
}

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUILayer::~GUILayer()
{
}

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GUILayer)

void GUILayer::InitializeClass()
{
    // A second call keeps the existing set and whatever is registered in it.
    if (ms_GUIElements == nullptr)
        ms_GUIElements = ORLIM_NEW(GUIElements, kMemRenderer)(kMemRenderer);
}

void GUILayer::CleanupClass()
{
    ORLIM_DELETE(ms_GUIElements, kMemRenderer);
    // Null makes RenderGUILayer and HitTest return early after cleanup and lets InitializeClass
    // build a new set.
    ms_GUIElements = nullptr;
}

void GUILayer::RenderGUILayer()
{
    if (ms_GUIElements == nullptr)
        return;
    // Applied before the empty test, so an element whose registration is still queued is drawn by
    // this call.
    ms_GUIElements->apply_delayed();
    if (ms_GUIElements->empty())
        return;
    Camera* camera = QueryComponent<Camera>();
    if (camera == nullptr)
        return;

    // Holds resolved pointers only, so the comparison and the drawing below need no null checks.
    dynamic_array<GUIElement*> sorted(kMemTempAlloc);
    sorted.reserve(ms_GUIElements->size());
    for (const PPtr<GUIElement>& reference : *ms_GUIElements)
        if (GUIElement* element = static_cast<GUIElement*>(Object::IDToPointer(reference.GetInstanceID())))
            sorted.push_back(element);
    // std::sort is not stable: elements with equal z have no promised order among themselves.
    std::sort(sorted.begin(), sorted.end(), &SortGUIByDepth);

    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetCameraRect(true);
    GfxDevice& device = GetGfxDevice();
    // The sRGB write state is saved here and put back after the loop, so later drawing finds the
    // device as it was.
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    for (GUIElement* element : sorted)
        if (IsLayerInMask(*element, mask))
            element->RenderGUIElement(cameraRect);
    device.SetSRGBWrite(sRGBWrite);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPosition)
{
    Camera* camera = QueryComponent<Camera>();
    if (camera == nullptr || ms_GUIElements == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // The negated range test also rejects NaN coordinates. The upper edges are exclusive: 0.0 is
    // inside, 1.0 is outside.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetCameraRect(true);
    const Rectf& window = GetRenderManager().GetWindowRect();
    const Vector2f point(viewport.x * window.width, viewport.y * window.height);
    // Elements on layer 2 are drawn but never hit.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);

    // The set the last render drew, changes since then waiting for the next; a reference
    // left by a destroyed element resolves to nothing and loads nothing from disk.
    GUIElement* topmost = nullptr;
    float topDepth = -std::numeric_limits<float>::infinity();
    for (const PPtr<GUIElement>& reference : *ms_GUIElements)
    {
        GUIElement* element = static_cast<GUIElement*>(Object::IDToPointer(reference.GetInstanceID()));
        if (element == nullptr || !IsLayerInMask(*element, mask) || !element->HitTest(point, cameraRect))
            continue;
        const float depth = GUIElementDepth(*element);
        // The strict comparison keeps the element met first when two share the same depth.
        if (depth > topDepth)
        {
            topDepth = depth;
            topmost = element;
        }
    }
    return topmost;
}

void RegisterClass_GUILayer()
{
    RegisterInitializeClassCallback(GUILayer::kClassID, &GUILayer::RegisterClass, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass);
}
