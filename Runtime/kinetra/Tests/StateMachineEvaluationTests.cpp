/*
 * Drives the state machine evaluator with small hand-built machines and checks what it writes to
 * its output, its memory and its reset-trigger flags. The fixtures chain a clip set, a value
 * layout with its values, and the constants from conditions up to the machine; the memory,
 * workspace and output are then created from the machine constant. One evaluation call is one time
 * step, and progress between steps lives in the memory record, so tests that evaluate repeatedly
 * depend on the order of their calls. Many tests edit the constants or memory in place after
 * construction to reach one rule. Expected times are normalized: seconds stepped divided by the
 * playing state's duration.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;
using namespace kinetra::statemachine;
using namespace kinetratest;

namespace
{
    // An animation set of one clip of one second.
    struct OneSecondClipSet
    {
        // The three members point at one another inside the same object: set to entry, entry to
        // clip. A copied or moved instance would still refer to the old object's members, so
        // construct it in place and keep it alive while the set is in use.
        animation::ClipMuscleConstant clip;
        animation::AnimationSetClip entry;
        animation::AnimationSet set;
        OneSecondClipSet()
        {
            clip.m_StopTime = 1.0f;
            entry.m_Clip = &clip;
            set.m_ClipCount = 1;
            set.m_ClipArray = &entry;
        }
    };

    // Whether one evaluation of a machine of two one-second states starts the first state's one transition,
    // guarded by a condition of exactly these fields, over these parameters.
    bool ConditionStartsTransition(const ValueArrayConstant* layout, ValueArray* values, uint32_t mode, uint32_t id, float threshold)
    {
        // A new arena and a new machine on each call mean that no transition started by one case
        // can show in the next. Only the plain bool leaves the function, so no pointer into the
        // arena outlives it.
        ArenaAllocator allocator;
        OneSecondClipSet oneClip;
        ConditionConstant* condition = CreateConditionConstant(mode, id, threshold, allocator);
        // Written over whatever the creator stored, so that the id and threshold reach the
        // evaluation unchanged for every mode, including the exit-time mode and the unknown mode
        // 8.
        condition->m_EventID = id;
        condition->m_EventThreshold = threshold;
        // Goes to state 1 with a duration of 0.25 and its exit time switched off, so the condition
        // alone decides whether it starts.
        TransitionConstant* transition = CreateTransitionConstant(&condition, 1, 1, 0.25f, 0.0f, 0.9f, false, false, 0, true, false, 0, 0, 0, allocator);
        animation::BlendTreeConstant* trees[] = {animation::CreateBlendTreeConstant(0u, allocator), animation::CreateBlendTreeConstant(0u, allocator)};
        StateConstant* states[] = {CreateStateConstant(&transition, 1, 1.0f, 0, true, true, false, 0, 0.0f, 0, &trees[0], 1, 11, 12, 13, 0, true, allocator),
                                   CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &trees[1], 1, 21, 22, 23, 0, true, allocator)};
        StateMachineConstant* constant = CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, allocator);
        StateMachineMemory* memory = CreateStateMachineMemory(constant, allocator);
        StateMachineWorkspace* workspace = CreateStateMachineWorkspace(constant, 1, allocator);
        StateMachineOutput* output = CreateStateMachineOutput(constant, 1, allocator);
        // Indexed by a trigger's slot among the bool values, so it must be at least as long as
        // they are. The layouts passed in hold two such slots at most.
        bool resetTriggers[8] = {};
        // May be null: one of the cases runs without a layout and expects the condition to fail.
        workspace->m_ValuesConstant = layout;
        workspace->m_ResetTriggers = resetTriggers;
        GotoStateInfo gotoInfo;
        float timing[1] = {1.0f};
        StateMachineInput input = {};
        // An eighth of the state's one second. A transition that starts on this step begins at
        // blend 0, so it is still running when the flag is read below.
        input.m_DeltaTime = 0.125f;
        input.m_Values = values;
        input.m_MotionSetTimingWeightArray = timing;
        input.m_GotoStateInfo = &gotoInfo;
        EvaluateStateMachine(constant, &input, output, memory, workspace, &oneClip.set);
        return memory->m_InTransition;
    }
}

// The cases share one set of values. That is sound because an evaluation only flags a used trigger
// and leaves the values as they were, so the order of the cases does not matter.
TEST(StateMachineConditionTest, ModesByParameterType)
{
    CountingAllocator allocator;
    const uint32_t types[] = {kValueTypeInt, kValueTypeFloat, kValueTypeBool, kValueTypeTrigger};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 4, allocator);
    // The ids become 10 for the int, 11 for the float, 12 for the bool and 13 for the trigger. Id
    // 99 in the cases therefore matches nothing.
    for (uint32_t i = 0; i < 4; ++i)
        layout->m_ValueArray[i].m_ID = 10 + i;
    ValueArray* values = CreateValueArray(layout, allocator);
    // m_Index is the slot within the array of the value's own type, not the position in the
    // layout. The trigger has no array of its own: it takes a slot in the bool values beside the
    // bool.
    values->m_IntValues[layout->m_ValueArray[0].m_Index] = 2;
    values->m_FloatValues[layout->m_ValueArray[1].m_Index] = 2.0f;
    values->m_BoolValues[layout->m_ValueArray[2].m_Index] = true;
    values->m_BoolValues[layout->m_ValueArray[3].m_Index] = false;
    struct Case { uint32_t mode; uint32_t id; float threshold; bool holds; const char* what; };
    // A mode that the parameter's type does not support makes the condition fail rather than be
    // ignored. The values are picked to show this: the float is exactly 2 and still does not equal
    // 2, and the bool fails against -1 although both 0 and 1 are greater. With NaN, ordinary float
    // rules hold: "not equal" is true and "less" is false.
    const Case cases[] = {
        {kConditionModeEquals, 10, 2.0f, true, "int equals"},
        {kConditionModeNotEqual, 10, 2.0f, false, "int not equal"},
        {kConditionModeNotEqual, 10, std::nanf(""), true, "int not equal to NaN"},
        {kConditionModeGreater, 10, 1.5f, true, "int greater"},
        {kConditionModeLess, 10, 1.5f, false, "int less"},
        {kConditionModeIf, 10, 0.0f, false, "if on an int"},
        {kConditionModeEquals, 11, 2.0f, false, "a float never equals"},
        {kConditionModeGreater, 11, 1.0f, true, "float greater"},
        {kConditionModeLess, 11, std::nanf(""), false, "float less than NaN"},
        {kConditionModeIf, 12, 0.0f, true, "bool if"},
        {kConditionModeIfNot, 12, 0.0f, false, "bool if not"},
        {kConditionModeGreater, 12, -1.0f, false, "a bool is never greater"},
        {kConditionModeIfNot, 13, 0.0f, true, "unset trigger"},
        {kConditionModeIf, 99, 0.0f, false, "absent parameter"},
        {kConditionModeExitTime, 10, 0.0f, false, "exit time mode"},
        {8, 10, 0.0f, false, "unknown mode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.holds, ConditionStartsTransition(layout, values, c.mode, c.id, c.threshold)) << c.what;
    // The values were created from the layout, so they go first and the layout after them.
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(layout, allocator);
}

namespace
{
    // Idle (clip 0) and Run (clip 1), both 2 s trees; float "Speed" and trigger "Jump".
    struct IdleRun
    {
        // Declared first and so destroyed last: the records that the raw pointers below refer to
        // last as long as every other member.
        ArenaAllocator allocator;
        std::unique_ptr<animation::ClipMuscleConstant[]> clips{new animation::ClipMuscleConstant[2]};
        animation::AnimationSetClip entries[2];
        animation::AnimationSet set;
        ValueArrayConstant* layout = nullptr;
        ValueArray* values = nullptr;
        StateMachineConstant* constant = nullptr;
        StateMachineInput inputRecord = {};
        // Points into this same object, as do the pointers stored in the input, the set and the
        // workspace. An IdleRun must therefore stay where it was built; a copy would go on using
        // the original's records.
        StateMachineInput* input = &inputRecord;
        StateMachineMemory* memory = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        GotoStateInfo gotoInfo;
        float timing[1] = {1.0f};
        // One flag per bool slot is needed. The layout has a single trigger and no bools, so four
        // is more than enough.
        bool resetTriggers[4] = {false, false, false, false};
        uint32_t speedId = processCRC32("Speed"), jumpId = processCRC32("Jump");

        // Each extra condition becomes an any-state transition of its own to Run, in the order
        // given, with a duration of 0.5 against the 0.25 of Idle's own transition. The differing
        // durations let a test tell which one started. Without extra conditions the any-state list
        // is empty.
        explicit IdleRun(const std::vector<ConditionConstant*>& extraAny = {})
        {
            for (int i = 0; i < 2; ++i)
            {
                clips[i].m_StartTime = 0.0f;
                clips[i].m_StopTime = 2.0f;
                entries[i].m_Clip = &clips[i];
            }
            set.m_ClipCount = 2;
            set.m_ClipArray = entries;
            const uint32_t types[] = {kValueTypeFloat, kValueTypeTrigger};
            layout = CreateValueArrayConstant(types, 2, allocator);
            layout->m_ValueArray[0].m_ID = speedId;
            layout->m_ValueArray[1].m_ID = jumpId;
            values = CreateValueArray(layout, allocator);

            // Speed must exceed 0.5: the tests use 0 to stay in Idle and 1 to leave it.
            ConditionConstant* faster = CreateConditionConstant(kConditionModeGreater, speedId, 0.5f, allocator);
            TransitionConstant* toRun = CreateTransitionConstant(&faster, 1, 1, 0.25f, 0.0f, 0.9f, false, false, kInterruptionSourceNone, true, false,
                                                                 501, 502, 503, allocator);
            animation::BlendTreeConstant* idleTree = animation::CreateBlendTreeConstant(0u, allocator);
            animation::BlendTreeConstant* runTree = animation::CreateBlendTreeConstant(1u, allocator);
            // Of the three ids, the second (12 here, 22 for Run) is the one a goto request names,
            // and the third (13, or 23 for Run) comes back as the output's full path id.
            StateConstant* idle = CreateStateConstant(&toRun, 1, 1.0f, 0, true, true, false, 0, 0.0f, 0, &idleTree, 1, 11, 12, 13, 0, true, allocator);
            StateConstant* run = CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &runTree, 1, 21, 22, 23, 0, true, allocator);
            // The clip index in the output is this offset plus the leaf's position in the state's
            // leaf list. Run's only leaf is at position 0, so with an offset of 0 it would report
            // Idle's clip.
            run->m_LeafInfoArray[0].m_IndexOffset = 1; // the builder's clip list: Idle's clip, then Run's
            std::vector<TransitionConstant*> any;
            for (ConditionConstant* condition : extraAny)
                any.push_back(CreateTransitionConstant(&condition, 1, 1, 0.5f, 0.0f, 0.9f, false, false, 0, true, false, 601, 602, 603, allocator));
            StateConstant* states[] = {idle, run};
            // State 0, Idle, is the default state. No selectors are given, and there is one motion
            // set.
            constant = CreateStateMachineConstant(states, 2, 0, any.data(), uint32_t(any.size()), nullptr, 0, 1, allocator);

            // The default step is 0.125 s, or 0.0625 of either state's 2 s cycle. Tests that count
            // steps rely on this number.
            input->m_DeltaTime = 0.125f;
            input->m_Values = values;
            input->m_MotionSetTimingWeightArray = timing;
            input->m_GotoStateInfo = &gotoInfo;
            memory = CreateStateMachineMemory(constant, allocator);
            workspace = CreateStateMachineWorkspace(constant, 1, allocator);
            workspace->m_ValuesConstant = layout;
            workspace->m_ResetTriggers = resetTriggers;
            output = CreateStateMachineOutput(constant, 1, allocator);
        }
        void SetSpeed(float speed) { values->m_FloatValues[layout->m_ValueArray[0].m_Index] = speed; }
        // Each call advances the same memory by one step. Nothing is reset between calls, so a
        // second call continues from where the first one ended.
        void Evaluate() { EvaluateStateMachine(constant, input, output, memory, workspace, &set); }
    };
}

// Follows one transition from the resting state to its end, step by step: the evaluation that
// starts it, the three in between, the one that completes it and the first one after it.
TEST(StateMachineEvaluationTest, ATransitionBlendsByAQuarterPerEvaluationAndEnds)
{
    IdleRun m;
    m.SetSpeed(0.0f);
    // Set for the first evaluation only and cleared before the next one, so the later messages are
    // those of a machine already running.
    m.input->m_FirstEvaluation = 1;
    m.Evaluate();
    EXPECT_EQ(25u, m.output->m_Left.m_Message);
    // The right side reports 128 whenever this test finds no transition under way, both here and
    // after the transition has ended.
    EXPECT_EQ(128u, m.output->m_Right.m_Message);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_FLOAT_EQ(0.0625f, m.output->m_Left.m_NormalizedTime); // 0.125 s of a 2 s state
    ASSERT_EQ(1u, m.output->m_Left.m_Layers[0].m_OutputCount);
    EXPECT_EQ(0, m.output->m_Left.m_Layers[0].m_ClipIndexArray[0]);
    m.input->m_FirstEvaluation = 0;

    m.SetSpeed(1.0f);
    // The condition is tested after Idle has played its step, so this evaluation only opens the
    // transition. The blend is 0, Idle is still on the left and Run enters on the right.
    m.Evaluate();
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_FLOAT_EQ(0.0f, m.output->m_BlendFactor);
    EXPECT_EQ(25u, m.output->m_Right.m_Message);
    EXPECT_EQ(23u, m.output->m_Right.m_FullPathID);
    EXPECT_EQ(28u, m.output->m_Left.m_Message);
    EXPECT_EQ(1, m.output->m_Right.m_Layers[0].m_ClipIndexArray[0]);
    // Two steps of 0.0625 have been played, so Idle's normalized time is 0.125 at the moment the
    // transition starts.
    EXPECT_FLOAT_EQ(0.125f, m.memory->m_TransitionStartTime);
    // Each step covers 0.0625 of Idle's cycle, and the transition lasts 0.25 of that cycle, so the
    // blend grows by 0.0625 / 0.25 = 0.25 per evaluation.
    const float factors[] = {0.25f, 0.5f, 0.75f};
    for (float factor : factors)
    {
        m.Evaluate();
        EXPECT_FLOAT_EQ(factor, m.output->m_BlendFactor);
        // Idle remains the current state for the whole blend. The index changes only on the
        // evaluation that reaches a factor of 1.
        EXPECT_EQ(0u, m.memory->m_CurrentStateIndex);
        EXPECT_FLOAT_EQ(1.0f, m.memory->m_MotionSetAutoWeightArray[0]) << "both states play clips: the weight stays";
    }
    // The fourth step completes the blend. On this same evaluation the output still reports a
    // factor of 1, while the memory has already made Run the current state and recorded Idle as
    // the state left.
    m.Evaluate();
    EXPECT_FLOAT_EQ(1.0f, m.output->m_BlendFactor);
    EXPECT_EQ(26u, m.output->m_Left.m_Message);
    EXPECT_EQ(1u, m.memory->m_CurrentStateIndex);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(0u, m.memory->m_ExitStateIndex);
    // Only the next evaluation shows the new arrangement in the output: Run has moved to the left
    // side, the blend is back at 0 and the right side is idle again.
    m.Evaluate();
    EXPECT_FLOAT_EQ(0.0f, m.output->m_BlendFactor);
    EXPECT_EQ(128u, m.output->m_Right.m_Message);
    EXPECT_EQ(28u, m.output->m_Left.m_Message);
    EXPECT_EQ(23u, m.output->m_Left.m_FullPathID);
}

TEST(StateMachineEvaluationTest, AnAnyStateTriggerWinsAndIsFlaggedButNotReset)
{
    // Declared before the machine, so the condition in it outlives the machine that uses it.
    ArenaAllocator conditions;
    // The condition must exist before the fixture does, so the id is computed here and not read
    // from the fixture's own jumpId. Both hash the same name and therefore match.
    const uint32_t jumpId = processCRC32("Jump");
    IdleRun m({CreateConditionConstant(kConditionModeIf, jumpId, 0.0f, conditions)});
    const uint32_t jumpSlot = m.layout->m_ValueArray[1].m_Index;
    // Makes Idle's own transition to Run eligible as well. Both lists now have a candidate, and
    // the checks below tell which was taken.
    m.SetSpeed(1.0f);
    m.values->m_BoolValues[jumpSlot] = true;
    m.Evaluate();
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_EQ(-1, m.memory->m_TransitionSourceStateIndex); // the any-state list is tested first
    // An index into the any-state list, because the source is -1. Read without the source index it
    // would be ambiguous, as Idle's own transition also has index 0.
    EXPECT_EQ(0, m.memory->m_TransitionIndex);
    EXPECT_TRUE(m.resetTriggers[jumpSlot]);
    EXPECT_TRUE(m.values->m_BoolValues[jumpSlot]); // reset by the controller after all its state machines
    // The any-state transition's duration. Idle's own would have given 0.25.
    EXPECT_FLOAT_EQ(0.5f, m.memory->m_TransitionDuration);
}

TEST(StateMachineEvaluationTest, ExitTimeOverflowStartsTheDestinationLater)
{
    IdleRun m;
    // Idle → Run at exit time 0.2 with no conditions; a step from 0 to 0.3125 passes it by 0.1125.
    TransitionConstant& toRun = *m.constant->m_StateConstantArray[0]->m_TransitionConstantArray[0];
    // With no conditions left, the exit time alone starts the transition. The constants are edited
    // in place, which affects this test only because every IdleRun builds its own.
    toRun.m_ConditionConstantCount = 0;
    toRun.m_HasExitTime = true;
    toRun.m_ExitTime = 0.2f;
    toRun.m_TransitionOffset = 0.1f;
    // 0.625 s of a 2 s state is 0.3125 of its cycle.
    m.input->m_DeltaTime = 0.625f;
    m.Evaluate();
    ASSERT_TRUE(m.memory->m_InTransition);
    // The transition counts from the exit time and not from the end of the step at 0.3125. That is
    // why it is already partly blended on the evaluation that starts it.
    EXPECT_FLOAT_EQ(0.2f, m.memory->m_TransitionStartTime);
    // Progress: the time over exit only, 0.1125 / 0.25.
    EXPECT_NEAR(0.45f, m.output->m_BlendFactor, 1e-5f);
    // Run starts at offset + 0.1125 · 2 s / 2 s.
    EXPECT_NEAR(0.1f + 0.1125f, m.output->m_Right.m_NormalizedTime, 1e-5f);
    // The time carried past the exit is used up within the evaluation: the goto record holds no
    // offset that a later request could pick up.
    EXPECT_FLOAT_EQ(0.0f, m.gotoInfo.m_TimeOffset);
}

// The first state's exit time is crossed within its cycle: an evaluation from the previous time to the current
// one starts the transition when the exit time's fraction lies past the one and at or before the other, and the
// destination starts as far into its cycle as the step went past the exit time.
TEST(StateMachineTransitionTest, ExitTimesAreCrossedWithinTheCycle)
{
    // "over" is the normalized time expected on the right side. The transition offset is 0 here,
    // so it equals the distance past the exit time, and it is 0 where nothing starts.
    struct Case { float exit; float previous; float current; bool fires; float over; };
    // An exit time below 1 recurs in every cycle. 0.75 comes round at 1.75, inside 1.7 to 1.8 and
    // 0.05 before its end; 0.9 comes round next at 1.9, outside 0.95 to 1.05; 0.2 comes round at
    // 1.2, which is 0.1 before 1.3. The last three rows fix the boundaries: an exit time equal to
    // the previous time does not fire, and one equal to the current time does.
    const Case cases[] = {
        {0.75f, 1.7f, 1.8f, true, 0.05f},
        {0.9f, 0.95f, 1.05f, false, 0.0f}, // passed in the previous cycle
        {0.2f, 0.95f, 1.3f, true, 0.1f},
        {1.5f, 1.4f, 1.6f, true, 0.1f},
        {1.5f, 2.4f, 2.6f, false, 0.0f}, // beyond the first cycle it fires once only
        {0.0f, 0.0f, 0.1f, false, 0.0f},
        {0.5f, 0.5f, 0.6f, false, 0.0f},
        {0.6f, 0.5f, 0.6f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh machine per case, since a transition started in one would still be running in
        // the next.
        IdleRun m;
        TransitionConstant& toRun = *m.constant->m_StateConstantArray[0]->m_TransitionConstantArray[0];
        toRun.m_ConditionConstantCount = 0;
        toRun.m_HasExitTime = true;
        toRun.m_ExitTime = c.exit;
        // Idle lasts 2 s: twice the step in normalized time, exactly.
        m.memory->m_CurrentStatePreviousTime = c.previous;
        m.input->m_DeltaTime = 2.0f * (c.current - c.previous);
        m.Evaluate();
        // Compared exactly and not within a tolerance: the boundary row for 0.6 depends on the
        // step ending on precisely that float. If rounding moved it, the checks below would test
        // something else, so the assertion stops the test first.
        ASSERT_EQ(c.current, m.output->m_Left.m_NormalizedTime);
        EXPECT_EQ(c.fires, m.memory->m_InTransition) << c.exit << " from " << c.previous << " to " << c.current;
        EXPECT_NEAR(c.over, m.output->m_Right.m_NormalizedTime, 1e-5f) << c.exit << " from " << c.previous << " to " << c.current;
    }
    // Neither exit time nor conditions: never.
    IdleRun bare;
    // The fixture leaves the exit time switched off, so removing the condition leaves the
    // transition with nothing that could start it. Its stored exit time of 0.9 plays no part.
    bare.constant->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_ConditionConstantCount = 0;
    bare.memory->m_CurrentStatePreviousTime = 0.4f;
    bare.input->m_DeltaTime = 0.4f;
    bare.Evaluate();
    EXPECT_FALSE(bare.memory->m_InTransition);
}

// A goto request has two parts: the record reached through the input, which says where to go and
// how, and a flag in the memory that marks it as pending. The test sets both between two
// evaluations.
TEST(StateMachineEvaluationTest, AGotoRequestStartsADynamicTransition)
{
    IdleRun m;
    m.SetSpeed(0.0f);
    // Plays one ordinary step first, so the request meets a machine that is already in Idle.
    m.Evaluate();
    m.gotoInfo.m_StateID = 22; // Run's path id
    m.gotoInfo.m_NormalizedTime = 0.5f;
    m.gotoInfo.m_TransitionDuration = 0.5f;
    m.memory->m_ActiveGotoState = true;
    m.Evaluate();
    EXPECT_TRUE(m.memory->m_InDynamicTransition);
    EXPECT_EQ(1u, m.memory->m_NextStateIndex);
    // No transition constant lies behind a requested transition, hence the index of -1.
    EXPECT_EQ(-1, m.memory->m_TransitionIndex);
    EXPECT_EQ(25u, m.output->m_Right.m_Message);
    // Advance: 0.125 s over a 2 s current state, in a transition of 0.5 cycles.
    EXPECT_FLOAT_EQ(0.125f, m.output->m_BlendFactor);
    // The requested state starts at the requested time; the step lies before it.
    EXPECT_FLOAT_EQ(0.5f, m.output->m_Right.m_NormalizedTime);
    EXPECT_FLOAT_EQ(0.5f - 0.0625f, m.output->m_Right.m_PreviousNormalizedTime);
    // Nothing interrupts it: Speed now passes Idle's condition.
    m.SetSpeed(1.0f);
    // A second equal step brings the blend to 0.25. Had Idle's own transition taken over, the
    // dynamic flag or the blend would show it.
    m.Evaluate();
    EXPECT_TRUE(m.memory->m_InDynamicTransition);
    EXPECT_FLOAT_EQ(0.25f, m.output->m_BlendFactor);

    // An id no state holds stays pending without effect.
    IdleRun n;
    n.gotoInfo.m_StateID = 999;
    n.memory->m_ActiveGotoState = true;
    n.Evaluate();
    EXPECT_TRUE(n.memory->m_ActiveGotoState);
    EXPECT_FALSE(n.memory->m_InTransition);
}

// Idle's transition is pointed back at Idle and its condition holds in both cases, so the
// permission flag alone decides whether it starts.
TEST(StateMachineEvaluationTest, ATransitionToTheCurrentStateNeedsPermission)
{
    struct Case { bool toSelf; bool starts; };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases)
    {
        IdleRun m;
        TransitionConstant& toIdle = *m.constant->m_StateConstantArray[0]->m_TransitionConstantArray[0];
        toIdle.m_DestinationState = 0;
        toIdle.m_CanTransitionToSelf = c.toSelf;
        m.SetSpeed(1.0f);
        m.Evaluate();
        EXPECT_EQ(c.starts, m.memory->m_InTransition) << c.toSelf;
    }
}

namespace
{
    // A layout of these types with these ids, in order.
    ValueArrayConstant* MakeLayout(kinetra::memory::Allocator& allocator, const std::vector<uint32_t>& types, const std::vector<uint32_t>& ids)
    {
        ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        // Runs over the ids and writes into entries sized by the types, so there must not be more
        // ids than types. Ids may repeat, which one test below relies on.
        for (uint32_t i = 0; i < ids.size(); ++i)
            layout->m_ValueArray[i].m_ID = ids[i];
        return layout;
    }

    // A machine of one state, with the records its evaluation needs.
    struct OneStateMachine
    {
        StateMachineConstant* constant = nullptr;
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        StateMachineMemory* memory = nullptr;
        // One weight per motion set; the tests here use one or two sets. A weight of 1 is the
        // starting value, and a test may lower one before evaluating.
        float timing[2] = {1.0f, 1.0f};
        GotoStateInfo gotoState;
        StateMachineInput input = {};

        // The step time is left at 0, so a test that needs time to pass must set m_DeltaTime
        // itself. No reset-trigger flags are attached either: the states used with this fixture
        // have no transitions that could flag one. leafCount must cover the leaves that the
        // state's trees can play.
        OneStateMachine(kinetra::memory::Allocator& allocator, ValueArray* values, StateConstant* state, uint32_t motionSetCount, uint32_t leafCount)
        {
            constant = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, motionSetCount, allocator);
            workspace = CreateStateMachineWorkspace(constant, leafCount, allocator);
            output = CreateStateMachineOutput(constant, leafCount, allocator);
            memory = CreateStateMachineMemory(constant, allocator);
            input.m_Values = values;
            input.m_MotionSetTimingWeightArray = timing;
            input.m_GotoStateInfo = &gotoState;
        }
        void Evaluate(const ValueArrayConstant* layout, const animation::AnimationSet& set)
        {
            // Attached on every call, so the layout given here is the one used to look up the
            // state's parameters.
            workspace->m_ValuesConstant = layout;
            EvaluateStateMachine(constant, &input, output, memory, workspace, &set);
        }
    };

    // One looping state that plays a tree (by default clip 0 through one leaf).
    struct OneState : OneStateMachine
    {
        StateConstant* state = nullptr;

        // MakeState is static because it runs while the base class is still being constructed,
        // before this object's own members exist.
        OneState(kinetra::memory::Allocator& allocator, ValueArray* values, float speed, uint32_t speedID, uint32_t mirrorID, float cycleOffset,
                 uint32_t offsetID, animation::BlendTreeConstant* tree = nullptr, uint32_t leafCount = 1)
            : OneStateMachine(allocator, values, MakeState(allocator, speed, speedID, mirrorID, cycleOffset, offsetID, tree), 1, leafCount)
        {
            // Read back from the finished machine, so edits made through it reach the state that
            // is evaluated.
            state = constant->m_StateConstantArray[0].Get();
        }

        static StateConstant* MakeState(kinetra::memory::Allocator& allocator, float speed, uint32_t speedID, uint32_t mirrorID, float cycleOffset,
                                        uint32_t offsetID, animation::BlendTreeConstant* tree)
        {
            if (tree == nullptr)
                tree = animation::CreateBlendTreeConstant(0u, allocator);
            // The state's own mirror setting is off and it loops. An id of 0 for the speed, mirror
            // or offset means that the state has no such parameter.
            return CreateStateConstant(nullptr, 0, speed, speedID, true, true, false, mirrorID, cycleOffset, offsetID, &tree, 1, 1, 2, 3, 4, true, allocator);
        }
    };
}

// The cycle offset parameter is clamped to [0, 1] exactly as fmin (fmax (x, 0), 1) does, bit for bit, at the
// edges that differ between ways of writing a clamp: signed zeros, infinities, quiet and signalling NaNs.
TEST(StateMachineEvaluationTest, CycleOffsetParameterClampKeepsEveryBit)
{
    ArenaAllocator allocator;
    OneSecondClipSet oneClip;
    const animation::AnimationSet& set = oneClip.set;

    const uint32_t types[] = {kValueTypeFloat};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 1, allocator);
    layout->m_ValueArray[0].m_ID = 71;
    ValueArray* values = CreateValueArray(layout, allocator);
    OneState one(allocator, values, 1.0f, 0, 0, 0.0f, 71);

    // Written as bit patterns because several of these values cannot be told apart by comparison
    // or spelled reliably as literals. 0x3f7fffff and 0x3f800001 are the floats next to 1 on
    // either side, one to be kept and the other clamped.
    const uint32_t kOffsetBits[] = {0x3e800000u /* 0.25 */, 0xbf000000u /* -0.5 */, 0x3fe00000u /* 1.75 */, 0x80000000u /* -0 */, 0x00000000u,
                                    0x3f800000u /* 1 */, 0x3f7fffffu, 0x3f800001u, 0x00000001u /* smallest subnormal */, 0x80000001u,
                                    0x7f800000u /* +inf */, 0xff800000u /* -inf */, 0x7fc00000u /* quiet NaN */, 0xffc00000u,
                                    0x7fa00000u /* signalling NaN */, 0xff800001u};
    for (uint32_t bits : kOffsetBits)
    {
        float offset;
        // Copies the bytes instead of converting a number, so the sign and payload of a NaN arrive
        // in the values intact.
        std::memcpy(&offset, &bits, sizeof offset);
        values->m_FloatValues[layout->m_ValueArray[0].m_Index] = offset;
        // The step time is 0, so reusing one machine is harmless: only the offset differs from one
        // evaluation to the next.
        one.Evaluate(layout, set);
        ASSERT_EQ(1u, one.output->m_Left.m_Layers[0].m_OutputCount) << std::hex << bits;
        volatile float plain = offset; // kept from folding: the library's fmin and fmax decide
        // The additions of zero matter for the bits: under default rounding, 0.0 + -0.0 is +0.0,
        // so a negative zero that passes the clamp ends as a positive one. Ordinary inputs are
        // simple: -0.5 gives 0, 0.25 stays and 1.75 gives 1.
        const float expected = 0.0f + std::fmin(std::fmax(float(plain), 0.0f), 1.0f) + 0.0f;
        const float got = one.output->m_Left.m_Layers[0].m_CycleOffsetArray[0];
        uint32_t expectedBits, gotBits;
        std::memcpy(&expectedBits, &expected, sizeof expected);
        std::memcpy(&gotBits, &got, sizeof got);
        // The bits are compared because float equality would accept -0 for +0 and would reject a
        // NaN even against itself.
        EXPECT_EQ(expectedBits, gotBits) << "offset bits " << std::hex << bits;
    }
}

