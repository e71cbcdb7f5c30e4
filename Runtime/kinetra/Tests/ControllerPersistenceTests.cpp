/*
 * Checks that controller and state-machine constants, and the memories of a running character,
 * survive being written and read back, and that data in older layouts still loads. The round-trip
 * tests hand an object to ExpectRoundTrips together with a lambda that inspects the copy read
 * back. For older data, small structs give the type name of the current class but transfer the
 * older fields; ReadOlder writes such a struct, describes it with a type tree and reads the bytes
 * into the current class. Values are mostly picked to differ from their neighbours, so that a
 * field read into the wrong place is noticed.
 */
#include <gtest/gtest.h>

#include "Runtime/Testing/KinetraCharacter.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/memory/linkarray.h"

using namespace kinetra;
using namespace kinetra::statemachine;
using namespace kinetratest;

namespace
{
    // Two states, a guarded transition, an any-state transition, an entry selector and a 1D tree.
    struct StoredStateMachine
    {
        // Everything the constructor makes lives in this arena, so constant is valid as long as
        // this object is and needs no delete.
        ArenaAllocator allocator;
        StateMachineConstant* constant;

        // Builds from the leaves up, because a Create call takes its finished children:
        // conditions, transitions, selector, tree, states, then the machine.
        StoredStateMachine()
        {
            // The two conditions are shared out: toRun takes both, the any-state transition the
            // second (id 78), and the selector's route the first (id 77).
            ConditionConstant* conditions[] = {CreateConditionConstant(kConditionModeGreater, 77, 0.5f, allocator),
                                               CreateConditionConstant(kConditionModeIfNot, 78, 0.0f, allocator)};
            TransitionConstant* toRun = CreateTransitionConstant(conditions, 2, 30000, 0.25f, 0.1f, 0.8f, true, true,
                                                                 kInterruptionSourceDestinationThenSource, false, true, 501, 502, 503, allocator);
            TransitionConstant* any = CreateTransitionConstant(&conditions[1], 1, 1, 0.5f, 0.0f, 0.9f, false, false, 0, true, false, 601, 602, 603, allocator);
            SelectorTransitionConstant* route = CreateSelectorTransitionConstant(&conditions[0], 1, 1, allocator);
            SelectorStateConstant* selector = CreateSelectorStateConstant(&route, 1, 901, true, allocator);
            // Indices into the node array below: node 0 blends nodes 1 and 2, at thresholds -1 and
            // 2. The second leaf is mirrored and has a cycle offset, the first has neither, so the
            // two can be told apart after reading.
            const uint32_t children[] = {1, 2};
            const float thresholds[] = {-1.0f, 2.0f};
            animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(77, 2, children, thresholds, allocator),
                                                         animation::CreateBlendTreeNodeConstant(4u, 1.0f, false, 0.0f, allocator),
                                                         animation::CreateBlendTreeNodeConstant(5u, 1.0f, true, 0.25f, allocator)};
            // One tree per motion set. Idle has none in its first set and the three-node tree in
            // its second, which tests that the gap is kept.
            animation::BlendTreeConstant* trees[] = {nullptr, animation::CreateBlendTreeConstant(nodes, 3, allocator)};
            StateConstant* idle = CreateStateConstant(&toRun, 1, 1.5f, 79, false, true, true, 80, 0.3f, 81, trees, 2, 11, 12, 13, 14, true, allocator);
            StateConstant* run = CreateStateConstant(nullptr, 0, 1.0f, 0, true, false, false, 0, 0.0f, 0, &trees[1], 1, 21, 22, 23, 24, false, allocator);
            // Set by hand after creation, so that the test has a known offset other than zero to
            // look for.
            idle->m_LeafInfoArray[1].m_IndexOffset = 6;
            StateConstant* states[] = {idle, run};
            constant = CreateStateMachineConstant(states, 2, 1, &any, 1, &selector, 1, 2, allocator);
        }
    };
}

