// A scene written by the data-folder writer and played by the headless player: a root
// with an Animation component that plays clip "A" (Arm.x 0 -> 1 over a second) by itself,
// with an event that calls a script, and a cross-fade to clip "B" started from code; and a
// stage whose clip switches a child off, the child's script striking the stage's Animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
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
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
// The player's time in seconds, handed to it as its clock. It moves only where a test adds to it,
// so frame lengths are exact. Both tests add to the same value and nothing sets it back, because
// the player runs on from one test to the next.
double s_LegacyClock = 0.0;
double LegacyClock() { return s_LegacyClock; }
// Passed as the player's sleep: a wait returns at once and leaves the clock alone, so no real time
// enters a frame.
void LegacyNoSleep(double) {}

// Filled by RecordLegacyEntry while the player runs. The second test empties it after each case,
// so that an entry is reported under the case that caused it.
std::vector<std::string> gLegacyErrors;
// Keeps an entry only when the lowest bit of its mode is set. The search for "resource" minds the
// case, so a message that has only "Resource" is kept.
void RecordLegacyEntry(const std::string& message, int, const char*, int, int mode, int, int, LogEntryCallback)
{
    // The folder has no built-in resources, which this scene does not need.
    if ((mode & 1) != 0 && message.find("resource") == std::string::npos)
        gLegacyErrors.push_back(message);
}
bool QuietLegacy(LogType, const char*, va_list) { return false; }

