// Registration of the NScreen module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_NScreen(ClassRegistrationContext&)
{
    RegisterClass_NScreenBridge();
}
