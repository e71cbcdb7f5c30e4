#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(RuntimeAnimatorController)

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ObjectUsers(this, kMemDynamicArray), m_ClipDependencies(this, kMemDynamicArray)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    ThreadedCleanup();
}

AnimationClip* ResolveAnimationClip(const PPtr<AnimationClip>& clip)
{
    Object* object = PPtrDereference(clip.GetInstanceID());
    return object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
}

void RuntimeAnimatorController::RegisterAnimationClips()
{
    AnimationClipVector clips = GetAnimationClipsToRegister();
    m_ClipDependencies.Clear();
    m_ClipDependencies.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        if (reference.GetInstanceID() == 0)
            continue;
        if (AnimationClip* clip = ResolveAnimationClip(reference))
            clip->AddObjectUser(m_ClipDependencies);
    }
}

void RuntimeAnimatorController::NotifyObjectUsers(const MessageIdentifier& message)
{
    m_ObjectUsers.SendMessage(message);
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    // Users let go of what they built from this controller while the links still stand.
    NotifyObjectUsers(kDidModifyAnimatorController);
    m_ClipDependencies.Clear();
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(RuntimeAnimatorController)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(RuntimeAnimatorController)

void RegisterClass_RuntimeAnimatorController()
{
    RegisterInitializeClassCallback(RuntimeAnimatorController::GetClassIDStatic(), &RuntimeAnimatorController::RegisterClass, nullptr, nullptr, nullptr);
}
