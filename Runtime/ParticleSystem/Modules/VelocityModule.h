#pragma once

// Velocity over lifetime: a velocity per axis over the particle's age that lasts for
// one step only. It goes into the animated velocity, which the initial module clears.

#include <cstddef>
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Matrix4x4f;
class MinMaxAABB;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class VelocityModule : public ParticleSystemModule
{
public:
    VelocityModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex);
    // Closed form: the motion over each particle's whole age, for all particles.
    void UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps);
    // The box the module's motion adds to the estimated bounds over the longest life.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& localToWorld, float maxLifetime) const;

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    bool m_InWorldSpace = false;
};

template<class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Align();
}
