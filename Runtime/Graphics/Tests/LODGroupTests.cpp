// LOD groups: the claims they lay on their renderers' scene entries, their registration
// with the manager, their stored form, and the manager's per-camera level selection and
// fades.

#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LOD/LODUtility.h"
#include "Runtime/Graphics/Tests/HierarchyTestFixture.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

namespace
{
    // The manager takes its time source as a plain function pointer, which can't carry fixture
    // state, so the clock lives at file level. SetUp resets it, Evaluate advances it and a test
    // may move it by hand.
    double s_Clock = 0.0;
    double TestClock() { return s_Clock; }

    LODGroup::LOD Level(float height, float width = 0.0f)
    {
        LODGroup::LOD level;
        level.screenRelativeHeight = height;
        level.fadeTransitionWidth = width;
        return level;
    }

    // Each level gets Level's default fade width of 0, so a test that wants a blend band sets the
    // width afterwards. The tests list heights from the finest level to the coarsest, largest
    // first.
    LODGroup::LODArray Levels(std::initializer_list<float> heights)
    {
        LODGroup::LODArray lods;
        for (float h : heights)
            lods.push_back(Level(h));
        return lods;
    }

    // Calling it for one renderer on several levels gives that renderer one entry per level, which
    // is how a test shares a renderer between levels. The level must already be in the array,
    // since nothing is grown here.
    void AddRendererToLevel(LODGroup::LODArray& lods, int level, Renderer& renderer)
    {
        LODGroup::LODRenderer entry;
        entry.renderer = &renderer;
        lods[size_t(level)].renderers.push_back(entry);
    }

    // The distance from which a group of world size 1 has this screen relative height
    // under a 60 degree field of view.
    float DistanceForRelativeHeight(float height)
    {
        // Solves height = size / (2 x distance x tan 30) for the distance, with size 1. A height
        // of 0.4 gives 1 / (2 x 0.4 x 0.577) = 2.165.
        return 1.0f / (2.0f * height * std::tan(30.0f * 3.14159265f / 180.0f));
    }

    // A manager of its own per test, a camera identity and a clock that moves 20 ms per
    // evaluation, so that each evaluation recomputes.
    class LODSelectionTest : public ::testing::Test
    {
    protected:
        // The clock and the time source are in place before the manager is asked for anything. The
        // group is created here but not registered; that waits for Add, once its levels are set.
        void SetUp() override
        {
            s_Clock = 1.0;
            LODGroupManager::SetTimeSourceForTests(&TestClock);
            m_Group = static_cast<LODGroup*>(Object::Produce(LODGroup::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            m_Group->Reset();
        }
        // The time source is set through a static call, so it outlasts this fixture's own manager.
        // Passing null takes the test clock out again for whatever runs next.
        void TearDown() override
        {
            LODGroupManager::SetTimeSourceForTests(nullptr);
            DestroySingleObject(m_Group);
        }

        // Levels, fade mode and animation are set before AddLODGroup, which builds the manager's
        // record from them. The world size is fixed at 1, so a level of height h ends at relative
        // distance 1 / h: 0.6, 0.3 and 0.1 give 1.67, 3.33 and 10. The result is the index into
        // the masks and fades.
        int Add(const LODGroup::LODArray& lods, int fadeMode = 0, bool animate = false, Vector3f point = Vector3f(0, 0, 0))
        {
            m_Group->SetLODArray(lods);
            m_Group->SetFadeMode(fadeMode);
            m_Group->SetAnimateCrossFading(animate);
            return m_Manager.AddLODGroup(*m_Group, point, 1.0f);
        }

        // The camera sits on the z axis, so with the default group point its distance is exactly
        // the argument. A frame time of 0 stands for a paused game.
        LODDataArray Evaluate(float distance, float frameTime = 0.0f, bool orthographic = false, float orthoSize = 5.0f)
        {
            s_Clock += 0.02;
            LODCameraParameters camera;
            camera.positionZ = -distance;
            camera.fieldOfView = 60.0f;
            camera.isOrthographic = orthographic;
            camera.orthoSize = orthoSize;
            // The fixture's address is the camera identity, so successive calls in one test share
            // one camera's stored state. That is what lets a transition carry on from call to
            // call.
            return m_Manager.CalculateLODDataArray(camera, this, frameTime);
        }

        LODGroupManager m_Manager{kMemRenderer};
        LODGroup* m_Group = nullptr;
    };
}

// The height is 1 / (1.155 x distance), and the bias multiplies it before the comparison. At
// distance 5 the height 0.173 lies between 0.3 and 0.1 and picks level 2, mask 4; bias 2 makes it
// 0.346 and picks level 1, mask 2. There is no fade mode, so a level change between cases takes
// effect at once.
TEST_F(LODSelectionTest, TheLevelFollowsTheScreenRelativeHeightTimesTheBias)
{
    struct Case { float distance; float bias; int maximumLevel; int mask; };
    const Case kCases[] = {
        {10.0f, 1.0f, 0, 8},  // 0.0866 is below the last height 0.1: culled, bit one past the last level
        {5.0f, 1.0f, 0, 4},   // 0.173
        {5.0f, 2.0f, 0, 2},   // 0.346 > 0.3
        {0.5f, 1.0f, 0, 1},
        {0.5f, 1.0f, 1, 2},   // level 0 is never chosen
        {0.5f, 1.0f, 3, 0},   // a maximum level past the last hides the group
    };
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}));
    for (const Case& c : kCases)
    {
        m_Manager.SetLODBias(c.bias);
        m_Manager.SetMaximumLODLevel(c.maximumLevel);
        const LODDataArray lod = Evaluate(c.distance);
        // Two entries are the reserved one at index 0 and this test's group. It is an assertion
        // because the masks are indexed right after it.
        ASSERT_EQ(lod.count, 2);
        EXPECT_EQ(int(lod.masks[index]), c.mask) << c.distance << " bias " << c.bias << " max " << c.maximumLevel;
        EXPECT_EQ(int(lod.masks[0]), 0) << "the reserved entry stays hidden";
    }
}

