/*
 * Builds a complete animation controller and avatar from plain numbers and runs characters on it.
 * A setup record is turned once into a shared asset of constants: clips, blend trees, states,
 * layers, the set and the binding. Instances then hold the memory, input, workspace and output of
 * one character each, and read the asset without owning it, so the asset must outlive them. A test
 * writes parameters through the instance, calls Step, and reads the animated values back from the
 * output. Asset and instance both keep a reference to their allocator and free through it in their
 * destructors.
 */
#pragma once

// A generic character driven by a controller built in code, for tests and benchmarks.
// Parameters: float "Speed", trigger "Jump" (and, with stateParameters, float
// "IdleSpeed", bool "Mirror" and float "Offset" that drive Idle's speed, mirror and
// cycle offset). Layer 0 plays state machine 0: Idle, a
// 1D tree on Speed over clips A (threshold 0) and B (1), and Run (clip C), Idle → Run
// when Speed > 0.5 over 0.25 of Idle. An optional layer 1 plays state machine 1, one
// state with clip D. Every clip lasts 2 s and animates: the motion channel MotionT.z,
// a float "Lean", the position of the transform with path id 7, and extra float
// curves. Root motion comes from the motion curves.

#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerBindingConstant.h"
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

namespace kinetratest
{
// Contents of one clip as straight lines over clip time. Lean at time t is lean + leanRate * t, so
// lean 1 and leanRate 0.5 give 1.5 at 1 s. The position x, y, z stays constant.
struct CharacterClip
{
    float motionRate = 1.0f; // MotionT.z per second of clip time
    float lean = 0.0f;
    float leanRate = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float extraOffset = 0.0f; // added to every extra curve
};

struct CharacterSetup
{
    // Clip indices 0 to 3 in this order. d is turned into a clip only when secondLayer is set.
    CharacterClip a, b, c, d;
    bool secondLayer = false;
    int32_t secondLayerMode = 0; // 0 override, 1 additive
    float secondLayerWeight = 1.0f;
    float baseLayerWeight = 1.0f;
    int32_t baseLayerMode = 0; // 0 override, 1 additive
    float defaultsOffset = 0.0f; // added to the default of every animated float and position
    bool jumpFromAnyState = false; // an any-state transition to Run on Jump
    int32_t idleToRunInterruption = 0; // what may interrupt Idle → Run (kInterruptionSourceNone)
    bool stateParameters = false;
    bool runIsEmpty = false;       // Run plays no motion
    // Passed on to the Run state only; the other states are created with this flag on.
    bool runWritesDefaults = true;
    uint32_t extraCurves = 0;
    // A humanoid character: the clips' Lean curve also drives this body muscle.
    const kinetra::human::Human* human = nullptr;
    // The avatar is created from these and human, but the asset's destructor does not name them,
    // so whoever built them still has to keep and destroy them.
    kinetra::skeleton::Skeleton* skeleton = nullptr;
    kinetra::skeleton::SkeletonPose* pose = nullptr;
    // Counted from the first muscle channel, and read only when human is set.
    int32_t leanMuscle = 0;
    kinetra::human::HumanPoseMask secondLayerBodyMask = kinetra::human::FullBodyMask();
};

// The same id keys the position curves in each clip and is what Position searches for in the value
// layout.
const uint32_t kCharacterPathID = 7;

// What every character of one controller shares.
struct CharacterAsset
{
    kinetra::memory::Allocator& allocator;
    // These vectors keep each constant created below so that the destructor can free it, including
    // those that no state ends up using.
    std::vector<kinetra::animation::Clip*> clips;
    std::vector<kinetra::animation::ClipMuscleConstant*> muscleClips;
    std::vector<kinetra::animation::BlendTreeConstant*> trees;
    std::vector<kinetra::statemachine::ConditionConstant*> conditions;
    std::vector<kinetra::statemachine::TransitionConstant*> transitions;
    std::vector<kinetra::statemachine::StateConstant*> states;
    std::vector<kinetra::statemachine::StateMachineConstant*> stateMachines;
    std::vector<kinetra::animation::LayerConstant*> layers;
    kinetra::ValueArrayConstant* parameters = nullptr;
    kinetra::ValueArray* defaults = nullptr;
    kinetra::animation::ControllerConstant* controller = nullptr;
    kinetra::animation::AnimationSet* set = nullptr;
    kinetra::animation::AvatarConstant* avatar = nullptr;
    kinetra::animation::ControllerBindingConstant* binding = nullptr;
    // Parameters, conditions and clip keys are matched by these hashed ids and not by name, so all
    // uses of a name must go through the same field.
    uint32_t speedId = kinetra::processCRC32("Speed");
    uint32_t jumpId = kinetra::processCRC32("Jump");
    uint32_t leanId = kinetra::processCRC32("Lean");
    uint32_t idleSpeedId = kinetra::processCRC32("IdleSpeed");
    uint32_t mirrorId = kinetra::processCRC32("Mirror");
    uint32_t offsetId = kinetra::processCRC32("Offset");

