#pragma once

// Pushes its game object's Rigidbody2D every fixed step with a world force, a force
// in the body's own frame and a torque (degrees-based, as scripts set it).

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    ORLIM_DECLARE_OBJECT_CLASS(ConstantForce2D, PhysicsUpdateBehaviour2D, 247)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ConstantForce2D(MemLabelId label, ObjectCreationMode mode);
    ~ConstantForce2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void FixedUpdate() override;

    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};
