// A scene written by the data-folder writer and played by the headless player: roots
// with an Animator whose one-state controller plays a generic clip that moves "Arm"
// from x 0 to 1 over a second. The frame loop's hooks drive the Animators; their
// steps run on the job system's workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
    // Writes a scene of a thousand animated roots, loads it in the player and compares where their
    // arms stand after known amounts of time. Time comes from s_AnimatorClock alone: PlayFor and
    // PlayAndRecord move it forward before each PlayerLoop call, and sleeping does nothing, so
    // results do not depend on the machine's speed. The test first checks playback speeds, then
    // that one thread and the workers give equal results, and last that an edited clip takes
    // effect. Each stage carries on with the Animators as the one before left them.
    double s_AnimatorClock = 0.0;
    double AnimatorClock() { return s_AnimatorClock; }
    void AnimatorNoSleep(double) {}

    // Must be above 100, since the test gives out speeds in a cycle of 100 and reads the Animator
    // at index 100.
    const int kRootCount = 1000;

    // The slope at both keys equals the whole change over the one-second clip, which makes the
    // curve a straight line. From 10 to 12 the slope is 2, so x at 0.25 seconds is 10.5.
    AnimationCurveVec3 ArmMove(float from, float to)
    {
        AnimationCurveVec3 curve;
        const float slope = to - from;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(from, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(to, 0, 0), Vector3f(slope, 0, 0), Vector3f(slope, 0, 0)));
        return curve;
    }

    bool WriteAnimatorFolder(const fs::path& data)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            // The writer lives in its own scope so that it is gone before the engine is cleaned
            // up.
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Animator.scene");
            AnimationClipWriter clips(writer, 0);
            AnimationClip& move = clips.AddClip("Move", false);
            move.AddPositionCurve(ArmMove(0.0f, 1.0f), "Arm");
            // The muscle clip is built before the controller is made from the clip and before
            // anything is written.
            if (!AnimationClipWriter::BuildMuscleClip(move, 0.0f, 1.0f))
                return false;
            AnimatorControllerWriter controllers(writer, 0);
            AnimatorControllerShape shape;
            shape.singleState = true;
            AnimatorController& controller = controllers.AddController("OneState", {PPtr<AnimationClip>(&move)}, shape);
            for (int i = 0; i < kRootCount; ++i)
            {
                Orlim::GameObject& root = writer.CreateGameObject(0, "Root" + std::to_string(i));
                // The child's name must match the path "Arm" that the curve is bound to. It is the
                // root's one child, which is why ArmOf can take child 0.
                writer.CreateGameObject(0, "Arm", root.QueryComponent<Transform>());
                Animator* animator = static_cast<Animator*>(writer.AddComponent(0, root, ClassID(Animator)));
                if (animator == nullptr)
                    return false;
                // All roots share one controller and so one clip, which lets a single edit to that
                // clip reach every Animator later in the test.
                animator->SetController(&controller);
            }
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((data.parent_path() / "Contents").string());
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    std::vector<Animator*> FindAnimators()
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(ClassID(Animator), &found);
        std::vector<Animator*> animators;
        for (Object* object : found)
            animators.push_back(static_cast<Animator*>(object));
        return animators;
    }

    Transform& ArmOf(Animator& animator) { return animator.GetGameObject().QueryComponent<Transform>()->GetChild(0); }

    // Plays frames of `step` seconds until the Animators' time has advanced by `seconds`.
    void PlayFor(double seconds, double step)
    {
        // Adds up the delta time the time manager reports, not the clock steps, because the two
        // may differ on a frame. The last step is cut to what remains, and the small margin keeps
        // rounding from adding a frame. The limit of 1000 frames ends the loop if time stands
        // still. Playing 0.5 seconds in steps of 0.125 takes four frames when each step is
        // reported in full.
        double played = 0.0;
        for (int frame = 0; frame < 1000 && played < seconds - 1e-6; ++frame)
        {
            s_AnimatorClock += std::min(step, seconds - played);
            PlayerLoop(true);
            played += GetTimeManager().GetDeltaTime();
        }
    }

    // Values are laid out frame by frame, and within a frame in the order of the Animators passed
    // in. Two recordings can be compared element by element only if both were given the same list
    // and frame count.
    std::vector<float> PlayAndRecord(const std::vector<Animator*>& animators, int frames)
    {
        std::vector<float> values;
        for (int frame = 0; frame < frames; ++frame)
        {
            s_AnimatorClock += 0.05;
            PlayerLoop(true);
            for (Animator* animator : animators)
                values.push_back(ArmOf(*animator).GetLocalPosition().x);
        }
        return values;
    }
}

