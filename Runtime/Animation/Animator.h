/*
 * Declares the component that evaluates an animation controller, together with the small types
 * that carry its results and its working memory. Per-instance data sits in two KinetraDataSet
 * bundles: one for the frame-by-frame evaluation, built from a heap allocator, and one for
 * sampling, built in a chain allocator. Parameter reads choose between them through
 * ParameterDataSet, while UpdateAvatars advances a batch of Animators through the step methods.
 * Script callbacks can unbind the Animator in the middle of that work, so CallbackScope, the
 * callback depth, the retired lists and the binding generation together keep memory alive and tell
 * a running dispatch when to stop. Code that changes a binding, a manager list index or the
 * recorder mode has to respect the sentinel values described at the fields.
 */
#pragma once

// The Animator plays a runtime animator controller on its game object, optionally
// through an avatar. It owns the per-instance data of the animation core for that
// controller and avatar, built lazily and dropped whenever either asset changes (the
// assets reach it through their user lists), and it keeps its place in the animator
// manager's lists. Each frame the manager advances all listed Animators together:
// the heavy steps run as jobs, one Animator per job; scripts are called between the
// batches on the main thread.

#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/memory/chainedallocator.h"
#include "Runtime/Animation/AnimatorInfo.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

class AnimationClip;
class AnimatorController;
class AnimatorControllerParameter;
class AnimatorOverrideController;
class Avatar;
class Renderer;
class VezeVezozazuv;
struct AnimationClipStats;
struct StateMachineBehaviourVectorDescription;
class Transform;
typedef struct _MonoClass MonoClass;

// The result of every parameter access.
enum GetSetValueResult
{
    // Success is zero, so a result used directly as a condition reads as true on failure. Compare
    // with this enumerator by name instead.
    kParameterMatchesType = 0,
    kParameterMismatchesType = 1,
    kParameterDoesNotExist = 2,
    kAnimatorNotInitialized = 3,
    // Distinct from a type mismatch: the parameter exists, but an animation curve drives it.
    // ParameterControlledByCurve reports in the same enum, so its result can be handed to the
    // Validate methods unchanged.
    kParameterIsControlledByCurve = 4,
    kAnimatorInPlaybackMode = 5,
};

// Weights for MatchTarget: one per position axis and a single one for the whole rotation. A
// default-constructed mask gives full weight to everything, so a caller who wants to match height
// alone has to zero x, z and the rotation weight explicitly.
struct MatchTargetWeightMask
{
    Vector3f m_PositionXYZWeight = Vector3f(1.0f, 1.0f, 1.0f);
    float m_RotationWeight = 1.0f;
};

// What state machine behaviours ask of the object that runs them.
class IStateMachineBehaviourSender
{
public:
    virtual bool IsInitialize() const = 0;
    virtual const StateMachineBehaviourVector& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;
    // The interface does not derive from Object, so this is the way from a sender to the engine
    // object behind it. Converting the pointer with a raw cast would be wrong, since the interface
    // is a second base and lies at a different address inside the Animator.
    virtual Object* GetObjectPointer() = 0;
    // Changes whenever the sender lets go of its bindings: a dispatch begun before stops.
    virtual uint32_t GetBindingGeneration() const = 0;

protected:
    // Protected and not virtual: nobody can delete a sender through this interface. The object's
    // lifetime stays with the engine's own object handling.
    ~IStateMachineBehaviourSender() {}
};

namespace kinetra
{
namespace skeleton { struct SkeletonPose; }
namespace human { struct HumanPose; }
namespace statemachine { struct StateConstant; struct StateMachineConstant; struct StateMachineMemory; }
namespace animation
{
// Only names are declared here, because the header stores and passes these types by pointer. Code
// that looks inside them has to include their definitions itself.
struct AvatarConstant;
struct AvatarInput;
struct AvatarOutput;
struct AvatarMemory;
struct AvatarWorkspace;
struct ControllerConstant;
struct AnimationSetMemory;
struct BlendTreeNodeConstant;
struct BlendTreeWorkspace;
}
}
namespace OrlimEngine
{
namespace Animation
{
struct AnimationSetBindings;
struct AnimatorGenericBindingConstant;
struct AvatarBindingConstant;
}
}

