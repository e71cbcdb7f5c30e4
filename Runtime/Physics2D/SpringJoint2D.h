#pragma once

// Pulls the two anchors towards a rest distance through a spring given as a
// frequency and a damping ratio; frequency 0 holds the distance rigidly.

#include "Runtime/Physics2D/Joint2D.h"

class SpringJoint2D : public AnchoredJoint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(SpringJoint2D, AnchoredJoint2D, 231)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SpringJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~SpringJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

private:
    void ApplySpring() const;

    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
};
