/*
 * Builds, sizes, destroys and serializes the records behind an animated character: shared
 * constants, per-instance memory, and the workspace and output an evaluation writes into.
 * Constants link parts made elsewhere, whereas controller memory and controller workspace are
 * first measured and then built inside one block, so each build routine has a size routine that
 * must ask for the same things in the same order. Whether the avatar is human and whether root
 * motion is wanted decide which optional parts exist, and both routines of a pair must decide
 * alike. The Transfer templates at the end define the stored form, and older avatar data is
 * completed after reading.
 */
#include "Runtime/kinetra/animation/avatar.h"

#include <cstring>
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/generic/blobtransfer.h"
#include <algorithm>
#include <type_traits>
#include "Runtime/Serialize/TransferFunctions/AllowNameConversions.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/linkarray.h"
#include "Runtime/kinetra/memory/recordblock.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // An index array of one entry per node of a, filled by the given builder.
    int32_t* NewIndexArray(uint32_t& count, const skeleton::Skeleton* a, memory::Allocator& allocator)
    {
        // The count goes straight into the constant's own count field. The entries are not filled
        // here: CreateAvatarConstant hands the array to the skeleton index builders afterwards. A
        // null skeleton gives a count of 0.
        count = a != nullptr ? a->m_Count : 0;
        return memory::ConstructArray<int32_t>(allocator, count);
    }

    // The alignment is passed explicitly, and the size routines pass the same one when they count
    // a pose. Change it in both places or in neither.
    human::HumanPose* NewHumanPose(memory::Allocator& allocator)
    {
        return memory::Construct<human::HumanPose>(allocator, alignof(human::HumanPose));
    }

    // Value array, mask and, as the character asks, motion output and rest pose of one layer.
    void CreateLayerBlending(BlendingState& state, const ValueArrayConstant* bindingValues, bool isHuman, bool hasRootMotion,
                             memory::Allocator& allocator)
    {
        // Values, mask, motion, pose: AddLayerBlendingSize counts them in this order. Order
        // matters as well as the total, because alignment padding depends on what comes before: a
        // 16-byte-aligned record after a lone 4-byte value needs 12 bytes of padding, and none if
        // it comes first.
        state.m_DynamicValuesBlending.Set(CreateValueArray(bindingValues, allocator));
        state.m_DynamicValuesBlendingMask.Set(CreateValueArrayMask(bindingValues, allocator));
        // Without root motion the link stays as the state's constructor left it, and the same
        // holds for the human pose below. Both flags are the ones the size was counted with.
        if (hasRootMotion)
            state.m_MotionBlending.Set(memory::Construct<MotionOutput>(allocator));
        if (isHuman)
            state.m_HumanPoseBlending.Set(NewHumanPose(allocator));
        state.m_BlendFactor = 0.0f;
    }

    // The binding's value array and mask, each made as one block: counted once for all of a record's copies,
    // since counting walks the whole layout.
    struct BindingBlocks
    {
        // Total size and alignment of one value array block. It is added as a single unit by
        // AddBlock, however many pieces the array has inside.
        memory::RecordSize values;
        memory::RecordSize mask;
        explicit BindingBlocks(const ValueArrayConstant* bindingValues)
        {
            // Each call accumulates into a fresh RecordSize, so afterwards values and mask each
            // describe exactly one block.
            AddValueArraySize(bindingValues, values);
            AddValueArrayMaskSize(bindingValues, mask);
        }
    };

    // Adds an already measured block as if it were one allocation, using its overall size and its
    // alignment. This avoids walking the layout again for each copy.
    void AddBlock(const memory::RecordSize& block, memory::RecordSize& size) { size.Add(block.GetSize(), block.GetAlignment()); }

    // What CreateLayerBlending asks for.
    void AddLayerBlendingSize(const BindingBlocks& blocks, bool isHuman, bool hasRootMotion, memory::RecordSize& size)
    {
        // Must follow CreateLayerBlending step for step, including the two conditions. A part
        // added there needs its line here, or the block would be measured too small.
        AddBlock(blocks.values, size);
        AddBlock(blocks.mask, size);
        if (hasRootMotion)
            size.AddRecord<MotionOutput>();
        if (isHuman)
            size.AddRecord<human::HumanPose>(alignof(human::HumanPose));
    }

    // A blend slot's or the layer's results in the workspace: values, then motion and pose as the character asks.
    void AddBlendResultSize(const BindingBlocks& blocks, bool isHuman, bool hasRootMotion, memory::RecordSize& size)
    {
        // Unlike a layer's blending state in the memory, these results have no mask of their own.
        // The workspace's masks are counted separately in ControllerWorkspaceSize.
        AddBlock(blocks.values, size);
        if (hasRootMotion)
            size.AddRecord<MotionOutput>();
        if (isHuman)
            size.AddRecord<human::HumanPose>(alignof(human::HumanPose));
    }

    // The largest motion set count among the state machines, so that one weight buffer can serve
    // whichever of them is being evaluated. Counts of 1, 3 and 2 give 3; a controller without
    // state machines gives 0.
    uint32_t MaxMotionSetCount(const ControllerConstant* controller)
    {
        uint32_t count = 0;
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
        {
            // A missing state machine counts as having no motion sets.
            const statemachine::StateMachineConstant* stateMachine = controller->m_StateMachineArray[i].Get();
            if (stateMachine != nullptr && stateMachine->m_MotionSetCount > count)
                count = stateMachine->m_MotionSetCount;
        }
        return count;
    }

    // One flag per bool or trigger parameter: the triggers a step consumed.
    uint32_t ConsumedTriggerCount(const ControllerConstant* controller)
    {
        // Counts parameters by type and ignores their position: float, bool, trigger, int gives 2.
        // The resulting flag array is therefore shorter than the parameter list and cannot be
        // indexed by parameter number.
        uint32_t count = 0;
        const ValueArrayConstant* parameters = controller->m_Values.Get();
        // The null test sits in the loop condition, so a controller without a parameter layout
        // simply yields 0.
        for (uint32_t i = 0; parameters != nullptr && i < parameters->m_Count; ++i)
        {
            const uint32_t type = parameters->m_ValueArray[i].m_Type;
            count += (type == kValueTypeBool || type == kValueTypeTrigger) ? 1 : 0;
        }
        return count;
    }
}

