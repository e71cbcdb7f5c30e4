/*
 * Keeps a tree of UI surfaces and fits the root's rect transform to the screen or to its camera's
 * view. Parent links between canvases follow the transform hierarchy: a hierarchy message makes
 * each live canvas search upward again, and every later walk uses the links, not the transforms. A
 * live canvas sits either in the manager's list (roots and those that override sorting) or in its
 * parent's nested list, and code that changes the parent or the override flag has to move it
 * between the two. Render mode, camera, scale factor and reference pixels are read from or written
 * to the root, while sorting and pixel-perfect values stay on each canvas. Changes set dirty flags
 * on the canvas data rather than rebuilding anything here.
 */
#include "Runtime/UI/Canvas.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
ORLIM_IMPLEMENT_OBJECT_CLASS(Canvas, true)

namespace
{
    // Floor for the values given to the setters. It keeps m_ScaleFactor above zero, because
    // UpdateCanvasRectTransform divides by it.
    const float kMinimumScale = 1e-4f;
    const float kMinimumConsistentScale = 0.001f;

    void OnCanvasTransformChanged(Object* receiver, int, MessageData& data)
    {
        static_cast<Canvas*>(receiver)->OnTransformChanged(data.GetInt());
    }

    // Also reaches the canvas that sent the broadcast, which is how AddToManager gets its own
    // parent resolved. A canvas that is not live ignores it and keeps its parent link.
    void OnCanvasHierarchyChanged(Object* receiver, int, MessageData&)
    {
        Canvas* canvas = static_cast<Canvas*>(receiver);
        if (canvas->IsAddedToManager())
            canvas->SyncTransformParent();
    }

    Transform* TransformOf(const Orlim::Component& component)
    {
        return component.GetGameObjectPtr() != nullptr ? static_cast<Transform*>(component.GetGameObject().QueryComponentTransform()) : nullptr;
    }

    // Calls the setter only when the value really differs, so repeated updates with the same
    // numbers do not touch the rect transform.
    void SetApproximately(RectTransform& rect, const Vector2f& value, const Vector2f& (RectTransform::*get)() const, void (RectTransform::*set)(const Vector2f&))
    {
        if (!NearlyEqual((rect.*get)(), value))
            (rect.*set)(value);
    }

    // May return null, so each caller has a fallback: layer 0 or an empty name.
    TagManager* GetTagManagerIfAny() { return static_cast<TagManager*>(GetManagerFromContext(kTagManagerSlot)); }

    Vector2f ScreenSize()
    {
        ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight())) : Vector2f(0, 0);
    }
}

float CalculateNestedAlpha(const Transform* start, const Transform* stop, float parentAlpha)
{
    float alpha = 1.0f;
    for (const Transform* transform = start; transform != nullptr && transform != stop; transform = transform->GetParent())
    {
        Orlim::GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        // Every enabled group on the object counts; one that ignores its parents ends the walk.
        bool cutOff = false;
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (gameObject->GetComponentClassIDAtIndex(i) != CanvasGroup::GetClassIDStatic())
                continue;
            const CanvasGroup* group = static_cast<const CanvasGroup*>(gameObject->GetComponentPtrAtIndex(i));
            if (!group->GetEnabled())
                continue;
            alpha *= group->GetAlpha();
            if (group->GetIgnoreParentGroups())
                cutOff = true;
        }
        // Tested only after the whole component loop, so other groups on the same object still
        // count, whatever their order.
        if (cutOff)
            return alpha;
    }
    return alpha * parentAlpha;
}

// Marks both the content and the order as stale; SetParentDirty, by contrast, touches only the
// first flag.
void SetCanvasDataDirty(Canvas& canvas)
{
    canvas.GetCanvasData().dirty = true;
    canvas.GetCanvasData().orderDirty = true;
}

Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_RenderMode(kWorldSpace)
    , m_UseDefaultProjection(true)
    , m_CanvasData(label)
    , m_ParentCanvas(nullptr)
    , m_DepthInParent(0)
    , m_ScaleFactor(1.0f)
    , m_ReferencePixelsPerUnit(100.0f)
    , m_PixelPerfect(false)
    , m_OverridePixelPerfect(false)
    , m_ReceivesEvents(true)
    , m_PlaneDistance(100.0f)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_OverrideSorting(false)
    , m_MeshBoundsDirty(true)
    , m_CachedSortingLayerValue(0)
    , m_DrivesRectTransform(false)
{
    m_ProjectionMatrix.SetIdentity();
}

