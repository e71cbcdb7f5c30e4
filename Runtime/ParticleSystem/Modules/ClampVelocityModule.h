#pragma once

// Limit velocity over lifetime: the part of a particle's total speed above a limit
// over its age is removed by the dampen fraction each step, either for the whole
// speed or per axis. The animated velocity of the step is left as it is.

#include <cstddef>
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ClampVelocityModule : public ParticleSystemModule
{
public:
    ClampVelocityModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();

    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex);

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    MinMaxCurve& GetMagnitudeCurve() { return m_Magnitude; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }
    bool GetSeparateAxis() const { return m_SeparateAxis; }
    void SetSeparateAxis(bool value) { m_SeparateAxis = value; }
    float GetDampen() const { return m_Dampen; }
    void SetDampen(float value) { m_Dampen = value; }

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    MinMaxCurve m_Magnitude;
    bool m_InWorldSpace = false;
    bool m_SeparateAxis = false;
    float m_Dampen = 1.0f;
};

template<class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_Magnitude, "magnitude");
    transfer.Transfer(m_SeparateAxis, "separateAxis");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Align();
    transfer.Transfer(m_Dampen, "dampen");
}
