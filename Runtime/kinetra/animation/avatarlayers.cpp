/*
 * Runs a character's state machines and turns the states they choose into blended values, root
 * motion and human poses. EvaluateAvatarSM goes first and leaves a current node, a next node and a
 * blend factor per machine in the workspace. EvaluateAvatarLayers then takes the layers from the
 * bottom up: each samples its clips into slots, blends the slots, stores the result for later
 * frames and is added to the output. Masks record which values were written, by slot, by layer and
 * for the frame, and what is left over gets its default. Slots, masks and the layer state are
 * shared scratch, so the order of these steps matters.
 */
#include "Runtime/kinetra/animation/avatarevaluation.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include "Runtime/kinetra/animation/controllerbindingconstant.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/flaglanes.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Runtime/Utilities/Prefetch.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // How far a weight may lie from 1 and still be taken as full. It absorbs rounding only:
    // 0.9999999 passes, 0.9999 does not and goes through the blend.
    const float kFullWeightTolerance = 1e-6f;

    // A NaN weight fails the comparison and so takes the general blending path.
    bool IsFullWeight(float weight) { return std::fabs(weight - 1.0f) <= kFullWeightTolerance; }

    // A whole motion record, sixteen bytes at a time and every row written out: a plain assignment becomes a
    // string move whose start-up costs more than the copy, and a loop pays a count and a branch per row.
    static_assert(sizeof(MotionOutput) % 16 == 0 && alignof(MotionOutput) == 16, "motion records copy as whole float4 rows");
    // Expands to one aligned load and store per row. Row k covers floats 4k to 4k + 3, so row 2
    // moves floats 8 to 11. Both pointers must be 16-byte aligned, which the record's own
    // alignment provides.
    template<size_t... kRows>
    inline void CopyRows(float* to, const float* from, std::index_sequence<kRows...>)
    {
        (_mm_store_ps(to + 4 * kRows, _mm_load_ps(from + 4 * kRows)), ...);
    }
    // Copies the entire record. MotionOutputCopy, used in BlendingStateCopy, is by contrast told
    // which kinds of motion and which body parts to take.
    void CopyMotion(MotionOutput* out, const MotionOutput* in)
    {
        CopyRows(reinterpret_cast<float*>(out), reinterpret_cast<const float*>(in), std::make_index_sequence<sizeof(MotionOutput) / 16>());
    }
    // One record into two, each row read once.
    template<size_t... kRows>
    inline void CopyRowsTwice(float* to, float* also, const float* from, std::index_sequence<kRows...>)
    {
        (
            [&] {
                // The row stays in a register between the two stores. Both targets must be 16-byte
                // aligned, like the source.
                const __m128 row = _mm_load_ps(from + 4 * kRows);
                _mm_store_ps(to + 4 * kRows, row);
                _mm_store_ps(also + 4 * kRows, row);
            }(),
            ...);
    }
    void CopyMotionTwice(MotionOutput* out, MotionOutput* also, const MotionOutput* in)
    {
        CopyRowsTwice(reinterpret_cast<float*>(out), reinterpret_cast<float*>(also), reinterpret_cast<const float*>(in),
                      std::make_index_sequence<sizeof(MotionOutput) / 16>());
    }

    // In line: every layer and slot asks, and the answer is two loads.
    inline bool GenericRootMotion(const AvatarConstant* avatar, const AnimationSet* set)
    {
        // Humanoid motion is evaluated from muscle clips and is no concern of this test, so
        // callers that accept either kind ask for a humanoid separately. No avatar means no
        // motion.
        if (avatar == nullptr || avatar->IsHuman())
            return false;
        // A root node on the avatar is enough. Without one the set's motion curves decide, and a
        // null set has none.
        return avatar->m_RootMotionBoneIndex != -1 || (set != nullptr && set->m_HasMotionCurves);
    }

    // Stricter than GenericRootMotion: a character moved by curves alone gives false, and
    // ComputeRootMotion is then not run for it. The avatar must not be null.
    bool HasRootMotionNode(const AvatarConstant* avatar) { return avatar->m_RootMotionBoneIndex != -1 && !avatar->m_RootMotionSkeleton.IsNull(); }

    ControllerMemory* GetControllerMemory(AvatarMemory* memory) { return memory->m_ControllerMemory.Get(); }

    // The values slot n samples into: layer 0's first slot is the output itself.
    ValueArray* SlotValues(ControllerWorkspace* controller, AvatarOutput* output, uint32_t n)
    {
        // Later layers pass a null output, which sends their slot 0 to the workspace. Sampled into
        // the output it would overwrite what the layers below had put there.
        return output != nullptr && n == 0 ? output->m_DynamicValues : controller->m_BlendSlots->m_DynamicValuesBlending[n];
    }

    // In line: most parts are a handful of values, less than the call costs.
    template<class T>
    inline __attribute__((always_inline)) void SelectPart(uint32_t count, const OffsetPtr<T>& resultParts, const OffsetPtr<T>& defaultParts, const OffsetPtr<bool>& maskParts, OffsetPtr<T>& out)
    {
        const T* result = resultParts.Get();
        const T* defaults = defaultParts.Get();
        const bool* mask = maskParts.Get();
        T* stored = out.Get();
        // The index carries over between the loops: of 7 floats the four-wide loop takes 0 to 3
        // and the last loop 4 to 6. For other types it is still 0 there, and the last loop does
        // the whole part.
        uint32_t i = 0;
        // A layer that wrote the whole part, as most do, leaves its result to copy.
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, math::float4>)
            if (AllFlagsSet(mask, count))
            {
                // Float4 values are copied as plain floats, so 3 quaternions are 12 floats.
                // Integers do not take this path.
                CopyFloats(reinterpret_cast<float*>(stored), reinterpret_cast<const float*>(result), count * uint32_t(sizeof(T) / sizeof(float)));
                return;
            }
        // Four flags become four lane masks that pick result or default without a branch. The
        // count is rounded down to a multiple of 4, 10 to 8, to keep the loads inside the part.
        if constexpr (std::is_same_v<T, float>)
            for (const uint32_t whole = count & ~3u; i < whole; i += 4)
                _mm_storeu_ps(stored + i, SelectLanes(FlagLanes(mask + i), _mm_loadu_ps(result + i), _mm_loadu_ps(defaults + i)));
        for (; i < count; ++i)
            stored[i] = mask[i] ? result[i] : defaults[i];
    }

    // What the layer wrote, and the defaults everywhere else, in one pass.
    void StoreLayerResult(const ValueArray* defaults, const ValueArray* result, const ValueArrayMask* mask, ValueArray* stored)
    {
        // The counts are those of stored, yet they index the result, the defaults and the mask as
        // well, so all four need the same layout.
        if (stored->m_PositionCount != 0)
            SelectPart(stored->m_PositionCount, result->m_PositionValues, defaults->m_PositionValues, mask->m_PositionValues, stored->m_PositionValues);
        if (stored->m_QuaternionCount != 0)
            SelectPart(stored->m_QuaternionCount, result->m_QuaternionValues, defaults->m_QuaternionValues, mask->m_QuaternionValues,
                       stored->m_QuaternionValues);
        if (stored->m_ScaleCount != 0)
            SelectPart(stored->m_ScaleCount, result->m_ScaleValues, defaults->m_ScaleValues, mask->m_ScaleValues, stored->m_ScaleValues);
        if (stored->m_FloatCount != 0)
            SelectPart(stored->m_FloatCount, result->m_FloatValues, defaults->m_FloatValues, mask->m_FloatValues, stored->m_FloatValues);
        if (stored->m_IntCount != 0)
            SelectPart(stored->m_IntCount, result->m_IntValues, defaults->m_IntValues, mask->m_IntValues, stored->m_IntValues);
    }

    // Writes the report of one slot at the frame's running slot index, which the caller advances
    // afterwards. Times are clip times, and the weight is the slot's share of its layer.
    void RecordSlotInfo(ControllerWorkspace* controller, const AnimationSetClip& entry, uint32_t layerIndex, float weight, const ClipMuscleConstant* clip,
                        const statemachine::BlendNode& node, float clipTime, float previousClipTime, float cycleOffset, float timeScale,
                        const statemachine::StateMachineMemory* stateMemory, uint32_t firstEval)
    {
        // When the records are full, just the report is dropped; the slot still takes part in the
        // blend.
        if (controller->m_SlotCount >= controller->m_SlotInfoCount)
            return;
        SlotInfo& info = controller->m_SlotInfos[controller->m_SlotCount];
        info.m_ClipIndex = entry.m_ClipIndex;
        info.m_LayerIndex = int32_t(layerIndex);
        info.m_Weight = weight;
        info.m_PreviousTime = previousClipTime;
        info.m_Time = clipTime;
        // The leaf's time scale times the state's speed parameter: 2 and 0.5 report a speed of 1.
        info.m_Speed = timeScale * node.m_SpeedParamValue;
        info.m_StateFullPathID = node.m_FullPathID;
        info.m_FirstEval = firstEval == 1;
        // Entering takes precedence, so a message with both bits set is handled as an entry. A
        // state entered at a clip time of 0.3 keeps its previous time, since only the two exact
        // boundary values change it.
        if ((node.m_Message & statemachine::kOnStateEnter) != 0)
        {
            // On entry the event range must include a clip time of exactly 0 or 1.
            if (info.m_Time == 0.0f)
                info.m_PreviousTime = math::floatFromBits(0xb58637bdu);
            else if (info.m_Time == 1.0f)
                info.m_PreviousTime = math::floatFromBits(0x3f800008u);
        }
        else if ((node.m_Message & statemachine::kOnStateExit) != 0 && clip->m_LoopTime && stateMemory != nullptr)
        {
            // A leaving looped state reports up to the end of its transition, in the state's normalised time.
            const float duration = stateMemory->m_TransitionDuration;
            // A fixed transition is divided by the state's duration to normalise it: 0.5 in a
            // state lasting 2 gives a span of 0.25. A state duration that is zero, negative or not
            // finite gives 0 instead. Other transitions are normalised already.
            const float stateDuration = stateMemory->m_CurrentStateDuration;
            const float span = stateMemory->m_FixedTransition ? (stateDuration > 0.0f && std::isfinite(stateDuration) ? duration / stateDuration : 0.0f)
                                                              : duration;
            // A transition that starts at 0.75 with a span of 0.25 ends at normalised time 1. The
            // same offset and scale as for the slot's own times turn that into clip time.
            const float end = ComputeClipTimeAt(*clip, cycleOffset, timeScale, stateMemory->m_TransitionStartTime + span).time;
            // An end outside the clip's range is not reported, and the sampled time stays.
            if (end >= clip->m_StartTime && end <= clip->m_StopTime)
                info.m_Time = end;
            // Once the loop has wrapped, the end can lie before the previous time. The previous
            // time is then brought down to it, so the range does not start after the transition's
            // end.
            if (end < info.m_PreviousTime)
                info.m_PreviousTime = end;
        }
    }

    // A character's records lie far from the previous character's: their lines are all asked for before
    // the state machines run, so that the misses overlap one another and the state machines' work.
    void PrefetchCharacterRecords(const ControllerMemory* controllerMemory, const ControllerWorkspace* controller, const AvatarOutput* output)
    {
        // These are hints and change no result. Both counts bound the loop because it indexes
        // arrays of the memory and of the workspace.
        for (uint32_t i = 0; i < controller->m_StateMachineCount && i < controllerMemory->m_StateMachineCount; ++i)
        {
            PrefetchBytes(controllerMemory->m_StateMachineMemory[i].Get(), sizeof(statemachine::StateMachineMemory));
            PrefetchBytes(controller->m_StateMachineOutput[i], sizeof(statemachine::StateMachineOutput));
            PrefetchBytes(controller->m_StateMachineWorkspace[i], sizeof(statemachine::StateMachineWorkspace));
        }
        // Value arrays and masks get their layout at run time, so sizeof cannot tell their size
        // and the workspace carries it.
        const size_t valueBytes = controller->m_ValueArrayBytes;
        const size_t maskBytes = controller->m_ValueMaskBytes;
        PrefetchBytes(controller->m_StateMask, maskBytes);
        PrefetchBytes(controller->m_LayerMask, maskBytes);
        PrefetchBytes(controller->m_DefaultsMask, maskBytes);
        PrefetchBytes(controller->m_LayerBlendingState.m_DynamicValuesBlending.Get(), valueBytes);
        PrefetchBytes(controller->m_LayerBlendingState.m_MotionBlending.Get(), sizeof(MotionOutput));
        // All slots are asked for, as the number this frame fills is not known before the state
        // machines have run. Human poses are not asked for here.
        if (const BlendSlots* slots = controller->m_BlendSlots)
            for (uint32_t n = 0; n < slots->m_Size; ++n)
            {
                PrefetchBytes(slots->m_DynamicValuesBlending[n], valueBytes);
                if (slots->m_MotionBlending != nullptr)
                    PrefetchBytes(slots->m_MotionBlending[n], sizeof(MotionOutput));
            }
        // The stored results are read by states that keep unwritten values and written at the end
        // of each layer's blend.
        for (uint32_t i = 0; i < controllerMemory->m_LayerCount; ++i)
        {
            const BlendingState& stored = controllerMemory->m_BlendingStateArray[i];
            PrefetchBytes(stored.m_DynamicValuesBlending.Get(), valueBytes);
            PrefetchBytes(stored.m_DynamicValuesBlendingMask.Get(), maskBytes);
            PrefetchBytes(stored.m_MotionBlending.Get(), sizeof(MotionOutput));
        }
        if (output != nullptr)
        {
            PrefetchBytes(output->m_DynamicValues, valueBytes);
            PrefetchBytes(output->m_MotionOutput, sizeof(MotionOutput));
        }
    }

    // The reference of an additive humanoid slot is the clip's first frame, in motion space.
    void MakeHumanPoseAdditive(const ClipMuscleConstant* clip, const MotionOutput* motion, human::HumanPose* pose, human::HumanPose* reference)
    {
        // The reference comes from the clip's stored deltas, so the clip needs no second sampling.
        GetHumanPose(*clip, clip->m_ValueArrayDelta.Get(), *reference);
        if (clip->m_Mirror)
            human::HumanPoseMirror(*reference, *reference);
        // Puts the sampled root in the same space as the reference before the two are subtracted.
        // The motion must still be the sampled one, so the caller clears it only afterwards.
        if (motion != nullptr)
            pose->m_RootX = math::mul(motion->m_MotionX, pose->m_RootX);
        // The pose is operand and result at once: from here on it holds a difference, to be added
        // onto the layers below.
        human::HumanPoseSub(*pose, *pose, *reference);
        // Goals take no part in the difference and go back to the default transform.
        for (int goal = 0; goal < human::kLastGoal; ++goal)
            pose->m_GoalArray[goal].m_X = math::xform();
    }
}