    CharacterAsset(const CharacterSetup& setup, kinetra::memory::Allocator& memory) : allocator(memory)
    {
        using namespace kinetra;
        using namespace kinetra::statemachine;
        // The order here is the parameter number that the instance accessors use: 0 Speed, 1 Jump,
        // 2 IdleSpeed, 3 Mirror, 4 Offset. Without stateParameters only the first two entries are
        // read.
        const uint32_t types[] = {kValueTypeFloat, kValueTypeTrigger, kValueTypeFloat, kValueTypeBool, kValueTypeFloat};
        parameters = CreateValueArrayConstant(types, setup.stateParameters ? 5 : 2, allocator);
        parameters->m_ValueArray[0].m_ID = speedId;
        parameters->m_ValueArray[1].m_ID = jumpId;
        if (setup.stateParameters)
        {
            parameters->m_ValueArray[2].m_ID = idleSpeedId;
            parameters->m_ValueArray[3].m_ID = mirrorId;
            parameters->m_ValueArray[4].m_ID = offsetId;
        }
        // No default is written here, so a test that needs a certain IdleSpeed, Mirror or Offset
        // has to set it on the instance before stepping.
        defaults = CreateValueArray(parameters, allocator);

        // The position in this array is the clip index that the blend tree leaves refer to.
        const CharacterClip* played[] = {&setup.a, &setup.b, &setup.c, &setup.d};
        const uint32_t clipCount = setup.secondLayer ? 4 : 3;
        // Both arrays get their full size up front and live until the animation set has been
        // created, because each clipKeys entry points into keys.
        std::vector<std::vector<OrlimEngine::Animation::ClipValueKey>> keys(clipCount);
        std::vector<OrlimEngine::Animation::ClipKeys> clipKeys(clipCount);
        for (uint32_t i = 0; i < clipCount; ++i)
        {
            const CharacterClip& c = *played[i];
            ClipContents contents;
            // The push order fixes the curve indices: 0 motion, 1 Lean, 2 to 4 position x, y, z,
            // then the extra curves from 5. The channel indices and the keys below rely on it. The
            // coefficients run from cubic to constant, so the fourth number is a slope and the
            // last a start value.
            contents.streamed.push_back({{0.0f, 0, 0, c.motionRate, 0}});
            contents.streamed.push_back({{0.0f, 0, 0, c.leanRate, c.lean}});
            contents.streamed.push_back({{0.0f, 0, 0, 0, c.x}});
            contents.streamed.push_back({{0.0f, 0, 0, 0, c.y}});
            contents.streamed.push_back({{0.0f, 0, 0, 0, c.z}});
            // Extra curves have a second segment from 1 s, so playback crosses a key in the middle
            // of the clip. With extraOffset 0, curve e = 6 starts at 6 with slope 0.1, then
            // restarts at 6.5 with slope -0.1.
            for (uint32_t e = 0; e < setup.extraCurves; ++e)
                contents.streamed.push_back({{0.0f, 0.01f, -0.02f, 0.1f * float(e % 5), float(e) + c.extraOffset},
                                             {1.0f, 0.0f, 0.03f, -0.1f, float(e) + 0.5f + c.extraOffset}});
            animation::Clip* clip = MakeClip(contents, allocator);
            animation::ClipMuscleConstant* muscle = animation::CreateClipMuscleConstant(clip, allocator);
            // The stored 0 is the index of the motion curve pushed first above.
            muscle->m_IndexArray[animation::kMotionChannels + 2] = 0; // MotionT.z
            // Curve 1 is Lean, so on a humanoid one curve feeds both the float value and the
            // muscle.
            if (setup.human != nullptr)
                muscle->m_IndexArray[animation::kMuscleChannels + setup.leanMuscle] = 1;
            muscle->m_StartTime = 0.0f;
            muscle->m_StopTime = 2.0f;
            muscle->m_LoopTime = true;
            // Called after the channel indices and the time range are set, since the muscle
            // constant is all it has to work from.
            animation::InitClipMuscleDeltaValues(*muscle);
            clips.push_back(clip);
            muscleClips.push_back(muscle);

            // Keys follow the curve order. Curve 0 is used through the motion channel and so has
            // no value type, while the single position key stands for the three curves 2 to 4.
            keys[i].push_back({0, kValueTypeUnset, false});
            keys[i].push_back({leanId, kValueTypeFloat, false});
            keys[i].push_back({kCharacterPathID, kValueTypePosition, false});
            for (uint32_t e = 0; e < setup.extraCurves; ++e)
                keys[i].push_back({1000 + e, kValueTypeFloat, false});
            // The pointer is taken after the last push_back, because a growing vector would move
            // the keys it points to.
            clipKeys[i] = {muscle, keys[i].data(), uint32_t(keys[i].size()), nullptr, 0};
        }

        // Idle: root (1D on Speed) then the leaves of A and B.
        const uint32_t children[] = {1, 2};
        // A leaf has full weight at its own threshold and the two blend linearly between: Speed
        // 0.25 gives 0.75 of A and 0.25 of B.
        const float thresholds[] = {0.0f, 1.0f};
        // The children 1 and 2 are positions in this array, while the leaves there carry the clip
        // indices 0 and 1.
        animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(speedId, 2, children, thresholds, allocator),
                                                     animation::CreateBlendTreeNodeConstant(0u, 1.0f, false, 0.0f, allocator),
                                                     animation::CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator)};
        trees.push_back(animation::CreateBlendTreeConstant(nodes, 3, allocator));
        trees.push_back(animation::CreateBlendTreeConstant(2u, allocator));
        // Made even without a second layer, when there is no clip 3. Only the state of layer 1
        // refers to this tree.
        trees.push_back(animation::CreateBlendTreeConstant(3u, allocator));