TEST(AnimatorScene, AWrittenAnimatorPlaysItsClipOnTheWorkersAndFollowsAChangedClip)
{
    const fs::path root = fs::temp_directory_path() / ("OrlimAnimator-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    ASSERT_TRUE(WriteAnimatorFolder(root / "Data"));

    const std::string savedDirectory = File::GetCurrentDirectory();
    s_AnimatorClock = 0.0;
    SetIsBatchmode(true);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    // The time source is replaced before the first scene loads, so its frames run on the test's
    // clock from the start.
    GetTimeManager().SetTimeSource(&AnimatorClock);
    GetTimeManager().SetSleepFunction(&AnimatorNoSleep);
    PlayerLoadFirstScene();
    PlayerInitState();

    std::vector<Animator*> animators = FindAnimators();
    ASSERT_EQ(size_t(kRootCount), animators.size());
    for (Animator* animator : animators)
    {
        ASSERT_TRUE(animator->IsInitialize()) << "bound when the scene loaded";
        ASSERT_NE(-1, animator->GetNormalListIndex());
    }
    // Speeds run from 0.5 to 1.49 in steps of 0.01 and repeat every 100 Animators, so neighbours
    // stand at different poses and a mix-up between their steps would show. Index 0 is then set to
    // 1 for easy sums.
    for (size_t i = 0; i < animators.size(); ++i)
        animators[i]->SetPlaybackSpeed(0.5f + float(i % 100) * 0.01f);
    animators[0]->SetPlaybackSpeed(1.0f);

    // Half a second at speed 1 brings the arm to 0.5. The Animator at index 100 has speed 0.5,
    // since 100 % 100 is 0, and reaches 0.25.
    PlayFor(0.5, 0.125);
    EXPECT_NEAR(0.5f, ArmOf(*animators[0]).GetLocalPosition().x, 1e-4f) << "half way through the clip before LateUpdate";
    EXPECT_NEAR(0.25f, ArmOf(*animators[100]).GetLocalPosition().x, 1e-4f) << "at half speed";

    // The same frames on the calling thread and on the workers, each from a fresh binding.
    Animator::SetStepJobsOnCallingThread(true);
    for (Animator* animator : animators)
        animator->Rebind();
    const std::vector<float> oneThread = PlayAndRecord(animators, 4);
    Animator::SetStepJobsOnCallingThread(false);
    for (Animator* animator : animators)
        animator->Rebind();
    const std::vector<float> workers = PlayAndRecord(animators, 4);
    // Compared without a tolerance: 4 frames of 1000 arms must match to the last bit, whichever
    // thread ran each step.
    EXPECT_EQ(oneThread, workers);

    // A changed clip: the controller's users rebind and the next frame follows the new curve.
    AnimationClip* clip = animators[0]->GetAnimationClips().empty() ? nullptr : animators[0]->GetAnimationClips()[0];
    ASSERT_NE(clip, nullptr);
    // The old curve is removed first so that "Arm" has a single position curve. The muscle clip is
    // rebuilt before ClipWasModified tells the users, so what they bind to next is already the new
    // data.
    clip->GetPositionCurves().clear();
    clip->AddPositionCurve(ArmMove(10.0f, 12.0f), "Arm");
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f));
    clip->ClipWasModified();
    EXPECT_FALSE(animators[0]->IsInitialize()) << "unbound by the change";
    // Playback starts over with the new binding: at speed 1, a quarter of a second along the line
    // from 10 to 12 gives 10.5.
    PlayFor(0.25, 0.125);
    EXPECT_TRUE(animators[0]->IsInitialize());
    EXPECT_NEAR(10.5f, ArmOf(*animators[0]).GetLocalPosition().x, 1e-3f);

    EXPECT_TRUE(PlayerCleanup(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    fs::remove_all(root);
}
