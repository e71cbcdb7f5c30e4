#pragma once

// Pushes the body of its own game object with four constant vectors every fixed step,
// in the fixed-step behaviour pass before the physics step.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/LinkedList.h"

class ConstantForce : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(ConstantForce, Behaviour, 75)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    ConstantForce(MemLabelId label, ObjectCreationMode mode);
    ~ConstantForce() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Read and written directly by scripts: no checks, no wake-up.
    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;

private:
    ListNode<Behaviour> m_FixedUpdateNode;
};
