#include "Runtime/kinetra/statemachine/statemachine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/linkarray.h"
#include "Runtime/kinetra/memory/recordblock.h"

namespace kinetra
{
namespace statemachine
{
namespace
{
    const uint32_t kNone = ~0u;

    template<class T>
    void Link(uint32_t& count, OffsetPtr<OffsetPtr<T> >& array, T* const* records, uint32_t recordCount, memory::Allocator& allocator)
    {
        OffsetPtr<T>* links = memory::LinkArray(records, recordCount, allocator);
        count = links != nullptr ? recordCount : 0;
        array.Set(links);
    }

    bool ModeReadsParameter(uint32_t mode)
    {
        return mode == kConditionModeIf || mode == kConditionModeIfNot || mode == kConditionModeGreater || mode == kConditionModeLess ||
               mode == kConditionModeEquals || mode == kConditionModeNotEqual;
    }

    bool ModeReadsThreshold(uint32_t mode)
    {
        return mode == kConditionModeGreater || mode == kConditionModeLess || mode == kConditionModeEquals || mode == kConditionModeNotEqual;
    }

    // One side's layers, then each layer's leaf arrays: clip indices, weights, time scales, cycle offsets and
    // mirror flags. In the controller's one block they follow the output in this order: an evaluation writes
    // them all, and arrays placed apart would each take a cache line of their own for a handful of values.
    // The clip indices start on 8 bytes, as the layer records do. False when a part could not be had.
    bool CreateBlendNodeLayers(BlendNode& side, uint32_t count, uint32_t maxLeafCount, memory::Allocator& allocator)
    {
        BlendNodeLayer* layers = memory::ConstructArray<BlendNodeLayer>(allocator, count);
        if (layers == nullptr)
            return false;
        side.m_Layers = layers;
        for (uint32_t i = 0; i < count && maxLeafCount != 0; ++i)
        {
            BlendNodeLayer& layer = layers[i];
            layer.m_ClipIndexArray = memory::ConstructArray<int32_t>(allocator, maxLeafCount, 8);
            layer.m_WeightArray = memory::ConstructArray<float>(allocator, maxLeafCount);
            layer.m_TimeScaleArray = memory::ConstructArray<float>(allocator, maxLeafCount);
            layer.m_CycleOffsetArray = memory::ConstructArray<float>(allocator, maxLeafCount);
            layer.m_MirrorArray = memory::ConstructArray<bool>(allocator, maxLeafCount);
            if (layer.m_ClipIndexArray == nullptr || layer.m_WeightArray == nullptr || layer.m_TimeScaleArray == nullptr ||
                layer.m_CycleOffsetArray == nullptr || layer.m_MirrorArray == nullptr)
                return false;
        }
        return true;
    }

    // What CreateBlendNodeLayers asks for.
    void AddBlendNodeLayersSize(uint32_t count, uint32_t maxLeafCount, memory::RecordSize& size)
    {
        size.AddArray<BlendNodeLayer>(count);
        for (uint32_t i = 0; i < count && maxLeafCount != 0; ++i)
        {
            size.AddArray<int32_t>(maxLeafCount, 8);
            size.AddArray<float>(maxLeafCount);
            size.AddArray<float>(maxLeafCount);
            size.AddArray<float>(maxLeafCount);
            size.AddArray<bool>(maxLeafCount);
        }
    }

    // What CreateStateWorkspace asks for.
    void AddStateWorkspaceSize(uint32_t motionSetCount, uint32_t nodeCount, uint32_t leafCount, memory::RecordSize& size)
    {
        size.AddRecord<StateWorkspace>();
        size.AddArray<animation::BlendTreeInput*>(motionSetCount);
        size.AddArray<animation::BlendTreeOutput*>(motionSetCount);
        size.AddArray<animation::BlendTreeWorkspace*>(motionSetCount);
        for (uint32_t i = 0; i < motionSetCount; ++i)
        {
            animation::AddBlendTreeInputSize(size);
            animation::AddBlendTreeOutputSize(leafCount, size);
            animation::AddBlendTreeWorkspaceSize(nodeCount, size);
        }
    }

