// What scripts reach on an Animator: parameters with their result codes, settings and
// culling, layers and state requests, target matching, IK gates and the recorder, on a
// two-layer controller made in memory.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerParameter.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

namespace
{
    // Produce is told the class by id and its result is cast down to T. The asset is not awake
    // yet: the scene fills it first, then calls AwakeFromLoad, and later destroys it itself.
    template<class T>
    T* NewAccessAsset()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // Parameters, states and transitions are looked up by the CRC32 of their exact name, so "Run"
    // and the full path "Base.Run" give different ids. The value is unsigned, while the info
    // records hold int32_t, hence the casts in the comparisons further down.
    uint32_t Hash(const char* name) { return kinetra::processCRC32(name); }

    // Takes the message of each captured entry without looking at its type. Comparing the whole
    // list therefore checks the order and count of messages too, and an extra one makes the test
    // fail.
    std::vector<std::string> Errors(const TestLogCapture& log)
    {
        std::vector<std::string> lines;
        for (const TestLogCapture::Entry& entry : log.Entries())
            lines.push_back(entry.message);
        return lines;
    }

    // A root with an Animator over the writer's two-layer controller ("Speed", "Jump",
    // one bool "Flag0", one int "Count0"), four one-second clips moving "Arm".
    struct TwoLayerScene
    {
        // Left unset here and filled by the constructor's loop, which takes each slot by
        // reference. The scene owns the clips, the controller and the root.
        AnimationClip* clips[4];
        AnimatorController* controller = NewAccessAsset<AnimatorController>();
        // Members are initialised in the order of declaration, and animator is found through root,
        // so root has to stay above it.
        Orlim::GameObject* root = &CreateGameObject("Root", "Transform", "Animator", nullptr);
        Animator* animator = root->QueryComponent<Animator>();

        // drivenParameter: a float parameter that every clip also animates, 0 to 1 over the
        // second with flat ends (3t^2 - 2t^3).
        explicit TwoLayerScene(const char* drivenParameter = nullptr)
        {
            // "Arm" is put below the root before the controller is set, so that the path "Arm" in
            // the position curves names an existing child when the Animator binds.
            CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
            std::vector<PPtr<AnimationClip> > list;
            for (AnimationClip*& clip : clips)
            {
                clip = NewAccessAsset<AnimationClip>();
                clip->SetName("Clip");
                AnimationCurveVec3 curve;
                curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0)));
                curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, 0, 0)));
                clip->AddPositionCurve(curve, "Arm");
                if (drivenParameter != nullptr)
                {
                    AnimationCurve driven;
                    driven.AddKey(Keyframe(0.0f, 0.0f));
                    driven.AddKey(Keyframe(1.0f, 1.0f));
                    // The empty path means the Animator's own object. A float curve on the
                    // Animator class whose attribute is a parameter's name is what makes the clip
                    // drive that parameter.
                    clip->AddFloatCurve(driven, "", ClassID(Animator), drivenParameter);
                }
                // The muscle clip is built from the curves, so it comes after the last curve is
                // added and before the clip wakes.
                AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
                clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
                list.push_back(PPtr<AnimationClip>(clip));
            }
            controller->SetName("TwoLayers");
            AnimatorControllerShape shape;
            // These come on top of the float and the trigger, which gives four parameters in the
            // order Speed, Jump, Flag0, Count0. The listing test relies on that order.
            shape.extraBools = 1;
            shape.extraInts = 1;
            AnimatorControllerWriter::BuildController(*controller, list, shape);
            controller->AwakeFromLoad(kDefaultAwakeFromLoad);
            // Set last, because this binds the Animator: the clips and the controller must be
            // complete and awake by then.
            animator->SetController(controller);
        }
        // Goes from user to used: the root with its Animator first, then the controller the
        // Animator plays, then the clips the controller refers to.
        ~TwoLayerScene()
        {
            DestroyObjectHighLevel(root, true);
            DestroySingleObject(controller);
            for (AnimationClip* clip : clips)
                DestroySingleObject(clip);
        }
        // One update takes two calls, each with a different flag on, in this order and with the
        // same delta time. A delta of 0 evaluates the controller without moving time, which the
        // tests use to get the state machine going before they query it.
        void Step(float deltaTime)
        {
            Animator* batch[] = {animator};
            Animator::UpdateAvatars(batch, 1, deltaTime, true, false, deltaTime);
            Animator::UpdateAvatars(batch, 1, deltaTime, false, true, deltaTime);
        }
        // Gives the live memory of the first state machine, not a copy, so a test can also write
        // to it. The reference is good only while the Animator keeps this memory; fetch it again
        // after a rebind or a change of controller.
        kinetra::statemachine::StateMachineMemory& BaseMachine() const
        {
            const kinetra::animation::AvatarMemory* memory = animator->GetEvaluationDataSet().m_AvatarMemory;
            return *memory->m_ControllerMemory->m_StateMachineMemory[0];
        }
    };
}