// One state plays two trees, one per motion set, to show how the timing weights form the state's
// duration and how the mirror and offset parameters reach every layer.
TEST(StateMachineEvaluationTest, MirrorParameterAndMotionSetTimingWeights)
{
    ArenaAllocator allocator;
    std::unique_ptr<animation::ClipMuscleConstant[]> clips(new animation::ClipMuscleConstant[2]);
    animation::AnimationSetClip entries[2];
    clips[0].m_StopTime = 1.0f;
    clips[1].m_StopTime = 3.0f;
    entries[0].m_Clip = &clips[0];
    entries[1].m_Clip = &clips[1];
    animation::AnimationSet set;
    set.m_ClipCount = 2;
    set.m_ClipArray = entries;

    const uint32_t types[] = {kValueTypeBool, kValueTypeFloat};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 2, allocator);
    layout->m_ValueArray[0].m_ID = 70;
    layout->m_ValueArray[1].m_ID = 71;
    ValueArray* values = CreateValueArray(layout, allocator);
    values->m_BoolValues[layout->m_ValueArray[0].m_Index] = true;
    values->m_FloatValues[layout->m_ValueArray[1].m_Index] = 1.75f; // clamped to 1

    animation::BlendTreeConstant* trees[] = {animation::CreateBlendTreeConstant(0u, allocator), animation::CreateBlendTreeConstant(1u, allocator)};
    StateConstant* state = CreateStateConstant(nullptr, 0, -2.0f, 0, true, true, false, 70, 0.0f, 71, trees, 2, 1, 2, 3, 4, false, allocator);
    // Gives the second tree's only leaf clip 1. With an offset of 0 both layers would report clip
    // 0.
    state->m_LeafInfoArray[1].m_IndexOffset = 1;
    OneStateMachine machine(allocator, values, state, 2, 1);
    machine.timing[1] = 0.5f;
    machine.input.m_DeltaTime = 0.5f;
    machine.Evaluate(layout, set);

    // The trees last 1 s · 1 · (1 − 0.5) + 3 s · 0.5 = 2 s, played at the speed's magnitude 2.
    EXPECT_FLOAT_EQ(1.0f, machine.memory->m_CurrentStateDuration);
    // Half a second of a one-second state. The time runs forward although the speed is negative;
    // the sign shows only in the time scale below.
    EXPECT_FLOAT_EQ(0.5f, machine.output->m_Left.m_NormalizedTime);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const BlendNodeLayer& layer = machine.output->m_Left.m_Layers[i];
        ASSERT_EQ(1u, layer.m_OutputCount);
        EXPECT_EQ(int32_t(i), layer.m_ClipIndexArray[0]);
        EXPECT_FLOAT_EQ(1.0f, layer.m_WeightArray[0]);
        EXPECT_FLOAT_EQ(-2.0f, layer.m_TimeScaleArray[0]); // the signed constant speed
        EXPECT_TRUE(layer.m_MirrorArray[0]);
        EXPECT_FLOAT_EQ(1.5f, layer.m_CycleOffsetArray[0]); // clamped offset 1 plus the mirror's half cycle
    }
}

