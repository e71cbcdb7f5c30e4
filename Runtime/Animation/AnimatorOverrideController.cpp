/*
 * Presents another controller's state machine with some of its animation clips swapped. Questions
 * about the asset, strings and behaviours are forwarded to the underlying controller, while clip
 * lists are computed by looking up each original clip among the override pairs by instance ID.
 * Bindings made from the asset and the effective clips are built on first request and dropped when
 * the controller or a clip is reported changed or a pair is set; users are then notified. While a
 * hold is open, dropped bindings are set aside instead of freed, until the last matching release.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

ORLIM_IMPLEMENT_OBJECT_CLASS(AnimatorOverrideController, false)

namespace
{
    // Shared answer of an override controller without an underlying controller.
    const AnimationClipVector& EmptyClipVector()
    {
        static const AnimationClipVector gEmptyClipVector(kMemDynamicArray);
        return gEmptyClipVector;
    }

    // Ends the walk in ResolveController when a loop does not pass through its starting point: 32
    // chained override controllers are accepted, and a 33rd gives null.
    enum { kMaxOverrideChain = 32 };

    RuntimeAnimatorController* ResolveRuntimeController(const PPtr<RuntimeAnimatorController>& reference)
    {
        Object* object = PPtrDereference(reference.GetInstanceID());
        return object != nullptr && object->Is<RuntimeAnimatorController>() ? static_cast<RuntimeAnimatorController*>(object) : nullptr;
    }

    // The first clip in list order wins when names repeat, and missing clips are skipped. The
    // reference is written only on a match, so a caller's empty reference stays empty.
    AnimationClip* FindClipNamed(const AnimationClipVector& clips, const std::string& name, PPtr<AnimationClip>& reference)
    {
        for (const PPtr<AnimationClip>& candidate : clips)
        {
            AnimationClip* clip = ResolveAnimationClip(candidate);
            if (clip != nullptr && name == clip->GetName())
            {
                reference = candidate;
                return clip;
            }
        }
        return nullptr;
    }

    // Main thread only: the callbacks that may release bindings run there.
    int gBindingsHoldDepth = 0;
    // Instance IDs of the controllers holding released bindings: one destroyed meanwhile freed its own.
    dynamic_array<int>& ControllersHoldingBindings()
    {
        static dynamic_array<int> holding(kMemAnimation);
        return holding;
    }

    // A pair whose override clip is null or gone yields the original, so a lost override leaves no
    // hole in the effective list.
    PPtr<AnimationClip> ReturnEffective(const AnimationClipOverride& pair)
    {
        return ResolveAnimationClip(pair.m_OverrideClip) != nullptr ? pair.m_OverrideClip : pair.m_OriginalClip;
    }
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemDynamicArray), m_AnimationSetBindings(nullptr), m_Allocator(label),
      m_ControllerUserNode(this), m_EffectiveClips(kMemDynamicArray), m_HeldBindings(kMemDynamicArray)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The bindings came from this object's allocator, so they are given back before that member is
    // destroyed.
    OrlimEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
    for (OrlimEngine::Animation::AnimationSetBindings* held : m_HeldBindings)
        OrlimEngine::Animation::DestroyAnimationSetBindings(held, m_Allocator);
}

// Holds nest, and each needs its own FreeHeldBindings: after two holds the depth is 2, the first
// free lowers it to 1 and returns, and the second reaches 0 and releases everything held.
void AnimatorOverrideController::HoldReleasedBindings()
{
    ++gBindingsHoldDepth;
}

void AnimatorOverrideController::FreeHeldBindings()
{
    if (--gBindingsHoldDepth > 0)
        return;
    dynamic_array<int>& holding = ControllersHoldingBindings();
    for (int instanceID : holding)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr || !object->Is<AnimatorOverrideController>())
            continue;
        AnimatorOverrideController& controller = *static_cast<AnimatorOverrideController*>(object);
        for (OrlimEngine::Animation::AnimationSetBindings* held : controller.m_HeldBindings)
            OrlimEngine::Animation::DestroyAnimationSetBindings(held, controller.m_Allocator);
        controller.m_HeldBindings.clear();
    }
    holding.clear();
}

// The underlying controller, or null when it is missing, of another class, or a chain
// of override controllers that comes back to this one: forwarding must end.
RuntimeAnimatorController* AnimatorOverrideController::ResolveController() const
{
    RuntimeAnimatorController* controller = ResolveRuntimeController(m_Controller);
    RuntimeAnimatorController* link = controller;
    // The walk only tests the chain; the caller gets the direct controller, which forwards further
    // by itself. If A overrides B and B overrides A, the walk from A meets A again at its second
    // link and gives null.
    for (int hop = 0; link != nullptr && link->Is<AnimatorOverrideController>(); ++hop)
    {
        if (link == this || hop >= kMaxOverrideChain)
            return nullptr;
        link = ResolveRuntimeController(static_cast<AnimatorOverrideController*>(link)->m_Controller);
    }
    return controller;
}

// Compares instance IDs, so neither clip has to be resolved. The result points into m_Clips and is
// valid only until that array grows or loses an entry.
const AnimationClipOverride* AnimatorOverrideController::FindPair(int originalInstanceID) const
{
    for (const AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == originalInstanceID)
            return &pair;
    return nullptr;
}

kinetra::animation::ControllerConstant* AnimatorOverrideController::GetAsset()
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetAsset() : nullptr;
}

// The result stays owned by this object and may be released at the next ClearAsset. It is null
// while there is no underlying asset, and each later call then tries to build again.
OrlimEngine::Animation::AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr)
        BuildAsset();
    return m_AnimationSetBindings;
}

AnimationClipVector AnimatorOverrideController::GetOriginalClips() const
{
    RuntimeAnimatorController* controller = ResolveController();
    // When the underlying controller is itself an override controller, its effective clips are the
    // originals here: if it replaces Walk by Run, this one has to override Run, not Walk.
    return controller != nullptr ? controller->GetAnimationClips() : EmptyClipVector();
}

AnimationClipVector AnimatorOverrideController::GetAnimationClips() const
{
    AnimationClipVector originals = GetOriginalClips();
    m_EffectiveClips.clear();
    m_EffectiveClips.shrink_to_fit();
    m_EffectiveClips.reserve(originals.size());
    // The result keeps the length and order of the originals, one clip per slot, with overrides
    // put in place rather than appended.
    for (const PPtr<AnimationClip>& original : originals)
    {
        const AnimationClipOverride* pair = FindPair(original.GetInstanceID());
        m_EffectiveClips.push_back(pair != nullptr ? ReturnEffective(*pair) : original);
    }
    return m_EffectiveClips;
}

AnimationClipVector AnimatorOverrideController::GetOverrideClips() const
{
    AnimationClipVector originals = GetOriginalClips();
    AnimationClipVector result(kMemDynamicArray);
    result.reserve(originals.size());
    for (const PPtr<AnimationClip>& original : originals)
    {
        const AnimationClipOverride* pair = FindPair(original.GetInstanceID());
        // Unlike GetAnimationClips, this returns the override reference as stored, even if its
        // clip is missing; only originals without a pair stand for themselves.
        result.push_back(pair != nullptr ? pair->m_OverrideClip : original);
    }
    return result;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->StringFromID(id) : std::string();
}

StateMachineBehaviourVector AnimatorOverrideController::GetBehaviours() const
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetBehaviours() : StateMachineBehaviourVector(kMemDynamicArray);
}

const StateMachineBehaviourVectorDescription* AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

bool AnimatorOverrideController::HasMultiThreadedStateMachine() const
{
    RuntimeAnimatorController* controller = ResolveController();
    // With no underlying controller the answer is true, unlike the other forwarders, which fall
    // back to null or empty results.
    return controller == nullptr || controller->HasMultiThreadedStateMachine();
}

kinetra::animation::ControllerConstant* AnimatorOverrideController::BuildCustomController(AnimationClip const& clip, kinetra::memory::Allocator& allocator) const
{
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->BuildCustomController(clip, allocator) : nullptr;
}

void AnimatorOverrideController::BuildAsset()
{
    // The old bindings go first, so an early return below leaves a null pointer rather than
    // bindings for a previous controller.
    ClearAsset();
    RuntimeAnimatorController* controller = ResolveController();
    kinetra::animation::ControllerConstant* constant = controller != nullptr ? controller->GetAsset() : nullptr;
    // Without an underlying controller the pairs are kept: it may come back.
    if (constant == nullptr)
        return;
    RegisterAnimationClips();
    m_AnimationSetBindings = OrlimEngine::Animation::CreateAnimationSetBindings(constant, GetAnimationClips(), m_Allocator);
}

void AnimatorOverrideController::ClearAsset()
{
    if (m_AnimationSetBindings != nullptr && gBindingsHoldDepth > 0)
    {
        // The ID is entered only with the first held set, so three releases during one hold give
        // one ID and three held sets.
        if (m_HeldBindings.empty())
            ControllersHoldingBindings().push_back(GetInstanceID());
        m_HeldBindings.push_back(m_AnimationSetBindings);
    }
    else
        OrlimEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
    m_AnimationSetBindings = nullptr;
}

void AnimatorOverrideController::ClearAndNotify()
{
    // The release comes before the message, so a user that asks for bindings while handling it
    // gets newly built ones.
    ClearAsset();
    NotifyObjectUsers(kDidModifyAnimatorController);
}

void AnimatorOverrideController::OnInvalidateAnimatorController()
{
    ClearAndNotify();
}

PPtr<AnimationClip> AnimatorOverrideController::GetOriginalClip(const std::string& name) const
{
    PPtr<AnimationClip> reference;
    FindClipNamed(GetOriginalClips(), name, reference);
    return reference;
}

// A name that is not among the originals gives an empty reference, and an original without a pair
// gives itself. For a pair, effective set to false returns the stored override even if its clip is
// missing, while true falls back to the original.
PPtr<AnimationClip> AnimatorOverrideController::GetClip(const std::string& name, bool effective) const
{
    PPtr<AnimationClip> original;
    if (FindClipNamed(GetOriginalClips(), name, original) == nullptr)
        return PPtr<AnimationClip>();
    const AnimationClipOverride* pair = FindPair(original.GetInstanceID());
    if (pair == nullptr)
        return original;
    return effective ? ReturnEffective(*pair) : pair->m_OverrideClip;
}

PPtr<AnimationClip> AnimatorOverrideController::GetClip(PPtr<AnimationClip> clip, bool effective) const
{
    // The clip only supplies a name here, so the answer is for the first original of that name,
    // which need not be the same object.
    AnimationClip* resolved = ResolveAnimationClip(clip);
    return resolved != nullptr ? GetClip(std::string(resolved->GetName()), effective) : PPtr<AnimationClip>();
}

// A null override clip does not remove the pair: the original becomes effective again, and the
// pair stays until PerformOverrideClipListCleanup drops it.
void AnimatorOverrideController::SetClip(const std::string& name, PPtr<AnimationClip> overrideClip)
{
    PPtr<AnimationClip> original;
    if (FindClipNamed(GetOriginalClips(), name, original) == nullptr)
        return;
    AnimationClipOverride* pair = const_cast<AnimationClipOverride*>(FindPair(original.GetInstanceID()));
    if (pair != nullptr)
        pair->m_OverrideClip = overrideClip;
    else
        m_Clips.push_back(AnimationClipOverride{original, overrideClip});
    ClearAndNotify();
}

void AnimatorOverrideController::SetClip(PPtr<AnimationClip> originalClip, PPtr<AnimationClip> overrideClip)
{
    if (AnimationClip* resolved = ResolveAnimationClip(originalClip))
        SetClip(std::string(resolved->GetName()), overrideClip);
}

void AnimatorOverrideController::SetAnimatorController(PPtr<RuntimeAnimatorController> controller)
{
    if (controller.GetInstanceID() == m_Controller.GetInstanceID())
        return;
    // The node leaves the old controller's user list before joining the new one, so change
    // messages come from the current controller only. The pairs are kept; one whose original is
    // not in the new controller has no effect on the clip lists.
    m_ControllerUserNode.Clear();
    m_Controller = controller;
    if (RuntimeAnimatorController* resolved = ResolveController())
        resolved->GetObjectUsers().AddUser(m_ControllerUserNode);
    ClearAndNotify();
}

void AnimatorOverrideController::PerformOverrideClipListCleanup()
{
    const AnimationClipVector originals = GetOriginalClips();
    // Pairs are dropped when either clip is missing or no current original has the original's
    // name. Their IDs are gathered first, because erasing from m_Clips inside the loop over it
    // would invalidate that loop.
    dynamic_array<int> stale(kMemTempAlloc);
    for (const AnimationClipOverride& pair : m_Clips)
    {
        AnimationClip* original = ResolveAnimationClip(pair.m_OriginalClip);
        PPtr<AnimationClip> named;
        if (original == nullptr || ResolveAnimationClip(pair.m_OverrideClip) == nullptr ||
            FindClipNamed(originals, std::string(original->GetName()), named) == nullptr)
            stale.push_back(pair.m_OriginalClip.GetInstanceID());
    }
    for (int instanceID : stale)
    {
        for (size_t i = 0; i < m_Clips.size(); ++i)
            if (m_Clips[i].m_OriginalClip.GetInstanceID() == instanceID)
            {
                m_Clips.erase(m_Clips.begin() + i);
                break;
            }
    }
    if (!stale.empty())
        ClearAsset();
    // Users are notified even when no pair was dropped.
    NotifyObjectUsers(kDidModifyAnimatorController);
}

namespace
{
    void OverrideHeardControllerChange(Object* receiver, int, MessageData&)
    {
        static_cast<AnimatorOverrideController*>(receiver)->OnInvalidateAnimatorController();
    }

    void OverrideHeardClipChange(Object* receiver, int, MessageData&)
    {
        // The users' data points into the bindings just freed: they drop it and rebind.
        static_cast<AnimatorOverrideController*>(receiver)->OnInvalidateAnimatorController();
    }
}

void AnimatorOverrideController::InitializeClass()
{
    // Both handlers release the bindings and notify this object's own users, so a change travels
    // up a chain of override controllers, each hearing it from the one below.
    Orlim::GameObject::RegisterMessageHandler(ClassID(AnimatorOverrideController), kDidModifyAnimatorController, &OverrideHeardControllerChange, 0);
    Orlim::GameObject::RegisterMessageHandler(ClassID(AnimatorOverrideController), kDidModifyMotion, &OverrideHeardClipChange, 0);
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode)
{
    // Loading fills m_Controller directly, without SetAnimatorController, so the node is attached
    // to the loaded controller here.
    m_ControllerUserNode.Clear();
    if (RuntimeAnimatorController* controller = ResolveController())
        controller->GetObjectUsers().AddUser(m_ControllerUserNode);
    NotifyObjectUsers(kDidModifyAnimatorController);
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // Leaving the user list before the base cleanup keeps the underlying controller from messaging
    // an object that is being torn down.
    m_ControllerUserNode.Clear();
    Super::MainThreadCleanup();
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    // Only the controller reference and the pairs are transferred here; the effective clips and
    // bindings are derived from them again on request.
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(AnimatorOverrideController)
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorOverrideController)

void RegisterClass_AnimatorOverrideController()
{
    RegisterInitializeClassCallback(AnimatorOverrideController::GetClassIDStatic(), &AnimatorOverrideController::RegisterClass,
                                    &AnimatorOverrideController::InitializeClass, nullptr, &AnimatorOverrideController::CleanupClass);
}
