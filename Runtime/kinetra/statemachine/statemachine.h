#pragma once

// The immutable model of one animator state machine (states, transitions and
// their conditions, selector states) and the per-instance records its
// evaluation reads and writes. Everything a frame touches is allocated up front.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"

namespace kinetra
{
namespace memory { class Allocator; class RecordSize; }
struct ValueArrayConstant;
struct ValueArray;
namespace animation
{
struct AnimationSet;
struct BlendTreeConstant;
struct BlendTreeInput;
struct BlendTreeOutput;
struct BlendTreeWorkspace;
}

namespace statemachine
{
// Stored in files.
enum ConditionMode
{
    kConditionModeIf = 1,
    kConditionModeIfNot = 2,
    kConditionModeGreater = 3,
    kConditionModeLess = 4,
    kConditionModeExitTime = 5,
    kConditionModeEquals = 6,
    kConditionModeNotEqual = 7,
};

enum TransitionInterruptionSource
{
    kInterruptionSourceNone = 0,
    kInterruptionSourceSource = 1,
    kInterruptionSourceDestination = 2,
    kInterruptionSourceSourceThenDestination = 3,
    kInterruptionSourceDestinationThenSource = 4,
};

enum TransitionSource
{
    kTransitionSourceAnyState = 0,
    kTransitionSourceCurrentState = 1,
    kTransitionSourceNextState = 2,
};

enum StateMachineMessage
{
    kOnStateEnter = 1,
    kOnStateExit = 2,
    kOnStateUpdate = 4,
    kOnStateMove = 8,
    kOnStateIK = 16,
    kOnStateMachineEnter = 32,
    kOnStateMachineExit = 64,
    kStateMachineMessageNone = 128,
};

enum TransitionType
{
    kTransitionTypeNormal = 1,
    kTransitionTypeEntry = 2,
    kTransitionTypeExit = 4,
};

// Destinations from this value up name selector states.
const uint32_t kSelectorStateEncoding = 30000;

struct ConditionConstant
{
    uint32_t m_ConditionMode;
    uint32_t m_EventID;
    float m_EventThreshold;
    float m_ExitTime;
    ConditionConstant() : m_ConditionMode(kConditionModeIf), m_EventID(0), m_EventThreshold(0.0f), m_ExitTime(0.0f) {}

    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount;
    OffsetPtr<OffsetPtr<ConditionConstant> > m_ConditionConstantArray;
    uint32_t m_DestinationState;
    uint32_t m_FullPathID;
    uint32_t m_ID;
    uint32_t m_UserID;
    float m_TransitionDuration;
    float m_TransitionOffset;
    float m_ExitTime;
    bool m_HasExitTime;
    bool m_HasFixedDuration;
    int32_t m_InterruptionSource;
    bool m_OrderedInterruption;
    bool m_CanTransitionToSelf;
    TransitionConstant()
        : m_ConditionConstantCount(0), m_DestinationState(0), m_FullPathID(0), m_ID(0), m_UserID(0), m_TransitionDuration(0.0f),
          m_TransitionOffset(0.0f), m_ExitTime(0.9f), m_HasExitTime(false), m_HasFixedDuration(false), m_InterruptionSource(kInterruptionSourceNone),
          m_OrderedInterruption(true), m_CanTransitionToSelf(false) {}

    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination;
    uint32_t m_ConditionConstantCount;
    OffsetPtr<OffsetPtr<ConditionConstant> > m_ConditionConstantArray;
    SelectorTransitionConstant() : m_Destination(0), m_ConditionConstantCount(0) {}

    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant> > m_TransitionConstantArray;
    uint32_t m_FullPathID;
    bool m_IsEntry;
    SelectorStateConstant() : m_TransitionConstantCount(0), m_FullPathID(0), m_IsEntry(false) {}

    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct LeafInfoConstant
{
    uint32_t m_Count;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset;
    LeafInfoConstant() : m_Count(0), m_IndexOffset(0) {}

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount;
    OffsetPtr<OffsetPtr<TransitionConstant> > m_TransitionConstantArray;
    uint32_t m_BlendTreeCount;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    uint32_t m_BlendTreeConstantCount;
    OffsetPtr<OffsetPtr<animation::BlendTreeConstant> > m_BlendTreeConstantArray;
    uint32_t m_NameID;
    uint32_t m_PathID;
    uint32_t m_FullPathID;
    uint32_t m_TagID;
    uint32_t m_SpeedParamID;
    uint32_t m_MirrorParamID;
    uint32_t m_CycleOffsetParamID;
    float m_Speed;
    float m_CycleOffset;
    bool m_IKOnFeet;
    bool m_WriteDefaultValues;
    bool m_Loop;
    bool m_Mirror;
    StateConstant()
        : m_TransitionConstantCount(0), m_BlendTreeCount(0), m_BlendTreeConstantCount(0), m_NameID(0), m_PathID(0), m_FullPathID(0), m_TagID(0),
          m_SpeedParamID(0), m_MirrorParamID(0), m_CycleOffsetParamID(0), m_Speed(1.0f), m_CycleOffset(0.0f), m_IKOnFeet(true),
          m_WriteDefaultValues(true), m_Loop(false), m_Mirror(false) {}

    static const char* GetTypeString() { return "StateConstant"; }
    // Older data stores the path id as "m_ID".
    static void InitializeClass();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    uint32_t m_StateConstantCount;
    OffsetPtr<OffsetPtr<StateConstant> > m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount;
    OffsetPtr<OffsetPtr<TransitionConstant> > m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount;
    OffsetPtr<OffsetPtr<SelectorStateConstant> > m_SelectorStateConstantArray;
    uint32_t m_DefaultState;
    uint32_t m_MotionSetCount;
    StateMachineConstant()
        : m_StateConstantCount(0), m_AnyStateTransitionConstantCount(0), m_SelectorStateConstantCount(0), m_DefaultState(0), m_MotionSetCount(0) {}

    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The animator's behaviour player, as far as the evaluation asks it.
class StateMachineBehaviourPlayer
{
public:
    virtual bool IsSenderEnabled() const = 0;
    virtual void FireStateMachineBehaviour(uint32_t fullPathID, StateMachineMessage message) = 0;

protected:
    ~StateMachineBehaviourPlayer() {}
};

struct GotoStateInfo
{
    int32_t m_StateID;
    float m_NormalizedTime;
    float m_TransitionDuration;
    float m_TransitionTime;
    float m_TimeOffset;
    bool m_FixedDuration;
    GotoStateInfo() : m_StateID(0), m_NormalizedTime(0.0f), m_TransitionDuration(0.0f), m_TransitionTime(0.0f), m_TimeOffset(0.0f), m_FixedDuration(false) {}
};

struct StateMachineInput
{
    float m_DeltaTime;
    ValueArray* m_Values;
    float* m_MotionSetTimingWeightArray;
    GotoStateInfo* m_GotoStateInfo;
    int32_t m_FirstEvaluation;
    StateMachineBehaviourPlayer* m_BehaviourPlayer;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex;
    uint32_t m_NextStateIndex;
    uint32_t m_ExitStateIndex;
    int32_t m_TransitionIndex;
    int32_t m_TransitionSourceStateIndex;
    uint32_t m_TransitionType;
    float m_CurrentStatePreviousTime;
    float m_NextStatePreviousTime;
    float m_CurrentStateDuration;
    float m_NextStateDuration;
    float m_ExitStateDuration;
    float m_TransitionStartTime;
    float m_TransitionTime;
    float m_TransitionDuration;
    float m_TransitionOffset;
    bool m_InInterruptedTransition;
    bool m_InTransition;
    bool m_InDynamicTransition;
    bool m_ActiveGotoState;
    bool m_FixedTransition;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct StateWorkspace
{
    animation::BlendTreeInput** m_BlendTreeInputArray;
    animation::BlendTreeOutput** m_BlendTreeOutputArray;
    animation::BlendTreeWorkspace** m_BlendTreeWorkspaceArray;
    uint32_t m_MotionSetCount;
};

struct StateMachineWorkspace
{
    StateWorkspace* m_StateWorkspace;
    const ValueArrayConstant* m_ValuesConstant;
    bool* m_ResetTriggers;
};

struct BlendNodeLayer
{
    uint32_t m_OutputCount;
    int32_t* m_ClipIndexArray;
    float* m_WeightArray;
    float* m_TimeScaleArray;
    bool* m_MirrorArray;
    float* m_CycleOffsetArray;
};

struct BlendNode
{
    BlendNodeLayer* m_Layers;
    float m_NormalizedTime;
    float m_PreviousNormalizedTime;
    float m_SpeedParamValue;
    uint32_t m_FullPathID;
    uint32_t m_Message;
    bool m_IKOnFeet;
    bool m_WriteDefaultValues;
    BlendNode()
        : m_Layers(nullptr), m_NormalizedTime(0.0f), m_PreviousNormalizedTime(0.0f), m_SpeedParamValue(0.0f), m_FullPathID(0),
          m_Message(kStateMachineMessageNone), m_IKOnFeet(false), m_WriteDefaultValues(true) {}
};

struct StateMachineOutput
{
    float m_BlendFactor;
    BlendNode m_Left;
    BlendNode m_Right;
    uint32_t m_MotionSetCount;
    bool m_TransitionInterrupted;
    StateMachineOutput() : m_BlendFactor(0.0f), m_MotionSetCount(0), m_TransitionInterrupted(false) {}
};

struct StateOutput
{
    float m_Duration;
    BlendNode* m_BlendNode;
};

// Constants.
ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, memory::Allocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator);
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destinationState,
                                             float transitionDuration, float transitionOffset, float exitTime, bool hasExitTime, bool hasFixedDuration,
                                             int32_t interruptionSource, bool orderedInterruption, bool canTransitionToSelf, uint32_t fullPathID,
                                             uint32_t id, uint32_t userID, memory::Allocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator);
SelectorTransitionConstant* CreateSelectorTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount, uint32_t destination,
                                                             memory::Allocator& allocator);
SelectorStateConstant* CreateSelectorStateConstant(SelectorTransitionConstant* const* transitions, uint32_t transitionCount, uint32_t fullPathID,
                                                   bool isEntry, memory::Allocator& allocator);
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed, uint32_t speedParamID, bool iKOnFeet,
                                   bool writeDefaultValues, bool mirror, uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   animation::BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, uint32_t nameID, uint32_t pathID,
                                   uint32_t fullPathID, uint32_t tagID, bool loop, memory::Allocator& allocator);
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator);
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                                                 TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                                                 SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator);

