/*
 * Checks state machine constants and the records each running instance needs: what creation keeps
 * or derives, how states and transitions are looked up, and how output and workspace arrays are
 * sized and laid out. Constants are built from the bottom up, from conditions and blend trees to
 * transitions, states and the machine, and refer to their parts by pointer. Destroying one leaves
 * those parts alone, so the tests free each level themselves and then expect no live block.
 * Instance records are built from a finished machine constant, mostly in an arena and without a
 * destroy call.
 */
#include <gtest/gtest.h>

#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/recordblock.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;
using namespace kinetra::statemachine;
using namespace kinetratest;

TEST(StateMachineConstantTest, ConditionsKeepOnlyTheFieldsTheirModeReads)
{
    CountingAllocator allocator;
    struct Case { uint32_t mode; uint32_t id; float threshold; };
    // Mode, then the id and threshold expected back. Creation is always given 7 and 2.5, so a 0
    // marks a field that the mode drops: If and IfNot lose the threshold, ExitTime loses both, and
    // so does 9, a mode outside the named ones.
    const Case cases[] = {{kConditionModeIf, 7, 0}, {kConditionModeIfNot, 7, 0}, {kConditionModeGreater, 7, 2.5f}, {kConditionModeLess, 7, 2.5f},
                          {kConditionModeExitTime, 0, 0}, {kConditionModeEquals, 7, 2.5f}, {kConditionModeNotEqual, 7, 2.5f}, {9, 0, 0}};
    for (const Case& c : cases)
    {
        ConditionConstant* condition = CreateConditionConstant(c.mode, 7, 2.5f, allocator);
        EXPECT_EQ(c.mode, condition->m_ConditionMode);
        EXPECT_EQ(c.id, condition->m_EventID) << c.mode;
        EXPECT_EQ(c.threshold, condition->m_EventThreshold) << c.mode;
        // Creation takes no exit time, so the field stays 0 in each mode, kConditionModeExitTime
        // included.
        EXPECT_EQ(0.0f, condition->m_ExitTime);
        DestroyConditionConstant(condition, allocator);
    }
    // Default construction, without the creation function: the mode starts as If, and a transition
    // starts with an exit time of 0.9 and ordered interruption.
    const ConditionConstant fresh;
    EXPECT_EQ(uint32_t(kConditionModeIf), fresh.m_ConditionMode);
    const TransitionConstant transition;
    EXPECT_FLOAT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(0, allocator.Live());
}

