#pragma once

// The device's matrices as drawing sets them up and puts them back: the full-screen
// projection, the camera clip planes derived from them, and scopes that restore them.

#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class Plane;

// The six clip planes of a matrix, normalised: left, right, bottom, top, near, far.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes);
// The unit square as projection and the identity as view.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noTexelOffsets, GfxDevice& device);
void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane* plane);
// The planes of the device's projection and view as the built-in camera clip planes.
void SetClippingPlaneShaderProps(GfxDevice& device);

// Sets the device's view, world and projection back on leaving the scope.
class DeviceMVPMatricesState
{
public:
    explicit DeviceMVPMatricesState(GfxDevice& device);
    ~DeviceMVPMatricesState();

    const Matrix4x4f& GetViewMatrix() const { return m_View; }
    const Matrix4x4f& GetProjMatrix() const { return m_Projection; }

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
