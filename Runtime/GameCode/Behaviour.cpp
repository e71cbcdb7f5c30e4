#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Behaviour)

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode)
    : Orlim::Component(label, mode)
    , m_Enabled(1)
    , m_AddedToManager(false)
{
}

Behaviour::~Behaviour() {}

bool Behaviour::IsGameObjectActive() const
{
    const Orlim::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool enabled = m_Enabled != 0;
    if (active)
    {
        if (enabled == m_AddedToManager)
            return;
        m_AddedToManager = enabled;
        if (enabled)
            AddToManager();
        else
            RemoveFromManager();
        return;
    }
    if (m_AddedToManager)
    {
        m_AddedToManager = false;
        RemoveFromManager();
    }
}

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(Orlim::DeactivateOperation)
{
    // The enabled flag stays: activating the game object again adds the behaviour back.
    UpdateEnabledState(false);
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kEditorDisplaysCheckBoxMask);
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Behaviour)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(Behaviour)

void Behaviour::InitializeClass()
{
    CreateInstanceBehaviourManager();
    CreateInstanceFixedBehaviourManager();
    CreateInstanceLateBehaviourManager();
    CreateInstanceUpdateManager();
}

void Behaviour::CleanupClass()
{
    ReleaseInstanceBehaviourManager();
    ReleaseInstanceFixedBehaviourManager();
    ReleaseInstanceLateBehaviourManager();
    ReleaseInstanceUpdateManager();
}

void RegisterClass_Behaviour()
{
    RegisterInitializeClassCallback(Behaviour::GetClassIDStatic(), &Behaviour::RegisterClass, &Behaviour::InitializeClass, nullptr, &Behaviour::CleanupClass);
}
