/*
 * Stores friction and bounciness and holds both to the range 0 to 100000. The setters clamp at
 * once, while Transfer moves the raw numbers and leaves it to CheckConsistency to clamp what was
 * read.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(PhysicsMaterial2D, false)

namespace
{
const float kMaximumSurfaceValue = 100000.0f;

float ClampSurfaceValue(float value)
{
    // With these bounds, -1 becomes 0 and 250000 becomes 100000.
    return ClampPhysicsValue(value, 0.0f, kMaximumSurfaceValue);
}
}

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_Friction(0.4f)
    , m_Bounciness(0.0f)
{
}

PhysicsMaterial2D::~PhysicsMaterial2D()
{
}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    // The same defaults as in the constructor; change both places together, or a reset material
    // will differ from a new one.
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

template<class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A pass that remaps object references has no use for two plain floats, so it ends after the
    // base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Friction, "friction", kDontAnimate);
    transfer.Transfer(m_Bounciness, "bounciness", kDontAnimate);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PhysicsMaterial2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PhysicsMaterial2D)

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampSurfaceValue(m_Friction);
    m_Bounciness = ClampSurfaceValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = ClampSurfaceValue(friction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampSurfaceValue(bounciness);
}

void RegisterClass_PhysicsMaterial2D()
{
    RegisterInitializeClassCallback(PhysicsMaterial2D::GetClassIDStatic(), &PhysicsMaterial2D::RegisterClass, nullptr, nullptr, nullptr);
}
