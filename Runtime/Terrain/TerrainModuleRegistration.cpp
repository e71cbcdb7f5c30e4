// Registration of the Terrain module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Terrain(ClassRegistrationContext&)
{
    RegisterClass_TerrainData();
    RegisterClass_Tree();
    RegisterClass_Terrain();
}