    // The most nodes of any tree the machine's states play: each motion set's tree workspace holds as many.
    uint32_t MaxNodeCount(const StateMachineConstant* constant)
    {
        uint32_t maxNodeCount = 0;
        for (uint32_t s = 0; s < constant->m_StateConstantCount; ++s)
        {
            const StateConstant* state = constant->m_StateConstantArray[s].Get();
            for (uint32_t t = 0; state != nullptr && t < state->m_BlendTreeConstantCount; ++t)
                if (const animation::BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get())
                    maxNodeCount = std::max(maxNodeCount, tree->m_NodeCount);
        }
        return maxNodeCount;
    }
}

// --- Constants ----------------------------------------------------------------

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, memory::Allocator& allocator)
{
    ConditionConstant* condition = memory::Construct<ConditionConstant>(allocator);
    if (condition == nullptr)
        return nullptr;
    condition->m_ConditionMode = mode;
    if (ModeReadsParameter(mode))
        condition->m_EventID = eventID;
    if (ModeReadsThreshold(mode))
        condition->m_EventThreshold = threshold;
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator) { memory::Release(allocator, condition); }

TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destinationState,
                                             float transitionDuration, float transitionOffset, float exitTime, bool hasExitTime, bool hasFixedDuration,
                                             int32_t interruptionSource, bool orderedInterruption, bool canTransitionToSelf, uint32_t fullPathID,
                                             uint32_t id, uint32_t userID, memory::Allocator& allocator)
{
    TransitionConstant* transition = memory::Construct<TransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    Link(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, conditions, conditionCount, allocator);
    transition->m_DestinationState = destinationState;
    transition->m_FullPathID = fullPathID;
    transition->m_ID = id;
    transition->m_UserID = userID;
    transition->m_TransitionDuration = transitionDuration;
    transition->m_TransitionOffset = transitionOffset;
    transition->m_ExitTime = exitTime;
    transition->m_HasExitTime = hasExitTime;
    transition->m_HasFixedDuration = hasFixedDuration;
    transition->m_InterruptionSource = interruptionSource;
    transition->m_OrderedInterruption = orderedInterruption;
    transition->m_CanTransitionToSelf = canTransitionToSelf;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator)
{
    if (transition == nullptr)
        return;
    memory::Release(allocator, transition->m_ConditionConstantArray.Get());
    memory::Release(allocator, transition);
}

SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination,
                                                             memory::Allocator& allocator)
{
    SelectorTransitionConstant* transition = memory::Construct<SelectorTransitionConstant>(allocator);
    if (transition == nullptr)
        return nullptr;
    transition->m_Destination = destination;
    Link(transition->m_ConditionConstantCount, transition->m_ConditionConstantArray, conditions, conditionCount, allocator);
    return transition;
}

SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount, uint32_t fullPathID,
                                                   bool isEntry, memory::Allocator& allocator)
{
    SelectorStateConstant* selector = memory::Construct<SelectorStateConstant>(allocator);
    if (selector == nullptr)
        return nullptr;
    Link(selector->m_TransitionConstantCount, selector->m_TransitionConstantArray, transitions, transitionCount, allocator);
    selector->m_FullPathID = fullPathID;
    selector->m_IsEntry = isEntry;
    return selector;
}

StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed, uint32_t speedParamID, bool iKOnFeet,
                                   bool writeDefaultValues, bool mirror, uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   animation::BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, uint32_t nameID, uint32_t pathID,
                                   uint32_t fullPathID, uint32_t tagID, bool loop, memory::Allocator& allocator)
{
    StateConstant* state = memory::Construct<StateConstant>(allocator);
    if (state == nullptr)
        return nullptr;
    state->m_Speed = speed;
    state->m_SpeedParamID = speedParamID;
    state->m_IKOnFeet = iKOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Mirror = mirror;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffset = cycleOffset;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_Loop = loop;

    int32_t* indices = memory::ConstructArray<int32_t>(allocator, motionSetCount, 4);
    LeafInfoConstant* leafInfos = memory::ConstructArray<LeafInfoConstant>(allocator, motionSetCount);
    if (indices != nullptr && leafInfos != nullptr)
        state->m_BlendTreeCount = motionSetCount;
    state->m_BlendTreeConstantIndexArray.Set(indices);
    state->m_LeafInfoArray.Set(leafInfos);
    Link(state->m_TransitionConstantCount, state->m_TransitionConstantArray, transitions, transitionCount, allocator);

    uint32_t treeCount = 0;
    for (uint32_t i = 0; i < state->m_BlendTreeCount; ++i)
    {
        if (blendTrees[i] == nullptr)
        {
            indices[i] = -1;
            continue;
        }
        indices[i] = int32_t(treeCount++);
        const uint32_t leaves = animation::GetLeafCount(*blendTrees[i]);
        uint32_t* ids = memory::ConstructArray<uint32_t>(allocator, leaves, 4);
        if (ids != nullptr)
        {
            animation::FillLeafIDArray(*blendTrees[i], ids);
            leafInfos[i].m_Count = leaves;
        }
        leafInfos[i].m_IDArray.Set(ids);
    }
    OffsetPtr<animation::BlendTreeConstant>* trees = memory::ConstructArray<OffsetPtr<animation::BlendTreeConstant> >(allocator, treeCount);
    for (uint32_t i = 0, k = 0; i < state->m_BlendTreeCount && trees != nullptr; ++i)
        if (blendTrees[i] != nullptr)
            trees[k++].Set(blendTrees[i]);
    state->m_BlendTreeConstantCount = trees != nullptr ? treeCount : 0;
    state->m_BlendTreeConstantArray.Set(trees);
    return state;
}