class Animator : public Behaviour, public IStateMachineBehaviourSender
{
    ORLIM_DECLARE_OBJECT_CLASS(Animator, Behaviour, 95)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum CullingMode { kCullingNone = 0, kCullingPose = 1, kCullingAll = 2 };
    enum UpdateMode { kUpdateModeNormal = 0, kUpdateModePhysics = 1, kUpdateModeUnscaledTime = 2 };
    // Bits rather than consecutive values, so both passes fit together in m_PassFlags: 2 | 4 gives
    // 6, and each pass is tested with a mask.
    enum PassFlags { kPassAnimatorMove = 2, kPassAnimatorIK = 4 };
    // The mode alone does not say whether recorded frames are being replayed: recording with a
    // negative speed replays too. Ask IsPlayingBack instead of comparing with kRecorderPlayback.
    enum RecorderMode { kRecorderOffline = 0, kRecorderPlayback = 1, kRecorderRecording = 2 };

    // A plain bundle of raw pointers with no destructor. Copying it copies the pointers and not
    // the memory, and letting it go out of scope frees nothing. After a copy, exactly one of the
    // two may be used for freeing.
    struct KinetraDataSet
    {
        const kinetra::animation::AvatarConstant* m_AvatarConstant = nullptr;
        kinetra::animation::AvatarInput* m_AvatarInput = nullptr;
        kinetra::animation::AvatarOutput* m_AvatarOutput = nullptr;
        kinetra::animation::AvatarMemory* m_AvatarMemory = nullptr;
        kinetra::animation::AvatarWorkspace* m_AvatarWorkspace = nullptr;
        const kinetra::animation::ControllerConstant* m_ControllerConstant = nullptr;
        kinetra::animation::AnimationSetMemory* m_AnimationSetMemory = nullptr;
        OrlimEngine::Animation::AnimatorGenericBindingConstant* m_GenericBindings = nullptr;
        OrlimEngine::Animation::AvatarBindingConstant* m_AvatarBindings = nullptr;
        const OrlimEngine::Animation::AnimationSetBindings* m_BindingSet = nullptr;
        size_t m_AvatarMemorySize = 0;
        // The avatar constant can be borrowed or belong to this set, and the const pointer looks
        // the same in both cases. This flag keeps the two apart when the set is torn down.
        bool m_OwnsAvatarConstant = false;
    };

