/*
 * Turns the contact records of an area or point effector into forces and damping on the other
 * bodies. Each ContactUpdateCallback draws one random number, derives a magnitude from it, then
 * walks m_Contacts and edits the Box2D bodies through ApplyForce and ApplyDrag. The area effector
 * computes one force for all records, while the point effector works out a direction and falloff
 * for each. Float settings are clamped in their setters and in CheckConsistency, so the update
 * loops use them unchecked.
 */
#include "Runtime/Physics2D/ForceEffectors2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/EffectorMath2D.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AreaEffector2D, true)
ORLIM_IMPLEMENT_OBJECT_CLASS(PointEffector2D, true)

using namespace EffectorMath2D;

namespace
{
// Just under a full turn in either direction. Angles are clamped and not wrapped, so 400 becomes
// 359.9999 and not 40.
const float kMaximumAngle = 359.9999f;
// Keeps the distance scale positive. At this floor the falloff starts only beyond 10000 units,
// since 10000 * 0.0001 = 1.
const float kMinimumDistanceScale = 0.0001f;
const float kFloatEpsilon = 1.1920929e-7f;

float ClampValue(float value) { return Clamp(value, -kMaximumValue, kMaximumValue); }
float ClampDrag(float value) { return Clamp(value, 0.0f, kMaximumValue); }
}

// ---------------------------------------------------------------------------
// Area

AreaEffector2D::AreaEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode)
    , m_Random(0)
    , m_ForceAngle(0.0f)
    , m_ForceMagnitude(10.0f)
    , m_ForceVariation(0.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.0f)
    , m_ForceTarget(kEffectorSelectionRigidbody)
    , m_UseGlobalAngle(false)
{
}

AreaEffector2D::~AreaEffector2D()
{
}

void AreaEffector2D::Reset()
{
    // The values repeat the constructor's defaults, so a change to one belongs in both. The random
    // generator keeps its state.
    Super::Reset();
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = kEffectorSelectionRigidbody;
    m_UseGlobalAngle = false;
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Goes with the version test below, which forces the global flag on for data stored as version
    // 1.
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // The first version's angle was always a world angle.
    if constexpr (TransferFunction::IsSafeBinaryRead())
        if (transfer.IsVersionSmallerOrEqual(1))
            m_UseGlobalAngle = true;
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AreaEffector2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AreaEffector2D)

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = Clamp(m_ForceAngle, -kMaximumAngle, kMaximumAngle);
    m_ForceMagnitude = ClampValue(m_ForceMagnitude);
    m_ForceVariation = ClampValue(m_ForceVariation);
    m_Drag = ClampDrag(m_Drag);
    m_AngularDrag = ClampDrag(m_AngularDrag);
    // The field is unsigned, so testing the upper end covers every bad value; a stored 7 falls
    // back to the rigidbody.
    if (m_ForceTarget > kEffectorSelectionCollider)
        m_ForceTarget = kEffectorSelectionRigidbody;
}

void AreaEffector2D::SetForceAngle(float degrees) { m_ForceAngle = Clamp(degrees, -kMaximumAngle, kMaximumAngle); }
void AreaEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampValue(magnitude); }
void AreaEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampValue(variation); }
void AreaEffector2D::SetDrag(float drag) { m_Drag = ClampDrag(drag); }
void AreaEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampDrag(drag); }

