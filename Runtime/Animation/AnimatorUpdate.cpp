// The Animator's update over a batch: two phases, each a few batches of jobs (one
// Animator per job) with the script callbacks and scene writes on the main thread
// between them. A job touches only its own Animator's data and bound transforms.
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Animation/StateMachineBehaviourPlayer.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/controllerbindingconstant.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;
using namespace OrlimEngine::Animation;

namespace
{
    // Shared by all Animators: while it is set, RunStepBatch runs its jobs inline, without the job
    // queue.
    bool gStepJobsOnCallingThread = false;

    // Job lists up to this size stay on the stack.
    const size_t kStackJobCount = 2000 / sizeof(Job);

    typedef dynamic_array<Animator*> AnimatorList;

    // One batch: a job per Animator that is still initialised, scheduled together and waited for.
    void RunStepBatch(const AnimatorList& animators, JobFunc* step)
    {
        if (animators.empty())
            return;
        Job stackJobs[kStackJobCount];
        dynamic_array<Job> heapJobs(kMemTempAlloc);
        Job* jobs = stackJobs;
        if (animators.size() > kStackJobCount)
        {
            // The list's size is an upper bound for the jobs. The slots may stay uninitialised
            // because only the first count entries, filled below, are ever read.
            heapJobs.resize_uninitialized(animators.size());
            jobs = heapJobs.data();
        }
        unsigned count = 0;
        // Script callbacks run between batches and may unbind an Animator that an earlier batch
        // still ran, so each batch asks again.
        for (Animator* animator : animators)
            if (animator->IsInitialize())
                jobs[count++] = Job{step, animator};
        if (count == 0)
            return;
        // Without a queue the jobs also run here, one after another in list order, so the steps
        // give their results either way.
        if (gStepJobsOnCallingThread || GetJobQueue() == nullptr)
        {
            for (unsigned i = 0; i < count; ++i)
                jobs[i].function(jobs[i].userData, 0);
            return;
        }
        JobFence fence;
        ScheduleDifferentJobsConcurrent(fence, jobs, count, kJobPriorityHigh);
        // The wait is needed twice over: the job array may live on this stack frame, and the
        // caller goes on to read what the jobs wrote.
        CompleteFenceInternal(fence);
    }

    // An Animator below another binds transforms the outer one may bind too: the outer ones
    // write first, so the innermost Animator's value stands, as when the jobs run one after
    // another, and no transform is written by two jobs at once. Without nesting: one batch.
    void RunWriteBatches(const AnimatorList& animators)
    {
        uint8_t deepest = 0;
        for (const Animator* animator : animators)
            deepest = std::max(deepest, animator->GetNestingDepth());
        if (deepest == 0)
        {
            RunStepBatch(animators, &Animator::AvatarWriteStepStatic);
            return;
        }
        AnimatorList level(kMemTempAlloc);
        for (uint8_t depth = 0; depth <= deepest; ++depth)
        {
            level.clear();
            for (Animator* animator : animators)
                if (animator->GetNestingDepth() == depth)
                    level.push_back(animator);
            // Each batch is waited for, so one depth is finished before the next one starts.
            // Depths 0, 0 and 2 give batches of two, none and one job; the empty one returns at
            // once.
            RunStepBatch(level, &Animator::AvatarWriteStepStatic);
        }
    }

    // Scripts may destroy objects from their callbacks: that waits until the step is done.
    class DeferredDestruction
    {
    public:
        // The earlier setting is remembered rather than assumed to be off, so scopes can nest:
        // leaving an inner one does not end the deferral of the outer one.
        DeferredDestruction() : m_Previous(GetDisableImmediateDestruction()) { SetDisableImmediateDestruction(true); }
        ~DeferredDestruction() { SetDisableImmediateDestruction(m_Previous); }

    private:
        bool m_Previous;
    };

    // A missing avatar counts as not humanoid, so callers can pass the pointer unchecked.
    bool IsHumanoidConstant(const animation::AvatarConstant* avatar) { return avatar != nullptr && avatar->IsHuman(); }

