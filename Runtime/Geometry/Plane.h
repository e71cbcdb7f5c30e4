#pragma once

#include "Runtime/Math/Vector3.h"

// normal . p + distance: points in front give >= 0. Frustum and bounds planes face inwards.
class Plane
{
public:
    Vector3f normal;
    float distance;

    Plane() = default;
    Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        distance = -Dot(n, p);
    }

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
    bool GetSide(const Vector3f& p) const { return GetDistanceToPoint(p) > 0.0f; }
};
