/*
 * Turns the stored size, radius, height and centre of three collider classes into physics kit
 * shapes and keeps those shapes in step with the transform. Create builds the geometry from the
 * fields and the world scale; afterwards the setters, ScaleChanged and TransformChanged edit the
 * live shape in place. The setters store first and touch the kit when m_Shape exists, so a
 * collider without a shape just remembers its values. A new size is followed by a mass update of
 * the body. A new centre goes through TransformChanged, which either moves the actor or moves the
 * shape inside its body.
 */
#include "Runtime/Dynamics/PrimitiveColliders.h"

#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/GameObjectAABB.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

using namespace physx;

ORLIM_IMPLEMENT_OBJECT_CLASS(BoxCollider, true)
ORLIM_IMPLEMENT_OBJECT_CLASS(CapsuleCollider, true)
ORLIM_IMPLEMENT_OBJECT_CLASS(SphereCollider, true)

namespace
{
const float kFloatEpsilon = 1.1920929e-07f;
// Lower limit for radii and for the capsule's length; the kit wants dimensions above zero.
const float kMinimumRadius = 1e-05f;

// The larger of the two; a NaN value gives the bound, so no NaN reaches the kit.
inline float AtLeast(float bound, float value)
{
    // The order of the comparison matters: with a NaN value it is false and picks the bound, while
    // std::max(value, bound) would hand the NaN on.
    return value > bound ? value : bound;
}

// Dereferences the query result, so the component must sit on a game object that has a Transform.
Transform& TransformOf(const Orlim::Component& component)
{
    return *component.GetGameObject().QueryComponent<Transform>();
}

// The game object's renderer box in its own space; false without a game object or bounds.
bool LocalRendererBounds(Orlim::Component& component, AABB& bounds)
{
    return component.GetGameObjectPtr() != nullptr && CalculateLocalAABB(component.GetGameObject(), &bounds);
}

// Shared by the three: re-pose (and re-scale) an existing shape after a transform change.
template<class T>
void UpdateShapeAfterTransformChange(T& collider, PxShape& shape, int mask)
{
    // The scale goes first, so that the mass update at the end sees the new geometry.
    if ((mask & Collider::kScaleChangedMask) != 0)
        collider.ScaleChanged();
    PxRigidActor& actor = *shape.getActor();
    Rigidbody* body = static_cast<Rigidbody*>(actor.userData);
    // No Rigidbody in userData means the actor stands for the collider alone: the actor itself is
    // moved and there is no mass to update.
    if (body == nullptr)
    {
        collider.FetchPoseFromTransform();
        return;
    }
    Matrix4x4f relative;
    // On a body the shape is placed relative to the body's transform, and only when a relative
    // pose could be worked out.
    if (collider.GetRelativePositionAndRotation(TransformOf(*body), relative))
        SetShapeLocalPoseAndWakeUpActor(shape, actor, relative);
    // A collider on the body's own game object moves along with it, so a plain move leaves the
    // mass distribution as it was. A collider on another object has shifted against the body, and
    // a forced or scaled update may have changed the shape itself, so those cases recompute it.
    if (&body->GetGameObject() != &collider.GetGameObject() || (mask & (Collider::kForceUpdateMask | Collider::kScaleChangedMask)) != 0)
        collider.RigidbodyMassDistributionChanged();
}

// Bits 1 and 2 are the ones Rigidbody::TransformChanged reads as position and rotation. With the
// force bit they ask for a full re-pose after a field has changed although the transform has not.
const int kForcedPoseMask = static_cast<int>(Collider::kForceUpdateMask | 3u);
}

// ---------------------------------------------------------------------------
// BoxCollider

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Size(1, 1, 1), m_Center(0, 0, 0)
{
}

// The version is declared before the fields, because the branch below asks for the version of the
// data. A pass that only remaps object references stops after the base class, as size and centre
// hold none.
template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Version 1 stored half the size.
        Vector3f extents = m_Size * 0.5f;
        // Starting from the current size means that halving and doubling gives it back if the
        // transfer writes nothing. A stored (0.5, 1, 2) becomes a size of (1, 2, 4).
        transfer.Transfer(extents, "m_Extents", kDontAnimate);
        m_Size = extents * 2.0f;
    }
    else
    {
        transfer.Transfer(m_Size, "m_Size", kDontAnimate);
    }
    transfer.Transfer(m_Center, "m_Center");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1, 1, 1);
    m_Center = Vector3f::zero;
}

// Fits the box to the renderer's local bounds or falls back to the unit box. SetSize already
// updates a live shape, but m_Center is written directly, so the forced re-pose at the end is what
// moves the shape.
void BoxCollider::SmartReset()
{
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        // The bounds hold half sizes: an extent of (1, 2, 0.5) gives a size of (2, 4, 1).
        SetSize(bounds.GetExtent() * 2.0f);
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        m_Center = Vector3f::zero;
    }
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
}

