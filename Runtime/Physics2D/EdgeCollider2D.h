#pragma once

// An open line of segments. Each segment is a two-sided edge fixture: the solver's
// chains collide from one side only.

#include <box2d/b2_math.h>
#include "Runtime/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    ORLIM_DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D, 68)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    EdgeCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~EdgeCollider2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void SmartReset() override;
    void CreateInternal(Rigidbody2D* ignore) override;

    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // False and nothing changed for fewer than two points.
    bool SetPoints(const Vector2f* points, int count);
    // Writes every point plus the offset through the matrix; returns the count.
    int TransformPoints(const Matrix4x4f& matrix, dynamic_array<b2Vec2>& out) const;

private:
    dynamic_array<Vector2f> m_Points;
};
