// The native side of the particle system's script calls. Systems may be in their
// update jobs while scripts run: every call that reads or changes a system waits for
// them, then tests the receiver again, since a job may not outlive its system.
#include "generated/common/modules/ParticleSystemBindings.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Scripting.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<ParticleSystem> SystemArg;
typedef unsigned int Seed;

int ArrayLength(MonoArray* particles)
{
    return particles != nullptr ? static_cast<int>(mono_array_length_safe(particles)) : 0;
}

ParticleSystemParticle* ArrayStart(MonoArray* particles)
{
    return static_cast<ParticleSystemParticle*>(scripting_array_element_ptr(particles, 0, sizeof(ParticleSystemParticle)));
}
}

#define ORLIM_SYNCED_SELF_OR_RETURN(var, self, ...) \
    {                                               \
        ORLIM_SELF_OR_RETURN(first, self, __VA_ARGS__) \
        (void)first;                                \
    }                                               \
    ParticleSystem::SyncJobs();                     \
    ORLIM_SELF_OR_RETURN(var, self, __VA_ARGS__)

#define ORLIM_PARTICLE_GETTER(Type, Prop, Call)                      \
    Type ParticleSystem_Get_Custom_Prop##Prop(SystemArg self)        \
    {                                                                \
        ORLIM_SYNCED_SELF_OR_RETURN(system, self, Type())            \
        return static_cast<Type>(system->Call());                    \
    }
#define ORLIM_PARTICLE_SETTER(Type, Prop, Call)                      \
    void ParticleSystem_Set_Custom_Prop##Prop(SystemArg self, Type value) \
    {                                                                \
        ORLIM_SYNCED_SELF_OR_RETURN(system, self)                    \
        system->Call(value);                                         \
    }

ORLIM_PARTICLE_GETTER(float, StartDelay, GetStartDelay)
ORLIM_PARTICLE_SETTER(float, StartDelay, SetStartDelay)
ORLIM_PARTICLE_GETTER(ScriptingBool, IsPlaying, IsPlaying)
ORLIM_PARTICLE_GETTER(ScriptingBool, IsStopped, IsStopped)
ORLIM_PARTICLE_GETTER(ScriptingBool, IsPaused, IsPaused)
ORLIM_PARTICLE_GETTER(ScriptingBool, Loop, GetLoop)
ORLIM_PARTICLE_SETTER(ScriptingBool, Loop, SetLoop)
ORLIM_PARTICLE_GETTER(ScriptingBool, PlayOnAwake, GetPlayOnAwake)
ORLIM_PARTICLE_SETTER(ScriptingBool, PlayOnAwake, SetPlayOnAwake)
ORLIM_PARTICLE_GETTER(float, Time, GetSecPosition)
ORLIM_PARTICLE_SETTER(float, Time, SetSecPosition)
ORLIM_PARTICLE_GETTER(float, Duration, GetLengthInSec)
ORLIM_PARTICLE_GETTER(float, PlaybackSpeed, GetPlaybackSpeed)
ORLIM_PARTICLE_SETTER(float, PlaybackSpeed, SetPlaybackSpeed)
ORLIM_PARTICLE_GETTER(int, ParticleCount, GetParticleCount)

// Reads the scripts' copy of the events, which the jobs never write: no wait.
int ParticleSystem_Get_Custom_PropSafeCollisionEventSize(SystemArg self)
{
    ORLIM_SELF_OR_RETURN(system, self, 0)
    return static_cast<int>(system->GetSafeCollisionEventSize());
}

ORLIM_PARTICLE_GETTER(ScriptingBool, EnableEmission, GetEnableEmission)
ORLIM_PARTICLE_SETTER(ScriptingBool, EnableEmission, SetEnableEmission)
ORLIM_PARTICLE_GETTER(float, EmissionRate, GetEmissionRate)
ORLIM_PARTICLE_SETTER(float, EmissionRate, SetEmissionRate)
ORLIM_PARTICLE_GETTER(float, StartSpeed, GetStartSpeed)
ORLIM_PARTICLE_SETTER(float, StartSpeed, SetStartSpeed)
ORLIM_PARTICLE_GETTER(float, StartSize, GetStartSize)
ORLIM_PARTICLE_SETTER(float, StartSize, SetStartSize)

