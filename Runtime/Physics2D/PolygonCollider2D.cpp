/*
 * Turns the stored paths into Box2D polygons. CreateInternal obtains the body and matrix, then
 * ExtractConvexShapes maps the paths, tessellates them together and keeps the pieces that pass
 * validation both before and after Box2D builds its hull. FinalizeCreate receives those shapes,
 * which live in one block that must stay allocated until that call returns. Reset and SmartReset
 * replace the paths without recreating fixtures.
 */
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include <algorithm>
#include <cmath>
#include <new>
#include <box2d/box2d.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Geometry/PolygonTessellator.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Physics2D/PolygonShapeValidation.h"
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, true)

namespace
{
// Box2D's usual limit for a polygon. The tessellator is given the same number, and the fixed
// arrays for a piece are sized by it.
const int kMaxPolygonVertices = 8;
// The square of 0.005 units.
const float kPointWeldDistanceSquared = 2.5e-5f;
// The square of 1,000,000 units, compared with a squared length to avoid a root.
const float kMaximumMappedDistanceSquared = 1e12f;
// Paths this small map into a buffer on the stack.
const int kStackPoints = 240;

// The comparison is exact because Box2D copies the input points into its hull unchanged. A
// fallback box with corners at (±1, ±1) is therefore caught unless the piece really had those
// corners.
bool IsValidHullOf(const b2PolygonShape& shape, const b2Vec2* points, int count)
{
    if (shape.m_count < 3 || shape.m_count > kMaxPolygonVertices)
        return false;
    for (int i = 0; i < shape.m_count; ++i)
    {
        bool given = false;
        for (int j = 0; j < count && !given; ++j)
            given = shape.m_vertices[i] == points[j];
        if (!given)
            return false;
    }
    b2Vec2 kept[kMaxPolygonVertices];
    int keptCount = 0;
    // The hull may have fewer points than were given, so it has to pass the size and area checks
    // on its own.
    return ::ValidatePolygonShape(shape.m_vertices, shape.m_count, kept, keptCount);
}
}

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode)
    : Collider2D(label, mode)
{
}

PolygonCollider2D::~PolygonCollider2D()
{
}

void PolygonCollider2D::Reset()
{
    Super::Reset();
    // Passes false for recreate: this changes the stored outline and leaves any fixtures as they
    // are.
    CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f::zero, false);
}

void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    // The outline of the sprite drawn here, when there is one with opaque pixels.
    if (SpriteRenderer* renderer = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<SpriteRenderer>() : nullptr)
        if (Sprite* sprite = renderer->GetSprite())
        {
            m_Points.GenerateFrom(*sprite, Vector2f::zero, 0.25f, 200, true);
            // A sprite that yields no path falls through to the pentagon below.
            if (m_Points.GetPathCount() > 0)
                return;
        }
    AABB bounds;
    float r = 1.0f;
    Vector2f centre = Vector2f::zero;
    if (CalculateLocalBounds(bounds))
    {
        // The larger extent serves both axes, so the pentagon stays regular: extents 2 and 1 give
        // a radius of 2.
        r = std::max(bounds.GetExtent().x, bounds.GetExtent().y);
        // Written as a negation so that NaN, as well as zero, falls back to 1.
        if (!(r > 0.0f))
            r = 1.0f;
        centre = Vector2f(bounds.GetCenter().x, bounds.GetCenter().y);
    }
    CreatePrimitive(5, Vector2f(r, r), centre, false);
}

template<class TransferFunction>
void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Points, "m_Points", 0x10);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PolygonCollider2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PolygonCollider2D)

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    // The inner test avoids a division by zero. Five sides give a step of 72 degrees: the first
    // point is (0, 1) and the second about (0.951, 0.309), before scale and offset. With zero or
    // fewer sides the loop adds nothing and the path is set empty.
    const float step = 2.0f * static_cast<float>(M_PI) / static_cast<float>(sides > 0 ? sides : 1);
    float angle = 0.0f;
    for (int i = 0; i < sides; ++i, angle += step)
        points.push_back(Vector2f(std::sin(angle) * scale.x + offset.x, std::cos(angle) * scale.y + offset.y));
    m_Points.SetPathCount(1);
    m_Points.SetPath(0, points.data(), static_cast<int>(points.size()));
    if (recreate)
        RecreateCollider(true, nullptr);
}

// The out buffer must have room for every point of the path, since welding can shorten the result
// but nothing lengthens it.
int PolygonCollider2D::TransformPoints(const Polygon2D::TPath& path, const Matrix4x4f& m, const Vector2f& offset, b2Vec2* out)
{
    int written = 0;
    for (const Vector2f& point : path)
    {
        // The offset is added before the matrix, so it is scaled and rotated along with the point.
        const float qx = point.x + offset.x, qy = point.y + offset.y;
        const float x = m.Get(0, 0) * qx + m.Get(0, 1) * qy + m.Get(0, 3);
        const float y = m.Get(1, 0) * qx + m.Get(1, 1) * qy + m.Get(1, 3);
        // Depth counts towards the distance limit below but is dropped from the 2D result.
        const float z = m.Get(2, 0) * qx + m.Get(2, 1) * qy + m.Get(2, 3);
        // A point that is not a number or lies far out spoils the whole path.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(x * x + y * y + z * z <= kMaximumMappedDistanceSquared))
            return 0;
        const b2Vec2 mapped(x, y);
        // Compares with the last point written, not the last one read, so a run of tiny steps is
        // kept once it has moved more than 0.005 units in total.
        if (written > 0 && b2DistanceSquared(mapped, out[written - 1]) <= kPointWeldDistanceSquared)
            continue;
        out[written++] = mapped;
    }
    return written;
}

