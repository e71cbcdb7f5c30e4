/*
 * Implements the vector functions that need branches for short, parallel or opposite input. Most
 * of them measure a length or a cosine first, then either take the general formula or fall back to
 * a fixed axis, a perpendicular from OrthoNormalVectorFast or a straight-line step. RotateTowards
 * and Slerp share RotateAboutAxis to turn a unit direction, and they handle length separately from
 * direction. The file keeps no state.
 */
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include "Runtime/Math/Matrix3x3.h"

// Expects a unit n. When abs(n.z) is at most 0.7071, x * x + y * y is at least about 0.5, and
// otherwise z alone keeps the other sum that large, so neither root comes near zero. For example
// (0, 0, 1) gives (0, -1, 0).
Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    const float kOneOverSqrt2 = 0.70710677f;
    if (Abs(n.z) > kOneOverSqrt2)
    {
        // Pick the perpendicular in the y-z plane.
        const float k = 1.0f / Sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    const float k = 1.0f / Sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

static void NormalizeOrAxis(Vector3f* u)
{
    const float mag = Magnitude(*u);
    // Written as greater-than so that a NaN length also ends in the fallback axis.
    if (mag > Vector3f::epsilon)
        *u /= mag;
    else
        *u = Vector3f::xAxis;
}

// Keeps the direction of u and bends v: u = (2, 0, 0) and v = (3, 4, 0) become (1, 0, 0) and (0,
// 1, 0). If v is parallel to u nothing is left after the subtraction, so a perpendicular of u
// replaces it.
void OrthoNormalize(Vector3f* u, Vector3f* v)
{
    NormalizeOrAxis(u);
    *v -= *u * Dot(*u, *v);
    const float mag = Magnitude(*v);
    if (mag < Vector3f::epsilon)
        *v = OrthoNormalVectorFast(*u);
    else
        *v /= mag;
}

void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w)
{
    NormalizeOrAxis(u);
    *v -= *u * Dot(*u, *v);
    float mag = Magnitude(*v);
    if (mag > Vector3f::epsilon)
        *v /= mag;
    else
        *v = OrthoNormalVectorFast(*u);

    // u and v are already perpendicular unit vectors here, so both projections can be taken from
    // the same w and removed together. w keeps its own side of the u-v plane; the cross product
    // decides the side just when w lies in that plane.
    const float dotU = Dot(*u, *w);
    const float dotV = Dot(*v, *w);
    *w -= *u * dotU + *v * dotV;
    mag = Magnitude(*w);
    if (mag > Vector3f::epsilon)
        *w /= mag;
    else
        *w = Cross(*u, *v);
}

// Same steps without length tests or fallbacks, so the three inputs must be non-zero and linearly
// independent.
void OrthoNormalizeFast(Vector3f* u, Vector3f* v, Vector3f* w)
{
    *u = Normalize(*u);
    *v = Normalize(*v - *u * Dot(*u, *v));
    const float dotU = Dot(*u, *w);
    const float dotV = Dot(*v, *w);
    *w = Normalize(*w - (*u * dotU + *v * dotV));
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    const Vector3f delta = target - current;
    const float sqrDist = SqrMagnitude(delta);
    // Comparing squares delays the root until a partial step is needed. Within reach the target
    // itself is returned, so repeated calls end exactly on it: with maxDelta 3, x goes from 0
    // towards 10 as 3, 6, 9, 10.
    if (sqrDist > maxDelta * maxDelta)
    {
        const float dist = Sqrt(sqrDist);
        if (dist > Vector3f::epsilon)
            return current + delta / dist * maxDelta;
        return current;
    }
    return target;
}