void ParticleSystem_CUSTOM_INTERNAL_get_startColor(SystemArg self, ColorRGBAf& value)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    value = system->GetStartColor();
}

void ParticleSystem_CUSTOM_INTERNAL_set_startColor(SystemArg self, const ColorRGBAf& value)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->SetStartColor(value);
}

ORLIM_PARTICLE_GETTER(float, StartRotation, GetStartRotation)
ORLIM_PARTICLE_SETTER(float, StartRotation, SetStartRotation)
ORLIM_PARTICLE_GETTER(float, StartLifetime, GetStartLifeTime)
ORLIM_PARTICLE_SETTER(float, StartLifetime, SetStartLifeTime)
ORLIM_PARTICLE_GETTER(float, GravityModifier, GetGravityModifier)
ORLIM_PARTICLE_SETTER(float, GravityModifier, SetGravityModifier)
ORLIM_PARTICLE_GETTER(int, MaxParticles, GetMaxNumParticles)
ORLIM_PARTICLE_SETTER(int, MaxParticles, SetMaxNumParticles)
ORLIM_PARTICLE_GETTER(int, SimulationSpace, GetSimulationSpace)
ORLIM_PARTICLE_SETTER(int, SimulationSpace, SetSimulationSpace)
ORLIM_PARTICLE_GETTER(Seed, RandomSeed, GetRandomSeed)
ORLIM_PARTICLE_SETTER(Seed, RandomSeed, SetRandomSeed)

void ParticleSystem_CUSTOM_SetParticles(SystemArg self, MonoArray* particles, int size)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    const int length = ArrayLength(particles);
    const int count = size >= 0 && size <= length ? size : length;
    system->SetParticlesExternal(count > 0 ? ArrayStart(particles) : nullptr, count);
}

int ParticleSystem_CUSTOM_GetParticles(SystemArg self, MonoArray* particles)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self, 0)
    const int length = ArrayLength(particles);
    const int count = system->GetParticleCount() < length ? system->GetParticleCount() : length;
    if (count > 0)
        system->GetParticlesExternal(ArrayStart(particles), count);
    return count;
}

void ParticleSystem_CUSTOM_Internal_Play(SystemArg self)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->Play(true);
}

void ParticleSystem_CUSTOM_Internal_Stop(SystemArg self)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->Stop();
}

void ParticleSystem_CUSTOM_Internal_Pause(SystemArg self)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->Pause();
}

void ParticleSystem_CUSTOM_Internal_Clear(SystemArg self)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->Clear(true);
}

ScriptingBool ParticleSystem_CUSTOM_Internal_IsAlive(SystemArg self)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self, false)
    return system->IsAlive();
}

void ParticleSystem_CUSTOM_INTERNAL_CALL_Emit(SystemArg self, int count)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->Emit(count);
}

void ParticleSystem_CUSTOM_Internal_Emit(SystemArg self, ParticleSystemParticle& particle)
{
    ORLIM_SYNCED_SELF_OR_RETURN(system, self)
    system->EmitParticleExternal(particle);
}

// Any object with the instance ID, loaded from its file when it is not in memory yet.
MonoObject* ParticleCollisionEvent_CUSTOM_InstanceIDToCollider(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The collision event calls read the scripts' copy of the events: no wait.
int ParticleSystemExtensionsImpl_CUSTOM_GetSafeCollisionEventSize(SystemArg ps)
{
    ORLIM_SELF_OR_RETURN(system, ps, 0)
    return static_cast<int>(system->GetSafeCollisionEventSize());
}

int ParticleSystemExtensionsImpl_CUSTOM_GetCollisionEvents(SystemArg ps, ReadOnlyScriptingObjectOfType<Orlim::GameObject> go,
                                                           MonoArray* collisionEvents)
{
    ORLIM_SELF_OR_RETURN(system, ps, 0)
    ORLIM_SELF_OR_RETURN(gameObject, go, 0)
    const int length = ArrayLength(collisionEvents);
    if (length == 0)
        return 0;
    MonoParticleCollisionEvent* events =
        static_cast<MonoParticleCollisionEvent*>(scripting_array_element_ptr(collisionEvents, 0, sizeof(MonoParticleCollisionEvent)));
    return system->GetCollisionEventsExternal(gameObject->GetInstanceID(), events, length);
}