TEST(StateMachinePersistenceTest, ConstantsRoundTripWithEveryField)
{
    StoredStateMachine stored;
    ExpectRoundTrips(*stored.constant, [](StateMachineConstant& read) {
        // The counts are asserted before the arrays are indexed. A failing ASSERT returns from
        // this lambda, so nothing behind a wrong count is read.
        ASSERT_EQ(2u, read.m_StateConstantCount);
        EXPECT_EQ(1u, read.m_DefaultState);
        EXPECT_EQ(2u, read.m_MotionSetCount);
        const StateConstant& idle = *read.m_StateConstantArray[0];
        EXPECT_EQ(1.5f, idle.m_Speed);
        EXPECT_EQ(0.3f, idle.m_CycleOffset) << "current data keeps its cycle offset";
        EXPECT_EQ(12u, idle.m_PathID);
        EXPECT_EQ(81u, idle.m_CycleOffsetParamID);
        EXPECT_FALSE(idle.m_IKOnFeet);
        EXPECT_TRUE(idle.m_Mirror);
        EXPECT_TRUE(idle.m_Loop);
        ASSERT_EQ(2u, idle.m_BlendTreeCount);
        // -1 marks the motion set without a tree. The one tree that exists is stored at index 0,
        // so the second set points there and m_BlendTreeConstantCount is 1, although there are two
        // sets.
        EXPECT_EQ(-1, idle.m_BlendTreeConstantIndexArray[0]);
        EXPECT_EQ(0, idle.m_BlendTreeConstantIndexArray[1]);
        // The leaf info lists the ids of the tree's leaves, 4 and 5, so entry 1 is 5. The set
        // without a tree has an empty list.
        ASSERT_EQ(2u, idle.m_LeafInfoArray[1].m_Count);
        EXPECT_EQ(5u, idle.m_LeafInfoArray[1].m_IDArray[1]);
        EXPECT_EQ(6u, idle.m_LeafInfoArray[1].m_IndexOffset);
        EXPECT_EQ(0u, idle.m_LeafInfoArray[0].m_Count);
        ASSERT_EQ(1u, idle.m_BlendTreeConstantCount);
        const animation::BlendTreeConstant& tree = *idle.m_BlendTreeConstantArray[0];
        ASSERT_EQ(3u, tree.m_NodeCount);
        // The root's thresholds hang on a separate pointer, which is checked for null before it is
        // followed.
        ASSERT_FALSE(tree.m_NodeArray[0]->m_Blend1dData.IsNull());
        EXPECT_EQ(2.0f, tree.m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1]);
        EXPECT_EQ(2u, tree.m_NodeArray[0]->m_ChildIndices[1]);
        EXPECT_TRUE(tree.m_NodeArray[2]->m_Mirror);
        EXPECT_EQ(0.25f, tree.m_NodeArray[2]->m_CycleOffset);

        ASSERT_EQ(1u, idle.m_TransitionConstantCount);
        const TransitionConstant& toRun = *idle.m_TransitionConstantArray[0];
        EXPECT_EQ(30000u, toRun.m_DestinationState);
        EXPECT_EQ(0.8f, toRun.m_ExitTime);
        EXPECT_TRUE(toRun.m_HasExitTime);
        EXPECT_TRUE(toRun.m_HasFixedDuration);
        EXPECT_EQ(kInterruptionSourceDestinationThenSource, toRun.m_InterruptionSource);
        EXPECT_FALSE(toRun.m_OrderedInterruption);
        EXPECT_TRUE(toRun.m_CanTransitionToSelf);
        EXPECT_EQ(503u, toRun.m_UserID);
        ASSERT_EQ(2u, toRun.m_ConditionConstantCount);
        EXPECT_EQ(uint32_t(kConditionModeGreater), toRun.m_ConditionConstantArray[0]->m_ConditionMode);
        EXPECT_EQ(0.5f, toRun.m_ConditionConstantArray[0]->m_EventThreshold);
        // The order of the conditions has to survive as well: id 78 was second in the list given
        // to toRun.
        EXPECT_EQ(78u, toRun.m_ConditionConstantArray[1]->m_EventID);

        ASSERT_EQ(1u, read.m_AnyStateTransitionConstantCount);
        EXPECT_EQ(602u, read.m_AnyStateTransitionConstantArray[0]->m_ID);
        ASSERT_EQ(1u, read.m_SelectorStateConstantCount);
        const SelectorStateConstant& selector = *read.m_SelectorStateConstantArray[0];
        EXPECT_TRUE(selector.m_IsEntry);
        EXPECT_EQ(901u, selector.m_FullPathID);
        ASSERT_EQ(1u, selector.m_TransitionConstantCount);
        EXPECT_EQ(1u, selector.m_TransitionConstantArray[0]->m_Destination);
        EXPECT_EQ(77u, selector.m_TransitionConstantArray[0]->m_ConditionConstantArray[0]->m_EventID);
    });
}

