// Jumps in time (Simulate, prewarm) and culling: a system whose renderer is off screen
// stops simulating and is brought to where it would have been when it is seen again.
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null both for a system without a game object and for one with no renderer beside it, so callers
// need a single test.
const ParticleSystemRenderer* RendererOf(const ParticleSystem& system)
{
    return system.GetGameObjectPtr() != nullptr ? system.GetGameObject().QueryComponent<ParticleSystemRenderer>() : nullptr;
}

bool UsesStretchedParticles(const ParticleSystem& system)
{
    const ParticleSystemRenderer* renderer = RendererOf(system);
    return renderer != nullptr && renderer->GetRenderMode() == kSRMStretch3D;
}
}

// The render mode is asked anew at each call, so a switch to stretched particles takes effect
// without touching the state flags. A system with no renderer counts as not stretched.
bool ParticleSystem::CheckSupportsProcedural() const
{
    if (UsesStretchedParticles(*this))
        return false;
    return m_State->supportsProcedural && !m_State->invalidateProcedural;
}

// Splits a jump to time into a start point that is only computed and a remainder that is really
// simulated. Only particles born within the longest lifetime can still be alive, so older history
// is skipped: with time 10, lifetime 3 and a step that divides 10 evenly, start is 7 and
// simulationTime 3. Returns false when there is nothing to show or the numbers are too large;
// state.t may already be changed by then, and Simulate answers by clearing the system.
bool ParticleSystem::ComputePrewarmStartParameters(ParticleSystem& system, float& simulationTime, float time)
{
    const ParticleSystemReadOnlyState& roState = *system.m_ReadOnlyState;
    ParticleSystemState& state = *system.m_State;
    const float f = GetTimeManager().GetFixedDeltaTime();
    const float lifetime = FindMinMaxOrdered(system.m_InitialModule.GetLifeTimeCurve()).y;
    const float length = roState.lengthInSec;
    if (!roState.looping && time > lifetime + length)
        return false;
    const float window = std::max(lifetime, system.m_SubModule->GetEnabled() ? system.CalculateSubEmitterMaximumLifeTime(lifetime) : 0.0f);
    // The odd part of a step goes into the simulated time, which leaves start on a step boundary.
    // For time 10.01 and step 0.02, rest is about 0.01. A zero step would make fmod return NaN,
    // hence the test.
    const float rest = f > 0.0f ? std::fmod(time, f) : 0.0f;
    simulationTime = rest + window;
    float start = time - window - rest;
    float sign = 1.0f;
    float span = 0.0f;
    if (roState.prewarm)
    {
        // Prewarm acts as if the system had looped before time 0. With time 1, window 3 and length
        // 5, start is -2 and gets wrapped to 3; simulating 3 seconds from there passes the loop
        // end and arrives at 1. The sign and distance are saved first, because wrapping loses
        // them.
        sign = start < 0.0f ? -1.0f : 1.0f;
        span = std::fabs(start);
        // A non-representable start would never reach 0: the precision check below catches it.
        if (start < 0.0f && start + length > start)
            start += length * std::ceil(-start / length);
    }
    else
    {
        // Without prewarm nothing exists before time 0, so for time 1 and window 3 the run is cut
        // to 1 second from start 0.
        simulationTime = std::min(rest + window, time);
        start = std::max(start, 0.0f);
        span = start;
    }
    state.t = std::fmod(start, length);
    // Floats near 1048576 are 0.125 apart, so adding a step of 0.02 gives the same number back and
    // the replay loop below would never end. The negated comparisons also refuse NaN and a zero
    // step.
    if (!(start + f > start) || !(span + start + f > span + start))
    {
        ErrorStringWithInstanceID("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.",
                                  system.GetInstanceID());
        return false;
    }
    // The emission accumulator is replayed so the first particles after the jump come on time.
    ParticleSystemEmissionState emission;
    if (system.m_EmissionModule.GetEnabled())
    {
        size_t continuous = 0;
        for (float t = start; span + start > t + 0.0001f; t += f)
            EmitFromData(emission, continuous, system.m_EmissionModule.GetEmissionData(), Vector3f::zero, std::fmod(t, length),
                         std::fmod(t + f, length), f, length);
    }
    // Stored even when emission is disabled, so values from an earlier run don't survive the jump.
    state.emissionState = emission;
    const float accumulator = emission.m_ToEmitAccumulator;
    // A start before time 0 was replayed by distance, so its fraction is mirrored: 0.3 becomes
    // 0.7, plus the small nudge.
    state.emissionState.m_ToEmitAccumulator = (sign > 0.0f ? accumulator : 1.0f - accumulator) + 0.0001f;
    return true;
}