// --- Avatar -------------------------------------------------------------------

AvatarConstant* CreateAvatarConstant(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose, skeleton::SkeletonPose* defaultPose,
                                     human::Human* human, skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                     const math::xform& rootMotionBoneX, memory::Allocator& allocator)
{
    // Links the given parts without copying them, then derives the index arrays that translate
    // between skeletons. The constant owns just those arrays and its own record.
    // DestroyAvatarConstant leaves the skeletons, poses and human alone, so the caller must keep
    // them alive while the constant is in use and dispose of them itself.
    AvatarConstant* constant = memory::Construct<AvatarConstant>(allocator, alignof(AvatarConstant));
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(skeletonPose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;

    // The human case comes first and excludes the root motion case: a human avatar gets the two
    // human arrays and no root motion array, even if a root motion bone is given. With a null
    // avatar skeleton neither branch runs.
    if (constant->IsHuman() && skeleton != nullptr)
    {
        const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
        // The two arrays have different lengths. The map has one entry per human skeleton node and
        // holds an avatar node; the reverse has one entry per avatar node and holds a human node.
        // If human node 2 is avatar node 5, then map[2] is 5 and reverse[5] is 2.
        int32_t* map = NewIndexArray(constant->m_HumanSkeletonIndexCount, humanSkeleton, allocator);
        int32_t* reverse = NewIndexArray(constant->m_HumanSkeletonReverseIndexCount, skeleton, allocator);
        if (map != nullptr)
            skeleton::SkeletonBuildIndexArray(map, humanSkeleton, skeleton);
        // The reverse array is computed from the map, so the map has to exist and be filled first.
        if (map != nullptr && reverse != nullptr)
            skeleton::SkeletonBuildReverseIndexArray(reverse, map, humanSkeleton, skeleton);
        constant->m_HumanSkeletonIndexArray.Set(map);
        constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
    }
    else if (rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        // A bone index of -1 means there is no root motion bone. Otherwise the map has one entry
        // per node of the root motion skeleton, leading to the avatar skeleton.
        int32_t* map = NewIndexArray(constant->m_RootMotionSkeletonIndexCount, rootMotionSkeleton, allocator);
        if (map != nullptr)
            skeleton::SkeletonBuildIndexArray(map, rootMotionSkeleton, skeleton);
        constant->m_RootMotionSkeletonIndexArray.Set(map);
    }
    return constant;
}

// Releases what CreateAvatarConstant allocated. The linked skeletons, poses and human are not
// touched, so they have to be disposed of separately.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The arrays go before the record, because their links are stored in it.
    memory::Release(allocator, constant->m_HumanSkeletonIndexArray.Get());
    memory::Release(allocator, constant->m_HumanSkeletonReverseIndexArray.Get());
    memory::Release(allocator, constant->m_RootMotionSkeletonIndexArray.Get());
    memory::Release(allocator, constant);
}

// Does nothing and uses neither argument. The index arrays stay in place until
// DestroyAvatarConstant.
void ClearAvatarConstant(AvatarConstant*, memory::Allocator&)
{
}

// The input does not depend on the avatar: the constant is ignored and the record keeps its
// constructor's values.
AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    return memory::Construct<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // The request list is not made by CreateAvatarInput, yet the input owns it by the time it is
    // destroyed. Whoever attaches one must take it from the same allocator that is passed here.
    memory::Release(allocator, input->m_GotoStateRequests);
    memory::Release(allocator, input);
}

// Makes the bare record; the controller memory it can link to is created separately by
// CreateControllerMemory.
AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    return memory::Construct<AvatarMemory>(allocator, alignof(AvatarMemory));
}

// Releases the record alone. A linked controller memory has its own block and must go through
// DestroyControllerMemory, and its link has to be fetched before this call.
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    memory::Release(allocator, memory);
}

// Allocates scratch poses for the same human or root motion choice that CreateAvatarConstant
// makes. The poses are sized by the skeleton at creation time, so a workspace belongs to the
// avatar it was made for.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant* constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = memory::Construct<AvatarWorkspace>(allocator, alignof(AvatarWorkspace));
    if (workspace == nullptr)
        return nullptr;
    if (constant->IsHuman())
    {
        // m_Human is dereferenced on the strength of IsHuman, so that check has to stay ahead of
        // this line.
        const skeleton::Skeleton* humanSkeleton = constant->m_Human->m_Skeleton.Get();
        workspace->m_HumanLocalPose = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
        workspace->m_HumanGlobalPose = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
        workspace->m_HumanScratchPose = skeleton::CreateSkeletonPose(humanSkeleton, allocator);
        workspace->m_ScratchHumanPose = NewHumanPose(allocator);
    }
    else if (constant->m_RootMotionBoneIndex != -1 && !constant->m_RootMotionSkeleton.IsNull())
    {
        // A generic avatar needs scratch poses for the root motion skeleton alone, and none if it
        // has no root motion bone.
        workspace->m_RootMotionLocalPose = skeleton::CreateSkeletonPose(constant->m_RootMotionSkeleton.Get(), allocator);
        workspace->m_RootMotionGlobalPose = skeleton::CreateSkeletonPose(constant->m_RootMotionSkeleton.Get(), allocator);
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // One path serves human and generic avatars: the poses of both kinds are passed on, whichever
    // of them CreateAvatarWorkspace made.
    skeleton::DestroySkeletonPose(workspace->m_HumanLocalPose, allocator);
    skeleton::DestroySkeletonPose(workspace->m_HumanGlobalPose, allocator);
    skeleton::DestroySkeletonPose(workspace->m_HumanScratchPose, allocator);
    skeleton::DestroySkeletonPose(workspace->m_RootMotionLocalPose, allocator);
    skeleton::DestroySkeletonPose(workspace->m_RootMotionGlobalPose, allocator);
    memory::Release(allocator, workspace->m_ScratchHumanPose);
    memory::Release(allocator, workspace);
}