// RemoveFromManager makes the first two calls as well, so they may run here on output and data
// that were already released.
Canvas::~Canvas()
{
    DestroyBatchOutput(m_Batches);
    DestroyCanvasData(m_CanvasData);
    ThreadedCleanup();
}

void Canvas::InitializeClass()
{
    InitializeCanvasManager();
    Orlim::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnCanvasTransformChanged, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(kClassID, kCanvasHierarchyChanged, &OnCanvasHierarchyChanged, 0);
}

void Canvas::CleanupClass()
{
    CleanupCanvasManager();
}

// The order of these calls is the order of the serialized fields. Scale factor and reference
// pixels per unit are not among them, so a loaded canvas starts from the constructor's values for
// those two.
template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", kDontAnimate);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    // Pads after the run of bools so that the integers that follow start on an aligned offset.
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Canvas)

// ---------------------------------------------------------------------------
// The tree

Canvas& Canvas::GetRootCanvas()
{
    // Climbs through sorting overrides too: such a canvas is listed with the manager but still has
    // a parent, so it is not a root.
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

const Canvas& Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

// Null when there is no game object or when the object carries a plain Transform; callers must
// check.
RectTransform* Canvas::GetRectTransform() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr && transform->IsDerivedFrom(RectTransform::GetClassIDStatic()) ? static_cast<RectTransform*>(transform) : nullptr;
}

void Canvas::BroadcastDimensionsChange()
{
    if (Transform* transform = TransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageAny(kOnRectTransformDimensionsChange, data);
    }
}

void Canvas::SetParentDirty()
{
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_CanvasData.dirty = true;
}

// Changes only the list. Setting the child's m_ParentCanvas is left to the caller.
void Canvas::AddNestedCanvas(Canvas* canvas)
{
    m_NestedCanvases.push_back(canvas);
    SetOrderDirty();
}

// A canvas that is not in the list is tolerated, and the order is flagged stale either way.
void Canvas::RemoveNestedCanvas(Canvas* canvas)
{
    CanvasList::iterator found = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), canvas);
    if (found != m_NestedCanvases.end())
        m_NestedCanvases.erase(found);
    SetOrderDirty();
}

bool Canvas::NestedCanvasListContains(const Canvas* canvas) const
{
    return std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), canvas) != m_NestedCanvases.end();
}

void Canvas::ClearNestedCanvasDepths()
{
    for (Canvas* nested : m_NestedCanvases)
        nested->m_DepthInParent = -1;
}

// Marks this canvas and every ancestor. Since it follows m_ParentCanvas, it must run before a link
// changes if the old ancestors are to be marked.
void Canvas::SetCachedMeshBoundsDirty()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_MeshBoundsDirty = true;
}

// ---------------------------------------------------------------------------
// Surface-wide settings

Canvas::RenderMode Canvas::GetRenderMode() const
{
    // The fallback below changes only the answer, not the stored mode, so the canvas counts as
    // camera-space again once its camera resolves.
    const Canvas& root = GetRootCanvas();
    // A camera-space canvas that lost its camera is placed as an overlay.
    if (root.m_RenderMode == kScreenSpaceCamera && root.GetCamera() == nullptr)
        return kScreenSpaceOverlay;
    return static_cast<RenderMode>(root.m_RenderMode);
}

void Canvas::SetRenderMode(RenderMode mode)
{
    Canvas& root = GetRootCanvas();
    if (&root != this)
    {
        root.SetRenderMode(mode);
        return;
    }
    if (mode == m_RenderMode)
        return;
    // Stored before the calls below, because the rect update reads it. Switching to world space
    // also goes through that update, which then gives up control of the rect transform.
    m_RenderMode = mode;
    if (mode == kScreenSpaceOverlay)
    {
        // Overlays draw on the default layer; their own sorting-layer changes are ignored.
        const TagManager* tags = GetTagManagerIfAny();
        const uint32_t defaultID = tags != nullptr ? tags->GetSortingLayerUniqueIDFromName("Default") : 0;
        m_SortingLayerID = tags != nullptr && tags->IsSortingLayerUniqueIDValid(defaultID) ? static_cast<int>(defaultID) : 0;
        UpdateCachedSortingLayerValue();
    }
    UpdateCanvasRectTransform(true);
}

// Looks up the root's camera by instance ID on every call and checks its class, so the result may
// become null between calls.
Camera* Canvas::GetCamera() const
{
    Object* camera = PPtrDereference(GetRootCanvas().m_Camera.GetInstanceID());
    return camera != nullptr && camera->Is<Camera>() ? static_cast<Camera*>(camera) : nullptr;
}

