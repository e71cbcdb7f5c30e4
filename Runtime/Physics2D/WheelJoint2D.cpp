/*
 * Joins this object's body to a connected one with a Box2D wheel joint built from the stored
 * suspension and motor settings. The fields hold their values with or without a joint, and Create
 * reads them whenever it builds one. A new suspension rebuilds a live joint, while motor changes
 * are written straight into it. Angles and speeds are in degrees here and in radians in the
 * solver, so they are converted on the way in and out.
 */
#include "Runtime/Physics2D/WheelJoint2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/JointMath2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(WheelJoint2D, true)

using namespace JointMath2D;

namespace
{
// The cast is unchecked and holds because Create passes a b2WheelJointDef. A null joint stays
// null, so callers may test the result.
b2WheelJoint* Wheel(b2Joint* joint) { return static_cast<b2WheelJoint*>(joint); }
}

WheelJoint2D::WheelJoint2D(MemLabelId label, ObjectCreationMode mode)
    : AnchoredJoint2D(label, mode)
    , m_UseMotor(false)
{
}

WheelJoint2D::~WheelJoint2D()
{
}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_Motor = JointMotor2D();
    m_UseMotor = false;
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a pass that only remaps references ends here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    // The bool takes a single byte; aligning puts the motor back on an aligned offset. Reading and
    // writing share this order, so moving a line changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(WheelJoint2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(WheelJoint2D)

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension.m_DampingRatio = Clamp(m_Suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = Clamp(m_Suspension.m_Frequency, 0.0f, kMaximumValue);
    m_Suspension.m_Angle = ClampValue(m_Suspension.m_Angle);
    ClampMotor(m_Motor);
}

void WheelJoint2D::Create()
{
    // A wheel always needs the body it carries.
    const Orlim::GameObject* gameObject = GetGameObjectPtr();
    const Rigidbody2D* connected = ResolveConnectedBody();
    if (gameObject == nullptr || !gameObject->IsActive() || connected == nullptr)
        return;
    const Orlim::GameObject* connectedObject = connected->GetGameObjectPtr();
    if (connectedObject == nullptr || !connectedObject->IsActive())
        return;

    b2WheelJointDef definition;
    // The axis lies in body A's frame: 0 degrees gives (1, 0), and 90 degrees gives about 1.5708
    // radians, which is (0, 1).
    const float axis = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    definition.localAxisA.Set(std::cos(axis), std::sin(axis));
    definition.enableMotor = m_UseMotor;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    // The solver's own translation limits stay off: the suspension is a spring only.
    definition.enableLimit = false;
    Vector2f anchorA, anchorB;
    ScaledAnchors(anchorA, anchorB);
    definition.localAnchorA.Set(anchorA.x, anchorA.y);
    definition.localAnchorB.Set(anchorB.x, anchorB.y);
    FinalizeCreateJoint(definition);
    // The spring is set after creation because its formula needs both bodies, which are read from
    // the finished joint. Two bodies of mass 2 act as a mass of 1, so 2 Hz gives a stiffness of (2
    // * pi * 2)^2, about 158. A frequency of 0 leaves no spring, and the wheel slides freely along
    // the axis.
    if (b2WheelJoint* joint = Wheel(m_Joint))
    {
        // The spring's stiffness depends on the joined masses.
        float stiffness = 0.0f, damping = 0.0f;
        if (m_Suspension.m_Frequency > 0.0f)
            b2LinearStiffness(stiffness, damping, m_Suspension.m_Frequency, m_Suspension.m_DampingRatio, joint->GetBodyA(), joint->GetBodyB());
        joint->SetStiffness(stiffness);
        joint->SetDamping(damping);
    }
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension = suspension;
    // Box2D fixes the axis when the joint is created, so a new angle needs a new joint. Without
    // one, the value waits for the next Create.
    if (m_Joint != nullptr)
        ReCreate(false);
}

void WheelJoint2D::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (m_Joint != nullptr)
        Wheel(m_Joint)->EnableMotor(use);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = motor;
    // Setting a motor also switches it on. To store values for a motor that stays off, call
    // SetUseMotor(false) afterwards.
    m_UseMotor = true;
    if (b2WheelJoint* joint = Wheel(m_Joint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

float WheelJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? Wheel(m_Joint)->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? Wheel(m_Joint)->GetJointAngularSpeed() * kRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    // Box2D multiplies the motor's impulse by the inverse time step, 50 for a step of 0.02, so a
    // step near zero must be turned away before the division.
    if (m_Joint == nullptr || timeStep < kMinimumTimeStep)
        return 0.0f;
    return Wheel(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

void RegisterClass_WheelJoint2D()
{
    RegisterInitializeClassCallback(WheelJoint2D::GetClassIDStatic(), &WheelJoint2D::RegisterClass, nullptr, nullptr, nullptr);
}
