/*
 * Stores a position, rotation and scale relative to a parent, links transforms into a tree and
 * derives world values by walking the parent chain. Most setters write the local values and then
 * notify: the walk down the subtree invalidates the cached world matrices and messages the game
 * objects that asked for it. The matrix getters refill those caches on demand. Some setters skip
 * the notification and leave either a pending bit or nothing at all. A quiet mark on a transform
 * vouches for its whole subtree, so whatever adds a valid cache, a pending bit or a child must
 * clear it up the chain.
 */
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Graphics/RectTransform.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Prefetch.h"

using Orlim::GameObject;

ORLIM_IMPLEMENT_OBJECT_CLASS(Transform, false)

namespace
{
    // An absolute tolerance, used both between the axes and against 1: a scale of (1.00005, 1, 1)
    // still counts as no scale.
    const float kUniformScaleEpsilon = 0.0001f;
    // One unit in the last place above the nearest float to pi / 180, and one below 180 / pi.
    const float kDegreesToRadians = 0.017453294f;
    const float kRadiansToDegrees = 57.295776f;
    const float kCompareSetterEpsilonSquared = Vector3f::epsilon * Vector3f::epsilon;
    // The bit CalculateSupportedMessages returns and SupportedMessagesDidChange tests; the two
    // must agree on it.
    const int kSupportsTransformChanged = 8;
    const int kMaxPathRecursion = 2000;

    // Counts the notification's calls out to game objects: a walk during which none was made
    // ran no code but its own, so what it saw of its subtree still holds when it ends.
    unsigned int s_ChangeDispatchCount = 0;

    // Inverts each axis on its own and gives 0 for a flattened one, so no infinity enters the
    // inverse transforms: (2, 0, 4) becomes (0.5, 0, 0.25). A coordinate along the flattened axis
    // then comes back as 0.
    Vector3f InverseSafe(const Vector3f& s)
    {
        return Vector3f(Abs(s.x) > Vector3f::epsilon ? 1.0f / s.x : 0.0f,
                        Abs(s.y) > Vector3f::epsilon ? 1.0f / s.y : 0.0f,
                        Abs(s.z) > Vector3f::epsilon ? 1.0f / s.z : 0.0f);
    }

    // Bits 1 and 2 accumulate; bit 4 is a parity, so two mirrorings cancel.
    int AccumulateTransformType(int accumulated, int type)
    {
        // Two mirrored non-uniform types, 6 and 6, give (6 | 6) & 3 = 2 and (6 ^ 6) & 4 = 0, so
        // the result is 2: non-uniform and no longer mirrored. The operation is symmetric, so
        // walks may accumulate from either end of the chain.
        return ((accumulated | type) & (kScaleUniform | kScaleNonUniform)) | ((accumulated ^ type) & kScaleOddNegative);
    }

    // Non-uniform outranks uniform, so at most one of the two bits is left: 3 becomes 2, and 7
    // becomes 6 with the mirror bit kept.
    TransformType ReduceTransformType(int type)
    {
        if (type & kScaleNonUniform)
            type &= ~kScaleUniform;
        return static_cast<TransformType>(type);
    }

    // Precondition: q has a non-zero length, as it is divided by it. The rotation methods apply
    // this after each product, so that rounding does not build up over many small turns.
    Quaternionf NormalizeByLength(const Quaternionf& q) { return q / Magnitude(q); }

    void SetTranslationZero(Matrix4x4f& m)
    {
        // Elements 12 to 14 are the translation column of the column-major matrix.
        m[12] = 0.0f;
        m[13] = 0.0f;
        m[14] = 0.0f;
    }

    MessageData NoMessageData() { return MessageData(); }

    // The transform unless a receiver destroyed it since the map's removal count was taken.
    Transform* StillThere(Transform* transform, int instanceID, uint64_t removals)
    {
        // The pointer may already dangle here, so the answer rests on the ID and removal count
        // taken before the messages. Null stays null, which SendToGameObject accepts.
        return transform != nullptr && Object::IsStillThere(transform, instanceID, removals) ? transform : nullptr;
    }

    void SendToGameObject(Transform* transform, const MessageIdentifier& message)
    {
        if (transform == nullptr)
            return;
        if (GameObject* gameObject = transform->GetGameObjectPtr())
        {
            MessageData data;
            gameObject->SendMessageAny(message, data);
        }
    }

    // The last entry first: children are mostly removed in reverse order.
    void EraseChildEntry(Transform::TransformComList& children, const Transform* child)
    {
        if (children.empty())
            return;
        if (children.back() == child)
        {
            children.pop_back();
            return;
        }
        // Removes the first match and stops; a child that is not listed leaves the list as it is.
        for (Transform::iterator it = children.begin(); it != children.end(); ++it)
        {
            if (*it == child)
            {
                children.erase(it);
                return;
            }
        }
    }

    // Rounds values that sit within 0.00001 of a whole number to it and leaves the rest alone:
    // 2.999999 becomes 3, 0.5 stays 0.5. It works on the absolute value and puts the sign back at
    // the end, so negative numbers round the same way.
    float MakeNiceComponent(float c)
    {
        const float a = Abs(c);
        int exponent = 0;
        std::frexp(a, &exponent);
        // frexp gives a mantissa in [0.5, 1): the unbiased exponent is one less.
        const int unbiased = a == 0.0f ? -127 : exponent - 1;
        // From 2 to the power 24 upward a float has no fraction bits, so there is nothing to
        // round.
        if (unbiased > 23)
            return c;
        // Magnitudes below 2 to the power -23 become a plain zero. Zero itself comes this way too,
        // through the exponent of -127 given to it above, and so loses a negative sign.
        if (unbiased < -23)
            return 0.0f;
        const float whole = std::trunc(a);
        const float fraction = a - whole;
        float nice = a;
        if (fraction < 0.00001f)
            nice = whole;
        else if (fraction > 0.99999f)
            nice = whole + 1.0f;
        return c < 0.0f ? -nice : nice;
    }
}

// Derives the scale class that lets the matrix code skip work. (2, 2, 2) is uniform, (1, 1, -1) is
// non-uniform and mirrored because the product is negative, and (-1, -1, 1) is non-uniform without
// the mirror bit because two mirrorings make a rotation. A scale of all zeros counts as uniform.
TransformType ClassifyTransformScale(const Vector3f& s)
{
    if (Abs(s.x - s.y) <= kUniformScaleEpsilon && Abs(s.y - s.z) <= kUniformScaleEpsilon)
    {
        if (Abs(s.x - 1.0f) <= kUniformScaleEpsilon)
            return kScaleNone;
        // A uniform mirroring is reported as non-uniform, never as uniform and odd.
        return s.x < 0.0f ? static_cast<TransformType>(kScaleNonUniform | kScaleOddNegative) : kScaleUniform;
    }
    return s.x * s.y * s.z < 0.0f ? static_cast<TransformType>(kScaleNonUniform | kScaleOddNegative) : kScaleNonUniform;
}

// Gives the type of a world matrix from the parent's world type and the local type. A mirrored
// parent, 6, with a uniform child, 1, accumulates to 7 and reduces to 6.
TransformType CombineTransformTypes(TransformType parentCombined, TransformType local)
{
    return ReduceTransformType(AccumulateTransformType(parentCombined, local));
}

