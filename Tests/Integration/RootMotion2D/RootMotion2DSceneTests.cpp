// The headless player's frame loop drives 2D bodies by an Animator's root motion: a box
// body resting on a ground box and a kinematic box in the air carry Animators whose
// clip's motion curves move 2 units along x a second. The motion reaches the dynamic
// body as a velocity that the 2D physics step turns into its move, and places the
// kinematic one directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/Physics2DObjectsWriter.h"
#include "Tools/DataFolderWriter/BuiltinShaders.h"

namespace fs = std::filesystem;

namespace
{
    // The time the player runs on. The test zeroes it before the engine starts, and only
    // PlayFixedFrames moves it on, so the results don't depend on how fast the machine is.
    double s_WalkerClock = 0.0;
    double WalkerClock() { return s_WalkerClock; }
    // Returns at once, so a frame that asks to wait costs no real time.
    void WalkerNoSleep(double) {}

    // Shared by the time manager saved in the folder and by the clock's advance per frame, so that
    // one frame spans one physics step. Changing it changes the time that the frame counts below
    // stand for: 25 frames are 0.5 seconds.
    const float kFixedStep = 0.02f;

    // Brings up an engine only for writing and takes it down again, since the test then starts the
    // player's own in the same process. False when either the data or the built-in resources could
    // not be written.
    bool WriteWalkerFolder(const fs::path& data)
    {
        InitPathNamePersistentManager();
        InitializeEngineNoGraphics();
        bool written = false;
        {
            // The inner scope ends the writer and the physics helper while the engine they work
            // with is still up; only the result outlives them.
            DataFolderWriter writer(data.string());
            writer.AddScene("Assets/Walker.scene");
            TimeManager& time = *static_cast<TimeManager*>(writer.Create(TimeManager::GetClassIDStatic()));
            time.SetFixedDeltaTime(kFixedStep);
            writer.AddGlobalManager(time);
            Physics2DObjectsWriter physics(writer, 0);
            physics.GetSettings().SetGravity(Vector2f(0.0f, -9.81f));
            // The ground's top at y 0.5: the walker rests on it from the start.
            physics.AddBox("Ground", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(40.0f, 1.0f), false);
            // Centre 1.0 less half the height of 1.0 puts the underside at 0.5, exactly the
            // ground's top, so there is no drop to wait out.
            physics.AddBox("Walker", Vector3f(0.0f, 1.0f, 0.0f), Vector2f(1.0f, 1.0f), true);
            Orlim::GameObject& glider = physics.AddBox("Glider", Vector3f(0.0f, 3.0f, 0.0f), Vector2f(1.0f, 1.0f), true);
            // Set before the scene is written, so the loaded body is kinematic from its first step
            // and gravity leaves it at y 3. Its underside at 2.5 clears the walker's top at 1.5,
            // so the two never touch.
            glider.QueryComponent<Rigidbody2D>()->SetIsKinematic(true);
            written = writer.Write();
        }
        // The built-in resources a built game carries beside its data.
        written = written && WriteBuiltinResources((data.parent_path() / "Contents").string());
        // Reached after a failed write too, as nothing above returns early. The teardown runs in
        // the reverse order of the start.
        CleanupEngine();
        CleanupPersistentManager();
        return written;
    }

    // Searches the loaded objects and gives the first match, or nullptr; the names looked up here
    // are each used once in the scene.
    Orlim::GameObject* FindNamed(const char* name)
    {
        std::vector<Object*> found;
        Object::FindObjectsOfType(ClassID(GameObject), &found);
        for (Object* object : found)
            if (std::string(object->GetName()) == name)
                return static_cast<Orlim::GameObject*>(object);
        return nullptr;
    }

    // The object comes back not yet awakened: the caller fills it first and then calls
    // AwakeFromLoad itself.
    template<class T>
    T* NewSceneAsset()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    void PlayFixedFrames(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            // Advanced before the loop runs, so that the frame already sees a full step of elapsed
            // time.
            s_WalkerClock += kFixedStep;
            PlayerLoop(true);
        }
    }
}