TEST(StateMachineConstantTest, StatesIndexTheirTreesPerMotionSet)
{
    CountingAllocator allocator;
    // A: a 1D tree over clips 4 and 5; B: one clip 9.
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0, 1};
    // The root's children 1 and 2 are positions in this array, where the leaves for clips 4 and 5
    // stand.
    animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(1u, 2, children, thresholds, allocator),
                                                 animation::CreateBlendTreeNodeConstant(4u, 1.0f, false, 0.0f, allocator),
                                                 animation::CreateBlendTreeNodeConstant(5u, 1.0f, false, 0.0f, allocator)};
    // The tree takes the nodes over: they are not destroyed one by one below, yet destroying the
    // trees must leave no live block.
    animation::BlendTreeConstant* a = animation::CreateBlendTreeConstant(nodes, 3, allocator);
    animation::BlendTreeConstant* b = animation::CreateBlendTreeConstant(9u, allocator);
    // One entry per motion set. The middle set has no tree, which creation has to accept.
    animation::BlendTreeConstant* trees[] = {a, nullptr, b};
    ConditionConstant* condition = CreateConditionConstant(kConditionModeGreater, 11, 0.5f, allocator);
    TransitionConstant* transition = CreateTransitionConstant(&condition, 1, 1, 0.25f, 0.1f, 0.75f, true, false, kInterruptionSourceSource, false, true,
                                                              21, 22, 23, allocator);
    StateConstant* state = CreateStateConstant(&transition, 1, 1.5f, 31, false, true, true, 32, 0.25f, 33, trees, 3, 41, 42, 43, 44, true, allocator);

    ASSERT_EQ(3u, state->m_BlendTreeCount);
    // The trees are stored without the gap, so set 2 finds its tree in slot 1, and -1 marks the
    // set that has none.
    const int32_t indices[] = {0, -1, 1};
    const uint32_t leafCounts[] = {2, 0, 1};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(indices[i], state->m_BlendTreeConstantIndexArray[i]);
        EXPECT_EQ(leafCounts[i], state->m_LeafInfoArray[i].m_Count);
        EXPECT_EQ(0u, state->m_LeafInfoArray[i].m_IndexOffset);
        // The lookup by motion set goes through the index array and returns null where that holds
        // -1, so the original list comes back, gap included.
        EXPECT_EQ(trees[i], GetBlendTreeConstant(state, i));
    }
    // A set without a tree has no id array at all. Code that walks the leaves has to go by
    // m_Count, which is 0 here.
    EXPECT_TRUE(state->m_LeafInfoArray[1].m_IDArray.IsNull());
    // Leaf ids follow the order of the root's children: clip 4, then clip 5.
    EXPECT_EQ(4u, state->m_LeafInfoArray[0].m_IDArray[0]);
    EXPECT_EQ(5u, state->m_LeafInfoArray[0].m_IDArray[1]);
    EXPECT_EQ(9u, state->m_LeafInfoArray[2].m_IDArray[0]);
    ASSERT_EQ(2u, state->m_BlendTreeConstantCount);
    // The state keeps the very pointers it was given, not copies of the trees. The same holds
    // below for the transition and its condition, so these must outlive the state.
    EXPECT_EQ(a, state->m_BlendTreeConstantArray[0].Get());
    EXPECT_EQ(b, state->m_BlendTreeConstantArray[1].Get());
    EXPECT_EQ(transition, state->m_TransitionConstantArray[0].Get());
    EXPECT_EQ(condition, transition->m_ConditionConstantArray[0].Get());
    EXPECT_FLOAT_EQ(0.75f, transition->m_ExitTime);
    // 22 is the middle one of the three ids passed in a row (21, 22, 23), so a swap among them
    // would show. The state's 42 out of 41 to 44 works the same way.
    EXPECT_EQ(22u, transition->m_ID);
    EXPECT_FLOAT_EQ(1.5f, state->m_Speed);
    EXPECT_EQ(42u, state->m_PathID);
    EXPECT_TRUE(state->m_Loop);
    EXPECT_FALSE(state->m_IKOnFeet);

    DestroyStateConstant(state, allocator);
    DestroyTransitionConstant(transition, allocator);
    DestroyConditionConstant(condition, allocator);
    animation::DestroyBlendTreeConstant(a, allocator);
    animation::DestroyBlendTreeConstant(b, allocator);
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
    // Gives a state with no transitions and a single motion set without a tree, so that the three
    // ids are all that tells such states apart.
    StateConstant* NamedState(uint32_t name, uint32_t path, uint32_t fullPath, memory::Allocator& allocator)
    {
        // The call needs an array with one entry. The entry is null, which is not the same as
        // passing no array.
        animation::BlendTreeConstant* none = nullptr;
        return CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &none, 1, name, path, fullPath, 0, false, allocator);
    }
}