// The skeleton pose is optional, so readers of the output must expect it to be absent. With
// skipSkeletonPose set, a generic avatar gets none while a human one still does. With it clear,
// both get one if the skeleton has nodes.
AvatarOutput* CreateAvatarOutput(const AvatarConstant* constant, bool skipSkeletonPose, memory::Allocator& allocator)
{
    AvatarOutput* output = memory::Construct<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const skeleton::Skeleton* avatarSkeleton = constant->m_AvatarSkeleton.Get();
    // A skeleton with no nodes is treated like a missing one: no pose is made for it.
    const bool hasSkeleton = avatarSkeleton != nullptr && avatarSkeleton->m_Count > 0;
    // Only a generic character may go without the pose: a humanoid's IK writes into it.
    if (hasSkeleton && !(skipSkeletonPose && constant->m_Human.IsNull()))
        output->m_SkeletonPoseOutput = skeleton::CreateSkeletonPose(avatarSkeleton, allocator);
    // This tests for the presence of the human link, as the skip condition above does, and not
    // IsHuman. The two tests here must agree, so that an avatar whose skeleton pose is kept for
    // its human also has the human poses.
    if (!constant->m_Human.IsNull())
    {
        output->m_HumanPoseBase = NewHumanPose(allocator);
        output->m_HumanPose = NewHumanPose(allocator);
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The dynamic values and the motion output are not made by CreateAvatarOutput, but the output
    // owns them once they are attached. They must come from the allocator passed here.
    DestroyValueArray(output->m_DynamicValues, allocator);
    skeleton::DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    memory::Release(allocator, output->m_MotionOutput);
    memory::Release(allocator, output->m_HumanPoseBase);
    memory::Release(allocator, output->m_HumanPose);
    memory::Release(allocator, output);
}

// --- Controller ---------------------------------------------------------------

ControllerConstant* CreateControllerConstant(uint32_t layerCount, LayerConstant* const* layers, uint32_t stateMachineCount,
                                             statemachine::StateMachineConstant* const* stateMachines, ValueArrayConstant* values,
                                             ValueArray* defaultValues, memory::Allocator& allocator)
{
    // Joins existing layers and state machines into a controller. Only the record and the two link
    // arrays are allocated; layers, state machines, values and defaults remain the caller's to
    // dispose of. Building also writes into the given state machines, because the clip numbering
    // is stored in their states.
    ControllerConstant* constant = memory::Construct<ControllerConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    OffsetPtr<LayerConstant>* layerLinks = memory::LinkArray(layers, layerCount, allocator);
    OffsetPtr<statemachine::StateMachineConstant>* stateMachineLinks = memory::LinkArray(stateMachines, stateMachineCount, allocator);
    // A count is stored only together with its array. If linking fails the count becomes 0, so
    // loops bounded by it never index a null array. The numbering loop below relies on this.
    constant->m_LayerCount = layerLinks != nullptr ? layerCount : 0;
    constant->m_LayerArray.Set(layerLinks);
    constant->m_StateMachineCount = stateMachineLinks != nullptr ? stateMachineCount : 0;
    constant->m_StateMachineArray.Set(stateMachineLinks);
    constant->m_Values.Set(values);
    constant->m_DefaultValues.Set(defaultValues);

    // The offsets number the clips of every (layer, state, leaf) in order: the animation set's clip indices.
    uint32_t offset = 0;
    // The offset runs on across layers and states. If layer 0 has two states with 2 and 3 leaves
    // and layer 1 has one state with 4, the offsets are 0, 2 and 5, and the next free index is 9.
    // Reordering layers or states therefore renumbers the clips, and the animation set's clip list
    // has to follow.
    for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
    {
        // A missing layer, or one whose state machine index is out of range, is passed over
        // without advancing the offset: it takes up no clip indices.
        const LayerConstant* layer = constant->m_LayerArray[i].Get();
        if (layer == nullptr || layer->m_StateMachineIndex >= constant->m_StateMachineCount)
            continue;
        statemachine::StateMachineConstant* stateMachine = constant->m_StateMachineArray[layer->m_StateMachineIndex].Get();
        // The motion set index is checked against the state machine here and again against each
        // state's own count below, since that count bounds the leaf info array being indexed.
        if (stateMachine == nullptr || layer->m_StateMachineMotionSetIndex >= stateMachine->m_MotionSetCount)
            continue;
        for (uint32_t s = 0; s < stateMachine->m_StateConstantCount; ++s)
        {
            statemachine::StateConstant* state = stateMachine->m_StateConstantArray[s].Get();
            if (state == nullptr || state->m_LeafInfoArray.IsNull() || layer->m_StateMachineMotionSetIndex >= state->m_BlendTreeCount)
                continue;
            // The offset is kept per state and motion set, not per layer. Layers that share a
            // state machine keep separate clip ranges by using different motion set indices; with
            // equal indices the later layer's offset would replace the earlier one.
            statemachine::LeafInfoConstant& leafInfo = state->m_LeafInfoArray[layer->m_StateMachineMotionSetIndex];
            leafInfo.m_IndexOffset = offset;
            // States without leaf info never reach this point, so the ranges of the remaining
            // states follow each other without gaps.
            offset += leafInfo.m_Count;
        }
    }
    return constant;
}

// Only the link arrays and the record belong to the constant. The layers and state machines behind
// the links survive this call.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    memory::Release(allocator, constant->m_LayerArray.Get());
    memory::Release(allocator, constant->m_StateMachineArray.Get());
    memory::Release(allocator, constant);
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, memory::Allocator& allocator)
{
    LayerConstant* layer = memory::Construct<LayerConstant>(allocator);
    if (layer == nullptr)
        return nullptr;
    // Just the two indices are set. Weight, masks, blending mode and flags keep the values of the
    // constructor until the caller changes them.
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    return layer;
}

