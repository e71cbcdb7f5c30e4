// One frame of one particle system in three phases: Update0 prepares on the main
// thread, Update1 advances time in substeps of at most 0.03 s on a job, Update2
// finishes on the main thread.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Graphics/Transform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUtils.h"

namespace
{
const float kMinSimulationDeltaTime = 0.0001f;
const float kMaxSubStep = 0.03f;
const float kMinSubStep = 0.00001f;
const float kSizeToBoundsMargin = 0.71f;

// The start matrix of new particles: the emitter in simulation space.
const Matrix4x4f& StartMatrix(const ParticleSystemReadOnlyState& roState, const ParticleSystemState& state)
{
    return roState.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
}

void Encapsulate(MinMaxAABB& box, const Vector3f& p)
{
    box.m_Min = Min(box.m_Min, p);
    box.m_Max = Max(box.m_Max, p);
}

// Kept in registers over the whole array: the box is written once.
MinMaxAABB BoxOfPositions(const Vector3f* positions, size_t count)
{
    float minX = positions[0].x, minY = positions[0].y, minZ = positions[0].z;
    float maxX = minX, maxY = minY, maxZ = minZ;
    for (size_t i = 1; i < count; ++i)
    {
        const Vector3f& p = positions[i];
        minX = p.x < minX ? p.x : minX;
        minY = p.y < minY ? p.y : minY;
        minZ = p.z < minZ ? p.z : minZ;
        maxX = p.x > maxX ? p.x : maxX;
        maxY = p.y > maxY ? p.y : maxY;
        maxZ = p.z > maxZ ? p.z : maxZ;
    }
    return MinMaxAABB(Vector3f(minX, minY, minZ), Vector3f(maxX, maxY, maxZ));
}
}

void ParticleSystem::Update(ParticleSystem& system, float dt, bool fixedTimeStep, bool useProcedural, int rayBudget)
{
    system.m_State->recordSubEmits = false;
    Update0(system, *system.m_ReadOnlyState, *system.m_State, dt, fixedTimeStep);
    Update1(system, system.m_Particles, dt, fixedTimeStep, useProcedural, rayBudget);
    Update2(system, *system.m_ReadOnlyState, *system.m_State, fixedTimeStep);
}

void ParticleSystem::Update0(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, float dt,
                             bool fixedTimeStep)
{
    const Vector3f previousPosition = state.localToWorld.GetPosition();
    system.UpdateTransformState(state);
    if (state.playing && dt > kMinSimulationDeltaTime)
        state.emitterVelocity = roState.moveWithTransform ? Vector3f::zero : (state.localToWorld.GetPosition() - previousPosition) / dt;
    AddStagingBuffer(system);
    if (const ParticleSystemRenderer* renderer = system.QueryComponent<ParticleSystemRenderer>())
        if (renderer->GetRenderMode() == kSRMMesh)
            ParticleSystemRenderer::SetUsesAxisOfRotationRec(system, true);
    if (system.m_RotationModule->GetEnabled() || system.m_RotationBySpeedModule->GetEnabled())
        system.SetUsesRotationalSpeed();
    if (system.m_SubModule->GetEnabled())
    {
        const int births = system.m_SubModule->GetSubEmitterTypeCount(kParticleSystemSubTypeBirth);
        if (births > 0)
            system.SetUsesEmitAccumulator(births);
    }
    if (system.m_ExternalForcesModule->GetEnabled())
        system.m_ExternalForcesModule->AllocateAndCache(roState, state);
    if (system.m_CollisionModule->GetEnabled())
        system.m_CollisionModule->AllocateAndCache(roState, state);
    const size_t subEmitters = SetupSubEmitters(system, state);
    if (state.recordSubEmits && subEmitters > 0)
    {
        const size_t estimate = CalculateMaximumSubEmitterEmitCount(system, state, dt, fixedTimeStep);
        state.subEmitterCommandCapacity = std::min(size_t(kParticleSystemMaxSubEmitterCommands), subEmitters * estimate);
        state.subEmitterCommands.reserve(state.subEmitterCommandCapacity);
    }
}

