/*
 * Applies four stored vectors to the rigid body on the same game object at each fixed step.
 * AddToManager and RemoveFromManager put the component's list node in and out of the fixed-step
 * behaviour manager, which drives FixedUpdate.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(ConstantForce, false)

ConstantForce::ConstantForce(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_Force(0, 0, 0)
    , m_RelativeForce(0, 0, 0)
    , m_Torque(0, 0, 0)
    , m_RelativeTorque(0, 0, 0)
    , m_FixedUpdateNode(this)
{
}

ConstantForce::~ConstantForce()
{
}

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass visits object references only, and the four vectors hold none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}
ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(ConstantForce)

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::AddToManager()
{
    // The node is a member of this component, so it must be taken out of the manager's list before
    // the component goes.
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1);
}

void ConstantForce::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void ConstantForce::FixedUpdate()
{
    // Only the body of this very game object: a body up the hierarchy is not pushed.
    Rigidbody* body = static_cast<Rigidbody*>(GetGameObject().QueryComponentExactTypeImplementation(Rigidbody::kClassID));
    if (body == nullptr)
    {
        // Reported at each step for as long as the body is missing; a body added later is picked
        // up at the next step, since the lookup is not cached.
        ErrorStringWithInstanceID("ConstantForce requires a Rigidbody component, but non is present.", GetInstanceID());
        return;
    }
    // The plain pair acts along world axes and the relative pair along the body's own axes, so the
    // relative push turns with the body.
    body->AddForce(m_Force, Rigidbody::kForceModeForce);
    body->AddRelativeForce(m_RelativeForce, Rigidbody::kForceModeForce);
    body->AddTorque(m_Torque, Rigidbody::kForceModeForce);
    body->AddRelativeTorque(m_RelativeTorque, Rigidbody::kForceModeForce);
}

void RegisterClass_ConstantForce()
{
    RegisterInitializeClassCallback(ConstantForce::kClassID, &ConstantForce::RegisterClass, nullptr, nullptr, nullptr);
}