size_t ParticleSystem::CountRecordedParticles(const ParticleSystemState& state)
{
    size_t recorded = 0;
    for (const ParticleSystemEmitReplay& emit : state.emitReplay)
        recorded += size_t(emit.particleCount);
    return recorded;
}

// Records an emission instead of creating particles; UpdateProcedural builds them later. The count
// is cut to the room left: with a cap of 100, 95 recorded and 10 asked for, the record gets 5 and
// recordedParticles becomes 100, so the next call sees a full system.
void ParticleSystem::StartParticlesProcedural(ParticleSystem& system, ParticleSystemState& state, size_t count, size_t numContinuous,
                                              float endTime, float dt, size_t& recordedParticles)
{
    const size_t recorded = recordedParticles;
    // A negative maximum would turn into a huge size_t, so it is raised to 0 before the cast.
    const size_t cap = size_t(std::max(system.GetMaxNumParticles(), 0));
    const size_t total = std::min(cap, count + recorded);
    if (total <= recorded)
        return;
    ParticleSystemEmitReplay emit;
    emit.time = endTime;
    emit.age = 0.0f;
    emit.emissionOffset = state.emissionState.m_ToEmitAccumulator;
    emit.emissionGap = state.emissionState.m_ToEmitSpacing * dt;
    emit.particleCount = int(total - recorded);
    emit.numContinuous = numContinuous;
    // Capacity doubles (1, 2, 4, 8) so that a long run of emissions doesn't copy the records each
    // time.
    if (state.emitReplay.size() == state.emitReplay.capacity())
        state.emitReplay.reserve(std::max<size_t>(1, state.emitReplay.capacity() * 2));
    state.emitReplay.push_back(emit);
    recordedParticles = total;
}

// Rebuilds the whole particle store from the emission records, so nothing written to ps earlier
// survives. Each record's particles are generated, placed by the shape and moved to their age in
// one formula; the rotation, velocity and force modules then run over the full store.
void ParticleSystem::UpdateProcedural(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                      ParticleSystemParticles& ps)
{
    // The store grows to exactly the size asked: room for every recorded particle first,
    // or each record's growth would copy all the particles before it.
    ps.array_resize(CountRecordedParticles(state));
    ps.array_resize(0);
    // Closed form runs in local space only: particles start from the identity.
    const Matrix4x4f& startMatrix = roState.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    MinMaxCurve& startSpeed = system.m_InitialModule.GetSpeedCurve();
    for (size_t r = 0; r < state.emitReplay.size();)
    {
        const ParticleSystemEmitReplay& emit = state.emitReplay[r];
        const size_t first = ps.array_size();
        system.m_InitialModule.GenerateProcedural(roState, state, ps, emit);
        const size_t end = ps.array_size();
        if (end == first)
        {
            // A record whose particles are all gone: the last one takes its place.
            state.emitReplay[r] = state.emitReplay.back();
            state.emitReplay.pop_back();
            // r stays put, since the record moved into this place has not been looked at yet.
            // Record order is not preserved.
            continue;
        }
        if (system.m_ShapeModule.GetEnabled())
            system.m_ShapeModule.Start(roState, state, ps, startMatrix, first, emit.time);
        const Vector3f g = system.m_InitialModule.GetGravity(roState, state);
        const float normalizedT = emit.time / roState.lengthInSec;
        for (size_t i = first; i < end; ++i)
        {
            const size_t k = i - first;
            // Drawn from the particle's own seed with a fixed offset, not from a running
            // generator, so the same seed gives the same speed at each rebuild.
            const float random = GenerateRandom(ps.randomSeed[i], kParticleSystemStartSpeedRandomOffset);
            ps.velocity[i] *= Evaluate(startSpeed, normalizedT, random);
            // The first numContinuous particles are spread over the step, the rest share the
            // record's age. With age 1, offset 0.25 and gap 0.1, particle 2 is 1 + 2.25 * 0.1 =
            // 1.225 old.
            const float age = emit.age + (k < emit.numContinuous ? (float(k) + emit.emissionOffset) * emit.emissionGap : 0.0f);
            // Position must be moved before velocity changes, as the formula needs the starting
            // velocity. With speed 10 up, gravity 10 down and age 1, the particle rises 10 - 5 = 5
            // and ends at speed 0.
            ps.position[i] += ps.velocity[i] * age + g * (age * age * 0.5f);
            ps.velocity[i] += g * age;
        }
        ++r;
    }
    if (system.m_RotationModule->GetEnabled())
        system.m_RotationModule->UpdateProcedural(state, ps);
    if (system.m_VelocityModule->GetEnabled())
        system.m_VelocityModule->UpdateProcedural(roState, state, ps);
    if (system.m_ForceModule->GetEnabled())
        system.m_ForceModule->UpdateProcedural(roState, state, ps);
}