TEST(AnimatorParameters, AParameterAClipAnimatesRefusesWritesWithCodeFourAndReadsTheCurve)
{
    TwoLayerScene scene("Speed");
    Animator& animator = *scene.animator;
    ASSERT_TRUE(animator.IsInitialize());
    EXPECT_EQ(kParameterIsControlledByCurve, animator.ParameterControlledByCurve(Hash("Speed")));
    EXPECT_EQ(kParameterMatchesType, animator.ParameterControlledByCurve(Hash("Count0"))) << "an int no clip animates";
    scene.Step(0.25f);
    // Starts at a value the curve never takes, so a read that wrote nothing would show. At t =
    // 0.25 the curve gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    float speed = -1.0f;
    ASSERT_EQ(kParameterMatchesType, animator.GetFloat(Hash("Speed"), speed));
    EXPECT_NEAR(0.15625f, speed, 1e-4f) << "the curve's value a quarter into the clip";

    // Refused before the type is looked at, whatever the value's type; nothing is written.
    EXPECT_EQ(kParameterIsControlledByCurve, animator.SetFloat(Hash("Speed"), 9.0f));
    // An int written to a float would otherwise give kParameterMismatchesType, so this result
    // shows that the curve check comes before the type check.
    EXPECT_EQ(kParameterIsControlledByCurve, animator.SetInteger(Hash("Speed"), 9));
    EXPECT_EQ(kParameterIsControlledByCurve, animator.SetFloatDamp(Hash("Speed"), 9.0f, 0.1f, 0.02f));
    ASSERT_EQ(kParameterMatchesType, animator.GetFloat(Hash("Speed"), speed));
    EXPECT_NEAR(0.15625f, speed, 1e-4f);
    // Now t = 0.5 and the curve gives 0.75 - 0.25 = 0.5. Had one of the refused writes of 9 got
    // through, or had it stopped the curve, this would differ.
    scene.Step(0.25f);
    ASSERT_EQ(kParameterMatchesType, animator.GetFloat(Hash("Speed"), speed));
    EXPECT_NEAR(0.5f, speed, 1e-4f) << "the curve goes on driving it";
    EXPECT_EQ(kParameterMatchesType, animator.SetInteger(Hash("Count0"), 3)) << "the other parameters stay writable";
}

TEST(AnimatorParameters, EveryAccessGivesItsResultCodeAndARefusedWriteChangesNothing)
{
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    ASSERT_TRUE(animator.IsInitialize());
    struct Case { const char* what; GetSetValueResult result; GetSetValueResult expected; };
    // The three outputs start at values the reads must replace. In particular count starts at -1,
    // so the 0 expected below can only come from the failed read itself.
    float speed = -1.0f;
    int count = -1;
    bool flag = false;
    // The calls run while the array is being filled, and a braced list is evaluated from left to
    // right. The order of the rows is thus the order of the calls: the writes to "Speed" and
    // "Flag0" must stay above the reads that fetch them.
    const Case cases[] = {
        {"float on a float", animator.SetFloat(Hash("Speed"), 0.75f), kParameterMatchesType},
        {"float on an int", animator.SetFloat(Hash("Count0"), 3.0f), kParameterMismatchesType},
        {"int on a float", animator.SetInteger(Hash("Speed"), 3), kParameterMismatchesType},
        {"missing id", animator.SetFloat(Hash("Nothing"), 1.0f), kParameterDoesNotExist},
        {"trigger on a bool", animator.SetTrigger(Hash("Flag0")), kParameterMatchesType},
        {"bool on a trigger", animator.SetBool(Hash("Jump"), true), kParameterMatchesType},
        {"reset a trigger", animator.ResetTrigger(Hash("Jump")), kParameterMatchesType},
        {"read the float", animator.GetFloat(Hash("Speed"), speed), kParameterMatchesType},
        {"read the bool", animator.GetBool(Hash("Flag0"), flag), kParameterMatchesType},
        {"read a missing int", animator.GetInteger(Hash("Nothing"), count), kParameterDoesNotExist},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.result) << c.what;
    EXPECT_EQ(0.75f, speed);
    EXPECT_TRUE(flag);
    EXPECT_EQ(0, count) << "a failed read hands back 0";
    int stored = -1;
    EXPECT_EQ(kParameterMatchesType, animator.GetInteger(Hash("Count0"), stored));
    EXPECT_EQ(0, stored) << "the refused float write left the int alone";
    EXPECT_TRUE(animator.HasParameter(Hash("Jump")));
    EXPECT_EQ(kParameterMatchesType, animator.ParameterControlledByCurve(Hash("Speed")));
    EXPECT_EQ(kParameterDoesNotExist, animator.ParameterControlledByCurve(Hash("Nothing")));

    // Playback refuses every write, even of a missing id; reads still work.
    animator.StartPlayback();
    EXPECT_EQ(kAnimatorInPlaybackMode, animator.SetFloat(Hash("Speed"), 0.1f));
    EXPECT_EQ(kAnimatorInPlaybackMode, animator.SetFloat(Hash("Nothing"), 0.1f));
    EXPECT_EQ(kParameterMatchesType, animator.GetFloat(Hash("Speed"), speed));
    EXPECT_EQ(0.75f, speed);
    animator.StopPlayback();

    // Without a controller the Animator is no longer initialised, and that answer comes first for
    // reads and writes alike. The queries that have no result code answer with false or an empty
    // list instead.
    animator.SetController(nullptr);
    EXPECT_EQ(kAnimatorNotInitialized, animator.SetFloat(Hash("Speed"), 1.0f));
    EXPECT_EQ(kAnimatorNotInitialized, animator.GetFloat(Hash("Speed"), speed));
    EXPECT_FALSE(animator.HasParameter(Hash("Speed")));
    EXPECT_TRUE(animator.GetParameters().empty());
}

