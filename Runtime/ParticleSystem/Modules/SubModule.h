#pragma once

// Sub-emitters: up to two other particle systems per trigger (birth, collision, death)
// that emit at a parent particle's place and velocity. During job updates the
// emissions are recorded as commands and played back on the main thread.

#include <cstddef>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"

class ParticleSystem;
struct ParticleSystemParticles;

enum ParticleSystemSubType
{
    kParticleSystemSubTypeBirth = 0,
    kParticleSystemSubTypeCollision = 1,
    kParticleSystemSubTypeDeath = 2,
};

enum ParticleSystemEmitMode
{
    kParticleSystemEMDirect = 0,
    kParticleSystemEMStaging = 1,
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule() : ParticleSystemModule(false) {}

    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The kind's non-null systems packed at the front; returns their number.
    int GetSubEmitterPtrs(int type, ParticleSystem** out) const;
    int GetSubEmitterPtrsBirth(ParticleSystem** out) const { return GetSubEmitterPtrs(kParticleSystemSubTypeBirth, out); }
    int GetSubEmitterPtrsCollision(ParticleSystem** out) const { return GetSubEmitterPtrs(kParticleSystemSubTypeCollision, out); }
    int GetSubEmitterPtrsDeath(ParticleSystem** out) const { return GetSubEmitterPtrs(kParticleSystemSubTypeDeath, out); }
    // All six in stored order, nulls kept in place.
    void GetSubEmitterPtrs(ParticleSystem** out) const;
    int GetSubEmitterTypeCount(int type) const;
    static void RemoveDuplicatePtrs(ParticleSystem** ptrs);

    // Birth emissions of the particles [fromIndex, toIndex) over a step.
    void Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                size_t toIndex, float dt) const;

    PPtr<ParticleSystem> GetSubEmitter(int slot) const { return m_SubEmitters[slot]; }
    void SetSubEmitter(int slot, PPtr<ParticleSystem> system) { m_SubEmitters[slot] = system; }

private:
    PPtr<ParticleSystem> m_SubEmitters[kParticleSystemMaxSubTotal];
};

// One emission of a sub-emitter from particle index of the parent: recorded as a
// command while the parent defers them, otherwise emitted into the staging store.
void RecordEmit(ParticleSystemEmissionState& emissionState, const ParticleSystemSubEmitterData& data, const ParticleSystemReadOnlyState& roState,
                ParticleSystemState& state, const ParticleSystemParticles& ps, int type, float t, float dt, float period, int subEmitterIndex,
                size_t index);

// Fires the death sub-emitters of the particle at index, then moves the last particle
// into its place; the caller shrinks the store and looks at the same index again.
void KillParticle(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& particles,
                  size_t index, size_t& particleCount);

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    static const char* const kNames[kParticleSystemMaxSubTotal] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
                                                                  "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
    for (int i = 0; i < kParticleSystemMaxSubTotal; ++i)
        transfer.Transfer(m_SubEmitters[i], kNames[i]);
}
