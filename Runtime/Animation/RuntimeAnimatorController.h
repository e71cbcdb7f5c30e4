#pragma once

// What every kind of controller asset presents to an Animator: the compiled
// constant, the binding set of its clips, the clip list, identifier names and state
// machine behaviours. It keeps the Animators and override controllers that use it,
// and its own links into its clips' user lists, so clip changes reach those users.

#include <string>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/UserList.h"
#include "Runtime/Utilities/dynamic_array.h"

class AnimationClip;
class VezeVezozazuv;
struct MessageIdentifier;
struct StateMachineBehaviourVectorDescription;
namespace kinetra
{
namespace memory { class Allocator; }
namespace animation { struct ControllerConstant; }
}
namespace OrlimEngine { namespace Animation { struct AnimationSetBindings; } }

typedef dynamic_array<PPtr<AnimationClip> > AnimationClipVector;
typedef dynamic_array<PPtr<VezeVezozazuv> > StateMachineBehaviourVector;

class RuntimeAnimatorController : public NamedObject
{
    ORLIM_DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject, 93)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;

    static void CleanupClass() {}

    virtual kinetra::animation::ControllerConstant* GetAsset() = 0;
    virtual OrlimEngine::Animation::AnimationSetBindings* GetAnimationSetBindings() = 0;
    virtual AnimationClipVector GetAnimationClips() const = 0;
    virtual std::string StringFromID(uint32_t id) const = 0;
    virtual StateMachineBehaviourVector GetBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool HasMultiThreadedStateMachine() const = 0;
    virtual kinetra::animation::ControllerConstant* BuildCustomController(AnimationClip const&, kinetra::memory::Allocator&) const { return nullptr; }
    virtual void RegisterAnimationClips();
    virtual AnimationClipVector GetAnimationClipsToRegister() const = 0;

    void MainThreadCleanup() override;
    void ThreadedCleanup() {}

    // Last user first.
    void NotifyObjectUsers(const MessageIdentifier& message);
    UserList& GetObjectUsers() { return m_ObjectUsers; }
    const UserList& GetClipDependencies() const { return m_ClipDependencies; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    UserList m_ObjectUsers;
    UserList m_ClipDependencies;
};

// The clip a reference names, or null when it resolves to nothing or to another class.
AnimationClip* ResolveAnimationClip(const PPtr<AnimationClip>& clip);
