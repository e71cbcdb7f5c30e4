/*
 * Holds the records a character is evaluated from and into: constants that describe the avatar and
 * controller, memory that carries over between frames, scratch workspace and one frame's output.
 * The input brings the time step and requests; the state machines write their outputs into the
 * controller workspace, the layers sample clips into its blend slots, and the blended result ends
 * in the output. A copy of each layer's result stays in the controller memory, where later frames
 * read it back. The Create functions take an allocator, and the matching Destroy function has to
 * be given the same one.
 */
#pragma once

// The avatar and controller blobs a character is animated from, and the
// per-instance records its evaluation reads and writes every frame.

#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/math/xform.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
struct ValueArrayConstant;
struct ValueArray;
struct ValueArrayMask;
namespace memory { class Allocator; }
namespace skeleton { struct Skeleton; struct SkeletonPose; struct SkeletonMask; }
namespace statemachine
{
struct StateMachineConstant;
struct StateMachineMemory;
struct StateMachineWorkspace;
struct StateMachineOutput;
struct GotoStateInfo;
class StateMachineBehaviourPlayer;
}

namespace animation
{
struct AnimationSet;
struct MotionOutput;

// Read-only input of the evaluation. Arrays stand beside their counts, and the constructor leaves
// the counts at 0 and the root-motion bone at −1, so a bare record describes neither a humanoid
// nor a root node.
struct alignas(16) AvatarConstant
{
    OffsetPtr<skeleton::Skeleton> m_AvatarSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<skeleton::SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<human::Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    // −1 means that no node carries root motion. A character that is not humanoid can still move
    // in that case, if its animation set has motion curves.
    int32_t m_RootMotionBoneIndex;
    math::xform m_RootMotionBoneX;
    OffsetPtr<skeleton::Skeleton> m_RootMotionSkeleton;
    OffsetPtr<skeleton::SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    AvatarConstant()
        : m_SkeletonNameIDCount(0), m_HumanSkeletonIndexCount(0), m_HumanSkeletonReverseIndexCount(0), m_RootMotionBoneIndex(-1),
          m_RootMotionSkeletonIndexCount(0) {}

    // A human with at least one skeleton node. Inline: every layer and slot of every frame asks.
    bool IsHuman() const
    {
        // The tests run from the outside in, since the skeleton can be reached only through a
        // human that exists. A human with an empty skeleton counts as generic.
        const human::Human* human = m_Human.Get();
        return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
    }

    static const char* GetTypeString() { return "AvatarConstant"; }
    // Older data names the first two fields "m_Skeleton" and "m_SkeletonPose".
    static void InitializeClass();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Older stored versions lack these: version 1 the root-motion skeleton, pose and
    // index array (copies of the avatar skeleton's), version 2 the reverse index array.
    void RebuildRootMotionSkeleton(memory::Allocator& allocator);
    void RebuildHumanSkeletonReverseIndex(memory::Allocator& allocator);
};

// Several layers may name the same state machine. They then follow the same states and
// transitions, but each plays the clips of its own motion set.
struct LayerConstant
{
    // The layer step passes over any layer whose index is not below the machine count, which
    // covers ~0u without a test of its own.
    uint32_t m_StateMachineIndex;          // stored ~0u: none
    // Selects the leaves within each state of the machine. The layer with 0 also supplies the
    // machine's goto record.
    uint32_t m_StateMachineMotionSetIndex; // 0 for the owning layer, 1 and up for synced layers
    human::HumanPoseMask m_BodyMask;
    OffsetPtr<skeleton::SkeletonMask> m_SkeletonMask; // null or empty: everything
    uint32_t m_Binding;
    // The layer step compares this with the additive mode alone, so any other value blends as an
    // override.
    int32_t m_LayerBlendingMode;
    float m_DefaultWeight;
    bool m_IKPass;
    // If set, a synced layer's current weight becomes its motion set's timing weight for the state
    // machine; if not, that weight is 0.
    bool m_SyncedLayerAffectsTiming;