void ParticleSystem::Update1(ParticleSystem& system, ParticleSystemParticles& ps, float dt, bool fixedTimeStep, bool useProcedural, int rayBudget)
{
    const ParticleSystemReadOnlyState& roState = *system.m_ReadOnlyState;
    ParticleSystemState& state = *system.m_State;
    state.rayBudget = size_t(std::max(rayBudget, 0));

    const float scaledDt = std::max(0.0f, roState.speed) * dt;
    float subStep = scaledDt;
    if (fixedTimeStep)
        subStep = GetTimeManager().GetFixedDeltaTime();
    else if (scaledDt > kMaxSubStep)
        subStep = scaledDt / std::ceil(scaledDt / kMaxSubStep);
    if (subStep < kMinSubStep)
        return;

    if (state.playing)
    {
        state.accumulatedDt += scaledDt;
        ParticleSystemEmissionData& emission = system.m_EmissionModule.GetEmissionData();
        if (emission.type == kEmissionTypeDistance && !state.stopEmitting)
        {
            // Distance emission is counted once a frame; the start delay does not hold it back.
            float endT = state.accumulatedDt + state.t;
            endT = roState.looping ? std::fmod(endT, roState.lengthInSec) : std::min(endT, roState.lengthInSec);
            size_t numContinuous = 0;
            const size_t amount = system.EmitFromModules(state.emissionState, numContinuous, state.emitterVelocity, state.t, endT, scaledDt);
            if (amount != 0)
            {
                const size_t from = system.AddNewParticles(ps, amount);
                StartModules(system, roState, state, state.emissionState, state.emitterVelocity, StartMatrix(roState, state), ps, from,
                             scaledDt, endT, numContinuous, 0.0f);
            }
        }
        Update1Incremental(system, roState, state, ps, 0, subStep, useProcedural);
        if (useProcedural)
            UpdateProcedural(system, roState, state, ps);
    }
    UpdateBounds(system, ps, state);
}

namespace
{
// Records older than the update age by every step; a record made in step k by the steps after it.
void AgeRecords(ParticleSystemState& state, size_t recordsBefore, const dynamic_array<size_t>& recordStep, size_t steps, float dt)
{
    for (size_t r = 0; r < state.emitReplay.size(); ++r)
    {
        const size_t made = r < recordsBefore ? 0 : recordStep[r - recordsBefore];
        state.emitReplay[r].age += dt * float(steps - made);
    }
}
}