void DestroyLayerConstant(LayerConstant* layer, memory::Allocator& allocator)
{
    memory::Release(allocator, layer);
}

namespace
{
    ControllerMemory* BuildControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar, const ValueArrayConstant* bindingValues,
                                            bool hasRootMotion, memory::Allocator& allocator)
    {
        // Runs inside CreateInOneBlock, so the allocator here hands out parts of a block measured
        // by ControllerMemorySize. Any allocation added, removed or moved in this function needs
        // the same change there.
        ControllerMemory* memory = memory::Construct<ControllerMemory>(allocator);
        if (memory == nullptr)
            return nullptr;
        // The avatar may be null; the controller is then treated as generic and gets no human
        // poses.
        const bool isHuman = avatar != nullptr && avatar->IsHuman();

        OffsetPtr<statemachine::StateMachineMemory>* stateMachines =
            memory::ConstructArray<OffsetPtr<statemachine::StateMachineMemory> >(allocator, controller->m_StateMachineCount);
        // The count follows the array: with no array it is 0 and the loop below does not run.
        memory->m_StateMachineCount = stateMachines != nullptr ? controller->m_StateMachineCount : 0;
        memory->m_StateMachineMemory.Set(stateMachines);
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            stateMachines[i].Set(statemachine::CreateStateMachineMemory(controller->m_StateMachineArray[i].Get(), allocator));

        // The interrupted states' array is requested before the current one, while their contents
        // are created in the opposite order further down. ControllerMemorySize can ignore the
        // difference because both sets ask for identical parts.
        BlendingState* interrupted = memory::ConstructArray<BlendingState>(allocator, controller->m_LayerCount);
        BlendingState* blending = memory::ConstructArray<BlendingState>(allocator, controller->m_LayerCount);
        float* weights = memory::ConstructArray<float>(allocator, controller->m_LayerCount);
        // The three arrays share the single m_LayerCount, so they exist together or not at all. If
        // one is missing the others are dropped, because a non-zero count would otherwise promise
        // entries that are not there.
        if (interrupted == nullptr || blending == nullptr || weights == nullptr)
        {
            memory::Release(allocator, interrupted);
            memory::Release(allocator, blending);
            memory::Release(allocator, weights);
            interrupted = blending = nullptr;
            weights = nullptr;
        }
        // Testing weights alone is enough, since the block above clears all three pointers
        // together.
        memory->m_LayerCount = weights != nullptr ? controller->m_LayerCount : 0;
        memory->m_InteruptedTransitionsBlendingStateArray.Set(interrupted);
        memory->m_BlendingStateArray.Set(blending);
        memory->m_LayerWeights.Set(weights);

        ValueArray* values = CreateValueArray(controller->m_Values.Get(), allocator);
        // The instance gets its own copy of the defaults, so a parameter changed on one instance
        // leaves the controller and its other instances unaffected.
        if (values != nullptr && !controller->m_DefaultValues.IsNull())
            ValueArrayCopy(controller->m_DefaultValues.Get(), values);
        memory->m_Values.Set(values);

        // Every step reads the layers' blending states; an interrupted transition's copies come last.
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
        {
            const LayerConstant* layer = controller->m_LayerArray[i].Get();
            // A missing layer gets weight 0 but still receives its blending state, so layer
            // indices keep matching across the weights and both state arrays.
            weights[i] = layer != nullptr ? layer->m_DefaultWeight : 0.0f;
            CreateLayerBlending(blending[i], bindingValues, isHuman, hasRootMotion, allocator);
        }
        for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
            CreateLayerBlending(interrupted[i], bindingValues, isHuman, hasRootMotion, allocator);
        memory->m_FirstEval = 0;
        return memory;
    }

    // What BuildControllerMemory asks for, in its order.
    memory::RecordSize ControllerMemorySize(const ControllerConstant* controller, const AvatarConstant* avatar, const ValueArrayConstant* bindingValues,
                                            bool hasRootMotion)
    {
        // Counts without allocating. The conditions and counts are taken from the same inputs as
        // in BuildControllerMemory and must stay identical to the ones there.
        memory::RecordSize size;
        const bool isHuman = avatar != nullptr && avatar->IsHuman();
        size.AddRecord<ControllerMemory>();
        size.AddArray<OffsetPtr<statemachine::StateMachineMemory> >(controller->m_StateMachineCount);
        for (uint32_t i = 0; i < controller->m_StateMachineCount; ++i)
            statemachine::AddStateMachineMemorySize(controller->m_StateMachineArray[i].Get(), size);
        size.AddArray<BlendingState>(controller->m_LayerCount);
        size.AddArray<BlendingState>(controller->m_LayerCount);
        size.AddArray<float>(controller->m_LayerCount);
        AddValueArraySize(controller->m_Values.Get(), size);
        // Measured once and reused for every layer copy below.
        const BindingBlocks blocks(bindingValues);
        // Covers both state arrays: 3 layers give 6 rounds, 3 for the current states and 3 for the
        // interrupted ones.
        for (uint32_t i = 0; i < 2 * controller->m_LayerCount; ++i)
            AddLayerBlendingSize(blocks, isHuman, hasRootMotion, size);
        return size;
    }
}

