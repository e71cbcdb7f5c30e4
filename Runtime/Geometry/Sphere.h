#pragma once

#include "Runtime/Math/Vector3.h"

class Sphere
{
public:
    Vector3f center;
    float radius;

    Sphere() = default;
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}

    // A sphere about the origin reaching the farthest point, not a minimal enclosing sphere.
    void Set(const Vector3f* points, unsigned int count)
    {
        center = Vector3f::zero;
        float maxSqr = 0.0f;
        for (unsigned int i = 0; i < count; ++i)
        {
            const float d = SqrMagnitude(points[i]);
            if (d > maxSqr)
                maxSqr = d;
        }
        radius = Sqrt(maxSqr);
    }
};
