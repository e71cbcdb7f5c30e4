#pragma once

// The component that places a game object in the scene: local rotation, position
// and scale relative to the parent, and the links of the scene hierarchy (one
// parent, children in sibling order). The world matrix is cached per transform and
// recomposed lazily. Main thread only.

#include <atomic>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Math/Vector3.h"

// The change bits carried by "OnTransformChanged".
enum TransformChangeMask
{
    kChangePosition = 0x01,
    kChangeRotation = 0x02,
    kChangeScale = 0x08,
    kChangeParent = 0x20,
    kChangeFromRect = 0x40,
    kChangeSiblingOrder = 0x80,
};

class Transform : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Transform, Orlim::Component, 4)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef dynamic_array<ImmediatePtr<Transform> > TransformComList;
    typedef TransformComList::iterator iterator;

    enum SetParentOption
    {
        kNoSetParentOption = 0,
        kKeepWorldPose = 1,
        kSuppressMessages = 8,
    };

    // The deepest chain CalculateTransformMatrix composes through its stack array.
    enum { kMaxCachedAncestors = 30 };

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;
    void ThreadedCleanup() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // True when following the parents from this transform comes back to it.
    bool IsOnParentLoop() const;
    void Reset() override;
    int CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int mask) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    template<class TransferFunction> void CompleteTransformTransfer(TransferFunction& transfer);

    // Hierarchy
    bool SetParent(Transform* newParent, SetParentOption options = kNoSetParentOption);
    void SetParentInternal(Transform* newParent);
    void RemoveFromParent(bool sendMessages);
    // False when a receiver destroyed this transform (it is not touched again).
    bool SendBeforeParentingChanged();
    void SetSiblingIndexInternal(int index, bool notify);
    void MoveAfter(const Transform* sibling);
    int GetOrder() const;
    Transform* FindPreviousSibling() const;
    iterator Find(const Transform* child);
    void ClearChild(const Transform* child);
    void ClearChildrenParentPointer();
    Transform* GetRoot();
    void UpdateRootMapOrder() {}
    void UpdateAllChildrenOrders() {}
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);
    void CopyTRSNoNotification(const Transform& source);

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    const TransformComList& GetChildren() const { return m_Children; }
    // The caller may add children that are not quiet.
    TransformComList& GetChildrenInternal()
    {
        ForgetQuietSubtree();
        return m_Children;
    }
    iterator begin() { return m_Children.begin(); }
    iterator end() { return m_Children.end(); }

    // Notification and cache
    void SendTransformChanged(int mask)
    {
        // A quiet subtree would have the same flags written again and hear nothing; a parent
        // change is told to every game object, listening or not.
        if (IsQuietSubtree() && (mask & kChangeParent) == 0 && IsQuietlyChanged())
            return;
        SendTransformChangedToSubtree(mask);
    }
    void SetCacheDirty();
    void SendTransformChangedToModifiedTransforms();
    void RecalculateTransformType();
    TransformType GetTransformType() const { return static_cast<TransformType>(m_TransformType); }
    bool GetHasChanged() const { return m_HasChanged; }
    void SetHasChanged(bool changed)
    {
        m_HasChanged = changed;
        if (!changed)
            ForgetQuietSubtree();
    }
    bool IsWorldCacheValid() const { return m_WorldCacheValid; }
    int GetPendingChangeMask() const { return m_PendingChangeMask; }
    bool GetWantsChangeMessage() const { return m_WantsChangeMessage; }

    // Local values
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    Vector3f GetLocalEulerAngles() const;
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalRotationSafe(const Quaternionf& rotation);
    void SetLocalEulerAngles(const Vector3f& degrees);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalPositionOnCompareWithoutNotification(const Vector3f& position);
    void SetLocalRotationOnCompareWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleOnCompareWithoutNotification(const Vector3f& scale);
    // Marks the position changed for the notification collected later, storing nothing.
    void SetPositionChangedWithoutNotification()
    {
        m_PendingChangeMask |= kChangePosition;
        ForgetQuietSubtree();
    }
    // Store as given; the caller sends the change notification it has collected.
    void SetLocalScaleWithoutNotification(const Vector3f& scale);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);

    // World values
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    int GetPositionAndRotationWithTransformType(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;

    void SetPosition(const Vector3f& position);
    void SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& localOffset);
    void SetRotation(const Quaternionf& rotation);
    void SetRotationSafe(const Quaternionf& rotation);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafeWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetPositionAndRotationSafe(const Vector3f& position, const Quaternionf& rotation);
    void SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& worldRotationAndScale);
    void SetWorldRotationAndScale(const Matrix3x3f& worldRotationAndScale);

    // Matrices
    int CalculateTransformMatrix(Matrix4x4f& out) const;
    int CalculateTransformMatrixIterative(Matrix4x4f& out) const;
    int CalculateLocalTransformMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    // The composed local-to-world matrix where it is current, null where a query must compose
    // it first: a caller that only reads it takes it in place, without a copy.
    const Matrix4x4f* GetCurrentLocalToWorldMatrix() const { return m_WorldCacheValid ? &m_WorldMatrixCache : nullptr; }
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    void GetLocalToWorldMatrixNoScale(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    void GetWorldToLocalMatrixNoScale(Matrix4x4f& out) const;
    int CalculateTransformMatrixDisableScale(Matrix4x4f& out) const;
    int CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const;
    void CalculateScaleOnlyMatrix(Matrix4x4f& matrix, Matrix4x4f& out) const;

    // Conversions
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& localOffset) const;

    // Rotations (radians)
    void RotateAroundLocal(const Vector3f& localAxis, float angle);
    void RotateAroundLocalSafe(const Vector3f& localAxis, float angle);
    void RotateAround(const Vector3f& worldAxis, float angle);
    void RotateAroundSafe(const Vector3f& worldAxis, float angle);

    void MakeEditorValuesLookNice();