void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    for (uint32_t i = 0; i < state->m_BlendTreeCount; ++i)
        memory::Release(allocator, state->m_LeafInfoArray[i].m_IDArray.Get());
    memory::Release(allocator, state->m_LeafInfoArray.Get());
    memory::Release(allocator, state->m_BlendTreeConstantArray.Get());
    memory::Release(allocator, state->m_BlendTreeConstantIndexArray.Get());
    memory::Release(allocator, state->m_TransitionConstantArray.Get());
    memory::Release(allocator, state);
}

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                                                 SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator)
{
    StateMachineConstant* constant = memory::Construct<StateMachineConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    Link(constant->m_StateConstantCount, constant->m_StateConstantArray, states, stateCount, allocator);
    Link(constant->m_AnyStateTransitionConstantCount, constant->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateTransitionCount, allocator);
    Link(constant->m_SelectorStateConstantCount, constant->m_SelectorStateConstantArray, selectorStates, selectorStateCount, allocator);
    constant->m_DefaultState = defaultState;
    constant->m_MotionSetCount = motionSetCount;
    return constant;
}

void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    memory::Release(allocator, constant->m_SelectorStateConstantArray.Get());
    memory::Release(allocator, constant->m_AnyStateTransitionConstantArray.Get());
    memory::Release(allocator, constant->m_StateConstantArray.Get());
    memory::Release(allocator, constant);
}

// --- Per instance -------------------------------------------------------------

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* constant, memory::Allocator& allocator)
{
    StateMachineMemory* state = memory::Construct<StateMachineMemory>(allocator);
    if (state == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    new (&state->m_MotionSetAutoWeightArray) OffsetPtr<float>();
    state->m_TransitionIndex = -1;
    state->m_TransitionSourceStateIndex = -1;
    state->m_TransitionType = kTransitionTypeNormal;
    state->m_CurrentStateIndex = constant->m_DefaultState;
    float* weights = memory::ConstructArray<float>(allocator, constant->m_MotionSetCount, 4);
    state->m_MotionSetCount = weights != nullptr ? constant->m_MotionSetCount : 0;
    state->m_MotionSetAutoWeightArray.Set(weights);
    return state;
}

StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCount, uint32_t leafCount, memory::Allocator& allocator)
{
    // The three tables follow the workspace: the evaluation reads them as it reads the workspace.
    StateWorkspace* workspace = memory::Construct<StateWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    animation::BlendTreeInput** inputs = memory::ConstructArray<animation::BlendTreeInput*>(allocator, motionSetCount);
    animation::BlendTreeOutput** outputs = memory::ConstructArray<animation::BlendTreeOutput*>(allocator, motionSetCount);
    animation::BlendTreeWorkspace** workspaces = memory::ConstructArray<animation::BlendTreeWorkspace*>(allocator, motionSetCount);
    // No tables (none asked for, or no room): a workspace without motion sets, which the evaluation takes as such.
    // Built in one block, a part refused leaves no record at all; only an allocator handing out parts one by one
    // reaches this.
    if (inputs == nullptr || outputs == nullptr || workspaces == nullptr)
        return workspace;
    workspace->m_BlendTreeInputArray = inputs;
    workspace->m_BlendTreeOutputArray = outputs;
    workspace->m_BlendTreeWorkspaceArray = workspaces;
    workspace->m_MotionSetCount = motionSetCount;
    for (uint32_t i = 0; i < motionSetCount; ++i)
    {
        inputs[i] = animation::CreateBlendTreeInput(allocator);
        outputs[i] = animation::CreateBlendTreeOutput(leafCount, allocator);
        workspaces[i] = animation::CreateBlendTreeWorkspace(nodeCount, allocator);
    }
    return workspace;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = memory::Construct<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_StateWorkspace = CreateStateWorkspace(constant->m_MotionSetCount, MaxNodeCount(constant), maxLeafCount, allocator);
    workspace->m_ValuesConstant = nullptr;
    workspace->m_ResetTriggers = nullptr;
    return workspace;
}

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::Allocator& allocator)
{
    StateMachineOutput* output = memory::Construct<StateMachineOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const uint32_t count = constant->m_MotionSetCount;
    if (count == 0)
        return output;
    if (!CreateBlendNodeLayers(output->m_Left, count, maxLeafCount, allocator) || !CreateBlendNodeLayers(output->m_Right, count, maxLeafCount, allocator))
    {
        // No room for the layers: an output without motion sets, which the evaluation takes as such (only with an
        // allocator handing out parts one by one: in one block a refused part leaves no record).
        output->m_Left.m_Layers = nullptr;
        output->m_Right.m_Layers = nullptr;
        return output;
    }
    output->m_MotionSetCount = count;
    return output;
}