bool HasGenericRootMotion(const AvatarConstant* avatar, const AnimationSet* set) { return GenericRootMotion(avatar, set); }

// --- State machines ---------------------------------------------------------------

void EvaluateAvatarSM(const AvatarConstant*, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                      const ControllerConstant* controller, const AnimationSet* set)
{
    // Runs the controller's state machines in index order and leaves their nodes and blend factors
    // in the workspace for EvaluateAvatarLayers. If the controller, its memory or its workspace is
    // missing, it returns before changing anything.
    ControllerMemory* controllerMemory = memory != nullptr ? GetControllerMemory(memory) : nullptr;
    ControllerWorkspace* controllerWorkspace = workspace != nullptr ? workspace->m_ControllerWorkspace : nullptr;
    if (controller == nullptr || controllerMemory == nullptr || controllerWorkspace == nullptr)
        return;
    PrefetchCharacterRecords(controllerMemory, controllerWorkspace, output);
    // The loop below only ever sets this, so it has to be cleared once per frame first.
    workspace->m_IKOnFeet = false;
    // Machines mark the triggers they use instead of resetting them. Marks left from the last
    // frame would reset triggers that nobody has used in this one.
    if (controllerWorkspace->m_ConsumedTriggers != nullptr)
        FillFlags(controllerWorkspace->m_ConsumedTriggers, false, controllerWorkspace->m_ConsumedTriggerCount);

    ValueArray* parameters = controllerMemory->m_Values.Get();
    // The smaller count limits the loop, because the controller's and the workspace's arrays are
    // both indexed by it.
    const uint32_t stateMachineCount = controller->m_StateMachineCount < controllerWorkspace->m_StateMachineCount ? controller->m_StateMachineCount
                                                                                                                   : controllerWorkspace->m_StateMachineCount;
    for (uint32_t i = 0; i < stateMachineCount && i < controllerMemory->m_StateMachineCount; ++i)
    {
        const statemachine::StateMachineConstant* stateMachine = controller->m_StateMachineArray[i].Get();
        statemachine::StateMachineWorkspace* smWorkspace = controllerWorkspace->m_StateMachineWorkspace[i];
        statemachine::StateMachineOutput* smOutput = controllerWorkspace->m_StateMachineOutput[i];
        statemachine::StateMachineMemory* smMemory = controllerMemory->m_StateMachineMemory[i].Get();
        // A machine with a missing record is passed over, and the others still run.
        if (stateMachine == nullptr || smWorkspace == nullptr || smOutput == nullptr || smMemory == nullptr)
            continue;

        statemachine::StateMachineInput smInput;
        smInput.m_DeltaTime = input->m_DeltaTime;
        smInput.m_Values = parameters;
        smInput.m_MotionSetTimingWeightArray = controllerWorkspace->m_MotionSetTimingWeights;
        smInput.m_GotoStateInfo = nullptr;
        smInput.m_FirstEvaluation = int32_t(controllerMemory->m_FirstEval);
        smInput.m_BehaviourPlayer = input->m_BehaviourPlayer;
        // The weights are shared by the state machines: a set no layer of this one plays weighs nothing.
        ZeroFloats(controllerWorkspace->m_MotionSetTimingWeights, controllerWorkspace->m_MotionSetTimingWeightCount);
        // Looks up the layers this machine drives. The one with motion set 0 owns it and counts
        // fully for timing; a synced layer counts with its current weight if it affects timing.
        // With a synced layer at 0.4 in set 1 the weights are 1 and 0.4, or 1 and 0 if it does
        // not.
        for (uint32_t l = 0; l < controller->m_LayerCount; ++l)
        {
            const LayerConstant* layer = controller->m_LayerArray[l].Get();
            if (layer == nullptr || layer->m_StateMachineIndex != i)
                continue;
            const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
            if (motionSet >= controllerWorkspace->m_MotionSetTimingWeightCount)
                continue;
            if (motionSet == 0)
            {
                controllerWorkspace->m_MotionSetTimingWeights[0] = 1.0f;
                // Goto requests are numbered by layer, not by machine, so the owning layer's
                // number picks the record.
                smInput.m_GotoStateInfo = input->m_GotoStateRequests != nullptr ? &input->m_GotoStateRequests[l] : nullptr;
            }
            else
                controllerWorkspace->m_MotionSetTimingWeights[motionSet] =
                    layer->m_SyncedLayerAffectsTiming && l < controllerMemory->m_LayerCount ? controllerMemory->m_LayerWeights[l] : 0.0f;
        }
        // Without a goto record of its own the machine reads an idle one.
        statemachine::GotoStateInfo idle;
        // The idle record lives until the end of this pass of the loop, which covers the
        // evaluation that reads it.
        if (smInput.m_GotoStateInfo == nullptr)
            smInput.m_GotoStateInfo = &idle;

        // Set before the evaluation because the machine reads its parameter layout from here and
        // marks consumed triggers here. All machines mark the same array.
        smWorkspace->m_ValuesConstant = controller->m_Values.Get();
        smWorkspace->m_ResetTriggers = controllerWorkspace->m_ConsumedTriggers;
        statemachine::EvaluateStateMachine(stateMachine, &smInput, smOutput, smMemory, smWorkspace, set);
        // A behaviour disabled the owner: stop here, and the triggers stay for the next frame.
        if (statemachine::IsDisabled(&smInput))
            return;
        // Both nodes are asked, so during a transition the next state alone is enough.
        if (smOutput->m_Left.m_IKOnFeet || smOutput->m_Right.m_IKOnFeet)
            workspace->m_IKOnFeet = true;
    }

    // Consumed triggers are reset once every state machine has seen them.
    for (uint32_t b = 0; parameters != nullptr && b < parameters->m_BoolCount && b < controllerWorkspace->m_ConsumedTriggerCount; ++b)
        if (controllerWorkspace->m_ConsumedTriggers[b])
            parameters->m_BoolValues[b] = false;
}

