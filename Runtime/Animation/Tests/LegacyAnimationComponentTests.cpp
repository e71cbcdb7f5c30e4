/*
 * Runs the legacy animation component on a small scene and checks the pose it leaves, mostly
 * through the x position of one arm. Clips are lines or constants, so a blended result can be
 * computed by hand from weights and layers. Playback, fades and queues advance through
 * UpdateAnimation, which takes a running time and not a step, while Sample applies the states as
 * they stand. Other tests cover clip ownership, rebinding after objects vanish, registration with
 * the manager, network records and stored data.
 */
#include <gtest/gtest.h>
#include <initializer_list>
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Tests/LegacyAnimationFixture.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"

using namespace LegacyAnimationFixture;

namespace
{
    const char* const kLegacyNotFound = "The animation state Missing could not be played because it couldn't be found!\nPlease attach an animation clip with the "
                                  "name 'Missing' or call this function only for existing animations.";

    // With the same x at both ends the arm's position depends on the blend weights alone and not
    // on the time.
    AnimationCurveVec3 ConstantArmX(float x) { return LineX(x, x); }

    // The layout older data holds: a renderer-culling flag between the wrap mode and the
    // play flag, the two flags under their former names, and no culling type.
    struct StoredAnimationVersion2
    {
        Animation& animation;
        PPtr<AnimationClip> clip;
        std::vector<PPtr<AnimationClip> > clips;
        int wrapMode;
        bool onlyIfVisible, playAutomatically, fixedFrameRate;
        static const char* GetTypeString() { return "Animation"; }
        template<class T> void Transfer(T& t)
        {
            animation.Behaviour::Transfer(t);
            t.SetVersion(2);
            t.Transfer(clip, "m_Animation");
            t.Transfer(clips, "m_Animations");
            t.Transfer(wrapMode, "m_WrapMode");
            t.Transfer(onlyIfVisible, "m_AnimateIfVisible");
            t.Transfer(playAutomatically, "m_PlayAutomatically");
            t.Transfer(fixedFrameRate, "m_PlayFixedFrameRate");
            t.Align();
        }
    };

    // Forwards to the component's own Transfer, so the current reading code meets the older
    // layout.
    struct StoredAnimation
    {
        Animation& animation;
        static const char* GetTypeString() { return "Animation"; }
        template<class T> void Transfer(T& t) { animation.Transfer(t); }
    };

    // The named states enabled at weight 1, then the component sampled once.
    void SampleAtFullWeight(Scene& scene, std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            // The state is used without a check, so a clip of that name must have been added
            // before.
            AnimationState& state = *scene.animation->GetState(name);
            state.SetEnabled(true);
            state.SetWeight(1.0f);
        }
        scene.animation->Sample();
    }

    // Puts the world into play mode for one scope. The old state is saved by the member's
    // initialiser, which runs before the constructor's body changes it, and the destructor
    // restores it.
    struct PlayingWorld
    {
        bool saved = IsWorldPlaying();
        PlayingWorld() { SetIsWorldPlaying(true); }
        ~PlayingWorld() { SetIsWorldPlaying(saved); }
    };
}

TEST(LegacyAnimation, PlaysTheDefaultClipOntoTheHierarchy)
{
    Scene scene;
    scene.AddClip("A", LineX(0, 1));
    ASSERT_TRUE(scene.animation->Play());
    ASSERT_EQ(scene.animation->GetAnimationStates().size(), 1u);
    scene.animation->UpdateAnimation(0.5);
    EXPECT_FLOAT_EQ(scene.ArmX(), 0.5f);
    EXPECT_TRUE(scene.animation->IsPlaying("A"));
    // The clip lasts 1 s, so the jump from 0.5 to 1.5 passes its end. The state stops in this
    // update, but the arm must still reach the end value 1 and not stay at 0.5.
    scene.animation->UpdateAnimation(1.5);
    EXPECT_FALSE(scene.animation->IsPlaying()) << "a once clip stops at its end";
    EXPECT_FLOAT_EQ(scene.ArmX(), 1.0f) << "sampled once more at its last pose";
}