TEST(StateMachineConstantTest, LookupsAndInterruptionPasses)
{
    CountingAllocator allocator;
    StateConstant* states[6];
    for (uint32_t i = 0; i < 6; ++i)
        states[i] = NamedState(100 + i, 200 + i, 300 + i, allocator);
    // Two states now answer to 77, state 3 by its name and state 5 by its full path. The lookup
    // tries all three ids of one state before the next state, so 3 is found first.
    states[3]->m_NameID = 77;
    states[5]->m_FullPathID = 77;
    TransitionConstant* any = CreateTransitionConstant(nullptr, 0, 2, 0, 0, 0, false, false, 0, true, false, 0, 0, 0, allocator);
    TransitionConstant* own = CreateTransitionConstant(nullptr, 0, 4, 0, 0, 0, false, false, 0, true, false, 0, 0, 0, allocator);
    // The only state with a transition of its own. It goes last into the list, at index 6.
    StateConstant* source = CreateStateConstant(&own, 1, 1.0f, 0, true, true, false, 0, 0.0f, 0, nullptr, 0, 1, 2, 3, 4, false, allocator);
    StateConstant* all[] = {states[0], states[1], states[2], states[3], states[4], states[5], source};
    StateMachineConstant* constant = CreateStateMachineConstant(all, 7, 2, &any, 1, nullptr, 0, 3, allocator);

    EXPECT_EQ(3u, GetStateIndex(constant, 77)); // array order decides
    // 301 is a full path id and 204 below is a path id, so one call accepts either kind as well as
    // names. An id that no state has gives ~0u.
    EXPECT_EQ(1u, GetStateIndex(constant, 301));
    EXPECT_EQ(4u, GetStateIndex(constant, 204));
    EXPECT_EQ(~0u, GetStateIndex(constant, 999));

    ArenaAllocator instance;
    StateMachineMemory* memory = CreateStateMachineMemory(constant, instance);
    // The memory starts in the machine's default state, 2, with no transition running, which is
    // what the two -1 values say.
    EXPECT_EQ(2u, memory->m_CurrentStateIndex);
    EXPECT_EQ(-1, memory->m_TransitionIndex);
    EXPECT_EQ(-1, memory->m_TransitionSourceStateIndex);
    EXPECT_EQ(uint32_t(kTransitionTypeNormal), memory->m_TransitionType);
    EXPECT_EQ(3u, memory->m_MotionSetCount);
    EXPECT_FALSE(memory->m_MotionSetAutoWeightArray.IsNull());
    EXPECT_EQ(nullptr, GetTransitionConstant(constant, memory));
    // Index 0 alone does not name a transition: the source state index picks the list. While that
    // is -1, the list is the machine's any-state one.
    memory->m_TransitionIndex = 0;
    EXPECT_TRUE(IsCurrentTransitionAnyState(memory));
    EXPECT_EQ(any, GetTransitionConstant(constant, memory));
    // The same index 0 now picks from the transitions of state 6, so the result changes from any
    // to own.
    memory->m_TransitionSourceStateIndex = 6;
    EXPECT_EQ(own, GetTransitionConstant(constant, memory));
    memory->m_CurrentStateIndex = 6;
    memory->m_NextStateIndex = 1;
    // State 6 is current and has one transition; state 1 is next and has none. The any-state count
    // does not depend on either.
    EXPECT_EQ(1u, GetTransitionCount(kTransitionSourceCurrentState, constant, memory));
    EXPECT_EQ(0u, GetTransitionCount(kTransitionSourceNextState, constant, memory));
    EXPECT_EQ(1u, GetTransitionCount(kTransitionSourceAnyState, constant, memory));
    EXPECT_EQ(own, GetTransitionArray(kTransitionSourceCurrentState, constant, memory)[0].Get());
    // The any-state list belongs to no state, so its source index is -1, the same value that
    // selects this list when a transition is looked up.
    EXPECT_EQ(-1, GetTransitionSourceStateIndex(kTransitionSourceAnyState, memory));
    EXPECT_EQ(1, GetTransitionSourceStateIndex(kTransitionSourceNextState, memory));

    // Indexed by interruption source. Sources 1 and 2 take two passes, 3 and 4 take three, and 0
    // as well as values above 4 take none.
    const int32_t counts[] = {0, 2, 2, 3, 3, 0, 0, 0};
    // This counter hides the state pointer named source for the length of the loop.
    for (int32_t source = 0; source < 8; ++source)
        EXPECT_EQ(counts[source], GetTransitionInterruptionSourceCount(source)) << source;
    // For every source, each pass's list kind maps back to that pass.
    for (int32_t source = 1; source <= 4; ++source)
        for (int32_t pass = 0; pass < GetTransitionInterruptionSourceCount(source); ++pass)
            EXPECT_EQ(pass, GetTransitionSourceIndex(source, GetTransitionSource(source, pass))) << source << " " << pass;
    // Sources 3 and 4 differ in their last pass: 3 ends with the next state's list and 4 with the
    // current state's.
    EXPECT_EQ(kTransitionSourceCurrentState, GetTransitionSource(4, 2));
    EXPECT_EQ(kTransitionSourceNextState, GetTransitionSource(3, 2));
    // Source 0 has no passes, yet asking for one still returns the any-state list. Callers have to
    // bound the pass by the count, as the loops above do.
    EXPECT_EQ(kTransitionSourceAnyState, GetTransitionSource(0, 1));
    // A list that a source does not use has no pass, which is reported as -1. Source 1 leaves out
    // the next state and source 2 the current one.
    EXPECT_EQ(-1, GetTransitionSourceIndex(1, kTransitionSourceNextState));
    EXPECT_EQ(-1, GetTransitionSourceIndex(2, kTransitionSourceCurrentState));
    EXPECT_EQ(-1, GetTransitionSourceIndex(0, kTransitionSourceCurrentState));
    EXPECT_FLOAT_EQ(0.5f, GetMirrorOffset(true));
    EXPECT_FLOAT_EQ(0.0f, GetMirrorOffset(false));

    DestroyStateMachineConstant(constant, allocator);
    // Runs over all seven states, source included. The transitions they pointed to are freed after
    // them.
    for (StateConstant* state : all)
        DestroyStateConstant(state, allocator);
    DestroyTransitionConstant(any, allocator);
    DestroyTransitionConstant(own, allocator);
    EXPECT_EQ(0, allocator.Live());
}

