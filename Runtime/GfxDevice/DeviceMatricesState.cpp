/*
 * Derives clip planes from projection matrices, sets up a full-screen projection and restores
 * device matrices at the end of a scope. The camera planes are looked up by name among the
 * device's built-in vectors and computed from the projection and view the device holds at that
 * moment. Both scope destructors therefore put the matrices back first and compute the planes
 * last.
 */
#include "Runtime/GfxDevice/DeviceMatricesState.h"

#include <cmath>
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Vector4.h"

void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane* planes)
{
    const float* m = matrix.GetPtr();
    const float r3[4] = { m[3], m[7], m[11], m[15] };
    for (int i = 0; i < 6; ++i)
    {
        // Two planes share a row: i = 4 adds row 2 to the fourth row, i = 5 subtracts it. With the
        // identity matrix, i = 0 gives (1, 0, 0, 1), the plane x + 1 = 0 with its normal pointing
        // inwards.
        const int row = i / 2;
        const float sign = (i & 1) ? -1.0f : 1.0f;
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = r3[c] + sign * m[row + c * 4];
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A normal of zero length yields an all-zero plane instead of a division by zero.
        const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
        planes[i] = Plane(p[0] * inverse, p[1] * inverse, p[2] * inverse, p[3] * inverse);
    }
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noTexelOffsets, GfxDevice& device)
{
    float x = 0, y = 0;
    if (device.UsesHalfTexelOffset() && !noTexelOffsets)
    {
        const RectInt viewport = device.GetViewport();
        // A viewport 800 wide shifts x by 0.000625, half a pixel in the unit square; an empty one
        // gives no shift.
        x = viewport.width != 0 ? 0.5f / viewport.width : 0;
        y = viewport.height != 0 ? 0.5f / viewport.height : 0;
        if (device.GetActiveRenderTexture() == nullptr)
            y = -y;
    }
    Matrix4x4f matrix;
    matrix.SetOrtho(x, x + 1, y, y + 1, nearPlane, farPlane);
    device.SetProjectionMatrix(matrix);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane* plane)
{
    Plane planes[6];
    ExtractProjectionPlanes(matrix, planes);
    *plane = planes[4];
}

void SetClippingPlaneShaderProps(GfxDevice& device)
{
    Plane planes[6];
    ExtractProjectionPlanes(device.GetDeviceProjectionMatrix() * device.GetViewMatrix(), planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    char name[] = "orlim_CameraWorldClipPlanes0";
    for (int i = 0; i < 6; ++i)
    {
        // The terminator is the last byte, so the digit sits at the size minus 2. A name that is
        // not in the table is skipped.
        name[sizeof(name) - 2] = static_cast<char>('0' + i);
        int index;
        if (IsVectorBuiltinParam(name, &index))
            values.SetVectorParam(index, Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance));
    }
}

DeviceMVPMatricesState::DeviceMVPMatricesState(GfxDevice& device)
    : m_Device(device)
    , m_View(device.GetViewMatrix())
    , m_World(device.GetWorldMatrix())
    , m_Projection(device.GetProjectionMatrix())
{
}

DeviceMVPMatricesState::~DeviceMVPMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    SetClippingPlaneShaderProps(m_Device);
}

// The world matrix is not saved, so a change to it outlasts this scope.
DeviceViewProjMatricesState::DeviceViewProjMatricesState(GfxDevice& device)
    : m_Device(device)
    , m_View(device.GetViewMatrix())
    , m_Projection(device.GetProjectionMatrix())
{
}

DeviceViewProjMatricesState::~DeviceViewProjMatricesState()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    SetClippingPlaneShaderProps(m_Device);
}
