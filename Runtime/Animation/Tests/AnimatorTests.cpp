// The Animator on small hierarchies made in memory: its defaults and stored form, the
// binding of a controller's values to transforms, unbinding on asset changes, sampling
// one clip, the manager's lists and the update pipeline on the job system.
#include <gtest/gtest.h>
#include <cmath>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animation/KinetraUtility.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

using namespace OrlimEngine::Animation;

namespace
{
    // What the stand-in script does in OnAnimatorMove.
    struct AnimatorMoveScript
    {
        // Counts the callbacks heard since the last reset. The root-move test expects 1 from a
        // batch of two, which shows that the second Animator was passed over.
        int calls = 0;
        // Lies outside the 5 to 6 range of the root curve in the test that uses it, so the final x
        // tells who placed the root: 7 means this handler, 5.5 the clip at half time.
        Vector3f moveTo = Vector3f(7, 0, 0);
        Animator* unbind = nullptr; // loses its controller in the callback, as from a script
    };
    // Global because the handler is registered as a plain function pointer and gets no user data.
    // A test that uses it assigns a fresh AnimatorMoveScript before and after, so that neither the
    // count nor the unbind pointer reaches another test.
    AnimatorMoveScript gAnimatorMoveScript;

    // Counts the call, moves the receiver's own object, then optionally strips another Animator of
    // its controller. That last step changes the batch while UpdateAvatars is still working
    // through it, which is the case the root-move test is after.
    void OnAnimatorMoveStandIn(Object* receiver, int, MessageData&)
    {
        ++gAnimatorMoveScript.calls;
        Orlim::GameObject& gameObject = static_cast<Orlim::Component*>(receiver)->GetGameObject();
        gameObject.QueryComponent<Transform>()->SetPosition(gAnimatorMoveScript.moveTo);
        if (gAnimatorMoveScript.unbind != nullptr)
            gAnimatorMoveScript.unbind->SetController(nullptr);
    }
}

namespace
{
    // Where and how often the stand-in hears transform changes.
    struct TransformChangeListener
    {
        // Filled in when the global is constructed. The notification test stores its own thread id
        // again before it updates anything, so the comparison does not depend on which thread ran
        // the static initialisers.
        std::thread::id mainThread = std::this_thread::get_id();
        // Atomic because the handler has to count correctly even if it is called from several
        // worker threads at once, which is the very failure the test looks for.
        std::atomic<int> heard{0};
        std::atomic<int> offMainThread{0};
    };
    TransformChangeListener gTransformChanges;

    // Counts each notification and, separately, those that arrive on a thread other than the
    // recorded one. It makes no assertion itself; the test reads both counters once the update has
    // returned.
    void OnTransformChangedStandIn(Object*, int, MessageData&)
    {
        gTransformChanges.heard.fetch_add(1);
        if (std::this_thread::get_id() != gTransformChanges.mainThread)
            gTransformChanges.offMainThread.fetch_add(1);
    }
}

// Ties both handlers to the Animation component class, so a test makes an object listen by adding
// an "Animation" component to it. It has to run before such a test: without it the call and
// notification counts stay at 0. The transform message is registered with an int parameter, the
// move message with none.
void RegisterAnimatorMoveListener()
{
    Orlim::GameObject::RegisterMessageHandler(ClassID(Animation), kAnimatorMove, &OnAnimatorMoveStandIn, 0);
    Orlim::GameObject::RegisterMessageHandler(ClassID(Animation), kTransformChanged, &OnTransformChangedStandIn, kMessageParameterInt);
}

namespace
{
    // Creates an object from the class id of T and casts the result without a check, so T has to
    // be the class which that id produces. The caller owns the asset and has to destroy it with
    // DestroySingleObject.
    template<class T>
    T* NewAsset()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // A straight line in x over one second, with y and z held at rest. Both tangents equal the
    // slope, which makes the cubic between the keys exactly linear, so expected values can be
    // worked out by hand: MoveX(10, 20) at 0.5 s is 10 + 0.5 * 10 = 15.
    AnimationCurveVec3 MoveX(float from, float to, Vector3f rest = Vector3f(0, 0, 0))
    {
        // The difference is the slope because the keys are exactly 1 s apart. With another key
        // spacing it would have to be divided by that length, or the curve would no longer be
        // linear.
        const float slope = to - from;
        AnimationCurveVec3 curve;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(from, rest.y, rest.z), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(to, rest.y, rest.z), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        return curve;
    }

    // Two keys of equal value, so the channel is constant over the clip. The constant-channel test
    // relies on the built set counting such a curve apart from the moving ones.
    AnimationCurveVec3 Still(const Vector3f& value)
    {
        AnimationCurveVec3 curve;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, value));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, value));
        return curve;
    }

    // A generic clip over [0, 1] s animating the given transform paths.
    struct ClipOf
    {
        // Owned by this struct and freed in its destructor. Declare a ClipOf before the
        // AnimatedRoot that plays it: locals are destroyed in reverse order, so the Animator and
        // its controller are then gone before the clip.
        AnimationClip* clip = NewAsset<AnimationClip>();
        ClipOf(std::initializer_list<std::pair<const char*, AnimationCurveVec3> > curves, bool legacy = false)
        {
            clip->SetName("Clip");
            // The legacy flag decides what the clip ends up holding: a legacy clip keeps its
            // curves alone, while any other also gets the muscle data built below.
            clip->SetLegacy(legacy);
            for (const auto& curve : curves)
                clip->AddPositionCurve(curve.second, curve.first);
            // The muscle data is built from the curves, so this follows the loop that adds them
            // and precedes AwakeFromLoad. The range 0 to 1 matches the keys that MoveX and Still
            // set.
            if (!legacy)
                AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
            clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        }
        ~ClipOf() { DestroySingleObject(clip); }
    };

    // A root with an Animator and the named children, and a one-state controller over a clip.
    struct AnimatedRoot
    {
        Orlim::GameObject* root;
        Animator* animator;
        // Owned here and destroyed after the root, so the Animator no longer exists when its
        // controller goes.
        AnimatorController* controller = NewAsset<AnimatorController>();

        // Parents the children directly under the root in list order, so Child(i) is the i-th
        // name. The same name may appear twice, as the duplicate-path test needs. The hierarchy is
        // complete before SetController, because that call binds at once and looks the clip's
        // paths up among the children present then.
        AnimatedRoot(AnimationClip& clip, std::initializer_list<const char*> children = {"Arm"})
        {
            root = &CreateGameObject("Root", "Transform", "Animator", nullptr);
            animator = root->QueryComponent<Animator>();
            for (const char* name : children)
                CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>()->SetParent(root->QueryComponent<Transform>());
            controller->SetName("OneState");
            AnimatorControllerShape shape;
            shape.singleState = true;
            // Build first, then wake, then assign: the Animator binds against the finished
            // controller, and the tests expect IsInitialize to be true straight after
            // construction, with no update in between.
            AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(&clip)}, shape);
            controller->AwakeFromLoad(kDefaultAwakeFromLoad);
            animator->SetController(controller);
        }
        ~AnimatedRoot()
        {
            DestroyObjectHighLevel(root, true);
            DestroySingleObject(controller);
        }
        Transform& Child(int index) const { return root->QueryComponent<Transform>()->GetChild(index); }
        float ChildX(int index) const { return Child(index).GetLocalPosition().x; }
        // One frame for a single Animator in two calls: the first, with flags true and false,
        // advances time and evaluates; the second, with false and true, writes the pose to the
        // transforms. The same delta is passed as scaled and as real time. Step(0.5f) followed by
        // Step(0.25f) leaves a fresh Animator at 0.75 s.
        void Step(float deltaTime)
        {
            Animator* batch[] = {animator};
            Animator::UpdateAvatars(batch, 1, deltaTime, true, false, deltaTime);
            Animator::UpdateAvatars(batch, 1, deltaTime, false, true, deltaTime);
        }
    };

    // The stored form of an Animator before class version 3.
    struct StoredAnimatorVersion2
    {
        // Supplies the behaviour part of the stored data. The Animator's own fields come from the
        // locals in Transfer and the members below, so its current modes do not leak into the old
        // form.
        Animator& animator;
        int updateMode;
        // Whether the old flag is stored at all, and its value. When withAnimatePhysics is false
        // the field is missing from the type tree as well as from the data, since both are
        // produced by the same Transfer.
        bool withAnimatePhysics, animatePhysics;
        static const char* GetTypeString() { return "Animator"; }
        // The order of these calls is the stored layout, so moving a line changes the format under
        // test. The two references, the culling mode and both root motion flags are written at
        // empty or zero values; the cases vary just the update mode and the physics flag.
        template<class T> void Transfer(T& t)
        {
            animator.Behaviour::Transfer(t);
            // Marks the data as version 2, which is what sends Animator::Transfer down its
            // conversion path when the data is read back. It comes after the behaviour's own
            // transfer, so that it applies to the Animator's fields.
            t.SetVersion(2);
            PPtr<Avatar> avatar;
            PPtr<RuntimeAnimatorController> controller;
            int culling = 0;
            bool flag = false;
            t.Transfer(avatar, "m_Avatar");
            t.Transfer(controller, "m_Controller");
            t.Transfer(culling, "m_CullingMode");
            t.Transfer(updateMode, "m_UpdateMode");
            t.Transfer(flag, "m_ApplyRootMotion");
            t.Transfer(flag, "m_LinearVelocityBlending");
            if (withAnimatePhysics)
                t.Transfer(animatePhysics, "m_AnimatePhysics");
            // Pads after the bools. Two or three of them are written depending on
            // withAnimatePhysics, so the amount of padding differs between the cases.
            t.Align();
        }
    };

    // Passes straight through to the Animator's own Transfer, under the same type string as the
    // version 2 form. That lets a tree and data made from either wrapper be read into this one.
    struct StoredAnimator
    {
        Animator& animator;
        static const char* GetTypeString() { return "Animator"; }
        template<class T> void Transfer(T& t) { animator.Transfer(t); }
    };
}

TEST(AnimatorComponent, ResetLeavesItsDefaultsAndANewOneAllowsConstantCurveSkipping)
{
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
    Animator& animator = *root.QueryComponent<Animator>();
    EXPECT_TRUE(animator.GetAllowConstantClipSamplingOptimization());
    EXPECT_FALSE(animator.GetLinearVelocityBlending());
    EXPECT_EQ(1.0f, animator.GetPlaybackSpeed());
    EXPECT_TRUE(animator.GetFireEvents());
    EXPECT_TRUE(animator.IsAvatarInitialize()) << "bound to an empty avatar of its own";
    EXPECT_FALSE(animator.IsInitialize()) << "no controller";
    // These four calls move each setting away from its default, so the checks after Reset cannot
    // pass merely because nothing had changed.
    animator.SetCullingMode(2);
    animator.SetUpdateMode(1);
    animator.SetApplyRootMotion(true);
    // Reset has to turn this mode back on. That second change of mode is what leaves the avatar
    // unbound afterwards, although it was bound when the component was created.
    animator.SetHasTransformHierarchy(false);
    animator.Reset();
    EXPECT_EQ(0, animator.GetCullingMode());
    EXPECT_EQ(0, animator.GetUpdateMode());
    EXPECT_FALSE(animator.GetApplyRootMotion());
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(animator.IsAvatarInitialize()) << "a change of hierarchy mode unbinds";
    EXPECT_EQ(-1, animator.GetNormalListIndex()) << "an Animator without controller is never listed";
    DestroyObjectHighLevel(&root, true);
}