TEST(StateMachineInstanceTest, OutputsAndWorkspacesAreSizedUpFront)
{
    CountingAllocator allocator;
    animation::BlendTreeConstant* tree = animation::CreateBlendTreeConstant(3u, allocator);
    animation::BlendTreeConstant* trees[] = {tree, nullptr};
    StateConstant* state = CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, trees, 2, 1, 2, 3, 4, false, allocator);
    StateMachineConstant* constant = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 2, allocator);

    ArenaAllocator instance;
    StateMachineOutput* output = CreateStateMachineOutput(constant, 4, instance);
    ASSERT_EQ(2u, output->m_MotionSetCount);
    // Looks at the right side's last layer, so that both sides and both motion sets must have been
    // given arrays.
    EXPECT_NE(nullptr, output->m_Right.m_Layers[1].m_MirrorArray);
    EXPECT_EQ(0u, output->m_Left.m_Layers[0].m_OutputCount);
    EXPECT_EQ(uint32_t(kStateMachineMessageNone), output->m_Left.m_Message);
    EXPECT_TRUE(output->m_Left.m_WriteDefaultValues);
    // With no leaves the layers still exist, one per motion set, but their arrays are null.
    StateMachineOutput* bare = CreateStateMachineOutput(constant, 0, instance);
    EXPECT_EQ(nullptr, bare->m_Left.m_Layers[0].m_ClipIndexArray);
    EXPECT_EQ(nullptr, bare->m_Right.m_Layers[1].m_WeightArray);

    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(constant, 4, instance);
    ASSERT_EQ(2u, workspace->m_StateWorkspace->m_MotionSetCount);
    // Motion set 1 has no tree in this state, and its workspace still has room for one node, so
    // any set can evaluate the largest tree.
    EXPECT_EQ(1u, workspace->m_StateWorkspace->m_BlendTreeWorkspaceArray[1]->m_Count); // the largest tree's node count
    EXPECT_EQ(4u, workspace->m_StateWorkspace->m_BlendTreeOutputArray[0]->m_MaxBlendCount);
    // Creating the workspace does not supply the trigger flags. They have to be pointed at a
    // buffer before ResetTriggerConditions is called, as is done below.
    EXPECT_EQ(nullptr, workspace->m_ResetTriggers);

    // Only If-conditions on triggers flag their bool slot.
    const uint32_t types[] = {kValueTypeBool, kValueTypeTrigger, kValueTypeFloat, kValueTypeTrigger};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 4, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        layout->m_ValueArray[i].m_ID = 50 + i;
    // One case each: a bool, a trigger, a float, a trigger under IfNot, and id 99, which the
    // layout does not have and which must be passed over. Only the second may set a flag.
    ConditionConstant* conditions[] = {CreateConditionConstant(kConditionModeIf, 50, 0, allocator), CreateConditionConstant(kConditionModeIf, 51, 0, allocator),
                                       CreateConditionConstant(kConditionModeIf, 52, 0, allocator), CreateConditionConstant(kConditionModeIfNot, 53, 0, allocator),
                                       CreateConditionConstant(kConditionModeIf, 99, 0, allocator)};
    TransitionConstant* transition = CreateTransitionConstant(conditions, 5, 0, 0, 0, 0, false, false, 0, true, false, 0, 0, 0, allocator);
    bool flags[3] = {false, false, false};
    // The workspace just borrows this array, which has to live until the call below is done.
    workspace->m_ResetTriggers = flags;
    ResetTriggerConditions(transition->m_ConditionConstantArray.Get(), 5, layout, workspace);
    EXPECT_FALSE(flags[layout->m_ValueArray[0].m_Index]);
    EXPECT_TRUE(flags[layout->m_ValueArray[1].m_Index]);
    EXPECT_FALSE(flags[layout->m_ValueArray[3].m_Index]);

    DestroyTransitionConstant(transition, allocator);
    for (ConditionConstant* condition : conditions)
        DestroyConditionConstant(condition, allocator);
    DestroyValueArrayConstant(layout, allocator);
    DestroyStateMachineConstant(constant, allocator);
    DestroyStateConstant(state, allocator);
    animation::DestroyBlendTreeConstant(tree, allocator);
    EXPECT_EQ(0, allocator.Live());
}

