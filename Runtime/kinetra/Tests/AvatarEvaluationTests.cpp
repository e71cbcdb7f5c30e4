/*
 * Drives the avatar evaluation with small made-up characters and compares poses, root motion,
 * value masks and stored layer state with numbers worked out by hand. Most tests fill a
 * CharacterSetup, build a CharacterAsset from it, then one or two CharacterInstance objects on
 * that asset, set Speed or Jump and call Step. The others create the avatar constant, memory,
 * workspace and output themselves and call single passes, where retargeting comes before IK and IK
 * before the final pose. The allocator is declared first in each test because the objects after it
 * are built from it. Tests that check for leaks close an inner scope first, so that the character
 * and asset are gone when the live count is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/Testing/KinetraCharacter.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;
using math::float4;
using math::xform;

namespace
{
    // The expected numbers throughout the tests are derived from these values, so a change here
    // means reworking them. Only D sets a leanRate, a motionRate and a z, so what the second layer
    // contributes can be told apart: z rises above 0 only where D is blended in. Callers get a
    // copy and switch on further features such as a second layer or an empty Run.
    CharacterSetup IdleRunSetup()
    {
        CharacterSetup setup;
        setup.a.lean = 1.0f;
        setup.b.lean = 5.0f;
        setup.b.x = 4.0f;
        setup.c.lean = 9.0f;
        setup.c.x = 8.0f;
        setup.c.y = 2.0f;
        setup.d.lean = 3.0f;
        setup.d.leanRate = 1.0f;
        setup.d.z = 10.0f;
        setup.d.motionRate = 4.0f;
        return setup;
    }

    // Compares exactly, without a tolerance. In a unit quaternion w == 1 forces the other three
    // parts to 0, so they are not read. Of the scale only x is looked at.
    bool IsIdentityRoot(const xform& x)
    {
        return x.t.x == 0 && x.t.y == 0 && x.t.z == 0 && x.q.w == 1 && x.s.x == 1;
    }

    // The index is that of a state machine, not of a layer. The reference points into the
    // character's workspace, so it shows the latest step and must not outlive the character.
    const statemachine::StateMachineOutput& LayerOutput(const CharacterInstance& character, uint32_t stateMachine)
    {
        return *character.controllerWorkspace->m_StateMachineOutput[stateMachine];
    }
}

TEST(AvatarLayersTest, IdleToRunBlendsTheTreeThenTheStatesAndRootMotionMovesTheAvatar)
{
    CountingAllocator allocator;
    {
        CharacterAsset asset(IdleRunSetup(), allocator);
        CharacterInstance character(asset, allocator);
        // Taken once the asset and the instance exist, so that the comparison at the end counts
        // only what the steps themselves allocate.
        const int allocated = allocator.Total();

        // A 1D tree at 0.25 over A and B: 0.75·A + 0.25·B.
        character.SetSpeed(0.25f);
        character.Step();
        EXPECT_FLOAT_EQ(2.0f, character.Lean());
        // A sets no x, so the blend leaves 0.25 · 4 = 1 from B.
        EXPECT_FLOAT_EQ(1.0f, character.Position().x);
        EXPECT_NEAR(0.125f, character.memory->m_AvatarX.t.z, 1e-5f) << "one step of 0.125 s at 1 unit per clip second";
        character.Step();
        EXPECT_NEAR(0.25f, character.memory->m_AvatarX.t.z, 1e-5f);
        // Both clips of the tree take a slot for the same layer. The second slot is B, and its
        // weight is the tree's 0.25.
        EXPECT_EQ(2u, character.controllerWorkspace->m_SlotCount);
        EXPECT_EQ(0, character.controllerWorkspace->m_SlotInfos[1].m_LayerIndex);
        EXPECT_FLOAT_EQ(0.25f, character.controllerWorkspace->m_SlotInfos[1].m_Weight);

        // Speed 1: Idle plays B alone, then the transition to Run blends B into C by a quarter per step.
        character.SetSpeed(1.0f);
        character.Step();
        // The step that sees the new Speed starts the transition at factor 0, so the pose is still
        // Idle's. Idle's tree at 1 gives B alone, hence Lean 5.
        EXPECT_FLOAT_EQ(0.0f, LayerOutput(character, 0).m_BlendFactor);
        EXPECT_FLOAT_EQ(5.0f, character.Lean());
        const float factors[] = {0.25f, 0.5f, 0.75f};
        // The transition advances by 0.125 s per step and gains a quarter each time, so it lasts
        // 0.5 s. At factor 0.25 the character is a quarter of the way from B to C: Lean 5 + 4 ·
        // 0.25 = 6, x 5 and y 0.5.
        for (float factor : factors)
        {
            character.Step();
            EXPECT_FLOAT_EQ(factor, LayerOutput(character, 0).m_BlendFactor);
            EXPECT_NEAR(5.0f + 4.0f * factor, character.Lean(), 1e-5f) << factor;
            EXPECT_NEAR(4.0f + 4.0f * factor, character.Position().x, 1e-5f) << factor;
            EXPECT_NEAR(2.0f * factor, character.Position().y, 1e-5f) << factor;
        }
        // At factor 1 the output already equals C, but the transition is still reported. It takes
        // one more step until the factor drops back to 0 and a single slot, C, is left.
        character.Step();
        EXPECT_FLOAT_EQ(1.0f, LayerOutput(character, 0).m_BlendFactor);
        EXPECT_EQ(26u, LayerOutput(character, 0).m_Left.m_Message);
        EXPECT_FLOAT_EQ(9.0f, character.Lean());
        character.Step();
        EXPECT_FLOAT_EQ(0.0f, LayerOutput(character, 0).m_BlendFactor);
        EXPECT_EQ(128u, LayerOutput(character, 0).m_Right.m_Message);
        EXPECT_FLOAT_EQ(9.0f, character.Lean());
        EXPECT_EQ(1u, character.controllerWorkspace->m_SlotCount);
        // Two steps in the tree, one that starts the transition, three inside it, one at factor 1
        // and one after it make eight. The blend weights add up to 1 and A, B and C move equally
        // fast, so no blend changes the distance: 8 · 0.125 = 1.
        EXPECT_NEAR(8 * 0.125f, character.memory->m_AvatarX.t.z, 1e-4f) << "eight steps; every clip moves at the same rate";
        EXPECT_EQ(allocated, allocator.Total()) << "evaluation allocates nothing";
    }
    // Read outside the inner block, after the destructors of the character and the asset have run.
    EXPECT_EQ(0, allocator.Live());
}

TEST(AvatarLayersTest, LayerWeightsBlendModesAndRootMotion)
{
    // After one step at Speed 0.25: layer 0 gives Lean 2, position (1, 0, 0) and 0.125 of motion;
    // clip D, at 0.125 s, Lean 3.125, position (0, 0, 10), 0.5 of motion and 0.125 of Lean above its start.
    struct Case { const char* what; float baseWeight; int32_t mode; float weight; float lean; float x; float z; float motion; };
    // Half weight goes half way from layer 0 to D: Lean 2 + 1.125 · 0.5 = 2.5625, z 10 · 0.5 = 5,
    // motion 0.125 + 0.375 · 0.5 = 0.3125. The additive case adds only 0.125 · 0.5 to Lean, giving
    // 2.0625. D's z is constant, so its change since the first frame is 0 and z stays 0.
    const Case kCases[] = {
        {"layer 0 is at full weight whatever it stores", 0.0f, 0, 0.0f, 2.0f, 1.0f, 0.0f, 0.125f},
        {"override at half weight", 1.0f, 0, 0.5f, 2.5625f, 0.5f, 5.0f, 0.3125f},
        {"override at full weight", 1.0f, 0, 1.0f, 3.125f, 0.0f, 10.0f, 0.5f},
        {"additive adds the change since its first frame and no root motion", 1.0f, 1, 0.5f, 2.0625f, 1.0f, 0.0f, 0.125f},
    };
    for (const Case& c : kCases)
    {
        // A new allocator for each case keeps a leak in one case from showing up in the next.
        CountingAllocator allocator;
        {
            CharacterSetup setup = IdleRunSetup();
            setup.secondLayer = true;
            setup.baseLayerWeight = c.baseWeight;
            setup.secondLayerMode = c.mode;
            setup.secondLayerWeight = c.weight;
            CharacterAsset asset(setup, allocator);
            CharacterInstance character(asset, allocator);
            character.SetSpeed(0.25f);
            character.Step();
            EXPECT_NEAR(c.lean, character.Lean(), 1e-5f) << c.what;
            EXPECT_NEAR(c.x, character.Position().x, 1e-5f) << c.what;
            EXPECT_NEAR(c.z, character.Position().z, 1e-5f) << c.what;
            EXPECT_NEAR(c.motion, character.memory->m_AvatarX.t.z, 1e-5f) << c.what;
        }
        EXPECT_EQ(0, allocator.Live()) << c.what;
    }
}

// Many animated floats go through the layer passes four at a time: each must come out as
// if it were alone, in the blend of the tree, the override and the additive layer.
TEST(AvatarLayersTest, EveryFloatOfAWideLayoutBlendsAndAddsLikeASingleOne)
{
    const uint32_t kExtra = 9; // with Lean: ten floats, two groups of four and a tail
    // Extra curve e of a clip at clip time t (both keys start at 0 s, so t below 1 s reads the first).
    auto curve = [](uint32_t e, float t, float offset) { return ((0.01f * t - 0.02f) * t + 0.1f * float(e % 5)) * t + float(e) + offset; };
    // The expected values are evaluated at this one time, so the test takes exactly one step. A
    // second step would need t = 0.25.
    const float t = 0.125f; // one step of 0.125 s into the 2 s clips
    struct Case { const char* what; bool secondLayer; int32_t mode; float weight; };
    // For curve 1 the time part is (−0.01875 · 0.125 + 0.1) · 0.125 ≈ 0.0122, so A gives 1.0122, B
    // 5.0122 and D 11.0122. The tree alone yields 2.0122, the half override 6.5122 and the half
    // additive layer 2.0122 + 0.5 · 0.0122 ≈ 2.0183.
    const Case kCases[] = {
        {"the tree alone", false, 0, 0.0f},
        {"an override layer at 0.5", true, 0, 0.5f},
        {"an override layer at full weight", true, 0, 1.0f},
        {"an additive layer at 0.5", true, 1, 0.5f},
    };
    for (const Case& c : kCases)
    {
        CountingAllocator allocator;
        {
            CharacterSetup setup = IdleRunSetup();
            setup.extraCurves = kExtra;
            // The offsets 0, 4 and 10 keep the three clips apart in every extra curve, so a float
            // taken from the wrong clip or mixed with the wrong weight misses by far more than the
            // tolerance.
            setup.a.extraOffset = 0.0f;
            setup.b.extraOffset = 4.0f;
            setup.d.extraOffset = 10.0f;
            setup.secondLayer = c.secondLayer;
            setup.secondLayerMode = c.mode;
            setup.secondLayerWeight = c.weight;
            CharacterAsset asset(setup, allocator);
            CharacterInstance character(asset, allocator);
            character.SetSpeed(0.25f);
            character.Step();
            for (uint32_t e = 0; e < kExtra; ++e)
            {
                // A and B share the curve's shape and differ by the offset alone, so the base is
                // the curve plus 0.25 · 4 = 1.
                const float base = 0.75f * curve(e, t, 0.0f) + 0.25f * curve(e, t, 4.0f);
                float expected = base;
                if (c.secondLayer && c.mode == 0)
                    expected = base + (curve(e, t, 10.0f) - base) * c.weight;
                else if (c.secondLayer)
                    expected = base + c.weight * (curve(e, t, 10.0f) - curve(e, 0.0f, 10.0f));
                EXPECT_NEAR(expected, character.Float(1000 + e), 1e-5f) << c.what << ", curve " << e;
            }
            // Lean sits in the same layout as the extra curves and must still give the values of
            // the single-float tests: 2 for the tree, 2.5625 or 3.125 under the override and
            // 2.0625 with the additive layer.
            const float lean = c.secondLayer && c.mode == 0 ? 2.0f + (3.125f - 2.0f) * c.weight : (c.secondLayer ? 2.0f + 0.125f * c.weight : 2.0f);
            EXPECT_NEAR(lean, character.Lean(), 1e-5f) << c.what;
        }
        EXPECT_EQ(0, allocator.Live()) << c.what;
    }
}

// Seven steps are taken per case: four during which the factor rises from 0 to 0.75, two that
// complete the transition and enter Run, and one measured wholly inside Run.
TEST(AvatarLayersTest, AnEmptyStateFadesNothingAndThenHoldsOrClearsTheLayer)
{
    // Idle plays B (Lean 5); Run has no motion. Writing defaults, the transition keeps
    // Idle at full weight and Run then shows the defaults; otherwise Run holds what was there.
    struct Case { bool writeDefaults; float leanAfter; float motionAfter; };
    // With defaults written, Lean, x and the motion of the measured step all drop to 0. Without
    // them the last values of Idle stay: Lean 5, x 4, and a step that still moves by 0.125, so the
    // held layer keeps its motion as well as its pose.
    const Case kCases[] = {{true, 0.0f, 0.0f}, {false, 5.0f, 0.125f}};
    for (const Case& c : kCases)
    {
        ArenaAllocator allocator;
        CharacterSetup setup = IdleRunSetup();
        setup.runIsEmpty = true;
        setup.runWritesDefaults = c.writeDefaults;
        CharacterAsset asset(setup, allocator);
        CharacterInstance character(asset, allocator);
        character.SetSpeed(1.0f);
        // Lean must stay at 5 even at factor 0.75. Fading toward a state without motion as if it
        // were zero would give 5 · 0.25 = 1.25 on the last of these steps.
        for (int step = 0; step < 4; ++step)
        {
            character.Step();
            EXPECT_FLOAT_EQ(5.0f, character.Lean()) << c.writeDefaults << " step " << step;
        }
        EXPECT_FLOAT_EQ(0.75f, LayerOutput(character, 0).m_BlendFactor) << "the transition started on the first step";
        character.Step();
        character.Step();
        EXPECT_EQ(1u, character.controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex);
        // The avatar has already moved during the six earlier steps, so the motion of the next
        // step is judged as a difference from here.
        const float z = character.memory->m_AvatarX.t.z;
        character.Step();
        EXPECT_FLOAT_EQ(c.leanAfter, character.Lean()) << c.writeDefaults;
        EXPECT_FLOAT_EQ(4.0f * float(c.writeDefaults ? 0 : 1), character.Position().x) << c.writeDefaults;
        EXPECT_NEAR(c.motionAfter, character.memory->m_AvatarX.t.z - z, 1e-5f) << c.writeDefaults;
    }
}

TEST(AvatarLayersTest, TheOutputMotionOfAStepNeverDependsOnWhatTheRecordHeldBefore)
{
    // Two like characters walk into the empty Run; before every step one of them gets its output motion
    // filled with garbage. Whether layer 0 copies a slot's motion, fills no slot or is passed over, a
    // later override layer adds to what is there, or no layer writes at all, both must come out alike.
    struct Case { const char* what; bool secondLayer; uint32_t detachedLayers; };
    // In the last two cases the second layer exists too. Detaching one layer leaves the override
    // alone to write motion; detaching both leaves no layer that writes any.
    const Case kCases[] = {{"one layer", false, 0}, {"an override layer above", true, 0}, {"layer 0 plays no state machine", true, 1},
                           {"no layer plays a state machine", true, 2}};
    for (const Case& c : kCases)
    {
        ArenaAllocator allocator;
        CharacterSetup setup = IdleRunSetup();
        setup.runIsEmpty = true;
        setup.secondLayer = c.secondLayer;
        setup.secondLayerWeight = 0.5f;
        CharacterAsset asset(setup, allocator);
        // Both characters read the same asset, so the garbage put into one output record is the
        // only thing that can set them apart. Detaching a layer through the asset therefore
        // affects both alike.
        CharacterInstance clean(asset, allocator), dirty(asset, allocator);
        // A layer whose state machine index is none is passed over by the evaluation.
        for (uint32_t l = 0; l < c.detachedLayers; ++l)
            asset.layers[l]->m_StateMachineIndex = ~0u;
        clean.SetSpeed(1.0f);
        dirty.SetSpeed(1.0f);
        // Ten steps cover the start of the transition, its five steps from factor 0 to 1, the
        // entry into the empty Run and several steps inside it.
        for (int step = 0; step < 10; ++step)
        {
            // The garbage goes in before each step, not just the first, because the way the record
            // is filled changes as the character passes from Idle through the transition into Run.
            MotionOutput& stale = *dirty.output->m_MotionOutput;
            stale.m_DeltaTime = 7.0f;
            stale.m_Velocity = stale.m_AngularVelocity = float4(3.0f, -5.0f, 11.0f, 2.0f);
            for (xform* x : {&stale.m_MotionX, &stale.m_MotionStartX, &stale.m_MotionStopX, &stale.m_PrevRootX, &stale.m_PrevLeftFootX,
                             &stale.m_PrevRightFootX, &stale.m_TargetX})
                *x = xform(float4(9.0f, 9.0f, 9.0f, 9.0f), float4(0.5f, 0.5f, 0.5f, 0.5f), float4(2.0f, 2.0f, 2.0f, 2.0f));
            stale.m_GravityWeight = stale.m_PivotXZWeight = 4.0f;
            clean.Step();
            dirty.Step();
            const MotionOutput& a = *clean.output->m_MotionOutput;
            const MotionOutput& b = *dirty.output->m_MotionOutput;
            EXPECT_EQ(a.m_DeltaTime, b.m_DeltaTime) << c.what << " step " << step;
            ExpectEqual(a.m_Velocity, b.m_Velocity, c.what);
            ExpectEqual(a.m_AngularVelocity, b.m_AngularVelocity, c.what);
            ExpectEqual(a.m_MotionX.t, b.m_MotionX.t, c.what);
            ExpectEqual(a.m_MotionX.q, b.m_MotionX.q, c.what);
            ExpectEqual(a.m_TargetX.t, b.m_TargetX.t, c.what);
            EXPECT_EQ(a.m_GravityWeight, b.m_GravityWeight) << c.what << " step " << step;
            // The root position accumulates over the steps, so a wrong motion on one step would
            // still show here on later ones.
            ExpectEqual(clean.memory->m_AvatarX.t, dirty.memory->m_AvatarX.t, c.what);
        }
        // With a detached layer 0 its state machine is not evaluated and never reaches Run, so the
        // arrival is checked only when both layers are attached.
        if (c.detachedLayers == 0)
        {
            EXPECT_EQ(1u, dirty.controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex) << c.what << ": the walk reached the empty Run";
        }
    }
}

// Velocity is motion over time, so a step of 0 s has to be handled apart or it would give 0 / 0.
// The first step is an ordinary one, which gives the output a velocity and the avatar a position
// of 0.125. The second must clear the velocity and leave the position alone.
TEST(AvatarLayersTest, AZeroStepGivesNoVelocity)
{
    ArenaAllocator allocator;
    CharacterAsset asset(IdleRunSetup(), allocator);
    CharacterInstance character(asset, allocator);
    character.SetSpeed(0.25f);
    character.Step();
    character.input->m_DeltaTime = 0.0f;
    character.Step();
    EXPECT_EQ(0.0f, character.output->m_MotionOutput->m_Velocity.z);
    EXPECT_EQ(0.0f, character.output->m_MotionOutput->m_DeltaTime);
    EXPECT_NEAR(0.125f, character.memory->m_AvatarX.t.z, 1e-5f);
    EXPECT_FLOAT_EQ(2.0f, character.Lean()) << "the pose holds";
}

namespace
{
    class Behaviours : public statemachine::StateMachineBehaviourPlayer
    {
    public:
        explicit Behaviours(bool enabled) : m_Enabled(enabled) {}
        bool IsSenderEnabled() const override { return m_Enabled; }
        void FireStateMachineBehaviour(uint32_t, statemachine::StateMachineMessage) override {}

    private:
        bool m_Enabled;
    };
}

// In both cases the trigger starts a transition in the first state machine. Enabled, the
// evaluation goes on to the second machine and then clears Jump. Disabled, it stops early and Jump
// is still set afterwards. Clearing it right after the first machine would hide the trigger from
// the second.
TEST(AvatarStateMachineTest, ConsumedTriggersResetAfterAllStateMachinesUnlessTheOwnerIsDisabled)
{
    struct Case { bool enabled; bool jumpAfter; };
    const Case kCases[] = {{true, false}, {false, true}};
    for (const Case& c : kCases)
    {
        ArenaAllocator allocator;
        CharacterSetup setup = IdleRunSetup();
        setup.jumpFromAnyState = true;
        setup.secondLayer = true;
        CharacterAsset asset(setup, allocator);
        CharacterInstance character(asset, allocator);
        Behaviours behaviours(c.enabled);
        // The input keeps a plain pointer to a local object, so the object has to be alive during
        // the evaluation below.
        character.input->m_BehaviourPlayer = &behaviours;
        character.Jump() = true;
        // The state machine pass is called alone instead of through Step, so that Jump and the
        // outputs are seen just as this pass leaves them.
        EvaluateAvatarSM(asset.avatar, character.input, character.output, character.memory, character.workspace, asset.controller, asset.set);
        EXPECT_TRUE(character.controllerMemory->m_StateMachineMemory[0]->m_InTransition) << c.enabled;
        EXPECT_EQ(c.jumpAfter, character.Jump()) << c.enabled;
        // A disabled owner stops before the second state machine runs.
        EXPECT_EQ(c.enabled, LayerOutput(character, 1).m_Left.m_Message != 128u) << c.enabled;
    }
}

// The motion is given as velocities over 0.5 s: 2 units per second forward make 1 unit, and the
// angular velocity makes a quarter turn. The avatar has no skeleton, no human and no root motion
// chain, and the input and workspace are null, so the result can depend only on the motion record
// and the remembered transform.
TEST(AvatarMotionTest, RootMotionMovesTheAvatarInItsOwnFrameAndScale)
{
    ArenaAllocator allocator;
    AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, false, allocator);
    output->m_MotionOutput = memory::Construct<MotionOutput>(allocator);
    // Cleared before the fields are set, since clearing afterwards would wipe the velocities the
    // test relies on.
    MotionOutputClear(output->m_MotionOutput);
    output->m_MotionOutput->m_DeltaTime = 0.5f;
    output->m_MotionOutput->m_Velocity = float4(0.0f, 0.0f, 2.0f, 0.0f); // 1 unit forward
    const float quarter = 0.5f * 3.14159265f;
    output->m_MotionOutput->m_AngularVelocity = float4(0.0f, quarter / 0.5f, 0.0f, 0.0f);

    struct Case { float4 scale; float4 rotation; float4 moved; };
    const float4 turned = AxisAngle(0, 1, 0, quarter);
    // The local step (0, 0, 1) is scaled first and rotated second. A z scale of 3 gives (0, 0, 3),
    // with the x and y scale of 2 having no part in it. Under the turned avatar (0, 0, 1) becomes
    // (1, 0, 0). Each result is added to the start at x = 5.
    const Case kCases[] = {
        {float4(1, 1, 1, 1), float4(0, 0, 0, 1), float4(0, 0, 1, 0)},
        {float4(2, 2, 3, 1), float4(0, 0, 0, 1), float4(0, 0, 3, 0)},
        {float4(1, 1, 1, 1), turned, float4(1, 0, 0, 0)}, // forward is +X once turned a quarter about Y
    };
    for (const Case& c : kCases)
    {
        // Reset for each case, because the evaluation moves this transform in place.
        memory->m_AvatarX = xform(float4(5, 0, 0, 0), c.rotation, c.scale);
        EvaluateAvatarX(avatar, nullptr, output, memory, nullptr);
        ExpectNear(float4(5, 0, 0, 0) + c.moved, memory->m_AvatarX.t, 1e-5f, "translation");
        // The quarter turn of the step is multiplied on the right of the old rotation, so it
        // applies in the avatar's own frame. The turned avatar ends at a half turn.
        ExpectSameRotation(math::quatMul(c.rotation, turned), memory->m_AvatarX.q, 1e-5f, "rotation");
        ExpectNear(c.scale, memory->m_AvatarX.s, 1e-6f, "scale");
    }
}

TEST(AvatarMotionTest, AngleVectorsRoundTripAndSurviveAZeroW)
{
    // The axis has length 1, as 0.36 + 0.64 = 1, and the angle is 1 radian.
    const float4 q = AxisAngle(0.6f, 0.0f, 0.8f, 1.0f);
    const float4 v = AngleVector(q);
    ExpectSameRotation(q, QuaternionFromAngleVector(v), 1e-5f);
    // Each component is twice the arctangent of its quaternion part over w, which is not the axis
    // times the angle: here x is about 0.633, where axis times angle would give 0.6.
    EXPECT_NEAR(2.0f * std::atan(q.x / q.w), v.x, 1e-6f);
    // A half turn about X has w = 0, so a plain division would give 1 / 0 for x and 0 / 0 for y
    // and z.
    EXPECT_TRUE(IsFinite(AngleVector(float4(1, 0, 0, 0))));
}

namespace
{
    // A humanoid avatar in its rest pose, with the records the passes need, but no controller and
    // no motion record; a test attaches those itself. The allocator must stay the first member:
    // members are initialised in order of declaration, and the humanoid is built from it. Nothing
    // here releases the records one by one.
    struct StandingHumanoid
    {
        ArenaAllocator allocator;
        TPoseHumanoid humanoid{allocator};
        AvatarConstant* avatar;
        AvatarInput* input;
        AvatarMemory* memory;
        AvatarWorkspace* workspace;
        AvatarOutput* output;

        StandingHumanoid()
        {
            avatar = CreateAvatarConstant(humanoid.skeleton, humanoid.restPose, humanoid.restPose, humanoid.human, nullptr, -1, xform(), allocator);
            input = CreateAvatarInput(avatar, allocator);
            memory = CreateAvatarMemory(avatar, allocator);
            workspace = CreateAvatarWorkspace(avatar, allocator);
            output = CreateAvatarOutput(avatar, false, allocator);
            // With a spacing of 0.1 and a scale of 1 the shift of the left foot comes out as
            // exactly 0.1 in the expected values.
            humanoid.human->m_FeetSpacing = 0.1f;
            humanoid.human->m_Scale = 1.0f;
        }
    };
}

TEST(AvatarIKTest, StabilisedFeetOfAStandingCharacterStayPutAndAZeroStepDividesByNothing)
{
    // The foot was at (0, 0, 0); the pose asks for it 0.3 further. Standing still,
    // both limits are 0; a zero step skips the limits instead of dividing by 0.
    struct Case { float deltaTime; bool firstEval; float goalZ; const char* what; };
    // After the spacing shift the expected z is 0 − 0.1 = −0.1 for the foot that is held, and 0.3
    // − 0.1 = 0.2 where no limit applies. On a first evaluation the remembered foot is not yet a
    // real one, so it must not hold the goal back.
    const Case kCases[] = {
        {0.1f, false, 0.0f, "standing still: the foot stays"},
        {0.0f, false, 0.3f, "zero step: no limit"},
        {0.1f, true, 0.3f, "first evaluation: no limit"},
    };
    for (const Case& c : kCases)
    {
        StandingHumanoid h;
        h.input->m_StabilizeFeet = true;
        h.input->m_DeltaTime = c.deltaTime;
        h.memory->m_FirstEval = c.firstEval;
        h.memory->m_LeftFootX = xform();
        human::HumanGoal& goal = h.output->m_HumanPose->m_GoalArray[human::kLeftFootGoal];
        goal.m_X = xform(float4(0, 0, 0.3f, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1));
        SetIKOnFeet(true, h.avatar, h.input, h.memory, h.workspace, h.output);
        EXPECT_EQ(1.0f, goal.m_WeightT) << c.what;
        EXPECT_EQ(1.0f, goal.m_WeightR) << c.what;
        // An assertion that ends the test, since comparing coordinates means nothing once the goal
        // is not finite.
        ASSERT_TRUE(IsFinite(goal.m_X.t)) << c.what;
        // Then the feet spacing: (0, 0, −0.1) in the frame of the unturned left goal.
        EXPECT_NEAR(c.goalZ - 0.1f, goal.m_X.t.z, 1e-6f) << c.what;
        EXPECT_NEAR(0.0f, goal.m_X.t.x, 1e-6f) << c.what;
    }
}

// Runs retargeting, IK and the final pose in that order on muscle values written by hand. The
// single layer names no state machine, so no animation is involved. The bones of the final
// skeleton must then lie where the retargeted human pose put them.
TEST(AvatarHumanoidTest, TheFinalPoseKeepsTheRetargetedBodyWhereRetargetingPutIt)
{
    StandingHumanoid h;
    LayerConstant* layer = CreateLayerConstant(~0u, 0, h.allocator);
    ControllerConstant* controller = CreateControllerConstant(1, &layer, 0, nullptr, nullptr, nullptr, h.allocator);
    human::HumanPose& pose = *h.output->m_HumanPose;
    pose.m_DoFArray[human::kLastDoF / 2] = 0.4f;
    pose.m_DoFArray[3] = -0.3f;
    // The destination comes first. The base pose is given the same muscles, so the two human poses
    // do not disagree when the passes start.
    human::HumanPoseCopy(*h.output->m_HumanPoseBase, pose);
    h.memory->m_AvatarX = xform(float4(1, 0, 2, 0), AxisAngle(0, 1, 0, 1.0f), float4(1, 1, 1, 1));

    EvaluateAvatarRetarget(h.avatar, h.input, h.output, h.memory, h.workspace, controller);
    EvaluateAvatarIK(h.avatar, h.input, h.output, h.memory, h.workspace, controller, false);
    // No weighted goal: nothing is solved, but the feet are recorded.
    ExpectEqual(pose.m_GoalArray[human::kLeftFootGoal].m_X.t, h.memory->m_LeftFootX.t, "left foot");
    ExpectEqual(pose.m_GoalArray[human::kRightFootGoal].m_X.t, h.memory->m_RightFootX.t, "right foot");
    // Computed before the final pass, so that the reference does not depend on anything that pass
    // may do to the workspace.
    skeleton::SkeletonPose* expected = skeleton::CreateSkeletonPose(h.humanoid.skeleton, h.allocator);
    skeleton::SkeletonPoseComputeGlobal(h.humanoid.skeleton, h.workspace->m_HumanLocalPose, expected);

    EvaluateAvatarEnd(h.avatar, h.input, h.output, h.memory, h.workspace, controller);
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(h.humanoid.skeleton, h.allocator);
    skeleton::SkeletonPoseComputeGlobal(h.humanoid.skeleton, h.output->m_SkeletonPoseOutput, global);
    ExpectEqual(h.memory->m_AvatarX.t, h.output->m_SkeletonPoseOutput->m_X[0].t, "the root is the avatar");
    const int32_t bones[] = {human::kHips, human::kLeftFoot, human::kRightLowerLeg, human::kHead};
    for (int32_t bone : bones)
    {
        // The avatar uses the human's own skeleton here, so one node index serves both poses.
        const uint32_t node = uint32_t(h.humanoid.human->m_HumanBoneIndex[bone]);
        ExpectNear(expected->m_X[node].t, global->m_X[node].t, 1e-4f, human::BoneName(uint32_t(bone)));
    }
}

TEST(AvatarHumanoidTest, LayersBlendMusclesAndOnlyBodyMovingLayersReachTheBasePose)
{
    // Lean also drives a body muscle: layer 0 gives 2, clip D 3.125; layer 1 overrides at half weight.
    human::HumanPoseMask withoutRoot = human::FullBodyMask();
    withoutRoot.set(human::kMaskRootIndex, false);
    struct Case { human::HumanPoseMask mask; float base; const char* what; };
    // The base is 2 + 1.125 · 0.5 = 2.5625 when the layer moves the body, and layer 0's plain 2
    // when it does not.
    const Case kCases[] = {{human::FullBodyMask(), 2.5625f, "a layer that moves the body"}, {withoutRoot, 2.0f, "a layer without the root"}};
    for (const Case& c : kCases)
    {
        ArenaAllocator allocator;
        TPoseHumanoid humanoid(allocator);
        CharacterSetup setup = IdleRunSetup();
        setup.human = humanoid.human;
        setup.skeleton = humanoid.skeleton;
        setup.pose = humanoid.restPose;
        setup.leanMuscle = 7;
        setup.secondLayer = true;
        setup.secondLayerWeight = 0.5f;
        setup.secondLayerBodyMask = c.mask;
        CharacterAsset asset(setup, allocator);
        CharacterInstance character(asset, allocator);
        ASSERT_TRUE(asset.avatar->IsHuman());
        character.SetSpeed(0.25f);
        character.Step();
        EXPECT_NEAR(2.5625f, character.output->m_HumanPose->m_DoFArray[7], 1e-5f) << c.what;
        EXPECT_NEAR(c.base, character.output->m_HumanPoseBase->m_DoFArray[7], 1e-5f) << c.what;
        // Lean is also an ordinary animated float, and the body mask of the layer must not change
        // how that value blends.
        EXPECT_NEAR(2.5625f, character.Lean(), 1e-5f) << c.what;
        EXPECT_TRUE(IsFinite(character.memory->m_AvatarX.t)) << c.what;
        EXPECT_GT(character.memory->m_AvatarX.t.z, 0.0f) << c.what;
    }
}

// Once motion moves the root, the hips' animated position has to be re-expressed under the moved
// root, or the character would move twice. The new local position is the inverse of the motion
// applied to the old one.
TEST(AvatarMotionTest, TheRootMotionNodeKeepsItsPlaceInTheWorldWhileTheCharacterMoves)
{
    // Avatar: root (id 0) and a hips node (id 10) that carries generic root motion.
    ArenaAllocator allocator;
    skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(2, 0, allocator);
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_ID[0] = 0;
    skeleton->m_ID[1] = 10;
    skeleton::Skeleton* chain = skeleton::CreateSkeleton(2, 0, allocator);
    // The source comes first here, unlike in HumanPoseCopy. The copy must follow the lines that
    // set the parents and IDs, since it takes over what they wrote.
    skeleton::SkeletonCopy(skeleton, chain);
    skeleton::SkeletonPose* authored = skeleton::CreateSkeletonPose(skeleton, allocator);
    authored->m_X[1].q = AxisAngle(1, 0, 0, 0.3f); // the hips' rotation, which no curve animates
    AvatarConstant* avatar = CreateAvatarConstant(skeleton, authored, authored, nullptr, chain, 1, xform(), allocator);
    // Node 1 of the chain must map to node 1 of the avatar, or the adjustment would work on
    // another node.
    ASSERT_EQ(1, avatar->m_RootMotionSkeletonIndexArray[1]);
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypePosition, 1, allocator);
    layout->m_ValueArray[0].m_ID = 10;
    ControllerBindingConstant* binding = CreateControllerBindingConstant(nullptr, nullptr, layout, 1, avatar, allocator);
    // The hips' position is read from slot 0 of the positions. Their rotation gets no slot, so it
    // has to come from the authored pose.
    binding->skeletonTQSMap[1].m_TIndex = 0;
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
    ValueArray* values = CreateValueArray(layout, allocator);

    struct Case { xform motion; float4 hips; float4 expected; };
    // A motion of 2 along z turns (1, 0, 3) into (1, 0, 1). A quarter turn about Y takes +Z to +X,
    // so undoing it takes z = 3 to x = −3 and x = 1 to z = 1.
    const Case kCases[] = {
        {xform(float4(0, 0, 2, 0), float4(0, 0, 0, 1), float4(1, 1, 1, 1)), float4(1, 0, 3, 0), float4(1, 0, 1, 0)},
        {xform(float4(0, 0, 0, 0), AxisAngle(0, 1, 0, 0.5f * 3.14159265f), float4(1, 1, 1, 1)), float4(1, 0, 3, 0), float4(-3, 0, 1, 0)},
    };
    for (const Case& c : kCases)
    {
        values->m_PositionValues[0] = c.hips;
        AdjustPoseForMotion(binding, c.motion, values, workspace->m_RootMotionLocalPose, workspace->m_RootMotionGlobalPose);
        ExpectNear(c.expected, values->m_PositionValues[0], 1e-5f, "hips under the moved root");
        // The world place is unchanged: the motion composed with the new local.
        ExpectNear(c.hips, math::mul(c.motion, xform(values->m_PositionValues[0], float4(0, 0, 0, 1), float4(1, 1, 1, 1))).t, 1e-5f, "world");
        // The motion has been taken out of the chain's root as well, so the root is left at the
        // identity.
        EXPECT_TRUE(IsIdentityRoot(workspace->m_RootMotionLocalPose->m_X[0]));
    }
}

// Weight 0 puts the pivot on the left foot and 1 on the right. Speeds come from the previous and
// current foot positions. The correction is the remembered pivot minus the place the previous feet
// give at the remembered weight: at 0.5 the feet at −0.1 and 0.1 meet at 0, which leaves 0.4.
TEST(AvatarIKTest, TheFeetPivotFollowsTheSlowerFootAndCorrectsRootMotionAfterTheFirstFrame)
{
    // The feet were at x = ∓0.1; the pivot was left at x = 0.4, 0.4 from where they put it.
    struct Case { bool firstEval; float leftZ; float rightZ; float weight; float deltaX; const char* what; };
    // Feet that both move 0.1 share the pivot, which lands at (0, 0, 0.1). With the left moving
    // 0.3 and the right standing, the weight becomes 1 and the pivot is the right foot, (0.1, 0,
    // 0).
    const Case kCases[] = {
        {false, 0.1f, 0.1f, 0.5f, 0.4f, "equal speeds: half way, and the old pivot pulls the root"},
        {false, 0.3f, 0.0f, 1.0f, 0.4f, "a moving left foot hands the pivot to the right"},
        {true, 0.1f, 0.1f, 0.5f, 0.0f, "first evaluation: no correction"},
    };
    for (const Case& c : kCases)
    {
        StandingHumanoid h;
        MotionOutput motion;
        MotionOutputClear(&motion);
        motion.m_DeltaTime = 0.1f;
        // Full weight lets the whole 0.4 through, so the expected offset needs no scaling.
        motion.m_PivotXZWeight = 1.0f;
        motion.m_PrevLeftFootX.t = float4(-0.1f, 0, 0, 0);
        motion.m_PrevRightFootX.t = float4(0.1f, 0, 0, 0);
        h.output->m_MotionOutput = &motion;
        h.output->m_HumanPose->m_GoalArray[human::kLeftFootGoal].m_X.t = float4(-0.1f, 0, c.leftZ, 0);
        h.output->m_HumanPose->m_GoalArray[human::kRightFootGoal].m_X.t = float4(0.1f, 0, c.rightZ, 0);
        h.memory->m_FirstEval = c.firstEval;
        h.memory->m_Pivot = float4(0.4f, 3.0f, 0, 0); // its height never moves the root
        h.memory->m_PivotWeight = 0.5f;
        EvaluateFeetPivot(h.avatar, h.input, h.output, h.memory, h.workspace);
        // The record is a local declared after the humanoid and is destroyed before it, so the
        // output must not go on pointing at it.
        h.output->m_MotionOutput = nullptr;
        EXPECT_NEAR(c.weight, h.memory->m_PivotWeight, 1e-5f) << c.what;
        const float4 left(-0.1f, 0, c.leftZ, 0), right(0.1f, 0, c.rightZ, 0);
        ExpectNear(left + (right - left) * c.weight, h.memory->m_Pivot, 1e-5f, c.what);
        ExpectNear(float4(c.deltaX, 0, 0, 0), MotionOutputGetDeltaPosition(&motion), 1e-5f, c.what);
        // The correction has to appear in the predicted avatar position as well as in the motion,
        // so that both tell of the same root.
        ExpectNear(float4(c.deltaX, 0, 0, 0), h.workspace->m_PredictedAvatarX.t, 1e-5f, c.what);
    }
}

TEST(AvatarHumanoidTest, AnAvatarNodeAboveTheHumanRootDoesNotMoveTheBody)
{
    // The avatar holds the humanoid under an extra node lifted by 0.5: the hips stay where
    // retargeting put them, so the lift is taken out of the hips' local transform.
    ArenaAllocator allocator;
    TPoseHumanoid humanoid(allocator);
    const skeleton::Skeleton* human = humanoid.skeleton;
    // One node more than the human skeleton has. Human node i becomes avatar node i + 1, and the
    // bone comparison at the end relies on this shift.
    skeleton::Skeleton* avatarSkeleton = skeleton::CreateSkeleton(int32_t(human->m_Count + 1), 0, allocator);
    skeleton::SkeletonPose* authored = skeleton::CreateSkeletonPose(avatarSkeleton, allocator);
    avatarSkeleton->m_Node[0].m_ParentId = -1;
    avatarSkeleton->m_ID[0] = 77;
    for (uint32_t i = 0; i < human->m_Count; ++i)
    {
        // The human root's parent −1 becomes 0, which hangs it under the added node, and the other
        // links move up by one with their nodes. The IDs are kept, since they are what lets the
        // human nodes be found in the larger skeleton.
        avatarSkeleton->m_Node[i + 1].m_ParentId = human->m_Node[i].m_ParentId + 1;
        avatarSkeleton->m_ID[i + 1] = human->m_ID[i];
        authored->m_X[i + 1] = humanoid.restPose->m_X[i];
    }
    // Has to come after the loop, which writes the rest transform to node 1. The lift of 0.5 must
    // leave the world place of the hips unchanged.
    authored->m_X[1].t = float4(0, 0.5f, 0, 0);
    humanoid.human->m_FeetSpacing = 0.0f;
    AvatarConstant* avatar = CreateAvatarConstant(avatarSkeleton, authored, authored, humanoid.human, nullptr, -1, xform(), allocator);
    // Checks the shift by one before anything is evaluated: human node 0 is avatar node 1.
    ASSERT_EQ(1, avatar->m_HumanSkeletonIndexArray[0]);
    AvatarInput* input = CreateAvatarInput(avatar, allocator);
    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, false, allocator);
    LayerConstant* layer = CreateLayerConstant(~0u, 0, allocator);
    ControllerConstant* controller = CreateControllerConstant(1, &layer, 0, nullptr, nullptr, nullptr, allocator);
    output->m_HumanPose->m_DoFArray[5] = 0.3f;
    human::HumanPoseCopy(*output->m_HumanPoseBase, *output->m_HumanPose);
    memory->m_AvatarX = xform(float4(1, 0, 2, 0), AxisAngle(0, 1, 0, 0.7f), float4(1, 1, 1, 1));

    EvaluateAvatarRetarget(avatar, input, output, memory, workspace, controller);
    EvaluateAvatarIK(avatar, input, output, memory, workspace, controller, false);
    skeleton::SkeletonPose* expected = skeleton::CreateSkeletonPose(human, allocator);
    skeleton::SkeletonPoseComputeGlobal(human, workspace->m_HumanLocalPose, expected);
    EvaluateAvatarEnd(avatar, input, output, memory, workspace, controller);
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(avatarSkeleton, allocator);
    skeleton::SkeletonPoseComputeGlobal(avatarSkeleton, output->m_SkeletonPoseOutput, global);
    ExpectNear(float4(0, 0.5f, 0, 0), output->m_SkeletonPoseOutput->m_X[1].t, 1e-6f, "the extra node keeps its authored place");
    const int32_t bones[] = {human::kHips, human::kLeftFoot, human::kHead};
    for (int32_t bone : bones)
    {
        const uint32_t node = uint32_t(humanoid.human->m_HumanBoneIndex[bone]);
        // The two poses have different node numbering, so the same bone is read at node in one and
        // node + 1 in the other.
        ExpectNear(expected->m_X[node].t, global->m_X[node + 1].t, 1e-4f, human::BoneName(uint32_t(bone)));
    }
}

TEST(AvatarLayersTest, FloatsBoundToRunsOfCurvesTakeTheSameValuesAndFlagsAsOneByOne)
{
    // Index tables that make and break runs of four consecutive curves, with tails of every length:
    // each value takes its curve or the fallback and its flag by the one-value rule.
    const std::vector<std::vector<int16_t>> kTables = {
        {},
        {0, 1, 2},
        {0, 1, 2, 3},
        {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
        {0, 1, -1, 3, 4, 5, 6, 7, 2, 9, 10, 11, 12},
        {7, 6, 5, 4, 3, 2, 1, 0},
        {-1, -1, -1, -1, 0, 1, 2, 3, 5, 6, 7, 8, -1},
        {0, 0, 0, 0, 1, 2, 3, 4},
        {2, 3, 4, 6, 10, 11, 12, 13, 14},
        {-1, 4, 5, 6, 7, 8, -1, -1, 9, 10, 0, 1},
        {-1, -1},
    };
    // Curve c holds c + 0.5, while the fallback of value i is −100 − i. Each number names its
    // origin, so a value taken from a wrong curve or a wrong fallback cannot pass by chance.
    float curves[16];
    for (int c = 0; c < 16; ++c)
        curves[c] = 0.5f + float(c);
    ClipOutput output;
    output.m_Values = curves;
    for (const std::vector<int16_t>& table : kTables)
        for (bool unboundMask : {false, true})
            for (bool runs : {false, true})
            {
                CountingAllocator allocator;
                const std::vector<uint32_t> types(table.size(), kValueTypeFloat);
                ValueArrayConstant* layout = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
                ValueArray* fallback = CreateValueArray(layout, allocator);
                ValueArray* values = CreateValueArray(layout, allocator);
                ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
                for (uint32_t i = 0; i < fallback->m_FloatCount; ++i)
                    fallback->m_FloatValues[i] = -100.0f - float(i);
                SetValueMask(mask, !unboundMask);
                std::vector<int16_t> indices(table);
                ClipBindings bindings;
                bindings.m_FloatIndex = indices.empty() ? nullptr : indices.data();
                // The bind-time runs of the table, copied run by run, must give the same.
                if (runs)
                    BuildFloatRuns(bindings, uint32_t(table.size()), allocator);
                ValuesFromClip(fallback, nullptr, &output, bindings, 4, values, mask, unboundMask);
                for (uint32_t i = 0; i < table.size(); ++i)
                {
                    const bool bound = table[i] != -1;
                    EXPECT_EQ(values->m_FloatValues[i], bound ? curves[table[i]] : fallback->m_FloatValues[i]) << "value " << i << (runs ? " from runs" : "");
                    EXPECT_EQ(mask->m_FloatValues[i], bound || unboundMask) << "value " << i << (runs ? " from runs" : "");
                }
                memory::Release(allocator, bindings.m_FloatRuns);
                DestroyValueArrayMask(mask, allocator);
                DestroyValueArray(values, allocator);
                DestroyValueArray(fallback, allocator);
                DestroyValueArrayConstant(layout, allocator);
            }
}

namespace
{
    template<class Parts>
    bool SameParts(const Parts* a, const Parts* b)
    {
        auto same = [](const auto* x, const auto* y, uint32_t count) { return count == 0 || std::memcmp(x, y, count * sizeof(*x)) == 0; };
        return a->m_FloatCount == b->m_FloatCount && a->m_PositionCount == b->m_PositionCount &&
               same(a->m_IntValues.Get(), b->m_IntValues.Get(), a->m_IntCount) && same(a->m_FloatValues.Get(), b->m_FloatValues.Get(), a->m_FloatCount) &&
               same(a->m_PositionValues.Get(), b->m_PositionValues.Get(), a->m_PositionCount) &&
               same(a->m_QuaternionValues.Get(), b->m_QuaternionValues.Get(), a->m_QuaternionCount) &&
               same(a->m_ScaleValues.Get(), b->m_ScaleValues.Get(), a->m_ScaleCount);
    }

    // The fields a step writes, bit for bit; the record's padding is no part of it.
    bool SameMotion(const MotionOutput& a, const MotionOutput& b)
    {
        auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof(x)) == 0; };
        return same(a.m_DeltaTime, b.m_DeltaTime) && same(a.m_Velocity, b.m_Velocity) && same(a.m_AngularVelocity, b.m_AngularVelocity) &&
               same(a.m_PrevMotionX, b.m_PrevMotionX) && same(a.m_MotionX, b.m_MotionX) && same(a.m_MotionStartX, b.m_MotionStartX) &&
               same(a.m_MotionStopX, b.m_MotionStopX) && same(a.m_GravityWeight, b.m_GravityWeight) && same(a.m_PivotXZWeight, b.m_PivotXZWeight);
    }

    // Flags 1, 0, 1, 1, 0, ... (shifted by phase) in every part: what a mask left by an earlier step may hold.
    void ScribbleMask(ValueArrayMask* mask, uint32_t phase)
    {
        uint32_t k = 0;
        const std::pair<bool*, uint32_t> parts[] = {{mask->m_PositionValues.Get(), mask->m_PositionCount},
                                                    {mask->m_QuaternionValues.Get(), mask->m_QuaternionCount},
                                                    {mask->m_ScaleValues.Get(), mask->m_ScaleCount},
                                                    {mask->m_FloatValues.Get(), mask->m_FloatCount},
                                                    {mask->m_IntValues.Get(), mask->m_IntCount}};
        for (const std::pair<bool*, uint32_t>& part : parts)
            for (uint32_t i = 0; i < part.second; ++i, ++k)
                part.first[i] = (k + phase) % 3 != 1;
    }
}

TEST(AvatarLayersTest, WhatTheLayerMaskHeldBeforeAStepNeverReachesItsResult)
{
    // Two characters play the same script; before each step one has its layer and state masks
    // scribbled on and the other cleared. The first slot of a layer writes the layer mask whole, so
    // every value, flag and stored result must agree to the bit, with runs of curves and without,
    // and the last layer's mask must be what its slots' clips bind.
    struct Case
    {
        const char* what;
        void (*change)(CharacterSetup&);
        bool restores; // an empty state brings back the stored layer, mask and all
    };
    const Case kCases[] = {
        {"one layer", [](CharacterSetup&) {}, false},
        {"override layer", [](CharacterSetup& s) { s.secondLayer = true; s.secondLayerWeight = 0.5f; }, false},
        {"empty Run that keeps its values", [](CharacterSetup& s) { s.runIsEmpty = true; s.runWritesDefaults = false; }, true},
        {"Run interrupted by Jump, additive layer",
         [](CharacterSetup& s) {
             s.jumpFromAnyState = true;
             s.idleToRunInterruption = statemachine::kInterruptionSourceSource;
             s.secondLayer = true;
             s.secondLayerMode = 1;
         },
         false},
    };
    for (const Case& c : kCases)
        for (bool runs : {true, false})
        {
            ArenaAllocator allocator;
            CharacterSetup setup = IdleRunSetup();
            setup.extraCurves = 6;
            c.change(setup);
            CharacterAsset asset(setup, allocator);
            // Each clip leaves a float of its own and the last one unbound, and clip D the position,
            // so that a layer's mask has values its slots do not write.
            const uint32_t floats = asset.binding->values->m_FloatCount;
            for (uint32_t i = 0; i < asset.set->m_ClipCount; ++i)
            {
                ClipBindings& bindings = asset.set->m_ClipArray[i].m_Bindings;
                bindings.m_FloatIndex[(2 * i + 1) % floats] = -1;
                bindings.m_FloatIndex[floats - 1] = -1;
                if (i == 3)
                    bindings.m_PositionIndex[0] = -1;
                BuildFloatRuns(bindings, floats, allocator);
            }
            std::vector<CurveRun*> kept;
            for (uint32_t i = 0; i < asset.set->m_ClipCount; ++i)
            {
                kept.push_back(asset.set->m_ClipArray[i].m_Bindings.m_FloatRuns);
                if (!runs)
                    asset.set->m_ClipArray[i].m_Bindings.m_FloatRuns = nullptr;
            }
            CharacterInstance scribbled(asset, allocator), cleared(asset, allocator);
            int compared = 0;
            for (int f = 0; f < 40; ++f)
            {
                for (CharacterInstance* character : {&scribbled, &cleared})
                {
                    character->input->m_DeltaTime = f == 12 ? 0.0f : 1.0f / 30.0f;
                    character->SetSpeed(f < 10 ? 0.3f : (f < 30 ? 1.0f : 0.1f));
                    character->Jump() = f == 14 || f == 24;
                    ControllerWorkspace* w = character->controllerWorkspace;
                    // A stored mask with gaps, alike in both, that an empty state brings back.
                    for (uint32_t l = 0; l < character->controllerMemory->m_LayerCount; ++l)
                        ScribbleMask(character->controllerMemory->m_BlendingStateArray[l].m_DynamicValuesBlendingMask.Get(), 1);
                    if (character == &scribbled)
                    {
                        ScribbleMask(w->m_LayerMask, 0);
                        ScribbleMask(w->m_StateMask, 0);
                    }
                    else
                    {
                        SetValueMask(w->m_LayerMask, false);
                        SetValueMask(w->m_StateMask, false);
                    }
                    character->Step();
                }
                EXPECT_TRUE(SameParts(scribbled.output->m_DynamicValues, cleared.output->m_DynamicValues)) << c.what << " frame " << f;
                EXPECT_TRUE(SameParts(scribbled.controllerWorkspace->m_LayerMask, cleared.controllerWorkspace->m_LayerMask)) << c.what << " frame " << f;
                EXPECT_TRUE(SameMotion(*scribbled.output->m_MotionOutput, *cleared.output->m_MotionOutput)) << c.what << " frame " << f;
                for (uint32_t l = 0; l < scribbled.controllerMemory->m_LayerCount; ++l)
                {
                    const BlendingState& a = scribbled.controllerMemory->m_BlendingStateArray[l];
                    const BlendingState& b = cleared.controllerMemory->m_BlendingStateArray[l];
                    EXPECT_TRUE(SameParts(a.m_DynamicValuesBlending.Get(), b.m_DynamicValuesBlending.Get())) << c.what << " frame " << f << " layer " << l;
                    EXPECT_TRUE(SameParts(a.m_DynamicValuesBlendingMask.Get(), b.m_DynamicValuesBlendingMask.Get())) << c.what << " frame " << f;
                }
                // The last layer's mask is what its slots' clips bind, and nothing another layer or step left.
                const uint32_t last = scribbled.controllerMemory->m_LayerCount - 1;
                const ValueArrayMask* layerMask = scribbled.controllerWorkspace->m_LayerMask;
                const ValueArrayMask* setMask = last < asset.set->m_LayerCount ? asset.set->m_LayerMaskArray[last] : nullptr;
                std::vector<bool> floatFlags(floats, false);
                bool positionFlag = false;
                const ControllerWorkspace* w = scribbled.controllerWorkspace;
                for (uint32_t k = 0; k < w->m_SlotCount && k < w->m_SlotInfoCount; ++k)
                {
                    if (uint32_t(w->m_SlotInfos[k].m_LayerIndex) != last)
                        continue;
                    const ClipBindings& bindings = asset.set->m_ClipArray[w->m_SlotInfos[k].m_ClipIndex].m_Bindings;
                    positionFlag = positionFlag || bindings.m_PositionIndex[0] != -1;
                    for (uint32_t j = 0; j < floats; ++j)
                        floatFlags[j] = floatFlags[j] || bindings.m_FloatIndex[j] != -1;
                }
                if (!c.restores)
                {
                    EXPECT_EQ(positionFlag && (setMask == nullptr || setMask->m_PositionValues[0]), layerMask->m_PositionValues[0]) << c.what << " frame " << f;
                    for (uint32_t j = 0; j < floats; ++j)
                        EXPECT_EQ(floatFlags[j] && (setMask == nullptr || setMask->m_FloatValues[j]), layerMask->m_FloatValues[j])
                            << c.what << " frame " << f << " float " << j;
                }
                ++compared;
            }
            EXPECT_EQ(40, compared);
            for (uint32_t i = 0; i < asset.set->m_ClipCount; ++i)
                asset.set->m_ClipArray[i].m_Bindings.m_FloatRuns = kept[i];
        }
}

TEST(AvatarLayersTest, GenericRootMotionComesFromTheRootNodeOrTheSetsMotionCurves)
{
    ArenaAllocator allocator;
    CharacterAsset asset(IdleRunSetup(), allocator);
    AvatarConstant generic;
    AnimationSet plainSet, curvesSet;
    curvesSet.m_HasMotionCurves = true;
    AvatarConstant rooted;
    rooted.m_RootMotionBoneIndex = 0;
    TPoseHumanoid humanoid(allocator);
    CharacterSetup humanSetup = IdleRunSetup();
    humanSetup.human = humanoid.human;
    humanSetup.skeleton = humanoid.skeleton;
    humanSetup.pose = humanoid.restPose;
    CharacterAsset humanAsset(humanSetup, allocator);
    ASSERT_TRUE(humanAsset.avatar->IsHuman());
    struct Case { const char* what; const AvatarConstant* avatar; const AnimationSet* set; bool expected; };
    const Case kCases[] = {
        {"no avatar", nullptr, &curvesSet, false},          {"no root node, no set", &generic, nullptr, false},
        {"no root node, no curves", &generic, &plainSet, false}, {"motion curves", &generic, &curvesSet, true},
        {"a root node", &rooted, nullptr, true},             {"a root node and curves", &rooted, &curvesSet, true},
        {"a humanoid never", humanAsset.avatar, &curvesSet, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.expected, HasGenericRootMotion(c.avatar, c.set)) << c.what;
    EXPECT_TRUE(HasGenericRootMotion(asset.avatar, asset.set)) << "the test character";
}

TEST(AvatarLayersTest, ALoneFullWeightSlotIsBothTheLayersMotionAndWhatTheLayerKeeps)
{
    // Layer 1 plays clip D alone: after every step its slot's motion, the layer's motion and the
    // motion the layer keeps for a later transition are the same bytes; layer 0's two slots blend.
    ArenaAllocator allocator;
    CharacterSetup setup = IdleRunSetup();
    setup.secondLayer = true;
    setup.secondLayerWeight = 0.5f;
    CharacterAsset asset(setup, allocator);
    CharacterInstance character(asset, allocator);
    character.SetSpeed(0.25f);
    const MotionOutput* slot = character.controllerWorkspace->m_BlendSlots->m_MotionBlending[0];
    const MotionOutput* layer = character.controllerWorkspace->m_LayerBlendingState.m_MotionBlending.Get();
    const MotionOutput* kept = character.controllerMemory->m_BlendingStateArray[1].m_MotionBlending.Get();
    ASSERT_NE(nullptr, kept);
    for (int step = 0; step < 8; ++step)
    {
        character.Step();
        EXPECT_EQ(1.0f, character.controllerWorkspace->m_BlendSlots->m_BlendFactor[0]) << step;
        EXPECT_EQ(0, std::memcmp(layer, slot, sizeof(MotionOutput))) << "step " << step;
        EXPECT_EQ(0, std::memcmp(kept, slot, sizeof(MotionOutput))) << "step " << step;
        EXPECT_NE(0.0f, kept->m_Velocity.z) << "step " << step;
    }
}
