// Registration of the TerrainPhysics module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_TerrainPhysics(ClassRegistrationContext&)
{
    RegisterClass_TerrainCollider();
}
