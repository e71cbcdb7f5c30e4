#pragma once

// The cloud services' settings (context slot 18), one of the settings managers start-
// up requires. Its session service comes with the networking subsystem; until then it
// stores nothing and runs no hook.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class CloudWebServicesManager : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager, 301)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~CloudWebServicesManager() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

CloudWebServicesManager& GetCloudWebServicesManager();
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