TEST(AnimatorParameters, ADampedWriteMovesTheShareOfTheWayItsTimesGive)
{
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    struct Case { float start, target, damp, delta, expected; };
    // The expected values fit start + (target - start) * |delta| / (damp + |delta|). The last row
    // gives 0 + 8 * 1 / (3 + 1) = 2, and a delta of -1 counts like 1. A damp time of 0 or NaN
    // means no damping, so the target is reached at once.
    const Case cases[] = {
        {0.0f, 10.0f, 1.0f, 1.0f, 5.0f},
        {0.0f, 10.0f, 1.0f, -1.0f, 5.0f},
        {2.0f, 10.0f, 0.0f, 0.5f, 10.0f},
        {2.0f, 10.0f, NAN, 0.5f, 10.0f},
        {0.0f, 8.0f, 3.0f, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        // The damped write starts from the stored value, so each row first puts its own start
        // there. No step runs in between: the whole move happens inside SetFloatDamp.
        animator.SetFloat(Hash("Speed"), c.start);
        EXPECT_EQ(kParameterMatchesType, animator.SetFloatDamp(Hash("Speed"), c.target, c.damp, c.delta));
        float value = 0.0f;
        animator.GetFloat(Hash("Speed"), value);
        EXPECT_FLOAT_EQ(c.expected, value) << c.start << " -> " << c.target << " over " << c.delta << " damp " << c.damp;
    }
}

TEST(AnimatorParameters, TheListingNamesEachParameterWithItsTypeAndDefault)
{
    TwoLayerScene scene;
    // Checked by index, since the listing keeps the controller's order. The defaults come from the
    // controller asset and not from the current values.
    const std::vector<AnimatorControllerParameter> parameters = scene.animator->GetParameters();
    ASSERT_EQ(4u, parameters.size());
    EXPECT_EQ("Speed", parameters[0].m_Name);
    EXPECT_EQ(AnimatorControllerParameterTypeFloat, parameters[0].m_Type);
    EXPECT_EQ("Jump", parameters[1].m_Name);
    EXPECT_EQ(AnimatorControllerParameterTypeTrigger, parameters[1].m_Type);
    EXPECT_FALSE(parameters[1].m_DefaultBool);
    EXPECT_EQ(AnimatorControllerParameterTypeBool, parameters[2].m_Type);
    EXPECT_TRUE(parameters[2].m_DefaultBool);
    EXPECT_EQ("Count0", parameters[3].m_Name);
    EXPECT_EQ(AnimatorControllerParameterTypeInt, parameters[3].m_Type);
    // The way back from a hash to the name, for a hash the controller knows.
    EXPECT_EQ("Speed", scene.animator->ResolveHash(Hash("Speed")));
}

TEST(AnimatorControllerParameterRecord, DefaultsOfAnotherTypeAreRefusedWithTheirMessage)
{
    // The text is only the beginning of the message, which goes on to name the trigger type; the
    // full wording is compared at the end. These are not in the order of logging either, as the
    // refused SetDefaultInt comes first.
    ExpectLogged provoked1(LogType_Error, "Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or");
    ExpectLogged provoked2(LogType_Error, "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat");
    ExpectLogged provoked3(LogType_Error, "Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt");
    TestLogCapture log;
    // A new record's type is neither int, bool nor trigger, so the first setter and the bool
    // getter are both refused. A refused setter leaves the field alone, and a refused getter logs
    // and gives zero or false.
    AnimatorControllerParameter parameter;
    parameter.SetDefaultInt(5);
    EXPECT_EQ(0, parameter.m_DefaultInt);
    EXPECT_FALSE(parameter.GetDefaultBool());
    // The accessors look at m_Type at the time of the call, so changing the field is enough to
    // make the int default usable and the float default refused.
    parameter.m_Type = AnimatorControllerParameterTypeInt;
    EXPECT_EQ(0.0f, parameter.GetDefaultFloat());
    parameter.SetDefaultInt(5);
    EXPECT_EQ(5, parameter.GetDefaultInt());
    const std::vector<std::string> expected = {
        "Can't set DefaultInt for a Parameter that is not of type AnimatorControllerParameterTypeInt",
        "Can't get DefaultBool for a Parameter that is not of type AnimatorControllerParameterTypeBool or AnimatorControllerParameterTypeTrigger",
        "Can't get DefaultFloat for a Parameter that is not of type AnimatorControllerParameterTypeFloat",
    };
    EXPECT_EQ(expected, Errors(log));
}

TEST(AnimatorSettings, SpeedCullingAndUpdateModeChangesTakeTheirEffect)
{
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    // Outside playback a negative speed becomes 0, and NaN ends as 0 too. Only playback accepts a
    // backward speed, which is why StopPlayback has to reset it.
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(0.0f, animator.GetSpeed()) << "the recorder is off";
    animator.SetSpeed(NAN);
    EXPECT_EQ(0.0f, animator.GetSpeed());
    animator.StartPlayback();
    animator.SetSpeed(-1.0f);
    EXPECT_EQ(-1.0f, animator.GetSpeed());
    animator.StopPlayback();
    EXPECT_EQ(0.0f, animator.GetSpeed()) << "stopping playback ends a backward speed";

    EXPECT_TRUE(animator.IsVisible());
    // No step runs between the setter and the query: changing the culling mode works out the
    // visibility at once.
    animator.SetCullingMode(Animator::kCullingPose);
    EXPECT_FALSE(animator.IsVisible()) << "no renderer below the Animator";
    animator.SetCullingMode(Animator::kCullingNone);
    EXPECT_TRUE(animator.IsVisible());

    // An index of -1 means the Animator is not in that list. Changing the update mode moves it
    // from the normal to the physics list straight away, so it is not left in both.
    ASSERT_NE(-1, animator.GetNormalListIndex());
    animator.SetUpdateMode(Animator::kUpdateModePhysics);
    EXPECT_EQ(-1, animator.GetNormalListIndex());
    EXPECT_NE(-1, animator.GetPhysicsListIndex());

    // Kept only to compare addresses. Together with the value of "Speed" it shows that setting the
    // same controller again keeps both the memory and what was written to it.
    const kinetra::animation::AvatarMemory* bound = animator.GetEvaluationDataSet().m_AvatarMemory;
    animator.SetFloat(Hash("Speed"), 0.5f);
    animator.SetController(scene.controller);
    EXPECT_EQ(bound, animator.GetEvaluationDataSet().m_AvatarMemory) << "the same controller again does not rebind";
    float speed = 0.0f;
    animator.GetFloat(Hash("Speed"), speed);
    EXPECT_EQ(0.5f, speed);
    // Taking the controller away also takes the Animator out of the manager's lists. The size
    // queries then give neutral values, 1 for scales and 0 for the foot height.
    animator.SetController(nullptr);
    EXPECT_FALSE(animator.IsInManagerList());
    EXPECT_EQ(1.0f, animator.GetHumanScale());
    EXPECT_EQ(0.0f, animator.GetLeftFeetBottomHeight());
    EXPECT_EQ(Vector3f(1, 1, 1), animator.GetAvatarScale());
}

TEST(AnimatorLayers, LayerAndStateQueriesAnswerAndBadIndicesAreNamed)
{
    ExpectLogged provoked1(LogType_Error, "Invalid Layer Index");
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    {
        // The capture lives only in this block, so its list covers just these queries. The two
        // messages belong to layer 5 and layer -1; a layer name that is not found gives -1 without
        // a message.
        TestLogCapture log;
        EXPECT_EQ(2, animator.GetLayerCount());
        EXPECT_EQ("Upper", animator.GetLayerName(1));
        EXPECT_EQ(1, animator.GetLayerIndex("Upper"));
        EXPECT_EQ(-1, animator.GetLayerIndex("Nothing"));
        EXPECT_EQ(0.0f, animator.GetLayerWeight(5));
        EXPECT_FALSE(animator.IsInTransition(-1));
        EXPECT_EQ(std::vector<std::string>({"Invalid Layer Index", "Invalid Layer Index"}), Errors(log));
    }
    scene.Step(0.0f);
    scene.Step(0.1f);
    AnimatorStateInfo info;
    // The second index picks the state: 0 is the current one and 1 the one a transition leads to,
    // which exists only while a transition runs. 3 is out of range and gives false. The full path
    // hashes the layer's name as well, the name only the state's own.
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(int32_t(Hash("Base.Idle")), info.m_FullPath);
    EXPECT_EQ(int32_t(Hash("Idle")), info.m_Name);
    EXPECT_FALSE(animator.GetAnimatorStateInfo(0, 1, info)) << "no transition runs";
    EXPECT_FALSE(animator.GetAnimatorStateInfo(0, 3, info));
    EXPECT_TRUE(animator.HasState(0, Hash("Run")));
    EXPECT_FALSE(animator.HasState(1, Hash("Run")));
    EXPECT_EQ("Base.Idle", animator.GetAnimatorStateName(0, true));

    // This meets the condition of the transition from Idle to Run, and the next step already
    // starts it. The transition's own path is the two full paths joined by " -> ".
    animator.SetFloat(Hash("Speed"), 1.0f);
    scene.Step(0.1f);
    EXPECT_TRUE(animator.IsInTransition(0));
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(animator.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(int32_t(Hash("Base.Idle -> Base.Run")), transition.m_FullPath);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 1, info));
    EXPECT_EQ(int32_t(Hash("Run")), info.m_Name);
    dynamic_array<AnimatorClipInfo> current(kMemTempAlloc), next(kMemTempAlloc);
    ASSERT_TRUE(animator.GetAnimatorClipInfo(0, true, current));
    ASSERT_TRUE(animator.GetAnimatorClipInfo(0, false, next));
    // The current side may list several clips, so their weights are summed. Run brings one clip,
    // the third of the scene, and during a transition both sides together must come to 1.
    float total = 0.0f;
    for (const AnimatorClipInfo& clip : current)
        total += clip.m_Weight;
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(scene.clips[2]->GetInstanceID(), next[0].m_ClipInstanceID);
    EXPECT_NEAR(1.0f, total + next[0].m_Weight, 1e-4f) << "the two lists share the transition's weight";
    // Another 0.4 s is enough to finish the transition. Run then moves from index 1 to index 0.
    for (int i = 0; i < 4; ++i)
        scene.Step(0.1f);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(int32_t(Hash("Run")), info.m_Name);
}