ControllerMemory* CreateControllerMemory(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet*,
                                         const ValueArrayConstant* bindingValues, bool hasRootMotion, memory::Allocator& allocator)
{
    // The size has to be known before the block is made, and both steps receive the same arguments
    // so that they take the same branches. The animation set is not used. The result is a single
    // block, which is why one release is enough to dispose of it.
    const memory::RecordSize size = ControllerMemorySize(controller, avatar, bindingValues, hasRootMotion);
    return memory::CreateInOneBlock<ControllerMemory>(
        allocator, size, [&](memory::Allocator& parts) { return BuildControllerMemory(controller, avatar, bindingValues, hasRootMotion, parts); });
}

// Its parts lie in its own block.
void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    // Do not release the state machine memories, values, masks or poses one by one: they are not
    // allocations of their own.
    memory::Release(allocator, memory);
}

// Makes the tables for size slots but not what they point to; BuildControllerWorkspace fills in
// the value arrays, motions and poses. Null is returned if a needed table is missing, so a caller
// never sees a partly built set.
BlendSlots* CreateBlendingState(uint32_t size, bool isHuman, bool hasRootMotion, memory::Allocator& allocator)
{
    BlendSlots* slots = memory::Construct<BlendSlots>(allocator);
    if (slots == nullptr)
        return nullptr;
    slots->m_DynamicValuesBlending = memory::ConstructArray<ValueArray*>(allocator, size);
    if (hasRootMotion)
        slots->m_MotionBlending = memory::ConstructArray<MotionOutput*>(allocator, size);
    if (isHuman)
        slots->m_HumanPoseBlending = memory::ConstructArray<human::HumanPose*>(allocator, size);
    slots->m_BlendFactor = memory::ConstructArray<float>(allocator, size);
    // A motion or pose table counts as missing only if it was asked for. Leaving out these
    // conditions would reject every set made without root motion or without a human.
    const bool complete = slots->m_DynamicValuesBlending != nullptr && slots->m_BlendFactor != nullptr &&
                          (!hasRootMotion || slots->m_MotionBlending != nullptr) && (!isHuman || slots->m_HumanPoseBlending != nullptr);
    slots->m_Size = complete ? size : 0;
    if (!complete)
    {
        // Works on a half-built set because DestroyBlendingState releases tables and never follows
        // their entries.
        DestroyBlendingState(slots, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < size; ++i)
    {
        // The entries are cleared explicitly so that a slot reads as empty until its contents are
        // attached.
        slots->m_DynamicValuesBlending[i] = nullptr;
        if (hasRootMotion)
            slots->m_MotionBlending[i] = nullptr;
        if (isHuman)
            slots->m_HumanPoseBlending[i] = nullptr;
        slots->m_BlendFactor[i] = 0.0f;
    }
    return slots;
}

// Releases the tables and the record, not the value arrays, motion outputs and poses that the
// entries point to. Whoever filled the slots remains responsible for those; in the controller
// workspace they belong to the workspace's block.
void DestroyBlendingState(BlendSlots* slots, memory::Allocator& allocator)
{
    if (slots == nullptr)
        return;
    memory::Release(allocator, slots->m_DynamicValuesBlending);
    memory::Release(allocator, slots->m_MotionBlending);
    memory::Release(allocator, slots->m_HumanPoseBlending);
    memory::Release(allocator, slots->m_BlendFactor);
    memory::Release(allocator, slots);
}

namespace
{
    ControllerWorkspace* BuildControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                                  const ValueArrayConstant* bindingValues, bool hasRootMotion, memory::Allocator& allocator)
    {
        // The workspace counterpart of BuildControllerMemory: the allocator gives out parts of one
        // block, and ControllerWorkspaceSize has to list the same requests in the same order.
        ControllerWorkspace* workspace = memory::Construct<ControllerWorkspace>(allocator);
        if (workspace == nullptr)
            return nullptr;
        const bool isHuman = avatar != nullptr && avatar->IsHuman();
        // Without an animation set there are no blend states. The slot tables and slot infos then
        // have zero entries, while the layer's results, the start and stop values and the masks
        // are still made.
        const uint32_t maxBlendState = animationSet != nullptr ? animationSet->m_MaxBlendState : 0;

        const uint32_t stateMachineCount = controller->m_StateMachineCount;
        workspace->m_StateMachineWorkspace = memory::ConstructArray<statemachine::StateMachineWorkspace*>(allocator, stateMachineCount);
        workspace->m_StateMachineOutput = memory::ConstructArray<statemachine::StateMachineOutput*>(allocator, stateMachineCount);
        // The count is raised only if both tables exist, because one index is used for both. The
        // loop then creates workspace and output of a state machine as a pair, and the size
        // routine alternates in the same way.
        if (workspace->m_StateMachineWorkspace != nullptr && workspace->m_StateMachineOutput != nullptr)
        {
            workspace->m_StateMachineCount = stateMachineCount;
            for (uint32_t i = 0; i < stateMachineCount; ++i)
            {
                const statemachine::StateMachineConstant* stateMachine = controller->m_StateMachineArray[i].Get();
                workspace->m_StateMachineWorkspace[i] = statemachine::CreateStateMachineWorkspace(stateMachine, maxBlendState, allocator);
                workspace->m_StateMachineOutput[i] = statemachine::CreateStateMachineOutput(stateMachine, maxBlendState, allocator);
            }
        }

        workspace->m_MotionSetTimingWeights = memory::ConstructArray<float>(allocator, MaxMotionSetCount(controller));
        // The count is 0 when the buffer is missing, which also keeps the clearing loop below from
        // touching it.
        workspace->m_MotionSetTimingWeightCount = workspace->m_MotionSetTimingWeights != nullptr ? MaxMotionSetCount(controller) : 0;
        for (uint32_t i = 0; i < workspace->m_MotionSetTimingWeightCount; ++i)
            workspace->m_MotionSetTimingWeights[i] = 0.0f;

        BlendSlots* slots = CreateBlendingState(maxBlendState, isHuman, hasRootMotion, allocator);
        workspace->m_BlendSlots = slots;
        // The slot set may be null, so the test comes before its size is read. Each slot then gets
        // values, motion and pose in the order of AddBlendResultSize.
        for (uint32_t i = 0; slots != nullptr && i < slots->m_Size; ++i)
        {
            slots->m_DynamicValuesBlending[i] = CreateValueArray(bindingValues, allocator);
            if (hasRootMotion)
                slots->m_MotionBlending[i] = memory::Construct<MotionOutput>(allocator);
            if (isHuman)
                slots->m_HumanPoseBlending[i] = NewHumanPose(allocator);
        }

        // This state is embedded in the workspace record, so no record is counted for it; its
        // parts are the one extra round in the size routine's slot loop. No mask is made for it,
        // unlike the layer states in the controller memory.
        BlendingState& layerState = workspace->m_LayerBlendingState;
        layerState.m_DynamicValuesBlending.Set(CreateValueArray(bindingValues, allocator));
        if (hasRootMotion)
            layerState.m_MotionBlending.Set(memory::Construct<MotionOutput>(allocator));
        if (isHuman)
            layerState.m_HumanPoseBlending.Set(NewHumanPose(allocator));

        // One info per blend state of every layer: with 2 blend states and 3 layers there are 6.
        const uint32_t slotInfoCount = maxBlendState * controller->m_LayerCount;
        workspace->m_SlotInfos = memory::ConstructArray<SlotInfo>(allocator, slotInfoCount);
        workspace->m_SlotInfoCount = workspace->m_SlotInfos != nullptr ? slotInfoCount : 0;

        // The block sizes are stored with the workspace, so they need not be worked out from the
        // layout again. They describe blocks of the bindingValues layout, the one used for the
        // arrays and masks made below.
        workspace->m_ValueArrayBytes = uint32_t(GetValueArrayBlockSize(bindingValues));
        workspace->m_ValueMaskBytes = uint32_t(GetValueArrayMaskBlockSize(bindingValues));
        // Two value arrays, then three masks. The size routine adds two value blocks and three
        // mask blocks in this order, so another scratch array here needs another line there.
        workspace->m_StartValues = CreateValueArray(bindingValues, allocator);
        workspace->m_StopValues = CreateValueArray(bindingValues, allocator);
        workspace->m_StateMask = CreateValueArrayMask(bindingValues, allocator);
        workspace->m_LayerMask = CreateValueArrayMask(bindingValues, allocator);
        workspace->m_DefaultsMask = CreateValueArrayMask(bindingValues, allocator);

        const uint32_t triggerCount = ConsumedTriggerCount(controller);
        workspace->m_ConsumedTriggers = memory::ConstructArray<bool>(allocator, triggerCount);
        workspace->m_ConsumedTriggerCount = workspace->m_ConsumedTriggers != nullptr ? triggerCount : 0;
        // The flags start cleared. The count serves directly as the byte length, which relies on
        // bool taking one byte.
        if (workspace->m_ConsumedTriggers != nullptr)
            std::memset(workspace->m_ConsumedTriggers, 0, triggerCount);
        return workspace;
    }

    // What BuildControllerWorkspace asks for, in its order.
    memory::RecordSize ControllerWorkspaceSize(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                               const ValueArrayConstant* bindingValues, bool hasRootMotion)
    {
        // Repeats the decisions of BuildControllerWorkspace without allocating. The human flag,
        // blend state count and state machine count are derived here by the same expressions, and
        // a change to one side has to be made on the other.
        memory::RecordSize size;
        const bool isHuman = avatar != nullptr && avatar->IsHuman();
        const uint32_t maxBlendState = animationSet != nullptr ? animationSet->m_MaxBlendState : 0;
        const uint32_t stateMachineCount = controller->m_StateMachineCount;
        const BindingBlocks blocks(bindingValues);
        size.AddRecord<ControllerWorkspace>();
        size.AddArray<statemachine::StateMachineWorkspace*>(stateMachineCount);
        size.AddArray<statemachine::StateMachineOutput*>(stateMachineCount);
        for (uint32_t i = 0; i < stateMachineCount; ++i)
        {
            // Workspace and output are counted alternately for each state machine, as they are
            // created, and with the same maxBlendState.
            const statemachine::StateMachineConstant* stateMachine = controller->m_StateMachineArray[i].Get();
            statemachine::AddStateMachineWorkspaceSize(stateMachine, maxBlendState, size);
            statemachine::AddStateMachineOutputSize(stateMachine, maxBlendState, size);
        }
        size.AddArray<float>(MaxMotionSetCount(controller));

        // The slots' record stays in the block even when it has no slots and the build drops it.
        size.AddRecord<BlendSlots>();
        // These are the tables of CreateBlendingState: values, then motion and pose if wanted,
        // then factors. They hold pointers, so the slot contents are counted separately below.
        size.AddArray<ValueArray*>(maxBlendState);
        if (hasRootMotion)
            size.AddArray<MotionOutput*>(maxBlendState);
        if (isHuman)
            size.AddArray<human::HumanPose*>(maxBlendState);
        size.AddArray<float>(maxBlendState);

        // Each slot's results, then the layer's.
        for (uint32_t i = 0; i < maxBlendState + 1; ++i)
            AddBlendResultSize(blocks, isHuman, hasRootMotion, size);

        // From here on the order is slot infos, start and stop values, the three masks and finally
        // the trigger flags, matching the end of the build function.
        size.AddArray<SlotInfo>(maxBlendState * controller->m_LayerCount);
        AddBlock(blocks.values, size);
        AddBlock(blocks.values, size);
        AddBlock(blocks.mask, size);
        AddBlock(blocks.mask, size);
        AddBlock(blocks.mask, size);
        size.AddArray<bool>(ConsumedTriggerCount(controller));
        return size;
    }
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant* controller, const AvatarConstant* avatar, const AnimationSet* animationSet,
                                               const ValueArrayConstant* bindingValues, bool hasRootMotion, memory::Allocator& allocator)
{
    // The measurement and the build get the same five arguments. Passing a different animation set
    // or flag to one of them would make the block's size disagree with what is asked of it.
    const memory::RecordSize size = ControllerWorkspaceSize(controller, avatar, animationSet, bindingValues, hasRootMotion);
    return memory::CreateInOneBlock<ControllerWorkspace>(allocator, size, [&](memory::Allocator& parts) {
        return BuildControllerWorkspace(controller, avatar, animationSet, bindingValues, hasRootMotion, parts);
    });
}

