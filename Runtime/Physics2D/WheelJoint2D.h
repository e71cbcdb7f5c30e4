#pragma once

// A wheel: the connected body turns freely (or by its motor) and rides a sprung
// suspension axis fixed in body A. Never joined to the ground.

#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/JointRecords2D.h"

class WheelJoint2D : public AnchoredJoint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D, 235)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    WheelJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~WheelJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    const JointSuspension2D& GetSuspension() const { return m_Suspension; }
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);

    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    JointSuspension2D m_Suspension;
    JointMotor2D m_Motor;
    bool m_UseMotor;
};