// Per instance: made with an allocator that frees them whole (the controller's one block), so none has a destroy.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* constant, memory::Allocator& allocator);
StateWorkspace* CreateStateWorkspace(uint32_t motionSetCount, uint32_t nodeCount, uint32_t leafCount, memory::Allocator& allocator);
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::Allocator& allocator);
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::Allocator& allocator);
// What the creates above ask of their allocator, added to size: the controller counts its block with them.
void AddStateMachineMemorySize(const StateMachineConstant* constant, memory::RecordSize& size);
void AddStateMachineWorkspaceSize(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::RecordSize& size);
void AddStateMachineOutputSize(const StateMachineConstant* constant, uint32_t maxLeafCount, memory::RecordSize& size);

// Queries.
uint32_t GetStateIndex(const StateMachineConstant* constant, uint32_t id);
const TransitionConstant* GetTransitionConstant(const StateMachineConstant* constant, const StateMachineMemory* memory);
bool IsCurrentTransitionAnyState(const StateMachineMemory* memory);
int32_t GetTransitionInterruptionSourceCount(int32_t interruptionSource);
TransitionSource GetTransitionSource(int32_t interruptionSource, int32_t pass);
int32_t GetTransitionSourceIndex(int32_t interruptionSource, TransitionSource source);
// Inline: every evaluation asks these for each pass and each motion set.
inline int32_t GetTransitionSourceStateIndex(TransitionSource source, const StateMachineMemory* memory)
{
    if (source == kTransitionSourceCurrentState)
        return int32_t(memory->m_CurrentStateIndex);
    if (source == kTransitionSourceNextState)
        return int32_t(memory->m_NextStateIndex);
    return -1;
}
inline const OffsetPtr<TransitionConstant>* GetTransitionArray(TransitionSource source, const StateMachineConstant* constant,
                                                               const StateMachineMemory* memory)
{
    if (source == kTransitionSourceCurrentState || source == kTransitionSourceNextState)
        return constant->m_StateConstantArray[GetTransitionSourceStateIndex(source, memory)]->m_TransitionConstantArray.Get();
    return constant->m_AnyStateTransitionConstantArray.Get();
}
inline uint32_t GetTransitionCount(TransitionSource source, const StateMachineConstant* constant, const StateMachineMemory* memory)
{
    if (source == kTransitionSourceCurrentState || source == kTransitionSourceNextState)
        return constant->m_StateConstantArray[GetTransitionSourceStateIndex(source, memory)]->m_TransitionConstantCount;
    return constant->m_AnyStateTransitionConstantCount;
}
inline const animation::BlendTreeConstant* GetBlendTreeConstant(const StateConstant* state, uint32_t motionSet)
{
    const int32_t index = state->m_BlendTreeConstantIndexArray[motionSet];
    return index == -1 ? nullptr : state->m_BlendTreeConstantArray[index].Get();
}
inline float GetMirrorOffset(bool mirror) { return mirror ? 0.5f : 0.0f; }
inline bool IsDisabled(const StateMachineInput* input) { return input->m_BehaviourPlayer != nullptr && !input->m_BehaviourPlayer->IsSenderEnabled(); }
void ResetTriggerConditions(const OffsetPtr<ConditionConstant>* conditions, uint32_t count, const ValueArrayConstant* valuesConstant,
                            StateMachineWorkspace* workspace);
