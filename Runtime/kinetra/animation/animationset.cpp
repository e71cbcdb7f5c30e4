/*
 * Builds and tears down an animation set, the per-controller tables for clips, parameters and
 * layers, and the separate memory used to evaluate its clips. CreateAnimationSet sizes the tables
 * from the controller but leaves the clip entries and layer masks to be filled afterwards. Once an
 * entry has its clip and float indices, CompleteClipBinding derives the float runs and root motion
 * values from them. CreateAnimationSetMemory reads the clip entries, so it must come after they
 * are filled. Each destroy function needs the allocator that was used for creation.
 */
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
            // A layer without a valid state machine adds nothing to the maximum, and the index
            // test keeps the array lookup below in range.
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
        // With no controller or no blending tree the result is still 2, one slot for each of the
        // two states. A widest tree of 3 clips gives 6.
        return widest == 0 ? 2 : 2 * widest;
    }

    void DestroyBindings(ClipBindings& bindings, memory::Allocator& allocator)
    {
        memory::Release(allocator, bindings.m_PositionIndex);
        memory::Release(allocator, bindings.m_QuaternionIndex);
        memory::Release(allocator, bindings.m_ScaleIndex);
        memory::Release(allocator, bindings.m_FloatIndex);
        memory::Release(allocator, bindings.m_IntIndex);
        memory::Release(allocator, bindings.m_FloatRuns);
        // Clears the released pointers, so the entry no longer refers to freed arrays.
        bindings = ClipBindings();
    }
}

// Groups neighbouring floats whose curve indices also rise by one, so a run can be handled as a
// block. Indices {4, 5, -1, 6, 9} give {0, 2, 4}, {3, 1, 6} and {4, 1, 9}, then the end marker {5,
// 0, -1}. Each run holds the first float, the length and the first curve index.
void BuildFloatRuns(ClipBindings& bindings, uint32_t floatCount, memory::Allocator& allocator)
{
    // Allows a rebuild without leaking the earlier runs. The pointer is cleared at once because
    // the early returns below would otherwise leave it dangling.
    memory::Release(allocator, bindings.m_FloatRuns);
    bindings.m_FloatRuns = nullptr;
    const int16_t* indices = bindings.m_FloatIndex;
    if (indices == nullptr)
        return;
    // The test against -1 matters: without it, an index of 0 after an unbound entry would pass as
    // 0 == -1 + 1 and extend a run that does not exist.
    auto continues = [indices](uint32_t i) { return i > 0 && indices[i - 1] != -1 && indices[i] == indices[i - 1] + 1; };
    uint32_t runCount = 0;
    // Counts run starts with the same test the fill loop uses, so the array fits exactly, with one
    // extra element for the end marker.
    for (uint32_t i = 0; i < floatCount; ++i)
        runCount += indices[i] != -1 && !continues(i) ? 1 : 0;
    CurveRun* runs = memory::ConstructArray<CurveRun>(allocator, runCount + 1);
    if (runs == nullptr)
        return;
    uint32_t n = 0;
    for (uint32_t i = 0; i < floatCount; ++i)
    {
        if (indices[i] == -1)
            continue;
        // True only if the previous entry was bound, so a run has already been opened and n is at
        // least 1.
        if (continues(i))
            ++runs[n - 1].m_Count;
        else
            runs[n++] = CurveRun{i, 1, indices[i]};
    }
    // A count of zero marks the end, so the number of runs need not be stored. It is written even
    // when nothing is bound.
    runs[n] = CurveRun{floatCount, 0, -1};
    bindings.m_FloatRuns = runs;
}

void CompleteClipBinding(AnimationSetClip& entry, uint32_t floatCount, memory::Allocator& allocator)
{
    // Needs m_FloatIndex to be filled already, with at least floatCount entries.
    BuildFloatRuns(entry.m_Bindings, floatCount, allocator);
    entry.m_MotionKnown = entry.m_Clip != nullptr && HasMotionCurves(*entry.m_Clip);
    // Without motion curves the start and stop values are left untouched, so check m_MotionKnown
    // before relying on them.
    if (entry.m_MotionKnown)
    {
        entry.m_MotionStartX = GetMotionStartX(*entry.m_Clip);
        entry.m_MotionStopX = GetMotionStopX(*entry.m_Clip);
    }
}

AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount, memory::Allocator& allocator)
{
    AnimationSet* set = memory::Construct<AnimationSet>(allocator);
    if (set == nullptr)
        return nullptr;
    set->m_MaxBlendState = ComputeMaxBlendState(controller);

    set->m_ClipArray = memory::ConstructArray<AnimationSetClip>(allocator, clipCount);
    // A failed allocation gives a count of zero, so loops over the set skip the missing array. The
    // other two tables follow the same rule.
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
    // Until a mask is assigned, a slot holds null rather than an undefined pointer that
    // DestroyAnimationSet would pass on.
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        set->m_LayerMaskArray[i] = nullptr;
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    // What the elements own goes first, since the arrays holding those pointers are released
    // afterwards. The clips themselves are not released here.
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

// The set must not be null. Slots in the clip memory array match the set's clip entries by index.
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
        // An entry without clip data keeps its null slot, so later clips do not shift.
        if (entry.m_Clip == nullptr || entry.m_Clip->m_Clip.IsNull())
            continue;
        // The bound count is read from the entry, so it must be set before this call when
        // useBoundCurveCount is true.
        const int32_t count = useBoundCurveCount ? entry.m_BoundCurveCount : int32_t(GetClipCurveCount(*entry.m_Clip));
        memory->m_ClipMemory[i] = CreateClipMemory(entry.m_Clip->m_Clip.Get(), count, allocator);
        largest = count > largest ? count : largest;
    }
    // One output buffer serves all clips, so it takes the largest count: clips with 12, 40 and 7
    // curves give 40.
    memory->m_ClipOutput = CreateClipOutput(largest, allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Uses the count stored at creation, which is zero if the pointer array could not be
    // allocated.
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemory[i], allocator);
    memory::Release(allocator, memory->m_ClipMemory);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    memory::Release(allocator, memory);
}
}
}