// ---------------------------------------------------------------------------
// Life cycle

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Father(nullptr)
    , m_WorldTypeCache(0)
    , m_WorldCacheValid(false)
    , m_HasChanged(true)
    , m_PendingChangeMask(kChangePosition | kChangeRotation | kChangeScale)
    , m_TransformType(kScaleNone)
    , m_WantsChangeMessage(false)
    , m_QuietSubtree(false)
    , m_Children(label)
{
    // A view of all the entries, emptied: its capacity stays that of the view.
    m_Children.assign_external(m_InlineChildren, m_InlineChildren + kInlineChildCount);
    // The first kInlineChildCount children thus live inside the transform itself. The notification
    // walk compares begin() with m_InlineChildren to learn whether a list has moved to a block of
    // its own.
    m_Children.clear();
}

Transform::~Transform() { ThreadedCleanup(); }

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f::zero;
    m_LocalScale = Vector3f::one;
    // The type has to follow the scale before the notification, since a receiver may ask for the
    // matrix at once. Without a game object no notification goes out, which is why the cache flag
    // is also cleared by hand.
    RecalculateTransformType();
    m_WorldCacheValid = false;
    m_HasChanged = true;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kChangeScale | kChangeRotation | kChangePosition);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode != kDefaultAwakeFromLoad)
        return;
    // Loading wrote the local values without the setters, so the caches of the whole subtree are
    // dropped and the scale type is derived anew before any receiver runs.
    SetCacheDirty();
    RecalculateTransformType();
    SendTransformChanged(kChangeFromRect | kChangeScale | kChangeRotation | kChangePosition);
}

// Repairs values first and links second. The parent loop has to be cut before anything walks the
// hierarchy, then the parent's list is completed, and last the own child list is cleaned. Where a
// father pointer and a child list disagree, the father pointer decides.
void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    float* values[] = { &m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                        &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z,
                        &m_LocalScale.x, &m_LocalScale.y, &m_LocalScale.z };
    // Bad components must go before the normalisation below, because one NaN would spread through
    // the length to the other three components of the rotation.
    for (float* value : values)
        if (!IsFinite(*value))
            *value = 0.0f;
    m_LocalRotation = NormalizeSafe(m_LocalRotation);
    ForgetQuietSubtree();

    // A damaged file may make a transform its own ancestor; every walk of the hierarchy
    // would then run in circles. The loop is cut at the first of its transforms checked.
    if (IsOnParentLoop())
    {
        ErrorStringWithInstanceID("CheckConsistency: Transform is its own ancestor; detached from its parent", GetInstanceID());
        SetParentInternal(nullptr);
    }

    // The parent does not list this transform although it is the father, so the entry is added at
    // the end of its children.
    if (m_Father != nullptr && m_Father->Find(this) == m_Father->end())
    {
        m_Father->ForgetQuietSubtree();
        m_Father->m_Children.push_back(this);
    }

    // An erase moves the next entry into place i, so the index advances only past an entry that
    // was kept.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorStringWithInstanceID("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ErrorStringWithInstanceID("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        bool removed = false;
        // Keeps the first entry of a child and removes the later ones: the list A, B, A becomes A,
        // B.
        for (size_t j = i + 1; j < m_Children.size();)
        {
            if (m_Children[j] == child)
            {
                m_Children.erase(m_Children.begin() + j);
                removed = true;
            }
            else
                ++j;
        }
        if (removed)
            ErrorStringWithInstanceID("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent", child->GetInstanceID());
        ++i;
    }
}

// Tells whether this transform is itself a member of a loop, not merely whether one lies above it.
// With A under B, B under C and C under B, the answer is false for A and true for B and C, so
// detaching happens inside the loop and A keeps its parent.
bool Transform::IsOnParentLoop() const
{
    // Two walkers up the parent chain meet only inside a loop.
    const Transform* slow = this;
    const Transform* fast = this;
    while (fast != nullptr && fast->m_Father != nullptr)
    {
        slow = slow->m_Father;
        fast = fast->m_Father->m_Father;
        if (slow == fast)
        {
            // Both walkers stand on some member of the loop here. One full round from it either
            // passes this transform or proves that it hangs outside.
            const Transform* member = slow;
            do
            {
                if (member == this)
                    return true;
                member = member->m_Father;
            } while (member != slow);
            return false;
        }
    }
    return false;
}

int Transform::CalculateSupportedMessages()
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->WillHandleMessage(kTransformChanged) ? kSupportsTransformChanged : 0;
}

// Caches the answer in a flag, so the notification walk need not read the game object of each
// transform. A transform that starts to want messages must be reached again, so the quiet marks
// above it go; one that stops wanting them can leave the marks alone.
void Transform::SupportedMessagesDidChange(int mask)
{
    m_WantsChangeMessage = (mask & kSupportsTransformChanged) != 0;
    if (m_WantsChangeMessage)
        ForgetQuietSubtree();
}

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kDontAnimate);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kDontAnimate);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kDontAnimate);
    CompleteTransformTransfer(transfer);
}

template<class TransferFunction>
void Transform::CompleteTransformTransfer(TransferFunction& transfer)
{
    if (transfer.IsReading())
    {
        // The type is not stored with the object; it follows from the scale that was just read.
        RecalculateTransformType();
        // Before the links are replaced: the old parent chain is reached through them.
        ForgetQuietSubtree();
    }
    // With this flag the hierarchy stays as it is and just the values have been transferred.
    if ((transfer.GetFlags() & kIgnoreGameObjectComponentLinks) != 0)
        return;
    transfer.Transfer(m_Children, "m_Children", kHideInEditorMask | kStrongPPtrMask | kIgnoreWithInspectorUndoMask);
    transfer.Transfer(m_Father, "m_Father", kHideInEditorMask | kIgnoreWithInspectorUndoMask);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Transform)
// The rect transform's Transfer starts with this one.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Transform)

// ---------------------------------------------------------------------------
// Hierarchy

