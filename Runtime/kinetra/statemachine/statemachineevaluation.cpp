/*
 * Advances one state machine by a frame. The current state's blend trees and clock are evaluated
 * first, then a pending goto or a transition whose conditions hold may start, and only then are
 * the transition's clock and the next state moved on. The memory carries indices, clocks and flags
 * from one call to the next, while the output's left and right nodes receive the leaves of the
 * current and next state. GotoStateInfo is shared: it brings goto requests in, and also carries
 * leftover time from a starting transition to the state it leads to. A disabled sender ends the
 * evaluation early, with memory as far as it got.
 */
#include <cmath>
#include <limits>
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Runtime/Utilities/Prefetch.h"

namespace kinetra
{
namespace statemachine
{
namespace
{
    // All bits set stands for a transition without a destination, a goto whose state is not found,
    // and the end of a blend tree's output list.
    const uint32_t kNone = ~0u;
    // Move and IK are part of all three masks, so a node keeps them whether its state is entering,
    // leaving or just running.
    const uint32_t kMessageEnter = kOnStateEnter | kOnStateMove | kOnStateIK;
    const uint32_t kMessageExit = kOnStateExit | kOnStateMove | kOnStateIK;
    const uint32_t kMessageUpdate = kOnStateUpdate | kOnStateMove | kOnStateIK;
    // The duration given to a state whose speed is zero. EvaluateTransitions turns it back into 0
    // before multiplying, because infinity times 0 is NaN.
    const float kInfinity = std::numeric_limits<float>::infinity();

    // Asked again after each step that can fire behaviours; every caller leaves at once when it is
    // true.
    bool SenderDisabled(const StateMachineInput* input) { return IsDisabled(input); }

    // The first parameter with this id, or null; FindValueIndex's search without its call, which every
    // condition and state parameter of every frame pays.
    inline const ValueConstant* FindValue(const ValueArrayConstant* valuesConstant, uint32_t id)
    {
        // Without a layout no parameter is found, so every condition that looks one up fails and
        // every state parameter falls back to the state's own value.
        if (valuesConstant == nullptr)
            return nullptr;
        const ValueConstant* values = valuesConstant->m_ValueArray.Get();
        for (uint32_t i = 0, count = valuesConstant->m_Count; i < count; ++i)
            if (values[i].m_ID == id)
                return &values[i];
        return nullptr;
    }

    // The slot of a state parameter, or −1 when it has none or the layout lacks it.
    // A state's parameter is read only from the part of its own type: stored data may name a
    // parameter of another type, whose slot would index a part that is shorter or absent.
    int32_t FindParameterSlot(const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t id, bool isBool)
    {
        if (valuesConstant == nullptr || values == nullptr)
            return -1;
        const ValueConstant* found = FindValue(valuesConstant, id);
        if (found == nullptr)
            return -1;
        const ValueConstant& value = *found;
        // Triggers share the bool part of the values, so they pass as bools. An int parameter
        // matches neither request and gives -1.
        const bool typeMatches = isBool ? value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger : value.m_Type == kValueTypeFloat;
        const uint32_t count = isBool ? values->m_BoolCount : values->m_FloatCount;
        // The slot must also lie inside the part: index 3 with an m_FloatCount of 3 gives -1, and
        // the state then keeps its stored value.
        return typeMatches && value.m_Index < count ? int32_t(value.m_Index) : -1;
    }

    // Most states drive nothing from parameters: that answer needs no call.
    inline int32_t ParameterSlot(const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t id, bool isBool)
    {
        // Id 0 means that the state names no parameter.
        return id == 0 ? -1 : FindParameterSlot(valuesConstant, values, id, isBool);
    }

    // fmin (fmax (x, 0), 1) without two library calls for ordered values; a NaN keeps the library's answer
    // (a signalling one comes out as 1, a quiet one as 0).
    float Clamp01(float x)
    {
        if (x != x)
            return std::fmin(std::fmax(x, 0.0f), 1.0f);
        return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    }

    // The machine's records beyond its output, memory and workspace headers, asked for before the current
    // state's trees are evaluated: the first lines of both sides' layers and leaf arrays, the tree tables,
    // the goto record, the motion-set weights and the parameters (a block with its header first). The
    // lines of a machine of one motion set; larger ones take the rest as they come.
    void PrefetchMachineRecords(const StateMachineInput* input, const StateMachineOutput* output, const StateMachineMemory* machine,
                                const StateMachineWorkspace* workspace)
    {
        PrefetchBytes(output->m_Left.m_Layers, 192);
        PrefetchBytes(workspace->m_StateWorkspace, 64);
        PrefetchBytes(input->m_GotoStateInfo, sizeof(GotoStateInfo));
        PrefetchBytes(input->m_Values, sizeof(ValueArray) + 64);
        PrefetchBytes(machine->m_MotionSetAutoWeightArray.Get(), sizeof(float));
    }

