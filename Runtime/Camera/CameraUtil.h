#pragma once

// Small helpers shared by cameras and culling.

#include "Runtime/Math/Rect.h"

class Matrix4x4f;
class Plane;
class Vector3f;

// Rounds the corners, so adjacent viewports share their edge pixels exactly.
RectInt RectfToRectInt(const Rectf& rect);

// The six clip planes of a matrix, normalised: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes);

// World point to pixels (z: distance in front of the camera); false behind the eye plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& result, bool offscreen);
// Pixels and a distance from the camera back to a world point.
bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& result, bool offscreen);