static Vector3f RotateAboutAxis(const Vector3f& v, const Vector3f& axis, float angle)
{
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    return m.MultiplyVector3(v);
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxAngle, float maxMagnitudeDelta)
{
    const float currentMag = Magnitude(current);
    const float targetMag = Magnitude(target);
    if (currentMag > Vector3f::epsilon && targetMag > Vector3f::epsilon)
    {
        const Vector3f cn = current / currentMag;
        const Vector3f tn = target / targetMag;
        const float d = Dot(cn, tn);
        // Nearly equal directions have a cross product too short to give an axis, so they go to
        // the straight step at the end, as do vectors too short to have a direction.
        if (d <= 0.99999f)
        {
            Vector3f axis;
            float angle;
            if (d < -0.99999f)
            {
                axis = OrthoNormalVectorFast(cn);
                angle = maxAngle;
            }
            else
            {
                axis = Normalize(Cross(cn, tn));
                // The clamp stops the turn at the target: at a right angle acos(0) is 1.5708, so a
                // maxAngle of 2 turns by 1.5708.
                angle = std::min(maxAngle, std::acos(d));
            }
            const float diff = targetMag - currentMag;
            // Length moves by its own limit: from 2 towards 5 with a limit of 1 gives 3, and
            // towards 1.5 gives 1.5.
            const float newMag = diff > 0.0f ? currentMag + std::min(maxMagnitudeDelta, diff)
                                             : currentMag - std::min(maxMagnitudeDelta, -diff);
            return RotateAboutAxis(cn, axis, angle) * newMag;
        }
    }
    return MoveTowards(current, target, maxMagnitudeDelta);
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float aMag = Magnitude(a);
    const float bMag = Magnitude(b);
    if (aMag < Vector3f::epsilon || bMag < Vector3f::epsilon)
        return Lerp(a, b, t);

    // Length is blended linearly while direction turns at an even rate. Halfway from (1, 0, 0) to
    // (0, 3, 0) the length is 2 and the turn 45 degrees. t is not clamped.
    const float length = aMag * (1.0f - t) + bMag * t;
    const float d = Dot(a, b) / (aMag * bMag);
    if (d > 0.99999f)
        return Lerp(a, b, t);
    const Vector3f an = a / aMag;
    // Opposite vectors have no unique plane of rotation, so a perpendicular serves as axis for the
    // half turn. With both extremes handled before the acos below, rounding cannot push d outside
    // its domain.
    if (d < -0.99999f)
        return RotateAboutAxis(an, OrthoNormalVectorFast(an), t * kPI) * length;
    const Vector3f axis = Normalize(Cross(a, b));
    return RotateAboutAxis(an, axis, std::acos(d) * t) * length;
}

// Scales by the largest component, then by the rest of the length, and reports both factors. For
// (0, 3, -4) the largest is 4, the ratios are 0 and 0.75, and s = 1 / sqrt(1.5625) = 0.8, giving
// (0, 0.6, -0.8).
Vector3f NormalizeRobust(const Vector3f& v, float& invLength, float& maxComponent)
{
    float c[3];
    // Components within epsilon of zero are dropped, so a vector made up of such components counts
    // as zero.
    for (int i = 0; i < 3; ++i)
        c[i] = Abs(v[i]) <= Vector3f::epsilon ? 0.0f : v[i];

    int largest = 0;
    if (Abs(c[1]) > Abs(c[largest]))
        largest = 1;
    if (Abs(c[2]) > Abs(c[largest]))
        largest = 2;

    const float largestMag = Abs(c[largest]);
    if (largestMag == 0.0f)
    {
        // These two values make the quotient in the single-output overload 0 rather than a
        // division by zero.
        invLength = 0.0f;
        maxComponent = 1.0f;
        return Vector3f::yAxis;
    }

    // Dividing by the largest component first keeps the squares in range.
    const int i1 = (largest + 1) % 3;
    const int i2 = (largest + 2) % 3;
    const float a = c[i1] / largestMag;
    const float b = c[i2] / largestMag;
    const float s = (float)(1.0 / std::sqrt(1.0 + (double)a * a + (double)b * b));

    Vector3f result;
    // The ratios divide by a magnitude and so keep their signs; the largest component has to get
    // its sign back here.
    result[largest] = c[largest] < 0.0f ? -s : s;
    result[i1] = a * s;
    result[i2] = b * s;
    invLength = s;
    maxComponent = largestMag;
    return result;
}

Vector3f NormalizeRobust(const Vector3f& v)
{
    float invLength, maxComponent;
    return NormalizeRobust(v, invLength, maxComponent);
}

Vector3f NormalizeRobust(const Vector3f& v, float& invOriginalLength)
{
    float invLength, maxComponent;
    const Vector3f result = NormalizeRobust(v, invLength, maxComponent);
    // The length is maxComponent / invLength, so this is its reciprocal: 0.8 / 4 = 0.2 for a
    // vector of length 5.
    invOriginalLength = invLength / maxComponent;
    return result;
}
