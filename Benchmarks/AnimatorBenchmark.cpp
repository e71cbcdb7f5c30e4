// A batch-mode frame of 10^3 generic Animators, each a root with 20 bones whose
// one-state controller plays a clip that moves and turns every bone: both phases of
// the update, with the step jobs on the calling thread ("one worker") and on all
// workers, in ms per frame, with the allocations made during the frames. The anchor
// is the animation core's bare evaluation of the same characters (state machine and
// layers per Animator on one thread, no transform writes).
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkSupport.h"
#include "Benchmarks/LibcAllocationCounter.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

namespace
{
    // One measure in BestOfFive plays an untimed frame and five runs of kFrames, so 1 + 5 * 20 =
    // 101 frames for each Animator. RequireTimePlayed relies on that sum.
    const int kAnimators = 1000, kBones = 20, kFrames = 20;
    const float kFrameTime = 1.0f / 60.0f;

    // The time is the fastest run's, per frame, while the two counts cover all five timed runs
    // together. They must be divided by 5 * kFrames before they can be set beside the time.
    struct FrameMeasure
    {
        double ms;
        long libc;
        long engine;
    };

    // Curves go in first, then the muscle clip is built from them, and the clip is awakened last.
    // A curve added after the build would not be part of what was built.
    AnimationClip& MakeBoneClip()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetName("Bones");
        clip->SetLegacy(false);
        for (int b = 0; b < kBones; ++b)
        {
            // The path is the bone's name alone because MakeCharacter hangs the bones straight
            // under the root. Both loops have to form the same names, or the curves would have no
            // bone to move.
            const std::string path = "Bone" + std::to_string(b);
            AnimationCurveVec3 move;
            move.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, float(b), 0)));
            // Only x and z change, so bone 7 goes from (0, 7, 0) to (1, 7, 0.5) within the second.
            move.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, float(b), 0.5f)));
            clip->AddPositionCurve(move, path);
            AnimationCurveQuat turn;
            turn.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
            // A quaternion holds the sine and cosine of half the angle: 0.3827 and 0.9239 belong
            // to 22.5 degrees, so the bone turns by 45 degrees about y.
            turn.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0.38268343f, 0, 0.92387953f)));
            AnimationClip::QuaternionCurve rotation;
            rotation.path = path;
            rotation.curve = turn;
            clip->GetRotationCurves().push_back(rotation);
        }
        AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *clip;
    }

    // Every character is given the same controller, which therefore has to outlive them all; main
    // destroys the roots before it.
    Orlim::GameObject& MakeCharacter(AnimatorController& controller)
    {
        Orlim::GameObject& root = CreateGameObject("Character", "Transform", "Animator", nullptr);
        for (int b = 0; b < kBones; ++b)
            CreateGameObject(("Bone" + std::to_string(b)).c_str(), "Transform", nullptr).QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>());
        root.QueryComponent<Animator>()->SetController(&controller);
        return root;
    }

    // Takes the frame as a template parameter, so a lambda is called directly, with no
    // std::function between the clock and the work.
    template<class Frame>
    FrameMeasure BestOfFive(Frame frame)
    {
        // This frame is neither timed nor counted, so work done only the first time stays out of
        // the figures. It still moves the states on, which is why RequireTimePlayed expects one
        // frame more than the timed ones.
        frame();
        FrameMeasure best = {1e30, 0, 0};
        const long engineBefore = LiveAllocations();
        g_LibcAllocations = 0;
        for (int run = 0; run < 5; ++run)
        {
            // Counting is on just around the clocked loop, so libc allocations made between the
            // runs or by the checks and printing do not enter the figure.
            g_Counting = true;
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            for (int i = 0; i < kFrames; ++i)
                frame();
            // Dividing by kFrames gives nanoseconds per frame, and 1e-6 turns them into
            // milliseconds: a run of 40,000,000 ns over 20 frames is 2 ms.
            const double ms = NanosecondsPer(start, BenchmarkClock::now(), kFrames) * 1e-6;
            g_Counting = false;
            if (ms < best.ms)
                best.ms = ms;
        }
        best.libc = g_LibcAllocations.load();
        // A difference of two readings: a block allocated and freed between them cancels out, and
        // the result may be negative, hence the signed format in the output.
        best.engine = LiveAllocations() - engineBefore;
        return best;
    }

    // Each measure plays every Animator's state for its frames: the state's normalized
    // time (the clip is one second long) moves on by that much.
    void RequireTimePlayed(const std::vector<Animator*>& animators, std::vector<float>& times, const char* side)
    {
        // With 101 frames of 1/60 s this is about 1.683 s. Changing the number of runs or the
        // untimed frame in BestOfFive means changing this sum too.
        const float expected = float(1 + 5 * kFrames) * kFrameTime;
        int wrong = 0;
        for (size_t i = 0; i < animators.size(); ++i)
        {
            AnimatorStateInfo info;
            // An Animator that gives no state info counts as being at -1, which cannot match the
            // expected time and so is reported as wrong.
            const float now = animators[i]->GetAnimatorStateInfo(0, 0, info) ? info.m_NormalizedTime : -1.0f;
            if (std::fabs(now - times[i] - expected) > 1e-3f)
                ++wrong;
            // The time reached becomes the start for the next check, so the measures can follow
            // one another on the same Animators without a reset.
            times[i] = now;
        }
        RequireWork(wrong == 0, "%s: %d of %zu Animators did not play %.3f s", side, wrong, animators.size(), expected);
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    InitializeBatchDelete();
    CreateJobSystem();
    {
        AnimationClip& clip = MakeBoneClip();
        AnimatorController* controller =
            static_cast<AnimatorController*>(Object::Produce(ClassID(AnimatorController), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        AnimatorControllerShape shape;
        shape.singleState = true;
        AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(&clip)}, shape);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        std::vector<Orlim::GameObject*> roots;
        std::vector<Animator*> animators;
        for (int i = 0; i < kAnimators; ++i)
        {
            roots.push_back(&MakeCharacter(*controller));
            animators.push_back(roots.back()->QueryComponent<Animator>());
        }
        auto frame = [&]() {
            // The two flags select the phase: the first call runs one and the second the other,
            // over all Animators each time. Both calls together make one frame.
            Animator::UpdateAvatars(animators.data(), animators.size(), kFrameTime, true, false, kFrameTime);
            Animator::UpdateAvatars(animators.data(), animators.size(), kFrameTime, false, true, kFrameTime);
        };
        std::vector<float> times(animators.size(), 0.0f);
        // The switch holds until it is changed, so it is set before each of the two frame
        // measures; the untimed frame then already runs in the mode being measured.
        Animator::SetStepJobsOnCallingThread(true);
        const FrameMeasure oneWorker = BestOfFive(frame);
        RequireTimePlayed(animators, times, "frame, one worker");
        Animator::SetStepJobsOnCallingThread(false);
        const FrameMeasure allWorkers = BestOfFive(frame);
        RequireTimePlayed(animators, times, "frame, all workers");
        const FrameMeasure bare = BestOfFive([&]() {
            for (Animator* animator : animators)
            {
                // The data set is the Animator's own, so this loop moves on the same state memory
                // as the full frames, and GetAnimatorStateInfo can check it afterwards.
                const Animator::KinetraDataSet& set = animator->GetEvaluationDataSet();
                // UpdateAvatars is not called here, so the time step has to be put into the input
                // by hand before the state machine is evaluated.
                set.m_AvatarInput->m_DeltaTime = kFrameTime;
                kinetra::animation::EvaluateAvatarSM(set.m_AvatarConstant, set.m_AvatarInput, set.m_AvatarOutput, set.m_AvatarMemory, set.m_AvatarWorkspace,
                                                     set.m_ControllerConstant, set.m_BindingSet->animationSet);
                // The layers come after the state machine, since both work on the same output,
                // memory and workspace and the states must have moved on first.
                kinetra::animation::EvaluateAvatarLayers(set.m_GenericBindings->controllerBindingConstant, set.m_AvatarInput, set.m_AvatarOutput,
                                                         set.m_AvatarMemory, set.m_AvatarWorkspace, set.m_AnimationSetMemory);
            }
        });
        RequireTimePlayed(animators, times, "bare evaluation");
        // Five runs of 20 frames make 100, so 250 allocations print as 3 per frame, lround taking
        // 2.5 away from zero. The total is printed beside it, because a small count rounds to 0
        // here.
        const long perFrame = long(std::lround(double(oneWorker.libc) / (5.0 * kFrames)));
        std::printf("%d generic Animators, %d bones each (position and rotation), one state; %u workers\n", kAnimators, kBones, GetJobQueueThreadCount());
        std::printf("  frame, step jobs on the calling thread: %8.3f ms   libc allocations %ld (%ld per frame), engine blocks %+ld\n", oneWorker.ms,
                    oneWorker.libc, perFrame, oneWorker.engine);
        std::printf("  frame, step jobs on all workers:        %8.3f ms   libc allocations %ld, engine blocks %+ld\n", allWorkers.ms, allWorkers.libc,
                    allWorkers.engine);
        std::printf("  speed-up on all workers: %.2f\n", oneWorker.ms / allWorkers.ms);
        std::printf("  anchor: bare core evaluation of the same characters, one thread: %8.3f ms\n", bare.ms);
        std::printf("  ratio frame (one worker) / bare evaluation: %.2f; frame (all workers) / bare evaluation: %.2f\n", oneWorker.ms / bare.ms,
                    allWorkers.ms / bare.ms);
        // The bare evaluation writes no transforms, so this position dates from the last frame of
        // the measure on all workers.
        std::printf("  (first bone of the first character at x %.3f)\n", animators[0]->GetGameObject().QueryComponent<Transform>()->GetChild(0).GetLocalPosition().x);
        // Characters go first, then the controller they play, then the clip that the controller
        // refers to.
        for (Orlim::GameObject* root : roots)
            DestroyObjectHighLevel(root, true);
        DestroySingleObject(controller);
        DestroySingleObject(&clip);
    }
    DestroyJobSystem();
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
