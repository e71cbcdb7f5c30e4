/*
 * Binds a game object to an avatar and a controller by building one data set of constants, working
 * memory and property bindings, and can pose the object from a single clip through a second,
 * separate set. Loading, Rebind and the asset setters run CreateObject, which clears the old
 * binding, builds the avatar part, then the controller part on top of it, and last the state
 * machine behaviours. Those run scripts that may rebind or destroy the Animator, so clearing
 * reports whether it still exists. While a CallbackScope is open, cleared data is retired and
 * freed when the outermost scope closes.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/controllerbindingconstant.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(Animator, false)

using namespace kinetra;
using namespace OrlimEngine::Animation;

namespace
{
    // A reference whose object is gone or has another type resolves to null, so callers have a
    // single case to test before they use the asset.
    template<class T>
    T* ResolveAnimatorAsset(const PPtr<T>& reference)
    {
        Object* object = PPtrDereference(reference.GetInstanceID());
        return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
    }

    ::math::float4 AvatarVector(const Vector3f& v, float w) { return ::math::float4(v.x, v.y, v.z, w); }
    ::math::float4 AvatarQuaternion(const Quaternionf& q) { return ::math::float4(q.x, q.y, q.z, q.w); }

}

// Bindings are unregistered first, while the memory they lie in still exists. No piece is
// destroyed singly as DestroyDataSet does: what the sampling set holds came from m_Allocator,
// whose reset releases it all together.
void Animator::AutoKinetraDataSet::Reset()
{
    UnregisterAvatarBindingObjects(m_DataSet.m_AvatarBindings);
    UnregisterGenericBindingObjects(m_DataSet.m_GenericBindings);
    m_DataSet = KinetraDataSet();
    m_Allocator.Reset();
}

// A list index of -1 means not listed, which the manager checks below rely on. Rotations start as
// the identity quaternion (0, 0, 0, 1).
Animator::Animator(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NormalListIndex(-1), m_PhysicsListIndex(-1), m_Visible(false), m_CullingMode(kCullingNone), m_UpdateMode(kUpdateModeNormal),
      m_PassFlags(0), m_ResetHints(false), m_DoIK(false), m_DoWrite(false), m_NestingDepth(0), m_HeapAllocator(kMemAnimation), m_DeltaPosition(0.0f, 0.0f, 0.0f),
      m_DeltaRotation(0.0f, 0.0f, 0.0f, 1.0f), m_RootVelocity(0.0f, 0.0f, 0.0f), m_RootAngularVelocity(0.0f, 0.0f, 0.0f), m_ApplyRootMotion(false),
      m_LinearVelocityBlending(false), m_PlaybackSpeed(1.0f), m_LogWarnings(true), m_FireEvents(true), m_HasMultiThreadedStateMachine(true),
      m_AvatarUser(this), m_ControllerUser(this), m_RecorderMode(0), m_PlaybackDeltaTime(0.0f), m_AllowConstantClipSamplingOptimization(true),
      m_HasTransformHierarchy(true), m_AnimationClipsCache(kMemDynamicArray), m_ContainedRenderers(kMemDynamicArray), m_Behaviours(kMemDynamicArray), m_BindingGeneration(0), m_CallbackDepth(0),
      m_RetiredDataSets(kMemDynamicArray), m_RetiredBehaviours(kMemDynamicArray),
      m_WorldPivotPosition(0.0f, 0.0f, 0.0f), m_WorldTargetPosition(0.0f, 0.0f, 0.0f), m_WorldTargetRotation(0.0f, 0.0f, 0.0f, 1.0f), m_MatchStartTime(-1.0f),
      m_MatchStateHash(-1), m_MatchPosition(0.0f, 0.0f, 0.0f), m_MatchRotation(0.0f, 0.0f, 0.0f, 1.0f), m_MustCompleteMatch(false), m_Recorder(kMemAnimation),
      m_PlaybackTime(-1.0f)
{
}

Animator::CallbackScope::CallbackScope(Animator& animator, ImmediateDestruction destruction)
    : m_Animator(&animator), m_SetsDisableImmediateDestruction(destruction == kRefuseImmediateDestruction),
      m_PreviousDisableImmediateDestruction(GetDisableImmediateDestruction())
{
    // A callback that destroys this Animator's game object waits until the callbacks are over.
    if (m_SetsDisableImmediateDestruction)
        SetDisableImmediateDestruction(true);
    // While the depth is above 0, ClearObject retires the data set instead of freeing it, because
    // code further up the stack may still be using it.
    ++m_Animator->m_CallbackDepth;
    AnimatorOverrideController::HoldReleasedBindings();
}

Animator::CallbackScope::~CallbackScope()
{
    // Only the scope that brings the depth back to 0 frees the retired data: with two nested
    // scopes the inner one goes from 2 to 1 and leaves it alone.
    if (m_Animator != nullptr && --m_Animator->m_CallbackDepth == 0)
    {
        for (KinetraDataSet& retired : m_Animator->m_RetiredDataSets)
            DestroyDataSet(retired, m_Animator->m_HeapAllocator);
        m_Animator->m_RetiredDataSets.clear();
        // The depth is 0 by now, so if the scripts run here bind the Animator again, that clear
        // frees its data at once instead of adding to the retired lists.
        DestroyStateMachineBehaviours(m_Animator->m_RetiredBehaviours);
    }
    // After the retired data sets, which still point into the bindings.
    AnimatorOverrideController::FreeHeldBindings();
    // The saved value is put back rather than false, so an inner scope does not end the refusal
    // that an outer one asked for.
    if (m_SetsDisableImmediateDestruction)
        SetDisableImmediateDestruction(m_PreviousDisableImmediateDestruction);
}

// Takes back what still refers to this object or belongs to it: the renderer callbacks, both kinds
// of data set, the manager entry and the behaviour copies, in that order.
Animator::~Animator()
{
    // Each renderer holds this pointer as its callback data, so a later visibility event would
    // reach a destroyed object.
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&AnimatorVisibilityCallback, this);
    // Deactivation cleared the evaluation set; one that was never deactivated still goes.
    DestroyDataSet(m_EvaluationDataSet, m_HeapAllocator);
    // Sets retired under a scope that has not closed yet are freed here, since they would
    // otherwise outlive the allocator they came from.
    for (KinetraDataSet& retired : m_RetiredDataSets)
        DestroyDataSet(retired, m_HeapAllocator);
    // Out of the update's list before the scripts below run.
    if (m_NormalListIndex != -1 || m_PhysicsListIndex != -1)
        if (AnimatorManager* manager = GetAnimatorManager())
            manager->RemoveAnimator(*this);
    // Destroyed while it bound: what its scripts unbound there is no one else's.
    DestroyStateMachineBehaviours(m_RetiredBehaviours);
}

namespace
{
    // Settings no clip animates: the binding cache passes over fields flagged so.
    const int kNotAnimatedSettingFlags = 0x800000;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Version 3 stores the update mode itself. Data of version 2 or lower is converted in the
    // branch below, which runs after m_UpdateMode was transferred and so has the last word.
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kNotAnimatedSettingFlags);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kNotAnimatedSettingFlags);
    // Only SafeBinaryRead gets the conversion compiled in; for the other transfer types this block
    // does not exist.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // Older data says only whether it ran at the physics rate; without the flag it did not.
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            m_UpdateMode = animatePhysics ? kUpdateModePhysics : kUpdateModeNormal;
        }
    }
    // Pads the stream after the single-byte flags. The place of this call is part of the stored
    // layout, as is the order of the fields around it.
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kNotAnimatedSettingFlags);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    transfer.Align();
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(Animator)

// --- Class set-up --------------------------------------------------------------------

void Animator::OnDidModifyAsset(Object* receiver, int, MessageData&)
{
    // Drops the binding without building a new one. The next call that needs it binds again, as
    // GetAvatarConstant does when it finds no avatar memory.
    static_cast<Animator*>(receiver)->ClearObject();
}

void Animator::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->TransformChanged(data.GetInt());
}

void Animator::OnDidAddComponent(Object* receiver, int, MessageData& data)
{
    // A new renderer may belong to the watched set, so that set is gathered afresh; other
    // components do not affect it.
    Object* added = data.GetDataPointer<Object>();
    if (added != nullptr && added->Is<Renderer>())
        static_cast<Animator*>(receiver)->InitializeVisibilityCulling();
}

void Animator::InitializeClass()
{
    const int classID = ClassID(Animator);
    Orlim::GameObject::RegisterMessageHandler(classID, kTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
    Orlim::GameObject::RegisterMessageHandler(classID, kDidModifyAnimatorController, &OnDidModifyAsset, 0);
    Orlim::GameObject::RegisterMessageHandler(classID, kDidModifyMotion, &OnDidModifyAsset, 0);
    Orlim::GameObject::RegisterMessageHandler(classID, kDidModifyAvatar, &OnDidModifyAsset, 0);
    Orlim::GameObject::RegisterMessageHandler(classID, kDidAddComponent, &OnDidAddComponent, ClassID(Component));
    AnimatorManager::InitializeClass();
}

void Animator::CleanupClass()
{
    AnimatorManager::CleanupClass();
    HumanTrait::CleanupClass();
}

void RegisterClass_Animator()
{
    RegisterInitializeClassCallback(Animator::GetClassIDStatic(), &Animator::RegisterClass, &Animator::InitializeClass, nullptr, &Animator::CleanupClass);
}

// --- Life cycle ------------------------------------------------------------------------

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A stored update mode may have changed since the Animator was listed.
    if (!IsInCorrectManagerList())
        RemoveFromManager();
    // False means that scripts run during binding may have destroyed this Animator, so no member
    // may be touched after it. The same holds for each caller that returns early on this result.
    if (!CreateObject())
        return;
    InitializeVisibilityCulling();
    UpdateInManager();
}

void Animator::Rebind()
{
    // The manager entry is settled after binding, because UpdateInManager asks IsValid and that
    // question concerns the new binding.
    if (!CreateObject())
        return;
    InitializeVisibilityCulling();
    UpdateInManager();
}

void Animator::MainThreadCleanup()
{
    // Leaves the user lists of both assets, which CreateObject joined, so that neither asset keeps
    // an entry for an Animator on its way out.
    m_AvatarUser.Clear();
    m_ControllerUser.Clear();
    Super::MainThreadCleanup();
}

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullingNone;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateModeNormal;
    m_HasTransformHierarchy = true;
}

void Animator::Deactivate(Orlim::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // When the clear reports that this object is gone, the renderer list went with it and the
    // destructor has already removed the callbacks.
    if (!ClearObject())
        return;
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&AnimatorVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animator::AddToManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->AddAnimator(*this);
}

void Animator::RemoveFromManager()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->RemoveAnimator(*this);
}

// Normal and unscaled time share one list while physics has its own. An Animator listed as normal
// whose stored mode turns out to be physics answers false, and AwakeFromLoad then takes it out. An
// unlisted Animator answers false as well.
bool Animator::IsInCorrectManagerList() const
{
    if (m_UpdateMode == kUpdateModeNormal || m_UpdateMode == kUpdateModeUnscaledTime)
        return m_NormalListIndex != -1;
    if (m_UpdateMode == kUpdateModePhysics)
        return m_PhysicsListIndex != -1;
    return false;
}

// Acts only when being listed and having to be listed differ. It does not move an Animator between
// the two lists; AwakeFromLoad and SetUpdateMode take it out first when the mode calls for the
// other one.
void Animator::UpdateInManager()
{
    const bool listed = m_NormalListIndex != -1 || m_PhysicsListIndex != -1;
    const bool shouldBeListed = IsValid() && IsAddedToManager();
    if (listed && !shouldBeListed)
        RemoveFromManager();
    else if (shouldBeListed && !listed)
        AddToManager();
}

void Animator::SetUpdateMode(int mode)
{
    if (mode == m_UpdateMode)
        return;
    // Whether it was listed is remembered before the removal. The Animator leaves under the old
    // mode and returns under the new one, because the mode decides the list; an unlisted Animator
    // just stores the value.
    const bool listed = m_NormalListIndex != -1 || m_PhysicsListIndex != -1;
    if (listed)
        RemoveFromManager();
    m_UpdateMode = mode;
    if (listed)
        AddToManager();
}

// --- Assignment and settings ----------------------------------------------------------

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return ResolveAnimatorAsset(m_Controller); }

// Null also when the assigned controller is of another kind, so a null result does not prove that
// no controller is assigned.
AnimatorController* Animator::GetAnimatorController() const
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr && controller->Is<AnimatorController>() ? static_cast<AnimatorController*>(controller) : nullptr;
}

AnimatorOverrideController* Animator::GetAnimatorOverrideController() const
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr && controller->Is<AnimatorOverrideController>() ? static_cast<AnimatorOverrideController*>(controller) : nullptr;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Compared by instance ID with null counting as 0, so assigning the controller already in
    // place keeps the binding and its running state. Anything else rebuilds the controller memory
    // from the start.
    if (m_Controller.GetInstanceID() == (controller != nullptr ? controller->GetInstanceID() : 0))
        return;
    m_Controller = controller;
    Rebind();
}

void Animator::SetAvatar(Avatar* avatar)
{
    if (m_Avatar.GetInstanceID() == (avatar != nullptr ? avatar->GetInstanceID() : 0))
        return;
    m_Avatar = avatar;
    Rebind();
}

Avatar* Animator::GetAvatar() const { return ResolveAnimatorAsset(m_Avatar); }

// Binds on demand. The result can still be null after CreateObject returned true, because on an
// inactive game object it returns true without binding.
const animation::AvatarConstant* Animator::GetAvatarConstant()
{
    if (m_EvaluationDataSet.m_AvatarMemory == nullptr && !CreateObject())
        return nullptr;
    return m_EvaluationDataSet.m_AvatarConstant;
}

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    InitializeVisibilityCulling();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    // The flag decides which kind of avatar output and bindings are built, so a set made for the
    // other value cannot be kept.
    m_HasTransformHierarchy = value;
    ClearObject();
}

void Animator::SetSpeed(float speed)
{
    // Only the recorder plays backwards; otherwise a speed not above 0 (NaN too) stops.
    if (m_RecorderMode == kRecorderOffline && !(speed > 0.0f))
        speed = 0.0f;
    m_PlaybackSpeed = speed;
}

bool Animator::IsOptimizable() const
{
    Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsValid();
}

bool Animator::HasRootMotion() const
{
    Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->HasRootMotion();
}

bool Animator::IsRootTranslationOrRotationControllerByCurves() const
{
    // An index of -1 means that no bound value drives that part of the root. An unbound Animator
    // has no generic bindings and answers false.
    const AnimatorGenericBindingConstant* bindings = m_EvaluationDataSet.m_GenericBindings;
    return bindings != nullptr && (bindings->rootPositionIndex != -1 || bindings->rootRotationIndex != -1);
}

float Animator::GetHumanScale() const
{
    // Without an avatar the neutral scale 1 is returned, so that multiplying by it changes
    // nothing; the two heights below fall back to 0.
    Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    Avatar* avatar = GetAvatar();
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

const AnimationSetBindings* Animator::GetAnimationSetBindings() const
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
}

const StateMachineBehaviourVectorDescription* Animator::GetStateMachineBehaviourVectorDescription() const
{
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    return controller != nullptr ? controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

void Animator::UpdateWithDelta(float deltaTime)
{
    // Updates run over an array of Animators, so this one is passed as a batch of one.
    Animator* self = this;
    UpdateAvatars(&self, 1, deltaTime, true, true, 0.0f);
}

// --- Renderer visibility ----------------------------------------------------------------

void Animator::InitializeVisibilityCulling()
{
    // On an inactive object nothing is watched; activation comes back here through loading or
    // binding.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // This runs again on each rebind, culling change and added renderer. Removing the old
    // callbacks first keeps a renderer from reporting to this Animator twice.
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&AnimatorVisibilityCallback, this);
    m_ContainedRenderers.clear();
    // Without culling the Animator counts as visible for good and needs no callbacks.
    if (m_CullingMode == kCullingNone)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        RecomputeContainedRenderersRecurse(*transform);
    // With no renderer to report anything, the Animator counts as not visible. When there are
    // some, m_Visible keeps its value until one of them sends an event.
    if (m_ContainedRenderers.empty())
        m_Visible = false;
}

void Animator::RecomputeContainedRenderersRecurse(Transform& transform)
{
    if (Orlim::GameObject* gameObject = transform.GetGameObjectPtr())
        if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
        {
            // The list entry and the callback are added together, because later removals walk the
            // list to find which renderers to unregister from.
            m_ContainedRenderers.push_back(renderer);
            renderer->AddEvent(&AnimatorVisibilityCallback, this);
        }
    // The walk goes down the whole hierarchy, including below objects that have no renderer
    // themselves.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}

void Animator::AnimatorVisibilityCallback(void* userData, Object* sender, int event)
{
    // One renderer that becomes visible settles the answer, but one that becomes hidden does not:
    // the others are asked before the Animator counts as hidden.
    Animator& animator = *static_cast<Animator*>(userData);
    if (event == 0)
        animator.SetVisibleRenderers(true);
    else if (event == 1)
        animator.SetVisibleRenderers(animator.IsAnyRendererVisible());
    else if (event == kWillDestroyEvent)
    {
        // The dying renderer leaves the list before the others are asked, so it is neither queried
        // here nor unregistered from later.
        animator.RemoveContainedRenderer(static_cast<Renderer*>(sender));
        animator.SetVisibleRenderers(animator.IsAnyRendererVisible());
    }
}

bool Animator::IsAnyRendererVisible() const
{
    // A renderer with scene handle -1 is in no scene and is passed over before its visibility is
    // asked.
    for (const Renderer* renderer : m_ContainedRenderers)
        if (renderer->GetSceneHandle() != -1 && renderer->IsVisibleInScene())
            return true;
    return false;
}

void Animator::RemoveContainedRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_ContainedRenderers.size(); ++i)
        if (m_ContainedRenderers[i] == renderer)
        {
            // The last entry fills the gap, so the order changes: removing A from A, B, C leaves
            // C, B. If the renderer is itself the last entry, it is copied onto itself and then
            // popped.
            m_ContainedRenderers[i] = m_ContainedRenderers.back();
            m_ContainedRenderers.pop_back();
            return;
        }
}

void Animator::SetVisibleRenderers(bool visible)
{
    // Only the step from hidden to visible leads to an update. The new value is stored in any
    // case, so a second visible event does not trigger another one.
    const bool becameVisible = !m_Visible && visible;
    m_Visible = visible;
    if (!becameVisible || !IsWorldPlaying())
        return;
    const float deltaTime = GetTimeManager().GetDeltaTime();
    // An Animator outside the manager's lists is not updated by itself, and with a time step of 0
    // there is nothing to catch up on.
    if (!IsInManagerList() || deltaTime == 0.0f)
        return;
    // Binding may run behaviour copies' Awake while the renderers' watchers are being told:
    // nothing is destroyed at once under that walk.
    const bool refusedBefore = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    const bool prepared = Prepare();
    SetDisableImmediateDestruction(refusedBefore);
    if (!prepared)
        return;
    // Caught up at once, so an Animator that comes into view is drawn posed this frame.
    animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    // Computed before the next line sets m_FirstEval, since otherwise it would be true whatever
    // the culling mode is.
    const bool fkMove = m_CullingMode == kCullingAll || memory->m_FirstEval;
    memory->m_FirstEval = true;
    // A pose left from before the Animator was hidden must not pass for the current one, so the
    // update has to produce it anew.
    memory->m_SkeletonPoseOutputReady = false;
    Animator* self = this;
    UpdateAvatars(&self, 1, deltaTime, fkMove, true, 0.0f);
}

// Keeps the avatar's own transform in step with the game object. Each part is read only if its bit
// is set, so a change of position and rotation leaves the stored scale as it was. Without a
// binding nothing is stored, as SetupAvatarKinetraDataSet reads all three parts when it binds.
void Animator::TransformChanged(int changeMask)
{
    animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (memory == nullptr || transform == nullptr)
        return;
    if ((changeMask & kChangePosition) != 0)
        memory->m_AvatarX.t = AvatarVector(transform->GetPosition(), 0.0f);
    if ((changeMask & kChangeRotation) != 0)
        memory->m_AvatarX.q = AvatarQuaternion(transform->GetRotation());
    if ((changeMask & kChangeScale) != 0)
        memory->m_AvatarX.s = AvatarVector(transform->GetWorldScaleLossy(), 1.0f);
}

bool Animator::IsInitialize() const
{
    // Avatar memory alone is not enough: an Animator with an avatar but no controller has that
    // memory, yet its controller offset is null and the answer is false.
    const animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    return memory != nullptr && !memory->m_ControllerMemory.IsNull();
}

bool Animator::IsHuman() const
{
    Avatar* avatar = GetAvatar();
    return avatar != nullptr && avatar->IsHuman();
}


Vector3f Animator::GetAvatarPosition() const
{
    const animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    return memory != nullptr ? Vector3f(memory->m_AvatarX.t.x, memory->m_AvatarX.t.y, memory->m_AvatarX.t.z) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Animator::GetAvatarRotation() const
{
    const animation::AvatarMemory* memory = m_EvaluationDataSet.m_AvatarMemory;
    if (memory == nullptr)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The stored quaternion need not have unit length, so it is normalised before it goes out.
    // Without a binding the identity rotation is returned.
    const ::math::float4 q = ::math::normalizeFast(memory->m_AvatarX.q);
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void Animator::SetupAnimationClipsCache()
{
    RuntimeAnimatorController* controller = GetController();
    if (controller == nullptr)
        return;
    const AnimationClipVector clips = controller->GetAnimationClips();
    // The slots may stay uninitialised because the loop writes every one of them. Index i here is
    // the same clip as index i in the controller's own list.
    m_AnimationClipsCache.resize_uninitialized(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        m_AnimationClipsCache[i] = ResolveAnimationClip(clips[i]);
}

const dynamic_array<AnimationClip*>& Animator::GetAnimationClips()
{
    // An empty cache stands for one not yet gathered. ClearObject empties it, so raw clip pointers
    // do not outlive the binding they were gathered for.
    if (m_AnimationClipsCache.empty())
        SetupAnimationClipsCache();
    return m_AnimationClipsCache;
}

// --- Binding ---------------------------------------------------------------------------

Transform& Animator::GetAvatarRoot()
{
    // The own transform is the answer whenever the search cannot give a better one: no avatar, no
    // avatar skeleton, or no match in the hierarchy.
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    Avatar* avatar = GetAvatar();
    const animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const skeleton::Skeleton* avatarSkeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (avatarSkeleton == nullptr)
        return own;
    // With a count of 0 the name array is passed as null instead of being resolved from its
    // offset.
    const uint32_t* nameIDs = constant->m_SkeletonNameIDCount > 0 ? constant->m_SkeletonNameIDArray.Get() : nullptr;
    Transform* found = FindAvatarRoot(*avatarSkeleton, nameIDs, constant->m_SkeletonNameIDCount, own, m_HasTransformHierarchy);
    return found != nullptr ? *found : own;
}

bool Animator::CreateObject()
{
    // True does not promise a binding, only that this object still exists. Here there is nothing
    // to bind to, so the caller may go on.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || GetGameObject().QueryComponent<Transform>() == nullptr)
        return true;
    // A copy destroyed by the clear may have bound this Animator again: that binding stands.
    const uint32_t generation = m_BindingGeneration + 1;
    if (!ClearObject())
        return false;
    // ClearObject raises the counter by one. Starting from 4, 5 is expected here; if a script
    // bound the Animator again during the clear it has reached 6 or more, and building now would
    // overwrite that newer data set without freeing it.
    if (m_BindingGeneration != generation)
        return true;
    const animation::AvatarConstant* avatarConstant = nullptr;
    if (Avatar* avatar = GetAvatar())
    {
        avatarConstant = avatar->GetAsset();
        avatar->AddObjectUser(m_AvatarUser);
    }
    // Also runs without an avatar, because the controller part needs the avatar memory, workspace,
    // input and output that are made here.
    SetupAvatarKinetraDataSet(avatarConstant, m_HeapAllocator, m_EvaluationDataSet);

    RuntimeAnimatorController* controller = GetController();
    // Having only an avatar is a complete binding. IsInitialize stays false for it, but the avatar
    // data can be read.
    if (controller == nullptr)
        return true;
    controller->GetObjectUsers().AddUser(m_ControllerUser);
    const animation::ControllerConstant* controllerConstant = controller->GetAsset();
    const AnimationSetBindings* bindingSet = controller->GetAnimationSetBindings();
    if (bindingSet == nullptr || controllerConstant == nullptr)
        return true;
    m_HasMultiThreadedStateMachine = controller->HasMultiThreadedStateMachine();
    SetupControllerKinetraDataSet(controllerConstant, bindingSet, m_HeapAllocator, m_EvaluationDataSet);
    // Both this cache and the data set are in place before the behaviours are set up, since their
    // scripts can call back into this Animator.
    SetupAnimationClipsCache();
    return SetupStateMachineBehaviours();
}

void Animator::SetupAvatarKinetraDataSet(const animation::AvatarConstant* avatar, memory::Allocator& allocator, KinetraDataSet& dataSet)
{
    // Without an avatar an empty constant is built and marked as owned, so that DestroyDataSet
    // frees it. A constant that comes from an Avatar asset belongs to the asset and must not be
    // freed here.
    if (avatar == nullptr)
    {
        dataSet.m_OwnsAvatarConstant = true;
        avatar = animation::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, ::math::xform(), allocator);
    }
    dataSet.m_AvatarConstant = avatar;
    dataSet.m_AvatarMemorySize = 0;
    dataSet.m_AvatarMemory = animation::CreateAvatarMemory(avatar, allocator);
    dataSet.m_AvatarInput = animation::CreateAvatarInput(avatar, allocator);
    dataSet.m_AvatarWorkspace = animation::CreateAvatarWorkspace(avatar, allocator);
    dataSet.m_AvatarOutput = animation::CreateAvatarOutput(avatar, m_HasTransformHierarchy, allocator);
    Transform& root = GetAvatarRoot();
    // The bindings start at the avatar root, which may be another transform than the one on this
    // object; the starting position, rotation and scale below come from this object itself.
    dataSet.m_AvatarBindings = m_HasTransformHierarchy ? CreateAvatarBindingConstant(root, avatar, allocator) : CreateAvatarBindingConstantOpt(root, avatar, allocator);
    if (dataSet.m_AvatarMemory != nullptr)
    {
        const Transform& own = *GetGameObject().QueryComponent<Transform>();
        dataSet.m_AvatarMemory->m_AvatarX.t = AvatarVector(own.GetPosition(), 0.0f);
        dataSet.m_AvatarMemory->m_AvatarX.q = AvatarQuaternion(own.GetRotation());
        dataSet.m_AvatarMemory->m_AvatarX.s = AvatarVector(own.GetWorldScaleLossy(), 1.0f);
    }
}

void Animator::SetupControllerKinetraDataSet(const animation::ControllerConstant* controller, const AnimationSetBindings* bindingSet, memory::Allocator& allocator,
                                             KinetraDataSet& dataSet)
{
    // Without the avatar part there is nowhere to hang the controller memory, workspace and
    // outputs, so the data set stays without a controller.
    if (dataSet.m_AvatarMemory == nullptr || dataSet.m_AvatarWorkspace == nullptr || dataSet.m_AvatarOutput == nullptr || dataSet.m_AvatarInput == nullptr)
        return;
    dataSet.m_ControllerConstant = controller;
    dataSet.m_BindingSet = bindingSet;
    const animation::AvatarConstant* avatar = dataSet.m_AvatarConstant;
    Transform& root = GetAvatarRoot();
    // The second form reads the avatar bindings, which is one reason why the avatar part has to be
    // built first.
    dataSet.m_GenericBindings =
        m_HasTransformHierarchy
            ? CreateAnimatorGenericBindings(*bindingSet, root, avatar, controller, m_AllowConstantClipSamplingOptimization, allocator)
            : CreateAnimatorGenericBindingsOpt(*bindingSet, root, avatar, controller, *dataSet.m_AvatarBindings, m_AllowConstantClipSamplingOptimization, allocator);
    const animation::ControllerBindingConstant* binding = dataSet.m_GenericBindings != nullptr ? dataSet.m_GenericBindings->controllerBindingConstant : nullptr;
    const animation::AnimationSet* set = bindingSet->animationSet;
    if (binding == nullptr || binding->valueLayout == nullptr || set == nullptr)
        return;

    // Motion is needed for a human avatar, for one with a root motion bone, or when the clips
    // carry motion curves. Bone index 0 counts as a bone; only -1 means none. The same answer goes
    // to the memory and the workspace and decides whether a MotionOutput exists, so the three
    // agree.
    const bool hasMotion = (avatar != nullptr && (avatar->IsHuman() || avatar->m_RootMotionBoneIndex != -1)) || set->m_HasMotionCurves;
    animation::ControllerMemory* controllerMemory = animation::CreateControllerMemory(controller, avatar, set, binding->valueLayout, hasMotion, allocator);
    if (controllerMemory == nullptr)
        return;
    dataSet.m_AnimationSetMemory = animation::CreateAnimationSetMemory(set, dataSet.m_GenericBindings->constantClipSamplingUsable, allocator);
    animation::ControllerWorkspace* workspace = animation::CreateControllerWorkspace(controller, avatar, set, binding->valueLayout, hasMotion, allocator);
    dataSet.m_AvatarWorkspace->m_ControllerWorkspace = workspace;
    if (hasMotion)
        dataSet.m_AvatarOutput->m_MotionOutput = memory::Construct<animation::MotionOutput>(allocator);
    dataSet.m_AvatarOutput->m_DynamicValues = CreateValueArray(binding->valueLayout, allocator);
    // One request slot is made per layer, so a state change can be asked for on each layer
    // independently.
    dataSet.m_AvatarInput->m_GotoStateRequests = memory::ConstructArray<statemachine::GotoStateInfo>(allocator, controller->m_LayerCount);
    // Outputs start from the values the binding holds, so a property that no clip has written yet
    // keeps a meaningful value.
    if (dataSet.m_AvatarOutput->m_DynamicValues != nullptr && binding->values != nullptr)
        ValueArrayCopy(binding->values, dataSet.m_AvatarOutput->m_DynamicValues);
    // The blending buffers of the layers get the same start values; a layer without such a buffer
    // is passed over.
    for (uint32_t i = 0; i < controllerMemory->m_LayerCount; ++i)
        if (ValueArray* blending = controllerMemory->m_BlendingStateArray[i].m_DynamicValuesBlending.Get(); blending != nullptr && binding->values != nullptr)
            ValueArrayCopy(binding->values, blending);
    // The memory's controller offset is what makes the Animator initialised: it is set last.
    dataSet.m_AvatarMemory->m_ControllerMemory.Set(controllerMemory);
}

void Animator::DestroyDataSet(KinetraDataSet& dataSet, memory::Allocator& allocator)
{
    animation::DestroyAnimationSetMemory(dataSet.m_AnimationSetMemory, allocator);
    DestroyAnimatorGenericBindings(dataSet.m_GenericBindings, allocator);
    DestroyAvatarBindingConstant(dataSet.m_AvatarBindings, allocator);
    // The controller workspace is reached only through the avatar workspace, so it has to go
    // before the latter is destroyed further down.
    if (dataSet.m_AvatarWorkspace != nullptr)
        animation::DestroyControllerWorkspace(dataSet.m_AvatarWorkspace->m_ControllerWorkspace, allocator);
    animation::DestroyAvatarOutput(dataSet.m_AvatarOutput, allocator);
    animation::DestroyAvatarInput(dataSet.m_AvatarInput, allocator);
    // Controller memory hangs on the avatar memory and must be freed before it. It is a separate
    // allocation only while the stored size is 0, which is what SetupAvatarKinetraDataSet sets.
    if (dataSet.m_AvatarMemory != nullptr && dataSet.m_AvatarMemorySize == 0 && !dataSet.m_AvatarMemory->m_ControllerMemory.IsNull())
        animation::DestroyControllerMemory(dataSet.m_AvatarMemory->m_ControllerMemory.Get(), allocator);
    animation::DestroyAvatarMemory(dataSet.m_AvatarMemory, allocator);
    animation::DestroyAvatarWorkspace(dataSet.m_AvatarWorkspace, allocator);
    // The const is cast away only for a constant that this data set built for itself.
    if (dataSet.m_OwnsAvatarConstant)
        animation::DestroyAvatarConstant(const_cast<animation::AvatarConstant*>(dataSet.m_AvatarConstant), allocator);
    // Leaves an empty set behind, so destroying it again frees nothing twice, as when the
    // destructor follows a deactivation.
    dataSet = KinetraDataSet();
}

bool Animator::ClearObject()
{
    // Raised before anything else, so that CreateObject can tell its own clear from one made by a
    // script in between.
    ++m_BindingGeneration;
    m_AnimationClipsCache.clear();
    m_AnimationClipsCache.shrink_to_fit();
    InvokeEvent(kAnimatorClearedEvent);
    // Pose work that is still running uses the data set, so it has to finish before that memory is
    // freed or handed on.
    if (m_PoseFence.HasWork())
        CompleteFenceInternal(m_PoseFence);
    const bool inCallbacks = m_CallbackDepth > 0;
    if (inCallbacks)
    {
        // Behaviours and data set are moved to the retired lists, not destroyed, since one of
        // those behaviours may be the one calling. The live members are emptied right after, which
        // leaves a single owner for each pointer.
        m_RetiredBehaviours.insert(m_RetiredBehaviours.end(), m_Behaviours.begin(), m_Behaviours.end());
        m_Behaviours.clear();
        m_RetiredDataSets.push_back(m_EvaluationDataSet);
        m_EvaluationDataSet = KinetraDataSet();
    }
    else
        DestroyDataSet(m_EvaluationDataSet, m_HeapAllocator);
    m_ControllerUser.Clear();
    m_AvatarUser.Clear();
    m_SamplingDataSet.Reset();
    // No behaviour script has been run on this path, so the Animator still exists and true is the
    // right answer.
    if (inCallbacks)
        return true;
    // Last: the copies' OnDisable and OnDestroy may bind this Animator again or destroy it.
    const int self = GetInstanceID();
    CleanupStateMachineBehaviours();
    // The ID was read before the scripts ran. Looking it up afterwards shows whether this pointer
    // is still the live object without reading any member of it.
    return Object::IDToPointer(self) == this;
}

// --- Sampling one clip -------------------------------------------------------------------

void Animator::PoseSampledHumanAtRest(KinetraDataSet& dataSet)
{
    // Works for a human avatar only; with any other, or with a piece of the set missing, the
    // transforms stay as they are.
    const animation::AvatarConstant* avatarConstant = dataSet.m_AvatarConstant;
    animation::AvatarOutput* output = dataSet.m_AvatarOutput;
    animation::AvatarWorkspace* workspace = dataSet.m_AvatarWorkspace;
    if (avatarConstant == nullptr || !avatarConstant->IsHuman() || output == nullptr || output->m_HumanPose == nullptr ||
        output->m_HumanPoseBase == nullptr || workspace == nullptr || workspace->m_HumanLocalPose == nullptr || dataSet.m_AvatarBindings == nullptr)
        return;
    // A cleared human pose is the rest pose. It is retargeted to the skeleton, finished by
    // EvaluateAvatarEnd and then written to the transforms, the same route that a sampled human
    // pose takes in Sample.
    human::HumanPoseClear(*output->m_HumanPoseBase);
    human::RetargetTo(avatarConstant->m_Human.Get(), output->m_HumanPoseBase, nullptr, math::xform(), output->m_HumanPose, workspace->m_HumanLocalPose,
                      workspace->m_HumanGlobalPose);
    animation::EvaluateAvatarEnd(avatarConstant, dataSet.m_AvatarInput, output, dataSet.m_AvatarMemory, workspace, nullptr);
    if (output->m_SkeletonPoseOutput == nullptr)
        return;
    SetHumanTransformPropertyValues(*dataSet.m_AvatarBindings, *output->m_SkeletonPoseOutput);
    SetTransformPropertyApplyMainThread(*GetGameObject().QueryComponent<Transform>(), nullptr, dataSet.m_AvatarBindings);
}

// Poses the object from one clip without touching the running state machine: all work goes into
// m_SamplingDataSet, never into the evaluation set. Returns true only if the clip was applied;
// legacy clips and Animators without a controller are refused.
bool Animator::Sample(AnimationClip& clip, float time)
{
    RuntimeAnimatorController* controller = GetController();
    if (clip.IsLegacy() || controller == nullptr || GetGameObjectPtr() == nullptr || GetGameObject().QueryComponent<Transform>() == nullptr)
        return false;
    // The set of the previous call stays alive until this point or until ClearObject, so repeated
    // sampling holds one set at most.
    m_SamplingDataSet.Reset();
    KinetraDataSet& dataSet = m_SamplingDataSet.m_DataSet;
    memory::ChainedAllocator& allocator = m_SamplingDataSet.m_Allocator;
    Avatar* avatar = GetAvatar();
    SetupAvatarKinetraDataSet(avatar != nullptr ? avatar->GetAsset() : nullptr, allocator, dataSet);
    const animation::ClipMuscleConstant* muscle = clip.GetRuntimeAsset();
    if (muscle == nullptr)
    {
        // Nothing to sample: a humanoid still stands in its rest pose.
        PoseSampledHumanAtRest(dataSet);
        return false;
    }

    // The clip is wrapped in a controller of its own, so the setup used for a full controller
    // works here unchanged. It holds just this clip, which is why index 0 is used for the clip
    // memory and the clip array below.
    animation::ControllerConstant* oneClip = controller->BuildCustomController(clip, allocator);
    dynamic_array<PPtr<AnimationClip> > clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&clip));
    AnimationSetBindings* bindingSet = CreateAnimationSetBindings(oneClip, clips, allocator);
    if (oneClip == nullptr || bindingSet == nullptr)
        return false;
    SetupControllerKinetraDataSet(oneClip, bindingSet, allocator, dataSet);
    // SetupControllerKinetraDataSet returns nothing and may stop halfway, so its results are
    // checked here before they are used.
    if (dataSet.m_GenericBindings == nullptr || dataSet.m_AnimationSetMemory == nullptr || dataSet.m_AvatarOutput->m_DynamicValues == nullptr ||
        dataSet.m_AnimationSetMemory->m_ClipCount == 0 || dataSet.m_AnimationSetMemory->m_ClipMemory[0] == nullptr)
        return false;

    const animation::ControllerBindingConstant* binding = dataSet.m_GenericBindings->controllerBindingConstant;
    const animation::AnimationSet* set = bindingSet->animationSet;
    animation::ClipMemory* clipMemory = dataSet.m_AnimationSetMemory->m_ClipMemory[0];
    animation::ClipOutput* clipOutput = dataSet.m_AnimationSetMemory->m_ClipOutput;
    animation::ClipInput input;
    input.m_Time = time;
    animation::EvaluateClip(muscle->m_Clip.Get(), &input, clipMemory, clipOutput);
    animation::ControllerWorkspace* workspace = dataSet.m_AvatarWorkspace->m_ControllerWorkspace;
    // The mask is cleared first, so that it does not carry over whatever the workspace held when
    // ValuesFromClip receives it.
    if (workspace != nullptr && workspace->m_StateMask != nullptr)
        SetValueMask(workspace->m_StateMask, false);
    ValueArray* output = dataSet.m_AvatarOutput->m_DynamicValues;
    animation::ValuesFromClip(binding->values, muscle, clipOutput, set->m_ClipArray[0].m_Bindings, set->m_IntegerRemapStride, output,
                              workspace != nullptr ? workspace->m_StateMask : nullptr, false);
    const animation::AvatarConstant* avatarConstant = dataSet.m_AvatarConstant;
    animation::AvatarOutput* avatarOutput = dataSet.m_AvatarOutput;
    const bool humanoid = avatarConstant->IsHuman() && avatarOutput->m_HumanPose != nullptr && avatarOutput->m_HumanPoseBase != nullptr;
    if (humanoid)
    {
        // The pose is read from the raw clip values, not from the value array filled above. Its
        // copy serves as the base pose, so both start out equal before retargeting.
        animation::GetHumanPose(*muscle, clipOutput->m_Values, *avatarOutput->m_HumanPose);
        human::HumanPoseCopy(*avatarOutput->m_HumanPoseBase, *avatarOutput->m_HumanPose);
        animation::EvaluateAvatarRetarget(avatarConstant, dataSet.m_AvatarInput, avatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace, oneClip);
        animation::EvaluateAvatarEnd(avatarConstant, dataSet.m_AvatarInput, avatarOutput, dataSet.m_AvatarMemory, dataSet.m_AvatarWorkspace, oneClip);
    }
    // Parameters the clip drives take their sampled values, as after an evaluation of the layers.
    animation::ControllerMemory* controllerMemory = dataSet.m_AvatarMemory->m_ControllerMemory.Get();
    // The index table has one entry per parameter, so the copy is made only when the set and the
    // controller agree on their number. With 3 parameters in one and 2 in the other it is skipped.
    if (set->m_ParameterCurveIndex != nullptr && !oneClip->m_Values.IsNull() && set->m_ParameterCount == oneClip->m_Values->m_Count &&
        !controllerMemory->m_Values.IsNull())
        ValueArrayCopy(binding->valueLayout, output, oneClip->m_Values.Get(), controllerMemory->m_Values.Get(), set->m_ParameterCurveIndex);
    // Floats and object references are written first, then human and generic transforms. The apply
    // call takes both binding sets and therefore comes last, once both setters have filled them.
    SetGenericFloatPropertyValues(*dataSet.m_GenericBindings, *output);
    SetGenericPPtrPropertyValues(*dataSet.m_GenericBindings, *output);
    if (humanoid && avatarOutput->m_SkeletonPoseOutput != nullptr && dataSet.m_AvatarBindings != nullptr)
        SetHumanTransformPropertyValues(*dataSet.m_AvatarBindings, *avatarOutput->m_SkeletonPoseOutput);
    SetGenericTransformPropertyValues(*dataSet.m_GenericBindings, *output, nullptr);
    SetTransformPropertyApplyMainThread(*GetGameObject().QueryComponent<Transform>(), dataSet.m_GenericBindings, dataSet.m_AvatarBindings);
    return true;
}
