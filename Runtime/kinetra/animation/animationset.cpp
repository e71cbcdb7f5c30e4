#include "Runtime/kinetra/animation/animationset.h"

#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // A layer plays up to two states at once during a transition, so twice the widest tree.
    uint32_t ComputeMaxBlendState(const ControllerConstant* controller)
    {
        uint32_t widest = 0;
        for (uint32_t i = 0; controller != nullptr && i < controller->m_LayerCount; ++i)
        {
            const LayerConstant* layer = controller->m_LayerArray[i].Get();
            if (layer == nullptr || layer->m_StateMachineIndex >= controller->m_StateMachineCount)
                continue;
            const statemachine::StateMachineConstant* stateMachine = controller->m_StateMachineArray[layer->m_StateMachineIndex].Get();
            for (uint32_t s = 0; stateMachine != nullptr && s < stateMachine->m_StateConstantCount; ++s)
            {
                const statemachine::StateConstant* state = stateMachine->m_StateConstantArray[s].Get();
                for (uint32_t t = 0; state != nullptr && t < state->m_BlendTreeConstantCount; ++t)
                {
                    const BlendTreeConstant* tree = state->m_BlendTreeConstantArray[t].Get();
                    const uint32_t count = tree != nullptr ? GetMaxBlendCount(*tree) : 0;
                    widest = count > widest ? count : widest;
                }
            }
        }
        return widest == 0 ? 2 : 2 * widest;
    }

    void DestroyBindings(ClipBindings& bindings, memory::Allocator& allocator)
    {
        memory::Release(allocator, bindings.m_PositionIndex);
        memory::Release(allocator, bindings.m_QuaternionIndex);
        memory::Release(allocator, bindings.m_ScaleIndex);
        memory::Release(allocator, bindings.m_FloatIndex);
        memory::Release(allocator, bindings.m_IntIndex);
        bindings = ClipBindings();
    }
}

AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = memory::Construct<AnimationSet>(allocator);
    if (set == nullptr)
        return nullptr;
    set->m_MaxBlendState = ComputeMaxBlendState(controller);

    set->m_ClipArray = memory::ConstructArray<AnimationSetClip>(allocator, clipCount);
    set->m_ClipCount = set->m_ClipArray != nullptr ? clipCount : 0;

    const ValueArrayConstant* parameters = controller != nullptr ? controller->m_Values.Get() : nullptr;
    const uint32_t parameterCount = parameters != nullptr ? parameters->m_Count : 0;
    set->m_ParameterCurveIndex = memory::ConstructArray<int32_t>(allocator, parameterCount);
    set->m_ParameterCount = set->m_ParameterCurveIndex != nullptr ? parameterCount : 0;
    for (uint32_t i = 0; i < set->m_ParameterCount; ++i)
        set->m_ParameterCurveIndex[i] = -1;

    const uint32_t layerCount = controller != nullptr ? controller->m_LayerCount : 0;
    set->m_LayerMaskArray = memory::ConstructArray<ValueArrayMask*>(allocator, layerCount);
    set->m_LayerCount = set->m_LayerMaskArray != nullptr ? layerCount : 0;
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        set->m_LayerMaskArray[i] = nullptr;
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        DestroyValueArrayMask(set->m_LayerMaskArray[i], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        DestroyBindings(set->m_ClipArray[i].m_Bindings, allocator);
    memory::Release(allocator, set->m_ClipArray);
    memory::Release(allocator, set->m_ParameterCurveIndex);
    memory::Release(allocator, set->m_LayerMaskArray);
    DestroyValueArrayConstant(set->m_DynamicValuesConstant, allocator);
    memory::Release(allocator, set);
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet* set, bool useBoundCurveCount, memory::Allocator& allocator)
{
    AnimationSetMemory* memory = memory::Construct<AnimationSetMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_ClipMemory = memory::ConstructArray<ClipMemory*>(allocator, set->m_ClipCount);
    memory->m_ClipCount = memory->m_ClipMemory != nullptr ? set->m_ClipCount : 0;

    int32_t largest = 0;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
    {
        const AnimationSetClip& entry = set->m_ClipArray[i];
        memory->m_ClipMemory[i] = nullptr;
        if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull())
            continue;
        const int32_t count = useBoundCurveCount ? entry.m_BoundCurveCount : int32_t(GetClipCurveCount(*entry.m_Clip));
        memory->m_ClipMemory[i] = CreateClipMemory(entry.m_Clip->m_Clip.Get(), count, allocator);
        largest = count > largest ? count : largest;
    }
    memory->m_ClipOutput = CreateClipOutput(largest, allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemory[i], allocator);
    memory::Release(allocator, memory->m_ClipMemory);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    memory::Release(allocator, memory);
}
}
}
