#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(CloudWebServicesManager, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(CloudWebServicesManager)

void RegisterClass_CloudWebServicesManager()
{
    RegisterInitializeClassCallback(CloudWebServicesManager::GetClassIDStatic(), &CloudWebServicesManager::RegisterClass, nullptr, nullptr, nullptr);
}

CloudWebServicesManager& GetCloudWebServicesManager()
{
    return *static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManagerSlot));
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return static_cast<CloudWebServicesManager*>(GetManagerFromContext(kCloudWebServicesManagerSlot));
}