TEST(AnimatorComponent, PlaysItsControllerOntoTheHierarchyFromItsJobs)
{
    CreateJobSystem();
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot scene(*clip.clip);
    ASSERT_TRUE(scene.animator->IsInitialize());
    EXPECT_NE(-1, scene.animator->GetNormalListIndex()) << "enabled, active and with a controller";
    // A step of zero length still evaluates and writes, which fixes the starting value. The steps
    // after it add up to 0.5 s and 0.75 s, and with MoveX(0, 1) the arm's x equals the time.
    scene.Step(0.0f);
    EXPECT_NEAR(0.0f, scene.ChildX(0), 1e-4f);
    scene.Step(0.5f);
    EXPECT_NEAR(0.5f, scene.ChildX(0), 1e-4f);
    scene.Step(0.25f);
    EXPECT_NEAR(0.75f, scene.ChildX(0), 1e-4f);
    EXPECT_EQ(0.0f, scene.Child(0).GetLocalPosition().y);
}

TEST(AnimatorComponent, AvatarAndClipChangesUnbindEveryUserAndTheNextUpdateRebinds)
{
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    Avatar* avatar = NewAsset<Avatar>();
    // Two roots share one clip and one avatar, so the test can see that a change reaches every
    // user and not just the Animator that bound last.
    AnimatedRoot first(*clip.clip), second(*clip.clip);
    first.animator->SetAvatar(avatar);
    second.animator->SetAvatar(avatar);
    ASSERT_TRUE(first.animator->IsInitialize());
    ASSERT_TRUE(second.animator->IsInitialize());
    // Sends the notice directly, without altering the avatar. Both Animators drop their bindings
    // at once, but rebinding waits for the next Step, which is why IsAvatarInitialize is false in
    // between.
    avatar->NotifyObjectUsers(kDidModifyAvatar);
    EXPECT_FALSE(first.animator->IsAvatarInitialize());
    EXPECT_FALSE(second.animator->IsAvatarInitialize());
    first.Step(0.5f);
    second.Step(0.5f);
    EXPECT_TRUE(first.animator->IsInitialize());
    EXPECT_NEAR(0.5f, first.ChildX(0), 1e-4f);
    EXPECT_NEAR(0.5f, second.ChildX(0), 1e-4f);

    // A new curve: the controller's users drop their data and follow the new one.
    clip.clip->GetPositionCurves().clear();
    // The new range does not overlap the old one, and the result also shows where playback
    // started: 0.25 s from the start gives 2 + 0.25 * 2 = 2.5, while carrying on from 0.5 s would
    // give 3.5.
    clip.clip->AddPositionCurve(MoveX(2.0f, 4.0f), "Arm");
    // The muscle data has to be rebuilt before ClipWasModified is called, so that whoever rebinds
    // because of the notice finds the new curve and not the old one.
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip.clip, 0.0f, 1.0f));
    clip.clip->ClipWasModified();
    EXPECT_FALSE(first.animator->IsInitialize());
    first.Step(0.25f);
    EXPECT_NEAR(2.5f, first.ChildX(0), 1e-4f) << "rebound, played from the start of the new curve";
    DestroySingleObject(avatar);
    first.Step(0.25f);
    EXPECT_TRUE(first.animator->IsInitialize()) << "a destroyed avatar plays as no avatar";
}

namespace
{
    // The one-state root playing an override controller that plays a replacement in place of its clip.
    struct OverriddenRoot
    {
        // The member order is also the lifetime order: the clips are built before the scene that
        // plays them and destroyed after it. The replacement's range of 10 to 12 cannot be
        // confused with the original's 0 to 1.
        ClipOf original{{{"Arm", MoveX(0.0f, 1.0f)}}};
        ClipOf replacement{{{"Arm", MoveX(10.0f, 12.0f)}}};
        AnimatedRoot scene{*original.clip};
        AnimatorOverrideController* override = NewAsset<AnimatorOverrideController>();

        OverriddenRoot()
        {
            // The base controller is set before the clip pair, and both before the Animator
            // receives the override, so its first binding already uses the replacement.
            override->SetAnimatorController(PPtr<RuntimeAnimatorController>(scene.controller));
            override->SetClip(PPtr<AnimationClip>(original.clip), PPtr<AnimationClip>(replacement.clip));
            scene.animator->SetController(override);
        }
        ~OverriddenRoot()
        {
            // The Animator goes back to the plain controller before the override is destroyed. The
            // scene member is torn down after this body has run, so without this line the Animator
            // would still be playing a destroyed override.
            scene.animator->SetController(scene.controller);
            DestroySingleObject(override);
        }
    };
}

TEST(AnimatorComponent, AnOverrideClipsChangeUnbindsTheOverridesAnimatorsBeforeItsBindingsGo)
{
    // The override controller's bindings are its own: a change of one of its clips frees them,
    // and the Animators playing it let go of them and rebind to the clip as it is now.
    OverriddenRoot overridden;
    AnimatedRoot& scene = overridden.scene;
    ClipOf& replacement = overridden.replacement;
    ASSERT_TRUE(scene.animator->IsInitialize());
    scene.Step(0.5f);
    // Half a second into the replacement: 10 + 0.5 * 2 = 11. The original clip would have given
    // 0.5.
    EXPECT_NEAR(11.0f, scene.ChildX(0), 1e-4f);

    replacement.clip->GetPositionCurves().clear();
    // The slope is now 4 per second, so 0.25 s from the start gives 21. Had the old time of 0.5 s
    // been kept, the result would be 23.
    replacement.clip->AddPositionCurve(MoveX(20.0f, 24.0f), "Arm");
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*replacement.clip, 0.0f, 1.0f));
    replacement.clip->ClipWasModified();
    EXPECT_FALSE(scene.animator->IsInitialize()) << "the Animator holds nothing the override freed";
    scene.Step(0.25f);
    EXPECT_TRUE(scene.animator->IsInitialize());
    EXPECT_NEAR(21.0f, scene.ChildX(0), 1e-4f) << "rebound, played from the start of the changed clip";
}

TEST(AnimatorComponent, AnOverrideClipRenamedFromAStateMachineCallbackLeavesTheBindingsTheEvaluationHoldsUntilTheCallbacksEnd)
{
    OverriddenRoot overridden;
    AnimatedRoot& scene = overridden.scene;
    ClipOf& replacement = overridden.replacement;
    AnimatorOverrideController* override = overridden.override;
    ASSERT_TRUE(scene.animator->IsInitialize());
    // A raw pointer, held across the rename just as a running evaluation holds it. It may be read
    // inside the callback scope below, but not after it, because that scope is what keeps the old
    // bindings alive.
    const AnimationSetBindings* evaluated = scene.animator->GetEvaluationDataSet().m_BindingSet;
    ASSERT_NE(nullptr, evaluated);
    {
        // What the evaluation around a state machine callback holds, and what the callback does.
        Animator::CallbackScope callbacks(*scene.animator);
        // The scope postpones freeing the bindings, not the unbinding: renaming the clip makes the
        // Animator uninitialised immediately, while the set it was bound to stays readable.
        replacement.clip->SetName("Renamed");
        EXPECT_FALSE(scene.animator->IsInitialize());
        EXPECT_EQ(1u, evaluated->animationSet->m_ClipCount) << "the bindings the evaluation began with are still there";
        EXPECT_NE(evaluated, override->GetAnimationSetBindings()) << "the override made its new bindings";
    }
    scene.Step(0.5f);
    EXPECT_TRUE(scene.animator->IsInitialize());
    EXPECT_NEAR(11.0f, scene.ChildX(0), 1e-4f) << "rebound to the renamed clip";
}

TEST(AnimatorComponent, SamplingALegacyClipIsRefusedAndAGenericClipIsWrittenAtOnce)
{
    ClipOf played({{"Arm", MoveX(0.0f, 1.0f)}});
    // Built without muscle data because of the legacy argument. Its range of 5 to 6 would show at
    // once if the refused call had written anything to the arm, which is still at 0.
    ClipOf legacy({{"Arm", MoveX(5.0f, 6.0f)}}, true);
    AnimatedRoot scene(*played.clip);
    EXPECT_FALSE(scene.animator->Sample(*legacy.clip, 0.5f));
    EXPECT_EQ(0.0f, scene.ChildX(0));
    // A clip the controller does not know. Sample takes any generic clip, and the value written is
    // 10 + 0.5 * 10 = 15 with no Step needed.
    ClipOf other({{"Arm", MoveX(10.0f, 20.0f)}});
    EXPECT_TRUE(scene.animator->Sample(*other.clip, 0.5f));
    EXPECT_NEAR(15.0f, scene.ChildX(0), 1e-3f);
    EXPECT_TRUE(scene.animator->IsInitialize()) << "its own evaluation is untouched";
}

namespace
{
    // A controller whose one-clip controller has the float parameter "Lean".
    class LeaningController : public AnimatorController
    {
    public:
        LeaningController() : AnimatorController(kMemAnimation, kObjectCreateRegisterLocked) {}
        // Lets the base class build the one-clip controller, then gives it a single float
        // parameter. The parameter is known by the hash of its name, which has to be that of the
        // attribute the clip's curve drives. All the added data comes from the allocator passed
        // in, like the rest of the constant.
        kinetra::animation::ControllerConstant* BuildCustomController(AnimationClip const& clip, kinetra::memory::Allocator& allocator) const override
        {
            kinetra::animation::ControllerConstant* constant = AnimatorController::BuildCustomController(clip, allocator);
            kinetra::ValueArrayConstant* parameters = kinetra::CreateValueArrayConstant(kinetra::kValueTypeFloat, 1, allocator);
            parameters->m_ValueArray[0].m_ID = kinetra::processCRC32("Lean");
            constant->m_Values.Set(parameters);
            // The default values are created from the same description as the parameters, so their
            // counts and types agree. Add any further parameter to that description before this
            // line.
            constant->m_DefaultValues.Set(kinetra::CreateValueArray(parameters, allocator));
            return constant;
        }
    };
}

