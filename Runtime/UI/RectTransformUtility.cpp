/*
 * Answers two kinds of question: where a point lies relative to a rectangle, and where a point or
 * rectangle lands once aligned to the canvas's pixel grid. The hit test builds the rectangle's
 * world corners, then intersects a camera ray with two triangles or measures distance in the x-y
 * plane. Both snapping entry points take the same path: PreparePixelSnap decides whether snapping
 * applies, PrepareMatrices fills in the rest of a PixelSnap on the stack, the ancestors' rounding
 * offset is added, and Snap does the rounding. Nothing is kept between calls.
 */
#include "Runtime/UI/RectTransformUtility.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/RectTransform.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/UI/Canvas.h"

namespace UI
{
namespace
{
    const float kProjectiveEpsilon = 1e-7f;

    // A projective point: divided by w, or the origin when w is about 0.
    Vector3f TransformProjective(const Matrix4x4f& m, const Vector3f& p)
    {
        const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
        const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
        const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
        const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
        if (std::fabs(w) > kProjectiveEpsilon)
            return Vector3f(x / w, y / w, z / w);
        return Vector3f(0, 0, 0);
    }

    // What both snapping operations share: the canvas rect transform, its matrices, its
    // rectangle's origin and the root canvas's scale.
    struct PixelSnap
    {
        RectTransform* canvasRect;
        Matrix4x4f toCanvas;
        Matrix4x4f fromCanvas;
        float originX, originY;
        float scale;

        // Maps through canvas space, snaps x and y there, and maps back (z kept).
        Vector3f Snap(const Vector3f& local) const
        {
            Vector3f q = TransformProjective(toCanvas, local);
            // The grid passes through the rectangle's origin, so the origin is taken off before
            // rounding and put back after. With scale 2, originX -50.5 and q.x 10.3, 20.6 + 50.5 +
            // 0.5 floors to 71, and (71 - 50.5) / 2 gives 10.25.
            q.x = (std::floor(q.x * scale - originX + 0.5f) + originX) / scale;
            q.y = (std::floor(q.y * scale - originY + 0.5f) + originY) / scale;
            return TransformProjective(fromCanvas, q);
        }
    };

    // Null when the component has no game object or the object has no RectTransform;
    // PreparePixelSnap relies on this to refuse such a canvas.
    RectTransform* RectTransformOf(const Orlim::Component& component)
    {
        Orlim::GameObject* gameObject = component.GetGameObjectPtr();
        if (gameObject == nullptr)
            return nullptr;
        return static_cast<RectTransform*>(gameObject->QueryComponentExactTypeImplementation(RectTransform::GetClassIDStatic()));
    }

    // False leaves the input unchanged: no canvas, world space, a root scale of 0, or a
    // canvas without a rect transform.
    bool PreparePixelSnap(Canvas* canvas, PixelSnap& snap)
    {
        if (canvas == nullptr || canvas->GetRenderMode() == Canvas::kWorldSpace)
            return false;
        snap.scale = canvas->GetRootCanvas().GetScaleFactor();
        snap.canvasRect = RectTransformOf(*canvas);
        // Snap and GetInheritedPixelAdjustment divide by the scale, so 0 must stop here. The
        // matrices and origin are still unset at this point.
        return snap.scale != 0 && snap.canvasRect != nullptr;
    }

