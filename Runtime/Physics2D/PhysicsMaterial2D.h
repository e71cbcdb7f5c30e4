#pragma once

// The surface values of 2D fixtures. Colliders copy them when they build their
// fixtures; the material keeps no list of users and pushes nothing to live fixtures.

#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject, 62)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsMaterial2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

private:
    float m_Friction;
    float m_Bounciness;
};
