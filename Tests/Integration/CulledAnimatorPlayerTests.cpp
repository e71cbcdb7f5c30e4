// An Animator culled by its renderers' visibility, as a game sets one up to save the work of
// characters nobody sees: it animates while seen, stands still while no camera sees its
// renderer, and animates again once seen again.
#include <gtest/gtest.h>
#include <string>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Tests/Integration/ScriptedPlayer.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"

namespace
{
    // "Root" with an Animator whose one-state controller moves its child "Arm" from x 0 to 1
    // over ten seconds: slow enough that a loaded machine's long frames never reach its end.
    void AddAnimatedArm(DataFolderWriter& writer, const std::vector<Orlim::GameObject*>&)
    {
        AnimationClipWriter clips(writer, 0);
        AnimationClip& move = clips.AddClip("Move", false);
        AnimationCurveVec3 curve;
        const Vector3f slope(0.1f, 0, 0);
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0), slope, slope));
        curve.AddKey(AnimationCurveVec3::Keyframe(10.0f, Vector3f(1, 0, 0), slope, slope));
        move.AddPositionCurve(curve, "Arm");
        ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(move, 0.0f, 10.0f));
        AnimatorControllerWriter controllers(writer, 0);
        AnimatorControllerShape shape;
        shape.singleState = true;
        AnimatorController& controller = controllers.AddController("OneState", {PPtr<AnimationClip>(&move)}, shape);
        Orlim::GameObject& root = writer.CreateGameObject(0, "Root");
        writer.CreateGameObject(0, "Arm", root.QueryComponent<Transform>());
        Animator* animator = static_cast<Animator*>(writer.AddComponent(0, root, ClassID(Animator)));
        ASSERT_NE(animator, nullptr);
        animator->SetController(&controller);
    }
}

TEST(CulledAnimatorPlayer, AnAnimatorCulledCompletelyStandsStillWhileUnseenAndAnimatesWhenSeenAgain)
{
    const HeadlessScriptedGame game = PlayHeadlessScriptedGame("culled", "CulledAnimator", &AddAnimatedArm);
    ASSERT_EQ(game.status, 0) << game.log;
    for (const char* line : {"seen True\n", "away True\n", "back True\n"})
        EXPECT_NE(game.lines.find(line), std::string::npos) << line << game.lines << game.log;
}