    // Call only after PreparePixelSnap has returned true, since canvasRect is dereferenced
    // unchecked.
    void PrepareMatrices(const Transform& transform, PixelSnap& snap)
    {
        snap.toCanvas = snap.canvasRect->GetWorldToLocalMatrix() * transform.GetLocalToWorldMatrix();
        InvertMatrix4x4_Full(snap.toCanvas.m_Data, snap.fromCanvas.m_Data);
        const Rectf& rect = snap.canvasRect->GetRect();
        snap.originX = rect.x;
        snap.originY = rect.y;
    }
}

float DistancePointToLineSegment(const Vector3f& point, const Vector3f& start, const Vector3f& end)
{
    const Vector3f d = end - start;
    const float lengthSq = Dot(d, d);
    // Coinciding ends would make the division below 0 / 0.
    if (lengthSq == 0)
        return Magnitude(point - start);
    // t is the projection's place along the segment, 0 at start and 1 at end. From (0,0,0) to
    // (10,0,0), the point (13,4,0) gives 130 / 100 = 1.3, so its distance is taken to the end: 5.
    const float t = Dot(point - start, d) / lengthSq;
    if (t < 0)
        return Magnitude(point - start);
    if (t > 1)
        return Magnitude(point - end);
    return Magnitude(point - (start + d * t));
}

float DistanceToRectangle(const Vector3f corners[4], const Vector2f& point)
{
    bool inside = false;
    // Even-odd test: each edge crossed to the right of the point flips inside. j trails i, so the
    // closing edge from corner 3 to corner 0 comes first.
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& ci = corners[i];
        const Vector3f& cj = corners[j];
        // The first comparison also skips horizontal edges, which keeps the divisor ci.y - cj.y
        // from being 0.
        if ((ci.y > point.y) != (cj.y > point.y) && point.x < (point.y - cj.y) * (ci.x - cj.x) / (ci.y - cj.y) + cj.x)
            inside = !inside;
    }
    if (inside)
        return 0;
    // z is dropped here and from the corners, so the distance stays in the plane the crossing test
    // used.
    const Vector3f q(point.x, point.y, 0);
    float nearest = INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f a(corners[i].x, corners[i].y, 0);
        const Vector3f b(corners[(i + 1) % 4].x, corners[(i + 1) % 4].y, 0);
        nearest = std::min(nearest, DistancePointToLineSegment(q, a, b));
    }
    return nearest;
}

bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rectTransform, Camera* camera)
{
    if (rectTransform == nullptr)
        return true;
    const Rectf r = rectTransform->GetRect();
    const Matrix4x4f toWorld = rectTransform->GetLocalToWorldMatrix();
    // The corners go round the perimeter: DistanceToRectangle joins neighbours into edges, and the
    // two triangles below share the diagonal from 0 to 2. Another order would test a different
    // shape.
    const Vector3f corners[4] = {
        toWorld.MultiplyPoint3(Vector3f(r.x, r.y, 0)),
        toWorld.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0)),
        toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0)),
        toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0)),
    };
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2]) || IntersectRayTriangle(ray, corners[0], corners[2], corners[3]);
    }
    return DistanceToRectangle(corners, screenPoint) == 0;
}

Vector3f GetInheritedPixelAdjustment(const Transform& transform, const RectTransform* stop, float scale)
{
    Vector3f sum(0, 0, 0);
    // The transform's own position is not counted, nor is that of stop. If stop is not among the
    // ancestors, the walk runs to the root.
    for (const Transform* above = transform.GetParent(); above != nullptr && above != stop; above = above->GetParent())
    {
        const Vector3f& local = above->GetLocalPosition();
        // At scale 2 a local x of 10.3 is 20.6 pixels, which rounds to 21 and adds 0.4; the final
        // division makes that 0.2 local units.
        sum.x += std::floor(local.x * scale + 0.4999f) - local.x * scale;
        sum.y += std::floor(local.y * scale + 0.4999f) - local.y * scale;
    }
    return sum * (1.0f / scale);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, Canvas* canvas)
{
    PixelSnap snap;
    if (transform == nullptr || !PreparePixelSnap(canvas, snap))
        return point;
    PrepareMatrices(*transform, snap);
    const Vector3f a = GetInheritedPixelAdjustment(*transform, snap.canvasRect, snap.scale);
    const Vector3f snapped = snap.Snap(Vector3f(point.x + a.x, point.y + a.y, a.z));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rectTransform->GetRect();
    PixelSnap snap;
    if (!PreparePixelSnap(canvas, snap))
        return r;
    PrepareMatrices(*rectTransform, snap);
    const Vector3f a = GetInheritedPixelAdjustment(*rectTransform, snap.canvasRect, snap.scale);
    // Each side is snapped through its midpoint, and only the coordinate across that side is used.
    // Size is the difference of snapped sides, not a rounded size: with identity matrices, origin
    // 0, scale 1 and no adjustment, x 0.4 and width 2.2 give sides 0 and 3, so width 3.
    const Vector3f left = snap.Snap(Vector3f(r.x + a.x, r.y + r.height / 2 + a.y, a.z));
    const Vector3f bottom = snap.Snap(Vector3f(r.x + r.width / 2 + a.x, r.y + a.y, a.z));
    const Vector3f right = snap.Snap(Vector3f(r.x + r.width + a.x, r.y + r.height / 2 + a.y, a.z));
    const Vector3f top = snap.Snap(Vector3f(r.x + r.width / 2 + a.x, r.y + r.height + a.y, a.z));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
}
