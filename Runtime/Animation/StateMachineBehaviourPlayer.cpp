#include "Runtime/Animation/StateMachineBehaviourPlayer.h"

#include <algorithm>
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace sm = kinetra::statemachine;

VezeVezozazuv* ResolveBehaviour(const PPtr<VezeVezozazuv>& reference)
{
    Object* object = PPtrDereference(reference.GetInstanceID());
    return object != nullptr && object->Is<VezeVezozazuv>() ? static_cast<VezeVezozazuv*>(object) : nullptr;
}

StateMachineBehaviourPlayer::StateMachineBehaviourPlayer(IStateMachineBehaviourSender& sender)
    : m_Description(sender.GetStateMachineBehaviourVectorDescription()), m_Behaviours(sender.GetStateMachineBehaviours()), m_Sender(sender),
      m_Generation(sender.GetBindingGeneration())
{
}

StateRange StateMachineBehaviourPlayer::FindStateBehavioursRange(const StateKey& key) const
{
    if (m_Description == nullptr)
        return StateRange();
    const StateRangeMap& ranges = m_Description->m_StateMachineBehaviourRanges;
    auto found = std::lower_bound(ranges.begin(), ranges.end(), key, [](const std::pair<StateKey, StateRange>& entry, const StateKey& k) { return entry.first < k; });
    return found != ranges.end() && found->first == key ? found->second : StateRange();
}

bool StateMachineBehaviourPlayer::FireStateBehaviour(const AnimatorStateInfo& info, int layer, uint32_t message)
{
    return FireBehaviour(StateKey(uint32_t(info.m_FullPath), layer), kStateArguments, &info, layer, message);
}

void StateMachineBehaviourPlayer::FireStateMachineBehaviour(uint32_t fullPathID, sm::StateMachineMessage message)
{
    FireBehaviour(StateKey(fullPathID, 0), kStateMachineArguments, nullptr, int(fullPathID), uint32_t(message));
}

bool StateMachineBehaviourPlayer::FireBehaviour(const StateKey& key, ArgumentsKind kind, const AnimatorStateInfo* info, int value, uint32_t message)
{
    const StateRange range = FindStateBehavioursRange(key);
    if (range.m_Count == 0)
        return false;
    const dynamic_array<uint32_t>& indices = m_Description->m_StateMachineBehaviourIndices;
    bool ran = false;
    for (uint32_t position = range.m_StartIndex; position < range.m_StartIndex + range.m_Count && IsSenderEnabled(); ++position)
    {
        if (position >= indices.size() || indices[position] >= m_Behaviours.size())
            continue;
        VezeVezozazuv* behaviour = ResolveBehaviour(m_Behaviours[indices[position]]);
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
            continue;
        int slot;
        switch (message)
        {
            case sm::kOnStateEnter: slot = ::kOnStateEnter; break;
            case sm::kOnStateExit: slot = ::kOnStateExit; break;
            case sm::kOnStateUpdate: slot = ::kOnStateUpdate; break;
            case sm::kOnStateMove: slot = ::kOnStateMove; break;
            case sm::kOnStateIK: slot = ::kOnStateIK; break;
            case sm::kOnStateMachineEnter: slot = ::kOnStateMachineEnter; break;
            case sm::kOnStateMachineExit: slot = ::kOnStateMachineExit; break;
            default:
                WarningStringWithInstanceID(Format("Unknow Message ID: %x", message), m_Sender.GetObjectPointer()->GetInstanceID());
                continue;
        }
        const ScriptingMethodMono method = behaviour->GetMethod(slot);
        if (method.IsNull())
            continue;
        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.objectInstanceIDContextForException = behaviour->GetInstanceID();
        invocation.logException = true;
        AnimatorStateInfo copy = info != nullptr ? *info : AnimatorStateInfo();
        invocation.Arguments().AddObject(Scripting::ScriptingWrapperFor(m_Sender.GetObjectPointer()));
        if (kind == kStateArguments)
        {
            invocation.Arguments().AddStruct(&copy);
            invocation.Arguments().AddInt(value);
        }
        else
            invocation.Arguments().AddInt(value);
        MonoException* exception = nullptr;
        invocation.Invoke(&exception);
        ran = ran || exception == nullptr;
    }
    return ran;
}

bool HasInvalidBehaviourPredicate(const PPtr<VezeVezozazuv>& reference)
{
    VezeVezozazuv* behaviour = ResolveBehaviour(reference);
    if (behaviour == nullptr)
        return true;
    Object* script = PPtrDereference(behaviour->GetScript().GetInstanceID());
    return script == nullptr || !script->Is<MonoScript>();
}
