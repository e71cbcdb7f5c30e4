/*
 * Changes how bodies respond to contacts with a collider, in two ways. The platform effector lets
 * bodies pass through from below and can remove friction and bounce from its sides; it decides
 * this per contact in CalculateContactState, and its setters ask for a recalculation. The surface
 * effector pushes touching bodies along the surface towards a set speed in ContactUpdateCallback.
 * Both write friction and restitution into the Box2D contact itself, so the code also has to put
 * the mixed fixture values back where the effect does not apply.
 */
#include "Runtime/Physics2D/SurfaceEffectors2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/EffectorMath2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(PlatformEffector2D, true)
ORLIM_IMPLEMENT_OBJECT_CLASS(SurfaceEffector2D, true)

using namespace EffectorMath2D;

namespace
{
const float kMaximumSideAngle = 89.9999f;
const float kFloatEpsilon = 1.1920929e-7f;

// Box2D's own mixing rules, needed to restore a contact whose values were overwritten. Frictions
// 0.4 and 0.9 give 0.6, and a single frictionless fixture gives 0.
float MixedFriction(const b2Contact& contact) { return std::sqrt(contact.GetFixtureA()->GetFriction() * contact.GetFixtureB()->GetFriction()); }
float MixedRestitution(const b2Contact& contact) { return std::max(contact.GetFixtureA()->GetRestitution(), contact.GetFixtureB()->GetRestitution()); }

b2Vec2 SideNormal(const Effector2D::EffectorContact& record, const b2WorldManifold& manifold)
{
    // Box2D's normal points from fixture A to fixture B. Flipped when the effector is B, it points
    // from the effector to the other body in either case.
    return record.effectorIsFixtureA ? manifold.normal : -manifold.normal;
}

b2Vec2 PointVelocity(const b2Body& body, const b2Vec2& point)
{
    // The linear velocity belongs to the centre of mass, so the spin adds w times the offset,
    // turned by 90 degrees. With w 2 and a point 1 unit to the right of the centre, that is 2
    // units per second upwards.
    const b2Vec2 v = body.GetLinearVelocity();
    const float w = body.GetAngularVelocity();
    const b2Vec2 c = body.GetWorldCenter();
    return b2Vec2(v.x - w * (point.y - c.y), v.y + w * (point.x - c.x));
}
}

// ---------------------------------------------------------------------------
// Platform

PlatformEffector2D::PlatformEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode)
    , m_UseOneWay(true)
    , m_UseSideFriction(false)
    , m_UseSideBounce(false)
    , m_SideAngleVariance(0.0f)
{
}

PlatformEffector2D::~PlatformEffector2D()
{
}

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideAngleVariance = 0.0f;
}

template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideAngleVariance, "m_SideAngleVariance");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PlatformEffector2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PlatformEffector2D)

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SideAngleVariance = Clamp(m_SideAngleVariance, 0.0f, kMaximumSideAngle);
}

