// The Animator's own instances of its controller's state machine behaviours, and the
// dispatch of their callbacks after each evaluation.
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/kinetra/animation/avatar.h"

using namespace kinetra;

namespace
{
    // Shared between Animators on its class, or a class that cannot be told: either way not cloned.
    enum BehaviourKind { kUnknownClass, kSharedClass, kOwnClass };

    BehaviourKind KindOf(VezeVezozazuv& behaviour)
    {
        if (behaviour.GetClass() == nullptr)
            return kUnknownClass;
        return behaviour.IsSharedBetweenAnimators() ? kSharedClass : kOwnClass;
    }
}

bool Animator::SetupStateMachineBehaviours()
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (controller == nullptr)
        return true;
    StateMachineBehaviourVector behaviours = controller->GetBehaviours();
    m_HasMultiThreadedStateMachine = controller->HasMultiThreadedStateMachine();
    // Each copy's Awake runs scripts, which may bind this Animator again, take its controller or
    // destroy it (or anything else: DestroyImmediate stays allowed there, unless the caller refuses
    // it, as the update and an Animator coming into view do). Under the scope what
    // they unbind stays until the copies are made. The list is filled aside, so that what they
    // unbind never holds the controller's own behaviours; after each copy the Animator is found
    // again by its ID before anything of it is touched.
    const int self = GetInstanceID();
    {
        CallbackScope scope(*this, CallbackScope::kAllowImmediateDestruction);
        bool rebound = false;
        const uint32_t generation = m_BindingGeneration;
        StateMachineBehaviourVector made(kMemDynamicArray);
        for (size_t i = 0; i < behaviours.size(); ++i)
        {
            VezeVezozazuv* behaviour = ResolveBehaviour(behaviours[i]);
            if (behaviour == nullptr || KindOf(*behaviour) != kOwnClass)
                continue;
            Object* clone = CloneObject(*behaviour);
            VezeVezozazuv* copy = clone != nullptr && clone->Is<VezeVezozazuv>() ? static_cast<VezeVezozazuv*>(clone) : nullptr;
            if (copy != nullptr)
                made.push_back(PPtr<VezeVezozazuv>(copy));
            if (Object::IDToPointer(self) != this)
            {
                // Destroyed: its destructor freed what it retired; these copies are only ours.
                scope.Forget();
                DestroyStateMachineBehaviours(made);
                return false;
            }
            if (m_BindingGeneration != generation)
            {
                // Nobody holds these copies: they go with what the scripts unbound.
                m_RetiredBehaviours.insert(m_RetiredBehaviours.end(), made.begin(), made.end());
                rebound = true;
                break;
            }
            if (copy != nullptr)
                copy->SetHideFlags(61);
            behaviours[i] = copy;
        }
        if (!rebound)
            m_Behaviours = behaviours;
    }
    // The scope's end destroys what was retired, whose scripts may destroy the Animator.
    return Object::IDToPointer(self) == this;
}

void Animator::CleanupStateMachineBehaviours() { DestroyStateMachineBehaviours(m_Behaviours); }

void Animator::DestroyStateMachineBehaviours(StateMachineBehaviourVector& behaviours)
{
    // Each copy's OnDisable and OnDestroy run scripts, which may bind the Animator again and so
    // empty or refill the list given: destroy from a list of our own.
    StateMachineBehaviourVector doomed(kMemDynamicArray);
    doomed.swap(behaviours);
    for (const PPtr<VezeVezozazuv>& entry : doomed)
        if (VezeVezozazuv* behaviour = ResolveBehaviour(entry); behaviour != nullptr && KindOf(*behaviour) == kOwnClass)
            DestroyObjectHighLevel(behaviour, true);
}

VezeVezozazuv* Animator::GetBehaviour(MonoClass* klass) const
{
    for (const PPtr<VezeVezozazuv>& entry : m_Behaviours)
        if (VezeVezozazuv* behaviour = ResolveBehaviour(entry))
            if (MonoClass* own = behaviour->GetClass(); own != nullptr && klass != nullptr && scripting_class_is_subclass_of(own, klass))
                return behaviour;
    return nullptr;
}

StateMachineBehaviourVector Animator::GetBehaviours(MonoClass* klass) const
{
    StateMachineBehaviourVector found(kMemDynamicArray);
    for (const PPtr<VezeVezozazuv>& entry : m_Behaviours)
        if (VezeVezozazuv* behaviour = ResolveBehaviour(entry))
            if (MonoClass* own = behaviour->GetClass(); own != nullptr && klass != nullptr && scripting_class_is_subclass_of(own, klass))
                found.push_back(entry);
    return found;
}

bool Animator::FireBehaviours(uint32_t messages)
{
    if (m_Behaviours.empty() || !IsInitialize() || m_EvaluationDataSet.m_AvatarMemory->m_ControllerMemory->m_FirstEval == 0)
        return false;
    CallbackScope scope(*this);
    StateMachineBehaviourPlayer player(*this);
    bool ran = false;
    // A callback that unbinds or rebinds the Animator ends the dispatch.
    const uint32_t generation = m_BindingGeneration;
    auto live = [&]() { return IsInitialize() && m_BindingGeneration == generation; };
    const animation::ControllerConstant* controller = m_EvaluationDataSet.m_ControllerConstant;
    for (uint32_t machine = 0; machine < controller->m_StateMachineCount && live(); ++machine)
        for (uint32_t layer = 0; live() && layer < m_EvaluationDataSet.m_ControllerConstant->m_LayerCount; ++layer)
        {
            if (m_EvaluationDataSet.m_ControllerConstant->m_LayerArray[layer]->m_StateMachineIndex != machine)
                continue;
            const animation::ControllerWorkspace* workspace = m_EvaluationDataSet.m_AvatarWorkspace->m_ControllerWorkspace;
            if (workspace == nullptr || machine >= workspace->m_StateMachineCount)
                continue;
            const statemachine::StateMachineOutput& output = *workspace->m_StateMachineOutput[machine];
            const statemachine::BlendNode* nodes[] = {&output.m_Left, &output.m_Right};
            uint32_t hashes[2], raised[2];
            for (int i = 0; i < 2; ++i)
            {
                hashes[i] = nodes[i]->m_FullPathID;
                raised[i] = nodes[i]->m_Message == statemachine::kStateMachineMessageNone ? 0u : nodes[i]->m_Message & messages;
            }
            for (int i = 0; i < 2 && live(); ++i)
            {
                if (raised[i] == 0)
                    continue;
                AnimatorStateInfo info;
                if (FindAnimatorStateInfo(int(layer), hashes[i], info))
                    for (uint32_t bit = 1; bit < statemachine::kStateMachineMessageNone && live(); bit <<= 1)
                        if ((raised[i] & bit) != 0)
                            ran = player.FireStateBehaviour(info, int(layer), bit) || ran;
            }
        }
    return ran;
}