private:
    friend void Orlim::MergeTransformComponents(Orlim::Component& source, Orlim::Component& target, bool copyValues);
    void SetLocalRotationWithoutCompare(const Quaternionf& rotation);
    void SetPositionAndRotationInternal(const Vector3f& position, const Quaternionf& rotation, bool normalizeSafely, bool notify);
    void StoreLocalPositionFromWorld(const Vector3f& position);
    void StoreLocalRotationFromWorld(const Quaternionf& rotation);
    TransformType CombinedLocalType(TransformType parentCombined) const;
    void ForgetQuietAncestors() const;
    void SendTransformChangedToSubtree(int mask);

protected:
    // Clears the quiet mark of this transform and of its marked ancestors.
    void ForgetQuietSubtree() const
    {
        if (IsQuietSubtree())
            ForgetQuietAncestors();
    }
    // Jobs writing bound transforms clear the marks of ancestors they share, so the mark is
    // atomic; it is only set on the main thread, by a notification.
    bool IsQuietSubtree() const { return m_QuietSubtree.load(std::memory_order_relaxed); }
    bool IsQuietlyChanged() const { return !m_WorldCacheValid && m_HasChanged && m_PendingChangeMask == 0 && !m_WantsChangeMessage; }

    // A walk to the root reads, at every ancestor, its local values and its parent, so they
    // lie together; the cached matrix follows, then the flags beside the children, which the
    // change notification reads at every transform of a subtree.
    // The rect layout keeps the local position at its rectangle's pivot and collects
    // the change bits itself.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    ImmediatePtr<Transform> m_Father;
    // The cache is written by const queries: they compose lazily.
    mutable Matrix4x4f m_WorldMatrixCache;
    mutable uint8_t m_WorldTypeCache;
    mutable bool m_WorldCacheValid;
    bool m_HasChanged;
    uint8_t m_PendingChangeMask;
    uint8_t m_TransformType;
    bool m_WantsChangeMessage;
    // Set after a notification found every transform of this subtree changed, with nothing
    // pending and nobody listening: a further notification would write the same flags and
    // send nothing, so it stops here. Cleared up the parent chain by whatever undoes that.
    mutable std::atomic<bool> m_QuietSubtree;
    TransformComList m_Children;

private:
    // Most transforms have few children: m_Children starts as a view of these entries and
    // takes storage of its own only when it outgrows them. The change notification then
    // finds a child's own children on the lines it fetched for the child's flags, instead
    // of waiting for a separate block at every level of the walk.
    enum { kInlineChildCount = 3 };
    ImmediatePtr<Transform> m_InlineChildren[kInlineChildCount];
};

// The scale class of a local scale vector.
TransformType ClassifyTransformScale(const Vector3f& scale);
// The combined class of a transform under a parent chain of the given combined class.
TransformType CombineTransformTypes(TransformType parentCombined, TransformType local);

int GetTransformDepth(const Transform& transform);
bool IsChildOrSameTransform(const Transform& transform, const Transform& ancestor);
bool IsChildOrSameTransform(const Transform* transform, const Transform* ancestor);

// Paths of game-object names joined by "/".
Transform* FindRelativeTransformWithPath(Transform& from, const char* path, bool activeOnly = false);
Transform* FindActiveTransformWithPath(const char* path);
Transform* FindTransformWithName(Transform* root, const char* name);
std::string CalculateTransformPath(const Transform& transform, const Transform* root);
void AppendTransformPath(std::string& path, const char* name);

// Rounds values within 1e-5 of a whole number to it.
Vector3f MakeNice(const Vector3f& value);