    Vector3f StepVector3f(const ::math::float4& v) { return Vector3f(v.x, v.y, v.z); }
    Quaternionf StepQuaternionf(const ::math::float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
    ::math::float4 StepFloat4(const Vector3f& v, float w) { return ::math::float4(v.x, v.y, v.z, w); }
    ::math::float4 StepFloat4(const Quaternionf& q) { return ::math::float4(q.x, q.y, q.z, q.w); }

    // Null when there is no game object or no Transform on it. Ask again after script callbacks
    // instead of keeping the pointer.
    Transform* OwnTransform(Animator& animator)
    {
        return animator.GetGameObjectPtr() != nullptr ? animator.GetGameObject().QueryComponent<Transform>() : nullptr;
    }
}

void Animator::SetStepJobsOnCallingThread(bool callingThread) { gStepJobsOnCallingThread = callingThread; }

// Unscaled time applies only while the world plays; otherwise even an Animator in that mode
// advances by the plain delta.
float Animator::StepDeltaTime(float deltaTime, float unscaledDeltaTime) const
{
    return m_UpdateMode == kUpdateModeUnscaledTime && IsWorldPlaying() ? unscaledDeltaTime : deltaTime;
}

bool Animator::Prepare()
{
    // A behaviour copy's Awake while binding may destroy this Animator.
    if (!IsInitialize() && !CreateObject())
        return false;
    return IsInitialize();
}

// The walk starts at the parent, so the Animator does not count itself, and ancestors that are not
// initialised are left out because they write nothing. Below two initialised Animators the result
// is 2, which becomes the depth that RunWriteBatches sorts by.
uint8_t Animator::CountInitializedAnimatorsAbove() const
{
    unsigned count = 0;
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    for (const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
        if (const Orlim::GameObject* above = parent->GetGameObjectPtr())
            if (const Animator* outer = above->QueryComponent<Animator>(); outer != nullptr && outer->IsInitialize())
                ++count;
    return uint8_t(std::min(count, 255u));
}

bool Animator::SupportsOnAnimatorMove()
{
    return GetGameObjectPtr() != nullptr && GetGameObject().WillHandleMessage(kAnimatorMove);
}

// --- The batch -----------------------------------------------------------------------

void Animator::UpdateAvatars(Animator** animators, size_t count, float deltaTime, bool fkMove, bool retargetIKWrite, float unscaledDeltaTime)
{
    // The two phases can be asked for separately or together; with neither there is nothing to do.
    if (count == 0 || (!fkMove && !retargetIKWrite))
        return;
    // The first phase advances time, runs the state machines, evaluates the layers in jobs, and
    // then fires events, behaviours and root motion on the main thread. It leaves the bones alone;
    // those are written in the second phase.
    if (fkMove)
    {
        AnimatorList selected(kMemTempAlloc);
        {
            // Binding on demand runs the behaviour copies' Awake while the list is walked.
            DeferredDestruction deferred;
            for (size_t i = 0; i < count; ++i)
            {
                Animator& animator = *animators[i];
                if (!animator.Prepare())
                    continue;
                // An unseen Animator with full culling is skipped and its time stands still. One
                // that has not been evaluated yet goes through regardless, so that it has a first
                // result.
                if (animator.m_CullingMode == kCullingAll && !animator.m_EvaluationDataSet.m_AvatarMemory->m_FirstEval && !animator.m_Visible)
                    continue;
                selected.push_back(&animator);
            }
        }
        for (Animator* animator : selected)
        {
            // Skin jobs still reading the last pose finish before the step touches the
            // avatar memory: playback restores it whole in InitStep.
            if (animator->m_PoseFence.HasWork())
                CompleteFenceInternal(animator->m_PoseFence);
            animator->InitStep(animator->StepDeltaTime(deltaTime, unscaledDeltaTime));
            // The stored pose belongs to the step before. Until a write step computes it again,
            // GetGlobalSpaceSkeletonPose builds a substitute from the default pose.
            animator->m_EvaluationDataSet.m_AvatarMemory->m_SkeletonPoseOutputReady = false;
        }
        // A state machine callback may unbind any Animator, a later one of this list too.
        for (Animator* animator : selected)
            if (animator->IsInitialize() && !animator->m_HasMultiThreadedStateMachine)
                animator->EvaluateSMInternal();
        // Machines with main-thread callbacks were evaluated just above; the others evaluate
        // theirs at the start of FKStep. Either way the machine is done before its layers are
        // blended.
        RunStepBatch(selected, &FKStepStatic);
        {
            DeferredDestruction deferred;
            for (Animator* animator : selected)
            {
                // Events go first and may unbind the Animator, which is why the check is repeated
                // before the behaviours.
                if (animator->IsInitialize())
                    animator->FireAnimationEvents();
                if (animator->IsInitialize())
                    animator->FireBehaviours(statemachine::kOnStateEnter | statemachine::kOnStateExit | statemachine::kOnStateUpdate);
            }
        }
        for (Animator* animator : selected)
        {
            if (!animator->IsInitialize())
                continue;
            animator->ApplyOnAnimatorMove();
            // The move callbacks may have unbound the Animator, and its controller memory can only
            // be read while it is bound.
            if (animator->IsInitialize())
            {
                animation::ControllerMemory* controllerMemory = animator->m_EvaluationDataSet.m_AvatarMemory->m_ControllerMemory.Get();
                // InitStep raises the mark from 0 to 1 on the first step with a non-zero delta,
                // and this moves it on to 2. The value 1 is therefore seen only during that one
                // step.
                if (controllerMemory->m_FirstEval == 1)
                    controllerMemory->m_FirstEval = 2;
            }
        }
    }
    // The second phase starts again from the full list, since the first may have been skipped and
    // its callbacks may have changed what is bound or visible. Only visible Animators get a pose.
    if (retargetIKWrite)
    {
        AnimatorList visible(kMemTempAlloc), humanoids(kMemTempAlloc);
        int largestLayerCount = 0;
        {
            DeferredDestruction deferred;
            for (size_t i = 0; i < count; ++i)
            {
                Animator& animator = *animators[i];
                if (!animator.Prepare() || !animator.m_Visible)
                    continue;
                visible.push_back(&animator);
                // Taken anew on each update, because objects may have been reparented or Animators
                // bound since the last one.
                animator.m_NestingDepth = animator.CountInitializedAnimatorsAbove();
                largestLayerCount = std::max(largestLayerCount, animator.GetLayerCount());
                const bool humanoid = animator.IsHuman() && IsHumanoidConstant(animator.m_EvaluationDataSet.m_AvatarConstant);
                // For the first pass each humanoid solves IK with its hints reset, and every
                // visible Animator has one write pending. The steps read these flags instead of
                // taking arguments.
                animator.m_ResetHints = humanoid;
                animator.m_DoIK = humanoid;
                animator.m_DoWrite = true;
                if (humanoid)
                    humanoids.push_back(&animator);
            }
        }
        RunStepBatch(humanoids, &RetargetStepStatic);
        RunStepBatch(humanoids, &AvatarIKAndEndStepStatic);
        // The humanoid pose is written before the layer loop, so IK callbacks can read bones that
        // already hold this frame's pose.
        RunWriteBatches(humanoids);
        // One round per layer up to the largest count in the batch. With humanoids of 1 and 3
        // layers there are three rounds, and the first Animator sits out the last two.
        for (int layer = 0; layer < largestLayerCount && !humanoids.empty(); ++layer)
        {
            {
                DeferredDestruction deferred;
                for (Animator* animator : humanoids)
                {
                    if (!animator->IsInitialize())
                        continue;
                    // Read again in every round, because a callback of an earlier round may have
                    // rebound the Animator to other data.
                    const animation::ControllerConstant* controller = animator->m_EvaluationDataSet.m_ControllerConstant;
                    const animation::LayerConstant* constant = layer < animator->GetLayerCount() ? controller->m_LayerArray[uint32_t(layer)].Get() : nullptr;
                    bool ran = false;
                    if (constant != nullptr && constant->m_IKPass)
                    {
                        // The flag marks the time in which IK callbacks run. It is lowered again
                        // even if a callback has unbound the Animator.
                        animator->m_PassFlags |= kPassAnimatorIK;
                        if (animator->GetGameObject().WillHandleMessage(kAnimatorIK))
                        {
                            MessageData data;
                            data.SetInt(layer);
                            animator->GetGameObject().SendMessageAny(kAnimatorIK, data);
                        }
                        // The message above may have unbound the Animator, so the behaviours are
                        // reached only after a fresh check.
                        if (animator->IsInitialize())
                            animator->FireBehaviours(statemachine::kOnStateIK);
                        animator->m_PassFlags &= ~kPassAnimatorIK;
                        ran = true;
                    }
                    // Hints were reset by the first solve; from here on they must stay, or what
                    // the callbacks set would be lost. A layer without an IK pass skips both the
                    // solve and the write.
                    animator->m_ResetHints = false;
                    animator->m_DoIK = ran;
                    animator->m_DoWrite = ran;
                }
            }
            RunStepBatch(humanoids, &AvatarIKAndEndStepStatic);
            RunWriteBatches(humanoids);
        }
        // Writing lowers m_DoWrite, so humanoids written above pass through this batch untouched
        // and the remaining visible Animators get their single write.
        RunWriteBatches(visible);
        DeferredDestruction deferred;
        for (Animator* animator : visible)
        {
            // A callback may have destroyed, deactivated or unbound the object since the list was
            // made, so all three are checked before anything is written.
            if (animator->GetGameObjectPtr() == nullptr || !animator->GetGameObject().IsActive() || !animator->IsInitialize())
                continue;
            animator->WriteMainThreadValues();
            // Recording comes after the writes so that it captures the finished step. A negative
            // speed means playing backwards, which adds no new frames.
            if (animator->m_RecorderMode == kRecorderRecording && animator->m_PlaybackSpeed >= 0.0f)
                animator->Record(animator->StepDeltaTime(deltaTime, unscaledDeltaTime));
            // The mark survives only updates with a zero delta: with 0 it stays set, and the first
            // non-zero delta clears it for good.
            animator->m_EvaluationDataSet.m_AvatarMemory->m_FirstEval = animator->m_EvaluationDataSet.m_AvatarMemory->m_FirstEval && deltaTime == 0.0f;
        }
    }
}

void Animator::WriteMainThreadValues()
{
    // Runs after the write jobs. Float and object reference properties live on arbitrary
    // components, so they are set here and not in a job.
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    const ValueArray* values = dataSet.m_AvatarOutput->m_DynamicValues;
    if (dataSet.m_GenericBindings != nullptr && values != nullptr)
    {
        SetGenericFloatPropertyValues(*dataSet.m_GenericBindings, *values);
        SetGenericPPtrPropertyValues(*dataSet.m_GenericBindings, *values);
    }
    Transform* transform = OwnTransform(*this);
    if (transform == nullptr)
        return;
    // Without a transform hierarchy the bones are not scene objects of their own, so the exposed
    // transforms are placed from the global pose that the write step computed.
    if (!m_HasTransformHierarchy)
    {
        skeleton::SkeletonPose* temporary = nullptr;
        skeleton::SkeletonPose* pose = GetGlobalSpaceSkeletonPose(temporary);
        if (pose != nullptr && dataSet.m_AvatarConstant != nullptr && dataSet.m_AvatarBindings != nullptr)
            SetFlattenedSkeletonTransformsMainThread(*dataSet.m_AvatarBindings, dataSet.m_GenericBindings, *pose);
        // Only the temporary is handed back; when the avatar output itself was used, that pose
        // stays with the data set.
        FreeGlobalSpaceSkeletonPose(temporary);
    }
    else
        SetTransformPropertyApplyMainThread(*transform, dataSet.m_GenericBindings, dataSet.m_AvatarBindings);
}

// --- Steps -------------------------------------------------------------------------

void Animator::InitStep(float deltaTime)
{
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    // Automatic playback moves the recorder's cursor instead of the simulation: cursor 1.0, speed
    // -1 and delta 0.02 lead to 0.98. Otherwise speed scales the delta, so speed 2 turns 0.02 into
    // 0.04.
    if (IsAutoPlayingBack())
        SetPlaybackTimeInternal(m_Recorder.CursorTime() + m_PlaybackSpeed * deltaTime);
    else
        dataSet.m_AvatarInput->m_DeltaTime = m_PlaybackSpeed * deltaTime;
    if (IsPlayingBack())
    {
        // Playback replaces any delta set above with the distance the playback time has moved. It
        // is used once: without another move the next step gets 0.
        dataSet.m_AvatarInput->m_DeltaTime = m_PlaybackDeltaTime;
        m_PlaybackDeltaTime = 0.0f;
    }
    animation::ControllerMemory* controllerMemory = dataSet.m_AvatarMemory->m_ControllerMemory.Get();
    // The test uses the delta before the speed is applied, so an Animator at speed 0 still leaves
    // the initial state.
    if (controllerMemory->m_FirstEval == 0 && deltaTime != 0.0f)
        controllerMemory->m_FirstEval = 1;
    dataSet.m_AvatarInput->m_LinearVelocityBlending = m_LinearVelocityBlending;
}

// Evaluates the state machine on its own, outside the batch, and binds first if needed.
void Animator::EvaluateSM()
{
    if (Prepare())
        EvaluateSMInternal();
}

void Animator::EvaluateSMInternal()
{
    // The state machine enter and exit callbacks run inside the evaluation: it goes on over
    // the data set it began with, which a rebinding callback leaves alive until it is done.
    CallbackScope scope(*this);
    // The copy holds the pointers the evaluation began with. A callback may replace the member,
    // and the lines after the evaluation must still reach the old input.
    const KinetraDataSet dataSet = m_EvaluationDataSet;
    StateMachineBehaviourPlayer player(*this);
    dataSet.m_AvatarInput->m_BehaviourPlayer = &player;
    animation::EvaluateAvatarSM(dataSet.m_AvatarConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace,
                                dataSet.m_ControllerConstant, dataSet.m_BindingSet->animationSet);
    // The player lives on this stack frame, so the input must not keep its address once the method
    // returns.
    dataSet.m_AvatarInput->m_BehaviourPlayer = nullptr;
}

void Animator::FKStep()
{
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    // Last step's motion is cleared first, so the early return below reports an Animator that does
    // not move.
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_RootVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_RootAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_HasMultiThreadedStateMachine)
    {
        // This runs inside a job, where script callbacks must not run, so the evaluation gets no
        // behaviour player.
        dataSet.m_AvatarInput->m_BehaviourPlayer = nullptr;
        animation::EvaluateAvatarSM(dataSet.m_AvatarConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace,
                                    dataSet.m_ControllerConstant, dataSet.m_BindingSet->animationSet);
    }
    animation::EvaluateAvatarLayers(dataSet.m_GenericBindings->controllerBindingConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory,
                                    dataSet.m_AvatarWorkspace, dataSet.m_AnimationSetMemory);

    const animation::AvatarConstant* avatar = dataSet.m_AvatarConstant;
    animation::MotionOutput* motion = dataSet.m_AvatarOutput->m_MotionOutput;
    const bool humanoid = IsHumanoidConstant(avatar);
    // Root motion comes from a human body, from a chosen root bone or from motion curves in the
    // clips. With none of them the step ends after the layers are blended.
    const bool moves = humanoid || avatar->m_RootMotionBoneIndex != -1 || dataSet.m_BindingSet->animationSet->m_HasMotionCurves;
    if (!moves || motion == nullptr)
        return;
    const float humanScale = humanoid ? avatar->m_Human->m_Scale : 1.0f;
    if (humanoid)
    {
        // The target is scaled to this avatar's size in place, before TargetMatch uses it. That is
        // why the world target below does not apply humanScale again, while the pivot does.
        motion->m_TargetX.t = motion->m_TargetX.t * humanScale;
        TargetMatch();
        m_MustCompleteMatch = false;
    }
    const ::math::xform& avatarX = dataSet.m_AvatarMemory->m_AvatarX;
    // Rotation and scale are copied before EvaluateAvatarX advances the root, so this step's
    // motion is turned by the orientation the step began with.
    const ::math::float4 q = ::math::normalizeFast(avatarX.q);
    const ::math::float4 s = avatarX.s;
    // Motion is relative to the root and is scaled, then turned into world space. A delta of (0,
    // 0, 1) with both scales 1 and the root turned 90 degrees about Y becomes (1, 0, 0); a human
    // scale of 2 makes it (2, 0, 0).
    m_DeltaPosition = StepVector3f(::math::quatRotate(q, animation::MotionOutputGetDeltaPosition(motion) * s * humanScale));
    // The rotation delta is only normalised and stays relative to the root.
    m_DeltaRotation = StepQuaternionf(::math::normalizeFast(animation::MotionOutputGetDeltaRotation(motion)));
    m_RootVelocity = StepVector3f(::math::quatRotate(q, motion->m_Velocity * s * humanScale));
    // An angular velocity does not depend on size, so it is rotated but not scaled.
    m_RootAngularVelocity = StepVector3f(::math::quatRotate(q, motion->m_AngularVelocity));
    animation::EvaluateAvatarX(avatar, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace);
    if (humanoid)
    {
        // Target and pivot are placed from the root after it has moved, so they match where the
        // avatar ends this step.
        const ::math::xform& advanced = dataSet.m_AvatarMemory->m_AvatarX;
        m_WorldTargetPosition = StepVector3f(advanced.t + ::math::quatRotate(advanced.q, advanced.s * motion->m_TargetX.t));
        m_WorldTargetRotation = StepQuaternionf(::math::normalizeFast(::math::quatMul(advanced.q, motion->m_TargetX.q)));
        m_WorldPivotPosition = StepVector3f(advanced.t + ::math::quatRotate(advanced.q, dataSet.m_AvatarMemory->m_Pivot * humanScale * advanced.s));
    }
}

void Animator::RetargetStep()
{
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    animation::EvaluateAvatarRetarget(dataSet.m_AvatarConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace,
                                      dataSet.m_ControllerConstant);
}

// Called several times per update for a humanoid: once for the first solve and once per layer
// round. m_DoIK decides whether a round counts, and the end step always follows the solve it
// completes.
void Animator::AvatarIKAndEndStep()
{
    if (!m_DoIK)
        return;
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    animation::EvaluateAvatarIK(dataSet.m_AvatarConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace,
                                dataSet.m_ControllerConstant, m_ResetHints);
    animation::EvaluateAvatarEnd(dataSet.m_AvatarConstant, dataSet.m_AvatarInput, dataSet.m_AvatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace,
                                 dataSet.m_ControllerConstant);
}

void Animator::AvatarWriteStep()
{
    if (!m_DoWrite)
        return;
    // Lowered on entry, before the early returns, so one request gives at most one write even when
    // there is nothing to write.
    m_DoWrite = false;
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    const animation::AvatarConstant* avatar = dataSet.m_AvatarConstant;
    const ValueArray* values = dataSet.m_AvatarOutput->m_DynamicValues;
    skeleton::SkeletonPose* pose = dataSet.m_AvatarOutput->m_SkeletonPoseOutput;
    // With a hierarchy the bound transforms are written right here, in the job. Without one the
    // step only computes the pose in memory, and WriteMainThreadValues brings it to the scene.
    if (m_HasTransformHierarchy)
    {
        if (IsHumanoidConstant(avatar) && pose != nullptr && dataSet.m_AvatarBindings != nullptr)
            SetHumanTransformPropertyValues(*dataSet.m_AvatarBindings, *pose);
        if (values != nullptr && dataSet.m_GenericBindings != nullptr)
            SetGenericTransformPropertyValues(*dataSet.m_GenericBindings, *values, OwnTransform(*this));
        return;
    }
    const skeleton::Skeleton* avatarSkeleton = avatar->m_AvatarSkeleton.Get();
    // Leaving here keeps m_SkeletonPoseOutputReady false, so readers of the pose fall back to the
    // default one.
    if (avatarSkeleton == nullptr || avatarSkeleton->m_Count == 0 || pose == nullptr || values == nullptr)
        return;
    const bool humanoid = IsHumanoidConstant(avatar);
    animation::SkeletonPoseFromValue(avatarSkeleton, avatar->m_DefaultPose.Get(), values, dataSet.m_GenericBindings->controllerBindingConstant->skeletonTQSMap, pose,
                                     humanoid ? avatar->m_HumanSkeletonReverseIndexArray.Get() : nullptr, true);
    // The root of any other avatar comes from the tracked avatar transform. It has to be set
    // before the global pass, because every bone below takes its position from it.
    if (!humanoid)
        pose->m_X[0] = dataSet.m_AvatarMemory->m_AvatarX;
    skeleton::SkeletonPoseComputeGlobal(avatarSkeleton, pose, pose);
    // Raised only once the pose is global; from then on GetGlobalSpaceSkeletonPose hands it out
    // directly.
    dataSet.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

// Plain functions in the shape a Job needs: RunStepBatch stores the Animator as user data and each
// one casts it back. The job index is not used, since a job handles one Animator.
void Animator::FKStepStatic(void* animator, unsigned) { static_cast<Animator*>(animator)->FKStep(); }
void Animator::RetargetStepStatic(void* animator, unsigned) { static_cast<Animator*>(animator)->RetargetStep(); }
void Animator::AvatarIKAndEndStepStatic(void* animator, unsigned) { static_cast<Animator*>(animator)->AvatarIKAndEndStep(); }
void Animator::AvatarWriteStepStatic(void* animator, unsigned) { static_cast<Animator*>(animator)->AvatarWriteStep(); }

// Returns the pose of the avatar output if this step has computed it, or else a temporary one. The
// caller passes temporary, not the result, to FreeGlobalSpaceSkeletonPose, so the output pose is
// never freed.
skeleton::SkeletonPose* Animator::GetGlobalSpaceSkeletonPose(skeleton::SkeletonPose*& temporary)
{
    temporary = nullptr;
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    skeleton::SkeletonPose* output = dataSet.m_AvatarOutput != nullptr ? dataSet.m_AvatarOutput->m_SkeletonPoseOutput : nullptr;
    if (output == nullptr)
        return nullptr;
    if (dataSet.m_AvatarMemory->m_SkeletonPoseOutputReady)
        return output;
    const animation::AvatarConstant* avatar = dataSet.m_AvatarConstant;
    const skeleton::Skeleton* avatarSkeleton = avatar->m_AvatarSkeleton.Get();
    memory::KinetraAllocator allocator(kMemTempAlloc);
    temporary = skeleton::CreateSkeletonPose(avatarSkeleton, allocator);
    if (temporary == nullptr)
        return nullptr;
    // The substitute is the default pose standing at the avatar's present root, so the bones are
    // at least in the right place before the first write.
    if (avatar->m_DefaultPose.Get() != nullptr)
        skeleton::SkeletonPoseCopy(avatar->m_DefaultPose.Get(), temporary);
    temporary->m_X[0] = dataSet.m_AvatarMemory->m_AvatarX;
    skeleton::SkeletonPoseComputeGlobal(avatarSkeleton, temporary, temporary);
    return temporary;
}

// Must use the same allocator label as the creation above, because the memory goes back to where
// it was taken from.
void Animator::FreeGlobalSpaceSkeletonPose(skeleton::SkeletonPose* pose)
{
    memory::KinetraAllocator allocator(kMemTempAlloc);
    skeleton::DestroySkeletonPose(pose, allocator);
}

// --- Main-thread steps -----------------------------------------------------------------

void Animator::FireAnimationEvents()
{
    if (!m_FireEvents)
        return;
    // The clip cache is filled on first use, and the clip indices of the slots below refer to it.
    if (m_AnimationClipsCache.empty())
        SetupAnimationClipsCache();
    if (!IsInitialize())
        return;
    const animation::ControllerWorkspace* workspace = m_EvaluationDataSet.m_AvatarWorkspace->m_ControllerWorkspace;
    // An event can run a script that unbinds this Animator, so the loop asks again before each
    // slot and stops there.
    for (uint32_t i = 0; workspace != nullptr && i < workspace->m_SlotInfoCount && IsInitialize(); ++i)
    {
        const animation::SlotInfo& slot = workspace->m_SlotInfos[i];
        // A slot may have no clip, or an index beyond the cache; it is passed over and the other
        // slots still fire.
        if (slot.m_ClipIndex < 0 || size_t(slot.m_ClipIndex) >= m_AnimationClipsCache.size())
            continue;
        AnimationClip* clip = m_AnimationClipsCache[size_t(slot.m_ClipIndex)];
        if (clip == nullptr || !clip->HasAnimationEvents())
            continue;
        AnimatorStateInfo stateInfo;
        FindAnimatorStateInfo(slot.m_LayerIndex, slot.m_StateFullPathID, stateInfo);
        AnimatorClipInfo clipInfo;
        clipInfo.m_ClipInstanceID = clip->GetInstanceID();
        clipInfo.m_Weight = slot.m_Weight;
        // Events between the slot's previous and present time are fired. The last argument tells
        // the clip that time ran backwards, which is the case for a negative speed.
        clip->FireAnimationEvents(slot.m_PreviousTime, slot.m_Time, *this, &stateInfo, &clipInfo, slot.m_FirstEval, slot.m_Speed < 0.0f);
    }
}

void Animator::ApplyOnAnimatorMove()
{
    // ApplyBuiltinRootMotion does nothing without this flag, so it can be called from a move
    // callback but has no effect at other times.
    m_PassFlags |= kPassAnimatorMove;
    Transform* transform = OwnTransform(*this);
    KinetraDataSet& dataSet = m_EvaluationDataSet;
    const ValueArray* values = dataSet.m_AvatarOutput->m_DynamicValues;
    // Playback means mode 1, or mode 2 with a negative speed; ApplyBuiltinRootMotion makes the
    // same test.
    const bool playingBack = m_RecorderMode == 1 || (m_RecorderMode == 2 && m_PlaybackSpeed < 0.0f);
    if (transform != nullptr && playingBack)
    {
        // In playback the root is placed straight from the avatar's pose, and no move callback
        // runs that could override it.
        if (m_ApplyRootMotion)
            transform->SetPositionAndRotationSafe(GetAvatarPosition(), GetAvatarRotation());
        if (values != nullptr && dataSet.m_GenericBindings != nullptr && HasGenericRootTransformPropertyValues(*dataSet.m_GenericBindings, m_ApplyRootMotion))
            SetGenericRootTransformPropertyValues(*dataSet.m_GenericBindings, *values, *transform, m_ApplyRootMotion);
    }
    else if (transform != nullptr)
    {
        bool sent = false;
        {
            DeferredDestruction deferred;
            if (SupportsOnAnimatorMove())
            {
                MessageData data;
                GetGameObject().SendMessageAny(kAnimatorMove, data);
                sent = true;
            }
            // Behaviours are asked even if the message was handled, so both kinds of script get
            // their call. Either one is enough to hold back the built-in motion.
            if (IsInitialize() && FireBehaviours(statemachine::kOnStateMove))
                sent = true;
        }
        // A script that moves the root itself replaces the built-in root motion.
        if (!sent && IsInitialize())
        {
            if (m_ApplyRootMotion)
                ApplyBuiltinRootMotion();
            // Fetched again because the callbacks may have rebound the Animator, and the pointer
            // read at the top would then belong to the old data.
            values = m_EvaluationDataSet.m_AvatarOutput->m_DynamicValues;
            if (values != nullptr && m_EvaluationDataSet.m_GenericBindings != nullptr &&
                HasGenericRootTransformPropertyValues(*m_EvaluationDataSet.m_GenericBindings, m_ApplyRootMotion))
                SetGenericRootTransformPropertyValues(*m_EvaluationDataSet.m_GenericBindings, *values, *transform, m_ApplyRootMotion);
        }
        // The root is read back from the scene, whoever moved it, so the next step starts where
        // the object really is. The Transform is looked up afresh, as a callback may have removed
        // it. The avatar's scale stays as it was.
        if (IsInitialize() && (transform = OwnTransform(*this)) != nullptr)
        {
            animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
            memory->m_AvatarX.t = StepFloat4(transform->GetPosition(), 0.0f);
            memory->m_AvatarX.q = StepFloat4(transform->GetRotation());
        }
    }
    m_PassFlags &= ~kPassAnimatorMove;
}

void Animator::ApplyBuiltinRootMotion()
{
    const bool playingBack = m_RecorderMode == 1 || (m_RecorderMode == 2 && m_PlaybackSpeed < 0.0f);
    // Refused during playback, which places the root itself, and outside the move pass, so the
    // same motion is not applied at other times.
    if (playingBack || (m_PassFlags & kPassAnimatorMove) == 0 || GetGameObjectPtr() == nullptr)
        return;
    const animation::AvatarOutput* output = m_EvaluationDataSet.m_AvatarOutput;
    // Other components get the first chance to move the object: the message carries a pointer to
    // this local struct, so a receiver can change its fields and set didApply. The struct is valid
    // only while the message is being sent.
    RootMotionData motion;
    motion.deltaPosition = m_DeltaPosition;
    motion.targetRotation = GetAvatarRotation();
    // Without a motion output there is no gravity weight to pass on, and 0 is sent.
    motion.gravityWeight = output != nullptr && output->m_MotionOutput != nullptr ? output->m_MotionOutput->m_GravityWeight : 0.0f;
    motion.didApply = false;
    MessageData data;
    data.SetData(&motion, kMessageParameterRootMotion);
    GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, data);
    // Nobody took the motion, so the Transform is placed directly. The position is the avatar's
    // own, not the delta, while the rotation is read from the struct and keeps a change made by a
    // receiver.
    if (!motion.didApply)
        if (Transform* transform = OwnTransform(*this))
            transform->SetPositionAndRotationSafe(GetAvatarPosition(), motion.targetRotation);
}