// --- Values of one clip -------------------------------------------------------------

namespace
{
    // One float4 part of a slot: bound values from their curves, the rest from the fallback.
    // In line, as the parts are mostly one or two transforms.
    template<bool kAssignLayer>
    inline __attribute__((always_inline)) void VectorsFromClip(uint32_t count, const float* curves, const int16_t* indices, float w, const OffsetPtr<math::float4>& fallbackPart,
                         OffsetPtr<math::float4>& valuePart, OffsetPtr<bool>& maskPart, bool* layerMask, bool unboundMask)
    {
        // A bound value takes three consecutive curves and the given fourth component, which is 0
        // for positions and 1 for scales. Index 12 with w = 0 gives curves 12, 13 and 14 followed
        // by 0.
        const math::float4* fallback = fallbackPart.Get();
        math::float4* values = valuePart.Get();
        bool* mask = maskPart.Get();
        for (uint32_t i = 0; i < count; ++i)
        {
            // Without an index table the clip binds nothing in this part, so each value reads as
            // −1 and takes its fallback.
            const int16_t index = indices != nullptr ? indices[i] : int16_t(-1);
            if (index != -1)
                values[i] = math::float4(curves[index], curves[index + 1], curves[index + 2], w);
            else
                values[i] = fallback[i];
            // With unboundMask fallback values are flagged as written too. That suits a fallback
            // that is the layer's last result; defaults stay unflagged so that they do not cover
            // what lower layers wrote.
            mask[i] = index != -1 || unboundMask;
            // Assigning drops the old layer flag and adding keeps it. An unwritten value over an
            // old true gives false in the first slot and true in a later one.
            if (layerMask != nullptr)
                layerMask[i] = mask[i] | (!kAssignLayer && layerMask[i]);
        }
    }

    // Whether a slot's values have a value for every flag of the mask, part by part.
    bool CoversMask(const ValueArray* values, const ValueArrayMask* mask)
    {
        // Only the counts are compared. If one differs, a slot's pass would not reach the same
        // flags as the mask has, and the caller clears the mask beforehand instead.
        return values->m_PositionCount == mask->m_PositionCount && values->m_QuaternionCount == mask->m_QuaternionCount &&
               values->m_ScaleCount == mask->m_ScaleCount && values->m_FloatCount == mask->m_FloatCount && values->m_IntCount == mask->m_IntCount;
    }

