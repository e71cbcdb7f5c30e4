/*
 * Turns the uniform draws of a Rand into directions, points and rotations, and holds one generator
 * shared by all callers of GetScriptingRand, seeded from the clock. The functions advance the
 * generator they are given, so reordering their draws changes the results for a given seed.
 */
#include "Runtime/Math/Random.h"

#include <ctime>

static Rand gScriptingRand(uint32_t(std::time(nullptr)));

Rand& GetScriptingRand()
{
    return gScriptingRand;
}

static float RandomAngle(Rand& r)
{
    return r.GetRange(0.0f, kTwoPI);
}

Vector3f RandomUnitVector(Rand& r)
{
    const float z = r.GetSignedFloat();
    const float phi = RandomAngle(r);
    // A uniform z gives equal area to equal height bands of the sphere; this is the circle's
    // radius at that height.
    const float radius = Sqrt(1.0f - z * z);
    return Vector3f(std::cos(phi) * radius, std::sin(phi) * radius, z);
}

Vector3f RandomPointInsideUnitSphere(Rand& r)
{
    const float z = r.GetSignedFloat();
    const float phi = RandomAngle(r);
    // Volume grows with the cube of the radius, so the cube root spreads points evenly: a draw of
    // 0.125 gives length 0.5.
    const float length = std::pow(r.GetFloat(), 0.33333334f);
    const float radius = Sqrt(1.0f - z * z);
    return Vector3f(std::cos(phi) * radius * length, std::sin(phi) * radius * length, z * length);
}

Vector2f RandomPointInsideUnitCircle(Rand& r)
{
    const float phi = RandomAngle(r);
    // Area grows with the square of the radius: a draw of 0.75 gives radius 0.5.
    const float radius = Sqrt(1.0f - r.GetFloat());
    return Vector2f(std::cos(phi) * radius, std::sin(phi) * radius);
}

static Quaternionf PositiveW(const Quaternionf& q)
{
    return q.w < 0.0f ? -q : q;
}

Quaternionf RandomQuaternion(Rand& r)
{
    Quaternionf q;
    q.x = r.GetSignedFloat();
    q.y = r.GetSignedFloat();
    q.z = r.GetSignedFloat();
    q.w = r.GetSignedFloat();
    // Normalising a point from a cube favours its corners, so these rotations are not evenly
    // distributed.
    const float mag = Magnitude(q);
    if (mag < Vector3f::epsilon)
        return Quaternionf::identity();
    return PositiveW(q / mag);
}

Quaternionf RandomQuaternionUniformDistribution(Rand& r)
{
    const float u = 1.0f - r.GetFloat();
    const float phi2 = RandomAngle(r);
    const float phi1 = RandomAngle(r);
    // a² + b² = 1, so the result has unit length without normalising.
    const float a = Sqrt(1.0f - u);
    const float b = Sqrt(u);
    return PositiveW(Quaternionf(std::sin(phi2) * a, std::cos(phi2) * a, std::sin(phi1) * b, std::cos(phi1) * b));
}