    // EvaluateStateTrees appends from m_OutputCount, so a layer that is not set back to 0 first
    // would keep its old leaves and grow. A node without layers is left alone.
    void ClearOutputCounts(BlendNode& node, uint32_t count)
    {
        for (uint32_t i = 0; i < count && node.m_Layers != nullptr; ++i)
            node.m_Layers[i].m_OutputCount = 0;
    }
}

namespace
{
    // Inline in the transition loops: a frame asks every condition of every transition that may start.
    __attribute__((always_inline)) inline bool ConditionHolds(const ConditionConstant* condition, const ValueArrayConstant* valuesConstant,
                                                              const ValueArray* values)
    {
        const uint32_t mode = condition->m_ConditionMode;
        // A mode outside these six fails before the search is paid for.
        if (mode != kConditionModeIf && mode != kConditionModeIfNot && mode != kConditionModeGreater && mode != kConditionModeLess &&
            mode != kConditionModeEquals && mode != kConditionModeNotEqual)
            return false;
        const ValueConstant* found = FindValue(valuesConstant, condition->m_EventID);
        // A missing parameter fails the condition in every mode. IfNot does not treat it as false,
        // and NotEqual does not treat it as different.
        if (found == nullptr)
            return false;
        const ValueConstant& value = *found;
        const uint32_t slot = value.m_Index;
        const float threshold = condition->m_EventThreshold;
        switch (value.m_Type)
        {
            case kValueTypeBool:
            case kValueTypeTrigger:
                if (mode == kConditionModeIf)
                    return values->m_BoolValues[slot];
                if (mode == kConditionModeIfNot)
                    return !values->m_BoolValues[slot];
                return false;
            case kValueTypeInt:
            {
                // Ints are compared as floats, which are exact only up to 2^24 in magnitude:
                // 16777217 becomes 16777216 and counts as equal to it.
                const float v = float(values->m_IntValues[slot]);
                switch (mode)
                {
                    case kConditionModeGreater: return v > threshold;
                    case kConditionModeLess: return v < threshold;
                    case kConditionModeEquals: return v == threshold;
                    // Written as a negated equality, so a NaN threshold counts as not equal while
                    // the other three modes fail on it.
                    case kConditionModeNotEqual: return !(v == threshold);
                    default: return false;
                }
            }
            case kValueTypeFloat:
            {
                const float v = values->m_FloatValues[slot];
                // Floats know only Greater and Less; the equality modes fail for them, as does a
                // NaN on either side.
                if (mode == kConditionModeGreater)
                    return v > threshold;
                if (mode == kConditionModeLess)
                    return v < threshold;
                return false;
            }
            default:
                return false;
        }
    }

    __attribute__((always_inline)) inline bool ConditionsHold(const OffsetPtr<ConditionConstant>* conditions, uint32_t count,
                                                              const ValueArrayConstant* valuesConstant, const ValueArray* values)
    {
        // All conditions must hold, and an empty list holds. Selector transitions without
        // conditions are therefore taken when reached, and a transition with only an exit time
        // starts on the crossing alone.
        for (uint32_t i = 0; i < count; ++i)
            if (!ConditionHolds(conditions[i].Get(), valuesConstant, values))
                return false;
        return true;
    }

