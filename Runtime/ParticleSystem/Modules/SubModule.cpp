/*
 * Turns events in a parent particle's life into emissions of other systems. Update handles births
 * over a time step and KillParticle handles deaths; both go through RecordEmit, which works out
 * the particle count and then either queues a command or emits at once. Birth emission keeps a
 * remainder per particle and sub-emitter in the parent's store, while a death starts from a fresh
 * state.
 */
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticle.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

int SubModule::GetSubEmitterPtrs(int type, ParticleSystem** out) const
{
    // Both entries are cleared first, so out needs room for two and can be read in full even when
    // 0 is returned.
    out[0] = out[1] = nullptr;
    if (type < kParticleSystemSubTypeBirth || type > kParticleSystemSubTypeDeath)
        return 0;
    int count = 0;
    // Slots lie in one flat array grouped by type: with two per type, death (2) uses slots 4 and
    // 5. If only slot 5 is set, its system lands in out[0] and the result is 1.
    for (int i = 0; i < kParticleSystemMaxSubPerType; ++i)
        if (ParticleSystem* system = m_SubEmitters[type * kParticleSystemMaxSubPerType + i])
            out[count++] = system;
    return count;
}

void SubModule::GetSubEmitterPtrs(ParticleSystem** out) const
{
    for (int i = 0; i < kParticleSystemMaxSubTotal; ++i)
        out[i] = m_SubEmitters[i];
}

int SubModule::GetSubEmitterTypeCount(int type) const
{
    ParticleSystem* systems[kParticleSystemMaxSubPerType];
    return GetSubEmitterPtrs(type, systems);
}

void SubModule::RemoveDuplicatePtrs(ParticleSystem** ptrs)
{
    for (int i = 0; i < kParticleSystemMaxSubTotal; ++i)
        for (int j = i + 1; j < kParticleSystemMaxSubTotal; ++j)
            if (ptrs[j] != nullptr && ptrs[i] == ptrs[j])
            {
                // The earlier entry is cleared and the last one survives: A, B, A becomes null, B,
                // A.
                ptrs[i] = nullptr;
                break;
            }
}

void SubModule::Update(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                       size_t toIndex, float dt) const
{
    const dynamic_array<ParticleSystemSubEmitterData>& births = state.subEmitterData[kParticleSystemSubTypeBirth];
    // Births without an accumulator array of their own are left out, as emitAccumulator[i] is
    // indexed below.
    const int count = std::min(int(births.size()), ps.numEmitAccumulators);
    for (int i = 0; i < count; ++i)
    {
        const ParticleSystemSubEmitterData& data = births[i];
        for (size_t j = fromIndex; j < toIndex; ++j)
        {
            // Age at the start of the step, counted from the end of the delay. With startLifetime
            // 5, lifetime 3, dt 0.5 and delay 1 it is 0.5. The inner clamp covers particles
            // younger than dt.
            const float age = std::max(0.0f, ps.startLifetime[j] - ps.lifetime[j] - dt) - data.startDelay;
            if (age < 0.0f || age >= data.lengthInSec)
                continue;
            ParticleSystemEmissionState emission;
            emission.m_ToEmitSpacing = 0.0f;
            // The accumulator is loaded before the call and stored back after it, so a fraction of
            // a particle carries over to the next step; the spacing restarts at 0 each time.
            emission.m_ToEmitAccumulator = ps.emitAccumulator[i][j];
            RecordEmit(emission, data, roState, state, ps, kParticleSystemSubTypeBirth, age, dt, data.lengthInSec, i, j);
            ps.emitAccumulator[i][j] = emission.m_ToEmitAccumulator;
        }
    }
}

void RecordEmit(ParticleSystemEmissionState& emissionState, const ParticleSystemSubEmitterData& data, const ParticleSystemReadOnlyState& roState,
                ParticleSystemState& state, const ParticleSystemParticles& ps, int type, float t, float dt, float period, int subEmitterIndex,
                size_t index)
{
    Vector3f position, velocity;
    CalculatePositionAndVelocity(position, velocity, roState, state, ps, index);
    // The emission data is the frame's own copy: its curve caches may be refilled.
    ParticleSystemEmissionData& emissionData = const_cast<ParticleSystemEmissionData&>(data.emissionData);
    size_t numContinuous = 0;
    // The window is cut at the period's end: t 0.9, dt 0.2 and period 1 stop at 1.0, though dt is
    // still passed whole.
    const size_t count = ParticleSystem::EmitFromData(emissionState, numContinuous, emissionData, velocity, t, std::min(period, t + dt), dt, period);
    if (count == 0)
        return;
    SubEmitterEmitCommand command;
    command.emissionState = emissionState;
    command.position = position;
    command.velocity = velocity;
    command.subEmitterType = type;
    command.subEmitterIndex = subEmitterIndex;
    command.particlesToEmit = int(count);
    command.particlesToEmitContinuous = int(numContinuous);
    command.deltaTime = dt;
    command.parentT = t;
    command.timeAlive = 0.0f;
    if (state.recordSubEmits)
    {
        // A full buffer drops the emission: the frame's estimate bounds the work.
        if (state.subEmitterCommands.size() < state.subEmitterCommandCapacity)
            state.subEmitterCommands.push_back(command);
        // Leaves even when the command was dropped, so a recording update never emits directly.
        return;
    }
    ParticleSystem::Emit(*data.emitter, command, kParticleSystemEMStaging);
}

void KillParticle(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& particles,
                  size_t index, size_t& particleCount)
{
    // Death sub-emitters burst at time 0 of a one-second period.
    const dynamic_array<ParticleSystemSubEmitterData>& deaths = state.subEmitterData[kParticleSystemSubTypeDeath];
    // Must run before the slot is overwritten, because RecordEmit reads the dying particle at
    // index.
    for (size_t i = 0; i < deaths.size(); ++i)
    {
        ParticleSystemEmissionState emission;
        RecordEmit(emission, deaths[i], roState, state, particles, kParticleSystemSubTypeDeath, 0.0f, 0.0001f, 1.0f, int(i), index);
    }
    // With 5 particles and index 1, particle 4 is copied into slot 1 and the count becomes 4, so
    // order is not kept. The count must be at least 1 on entry, or the unsigned subtraction wraps.
    particles.element_assign(index, particleCount - 1);
    --particleCount;
}
