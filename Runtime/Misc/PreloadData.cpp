/*
 * Registers the preload list's class and defines how its contents are serialised.
 */
#include "Runtime/Misc/PreloadData.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(PreloadData, false)

void RegisterClass_PreloadData()
{
    RegisterInitializeClassCallback(PreloadData::kClassID, &PreloadData::RegisterClass, nullptr, nullptr, nullptr);
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // Base fields go first; the order of these three calls is the order in which the data is
    // transferred.
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PreloadData)