namespace
{
    // A state as version 1 stored it: the path id under "m_ID", a cycle offset that meant nothing.
    struct OlderStateConstant
    {
        // The values differ from what a current state should end up with where a rule applies: the
        // 0.7 must come out as 0, and the 12 must arrive in m_PathID.
        uint32_t m_NameID = 11, m_ID = 12;
        float m_Speed = 2.0f, m_CycleOffset = 0.7f;
        // The same name as the current type, so that the type tree describes the data as a state.
        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_NameID, "m_NameID");
            transfer.Transfer(m_ID, "m_ID");
            transfer.Transfer(m_Speed, "m_Speed");
            transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        }
    };

    // A transition from before ordered interruption and exit times.
    struct OlderTransitionConstant
    {
        // Has two fields and sets no version, so what the reader gives for the others can't come
        // from the data.
        uint32_t m_DestinationState = 3;
        float m_TransitionDuration = 0.4f;
        static const char* GetTypeString() { return "TransitionConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_DestinationState, "m_DestinationState");
            transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        }
    };

    // The tree and the bytes both come from the older struct's Transfer, so they describe the same
    // layout, and SafeRead fits that to the current type. It returns the reader's success, which
    // callers assert before looking at a field. Whatever the read allocates goes into the arena,
    // so the arena has to outlive the result.
    template<class Older, class Current>
    bool ReadOlder(Older& older, Current& read, ArenaAllocator& arena)
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTree(older, tree);
        const Bytes data = WriteStream<false>(older);
        return SafeRead(read, tree, data, arena);
    }
}

TEST(StateMachinePersistenceTest, OlderStatesAndTransitionsReadWithTheirRules)
{
    // Runs before the read, here and in the layer-name test below, the two tests in which a stored
    // field has a name the current class no longer uses.
    StateConstant::InitializeClass();
    ArenaAllocator arena;
    OlderStateConstant olderState;
    StateConstant state;
    ASSERT_TRUE(ReadOlder(olderState, state, arena));
    EXPECT_EQ(12u, state.m_PathID) << "\"m_ID\" is read as the path id";
    EXPECT_EQ(2.0f, state.m_Speed);
    EXPECT_EQ(0.0f, state.m_CycleOffset) << "version 1 cycle offsets are dropped";
    EXPECT_TRUE(state.m_WriteDefaultValues) << "fields the data lacks keep their defaults";

    OlderTransitionConstant olderTransition;
    TransitionConstant transition;
    ASSERT_TRUE(ReadOlder(olderTransition, transition, arena));
    EXPECT_EQ(3u, transition.m_DestinationState);
    // Neither this nor the exit time is in the stored data; true and 0.9 are what a newly
    // constructed transition holds. Changing those defaults would change how older transitions
    // play.
    EXPECT_TRUE(transition.m_OrderedInterruption);
    EXPECT_EQ(0.9f, transition.m_ExitTime);
}

namespace
{
    // Stores its layers under the human-layer names, which the current class must read into
    // m_LayerCount and m_LayerArray. The older struct has no other fields.
    struct OlderControllerConstant
    {
        uint32_t m_HumanLayerCount = 0;
        OffsetPtr<OffsetPtr<animation::LayerConstant> > m_HumanLayerArray;
        static const char* GetTypeString() { return "ControllerConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TransferBlobCountedArray(transfer, m_HumanLayerCount, "m_HumanLayerCount", m_HumanLayerArray, "m_HumanLayerArray");
        }
    };
}

TEST(ControllerPersistenceTest, OlderHumanLayerNamesLoadTheSameLayers)
{
    animation::ControllerConstant::InitializeClass();
    ArenaAllocator arena;
    // The layers differ in motion set index, 0 and 1, and the next line gives the second a weight
    // of its own, so the checks on entry 1 also show that the order was kept.
    animation::LayerConstant* layers[] = {animation::CreateLayerConstant(0, 0, arena), animation::CreateLayerConstant(0, 1, arena)};
    layers[1]->m_DefaultWeight = 0.75f;
    OlderControllerConstant older;
    older.m_HumanLayerCount = 2;
    // LinkArray turns the local array of plain pointers into the array of offset pointers the
    // field holds, with its memory in the arena.
    older.m_HumanLayerArray.Set(memory::LinkArray(layers, 2, arena));
    animation::ControllerConstant read;
    ASSERT_TRUE(ReadOlder(older, read, arena));
    ASSERT_EQ(2u, read.m_LayerCount);
    EXPECT_EQ(1u, read.m_LayerArray[1]->m_StateMachineMotionSetIndex);
    EXPECT_EQ(0.75f, read.m_LayerArray[1]->m_DefaultWeight);
}

