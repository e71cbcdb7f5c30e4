/*
 * Turns keyed curves into cubic polynomials and evaluates their first and second integrals in
 * closed form. Both curve types need the same order of calls: build from the keys, integrate the
 * coefficients in place once, then use the evaluator or range search that matches that
 * integration. Integrating overwrites the coefficients, so changing from one kind to the other
 * takes a new build. Integrated segments leave out a factor of x or x squared, which the
 * evaluators multiply back in. The cubic root solver finds the extremes of first integrals, while
 * second integrals are sampled.
 */
#include "Runtime/ParticleSystem/PolynomialCurve.h"
#include <algorithm>
#include <cmath>

namespace
{
// The float 0.0001 and the float 0.00001, as the comparisons below use them.
const float kCurveTimeTolerance = 0.0001f;
const float kRootEpsilon = 0.00001f;
// The last general segment ends a little after 1 so that t = 1 falls inside it.
const float kLastSegmentEnd = 1.01f;

Polynomial SegmentOf(const AnimationCurve& curve, int lhs, int rhs)
{
    AnimationCurve::Cache cache;
    // The cubic's variable is the time since the left key, so evaluators subtract the segment's
    // start first.
    curve.CalculateCacheData(cache, lhs, rhs, 0.0f);
    return Polynomial{{cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]}};
}

Polynomial Constant(float value)
{
    return Polynomial{{0.0f, 0.0f, 0.0f, value}};
}

void Scale(Polynomial& p, float scale)
{
    for (float& c : p.coeff)
        c *= scale;
}

void IntegrateCoefficients(Polynomial& p)
{
    // The integral a/4 x^4 + b/3 x^3 + c/2 x^2 + d x is stored divided by x, so d stays as it is
    // and four coefficients are enough.
    p.coeff[0] *= 0.25f;
    p.coeff[1] /= 3.0f;
    p.coeff[2] *= 0.5f;
}

void DoubleIntegrateCoefficients(Polynomial& p)
{
    // Here x squared is factored out: a constant 2 is stored as 1, which at x = 3 gives 1 * 9 = 9.
    p.coeff[0] /= 20.0f;
    p.coeff[1] /= 12.0f;
    p.coeff[2] /= 6.0f;
    p.coeff[3] *= 0.5f;
}

// The first integral of a plain segment from 0 to length.
float IntegralOverLength(const Polynomial& p, float length)
{
    return (((p.coeff[0] * 0.25f * length + p.coeff[1] / 3.0f) * length + p.coeff[2] * 0.5f) * length + p.coeff[3]) * length;
}

int QuadraticRoots(float* roots, float b, float c, float d)
{
    // Without a square term the equation is c x + d = 0. If c vanishes too, no root is reported,
    // even where d is zero.
    if (std::fabs(b) < kRootEpsilon)
    {
        if (std::fabs(c) > kRootEpsilon)
        {
            roots[0] = -d / c;
            return 1;
        }
        return 0;
    }
    // For x^2 - 3x + 2 this is 9 - 8 = 1 and the roots come out as 2 and 1. At zero the same root
    // is filled in twice.
    const float disc = c * c + (-4.0f * b) * d;
    if (disc < 0.0f)
        return 0;
    const float k = 0.5f / b;
    const float root = std::sqrt(disc);
    roots[0] = (root - c) * k;
    roots[1] = (-root - c) * k;
    return 2;
}

// The extrema of an integrated segment: roots of its coefficients multiplied back.
int DerivativeRoots(float* roots, const Polynomial& integrated)
{
    // The derivative of Evaluate(x) * x is the curve before integration; its zeros are times from
    // the segment's start.
    const float a = 4.0f * integrated.coeff[0];
    const float b = 3.0f * integrated.coeff[1];
    const float c = 2.0f * integrated.coeff[2];
    return CubicPolynomialRootsGeneric(roots, a, b, c, integrated.coeff[3]);
}

template<class Curve>
Vector2f SampleDoubleIntegrated(const Curve& curve)
{
    Vector2f range(0.0f, 0.0f);
    // Twenty samples from 0.05 to about 1. A peak between two samples is missed, so the range is
    // approximate.
    float t = 0.05f;
    for (int i = 0; i < 20; ++i, t += 0.05f)
        CalculateMinMax(range, curve.EvaluateDoubleIntegrated(t));
    return range;
}
}

void CalculateMinMax(Vector2f& range, float value)
{
    range.x = std::min(range.x, value);
    range.y = std::max(range.y, value);
}