    LayerConstant()
        : m_StateMachineIndex(0), m_StateMachineMotionSetIndex(0), m_Binding(0), m_LayerBlendingMode(kLayerBlendingModeOverride), m_DefaultWeight(0.0f),
          m_IKPass(true), m_SyncedLayerAffectsTiming(false) {}

    enum { kLayerBlendingModeOverride = 0, kLayerBlendingModeAdditive = 1 };

    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerConstant
{
    uint32_t m_LayerCount;
    OffsetPtr<OffsetPtr<LayerConstant> > m_LayerArray;
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<statemachine::StateMachineConstant> > m_StateMachineArray;
    // Layout of the controller's parameters. Curves can drive parameters only while its count
    // equals the parameter count of the animation set.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    ControllerConstant() : m_LayerCount(0), m_StateMachineCount(0) {}

    static const char* GetTypeString() { return "ControllerConstant"; }
    // Older data names the layers "m_HumanLayerCount" and "m_HumanLayerArray".
    static void InitializeClass();
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Per avatar skeleton node, the value indices of its three channels, −1 for none.
struct SkeletonTQSMap
{
    int32_t m_TIndex;
    int32_t m_QIndex;
    int32_t m_SIndex;
    SkeletonTQSMap() : m_TIndex(-1), m_QIndex(-1), m_SIndex(-1) {}
};

// What the owner sets before a frame. The defaults ask for nothing special: no target, no foot
// stabilising, and displacements rather than velocities blended.
struct AvatarInput
{
    statemachine::GotoStateInfo* m_GotoStateRequests; // one per layer, owned
    // Also turns velocities into displacements and back around the blending, where a step of 0
    // yields zero velocity.
    float m_DeltaTime;
    // Clamped to 0 to 5 for humanoid clips, so the default of −1 is evaluated as 0.
    int32_t m_TargetIndex;
    float m_TargetTime;
    float m_FeetPivotActive;
    bool m_StabilizeFeet;
    bool m_LayersAffectMassCenter;
    // False: slots blend velocity times time step, and the sum is divided by the frame's step
    // afterwards. True: the velocities are blended as they are.
    bool m_LinearVelocityBlending;
    statemachine::StateMachineBehaviourPlayer* m_BehaviourPlayer; // not owned

    AvatarInput()
        : m_GotoStateRequests(nullptr), m_DeltaTime(0.0f), m_TargetIndex(-1), m_TargetTime(1.0f), m_FeetPivotActive(1.0f), m_StabilizeFeet(false),
          m_LayersAffectMassCenter(false), m_LinearVelocityBlending(false), m_BehaviourPlayer(nullptr) {}
};

struct ControllerMemory;

// State that lasts from frame to frame, in contrast to AvatarWorkspace, whose content is scratch.
struct alignas(16) AvatarMemory
{
    OffsetPtr<ControllerMemory> m_ControllerMemory;
    math::xform m_AvatarX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::float4 m_Pivot;
    float m_PivotWeight;
    bool m_FirstEval;
    bool m_SkeletonPoseOutputReady;

    AvatarMemory() : m_PivotWeight(0.5f), m_FirstEval(true), m_SkeletonPoseOutputReady(false) {}

    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ControllerWorkspace;

struct alignas(16) AvatarWorkspace
{
    skeleton::SkeletonPose* m_HumanLocalPose;
    skeleton::SkeletonPose* m_HumanGlobalPose;
    skeleton::SkeletonPose* m_HumanScratchPose;
    skeleton::SkeletonPose* m_RootMotionLocalPose;
    skeleton::SkeletonPose* m_RootMotionGlobalPose;
    // Receives the reference pose of an additive clip while it is subtracted from the slot's pose,
    // so its content lasts for one slot at most.
    human::HumanPose* m_ScratchHumanPose;
    ControllerWorkspace* m_ControllerWorkspace; // not owned
    math::xform m_PredictedAvatarX;
    // Set to 0 at the start of a humanoid's layer step, then raised by each recorded slot that is
    // faster.
    float m_FootSpeeds[4]; // left linear, left angular, right linear, right angular
    // Cleared before the state machines run and set if the current or next state of one of them
    // asks for it.
    bool m_IKOnFeet;

    AvatarWorkspace()
        : m_HumanLocalPose(nullptr), m_HumanGlobalPose(nullptr), m_HumanScratchPose(nullptr), m_RootMotionLocalPose(nullptr),
          m_RootMotionGlobalPose(nullptr), m_ScratchHumanPose(nullptr), m_ControllerWorkspace(nullptr), m_FootSpeeds(), m_IKOnFeet(false) {}
};

struct AvatarOutput
{
    // Also serves as the first slot of layer 0, which is sampled straight into it to save a copy.
    ValueArray* m_DynamicValues;
    skeleton::SkeletonPose* m_SkeletonPoseOutput;
    MotionOutput* m_MotionOutput;
    // Takes the first layer and those later layers whose body mask includes the root, while
    // m_HumanPose takes the later layers without that condition.
    human::HumanPose* m_HumanPoseBase;
    human::HumanPose* m_HumanPose;

    AvatarOutput() : m_DynamicValues(nullptr), m_SkeletonPoseOutput(nullptr), m_MotionOutput(nullptr), m_HumanPoseBase(nullptr), m_HumanPose(nullptr) {}
};

// What one layer produced, or what it produced when a transition was interrupted.
struct BlendingState
{
    OffsetPtr<ValueArray> m_DynamicValuesBlending;
    OffsetPtr<ValueArrayMask> m_DynamicValuesBlendingMask;
    OffsetPtr<MotionOutput> m_MotionBlending;   // null without root motion
    OffsetPtr<human::HumanPose> m_HumanPoseBlending; // null unless humanoid
    float m_BlendFactor;

    BlendingState() : m_BlendFactor(0.0f) {}

    static const char* GetTypeString() { return "BlendingState"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The per-instance slots: each holds the sampled result of one weighted clip of one state.
struct BlendSlots
{
    // Number of slots in each of the arrays below; index n means the same slot in all of them.
    // Evaluation stops filling slots when it is reached.
    uint32_t m_Size;
    // While layer 0 is blended, entry 0 is exchanged for the output's array and then put back.
    ValueArray** m_DynamicValuesBlending;
    MotionOutput** m_MotionBlending;      // null without root motion
    human::HumanPose** m_HumanPoseBlending; // null unless humanoid
    // A slot's share of its layer: leaf weight times state weight, without the layer's own weight.
    float* m_BlendFactor;

    BlendSlots() : m_Size(0), m_DynamicValuesBlending(nullptr), m_MotionBlending(nullptr), m_HumanPoseBlending(nullptr), m_BlendFactor(nullptr) {}
};

struct ControllerMemory
{
    uint32_t m_StateMachineCount;
    OffsetPtr<OffsetPtr<statemachine::StateMachineMemory> > m_StateMachineMemory;
    uint32_t m_LayerCount;
    // One per layer, taken from m_BlendingStateArray when a transition is interrupted. It then
    // stands in for the current state while the next one fades in.
    OffsetPtr<BlendingState> m_InteruptedTransitionsBlendingStateArray;
    // One per layer, holding its last blended result. States that do not write defaults take their
    // unbound values from here, so it is replaced only after the slots are sampled.
    OffsetPtr<BlendingState> m_BlendingStateArray;
    // The entry for layer 0 does not affect its blending, which runs at full weight.
    OffsetPtr<float> m_LayerWeights;
    // The parameters shared by the state machines. Consumed triggers are reset here after the
    // machines have run.
    OffsetPtr<ValueArray> m_Values;
    uint32_t m_FirstEval;

    ControllerMemory() : m_StateMachineCount(0), m_LayerCount(0), m_FirstEval(0) {}

    static const char* GetTypeString() { return "ControllerMemory"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One filled slot, for the owner's clip reports and events.
struct SlotInfo
{
    int32_t m_ClipIndex;
    int32_t m_LayerIndex;
    // The weight within the layer; a layer at half weight does not halve it.
    float m_Weight;
    // Together with m_Time the range for events. It may be moved on entering or leaving a state so
    // that events at the ends are caught.
    float m_PreviousTime;
    float m_Time;
    float m_Speed;
    uint32_t m_StateFullPathID;
    bool m_FirstEval;

    SlotInfo() : m_ClipIndex(-1), m_LayerIndex(-1), m_Weight(0.0f), m_PreviousTime(0.0f), m_Time(0.0f), m_Speed(1.0f), m_StateFullPathID(0), m_FirstEval(false) {}
};

// Scratch for one evaluation. Most of it is reused by one layer or slot after another, so a
// pointer into it is good only until the next of them runs.
struct ControllerWorkspace
{
    uint32_t m_StateMachineCount;
    statemachine::StateMachineWorkspace** m_StateMachineWorkspace;
    statemachine::StateMachineOutput** m_StateMachineOutput;
    uint32_t m_MotionSetTimingWeightCount;
    // One weight per motion set, rebuilt for each state machine in turn.
    float* m_MotionSetTimingWeights;
    BlendSlots* m_BlendSlots;
    // Result of the layer being evaluated; it must be added to the output before the next layer
    // overwrites it.
    BlendingState m_LayerBlendingState;
    // Slots filled from clips so far in the frame, over all layers; it is also the index of the
    // next entry in m_SlotInfos.
    uint32_t m_SlotCount;
    uint32_t m_SlotInfoCount;
    SlotInfo* m_SlotInfos;
    // With m_StopValues, the first and last values of the clip in hand, used for additive
    // differences and loop blending.
    ValueArray* m_StartValues;
    ValueArray* m_StopValues;
    // Flags the values the latest slot wrote; m_LayerMask gathers these flags over the slots of a
    // layer.
    ValueArrayMask* m_StateMask;
    ValueArrayMask* m_LayerMask;
    // Flags the values no layer has written yet, which receive their defaults at the end.
    ValueArrayMask* m_DefaultsMask;
    uint32_t m_ConsumedTriggerCount;
    bool* m_ConsumedTriggers; // one per bool or trigger parameter
    // Bytes of one value array and one mask of the binding's layout, for asking for their lines ahead.
    uint32_t m_ValueArrayBytes;
    uint32_t m_ValueMaskBytes;

    ControllerWorkspace()
        : m_StateMachineCount(0), m_StateMachineWorkspace(nullptr), m_StateMachineOutput(nullptr), m_MotionSetTimingWeightCount(0),
          m_MotionSetTimingWeights(nullptr), m_BlendSlots(nullptr), m_SlotCount(0), m_SlotInfoCount(0), m_SlotInfos(nullptr), m_StartValues(nullptr),
          m_StopValues(nullptr), m_StateMask(nullptr), m_LayerMask(nullptr), m_DefaultsMask(nullptr), m_ConsumedTriggerCount(0), m_ConsumedTriggers(nullptr),
          m_ValueArrayBytes(0), m_ValueMaskBytes(0) {}
};

// Creation; destroy functions take the same allocator and ignore null.
AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose, skeleton::SkeletonPose* defaultPose,
                                     human::Human* human, skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const math::xform& rootMotionBoneX, memory::Allocator& allocator);
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);
void ClearAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

AvatarInput* CreateAvatarInput(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant* constant, bool skipSkeletonPose, memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

// Links the layers and state machines and numbers the leaves of every (layer, state) consecutively.
ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             statemachine::StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, memory::Allocator& allocator);
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator);
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator);
void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator);

ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                         const ValueArrayConstant* bindingValues, bool hasRootMotion, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator);

// Makes the slots, not a BlendingState. The two flags tell whether motion and human pose slots are
// wanted, whose arrays are null otherwise.
BlendSlots* CreateBlendingState(uint32_t size, bool isHuman, bool hasRootMotion, memory::Allocator& allocator);
void DestroyBlendingState(BlendSlots* slots, memory::Allocator& allocator);

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                               const ValueArrayConstant* bindingValues, bool hasRootMotion, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);
}
}
