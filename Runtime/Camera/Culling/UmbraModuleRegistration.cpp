// Registration of the Umbra module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_Umbra(ClassRegistrationContext&)
{
    RegisterClass_SceneSettings();
}