TEST(AnimatorComponent, SamplingAClipThatDrivesAParameterLeavesItsValueInTheControllerMemory)
{
    AnimationClip* clip = NewAsset<AnimationClip>();
    clip->SetName("Leaning");
    AnimationCurve lean;
    // Rises from 0 to 4 in one second with matching tangents, so half time gives exactly 2. That
    // differs from the parameter's start value and from both ends of the curve.
    lean.AddKey(KeyframeTpl<float>(0.0f, 0.0f, 4.0f, 4.0f));
    lean.AddKey(KeyframeTpl<float>(1.0f, 4.0f, 4.0f, 4.0f));
    // An empty path with the Animator class addresses the Animator on the root itself, and the
    // attribute name selects the parameter.
    clip->AddFloatCurve(lean, "", ClassID(Animator), "Lean");
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f));
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Made by hand instead of through NewAsset: LeaningController inherits its class id, so
    // producing an object from that id would give a plain AnimatorController without the
    // overridden method.
    LeaningController* controller = static_cast<LeaningController*>(Object::AllocateAndAssignInstanceID(ORLIM_NEW(LeaningController, kMemAnimation)()));
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
    Animator& animator = *root.QueryComponent<Animator>();
    animator.SetController(controller);

    ASSERT_TRUE(animator.Sample(*clip, 0.5f));
    // Sampling has a data set of its own, apart from the one the controller's evaluation uses. The
    // parameter has to be read from here; the evaluation data set does not receive the sampled
    // value.
    const Animator::KinetraDataSet& sampled = animator.GetSamplingDataSet();
    ASSERT_TRUE(sampled.m_AvatarMemory != nullptr && !sampled.m_AvatarMemory->m_ControllerMemory.IsNull());
    // Read in place, not copied, so the Animator has to stay bound until the checks below are
    // done.
    const kinetra::ValueArray* parameters = sampled.m_AvatarMemory->m_ControllerMemory->m_Values.Get();
    ASSERT_TRUE(parameters != nullptr);
    ASSERT_EQ(1u, parameters->m_FloatCount);
    EXPECT_NEAR(2.0f, parameters->m_FloatValues[0], 1e-4f) << "the parameter as the clip drives it at half time";
    DestroyObjectHighLevel(&root, true);
    DestroySingleObject(controller);
    DestroySingleObject(clip);
}

TEST(AnimatorStoredForm, BoolsAreStoredInTwoPaddedPairsAndModesRoundTrip)
{
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
    Animator& animator = *root.QueryComponent<Animator>();
    animator.SetUpdateMode(2);
    animator.SetCullingMode(1);
    // Blending is left at false so that the first bool pair is stored as 1, 0. If the two fields
    // were swapped, the bytes would come out as 0, 1 and the comparison would fail.
    animator.SetApplyRootMotion(true);
    animator.SetAllowConstantClipSamplingOptimization(true);
    StoredAnimator stored{animator};
    const Bytes data = WriteStream<false>(stored);
    // Guards the pointer arithmetic below: the comparison starts 12 bytes before the end, which
    // would lie ahead of the buffer if the data were shorter than that.
    ASSERT_GE(data.size(), 16u);
    // Just the tail is compared, because the behaviour's fields and the two references come first.
    // The update mode 2 is stored as 2, 0, 0, 0, and each pair of bools takes two bytes and two of
    // padding, which adds up to 4 + 4 + 4 = 12.
    const uint8_t expected[] = {2, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(0, std::memcmp(data.data() + data.size() - sizeof(expected), expected, sizeof(expected)))
        << "update mode, then apply-root-motion and blending with padding, then hierarchy and constant skipping with padding";

    Orlim::GameObject& other = CreateGameObject("Other", "Transform", "Animator", nullptr);
    // A second Animator still at its defaults, modes 0 and 0 with root motion off, so the values
    // 2, 1 and true found after the read must have come from the data.
    Animator& read = *other.QueryComponent<Animator>();
    StoredAnimator target{read};
    TypeTree tree;
    GenerateTree(stored, tree);
    ASSERT_TRUE(SafeRead(target, tree, data));
    EXPECT_EQ(2, read.GetUpdateMode());
    EXPECT_EQ(1, read.GetCullingMode());
    EXPECT_TRUE(read.GetApplyRootMotion());
    DestroyObjectHighLevel(&root, true);
    DestroyObjectHighLevel(&other, true);
}

TEST(AnimatorStoredForm, TheTypeTreeDeclaresItsFieldsWithTheirTypesAndMetaFlags)
{
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
    StoredAnimator stored{*root.QueryComponent<Animator>()};
    TypeTree tree;
    GenerateTree(stored, tree);
    EXPECT_EQ(3, tree.Root().GetNode()->m_Version);
    // After the behaviour's fields, each field as "name type flags", the framework's alignment flags left out.
    std::string fields;
    // Turns true at the first field of the Animator itself and stays true, which skips the fields
    // of the behaviour however many there are.
    bool own = false;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        own = own || std::strcmp(child.Name(), "m_Avatar") == 0;
        if (own)
            fields += Format("%s %s 0x%X\n", child.Name(), child.Type(), child.GetNode()->m_MetaFlag & ~0xC000u);
    }
    // One string for the whole list, so a field that is added, removed, reordered or given another
    // type shows up in a single comparison.
    EXPECT_EQ(fields,
              "m_Avatar PPtr<Avatar> 0x0\n"
              "m_Controller PPtr<RuntimeAnimatorController> 0x0\n"
              "m_CullingMode int 0x0\n"
              "m_UpdateMode int 0x0\n"
              "m_ApplyRootMotion bool 0x800000\n"
              "m_LinearVelocityBlending bool 0x800000\n"
              "m_HasTransformHierarchy bool 0x800000\n"
              "m_AllowConstantClipSamplingOptimization bool 0x0\n");
    DestroyObjectHighLevel(&root, true);
}

TEST(AnimatorStoredForm, VersionTwoTakesItsUpdateModeFromAnimatePhysicsAndIsNormalWithoutIt)
{
    struct Case { bool withField; bool animatePhysics; int storedMode; int expected; };
    // Before version 3 the update mode is the old flag's: without the flag it is 0, whatever mode was stored.
    const Case kCases[] = {{true, true, 0, 1}, {true, false, 2, 0}, {false, false, 2, 0}, {false, false, 1, 0}};
    for (const Case& c : kCases)
    {
        Orlim::GameObject& root = CreateGameObject("Root", "Transform", "Animator", nullptr);
        Animator& animator = *root.QueryComponent<Animator>();
        // Filled by position: the Animator, the stored mode, whether the flag is present, and the
        // flag's value. This is not the order of the members of Case, so take care when extending
        // either.
        StoredAnimatorVersion2 stored{animator, c.storedMode, c.withField, c.animatePhysics};
        TypeTree tree;
        GenerateTree(stored, tree);
        const Bytes data = WriteStream<false>(stored);
        // Reads back into the Animator that supplied the behaviour fields. Each case creates a new
        // object, so a mode left by an earlier case cannot decide the result.
        StoredAnimator target{animator};
        ASSERT_TRUE(SafeRead(target, tree, data));
        EXPECT_EQ(c.expected, animator.GetUpdateMode()) << c.withField << c.animatePhysics << c.storedMode;
        DestroyObjectHighLevel(&root, true);
    }
}

TEST(AnimatorBindingConstants, ConstantChannelsTheSceneAlreadyHoldsAreCutOff)
{
    struct Case { float armZ; bool bound; };
    // Brackets the tolerance of the comparison with the clip's constant z of 3. An exact match and
    // a difference of 0.000005 count as already held, while 0.00002 does not and the channel stays
    // bound.
    const Case kCases[] = {{3.0f, false}, {3.0f + 5e-6f, false}, {3.0f + 2e-5f, true}};
    for (const Case& c : kCases)
    {
        ClipOf clip({{"Hips", MoveX(0.0f, 1.0f)}, {"Arm", Still(Vector3f(1, 2, 3))}});
        AnimatedRoot scene(*clip.clip, {"Hips", "Arm"});
        scene.Child(1).SetLocalPosition(Vector3f(1, 2, c.armZ));
        // The constructor already bound while the arm stood at the origin, where the constant (1,
        // 2, 3) did not match. The comparison is made at bind time, so it has to run again after
        // the arm has been moved.
        scene.animator->Rebind();
        const AnimatorGenericBindingConstant* bindings = scene.animator->GetEvaluationDataSet().m_GenericBindings;
        ASSERT_NE(bindings, nullptr);
        const AnimationSetBindings& set = *scene.controller->GetAnimationSetBindings();
        // The controller's set is the same in all three cases: two channels, one of them moving.
        // Cutting off happens in the Animator's own bindings, so these counts do not depend on
        // armZ.
        ASSERT_EQ(1u, set.transformBindingNonConstantCount);
        ASSERT_EQ(2u, set.transformBindingCount);
        EXPECT_EQ(c.bound ? 2u : 1u, bindings->transformCurveCount) << c.armZ;
        EXPECT_EQ(!c.bound, bindings->constantClipSamplingUsable) << c.armZ;
        scene.Step(0.5f);
        EXPECT_NEAR(0.5f, scene.ChildX(0), 1e-4f);
        // A bound channel pulls 3.00002 back to 3, and a cut-off one leaves 3.000005 where it is.
        // The float comparison allows 4 units in the last place, about 0.000001 near 3, so it can
        // still tell these apart.
        EXPECT_FLOAT_EQ(c.bound ? 3.0f : c.armZ, scene.Child(1).GetLocalPosition().z) << "a bound constant channel writes its value";
    }
}

TEST(AnimatorBindingConstants, ADestroyedTransformEmptiesItsEntryAndLaterChannelsStillWrite)
{
    ClipOf clip({{"A", MoveX(0.0f, 1.0f)}, {"B", MoveX(0.0f, 2.0f)}});
    AnimatedRoot scene(*clip.clip, {"A", "B"});
    const AnimatorGenericBindingConstant* bindings = scene.animator->GetEvaluationDataSet().m_GenericBindings;
    ASSERT_EQ(2u, bindings->transformCurveCount);
    Transform& a = scene.Child(0);
    // Both references are taken before anything is destroyed. Once A is gone the child indices
    // shift, and Child(1) would no longer mean B.
    Transform& b = scene.Child(1);
    // The order of the channels is not assumed to be the order of the clip's curves, so the entry
    // that belongs to A is looked up by its target.
    int aChannel = bindings->transformCurves[0].targetObject == &a ? 0 : 1;
    DestroyObjectHighLevel(a.GetGameObjectPtr(), true);
    EXPECT_EQ(nullptr, bindings->transformCurves[aChannel].targetObject);
    EXPECT_EQ(1, bindings->transformCurves[aChannel].bindType) << "keeps its attribute, so later slots are counted right";
    scene.Step(0.5f);
    // B's curve reaches 2, so half time gives 1.0. If the emptied entry were skipped without
    // counting its values, B would be fed from the wrong slot and, reading A's curve, get 0.5.
    EXPECT_NEAR(1.0f, b.GetLocalPosition().x, 1e-4f);
}

