/*
 * Computes a user-interface rectangle from the parent's rectangle and keeps the transform's local
 * position on the rectangle's pivot. Property setters, loading and outside moves of the transform
 * lead to DirtyRect, which refreshes this rectangle and, when it changed, walks the rect children
 * before announcing the change. The cached rectangle is relative to the pivot, so a pure move
 * leaves it equal and the walk is skipped. Messages sent on the way may destroy or re-parent
 * transforms, so the refresh and the walk check that their transform still exists before they
 * touch it again.
 */
#include "Runtime/Graphics/RectTransform.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerScripting.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using Orlim::GameObject;

namespace UI
{
ORLIM_IMPLEMENT_OBJECT_CLASS(RectTransform, true)

namespace
{
    // The managed side re-drives the values its layout components control.
    const char* const kEngineAssembly = "OrlimEngine.dll";
    const char* const kEngineNamespace = "OrlimEngine";

    // Stays null until SetRectTransformSpriteQuery is called; SmartReset changes nothing while it
    // is null.
    RectTransformSpriteQuery s_SpriteQuery = nullptr;

    // Also the default pivot. With both anchors on the same point the anchored span is zero, so
    // the default size delta is the whole size, 100 by 100.
    const Vector2f kDefaultAnchor(0.5f, 0.5f);
    const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
    // What GetRect answers for a rect transform destroyed while it refreshed.
    const Rectf kNoRect;

    // Null answers false, so a root and a child of a plain Transform take the same path in
    // CalculateRectInParentSpace.
    bool IsRectTransform(const Transform* transform)
    {
        return transform != nullptr && transform->IsDerivedFrom(RectTransform::GetClassIDStatic());
    }

    void SendDimensionsChange(Transform& transform)
    {
        if (GameObject* gameObject = transform.GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    }

    // Exact equality in which a NaN equals a NaN: a NaN setting changes the rectangle
    // once and is then kept, so layouts that re-apply it every message do not loop.
    bool Same(float a, float b) { return a == b || (a != a && b != b); }
    bool Same(const Vector3f& a, const Vector3f& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z); }
    bool Same(const Rectf& a, const Rectf& b) { return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.width, b.width) && Same(a.height, b.height); }

    // The child at index left the list or moved on in it: the one now in its place is walked
    // next. Moved ahead of its place, it left the walked ones where they were.
    [[gnu::noinline, gnu::cold]] int IndexToWalkNext(const Transform& transform, const Transform* child, int index)
    {
        // With children A, B, C and B at index 1 removed, the list is A, C and the result is 0;
        // the loop's increment then lands on C at index 1. The child pointer is only compared
        // here, so it may belong to a destroyed transform.
        const Transform::TransformComList& children = transform.GetChildren();
        const auto moved = std::find(children.begin(), children.end(), child);
        return moved == children.end() || moved - children.begin() > index ? index - 1 : index;
    }

    void OnTransformChangedMessage(Object* receiver, int, MessageData& data)
    {
        static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetInt());
    }
}

bool NearlyEqual(float a, float b)
{
    // A difference with a NaN compares false below, so without this test setting NaN again would
    // count as a change every time.
    if (a != a && b != b)
        return true;
    // The two bounds meet at a magnitude of 80: values near 10 may differ by just under 8e-5,
    // values near 1000 by just under 1e-3.
    const float epsilon = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-5f);
    return std::fabs(a - b) < epsilon;
}

bool NearlyEqual(const Vector2f& a, const Vector2f& b)
{
    return NearlyEqual(a.x, b.x) && NearlyEqual(a.y, b.y);
}

void SetRectTransformSpriteQuery(RectTransformSpriteQuery query) { s_SpriteQuery = query; }

