#pragma once

// Small helpers shared by cameras and culling.

#include "Runtime/Math/Rect.h"

class Matrix4x4f;
class Plane;

// Rounds the corners, so adjacent viewports share their edge pixels exactly.
RectInt RectfToRectInt(const Rectf& rect);

// The six clip planes of a matrix, normalised: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes);