namespace
{
    // A layer whose stored form carries only its weight.
    struct WeightOnlyLayerConstant
    {
        // The one value the data supplies. The test expects all the others it checks to come from
        // the constructor of the current layer, so a field left without an initial value there
        // would show up as garbage.
        float m_DefaultWeight = 0.5f;
        static const char* GetTypeString() { return "LayerConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_DefaultWeight, "m_DefaultWeight"); }
    };
}

TEST(ControllerPersistenceTest, ALayerTheDataDescribesOnlyInPartKeepsTheConstructedValues)
{
    ArenaAllocator arena;
    WeightOnlyLayerConstant stored;
    // The reader constructs the layer and reads what the data has into it.
    animation::LayerConstant read;
    ASSERT_TRUE(ReadOlder(stored, read, arena));
    EXPECT_EQ(0.5f, read.m_DefaultWeight);
    EXPECT_EQ(0u, read.m_StateMachineIndex) << "the layer plays the first state machine";
    EXPECT_EQ(0u, read.m_StateMachineMotionSetIndex);
    EXPECT_EQ(0u, read.m_BodyMask.word0);
    EXPECT_EQ(0u, read.m_BodyMask.word1);
    EXPECT_TRUE(read.m_SkeletonMask.IsNull());
    EXPECT_EQ(0u, read.m_Binding);
    EXPECT_EQ(0, read.m_LayerBlendingMode);
    EXPECT_TRUE(read.m_IKPass);
    EXPECT_FALSE(read.m_SyncedLayerAffectsTiming);
}

TEST(ControllerPersistenceTest, ControllersAndTheirMemoriesRoundTrip)
{
    ArenaAllocator allocator;
    CharacterSetup setup;
    setup.secondLayer = true;
    CharacterAsset asset(setup, allocator);
    CharacterInstance character(asset, allocator);
    // Two steps at this speed leave the first state machine in the middle of its transition to
    // state 1. The memory is stored in that condition, so the transition fields and the blending
    // states have something in them to lose.
    character.SetSpeed(1.0f);
    character.Step();
    character.Step();

    // With the second layer switched on there are two state machines, and layer 1 has to point at
    // the second one, index 1, after reading.
    ExpectRoundTrips(*asset.controller, [](animation::ControllerConstant& read) {
        ASSERT_EQ(2u, read.m_LayerCount);
        EXPECT_EQ(1u, read.m_LayerArray[1]->m_StateMachineIndex);
        ASSERT_EQ(2u, read.m_StateMachineCount);
        const StateConstant& run = *read.m_StateMachineArray[0]->m_StateConstantArray[1];
        EXPECT_EQ(2u, run.m_LeafInfoArray[0].m_IndexOffset);
        ASSERT_FALSE(read.m_Values.IsNull());
        EXPECT_EQ(2u, read.m_Values->m_Count);
        ASSERT_FALSE(read.m_DefaultValues.IsNull());
        EXPECT_EQ(1u, read.m_DefaultValues->m_FloatCount);
    });

    ExpectRoundTrips(*character.controllerMemory, [&](animation::ControllerMemory& read) {
        ASSERT_EQ(2u, read.m_StateMachineCount);
        const StateMachineMemory& running = *read.m_StateMachineMemory[0];
        EXPECT_TRUE(running.m_InTransition);
        EXPECT_EQ(1u, running.m_NextStateIndex);
        // Computed values are compared with the live character instead of fixed numbers, so the
        // test doesn't depend on how the evaluation arrives at them. The character isn't stepped
        // between writing and comparing.
        EXPECT_EQ(character.controllerMemory->m_StateMachineMemory[0]->m_TransitionTime, running.m_TransitionTime);
        ASSERT_EQ(1u, running.m_MotionSetCount);
        ASSERT_EQ(2u, read.m_LayerCount);
        EXPECT_EQ(1.0f, read.m_LayerWeights[1]);
        const animation::BlendingState& layer0 = read.m_BlendingStateArray[0];
        ASSERT_FALSE(layer0.m_DynamicValuesBlending.IsNull());
        EXPECT_EQ(character.controllerMemory->m_BlendingStateArray[0].m_DynamicValuesBlending->m_FloatValues[0],
                  layer0.m_DynamicValuesBlending->m_FloatValues[0]);
        ASSERT_FALSE(layer0.m_MotionBlending.IsNull());
        EXPECT_EQ(character.controllerMemory->m_BlendingStateArray[0].m_MotionBlending->m_MotionX.t.z, layer0.m_MotionBlending->m_MotionX.t.z);
        EXPECT_FALSE(read.m_Values.IsNull());
        EXPECT_EQ(1.0f, read.m_Values->m_FloatValues[0]);
    });

    // Set by hand to have a known value to look for; the check below expects exactly 0.25.
    character.memory->m_PivotWeight = 0.25f;
    ExpectRoundTrips(*character.memory, [&](animation::AvatarMemory& read) {
        ExpectEqual(character.memory->m_AvatarX.t, read.m_AvatarX.t, "avatar position");
        EXPECT_EQ(0.25f, read.m_PivotWeight);
        EXPECT_FALSE(read.m_FirstEval);
        // The avatar's memory points at the controller's, so the nested memory has to be written
        // and read along with it, both layers included.
        ASSERT_FALSE(read.m_ControllerMemory.IsNull());
        EXPECT_EQ(2u, read.m_ControllerMemory->m_LayerCount);
    });
}