TEST(RootMotion2DScene, AnAnimatorsRootMotionMovesItsBodyThroughThe2DPhysicsStep)
{
    // The process id keeps test processes running at the same time out of each other's folders; a
    // leftover under the same id is cleared first.
    const fs::path root = fs::temp_directory_path() / ("OrlimRootMotion2D-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data");
    ASSERT_TRUE(WriteWalkerFolder(root / "Data"));

    const std::string savedDirectory = File::GetCurrentDirectory();
    s_WalkerClock = 0.0;
    SetIsBatchmode(true);
    ASSERT_TRUE(PlayerInitEngineNoGraphics((root / "Data").string(), (root / "Contents").string()));
    ASSERT_TRUE(PlayerInitEngineGraphics(true));
    SwitchToBatchmode();
    // The time manager exists only once the engine is up, and the clock has to be in place before
    // the first scene loads and frames are played.
    GetTimeManager().SetTimeSource(&WalkerClock);
    GetTimeManager().SetSleepFunction(&WalkerNoSleep);
    PlayerLoadFirstScene();
    PlayerInitState();

    Orlim::GameObject* walker = FindNamed("Walker");
    ASSERT_NE(walker, nullptr);
    Rigidbody2D* body = walker->QueryComponent<Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    // Played before any Animator exists: the position reached is the baseline for the later move.
    PlayFixedFrames(10);
    const Vector2f rest = body->GetPosition();
    EXPECT_NEAR(0.0f, rest.x, 1e-3f);
    EXPECT_NEAR(1.0f, rest.y, 0.02f) << "resting on the ground";

    // The clip's motion curves: 2 units along x a second, no turn.
    AnimationClip* clip = NewSceneAsset<AnimationClip>();
    clip->SetName("Walk");
    // The keys are one second apart, so the slope is simply to - from. With that slope as the
    // tangent at both ends the curve is a straight line: from 0 to 2 it passes 1 at half a second.
    const auto line = [](float from, float to) {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, from, to - from, to - from));
        curve.AddKey(Keyframe(1.0f, to, to - from, to - from));
        return curve;
    };
    // A position and a rotation quaternion; 0, 0, 0, 1 held throughout is the identity.
    const struct { const char* attribute; float from, to; } kMotion[] = {
        {"MotionT.x", 0, 2}, {"MotionT.y", 0, 0}, {"MotionT.z", 0, 0}, {"MotionQ.x", 0, 0}, {"MotionQ.y", 0, 0}, {"MotionQ.z", 0, 0}, {"MotionQ.w", 1, 1},
    };
    for (const auto& channel : kMotion)
        clip->AddFloatCurve(line(channel.from, channel.to), "", ClassID(Animator), channel.attribute);
    // Built from the curves added above, over the same 0 to 1 second that their keys span, and
    // before the clip is awakened.
    ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f));
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    AnimatorController* controller = NewSceneAsset<AnimatorController>();
    controller->SetName("Walking");
    AnimatorControllerShape shape;
    shape.singleState = true;
    AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(clip)}, shape);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Both boxes share the one controller. The result is null when the component could not be
    // added, which the callers assert on.
    const auto addAnimator = [&](Orlim::GameObject& gameObject) {
        Animator* animator = static_cast<Animator*>(AddComponent(gameObject, "Animator"));
        if (animator != nullptr)
        {
            animator->SetUpdateMode(Animator::kUpdateModePhysics);
            animator->SetApplyRootMotion(true);
            animator->SetController(controller);
        }
        return animator;
    };
    Orlim::GameObject* glider = FindNamed("Glider");
    ASSERT_NE(glider, nullptr);
    Rigidbody2D* gliderBody = glider->QueryComponent<Rigidbody2D>();
    ASSERT_TRUE(gliderBody != nullptr && gliderBody->GetIsKinematic());
    // Taken before the glider has an Animator, so the difference later is the motion's alone.
    const Vector2f gliderStart = gliderBody->GetPosition();
    Animator* animator = addAnimator(*walker);
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsInitialize());
    ASSERT_NE(addAnimator(*glider), nullptr);

    // Half a second of the clip: 1 unit along x at 2 units a second, no fall, no lift.
    PlayFixedFrames(25);
    const Vector2f moved = body->GetPosition();
    // The tolerance of 0.1 is two and a half frames of travel at 0.04 units each.
    EXPECT_NEAR(1.0f, moved.x - rest.x, 0.1f);
    EXPECT_NEAR(rest.y, moved.y, 0.02f);
    EXPECT_NEAR(2.0f, body->GetVelocity().x, 0.1f) << "the clip's speed as the body's velocity";
    EXPECT_NEAR(moved.x, walker->QueryComponent<Transform>()->GetPosition().x, 1e-3f) << "the transform follows the body";
    const Vector2f glided = gliderBody->GetPosition();
    EXPECT_NEAR(1.0f, glided.x - gliderStart.x, 0.1f) << "the kinematic body is placed by the motion";
    // Half a second of free fall would have lowered it by about 1.2 units.
    EXPECT_NEAR(gliderStart.y, glided.y, 1e-3f);
    EXPECT_NEAR(0.0f, gliderBody->GetVelocity().x, 1e-3f) << "placed, not pushed";

    // Root motion off: the body is left to the physics alone and friction stops it.
    animator->SetApplyRootMotion(false);
    // Only the walker's Animator was switched; the glider's goes on applying its motion.
    PlayFixedFrames(25);
    const Vector2f left = body->GetPosition();
    // Another half second at full speed would add 1 unit, so staying under half of that shows the
    // drive has ended while leaving room to slide.
    EXPECT_LT(left.x - moved.x, 0.5f) << "no longer driven at 2 units a second";
    PlayFixedFrames(25);
    // The slide had the previous 25 frames to run out; over these the body has to stay put in
    // either direction.
    EXPECT_NEAR(left.x, body->GetPosition().x, 0.05f);

    // The player is shut down before its working directory is put back and its folder deleted.
    EXPECT_TRUE(PlayerCleanup(false));
    File::SetCurrentDirectory(savedDirectory);
    SetIsBatchmode(false);
    fs::remove_all(root);
}
