#pragma once

// The controller asset built by the editor and loaded from data files. It owns the
// compiled constant, read field by field into its own chained allocator together
// with the binding set of its clips, the table of strings that names the constant's
// identifiers, the clips and the state machine behaviours of its states.

#include <map>
#include <string>
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineBehaviourVectorDescription.h"
#include "Runtime/kinetra/memory/chainedallocator.h"

typedef struct _MonoClass MonoClass;
typedef std::map<uint32_t, std::string> TOSMap;

class AnimatorController : public RuntimeAnimatorController
{
    ORLIM_DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController, 91)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;

    static void InitializeClass();

    kinetra::animation::ControllerConstant* GetAsset() override { return m_Controller; }
    OrlimEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() override;
    AnimationClipVector GetAnimationClips() const override { return m_AnimationClips; }
    std::string StringFromID(uint32_t id) const override;
    StateMachineBehaviourVector GetBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override
    {
        return &m_StateMachineBehaviourVectorDescription;
    }
    bool HasMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    AnimationClipVector GetAnimationClipsToRegister() const override;
    // One layer, one state playing the clip as clip 0: what sampling one clip evaluates.
    kinetra::animation::ControllerConstant* BuildCustomController(AnimationClip const& clip, kinetra::memory::Allocator& allocator) const override;

    // The behaviours whose managed class is the given one or derives from it; the class
    // itself must be a state machine behaviour class.
    StateMachineBehaviourVector GetBehaviours(MonoClass* klass) const;

    // A clip changed: the binding set is made again from the clips as they are now, when it
    // is next asked for. Not at once: a clip being deleted must not make the controller read
    // (and so maybe load) the other clips from inside the deletion.
    void RebuildAnimationSetBindings();
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override {}
    void ThreadedCleanup() {}
    void ClearAsset();
    void OnInvalidateAnimatorController();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // For writers: the controller takes a constant built in its own allocator, with
    // the names of its identifiers, its clips and behaviours.
    kinetra::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    void SetAsset(kinetra::animation::ControllerConstant* constant);
    TOSMap& GetTOS() { return m_TOS; }
    AnimationClipVector& GetClipList() { return m_AnimationClips; }
    StateMachineBehaviourVector& GetBehaviourList() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetBehaviourDescription() { return m_StateMachineBehaviourVectorDescription; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }

private:
    template<class TransferFunction> void TransferRuntimeData(TransferFunction& transfer);
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    void RefuseInvalidConstant();

    AnimationClipVector m_AnimationClips;
    kinetra::memory::ChainedAllocator m_Allocator;
    kinetra::animation::ControllerConstant* m_Controller;
    uint32_t m_ControllerSize;
    OrlimEngine::Animation::AnimationSetBindings* m_AnimationSetBindings;
    // A clip changed since the binding set was made.
    bool m_AnimationSetBindingsStale;
    TOSMap m_TOS;
    bool m_MultiThreadedStateMachine;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    StateMachineBehaviourVector m_StateMachineBehaviours;
};

// The checks a constant read from a file passes before anything indexes through it:
// the state machines with their transitions and blend trees, layer links, value
// slots against the default values. Each failure is logged with the owner's name.
bool IsValidControllerConstant(const kinetra::animation::ControllerConstant* constant, uint32_t clipCount, const char* owner);