    // The values of one slot; with a layer mask, the slot's flags are also added to it, or with
    // assignLayer (the layer's first slot) become its flags, so the mask needs no clearing before.
    template<bool kAssignLayer>
    void SlotValuesFromClip(const ValueArray* fallback, const ClipOutput* clipOutput, const ClipBindings& bindings, int32_t integerRemapStride,
                            ValueArray* values, ValueArrayMask* mask, bool unboundMask, ValueArrayMask* layerMask)
    {
        // Parts a layout lacks are passed over before any of their pointers is worked out.
        const float* curves = clipOutput->m_Values;
        if (values->m_PositionCount != 0)
            VectorsFromClip<kAssignLayer>(values->m_PositionCount, curves, bindings.m_PositionIndex, 0.0f, fallback->m_PositionValues, values->m_PositionValues,
                            mask->m_PositionValues, layerMask != nullptr ? layerMask->m_PositionValues.Get() : nullptr, unboundMask);
        if (values->m_QuaternionCount != 0)
        {
            // A quaternion takes four consecutive curves, so its fourth component is sampled too.
            // It is stored as sampled, without normalising it here.
            const int16_t* indices = bindings.m_QuaternionIndex;
            const math::float4* fallbackParts = fallback->m_QuaternionValues.Get();
            math::float4* out = values->m_QuaternionValues.Get();
            bool* flags = mask->m_QuaternionValues.Get();
            bool* layerFlags = layerMask != nullptr ? layerMask->m_QuaternionValues.Get() : nullptr;
            for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
            {
                const int16_t index = indices != nullptr ? indices[i] : int16_t(-1);
                if (index != -1)
                    out[i] = math::float4(curves[index], curves[index + 1], curves[index + 2], curves[index + 3]);
                else
                    out[i] = fallbackParts[i];
                flags[i] = index != -1 || unboundMask;
                if (layerFlags != nullptr)
                    layerFlags[i] = flags[i] | (!kAssignLayer && layerFlags[i]);
            }
        }
        if (values->m_ScaleCount != 0)
            VectorsFromClip<kAssignLayer>(values->m_ScaleCount, curves, bindings.m_ScaleIndex, 1.0f, fallback->m_ScaleValues, values->m_ScaleValues,
                            mask->m_ScaleValues, layerMask != nullptr ? layerMask->m_ScaleValues.Get() : nullptr, unboundMask);
        if (values->m_FloatCount != 0)
        {
            const int16_t* indices = bindings.m_FloatIndex;
            const float* fallbackFloats = fallback->m_FloatValues.Get();
            float* out = values->m_FloatValues.Get();
            bool* flags = mask->m_FloatValues.Get();
            bool* layerFlags = layerMask != nullptr ? layerMask->m_FloatValues.Get() : nullptr;
            const uint32_t count = values->m_FloatCount;
            if (indices != nullptr && bindings.m_FloatRuns != nullptr)
            {
                // Whole runs of curves and the unbound gaps between them, each one copy: the same
                // values and flags as the look-up of every float below.
                uint32_t at = 0;
                for (const CurveRun* run = bindings.m_FloatRuns;; ++run)
                {
                    // Take 10 floats and a run of 3 at float 2 from curve 5. Floats 0 and 1 are a
                    // gap and come from the fallback, 2 to 4 take curves 5 to 7, and the position
                    // becomes 5. A closing entry with count 0 at float 10 fills 5 to 9 and ends
                    // the loop. Clamping keeps a run past the layout from writing.
                    const uint32_t first = run->m_First < count ? run->m_First : count;
                    if (first > at)
                    {
                        CopyFloats(out + at, fallbackFloats + at, first - at);
                        FillFlags(flags + at, unboundMask, first - at);
                        // When adding, an unflagged gap would only combine false into the layer's
                        // flags, so it can be skipped. When assigning, the false has to be
                        // written, because nothing cleared the mask before.
                        if (layerFlags != nullptr && (unboundMask || kAssignLayer))
                            FillFlags(layerFlags + at, unboundMask, first - at);
                    }
                    if (run->m_Count == 0 || first == count)
                    {
                        // Floats past the runs' end keep their values and flags, and are no part of the layer.
                        const uint32_t end = first > at ? first : at;
                        // With a closing entry at 8 of 10 floats this clears the layer's flags 8
                        // and 9, which would otherwise still be those of the previous layer.
                        if (kAssignLayer && layerFlags != nullptr && end < count)
                            FillFlags(layerFlags + end, false, count - end);
                        break;
                    }
                    // Cuts the last run at the end of the layout: a run of 4 at float 8 of 10
                    // copies 2.
                    const uint32_t n = run->m_Count < count - first ? run->m_Count : count - first;
                    CopyFloats(out + first, curves + run->m_Curve, n);
                    FillFlags(flags + first, true, n);
                    if (layerFlags != nullptr)
                        FillFlags(layerFlags + first, true, n);
                    // The next gap starts here, so the runs have to come in ascending order.
                    at = first + n;
                }
            }
            else if (indices != nullptr)
            {
                // The rule for a single float, used for groups of four that are not consecutive
                // curves and for the remainder.
                auto one = [&](uint32_t i) {
                    const int16_t index = indices[i];
                    const bool bound = index != -1;
                    out[i] = bound ? curves[index] : fallbackFloats[i];
                    flags[i] = bound || unboundMask;
                    if (layerFlags != nullptr)
                        layerFlags[i] = flags[i] | (!kAssignLayer && layerFlags[i]);
                };
                // Four values bound to four consecutive curves, as clips mostly lay them out, are one
                // four-wide copy with their flags set.
                const uint32_t ones = 0x01010101u;
                uint32_t i = 0;
                for (; i + 4 <= count; i += 4)
                {
                    // Indices 20, 21, 22, 23 pass the test below; 20, 21, 23, 24 go one by one.
                    // The sign test is needed because −1, 0, 1, 2 are consecutive as well, though
                    // the first of them is unbound.
                    const int32_t first = indices[i];
                    if (first >= 0 && indices[i + 1] == first + 1 && indices[i + 2] == first + 2 && indices[i + 3] == first + 3)
                    {
                        _mm_storeu_ps(out + i, _mm_loadu_ps(curves + first));
                        // Sets four flags with one store, which relies on a bool being one byte
                        // that holds 1 for true.
                        std::memcpy(flags + i, &ones, 4);
                        if (layerFlags != nullptr)
                            std::memcpy(layerFlags + i, &ones, 4);
                    }
                    else
                        for (uint32_t k = i; k < i + 4; ++k)
                            one(k);
                }
                // At most three floats are left: of 10, these are 8 and 9.
                for (; i < count; ++i)
                    one(i);
            }
            else
            {
                // The clip binds no floats at all, so the part is all fallback, flagged or not by
                // unboundMask.
                for (uint32_t i = 0; i < count; ++i)
                {
                    out[i] = fallbackFloats[i];
                    flags[i] = unboundMask;
                    if (layerFlags != nullptr)
                        layerFlags[i] = flags[i] | (!kAssignLayer && layerFlags[i]);
                }
            }
        }
        for (uint32_t i = 0; i < values->m_IntCount; ++i)
        {
            const int16_t index = bindings.m_IntIndex != nullptr ? bindings.m_IntIndex[i] : int16_t(-1);
            if (index != -1)
            {
                // The conversion cuts towards zero, so 2.9 selects entry 2. With a table the
                // address is counted in bytes: entry 3 at a stride of 16 reads the integer at byte
                // 48, which allows tables of larger records. Without a table the entry itself is
                // the value.
                const int32_t entry = int32_t(curves[index]);
                const char* remap = reinterpret_cast<const char*>(bindings.m_IntegerRemap);
                // A value outside the clip's object table selects no object rather than memory beyond it.
                if (remap == nullptr || integerRemapStride <= 0)
                    values->m_IntValues[i] = entry;
                else
                    values->m_IntValues[i] = entry >= 0 && uint32_t(entry) < bindings.m_IntegerRemapCount
                                                 ? *reinterpret_cast<const int32_t*>(remap + ptrdiff_t(entry) * integerRemapStride)
                                                 : 0;
            }
            else
                values->m_IntValues[i] = fallback->m_IntValues[i];
            mask->m_IntValues[i] = index != -1 || unboundMask;
            if (layerMask != nullptr)
                layerMask->m_IntValues[i] = bool(int(mask->m_IntValues[i]) | int(!kAssignLayer && layerMask->m_IntValues[i]));
        }
    }
}

// The form for callers that gather no layer flags. With a null layer mask the choice between
// assigning and adding has no effect.
void ValuesFromClip(const ValueArray* fallback, const ClipMuscleConstant*, const ClipOutput* clipOutput, const ClipBindings& bindings,
                    int32_t integerRemapStride, ValueArray* values, ValueArrayMask* mask, bool unboundMask)
{
    SlotValuesFromClip<false>(fallback, clipOutput, bindings, integerRemapStride, values, mask, unboundMask, nullptr);
}

// Fetches the values at the clip's start and stop from its deltas, for the values the slot has
// flagged. It therefore runs after the slot's mask is written and before ValueArraySub and
// ValueArrayLoop, which work from the two arrays.
void DeltasFromClip(const ClipMuscleConstant* clip, const ClipBindings& bindings, const ValueArrayMask* mask, ValueArray* start, ValueArray* stop)
{
    const ValueDelta* deltas = clip->m_ValueArrayDelta.Get();
    const int32_t deltaCount = int32_t(clip->m_ValueArrayDeltaCount);
    auto vector = [&](int16_t index, float w, math::float4& first, math::float4& last) {
        // The last of the three components has to exist as well: with 9 deltas, index 6 reads 6, 7
        // and 8 and is taken, while index 7 is refused.
        if (index == -1 || index + 2 >= deltaCount)
            return;
        first = math::float4(deltas[index].m_Start, deltas[index + 1].m_Start, deltas[index + 2].m_Start, w);
        last = math::float4(deltas[index].m_Stop, deltas[index + 1].m_Stop, deltas[index + 2].m_Stop, w);
    };
    for (uint32_t i = 0; i < start->m_PositionCount && bindings.m_PositionIndex != nullptr; ++i)
        if (mask->m_PositionValues[i])
            vector(bindings.m_PositionIndex[i], 0.0f, start->m_PositionValues[i], stop->m_PositionValues[i]);
    // Scales share the reader with positions and differ in the fourth component, which matches the
    // one SlotValuesFromClip gives them.
    for (uint32_t i = 0; i < start->m_ScaleCount && bindings.m_ScaleIndex != nullptr; ++i)
        if (mask->m_ScaleValues[i])
            vector(bindings.m_ScaleIndex[i], 1.0f, start->m_ScaleValues[i], stop->m_ScaleValues[i]);
    for (uint32_t i = 0; i < start->m_QuaternionCount && bindings.m_QuaternionIndex != nullptr; ++i)
    {
        const int16_t index = bindings.m_QuaternionIndex[i];
        // A quaternion reads one delta more, so with 9 deltas the highest index taken is 5.
        if (!mask->m_QuaternionValues[i] || index == -1 || index + 3 >= deltaCount)
            continue;
        start->m_QuaternionValues[i] = math::float4(deltas[index].m_Start, deltas[index + 1].m_Start, deltas[index + 2].m_Start, deltas[index + 3].m_Start);
        stop->m_QuaternionValues[i] = math::float4(deltas[index].m_Stop, deltas[index + 1].m_Stop, deltas[index + 2].m_Stop, deltas[index + 3].m_Stop);
    }
    for (uint32_t i = 0; i < start->m_FloatCount && bindings.m_FloatIndex != nullptr; ++i)
    {
        const int16_t index = bindings.m_FloatIndex[i];
        if (!mask->m_FloatValues[i] || index == -1 || index >= deltaCount)
            continue;
        start->m_FloatValues[i] = deltas[index].m_Start;
        stop->m_FloatValues[i] = deltas[index].m_Stop;
    }
}

