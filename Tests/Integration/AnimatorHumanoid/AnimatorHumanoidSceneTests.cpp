// The headless player with scripts driving a humanoid Animator: a script sets "Speed"
// and reads the transition and the state that follows, a state machine behaviour hears
// its state entered, and the IK callback puts the left hand at its goal; another script
// cross-fades a legacy Animation between two clips it makes. Behaviours on a sub state
// machine's entry give their Animator another controller and destroy its game object while
// the state machine is being evaluated. The humanoid
// is built in the running player; the managed runtime starts once per process, so the
// scenario is one test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
// Advanced by hand, 0.1 s before each PlayerLoop, so that the number of frames alone decides how
// far transitions and fades have come.
double s_HumanoidClock = 0.0;
double HumanoidClock() { return s_HumanoidClock; }
void HumanoidNoSleep(double) {}

// Returns void because the ASSERT macros leave a function with a plain return. Like the test
// itself, it needs the managed assemblies to have been built, since it copies them into the folder
// the player will load.
void WriteEmptySceneFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    // The persistent manager comes up before the engine and goes down after it; the block between
    // them makes sure the writer is gone before the engine is.
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Humanoid.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);
        writer.CreateGameObject(0, "Ground");
        // Each class gets a script object in the shared assets of scene 0. The behaviours the test
        // later asks for by name in MakeBehaviour are all in this list, so a new one belongs here
        // too.
        for (const char* name : {"SpeedDriver", "HandReacher", "RunEntered", "CrossFader", "ThrowingEntered", "DisabledEntered", "SharedEntered", "SwapOnEnter", "DestroyOnEnter", "RenameClipOnEnter", "UnbindOtherOnEnter"})
        {
            MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
            script->SetName(name);
            script->InitializeAndRegisterScript("", name, "", "Assembly-CSharp.dll", false);
            writer.AddSharedAsset(0, *script);
        }
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

// Returns what the scripts have journalled, as one string. The test also calls it with the result
// dropped, just before a stretch it wants to check, so that earlier entries do not count.
std::string TakeHumanoidJournal()
{
    ScriptingInvocation take(scripting_class_from_fullname("Assembly-CSharp.dll", "", "Journal"), "Take");
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(take.Invoke()));
}

// Produces an object that belongs to no file. The caller fills it in, awakes it where that is
// needed, and destroys it at the end of the test.
template<class T>
T* NewSceneAsset()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// Has the managed side create the object and returns the native half held by its wrapper, or null
// when the call gave nothing back. The main scenario checks for null before using the result.
VezeVezozazuv* MakeBehaviour(const char* className)
{
    ScriptingInvocation make(scripting_class_from_fullname("Assembly-CSharp.dll", "", "BehaviourScenario"), "Make");
    make.Arguments().AddString(className);
    MonoObject* made = make.Invoke();
    return made != nullptr ? static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(made)) : nullptr;
}