// Both sides' layers and every leaf array share one block, as in the controller's: each array is its own, zeroed at first,
// aligned for its type (a layer's first on 8 bytes), and every slot of every array can be written without touching another.
TEST(StateMachineInstanceTest, AnOutputsLeafArraysAreDisjoint)
{
    CountingAllocator allocator;
    // The lengths matter for the padding: 8 one-byte flags end on an 8 byte boundary, while 1, 3,
    // 5 and 9 do not and need a gap before the next layer's arrays.
    for (uint32_t maxLeafCount : {1u, 3u, 5u, 8u, 9u})
    {
        // A machine without states will do, as the output depends on the number of motion sets, 3,
        // and on the leaf count.
        StateMachineConstant* constant = CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 3, allocator);
        ArenaAllocator instance;
        memory::RecordSize size;
        // Adds up the parts in advance. The total has to cover what CreateStateMachineOutput then
        // asks for, alignment gaps included, so a change to one needs the same change in the
        // other.
        AddStateMachineOutputSize(constant, maxLeafCount, size);
        // The lambda's allocator hands out pieces of the one block, and the block count below
        // confirms that the arena was asked once.
        StateMachineOutput* output = memory::CreateInOneBlock<StateMachineOutput>(
            instance, size, [&](memory::Allocator& parts) { return CreateStateMachineOutput(constant, maxLeafCount, parts); });
        ASSERT_NE(nullptr, output);
        EXPECT_EQ(1u, instance.BlockCount());
        ASSERT_EQ(3u, output->m_MotionSetCount);
        BlendNode* sides[] = {&output->m_Left, &output->m_Right};
        for (BlendNode* side : sides)
            for (uint32_t i = 0; i < 3; ++i)
            {
                const BlendNodeLayer& layer = side->m_Layers[i];
                EXPECT_EQ(0u, layer.m_OutputCount);
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(layer.m_WeightArray) % alignof(float));
                // Each layer's arrays start on 8 bytes, whatever the length of the previous layer's flags.
                EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(layer.m_ClipIndexArray) % 8) << maxLeafCount << " " << i;
                for (uint32_t n = 0; n < maxLeafCount; ++n)
                    EXPECT_TRUE(layer.m_ClipIndexArray[n] == 0 && layer.m_WeightArray[n] == 0.0f && layer.m_TimeScaleArray[n] == 0.0f &&
                                layer.m_CycleOffsetArray[n] == 0.0f && !layer.m_MirrorArray[n]);
            }
        // A distinct value in every slot, then every slot read back.
        auto value = [&](uint32_t side, uint32_t layer, uint32_t array, uint32_t n) { return int32_t(((side * 3 + layer) * 5 + array) * 16 + n + 1); };
        // For arrays 0 to 4 the formula gives each slot its own number, as n stays below 16. Side
        // 1, layer 2, array 3, leaf 4 gives ((1 * 3 + 2) * 5 + 3) * 16 + 4 + 1 = 453. The final +
        // 1 keeps values off the initial 0, and all are small enough for a float to hold exactly.
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t i = 0; i < 3; ++i)
            {
                BlendNodeLayer& layer = sides[s]->m_Layers[i];
                for (uint32_t n = 0; n < maxLeafCount; ++n)
                {
                    layer.m_ClipIndexArray[n] = value(s, i, 0, n);
                    layer.m_WeightArray[n] = float(value(s, i, 1, n));
                    layer.m_TimeScaleArray[n] = float(value(s, i, 2, n));
                    layer.m_CycleOffsetArray[n] = float(value(s, i, 3, n));
                    // A flag can hold only the lowest bit of the number, so the flags alternate
                    // along the leaves, starting with true.
                    layer.m_MirrorArray[n] = (value(s, i, 4, n) & 1) != 0;
                }
                layer.m_OutputCount = uint32_t(value(s, i, 5, 0));
            }
        // Reading starts after the last write. Checking a layer right after filling it would miss
        // a later layer writing over it.
        for (uint32_t s = 0; s < 2; ++s)
            for (uint32_t i = 0; i < 3; ++i)
            {
                const BlendNodeLayer& layer = sides[s]->m_Layers[i];
                EXPECT_EQ(uint32_t(value(s, i, 5, 0)), layer.m_OutputCount);
                for (uint32_t n = 0; n < maxLeafCount; ++n)
                {
                    EXPECT_EQ(value(s, i, 0, n), layer.m_ClipIndexArray[n]) << maxLeafCount << " " << s << " " << i << " " << n;
                    EXPECT_EQ(float(value(s, i, 1, n)), layer.m_WeightArray[n]);
                    EXPECT_EQ(float(value(s, i, 2, n)), layer.m_TimeScaleArray[n]);
                    EXPECT_EQ(float(value(s, i, 3, n)), layer.m_CycleOffsetArray[n]);
                    EXPECT_EQ((value(s, i, 4, n) & 1) != 0, layer.m_MirrorArray[n]);
                }
            }
        // The message lies in the output record itself, so its initial value shows that filling
        // the arrays did not spill into it.
        EXPECT_EQ(uint32_t(kStateMachineMessageNone), output->m_Right.m_Message);
        DestroyStateMachineConstant(constant, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
    // Refuses every block larger than its limit.
    class LimitedAllocator : public kinetra::memory::Allocator
    {
    public:
        // The limit applies to each request on its own, not to the sum. Many small blocks pass
        // where a single large one is refused with null.
        explicit LimitedAllocator(size_t limit) : m_Limit(limit) {}
        void* Allocate(size_t size, size_t alignment) override { return size > m_Limit ? nullptr : m_Inner.Allocate(size, alignment); }
        void Deallocate(void* pointer) override { m_Inner.Deallocate(pointer); }

    private:
        size_t m_Limit;
        ArenaAllocator m_Inner;
    };
}

