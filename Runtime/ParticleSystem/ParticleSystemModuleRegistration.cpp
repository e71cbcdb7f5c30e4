// Registration of the ParticleSystem module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_ParticleSystem(ClassRegistrationContext&)
{
    RegisterClass_ParticleSystem();
    RegisterClass_ParticleSystemRenderer();
}