// Twice the orthographic size takes the place of the relative distance. Size 1 gives 2, between
// 1.67 and 3.33, hence level 1 and mask 2 at distance 1 as well as at 500. Size 6 gives 12, past
// 10, and sets the culled bit, 8.
TEST_F(LODSelectionTest, AnOrthographicCameraChoosesByItsSizeAlone)
{
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}));
    struct Case { float orthoSize; float distance; int mask; };
    // Relative distance 2 x size against 1 / h: 1.67, 3.33, 10.
    const Case kCases[] = {{0.5f, 100.0f, 1}, {0.5f, 1.0f, 1}, {1.0f, 1.0f, 2}, {1.0f, 500.0f, 2}, {6.0f, 1.0f, 8}};
    for (const Case& c : kCases)
        EXPECT_EQ(int(Evaluate(c.distance, 0.0f, true, c.orthoSize).masks[index]), c.mask) << c.orthoSize << " at " << c.distance;
}

TEST_F(LODSelectionTest, ABandCrossFadeIsLinearInDistanceAndSplitBetweenTheTwoLevels)
{
    LODGroup::LODArray lods = Levels({0.6f, 0.3f, 0.1f});
    // A width of 0.5 starts the band half-way between this level's height 0.6 and a full height of
    // 1, at 0.8. Above 0.8 level 0 is shown alone; from there down to 0.6 both levels are drawn.
    lods[0].fadeTransitionWidth = 0.5f;
    const int index = Add(lods, LODGroup::kFadeModeCrossFade);
    const LODDataArray lod = Evaluate(DistanceForRelativeHeight(0.7f));
    ASSERT_EQ(int(lod.masks[index]), 3);
    // The weight is measured in relative distance, not in height: (1.667 - 1.429) / (1.667 - 1.25)
    // = 0.571. A blend linear in height would give 0.5, which the tolerance rejects.
    const float expected = (1 / 0.6f - 1 / 0.7f) / (1 / 0.6f - 1 / 0.8f);
    EXPECT_NEAR(lod.fades[index], expected, 1e-3f);
    EXPECT_NEAR(lod.fades[index], 0.571f, 1e-3f);
    // The stored fade is the finer level's weight. A renderer of level 0 gets it unchanged, one of
    // level 1 gets the rest, 1 - 0.571, and one that belongs to both is not faded, since it is
    // drawn on either side of the switch.
    EXPECT_NEAR(LODGroupManager::CalculateLODFade(index, 1, lod.masks, lod.fades), 0.571f, 1e-3f) << "a level 0 renderer";
    EXPECT_NEAR(LODGroupManager::CalculateLODFade(index, 2, lod.masks, lod.fades), 0.429f, 1e-3f) << "a level 1 renderer";
    EXPECT_EQ(LODGroupManager::CalculateLODFade(index, 3, lod.masks, lod.fades), kLODFadeDisabled) << "drawn by both levels";
    EXPECT_EQ(int(Evaluate(DistanceForRelativeHeight(0.9f)).masks[index]), 1) << "above the band";
}