bool Transform::SetParent(Transform* newParent, SetParentOption options)
{
    // Nothing to do counts as success, and no message is sent for it.
    if (newParent == m_Father)
        return true;

    GameObject* gameObject = GetGameObjectPtr();
    GameObject* newParentObject = newParent != nullptr ? newParent->GetGameObjectPtr() : nullptr;
    GameObject* oldParentObject = m_Father != nullptr ? m_Father->GetGameObjectPtr() : nullptr;
    // A hierarchy that is being destroyed refuses the move without a log entry, whereas the
    // activation case below reports an error.
    if ((gameObject != nullptr && gameObject->IsDestroying()) || (newParentObject != nullptr && newParentObject->IsDestroying()))
        return false;
    if ((oldParentObject != nullptr && oldParentObject->IsActivating()) || (newParentObject != nullptr && newParentObject->IsActivating()))
    {
        ErrorStringWithInstanceID("Cannot change GameObject hierarchy while activating or deactivating the parent.", GetInstanceID());
        return false;
    }
    // Moving below itself or a descendant would close a loop, and the upward walks would not end.
    // A null new parent passes this test and makes the transform a root.
    if (IsChildOrSameTransform(newParent, this))
        return false;

    const bool sendMessages = (options & kSuppressMessages) == 0;
    const bool keepWorldPose = (options & kKeepWorldPose) != 0;
    // Receivers may destroy any of the three at once: each is found again by its ID. The old
    // parent is read after the first messages, which may have moved this transform.
    const int instanceID = GetInstanceID();
    const int newParentID = newParent != nullptr ? newParent->GetInstanceID() : 0;
    const uint64_t removals = Object::GetInstanceIDMapRemovals();
    // False from the first call means that a receiver destroyed this transform, so no member may
    // be read after it. The new parent must also still exist before it is linked.
    if (sendMessages && (!SendBeforeParentingChanged() || StillThere(newParent, newParentID, removals) != newParent))
        return false;
    // A receiver may have moved this transform above the new parent since.
    if (sendMessages && IsChildOrSameTransform(newParent, this))
        return false;

    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorldPose)
    {
        // Taken after the receivers have run, so that their changes count, and before the links
        // change, because each of these getters walks up through m_Father.
        worldPosition = GetPosition();
        worldRotation = GetRotation();
        worldRotationAndScale = GetWorldRotationAndScale();
    }
    // Only the class itself keeps its world rectangle; further subclasses do their own.
    UI::RectTransform* rectTransform = GetClassID() == UI::RectTransform::GetClassIDStatic() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectWorldPosition;
    Rectf worldRect;
    if (rectTransform != nullptr)
        rectTransform->GetWorldSpace(rectWorldPosition, worldRect);

    Transform* oldParent = m_Father;
    if (oldParent != nullptr)
        EraseChildEntry(oldParent->m_Children, this);
    if (newParent != nullptr)
    {
        // The arriving subtree may hold valid caches or pending changes, so the new parent and the
        // marked transforms above it no longer count as quiet.
        newParent->ForgetQuietSubtree();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;

    if (sendMessages)
    {
        const int oldParentID = oldParent != nullptr ? oldParent->GetInstanceID() : 0;
        const uint64_t removalsBeforeChange = Object::GetInstanceIDMapRemovals();
        if (keepWorldPose)
        {
            // The rotation must be in place first: the scale is then solved against the new parent
            // and this local rotation. The Safe variant also normalises the rotation it stores.
            SetPositionAndRotationSafeWithoutNotification(worldPosition, worldRotation);
            SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
            if (rectTransform != nullptr)
            {
                rectTransform->SetWorldSpace(rectWorldPosition, worldRect);
                // SetWorldSpace can run receivers that destroy this transform. The links were
                // already changed, so the result is still true.
                if (StillThere(this, instanceID, removalsBeforeChange) == nullptr)
                    return true;
            }
            SendTransformChanged(kChangeParent);
        }
        else
            SendTransformChanged(kChangeParent | kChangeScale | kChangeRotation | kChangePosition);
        // Both parents are looked up again, since the notification just before may have destroyed
        // either of them; a null one is skipped.
        SendToGameObject(StillThere(oldParent, oldParentID, removalsBeforeChange), kTransformChildrenChanged);
        SendToGameObject(StillThere(newParent, newParentID, removalsBeforeChange), kTransformChildrenChanged);
        // The change is made; a receiver may have destroyed this transform since.
        if (StillThere(this, instanceID, removalsBeforeChange) == nullptr)
            return true;
    }

    // With kSuppressMessages this is the step that drops the cached world matrices of the moved
    // subtree, which still belong to the old parent.
    SetCacheDirty();
    return true;
}

// Changes the links on both sides and nothing else: no loop test, no messages, no cache
// invalidation. A caller has to rule out loops itself and drop the caches where they matter.
void Transform::SetParentInternal(Transform* newParent)
{
    if (newParent == m_Father)
        return;
    if (m_Father != nullptr)
        EraseChildEntry(m_Father->m_Children, this);
    if (newParent != nullptr)
    {
        newParent->ForgetQuietSubtree();
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;
}

// Takes this transform out of its parent's child list, with messages before and after if there is
// a game object to send them. m_Father keeps its value here.
void Transform::RemoveFromParent(bool sendMessages)
{
    Transform* parent = m_Father;
    if (parent == nullptr)
        return;
    const bool notify = sendMessages && GetGameObjectPtr() != nullptr;
    if (notify)
    {
        // A receiver may destroy this transform, or move it: the parent it leaves is read after.
        if (!SendBeforeParentingChanged())
            return;
        parent = m_Father;
        if (parent == nullptr)
            return;
    }
    EraseChildEntry(parent->m_Children, this);
    if (notify)
    {
        // The parent's ID and the removal count are read before the notification, after which the
        // pointer alone proves nothing.
        const int parentID = parent->GetInstanceID();
        const uint64_t removals = Object::GetInstanceIDMapRemovals();
        SendTransformChanged(kChangeParent);
        SendToGameObject(StillThere(parent, parentID, removals), kTransformChildrenChanged);
    }
}

// Announces a coming change of parent to this transform first and then depth-first to its
// descendants. Returns false if a receiver destroyed this transform, in which case the caller must
// leave at once.
bool Transform::SendBeforeParentingChanged()
{
    const int instanceID = GetInstanceID();
    uint64_t removals = Object::GetInstanceIDMapRemovals();
    SendToGameObject(this, kBeforeTransformParentChanged);
    for (size_t i = 0;; ++i)
    {
        // This test has to come before m_Children is touched, as the list is gone together with
        // the transform. It runs after the own message and after each child.
        if (!Object::IsStillThere(this, instanceID, removals))
            return false;
        if (i >= m_Children.size())
            return true;
        // The child's result can be ignored: it speaks of the child alone, and the next pass tests
        // this transform again.
        if (Transform* child = m_Children[i])
            child->SendBeforeParentingChanged();
    }
}

// Moves this transform to the given place among its siblings by erasing and inserting. With A, B,
// C, D, moving A to 2 leaves B, C, D and then gives B, C, A, D, so the index is the final
// position.
void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    const size_t count = siblings.size();
    // Compared unsigned: a negative index counts as past the end.
    const size_t requested = static_cast<unsigned int>(index);
    if (requested < count && siblings[requested] == this)
        return;
    // An index of -1 turns into 4294967295 as unsigned and is cut to the last place.
    size_t target = count == 0 ? 0 : std::min(requested, count - 1);

    iterator current = m_Father->Find(this);
    if (current != siblings.end())
        siblings.erase(current);
    target = std::min(target, siblings.size());
    siblings.insert(siblings.begin() + target, ImmediatePtr<Transform>(this));

    if (notify)
        SendTransformChanged(kChangeSiblingOrder);
}

// Places this transform directly behind a sibling, or first if null is passed. With A, B, C,
// moving A after B gives B, A, C. The call does nothing if the given transform is this one or lies
// below it, or if there are no siblings to pass.
void Transform::MoveAfter(const Transform* sibling)
{
    if (sibling == nullptr)
    {
        SetSiblingIndexInternal(0, true);
        return;
    }
    if (IsChildOrSameTransform(sibling, this) || m_Father == nullptr || m_Father->m_Children.size() < 2)
        return;

    TransformComList& siblings = m_Father->m_Children;
    iterator current = m_Father->Find(this);
    if (current != siblings.end())
        siblings.erase(current);
    // Searched after the erase, because removing an entry shifts those behind it and would leave
    // an earlier iterator wrong. A transform that is not a sibling makes this one the last.
    iterator after = m_Father->Find(sibling);
    if (after == siblings.end())
        siblings.push_back(this);
    else
        siblings.insert(after + 1, ImmediatePtr<Transform>(this));
    SendTransformChanged(kChangeSiblingOrder);
}

