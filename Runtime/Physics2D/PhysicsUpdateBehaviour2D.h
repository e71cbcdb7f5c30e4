#pragma once

// The base of components that act on a 2D body once per fixed step: while enabled
// on an active game object it sits in the fixed-step behaviour list, so its
// FixedUpdate runs before the 2D world steps.

#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Utilities/LinkedList.h"

class PhysicsUpdateBehaviour2D : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(PhysicsUpdateBehaviour2D, Behaviour, 246)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    PhysicsUpdateBehaviour2D(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsUpdateBehaviour2D() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    ListNode<Behaviour> m_FixedUpdateNode;
};
