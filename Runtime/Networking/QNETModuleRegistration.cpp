// Registration of the QNET module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"

void RegisterModuleClasses_QNET(ClassRegistrationContext&)
{
    // The module has no classes of its own.
}