namespace
{
// The store is emptied before the bounds are updated, so they are computed from no particles.
void StopAndClear(ParticleSystem& system)
{
    ParticleSystemState& state = system.GetState();
    state.stopped = true;
    state.stopEmitting = true;
    system.GetParticles().array_resize(0);
    state.emitReplay.clear();
    state.playing = false;
    system.RemoveFromManager();
    ParticleSystem::UpdateBounds(system, system.GetParticles(), state);
    ParticleSystem::Update2(system, system.GetReadOnlyState(), state, false);
}
}

// Without restart, the system advances by t from its present state. With restart, t counts from
// the beginning: seeds are reset, old particles dropped and the jump computed. Either way a
// successful call leaves the system paused, outside the manager and not stopped, so a caller who
// wants it running must call Play afterwards.
void ParticleSystem::Simulate(float t, bool restart)
{
    SyncJobs();
    ParticleSystemState& state = *m_State;
    if (!restart)
    {
        state.playing = true;
        state.recordSubEmits = false;
        Update0(*this, *m_ReadOnlyState, state, t, true);
        Update1(*this, m_Particles, t, true, false, 0);
        Update2(*this, *m_ReadOnlyState, state, true);
        state.playing = false;
        state.stopped = false;
        RemoveFromManager();
        return;
    }
    m_InitialModule.ResetSeed(*m_ReadOnlyState);
    m_ShapeModule.ResetSeed(*m_ReadOnlyState);
    m_ParticlesStaging.array_resize(0);
    StopAndClear(*this);
    Play(false);
    float time = t;
    if (state.delayT > 0.0f)
    {
        const float delay = state.delayT;
        // The start delay uses up time first. A delay of 2 and a time of 5 leave 3 to simulate; a
        // time of 1 leaves a delay of 1 and nothing to simulate.
        state.delayT = std::max(0.0f, delay - time);
        time = std::max(0.0f, time - delay);
    }
    float simulationTime = 0.0f;
    if (!ComputePrewarmStartParameters(*this, simulationTime, time))
    {
        StopAndClear(*this);
        return;
    }
    // In closed form the steps only age the emission records; the particles are built once at the end.
    const bool closedForm = CheckSupportsProcedural();
    state.recordSubEmits = false;
    Update0(*this, *m_ReadOnlyState, state, simulationTime, true);
    Update1(*this, m_Particles, simulationTime, true, closedForm, 0);
    Update2(*this, *m_ReadOnlyState, state, true);
    state.playing = false;
    state.stopped = false;
    RemoveFromManager();
}

// Drops the particles and keeps only the moment of culling, from which RendererBecameVisible works
// out the missed time. A system still emitting keeps playing set although it leaves the manager;
// that flag later tells that it has to be resumed.
void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    ParticleSystemState& state = *m_State;
    state.culled = true;
    m_Particles.array_resize(0);
    m_ParticlesStaging.array_resize(0);
    state.emitReplay.clear();
    if (state.stopEmitting)
        state.playing = false;
    state.cullTime = GetTimeManager().GetCurTime();
    RemoveFromManager();
}

void ParticleSystem::RendererBecameInvisible()
{
    const ParticleSystemRenderer* renderer = RendererOf(*this);
    // A second call while culled would overwrite cullTime and lose the time already missed.
    if (renderer == nullptr || !renderer->IsInScene() || m_State->culled)
        return;
    if (renderer->GetRenderMode() != kSRMStretch3D && m_State->supportsProcedural && !m_State->invalidateProcedural)
        Cull();
}

void ParticleSystem::RendererBecameVisible()
{
    ParticleSystemState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (state.stopEmitting || !state.playing || !IsWorldPlaying() || !CheckSupportsProcedural())
        return;
    const double elapsed = GetTimeManager().GetCurTime() - state.cullTime;
    const ParticleSystemReadOnlyState& roState = *m_ReadOnlyState;
    // A one-shot system may have ended while hidden. With length 5, lifetime 3, t 2 and 7 seconds
    // away, 9 exceeds 8, so it is cleared without simulating.
    if (!roState.looping && double(state.t) + elapsed > double(m_InitialModule.GetLifeTimeCurve().GetScalar() + roState.lengthInSec))
    {
        StopAndClear(*this);
        return;
    }
    // Rebuilds the total time since the start: 2 loops of 5 seconds, t 1.5 and 4 seconds hidden
    // give 15.5. The sum is made in double and narrowed only at the end. Simulate leaves the
    // system paused, hence the Play that follows.
    Simulate(float(double(state.numLoops) * double(roState.lengthInSec) + double(state.t) + elapsed), true);
    Play(true);
}