// World half sizes, axis by axis. A size of 2 under a scale of -3 gives |-3 * 2 * 0.5| = 3, so
// mirroring does not matter, and a scale of zero ends at the epsilon instead of a flat box.
Vector3f BoxCollider::GetGlobalExtents(const Vector3f& extraScale) const
{
    const Vector3f scale = TransformOf(*this).GetWorldScaleLossy();
    Vector3f extents;
    for (int i = 0; i < 3; ++i)
        extents[i] = AtLeast(kFloatEpsilon, std::fabs(scale[i] * extraScale[i] * m_Size[i] * 0.5f));
    return extents;
}

Vector3f BoxCollider::GetGlobalCenter() const
{
    return TransformOf(*this).TransformPoint(m_Center);
}

// An existing shape is cleaned up first, so that the new one does not come on top of it.
void BoxCollider::Create(const Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(PxBoxGeometry(ToPx(GetGlobalExtents())), ignoreRigidbody);
}

// getBoxGeometry fails for a shape of another type, which is then left alone.
void BoxCollider::ScaleChanged()
{
    PxBoxGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getBoxGeometry(geometry))
        return;
    geometry.halfExtents = ToPx(GetGlobalExtents());
    m_Shape->setGeometry(geometry);
}

// The shape is refreshed even when the size is unchanged. AwakeFromLoad depends on this: it passes
// m_Size itself, after loading has already overwritten the field.
void BoxCollider::SetSize(const Vector3f& size)
{
    // NaN compares unequal, so it is stored and the geometry falls back to the epsilon.
    if (size != m_Size)
        m_Size = size;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RigidbodyMassDistributionChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
}

void BoxCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const
{
    GetPositionAndRotationUtility(transform, m_Center, matrix);
}

void BoxCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Center);
}

// The base class runs first and m_Shape is tested after it, so the update works on whatever shape
// the base call leaves behind.
void BoxCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape != nullptr)
        UpdateShapeAfterTransformChange(*this, *m_Shape, mask);
}

// Loading writes the fields without telling a live shape, so size and pose are pushed into it
// again here. m_Shape is tested anew after SetSize, because the mass update in it calls out of
// this class.
void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        if (m_Shape != nullptr)
            TransformChanged(kForcedPoseMask);
    }
    Collider::AwakeFromLoad(mode);
}

// ---------------------------------------------------------------------------
// CapsuleCollider

CapsuleCollider::CapsuleCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kDontAnimate);
    transfer.Transfer(m_Height, "m_Height", kDontAnimate);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f::zero;
}

// Fits an upright capsule: the larger of the X and Z extents is the radius, the full Y size the
// height. Extents of (0.3, 1, 0.5) give radius 0.5 and height 2.
void CapsuleCollider::SmartReset()
{
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(e.x, e.z));
        SetHeight(2.0f * e.y);
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        m_Center = Vector3f::zero;
    }
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
    m_Direction = 1;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kForceUpdateMask));
}

// The height scales along the capsule's axis and the radius by the larger of the two scales across
// it. Height 2, radius 0.5, direction 1 and scale (1, 3, 2) give radius 1 and length 6 - 2 = 4.
// When the caps use up the whole height, as with height 1 and radius 0.5 unscaled, the length
// drops to the minimum and the shape is almost a sphere.
void CapsuleCollider::GetGlobalExtents(const Vector3f& extraScale, float& radius, float& length) const
{
    const Vector3f lossy = TransformOf(*this).GetWorldScaleLossy();
    Vector3f s;
    for (int i = 0; i < 3; ++i)
        s[i] = lossy[i] * extraScale[i];
    const int d = GetSafeDirection();
    const float axisLength = AtLeast(kMinimumRadius, std::fabs(m_Height * s[d]));
    // The two axes across the capsule: for d = 1 they are 2 and 0.
    const float r = m_Radius * std::max(std::fabs(s[(d + 1) % 3]), std::fabs(s[(d + 2) % 3]));
    radius = AtLeast(kMinimumRadius, r);
    length = AtLeast(kMinimumRadius, axisLength - 2.0f * r);
}

PxCapsuleGeometry CapsuleCollider::MakeGeometry() const
{
    float radius, length;
    GetGlobalExtents(Vector3f::one, radius, length);
    // The kit takes half the distance between the cap centres.
    return PxCapsuleGeometry(radius, length * 0.5f);
}

// The kit's capsule lies along X. Case 1 turns it by -90 degrees about Z onto the Y axis, case 2
// by 90 degrees about Y onto the Z axis. Which end points up makes no difference, since both caps
// are alike.
Quaternionf CapsuleCollider::GetLocalRotation() const
{
    switch (m_Direction)
    {
        case 1: return Quaternionf(0, 0, -0.70710677f, 0.70710677f);
        case 2: return Quaternionf(0, 0.70710677f, 0, 0.70710677f);
        default: return Quaternionf(0, 0, 0, 1);
    }
}

// World pose without scale, because GetGlobalExtents already puts the scale into the dimensions.
Matrix4x4f CapsuleCollider::CalculateTransform() const
{
    const Transform& transform = TransformOf(*this);
    Matrix4x4f matrix;
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetLocalRotation());
    return matrix;
}

Vector3f CapsuleCollider::GetGlobalCenter() const
{
    return TransformOf(*this).TransformPoint(m_Center);
}

