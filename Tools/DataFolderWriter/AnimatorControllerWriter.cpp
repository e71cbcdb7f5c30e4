/*
 * Builds a controller's constant from the leaves up, from conditions and blend trees through
 * transitions, states and state machines to layers, in the controller's own allocator, and hands
 * it over with SetAsset as the last step. Three numberings have to agree along the way: a state's
 * position in its machine, a parameter's slot and a clip's place in the clip list.
 * LeadAnyStateThroughSelector edits a constant already built this way.
 */
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

using namespace kinetra;
using namespace kinetra::statemachine;

namespace
{
    // Hashes a name and records its text under the hash in the controller's table, so that the id
    // can be read back as text. Repeating a name gives the same id and entry.
    uint32_t Name(AnimatorController& controller, const std::string& text)
    {
        const uint32_t id = processCRC32(text.c_str());
        controller.GetTOS()[id] = text;
        return id;
    }

    // A state carries the id of its bare name and that of its path, "Idle" and "Base.Idle" for
    // example. The one tree goes in as an array of length 1, and a state that leads nowhere passes
    // a transition count of 0.
    StateConstant* MakeState(AnimatorController& controller, const std::string& layer, const std::string& name, TransitionConstant* const* transitions,
                             uint32_t transitionCount, animation::BlendTreeConstant* tree, memory::Allocator& allocator)
    {
        const uint32_t nameID = Name(controller, name);
        const uint32_t pathID = Name(controller, layer + "." + name);
        return CreateStateConstant(transitions, transitionCount, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, nameID, pathID, pathID, 0, true,
                                   allocator);
    }
}