// Stored data may name, as a state's speed, mirror or cycle-offset parameter, a value of another type, or one
// whose slot lies beyond the values: such a parameter is no parameter, and the state's constants hold.
TEST(StateMachineEvaluationTest, StateParametersOfAnotherTypeOrBeyondTheValuesAreNoParameters)
{
    ArenaAllocator allocator;
    OneSecondClipSet oneClip;
    const animation::AnimationSet& set = oneClip.set;

    // An int (80), a bool (81) and a float (82) whose slot the values are made to lack.
    ValueArrayConstant* layout = MakeLayout(allocator, {kValueTypeInt, kValueTypeBool, kValueTypeFloat}, {80, 81, 82});
    ValueArray* values = CreateValueArray(layout, allocator);
    values->m_IntValues[layout->m_ValueArray[0].m_Index] = 5;
    values->m_BoolValues[layout->m_ValueArray[1].m_Index] = true;
    values->m_FloatValues[layout->m_ValueArray[2].m_Index] = 4.0f;
    // The layout still lists the float with its slot, but that slot now lies past the end of the
    // values. The 4 stored there must have no effect.
    values->m_FloatCount = 0;

    struct Case { uint32_t speedID, mirrorID, offsetID; };
    // The first case gives a bool as speed and offset and an int as mirror, the second an int and
    // a float in those places, and the third the float without a slot. Mirror id 0 means no
    // parameter.
    const Case kCases[] = {{81, 80, 81}, {80, 82, 80}, {82, 0, 82}};
    for (const Case& c : kCases)
    {
        // The constants to fall back on are speed 2, no mirroring and offset 0.25. They differ
        // from the stored 5, true and 4, so a value wrongly read would show.
        OneState one(allocator, values, 2.0f, c.speedID, c.mirrorID, 0.25f, c.offsetID);
        one.input.m_DeltaTime = 0.5f;
        one.Evaluate(layout, set);
        const BlendNodeLayer& layer = one.output->m_Left.m_Layers[0];
        ASSERT_EQ(1u, layer.m_OutputCount) << c.speedID;
        EXPECT_FALSE(layer.m_MirrorArray[0]) << c.mirrorID;
        EXPECT_FLOAT_EQ(0.25f, layer.m_CycleOffsetArray[0]) << c.offsetID;
        EXPECT_FLOAT_EQ(0.5f, one.memory->m_CurrentStateDuration) << c.speedID; // 1 s at the constant speed 2
    }
}

