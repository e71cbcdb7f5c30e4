#pragma once

// The transform of user-interface objects: besides everything a Transform is, a
// rectangle placed relative to the parent's rectangle by two anchors, an anchored
// position, a size delta and a pivot. The local position is kept at the rectangle's
// pivot, and the subtree hears "OnRectTransformDimensionsChange" when rectangles
// change. Main thread only.

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

namespace UI
{
class RectTransform : public Transform
{
    ORLIM_DECLARE_OBJECT_CLASS(RectTransform, Transform, 224)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // Which values a layout drives; kept by the script side only.
    enum DrivenProperties { kDrivenNone = 0 };

    // Result bits of UpdateCachedRect; kDestroyed alone when a receiver of the position
    // change destroyed the rect transform (it is not touched again).
    enum { kPositionChanged = 1, kRectChanged = 2, kDestroyed = 4 };

    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;
    void ThreadedCleanup() {}

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void SupportedMessagesDidChange(int mask) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The rectangle in the transform's own space, relative to its pivot.
    const Rectf& GetRect();
    int UpdateCachedRect();
    Rectf CalculateRectInParentSpace();
    Vector3f CalculateLocalPosition();
    // Refreshes and tells the subtree whose rectangles changed, deepest first.
    void DirtyRect();
    // False when a receiver destroyed the transform.
    static bool DirtyRectRecurse(Transform& transform);
    void OnTransformChanged(int mask);

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    void GetWorldSpace(Vector3f& worldPosition, Rectf& rect);
    void SetWorldSpace(const Vector3f& worldPosition, const Rectf& rect);
    void GetLocalCorners(Vector3f corners[4]);
    void GetWorldCorners(Vector3f corners[4]);

    void SendReapplyDrivenProperties();
    void SetDrivenByObject(Object*) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(DrivenProperties) {}
    DrivenProperties GetDrivenProperties() const { return kDrivenNone; }

private:
    friend void Orlim::MergeTransformComponents(Orlim::Component& source, Orlim::Component& target, bool copyValues);
    void SetPropertyIfChanged(Vector2f& property, const Vector2f& value);

    Rectf m_CachedRect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};

// The rect transform's approximate equality: |a - b| < max(1e-6 * max(|a|, |b|), 8e-5).
bool NearlyEqual(float a, float b);
bool NearlyEqual(const Vector2f& a, const Vector2f& b);

// What a rect transform added next to a sprite renderer takes from its sprite. The
// sprites stand above the object model, so their module answers through this hook.
struct RectTransformSpriteInfo
{
    bool hasSprite;
    Vector2f size;       // sprite rectangle in units
    Vector2f boundsMin;  // lower-left corner of the sprite's bounds
};
// False when the game object holds no sprite renderer.
typedef bool (*RectTransformSpriteQuery)(Orlim::GameObject& gameObject, RectTransformSpriteInfo& info);
void SetRectTransformSpriteQuery(RectTransformSpriteQuery query);

void RegisterClass_RectTransform();
}

void RegisterClass_RectTransform();