void CapsuleCollider::Create(const Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(MakeGeometry(), ignoreRigidbody);
}

void CapsuleCollider::ScaleChanged()
{
    PxCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    m_Shape->setGeometry(MakeGeometry());
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RigidbodyMassDistributionChanged();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RigidbodyMassDistributionChanged();
}

void CapsuleCollider::SetDirection(int direction)
{
    if (direction != m_Direction)
        m_Direction = direction;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int>(kForceUpdateMask));
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
}

void CapsuleCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const
{
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetLocalRotation());
}

// Sets the pose itself, as the utility that box and sphere use is given only a centre and the
// capsule must also be turned.
void CapsuleCollider::FetchPoseFromTransform()
{
    if (m_Shape == nullptr)
        return;
    const Transform& transform = TransformOf(*this);
    m_Shape->getActor()->setGlobalPose(ToPxTransform(transform.TransformPoint(m_Center), transform.GetRotation() * GetLocalRotation()), true);
}

void CapsuleCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape != nullptr)
        UpdateShapeAfterTransformChange(*this, *m_Shape, mask);
}

// Takes the half segment between the cap centres, turns it into world space and adds the radius on
// each axis. An unrotated Y capsule of length 1 and radius 0.5 gives half sizes of (0.5, 1, 0.5).
AABB CapsuleCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const Transform& transform = TransformOf(*this);
    float radius, length;
    GetGlobalExtents(Vector3f::one, radius, length);
    Vector3f v = Vector3f::zero;
    v[GetSafeDirection()] = length * 0.5f;
    const Vector3f w = transform.TransformDirection(v);
    return AABB(transform.TransformPoint(m_Center), Vector3f(std::fabs(w.x) + radius, std::fabs(w.y) + radius, std::fabs(w.z) + radius));
}

// The setters rewrite the geometry from the loaded fields, and the forced re-poses bring in the
// loaded centre and direction.
void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        if (m_Shape != nullptr)
            TransformChanged(kForcedPoseMask);
        if (m_Shape != nullptr)
            TransformChanged(static_cast<int>(kForceUpdateMask));
    }
    Collider::AwakeFromLoad(mode);
}

// ---------------------------------------------------------------------------
// SphereCollider

SphereCollider::SphereCollider(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f), m_Center(0, 0, 0)
{
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", kDontAnimate);
    transfer.Transfer(m_Center, "m_Center");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f::zero;
}

// The largest half size becomes the radius, so the corners of the bounds can stick out: extents of
// (1, 2, 3) give radius 3, while the corner lies about 3.74 from the centre.
void SphereCollider::SmartReset()
{
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(e.x, std::max(e.y, e.z)));
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        m_Center = Vector3f::zero;
    }
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
}

float SphereCollider::GetScaledRadius(const Vector3f& extraScale) const
{
    const Vector3f s = TransformOf(*this).GetWorldScaleLossy();
    const float largest = std::max(std::fabs(s.x * extraScale.x), std::max(std::fabs(s.y * extraScale.y), std::fabs(s.z * extraScale.z)));
    return AtLeast(kMinimumRadius, std::fabs(m_Radius * largest));
}

Vector3f SphereCollider::GetGlobalCenter() const
{
    return TransformOf(*this).TransformPoint(m_Center);
}

void SphereCollider::Create(const Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinalizeCreate(PxSphereGeometry(GetScaledRadius()), ignoreRigidbody);
}

void SphereCollider::ScaleChanged()
{
    PxSphereGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getSphereGeometry(geometry))
        return;
    geometry.radius = GetScaledRadius();
    m_Shape->setGeometry(geometry);
}

void SphereCollider::SetRadius(float radius)
{
    if (!(radius == m_Radius))
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    RigidbodyMassDistributionChanged();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center)
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kForcedPoseMask);
}

void SphereCollider::GetPositionAndRotation(const Transform& transform, Matrix4x4f& matrix) const
{
    GetPositionAndRotationUtility(transform, m_Center, matrix);
}

void SphereCollider::FetchPoseFromTransform()
{
    FetchPoseFromTransformUtility(m_Center);
}

void SphereCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    if (m_Shape != nullptr)
        UpdateShapeAfterTransformChange(*this, *m_Shape, mask);
}

// The box of a sphere is the same for every rotation, so centre and scaled radius are enough.
AABB SphereCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float r = GetScaledRadius();
    return AABB(GetGlobalCenter(), Vector3f(r, r, r));
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        SetRadius(m_Radius);
        if (m_Shape != nullptr)
            TransformChanged(kForcedPoseMask);
    }
    Collider::AwakeFromLoad(mode);
}

// The slot that Rigidbody fills with its InitializeClass is null here, since these colliders have
// no such step of their own.
void RegisterClass_BoxCollider()
{
    RegisterInitializeClassCallback(BoxCollider::kClassID, &BoxCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_CapsuleCollider()
{
    RegisterInitializeClassCallback(CapsuleCollider::kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
}

void RegisterClass_SphereCollider()
{
    RegisterInitializeClassCallback(SphereCollider::kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
}