// Its parts lie in its own block.
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    // A single release frees the whole workspace, including the blend slots. DestroyBlendingState
    // must not be called on those slots.
    memory::Release(allocator, workspace);
}

// --- Stored form --------------------------------------------------------------

void AvatarConstant::InitializeClass()
{
    // Lets data that stores these two fields under the shorter names load into the present
    // members. The strings are matched against stored names, so they must not be changed along
    // with a member's name alone.
    RegisterAllowNameConversion(GetTypeString(), "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion(GetTypeString(), "m_SkeletonPose", "m_AvatarSkeletonPose");
}

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    // The version tells the reader which rebuild steps at the end are due. If a new field has to
    // be derived for older data, raise the number and add a matching step there.
    transfer.SetVersion(3);
    // The names and the order of these calls make up the stored form. Moving or renaming one
    // changes the format, not just the code.
    transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
    transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    transfer.Transfer(m_DefaultPose, "m_DefaultPose");
    // Count and array travel as a pair under two names, and both members are passed so that they
    // stay consistent after reading.
    TransferBlobCountedArray(transfer, m_SkeletonNameIDCount, "m_SkeletonNameIDCount", m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    transfer.Transfer(m_Human, "m_Human");
    TransferBlobCountedArray(transfer, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexCount", m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferBlobCountedArray(transfer, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexCount", m_HumanSkeletonReverseIndexArray,
                             "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobCountedArray(transfer, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexCount", m_RootMotionSkeletonIndexArray,
                             "m_RootMotionSkeletonIndexArray");
    AlignBlobStream(transfer);
    // Only the SafeBinaryRead instantiation contains this part; for other transfer types it is
    // discarded at compile time. It stands after the last field because the rebuilds read the
    // avatar skeleton, its pose and the human index array, which must be loaded by then.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        memory::Allocator* allocator = GetBlobAllocator(transfer);
        // The version tests overlap on purpose: version 1 data goes through both steps, version 2
        // data gets just the reverse index, and version 3 data needs neither. Without an allocator
        // no step runs and the fields stay as read.
        if (allocator != nullptr && transfer.IsVersionSmallerOrEqual(1))
            RebuildRootMotionSkeleton(*allocator);
        if (allocator != nullptr && transfer.IsVersionSmallerOrEqual(2))
            RebuildHumanSkeletonReverseIndex(*allocator);
    }
}
// The template's body is in this source file, so other files cannot instantiate it themselves.
// Every type with a Transfer here needs its own line like this one.
KINETRA_INSTANTIATE_TRANSFER(AvatarConstant)

