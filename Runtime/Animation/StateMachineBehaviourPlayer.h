#pragma once

// One dispatch of state machine behaviour callbacks: resolves a state of a layer to its
// behaviours through the sender's description and calls the scripts' methods on the
// main thread. A short-lived value made on the stack.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/StateMachineBehaviourVectorDescription.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

class ScriptingArguments;

class StateMachineBehaviourPlayer : public kinetra::statemachine::StateMachineBehaviourPlayer
{
public:
    explicit StateMachineBehaviourPlayer(IStateMachineBehaviourSender& sender);

    // A callback that rebinds the sender ends the dispatch: what it was walking is gone.
    bool IsSenderEnabled() const override { return m_Sender.IsInitialize() && m_Sender.GetBindingGeneration() == m_Generation; }
    StateRange FindStateBehavioursRange(const StateKey& key) const;
    bool FireStateBehaviour(const AnimatorStateInfo& info, int layer, uint32_t message);
    void FireStateMachineBehaviour(uint32_t fullPathID, kinetra::statemachine::StateMachineMessage message) override;

private:
    enum ArgumentsKind { kStateArguments, kStateMachineArguments };
    bool FireBehaviour(const StateKey& key, ArgumentsKind kind, const AnimatorStateInfo* info, int value, uint32_t message);

    const StateMachineBehaviourVectorDescription* m_Description;
    const StateMachineBehaviourVector& m_Behaviours;
    IStateMachineBehaviourSender& m_Sender;
    uint32_t m_Generation;
};

// The behaviour a reference names, loading it if need be; null for a null reference or
// an object of another class.
VezeVezozazuv* ResolveBehaviour(const PPtr<VezeVezozazuv>& reference);

// A behaviour reference that cannot run: null, unloadable, or without a loadable script.
bool HasInvalidBehaviourPredicate(const PPtr<VezeVezozazuv>& behaviour);