// A layout may hold an id twice: the first value of the id is the parameter, for conditions as for a
// state's speed; no layout holds none.
TEST(StateMachineConditionTest, TheFirstValueOfAnIdIsTheParameter)
{
    ArenaAllocator allocator;
    ValueArrayConstant* layout = MakeLayout(allocator, {kValueTypeFloat, kValueTypeBool, kValueTypeFloat}, {20, 21, 21});
    ValueArray* values = CreateValueArray(layout, allocator);
    values->m_FloatValues[layout->m_ValueArray[0].m_Index] = 3.0f;
    values->m_BoolValues[layout->m_ValueArray[1].m_Index] = true;
    // 5 exceeds the threshold of 1 used below, so "greater" on id 21 can fail only because the
    // search stops at the bool in front of it.
    values->m_FloatValues[layout->m_ValueArray[2].m_Index] = 5.0f;
    struct Case { uint32_t mode; uint32_t id; const ValueArrayConstant* layout; bool holds; const char* what; };
    const Case cases[] = {
        {kConditionModeIf, 21, layout, true, "the bool comes first"},
        {kConditionModeGreater, 21, layout, false, "the later float is not read"},
        {kConditionModeGreater, 20, layout, true, "a single float"},
        {kConditionModeGreater, 20, nullptr, false, "no layout"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.holds, ConditionStartsTransition(c.layout, values, c.mode, c.id, 1.0f)) << c.what;

    // The speed parameter 22 twice: the first (2) drives the state, at 1 s per cycle.
    OneSecondClipSet oneClip;
    ValueArrayConstant* speeds = MakeLayout(allocator, {kValueTypeFloat, kValueTypeFloat}, {22, 22});
    ValueArray* speedValues = CreateValueArray(speeds, allocator);
    speedValues->m_FloatValues[speeds->m_ValueArray[0].m_Index] = 2.0f;
    speedValues->m_FloatValues[speeds->m_ValueArray[1].m_Index] = 7.0f;
    // The constant speed is 1 and the parameter gives 2, so the one-second clip lasts 0.5 s and a
    // step of 0.125 s covers 0.25 of it. These numbers are exact in binary, which allows the plain
    // equality checks below.
    OneState one(allocator, speedValues, 1.0f, 22, 0, 0.0f, 0);
    one.input.m_DeltaTime = 0.125f;
    one.Evaluate(speeds, oneClip.set);
    EXPECT_EQ(2.0f, one.output->m_Left.m_SpeedParamValue);
    EXPECT_EQ(0.5f, one.memory->m_CurrentStateDuration);
    EXPECT_EQ(0.25f, one.output->m_Left.m_NormalizedTime);
}

// The leaves a tree plays are matched to the state's leaf list in id order: each entry takes the next slot,
// and an entry whose id the list lacks ends the layer.
TEST(StateMachineEvaluationTest, TreeLeavesFillTheLayerInOrderUntilOneIsMissing)
{
    ArenaAllocator allocator;
    std::unique_ptr<animation::ClipMuscleConstant[]> clips(new animation::ClipMuscleConstant[3]);
    animation::AnimationSetClip entries[3];
    for (int i = 0; i < 3; ++i)
    {
        clips[i].m_StopTime = 1.0f;
        entries[i].m_Clip = &clips[i];
    }
    animation::AnimationSet set;
    set.m_ClipCount = 3;
    set.m_ClipArray = entries;
    ValueArrayConstant* layout = MakeLayout(allocator, {kValueTypeFloat}, {30});
    ValueArray* values = CreateValueArray(layout, allocator);
    // A quarter of the way between the thresholds 0 and 1, so the first child weighs 0.75 and the
    // second 0.25.
    values->m_FloatValues[layout->m_ValueArray[0].m_Index] = 0.25f;

    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    // Node 0 blends its children, nodes 1 and 2, by the value with id 30. The first leaf has id 0,
    // is mirrored and has an offset of 0.125; the second has id 1 and neither.
    animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(30u, 2, children, thresholds, allocator),
                                                 animation::CreateBlendTreeNodeConstant(0u, 1.0f, true, 0.125f, allocator),
                                                 animation::CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator)};
    OneState one(allocator, values, 1.5f, 0, 0, 0.0f, 0, animation::CreateBlendTreeConstant(nodes, 3, allocator), 3);
    StateConstant* state = one.state;
    // Shifts the leaf positions 0 and 1 to clips 1 and 2, so a result that ignored the offset
    // would be noticed.
    state->m_LeafInfoArray[0].m_IndexOffset = 1;
    // Refers to the machine's own output record, which each evaluation in the loop fills again.
    BlendNodeLayer& layer = one.output->m_Left.m_Layers[0];

    struct Case { uint32_t secondLeafID; uint32_t count; const char* what; };
    const Case cases[] = {{1, 2, "both leaves"}, {5, 1, "the second leaf is not listed"}};
    for (const Case& c : cases)
    {
        // Replaces the second id in the state's list, while the tree still plays leaf 1. With 5 in
        // the list that leaf finds no match and the layer ends after one entry. The remaining
        // weight stays 0.75; it is not scaled up to 1.
        state->m_LeafInfoArray[0].m_IDArray[1] = c.secondLeafID;
        one.Evaluate(layout, set);
        ASSERT_EQ(c.count, layer.m_OutputCount) << c.what;
        const float weights[] = {0.75f, 0.25f};
        for (uint32_t n = 0; n < c.count; ++n)
        {
            EXPECT_EQ(int32_t(1 + n), layer.m_ClipIndexArray[n]) << c.what;
            EXPECT_EQ(weights[n], layer.m_WeightArray[n]) << c.what;
            EXPECT_EQ(1.5f, layer.m_TimeScaleArray[n]) << c.what;
            EXPECT_EQ(n == 0, layer.m_MirrorArray[n]) << c.what;
            EXPECT_EQ(n == 0 ? 0.125f : 0.0f, layer.m_CycleOffsetArray[n]) << c.what;
        }
    }
}

