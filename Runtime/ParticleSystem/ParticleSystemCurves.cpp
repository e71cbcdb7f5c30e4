/*
 * Turns pairs of keyed curves into scaled polynomials, evaluates them and finds their value
 * ranges. Building bakes the scalar into the polynomials and records whether the optimized form
 * could be built; evaluation and the integrated ranges then branch on that flag. Changes to scalar
 * or state rebuild the polynomials at once, while edits made through the curve references need a
 * call to BuildCurves() before they show there. Wherever two bounds are blended, a random value of
 * 0 gives the min side and 1 the max side.
 */
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Below this size a derivative coefficient counts as zero, which keeps the root formulas from
// dividing by almost nothing.
const float kDerivativeEpsilon = 0.00001f;

bool UsesMinCurve(short state)
{
    return state == kMMCTwoCurves || state == kMMCTwoConstants;
}

void AddValue(float value, float& low, float& high)
{
    low = std::min(low, value);
    high = std::max(high, value);
}

// The value range of one keyed curve: its keys and the turning points between them.
void AddCurveRange(const AnimationCurve& curve, float& low, float& high)
{
    // A single key skips the loop, so its value is both ends of the range. No keys leave low and
    // high as the caller set them.
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    AddValue(curve.GetKey(0).value, low, high);
    for (int i = 0; i + 1 < n; ++i)
    {
        AnimationCurve::Cache cache;
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        const float a = cache.coeff[0], b = cache.coeff[1], c = cache.coeff[2], d = cache.coeff[3];
        const float left = curve.GetKey(i).time;
        const float right = curve.GetKey(i + 1).time;
        // The segment is a*x^3 + b*x^2 + c*x + d, with x the time since its left key; its
        // derivative is a3*x^2 + b2*x + c. With a = 0, b = -4, c = 4, d = 0 over one second, b2 is
        // -8 and the root 0.5, where the value is 1 although both ends are 0.
        const float a3 = 3.0f * a;
        const float b2 = 2.0f * b;
        float roots[2];
        int count = 0;
        if (std::fabs(a3) < kDerivativeEpsilon)
        {
            if (std::fabs(b2) > kDerivativeEpsilon)
                roots[count++] = -c / b2;
        }
        else
        {
            const float disc = b2 * b2 + a3 * -4.0f * c;
            // A negative discriminant means the segment has no turning point, so its ends bound
            // it.
            if (disc >= 0.0f)
            {
                const float root = std::sqrt(disc);
                const float k = 0.5f / a3;
                roots[count++] = (root - b2) * k;
                roots[count++] = (-root - b2) * k;
            }
        }
        for (int r = 0; r < count; ++r)
        {
            const float x = roots[r];
            // Roots outside the segment belong to the cubic's extension, which the curve never
            // reaches. The right end is added separately below.
            if (x >= 0.0f && right > left + x)
                AddValue(((a * x + b) * x + c) * x + d, low, high);
        }
        const float x = right - left;
        AddValue(((a * x + b) * x + c) * x + d, low, high);
    }
}

// Inputs are (low, high) pairs. The min curve may run above the max curve, so both ends look at
// both: (-1, 2) and (0, 5) give (-1, 5).
Vector2f Combine(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(std::min(a.x, b.x), std::max(a.y, b.y));
}

float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}
}

// Expects Integrate() to have run on this object first, as MinMaxCurve::FindMinMaxIntegrated does
// on its copy.
Vector2f MinMaxOptimizedPolyCurves::FindMinMaxIntegrated() const
{
    return Combine(max.FindMinMaxIntegrated(), min.FindMinMaxIntegrated());
}

Vector2f MinMaxOptimizedPolyCurves::FindMinMaxDoubleIntegrated() const
{
    return Combine(max.FindMinMaxDoubleIntegrated(), min.FindMinMaxDoubleIntegrated());
}

Vector2f MinMaxPolyCurves::FindMinMaxIntegrated() const
{
    return Combine(max.FindMinMaxIntegrated(), min.FindMinMaxIntegrated());
}

