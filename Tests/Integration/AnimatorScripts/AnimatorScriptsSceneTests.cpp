// A scene written by the data-folder writer and played by the headless player with a
// script: an Animator plays a clip that moves its root and "Arm" and fires an event,
// and a script on the same object handles OnAnimatorMove and the event. The managed
// runtime starts once per process, so the scenario is one test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tests/Integration/ScriptedBatchPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
// Moved forward by the loop in the test, by at most 0.125 s a frame, so the playback position does
// not depend on real time.
double s_MoverClock = 0.0;
double MoverClock() { return s_MoverClock; }
void MoverNoSleep(double) {}

// Both keys get the slope of the line as their in and out tangents, which makes the curve
// straight; flat tangents would ease in and out. The keys are one second apart, so the slope is
// simply to - from: from 5 to 6 it is 1, and at 0.5 s the curve stands at 5.5.
AnimationCurveVec3 LineAlongX(float from, float to)
{
    AnimationCurveVec3 curve;
    const float slope = to - from;
    curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(from, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
    curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(to, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
    return curve;
}

// Builds the scene in an engine of its own, saves it and shuts that engine down, so the player
// later gets everything from the files. It returns void because it uses ASSERT macros.
void WriteMoverFolder(const fs::path& data)
{
    fs::create_directories(data / "Managed");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/OrlimEngine.dll", data / "Managed/OrlimEngine.dll");
    fs::copy_file(ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll", data / "Managed/Assembly-CSharp.dll");
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();
    {
        DataFolderWriter writer(data.string());
        writer.AddScene("Assets/Mover.scene");
        MonoManager* scripting = static_cast<MonoManager*>(writer.Create(MonoManager::GetClassIDStatic()));
        scripting->SetAssemblyNames({"OrlimEngine.dll", "", "Assembly-CSharp.dll"});
        writer.AddGlobalManager(*scripting);

        Orlim::GameObject& root = writer.CreateGameObject(0, "Root");
        // The second object is made a child of the root, since the clip addresses it by the path
        // "Arm" and the test fetches it as the root's first child.
        writer.CreateGameObject(0, "Arm", root.QueryComponent<Transform>());
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("AnimatorMover");
        script->InitializeAndRegisterScript("", "AnimatorMover", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        VezeVezozazuv* mover = static_cast<VezeVezozazuv*>(writer.AddComponent(0, root, VezeVezozazuv::GetClassIDStatic()));
        ASSERT_NE(mover, nullptr);
        // A behaviour component is created without knowing its script. This hook ties it to the
        // script by instance ID, so the script object has to be made first.
        GetScriptingSerializationHooks().setBehaviourScript(*mover, script->GetInstanceID());

        AnimationClipWriter clips(writer, 0);
        AnimationClip& move = clips.AddClip("Move", false);
        move.AddPositionCurve(LineAlongX(0, 1), "Arm");
        // An empty path means the object that carries the Animator. Starting at 5 keeps this
        // curve's values well away from the 7 the script sets, so the test can tell which of them
        // placed the root.
        move.AddPositionCurve(LineAlongX(5, 6), "");
        AnimationEvent step;
        // A quarter of a second lies inside the half second the test plays, so the event has to
        // fire, and fire only once.
        step.time = 0.25f;
        step.functionName = "OnStep";
        move.SetRuntimeEvents(&step, 1);
        // Comes after the curves and the event have been added, because it builds the clip's
        // playable form from what the clip holds.
        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(move, 0.0f, 1.0f));
        AnimatorControllerWriter controllers(writer, 0);
        AnimatorControllerShape shape;
        // One state needs just one clip, so the list handed to AddController has a single entry.
        shape.singleState = true;
        AnimatorController& controller = controllers.AddController("OneState", {PPtr<AnimationClip>(&move)}, shape);
        Animator* animator = static_cast<Animator*>(writer.AddComponent(0, root, ClassID(Animator)));
        ASSERT_NE(animator, nullptr);
        animator->SetController(&controller);
        // Writes only once all objects exist and refer to each other: the script on the behaviour,
        // the clip in the controller, the controller on the Animator.
        ASSERT_TRUE(writer.Write());
    }
    // The built-in resources a built game carries beside its data.
    ASSERT_TRUE(WriteBuiltinResources((data.parent_path() / "Contents").string()));
    CleanupEngine();
    CleanupPersistentManager();
}

std::string TakeMoverJournal()
{
    ScriptingInvocation take(scripting_class_from_fullname("Assembly-CSharp.dll", "", "Journal"), "Take");
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(take.Invoke()));
}

// Gives null unless exactly one Animator exists, so a scene that loaded none or a stray second one
// fails at the caller's check.
Animator* FindTheAnimator()
{
    std::vector<Object*> found;
    Object::FindObjectsOfType(ClassID(Animator), &found);
    return found.size() == 1 ? static_cast<Animator*>(found[0]) : nullptr;
}
}

// The clip drives both the root and the arm. The arm has to follow its curve while the root stays
// where the script's OnAnimatorMove puts it, and the event has to reach the same script with its
// clip and weight.
TEST(AnimatorScriptsScene, AScriptsOnAnimatorMoveReplacesTheRootWriteAndTheClipsEventReachesIt)
{
    const fs::path root = fs::read_symlink("/proc/self/exe").parent_path() / "IntegrationScratch" / ("Mover-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path data = root / "Data";
    const std::string savedDirectory = File::GetCurrentDirectory();
    WriteMoverFolder(data);
    ASSERT_TRUE(StartScriptedBatchPlayer(root, data, &MoverClock, &MoverNoSleep));

    Animator* animator = FindTheAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialize());
    Transform& own = *animator->GetGameObject().QueryComponent<Transform>();
    Transform& arm = own.GetChild(0);
    // Discards what was journalled while the scene started, so the search for the event covers
    // only the frames played below.
    TakeMoverJournal();
    double played = 0.0;
    // Counts the time the engine really played, which need not match the clock's step in every
    // frame. Each step is cut to what is left of the half second, the small margin absorbs
    // rounding, and the limit of 100 frames ends the loop if time does not move.
    for (int frame = 0; frame < 100 && played < 0.5 - 1e-6; ++frame)
    {
        s_MoverClock += std::min(0.125, 0.5 - played);
        PlayerLoop(true);
        played += GetTimeManager().GetDeltaTime();
    }
    // Half a second into a straight line from 0 to 1 is 0.5, which shows that the clip was played
    // and that the script's handler did not stop the arm's curve from being written.
    EXPECT_NEAR(0.5f, arm.GetLocalPosition().x, 1e-4f);
    EXPECT_FLOAT_EQ(7.0f, own.GetPosition().x) << "the script placed the root; its own curve (5.5 now) was not written";
    // The Animator's own idea of the root position has to agree with the Transform the script
    // moved.
    EXPECT_FLOAT_EQ(7.0f, animator->GetAvatarPosition().x);
    const std::string journal = TakeMoverJournal();
    EXPECT_NE(std::string::npos, journal.find("Move"));
    const size_t step = journal.find("Step:animator");
    EXPECT_NE(std::string::npos, step) << journal;
    EXPECT_NE(std::string::npos, journal.find("Step:animator:Move:1:Play:nostate")) << "the event knows the clip, its weight and the state: " << journal;
    // The search starts one character after the first hit so that it does not find that one again.
    // Had there been no hit, npos + 1 wraps round to 0 and the whole journal is searched.
    EXPECT_EQ(std::string::npos, journal.find("Step:", step + 1)) << "the event at 0.25 s, once: " << journal;

    // The runtime's root domain goes at the program's end, once the results are reported.
    EXPECT_TRUE(PlayerCleanupBeforeExit(true));
    SetIsBatchmode(false);
    // Goes back to the earlier directory before the scratch folder is deleted.
    File::SetCurrentDirectory(savedDirectory);
    fs::remove_all(root);
}
