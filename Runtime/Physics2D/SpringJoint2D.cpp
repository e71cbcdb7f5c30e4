/*
 * Keeps two anchors at a distance with a Box2D distance joint, either rigid or springy. Create
 * makes the joint first and then calls ApplySpring, which the setters call as well, so a change
 * reaches a live joint without a rebuild. Before there is a joint, the setters only store the
 * clamped value for Create.
 */
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/JointMath2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SpringJoint2D, true)

using namespace JointMath2D;

namespace
{
// ClampDistance raises a distance of 0 to this, so the rest length stays above zero.
const float kMinimumDistance = 0.005f;

float ClampDistance(float distance) { return Clamp(distance, kMinimumDistance, kMaximumValue); }

// The solver takes a stiffness and a damping; frequency 0 is a rigid distance.
void ApplySpringTo(b2DistanceJoint& joint, float distance, float frequency, float dampingRatio)
{
    if (frequency <= 0.0f)
    {
        // Equal lengths leave no play, and with zero stiffness Box2D solves the joint as a rigid
        // rod.
        SetLengths(joint, distance, distance, distance);
        joint.SetStiffness(0.0f);
        joint.SetDamping(0.0f);
        return;
    }
    float stiffness = 0.0f, damping = 0.0f;
    // Two bodies of mass 2 have an effective mass of 1, so frequency 1 and ratio 0.5 give a
    // stiffness of about 39.5 and a damping of about 6.3. The values fit the masses at the time of
    // this call.
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint.GetBodyA(), joint.GetBodyB());
    // The length may run from 0 to b2_maxFloat, so only the spring pulls the anchors back.
    SetLengths(joint, distance, 0.0f, b2_maxFloat);
    joint.SetStiffness(stiffness);
    joint.SetDamping(damping);
}
}

SpringJoint2D::SpringJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_Distance(1.0f)
    , m_DampingRatio(0.0f)
    , m_Frequency(1.0f)
{
}

SpringJoint2D::~SpringJoint2D()
{
}

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SpringJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SpringJoint2D)

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampDistance(m_Distance);
    m_DampingRatio = Clamp(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = Clamp(m_Frequency, 0.0f, kMaximumValue);
}

void SpringJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef definition;
    definition.length = m_Distance;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    definition.localAnchorA.Set(anchorA.x, anchorA.y);
    definition.localAnchorB.Set(anchorB.x, anchorB.y);
    FinalizeCreateJoint(definition);
    // The stiffness depends on the joined bodies' masses, known only now.
    ApplySpring();
}

void SpringJoint2D::ApplySpring() const
{
    // Changes only the Box2D joint and none of the stored settings, so the method can be const.
    if (m_Joint != nullptr)
        ApplySpringTo(*static_cast<b2DistanceJoint*>(m_Joint), m_Distance, m_Frequency, m_DampingRatio);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampDistance(distance);
    ApplySpring();
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    // At ratio 1 the spring settles without swinging past its rest length; at 0 it is undamped.
    m_DampingRatio = Clamp(ratio, 0.0f, 1.0f);
    ApplySpring();
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = Clamp(frequency, 0.0f, kMaximumValue);
    ApplySpring();
}

Vector2f SpringJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForce(m_Joint, timeStep);
}

float SpringJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorque(m_Joint, timeStep);
}

void RegisterClass_SpringJoint2D()
{
    RegisterInitializeClassCallback(SpringJoint2D::GetClassIDStatic(), &SpringJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