    // Its objects live in the chain; Reset frees the chain whole.
    struct AutoKinetraDataSet
    {
        AutoKinetraDataSet() : m_Allocator(262144) {}
        // The destructor body runs before the members are destroyed, so the allocator still exists
        // while Reset releases what was built in it.
        ~AutoKinetraDataSet() { Reset(); }
        void Reset();
        kinetra::memory::ChainedAllocator m_Allocator;
        KinetraDataSet m_DataSet;
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    virtual void TransformChanged(int changeMask);
    bool IsInitialize() const override;
    // Returns the live list and not a copy. A callback that rebinds the Animator can change it
    // during a loop, so a dispatcher notes GetBindingGeneration first and stops as soon as the
    // value differs.
    const StateMachineBehaviourVector& GetStateMachineBehaviours() const override { return m_Behaviours; }
    uint32_t GetBindingGeneration() const override { return m_BindingGeneration; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;
    Object* GetObjectPointer() override { return this; }

    // Binding
    // False when a script destroyed this Animator while it bound: touch nothing of it then.
    bool CreateObject();
    bool ClearObject();
    void Rebind();
    // Looks at the avatar memory of the evaluation set alone. It says nothing about the sampling
    // set, and it is a separate question from IsInitialize.
    bool IsAvatarInitialize() const { return m_EvaluationDataSet.m_AvatarMemory != nullptr; }
    Transform& GetAvatarRoot();
    bool Sample(AnimationClip& clip, float time);

    // Manager lists
    bool IsInCorrectManagerList() const;
    void UpdateInManager();
    // Compares the stored instance ID and does not resolve the reference. True means that a
    // controller is assigned, not that it can be loaded, so the pointer from
    // GetRuntimeAnimatorController still needs its own check.
    bool IsValid() const { return m_Controller.GetInstanceID() != 0; }
    int GetNormalListIndex() const { return m_NormalListIndex; }
    int GetPhysicsListIndex() const { return m_PhysicsListIndex; }
    // Records the slot and leaves the list itself alone. Whoever adds, moves or removes an
    // Animator in a list has to store the new index as well, with -1 for "not listed".
    void SetNormalListIndex(int index) { m_NormalListIndex = index; }
    void SetPhysicsListIndex(int index) { m_PhysicsListIndex = index; }

    // Settings and assignment
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    AnimatorController* GetAnimatorController() const;
    AnimatorOverrideController* GetAnimatorOverrideController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    void SetController(RuntimeAnimatorController* controller) { SetRuntimeAnimatorController(controller); }
    RuntimeAnimatorController* GetController() const { return GetRuntimeAnimatorController(); }
    void SetAvatar(Avatar* avatar);
    Avatar* GetAvatar() const;
    const kinetra::animation::AvatarConstant* GetAvatarConstant();
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool value) { m_LinearVelocityBlending = value; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    float GetSpeed() const { return m_PlaybackSpeed; }
    void SetSpeed(float speed);
    // Speed and playback speed are one value under two names; both setters end in SetSpeed. The
    // sign matters beyond direction, since a negative speed during recording turns on automatic
    // playback.
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    void SetPlaybackSpeed(float speed) { SetSpeed(speed); }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool log) { m_LogWarnings = log; }
    bool IsVisible() const { return m_Visible; }
    // Either list is enough. With a normal index of -1 and a physics index of 0 the result is
    // true, because 0 is a valid slot.
    bool IsInManagerList() const { return m_NormalListIndex != -1 || m_PhysicsListIndex != -1; }
    bool IsOptimizable() const;
    bool IsHuman() const;
    bool HasRootMotion() const;
    bool IsRootTranslationOrRotationControllerByCurves() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    const OrlimEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() const;
    void UpdateWithDelta(float deltaTime);
    // Hands out the cache by reference. A later call to SetupAnimationClipsCache can change its
    // contents, so copy the list if it has to outlast a rebuild.
    const dynamic_array<AnimationClip*>& GetAnimationClips();
    void SetupAnimationClipsCache();

    // Renderer visibility
    void InitializeVisibilityCulling();
    void RecomputeContainedRenderersRecurse(Transform& transform);
    static void AnimatorVisibilityCallback(void* userData, Object* sender, int event);
    bool IsAnyRendererVisible() const;
    void RemoveContainedRenderer(Renderer* renderer);
    void SetVisibleRenderers(bool visible);
    // The entries are raw pointers that do not keep a renderer alive. One that goes away has to be
    // taken out with RemoveContainedRenderer, or the list would keep a dangling pointer.
    const dynamic_array<Renderer*>& GetContainedRenderers() const { return m_ContainedRenderers; }