// Gives the index among the siblings and 0 for a root. If the parent does not list this transform,
// the result is the number of siblings, one past the last valid index.
int Transform::GetOrder() const
{
    if (m_Father == nullptr)
        return 0;
    const TransformComList& siblings = m_Father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == this)
            return static_cast<int>(i);
    return static_cast<int>(siblings.size());
}

Transform* Transform::FindPreviousSibling() const
{
    if (m_Father == nullptr)
        return nullptr;
    const TransformComList& siblings = m_Father->m_Children;
    // Starts at 1, so the first child finds no match and gets null, as does a transform without a
    // parent.
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i] == this)
            return siblings[i - 1];
    return nullptr;
}

Transform::iterator Transform::Find(const Transform* child)
{
    return std::find(m_Children.begin(), m_Children.end(), child);
}

// Removes the first entry of the child and leaves the child's own father pointer untouched; a
// caller that wants both sides cut must clear it itself.
void Transform::ClearChild(const Transform* child)
{
    iterator it = Find(child);
    if (it != m_Children.end())
        m_Children.erase(it);
}

void Transform::ClearChildrenParentPointer()
{
    // The children no longer reach this transform when they change.
    ForgetQuietSubtree();
    // Children that already belong to another parent keep it. The list itself is not emptied.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            if (child->m_Father == this)
                child->m_Father = nullptr;
}

Transform* Transform::GetRoot()
{
    Transform* root = this;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    return root;
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    // A handler may destroy this transform with its game object at once: the walk ends there.
    const int instanceID = GetInstanceID();
    uint64_t removals = Object::GetInstanceIDMapRemovals();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    // The liveness test stands first in the condition because the list dies with the transform.
    // The size is read at each step, so a child appended by a handler is still visited.
    for (size_t i = 0; Object::IsStillThere(this, instanceID, removals) && i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->BroadcastMessageAny(message, data);
}

// The scale type is copied along with the scale it was derived from. Caches, pending bits and
// receivers are not told, so that is left to the caller.
void Transform::CopyTRSNoNotification(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    m_TransformType = source.m_TransformType;
}

// Counts the ancestors: 0 for a root, 1 for its child.
int GetTransformDepth(const Transform& transform)
{
    int depth = 0;
    for (const Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    return depth;
}

// Walks upward from the first argument, so the cost follows the depth and not the size of the
// subtree. A transform counts as inside itself; null on either side gives false.
bool IsChildOrSameTransform(const Transform* transform, const Transform* ancestor)
{
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
        if (t == ancestor)
            return true;
    return false;
}

bool IsChildOrSameTransform(const Transform& transform, const Transform& ancestor)
{
    return IsChildOrSameTransform(&transform, &ancestor);
}

// ---------------------------------------------------------------------------
// Notification and cache

void Transform::SendTransformChangedToSubtree(int mask)
{
    // Walks this subtree depth-first: invalidates the cached matrix, messages the game object,
    // then enters each child with the same mask. If the walk calls out to no one and finds each
    // child quiet, it ends by marking this transform quiet, and such a mark lets later walks leave
    // the subtree out. The counter is compared at the end to learn whether any foreign code ran in
    // between.
    const unsigned int dispatchedBefore = s_ChangeDispatchCount;

    // Bits left by the setters that do not notify are delivered together with this change. They
    // are cleared before any receiver runs, so a bit set by a receiver survives for the next
    // notification.
    mask |= m_PendingChangeMask;
    m_PendingChangeMask = 0;
    m_WorldCacheValid = false;
    m_HasChanged = true;

    // Most transforms of a subtree want no message: their game object is not read.
    const bool parentNotificationDue = (mask & kChangeParent) != 0 || (m_WantsChangeMessage && (mask & kChangeSiblingOrder) != 0);
    // A null game object here means that there is no one to tell, or that none exists; the
    // invalidation above has happened in either case.
    GameObject* gameObject = m_WantsChangeMessage || parentNotificationDue ? GetGameObjectPtr() : nullptr;
    // A receiver anywhere below may destroy this transform with its game object at once: the
    // walk of this branch then ends without touching it again. Only a dispatch runs receivers.
    const int instanceID = GetInstanceID();
    uint64_t removals = Object::GetInstanceIDMapRemovals();
    if (gameObject != nullptr)
    {
        // Counted before the calls, so that a caller further up sees that receivers ran even if
        // this transform does not survive them.
        ++s_ChangeDispatchCount;
        if (m_WantsChangeMessage)
        {
            MessageData data;
            data.SetInt(mask);
            gameObject->SendMessageAny(kTransformChanged, data);
            if (!Object::IsStillThere(this, instanceID, removals))
                return;
        }
        if (parentNotificationDue)
        {
            gameObject->TransformParentHasChanged();
            if (!Object::IsStillThere(this, instanceID, removals))
                return;
            MessageData none = NoMessageData();
            gameObject->SendMessageAny(kTransformParentChanged, none);
            if (!Object::IsStillThere(this, instanceID, removals))
                return;
        }
    }

    // The children lie anywhere on the heap: ask for all of them before the first
    // one's subtree is walked, the flags' line and the line of the child's own first
    // children with it.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
        {
            PrefetchLine(&child->m_WorldCacheValid);
            PrefetchLine(&child->m_InlineChildren[kInlineChildCount - 1]);
        }
    // A level further: the children's lines were mostly asked for by the parent, so their
    // own children can be asked for now, each level arriving while the one above is walked.
    // A quiet child is not entered; a child with a children block of its own has the block
    // asked for instead.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (const Transform* child = m_Children[i])
        {
            if (child->IsQuietSubtree() || child->m_Children.empty())
                continue;
            if (child->m_Children.begin() != child->m_InlineChildren)
            {
                PrefetchLine(child->m_Children.begin());
                continue;
            }
            for (const ImmediatePtr<Transform>* entry = child->m_Children.begin(); entry != child->m_Children.end(); ++entry)
                if (const Transform* grandchild = *entry)
                {
                    PrefetchLine(&grandchild->m_WorldCacheValid);
                    PrefetchLine(&grandchild->m_InlineChildren[kInlineChildCount - 1]);
                }
        }
    // Receivers may re-parent: the count is re-read at every step.
    bool quiet = true;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        const unsigned int dispatchedBeforeChild = s_ChangeDispatchCount;
        // A turned or scaled parent also moves its children, so a rotation of this transform
        // reaches them as rotation and position.
        child->SendTransformChanged(mask | kChangePosition);
        if (s_ChangeDispatchCount == dispatchedBeforeChild)
        {
            // A child that does not lead back here would not clear this mark when it changes.
            quiet = quiet && child->IsQuietSubtree() && child->m_Father == this;
            continue;
        }
        // Receivers ran below: the child, destroyed, is not read again.
        if (!Object::IsStillThere(this, instanceID, removals))
            return;
        quiet = false;
        // The child kept its place, so the loop goes on to the next index.
        if (i < m_Children.size() && m_Children[i] == child)
            continue;
        // The child left the list or moved on in it: the one now in its place is walked
        // next. Moved ahead of its place, it left the walked ones where they were.
        const TransformComList::iterator moved = std::find(m_Children.begin(), m_Children.end(), child);
        // Children A, B, C with B leaving at i = 1 become A, C: i drops to 0, the loop raises it
        // to 1 and C is walked. If B moved to the front, giving B, A, C, i stays 1 and C at 2 is
        // next. At i = 0 the unsigned index wraps and the increment brings it back to 0.
        if (moved == m_Children.end() || size_t(moved - m_Children.begin()) > i)
            --i;
    }
    // Code called out to may have changed anything, the children already walked included.
    if (quiet && s_ChangeDispatchCount == dispatchedBefore && IsQuietlyChanged())
        m_QuietSubtree.store(true, std::memory_order_relaxed);
    else
        ForgetQuietSubtree();
}

// Const because the matrix getters fill caches and have to clear marks as well. The relaxed store
// carries the mark alone and orders no other memory.
void Transform::ForgetQuietAncestors() const
{
    // Marks cover whole subtrees: above the first unmarked transform none is marked.
    for (const Transform* t = this; t != nullptr && t->IsQuietSubtree(); t = t->m_Father)
        t->m_QuietSubtree.store(false, std::memory_order_relaxed);
}

// Drops the world caches of the whole subtree without messaging anyone and without touching the
// pending bits.
void Transform::SetCacheDirty()
{
    m_WorldCacheValid = false;
    m_HasChanged = true;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SetCacheDirty();
}

// Delivers what the comparing setters without notification left in m_PendingChangeMask. It
// descends until it meets a transform with pending bits and notifies from there, so many writes to
// one transform cost a single walk.
void Transform::SendTransformChangedToModifiedTransforms()
{
    if (m_PendingChangeMask != 0)
    {
        // The notification covers the whole subtree.
        SendTransformChanged(m_PendingChangeMask);
        return;
    }
    // Nothing is pending anywhere below.
    if (IsQuietSubtree())
        return;
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i])
            child->SendTransformChangedToModifiedTransforms();
}

