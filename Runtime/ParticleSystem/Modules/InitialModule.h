#pragma once

// The start values every new particle receives, the gravity modifier, the share of the
// emitter's velocity particles inherit and the particle cap. It owns the system's
// emission generator, so one system's start values repeat from its seed. Always active.

#include <cstddef>
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemCurves.h"
#include "Runtime/ParticleSystem/ParticleSystemGradients.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemEmitReplay;

class Matrix4x4f;
struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(const ParticleSystemReadOnlyState& roState) { ResetSeed(roState); }
    void ResetSeed(const ParticleSystemReadOnlyState& roState);
    void CheckConsistency();

    Vector3f GetGravity(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state) const;
    // Appends the particles of one recorded emission that are still alive.
    void GenerateProcedural(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                            const ParticleSystemEmitReplay& emit);
    void Start(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
               const Matrix4x4f& matrix, size_t fromIndex, float t);
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex, float dt) const;

    MinMaxCurve& GetLifeTimeCurve() { return m_Lifetime; }
    const MinMaxCurve& GetLifeTimeCurve() const { return m_Lifetime; }
    MinMaxCurve& GetSpeedCurve() { return m_Speed; }
    const MinMaxCurve& GetSpeedCurve() const { return m_Speed; }
    MinMaxGradient& GetColor() { return m_Color; }
    const MinMaxGradient& GetColor() const { return m_Color; }
    MinMaxCurve& GetSizeCurve() { return m_Size; }
    const MinMaxCurve& GetSizeCurve() const { return m_Size; }
    MinMaxCurve& GetRotationCurve() { return m_Rotation; }
    const MinMaxCurve& GetRotationCurve() const { return m_Rotation; }
    float GetGravityModifier() const { return m_GravityModifier; }
    void SetGravityModifier(float value) { m_GravityModifier = value; }
    float GetInheritVelocity() const { return m_InheritVelocity; }
    void SetInheritVelocity(float value) { m_InheritVelocity = value; }
    int GetMaxNumParticles() const { return m_MaxNumParticles; }
    void SetMaxNumParticles(int value) { m_MaxNumParticles = value; }
    Rand& GetRandom() { return m_Random; }

private:
    MinMaxCurve m_Lifetime;
    MinMaxCurve m_Speed;
    MinMaxGradient m_Color;
    MinMaxCurve m_Size;
    MinMaxCurve m_Rotation;
    float m_GravityModifier;
    float m_InheritVelocity;
    int m_MaxNumParticles;
    Rand m_Random;
};

// For tests: lets the stripped-physics warning be logged again.
void ResetInitialModuleGravityWarning();

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // The stored flag is read but nothing consults it: the module always runs.
    m_Enabled = true;
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Lifetime, "startLifetime");
    transfer.Transfer(m_Speed, "startSpeed");
    transfer.Transfer(m_Color, "startColor");
    transfer.Transfer(m_Size, "startSize");
    transfer.Transfer(m_Rotation, "startRotation");
    transfer.Transfer(m_GravityModifier, "gravityModifier");
    transfer.Transfer(m_InheritVelocity, "inheritVelocity");
    transfer.Transfer(m_MaxNumParticles, "maxNumParticles");
}
