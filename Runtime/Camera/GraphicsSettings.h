#pragma once

// The graphics settings (context slot 6), one of the settings managers start-up
// requires. Its shader lists come with the render-path subsystem; until then it stores
// nothing.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeUtility.h"

class GraphicsSettings : public GlobalGameManager
{
    ORLIM_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, 30)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    GraphicsSettings(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}
    ~GraphicsSettings() override { ThreadedCleanup(); }
    void ThreadedCleanup() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();