        // The comparison is strict, so a Speed of exactly 0.5 stays in Idle.
        conditions.push_back(CreateConditionConstant(kConditionModeGreater, speedId, 0.5f, allocator));
        // The target 1 is Run, by its position in the state machine. At normal speed, 0.25 of the
        // 2 s Idle is a blend of 0.5 s, or four steps of the instance's initial 0.125 s.
        transitions.push_back(CreateTransitionConstant(&conditions[0], 1, 1, 0.25f, 0.0f, 0.9f, false, false, setup.idleToRunInterruption, true, false, 501,
                                                       502, 503, allocator));
        // Id 0 means that no parameter drives the property, which leaves Idle with the fixed speed
        // 1, no mirroring and offset 0.
        const uint32_t idleSpeedParam = setup.stateParameters ? idleSpeedId : 0;
        const uint32_t mirrorParam = setup.stateParameters ? mirrorId : 0;
        const uint32_t offsetParam = setup.stateParameters ? offsetId : 0;
        states.push_back(CreateStateConstant(&transitions[0], 1, 1.0f, idleSpeedParam, true, true, false, mirrorParam, 0.0f, offsetParam, &trees[0], 1, 11, 12,
                                             13, 0, true, allocator));
        // An empty Run still has one tree slot, holding null. The real tree stays in trees and is
        // freed from there either way.
        animation::BlendTreeConstant* runTree = setup.runIsEmpty ? nullptr : trees[1];
        states.push_back(CreateStateConstant(nullptr, 0, 1.0f, 0, true, setup.runWritesDefaults, false, 0, 0.0f, 0, &runTree, 1, 21, 22, 23, 0, true,
                                             allocator));
        std::vector<TransitionConstant*> any;
        // Leads to state 1, Run, just as the Speed transition does, but ignores
        // idleToRunInterruption.
        if (setup.jumpFromAnyState)
        {
            conditions.push_back(CreateConditionConstant(kConditionModeIf, jumpId, 0.0f, allocator));
            transitions.push_back(CreateTransitionConstant(&conditions.back(), 1, 1, 0.25f, 0.0f, 0.9f, false, false, 0, true, false, 601, 602, 603,
                                                           allocator));
            any.push_back(transitions.back());
        }
        // Takes the first two entries of states, so Idle and Run must be pushed first and in this
        // order: the transitions name Run by index 1.
        stateMachines.push_back(CreateStateMachineConstant(&states[0], 2, 0, any.data(), uint32_t(any.size()), nullptr, 0, 1, allocator));
        layers.push_back(animation::CreateLayerConstant(0, 0, allocator));
        layers[0]->m_DefaultWeight = setup.baseLayerWeight;
        layers[0]->m_LayerBlendingMode = setup.baseLayerMode;
        layers[0]->m_BodyMask = human::FullBodyMask();
        if (setup.secondLayer)
        {
            // Becomes states[2], which the next line hands to the second state machine as its
            // single state.
            states.push_back(CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &trees[2], 1, 31, 32, 33, 0, true, allocator));
            stateMachines.push_back(CreateStateMachineConstant(&states[2], 1, 0, nullptr, 0, nullptr, 0, 1, allocator));
            layers.push_back(animation::CreateLayerConstant(1, 0, allocator));
            layers[1]->m_DefaultWeight = setup.secondLayerWeight;
            layers[1]->m_LayerBlendingMode = setup.secondLayerMode;
            layers[1]->m_BodyMask = setup.secondLayerBodyMask;
        }
        controller = animation::CreateControllerConstant(uint32_t(layers.size()), layers.data(), uint32_t(stateMachines.size()), stateMachines.data(),
                                                         parameters, defaults, allocator);
        // Needs the finished controller and the keys of each clip. The layout of animated values
        // that the binding uses comes out of this step.
        set = OrlimEngine::Animation::CreateAnimationSetBindings(controller, clipKeys.data(), clipCount, allocator);
        avatar = animation::CreateAvatarConstant(setup.skeleton, setup.pose, setup.pose, const_cast<human::Human*>(setup.human), nullptr, -1,
                                                 math::xform(), allocator);
        // Created last because it ties the controller, the set and the avatar together.
        binding = animation::CreateControllerBindingConstant(controller, set, set->m_DynamicValuesConstant, set->m_DynamicValuesConstant->m_Count, avatar,
                                                            allocator);
        // Float i moves by (i + 1) times the offset, so no two floats get the same shift: 0.5 adds
        // 0.5, 1.0, 1.5 and so on. Each position moves by (0.5, -0.5, 0). An offset of 0 skips
        // both loops.
        for (uint32_t i = 0; setup.defaultsOffset != 0.0f && i < binding->values->m_FloatCount; ++i)
            binding->values->m_FloatValues[i] += setup.defaultsOffset * float(i + 1);
        for (uint32_t i = 0; setup.defaultsOffset != 0.0f && i < binding->values->m_PositionCount; ++i)
            binding->values->m_PositionValues[i] += ::math::float4(setup.defaultsOffset, -setup.defaultsOffset, 0.0f, 0.0f);
    }

    // Frees in the reverse order of creation, so each record goes before the ones it was built
    // from. Instances of this asset have to be gone by then.
    ~CharacterAsset()
    {
        using namespace kinetra;
        animation::DestroyControllerBindingConstant(binding, allocator);
        animation::DestroyAvatarConstant(avatar, allocator);
        animation::DestroyAnimationSet(set, allocator);
        animation::DestroyControllerConstant(controller, allocator);
        for (animation::LayerConstant* layer : layers)
            animation::DestroyLayerConstant(layer, allocator);
        for (statemachine::StateMachineConstant* stateMachine : stateMachines)
            statemachine::DestroyStateMachineConstant(stateMachine, allocator);
        for (statemachine::StateConstant* state : states)
            statemachine::DestroyStateConstant(state, allocator);
        for (statemachine::TransitionConstant* transition : transitions)
            statemachine::DestroyTransitionConstant(transition, allocator);
        for (statemachine::ConditionConstant* condition : conditions)
            statemachine::DestroyConditionConstant(condition, allocator);
        for (animation::BlendTreeConstant* tree : trees)
            animation::DestroyBlendTreeConstant(tree, allocator);
        for (animation::ClipMuscleConstant* muscle : muscleClips)
            animation::DestroyClipMuscleConstant(muscle, allocator);
        for (animation::Clip* clip : clips)
            animation::DestroyClip(clip, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(parameters, allocator);
    }
};

