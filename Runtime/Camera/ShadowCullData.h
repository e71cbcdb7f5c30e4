#pragma once

// What one camera's culling pass knows of the shadow range: the eye, the view, the
// culling matrices, the shadow distance with its culling planes and its spherical range.
// Light culling reads it to decide which lights' shadows matter for the camera; caster
// culling and the shadow maps read it for where casters can matter.

#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;
struct SceneCullingParameters;

struct ShadowCullData
{
    const Camera* camera = nullptr;
    // Inverse of worldToClip.
    Matrix4x4f clipToWorld;
    // The camera's own, or its implicit projection when its own is not a plain perspective
    // seen from its eye.
    Matrix4x4f worldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f eyePos = Vector3f(0, 0, 0);
    Vector3f viewDir = Vector3f(0, 0, 1);
    float viewWidth = 0;
    float viewHeight = 0;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float baseFarDistance = 0;
    Plane cameraCullPlanes[6];
    float projectionNear = 0;
    float projectionFar = 0;
    float farPlaneScale = 0;
    float shadowDistance = 0;
    // The plane at the shadow distance, offset per layer by the caster test.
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
    // The camera's view and projection when it was culled: for a stereo camera the headset's
    // culling pair, which covers both eyes, where each eye renders with its own.
    Matrix4x4f stereoWorldToCamera;
    Matrix4x4f stereoProjection;
    const SceneCullingParameters* sceneCullParameters = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTagID = -1;
};