    // Parameters
    template<class T> GetSetValueResult GetValue(uint32_t id, T& value, bool fromSampling = false) const;
    template<class T> GetSetValueResult SetValue(uint32_t id, T value);
    GetSetValueResult GetFloat(uint32_t id, float& value, bool fromSampling = false) const { return GetValue<float>(id, value, fromSampling); }
    // Unlike GetFloat, this offers no sampling switch, so it takes the default and reads the
    // evaluation set.
    GetSetValueResult GetBool(uint32_t id, bool& value) const { return GetValue<bool>(id, value); }
    GetSetValueResult GetInteger(uint32_t id, int& value) const;
    GetSetValueResult SetFloat(uint32_t id, float value) { return SetValue<float>(id, value); }
    GetSetValueResult SetBool(uint32_t id, bool value) { return SetValue<bool>(id, value); }
    GetSetValueResult SetInteger(uint32_t id, int value) { return SetValue<int32_t>(id, value); }
    // Triggers travel through the bool setter: raising one stores true, resetting it stores false.
    // SetTrigger(id) and SetBool(id, true) therefore make the same call.
    GetSetValueResult SetTrigger(uint32_t id) { return SetValue<bool>(id, true); }
    GetSetValueResult ResetTrigger(uint32_t id) { return SetValue<bool>(id, false); }
    GetSetValueResult SetFloatDamp(uint32_t id, float value, float dampTime, float deltaTime);
    bool HasParameter(uint32_t id) const;
    GetSetValueResult ParameterControlledByCurve(uint32_t id) const;
    void ValidateParameterID(GetSetValueResult result, uint32_t id) const;
    void ValidateParameterString(GetSetValueResult result, const std::string& name) const;
    void WarningStringIfLoggingActive(const std::string&) const {}
    std::vector<AnimatorControllerParameter> GetParameters() const;
    std::string ResolveHash(uint32_t hash) const;

    // Layers and states
    bool ValidateLayerIndex(int layer) const;
    int GetLayerCount() const;
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(const std::string& name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    bool IsInTransition(int layer) const;
    bool IsInTransitionInternal(int layer) const;
    bool GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const;
    bool GetAnimatorClipInfo(int layer, bool current, dynamic_array<AnimatorClipInfo>& clips);
    bool HasState(int layer, uint32_t hash) const;
    std::string GetAnimatorStateName(int layer, bool current) const;
    // The root node of the blend tree a state of the layer plays, and its workspace; the outputs
    // stay as they are when the layer is invalid or no state has the hash.
    void GetRootBlendTreeConstantAndWorkspace(int layer, uint32_t stateHash, const kinetra::animation::BlendTreeNodeConstant*& node,
                                              kinetra::animation::BlendTreeWorkspace*& workspace) const;
    // The layer is a non-const reference, so validation may replace the index that was passed in.
    // Pass a variable and go on with its value afterwards, not with the original argument.
    bool ValidateGoToState(int& layer, uint32_t hash) const;
    void GotoState(int layer, uint32_t hash, float normalizedTime, float transitionDuration, float transitionTime);
    void GotoStateInFixedTime(int layer, uint32_t hash, float fixedTime, float transitionDuration, float transitionTime);
    AnimationClipStats GetClipStats();
    std::string GetStats();
    std::string GetPerformanceHints() const;

    // Root motion and target matching
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetIndex, const MatchTargetWeightMask& mask, float startNormalizedTime,
                     float targetNormalizedTime);
    void InterruptMatchTarget(bool completeMatch);
    // A start time below zero is the sign for "no match running". A match that starts at 0.0
    // counts as active and one at -1.0 does not, so ending a match has to leave a negative value
    // in m_MatchStartTime.
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    bool IsInMatchTargetState() const;
    bool ShouldInterruptMatchTarget() const;
    bool ValidateTargetIndex(int index) const;
    void SetAvatarPosition(const Vector3f& position);
    void SetAvatarRotation(const Quaternionf& rotation);
    void SetAvatarScale(const Vector3f& scale);
    float GetGravityWeight() const;
    float GetMatchStartTime() const { return m_MatchStartTime; }
    const Vector3f& GetVelocity() const { return m_RootVelocity; }
    const Vector3f& GetAngualrVelocity() const { return m_RootAngularVelocity; }
    const Vector3f& GetPivotPosition() const { return m_WorldPivotPosition; }