// The levels have no band width, so what shows here is the timed transition alone. The first
// evaluation gives the camera a level to fade from; a new camera takes its level at once.
TEST_F(LODSelectionTest, AnAnimatedCrossFadeRunsOverTheDurationAndBack)
{
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}), LODGroup::kFadeModeCrossFade, true);
    const float step = 0.02f;  // 50 frames a second over 0.5 s: 0.04 per evaluation
    EXPECT_EQ(int(Evaluate(1.0f, step).masks[index]), 1);
    // The evaluation that meets the level change only starts the transition and reports the full
    // weight. Time is taken off from the next one on.
    LODDataArray lod = Evaluate(DistanceForRelativeHeight(0.4f), step);
    ASSERT_EQ(int(lod.masks[index]), 3) << "the transition starts from the finer level";
    EXPECT_EQ(lod.fades[index], 1.0f);
    int evaluations = 0;
    // From 1, each step takes off 0.02 / 0.5 = 0.04, so step 25 reaches 0 and leaves the coarser
    // level alone. The bound of 100 turns a transition that never ends into a failure instead of a
    // hang.
    while (lod.masks[index] == 3 && evaluations < 100)
    {
        lod = Evaluate(DistanceForRelativeHeight(0.4f), step);
        ++evaluations;
    }
    EXPECT_EQ(evaluations, 25);
    EXPECT_EQ(int(lod.masks[index]), 2);
    EXPECT_EQ(lod.fades[index], 0.0f);

    // The fade stays the finer level's weight in both directions, so the way back starts at 0 and
    // climbs, reading 0.04 one evaluation later.
    lod = Evaluate(1.0f, step);
    ASSERT_EQ(int(lod.masks[index]), 3) << "going back starts at the coarser level's weight";
    EXPECT_EQ(lod.fades[index], 0.0f);
    lod = Evaluate(1.0f, step);
    EXPECT_NEAR(lod.fades[index], 0.04f, 1e-6f);

    // Paused: the switch is immediate.
    Evaluate(DistanceForRelativeHeight(0.4f), 0.0f);
    // The mask is level 0's bit alone right after the distance changes, where a running frame time
    // would give 3 for both levels.
    EXPECT_EQ(int(Evaluate(1.0f, 0.0f).masks[index]), 1);
}

// In this fade mode a level shown alone still carries a fade, which tells how far the camera is
// through that level's range.
TEST_F(LODSelectionTest, PercentageFadesWalkThroughTheLevelsBeforeTheBillboardPair)
{
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}), LODGroup::kFadeModeSpeedTree);
    const LODGroupManager::LODSelectionData& data = m_Manager.GetSelectionData(index);
    EXPECT_EQ(data.fadeData[0].tag, uint32_t(kLODFadePercentage));
    EXPECT_EQ(data.fadeData[1].tag, uint32_t(kLODFadePercentage));
    EXPECT_EQ(data.fadeData[2].tag, 0u) << "no billboard last: only the last level fades, and it has no width";
    // Half-way through level 1's range in relative distance, 1/0.6 .. 1/0.3.
    const float relative = 0.5f * (1 / 0.6f + 1 / 0.3f);
    // The midpoint is 0.5 x (1.667 + 3.333) = 2.5, and dividing it by 2 tan 30 = 1.155 gives a
    // distance of 2.165.
    const LODDataArray lod = Evaluate(relative / (2.0f * std::tan(30.0f * 3.14159265f / 180.0f)));
    ASSERT_EQ(int(lod.masks[index]), 2);
    EXPECT_NEAR(lod.fades[index], 0.5f, 1e-3f);
    // The sign tells the two kinds of fade apart: a group mask with one bit yields minus the fade,
    // a mask with two bits a positive weight.
    EXPECT_NEAR(LODGroupManager::CalculateLODFade(index, 2, lod.masks, lod.fades), -0.5f, 1e-3f) << "percentages come out negative";
}

