#pragma once

// The value of every numeric particle property: a constant, a curve, or a random
// value between two curves or two constants. Each particle draws its own random value
// from its seed, so its choice between the bounds is stable over its life.

#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/PolynomialCurve.h"

enum MinMaxCurveState
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

// How a module's particle loop evaluates a curve; chosen once per update call.
enum ParticleSystemCurveEvalMode
{
    kEMScalar = 0,
    kEMOptimized = 1,
    kEMOptimizedMinMax = 2,
    kEMSlow = 3,
};

// The per-module offsets added to a particle's seed for its own random stream.
enum ParticleSystemRandomOffset : uint32_t
{
    kParticleSystemStartSpeedRandomOffset = 0x96AA4DE3u,
    kParticleSystemVelocityCurveRandomOffset = 0xE0FBD834u,
    kParticleSystemForceCurveRandomOffset = 0x12460F3Bu,
    kParticleSystemClampVelocityCurveRandomOffset = 0x13371337u,
    kParticleSystemSizeCurveRandomOffset = 0x8D2C8431u,
    kParticleSystemSizeBySpeedCurveRandomOffset = 0xF3857F6Fu,
    kParticleSystemRotationCurveRandomOffset = 0x6AED452Eu,
    kParticleSystemRotationBySpeedCurveRandomOffset = 0xDEC4AEA1u,
    kParticleSystemUVCurveRandomOffset = 0x13740583u,
    kParticleSystemUVRowRandomOffset = 0xAF502044u,
    kParticleSystemColorGradientRandomOffset = 0x591BC05Cu,
    kParticleSystemColorBySpeedGradientRandomOffset = 0x40EB95E4u,
};

// The first random value of a particle's stream for a module.
inline float GenerateRandom(uint32_t particleSeed, uint32_t offset)
{
    Rand r(particleSeed + offset);
    return r.GetFloat();
}

// The first three, for modules with an x, y and z curve.
inline void GenerateRandom3(float out[3], uint32_t particleSeed, uint32_t offset)
{
    Rand r(particleSeed + offset);
    out[0] = r.GetFloat();
    out[1] = r.GetFloat();
    out[2] = r.GetFloat();
}

struct MinMaxOptimizedPolyCurves
{
    OptimizedPolynomialCurve max;
    OptimizedPolynomialCurve min;

    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

struct MinMaxPolyCurves
{
    PolynomialCurve max;
    PolynomialCurve min;

    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

float EvaluateDoubleIntegrated(const MinMaxPolyCurves& curves, float t, float random);

struct MinMaxAnimationCurves
{
    AnimationCurve max;
    AnimationCurve min;
};

struct DualMinMaxPolyCurves
{
    MinMaxOptimizedPolyCurves optimized;
    MinMaxPolyCurves general;
};

struct DualMinMax3DPolyCurves
{
    DualMinMaxPolyCurves x, y, z;
};

bool BuildCurves(MinMaxOptimizedPolyCurves& polyCurves, const MinMaxAnimationCurves& editorCurves, float scalar, short minMaxState);
void BuildCurves(MinMaxPolyCurves& polyCurves, const MinMaxAnimationCurves& editorCurves, float scalar, short minMaxState);
bool CurvesSupportProcedural(const MinMaxAnimationCurves& editorCurves, short minMaxState);

class MinMaxCurve
{
public:
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetScalar() const { return m_Scalar; }
    // Rebuilds the optimized forms; whether they exist depends on the keys only.
    void SetScalar(float scalar);
    short GetMinMaxState() const { return minMaxState; }
    void SetMinMaxState(short state);
    bool IsOptimized() const { return isOptimizedCurve; }
    // After editing the curves: recomputes whether the optimized forms serve them.
    bool BuildCurves();
    AnimationCurve& GetMaxCurve() { return editorCurves.max; }
    AnimationCurve& GetMinCurve() { return editorCurves.min; }
    const AnimationCurve& GetMaxCurve() const { return editorCurves.max; }
    const AnimationCurve& GetMinCurve() const { return editorCurves.min; }
    const MinMaxAnimationCurves& GetEditorCurves() const { return editorCurves; }

    // Range of the stored curves times the scalar: (scalar * min, scalar * max), so a
    // negative scalar gives the pair in falling order.
    Vector2f FindMinMax() const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

    MinMaxOptimizedPolyCurves polyCurves;

private:
    float m_Scalar;
    short minMaxState;
    bool isOptimizedCurve;
    MinMaxAnimationCurves editorCurves;
};

// (smaller, larger) of FindMinMax: what bounds and time windows need.
Vector2f FindMinMaxOrdered(const MinMaxCurve& curve);

// The general evaluation; it may refill the curves' caches, so one system's job only.
float Evaluate(MinMaxCurve& curve, float t, float random);
float Evaluate(MinMaxCurve& curve, float t);

ParticleSystemCurveEvalMode GetCurveEvalMode(const MinMaxCurve& curve);
ParticleSystemCurveEvalMode GetCurveEvalMode(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z);
// One value of a family chosen by GetCurveEvalMode.
float EvaluateWithMode(MinMaxCurve& curve, ParticleSystemCurveEvalMode mode, float t, float random);

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(editorCurves.max, "maxCurve");
    transfer.Transfer(editorCurves.min, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        BuildCurves();
}
