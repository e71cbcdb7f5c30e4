/*
 * Checks that the keys of several clips merge into one shared value layout with a curve table per
 * clip, and that a layer's mask decides which values it lets through and whether it moves the
 * root. The first test passes a controller and clips to CreateAnimationSetBindings and reads the
 * set back through slots looked up by id and type. The second builds a ControllerBindingConstant
 * over a three-node skeleton, then destroys every piece and requires Live() to be 0.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerBindingConstant.h"
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;
using OrlimEngine::Animation::ClipKeys;
using OrlimEngine::Animation::ClipValueKey;

namespace
{
    // All curves are constants of 0, since the tests look at curve numbers and not at sampled
    // values. curveCount is chosen to match the total width of the clip's keys: a float, int or
    // unset key takes one curve, a position three and a rotation four.
    animation::ClipMuscleConstant* MakeMuscleClip(uint32_t curveCount, memory::Allocator& allocator)
    {
        ClipContents contents;
        contents.constants.assign(curveCount, 0.0f);
        return CreateClipMuscleConstant(MakeClip(contents, allocator), allocator);
    }

    // Gives the index inside the array of the value's own type, not the position in the layout.
    // Both id and type must match because one path can own several values: path 7 has a position
    // and a rotation. Returns -1 when nothing matches.
    int32_t Slot(const ValueArrayConstant* layout, uint32_t id, uint32_t type)
    {
        for (uint32_t i = 0; i < layout->m_Count; ++i)
            if (layout->m_ValueArray[i].m_ID == id && layout->m_ValueArray[i].m_Type == type)
                return int32_t(layout->m_ValueArray[i].m_Index);
        return -1;
    }

    skeleton::SkeletonMaskElement E(uint32_t path, float weight)
    {
        skeleton::SkeletonMaskElement element;
        element.m_PathHash = path;
        element.m_Weight = weight;
        return element;
    }

    skeleton::SkeletonMask* Mask(std::initializer_list<skeleton::SkeletonMaskElement> elements, memory::Allocator& allocator)
    {
        std::vector<skeleton::SkeletonMaskElement> list(elements);
        return skeleton::CreateSkeletonMask(uint32_t(list.size()), list.data(), allocator);
    }
}

TEST(AnimationSetBindingsTest, KeysOfAllClipsMergeIntoOneLayoutWithATablePerClip)
{
    ArenaAllocator allocator;
    const uint32_t gravity = CRCKey(eGravityWeight), lean = 50, frame = 60;
    const uint32_t parameterTypes[] = {kValueTypeFloat};
    ValueArrayConstant* parameters = CreateValueArrayConstant(parameterTypes, 1, allocator);
    // The parameter shares its id, 50, with the Lean key; m_ParameterCurveIndex depends on that
    // match.
    parameters->m_ValueArray[0].m_ID = lean;
    LayerConstant* layers[] = {CreateLayerConstant(~0u, 0, allocator), CreateLayerConstant(~0u, 0, allocator)};
    // Layer 1 weighs path 9 and not path 7.
    layers[1]->m_SkeletonMask.Set(Mask({E(7, 0.0f), E(9, 1.0f)}, allocator));
    ControllerConstant* controller = CreateControllerConstant(2, layers, 0, nullptr, parameters, nullptr, allocator);

    // Clip 0: a muscle curve, Lean (driving the parameter), path 7's position, GravityWeight, path 7's rotation: 10 curves.
    const ClipValueKey keys0[] = {{0, kValueTypeUnset, false}, {lean, kValueTypeFloat, true}, {7, kValueTypePosition, false},
                                  {gravity, kValueTypeFloat, false}, {7, kValueTypeRotation, false}};
    // Clip 1: path 9's position, Lean, an object-reference curve.
    const ClipValueKey keys1[] = {{9, kValueTypePosition, false}, {lean, kValueTypeFloat, false}, {frame, kValueTypeInt, false}};
    ClipMuscleConstant* clip0 = MakeMuscleClip(10, allocator);
    clip0->m_IndexArray[kMotionChannels + 2] = 0;
    ClipMuscleConstant* clip1 = MakeMuscleClip(5, allocator);
    const int32_t remap[] = {100, 200};
    // The third entry has no clip and no keys, but must keep its place in the set so that clip
    // numbers go on matching this array.
    const ClipKeys clips[] = {{clip0, keys0, 5, nullptr, 0}, {clip1, keys1, 3, remap, 2}, {nullptr, nullptr, 0, nullptr, 0}};
    AnimationSet* set = OrlimEngine::Animation::CreateAnimationSetBindings(controller, clips, 3, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(nullptr, OrlimEngine::Animation::CreateAnimationSetBindings(nullptr, clips, 3, allocator));

    const ValueArrayConstant* layout = set->m_DynamicValuesConstant;
    // Eight keys give six values: Lean occurs in both clips and is merged, and the unset key gets
    // no value though it still takes curve 0.
    ASSERT_EQ(6u, layout->m_Count) << "Lean, GravityWeight, the object curve, two positions and a rotation";
    EXPECT_EQ(uint32_t(kValueTypeFloat), layout->m_ValueArray[0].m_Type) << "floats lead the layout";
    const int32_t leanSlot = Slot(layout, lean, kValueTypeFloat), gravitySlot = Slot(layout, gravity, kValueTypeFloat);
    const int32_t frameSlot = Slot(layout, frame, kValueTypeInt);
    const int32_t p7 = Slot(layout, 7, kValueTypePosition), p9 = Slot(layout, 9, kValueTypePosition), q7 = Slot(layout, 7, kValueTypeRotation);
    ASSERT_TRUE(leanSlot >= 0 && gravitySlot >= 0 && frameSlot >= 0 && p7 >= 0 && p9 >= 0 && q7 >= 0);

    const ClipBindings& b0 = set->m_ClipArray[0].m_Bindings;
    // Curve numbers are running sums of key widths: the unset key is curve 0, Lean 1, path 7's
    // position 2 to 4, GravityWeight 5 and path 7's rotation 6 to 9, which makes 10. A slot the
    // clip has no key for holds -1.
    EXPECT_EQ(1, b0.m_FloatIndex[leanSlot]);
    EXPECT_EQ(2, b0.m_PositionIndex[p7]);
    EXPECT_EQ(5, b0.m_FloatIndex[gravitySlot]);
    EXPECT_EQ(6, b0.m_QuaternionIndex[q7]);
    EXPECT_EQ(-1, b0.m_PositionIndex[p9]);
    EXPECT_EQ(-1, b0.m_IntIndex[frameSlot]);
    EXPECT_EQ(10, set->m_ClipArray[0].m_BoundCurveCount);
    const ClipBindings& b1 = set->m_ClipArray[1].m_Bindings;
    // Clip 1 counts afresh: position 0 to 2, Lean 3, the object curve 4.
    EXPECT_EQ(0, b1.m_PositionIndex[p9]);
    EXPECT_EQ(3, b1.m_FloatIndex[leanSlot]) << "each clip maps the shared slot to its own curve";
    EXPECT_EQ(4, b1.m_IntIndex[frameSlot]);
    EXPECT_EQ(-1, b1.m_QuaternionIndex[q7]);
    EXPECT_EQ(remap, b1.m_IntegerRemap);
    EXPECT_EQ(nullptr, set->m_ClipArray[2].m_Clip);
    EXPECT_EQ(nullptr, set->m_ClipArray[2].m_Bindings.m_FloatIndex);
    EXPECT_EQ(2, set->m_ClipArray[2].m_ClipIndex);

    EXPECT_EQ(4, set->m_IntegerRemapStride);
    EXPECT_TRUE(set->m_HasMotionCurves);
    EXPECT_EQ(gravitySlot, set->m_GravityWeightIndex);
    ASSERT_EQ(1u, set->m_ParameterCount);
    EXPECT_EQ(leanSlot, set->m_ParameterCurveIndex[0]) << "floats lead the layout: the float slot is the entry";

    const ValueArrayMask* all = set->m_LayerMaskArray[0];
    const ValueArrayMask* masked = set->m_LayerMaskArray[1];
    EXPECT_TRUE(all->m_PositionValues[p7] && all->m_QuaternionValues[q7] && all->m_IntValues[frameSlot]);
    EXPECT_TRUE(masked->m_FloatValues[leanSlot]) << "masks never hold floats back";
    EXPECT_TRUE(masked->m_PositionValues[p9]);
    // Path 7's one weight holds back its position as well as its rotation. The int value has id
    // 60, which the mask does not list, and is held back too.
    EXPECT_FALSE(masked->m_PositionValues[p7]) << "weight 0";
    EXPECT_FALSE(masked->m_QuaternionValues[q7]);
    EXPECT_FALSE(masked->m_IntValues[frameSlot]);
}

// Each case becomes one layer of a single controller. The deciding node is the avatar's root
// motion bone, index 2, whose id is 30; so a mask that names only node 20 does not move the root,
// while a weight of 0.5 on node 30 is enough.
TEST(ControllerBindingConstantTest, ALayerMovesTheRootWhenItsMaskIsEmptyOrWeighsTheRootMotionNode)
{
    struct Case { std::vector<skeleton::SkeletonMaskElement> mask; bool movesRoot; };
    const Case kCases[] = {
        {{}, true},
        {{E(20, 1.0f), E(30, 0.5f)}, true},
        {{E(30, 0.0f)}, false},
        {{E(20, 1.0f)}, false},
        {{E(30, 0.0f), E(30, 1.0f)}, false}, // the first element of the node decides
    };
    CountingAllocator allocator;
    {
        skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(3, 0, allocator);
        for (uint32_t i = 0; i < 3; ++i)
        {
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            skeleton->m_ID[i] = 10 * (i + 1);
        }
        AvatarConstant* avatar = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, math::xform(), allocator);
        avatar->m_RootMotionBoneIndex = 2;
        std::vector<LayerConstant*> layers;
        std::vector<skeleton::SkeletonMask*> masks;
        for (const Case& c : kCases)
        {
            layers.push_back(CreateLayerConstant(~0u, 0, allocator));
            masks.push_back(c.mask.empty() ? nullptr : skeleton::CreateSkeletonMask(uint32_t(c.mask.size()), c.mask.data(), allocator));
            layers.back()->m_SkeletonMask.Set(masks.back());
        }
        ControllerConstant* controller = CreateControllerConstant(uint32_t(layers.size()), layers.data(), 0, nullptr, nullptr, nullptr, allocator);
        ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeFloat, 4, allocator);
        // Asks for the first 3 of the layout's 4 floats; the counts checked below follow from this
        // number.
        ControllerBindingConstant* binding = CreateControllerBindingConstant(controller, nullptr, layout, 3, avatar, allocator);
        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(kCases[i].movesRoot, binding->rootMotionLayerMask[i]) << i;
        ASSERT_NE(binding->skeletonTQSMap, nullptr);
        // The layout holds floats only, so the root motion node has no rotation value to map to.
        EXPECT_EQ(-1, binding->skeletonTQSMap[2].m_QIndex);
        EXPECT_EQ(3u, binding->valueLayout->m_Count) << "only the leading values are bound";
        EXPECT_EQ(3u, binding->values->m_FloatCount);

        // The binding goes first because it was built from the layout, controller and avatar, and
        // the controller goes before the layers it was given. Layers, masks and skeleton need
        // their own destroy calls for the live count to come out at 0.
        DestroyControllerBindingConstant(binding, allocator);
        DestroyValueArrayConstant(layout, allocator);
        DestroyControllerConstant(controller, allocator);
        for (size_t i = 0; i < layers.size(); ++i)
        {
            skeleton::DestroySkeletonMask(masks[i], allocator);
            DestroyLayerConstant(layers[i], allocator);
        }
        DestroyAvatarConstant(avatar, allocator);
        skeleton::DestroySkeleton(skeleton, allocator);
    }
    EXPECT_EQ(0, allocator.Live());
}
