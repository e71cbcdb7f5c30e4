/*
 * Pushes the Rigidbody2D of its own game object anew in every fixed step, so the push lasts as
 * long as FixedUpdate runs. The force, the relative force and the torque are plain stored values:
 * the setters, Reset and Transfer write them, and FixedUpdate passes them on without changing
 * them. CheckConsistency replaces non-finite values by zero.
 */
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ConstantForce2D, true)

namespace
{
const float kDegreesToRadians = 0.017453292f;

// One bad component discards the whole vector: (NaN, 5) becomes (0, 0), not (0, 5).
void ZeroUnlessFinite(Vector2f& value)
{
    if (!IsFinite(value.x) || !IsFinite(value.y))
        value = Vector2f::zero;
}
}

ConstantForce2D::ConstantForce2D(MemLabelId label, ObjectCreationMode mode)
    : PhysicsUpdateBehaviour2D(label, mode)
    , m_Force(Vector2f::zero)
    , m_RelativeForce(Vector2f::zero)
    , m_Torque(0.0f)
{
}

ConstantForce2D::~ConstantForce2D()
{
}

void ConstantForce2D::Reset()
{
    Super::Reset();
    m_Force = Vector2f::zero;
    m_RelativeForce = Vector2f::zero;
    m_Torque = 0.0f;
}

template<class TransferFunction>
void ConstantForce2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no object references, so a pass that only remaps references is done
    // after the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Force, "m_Force", kMathCompoundNodeMetaFlags);
    transfer.Transfer(m_RelativeForce, "m_RelativeForce", kMathCompoundNodeMetaFlags);
    transfer.Transfer(m_Torque, "m_Torque");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ConstantForce2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(ConstantForce2D)

void ConstantForce2D::CheckConsistency()
{
    Super::CheckConsistency();
    ZeroUnlessFinite(m_Force);
    ZeroUnlessFinite(m_RelativeForce);
    if (!IsFinite(m_Torque))
        m_Torque = 0.0f;
}

void ConstantForce2D::FixedUpdate()
{
    // Exactly a Rigidbody2D, as the body that the game object itself carries.
    Rigidbody2D* body = QueryComponent<Rigidbody2D>();
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    // The stored torque is in degree units and is converted only here: 90 reaches the body as
    // about 1.571.
    body->AddTorque(m_Torque * kDegreesToRadians, 0);
}

void RegisterClass_ConstantForce2D()
{
    RegisterInitializeClassCallback(ConstantForce2D::GetClassIDStatic(), &ConstantForce2D::RegisterClass, nullptr, nullptr, nullptr);
}