// The array must have room for three roots. One real root is found in closed form and divided out,
// and QuadraticRoots solves the rest: x^3 - 6x^2 + 11x - 6 gives 3 first, then 2 and 1 from x^2 -
// 3x + 2.
int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d)
{
    if (std::fabs(a) < double(kCurveTimeTolerance))
        return QuadraticRoots(roots, float(b), float(c), float(d));

    const double third = 0.3333333333333333;
    // Putting x = y - A removes the square term and leaves y^3 + 3Qy + 2R = 0. In the example
    // above A = -2, Q = -1/3 and R = 0.
    const double A = (b / a) * third;
    const double Q = (c / a) * third - A * A;
    const double R = (d / a) * 0.5 + A * A * A - (c / a) * A * 0.5;
    const double discriminant = R * R + Q * Q * Q;
    double x;
    if (discriminant >= 0.0)
    {
        const double s = std::sqrt(discriminant) - R;
        // std::pow gives NaN for a negative base with a fractional exponent, so the sign is taken
        // out first.
        const double u = s > 0.0 ? std::pow(s, third) : -std::pow(-s, third);
        // s = 0 with a non-negative discriminant means Q = 0: a triple root at -A, not 0/0.
        x = u == 0.0 ? -A : -A - Q / u + u;
    }
    else
    {
        // A negative discriminant means three real roots and a negative Q, so this square root is
        // real. The example gives 2 * sqrt(1/3) * cos(30 degrees) = 1, and taking away A makes it
        // 3.
        const double m = std::sqrt(-Q * Q * Q);
        const double theta = std::acos(-R / m);
        const double n = std::pow(m, third);
        x = std::cos(theta / 3.0) * (n - Q / n) - A;
    }
    roots[0] = float(x);
    // The rounded root is divided out, not x, so the remaining quadratic matches the root that is
    // returned.
    const double root = roots[0];
    const float b2 = float(a * root + b);
    const float c2 = float(a * root * root + b * root + c);
    return 1 + QuadraticRoots(roots + 1, float(a), b2, c2);
}

// With two or three keys the first and last must lie within the tolerance of 0 and 1; a single key
// may lie at any time and gives a constant. A rejected curve leaves the object untouched.
bool OptimizedPolynomialCurve::BuildOptimizedCurve(const AnimationCurve& editorCurve, float scale)
{
    const int n = editorCurve.GetKeyCount();
    if (n > 3)
        return false;
    if (n >= 2)
    {
        if (std::fabs(editorCurve.GetKey(0).time) > kCurveTimeTolerance ||
            std::fabs(editorCurve.GetKey(n - 1).time - 1.0f) > kCurveTimeTolerance)
            return false;
    }
    // Stays 1 for fewer than three keys, so t in 0..1 is answered by the first segment alone.
    timeValue = 1.0f;
    segments[0] = Constant(0.0f);
    segments[1] = Constant(0.0f);
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0].coeff[3] = segments[1].coeff[3] = editorCurve.GetKey(0).value * scale;
        return true;
    }
    // Segment 0 runs from t = 0, not from the first key: a key inside the tolerance shifts it.
    segments[0] = SegmentOf(editorCurve, 0, 1);
    if (n == 3)
    {
        segments[1] = SegmentOf(editorCurve, 1, 2);
        timeValue = editorCurve.GetKey(1).time;
    }
    else
        segments[1] = segments[0];
    Scale(segments[0], scale);
    Scale(segments[1], scale);
    return true;
}

void OptimizedPolynomialCurve::Integrate()
{
    IntegrateCoefficients(segments[0]);
    IntegrateCoefficients(segments[1]);
}

void OptimizedPolynomialCurve::DoubleIntegrate()
{
    // Reads the plain coefficients, so it must come before they are rewritten below.
    velocityValue = IntegralOverLength(segments[0], timeValue);
    DoubleIntegrateCoefficients(segments[0]);
    DoubleIntegrateCoefficients(segments[1]);
}

float OptimizedPolynomialCurve::EvaluateIntegrated(float t) const
{
    // Up to the split g is 0 and the second term vanishes; past it m stays at timeValue and the
    // first term is the whole first segment. A constant 2 split at 0.5 gives 1 + 0.5 = 1.5 at t =
    // 0.75.
    const float m = std::min(timeValue, t);
    const float g = std::max(t - timeValue, 0.0f);
    return segments[0].Evaluate(m) * m + segments[1].Evaluate(g) * g;
}

float OptimizedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const float m = std::min(timeValue, t);
    const float g = std::max(t - timeValue, 0.0f);
    // The last term carries the first integral reached at the split through the second segment. A
    // constant 2 split at 0.5 gives 0.25 + 0.25 + 0.5 * 1 = 1 at t = 1.
    return segments[0].Evaluate(m) * m * m + segments[1].Evaluate(g) * g * g + g * velocityValue;
}

Vector2f OptimizedPolynomialCurve::FindMinMaxIntegrated() const
{
    // Both integrals start from 0 at t = 0, so the start is covered without evaluating it.
    Vector2f range(0.0f, 0.0f);
    const float starts[kMaxNumSegments] = {0.0f, timeValue};
    const float ends[kMaxNumSegments] = {timeValue, 1.0f};
    for (int i = 0; i < kMaxNumSegments; ++i)
    {
        float roots[3];
        const int count = DerivativeRoots(roots, segments[i]);
        for (int r = 0; r < count; ++r)
        {
            const float t = roots[r] + starts[i];
            // Roots outside the segment belong to a part of the cubic that is not used. With
            // timeValue 1 the second interval is empty and takes none.
            if (t >= starts[i] && t < ends[i])
                CalculateMinMax(range, EvaluateIntegrated(t));
        }
        CalculateMinMax(range, EvaluateIntegrated(ends[i]));
    }
    return range;
}

Vector2f OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegrated(*this);
}

bool PolynomialCurve::IsValidCurve(const AnimationCurve& editorCurve)
{
    const int n = editorCurve.GetKeyCount();
    if (n <= 1)
        return true;
    // One segment per pair of neighbouring keys, plus a constant one before a late first key and
    // after an early last key. Eight keys from 0.1 to 0.9 need 7 + 2 = 9 and are refused.
    int needed = n - 1;
    if (editorCurve.GetKey(0).time != 0.0f)
        ++needed;
    if (editorCurve.GetKey(n - 1).time != 1.0f)
        ++needed;
    return needed <= kMaxNumSegments;
}

bool PolynomialCurve::BuildCurve(const AnimationCurve& editorCurve, float scale)
{
    segmentCount = 1;
    std::fill(std::begin(segments), std::end(segments), Constant(0.0f));
    std::fill(std::begin(integrationCache), std::end(integrationCache), 0.0f);
    std::fill(std::begin(doubleIntegrationCache), std::end(doubleIntegrationCache), 0.0f);
    std::fill(std::begin(times), std::end(times), 0.0f);
    times[0] = kLastSegmentEnd;

    const int n = editorCurve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        segments[0].coeff[3] = scale * editorCurve.GetKey(0).value;
        return true;
    }

    // A curve needing more segments than there are keeps its first ones: callers
    // that care reject it with IsValidCurve first.
    int count = 0;
    // Keys at 0.25 and 1 give a constant up to 0.25 and a cubic after it, with end times 0.25 and
    // 1.01.
    if (editorCurve.GetKey(0).time != 0.0f)
    {
        segments[0] = Constant(editorCurve.GetKey(0).value);
        times[0] = editorCurve.GetKey(0).time;
        count = 1;
    }
    for (int i = 0; i < n - 1 && count < kMaxNumSegments; ++i, ++count)
    {
        segments[count] = SegmentOf(editorCurve, i, i + 1);
        times[count] = editorCurve.GetKey(i + 1).time;
    }
    if (editorCurve.GetKey(n - 1).time != 1.0f && count < kMaxNumSegments)
        segments[count++] = Constant(editorCurve.GetKey(n - 1).value);
    segmentCount = count;
    times[segmentCount - 1] = kLastSegmentEnd;
    for (int i = 0; i < segmentCount; ++i)
        Scale(segments[i], scale);
    return true;
}

// Entry j is the integral up to the start of segment j. It needs the plain coefficients, so it
// must run before they are integrated. A first segment of constant 2 that ends at 0.25 makes entry
// 1 equal 0.5.
void GenerateIntegrationCache(PolynomialCurve& curve)
{
    curve.integrationCache[0] = 0.0f;
    for (int j = 1; j < curve.segmentCount; ++j)
    {
        const float start = j >= 2 ? curve.times[j - 2] : 0.0f;
        const float length = curve.times[j - 1] - start;
        curve.integrationCache[j] = curve.integrationCache[j - 1] + IntegralOverLength(curve.segments[j - 1], length);
    }
}