// The all-zero cached rectangle doubles as the mark for "not computed yet", which GetRect tests.
RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode)
    , m_CachedRect(0, 0, 0, 0)
    , m_AnchorMin(kDefaultAnchor)
    , m_AnchorMax(kDefaultAnchor)
    , m_AnchoredPosition(0, 0)
    , m_SizeDelta(kDefaultSizeDelta)
    , m_Pivot(kDefaultAnchor)
{
    // Every change must reach OnTransformChanged, whatever the game object listens to.
    m_WantsChangeMessage = true;
}

RectTransform::~RectTransform() { ThreadedCleanup(); }

void RectTransform::InitializeClass()
{
    // Lets data stored under m_Position be read into m_AnchoredPosition.
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
    GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
}

// The mask is ignored: the flag has to stay set even when no other component listens, or outside
// moves would no longer reach the anchored position.
void RectTransform::SupportedMessagesDidChange(int)
{
    m_WantsChangeMessage = true;
    ForgetQuietSubtree();
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // The cached rectangle is not serialized; AwakeFromLoad rebuilds it from these five values.
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(RectTransform)

// ---------------------------------------------------------------------------
// The rectangle

const Rectf& RectTransform::GetRect()
{
    // A rectangle that really is all zero, such as one of zero size, looks uncomputed and is
    // computed again on every call. Computing asks the parent's GetRect, so uncomputed rect
    // parents are refreshed on the way up.
    if (m_CachedRect.x == 0 && m_CachedRect.y == 0 && m_CachedRect.width == 0 && m_CachedRect.height == 0)
        if (UpdateCachedRect() == kDestroyed)
            return kNoRect;
    return m_CachedRect;
}

Rectf RectTransform::CalculateRectInParentSpace()
{
    // Without a rect parent the anchors act on an empty rectangle at the origin: they add nothing,
    // and the size delta alone gives the size.
    Rectf parentRect(0, 0, 0, 0);
    Transform* parent = GetParent();
    if (IsRectTransform(parent))
        parentRect = static_cast<RectTransform*>(parent)->GetRect();

    Rectf rect;
    // Example: a parent with x -100 and width 200 and anchors 0.25 and 0.75 give minX -50 and maxX
    // 50. With size delta 20, pivot 0.5 and anchored position 0, x is -50 - 10 = -60 and width is
    // 100 + 20 = 120.
    const float minX = parentRect.x + m_AnchorMin.x * parentRect.width;
    const float maxX = parentRect.x + m_AnchorMax.x * parentRect.width;
    rect.x = minX + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    rect.width = maxX - minX + m_SizeDelta.x;
    const float minY = parentRect.y + m_AnchorMin.y * parentRect.height;
    const float maxY = parentRect.y + m_AnchorMax.y * parentRect.height;
    rect.y = minY + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    rect.height = maxY - minY + m_SizeDelta.y;
    return rect;
}

Vector3f RectTransform::CalculateLocalPosition()
{
    const Rectf rect = CalculateRectInParentSpace();
    // The size delta cancels out here: the pivot lies at minX + anchored position + pivot * (maxX
    // - minX), so resizing grows the rectangle around a pivot that stays put. The depth is passed
    // through, as the layout has no say in it.
    return Vector3f(rect.x + m_Pivot.x * rect.width, rect.y + m_Pivot.y * rect.height, m_LocalPosition.z);
}

int RectTransform::UpdateCachedRect()
{
    const Rectf rect = CalculateRectInParentSpace();
    const Vector3f position(rect.x + m_Pivot.x * rect.width, rect.y + m_Pivot.y * rect.height, m_LocalPosition.z);

    int result = 0;
    if (!Same(position, m_LocalPosition))
    {
        // Stored before the message goes out, so receivers already read the new position. The
        // cached rectangle still holds its old value while they run.
        m_LocalPosition = position;
        m_PendingChangeMask |= kChangePosition;
        ForgetQuietSubtree();
        const int instanceID = GetInstanceID();
        // Read before sending, so that a destruction caused by any receiver shows up in the check
        // after it.
        uint64_t removals = Object::GetInstanceIDMapRemovals();
        // kChangeFromRect tells OnTransformChanged that the layout itself made this move; it must
        // not be absorbed into the anchored position.
        SendTransformChanged(kChangeFromRect | kChangePosition);
        if (!Object::IsStillThere(this, instanceID, removals))
            return kDestroyed;
        result |= kPositionChanged;
    }

    // Moves the origin to the pivot: x 10, width 100 and pivot 0.25 put the pivot at 35, so the
    // cached x is -25.
    const Rectf cached(rect.x - position.x, rect.y - position.y, rect.width, rect.height);
    if (!Same(cached, m_CachedRect))
    {
        m_CachedRect = cached;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::DirtyRect()
{
    // kDestroyed shares no bit with kRectChanged, so a transform destroyed during the refresh
    // leaves here too, untouched.
    if ((UpdateCachedRect() & kRectChanged) == 0)
        return;
    if (DirtyRectRecurse(*this))
        SendDimensionsChange(*this);
}

bool RectTransform::DirtyRectRecurse(Transform& transform)
{
    // Receivers may re-parent: the count is read once, the entries at every step. They may
    // destroy any transform of the walk at once: each is found again by ID once something
    // left the ID map, and the walk of a destroyed branch ends there.
    const int instanceID = transform.GetInstanceID();
    uint64_t removals = Object::GetInstanceIDMapRemovals();
    const int count = transform.GetChildrenCount();
    for (int i = 0; i < count && i < transform.GetChildrenCount(); ++i)
    {
        Transform* child = &transform.GetChild(i);
        // Rect transforms below a plain Transform are laid out against an empty parent rectangle,
        // so this change can't affect them and the branch is skipped.
        if (!IsRectTransform(child))
            continue;
        // A child whose rectangle stayed hands its own children the same parent rectangle.
        const int changed = static_cast<RectTransform*>(child)->UpdateCachedRect();
        // The child is told after its own subtree, and only when the recursion reports that it
        // still exists.
        if ((changed & kRectChanged) != 0 && DirtyRectRecurse(*child))
            SendDimensionsChange(*child);
        if (!Object::IsStillThere(&transform, instanceID, removals)) [[unlikely]]
            return false;
        if (i >= transform.GetChildrenCount() || &transform.GetChild(i) != child) [[unlikely]]
            i = IndexToWalkNext(transform, child, i);
    }
    // Receivers run only for a rect child, and each is followed by the check.
    return true;
}

void RectTransform::OnTransformChanged(int mask)
{
    // A new parent means a new parent rectangle; the anchored position is kept and the local
    // position follows from it.
    if ((mask & kChangeParent) != 0)
    {
        DirtyRect();
        return;
    }
    // Goes on only for a position change that carries neither the sibling order bit nor the
    // layout's own bit.
    if ((mask & (kChangeSiblingOrder | kChangeFromRect | kChangePosition)) != kChangePosition)
        return;
    // A position set from outside the layout: the anchored position absorbs the move.
    const Vector3f expected = CalculateLocalPosition();
    // With an expected x of 10, an actual x of 25 and an anchored x of 3, the anchored x becomes
    // 18, and the next refresh arrives at 25 again.
    const Vector2f moved(m_AnchoredPosition.x + (m_LocalPosition.x - expected.x), m_AnchoredPosition.y + (m_LocalPosition.y - expected.y));
    if (NearlyEqual(moved, m_AnchoredPosition))
        return;
    m_AnchoredPosition = moved;
    DirtyRect();
}

// ---------------------------------------------------------------------------
// Properties

void RectTransform::SetPropertyIfChanged(Vector2f& property, const Vector2f& value)
{
    if (NearlyEqual(property, value))
        return;
    property = value;
    DirtyRect();
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetPropertyIfChanged(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetPropertyIfChanged(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetPropertyIfChanged(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetPropertyIfChanged(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetPropertyIfChanged(m_Pivot, value); }

// ---------------------------------------------------------------------------
// World space and corners

void RectTransform::GetWorldSpace(Vector3f& worldPosition, Rectf& rect)
{
    rect = GetRect();
    worldPosition = GetPosition();
}

void RectTransform::SetWorldSpace(const Vector3f& worldPosition, const Rectf& rect)
{
    if (UpdateCachedRect() == kDestroyed)
        return;
    // The width is the anchored span plus the size delta, so the missing width goes into the delta
    // one to one: from 100 to 130 adds 30.
    m_SizeDelta.x += rect.width - m_CachedRect.width;
    m_SizeDelta.y += rect.height - m_CachedRect.height;
    if (UpdateCachedRect() == kDestroyed)
        return;

    const Vector3f d = worldPosition - GetPosition();
    const Matrix4x4f m = GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The difference is a direction, so only the rotation and scale part of the matrix is applied,
    // without its translation.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    DirtyRect();
}

void RectTransform::GetLocalCorners(Vector3f corners[4])
{
    const Rectf& r = GetRect();
    // Clockwise from the lower left with y pointing up: lower left, upper left, upper right, lower
    // right.
    corners[0] = Vector3f(r.x, r.y, 0);
    corners[1] = Vector3f(r.x, r.y + r.height, 0);
    corners[2] = Vector3f(r.x + r.width, r.y + r.height, 0);
    corners[3] = Vector3f(r.x + r.width, r.y, 0);
}

void RectTransform::GetWorldCorners(Vector3f corners[4])
{
    GetLocalCorners(corners);
    for (int i = 0; i < 4; ++i)
        corners[i] = TransformPoint(corners[i]);
}

// ---------------------------------------------------------------------------
// Life cycle

void RectTransform::SendReapplyDrivenProperties()
{
    if (!IsManagerContextAvailable(kScriptingManagerSlot))
        return;
    GetPlayerScripting().InvokeStaticMethodWithObject(kEngineAssembly, kEngineNamespace, "RectTransform", "SendReapplyDrivenProperties", *this);
}

void RectTransform::Reset()
{
    Super::Reset();
    // Plain assignments: they recompute no rectangle and send no message, which is left to the
    // next DirtyRect.
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_AnchoredPosition = Vector2f(0, 0);
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultAnchor;
}

void RectTransform::SmartReset()
{
    GameObject* gameObject = GetGameObjectPtr();
    RectTransformSpriteInfo sprite = { false, Vector2f(0, 0), Vector2f(0, 0) };
    if (gameObject == nullptr || s_SpriteQuery == nullptr || !s_SpriteQuery(*gameObject, sprite))
        return;

    // A sprite renderer without a sprite gets a size of one unit; an object without a sprite
    // renderer has already left above with its values unchanged.
    if (!sprite.hasSprite)
    {
        SetSizeDelta(Vector2f(1, 1));
        return;
    }
    SetSizeDelta(sprite.size);
    if (sprite.size.x == 0 || sprite.size.y == 0)
        return;
    // The pivot is the share of the size that lies below the sprite's origin: size 2 by 1 with a
    // lower-left corner at (-1, -0.25) gives (0.5, 0.25). The test above keeps a zero size from
    // dividing.
    SetPivot(Vector2f(-sprite.boundsMin.x / sprite.size.x, -sprite.boundsMin.y / sprite.size.y));
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    DirtyRect();
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(Orlim::DeactivateOperation operation)
{
    // Broadcast only when this component alone is destroyed; other deactivations just have the
    // driven values applied again.
    if (operation == Orlim::kWillDestroySingleComponentDeactivate)
    {
        MessageData data;
        BroadcastMessageAny(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

void RegisterClass_RectTransform()
{
    RegisterInitializeClassCallback(RectTransform::GetClassIDStatic(), &RectTransform::RegisterClass, &RectTransform::InitializeClass,
                                    nullptr, &RectTransform::CleanupClass);
}
}

void RegisterClass_RectTransform() { UI::RegisterClass_RectTransform(); }
