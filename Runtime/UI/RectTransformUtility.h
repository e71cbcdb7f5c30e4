#pragma once

// Stateless geometry of the canvas UI for the scripts' rectangle utilities: whether a
// screen point lies in a rect transform, distances to a segment and a quadrilateral, and
// pixel snapping of points and rectangles to whole pixels of the root canvas.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Transform;

namespace UI
{
class Canvas;
class RectTransform;

float DistancePointToLineSegment(const Vector3f& point, const Vector3f& start, const Vector3f& end);
// 0 inside the polygon of the four corners (x-y plane), else the distance to its nearest edge.
float DistanceToRectangle(const Vector3f corners[4], const Vector2f& point);
// Without a camera screen pixels are world units (overlay canvases); with one, by ray.
bool PointInRectangle(const Vector2f& screenPoint, RectTransform* rectTransform, Camera* camera);
// How far, in local units, the ancestors of transform below stop would move if each were
// snapped to whole pixels at the scale (halves round down).
Vector3f GetInheritedPixelAdjustment(const Transform& transform, const RectTransform* stop, float scale);
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* transform, Canvas* canvas);
Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
}