TEST(AnimatorLayers, StateRequestsStartTheirStateAndRefusalsAreNamed)
{
    ExpectLogged provoked1(LogType_Error, "Animator.GotoState: State could not be found");
    ExpectLogged provoked2(LogType_Error, "Invalid Layer Index");
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    scene.Step(0.0f);
    {
        TestLogCapture log;
        // Layer -1 asks for a search through the layers. When no layer has the state, this one
        // call logs two messages, first that the state was not found and then that the layer index
        // is invalid. The call with layer 7 adds the third.
        animator.GotoState(-1, Hash("Nowhere"), 0.0f, 0.0f, 0.0f);
        animator.GotoState(7, Hash("Run"), 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(std::vector<std::string>({"Animator.GotoState: State could not be found", "Invalid Layer Index", "Invalid Layer Index"}), Errors(log));
    }
    // Minus infinity stands for "no time given". For the state that is already playing this makes
    // no request at all; for another state, as with Run below, it means starting at normalized
    // time 0.
    animator.GotoState(0, Hash("Idle"), -INFINITY, 0.0f, 0.0f);
    EXPECT_FALSE(scene.BaseMachine().m_ActiveGotoState) << "minus infinity leaves the playing state alone";
    // Here the search with -1 succeeds: Run is in the base layer, so the request lands in entry 0.
    // The fixed-time variant keeps its time as an offset and marks the request with
    // m_FixedDuration.
    animator.GotoStateInFixedTime(-1, Hash("Run"), 0.25f, 0.0f, 0.0f);
    EXPECT_TRUE(scene.BaseMachine().m_ActiveGotoState);
    // A reference into the Animator's live input and not a copy, so the checks after the next
    // GotoState see the new request without fetching it again.
    const kinetra::statemachine::GotoStateInfo& request = animator.GetEvaluationDataSet().m_AvatarInput->m_GotoStateRequests[0];
    EXPECT_TRUE(request.m_FixedDuration);
    EXPECT_EQ(0.25f, request.m_TimeOffset);
    animator.GotoState(0, Hash("Run"), -INFINITY, 0.0f, 0.0f);
    EXPECT_FALSE(request.m_FixedDuration) << "a later request by normalized time replaces it";
    EXPECT_EQ(0.0f, request.m_NormalizedTime);
    // The request is only stored until an update runs. With the remaining arguments at 0, one step
    // is enough to make Run the current state.
    scene.Step(0.1f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(int32_t(Hash("Run")), info.m_Name);
    const std::string stats = animator.GetStats();
    // rfind with position 0 looks only at the start of the text, so this is a starts-with test and
    // the rest of the statistics may vary.
    EXPECT_EQ(0u, stats.rfind("Clip Count: 4\n", 0)) << stats;
}

TEST(AnimatorTargetMatching, AMatchLatePastItsCycleRunsInTheNextAndBadTargetsAreNamed)
{
    ExpectLogged provoked1(LogType_Error, "Calling Animator::SetTarget while already Matching Target does not have any effect");
    ExpectLogged provoked2(LogType_Error, "Invalid Goal Index");
    ExpectLogged provoked3(LogType_Error, "Invalid Target Index");
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    scene.Step(0.0f);
    scene.Step(0.1f);
    kinetra::statemachine::StateMachineMemory& machine = scene.BaseMachine();
    // Put by hand at cycle 2, phase 0.7, so that the match times below do not depend on how far
    // the steps got.
    machine.m_CurrentStatePreviousTime = 2.7f;
    // The loop flag is part of the controller's constant data, hence the cast. The match may move
    // on to the next cycle only when the state loops. The change stays within this test, because
    // each scene builds a controller of its own.
    const_cast<kinetra::statemachine::StateConstant&>(
        *animator.GetEvaluationDataSet().m_ControllerConstant->m_StateMachineArray[0]->m_StateConstantArray[machine.m_CurrentStateIndex]).m_Loop = true;
    MatchTargetWeightMask mask;
    {
        TestLogCapture log;
        // A refused match must not leave a half-started one behind, which is checked right after
        // the block. Of the three calls the first two fail on target 6 and the last on goal 4.
        animator.MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 6, mask, 0.2f, 0.4f);
        animator.SetTarget(6, 0.5f);
        animator.GetGoalPosition(4);
        EXPECT_EQ(std::vector<std::string>({"Invalid Target Index", "Invalid Target Index", "Invalid Goal Index"}), Errors(log));
    }
    EXPECT_FALSE(animator.IsMatchingTarget());
    animator.MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 0), 0, mask, 0.2f, 0.4f);
    ASSERT_TRUE(animator.IsMatchingTarget());
    // Phase 0.2 is already behind the current 0.7, so the match moves to the next cycle: 3 + 0.2 =
    // 3.2, and the end follows to 3.4. The rotation of all zeros does not keep the match from
    // starting.
    EXPECT_FLOAT_EQ(3.2f, animator.GetMatchStartTime());
    EXPECT_FLOAT_EQ(3.4f, animator.GetEvaluationDataSet().m_AvatarInput->m_TargetTime);
    EXPECT_TRUE(animator.IsInMatchTargetState());
    // The new times 0.5 and 0.6 must not replace the running ones; a match has to be interrupted
    // before another can begin.
    animator.MatchTarget(Vector3f(9, 0, 0), Quaternionf(0, 0, 0, 1), 0, mask, 0.5f, 0.6f);
    EXPECT_FLOAT_EQ(3.2f, animator.GetMatchStartTime()) << "a running match is kept";
    {
        TestLogCapture log;
        animator.SetTarget(1, 0.5f);
        EXPECT_EQ(std::vector<std::string>({"Calling Animator::SetTarget while already Matching Target does not have any effect"}), Errors(log));
    }
    animator.InterruptMatchTarget(false);
    EXPECT_FALSE(animator.IsMatchingTarget());
    // Phase 0.8 is still ahead of 0.7, so this match stays in the current cycle: 2 + 0.8 = 2.8.
    // The start time also shows that nothing of the interrupted match is left.
    animator.MatchTarget(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0, mask, 0.8f, 0.9f);
    EXPECT_FLOAT_EQ(2.8f, animator.GetMatchStartTime()) << "a new match starts at once";

    // Outside an IK pass and without a human every IK accessor is inert and silent.
    TestLogCapture log;
    // Goal 2 is in range, so no message comes, but the write is dropped and the read after it
    // gives zero. The other getters answer with the identity rotation and a null transform.
    animator.SetGoalPosition(2, Vector3f(1, 2, 3));
    EXPECT_EQ(Vector3f(0, 0, 0), animator.GetGoalPosition(2));
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator.GetBodyRotation());
    EXPECT_EQ(nullptr, animator.GetBoneTransform(0));
    EXPECT_TRUE(log.Entries().empty());
}