// --- One state node ------------------------------------------------------------------

void EvaluateBlendNode(const ControllerBindingConstant* binding, const AvatarInput* input, uint32_t layerIndex, bool additive, bool nextNode,
                       uint32_t& slotCount, float nodeWeight, ControllerMemory* controllerMemory, AvatarWorkspace* workspace, AvatarOutput* output,
                       AnimationSetMemory* setMemory, float* slotWeights)
{
    // Samples the clips of one state, the current one or with nextNode the next, into consecutive
    // slots from slotCount on, and moves slotCount past them. Calling it for both states in turn
    // lines up a transition's slots for a single blend. slotWeights has to be the slots' own blend
    // factor array, as RestoreBlendNode writes there directly.
    const AvatarConstant* avatar = binding->avatar;
    const AnimationSet* set = binding->animationSet;
    const LayerConstant* layer = binding->controller->m_LayerArray[layerIndex].Get();
    ControllerWorkspace* controller = workspace->m_ControllerWorkspace;
    const uint32_t stateMachineIndex = layer->m_StateMachineIndex;
    const statemachine::StateMachineOutput* smOutput = controller->m_StateMachineOutput[stateMachineIndex];
    const statemachine::StateMachineMemory* smMemory = controllerMemory->m_StateMachineMemory[stateMachineIndex].Get();
    const statemachine::BlendNode& node = nextNode ? smOutput->m_Right : smOutput->m_Left;
    const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
    if (node.m_Layers == nullptr || motionSet >= smOutput->m_MotionSetCount)
        return;
    // Layers on one machine share its states and times but read different leaves, which keeps a
    // synced layer in step while it plays other clips.
    const statemachine::BlendNodeLayer& leaves = node.m_Layers[motionSet];

    const bool humanoid = avatar->IsHuman();
    const bool genericRootMotion = GenericRootMotion(avatar, set);
    const bool rootMotion = humanoid || genericRootMotion;
    const BlendingState& stored = controllerMemory->m_BlendingStateArray[layerIndex];
    // Unbound values come from the binding's defaults, or from the layer's last result if the
    // state does not write defaults. That result must stay as it is until the layer's slots are
    // sampled, which is why the new one is stored only after blending.
    const ValueArray* fallback = node.m_WriteDefaultValues ? binding->values : stored.m_DynamicValuesBlending.Get();
    BlendSlots* slots = controller->m_BlendSlots;

    for (uint32_t k = 0; k < leaves.m_OutputCount; ++k)
    {
        // A leaf without a usable clip takes no slot. Slot numbers stay consecutive and may differ
        // from leaf numbers: if leaf 0 is passed over, leaf 1 fills slot 0.
        const int32_t clipIndex = leaves.m_ClipIndexArray[k];
        if (clipIndex < 0 || uint32_t(clipIndex) >= set->m_ClipCount || uint32_t(clipIndex) >= setMemory->m_ClipCount)
            continue;
        const AnimationSetClip& entry = set->m_ClipArray[clipIndex];
        ClipMemory* clipMemory = setMemory->m_ClipMemory[clipIndex];
        const ClipMuscleConstant* clip = entry.m_Clip;
        if (clip == nullptr || clipMemory == nullptr || clip->m_Clip.IsNull())
            continue;
        // The slots were sized for the widest tree: never more.
        if (slotCount >= slots->m_Size)
            return;
        const uint32_t n = slotCount;
        const float timeScale = leaves.m_TimeScaleArray[k];
        const float cycleOffset = leaves.m_CycleOffsetArray[k];
        // Null without root motion, and the pose below is null unless humanoid; those null
        // pointers switch off the steps further down.
        MotionOutput* motion = rootMotion && slots->m_MotionBlending != nullptr ? slots->m_MotionBlending[n] : nullptr;
        human::HumanPose* pose = humanoid && slots->m_HumanPoseBlending != nullptr ? slots->m_HumanPoseBlending[n] : nullptr;

        // Carries the state's normalised times as they are; the leaf's scale and cycle offset turn
        // them into clip times.
        ClipMuscleInput muscleInput;
        muscleInput.m_Time = node.m_NormalizedTime;
        muscleInput.m_PreviousTime = node.m_PreviousNormalizedTime;
        muscleInput.m_TimeScale = timeScale;
        muscleInput.m_Mirror = leaves.m_MirrorArray[k];
        muscleInput.m_CycleOffset = cycleOffset;
        // Both times once: the sampling, the motion and the slot's record all read them.
        const ClipTimeAt now = ComputeClipTimeAt(*clip, cycleOffset, timeScale, node.m_NormalizedTime);
        const ClipTimeAt before = ComputeClipTimeAt(*clip, cycleOffset, timeScale, node.m_PreviousNormalizedTime);
        // The motion's previous time lies on the current time's side of the cycle's start.
        const ClipTimeAt motionBefore = ComputeClipTimeBefore(*clip, cycleOffset, timeScale, node.m_PreviousNormalizedTime, node.m_NormalizedTime);
        const float normalisedInClip = now.inClip;
        ClipInput clipInput;
        clipInput.m_Time = now.time;
        // Motion curves take their current value from the clip's sampling.
        if (genericRootMotion && !humanoid && motion != nullptr && entry.m_MotionKnown)
            EvaluateClipMotionCurvesDeltaX(clip, &muscleInput, entry.m_MotionStartX, entry.m_MotionStopX, motion, clipMemory, &clipInput,
                                           setMemory->m_ClipOutput, now, motionBefore);
        else
        {
            // The earlier time is handled first, then EvaluateClip fills the clip output for the
            // current one, which the value and muscle steps below read. The branch above is handed
            // the clip output itself and needs no separate sampling.
            if (humanoid && motion != nullptr)
                EvaluateClipMusclePrevTime(clip, &muscleInput, motion, clipMemory);
            else if (genericRootMotion && motion != nullptr)
                EvaluateClipRootMotionDeltaX(clip, &muscleInput, motion, clipMemory);
            EvaluateClip(clip->m_Clip.Get(), &clipInput, clipMemory, setMemory->m_ClipOutput);
        }
        ValueArray* values = SlotValues(controller, output, n);

        // The layer's first slot writes the layer mask whole where the layouts agree, as they do when made together.
        const bool assignLayer = n == 0 && CoversMask(values, controller->m_LayerMask);
        // If the layouts disagree, the mask is cleared once and this slot adds its flags, just as
        // later slots do.
        if (n == 0 && !assignLayer)
            SetValueMask(controller->m_LayerMask, false);
        if (assignLayer)
            SlotValuesFromClip<true>(fallback, setMemory->m_ClipOutput, entry.m_Bindings, set->m_IntegerRemapStride, values, controller->m_StateMask,
                                     !node.m_WriteDefaultValues, controller->m_LayerMask);
        else
            SlotValuesFromClip<false>(fallback, setMemory->m_ClipOutput, entry.m_Bindings, set->m_IntegerRemapStride, values, controller->m_StateMask,
                                      !node.m_WriteDefaultValues, controller->m_LayerMask);
        const bool loopBlend = clip->m_LoopTime && clip->m_LoopBlend;
        // Both arrays are shared by the slots, so they describe this clip only until the next leaf
        // is reached. The state mask written just before decides which values are fetched.
        if (additive || loopBlend)
            DeltasFromClip(clip, entry.m_Bindings, controller->m_StateMask, controller->m_StartValues, controller->m_StopValues);

        if (humanoid && motion != nullptr && pose != nullptr)
        {
            // Keeps the target within 0 to 5: −1 becomes 0 and 9 becomes 5.
            muscleInput.m_TargetIndex = input->m_TargetIndex < 0 ? 0 : (input->m_TargetIndex > 5 ? 5 : input->m_TargetIndex);
            muscleInput.m_TargetTime = input->m_TargetTime;
            EvaluateClipMuscle(clip, &muscleInput, setMemory->m_ClipOutput->m_Values, motion, pose, clipMemory);
            if (additive)
            {
                // The pose is made a difference while the sampled motion can still be read. Only
                // then is the motion cleared, so that an additive slot does not move the
                // character.
                MakeHumanPoseAdditive(clip, motion, pose, workspace->m_ScratchHumanPose);
                MotionOutputClear(motion);
            }
            if (input->m_StabilizeFeet)
                RecordFootSpeeds(motion, pose, workspace->m_FootSpeeds);
        }
        else if (genericRootMotion && motion != nullptr && HasRootMotionNode(avatar))
        {
            // This works on the values as sampled, before the subtraction or loop blend below
            // changes them.
            if (additive)
                MotionOutputClear(motion);
            else
                ComputeRootMotion(binding, motion, values, workspace);
        }

        if (motion != nullptr)
        {
            // A gravity curve this slot has written decides. Without one, a humanoid or a
            // character with a root node gets 1 or 0 from m_LoopBlendPositionY, and one moved by
            // curves alone gets 1. The step follows the clearing of additive motion, which would
            // wipe the weight.
            const int32_t gravity = set->m_GravityWeightIndex;
            if (gravity >= 0 && uint32_t(gravity) < values->m_FloatCount && controller->m_StateMask->m_FloatValues[gravity])
                motion->m_GravityWeight = values->m_FloatValues[gravity];
            else if (humanoid || HasRootMotionNode(avatar))
                motion->m_GravityWeight = clip->m_LoopBlendPositionY ? 1.0f : 0.0f;
            else
                motion->m_GravityWeight = 1.0f;
            // Slots blend displacements; the layer step turns them back into velocities.
            if (!input->m_LinearVelocityBlending)
            {
                // A velocity of 4 over a step of 0.5 is blended as a displacement of 2 and comes
                // back as 4 if nothing else mixes in.
                motion->m_Velocity = motion->m_Velocity * motion->m_DeltaTime;
                motion->m_AngularVelocity = motion->m_AngularVelocity * motion->m_DeltaTime;
            }
        }

        // An additive clip becomes its difference from the clip's start and gets no loop blend,
        // even if it loops. A looping override clip is corrected by its start, its stop and the
        // position within the clip. Both change the slot in place, under the state mask.
        if (additive)
            ValueArraySub(controller->m_StartValues, values, controller->m_StateMask);
        else if (loopBlend)
            ValueArrayLoop(controller->m_StartValues, controller->m_StopValues, values, normalisedInClip, controller->m_StateMask);

        // A leaf of 0.5 in a state at 0.75 weighs 0.375. The layer's weight is left out and comes
        // in when the layer is added to the output.
        const float weight = leaves.m_WeightArray[k] * nodeWeight;
        slotWeights[n] = weight;
        RecordSlotInfo(controller, entry, layerIndex, weight, clip, node, clipInput.m_Time, before.time, cycleOffset, timeScale, smMemory,
                       controllerMemory->m_FirstEval);
        ++slotCount;
        // slotCount starts again at 0 for each layer, whereas this count runs through the frame
        // and numbers the slot records.
        ++controller->m_SlotCount;
    }

    // An empty state that keeps what was there holds the layer's last result.
    if (leaves.m_OutputCount == 0 && !node.m_WriteDefaultValues && nodeWeight > 0.0f)
        RestoreBlendNode(&stored, binding, input, layerIndex, slotCount, workspace, output, nodeWeight);
}

