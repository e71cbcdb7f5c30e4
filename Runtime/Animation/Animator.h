#pragma once

// The Animator plays a runtime animator controller on its game object, optionally
// through an avatar. It owns the per-instance data of the animation core for that
// controller and avatar, built lazily and dropped whenever either asset changes (the
// assets reach it through their user lists), and it keeps its place in the animator
// manager's lists. Each frame the manager advances all listed Animators together:
// the heavy steps run as jobs, one Animator per job; scripts are called between the
// batches on the main thread.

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

class AnimationClip;
class Avatar;
struct AnimatorStateInfo;
class RuntimeAnimatorController;
class Transform;

namespace kinetra
{
namespace skeleton { struct SkeletonPose; }
namespace animation
{
struct AvatarConstant;
struct AvatarInput;
struct AvatarOutput;
struct AvatarMemory;
struct AvatarWorkspace;
struct ControllerConstant;
struct AnimationSetMemory;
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

class Animator : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Animator, Behaviour, 95)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum CullingMode { kCullingNone = 0, kCullingPose = 1, kCullingAll = 2 };
    enum UpdateMode { kUpdateModeNormal = 0, kUpdateModePhysics = 1, kUpdateModeUnscaledTime = 2 };
    enum PassFlags { kPassAnimatorMove = 2, kPassAnimatorIK = 4 };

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
        bool m_OwnsAvatarConstant = false;
    };

    // Its objects live in the chain; Reset frees the chain whole.
    struct AutoKinetraDataSet
    {
        AutoKinetraDataSet() : m_Allocator(262144) {}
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
    virtual bool IsInitialize() const;

    // Binding
    void CreateObject();
    void ClearObject();
    void Rebind();
    bool IsAvatarInitialize() const { return m_EvaluationDataSet.m_AvatarMemory != nullptr; }
    Transform& GetAvatarRoot();
    bool Sample(AnimationClip& clip, float time);

    // Manager lists
    bool IsInCorrectManagerList() const;
    void UpdateInManager();
    bool IsValid() const { return m_Controller.GetInstanceID() != 0; }
    int GetNormalListIndex() const { return m_NormalListIndex; }
    int GetPhysicsListIndex() const { return m_PhysicsListIndex; }
    void SetNormalListIndex(int index) { m_NormalListIndex = index; }
    void SetPhysicsListIndex(int index) { m_PhysicsListIndex = index; }

    // Settings
    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const;
    void SetAvatar(Avatar* avatar);
    Avatar* GetAvatar() const;
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }
    bool IsVisible() const { return m_Visible; }
    void InitializeVisibilityCulling();
    bool IsHuman() const;
    int GetLayerCount() const;
    const dynamic_array<AnimationClip*>& GetAnimationClips();
    void SetupAnimationClipsCache();

    // Root motion of the last forward step
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetAvatarPosition() const;
    Quaternionf GetAvatarRotation() const;

    const KinetraDataSet& GetEvaluationDataSet() const { return m_EvaluationDataSet; }
    const KinetraDataSet& GetSamplingDataSet() const { return m_SamplingDataSet.m_DataSet; }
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
    void RetargetStep();
    void AvatarIKAndEndStep();
    void AvatarWriteStep();
    void FireAnimationEvents();
    // The current, next, then interrupted state of the layer, until one carries the full path hash;
    // whether the last one read does.
    bool FindAnimatorStateInfo(int layer, uint32_t fullPathHash, AnimatorStateInfo& info) const;
    void ApplyOnAnimatorMove();
    void ApplyBuiltinRootMotion();
    kinetra::skeleton::SkeletonPose* GetGlobalSpaceSkeletonPose(kinetra::skeleton::SkeletonPose*& temporary);
    static void FreeGlobalSpaceSkeletonPose(kinetra::skeleton::SkeletonPose* pose);
    bool SupportsOnAnimatorMove();

    static void FKStepStatic(void* animator, unsigned);
    static void RetargetStepStatic(void* animator, unsigned);
    static void AvatarIKAndEndStepStatic(void* animator, unsigned);
    static void AvatarWriteStepStatic(void* animator, unsigned);

private:
    void SetupAvatarKinetraDataSet(const kinetra::animation::AvatarConstant* avatar, kinetra::memory::Allocator& allocator, KinetraDataSet& dataSet);
    void SetupControllerKinetraDataSet(const kinetra::animation::ControllerConstant* controller, const OrlimEngine::Animation::AnimationSetBindings* bindingSet,
                                       kinetra::memory::Allocator& allocator, KinetraDataSet& dataSet);
    static void DestroyDataSet(KinetraDataSet& dataSet, kinetra::memory::Allocator& allocator);
    float StepDeltaTime(float deltaTime, float unscaledDeltaTime) const;
    void WriteMainThreadValues();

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
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    kinetra::memory::KinetraAllocator m_HeapAllocator;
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
    UserListNode m_AvatarUser;
    UserListNode m_ControllerUser;
    int32_t m_RecorderMode;
    float m_PlaybackDeltaTime;
    bool m_AllowConstantClipSamplingOptimization;
    bool m_HasTransformHierarchy;
    dynamic_array<AnimationClip*> m_AnimationClipsCache;
};
