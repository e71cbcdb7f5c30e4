#pragma once

// An outline of one or more closed paths, concave or with holes. At creation the
// paths are mapped into the body's space and split into convex pieces the solver
// accepts; each piece becomes one fixture.

#include "Runtime/Graphics/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

struct b2Vec2;
class b2PolygonShape;

class PolygonCollider2D : public Collider2D
{
    ORLIM_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D, 60)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PolygonCollider2D(MemLabelId label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void SmartReset() override;
    void CreateInternal(Rigidbody2D* ignore) override;

    // Callers that change the paths then call RefreshPoly.
    virtual Polygon2D& GetPoly() { return m_Points; }
    const Polygon2D& GetPoly() const { return m_Points; }
    void RefreshPoly() { RecreateCollider(true, nullptr); }
    // One regular polygon, its first point straight up from the offset, clockwise.
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate);

    // Maps one path into body space; the number of points written, 0 when it fails.
    static int TransformPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset, b2Vec2* out);
    static bool ValidatePolygonShape(const b2Vec2* points, int count);
    // The solver polygons of all paths, appended to shapes; the block holding them
    // (free with FreeConvexShapes), or null when no piece was accepted.
    b2PolygonShape* ExtractConvexShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix);
    static void FreeConvexShapes(b2PolygonShape* block);

    static void InitializeClass();

private:
    Polygon2D m_Points;
};