void ParticleSystem::Update1Incremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                        ParticleSystemParticles& ps, size_t fromIndex, float dt, bool useProcedural)
{
    if (state.delayT > 0.0f)
    {
        const float delay = state.delayT;
        const float accumulated = state.accumulatedDt;
        state.delayT = std::max(0.0f, delay - accumulated);
        state.accumulatedDt = std::max(0.0f, accumulated - delay);
    }
    if (state.accumulatedDt < dt)
        return;

    // Particles born in a step are placed back along the emitter's path by the steps
    // of this frame that still follow.
    int stepsAfterThis = int(std::min(state.accumulatedDt / dt, 1e9f)) - 1;
    // In closed form a step only ages the records. The ages are added once after the
    // steps, each record's by the steps after its own, so that a long jump does not walk
    // every record in every step.
    size_t steps = 0;
    const size_t recordsBefore = state.emitReplay.size();
    dynamic_array<size_t> recordStep(kMemTempAlloc);
    size_t recordedParticles = useProcedural ? CountRecordedParticles(state) : 0;
    while (state.accumulatedDt >= dt)
    {
        const float fromT = state.t;
        state.Tick(roState, dt);
        ++steps;
        const float toT = state.t;
        if (!roState.looping && toT >= roState.lengthInSec)
        {
            state.stopped = true;
            state.stopEmitting = true;
        }
        if (!useProcedural)
            UpdateModulesIncremental(system, roState, state, ps, fromIndex, dt);

        if (system.m_EmissionModule.GetEmissionData().type != kEmissionTypeDistance && !state.stopEmitting)
        {
            size_t numContinuous = 0;
            const size_t amount = system.EmitFromModules(state.emissionState, numContinuous, state.emitterVelocity, fromT, toT, dt);
            if (useProcedural)
            {
                const size_t records = state.emitReplay.size();
                StartParticlesProcedural(system, state, amount, numContinuous, toT, dt, recordedParticles);
                if (state.emitReplay.size() != records)
                    recordStep.push_back(steps);
            }
            else if (amount != 0)
            {
                const size_t from = system.AddNewParticles(ps, amount);
                StartModules(system, roState, state, state.emissionState, state.emitterVelocity, StartMatrix(roState, state), ps, from,
                             dt, toT, numContinuous, float(std::max(stepsAfterThis, 0)));
            }
        }
        // A stored speed so large that a substep no longer counts against the
        // accumulated time would never end the frame.
        const float left = state.accumulatedDt - dt;
        if (left == state.accumulatedDt)
        {
            state.accumulatedDt = 0.0f;
            break;
        }
        state.accumulatedDt = left;
        AddStagingBuffer(system);
        // The external forces test their zones against the bounds of the last step.
        if (!useProcedural && state.accumulatedDt >= dt && system.m_ExternalForcesModule->GetEnabled())
            UpdateBounds(system, ps, state);
        --stepsAfterThis;
    }
    if (useProcedural)
        AgeRecords(state, recordsBefore, recordStep, steps, dt);
}

void ParticleSystem::UpdateModulesIncremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                              ParticleSystemParticles& ps, size_t fromIndex, float dt)
{
    UpdateModulesPreSimulationIncremental(system, roState, state, ps, fromIndex, ps.array_size(), dt);
    // The initial module has just cleared the animated velocities: unless the velocity
    // module added to them, the move need not read them.
    SimulateParticles(roState, state, ps, fromIndex, dt, system.m_VelocityModule->GetEnabled());
    if (system.m_SubModule->GetEnabled())
        system.m_SubModule->Update(roState, state, ps, fromIndex, ps.array_size(), dt);
    if (system.m_CollisionModule->GetEnabled())
        system.m_CollisionModule->Update(roState, state, ps, fromIndex, dt);
}

void ParticleSystem::UpdateModulesPreSimulationIncremental(ParticleSystem& system, const ParticleSystemReadOnlyState& roState,
                                                           ParticleSystemState& state, ParticleSystemParticles& ps, size_t fromIndex,
                                                           size_t toIndex, float dt)
{
    // The initial module always runs first: it applies gravity and clears the step's accumulations.
    system.m_InitialModule.Update(roState, state, ps, fromIndex, toIndex, dt);
    if (system.m_RotationModule->GetEnabled())
        system.m_RotationModule->Update(roState, state, ps, fromIndex, toIndex);
    if (system.m_VelocityModule->GetEnabled())
        system.m_VelocityModule->Update(roState, state, ps, fromIndex, toIndex);
    if (system.m_ForceModule->GetEnabled())
        system.m_ForceModule->Update(roState, state, ps, fromIndex, toIndex, dt);
    if (system.m_ExternalForcesModule->GetEnabled())
        system.m_ExternalForcesModule->Update(roState, state, ps, fromIndex, toIndex, dt);
    if (system.m_ClampVelocityModule->GetEnabled())
        system.m_ClampVelocityModule->Update(roState, state, ps, fromIndex, toIndex);
    if (system.m_RotationBySpeedModule->GetEnabled())
        system.m_RotationBySpeedModule->Update(roState, state, ps, fromIndex, toIndex);
}

