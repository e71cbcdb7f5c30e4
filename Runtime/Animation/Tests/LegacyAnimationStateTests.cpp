/*
 * Checks time wrapping on its own, then drives single AnimationState objects by hand and reads
 * back their weight, fade speed, event cursor and dirty bits. A state is first tied to a clip by
 * Init; the tests that play it then enable it and pass rising absolute times to
 * UpdateAnimationState. Scene supplies the Animation that those updates need and the transforms
 * for mixing, but the component itself is not ticked here. Tests that use MakeClip directly
 * destroy the clip themselves.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Animation/Tests/LegacyAnimationFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace LegacyAnimationFixture;

TEST(LegacyWrapTime, MapsTimesIntoTheRangeByMode)
{
    struct Case { float t, start, end; int mode; float expected; };
    // Loop sends the end back to the start (1.0 becomes 0.0), while once, ping-pong and clamp hold
    // it at 1.0. A start other than 0 is taken off first and added back: 3.5 in 1 to 2 is 2.5 past
    // the start, leaves 0.5, and gives 1.5. Ping-pong runs backwards on odd passes, so 1.25
    // becomes 0.75 and 2.25 becomes 0.25. The default mode leaves the time unwrapped.
    const Case kCases[] = {
        { 1.0f, 0.0f, 1.0f, AnimationState::kOnce, 1.0f },         { 1.0f, 0.0f, 1.0f, AnimationState::kLoop, 0.0f },
        { 1.0f, 0.0f, 1.0f, AnimationState::kPingPong, 1.0f },     { 1.0f, 0.0f, 1.0f, AnimationState::kClampForever, 1.0f },
        { 2.5f, 0.0f, 1.0f, AnimationState::kLoop, 0.5f },         { 1.25f, 0.0f, 1.0f, AnimationState::kPingPong, 0.75f },
        { 2.25f, 0.0f, 1.0f, AnimationState::kPingPong, 0.25f },   { -0.25f, 0.0f, 1.0f, AnimationState::kLoop, 0.75f },
        { -0.5f, 0.0f, 1.0f, AnimationState::kOnce, 0.0f },        { 3.0f, 0.0f, 1.0f, AnimationState::kDefaultWrap, 3.0f },
        { 3.5f, 1.0f, 2.0f, AnimationState::kLoop, 1.5f },         { 0.5f, 0.5f, 0.5f, AnimationState::kLoop, 0.5f },
        { 0.4f, 0.0f, 1.0f, AnimationState::kPingPong, 0.4f },
    };
    for (const Case& c : kCases)
        EXPECT_FLOAT_EQ(WrapTime(c.t, std::make_pair(c.start, c.end), c.mode), c.expected) << c.t << " mode " << c.mode;
    // Only finiteness is required here; the loop row with the same empty range also fixes the
    // value.
    EXPECT_TRUE(std::isfinite(WrapTime(7.0f, std::make_pair(0.5f, 0.5f), AnimationState::kPingPong))) << "an empty range has nothing to divide by";
}

TEST(LegacyAnimationState, FadesAreImmediateAtOneMillisecondOrLessAndKeepTheFasterFade)
{
    AnimationClip& clip = MakeClip("Fade", LineX(0, 1));
    struct Case { float length; float expectedSpeed; };
    // Speed is the weight still to cover divided by the length, so 0 to 1 in 0.5 gives 2. At 0.001
    // the division would give 1000, but the limit is inclusive and the immediate speed applies;
    // 0.0011 is just above it and divides normally.
    const Case kCases[] = { { 0.001f, 100000.0f }, { 0.0f, 100000.0f }, { 0.5f, 2.0f }, { 0.0011f, 1.0f / 0.0011f } };
    for (const Case& c : kCases)
    {
        // A fresh state for each case, because a faster fade left from the case before would be
        // kept.
        AnimationState state;
        state.Init("Fade", &clip, 0.0, AnimationState::kLoop, false);
        state.SetWeightTarget(1.0f, c.length, false);
        EXPECT_FLOAT_EQ(state.GetFadeSpeed(), c.expectedSpeed) << c.length;
    }
    AnimationState state;
    state.Init("Fade", &clip, 0.0, AnimationState::kLoop, false);
    // The weight already equals the target, so the distance and with it the computed speed are 0.
    state.SetWeight(1.0f);
    state.SetWeightTarget(1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f) << "a speed within 0.0001 of 0 becomes immediate";
    // SetWeight moves the weight but leaves the running fade in place. The two requests below come
    // to speeds of 4 and 1, and neither replaces the 100000 already heading for the same target.
    state.SetWeight(0.0f);
    state.SetWeightTarget(1.0f, 0.25f, false);
    state.SetWeightTarget(1.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 100000.0f) << "the faster running fade to the same target stays";
    DestroySingleObject(&clip);
}

TEST(LegacyAnimationState, OnceStopsAtItsEndWithWeightZeroWhileLoopAndClampForeverPlayOn)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("Once", LineX(0, 1));
    struct Case { int mode; bool stops; };
    // The clip ends at 1, so 0.75 is inside it and 1.25 is the first update past the end. The
    // default mode stops like once, although WrapTime leaves its time alone.
    const Case kCases[] = { { AnimationState::kOnce, true }, { AnimationState::kDefaultWrap, true }, { AnimationState::kLoop, false },
                            { AnimationState::kPingPong, false }, { AnimationState::kClampForever, false } };
    for (const Case& c : kCases)
    {
        AnimationState state;
        state.Init("Once", &clip, 0.0, c.mode, false);
        state.SetEnabled(true);
        state.SetWeightTargetImmediate(1.0f, false);
        EXPECT_FALSE(state.UpdateAnimationState(0.75, *scene.animation)) << c.mode;
        EXPECT_EQ(state.UpdateAnimationState(1.25, *scene.animation), c.stops) << c.mode;
        EXPECT_EQ(state.GetEnabled(), !c.stops) << c.mode;
        EXPECT_FLOAT_EQ(state.GetWeight(), c.stops ? 0.0f : 1.0f) << c.mode;
        // Times up to 5.5 pass several more clip ends, which must not stop the state either.
        for (double t = 2.0; t < 6.0 && !c.stops; t += 0.5)
            EXPECT_FALSE(state.UpdateAnimationState(t, *scene.animation)) << c.mode << " never stops again";
    }
    AnimationState stopped;
    stopped.Init("Once", &clip, 0.0, AnimationState::kOnce, false);
    stopped.SetEnabled(true);
    stopped.SetWeightTargetImmediate(0.7f, false);
    // Contrast with the loop above, where reaching the end also sets the weight to 0.
    stopped.Stop();
    EXPECT_FLOAT_EQ(stopped.GetWeight(), 0.7f) << "an explicit stop keeps the weight";
    EXPECT_FALSE(stopped.GetEnabled());
}

TEST(LegacyAnimationState, EndFadeOutLastsTheFadeInLength)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("Once", LineX(0, 1));
    AnimationState state;
    state.Init("Once", &clip, 0.0, AnimationState::kOnce, false);
    state.SetEnabled(true);
    state.SetWeightTargetImmediate(1.0f, false);
    // The clip is 1 long, so a fade-out of 0.5 begins at 0.5 and runs at 1 / 0.5 = 2 per second.
    state.SetupFadeout(0.5f);
    // This update lands exactly on the start of the fade-out, so no weight is lost yet.
    EXPECT_FALSE(state.UpdateAnimationState(0.5, *scene.animation));
    EXPECT_FLOAT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.UpdateAnimationState(0.75, *scene.animation));
    // 0.25 past the fade-out start, plus the frame's own 0.25: half of 2 per second each.
    EXPECT_NEAR(state.GetWeight(), 0.0f, 1e-5f);
    // Passes whether this update reports the stop or the state was already disabled. The update is
    // the left operand, so it runs in either case.
    EXPECT_TRUE(state.UpdateAnimationState(0.8, *scene.animation) || !state.GetEnabled());
}

TEST(LegacyAnimationState, UnknownWrapModeIsReportedAndAdvancesUnwrapped)
{
    ExpectLogged provoked1(LogType_Error, "Unknown wrapMode");
    Scene scene;
    AnimationClip& clip = scene.AddClip("Odd", LineX(0, 1));
    AnimationState state;
    // Mode 3 matches no handled wrap mode. The time then stays at 1.5, though the clip ends at 1.
    state.Init("Odd", &clip, 0.0, 3, false);
    state.SetEnabled(true);
    TestLogCapture log;
    state.UpdateAnimationState(1.5, *scene.animation);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 1.5f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Unknown wrapMode");
    // The same time again means a step of 0, so nothing is wrapped and the message count stays at
    // 1.
    state.UpdateAnimationState(1.5, *scene.animation);
    EXPECT_EQ(log.Messages().size(), 1u) << "only updates that advance the time report it";
}

TEST(LegacyAnimationState, EventCursorFollowsTimeThroughLoopsAndSeeksAfterSetTime)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("Events", LineX(0, 1));
    AnimationEvent events[3];
    events[0].time = 0.25f;
    events[0].functionName = "A";
    events[1].time = 0.5f;
    events[1].functionName = "B";
    events[2].time = 1.0f;
    events[2].functionName = "End";
    clip.SetRuntimeEvents(events, 3);
    AnimationState state;
    state.Init("Events", &clip, 0.0, AnimationState::kLoop, false);
    state.SetEnabled(true);
    struct Step { double time; int eventIndex; };
    // The cursor rests on the next event to fire; the event at the end fires in the wrap.
    const Step kSteps[] = { { 0.3, 1 }, { 0.6, 2 }, { 1.1, 0 }, { 1.3, 1 }, { 2.7, 2 } };
    // Traced: 0.3 is past A, so B at index 1 is next; 0.6 leaves End at index 2. 1.1 wraps to 0.1
    // and returns the cursor to 0, and 2.7 crosses the end at 2.0 and reaches 0.7, again past B.
    for (const Step& s : kSteps)
    {
        state.UpdateAnimationState(s.time, *scene.animation);
        EXPECT_EQ(state.GetEventIndex(), s.eventIndex) << s.time;
        EXPECT_EQ(state.GetEventState(), AnimationState::kEventIndexValid) << s.time;
    }
    // A jump does not play through the events between, so the old index no longer fits and the
    // cursor has to be looked up again.
    state.SetTime(0.3f);
    EXPECT_EQ(state.GetEventState(), AnimationState::kSeekEvent);
    state.SetSpeed(-1.0f);
    EXPECT_EQ(state.GetEventState(), AnimationState::kSeekEvent) << "a sign change seeks too";
}

TEST(LegacyAnimationState, MixingTransformsLimitTheStateAndReportUnknownRemovals)
{
    ExpectLogged provoked1(LogType_Error, "RemoveMixingTransform couldn't find transform 'Arm' in a list of mixing transforms. You can only");
    Scene scene;
    AnimationClip& clip = scene.AddClip("Mix", LineX(0, 1));
    AnimationState state;
    state.Init("Mix", &clip, 0.0, AnimationState::kLoop, false);
    Transform& root = *scene.root->QueryComponent<Transform>();
    EXPECT_TRUE(state.ShouldMixTransform(scene.Arm())) << "no mixing transforms: everything";
    // Cleared first so that the exact comparison below sees only what adding a transform sets.
    state.ClearDirtyMask();
    state.AddMixingTransform(root, false);
    EXPECT_EQ(state.GetDirtyMask(), AnimationState::kRebindDirty);
    EXPECT_TRUE(state.ShouldMixTransform(root));
    EXPECT_FALSE(state.ShouldMixTransform(scene.Arm()));
    // The plain entry is taken out before the root is added again as recursive.
    state.RemoveMixingTransform(root);
    state.AddMixingTransform(root, true);
    EXPECT_TRUE(state.ShouldMixTransform(scene.Arm())) << "recursive: below it too";
    TestLogCapture log;
    // Arm is mixed only through the root's recursive entry and is not in the list itself, so there
    // is nothing to remove.
    state.RemoveMixingTransform(scene.Arm());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "RemoveMixingTransform couldn't find transform 'Arm' in a list of mixing transforms. You can only remove transforms "
                                 "that have been added through AddMixingTransform");
    // With the rebind bit cleared, the equality also shows that a layer change does not ask for a
    // rebind.
    state.ClearDirtyMask();
    state.SetLayer(2);
    EXPECT_EQ(state.GetDirtyMask(), AnimationState::kLayerDirty);
}

TEST(LegacyAnimationState, ClipThatGoesAwayLeavesItsStatesWithoutAClip)
{
    // Made without a Scene, whose destructor would destroy the clip a second time after this test
    // has done so.
    AnimationClip& clip = MakeClip("Gone", LineX(0, 1));
    AnimationState state;
    state.Init("Gone", &clip, 0.0, AnimationState::kLoop, false);
    state.ClearDirtyMask();
    DestroySingleObject(&clip);
    EXPECT_EQ(state.GetClip(), nullptr);
    // Masked, so other dirty bits may be set too; the rebind bit must come from the destruction,
    // since the mask was cleared just before it.
    EXPECT_EQ(state.GetDirtyMask() & AnimationState::kRebindDirty, AnimationState::kRebindDirty);
}
