/*
 * Drives a Box2D revolute joint from settings kept in degrees. Create turns them into a joint
 * definition and hands it to the base's FinalizeCreateJoint, the setters change the stored values
 * and a live joint together, and the angle queries convert the joint's radians back. Cleanup and
 * Create also share a saved reference angle, which carries the rest pose across a rebuild.
 */
#include "Runtime/Physics2D/HingeJoint2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/JointMath2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(HingeJoint2D, true)

using namespace JointMath2D;

namespace
{
// The cast holds because Create builds nothing but revolute joints here; a null joint stays null.
b2RevoluteJoint* Revolute(b2Joint* joint) { return static_cast<b2RevoluteJoint*>(joint); }
}

HingeJoint2D::HingeJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_UseMotor(false)
    , m_UseLimits(false)
    , m_HasSavedReferenceAngle(false)
    , m_SavedReferenceAngle(0.0f)
{
}

HingeJoint2D::~HingeJoint2D()
{
}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_Motor = JointMotor2D();
    m_AngleLimits = JointAngleLimits2D();
    m_UseMotor = false;
    m_UseLimits = false;
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The saved reference angle is not stored, so a newly loaded joint takes its rest angle from
    // the poses at creation.
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(HingeJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(HingeJoint2D)

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    m_AngleLimits.m_LowerAngle = ClampValue(m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampValue(m_AngleLimits.m_UpperAngle);
}

void HingeJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2RevoluteJointDef definition;
    definition.enableLimit = m_UseLimits;
    // Box2D wants lower <= upper, so bounds given as 45 and -10 become -10 and 45, in radians. The
    // stored pair keeps its order.
    definition.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    definition.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians;
    definition.enableMotor = m_UseMotor;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // A rebuilt joint reuses its earlier rest angle. If a body at rest at 30 degrees now stands at
    // 50, the joint angle stays 20; measuring afresh would make it 0 and shift the limits by 20
    // degrees.
    definition.referenceAngle = m_HasSavedReferenceAngle ? m_SavedReferenceAngle : RelativeAngle();
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    definition.localAnchorA.Set(anchorA.x, anchorA.y);
    definition.localAnchorB.Set(anchorB.x, anchorB.y);
    FinalizeCreateJoint(definition);
}

void HingeJoint2D::Cleanup(bool forgetState)
{
    if (forgetState)
        m_HasSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        // Must be read before the base destroys the joint. With no live joint, an angle saved
        // earlier is kept.
        m_SavedReferenceAngle = Revolute(m_Joint)->GetReferenceAngle();
        m_HasSavedReferenceAngle = true;
    }
    Super::Cleanup(forgetState);
}

void HingeJoint2D::SetUseMotor(bool use)
{
    // The live joint is switched in place, with no rebuild; without one the flag waits for the
    // next Create.
    m_UseMotor = use;
    if (m_Joint != nullptr)
        Revolute(m_Joint)->EnableMotor(use);
}

void HingeJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        Revolute(m_Joint)->EnableLimit(use);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    // Giving a motor also switches it on, whatever the flag was.
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = Revolute(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampValue(limits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = ClampValue(limits.m_UpperAngle);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = Revolute(m_Joint))
    {
        joint->EnableLimit(true);
        // Sorted as in Create, because Box2D's SetLimits asserts lower <= upper.
        joint->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians,
            std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians);
    }
}

int HingeJoint2D::GetLimitState() const
{
    const b2RevoluteJoint* joint = Revolute(m_Joint);
    if (joint == nullptr)
        return 0;
    // The angles are in radians, and Box2D's angular slop serves as the tolerance.
    return LimitState(joint->IsLimitEnabled(), joint->GetJointAngle(), joint->GetLowerLimit(), joint->GetUpperLimit(), b2_angularSlop);
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->GetReferenceAngle() * kRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->GetJointAngle() * kRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? Revolute(m_Joint)->GetJointSpeed() * kRadiansToDegrees : 0.0f;
}

Vector2f HingeJoint2D::GetReactionForce(float timeStep) const
{
    return ReactionForce(m_Joint, timeStep);
}

float HingeJoint2D::GetReactionTorque(float timeStep) const
{
    return ReactionTorque(m_Joint, timeStep);
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    // The minimum keeps the division below from running on a zero or tiny step. Box2D expects the
    // inverse step: 0.02 seconds becomes 50.
    if (m_Joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return Revolute(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

void RegisterClass_HingeJoint2D()
{
    RegisterInitializeClassCallback(HingeJoint2D::GetClassIDStatic(), &HingeJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