// Distance 0.5 is a height of 1.73 and would pick level 0, so mask 4 can come only from the force.
// The force is passed as a mask, not as a level number.
TEST_F(LODSelectionTest, AForcedLevelWinsUntilTheRecordIsRefilledFromScratch)
{
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}));
    m_Manager.SetForceLODMask(index, 1 << 2);
    EXPECT_EQ(int(Evaluate(0.5f).masks[index]), 4);
    // The record is refilled in place and its forced mask is left alone. It takes
    // ClearAllForceLODMask to return the choice to the height.
    m_Manager.UpdateLODGroupParameters(index, *m_Group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(int(Evaluate(0.5f).masks[index]), 4) << "a parameter refill keeps it";
    m_Manager.ClearAllForceLODMask();
    EXPECT_EQ(int(Evaluate(0.5f).masks[index]), 1);
}

// The first three evaluations leave a transition one step in, at 1 - 0.04 = 0.96. If the repeated
// evaluation advanced it as well, the fade would read 0.92.
TEST_F(LODSelectionTest, ACameraEvaluatedTwiceWithinAMillisecondAdvancesOnceAndAnIdleOneLosesItsState)
{
    const int index = Add(Levels({0.6f, 0.3f, 0.1f}), LODGroup::kFadeModeCrossFade, true);
    Evaluate(1.0f, 0.02f);
    Evaluate(DistanceForRelativeHeight(0.4f), 0.02f);
    LODDataArray lod = Evaluate(DistanceForRelativeHeight(0.4f), 0.02f);
    ASSERT_NEAR(lod.fades[index], 0.96f, 1e-6f);
    // Evaluate adds 0.02 itself, so taking off 0.0195 first leaves a net step of 0.0005 s.
    s_Clock -= 0.0195;  // the next evaluation comes 0.5 ms after this one
    lod = Evaluate(DistanceForRelativeHeight(0.4f), 0.02f);
    EXPECT_NEAR(lod.fades[index], 0.96f, 1e-6f) << "the stored values come back";

    // A camera that was just used survives a collection. After another 0.6 s it has been idle for
    // longer than the 0.5 s a cross-fade lasts, and its state is dropped.
    m_Manager.GarbageCollectCameraLODData();
    EXPECT_EQ(m_Manager.GetCameraCount(), 1u);
    s_Clock += 0.6;
    m_Manager.GarbageCollectCameraLODData();
    EXPECT_EQ(m_Manager.GetCameraCount(), 0u) << "unused for longer than the cross-fade duration";
    // The camera identity is the same as before, so state that had survived would still be fading
    // and show mask 3.
    EXPECT_EQ(int(Evaluate(DistanceForRelativeHeight(0.4f), 0.02f).masks[index]), 2) << "a new camera starts without a transition";
}

TEST(LODFade, TheRendererValueFollowsTheGroupsMaskAndIsKeptAwayFromTheShadersMarks)
{
    struct Case { uint8_t groupMask; float groupFade; uint32_t rendererMask; float expected; };
    const Case kCases[] = {
        {1, 0.3f, 0, 0.0f},       // no group
        {2, 0.3f, 2, -0.3f},      // one level: minus the fade
        {2, -0.2f, 2, 0.0f},      // a negative fade is not a percentage
        {3, 0.3f, 3, 0.0f},       // drawn by both
        {0, 0.3f, 1, 0.0f},       // nothing shown
        {6, 0.25f, 2, 0.25f},     // lower of levels 1 and 2
        {6, 0.25f, 4, 0.75f},     // upper
        {3, 0.0f, 1, 1e-4f},
        {3, 0.5f, 1, 0.4999f},
        {3, 0.50001f, 1, 0.5001f},
        {3, 1.0f, 1, 0.9999f},
    };
    for (const Case& c : kCases)
    {
        // Index 0 is the reserved entry, so the group goes at index 1 in both arrays. The
        // tolerance of 1e-6 is finer than the 1e-4 offset, so a value that was not moved off a
        // mark fails.
        const uint8_t masks[2] = {0, c.groupMask};
        const float fades[2] = {0, c.groupFade};
        EXPECT_NEAR(LODGroupManager::CalculateLODFade(1, c.rendererMask, masks, fades), c.expected, 1e-6f)
            << int(c.groupMask) << " " << c.groupFade << " " << c.rendererMask;
    }
}