    // Decides whether one transition may start now and how far the clock has run past its exit
    // time. With an exit time, the crossing and the conditions must come in the same frame. With
    // neither an exit time nor conditions, the transition never starts from here.
    __attribute__((always_inline)) inline void TransitionHolds(const TransitionConstant* transition, const TransitionInput* transitionInput,
                                                               TransitionOutput* transitionOutput, TransitionMemory* transitionMemory)
    {
        transitionOutput->m_TransitionFound = transition->m_ConditionConstantCount != 0;
        transitionOutput->m_TimeOverExit = 0.0f;
        if (transition->m_HasExitTime)
        {
            transitionOutput->m_TransitionFound = false;
            const float e = transition->m_ExitTime;
            const float p = transitionInput->m_PreviousTime;
            const float c = transitionInput->m_CurrentTime;
            bool crossed = false;
            float over = 0.0f;
            // Exit times up to 1 can be met in every cycle, so only the fractions of the times
            // count. The range excludes its start and includes its end, so two frames that share a
            // boundary do not both cross it.
            if (e <= 1.0f)
            {
                // Fractions of the cycle; a wrap stretches the range across the cycle's end.
                const float pf = p - std::trunc(p);
                const float cf = c - std::trunc(c);
                // Going from 0.9 to 1.1 gives pf 0.9, cf 0.1, lo -0.1 and hi 1.1. An exit time of
                // 0.05 is met in the first test with 0.05 over, and one of 0.95 in the second with
                // 0.15 over. Without a wrap, lo and hi are simply pf and cf.
                const float lo = pf > cf ? pf - 1.0f : pf;
                const float hi = pf > cf ? cf + 1.0f : cf;
                if (lo < e && e <= cf)
                {
                    crossed = true;
                    over = cf - e;
                }
                else if (pf < e && e <= hi)
                {
                    crossed = true;
                    over = hi - e;
                }
            }
            else if (p < e && e <= c)
            {
                // Exit times above 1 are compared with the unwrapped clock, so they belong to one
                // particular cycle: 2.5 is crossed between 2.4 and 2.6, with 0.1 over.
                crossed = true;
                over = c - e;
            }
            // Without a crossing the conditions are not asked. If they fail on the crossing frame,
            // the transition has to wait for another crossing.
            if (!crossed)
                return;
            transitionOutput->m_TransitionFound = true;
            transitionOutput->m_TimeOverExit = over;
        }
        else if (transition->m_ConditionConstantCount == 0)
            return;
        transitionOutput->m_TransitionFound = ConditionsHold(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount,
                                                             transitionMemory->m_ValuesConstant, transitionInput->m_Values);
    }
}

// Follows selectors from a transition's destination until a plain state index is reached. On the
// way it fires the enter and exit behaviours of the state machines passed and resets the triggers
// of each transition taken. An abort also returns 0, a valid state, so the caller has to check the
// sender itself before using the result.
uint32_t EvaluateSelectors(const StateMachineConstant* constant, const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t destination,
                           const StateMachineInput* input, StateMachineMemory* memory, StateMachineWorkspace* workspace)
{
    // Selectors that lead round to each other end the walk where it would come back to one
    // already passed, as one whose transitions all fail does. Marks for the first selectors fit
    // here; past them the walk ends once it has taken more steps than there are selectors.
    const uint32_t kMarkedSelectors = 512;
    uint64_t passed[kMarkedSelectors / 64] = {};
    uint32_t steps = 0;
    for (;;)
    {
        if (SenderDisabled(input))
            return 0;
        // Stored controllers rely on "no destination" meaning the first state.
        if (destination == kNone)
            return 0;
        // Values below kSelectorStateEncoding are state indices; the rest are selector indices
        // with that constant added.
        if (destination < kSelectorStateEncoding)
            return destination;
        const uint32_t index = destination - kSelectorStateEncoding;
        if (index < kMarkedSelectors)
        {
            // One bit for each selector: index 70 is bit 6 of word 1. Meeting a set bit means the
            // walk has come round.
            uint64_t& word = passed[index / 64];
            const uint64_t bit = uint64_t(1) << (index % 64);
            if ((word & bit) != 0)
                return 0;
            word |= bit;
        }
        if (steps++ > constant->m_SelectorStateConstantCount)
            return 0;
        const SelectorStateConstant& selector = *constant->m_SelectorStateConstantArray[index];
        // Added to the type, not assigned, so a walk through several selectors gathers entry and
        // exit bits. The caller must therefore set the plain type before the walk.
        memory->m_TransitionType |= selector.m_IsEntry ? kTransitionTypeEntry : kTransitionTypeExit;
        if (input->m_BehaviourPlayer != nullptr)
        {
            input->m_BehaviourPlayer->FireStateMachineBehaviour(selector.m_FullPathID, selector.m_IsEntry ? kOnStateMachineEnter : kOnStateMachineExit);
            // The behaviour just fired may have disabled the sender, and nothing more may be
            // chosen for it then.
            if (SenderDisabled(input))
                return 0;
        }
        bool chosen = false;
        // Transitions are tried in stored order and the first that holds wins, so one without
        // conditions hides all after it.
        for (uint32_t i = 0; i < selector.m_TransitionConstantCount && !chosen; ++i)
        {
            const SelectorTransitionConstant& transition = *selector.m_TransitionConstantArray[i];
            if (!ConditionsHold(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, valuesConstant, values))
                continue;
            ResetTriggerConditions(transition.m_ConditionConstantArray.Get(), transition.m_ConditionConstantCount, valuesConstant, workspace);
            destination = transition.m_Destination;
            chosen = true;
        }
        if (!chosen)
            return 0;
    }
}

// Starts the first transition in the list that holds, so list order is priority. On success memory
// describes the new transition and the right node is marked as entering. False means that nothing
// started or that the sender was disabled on the way; in the second case memory has already been
// changed, and the caller must stop.
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, const TransitionInput* transitionInput,
                         TransitionOutput* transitionOutput, TransitionMemory* transitionMemory, const StateMachineConstant* constant,
                         const StateMachineInput* input, StateMachineOutput* output, StateMachineMemory* memory, StateMachineWorkspace* workspace,
                         int32_t sourceStateIndex)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = transitions[i].Get();
        transitionMemory->m_InTransition = memory->m_InTransition;
        TransitionHolds(transition, transitionInput, transitionOutput, transitionMemory);
        if (!transitionOutput->m_TransitionFound)
            continue;
        // A transition back to the current state is refused only while no transition runs. The
        // stored destination is compared, before selectors are followed, so a selector that leads
        // back to the current state is not caught here.
        if (!transition->m_CanTransitionToSelf && !memory->m_InTransition && transition->m_DestinationState == memory->m_CurrentStateIndex)
        {
            transitionOutput->m_TransitionFound = false;
            continue;
        }
        ResetTriggerConditions(transition->m_ConditionConstantArray.Get(), transition->m_ConditionConstantCount, workspace->m_ValuesConstant, workspace);
        // The old flag has to be read before the next line sets it: it tells whether this start
        // cuts off a running transition.
        memory->m_InInterruptedTransition = memory->m_InTransition;
        memory->m_InTransition = true;
        memory->m_TransitionType = kTransitionTypeNormal;
        memory->m_NextStateIndex =
            EvaluateSelectors(constant, workspace->m_ValuesConstant, transitionInput->m_Values, transition->m_DestinationState, input, memory, workspace);
        if (SenderDisabled(input))
            return false;
        // The position within this list has meaning only together with the source state index;
        // both are needed to find the running transition again in later frames.
        memory->m_TransitionIndex = int32_t(i);
        memory->m_TransitionSourceStateIndex = sourceStateIndex;
        memory->m_TransitionDuration = transition->m_TransitionDuration;
        memory->m_TransitionOffset = transition->m_TransitionOffset;
        memory->m_TransitionTime = 0.0f;
        memory->m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : transitionInput->m_CurrentTime;
        // With state id 0 below, this flag is a message to EvaluateOneState. The current state has
        // already been evaluated this frame, so the next state is the one that picks it up,
        // starting at the transition's offset plus the leftover time.
        memory->m_ActiveGotoState = true;
        memory->m_FixedTransition = transition->m_HasFixedDuration;

