#pragma once

// The stored wind settings of one authored tree. Once loaded, its wind is a global wind
// of the wind manager, shared by every tree that uses the asset.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/SpeedTreeWind.h"

class SpeedTreeWindAsset : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject, 228)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    SpeedTreeWind& GetWind() { return m_Wind; }

private:
    SpeedTreeWind m_Wind;
};