// Has to follow each write to m_LocalScale: the matrix and inverse code leaves the scale out for
// kScaleNone, so a stale type would lose a new scale.
void Transform::RecalculateTransformType()
{
    m_TransformType = ClassifyTransformScale(m_LocalScale);
}

// ---------------------------------------------------------------------------
// Local values

Vector3f Transform::GetLocalEulerAngles() const
{
    // Normalised first because the conversion to angles expects a unit quaternion.
    return QuaternionToEuler(NormalizeSafe(m_LocalRotation)) * kRadiansToDegrees;
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    // Writing the same value again stops here and spares the walk over the subtree.
    if (position == m_LocalPosition)
        return;
    m_LocalPosition = position;
    SendTransformChanged(kChangePosition);
}

// Notifies even if the rotation is the one already stored. The Rotate methods use it, as their
// result is a fresh product that would rarely compare equal.
void Transform::SetLocalRotationWithoutCompare(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    SendTransformChanged(kChangeRotation);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (rotation == m_LocalRotation)
        return;
    SetLocalRotationWithoutCompare(rotation);
}

void Transform::SetLocalRotationSafe(const Quaternionf& rotation)
{
    SetLocalRotation(NormalizeSafe(rotation));
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees)
{
    SetLocalRotationSafe(EulerToQuaternion(degrees * kDegreesToRadians));
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (scale == m_LocalScale)
        return;
    m_LocalScale = scale;
    // Derived before the notification, since receivers may build the matrix from the new scale at
    // once.
    RecalculateTransformType();
    SendTransformChanged(kChangeScale | kChangeRotation | kChangePosition);
}

// Stores both values as given, without comparing or normalising, and sends one notification for
// the pair.
void Transform::SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    m_LocalPosition = position;
    m_LocalRotation = rotation;
    SendTransformChanged(kChangePosition | kChangeRotation);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Normalised before the comparison, so that a rotation differing from the stored one just in
    // length does not count as a change.
    const Quaternionf normalized = NormalizeSafe(rotation);
    const bool scaleChanged = !(scale == m_LocalScale);
    if (position == m_LocalPosition && normalized == m_LocalRotation && !scaleChanged)
        return;
    m_LocalPosition = position;
    m_LocalRotation = normalized;
    m_LocalScale = scale;
    RecalculateTransformType();
    SendTransformChanged(scaleChanged ? (kChangeScale | kChangeRotation | kChangePosition) : (kChangeRotation | kChangePosition));
}

// Ignores moves no longer than the epsilon. Larger ones are stored with a pending bit, and the
// cached world matrices keep their old content until SendTransformChangedToModifiedTransforms
// delivers it. The quiet marks must go as well, or that walk would stop above this transform.
void Transform::SetLocalPositionOnCompareWithoutNotification(const Vector3f& position)
{
    if (SqrMagnitude(position - m_LocalPosition) <= kCompareSetterEpsilonSquared)
        return;
    m_LocalPosition = position;
    m_PendingChangeMask |= kChangePosition;
    ForgetQuietSubtree();
}

void Transform::SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation)
{
    // q and -q are one orientation.
    if (SqrMagnitude(rotation - m_LocalRotation) <= kCompareSetterEpsilonSquared || SqrMagnitude(rotation + m_LocalRotation) <= kCompareSetterEpsilonSquared)
        return;
    m_LocalRotation = rotation;
    m_PendingChangeMask |= kChangeRotation;
    ForgetQuietSubtree();
}

void Transform::SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale)
{
    if (SqrMagnitude(scale - m_LocalScale) <= kCompareSetterEpsilonSquared)
        return;
    m_LocalScale = scale;
    m_PendingChangeMask |= kChangeScale;
    ForgetQuietSubtree();
    RecalculateTransformType();
}

// Drops just the own cached matrix. Descendants keep theirs and no pending bit is left behind, so
// the caller has to notify or invalidate the subtree itself.
void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale)
{
    m_LocalScale = scale;
    RecalculateTransformType();
    m_WorldCacheValid = false;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation)
{
    m_LocalRotation = rotation;
    m_WorldCacheValid = false;
}

// ---------------------------------------------------------------------------
// World values. Positions and rotations walk the chain with quaternions only.

Vector3f Transform::GetPosition() const
{
    // Each ancestor scales, rotates and then shifts the point. A local (1, 0, 0) under an
    // unrotated parent with scale 2 at (5, 0, 0) gives (7, 0, 0). The matrix cache is not
    // consulted, so the result is current even while changes are still pending.
    Vector3f position = m_LocalPosition;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, position)) + a->m_LocalPosition;
    return position;
}

// Multiplies the rotations from this transform up to the root, ancestors on the left. Scales take
// no part, so a mirrored ancestor does not show in the result.
Quaternionf Transform::GetRotation() const
{
    Quaternionf rotation = m_LocalRotation;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
        rotation = a->m_LocalRotation * rotation;
    return rotation;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    GetPositionAndRotationWithTransformType(position, rotation);
}

// Yields in one walk what GetPosition and GetRotation need two for, and accumulates the scale type
// on the way. The type is reduced at the end, when the bits of all levels are in.
int Transform::GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation) const
{
    position = m_LocalPosition;
    rotation = m_LocalRotation;
    int type = m_TransformType;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        position = RotateVectorByQuat(a->m_LocalRotation, Scale(a->m_LocalScale, position)) + a->m_LocalPosition;
        rotation = a->m_LocalRotation * rotation;
        type = AccumulateTransformType(type, a->m_TransformType);
    }
    return ReduceTransformType(type);
}

// Multiplies full matrices up the chain, so the skew that arises from a rotated child under a
// non-uniformly scaled parent is kept.
Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f rotation;
    QuaternionToMatrix(m_LocalRotation, rotation);
    Matrix3x3f scale;
    scale.SetScale(m_LocalScale);
    Matrix3x3f result = rotation * scale;
    if (m_Father != nullptr)
        result = m_Father->GetWorldRotationAndScale() * result;
    return result;
}