void PlatformEffector2D::SetUseOneWay(bool use)
{
    m_UseOneWay = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetUseSideFriction(bool use)
{
    m_UseSideFriction = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetUseSideBounce(bool use)
{
    m_UseSideBounce = use;
    RecalculateContacts();
}

void PlatformEffector2D::SetSideAngleVariance(float degrees)
{
    m_SideAngleVariance = Clamp(degrees, 0.0f, kMaximumSideAngle);
    RecalculateContacts();
}

void PlatformEffector2D::CalculateContactState(EffectorContact& record)
{
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    b2Contact& contact = *record.contact;
    b2WorldManifold manifold;
    contact.GetWorldManifold(&manifold);
    float angle;
    if (record.effectorBody->GetType() != b2_staticBody)
        angle = record.effectorBody->GetAngle();
    else
        angle = QuaternionToEuler(record.effectorCollider->QueryComponent<Transform>()->GetRotation()).z;
    const float s = std::sin(angle), c = std::cos(angle);
    // The platform's own y axis: an angle of 0 gives (0, 1), and 90 degrees gives (-1, 0).
    const b2Vec2 up(-s, c);

    if (m_UseOneWay)
    {
        bool outOfTop = true;
        const int pointCount = contact.GetManifold()->pointCount;
        for (int i = 0; i < pointCount && outOfTop; ++i)
        {
            const b2Vec2& p = manifold.points[i];
            const b2Vec2 relative = PointVelocity(*record.otherBody, p) - PointVelocity(*record.effectorBody, p);
            // Each point has to move upwards relative to the platform. A body rising at 3 over a
            // platform rising at 1 passes; one that falls or rests gives 0 or less, which ends the
            // loop and keeps the contact solid.
            outOfTop = b2Dot(relative, up) > 0.0f;
        }
        if (outOfTop)
        {
            // It came through the underside: it passes until the shapes part.
            if (CollisionListener2D* listener = GetCollisionListener2D())
                listener->DisableContactByEffector(&contact);
            return;
        }
    }

    if (m_UseSideFriction && m_UseSideBounce)
        return;
    const b2Vec2 n = SideNormal(record, manifold);
    // The dot product of normal and up: 1 on top, 0 at an upright side. At a variance of 10
    // degrees t is about 0.1745, and a normal tilted 10 degrees from the side direction gives
    // 0.1736, so it still counts as a side.
    const float d = c * n.y - s * n.x;
    // The threshold, in radians, is compared with the cosine directly.
    const float t = m_SideAngleVariance * kDegreesToRadians + kFloatEpsilon;
    if (-t < d && d < t)
    {
        if (!m_UseSideFriction)
            contact.SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact.SetRestitution(0.0f);
    }
    else
    {
        contact.SetFriction(MixedFriction(contact));
        contact.SetRestitution(MixedRestitution(contact));
    }
}

void PlatformEffector2D::InitializeClass()
{
    // Data stored under the first name is still read into the field that Transfer knows by the
    // second.
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
}

// ---------------------------------------------------------------------------
// Surface

SurfaceEffector2D::SurfaceEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode)
    , m_Random(0)
    , m_Speed(1.0f)
    , m_SpeedVariation(0.0f)
    , m_ForceScale(0.1f)
    , m_UseContactForce(false)
    , m_UseFriction(true)
    , m_UseBounce(true)
{
}

SurfaceEffector2D::~SurfaceEffector2D()
{
}

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SurfaceEffector2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SurfaceEffector2D)

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = Clamp(m_Speed, -kMaximumValue, kMaximumValue);
    m_SpeedVariation = Clamp(m_SpeedVariation, -kMaximumValue, kMaximumValue);
    m_ForceScale = Clamp(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetSpeed(float speed) { m_Speed = Clamp(speed, -kMaximumValue, kMaximumValue); }
void SurfaceEffector2D::SetSpeedVariation(float variation) { m_SpeedVariation = Clamp(variation, -kMaximumValue, kMaximumValue); }
void SurfaceEffector2D::SetForceScale(float scale) { m_ForceScale = Clamp(scale, 0.0f, 1.0f); }

void SurfaceEffector2D::SetUseFriction(bool use)
{
    m_UseFriction = use;
    UpdateFrictionBounceContacts();
}

void SurfaceEffector2D::SetUseBounce(bool use)
{
    m_UseBounce = use;
    UpdateFrictionBounceContacts();
}

void SurfaceEffector2D::UpdateFrictionBounceContacts()
{
    // Rewrites contacts that already exist; new ones are handled by BeginContactCallback. Both the
    // mix and the zero are written, so switching an option back on restores the contact.
    for (const EffectorContact& record : m_Contacts)
    {
        b2Contact& contact = *record.contact;
        contact.SetFriction(m_UseFriction ? MixedFriction(contact) : 0.0f);
        contact.SetRestitution(m_UseBounce ? MixedRestitution(contact) : 0.0f);
    }
}

void SurfaceEffector2D::BeginContactCallback(EffectorContact& record)
{
    // A new contact already carries Box2D's mixed values, so only the zeros need writing.
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::ContactUpdateCallback(float)
{
    for (const EffectorContact& record : m_Contacts)
    {
        b2Body& body = *record.otherBody;
        b2WorldManifold manifold;
        record.contact->GetWorldManifold(&manifold);
        const float speed = m_Speed + m_SpeedVariation * m_Random.GetFloat();
        const b2Vec2 n = SideNormal(record, manifold);
        // The normal turned clockwise: on a flat top, (0, 1) gives (1, 0), so a positive speed
        // drives bodies to the right.
        const b2Vec2 tangent(n.y, -n.x);
        // The mass cancels out, so heavy and light bodies speed up alike. On a flat top with scale
        // 0.1, mass 2, speed 5 and a body moving at 1, the impulse is 0.2 * 4 = 0.8, which adds
        // 0.4 units per second.
        const float k = m_ForceScale * body.GetMass();
        const b2Vec2 velocity = body.GetLinearVelocity();
        // Each axis on its own, not a projection onto the tangent.
        const b2Vec2 impulse(k * tangent.x * (speed - velocity.x), k * tangent.y * (speed - velocity.y));
        if (body.GetType() != b2_dynamicBody)
            continue;
        // At the contact point the push can also spin the body; at the centre of mass it does not.
        const b2Vec2 point = m_UseContactForce ? manifold.points[0] : body.GetWorldCenter();
        // Has to come before the impulse: with false as the last argument, Box2D ignores an
        // impulse on a sleeping body.
        Wake(body);
        body.ApplyLinearImpulse(impulse, point, false);
    }
}

void RegisterClass_PlatformEffector2D()
{
    // Passes InitializeClass as well, which sets up the name conversions; the surface effector has
    // none.
    RegisterInitializeClassCallback(PlatformEffector2D::GetClassIDStatic(), &PlatformEffector2D::RegisterClass, &PlatformEffector2D::InitializeClass, nullptr, nullptr);
}

void RegisterClass_SurfaceEffector2D()
{
    RegisterInitializeClassCallback(SurfaceEffector2D::GetClassIDStatic(), &SurfaceEffector2D::RegisterClass, nullptr, nullptr, nullptr);
}
