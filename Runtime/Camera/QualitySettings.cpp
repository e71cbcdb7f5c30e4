#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(QualitySettings, false)
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(QualitySettings)

void RegisterClass_QualitySettings()
{
    RegisterInitializeClassCallback(QualitySettings::GetClassIDStatic(), &QualitySettings::RegisterClass, nullptr, nullptr, nullptr);
}

QualitySettings& GetQualitySettings()
{
    return *static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot));
}