// Puts a stored layer result into the next slot as though a clip had been sampled there, so the
// blend needs no special case. The frame's slot count stays unchanged and no record is written,
// since no clip played. A full slot array leaves everything as it was.
void RestoreBlendNode(const BlendingState* stored, const ControllerBindingConstant* binding, const AvatarInput*, uint32_t, uint32_t& slotCount,
                      AvatarWorkspace* workspace, AvatarOutput* output, float weight)
{
    ControllerWorkspace* controller = workspace->m_ControllerWorkspace;
    BlendSlots* slots = controller->m_BlendSlots;
    if (slotCount >= slots->m_Size)
        return;
    const uint32_t n = slotCount;
    ValueArrayCopy(stored->m_DynamicValuesBlending.Get(), SlotValues(controller, output, n));
    // BlendDynamicStates sets all stored flags, so a result it has stored covers the whole layout
    // when it is restored.
    CopyValueMask(controller->m_StateMask, stored->m_DynamicValuesBlendingMask.Get());
    const bool humanoid = binding->avatar->IsHuman();
    if ((humanoid || GenericRootMotion(binding->avatar, binding->animationSet)) && slots->m_MotionBlending != nullptr && !stored->m_MotionBlending.IsNull())
        CopyMotion(slots->m_MotionBlending[n], stored->m_MotionBlending.Get());
    // As with sampled slots, the first one assigns the layer mask and later ones add to it.
    if (n == 0)
        CopyValueMask(controller->m_LayerMask, controller->m_StateMask);
    else
        OrValueMask(controller->m_LayerMask, controller->m_StateMask);
    if (humanoid && slots->m_HumanPoseBlending != nullptr && !stored->m_HumanPoseBlending.IsNull())
        *slots->m_HumanPoseBlending[n] = *stored->m_HumanPoseBlending;
    slots->m_BlendFactor[n] = weight;
    ++slotCount;
}

// Keeps a layer's last result for a transition that is interrupted. Motion and pose are copied if
// the character uses them and both records have them; values and mask are copied without such a
// test.
void BlendingStateCopy(const BlendingState* source, BlendingState* destination, bool genericRootMotion, bool humanoid, const human::HumanPoseMask& mask)
{
    ValueArrayCopy(source->m_DynamicValuesBlending.Get(), destination->m_DynamicValuesBlending.Get());
    CopyValueMask(destination->m_DynamicValuesBlendingMask.Get(), source->m_DynamicValuesBlendingMask.Get());
    if ((genericRootMotion || humanoid) && !source->m_MotionBlending.IsNull() && !destination->m_MotionBlending.IsNull())
        MotionOutputCopy(destination->m_MotionBlending.Get(), source->m_MotionBlending.Get(), genericRootMotion, humanoid, mask);
    if (humanoid && !source->m_HumanPoseBlending.IsNull() && !destination->m_HumanPoseBlending.IsNull())
        human::HumanPoseCopy(*destination->m_HumanPoseBlending, *source->m_HumanPoseBlending);
    destination->m_BlendFactor = source->m_BlendFactor;
}

// --- Blending the slots of a layer ------------------------------------------------------

const ValueArray* BlendDynamicStates(const ValueArray* defaults, const ValueArrayMask* layerMask, ValueArray* const* slotValues, const float* slotWeights,
                                     uint32_t slotCount, ValueArray* layerValues, ValueArray* storedValues, ValueArrayMask* storedMask,
                                     const AvatarOutput* output, bool additive)
{
    // Only the values under the layer mask are read from the result: a single full-weight slot
    // serves as it is, where a copy into the layer's values would take the same values.
    const ValueArray* result = layerValues;
    // Without slots the layer mask is all false, so nothing counts as written here and
    // StoreLayerResult below stores plain defaults.
    if (slotCount == 0)
        ValueArrayCopy(defaults, layerValues, layerMask);
    else if (slotCount == 1 && IsFullWeight(slotWeights[0]))
        result = output != nullptr ? output->m_DynamicValues : slotValues[0];
    else
    {
        // Layer 0 blends straight into the output that holds its first slot (every value is read from
        // all slots before it is written): the full-weight add into the output would take the same values.
        ValueArray* blended = output != nullptr && !additive ? output->m_DynamicValues : layerValues;
        // Additive slots hold differences, for which absolute defaults would be wrong, so none are
        // passed. Their sum stays in the layer's own values until it is added.
        ValueArrayBlend(additive ? nullptr : defaults, blended, slotValues, slotWeights, slotCount, layerMask);
        result = blended;
    }

    // The slots have been read by now, so the old stored result, which may have been their
    // fallback, can be replaced.
    StoreLayerResult(defaults, result, layerMask, storedValues);
    // StoreLayerResult gave every value something, the layer's result or a default, so all of them
    // count as present when the record is restored.
    SetValueMask(storedMask, true);
    // EvaluateAvatarLayers compares this pointer with the output's values to tell whether they
    // still have to be added.
    return result;
}

// A lone full-weight slot is copied whole, so the body mask matters for real blends only. With a
// count of 0 nothing is written, and the caller must not use what the record still holds.
void BlendMotionStates(MotionOutput* const* slots, const float* weights, uint32_t count, MotionOutput* out, bool genericRootMotion, bool humanoid,
                       const human::HumanPoseMask& mask)
{
    if (count == 1 && IsFullWeight(weights[0]))
        CopyMotion(out, slots[0]);
    else if (count > 0)
        MotionOutputBlend(out, slots, weights, count, genericRootMotion, humanoid, mask);
}

// As for motion, a count of 0 leaves the pose untouched. The weights go to the blend as they are
// and are not made to sum to 1 here.
void BlendHumanStates(human::HumanPose* const* slots, const float* weights, uint32_t count, human::HumanPose* out)
{
    if (count == 1 && IsFullWeight(weights[0]))
        human::HumanPoseCopy(*out, *slots[0]);
    else if (count > 0)
        human::HumanPoseBlend(*out, slots, weights, count);
}

