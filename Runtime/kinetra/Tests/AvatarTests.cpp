/*
 * Builds small avatars, controllers and animation sets by hand and checks what the create
 * functions allocate, index and size, and what survives a write and read. Helpers make skeletons
 * and blend trees with known ids, and a fixture combines them into a controller with three layers
 * over two state machines. The tests then derive outputs, memories and workspaces from those
 * constants and compare them with counts worked out by hand. The constants refer to parts the test
 * owns, so teardown runs from the dependent object down to its parts. Leaks show up as a non-zero
 * Live() count, read once everything has been destroyed.
 */
#include <gtest/gtest.h>

#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;

namespace
{
// Nodes take the ids in list order, so a test can predict the index of any id. The caller owns the
// result and must hand it to DestroySkeleton with the same allocator.
skeleton::Skeleton* MakeSkeleton(std::initializer_list<uint32_t> ids, memory::Allocator& allocator)
{
    skeleton::Skeleton* result = skeleton::CreateSkeleton(int32_t(ids.size()), 0, allocator);
    uint32_t i = 0;
    for (uint32_t id : ids)
    {
        // The first node is the root and the others hang directly from it: {10, 20, 30, 40} gives
        // the parents -1, 0, 0, 0. A parent therefore comes before its children.
        result->m_Node[i].m_ParentId = i == 0 ? -1 : 0;
        // The increment sits in the last use of i, so the parent and the id go to the same node.
        result->m_ID[i++] = id;
    }
    return result;
}

// Compares exactly, with no tolerance, so it suits transforms that were set to identity rather
// than computed. Of t and s only x, y and z are looked at.
bool IsIdentity(const math::xform& x)
{
    return x.t.x == 0 && x.t.y == 0 && x.t.z == 0 && x.q.x == 0 && x.q.y == 0 && x.q.z == 0 && x.q.w == 1 && x.s.x == 1 && x.s.y == 1 && x.s.z == 1;
}

// A tree with the given number of leaves: one clip, or a 1D node over n clips.
BlendTreeConstant* MakeTree(uint32_t leaves, uint32_t firstClip, memory::Allocator& allocator)
{
    // A single leaf needs no blend node; the tree is made straight from the clip id.
    if (leaves == 1)
        return CreateBlendTreeConstant(firstClip, allocator);
    std::vector<BlendTreeNodeConstant*> nodes;
    std::vector<uint32_t> children;
    std::vector<float> thresholds;
    for (uint32_t i = 0; i < leaves; ++i)
    {
        // Children are positions in the node array. The blend node takes position 0, so leaf i
        // sits at i + 1. MakeTree(3, 210) gives children 1, 2, 3, thresholds 0, 1, 2 and clips
        // 210, 211, 212.
        children.push_back(i + 1);
        thresholds.push_back(float(i));
    }
    // The blend node has to be pushed before the leaves, or the child positions above would be off
    // by one.
    nodes.push_back(CreateBlendTreeNodeConstant(1u, leaves, children.data(), thresholds.data(), allocator));
    for (uint32_t i = 0; i < leaves; ++i)
        nodes.push_back(CreateBlendTreeNodeConstant(firstClip + i, 1.0f, false, 0.0f, allocator));
    return CreateBlendTreeConstant(nodes.data(), uint32_t(nodes.size()), allocator);
}
}

// With no skeleton, human or root motion skeleton there is nothing to size a pose by, so the pose
// pointers must stay null while the transforms and scalar fields still get their starting values.
TEST(AvatarTest, AnEmptyAvatarHasNoPosesAndIdentityState)
{
    CountingAllocator allocator;
    // The arguments used in these tests are the avatar skeleton, two parts left null throughout,
    // the human, the root motion skeleton, the root motion bone index and that bone's transform.
    // An index of -1 means no bone.
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
    EXPECT_EQ(-1, avatar->m_RootMotionBoneIndex);
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_TRUE(IsIdentity(avatar->m_RootMotionBoneX));

    AvatarOutput* output = CreateAvatarOutput(avatar, false, allocator);
    EXPECT_EQ(nullptr, output->m_SkeletonPoseOutput);
    EXPECT_EQ(nullptr, output->m_HumanPose);
    EXPECT_EQ(nullptr, output->m_HumanPoseBase);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
    EXPECT_EQ(nullptr, workspace->m_HumanLocalPose);
    EXPECT_EQ(nullptr, workspace->m_RootMotionLocalPose);
    EXPECT_TRUE(IsIdentity(workspace->m_PredictedAvatarX));

    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    EXPECT_TRUE(IsIdentity(memory->m_AvatarX));
    EXPECT_TRUE(IsIdentity(memory->m_LeftFootX));
    EXPECT_EQ(0.5f, memory->m_PivotWeight);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    // The memory block must start on a 16-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % 16);

    AvatarInput* input = CreateAvatarInput(avatar, allocator);
    EXPECT_EQ(-1, input->m_TargetIndex);
    EXPECT_EQ(1.0f, input->m_TargetTime);
    EXPECT_EQ(1.0f, input->m_FeetPivotActive);
    EXPECT_EQ(nullptr, input->m_GotoStateRequests);
    // CreateAvatarInput leaves this array null. Filling it from the same allocator makes
    // DestroyAvatarInput responsible for it: if the array were not freed there, the Live() check
    // at the end would fail.
    input->m_GotoStateRequests = memory::ConstructArray<statemachine::GotoStateInfo>(allocator, 2);

    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarConstant(avatar, allocator);
    EXPECT_EQ(0, allocator.Live());
}

