/*
 * Sets up by hand the blocks the animation core works on, steps them through a fixed number of
 * frames and flattens what comes out into one vector. Each frame writes the parameters, runs the
 * state machine, runs the layers and then appends its results. The working blocks share one
 * temporary allocator and are destroyed before the return, while the controller and the animation
 * set are only read and stay the caller's.
 */
#pragma once

// A controller evaluated through the animation core frame by frame, as an Animator
// without an avatar would: "Speed" rises by 0.1 a frame, "Jump" fires at frame 8
// (parameters a controller lacks are left alone). The result lists each frame's
// animated floats, the x and y of its positions, and layer 0's current state.

#include <vector>
#include "Runtime/Animation/ControllerBindingConstant.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

// Frames follow each other without separators. A layout of 2 floats and 1 position, with a state
// machine, gives 2 + 2 + 1 = 5 values a frame, or 60 for 12 frames. The set's
// m_DynamicValuesConstant must not be null.
inline std::vector<float> EvaluateControllerFrames(const kinetra::animation::ControllerConstant& controller, const kinetra::animation::AnimationSet& set,
                                                   int frames = 12)
{
    using namespace kinetra;
    using namespace kinetra::animation;
    memory::KinetraAllocator allocator(kMemTempAlloc);
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    const ValueArrayConstant* layout = set.m_DynamicValuesConstant;
    ControllerBindingConstant* binding = CreateControllerBindingConstant(&controller, &set, layout, layout->m_Count, avatar, allocator);
    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    AvatarInput* input = CreateAvatarInput(avatar, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, false, allocator);
    ControllerMemory* controllerMemory = CreateControllerMemory(&controller, avatar, &set, layout, true, allocator);
    // The evaluation calls below take no controller memory or controller workspace of their own,
    // so both are attached to the avatar's blocks.
    memory->m_ControllerMemory.Set(controllerMemory);
    // Starts each layer's blending from the binding's values.
    for (uint32_t i = 0; i < controllerMemory->m_LayerCount; ++i)
        ValueArrayCopy(binding->values, controllerMemory->m_BlendingStateArray[i].m_DynamicValuesBlending.Get());
    AnimationSetMemory* setMemory = CreateAnimationSetMemory(&set, false, allocator);
    ControllerWorkspace* controllerWorkspace = CreateControllerWorkspace(&controller, avatar, &set, layout, true, allocator);
    workspace->m_ControllerWorkspace = controllerWorkspace;
    output->m_MotionOutput = memory::Construct<MotionOutput>(allocator);
    output->m_DynamicValues = CreateValueArray(layout, allocator);
    input->m_GotoStateRequests = memory::ConstructArray<statemachine::GotoStateInfo>(allocator, controller.m_LayerCount);
    // A fixed step keeps results repeatable: 12 frames cover 1.2 seconds.
    input->m_DeltaTime = 0.1f;

    const ValueArrayConstant& parameters = *controller.m_Values;
    // Parameters are found by the CRC32 of their name, and a negative index means the controller
    // has none.
    const int32_t speed = FindValueIndex(&parameters, processCRC32("Speed"));
    const int32_t jump = FindValueIndex(&parameters, processCRC32("Jump"));
    std::vector<float> values;
    // m_Index counts within the array of the value's own type, so the type is checked before it is
    // used. A "Speed" that isn't a float is left alone.
    for (int frame = 0; frame < frames; ++frame)
    {
        // Speed rises through the blend tree and past the run threshold; Jump fires once.
        if (speed >= 0 && parameters.m_ValueArray[uint32_t(speed)].m_Type == kValueTypeFloat)
            controllerMemory->m_Values->m_FloatValues[parameters.m_ValueArray[uint32_t(speed)].m_Index] = 0.1f * float(frame);
        // Triggers live in the bool array. This one is raised once and not lowered here.
        if (frame == 8 && jump >= 0 && parameters.m_ValueArray[uint32_t(jump)].m_Type == kValueTypeTrigger)
            controllerMemory->m_Values->m_BoolValues[parameters.m_ValueArray[uint32_t(jump)].m_Index] = true;
        // Set on frame 0 only, so later frames carry on from the state already reached.
        controllerMemory->m_FirstEval = frame == 0 ? 1u : 0u;
        EvaluateAvatarSM(avatar, input, output, memory, workspace, &controller, &set);
        EvaluateAvatarLayers(binding, input, output, memory, workspace, setMemory);
        memory->m_FirstEval = false;
        for (uint32_t i = 0; i < output->m_DynamicValues->m_FloatCount; ++i)
            values.push_back(output->m_DynamicValues->m_FloatValues[i]);
        for (uint32_t i = 0; i < output->m_DynamicValues->m_PositionCount; ++i)
            values.insert(values.end(), {output->m_DynamicValues->m_PositionValues[i].x, output->m_DynamicValues->m_PositionValues[i].y});
        // A controller without state machines adds no state index, which makes its frames one
        // value shorter.
        if (controllerMemory->m_StateMachineCount > 0)
            values.push_back(float(controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex));
    }

    // Destroyed in the reverse order of creation, so the avatar that the others were built from
    // goes last.
    DestroyControllerWorkspace(controllerWorkspace, allocator);
    DestroyAnimationSetMemory(setMemory, allocator);
    DestroyControllerMemory(controllerMemory, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyControllerBindingConstant(binding, allocator);
    DestroyAvatarConstant(avatar, allocator);
    return values;
}
