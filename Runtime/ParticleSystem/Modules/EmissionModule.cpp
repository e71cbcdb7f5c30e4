#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include <algorithm>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

namespace
{
const float kMinContinuousCount = 0.0001f;
// A burst exactly at the end of a looping period fires in the step that wraps.
const float kPeriodEndTolerance = 0.0001f;

float RateAt(MinMaxCurve& rate, float normalizedT)
{
    // Not a number emits nothing, like a negative rate.
    const float value = Evaluate(rate, normalizedT, 1.0f);
    return value > 0.0f ? value : 0.0f;
}

// More than any system can hold; keeps the count an exact integer in a float.
const float kMostEmittedInOneStep = 16777216.0f;

size_t Accumulate(ParticleSystemEmissionState& emissionState, float continuous)
{
    emissionState.m_ToEmitSpacing = continuous >= kMinContinuousCount ? 1.0f / continuous : 1.0f;
    const float total = continuous + emissionState.m_ToEmitAccumulator;
    // Not a number or nothing due: emit nothing and keep no fraction that is not a number.
    if (!(total >= 1.0f))
    {
        emissionState.m_ToEmitAccumulator = total > 0.0f ? total : 0.0f;
        return 0;
    }
    if (total >= kMostEmittedInOneStep)
    {
        emissionState.m_ToEmitAccumulator = 0.0f;
        return size_t(kMostEmittedInOneStep);
    }
    const int whole = int(total);
    emissionState.m_ToEmitAccumulator = total - float(whole);
    return size_t(whole);
}

size_t BurstsIn(const ParticleSystemEmissionData& d, float from, float to)
{
    size_t amount = 0;
    for (int i = 0; i < d.burstCount; ++i)
    {
        if (d.burstTime[i] >= from && d.burstTime[i] < to)
            amount += d.burstParticleCount[i];
    }
    return amount;
}
}

void EmissionModule::CheckConsistency()
{
    ParticleSystemEmissionData& d = m_EmissionData;
    d.rate.SetScalar(d.rate.GetScalar() > 0.0f ? d.rate.GetScalar() : 0.0f);
    // The record holds four bursts: a larger stored count would read past them.
    d.burstCount = std::min<uint8_t>(d.burstCount, ParticleSystemEmissionData::kMaxNumBursts);
    for (int i = 0; i < d.burstCount; ++i)
        d.burstTime[i] = std::max(d.burstTime[i], 0.0f);
}

void EmissionModule::Emit(ParticleSystemEmissionState& emissionState, size_t& amountOfParticlesToEmit, size_t& numContinuous,
                          ParticleSystemEmissionData& d, const Vector3f& velocity, float fromT, float toT, float dt, float length)
{
    if (d.type != kEmissionTypeTime)
    {
        const float continuous = RateAt(d.rate, toT / length) * dt * Magnitude(velocity);
        amountOfParticlesToEmit = numContinuous = Accumulate(emissionState, continuous);
        return;
    }

    const float a = std::max(fromT, 0.0f);
    const float b = std::max(toT, 0.0f);
    const bool wrapped = a > b;
    // The rate is taken at the end of each interval.
    const float continuous = wrapped ? RateAt(d.rate, b / length) * b + RateAt(d.rate, 1.0f) * (length - a)
                                     : RateAt(d.rate, b / length) * (b - a);
    amountOfParticlesToEmit = numContinuous = Accumulate(emissionState, continuous);
    if (wrapped)
        amountOfParticlesToEmit += BurstsIn(d, 0.0f, b) + BurstsIn(d, a, length + kPeriodEndTolerance);
    else
        amountOfParticlesToEmit += BurstsIn(d, a, b);
}