TEST(LegacyAnimation, CrossFadeHalvesBothWeightsAtMidFade)
{
    Scene scene;
    scene.AddClip("A", ConstantArmX(0.0f), true, AnimationState::kLoop);
    scene.AddClip("B", ConstantArmX(1.0f), true, AnimationState::kLoop);
    scene.animation->Play("A");
    // An update at 0 runs before the fade starts, so the one at 0.25 falls exactly halfway through
    // the 0.5 s fade.
    scene.animation->UpdateAnimation(0.0);
    scene.animation->CrossFade("B", 0.5f);
    scene.animation->UpdateAnimation(0.25);
    EXPECT_FLOAT_EQ(scene.animation->GetState("A")->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(scene.animation->GetState("B")->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(scene.ArmX(), 0.5f);
    // Past the fade's end A keeps a tiny weight for its final sample, which is why x is compared
    // with a tolerance here. The update after this one no longer includes A and gives exactly 1.
    scene.animation->UpdateAnimation(0.6);
    EXPECT_FALSE(scene.animation->GetState("A")->GetEnabled()) << "faded out and stopped";
    EXPECT_NEAR(scene.ArmX(), 1.0f, 1e-3f) << "A is sampled once more at its last pose, just above the weight that counts";
    scene.animation->UpdateAnimation(0.7);
    EXPECT_FLOAT_EQ(scene.ArmX(), 1.0f);
}

TEST(LegacyAnimation, BlendsByLayerAndNormalisesWeights)
{
    struct Case { const char* what; int layerA; float weightA; int layerB; float weightB; float expectedX; };
    // A holds x at 0, B at 1.
    const Case kCases[] = {
        { "one layer, 1 + 1", 0, 1.0f, 0, 1.0f, 0.5f },
        { "upper layer at 0.3 leaves 0.7", 0, 1.0f, 1, 0.3f, 0.3f },
        { "upper layer at 1 hides the lower", 0, 1.0f, 1, 1.0f, 1.0f },
        { "a lone state at 0.2 gives its full pose", 0, 0.0f, 0, 0.2f, 1.0f },
        { "one layer, 0.25 + 0.75", 0, 0.25f, 0, 0.75f, 0.75f },
    };
    for (const Case& c : kCases)
    {
        Scene scene;
        scene.AddClip("A", ConstantArmX(0.0f), true, AnimationState::kLoop);
        scene.AddClip("B", ConstantArmX(1.0f), true, AnimationState::kLoop);
        AnimationState& a = *scene.animation->GetState("A");
        AnimationState& b = *scene.animation->GetState("B");
        a.SetLayer(c.layerA);
        b.SetLayer(c.layerB);
        // In the case with weight 0 the state A is switched off as well, so that B is the lone
        // state.
        a.SetEnabled(c.weightA > 0.0f);
        b.SetEnabled(true);
        a.SetWeight(c.weightA);
        b.SetWeight(c.weightB);
        scene.animation->Sample();
        EXPECT_NEAR(scene.ArmX(), c.expectedX, 1e-6f) << c.what;
    }
}

TEST(LegacyAnimation, AThirtyThirdActiveStateBlendsThroughTheGenericPath)
{
    // These counts lie at, just above and well above the limit of 32 active states. The blend must
    // give the same kind of result on both sides of it.
    for (int count : { 32, 33, 40 })
    {
        Scene scene;
        std::vector<std::string> names;
        // Starting at 100 keeps all names at three digits, so they sort in the order of their
        // numbers.
        for (int i = 0; i < count; ++i)
            names.push_back("S" + std::to_string(100 + i));
        for (int i = 0; i < count; ++i)
            scene.AddClip(names[size_t(i)].c_str(), ConstantArmX(float(i)), true, AnimationState::kLoop);
        // An upper layer at 0.5 over the rest: the lower ones share what it leaves.
        for (int i = 0; i < count; ++i)
        {
            AnimationState& state = *scene.animation->GetState(names[size_t(i)]);
            state.SetEnabled(true);
            state.SetWeight(i == 0 ? 0.5f : 1.0f);
            state.SetLayer(i == 0 ? 1 : 0);
        }
        scene.animation->Sample();
        float lower = 0.0f;
        for (int i = 1; i < count; ++i)
            lower += float(i);
        // The upper state holds x at 0 and adds nothing, so the result is half the average of the
        // others. For 32 states that is 0.5 * 496 / 31 = 8, for 33 it is 0.5 * 528 / 32 = 8.25.
        EXPECT_NEAR(scene.ArmX(), 0.5f * lower / float(count - 1), 1e-3f) << count << " states";
        // The count reads 0 above the limit: the generic path does not fill this list.
        EXPECT_EQ(scene.animation->GetActiveStateCount(), count <= 32 ? count : 0) << count;
    }
}

TEST(LegacyAnimation, AdditiveStatesAddTheirChangeOnTopClampedToWeightOne)
{
    Scene scene;
    scene.AddClip("Base", ConstantArmX(1.0f), true, AnimationState::kLoop);
    scene.AddClip("Add", LineX(0.0f, 2.0f), true, AnimationState::kLoop);
    AnimationState& base = *scene.animation->GetState("Base");
    AnimationState& add = *scene.animation->GetState("Add");
    base.SetEnabled(true);
    base.SetWeight(1.0f);
    add.SetEnabled(true);
    add.SetBlendMode(AnimationState::kAdditive);
    // Halfway through, the Add clip has moved by 1 from its start at 0. That change is what goes
    // on top of the base pose.
    add.SetTime(0.5f);
    struct Case { float weight; float expected; };
    // Base gives 1, so a weight of 1 adds 1 and a weight of 0.5 adds 0.5. A weight of 2 is clamped
    // to 1 and gives 2, not 3. Sample does not advance the time, so all three cases see the Add
    // clip at 0.5 s.
    const Case kCases[] = { { 1.0f, 2.0f }, { 0.5f, 1.5f }, { 2.0f, 2.0f } };
    for (const Case& c : kCases)
    {
        add.SetWeight(c.weight);
        scene.animation->Sample();
        EXPECT_FLOAT_EQ(scene.ArmX(), c.expected) << c.weight;
    }
}

TEST(LegacyAnimation, RotationsOfOppositeSignBlendWithoutFlipping)
{
    Scene scene;
    AnimationClip& a = scene.AddClip("A", ConstantArmX(0.0f), true, AnimationState::kLoop);
    AnimationClip& b = scene.AddClip("B", ConstantArmX(0.0f), true, AnimationState::kLoop);
    // The sine and cosine of 22.5 degrees, the half angle of a 45 degree turn.
    const float s = 0.38268343f, c = 0.9238795f;
    AnimationCurveQuat ra, rb;
    ra.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    // By the double angle formulas this is the sine and cosine of 45 degrees with both signs
    // turned: a 90 degree turn about y, stored as its negative. Added to the identity as it stands
    // it would give y = -0.707 and w = 0.293, a turn of about 135 degrees the other way. The blend
    // has to align the signs first.
    rb.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, -s * 2 * c, 0, -(c * c - s * s))));
    a.AddRotationCurve(ra, "Arm");
    b.AddRotationCurve(rb, "Arm");
    SampleAtFullWeight(scene, { "A", "B" });
    const Quaternionf q = scene.Arm().GetLocalRotation();
    // Half of a 90 degree turn about y, whichever sign the second key was stored with.
    EXPECT_NEAR(std::fabs(q.y), s, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), c, 1e-5f);
}

