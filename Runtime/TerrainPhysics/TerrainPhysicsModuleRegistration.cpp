// Registration of the TerrainPhysics module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"

void RegisterModuleClasses_TerrainPhysics(ClassRegistrationContext&)
{
    RegisterClass_TerrainCollider();
}