        GotoStateInfo& carrier = *input->m_GotoStateInfo;
        carrier.m_StateID = 0;
        carrier.m_NormalizedTime = transition->m_TransitionOffset;
        // The overshoot is a fraction of the old state's cycle and becomes time here, since the
        // next state may have another length. With a duration of 2 and 0.15 over, 0.3 is carried
        // on.
        const float duration = memory->m_CurrentStateDuration >= kInfinity ? 0.0f : memory->m_CurrentStateDuration;
        carrier.m_TimeOffset = duration * transitionOutput->m_TimeOverExit;

        output->m_Right.m_FullPathID = constant->m_StateConstantArray[memory->m_NextStateIndex]->m_FullPathID;
        // Set before the next state is evaluated, so that EvaluateOneState finds a message in
        // place and does not replace it with an update.
        output->m_Right.m_Message = kMessageEnter;
        return true;
    }
    return false;
}

namespace
{
    // A state's trees and the state itself, inline where a frame evaluates its states: each machine runs both
    // for its current state and often its next, and the calls cost as much as their bookkeeping.
    __attribute__((always_inline)) inline float EvaluateStateTrees(const StateConstant* state, StateOutput* stateOutput, StateWorkspace* stateWorkspace,
                                                                   const ValueArrayConstant* valuesConstant, const StateMachineInput* input,
                                                                   const animation::AnimationSet* animationSet)
    {
        // The state's own mirror flag and cycle offset are defaults; a parameter of the right type
        // replaces them.
        bool mirror = state->m_Mirror;
        float cycleOffset = state->m_CycleOffset;
        const int32_t mirrorSlot = ParameterSlot(valuesConstant, input->m_Values, state->m_MirrorParamID, true);
        if (mirrorSlot >= 0)
            mirror = input->m_Values->m_BoolValues[mirrorSlot];
        const int32_t offsetSlot = ParameterSlot(valuesConstant, input->m_Values, state->m_CycleOffsetParamID, false);
        if (offsetSlot >= 0)
            cycleOffset = input->m_Values->m_FloatValues[offsetSlot];

        float duration = 0.0f;
        const uint32_t sets = state->m_BlendTreeCount;
        // A state without trees has no length; the caller turns the 0 into 1.
        if (sets == 0)
            return 0.0f;
        const float c = Clamp01(cycleOffset);
        const float m = GetMirrorOffset(mirror);
        BlendNode& node = *stateOutput->m_BlendNode;
        for (uint32_t i = 0; i < sets; ++i)
        {
            const animation::BlendTreeConstant* tree = GetBlendTreeConstant(state, i);
            // A motion set without a tree leaves its layer at a count of 0, which later gives the
            // set no weight from this side.
            if (tree == nullptr)
                continue;
            const LeafInfoConstant& leafInfo = state->m_LeafInfoArray[i];
            animation::BlendTreeInput& treeInput = *stateWorkspace->m_BlendTreeInputArray[i];
            animation::BlendTreeOutput& treeOutput = *stateWorkspace->m_BlendTreeOutputArray[i];
            treeInput.m_ValuesConstant = valuesConstant;
            treeInput.m_Values = input->m_Values;
            animation::EvaluateBlendTree(*tree, treeInput, treeOutput, *stateWorkspace->m_BlendTreeWorkspaceArray[i], animationSet, leafInfo.m_IndexOffset);

            // The layer's arrays never overlap the tree's output or the state: read everything once, count in a register.
            BlendNodeLayer& layer = node.m_Layers[i];
            const animation::BlendTreeNodeOutput* entries = treeOutput.m_OutputBlendArray;
            const uint32_t entryCount = treeOutput.m_MaxBlendCount;
            const uint32_t* leafIDs = leafInfo.m_IDArray.Get();
            const uint32_t leafCount = leafInfo.m_Count;
            const uint32_t leafOffset = leafInfo.m_IndexOffset;
            const float speed = state->m_Speed;
            float* weights = layer.m_WeightArray;
            float* timeScales = layer.m_TimeScaleArray;
            bool* mirrors = layer.m_MirrorArray;
            float* cycleOffsets = layer.m_CycleOffsetArray;
            int32_t* clipIndices = layer.m_ClipIndexArray;
            uint32_t n = layer.m_OutputCount;
            uint32_t search = 0;
            // A merge of two lists in ascending id order: search never goes back, so each leaf id
            // is matched at most once. With leaf ids 3, 5, 9, an offset of 10 and entries 3 and 9,
            // the clip indices are 10 and 12.
            for (uint32_t leaf = 0; leaf < entryCount; ++leaf)
            {
                const animation::BlendTreeNodeOutput& entry = entries[leaf];
                if (entry.m_ID == kNone)
                    break;
                // These values are written before the match is known. An entry without a match
                // does not raise n, so they stay outside the layer's count.
                weights[n] = entry.m_BlendValue;
                timeScales[n] = entry.m_TimeScale * speed;
                // Two mirrorings cancel: a mirrored entry in a mirrored state plays unmirrored.
                mirrors[n] = mirror != entry.m_Mirror;
                cycleOffsets[n] = entry.m_CycleOffset + c + m;
                while (search < leafCount && leafIDs[search] != entry.m_ID)
                    ++search;
                if (search >= leafCount)
                    break; // the leaves come in id order: nothing later can match
                clipIndices[n] = int32_t(leafOffset + search);
                ++n;
                ++search;
            }
            layer.m_OutputCount = n;

            // Later motion sets override earlier ones by their timing weights.
            const float* timing = input->m_MotionSetTimingWeightArray;
            // What later sets leave over for this one. With three sets and timing weights 1, 0.25
            // and 0.5, the shares are 1 * 0.75 * 0.5 = 0.375, 0.25 * 0.5 = 0.125 and 0.5. Sets
            // without a tree override nothing.
            float w = 1.0f;
            for (uint32_t j = sets - 1; j > i; --j)
                if (GetBlendTreeConstant(state, j) != nullptr)
                    w *= 1.0f - timing[j];
            duration += treeOutput.m_Duration * timing[i] * w;
        }
        return duration;
    }

