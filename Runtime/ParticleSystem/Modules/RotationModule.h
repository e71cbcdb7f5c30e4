#pragma once

// Rotation over lifetime and rotation by speed: an angular velocity over the
// particle's age or its speed mapped through a range, added to the step's rotational
// speed, which the initial module clears. Without rotational speeds they do nothing.

#include <cstddef>
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Curve, "curve");
    }

    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex);
    // The rotation gathered over each particle's whole age, for the closed form.
    void UpdateProcedural(const ParticleSystemState& state, ParticleSystemParticles& ps);
    MinMaxCurve& GetCurve() { return m_Curve; }

private:
    MinMaxCurve m_Curve;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}

    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(m_Curve, "curve");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency();

    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex);
    MinMaxCurve& GetCurve() { return m_Curve; }
    Vector2f& GetRange() { return m_Range; }

private:
    MinMaxCurve m_Curve;
    Vector2f m_Range;
};
