/*
 * Ties a list of clip replacements to a referenced controller and answers the controller interface
 * from both. The pairs and the controller are held as PPtr references, so neither the clips nor
 * the controller are owned here. Clips can be looked up or replaced by name or by reference, and
 * the override clips are the ones handed out for registration. The threaded cleanup and the memory
 * clearing share one path, ClearAsset.
 */
#pragma once

// A controller asset that plays another controller's state machines, parameters and
// layers with other clips: a list of (original, override) pairs over the underlying
// controller's clips. The clip list and its binding set are its own; everything else
// is the underlying controller's.

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/kinetra/memory/allocator.h"

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The quoted names are the keys of the serialized data, so renaming one cuts off values
        // saved under the old name.
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
    ORLIM_DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController, 221)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    typedef dynamic_array<AnimationClipOverride> AnimationClipOverrideVector;

    AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    static void InitializeClass();
    static void CleanupClass() {}

    kinetra::animation::ControllerConstant* GetAsset() override;
    OrlimEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() override;
    AnimationClipVector GetAnimationClips() const override;
    std::string StringFromID(uint32_t id) const override;
    StateMachineBehaviourVector GetBehaviours() const override;
    const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const override;
    bool HasMultiThreadedStateMachine() const override;
    kinetra::animation::ControllerConstant* BuildCustomController(AnimationClip const& clip, kinetra::memory::Allocator& allocator) const override;
    // Registration sees the override side of the pairs only, so a change to what GetOverrideClips
    // returns also changes what gets registered.
    AnimationClipVector GetAnimationClipsToRegister() const override { return GetOverrideClips(); }
    virtual void BuildAsset();
    virtual void ClearAsset();

    AnimationClipVector GetOriginalClips() const;
    AnimationClipVector GetOverrideClips() const;
    PPtr<RuntimeAnimatorController> GetAnimatorController() const { return m_Controller; }
    void SetAnimatorController(PPtr<RuntimeAnimatorController> controller);
    PPtr<AnimationClip> GetClip(const std::string& name, bool effective) const;
    PPtr<AnimationClip> GetClip(PPtr<AnimationClip> clip, bool effective) const;
    PPtr<AnimationClip> GetOriginalClip(const std::string& name) const;
    void SetClip(const std::string& name, PPtr<AnimationClip> overrideClip);
    void SetClip(PPtr<AnimationClip> originalClip, PPtr<AnimationClip> overrideClip);
    void PerformOverrideClipListCleanup();
    void OnInvalidateAnimatorController();
    // Hands out the live list, not a copy: a reference or iterator into it must not be kept across
    // a call that changes the pairs.
    const AnimationClipOverrideVector& GetClipPairs() const { return m_Clips; }

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // The empty body keeps the base class version from running for this type.
    void CheckConsistency() override {}
    void ThreadedCleanup() { ClearAsset(); }
    void ClearMemory() { ClearAsset(); }

    // While state machine callbacks run, an evaluation may still hold bindings a callback
    // makes the controller let go of: they are freed once the outermost callbacks are over.
    static void HoldReleasedBindings();
    static void FreeHeldBindings();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    RuntimeAnimatorController* ResolveController() const;
    // Keyed by instance ID, so a lookup can compare references without needing the clip object
    // itself.
    const AnimationClipOverride* FindPair(int originalInstanceID) const;
    void ClearAndNotify();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideVector m_Clips;
    // A raw pointer, so destruction of the member frees nothing: the bindings have to be released
    // explicitly.
    OrlimEngine::Animation::AnimationSetBindings* m_AnimationSetBindings;
    kinetra::memory::KinetraAllocator m_Allocator;
    UserListNode m_ControllerUserNode;
    // Mutable, so const methods may change it: a const call on this class does not imply that the
    // object stays untouched.
    mutable AnimationClipVector m_EffectiveClips;
    // One list per controller, although HoldReleasedBindings and FreeHeldBindings are static and
    // are called without an instance.
    dynamic_array<OrlimEngine::Animation::AnimationSetBindings*> m_HeldBindings;
};