    // Evaluates one state into its node and moves its clock on. The new time and duration go to
    // the current or next fields of memory, as isCurrent says, from where the following frame
    // continues.
    __attribute__((always_inline)) inline void EvaluateOneState(const ValueArrayConstant* valuesConstant, const StateConstant* state,
                                                                const StateMachineInput* input, StateMachineMemory* memory, StateOutput* stateOutput,
                                                                StateWorkspace* stateWorkspace, bool isCurrent, const animation::AnimationSet* animationSet,
                                                                bool gotoStarted)
    {
        BlendNode& node = *stateOutput->m_BlendNode;
        ClearOutputCounts(node, state->m_BlendTreeCount);
        node.m_IKOnFeet = state->m_IKOnFeet;
        node.m_WriteDefaultValues = state->m_WriteDefaultValues;

        float d = EvaluateStateTrees(state, stateOutput, stateWorkspace, valuesConstant, input, animationSet);
        // Keeps the divisions by d below defined; a state without any length runs as a cycle of
        // length 1.
        if (d == 0.0f)
            d = 1.0f;
        float k = 1.0f;
        const int32_t speedSlot = ParameterSlot(valuesConstant, input->m_Values, state->m_SpeedParamID, false);
        if (speedSlot >= 0)
            k = input->m_Values->m_FloatValues[speedSlot];
        // Only the parameter's sign can turn the clock back; the state's own sign reaches the
        // leaves through their time scales. With a speed of -1, a parameter of 0.5 and d of 2, s
        // is 0.5 and the duration 4, and a delta of 0.1 advances the clock by 0.025.
        const float s = std::fabs(state->m_Speed) * k;
        stateOutput->m_Duration = s == 0.0f ? kInfinity : d / std::fabs(s);
        const float advance = s * input->m_DeltaTime / d;

        GotoStateInfo& g = *input->m_GotoStateInfo;
        // Time was set from outside the state's own clock: by EvaluateTransitions for a next
        // state, or by a goto with state id 0, which moves the current state itself. A carried
        // time of 0.3 with d of 1.5 and an offset of 0.1 starts at 0.3.
        if (memory->m_ActiveGotoState && g.m_StateID == 0)
        {
            const float t = g.m_TimeOffset / d + g.m_NormalizedTime;
            node.m_NormalizedTime = t;
            // The previous time is placed one step before, so the node still spans a frame's
            // length although the state has no earlier frame at this place.
            node.m_PreviousNormalizedTime = t - advance;
            memory->m_ActiveGotoState = false;
            g.m_TimeOffset = 0.0f;
        }
        else if (gotoStarted)
        {
            // For a goto by state id, EvaluateStateMachine has already put the start time into
            // m_NextStatePreviousTime. The offset is cleared afterwards so that it counts once.
            const float t = g.m_TimeOffset / d + memory->m_NextStatePreviousTime;
            node.m_NormalizedTime = t;
            node.m_PreviousNormalizedTime = t - advance;
            g.m_TimeOffset = 0.0f;
        }
        else
        {
            const float p = isCurrent ? memory->m_CurrentStatePreviousTime : memory->m_NextStatePreviousTime;
            // The clock is not wrapped: its whole part counts the cycles played, which exit times
            // above 1 rely on.
            node.m_NormalizedTime = p + advance;
            node.m_PreviousNormalizedTime = p;
        }
        if (isCurrent)
        {
            memory->m_CurrentStatePreviousTime = node.m_NormalizedTime;
            memory->m_CurrentStateDuration = stateOutput->m_Duration;
        }
        else
        {
            memory->m_NextStatePreviousTime = node.m_NormalizedTime;
            memory->m_NextStateDuration = stateOutput->m_Duration;
        }
        node.m_FullPathID = state->m_FullPathID;
        node.m_SpeedParamValue = k;
        // Fills in a message only where none was set earlier in the frame, so an enter from a goto
        // or transition survives.
        if ((node.m_Message & kStateMachineMessageNone) != 0)
            node.m_Message = input->m_FirstEvaluation == 1 ? kMessageEnter : kMessageUpdate;
    }
}