Vector2f MinMaxPolyCurves::FindMinMaxDoubleIntegrated() const
{
    return Combine(max.FindMinMaxDoubleIntegrated(), min.FindMinMaxDoubleIntegrated());
}

float EvaluateDoubleIntegrated(const MinMaxPolyCurves& curves, float t, float random)
{
    return (1.0f - random) * curves.min.EvaluateDoubleIntegrated(t) + random * curves.max.EvaluateDoubleIntegrated(t);
}

// Stops at the first curve that cannot be built; min then keeps its earlier contents, so the
// result decides whether the pair may be used.
bool BuildCurves(MinMaxOptimizedPolyCurves& polyCurves, const MinMaxAnimationCurves& editorCurves, float scalar, short minMaxState)
{
    if (!polyCurves.max.BuildOptimizedCurve(editorCurves.max, scalar))
        return false;
    // Without a separate min curve, min becomes a second copy of max. Blending the two then gives
    // the same value for any random, and combined ranges need no check of the state.
    const AnimationCurve& minSource = UsesMinCurve(minMaxState) ? editorCurves.min : editorCurves.max;
    return polyCurves.min.BuildOptimizedCurve(minSource, scalar);
}

void BuildCurves(MinMaxPolyCurves& polyCurves, const MinMaxAnimationCurves& editorCurves, float scalar, short minMaxState)
{
    polyCurves.max.BuildCurve(editorCurves.max, scalar);
    polyCurves.min.BuildCurve(UsesMinCurve(minMaxState) ? editorCurves.min : editorCurves.max, scalar);
}

// The min curve counts only in the states that read it, so leftover keys there don't rule out a
// single curve.
bool CurvesSupportProcedural(const MinMaxAnimationCurves& editorCurves, short minMaxState)
{
    bool supported = PolynomialCurve::IsValidCurve(editorCurves.max);
    if (UsesMinCurve(minMaxState))
        supported = supported && PolynomialCurve::IsValidCurve(editorCurves.min);
    return supported;
}

MinMaxCurve::MinMaxCurve()
    : m_Scalar(1.0f)
    , minMaxState(kMMCScalar)
    , isOptimizedCurve(false)
{
    SetPolynomialCurveToValue(editorCurves.max, polyCurves.max, 1.0f);
    SetPolynomialCurveToValue(editorCurves.min, polyCurves.min, 0.0f);
}

// The polynomials contain the scalar, so storing it alone would leave optimized evaluation on the
// old one.
void MinMaxCurve::SetScalar(float scalar)
{
    m_Scalar = scalar;
    ::BuildCurves(polyCurves, editorCurves, m_Scalar, minMaxState);
}

// The state selects the source of the min polynomial, so a change can also alter whether the
// optimized form is available.
void MinMaxCurve::SetMinMaxState(short state)
{
    minMaxState = state;
    BuildCurves();
}

bool MinMaxCurve::BuildCurves()
{
    // The :: is needed because the member of the same name hides the free functions.
    isOptimizedCurve = ::BuildCurves(polyCurves, editorCurves, m_Scalar, minMaxState);
    return isOptimizedCurve;
}

Vector2f MinMaxCurve::FindMinMax() const
{
    // Starts as an inverted, empty range: the first value added becomes both low and high, and low
    // > high afterwards means nothing was added.
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    AddCurveRange(editorCurves.max, low, high);
    if (UsesMinCurve(minMaxState))
        AddCurveRange(editorCurves.min, low, high);
    // Curves without keys have no range: they evaluate to 0, so that is their range.
    if (low > high)
        low = high = 0.0f;
    return Vector2f(m_Scalar * low, m_Scalar * high);
}

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    if (isOptimizedCurve)
    {
        // Integration changes the polynomials in place, so it works on a copy; Evaluate still
        // needs the originals.
        MinMaxOptimizedPolyCurves integrated = polyCurves;
        integrated.Integrate();
        return integrated.FindMinMaxIntegrated();
    }
    // The general form is not kept in the curve: each call builds it again from the keys.
    MinMaxPolyCurves general;
    ::BuildCurves(general, editorCurves, m_Scalar, minMaxState);
    general.Integrate();
    return general.FindMinMaxIntegrated();
}