// Removes the world rotation from the combined matrix and leaves the scale. Off-diagonal elements
// remain where the chain produces a skew.
Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

// Reads the diagonal alone, which is exact as long as the chain has no skew; any skew is lost.
Vector3f Transform::GetWorldScaleLossy() const
{
    const Matrix3x3f m = GetWorldScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

// Converts into the parent's space and writes the field directly: no comparison, no notification,
// no cache invalidation.
void Transform::StoreLocalPositionFromWorld(const Vector3f& position)
{
    m_LocalPosition = m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position;
}

void Transform::StoreLocalRotationFromWorld(const Quaternionf& rotation)
{
    m_LocalRotation = m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
}

void Transform::SetPosition(const Vector3f& position)
{
    const Vector3f local = m_Father != nullptr ? m_Father->InverseTransformPoint(position) : position;
    // Going through the local setter adds the comparison and the notification.
    SetLocalPosition(local);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& localOffset)
{
    SetPosition(TransformPointWithLocalOffset(point, localOffset));
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    // The conjugate serves as the inverse, which holds for unit quaternions; an ancestor rotation
    // of another length would scale the result.
    const Quaternionf local = m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    SetLocalRotation(local);
}

void Transform::SetRotationSafe(const Quaternionf& rotation)
{
    // Normalising after the conversion also removes rounding picked up from the parent chain.
    const Quaternionf local = m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * rotation : rotation;
    SetLocalRotation(NormalizeSafe(local));
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    StoreLocalPositionFromWorld(position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    StoreLocalRotationFromWorld(rotation);
}

// Shared by the four public variants. Both conversions depend on the parent alone, so neither
// disturbs the other, and the pair costs one notification at most.
void Transform::SetPositionAndRotationInternal(const Vector3f& position, const Quaternionf& rotation, bool normalizeSafely, bool notify)
{
    StoreLocalPositionFromWorld(position);
    StoreLocalRotationFromWorld(rotation);
    if (normalizeSafely)
        m_LocalRotation = NormalizeSafe(m_LocalRotation);
    if (notify)
        SendTransformChanged(kChangePosition | kChangeRotation);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationInternal(position, rotation, false, false);
}

void Transform::SetPositionAndRotationSafeWithoutNotification(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationInternal(position, rotation, true, false);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationInternal(position, rotation, false, true);
}

void Transform::SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation)
{
    SetPositionAndRotationInternal(position, rotation, true, true);
}

void Transform::SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale)
{
    // With the own scale set to one, the matrix read next holds the parent chain and the local
    // rotation, and its inverse times the target leaves the wanted scale. Under an unrotated
    // parent of scale 2, a target of 6 gives 0.5 * 6 = 3. The local rotation must therefore be
    // final before this call.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    inverse.Invert();
    // Only the diagonal can be stored: a skew is dropped.
    const Matrix3x3f local = inverse * worldRotationAndScale;
    m_LocalScale = Vector3f(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));
    RecalculateTransformType();
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale)
{
    SetWorldRotationAndScaleWithoutNotification(worldRotationAndScale);
    SendTransformChanged(kChangeScale | kChangeRotation | kChangePosition);
}

// ---------------------------------------------------------------------------
// Matrices

int Transform::CalculateLocalTransformMatrix(Matrix4x4f& out) const
{
    // Leaving the scale out is cheaper, and the type allows it while all three axes are within the
    // tolerance of 1.
    if (m_TransformType == kScaleNone)
        out.SetTR(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_TransformType;
}

// Returns the world matrix and its scale type, refilling caches where needed. It collects this
// transform and its stale ancestors up to the first valid cache, then multiplies downward, so each
// ancestor passed is cached as well and siblings find it ready.
int Transform::CalculateTransformMatrix(Matrix4x4f& out) const
{
    if (m_WorldCacheValid)
    {
        out = m_WorldMatrixCache;
        return m_WorldTypeCache;
    }

    // This transform and its stale ancestors, nearest first.
    const Transform* stale[kMaxCachedAncestors + 1];
    int count = 0;
    stale[count++] = this;
    const Transform* base = nullptr;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        if (a->m_WorldCacheValid)
        {
            base = a;
            break;
        }
        // The array is full. The next ancestor is computed by the iterative method, which needs no
        // array and fills that ancestor's cache, so it can serve as the base.
        if (count == kMaxCachedAncestors + 1)
        {
            Matrix4x4f ignored;
            a->CalculateTransformMatrixIterative(ignored);
            base = a;
            break;
        }
        stale[count++] = a;
    }

    // Runs from the farthest ancestor to this transform, because each step multiplies by the cache
    // that the step before has filled. For a root R, its child A and this one, the array holds
    // this, A, R and is worked off backwards.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform& t = *stale[i];
        Matrix4x4f local;
        const TransformType localType = static_cast<TransformType>(t.CalculateLocalTransformMatrix(local));
        if (base != nullptr)
        {
            MultiplyMatrices4x4REF(&base->m_WorldMatrixCache, &local, &t.m_WorldMatrixCache);
            t.m_WorldTypeCache = CombineTransformTypes(static_cast<TransformType>(base->m_WorldTypeCache), localType);
        }
        else
        {
            // No base means that t is the root, whose local matrix is the world matrix.
            t.m_WorldMatrixCache = local;
            t.m_WorldTypeCache = ReduceTransformType(localType);
        }
        t.m_WorldCacheValid = true;
        base = &t;
    }
    // The stale transforms are this one and its ancestors.
    ForgetQuietSubtree();

    out = m_WorldMatrixCache;
    return m_WorldTypeCache;
}

// Multiplies up the chain with one running product and stores the result for this transform alone,
// leaving ancestors' caches as they are. Depth costs time here but no extra memory.
int Transform::CalculateTransformMatrixIterative(Matrix4x4f& out) const
{
    if (m_WorldCacheValid)
    {
        out = m_WorldMatrixCache;
        return m_WorldTypeCache;
    }

    // Two types are kept apart. plainOr is returned with the bits of all levels, while exact keeps
    // the mirror bit as a parity and goes into the cache. Two mirrored levels, 6 and 6, give 6 in
    // the first and 2 in the second.
    int plainOr = CalculateLocalTransformMatrix(out);
    int exact = m_TransformType;
    for (const Transform* a = m_Father; a != nullptr; a = a->m_Father)
    {
        Matrix4x4f product;
        if (a->m_WorldCacheValid)
        {
            // A valid cache covers everything above that ancestor too, so the walk ends after this
            // product.
            MultiplyMatrices4x4REF(&a->m_WorldMatrixCache, &out, &product);
            out = product;
            plainOr |= a->m_WorldTypeCache;
            exact = AccumulateTransformType(exact, a->m_WorldTypeCache);
            break;
        }
        Matrix4x4f local;
        plainOr |= a->CalculateLocalTransformMatrix(local);
        exact = AccumulateTransformType(exact, a->m_TransformType);
        MultiplyMatrices4x4REF(&local, &out, &product);
        out = product;
    }

    m_WorldMatrixCache = out;
    m_WorldTypeCache = ReduceTransformType(exact);
    m_WorldCacheValid = true;
    ForgetQuietSubtree();
    return plainOr;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateTransformMatrix(m);
    return m;
}

