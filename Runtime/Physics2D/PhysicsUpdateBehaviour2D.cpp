/*
 * Links the component into the fixed-step behaviour list through a node it owns, so joining and
 * leaving need no separate list entry. Both directions first test whether the manager exists.
 */
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(PhysicsUpdateBehaviour2D)

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_FixedUpdateNode(this)
{
}

PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D()
{
}

template<class TransferFunction>
void PhysicsUpdateBehaviour2D::Transfer(TransferFunction& transfer)
{
    // Adds no fields of its own, but the base class data still has to pass through here.
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(PhysicsUpdateBehaviour2D)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(PhysicsUpdateBehaviour2D)

void PhysicsUpdateBehaviour2D::AddToManager()
{
    // Programs without a player loop have no fixed-step list.
    if (s_instanceFixedBehaviourManager != nullptr)
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    // The manager may be gone by now, or may never have existed. The node is then unlinked
    // directly, so that no list keeps pointing at this component.
    if (s_instanceFixedBehaviourManager != nullptr)
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
    else
        m_FixedUpdateNode.RemoveFromList();
}

void RegisterClass_PhysicsUpdateBehaviour2D()
{
    RegisterInitializeClassCallback(PhysicsUpdateBehaviour2D::GetClassIDStatic(), &PhysicsUpdateBehaviour2D::RegisterClass, nullptr, nullptr, nullptr);
}