TEST(AnimatorRecorder, ARingOfTenThousandOverwritesItsOldestFrameAndPlaysTheClosestOne)
{
    // One record is used for all the frames and changed between them. Since the ring later gives
    // different values back, each frame must hold a copy.
    kinetra::animation::AvatarMemory memory;
    {
        TestLogCapture log;
        AvatarPlayback ring(kMemAnimation);
        // Before Init the ring has no frames, so this logs the allocation message and records
        // nothing; its 0.1 s do not count in the times below. Init then cuts the 20000 frames down
        // to 10000.
        ring.RecordFrame(0.1f, &memory);
        ring.Init(20000);
        EXPECT_EQ(std::vector<std::string>({"Could not record Animator. Frame allocation has failed.",
                                            "Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."}),
                  Errors(log));
        EXPECT_EQ(10000u, ring.GetFrameCount());
        for (int i = 0; i < 10001; ++i)
        {
            // The weight serves as the frame's number, so a check can tell which frame it got.
            memory.m_PivotWeight = float(i);
            ring.RecordFrame(0.5f, &memory);
        }
        EXPECT_EQ(0, ring.GetStopIndex()) << "the 10001st frame took the first slot";
        EXPECT_EQ(1, ring.GetStartIndex());
        EXPECT_FLOAT_EQ(10000.0f, ring.GetFrame(0).m_AvatarMemory->m_PivotWeight);
        // The first frame is at time 0, whatever its delta, and frame i is at 0.5 * i. Frame 0 was
        // overwritten, so the oldest is frame 1 at 0.5 s and the newest frame 10000 at 5000 s.
        EXPECT_FLOAT_EQ(0.5f, ring.StartTime());
        EXPECT_FLOAT_EQ(5000.0f, ring.StopTime());
        float frameTime = 0.0f;
        EXPECT_FLOAT_EQ(1.0f, ring.PlayFrame(0.0f, frameTime)->m_PivotWeight) << "before the first: the first";
        EXPECT_FLOAT_EQ(10000.0f, ring.PlayFrame(1e9f, frameTime)->m_PivotWeight) << "after the last: the last";
        // 2.2 s lies between frame 4 at 2.0 s and frame 5 at 2.5 s. The first is nearer, and
        // frameTime reports that frame's time and not the one asked for.
        EXPECT_FLOAT_EQ(4.0f, ring.PlayFrame(2.2f, frameTime)->m_PivotWeight);
        EXPECT_FLOAT_EQ(2.0f, frameTime);
    }
    AvatarPlayback unbounded(kMemAnimation);
    // A size of 0 sets no limit, so the recording grows with each frame. The cursor stays at -1
    // until a frame is played, and three frames of 1 s end at 2 s because the first is at 0.
    unbounded.Init(0);
    EXPECT_EQ(-1.0f, unbounded.CursorTime());
    for (int i = 0; i < 3; ++i)
        unbounded.RecordFrame(1.0f, &memory);
    EXPECT_EQ(3u, unbounded.GetFrameCount());
    EXPECT_FLOAT_EQ(2.0f, unbounded.StopTime());
}