namespace
{
    class LODGroupTest : public ::testing::Test
    {
    protected:
        // GetLODGroupManager is shared beyond this fixture, so the group count is taken before a
        // test adds its own, and TearDown compares with it instead of with zero.
        void SetUp() override
        {
            m_Tags = static_cast<TagManager*>(Object::Produce(TagManager::kClassID, 0, kMemManager, kObjectCreateRegisterLocked));
            m_Tags->RegisterDefaultTagsAndLayerMasks();
            SetManagerPtrInContext(kTagManagerSlot, m_Tags);
            m_GroupsBefore = GetLODGroupManager().GetLODGroupCount();
        }
        void TearDown() override
        {
            // Some tests have already deactivated a group by now, so this relies on Deactivate
            // accepting a group that has left the manager. It has to run before the count is
            // compared.
            for (LODGroup* group : m_Groups)
                group->Deactivate(Orlim::kNormalDeactivate);
            EXPECT_EQ(GetLODGroupManager().GetLODGroupCount(), m_GroupsBefore) << "every group left the manager";
            Renderer::UpdateAllRenderersInternal();
            SetManagerPtrInContext(kTagManagerSlot, nullptr);
            DestroySingleObject(m_Tags);
        }

        // The renderer is awakened and pending renderer updates are run before it is returned, so
        // that a test can look up its scene node straight away.
        BoxRenderer& AddRenderer(const char* name)
        {
            BoxRenderer& renderer = m_Scene.AddComponent<BoxRenderer>(m_Scene.Add(name));
            renderer.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            Renderer::UpdateAllRenderersInternal();
            return renderer;
        }

        // The levels go in before AwakeFromLoad, which registers the group, so that the renderers
        // are claimed in the same step. The group is remembered for TearDown to deactivate.
        LODGroup& AddGroup(const char* name, const LODGroup::LODArray& lods)
        {
            LODGroup& group = m_Scene.AddComponent<LODGroup>(m_Scene.Add(name));
            group.Reset();
            group.SetLODArray(lods);
            group.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            m_Groups.push_back(&group);
            return group;
        }

        // Goes through the renderer's present scene handle on each call, so the tests read current
        // values and hold no node across a change.
        static const SceneNode& NodeOf(const Renderer& renderer) { return Orlim::GetRendererScene().GetNode(renderer.GetSceneHandle()); }

        TagManager* m_Tags = nullptr;
        size_t m_GroupsBefore = 0;
        std::vector<LODGroup*> m_Groups;
        Scene m_Scene;
    };
}

// Levels 0 and 2 set bits 1 and 4, together 5. A node stores one group index, so a renderer
// belongs to one group at a time; the later group still registers under an index of its own,
// without the renderer.
TEST_F(LODGroupTest, ARendererInTwoLevelsGetsBothBitsAndASecondGroupLeavesItToTheFirst)
{
    TestLogCapture log;
    BoxRenderer& tree = AddRenderer("Tree");
    LODGroup::LODArray lods = Levels({0.6f, 0.3f, 0.1f});
    AddRendererToLevel(lods, 0, tree);
    AddRendererToLevel(lods, 2, tree);
    LODGroup& first = AddGroup("First", lods);
    ASSERT_GE(first.GetLODGroupManagerIndex(), 1);
    EXPECT_EQ(NodeOf(tree).lodIndexMask, 5u);
    EXPECT_EQ(int(NodeOf(tree).lodGroupIndex), first.GetLODGroupManagerIndex());
    EXPECT_EQ(tree.GetLODGroup(), &first);

    LODGroup::LODArray other = Levels({0.5f});
    AddRendererToLevel(other, 0, tree);
    LODGroup& second = AddGroup("Second", other);
    const char* warning = "Renderer 'Tree' is registered with more than one LODGroup ('Second' and 'First').";
    // The first registration is held only to a lower bound, and its count becomes the base.
    // SetSize registers the group again and must add exactly one warning.
    const int warnings = CountLogged(log, warning);
    EXPECT_GE(warnings, 1);
    second.SetSize(2.0f);
    EXPECT_EQ(CountLogged(log, warning), warnings + 1) << "every registration of the later group meets it again";
    EXPECT_EQ(tree.GetLODGroup(), &first) << "the first claimant keeps it";
    EXPECT_EQ(NodeOf(tree).lodIndexMask, 5u);
    EXPECT_NE(second.GetLODGroupManagerIndex(), first.GetLODGroupManagerIndex());
}