void ParticleSystem::UpdateModulesNonIncremental(const ParticleSystemParticles& ps, ParticleSystemParticlesTempData& psTemp, size_t fromIndex,
                                                 size_t toIndex)
{
    for (size_t i = fromIndex; i < toIndex; ++i)
    {
        psTemp.color[i] = ps.color[i];
        psTemp.size[i] = ps.size[i];
    }
    if (m_ColorModule->GetEnabled())
        m_ColorModule->Update(ps, psTemp.color, fromIndex, toIndex);
    if (m_ColorBySpeedModule->GetEnabled())
        m_ColorBySpeedModule->Update(ps, psTemp.color, fromIndex, toIndex);
    if (m_SizeModule->GetEnabled())
        m_SizeModule->Update(ps, psTemp.size, fromIndex, toIndex);
    if (m_SizeBySpeedModule->GetEnabled())
        m_SizeBySpeedModule->Update(ps, psTemp.size, fromIndex, toIndex);
    if (gGraphicsCaps.needsToSwizzleVertexColors)
        for (size_t i = fromIndex; i < toIndex; ++i)
            std::swap(psTemp.color[i].r, psTemp.color[i].b);
    if (m_UVModule->GetEnabled())
    {
        if (psTemp.sheetIndex == nullptr)
        {
            // The first system of a combined draw with a sheet: earlier ranges had none.
            psTemp.sheetIndex = static_cast<float*>(ORLIM_MALLOC_ALIGNED(kMemTempAlloc, psTemp.particleCount * sizeof(float), 16));
            for (size_t i = 0; i < fromIndex; ++i)
                psTemp.sheetIndex[i] = 0.0f;
        }
        m_UVModule->Update(ps, psTemp.sheetIndex, fromIndex, toIndex);
    }
    else if (psTemp.sheetIndex != nullptr)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            psTemp.sheetIndex[i] = 0.0f;
    }
}

namespace
{
// One pass: age, drop the dead, move the living. A dead particle's place goes to the
// last one, which has not been aged or moved yet and is examined next.
template<bool kWithAnimatedVelocity>
size_t AgeKillAndMove(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps,
                      size_t fromIndex, float dt)
{
    size_t count = ps.array_size();
    float* lifetime = ps.lifetime.data();
    Vector3f* position = ps.position.data();
    const Vector3f* velocity = ps.velocity.data();
    const Vector3f* animatedVelocity = ps.animatedVelocity.data();
    for (size_t i = fromIndex; i < count;)
    {
        const float remaining = lifetime[i] - dt;
        lifetime[i] = remaining;
        // A particle whose lifetime is exactly used up lives through this step.
        if (remaining < 0.0f)
        {
            size_t alive = count;
            KillParticle(roState, state, ps, i, alive);
            count = alive;
            continue;
        }
        if constexpr (kWithAnimatedVelocity)
            position[i] += (velocity[i] + animatedVelocity[i]) * dt;
        else
            position[i] += velocity[i] * dt;
        ++i;
    }
    return count;
}
}

void ParticleSystem::SimulateParticles(const ParticleSystemReadOnlyState& roState, ParticleSystemState& state, ParticleSystemParticles& ps,
                                       size_t fromIndex, float dt, bool withAnimatedVelocity)
{
    const size_t count = withAnimatedVelocity ? AgeKillAndMove<true>(roState, state, ps, fromIndex, dt)
                                              : AgeKillAndMove<false>(roState, state, ps, fromIndex, dt);
    ps.array_resize(count);
    if (ps.usesRotationalSpeed)
    {
        float* rotation = ps.rotation.data();
        const float* rotationalSpeed = ps.rotationalSpeed.data();
        for (size_t i = fromIndex; i < count; ++i)
            rotation[i] += rotationalSpeed[i] * dt;
    }
}