TEST(AnimatorRecorder, PlayingBackRestoresTheRecordedParametersAndRefusesWrites)
{
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    scene.Step(0.0f);
    animator.StartRecording(0);
    EXPECT_EQ(Animator::kRecorderRecording, animator.GetRecorderMode());
    EXPECT_NE(0u, animator.GetEvaluationDataSet().m_AvatarMemorySize) << "one block from now on";
    // Records Speed 0, 0.1, 0.2 and 0.3 at 0, 0.25, 0.5 and 0.75 s. The parameter is set before
    // the step, so each frame holds the value of its own round.
    for (int i = 0; i < 4; ++i)
    {
        animator.SetFloat(Hash("Speed"), 0.1f * float(i));
        scene.Step(0.25f);
    }
    EXPECT_FLOAT_EQ(0.75f, animator.GetRecorderStopTime());
    EXPECT_EQ(-1.0f, animator.GetPlaybackTime());
    animator.SetPlaybackTime(0.3f);
    // Recording has to end before playback starts. The recorded frames outlive StopRecording,
    // since playback reads them.
    animator.StopRecording();
    animator.StartPlayback();
    animator.SetPlaybackTime(0.3f);
    EXPECT_FLOAT_EQ(0.3f, animator.GetPlaybackTime());
    float speed = 0.0f;
    EXPECT_EQ(kParameterMatchesType, animator.GetFloat(Hash("Speed"), speed));
    // 0.3 s is 0.05 from the second frame and 0.2 from the third, so the second is played. The
    // last value written was 0.3, so reading 0.1 proves that the parameters come from the frame.
    EXPECT_FLOAT_EQ(0.1f, speed) << "the frame at 0.25 s";
    EXPECT_EQ(kAnimatorInPlaybackMode, animator.SetFloat(Hash("Speed"), 1.0f));
    animator.StopPlayback();
    EXPECT_EQ(kParameterMatchesType, animator.SetFloat(Hash("Speed"), 1.0f));
}

