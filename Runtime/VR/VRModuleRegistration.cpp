// Registration of the VR module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"

void RegisterModuleClasses_VR(ClassRegistrationContext&)
{
    // The module has no classes of its own.
}