void ParticleSystem::StartModules(ParticleSystem& system, const ParticleSystemReadOnlyState& roState, ParticleSystemState& state,
                                  const ParticleSystemEmissionState& emissionState, const Vector3f& emitterVelocity, const Matrix4x4f& matrix,
                                  ParticleSystemParticles& ps, size_t fromIndex, float dt, float t, size_t numContinuous, float frameOffset)
{
    system.m_InitialModule.Start(roState, state, ps, matrix, fromIndex, t);
    if (system.m_ShapeModule.GetEnabled())
        system.m_ShapeModule.Start(roState, state, ps, matrix, fromIndex, t);

    const float normalizedT = t / roState.lengthInSec;
    MinMaxCurve& startSpeed = system.m_InitialModule.GetSpeedCurve();
    const Vector3f inherited = emitterVelocity * system.m_InitialModule.GetInheritVelocity();
    size_t count = ps.array_size();
    for (size_t i = fromIndex; i < count; ++i)
    {
        const float random = GenerateRandom(ps.randomSeed[i], kParticleSystemStartSpeedRandomOffset);
        ps.velocity[i] *= Evaluate(startSpeed, normalizedT, random);
        ps.velocity[i] += inherited;
    }

    for (size_t i = fromIndex; i < count;)
    {
        const size_t k = i - fromIndex;
        // Continuous particles are spread over the step; bursts start at its end.
        const float f = k < numContinuous ? std::clamp((emissionState.m_ToEmitAccumulator + float(k)) * emissionState.m_ToEmitSpacing, 0.0f, 1.0f) : 0.0f;
        const float age = f * dt;
        UpdateModulesPreSimulationIncremental(system, roState, state, ps, i, i + 1, age);
        ps.position[i] -= emitterVelocity * ((f + frameOffset) * dt);
        ps.lifetime[i] -= age;
        if (ps.lifetime[i] < 0.0f)
        {
            KillParticle(roState, state, ps, i, count);
            continue;
        }
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * age;
        if (ps.usesRotationalSpeed)
            ps.rotation[i] += ps.rotationalSpeed[i] * age;
        if (system.m_SubModule->GetEnabled())
            system.m_SubModule->Update(roState, state, ps, i, i + 1, age);
        ++i;
    }
    ps.array_resize(count);
}

void ParticleSystem::AddStagingBuffer(ParticleSystem& system)
{
    ParticleSystemParticles& staging = system.m_ParticlesStaging;
    const size_t staged = staging.array_size();
    if (staged == 0)
        return;
    ParticleSystemParticles& live = system.m_Particles;
    const size_t offset = live.array_size();
    live.array_resize(offset + staged);
    live.array_merge_preallocated(staging, offset, live.usesAxisOfRotation, live.numEmitAccumulators > 0);
    staging.array_resize(0);
}