// Samples the layer's current and next state into slots, blends them into layerState and keeps a
// copy in the layer's stored record. Returns the number of slots filled. After a return of 0 the
// motion and pose in layerState may be those of an earlier layer and must not be used. A non-null
// output marks the base layer.
uint32_t EvaluateOneLayer(const ControllerBindingConstant* binding, const AvatarInput* input, uint32_t layerIndex, BlendingState* layerState,
                          AvatarMemory* memory, AvatarWorkspace* workspace, AvatarOutput* output, AnimationSetMemory* setMemory,
                          const ValueArray*& layerResult)
{
    const LayerConstant* layer = binding->controller->m_LayerArray[layerIndex].Get();
    ControllerMemory* controllerMemory = GetControllerMemory(memory);
    ControllerWorkspace* controller = workspace->m_ControllerWorkspace;
    const uint32_t stateMachineIndex = layer->m_StateMachineIndex;
    const statemachine::StateMachineOutput* smOutput = controller->m_StateMachineOutput[stateMachineIndex];
    const statemachine::StateMachineMemory* smMemory = controllerMemory->m_StateMachineMemory[stateMachineIndex].Get();
    const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
    const bool additive = layer->m_LayerBlendingMode == LayerConstant::kLayerBlendingModeAdditive;
    const bool humanoid = binding->avatar->IsHuman();
    const bool genericRootMotion = GenericRootMotion(binding->avatar, binding->animationSet);
    BlendingState& stored = controllerMemory->m_BlendingStateArray[layerIndex];
    BlendingState& interrupted = controllerMemory->m_InteruptedTransitionsBlendingStateArray[layerIndex];
    BlendSlots* slots = controller->m_BlendSlots;

    // The first slot writes the layer mask whole; only a layer without slots clears it.
    uint32_t n = 0;
    // Comes before anything writes the stored record, which still holds the last frame's blend:
    // the place from which the new transition has to start.
    if (smOutput->m_TransitionInterrupted)
        BlendingStateCopy(&stored, &interrupted, genericRootMotion, humanoid, layer->m_BodyMask);

    const float factor = smOutput->m_BlendFactor;
    const bool hasSet = motionSet < smOutput->m_MotionSetCount;
    // A state is empty for this layer if its motion set has no leaves, even when other layers find
    // clips in the same state. A set number the machine did not output counts as empty too.
    const bool currentEmpty = !hasSet || smOutput->m_Left.m_Layers == nullptr || smOutput->m_Left.m_Layers[motionSet].m_OutputCount == 0;
    const bool nextEmpty = !hasSet || smOutput->m_Right.m_Layers == nullptr || smOutput->m_Right.m_Layers[motionSet].m_OutputCount == 0;
    // A factor above 0 counts as a transition even if the memory's flag is down, so a next state
    // that has weight is still sampled.
    const bool inTransition = smMemory->m_InTransition || factor > 0.0f;

    // At a factor of 0.25 the frozen blend weighs 0.75 and the next state 0.25. The current state
    // is not sampled at all.
    if (smMemory->m_InInterruptedTransition)
        RestoreBlendNode(&interrupted, binding, input, layerIndex, n, workspace, output, 1.0f - factor);
    else
    {
        // An empty next state that writes defaults leaves the current state at full weight.
        const float weight = inTransition && smOutput->m_Right.m_WriteDefaultValues && nextEmpty ? 1.0f : 1.0f - factor;
        // At a factor of 0.25 the current state weighs 0.75. Beside an empty next state that
        // writes defaults it would be the only one with slots, and weighs 1 instead.
        EvaluateBlendNode(binding, input, layerIndex, additive, false, n, weight, controllerMemory, workspace, output, setMemory, slots->m_BlendFactor);
    }
    if (inTransition)
    {
        // The same rule the other way round: an empty current state that writes defaults leaves
        // the next one at 1. An interrupted transition is excepted, because its frozen copy does
        // fill a slot and the two weights have to add up to 1.
        const float weight = smOutput->m_Left.m_WriteDefaultValues && currentEmpty && !smMemory->m_InInterruptedTransition ? 1.0f : factor;
        EvaluateBlendNode(binding, input, layerIndex, additive, true, n, weight, controllerMemory, workspace, output, setMemory, slots->m_BlendFactor);
    }

    // Nothing has overwritten the flags of the previous layer in this case, and they would let its
    // leftovers through.
    if (n == 0)
        SetValueMask(controller->m_LayerMask, false);
    // Layer 0's first slot was sampled into the output: it stands in for slot 0 while blending.
    ValueArray* slotZero = slots->m_Size > 0 ? slots->m_DynamicValuesBlending[0] : nullptr;
    if (output != nullptr && slots->m_Size > 0)
        slots->m_DynamicValuesBlending[0] = output->m_DynamicValues;
    layerResult = BlendDynamicStates(binding->values, controller->m_LayerMask, slots->m_DynamicValuesBlending, slots->m_BlendFactor, n,
                                        layerState->m_DynamicValuesBlending.Get(), stored.m_DynamicValuesBlending.Get(),
                                        stored.m_DynamicValuesBlendingMask.Get(), output, additive);
    // Undone before the next layer runs. With the output still in slot 0, that layer's first clip
    // would be sampled over the base layer's result.
    if (slots->m_Size > 0)
        slots->m_DynamicValuesBlending[0] = slotZero;
    // If no slot was filled, the stored motion is left alone and remains that of the last frame in
    // which the layer filled one.
    if ((humanoid || genericRootMotion) && n > 0 && slots->m_MotionBlending != nullptr && !layerState->m_MotionBlending.IsNull())
    {
        // A lone full-weight slot is the layer's motion and what the layer keeps: both taken in one pass.
        if (n == 1 && IsFullWeight(slots->m_BlendFactor[0]) && !stored.m_MotionBlending.IsNull())
            CopyMotionTwice(layerState->m_MotionBlending.Get(), stored.m_MotionBlending.Get(), slots->m_MotionBlending[0]);
        else
        {
            // Blended once and copied from there, so that the stored motion is exactly the one
            // added in this frame.
            BlendMotionStates(slots->m_MotionBlending, slots->m_BlendFactor, n, layerState->m_MotionBlending.Get(), genericRootMotion, humanoid,
                              layer->m_BodyMask);
            if (!stored.m_MotionBlending.IsNull())
                CopyMotion(stored.m_MotionBlending.Get(), layerState->m_MotionBlending.Get());
        }
    }
    // The pose goes the same way as the motion: blended for this frame, then kept for a later
    // RestoreBlendNode or interruption.
    if (humanoid && n > 0 && slots->m_HumanPoseBlending != nullptr && !layerState->m_HumanPoseBlending.IsNull())
    {
        BlendHumanStates(slots->m_HumanPoseBlending, slots->m_BlendFactor, n, layerState->m_HumanPoseBlending.Get());
        if (!stored.m_HumanPoseBlending.IsNull())
            human::HumanPoseCopy(*stored.m_HumanPoseBlending, *layerState->m_HumanPoseBlending);
    }
    return n;
}

// --- Adding the layers -------------------------------------------------------------------

void AddMotionLayer(MotionOutput* out, const MotionOutput* layer, uint32_t layerIndex, float weight, bool additive, bool motion, bool humanoid,
                    const human::HumanPoseMask& mask)
{
    // The base layer replaces the output's motion whatever its mode or weight. Above it only
    // override layers with some weight contribute.
    if (layerIndex == 0)
        CopyMotion(out, layer);
    else if (!additive && weight > 0.0f)
        MotionAddOverrideLayer(out, layer, weight, motion, humanoid, mask);
}

// Lays one layer over two running poses, so the layers have to come in ascending order. The first
// is copied through its body mask and starts both poses; its weight is not used.
void AddHumanLayer(const human::Human* human, const human::HumanPose* layerPose, const human::HumanPoseMask& bodyMask, uint32_t layerIndex, float weight,
                   bool additive, human::HumanPose* poseBase, human::HumanPose* pose)
{
    if (layerIndex == 0)
    {
        human::HumanPoseCopy(*pose, *layerPose, bodyMask);
        human::HumanPoseCopy(*poseBase, *layerPose, bodyMask);
        return;
    }
    if (weight <= 0.0f)
        return;
    // Works on a copy, as the layer's own mask is constant data. A hand stays in it only if the
    // layer includes that hand and the human has one.
    human::HumanPoseMask mask = bodyMask;
    mask.set(human::kMaskLeftHand, mask.test(human::kMaskLeftHand) && human->m_HasLeftHand);
    mask.set(human::kMaskRightHand, mask.test(human::kMaskRightHand) && human->m_HasRightHand);
    // The base holds the first layer and the layers that move the body.
    if (additive)
    {
        human::HumanPoseAddAdditiveLayer(*pose, *layerPose, weight, mask);
        if (mask.test(human::kMaskRootIndex))
            human::HumanPoseAddAdditiveLayer(*poseBase, *layerPose, weight, mask);
    }
    else
    {
        human::HumanPoseAddOverrideLayer(*pose, *layerPose, weight, mask);
        if (mask.test(human::kMaskRootIndex))
            human::HumanPoseAddOverrideLayer(*poseBase, *layerPose, weight, mask);
    }
}

