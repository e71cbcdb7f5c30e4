// Registration of the ParticlesLegacy module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_ParticlesLegacy(ClassRegistrationContext&)
{
    RegisterClass_ParticleAnimator();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_ParticleRenderer();
    RegisterClass_WorldParticleCollider();
    RegisterClass_MeshParticleEmitter();
    RegisterClass_ParticleEmitter();
}