// Inverts each level on its own and multiplies in reverse order: the parent's inverse acts on a
// point first, then this transform's translation and rotation, then its scale. The matrix cache
// plays no part. A flattened axis yields zeros, where inverting the finished matrix would fail.
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f m;
    m.SetTRInverse(m_LocalPosition, m_LocalRotation);
    if (m_TransformType != kScaleNone)
    {
        Matrix4x4f inverseScale;
        inverseScale.SetScale(InverseSafe(m_LocalScale));
        m = inverseScale * m;
    }
    if (m_Father != nullptr)
        m = m * m_Father->GetWorldToLocalMatrix();
    return m;
}

// The axes carry no scale, but the position does include the scales of the ancestors, so the
// origin matches that of the full matrix.
void Transform::GetLocalToWorldMatrixNoScale(Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    out.SetTR(position, rotation);
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Matrix4x4f m;
    GetLocalToWorldMatrixNoScale(m);
    return m;
}

void Transform::GetWorldToLocalMatrixNoScale(Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    out.SetTRInverse(position, rotation);
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Matrix4x4f m;
    GetWorldToLocalMatrixNoScale(m);
    return m;
}

// The returned type describes the scale that the matrix leaves out, so a caller can tell that
// there was one.
int Transform::CalculateTransformMatrixDisableScale(Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    const int type = GetPositionAndRotationWithTransformType(position, rotation);
    out.SetTR(position, rotation);
    return type;
}

// Splits off the factor that, applied before the unscaled world matrix, gives the full world
// matrix.
int Transform::CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const
{
    Matrix4x4f world;
    const int type = CalculateTransformMatrix(world);
    // Testing these two bits is enough: ClassifyTransformScale sets the mirror bit together with
    // kScaleNonUniform, so it does not occur alone.
    if ((type & (kScaleUniform | kScaleNonUniform)) == 0)
    {
        out.SetIdentity();
        return type;
    }
    Matrix4x4f inverseTR;
    GetWorldToLocalMatrixNoScale(inverseTR);
    MultiplyMatrices4x4REF(&inverseTR, &world, &out);
    // Both matrices share one origin, so what is left in the translation is rounding noise.
    SetTranslationZero(out);
    return type;
}

// matrix is input and output: it comes in as a world matrix and leaves as the unscaled one, while
// out receives the scale part.
void Transform::CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& out) const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f inverseTR;
    inverseTR.SetTRInverse(position, rotation);
    // Must run before matrix is overwritten at the end, as it reads the original content. out has
    // to be a different object.
    MultiplyMatrices4x4REF(&inverseTR, &matrix, &out);
    SetTranslationZero(out);
    matrix.SetTR(position, rotation);
}

// ---------------------------------------------------------------------------
// Conversions

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    // Applies scale, rotation and position of each level from this transform up to the root.
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

// Like TransformPoint without the positions: vectors are scaled and turned but not shifted.
Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    Vector3f v = vector;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        v = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, v));
    return v;
}

// Applies the rotation alone, so with unit rotations the length of the direction is kept.
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(GetRotation(), direction);
}

// Recurses to the root first, because the outermost transform was applied last and has to be
// undone first. For a parent at (5, 0, 0) with scale 2, the world point (7, 0, 0) becomes (2, 0,
// 0) and then (1, 0, 0). An axis with zero scale gives 0.
Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    const Vector3f inParent = m_Father != nullptr ? m_Father->InverseTransformPoint(point) : point;
    Vector3f local = RotateVectorByQuat(Conjugate(m_LocalRotation), inParent - m_LocalPosition);
    if (m_TransformType != kScaleNone)
        local = Scale(local, InverseSafe(m_LocalScale));
    return local;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    const Vector3f inParent = m_Father != nullptr ? m_Father->InverseTransformVector(vector) : vector;
    Vector3f local = RotateVectorByQuat(Conjugate(m_LocalRotation), inParent);
    if (m_TransformType != kScaleNone)
        local = Scale(local, InverseSafe(m_LocalScale));
    return local;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), direction);
}

// Finds the position at which localOffset would land on point. At (1, 0, 0) without rotation or
// scale, the offset (0, 2, 0) now lies at (1, 2, 0); for the point (5, 5, 5) the result is (5, 3,
// 5).
Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& localOffset) const
{
    return point - TransformPoint(localOffset) + GetPosition();
}

// ---------------------------------------------------------------------------
// Rotations

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angle)
{
    // The turn stands on the left of the stored rotation, so the axis is read in the parent's
    // space. It is used as given; the Safe variant normalises it.
    SetLocalRotationWithoutCompare(NormalizeByLength(AxisAngleToQuaternion(localAxis, angle) * m_LocalRotation));
}

void Transform::RotateAroundLocalSafe(const Vector3f& localAxis, float angle)
{
    // An axis this short has no usable direction to normalise, so the turn is skipped.
    if (SqrMagnitude(localAxis) <= Vector3f::epsilon)
        return;
    RotateAroundLocal(Normalize(localAxis), angle);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    // The world axis is brought into this transform's own space, and the turn accordingly stands
    // on the right of the stored rotation.
    const Vector3f axis = InverseTransformDirection(worldAxis);
    SetLocalRotationWithoutCompare(NormalizeByLength(m_LocalRotation * AxisAngleToQuaternion(axis, angle)));
}

void Transform::RotateAroundSafe(const Vector3f& worldAxis, float angle)
{
    const Vector3f axis = InverseTransformDirection(worldAxis);
    if (SqrMagnitude(axis) <= Vector3f::epsilon)
        return;
    SetLocalRotationWithoutCompare(NormalizeByLength(m_LocalRotation * AxisAngleToQuaternion(Normalize(axis), angle)));
}

Vector3f MakeNice(const Vector3f& value)
{
    return Vector3f(MakeNiceComponent(value.x), MakeNiceComponent(value.y), MakeNiceComponent(value.z));
}

// Rounds the stored values in place, for example a scale of 0.999999 to 1, without notification,
// cache invalidation or a new scale type.
void Transform::MakeEditorValuesLookNice()
{
    m_LocalScale = MakeNice(m_LocalScale);
    m_LocalPosition = MakeNice(m_LocalPosition);
}

// ---------------------------------------------------------------------------
// Paths

namespace
{
    // Depth of the nested FindRelativeTransformWithPath calls now running. An absolute path
    // re-enters that function through the root search, so the count has to be shared and not
    // passed along.
    int reclimit = 0;

    // Lowers the count on each of the many returns of the search.
    struct PathRecursionGuard
    {
        PathRecursionGuard() { ++reclimit; }
        ~PathRecursionGuard() { --reclimit; }
    };

    // The game object's name is compared as a prefix of the path, as stored lookups
    // expect: "PlayerX" from a root "Player" continues with its child "X".
    Transform* FindFromRoot(GameObject& gameObject, const char* path, bool absolute)
    {
        const char* name = gameObject.GetName();
        const size_t length = strlen(name);
        if (strncmp(name, path, length) != 0)
            return nullptr;
        const char* rest = path + length;
        if (*rest == '/')
            ++rest;
        Transform* transform = static_cast<Transform*>(gameObject.QueryComponentTransform());
        // A path with a leading slash has to begin at a transform without a parent; a relative one
        // may begin at any listed object.
        if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
            return nullptr;
        if (*rest == '\0')
            return transform;
        // Looks up the rest among active children. Levels below that are searched without regard
        // to their active state.
        return FindRelativeTransformWithPath(*transform, rest, true);
    }