// Every layer step asks this of the avatar: a human counts only with a skeleton of at least one node.
TEST(AvatarTest, HumanoidNeedsAHumanWithANonEmptySkeleton)
{
    struct Case { bool human; bool skeleton; uint32_t nodes; bool expected; };
    // The rows go from nothing to a usable human. The third is the edge case: a skeleton is set
    // but has 0 nodes, so the avatar is still not human. One node is enough.
    const Case kCases[] = {{false, false, 0, false}, {true, false, 0, false}, {true, true, 0, false}, {true, true, 1, true}, {true, true, 3, true}};
    for (const Case& c : kCases)
    {
        // These parts live on the stack and are made anew for each case. They are declared before
        // the avatar that points at them, so they outlive it.
        skeleton::Skeleton humanSkeleton;
        humanSkeleton.m_Count = c.nodes;
        human::Human human;
        if (c.skeleton)
            human.m_Skeleton.Set(&humanSkeleton);
        AvatarConstant avatar;
        if (c.human)
            avatar.m_Human.Set(&human);
        EXPECT_EQ(avatar.IsHuman(), c.expected) << c.human << c.skeleton << c.nodes;
    }
}

// Human and root motion skeletons may hold fewer nodes than the avatar skeleton, and in another
// order. The maps must therefore be built by matching ids, not positions.
TEST(AvatarTest, HumanAndRootMotionMapsFollowTheNodeIds)
{
    CountingAllocator allocator;
    // The avatar indices are 10 at 0, 20 at 1, 30 at 2 and 40 at 3. The human lists 30 before 10
    // on purpose: a map that merely copied positions would give 0, 1 and fail.
    skeleton::Skeleton* avatarSkeleton = MakeSkeleton({10, 20, 30, 40}, allocator);
    skeleton::Skeleton* humanSkeleton = MakeSkeleton({30, 10}, allocator);
    skeleton::Skeleton* rootMotionSkeleton = MakeSkeleton({10, 30}, allocator);
    human::Human* human = memory::Construct<human::Human>(allocator);
    human->m_Skeleton.Set(humanSkeleton);

    AvatarConstant* humanoid = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, -1, math::xform(), allocator);
    ASSERT_TRUE(humanoid->IsHuman());
    ASSERT_EQ(2u, humanoid->m_HumanSkeletonIndexCount);
    // Human node 0 has id 30, which is avatar node 2; human node 1 has id 10, which is avatar node
    // 0.
    EXPECT_EQ(2, humanoid->m_HumanSkeletonIndexArray[0]);
    EXPECT_EQ(0, humanoid->m_HumanSkeletonIndexArray[1]);
    ASSERT_EQ(4u, humanoid->m_HumanSkeletonReverseIndexCount);
    // The opposite direction, with one entry for each avatar node. Ids 10 and 30 lead to human
    // nodes 1 and 0; ids 20 and 40 are not in the human skeleton and get -1.
    const int32_t reverse[] = {1, -1, 0, -1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(reverse[i], humanoid->m_HumanSkeletonReverseIndexArray[i]) << i;
    EXPECT_EQ(0u, humanoid->m_RootMotionSkeletonIndexCount);

    AvatarWorkspace* humanWorkspace = CreateAvatarWorkspace(humanoid, allocator);
    ASSERT_NE(nullptr, humanWorkspace->m_HumanLocalPose);
    EXPECT_EQ(2u, humanWorkspace->m_HumanGlobalPose->m_Count);
    EXPECT_NE(nullptr, humanWorkspace->m_ScratchHumanPose);
    EXPECT_EQ(nullptr, humanWorkspace->m_RootMotionLocalPose);

    // Shares the avatar skeleton with the humanoid but has a root motion skeleton in place of a
    // human. Ids 10 and 30 map to avatar nodes 0 and 2, and the human map stays null.
    AvatarConstant* generic = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootMotionSkeleton, 2, math::xform(), allocator);
    ASSERT_EQ(2u, generic->m_RootMotionSkeletonIndexCount);
    EXPECT_EQ(0, generic->m_RootMotionSkeletonIndexArray[0]);
    EXPECT_EQ(2, generic->m_RootMotionSkeletonIndexArray[1]);
    EXPECT_TRUE(generic->m_HumanSkeletonIndexArray.IsNull());
    AvatarWorkspace* genericWorkspace = CreateAvatarWorkspace(generic, allocator);
    ASSERT_NE(nullptr, genericWorkspace->m_RootMotionGlobalPose);
    EXPECT_EQ(2u, genericWorkspace->m_RootMotionGlobalPose->m_Count);
    EXPECT_EQ(nullptr, genericWorkspace->m_HumanLocalPose);

    // Only a generic character may skip its skeleton pose.
    struct Case { AvatarConstant* avatar; bool skip; bool pose; bool humanPoses; };
    // The second column is the skip flag passed to CreateAvatarOutput. Asking to skip removes the
    // pose for the generic avatar in row two, but has no effect on the humanoid in row three.
    const Case cases[] = {{generic, false, true, false}, {generic, true, false, false}, {humanoid, true, true, true}, {humanoid, false, true, true}};
    for (const Case& c : cases)
    {
        AvatarOutput* output = CreateAvatarOutput(c.avatar, c.skip, allocator);
        EXPECT_EQ(c.pose, output->m_SkeletonPoseOutput != nullptr) << c.skip;
        if (c.pose)
        {
            // The pose is sized by the avatar skeleton's 4 nodes, not by the 2 of the human or
            // root motion skeleton.
            EXPECT_EQ(4u, output->m_SkeletonPoseOutput->m_Count);
        }
        EXPECT_EQ(c.humanPoses, output->m_HumanPose != nullptr && output->m_HumanPoseBase != nullptr);
        DestroyAvatarOutput(output, allocator);
    }

    // Workspaces go first, then the avatars, then the human and the skeletons. Both avatars refer
    // to the same avatar skeleton, so it is released once here, after both are gone.
    DestroyAvatarWorkspace(genericWorkspace, allocator);
    DestroyAvatarWorkspace(humanWorkspace, allocator);
    DestroyAvatarConstant(generic, allocator);
    DestroyAvatarConstant(humanoid, allocator);
    memory::Release(allocator, human);
    skeleton::DestroySkeleton(rootMotionSkeleton, allocator);
    skeleton::DestroySkeleton(humanSkeleton, allocator);
    skeleton::DestroySkeleton(avatarSkeleton, allocator);
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
// Two state machines: SM0 with two motion sets, states A (2, 1 leaves) and B (1, 3); SM1 with state C (1 leaf).
// Layers: 0 plays SM0, 1 plays SM1, 2 is synced to SM0's second motion set. Parameters: float Speed, trigger Jump, bool, int.
struct Controller
{
    // Builds from the bottom up, because each create call takes pointers to the parts made before
    // it: trees, states, state machines, layers, parameters with their defaults, and the
    // controller last.
    explicit Controller(memory::Allocator& allocator) : m_Allocator(allocator)
    {
        // Position in each array is the motion set. State A plays clips 100 and 101 in set 0 and
        // clip 110 in set 1; state B plays 200 in set 0 and 210 to 212 in set 1.
        BlendTreeConstant* a[] = {MakeTree(2, 100, allocator), MakeTree(1, 110, allocator)};
        BlendTreeConstant* b[] = {MakeTree(1, 200, allocator), MakeTree(3, 210, allocator)};
        BlendTreeConstant* c[] = {MakeTree(1, 300, allocator)};
        // The local arrays end with the constructor, so the tree pointers are kept here for the
        // destructor to free.
        m_Trees = {a[0], a[1], b[0], b[1], c[0]};
        // The number after the tree array is its length, one tree per motion set: 2 for A and B, 1
        // for C.
        m_States = {statemachine::CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, a, 2, 1, 1, 1, 0, true, allocator),
                    statemachine::CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, b, 2, 2, 2, 2, 0, true, allocator),
                    statemachine::CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, c, 1, 3, 3, 3, 0, true, allocator)};
        // Each machine takes a run of neighbouring entries in m_States: two from index 0 (A and
        // B), one from index 2 (C). Reordering m_States would change which machine owns which
        // state. The last number is the motion set count, which the controller memory test reads
        // back as 2 and 1.
        m_StateMachines = {statemachine::CreateStateMachineConstant(&m_States[0], 2, 0, nullptr, 0, nullptr, 0, 2, allocator),
                           statemachine::CreateStateMachineConstant(&m_States[2], 1, 0, nullptr, 0, nullptr, 0, 1, allocator)};
        // The arguments are the state machine index and the motion set index. The third layer
        // therefore reuses machine 0 with set 1 rather than having a machine of its own.
        m_Layers = {CreateLayerConstant(0, 0, allocator), CreateLayerConstant(1, 0, allocator), CreateLayerConstant(0, 1, allocator)};
        // Three different weights, so that a mix-up of layers shows in the memory test.
        m_Layers[0]->m_DefaultWeight = 1.0f;
        m_Layers[1]->m_DefaultWeight = 0.25f;
        m_Layers[2]->m_DefaultWeight = 0.5f;
        const uint32_t types[] = {kValueTypeFloat, kValueTypeTrigger, kValueTypeBool, kValueTypeInt};
        m_Parameters = CreateValueArrayConstant(types, 4, allocator);
        m_Defaults = CreateValueArray(m_Parameters, allocator);
        // Values are indexed within their own type, not by parameter number. The int is the fourth
        // parameter but the first int, so it is m_IntValues[0].
        m_Defaults->m_FloatValues[0] = 0.75f;
        m_Defaults->m_IntValues[0] = 3;
        // The animated values, separate from the parameters: two floats and one position. The
        // blending buffers are expected to have these counts.
        const uint32_t bindingTypes[] = {kValueTypeFloat, kValueTypeFloat, kValueTypePosition};
        m_Binding = CreateValueArrayConstant(bindingTypes, 3, allocator);
        m_Constant = CreateControllerConstant(3, m_Layers.data(), 2, m_StateMachines.data(), m_Parameters, m_Defaults, allocator);
        // The set is filled in by hand with just the two numbers the memory and workspace tests
        // size things by: 4 blend slots for each of 3 layers.
        m_Set.m_MaxBlendState = 4;
        m_Set.m_LayerCount = 3;
    }
    // Frees in the reverse order of building, so nothing is released while a later object still
    // points to it. The defaults go before the parameter description they were created from.
    ~Controller()
    {
        DestroyControllerConstant(m_Constant, m_Allocator);
        DestroyValueArrayConstant(m_Binding, m_Allocator);
        DestroyValueArray(m_Defaults, m_Allocator);
        DestroyValueArrayConstant(m_Parameters, m_Allocator);
        for (LayerConstant* layer : m_Layers)
            DestroyLayerConstant(layer, m_Allocator);
        for (statemachine::StateMachineConstant* stateMachine : m_StateMachines)
            statemachine::DestroyStateMachineConstant(stateMachine, m_Allocator);
        for (statemachine::StateConstant* state : m_States)
            statemachine::DestroyStateConstant(state, m_Allocator);
        for (BlendTreeConstant* tree : m_Trees)
            DestroyBlendTreeConstant(tree, m_Allocator);
    }
    // Held by reference and used again in the destructor, so the allocator must outlive the
    // controller. The tests put the controller in an inner block for that reason, and because
    // Live() can reach 0 only after the destructor has run.
    memory::Allocator& m_Allocator;
    std::vector<BlendTreeConstant*> m_Trees;
    std::vector<statemachine::StateConstant*> m_States;
    std::vector<statemachine::StateMachineConstant*> m_StateMachines;
    std::vector<LayerConstant*> m_Layers;
    ValueArrayConstant* m_Parameters;
    ValueArray* m_Defaults;
    ValueArrayConstant* m_Binding;
    ControllerConstant* m_Constant;
    AnimationSet m_Set;
};
}