// Needs the opposite state: coefficients already integrated twice, and integrationCache already
// filled.
void GenerateDoubleIntegrationCache(PolynomialCurve& curve)
{
    curve.doubleIntegrationCache[0] = 0.0f;
    for (int j = 1; j < curve.segmentCount; ++j)
    {
        const float start = j >= 2 ? curve.times[j - 2] : 0.0f;
        const float length = std::max(0.0f, curve.times[j - 1] - start);
        curve.doubleIntegrationCache[j] = curve.doubleIntegrationCache[j - 1] +
            curve.segments[j - 1].Evaluate(length) * length * length + curve.integrationCache[j - 1] * length;
    }
}

void PolynomialCurve::Integrate()
{
    GenerateIntegrationCache(*this);
    for (int i = 0; i < segmentCount; ++i)
        IntegrateCoefficients(segments[i]);
}

void PolynomialCurve::DoubleIntegrate()
{
    // The order is fixed: this cache reads plain coefficients, the loop rewrites them, and the
    // second cache reads both results.
    GenerateIntegrationCache(*this);
    for (int i = 0; i < segmentCount; ++i)
        DoubleIntegrateCoefficients(segments[i]);
    GenerateDoubleIntegrationCache(*this);
}

float PolynomialCurve::EvaluateIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        // A t on a boundary belongs to the earlier segment. t must not pass the last end, 1.01.
        if (t <= times[i])
        {
            const float x = t - (i > 0 ? times[i - 1] : 0.0f);
            return segments[i].Evaluate(x) * x + integrationCache[i];
        }
    }
    return 1.0f;
}

float PolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t <= times[i])
        {
            const float x = t - (i > 0 ? times[i - 1] : 0.0f);
            return segments[i].Evaluate(x) * x * x + integrationCache[i] * x + doubleIntegrationCache[i];
        }
    }
    return 1.0f;
}

Vector2f PolynomialCurve::FindMinMaxIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const float start = i > 0 ? times[i - 1] : 0.0f;
        // For the last segment this is 1.01, so the range looks slightly past t = 1.
        const float end = times[i];
        float roots[3];
        const int count = DerivativeRoots(roots, segments[i]);
        for (int r = 0; r < count; ++r)
        {
            const float t = roots[r] + start;
            if (t >= start && t < end)
                CalculateMinMax(range, EvaluateIntegrated(t));
        }
        CalculateMinMax(range, EvaluateIntegrated(end));
    }
    return range;
}

Vector2f PolynomialCurve::FindMinMaxDoubleIntegrated() const
{
    return SampleDoubleIntegrated(*this);
}

// Makes the same checks as BuildOptimizedCurve without building anything.
bool IsValidPolynomialCurve(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    if (n < 2)
        return true;
    return std::fabs(curve.GetKey(0).time) <= kCurveTimeTolerance &&
        std::fabs(curve.GetKey(n - 1).time - 1.0f) <= kCurveTimeTolerance;
}

// Keys at 0.2, 0.5, 0.8 and 1 become keys at 0, 0.5 and 1: the fourth is dropped, the outer two
// are moved and the middle one stays.
void ConstrainToPolynomialCurve(AnimationCurve& curve)
{
    if (curve.GetKeyCount() > 3)
        curve.RemoveKeys(curve.GetContainer().begin() + 3, curve.GetContainer().end());
    if (curve.GetKeyCount() >= 2)
    {
        curve.GetKey(0).time = 0.0f;
        curve.GetKey(curve.GetKeyCount() - 1).time = 1.0f;
        // The times were written straight into the keys, so the curve has to be told that its
        // cached data is stale.
        curve.InvalidateCache();
    }
}

namespace
{
void AssignTwoKeys(AnimationCurve& curve, const Keyframe& first, const Keyframe& second)
{
    const Keyframe keys[2] = {first, second};
    curve.GetContainer().assign(keys, keys + 2);
    curve.InvalidateCache();
}
}

void SetPolynomialCurveToValue(AnimationCurve& curve, OptimizedPolynomialCurve& polynomial, float value)
{
    // Two keys at 0 and 1 meet the conditions of BuildOptimizedCurve, so its result needs no
    // check.
    AssignTwoKeys(curve, Keyframe(0.0f, value, 0.0f, 0.0f), Keyframe(1.0f, value, 0.0f, 0.0f));
    polynomial.BuildOptimizedCurve(curve, 1.0f);
}

void SetPolynomialCurveToLinear(AnimationCurve& curve, OptimizedPolynomialCurve& polynomial)
{
    // The two slopes that face each other are 1, the rise between the keys, so the cubic becomes
    // the straight line y = x.
    AssignTwoKeys(curve, Keyframe(0.0f, 0.0f, 0.0f, 1.0f), Keyframe(1.0f, 1.0f, 1.0f, 0.0f));
    polynomial.BuildOptimizedCurve(curve, 1.0f);
}
