/*
 * Holds two anchors at a set distance through a Box2D distance joint whose minimum and maximum
 * length do the work. Create fills the joint definition from the stored distance and the rope
 * switch. Afterwards a new distance is written into the live joint, while flipping the switch
 * builds the joint again. Without a live joint both setters only store their value, which the next
 * Create picks up.
 */
#include "Runtime/Physics2D/DistanceJoint2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Physics2D/JointMath2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(DistanceJoint2D, true)

using namespace JointMath2D;

namespace
{
const float kMinimumDistance = 0.005f;

// Zero and negative distances come out as 0.005, so a clamped length never collapses to nothing.
float ClampDistance(float distance) { return Clamp(distance, kMinimumDistance, kMaximumValue); }

// A rope keeps the anchors no further apart than the distance; otherwise exactly at it.
void ApplyDistance(b2DistanceJoint& joint, float distance, bool maxOnly)
{
    // With a distance of 3 a rope gets the range 0 to 3, and a rigid link gets 3 to 3. Create sets
    // up the same ranges, and the two must agree.
    SetLengths(joint, distance, maxOnly ? 0.0f : distance, distance);
}
}

DistanceJoint2D::DistanceJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_Distance(1.0f)
    , m_MaxDistanceOnly(false)
{
}

DistanceJoint2D::~DistanceJoint2D()
{
}

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(DistanceJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(DistanceJoint2D)

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
}

void DistanceJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef definition;
    definition.length = m_Distance;
    definition.minLength = m_MaxDistanceOnly ? 0.0f : m_Distance;
    definition.maxLength = m_Distance;
    // Zero stiffness turns the spring off, so only the length limits act: equal limits make a
    // rigid link, a lower limit of 0 a rope that can go slack.
    definition.stiffness = 0.0f;
    definition.damping = 0.0f;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    definition.localAnchorA.Set(anchorA.x, anchorA.y);
    definition.localAnchorB.Set(anchorB.x, anchorB.y);
    FinalizeCreateJoint(definition);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    if (m_Joint != nullptr)
        ApplyDistance(*static_cast<b2DistanceJoint*>(m_Joint), m_Distance, m_MaxDistanceOnly);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool maxOnly)
{
    // Setting the same value again must not rebuild a working joint.
    if (maxOnly == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = maxOnly;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// Measures the present world distance between the anchors. The default of 1 is stored first and
// remains when there is no connected body or a transform is missing. Depth is ignored: anchors at
// (0, 0, 0) and (3, 4, 9) give 5.
void DistanceJoint2D::AutoCalculateDistance()
{
    m_Distance = 1.0f;
    const Rigidbody2D* connected = ResolveConnectedBody();
    if (connected == nullptr)
        return;
    const Transform* own = QueryComponent<Transform>();
    const Transform* other = connected->QueryComponent<Transform>();
    if (own == nullptr || other == nullptr)
        return;
    const Vector3f a = own->TransformPoint(Vector3f(m_Anchor.x, m_Anchor.y, 0.0f));
    const Vector3f b = other->TransformPoint(Vector3f(m_ConnectedAnchor.x, m_ConnectedAnchor.y, 0.0f));
    m_Distance = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

Vector2f DistanceJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForce(m_Joint, timeStep);
}

float DistanceJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorque(m_Joint, timeStep);
}

void RegisterClass_DistanceJoint2D()
{
    RegisterInitializeClassCallback(DistanceJoint2D::GetClassIDStatic(), &DistanceJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