TEST(AnimatorBindingConstants, TwoTransformsOfOnePathBindTheFirstInWalkOrderAndTheRootOnlyByRootWrites)
{
    ClipOf clip({{"", MoveX(5.0f, 6.0f)}, {"Arm", MoveX(0.0f, 1.0f)}});
    // Two children with the same name make two transforms with the same path. The clip has one
    // channel for that path, so one of them has to win.
    AnimatedRoot scene(*clip.clip, {"Arm", "Arm"});
    const AnimatorGenericBindingConstant* bindings = scene.animator->GetEvaluationDataSet().m_GenericBindings;
    ASSERT_NE(bindings, nullptr);
    EXPECT_NE(-1, bindings->rootPositionIndex);
    scene.Step(0.5f);
    EXPECT_NEAR(0.5f, scene.ChildX(0), 1e-4f);
    EXPECT_EQ(0.0f, scene.ChildX(1)) << "the second of the same path is not bound";
    // Without root motion applied the root's own channel is written at OnAnimatorMove time.
    EXPECT_NEAR(5.5f, scene.root->QueryComponent<Transform>()->GetLocalPosition().x, 1e-4f);
}

TEST(AnimatorManagerLists, RemovingTheFirstOfThreePutsTheThirdInItsPlace)
{
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot a(*clip.clip), b(*clip.clip), c(*clip.clip);
    const AnimatorManager& manager = *GetAnimatorManager();
    const size_t before = manager.GetNormalList().size();
    const int first = a.animator->GetNormalListIndex();
    // The three Animators were appended in order of construction, so a sits three from the end, b
    // after it and c last.
    ASSERT_EQ(before - 3, size_t(first));
    a.animator->RemoveFromManager();
    EXPECT_EQ(-1, a.animator->GetNormalListIndex());
    // Removal moves the last entry into the gap instead of shifting the rest. With indices n, n +
    // 1 and n + 2 for a, b and c, taking out a leaves c at n and b still at n + 1. The moved
    // Animator's stored index has to be updated too, or its own later removal would hit the wrong
    // entry.
    EXPECT_EQ(first, c.animator->GetNormalListIndex());
    EXPECT_EQ(c.animator, manager.GetNormalList()[size_t(first)]);
    EXPECT_EQ(first + 1, b.animator->GetNormalListIndex());

    // An Animator is in one list at a time. Physics mode takes it out of the normal list, and
    // unscaled time brings it back, since that mode is advanced along with the normal one.
    c.animator->SetUpdateMode(Animator::kUpdateModePhysics);
    EXPECT_EQ(-1, c.animator->GetNormalListIndex());
    EXPECT_NE(-1, c.animator->GetPhysicsListIndex());
    c.animator->SetUpdateMode(Animator::kUpdateModeUnscaledTime);
    EXPECT_EQ(-1, c.animator->GetPhysicsListIndex());
    EXPECT_NE(-1, c.animator->GetNormalListIndex());
    c.animator->SetEnabled(false);
    EXPECT_EQ(-1, c.animator->GetNormalListIndex()) << "a disabled Animator leaves its list";
}

TEST(AnimatorManagerLists, AFrameAdvancesTheNormalListWhenTimePassesOrTheWorldIsPausedInRealTime)
{
    struct Case { float delta, timeScale, unscaled; bool update; };
    // Either scaled time has passed, or the time scale is exactly 0 and real time has passed. The
    // third case is the telling one: at scale 0.5 a zero delta is not a pause, so nothing is
    // updated although 0.02 s of real time went by.
    const Case kCases[] = {{0.02f, 1.0f, 0.02f, true}, {0.0f, 0.0f, 0.02f, true}, {0.0f, 0.5f, 0.02f, false}, {0.0f, 0.0f, 0.0f, false}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.update, ShouldUpdateAnimator(c.delta, c.timeScale, c.unscaled)) << c.delta << " " << c.timeScale << " " << c.unscaled;
}

TEST(AnimationModule, NamesTransitionsAndFilesAndPublishesItsInterfaceOnlyWhileInitialised)
{
    struct Case { const char* source; const char* destination; const char* name; };
    // An empty source reads as "Entry" and an empty destination as "Exit", each decided on its
    // own, so two empty names give "Entry -> Exit".
    const Case kCases[] = {{"", "Run", "Entry -> Run"}, {"Idle", "Run", "Idle -> Run"}, {"", "", "Entry -> Exit"}, {"Run", "", "Run -> Exit"}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.name, BuildTransitionName(c.source, c.destination));
    EXPECT_EQ("Walk.anim", FileName("Assets\\Clips\\Walk.anim"));
    // Forward and backward slashes both separate folders, so the two spellings of one path give
    // the same file name.
    EXPECT_EQ(FileName("Assets/Clips/Walk.anim"), FileName("Assets\\Clips\\Walk.anim"));
    EXPECT_EQ("Walk", FileNameNoExt("Assets\\Clips\\Walk.anim"));
    TOSVector tos;
    // Stores the string under an id and returns that id, which finds it again. An id that was not
    // added, here the next number, yields an empty string and no failure.
    const uint32_t id = ProccessString(tos, "Base.Idle");
    EXPECT_EQ("Base.Idle", FindString(tos, id));
    EXPECT_EQ("", FindString(tos, id + 1));

    // Remembers whether the module was already running. The test shuts it down on purpose, and the
    // last lines start it again if other tests were relying on it.
    IAnimation* before = GetIAnimation();
    InitializeModule_Animation();
    ASSERT_NE(nullptr, GetIAnimation());
    CleanupModule_Animation();
    EXPECT_EQ(nullptr, GetIAnimation());
    CleanupModule_Animation();
    EXPECT_EQ(nullptr, GetIAnimation()) << "a second clean-up finds nothing to free";
    if (before != nullptr)
        InitializeModule_Animation();
}

TEST(AnimatorPipeline, ManyAnimatorsGiveTheSameValuesOnTheCallingThreadAndOnTheWorkers)
{
    CreateJobSystem();
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}, {"Leg", MoveX(3.0f, -1.0f)}});
    const int kCount = 200;
    std::vector<std::vector<float> > results;
    for (bool callingThread : {true, false})
    {
        // A static switch that affects all Animators, not just this batch. It is set back to false
        // after the loop so that later tests use the workers again.
        Animator::SetStepJobsOnCallingThread(callingThread);
        std::vector<AnimatedRoot*> scenes;
        std::vector<Animator*> batch;
        for (int i = 0; i < kCount; ++i)
        {
            scenes.push_back(new AnimatedRoot(*clip.clip, {"Arm", "Leg"}));
            // Speeds run from 0.5 to 0.699, so each Animator has a pose of its own and a mix-up
            // between jobs changes the recorded values. Equal speeds would hide it.
            scenes.back()->animator->SetPlaybackSpeed(0.5f + 0.001f * float(i));
            batch.push_back(scenes.back()->animator);
        }
        std::vector<float> values;
        for (int frame = 0; frame < 5; ++frame)
        {
            Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, true, false, 0.1f);
            Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, false, true, 0.1f);
            // Two values for each scene in each frame, in a fixed order: 200 * 2 * 5 = 2000
            // numbers per run, and the same index means the same transform in both runs.
            for (AnimatedRoot* scene : scenes)
                values.push_back(scene->ChildX(0)), values.push_back(scene->ChildX(1));
        }
        results.push_back(values);
        // The roots were made with new and are deleted here, while the clip they play is still
        // alive.
        for (AnimatedRoot* scene : scenes)
            delete scene;
    }
    Animator::SetStepJobsOnCallingThread(false);
    ASSERT_EQ(results[0].size(), results[1].size());
    // Exact equality on purpose: the evaluation is the same arithmetic on either thread, so even a
    // difference in the last bit would mean that the scheduling influenced a result.
    EXPECT_EQ(results[0], results[1]);
    // The last frame's 400 values start at index 2000 - 400 = 1600, and the first of them is the
    // arm of Animator 0: 0.5 s at speed 0.5 gives x = 0.25.
    EXPECT_NEAR(0.5f * 0.5f, results[0][results[0].size() - 2 * kCount], 1e-4f) << "the first Animator after 0.5 s at half speed";
}

namespace
{
    // An Animator on "Outer" whose clip moves "Inner/Arm", and one on "Inner" whose clip moves "Arm":
    // both bind the one arm.
    struct NestedAnimators
    {
        Orlim::GameObject* outer = &CreateGameObject("Outer", "Transform", "Animator", nullptr);
        Orlim::GameObject* inner = &CreateGameObject("Inner", "Transform", "Animator", nullptr);
        Transform* arm = CreateGameObject("Arm", "Transform", nullptr).QueryComponent<Transform>();
        AnimatorController* outerController = NewAsset<AnimatorController>();
        AnimatorController* innerController = NewAsset<AnimatorController>();

        NestedAnimators(AnimationClip& outerClip, AnimationClip& innerClip)
        {
            // The parenting has to be finished before the controllers are set at the end of the
            // constructor. Binding looks up "Inner/Arm" from the outer object and "Arm" from the
            // inner one, and either path would find nothing in a half-built hierarchy.
            inner->QueryComponent<Transform>()->SetParent(outer->QueryComponent<Transform>());
            arm->SetParent(inner->QueryComponent<Transform>());
            AnimatorControllerShape shape;
            shape.singleState = true;
            AnimatorControllerWriter::BuildController(*outerController, {PPtr<AnimationClip>(&outerClip)}, shape);
            AnimatorControllerWriter::BuildController(*innerController, {PPtr<AnimationClip>(&innerClip)}, shape);
            outerController->AwakeFromLoad(kDefaultAwakeFromLoad);
            innerController->AwakeFromLoad(kDefaultAwakeFromLoad);
            Outer().SetController(outerController);
            Inner().SetController(innerController);
        }
        ~NestedAnimators()
        {
            // Destroying the outer object takes the inner one and the arm with it, so neither is
            // destroyed separately. The controllers go last, when no Animator plays them any more.
            DestroyObjectHighLevel(outer, true);
            DestroySingleObject(outerController);
            DestroySingleObject(innerController);
        }
        Animator& Outer() const { return *outer->QueryComponent<Animator>(); }
        Animator& Inner() const { return *inner->QueryComponent<Animator>(); }
    };
}

