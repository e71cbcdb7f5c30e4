#pragma once

// A rectangle in the collider's local space; through the collider matrix it becomes
// a general quadrilateral in body space when the transform is sheared or tilted.

#include "Runtime/Physics2D/Collider2D.h"

class BoxCollider2D : public Collider2D
{
    ORLIM_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D, 61)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    BoxCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void CreateInternal(Rigidbody2D* ignore) override;

    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);

private:
    Vector2f m_Size;
};
