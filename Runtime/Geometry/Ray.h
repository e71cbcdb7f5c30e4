#pragma once

#include "Runtime/Math/Vector3.h"

// Distances along the ray are in units of direction, which tests expect to be unit length.
class Ray
{
public:
    Vector3f origin;
    Vector3f direction;

    Ray() = default;
    Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

    Vector3f GetPoint(float t) const { return origin + direction * t; }

    // To the infinite line: points behind the origin measure to its backward extension.
    float SqrDistToPoint(const Vector3f& p) const
    {
        const float t = Dot(p - origin, direction) / Dot(direction, direction);
        return SqrMagnitude(p - GetPoint(t));
    }
};