namespace
{
    // Stands in for memory running out: each request gets null. Deallocate has nothing to do, as
    // no block was ever handed out.
    struct RefusingAllocator : kinetra::memory::Allocator
    {
        void* Allocate(size_t, size_t) override { return nullptr; }
        void Deallocate(void*) override {}
    };
}

TEST(AvatarMemoryRestore, ASnapshotThatFitsIsRestoredInPlaceAndOneThatCannotBeHadLeavesTheLiveBlockAlone)
{
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    scene.Step(0.1f);
    // Recording puts the avatar memory into one contiguous block with a known size, which the copy
    // and the size comparisons below need.
    animator.StartRecording(0);
    const Animator::KinetraDataSet& dataSet = animator.GetEvaluationDataSet();
    ASSERT_NE(0u, dataSet.m_AvatarMemorySize);
    const size_t snapshotSize = dataSet.m_AvatarMemorySize;
    kinetra::memory::KinetraAllocator heap(kMemAnimation);
    size_t size = 0;
    // The snapshot is a block of its own from heap, so it stays valid whatever happens to the live
    // memory and must be given back to heap.
    kinetra::animation::AvatarMemory* snapshot = CopyAvatarMemoryBlob(*dataSet.m_AvatarMemory, heap, size);
    ASSERT_NE(nullptr, snapshot);

    struct Case { const char* what; size_t liveSize; bool refuse; bool restored; bool inPlace; };
    // The fit is tried before the allocator is asked, so a refusing allocator does no harm to the
    // second row. Only a live block that is too small, or none at all, needs a new one, and then a
    // refusal means null.
    const Case kCases[] = {
        {"fits", snapshotSize, false, true, true},
        {"fits, the allocator refusing", snapshotSize + 64, true, true, true},
        {"too large: a block of its own", 16, false, true, false},
        {"too large, the allocator refusing", 16, true, false, false},
        {"no live block, the allocator refusing", 0, true, false, false},
    };
    for (const Case& c : kCases)
    {
        // The vector has at least one byte, so data() can be used even in the row without a live
        // block, where the call gets null instead. The fill pattern makes a write before a failed
        // allocation visible.
        std::vector<uint8_t> live(std::max<size_t>(c.liveSize, 1), 0xA5);
        RefusingAllocator refusing;
        kinetra::memory::Allocator& allocator = c.refuse ? static_cast<kinetra::memory::Allocator&>(refusing) : heap;
        size_t restoredSize = 0;
        kinetra::animation::AvatarMemory* restored = RestoreAvatarMemoryBlob(*snapshot, c.liveSize ? live.data() : nullptr, c.liveSize, allocator, restoredSize);
        EXPECT_EQ(c.restored, restored != nullptr) << c.what;
        if (restored == nullptr)
        {
            EXPECT_TRUE(std::all_of(live.begin(), live.end(), [](uint8_t b) { return b == 0xA5; })) << c.what << ": the live block is untouched";
            continue;
        }
        // The size reported is the snapshot's, even where the live block is 64 bytes larger.
        EXPECT_EQ(snapshotSize, restoredSize) << c.what;
        EXPECT_EQ(c.inPlace, static_cast<void*>(restored) == live.data()) << c.what;
        EXPECT_FLOAT_EQ(snapshot->m_PivotWeight, restored->m_PivotWeight) << c.what;
        EXPECT_EQ(snapshot->m_ControllerMemory->m_LayerCount, restored->m_ControllerMemory->m_LayerCount) << c.what;
        // A restore in place lives in the vector and goes with it. The other successful row took
        // its block from heap, so only that one is freed here.
        if (!c.inPlace)
            heap.Deallocate(restored);
    }
    heap.Deallocate(snapshot);
    animator.StopRecording();
}

