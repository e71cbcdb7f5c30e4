/*
 * Turns a line of points into one two-sided Box2D edge per segment. CreateInternal maps the points
 * through the collider's matrix, drops those too close together, and hands the remaining edges to
 * FinalizeCreate as one set of shapes. SetPoints replaces the line and triggers that rebuild. A
 * line that cannot give at least one segment leaves a creation error instead of fixtures.
 */
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(EdgeCollider2D, true)

namespace
{
// A squared length, compared with b2DistanceSquared: points closer than about 0.0071 are merged.
const float kWeldDistanceSquared = 5.025e-5f;
}

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode)
    , m_Points(kMemPhysics)
{
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

EdgeCollider2D::~EdgeCollider2D()
{
}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (!CalculateLocalBounds(bounds))
        return;
    const Vector3f& c = bounds.GetCenter();
    const Vector3f& e = bounds.GetExtent();
    // A box with no width along x gives the default segment, left as it is.
    if (e.x < 5.025e-5f)
    {
        m_Points.clear();
        m_Points.push_back(Vector2f(-0.5f, 0.0f));
        m_Points.push_back(Vector2f(0.5f, 0.0f));
        return;
    }
    // The segment runs level through the middle of the bounds: centre x 2 with extent 1.5 gives
    // ends at x 0.5 and 3.5.
    const Vector2f ends[2] = { Vector2f(c.x - e.x, c.y), Vector2f(c.x + e.x, c.y) };
    SetPoints(ends, 2);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Points, "m_Points", 0x10);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(EdgeCollider2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(EdgeCollider2D)

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    RecreateCollider(true, nullptr);
    return true;
}

int EdgeCollider2D::TransformPoints(const Matrix4x4f& matrix, dynamic_array<b2Vec2>& out) const
{
    out.resize_uninitialized(m_Points.size());
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        // The offset is added before the mapping, so it is scaled and rotated along with the
        // points.
        const Vector2f p = MapPoint2D(matrix, m_Points[i] + m_Offset);
        out[i].Set(p.x, p.y);
    }
    return static_cast<int>(m_Points.size());
}

void EdgeCollider2D::CreateInternal(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    // Points can also arrive through Transfer, which does not pass the count check of SetPoints.
    if (m_Points.size() < 2)
    {
        SetCreationError(kCreationNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    CalculateColliderTransformation(&body, matrix, ignore);

    dynamic_array<b2Vec2> mapped(kMemTempAlloc);
    TransformPoints(matrix, mapped);
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    for (const b2Vec2& point : mapped)
    {
        // A single non-finite point rejects the whole line, not just its own segments.
        if (!IsFinite(point.x) || !IsFinite(point.y))
        {
            SetCreationError(kCreationNoShape);
            return;
        }
        // Each point is measured against the last one kept, not its direct neighbour. With x at 0,
        // 0.005 and 0.01, the second is dropped (0.000025) and the third kept (0.0001), so a run
        // of tiny steps still advances.
        if (kept.empty() || b2DistanceSquared(point, kept.back()) > kWeldDistanceSquared)
            kept.push_back(point);
    }
    if (kept.size() <= 1)
    {
        SetCreationError(kCreationNoShape);
        return;
    }

    // The edges get their final size before any address is taken, since growing the array later
    // would leave the pointers in shapes dangling. Four kept points give three edges.
    dynamic_array<b2EdgeShape> edges(kMemTempAlloc);
    edges.resize_initialized(kept.size() - 1);
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    for (size_t i = 0; i + 1 < kept.size(); ++i)
    {
        edges[i].SetTwoSided(kept[i], kept[i + 1]);
        edges[i].m_radius = b2_polygonRadius;
        shapes.push_back(&edges[i]);
    }
    b2FixtureDef definition;
    FinalizeCreate(matrix, definition, body, shapes.data(), static_cast<int>(shapes.size()));
}

void RegisterClass_EdgeCollider2D()
{
    RegisterInitializeClassCallback(EdgeCollider2D::GetClassIDStatic(), &EdgeCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}
