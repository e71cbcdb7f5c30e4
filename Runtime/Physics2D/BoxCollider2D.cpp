/*
 * Turns a size and an offset into one Box2D polygon fixture. CreateInternal asks the base class
 * for the body and matrix, maps the four corners into body space, has them validated and hands the
 * shape to FinalizeCreate. A changed size goes through RecreateCollider, which removes the old
 * fixture and comes back to CreateInternal. Loaded data passes CheckConsistency, which keeps both
 * sides finite and above a small minimum.
 */
#include "Runtime/Physics2D/BoxCollider2D.h"
#include <box2d/box2d.h>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Physics2D/Physics2DMath.h"
#include "Runtime/Physics2D/PolygonShapeValidation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(BoxCollider2D, true)

namespace
{
const float kMinimumSize = 0.0001f;
}

BoxCollider2D::BoxCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode)
    , m_Size(1.0f, 1.0f)
{
}

BoxCollider2D::~BoxCollider2D()
{
}

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (!CalculateLocalBounds(bounds))
        return;
    // Extents are half sizes, hence the doubling: an extent of (1.5, 0.5) gives a size of (3, 1).
    // If no bounds were found, the values left by the base reset stay.
    SetSize(Vector2f(2.0f * bounds.GetExtent().x, 2.0f * bounds.GetExtent().y));
    SetOffset(Vector2f(bounds.GetCenter().x, bounds.GetCenter().y));
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is concerned with object references alone, and the size holds none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size", kMathCompoundNodeMetaFlags);
    if constexpr (TransferFunction::IsSafeBinaryRead())
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Version 1 data stores the offset as m_Center. It is read after the base class has
            // transferred m_Offset, so the old value wins.
            transfer.Transfer(m_Offset, "m_Center");
            if (!IsFinite(m_Offset.x) || !IsFinite(m_Offset.y))
                m_Offset = Vector2f::zero;
        }
    }
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(BoxCollider2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(BoxCollider2D)

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad side resets both. Otherwise each side is raised on its own: (-2, 3) becomes (0.0001,
    // 3).
    if (!IsFinite(m_Size.x) || !IsFinite(m_Size.y))
    {
        m_Size = Vector2f(1.0f, 1.0f);
        return;
    }
    m_Size.x = m_Size.x > kMinimumSize ? m_Size.x : kMinimumSize;
    m_Size.y = m_Size.y > kMinimumSize ? m_Size.y : kMinimumSize;
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // For a size that is not a number this comparison is false, so such a value goes on to the
    // finiteness check below.
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= Vector2f::epsilon * Vector2f::epsilon)
        return;
    // A size that is not a number is refused: the corners would reach the solver as such.
    if (!IsFinite(size.x) || !IsFinite(size.y))
        return;
    m_Size = Vector2f(size.x > kMinimumSize ? size.x : kMinimumSize, size.y > kMinimumSize ? size.y : kMinimumSize);
    RecreateCollider(true, nullptr);
}

void BoxCollider2D::CreateInternal(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    CalculateColliderTransformation(&body, matrix, ignore);

    const Vector2f h(m_Size.x * 0.5f, m_Size.y * 0.5f);
    // The corners run counter-clockwise from the lower left. Size (2, 1) and offset (0.5, 0) give
    // (-0.5, -0.5), (1.5, -0.5), (1.5, 0.5) and (-0.5, 0.5).
    const Vector2f local[4] = {
        Vector2f(m_Offset.x - h.x, m_Offset.y - h.y), Vector2f(m_Offset.x + h.x, m_Offset.y - h.y),
        Vector2f(m_Offset.x + h.x, m_Offset.y + h.y), Vector2f(m_Offset.x - h.x, m_Offset.y + h.y),
    };
    b2Vec2 corners[4];
    for (int i = 0; i < 4; ++i)
    {
        const Vector2f p = MapPoint2D(matrix, local[i]);
        corners[i].Set(p.x, p.y);
    }
    b2Vec2 kept[8];
    int keptCount = 0;
    // The matrix may have flattened the box, so the corners are checked before Box2D builds a
    // polygon from them. On refusal the collider stays without a fixture and keeps the error code.
    if (!ValidatePolygonShape(corners, 4, kept, keptCount))
    {
        SetCreationError(kCreationNoShape);
        return;
    }
    b2PolygonShape shape;
    shape.Set(kept, keptCount);
    // The skin is copied from the tuning global as the shape is built; changing the global later
    // does not alter this copy.
    shape.m_radius = b2_polygonRadius;
    b2FixtureDef definition;
    b2Shape* shapes[1] = { &shape };
    FinalizeCreate(matrix, definition, body, shapes, 1);
}

void RegisterClass_BoxCollider2D()
{
    RegisterInitializeClassCallback(BoxCollider2D::GetClassIDStatic(), &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr);
}