// Evaluates the layers from the bottom up, adds each to the output and finishes with the defaults.
// It reads the machines' outputs, so EvaluateAvatarSM has to run earlier in the frame. The layers
// share one blending state, and each must be added before the next is evaluated.
void EvaluateAvatarLayers(const ControllerBindingConstant* binding, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory,
                          AvatarWorkspace* workspace, AnimationSetMemory* setMemory)
{
    const AvatarConstant* avatar = binding->avatar;
    const ControllerConstant* controllerConstant = binding->controller;
    const AnimationSet* set = binding->animationSet;
    ControllerMemory* controllerMemory = GetControllerMemory(memory);
    ControllerWorkspace* controller = workspace->m_ControllerWorkspace;
    if (controller == nullptr || controllerMemory == nullptr || output->m_DynamicValues == nullptr)
        return;
    const bool humanoid = avatar->IsHuman();
    const bool genericRootMotion = GenericRootMotion(avatar, set);
    // Null for a character without root motion, which turns off the motion steps below.
    MotionOutput* outMotion = (humanoid || genericRootMotion) ? output->m_MotionOutput : nullptr;

    // Every value waits for its default until a layer writes it. The base layer mostly marks the
    // values it wrote in one pass over the whole mask, so the mask is filled only before another use.
    bool defaultsMaskFilled = false;
    // Returns the mask ready for use. Once the base layer has written its own marks, the fill is
    // skipped, as it would wipe them out.
    auto defaultsMask = [&] {
        if (!defaultsMaskFilled)
            SetValueMask(controller->m_DefaultsMask, true);
        defaultsMaskFilled = true;
        return controller->m_DefaultsMask;
    };
    // Starts the frame's slot records from the beginning.
    controller->m_SlotCount = 0;
    // The output motion starts cleared; layer 0 mostly overwrites all of it at once, so the clearing
    // waits until something would read it first.
    bool motionCleared = false;
    auto clearMotionOnce = [&] {
        if (outMotion != nullptr && !motionCleared)
            MotionOutputClear(outMotion);
        motionCleared = true;
    };
    // RecordFootSpeeds keeps the larger value, so without this a foot's speed could not fall from
    // one frame to the next.
    if (humanoid)
        for (float& speed : workspace->m_FootSpeeds)
            speed = 0.0f;

    BlendingState& layerState = controller->m_LayerBlendingState;
    // Without a controller or without state machines no layer runs, and the output values all
    // become defaults.
    const uint32_t layerCount = controllerConstant != nullptr && controllerConstant->m_StateMachineCount > 0 ? controllerConstant->m_LayerCount : 0;
    for (uint32_t i = 0; i < layerCount && i < controllerMemory->m_LayerCount; ++i)
    {
        const LayerConstant* layer = controllerConstant->m_LayerArray[i].Get();
        // The stored mark for no state machine, ~0u, is not below any count and is caught here
        // too.
        if (layer == nullptr || layer->m_StateMachineIndex >= controller->m_StateMachineCount)
            continue;
        const statemachine::StateMachineMemory* smMemory = controllerMemory->m_StateMachineMemory[layer->m_StateMachineIndex].Get();
        const uint32_t motionSet = layer->m_StateMachineMotionSetIndex;
        // Layer 0 is the base of everything: always at full weight.
        const float autoWeight = motionSet < smMemory->m_MotionSetCount ? smMemory->m_MotionSetAutoWeightArray[motionSet] : 0.0f;
        // The weight set by the owner times the motion set's automatic weight: 0.5 and 0.8 give
        // 0.4. A set number outside the memory gives a layer above the first the weight 0.
        const float weight = i == 0 ? 1.0f : controllerMemory->m_LayerWeights[i] * autoWeight;
        const bool additive = layer->m_LayerBlendingMode == LayerConstant::kLayerBlendingModeAdditive;

        const ValueArray* layerResult = nullptr;
        const uint32_t n = EvaluateOneLayer(binding, input, i, &layerState, memory, workspace, i == 0 ? output : nullptr, setMemory, layerResult);
        const bool resultInOutput = layerResult == output->m_DynamicValues;
        // Applied after the layer has stored its result, so the stored values still include what
        // this mask keeps out of the output.
        if (i < set->m_LayerCount && set->m_LayerMaskArray[i] != nullptr)
            AndValueMask(controller->m_LayerMask, set->m_LayerMaskArray[i]);
        if (resultInOutput)
        {
            // The values are in place already and only need marking: layer flags of 1, 0, 1 give a
            // defaults mask of 0, 1, 0. Values that a clip wrote but the set's mask excludes are
            // thereby replaced by their defaults at the end.
            CopyInvertedValueMask(controller->m_DefaultsMask, controller->m_LayerMask);
            defaultsMaskFilled = true;
        }
        else
            ValueArrayAdd(binding->values, layerResult, controller->m_LayerMask, weight, additive, output->m_DynamicValues, defaultsMask());

        // A layer above the first that filled no slot adds neither motion nor pose.
        if (outMotion != nullptr && !layerState.m_MotionBlending.IsNull())
        {
            // A base layer that played nothing has no motion to copy, and the output still holds
            // the last frame's.
            if (i == 0 && n == 0)
                clearMotionOnce();
            else if (n > 0)
            {
                // Layer 0 copies its whole motion; a later layer adds to what is there.
                if (i == 0)
                    motionCleared = true;
                else
                    clearMotionOnce();
                // Whether a later layer may add generic motion is decided per layer. Without the
                // layer mask in the binding, none of them does. The base layer is copied whatever
                // this flag says.
                AddMotionLayer(outMotion, layerState.m_MotionBlending.Get(), i, weight, additive,
                               genericRootMotion && binding->rootMotionLayerMask != nullptr && binding->rootMotionLayerMask[i], humanoid, layer->m_BodyMask);
            }
        }
        if (humanoid && output->m_HumanPose != nullptr && output->m_HumanPoseBase != nullptr)
        {
            // An empty base layer would leave the last frame's poses for the later layers to build
            // on, so both are cleared.
            if (i == 0 && n == 0)
            {
                human::HumanPoseClear(*output->m_HumanPose);
                human::HumanPoseClear(*output->m_HumanPoseBase);
            }
            else if (n > 0)
                AddHumanLayer(avatar->m_Human.Get(), layerState.m_HumanPoseBlending.Get(), layer->m_BodyMask, i, weight, additive, output->m_HumanPoseBase,
                              output->m_HumanPose);
        }
    }

    // Catches the frame in which no layer overwrote or cleared the motion, and does nothing
    // otherwise.
    clearMotionOnce();

    // Waits until after the last layer, since a higher layer may write a value the lower ones left
    // out. If no layer used the mask it is filled here, and every value takes its default.
    ValueArrayCopy(binding->values, output->m_DynamicValues, defaultsMask());
    // Parameters driven by curves are read from the finished output, so they affect the state
    // machines from the next frame on. The table is indexed by parameter, hence the check that
    // both counts agree.
    if (set->m_ParameterCurveIndex != nullptr && controllerConstant != nullptr && !controllerConstant->m_Values.IsNull() &&
        set->m_ParameterCount == controllerConstant->m_Values->m_Count)
        ValueArrayCopy(binding->valueLayout, output->m_DynamicValues, controllerConstant->m_Values.Get(), controllerMemory->m_Values.Get(),
                       set->m_ParameterCurveIndex);

    if (outMotion != nullptr)
    {
        const float deltaTime = input->m_DeltaTime;
        // Overwrites whatever step the copying, blending or clearing left in the record with that
        // of the frame.
        outMotion->m_DeltaTime = deltaTime;
        if (!input->m_LinearVelocityBlending)
        {
            // Turns blended displacements back into velocities: 2 over a step of 0.5 gives 4. A
            // step of 0 gives zero velocity rather than a division by zero.
            const float inverse = deltaTime != 0.0f ? 1.0f / deltaTime : 0.0f;
            outMotion->m_Velocity = outMotion->m_Velocity * inverse;
            outMotion->m_AngularVelocity = outMotion->m_AngularVelocity * inverse;
        }
    }
    // Comes last, when the poses are complete and the output motion holds velocities again.
    if (humanoid)
        EvaluateFeetPivot(avatar, input, output, memory, workspace);
}
}
}