    Transform* FindFromRoots(Orlim::GameObjectManager::GameObjectList& list, const char* path, bool absolute)
    {
        for (Orlim::GameObjectManager::GameObjectList::iterator it = list.begin(); it != list.end(); ++it)
            if (Transform* found = FindFromRoot(*it, path, absolute))
                return found;
        return nullptr;
    }
}

// Resolves one path component and recurses for the rest. An empty path gives the start itself,
// ".." its parent and a leading slash restarts from the listed roots. activeOnly applies to the
// first level alone, since the recursive calls pass false.
Transform* FindRelativeTransformWithPath(Transform& from, const char* path, bool activeOnly)
{
    PathRecursionGuard guard;
    if (reclimit > kMaxPathRecursion)
        return nullptr;

    if (*path == '\0')
        return &from;
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return from.GetParent();
        // A name that merely begins with two dots, such as "..x", falls through and is looked up
        // as a child.
        if (path[2] == '/')
        {
            Transform* parent = from.GetParent();
            return parent != nullptr ? FindRelativeTransformWithPath(*parent, path + 3, false) : nullptr;
        }
    }
    if (path[0] == '/')
        return FindActiveTransformWithPath(path);

    const char* slash = strchr(path, '/');
    // The component is not terminated inside the path, so its length is compared first and then
    // just that many bytes: "Arm/Hand" looks for a child named exactly "Arm".
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : strlen(path);
    for (size_t i = 0; i < from.GetChildrenInternal().size(); ++i)
    {
        Transform* child = from.GetChildrenInternal()[i];
        if (child == nullptr)
            continue;
        GameObject* gameObject = child->GetGameObjectPtr();
        if (activeOnly && (gameObject == nullptr || !gameObject->IsActive()))
            continue;
        const char* name = child->GetName();
        if (strlen(name) != length || memcmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name. If the rest of the path fails below this one, the search goes
        // on with the next.
        if (Transform* found = FindRelativeTransformWithPath(*child, slash + 1, false))
            return found;
    }
    return nullptr;
}

// Searches the tagged objects before the other active ones, so a tagged match wins. An empty path
// and a lone slash both give null.
Transform* FindActiveTransformWithPath(const char* path)
{
    const bool absolute = path[0] == '/';
    if (absolute)
        ++path;
    if (*path == '\0')
        return nullptr;
    Orlim::GameObjectManager& manager = Orlim::GetGameObjectManager();
    if (Transform* found = FindFromRoots(manager.m_TaggedNodes, path, absolute))
        return found;
    return FindFromRoots(manager.m_ActiveNodes, path, absolute);
}

// Depth-first search that tests the start itself before its children and returns the first exact
// match. Null entries in a child list end in the null test at the top.
Transform* FindTransformWithName(Transform* root, const char* name)
{
    if (root == nullptr)
        return nullptr;
    if (strcmp(root->GetName(), name) == 0)
        return root;
    for (size_t i = 0; i < root->GetChildrenInternal().size(); ++i)
        if (Transform* found = FindTransformWithName(root->GetChildrenInternal()[i], name))
            return found;
    return nullptr;
}

// Collects names upward and joins them downward, leaving out the name of root. For an Arm under
// Body under World, root = World gives "Body/Arm", and transform == root gives an empty string. If
// root is null or no ancestor, the path begins at the topmost transform.
std::string CalculateTransformPath(const Transform& transform, const Transform* root)
{
    std::vector<const char*> names;
    for (const Transform* t = &transform; t != nullptr && t != root; t = t->GetParent())
        names.push_back(t->GetName());
    std::string path;
    for (size_t i = names.size(); i-- > 0;)
        AppendTransformPath(path, names[i]);
    return path;
}

void AppendTransformPath(std::string& path, const char* name)
{
    // The first name goes in without a separator, so the path never starts with a slash put in
    // here.
    if (path.empty())
        path = name;
    else
    {
        path += '/';
        path += name;
    }
}

// ---------------------------------------------------------------------------

namespace Orlim
{
    // Moves the hierarchy of one transform onto another, which takes over its parent, sibling
    // place and children. Both components must be transforms, as the casts are unchecked. With
    // copyValues false, the target keeps its own position, rotation and scale.
    void MergeTransformComponents(Component& sourceComponent, Component& targetComponent, bool copyValues)
    {
        Transform& source = static_cast<Transform&>(sourceComponent);
        Transform& target = static_cast<Transform&>(targetComponent);
        // Both hierarchies are re-linked and the target takes over the source's flags.
        Transform* const relinked[] = { &source, &target, source.m_Father, target.m_Father };
        for (Transform* t : relinked)
            if (t != nullptr)
                t->ForgetQuietSubtree();
        const Quaternionf rotation = source.m_LocalRotation;
        const Vector3f position = source.m_LocalPosition;
        const Vector3f scale = source.m_LocalScale;
        target.m_WantsChangeMessage = source.m_WantsChangeMessage;

        // A damaged file can hang one transform of a game object below the other: the target
        // takes the source's place rather than become its own parent or child.
        if (target.m_Father == &source)
        {
            source.ClearChild(&target);
            target.m_Father = nullptr;
        }
        if (Transform* parent = source.m_Father)
        {
            source.m_Father = nullptr;
            Transform::iterator entry = parent->Find(&source);
            if (entry != parent->end())
            {
                // A target that already has a parent keeps it, and a source hanging below the
                // target must not make the target its own child. In both cases the source's entry
                // is just removed; otherwise the target replaces it in place and the sibling order
                // holds.
                if (target.m_Father != nullptr || parent == &target)
                    parent->ClearChild(&source);
                else
                {
                    *entry = &target;
                    target.m_Father = parent;
                }
            }
        }

        for (size_t i = 0; i < source.m_Children.size(); ++i)
        {
            Transform* child = source.m_Children[i];
            // Children the target already lists are passed over, so none appears twice.
            if (child == nullptr || target.Find(child) != target.end())
                continue;
            child->m_Father = &target;
            target.m_Children.push_back(child);
        }
        // The source ends without links to the children, which now name the target as their
        // father.
        source.m_Children.clear();
        source.m_Children.shrink_to_fit();

        if (!copyValues)
            return;
        target.m_LocalPosition = position;
        target.m_PendingChangeMask |= kChangePosition;
        if (target.GetClassID() == UI::RectTransform::GetClassIDStatic())
        {
            UI::RectTransform& rect = static_cast<UI::RectTransform&>(target);
            const Vector2f anchored(position.x, position.y);
            // The anchored position takes x and y of the copied one, and the rectangle is dirtied
            // only if that makes a real difference.
            if (!UI::NearlyEqual(rect.GetAnchoredPosition(), anchored))
            {
                rect.m_AnchoredPosition = anchored;
                rect.DirtyRect();
            }
        }
        target.m_LocalRotation = rotation;
        target.m_LocalScale = scale;
        // No message is sent here. The pending bits carry the change to the next notification that
        // reaches the target.
        target.m_PendingChangeMask |= kChangePosition | kChangeRotation | kChangeScale;
        target.RecalculateTransformType();
    }
}

void RegisterClass_Transform()
{
    RegisterInitializeClassCallback(Transform::GetClassIDStatic(), &Transform::RegisterClass, nullptr, nullptr, nullptr);
}