namespace
{
    struct CountingPlayer : StateMachineBehaviourPlayer
    {
        // The path ids in the order the callbacks came, so a test can check both how many there
        // were and their sequence.
        std::vector<uint32_t> fired;
        // Answers yes, so the player presents itself as ready to receive callbacks.
        bool IsSenderEnabled() const override { return true; }
        void FireStateMachineBehaviour(uint32_t fullPathID, StateMachineMessage) override { fired.push_back(fullPathID); }
    };
}

TEST(StateMachineSelectorTest, SelectorsThatLeadRoundToEachOtherEndWhereTheWalkWouldComeBackAndEachIsEnteredOnce)
{
    // Rings of selectors, each leading on to the next without conditions: the walk from the first
    // passes each once (its enter callback once) and resolves as a selector whose transitions all
    // fail does, to state 0. A ring past the selectors the walk marks ends by its step count.
    for (uint32_t ring : {1u, 2u, 3u, 700u})
    {
        ArenaAllocator allocator;
        std::vector<SelectorStateConstant*> selectors;
        for (uint32_t i = 0; i < ring; ++i)
        {
            // A destination of kSelectorStateEncoding plus an index names a selector, not a state.
            // The modulo closes the ring: in a ring of three the last leads back to selector 0,
            // and in a ring of one the selector leads to itself.
            SelectorTransitionConstant* next = CreateSelectorTransitionConstant(nullptr, 0, kSelectorStateEncoding + (i + 1) % ring, allocator);
            // The ids 100, 101 and so on follow the ring's order, so the recorded callbacks show
            // the path of the walk.
            selectors.push_back(CreateSelectorStateConstant(&next, 1, 100 + i, true, allocator));
        }
        StateMachineConstant* constant = CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, selectors.data(), ring, 1, allocator);
        StateMachineMemory memory;
        bool resetTriggers[1] = {};
        StateMachineWorkspace workspace = {};
        workspace.m_ResetTriggers = resetTriggers;
        CountingPlayer player;
        StateMachineInput input = {};
        input.m_BehaviourPlayer = &player;
        // The walk starts at selector 0, named with the same encoding. The result is a plain state
        // index, although the machine itself has no states.
        EXPECT_EQ(0u, EvaluateSelectors(constant, nullptr, nullptr, kSelectorStateEncoding, &input, &memory, &workspace)) << ring;
        if (ring <= 3)
        {
            ASSERT_EQ(ring, player.fired.size());
            for (uint32_t i = 0; i < ring; ++i)
                EXPECT_EQ(100 + i, player.fired[i]);
        }
        else
        {
            // In the long ring one selector may be entered a second time before the step count
            // stops the walk, so 700 or 701 callbacks are accepted.
            EXPECT_LE(player.fired.size(), size_t(ring) + 1) << "bounded by the selector count";
            EXPECT_GE(player.fired.size(), size_t(ring));
        }
    }
}
