#pragma once

// What one camera's culling pass knows of the shadow range: the eye, the view
// direction, the shadow distance and its culling planes. Light culling reads it to
// decide which lights' shadows matter for the camera.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;

struct ShadowCullData
{
    const Camera* camera = nullptr;
    Vector3f eyePos = Vector3f(0, 0, 0);
    Vector3f viewDir = Vector3f(0, 0, 1);
    Matrix4x4f worldToClip;
    float projectionNear = 0;
    float shadowDistance = 0;
    Plane farPlane;
    float farPlaneDistanceOffset = 0;
    float shadowCullDistances[32] = {};
    bool useSphericalShadowCulling = false;
    bool useSphereCulling = false;
    Vector3f shadowCullCenter = Vector3f(0, 0, 0);
    float shadowCullRadius = 0;
    float shadowCullSquareRadius = 0;
    // The sixth plane lies at the shadow distance.
    Plane shadowCullPlanes[6];
};
