/*
 * Converts between rectangles, pixels and world points, and loads pixel-space projections and
 * viewports into the device. CameraProject and CameraUnProject mirror each other, with z as the
 * distance along the view axis. LoadPixelMatrix and SetGLViewport chain the smaller helpers and
 * end in a device call. The screen flip and the half-texel shift depend on the active render
 * texture, so the target must be set before either is used.
 */
#include "Runtime/Camera/CameraUtil.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

RectInt RectfToRectInt(const Rectf& rect)
{
    const int x = static_cast<int>(std::floor(rect.x + 0.5f));
    const int y = static_cast<int>(std::floor(rect.y + 0.5f));
    const int width = static_cast<int>(rect.x + rect.width + 0.5f) - x;
    const int height = static_cast<int>(rect.y + rect.height + 0.5f) - y;
    return RectInt(x, y, width, height);
}

namespace
{
    void TransformPoint4(const Matrix4x4f& matrix, const float in[4], float out[4])
    {
        const float* m = matrix.GetPtr();
        for (int row = 0; row < 4; ++row)
            out[row] = m[row] * in[0] + m[row + 4] * in[1] + m[row + 8] * in[2] + m[row + 12] * in[3];
    }
}

bool CameraProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& result, bool)
{
    const float in[4] = { point.x, point.y, point.z, 1 };
    float clip[4];
    TransformPoint4(worldToClip, in, clip);
    // Under a perspective projection, a w this near zero belongs to a point on the eye plane,
    // which has no pixel position to divide out.
    if (std::fabs(clip[3]) <= 1e-7f)
    {
        result = Vector3f(0, 0, 0);
        return false;
    }
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    result.x = (clip[0] / clip[3] + 1.0f) * viewport.width * 0.5f + viewport.x;
    result.y = (clip[1] / clip[3] + 1.0f) * viewport.height * 0.5f + viewport.y;
    result.z = Dot(forward, point - cameraToWorld.GetPosition());
    return true;
}

bool CameraUnProject(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                     const RectInt& viewport, Vector3f& result, bool)
{
    result = Vector3f(0, 0, 0);
    // A viewport without pixels (a minimised window) has no point to unproject.
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    // The depth of 0.95 only picks a spot on the pixel's ray; point.z sets the final distance
    // further down.
    const float in[4] = { (point.x - viewport.x) * 2.0f / viewport.width - 1.0f, (point.y - viewport.y) * 2.0f / viewport.height - 1.0f,
                          0.95f, 1.0f };
    float world[4];
    TransformPoint4(clipToWorld, in, world);
    result = Vector3f(0, 0, 0);
    if (std::fabs(world[3]) <= 1e-7f)
        return false;
    const Vector3f p(world[0] / world[3], world[1] / world[3], world[2] / world[3]);
    const Vector3f eye = cameraToWorld.GetPosition();
    const Vector3f axis = cameraToWorld.GetAxisZ();
    const Vector3f d = p - eye;
    const float depth = Dot(d, -axis);
    if (std::fabs(depth) < 1e-6f)
        return false;
    const float* m = clipToWorld.GetPtr();
    const bool orthographic = m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
    // A perspective ray is scaled from the eye: with the probe at depth 40 and 10 wanted, d is
    // multiplied by 0.25. Orthographic rays are parallel, so the probe slides along the axis by
    // the difference instead.
    result = orthographic ? p + axis * (depth - point.z) : eye + d * (point.z / depth);
    return true;
}

void GetHalfTexelOffsets(float& x, float& y)
{
    x = y = 0;
    const GfxDevice& device = GetGfxDevice();
    if (!device.UsesHalfTexelOffset())
        return;
    x = 0.5f;
    y = device.GetActiveRenderTexture() != nullptr ? 0.5f : -0.5f;
}

void CalcPixelMatrix(const Rectf& rect, Matrix4x4f& matrix)
{
    matrix.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1, 100);
}

void ApplyTexelOffsetsToPixelMatrix(bool invertY, Matrix4x4f& matrix)
{
    float x, y;
    GetHalfTexelOffsets(x, y);
    if (invertY)
        y = -y;
    // The matrix scale turns a pixel offset into a clip-space one: for a rect 200 pixels wide
    // Get(0, 0) is 0.01, so half a texel moves x by 0.005.
    matrix.Get(0, 3) -= x * matrix.Get(0, 0);
    matrix.Get(1, 3) -= y * matrix.Get(1, 1);
}

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setViewToIdentity, bool invertY)
{
    Matrix4x4f matrix;
    CalcPixelMatrix(rect, matrix);
    ApplyTexelOffsetsToPixelMatrix(invertY, matrix);
    device.SetProjectionMatrix(matrix);
    if (setViewToIdentity)
        device.SetViewMatrix(Matrix4x4f::identity);
}

Rectf RectIntToRectf(const RectInt& rect)
{
    return Rectf(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width), static_cast<float>(rect.height));
}

void FlipScreenRectIfNeeded(const GfxDevice& device, RectInt& rect)
{
    if (device.GetActiveRenderTexture() != nullptr)
        return;
    if (device.UsesOpenGLTextureCoords() && !device.IsInvertProjectionMatrix())
        return;
    const int screenHeight = GetScreenManager().GetHeight();
    // On a screen 600 high, y 100 and height 200 become y 300 and height 200. A rect reaching past
    // the screen, say y 500 and height 200, is cut to y 0 and height 100.
    const int y = std::max(0, screenHeight - rect.y - rect.height);
    rect.height = std::max(0, (screenHeight - rect.y) - y);
    rect.y = y;
}

void SetGLViewport(const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    RectInt viewport = RectfToRectInt(rect);
    FlipScreenRectIfNeeded(device, viewport);
    device.SetViewport(viewport);
}