void Canvas::SetCamera(PPtr<Camera> camera) { GetRootCanvas().m_Camera = camera; }

Rectf Canvas::GetPixelRect() const
{
    // GetRenderMode reports camera space only while the camera resolves, which is why the pointer
    // is used without a check.
    if (GetRenderMode() == kScreenSpaceCamera)
        return GetCamera()->GetCameraRect(true);
    const Vector2f screen = ScreenSize();
    return Rectf(0, 0, screen.x, screen.y);
}

void Canvas::SetScaleFactor(float scale)
{
    Canvas& root = GetRootCanvas();
    if (&root != this)
    {
        root.SetScaleFactor(scale);
        return;
    }
    // The clamp below would let NaN through, since std::max returns its first argument when the
    // comparison is false.
    if (std::isnan(scale))
        return;
    scale = std::max(scale, kMinimumScale);
    if (scale == m_ScaleFactor)
        return;
    m_ScaleFactor = scale;
    // The rect is resized before the broadcast, so receivers that read it find the new dimensions.
    UpdateCanvasRectTransform(true);
    BroadcastDimensionsChange();
}

void Canvas::SetReferencePixelsPerUnit(float pixelsPerUnit)
{
    Canvas& root = GetRootCanvas();
    if (&root != this)
    {
        root.SetReferencePixelsPerUnit(pixelsPerUnit);
        return;
    }
    pixelsPerUnit = std::max(pixelsPerUnit, kMinimumScale);
    if (pixelsPerUnit == m_ReferencePixelsPerUnit)
        return;
    m_ReferencePixelsPerUnit = pixelsPerUnit;
    BroadcastDimensionsChange();
}

// The nearest canvas that overrides decides, otherwise the root. If the root is pixel perfect but
// a canvas in between overrides with false, everything below that one gets false unless it
// overrides too.
bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

// Stored on this canvas, not on the root. On a nested canvas without the override flag,
// GetPixelPerfect passes over the value.
void Canvas::SetPixelPerfect(bool pixelPerfect)
{
    if (pixelPerfect == m_PixelPerfect)
        return;
    m_PixelPerfect = pixelPerfect;
    BroadcastDimensionsChange();
}

void Canvas::SetPlaneDistance(float distance)
{
    m_PlaneDistance = distance;
    // A nested canvas just keeps the number: placement uses the root's distance.
    if (!IsRootCanvas())
        return;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortList();
    SetCanvasDataDirty(*this);
}

// ---------------------------------------------------------------------------
// Sorting

void Canvas::SetSortingLayerID(int id)
{
    // Tests the root's mode, so nested canvases of an overlay ignore the call as well.
    if (GetRenderMode() == kScreenSpaceOverlay)
        return;
    const TagManager* tags = GetTagManagerIfAny();
    // An ID that is unknown, or that cannot be checked, becomes 0 before the comparison, so
    // setting a bad ID twice does nothing the second time.
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(static_cast<uint32_t>(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    UpdateCachedSortingLayerValue();
}

void Canvas::SetSortingLayerName(const std::string& name)
{
    const TagManager* tags = GetTagManagerIfAny();
    SetSortingLayerID(tags != nullptr ? static_cast<int>(tags->GetSortingLayerUniqueIDFromName(name)) : 0);
}

std::string Canvas::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManagerIfAny();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(static_cast<uint32_t>(m_SortingLayerID)) : std::string();
}

// Must run after each change of m_SortingLayerID, or the cached value still describes the old
// layer.
void Canvas::UpdateCachedSortingLayerValue()
{
    const TagManager* tags = GetTagManagerIfAny();
    m_CachedSortingLayerValue = tags != nullptr ? static_cast<int16_t>(tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(m_SortingLayerID))) : 0;
}