void ParticleSystem::Update2(ParticleSystem& system, const ParticleSystemReadOnlyState&, ParticleSystemState& state, bool)
{
    if (!state.subEmitterCommands.empty())
        PlaybackSubEmitterCommandBuffer(system, state);
    state.ClearSubEmitterCommandBuffer();
    ExternalForcesModule::FreeCache(state);
    CollisionModule::FreeCache(state);
    AddStagingBuffer(system);
    if (ParticleSystemRenderer* renderer = system.QueryComponent<ParticleSystemRenderer>())
    {
        const float inf = std::numeric_limits<float>::infinity();
        MinMaxAABB bounds(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
        ParticleSystemRenderer::CombineBoundsRec(system, bounds, true);
        renderer->Update(AABB((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f));
    }
}

void ParticleSystem::UpdateBounds(const ParticleSystem& system, const ParticleSystemParticles& ps, ParticleSystemState& state)
{
    const size_t count = ps.array_size();
    if (count == 0)
    {
        state.minMaxAABB = MinMaxAABB(Vector3f::zero, Vector3f::zero);
        return;
    }

    const InitialModule& initial = system.m_InitialModule;
    // The mesh's own box comes with mesh emission: a mesh shape takes the exact box.
    const ParticleSystemRenderer* renderer = system.QueryComponent<ParticleSystemRenderer>();
    const bool stretched = renderer != nullptr && renderer->GetRenderMode() == kSRMStretch3D;
    // A blocked system (script particles, changed settings) holds what its settings cannot tell.
    const bool exact = stretched || !state.supportsProcedural || state.invalidateProcedural || (system.m_ShapeModule.GetEnabled() && system.m_ShapeModule.GetType() == kShapeMesh);
    MinMaxAABB box;
    if (exact)
    {
        box = BoxOfPositions(ps.position.data(), count);
        // A stretched particle reaches back to its tail.
        for (size_t i = 0; stretched && i < count; ++i)
        {
            const Vector3f v = ps.velocity[i] + ps.animatedVelocity[i];
            const float speedSquared = v.x * v.x + v.y * v.y + v.z * v.z;
            if (speedSquared > 0.00001f)
                Encapsulate(box, ps.position[i] - ps.velocity[i] * (renderer->GetLengthScale() * ps.size[i] / std::sqrt(speedSquared) + renderer->GetVelocityScale()));
        }
    }
    else
    {
        box = MinMaxAABB(Vector3f::zero, Vector3f::zero);
        const float lifetime = FindMinMaxOrdered(initial.GetLifeTimeCurve()).y;
        const Vector2f speed = FindMinMaxOrdered(initial.GetSpeedCurve());
        Encapsulate(box, Vector3f(0.0f, 0.0f, lifetime * speed.x));
        Encapsulate(box, Vector3f(0.0f, 0.0f, lifetime * speed.y));
        if (system.m_ShapeModule.GetEnabled())
            system.m_ShapeModule.CalculateProceduralBounds(box, state.emitterScale, Vector2f(lifetime * speed.x, lifetime * speed.y));
        const Vector3f fall = initial.GetGravity(*system.m_ReadOnlyState, state) * (lifetime * lifetime * 0.5f);
        box.m_Max += Max(fall, Vector3f::zero);
        box.m_Min += Min(fall, Vector3f::zero);
        MinMaxAABB moved;
        if (system.m_VelocityModule->GetEnabled())
        {
            system.m_VelocityModule->CalculateProceduralBounds(moved, state.localToWorld, lifetime);
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
        if (system.m_ForceModule->GetEnabled())
        {
            system.m_ForceModule->CalculateProceduralBounds(moved, state.localToWorld, lifetime);
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
    }

    float sizeMargin = FindMinMaxOrdered(initial.GetSizeCurve()).y * kSizeToBoundsMargin;
    if (system.m_SizeModule->GetEnabled())
        sizeMargin *= FindMinMaxOrdered(system.m_SizeModule->GetCurve()).y;
    if (system.m_SizeBySpeedModule->GetEnabled())
        sizeMargin *= FindMinMaxOrdered(system.m_SizeBySpeedModule->GetCurve()).y;
    const float margin = std::max(sizeMargin, state.maxSize);
    box.m_Min -= Vector3f(margin, margin, margin);
    box.m_Max += Vector3f(margin, margin, margin);
    state.minMaxAABB = box;
}

size_t ParticleSystem::EmitFromModules(ParticleSystemEmissionState& emissionState, size_t& numContinuous, const Vector3f& velocity,
                                       float fromT, float toT, float dt)
{
    numContinuous = 0;
    if (!m_EmissionModule.GetEnabled())
        return 0;
    return EmitFromData(emissionState, numContinuous, m_EmissionModule.GetEmissionData(), velocity, fromT, toT, dt, m_ReadOnlyState->lengthInSec);
}

size_t ParticleSystem::EmitFromData(ParticleSystemEmissionState& emissionState, size_t& numContinuous, ParticleSystemEmissionData& emissionData,
                                    const Vector3f& velocity, float fromT, float toT, float dt, float length)
{
    size_t amount = 0;
    EmissionModule::Emit(emissionState, amount, numContinuous, emissionData, velocity, fromT, toT, dt, length);
    return amount;
}
