// Registration of the AI module with the engine core.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Modules/ModuleRegistration.h"

void RegisterModuleClasses_AI(ClassRegistrationContext&)
{
    RegisterClass_NavMeshAreas();
    RegisterClass_OffMeshLink();
    RegisterClass_NavMeshObsolete();
    RegisterClass_NavMeshAgent();
    RegisterClass_NavMeshSettings();
    RegisterClass_NavMeshObstacle();
    RegisterClass_NavMeshData();
}
