#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// Positive for clockwise order when y points up.
float SignedTriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c);
float SignedTriangleArea2D(const Vector3f* points);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Screen-coverage estimates. Box corners come in the AABB corner order.
float CalculateProjectedBoxArea2D(const Vector3f* corners);
float CalculateBoxAreaRadialFrustum(Vector3f* corners, float fov, float zNear, float zFar, float screenSize);
float CalculateBoxAreaRadialFrustum2(Vector3f* corners, float b, float a, float k);
float CalculateTriangleAreaRadialFrustum(Vector3f* points, float fov, float zNear, float zFar, float screenSize);
float CalculateTriangleAreaRadialFrustum2(Vector3f* points, float b, float a, float k);
float CalculateTriangleAreaRotationless(Vector3f* points, float fov, float k1, float k2, Vector3f& viewPosition);
