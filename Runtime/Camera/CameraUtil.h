#pragma once

// Small helpers shared by cameras and culling.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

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

class GfxDevice;

// The device's half-texel convention: (0.5, +-0.5) where it applies, else (0, 0).
void GetHalfTexelOffsets(float& x, float& y);
// Orthographic projection of the rectangle in pixels, near -1, far 100.
void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& matrix);
void ApplyTexelOffsetsToPixelMatrix(bool invertY, Matrix4x4f& matrix);
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity, bool invertY);
// The unit square as projection and the identity as view.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noTexelOffsets, GfxDevice& device);
// The window in pixels as viewport and pixel matrix.
void SetupPixelCorrectCoordinates();
Rectf RectIntToRectf(const RectInt& rect);
// Into the device's screen convention where its origin differs from the engine's.
void FlipScreenRectIfNeeded(const GfxDevice& device, RectInt& rect);
void SetGLViewport(const Rectf& rect);
void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane* plane);
// The planes of the device's projection and view as the built-in camera clip planes.
void SetClippingPlaneShaderProps(GfxDevice& device);

// Sets the device's view, world and projection back on leaving the scope.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();

private:
    DeviceMVPMatricesState(const DeviceMVPMatricesState&) = delete;
    DeviceMVPMatricesState& operator=(const DeviceMVPMatricesState&) = delete;

    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
};

class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device);
    ~DeviceViewProjMatricesState();

private:
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