// The locomotion controller with its any-state transition (on "Jump") leading into the
// entry selector of a sub state machine, which goes on to Run; the behaviour sits on the
// entry, and the machine is evaluated on the main thread, where its callbacks run.
const uint32_t kEntryPathID = 777;
// With two behaviours the list holds both, the indices are {0, 1}, and the range (0, 2) is filed
// under the key (777, 0): entering that path looks up the range, the range selects indices, and
// the indices select behaviours. With none, the description stays empty and the controller makes
// no callbacks.
AnimatorController* MakeEntryController(const std::vector<PPtr<AnimationClip> >& clips, const std::vector<VezeVezozazuv*>& behaviours)
{
    using namespace kinetra::statemachine;
    AnimatorController* controller = NewSceneAsset<AnimatorController>();
    controller->SetName("Entry");
    AnimatorControllerWriter::BuildController(*controller, clips, AnimatorControllerShape());
    // Has to follow BuildController, since it rewires the any-state transition that call created.
    AnimatorControllerWriter::LeadAnyStateThroughSelector(*controller, kEntryPathID, true);
    if (!behaviours.empty())
    {
        for (uint32_t i = 0; i < behaviours.size(); ++i)
        {
            // The index i names the right behaviour only because the list of a newly made
            // controller starts empty.
            controller->GetBehaviourList().push_back(PPtr<VezeVezozazuv>(behaviours[i]));
            controller->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(i);
        }
        controller->GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(
            std::make_pair(StateKey(kEntryPathID, 0), StateRange(0, uint32_t(behaviours.size()))));
    }
    controller->SetMultiThreadedStateMachine(false);
    // Comes last, so that the controller awakes with its rewired machine, its behaviours and its
    // threading choice all in place.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

// Searches again one character after each match, so overlapping matches count: "aa" occurs twice
// in "aaa". It matches plain substrings, so a part that is the beginning of a longer entry counts
// there too.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}

// Four stages share one running player: the humanoid goes into Run with its behaviours, the hand
// reaches a goal, behaviours interfere with Animators during evaluation, and a clip is renamed
// during evaluation. Each stage empties the journal or reads only new values, so their order can
// matter to a later check.
TEST(AnimatorHumanoidScene, ScriptsDriveAHumanoidIntoRunHearItsBehaviourAndReachTheHandGoal)
{
    // Declared at the top of the test so that it covers every frame. The error itself is provoked
    // much later, by DestroyOnEnter.
    ExpectLogged provoked1(LogType_Error, "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event");
    // The scratch folder lies beside the test executable, found through Linux's /proc, and carries
    // the process ID so that parallel runs do not share it.
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Humanoid-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteEmptySceneFolder(data);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &HumanoidClock, &HumanoidNoSleep));

    HumanoidHierarchy* hero = new HumanoidHierarchy("Hero", false);
    Avatar* avatar = NewSceneAsset<Avatar>();
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kHumanoid;
    options.useSkeletonFilter = true;
    // BuildAvatar reports failure as text, so an empty string means success, and any error shows
    // up in the test output.
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar, *hero->root, hero->description, options));
    std::vector<PPtr<AnimationClip> > clips;
    for (int i = 0; i < 4; ++i)
    {
        AnimationClip* clip = NewSceneAsset<AnimationClip>();
        // All four clips share this name. The override controller in the last stage looks up the
        // clip it replaces by it.
        clip->SetName("Still");
        // The clips have no curves, so the pose does not move by itself and the hand goal further
        // down can be set from where the hand rests.
        AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        clips.push_back(PPtr<AnimationClip>(clip));
    }
    AnimatorController* controller = NewSceneAsset<AnimatorController>();
    controller->SetName("Locomotion");
    AnimatorControllerWriter::BuildController(*controller, clips, AnimatorControllerShape());
    // Switched off on the second layer only, which is what the absence of "IK:1" in the journal
    // checks. It is done before the controller awakes and before an Animator uses it.
    controller->GetAsset()->m_LayerArray[1]->m_IKPass = false;

    // The scripts and the behaviour come from the managed side.
    ScriptingInvocation attach(scripting_class_from_fullname("Assembly-CSharp.dll", "", "AnimatorScenario"), "Attach");
    // The managed method receives the hero's root and gives back the journalling behaviour, which
    // is then unwrapped to its native object like the ones from MakeBehaviour.
    attach.Arguments().AddObject(Scripting::ScriptingWrapperFor(hero->root));
    MonoObject* behaviourObject = attach.Invoke();
    ASSERT_NE(behaviourObject, nullptr);
    VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(Scripting::GetCachedPtrFromScriptingWrapper(behaviourObject));
    ASSERT_NE(behaviour, nullptr);
    // Run's behaviours in call order: one that throws, a disabled one, the journalling one, a shared one.
    VezeVezozazuv* thrower = MakeBehaviour("ThrowingEntered");
    VezeVezozazuv* disabled = MakeBehaviour("DisabledEntered");
    VezeVezozazuv* shared = MakeBehaviour("SharedEntered");
    ASSERT_TRUE(thrower != nullptr && disabled != nullptr && shared != nullptr);
    // Must happen before SetController, because the Animator then makes its own clone and would no
    // longer follow a change to this object.
    disabled->SetEnabled(false);
    for (VezeVezozazuv* entry : {thrower, disabled, behaviour, shared})
        controller->GetBehaviourList().push_back(PPtr<VezeVezozazuv>(entry));
    // The key uses the CRC32 of the full path "Base.Run", while the journal check further down
    // uses the hash of the short name "Run". The range starts at index 0 and covers four entries.
    controller->GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(
        std::make_pair(StateKey(kinetra::processCRC32("Base.Run"), 0), StateRange(0, 4)));
    for (uint32_t i = 0; i < 4; ++i)
        controller->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(i);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);

    Animator* animator = static_cast<Animator*>(AddComponent(*hero->root, "Animator"));
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetController(controller);
    ASSERT_TRUE(animator->IsInitialize());
    ASSERT_TRUE(animator->IsHuman());
    // The Animator keeps the behaviours in the controller's order, so index 2 is the journalling
    // one and index 3 the shared one.
    ASSERT_EQ(4u, animator->GetStateMachineBehaviours().size());
    EXPECT_NE(behaviour->GetInstanceID(), animator->GetStateMachineBehaviours()[2].GetInstanceID()) << "the Animator plays its own clone";
    EXPECT_EQ(shared->GetInstanceID(), animator->GetStateMachineBehaviours()[3].GetInstanceID()) << "a shared class is the controller's one object";

    // Drops whatever was journalled during setup, so that the counts below cover only the frames
    // that follow.
    TakeHumanoidJournal();
    {
        // The first of Run's behaviours throws when Run is entered.
        ExpectLogged thrown(LogType_Exception, "InvalidOperationException: thrown on purpose");
        // Fourteen steps of 0.1 s give 1.4 s, within which the speed change, the transition, the
        // entry into Run and the cross-fade all have to finish.
        for (int frame = 0; frame < 14; ++frame)
        {
            s_HumanoidClock += 0.1;
            PlayerLoop(true);
        }
    }
    const std::string journal = TakeHumanoidJournal();
    EXPECT_NE(std::string::npos, journal.find("Hash:-823668238")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Missing:0")) << "a refused read gives 0 and raises nothing: " << journal;
    EXPECT_NE(std::string::npos, journal.find("Null:(null)")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Transition:True")) << journal;
    // The hash is cast to a signed integer before printing because the managed side holds it as a
    // signed int: a CRC32 of 0x80000000 or more appears there as a negative number.
    EXPECT_NE(std::string::npos, journal.find("Current:" + std::to_string(int32_t(kinetra::processCRC32("Run"))) + ":Run")) << journal;
    EXPECT_EQ(1u, CountOf(journal, "Enter:0:Run")) << journal;
    // The entries being adjacent proves the call order as well: the throwing behaviour came first,
    // the disabled one between it and the journalling one left nothing, and the shared one still
    // ran.
    EXPECT_NE(std::string::npos, journal.find("Throw,Enter:0:Run,Shared")) << "the throw stopped nothing: " << journal;
    EXPECT_EQ(0u, CountOf(journal, "Disabled")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Behaviours:1")) << journal;
    EXPECT_NE(std::string::npos, journal.find("IK:0:True")) << journal;
    EXPECT_EQ(0u, CountOf(journal, "IK:1")) << "the upper layer has no IK pass: " << journal;
    // The legacy Animation another script drives.
    EXPECT_NE(std::string::npos, journal.find("Keys:123:ClampForever")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Index:GetKey")) << journal;
    EXPECT_NE(std::string::npos, journal.find("State:Animation State out of bounds!")) << journal;
    EXPECT_NE(std::string::npos, journal.find("States:2")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Fading:True:True")) << journal;
    EXPECT_NE(std::string::npos, journal.find("Faded:True:False")) << journal;

    // A goal a little forward and up from where the hand rests.
    const int kLeftHandBone = 17;
    // A reference to the live bone, so the later GetPosition reads where the hand ended up and not
    // a copy from before.
    const Transform& hand = *hero->bones[kLeftHandBone];
    // The offset is about 0.144 long (the root of 0.08² + 0.12²), so a hand that stayed at rest
    // would miss the 0.01 tolerance below by far.
    Vector3f goal = hand.GetPosition() + Vector3f(0.0f, 0.08f, 0.12f);
    ScriptingInvocation aim(scripting_class_from_fullname("Assembly-CSharp.dll", "", "HandReacher"), "Aim");
    // Passes the address of goal, which therefore has to stay alive until Invoke has returned.
    aim.Arguments().AddStruct(&goal);
    aim.Invoke();
    for (int frame = 0; frame < 2; ++frame)
    {
        s_HumanoidClock += 0.1;
        PlayerLoop(true);
    }
    const Vector3f reached = hand.GetPosition();
    EXPECT_LT(Magnitude(reached - goal), 0.01f) << reached.x << " " << reached.y << " " << reached.z;

    // Unbinding destroys the clones and leaves the shared object.
    const int clone = animator->GetStateMachineBehaviours()[2].GetInstanceID();
    // The clone's ID was read beforehand because the Animator gives up its behaviours here.
    // Looking objects up by ID afterwards avoids touching a pointer to a destroyed one.
    animator->SetController(nullptr);
    EXPECT_EQ(nullptr, Object::IDToPointer(clone));
    EXPECT_NE(nullptr, Object::IDToPointer(shared->GetInstanceID()));

    // Entering the sub state machine, behaviours take the controller of an Animator the update
    // has still to evaluate, give their own Animator another controller, and destroy their
    // Animator's game object at once: the evaluation runs on over what it began with, the
    // unbound Animator is passed over, the swap takes effect, the destruction is refused, and
    // the player goes on.
    {
        // Neither this controller nor the unbound one has behaviours, so every callback journalled
        // in this stage comes from the two controllers made below.
        AnimatorController* swapTarget = MakeEntryController(clips, {});
        AnimatorController* unbound = MakeEntryController(clips, {});
        ScriptingInvocation target(scripting_class_from_fullname("Assembly-CSharp.dll", "", "HostileBehaviourScenario"), "SetSwapTarget");
        target.Arguments().AddObject(Scripting::ScriptingWrapperFor(swapTarget));
        // The behaviour finds its target on the managed side, so it has to be set before the
        // trigger fires; the same goes for SetUnbound further down.
        target.Invoke();
        // Both behaviours sit on one entry and run in this order, so the other Animator is unbound
        // first and this Animator's own controller is swapped while its evaluation is still under
        // way.
        AnimatorController* swapping = MakeEntryController(clips, {MakeBehaviour("UnbindOtherOnEnter"), MakeBehaviour("SwapOnEnter")});
        AnimatorController* destroying = MakeEntryController(clips, {MakeBehaviour("DestroyOnEnter")});
        Orlim::GameObject& swapped = CreateGameObject("Swapped", "Transform", "Animator", nullptr);
        Orlim::GameObject& kept = CreateGameObject("Kept", "Transform", "Animator", nullptr);
        Orlim::GameObject& other = CreateGameObject("Other", "Transform", "Animator", nullptr);
        Animator& swappedAnimator = *swapped.QueryComponent<Animator>();
        Animator& keptAnimator = *kept.QueryComponent<Animator>();
        Animator& otherAnimator = *other.QueryComponent<Animator>();
        swappedAnimator.SetController(swapping);
        keptAnimator.SetController(destroying);
        otherAnimator.SetController(unbound);
        ScriptingInvocation unbind(scripting_class_from_fullname("Assembly-CSharp.dll", "", "HostileBehaviourScenario"), "SetUnbound");
        unbind.Arguments().AddObject(Scripting::ScriptingWrapperFor(&otherAnimator));
        unbind.Invoke();
        ASSERT_TRUE(swappedAnimator.IsInitialize());
        ASSERT_TRUE(keptAnimator.IsInitialize());
        // Kept as an ID so that the check after the frames can ask whether the Animator still
        // exists without using the reference. That check is an ASSERT, so the reference is not
        // used if the object is gone.
        const int keptID = keptAnimator.GetInstanceID();
        // One frame without a trigger lets the three Animators start in their default state; its
        // journal entries are then thrown away.
        s_HumanoidClock += 0.1;
        PlayerLoop(true);
        TakeHumanoidJournal();
        // Triggers are addressed by the CRC32 of their name. Only these two Animators are
        // triggered, so the other one loses its controller without ever entering the sub state
        // machine.
        swappedAnimator.SetTrigger(kinetra::processCRC32("Jump"));
        keptAnimator.SetTrigger(kinetra::processCRC32("Jump"));
        // Starts capturing after the setup, so a refusal found below was logged during the frames
        // that follow.
        TestLogCapture log;
        for (int frame = 0; frame < 3; ++frame)
        {
            s_HumanoidClock += 0.1;
            PlayerLoop(true);
        }
        const std::string hostile = TakeHumanoidJournal();
        // The number in the entries is kEntryPathID, so the callback was told the path of the
        // entry selector. A count of one shows that neither the swap nor the refused destruction
        // made a callback run again.
        EXPECT_EQ(1u, CountOf(hostile, "Unbind:777")) << hostile;
        EXPECT_EQ(1u, CountOf(hostile, "Swap:777")) << hostile;
        EXPECT_FALSE(otherAnimator.IsInitialize()) << "no controller, nothing evaluated";
        EXPECT_EQ(1u, CountOf(hostile, "Destroy:777")) << hostile;
        EXPECT_NE(std::string::npos, hostile.find("Kept:True")) << "destroying at once waits: " << hostile;
        // The swap was asked for in the middle of the evaluation, and by now the Animator reports
        // the new controller.
        EXPECT_EQ(swapTarget, swappedAnimator.GetRuntimeAnimatorController());
        EXPECT_TRUE(swappedAnimator.IsInitialize()) << "playing the controller it was given";
        ASSERT_NE(nullptr, Object::IDToPointer(keptID));
        EXPECT_TRUE(keptAnimator.IsInitialize());
        bool refused = false;
        for (const std::string& message : log.Messages())
            refused = refused || message.find("Destroying GameObjects immediately is not permitted") != std::string::npos;
        EXPECT_TRUE(refused);
        // The game objects go before the controllers, so that no Animator is left playing a
        // controller that has been destroyed.
        DestroyObjectHighLevel(&swapped, true);
        DestroyObjectHighLevel(&kept, true);
        DestroyObjectHighLevel(&other, true);
        for (AnimatorController* made : {swapTarget, unbound, swapping, destroying})
            DestroySingleObject(made);
    }

    // Entering the sub state machine, a behaviour renames the clip its Animator's override
    // controller plays there: the controller lets go of its bindings and the Animator rebinds,
    // while the evaluation goes on over the bindings it began with.
    {
        // Here the behaviour belongs to the underlying controller, while the Animator plays it
        // through the override controller, which holds the bindings that are let go.
        AnimatorController* underlying = MakeEntryController(clips, {MakeBehaviour("RenameClipOnEnter")});
        AnimationClip* played = NewSceneAsset<AnimationClip>();
        played->SetName("Played");
        AnimationClipWriter::BuildMuscleClip(*played, 0.0f, 1.0f);
        played->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        AnimatorOverrideController* overrides = NewSceneAsset<AnimatorOverrideController>();
        // The underlying controller is set before the clip because "Still" names one of its clips;
        // the override then puts the new clip in that place.
        overrides->SetAnimatorController(PPtr<RuntimeAnimatorController>(underlying));
        overrides->SetClip("Still", PPtr<AnimationClip>(played));
        overrides->AwakeFromLoad(kDefaultAwakeFromLoad);
        ScriptingInvocation renamed(scripting_class_from_fullname("Assembly-CSharp.dll", "", "HostileBehaviourScenario"), "SetRenamedClip");
        // Tells the behaviour which clip to rename. It is the replacement clip, the one the
        // override controller plays, not the original.
        renamed.Arguments().AddObject(Scripting::ScriptingWrapperFor(played));
        renamed.Invoke();
        Orlim::GameObject& renaming = CreateGameObject("Renaming", "Transform", "Animator", nullptr);
        Animator& renamingAnimator = *renaming.QueryComponent<Animator>();
        renamingAnimator.SetController(overrides);
        ASSERT_TRUE(renamingAnimator.IsInitialize());
        s_HumanoidClock += 0.1;
        PlayerLoop(true);
        TakeHumanoidJournal();
        renamingAnimator.SetTrigger(kinetra::processCRC32("Jump"));
        for (int frame = 0; frame < 3; ++frame)
        {
            s_HumanoidClock += 0.1;
            PlayerLoop(true);
        }
        const std::string journal = TakeHumanoidJournal();
        EXPECT_EQ(1u, CountOf(journal, "Rename:777")) << journal;
        EXPECT_EQ(std::string("Renamed"), played->GetName());
        // Together with the check on the binding set below, this shows that the bindings were
        // given up and built again, and that the Animator did not stay unbound.
        EXPECT_TRUE(renamingAnimator.IsInitialize()) << "rebound to the bindings built again";
        EXPECT_NE(nullptr, overrides->GetAnimationSetBindings());
        // Torn down from the user to the used: the game object with its Animator, the override
        // controller, the controller beneath it, and finally the clip.
        DestroyObjectHighLevel(&renaming, true);
        DestroySingleObject(overrides);
        DestroySingleObject(underlying);
        DestroySingleObject(played);
    }

    DestroyObjectHighLevel(hero->root, true);
    // The engine has already destroyed the root, so the pointer is cleared before the helper is
    // deleted and its destructor cannot find a dead object.
    hero->root = nullptr;
    delete hero;
    DestroySingleObject(controller);
    DestroySingleObject(avatar);
    // The clips go last, after the controllers that refer to them.
    for (const PPtr<AnimationClip>& clip : clips)
        DestroySingleObject(PPtrDereference(clip.GetInstanceID()));
    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(true));
    SetIsBatchmode(false);
    // Leaves the scratch folder before it is removed on the next line.
    File::SetCurrentDirectory(savedDirectory);
    fs::remove_all(root);
}