// One character: its per-instance records, created in the owner's order.
struct CharacterInstance
{
    const CharacterAsset& asset;
    kinetra::memory::Allocator& allocator;
    kinetra::animation::AvatarMemory* memory = nullptr;
    kinetra::animation::AvatarInput* input = nullptr;
    kinetra::animation::AvatarWorkspace* workspace = nullptr;
    kinetra::animation::AvatarOutput* output = nullptr;
    kinetra::animation::ControllerMemory* controllerMemory = nullptr;
    kinetra::animation::AnimationSetMemory* setMemory = nullptr;
    kinetra::animation::ControllerWorkspace* controllerWorkspace = nullptr;
    // Set once a step with a nonzero delta time has run.
    bool stepped = false;

    CharacterInstance(const CharacterAsset& shared, kinetra::memory::Allocator& memoryAllocator) : asset(shared), allocator(memoryAllocator)
    {
        using namespace kinetra;
        using namespace kinetra::animation;
        // Controller memory, workspace and output values are all sized from this one layout, so an
        // m_Index taken from it fits each of them.
        const ValueArrayConstant* layout = asset.binding->valueLayout;
        memory = CreateAvatarMemory(asset.avatar, allocator);
        input = CreateAvatarInput(asset.avatar, allocator);
        workspace = CreateAvatarWorkspace(asset.avatar, allocator);
        output = CreateAvatarOutput(asset.avatar, false, allocator);
        controllerMemory = CreateControllerMemory(asset.controller, asset.avatar, asset.set, layout, true, allocator);
        memory->m_ControllerMemory.Set(controllerMemory);
        // Each layer's blending values start as a copy of the binding's values, so they hold the
        // defaults, defaultsOffset included, before a clip has been sampled.
        for (uint32_t i = 0; i < controllerMemory->m_LayerCount; ++i)
            ValueArrayCopy(asset.binding->values, controllerMemory->m_BlendingStateArray[i].m_DynamicValuesBlending.Get());
        setMemory = CreateAnimationSetMemory(asset.set, false, allocator);
        controllerWorkspace = CreateControllerWorkspace(asset.controller, asset.avatar, asset.set, layout, true, allocator);
        // The workspace and the avatar memory only link to the controller's records here. The
        // destructor frees those separately, and before the records that link to them.
        workspace->m_ControllerWorkspace = controllerWorkspace;
        output->m_MotionOutput = memory::Construct<MotionOutput>(allocator);
        output->m_DynamicValues = CreateValueArray(layout, allocator);
        // One request slot per layer, indexed like the controller's layers.
        input->m_GotoStateRequests = memory::ConstructArray<statemachine::GotoStateInfo>(allocator, asset.controller->m_LayerCount);
        // A power of two, so summed steps stay exact: 16 steps make one 2 s loop. Tests may change
        // it between steps.
        input->m_DeltaTime = 0.125f;
    }