// Builds one world-space force from angle and magnitude and gives it to each record's other body.
// A body with two current contacts has two records, so it is pushed and damped twice.
void AreaEffector2D::ContactUpdateCallback(float deltaTime)
{
    // Drawn before the test for contacts, so the random sequence moves on with each call, even
    // when nothing is touching.
    const float r = m_Random.GetFloat();
    float angle = m_ForceAngle * kDegreesToRadians;
    if (!m_UseGlobalAngle)
    {
        // For a turn about z, q.z and q.w are the sine and cosine of half the angle, hence the
        // doubling. A transform turned by 90 degrees gives atan2(0.707, 0.707) = 45 degrees,
        // doubled to 90; with a force angle of 90 the push then points at 180 degrees, along
        // negative x.
        const Quaternionf q = QueryComponent<Transform>()->GetRotation();
        angle += 2.0f * std::atan2(q.z, q.w);
    }
    if (m_Contacts.empty())
        return;
    // One draw serves all records of this step. Magnitude 10, variation 4 and a draw of 0.5 give
    // 12.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * r;
    const b2Vec2 force(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
    for (const EffectorContact& record : m_Contacts)
    {
        b2Body& body = *record.otherBody;
        // A force at the centre of mass adds no spin; one at the centre of the touching shape's
        // bounding box can turn the body when the two points differ.
        const b2Vec2 point = m_ForceTarget == kEffectorSelectionRigidbody ? body.GetWorldCenter() : ChildCentre(*record.otherFixture, record.otherChildIndex);
        // The force is accumulated until the world steps, while the drag rescales the velocity at
        // once, so the drag acts on the velocity from before this push. Drag 1 over 0.02 seconds
        // divides it by 1.02.
        ApplyForce(body, force, point);
        ApplyDrag(body, m_Drag, m_AngularDrag, deltaTime);
    }
}

void AreaEffector2D::InitializeClass()
{
    // Lets data that stores the angle as m_ForceDirection load into m_ForceAngle.
    RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

// ---------------------------------------------------------------------------
// Point

PointEffector2D::PointEffector2D(MemLabelId label, ObjectCreationMode mode)
    : Effector2D(label, mode)
    , m_Random(0)
    , m_ForceMagnitude(-10.0f)
    , m_ForceVariation(0.0f)
    , m_DistanceScale(1.0f)
    , m_Drag(0.0f)
    , m_AngularDrag(0.0f)
    , m_ForceSource(kEffectorSelectionRigidbody)
    , m_ForceTarget(kEffectorSelectionRigidbody)
    , m_ForceMode(kEffectorForceConstant)
{
}

PointEffector2D::~PointEffector2D()
{
}

void PointEffector2D::Reset()
{
    Super::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = kEffectorSelectionRigidbody;
    m_ForceTarget = kEffectorSelectionRigidbody;
    m_ForceMode = kEffectorForceConstant;
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PointEffector2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PointEffector2D)

void PointEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceMagnitude = ClampValue(m_ForceMagnitude);
    m_ForceVariation = ClampValue(m_ForceVariation);
    m_DistanceScale = Clamp(m_DistanceScale, kMinimumDistanceScale, kMaximumValue);
    m_Drag = ClampDrag(m_Drag);
    m_AngularDrag = ClampDrag(m_AngularDrag);
    if (m_ForceSource > kEffectorSelectionCollider)
        m_ForceSource = kEffectorSelectionRigidbody;
    if (m_ForceTarget > kEffectorSelectionCollider)
        m_ForceTarget = kEffectorSelectionRigidbody;
    // An unknown mode falls to the last one, not to 0 as the selections do: 9 becomes inverse
    // squared.
    if (m_ForceMode > kEffectorForceInverseSquared)
        m_ForceMode = kEffectorForceInverseSquared;
}

void PointEffector2D::SetForceMagnitude(float magnitude) { m_ForceMagnitude = ClampValue(magnitude); }
void PointEffector2D::SetForceVariation(float variation) { m_ForceVariation = ClampValue(variation); }
void PointEffector2D::SetDistanceScale(float scale) { m_DistanceScale = Clamp(scale, kMinimumDistanceScale, kMaximumValue); }
void PointEffector2D::SetDrag(float drag) { m_Drag = ClampDrag(drag); }
void PointEffector2D::SetAngularDrag(float drag) { m_AngularDrag = ClampDrag(drag); }

// Works out source, direction and falloff anew for each record. The direction runs from source to
// target, so a positive magnitude repels and a negative one, such as the default -10, attracts.
void PointEffector2D::ContactUpdateCallback(float deltaTime)
{
    const float r = m_Random.GetFloat();
    if (m_Contacts.empty())
        return;
    const float magnitude = m_ForceMagnitude + m_ForceVariation * r;
    for (const EffectorContact& record : m_Contacts)
    {
        b2Vec2 source;
        if (m_ForceSource == kEffectorSelectionRigidbody)
        {
            // A static body's own position is not used; the collider's transform gives the source
            // instead, so colliders sharing one static body can have different sources.
            if (record.effectorBody->GetType() == b2_staticBody)
            {
                const Vector3f position = record.effectorCollider->QueryComponent<Transform>()->GetPosition();
                source.Set(position.x, position.y);
            }
            else
                source = record.effectorBody->GetPosition();
        }
        else
            source = ChildCentre(*record.effectorFixture, record.effectorChildIndex);
        b2Body& body = *record.otherBody;
        const b2Vec2 target = m_ForceTarget == kEffectorSelectionRigidbody ? body.GetWorldCenter() : ChildCentre(*record.otherFixture, record.otherChildIndex);

        b2Vec2 direction = target - source;
        float length = direction.Length();
        // Coinciding points have no direction to normalise; skipping it avoids a division by zero
        // and leaves the direction close to zero.
        if (length < kFloatEpsilon)
            length = 0.0f;
        else
            direction *= 1.0f / length;
        // The floor of 1 keeps the force from growing without bound near the source. With scale 1,
        // a distance of 0.5 still gives 1 and the full force, while a distance of 4 gives a
        // quarter in the linear mode and a sixteenth in the squared one.
        const float scaled = std::max(length * m_DistanceScale, 1.0f);
        b2Vec2 force;
        switch (m_ForceMode)
        {
        case kEffectorForceConstant: force = magnitude * direction; break;
        case kEffectorForceInverseLinear: force = (magnitude / scaled) * direction; break;
        case kEffectorForceInverseSquared: force = (magnitude / (scaled * scaled)) * direction; break;
        default: force = direction; break;
        }
        ApplyForce(body, force, target);
        ApplyDrag(body, m_Drag, m_AngularDrag, deltaTime);
    }
}

void RegisterClass_AreaEffector2D()
{
    RegisterInitializeClassCallback(AreaEffector2D::GetClassIDStatic(), &AreaEffector2D::RegisterClass, &AreaEffector2D::InitializeClass, nullptr, nullptr);
}

void RegisterClass_PointEffector2D()
{
    // Passes no initialise callback, as this class registers no name conversions.
    RegisterInitializeClassCallback(PointEffector2D::GetClassIDStatic(), &PointEffector2D::RegisterClass, nullptr, nullptr, nullptr);
}