TEST(LegacyAnimation, PlayModesStopTheirLayerOrEveryLayer)
{
    struct Case { int mode; bool otherLayerPlays; };
    const Case kCases[] = { { Animation::kStopSameLayer, true }, { Animation::kStopAll, false } };
    for (const Case& c : kCases)
    {
        Scene scene;
        scene.AddClip("Walk", ConstantArmX(0.0f), true, AnimationState::kLoop);
        scene.AddClip("Wave", ConstantArmX(1.0f), true, AnimationState::kLoop);
        scene.AddClip("Run", ConstantArmX(2.0f), true, AnimationState::kLoop);
        // Wave sits on layer 1, and Walk and Run share layer 0. Starting Run therefore stops Walk
        // in both modes, and the mode decides about Wave.
        scene.animation->GetState("Wave")->SetLayer(1);
        scene.animation->Play("Walk");
        scene.animation->Play("Wave");
        scene.animation->CrossFade("Run", 0.001f, c.mode);
        EXPECT_FALSE(scene.animation->IsPlaying("Walk")) << "a fade of 0.001 s is no fade";
        EXPECT_FLOAT_EQ(scene.animation->GetState("Walk")->GetWeight(), 0.0f);
        EXPECT_FLOAT_EQ(scene.animation->GetState("Run")->GetWeight(), 1.0f);
        EXPECT_EQ(scene.animation->IsPlaying("Wave"), c.otherLayerPlays) << c.mode;
        EXPECT_EQ(scene.animation->IsPlayingLayer(1), c.otherLayerPlays) << c.mode;
    }
}