    ~CharacterInstance()
    {
        using namespace kinetra::animation;
        DestroyControllerWorkspace(controllerWorkspace, allocator);
        DestroyAnimationSetMemory(setMemory, allocator);
        DestroyControllerMemory(controllerMemory, allocator);
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarInput(input, allocator);
        DestroyAvatarMemory(memory, allocator);
    }

    // m_Index is the slot within the array of the parameter's own type, which need not equal the
    // parameter number.
    void SetSpeed(float speed) { controllerMemory->m_Values->m_FloatValues[asset.parameters->m_ValueArray[0].m_Index] = speed; }
    // The trigger is stored among the bools. The reference lets a test both raise it and see
    // whether it is still raised after a step.
    bool& Jump() { return controllerMemory->m_Values->m_BoolValues[asset.parameters->m_ValueArray[1].m_Index]; }
    // Parameter n of the layout, by its type (stateParameters: 2 IdleSpeed, 3 Mirror, 4 Offset).
    float& FloatParameter(uint32_t n) { return controllerMemory->m_Values->m_FloatValues[asset.parameters->m_ValueArray[n].m_Index]; }
    // The accessor must match the parameter's type, as m_Index would otherwise select a slot in
    // the wrong array. Numbers from 2 up exist only with stateParameters.
    bool& BoolParameter(uint32_t n) { return controllerMemory->m_Values->m_BoolValues[asset.parameters->m_ValueArray[n].m_Index]; }

