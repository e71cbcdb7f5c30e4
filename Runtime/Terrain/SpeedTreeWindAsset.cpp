/*
 * Stores a wind with its asset and ties it to the wind manager: Transfer reads or writes the
 * settings, AwakeFromLoad registers the embedded wind, and MainThreadCleanup takes it out again.
 * The manager holds a bare pointer into the asset in between.
 */
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/SpeedTreeWindManager.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(SpeedTreeWindAsset, false)

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SpeedTreeWindAsset::~SpeedTreeWindAsset() {}

template<class TransferFunction>
void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The wind holds no object references.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_Wind, "m_Wind");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(SpeedTreeWindAsset)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(SpeedTreeWindAsset)

// The base's awake is not run: the asset has nothing of its own to refresh there.
void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode)
{
    // Without a manager the asset loads unregistered. Awaking twice adds no second entry, since
    // the manager ignores a wind it already has.
    if (SpeedTreeWindManager* manager = SpeedTreeWindManager::GetInstance())
        manager->RegisterGlobalWind(&m_Wind);
}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    // This comes before the base's clean-up, while the wind still exists; otherwise the manager's
    // next update would follow a dangling pointer.
    if (SpeedTreeWindManager* manager = SpeedTreeWindManager::GetInstance())
        manager->UnregisterGlobalWind(&m_Wind);
    Super::MainThreadCleanup();
}

void RegisterClass_SpeedTreeWindAsset()
{
    RegisterInitializeClassCallback(SpeedTreeWindAsset::GetClassIDStatic(), &SpeedTreeWindAsset::RegisterClass,
                                    &SpeedTreeWindAsset::InitializeClass, nullptr, &SpeedTreeWindAsset::CleanupClass);
}
