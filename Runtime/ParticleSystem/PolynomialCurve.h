#pragma once

// Piecewise cubic forms of keyed curves, built once with a scale folded in and then
// evaluated without a key search; both integrate in place for the closed-form paths.

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"

struct Polynomial
{
    float coeff[4]; // a, b, c, d of ((a x + b) x + c) x + d

    float Evaluate(float x) const { return ((coeff[0] * x + coeff[1]) * x + coeff[2]) * x + coeff[3]; }
};

// At most two segments split at timeValue: curves of up to three keys spanning 0..1.
struct OptimizedPolynomialCurve
{
    enum { kMaxNumSegments = 2 };

    Polynomial segments[kMaxNumSegments];
    float timeValue;
    float velocityValue;

    OptimizedPolynomialCurve() : segments{}, timeValue(1.0f), velocityValue(0.0f) {}

    bool BuildOptimizedCurve(const AnimationCurve& editorCurve, float scale);
    void Integrate();
    void DoubleIntegrate();
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

    float Evaluate(float t) const { return t <= timeValue ? segments[0].Evaluate(t) : segments[1].Evaluate(t - timeValue); }
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
};

// Up to eight segments with their end times and integration caches.
struct PolynomialCurve
{
    enum { kMaxNumSegments = 8 };

    Polynomial segments[kMaxNumSegments];
    float integrationCache[kMaxNumSegments];
    float doubleIntegrationCache[kMaxNumSegments];
    float times[kMaxNumSegments];
    int segmentCount;

    PolynomialCurve() : segments{}, integrationCache{}, doubleIntegrationCache{}, times{}, segmentCount(1) {}

    static bool IsValidCurve(const AnimationCurve& editorCurve);
    bool BuildCurve(const AnimationCurve& editorCurve, float scale);
    void Integrate();
    void DoubleIntegrate();
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
};

void GenerateIntegrationCache(PolynomialCurve& curve);
void GenerateDoubleIntegrationCache(PolynomialCurve& curve);

// Real roots of a x^3 + b x^2 + c x + d; returns how many entries it filled, unsorted.
int CubicPolynomialRootsGeneric(float* roots, double a, double b, double c, double d);

void CalculateMinMax(Vector2f& range, float value);

// Editing helpers that make a curve fit the optimized form.
bool IsValidPolynomialCurve(const AnimationCurve& curve);
void ConstrainToPolynomialCurve(AnimationCurve& curve);
void SetPolynomialCurveToValue(AnimationCurve& curve, OptimizedPolynomialCurve& polynomial, float value);
void SetPolynomialCurveToLinear(AnimationCurve& curve, OptimizedPolynomialCurve& polynomial);