TEST(AnimatorPipeline, NestedAnimatorsBindingOneTransformLeaveTheInnerOnesValueOnEveryThreadAndInAnyListOrder)
{
    // Many nested pairs on every worker, the inner Animators listed first or last: every frame
    // the arm holds the inner clip's value, as the write jobs one after another give, and no two
    // jobs store into one transform at once (the thread checker build sees a race as a failure).
    CreateJobSystem();
    ClipOf outerClip({{"Inner/Arm", MoveX(0.0f, 1.0f)}});
    // Ten units above the outer clip, so a wrong winner is unmistakable: after frame 3 the arm
    // should be at 10.3, and the outer clip's value would be 0.3.
    ClipOf innerClip({{"Arm", MoveX(10.0f, 11.0f)}});
    const int kPairs = 150;
    for (bool callingThread : {true, false})
        for (bool innerFirst : {true, false})
        {
            Animator::SetStepJobsOnCallingThread(callingThread);
            std::vector<std::unique_ptr<NestedAnimators> > pairs;
            std::vector<Animator*> batch;
            for (int i = 0; i < kPairs; ++i)
                pairs.push_back(std::make_unique<NestedAnimators>(*outerClip.clip, *innerClip.clip));
            // Lists all 150 Animators of one kind and then all 150 of the other. With innerFirst
            // true, pass 0 adds the inner ones and pass 1 the outer ones; with false it is the
            // other way round. The two that share an arm therefore sit 150 places apart.
            for (int pass = 0; pass < 2; ++pass)
                for (auto& pair : pairs)
                    batch.push_back((pass == 0) == innerFirst ? &pair->Inner() : &pair->Outer());
            // Mismatches are counted and checked once per combination. One broken rule could
            // otherwise print up to 8 * 150 = 1200 failures for each of the four runs.
            int wrong = 0;
            for (int frame = 1; frame <= 8; ++frame)
            {
                Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, true, false, 0.1f);
                Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, false, true, 0.1f);
                for (auto& pair : pairs)
                    wrong += std::fabs(pair->arm->GetLocalPosition().x - (10.0f + 0.1f * float(frame))) > 1e-4f ? 1 : 0;
            }
            EXPECT_EQ(0, wrong) << (callingThread ? "on the calling thread" : "on the workers") << (innerFirst ? ", inner listed first" : ", outer listed first");
        }
    Animator::SetStepJobsOnCallingThread(false);
}

TEST(AnimatorPipeline, AScriptThatHandlesOnAnimatorMoveReplacesTheBuiltInRootWriteAndSetsTheAvatarPosition)
{
    ClipOf clip({{"", MoveX(5.0f, 6.0f)}, {"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot plain(*clip.clip), scripted(*clip.clip), unbound(*clip.clip);
    plain.Step(0.5f);
    EXPECT_NEAR(5.5f, plain.root->QueryComponent<Transform>()->GetLocalPosition().x, 1e-4f) << "no script: the root's own curve is written";

    // The Animation component is what receives the move message, so adding it makes these two
    // roots handle OnAnimatorMove. The plain root has none and gets the built-in write.
    AddComponent(*scripted.root, "Animation");
    AddComponent(*unbound.root, "Animation");
    gAnimatorMoveScript = AnimatorMoveScript();
    gAnimatorMoveScript.unbind = unbound.animator;
    // The order matters: the scripted Animator comes first, so its callback takes the controller
    // from the second one before that one's turn.
    Animator* batch[] = {scripted.animator, unbound.animator};
    // The callbacks run inside this first call, before anything is written to the children, so
    // their effects can be checked ahead of the write call further down.
    Animator::UpdateAvatars(batch, 2, 0.5f, true, false, 0.5f);
    EXPECT_EQ(1, gAnimatorMoveScript.calls) << "the first callback took the second Animator's controller away: it is skipped";
    EXPECT_FALSE(unbound.animator->IsInitialize());
    EXPECT_NEAR(7.0f, scripted.root->QueryComponent<Transform>()->GetPosition().x, 1e-5f) << "the script placed the root; the curve did not";
    EXPECT_NEAR(7.0f, scripted.animator->GetAvatarPosition().x, 1e-5f) << "what the script set is the avatar's position now";
    Animator::UpdateAvatars(batch, 2, 0.5f, false, true, 0.5f);
    EXPECT_NEAR(0.5f, scripted.ChildX(0), 1e-4f) << "the rest of the pose is still written";
    EXPECT_EQ(0.0f, unbound.ChildX(0)) << "an Animator that lost its controller writes nothing";
    // Clears the pointer to the second Animator, which is destroyed when this test ends, so the
    // global does not keep the address of a dead object.
    gAnimatorMoveScript = AnimatorMoveScript();
}

TEST(ClipSampling, WithoutAnAnimatorTheCurvesAreWrittenAndANearZeroRotationIsTheIdentity)
{
    ClipOf clip({{"Arm", MoveX(0.0f, 2.0f)}}, true);
    AnimationCurveQuat nearZero;
    // A quaternion of almost no length cannot be normalised to a meaningful rotation. Both keys
    // hold the same value, so each sampled time meets this case.
    nearZero.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1e-6f)));
    nearZero.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1e-6f)));
    AnimationClip::QuaternionCurve rotation;
    rotation.path = "Arm";
    rotation.curve = nearZero;
    // The helper clip has position curves only, so the rotation curve is appended to the clip's
    // list directly.
    clip.clip->GetRotationCurves().push_back(rotation);
    Orlim::GameObject& root = CreateGameObject("Root", "Transform", nullptr);
    Orlim::GameObject& arm = CreateGameObject("Arm", "Transform", nullptr);
    arm.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
    // A quarter turn about y as the starting rotation, so the identity found afterwards must have
    // been written and was not simply left in place.
    arm.QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    SampleAnimation(root, *clip.clip, 1.25f, 2);
    // The curve rises by 2 per second, so 0.25 s gives 0.5. Holding the last key at 1.25 s would
    // have given 2.
    EXPECT_NEAR(0.5f, arm.QueryComponent<Transform>()->GetLocalPosition().x, 1e-4f) << "looped to 0.25 s";
    const Quaternionf q = arm.QueryComponent<Transform>()->GetLocalRotation();
    EXPECT_EQ(1.0f, q.w);
    EXPECT_EQ(0.0f, q.y);
    DestroyObjectHighLevel(&root, true);
}

TEST(ClipSampling, AnAnimatorThatSamplesTakesTheClipWithTheUnwrappedTime)
{
    ClipOf played({{"Arm", MoveX(0.0f, 1.0f)}});
    ClipOf sampled({{"Arm", MoveX(10.0f, 20.0f)}});
    AnimatedRoot scene(*played.clip);
    // The root has an Animator, so the clip goes through it, and a generic clip is accepted there.
    // The result is 10 + 0.25 * 10 = 12.5, while the controller's own clip would give 0.25.
    SampleAnimation(*scene.root, *sampled.clip, 0.25f, 2);
    EXPECT_NEAR(12.5f, scene.ChildX(0), 1e-3f);
}

namespace
{
    ::testing::AssertionResult BuildHumanoidAvatar(HumanoidHierarchy& hero, TestAvatar& avatar)
    {
        AvatarBuilder::Options options;
        options.avatarType = AvatarBuilder::kHumanoid;
        options.useSkeletonFilter = true;
        const std::string error = AvatarBuilder::BuildAvatar(*avatar.avatar, *hero.root, hero.description, options);
        if (!error.empty())
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    // An Animator on the root with the avatar, playing a one-state controller over the clip.
    Animator* AddAnimatorPlaying(Orlim::GameObject& root, Avatar* avatar, AnimatorController& controller, AnimationClip& clip)
    {
        AnimatorControllerShape shape;
        shape.singleState = true;
        AnimatorControllerWriter::BuildController(controller, {PPtr<AnimationClip>(&clip)}, shape);
        controller.AwakeFromLoad(kDefaultAwakeFromLoad);
        Animator* animator = static_cast<Animator*>(AddComponent(root, "Animator"));
        if (animator == nullptr)
            return nullptr;
        animator->SetAvatar(avatar);
        animator->SetController(&controller);
        return animator;
    }
}

TEST(AnimatorBindingConstants, AHumanoidsBonesAreNeverBoundAsGenericChannelsWhileOtherTransformsAre)
{
    CreateJobSystem();
    HumanoidHierarchy hero("Hero", false);
    TestAvatar avatar;
    ASSERT_TRUE(BuildHumanoidAvatar(hero, avatar));
    Orlim::GameObject& prop = CreateGameObject("Prop", "Transform", nullptr);
    prop.QueryComponent<Transform>()->SetParent(hero.root->QueryComponent<Transform>());
    const std::string legPath = "B_Hips/B_LeftUpperLeg";
    // The leg's curve would carry the bone to about 100, far from any place on the model, so a
    // coarse limit of 10 is enough later to prove that it was not applied.
    ClipOf clip({{legPath.c_str(), MoveX(100.0f, 101.0f)}, {"Prop", MoveX(0.0f, 1.0f)}});
    AnimatorController* controller = NewAsset<AnimatorController>();
    Animator* animator = AddAnimatorPlaying(*hero.root, avatar.avatar, *controller, *clip.clip);
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialize());
    ASSERT_TRUE(animator->IsHuman());
    const AnimatorGenericBindingConstant& bindings = *animator->GetEvaluationDataSet().m_GenericBindings;
    ASSERT_EQ(2u, bindings.transformCurveCount) << "both channels keep their slots";
    Transform* leg = FindRelativeTransformWithPath(*hero.root->QueryComponent<Transform>(), legPath.c_str());
    ASSERT_NE(leg, nullptr);
    // Looks through all the entries because the order of the channels is not assumed. The leg's
    // entry exists but must not point at the leg.
    for (size_t i = 0; i < bindings.transformCurveCount; ++i)
        EXPECT_NE(leg, bindings.transformCurves[i].targetObject) << "the humanoid writes that bone";
    EXPECT_NE(0u, animator->GetEvaluationDataSet().m_AvatarBindings->skeletonBindingsCount);

    Animator* batch[] = {animator};
    for (int frame = 0; frame < 2; ++frame)
    {
        Animator::UpdateAvatars(batch, 1, 0.25f, true, false, 0.25f);
        Animator::UpdateAvatars(batch, 1, 0.25f, false, true, 0.25f);
    }
    EXPECT_NEAR(0.5f, prop.QueryComponent<Transform>()->GetLocalPosition().x, 1e-4f);
    EXPECT_LT(std::fabs(leg->GetLocalPosition().x), 10.0f) << "the generic curve never moved the bone";

