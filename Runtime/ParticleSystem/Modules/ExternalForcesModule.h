#pragma once

// External forces: the scene's wind zones push the particles. Once a frame, on the main
// thread, the enabled zones are taken into a snapshot with their pulsed strength; every
// simulation step then adds their accelerations to the velocities.

#include <cstddef>
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

struct ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

// One wind zone as the particles see it for a frame.
struct ParticleSystemWindZone
{
    Vector3f position;
    Vector3f direction;
    int mode;
    float radius;
    float strength;
};

class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false), m_Multiplier(1.0f) {}

    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void AllocateAndCache(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state);
    void Update(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state, ParticleSystemParticles& ps,
                size_t fromIndex, size_t toIndex, float dt) const;
    static void FreeCache(ParticleSystemState& state);

    float GetMultiplier() const { return m_Multiplier; }
    void SetMultiplier(float value) { m_Multiplier = value; }

private:
    float m_Multiplier;
};

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Multiplier, "multiplier");
}