TEST(AnimatorLayers, TheRootBlendTreeOfAStateIsItsTreesFirstNodeWithTheMachinesWorkspace)
{
    ExpectLogged provoked1(LogType_Error, "Invalid Layer Index");
    TwoLayerScene scene;
    Animator& animator = *scene.animator;
    scene.Step(0.0f);

    const kinetra::animation::BlendTreeNodeConstant* node = nullptr;
    kinetra::animation::BlendTreeWorkspace* workspace = nullptr;
    // A state can be asked for by its short name or by its full path, and both must lead to the
    // same node and workspace.
    animator.GetRootBlendTreeConstantAndWorkspace(0, Hash("Run"), node, workspace);
    ASSERT_NE(nullptr, node);
    EXPECT_NE(nullptr, workspace);
    const kinetra::animation::BlendTreeNodeConstant* byFullPath = nullptr;
    kinetra::animation::BlendTreeWorkspace* fullPathWorkspace = nullptr;
    animator.GetRootBlendTreeConstantAndWorkspace(0, Hash("Base.Run"), byFullPath, fullPathWorkspace);
    EXPECT_EQ(node, byFullPath);
    EXPECT_EQ(workspace, fullPathWorkspace);
    const kinetra::animation::BlendTreeNodeConstant* idle = nullptr;
    kinetra::animation::BlendTreeWorkspace* idleWorkspace = nullptr;
    animator.GetRootBlendTreeConstantAndWorkspace(0, Hash("Idle"), idle, idleWorkspace);
    ASSERT_NE(nullptr, idle);
    EXPECT_NE(node, idle) << "each state has a tree of its own";
    EXPECT_EQ(workspace, idleWorkspace) << "the states of one machine share its workspace";

    // An unknown state or a layer out of range leaves the outputs as they were.
    const kinetra::animation::BlendTreeNodeConstant* untouched = idle;
    // The outputs start with valid pointers and not null, so that a failed lookup which cleared
    // them would be noticed. Callers must therefore set their own default before the call.
    kinetra::animation::BlendTreeWorkspace* untouchedWorkspace = idleWorkspace;
    animator.GetRootBlendTreeConstantAndWorkspace(0, Hash("Nothing"), untouched, untouchedWorkspace);
    EXPECT_EQ(idle, untouched);
    TestLogCapture log;
    animator.GetRootBlendTreeConstantAndWorkspace(7, Hash("Run"), untouched, untouchedWorkspace);
    EXPECT_EQ(idle, untouched);
    EXPECT_EQ(idleWorkspace, untouchedWorkspace);
    EXPECT_EQ(std::vector<std::string>({"Invalid Layer Index"}), Errors(log));
}

// Under the leak checker, three rebuilds show a destroy that leaves any of its create's blocks.
TEST(AnimatorRebind, RebuildingTheCharacterKeepsEachControllerRecordsPartsInItsBlock)
{
    TwoLayerScene scene;
    scene.Step(0.1f);
    for (int i = 0; i < 3; ++i)
    {
        scene.animator->Rebind();
        scene.Step(0.1f);
    }

    // Each part lies after its record, within the record's block.
    const Animator::KinetraDataSet& dataSet = scene.animator->GetEvaluationDataSet();
    const kinetra::animation::ControllerMemory* memory = dataSet.m_AvatarMemory->m_ControllerMemory.Get();
    const kinetra::animation::ControllerWorkspace* workspace = dataSet.m_AvatarWorkspace->m_ControllerWorkspace;
    ASSERT_NE(nullptr, memory);
    ASSERT_NE(nullptr, workspace);
    // The block's size is not at hand, so the test goes by distance: a part must begin after its
    // record and less than 65536 bytes from it. The addresses are compared as integers, since
    // ordering raw pointers to separate objects has no specified result.
    const auto within = [](const void* record, const void* part) {
        const uintptr_t start = reinterpret_cast<uintptr_t>(record), at = reinterpret_cast<uintptr_t>(part);
        return at > start && at - start < 65536;
    };
    // Asserted before the loop, which uses the count as its bound; the arrays are indexed per
    // layer.
    ASSERT_EQ(2u, memory->m_LayerCount);
    EXPECT_TRUE(within(memory, memory->m_StateMachineMemory[0].Get()));
    EXPECT_TRUE(within(memory, memory->m_Values.Get()));
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
    {
        EXPECT_TRUE(within(memory, memory->m_BlendingStateArray[i].m_DynamicValuesBlending.Get()));
        EXPECT_TRUE(within(memory, memory->m_InteruptedTransitionsBlendingStateArray[i].m_DynamicValuesBlendingMask.Get()));
    }
    // The workspace holds plain pointers where the memory record needs Get(), but the same rule of
    // one block holds for its parts.
    EXPECT_TRUE(within(workspace, workspace->m_StateMachineWorkspace[0]));
    EXPECT_TRUE(within(workspace, workspace->m_BlendSlots->m_DynamicValuesBlending[0]));
    EXPECT_TRUE(within(workspace, workspace->m_DefaultsMask));
}