// The index tells three states apart: 1 or more is a record of the group's own, 0 is the reserved
// entry of a disabled group, whose renderers stay claimed, and -1 is no registration.
TEST_F(LODGroupTest, DisablingHidesTheRenderersAndDeactivatingReleasesThem)
{
    BoxRenderer& tree = AddRenderer("Tree");
    LODGroup::LODArray lods = Levels({0.6f, 0.3f});
    AddRendererToLevel(lods, 1, tree);
    LODGroup& group = AddGroup("Group", lods);

    group.SetEnabled(false);
    EXPECT_EQ(group.GetLODGroupManagerIndex(), 0);
    EXPECT_EQ(int(NodeOf(tree).lodGroupIndex), 0) << "entry 0's mask is always 0: hidden";
    EXPECT_EQ(NodeOf(tree).lodIndexMask, 2u);
    group.SetEnabled(true);
    EXPECT_GE(group.GetLODGroupManagerIndex(), 1);
    EXPECT_EQ(int(NodeOf(tree).lodGroupIndex), group.GetLODGroupManagerIndex());

    group.Deactivate(Orlim::kNormalDeactivate);
    EXPECT_EQ(group.GetLODGroupManagerIndex(), -1);
    EXPECT_EQ(NodeOf(tree).lodIndexMask, 0u) << "always LOD-visible again";
    EXPECT_EQ(tree.GetLODGroup(), nullptr);
}

// Records stay contiguous: the last one moves into the freed place. GroupB's index drops by one,
// and the group, its renderer's node and the record's group pointer must agree on the new place.
TEST_F(LODGroupTest, RemovingAGroupMovesTheLastEntryAndItsRenderersFollow)
{
    BoxRenderer& a = AddRenderer("A");
    BoxRenderer& b = AddRenderer("B");
    LODGroup::LODArray first = Levels({0.5f});
    AddRendererToLevel(first, 0, a);
    LODGroup::LODArray second = Levels({0.5f});
    AddRendererToLevel(second, 0, b);
    LODGroup& groupA = AddGroup("GroupA", first);
    LODGroup& groupB = AddGroup("GroupB", second);
    const int indexA = groupA.GetLODGroupManagerIndex();
    ASSERT_EQ(groupB.GetLODGroupManagerIndex(), indexA + 1) << "B is the last entry";
    groupA.Deactivate(Orlim::kNormalDeactivate);
    EXPECT_EQ(groupB.GetLODGroupManagerIndex(), indexA);
    EXPECT_EQ(int(NodeOf(b).lodGroupIndex), indexA);
    EXPECT_EQ(GetLODGroupManager().GetSelectionData(indexA).lodGroup, &groupB);
}

// The forced mask doubles as a probe: it survives a refill in place but not a new registration, so
// finding it intact shows which path a scale change takes.
TEST_F(LODGroupTest, MovingRewritesOnlyThePointAndScalingRefillsTheWorldSize)
{
    LODGroup& group = AddGroup("Group", Levels({0.6f, 0.3f}));
    // SetSize comes before the force is set because it registers the group again, which would
    // clear the force.
    group.SetSize(2.0f);
    const int index = group.GetLODGroupManagerIndex();
    Transform& transform = *group.QueryComponent<Transform>();
    GetLODGroupManager().SetForceLODMask(index, 2);
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    ExpectNear(GetLODGroupManager().GetSelectionData(index).worldReferencePoint, Vector3f(1, 2, 3));
    transform.SetLocalScale(Vector3f(1, -3, 2));
    const LODGroupManager::LODSelectionData& data = GetLODGroupManager().GetSelectionData(index);
    EXPECT_FLOAT_EQ(data.worldSize, 6.0f) << "the largest absolute scale times the size";
    // The world size is 3 x 2 = 6, so level 1 ends at 6 / 0.3 = 20.
    EXPECT_FLOAT_EQ(data.distances[1], 6.0f / 0.3f);
    EXPECT_EQ(data.forceLODLevelMask, 2) << "a scale change keeps a forced level";
}

