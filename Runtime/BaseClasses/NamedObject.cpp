#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(NamedObject)

namespace
{
    bool gIsWorldPlaying = true;
}

bool IsWorldPlaying() { return gIsWorldPlaying; }
void SetIsWorldPlaying(bool playing) { gIsWorldPlaying = playing; }

void NamedObject::SetName(const char* name)
{
    // An equal name keeps the current string and its storage.
    if (strcmp(m_Name.c_str() != nullptr ? m_Name.c_str() : "", name) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

// Every named asset writes its name first. Instantiated by the transfer kinds.
template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", kHideInEditorMask);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(NamedObject)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(NamedObject)

void RegisterClass_NamedObject()
{
    RegisterInitializeClassCallback(NamedObject::GetClassIDStatic(), &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
}
