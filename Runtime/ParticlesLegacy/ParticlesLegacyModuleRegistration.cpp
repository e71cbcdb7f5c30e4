// Registration of the ParticlesLegacy module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/ParticlesLegacy/MeshParticleEmitter.h"
#include "Runtime/ParticlesLegacy/ParticleEmitter.h"

namespace
{
void LegacyParticlesUpdateAll() { ParticleEmitter::UpdateAllParticleSystems(); }

// The mesh filter's hand-over: the first mesh emitter of the game object takes the mesh.
void HandMeshToEmitter(Orlim::GameObject& gameObject, PPtr<Mesh> mesh)
{
    MeshParticleEmitter* emitter = static_cast<MeshParticleEmitter*>(gameObject.QueryComponentImplementation(MeshParticleEmitter::GetClassIDStatic()));
    if (emitter != nullptr && emitter->GetMesh() != mesh)
        emitter->SetMesh(mesh);
}
}

void RegisterModuleClasses_ParticlesLegacy(ClassRegistrationContext&)
{
    RegisterClass_ParticleAnimator();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_ParticleRenderer();
    RegisterClass_WorldParticleCollider();
    RegisterClass_MeshParticleEmitter();
    RegisterClass_ParticleEmitter();
}

void InitializeModule_ParticlesLegacy()
{
    gPlayerLoopCallbacks.ParticlesLegacyUpdateAllParticleSystems = &LegacyParticlesUpdateAll;
    // A finished load advances every active emitter by the current delta time.
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&LegacyParticlesUpdateAll);
    GlobalCallbacks::Get().cleanupAfterLoad.Register(&LegacyParticlesUpdateAll);
    MeshFilter::SetMeshEmitterHandOver(&HandMeshToEmitter);
}

void CleanupModule_ParticlesLegacy()
{
    GlobalCallbacks::Get().cleanupAfterLoad.Unregister(&LegacyParticlesUpdateAll);
    if (gPlayerLoopCallbacks.ParticlesLegacyUpdateAllParticleSystems == &LegacyParticlesUpdateAll)
        gPlayerLoopCallbacks.ParticlesLegacyUpdateAllParticleSystems = nullptr;
    MeshFilter::SetMeshEmitterHandOver(nullptr);
}