// Clip slots are numbered by a running total over the layers and, within a layer, over its states.
// The offset is stored in the state under the layer's motion set, so a state shared by two layers
// holds two offsets.
TEST(ControllerConstantTest, LeafOffsetsNumberTheClipsOfEveryLayerAndState)
{
    CountingAllocator allocator;
    {
        Controller controller(allocator);
        const ControllerConstant* constant = controller.m_Constant;
        ASSERT_EQ(3u, constant->m_LayerCount);
        ASSERT_EQ(2u, constant->m_StateMachineCount);
        EXPECT_EQ(controller.m_Layers[2], constant->m_LayerArray[2].Get());
        EXPECT_EQ(controller.m_StateMachines[1], constant->m_StateMachineArray[1].Get());
        // Layer 0: A 0 (+2), B 2 (+1); layer 1: C 3 (+1); layer 2: A 4 (+1), B 5 (+3).
        EXPECT_EQ(0u, controller.m_States[0]->m_LeafInfoArray[0].m_IndexOffset);
        EXPECT_EQ(2u, controller.m_States[1]->m_LeafInfoArray[0].m_IndexOffset);
        EXPECT_EQ(3u, controller.m_States[2]->m_LeafInfoArray[0].m_IndexOffset);
        // Layer 2 plays the same states again, now through motion set 1. Its count starts after
        // the 2 + 1 + 1 leaves of the first two layers, so A gets 4 and B, after A's single leaf,
        // gets 5.
        EXPECT_EQ(4u, controller.m_States[0]->m_LeafInfoArray[1].m_IndexOffset);
        EXPECT_EQ(5u, controller.m_States[1]->m_LeafInfoArray[1].m_IndexOffset);

        const LayerConstant fresh;
        EXPECT_EQ(0u, fresh.m_StateMachineIndex) << "a fresh layer plays the first state machine";
        EXPECT_TRUE(controller.m_Layers[0]->m_IKPass);
        EXPECT_FALSE(controller.m_Layers[0]->m_SyncedLayerAffectsTiming);
        EXPECT_EQ(0, controller.m_Layers[0]->m_LayerBlendingMode);
        EXPECT_EQ(0u, controller.m_Layers[0]->m_BodyMask.word0);
        EXPECT_TRUE(controller.m_Layers[0]->m_SkeletonMask.IsNull());
    }
    EXPECT_EQ(0, allocator.Live());
}

