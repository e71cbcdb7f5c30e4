/*
 * Builds a Box2D prismatic joint from the serialized axis angle, motor and translation limits.
 * Create turns these settings into a joint definition, and the setters change the stored settings
 * and, once a joint exists, the joint too. A change of the axis goes through ReCreate instead.
 * Cleanup can save the joint's reference angle for the next Create, so a rebuilt joint keeps the
 * same relative rotation of its bodies. Limits and motor are clamped both in CheckConsistency and
 * in the setters.
 */
#include "Runtime/Physics2D/SliderJoint2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/JointMath2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SliderJoint2D, true)

using namespace JointMath2D;

namespace
{
b2PrismaticJoint* Prismatic(b2Joint* joint) { return static_cast<b2PrismaticJoint*>(joint); }

void ClampLimits(JointTranslationLimits2D& limits)
{
    // The lower limit wins when the two cross: 5 and 2 become 5 and 5. It is clamped first because
    // the upper one is compared with the result.
    limits.m_LowerTranslation = ClampValue(limits.m_LowerTranslation);
    limits.m_UpperTranslation = std::max(ClampValue(limits.m_UpperTranslation), limits.m_LowerTranslation);
}
}

SliderJoint2D::SliderJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_Angle(0.0f)
    , m_UseMotor(false)
    , m_UseLimits(false)
    , m_HasSavedReferenceAngle(false)
    , m_SavedReferenceAngle(0.0f)
{
}

SliderJoint2D::~SliderJoint2D()
{
}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_Angle = 0.0f;
    m_Motor = JointMotor2D();
    m_TranslationLimits = JointTranslationLimits2D();
    m_UseMotor = false;
    m_UseLimits = false;
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Version 2 marks angles measured from the x axis. A 0 stored by version 1 meant the y axis
    // and becomes 90 below, on the safe binary path.
    transfer.SetVersion(2);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    // The first version measured the axis from y.
    if constexpr (TransferFunction::IsSafeBinaryRead())
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Angle += 90.0f;
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SliderJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SliderJoint2D)

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Angle = ClampValue(m_Angle);
    ClampMotor(m_Motor);
    ClampLimits(m_TranslationLimits);
}

void SliderJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2PrismaticJointDef definition;
    const float axis = m_Angle * kDegreesToRadians;
    // A unit vector in body A's space: 0 degrees gives (1, 0) and 90 degrees gives (0, 1).
    definition.localAxisA.Set(std::cos(axis), std::sin(axis));
    // The joint holds the bodies at this relative angle. Measuring it anew on a rebuild would take
    // any turn since then as the new rest, so a saved angle goes first.
    definition.referenceAngle = m_HasSavedReferenceAngle ? m_SavedReferenceAngle : RelativeAngle();
    definition.enableLimit = m_UseLimits;
    // Box2D needs the lower limit not to exceed the upper, so the pair is put in order here
    // whether or not it was clamped.
    definition.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // A linear speed, through the same factor as the hinge's angular one (and back in the readout).
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    definition.localAnchorA.Set(anchorA.x, anchorA.y);
    definition.localAnchorB.Set(anchorB.x, anchorB.y);
    FinalizeCreateJoint(definition);
}

void SliderJoint2D::Cleanup(bool forgetState)
{
    if (forgetState)
        m_HasSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        // Read before Super::Cleanup, while the joint is still there. With no joint, an angle
        // saved earlier stays as it is.
        m_SavedReferenceAngle = Prismatic(m_Joint)->GetReferenceAngle();
        m_HasSavedReferenceAngle = true;
    }
    Super::Cleanup(forgetState);
}

void SliderJoint2D::SetAngle(float degrees)
{
    m_Angle = ClampValue(degrees);
    // Box2D offers no way to change the axis of a live prismatic joint, so the joint has to be
    // built again.
    if (m_Joint != nullptr)
        ReCreate(true);
}

void SliderJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        Prismatic(m_Joint)->EnableMotor(use);
}

void SliderJoint2D::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (m_Joint != nullptr)
        Prismatic(m_Joint)->EnableLimit(use);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    ClampMotor(m_Motor);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = Prismatic(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    m_TranslationLimits = limits;
    ClampLimits(m_TranslationLimits);
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = Prismatic(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    }
}

int SliderJoint2D::GetLimitState() const
{
    const b2PrismaticJoint* joint = Prismatic(m_Joint);
    if (joint == nullptr)
        return 0;
    return LimitState(joint->IsLimitEnabled(), joint->GetJointTranslation(), joint->GetLowerLimit(), joint->GetUpperLimit(), b2_linearSlop);
}

float SliderJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? Prismatic(m_Joint)->GetReferenceAngle() * kRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? Prismatic(m_Joint)->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    // On the same scale as m_MotorSpeed: a slide of 1 unit per second reads as about 57.3.
    return m_Joint != nullptr ? Prismatic(m_Joint)->GetJointSpeed() * kRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    // Box2D wants the inverse step, so 0.02 becomes 50; too small a step is turned away before the
    // division.
    if (m_Joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return Prismatic(m_Joint)->GetMotorForce(1.0f / timeStep);
}

void RegisterClass_SliderJoint2D()
{
    RegisterInitializeClassCallback(SliderJoint2D::GetClassIDStatic(), &SliderJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
