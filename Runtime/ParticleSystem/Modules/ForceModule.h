#pragma once

// Force over lifetime: an acceleration per axis over the particle's age, added to the
// particle's own velocity. With randomizePerFrame every particle draws new random
// values each step from the module's generator, which carries over between steps.

#include <cstddef>
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

class Matrix4x4f;
class MinMaxAABB;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class ForceModule : public ParticleSystemModule
{
public:
    ForceModule() : ParticleSystemModule(false), m_Random(0) {}

    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex, float dt);
    // Closed form: the motion over each particle's whole age, for all particles.
    void UpdateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps);
    // The box the module's motion adds to the estimated bounds over the longest life.
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Matrix4x4f& localToWorld, float maxLifetime) const;

    MinMaxCurve& GetXCurve() { return m_X; }
    MinMaxCurve& GetYCurve() { return m_Y; }
    MinMaxCurve& GetZCurve() { return m_Z; }
    bool GetInWorldSpace() const { return m_InWorldSpace; }
    void SetInWorldSpace(bool value) { m_InWorldSpace = value; }
    bool GetRandomizePerFrame() const { return m_RandomizePerFrame; }
    void SetRandomizePerFrame(bool value) { m_RandomizePerFrame = value; }

private:
    MinMaxCurve m_X;
    MinMaxCurve m_Y;
    MinMaxCurve m_Z;
    bool m_InWorldSpace = false;
    bool m_RandomizePerFrame = false;
    Rand m_Random;
};

template<class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_X, "x");
    transfer.Transfer(m_Y, "y");
    transfer.Transfer(m_Z, "z");
    transfer.Transfer(m_InWorldSpace, "inWorldSpace");
    transfer.Transfer(m_RandomizePerFrame, "randomizePerFrame");
    transfer.Align();
}
