// Sub-emitters on the system's side: the frame's copies of their emission settings,
// the bound on recorded emissions, their playback and the emission of one command.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
const float kMaxSubStep = 0.03f;
const float kMinDirectionLength = 0.00001f;
const float kMinCatchUpStep = 0.0001f;
}

size_t ParticleSystem::SetupSubEmitters(ParticleSystem& system, ParticleSystemState& state)
{
    if (!system.m_SubModule->GetEnabled())
        return 0;
    size_t total = 0;
    for (int type = kParticleSystemSubTypeBirth; type <= kParticleSystemSubTypeDeath; ++type)
    {
        ParticleSystem* emitters[kParticleSystemMaxSubPerType];
        const int count = system.m_SubModule->GetSubEmitterPtrs(type, emitters);
        dynamic_array<ParticleSystemSubEmitterData>& data = state.subEmitterData[type];
        data.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem& emitter = *emitters[i];
            ParticleSystemSubEmitterData& entry = data[size_t(i)];
            entry.emissionData = emitter.m_EmissionModule.GetEmissionData();
            entry.startLifetime = emitter.m_InitialModule.GetLifeTimeCurve().GetScalar();
            entry.startDelay = emitter.m_ReadOnlyState->startDelay;
            entry.lengthInSec = emitter.m_ReadOnlyState->looping ? FLT_MAX : emitter.m_ReadOnlyState->lengthInSec;
            entry.emitter = &emitter;
            // A sub-emitter never emits by itself and never jumps ahead in closed form.
            emitter.m_State->stopEmitting = true;
            emitter.m_State->invalidateProcedural = true;
            emitter.m_State->isSubEmitter = true;
        }
        total += size_t(count);
    }
    return total;
}

size_t ParticleSystem::CalculateMaximumSubEmitterEmitCount(ParticleSystem& system, ParticleSystemState& state, float deltaTime, bool fixedTimeStep)
{
    const ParticleSystemReadOnlyState& roState = *system.m_ReadOnlyState;
    float subStep = deltaTime;
    if (fixedTimeStep)
        subStep = GetTimeManager().GetFixedDeltaTime();
    else if (deltaTime > kMaxSubStep)
        subStep = deltaTime / std::ceil(deltaTime / kMaxSubStep);
    size_t n = system.m_Particles.array_size();
    size_t total = 0;
    if (subStep > 0.0f && subStep <= deltaTime)
    {
        ParticleSystemEmissionState emission;
        float from = state.t;
        for (float left = deltaTime; left >= subStep; left -= subStep)
        {
            float to = from + subStep;
            to = roState.looping ? std::fmod(to, roState.lengthInSec) : std::min(to, roState.lengthInSec);
            const float step = roState.looping ? subStep : to - from;
            size_t numContinuous = 0;
            n += system.EmitFromModules(emission, numContinuous, state.emitterVelocity, from, to, step);
            total += n;
            from = to;
            if (left - subStep == left)
                break;
        }
    }
    return n + total + 5;
}

void ParticleSystem::PlaybackSubEmitterCommandBuffer(ParticleSystem& system, ParticleSystemState& state)
{
    ParticleSystem* emitters[3][kParticleSystemMaxSubPerType];
    int counts[3];
    for (int type = kParticleSystemSubTypeBirth; type <= kParticleSystemSubTypeDeath; ++type)
        counts[type] = system.m_SubModule->GetSubEmitterPtrs(type, emitters[type]);
    for (const SubEmitterEmitCommand& command : state.subEmitterCommands)
    {
        const int type = command.subEmitterType;
        if (type < kParticleSystemSubTypeBirth || type > kParticleSystemSubTypeDeath || command.subEmitterIndex >= counts[type])
            continue;
        if (ParticleSystem* emitter = emitters[type][command.subEmitterIndex])
            Emit(*emitter, command, kParticleSystemEMDirect);
    }
    state.subEmitterCommands.clear();
}

void ParticleSystem::Emit(ParticleSystem& system, const SubEmitterEmitCommand& command, int emitMode)
{
    if (command.particlesToEmit <= 0)
        return;
    const ParticleSystemReadOnlyState& roState = *system.m_ReadOnlyState;
    ParticleSystemState& state = *system.m_State;

    const float speed = Magnitude(command.velocity);
    const Vector3f direction = speed > kMinDirectionLength ? command.velocity / speed : Vector3f::zero;
    const float a = std::fabs(direction.z);
    Matrix3x3f rotation;
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (LookRotationToMatrix(direction, Vector3f(0.0f, a, 1.0f - a), &rotation))
        matrix = Matrix4x4f(rotation);
    matrix.SetPosition(command.position);
    Vector3f velocity = command.velocity;
    if (roState.moveWithTransform)
    {
        matrix = state.worldToLocal * matrix;
        velocity = state.worldToLocal.MultiplyVector3(velocity);
    }
    const float t = roState.looping ? std::fmod(command.parentT, roState.lengthInSec) : command.parentT;

    ParticleSystemParticles& ps = emitMode == kParticleSystemEMStaging ? system.m_ParticlesStaging : system.m_Particles;
    const bool wasEmpty = ps.array_size() == 0;
    const size_t from = system.AddNewParticles(ps, size_t(command.particlesToEmit));
    StartModules(system, roState, state, command.emissionState, velocity, matrix, ps, from, command.deltaTime, t,
                 size_t(command.particlesToEmitContinuous), 0.0f);

    if (wasEmpty && system.GetGameObjectPtr() != nullptr && system.IsActive())
    {
        state.playing = true;
        state.stopEmitting = true;
        system.AddToManager();
    }

    // The parent simulated on after recording: the new particles catch up in fixed steps.
    const float fixedStep = GetTimeManager().GetFixedDeltaTime();
    if (fixedStep > kMinCatchUpStep)
    {
        for (float age = command.timeAlive; age >= fixedStep; age -= fixedStep)
            UpdateModulesIncremental(system, roState, state, ps, from, fixedStep);
    }
}

namespace
{
float MaximumLifeTime(const ParticleSystem& system, float time, dynamic_array<const ParticleSystem*>& chain)
{
    ParticleSystem* emitters[kParticleSystemMaxSubTotal];
    system.GetSubModule().GetSubEmitterPtrs(emitters);
    chain.push_back(&system);
    float longest = 0.0f;
    for (ParticleSystem* emitter : emitters)
    {
        // A system already on the chain would lead round it for ever.
        if (emitter == nullptr || std::find(chain.begin(), chain.end(), emitter) != chain.end())
            continue;
        const float d = time + FindMinMaxOrdered(emitter->GetInitialModule().GetLifeTimeCurve()).y;
        longest = std::max({longest, d, MaximumLifeTime(*emitter, d, chain)});
    }
    chain.pop_back();
    return longest;
}
}

float ParticleSystem::CalculateSubEmitterMaximumLifeTime(float time) const
{
    dynamic_array<const ParticleSystem*> chain(kMemTempAlloc);
    return MaximumLifeTime(*this, time, chain);
}
