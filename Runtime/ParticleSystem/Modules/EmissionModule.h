#pragma once

// How many particles a system emits in one step: a rate over time or over the
// distance the emitter travels, plus up to four bursts at fixed times of the period.
// Fractions of a particle carry over from step to step in the emission state.

#include <cstddef>
#include <cstdint>
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Vector3f;
struct ParticleSystemEmissionState;

enum ParticleSystemEmissionType
{
    kEmissionTypeTime = 0,
    kEmissionTypeDistance = 1,
};

struct ParticleSystemEmissionData
{
    enum { kMaxNumBursts = 4 };

    int type = kEmissionTypeTime;
    MinMaxCurve rate;
    float burstTime[kMaxNumBursts] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t burstParticleCount[kMaxNumBursts] = {30, 30, 30, 30};
    uint8_t burstCount = 0;
};

class EmissionModule : public ParticleSystemModule
{
public:
    EmissionModule() : ParticleSystemModule(true) {}

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    // Amount includes the bursts; the continuous count does not.
    static void Emit(ParticleSystemEmissionState& emissionState, size_t& amountOfParticlesToEmit, size_t& numContinuous,
                     ParticleSystemEmissionData& emissionData, const Vector3f& velocity, float fromT, float toT, float dt, float length);

    ParticleSystemEmissionData& GetEmissionData() { return m_EmissionData; }
    const ParticleSystemEmissionData& GetEmissionData() const { return m_EmissionData; }

private:
    ParticleSystemEmissionData m_EmissionData;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ParticleSystemEmissionData& d = m_EmissionData;
    transfer.Transfer(d.type, "m_Type");
    transfer.Transfer(d.rate, "rate");
    static const char* const kCountNames[ParticleSystemEmissionData::kMaxNumBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kTimeNames[ParticleSystemEmissionData::kMaxNumBursts] = {"time0", "time1", "time2", "time3"};
    for (int i = 0; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
        transfer.Transfer(d.burstParticleCount[i], kCountNames[i]);
    for (int i = 0; i < ParticleSystemEmissionData::kMaxNumBursts; ++i)
        transfer.Transfer(d.burstTime[i], kTimeNames[i]);
    transfer.Transfer(d.burstCount, "m_BurstCount");
    transfer.Align();
}