void AnimatorControllerWriter::BuildController(AnimatorController& controller, const std::vector<PPtr<AnimationClip> >& clips,
                                               const AnimatorControllerShape& shape)
{
    controller.ClearAsset();
    memory::Allocator& allocator = controller.GetAllocator();
    if (shape.singleState)
    {
        StateConstant* play = MakeState(controller, "Base", "Play", nullptr, 0, animation::CreateBlendTreeConstant(0u, allocator), allocator);
        StateMachineConstant* machine = CreateStateMachineConstant(&play, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        animation::LayerConstant* layer = animation::CreateLayerConstant(0, 0, allocator);
        layer->m_Binding = Name(controller, "Base");
        layer->m_DefaultWeight = 1.0f;
        ValueArrayConstant* none = CreateValueArrayConstant(static_cast<const uint32_t*>(nullptr), 0, allocator);
        animation::ControllerConstant* constant = animation::CreateControllerConstant(1, &layer, 1, &machine, none, CreateValueArray(none, allocator), allocator);
        // An empty clip vector still gives one entry, a null reference, so clip id 0 of "Play"
        // stays in range.
        controller.GetClipList().push_back(clips.empty() ? PPtr<AnimationClip>() : clips[0]);
        controller.SetAsset(constant);
        return;
    }
    const uint32_t speed = Name(controller, "Speed");
    const uint32_t jump = Name(controller, "Jump");

    // This order fixes the slots: Speed 0, Jump 1, the bools from 2 and the ints after them. With
    // extraBools = 3, "Count0" sits in slot 5.
    std::vector<uint32_t> types = {kValueTypeFloat, kValueTypeTrigger};
    for (unsigned i = 0; i < shape.extraBools; ++i)
        types.push_back(kValueTypeBool);
    for (unsigned i = 0; i < shape.extraInts; ++i)
        types.push_back(kValueTypeInt);
    ValueArrayConstant* parameters = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
    parameters->m_ValueArray[0].m_ID = speed;
    parameters->m_ValueArray[1].m_ID = jump;
    for (unsigned i = 0; i < shape.extraBools; ++i)
        parameters->m_ValueArray[2 + i].m_ID = Name(controller, "Flag" + std::to_string(i));
    ValueArray* defaults = CreateValueArray(parameters, allocator);
    // Bool and int defaults live in separate arrays, so m_Index, not the slot, finds the entry.
    // Flag0 starts true, Flag1 false.
    for (unsigned i = 0; i < shape.extraBools; ++i)
        defaults->m_BoolValues[parameters->m_ValueArray[2 + i].m_Index] = i % 2 == 0;
    for (unsigned i = 0; i < shape.extraInts; ++i)
    {
        ValueConstant& value = parameters->m_ValueArray[2 + shape.extraBools + i];
        value.m_ID = Name(controller, "Count" + std::to_string(i));
        defaults->m_IntValues[value.m_Index] = int32_t(i);
    }

    // Leaf clip ids number the clip list in leaf order.
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    // Node 0 is the root, and its children 1 and 2 are positions in this array; the two leaves
    // carry clip ids 0 and 1.
    animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(speed, 2, children, thresholds, allocator),
                                                 animation::CreateBlendTreeNodeConstant(0u, 1.0f, false, 0.0f, allocator),
                                                 animation::CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator)};
    animation::BlendTreeConstant* idleTree = animation::CreateBlendTreeConstant(nodes, 3, allocator);

    // The two Speed limits leave a gap: at 0.3 neither condition holds, so a speed resting there
    // starts no transition.
    ConditionConstant* faster = CreateConditionConstant(kConditionModeGreater, speed, 0.5f, allocator);
    ConditionConstant* slower = CreateConditionConstant(kConditionModeLess, speed, 0.25f, allocator);
    ConditionConstant* jumped = CreateConditionConstant(kConditionModeIf, jump, 0.0f, allocator);
    const uint32_t runState = 1;
    TransitionConstant* toRun = CreateTransitionConstant(&faster, 1, runState, 0.25f, 0.0f, 0.9f, false, false, kInterruptionSourceNone, true, false,
                                                         Name(controller, "Base.Idle -> Base.Run"), 0, 0, allocator);
    TransitionConstant* anyToRun = CreateTransitionConstant(&jumped, 1, runState, 0.1f, 0.0f, 0.9f, false, false, kInterruptionSourceNone, true, false,
                                                            Name(controller, "AnyState -> Base.Run"), 0, 0, allocator);

    std::vector<StateConstant*> states;
    states.push_back(MakeState(controller, "Base", "Idle", &toRun, 1, idleTree, allocator));
    uint32_t clipID = 2;
    // Targets are indices into 'states', where 2 is Chain0, pushed right after Run. Without a
    // chain there is no such state, and Run gets a null pointer with count 0.
    TransitionConstant* runOn = shape.chainStates > 0
                                    ? CreateTransitionConstant(&slower, 1, 2, 0.1f, 0.0f, 0.9f, false, false, 0, true, false, 0, 0, 0, allocator)
                                    : nullptr;
    states.push_back(MakeState(controller, "Base", "Run", &runOn, runOn != nullptr ? 1 : 0, animation::CreateBlendTreeConstant(clipID++, allocator),
                               allocator));
    for (unsigned i = 0; i < shape.chainStates; ++i)
    {
        const bool last = i + 1 == shape.chainStates;
        // The state is not pushed yet, so states.size() is its own index and size + 1 the state
        // after it: for Chain0 the size is 2 and the target 3. The last state has no successor and
        // so no transition.
        TransitionConstant* next =
            last ? nullptr : CreateTransitionConstant(&slower, 1, uint32_t(states.size() + 1), 0.1f, 0.0f, 0.9f, false, false, 0, true, false, 0, 0, 0, allocator);
        states.push_back(MakeState(controller, "Base", "Chain" + std::to_string(i), &next, last ? 0 : 1,
                                   animation::CreateBlendTreeConstant(clipID++, allocator), allocator));
    }
    StateMachineConstant* baseMachine =
        CreateStateMachineConstant(states.data(), uint32_t(states.size()), 0, &anyToRun, 1, nullptr, 0, 1, allocator);
    // Wave takes the id after the chain's: 3 with no chain states, 5 with two.
    StateConstant* wave = MakeState(controller, "Upper", "Wave", nullptr, 0, animation::CreateBlendTreeConstant(clipID++, allocator), allocator);
    StateMachineConstant* upperMachine = CreateStateMachineConstant(&wave, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);

    animation::LayerConstant* layers[] = {animation::CreateLayerConstant(0, 0, allocator), animation::CreateLayerConstant(1, 0, allocator)};
    layers[0]->m_Binding = Name(controller, "Base");
    layers[0]->m_DefaultWeight = 1.0f;
    layers[1]->m_Binding = Name(controller, "Upper");
    layers[1]->m_DefaultWeight = 0.5f;
    skeleton::SkeletonMask* mask = memory::Construct<skeleton::SkeletonMask>(allocator);
    skeleton::SkeletonMaskElement* element = memory::Construct<skeleton::SkeletonMaskElement>(allocator);
    element->m_PathHash = Name(controller, "Hips");
    element->m_Weight = 1.0f;
    mask->m_Count = 1;
    mask->m_Data.Set(element);
    layers[1]->m_SkeletonMask.Set(mask);
    // The order has to match the machine indices 0 and 1 given to the layers above.
    StateMachineConstant* machines[] = {baseMachine, upperMachine};
    animation::ControllerConstant* constant = animation::CreateControllerConstant(2, layers, 2, machines, parameters, defaults, allocator);

    AnimationClipVector& list = controller.GetClipList();
    const PPtr<AnimationClip> none;
    // A missing clip becomes a null reference instead of shortening the list, so the ids stay
    // aligned. With two clips and no chain the list is clip 0, clip 1, null, null.
    auto clip = [&](size_t i) { return i < clips.size() ? clips[i] : none; };
    list.push_back(clip(0));
    list.push_back(clip(1));
    list.push_back(clip(2));
    // Each chain state has a clip id of its own though all play clip 2, so each needs an entry;
    // otherwise clip 3 would not land where Wave's id points.
    for (unsigned i = 0; i < shape.chainStates; ++i)
        list.push_back(clip(2));
    list.push_back(clip(3));
    controller.SetAsset(constant);
}