void AvatarConstant::RebuildRootMotionSkeleton(memory::Allocator& allocator)
{
    // Derives the root motion skeleton, pose and index array for data without them. The root
    // motion skeleton becomes a full copy of the avatar skeleton, so node numbers are the same in
    // both and m_RootMotionBoneIndex stays valid. Nothing happens if there is no root motion bone
    // or no avatar skeleton.
    const skeleton::Skeleton* avatarSkeleton = m_AvatarSkeleton.Get();
    if (m_RootMotionBoneIndex == -1 || avatarSkeleton == nullptr)
        return;
    const uint32_t count = avatarSkeleton->m_Count;
    skeleton::Skeleton* rootSkeleton = skeleton::CreateSkeleton(int32_t(count), int32_t(avatarSkeleton->m_AxesCount), allocator);
    if (rootSkeleton == nullptr)
        return;
    skeleton::SkeletonCopy(avatarSkeleton, rootSkeleton);
    m_RootMotionSkeleton.Set(rootSkeleton);
    skeleton::SkeletonPose* rootPose = skeleton::CreateSkeletonPose(rootSkeleton, allocator);
    // The stored pose is copied only if it has at least as many entries as the skeleton has nodes;
    // with fewer, the copy would read past its end. The new pose is linked in either case.
    if (rootPose != nullptr && !m_AvatarSkeletonPose.IsNull() && m_AvatarSkeletonPose->m_Count >= count)
        skeleton::SkeletonPoseCopy(m_AvatarSkeletonPose.Get(), rootPose);
    m_RootMotionSkeletonPose.Set(rootPose);
    // The 4s are the size and alignment of an int32_t. The product is formed in size_t so that a
    // large count does not wrap at 32 bits. An empty skeleton allocates nothing.
    int32_t* indices = count != 0 ? static_cast<int32_t*>(allocator.Allocate(size_t(count) * 4, 4)) : nullptr;
    for (uint32_t i = 0; indices != nullptr && i < count; ++i)
        indices[i] = int32_t(i);
    // Since both skeletons number their nodes alike, the map is the identity: 3 nodes give 0, 1,
    // 2.
    m_RootMotionSkeletonIndexArray.Set(indices);
    m_RootMotionSkeletonIndexCount = indices != nullptr ? count : 0;
}