// Records too large to be made whole, from an allocator that hands out their parts one by one, come out
// without motion sets, as the evaluation expects of records whose tables could not be made, rather than
// not at all (in one block, a refused part leaves no record).
TEST(StateMachineInstanceTest, RecordsWithoutRoomForTheirMotionSetsHaveNone)
{
    // The machine constant comes from an allocator without a limit, so that refusals can only hit
    // the records under test.
    CountingAllocator constants;
    StateMachineConstant* constant = CreateStateMachineConstant(nullptr, 0, 0, nullptr, 0, nullptr, 0, 3, constants);
    // Enough for the output record itself with 16 bytes to spare, but not for the arrays of three
    // motion sets.
    LimitedAllocator allocator(sizeof(StateMachineOutput) + 16);
    StateMachineOutput* output = CreateStateMachineOutput(constant, 4, allocator);
    ASSERT_NE(nullptr, output);
    // The count drops to 0 together with the null layers, so a loop over the motion sets does
    // nothing instead of following a null pointer.
    EXPECT_EQ(0u, output->m_MotionSetCount);
    EXPECT_EQ(nullptr, output->m_Left.m_Layers);
    EXPECT_EQ(nullptr, output->m_Right.m_Layers);
    EXPECT_EQ(uint32_t(kStateMachineMessageNone), output->m_Left.m_Message);
    // The size of 1000 pushes an array past the limit, while the workspace record itself still
    // fits and is returned.
    StateWorkspace* workspace = CreateStateWorkspace(1000, 1, 1, allocator);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(0u, workspace->m_MotionSetCount);
    EXPECT_EQ(nullptr, workspace->m_BlendTreeInputArray);
    DestroyStateMachineConstant(constant, constants);
    EXPECT_EQ(0, constants.Live());
}