// A straight line over one second: both tangents equal the slope, so x at time t is from + (to -
// from) * t. ArmLine(0, 1) gives 0.375 at 0.375 s, which lets the tests compare a position with a
// state's time directly; equal ends, as in ArmLine(3, 3), give a constant.
AnimationCurveVec3 ArmLine(float from, float to)
{
    AnimationCurveVec3 curve;
    const float slope = to - from;
    curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(from, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
    curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(to, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
    return curve;
}

// Starts an engine without graphics, builds the scene's objects in it, writes them out and takes
// that engine down again. It has to finish before the player starts in the same process.
void WriteLegacyFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        // The writer lives in its own block, so that it is gone before CleanupEngine runs below.
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Legacy.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        Orlim::GameObject& root = writer.CreateGameObject(0, "Root");
        writer.CreateGameObject(0, "Arm", root.QueryComponent<Transform>());
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("HitReceiver");
        script->InitializeAndRegisterScript("", "HitReceiver", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        VezeVezozazuv* receiver = static_cast<VezeVezozazuv*>(writer.AddComponent(0, root, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(receiver, nullptr);
        // The component is created by its class alone, and the script's instance ID is what makes
        // it a HitReceiver. The strikers and the mover's receiver are tied to their scripts in the
        // same way.
        GetScriptingSerializationHooks().setBehaviourScript(*receiver, script->GetInstanceID());

        AnimationClipWriter clips(writer, 0);
        AnimationClip& a = clips.AddClip("A", true);
        // Curve paths are relative to the object that carries the Animation, so "Arm" is the child
        // of "Root" made above.
        a.AddPositionCurve(ArmLine(0, 1), "Arm");
        AnimationEvent hit;
        // Lies between two frame ends of no special kind: the first test plays over it once on its
        // way to 0.5 s and expects "OnHit:2.5" in the journal.
        hit.time = 0.25f;
        hit.functionName = "OnHit";
        hit.floatParameter = 2.5f;
        a.SetRuntimeEvents(&hit, 1);
        // Slope 2 at both keys makes the value 2 * t. The tests read it back as 1 at 0.5 s and as
        // 1.375 at 0.6875 s.
        AnimationCurve reach;
        reach.AddKey(Keyframe(0.0f, 0.0f, 2.0f, 2.0f));
        reach.AddKey(Keyframe(1.0f, 2.0f, 2.0f, 2.0f));
        a.AddFloatCurve(reach, "", VezeVezozazuv::GetClassIDStatic(), "reach");
        // AddFloatCurve takes no script, so the curve it has just appended gets it here. This must
        // come before another float curve is added, or back() would be a different one.
        a.GetFloatCurves().back().script = script;
        AnimationClip& b = clips.AddClip("B", true);
        // Constant, and outside the 0 to 1 range of "A", so the position of "Arm" shows how much
        // weight each clip has.
        b.AddPositionCurve(ArmLine(3, 3), "Arm");

        Animation* animation = static_cast<Animation*>(writer.AddComponent(0, root, ClassID(Animation)));
        ASSERT_NE(animation, nullptr);
        animation->SetClip(&a);
        animation->SetClips({ PPtr<AnimationClip>(&a), PPtr<AnimationClip>(&b) });
        animation->SetPlayAutomatically(true);

        // The stage: "Blink" switches "Flag" off and the script of "Switch" off half way
        // through, and these scripts then strike the stage's Animation; "Slide" moves "Mover"
        // and drives its receiver's reach.
        Orlim::GameObject& stage = writer.CreateGameObject(0, "Stage");
        Orlim::GameObject& flag = writer.CreateGameObject(0, "Flag", stage.QueryComponent<Transform>());
        Orlim::GameObject& flagSwitch = writer.CreateGameObject(0, "Switch", stage.QueryComponent<Transform>());
        Orlim::GameObject& mover = writer.CreateGameObject(0, "Mover", stage.QueryComponent<Transform>());
        MonoScript* striker = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        striker->SetName("StageStriker");
        striker->InitializeAndRegisterScript("", "StageStriker", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *striker);
        // Both objects carry the striker, so a case can be set off by a game object's active flag
        // or by a script's enabled flag.
        for (Orlim::GameObject* struck : { &flag, &flagSwitch })
        {
            VezeVezozazuv* strikerBehaviour = static_cast<VezeVezozazuv*>(writer.AddComponent(0, *struck, VezeVezozazuv::GetClassIDStatic()));
            ASSERT_NE(strikerBehaviour, nullptr);
            GetScriptingSerializationHooks().setBehaviourScript(*strikerBehaviour, striker->GetInstanceID());
        }
        VezeVezozazuv* moverReceiver = static_cast<VezeVezozazuv*>(writer.AddComponent(0, mover, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(moverReceiver, nullptr);
        GetScriptingSerializationHooks().setBehaviourScript(*moverReceiver, script->GetInstanceID());

        AnimationClip& blink = clips.AddClip("Blink", true);
        // Falls from 1 to 0 in the first half second and stays there. At 0.375 s, where the cases
        // start, it is 1 - 2 * 0.375 = 0.25, still above zero; at 0.625 s it is 0. The switch
        // therefore falls inside the one step a case plays.
        AnimationCurve off;
        off.AddKey(Keyframe(0.0f, 1.0f, -2.0f, -2.0f));
        off.AddKey(Keyframe(0.5f, 0.0f, -2.0f, 0.0f));
        off.AddKey(Keyframe(1.0f, 0.0f, 0.0f, 0.0f));
        blink.AddFloatCurve(off, "Flag", ClassID(GameObject), "m_IsActive");
        // The same curve as for "Flag", so both flags reach zero at the same moment and the case
        // alone decides whose script strikes.
        blink.AddFloatCurve(off, "Switch", VezeVezozazuv::GetClassIDStatic(), "m_Enabled");
        blink.GetFloatCurves().back().script = striker;
        AnimationClip& slide = clips.AddClip("Slide", true);
        slide.AddPositionCurve(ArmLine(0, 1), "Mover");
        slide.AddFloatCurve(reach, "Mover", VezeVezozazuv::GetClassIDStatic(), "reach");
        slide.GetFloatCurves().back().script = script;
        // States that only count: past the blend's fixed number of them, it takes its general way.
        AnimationClip& idle = clips.AddClip("Idle", true);
        // A scale that stays at 1: these states take part in the blend but leave the position and
        // the reach, which the test measures, as they are.
        AnimationCurveVec3 unit;
        unit.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        unit.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        idle.AddScaleCurve(unit, "Mover");
        Animation* stageAnimation = static_cast<Animation*>(writer.AddComponent(0, stage, ClassID(Animation)));
        ASSERT_NE(stageAnimation, nullptr);
        stageAnimation->SetClips({ PPtr<AnimationClip>(&blink), PPtr<AnimationClip>(&slide), PPtr<AnimationClip>(&idle) });
        // The stage stays still until the second test enables its states, so its scripts write
        // nothing into the journal the first test reads.
        stageAnimation->SetPlayAutomatically(false);
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    // Undoes the two initialisations above in reverse order, before the player is started on the
    // folder just written.
    CleanupEngine();
    CleanupPersistentManager();
}

// Asks the scripts' Journal for its text and splits it at the commas: "a,b" gives two entries and
// an empty text gives none. Taking also empties the journal, so the tests call this and drop the
// result to forget what came before. An entry must not hold a comma itself.
std::vector<std::string> TakeLegacyJournal()
{
    ScriptingInvocation take(scripting_class_from_fullname("Assembly-CSharp.dll", "", "Journal"), "Take");
    const std::string all = scripting_cpp_string_for(reinterpret_cast<MonoString*>(take.Invoke()));
    std::vector<std::string> entries;
    for (size_t start = 0; !all.empty();)
    {
        const size_t comma = all.find(',', start);
        // Without a further comma the count is npos, which takes the rest of the text as the last
        // entry.
        entries.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return entries;
}

// The Animation of the root game object of that name.
Animation* FindLegacyAnimation(const char* owner)
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(ClassID(Animation), &found);
    // A second Animation with the same owner name turns the match back to null, so the callers'
    // null check also notices a doubled object.
    Animation* match = nullptr;
    for (Object* object : found)
        if (static_cast<Animation*>(object)->GetGameObject().GetName() == std::string(owner))
            match = match == nullptr ? static_cast<Animation*>(object) : nullptr;
    return match;
}

// Plays frames of at most `step` seconds until the clip's state has played `until` seconds.
void PlayUntil(AnimationState& state, double until, double step)
{
    // Goes by the state's own time, not by a number of frames, since a frame may measure no time.
    // The limit of 1000 ends the loop when the state does not advance, and the tolerance keeps
    // rounding from adding one more tiny frame.
    for (int frame = 0; frame < 1000 && state.GetTime() < until - 1e-6; ++frame)
    {
        // The last step is cut to what remains, so the state stops on `until` itself: from 0.5 to
        // 0.75 with a step of 0.125 takes two full frames.
        s_LegacyClock += std::min(step, until - state.GetTime());
        PlayerLoop(true);
    }
}
}

// The managed runtime starts once per process: the scene is written and played once for all
// the tests, and the runtime's root domain goes at the end, once the results are reported.
class LegacyAnimationScene : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The process ID in the name keeps test processes that run at the same time out of each
        // other's folder; what an earlier process with the same ID left is removed next.
        s_Root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Legacy-" + std::to_string(getpid()));
        fs::remove_all(s_Root);
        const fs::path data = s_Root / "Data";
        // Read before the player starts, so that the teardown can put the process back where it
        // was.
        s_SavedDirectory = File::GetCurrentDirectory();
        WriteLegacyFolder(data);
        // The handlers go in after the folder is written and before the player starts: entries
        // from the writing are not recorded, those from loading the scene are.
        SetLogEntryHandler(&QuietLegacy);
        RegisterLogToConsole(&RecordLegacyEntry);
        s_Started = StartScriptedBatchPlayer(s_Root, data, &LegacyClock, &LegacyNoSleep);
    }
    static void TearDownTestSuite()
    {
        // Only a player that started is cleaned up. The log handlers stay until after that, so
        // entries from the shutdown still go through them.
        if (s_Started)
        {
            EXPECT_TRUE(PlayerCleanupBeforeExit(true));
        }
        RegisterLogToConsole(nullptr);
        SetLogEntryHandler(nullptr);
        SetIsBatchmode(false);
        // The old directory comes back before the folder is deleted, so the process does not end
        // up standing in a directory that no longer exists.
        File::SetCurrentDirectory(s_SavedDirectory);
        fs::remove_all(s_Root);
    }
    // Stops each test before its body when the player did not start, since the bodies look up
    // objects of the loaded scene.
    void SetUp() override { ASSERT_TRUE(s_Started); }

    static fs::path s_Root;
    static std::string s_SavedDirectory;
    static bool s_Started;
};
fs::path LegacyAnimationScene::s_Root;
std::string LegacyAnimationScene::s_SavedDirectory;
bool LegacyAnimationScene::s_Started = false;

// One continuous play in which every part goes on from the times and weights the part before left,
// so the parts cannot be reordered or run alone.
TEST_F(LegacyAnimationScene, PlaysItsDefaultClipFiresTheEventOnceAndCrossFades)
{
    Animation* animation = FindLegacyAnimation("Root");
    ASSERT_NE(animation, nullptr);
    AnimationState* a = animation->GetState("A");
    AnimationState* b = animation->GetState("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->GetEnabled()) << "played by itself when the scene loaded";
    Transform* arm = FindRelativeTransformWithPath(*animation->GetGameObject().QueryComponent<Transform>(), "Arm");
    ASSERT_NE(arm, nullptr);
    // Drops what the scripts wrote while the scene loaded, so the next take holds only entries
    // from the frames below.
    TakeLegacyJournal();

    PlayUntil(*a, 0.5, 0.125);
    EXPECT_NEAR(a->GetTime(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(arm->GetLocalPosition().x, 0.5f) << "half way through clip A";
    EXPECT_EQ(TakeLegacyJournal(), std::vector<std::string>{ "OnHit:2.5" }) << "the event at 0.25 s, once";
    VezeVezozazuv* receiver = animation->GetGameObject().QueryComponent<VezeVezozazuv>();
    ASSERT_NE(receiver, nullptr);
    ScriptingInvocation report(receiver->GetInstance(), "ReportReach");
    report.Invoke();
    // The curve gives 2 * 0.5 = 1. The value is asked of the managed object, which shows that the
    // animation wrote the script's own field.
    EXPECT_EQ(TakeLegacyJournal(), std::vector<std::string>{ "Reach:1" }) << "a script field, through the script's instance";

    animation->CrossFade("B", 0.5f);
    // The fade takes 0.5 s and starts with "A" at 0.5 s, so at 0.75 s it is half done and x is 0.5
    // * 0.75 + 0.5 * 3 = 1.875.
    PlayUntil(*a, 0.75, 0.125);
    EXPECT_FLOAT_EQ(a->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(b->GetWeight(), 0.5f);
    EXPECT_FLOAT_EQ(arm->GetLocalPosition().x, 0.5f * 0.75f + 0.5f * 3.0f) << "both clips at half weight";
    // One more second, well past the 0.25 s the fade still needs. "A" must then be off, with the
    // constant 3 of "B" left on "Arm".
    for (int frame = 0; frame < 8; ++frame)
    {
        s_LegacyClock += 0.125;
        PlayerLoop(true);
    }
    EXPECT_FALSE(a->GetEnabled());
    EXPECT_FLOAT_EQ(arm->GetLocalPosition().x, 3.0f);
    EXPECT_TRUE(TakeLegacyJournal().empty()) << "a faded-out clip fires nothing more";

    // At physics rate the clip advances in the fixed steps, with the fixed-step time.
    animation->SetAnimatePhysics(true);
    // Turning on physics-rate animation has to move the component to the manager's fixed list,
    // where it is now the first entry.
    EXPECT_EQ(&*GetAnimationManager().GetFixedList().begin(), animation);
    animation->Play("A");
    const double fixedBefore = GetTimeManager().GetFixedTime();
    const double timeBefore = a->GetTime();
    s_LegacyClock += 0.125;
    PlayerLoop(true);
    const double fixedAdvance = GetTimeManager().GetFixedTime() - fixedBefore;
    ASSERT_GT(fixedAdvance, 0.0);
    EXPECT_GT(a->GetTime(), timeBefore);
    // How many fixed steps fit into the frame depends on the time settings, so the clip's time is
    // held between bounds: it must advance, and by no more than the fixed time did plus one step.
    EXPECT_LE(a->GetTime(), timeBefore + fixedAdvance + GetTimeManager().GetFixedDeltaTime() + 1e-6);
    EXPECT_FLOAT_EQ(arm->GetLocalPosition().x, float(a->GetTime())) << "sampled in the physics step";
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(gLegacyErrors.empty()) << gLegacyErrors.front();

    // A clip whose first event asks what fired it and whose second removes the clip from the
    // component, from inside the state's own update: the state fires nothing more, goes once the
    // update is over, and the player plays on.
    animation->SetAnimatePhysics(false);
    // Made in code and not loaded, so AwakeFromLoad is called by hand below, once the curves and
    // events are in place. Its curve runs from 7 to 8, away from the values of "A" and "B".
    AnimationClip* dropped = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    dropped->SetName("C");
    dropped->SetLegacy(true);
    dropped->AddPositionCurve(ArmLine(7, 8), "Arm");
    // All three times lie within one frame of 0.25 s, so "Drop" removes the clip while the event
    // at 0.22 s is still due in the same update. An "OnHit:9" in the journal would mean that the
    // state went on firing.
    AnimationEvent events[3];
    events[0].time = 0.1f;
    events[0].functionName = "Describe";
    events[1].time = 0.2f;
    events[1].functionName = "Drop";
    events[1].stringParameter = "C";
    events[2].time = 0.22f;
    events[2].functionName = "OnHit";
    events[2].floatParameter = 9.0f;
    dropped->SetRuntimeEvents(events, 3);
    dropped->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    animation->AddClip(*dropped);
    // Stops the other states too, so the events of "A" cannot mix into the journal.
    ASSERT_TRUE(animation->Play("C", Animation::kStopAll));
    TakeLegacyJournal();
    for (int frame = 0; frame < 3; ++frame)
    {
        s_LegacyClock += 0.25;
        PlayerLoop(true);
    }
    // The first entry reads 0.25 and not 0.1: the script sees the state's time at the end of the
    // frame, not the time of the event.
    EXPECT_EQ(TakeLegacyJournal(), (std::vector<std::string>{ "Describe:C@0.25:0:noclip", "Drop:C" }));
    EXPECT_EQ(nullptr, animation->GetState("C"));
    EXPECT_NE(nullptr, animation->GetState("A")) << "the other states stay";
    EXPECT_TRUE(gLegacyErrors.empty()) << gLegacyErrors.front();
    // Removing the clip from the component does not destroy it. The test produced it, so the test
    // destroys it, after the last check on the component.
    DestroySingleObject(dropped);
}

// "Blink" switches the stage's "Flag" off (its active flag) and the script of "Switch" (its
// enabled flag); from inside that write, the script of one removes a clip, adds clips until
// the list of states moves, stops the animation, switches the stage off, or destroys at once
// the stage's Animation, the stage, or the Animation the frame plays next, in the frame's
// update or in a script's Sample(), with the playing states within the blend's fixed number
// or past it. The frame goes on, the stage ends as the script asked, and
// the next frame writes the curves still playing as their clips say.
TEST_F(LegacyAnimationScene, ScriptsStruckByAnAnimatedActiveFlagChangeTheAnimationAndPlayGoesOn)
{
    Animation* stage = FindLegacyAnimation("Stage");
    ASSERT_NE(stage, nullptr);
    Orlim::GameObject& stageObject = stage->GetGameObject();
    Transform* flag = FindRelativeTransformWithPath(*stageObject.QueryComponent<Transform>(), "Flag");
    Transform* flagSwitch = FindRelativeTransformWithPath(*stageObject.QueryComponent<Transform>(), "Switch");
    Transform* mover = FindRelativeTransformWithPath(*stageObject.QueryComponent<Transform>(), "Mover");
    ASSERT_NE(flag, nullptr);
    ASSERT_NE(flagSwitch, nullptr);
    ASSERT_NE(mover, nullptr);
    VezeVezozazuv* striker = flag->GetGameObject().QueryComponent<VezeVezozazuv>();
    VezeVezozazuv* switchStriker = flagSwitch->GetGameObject().QueryComponent<VezeVezozazuv>();
    VezeVezozazuv* receiver = mover->GetGameObject().QueryComponent<VezeVezozazuv>();
    ASSERT_NE(striker, nullptr);
    ASSERT_NE(switchStriker, nullptr);
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(stage->GetState("Blink"), nullptr);
    ASSERT_NE(stage->GetState("Idle"), nullptr);
    AnimationClip* blink = stage->GetState("Blink")->GetClip();
    AnimationClip* idle = stage->GetState("Idle")->GetClip();
    // Sets, on the script class and not on one instance, what a strike does and which object's
    // script makes it. Copies of the stage therefore follow the same setting as the stage.
    auto strikeWith = [](const char* what, const char* target) {
        ScriptingInvocation strike(scripting_class_from_fullname("Assembly-CSharp.dll", "", "StageStriker"), "Strike");
        strike.Arguments().AddString(what);
        strike.Arguments().AddString(target);
        strike.Invoke();
    };
    // This many extra states, with "Slide" playing beside them, are always more than the fixed
    // number, whatever that number is.
    const int kMany = Animation::kMaxOptimizedStates;

    struct Case
    {
        const char* strike;
        const char* target;
        // True samples the stage from a script at a chosen time; false lets the player's own frame
        // reach that time.
        bool bySample;
        bool pastFixedNumber;
        // What "destroy" destroys: "Animation", "Stage" or "Next".
        const char* victim = "";
    };
    // For example, { "remove", "Switch", false, true } has the script on "Switch" remove the clip
    // during a player frame, with more states playing than the fixed number.
    const Case cases[] = {
        { "remove", "Flag", false, false }, { "remove", "Flag", true, false }, { "remove", "Switch", false, true }, { "remove", "Flag", true, true },
        { "add", "Flag", false, false }, { "add", "Switch", true, false }, { "add", "Flag", false, true }, { "add", "Flag", true, true },
        { "stop", "Flag", false, false }, { "stop", "Switch", true, false }, { "stop", "Flag", false, true }, { "stop", "Flag", true, true },
        // A game object being switched off refuses to switch another: the stage goes from a script's flag.
        { "deactivate", "Switch", false, false }, { "deactivate", "Switch", true, false }, { "deactivate", "Switch", false, true },
        { "deactivate", "Switch", true, true },
        // The stages destroyed are copies of "Stage", which slides on meanwhile.
        { "destroy", "Flag", false, false, "Animation" }, { "destroy", "Flag", true, false, "Animation" },
        { "destroy", "Flag", false, true, "Animation" }, { "destroy", "Flag", true, true, "Animation" },
        { "destroy", "Switch", false, false, "Stage" }, { "destroy", "Switch", true, false, "Stage" },
        { "destroy", "Switch", false, true, "Stage" }, { "destroy", "Switch", true, true, "Stage" },
        { "destroy", "Flag", false, false, "Next" }, { "destroy", "Flag", true, false, "Next" },
        { "destroy", "Flag", false, true, "Next" }, { "destroy", "Flag", true, true, "Next" },
    };
    // A stage's states as each case starts: "Blink" (unless it stays off) and "Slide" playing
    // at 0.375 s, and past the blend's fixed number, as many more.
    auto prepare = [&](Animation& animation, bool pastFixedNumber, bool blinking) {
        // Undoes what an earlier case did to the list of states: "Blink" may have been removed,
        // and up to 40 "Added" clips may have come in.
        if (animation.GetState("Blink") == nullptr)
            animation.AddClip(*blink);
        for (int i = 0; i < 40; ++i)
            animation.RemoveClip("Added" + std::to_string(i));
        for (int i = 0; i < kMany; ++i)
        {
            // The extra states stay from one case to the next as long as they are wanted, and are
            // removed when a case has to stay within the fixed number.
            const std::string name = "Many" + std::to_string(i);
            if (!pastFixedNumber)
                animation.RemoveClip(name);
            else if (animation.GetState(name) == nullptr)
                animation.AddClip(*idle, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false);
        }
        for (const char* name : { "Blink", "Slide" })
        {
            AnimationState* state = animation.GetState(name);
            ASSERT_NE(state, nullptr);
            // In the destroy cases the stage itself keeps "Blink" off, so only the copy's flags
            // are switched and the journal gets a single strike.
            state->SetEnabled(blinking || std::string(name) != "Blink");
            state->SetWeight(1.0f);
            state->SetTime(0.375f);
        }
        for (int i = 0; pastFixedNumber && i < kMany; ++i)
        {
            AnimationState* state = animation.GetState("Many" + std::to_string(i));
            ASSERT_NE(state, nullptr);
            state->SetEnabled(true);
            state->SetWeight(1.0f);
            state->SetTime(0.0f);
        }
    };
    auto child = [](Animation& animation, const char* name) {
        return FindRelativeTransformWithPath(*animation.GetGameObject().QueryComponent<Transform>(), name);
    };
    // Only the stage plays here, whether or not another test played before: the scene's
    // other clips, whose events would write the journal, are stopped, and the game's first
    // frames, which measure no time, are played first.
    std::vector<Object*> animations;
    Object::FindObjectsOfType(ClassID(Animation), &animations);
    for (Object* other : animations)
        if (other != stage)
            static_cast<Animation*>(other)->Stop();
    for (int frame = 0; frame < 3; ++frame)
    {
        s_LegacyClock += 0.0625;
        PlayerLoop(true);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.strike) + " by " + c.target + (c.bySample ? " in Sample()" : " in the update") + (c.pastFixedNumber ? ", many states" : "") + " " + c.victim);
        // The stage as it starts: active, "Blink" and "Slide" playing at 0.375 s, the flags on.
        strikeWith("", "");
        // The case before may have left the stage, the flag and the script off. They come back on
        // before the new strike is set further down, so this preparation does not set it off.
        stageObject.SetSelfActive(true);
        flag->GetGameObject().SetSelfActive(true);
        switchStriker->SetEnabled(true);
        const bool destroying = std::string(c.strike) == "destroy";
        prepare(*stage, c.pastFixedNumber, !destroying);
        Animation* played = stage;
        // IDs and not pointers, because the strike may destroy these objects: looking up the ID of
        // a destroyed object gives null, while a kept pointer would dangle.
        int copyIDs[2] = { 0, 0 };
        int victimID = 0;
        if (destroying)
        {
            // The first copy is the one played and struck; the second supplies the Animation that
            // "Next" destroys.
            for (int& copyID : copyIDs)
            {
                Object* copy = CloneObject(stageObject);
                ASSERT_NE(copy, nullptr);
                copyID = copy->GetInstanceID();
            }
            played = static_cast<Orlim::GameObject*>(Object::IDToPointer(copyIDs[0]))->QueryComponent<Animation>();
            ASSERT_NE(played, nullptr);
            prepare(*played, c.pastFixedNumber, true);
            const std::string victim = c.victim;
            // "Animation" and "Stage" both aim at the copy being played, so the script destroys
            // what is running its own update; "Next" aims at the second copy's component.
            Object* aimed = victim == "Animation" ? static_cast<Object*>(played)
                            : victim == "Stage"   ? Object::IDToPointer(copyIDs[0])
                                                  : static_cast<Orlim::GameObject*>(Object::IDToPointer(copyIDs[1]))->QueryComponent<Animation>();
            ASSERT_NE(aimed, nullptr);
            victimID = aimed->GetInstanceID();
            ScriptingInvocation aim(scripting_class_from_fullname("Assembly-CSharp.dll", "", "StageStriker"), "Aim");
            aim.Arguments().AddObject(Scripting::ScriptingWrapperFor(aimed));
            aim.Invoke();
        }
        Transform* playedFlag = child(*played, "Flag");
        ASSERT_NE(playedFlag, nullptr);
        // Taken now, because destroying the copy takes its "Flag" along.
        const int playedFlagID = playedFlag->GetGameObject().GetInstanceID();
        // Set last, once everything is in place; the journal is then emptied, so it holds only
        // what the played step writes.
        strikeWith(c.strike, c.target);
        TakeLegacyJournal();

        // Switched off at 0.625 s.
        if (c.bySample)
        {
            // The sampling starts from the script on "Flag" even when "Switch" is to strike. It
            // goes straight to 0.625 s, and the player's clock does not move.
            ScriptingInvocation sample(playedFlag->GetGameObject().QueryComponent<VezeVezozazuv>()->GetInstance(), "SampleStageAt");
            sample.Arguments().AddFloat(0.625f);
            sample.Invoke();
        }
        else
        {
            // From 0.375 to 0.625 s, across the 0.5 s at which the curve reaches zero.
            s_LegacyClock += 0.25;
            PlayerLoop(true);
        }
        const std::string strike = c.strike;
        // Exactly one entry, such as "OnDisable:Flag:remove", although the clip drives both flags.
        EXPECT_EQ(TakeLegacyJournal(), std::vector<std::string>{ "OnDisable:" + std::string(c.target) + ":" + strike });
        if (destroying)
        {
            EXPECT_EQ(Object::IDToPointer(victimID), nullptr) << "destroyed at once, as the script asked";
            const std::string victim = c.victim;
            Object* kept = Object::IDToPointer(playedFlagID);
            // The flag's object goes only with the whole stage; losing an Animation component
            // leaves it there, switched off.
            EXPECT_EQ(kept == nullptr, victim == "Stage");
            if (kept != nullptr)
            {
                EXPECT_FALSE(static_cast<Orlim::GameObject*>(kept)->IsSelfActive());
            }
            strikeWith("", "");
            s_LegacyClock += 0.0625;
            PlayerLoop(true);
            // The stage and, when another Animation went, the copy struck play on.
            const double slid = c.bySample ? 0.4375 : 0.6875;
            AnimationState* slide = stage->GetState("Slide");
            ASSERT_NE(slide, nullptr);
            EXPECT_NEAR(slide->GetTime(), slid, 1e-6);
            EXPECT_FLOAT_EQ(mover->GetLocalPosition().x, float(slid)) << "the next frame slides on";
            if (victim == "Next")
            {
                Animation* struck = static_cast<Orlim::GameObject*>(Object::IDToPointer(copyIDs[0]))->QueryComponent<Animation>();
                ASSERT_NE(struck, nullptr);
                // The struck copy is at 0.6875 s either way, since both Sample() and the frame
                // took it to 0.625 s first.
                EXPECT_NEAR(struck->GetState("Slide")->GetTime(), 0.6875, 1e-6);
                EXPECT_FLOAT_EQ(child(*struck, "Mover")->GetLocalPosition().x, 0.6875f);
            }
            // Destroys the copies still there, so the next case again starts with the stage alone.
            // A copy destroyed by the strike is found as null and passed over.
            for (int copyID : copyIDs)
                if (Object* copy = Object::IDToPointer(copyID))
                    DestroyObjectHighLevel(copy);
            if (!gLegacyErrors.empty())
                ADD_FAILURE() << gLegacyErrors.front();
            gLegacyErrors.clear();
            // The checks below concern the stage's own flags and "Blink", which a destroy case
            // leaves out of play.
            continue;
        }
        // Each target has its own kind of flag: the active flag of the game object, or the enabled
        // flag of the script.
        EXPECT_FALSE((std::string(c.target) == "Flag" ? flag->GetGameObject().IsSelfActive() : switchStriker->GetEnabled()));
        strikeWith("", "");
        s_LegacyClock += 0.0625;
        PlayerLoop(true);

        AnimationState* slide = stage->GetState("Slide");
        ASSERT_NE(slide, nullptr);
        if (strike == "remove" || strike == "add")
        {
            EXPECT_EQ(stage->GetState("Blink") == nullptr, strike == "remove");
            // The script adds forty clips, numbered from 0, so "Added39" shows that the whole loop
            // ran even though the list of states moved under the blend.
            EXPECT_EQ(stage->GetState("Added39") != nullptr, strike == "add");
            EXPECT_NEAR(slide->GetTime(), 0.6875, 1e-6);
            EXPECT_FLOAT_EQ(mover->GetLocalPosition().x, 0.6875f) << "the next frame slides on";
            ScriptingInvocation report(receiver->GetInstance(), "ReportReach");
            report.Invoke();
            // 2 * 0.6875 = 1.375. That this is the only entry also shows that the follow-up frame
            // struck nothing again.
            EXPECT_EQ(TakeLegacyJournal(), std::vector<std::string>{ "Reach:1.375" });
        }
        else
        {
            // Stopping the animation and switching the stage off both leave the two states
            // disabled; only the second also leaves the stage's object inactive.
            EXPECT_FALSE(slide->GetEnabled());
            EXPECT_FALSE(stage->GetState("Blink")->GetEnabled());
            EXPECT_EQ(stageObject.IsSelfActive(), strike != "deactivate");
        }
        if (!gLegacyErrors.empty())
            ADD_FAILURE() << gLegacyErrors.front();
        gLegacyErrors.clear();
    }
    // Leaves the stage active for whatever plays in this process next.
    stageObject.SetSelfActive(true);
}