    // IK, body and bones
    bool ValidateGoalIndex(int goal) const;
    Vector3f GetGoalPosition(int goal) const;
    void SetGoalPosition(int goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int goal) const;
    void SetGoalRotation(int goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int goal) const;
    void SetGoalWeightPosition(int goal, float weight);
    float GetGoalWeightRotation(int goal) const;
    void SetGoalWeightRotation(int goal, float weight);
    Vector3f GetHintPosition(int goal) const;
    void SetHintPosition(int goal, const Vector3f& position);
    float GetHintWeightPosition(int goal) const;
    void SetHintWeightPosition(int goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtClampWeight(float weight);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);
    Vector3f GetBodyPosition() const;
    Quaternionf GetBodyRotation() const;
    void SetBodyPosition(const Vector3f& position);
    void SetBodyRotation(const Quaternionf& rotation);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float weight);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool stabilize);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool affect);
    float GetPivotWeight() const;
    Vector3f GetAvatarScale() const;
    // Masks out a single bit, so the other pass does not disturb the answer: flags of 6 give 6 & 4
    // = 4 and true, flags of 2 give 0 and false.
    bool IsInIKPass() const { return (m_PassFlags & kPassAnimatorIK) != 0; }
    void SetTarget(int targetIndex, float targetNormalizedTime);
    const Vector3f& GetTargetPosition() const { return m_WorldTargetPosition; }
    Quaternionf GetTargetRotation() const;
    Transform* GetBoneTransform(int humanBoneID);
    bool IsBoneTransform(const Transform* transform) const;
    bool GetMuscleValue(int muscleID, float& value) const;

    // State machine behaviours
    bool SetupStateMachineBehaviours();
    void CleanupStateMachineBehaviours();
    // Static and given its list as an argument, so it can work on a list that is no longer the
    // live one, such as the retired behaviours.
    static void DestroyStateMachineBehaviours(StateMachineBehaviourVector& behaviours);

    // While the state machines or the behaviours run script callbacks, what a callback unbinds
    // (another controller or avatar, deactivation) is kept until the callbacks are over: the
    // evaluation and the dispatch still hold its memory, workspace and behaviours.
    class CallbackScope
    {
    public:
        enum ImmediateDestruction { kRefuseImmediateDestruction, kAllowImmediateDestruction };
        // Refusing immediate destruction is the default, so a caller that wants scripts to be able
        // to destroy objects at once has to ask for it. Keep the scope as a local variable around
        // the callbacks, since its end is what closes the protected stretch.
        explicit CallbackScope(Animator& animator, ImmediateDestruction destruction = kRefuseImmediateDestruction);
        ~CallbackScope();
        // A copy would run the destructor a second time for one opening, and the callback depth
        // would no longer match the scopes that are really open.
        CallbackScope(const CallbackScope&) = delete;
        CallbackScope& operator=(const CallbackScope&) = delete;
        // The Animator was destroyed inside the scope; its destructor freed what was retired.
        void Forget() { m_Animator = nullptr; }

    private:
        Animator* m_Animator;
        bool m_SetsDisableImmediateDestruction;
        // Keeps the earlier setting so that nested scopes can unwind in order. If the outer scope
        // finds false and sets true, the inner one finds true and puts true back, and only the
        // outer one returns to false.
        bool m_PreviousDisableImmediateDestruction;
    };
    VezeVezozazuv* GetBehaviour(MonoClass* klass) const;
    StateMachineBehaviourVector GetBehaviours(MonoClass* klass) const;
    bool FireBehaviours(uint32_t messages);

    // Recorder and playback
    void StartRecording(int frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    void PrepareForPlayback();
    void SetPlaybackTime(float time);
    // Gives -1 outside explicit playback. That includes automatic playback, where the mode is
    // still kRecorderRecording, so -1 does not prove that nothing is being replayed.
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    float GetRecorderStartTime() const { return m_Recorder.StartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.StopTime(); }
    int GetRecorderMode() const { return m_RecorderMode; }
    bool IsPlayingBack() const { return m_RecorderMode == kRecorderPlayback || IsAutoPlayingBack(); }
    // Recording combined with a negative speed. At speed -1 this is true; at 0 or 0.5 it is false
    // and recording simply continues. In kRecorderPlayback it is false whatever the speed, which
    // is why IsPlayingBack tests both.
    bool IsAutoPlayingBack() const { return m_RecorderMode == kRecorderRecording && m_PlaybackSpeed < 0.0f; }
    void Record(float deltaTime);
    void SetPlaybackTimeInternal(float time);
    const AvatarPlayback& GetRecorder() const { return m_Recorder; }

    // Root motion of the last forward step
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetAvatarPosition() const;
    Quaternionf GetAvatarRotation() const;

    const KinetraDataSet& GetEvaluationDataSet() const { return m_EvaluationDataSet; }
    const KinetraDataSet& GetSamplingDataSet() const { return m_SamplingDataSet.m_DataSet; }
    // Returned as a mutable reference so that code outside the class can wait on it or replace it.
    // Wait for it before reading or writing what the pose jobs work on.
    JobFence& GetPoseFence() { return m_PoseFence; }

    // The update pipeline over a batch of Animators.
    static void UpdateAvatars(Animator** animators, size_t count, float deltaTime, bool fkMove, bool retargetIKWrite, float unscaledDeltaTime);
    // Measuring aid: every step job of the pipeline runs on the calling thread.
    static void SetStepJobsOnCallingThread(bool callingThread);

    bool Prepare();
    void InitStep(float deltaTime);
    void EvaluateSM();
    void EvaluateSMInternal();
    void FKStep();
    void TargetMatch();
    void RetargetStep();
    void AvatarIKAndEndStep();
    void AvatarWriteStep();
    void FireAnimationEvents();
    // The current, next, then interrupted state of the layer, until one carries the full path hash;
    // whether the last one read does.
    bool FindAnimatorStateInfo(int layer, uint32_t fullPathHash, AnimatorStateInfo& info) const;
    void ApplyOnAnimatorMove();
    void ApplyBuiltinRootMotion();
    // The result may rest on a pose made just for this call, which comes back through temporary.
    // Hand temporary to FreeGlobalSpaceSkeletonPose when done, not the returned pointer, which may
    // belong to the Animator's own data.
    kinetra::skeleton::SkeletonPose* GetGlobalSpaceSkeletonPose(kinetra::skeleton::SkeletonPose*& temporary);
    static void FreeGlobalSpaceSkeletonPose(kinetra::skeleton::SkeletonPose* pose);
    bool SupportsOnAnimatorMove();
    // Initialised Animators on the game objects above this one's (write order of the nested).
    uint8_t CountInitializedAnimatorsAbove() const;
    uint8_t GetNestingDepth() const { return m_NestingDepth; }

    // The static steps match the job system's callback form, with the Animator passed as void*.
    // Pass a pointer of type Animator*: one taken from the IStateMachineBehaviourSender base has
    // another address, and the type is lost on the way.
    static void FKStepStatic(void* animator, unsigned);
    static void RetargetStepStatic(void* animator, unsigned);
    static void AvatarIKAndEndStepStatic(void* animator, unsigned);
    static void AvatarWriteStepStatic(void* animator, unsigned);

private:
    void PoseSampledHumanAtRest(KinetraDataSet& dataSet);
    // The allocator is a parameter so that the same setup can fill either the evaluation or the
    // sampling set. Both setup calls for one set must use the same allocator, because the set does
    // not remember where its memory came from.
    void SetupAvatarKinetraDataSet(const kinetra::animation::AvatarConstant* avatar, kinetra::memory::Allocator& allocator, KinetraDataSet& dataSet);
    void SetupControllerKinetraDataSet(const kinetra::animation::ControllerConstant* controller, const OrlimEngine::Animation::AnimationSetBindings* bindingSet,
                                       kinetra::memory::Allocator& allocator, KinetraDataSet& dataSet);
    // Needs the allocator that the set was built with. Memory from the heap allocator and memory
    // from the sampling chain must not be mixed up here.
    static void DestroyDataSet(KinetraDataSet& dataSet, kinetra::memory::Allocator& allocator);
    float StepDeltaTime(float deltaTime, float unscaledDeltaTime) const;
    void WriteMainThreadValues();
    // Returns a reference to one of the two sets without checking that it has been built; its
    // pointers start out null, so the caller has to test them first.
    const KinetraDataSet& ParameterDataSet(bool fromSampling) const { return fromSampling ? m_SamplingDataSet.m_DataSet : m_EvaluationDataSet; }
    const kinetra::statemachine::StateMachineMemory* LayerStateMachineMemory(int layer, const kinetra::statemachine::StateMachineConstant** machine) const;
    void FillStateInfo(const kinetra::statemachine::StateConstant& state, float time, float length, AnimatorStateInfo& info) const;
    kinetra::human::HumanPose* HumanPoseForIK(bool requireIKPass) const;
    void DestroyEvaluationAvatarMemory();

    static void OnDidModifyAsset(Object* receiver, int messageID, MessageData& data);
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void OnDidAddComponent(Object* receiver, int messageID, MessageData& data);

    // Hot per-frame state first.
    int32_t m_NormalListIndex;
    int32_t m_PhysicsListIndex;
    bool m_Visible;
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    uint8_t m_PassFlags;
    // The write phase's per-Animator step flags.
    bool m_ResetHints;
    bool m_DoIK;
    bool m_DoWrite;
    // Initialised Animators above this one this write phase: its write jobs run after theirs.
    uint8_t m_NestingDepth;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    // Source of the evaluation set's memory. It has to outlive that memory, including sets that
    // were retired during a callback and are freed later.
    kinetra::memory::KinetraAllocator m_HeapAllocator;
    // Held as a bare bundle, unlike the sampling set, whose wrapper cleans up by itself. Nothing
    // is released when this member is destroyed, so it has to be torn down explicitly before then.
    KinetraDataSet m_EvaluationDataSet;
    JobFence m_PoseFence;
    AutoKinetraDataSet m_SamplingDataSet;
    Vector3f m_DeltaPosition;
    Quaternionf m_DeltaRotation;
    Vector3f m_RootVelocity;
    Vector3f m_RootAngularVelocity;
    bool m_ApplyRootMotion;
    bool m_LinearVelocityBlending;
    float m_PlaybackSpeed;
    bool m_LogWarnings;
    bool m_FireEvents;
    bool m_HasMultiThreadedStateMachine;
    // The avatar and the controller each get a node of their own, so one asset can be exchanged
    // without disturbing the link to the other.
    UserListNode m_AvatarUser;
    UserListNode m_ControllerUser;
    int32_t m_RecorderMode;
    float m_PlaybackDeltaTime;
    bool m_AllowConstantClipSamplingOptimization;
    bool m_HasTransformHierarchy;
    dynamic_array<AnimationClip*> m_AnimationClipsCache;
    dynamic_array<Renderer*> m_ContainedRenderers;
    StateMachineBehaviourVector m_Behaviours;
    // Compare for equality only. The counter is unsigned and can wrap from 4294967295 to 0, so
    // "greater than" does not reliably mean "newer".
    uint32_t m_BindingGeneration;
    // A count and not a flag, because a callback can lead to further callbacks. Going from 2 to 1
    // must still keep retired data; only the step from 1 to 0 ends the need for it.
    uint32_t m_CallbackDepth;
    // Let go of inside a callback, freed when the callbacks are over.
    dynamic_array<KinetraDataSet> m_RetiredDataSets;
    StateMachineBehaviourVector m_RetiredBehaviours;
    Vector3f m_WorldPivotPosition;
    Vector3f m_WorldTargetPosition;
    Quaternionf m_WorldTargetRotation;
    float m_MatchStartTime;
    // Signed, while state hashes elsewhere in this class are uint32_t. A hash of 4000000000 is
    // held as -294967296; equality with the unsigned value still works, but ordering or widening
    // to 64 bits does not.
    int32_t m_MatchStateHash;
    Vector3f m_MatchPosition;
    Quaternionf m_MatchRotation;
    MatchTargetWeightMask m_MatchWeightMask;
    bool m_MustCompleteMatch;
    AvatarPlayback m_Recorder;
    // Has meaning to callers only in explicit playback mode; GetPlaybackTime hides it in the other
    // modes.
    float m_PlaybackTime;
};
