/*
 * Keeps the motor and limit settings in degrees beside the live Box2D joint, which works in
 * radians. The settings outlive that joint, so they can be changed while none exists; the angle
 * and speed queries then give 0.
 */
#pragma once

// A revolute 2D joint: the bodies turn about the shared anchor, with an optional
// motor and angle limits relative to the rest angle the joint was created with.

#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/JointRecords2D.h"

class HingeJoint2D : public AnchoredJoint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D, 233)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    HingeJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~HingeJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void Cleanup(bool forgetState) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointAngleLimits2D& GetLimits() const { return m_AngleLimits; }
    void SetLimits(const JointAngleLimits2D& limits);

    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    float GetMotorTorque(float timeStep) const;

private:
    JointMotor2D m_Motor;
    // The bounds may be in either order; they are sorted when passed to Box2D.
    JointAngleLimits2D m_AngleLimits;
    bool m_UseMotor;
    bool m_UseLimits;
    // Set when Cleanup saves the angle of a live joint, and cleared when it is told to forget.
    bool m_HasSavedReferenceAngle;
    // In radians, and meaningful only while the flag above is set.
    float m_SavedReferenceAngle;
};
