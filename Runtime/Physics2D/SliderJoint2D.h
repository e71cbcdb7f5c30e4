/*
 * Keeps the joint's settings as plain values that can be read and set with or without a live Box2D
 * joint, while the readouts of limit state, translation, speed and force come from that joint and
 * give 0 without one.
 */
#pragma once

// A prismatic 2D joint: the connected body slides along an axis fixed in body A,
// with an optional motor and translation limits.

#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/JointRecords2D.h"

class SliderJoint2D : public AnchoredJoint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D, 234)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SliderJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~SliderJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void Cleanup(bool forgetState) override;

    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool use);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    void SetLimits(const JointTranslationLimits2D& limits);

    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    // In degrees, from body A's x axis.
    float m_Angle;
    JointMotor2D m_Motor;
    JointTranslationLimits2D m_TranslationLimits;
    // SetMotor and SetLimits also turn on the matching one of these two flags.
    bool m_UseMotor;
    bool m_UseLimits;
    // Set by Cleanup(false) when a joint exists and cleared by Cleanup(true). The angle below, in
    // radians, counts only while this is true.
    bool m_HasSavedReferenceAngle;
    float m_SavedReferenceAngle;
};
