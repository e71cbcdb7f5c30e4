#pragma once

// Small helpers shared by cameras and culling.

#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Plane;
class Vector3f;

// Rounds the corners, so adjacent viewports share their edge pixels exactly.
RectInt RectfToRectInt(const Rectf& rect);

// World point to pixels (z: distance in front of the camera); false behind the eye plane.
bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& result, bool offscreen);
// Pixels and a distance from the camera back to a world point.
bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& result, bool offscreen);

class GfxDevice;

// The device's half-texel convention: (0.5, +-0.5) where it applies, else (0, 0).
void GetHalfTexelOffsets(float& x, float& y);
// Orthographic projection of the rectangle in pixels, near -1, far 100.
void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& matrix);
void ApplyTexelOffsetsToPixelMatrix(bool invertY, Matrix4x4f& matrix);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity, bool invertY);
Rectf RectIntToRectf(const RectInt& rect);
// Into the device's screen convention where its origin differs from the engine's.
void FlipScreenRectIfNeeded(const GfxDevice& device, RectInt& rect);
void SetGLViewport(const Rectf& rect);
