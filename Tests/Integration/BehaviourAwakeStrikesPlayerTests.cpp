// The copies of a controller's state machine behaviours are made, and awoken, while the
// Animator binds. A copy whose Awake binds that Animator again, takes its controller or
// destroys it leaves the Animator with one set of behaviours, or gone; one that destroys
// another object destroys it; one that binds the Animator again from its OnDestroy leaves it
// playing; one whose put-aside copy destroys the Animator in its OnDestroy leaves it gone. When
// the update binds an Animator left unbound by a change of its controller, a copy's Awake may not
// destroy it at once: the Animator plays on. The game plays on and ends cleanly.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Serialize/ScriptingSerializationHooks.h"
#include "Runtime/Testing/ExpectedLog.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // "Dancer": an Animator playing the locomotion controller, with two behaviours of the
    // striking class on its Idle state.
    void AddDancer(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        AnimationClipWriter clips(writer, 0);
        AnimatorControllerWriter controllers(writer, 0);
        AnimationClip& clip = clips.AddClip("Sway", true);
        AnimationCurveVec3 line;
        line.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        line.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
        clip.AddPositionCurve(line, "");
        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f));
        const PPtr<AnimationClip> sway(&clip);
        AnimatorController& controller = controllers.AddController("Dance", {sway, sway, sway, sway});
        MonoScript* script = static_cast<MonoScript*>(writer.Create(MonoScript::GetClassIDStatic()));
        script->SetName("StrikesItsAnimatorInAwake");
        script->InitializeAndRegisterScript("", "StrikesItsAnimatorInAwake", "", "Assembly-CSharp.dll", false);
        writer.AddSharedAsset(0, *script);
        for (int i = 0; i < 2; ++i)
        {
            VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(writer.Create(VezeVezozazuv::GetClassIDStatic()));
            GetScriptingSerializationHooks().setBehaviourScript(*behaviour, script->GetInstanceID());
            writer.AddSharedAsset(0, *behaviour);
            controller.GetBehaviourList().push_back(PPtr<VezeVezozazuv>(behaviour));
            controller.GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(i);
        }
        controller.GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(
            std::make_pair(StateKey(kinetra::processCRC32("Base.Idle"), 0), StateRange(0, 2)));
        Orlim::GameObject& dancer = writer.CreateGameObject(0, "Dancer");
        Animator* animator = static_cast<Animator*>(writer.AddComponent(0, dancer, Animator::GetClassIDStatic()));
        ASSERT_NE(animator, nullptr);
        animator->SetController(&controller);
        writer.CreateGameObject(0, "Placeholder");
    }
}

TEST(BehaviourAwakeStrikesPlayer, ABehaviourCopyThatRebindsTakesTheControllerOrDestroysItsAnimatorInAwakeLeavesTheAnimatorPlaying)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("behaviourawake", "BehaviourAwakeStrikes", &AddDancer);
    ASSERT_EQ(game.status, 0) << game.log;
    EXPECT_EQ(game.lines, "awakes 2 playing True\n"
                          "rebind awakes 3 animator True controller True behaviour True placeholder True\n"
                          "controller awakes 1 animator True controller False behaviour False placeholder True\n"
                          "other awakes 2 animator True controller True behaviour True placeholder False\n"
                          "ondestroy awakes 2 animator True controller True behaviour True placeholder False\n"
                          "ondestroy rebound True\n"
                          "plays True\n"
                          "update awakes 2 animator True behaviour True\n"
                          "update plays True\n"
                          "destroy awakes 1 animator False controller False behaviour False placeholder False\n"
                          "plays on frames 4 animator False\n"
                          "retired awakes 3 animator False controller False behaviour False placeholder False\n"
                          "retired plays on frames 4 animator False\n")
        << game.log;
    // Refused once: in the update, not while a script binds the Animator.
    const std::string refused = "Destroying components immediately is not permitted";
    const size_t first = game.log.find(refused);
    EXPECT_NE(first, std::string::npos) << game.log;
    EXPECT_EQ(game.log.find(refused, first + refused.size()), std::string::npos) << game.log;
    EXPECT_EQ(game.log.find(" stack frames."), std::string::npos) << "no crash report\n" << game.log;
}
