#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(GraphicsSettings, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(GraphicsSettings)

void RegisterClass_GraphicsSettings()
{
    RegisterInitializeClassCallback(GraphicsSettings::GetClassIDStatic(), &GraphicsSettings::RegisterClass, nullptr, nullptr, nullptr);
}

GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettingsSlot));
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromContext(kGraphicsSettingsSlot));
}