    // Sampling one clip on the humanoid poses the human from the clip (here its rest pose), the prop from its curve.
    const Vector3f rest = leg->GetLocalPosition();
    // Pushes the bone well away first. Without this the later check would also pass if sampling
    // had left the bone alone.
    leg->SetLocalPosition(Vector3f(50.0f, 0.0f, 0.0f));
    ASSERT_TRUE(animator->Sample(*clip.clip, 0.25f));
    EXPECT_NEAR(0.25f, prop.QueryComponent<Transform>()->GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(rest.x, leg->GetLocalPosition().x, 1e-3f) << "the human write put the bone back";
    // The whole model is destroyed here so that the Animator is gone before its controller and its
    // avatar. The pointer is cleared afterwards because hero is still in scope and the object is
    // not.
    DestroyObjectHighLevel(hero.root, true);
    hero.root = nullptr;
    DestroySingleObject(controller);
}

TEST(ClipSampling, AClipWithoutItsMuscleDataStandsAHumanoidAtRestAndLeavesAGenericRigAlone)
{
    CreateJobSystem();
    HumanoidHierarchy hero("Hero", false);
    TestAvatar avatar;
    ASSERT_TRUE(BuildHumanoidAvatar(hero, avatar));
    ClipOf played({{"B_Hips", MoveX(0.0f, 1.0f)}});
    AnimatorController* controller = NewAsset<AnimatorController>();
    Animator* animator = AddAnimatorPlaying(*hero.root, avatar.avatar, *controller, *played.clip);
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsHuman());
    Transform* leg = FindRelativeTransformWithPath(*hero.root->QueryComponent<Transform>(), "B_Hips/B_LeftUpperLeg");
    ASSERT_NE(leg, nullptr);
    const Vector3f rest = leg->GetLocalPosition();

    // Curves but no muscle data: nothing of the clip plays, the human is posed at rest.
    AnimationClip* unbuilt = NewAsset<AnimationClip>();
    unbuilt->SetName("Unbuilt");
    unbuilt->AddPositionCurve(MoveX(100.0f, 101.0f), "B_Hips/B_LeftUpperLeg");
    unbuilt->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Makes sure the clip really has no runtime data: AwakeFromLoad alone does not build it, that
    // takes the BuildMuscleClip call left out here.
    ASSERT_EQ(nullptr, unbuilt->GetRuntimeAsset());
    leg->SetLocalPosition(Vector3f(50.0f, 0.0f, 0.0f));
    // The result is false although the bones were written: the return value says whether the clip
    // was played, not whether the pose changed.
    EXPECT_FALSE(animator->Sample(*unbuilt, 0.5f));
    EXPECT_NEAR(rest.x, leg->GetLocalPosition().x, 1e-3f) << "the rest pose put the bone back";
    EXPECT_NEAR(rest.y, leg->GetLocalPosition().y, 1e-3f);
    DestroyObjectHighLevel(hero.root, true);
    hero.root = nullptr;

    // A generic rig has no rest pose to take: the same call moves nothing.
    ClipOf generic({{"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot scene(*generic.clip);
    // A position that neither the played clip nor the rest place would give, so any write to the
    // arm would be noticed.
    scene.Child(0).SetLocalPosition(Vector3f(7.0f, 0.0f, 0.0f));
    EXPECT_FALSE(scene.animator->Sample(*unbuilt, 0.5f));
    EXPECT_EQ(7.0f, scene.ChildX(0));
    EXPECT_TRUE(scene.animator->IsInitialize()) << "its own evaluation is untouched";
    DestroySingleObject(unbuilt);
    DestroySingleObject(controller);
}

TEST(AnimatorBindingConstants, AFlattenedHierarchyWritesItsExposedTransformsFromTheSkeletonPose)
{
    CreateJobSystem();
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}, {"Hidden", MoveX(0.0f, 3.0f)}});
    AnimatedRoot scene(*clip.clip, {"Arm", "Hidden"});
    TestAvatar avatar;
    // Built while both children exist, so "Hidden" becomes a node of the skeleton. It is destroyed
    // after that, because the avatar could not describe a transform that was already gone.
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, *scene.root, HumanDescription(), AvatarBuilder::Options()));
    // Flattened: the skeleton lives in the avatar's pose; only "Arm" stays as a transform.
    DestroyObjectHighLevel(scene.Child(1).GetGameObjectPtr(), true);
    scene.animator->SetHasTransformHierarchy(false);
    scene.animator->SetAvatar(avatar.avatar);
    ASSERT_TRUE(scene.animator->IsInitialize());
    const AvatarBindingConstant& exposed = *scene.animator->GetEvaluationDataSet().m_AvatarBindings;
    // The skeleton still has a node for "Hidden", but an entry is made just for nodes whose
    // transform is present, which leaves "Arm".
    ASSERT_EQ(1u, exposed.exposedTransformCount);
    EXPECT_EQ(&scene.Child(0), exposed.exposedTransforms[0].transform);
    EXPECT_EQ(0u, scene.animator->GetEvaluationDataSet().m_GenericBindings->transformCurveCount) << "no transform channel is bound directly";
    scene.Step(0.5f);
    EXPECT_NEAR(0.5f, scene.ChildX(0), 1e-4f) << "placed from the global pose of its node";
    {
        kinetra::skeleton::SkeletonPose* temporary = nullptr;
        // When the step has produced a pose, that pose is returned and the out parameter stays
        // null. When there is none, a default pose is allocated and handed out through the
        // parameter. Passing the parameter to the free function in both cases spares the caller
        // the distinction.
        EXPECT_NE(nullptr, scene.animator->GetGlobalSpaceSkeletonPose(temporary)) << "the pose of this step";
        EXPECT_EQ(nullptr, temporary);
        Animator::FreeGlobalSpaceSkeletonPose(temporary);
    }
    // The avatar was declared after the scene and is destroyed before it, so the Animator has to
    // let go of it here.
    scene.animator->SetAvatar(nullptr);
}

TEST(AnimatorComponent, AControllerAndAnAvatarWhosePathsMatchNothingBindNothingAndPlayQuietly)
{
    ClipOf clip({{"Nowhere/Arm", MoveX(0.0f, 1.0f)}});
    // A second hierarchy with other names, used as the source of an avatar whose skeleton paths do
    // not occur in the scene under test.
    AnimatedRoot elsewhere(*clip.clip, {"Other"});
    TestAvatar avatar;
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, *elsewhere.root, HumanDescription(), AvatarBuilder::Options()));
    // Capturing starts once this setup is done, so messages from building the avatar are not
    // counted against the scene below.
    TestLogCapture log;
    AnimatedRoot scene(*clip.clip, {"Arm"});
    scene.animator->SetAvatar(avatar.avatar);
    ASSERT_TRUE(scene.animator->IsInitialize());
    const AnimatorGenericBindingConstant& bindings = *scene.animator->GetEvaluationDataSet().m_GenericBindings;
    for (size_t i = 0; i < bindings.transformCurveCount; ++i)
        EXPECT_EQ(nullptr, bindings.transformCurves[i].targetObject);
    scene.Step(0.5f);
    scene.Step(0.5f);
    EXPECT_EQ(0.0f, scene.ChildX(0));
    // The streamed part is evaluated on failure alone, when the list has at least one entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST(AnimatorPipeline, UnscaledTimeMovesAPausedWorldAndCullingEverythingNeverWritesAnInvisibleAnimator)
{
    // Switches the world to playing and puts the old state back in its destructor, which also runs
    // when an ASSERT leaves the test early.
    struct PlayingWorld
    {
        bool saved = IsWorldPlaying();
        PlayingWorld() { SetIsWorldPlaying(true); }
        ~PlayingWorld() { SetIsWorldPlaying(saved); }
    } playing;
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot scaled(*clip.clip), unscaled(*clip.clip), culled(*clip.clip);
    unscaled.animator->SetUpdateMode(Animator::kUpdateModeUnscaledTime);
    culled.animator->SetCullingMode(Animator::kCullingAll);
    culled.animator->InitializeVisibilityCulling();
    EXPECT_FALSE(culled.animator->IsVisible()) << "no renderer below it";
    Animator* batch[] = {scaled.animator, unscaled.animator, culled.animator};
    for (int frame = 0; frame < 2; ++frame)
    {
        // Time scale 0: no scaled time passes, real time does.
        Animator::UpdateAvatars(batch, 3, 0.0f, true, false, 0.25f);
        // The scaled delta is 0 and the real one 0.25 in both calls. After two frames the unscaled
        // Animator is at 0.5 s and the scaled one still at 0.
        Animator::UpdateAvatars(batch, 3, 0.0f, false, true, 0.25f);
    }
    EXPECT_EQ(0.0f, scaled.ChildX(0));
    EXPECT_NEAR(0.5f, unscaled.ChildX(0), 1e-4f);
    EXPECT_EQ(0.0f, culled.ChildX(0)) << "never written while invisible";
}

namespace
{
    // A flattened Animator over "Arm" and "Leg" with a generic avatar of that hierarchy.
    struct FlattenedRoot
    {
        ClipOf clip{{"Arm", MoveX(0.0f, 1.0f)}};
        AnimatedRoot scene{*clip.clip, {"Arm", "Leg"}};
        TestAvatar avatar;
        FlattenedRoot()
        {
            AvatarBuilder::BuildAvatar(*avatar.avatar, *scene.root, HumanDescription(), AvatarBuilder::Options());
            scene.animator->SetAvatar(avatar.avatar);
            scene.animator->SetHasTransformHierarchy(false);
            // Binds right away in the flattened mode, so a test can look at the bindings or ask
            // for a pose before the first update. No step has run yet at that point.
            scene.animator->Rebind();
        }
        ~FlattenedRoot() { scene.animator->SetAvatar(nullptr); }
    };

    // Shared by all the jobs of one test: the Animator is read by each of them, and the counter is
    // atomic because they add to it at the same time.
    struct PoseWork
    {
        Animator* animator;
        std::atomic<int> poses{0};
    };

    // Each call does 20 rounds of asking for a pose, freeing it and logging. A round counts when
    // the pose came as a temporary, meaning that it was allocated for this caller. The job index
    // is not needed, since all jobs do the same work.
    void TakeTemporaryPosesAndLog(void* userData, unsigned)
    {
        PoseWork& work = *static_cast<PoseWork*>(userData);
        for (int i = 0; i < 20; ++i)
        {
            kinetra::skeleton::SkeletonPose* temporary = nullptr;
            if (work.animator->GetGlobalSpaceSkeletonPose(temporary) != nullptr && temporary != nullptr)
                work.poses.fetch_add(1);
            Animator::FreeGlobalSpaceSkeletonPose(temporary);
            ErrorString("no animated pose. thread failure.");
        }
    }
}