void Canvas::SetSortingOrder(int16_t order)
{
    m_SortingOrder = order;
    if (GetRenderMode() == kScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortList();
}

// Moves the canvas between its parent's nested list and the manager's list. m_ParentCanvas stays
// set, so alpha and root settings still come from above. A root ignores the call.
void Canvas::SetOverrideSorting(bool overrideSorting)
{
    if (m_ParentCanvas == nullptr || overrideSorting == m_OverrideSorting)
        return;
    m_OverrideSorting = overrideSorting;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (overrideSorting)
    {
        m_ParentCanvas->RemoveNestedCanvas(this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->AddNestedCanvas(this);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
}

// Returns the closest canvas, starting with this one, that sorts on its own; with no override on
// the way up, that is the root.
Canvas* Canvas::GetOrderOverrideCanvas()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        if (canvas->m_OverrideSorting)
            return canvas;
    return &GetRootCanvas();
}

// ---------------------------------------------------------------------------
// Matrices and alpha

Matrix4x4f Canvas::GetProjectionMatrix()
{
    // A matrix set through SetProjectionMatrix is returned as it stands; the default one is
    // rebuilt on each call, since screen size and root transform may have changed.
    if (!m_UseDefaultProjection)
        return m_ProjectionMatrix;
    const Vector2f screen = ScreenSize();
    Matrix4x4f ortho;
    ortho.SetOrtho(0, screen.x, 0, screen.y, -1000, 1000);
    // Applied right to left: root canvas space to world, then world to clip space with one unit
    // per pixel. On an 800 by 600 screen, world point (400, 300) lands in the centre.
    m_ProjectionMatrix = ortho * GetRootCanvasLocalToWorldMatrix();
    return m_ProjectionMatrix;
}

void Canvas::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_UseDefaultProjection = false;
}

Matrix4x4f Canvas::GetRootCanvasWorldToLocalMatrix() const
{
    const Transform* transform = TransformOf(GetRootCanvas());
    return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}

Matrix4x4f Canvas::GetRootCanvasLocalToWorldMatrix() const
{
    const Transform* transform = TransformOf(GetRootCanvas());
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

void Canvas::UpdateCanvasInvMatrix()
{
    m_CanvasData.matrix = GetRootCanvasWorldToLocalMatrix();
    SetParentDirty();
}

// Each canvas covers the stretch from its own transform up to, but not including, its parent
// canvas, which continues from there by recursion. No group is therefore counted twice. A root
// walks to the top of the hierarchy with a starting factor of 1.
float Canvas::CalculateCanvasAlpha() const
{
    const Transform* stop = m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr;
    const float parentAlpha = m_ParentCanvas != nullptr ? m_ParentCanvas->CalculateCanvasAlpha() : 1.0f;
    return CalculateNestedAlpha(TransformOf(*this), stop, parentAlpha);
}

// ---------------------------------------------------------------------------
// The rect transform of a screen canvas

void Canvas::UpdateCanvasRectTransform(bool alignWithCamera)
{
    RectTransform* rect = GetRectTransform();
    // Checks the stored mode, whereas the mode fetched below is the effective one: a camera-space
    // root without a camera still enters here and is laid out as an overlay.
    if (rect != nullptr && IsRootCanvas() && (m_RenderMode == kScreenSpaceOverlay || m_RenderMode == kScreenSpaceCamera))
    {
        rect->SetDrivenByObject(this);
        m_DrivesRectTransform = true;
        SetApproximately(*rect, Vector2f(0, 0), &RectTransform::GetAnchorMin, &RectTransform::SetAnchorMin);
        SetApproximately(*rect, Vector2f(0, 0), &RectTransform::GetAnchorMax, &RectTransform::SetAnchorMax);
        SetApproximately(*rect, Vector2f(0.5f, 0.5f), &RectTransform::GetPivot, &RectTransform::SetPivot);

        const RenderMode mode = GetRenderMode();
        Vector2f size;
        float scale;
        if (mode == kScreenSpaceOverlay)
        {
            size = ScreenSize();
            scale = m_ScaleFactor;
        }
        else
        {
            Camera* camera = GetCamera();
            const Rectf pixels = camera->GetCameraRect(true);
            size = Vector2f(pixels.width, pixels.height);
            float unitsPerPixel = 1.0f;
            // Without this test an empty camera rect would divide by zero; the scale then falls
            // back to one unit per pixel.
            if (pixels.height != 0)
            {
                // World height visible at the canvas plane. An orthographic size of 5 gives 10
                // units, so 1000 pixels make 0.01 units each. A field of view of 60 degrees at
                // distance 100 gives 2 * 100 * tan(30°), about 115.5 units, or 0.1155 per pixel.
                const double viewHeight = camera->GetOrthographic()
                    ? 2.0 * camera->GetOrthographicSize()
                    : 2.0 * m_PlaneDistance * std::tan(camera->GetFov() * 0.5 * M_PI / 180.0);
                unitsPerPixel = static_cast<float>(viewHeight) / pixels.height;
            }
            scale = unitsPerPixel * m_ScaleFactor;
        }
        // The scale factor cancels out on screen: a 1920 pixel wide overlay with factor 2 gets a
        // width of 960 and a local scale of 2.
        SetApproximately(*rect, Vector2f(size.x / m_ScaleFactor, size.y / m_ScaleFactor), &RectTransform::GetSizeDelta, &RectTransform::SetSizeDelta);

        // The writes marked WithoutNotification collect their bits here, so that one message at
        // the end reports them together.
        int changed = 0;
        const Vector3f& localScale = rect->GetLocalScale();
        if (localScale.x != scale || localScale.y != scale || localScale.z != scale)
        {
            rect->SetLocalScaleWithoutNotification(Vector3f(scale, scale, scale));
            changed |= kChangeScale;
        }
        if (mode == kScreenSpaceOverlay)
        {
            // With both anchors at zero and the pivot in the middle, half the size puts the lower
            // left corner at the origin.
            SetApproximately(*rect, Vector2f(size.x * 0.5f, size.y * 0.5f), &RectTransform::GetAnchoredPosition, &RectTransform::SetAnchoredPosition);
            const Quaternionf& rotation = rect->GetLocalRotation();
            if (!(rotation.x == 0 && rotation.y == 0 && rotation.z == 0 && rotation.w == 1))
            {
                rect->SetLocalRotationWithoutNotification(Quaternionf::identity());
                changed |= kChangeRotation;
            }
        }
        else if (alignWithCamera)
            AlignCanvasRectTransformWithCamera(changed);
        if (changed != 0)
            rect->SendTransformChanged(changed);
    }
    else if (m_DrivesRectTransform)
    {
        // The flag makes sure that only a canvas that took control of the rect transform clears
        // its driver.
        if (rect != nullptr)
            rect->SetDrivenByObject(nullptr);
        m_DrivesRectTransform = false;
    }
    // Iterates over a copy, so a change to the list during these calls cannot invalidate the
    // iteration.
    for (Canvas* nested : CanvasList(m_NestedCanvases))
        nested->UpdateCanvasRectTransform(true);
}

void Canvas::AlignCanvasRectTransformWithCamera(int& changedMask)
{
    // Passing this test also guarantees a camera, which is dereferenced below.
    if (!IsRootCanvas() || GetRenderMode() != kScreenSpaceCamera)
        return;
    RectTransform* rect = GetRectTransform();
    Camera* camera = GetCamera();
    Transform* cameraTransform = TransformOf(*camera);
    // A camera inside the canvas would chase itself.
    if (rect == nullptr || cameraTransform == nullptr || IsChildOrSameTransform(cameraTransform, rect))
        return;
    // The target lies m_PlaneDistance along the camera's forward axis: an unrotated camera at (0,
    // 0, -10) with distance 100 puts the canvas at (0, 0, 90).
    const Quaternionf cameraRotation = cameraTransform->GetRotation();
    const Vector3f target = cameraTransform->GetPosition() + RotateVectorByQuat(cameraRotation, Vector3f(0, 0, m_PlaneDistance));
    if (!(rect->GetPosition() == target))
    {
        rect->SetPositionWithoutNotification(target);
        changedMask |= kChangePosition;
    }
    if (!(rect->GetRotation() == cameraRotation))
    {
        rect->SetRotationWithoutNotification(cameraRotation);
        changedMask |= kChangeRotation;
    }
}

// For callers outside a rect update: it sends the notification itself, which the overload with a
// mask leaves to its caller.
void Canvas::AlignCanvasRectTransformWithCamera()
{
    int changed = 0;
    AlignCanvasRectTransformWithCamera(changed);
    if (changed != 0)
        if (RectTransform* rect = GetRectTransform())
            rect->SendTransformChanged(changed);
}

// ---------------------------------------------------------------------------
// Nesting and the managers

void Canvas::SyncTransformParent()
{
    Canvas* newParent = nullptr;
    Transform* transform = TransformOf(*this);
    for (Transform* above = transform != nullptr ? transform->GetParent() : nullptr; above != nullptr; above = above->GetParent())
    {
        Orlim::GameObject* gameObject = above->GetGameObjectPtr();
        Canvas* candidate = gameObject != nullptr ? gameObject->QueryComponent<Canvas>() : nullptr;
        // A canvas that is not live is passed over: the nearest live one above is the parent.
        if (candidate != nullptr && candidate->IsAddedToManager())
        {
            newParent = candidate;
            break;
        }
    }
    // Also covers a root that stays a root: AddToManager has already put it in the manager's list.
    if (newParent == m_ParentCanvas)
        return;

    // Marks the old ancestors while the link still points to them; the new chain is marked
    // separately.
    SetCachedMeshBoundsDirty();
    if (newParent != nullptr)
        newParent->SetCachedMeshBoundsDirty();

    // Has to run before m_ParentCanvas changes, because the old parent tells which list holds the
    // canvas.
    LeaveManagerOrParent();
    CanvasManager* manager = GetCanvasManagerPtr();
    // An overriding canvas goes to the manager's list even when it has a parent, which is still
    // recorded below.
    if (newParent == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
        newParent->AddNestedCanvas(this);
    m_ParentCanvas = newParent;
}

void Canvas::LeaveManagerOrParent()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(this);
}

void Canvas::OnTransformChanged(int mask)
{
    if (!IsAddedToManager())
        return;
    // The parent comes first: the sibling order then concerns the new parent, and the matrix below
    // is taken from the new root.
    if ((mask & kChangeParent) != 0)
        SyncTransformParent();
    if ((mask & kChangeSiblingOrder) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->SetOrderDirty();
    UpdateCanvasInvMatrix();
}

bool Canvas::BroadcastHierarchyChanged()
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return true;
    // The subtree's handlers are scripts: one may destroy this canvas or its game object.
    const int instanceID = GetInstanceID();
    MessageData data;
    transform->BroadcastMessageAny(kCanvasHierarchyChanged, data);
    // Compares pointers only and reads no member, since the object may be gone. On false the
    // caller must return without touching the canvas.
    return Object::IDToPointer(instanceID) == this;
}

void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(this);
    // The canvas itself answers by finding its parent: a nested one moves into its list.
    if (!BroadcastHierarchyChanged())
        return;
    // Taken after the broadcast, because the root is known only once the parent link is set.
    m_CanvasData.matrix = GetRootCanvasWorldToLocalMatrix();
    SetCanvasDataDirty(*this);
    if (m_ParentCanvas != nullptr)
        SetCanvasDataDirty(*m_ParentCanvas);
}

void Canvas::RemoveFromManager()
{
    LeaveManagerOrParent();
    // Destroyed by a handler, the canvas released its batches and data itself.
    if (!BroadcastHierarchyChanged())
        return;
    // Cleared only now, because LeaveManagerOrParent needed it to pick the right list.
    m_ParentCanvas = nullptr;
    DestroyBatchOutput(m_Batches);
    DestroyCanvasData(m_CanvasData);
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetCanvasDataDirty(*this);
    if (IsAddedToManager() && mode == kDefaultAwakeFromLoad)
    {
        UpdateCanvasRectTransform(true);
        BroadcastDimensionsChange();
    }
    const int kLoadedFromDisk = 1;
    // Loading writes the layer ID directly, without the setter, so the cached value has to be
    // derived again.
    if ((mode & (kLoadedFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad)) != 0)
        UpdateCachedSortingLayerValue();
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // A stricter floor than the setter's: a factor of 0.0005 passes SetScaleFactor but is raised
    // to 0.001 here.
    m_ScaleFactor = std::max(m_ScaleFactor, kMinimumConsistentScale);
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr)
    {
        // Restores the list rule when m_OverrideSorting was changed without its setter: a child
        // must be in its parent's list exactly when it does not override sorting. The two branches
        // handle the mismatches; the other combinations are already right.
        const bool listed = m_ParentCanvas->NestedCanvasListContains(this);
        if (!listed && !m_OverrideSorting)
        {
            m_ParentCanvas->AddNestedCanvas(this);
            if (manager != nullptr)
                manager->RemoveCanvas(this);
        }
        else if (listed && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(this);
            if (manager != nullptr)
                manager->AddCanvas(this);
        }
    }
    // The sorting order may have been written directly as well, so the manager's list is sorted
    // again.
    if (GetRenderMode() == kScreenSpaceOverlay && manager != nullptr)
        manager->SortList();
    Orlim::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->QueryComponentExactTypeImplementation(RectTransform::GetClassIDStatic()) == nullptr)
        AddComponent(*gameObject, RectTransform::GetClassIDStatic());
}

void RegisterClass_Canvas()
{
    RegisterInitializeClassCallback(Canvas::GetClassIDStatic(), &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass);
}
}

// Global entry point for the function in the namespace. The UI:: qualifier is needed: without it
// the name would resolve to this function and recurse forever.
void RegisterClass_Canvas() { UI::RegisterClass_Canvas(); }