namespace
{
    // A group as files of version 1 store it: the fade mode in every level.
    struct StoredLODGroupVersion1
    {
        LODGroup& group;
        std::vector<LODGroup::LODStruct50> lods;
        static const char* GetTypeString() { return "LODGroup"; }
        // The component part goes through the real group, the rest through locals in the old
        // layout's order, with padding after the bools. The group's own fade mode is stored as 0,
        // so another mode after reading must come from the levels.
        template<class T> void Transfer(T& t)
        {
            group.Orlim::Component::Transfer(t);
            t.SetVersion(1);
            Vector3f point(0, 0, 0);
            float size = 1;
            int fadeMode = 0;
            bool animate = false, enabled = true;
            t.Transfer(point, "m_LocalReferencePoint");
            t.Transfer(size, "m_Size");
            t.Transfer(fadeMode, "m_FadeMode");
            t.Transfer(animate, "m_AnimateCrossFading");
            t.Align();
            t.Transfer(lods, "m_LODs");
            t.Transfer(enabled, "m_Enabled");
            t.Align();
        }
    };

    struct StoredLODGroup
    {
        LODGroup& group;
        static const char* GetTypeString() { return "LODGroup"; }
        // Forwards to the group's current Transfer, so that the stream helpers can write or read a
        // live group under its class's type name.
        template<class T> void Transfer(T& t) { group.Transfer(t); }
    };
}