void AddStateMachineMemorySize(const StateMachineConstant* constant, memory::RecordSize& size)
{
    size.AddRecord<StateMachineMemory>();
    size.AddArray<float>(constant->m_MotionSetCount, 4);
}

void AddStateMachineWorkspaceSize(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::RecordSize& size)
{
    size.AddRecord<StateMachineWorkspace>();
    AddStateWorkspaceSize(constant->m_MotionSetCount, MaxNodeCount(constant), maxLeafCount, size);
}

void AddStateMachineOutputSize(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::RecordSize& size)
{
    size.AddRecord<StateMachineOutput>();
    AddBlendNodeLayersSize(constant->m_MotionSetCount, maxLeafCount, size);
    AddBlendNodeLayersSize(constant->m_MotionSetCount, maxLeafCount, size);
}

// --- Queries ------------------------------------------------------------------

uint32_t GetStateIndex(const StateMachineConstant* constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant->m_StateConstantCount; ++i)
    {
        const StateConstant& state = *constant->m_StateConstantArray[i];
        if (state.m_FullPathID == id || state.m_PathID == id || state.m_NameID == id)
            return i;
    }
    return kNone;
}

const TransitionConstant* GetTransitionConstant(const StateMachineConstant* constant, const StateMachineMemory* memory)
{
    if (memory->m_TransitionIndex == -1)
        return nullptr;
    if (memory->m_TransitionSourceStateIndex == -1)
        return constant->m_AnyStateTransitionConstantArray[memory->m_TransitionIndex].Get();
    const StateConstant& state = *constant->m_StateConstantArray[memory->m_TransitionSourceStateIndex];
    return state.m_TransitionConstantArray[memory->m_TransitionIndex].Get();
}

bool IsCurrentTransitionAnyState(const StateMachineMemory* memory) { return memory->m_TransitionSourceStateIndex == -1; }

int32_t GetTransitionInterruptionSourceCount(int32_t interruptionSource)
{
    switch (interruptionSource)
    {
        case kInterruptionSourceSource:
        case kInterruptionSourceDestination: return 2;
        case kInterruptionSourceSourceThenDestination:
        case kInterruptionSourceDestinationThenSource: return 3;
        default: return 0;
    }
}

TransitionSource GetTransitionSource(int32_t interruptionSource, int32_t pass)
{
    if (pass == 0)
        return kTransitionSourceAnyState;
    switch (interruptionSource)
    {
        case kInterruptionSourceSource: return kTransitionSourceCurrentState;
        case kInterruptionSourceDestination: return kTransitionSourceNextState;
        case kInterruptionSourceSourceThenDestination: return pass == 1 ? kTransitionSourceCurrentState : kTransitionSourceNextState;
        case kInterruptionSourceDestinationThenSource: return pass == 1 ? kTransitionSourceNextState : kTransitionSourceCurrentState;
        default: return kTransitionSourceAnyState;
    }
}