TEST(AnimationModule, PathHashesMapToAvatarNodesOnlyForAFlattenedHierarchyAndAMismatchIsNamedOnce)
{
    ExpectLogged provoked1(LogType_Error, "The input bones do not match the skeleton of the Avatar().");
    FlattenedRoot flattened;
    Animator& animator = *flattened.scene.animator;
    KinetraAnimation module;
    // The third name is missing from the skeleton, with a valid one after it, so the test can tell
    // stopping at the first mismatch from skipping over it.
    const uint32_t hashes[] = {kinetra::ComputeCRC32("Leg"), kinetra::ComputeCRC32("Arm"), kinetra::ComputeCRC32("Nope"), kinetra::ComputeCRC32("Arm")};
    // Filled with 7, a value the small skeleton does not use as an index, so an entry that still
    // holds 7 was not written.
    uint16_t indices[4] = {7, 7, 7, 7};
    TestLogCapture log;
    // A count of zero succeeds and logs nothing, even though no index is produced.
    EXPECT_TRUE(module.PathHashesToIndices(animator, hashes, 0, indices));
    ASSERT_TRUE(module.PathHashesToIndices(animator, hashes, 2, indices));
    const kinetra::skeleton::Skeleton* skeleton = flattened.avatar.avatar->GetAsset()->m_AvatarSkeleton.Get();
    EXPECT_EQ(kinetra::skeleton::SkeletonFindNode(skeleton, hashes[0]), int32_t(indices[0]));
    EXPECT_EQ(kinetra::skeleton::SkeletonFindNode(skeleton, hashes[1]), int32_t(indices[1]));
    EXPECT_FALSE(module.PathHashesToIndices(animator, hashes, 4, indices));
    EXPECT_EQ(7, indices[3]) << "nothing after the first mismatch";
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ(0u, log.Messages()[0].find("The input bones do not match the skeleton of the Avatar("));
    EXPECT_EQ(&animator.GetPoseFence(), module.GetReadWriteGlobalSpaceSkeletonPoseFence(animator));

    // The same two hashes that mapped a moment ago now fail, because an Animator that drives real
    // transforms has no use for avatar nodes. The log still holds the one message from the earlier
    // mismatch.
    animator.SetHasTransformHierarchy(true);
    EXPECT_FALSE(module.PathHashesToIndices(animator, hashes, 2, indices)) << "an Animator with its transforms maps nothing";
    EXPECT_EQ(1u, log.Messages().size()) << "and says nothing";
}

TEST(AnimatorPipeline, WorkersTakeTemporaryDefaultPosesAndLogSideBySide)
{
    ExpectLogged provoked1(LogType_Error, "no animated pose. thread failure.");
    CreateJobSystem();
    FlattenedRoot flattened;
    ASSERT_TRUE(flattened.scene.animator->IsInitialize());
    PoseWork work;
    work.animator = flattened.scene.animator;
    TestLogCapture log;
    // Sixteen entries that all point to the same work, so up to sixteen threads allocate poses,
    // free them and log at the same time.
    std::vector<Job> jobs(16, Job{&TakeTemporaryPosesAndLog, &work});
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs.data(), unsigned(jobs.size()), kJobPriorityHigh);
    // Waiting here is required before the counter is read, and also because work is a local that
    // the jobs still use.
    CompleteFenceInternal(fence);
    // The Animator is bound but has not been stepped, so each request takes the allocating path:
    // 16 jobs with 20 rounds each give 320.
    EXPECT_EQ(16 * 20, work.poses.load()) << "no pose this step: each call made the default pose at the avatar position";
    EXPECT_EQ(size_t(16 * 20), log.Messages().size());
}

TEST(AnimatorPipeline, WriteJobsOnlyMarkTransformsAndTheNotificationsFollowOnTheMainThread)
{
    CreateJobSystem();
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    std::vector<AnimatedRoot*> scenes;
    std::vector<Animator*> batch;
    for (int i = 0; i < 64; ++i)
    {
        scenes.push_back(new AnimatedRoot(*clip.clip));
        // Makes the arm itself a listener for transform changes. The component goes on the child
        // and not on the root, since it is the child that the clip moves.
        AddComponent(scenes.back()->Child(0).GetGameObject(), "Animation");
        batch.push_back(scenes.back()->animator);
    }
    // Reset after the scenes are built, because creating and parenting transforms may already have
    // raised notifications that do not belong to the update.
    gTransformChanges.mainThread = std::this_thread::get_id();
    gTransformChanges.heard = 0;
    gTransformChanges.offMainThread = 0;
    Animator::UpdateAvatars(batch.data(), batch.size(), 0.25f, true, false, 0.25f);
    Animator::UpdateAvatars(batch.data(), batch.size(), 0.25f, false, true, 0.25f);
    EXPECT_EQ(64, gTransformChanges.heard.load()) << "each moved Arm told once";
    EXPECT_EQ(0, gTransformChanges.offMainThread.load());
    for (AnimatedRoot* scene : scenes)
    {
        EXPECT_NEAR(0.25f, scene->ChildX(0), 1e-4f);
        // The mask is what a write job leaves behind for the main thread. Zero here means that the
        // change was passed on and will not be announced again in the next frame.
        EXPECT_EQ(0, scene->Child(0).GetPendingChangeMask()) << "nothing left pending after the notification";
        delete scene;
    }
}

namespace
{
    // A skin-matrix record as a renderer makes it, over the given skeleton nodes.
    CalculateSkinMatricesTask* NewSkinTask(Animator& animator, const uint16_t* nodes, int count, int rootNode, SharedMeshData* shared, Matrix4x4f* out)
    {
        // Raw aligned memory on which no constructor runs, so a field holds garbage until it is
        // assigned. A new field in the task has to be filled in below as well.
        CalculateSkinMatricesTask* task =
            static_cast<CalculateSkinMatricesTask*>(ORLIM_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask), 16));
        task->animator = &animator;
        task->boneIndices = nodes;
        task->rootIndex = rootNode;
        task->boneCount = count;
        task->sharedMeshData = shared;
        task->outMatrices = out;
        return task;
    }

    // Finds the node by the hash of its path and narrows the signed result to 16 bits. A lookup
    // result of -1 would become 65535, so pass paths that the avatar is known to contain.
    uint16_t SkinNode(const Avatar& avatar, const char* path)
    {
        return uint16_t(kinetra::skeleton::SkeletonFindNode(avatar.GetAsset()->m_AvatarSkeleton.Get(), kinetra::ComputeCRC32(path)));
    }

    // Compares element by element with an absolute tolerance of 0.0001, which suits the small
    // values used here. The label and index in the message show which matrix and which element
    // differ.
    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], 1e-4f) << what << " element " << i;
    }
}

TEST(AnimatorSkinMatrices, WithoutMeshDataTheOutputsAreTheBonesWorldMatricesWithItTheRootRelativeSkinningMatrices)
{
    FlattenedRoot flattened;
    Transform& root = *flattened.scene.root->QueryComponent<Transform>();
    // Offset, quarter turn and a scale of 2 together, so a matrix that leaves out one of them, or
    // applies them in the wrong order, differs from the transform's own.
    root.SetPosition(Vector3f(2, 0, 0));
    root.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f));
    root.SetLocalScale(Vector3f(2, 2, 2));
    // Rebinding after moving the root lets the Animator take up the new placement, and the step
    // after it produces the pose that the skin job reads.
    flattened.scene.animator->Rebind();
    flattened.scene.Step(0.5f);
    Transform& arm = flattened.scene.Child(0);
    Transform& leg = flattened.scene.Child(1);
    const Avatar& avatar = *flattened.avatar.avatar;
    const uint16_t nodes[2] = {SkinNode(avatar, "Arm"), SkinNode(avatar, "Leg")};

    TestLogCapture log;
    Matrix4x4f world[2];
    // Called directly on this thread and not scheduled, so the output can be read on the next line
    // without a fence.
    DoCalculateAnimatorSkinMatrices(NewSkinTask(*flattened.scene.animator, nodes, 2, 0, nullptr, world), 0);
    ExpectMatrixNear(arm.GetLocalToWorldMatrix(), world[0], "Arm, moved half way by the clip");
    ExpectMatrixNear(leg.GetLocalToWorldMatrix(), world[1], "Leg");
    // The squared length of the first column is the square of the x scale, whatever the rotation:
    // 2 * 2 = 4.
    EXPECT_NEAR(4.0f, world[0].Get(0, 0) * world[0].Get(0, 0) + world[0].Get(1, 0) * world[0].Get(1, 0) + world[0].Get(2, 0) * world[0].Get(2, 0), 1e-3f)
        << "the root's scale is in the bones' matrices";

    // With mesh data: the root (here the Leg's node) without its scale, inverted, times
    // each bone times its bind pose; the job releases its reference.
    SharedMeshData* shared = ORLIM_NEW(SharedMeshData, kMemVertexData)();
    shared->m_Skinning.m_BindPose.resize_uninitialized(2);
    shared->m_Skinning.m_BindPose[0].SetTranslate(Vector3f(-1, 0, 0));
    shared->m_Skinning.m_BindPose[1].SetTranslate(Vector3f(0, -3, 0));
    // The count goes from 1 to 2: one reference for the job, which gives it back, and one for the
    // test, which still reads the bind poses below and releases its own at the end.
    shared->AddRef();
    Matrix4x4f skin[2];
    DoCalculateAnimatorSkinMatrices(NewSkinTask(*flattened.scene.animator, nodes, 2, nodes[1], shared, skin), 0);
    EXPECT_EQ(1, shared->GetRefCount()) << "the job dropped the reference it was given";
    // Must be the inverse without scale. With the full inverse the root's factor of 2 would cancel
    // out, and the expected matrices would be half as large.
    const Matrix4x4f legInverse = leg.GetWorldToLocalMatrixNoScale();
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f boneTimesBind, expected;
        const Matrix4x4f bone = (i == 0 ? arm : leg).GetLocalToWorldMatrix();
        // Matrices act on a vertex from the right: first the bind pose takes it into the bone's
        // space, then the bone into the world, then the inverse brings it into the root bone's
        // space.
        MultiplyMatrices4x4REF(&bone, &shared->m_Skinning.m_BindPose[size_t(i)], &boneTimesBind);
        MultiplyMatrices4x4REF(&legInverse, &boneTimesBind, &expected);
        ExpectMatrixNear(expected, skin[i], i == 0 ? "Arm skinning matrix" : "Leg skinning matrix");
    }
    shared->Release();
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