// Evaluation; the records below live only during one evaluation.
struct TransitionInput
{
    const ValueArray* m_Values;
    float m_StateNormalizedTime;
    float m_StateDuration;
    float m_CurrentTime;
    float m_PreviousTime;
};

struct TransitionOutput
{
    bool m_TransitionFound;
    float m_TimeOverExit;
};

struct TransitionMemory
{
    const ValueArrayConstant* m_ValuesConstant;
    bool m_InTransition;
};

void EvaluateStateMachine(const StateMachineConstant* constant, const StateMachineInput* input, StateMachineOutput* output, StateMachineMemory* memory,
                          StateMachineWorkspace* workspace, const animation::AnimationSet* animationSet);
bool EvaluateTransitions(const OffsetPtr<TransitionConstant>* transitions, uint32_t count, const TransitionInput* transitionInput,
                         TransitionOutput* transitionOutput, TransitionMemory* transitionMemory, const StateMachineConstant* constant,
                         const StateMachineInput* input, StateMachineOutput* output, StateMachineMemory* memory, StateMachineWorkspace* workspace,
                         int32_t sourceStateIndex);
uint32_t EvaluateSelectors(const StateMachineConstant* constant, const ValueArrayConstant* valuesConstant, const ValueArray* values, uint32_t destination,
                           const StateMachineInput* input, StateMachineMemory* memory, StateMachineWorkspace* workspace);
}
}