TEST(LegacyAnimation, QueuedPlaysCloneStartNearTheEndAndGoOnceStopped)
{
    Scene scene;
    scene.AddClip("A", LineX(0, 1));
    scene.AddClip("B", LineX(5, 6));
    scene.animation->Play("A");
    // Queueing gives back a new state and does not touch B itself. Two requests for the same clip
    // give two clones, which share a name, so they have to be told apart by pointer.
    AnimationState* first = scene.animation->QueueCrossFade("B", 0.25f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    AnimationState* second = scene.animation->QueueCrossFade("B", 0.25f, Animation::kCompleteOthers, Animation::kStopSameLayer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetName(), "B - Queued Clone");
    EXPECT_EQ(second->GetName(), "B - Queued Clone");
    EXPECT_EQ(scene.animation->GetQueued().size(), 2u);
    // A ends at 1 s, and a fade of 0.25 s may start once no more than that remains, so from 0.75
    // on. At 0.5 it is too early, at 0.8 there are 0.2 s left.
    scene.animation->UpdateAnimation(0.5);
    EXPECT_FALSE(first->GetEnabled()) << "A has 0.5 s left, more than the fade";
    scene.animation->UpdateAnimation(0.8);
    EXPECT_TRUE(first->GetEnabled()) << "within the fade of A's end";
    EXPECT_TRUE(scene.animation->IsPlaying("B")) << "through its clone";
    // Stopping by the parent's name reaches its clones as well: the first, which is running, and
    // the second, which is still waiting in the queue.
    scene.animation->Stop("B");
    EXPECT_FALSE(scene.animation->IsPlaying("B"));
    EXPECT_TRUE(scene.animation->GetQueued().empty());
    // The stopped clones leave the state list in the next update, so just A and B remain.
    scene.animation->UpdateAnimation(0.9);
    EXPECT_EQ(scene.animation->GetAnimationStates().size(), 2u) << "stopped clones are deleted, started or not";
}

// A queued clone reads its parent's bound curves: removing or replacing the parent's clip
// frees the parent state, and the clone goes on playing its own clip from curves of its own.
TEST(LegacyAnimation, AQueuedCloneOutlivesItsParentStateRemovedOrReplaced)
{
    struct Case { const char* what; void (*change)(Scene& scene); };
    const Case kCases[] = {
        {"the clip removed by name", [](Scene& scene) { scene.animation->RemoveClip("B"); }},
        {"the clip replaced under its name", [](Scene& scene) { scene.AddClip("B", LineX(20, 21)); }},
    };
    for (const Case& c : kCases)
    {
        Scene scene;
        scene.AddClip("A", LineX(0, 1));
        scene.AddClip("B", LineX(5, 7));
        // kPlayNow starts the clone at once, without waiting for A.
        AnimationState* clone = scene.animation->QueueCrossFade("B", 0.0f, Animation::kPlayNow, Animation::kStopAll);
        ASSERT_NE(clone, nullptr) << c.what;
        scene.animation->UpdateAnimation(0.25);
        // The line from 5 to 7 passes 5.5 at 0.25 s and 6 at 0.5 s. The second value, read after
        // the parent is gone, shows that neither the clone's time nor its curves were reset.
        EXPECT_FLOAT_EQ(scene.ArmX(), 5.5f) << c.what;
        c.change(scene);
        scene.animation->UpdateAnimation(0.5);
        EXPECT_FLOAT_EQ(scene.ArmX(), 6.0f) << c.what << ": the clone plays on at its own time";
        EXPECT_TRUE(clone->GetEnabled()) << c.what;
    }
}

TEST(LegacyAnimation, ReportsMissingStatesForeignStatesAndNonLegacyClipsVerbatim)
{
    ExpectLogged provoked1(LogType_Error, "The animation state A could not be played because it is not attached to the animation component!");
    ExpectLogged provoked2(LogType_Error, "The animation state Missing could not be played because it couldn't be found!");
    Scene scene;
    Scene other;
    scene.AddClip("A", LineX(0, 1));
    other.AddClip("A", LineX(0, 1));
    // This state has the same name as one in the first scene, so it can be recognised as foreign
    // by its identity and not by its name.
    AnimationState& foreign = *other.animation->GetState("A");
    TestLogCapture log;
    scene.animation->CrossFade("Missing", 0.3f);
    scene.animation->Blend("Missing", 1.0f, 0.3f);
    EXPECT_EQ(scene.animation->QueueCrossFade("Missing", 0.3f, 0, 0), nullptr);
    EXPECT_FALSE(scene.animation->Play("Missing"));
    scene.animation->CrossFade(foreign, 0.3f, 0, true);
    scene.animation->Blend(foreign, 1.0f, 0.3f);
    AnimationClip& generic = MakeClip("Generic", LineX(0, 1), false);
    scene.animation->AddClip(generic);
    const std::string wrong = "The animation state A could not be played because it is not attached to the animation component!\nYou have to provide an "
                              "animation state that is attached to the same animation component.";
    // The list follows the order of the calls: four for the missing name, two for the foreign
    // state, and the refused clip last. Full texts are compared, so a change of wording or an
    // extra message fails the test.
    const std::vector<std::string> expected = { kLegacyNotFound, kLegacyNotFound, kLegacyNotFound, kLegacyNotFound, wrong, wrong,
                                                "The AnimationClip 'Generic' used by the Animation component 'Root' must be marked as Legacy." };
    EXPECT_EQ(log.Messages(), expected);
    EXPECT_EQ(scene.animation->GetClipCount(), 1) << "a clip that is not legacy is refused";
    // The refused clip never came into the component's list, so the test destroys it itself.
    DestroySingleObject(&generic);

    Scene empty;
    AnimationClip& orphan = MakeClip("Orphan", LineX(0, 1));
    // The clip is set as the default without being added to the list, and Play() needs it in both.
    empty.animation->SetClip(&orphan);
    TestLogCapture second;
    EXPECT_FALSE(empty.animation->Play());
    EXPECT_EQ(second.Messages(), std::vector<std::string>{ "Default clip could not be found in attached animations list." });
    DestroySingleObject(&orphan);
}

TEST(LegacyAnimation, AddClipReusesCopiesAndReplacesByName)
{
    Scene scene;
    AnimationClip& walk = scene.AddClip("Walk", LineX(0, 1));
    // The states are built beforehand, so the next AddClip has to replace an existing state and
    // not just a list entry.
    scene.animation->BuildAnimationStates();
    scene.animation->AddClip(walk);
    EXPECT_EQ(scene.animation->GetClipCount(), 1) << "the same name replaces the entry";
    EXPECT_EQ(scene.animation->GetState("Walk")->GetClip(), &walk) << "its own name and no range: the clip itself";
    // The smallest and largest int stand for no frame range, so the new name is the sole reason
    // for a copy here.
    scene.animation->AddClip(walk, "Stroll", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
    AnimationClip* stroll = scene.animation->GetState("Stroll")->GetClip();
    ASSERT_NE(stroll, nullptr);
    EXPECT_NE(stroll, &walk) << "another name: a copy under it";
    EXPECT_STREQ(stroll->GetName(), "Stroll");
    EXPECT_EQ(stroll->GetPositionCurves().size(), 1u);
    EXPECT_EQ(scene.animation->GetAnimationStates().size(), 2u);
    scene.animation->RemoveClip("Stroll");
    EXPECT_EQ(scene.animation->GetState("Stroll"), nullptr);
    EXPECT_EQ(scene.animation->GetClipCount(), 1);
    // RemoveClip takes away the state and the list entry, but the copied clip object still exists
    // and has to be destroyed here.
    DestroySingleObject(stroll);
}

TEST(LegacyAnimation, DestroyedTargetRebindsInsteadOfWriting)
{
    Scene scene;
    scene.AddClip("A", LineX(0, 1));
    scene.animation->Play("A");
    scene.animation->UpdateAnimation(0.25);
    ASSERT_EQ(scene.animation->GetBoundCurves().size(), 1u);
    EXPECT_NE(scene.animation->GetBoundCurves()[0].bindType, 0u);
    // The bound curve still refers to the arm at this point. The next update has to notice that
    // the target is gone before it writes.
    DestroyObjectHighLevel(scene.arm, true);
    scene.animation->UpdateAnimation(0.5);
    ASSERT_EQ(scene.animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(scene.animation->GetBoundCurves()[0].bindType, 0u) << "rebound: the arm is gone";
    Orlim::GameObject& arm = CreateGameObject("Arm", "Transform", nullptr);
    arm.QueryComponent<Transform>()->SetParent(scene.root->QueryComponent<Transform>());
    // The scene's own pointer still refers to the destroyed arm, and it has to be replaced before
    // the arm is read again.
    scene.arm = &arm;
    // Adding a clip brings on the rebuild in which the new arm is found. State A goes on playing
    // meanwhile, so at 0.75 s its line from 0 to 1 gives 0.75.
    scene.animation->AddClip(*scene.clips[0], "A2", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
    scene.animation->UpdateAnimation(0.75);
    EXPECT_FLOAT_EQ(scene.ArmX(), 0.75f) << "a new arm is found on the next rebuild";
    DestroySingleObject(scene.animation->GetState("A2")->GetClip());
}

TEST(LegacyAnimation, SyncedLayersRunInNormalisedStep)
{
    Scene scene;
    scene.AddClip("Short", LineX(0, 1, 1.0f), true, AnimationState::kLoop);
    scene.AddClip("Long", LineX(0, 1, 2.0f), true, AnimationState::kLoop);
    scene.animation->SyncLayer(0);
    // A second request for the same layer must change nothing.
    scene.animation->SyncLayer(0);
    scene.animation->Blend("Short", 1.0f, 0.0f);
    scene.animation->Blend("Long", 1.0f, 0.0f);
    scene.animation->UpdateAnimation(0.0);
    scene.animation->UpdateAnimation(0.5);
    scene.animation->UpdateAnimation(0.6);
    const AnimationState& shortState = *scene.animation->GetState("Short");
    const AnimationState& longState = *scene.animation->GetState("Long");
    EXPECT_NEAR(shortState.GetNormalizedTime(), longState.GetNormalizedTime(), 1e-5f);
    EXPECT_FLOAT_EQ(shortState.GetSpeed(), 1.0f) << "the user speed stays";
    // Speed divided by length is the rate in normalised time, and that is what the layer has in
    // common. Long is twice as long as Short, so it needs twice the synced speed.
    EXPECT_NEAR(shortState.GetSyncedSpeed() / shortState.GetLength(), longState.GetSyncedSpeed() / longState.GetLength(), 1e-5f);
}

TEST(LegacyAnimation, RendererCullingRegistersOnlyWhileARendererIsVisible)
{
    // Declared before the scene and so destroyed after it: the scene is still torn down in play
    // mode.
    PlayingWorld playing;
    Scene scene;
    Orlim::GameObject& body = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    body.QueryComponent<Transform>()->SetParent(scene.root->QueryComponent<Transform>());
    Renderer& renderer = *body.QueryComponent<Renderer>();
    scene.AddClip("A", LineX(0, 1), true, AnimationState::kLoop);
    // A value outside the known culling types is stored as the renderer-based one, so the rest of
    // the test runs with that type.
    scene.animation->SetCullingType(3);
    EXPECT_EQ(scene.animation->GetCullingType(), Animation::kCulling_BasedOnRenderers) << "3 is taken as 1";
    scene.animation->Play("A");
    ASSERT_EQ(scene.animation->GetContainedRenderers().size(), 1u);
    EXPECT_FALSE(scene.animation->IsInManagerList()) << "no renderer visible";
    renderer.RendererBecameVisible();
    EXPECT_TRUE(scene.animation->IsInManagerList());
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(scene.animation->IsInManagerList());
    // The component must forget a renderer that is destroyed, or its list would hold a dangling
    // pointer.
    DestroyObjectHighLevel(&body, true);
    EXPECT_TRUE(scene.animation->GetContainedRenderers().empty()) << "a destroyed renderer leaves the list";
    // Without dependence on renderers the component registers at once, although it has none left.
    scene.animation->SetCullingType(Animation::kCulling_AlwaysAnimate);
    EXPECT_TRUE(scene.animation->IsInManagerList());
}

TEST(LegacyAnimationManager, UpdatesEachListedComponentOnceEvenWhenOneLeaves)
{
    PlayingWorld playing;
    Scene first, second, physics;
    for (Scene* scene : { &first, &second, &physics })
    {
        scene->AddClip("A", LineX(0, 1), true, AnimationState::kLoop);
        scene->animation->Play("A");
    }
    // Switching to physics while registered moves the component to the fixed list, which then
    // holds this one alone.
    physics.animation->SetAnimatePhysics(true);
    AnimationManager& manager = GetAnimationManager();
    EXPECT_EQ(manager.GetFixedList().size(), 1u);
    // The first leaves during its own update pass.
    first.animation->RemoveFromManager();
    manager.Update();
    EXPECT_FALSE(first.animation->IsInManagerList());
    EXPECT_TRUE(second.animation->IsInManagerList());
    EXPECT_TRUE(physics.animation->IsInManagerList());
    EXPECT_EQ(&*manager.GetFixedList().begin(), physics.animation);
    Scene idle;
    // With no clip playing the component is on no list, so there is nothing to move. The flag
    // counts when it registers later.
    idle.animation->SetAnimatePhysics(true);
    EXPECT_FALSE(idle.animation->IsInManagerList()) << "not registered: only the flag is stored";
    EXPECT_TRUE(idle.animation->GetAnimatePhysics());
}

TEST(LegacyAnimationManager, NetworkRecordsAreClampedToTheComponentsStates)
{
    Scene scene;
    scene.AddClip("A", LineX(0, 1), true, AnimationState::kLoop);
    scene.AddClip("B", LineX(0, 1), true, AnimationState::kLoop);
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetNetworkAnimationStateCount(*scene.animation), 2);
    // Two records match the two states, in the order of the state list. The other three carry the
    // recognisable value 9 and must be ignored, although the count passed in is 5.
    AnimationStateForNetwork records[5] = { { true, 0.25f, 0.5f }, { false, 0.75f, 0.125f }, { true, 9, 9 }, { true, 9, 9 }, { true, 9, 9 } };
    provider->SetNetworkAnimationState(*scene.animation, records, 5);
    const AnimationState& a = *scene.animation->GetAnimationStates()[0];
    EXPECT_TRUE(a.GetEnabled());
    EXPECT_FLOAT_EQ(a.GetWeight(), 0.25f);
    EXPECT_FLOAT_EQ(float(a.GetTime()), 0.5f);
    AnimationStateForNetwork back[5] = {};
    // A marker that no state holds: if it is still there after the call, the record was not
    // written.
    back[2].weight = -1.0f;
    provider->GetNetworkAnimationState(*scene.animation, back, 5);
    EXPECT_FALSE(back[1].enabled);
    EXPECT_FLOAT_EQ(back[1].time, 0.125f);
    EXPECT_FLOAT_EQ(back[2].weight, -1.0f) << "records past the states are not touched";
    // There is nothing to compare for a negative count; the call just has to return.
    provider->SetNetworkAnimationState(*scene.animation, records, -3);
}

TEST(LegacyAnimation, StoredFieldsRoundTripAndOldCullingTypesBecomeRendererBased)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("A", LineX(0, 1));
    scene.animation->SetWrapMode(AnimationState::kPingPong);
    scene.animation->SetAnimatePhysics(true);
    scene.animation->SetPlayAutomatically(false);
    scene.animation->SetCullingType(Animation::kCulling_BasedOnRenderers);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToVector(*scene.animation, &data, 0);
    Scene read;
    ReadObjectFromVector(read.animation, data, 0);
    // The clip is stored as a reference, so both components must point to the same object and not
    // to a copy.
    EXPECT_EQ(read.animation->GetClip().GetInstanceID(), clip.GetInstanceID());
    ASSERT_EQ(read.animation->GetClipCount(), 1);
    EXPECT_EQ(read.animation->GetWrapMode(), AnimationState::kPingPong);
    EXPECT_TRUE(read.animation->GetAnimatePhysics());
    EXPECT_FALSE(read.animation->GetPlayAutomatically());
    EXPECT_EQ(read.animation->GetCullingType(), Animation::kCulling_BasedOnRenderers);
}

TEST(LegacyAnimation, AClipThatDeactivatesItsOwnGameObjectEndsTheSampleSafely)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("Vanish", LineX(0, 1), true, AnimationState::kLoop);
    AnimationCurve off;
    // Both keys are 0, so the object is switched off at whatever time the clip is sampled.
    off.AddKey(Keyframe(0.0f, 0.0f));
    off.AddKey(Keyframe(1.0f, 0.0f));
    // The empty path is the component's own object. Writing this value stops the animation from
    // inside its own sample and frees the bound curves that the sample is going through, so the
    // sample must not touch them afterwards. The curve for the arm gives it a second value of the
    // same kind to write.
    clip.AddFloatCurve(off, "", ClassID(GameObject), "m_IsActive");
    clip.AddFloatCurve(off, "Arm", ClassID(GameObject), "m_IsActive");
    scene.animation->Play("Vanish");
    scene.animation->UpdateAnimation(0.5);
    EXPECT_FALSE(scene.root->IsSelfActive());
    EXPECT_FALSE(scene.animation->IsPlaying()) << "deactivation stops the states";
    EXPECT_TRUE(scene.animation->GetBoundCurves().empty()) << "and frees the bound curves it was writing through";
    // Activating the object does not restore the curves by itself. They are bound again in the
    // update that follows Play.
    scene.root->SetSelfActive(true);
    scene.animation->Play("Vanish");
    scene.animation->UpdateAnimation(0.75);
    EXPECT_FALSE(scene.root->IsSelfActive()) << "bound again on the next sampling";
}

TEST(LegacyAnimation, VersionTwoDataTakesItsFormerNamesAndCullingFlag)
{
    struct Case { bool onlyIfVisible; int expectedCulling; };
    const Case kCases[] = { { true, Animation::kCulling_BasedOnRenderers }, { false, Animation::kCulling_AlwaysAnimate } };
    for (const Case& c : kCases)
    {
        Scene written;
        AnimationClip& clip = written.AddClip("A", LineX(0, 1));
        // The last three values are the flag for visible objects, the one for automatic play, and
        // the fixed frame rate. The last two differ, so swapping them on reading would show.
        StoredAnimationVersion2 stored{ *written.animation, &clip, { &clip }, AnimationState::kLoop, c.onlyIfVisible, false, true };
        TypeTree tree;
        GenerateTree(stored, tree);
        const Bytes data = WriteStream<false>(stored);
        Scene read;
        StoredAnimation target{ *read.animation };
        // Reading goes through the type tree of the old layout, so fields are matched by their
        // stored names and not by their position in the current layout.
        ASSERT_TRUE(SafeRead(target, tree, data));
        EXPECT_EQ(read.animation->GetCullingType(), c.expectedCulling) << c.onlyIfVisible;
        EXPECT_TRUE(read.animation->GetAnimatePhysics()) << "from its former name";
        EXPECT_FALSE(read.animation->GetPlayAutomatically());
        EXPECT_EQ(read.animation->GetWrapMode(), AnimationState::kLoop);
        EXPECT_EQ(read.animation->GetClip().GetInstanceID(), clip.GetInstanceID());
    }
}

TEST(LegacyAnimation, AnUpperLayerHidesALowerOneEvenWithAStateBetweenThatLacksTheCurve)
{
    Scene scene;
    scene.AddClip("Upper", ConstantArmX(1.0f), true, AnimationState::kLoop);
    scene.AddClip("Lower", ConstantArmX(0.0f), true, AnimationState::kLoop);
    // Sorted between them (same layer as Lower, a greater name), animating only the root.
    AnimationClip& between = MakeClip("Zroot", ConstantArmX(5.0f), true, AnimationState::kLoop);
    // The curve is redirected to the root after the clip was made, so the clip has to be told
    // about the change before it is used.
    between.GetPositionCurves()[0].path = "";
    between.ClipWasModified();
    scene.clips.push_back(&between);
    scene.animation->AddClip(between);
    struct Setup { const char* name; int layer; };
    for (const Setup& s : { Setup{ "Upper", 1 }, Setup{ "Lower", 0 }, Setup{ "Zroot", 0 } })
    {
        AnimationState& state = *scene.animation->GetState(s.name);
        state.SetLayer(s.layer);
        state.SetEnabled(true);
        state.SetWeight(1.0f);
    }
    scene.animation->Sample();
    // Weight is shared out for each curve separately. On the arm, Upper uses up the whole weight
    // and leaves nothing for Lower. On the root, Zroot is the one state with a curve, so it counts
    // in full and gives 5, although its layer is the lower one.
    EXPECT_FLOAT_EQ(scene.ArmX(), 1.0f) << "the upper layer takes its whole weight first";
    EXPECT_FLOAT_EQ(scene.root->QueryComponent<Transform>()->GetLocalPosition().x, 5.0f);
}

TEST(LegacyAnimation, SampleDefaultClipPosesTheHierarchyWithTheClipsOrTheComponentsWrapMode)
{
    struct Case
    {
        int clipWrap, componentWrap;
        float time, armX;
    };
    // Loop is 2, clamp-forever 8; a clip's wrap mode of 0 defers to the component's.
    const Case kCases[] = {{0, 2, 0.5f, 2.0f}, {0, 2, 1.25f, 1.0f}, {8, 2, 1.25f, 4.0f}, {2, 8, 1.25f, 1.0f}};
    for (const Case& c : kCases)
    {
        Scene scene;
        scene.AddClip("Reach", LineX(0.0f, 4.0f), true, c.clipWrap);
        scene.animation->SetWrapMode(c.componentWrap);
        EXPECT_TRUE(scene.animation->SampleDefaultClip(c.time)) << c.clipWrap << " " << c.componentWrap << " " << c.time;
        EXPECT_NEAR(scene.ArmX(), c.armX, 1e-4f) << c.clipWrap << " " << c.componentWrap << " " << c.time;
    }
}

TEST(LegacyAnimation, SampleDefaultClipWithoutADefaultClipLeavesThePoseAndReturnsFalse)
{
    Scene scene;
    // A position that no clip in this test produces, so any write would be visible.
    scene.Arm().SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    EXPECT_FALSE(scene.animation->SampleDefaultClip(0.5));
    EXPECT_EQ(scene.ArmX(), 7.0f);
}

TEST(LegacyAnimation, BlendedScalesAreWrittenAndTheTransformReclassifiesItsScale)
{
    struct Case { Vector3f a, b, expected; int expectedType; };
    // The arm starts stretched, so a blend that is not followed by a new classification keeps the old one.
    const Case kCases[] = {
        { Vector3f(1, 1, 1), Vector3f(1, 3, 1), Vector3f(1, 2, 1), kScaleNonUniform },
        { Vector3f(2, 2, 2), Vector3f(4, 4, 4), Vector3f(3, 3, 3), kScaleUniform },
        { Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1), kScaleNone },
    };
    for (const Case& c : kCases)
    {
        Scene scene;
        scene.Arm().SetLocalScale(Vector3f(1, 5, 1));
        AnimationClip& a = scene.AddClip("A", ConstantArmX(0.0f), true, AnimationState::kLoop);
        AnimationClip& b = scene.AddClip("B", ConstantArmX(0.0f), true, AnimationState::kLoop);
        AnimationCurveVec3 sa, sb;
        sa.AddKey(AnimationCurveVec3::Keyframe(0.0f, c.a));
        sb.AddKey(AnimationCurveVec3::Keyframe(0.0f, c.b));
        a.AddScaleCurve(sa, "Arm");
        b.AddScaleCurve(sb, "Arm");
        SampleAtFullWeight(scene, { "A", "B" });
        const Vector3f s = scene.Arm().GetLocalScale();
        EXPECT_NEAR(s.x, c.expected.x, 1e-6f) << c.expected.y;
        EXPECT_NEAR(s.y, c.expected.y, 1e-6f) << c.expected.y;
        EXPECT_NEAR(s.z, c.expected.z, 1e-6f) << c.expected.y;
        // The type is checked along with the numbers, since it is kept separately and the values
        // could be right while it is out of date.
        EXPECT_EQ(int(scene.Arm().GetTransformType()), c.expectedType) << c.expected.y;
    }
}

TEST(LegacyAnimation, ARotationThatBlendsToNothingBecomesTheIdentity)
{
    Scene scene;
    AnimationClip& clip = scene.AddClip("Zero", ConstantArmX(0.0f), true, AnimationState::kLoop);
    AnimationCurveQuat zero;
    // A quaternion of length 0 cannot be normalised, as that would divide by 0. The identity takes
    // its place.
    zero.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 0)));
    clip.AddRotationCurve(zero, "Arm");
    // Starting from another rotation shows that the identity is really written and that the old
    // pose is not simply kept.
    scene.Arm().SetLocalRotation(Quaternionf(0.6f, 0.0f, 0.0f, 0.8f));
    SampleAtFullWeight(scene, { "Zero" });
    const Quaternionf q = scene.Arm().GetLocalRotation();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
}