TEST(AnimatorSkinMatrices, APoseNotProducedThisStepIsTheDefaultPoseAtTheAvatarPositionAndNoPoseGivesIdentities)
{
    ExpectLogged provoked1(LogType_Error, "no animated pose. thread failure.");
    FlattenedRoot flattened;
    // Moved before the avatar is built, so 0.3 becomes part of the skeleton's default pose. Moving
    // the arm afterwards would not change what the job falls back to.
    flattened.scene.Child(0).SetLocalPosition(Vector3f(0.3f, 0, 0));
    TestAvatar rebuilt;
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*rebuilt.avatar, *flattened.scene.root, HumanDescription(), AvatarBuilder::Options()));
    flattened.scene.animator->SetAvatar(rebuilt.avatar);
    // Set after building and before Rebind, so the offset of 5 comes from the avatar position and
    // not from the skeleton: 5 + 0.3 = 5.3.
    flattened.scene.root->QueryComponent<Transform>()->SetPosition(Vector3f(5, 0, 0));
    flattened.scene.animator->Rebind();
    ASSERT_TRUE(flattened.scene.animator->IsInitialize());
    const uint16_t nodes[1] = {SkinNode(*rebuilt.avatar, "Arm")};
    TestLogCapture log;
    Matrix4x4f out[1];
    DoCalculateAnimatorSkinMatrices(NewSkinTask(*flattened.scene.animator, nodes, 1, 0, nullptr, out), 0);
    EXPECT_NEAR(5.3f, out[0].GetPosition().x, 1e-5f) << "the Arm's default local place under the avatar position";
    EXPECT_TRUE(log.Messages().empty()) << "not a failure";
    // The replacement avatar is a later local than the flattened root and is destroyed before it,
    // so it is detached here.
    flattened.scene.animator->SetAvatar(nullptr);

    // An Animator that has no output at all (nothing bound) has no pose to give.
    Orlim::GameObject& bare = CreateGameObject("Bare", "Transform", "Animator", nullptr);
    // Fills the output with a translation of 9 so that the identity found afterwards is known to
    // have been written by the job.
    out[0].SetTranslate(Vector3f(9, 9, 9));
    DoCalculateAnimatorSkinMatrices(NewSkinTask(*bare.QueryComponent<Animator>(), nodes, 1, 0, nullptr, out), 0);
    ExpectMatrixNear(Matrix4x4f::identity, out[0], "no pose");
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("no animated pose. thread failure.", log.Messages()[0]);
    DestroyObjectHighLevel(&bare, true);
}

namespace
{
    // Four renderers per Animator, each scheduling its skin job on the pose fence and
    // leaving its own fence there, as the skinned mesh renderer does.
    struct SkinChainReader
    {
        uint16_t node = 0;
        Matrix4x4f out[4][1];
    };

    // Builds a chain in which each job depends on the one before: pose, renderer 0, 1, 2, 3.
    // Afterwards the Animator's pose fence stands for the last job, so waiting on it waits for all
    // four.
    void ScheduleSkinChain(Animator& animator, SkinChainReader& reader)
    {
        JobFence& poseFence = animator.GetPoseFence();
        for (int r = 0; r < 4; ++r)
        {
            JobFence mine;
            ScheduleJobDependsInternal(mine, &DoCalculateAnimatorSkinMatrices, NewSkinTask(animator, &reader.node, 1, 0, nullptr, reader.out[r]), poseFence);
            // The fence is cleared without waiting, because the new job already depends on it.
            // Waiting here would finish each job before the next was scheduled and remove the
            // overlap the test needs.
            ClearFenceWithoutSync(poseFence);
            poseFence = mine;
        }
    }
}

TEST(AnimatorSkinMatrices, SkinJobsChainedOnThePoseFenceReadEachStepsPoseWhileTheNextStepWaitsForThem)
{
    CreateJobSystem();
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    const int kAnimators = 24;
    std::vector<std::unique_ptr<AnimatedRoot> > scenes;
    std::vector<std::unique_ptr<TestAvatar> > avatars;
    // Created at full size and not resized afterwards, because the scheduled jobs hold addresses
    // inside its elements.
    std::vector<SkinChainReader> readers(kAnimators);
    std::vector<Animator*> batch;
    for (int i = 0; i < kAnimators; ++i)
    {
        scenes.emplace_back(new AnimatedRoot(*clip.clip, {"Arm"}));
        avatars.emplace_back(new TestAvatar());
        ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatars.back()->avatar, *scenes.back()->root, HumanDescription(), AvatarBuilder::Options()));
        scenes.back()->animator->SetAvatar(avatars.back()->avatar);
        scenes.back()->animator->SetHasTransformHierarchy(false);
        readers[size_t(i)].node = SkinNode(*avatars.back()->avatar, "Arm");
        batch.push_back(scenes.back()->animator);
    }
    for (int frame = 1; frame <= 8; ++frame)
    {
        // The forward phase completes every chain before it rewrites a pose.
        Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, true, false, 0.1f);
        Animator::UpdateAvatars(batch.data(), batch.size(), 0.1f, false, true, 0.1f);
        for (int i = 0; i < kAnimators; ++i)
            ScheduleSkinChain(*batch[size_t(i)], readers[size_t(i)]);
        // On even frames nobody waits for the chains, so the next update meets jobs that may still
        // be reading the pose. On odd frames they are completed and checked, which also reveals
        // whether a pose was overwritten too early.
        if (frame % 2 == 0)
            continue;
        for (int i = 0; i < kAnimators; ++i)
        {
            // The outputs must not be read before this. The root stands at the origin, so the
            // arm's world x is its local one: 0.3 in frame 3.
            CompleteFenceInternal(batch[size_t(i)]->GetPoseFence());
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(0.1f * float(frame), readers[size_t(i)].out[r][0].GetPosition().x, 1e-4f) << "frame " << frame << " renderer " << r;
        }
    }
    // Unbinding waits for the chains still running, before the readers go.
    for (std::unique_ptr<AnimatedRoot>& scene : scenes)
        scene->animator->SetAvatar(nullptr);
}

TEST(AnimatorBindingConstants, AnExposedSkinnedMeshRendererFollowsItsMeshsRootBoneAndWithoutOneItsOwnNode)
{
    ClipOf clip({{"Arm", MoveX(0.0f, 1.0f)}});
    AnimatedRoot scene(*clip.clip, {"Arm", "Body", "Plain"});
    Mesh* meshes[2] = {NewAsset<Mesh>(), NewAsset<Mesh>()};
    // The first mesh names a node of the skeleton, the second a name that the skeleton lacks, and
    // each goes to its own renderer, "Body" and "Plain".
    const uint32_t rootHashes[2] = {kinetra::ComputeCRC32("Arm"), kinetra::ComputeCRC32("Nowhere")};
    for (int i = 0; i < 2; ++i)
    {
        meshes[i]->Reset();
        // Set before the avatar is assigned and the hierarchy flattened, since the link between a
        // renderer and its root bone is made when the Animator binds.
        meshes[i]->SetRootBoneNameHash(rootHashes[i]);
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(scene.Child(i + 1).GetGameObject(), "SkinnedMeshRenderer"));
        renderer->SetMesh(meshes[i]);
    }
    TestAvatar avatar;
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, *scene.root, HumanDescription(), AvatarBuilder::Options()));
    scene.animator->SetAvatar(avatar.avatar);
    scene.animator->SetHasTransformHierarchy(false);
    scene.Step(0.5f);
    EXPECT_NEAR(0.5f, scene.Child(0).GetPosition().x, 1e-4f);
    // "Body" has no curve of its own, so the 0.5 can have come only from the arm's node, which its
    // mesh names as root bone.
    EXPECT_NEAR(0.5f, scene.Child(1).GetPosition().x, 1e-4f) << "the renderer stands where its mesh's root bone is";
    EXPECT_NEAR(0.0f, scene.Child(2).GetPosition().x, 1e-4f) << "a root bone the skeleton lacks: its own node drives it";
    scene.animator->SetAvatar(nullptr);
    for (Mesh* mesh : meshes)
        DestroySingleObject(mesh);
}

// A humanoid clip whose body stands at its centre of mass's height (1 in the avatar's units)
// with every muscle at rest holds the model's hips, spine and head where they were built,
// over the root, which stands away from the origin. (The limbs' rest is not the built T-pose.)
TEST(AnimatorHumanoid, AClipOfTheRestPoseAtTheBodysHeightHoldsTheHipsSpineAndHeadWhereTheyWereBuilt)
{
    CreateJobSystem();
    HumanoidHierarchy hero("Hero", false);
    TestAvatar avatar;
    ASSERT_TRUE(BuildHumanoidAvatar(hero, avatar));
    struct Bone { int index; Vector3f built; };
    std::vector<Bone> bones;
    // The places are recorded before the root is moved away, and the same offset is subtracted
    // from what is seen later, so both sides of the comparison are relative to the root.
    for (int index : {0, 7, 10})
        bones.push_back({index, hero.bones[size_t(index)]->GetPosition()});
    const Vector3f place(-7.5f, -0.05f, 5.0f);
    hero.Root().SetPosition(place);

    AnimationClip* clip = NewAsset<AnimationClip>();
    clip->SetName("Rest");
    // Body position (0, 1, 0) and the identity rotation, each given as a constant float curve on
    // the Animator. No muscle is mentioned, which leaves all of them at rest.
    const struct { const char* attribute; float value; } kUpright[] = {
        {"RootT.x", 0}, {"RootT.y", 1}, {"RootT.z", 0}, {"RootQ.x", 0}, {"RootQ.y", 0}, {"RootQ.z", 0}, {"RootQ.w", 1}};
    for (const auto& channel : kUpright)
    {
        AnimationCurve curve;
        curve.AddKey(KeyframeTpl<float>(0.0f, channel.value));
        curve.AddKey(KeyframeTpl<float>(1.0f, channel.value));
        clip->AddFloatCurve(curve, "", ClassID(Animator), channel.attribute);
    }
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f));
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    AnimatorController* controller = NewAsset<AnimatorController>();
    AnimatorControllerShape shape;
    shape.singleState = true;
    AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(clip)}, shape);
    // Set by hand after the controller is built and before it is woken, so the layer covers the
    // whole body by the time the Animator binds to it.
    controller->GetAsset()->m_LayerArray[0]->m_BodyMask = kinetra::human::FullBodyMask();
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    Animator* animator = static_cast<Animator*>(AddComponent(*hero.root, "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar.avatar);
    animator->SetController(controller);
    // With root motion off the root stays at its place, so subtracting that place gives positions
    // comparable with the built ones.
    animator->SetApplyRootMotion(false);
    ASSERT_TRUE(animator->IsHuman());
    Animator* batch[] = {animator};
    // Three frames instead of one, so a pose that drifts from frame to frame would show as well.
    // The clip is constant, so the time reached makes no difference.
    for (int frame = 0; frame < 3; ++frame)
    {
        Animator::UpdateAvatars(batch, 1, 0.1f, true, false, 0.1f);
        Animator::UpdateAvatars(batch, 1, 0.1f, false, true, 0.1f);
    }
    for (const Bone& bone : bones)
    {
        const Vector3f seen = hero.bones[size_t(bone.index)]->GetPosition() - place;
        EXPECT_NEAR(seen.y, bone.built.y, 0.03f) << HumanoidHierarchy::TransformName(bone.index);
        EXPECT_NEAR(seen.x, bone.built.x, 0.03f) << HumanoidHierarchy::TransformName(bone.index);
    }
    DestroyObjectHighLevel(hero.root, true);
    hero.root = nullptr;
    DestroySingleObject(controller);
    DestroySingleObject(clip);
}