// A yes-or-no form of the free function, for callers that do not need the welded points.
bool PolygonCollider2D::ValidatePolygonShape(const b2Vec2* points, int count)
{
    b2Vec2 kept[kMaxPolygonVertices];
    int keptCount = 0;
    return ::ValidatePolygonShape(points, count, kept, keptCount);
}

// Pieces are handled one by one: a rejected piece records an error and the rest go on, so a
// collider can be built from part of its outline.
b2PolygonShape* PolygonCollider2D::ExtractConvexShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& matrix)
{
    PolygonTessellator tessellator;
    int contours = 0;
    for (int p = 0; p < m_Points.GetPathCount(); ++p)
    {
        const Polygon2D::TPath& path = m_Points.GetPath(p);
        if (path.size() < 3)
            continue;
        b2Vec2 stackBuffer[kStackPoints];
        dynamic_array<b2Vec2> heapBuffer(kMemTempAlloc);
        b2Vec2* buffer = stackBuffer;
        // Exactly 240 points still fit on the stack; the heap buffer is resized from 241 up.
        if (path.size() > static_cast<size_t>(kStackPoints))
        {
            heapBuffer.resize_uninitialized(path.size());
            buffer = heapBuffer.data();
        }
        const int mapped = TransformPoints(path, matrix, m_Offset, buffer);
        dynamic_array<Vector2f> contour(kMemTempAlloc);
        contour.resize_uninitialized(static_cast<size_t>(mapped));
        for (int i = 0; i < mapped; ++i)
            contour[i] = Vector2f(buffer[i].x, buffer[i].y);
        // All paths go into one tessellator before it runs, so that a path inside another can cut
        // a hole instead of becoming a separate solid.
        tessellator.AddContour(contour.data(), mapped);
        ++contours;
    }
    if (contours == 0 || !tessellator.Tessellate(kMaxPolygonVertices) || tessellator.GetElementCount() == 0)
        return nullptr;

    const int elementCount = tessellator.GetElementCount();
    // Sized for the case where every piece is accepted. This is raw memory: a slot holds a shape
    // only after the placement new below.
    b2PolygonShape* block = static_cast<b2PolygonShape*>(ORLIM_MALLOC_ALIGNED(kMemPhysics2D, sizeof(b2PolygonShape) * elementCount, alignof(b2PolygonShape)));
    int accepted = 0;
    const Vector2f* vertices = tessellator.GetVertices();
    for (int e = 0; e < elementCount; ++e)
    {
        const int* element = tessellator.GetElement(e);
        b2Vec2 kept[kMaxPolygonVertices];
        int keptCount = 0;
        // Pieces with fewer than eight corners end at kUndefined, and the index test comes first
        // so that a full piece is not read past its end.
        for (int i = 0; i < kMaxPolygonVertices && element[i] != PolygonTessellator::kUndefined; ++i)
        {
            const b2Vec2 v(vertices[element[i]].x, vertices[element[i]].y);
            // Tessellation can put corners close together again, so neighbours are welded a second
            // time here.
            if (keptCount > 0 && b2DistanceSquared(v, kept[keptCount - 1]) <= kPointWeldDistanceSquared)
                continue;
            kept[keptCount++] = v;
        }
        b2Vec2 welded[kMaxPolygonVertices];
        int weldedCount = 0;
        if (keptCount < 3 || !::ValidatePolygonShape(kept, keptCount, welded, weldedCount))
        {
            SetCreationError(kCreationPiecesDropped);
            continue;
        }
        // The slot follows accepted, not e, so a rejected piece leaves no gap: if the second of
        // three pieces fails, the third is built in slot 1.
        b2PolygonShape* shape = new (block + accepted) b2PolygonShape();
        shape->Set(welded, weldedCount);
        // The solver builds its own hull and falls back to a unit box when it finds none:
        // only a hull of the given points that passes the check again becomes a fixture.
        if (!IsValidHullOf(*shape, welded, weldedCount))
        {
            shape->~b2PolygonShape();
            SetCreationError(kCreationPiecesDropped);
            continue;
        }
        ++accepted;
        shape->m_radius = b2_polygonRadius;
        // The list points into the block and owns nothing, so its entries are dangling once the
        // block is freed.
        shapes.push_back(shape);
    }
    if (accepted == 0)
    {
        FreeConvexShapes(block);
        return nullptr;
    }
    return block;
}

void PolygonCollider2D::FreeConvexShapes(b2PolygonShape* block)
{
    // The shapes own nothing: the block goes as it came.
    ORLIM_FREE(kMemPhysics2D, block);
}

void PolygonCollider2D::CreateInternal(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() <= 2)
    {
        SetCreationError(kCreationNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    // Shapes are built in the space of the body chosen here, so this has to come before
    // extraction.
    CalculateColliderTransformation(&body, matrix, ignore);
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    b2PolygonShape* block = ExtractConvexShapes(shapes, matrix);
    if (block == nullptr)
    {
        SetCreationError(kCreationNoShape);
        return;
    }
    b2FixtureDef definition;
    FinalizeCreate(matrix, definition, body, shapes.data(), static_cast<int>(shapes.size()));
    // Box2D clones a shape into each fixture it creates, so the block is needed no longer than the
    // call above.
    FreeConvexShapes(block);
}

void PolygonCollider2D::InitializeClass()
{
    // Lets data stored under the name m_Poly load into m_Points.
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
}

void RegisterClass_PolygonCollider2D()
{
    RegisterInitializeClassCallback(PolygonCollider2D::GetClassIDStatic(), &PolygonCollider2D::RegisterClass, &PolygonCollider2D::InitializeClass, nullptr, nullptr);
}