Vector2f MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (isOptimizedCurve)
    {
        MinMaxOptimizedPolyCurves integrated = polyCurves;
        integrated.DoubleIntegrate();
        return integrated.FindMinMaxDoubleIntegrated();
    }
    MinMaxPolyCurves general;
    ::BuildCurves(general, editorCurves, m_Scalar, minMaxState);
    general.DoubleIntegrate();
    return general.FindMinMaxDoubleIntegrated();
}

// With scalar -2 and stored values from 1 to 3, FindMinMax gives (-2, -6) and this gives (-6, -2).
Vector2f FindMinMaxOrdered(const MinMaxCurve& curve)
{
    const Vector2f range = curve.FindMinMax();
    return Vector2f(std::min(range.x, range.y), std::max(range.x, range.y));
}

// The two constant states return before the optimized check and ignore t. Two constants are the
// first keys of the curves: with scalar 2, max 3, min 1 and random 0.25 the result is 1.5 + 1.5 =
// 3.
float Evaluate(MinMaxCurve& curve, float t, float random)
{
    const short state = curve.GetMinMaxState();
    const float scalar = curve.GetScalar();
    if (state == kMMCTwoConstants)
        return scalar * FirstKeyValue(curve.GetMaxCurve()) * random + FirstKeyValue(curve.GetMinCurve()) * scalar * (1.0f - random);
    if (state == kMMCScalar)
        return scalar;
    // No scalar here, since the polynomials already include it; the keyed curves below do not.
    if (curve.IsOptimized())
        return (1.0f - random) * curve.polyCurves.min.Evaluate(t) + random * curve.polyCurves.max.Evaluate(t);
    const float value = curve.GetMaxCurve().Evaluate(t) * scalar;
    if (state == kMMCTwoCurves)
        return value * random + curve.GetMinCurve().Evaluate(t) * scalar * (1.0f - random);
    return value;
}

float Evaluate(MinMaxCurve& curve, float t)
{
    // Random 1 gives the min side no weight, so this is the upper curve or constant.
    return Evaluate(curve, t, 1.0f);
}

ParticleSystemCurveEvalMode GetCurveEvalMode(const MinMaxCurve& curve)
{
    const short state = curve.GetMinMaxState();
    if (state == kMMCScalar)
        return kEMScalar;
    if (!curve.IsOptimized())
        return kEMSlow;
    return UsesMinCurve(state) ? kEMOptimizedMinMax : kEMOptimized;
}

// The three axes share one mode, so a scalar axis beside a keyed one is evaluated through its max
// curve instead of returning its scalar directly.
ParticleSystemCurveEvalMode GetCurveEvalMode(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    if (x.GetMinMaxState() == kMMCScalar && y.GetMinMaxState() == kMMCScalar && z.GetMinMaxState() == kMMCScalar)
        return kEMScalar;
    if (x.IsOptimized() && y.IsOptimized() && z.IsOptimized())
    {
        const bool allRandom = UsesMinCurve(x.GetMinMaxState()) && UsesMinCurve(y.GetMinMaxState()) && UsesMinCurve(z.GetMinMaxState());
        return allRandom ? kEMOptimizedMinMax : kEMOptimized;
    }
    return kEMSlow;
}

// The mode must match the curve's present state and build result: only the slow case looks at the
// state again, so a mode kept across a change would read the wrong form.
float EvaluateWithMode(MinMaxCurve& curve, ParticleSystemCurveEvalMode mode, float t, float random)
{
    switch (mode)
    {
        case kEMScalar:
            return curve.GetScalar();
        case kEMOptimized:
            return curve.polyCurves.max.Evaluate(t);
        case kEMOptimizedMinMax:
            return (1.0f - random) * curve.polyCurves.min.Evaluate(t) + random * curve.polyCurves.max.Evaluate(t);
        case kEMSlow:
        default:
        {
            const float value = curve.GetMaxCurve().Evaluate(t) * curve.GetScalar();
            if (curve.GetMinMaxState() == kMMCTwoCurves)
                return value * random + curve.GetMinCurve().Evaluate(t) * curve.GetScalar() * (1.0f - random);
            return value;
        }
    }
}
