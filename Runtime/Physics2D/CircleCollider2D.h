#pragma once

// A circle whose radius follows the larger of the transform's X and Y scale.

#include "Runtime/Physics2D/Collider2D.h"

class CircleCollider2D : public Collider2D
{
    ORLIM_DECLARE_OBJECT_CLASS(CircleCollider2D, Collider2D, 58)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CircleCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~CircleCollider2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateInternal(Rigidbody2D* ignore) override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

private:
    float m_Radius;
};