void AvatarConstant::RebuildHumanSkeletonReverseIndex(memory::Allocator& allocator)
{
    // Inverts the stored human-to-avatar map. The result has one entry per avatar node: the human
    // node mapped to it, or -1 if there is none. Avatars that are not human, or have no skeleton,
    // are left unchanged.
    const skeleton::Skeleton* avatarSkeleton = m_AvatarSkeleton.Get();
    if (!IsHuman() || avatarSkeleton == nullptr)
        return;
    const skeleton::Skeleton* humanSkeleton = m_Human->m_Skeleton.Get();
    const uint32_t count = avatarSkeleton->m_Count;
    int32_t* reverse = count != 0 ? static_cast<int32_t*>(allocator.Allocate(size_t(count) * 4, 4)) : nullptr;
    m_HumanSkeletonReverseIndexArray.Set(reverse);
    // Array and count are set together before the early return, so a failed or empty allocation
    // leaves a null array with count 0.
    m_HumanSkeletonReverseIndexCount = reverse != nullptr ? count : 0;
    if (reverse == nullptr)
        return;
    // Only the stored index entries that exist are followed.
    std::fill(reverse, reverse + count, -1);
    // The smaller of the two counts limits the loop, so neither the stored map nor the human
    // skeleton's node range is exceeded if they disagree.
    const uint32_t mapped = std::min(m_HumanSkeletonIndexCount, humanSkeleton->m_Count);
    for (uint32_t i = 0; i < mapped; ++i)
    {
        const int32_t j = m_HumanSkeletonIndexArray[i];
        // Entries that lead outside the avatar skeleton are dropped. With 4 avatar nodes and the
        // stored map 0, 2, -1, 7 the result is 0, -1, 1, -1. If two human nodes name the same
        // avatar node, the later one is kept.
        if (j >= 0 && uint32_t(j) < count)
            reverse[j] = int32_t(i);
    }
}

template<class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The cast is part of the stored field name. It looks like leftover code but has to stay
    // exactly as written for existing data to match.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    // Realigns the stream after the last field, so that what follows the layer starts on a
    // boundary again.
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(LayerConstant)

void ControllerConstant::InitializeClass()
{
    // Data that names the layer count and array with the Human prefix loads into the plain
    // members. Both names are converted because the two are transferred as a pair.
    RegisterAllowNameConversion(GetTypeString(), "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion(GetTypeString(), "m_HumanLayerArray", "m_LayerArray");
}

template<class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    // The count and links of each list are stored together. State machines are referred to by
    // index from the layers, so their order has to be preserved.
    TransferBlobCountedArray(transfer, m_LayerCount, "m_LayerCount", m_LayerArray, "m_LayerArray");
    TransferBlobCountedArray(transfer, m_StateMachineCount, "m_StateMachineCount", m_StateMachineArray, "m_StateMachineArray");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_DefaultValues, "m_DefaultValues");
}
KINETRA_INSTANTIATE_TRANSFER(ControllerConstant)

template<class TransferFunction>
void AvatarMemory::Transfer(TransferFunction& transfer)
{
    // The controller memory is transferred through its link, so it is part of the avatar memory's
    // stored form even though it is created and destroyed separately.
    transfer.Transfer(m_ControllerMemory, "m_ControllerMemory");
    transfer.Transfer(m_AvatarX, "m_AvatarX");
    transfer.Transfer(m_LeftFootX, "m_LeftFootX");
    transfer.Transfer(m_RightFootX, "m_RightFootX");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_PivotWeight, "m_PivotWeight");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
    transfer.Transfer(m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
    AlignBlobStream(transfer);
}
KINETRA_INSTANTIATE_TRANSFER(AvatarMemory)

template<class TransferFunction>
void BlendingState::Transfer(TransferFunction& transfer)
{
    // The motion and pose links are transferred unconditionally; for a generic character or one
    // without root motion they are simply the links that CreateLayerBlending left unset.
    transfer.Transfer(m_DynamicValuesBlending, "m_DynamicValuesBlending");
    transfer.Transfer(m_DynamicValuesBlendingMask, "m_DynamicValuesBlendingMask");
    transfer.Transfer(m_MotionBlending, "m_MotionBlending");
    transfer.Transfer(m_HumanPoseBlending, "m_HumanPoseBlending");
    transfer.Transfer(m_BlendFactor, "m_BlendFactor");
}
KINETRA_INSTANTIATE_TRANSFER(BlendingState)

template<class TransferFunction>
void ControllerMemory::Transfer(TransferFunction& transfer)
{
    TransferBlobCountedArray(transfer, m_StateMachineCount, "m_StateMachineCount", m_StateMachineMemory, "m_StateMachineMemory");
    // The layer count is stored once, with this array, and the next two calls reuse it. This call
    // must therefore come first, and all three arrays need m_LayerCount entries, which
    // BuildControllerMemory ensures by keeping or dropping them together.
    TransferBlobCountedArray(transfer, m_LayerCount, "m_LayerCount", m_InteruptedTransitionsBlendingStateArray, "m_InteruptedTransitionsBlendingStateArray");
    TransferBlobSharedCountArray(transfer, m_LayerCount, m_BlendingStateArray, "m_BlendingStateArray");
    TransferBlobSharedCountArray(transfer, m_LayerCount, m_LayerWeights, "m_LayerWeights");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_FirstEval, "m_FirstEval");
}
KINETRA_INSTANTIATE_TRANSFER(ControllerMemory)
}
}
