#pragma once

// Keeps the two anchors at a fixed distance, or (max-distance-only) no further apart
// than it, like a rope.

#include "Runtime/Physics2D/Joint2D.h"

class DistanceJoint2D : public AnchoredJoint2D
{
    ORLIM_DECLARE_OBJECT_CLASS(DistanceJoint2D, AnchoredJoint2D, 232)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    DistanceJoint2D(MemLabelId label, ObjectCreationMode mode);
    ~DistanceJoint2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    bool GetMaxDistanceOnly() const { return m_MaxDistanceOnly; }
    void SetMaxDistanceOnly(bool maxOnly);
    void AutoCalculateDistance();

    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;

private:
    float m_Distance;
    bool m_MaxDistanceOnly;
};