    // The state machines, the layers and the root motion of one frame.
    void Step()
    {
        using namespace kinetra::animation;
        // The first step with time passing is the controller's first evaluation.
        controllerMemory->m_FirstEval = !stepped && input->m_DeltaTime != 0.0f ? 1u : 0u;
        // Steps with delta times 0, 0.125 and 0.125 give the controller's m_FirstEval the values
        // 0, 1 and 0, because a step without time does not use up the first evaluation.
        stepped = stepped || input->m_DeltaTime != 0.0f;
        // The three calls share memory and workspace and must keep this order: the states decide
        // what plays, the layers then sample and blend it, and the root motion is worked out from
        // the result.
        EvaluateAvatarSM(asset.avatar, input, output, memory, workspace, asset.controller, asset.set);
        EvaluateAvatarLayers(asset.binding, input, output, memory, workspace, setMemory);
        EvaluateAvatarX(asset.avatar, input, output, memory, workspace);
        // The avatar's own flag is cleared after any step, even one with zero delta time, unlike
        // the controller's flag.
        memory->m_FirstEval = false;
    }

    // The animated float with this id, NaN when the layout has none.
    float Float(uint32_t id) const
    {
        const int32_t index = kinetra::FindValueIndex(asset.binding->valueLayout, id);
        // NaN compares unequal to everything, so a test that asks for a wrong id fails instead of
        // passing on a zero.
        if (index < 0)
            return std::nanf("");
        return output->m_DynamicValues->m_FloatValues[asset.binding->valueLayout->m_ValueArray[uint32_t(index)].m_Index];
    }

    // Does no check for a missing id, since each clip has a Lean key and the layout therefore
    // contains it.
    float Lean() const
    {
        const int32_t index = kinetra::FindValueIndex(asset.binding->valueLayout, asset.leanId);
        return output->m_DynamicValues->m_FloatValues[asset.binding->valueLayout->m_ValueArray[uint32_t(index)].m_Index];
    }

    ::math::float4 Position() const
    {
        const kinetra::ValueArrayConstant* layout = asset.binding->valueLayout;
        // The type is compared too, because the id names a transform and other properties of it
        // could share the id.
        for (uint32_t i = 0; i < layout->m_Count; ++i)
            if (layout->m_ValueArray[i].m_ID == kCharacterPathID && layout->m_ValueArray[i].m_Type == kinetra::kValueTypePosition)
                return output->m_DynamicValues->m_PositionValues[layout->m_ValueArray[i].m_Index];
        // A missing position reads the same as one at the origin.
        return ::math::float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
};
}