AnimatorController& AnimatorControllerWriter::AddController(const std::string& name, const std::vector<PPtr<AnimationClip> >& clips,
                                                            const AnimatorControllerShape& shape)
{
    AnimatorController* controller = static_cast<AnimatorController*>(m_Writer.Create(AnimatorController::GetClassIDStatic()));
    controller->SetName(name.c_str());
    BuildController(*controller, clips, shape);
    m_Writer.AddSharedAsset(m_SceneIndex, *controller);
    return *controller;
}

// Needs a controller whose constant is set and whose machine 0 has an any-state transition, which
// a singleState controller lacks. That transition keeps its conditions and timing, since only its
// destination changes.
void AnimatorControllerWriter::LeadAnyStateThroughSelector(AnimatorController& controller, uint32_t pathID, bool entry)
{
    using namespace kinetra::statemachine;
    kinetra::memory::ChainedAllocator& allocator = controller.GetAllocator();
    StateMachineConstant& machine = *controller.GetAsset()->m_StateMachineArray[0];
    // With no conditions the selector passes straight on to state 1, which is Run.
    SelectorTransitionConstant* toSecond = CreateSelectorTransitionConstant(nullptr, 0, 1, allocator);
    OffsetPtr<SelectorStateConstant>* selectors = kinetra::memory::ConstructArray<OffsetPtr<SelectorStateConstant> >(allocator, 1);
    selectors[0].Set(CreateSelectorStateConstant(&toSecond, 1, pathID, entry, allocator));
    machine.m_SelectorStateConstantCount = 1;
    machine.m_SelectorStateConstantArray.Set(selectors);
    // The bare encoding value stands for selector 0, the only one the machine now has, and
    // replaces the direct index of Run.
    machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding;
}