int32_t GetTransitionSourceIndex(int32_t interruptionSource, TransitionSource source)
{
    if (source == kTransitionSourceAnyState)
        return 0;
    switch (interruptionSource)
    {
        case kInterruptionSourceSource: return source == kTransitionSourceCurrentState ? 1 : -1;
        case kInterruptionSourceDestination: return source == kTransitionSourceNextState ? 1 : -1;
        case kInterruptionSourceSourceThenDestination: return source == kTransitionSourceCurrentState ? 1 : 2;
        case kInterruptionSourceDestinationThenSource: return source == kTransitionSourceNextState ? 1 : 2;
        default: return -1;
    }
}

void ResetTriggerConditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* valuesConstant,
                            StateMachineWorkspace* workspace)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant& condition = *conditions[i];
        if (condition.m_ConditionMode != kConditionModeIf)
            continue;
        const int32_t index = FindValueIndex(valuesConstant, condition.m_EventID);
        if (index < 0 || valuesConstant->m_ValueArray[index].m_Type != kValueTypeTrigger)
            continue;
        workspace->m_ResetTriggers[valuesConstant->m_ValueArray[index].m_Index] = true;
    }
}

// --- Stored form --------------------------------------------------------------

template<class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}
KINETRA_INSTANTIATE_TRANSFER(ConditionConstant)

template<class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_ConditionConstantCount, "m_ConditionConstantCount", m_ConditionConstantArray, "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    AlignBlobStream(transfer);
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(TransitionConstant)

template<class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferBlobCountedArray(transfer, m_ConditionConstantCount, "m_ConditionConstantCount", m_ConditionConstantArray, "m_ConditionConstantArray");
}
KINETRA_INSTANTIATE_TRANSFER(SelectorTransitionConstant)

template<class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_TransitionConstantCount, "m_TransitionConstantCount", m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(SelectorStateConstant)

template<class TransferFunction>
void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_Count, "m_Count", m_IDArray, "m_IDArray");
    transfer.Transfer(m_IndexOffset, "m_IndexOffset");
}
KINETRA_INSTANTIATE_TRANSFER(LeafInfoConstant)

void StateConstant::InitializeClass()
{
    RegisterAllowNameConversion(GetTypeString(), "m_ID", "m_PathID");
}

template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferBlobCountedArray(transfer, m_TransitionConstantCount, "m_TransitionConstantCount", m_TransitionConstantArray, "m_TransitionConstantArray");
    TransferBlobCountedArray(transfer, m_BlendTreeCount, "m_BlendTreeCount", m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    if constexpr (TransferFunction::IsReading())
    {
        // Both arrays hold one entry per motion set: stored lengths that differ leave the
        // state without motion sets, which its state machine then refuses.
        uint32_t leafCount = m_BlendTreeCount;
        OffsetPtrArrayTransfer<LeafInfoConstant> leaves(leafCount, m_LeafInfoArray, GetBlobAllocator(transfer));
        transfer.Transfer(leaves, "m_LeafInfoArray");
        if (leafCount != m_BlendTreeCount)
        {
            m_BlendTreeCount = 0;
            m_BlendTreeConstantIndexArray.Set(nullptr);
            m_LeafInfoArray.Set(nullptr);
        }
    }
    else
        TransferBlobSharedCountArray(transfer, m_BlendTreeCount, m_LeafInfoArray, "m_LeafInfoArray");
    TransferBlobCountedArray(transfer, m_BlendTreeConstantCount, "m_BlendTreeConstantCount", m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    // Version 1 stored no meaningful cycle offset.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_CycleOffset = 0.0f;
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(StateConstant)

template<class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_StateConstantCount, "m_StateConstantCount", m_StateConstantArray, "m_StateConstantArray");
    TransferBlobCountedArray(transfer, m_AnyStateTransitionConstantCount, "m_AnyStateTransitionConstantCount", m_AnyStateTransitionConstantArray,
                             "m_AnyStateTransitionConstantArray");
    TransferBlobCountedArray(transfer, m_SelectorStateConstantCount, "m_SelectorStateConstantCount", m_SelectorStateConstantArray,
                             "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}
KINETRA_INSTANTIATE_TRANSFER(StateMachineConstant)

template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_MotionSetCount, "m_MotionSetCount", m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(StateMachineMemory)
}
}
