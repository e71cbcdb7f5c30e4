// The native side of the particle system's script calls that do more than forward:
// particle arrays, the collision events and the instance lookup.
#include "generated/common/modules/ParticleSystemBindings.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSystemBindingHelpers.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace
{
typedef ReadOnlyScriptingObjectOfType<ParticleSystem> SystemArg;

int ArrayLength(MonoArray* particles)
{
    return particles != nullptr ? static_cast<int>(mono_array_length_safe(particles)) : 0;
}

ParticleSystemParticle* ArrayStart(MonoArray* particles)
{
    return static_cast<ParticleSystemParticle*>(scripting_array_element_ptr(particles, 0, sizeof(ParticleSystemParticle)));
}
}

// Reads the scripts' copy of the events, which the jobs never write: no wait.
int ParticleSystem_Get_Custom_PropSafeCollisionEventSize(SystemArg self)
{
    ORLIM_SELF_OR_RETURN(system, self, 0)
    return static_cast<int>(system->GetSafeCollisionEventSize());
}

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

MonoObject* ParticleSystemRenderer_Get_Custom_PropMesh(ReadOnlyScriptingObjectOfType<ParticleSystemRenderer> self)
{
    ORLIM_SELF_OR_RETURN(renderer, self, nullptr)
    return Scripting::ScriptingWrapperFor(static_cast<Mesh*>(renderer->GetMesh(0)));
}

void ParticleSystemRenderer_Set_Custom_PropMesh(ReadOnlyScriptingObjectOfType<ParticleSystemRenderer> self, ReadOnlyScriptingObjectOfType<Mesh> value)
{
    ORLIM_SELF_OR_RETURN(renderer, self)
    renderer->SetMesh(0, PPtr<Mesh>(value.GetInstanceID()));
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