// Runs the whole frame for one machine. The order matters: transitions are tested against the
// current state's new time, and the next state is evaluated only once it is known which one it is.
// A transition that ends this frame still shows the old state on the left and the new one on the
// right; the switch is made in memory for the next call.
void EvaluateStateMachine(const StateMachineConstant* constant, const StateMachineInput* input, StateMachineOutput* output, StateMachineMemory* memory,
                          StateMachineWorkspace* workspace, const animation::AnimationSet* animationSet)
{
    PrefetchMachineRecords(input, output, memory, workspace);
    output->m_BlendFactor = 0.0f;
    output->m_TransitionInterrupted = false;
    ClearOutputCounts(output->m_Left, output->m_MotionSetCount);
    ClearOutputCounts(output->m_Right, output->m_MotionSetCount);
    float* autoWeights = memory->m_MotionSetAutoWeightArray.Get();
    if (constant->m_StateConstantCount == 0)
    {
        // Without states nothing plays, so no motion set may keep a weight from an earlier frame.
        for (uint32_t i = 0; i < memory->m_MotionSetCount; ++i)
            autoWeights[i] = 0.0f;
        return;
    }
    output->m_Left.m_Message = kStateMachineMessageNone;
    output->m_Right.m_Message = kStateMachineMessageNone;

    const ValueArrayConstant* valuesConstant = workspace->m_ValuesConstant;
    StateOutput current = {0.0f, &output->m_Left};
    EvaluateOneState(valuesConstant, constant->m_StateConstantArray[memory->m_CurrentStateIndex].Get(), input, memory, &current, workspace->m_StateWorkspace,
                  true, animationSet, false);
    const float dc = current.m_Duration;

    // The evaluation above has already moved m_CurrentStatePreviousTime on to the new time, so the
    // start of this frame's step comes from the left node.
    const TransitionInput transitionInput = {input->m_Values, memory->m_CurrentStatePreviousTime, dc, output->m_Left.m_NormalizedTime,
                                             output->m_Left.m_PreviousNormalizedTime};
    TransitionOutput transitionOutput = {false, 0.0f};
    TransitionMemory transitionMemory = {valuesConstant, false};
    // Taken now because a goto or a new transition sets the flag below, and both need to know
    // whether they interrupt something.
    const bool wasInTransition = memory->m_InTransition;
    // A first answer from the current state alone, which stands if no transition runs; the next
    // state corrects it further down.
    for (uint32_t i = 0; i < memory->m_MotionSetCount; ++i)
        autoWeights[i] = output->m_Left.m_Layers[i].m_OutputCount > 0 ? 1.0f : 0.0f;

    GotoStateInfo& g = *input->m_GotoStateInfo;
    bool gotoStarted = false;
    // A request with state id 0 was used up by the current state's evaluation, so what is left
    // here names a state. If this machine does not have it, the flag and the running transition
    // stay as they are.
    if (memory->m_ActiveGotoState)
    {
        const uint32_t n = GetStateIndex(constant, uint32_t(g.m_StateID));
        if (n != kNone)
        {
            memory->m_ActiveGotoState = false;
            memory->m_InTransition = true;
            // Until it completes, only another goto can replace this transition: the search for
            // stored ones below is skipped.
            memory->m_InDynamicTransition = true;
            memory->m_NextStateIndex = n;
            memory->m_TransitionIndex = -1;
            memory->m_TransitionSourceStateIndex = -1;
            memory->m_TransitionDuration = g.m_TransitionDuration;
            memory->m_TransitionOffset = g.m_NormalizedTime;
            memory->m_TransitionTime = g.m_TransitionTime;
            memory->m_FixedTransition = g.m_FixedDuration;
            memory->m_NextStatePreviousTime = g.m_TransitionTime + g.m_NormalizedTime;
            memory->m_InInterruptedTransition = wasInTransition;
            output->m_TransitionInterrupted = wasInTransition;
            output->m_Right.m_Message = kMessageEnter;
            gotoStarted = true;
        }
    }

    // An index of -1 stands for no stored transition, either because none runs or because a goto
    // started it. The two default passes are then any state and the current state.
    const TransitionConstant* running = memory->m_TransitionIndex == -1 ? nullptr : GetTransitionConstant(constant, memory);
    int32_t passes = 2;
    int32_t orderedPass = 0;
    TransitionSource runningKind = kTransitionSourceAnyState;
    if (running != nullptr)
    {
        passes = GetTransitionInterruptionSourceCount(running->m_InterruptionSource);
        // Works out which list the running transition came from, because its m_TransitionIndex
        // counts within that list only.
        if (memory->m_TransitionSourceStateIndex == -1)
            runningKind = kTransitionSourceAnyState;
        else if (uint32_t(memory->m_TransitionSourceStateIndex) == memory->m_CurrentStateIndex)
            runningKind = kTransitionSourceCurrentState;
        else
            runningKind = kTransitionSourceNextState;
        orderedPass = runningKind == kTransitionSourceAnyState ? 0 : GetTransitionSourceIndex(running->m_InterruptionSource, runningKind);
    }

    if (!memory->m_InDynamicTransition)
    {
        // Ordered interruption lets only transitions of higher priority cut in. Passes after the
        // running one's list get nothing, and that list is cut before the running transition: with
        // index 2, only 0 and 1 are tried. A transition from the next state's list does not cut
        // its list.
        const bool ordered = wasInTransition && running != nullptr && running->m_OrderedInterruption;
        bool started = false;
        for (int32_t pass = 0; pass < passes && !started; ++pass)
        {
            const TransitionSource kind = running != nullptr ? GetTransitionSource(running->m_InterruptionSource, pass)
                                                             : (pass == 0 ? kTransitionSourceAnyState : kTransitionSourceCurrentState);
            const OffsetPtr<TransitionConstant>* list = GetTransitionArray(kind, constant, memory);
            uint32_t count = GetTransitionCount(kind, constant, memory);
            const int32_t sourceStateIndex = GetTransitionSourceStateIndex(kind, memory);
            if (ordered)
            {
                // Compared as unsigned, so a negative orderedPass becomes a huge number and no
                // pass counts as coming after it.
                if (uint32_t(pass) > uint32_t(orderedPass))
                    count = 0;
                else if (pass == orderedPass && runningKind != kTransitionSourceNextState)
                    count = uint32_t(memory->m_TransitionIndex);
            }
            // An empty or cut-off list starts nothing; the sender is still checked after it.
            started = count != 0 && EvaluateTransitions(list, count, &transitionInput, &transitionOutput, &transitionMemory, constant, input, output,
                                                        memory, workspace, sourceStateIndex);
            // A behaviour fired in the selectors may have disabled the sender; the right node then
            // stays without leaves.
            if (SenderDisabled(input))
                return;
            output->m_TransitionInterrupted = wasInTransition && started;
        }
    }

    if (!memory->m_InTransition)
        return;
    // A fixed duration is measured in time, any other in cycles of the current state. With a delta
    // of 0.1 and a transition duration of 0.25, a fixed one gains 0.4; one over a state of length
    // 2 gains 0.05 / 0.25 = 0.2.
    float divisor = (memory->m_FixedTransition || (running != nullptr && running->m_HasFixedDuration)) ? 1.0f : dc;
    if (dc == 0.0f)
        divisor = 1.0f;
    // This frame's delta was spent before a transition found just now began, so only the time past
    // its exit point counts.
    const float advance = transitionOutput.m_TransitionFound ? 0.0f : input->m_DeltaTime / divisor;
    // A transition without length completes in this frame, and the division below is avoided.
    if (memory->m_TransitionDuration == 0.0f)
        memory->m_TransitionTime += 1.0f;
    else
        memory->m_TransitionTime += (advance + transitionOutput.m_TimeOverExit) / memory->m_TransitionDuration;
    output->m_BlendFactor = Clamp01(memory->m_TransitionTime);

    StateOutput next = {0.0f, &output->m_Right};
    // Uses the same state workspace as the current state, whose tree results are overwritten here.
    // Everything needed from them must already be in the left node and in memory.
    EvaluateOneState(valuesConstant, constant->m_StateConstantArray[memory->m_NextStateIndex].Get(), input, memory, &next, workspace->m_StateWorkspace, false,
                  animationSet, gotoStarted);
    // A set that only one side drives fades with the transition: at a blend factor of 0.25, left
    // only gives 0.75 and right only 0.25. A set driven by both keeps 1, and one driven by neither
    // keeps 0.
    for (uint32_t i = 0; i < memory->m_MotionSetCount; ++i)
    {
        const bool left = output->m_Left.m_Layers[i].m_OutputCount > 0;
        const bool right = output->m_Right.m_Layers[i].m_OutputCount > 0;
        if (left && !right)
            autoWeights[i] = 1.0f - output->m_BlendFactor;
        else if (right && !left)
            autoWeights[i] = output->m_BlendFactor;
    }

    if (memory->m_TransitionTime >= 1.0f)
    {
        // The state being left is recorded before m_CurrentStateIndex is overwritten below.
        memory->m_ExitStateIndex = memory->m_CurrentStateIndex;
        memory->m_ExitStateDuration = memory->m_CurrentStateDuration;
        output->m_Left.m_Message = kMessageExit;
        memory->m_InTransition = false;
        memory->m_TransitionTime = 0.0f;
        // The next frame reads -1 as no running transition, so it searches the default lists
        // again.
        memory->m_TransitionIndex = -1;
        memory->m_TransitionSourceStateIndex = -1;
        memory->m_TransitionOffset = 0.0f;
        memory->m_CurrentStateIndex = memory->m_NextStateIndex;
        memory->m_InInterruptedTransition = false;
        memory->m_InDynamicTransition = false;
        // The new current state takes over the clock it built up as next state; otherwise it would
        // jump to the old state's time.
        memory->m_CurrentStatePreviousTime = memory->m_NextStatePreviousTime;
        memory->m_CurrentStateDuration = memory->m_NextStateDuration;
        output->m_BlendFactor = 1.0f;
    }
}
}
}