// Which blending buffers exist depends on two separate questions: root motion decides the motion
// buffer, and a human avatar decides the human pose buffer. The value buffers are there in either
// case.
TEST(ControllerMemoryTest, WeightsParametersAndBlendingStatesFollowTheController)
{
    CountingAllocator allocator;
    {
        Controller controller(allocator);
        skeleton::Skeleton* humanSkeleton = MakeSkeleton({1}, allocator);
        human::Human* human = memory::Construct<human::Human>(allocator);
        human->m_Skeleton.Set(humanSkeleton);
        // One skeleton serves as both the avatar's and the human's, so it is destroyed once at the
        // end.
        AvatarConstant* humanoid = CreateAvatarConstant(humanSkeleton, nullptr, nullptr, human, nullptr, -1, math::xform(), allocator);
        AvatarConstant* generic = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);

        struct Case { AvatarConstant* avatar; bool rootMotion; };
        const Case cases[] = {{humanoid, true}, {generic, false}, {generic, true}};
        for (const Case& c : cases)
        {
            // Taken just before the call, so that the difference afterwards counts the allocations
            // of this one creation.
            const int blocks = allocator.Total();
            ControllerMemory* memory = CreateControllerMemory(controller.m_Constant, c.avatar, &controller.m_Set, controller.m_Binding, c.rootMotion, allocator);
            // Its parts come with it, in one block.
            EXPECT_EQ(blocks + 1, allocator.Total());
            ASSERT_EQ(2u, memory->m_StateMachineCount);
            EXPECT_EQ(2u, memory->m_StateMachineMemory[0]->m_MotionSetCount);
            EXPECT_EQ(1u, memory->m_StateMachineMemory[1]->m_MotionSetCount);
            ASSERT_EQ(3u, memory->m_LayerCount);
            const float weights[] = {1.0f, 0.25f, 0.5f};
            for (uint32_t i = 0; i < 3; ++i)
            {
                EXPECT_EQ(weights[i], memory->m_LayerWeights[i]);
                // Each layer has two blending states, the regular one and one for interrupted
                // transitions, and both must be given the same buffers.
                for (const BlendingState* state : {&memory->m_BlendingStateArray[i], &memory->m_InteruptedTransitionsBlendingStateArray[i]})
                {
                    ASSERT_FALSE(state->m_DynamicValuesBlending.IsNull());
                    EXPECT_EQ(2u, state->m_DynamicValuesBlending->m_FloatCount);
                    EXPECT_EQ(1u, state->m_DynamicValuesBlending->m_PositionCount);
                    EXPECT_FALSE(state->m_DynamicValuesBlendingMask.IsNull());
                    EXPECT_EQ(c.rootMotion, !state->m_MotionBlending.IsNull());
                    EXPECT_EQ(c.avatar == humanoid, !state->m_HumanPoseBlending.IsNull());
                }
            }
            // A copy of the defaults, not the defaults themselves.
            ASSERT_FALSE(memory->m_Values.IsNull());
            // The memory needs its own values: parameters set on one instance must not change the
            // defaults held by the shared controller.
            EXPECT_NE(controller.m_Defaults, memory->m_Values.Get());
            EXPECT_EQ(0.75f, memory->m_Values->m_FloatValues[0]);
            EXPECT_EQ(3, memory->m_Values->m_IntValues[0]);
            EXPECT_EQ(0u, memory->m_FirstEval);
            DestroyControllerMemory(memory, allocator);
        }
        DestroyAvatarConstant(generic, allocator);
        DestroyAvatarConstant(humanoid, allocator);
        memory::Release(allocator, human);
        skeleton::DestroySkeleton(humanSkeleton, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}

// Buffer sizes come from three places: the slot count from the animation set, the value counts
// from the binding, and the trigger bytes from the parameters.
TEST(ControllerWorkspaceTest, SizedByTheAnimationSetAndTheParameters)
{
    CountingAllocator allocator;
    {
        Controller controller(allocator);
        AvatarConstant* generic = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
        for (bool rootMotion : {false, true})
        {
            const int blocks = allocator.Total();
            ControllerWorkspace* workspace = CreateControllerWorkspace(controller.m_Constant, generic, &controller.m_Set, controller.m_Binding, rootMotion,
                                                                       allocator);
            EXPECT_EQ(blocks + 1, allocator.Total());
            ASSERT_EQ(2u, workspace->m_StateMachineCount);
            EXPECT_NE(nullptr, workspace->m_StateMachineOutput[1]);
            EXPECT_NE(nullptr, workspace->m_StateMachineWorkspace[1]);
            EXPECT_EQ(2u, workspace->m_MotionSetTimingWeightCount);

            ASSERT_NE(nullptr, workspace->m_BlendSlots);
            // This is m_MaxBlendState from the fixture's set.
            ASSERT_EQ(4u, workspace->m_BlendSlots->m_Size);
            for (uint32_t i = 0; i < 4; ++i)
            {
                ASSERT_NE(nullptr, workspace->m_BlendSlots->m_DynamicValuesBlending[i]);
                EXPECT_EQ(2u, workspace->m_BlendSlots->m_DynamicValuesBlending[i]->m_FloatCount);
                EXPECT_EQ(0.0f, workspace->m_BlendSlots->m_BlendFactor[i]);
                // Without root motion the m_MotionBlending array itself is null, as checked after
                // the loop, so it must not be indexed then.
                if (rootMotion)
                {
                    EXPECT_NE(nullptr, workspace->m_BlendSlots->m_MotionBlending[i]);
                }
            }
            EXPECT_EQ(rootMotion, workspace->m_BlendSlots->m_MotionBlending != nullptr);
            EXPECT_EQ(nullptr, workspace->m_BlendSlots->m_HumanPoseBlending);
            EXPECT_EQ(rootMotion, !workspace->m_LayerBlendingState.m_MotionBlending.IsNull());
            EXPECT_TRUE(workspace->m_LayerBlendingState.m_HumanPoseBlending.IsNull());

            // 4 slots for each of 3 layers, all fresh.
            ASSERT_EQ(12u, workspace->m_SlotInfoCount);
            for (uint32_t i = 0; i < 12; ++i)
            {
                const SlotInfo& info = workspace->m_SlotInfos[i];
                // An index of -1 marks a slot with no clip or layer yet; 0 would be a valid index.
                EXPECT_EQ(-1, info.m_ClipIndex);
                EXPECT_EQ(-1, info.m_LayerIndex);
                EXPECT_EQ(0.0f, info.m_Weight);
                EXPECT_EQ(1.0f, info.m_Speed);
                EXPECT_FALSE(info.m_FirstEval);
            }
            // m_SlotInfoCount is the room available, 12, while m_SlotCount is the number in use,
            // which starts at 0.
            EXPECT_EQ(0u, workspace->m_SlotCount);
            // One byte for the trigger and one for the bool.
            ASSERT_EQ(2u, workspace->m_ConsumedTriggerCount);
            EXPECT_FALSE(workspace->m_ConsumedTriggers[0] || workspace->m_ConsumedTriggers[1]);
            EXPECT_NE(nullptr, workspace->m_StartValues);
            EXPECT_NE(nullptr, workspace->m_DefaultsMask);
            DestroyControllerWorkspace(workspace, allocator);
        }
        DestroyAvatarConstant(generic, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}

// What counts is how many leaves can be active at once, not how many the tree has. One leaf gives
// 2 * 1 = 2; three leaves on a 1D node give 2 * 2 = 4, not 6.
TEST(AnimationSetTest, MaxBlendStateIsTwiceTheWidestTreeOfThePlayedStates)
{
    CountingAllocator allocator;
    struct Case { uint32_t leaves; uint32_t maxBlendState; };
    // One clip blends alone; a 1D node over three blends two neighbours at most.
    const Case cases[] = {{1, 2}, {3, 4}};
    for (const Case& c : cases)
    {
        BlendTreeConstant* tree = MakeTree(c.leaves, 1, allocator);
        statemachine::StateConstant* state = statemachine::CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, &tree, 1, 1, 1, 1, 0, true,
                                                                               allocator);
        statemachine::StateMachineConstant* stateMachine = statemachine::CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
        LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
        const uint32_t types[] = {kValueTypeFloat, kValueTypeTrigger};
        ValueArrayConstant* parameters = CreateValueArrayConstant(types, 2, allocator);
        ControllerConstant* controller = CreateControllerConstant(1, &layer, 1, &stateMachine, parameters, nullptr, allocator);

        // The clip count is passed in and must match the leaves of the controller, here those of a
        // single tree.
        AnimationSet* set = CreateAnimationSet(controller, c.leaves, allocator);
        EXPECT_EQ(c.maxBlendState, set->m_MaxBlendState) << c.leaves;
        ASSERT_EQ(c.leaves, set->m_ClipCount);
        // A new set has no clips bound yet. Pointers are null and indices are -1, since 0 would
        // name a real curve or clip.
        EXPECT_EQ(nullptr, set->m_ClipArray[0].m_Clip);
        EXPECT_EQ(-1, set->m_ClipArray[0].m_ClipIndex);
        EXPECT_EQ(nullptr, set->m_ClipArray[0].m_Bindings.m_FloatIndex);
        ASSERT_EQ(2u, set->m_ParameterCount);
        EXPECT_EQ(-1, set->m_ParameterCurveIndex[0]);
        EXPECT_EQ(-1, set->m_ParameterCurveIndex[1]);
        ASSERT_EQ(1u, set->m_LayerCount);
        EXPECT_EQ(nullptr, set->m_LayerMaskArray[0]);
        EXPECT_EQ(-1, set->m_GravityWeightIndex);
        EXPECT_EQ(-1, set->m_IntegerRemapStride);
        EXPECT_FALSE(set->m_HasMotionCurves);
        // What the binding set-up adds is the set's to free.
        set->m_LayerMaskArray[0] = CreateValueArrayMask(parameters, allocator);
        set->m_ClipArray[0].m_Bindings.m_FloatIndex = memory::ConstructArray<int16_t>(allocator, 2);
        set->m_DynamicValuesConstant = CreateValueArrayConstant(types, 2, allocator);

        // The set goes before the controller and parameters it was built from. It has to free the
        // mask, the index array and the value description added above, or the final Live() check
        // fails.
        DestroyAnimationSet(set, allocator);
        DestroyControllerConstant(controller, allocator);
        DestroyValueArrayConstant(parameters, allocator);
        DestroyLayerConstant(layer, allocator);
        statemachine::DestroyStateMachineConstant(stateMachine, allocator);
        statemachine::DestroyStateConstant(state, allocator);
        DestroyBlendTreeConstant(tree, allocator);
    }
    // The fixture's widest tree over both motion sets has two or three leaves: 4.
    {
        Controller controller(allocator);
        // The 8 clips are the fixture's leaves over all layers: 2 + 1 in layer 0, 1 in layer 1 and
        // 1 + 3 in layer 2.
        AnimationSet* set = CreateAnimationSet(controller.m_Constant, 8, allocator);
        EXPECT_EQ(4u, set->m_MaxBlendState);
        EXPECT_EQ(3u, set->m_LayerCount);
        DestroyAnimationSet(set, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}

TEST(AnimationSetMemoryTest, OneClipMemoryPerPresentClipSizedByTheBoundOrAllCurves)
{
    CountingAllocator allocator;
    // No controller is needed here: a null one still gives a set with three empty clip entries.
    AnimationSet* set = CreateAnimationSet(nullptr, 3, allocator);
    ClipMuscleConstant* muscleClip = memory::Construct<ClipMuscleConstant>(allocator);
    Clip* clip = CreateClipSimple(0, allocator);
    // Five constant curves, more than either bound count below, so the two ways of sizing give
    // different results.
    CreateConstantClip(clip->m_ConstantClip, 5, allocator);
    muscleClip->m_Clip.Set(clip);
    // Entries 0 and 2 share one clip but bind 3 and 2 curves, which shows that the bound count is
    // taken per entry. Entry 1 stays null to stand for a missing clip.
    set->m_ClipArray[0].m_Clip = muscleClip;
    set->m_ClipArray[0].m_BoundCurveCount = 3;
    set->m_ClipArray[2].m_Clip = muscleClip;
    set->m_ClipArray[2].m_BoundCurveCount = 2;

    struct Case { bool bound; int32_t first; int32_t last; };
    // With the flag set, the clip memories hold the bound counts 3 and 2; without it, both hold
    // the clip's full 5.
    const Case cases[] = {{true, 3, 2}, {false, 5, 5}};
    for (const Case& c : cases)
    {
        AnimationSetMemory* memory = CreateAnimationSetMemory(set, c.bound, allocator);
        ASSERT_EQ(3u, memory->m_ClipCount);
        ASSERT_NE(nullptr, memory->m_ClipMemory[0]);
        EXPECT_EQ(c.first, memory->m_ClipMemory[0]->m_ConstantCount);
        EXPECT_EQ(nullptr, memory->m_ClipMemory[1]); // missing clip
        ASSERT_NE(nullptr, memory->m_ClipMemory[2]);
        EXPECT_EQ(c.last, memory->m_ClipMemory[2]->m_ConstantCount);
        ASSERT_NE(nullptr, memory->m_ClipOutput);
        EXPECT_NE(nullptr, memory->m_ClipOutput->m_Values);
        DestroyAnimationSetMemory(memory, allocator);
    }
    // Both destroy functions must accept null and do nothing.
    DestroyAnimationSetMemory(nullptr, allocator);
    DestroyAnimationSet(nullptr, allocator);
    DestroyAnimationSet(set, allocator);
    // The set does not own the clips its entries point to, so they are released here, once,
    // although two entries used them.
    DestroyClip(clip, allocator);
    memory::Release(allocator, muscleClip);
    EXPECT_EQ(0, allocator.Live());
}

TEST(AvatarPersistenceTest, AvatarAndLayerConstantsRoundTrip)
{
    CountingAllocator allocator;
    skeleton::Skeleton* avatarSkeleton = MakeSkeleton({10, 20, 30}, allocator);
    skeleton::Skeleton* rootMotionSkeleton = MakeSkeleton({10, 30}, allocator);
    math::xform boneX;
    boneX.t = math::float4(1.0f, 2.0f, 3.0f, 0.0f);
    AvatarConstant* avatar = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootMotionSkeleton, 2, boneX, allocator);
    // A failing ASSERT returns from the lambda alone, so the rest of the test and its cleanup
    // still run.
    ExpectRoundTrips(*avatar, [](AvatarConstant& read) {
        ASSERT_FALSE(read.m_AvatarSkeleton.IsNull());
        ASSERT_EQ(3u, read.m_AvatarSkeleton->m_Count);
        EXPECT_EQ(30u, read.m_AvatarSkeleton->m_ID[2]);
        EXPECT_EQ(2, read.m_RootMotionBoneIndex);
        EXPECT_EQ(2.0f, read.m_RootMotionBoneX.t.y);
        ASSERT_EQ(2u, read.m_RootMotionSkeletonIndexCount);
        // The second root motion node has id 30, which is avatar node 2, so the map itself was
        // stored and read back.
        EXPECT_EQ(2, read.m_RootMotionSkeletonIndexArray[1]);
        EXPECT_FALSE(read.IsHuman());
    });

    LayerConstant* layer = CreateLayerConstant(1, 2, allocator);
    // The two mask words differ, so swapping or dropping one would be noticed when word1 is read
    // back.
    layer->m_BodyMask = human::HumanPoseMask(0x5u, 0x7000000u);
    layer->m_LayerBlendingMode = LayerConstant::kLayerBlendingModeAdditive;
    layer->m_DefaultWeight = 0.25f;
    layer->m_SyncedLayerAffectsTiming = true;
    const skeleton::SkeletonMaskElement elements[] = {{}, {}};
    skeleton::SkeletonMask* mask = skeleton::CreateSkeletonMask(2, elements, allocator);
    // Only the second element is changed, so the check also shows that elements after the first
    // are read from the right place.
    mask->m_Data[1].m_PathHash = 77;
    mask->m_Data[1].m_Weight = 0.5f;
    layer->m_SkeletonMask.Set(mask);
    ExpectRoundTrips(*layer, [](LayerConstant& read) {
        EXPECT_EQ(1u, read.m_StateMachineIndex);
        EXPECT_EQ(2u, read.m_StateMachineMotionSetIndex);
        EXPECT_EQ(0x7000000u, read.m_BodyMask.word1);
        EXPECT_EQ(1, read.m_LayerBlendingMode);
        EXPECT_EQ(0.25f, read.m_DefaultWeight);
        EXPECT_TRUE(read.m_IKPass);
        EXPECT_TRUE(read.m_SyncedLayerAffectsTiming);
        ASSERT_FALSE(read.m_SkeletonMask.IsNull());
        ASSERT_EQ(2u, read.m_SkeletonMask->m_Count);
        EXPECT_EQ(77u, read.m_SkeletonMask->m_Data[1].m_PathHash);
    });

    // The layer merely points to the mask, so the test frees it itself.
    skeleton::DestroySkeletonMask(mask, allocator);
    DestroyLayerConstant(layer, allocator);
    DestroyAvatarConstant(avatar, allocator);
    skeleton::DestroySkeleton(rootMotionSkeleton, allocator);
    skeleton::DestroySkeleton(avatarSkeleton, allocator);
    EXPECT_EQ(0, allocator.Live());
}

namespace
{
// An avatar as older data stores it: the skeleton and its pose under their former names.
struct OlderAvatarConstant
{
    OffsetPtr<skeleton::Skeleton> m_Skeleton;
    OffsetPtr<skeleton::SkeletonPose> m_SkeletonPose;
    int32_t m_RootMotionBoneIndex = 4;

    // Reports the name of the current type, so that the type tree describes this data as an
    // AvatarConstant and not as a test struct.
    static const char* GetTypeString() { return "AvatarConstant"; }
    // Generating the tree and writing the bytes both go through this function, so the described
    // layout matches the data. The name strings are what the reader has to recognise.
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Skeleton, "m_Skeleton");
        transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    }
};
}

TEST(AvatarPersistenceTest, OlderSkeletonFieldNamesAreReadIntoTheAvatarSkeleton)
{
    // Has to come before the read: it is the one piece of set-up this test does for the type whose
    // former field names are to be matched.
    AvatarConstant::InitializeClass();
    CountingAllocator allocator;
    skeleton::Skeleton* skeleton = MakeSkeleton({10, 20}, allocator);
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(skeleton, allocator);
    OlderAvatarConstant older;
    older.m_Skeleton.Set(skeleton);
    older.m_SkeletonPose.Set(pose);

    // The tree describes the fields as the older struct names them. SafeRead gets it along with
    // the bytes and can therefore match by name instead of assuming the current layout.
    TypeTree tree(kMemTempAlloc);
    GenerateTree(older, tree);
    const Bytes data = WriteStream<false>(older);
    {
        // What the read allocates comes from the arena, not from the counting allocator. The arena
        // is declared before the avatar, so it is still alive when the avatar is destroyed.
        ArenaAllocator arena;
        AvatarConstant read;
        ASSERT_TRUE(SafeRead(read, tree, data, arena));
        ASSERT_FALSE(read.m_AvatarSkeleton.IsNull());
        ASSERT_EQ(2u, read.m_AvatarSkeleton->m_Count);
        EXPECT_EQ(20u, read.m_AvatarSkeleton->m_ID[1]);
        ASSERT_FALSE(read.m_AvatarSkeletonPose.IsNull());
        EXPECT_EQ(2u, read.m_AvatarSkeletonPose->m_Count);
        // The stored 4 lies outside the two-node skeleton; it is carried over as a plain number
        // and not checked against the node count.
        EXPECT_EQ(4, read.m_RootMotionBoneIndex);
    }
    skeleton::DestroySkeletonPose(pose, allocator);
    skeleton::DestroySkeleton(skeleton, allocator);
    EXPECT_EQ(0, allocator.Live());
}
