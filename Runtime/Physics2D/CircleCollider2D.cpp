/*
 * Turns a radius and an offset into one Box2D circle fixture. CreateInternal maps the centre
 * through the matrix given by the base class, but scales the radius separately, since a circle
 * cannot follow a stretched or sheared matrix. The radius is clamped when it is set, when it is
 * checked after loading and again once scaled. SetRadius rebuilds through RecreateCollider, which
 * returns to CreateInternal.
 */
#include "Runtime/Physics2D/CircleCollider2D.h"
#include <algorithm>
#include <cmath>
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(CircleCollider2D, true)

namespace
{
const float kMinimumRadius = 0.0001f;
const float kMaximumRadius = 1000000.0f;

float ClampRadius(float radius)
{
    return ClampPhysicsValue(radius, kMinimumRadius, kMaximumRadius);
}
}

CircleCollider2D::CircleCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode)
    , m_Radius(0.5f)
{
}

CircleCollider2D::~CircleCollider2D()
{
}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (!CalculateLocalBounds(bounds))
        return;
    // The larger half size is taken, so extents of (1, 0.25) give a radius of 1: the circle spans
    // the longer side of the bounds.
    SetRadius(std::max(bounds.GetExtent().x, bounds.GetExtent().y));
    SetOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius");
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        // In version 1 data the offset is named m_Center; it replaces what the base class
        // transferred, and falls back to zero if either coordinate is not finite.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            transfer.Transfer(m_Offset, "m_Center");
            if (!IsFinite(m_Offset.x) || !IsFinite(m_Offset.y))
                m_Offset = Vector2f::zero;
        }
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CircleCollider2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(CircleCollider2D)

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SetRadius(float radius)
{
    // The given radius is compared before clamping. The tolerance is a hundredth of the smallest
    // radius, so small changes still count at that end of the range.
    if (std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    m_Radius = ClampRadius(radius);
    // With no fixture there is nothing to replace; the stored radius is picked up when
    // CreateInternal next runs.
    if (GetFixtureCount() > 0)
        RecreateCollider(true, nullptr);
}

void CircleCollider2D::CreateInternal(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    CalculateColliderTransformation(&body, matrix, ignore);

    const Vector2f center = MapPoint2D(matrix, m_Offset);
    const Vector3f scale = QueryComponent<Transform>()->GetWorldScaleLossy();
    // Mirrored scales are negative, hence the absolute values: radius 0.5 with scale (-3, 2) gives
    // 1.5. The second clamp is needed because scale can leave the range; a scale of zero would
    // otherwise give a radius of 0 instead of 0.0001.
    const float radius = ClampRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));
    // The solver would take a centre that is not a number into its broad phase.
    if (!IsFinite(center.x) || !IsFinite(center.y))
    {
        SetCreationError(kCreationNoShape);
        return;
    }
    // A local shape is enough, because Box2D clones the shape when it creates a fixture.
    b2CircleShape shape;
    shape.m_p.Set(center.x, center.y);
    shape.m_radius = radius;
    b2FixtureDef definition;
    b2Shape* shapes[1] = { &shape };
    FinalizeCreate(matrix, definition, body, shapes, 1);
}

void RegisterClass_CircleCollider2D()
{
    RegisterInitializeClassCallback(CircleCollider2D::GetClassIDStatic(), &CircleCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}