// The type tree and the bytes are both made from the old layout, and SafeRead matches them to the
// current one. Old mode 1 must come out as SpeedTree and 2 as CrossFade.
TEST(LODGroupStoredForm, VersionOneLevelsAreUpgradedWithTheirFadeModesSwapped)
{
    struct Case { int oldMode; int expected; };
    const Case kCases[] = {{1, LODGroup::kFadeModeSpeedTree}, {2, LODGroup::kFadeModeCrossFade}, {0, LODGroup::kFadeModeNone}};
    for (const Case& c : kCases)
    {
        LODGroup* group = static_cast<LODGroup*>(Object::Produce(LODGroup::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        group->Reset();
        StoredLODGroupVersion1 stored{*group, {}};
        stored.lods.resize(2);
        // The first level carries the case's mode and the second 0, so in the first two cases the
        // levels disagree and the group takes the first one's mode.
        stored.lods[0] = {0.5f, c.oldMode, 0.25f, {}};
        stored.lods[1] = {0.1f, 0, 0.0f, {}};
        TypeTree tree;
        GenerateTree(stored, tree);
        const Bytes data = WriteStream<false>(stored);
        StoredLODGroup target{*group};
        ASSERT_TRUE(SafeRead(target, tree, data));
        EXPECT_EQ(group->GetFadeMode(), c.expected) << c.oldMode;
        ASSERT_EQ(group->GetLODCount(), 2);
        EXPECT_EQ(group->GetLOD(0).screenRelativeHeight, 0.5f);
        EXPECT_EQ(group->GetLOD(0).fadeTransitionWidth, 0.25f);
        DestroySingleObject(group);
    }
}

// Reading does not apply the limit of eight: the group still has ten levels until CheckConsistency
// trims it. Heights are 1 / (i + 2), so level 7, the last one kept, has 1 / 9.
TEST(LODGroupStoredForm, AStoredGroupOfTenLevelsKeepsItsFirstEight)
{
    LODGroup* written = static_cast<LODGroup*>(Object::Produce(LODGroup::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    written->Reset();
    LODGroup::LODArray lods;
    for (int i = 0; i < 10; ++i)
        lods.push_back(Level(1.0f / float(i + 2)));
    written->SetLODArray(lods);
    written->SetFadeMode(LODGroup::kFadeModeCrossFade);
    StoredLODGroup out{*written};
    const Bytes data = WriteStream<false>(out);
    LODGroup* read = static_cast<LODGroup*>(Object::Produce(LODGroup::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    read->Reset();
    StoredLODGroup in{*read};
    ASSERT_TRUE(ReadStream<false>(in, data));
    EXPECT_EQ(read->GetLODCount(), 10);
    EXPECT_EQ(read->GetFadeMode(), LODGroup::kFadeModeCrossFade);
    read->CheckConsistency();
    ASSERT_EQ(read->GetLODCount(), 8);
    EXPECT_FLOAT_EQ(read->GetLOD(7).screenRelativeHeight, 1.0f / 9.0f);

    // One that skipped the check still gives the manager at most eight levels.
    LODGroupManager manager(kMemRenderer);
    const int index = manager.AddLODGroup(*written, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(manager.GetSelectionData(index).lodCount, 8);
    DestroySingleObject(written);
    DestroySingleObject(read);
}

// The point is the centre of the joint box, (-3 + 4) / 2 = 0.5, and the size its longest side, 4 -
// (-3) = 7. The two renderers sit on different levels, so both levels must be taken in.
TEST_F(LODGroupTest, TheGroupsBoundsComeFromItsRenderersInItsOwnSpace)
{
    BoxRenderer& left = AddRenderer("Left");
    BoxRenderer& right = AddRenderer("Right");
    left.QueryComponent<Transform>()->SetLocalPosition(Vector3f(-2, 5, 0));
    right.QueryComponent<Transform>()->SetLocalPosition(Vector3f(3, 5, 0));
    LODGroup::LODArray lods = Levels({0.6f, 0.3f});
    AddRendererToLevel(lods, 0, left);
    AddRendererToLevel(lods, 1, right);
    LODGroup& group = AddGroup("Group", lods);
    group.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 5, 0));
    CalculateLODGroupBoundingBox(group);
    // The unit boxes span x -3 .. 4 and y -1 .. 1 around the group's point.
    ExpectNear(group.GetLocalReferencePoint(), Vector3f(0.5f, 0, 0));
    EXPECT_FLOAT_EQ(group.GetSize(), 7.0f);
    EXPECT_FLOAT_EQ(GetLODGroupManager().GetSelectionData(group.GetLODGroupManagerIndex()).worldSize, 7.0f) << "registered again";

    LODGroup& empty = AddGroup("Empty", Levels({0.5f}));
    // The size is moved away from 1 first, so that the fallback for a group without renderers can
    // be seen.
    empty.SetSize(4.0f);
    CalculateLODGroupBoundingBox(empty);
    EXPECT_EQ(empty.GetSize(), 1.0f);
    ExpectNear(empty.GetLocalReferencePoint(), Vector3f(0, 0, 0));
}

// The cases run in order on one group: the refused level 2 leaves mask 2 from the case before it,
// and -1 clears the force without a warning. Warnings are compared as differences because one log
// runs through the whole test.
TEST_F(LODGroupTest, AForcedLevelMustBeOneOfTheGroupsOnARegisteredGroup)
{
    TestLogCapture log;
    LODGroup& group = AddGroup("Group", Levels({0.6f, 0.3f}));
    const int index = group.GetLODGroupManagerIndex();
    struct Case { int level; int mask; bool warns; };
    const Case kCases[] = {{1, 2, false}, {2, 2, true}, {-1, 0, false}, {0, 1, false}};
    for (const Case& c : kCases)
    {
        const int before = CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs");
        ForceLODLevel(group, c.level);
        EXPECT_EQ(GetLODGroupManager().GetSelectionData(index).forceLODLevelMask, c.mask) << c.level;
        EXPECT_EQ(CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs") - before, c.warns ? 1 : 0) << c.level;
    }
    group.SetSize(2.0f);
    EXPECT_EQ(GetLODGroupManager().GetSelectionData(group.GetLODGroupManagerIndex()).forceLODLevelMask, 0) << "re-registration clears it";
    // A disabled group is registered on the reserved entry: forcing takes no effect and says nothing.
    group.SetEnabled(false);
    ASSERT_EQ(group.GetLODGroupManagerIndex(), 0);
    // This base serves both disabled checks: level 1 adds no warning and level 2 adds one, so the
    // range check applies even to a group on the reserved entry.
    int before = CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs");
    ForceLODLevel(group, 1);
    EXPECT_EQ(CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs") - before, 0) << "disabled";
    EXPECT_EQ(GetLODGroupManager().GetSelectionData(0).forceLODLevelMask, 0) << "the reserved entry is left alone";
    // A level outside the count still warns.
    ForceLODLevel(group, 2);
    EXPECT_EQ(CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs") - before, 1) << "disabled, level 2";
    // Enabling first gives the group a record again, so Deactivate starts from a live
    // registration. At index -1 even level 0, which the group has, is refused with the warning.
    group.SetEnabled(true);
    group.Deactivate(Orlim::kNormalDeactivate);
    before = CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs");
    ForceLODLevel(group, 0);
    EXPECT_EQ(CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs") - before, 1) << "not registered";
    EXPECT_EQ(log.Messages().size(), size_t(CountLogged(log, "SetLODs: Attempting to force a LOD outside the number available LODs"))) << "nothing else";
}
