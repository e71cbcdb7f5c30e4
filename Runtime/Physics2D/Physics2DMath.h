#pragma once

// The small conversions between the engine's 3D poses and the 2D world.

#include <cmath>
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"

// Clamps into [minimum, maximum]; NaN takes the lower bound, so the solver never
// sees a value that is not a number.
inline float ClampPhysicsValue(float value, float minimum, float maximum)
{
    if (!(value >= minimum))
        return minimum;
    return value > maximum ? maximum : value;
}

// The angle about Z, radians, that the 2D world sees of a rotation.
inline float ZAngleOfRotation(const Quaternionf& rotation)
{
    return 2.0f * std::atan2(rotation.z, rotation.w);
}

inline Quaternionf RotationAboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// A local 2D point through a collider matrix, z taken as 0.
inline Vector2f MapPoint2D(const Matrix4x4f& matrix, const Vector2f& point)
{
    return Vector2f(matrix.Get(0, 0) * point.x + matrix.Get(0, 1) * point.y + matrix.Get(0, 3),
                    matrix.Get(1, 0) * point.x + matrix.Get(1, 1) * point.y + matrix.Get(1, 3));
}
